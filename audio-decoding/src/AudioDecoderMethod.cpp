#include "dsp/AudioDecoderMethod.h"

#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/FileInputStream.h"
#include "base/core/TextEncoding.h"

#include <cstring>

namespace dsp {

using base::core::InputStream;
using base::core::SmartPtr;

namespace {

constexpr uint64_t kFileBufferBytes = 1024;

uint32_t foldAsciiCase(uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

SmartPtr<AudioFrameReader> AudioDecoderMethod::open(base::core::String const& path, uint64_t offset) {
    SmartPtr<InputStream> file = base::core::FileInputStream::create(path, base::core::TextEncoding::getUTF8());
    SmartPtr<InputStream> stream(new base::core::BufferedInputStream(file.get(), kFileBufferBytes));
    if (offset != 0)
        stream = base::core::BaseOffsetInputStream::create(stream, offset, true);
    return open(stream);
}

bool AudioDecoderMethod::endsWithFoldingAsciiCase(base::core::String const& path, char const* suffix) {
    unsigned long const suffixLength = std::strlen(suffix);
    unsigned long const pathLength = path.getLength();
    if (pathLength < suffixLength)
        return false;
    for (unsigned long i = 0; i < suffixLength; ++i) {
        uint32_t const p = path.getCharAt(pathLength - suffixLength + i);
        if (foldAsciiCase(p) != foldAsciiCase(static_cast<unsigned char>(suffix[i])))
            return false;
    }
    return true;
}

}  // namespace dsp
