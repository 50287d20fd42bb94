#pragma once

// The check of a seek on a reader that may have met damage before: a fresh reader of the same
// bytes, sent straight to the same frame, must deliver the same samples.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dsp::test {

// After a seek to `frame` delivered `delivered` (interleaved floats of `channels` channels),
// opens a new FLAC reader over `data`, seeks it to `frame` and reads as many frames. Returns
// the first frame both delivered that differs, or "" (also when the fresh reader raises, or
// when the damaged stream gives the library's seek more than one right answer).
std::string freshFlacReaderMismatch(uint8_t const* data, size_t size, uint64_t frame, uint32_t channels,
                                    std::vector<float> const& delivered);

}  // namespace dsp::test
