package com.vexmar.samplefile;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.test.ExternalTools;
import java.io.EOFException;
import java.io.IOException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

class NativeAudioFrameReaderTest {
    static final long WAV = NativeAudioDecoderMethod.getAllDecoderPointers()[0];
    static final long FLAC = NativeAudioDecoderMethod.getAllDecoderPointers()[1];

    @TempDir
    Path folder;

    long openWav(int frames, int channels) throws Exception {
        Path file = TestAudioFiles.wav16(folder.resolve("t.wav"), frames, channels);
        return NativeAudioDecoderMethod.open(WAV, file.toString(), 0);
    }

    long openFlac(int frames, int channels, String... comments) throws Exception {
        Path file = TestAudioFiles.flac16(folder.resolve("t.flac"), frames, channels, comments);
        return NativeAudioDecoderMethod.open(FLAC, file.toString(), 0);
    }

    long open(String format, int frames, int channels) throws Exception {
        return format.equals("wav") ? openWav(frames, channels) : openFlac(frames, channels);
    }

    /** The float the decoder makes of a test sample: 1/32768 for WAV, 1/32767 for FLAC. */
    static float expected(String format, int frame, int channel) {
        short s = TestAudioFiles.sample(frame, channel);
        return format.equals("wav") ? s / 32768f : (float) (s * (1.0 / 32767.0));
    }

