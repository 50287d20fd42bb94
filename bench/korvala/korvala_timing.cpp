// One playback stream of 2 float channels at 48000 Hz on the fake PCM, driven either by
// Korvala's audio thread or by PortAudio's ALSA back-end. Prints the cycle interval's mean,
// standard deviation and 99th percentile, and the underruns the fake PCM saw.
//
//   korvala_timing korvala|portaudio FRAMES CYCLES

#include "FakeAlsaSystem.h"
#include "PluginLibrary.h"

#include "engine/IoDevice.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"

#include <portaudio.h>
#include <pa_linux_alsa.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

using base::core::SmartPtr;
using base::core::String;

// Reads the monotonic clock, which wall-clock changes do not move, as one count of nanoseconds: 3
// s and 500 ns come out as 3000000500.
long nowNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000000000L + now.tv_nsec;
}

// The times of the cycles, written by the audio thread into room made beforehand.
struct CycleLog {
    // All the room is made here, so that mark never allocates on the audio thread.
    explicit CycleLog(std::size_t cycles) : times(cycles) {}
    void mark() {
        // Only the audio thread writes count, so a relaxed load of its own last store is enough;
        // once the vector is full, later cycles are dropped.
        std::size_t const i = count.load(std::memory_order_relaxed);
        if (i < times.size()) {
            times[i] = nowNs();
            // The release store publishes the time before the new count; the acquire load in full
            // pairs with it, so the main thread sees every time that count covers.
            count.store(i + 1, std::memory_order_release);
        }
    }
    bool full() const { return count.load(std::memory_order_acquire) >= times.size(); }
    std::vector<long> times;
    std::atomic<std::size_t> count{0};
};

