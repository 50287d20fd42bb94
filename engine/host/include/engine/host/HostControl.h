#pragma once

// The test host's own controls and its record of what the plug-ins called. Plug-ins never use
// this header: it is the host's side only.

#include <string>
#include <vector>

namespace engine::host {

// Every host operation a plug-in calls appends one line ("setInputCount 2"), in call order.
void recordCall(std::string const& line);
// The lines so far, which are then forgotten.
std::vector<std::string> takeCalls();

// The next construction of a plug-in's host base throws an IOException.
void failNextPluginConstruction();

// engine::core::isSupportedBlockSize asks this filter; null restores the default (multiples of 16
// from 16 to 8192).
void setBlockSizeFilter(bool (*filter)(int frames));

}  // namespace engine::host
