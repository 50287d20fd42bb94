package com.vexmar.graphics.cairo;

/** What every cairo pattern handle (a cairo_pattern_t) allows. */
public class CairoPattern {
    static {
        System.loadLibrary("glimrel");
    }

    CairoPattern() {}

    public static native void dispose(long pattern);
}
