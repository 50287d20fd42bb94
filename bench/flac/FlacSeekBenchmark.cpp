// Fresh seeks and opens of FLAC files that mislead libFLAC's search, beside libFLAC on the same
// files, in one run:
// - an hour of 44.1 kHz stereo whose seek points all lie 40 bytes late, and the same hour with
//   its honest table (what a seek costs when the library's search works);
// - that hour cut off half-way, as a partial download leaves it, with seeks into the lost half;
// - 100,000 frames of 65,535 silent samples, 13 to 16 bytes each, with their total known: numbered
//   in order, and all copies of frame 0 (a hostile file: no header tells where a frame lies);
// - opening the hour and the copies of frame 0 written to a pipe (STREAMINFO total 0), and copies
//   of a 13-byte frame of 65,535 zero residuals (escaped at 0 bits) written so, beside libFLAC
//   skipping every frame (the least a count can cost with it) and decoding every frame.
// A fresh seek here is open, seek and one read of 4096 frames; libFLAC's is init, metadata and
// seek_absolute, which decodes the frame sought. Before timing, the samples ours delivers after
// each seek are compared with libFLAC's on the honest file.
#include "FlacEncoder.h"
#include "FlacTestFiles.h"

#include "../support/FastestRepetitionReporter.h"

#include "base/core/Exception.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using base::core::SmartPtr;

