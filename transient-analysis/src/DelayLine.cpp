/*
 * Sets up the ring of a delay line and of the running average built on it.
 */
#include "DelayLine.h"

#include "AlignedMemory.h"

#include <cstring>

DelayLine::~DelayLine() {
    freeAligned(mRing);
}

void DelayLine::init(uint32_t delay, uint32_t maxDelay, uint32_t channels) {
    uint32_t size = 16;
    // The masks with size - 1 need a power of two; maxDelay 100 gives 128.
    while (size < maxDelay)
        size *= 2;
    size_t const bytes = size_t(channels) * size * sizeof(float);
    float* ring = static_cast<float*>(allocateAligned(bytes, 32, 32));
    std::memset(ring, 0, bytes);
    // The old ring is freed only once the new one exists, so a failed allocation leaves the line
    // unchanged.
    freeAligned(mRing);
    mRing = ring;
    mChannels = channels;
    mSize = size;
    mDelay = delay;
    mCapacity = channels * size;
    mWritePos = 0;
    mRun = 0;
}

void RunningAverage::init(uint32_t length) {
    DelayLine::init(length, length, 1);
    mScale = 1.0f / float(length);
    mSum = 0.0f;
}
