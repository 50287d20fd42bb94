package com.vexmar.fft;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class FFTTest {
    @Test
    void forwardOfOnesPutsEverythingInBinZeroScaledByOutputLength() {
        float[] input = new float[8];
        java.util.Arrays.fill(input, 1f);
        float[] output = new float[10];
        FFT.forward(input, output);
        float[] expected = new float[10];
        expected[0] = 0.8f;
        assertArrayEquals(expected, output, 1e-6f);
    }

    @Test
    void backwardIsUnnormalised() {
        float[] spectrum = new float[10];
        spectrum[0] = 0.8f;
        float[] output = new float[8];
        FFT.backward(spectrum, output);
        for (float v : output)
            assertEquals(0.8f, v, 1e-6f);
    }

    @Test
    void forwardOfCosineAtBinOne() {
        float[] output = new float[6];
        FFT.forward(new float[] {1, 0, -1, 0}, output);
        assertArrayEquals(new float[] {0, 0, 2f / 6, 0, 0, 0}, output, 1e-6f);
    }

    @Test
    void elementsAfterTheBinsAreDividedToo() {
        float[] output = new float[12];
        output[10] = 12f;
        output[11] = -24f;
        FFT.forward(new float[] {1, 1, 1, 1, 1, 1, 1, 1}, output);
        assertEquals(8f / 12, output[0], 1e-6f);
        assertEquals(1f, output[10], 1e-6f);
        assertEquals(-2f, output[11], 1e-6f);
    }

    @Test
    void everyElementIsDividedExactlyInSinglePrecision() {
        // A long output whose tail keeps its values, divided: the quotients must be the IEEE
        // single-precision ones, whatever length of run the native divides at once.
        int n = 6;
        int m = 3 * (n + 2) + 3;
        Random random = new Random(3);
        float[] output = new float[m];
        for (int i = 0; i < m; i++)
            output[i] = random.nextFloat() * 1000 - 500;
        float[] before = output.clone();
        FFT.forward(new float[n], output);
        for (int i = n + 2; i < m; i++)
            assertEquals(before[i] / (float) m, output[i], 0f, "element " + i);
        for (int i = 0; i < n + 2; i++)
            assertEquals(0f, output[i], 0f);
    }

    @Test
    void roundTripGivesTheSignalTimesLengthOverOutputLength() {
        Random random = new Random(7);
        int n = 1024;
        float[] signal = new float[n];
        for (int i = 0; i < n; i++)
            signal[i] = random.nextFloat() * 2 - 1;
        float[] spectrum = new float[n + 2];
        FFT.forward(signal, spectrum);
        float[] back = new float[n];
        FFT.backward(spectrum, back);
        float factor = (float) n / (n + 2);
        for (int i = 0; i < n; i++)
            assertEquals(signal[i] * factor, back[i], 1e-4f);
    }

    @ParameterizedTest(name = "input {0}, output {1}")
    @CsvSource({"0, 2", "1, 3", "7, 9", "8, 9", "2, 3", "1024, 1025"})
    void forwardRefusesLengthsAndShortOutputs(int inputLength, int outputLength) {
        assertThrows(IllegalArgumentException.class,
                () -> FFT.forward(new float[inputLength], new float[outputLength]));
    }

    @ParameterizedTest(name = "input {0}, output {1}")
    @CsvSource({"2, 0", "3, 1", "9, 7", "9, 8", "1025, 1024"})
    void backwardRefusesLengthsAndShortInputs(int inputLength, int outputLength) {
        assertThrows(IllegalArgumentException.class,
                () -> FFT.backward(new float[inputLength], new float[outputLength]));
    }

    @Test
    void nullArraysRaiseNullPointerException() {
        assertThrows(NullPointerException.class, () -> FFT.forward(null, new float[4]));
        assertThrows(NullPointerException.class, () -> FFT.backward(new float[4], null));
    }

    @Test
    void concurrentTransformsOfManyLengthsAgreeWithSequentialOnes() throws Exception {
        int[] lengths = {2, 6, 64, 1000, 1024, 4096};
        float[][] signals = new float[lengths.length][];
        float[][] expected = new float[lengths.length][];
        Random random = new Random(11);
        for (int k = 0; k < lengths.length; k++) {
            signals[k] = new float[lengths[k]];
            for (int i = 0; i < lengths[k]; i++)
                signals[k][i] = random.nextFloat();
            expected[k] = new float[lengths[k] + 2];
            FFT.forward(signals[k], expected[k]);
        }
        ExecutorService pool = Executors.newFixedThreadPool(8);
        try {
            List<Future<?>> results = new ArrayList<>();
            for (int t = 0; t < 8; t++) {
                results.add(pool.submit(() -> {
                    for (int round = 0; round < 200; round++) {
                        for (int k = 0; k < lengths.length; k++) {
                            float[] out = new float[lengths[k] + 2];
                            FFT.forward(signals[k], out);
                            assertArrayEquals(expected[k], out);
                        }
                    }
                    return null;
                }));
            }
            for (Future<?> f : results)
                f.get(120, TimeUnit.SECONDS);
        } finally {
            pool.shutdownNow();
        }
    }
}
