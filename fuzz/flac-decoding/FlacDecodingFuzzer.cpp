// Feeds mutated FLAC streams through the whole FLAC open-read-seek path from memory. The
// mutator rewrites the frame checksums after each mutation, so that most damage reaches the
// frame and subframe parsers instead of stopping at a checksum. Every seek that delivers frames
// is checked against a fresh reader sent straight to the same frame.
#include "FlacFrames.h"
#include "FreshReaderCheck.h"

#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/Exception.h"
#include "base/core/MemoryInputStream.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using base::core::InputStream;
using base::core::SmartPtr;

namespace {

constexpr uint64_t kMaxFramesRead = 1 << 17;  // bounds the time one input may take
constexpr int kOperations = 24;

struct Input {
    uint8_t const* data;
    size_t size;
};

SmartPtr<InputStream> streamChain(Input input, uint8_t control) {
    SmartPtr<InputStream> stream(new base::core::MemoryInputStream(input.data, input.size, nullptr));
    if (control & 1)
        stream = SmartPtr<InputStream>(new base::core::BufferedInputStream(stream.get(), 1024));
    if (control & 2)
        stream = base::core::BaseOffsetInputStream::create(stream, 0, true);
    return stream;
}

class Exerciser {
public:
    Exerciser(dsp::AudioFrameReader& reader, Input input, uint8_t control)
        : mReader(reader), mInput(input), mRandom(control * 7919u + uint32_t(input.size)),
          mChannels(reader.getChannelCount()) {}

    void run() {
        mReader.getArtist();
        mReader.getAlbum();
        mReader.getTrackNumber();
        for (int op = 0; op < kOperations && mFramesRead < kMaxFramesRead; ++op) {
            try {
                step(pick(0, 6));
            } catch (base::core::Exception const&) {
                // Refusing damage is expected; going on after it is what this exercises.
            }
        }
        mReader.close();
        mReader.close();
        bool raised = false;
        try {
            float sample[64];
            mReader.readInterleavedFloatFrames(sample, 1);
        } catch (base::core::Exception const&) {
            raised = true;
        }
        if (!raised)
            fail("a read after closing delivered frames");
    }

private:
    uint32_t pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(mRandom); }

    // Frames per call shrink with the channel count so that wide frames do not make inputs slow.
    uint32_t frameCount() {
        uint32_t const most = mChannels >= 4096 ? 1 : 4096 / mChannels;
        return pick(1, most);
    }

    void step(uint32_t kind) {
        uint32_t const frames = frameCount();
        uint8_t const bits = static_cast<uint8_t>(pick(0, 40));
        std::vector<float> floats(size_t(frames) * mChannels);
        std::vector<int16_t> shorts(size_t(frames) * mChannels);
        switch (kind) {
            case 0:
                mFramesRead += mReader.readInterleavedFloatFrames(floats.data(), frames);
                break;
            case 1:
                mFramesRead += mReader.readInterleaved16BitFrames(shorts.data(), frames, bits);
                break;
            case 2: {
                uint32_t const offset = pick(0, 5);
                std::vector<std::vector<float>> perChannel(mChannels, std::vector<float>(offset + frames));
                std::vector<float*> pointers;
                for (auto& c : perChannel)
                    pointers.push_back(c.data());
                mFramesRead += mReader.readFrames(pointers.data(), offset, frames);
                break;
            }
            case 3:
                mFramesRead += frames;
                if (pick(0, 1))
                    mReader.readRequiredInterleavedFloatFrames(floats.data(), frames);
                else
                    mReader.readAsManyInterleaved16BitFramesAsPossible(shorts.data(), frames, bits);
                break;
            default:
                seekAndCheck(frames);
                break;
        }
    }

    void seekAndCheck(uint32_t frames) {
        if (!mReader.supportsSeek())
            return;
        int64_t const count = mReader.getFrameCount();
        uint64_t const last = count > 0 ? uint64_t(count) + 2 : 2;
        uint64_t target = std::uniform_int_distribution<uint64_t>(0, last)(mRandom);
        if (pick(0, 7) == 0)
            target = ~uint64_t(0) - pick(0, 3);
        mReader.seekToFrame(target);
        std::vector<float> delivered(size_t(frames) * mChannels);
        uint32_t const got = mReader.readInterleavedFloatFrames(delivered.data(), frames);
        mFramesRead += got;
        if (got == 0)
            return;
        delivered.resize(size_t(got) * mChannels);
        std::string const mismatch =
            dsp::test::freshFlacReaderMismatch(mInput.data, mInput.size, target, mChannels, delivered);
        if (!mismatch.empty())
            fail(mismatch);
    }

    [[noreturn]] static void fail(std::string const& what) {
        std::fprintf(stderr, "FLAC reader fault: %s\n", what.c_str());
        std::abort();
    }

    dsp::AudioFrameReader& mReader;
    Input mInput;
    std::minstd_rand mRandom;
    uint32_t mChannels;
    uint64_t mFramesRead = 0;
};

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// The first byte is the control byte; the FLAC stream follows. One mutation in eight keeps its
// damaged checksums, so that the checks themselves stay exercised.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (size > 1 && seed % 8 != 0)
        dsp::test::fixFlacFrameChecksums(data + 1, size - 1);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the stream chain and, with the input's size, the operations.
    uint8_t const control = data[0];
    Input const input{data + 1, size - 1};
    try {
        SmartPtr<dsp::AudioFrameReader> reader =
            dsp::FlacAudioDecoderMethod::getInstance().open(streamChain(input, control));
        Exerciser(*reader, input, control).run();
    } catch (base::core::Exception const&) {
        // A stream that does not open is refused with an exception; that is fine.
    }
    return 0;
}
