/*
 * Assembles RIFF-style files in memory, little-endian throughout. Each chunk method appends an id,
 * a size word and a payload to a body buffer in call order. bytes() then prefixes the container
 * id, a size word and the form type. The size word is either the one set explicitly or the body
 * length plus 4. Raw bytes and explicit size words let tests build headers that disagree with
 * their contents.
 */
#include "WavFileBuilder.h"

#include <cstdio>
#include <stdexcept>

namespace dsp::test {
namespace {

// Low byte first; any bits above 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putId(std::vector<uint8_t>& out, std::string const& id) {
    // Ids shorter than four characters are padded with spaces; characters after the fourth are
    // dropped.
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

}  // namespace

WavFileBuilder& WavFileBuilder::fmt(uint16_t tag, uint16_t channels, uint32_t sampleRate, uint16_t blockAlign,
                                    uint16_t bits, uint32_t chunkBytes) {
    std::vector<uint8_t> p;
    put16(p, tag);
    put16(p, channels);
    put32(p, sampleRate);
    // The byte rate is derived as sampleRate times blockAlign, e.g. 44100 × 4 = 176400.
    put32(p, sampleRate * blockAlign);
    put16(p, blockAlign);
    put16(p, bits);
    // Truncates or zero-pads the 16 bytes already written. A chunkBytes of 14, for instance, drops
    // the bits field.
    p.resize(chunkBytes);
    return chunk("fmt ", std::move(p));
}

WavFileBuilder& WavFileBuilder::fmtExtensible(uint16_t channels, uint32_t sampleRate, uint16_t blockAlign,
                                              uint16_t bits, uint32_t subFormat, uint32_t guidTail) {
    std::vector<uint8_t> p;
    put16(p, 0xFFFE);
    put16(p, channels);
    put32(p, sampleRate);
    put32(p, sampleRate * blockAlign);
    put16(p, blockAlign);
    put16(p, bits);
    // 22 bytes follow: valid bits (2), channel mask (4) and the 16-byte GUID. Together with the 18
    // bytes before them, the chunk comes to 40 bytes.
    put16(p, 22);    // extension size
    put16(p, bits);  // valid bits
    put32(p, 3);     // channel mask
    put32(p, subFormat);
    put16(p, 0);
    put16(p, 0x0010);
    put32(p, 0xAA000080);
    put32(p, guidTail);
    return chunk("fmt ", std::move(p));
}

WavFileBuilder& WavFileBuilder::ds64(uint64_t sampleCount, uint64_t dataSize, uint64_t riffSize) {
    std::vector<uint8_t> p;
    // Each 64-bit value is written as its low 32 bits, then its high 32 bits, in the order riff,
    // data, count. With the table length this gives a 28-byte payload.
    for (uint64_t v : {riffSize, dataSize, sampleCount}) {
        put32(p, uint32_t(v));
        put32(p, uint32_t(v >> 32));
    }
    put32(p, 0);  // table length
    return chunk("ds64", std::move(p));
}

WavFileBuilder& WavFileBuilder::chunk(std::string id, std::vector<uint8_t> payload) {
    uint32_t size = uint32_t(payload.size());
    return chunkWithSize(std::move(id), size, std::move(payload));
}

WavFileBuilder& WavFileBuilder::chunkWithSize(std::string id, uint32_t sizeWord, std::vector<uint8_t> payload) {
    putId(mBody, id);
    put32(mBody, sizeWord);
    mBody.insert(mBody.end(), payload.begin(), payload.end());
    // Odd payloads get a pad byte that the size word does not count. The padding follows the real
    // payload length, not sizeWord.
    if (payload.size() % 2)
        mBody.push_back(0);
    return *this;
}

WavFileBuilder& WavFileBuilder::raw(std::vector<uint8_t> bytes) {
    // No id, size or padding is added, so the bytes land exactly where the next chunk would start.
    mBody.insert(mBody.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> WavFileBuilder::bytes() const {
    std::vector<uint8_t> out;
    putId(out, mContainerId);
    // The computed size covers the form type plus the body, e.g. a 36-byte body gives 40.
    put32(out, mHasContainerSize ? mContainerSize : uint32_t(mBody.size() + 4));
    putId(out, mFormType);
    out.insert(out.end(), mBody.begin(), mBody.end());
    return out;
}

void WavFileBuilder::writeTo(std::string const& path) const { writeFile(path, bytes()); }

std::vector<uint8_t> int16Samples(std::vector<int16_t> const& values) {
    std::vector<uint8_t> out;
    for (int16_t v : values) put16(out, uint16_t(v));
    return out;
}

std::vector<uint8_t> int16Ramp(uint32_t frames, uint32_t channels, int16_t start) {
    std::vector<int16_t> values(size_t(frames) * channels);
    // Consecutive samples rise by one across frames and channels: start 100 with 2 frames of 2
    // channels gives 100, 101, 102, 103.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(start + int(i));
    return int16Samples(values);
}

void writeFile(std::string const& path, std::vector<uint8_t> const& bytes, bool append) {
    FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    // An empty vector may hold no storage at all, and fwrite takes no null pointer.
    bool const written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even when the write failed, so the file is closed before the throw.
    if (std::fclose(f) != 0 || !written)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace dsp::test
