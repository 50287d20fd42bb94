/*
 * Builds the required and as-many-as-possible reads of interleaved float and 16-bit frames on the
 * reader's single-call reads, which may return fewer frames than asked. Each form hands one loop a
 * lambda that reads at the destination advanced past the frames already done; the required forms
 * throw EOSException when a call yields nothing, the others return the count reached.
 */
#include "dsp/AudioFrameReader.h"

#include "base/core/EOSException.h"

namespace dsp {
namespace {

// The one loop behind the four forms: `readSome(done)` reads at the frame offset `done`.
template <typename ReadSome>
uint32_t readLoop(uint32_t frames, bool required, ReadSome readSome) {
    uint32_t done = 0;
    while (done < frames) {
        uint32_t got = readSome(done, frames - done);
        // Zero marks the end of the data; without this exit the loop would spin for ever.
        if (got == 0) {
            if (required)
                throw base::core::EOSException();
            break;
        }
        done += got;
    }
    return done;
}

}  // namespace

void AudioFrameReader::readRequiredInterleavedFloatFrames(float* destination, uint32_t frames) {
    readLoop(frames, true, [&](uint32_t done, uint32_t n) {
        // Widened to 64 bits so done times channels cannot wrap.
        return readInterleavedFloatFrames(destination + uint64_t(done) * mChannelCount, n);
    });
}

uint32_t AudioFrameReader::readAsManyInterleavedFloatFramesAsPossible(float* destination, uint32_t frames) {
    return readLoop(frames, false, [&](uint32_t done, uint32_t n) {
        return readInterleavedFloatFrames(destination + uint64_t(done) * mChannelCount, n);
    });
}

void AudioFrameReader::readRequiredInterleaved16BitFrames(int16_t* destination, uint32_t frames, uint8_t bits) {
    readLoop(frames, true, [&](uint32_t done, uint32_t n) {
        return readInterleaved16BitFrames(destination + uint64_t(done) * mChannelCount, n, bits);
    });
}

uint32_t AudioFrameReader::readAsManyInterleaved16BitFramesAsPossible(int16_t* destination, uint32_t frames,
                                                                      uint8_t bits) {
    return readLoop(frames, false, [&](uint32_t done, uint32_t n) {
        return readInterleaved16BitFrames(destination + uint64_t(done) * mChannelCount, n, bits);
    });
}

}  // namespace dsp
