package com.vexmar.graphics.cairo;

/** An SVG file surface; sizes in points. The file is complete when the surface is disposed. */
public final class CairoSvgSurface extends CairoSurface {
    private CairoSvgSurface() {}

    public static native long create(String path, double width, double height);
}
