#pragma once

#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"

#include <jni.h>

#include <cstdint>

namespace base::platform {

// A native object handed to Java travels as its address in a Java long; 0 means none.
inline jlong toJavaHandle(void const* object) { return static_cast<jlong>(reinterpret_cast<intptr_t>(object)); }

template <class T>
T* fromJavaHandle(jlong handle) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

// Calls `use` with the object of a handle and returns its result. The handle 0 is what a failed
// create hands Java, often without an exception: it gives `none` and touches no memory.
template <class T, class Result, class Use>
Result useJavaHandle(jlong handle, Result none, Use&& use) {
    T* const object = fromJavaHandle<T>(handle);
    return object ? use(*object) : none;
}

// The same for a use without a result, which does nothing for the handle 0.
template <class T, class Use>
void useJavaHandle(jlong handle, Use&& use) {
    if (T* const object = fromJavaHandle<T>(handle))
        use(*object);
}

// The object of a handle for a call that has no answer meaning "nothing" (a wait that cannot
// end): the handle 0 raises java.lang.IllegalArgumentException "<what> handle is 0" through the
// guard.
template <class T>
T& requireJavaHandle(jlong handle, char const* what) {
    T* const object = fromJavaHandle<T>(handle);
    if (!object)
        throw JavaThrowable{"java/lang/IllegalArgumentException", base::core::StringBuilder() + what + " handle is 0"};
    return *object;
}

// Bytes in native memory that Java names by address and length. The address 0 (a failed
// allocation or mapping) holds no bytes, whatever length comes with it.
struct JavaNativeBytes {
    uint8_t const* data;
    int32_t length;
};

inline JavaNativeBytes javaNativeBytes(jlong address, jint length) {
    return address == 0 ? JavaNativeBytes{nullptr, 0} : JavaNativeBytes{fromJavaHandle<uint8_t const>(address), length};
}

}  // namespace base::platform
