package com.vexmar.fft;

/** Real-input FFT of the native sample-file library. */
public final class FFT {
    static {
        System.loadLibrary("sonrake");
    }

    private FFT() {}

    /**
     * Transforms input.length real samples into input.length / 2 + 1 complex bins (real,
     * imaginary pairs) in output, each element divided by output.length.
     */
    public static native void forward(float[] input, float[] output);

    /** Transforms output.length / 2 + 1 bins of input into output.length real samples, unscaled. */
    public static native void backward(float[] input, float[] output);
}
