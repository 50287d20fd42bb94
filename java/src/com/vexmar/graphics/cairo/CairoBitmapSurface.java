package com.vexmar.graphics.cairo;

/** Image surfaces over memory the caller provides and keeps. */
public final class CairoBitmapSurface extends CairoSurface {
    private CairoBitmapSurface() {}

    public static native int strideForWidthNative(int format, int width);
    public static native long createForAddress(long address, int width, int height, int stride, int format);
}
