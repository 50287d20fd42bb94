#pragma once

#include <cstdint>

// A ring of floats of power-of-two size: push stores a value and returns the one stored
// `delay` pushes earlier. While the input keeps equalling the tap for a whole ring length,
// every entry already holds that value and push stops writing.
class DelayLine {
public:
    DelayLine() = default;
    ~DelayLine();

    DelayLine(DelayLine const&) = delete;
    DelayLine& operator=(DelayLine const&) = delete;

    // Ring size: the smallest power of two >= maxDelay, at least 16. The ring starts zeroed.
    void init(uint32_t delay, uint32_t maxDelay, uint32_t channels);

    float push(float x) {
        float const tap = mRing[(mWritePos - mDelay) & (mSize - 1)];
        bool const same = tap == x;
        if (same && mRun >= mSize)
            return tap;
        mRing[mWritePos] = x;
        mWritePos = (mWritePos + 1) & (mSize - 1);
        mRun = same ? (mRun < mSize ? mRun + 1 : mSize) : 1;
        return tap;
    }

    // The ring entry `distance` positions before the write position (1 = the newest value as
    // long as pushes are written).
    float storedBack(uint32_t distance) const { return mRing[(mWritePos - distance) & (mSize - 1)]; }

    uint32_t getSize() const { return mSize; }
    uint32_t getDelay() const { return mDelay; }
    uint32_t getWritePos() const { return mWritePos; }

private:
    uint32_t mChannels = 0;
    uint32_t mSize = 0;
    uint32_t mDelay = 0;
    float* mRing = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mWritePos = 0;
    uint32_t mRun = 0;
};

// The mean of the last `length` values pushed, kept as a running sum without resummation.
class RunningAverage : public DelayLine {
public:
    void init(uint32_t length);

    float step(float x) {
        float const tap = push(x);
        mSum = (x + mSum) - tap;
        return mSum * mScale;
    }

private:
    float mScale = 0.0f;
    float mSum = 0.0f;
};
