/*
 * An IOException with a fixed message, whose clone copies it with its concrete type so code
 * holding an Exception pointer can duplicate it.
 */
#include "dsp/AudioFormatNotDirectlySupportedException.h"

namespace dsp {

AudioFormatNotDirectlySupportedException::AudioFormatNotDirectlySupportedException()
    : base::core::IOException(base::core::String("Audio format not directly supported")) {}

AudioFormatNotDirectlySupportedException::~AudioFormatNotDirectlySupportedException() {}

base::core::Exception* AudioFormatNotDirectlySupportedException::clone() const {
    return new AudioFormatNotDirectlySupportedException(*this);
}

}  // namespace dsp
