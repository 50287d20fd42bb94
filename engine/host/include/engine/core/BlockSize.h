#pragma once

namespace engine::core {

// Whether the engine can run cycles of this many frames.
bool isSupportedBlockSize(int frames);

}  // namespace engine::core
