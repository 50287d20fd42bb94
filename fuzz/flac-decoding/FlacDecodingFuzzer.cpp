// Feeds mutated FLAC streams through the whole FLAC open-read-seek path from memory. The
// mutator rewrites the frame checksums after each mutation, so that most damage reaches the
// frame and subframe parsers instead of stopping at a checksum. Every seek that delivers frames
// is checked against a fresh reader sent straight to the same frame; fresh readers are also
// sent to every block a straight decode delivers; every sample delivered must be finite.
#include "FlacFrames.h"
#include "FreshReaderCheck.h"
#include "FuzzStreamChain.h"

#include "base/core/Exception.h"
#include "base/core/MemoryInputStream.h"
#include "dsp/FlacAudioFrameReader.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <algorithm>
#include <cmath>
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

[[noreturn]] void fail(std::string const& what) {
    std::fprintf(stderr, "FLAC reader fault: %s\n", what.c_str());
    std::abort();
}

void checkFinite(std::vector<float> const& floats, char const* read) {
    for (float f : floats) {
        if (!std::isfinite(f))
            fail(std::string("a sample that is not finite from ") + read);
    }
}

SmartPtr<dsp::AudioFrameReader> openFromMemory(Input input) {
    SmartPtr<InputStream> stream(new base::core::MemoryInputStream(input.data, input.size, nullptr));
    return dsp::FlacAudioDecoderMethod::getInstance().open(stream);
}

// A straight decode, block by block, then a fresh reader sent to the start of each block it
// delivered (up to 64 of them, spread over the stream) and to the last frame. A fresh seek must
// deliver what the straight decode did; on a stream whose frames follow one another and that
// decodes cleanly it must not fail either.
void seekFreshReadersToEveryBlock(Input input) {
    std::vector<float> straight;
    std::vector<uint64_t> blockStarts;
    uint32_t channels = 0;
    bool clean = false;
    try {
        SmartPtr<dsp::AudioFrameReader> reader = openFromMemory(input);
        channels = reader->getChannelCount();
        if (channels > 8 || reader->getFrameCount() > int64_t(kMaxFramesRead))
            return;
        std::vector<float> block(size_t(65536) * channels);
        uint64_t frame = 0;
        while (uint32_t got = reader->readInterleavedFloatFrames(block.data(), 65536)) {
            blockStarts.push_back(frame);
            straight.insert(straight.end(), block.begin(), block.begin() + size_t(got) * channels);
            frame += got;
        }
        clean = int64_t(frame) == reader->getFrameCount();
    } catch (base::core::Exception const&) {
    }
    checkFinite(straight, "a straight decode");
    uint64_t const frames = channels ? straight.size() / channels : 0;
    if (frames == 0)
        return;
    std::vector<uint64_t> targets;
    size_t const step = blockStarts.size() / 64 + 1;
    for (size_t i = 0; i < blockStarts.size(); i += step)
        targets.push_back(blockStarts[i]);
    targets.push_back(frames - 1);
    bool const mustSucceed = clean && dsp::test::flacFramesFollowOneAnother(input.data, input.size);
    std::vector<float> got(size_t(4096) * channels);
    for (uint64_t target : targets) {
        uint32_t n = 0;
        try {
            SmartPtr<dsp::AudioFrameReader> reader = openFromMemory(input);
            reader->seekToFrame(target);
            n = reader->readAsManyInterleavedFloatFramesAsPossible(got.data(), 4096);
        } catch (base::core::Exception const& e) {
            if (mustSucceed)
                fail("a fresh seek to frame " + std::to_string(target) + " of an intact stream raised " +
                     e.getMessage().getStdString());
            continue;
        }
        uint64_t const expected = std::min<uint64_t>(4096, frames - target);
        size_t const compared = size_t(std::min<uint64_t>(n, expected)) * channels;
        bool const same = std::equal(got.begin(), got.begin() + compared, straight.begin() + size_t(target) * channels);
        if (mustSucceed && n != expected)
            fail("a fresh seek to frame " + std::to_string(target) + " of an intact stream delivered " +
                 std::to_string(n) + " frames instead of " + std::to_string(expected));
        if (!same && (mustSucceed || dsp::test::flacFrameHasOneClearHome(input.data, input.size, target)))
            fail("a fresh seek to frame " + std::to_string(target) + " delivered other samples than a straight decode");
    }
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
                checkFinite(floats, "a read");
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
                for (auto const& c : perChannel)
                    checkFinite(c, "a read into channels");
                break;
            }
            case 3:
                mFramesRead += frames;
                if (pick(0, 1)) {
                    mReader.readRequiredInterleavedFloatFrames(floats.data(), frames);
                    checkFinite(floats, "a required read");
                } else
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
        checkFinite(delivered, "a read after a seek");
        std::string const mismatch =
            dsp::test::freshFlacReaderMismatch(mInput.data, mInput.size, target, mChannels, delivered);
        if (!mismatch.empty())
            fail(mismatch);
    }

    dsp::AudioFrameReader& mReader;
    Input mInput;
    std::minstd_rand mRandom;
    uint32_t mChannels;
    uint64_t mFramesRead = 0;
};

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// The first byte is the control byte; the FLAC stream follows, after the offset view's prefix
// when the control byte asks for one. One mutation in eight keeps its
// damaged checksums, so that the checks themselves stay exercised.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    size_t const prefix = size > 1 && (data[0] & fuzzing::kOffsetView) ? 1 + size_t(data[1]) : 0;
    if (size > 1 + prefix && seed % 8 != 0)
        dsp::test::fixFlacFrameChecksums(data + 1 + prefix, size - 1 - prefix);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the stream chain and, with the input's size, the operations.
    uint8_t const control = data[0];
    fuzzing::ChainInput chain;
    if (!fuzzing::makeStreamChain(data + 1, size - 1, control, chain))
        return 0;
    Input const input{chain.file, chain.fileSize};
    try {
        SmartPtr<dsp::AudioFrameReader> reader = dsp::FlacAudioDecoderMethod::getInstance().open(chain.stream);
        Exerciser(*reader, input, control).run();
    } catch (base::core::Exception const&) {
        // A stream that does not open is refused with an exception; that is fine.
    }
    seekFreshReadersToEveryBlock(input);
    return 0;
}
