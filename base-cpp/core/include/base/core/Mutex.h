#pragma once

#include <pthread.h>

namespace base::core {

// The lock interface. Locks are no Objects: they are held by value inside their owner.
class AbstractMutex {
public:
    virtual ~AbstractMutex() = default;
    virtual void lock() = 0;
    // True when the lock was taken; any failure reads as not taken.
    virtual bool tryLock() = 0;
    virtual void unlock() = 0;
    virtual bool isRecursive() const = 0;

protected:
    AbstractMutex() = default;
    AbstractMutex(AbstractMutex const&) = delete;
    AbstractMutex& operator=(AbstractMutex const&) = delete;
};

// Must not be locked twice by one thread.
class Mutex : public AbstractMutex {
public:
    Mutex();
    ~Mutex() override;
    void lock() override;
    bool tryLock() override;
    void unlock() override;
    bool isRecursive() const override { return false; }

private:
    pthread_mutex_t mMutex;
};

// Counts nested locks by its owner.
class RecursiveMutex : public AbstractMutex {
public:
    RecursiveMutex();
    ~RecursiveMutex() override;
    void lock() override;
    bool tryLock() override;
    void unlock() override;
    bool isRecursive() const override { return true; }

private:
    pthread_mutex_t mMutex;
};

// Holds a lock for its scope, unlocking on every exit, exceptions included.
class ScopedMutexLock {
public:
    explicit ScopedMutexLock(AbstractMutex* mutex) : mMutex(mutex) { mMutex->lock(); }
    explicit ScopedMutexLock(AbstractMutex& mutex) : ScopedMutexLock(&mutex) {}
    ~ScopedMutexLock() { mMutex->unlock(); }
    ScopedMutexLock(ScopedMutexLock const&) = delete;
    ScopedMutexLock& operator=(ScopedMutexLock const&) = delete;

private:
    AbstractMutex* mMutex;
};

}  // namespace base::core
