/*
 * Tests the uncompressed WAV frame reader returned by WavAudioDecoderMethod, opened over memory
 * streams, recording streams or temporary files, which MemoryFile and TempFile build. The tests
 * cover how many frames each read delivers, how large the frame buffer is made, seeks inside and
 * beyond the buffer, errors from the stream, and recordings that grow between reads. Most files
 * are 16-bit stereo with 4-byte frames behind a 44-byte header, and sample k of frame f holds 2f +
 * k. Expected counts therefore follow from 1024-frame fills: for example, 2500 frames arrive as
 * 1024 + 1024 + 452.
 */
#include "RecordingInputStream.h"
#include "TestPaths.h"
#include "ThrownMessage.h"
#include "WavFileBuilder.h"

#include "base/core/IOException.h"
#include "base/core/MemoryInputStream.h"
#include "dsp/UncompressedAudioFrameReader.h"
#include "dsp/WavAudioDecoderMethod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

using base::core::InputStream;
using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::WavAudioDecoderMethod;
using dsp::test::int16Ramp;
using dsp::test::RecordingInputStream;
using dsp::test::thrownMessage;
using dsp::test::WavFileBuilder;
using Calls = std::vector<std::string>;

namespace {

// The WAV format code for integer PCM; the float test uses 3 instead.
constexpr uint16_t PCM = 1;

// Builds 16-bit stereo at 44100 Hz with 4-byte frames and ramp samples 0, 1, 2, and so on; the
// container argument lets tests build recording or other variants with the same layout.
std::vector<uint8_t> stereoFile(uint32_t frames, char const* container = "RIFF") {
    return WavFileBuilder(container).fmt(PCM, 2, 44100, 4, 16).data(int16Ramp(frames, 2)).bytes();
}

// Owns the bytes a memory stream reads.
struct MemoryFile {
    explicit MemoryFile(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    // Each call opens a fresh stream over the same bytes, so a test can open several independent
    // readers. The MemoryFile must outlive them, because the streams read its vector.
    SmartPtr<AudioFrameReader> open() {
        SmartPtr<InputStream> stream(new base::core::MemoryInputStream(bytes.data(), bytes.size(), nullptr));
        return WavAudioDecoderMethod::getInstance().open(stream);
    }
    std::vector<uint8_t> bytes;
};

// Calls the reader until it returns 0, recording each count; the cap of 20 calls ends the loop if
// a reader never reaches 0.
std::vector<uint32_t> readCounts(AudioFrameReader& reader, uint32_t frames) {
    std::vector<float> out(size_t(frames) * reader.getChannelCount());
    std::vector<uint32_t> counts;
    uint32_t n;
    do {
        n = reader.readInterleavedFloatFrames(out.data(), frames);
        counts.push_back(n);
    } while (n != 0 && counts.size() < 20);
    return counts;
}

struct TempFile {
    explicit TempFile(std::vector<uint8_t> const& bytes, char const* name = "reader.wav")
        : path(dsp::test::tempPath(name)) {
        dsp::test::writeFile(path, bytes);
    }
    // Deletes the file when the test ends, so the next test that uses the name starts fresh.
    ~TempFile() { std::remove(path.c_str()); }
    // The offset is the byte at which the WAV data starts inside the file.
    SmartPtr<AudioFrameReader> open(uint64_t offset = 0) const {
        return WavAudioDecoderMethod::getInstance().open(base::core::String(path), offset);
    }
    std::string path;
};

}  // namespace

TEST(UncompressedAudioFrameReader, NeverDeliversMoreThanOneBufferFillPerRead) {
    MemoryFile file(stereoFile(2500));
    SmartPtr<AudioFrameReader> reader = file.open();
    // Each read delivers at most what is left of the current 1024-frame fill: 1000, then the
    // remaining 24, then a new fill; the final fill holds 2500 - 2048 = 452.
    EXPECT_EQ((std::vector<uint32_t>{1000, 24, 1000, 24, 452, 0}), readCounts(*reader, 1000));
}

TEST(UncompressedAudioFrameReader, OverAFileTheFirstFillIsWhatTheStreamBufferStillHolds) {
    // open() reads the 44-byte header through a 1024-byte buffer; the first frame read gets the
    // 980 bytes left in it (245 frames), later ones go straight to the file.
    TempFile file(stereoFile(2500));
    SmartPtr<AudioFrameReader> reader = file.open();
    // After the first 245 frames, 2255 remain: two full fills of 1024, each taken as 1000 + 24,
    // then 2255 - 2048 = 207.
    EXPECT_EQ((std::vector<uint32_t>{245, 1000, 24, 1000, 24, 207, 0}), readCounts(*reader, 1000));
}

// A header can make every frame 64 KiB wide: a file of a few frames must not cost a whole fill
// of 1024 such frames (64 MiB), while a long file gets its whole fill.
TEST(UncompressedAudioFrameReader, TheBufferHoldsNoMoreFramesThanTheFileHas) {
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
        uint32_t frames;
        uint64_t bufferBytes;
    };
    // A mono header with a block size of 65535 bytes per frame.
    WavFileBuilder const wide = WavFileBuilder().fmt(PCM, 1, 44100, 65535, 16);
    // The expectations are as follows: one data byte is less than a frame, giving 0 frames and a
    // 0-byte buffer. Three frames get a buffer of exactly 3 × 65535 bytes. The recording, whose
    // header declares size 0, gets 2 × 4 bytes for its 2 frames. 5000 frames get the full
    // 1024-frame fill of 4096 bytes.
    Case const cases[] = {
        {"a header and one byte of 65535-byte frames", WavFileBuilder(wide).data({0}).bytes(), 0, 0},
        {"three 65535-byte frames", WavFileBuilder(wide).data(std::vector<uint8_t>(3 * 65535)).bytes(), 3, 3 * 65535},
        {"a recording of two frames",
         WavFileBuilder("RREC").fmt(PCM, 2, 44100, 4, 16).dataWithSize(0, int16Ramp(2, 2)).bytes(), 2, 2 * 4},
        {"5000 stereo frames", stereoFile(5000), 5000, 1024 * 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile const file(c.bytes, "buffer-size.wav");
        SmartPtr<AudioFrameReader> reader = file.open();
        std::vector<float> out(size_t(2) * 5000);
        EXPECT_EQ(c.frames, reader->readAsManyInterleavedFloatFramesAsPossible(out.data(), 5000));
        // The static cast relies on WAV PCM opening as an UncompressedAudioFrameReader.
        EXPECT_EQ(c.bufferBytes, static_cast<dsp::UncompressedAudioFrameReader&>(*reader).getBufferBytes());
    }
}

TEST(UncompressedAudioFrameReader, RequiredReadsRaiseAtTheEndAndAsManyAsPossibleReadsCount) {
    MemoryFile file(stereoFile(2500));
    std::vector<float> out(2 * 3000, 7.0f);
    SmartPtr<AudioFrameReader> required = file.open();
    EXPECT_EQ("End of stream", thrownMessage([&] { required->readRequiredInterleavedFloatFrames(out.data(), 3000); }));
    // Sample 1 of frame 2499 is 4999, scaled to float by 1/32768, so multiplying back gives 4999.
    // Slot 5000, just past the 2500 frames, keeps the fill value 7.
    EXPECT_EQ(2499 * 2 + 1, int(out[4999] * 32768.0f));  // the frames before the end were delivered
    EXPECT_EQ(7.0f, out[5000]);

    EXPECT_EQ(2500u, file.open()->readAsManyInterleavedFloatFramesAsPossible(out.data(), 3000));
    std::vector<int16_t> shorts(2 * 3000);
    EXPECT_EQ(2500u, file.open()->readAsManyInterleaved16BitFramesAsPossible(shorts.data(), 3000, 16));
    EXPECT_EQ(int16_t(4999), shorts[4999]);
    EXPECT_EQ("End of stream",
              thrownMessage([&] { file.open()->readRequiredInterleaved16BitFrames(shorts.data(), 2501, 16); }));
    // Asking for exactly the 2500 frames the file holds must not throw.
    file.open()->readRequiredInterleaved16BitFrames(shorts.data(), 2500, 16);
}

TEST(UncompressedAudioFrameReader, FloatFillsReadIntoTheCallersMemoryGiveTheSameResults) {
    std::vector<float> samples(2 * 2500);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(i) / 8192.0f;
    // A NaN and a minus infinity are written into frame 1500 of the file, and then zeroed in the
    // expected samples: the reader must deliver 0 for both.
    samples[2 * 1500] = std::numeric_limits<float>::quiet_NaN();
    samples[2 * 1500 + 1] = -std::numeric_limits<float>::infinity();
    std::vector<uint8_t> data(samples.size() * 4);
    std::memcpy(data.data(), samples.data(), data.size());
    samples[2 * 1500] = samples[2 * 1500 + 1] = 0.0f;
    MemoryFile file(WavFileBuilder().fmt(3, 2, 48000, 8, 32).data(data).bytes());

    SmartPtr<AudioFrameReader> reader = file.open();
    std::vector<float> out(2 * 2500 + 2 * 1024);
    // The 8-byte float frames still come in fills of 1024 frames: 1024 + 1024 + 452 = 2500.
    EXPECT_EQ((std::vector<uint32_t>{1024, 1024, 452, 0}), readCounts(*reader, 1024));
    reader->seekToFrame(0);
    uint32_t done = 0;
    // Requests of 2000 frames take the path that reads into the caller's memory; the memcmp below
    // demands byte-equal results, including the zeroed non-finite samples.
    for (uint32_t got; (got = reader->readInterleavedFloatFrames(out.data() + 2 * done, 2000)) > 0;)
        done += got;
    EXPECT_EQ(2500u, done);
    EXPECT_EQ(0, std::memcmp(samples.data(), out.data(), samples.size() * 4));

    // This is frame 1500, whose NaN must come out as 0 again.
    reader->seekToFrame(1500);  // inside the last fill, which went to the caller: read again
    ASSERT_EQ(1u, reader->readInterleavedFloatFrames(out.data(), 1));
    EXPECT_EQ(0.0f, out[0]);
    // From frame 1500, 1000 frames remain; one was already taken, leaving 999.
    ASSERT_EQ(999u, reader->readInterleavedFloatFrames(out.data(), 1024));  // the rest of that fill
    EXPECT_EQ(samples[2 * 1501], out[0]);
}

TEST(UncompressedAudioFrameReader, SeeksInsideTheBufferWithoutTouchingTheStream) {
    auto bytes = stereoFile(3000);
    SmartPtr<RecordingInputStream> inner(new RecordingInputStream(bytes));
    // Opening through a RecordingInputStream lets the test see which seeks reach the stream.
    SmartPtr<AudioFrameReader> reader = WavAudioDecoderMethod::getInstance().open(SmartPtr<InputStream>(inner));
    int16_t frame[2 * 10];
    ASSERT_EQ(10u, reader->readInterleaved16BitFrames(frame, 10, 16));
    inner->takeCalls();

    reader->seekToFrame(5);
    EXPECT_EQ(Calls{}, inner->takeCalls());
    ASSERT_EQ(1u, reader->readInterleaved16BitFrames(frame, 1, 16));
    // Frame 5 begins with sample 2 × 5 = 10, served from the buffer.
    EXPECT_EQ(10, frame[0]);

    reader->seekToFrame(2000);
    // Frame 2000 lies outside the buffer, so the stream is sought to byte 44 + 2000 × 4 = 8044.
    EXPECT_EQ(Calls{"seek " + std::to_string(44 + 2000 * 4)}, inner->takeCalls());
    ASSERT_EQ(1u, reader->readInterleaved16BitFrames(frame, 1, 16));
    EXPECT_EQ(4000, frame[0]);

    reader->seekToFrame(3000);
    // Frame 3000 is one past the last frame, so the read returns 0.
    EXPECT_EQ(0u, reader->readInterleaved16BitFrames(frame, 1, 16));
    // ~0 frames × 4 bytes overflows 64 bits, and the reader must not wrap this into a valid
    // offset.
    reader->seekToFrame(~uint64_t(0));  // beyond any byte offset: nothing to read, no crash
    EXPECT_EQ(0u, reader->readInterleaved16BitFrames(frame, 1, 16));
    reader->seekToFrame(0);
    ASSERT_EQ(1u, reader->readInterleaved16BitFrames(frame, 1, 16));
    EXPECT_EQ(0, frame[0]);
    EXPECT_TRUE(reader->supportsSeek());
}

// Every frame number is a valid seek target: past the last frame, reads then return 0, even
// where the byte offset is one no file can have (from 2^63, where lseek refuses it) or that
// overflows 64 bits. A hostile frame count that claims frames out there may make the seek fail
// (the file system refuses the offset), but no read delivers frames from elsewhere.
TEST(UncompressedAudioFrameReader, SeeksPastTheLastFrameToAnyFrameNumberThenReadNothing) {
    // With 4-byte frames behind a 44-byte header, frame 2^61 - 12 maps to byte 2^63 - 48 + 44 =
    // 2^63 - 4, and frame 2^61 - 11 maps to exactly 2^63. Frame 2^62 maps to 2^64.
    uint64_t const kFrames[] = {
        300,
        uint64_t(1) << 40,         // 4 TiB in, past what ext4 lets a file offset reach
        (uint64_t(1) << 61) - 12,  // the byte offset lands just below 2^63
        (uint64_t(1) << 61) - 11,  // ... and at 2^63
        uint64_t(1) << 61,
        (uint64_t(1) << 62) - 1,
        uint64_t(1) << 62,         // past 2^64
        ~uint64_t(0),
    };
    // 40 filler bytes precede a copy of the WAV, for the case opened at an offset.
    std::vector<uint8_t> embedded(40, 0xEE);
    auto wav = stereoFile(300);
    embedded.insert(embedded.end(), wav.begin(), wav.end());
    TempFile plainFile(wav, "plain.wav");
    TempFile embeddedFile(embedded, "embedded.wav");
    // The RF64 header's ds64 chunk claims a frame count of 2^62, while only 300 frames of data
    // follow. The 0xFFFFFFFF data size defers to ds64.
    TempFile hugeFile(WavFileBuilder("RF64").ds64(uint64_t(1) << 62, ~uint64_t(0)).fmt(PCM, 2, 44100, 4, 16)
                          .dataWithSize(0xFFFFFFFF, int16Ramp(300, 2)).bytes(),
                      "huge.wav");
    struct Case {
        char const* name;
        SmartPtr<AudioFrameReader> reader;
        bool seeksMayFail;
    };
    Case const cases[] = {
        {"plain", plainFile.open(), false},
        {"at an offset", embeddedFile.open(40), false},
        {"frame count 2^62", hugeFile.open(), true},
    };
    for (Case const& c : cases) {
        for (uint64_t frame : kFrames) {
            SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(frame));
            int16_t out[2 * 4];
            std::string const error = thrownMessage([&] { c.reader->seekToFrame(frame); });
            // Frame 300 is a plain offset in every file, so its seek must succeed even in the
            // huge-header case.
            if (!c.seeksMayFail || frame == 300) {
                EXPECT_EQ("(nothing thrown)", error);
            }
            // A read is checked only when the seek returned, and it must then deliver nothing.
            if (error == "(nothing thrown)") {
                EXPECT_EQ(0u, c.reader->readInterleaved16BitFrames(out, 4, 16));
            }
            // After every probe, successful or not, seeking back to frame 3 must give its first
            // sample 6, showing the reader is still usable.
            c.reader->seekToFrame(3);
            ASSERT_EQ(4u, c.reader->readInterleaved16BitFrames(out, 4, 16));
            EXPECT_EQ(6, out[0]);
        }
    }
}

