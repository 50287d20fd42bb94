#pragma once

#include "base/core/String.h"

#include <semaphore.h>
#include <time.h>

#include <cstdint>

namespace base::core {

// A counting semaphore over POSIX semaphores: unnamed and private to the process, a named server
// that this process creates under a fresh random name, or a named client that opens such a name.
// Not an Object: allocated with new and released with delete; must not be destroyed while another
// thread uses it. Failures are IOExceptions.
class Semaphore {
public:
    enum SemaphoreKind : int32_t { NAMED_SERVER = 0, NAMED_CLIENT = 1, UNNAMED = 2 };

    explicit Semaphore(int initialCount);
    ~Semaphore();
    Semaphore(Semaphore const&) = delete;
    Semaphore& operator=(Semaphore const&) = delete;

    // Named "/" + a new random UUID; registered as a POSIX resource ("sem").
    static Semaphore* createNamedServer(int initialCount);
    // Opens an existing named semaphore.
    static Semaphore* createNamedClient(String const& name);

    void acquire();
    bool tryAcquire();
    // Waits at most that long; a negative or NaN timeout makes one attempt without waiting.
    bool tryAcquire(double seconds);
    // deadline is on CLOCK_MONOTONIC.
    bool tryAcquireUntil(timespec const& deadline);
    // Posts count times (none for 0 or less); a post past SEM_VALUE_MAX throws IOException.
    void release(int count);

    String const& getName() const { return mSemaphoreName; }
    SemaphoreKind getKind() const { return mKind; }

private:
    Semaphore(sem_t* handle, String const& name, SemaphoreKind kind);

    sem_t* mHandle;
    String mSemaphoreName;
    SemaphoreKind mKind;
};

}  // namespace base::core
