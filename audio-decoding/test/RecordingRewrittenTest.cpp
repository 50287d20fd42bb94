// A recording read while its take is recorded again over the same file: the writer appends, cuts
// the file back (mid-frame too) and writes the same bytes again. Whatever the file holds at a
// frame when it is read is that frame's bytes, so every sample read must be the recorded one.
//
// The frames are 24-bit stereo, 6 bytes, so that the writer can cut at page boundaries and still
// cut frames in half: a cut inside a page zeroes the rest of that page, which a read racing the
// cut may copy, and those zeros were never the take's.

#include "TestPaths.h"
#include "WavFileBuilder.h"

#include "base/core/DelegatingInputStream.h"
#include "base/core/FileInputStream.h"
#include "dsp/WavAudioDecoderMethod.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

using base::core::InputStream;
using base::core::SmartPtr;
using dsp::AudioFrameReader;
using dsp::test::WavFileBuilder;

namespace {

constexpr uint16_t PCM = 1;
constexpr uint32_t kFrameBytes = 6;  // 24-bit stereo
constexpr size_t kPageBytes = 4096;

// The recorded sample of channel `channel` at frame `frame`, as a 24-bit integer: its bytes
// differ from those of its neighbours, so a read a few bytes off shows.
int32_t recorded(uint64_t frame, uint32_t channel) {
    return int32_t(((2 * frame + channel) * 40503u) & 0xFFFFFF) - (1 << 23);
}

// The whole take: an RREC header, then `frames` frames.
std::vector<uint8_t> take(uint32_t frames) {
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < 2; ++c) {
            uint32_t const v = uint32_t(recorded(i, c));
            samples.insert(samples.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
        }
    }
    return WavFileBuilder("RREC").fmt(PCM, 2, 44100, 6, 24).dataWithSize(0, samples).bytes();
}

size_t headerBytes() { return take(0).size(); }

// The file of a take as the writer leaves it: the take's first `length` bytes.
class TakeFile {
public:
    TakeFile(std::string path, std::vector<uint8_t> bytes) : mPath(std::move(path)), mBytes(std::move(bytes)) {
        mFd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (mFd < 0)
            throw std::runtime_error("cannot write " + mPath);
    }
    ~TakeFile() { ::close(mFd); }

    std::string const& path() const { return mPath; }
    size_t size() const { return mBytes.size(); }

    // Writes the take's bytes from `from` to `to` at their place.
    void write(size_t from, size_t to) {
        while (from < to) {
            ssize_t const n = ::pwrite(mFd, mBytes.data() + from, to - from, off_t(from));
            if (n <= 0)
                throw std::runtime_error("cannot write " + mPath);
            from += size_t(n);
        }
    }
    void cutTo(size_t length) {
        if (::ftruncate(mFd, off_t(length)) != 0)
            throw std::runtime_error("cannot cut " + mPath);
    }

private:
    std::string mPath;
    std::vector<uint8_t> mBytes;
    int mFd;
};

// Runs an action once, right after the next look at the file's length: a writer that changes
// the file between the reader's look at its length and its read.
class AfterTheNextLength : public base::core::DelegatingInputStream {
public:
    explicit AfterTheNextLength(InputStream* inner) : DelegatingInputStream(inner, base::core::EndianMode::BIG) {}
    uint64_t getLength() const override {
        uint64_t const length = DelegatingInputStream::getLength();
        if (mAction) {
            auto const action = std::move(mAction);
            mAction = nullptr;
            action();
        }
        return length;
    }
    void arm(std::function<void()> action) { mAction = std::move(action); }

private:
    mutable std::function<void()> mAction;
};

// Reads up to `frames` frames from frame `position` on, which then moves on by the frames read.
// Returns what the first sample that is not the recorded one was, or "".
std::string checkRead(AudioFrameReader& reader, uint32_t frames, uint64_t& position, uint32_t* got = nullptr) {
    std::vector<float> samples(2 * size_t(frames));
    uint32_t const n = reader.readInterleavedFloatFrames(samples.data(), frames);
    if (got)
        *got = n;
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t c = 0; c < 2; ++c) {
            int32_t const read = int32_t(std::ldexp(samples[2 * i + c], 23));  // exact for 24 bits
            if (read != recorded(position + i, c))
                return "frame " + std::to_string(position + i) + " channel " + std::to_string(c) + " reads " +
                       std::to_string(read) + " instead of " + std::to_string(recorded(position + i, c));
        }
    }
    position += n;
    return "";
}

}  // namespace

