/*
 * Sets the I/O scheduling class and level of the calling thread through the ioprio_set system
 * call. If the request fails and fallback is allowed, the real-time and best-effort classes retry
 * with successively weaker levels up to 7. The retries stop at the first level accepted. A failure
 * is logged with the request, the system's reason and any level accepted instead.
 */
#include "base/core/IOPriority.h"

#include "base/core/Assertions.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "SystemText.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace base::core {

namespace {

constexpr int IOPRIO_WHO_PROCESS = 1;  // the glibc headers carry no ioprio definitions
constexpr int IOPRIO_CLASS_SHIFT = 13;

bool setForThread(pid_t threadId, IOPriorityClass ioClass, int level) {
    // The class sits above bit 13 and the level in the low 13 bits. Example: class 2 with level 4
    // gives 2 << 13 | 4 = 16388.
    int const value = static_cast<uint16_t>(static_cast<int>(ioClass) << IOPRIO_CLASS_SHIFT)
                      | (level & ((1 << IOPRIO_CLASS_SHIFT) - 1));
    return syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, threadId, value) == 0;
}

char const* className(IOPriorityClass ioClass) {
    switch (ioClass) {
    case IOPriorityClass::NONE: return "NONE";
    case IOPriorityClass::RT: return "RT";
    case IOPriorityClass::BE: return "BE";
    case IOPriorityClass::IDLE: return "IDLE";
    }
    // Every enumerator returns above; this is reached only by a value outside the enumeration.
    abort("Unreachable", __FILE__, __LINE__);
}

void appendRequest(StringBuilder& text, pid_t threadId, IOPriorityClass ioClass, int level) {
    text + "ioprio_set(PROCESS, " + static_cast<int>(threadId) + ", " + className(ioClass) + " | " + level + ")";
}

}  // namespace

void setIOPriority(IOPriorityClass ioClass, int level, bool allowFallback, bool logFailure) {
    pid_t const threadId = gettid();
    if (setForThread(threadId, ioClass, level))
        return;
    // errno is captured before the fallback calls can overwrite it.
    String const reason = logFailure ? systemText(strerror(errno)) : String();

    int acceptedLevel = -1;
    bool const canFallBack = ioClass == IOPriorityClass::RT || ioClass == IOPriorityClass::BE;
    // Example: a failing request at level 5 tries 6, then 7; a starting level above 7 tries none.
    if (allowFallback && canFallBack && level <= 7) {
        for (int weaker = level + 1; weaker <= 7 && acceptedLevel < 0; ++weaker)
            if (setForThread(threadId, ioClass, weaker))
                acceptedLevel = weaker;
    }
    // Without logging, a fallback may still have taken effect, and the caller is not told which
    // level applies.
    if (!logFailure)
        return;
    StringBuilder message;
    appendRequest(message, threadId, ioClass, level);
    message + " failed:" + reason;
    if (acceptedLevel >= 0) {
        message + "; succeed to fall back to ";
        appendRequest(message, threadId, ioClass, acceptedLevel);
    }
    log(String(), error, String(message));
}

}  // namespace base::core
