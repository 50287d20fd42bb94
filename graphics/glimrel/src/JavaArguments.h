#pragma once

// Checks of what the natives receive from Java, before any of it reaches cairo.

#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"

#include <jni.h>

#include <cstdint>

namespace graphics::glimrel {

// A cairo object from its Java handle. A 0 handle would crash cairo, so it raises
// NullPointerException; a freed handle or one of another kind cannot be recognised.
template <class T>
T* fromHandle(jlong handle, char const* kind) {
    if (handle == 0)
        throw base::platform::JavaThrowable{"java/lang/NullPointerException",
                                            base::core::StringBuilder() + "The " + kind + " handle is 0"};
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

template <class T>
jlong toHandle(T* object) {
    return static_cast<jlong>(reinterpret_cast<intptr_t>(object));
}

// A cairo enumeration value from Java. Values outside the enumeration are refused with
// IllegalArgumentException: cairo stores most modes unchecked, and a C++ enumeration cannot
// hold a value outside its range.
template <class E>
E toCairoEnum(jint value, E last, char const* what) {
    if (value < 0 || value > static_cast<jint>(last))
        throw base::platform::JavaThrowable{"java/lang/IllegalArgumentException",
                                            base::core::StringBuilder() + "Unknown " + what + ": " +
                                                static_cast<int>(value)};
    return static_cast<E>(value);
}

}  // namespace graphics::glimrel
