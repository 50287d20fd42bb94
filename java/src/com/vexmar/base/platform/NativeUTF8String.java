package com.vexmar.base.platform;

/** UTF-8 bytes in native memory, ordered byte by byte; the length is kept by the caller. */
public final class NativeUTF8String {
    static {
        System.loadLibrary("norvane");
    }

    private NativeUTF8String() {}

    /** A native copy of the bytes, or 0 when memory is exhausted. */
    public static native long create(byte[] utf8);

    public static native void dispose(long text);

    /** Byte-wise order; the text 0 holds no bytes, whatever its length. */
    public static native int compare(long a, int lengthA, long b, int lengthB);

    public static native int compareIgnoreCase(long a, int lengthA, long b, int lengthB);
}
