/* burst ROOT TAG: makes two empty files, "burst-TAG-0" and "burst-TAG-1", in each of the 10,000
 * leaf folders ROOT/a/b/c/d (digits 0-9) as fast as it can, then prints the CLOCK_MONOTONIC times
 * of its start and its end in nanoseconds. */
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

static long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s ROOT TAG\n", argv[0]);
        return 2;
    }
    char path[4096];
    long long const start = now();
    int failures = 0;
    for (int leaf = 0; leaf < 10000; ++leaf) {
        for (int copy = 0; copy < 2; ++copy) {
            snprintf(path, sizeof path, "%s/%d/%d/%d/%d/burst-%s-%d", argv[1], leaf / 1000, leaf / 100 % 10,
                     leaf / 10 % 10, leaf % 10, argv[2], copy);
            int const fd = open(path, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            if (fd < 0)
                ++failures;
            else
                close(fd);
        }
    }
    long long const end = now();
    printf("%lld %lld %d\n", start, end, failures);
    return failures ? 1 : 0;
}
