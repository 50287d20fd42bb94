#pragma once

#include "base/core/InputStream.h"
#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "dsp/AudioFrameReader.h"

#include <cstdint>

namespace dsp {

// One container format the application can decode. The instances live for the whole process
// and are never deleted; `open(path, offset)` builds the stream chain once for every format.
class AudioDecoderMethod {
public:
    virtual ~AudioDecoderMethod() {}

    virtual bool supportsFileName(base::core::String const& path) const = 0;
    // File stream, 1024-byte buffer, and a view from `offset` on when it is not 0.
    virtual base::core::SmartPtr<AudioFrameReader> open(base::core::String const& path, uint64_t offset);
    // Parses the header from a stream at the container's first byte; the reader holds the stream.
    virtual base::core::SmartPtr<AudioFrameReader> open(base::core::SmartPtr<base::core::InputStream> const& stream) = 0;

    base::core::String const& getName() const { return mName; }
    base::core::String const& getDefaultExtension() const { return mDefaultExtension; }

protected:
    AudioDecoderMethod(base::core::String const& name, base::core::String const& defaultExtension)
        : mName(name), mDefaultExtension(defaultExtension) {}

private:
    base::core::String mName;
    base::core::String mDefaultExtension;
};

}  // namespace dsp
