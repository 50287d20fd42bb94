package com.vexmar.graphics.cairo;

/** Fonts that cairo provides by itself. */
public final class CairoGraphicsSystem {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoGraphicsSystem() {}

    /** cairo's default family, normal slant and weight; freed by CairoFontFace.destroyFont. */
    public static native long getToyFontFace();
}
