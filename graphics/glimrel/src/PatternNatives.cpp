// The natives of CairoPattern, CairoGradientPattern and CairoMeshPattern. Patterns keep their
// errors inside: they show when a pattern is used on a context, whose status is tested.

#include "JavaArguments.h"
#include "MeshPatternLimits.h"

#include "base/platform/JavaExceptions.h"

#include <cairo.h>
#include <jni.h>

using base::platform::guardJniCall;
using graphics::glimrel::fromHandle;
using graphics::glimrel::toHandle;

namespace {

// Turns the handle into a pattern through fromHandle, naming it "pattern", and runs the call
// inside guardJniCall, so the JavaThrowable that checkMeshNotInUse raises leaves through that
// guard and not straight out of the native frame.
template <class Call>
void onPattern(JNIEnv* env, jlong pattern, Call&& call) {
    guardJniCall(env, [&] { call(fromHandle<cairo_pattern_t>(pattern, "pattern")); });
}

}  // namespace

extern "C" {

// cairo_pattern_destroy drops only this handle's reference, so a context that still holds the
// pattern as its source or in a saved state keeps it alive.
JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoPattern_dispose(JNIEnv* env, jclass, jlong pattern) {
    onPattern(env, pattern, cairo_pattern_destroy);
}

// The creation natives take no handle and need no guard: a pattern cairo could not make comes back
// in an error state, which shows when it is used on a context.
JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoGradientPattern_createLinearGradientPattern(
    JNIEnv*, jclass, jdouble x0, jdouble y0, jdouble x1, jdouble y1) {
    return toHandle(cairo_pattern_create_linear(x0, y0, x1, y1));
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoGradientPattern_createRadialGradientPattern(
    JNIEnv*, jclass, jdouble cx0, jdouble cy0, jdouble radius0, jdouble cx1, jdouble cy1, jdouble radius1) {
    return toHandle(cairo_pattern_create_radial(cx0, cy0, radius0, cx1, cy1, radius1));
}

// A stop cairo refuses puts the pattern into an error state rather than failing here, in line with
// how patterns keep their errors.
JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGradientPattern_addColorStopRGB(
    JNIEnv* env, jclass, jlong pattern, jdouble offset, jdouble red, jdouble green, jdouble blue) {
    onPattern(env, pattern, [&](cairo_pattern_t* p) { cairo_pattern_add_color_stop_rgb(p, offset, red, green, blue); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGradientPattern_addColorStopRGBA(
    JNIEnv* env, jclass, jlong pattern, jdouble offset, jdouble red, jdouble green, jdouble blue, jdouble alpha) {
    onPattern(env, pattern,
              [&](cairo_pattern_t* p) { cairo_pattern_add_color_stop_rgba(p, offset, red, green, blue, alpha); });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_createMeshPattern(JNIEnv*, jclass) {
    return toHandle(cairo_pattern_create_mesh());
}

// The check runs before the patch begins, so a mesh that a context already holds (reference count
// above 1) takes no new patch, and the work counted by checkMeshDrawingWork when it was set as a
// source stays true.
JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_beginPatch(JNIEnv* env, jclass,
                                                                                 jlong pattern) {
    onPattern(env, pattern, [](cairo_pattern_t* p) {
        graphics::glimrel::checkMeshNotInUse(p);
        cairo_mesh_pattern_begin_patch(p);
    });
}

// Checked again at the end because the mesh takes the patch in only here, and a context may have
// taken hold of the mesh between beginPatch and endPatch.
JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_endPatch(JNIEnv* env, jclass, jlong pattern) {
    onPattern(env, pattern, [](cairo_pattern_t* p) {
        graphics::glimrel::checkMeshNotInUse(p);
        cairo_mesh_pattern_end_patch(p);
    });
}

// The path calls go unchecked: they only shape the patch being built, which reaches the mesh
// through endPatch and its check.
JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_moveTo(JNIEnv* env, jclass, jlong pattern,
                                                                             jdouble x, jdouble y) {
    onPattern(env, pattern, [&](cairo_pattern_t* p) { cairo_mesh_pattern_move_to(p, x, y); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_lineTo(JNIEnv* env, jclass, jlong pattern,
                                                                             jdouble x, jdouble y) {
    onPattern(env, pattern, [&](cairo_pattern_t* p) { cairo_mesh_pattern_line_to(p, x, y); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_curveTo(JNIEnv* env, jclass, jlong pattern,
                                                                              jdouble x1, jdouble y1, jdouble x2,
                                                                              jdouble y2, jdouble x3, jdouble y3) {
    onPattern(env, pattern, [&](cairo_pattern_t* p) { cairo_mesh_pattern_curve_to(p, x1, y1, x2, y2, x3, y3); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoMeshPattern_setCornerColor(JNIEnv* env, jclass,
                                                                                     jlong pattern, jint corner,
                                                                                     jdouble red, jdouble green,
                                                                                     jdouble blue, jdouble alpha) {
    // A negative corner becomes a large unsigned number, which cairo refuses as an invalid index.
    onPattern(env, pattern, [&](cairo_pattern_t* p) {
        cairo_mesh_pattern_set_corner_color_rgba(p, static_cast<unsigned int>(corner), red, green, blue, alpha);
    });
}

}  // extern "C"
