// Start to first sound: the time from the start call until the first sample of the first block
// is heard on the null sink's monitor, for Purnisel, pacat and RtAudio's PulseAudio API, at 256
// and 512 frames, on one private server, the three interleaved round by round. Each plays a
// constant non-zero signal into an open, idle stream; a record stream on the monitor with small
// fragments notes when the first non-zero frame arrives (less the frames after it in that fragment).
// Prints the medians and their ratios to pacat's.

#include "BenchSupport.h"
#include "PulseServer.h"

#include "PluginLibrary.h"

#include "engine/IoDevice.h"
#include "zul/preferences/AudioHostApiPlugin.h"
#include "zul/preferences/AudioIoDeviceBase.h"
#include "zul/preferences/CombinedAudioHostApiBase.h"

#include "base/core/SmartPtr.h"

#include <RtAudio.h>
#include <pulse/pulseaudio.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr unsigned RATE = 48000;
constexpr float LEVEL = 0.25f;
constexpr int ROUNDS = 41;
constexpr double IDLE_SECONDS = 0.3;      // how long each stream stands open before its start
constexpr double HEARD_TIMEOUT = 3.0;     // a start not heard by then counts as missing
constexpr unsigned MONITOR_FRAGMENT = 32;  // frames per record fragment

// Listens to testsink.monitor on a loop thread of its own and notes when sound first comes once
// armed, and since when the sink has been silent.
class MonitorListener {
public:
    MonitorListener() : mLoop(pa_threaded_mainloop_new()) {
        pa_threaded_mainloop_start(mLoop);
        pa_threaded_mainloop_lock(mLoop);
        mContext = pa_context_new(pa_threaded_mainloop_get_api(mLoop), "start-to-sound monitor");
        pa_context_set_state_callback(mContext, signalLoop, mLoop);
        pa_context_connect(mContext, nullptr, PA_CONTEXT_NOFLAGS, nullptr);
        while (pa_context_get_state(mContext) != PA_CONTEXT_READY) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(mContext)))
                throw std::runtime_error("monitor context failed");
            pa_threaded_mainloop_wait(mLoop);
        }
        pa_sample_spec const format{PA_SAMPLE_FLOAT32LE, RATE, 2};
        mStream = pa_stream_new(mContext, "monitor", &format, nullptr);
        pa_stream_set_read_callback(mStream, onRead, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = MONITOR_FRAGMENT * 8;
        pa_stream_connect_record(mStream, "testsink.monitor", &attributes, PA_STREAM_ADJUST_LATENCY);
        pa_threaded_mainloop_unlock(mLoop);
    }

    ~MonitorListener() {
        pa_threaded_mainloop_stop(mLoop);
        pa_stream_disconnect(mStream);
        pa_stream_unref(mStream);
        pa_context_disconnect(mContext);
        pa_context_unref(mContext);
        pa_threaded_mainloop_free(mLoop);
    }

    // Waits until the sink has been silent for a while, then listens for the next sound.
    void armAfterSilence() {
        mHeardAt.store(-1);
        mArmed.store(false);
        double const deadline = now() + 5;
        while (now() - mSilentSince.load() < 0.2 && now() < deadline)
            sleepSeconds(0.005);
        mArmed.store(true);
    }

    // When the first sound since arming was played, or NaN when none came in time.
    double waitForSound(double since) {
        while (mHeardAt.load() < 0 && now() - since < HEARD_TIMEOUT)
            sleepSeconds(0.0005);
        double const heard = mHeardAt.load();
        mArmed.store(false);
        return heard < 0 ? NAN : heard;
    }

private:
    static void signalLoop(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

    static void onRead(pa_stream* stream, size_t, void* self) {
        MonitorListener& listener = *static_cast<MonitorListener*>(self);
        double const arrival = now();
        void const* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            if (data)
                listener.scan(static_cast<float const*>(data), bytes / 8, arrival);
            pa_stream_drop(stream);
        }
    }

    void scan(float const* samples, size_t frames, double arrival) {
        for (size_t frame = 0; frame < frames; ++frame) {
            if (samples[2 * frame] == 0 && samples[2 * frame + 1] == 0)
                continue;
            mSilentSince.store(arrival);
            if (mArmed.load() && mHeardAt.load() < 0)
                mHeardAt.store(arrival - double(frames - frame) / RATE);
            return;
        }
    }

    pa_threaded_mainloop* mLoop;
    pa_context* mContext = nullptr;
    pa_stream* mStream = nullptr;
    std::atomic<bool> mArmed{false};
    std::atomic<double> mHeardAt{-1};
    std::atomic<double> mSilentSince{0};
};

class ConstantCycle : public engine::EngineCycle {
public:
    void run(engine::IoDevice&, engine::AudioBuffer const&, engine::AudioBuffer& output, unsigned frames,
             long) override {
        std::fill_n(output.getSamples(), size_t(frames) * size_t(output.getNumChannels()), LEVEL);
    }
};

