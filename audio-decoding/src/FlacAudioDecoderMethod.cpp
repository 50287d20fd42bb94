#include "dsp/FlacAudioDecoderMethod.h"

namespace dsp {

FlacAudioDecoderMethod::FlacAudioDecoderMethod()
    : AudioDecoderMethod(base::core::String("FLAC"), base::core::String("flac")) {}

FlacAudioDecoderMethod& FlacAudioDecoderMethod::getInstance() {
    // Never destroyed: the Java side and other threads may hold its address until exit.
    static auto* instance = new FlacAudioDecoderMethod();
    return *instance;
}

bool FlacAudioDecoderMethod::supportsFileName(base::core::String const& path) const {
    // Only 'A' to 'Z' fold, on both sides; every other character must be equal.
    return path.endsWithIgnoreCase(base::core::String(".flac")) ||
           path.endsWithIgnoreCase(base::core::String(".vximpulse"));
}

}  // namespace dsp
