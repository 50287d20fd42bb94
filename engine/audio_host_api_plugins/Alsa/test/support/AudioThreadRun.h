#pragma once

// Running Korvala's audio thread over the fake PCM: an engine cycle that plays a known ramp and
// checks what capture delivers against the fake PCM's pattern, and the sample values both use.

#include "engine/AudioBuffer.h"
#include "engine/IoDevice.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace engine::alsa::testing {

// The playback ramp at 16-bit scale: exactly representable in every device format.
int32_t rampValue(uint64_t frame, unsigned channel);
// The frame of channel 0 whose ramp value this is (the ramp repeats every 65536 frames).
uint64_t rampFrameOf(int32_t value);
// What the fake PCM captures, at 16-bit scale.
int32_t capturePattern(uint64_t frame, unsigned channel);
// The frame of channel 0 whose capture value this is (the pattern repeats every 65536 frames).
uint64_t captureFrameOf(int32_t value);

// Threads of this process named name (every thread for an empty name).
int threadCount(std::string const& name = std::string());
// True once a thread of this process named name has slept in a futex wait for `sustained` without
// a break (a wait on a peer that does not answer, not a passing lock), false at the deadline.
bool waitUntilThreadWaitsOnAFutex(std::string const& name, std::chrono::milliseconds sustained,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(5));

// The engine's work: plays the ramp and checks the captured frames, on the audio thread.
class RampCycle : public engine::EngineCycle {
public:
    // Capture is also copied through copyInputToBuffer with these channel indices into a buffer of
    // that many channels, in two parts split at splitFrame, and checked (a skipped channel keeps
    // its sentinel). Empty: only the host's own copy is checked.
    void mapCapture(std::vector<int32_t> const& indices, int32_t bufferChannels, uint32_t splitFrame);
    // Called on the audio thread at the end of every cycle (with the cycle's number, from 1).
    void setOnCycle(void (*hook)(uint64_t cycle)) { mOnCycle = hook; }

    void run(engine::IoDevice& device, engine::AudioBuffer const& input, engine::AudioBuffer& output,
             unsigned frames, long timestampNs) override;
    void audioThreadDied(engine::IoDevice& device, base::core::String const& message) override;

    uint64_t cycles() const { return mCycles.load(); }
    bool waitForCycles(uint64_t count) const;
    // Read after the thread has been joined. Each captured frame is taken for the frame of the
    // pattern its channel 0 holds: the other channels, and the mapped copy, must match it
    // (mismatches). A frame that is not the one after the last is a break in the capture (frames
    // lost to an overrun, or a stream started again by a recovery): captureBreaks counts them.
    uint64_t captureMismatches() const { return mCaptureMismatches; }
    uint64_t captureBreaks() const { return mCaptureBreaks; }
    std::string firstMismatch() const;
    // Timestamp and CLOCK_MONOTONIC at the cycle, of the first cycles.
    struct Stamp {
        long timestamp;
        long now;
    };
    std::vector<Stamp> const& stamps() const { return mStamps; }
    std::string deathMessage() const;
    bool waitForDeath(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void check(int32_t got, int32_t expected, uint64_t frame, unsigned channel, char const* where);

    std::atomic<uint64_t> mCycles{0};
    uint64_t mNextCaptureFrame = 0;
    uint64_t mFramesOut = 0;
    uint64_t mCaptureMismatches = 0;
    uint64_t mCaptureBreaks = 0;
    // The first mismatch, kept without allocating on the audio thread.
    struct Mismatch {
        char const* where;
        uint64_t frame;
        unsigned channel;
        int32_t got;
        int32_t expected;
    } mFirstMismatch{};
    std::vector<Stamp> mStamps = std::vector<Stamp>(0);
    std::vector<int32_t> mIndices;
    engine::AudioBuffer mMapped;
    uint32_t mSplit = 0;
    void (*mOnCycle)(uint64_t) = nullptr;
    mutable std::mutex mDeathLock;
    std::string mDeath;
    std::atomic<bool> mDied{false};
};

}  // namespace engine::alsa::testing
