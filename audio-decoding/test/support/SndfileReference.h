#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dsp::test {

// A file as libsndfile decodes it: the reference our decoder must match sample for sample.
struct SndfileAudio {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    int format = 0;               // libsndfile's SF_FORMAT_* word
    std::vector<float> floats;    // sf_readf_float
    std::vector<int16_t> shorts;  // sf_readf_short
    std::vector<double> doubles;  // sf_readf_double
};

// Throws std::runtime_error when libsndfile cannot open the file.
SndfileAudio readWithSndfile(std::string const& path);

}  // namespace dsp::test
