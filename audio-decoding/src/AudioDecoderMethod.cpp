#include "dsp/AudioDecoderMethod.h"

#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/FileInputStream.h"
#include "base/core/TextEncoding.h"

namespace dsp {

using base::core::InputStream;
using base::core::SmartPtr;

namespace {

constexpr uint64_t kFileBufferBytes = 1024;

}  // namespace

SmartPtr<AudioFrameReader> AudioDecoderMethod::open(base::core::String const& path, uint64_t offset) {
    SmartPtr<InputStream> file = base::core::FileInputStream::create(path, base::core::TextEncoding::getUTF8());
    SmartPtr<InputStream> stream(new base::core::BufferedInputStream(file.get(), kFileBufferBytes));
    if (offset != 0)
        stream = base::core::BaseOffsetInputStream::create(stream, offset, true);
    return open(stream);
}

}  // namespace dsp
