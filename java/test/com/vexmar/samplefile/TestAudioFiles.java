package com.vexmar.samplefile;

import com.vexmar.test.ExternalTools;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** Audio files for the tests: WAV written byte by byte, FLAC made by the flac tools. */
final class TestAudioFiles {
    private TestAudioFiles() {}

    /** The sample of channel c at frame i in every file made here. */
    static short sample(int frame, int channel) {
        return (short) (frame * 7 + channel * 1000 - 20000);
    }

    static byte[] pcm16(int frames, int channels) {
        ByteBuffer data = ByteBuffer.allocate(frames * channels * 2).order(ByteOrder.LITTLE_ENDIAN);
        for (int i = 0; i < frames; i++)
            for (int c = 0; c < channels; c++)
                data.putShort(sample(i, c));
        return data.array();
    }

    /** A PCM WAV file with the given sample width and the samples of `data`. */
    static Path wav(Path file, int channels, int bits, int blockAlign, byte[] data) throws IOException {
        ByteBuffer b = ByteBuffer.allocate(44 + data.length).order(ByteOrder.LITTLE_ENDIAN);
        b.put("RIFF".getBytes(StandardCharsets.US_ASCII)).putInt(36 + data.length);
        b.put("WAVE".getBytes(StandardCharsets.US_ASCII));
        b.put("fmt ".getBytes(StandardCharsets.US_ASCII)).putInt(16);
        b.putShort((short) 1).putShort((short) channels).putInt(44100).putInt(44100 * blockAlign);
        b.putShort((short) blockAlign).putShort((short) bits);
        b.put("data".getBytes(StandardCharsets.US_ASCII)).putInt(data.length).put(data);
        Files.write(file, b.array());
        return file;
    }

    static Path wav16(Path file, int frames, int channels) throws IOException {
        return wav(file, channels, 16, 2 * channels, pcm16(frames, channels));
    }

    /** A 16-bit FLAC file of the samples above, with the Vorbis comments given as UTF-8 lines. */
    static Path flac16(Path file, int frames, int channels, String... comments)
            throws IOException, InterruptedException {
        Path raw = file.resolveSibling(file.getFileName() + ".raw");
        Files.write(raw, pcm16(frames, channels));
        ExternalTools.runOk("flac", "-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                "--channels=" + channels, "--bps=16", "--sample-rate=44100", "-o", file.toString(), raw.toString());
        Files.delete(raw);
        if (comments.length > 0) {
            // Through a file: command-line arguments would pass through the locale's encoding.
            Path tags = file.resolveSibling(file.getFileName() + ".tags");
            Files.write(tags, (String.join("\n", comments) + "\n").getBytes(StandardCharsets.UTF_8));
            ExternalTools.runOk("metaflac", "--no-utf8-convert", "--import-tags-from=" + tags, file.toString());
            Files.delete(tags);
        }
        return file;
    }
}
