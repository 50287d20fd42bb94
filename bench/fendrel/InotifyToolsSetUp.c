/* inotifytools-setup ROOT: the peer's set-up in one process, as inotifywait -r does it without
 * its process start: libinotifytools watches ROOT and every folder below it. Prints the first
 * set-up of the process and a second (warm) one, after the library was cleaned up and started
 * again, in milliseconds, and the number of watches. */
#include <inotifytools/inotifytools.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <time.h>

static double millisSince(struct timespec const* start) {
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    return (end.tv_sec - start->tv_sec) * 1e3 + (end.tv_nsec - start->tv_nsec) / 1e6;
}

/* Starting the library opens its inotify instance, as the JNI side's init does: outside the
 * set-up on both sides. */
static double setUp(char const* root, int* watches) {
    if (!inotifytools_initialize())
        return -1;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (!inotifytools_watch_recursively(root, IN_CREATE))
        return -1;
    double const millis = millisSince(&start);
    *watches = inotifytools_get_num_watches();
    return millis;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    int watches = 0;
    double const first = setUp(argv[1], &watches);
    inotifytools_cleanup();
    double const warm = setUp(argv[1], &watches);
    inotifytools_cleanup();
    if (first < 0 || warm < 0) {
        fprintf(stderr, "inotifytools could not watch %s\n", argv[1]);
        return 1;
    }
    printf("%.2f %.2f %d\n", first, warm, watches);
    return 0;
}
