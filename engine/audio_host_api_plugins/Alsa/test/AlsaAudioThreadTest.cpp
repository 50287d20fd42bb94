// Korvala's audio thread over fake PCMs paced in real time: what is played and captured in every
// access mode and format, the ring wrap, recovery from underruns and suspends, the timestamps,
// the failures that end the thread, and its lifetime against the device's.

#include "AudioThreadRun.h"
#include "CapturedOutput.h"
#include "KorvalaTestHost.h"

#include "engine/IoDevice.h"
#include "engine/host/HostControl.h"

#include "base/core/IOException.h"

#include "CoreTestSupport.h"
#include "TempDirectory.h"
#include "WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace engine::alsa::testing {
namespace {

using base::core::SmartPtr;
using engine::host::takeCalls;
using engine::host::testing::CapturedOutput;

struct Format {
    char const* name;
    char const* soxEncoding;  // how sox reads the recorded bytes
};

Format const FORMATS[] = {
    {"S16_LE", "-e signed-integer -b 16 -L"},   {"S16_BE", "-e signed-integer -b 16 -B"},
    {"U16_LE", "-e unsigned-integer -b 16 -L"}, {"U16_BE", "-e unsigned-integer -b 16 -B"},
    {"S32_LE", "-e signed-integer -b 32 -L"},   {"S32_BE", "-e signed-integer -b 32 -B"},
    {"U32_LE", "-e unsigned-integer -b 32 -L"}, {"U32_BE", "-e unsigned-integer -b 32 -B"},
    {"FLOAT_LE", "-e floating-point -b 32 -L"}, {"S24_3LE", "-e signed-integer -b 24 -L"},
    {"S24_3BE", "-e signed-integer -b 24 -B"},  {"U24_3LE", "-e unsigned-integer -b 24 -L"},
    {"U24_3BE", "-e unsigned-integer -b 24 -B"},
};

char const* const ACCESS_MODES[] = {"RW_INTERLEAVED", "RW_NONINTERLEAVED", "MMAP_INTERLEAVED", "MMAP_NONINTERLEAVED"};

bool isReadWrite(std::string const& access) { return access.rfind("RW_", 0) == 0; }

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
    SmartPtr<engine::IoDevice> open(std::string const& settings, Wishes const& wishes) {
        mAlsa.setPcm(settings);
        auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
        record.setInputCount(wishes.inputs);
        record.setOutputCount(wishes.outputs);
        record.setSampleRate(wishes.rate);
        record.setBlockSize(wishes.blockSize);
        record.setApproximateTiming(wishes.approximateTiming);
        CapturedOutput quiet;
        mDevice = createDevice();
        mDevice->setEngineCycle(&mCycle);
        try {
            mDevice->doOpen();
        } catch (base::core::IOException const& failure) {
            quiet.stop();
            ADD_FAILURE() << "open failed: " << failure.getMessage().getStdString() << "\n" << quiet.out();
            throw;
        }
        quiet.stop();
        takeCalls();
        mOpenEvents = mAlsa.takePcmEvents();
        return mDevice;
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
    SmartPtr<engine::IoDevice> mDevice;
    std::vector<std::string> mOpenEvents;
};

// Frames of the recording from which on it must hold the ramp: a read/write stream starts
// before its first write and plays what the ring held for the few frames in between.
constexpr std::size_t LEAD_IN_FRAMES = 256;

// Where frame j of the recording differs from the ramp as the device plays it: in read/write
// mode the first period is written twice to a starting stream, so from the second period on the
// recording lags the engine by one period.
std::string firstRampMismatch(std::vector<int32_t> const& samples, int channels, bool readWrite, uint64_t period,
                              std::size_t fromFrame) {
    std::size_t const frames = samples.size() / std::size_t(channels);
    for (std::size_t j = fromFrame; j < frames; ++j) {
        uint64_t const engineFrame = !readWrite || j < period ? j : j - period;
        for (int c = 0; c < channels; ++c) {
            int32_t const expected = rampValue(engineFrame, unsigned(c)) * 65536;
            int32_t const got = samples[j * std::size_t(channels) + std::size_t(c)];
            if (got != expected)
                return "frame " + std::to_string(j) + " channel " + std::to_string(c) + ": " + std::to_string(got) +
                       " != " + std::to_string(expected);
        }
    }
    return "";
}

struct TransferCase {
    char const* access;
    Format format;
};

std::vector<TransferCase> everyAccessAndFormat() {
    std::vector<TransferCase> cases;
    for (char const* access : ACCESS_MODES)
        for (Format const& format : FORMATS)
            cases.push_back({access, format});
    return cases;
}

std::string caseName(::testing::TestParamInfo<TransferCase> const& info) {
    return std::string(info.param.access) + "_" + info.param.format.name;
}

class AlsaAudioThreadTransfer : public AlsaAudioThread, public ::testing::WithParamInterface<TransferCase> {};

constexpr int32_t PERIOD = 2048;
constexpr uint64_t RUN_PERIODS = 8;

// What the fake PCM played, decoded independently, is the engine's ramp sample for sample.
TEST_P(AlsaAudioThreadTransfer, PlaysTheRampExactly) {
    TransferCase const& c = GetParam();
    open(std::string("access [ ") + c.access + " ] formats [ " + c.format.name + " ] rates [ 96000 ] record \"" +
             recordPath() + "\"",
         {0, 2, PERIOD, false});
    mDevice->start();
    ASSERT_TRUE(mCycle.waitForCycles(RUN_PERIODS)) << mCycle.deathMessage();
    mDevice->stop();
    std::vector<int32_t> const samples = decodeRecording(c.format, 2);
    ASSERT_GE(samples.size() / 2, std::size_t(PERIOD) * 3);
    bool const readWrite = isReadWrite(c.access);
    EXPECT_EQ(firstRampMismatch(samples, 2, readWrite, PERIOD, readWrite ? LEAD_IN_FRAMES : 0), "");
    EXPECT_EQ(mCycle.deathMessage(), "");
}

// Captured frames reach the engine as the fake PCM made them, through the host's copy and
// through a copy of the test's own channel map in two parts.
TEST_P(AlsaAudioThreadTransfer, CapturesThePatternIntoTheMappedChannels) {
    TransferCase const& c = GetParam();
    open(std::string("access [ ") + c.access + " ] formats [ " + c.format.name + " ] rates [ 96000 ]",
         {3, 0, PERIOD, true});
    // Engine channel 0 takes device channel 2, 1 is skipped (negative), 2 takes 0, 3 is skipped
    // (no such device channel); the entries past the buffer's four channels are not served.
    mCycle.mapCapture({2, -1, 0, 3, 1, 1}, 4, 100);
    mDevice->start();
    ASSERT_TRUE(mCycle.waitForCycles(4)) << mCycle.deathMessage();
    mDevice->stop();
    EXPECT_EQ(mCycle.captureMismatches(), 0u) << mCycle.firstMismatch();
}

INSTANTIATE_TEST_SUITE_P(EveryAccessModeAndFormat, AlsaAudioThreadTransfer, ::testing::ValuesIn(everyAccessAndFormat()),
                         caseName);

// A ring of three periods, each direction on its own, the capture also copied in two parts split
// inside the period. (alsa-lib's external PCMs keep a whole number of periods in the ring, so a
// period never straddles its end here.)
TEST_F(AlsaAudioThread, WrapsAroundARingOfThreePeriods) {
    for (char const* access : {"MMAP_INTERLEAVED", "MMAP_NONINTERLEAVED"})
        for (bool const capture : {true, false}) {
            SCOPED_TRACE(std::string(access) + (capture ? " capture" : " playback"));
            RampCycle cycle;
            std::remove(recordPath().c_str());
            open(std::string("access [ ") + access +
                     " ] formats [ S24_3LE ] channels [ 2 ] rates [ 96000 ] period_frames [ 1024 ] "
                     "buffer_frames_min 3072 buffer_frames_max 3072 record \"" +
                     recordPath() + "\"",
                 {capture ? 2 : 0, capture ? 0 : 2, 1024, capture});
            for (std::string const& event : mOpenEvents)
                if (event.find("hw_params") != std::string::npos)
                    EXPECT_NE(event.find("period=1024 buffer=3072"), std::string::npos) << event;
            mDevice->setEngineCycle(&cycle);
            cycle.mapCapture({1, 0}, 2, 700);
            mDevice->start();
            ASSERT_TRUE(cycle.waitForCycles(8)) << cycle.deathMessage();
            mDevice->close();
            EXPECT_EQ(cycle.captureMismatches(), 0u) << cycle.firstMismatch();
            if (capture)
                continue;
            std::vector<int32_t> const samples = decodeRecording(FORMATS[9], 2);
            ASSERT_GE(samples.size() / 2, 1024u * 4);
            EXPECT_EQ(firstRampMismatch(samples, 2, false, 1024, 0), "");
        }
}

}  // namespace
}  // namespace engine::alsa::testing
