/*
 * Sorts an ALSA access mode into read/write or memory-mapped transfer, each in interleaved or
 * non-interleaved layout.
 */
#pragma once

#include <alsa/asoundlib.h>

namespace zul::preferences {

inline bool isReadWriteAccess(snd_pcm_access_t access) {
    return access == SND_PCM_ACCESS_RW_INTERLEAVED || access == SND_PCM_ACCESS_RW_NONINTERLEAVED;
}

inline bool isMappedAccess(snd_pcm_access_t access) {
    return access == SND_PCM_ACCESS_MMAP_INTERLEAVED || access == SND_PCM_ACCESS_MMAP_NONINTERLEAVED;
}

}  // namespace zul::preferences
