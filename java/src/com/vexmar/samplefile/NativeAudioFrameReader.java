package com.vexmar.samplefile;

/** The natives over one open frame reader; the handle comes from NativeAudioDecoderMethod.open. */
public final class NativeAudioFrameReader {
    static {
        System.loadLibrary("sonrake");
    }

    private NativeAudioFrameReader() {}

    public static native boolean supportsSeek(long reader);

    /** Closes the file and frees the reader; the handle is invalid afterwards. */
    public static native void close(long reader);

    public static native long getFrameCount(long reader);

    public static native int getChannelCount(long reader);

    public static native int getSampleRate(long reader);

    public static native void readRequiredInterleavedFloatFrames(long reader, float[] destination, int offset, int frames)
            throws java.io.IOException;

    public static native int readAsManyInterleavedFloatFramesAsPossible(long reader, float[] destination, int offset,
            int frames) throws java.io.IOException;

    public static native int readSomeInterleavedFloatFrames(long reader, float[] destination, int offset, int frames)
            throws java.io.IOException;

    public static native void readRequiredInterleaved16BitFrames(long reader, short[] destination, int offset,
            int frames, byte significantBits) throws java.io.IOException;

    public static native int readAsManyInterleaved16BitFramesAsPossible(long reader, short[] destination, int offset,
            int frames, byte significantBits) throws java.io.IOException;

    public static native int readSomeInterleaved16BitFrames(long reader, short[] destination, int offset, int frames,
            byte significantBits) throws java.io.IOException;

    public static native void seekToFrame(long reader, long frame) throws java.io.IOException;

    public static native boolean isBeingRecorded(long reader);

    public static native String getArtist(long reader);

    public static native String getAlbum(long reader);

    public static native int getTrackNumber(long reader);
}
