/*
 * Parses and checks one FLAC frame header from a byte buffer and fills FlacFrameHeader with its
 * block size, sample rate, channel count, coded frame or sample number and header length. A header
 * is accepted only if its sync bits and reserved fields are valid, every byte it needs is present
 * and its CRC-8 matches the byte that follows it. Two helpers serve callers that scan for whole
 * frames: an upper bound on a frame's byte length for a given block size and channel count, and a
 * CRC-16 that can be fed a frame in pieces, starting from 0 and passing each result back in.
 */
#include "dsp/FlacFrameHeader.h"

#include <array>

namespace dsp {

namespace {

// Runs at compile time, MSB first with polynomial 0x8005. Each entry is the CRC of its byte placed
// in the high half, so the update consumes a whole byte per table lookup.
constexpr std::array<uint16_t, 256> makeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1;
        table[byte] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = makeCrc16Table();

// Bitwise MSB-first CRC-8 with polynomial 0x07 and initial value 0. Masking after every shift
// keeps the register within 8 bits.
uint8_t crc8(uint8_t const* data, size_t size) {
    uint32_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80 ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    return static_cast<uint8_t>(crc);
}

// Indexed by rate code. Code 0 yields 0, meaning the rate comes from stream info. Codes 12 to 14
// take other branches and 15 is rejected, so the index stays at 11 or below.
constexpr uint32_t kSampleRates[] = {0, 88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};

}  // namespace

// On failure, some fields of `header` (variableBlockSize, number) may already have been
// overwritten.
bool parseFlacFrameHeader(uint8_t const* data, size_t size, FlacFrameHeader& header) {
    // Six bytes is the least a header can take: four fixed bytes, one number byte and the CRC-8.
    // The low bit of byte 1 selects fixed or variable blocking.
    if (size < 6 || data[0] != 0xFF || (data[1] & 0xFE) != 0xF8)
        return false;
    uint32_t const blockSizeCode = data[2] >> 4;
    uint32_t const rateCode = data[2] & 0x0F;
    uint32_t const channelCode = data[3] >> 4;
    uint32_t const bitsCode = (data[3] >> 1) & 0x07;
    // Reserved values; libFLAC skips such headers as unparseable.
    if (blockSizeCode == 0 || rateCode == 15 || channelCode > 10 || bitsCode == 3 || (data[3] & 1) != 0)
        return false;
    header.variableBlockSize = (data[1] & 1) != 0;

    // The number in UTF-8's pattern: up to 6 bytes (31 bits) for a frame index, 7 (36 bits) for a
    // sample number.
    size_t at = 4;
    // The leading one bits after the top bit count the continuation bytes. For example 0xE2 gives
    // extra 2 and payload 0x02, and each continuation byte then adds 6 bits.
    uint8_t const first = data[at++];
    size_t extra = 0;
    uint64_t number = first;
    if (first >= 0x80) {
        while (extra < 6 && (first & (0x40 >> extra)) != 0)
            ++extra;
        // Rejects a continuation pattern used as the lead byte (extra 0), a lead byte with too
        // many leading ones, and lengths beyond the cap for the blocking mode.
        if (extra == 0 || (first & (0x40 >> extra)) != 0 || extra > (header.variableBlockSize ? 6u : 5u))
            return false;
        number = first & (0x3F >> extra);
    }
    if (size < at + extra)
        return false;
    for (size_t i = 0; i < extra; ++i, ++at) {
        if ((data[at] & 0xC0) != 0x80)
            return false;
        number = number << 6 | (data[at] & 0x3F);
    }
    header.number = number;

    size_t const sizeBytes = blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0;
    size_t const rateBytes = rateCode == 12 ? 1 : rateCode >= 13 ? 2 : 0;
    // The +1 is the CRC-8 byte, so the reads below stay in bounds.
    if (size < at + sizeBytes + rateBytes + 1)
        return false;
    // For example, code 3 gives 576 << 1 = 1152, code 8 gives 256 and code 15 gives 32768. Codes 6
    // and 7 store the size minus one, so 0xFF 0xFF gives 65536, which is rejected below.
    if (blockSizeCode == 1)
        header.blockSize = 192;
    else if (blockSizeCode <= 5)
        header.blockSize = 576u << (blockSizeCode - 2);
    else if (blockSizeCode <= 7)
        header.blockSize = (sizeBytes == 1 ? data[at] : (uint32_t(data[at]) << 8 | data[at + 1])) + 1;
    else
        header.blockSize = 256u << (blockSizeCode - 8);
    at += sizeBytes;
    if (header.blockSize > 65535)  // 65536 fits the code but not the format
        return false;
    uint32_t const rateValue = rateBytes == 1   ? data[at]
                               : rateBytes == 2 ? (uint32_t(data[at]) << 8 | data[at + 1])
                                                : 0;
    header.sampleRate = rateCode == 12   ? rateValue * 1000
                        : rateCode == 13 ? rateValue
                        : rateCode == 14 ? rateValue * 10
                                         : kSampleRates[rateCode];
    header.rateFromStreamInfo = rateCode == 0;
    at += rateBytes;
    // Channel codes 8 to 10 each mean two channels.
    header.channels = channelCode < 8 ? channelCode + 1 : 2;
    // The CRC-8 covers every byte from the sync code up to the CRC byte itself. `length` includes
    // that CRC byte.
    if (crc8(data, at) != data[at])
        return false;
    header.length = static_cast<uint32_t>(at + 1);
    return true;
}

// Header maximum, plus per channel 5 bytes and blockSize × 33 bits rounded up to bytes, plus the
// 2-byte CRC-16. For example, 4096 samples in 2 channels give 2 × (5 + 16896) + 2 bytes on top of
// the header maximum.
uint64_t largestFlacFrameBytes(uint32_t blockSize, uint32_t channels) {
    return kFlacFrameHeaderMaxLength + uint64_t(channels) * (5 + (uint64_t(blockSize) * 33 + 7) / 8) + 2;
}

// Because there is no final XOR, running this over a frame together with its stored big-endian
// CRC-16 yields 0.
uint16_t updateFlacFrameCrc16(uint16_t crc, uint8_t const* data, size_t size) {
    uint32_t c = crc;
    for (size_t i = 0; i < size; ++i)
        c = ((c << 8) & 0xFFFF) ^ kCrc16Table[(c >> 8) ^ data[i]];
    return static_cast<uint16_t>(c);
}

}  // namespace dsp
