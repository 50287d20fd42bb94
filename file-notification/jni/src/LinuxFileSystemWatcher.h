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

// What init looked up once for the callbacks, and the reader thread's environment.
struct JavaCallbacks {
    jclass watcherClass = nullptr;
    jmethodID fileCreated = nullptr;
    jmethodID fileModified = nullptr;
    jmethodID fileDeleted = nullptr;
    JNIEnv* readerEnv = nullptr;
};
JavaCallbacks& javaCallbacks();

}  // namespace file_notification
