#include "base/core/Thread.h"

#include "AssertionSite.h"
#include "SystemText.h"
#include "base/core/Assertions.h"
#include "base/core/Log.h"
#include "base/core/StringBuilder.h"
#include "base/core/ThreadPriorityPlan.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace base::core {

namespace {

enum : uint8_t { CREATED = 0, STARTED = 1, JOINED = 2 };

// What the start routine does with the object: nothing yet, uses it, is done with it, or is to
// free it when it is done (the last release came while it still used the object and could not
// wait for it).
enum : uint8_t { ROUTINE_NOT_STARTED = 0, ROUTINE_RUNNING = 1, ROUTINE_ENDED = 2, ROUTINE_FREES_OBJECT = 3 };

// The id is written by the creating thread and read by the new thread and by joiners.
pthread_t loadId(pthread_t const& id) { return __atomic_load_n(&id, __ATOMIC_ACQUIRE); }
void storeId(pthread_t& id, pthread_t value) { __atomic_store_n(&id, value, __ATOMIC_RELEASE); }

void logError(StringBuilder const& message) { log(String(), error, String(message)); }

}  // namespace

Thread::Thread(String const& name, ThreadPriority priority)
    : mThreadId(0), mName(name), mPriority(priority), mThreadState(CREATED), mSkipJoinOnDelete(false),
      mRoutineState(ROUTINE_NOT_STARTED) {}

Thread::Thread(char const* name) : Thread(String(name), ThreadPriority(4)) {}

Thread::Thread() : Thread(String("Unnamed thread"), ThreadPriority(4)) {}

Thread::~Thread() { releaseSystemThread(); }

void Thread::doDeleteObject() {
    if (mThreadState == STARTED && (mSkipJoinOnDelete || isThisThreadActive())) {
        // Nobody waits for the body here: when the start routine still uses the object, it frees
        // the object itself once it is done.
        uint8_t running = ROUTINE_RUNNING;
        if (mRoutineState.compare_exchange_strong(running, ROUTINE_FREES_OBJECT))
            return;
    }
    // Joined before any destructor runs: the body and the start routine's virtual calls must not
    // meet a half-destroyed object.
    releaseSystemThread();
    delete this;
}

void Thread::releaseSystemThread() {
    if (mThreadState != STARTED)
        return;
    pthread_t const id = startedThreadId();
    if (!mSkipJoinOnDelete && !pthread_equal(id, pthread_self())) {
        join();
        return;
    }
    // Deleted on its own thread, or by an owner that does not want to wait: the system thread
    // frees its resources by itself when it ends.
    pthread_detach(id);
    storeId(mThreadId, 0);
    mThreadState = JOINED;
}

pthread_t Thread::startedThreadId() const {
    pthread_t id;
    while ((id = loadId(mThreadId)) == 0)
        sched_yield();  // start stores the id right after pthread_create returns
    return id;
}

bool Thread::initializeThread() {
    setThreadName(mName.getStdString().c_str());
    setThreadPriority(mPriority);
    return true;
}

bool Thread::deinitializeThread() { return true; }

void Thread::start() {
    mThreadState = STARTED;
    mRoutineState.store(ROUTINE_RUNNING);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        abort("Fatal state: pthread_attr_init() failed", __FILE__, __LINE__);
    pthread_t id;
    if (pthread_create(&id, &attributes, thread_run_func, this) != 0)
        abort("Fatal state: pthread_create() failed", __FILE__, __LINE__);
    pthread_attr_destroy(&attributes);
    // The last use of the object here: the new thread waits for its id before it runs anything
    // that could free the object.
    storeId(mThreadId, id);
}

void* Thread::thread_run_func(void* argument) {
    Thread* thread = static_cast<Thread*>(argument);
    thread->startedThreadId();
    if (thread->initializeThread())
        thread->run();
    thread->deinitializeThread();
    uint8_t running = ROUTINE_RUNNING;
    if (!thread->mRoutineState.compare_exchange_strong(running, ROUTINE_ENDED))
        delete thread;  // its last release came while this routine still used it
    return nullptr;
}

