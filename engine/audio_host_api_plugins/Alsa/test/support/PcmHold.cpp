/*
 * Creates the hold file at the fake system's hold path while a PcmHold lives, and removes it on
 * release, at destruction, or when the watchdog's time runs out first.
 */
#include "PcmHold.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace engine::alsa::testing {

namespace {

std::string created(std::string const& path) {
    std::ofstream out(path);
    if (!out)
        throw std::runtime_error("could not create " + path);
    return path;
}

}  // namespace

// mPath is declared before mWatchdog, so it is already set when the watchdog's action copies it.
PcmHold::PcmHold(FakeAlsaSystem const& alsa, std::chrono::milliseconds longest)
    : mPath(created(alsa.holdPath())), mWatchdog(longest, [path = mPath] { std::remove(path.c_str()); }) {}

PcmHold::~PcmHold() { release(); }

void PcmHold::release() {
    mWatchdog.dismiss();
    // The return value is ignored, so a second release, as from the destructor after an explicit
    // one, passes without error.
    std::remove(mPath.c_str());
}

}  // namespace engine::alsa::testing