TEST(UncompressedAudioFrameReader, DropsAFrameCutShortAtTheEnd) {
    // A declared data size of 40 bytes means 10 frames; cutting 2 bytes leaves the tenth frame
    // half present.
    auto bytes = WavFileBuilder().fmt(PCM, 2, 44100, 4, 16).dataWithSize(40, int16Ramp(10, 2)).bytes();
    bytes.resize(bytes.size() - 2);
    SmartPtr<RecordingInputStream> inner(new RecordingInputStream(bytes, false));  // no length: no clamp
    SmartPtr<AudioFrameReader> reader = WavAudioDecoderMethod::getInstance().open(SmartPtr<InputStream>(inner));
    // Without a stream length the header's count stands and seeking is unavailable.
    EXPECT_EQ(10, reader->getFrameCount());
    EXPECT_FALSE(reader->supportsSeek());
    std::vector<int16_t> out(20);
    // Only 9 whole frames can be read; the half frame is dropped, and the last delivered sample is
    // 17.
    EXPECT_EQ(9u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 10, 16));
    EXPECT_EQ(17, out[17]);
}

TEST(UncompressedAudioFrameReader, ReadsAfterCloseFailWithTheFileStreamsError) {
    TempFile file(stereoFile(100));
    SmartPtr<AudioFrameReader> reader = file.open();
    float out[2 * 4];
    ASSERT_EQ(4u, reader->readInterleavedFloatFrames(out, 4));
    reader->close();
    // The error comes from the closed file stream rather than from buffered frames.
    EXPECT_EQ("File is not open", thrownMessage([&] { reader->readInterleavedFloatFrames(out, 4); }));
}

