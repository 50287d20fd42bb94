#pragma once

#include "base/core/String.h"
#include "file_notification/FileSystemWatcher.h"

#include <jni.h>

namespace file_notification {

struct JavaCallbacks;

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
    void callJava(jmethodID JavaCallbacks::*method, base::core::String const& relativePath);

    jobject mJavaPeer;
};

// What init looked up once for the callbacks.
struct JavaCallbacks {
    jclass watcherClass;
    jmethodID fileCreated;
    jmethodID fileModified;
    jmethodID fileDeleted;
};
// The callbacks once init published them, else null. The reader thread reads them while a Java
// thread may be in init: they are published whole, once, and never change afterwards.
JavaCallbacks const* javaCallbacks();
// Publishes the table unless one is published already; false then, and the caller keeps its own.
bool publishJavaCallbacks(JavaCallbacks const* callbacks);

// The environment of the calling thread once it entered readNotifications: the callbacks are made
// with it, and only there. Kept per thread, so that a second reader never calls with another's.
void setReaderEnv(JNIEnv* env);

}  // namespace file_notification
