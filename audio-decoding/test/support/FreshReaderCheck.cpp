#include "FreshReaderCheck.h"

#include "FlacFrames.h"

#include "base/core/Exception.h"
#include "base/core/MemoryInputStream.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <cstring>

namespace dsp::test {

std::string freshFlacReaderMismatch(uint8_t const* data, size_t size, uint64_t frame, uint32_t channels,
                                    std::vector<float> const& delivered) {
    size_t const frames = delivered.size() / channels;
    std::vector<float> fresh(delivered.size());
    size_t done = 0;
    try {
        base::core::SmartPtr<base::core::InputStream> stream(new base::core::MemoryInputStream(data, size, nullptr));
        base::core::SmartPtr<AudioFrameReader> reader = FlacAudioDecoderMethod::getInstance().open(stream);
        reader->seekToFrame(frame);
        while (done < frames) {
            uint32_t const got = reader->readInterleavedFloatFrames(fresh.data() + done * channels,
                                                                    static_cast<uint32_t>(frames - done));
            if (got == 0)
                break;
            done += got;
        }
    } catch (base::core::Exception const&) {
        // The library's search for a frame reads different bytes depending on what it decoded
        // before (and a straight decode reports damage that a search passes over silently), so
        // on a damaged stream one reader may find a frame where another raises. Only frames
        // both deliver can be compared.
    }
    // Bitwise: the same decode gives the same floats, and NaN cannot come from integer samples.
    for (size_t i = 0; i < done * channels; ++i) {
        if (std::memcmp(&fresh[i], &delivered[i], sizeof(float)) == 0)
            continue;
        if (!flacFrameHasOneClearHome(data, size, frame))
            return "";
        return "frame " + std::to_string(frame + i / channels) + " after a seek to " + std::to_string(frame) +
               " differs from a fresh reader's: " + std::to_string(delivered[i]) + " instead of " +
               std::to_string(fresh[i]);
    }
    return "";
}

}  // namespace dsp::test
