package com.vexmar.graphics.cairo;

import com.vexmar.graphics.FontExtents;
import com.vexmar.graphics.TextExtents;

/** A font face at a size with options (a cairo_scaled_font_t), for measuring and drawing. */
public final class CairoScaledFont {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoScaledFont() {}

    public static native long create(long fontFace, long options, double size);
    public static native FontExtents getFontExtents(long scaledFont);
    public static native TextExtents getTextExtents(long scaledFont, String text);
    public static native void dispose(long scaledFont);
}
