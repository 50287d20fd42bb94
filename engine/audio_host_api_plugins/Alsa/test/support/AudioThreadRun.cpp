/*
 * Drives and checks the audio thread's work over the fake PCM. RampCycle::run writes a
 * 16-bit-scale ramp to every output channel. It reads each captured frame's number from channel 0
 * and checks the other channels against the capture pattern, and when mapCapture gave indices it
 * also checks copyInputToBuffer's copy in two parts. Mismatches and breaks are counted on the
 * audio thread without allocating, and the first mismatch is formatted only later by
 * firstMismatch. Other helpers read /proc/self/task to count threads and to detect a sustained
 * futex sleep.
 */
#include "AudioThreadRun.h"

#include "WaitFor.h"

#include <dirent.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <thread>

namespace engine::alsa::testing {

namespace {

// Only the first 64 cycles record a stamp, into a vector reserved to this size, so the push never
// reallocates.
constexpr std::size_t STAMPS_KEPT = 64;
// Outside the [-1, 1) range of real samples, so a channel the mapped copy skipped still shows it
// afterwards.
constexpr float SENTINEL = 99.0f;

// Rounds to nearest: 0.5f gives 16384 and -1.0f gives -32768, so any n/32768 sample comes back as
// exactly n.
int32_t toSixteenBit(float sample) { return int32_t(std::lround(double(sample) * 32768.0)); }

long monotonicNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Same clock and unit (nanoseconds) as the stamps it sits beside, so the two can be compared.
    return long(now.tv_sec) * 1000000000L + now.tv_nsec;
}

// The task ids of this process's threads named name (every thread for an empty name).
std::vector<std::string> tasksNamed(std::string const& name) {
    std::vector<std::string> found;
    DIR* const tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return found;
    while (dirent const* entry = ::readdir(tasks)) {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string threadName;
        // A task that has exited leaves threadName empty, so it is only found when every thread is
        // asked for.
        std::getline(comm, threadName);
        if (name.empty() || threadName == name)
            found.emplace_back(entry->d_name);
    }
    ::closedir(tasks);
    return found;
}

// Whether the thread with this task id sleeps (state S) in the kernel's futex wait.
bool sleepsOnAFutex(std::string const& task) {
    std::ifstream stat("/proc/self/task/" + task + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold ')' or spaces, so the last ')' is used; the state
    // letter sits two characters after it, past one space.
    std::size_t const nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= line.size() || line[nameEnd + 2] != 'S')
        return false;
    std::ifstream wchan("/proc/self/task/" + task + "/wchan");
    std::string where;
    std::getline(wchan, where);
    // wchan names the kernel function the task is sleeping in.
    return where.find("futex") != std::string::npos;
}

bool namedThreadSleepsOnAFutex(std::string const& name) {
    for (std::string const& task : tasksNamed(name))
        if (sleepsOnAFutex(task))
            return true;
    return false;
}

}  // namespace

int threadCount(std::string const& name) { return int(tasksNamed(name).size()); }

