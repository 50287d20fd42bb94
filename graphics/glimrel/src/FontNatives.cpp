// The natives of CairoFontFace, CairoGraphicsSystem, CairoFontOptions, CairoScaledFont and CairoPath.

#include "CairoTextUtf8.h"
#include "GraphicsBridge.h"
#include "JavaArguments.h"

#include "base/platform/JavaExceptions.h"

#include <cairo.h>
#include <jni.h>

using base::platform::guardJniCall;
using graphics::glimrel::CairoTextUtf8;
using graphics::glimrel::fromHandle;
using graphics::glimrel::toCairoEnum;
using graphics::glimrel::toHandle;

namespace {

// Both helpers go through fromHandle, which throws NullPointerException naming the kind for a 0
// handle; any other value is cast to the pointer unchecked.
cairo_font_options_t* optionsOf(jlong handle) { return fromHandle<cairo_font_options_t>(handle, "font options"); }
cairo_scaled_font_t* scaledFontOf(jlong handle) { return fromHandle<cairo_scaled_font_t>(handle, "scaled font"); }

// The handle lookup happens inside guardJniCall's lambda, so the exception that fromHandle throws
// for a 0 handle is left to guardJniCall.
template <class Call>
void onOptions(JNIEnv* env, jlong options, Call&& call) {
    guardJniCall(env, [&] { call(optionsOf(options)); });
}

// The getter's cairo enumeration value reaches Java unchanged as a jint, in the same numbering
// that the setters accept; 0 is the result value passed to guardJniCall.
template <class Get>
jint optionOf(JNIEnv* env, jlong options, Get&& get) {
    return guardJniCall(env, static_cast<jint>(0), [&] { return static_cast<jint>(get(optionsOf(options))); });
}

}  // namespace

extern "C" {

// Drops the face reference held by the handle; the Java side must not use the handle again,
// because a freed handle cannot be recognised.
JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoFontFace_destroyFont(JNIEnv* env, jclass, jlong face) {
    guardJniCall(env, [&] { cairo_font_face_destroy(fromHandle<cairo_font_face_t>(face, "font face")); });
}

// Not wrapped in guardJniCall because nothing here throws; the handle carries a new face reference
// that destroyFont releases.
JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoGraphicsSystem_getToyFontFace(JNIEnv*, jclass) {
    return toHandle(cairo_toy_font_face_create("", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL));
}

// The new options object belongs to the Java side until CairoFontOptions.destroy.
JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_createDefault(JNIEnv*, jclass) {
    return toHandle(cairo_font_options_create());
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_destroy(JNIEnv* env, jclass, jlong options) {
    // The cairo function itself is the call, so it receives the looked-up pointer directly.
    onOptions(env, options, cairo_font_options_destroy);
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_setAntialiasMode(JNIEnv* env, jclass,
                                                                                       jlong options, jint mode) {
    onOptions(env, options, [&](cairo_font_options_t* o) {
        // Only 0 through CAIRO_ANTIALIAS_BEST (6) pass; mode 7, for example, raises
        // IllegalArgumentException "Unknown antialiasing mode: 7" before cairo sees it.
        cairo_font_options_set_antialias(o, toCairoEnum(mode, CAIRO_ANTIALIAS_BEST, "antialiasing mode"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_setHintMetrics(JNIEnv* env, jclass,
                                                                                     jlong options, jint mode) {
    onOptions(env, options, [&](cairo_font_options_t* o) {
        // Accepts 0 through CAIRO_HINT_METRICS_ON (2).
        cairo_font_options_set_hint_metrics(o, toCairoEnum(mode, CAIRO_HINT_METRICS_ON, "hint metrics"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_setHintStyle(JNIEnv* env, jclass,
                                                                                   jlong options, jint style) {
    onOptions(env, options, [&](cairo_font_options_t* o) {
        // Accepts 0 through CAIRO_HINT_STYLE_FULL (4).
        cairo_font_options_set_hint_style(o, toCairoEnum(style, CAIRO_HINT_STYLE_FULL, "hint style"));
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_setSubPixelOrder(JNIEnv* env, jclass,
                                                                                       jlong options, jint order) {
    onOptions(env, options, [&](cairo_font_options_t* o) {
        // Accepts 0 through CAIRO_SUBPIXEL_ORDER_VBGR (4).
        cairo_font_options_set_subpixel_order(o, toCairoEnum(order, CAIRO_SUBPIXEL_ORDER_VBGR, "subpixel order"));
    });
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_getAntialiasMode(JNIEnv* env, jclass,
                                                                                       jlong options) {
    return optionOf(env, options, cairo_font_options_get_antialias);
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_getHintMetrics(JNIEnv* env, jclass,
                                                                                     jlong options) {
    return optionOf(env, options, cairo_font_options_get_hint_metrics);
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_getHintStyle(JNIEnv* env, jclass,
                                                                                   jlong options) {
    return optionOf(env, options, cairo_font_options_get_hint_style);
}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoFontOptions_getSubPixelOrder(JNIEnv* env, jclass,
                                                                                       jlong options) {
    return optionOf(env, options, cairo_font_options_get_subpixel_order);
}

// The face is looked up before the options, so when both handles are 0 the NullPointerException
// names the font face; the returned handle is freed with dispose.
JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoScaledFont_create(JNIEnv* env, jclass, jlong face,
                                                                             jlong options, jdouble size) {
    return guardJniCall(env, static_cast<jlong>(0), [&] {
        cairo_font_face_t* fontFace = fromHandle<cairo_font_face_t>(face, "font face");
        cairo_font_options_t* fontOptions = optionsOf(options);
        cairo_matrix_t fontMatrix;
        // Scales both axes by the size and pairs it with an identity CTM, so a size of 12 gives a
        // 12-unit em in user and device space alike.
        cairo_matrix_init_scale(&fontMatrix, size, size);
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        return toHandle(cairo_scaled_font_create(fontFace, &fontMatrix, &identity, fontOptions));
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoScaledFont_getFontExtents(JNIEnv* env, jclass,
                                                                                       jlong font) {
    // Null when the class cache is not initialised or the Java constructor threw.
    return guardJniCall(env, static_cast<jobject>(nullptr), [&] {
        cairo_font_extents_t extents;
        cairo_scaled_font_extents(scaledFontOf(font), &extents);
        return graphics::glimrel::newFontExtents(env, extents);
    });
}

JNIEXPORT jobject JNICALL Java_com_vexmar_graphics_cairo_CairoScaledFont_getTextExtents(JNIEnv* env, jclass,
                                                                                       jlong font, jstring text) {
    return guardJniCall(env, static_cast<jobject>(nullptr), [&] {
        cairo_scaled_font_t* scaledFont = scaledFontOf(font);
        // Zeroed first, so the Java result holds defined values even if cairo leaves the extents
        // unwritten.
        cairo_text_extents_t extents = {0, 0, 0, 0, 0, 0};
        {
            // The inner block ends the UTF-8 copy's lifetime before newTextExtents calls into
            // Java.
            CairoTextUtf8 const utf8(env, text);
            cairo_scaled_font_text_extents(scaledFont, utf8.getText(), &extents);
        }
        return graphics::glimrel::newTextExtents(env, extents);
    });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoScaledFont_dispose(JNIEnv* env, jclass, jlong font) {
    guardJniCall(env, [&] { cairo_scaled_font_destroy(scaledFontOf(font)); });
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoPath_dispose(JNIEnv* env, jclass, jlong path) {
    guardJniCall(env, [&] { cairo_path_destroy(fromHandle<cairo_path_t>(path, "path")); });
}

}  // extern "C"
