// Semaphore ping-pong between two processes: base::core::Semaphore (named server and client)
// against the same loop on raw named sem_t.

#include "BenchTiming.h"

#include "base/core/Semaphore.h"

#include <fcntl.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

using base::core::Semaphore;
using base::core::String;

namespace {

// Each round trip is one release and one acquire on each side, so 20000 round trips are 40000
// hand-overs.
constexpr int ROUNDS = 20000;

// Both sides share one processor, the same for both variants: each round trip is then two direct
// hand-overs, and placement on a busy machine does not decide the comparison.
void pinToFirstProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    sched_setaffinity(0, sizeof set, &set);
}

double oursOnce() {
    // Both start at 0: the child blocks on ping until the parent's first release, and the parent
    // blocks on pong until the child answers.
    Semaphore* const ping = Semaphore::createNamedServer(0);
    Semaphore* const pong = Semaphore::createNamedServer(0);
    // The names are read before fork so the child can open the same two semaphores as clients by
    // name.
    String const pingName = ping->getName(), pongName = pong->getName();
    pid_t const child = fork();
    if (child == 0) {
        Semaphore* const in = Semaphore::createNamedClient(pingName);
        Semaphore* const out = Semaphore::createNamedClient(pongName);
        for (int i = 0; i < ROUNDS; ++i) {
            in->acquire();
            out->release(1);
        }
        // _exit ends the child without running destructors; only the parent deletes the server
        // semaphores.
        _exit(0);
    }
    // Timing starts after fork, so process creation is outside it, though the child's client opens
    // may overlap the first rounds.
    auto const start = std::chrono::steady_clock::now();
    for (int i = 0; i < ROUNDS; ++i) {
        ping->release(1);
        pong->acquire();
    }
    double const seconds = bench::secondsSince(start);
    waitpid(child, nullptr, 0);
    delete ping;
    delete pong;
    return seconds;
}

double rawOnce() {
    std::string const pingName = "/bench-raw-ping-" + std::to_string(getpid());
    std::string const pongName = "/bench-raw-pong-" + std::to_string(getpid());
    // O_EXCL makes sem_open fail on a name left behind by an earlier process of the same id, and
    // the run aborts rather than use a semaphore of unknown count.
    sem_t* const ping = sem_open(pingName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    sem_t* const pong = sem_open(pongName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (ping == SEM_FAILED || pong == SEM_FAILED)
        std::abort();
    pid_t const child = fork();
    if (child == 0) {
        sem_t* const in = sem_open(pingName.c_str(), 0);
        sem_t* const out = sem_open(pongName.c_str(), 0);
        for (int i = 0; i < ROUNDS; ++i) {
            // sem_wait is retried while it fails, for example when a signal interrupts it, so each
            // round waits for a real post.
            while (sem_wait(in) != 0) {
            }
            sem_post(out);
        }
        _exit(0);
    }
    auto const start = std::chrono::steady_clock::now();
    for (int i = 0; i < ROUNDS; ++i) {
        sem_post(ping);
        while (sem_wait(pong) != 0) {
        }
    }
    double const seconds = bench::secondsSince(start);
    waitpid(child, nullptr, 0);
    // The names are unlinked only after the child has exited; the open handles stay valid until
    // sem_close.
    sem_unlink(pingName.c_str());
    sem_unlink(pongName.c_str());
    sem_close(ping);
    sem_close(pong);
    return seconds;
}

}  // namespace

int main() {
    // Set before any fork, so each child inherits the affinity and both processes of both variants
    // run on processor 0.
    pinToFirstProcessor();
    bench::compare("semaphore ping-pong, 20000 round trips between two processes", "raw sem_t", 31, oursOnce, rawOnce);
    return 0;
}
