#pragma once

#include <cstddef>
#include <cstdint>

namespace dsp {

// A FLAC frame header read from raw bytes, as far as it tells where a frame lies in the stream;
// the reader uses it to find frames without libFLAC when libFLAC's own search fails.
struct FlacFrameHeader {
    uint32_t length = 0;             // bytes, the CRC-8 included
    bool variableBlockSize = false;  // `number` is the first sample's; otherwise the frame's index
    uint64_t number = 0;
    uint32_t blockSize = 0;
    uint32_t sampleRate = 0;          // as written; 0 where the header leaves it to STREAMINFO
    bool rateFromStreamInfo = false;  // the header leaves the rate to STREAMINFO
    uint32_t channels = 0;
};

// The longest header: sync and codes (4 bytes), a 7-byte number, 2 bytes each of block size and
// sample rate, and the CRC-8.
constexpr size_t kFlacFrameHeaderMaxLength = 16;

// Reads the header at `data`. False when none starts there: no sync code, a reserved or invalid
// code (as libFLAC refuses them), too few bytes, or a CRC-8 that does not match.
bool parseFlacFrameHeader(uint8_t const* data, size_t size, FlacFrameHeader& header);

// The most bytes a frame of `blockSize` samples in `channels` channels can take: every subframe
// stored verbatim at 33 bits a sample (a side channel of 32-bit audio), with its subframe header,
// the longest frame header and the CRC-16.
uint64_t largestFlacFrameBytes(uint32_t blockSize, uint32_t channels);

// The CRC-16 of FLAC frames (polynomial 0x8005), continued over `size` more bytes.
uint16_t updateFlacFrameCrc16(uint16_t crc, uint8_t const* data, size_t size);

}  // namespace dsp
