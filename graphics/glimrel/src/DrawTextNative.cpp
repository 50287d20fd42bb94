// CairoGraphicsOutput.drawText: one line of LCD subpixel text.

#include "CairoTextUtf8.h"
#include "FileOutput.h"
#include "GraphicsBridge.h"
#include "JavaArguments.h"
#include "LcdTextCompositor.h"

#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"

#include <jni.h>

using base::platform::JavaThrowable;
using graphics::glimrel::CairoTextUtf8;

extern "C" JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_drawText(
    JNIEnv* env, jclass, jlong context, jstring text, jint scale, jdouble x, jdouble y, jdouble red, jdouble green,
    jdouble blue, jdouble alpha) {
    base::platform::guardJniCall(env, [&] {
        cairo_t* cr = graphics::glimrel::fromHandle<cairo_t>(context, "context");
        CairoTextUtf8 const utf8(env, text);
        // cairo cannot undo the matrix that a scale of 0 or below makes, so it is refused up front.
        if (scale < 1)
            throw JavaThrowable{"java/lang/IllegalArgumentException",
                                base::core::StringBuilder() + "The scale must be 1 or more: " + static_cast<int>(scale)};
        cairo_status_t const status =
            graphics::glimrel::drawLcdText(cr, utf8.getText(), scale, x, y, red, green, blue, alpha);
        graphics::glimrel::throwIfCairoError(env, cr);
        if (!env->ExceptionCheck())
            graphics::glimrel::throwIfCairoStatus(env, status);
        graphics::glimrel::throwIfFileSurfaceWriteFailed(env);  // the fallback's colour replaces the source
    });
}
