#pragma once

#include "base/core/String.h"

#include <jni.h>

namespace base::platform {

// A new Java string with the text's characters, made from UTF-16 so that characters outside
// the Basic Multilingual Plane arrive intact (the JVM's "UTF" functions take modified UTF-8).
// Null with a Java exception pending when the JVM cannot allocate it.
jstring newJavaString(JNIEnv* env, base::core::String const& text);

// A new Java string (as newJavaString) whose local reference is deleted with the holder, for
// natives that never return to Java and would otherwise fill their local frame.
class LocalJavaString {
public:
    LocalJavaString(JNIEnv* env, base::core::String const& text) : mEnv(env), mString(newJavaString(env, text)) {}
    ~LocalJavaString() {
        if (mString)
            mEnv->DeleteLocalRef(mString);
    }
    LocalJavaString(LocalJavaString const&) = delete;
    LocalJavaString& operator=(LocalJavaString const&) = delete;

    jstring get() const { return mString; }

private:
    JNIEnv* mEnv;
    jstring mString;
};

}  // namespace base::platform
