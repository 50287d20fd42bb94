// The natives of com.vexmar.graphics.cairo.CairoGraphicsOutput over one cairo drawing context,
// apart from drawText. Each is one cairo call; most then test the context's status, which cairo
// keeps at its first error, so a context in error raises again on every tested call.

#include "ArcTurns.h"
#include "CairoTextUtf8.h"
#include "DrawingTarget.h"
#include "FileOutput.h"
#include "GraphicsBridge.h"
#include "JavaArguments.h"
#include "MeshPatternLimits.h"

#include "base/platform/JavaExceptions.h"

#include <cairo.h>
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <vector>

using base::platform::guardJniCall;
using base::platform::JavaThrowable;
using graphics::glimrel::CairoTextUtf8;
using graphics::glimrel::fromHandle;
using graphics::glimrel::throwIfCairoError;
using graphics::glimrel::throwIfFileSurfaceWriteFailed;
using graphics::glimrel::toCairoEnum;
using graphics::glimrel::toHandle;

namespace {

// Each native turns Java's handle into the context here, and fromHandle is told it converts a
// context.
cairo_t* contextOf(jlong handle) { return fromHandle<cairo_t>(handle, "context"); }

// Every call below may drop cairo's last reference to a PDF or SVG surface (the context's target,
// or a surface in a source it replaces or restores away), which writes its file: a failed write is
// raised there.

// The cairo call, then the status test.
template <class Call>
void tested(JNIEnv* env, jlong context, Call&& call) {
    // The context's status is tested right after the call, and only then is the file write that
    // the call may have started checked.
    guardJniCall(env, [&] {
        cairo_t* cr = contextOf(context);
        call(cr);
        throwIfCairoError(env, cr);
        throwIfFileSurfaceWriteFailed(env);
    });
}

// The cairo call alone: an error it causes is reported by the next tested call.
template <class Call>
void untested(JNIEnv* env, jlong context, Call&& call) {
    // With no status test, a context already in error passes here silently. Only the file write is
    // checked, since the call can still drop a PDF or SVG surface.
    guardJniCall(env, [&] {
        call(contextOf(context));
        throwIfFileSurfaceWriteFailed(env);
    });
}

// An extent query: the object first, then the status test, so that a cairo error is the
// exception Java receives.
template <class Build>
jobject testedResult(JNIEnv* env, jlong context, Build&& build) {
    // The result is built before the status is read, so an error that the query itself caused is
    // still raised.
    return guardJniCall(env, static_cast<jobject>(nullptr), [&] {
        cairo_t* cr = contextOf(context);
        jobject result = build(cr);
        throwIfCairoError(env, cr);
        return result;
    });
}

// A surface to draw with on the context. A PDF or SVG surface records what is drawn on it, so as
// its own source or mask it would hold itself: cairo recurses without end when it writes the SVG
// file, or replays such a PDF surface elsewhere, and the process dies. An image surface is copied
// before it is drawn onto itself, which cairo does correctly.
cairo_surface_t* surfaceToDrawWith(cairo_t* cr, jlong handle) {
    cairo_surface_t* surface = fromHandle<cairo_surface_t>(handle, "surface");
    // Only the context's own target is compared. A PDF or SVG surface used as a source on another
    // context passes, and an image surface passes even as its own target.
    if (surface == cairo_get_target(cr) && cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        throw JavaThrowable{"java/lang/IllegalArgumentException",
                            base::core::String("A PDF or SVG surface cannot be drawn onto itself")};
    return surface;
}

// The context's path as a handle for Java. A broken context gives a path in error that cairo has
// allocated; Java never receives it along with the exception, so it is freed here.
jlong copiedPath(JNIEnv* env, jlong context, cairo_path_t* (*copy)(cairo_t*)) {
    return guardJniCall(env, static_cast<jlong>(0), [&] {
        cairo_t* cr = contextOf(context);
        cairo_path_t* path = copy(cr);
        throwIfCairoError(env, cr);
        // A pending Java exception means throwIfCairoError raised the context's error. The path
        // that cairo allocated is then freed, and 0 is returned in place of a handle.
        if (env->ExceptionCheck()) {
            cairo_path_destroy(path);
            return static_cast<jlong>(0);
        }
        return toHandle(path);
    });
}

// cairo cannot flatten every arc: a NaN angle fails an assertion that ends the process, and an
// infinite angle or radius never finishes. cairo flattens in 24.8 fixed point on the device, which
// holds coordinates up to 2^23 and differences between them up to the same: a circle wider than that
// wraps around, and filling or hit-testing the crossing edges it then makes practically never ends.
// So an arc is refused unless its circle's extent on the device, in x and in y, fits that range.
constexpr double kLargestDeviceRadius = 4194304.0;  // 2^22: a diameter of 2^23

// How far the arc's circle reaches from its centre on the device, in x or in y: its radius times
// the length of the matrix's longer row.
double deviceRadius(cairo_t* cr, double radius) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The longer row bounds the reach in x or in y. A scale of 2 in x and 3 in y gives rows of
    // length 2 and 3, so a radius of 10 reaches 30; a rotation alone leaves both rows at length 1.
    return radius * std::max(std::hypot(m.xx, m.xy), std::hypot(m.yx, m.yy));
}

void checkArc(cairo_t* cr, double radius, double angle1, double angle2) {
    if (!std::isfinite(radius) || !std::isfinite(angle1) || !std::isfinite(angle2))
        throw JavaThrowable{"java/lang/IllegalArgumentException",
                            base::core::String("The arc's radius and angles must be finite")};
    // Written as "not at most", so a device radius that comes out NaN is refused too, and a radius
    // of 0 or less skips the size test. A radius of 10^6 under a scale of 5 reaches 5 x 10^6,
    // which is above 2^22, so it is refused.
    if (radius > 0 && !(deviceRadius(cr, radius) <= kLargestDeviceRadius))
        throw JavaThrowable{"java/lang/IllegalArgumentException",
                            base::core::String("The arc's radius is too large on the device to draw")};
}

// An arc in cairo's direction (forward) or against it, with angles that cairo draws in bounded time.
void drawArc(cairo_t* cr, double xc, double yc, double radius, double angle1, double angle2, bool forward) {
    checkArc(cr, radius, angle1, angle2);
    // The turn limit depends on the arc's size on the device and on the tolerance. A device radius
    // of 100 at tolerance 0.1 gives sqrt(1000), about 31.6; 32768 / 31.6 is about 1036, whose
    // square root floors to 32 full turns.
    double const mostTurns = graphics::glimrel::mostFullTurns(deviceRadius(cr, radius), cairo_get_tolerance(cr));
    // checkArc has already run, so anglesToDraw only ever sees finite angles.
    graphics::glimrel::ArcAngles const angles = graphics::glimrel::anglesToDraw(angle1, angle2, forward, mostTurns);
    if (forward)
        cairo_arc(cr, xc, yc, radius, angles.start, angles.end);
    else
        cairo_arc_negative(cr, xc, yc, radius, angles.start, angles.end);
}

// cairo flattens curves until they are within the tolerance of the curve: a NaN tolerance is never
// met, and the recursion ends the process on its stack's end.
void checkTolerance(double tolerance) {
    // Refuses NaN, both infinities, 0 and negative values in one test.
    if (!(std::isfinite(tolerance) && tolerance > 0))
        throw JavaThrowable{"java/lang/IllegalArgumentException",
                            base::core::String("The tolerance must be finite and above 0")};
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_init(JNIEnv* env, jclass) {
    // Takes no context and, unlike the other natives, is not wrapped in guardJniCall.
    graphics::glimrel::initialiseJavaClassCache(env);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_create(JNIEnv* env, jclass,
                                                                                 jlong surface) {
    return guardJniCall(env, static_cast<jlong>(0), [&] {
        // The surface is not tested here: cairo_create on a surface in error gives a context in
        // error, which the next line raises.
        cairo_t* cr = cairo_create(fromHandle<cairo_surface_t>(surface, "surface"));
        throwIfCairoError(env, cr);  // Java still receives, and disposes, a context in error
        return toHandle(cr);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_dispose(JNIEnv* env, jclass,
                                                                                 jlong context) {
    // Left untested because cairo_destroy may free the context, which a status test would then
    // read. The file-write check still runs, since dropping the context can drop the last
    // reference to its PDF or SVG target.
    untested(env, context, cairo_destroy);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_clip(JNIEnv* env, jclass, jlong context) {
    // cairo_clip intersects the clip with the path and then clears the path; the preserving form
    // keeps the path.
    tested(env, context, cairo_clip);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_clipPreserve(JNIEnv* env, jclass,
                                                                                      jlong context) {
    tested(env, context, cairo_clip_preserve);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_resetClip(JNIEnv* env, jclass,
                                                                                   jlong context) {
    tested(env, context, cairo_reset_clip);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_save(JNIEnv* env, jclass, jlong context) {
    tested(env, context, cairo_save);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_restore(JNIEnv* env, jclass,
                                                                                 jlong context) {
    // A restore without a matching save puts the context into error, which is raised here and by
    // each tested call after it.
    tested(env, context, cairo_restore);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_newPath(JNIEnv* env, jclass,
                                                                                 jlong context) {
    // newPath drops the whole path and the current point; newSubPath keeps the path and drops only
    // the current point.
    tested(env, context, cairo_new_path);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_newSubPath(JNIEnv* env, jclass,
                                                                                    jlong context) {
    tested(env, context, cairo_new_sub_path);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_closePath(JNIEnv* env, jclass,
                                                                                   jlong context) {
    tested(env, context, cairo_close_path);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_fill(JNIEnv* env, jclass, jlong context) {
    // Fill and stroke consume the path; their preserving forms keep it for a later call.
    tested(env, context, cairo_fill);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_fillPreserve(JNIEnv* env, jclass,
                                                                                      jlong context) {
    tested(env, context, cairo_fill_preserve);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_stroke(JNIEnv* env, jclass,
                                                                                jlong context) {
    tested(env, context, cairo_stroke);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_strokePreserve(JNIEnv* env, jclass,
                                                                                        jlong context) {
    tested(env, context, cairo_stroke_preserve);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_paint(JNIEnv* env, jclass, jlong context) {
    // Paint covers the whole clip with the source and ignores the path.
    tested(env, context, cairo_paint);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_copyPath(JNIEnv* env, jclass,
                                                                                   jlong context) {
    // From here on, Java holds the path through the handle. copyPathFlat gives the same path with
    // its curves turned into lines within the tolerance.
    return copiedPath(env, context, cairo_copy_path);
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_copyPathFlat(JNIEnv* env, jclass,
                                                                                       jlong context) {
    return copiedPath(env, context, cairo_copy_path_flat);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_appendPath(JNIEnv* env, jclass,
                                                                                    jlong context, jlong path) {
    // cairo adds the path's data to the context's path, and a path in error puts the context into
    // error.
    tested(env, context, [&](cairo_t* cr) { cairo_append_path(cr, fromHandle<cairo_path_t>(path, "path")); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setColor__JJ(JNIEnv* env, jclass,
                                                                                      jlong context, jlong pattern) {
    tested(env, context, [&](cairo_t* cr) {
        cairo_pattern_t* source = fromHandle<cairo_pattern_t>(pattern, "pattern");
        // Runs before cairo_set_source, so whatever it raises comes before the context takes the
        // pattern.
        graphics::glimrel::checkMeshDrawingWork(cr, source);
        cairo_set_source(cr, source);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setFontFace(JNIEnv* env, jclass,
                                                                                     jlong context, jlong face) {
    tested(env, context,
           [&](cairo_t* cr) { cairo_set_font_face(cr, fromHandle<cairo_font_face_t>(face, "font face")); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setScaledFont(JNIEnv* env, jclass,
                                                                                       jlong context, jlong font) {
    tested(env, context,
           [&](cairo_t* cr) { cairo_set_scaled_font(cr, fromHandle<cairo_scaled_font_t>(font, "scaled font")); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setLineWidth(JNIEnv* env, jclass,
                                                                                      jlong context, jdouble width) {
    // cairo applies the width in user space as it stands when the path is stroked, not as it
    // stands now.
    tested(env, context, [&](cairo_t* cr) { cairo_set_line_width(cr, width); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setMiterLimit(JNIEnv* env, jclass,
                                                                                       jlong context, jdouble limit) {
    tested(env, context, [&](cairo_t* cr) { cairo_set_miter_limit(cr, limit); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setTolerance(JNIEnv* env, jclass,
                                                                                      jlong context,
                                                                                      jdouble tolerance) {
    tested(env, context, [&](cairo_t* cr) {
        // Checked before cairo stores the tolerance, because each later flattening on this
        // context, arcs included, uses it.
        checkTolerance(tolerance);
        cairo_set_tolerance(cr, tolerance);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setFontSize(JNIEnv* env, jclass,
                                                                                     jlong context, jdouble size) {
    tested(env, context, [&](cairo_t* cr) { cairo_set_font_size(cr, size); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_paintWithAlpha(JNIEnv* env, jclass,
                                                                                        jlong context,
                                                                                        jdouble alpha) {
    tested(env, context, [&](cairo_t* cr) { cairo_paint_with_alpha(cr, alpha); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_rotate(JNIEnv* env, jclass, jlong context,
                                                                                jdouble angle) {
    // A rotation that leaves the matrix not invertible, as a NaN angle does, puts the context into
    // error, which the next tested call raises.
    untested(env, context, [&](cairo_t* cr) { cairo_rotate(cr, angle); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setFillRule(JNIEnv* env, jclass,
                                                                                     jlong context, jint rule) {
    tested(env, context, [&](cairo_t* cr) {
        // Each toCairoEnum call is given the last value of its cairo enum: even-odd here, then
        // square caps, bevel joins, HSL luminosity, best antialiasing and the Gaussian filter.
        cairo_set_fill_rule(cr, toCairoEnum(rule, CAIRO_FILL_RULE_EVEN_ODD, "fill rule"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setLineCap(JNIEnv* env, jclass,
                                                                                    jlong context, jint cap) {
    tested(env, context,
           [&](cairo_t* cr) { cairo_set_line_cap(cr, toCairoEnum(cap, CAIRO_LINE_CAP_SQUARE, "line cap")); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setLineJoin(JNIEnv* env, jclass,
                                                                                     jlong context, jint join) {
    tested(env, context,
           [&](cairo_t* cr) { cairo_set_line_join(cr, toCairoEnum(join, CAIRO_LINE_JOIN_BEVEL, "line join")); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setOperator(JNIEnv* env, jclass,
                                                                                     jlong context, jint op) {
    tested(env, context, [&](cairo_t* cr) {
        cairo_set_operator(cr, toCairoEnum(op, CAIRO_OPERATOR_HSL_LUMINOSITY, "compositing operator"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setAntialiasMode(JNIEnv* env, jclass,
                                                                                          jlong context,
                                                                                          jint antialias) {
    tested(env, context, [&](cairo_t* cr) {
        cairo_set_antialias(cr, toCairoEnum(antialias, CAIRO_ANTIALIAS_BEST, "antialiasing mode"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setImageFilter(JNIEnv* env, jclass,
                                                                                        jlong context,
                                                                                        jint filter) {
    tested(env, context, [&](cairo_t* cr) {
        // The filter is set on the source pattern the context holds now; a source set later
        // carries its own filter.
        cairo_pattern_set_filter(cairo_get_source(cr), toCairoEnum(filter, CAIRO_FILTER_GAUSSIAN, "pattern filter"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_moveTo(JNIEnv* env, jclass, jlong context,
                                                                                jdouble x, jdouble y) {
    tested(env, context, [&](cairo_t* cr) { cairo_move_to(cr, x, y); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_relMoveTo(JNIEnv* env, jclass,
                                                                                   jlong context, jdouble dx,
                                                                                   jdouble dy) {
    // The relative forms need a current point. Without one, cairo puts the context into error, and
    // this test raises it.
    tested(env, context, [&](cairo_t* cr) { cairo_rel_move_to(cr, dx, dy); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_lineTo(JNIEnv* env, jclass, jlong context,
                                                                                jdouble x, jdouble y) {
    // Without a current point, cairo treats a line as a move to x, y.
    tested(env, context, [&](cairo_t* cr) { cairo_line_to(cr, x, y); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_relLineTo(JNIEnv* env, jclass,
                                                                                   jlong context, jdouble dx,
                                                                                   jdouble dy) {
    tested(env, context, [&](cairo_t* cr) { cairo_rel_line_to(cr, dx, dy); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_scale(JNIEnv* env, jclass, jlong context,
                                                                               jdouble sx, jdouble sy) {
    // A scale of 0 leaves the matrix not invertible, which the next tested call reports.
    untested(env, context, [&](cairo_t* cr) { cairo_scale(cr, sx, sy); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_translate(JNIEnv* env, jclass,
                                                                                   jlong context, jdouble tx,
                                                                                   jdouble ty) {
    untested(env, context, [&](cairo_t* cr) { cairo_translate(cr, tx, ty); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_rectangle(JNIEnv* env, jclass,
                                                                                   jlong context, jdouble x,
                                                                                   jdouble y, jdouble width,
                                                                                   jdouble height) {
    // Adds a closed sub-path to the path and draws nothing by itself.
    tested(env, context, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setColor__JDDDD(JNIEnv* env, jclass,
                                                                                         jlong context, jdouble red,
                                                                                         jdouble green,
                                                                                         jdouble blue,
                                                                                         jdouble alpha) {
    // cairo clamps each component to the range 0 to 1.
    tested(env, context, [&](cairo_t* cr) { cairo_set_source_rgba(cr, red, green, blue, alpha); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_arc(JNIEnv* env, jclass, jlong context,
                                                                             jdouble xc, jdouble yc, jdouble radius,
                                                                             jdouble angle1, jdouble angle2) {
    // Forward is cairo_arc's direction of increasing angle; arcNegative passes false to use
    // cairo_arc_negative.
    tested(env, context, [&](cairo_t* cr) { drawArc(cr, xc, yc, radius, angle1, angle2, true); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_arcNegative(JNIEnv* env, jclass,
                                                                                     jlong context, jdouble xc,
                                                                                     jdouble yc, jdouble radius,
                                                                                     jdouble angle1,
                                                                                     jdouble angle2) {
    tested(env, context, [&](cairo_t* cr) { drawArc(cr, xc, yc, radius, angle1, angle2, false); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_curveTo(JNIEnv* env, jclass,
                                                                                 jlong context, jdouble x1,
                                                                                 jdouble y1, jdouble x2, jdouble y2,
                                                                                 jdouble x3, jdouble y3) {
    tested(env, context, [&](cairo_t* cr) { cairo_curve_to(cr, x1, y1, x2, y2, x3, y3); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_relCurveTo(JNIEnv* env, jclass,
                                                                                    jlong context, jdouble dx1,
                                                                                    jdouble dy1, jdouble dx2,
                                                                                    jdouble dy2, jdouble dx3,
                                                                                    jdouble dy3) {
    tested(env, context, [&](cairo_t* cr) { cairo_rel_curve_to(cr, dx1, dy1, dx2, dy2, dx3, dy3); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_fillRectangle(
    JNIEnv* env, jclass, jlong context, jdouble x, jdouble y, jdouble width, jdouble height, jdouble red,
    jdouble green, jdouble blue, jdouble alpha) {
    tested(env, context, [&](cairo_t* cr) {
        // One status test covers all three calls. cairo_rectangle adds to any path already built,
        // so the fill paints that path too and clears it, and the colour remains the source
        // afterwards.
        cairo_set_source_rgba(cr, red, green, blue, alpha);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_mask(JNIEnv* env, jclass, jlong context,
                                                                              jlong surface, jdouble x, jdouble y) {
    // surfaceToDrawWith throws before cairo sees the surface; the mask's origin is x, y in user
    // space.
    tested(env, context,
           [&](cairo_t* cr) { cairo_mask_surface(cr, surfaceToDrawWith(cr, surface), x, y); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setSourceSurface(JNIEnv* env, jclass,
                                                                                          jlong context,
                                                                                          jlong surface, jdouble x,
                                                                                          jdouble y) {
    tested(env, context, [&](cairo_t* cr) {
        // cairo makes a new pattern for the surface, which replaces the source and whatever filter
        // it had.
        cairo_set_source_surface(cr, surfaceToDrawWith(cr, surface), x, y);
    });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_isInStroke(JNIEnv* env, jclass,
                                                                                        jlong context, jdouble x,
                                                                                        jdouble y) {
    return guardJniCall(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        // Neither hit test is followed by a status test, so a context in error answers false
        // without raising.
        return cairo_in_stroke(contextOf(context), x, y) ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_isInFill(JNIEnv* env, jclass,
                                                                                      jlong context, jdouble x,
                                                                                      jdouble y) {
    return guardJniCall(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        return cairo_in_fill(contextOf(context), x, y) ? JNI_TRUE : JNI_FALSE;
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_getClipBounds(JNIEnv* env, jclass,
                                                                                          jlong context) {
    return guardJniCall(env, static_cast<jobject>(nullptr), [&] {
        double x1, y1, x2, y2;
        // The clip bounds are read without a status test, and the helper is given the two corners.
        cairo_clip_extents(contextOf(context), &x1, &y1, &x2, &y2);
        return graphics::glimrel::newDoubleRectangle(env, x1, y1, x2, y2);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_getFloatClipBounds(JNIEnv* env, jclass,
                                                                                               jlong context) {
    return guardJniCall(env, static_cast<jobject>(nullptr), [&] {
        double x1, y1, x2, y2;
        // The same bounds as getClipBounds, given to a float rectangle.
        cairo_clip_extents(contextOf(context), &x1, &y1, &x2, &y2);
        return graphics::glimrel::newFloatRectangle(env, x1, y1, x2, y2);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_getStrokeExtents(JNIEnv* env, jclass,
                                                                                             jlong context) {
    return testedResult(env, context, [&](cairo_t* cr) {
        double x1, y1, x2, y2;
        // The extents follow the current path and the line width, join, cap and dash set now.
        cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
        return graphics::glimrel::newDoubleRectangle(env, x1, y1, x2, y2);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_getFillExtents(JNIEnv* env, jclass,
                                                                                           jlong context) {
    return testedResult(env, context, [&](cairo_t* cr) {
        double x1, y1, x2, y2;
        // The fill extents follow the current path and fill rule.
        cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
        return graphics::glimrel::newDoubleRectangle(env, x1, y1, x2, y2);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_getFontExtents(JNIEnv* env, jclass,
                                                                                           jlong context) {
    return testedResult(env, context, [&](cairo_t* cr) {
        cairo_font_extents_t extents;
        cairo_font_extents(cr, &extents);
        return graphics::glimrel::newFontExtents(env, extents);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_getTextExtents(JNIEnv* env, jclass,
                                                                                           jlong context,
                                                                                           jstring text) {
    return testedResult(env, context, [&](cairo_t* cr) {
        // Built inside the lambda, so a null text throws there, and the UTF-8 buffer lives until
        // cairo has measured it. Its replacements keep cairo from refusing the text and putting
        // the context into error.
        CairoTextUtf8 const utf8(env, text);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, utf8.getText(), &extents);
        return graphics::glimrel::newTextExtents(env, extents);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_convertPositionToSurfacePosition(
    JNIEnv* env, jclass, jlong context, jobject point) {
    guardJniCall(env, [&] {
        cairo_t* cr = contextOf(context);
        // The context is converted before the point is tested, so a bad context handle is raised
        // first.
        if (!point)
            throw JavaThrowable{"java/lang/NullPointerException", base::core::String("The point is null")};
        graphics::glimrel::PointFields const& fields = graphics::glimrel::getDoublePointFields(env);
        double x = env->GetDoubleField(point, fields.x);
        double y = env->GetDoubleField(point, fields.y);
        // Converts in place through the current matrix without a status test, then writes both
        // fields back to the same Java object.
        cairo_user_to_device(cr, &x, &y);
        env->SetDoubleField(point, fields.x, x);
        env->SetDoubleField(point, fields.y, y);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_showText(JNIEnv* env, jclass,
                                                                                  jlong context, jstring text) {
    guardJniCall(env, [&] {
        cairo_t* cr = contextOf(context);
        CairoTextUtf8 const utf8(env, text);
        // The target's status is read before drawing, and text is drawn only onto a target without
        // an error.
        cairo_status_t const targetStatus = graphics::glimrel::drawingTargetStatus(cr);
        if (targetStatus == CAIRO_STATUS_SUCCESS)
            cairo_show_text(cr, utf8.getText());
        // The context's error comes first; the target's status is raised only when no Java
        // exception is pending yet.
        throwIfCairoError(env, cr);
        if (!env->ExceptionCheck())
            graphics::glimrel::throwIfCairoStatus(env, targetStatus);
        throwIfFileSurfaceWriteFailed(env);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsOutput_setDash(JNIEnv* env, jclass,
                                                                                 jlong context, jdoubleArray dashes,
                                                                                 jdouble offset) {
    // The null test runs inside the tested lambda, so the NullPointerException comes before any
    // cairo call.
    tested(env, context, [&](cairo_t* cr) {
        if (!dashes)
            throw JavaThrowable{"java/lang/NullPointerException", base::core::String("The dash array is null")};
        // A copy by region: the Java array is read, never pinned or written back.
        std::vector<double> lengths(static_cast<size_t>(env->GetArrayLength(dashes)));
        // The length is read first and the region copied into the vector. A pending exception from
        // the copy is raised before cairo sees the lengths.
        env->GetDoubleArrayRegion(dashes, 0, static_cast<jsize>(lengths.size()), lengths.data());
        base::platform::throwIfJavaExceptionPending(env);
        // An empty array turns dashing off. Negative lengths, or lengths that are all 0, put the
        // context into error, which this test raises.
        cairo_set_dash(cr, lengths.data(), static_cast<int>(lengths.size()), offset);
    });
}

}  // extern "C"
