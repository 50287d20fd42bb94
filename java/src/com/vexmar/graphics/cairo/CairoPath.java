package com.vexmar.graphics.cairo;

/** A path copied out of a context (a cairo_path_t). */
public final class CairoPath {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoPath() {}

    public static native void dispose(long path);
}