namespace {

constexpr uint32_t kReadFrames = 4096;
constexpr uint64_t kHourFrames = uint64_t(44100) * 3600;
constexpr uint64_t kSilentFrames = 100000, kSilentBlock = 65535;

std::string gFolder = "/tmp/flac-bench";

std::string pathOf(char const* name) {
    return gFolder + "/" + name;
}

bool exists(std::string const& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

void run(std::string const& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// The files, written once and reused by later runs.
void makeFiles() {
    std::string const hour = pathOf("hour.flac");
    if (!exists(hour)) {
        run("sox -n -r 44100 -c 2 -b 16 " + pathOf("hour.wav") +
            " synth 3600 pinknoise synth 3600 sine mix 110-3520 vol 0.6 2>/dev/null");
        run("flac -s -f " + pathOf("hour.wav") + " -o " + hour);  // a seek point every 10 s
        std::remove(pathOf("hour.wav").c_str());
    }
    if (!exists(pathOf("hour-late.flac"))) {
        run("cp " + hour + " " + pathOf("hour-late.flac"));
        std::fstream file(pathOf("hour-late.flac"), std::ios::in | std::ios::out | std::ios::binary);
        std::vector<uint8_t> head(1 << 16);
        file.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        head = dsp::test::withSeekPointsMoved(head, 40);
        file.seekp(0);
        file.write(reinterpret_cast<char const*>(head.data()), std::streamsize(head.size()));
    }
    if (!exists(pathOf("hour-half.flac"))) {
        struct stat st;
        stat(hour.c_str(), &st);
        run("head -c " + std::to_string(st.st_size / 2) + " " + hour + " > " + pathOf("hour-half.flac"));
    }
    // Raw samples through the pipe: a WAV header would tell the encoder the length.
    if (!exists(pathOf("hour-pipe.flac"))) {
        std::string const raw = " --force-raw-format --endian=little --sign=signed";
        run("flac -s -d -c" + raw + " " + hour + " | flac -s" + raw +
            " --channels=2 --bps=16 --sample-rate=44100 - -c | cat > " + pathOf("hour-pipe.flac"));
    }
    dsp::test::SilentFrames silent{kSilentFrames, kSilentBlock};
    dsp::test::writeFileBytes(pathOf("silent.flac"), dsp::test::silentFramesFlac(silent));
    silent.numbered = false;
    dsp::test::writeFileBytes(pathOf("repeated.flac"), dsp::test::silentFramesFlac(silent));
    silent.lengthKnown = false;
    dsp::test::writeFileBytes(pathOf("repeated-pipe.flac"), dsp::test::silentFramesFlac(silent));
    silent.zeroBitResiduals = true;
    dsp::test::writeFileBytes(pathOf("zero-residuals-pipe.flac"), dsp::test::silentFramesFlac(silent));
}

struct Seek {
    char const* name;
    char const* file;
    uint64_t target;
    char const* reference;  // the file whose samples libFLAC decodes for the check; null: an error
};

// Ours: open, seek and read; the samples, or the error's message.
std::vector<int16_t> ourSeek(Seek const& seek, std::string& error) {
    std::vector<int16_t> samples(size_t(kReadFrames) * 2);
    try {
        SmartPtr<dsp::AudioFrameReader> reader =
            dsp::FlacAudioDecoderMethod::getInstance().open(base::core::String(pathOf(seek.file)), 0);
        reader->seekToFrame(seek.target);
        uint32_t const n = reader->readAsManyInterleaved16BitFramesAsPossible(samples.data(), kReadFrames, 16);
        samples.resize(size_t(n) * reader->getChannelCount());
    } catch (base::core::Exception const& e) {
        error = e.getMessage().getStdString();
        samples.clear();
    }
    return samples;
}

struct LibFlacSink {
    std::vector<int16_t> samples;
    bool keep = false;
};

FLAC__StreamDecoderWriteStatus keepFrame(FLAC__StreamDecoder const*, FLAC__Frame const* frame,
                                         FLAC__int32 const* const buffer[], void* data) {
    auto& sink = *static_cast<LibFlacSink*>(data);
    for (uint32_t i = 0; sink.keep && i < frame->header.blocksize; ++i)
        for (uint32_t c = 0; c < frame->header.channels; ++c)
            sink.samples.push_back(static_cast<int16_t>(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void ignoreError(FLAC__StreamDecoder const*, FLAC__StreamDecoderErrorStatus, void*) {}

struct LibFlac {
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    LibFlacSink sink;
    explicit LibFlac(std::string const& path) {
        FLAC__stream_decoder_init_file(decoder, path.c_str(), keepFrame, nullptr, ignoreError, &sink);
        FLAC__stream_decoder_process_until_end_of_metadata(decoder);
    }
    ~LibFlac() { FLAC__stream_decoder_delete(decoder); }
};

// libFLAC: its seek on the same file; true when it succeeds.
bool libFlacSeek(std::string const& path, uint64_t target, std::vector<int16_t>* samples) {
    LibFlac flac(path);
    flac.sink.keep = samples != nullptr;
    bool const sought = FLAC__stream_decoder_seek_absolute(flac.decoder, target);
    while (sought && samples && flac.sink.samples.size() < size_t(kReadFrames) * 2 &&
           FLAC__stream_decoder_get_state(flac.decoder) < FLAC__STREAM_DECODER_END_OF_STREAM)
        FLAC__stream_decoder_process_single(flac.decoder);
    if (samples) {
        flac.sink.samples.resize(std::min(flac.sink.samples.size(), size_t(kReadFrames) * 2));
        *samples = flac.sink.samples;
    }
    return sought;
}

char const* const kPipeFiles[] = {"hour-pipe.flac", "repeated-pipe.flac", "zero-residuals-pipe.flac"};

std::vector<Seek> const& seeks() {
    static std::vector<Seek> const all = {
        {"hour, seek points 40 bytes late, 10%", "hour-late.flac", kHourFrames / 10, "hour.flac"},
        {"hour, seek points 40 bytes late, 50%", "hour-late.flac", kHourFrames / 2, "hour.flac"},
        {"hour, seek points 40 bytes late, 90%", "hour-late.flac", kHourFrames * 9 / 10, "hour.flac"},
        {"hour, honest seek table, 50%", "hour.flac", kHourFrames / 2, "hour.flac"},
        {"hour cut half-way, 75%", "hour-half.flac", kHourFrames * 3 / 4, nullptr},
        {"hour cut half-way, its last frame", "hour-half.flac", kHourFrames - 1, nullptr},
        {"silent frames, numbered, 50%", "silent.flac", kSilentFrames * kSilentBlock / 2, ""},
        {"silent frames, copies of frame 0, 10%", "repeated.flac", kSilentFrames * kSilentBlock / 10, ""},
        {"silent frames, copies of frame 0, 50%", "repeated.flac", kSilentFrames * kSilentBlock / 2, ""},
        {"silent frames, copies of frame 0, 99%", "repeated.flac", kSilentFrames * kSilentBlock * 99 / 100, ""},
    };
    return all;
}

void checkSeeks() {
    for (Seek const& seek : seeks()) {
        std::string error;
        std::vector<int16_t> const ours = ourSeek(seek, error);
        std::vector<int16_t> reference;
        if (seek.reference && *seek.reference)
            libFlacSeek(pathOf(seek.reference), seek.target, &reference);
        else if (seek.reference)
            reference.assign(size_t(kReadFrames), 0);  // mono silence
        bool const right = seek.reference ? error.empty() && ours == reference : !error.empty();
        std::printf("%-40s ours: %s\n", seek.name,
                    !error.empty() ? error.c_str()
                    : right        ? "the samples of libFLAC's decode"
                                   : "OTHER SAMPLES");
        if (!right) {
            std::fprintf(stderr, "wrong result for %s\n", seek.name);
            std::exit(1);
        }
    }
}

void oursSeeking(benchmark::State& state, Seek seek) {
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(ourSeek(seek, error));
    }
}

void libFlacSeeking(benchmark::State& state, Seek seek) {
    bool sought = false;
    for (auto _ : state)
        sought = libFlacSeek(pathOf(seek.file), seek.target, nullptr);
    state.SetLabel(sought ? "found" : "fails");
}

void oursOpening(benchmark::State& state, char const* file) {
    int64_t frames = 0;
    for (auto _ : state)
        frames = dsp::FlacAudioDecoderMethod::getInstance().open(base::core::String(pathOf(file)), 0)->getFrameCount();
    state.SetLabel(std::to_string(frames) + " frames");
}

// libFLAC through every frame: skipping each (frame headers and residuals read, no sample made,
// though each escaped residual is still written) or decoding each.
void libFlacCounting(benchmark::State& state, char const* file, bool skip) {
    uint64_t frames = 0;
    for (auto _ : state) {
        LibFlac flac(pathOf(file));
        frames = 0;
        while (FLAC__stream_decoder_get_state(flac.decoder) < FLAC__STREAM_DECODER_END_OF_STREAM) {
            if (!(skip ? FLAC__stream_decoder_skip_single_frame(flac.decoder)
                       : FLAC__stream_decoder_process_single(flac.decoder)))
                break;
            if (FLAC__stream_decoder_get_state(flac.decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
                frames += FLAC__stream_decoder_get_blocksize(flac.decoder);
        }
    }
    state.SetLabel(std::to_string(frames) + " frames");
}

}  // namespace

int main(int argc, char** argv) {
    if (char const* folder = std::getenv("FLAC_BENCH_DIR"))
        gFolder = folder;
    mkdir(gFolder.c_str(), 0755);
    makeFiles();
    checkSeeks();
    for (Seek const& seek : seeks()) {
        benchmark::RegisterBenchmark((std::string("ours/") + seek.name).c_str(), oursSeeking, seek)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("libFLAC/") + seek.name).c_str(), libFlacSeeking, seek)
            ->Unit(benchmark::kMillisecond);
    }
    for (char const* file : kPipeFiles) {
        std::string const name = std::string("open ") + file;
        benchmark::RegisterBenchmark(("ours/" + name).c_str(), oursOpening, file)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libFLAC skipping every frame/" + name).c_str(), libFlacCounting, file, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libFLAC decoding every frame/" + name).c_str(), libFlacCounting, file, false)
            ->Unit(benchmark::kMillisecond);
    }
    auto times = runKeepingFastest(argc, argv, {"--benchmark_repetitions=3", "--benchmark_min_time=0.2"});
    std::printf("\nfastest repetitions, ours / libFLAC (wall):\n");
    for (Seek const& seek : seeks()) {
        auto const a = times[std::string("ours/") + seek.name];
        auto const b = times[std::string("libFLAC/") + seek.name];
        if (a.wall > 0 && b.wall > 0)
            std::printf("  %-40s %10.3f ms  libFLAC %8.3f ms  ratio %.2f\n", seek.name, a.wall, b.wall,
                        a.wall / b.wall);
    }
    for (char const* file : kPipeFiles) {
        std::string const name = std::string("open ") + file;
        auto const a = times["ours/" + name];
        auto const b = times["libFLAC skipping every frame/" + name];
        auto const c = times["libFLAC decoding every frame/" + name];
        if (a.wall > 0 && b.wall > 0)
            std::printf("  %-40s %10.3f ms  libFLAC skipping %8.3f ms (ratio %.2f), decoding %8.3f ms\n", name.c_str(),
                        a.wall, b.wall, a.wall / b.wall, c.wall);
    }
    return 0;
}