void Thread::join() {
    ScopedMutexLock lock(mMutex);
    if (mThreadState == JOINED)
        return;
    if (mThreadState == STARTED) {
        pthread_join(startedThreadId(), nullptr);
        storeId(mThreadId, 0);
    }
    mThreadState = JOINED;
}

pthread_t Thread::getThreadId() const { return loadId(mThreadId); }

bool Thread::isThisThreadActive() const { return pthread_equal(loadId(mThreadId), pthread_self()); }

pthread_t Thread::getCurrentThreadId() { return pthread_self(); }

void Thread::sleepFor(double seconds) {
    if (!(seconds > 0))  // negative and NaN durations sleep not at all
        return;
    double const micros = seconds * 1000000 + 0.5;
    uint64_t remaining = micros >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(micros);
    // usleep takes 32 bits of microseconds (about 71 minutes): a longer sleep goes in parts, where
    // one call would wrap around to a short one.
    constexpr uint64_t PART = 1000000000;
    while (remaining > 0) {
        uint64_t const part = remaining < PART ? remaining : PART;
        usleep(static_cast<useconds_t>(part));
        remaining -= part;
    }
}

void Thread::yield() { sched_yield(); }

void Thread::setThreadName(char const* name) { prctl(PR_SET_NAME, name); }

int Thread::getNumHardwareThreads(ThreadPriority) {
    static int const count = [] {
        long const online = sysconf(_SC_NPROCESSORS_ONLN);
        return online < 2 ? 1 : static_cast<int>(online);
    }();
    return count;
}

void Thread::setThreadPriority(ThreadPriority priority) {
    rlimit nice{0, 0};
    if (getrlimit(RLIMIT_NICE, &nice) != 0) {
        logError(StringBuilder() + "getrlimit(RLIMIT_NICE) failed: " + systemText(strerror(errno)));
        nice = rlimit{0, 0};
    } else if (nice.rlim_cur < nice.rlim_max) {
        rlimit raised{nice.rlim_max, nice.rlim_max};
        if (setrlimit(RLIMIT_NICE, &raised) != 0)
            logError(StringBuilder() + "setrlimit(RLIMIT_NICE) failed: " + systemText(strerror(errno)));
    }
    rlimit realtime{0, 0};
    getrlimit(RLIMIT_RTPRIO, &realtime);

    if (priority > 7) {
        static bool siteIgnored = false;
        assertAt(false, siteIgnored, "false", "Unsupported operation: Unsupported thread priority",
                 "void base::core::Thread::setThreadPriority(ThreadPriority)", __FILE__, __LINE__);
    }
    ThreadPriorityPlan const plan = planThreadPriority(priority, nice.rlim_cur, nice.rlim_max, realtime.rlim_max);

    if (setpriority(PRIO_PROCESS, gettid(), plan.niceValue) != 0) {
        char const* reason = errno == EACCES ? "EACESS" : "EPERM";
        logError(StringBuilder() + "Error setting niceness for thread to " + plan.niceValue + " (error = " + reason
                 + ", min = " + 19 + ", max = " + (20 - plan.niceLimit) + ")");
    }
    sched_param parameters{};
    parameters.sched_priority = plan.realtimePriority;
    if (pthread_setschedparam(pthread_self(), plan.policy, &parameters) != 0) {
        if (priority <= 1)
            logError(StringBuilder() + "Error setting realtime priority for thread to " + plan.realtimePriority);
        else
            logError(StringBuilder() + "Error adjusting priority of thread to " + plan.realtimePriority);
    }
    if (plan.changesIOPriority)
        setIOPriority(plan.ioClass, plan.ioLevel, true, true);
}

}  // namespace base::core
