#pragma once

// Owners of the ALSA library's handles and of malloc'd staging memory: each frees what it holds
// when reset or destroyed, and is as large as the pointer it holds.

#include "base/core/String.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>

namespace zul::preferences {

// Closes the PCMs, waiting for alsa-lib at most about half a second. A PCM whose peer has stopped
// answering (alsa-lib's pulse PCM over a stopped server) keeps snd_pcm_close waiting for as long
// as the peer does; such a close is logged and finishes on a thread of its own.
void closePcmsWithinBound(std::initializer_list<snd_pcm_t*> pcms);
// snd_pcm_open of the path in mode 0, waiting for alsa-lib at most five seconds: its result, with
// the PCM in pcm. A PCM that has not opened by then throws IOException ("ALSA: error:
// snd_pcm_open("path"): no answer within 5000 ms"), and is closed as soon as it has opened.
int openPcmWithinBound(snd_pcm_t*& pcm, base::core::String const& path, snd_pcm_stream_t direction);

struct PcmClose {
    void operator()(snd_pcm_t* pcm) const { closePcmsWithinBound({pcm}); }
};
struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
struct SwParamsFree {
    void operator()(snd_pcm_sw_params_t* params) const { snd_pcm_sw_params_free(params); }
};
struct ControlClose {
    void operator()(snd_ctl_t* control) const { snd_ctl_close(control); }
};
struct CardInfoFree {
    void operator()(snd_ctl_card_info_t* info) const { snd_ctl_card_info_free(info); }
};
struct PcmInfoFree {
    void operator()(snd_pcm_info_t* info) const { snd_pcm_info_free(info); }
};
struct MemoryFree {
    void operator()(void* memory) const { std::free(memory); }
};

using PcmHandle = std::unique_ptr<snd_pcm_t, PcmClose>;
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;
using SwParams = std::unique_ptr<snd_pcm_sw_params_t, SwParamsFree>;
using ControlHandle = std::unique_ptr<snd_ctl_t, ControlClose>;
using CardInfo = std::unique_ptr<snd_ctl_card_info_t, CardInfoFree>;
using PcmInfo = std::unique_ptr<snd_pcm_info_t, PcmInfoFree>;
using StagingBuffer = std::unique_ptr<unsigned char, MemoryFree>;
using ChannelPointers = std::unique_ptr<unsigned char*, MemoryFree>;

// The handle, or IOException "ALSA PCM is closed" when there is none.
snd_pcm_t* requirePcm(PcmHandle const& pcm);

}  // namespace zul::preferences
