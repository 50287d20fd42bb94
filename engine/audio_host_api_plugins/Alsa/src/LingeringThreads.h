#pragma once

#include <functional>

namespace zul::preferences {

// Keeps track of threads of this library that run on after the host call that let them go: a PCM
// close or open that waits for a peer that does not answer, an audio thread whose device went
// away (or was closed, stopped or aborted) on that very thread, or one that its stop gave up
// waiting for inside a call to its peer. While they run they execute this library's code and
// alsa-lib's (which goes with it), so the library's unload, and the process's exit, wait for
// them, at most a few seconds in all. A thread that waits for a peer may wait for longer than
// that (libpulse gives up only after 30 s): the first such thread keeps the library loaded until
// the process ends, however long it runs. hasEnded tells whether the thread has done with the
// library's code but for its last instructions, join waits for those. Those adopted earlier that
// have ended by now are joined and dropped. Called on host threads and on the library's own
// threads.
enum class Lingering {
    // Only its last bounded steps are left: the unload's wait is enough.
    WINDING_DOWN,
    // Inside a call to a PCM's peer, which returns when the peer answers.
    WAITING_FOR_PEER,
};
void adoptLingeringThread(std::function<bool()> hasEnded, std::function<void()> join, Lingering lingering);

}  // namespace zul::preferences
