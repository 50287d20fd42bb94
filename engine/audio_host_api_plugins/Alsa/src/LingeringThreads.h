#pragma once

#include <functional>

namespace zul::preferences {

// Keeps track of threads of this library that run on after the host call that let them go: a PCM
// close or open that waits for a peer that does not answer, an audio thread whose device went
// away (or was closed, stopped or aborted) on that very thread, or one that its stop gave up
// waiting for inside a call to its peer. While they run they execute this library's code and
// alsa-lib's (which goes with it), so the first one adopted keeps the library loaded until the
// process ends, however long it runs; the process's exit (or the unload, should the library not
// stay loaded) waits for them, at most a few seconds in all. hasEnded tells whether the thread has
// done with the library's code but for its last instructions, join waits for those. Those adopted
// earlier that have ended by now are joined and dropped. Called on host threads and on the
// library's own threads.
void adoptLingeringThread(std::function<bool()> hasEnded, std::function<void()> join);

}  // namespace zul::preferences
