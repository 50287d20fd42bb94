// The natives of com.vexmar.base.file_notification.linux: start-up and the reader of
// LinuxFileNotificationSystem, and the watched hierarchies of LinuxFileSystemWatcher.

#include "LinuxFileSystemWatcher.h"

#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStringChars.h"
#include "file_notification/FileSystemWatcher.h"
#include "file_notification/NotificationSystem.h"

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using base::platform::guardJniCall;
using base::platform::JavaStringChars;
using base::platform::JavaThrowable;
using file_notification::JavaCallbacks;
using file_notification::javaCallbacks;
using file_notification::LinuxFileSystemWatcher;
using file_notification::NotificationSystem;

namespace {

char const WATCHER_CLASS[] = "com/vexmar/base/file_notification/linux/LinuxFileSystemWatcher";
char const CALLBACK_SIGNATURE[] = "(Ljava/lang/String;)V";

// The process's one inotify instance and registry; never destroyed, as the reader thread keeps
// using them while the process exits.
NotificationSystem& notificationSystem() {
    static NotificationSystem* system = new NotificationSystem();
    return *system;
}

LinuxFileSystemWatcher& watcherOf(jlong handle) {
    if (handle == 0)
        throw JavaThrowable{"java/lang/IllegalArgumentException", base::core::String("Watcher handle is 0")};
    return *reinterpret_cast<LinuxFileSystemWatcher*>(static_cast<intptr_t>(handle));
}

// A callback runs while the reader delivers an event. Registering or removing a watcher waits for
// that delivery to end, and so does reading there: the reader would wait for itself for good.
void refuseInCallback(NotificationSystem const& system, char const* what) {
    if (system.isDeliveringOnThisThread())
        throw JavaThrowable{"java/lang/IllegalStateException",
                            base::core::StringBuilder() + "A file notification callback cannot " + what};
}

// The Java constructor that calls create declares no checked exception: a path that cannot be
// taken as it is (one with U+0000) is a bad argument there.
base::core::String rootPathOf(JNIEnv* env, jstring path) {
    try {
        return JavaStringChars(env, path).getText();
    } catch (base::core::IOException const& e) {
        throw JavaThrowable{"java/lang/IllegalArgumentException", e.getMessage()};
    }
}

// The Java side cannot work without its callbacks: say what is missing and end the process.
[[noreturn]] void endForMissingJavaPart(JNIEnv* env) {
    if (env->ExceptionOccurred())
        env->ExceptionDescribe();
    std::exit(1);
}

jmethodID callbackMethod(JNIEnv* env, jclass watcherClass, char const* name) {
    jmethodID method = env->GetMethodID(watcherClass, name, CALLBACK_SIGNATURE);
    if (!method) {
        std::fprintf(stderr, "Could not find method %s with signature %s\n", name, CALLBACK_SIGNATURE);
        endForMissingJavaPart(env);
    }
    return method;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_base_file_1notification_linux_LinuxFileNotificationSystem_init(JNIEnv* env,
                                                                                                      jclass) {
    guardJniCall(env, [&] {
        notificationSystem().open();
        if (javaCallbacks())
            return;
        jclass watcherClass = env->FindClass(WATCHER_CLASS);
        if (!watcherClass) {
            std::fprintf(stderr, "Could not find class %s\n", WATCHER_CLASS);
            endForMissingJavaPart(env);
        }
        auto* callbacks = new JavaCallbacks{static_cast<jclass>(env->NewGlobalRef(watcherClass)),
                                            callbackMethod(env, watcherClass, "fileCreated"),
                                            callbackMethod(env, watcherClass, "fileModified"),
                                            callbackMethod(env, watcherClass, "fileDeleted")};
        env->DeleteLocalRef(watcherClass);
        // Two threads in init at once: the first table stays, for good.
        if (!file_notification::publishJavaCallbacks(callbacks)) {
            env->DeleteGlobalRef(callbacks->watcherClass);
            delete callbacks;
        }
    });
}

JNIEXPORT void JNICALL
Java_com_vexmar_base_file_1notification_linux_LinuxFileNotificationSystem_readNotifications(JNIEnv* env, jclass) {
    guardJniCall(env, [&] {
        NotificationSystem& system = notificationSystem();
        refuseInCallback(system, "read notifications");
        file_notification::setReaderEnv(env);
        system.readEvents();
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_file_1notification_linux_LinuxFileSystemWatcher_create(
    JNIEnv* env, jobject self, jstring path, jint flags, jboolean recursive) {
    return guardJniCall(env, jlong(0), [&] {
        NotificationSystem& system = notificationSystem();
        refuseInCallback(system, "create a watcher");
        base::core::String const rootPath = rootPathOf(env, path);
        auto* watcher = new LinuxFileSystemWatcher(env, self, system, rootPath,
                                                   file_notification::eventMaskOfFlags(flags), recursive != JNI_FALSE);
        system.addWatcher(watcher);
        return static_cast<jlong>(reinterpret_cast<intptr_t>(watcher));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_file_1notification_linux_LinuxFileSystemWatcher_addSubHierarchyWatchers(
    JNIEnv* env, jobject, jlong handle) {
    guardJniCall(env, [&] { watcherOf(handle).addSubHierarchyWatchers(); });
}

JNIEXPORT void JNICALL
Java_com_vexmar_base_file_1notification_linux_LinuxFileSystemWatcher_stopAddingSubHierarchyWatchers(JNIEnv* env,
                                                                                                    jobject,
                                                                                                    jlong handle) {
    guardJniCall(env, [&] { watcherOf(handle).stopAddingSubHierarchyWatchers(); });
}

JNIEXPORT void JNICALL Java_com_vexmar_base_file_1notification_linux_LinuxFileSystemWatcher_stop(JNIEnv*, jclass,
                                                                                                 jlong) {}

JNIEXPORT void JNICALL Java_com_vexmar_base_file_1notification_linux_LinuxFileSystemWatcher_destroy(JNIEnv* env,
                                                                                                    jobject,
                                                                                                    jlong handle) {
    guardJniCall(env, [&] {
        LinuxFileSystemWatcher* watcher = &watcherOf(handle);
        refuseInCallback(notificationSystem(), "dispose a watcher");
        // Waits for an event being delivered; no callback reaches the watcher afterwards.
        notificationSystem().removeWatcher(watcher);
        watcher->releaseJavaPeer(env);
        delete watcher;
    });
}

}  // extern "C"
