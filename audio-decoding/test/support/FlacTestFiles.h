#pragma once

// FLAC files for the decoding tests, made at test time by the `flac` and `metaflac` tools from
// samples the test chooses, and the reference decode of any FLAC file by `flac -d`.

#include "TestPaths.h"

#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "dsp/AudioFrameReader.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace dsp::test {

inline void runTool(std::string const& command) {
    std::string const quiet = command + " >/dev/null 2>&1";
    if (std::system(quiet.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

inline std::string quoted(std::string const& path) {
    return "'" + path + "'";
}

inline std::vector<uint8_t> readFileBytes(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(std::string const& path, std::vector<uint8_t> const& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct RawAudio {
    uint32_t channels = 1;
    uint32_t bits = 16;
    uint32_t sampleRate = 44100;
    std::vector<int32_t> samples;  // interleaved
};

inline uint32_t bytesPerSample(uint32_t bits) {
    return (bits + 7) / 8;
}

// Encodes the samples with `flac` (extra options such as "-b 4096" or tags) into `flacPath`.
inline void encodeFlac(RawAudio const& audio, std::string const& flacPath, std::string const& options = "") {
    std::string const rawPath = flacPath + ".raw";
    uint32_t const width = bytesPerSample(audio.bits);
    std::vector<uint8_t> bytes;
    for (int32_t s : audio.samples)
        for (uint32_t b = 0; b < width; ++b)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(s) >> (8 * b)));
    writeFileBytes(rawPath, bytes);
    runTool("flac -s -f --force-raw-format --endian=little --sign=signed --channels=" + std::to_string(audio.channels) +
            " --bps=" + std::to_string(audio.bits) + " --sample-rate=" + std::to_string(audio.sampleRate) + " " +
            options + " -o " + quoted(flacPath) + " " + quoted(rawPath));
    std::remove(rawPath.c_str());
}

// A deterministic signal using the upper bits of the width.
inline RawAudio noise(uint32_t frames, uint32_t channels, uint32_t bits, uint32_t sampleRate = 44100) {
    RawAudio audio{channels, bits, sampleRate, {}};
    uint32_t state = 12345;
    int64_t const limit = int64_t(1) << (bits - 1);
    for (uint64_t i = 0; i < uint64_t(frames) * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        int64_t v = static_cast<int64_t>(state >> (32 - bits)) - limit;
        // A slow ramp on top of the noise keeps the encoder's predictors busy.
        v = (v / 4) + static_cast<int64_t>((i / channels) % 1000) * (limit / 2000);
        audio.samples.push_back(static_cast<int32_t>(v));
    }
    return audio;
}

// The samples `flac -d` decodes from the file, and the file's bit depth.
inline RawAudio decodeWithFlacTool(std::string const& flacPath) {
    FLAC__StreamMetadata info;
    if (!FLAC__metadata_get_streaminfo(flacPath.c_str(), &info))
        throw std::runtime_error("no STREAMINFO: " + flacPath);
    RawAudio audio;
    audio.channels = info.data.stream_info.channels;
    audio.bits = info.data.stream_info.bits_per_sample;
    audio.sampleRate = info.data.stream_info.sample_rate;
    std::string const rawPath = tempPath("reference.raw");
    runTool("flac -s -d -f --force-raw-format --endian=little --sign=signed -o " + quoted(rawPath) + " " +
            quoted(flacPath));
    std::vector<uint8_t> const bytes = readFileBytes(rawPath);
    std::remove(rawPath.c_str());
    uint32_t const width = bytesPerSample(audio.bits);
    for (size_t at = 0; at + width <= bytes.size(); at += width) {
        uint32_t u = 0;
        for (uint32_t b = 0; b < width; ++b)
            u |= uint32_t(bytes[at + b]) << (8 * b);
        uint32_t const unused = 32 - 8 * width;
        audio.samples.push_back(static_cast<int32_t>(u << unused) >> unused);
    }
    return audio;
}

// The float this decoder makes of a sample: the sample times 1 / (2^(bits-1) - 1) in double.
inline float expectedFloat(int32_t sample, uint32_t bits) {
    double const scale = 1.0 / (static_cast<double>(uint64_t(1) << (bits - 1)) - 1.0);
    return static_cast<float>(static_cast<double>(sample) * scale);
}

inline base::core::SmartPtr<AudioFrameReader> openFlac(std::string const& path) {
    return FlacAudioDecoderMethod::getInstance().open(base::core::String(path), 0);
}

}  // namespace dsp::test
