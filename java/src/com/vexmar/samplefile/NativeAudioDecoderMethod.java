package com.vexmar.samplefile;

/** The decoder methods of the native sample-file library, identified by native handles. */
public final class NativeAudioDecoderMethod {
    static {
        System.loadLibrary("sonrake");
    }

    private NativeAudioDecoderMethod() {}

    /** The handles of every decoder method, WAV first and FLAC second. */
    public static native long[] getAllDecoderPointers();

    public static native String getName(long method);

    public static native String getDefaultExtension(long method);

    public static native boolean supportsFileName(long method, String path);

    /** Opens the file from a byte offset on; the returned reader handle must be closed. */
    public static native long open(long method, String path, long offset) throws java.io.IOException;
}