// The file is cut back mid-frame between the reader's look at its length and its read: the fill
// ends with part of a frame, which is dropped. Once the file has grown again, the next fill must
// begin with that frame, not with the bytes after its part.
TEST(RecordingRewritten, AFillAfterAFrameCutInHalfStartsAtThatFrame) {
    TakeFile file(dsp::test::tempPath("cut-in-half.wav"), take(3000));
    file.write(0, file.size());
    // No buffered stream: each fill is one read of the file, and the frame cut in half one more.
    SmartPtr<base::core::FileInputStream> const fileStream =
        base::core::FileInputStream::create(base::core::String(file.path()), nullptr);
    SmartPtr<AfterTheNextLength> const writer(new AfterTheNextLength(fileStream.get()));
    SmartPtr<AudioFrameReader> const reader = dsp::WavAudioDecoderMethod::getInstance().open(writer);
    ASSERT_TRUE(reader->isBeingRecorded());

    uint64_t position = 0;
    ASSERT_EQ("", checkRead(*reader, 1024, position));
    size_t const cut = headerBytes() + (position + 500) * kFrameBytes + 2;
    writer->arm([&] { file.cutTo(cut); });
    uint32_t got = 0;
    ASSERT_EQ("", checkRead(*reader, 1024, position, &got));
    ASSERT_EQ(500u, got) << "the fill should have met the cut";
    ASSERT_EQ("", checkRead(*reader, 1024, position, &got));
    ASSERT_EQ(0u, got) << "the file ends inside a frame";

    file.write(cut, file.size());
    while (position < 3000) {
        ASSERT_EQ("", checkRead(*reader, 700, position, &got));
        ASSERT_NE(0u, got) << "at frame " << position;
    }
}

// A writer thread that appends, cuts back by up to 5,000 bytes (to a page boundary, mostly
// mid-frame) and rewrites the same bytes, while the reader reads on to the end of the take.
TEST(RecordingRewritten, EverySampleReadIsTheRecordedOneWhileTheTakeIsRewritten) {
    constexpr uint32_t kFrames = 150000;
    size_t const header = headerBytes();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TakeFile file(dsp::test::tempPath("rewritten.wav"), take(kFrames));
        file.write(0, header + 1000 * kFrameBytes);
        SmartPtr<AudioFrameReader> const reader =
            dsp::WavAudioDecoderMethod::getInstance().open(base::core::String(file.path()), 0);

        std::atomic<bool> written{false};
        std::string writeError;
        std::thread writer([&] {
            std::mt19937 random{uint32_t(round)};
            size_t length = header + 1000 * kFrameBytes;
            try {
                for (int step = 0; step < 100000 && length < file.size(); ++step) {
                    uint32_t const kind = std::uniform_int_distribution<uint32_t>(0, 3)(random);
                    size_t const bytes = std::uniform_int_distribution<size_t>(1, kind <= 1 ? 8000 : 5000)(random);
                    if (kind <= 1) {
                        size_t const to = std::min(file.size(), length + bytes);
                        file.write(length, to);
                        length = to;
                    } else if (kind == 2) {
                        length = std::max(header, (length - std::min(length, bytes)) / kPageBytes * kPageBytes);
                        file.cutTo(length);
                    } else {
                        file.write(std::max(header, length - std::min(length, bytes)), length);
                    }
                    std::this_thread::yield();
                }
                file.write(length, file.size());
            } catch (std::exception const& e) {
                writeError = e.what();
            }
            written = true;
        });

        std::mt19937 random(uint32_t(1000 + round));
        uint64_t position = 0;
        std::string mismatch;
        // Once the take is whole, reads must reach its end: a few in a row that find nothing
        // mean the reader is stuck.
        int idleAfterWritten = 0;
        while (mismatch.empty() && position < kFrames && idleAfterWritten < 100) {
            bool const whole = written;
            uint32_t got = 0;
            mismatch = checkRead(*reader, std::uniform_int_distribution<uint32_t>(1, 3000)(random), position, &got);
            if (got == 0 && whole)
                ++idleAfterWritten;
        }
        writer.join();
        ASSERT_EQ("", writeError);
        ASSERT_EQ("", mismatch);
        ASSERT_EQ(kFrames, position) << "the reader stopped short of the take's end";
    }
}
