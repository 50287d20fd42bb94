#pragma once

#include "base/core/Mutex.h"
#include "base/core/Object.h"
#include "base/core/String.h"

#include <pthread.h>

#include <cstdint>

namespace base::core {

// The core library's joinable operating-system thread. Subclasses supply the body in run. The
// thread keeps one reference to its object from start until the start routine is done with it, so
// a body may drop the last outside reference to its own object.
class Thread : public Object {
public:
    // 0 is the strongest, 7 the weakest; 4 is the default, 1 the audio threads' value.
    // Values above 7 are invalid.
    enum ThreadPriority : uint8_t {};

    Thread(String const& name, ThreadPriority priority);
    explicit Thread(char const* name);
    Thread();
    ~Thread() override;

    void doDeleteObject() override;

    // Names the system thread and applies the priority; false skips run.
    virtual bool initializeThread();
    virtual bool deinitializeThread();
    virtual void run() = 0;

    // Starts the system thread; called once.
    void start();
    // Waits for the thread to end; safe to call more than once, from several threads.
    void join();

    pthread_t getThreadId() const;
    bool isThisThreadActive() const;
    String const& getName() const { return mName; }

    // Applies the priority to the calling system thread; reads no state of this object.
    void setThreadPriority(ThreadPriority priority);

    static void* thread_run_func(void* thread);
    static pthread_t getCurrentThreadId();
    static void sleepFor(double seconds);
    static void yield();
    static void setThreadName(char const* name);
    // Online processors, read once; at least 1. The argument has no effect.
    static int getNumHardwareThreads(ThreadPriority priority);

private:
    // Joins or detaches the system thread when the object goes away, so it is never leaked.
    void releaseSystemThread();

    Mutex mMutex;
    pthread_t mThreadId;
    String mName;
    ThreadPriority mPriority;
    uint8_t mThreadState;

public:
    // Set by an owner that joins explicitly and must not be joined on deletion.
    bool mSkipJoinOnDelete;
};

}  // namespace base::core
