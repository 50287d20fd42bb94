/* Preloaded into a child JVM: inotify_init1 holds its first caller until a second one is inside
 * the call too (at most 300 ms), as a slow kernel might. Threads that race to open a library's one
 * inotify instance then certainly meet inside the call, where an unguarded open lets both through;
 * a guarded one leaves the first caller lingering alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t entered = PTHREAD_COND_INITIALIZER;  /* waits on CLOCK_REALTIME */
static int callers;

int inotify_init1(int flags) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "inotify_init1");
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 300 * 1000000L;
    deadline.tv_sec += deadline.tv_nsec / 1000000000L;
    deadline.tv_nsec %= 1000000000L;
    pthread_mutex_lock(&lock);
    if (++callers == 1) {
        while (callers < 2 && pthread_cond_timedwait(&entered, &lock, &deadline) == 0) {
        }
    } else {
        pthread_cond_broadcast(&entered);
    }
    pthread_mutex_unlock(&lock);
    return real(flags);
}
