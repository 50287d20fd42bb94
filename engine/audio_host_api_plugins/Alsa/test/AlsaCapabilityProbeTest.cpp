// What Korvala's probe reports about the selected device, over fake PCMs with the restrictions
// of real hardware: channels, the table rates both directions support, the block sizes both
// directions and the host accept, and what is kept when one side fails.

#include "CapturedOutput.h"
#include "KorvalaTestHost.h"

#include "engine/host/HostControl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine::alsa::testing {
namespace {

using engine::host::setBlockSizeFilter;
using engine::host::takeCalls;
using engine::host::testing::CapturedOutput;
using engine::host::testing::describe;

// x & (x - 1) clears the lowest set bit, so the result is zero only when at most one bit is set:
// 64 & 63 is 0 and 64 is kept, while 96 & 95 is 64 and 96 is refused.
bool powersOfTwo(int frames) { return (frames & (frames - 1)) == 0; }
bool every(int) { return true; }
bool nothing(int) { return false; }
// Keeps 32, 64, 96 and 128 and refuses 160, so 256 is never among the kept sizes.
bool upTo128InStepsOf32(int frames) { return frames <= 128 && frames % 32 == 0; }

// The sizes expected when the filter passes powers of two and the fake PCM sets no period limits.
std::vector<int32_t> const POWERS_OF_TWO = {32, 64, 128, 256, 512, 1024, 2048};
// Prefix of an expected log line for a failed direction; the probe's own message follows it.
std::string const INPUT_ERROR = "error Error scanning ALSA input device metadata for device hw:0,0: ";
std::string const OUTPUT_ERROR = "error Error scanning ALSA output device metadata for device hw:0,0: ";

// One probe case: the fake PCM settings, the host's block-size filter, and the expected rates,
// sizes, default size and log lines that follow the scanning line.
struct ProbeCase {
    char const* name;
    char const* settings;
    bool (*blockSizes)(int);
    std::optional<std::vector<double>> rates;  // empty: a null list
    std::vector<int32_t> sizes;
    // 256 when 256 is kept, and -1 when other sizes are kept but 256 is not.
    int32_t defaultSize;
    std::vector<std::string> errors;
};

// In "what both sides support", capture rates {44100, 48000, 96000} meet playback rates {48000,
// 96000, 192000} in {48000, 96000}, and periods {64, 256, 1024} meet {256, 512, 1024} in {256,
// 1024}. When no size is kept, or set_periods fails on both sides, the list falls back to {256}
// with an error line, and the rates found earlier stay.
ProbeCase const PROBE_CASES[] = {
    {"both sides alike", "rates [ 44100 48000 96000 ]", powersOfTwo, std::vector<double>{44100, 48000, 96000},
     POWERS_OF_TWO, 256, {}},
    {"what both sides support",
     "formats [ FLOAT_LE ] channels [ 2 ]\n"
     "capture { rates [ 44100 48000 96000 ] period_frames [ 64 256 1024 ] }\n"
     "playback { rates [ 48000 96000 192000 ] period_frames [ 256 512 1024 ] }",
     every, std::vector<double>{48000, 96000}, {256, 1024}, 256, {}},
    {"capture side cannot be opened", "capture { open_error -19 }\nplayback { rates [ 48000 ] }", powersOfTwo,
     std::vector<double>{48000}, POWERS_OF_TWO, 256,
     {INPUT_ERROR + "ALSA: error: snd_pcm_open(\"hw:0,0\"): No such device"}},
    {"playback side cannot be opened", "playback { open_error -19 }\ncapture { rates [ 96000 ] }", powersOfTwo,
     std::vector<double>{96000}, POWERS_OF_TWO, 256,
     {OUTPUT_ERROR + "ALSA: error: snd_pcm_open(\"hw:0,0\"): No such device"}},
    {"every kept size below 256", "", upTo128InStepsOf32, std::vector<double>{44100, 48000, 96000},
     {32, 64, 96, 128}, -1, {}},
    {"no table rate on either side", "rates [ 8000 22050 ]", powersOfTwo, std::nullopt, POWERS_OF_TWO, 256, {}},
    {"the host takes no size", "", nothing, std::vector<double>{44100, 48000, 96000}, {256}, 256,
     {"error Could not find any supported block sizes for ALSA device"}},
    {"two periods refused: the rates found before stay", "periods_min 3", powersOfTwo,
     std::vector<double>{44100, 48000, 96000}, {256}, 256,
     {INPUT_ERROR + "ALSA: snd_pcm_hw_params_set_periods: Invalid argument",
      OUTPUT_ERROR + "ALSA: snd_pcm_hw_params_set_periods: Invalid argument",
      "error Could not find any supported block sizes for ALSA device"}},
};

// Empty subclass that only gives TEST_F a fixture name.
class AlsaCapabilityProbe : public KorvalaTestHost {};

TEST_F(AlsaCapabilityProbe, ReportsWhatBothDirectionsAndTheHostAccept) {
    for (ProbeCase const& c : PROBE_CASES) {
        SCOPED_TRACE(c.name);
        // Each case sets its PCM and filter before selecting the device, so the probe sees only
        // this case's settings.
        mAlsa.setPcm(c.settings);
        setBlockSizeFilter(c.blockSizes);
        auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
        // Capture starts only now, so lines logged by selectDevice are not compared.
        CapturedOutput output;
        mPlugin->updateDeviceCapabilities(&record);
        output.stop();

        std::vector<std::string> expectedLog = {"info scanning: hw:0,0"};
        expectedLog.insert(expectedLog.end(), c.errors.begin(), c.errors.end());
        EXPECT_EQ(describe(output.logLines()), expectedLog);
        // An ASSERT inside this loop returns from the whole test, so the remaining cases are
        // skipped as well.
        if (c.rates) {
            ASSERT_TRUE(record.getSupportedSampleRates());
            EXPECT_EQ(record.getSupportedSampleRates()->toVector(), *c.rates);
        } else {
            EXPECT_FALSE(record.getSupportedSampleRates());
        }
        // The block-size list is never null, even when the host keeps no size.
        ASSERT_TRUE(record.getSupportedBlockSizes());
        EXPECT_EQ(record.getSupportedBlockSizes()->toVector(), c.sizes);
        EXPECT_EQ(record.getDefaultBlockSize(), c.defaultSize);
    }
}

// Channel counts and latencies come side by side; each list is held once by the plug-in during
// its call and afterwards only by the host.
TEST_F(AlsaCapabilityProbe, ReportsChannelsLatenciesAndListsInOrder) {
    // The input count follows channels_max (6), and the output count is the highest listed channel
    // count (4).
    mAlsa.setPcm("capture { channels_max 6 }\nplayback { channels [ 2 4 ] }");
    setBlockSizeFilter(powersOfTwo);
    auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
    CapturedOutput output;
    mPlugin->updateDeviceCapabilities(&record);
    output.stop();
    // "count 7" is the length of POWERS_OF_TWO; "refs 1" is the reference count seen during each
    // setter call.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"setInputCount 6", "setActiveInputLatency 0", "setOutputCount 4",
                                                     "setActiveOutputLatency 0", "setSupportedSampleRates count 3 refs 1",
                                                     "setSupportedBlockSizes 256 count 7 refs 1"}));
    EXPECT_EQ(record.getSupportedSampleRates()->getRefCount(), 1);
    EXPECT_EQ(record.getSupportedBlockSizes()->getRefCount(), 1);
}

