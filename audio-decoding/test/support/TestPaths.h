#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace dsp::test {

// A path in the test's temporary folder, unique to this process.
inline std::string tempPath(std::string const& name) {
    return testing::TempDir() + "audio-decoding-" + std::to_string(getpid()) + "-" + name;
}

}  // namespace dsp::test