    @ParameterizedTest
    @ValueSource(strings = {"wav", "flac"})
    void describesTheFile(String format) throws Exception {
        long reader = open(format, 2500, 2);
        try {
            assertEquals(2, NativeAudioFrameReader.getChannelCount(reader));
            assertEquals(44100, NativeAudioFrameReader.getSampleRate(reader));
            assertEquals(2500, NativeAudioFrameReader.getFrameCount(reader));
            assertTrue(NativeAudioFrameReader.supportsSeek(reader));
            assertFalse(NativeAudioFrameReader.isBeingRecorded(reader));
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"wav", "flac"})
    void framesLandFromTheOffsetOn(String format) throws Exception {
        long reader = open(format, 2500, 2);
        try {
            float[] floats = new float[10 + 2 * 2500 + 3];
            Arrays.fill(floats, -7f);
            NativeAudioFrameReader.readRequiredInterleavedFloatFrames(reader, floats, 10, 2500);
            for (int i = 0; i < 10; i++)
                assertEquals(-7f, floats[i]);
            for (int f = 0; f < 2500; f++)
                for (int c = 0; c < 2; c++)
                    assertEquals(expected(format, f, c), floats[10 + 2 * f + c], "frame " + f);
            assertEquals(-7f, floats[10 + 5000]);

            NativeAudioFrameReader.seekToFrame(reader, 0);
            short[] shorts = new short[2 * 2500 + 4];
            NativeAudioFrameReader.readRequiredInterleaved16BitFrames(reader, shorts, 4, 2500, (byte) 16);
            for (int f = 0; f < 2500; f++)
                assertEquals(TestAudioFiles.sample(f, 1), shorts[4 + 2 * f + 1], "frame " + f);

            NativeAudioFrameReader.seekToFrame(reader, 100);
            assertEquals(100, NativeAudioFrameReader.readAsManyInterleaved16BitFramesAsPossible(reader, shorts, 0, 100,
                    (byte) 12));
            assertEquals(TestAudioFiles.sample(100, 0) >> 4, shorts[0]);
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"wav", "flac"})
    void requiredReadsPastTheEndRaiseEofWhileAsManyReadsReturnWhatRemained(String format) throws Exception {
        long reader = open(format, 2500, 1);
        try {
            float[] floats = new float[3000];
            NativeAudioFrameReader.seekToFrame(reader, 2000);
            EOFException e = assertThrows(EOFException.class,
                    () -> NativeAudioFrameReader.readRequiredInterleavedFloatFrames(reader, floats, 0, 1000));
            assertEquals("End of stream", e.getMessage());
            NativeAudioFrameReader.seekToFrame(reader, 2000);
            assertEquals(500, NativeAudioFrameReader.readAsManyInterleavedFloatFramesAsPossible(reader, floats, 0, 1000));
            assertEquals(0, NativeAudioFrameReader.readSomeInterleavedFloatFrames(reader, floats, 0, 1000));
            short[] shorts = new short[10];
            assertThrows(EOFException.class,
                    () -> NativeAudioFrameReader.readRequiredInterleaved16BitFrames(reader, shorts, 0, 1, (byte) 16));
            assertEquals(0, NativeAudioFrameReader.readSomeInterleaved16BitFrames(reader, shorts, 0, 0, (byte) 16));
            NativeAudioFrameReader.readRequiredInterleavedFloatFrames(reader, floats, 0, 0);
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"wav", "flac"})
    void seekingToTheFrameCountThenReadsNothing(String format) throws Exception {
        long reader = open(format, 300, 2);
        try {
            NativeAudioFrameReader.seekToFrame(reader, 300);
            assertEquals(0, NativeAudioFrameReader.readSomeInterleavedFloatFrames(reader, new float[20], 0, 10));
            assertThrows(IllegalArgumentException.class, () -> NativeAudioFrameReader.seekToFrame(reader, -1));
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    /** One of the six read natives, called on a float or a short array of the given length (or null). */
    interface ReadNative {
        void read(long reader, boolean nullArray, int length, int offset, int frames) throws Exception;
    }

    static final Map<String, ReadNative> READ_NATIVES = new LinkedHashMap<>();
    static {
        READ_NATIVES.put("readRequiredInterleavedFloatFrames", (r, none, length, offset, frames) ->
                NativeAudioFrameReader.readRequiredInterleavedFloatFrames(r, none ? null : filledFloats(length), offset, frames));
        READ_NATIVES.put("readAsManyInterleavedFloatFramesAsPossible", (r, none, length, offset, frames) ->
                NativeAudioFrameReader.readAsManyInterleavedFloatFramesAsPossible(r, none ? null : filledFloats(length), offset, frames));
        READ_NATIVES.put("readSomeInterleavedFloatFrames", (r, none, length, offset, frames) ->
                NativeAudioFrameReader.readSomeInterleavedFloatFrames(r, none ? null : filledFloats(length), offset, frames));
        READ_NATIVES.put("readRequiredInterleaved16BitFrames", (r, none, length, offset, frames) ->
                NativeAudioFrameReader.readRequiredInterleaved16BitFrames(r, none ? null : filledShorts(length), offset, frames, (byte) 16));
        READ_NATIVES.put("readAsManyInterleaved16BitFramesAsPossible", (r, none, length, offset, frames) ->
                NativeAudioFrameReader.readAsManyInterleaved16BitFramesAsPossible(r, none ? null : filledShorts(length), offset, frames, (byte) 16));
        READ_NATIVES.put("readSomeInterleaved16BitFrames", (r, none, length, offset, frames) ->
                NativeAudioFrameReader.readSomeInterleaved16BitFrames(r, none ? null : filledShorts(length), offset, frames, (byte) 16));
    }

    // The arrays the natives get are checked for being left as they were.
    static final java.util.List<Object> handedOut = new java.util.ArrayList<>();

    static float[] filledFloats(int length) {
        float[] a = new float[length];
        Arrays.fill(a, 3f);
        handedOut.add(a);
        return a;
    }

    static short[] filledShorts(int length) {
        short[] a = new short[length];
        Arrays.fill(a, (short) 3);
        handedOut.add(a);
        return a;
    }

    static void assertNothingWritten() {
        for (Object a : handedOut) {
            if (a instanceof float[])
                for (float v : (float[]) a)
                    assertEquals(3f, v);
            else
                for (short v : (short[]) a)
                    assertEquals((short) 3, v);
        }
        handedOut.clear();
    }

    /** After a refused call nothing was consumed: the next read delivers frame 0. */
    static void assertStillAtTheStart(String format, long reader) throws Exception {
        float[] first = new float[2];
        NativeAudioFrameReader.readRequiredInterleavedFloatFrames(reader, first, 0, 1);
        assertEquals(expected(format, 0, 0), first[0]);
    }

    @ParameterizedTest(name = "{0}: length {1}, offset {2}, frames {3}")
    @CsvSource({
        "wav, 10, 0, 6",
        "wav, 10, 9, 1",
        "wav, 10, -1, 1",
        "wav, 10, 0, -1",
        "wav, 10, 2147483647, 1",
        "wav, 10, 2, 2147483647",
        "flac, 10, 0, 6",
        "flac, 10, 9, 1",
        "flac, 10, -2, 2",
        "flac, 0, 0, 1",
    })
    void offsetsAndCountsOutsideTheArrayRaiseBeforeAnythingIsWritten(String format, int length, int offset,
            int frames) throws Exception {
        long reader = open(format, 100, 2);
        try {
            for (Map.Entry<String, ReadNative> n : READ_NATIVES.entrySet())
                assertThrows(IndexOutOfBoundsException.class,
                        () -> n.getValue().read(reader, false, length, offset, frames), n.getKey());
            assertNothingWritten();
            assertStillAtTheStart(format, reader);
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"wav", "flac"})
    void nullArraysRaiseNullPointerException(String format) throws Exception {
        long reader = open(format, 10, 2);
        try {
            for (Map.Entry<String, ReadNative> n : READ_NATIVES.entrySet())
                for (int frames : new int[] {0, 1})
                    assertThrows(NullPointerException.class, () -> n.getValue().read(reader, true, 0, 0, frames),
                            n.getKey() + ", " + frames + " frames");
            assertStillAtTheStart(format, reader);
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    /**
     * A handle of 0 (what a failed open returns) is refused by every native, not followed; closing
     * it does nothing, so that a finally block closing it keeps the open's exception.
     */
    @Test
    void theHandleZeroIsRefusedByEveryNative() {
        NativeAudioFrameReader.close(0);
        Map<String, org.junit.jupiter.api.function.Executable> natives = new LinkedHashMap<>();
        natives.put("supportsSeek", () -> NativeAudioFrameReader.supportsSeek(0));
        natives.put("getFrameCount", () -> NativeAudioFrameReader.getFrameCount(0));
        natives.put("getChannelCount", () -> NativeAudioFrameReader.getChannelCount(0));
        natives.put("getSampleRate", () -> NativeAudioFrameReader.getSampleRate(0));
        natives.put("seekToFrame", () -> NativeAudioFrameReader.seekToFrame(0, 0));
        natives.put("isBeingRecorded", () -> NativeAudioFrameReader.isBeingRecorded(0));
        natives.put("getArtist", () -> NativeAudioFrameReader.getArtist(0));
        natives.put("getAlbum", () -> NativeAudioFrameReader.getAlbum(0));
        natives.put("getTrackNumber", () -> NativeAudioFrameReader.getTrackNumber(0));
        for (Map.Entry<String, ReadNative> n : READ_NATIVES.entrySet())
            natives.put(n.getKey(), () -> n.getValue().read(0, false, 8, 0, 1));
        natives.put("getName", () -> NativeAudioDecoderMethod.getName(0));
        natives.put("getDefaultExtension", () -> NativeAudioDecoderMethod.getDefaultExtension(0));
        natives.put("supportsFileName", () -> NativeAudioDecoderMethod.supportsFileName(0, "a.wav"));
        natives.put("open", () -> NativeAudioDecoderMethod.open(0, "a.wav", 0));
        for (Map.Entry<String, org.junit.jupiter.api.function.Executable> n : natives.entrySet())
            assertThrows(IllegalArgumentException.class, n.getValue(), n.getKey());
        handedOut.clear();
    }

    @Test
    void tagsReachJavaIntact() throws Exception {
        long reader = openFlac(10, 1, "ARTIST=x\uD83C\uDFB5y", "ALBUM=Caf\u00E9 \u00FCber", "TRACKNUMBER=07");
        try {
            assertEquals("x\uD83C\uDFB5y", NativeAudioFrameReader.getArtist(reader));
            assertEquals("Caf\u00E9 \u00FCber", NativeAudioFrameReader.getAlbum(reader));
            assertEquals(7, NativeAudioFrameReader.getTrackNumber(reader));
        } finally {
            NativeAudioFrameReader.close(reader);
        }
        long wav = openWav(10, 1);
        try {
            assertEquals("", NativeAudioFrameReader.getArtist(wav));
            assertEquals("", NativeAudioFrameReader.getAlbum(wav));
            assertEquals(0, NativeAudioFrameReader.getTrackNumber(wav));
        } finally {
            NativeAudioFrameReader.close(wav);
        }
    }

    @Test
    void aSecondOpenOfTheSameFileIsIndependent() throws Exception {
        Path file = TestAudioFiles.flac16(folder.resolve("t.flac"), 5000, 1);
        long first = NativeAudioDecoderMethod.open(FLAC, file.toString(), 0);
        long second = NativeAudioDecoderMethod.open(FLAC, file.toString(), 0);
        try {
            assertNotEquals(first, second);
            float[] a = new float[1];
            float[] b = new float[1];
            NativeAudioFrameReader.seekToFrame(first, 4000);
            NativeAudioFrameReader.readRequiredInterleavedFloatFrames(first, a, 0, 1);
            NativeAudioFrameReader.readRequiredInterleavedFloatFrames(second, b, 0, 1);
            assertEquals(expected("flac", 4000, 0), a[0]);
            assertEquals(expected("flac", 0, 0), b[0]);
        } finally {
            NativeAudioFrameReader.close(first);
            NativeAudioFrameReader.close(second);
        }
    }

    /** A FLAC file of 100,000 stereo frames cut off half-way, as a partial download leaves it. */
    long openFlacCutInHalf() throws Exception {
        Path file = TestAudioFiles.flac16(folder.resolve("t.flac"), 100000, 2);
        byte[] bytes = java.nio.file.Files.readAllBytes(file);
        java.nio.file.Files.write(file, Arrays.copyOf(bytes, bytes.length / 2));
        return NativeAudioDecoderMethod.open(FLAC, file.toString(), 0);
    }

    @Test
    void aBrokenFrameRaisesIOException() throws Exception {
        long reader = openFlacCutInHalf();
        try {
            float[] floats = new float[2 * 100000];
            IOException e = assertThrows(IOException.class,
                    () -> NativeAudioFrameReader.readAsManyInterleavedFloatFramesAsPossible(reader, floats, 0, 100000));
            assertFalse(e instanceof EOFException, e.toString());
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    /** A seek into the part of a partial download that is missing says where the data ends. */
    @Test
    void aSeekBeyondTheDataOfACutFileSaysWhereTheDataEnds() throws Exception {
        long reader = openFlacCutInHalf();
        try {
            IOException e = assertThrows(IOException.class, () -> NativeAudioFrameReader.seekToFrame(reader, 90000));
            assertTrue(e.getMessage().matches(
                    "Error seeking to position in flac file: the data ends at frame [0-9]+, before frame 90000"),
                    e.getMessage());
            float[] floats = new float[2];
            NativeAudioFrameReader.seekToFrame(reader, 1000);
            assertEquals(1, NativeAudioFrameReader.readSomeInterleavedFloatFrames(reader, floats, 0, 1));
            assertEquals(expected("flac", 1000, 1), floats[1]);
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    @Test
    void readersOnSeveralThreadsReadTheirOwnFrames() throws Exception {
        Path wav = TestAudioFiles.wav16(folder.resolve("threads.wav"), 30000, 2);
        Path flac = TestAudioFiles.flac16(folder.resolve("threads.flac"), 30000, 2);
        java.util.concurrent.ExecutorService pool = java.util.concurrent.Executors.newFixedThreadPool(6);
        try {
            java.util.List<java.util.concurrent.Future<?>> results = new java.util.ArrayList<>();
            for (int t = 0; t < 12; t++) {
                String format = t % 2 == 0 ? "wav" : "flac";
                Path file = t % 2 == 0 ? wav : flac;
                long method = t % 2 == 0 ? WAV : FLAC;
                int step = 500 + 311 * t;
                results.add(pool.submit(() -> {
                    long reader = NativeAudioDecoderMethod.open(method, file.toString(), 0);
                    try {
                        float[] floats = new float[2 * 30000];
                        int done = 0;
                        int got;
                        while ((got = NativeAudioFrameReader.readSomeInterleavedFloatFrames(reader, floats, 2 * done,
                                Math.min(step, 30000 - done))) > 0)
                            done += got;
                        assertEquals(30000, done);
                        for (int f = 0; f < 30000; f += 7)
                            assertEquals(expected(format, f, 1), floats[2 * f + 1], "frame " + f);
                    } finally {
                        NativeAudioFrameReader.close(reader);
                    }
                    return null;
                }));
            }
            for (java.util.concurrent.Future<?> f : results)
                f.get(120, java.util.concurrent.TimeUnit.SECONDS);
        } finally {
            pool.shutdownNow();
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"wav", "flac"})
    void tenThousandOpenCloseCyclesKeepTheDescriptorCount(String format) throws Exception {
        Path file = format.equals("wav") ? TestAudioFiles.wav16(folder.resolve("c.wav"), 100, 2)
                                         : TestAudioFiles.flac16(folder.resolve("c.flac"), 100, 2);
        long method = format.equals("wav") ? WAV : FLAC;
        float[] floats = new float[20];
        int before = 0;
        // The first hundred cycles load and compile what the loop uses, which may open files.
        for (int i = 0; i < 100 + 10000; i++) {
            if (i == 100)
                before = ExternalTools.openFileDescriptors();
            long reader = NativeAudioDecoderMethod.open(method, file.toString(), 0);
            NativeAudioFrameReader.readRequiredInterleavedFloatFrames(reader, floats, 0, 10);
            NativeAudioFrameReader.close(reader);
        }
        // The JVM opens and closes descriptors of its own meanwhile (the pipes of the tool that
        // made the file close when its reaper gets to them): a leak shows as thousands, not a few.
        int after = ExternalTools.openFileDescriptors();
        assertTrue(after < before + 100, "descriptors before " + before + ", after " + after);
    }
}
