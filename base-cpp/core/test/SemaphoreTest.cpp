#include "base/core/Semaphore.h"

#include "base/core/IOException.h"

#include "ChildProcess.h"
#include "CoreTestSupport.h"
#include "Sanitizers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace base::core {
namespace {

using Clock = std::chrono::steady_clock;

bool nameExists(String const& name) {
    sem_t* const opened = sem_open(name.getStdString().c_str(), 0);
    if (opened == SEM_FAILED)
        return false;
    sem_close(opened);
    return true;
}

TEST(Semaphore, ReleaseCountsAreAcquiredOneByOne) {
    Semaphore semaphore(0);
    EXPECT_FALSE(semaphore.tryAcquire());
    semaphore.release(3);
    semaphore.release(0);
    semaphore.release(-2);
    EXPECT_TRUE(semaphore.tryAcquire());
    EXPECT_TRUE(semaphore.tryAcquire());
    semaphore.acquire();
    EXPECT_FALSE(semaphore.tryAcquire());
    EXPECT_EQ(semaphore.getKind(), Semaphore::UNNAMED);
    EXPECT_TRUE(semaphore.getName().isEmpty());
}

TEST(Semaphore, ImpossibleCountsAreRefused) {
    testing::expectThrowsWithMessage<IOException>([] { Semaphore semaphore(-1); },
                                                  String("Could not initialize semaphore"));
    try {
        delete Semaphore::createNamedServer(-1);
        ADD_FAILURE() << "no exception";
    } catch (IOException const& e) {
        std::string const message = e.getMessage().getStdString();
        EXPECT_EQ(message.rfind("Could not create named server semaphore /", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - 18), ": Invalid argument") << message;
    }
}

TEST(SemaphoreDeathTest, FailedPostEndsTheProcess) {
    EXPECT_DEATH(
        {
            Semaphore semaphore(SEM_VALUE_MAX);
            semaphore.release(1);
        },
        "Fatal state: sem_post\\(\\) failed with error -1: Value too large for defined data type");
}

TEST(Semaphore, TimeoutsOfZeroNegativeOrNaNMakeOneAttempt) {
    Semaphore semaphore(0);
    for (double timeout : {0.0, -1.0, std::nan("")})
        EXPECT_FALSE(semaphore.tryAcquire(timeout));
    semaphore.release(1);
    EXPECT_TRUE(semaphore.tryAcquire(-5.0));
}

TEST(Semaphore, TimedWaitEndsAtItsDeadline) {
    Semaphore semaphore(0);
    auto const start = Clock::now();
    EXPECT_FALSE(semaphore.tryAcquire(0.2));
    double const waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 5.0);
}

TEST(Semaphore, TimedWaitReturnsAsSoonAsReleased) {
    Semaphore semaphore(0);
    std::thread releaser([&] { semaphore.release(1); });
    EXPECT_TRUE(semaphore.tryAcquire(30.0));
    releaser.join();
}

std::atomic<int> signalsHandled{0};

// A handler installed without SA_RESTART, so that waits see EINTR.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = [](int) { ++signalsHandled; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &mOld);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &mOld, nullptr); }

    // Signals the thread until it has handled the signal `times` more times.
    static bool interrupt(pthread_t thread, int times) {
        for (int i = 0; i < times; ++i) {
            int const before = signalsHandled;
            pthread_kill(thread, SIGUSR1);
            auto const deadline = Clock::now() + std::chrono::seconds(10);
            while (signalsHandled == before) {
                if (Clock::now() > deadline)
                    return false;
                std::this_thread::yield();
            }
        }
        return true;
    }

private:
    struct sigaction mOld {};
};

TEST(Semaphore, TimedWaitGoesOnAfterASignalUntilTheSameDeadline) {
    if (testing::UNDER_THREAD_SANITIZER)
        GTEST_SKIP() << "ThreadSanitizer holds the handler back until the timed wait has ended";
    InterruptingSignal const signals;
    Semaphore semaphore(0);
    std::atomic<bool> finished{false};
    std::atomic<bool> result{true};
    double waited = 0;
    std::thread waiter([&] {
        auto const start = Clock::now();
        result = semaphore.tryAcquire(0.5);
        waited = std::chrono::duration<double>(Clock::now() - start).count();
        finished = true;
    });
    EXPECT_TRUE(InterruptingSignal::interrupt(waiter.native_handle(), 3));
    waiter.join();
    EXPECT_FALSE(result);
    EXPECT_GE(waited, 0.5);
}

TEST(Semaphore, AcquireGoesOnAfterASignal) {
    if (testing::UNDER_THREAD_SANITIZER)
        GTEST_SKIP() << "ThreadSanitizer may hold the handler back while the thread waits";
    InterruptingSignal const signals;
    Semaphore semaphore(0);
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        semaphore.acquire();
        acquired = true;
    });
    EXPECT_TRUE(InterruptingSignal::interrupt(waiter.native_handle(), 3));
    EXPECT_FALSE(acquired);
    semaphore.release(1);
    waiter.join();
    EXPECT_TRUE(acquired);
}

TEST(NamedSemaphore, ServerNamesAreFreshRandomUuids) {
    std::unique_ptr<Semaphore> first(Semaphore::createNamedServer(0));
    std::unique_ptr<Semaphore> second(Semaphore::createNamedServer(0));
    for (Semaphore const* server : {first.get(), second.get()}) {
        std::string const name = server->getName().getStdString();
        ASSERT_EQ(name.size(), 37u);
        EXPECT_EQ(name[0], '/');
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef-", 1), std::string::npos) << name;
        EXPECT_EQ(name[15], '4');  // version 4
        EXPECT_EQ(server->getKind(), Semaphore::NAMED_SERVER);
    }
    EXPECT_NE(first->getName(), second->getName());
}

TEST(NamedSemaphore, ClientSharesTheServersCountAndLeavesTheNameOnClose) {
    std::unique_ptr<Semaphore> server(Semaphore::createNamedServer(1));
    String const name = server->getName();
    std::unique_ptr<Semaphore> client(Semaphore::createNamedClient(name));
    EXPECT_EQ(client->getName(), name);
    EXPECT_EQ(client->getKind(), Semaphore::NAMED_CLIENT);
    EXPECT_TRUE(client->tryAcquire());
    EXPECT_FALSE(server->tryAcquire());
    client->release(2);
    EXPECT_TRUE(server->tryAcquire());
    client.reset();
    EXPECT_TRUE(nameExists(name));
    EXPECT_TRUE(server->tryAcquire());
    server.reset();
    EXPECT_FALSE(nameExists(name));
}

TEST(NamedSemaphore, MissingNameIsRefused) {
    testing::expectThrowsWithMessage<IOException>(
        [] { Semaphore::createNamedClient(String("/core-test-no-such-semaphore")); },
        String("Could not create named client semaphore /core-test-no-such-semaphore: No such file or directory"));
}

TEST(NamedSemaphore, SharedByTwoProcesses) {
    std::unique_ptr<Semaphore> ping(Semaphore::createNamedServer(0));
    std::unique_ptr<Semaphore> pong(Semaphore::createNamedServer(0));
    testing::ChildProcess echo({CORE_IPC_PROBE, "semaphore-echo", ping->getName().getStdString(),
                                pong->getName().getStdString(), "100"});
    for (int i = 0; i < 100; ++i) {
        ping->release(1);
        ASSERT_TRUE(pong->tryAcquire(10.0)) << "round " << i;
    }
    EXPECT_TRUE(echo.finish().exitedWith(0));
}

}  // namespace
}  // namespace base::core
