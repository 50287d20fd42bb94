// What opening a file costs through the regular-file helper, which takes the path as a bare
// location first and opens the file through it, against one plain open(2) of the same file: for
// reading (sonrake, norvane, lettrix) and for rewriting (glimrel's output). Then the whole open
// of a small WAV file by sonrake's decoder, header parsing included, against libsndfile's sf_open:
// what a user's folder of samples costs per file. Ratios of the fastest repetitions are printed.
#include "base/platform/RegularFile.h"
#include "dsp/WavAudioDecoderMethod.h"

#include "../support/FastestRepetitionReporter.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string gFolder = "/tmp/regular-file-bench";

std::string readPath() { return gFolder + "/one-second.wav"; }
std::string writePath() { return gFolder + "/rewritten.png"; }

void makeFiles() {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(readPath().c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", readPath().c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::vector<short> silence(48000 * 2);
    sf_writef_short(file, silence.data(), 48000);
    sf_close(file);
}

void openAndClose(benchmark::State& state, int (*openFile)(char const*, int), std::string const& path, int flags) {
    for (auto _ : state) {
        int const fd = openFile(path.c_str(), flags);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        close(fd);
    }
}

int throughHelper(char const* path, int flags) { return base::platform::openRegularFile(path, flags); }
int plainOpen(char const* path, int flags) { return open(path, flags | O_CLOEXEC, 0666); }

void sonrakeWavOpen(benchmark::State& state) {
    base::core::String const path(readPath());
    for (auto _ : state) {
        auto reader = dsp::WavAudioDecoderMethod::getInstance().open(path, 0);
        benchmark::DoNotOptimize(reader->getFrameCount());
    }
}

void libsndfileWavOpen(benchmark::State& state) {
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(readPath().c_str(), SFM_READ, &info);
        benchmark::DoNotOptimize(info.frames);
        sf_close(file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (char const* folder = std::getenv("REGULAR_FILE_BENCH_DIR"))
        gFolder = folder;
    mkdir(gFolder.c_str(), 0755);
    makeFiles();
    int const read = O_RDONLY, rewrite = O_WRONLY | O_CREAT | O_TRUNC;
    benchmark::RegisterBenchmark("helper/read", openAndClose, throughHelper, readPath(), read);
    benchmark::RegisterBenchmark("open(2)/read", openAndClose, plainOpen, readPath(), read);
    benchmark::RegisterBenchmark("helper/rewrite", openAndClose, throughHelper, writePath(), rewrite);
    benchmark::RegisterBenchmark("open(2)/rewrite", openAndClose, plainOpen, writePath(), rewrite);
    benchmark::RegisterBenchmark("sonrake/wav-open", sonrakeWavOpen);
    benchmark::RegisterBenchmark("libsndfile/wav-open", libsndfileWavOpen);

    auto times = runKeepingFastest(argc, argv, {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true"});

    std::printf("\nfastest repetitions, wall time per open (CPU time), and the ratio:\n");
    char const* const pairs[][2] = {{"helper/read", "open(2)/read"},
                                    {"helper/rewrite", "open(2)/rewrite"},
                                    {"sonrake/wav-open", "libsndfile/wav-open"}};
    for (auto const& pair : pairs) {
        auto const a = times[pair[0]], b = times[pair[1]];
        if (a.wall > 0 && b.wall > 0)
            std::printf("  %-17s %7.2f us (%7.2f)  %-20s %7.2f us (%7.2f)  ratio %.2fx\n", pair[0], a.wall / 1e3,
                        a.cpu / 1e3, pair[1], b.wall / 1e3, b.cpu / 1e3, a.wall / b.wall);
    }
    return 0;
}
