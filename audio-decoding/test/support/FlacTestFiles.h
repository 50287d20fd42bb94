#pragma once

// FLAC files for the decoding tests, made at test time by the `flac` and `metaflac` tools from
// samples the test chooses, and the reference decode of any FLAC file by `flac -d`.

#include "FlacEncoder.h"
#include "TestPaths.h"

#include "base/core/SmartPtr.h"
#include "base/core/String.h"
#include "dsp/AudioFrameReader.h"
#include "dsp/FlacAudioDecoderMethod.h"

#include <FLAC/metadata.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace dsp::test {

inline void runTool(std::string const& command) {
    std::string const quiet = "(" + command + ") >/dev/null 2>&1";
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

// Re-encodes `source` through a pipe, as a tool writing to a pipe does: it cannot go back to
// fill in the length, so STREAMINFO says 0 total samples.
inline void encodeThroughPipe(RawAudio const& format, std::string const& source, std::string const& dest) {
    std::string const raw = " --force-raw-format --endian=little --sign=signed";
    runTool("flac -s -d -c" + raw + " " + quoted(source) + " | flac -s" + raw + " --channels=" +
            std::to_string(format.channels) + " --bps=" + std::to_string(format.bits) + " --sample-rate=" +
            std::to_string(format.sampleRate) + " - -c | cat > " + quoted(dest));
}

// Byte offsets of the metadata blocks of a FLAC file, and where its first audio frame starts.
struct MetadataLayout {
    std::vector<size_t> blocks;
    size_t audioStart = 0;
};

inline MetadataLayout metadataLayout(std::vector<uint8_t> const& bytes) {
    MetadataLayout layout;
    size_t at = 4;  // "fLaC"
    for (bool last = false; !last && at + 4 <= bytes.size();) {
        layout.blocks.push_back(at);
        last = (bytes[at] & 0x80) != 0;
        at += 4 + ((size_t(bytes[at + 1]) << 16) | (size_t(bytes[at + 2]) << 8) | bytes[at + 3]);
    }
    layout.audioStart = at;
    return layout;
}

// STREAMINFO's total samples (36 bits from byte 13 of the block's data).
inline uint64_t streamInfoTotalSamples(std::vector<uint8_t> const& bytes) {
    size_t const data = 8;
    if (bytes.size() < data + 18)
        throw std::runtime_error("too short for STREAMINFO");
    uint64_t total = bytes[data + 13] & 0x0F;
    for (int i = 14; i < 18; ++i)
        total = (total << 8) | bytes[data + i];
    return total;
}

// Adds `shift` to the stream offsets of `count` seek points of the SEEKTABLE from point `first`
// on (all of them by default), as a seek table that lies does. `bytes` need hold only the
// metadata; throws std::runtime_error when there is no seek table.
inline std::vector<uint8_t> withSeekPointsMoved(std::vector<uint8_t> bytes, uint64_t shift, size_t first = 0,
                                                size_t count = SIZE_MAX) {
    constexpr size_t kSeekPointBytes = 18;  // sample number, stream offset (64 bits each), frame samples
    for (size_t block : metadataLayout(bytes).blocks) {
        if ((bytes[block] & 0x7F) != 3)  // SEEKTABLE
            continue;
        size_t const points =
            ((size_t(bytes[block + 1]) << 16) | (size_t(bytes[block + 2]) << 8) | bytes[block + 3]) / kSeekPointBytes;
        for (size_t point = first; point < points && point - first < count; ++point) {
            size_t const at = block + 4 + point * kSeekPointBytes + 8;
            if (at + 8 > bytes.size())
                throw std::runtime_error("seek table beyond the bytes given");
            uint64_t offset = 0;
            for (size_t i = 0; i < 8; ++i)
                offset = (offset << 8) | bytes[at + i];
            offset += shift;
            for (size_t i = 0; i < 8; ++i)
                bytes[at + i] = static_cast<uint8_t>(offset >> (56 - 8 * i));
        }
        return bytes;
    }
    throw std::runtime_error("no seek table");
}

// Replaces the file's metadata by STREAMINFO and one VORBIS_COMMENT block holding exactly the
// given comments as raw bytes (tools refuse values that are not UTF-8).
inline void setVorbisComments(std::string const& path, std::vector<std::string> const& comments) {
    std::vector<uint8_t> const bytes = readFileBytes(path);
    MetadataLayout const layout = metadataLayout(bytes);
    auto le32 = [](std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> block;
    std::string const vendor = "test";
    le32(block, static_cast<uint32_t>(vendor.size()));
    block.insert(block.end(), vendor.begin(), vendor.end());
    le32(block, static_cast<uint32_t>(comments.size()));
    for (std::string const& comment : comments) {
        le32(block, static_cast<uint32_t>(comment.size()));
        block.insert(block.end(), comment.begin(), comment.end());
    }
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + 4 + 4 + 34);
    out[4] &= 0x7F;  // STREAMINFO is no longer the last block
    out.push_back(0x80 | 4);
    out.push_back(static_cast<uint8_t>(block.size() >> 16));
    out.push_back(static_cast<uint8_t>(block.size() >> 8));
    out.push_back(static_cast<uint8_t>(block.size()));
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(layout.audioStart), bytes.end());
    writeFileBytes(path, out);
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

// 24-bit samples that differ from frame to frame: a seek that lands on another frame shows.
inline RawAudio ramp(uint32_t frames) {
    RawAudio audio{1, 24, 44100, {}};
    for (uint32_t i = 0; i < frames; ++i)
        audio.samples.push_back(int32_t(i) - int32_t(frames / 2));
    return audio;
}

// The samples encoded in memory by libFLAC in blocks of `blockSize`, with `seekPoints` evenly
// spaced seek points; without a known length, as a pipe writer leaves STREAMINFO.
inline std::vector<uint8_t> encodedInMemory(RawAudio const& audio, uint32_t blockSize, bool lengthKnown = true,
                                            uint32_t seekPoints = 0) {
    FlacEncoding encoding;
    encoding.channels = audio.channels;
    encoding.bits = audio.bits;
    encoding.sampleRate = audio.sampleRate;
    encoding.blockSize = blockSize;
    encoding.lengthKnown = lengthKnown;
    encoding.seekPoints = seekPoints;
    return encodeFlacInMemory(encoding, audio.samples);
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
    // Raw output exists for the byte widths only; other depths come in a WAV file, whose
    // samples fill the next byte width from the top.
    bool const byteWidth = audio.bits % 8 == 0;
    std::string const outPath = tempPath(byteWidth ? "reference.raw" : "reference.wav");
    runTool(std::string("flac -s -d -f ") + (byteWidth ? "--force-raw-format --endian=little --sign=signed " : "") +
            "-o " + quoted(outPath) + " " + quoted(flacPath));
    std::vector<uint8_t> bytes = readFileBytes(outPath);
    std::remove(outPath.c_str());
    if (!byteWidth) {
        size_t const data = std::string(bytes.begin(), bytes.end()).find("data");
        if (data == std::string::npos)
            throw std::runtime_error("no data chunk from flac -d");
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(data + 8));
    }
    uint32_t const width = bytesPerSample(audio.bits);
    uint32_t const unused = 32 - 8 * width;
    uint32_t const padding = 8 * width - audio.bits;
    for (size_t at = 0; at + width <= bytes.size(); at += width) {
        uint32_t u = 0;
        for (uint32_t b = 0; b < width; ++b)
            u |= uint32_t(bytes[at + b]) << (8 * b);
        if (!byteWidth && width == 1)
            u ^= 0x80;  // 8-bit WAV samples are unsigned
        audio.samples.push_back((static_cast<int32_t>(u << unused) >> unused) >> padding);
    }
    return audio;
}

// The float this decoder makes of a sample: the sample times 1 / (2^(bits-1) - 1) in double.
inline float expectedFloat(int32_t sample, uint32_t bits) {
    double const scale = 1.0 / (static_cast<double>(uint64_t(1) << (bits - 1)) - 1.0);
    return static_cast<float>(static_cast<double>(sample) * scale);
}

// The floats of a straight decode of the samples.
inline std::vector<float> expectedFloats(RawAudio const& audio) {
    std::vector<float> out;
    for (int32_t s : audio.samples)
        out.push_back(expectedFloat(s, audio.bits));
    return out;
}

inline base::core::SmartPtr<AudioFrameReader> openFlac(std::string const& path) {
    return FlacAudioDecoderMethod::getInstance().open(base::core::String(path), 0);
}

}  // namespace dsp::test
