// Cycle timing of Purnisel, RtAudio's PulseAudio API and pacat, each playing 512-frame blocks of
// stereo float at 48000 Hz into the same private server's null sink: the time from start to the
// first cycle, the steady-state cycle interval and its standard deviation, and CPU time per second.

#include "BenchSupport.h"
#include "PulseServer.h"

#include "PluginLibrary.h"

#include "engine/IoDevice.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"

#include <RtAudio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One block of 512 stereo float frames is 512 × 8 = 4096 bytes, the size used for pacat's pipe and
// blocks.
constexpr unsigned BLOCK_FRAMES = 512;
constexpr unsigned RATE = 48000;
constexpr double RUN_SECONDS = 4.0;
constexpr double SETTLE_SECONDS = 1.0;  // left out of the steady-state figures
// A 512-frame cycle at 48000 Hz lasts about 10.67 ms, so the 4 s run needs about 375 slots.
constexpr size_t MAX_CYCLES = 4096;
// Passed to RtAudio as numberOfBuffers.
constexpr unsigned RTAUDIO_BUFFERS = 4;

// Cycle times, written by the audio thread into room reserved beforehand.
class CycleClock {
public:
    CycleClock() { mTimes.resize(MAX_CYCLES); }
    // Only the audio thread writes; the release store publishes each time before the count that
    // covers it.
    void tick() {
        size_t const index = mCount.load(std::memory_order_relaxed);
        if (index < MAX_CYCLES) {
            mTimes[index] = now();
            mCount.store(index + 1, std::memory_order_release);
        }
    }
    // Copies only the times that the loaded count covers, so a tick still in progress is left out.
    std::vector<double> times() const { return {mTimes.begin(), mTimes.begin() + mCount.load()}; }

private:
    std::vector<double> mTimes;
    std::atomic<size_t> mCount{0};
};

struct Figures {
    char const* name;
    double startToFirstCycleMs;
    double meanIntervalMs;
    double intervalSdMs;
    double cpuMsPerSecond;
};

// CPU time over the window becomes ms per second: 0.03 s over 3 s gives 10. Without any times, the
// other three figures stay NaN.
Figures figuresOf(char const* name, double startTime, std::vector<double> const& times, double cpuSeconds,
                  double cpuWindowSeconds) {
    Figures figures{name, NAN, NAN, NAN, cpuSeconds / cpuWindowSeconds * 1000.0};
    if (times.empty())
        return figures;
    figures.startToFirstCycleMs = (times.front() - startTime) * 1000.0;
    std::vector<double> intervals;
    // Only intervals whose earlier tick came at least SETTLE_SECONDS after the start count; when
    // none do, the mean and deviation come out NaN from dividing by zero.
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i - 1] - startTime >= SETTLE_SECONDS)
            intervals.push_back(times[i] - times[i - 1]);
    double sum = 0;
    for (double interval : intervals)
        sum += interval;
    double const mean = sum / double(intervals.size());
    double squares = 0;
    for (double interval : intervals)
        squares += (interval - mean) * (interval - mean);
    figures.meanIntervalMs = mean * 1000.0;
    figures.intervalSdMs = std::sqrt(squares / double(intervals.size())) * 1000.0;
    return figures;
}

class TickingCycle : public engine::EngineCycle {
public:
    explicit TickingCycle(CycleClock& clock) : mClock(clock) {}
    // Leaves the output buffer untouched and only records the time of the cycle.
    void run(engine::IoDevice&, engine::AudioBuffer const&, engine::AudioBuffer&, unsigned, long) override {
        mClock.tick();
    }

private:
    CycleClock& mClock;
};

