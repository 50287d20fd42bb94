#pragma once

#include "dsp/AudioDecoderMethod.h"

namespace dsp {

// FLAC streams, and impulse responses (".vximpulse"), which are FLAC data.
class FlacAudioDecoderMethod : public AudioDecoderMethod {
public:
    static FlacAudioDecoderMethod& getInstance();

    bool supportsFileName(base::core::String const& path) const override;
    using AudioDecoderMethod::open;
    base::core::SmartPtr<AudioFrameReader> open(base::core::SmartPtr<base::core::InputStream> const& stream) override;

private:
    FlacAudioDecoderMethod();
};

}  // namespace dsp
