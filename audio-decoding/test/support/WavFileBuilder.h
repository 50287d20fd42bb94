#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dsp::test {

// Writes RIFF/RF64 files byte by byte, so that tests control every header field, including
// hostile ones: wrong sizes, missing chunks, odd ids. Chunks appear in the order they are added;
// the container size word is computed unless set.
class WavFileBuilder {
public:
    explicit WavFileBuilder(std::string containerId = "RIFF") : mContainerId(std::move(containerId)) {}

    WavFileBuilder& formType(std::string type) { mFormType = std::move(type); return *this; }
    WavFileBuilder& containerSize(uint32_t size) { mContainerSize = size; mHasContainerSize = true; return *this; }

    // A 16-byte format chunk (or a shorter one when `chunkBytes` is less than 16).
    WavFileBuilder& fmt(uint16_t tag, uint16_t channels, uint32_t sampleRate, uint16_t blockAlign, uint16_t bits,
                        uint32_t chunkBytes = 16);
    // The 40-byte extensible format chunk; `subFormat` is the first GUID word (1 PCM, 3 float).
    WavFileBuilder& fmtExtensible(uint16_t channels, uint32_t sampleRate, uint16_t blockAlign, uint16_t bits,
                                  uint32_t subFormat, uint32_t guidTail = 0x719B3800);
    WavFileBuilder& ds64(uint64_t sampleCount, uint64_t dataSize = 0, uint64_t riffSize = 0);
    // Any chunk; `sizeWord` overrides the size written in its header (the payload stays as given).
    WavFileBuilder& chunk(std::string id, std::vector<uint8_t> payload);
    WavFileBuilder& chunkWithSize(std::string id, uint32_t sizeWord, std::vector<uint8_t> payload);
    WavFileBuilder& data(std::vector<uint8_t> samples) { return chunk("data", std::move(samples)); }
    WavFileBuilder& dataWithSize(uint32_t sizeWord, std::vector<uint8_t> samples) {
        return chunkWithSize("data", sizeWord, std::move(samples));
    }
    WavFileBuilder& raw(std::vector<uint8_t> bytes);  // appended as they are

    std::vector<uint8_t> bytes() const;
    void writeTo(std::string const& path) const;

private:
    std::string mContainerId;
    std::string mFormType = "WAVE";
    bool mHasContainerSize = false;
    uint32_t mContainerSize = 0;
    std::vector<uint8_t> mBody;
};

// Little-endian sample bytes of 16-bit values, and a ramp that makes every sample distinct.
std::vector<uint8_t> int16Samples(std::vector<int16_t> const& values);
std::vector<uint8_t> int16Ramp(uint32_t frames, uint32_t channels, int16_t start = 0);

// Writes `bytes` to `path`, replacing the file; appends when `append` is set.
void writeFile(std::string const& path, std::vector<uint8_t> const& bytes, bool append = false);

}  // namespace dsp::test
