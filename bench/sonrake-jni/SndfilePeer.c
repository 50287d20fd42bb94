/* The peers of the sonrake benchmark in C: libsndfile reading a whole file as interleaved
 * floats in 4096-frame calls, and kissfft's bare 1024-point real transform.
 *   SndfilePeer read FILE ROUNDS   -> best wall and best CPU seconds for one pass over the file
 *   SndfilePeer fft CALLS ROUNDS   -> best wall and best CPU nanoseconds per transform
 * CPU time is the calling thread's (user and system), steadier than wall time on a busy machine. */
#include <kiss_fftr.h>
#include <sndfile.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double clockSeconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

typedef struct {
    double wall, cpu;
} Times;

static Times now(void) {
    Times t = {clockSeconds(CLOCK_MONOTONIC), clockSeconds(CLOCK_THREAD_CPUTIME_ID)};
    return t;
}

static void keepBest(Times* best, Times start, Times end, double scale) {
    double const wall = (end.wall - start.wall) * scale, cpu = (end.cpu - start.cpu) * scale;
    if (wall < best->wall)
        best->wall = wall;
    if (cpu < best->cpu)
        best->cpu = cpu;
}

static void readOnce(const char* path, float* block, double* checksum) {
    SF_INFO info;
    memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        fprintf(stderr, "cannot open %s: %s\n", path, sf_strerror(NULL));
        exit(1);
    }
    sf_count_t got;
    while ((got = sf_readf_float(file, block, 4096)) > 0)
        *checksum += block[0] + block[got * info.channels - 1];
    sf_close(file);
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s read FILE ROUNDS | fft CALLS ROUNDS\n", argv[0]);
        return 2;
    }
    int const rounds = atoi(argv[3]);
    Times best = {1e30, 1e30};
    double checksum = 0;
    if (strcmp(argv[1], "read") == 0) {
        float* block = malloc(sizeof(float) * 4096 * 8);
        for (int r = 0; r < rounds; ++r) {
            Times const start = now();
            readOnce(argv[2], block, &checksum);
            keepBest(&best, start, now(), 1.0);
        }
        printf("%.6f %.6f\n", best.wall, best.cpu);
        free(block);
    } else {
        long const calls = atol(argv[2]);
        kiss_fftr_cfg config = kiss_fftr_alloc(1024, 0, NULL, NULL);
        float input[1024];
        kiss_fft_cpx output[513];
        for (int i = 0; i < 1024; ++i)
            input[i] = (float)((i * 7919) % 2000) / 1000.0f - 1.0f;
        for (int r = 0; r < rounds; ++r) {
            Times const start = now();
            for (long i = 0; i < calls; ++i) {
                kiss_fftr(config, input, output);
                input[i & 1023] += output[1].r * 1e-9f;  /* keeps the calls from being folded */
            }
            keepBest(&best, start, now(), 1e9 / (double)calls);
        }
        checksum = output[0].r;
        printf("%.1f %.1f\n", best.wall, best.cpu);
        kiss_fftr_free(config);
    }
    fprintf(stderr, "checksum %g\n", checksum);
    return 0;
}
