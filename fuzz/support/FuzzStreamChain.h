#pragma once

// The stream chain that the decoding fuzz targets hand a decoder, as `open(path, offset)` builds
// it over a file: memory in place of the file, then optionally the buffered stream and an offset
// view. The input starts with a control byte; with the view (control bit 1), the next byte says
// how many bytes stand before the audio file, so the decoder reads from a non-zero offset. The
// view is made as a view of a view, which `create` must merge into one.

#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/MemoryInputStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

constexpr uint8_t kBuffered = 1;
constexpr uint8_t kOffsetView = 2;

struct ChainInput {
    base::core::SmartPtr<base::core::InputStream> stream;
    uint8_t const* file = nullptr;  // the bytes the decoder sees, after any prefix
    size_t fileSize = 0;
};

// `data` holds what follows the control byte; false when the input is too short for its prefix.
inline bool makeStreamChain(uint8_t const* data, size_t size, uint8_t control, ChainInput& out) {
    size_t prefix = 0;
    if (control & kOffsetView) {
        if (size < 1 || size - 1 < data[0])
            return false;
        prefix = 1 + size_t(data[0]);
    }
    base::core::SmartPtr<base::core::InputStream> stream(new base::core::MemoryInputStream(data, size, nullptr));
    if (control & kBuffered)
        stream = base::core::SmartPtr<base::core::InputStream>(new base::core::BufferedInputStream(stream.get(), 1024));
    if (control & kOffsetView) {
        stream = base::core::BaseOffsetInputStream::create(stream, 1, true);
        stream = base::core::BaseOffsetInputStream::create(stream, prefix - 1, true);
    }
    out.stream = stream;
    out.file = data + prefix;
    out.fileSize = size - prefix;
    return true;
}

// A seed input: the control byte, the prefix the view skips (when the control asks for one),
// then the file.
inline std::vector<uint8_t> seedInput(uint8_t control, std::vector<uint8_t> const& file) {
    std::vector<uint8_t> out{control};
    if (control & kOffsetView) {
        uint8_t const junk = uint8_t(5 + file.size() % 40);
        out.push_back(junk);
        for (uint8_t i = 0; i < junk; ++i)
            out.push_back(uint8_t(0xA5 ^ i));
    }
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

}  // namespace fuzzing
