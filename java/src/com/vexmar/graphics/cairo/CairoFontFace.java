package com.vexmar.graphics.cairo;

/** A cairo font face handle (a cairo_font_face_t). */
public final class CairoFontFace {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoFontFace() {}

    public static native void destroyFont(long fontFace);
}
