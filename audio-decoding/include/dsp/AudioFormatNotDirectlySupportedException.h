#pragma once

#include "base/core/IOException.h"

namespace dsp {

// A WAV format chunk names an encoding the decoder does not convert itself; the Java side
// receives its own exception class for it so that it can fall back to another decoder.
class AudioFormatNotDirectlySupportedException : public base::core::IOException {
public:
    AudioFormatNotDirectlySupportedException();
    AudioFormatNotDirectlySupportedException(AudioFormatNotDirectlySupportedException const& other) = default;
    ~AudioFormatNotDirectlySupportedException() override;

    base::core::Exception* clone() const override;
};

}  // namespace dsp
