#pragma once

#include "AlsaHandles.h"

#include "base/core/String.h"

#include <alsa/asoundlib.h>

namespace zul::preferences {

class AudioIoDeviceBase;

// Finds out channel counts, sample rates and block sizes of the record's device by opening it in
// both directions, and reports them to the record. Never throws: failures are logged.
void probeAlsaDeviceCapabilities(AudioIoDeviceBase& record);

// Opens pcm (closing it first if open) for the probe; a busy device is tried once more.
void openPcmForProbe(PcmHandle& pcm, base::core::String const& path, snd_pcm_stream_t direction);

}  // namespace zul::preferences
