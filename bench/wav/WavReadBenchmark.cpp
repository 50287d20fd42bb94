// Ten minutes of 48 kHz stereo WAV in 16-bit, 24-bit and 32-bit float, read as interleaved float
// in calls of 1024 frames and of 4096 (what the Java side asks for): this decoder against
// libsndfile's sf_readf_float on the same files, in one run, with the ratio printed per format
// and call size (ours / libsndfile; lower is better). Before timing, every sample of ours is
// compared with libsndfile's, bit for bit.
#include "dsp/WavAudioDecoderMethod.h"

#include "../support/FastestRepetitionReporter.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

using base::core::SmartPtr;

namespace {

constexpr int kRate = 48000, kChannels = 2;
constexpr sf_count_t kFrames = sf_count_t(kRate) * 60 * 10;
constexpr uint32_t kCallSizes[] = {1024, 4096};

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

struct Run {
    Format const* format;
    uint32_t callFrames;
};

SmartPtr<dsp::AudioFrameReader> openOurs(Format const& f) {
    return dsp::WavAudioDecoderMethod::getInstance().open(base::core::String(pathOf(f)), 0);
}

// A call of ours asks for the whole call: our reader delivers at most one fill per read, and
// the loop of readAsMany is what the Java side's calls run.
uint32_t readOurs(dsp::AudioFrameReader& reader, float* buffer, uint32_t frames) {
    return reader.readAsManyInterleavedFloatFramesAsPossible(buffer, frames);
}

// Reads both decoders' whole file in the same calls; exits on the first sample that differs.
void checkAgainstLibsndfile(Run const& run) {
    std::vector<float> ourBuffer(size_t(run.callFrames) * kChannels), theirBuffer(ourBuffer.size());
    auto reader = openOurs(*run.format);
    SF_INFO info{};
    SNDFILE* file = sf_open(pathOf(*run.format).c_str(), SFM_READ, &info);
    int64_t frame = 0;
    for (;;) {
        uint32_t const ours = readOurs(*reader, ourBuffer.data(), run.callFrames);
        sf_count_t const theirs = sf_readf_float(file, theirBuffer.data(), run.callFrames);
        if (sf_count_t(ours) != theirs) {
            std::fprintf(stderr, "%s, %u-frame calls: %u frames at frame %lld, libsndfile %lld\n", run.format->name,
                         run.callFrames, ours, (long long)frame, (long long)theirs);
            std::exit(1);
        }
        if (ours == 0)
            break;
        for (size_t i = 0; i < size_t(ours) * kChannels; ++i) {
            if (std::memcmp(&ourBuffer[i], &theirBuffer[i], sizeof(float)) != 0) {
                std::fprintf(stderr, "%s, %u-frame calls: frame %lld channel %zu is %.9g, libsndfile %.9g\n",
                             run.format->name, run.callFrames, (long long)(frame + i / kChannels), i % kChannels,
                             ourBuffer[i], theirBuffer[i]);
                std::exit(1);
            }
        }
        frame += ours;
    }
    sf_close(file);
    if (frame != kFrames) {
        std::fprintf(stderr, "%s: %lld frames, expected %lld\n", run.format->name, (long long)frame,
                     (long long)kFrames);
        std::exit(1);
    }
}

void ours(benchmark::State& state, Run run) {
    std::vector<float> buffer(size_t(run.callFrames) * kChannels);
    for (auto _ : state) {
        auto reader = openOurs(*run.format);
        int64_t frames = 0;
        while (uint32_t got = readOurs(*reader, buffer.data(), run.callFrames)) {
            frames += got;
            benchmark::DoNotOptimize(buffer.data());
        }
        if (frames != kFrames)
            state.SkipWithError("wrong frame count");
    }
}

void libsndfile(benchmark::State& state, Run run) {
    std::vector<float> buffer(size_t(run.callFrames) * kChannels);
    for (auto _ : state) {
        SF_INFO info{};
        SNDFILE* file = sf_open(pathOf(*run.format).c_str(), SFM_READ, &info);
        int64_t frames = 0;
        while (sf_count_t got = sf_readf_float(file, buffer.data(), run.callFrames)) {
            frames += got;
            benchmark::DoNotOptimize(buffer.data());
        }
        sf_close(file);
        if (frames != kFrames)
            state.SkipWithError("wrong frame count");
    }
}

std::string nameOf(char const* decoder, Run const& run) {
    return std::string(decoder) + "/" + run.format->name + "/" + std::to_string(run.callFrames);
}

}  // namespace

int main(int argc, char** argv) {
    if (char const* folder = std::getenv("WAV_BENCH_DIR"))
        gFolder = folder;
    mkdir(gFolder.c_str(), 0755);
    std::vector<Run> runs;
    for (auto const& f : kFormats) {
        makeFile(f);
        for (uint32_t callFrames : kCallSizes)
            runs.push_back({&f, callFrames});
    }
    for (Run const& run : runs)
        checkAgainstLibsndfile(run);
    std::printf("every sample of ours equals libsndfile's, in calls of 1024 and 4096 frames\n");
    for (Run const& run : runs) {
        benchmark::RegisterBenchmark(nameOf("ours", run).c_str(), ours, run)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(nameOf("libsndfile", run).c_str(), libsndfile, run)
            ->Unit(benchmark::kMillisecond);
    }
    // Ours and libsndfile alternate in random order over several repetitions unless told otherwise.
    auto times = runKeepingFastest(argc, argv, {"--benchmark_repetitions=7", "--benchmark_enable_random_interleaving=true"});
    std::printf("\nours / libsndfile, fastest repetitions (target <= 1.00; int16 <= 0.81, int24 <= 0.83):\n");
    for (Run const& run : runs) {
        auto const a = times[nameOf("ours", run)], b = times[nameOf("libsndfile", run)];
        if (a.wall > 0 && b.wall > 0 && a.cpu > 0 && b.cpu > 0)
            std::printf("  %-8s %4u-frame calls  wall %.2fx  CPU %.2fx\n", run.format->name, run.callFrames,
                        a.wall / b.wall, a.cpu / b.cpu);
    }
    std::printf("Ours reads 1024 frames per fill, whatever the call asks for: a 4096-frame call costs four\n"
                "fills, where libsndfile reads the whole call at once. That fill size bounds the ratio of\n"
                "the larger calls, most for float32, where nothing but the read is left to speed up.\n");
    return 0;
}