// idleSeconds: how long the open stream plays its zeros before the start.
Figures measurePurnisel(char const* name, double idleSeconds) {
    using namespace zul::preferences;
    engine::host::testing::PluginLibrary library(PURNISEL_PLUGIN);
    base::core::SmartPtr<CombinedAudioHostApiBase> const hostApi(new CombinedAudioHostApiBase());
    base::core::SmartPtr<AudioHostApiPlugin> const plugin(library.create());
    plugin->setAudioHostApi(hostApi.get());
    base::core::SmartPtr<AudioIoDeviceBase> const record(
        new AudioIoDeviceBase(base::core::String("pulseaudio"), base::core::String("pulseaudio")));
    record->setBlockSize(int32_t(BLOCK_FRAMES));
    record->setSampleRate(RATE);
    hostApi->setCurrentDevice(record.get());
    // init runs before createIoDevice, with the current device already set.
    plugin->init();
    CycleClock clock;
    TickingCycle cycle(clock);
    base::core::SmartPtr<engine::IoDevice> const device(plugin->createIoDevice());
    device->setEngineCycle(&cycle);
    device->doOpen();
    sleepSeconds(idleSeconds);
    // Taken just before start, so the first figure includes the time start itself takes.
    double const start = now();
    device->start();
    sleepSeconds(SETTLE_SECONDS);
    // CLOCK_PROCESS_CPUTIME_ID counts every thread of this process, over the run after the
    // settling second.
    double const cpuBefore = now(CLOCK_PROCESS_CPUTIME_ID);
    sleepSeconds(RUN_SECONDS - SETTLE_SECONDS);
    double const cpu = now(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    device->stop();
    device->close();
    return figuresOf(name, start, clock.times(), cpu, RUN_SECONDS - SETTLE_SECONDS);
}

// Two interleaved float channels of silence; returning 0 keeps the stream running.
int rtAudioCallback(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* clock) {
    std::fill_n(static_cast<float*>(output), frames * 2, 0.0f);
    static_cast<CycleClock*>(clock)->tick();
    return 0;
}

Figures measureRtAudio() {
    // Asks RtAudio for its PulseAudio API rather than the one it would choose itself.
    RtAudio audio(RtAudio::LINUX_PULSE);
    CycleClock clock;
    openRtAudio(audio, BLOCK_FRAMES, RTAUDIO_BUFFERS, rtAudioCallback, &clock);
    double const start = now();
    audio.startStream();
    sleepSeconds(SETTLE_SECONDS);
    double const cpuBefore = now(CLOCK_PROCESS_CPUTIME_ID);
    sleepSeconds(RUN_SECONDS - SETTLE_SECONDS);
    double const cpu = now(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
    audio.stopStream();
    audio.closeStream();
    return figuresOf("RtAudio (4 buffers)", start, clock.times(), cpu, RUN_SECONDS - SETTLE_SECONDS);
}

// User and system time of another process, from /proc.
double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name in parentheses may hold spaces, so the fields are read after the last ')';
    // the +2 skips ") ", leaving field 3, the state, first.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long user = 0;
    unsigned long system = 0;
    // Fields 14 and 15 are user and system time, counted in clock ticks and divided by
    // _SC_CLK_TCK.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            user = std::stoul(field);
        if (index == 15) {
            system = std::stoul(field);
            break;
        }
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// pacat reads 512-frame blocks from a pipe that holds exactly one: each write returns when pacat
// has taken the block before, which is its cycle.
Figures measurePacat() {
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends out of pacat; dup2 in startPacat gives it the read end again as
    // descriptor 0, without the flag.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return Figures{"pacat", NAN, NAN, NAN, NAN};
    fcntl(pipeEnds[1], F_SETPIPE_SZ, int(BLOCK_FRAMES * 8));
    double const start = now();
    pid_t const pid = startPacat(pipeEnds[0], BLOCK_FRAMES);
    // The parent keeps only the write end.
    close(pipeEnds[0]);
    std::vector<char> const block(BLOCK_FRAMES * 8, 0);
    CycleClock clock;
    double cpuBefore = -1;
    double cpuWindowStart = 0;
    // This first block fills the pipe; from then on, each write in the loop returns only when
    // pacat has read the block before.
    if (write(pipeEnds[1], block.data(), block.size()) < 0)
        perror("write");
    while (now() - start < RUN_SECONDS) {
        if (write(pipeEnds[1], block.data(), block.size()) < 0)
            break;
        clock.tick();
        // The CPU window opens at the first tick after the settling second and measures pacat's
        // time, not this process's.
        if (cpuBefore < 0 && now() - start >= SETTLE_SECONDS) {
            cpuBefore = processCpuSeconds(pid);
            cpuWindowStart = now();
        }
    }
    double const cpu = processCpuSeconds(pid) - cpuBefore;
    double const window = now() - cpuWindowStart;
    // Closing the write end gives pacat end of input; SIGTERM then stops it, and waitpid reaps it.
    close(pipeEnds[1]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return figuresOf("pacat (from launch)", start, clock.times(), cpu, window);
}

}  // namespace

int main() {
    // The private server lives until main returns, across all four measurements.
    zul::preferences::testing::PulseServer server;
    // Started after the open stream has played zeros for a while, and right after the open.
    std::vector<Figures> const all{measurePurnisel("Purnisel", 0.5), measurePurnisel("Purnisel (start at open)", 0),
                                   measureRtAudio(), measurePacat()};
    // One block lasts 512 × 1000 / 48000 = 10.667 ms.
    std::printf("%u frames at %u Hz (one block %.3f ms)\n", BLOCK_FRAMES, RATE, BLOCK_FRAMES * 1000.0 / RATE);
    std::printf("%-26s %18s %14s %14s %12s\n", "", "start->cycle ms", "interval ms", "interval sd ms", "CPU ms/s");
    for (Figures const& f : all)
        std::printf("%-26s %18.2f %14.3f %14.3f %12.2f\n", f.name, f.startToFirstCycleMs, f.meanIntervalMs,
                    f.intervalSdMs, f.cpuMsPerSecond);
    // The Purnisel run that idled first is the baseline; the loop starts at 2, comparing it only
    // with RtAudio and pacat.
    Figures const& ours = all[0];
    for (size_t i = 2; i < all.size(); ++i)
        std::printf("Purnisel / %s: interval sd %.2fx, CPU %.2fx\n", all[i].name, ours.intervalSdMs / all[i].intervalSdMs,
                    ours.cpuMsPerSecond / all[i].cpuMsPerSecond);
    return 0;
}
