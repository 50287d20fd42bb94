#pragma once

#include "base/core/String.h"

#include <jni.h>
#include <string>

namespace base::platform {

// Exposes a Java string as a core String for the length of a native call. The characters are
// taken from the JVM as UTF-16 and released on every way out. A string that contains U+0000
// is refused with an IOException: cutting it there would turn one path into another.
class JavaStringChars {
public:
    JavaStringChars(JNIEnv* env, jstring javaString);
    ~JavaStringChars();
    JavaStringChars(JavaStringChars const&) = delete;
    JavaStringChars& operator=(JavaStringChars const&) = delete;

    base::core::String const& getText() const { return mText; }

private:
    JNIEnv* mEnv;
    jstring mJavaString;
    jchar const* mChars;
    base::core::String mText;
};

// The same, with the text's UTF-8 bytes for C library calls and core functions taking UTF-8.
class JavaUtf8String : public JavaStringChars {
public:
    JavaUtf8String(JNIEnv* env, jstring javaString);

    char const* getUtf8() const { return mUtf8.c_str(); }

private:
    std::string mUtf8;
};

}  // namespace base::platform
