#pragma once

// The fixture of the audio thread tests: a device opened over the fake PCM that drives a
// RampCycle, and the recording of what the fake PCM played, decoded by sox.

#include "AudioThreadRun.h"
#include "CapturedOutput.h"
#include "KorvalaTestHost.h"

#include "engine/IoDevice.h"
#include "engine/host/HostControl.h"

#include "base/core/IOException.h"

#include "TempDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace engine::alsa::testing {


struct Format {
    char const* name;
    char const* soxEncoding;  // how sox reads the recorded bytes
};

inline Format const FORMATS[] = {
    {"S16_LE", "-e signed-integer -b 16 -L"},   {"S16_BE", "-e signed-integer -b 16 -B"},
    {"U16_LE", "-e unsigned-integer -b 16 -L"}, {"U16_BE", "-e unsigned-integer -b 16 -B"},
    {"S32_LE", "-e signed-integer -b 32 -L"},   {"S32_BE", "-e signed-integer -b 32 -B"},
    {"U32_LE", "-e unsigned-integer -b 32 -L"}, {"U32_BE", "-e unsigned-integer -b 32 -B"},
    {"FLOAT_LE", "-e floating-point -b 32 -L"}, {"S24_3LE", "-e signed-integer -b 24 -L"},
    {"S24_3BE", "-e signed-integer -b 24 -B"},  {"U24_3LE", "-e unsigned-integer -b 24 -L"},
    {"U24_3BE", "-e unsigned-integer -b 24 -B"},
};

inline char const* const ACCESS_MODES[] = {"RW_INTERLEAVED", "RW_NONINTERLEAVED", "MMAP_INTERLEAVED", "MMAP_NONINTERLEAVED"};

inline bool isReadWrite(std::string const& access) { return access.rfind("RW_", 0) == 0; }

struct Wishes {
    int32_t inputs;
    int32_t outputs;
    int32_t blockSize;
    bool approximateTiming;
    double rate = 96000;
};

class AlsaAudioThread : public KorvalaTestHost {
protected:
    ~AlsaAudioThread() override {
        if (mDevice) {
            mDevice->close();
            mDevice->setEngineCycle(nullptr);
        }
    }

    // A device opened on the fake PCM with these settings, driving mCycle once started.
    base::core::SmartPtr<engine::IoDevice> open(std::string const& settings, Wishes const& wishes) {
        mAlsa.setPcm(settings);
        return openConfigured(wishes);
    }

    // A device on whatever the test's ALSA configuration makes of hw:0,0, driving mCycle, not
    // opened yet.
    base::core::SmartPtr<engine::IoDevice> createConfigured(Wishes const& wishes) {
        auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
        record.setInputCount(wishes.inputs);
        record.setOutputCount(wishes.outputs);
        record.setSampleRate(wishes.rate);
        record.setBlockSize(wishes.blockSize);
        record.setApproximateTiming(wishes.approximateTiming);
        mDevice = createDevice();
        mDevice->setEngineCycle(&mCycle);
        return mDevice;
    }

    // The same, opened.
    base::core::SmartPtr<engine::IoDevice> openConfigured(Wishes const& wishes) {
        engine::host::testing::CapturedOutput quiet;
        createConfigured(wishes);
        try {
            mDevice->doOpen();
        } catch (base::core::IOException const& failure) {
            quiet.stop();
            ADD_FAILURE() << "open failed: " << failure.getMessage().getStdString() << "\n" << quiet.out();
            throw;
        }
        quiet.stop();
        engine::host::takeCalls();
        mOpenEvents = mAlsa.takePcmEvents();
        return mDevice;
    }

    // Opens the device again and runs it for a few cycles of cycle: whether they came.
    bool opensAndRunsAgain(RampCycle& cycle) {
        mDevice->setEngineCycle(&cycle);
        mDevice->doOpen();
        mDevice->start();
        bool const ran = cycle.waitForCycles(4);
        mDevice->close();
        return ran;
    }

    // Closes the device, opens it again and runs it for a few cycles, quietly: what went wrong, or
    // empty.
    std::string reopenFailure() {
        mDevice->close();
        RampCycle again;
        engine::host::testing::CapturedOutput quiet;
        bool const ran = opensAndRunsAgain(again);
        quiet.stop();
        return ran ? std::string() : "no cycle after a reopen: " + again.deathMessage();
    }

    std::string recordPath() const { return mAlsa.file("played.raw"); }

    // The recording decoded by sox into 32-bit signed samples.
    std::vector<int32_t> decodeRecording(Format const& format, int channels) {
        std::string const decoded = mAlsa.file("decoded.raw");
        std::string const command = std::string("sox -V1 -D -t raw -r 96000 -c ") + std::to_string(channels) + " " +
                                    format.soxEncoding + " '" + recordPath() + "' -t raw -e signed-integer -b 32 -L '" +
                                    decoded + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string const bytes = base::core::testing::readFileBytes(decoded);
        std::vector<int32_t> samples(bytes.size() / 4);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = int32_t(uint32_t(uint8_t(bytes[4 * i])) | uint32_t(uint8_t(bytes[4 * i + 1])) << 8 |
                                 uint32_t(uint8_t(bytes[4 * i + 2])) << 16 | uint32_t(uint8_t(bytes[4 * i + 3])) << 24);
        return samples;
    }

