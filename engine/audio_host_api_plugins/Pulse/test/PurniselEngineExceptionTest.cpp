// An exception from the engine cycle runs on the loop thread, inside libpulse's write callback:
// it must reach the host as the audio thread's death and end the loop, never unwind through the
// library (which ends the process). Each case runs in a child process, where such an end shows as
// a failed case.

#include "PurniselDeviceFixture.h"

#include "base/core/IOException.h"

#include <stdexcept>

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::String;
using base::core::testing::waitFor;
using testing::PurniselDevice;
using testing::pulseThreadCount;
using testing::runInChildProcess;

// An engine that fails in its third cycle with the exception it is given.
class ThrowingCycle : public engine::EngineCycle {
public:
    explicit ThrowingCycle(void (*fail)()) : mFail(fail) {}

    void run(engine::IoDevice&, engine::AudioBuffer const&, engine::AudioBuffer&, unsigned, long) override {
        if (mCycles.fetch_add(1) + 1 == 3)
            mFail();
    }

    int cycles() const { return mCycles.load(); }

private:
    void (*mFail)();
    std::atomic<int> mCycles{0};
};

TEST_F(PurniselDevice, ReportsAnExceptionOfTheEngineCycleOnceAndEndsTheLoop) {
    struct Case {
        char const* name;
        void (*fail)();
        char const* death;
    } const cases[] = {
        {"core exception", [] { throw base::core::IOException(String("The engine gave up")); },
         "IoDevice::audioThreadDied The engine gave up false 0"},
        {"standard exception", [] { throw std::runtime_error("out of voices"); },
         "IoDevice::audioThreadDied out of voices false 0"},
        {"anything else", [] { throw 42; },
         "IoDevice::audioThreadDied Unknown exception on the PulseAudio thread false 0"},
    };
    auto const result = runInChildProcess([&]() -> std::string {
        std::string failures;
        for (Case const& c : cases) {
            ThrowingCycle cycle(c.fail);
            SmartPtr<engine::IoDevice> device = createDevice(128);
            device->setEngineCycle(&cycle);
            device->doOpen();
            device->start();
            std::vector<std::string> deaths;
            bool const ended = waitFor([&] {
                for (std::string const& call : engine::host::takeCalls())
                    if (call.rfind("IoDevice::audioThreadDied", 0) == 0)
                        deaths.push_back(call);
                return !deaths.empty() && pulseThreadCount() == 0;
            });
            int const cycles = cycle.cycles();
            device->close();
            std::string const name = std::string(c.name) + ": ";
            if (!ended)
                failures += name + "the loop did not end, " + std::to_string(deaths.size()) + " deaths reported\n";
            else if (deaths != std::vector<std::string>{c.death})
                failures += name + "deaths reported: " + (deaths.empty() ? std::string("none") : deaths.front()) + "\n";
            if (cycles != 3)
                failures += name + "the engine ran " + std::to_string(cycles) + " cycles\n";
        }
        return failures;
    });
    EXPECT_TRUE(result.passed()) << result.describe();
}

}  // namespace
}  // namespace zul::preferences