// Polls every 5 ms and returns only once every slot of the log holds a time, so the caller's
// stream runs for exactly as many cycles as were asked for.
void waitUntilFull(CycleLog const& log) {
    while (!log.full())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class TimingCycle : public engine::EngineCycle {
public:
    explicit TimingCycle(CycleLog& log) : mLog(log) {}
    // Writes the constant 0.25 into all frames × channels samples of the single output array, then
    // marks the time of the cycle.
    void run(engine::IoDevice&, engine::AudioBuffer const&, engine::AudioBuffer& output, unsigned frames,
             long) override {
        float* samples = output.getSamples();
        for (unsigned i = 0; i < frames * unsigned(output.getNumChannels()); ++i)
            samples[i] = 0.25f;
        mLog.mark();
    }

private:
    CycleLog& mLog;
};

// The device record asks for no inputs, two outputs, the rate and the block size, and is made
// current before createIoDevice builds the device from it. The cycle is set before doOpen and
// start so that the first cycle is logged, and cleared after close because it is a local that ends
// with this function.
void runKorvala(unsigned frames, unsigned rate, CycleLog& log) {
    engine::host::testing::PluginLibrary library(KORVALA_PLUGIN);
    SmartPtr<zul::preferences::CombinedAudioHostApiBase> hostApi(new zul::preferences::CombinedAudioHostApiBase());
    SmartPtr<zul::preferences::AudioHostApiPlugin> plugin(library.create());
    plugin->setAudioHostApi(hostApi.get());
    SmartPtr<zul::preferences::AudioIoDeviceBase> record(new zul::preferences::AudioIoDeviceBase(
        String(engine::alsa::testing::FakeAlsaSystem::DEFAULT_DEVICE_ID), String("bench")));
    record->setInputCount(0);
    record->setOutputCount(2);
    record->setSampleRate(rate);
    record->setBlockSize(int32_t(frames));
    hostApi->setCurrentDevice(record.get());
    SmartPtr<engine::IoDevice> device(plugin->createIoDevice());
    TimingCycle cycle(log);
    device->setEngineCycle(&cycle);
    device->doOpen();
    device->start();
    waitUntilFull(log);
    device->close();
    device->setEngineCycle(nullptr);
}

// Handed to PortAudio as the callback's user data; it outlives the stream, which is stopped and
// closed before runPortAudio returns.
struct PortAudioState {
    CycleLog* log;
    std::atomic<int> underflows{0};
};

int portAudioCallback(void const*, void* output, unsigned long frames, PaStreamCallbackTimeInfo const*,
                      PaStreamCallbackFlags flags, void* data) {
    auto* state = static_cast<PortAudioState*>(data);
    // Counts every callback in which PortAudio flagged an output underflow.
    if (flags & paOutputUnderflow)
        state->underflows.fetch_add(1);
    float* samples = static_cast<float*>(output);
    // Two interleaved float channels, matching channelCount 2 and paFloat32 below.
    for (unsigned long i = 0; i < frames * 2; ++i)
        samples[i] = 0.25f;
    state->log->mark();
    return paContinue;
}

// Returns the number of underflow flags seen, or -1 when PortAudio fails to start, which main
// treats as an error.
int runPortAudio(unsigned frames, unsigned rate, CycleLog& log) {
    if (Pa_Initialize() != paNoError)
        return -1;
    PaAlsaStreamInfo info;
    PaAlsa_InitializeStreamInfo(&info);
    info.deviceString = "fakebench";
    PaStreamParameters output;
    std::memset(&output, 0, sizeof output);
    // Lets the ALSA stream info, not PortAudio's device list, choose the PCM: the name written by
    // usePlainPcmName.
    output.device = paUseHostApiSpecificDeviceSpecification;
    output.channelCount = 2;
    output.sampleFormat = paFloat32;
    // Two periods in seconds: 512 frames at 48000 Hz ask for about 0.0213 s.
    output.suggestedLatency = 2.0 * frames / rate;
    output.hostApiSpecificStreamInfo = &info;
    PortAudioState state;
    state.log = &log;
    PaStream* stream = nullptr;
    // frames is the frames per buffer, so each callback fills one block of the cycle's size.
    PaError err = Pa_OpenStream(&stream, nullptr, &output, rate, frames, paNoFlag, portAudioCallback, &state);
    if (err == paNoError)
        err = Pa_StartStream(stream);
    if (err != paNoError) {
        std::fprintf(stderr, "PortAudio: %s\n", Pa_GetErrorText(err));
        Pa_Terminate();
        return -1;
    }
    waitUntilFull(log);
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    Pa_Terminate();
    return state.underflows.load();
}

// Rewrites the ALSA configuration named by ALSA_CONFIG_PATH: lines holding @args, $CARD or $DEV
// are dropped, pcm_type lines are kept apart, and the remaining body is written twice, under
// pcm.fakebench and pcm.default.
void usePlainPcmName(engine::alsa::testing::FakeAlsaSystem& alsa) {
    char const* const current = std::getenv("ALSA_CONFIG_PATH");
    std::ifstream in(current);
    std::string const plain = alsa.file("portaudio.conf");
    std::string definition;
    std::string types;
    for (std::string line; std::getline(in, line);) {
        if (line.find("@args") != std::string::npos || line.find("$CARD") != std::string::npos ||
            line.find("$DEV") != std::string::npos)
            continue;
        // A match at position 0 means the line starts with pcm_type.
        if (line.rfind("pcm_type", 0) == 0)
            types += line + "\n";
        else if (line != "pcm.hw {")
            definition += line + "\n";
    }
    // PortAudio 19.6 asserts unless its list holds a "default" it fills in last.
    std::ofstream out(plain);
    out << types << "pcm.fakebench {\n" << definition << "pcm.default {\n" << definition;
    // Closed before the variable changes, so that the file is complete when ALSA reads it.
    out.close();
    ::setenv("ALSA_CONFIG_PATH", plain.c_str(), 1);
}

// Counts the lines that contain text, or 0 when the file cannot be opened; a line longer than 511
// characters is read in pieces, and each piece is tested on its own.
int countLines(std::string const& path, char const* text) {
    int count = 0;
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    char line[512];
    while (std::fgets(line, sizeof line, file))
        count += std::strstr(line, text) != nullptr;
    std::fclose(file);
    return count;
}

// The buffer the stream got, as the fake PCM logged it ("buffer=512").
std::string bufferOf(std::string const& path) {
    std::ifstream in(path);
    std::string found = "buffer=?";
    for (std::string line; std::getline(in, line);) {
        std::size_t const at = line.find("buffer=");
        // Each later matching line replaces the earlier one, so the last hw_params of the playback
        // stream is reported.
        if (line.find("playback hw_params") != std::string::npos && at != std::string::npos)
            found = line.substr(line.find("period="));
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s korvala|portaudio FRAMES CYCLES\n", argv[0]);
        return 2;
    }
    std::string const driver = argv[1];
    // atoi and atol give 0 for text that is not a number.
    unsigned const frames = unsigned(std::atoi(argv[2]));
    std::size_t const cycles = std::size_t(std::atol(argv[3]));

    engine::alsa::testing::FakeAlsaSystem alsa;
    unsigned const rate = 48000;
    // The same buffer for both, two periods of the cycle's size: PortAudio asked for a latency of
    // two periods otherwise takes three, or periods twice as long, where the hardware lets it.
    alsa.setPcm("access [ MMAP_INTERLEAVED ] formats [ FLOAT_LE ] channels [ 2 ] rates [ " + std::to_string(rate) + " ] period_frames [ " +
                std::to_string(frames) + " ] buffer_frames_min " + std::to_string(2 * frames) + " buffer_frames_max " +
                std::to_string(2 * frames) + " report_late 1");
    CycleLog log(cycles);
    int portAudioUnderflows = 0;
    // Any driver name other than korvala runs the PortAudio stream.
    if (driver == "korvala") {
        runKorvala(frames, rate, log);
    } else {
        // PortAudio's own device list trips over the fake cards and the hw definition with
        // arguments: it gets the same fake PCM under a plain name of its own.
        alsa.setCards("");
        usePlainPcmName(alsa);
        portAudioUnderflows = runPortAudio(frames, rate, log);
        if (portAudioUnderflows < 0)
            return 1;
    }

    // The first cycles fill the buffer at once; the regular ones follow.
    std::size_t const skip = std::min<std::size_t>(8, cycles / 4);
    // For 100 cycles, skip is 8, and the intervals run from times[9] − times[8] onward: 91 of
    // them, each converted from nanoseconds to microseconds.
    std::vector<double> intervals;
    for (std::size_t i = skip + 1; i < log.times.size(); ++i)
        intervals.push_back(double(log.times[i] - log.times[i - 1]) / 1000.0);
    double mean = 0;
    for (double v : intervals)
        mean += v;
    mean /= double(intervals.size());
    double variance = 0;
    for (double v : intervals)
        variance += (v - mean) * (v - mean);
    // The population deviation, dividing by the number of intervals.
    double const sd = std::sqrt(variance / double(intervals.size()));
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    // The index is rounded down: for 91 intervals it is 89.1, giving 89, the 90th smallest.
    double const p99 = sorted[std::size_t(double(sorted.size() - 1) * 0.99)];
    // Lines the fake PCM wrote to its event log, which report_late 1 in setPcm turns on.
    int const late = countLines(alsa.file("events"), "playback late");
    std::string const buffer = bufferOf(alsa.file("events"));
    std::printf("%-9s frames=%-4u %s cycles=%-5zu interval mean=%8.1f us  sd=%7.1f us  p99=%8.1f us  underruns=%d",
                driver.c_str(), frames, buffer.c_str(), cycles, mean, sd, p99, late);
    if (driver != "korvala")
        std::printf(" (PortAudio underflow flags %d)", portAudioUnderflows);
    std::printf("\n");
    return 0;
}
