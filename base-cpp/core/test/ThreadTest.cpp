#include "base/core/Thread.h"

#include "base/core/SmartPtr.h"
#include "Sanitizers.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace base::core {
namespace {

constexpr auto TIMEOUT = std::chrono::seconds(10);

// Events of a test, recorded in order from any thread; waits for one with a timeout.
class EventLog {
public:
    void add(std::string const& event) {
        std::lock_guard<std::mutex> lock(mMutex);
        mEvents.push_back(event);
        mChanged.notify_all();
    }
    bool waitFor(std::string const& event) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, TIMEOUT, [&] { return contains(event); });
    }
    bool has(std::string const& event) {
        std::lock_guard<std::mutex> lock(mMutex);
        return contains(event);
    }
    std::vector<std::string> events() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mEvents;
    }

private:
    bool contains(std::string const& event) const {
        for (std::string const& e : mEvents)
            if (e == event)
                return true;
        return false;
    }
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mEvents;
};

// A gate that run waits at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(mMutex);
        mOpen = true;
        mChanged.notify_all();
    }
    bool pass() {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, TIMEOUT, [&] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mOpen = false;
};

// Counts the test threads that have been destroyed. A thread freed on its own system thread is
// detached, so this is how a test knows it is done with it.
class FreedObjects {
public:
    void add() {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mCount;
        mChanged.notify_all();
    }
    int count() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCount;
    }
    bool waitForMoreThan(int count) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, TIMEOUT, [&] { return mCount > count; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mCount = 0;
};

FreedObjects& freedThreads() {
    static FreedObjects* const freed = new FreedObjects();
    return *freed;
}

// A Thread counted in freedThreads() when it is destroyed; only Thread's own destructor and the
// return of the memory follow.
class CountedThread : public Thread {
public:
    using Thread::Thread;
    ~CountedThread() override { freedThreads().add(); }
};

class RecordingThread : public CountedThread {
public:

    RecordingThread(EventLog& log, Gate* gate = nullptr, bool initializes = true)
        : CountedThread(String("recorder"), ThreadPriority(4)), mLog(log), mGate(gate), mInitializes(initializes) {}
    ~RecordingThread() override { mLog.add("destroyed"); }

    bool initializeThread() override {
        Thread::initializeThread();
        mLog.add("initialized");
        return mInitializes;
    }
    void run() override {
        char name[16] = {};
        prctl(PR_GET_NAME, name);
        mLog.add(std::string("run as ") + name + (isThisThreadActive() ? " (active)" : ""));
        if (mGate)
            mGate->pass();
        mLog.add("ran");
    }
    bool deinitializeThread() override {
        mLog.add("deinitialized");
        return true;
    }

private:
    EventLog& mLog;
    Gate* mGate;
    bool mInitializes;
};

TEST(Thread, StartsNamedRunsAndJoins) {
    EventLog log;
    SmartPtr<RecordingThread> thread(new RecordingThread(log));
    EXPECT_EQ(thread->getThreadId(), pthread_t(0));
    thread->start();
    EXPECT_NE(thread->getThreadId(), pthread_t(0));  // known as soon as start returns
    thread->join();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"initialized", "run as recorder (active)", "ran", "deinitialized"}));
    EXPECT_FALSE(thread->isThisThreadActive());
    EXPECT_EQ(thread->getThreadId(), pthread_t(0));  // reset by the join
    thread->join();                                  // a second join changes nothing
    thread.reset();
    EXPECT_TRUE(log.has("destroyed"));
}

TEST(Thread, DefaultsNameAndPriority) {
    struct Idle : Thread {
        using Thread::Thread;
        void run() override {}
    };
    SmartPtr<Thread> unnamed(new Idle());
    SmartPtr<Thread> named(new Idle("worker"));
    EXPECT_EQ(unnamed->getName(), "Unnamed thread");
    EXPECT_EQ(named->getName(), "worker");
}

TEST(Thread, InitializeReturningFalseSkipsRunButNotDeinitialize) {
    EventLog log;
    SmartPtr<RecordingThread> thread(new RecordingThread(log, nullptr, false));
    thread->start();
    thread->join();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"initialized", "deinitialized"}));
}

TEST(Thread, JoinOfANeverStartedThreadOnlyMarksItJoined) {
    EventLog log;
    SmartPtr<RecordingThread> thread(new RecordingThread(log));
    thread->join();
    thread->join();
    thread.reset();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"destroyed"}));
}

