#pragma once

#include "base/core/Thread.h"

#include <atomic>

namespace zul::preferences {

// The audio thread of a started ALSA device ("AlsaPcm"): one engine cycle per period, moving the
// period between the PCMs and the engine.
class AlsaThread : public base::core::Thread {
public:
    // Set by a host thread that wants the thread to end; read at the top of every turn.
    void requestStop() { mStopRequested.store(true); }
    bool isStopRequested() const { return mStopRequested.load(); }

private:
    std::atomic<bool> mStopRequested{false};
};

}  // namespace zul::preferences
