#pragma once

#include "base/core/Mutex.h"
#include "base/core/Object.h"
#include "base/core/String.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace base::core {

// The core library's joinable operating-system thread. Subclasses supply the body in run.
//
// Lifetime: the system thread never takes a reference of its own, so a Thread on the stack or
// owned through new and delete works; its owner joins it before destroying it (the destructor
// joins as well, but only after a subclass's part is gone). When reference counting frees it, the
// last release of a running thread made on another thread joins it first, so what run uses may be
// freed once that release returns. The last release made on the thread itself (or with
// mSkipJoinOnDelete set) does not wait: the object is then freed by its own thread once the start
// routine is done with it.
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
    // The id that start stores; waits for it while start is still storing it.
    pthread_t startedThreadId() const;

    Mutex mMutex;
    pthread_t mThreadId;
    String mName;
    ThreadPriority mPriority;
    uint8_t mThreadState;

public:
    // Set by an owner that joins explicitly and must not be joined on deletion.
    bool mSkipJoinOnDelete;

private:
    // Whether the start routine still uses the object, and whether a deletion waits for it to end.
    std::atomic<uint8_t> mRoutineState;
};

}  // namespace base::core
