// What the null sink's monitor hears once the device starts: the engine's first block from its
// first frame, and after it every frame once, whatever the open stream played before; and a
// silenceOutput from a host thread while the engine plays silences only what is still to be
// written of the last block, never a block the engine is filling.

#include "PurniselDeviceFixture.h"

#include <thread>

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::testing::waitFor;
using testing::MonitorRecorder;
using testing::PurniselDevice;
using testing::rampBreaks;
using testing::recordedRamp;
using testing::soundingFrames;

TEST_F(PurniselDevice, StartsWithTheEnginesFirstBlockAndPlaysEveryFrameOnceAfterIt) {
    for (int32_t const blockSize : {256, 512}) {
        SCOPED_TRACE(blockSize);
        testing::RampCycle cycle;
        MonitorRecorder monitor(mServer);
        SmartPtr<engine::IoDevice> device = createDevice(blockSize);
        device->setEngineCycle(&cycle);
        device->doOpen();
        // Long enough open for the stream to have queued its zeros.
        ASSERT_TRUE(waitFor([&] { return monitor.frames() >= 4800; }));
        device->start();
        ASSERT_TRUE(waitFor([&] { return soundingFrames(monitor.samples()) >= 24000; }));
        device->close();
        // A starved sink may insert silence, which only delays the ramp; a frame lost or played
        // twice breaks it.
        std::vector<uint32_t> const ramp = recordedRamp(monitor.samples());
        ASSERT_FALSE(ramp.empty());
        EXPECT_EQ(ramp.front(), 1u);
        auto const breaks = rampBreaks(ramp);
        EXPECT_TRUE(breaks.empty()) << breaks.size() << " breaks, the first at " << breaks.front().first
                                    << " by " << breaks.front().second;
    }
}

TEST_F(PurniselDevice, SilencesOutputFromAHostThreadOnlyBetweenEngineBlocks) {
    int32_t const blockSize = 128;
    MonitorRecorder monitor(mServer);
    SmartPtr<engine::IoDevice> device = createDevice(blockSize);
    device->doOpen();
    ASSERT_TRUE(waitFor([&] { return monitor.frames() >= 4800; }));  // the recorder hears the start
    device->start();
    std::thread host([&] {
        for (int call = 0; call < 200; ++call) {
            int const cycles = mCycle.cycles();
            device->silenceOutput();
            waitFor([&] { return mCycle.cycles() > cycles; });
        }
    });
    host.join();
    ASSERT_TRUE(waitFor([&] { return soundingFrames(monitor.samples()) >= 200 * blockSize; }));
    device->close();
    // Silenced frames are the rest of a block written before: the ramp goes on at the start of the
    // next block, less than a block later.
    std::vector<uint32_t> const ramp = recordedRamp(monitor.samples());
    ASSERT_FALSE(ramp.empty());
    EXPECT_EQ(ramp.front(), 1u);
    for (auto const& [index, step] : rampBreaks(ramp)) {
        EXPECT_GT(step, 1) << "at " << index;
        EXPECT_LE(step, blockSize) << "at " << index;
        EXPECT_EQ((ramp[index] - 1) % uint32_t(blockSize), 0u) << "resumed inside a block at " << index;
    }
}

}  // namespace
}  // namespace zul::preferences
