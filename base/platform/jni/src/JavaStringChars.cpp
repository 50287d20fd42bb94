/*
 * Takes a Java string's UTF-16 characters from the JVM, checks them and copies them into a core
 * String, and gives them back when the holder ends or its construction fails.
 */
#include "base/platform/JavaStringChars.h"

#include "base/core/IOException.h"
#include "base/platform/JavaExceptions.h"

namespace base::platform {

JavaStringChars::JavaStringChars(JNIEnv* env, jstring javaString)
    : mEnv(env), mJavaString(javaString), mChars(nullptr) {
    // A null string becomes a JavaThrowable for NullPointerException before any JNI call is made.
    if (!javaString)
        throw JavaThrowable{"java/lang/NullPointerException", base::core::String("Java string is null")};
    mChars = env->GetStringChars(javaString, nullptr);
    // A null result means the JVM has already raised its own exception.
    if (!mChars)
        throw JavaExceptionPending{};
    jsize const length = env->GetStringLength(javaString);
    try {
        for (jsize i = 0; i < length; ++i) {
            if (mChars[i] == 0)
                throw base::core::IOException(base::core::String("Java string contains the character U+0000"));
        }
        // A surrogate pair becomes one character, as the tests show for U+1F3B5.
        mText = base::core::String(reinterpret_cast<unsigned short const*>(mChars), static_cast<int>(length));
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        env->ReleaseStringChars(javaString, mChars);
        throw;
    }
}

JavaStringChars::~JavaStringChars() {
    mEnv->ReleaseStringChars(mJavaString, mChars);
}

JavaUtf8String::JavaUtf8String(JNIEnv* env, jstring javaString)
    : JavaStringChars(env, javaString), mUtf8(getText().getStdString()) {}

}  // namespace base::platform
