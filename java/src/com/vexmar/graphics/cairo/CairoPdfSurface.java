package com.vexmar.graphics.cairo;

/** A PDF file surface; sizes in points. The file is complete when the surface is disposed. */
public final class CairoPdfSurface extends CairoSurface {
    private CairoPdfSurface() {}

    public static native long create(String path, double width, double height);
}
