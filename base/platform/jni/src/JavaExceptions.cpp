#include "base/platform/JavaExceptions.h"

#include "base/core/Exception.h"
#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaStrings.h"

#include <exception>
#include <new>

namespace base::platform {

void throwJavaException(JNIEnv* env, char const* className, base::core::String const& message) {
    jclass exceptionClass = env->FindClass(className);
    if (!exceptionClass) {
        base::core::log(base::core::String(), base::core::LogSeverity::error,
                        base::core::StringBuilder() + "Cannot throw Java exception for class " + className +
                            " as class not found");
        return;
    }
    // Built from UTF-16, not with ThrowNew, whose modified UTF-8 would garble characters
    // outside the Basic Multilingual Plane (paths and tags carry them).
    jmethodID constructor = env->GetMethodID(exceptionClass, "<init>", "(Ljava/lang/String;)V");
    if (constructor) {
        jstring javaMessage = newJavaString(env, message);
        if (javaMessage) {
            auto exception = static_cast<jthrowable>(env->NewObject(exceptionClass, constructor, javaMessage));
            if (exception) {
                env->Throw(exception);
                env->DeleteLocalRef(exception);
            }
            env->DeleteLocalRef(javaMessage);
        }
    }
    env->DeleteLocalRef(exceptionClass);
}

void throwJavaIOException(JNIEnv* env, base::core::String const& message) {
    throwJavaException(env, "java/io/IOException", message);
}

void raiseCurrentExceptionInJava(JNIEnv* env) noexcept {
    // A JNI call of the body already raised one; calling further JNI functions is not allowed.
    if (env->ExceptionCheck())
        return;
    try {
        try {
            throw;
        } catch (JavaExceptionPending const&) {
        } catch (JavaThrowable const& e) {
            throwJavaException(env, e.className, e.message);
        } catch (base::core::IOException const& e) {
            throwJavaIOException(env, e.getMessage());
        } catch (base::core::Exception const& e) {
            throwJavaException(env, "java/lang/RuntimeException", e.getMessage());
        } catch (std::bad_alloc const&) {
            throwJavaException(env, "java/lang/OutOfMemoryError", base::core::String("Native memory exhausted"));
        } catch (std::exception const& e) {
            throwJavaException(env, "java/lang/RuntimeException", base::core::String(e.what()));
        } catch (...) {
            throwJavaException(env, "java/lang/RuntimeException",
                               base::core::String("Unrecognized exception thrown by native code"));
        }
    } catch (...) {
        // Building the Java exception failed (no memory for its message): a plain one without
        // a message still tells Java the call did not succeed.
        if (!env->ExceptionCheck()) {
            jclass fallback = env->FindClass("java/lang/OutOfMemoryError");
            if (fallback)
                env->ThrowNew(fallback, "Native memory exhausted");
        }
    }
}

}  // namespace base::platform
