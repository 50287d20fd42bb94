// The natives of CairoSurface, CairoBitmapSurface, CairoPdfSurface and CairoSvgSurface.
// Creating natives test the new surface and return it also when it is in error, so that Java
// always has a handle to dispose.

#include "FileOutput.h"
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

jlong createFileSurface(JNIEnv* env, jstring path, double width, double height,
                        graphics::glimrel::StreamSurfaceFactory forStream,
                        graphics::glimrel::FileSurfaceFactory forFileName) {
    return guardJniCall(env, static_cast<jlong>(0), [&] {
        if (!path)
            throw base::platform::JavaThrowable{"java/lang/NullPointerException",
                                                base::core::String("The path is null")};
        cairo_surface_t* surface;
        try {
            base::platform::JavaUtf8String const utf8(env, path);
            surface = graphics::glimrel::createFileSurface(utf8.getUtf8(), width, height, forStream, forFileName);
        } catch (base::core::IOException const&) {
            // A path with U+0000 names no file, not the file at the shorter path.
            surface = graphics::glimrel::createFileSurface(nullptr, width, height, forStream, forFileName);
        }
        throwIfCairoSurfaceError(env, surface);
        return toHandle(surface);
    });
}

// cairo takes a negative stride for rows that run backwards from the address, before the block
// that the caller handed over; no caller's memory is known to lie there. Such a stride is passed as
// one that cairo refuses (not a multiple of 4), which gives its surface in error for an invalid stride.
int strideWithinBlock(jint stride) { return stride < 0 ? 1 : stride; }

// Java may change the memory behind an image surface once it has marked it dirty, and free it once
// it has disposed of the surface. cairo may still hold on to the memory then: a PDF or SVG surface
// that the image was painted onto keeps it as a snapshot, to copy at the end of the document. A
// flush detaches those snapshots, each taking its copy of the pixels now, and a finish also ends
// every later use of the surface by contexts that still hold it (they then report an error).
void detachSnapshots(cairo_surface_t* surface) { cairo_surface_flush(surface); }

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_dispose(JNIEnv* env, jclass, jlong surface) {
    guardJniCall(env, [&] {
        cairo_surface_t* const target = surfaceOf(surface);
        if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE)
            cairo_surface_finish(target);  // over memory of the caller's, who frees it next
        cairo_surface_destroy(target);
        graphics::glimrel::throwIfFileSurfaceWriteFailed(env);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_flush(JNIEnv* env, jclass, jlong surface) {
    guardJniCall(env, [&] { cairo_surface_flush(surfaceOf(surface)); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_markDirty(JNIEnv* env, jclass, jlong surface) {
    guardJniCall(env, [&] {
        cairo_surface_t* const target = surfaceOf(surface);
        detachSnapshots(target);  // cairo aborts the process when a dirty surface still has some
        cairo_surface_mark_dirty(target);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_markDirtyRect(JNIEnv* env, jclass, jlong surface,
                                                                                jint x, jint y, jint width,
                                                                                jint height) {
    guardJniCall(env, [&] {
        cairo_surface_t* const target = surfaceOf(surface);
        detachSnapshots(target);
        cairo_surface_mark_dirty_rectangle(target, x, y, width, height);
    });
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoSurface_saveToPng(JNIEnv* env, jclass, jlong surface,
                                                                            jstring fileName) {
    return guardJniCall(env, static_cast<jint>(CAIRO_STATUS_NULL_POINTER), [&] {
        cairo_surface_t* target = surfaceOf(surface);
        if (!fileName)
            throw base::platform::JavaThrowable{"java/lang/NullPointerException",
                                                base::core::String("The file name is null")};
        // The name exactly as Java has it (cairo's text conversion would replace characters and
        // so name another file); a name with U+0000 names no file: nothing is written.
        try {
            base::platform::JavaUtf8String const utf8(env, fileName);
            return static_cast<jint>(graphics::glimrel::writePngFile(target, utf8.getUtf8()));
        } catch (base::core::IOException const&) {
            return static_cast<jint>(CAIRO_STATUS_WRITE_ERROR);
        }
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
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(data, toFormat(format), width, height, strideWithinBlock(stride));
        throwIfCairoSurfaceError(env, surface);
        return toHandle(surface);
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoPdfSurface_create(JNIEnv* env, jclass, jstring path,
                                                                             jdouble width, jdouble height) {
    return createFileSurface(env, path, width, height, cairo_pdf_surface_create_for_stream, cairo_pdf_surface_create);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoSvgSurface_create(JNIEnv* env, jclass, jstring path,
                                                                             jdouble width, jdouble height) {
    return createFileSurface(env, path, width, height, cairo_svg_surface_create_for_stream, cairo_svg_surface_create);
}

}  // extern "C"