TEST(UncompressedAudioFrameReader, OpensAtAnOffsetInsideALargerFile) {
    std::vector<uint8_t> bytes(44, 0xEE);
    auto wav = stereoFile(300);
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    TempFile file(bytes);
    // 44 filler bytes precede the header, so the reader opens at 44.
    SmartPtr<AudioFrameReader> reader = file.open(44);
    EXPECT_EQ(300, reader->getFrameCount());
    std::vector<int16_t> out(600);
    EXPECT_EQ(300u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 300, 16));
    EXPECT_EQ(599, out[599]);
    reader->seekToFrame(7);
    ASSERT_EQ(1u, reader->readInterleaved16BitFrames(out.data(), 1, 16));
    // Frame 7 begins with sample 14.
    EXPECT_EQ(14, out[0]);
    reader->close();
    // After close, the seek or the read that follows must raise the file stream's error.
    EXPECT_EQ("File is not open", thrownMessage([&] { reader->seekToFrame(200); reader->readInterleaved16BitFrames(out.data(), 1, 16); }));
}

TEST(UncompressedAudioFrameReader, OpeningAMissingFileRaisesTheFileStreamsError) {
    std::string path = dsp::test::tempPath("missing.wav");
    // The message carries the path and the system's error text.
    EXPECT_EQ("Could not open file \"" + path + "\":No such file or directory",
              thrownMessage([&] { WavAudioDecoderMethod::getInstance().open(base::core::String(path), 0); }));
}

