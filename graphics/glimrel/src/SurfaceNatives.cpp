// The natives of CairoSurface, CairoBitmapSurface, CairoPdfSurface and CairoSvgSurface.
// Creating natives test the new surface and return it also when it is in error, so that Java
// always has a handle to dispose.

#include "CairoTextUtf8.h"
#include "GraphicsBridge.h"
#include "JavaArguments.h"

#include "base/core/IOException.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStringChars.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <jni.h>

using base::platform::guardJniCall;
using graphics::glimrel::fromHandle;
using graphics::glimrel::throwIfCairoSurfaceError;
using graphics::glimrel::toHandle;

namespace {

cairo_surface_t* surfaceOf(jlong handle) { return fromHandle<cairo_surface_t>(handle, "surface"); }

// A pixel format outside cairo's enumeration is passed as cairo's own invalid format, which
// gives the result cairo gives any unknown format.
cairo_format_t toFormat(jint format) {
    if (format < CAIRO_FORMAT_ARGB32 || format > CAIRO_FORMAT_RGB30)
        return CAIRO_FORMAT_INVALID;
    return static_cast<cairo_format_t>(format);
}

using FileSurfaceFactory = cairo_surface_t* (*)(char const* path, double width, double height);

jlong createFileSurface(JNIEnv* env, jstring path, double width, double height, FileSurfaceFactory create) {
    return guardJniCall(env, static_cast<jlong>(0), [&] {
        if (!path)
            throw base::platform::JavaThrowable{"java/lang/NullPointerException",
                                                base::core::String("The path is null")};
        cairo_surface_t* surface;
        try {
            base::platform::JavaUtf8String const utf8(env, path);
            surface = create(utf8.getUtf8(), width, height);
        } catch (base::core::IOException const&) {
            // A path with U+0000 names no file: cairo's surface in error for a file it cannot
            // open (no file has an empty name), instead of a file at the shorter path.
            surface = create("", width, height);
        }
        throwIfCairoSurfaceError(env, surface);
        return toHandle(surface);
    });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_dispose(JNIEnv* env, jclass, jlong surface) {
    guardJniCall(env, [&] { cairo_surface_destroy(surfaceOf(surface)); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_flush(JNIEnv* env, jclass, jlong surface) {
    guardJniCall(env, [&] { cairo_surface_flush(surfaceOf(surface)); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_markDirty(JNIEnv* env, jclass, jlong surface) {
    guardJniCall(env, [&] { cairo_surface_mark_dirty(surfaceOf(surface)); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_markDirtyRect(JNIEnv* env, jclass, jlong surface,
                                                                                jint x, jint y, jint width,
                                                                                jint height) {
    guardJniCall(env, [&] { cairo_surface_mark_dirty_rectangle(surfaceOf(surface), x, y, width, height); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_saveToPng(JNIEnv* env, jclass, jlong surface,
                                                                            jstring fileName) {
    return guardJniCall(env, static_cast<jint>(CAIRO_STATUS_NULL_POINTER), [&] {
        cairo_surface_t* target = surfaceOf(surface);
        graphics::glimrel::CairoTextUtf8 const utf8(env, fileName);
        // A name with U+0000 would be written as another file: the status of a file that
        // cannot be opened, and nothing written.
        if (utf8.hadCharacterZero())
            return static_cast<jint>(CAIRO_STATUS_WRITE_ERROR);
        return static_cast<jint>(cairo_surface_write_to_png(target, utf8.getText()));
    });
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoBitmapSurface_strideForWidthNative(JNIEnv*, jclass,
                                                                                             jint format,
                                                                                             jint width) {
    return cairo_format_stride_for_width(toFormat(format), width);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoBitmapSurface_createForAddress(JNIEnv* env, jclass,
                                                                                          jlong address, jint width,
                                                                                          jint height, jint stride,
                                                                                          jint format) {
    return guardJniCall(env, static_cast<jlong>(0), [&] {
        auto* data = fromHandle<unsigned char>(address, "memory address");
        cairo_surface_t* surface = cairo_image_surface_create_for_data(data, toFormat(format), width, height, stride);
        throwIfCairoSurfaceError(env, surface);
        return toHandle(surface);
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoPdfSurface_create(JNIEnv* env, jclass, jstring path,
                                                                             jdouble width, jdouble height) {
    return createFileSurface(env, path, width, height, cairo_pdf_surface_create);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoSvgSurface_create(JNIEnv* env, jclass, jstring path,
                                                                             jdouble width, jdouble height) {
    return createFileSurface(env, path, width, height, cairo_svg_surface_create);
}

}  // extern "C"
