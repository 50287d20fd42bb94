// Holds a write lease on a file, as a Samba server's oplock or an NFSv4 delegation does, and gives
// it up 100 ms after the kernel tells it that another process opens the file: that open waits
// until then.
//
//   hold-write-lease PATH
//
// Prints "held" once the lease is in place, "broken" when the kernel asks for it back and
// "released" once it is given up, then exits with status 0. Exits with 1 and the reason when the
// lease cannot be taken, and with 2 ("no open came") when nothing opens the file within 30 s:
// the lease ends with the process, so a caller never waits longer than that.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int fail(char const* call, char const* path) {
    fprintf(stderr, "%s %s: %s\n", call, path, strerror(errno));
    return 1;
}

// Waits for the lease-break signal until the deadline on the monotonic clock.
static int awaitBreak(sigset_t const* breakSignal, struct timespec deadline) {
    for (;;) {
        struct timespec now, left;
        clock_gettime(CLOCK_MONOTONIC, &now);
        left.tv_sec = deadline.tv_sec - now.tv_sec;
        left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
        if (left.tv_nsec < 0) {
            left.tv_sec -= 1;
            left.tv_nsec += 1000000000L;
        }
        if (left.tv_sec < 0)
            return 0;
        int const signal = sigtimedwait(breakSignal, NULL, &left);
        if (signal == SIGIO)
            return 1;
        if (signal < 0 && errno != EINTR)
            return 0;
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 1;
    }
    char const* const path = argv[1];
    // The kernel signals the lease holder with SIGIO; blocked, it waits for sigtimedwait.
    sigset_t breakSignal;
    sigemptyset(&breakSignal);
    sigaddset(&breakSignal, SIGIO);
    sigprocmask(SIG_BLOCK, &breakSignal, NULL);

    int const fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("open", path);
    if (fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        return fail("F_SETLEASE F_WRLCK", path);
    puts("held");
    fflush(stdout);

    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += 30;
    if (!awaitBreak(&breakSignal, deadline)) {
        puts("no open came");
        return 2;
    }
    puts("broken");
    fflush(stdout);
    // What a server does meanwhile: write back what its client changed.
    struct timespec const writeBack = {0, 100 * 1000 * 1000};
    nanosleep(&writeBack, NULL);
    if (fcntl(fd, F_SETLEASE, F_UNLCK) != 0)
        return fail("F_SETLEASE F_UNLCK", path);
    puts("released");
    return 0;
}