    std::vector<std::string> pcmEvents() {
        std::vector<std::string> events;
        for (std::string const& event : mAlsa.takePcmEvents())
            if (event.find("hw_params") == std::string::npos)
                events.push_back(event);
        return events;
    }

    RampCycle mCycle;
    base::core::SmartPtr<engine::IoDevice> mDevice;
    std::vector<std::string> mOpenEvents;
};

// The log line (as describe gives it) of a stop that lets go of a thread waiting for its peer.
inline bool isLetGoLine(std::string const& line) {
    return line.rfind("error ALSA: error: the audio thread did not stop within 500 ms", 0) == 0;
}

// Frames of the recording from which on it must hold the ramp: a read/write stream starts
// before its first write and plays what the ring held for the few frames in between (more on a
// loaded machine; see firstRampMismatch).
inline constexpr std::size_t LEAD_IN_FRAMES = 256;

// Where frame j of the recording differs from the ramp as the device plays it: in read/write
// mode a starting stream gets a period of silence ahead of the engine's first, so the recording
// is silent for a period and then lags the engine by one period.
inline std::string firstRampMismatch(std::vector<int32_t> const& samples, int channels, bool readWrite, uint64_t period,
                              std::size_t fromFrame) {
    std::size_t const frames = samples.size() / std::size_t(channels);
    auto const isSilent = [&](std::size_t j) {
        for (int c = 0; c < channels; ++c)
            if (samples[j * std::size_t(channels) + std::size_t(c)] != 0)
                return false;
        return true;
    };
    // On a loaded machine the lead-in may run on into the silent period: it ends at its latest
    // halfway through it.
    std::size_t start = fromFrame;
    while (readWrite && start < period / 2 && start < frames && !isSilent(start))
        ++start;
    for (std::size_t j = start; j < frames; ++j) {
        bool const silent = readWrite && j < period;
        uint64_t const engineFrame = readWrite && !silent ? j - period : j;
        for (int c = 0; c < channels; ++c) {
            int32_t const expected = silent ? 0 : rampValue(engineFrame, unsigned(c)) * 65536;
            int32_t const got = samples[j * std::size_t(channels) + std::size_t(c)];
            if (got != expected)
                return "frame " + std::to_string(j) + " channel " + std::to_string(c) + ": " + std::to_string(got) +
                       " != " + std::to_string(expected);
        }
    }
    return "";
}

// How often the PCM of that direction ("playback" or "capture") went through an underrun or an
// overrun, as its events since the open tell: each recovery prepares it again, each suspend is
// one, and with report_late it says so itself each time the hardware runs past the application
// (which a thread held up on a loaded machine may not even see).
inline int reportedUnderruns(std::vector<std::string> const& events, std::string const& direction) {
    int count = 0;
    for (std::string const& event : events)
        for (char const* what : {" prepare", " suspend", " late"})
            count += event == direction + what;
    return count;
}

// What a recording of the ramp must hold even on a loaded machine, from the given frame on: before
// the ramp only what a read/write stream plays before its first write, then the engine's frames
// from the first in their order, each once. An underrun breaks
// that: the hardware plays what the ring held (stale frames, silence, or memory never written)
// and the ramp goes on from a later frame. Such breaks are allowed only when the PCM reported an
// underrun (a thread held up on a loaded machine causes several breaks in one). Where it does not
// hold, or empty.
inline std::string firstUnexplainedBreak(std::vector<int32_t> const& samples, int channels, std::size_t fromFrame,
                                         int reportedUnderruns) {
    std::size_t const frames = samples.size() / std::size_t(channels);
    if (frames <= fromFrame)
        return "only " + std::to_string(frames) + " frames recorded";
    bool started = false;
    bool inBreak = false;
    uint64_t next = 0;
    std::size_t firstBreak = 0;
    int breaks = 0;
    for (std::size_t j = fromFrame; j < frames; ++j) {
        int32_t const* frame = &samples[j * std::size_t(channels)];
        bool silent = true;
        for (int c = 0; c < channels; ++c)
            silent = silent && frame[c] == 0;
        uint64_t const rampFrame = rampFrameOf(frame[0] / 65536);
        bool isRampFrame = !silent;
        for (int c = 0; c < channels && isRampFrame; ++c)
            isRampFrame = frame[c] == rampValue(rampFrame, unsigned(c)) * 65536;
        if (!started) {
            if (!isRampFrame)
                continue;
            started = true;
            next = 0;
        }
        // The ramp goes on: the next frame, or after a break a later one (frames lost there; the
        // stale frames played in it are earlier ones).
        bool const goesOn = isRampFrame && (rampFrame == next % 65536 ||
                                            (inBreak && (rampFrame + 65536 - next % 65536) % 65536 < 32768));
        if (goesOn) {
            next = rampFrame + 1;
            inBreak = false;
            continue;
        }
        if (!inBreak && breaks++ == 0)
            firstBreak = j;
        inBreak = true;
    }
    if (!started)
        return "nothing but silence recorded";
    if (breaks > 0 && reportedUnderruns == 0)
        return std::to_string(breaks) + " breaks in the ramp from frame " + std::to_string(firstBreak) +
               " on, and no underrun reported";
    return "";
}

// Captured frames that are not the ones after the last are allowed only where the PCM reported an
// overrun.
inline bool captureBreaksExplained(RampCycle const& cycle, std::vector<std::string> const& events) {
    return cycle.captureBreaks() == 0 || reportedUnderruns(events, "capture") > 0;
}

}  // namespace engine::alsa::testing
