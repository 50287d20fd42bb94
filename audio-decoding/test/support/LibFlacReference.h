#pragma once

// What libFLAC's own stream decoder makes of FLAC bytes in memory, decoding straight from the
// first frame: the reference the decoding tests compare samples and counts with.

#include "FlacTestFiles.h"

#include <cstdint>
#include <vector>

namespace dsp::test {

struct LibFlacDecode {
    // Where libFLAC found a frame: its first sample (counted along the decode), byte offset and
    // block size.
    struct Frame {
        uint64_t sample = 0;
        uint64_t offset = 0;
        uint32_t blockSize = 0;
    };

    RawAudio audio;             // every frame decoded before the first error or the end
    std::vector<Frame> frames;  // those frames
    uint64_t framesEnd = 0;     // the byte offset where the last of them ends
    bool complete = false;      // the stream ended without an error
};

LibFlacDecode decodeWithLibFlac(std::vector<uint8_t> const& bytes);

}  // namespace dsp::test
