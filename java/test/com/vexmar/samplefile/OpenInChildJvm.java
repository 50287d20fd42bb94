package com.vexmar.samplefile;

/** Opens the file given as argument with the WAV method and prints what was raised. */
public final class OpenInChildJvm {
    private OpenInChildJvm() {}

    public static void main(String[] args) {
        try {
            long reader = NativeAudioDecoderMethod.open(NativeAudioDecoderMethod.getAllDecoderPointers()[0], args[0], 0);
            System.out.println("opened " + reader);
        } catch (Throwable t) {
            System.out.println("raised " + t.getClass().getName());
        }
    }
}
