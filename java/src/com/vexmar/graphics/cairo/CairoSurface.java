package com.vexmar.graphics.cairo;

/** What every cairo surface handle (a cairo_surface_t) allows. */
public class CairoSurface {
    static {
        System.loadLibrary("glimrel");
    }

    CairoSurface() {}

    public static native void dispose(long surface);
    public static native void flush(long surface);
    public static native void markDirty(long surface);
    public static native void markDirtyRect(long surface, int x, int y, int width, int height);
    /** Writes the surface as a PNG file; returns cairo's status, 0 for success. */
    public static native int saveToPng(long surface, String fileName);
}
