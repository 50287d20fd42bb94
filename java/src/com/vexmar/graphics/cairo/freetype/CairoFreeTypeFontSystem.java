package com.vexmar.graphics.cairo.freetype;

/** cairo font faces from FreeType; freed by CairoFontFace.destroyFont. 0 means loading failed. */
public final class CairoFreeTypeFontSystem {
    static {
        System.loadLibrary("lettrix");
    }

    private CairoFreeTypeFontSystem() {}

    public static native void init();
    public static native long loadFontFaceWithPath(String path);
    public static native long loadFontFaceWithData(byte[] data);
}
