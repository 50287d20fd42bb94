// Feeds arbitrary bytes through the whole WAV open-and-read path from memory: header parsing,
// the buffered and offset streams, every read form, seeks and the recording reader. In its
// second mode it walks the RIFF chunks against a layout model of the same bytes.
#include "FuzzStreamChain.h"
#include "RiffWalkCheck.h"

#include "base/core/Exception.h"
#include "dsp/WavAudioDecoderMethod.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using base::core::InputStream;
using base::core::SmartPtr;

namespace {

constexpr uint32_t kMaxFramesRead = 1 << 16;  // bounds the time one input may take

void readEverything(dsp::AudioFrameReader& reader, uint8_t bits) {
    // Calls shrink with the channel count so that wide frames do not make every input slow.
    uint32_t const channels = reader.getChannelCount();
    uint32_t const frames = channels >= 2048 ? 1 : 2048 / channels;
    std::vector<float> floats(size_t(channels) * frames);
    std::vector<int16_t> shorts(size_t(channels) * frames);
    std::vector<std::vector<float>> perChannel(channels, std::vector<float>(frames + 10));
    std::vector<float*> pointers;
    for (auto& c : perChannel) pointers.push_back(c.data());

    uint32_t total = 0;
    for (int round = 0; total < kMaxFramesRead; ++round) {
        uint32_t got = 0;
        switch (round % 3) {
            case 0: got = reader.readInterleavedFloatFrames(floats.data(), frames); break;
            case 1: got = reader.readInterleaved16BitFrames(shorts.data(), frames, bits); break;
            case 2: got = reader.readFrames(pointers.data(), 10, frames); break;
        }
        if (got == 0)
            break;
        total += got;
    }
    reader.getFrameCount();
    if (reader.supportsSeek()) {
        reader.seekToFrame(bits);
        reader.readAsManyInterleavedFloatFramesAsPossible(floats.data(), frames);
        reader.seekToFrame(~uint64_t(0) - bits);
        reader.readAsManyInterleaved16BitFramesAsPossible(shorts.data(), frames, bits);
    }
    reader.close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the stream chain (bits 0 and 1), the significant bits of the 16-bit
    // reads (bits 2 to 6) and the mode (bit 7: the chunk walk).
    uint8_t const control = data[0];
    fuzzing::ChainInput input;
    if (!fuzzing::makeStreamChain(data + 1, size - 1, control, input))
        return 0;
    if (control & 0x80) {
        fuzzing::checkRiffWalk(input.stream, input.file, input.fileSize, uint32_t(size) * 2654435761u + control);
        return 0;
    }
    try {
        SmartPtr<dsp::AudioFrameReader> reader = dsp::WavAudioDecoderMethod::getInstance().open(input.stream);
        readEverything(*reader, uint8_t((control >> 2) & 0x1F));
    } catch (base::core::Exception const&) {
        // Refusing bad input is the expected outcome; crashes and sanitizer reports are not.
    }
    return 0;
}
