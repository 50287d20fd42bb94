#pragma once

#include "base/core/Exception.h"
#include "base/platform/JavaExceptions.h"

#include <jni.h>

#include <new>

namespace base::platform {

// Runs the body of a native that reports failure by its result alone (0, false or null): a core
// exception or exhausted memory gives `onFailure` without a Java exception. What is not a
// failure of the operation (a null Java argument, an unexpected C++ exception) still becomes a
// pending Java exception, so nothing unwinds into the JVM.
template <class Result, class Body>
Result guardQuietJniCall(JNIEnv* env, Result onFailure, Body&& body) noexcept {
    try {
        return body();
    } catch (base::core::Exception const&) {
        return onFailure;
    } catch (std::bad_alloc const&) {
        return onFailure;
    } catch (JavaExceptionPending const&) {
        return onFailure;
    } catch (...) {
        raiseCurrentExceptionInJava(env);
        return onFailure;
    }
}

template <class Body>
void guardQuietJniCall(JNIEnv* env, Body&& body) noexcept {
    guardQuietJniCall(env, 0, [&] {
        body();
        return 0;
    });
}

}  // namespace base::platform
