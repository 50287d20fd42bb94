#pragma once

#include "base/core/String.h"
#include "file_notification/FileSystemWatcher.h"

#include <jni.h>

namespace file_notification {

// The native peer of a Java LinuxFileSystemWatcher: its changes become the Java object's
// callbacks, made on the reader thread.
class LinuxFileSystemWatcher : public FileSystemWatcher {
public:
    // Keeps a global reference to javaPeer; the owner deletes it with releaseJavaPeer.
    LinuxFileSystemWatcher(JNIEnv* env, jobject javaPeer, NotificationSystem& system,
                           base::core::String const& rootPath, uint32_t mask, bool recursive);
    void releaseJavaPeer(JNIEnv* env);

    void notifyCreated(base::core::String const& relativePath) override;
    void notifyDeleted(base::core::String const& relativePath) override;
    void notifyModified(base::core::String const& relativePath) override;

private:
    void callJava(jmethodID method, base::core::String const& relativePath);

    jobject mJavaPeer;
};

// What init looked up once for the callbacks.
struct JavaCallbacks {
    jclass watcherClass = nullptr;
    jmethodID fileCreated = nullptr;
    jmethodID fileModified = nullptr;
    jmethodID fileDeleted = nullptr;
};
JavaCallbacks& javaCallbacks();

// The environment of the calling thread once it entered readNotifications: the callbacks are made
// with it, and only there. Kept per thread, so that a second reader never calls with another's.
void setReaderEnv(JNIEnv* env);

}  // namespace file_notification
