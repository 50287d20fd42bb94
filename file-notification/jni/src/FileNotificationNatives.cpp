// The natives of com.vexmar.base.file_notification.linux: start-up and the reader of
// LinuxFileNotificationSystem, and the watched hierarchies of LinuxFileSystemWatcher.

#include "LinuxFileSystemWatcher.h"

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
        file_notification::JavaCallbacks& callbacks = javaCallbacks();
        if (callbacks.watcherClass)
            return;
        jclass watcherClass = env->FindClass(WATCHER_CLASS);
        if (!watcherClass) {
            std::fprintf(stderr, "Could not find class %s\n", WATCHER_CLASS);
            endForMissingJavaPart(env);
        }
        callbacks.fileCreated = callbackMethod(env, watcherClass, "fileCreated");
        callbacks.fileModified = callbackMethod(env, watcherClass, "fileModified");
        callbacks.fileDeleted = callbackMethod(env, watcherClass, "fileDeleted");
        callbacks.watcherClass = static_cast<jclass>(env->NewGlobalRef(watcherClass));
        env->DeleteLocalRef(watcherClass);
    });
}

JNIEXPORT void JNICALL
Java_com_vexmar_base_file_1notification_linux_LinuxFileNotificationSystem_readNotifications(JNIEnv* env, jclass) {
    guardJniCall(env, [&] {
        file_notification::setReaderEnv(env);
        notificationSystem().readEvents();
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_base_file_1notification_linux_LinuxFileSystemWatcher_create(
    JNIEnv* env, jobject self, jstring path, jint flags, jboolean recursive) {
    return guardJniCall(env, jlong(0), [&] {
        JavaStringChars rootPath(env, path);
        NotificationSystem& system = notificationSystem();
        auto* watcher = new LinuxFileSystemWatcher(env, self, system, rootPath.getText(),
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
        // Waits for an event being delivered; no callback reaches the watcher afterwards.
        notificationSystem().removeWatcher(watcher);
        watcher->releaseJavaPeer(env);
        delete watcher;
    });
}

}  // extern "C"