// A device another program holds is asked for once more with mode 0x100.
TEST_F(AlsaCapabilityProbe, ABusyDeviceIsOpenedOnTheSecondAttempt) {
    // The fake reports the PCM as busy unless it is opened with mode 256.
    mAlsa.setPcm("busy_unless_mode 256");
    setBlockSizeFilter(powersOfTwo);
    auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
    // Discards the events from selectDevice, so only the probe's opens and closes are compared.
    mAlsa.takePcmEvents();
    CapturedOutput output;
    mPlugin->updateDeviceCapabilities(&record);
    output.stop();
    EXPECT_EQ(describe(output.logLines()), std::vector<std::string>{"info scanning: hw:0,0"});
    // Each direction fails once with mode 0, succeeds with mode 256, and is closed once.
    EXPECT_EQ(mAlsa.takePcmEvents(), (std::vector<std::string>{"capture open mode=0", "capture open mode=256",
                                                               "capture close", "playback open mode=0",
                                                               "playback open mode=256", "playback close"}));
    EXPECT_EQ(record.getSupportedBlockSizes()->toVector(), POWERS_OF_TWO);
}

// Whatever the host throws while a direction is probed (a failed allocation, an error of its own),
// the probe's PCM is closed again; the failure is logged and the probe goes on.
TEST_F(AlsaCapabilityProbe, ClosesItsPcmWhateverTheHostThrows) {
    struct Case {
        char const* name;
        bool (*blockSizes)(int);
        char const* logged;
    } const cases[] = {
        {"out of memory", [](int) -> bool { throw std::bad_alloc(); }, "std::bad_alloc"},
        {"the host's own error", [](int) -> bool { throw std::runtime_error("host refuses"); }, "host refuses"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        setBlockSizeFilter(c.blockSizes);
        auto& record = selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
        mAlsa.takePcmEvents();
        CapturedOutput output;
        mPlugin->updateDeviceCapabilities(&record);
        output.stop();
        // Reset so that the throwing filter cannot run outside the probe in the next case.
        setBlockSizeFilter(nullptr);
        std::vector<std::string> const events = mAlsa.takePcmEvents();
        for (char const* direction : {"capture", "playback"}) {
            // Every open is compared with its close; a PCM left open after the throw would make
            // the counts differ.
            long const opened = std::count(events.begin(), events.end(), std::string(direction) + " open mode=0");
            long const closed = std::count(events.begin(), events.end(), std::string(direction) + " close");
            EXPECT_EQ(opened, closed) << direction;
        }
        // Checks the raw output for the exception's what() text, whatever form the log line takes.
        std::string const log = output.out();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(AlsaCapabilityProbe, InitPreparesAlsaThenProbesTheSelectedDevice) {
    mPlugin->init();
    // Without a selected device, init only prepares alsa-lib and probes nothing.
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"AlsaLibInit"});

    selectDevice(FakeAlsaSystem::DEFAULT_DEVICE_ID);
    CapturedOutput output;
    // With a device selected, the probe runs after the library init and ends with the block-size
    // call.
    mPlugin->init();
    output.stop();
    std::vector<std::string> const calls = takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "AlsaLibInit");
    // rfind(prefix, 0) == 0 is a starts-with test, because the count and default in the call vary.
    EXPECT_EQ(calls.back().rfind("setSupportedBlockSizes", 0), 0u) << calls.back();
}

}  // namespace
}  // namespace engine::alsa::testing
