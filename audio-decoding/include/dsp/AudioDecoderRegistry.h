#pragma once

#include "dsp/AudioDecoderMethod.h"

#include <vector>

namespace dsp {

// Every decoder method, WAV first and FLAC second: the Java side receives them in this order.
// Built once on first use and never destroyed.
std::vector<AudioDecoderMethod*> const& getAllDecoders();

}  // namespace dsp
