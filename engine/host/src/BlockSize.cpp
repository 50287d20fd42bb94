/*
 * Decides which block sizes the engine accepts through a swappable atomic function pointer; by
 * default only multiples of 16 from 16 to 8192 pass, and a null filter restores that default.
 */
#include "engine/core/BlockSize.h"

#include "engine/host/HostControl.h"

#include <atomic>

namespace engine::host {

namespace {

bool acceptsMultiplesOf16(int frames) { return frames >= 16 && frames <= 8192 && frames % 16 == 0; }

std::atomic<bool (*)(int)> blockSizeFilter{acceptsMultiplesOf16};

}  // namespace

void setBlockSizeFilter(bool (*filter)(int frames)) { blockSizeFilter = filter ? filter : acceptsMultiplesOf16; }

}  // namespace engine::host

namespace engine::core {

bool isSupportedBlockSize(int frames) { return engine::host::blockSizeFilter.load()(frames); }

}  // namespace engine::core
