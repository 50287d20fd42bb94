#pragma once

namespace base::core {

// The kernel's I/O scheduling classes, by their numbers.
enum class IOPriorityClass : int { NONE = 0, RT = 1, BE = 2, IDLE = 3 };

// Sets the I/O class and level (0 strongest .. 7) of the calling thread. With allowFallback, a
// refused RT or BE level is retried at each weaker level of the same class. Never throws; with
// logFailure a refusal is logged as an error.
void setIOPriority(IOPriorityClass ioClass, int level, bool allowFallback, bool logFailure);

}  // namespace base::core
