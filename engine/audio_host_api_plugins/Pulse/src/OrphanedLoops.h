#pragma once

#include "PulseThread.h"

#include "base/core/SmartPtr.h"

namespace zul::preferences {

// Keeps a loop thread that its device let go of without waiting for it (abort, or a close from
// the loop's own callback) until it has ended: while it winds down it still runs this library's
// code and libpulse's, so the library's unload waits for it, within a bound. Those adopted earlier
// that have ended by now are joined and dropped. Called on host threads and on loop threads.
void adoptOrphanedLoop(base::core::SmartPtr<PulseThread> const& thread);

}  // namespace zul::preferences
