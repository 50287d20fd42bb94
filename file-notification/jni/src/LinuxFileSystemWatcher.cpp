#include "LinuxFileSystemWatcher.h"

#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStrings.h"

namespace file_notification {

namespace {

thread_local JNIEnv* readerEnv = nullptr;

}  // namespace

JavaCallbacks& javaCallbacks() {
    static JavaCallbacks callbacks;
    return callbacks;
}

void setReaderEnv(JNIEnv* env) { readerEnv = env; }

LinuxFileSystemWatcher::LinuxFileSystemWatcher(JNIEnv* env, jobject javaPeer, NotificationSystem& system,
                                               base::core::String const& rootPath, uint32_t mask, bool recursive)
    : FileSystemWatcher(system, rootPath, mask, recursive), mJavaPeer(env->NewGlobalRef(javaPeer)) {}

void LinuxFileSystemWatcher::releaseJavaPeer(JNIEnv* env) {
    if (mJavaPeer)
        env->DeleteGlobalRef(mJavaPeer);
    mJavaPeer = nullptr;
}

void LinuxFileSystemWatcher::callJava(jmethodID method, base::core::String const& relativePath) {
    JNIEnv* env = readerEnv;
    if (!env || !mJavaPeer)
        return;
    // From UTF-16, so that names outside the Basic Multilingual Plane arrive intact.
    base::platform::LocalJavaString path(env, relativePath);
    if (path.get())
        env->CallVoidMethod(mJavaPeer, method, path.get());
    // A callback that threw must neither stop the reader nor leave the next JNI call illegal.
    base::platform::describeAndClearJavaException(env);
}

void LinuxFileSystemWatcher::notifyCreated(base::core::String const& relativePath) {
    callJava(javaCallbacks().fileCreated, relativePath);
}

void LinuxFileSystemWatcher::notifyDeleted(base::core::String const& relativePath) {
    callJava(javaCallbacks().fileDeleted, relativePath);
}

void LinuxFileSystemWatcher::notifyModified(base::core::String const& relativePath) {
    callJava(javaCallbacks().fileModified, relativePath);
}

}  // namespace file_notification
