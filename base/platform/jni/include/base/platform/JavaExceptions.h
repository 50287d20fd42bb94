#pragma once

#include "base/core/String.h"

#include <jni.h>

namespace base::platform {

// Raises a Java exception of the class named in JNI form ("java/io/IOException") with the
// message. A class that cannot be found logs one error line and leaves the JVM's own
// NoClassDefFoundError pending.
void throwJavaException(JNIEnv* env, char const* className, base::core::String const& message);
void throwJavaIOException(JNIEnv* env, base::core::String const& message);

// Thrown by a native's body to raise a particular Java exception through the guard.
struct JavaThrowable {
    char const* className;
    base::core::String message;
};

// Thrown when a JNI call has already left a Java exception pending: the guard then adds none.
struct JavaExceptionPending {};

// Throws JavaExceptionPending when the last JNI call raised a Java exception.
inline void throwIfJavaExceptionPending(JNIEnv* env) {
    if (env->ExceptionCheck())
        throw JavaExceptionPending{};
}

// Writes a pending Java exception with its stack trace to standard error and clears it; for
// natives that call into Java and carry on (true when there was one).
inline bool describeAndClearJavaException(JNIEnv* env) {
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

// Turns the C++ exception being handled into a pending Java exception. Call only from a catch
// block. JavaThrowable gives its class; a core IOException becomes java.io.IOException, any
// other core exception java.lang.RuntimeException, both with the message; std::bad_alloc
// becomes java.lang.OutOfMemoryError, and anything else java.lang.RuntimeException.
void raiseCurrentExceptionInJava(JNIEnv* env) noexcept;

// Runs a native's body so that no C++ exception reaches the JVM: whatever escapes the body
// becomes a pending Java exception and the native returns `onFailure`.
template <class Result, class Body>
Result guardJniCall(JNIEnv* env, Result onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        raiseCurrentExceptionInJava(env);
        return onFailure;
    }
}

template <class Body>
void guardJniCall(JNIEnv* env, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        raiseCurrentExceptionInJava(env);
    }
}

}  // namespace base::platform