namespace {

// Appends frames to a recording in progress, as the recorder does, leaving the header as it is.
void appendFrames(std::string const& path, uint32_t frames, int16_t start) {
    // Appends raw 16-bit stereo samples ramping up from start, without touching the header.
    dsp::test::writeFile(path, int16Ramp(frames, 2, start), true);
}

}  // namespace

TEST(RecordingWavAudioFrameReader, SeesFramesAppendedBetweenReads) {
    for (char const* container : {"RREC", "RR64"}) {
        SCOPED_TRACE(container);
        WavFileBuilder header(container);
        // The 64-bit recording container needs a ds64 chunk, here declaring 0.
        if (std::string(container) == "RR64")
            header.ds64(0);
        // A declared data size of 0 marks a recording, whose frame count comes from the file
        // length: 1500 frames here.
        TempFile file(header.fmt(PCM, 2, 44100, 4, 16).dataWithSize(0, int16Ramp(1500, 2)).bytes(), "recording.wav");
        SmartPtr<AudioFrameReader> reader = file.open();
        ASSERT_TRUE(reader->isBeingRecorded());
        EXPECT_EQ(1500, reader->getFrameCount());

        std::vector<int16_t> out(2 * 2000);
        EXPECT_EQ(1500u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 2000, 16));
        EXPECT_EQ(0u, reader->readInterleaved16BitFrames(out.data(), 1, 16));

        appendFrames(file.path, 4, 3000);
        // The reader re-reads the file length, so appended frames count without reopening.
        EXPECT_EQ(1504, reader->getFrameCount());
        ASSERT_EQ(4u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 10, 16));
        EXPECT_EQ((std::vector<int16_t>{3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007}),
                  std::vector<int16_t>(out.begin(), out.begin() + 8));

        // Two bytes are half of a 4-byte frame and do not count yet; the next two complete it as
        // frame 1504.
        dsp::test::writeFile(file.path, {0x10, 0x00}, true);  // half a frame: not yet readable
        EXPECT_EQ(1504, reader->getFrameCount());
        EXPECT_EQ(0u, reader->readInterleaved16BitFrames(out.data(), 1, 16));
        dsp::test::writeFile(file.path, {0x11, 0x00}, true);
        EXPECT_EQ(1505, reader->getFrameCount());
        ASSERT_EQ(1u, reader->readInterleaved16BitFrames(out.data(), 1, 16));
        EXPECT_EQ(0x10, out[0]);
        EXPECT_EQ(0x11, out[1]);
    }
}

