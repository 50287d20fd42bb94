#pragma once

#include "TempDirectory.h"

#include <string>

namespace dsp::test {

// A path in a temporary folder of this process's own, removed with everything in it when the
// process ends (CTest runs each test in a process of its own).
inline std::string tempPath(std::string const& name) {
    static base::core::testing::TempDirectory const folder;
    return folder.file(name);
}

}  // namespace dsp::test
