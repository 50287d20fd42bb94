#include "base/core/Thread.h"

#include "base/core/SmartPtr.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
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

// Counts the RecordingThreads whose memory has been returned. A thread freed on its own system
// thread is detached, so this is how a test knows it is completely done with it.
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

class RecordingThread : public Thread {
public:
    // Counts once the object is gone; nothing of it is touched after the deletion.
    void doDeleteObject() override {
        Thread::doDeleteObject();
        freedThreads().add();
    }

    RecordingThread(EventLog& log, Gate* gate = nullptr, bool initializes = true)
        : Thread(String("recorder"), ThreadPriority(4)), mLog(log), mGate(gate), mInitializes(initializes) {}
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

// The body drops the only outside reference to its own object: the object must stay alive until
// the start routine is done with it (deinitializeThread still runs on it), then be freed on its
// own thread without a join.
class SelfReleasingThread : public RecordingThread {
public:
    SelfReleasingThread(EventLog& log, SmartPtr<Thread>& holder) : RecordingThread(log), mHolder(holder) {}
    void run() override {
        RecordingThread::run();
        mHolder.reset();
    }

private:
    SmartPtr<Thread>& mHolder;
};

TEST(Thread, BodyMayDropTheLastReferenceToItself) {
    EventLog log;
    int const freed = freedThreads().count();
    SmartPtr<Thread> holder(new SelfReleasingThread(log, holder));
    holder->start();
    ASSERT_TRUE(freedThreads().waitForMoreThan(freed));
    std::vector<std::string> const events = log.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], "deinitialized");
    EXPECT_EQ(events[4], "destroyed");
}

TEST(Thread, LastOutsideReleaseWhileRunningFreesTheObjectWhenTheBodyEnds) {
    EventLog log;
    Gate gate;
    int const freed = freedThreads().count();
    SmartPtr<RecordingThread> thread(new RecordingThread(log, &gate));
    thread->start();
    ASSERT_TRUE(log.waitFor("run as recorder (active)"));
    thread.reset();  // does not wait for the thread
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
    thread.reset();  // joins on deletion (or the start routine frees it); no thread is left over
    ASSERT_TRUE(freedThreads().waitForMoreThan(freed));
    EXPECT_TRUE(log.has("destroyed"));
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

}  // namespace
}  // namespace base::core