TEST(Thread, ConcurrentJoinsAllWaitForTheEnd) {
    EventLog log;
    Gate gate;
    SmartPtr<RecordingThread> thread(new RecordingThread(log, &gate));
    thread->start();
    std::atomic<int> joined{0};
    std::vector<std::thread> joiners;
    for (int i = 0; i < 4; ++i)
        joiners.emplace_back([&] {
            thread->join();
            EXPECT_TRUE(log.has("deinitialized"));
            ++joined;
        });
    ASSERT_TRUE(log.waitFor("run as recorder (active)"));
    EXPECT_EQ(joined.load(), 0);
    gate.open();
    for (std::thread& joiner : joiners)
        joiner.join();
    EXPECT_EQ(joined.load(), 4);
}

// Lifetimes under every interleaving of start, the body and the last release: run many rounds,
// under AddressSanitizer and ThreadSanitizer too, for these to see a fault. ThreadSanitizer sees
// unordered accesses whichever comes first, so it needs fewer rounds (its threads are slow);
// AddressSanitizer only sees a freed object that is touched, which takes the rare interleaving.
constexpr int ROUNDS = testing::UNDER_THREAD_SANITIZER ? 500 : 2000;

// Holds the only reference to itself and drops it as the first thing its body does, so the last
// release happens on its own thread while start may still be running on the starting thread.
class SelfOwnedThread : public CountedThread {
public:
    explicit SelfOwnedThread(std::atomic<int>& freed) : mSelf(this), mFreed(freed) {}
    void run() override { mSelf.reset(); }
    bool deinitializeThread() override {
        mDeinitialized = true;  // the object must still be there
        return true;
    }
    ~SelfOwnedThread() override {
        EXPECT_TRUE(mDeinitialized);
        ++mFreed;
    }

private:
    SmartPtr<Thread> mSelf;
    std::atomic<int>& mFreed;
    bool mDeinitialized = false;
};

TEST(Thread, BodyMayDropTheLastReferenceToItself) {
    // Several starters keep the processors busy, so that a starter is often interrupted between
    // creating the system thread and leaving start, while the new thread frees the object.
    constexpr int STARTERS = 4;
    constexpr int IN_FLIGHT = 16;  // threads of one starter not yet freed, at most
    int const freedBefore = freedThreads().count();
    std::vector<std::thread> starters;
    for (int s = 0; s < STARTERS; ++s)
        starters.emplace_back([] {
            std::atomic<int> freed{0};
            for (int round = 0; round < ROUNDS / STARTERS; ++round) {
                ASSERT_TRUE(testing::waitFor([&] { return freed.load() > round - IN_FLIGHT; })) << "round " << round;
                (new SelfOwnedThread(freed))->start();  // nothing of it may be touched after start
            }
            ASSERT_TRUE(testing::waitFor([&] { return freed.load() == ROUNDS / STARTERS; }));
        });
    for (std::thread& starter : starters)
        starter.join();
    EXPECT_TRUE(freedThreads().waitForMoreThan(freedBefore + ROUNDS - 1));
}

// Uses memory of its owner until its body ends.
class BorrowingThread : public CountedThread {
public:
    explicit BorrowingThread(std::atomic<int>& owned) : mOwned(owned) {}
    void run() override { ++mOwned; }
    bool deinitializeThread() override {
        ++mOwned;
        return true;
    }

private:
    std::atomic<int>& mOwned;
};

TEST(Thread, LastOutsideReleaseJoinsTheThreadFirst) {
    for (int round = 0; round < ROUNDS / 5; ++round) {
        auto* owned = new std::atomic<int>(0);
        int const freed = freedThreads().count();
        SmartPtr<Thread> thread(new BorrowingThread(*owned));
        thread->start();
        thread.reset();  // at any point of the body, or before it began
        ASSERT_EQ(owned->load(), 2) << "round " << round;
        EXPECT_EQ(freedThreads().count(), freed + 1);  // freed by this release, not later
        delete owned;  // the owner may free what the body used
    }
}

// Opens the gate its body waits at from its own deletion, so the last release certainly comes
// while the body still runs.
class ReleasedWhileRunningThread : public RecordingThread {
public:
    ReleasedWhileRunningThread(EventLog& log, Gate& gate) : RecordingThread(log, &gate), mGate(gate) {}
    void doDeleteObject() override {
        mGate.open();
        RecordingThread::doDeleteObject();
    }

private:
    Gate& mGate;
};

