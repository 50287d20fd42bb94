package com.vexmar.graphics.cairo;

/** cairo font options (a cairo_font_options_t); the modes are cairo's enumeration values. */
public final class CairoFontOptions {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoFontOptions() {}

    public static native long createDefault();
    public static native void destroy(long options);
    public static native void setAntialiasMode(long options, int antialias);
    public static native void setHintMetrics(long options, int hintMetrics);
    public static native void setHintStyle(long options, int hintStyle);
    public static native void setSubPixelOrder(long options, int subpixelOrder);
    public static native int getAntialiasMode(long options);
    public static native int getHintMetrics(long options);
    public static native int getHintStyle(long options);
    public static native int getSubPixelOrder(long options);
}
