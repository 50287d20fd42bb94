package com.vexmar.demo;

import com.vexmar.samplefile.NativeAudioDecoderMethod;
import com.vexmar.samplefile.NativeAudioFrameReader;

/** Opens audio files through sonrake and prints their format, length and peak level. */
public final class SampleFileInfo {
    private SampleFileInfo() {}

    public static void main(String[] args) throws Exception {
        for (String path : args)
            describe(path);
    }

    static void describe(String path) throws Exception {
        long method = 0;
        for (long candidate : NativeAudioDecoderMethod.getAllDecoderPointers())
            if (method == 0 && NativeAudioDecoderMethod.supportsFileName(candidate, path))
                method = candidate;
        if (method == 0) {
            System.out.println(path + ": no decoder for this file name");
            return;
        }
        long reader = NativeAudioDecoderMethod.open(method, path, 0);
        try {
            int channels = NativeAudioFrameReader.getChannelCount(reader);
            int rate = NativeAudioFrameReader.getSampleRate(reader);
            long frames = NativeAudioFrameReader.getFrameCount(reader);
            float[] block = new float[4096 * channels];
            float peak = 0;
            int got;
            while ((got = NativeAudioFrameReader.readAsManyInterleavedFloatFramesAsPossible(reader, block, 0, 4096)) > 0)
                for (int i = 0; i < got * channels; i++)
                    peak = Math.max(peak, Math.abs(block[i]));
            System.out.printf("%s: %s, %d channel(s), %d Hz; %d frames (%.3f s); peak %.4f (%.2f dBFS)%n", path,
                    NativeAudioDecoderMethod.getName(method), channels, rate, frames, (double) frames / rate, peak,
                    20 * Math.log10(Math.max(peak, 1e-10)));
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }
}