bool waitUntilThreadWaitsOnAFutex(std::string const& name, std::chrono::milliseconds sustained,
                                  std::chrono::milliseconds deadline) {
    using Clock = std::chrono::steady_clock;
    auto const end = Clock::now() + deadline;
    // max() means "not seen waiting". Any sample without a futex sleep resets it, so only an
    // unbroken run counts: 100 ms sustained at 5 ms polls needs about 20 waiting samples in a row.
    auto waitingSince = Clock::time_point::max();
    while (Clock::now() < end) {
        auto const now = Clock::now();
        if (!namedThreadSleepsOnAFutex(name))
            waitingSince = Clock::time_point::max();
        else if (waitingSince == Clock::time_point::max())
            waitingSince = now;
        else if (now - waitingSince >= sustained)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

int32_t rampValue(uint64_t frame, unsigned channel) {
    // 7*frame + 12345*channel + 3, mod 65536, shifted to [-32768, 32767]; frame 0, channel 0 gives
    // -32765.
    return int32_t((frame * 7 + channel * 12345 + 3) % 65536) - 32768;
}

// 7 x 28087 = 1 modulo 65536.
uint64_t rampFrameOf(int32_t value) { return (uint64_t(value + 32768 - 3 + 65536) * 28087) % 65536; }

int32_t capturePattern(uint64_t frame, unsigned channel) {
    // Same formula as the fake PCM's capture; frame 1, channel 0 gives 7 - 32768 = -32761.
    return int32_t((frame * 7 + channel * 1000) % 65536) - 32768;
}

// value + 32768 is 7*frame mod 65536, and multiplying by 28087 undoes the 7: -32761 gives 7*28087
// = 196609, which is 1 mod 65536.
uint64_t captureFrameOf(int32_t value) { return (uint64_t(value + 32768) * 28087) % 65536; }

void RampCycle::mapCapture(std::vector<int32_t> const& indices, int32_t bufferChannels, uint32_t splitFrame) {
    mIndices = indices;
    // Allocated here rather than in run; capacity is 8192 frames per channel, and run writes
    // channels*frames samples into it.
    mMapped = engine::AudioBuffer(bufferChannels, 8192);
    mSplit = splitFrame;
}

void RampCycle::run(engine::IoDevice& device, engine::AudioBuffer const& input, engine::AudioBuffer& output,
                    unsigned frames, long timestampNs) {
    // Only the first run reserves; after that the capacity is already there.
    if (mStamps.capacity() < STAMPS_KEPT)
        mStamps.reserve(STAMPS_KEPT);
    if (mStamps.size() < STAMPS_KEPT)
        mStamps.push_back({timestampNs, monotonicNow()});

    unsigned const inputs = unsigned(input.getNumChannels());
    // Interleaved input: frame f starts at f*inputs. With no input channels, no capture check
    // happens.
    for (unsigned f = 0; f < frames && inputs > 0; ++f) {
        float const* const samples = input.getSamples() + std::size_t(f) * inputs;
        uint64_t const frame = captureFrameOf(toSixteenBit(samples[0]));
        // The decoded frame wraps at 65536, so the expectation is taken modulo too. A jump counts
        // one break and resynchronises, so a lost run of frames does not fail every frame after
        // it.
        if (frame != mNextCaptureFrame % 65536) {
            ++mCaptureBreaks;
            mNextCaptureFrame = frame;
        }
        for (unsigned c = 1; c < inputs; ++c)
            check(toSixteenBit(samples[c]), capturePattern(mNextCaptureFrame, c), mNextCaptureFrame, c, "host copy");
        ++mNextCaptureFrame;
    }
    if (!mIndices.empty() && inputs > 0) {
        unsigned const channels = unsigned(mMapped.getChannelCapacity());
        for (unsigned i = 0; i < channels * frames; ++i)
            mMapped.getSamples()[i] = SENTINEL;
        // Clamped to the cycle, so with a split of at least frames the second part copies nothing.
        uint32_t const split = mSplit < frames ? mSplit : frames;
        device.copyInputToBuffer(mMapped, mIndices.data(), int32_t(mIndices.size()), split, 0);
        // The second part lands at the start of the buffer: check the first part before it. Each
        // mapped sample must be the host's copy of the device channel it names.
        for (int part = 0; part < 2; ++part) {
            uint32_t const from = part == 0 ? 0 : split;
            // With frames 64 and split 20, part 0 copies 20 frames from frame 0 and part 1 copies
            // 44 from frame 20; both land at mMapped's start.
            uint32_t const count = part == 0 ? split : frames - split;
            if (part == 1) {
                // Refilled so that part 1's check cannot pass on samples left by part 0.
                for (unsigned i = 0; i < channels * frames; ++i)
                    mMapped.getSamples()[i] = SENTINEL;
                device.copyInputToBuffer(mMapped, mIndices.data(), int32_t(mIndices.size()), count, from);
            }
            for (uint32_t f = 0; f < count; ++f)
                for (unsigned i = 0; i < channels; ++i) {
                    float const got = mMapped.getSamples()[f * channels + i];
                    // A buffer channel with no index, a negative index or one past the device's
                    // inputs must keep the sentinel.
                    int32_t const index = i < mIndices.size() ? mIndices[i] : -1;
                    bool const valid = index >= 0 && unsigned(index) < inputs;
                    if (valid)
                        check(toSixteenBit(got), toSixteenBit(input.getSamples()[(from + f) * inputs + unsigned(index)]),
                              from + f, i, "mapped copy");
                    else
                        check(got == SENTINEL ? 1 : 0, 1, from + f, i, "skipped channel");
                }
        }
    }

    unsigned const outputs = unsigned(output.getNumChannels());
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < outputs; ++c)
            output.getSamples()[f * outputs + c] = float(rampValue(mFramesOut + f, c)) / 32768.0f;
    mFramesOut += frames;

    // fetch_add returns the old count, so cycles number from 1, and the count rises only after the
    // cycle's work is done.
    uint64_t const cycle = mCycles.fetch_add(1) + 1;
    if (mOnCycle)
        mOnCycle(cycle);
}

void RampCycle::check(int32_t got, int32_t expected, uint64_t frame, unsigned channel, char const* where) {
    if (got == expected)
        return;
    // Every mismatch is counted but only the first kept; the where pointer is stored, not copied,
    // so nothing allocates.
    if (mCaptureMismatches++ == 0)
        mFirstMismatch = {where, frame, channel, got, expected};
}

std::string RampCycle::firstMismatch() const {
    // An empty string when nothing mismatched.
    if (mCaptureMismatches == 0)
        return "";
    Mismatch const& m = mFirstMismatch;
    return std::string(m.where) + ": frame " + std::to_string(m.frame) + " channel " + std::to_string(m.channel) +
           ": " + std::to_string(m.got) + " != " + std::to_string(m.expected);
}

void RampCycle::audioThreadDied(engine::IoDevice&, base::core::String const& message) {
    std::lock_guard<std::mutex> lock(mDeathLock);
    // The message is written under the lock before mDied is set, so a waiter that sees the flag
    // reads a complete message through deathMessage.
    mDeath = message.getStdString();
    mDied.store(true);
}

bool RampCycle::waitForCycles(uint64_t count) const {
    // The wait also ends on the thread's death; the second test makes that case return false.
    return base::core::testing::waitFor([&] { return cycles() >= count || mDied.load(); }) && cycles() >= count;
}

std::string RampCycle::deathMessage() const {
    std::lock_guard<std::mutex> lock(mDeathLock);
    return mDeath;
}

bool RampCycle::waitForDeath(std::chrono::milliseconds timeout) const {
    // True once the thread has died, false when the timeout passes first.
    return base::core::testing::waitFor([&] { return mDied.load(); }, timeout);
}

}  // namespace engine::alsa::testing
