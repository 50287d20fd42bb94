/*
 * Tests the Semaphore wrapper in its unnamed, named server and named client kinds. Covered are how
 * release counts add up, refusals for impossible counts and overflow, timed waits at zero,
 * negative or NaN timeouts, and waits that must continue through EINTR. Signal tests share the
 * global signalsHandled counter, which InterruptingSignal's handler increments and its interrupt
 * method polls. Named tests check UUID-style names, a count shared between server and client,
 * unlinking only by the server, and sharing across processes through the CORE_IPC_PROBE child. The
 * last tests plant or swap files under /dev/shm to check that a client opening a name gets only
 * real semaphores.
 */
#include "base/core/Semaphore.h"

#include "base/core/IOException.h"

#include "ChildProcess.h"
#include "CoreTestSupport.h"
#include "Sanitizers.h"
#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace base::core {
namespace {

using Clock = std::chrono::steady_clock;

// An oflag of 0 opens only an existing name, and closing leaves that name in place.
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
    // Releases of 0 and -2 add nothing. After these three calls the count is 3, so exactly three
    // acquires succeed before tryAcquire fails.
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
        // The random name sits between the fixed prefix and the trailing ": Invalid argument",
        // which is 18 characters, so only both ends are compared.
        delete Semaphore::createNamedServer(-1);
        ADD_FAILURE() << "no exception";
    } catch (IOException const& e) {
        std::string const message = e.getMessage().getStdString();
        EXPECT_EQ(message.rfind("Could not create named server semaphore /", 0), 0u) << message;
        EXPECT_EQ(message.substr(message.size() - 18), ": Invalid argument") << message;
    }
}

TEST(Semaphore, ReleasePastTheMaximumIsRefusedAndKeepsTheMaximum) {
    // Starting 2 below SEM_VALUE_MAX, a release of 5 makes 2 increments and then throws. The
    // message reports the partial count, and the count stays at the maximum.
    Semaphore semaphore(SEM_VALUE_MAX - 2);
    testing::expectThrowsWithMessage<IOException>(
        [&] { semaphore.release(5); },
        String("Could not release semaphore: its count reached the maximum of 2147483647 with 2 of 5 releases made"));
    // At the maximum now: one more release is refused, and fits again after an acquire.
    testing::expectThrowsWithMessage<IOException>(
        [&] { semaphore.release(1); },
        String("Could not release semaphore: its count reached the maximum of 2147483647 with 0 of 1 releases made"));
    // One acquire frees room for exactly one more release.
    EXPECT_TRUE(semaphore.tryAcquire());
    semaphore.release(1);
}

TEST(Semaphore, TimeoutsOfZeroNegativeOrNaNMakeOneAttempt) {
    Semaphore semaphore(0);
    // Each of these timeouts makes a single attempt, which fails on a zero count. With a count of
    // 1, even -5.0 succeeds.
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
    // The lower bound shows the wait did not end early. The upper bound only guards against a
    // hang.
    EXPECT_GE(waited, 0.2);
    EXPECT_LT(waited, 5.0);
}

TEST(Semaphore, TimedWaitReturnsAsSoonAsReleased) {
    Semaphore semaphore(0);
    // The release may come before or during the wait; either way the acquire must succeed long
    // before 30 seconds.
    std::thread releaser([&] { semaphore.release(1); });
    EXPECT_TRUE(semaphore.tryAcquire(30.0));
    releaser.join();
}

// The handler is a lambda with no captures, converted to a plain function pointer, so it can reach
// the counter only as a global.
std::atomic<int> signalsHandled{0};