TEST(Thread, LastOutsideReleaseWhileRunningWaitsForTheBody) {
    EventLog log;
    Gate gate;
    SmartPtr<Thread> thread(new ReleasedWhileRunningThread(log, gate));
    thread->start();
    int const freed = freedThreads().count();
    ASSERT_TRUE(log.waitFor("run as recorder (active)"));
    thread.reset();
    std::vector<std::string> const events = log.events();
    gate.open();  // lets a body that was not waited for end
    ASSERT_TRUE(freedThreads().waitForMoreThan(freed));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[2], "ran");
    EXPECT_EQ(events[3], "deinitialized");
    EXPECT_EQ(events[4], "destroyed");
}

TEST(Thread, SkipJoinOnDeleteLeavesARunningThreadToFreeItself) {
    EventLog log;
    Gate gate;
    int const freed = freedThreads().count();
    SmartPtr<RecordingThread> thread(new RecordingThread(log, &gate));
    thread->mSkipJoinOnDelete = true;
    thread->start();
    ASSERT_TRUE(log.waitFor("run as recorder (active)"));
    thread.reset();  // does not wait for the body
    EXPECT_FALSE(log.has("destroyed"));
    gate.open();
    ASSERT_TRUE(freedThreads().waitForMoreThan(freed));
    std::vector<std::string> const events = log.events();
    EXPECT_EQ(events.back(), "destroyed");
    EXPECT_EQ(events[events.size() - 2], "deinitialized");
}

TEST(Thread, SkipJoinOnDeleteStillAllowsAnExplicitJoin) {
    EventLog log;
    Gate gate;
    SmartPtr<RecordingThread> thread(new RecordingThread(log, &gate));
    thread->mSkipJoinOnDelete = true;
    thread->start();
    ASSERT_TRUE(log.waitFor("run as recorder (active)"));
    gate.open();
    thread->join();
    EXPECT_TRUE(log.has("deinitialized"));
    thread.reset();
    EXPECT_TRUE(log.has("destroyed"));
}

TEST(Thread, FinishedThreadReleasedByItsOwnerIsJoined) {
    EventLog log;
    int const freed = freedThreads().count();
    SmartPtr<RecordingThread> thread(new RecordingThread(log));
    thread->start();
    ASSERT_TRUE(log.waitFor("deinitialized"));
    thread.reset();
    EXPECT_EQ(freedThreads().count(), freed + 1);
    EXPECT_TRUE(log.has("destroyed"));
}

// Threads that reference counting never owns: their owner ends them, and their own system thread
// must never free them.
class OwnedThread : public Thread {
public:
    explicit OwnedThread(std::atomic<int>& ran) : mRan(ran) {}
    void run() override { ++mRan; }

private:
    std::atomic<int>& mRan;
};

TEST(Thread, ThreadOutsideReferenceCountingIsNeverFreedByItsThread) {
    struct Case {
        char const* name;
        void (*startAndEnd)(std::atomic<int>& ran);
    };
    Case const cases[] = {
        {"on the stack, joined", [](std::atomic<int>& ran) {
             OwnedThread thread(ran);
             thread.start();
             thread.join();
         }},
        {"new and delete, joined", [](std::atomic<int>& ran) {
             auto* thread = new OwnedThread(ran);
             thread->start();
             thread->join();
             delete thread;
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> ran{0};
        for (int round = 0; round < ROUNDS / 10; ++round)
            c.startAndEnd(ran);
        EXPECT_EQ(ran.load(), ROUNDS / 10);
    }
}

TEST(Thread, StaticOperationsActOnTheCallingThread) {
    EXPECT_TRUE(pthread_equal(Thread::getCurrentThreadId(), pthread_self()));
    long const online = sysconf(_SC_NPROCESSORS_ONLN);
    EXPECT_EQ(Thread::getNumHardwareThreads(Thread::ThreadPriority(0)), online < 2 ? 1 : online);
    EXPECT_EQ(Thread::getNumHardwareThreads(Thread::ThreadPriority(7)), Thread::getNumHardwareThreads(Thread::ThreadPriority(0)));

    std::thread other([] {
        Thread::setThreadName("renamed");
        char name[16] = {};
        prctl(PR_GET_NAME, name);
        EXPECT_STREQ(name, "renamed");
        Thread::yield();
        Thread::sleepFor(0.0000004);
        Thread::sleepFor(-1.0);
    });
    other.join();
}

// 4295 s is just past what 32 bits of microseconds hold: wrapped around it would be 33 ms.
TEST(Thread, SleepLongerThan32BitsOfMicrosecondsDoesNotWrap) {
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Thread::sleepFor(4295.0);
        _exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 50 && ended == 0; ++i) {
        ended = waitpid(child, &status, WNOHANG);
        usleep(10000);
    }
    EXPECT_EQ(ended, 0) << "the sleep ended after well under a second";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
}

}  // namespace
}  // namespace base::core
