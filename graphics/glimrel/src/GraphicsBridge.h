#pragma once

// What every native of glimrel shares: the Java classes cached by CairoGraphicsOutput.init, the
// result objects built from them, and cairo errors raised as CairoException.

#include <cairo.h>
#include <jni.h>

namespace graphics::glimrel {

// Fills the class cache; a missing class or member writes one line to standard error and ends
// the process with status 1. A second call finds the cache filled and does nothing.
void initialiseJavaClassCache(JNIEnv* env);

// Raises a CairoException with cairo's text for the status, unless it is success.
void throwIfCairoStatus(JNIEnv* env, cairo_status_t status);
void throwIfCairoError(JNIEnv* env, cairo_t* context);
void throwIfCairoSurfaceError(JNIEnv* env, cairo_surface_t* surface);

// Result objects. Before init they throw IllegalStateException (as a JavaThrowable); a Java
// exception raised by the constructor is printed and cleared, and the result is null.
jobject newDoubleRectangle(JNIEnv* env, double x1, double y1, double x2, double y2);
jobject newFloatRectangle(JNIEnv* env, double x1, double y1, double x2, double y2);
jobject newFontExtents(JNIEnv* env, cairo_font_extents_t const& extents);
jobject newTextExtents(JNIEnv* env, cairo_text_extents_t const& extents);

// The coordinates of a com.vexmar.base.geom.DoublePoint, read and written in place.
struct PointFields {
    jfieldID x;
    jfieldID y;
};
PointFields const& getDoublePointFields(JNIEnv* env);

}  // namespace graphics::glimrel
