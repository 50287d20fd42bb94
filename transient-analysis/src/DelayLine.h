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

    // The moving part of the line as a value. A hot loop copies it into a local (cursor()),
    // pushes through the copy and stores it back (moveTo()), so that the positions stay in
    // registers instead of going back to memory around every call the loop makes.
    struct Cursor {
        float* ring;
        uint32_t size;
        uint32_t delay;
        uint32_t writePos;
        uint32_t run;

        float push(float x) {
            float const tap = ring[(writePos - delay) & (size - 1)];
            bool const same = tap == x;
            if (same && run >= size)
                return tap;
            ring[writePos] = x;
            writePos = (writePos + 1) & (size - 1);
            run = same ? (run < size ? run + 1 : size) : 1;
            return tap;
        }

        // The ring entry `distance` positions before the write position (1 = the newest value
        // as long as pushes are written).
        float storedBack(uint32_t distance) const { return ring[(writePos - distance) & (size - 1)]; }
    };

    Cursor cursor() const { return {mRing, mSize, mDelay, mWritePos, mRun}; }
    void moveTo(Cursor const& cursor) {
        mWritePos = cursor.writePos;
        mRun = cursor.run;
    }

    float push(float x) {
        Cursor c = cursor();
        float const tap = c.push(x);
        moveTo(c);
        return tap;
    }

    float storedBack(uint32_t distance) const { return cursor().storedBack(distance); }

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

    struct Cursor : DelayLine::Cursor {
        float scale;
        float sum;

        float step(float x) {
            float const tap = push(x);
            sum = (x + sum) - tap;
            return sum * scale;
        }
    };

    Cursor cursor() const { return {DelayLine::cursor(), mScale, mSum}; }
    void moveTo(Cursor const& cursor) {
        DelayLine::moveTo(cursor);
        mSum = cursor.sum;
    }

    float step(float x) {
        Cursor c = cursor();
        float const mean = c.step(x);
        moveTo(c);
        return mean;
    }

private:
    float mScale = 0.0f;
    float mSum = 0.0f;
};