TEST(RecordingWavAudioFrameReader, AFrameSoughtPastTheEndIsReadOnceTheRecordingReachesIt) {
    TempFile file(WavFileBuilder("RREC").fmt(PCM, 2, 44100, 4, 16).dataWithSize(0, int16Ramp(100, 2)).bytes(),
                  "recording-seek.wav");
    SmartPtr<AudioFrameReader> reader = file.open();
    std::vector<int16_t> out(2 * 10);
    ASSERT_EQ(10u, reader->readInterleaved16BitFrames(out.data(), 10, 16));
    // Frame 102 is past the 100 recorded frames, so the first read finds nothing.
    reader->seekToFrame(102);
    EXPECT_EQ(0u, reader->readInterleaved16BitFrames(out.data(), 1, 16));
    appendFrames(file.path, 4, 3000);  // frames 100 to 103
    // Frames 100 to 103 hold samples 3000 to 3007; reading from frame 102 gives two frames
    // starting at 3004.
    ASSERT_EQ(2u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 10, 16));
    EXPECT_EQ((std::vector<int16_t>{3004, 3005, 3006, 3007}), std::vector<int16_t>(out.begin(), out.begin() + 4));
}

namespace {

// A stream that, as network file systems do, returns fewer bytes than asked, here 1002 at most,
// and fails the read that follows its first short one, once.
class ShortReadsThenOneFailure : public RecordingInputStream {
public:
    using RecordingInputStream::RecordingInputStream;
    // Caps every read at 1002 bytes; while armed, the first result shorter than asked sets a flag,
    // so the following call throws once.
    uint64_t readBytes(unsigned char* buffer, uint64_t n) override {
        if (mFailNext) {
            mFailNext = false;
            throw base::core::IOException(base::core::String("Input/output error"));
        }
        uint64_t const got = RecordingInputStream::readBytes(buffer, std::min<uint64_t>(n, 1002));
        if (mArmed && got < n) {
            mArmed = false;
            mFailNext = true;
        }
        return got;
    }
    void arm() { mArmed = true; }

private:
    bool mArmed = false;
    bool mFailNext = false;
};

}  // namespace

TEST(UncompressedAudioFrameReader, AReadThatFailsInsideAFrameLeavesTheNextReadAtTheRightFrame) {
    SmartPtr<ShortReadsThenOneFailure> stream(new ShortReadsThenOneFailure(stereoFile(2000)));
    SmartPtr<AudioFrameReader> reader = WavAudioDecoderMethod::getInstance().open(SmartPtr<InputStream>(stream));
    std::vector<int16_t> out(2 * 2000);
    ASSERT_EQ(100u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 100, 16));
    reader->seekToFrame(1500);  // past the buffer: the next fill starts with a fresh stream read
    stream->arm();
    // 1002 bytes are 250 frames and a half; the read of the missing half fails.
    EXPECT_EQ("Input/output error", thrownMessage([&] { reader->readInterleaved16BitFrames(out.data(), 500, 16); }));
    // The failed call counts as delivering nothing, so this read starts again at frame 1500 rather
    // than 1750 or half a frame off; sample i must be 3000 + i.
    ASSERT_EQ(500u, reader->readAsManyInterleaved16BitFramesAsPossible(out.data(), 500, 16));
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(int16_t(1500 * 2 + i), out[i]) << "sample " << i;
}