// A handler installed without SA_RESTART, so that waits see EINTR.
class InterruptingSignal {
public:
    InterruptingSignal() {
        // Value-initializing the struct leaves sa_flags at 0, so SA_RESTART is absent. The
        // previous action is saved in mOld and restored by the destructor.
        struct sigaction action {};
        action.sa_handler = [](int) { ++signalsHandled; };
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &mOld);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &mOld, nullptr); }

    // Signals the thread until it has handled the signal `times` more times.
    static bool interrupt(pthread_t thread, int times) {
        for (int i = 0; i < times; ++i) {
            // Each round reads the count, signals the one thread, and spins until its handler has
            // run. Returns false if a round exceeds 10 seconds.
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
        // Three interruptions fall within the 0.5 second wait. It must still fail and last at
        // least 0.5 seconds from its start.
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
    // Three handled signals must not end the blocking acquire. Only the release below does.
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
        // The name is "/" plus the 36-character UUID text. Index 15 is the first digit of the
        // UUID's third group, which holds its version.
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
    // Server and client share one count: the client took the initial 1, leaving 0 for the server.
    EXPECT_FALSE(server->tryAcquire());
    client->release(2);
    EXPECT_TRUE(server->tryAcquire());
    client.reset();
    // Closing a client leaves the name. Only destroying the server unlinks it.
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
    // For each of the 100 rounds, the child must answer a release of ping with a release of pong
    // within 10 seconds.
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

// Where the C library keeps the semaphore "/name".
std::string objectPathOf(std::string const& name) { return "/dev/shm/sem." + name.substr(1); }

// Any local user can plant a file under a name before it is used. One that holds no page of a
// semaphore ended the client's process with SIGBUS at its first wait; too short a file was
// taken as a semaphore.
TEST(NamedSemaphore, PlantedObjectsThatAreNoSemaphoresAreRefused) {
    struct PlantedCase {
        char const* what;
        void (*plant)(std::string const& path);
        char const* reason;
    };
    // An empty file, 16 zero bytes and a FIFO, each with the reason expected after the name in the
    // client's error.
    PlantedCase const cases[] = {
        {"empty file", [](std::string const& path) { testing::writeFileBytes(path, ""); },
         "the object of that name is not a semaphore"},
        {"16 bytes", [](std::string const& path) { testing::writeFileBytes(path, std::string(16, '\0')); },
         "the object of that name is not a semaphore"},
        {"FIFO", [](std::string const& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "No such device"},
    };
    for (PlantedCase const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const name = "/core-test-planted-" + std::to_string(getpid());
        // The planted object is removed before the checks, so a failed expectation does not leave
        // it for the next case.
        c.plant(objectPathOf(name));
        testing::ChildResult const client = testing::runChild({CORE_IPC_PROBE, "semaphore-clients", name, "1"});
        unlink(objectPathOf(name).c_str());
        // Exit status 0 shows the child was not ended by SIGBUS. Its output must show one refusal
        // and no opened semaphore.
        EXPECT_TRUE(client.exitedWith(0)) << "status " << client.status << "\n" << client.out << client.err;
        EXPECT_NE(client.out.find("Could not create named client semaphore " + name + ": " + c.reason), std::string::npos)
            << client.out;
        EXPECT_NE(client.out.find("opened 0 refused 1"), std::string::npos) << client.out;
    }
}

// The file under the name swapped again and again between a semaphore and an empty file, as a
// hostile user could while a client opens it: whatever the client is handed must be a semaphore.
TEST(NamedSemaphore, ClientsOfANameSwappedUnderThemGetOnlySemaphores) {
    std::string const name = "/core-test-swapped-" + std::to_string(getpid());
    // The large initial count keeps the real semaphore from running out while clients use it.
    std::unique_ptr<Semaphore> good(Semaphore::createNamedServer(1000000));
    std::string const goodPath = objectPathOf(good->getName().getStdString());
    std::string const emptyPath = objectPathOf(name) + ".empty";
    testing::writeFileBytes(emptyPath, "");
    std::atomic<bool> stop{false};
    // Hard-links each source to a staging name, then renames it over the target. Because rename
    // replaces atomically, the name always exists and alternates between the real semaphore's file
    // and an empty file.
    std::thread swapper([&] {
        std::string const staging = objectPathOf(name) + ".staging";
        while (!stop) {
            for (std::string const* source : {&goodPath, &emptyPath}) {
                unlink(staging.c_str());
                if (link(source->c_str(), staging.c_str()) == 0)
                    rename(staging.c_str(), objectPathOf(name).c_str());
            }
        }
        unlink(staging.c_str());
    });
    testing::ChildResult const clients = testing::runChild({CORE_IPC_PROBE, "semaphore-clients", name, "3000"});
    stop = true;
    swapper.join();
    unlink(objectPathOf(name).c_str());
    unlink(emptyPath.c_str());
    // A client handed the empty file and waiting on it would die with SIGBUS, so a normal exit
    // shows every opened object was a semaphore.
    ASSERT_TRUE(clients.exitedWith(0)) << "status " << clients.status << " (SIGBUS is " << SIGBUS << ")";
    EXPECT_NE(clients.out.rfind("opened "), std::string::npos);
}

}  // namespace
}  // namespace base::core
