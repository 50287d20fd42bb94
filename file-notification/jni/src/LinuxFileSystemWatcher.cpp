/*
 * Turns the native watcher's change reports into calls on its Java peer. init publishes the
 * callback table once through an atomic, and the reader thread keeps its JNIEnv in a thread-local.
 * Each notify method passes the matching table member to callJava, which calls the Java method
 * only once the environment, peer and table all exist.
 */
#include "LinuxFileSystemWatcher.h"

#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStrings.h"

#include <atomic>

namespace file_notification {

namespace {

// Null on every thread that never entered readNotifications, so callJava does nothing there.
thread_local JNIEnv* readerEnv = nullptr;

std::atomic<JavaCallbacks const*> publishedCallbacks{nullptr};

}  // namespace

JavaCallbacks const* javaCallbacks() { return publishedCallbacks.load(std::memory_order_acquire); }

bool publishJavaCallbacks(JavaCallbacks const* callbacks) {
    JavaCallbacks const* none = nullptr;
    // On failure, none receives the table already published and false is returned, so the first
    // table stays.
    return publishedCallbacks.compare_exchange_strong(none, callbacks, std::memory_order_acq_rel);
}

void setReaderEnv(JNIEnv* env) { readerEnv = env; }

LinuxFileSystemWatcher::LinuxFileSystemWatcher(JNIEnv* env, jobject javaPeer, NotificationSystem& system,
                                               base::core::String const& rootPath, uint32_t mask, bool recursive)
    : FileSystemWatcher(system, rootPath, mask, recursive), mJavaPeer(env->NewGlobalRef(javaPeer)) {}

void LinuxFileSystemWatcher::releaseJavaPeer(JNIEnv* env) {
    if (mJavaPeer)
        env->DeleteGlobalRef(mJavaPeer);
    // Nulling it makes a second release do nothing and makes callJava return early.
    mJavaPeer = nullptr;
}

void LinuxFileSystemWatcher::callJava(jmethodID JavaCallbacks::*method, base::core::String const& relativePath) {
    JNIEnv* env = readerEnv;
    JavaCallbacks const* callbacks = javaCallbacks();
    if (!env || !mJavaPeer || !callbacks)
        return;
    // From UTF-16, so that names outside the Basic Multilingual Plane arrive intact.
    base::platform::LocalJavaString path(env, relativePath);
    // When the Java string could not be made, the call is skipped, but the pending exception is
    // still cleared below.
    if (path.get())
        env->CallVoidMethod(mJavaPeer, callbacks->*method, path.get());
    // A callback that threw must neither stop the reader nor leave the next JNI call illegal.
    base::platform::describeAndClearJavaException(env);
}

void LinuxFileSystemWatcher::notifyCreated(base::core::String const& relativePath) {
    callJava(&JavaCallbacks::fileCreated, relativePath);
}

void LinuxFileSystemWatcher::notifyDeleted(base::core::String const& relativePath) {
    callJava(&JavaCallbacks::fileDeleted, relativePath);
}

void LinuxFileSystemWatcher::notifyModified(base::core::String const& relativePath) {
    callJava(&JavaCallbacks::fileModified, relativePath);
}

}  // namespace file_notification
