#pragma once

#include <jni.h>

#include <cstdint>

namespace base::platform {

// A native object handed to Java travels as its address in a Java long; 0 means none.
inline jlong toJavaHandle(void const* object) { return static_cast<jlong>(reinterpret_cast<intptr_t>(object)); }

template <class T>
T* fromJavaHandle(jlong handle) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

}  // namespace base::platform
