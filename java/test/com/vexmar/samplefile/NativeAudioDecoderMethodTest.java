package com.vexmar.samplefile;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.vexmar.graphics.Fifo;
import com.vexmar.test.ExternalTools;
import com.vexmar.test.FileLease;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class NativeAudioDecoderMethodTest {
    static final long WAV = NativeAudioDecoderMethod.getAllDecoderPointers()[0];
    static final long FLAC = NativeAudioDecoderMethod.getAllDecoderPointers()[1];

    @TempDir
    Path folder;

    @Test
    void listsWavThenFlac() {
        long[] methods = NativeAudioDecoderMethod.getAllDecoderPointers();
        assertEquals(2, methods.length);
        assertNotEquals(0, methods[0]);
        assertNotEquals(0, methods[1]);
        assertEquals("Wav", NativeAudioDecoderMethod.getName(methods[0]));
        assertEquals("FLAC", NativeAudioDecoderMethod.getName(methods[1]));
        assertEquals("wav", NativeAudioDecoderMethod.getDefaultExtension(methods[0]));
        assertEquals("flac", NativeAudioDecoderMethod.getDefaultExtension(methods[1]));
        assertEquals(methods[1], NativeAudioDecoderMethod.getAllDecoderPointers()[1]);
    }

    @ParameterizedTest(name = "\"{1}\" -> wav {2}, flac {3}")
    @CsvSource(delimiter = '|', value = {
        "take.wav         | take.wav          | true  | false",
        "upper case       | TAKE.WAV          | true  | false",
        "only a suffix    | .wav              | true  | false",
        "longer suffix    | take.wave         | false | false",
        "no dot           | wav               | false | false",
        "flac             | a.flac            | false | true",
        "FLAC             | a.FLAC            | false | true",
        "impulse response | room.VxImpulse    | false | true",
        "trailing blank   | 'a.flac '         | false | false",
        "short            | a.fla             | false | false",
        "dotted capital I | room.vx\u0130mpulse | false | false",
        "outside the BMP  | \uD83C\uDFB5.flac | false | true",
        "empty            | ''                | false | false",
    })
    void supportsFileNameBySuffix(String description, String path, boolean wav, boolean flac) {
        assertEquals(wav, NativeAudioDecoderMethod.supportsFileName(WAV, path), description);
        assertEquals(flac, NativeAudioDecoderMethod.supportsFileName(FLAC, path), description);
    }

    @Test
    void aPathWithACharacterZeroIsNoFileName() {
        assertEquals(false, NativeAudioDecoderMethod.supportsFileName(FLAC, "a.flac\0.txt"));
        assertEquals(false, NativeAudioDecoderMethod.supportsFileName(WAV, "x\0.wav"));
    }

    @Test
    void openingAPathWithACharacterZeroIsRefusedNotCutShort() throws Exception {
        Path file = TestAudioFiles.wav16(folder.resolve("a.wav"), 10, 1);
        IOException e = assertThrows(IOException.class,
                () -> NativeAudioDecoderMethod.open(WAV, file + "\0ignored", 0));
        assertTrue(e.getMessage().contains("U+0000"), e.getMessage());
    }

    @Test
    void openingAMissingFileRaisesIOException() {
        String path = folder.resolve("missing.flac").toString();
        IOException e = assertThrows(IOException.class, () -> NativeAudioDecoderMethod.open(FLAC, path, 0));
        assertTrue(e.getMessage().contains(path), e.getMessage());
    }

    // Opening a FIFO for reading waits for a writer, for ever if none comes; a folder is no file.
    @ParameterizedTest(name = "{0}")
    @CsvSource({"a FIFO named as a WAV file, take.wav, fifo", "a FIFO named as a FLAC file, take.flac, fifo",
                "a folder named as a WAV file, take.wav, folder"})
    void opensNothingButRegularFiles(String description, String name, String kind) throws Exception {
        Path path = folder.resolve(name);
        if (kind.equals("fifo"))
            Fifo.make(path);
        else
            Files.createDirectory(path);
        long method = name.endsWith(".wav") ? WAV : FLAC;
        IOException e = assertThrows(IOException.class,
                () -> Fifo.callWithin(path, () -> NativeAudioDecoderMethod.open(method, path.toString(), 0)));
        assertEquals("Could not open file \"" + path + "\":Not a regular file", e.getMessage(), description);
    }

    // Samba and NFSv4 servers hold leases on the files they serve: an open waits until the server
    // gives the lease up, and then reads the file.
    @Test
    void aFileUnderALeaseOpensOnceTheLeaseIsGivenUp() throws Exception {
        Path file = TestAudioFiles.wav16(folder.resolve("leased.wav"), 100, 2);
        try (FileLease lease = FileLease.hold(file)) {
            long reader = NativeAudioDecoderMethod.open(WAV, file.toString(), 0);
            try {
                short[] frames = new short[200];
                NativeAudioFrameReader.readRequiredInterleaved16BitFrames(reader, frames, 0, 100, (byte) 16);
                assertEquals(TestAudioFiles.sample(99, 1), frames[199]);
            } finally {
                NativeAudioFrameReader.close(reader);
            }
            lease.assertGivenUp();
        }
    }

    @Test
    void twelveBitPcmIsNotDirectlySupported() throws Exception {
        Path file = TestAudioFiles.wav(folder.resolve("12bit.wav"), 1, 12, 2, new byte[20]);
        AudioFormatNotDirectlySupportedException e = assertThrows(AudioFormatNotDirectlySupportedException.class,
                () -> NativeAudioDecoderMethod.open(WAV, file.toString(), 0));
        assertEquals("Audio format not directly supported", e.getMessage());
    }

    @Test
    void aFileThatIsNoFlacRaisesIOException() throws Exception {
        Path file = TestAudioFiles.wav16(folder.resolve("a.wav"), 1000, 2);
        assertThrows(IOException.class, () -> NativeAudioDecoderMethod.open(FLAC, file.toString(), 0));
    }

    @Test
    void negativeOffsetIsRefused() throws Exception {
        Path file = TestAudioFiles.wav16(folder.resolve("a.wav"), 10, 1);
        assertThrows(IllegalArgumentException.class, () -> NativeAudioDecoderMethod.open(WAV, file.toString(), -1));
    }

    @Test
    void nullPathRaisesNullPointerException() {
        assertThrows(NullPointerException.class, () -> NativeAudioDecoderMethod.open(WAV, null, 0));
    }

    @Test
    void anOffsetOpensAFileEmbeddedInAnother() throws Exception {
        Path inner = TestAudioFiles.wav16(folder.resolve("inner.wav"), 50, 2);
        byte[] innerBytes = Files.readAllBytes(inner);
        byte[] outer = new byte[100 + innerBytes.length];
        System.arraycopy(innerBytes, 0, outer, 100, innerBytes.length);
        Path file = Files.write(folder.resolve("outer.bin"), outer);
        long reader = NativeAudioDecoderMethod.open(WAV, file.toString(), 100);
        try {
            assertEquals(50, NativeAudioFrameReader.getFrameCount(reader));
        } finally {
            NativeAudioFrameReader.close(reader);
        }
    }

    @Test
    void aMissingExceptionClassLogsAndLeavesTheJvmError() throws Exception {
        // A child JVM whose class path lacks the exception class that opening a 12-bit WAV raises.
        Path classes = folder.resolve("classes");
        for (String entry : System.getProperty("vexmar.test.classpath").split(":"))
            copyTree(Path.of(entry), classes);
        Files.delete(classes.resolve("com/vexmar/samplefile/AudioFormatNotDirectlySupportedException.class"));
        Path file = TestAudioFiles.wav(folder.resolve("12bit.wav"), 1, 12, 2, new byte[20]);

        ExternalTools.Result result =
                ExternalTools.runJava(classes.toString(), OpenInChildJvm.class.getName(), file.toString());
        assertEquals(0, result.exitStatus, result.output);
        assertTrue(result.output.contains("error] Cannot throw Java exception for class "
                + "com/vexmar/samplefile/AudioFormatNotDirectlySupportedException as class not found"), result.output);
        assertTrue(result.output.contains("raised java.lang.NoClassDefFoundError"), result.output);
    }

    private static void copyTree(Path from, Path to) throws IOException {
        try (var paths = Files.walk(from)) {
            for (Path p : (Iterable<Path>) paths::iterator) {
                Path target = to.resolve(from.relativize(p).toString());
                if (Files.isDirectory(p))
                    Files.createDirectories(target);
                else
                    Files.copy(p, target);
            }
        }
    }
}
