#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kadrilo_test {

// Feeds samples to a detector with a Vamp plug-in's process and getRemainingFeatures (the
// plug-in loaded by a host, the plug-in class itself, or the reference analysis) in blocks of
// blockSize, the last one padded with zeros, stamped from frame firstFrame on; every feature
// set it returns goes to take, the one of getRemainingFeatures last. RealTime is the Vamp
// SDK's time type on the detector's side (the host SDK and the plug-in SDK each have one).
template <typename RealTime, typename Detector, typename Take>
void feedBlocks(Detector& detector, std::vector<float> const& samples, unsigned int rate, size_t blockSize,
                long firstFrame, Take take) {
    std::vector<float> block(blockSize);
    for (size_t start = 0; start < samples.size(); start += blockSize) {
        size_t const count = std::min(blockSize, samples.size() - start);
        std::fill(std::copy(samples.begin() + long(start), samples.begin() + long(start + count), block.begin()),
                  block.end(), 0.0f);
        float const* buffers[] = {block.data()};
        take(detector.process(buffers, RealTime::frame2RealTime(firstFrame + long(start), rate)));
    }
    take(detector.getRemainingFeatures());
}

}  // namespace kadrilo_test
