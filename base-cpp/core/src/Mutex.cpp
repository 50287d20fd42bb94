/*
 * Wraps a pthread mutex in two classes, one plain and one recursive. Construction aborts the
 * process if initialisation fails. lock, tryLock and unlock pass straight through to pthreads, and
 * tryLock returns true only when it acquired the lock.
 */
#include "base/core/Mutex.h"

#include "base/core/Assertions.h"

namespace base::core {

Mutex::Mutex() {
    if (pthread_mutex_init(&mMutex, nullptr) != 0)
        abort("Fatal state: pthread_mutex_init failed", __FILE__, __LINE__);
}

Mutex::~Mutex() { pthread_mutex_destroy(&mMutex); }

void Mutex::lock() { pthread_mutex_lock(&mMutex); }

bool Mutex::tryLock() { return pthread_mutex_trylock(&mMutex) == 0; }

void Mutex::unlock() { pthread_mutex_unlock(&mMutex); }

RecursiveMutex::RecursiveMutex() {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0)
        abort("Fatal state: pthread_mutexattr_init() failed", __FILE__, __LINE__);
    // The recursive type lets the owning thread lock again; each lock then needs its own unlock.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    int const result = pthread_mutex_init(&mMutex, &attributes);
    // The attributes are only needed by pthread_mutex_init, so they are destroyed before its
    // result is checked.
    pthread_mutexattr_destroy(&attributes);
    if (result != 0)
        abort("Fatal state: pthread_mutex_init() failed", __FILE__, __LINE__);
}

RecursiveMutex::~RecursiveMutex() { pthread_mutex_destroy(&mMutex); }

void RecursiveMutex::lock() { pthread_mutex_lock(&mMutex); }

bool RecursiveMutex::tryLock() { return pthread_mutex_trylock(&mMutex) == 0; }

void RecursiveMutex::unlock() { pthread_mutex_unlock(&mMutex); }

}  // namespace base::core
