#pragma once

#include "dsp/AudioDecoderMethod.h"

namespace dsp {

// WAV and RF64, and the recording-in-progress variants "RREC" and "RR64", with integer PCM of
// 8 to 32 bits and IEEE float of 32 and 64 bits, in the plain or the extensible format chunk.
class WavAudioDecoderMethod : public AudioDecoderMethod {
public:
    static WavAudioDecoderMethod& getInstance();

    bool supportsFileName(base::core::String const& path) const override;
    using AudioDecoderMethod::open;
    base::core::SmartPtr<AudioFrameReader> open(base::core::SmartPtr<base::core::InputStream> const& stream) override;

private:
    WavAudioDecoderMethod();
};

}  // namespace dsp
