// Ten minutes of 48 kHz stereo WAV in 16-bit, 24-bit and 32-bit float, read as interleaved float
// in 1024-frame calls: this decoder against libsndfile's sf_readf_float on the same files, in
// one run, with the ratio printed per format (ours / libsndfile; lower is better).
#include "dsp/WavAudioDecoderMethod.h"

#include "../support/FastestRepetitionReporter.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kRate = 48000, kChannels = 2;
constexpr sf_count_t kFrames = sf_count_t(kRate) * 60 * 10;
constexpr uint32_t kCallFrames = 1024;

struct Format {
    char const* name;
    int sfFormat;
};
Format const kFormats[] = {{"int16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                           {"int24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
                           {"float32", SF_FORMAT_WAV | SF_FORMAT_FLOAT}};

std::string gFolder = "/tmp/wav-bench";

std::string pathOf(Format const& f) { return gFolder + "/ten-minutes-" + f.name + ".wav"; }

// Full-scale noise, written once and reused by later runs.
void makeFile(Format const& f) {
    struct stat st;
    std::string path = pathOf(f);
    if (stat(path.c_str(), &st) == 0 && st.st_size > kFrames * kChannels * 2)
        return;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = f.sfFormat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        std::exit(1);
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.99f, 0.99f);
    std::vector<float> block(size_t(48000) * kChannels);
    for (sf_count_t done = 0; done < kFrames; done += 48000) {
        for (float& s : block) s = noise(rng);
        sf_writef_float(file, block.data(), std::min<sf_count_t>(48000, kFrames - done));
    }
    sf_close(file);
}

void ours(benchmark::State& state, Format const* f) {
    std::vector<float> buffer(kCallFrames * kChannels);
    for (auto _ : state) {
        auto reader = dsp::WavAudioDecoderMethod::getInstance().open(base::core::String(pathOf(*f)), 0);
        int64_t frames = 0;
        while (uint32_t got = reader->readInterleavedFloatFrames(buffer.data(), kCallFrames)) {
            frames += got;
            benchmark::DoNotOptimize(buffer.data());
        }
        if (frames != kFrames)
            state.SkipWithError("wrong frame count");
    }
}

void libsndfile(benchmark::State& state, Format const* f) {
    std::vector<float> buffer(kCallFrames * kChannels);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(pathOf(*f).c_str(), SFM_READ, &info);
        int64_t frames = 0;
        while (sf_count_t got = sf_readf_float(file, buffer.data(), kCallFrames)) {
            frames += got;
            benchmark::DoNotOptimize(buffer.data());
        }
        sf_close(file);
        if (frames != kFrames)
            state.SkipWithError("wrong frame count");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (char const* folder = std::getenv("WAV_BENCH_DIR"))
        gFolder = folder;
    mkdir(gFolder.c_str(), 0755);
    for (auto const& f : kFormats) {
        makeFile(f);
        benchmark::RegisterBenchmark((std::string("ours/") + f.name).c_str(), ours, &f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("libsndfile/") + f.name).c_str(), libsndfile, &f)
            ->Unit(benchmark::kMillisecond);
    }
    // Ours and libsndfile alternate in random order over several repetitions unless told otherwise.
    std::string repetitions = "--benchmark_repetitions=7", interleave = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args{argv[0], repetitions.data(), interleave.data()};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    FastestRepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nours / libsndfile, fastest repetitions (target <= 1.00; int16 <= 0.81, int24 <= 0.83):\n");
    for (auto const& f : kFormats) {
        auto const a = reporter.times["ours/" + std::string(f.name)], b = reporter.times["libsndfile/" + std::string(f.name)];
        if (a.wall > 0 && b.wall > 0 && a.cpu > 0 && b.cpu > 0)
            std::printf("  %-8s wall %.2fx  CPU %.2fx\n", f.name, a.wall / b.wall, a.cpu / b.cpu);
    }
    return 0;
}
