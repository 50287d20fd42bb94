package com.vexmar.graphics.cairo;

/** SVG images are not rendered on this platform: no image is ever loaded. */
public final class CairoSVGImage {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoSVGImage() {}

    public static native long loadSvgWithFilePath(String path);
    public static native long loadSvgWithData(byte[] data);
    public static native void dispose(long image);
    public static native void render(long image, long context, double x, double y, double width, double height);
    public static native int getWidth(long image);
    public static native int getHeight(long image);
}
