#include "dsp/AudioDecoderRegistry.h"

#include "dsp/FlacAudioDecoderMethod.h"
#include "dsp/WavAudioDecoderMethod.h"

namespace dsp {

std::vector<AudioDecoderMethod*> const& getAllDecoders() {
    // Filled once, thread-safely, and never destroyed: handles given to Java stay valid at exit.
    static auto* decoders = new std::vector<AudioDecoderMethod*>{
        &WavAudioDecoderMethod::getInstance(),
        &FlacAudioDecoderMethod::getInstance(),
    };
    return *decoders;
}

}  // namespace dsp
