// CairoGraphicsOutput.drawText: LCD subpixel text. Not available in this build yet; the native
// raises UnsupportedOperationException and draws nothing.

#include "base/core/String.h"
#include "base/platform/JavaExceptions.h"

#include <jni.h>

extern "C" JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_drawText(
    JNIEnv* env, jclass, jlong, jstring, jint, jdouble, jdouble, jdouble, jdouble, jdouble, jdouble) {
    base::platform::guardJniCall(env, [] {
        throw base::platform::JavaThrowable{"java/lang/UnsupportedOperationException",
                                            base::core::String("LCD subpixel text is not available")};
    });
}
