// What a device record's rate and block size become, and the ones that no PulseAudio stream
// takes: refused by doOpen before libpulse sees them (it asserts on a rate it refuses, which ends
// the host). The opening cases run in a child process, where such an end fails the case.

#include "PurniselDeviceFixture.h"

#include "base/core/IOException.h"

#include <cmath>

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::waitFor;
using testing::PurniselDevice;
using testing::RampCycle;
using testing::pulseThreadCount;
using testing::runInChildProcess;

// Each case builds a device with block size 256 and the given record rate, then reads the rate
// back. Fractions are expected to truncate, so 48000.9 gives 48000. NaN, or anything between -1
// and 1, counts as no rate and gives 44100. Values beyond 32 bits are pinned to the int32 limits:
// 2^32 + 48000 gives 2147483647 and -1e12 gives -2147483648.
TEST_F(PurniselDevice, TakesARecordRateBelowOneHertzAsNoRateChosen) {
    struct Case {
        char const* name;
        double recordRate;
        double expectedRate;
    } const cases[] = {
        {"fraction", 48000.9, 48000},
        {"NaN", std::nan(""), 44100},
        {"half a hertz", 0.5, 44100},
        {"less than a negative hertz", -0.5, 44100},
        {"2^32 + 48000", 4294967296.0 + 48000, 2147483647.0},
        {"hugely negative", -1e12, -2147483648.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact double comparison holds here because every expected rate is a whole number.
        EXPECT_EQ(createDevice(256, 0, c.recordRate)->getSampleRate(), c.expectedRate);
    }
}

// A case counts as playing once the engine has run two cycles; otherwise its outcome is the
// IOException message from doOpen or start. 1e12 is first pinned to 2147483647, so its message
// names that value. NaN and 0.5 open because they fall back to the default rate.
TEST_F(PurniselDevice, OpensOnlyRatesAndBlockSizesThatAStreamTakes) {
    struct Case {
        char const* name;
        int32_t blockSize;
        double recordRate;
        char const* error;  // null: opens and plays
    } const cases[] = {
        {"NaN", 256, std::nan(""), nullptr},
        {"half a hertz", 256, 0.5, nullptr},
        {"largest rate", 256, 384000, nullptr},
        {"largest block", 262144, 48000, nullptr},
        {"negative rate", 256, -48000, "Sample rate of -48000 Hz is not one PulseAudio plays (1 to 384000 Hz)"},
        {"rate beyond the library's", 256, 384001,
         "Sample rate of 384001 Hz is not one PulseAudio plays (1 to 384000 Hz)"},
        {"rate beyond 32 bits", 256, 1e12,
         "Sample rate of 2147483647 Hz is not one PulseAudio plays (1 to 384000 Hz)"},
        {"block beyond the stream's buffer", 262145, 48000,
         "Block size of 262145 frames is more than a PulseAudio stream holds (at most 262144)"},
        {"2^28 frames", 1 << 28, 48000,
         "Block size of 268435456 frames is more than a PulseAudio stream holds (at most 262144)"},
        {"INT32_MAX frames", INT32_MAX, 48000,
         "Block size of 2147483647 frames is more than a PulseAudio stream holds (at most 262144)"},
    };
    // Only the child process ends if libpulse asserts on a value it refuses; the parent then sees
    // a failed case instead of a dead test run.
    auto const result = runInChildProcess([&]() -> std::string {
        std::string failures;
        for (Case const& c : cases) {
            RampCycle cycle;
            SmartPtr<engine::IoDevice> device = createDevice(c.blockSize, 0, c.recordRate);
            device->setEngineCycle(&cycle);
            std::string outcome;
            try {
                device->doOpen();
                device->start();
                // waitFor returns false on timeout, so a device that opens but never runs its
                // engine is told apart from a refusal.
                outcome = waitFor([&] { return cycle.cycles() >= 2; }) ? "plays" : "opens but plays nothing";
            } catch (base::core::IOException const& exception) {
                outcome = exception.getMessage().getStdString();
            }
            // close runs on both the success and the refusal path. After it, no loop thread may
            // remain, even for a device whose open was refused.
            device->close();
            // A null error means the case must reach "plays".
            std::string const expected = c.error ? c.error : "plays";
            if (outcome != expected)
                failures += std::string(c.name) + ": " + outcome + "\n";
            if (pulseThreadCount() != 0)
                failures += std::string(c.name) + ": a loop thread is left\n";
        }
        return failures;
    });
    EXPECT_TRUE(result.passed()) << result.describe();
}

}  // namespace
}  // namespace zul::preferences