class PurniselPeer {
public:
    PurniselPeer() : mLibrary(PURNISEL_PLUGIN), mHostApi(new CombinedAudioHostApiBase()), mPlugin(mLibrary.create()) {
        mPlugin->setAudioHostApi(mHostApi.get());
        mPlugin->init();
    }

    double measure(MonitorListener& monitor, unsigned frames) {
        base::core::SmartPtr<AudioIoDeviceBase> const record(
            new AudioIoDeviceBase(base::core::String("pulseaudio"), base::core::String("pulseaudio")));
        record->setBlockSize(int32_t(frames));
        record->setSampleRate(RATE);
        mHostApi->setCurrentDevice(record.get());
        ConstantCycle cycle;
        base::core::SmartPtr<engine::IoDevice> const device(mPlugin->createIoDevice());
        device->setEngineCycle(&cycle);
        device->doOpen();
        sleepSeconds(IDLE_SECONDS);
        monitor.armAfterSilence();
        double const start = now();
        device->start();
        double const heard = monitor.waitForSound(start);
        device->stop();
        device->close();
        return heard - start;
    }

private:
    using AudioIoDeviceBase = zul::preferences::AudioIoDeviceBase;
    using CombinedAudioHostApiBase = zul::preferences::CombinedAudioHostApiBase;
    engine::host::testing::PluginLibrary mLibrary;
    base::core::SmartPtr<CombinedAudioHostApiBase> mHostApi;
    base::core::SmartPtr<zul::preferences::AudioHostApiPlugin> mPlugin;
};

// pacat with a target of two blocks, started and connected beforehand; its start is the moment
// the signal is written into its standard input.
double measurePacat(MonitorListener& monitor, unsigned frames) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return NAN;
    pid_t const pid = startPacat(ends[0], frames);
    close(ends[0]);
    sleepSeconds(IDLE_SECONDS);
    std::vector<float> const signal(size_t(RATE) / 10 * 2, LEVEL);  // 100 ms fit the pipe
    monitor.armAfterSilence();
    double const start = now();
    ssize_t const written = write(ends[1], signal.data(), signal.size() * sizeof(float));
    double const heard = written > 0 ? monitor.waitForSound(start) : NAN;
    close(ends[1]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return heard - start;
}

int rtAudioCallback(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void*) {
    std::fill_n(static_cast<float*>(output), frames * 2, LEVEL);
    return 0;
}

double measureRtAudio(MonitorListener& monitor, unsigned frames, unsigned buffers) {
    RtAudio audio(RtAudio::LINUX_PULSE);
    openRtAudio(audio, frames, buffers, rtAudioCallback, nullptr);
    sleepSeconds(IDLE_SECONDS);
    monitor.armAfterSilence();
    double const start = now();
    audio.startStream();
    double const heard = monitor.waitForSound(start);
    audio.stopStream();
    audio.closeStream();
    return heard - start;
}

// The value below which the given share of the heard times lie (0.5: the median).
double quantile(std::vector<double> values, double share) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    double const position = share * double(values.size() - 1);
    size_t const below = size_t(position);
    size_t const above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (position - double(below));
}

}  // namespace

int main() {
    zul::preferences::testing::PulseServer server;
    MonitorListener monitor;
    PurniselPeer purnisel;
    std::vector<std::string> const names{"Purnisel", "pacat", "RtAudio, 2 buffers", "RtAudio, 4 buffers"};
    std::map<std::pair<std::string, unsigned>, std::vector<double>> times;
    for (int round = 0; round < ROUNDS; ++round) {
        for (unsigned const frames : {256u, 512u}) {
            times[{names[0], frames}].push_back(purnisel.measure(monitor, frames));
            times[{names[1], frames}].push_back(measurePacat(monitor, frames));
            times[{names[2], frames}].push_back(measureRtAudio(monitor, frames, 2));
            times[{names[3], frames}].push_back(measureRtAudio(monitor, frames, 4));
        }
    }
    std::printf("start to first sound, median of %d interleaved rounds at %u Hz (ms; ratio to pacat)\n", ROUNDS, RATE);
    for (unsigned const frames : {256u, 512u}) {
        double const pacat = quantile(times[{names[1], frames}], 0.5);
        std::printf("%u frames (one block %.2f ms)\n", frames, frames * 1000.0 / RATE);
        for (std::string const& name : names) {
            std::vector<double> const& all = times[{name, frames}];
            double const ours = quantile(all, 0.5);
            size_t const missing = size_t(std::count_if(all.begin(), all.end(), [](double v) { return std::isnan(v); }));
            std::printf("  %-20s %8.2f ms  %5.2fx   (quartiles %.2f to %.2f ms)%s\n", name.c_str(), ours * 1000,
                        ours / pacat, quantile(all, 0.25) * 1000, quantile(all, 0.75) * 1000,
                        missing ? (" (" + std::to_string(missing) + " not heard)").c_str() : "");
        }
    }
    return 0;
}
