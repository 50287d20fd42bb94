/*
 * Finds and checks the frame layer of FLAC bytes: metadata blocks are skipped, then candidate
 * frame headers are parsed from the sync code, reserved codes and length, and confirmed by their
 * CRC-8. A frame's extent is settled by the CRC-16 at its end. The public checks build on
 * flacAudioStart, flacFrameHeaderLength and the two CRCs, and fixFlacFrameChecksums writes both
 * CRCs back. Nothing is shared between calls; every function takes the bytes afresh.
 */
#include "FlacFrames.h"

namespace dsp::test {

namespace {

// The first 15 bits must be 0xFFF8 >> 1; the mask drops the lowest bit, the blocking strategy, so
// fixed (0xF8) and variable (0xF9) frames both match.
bool isSyncAt(uint8_t const* data, size_t size) {
    return size >= 2 && data[0] == 0xFF && (data[1] & 0xFE) == 0xF8;
}

// Bytes of the UTF-8-like coded frame or sample number that starts with `first`; 0 if invalid.
size_t codedNumberLength(uint8_t first) {
    if (first < 0x80)
        return 1;
    for (size_t length = 2; length <= 7; ++length) {
        // For length 2 the mask is 0xE0 and the prefix 0xC0, so the byte must be 110xxxxx; for 7
        // they are 0xFF and 0xFE. Continuation bytes 10xxxxxx and 0xFF match no length and give 0.
        uint8_t const mask = static_cast<uint8_t>(0xFF << (7 - length));
        uint8_t const prefix = static_cast<uint8_t>(0xFF << (8 - length));
        if ((first & mask) == prefix)
            return length;
    }
    return 0;
}

// The header's block size; 0 for the reserved code.
uint32_t blockSizeOf(uint8_t const* header, size_t numberLength) {
    uint8_t const code = header[2] >> 4;
    // Bytes 0 to 3 are fixed, so the optional block size bytes follow the coded number.
    uint8_t const* extra = header + 4 + numberLength;
    if (code == 1)
        return 192;
    // Codes 2 to 5 give 576, 1152, 2304 and 4608; codes 8 to 15 below give 256 up to 32768.
    if (code >= 2 && code <= 5)
        return 576u << (code - 2);
    if (code == 6)
        return extra[0] + 1u;
    if (code == 7)
        return (uint32_t(extra[0]) << 8 | extra[1]) + 1u;
    if (code >= 8)
        return 256u << (code - 8);
    return 0;
}

uint16_t crc16Step(uint16_t crc, uint8_t byte) {
    // MSB first, no reflection, starting from 0, as flacCrc16 uses it.
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x8005 : crc << 1);
    return crc;
}

uint64_t codedNumber(uint8_t const* bytes, size_t length) {
    if (length == 1)
        return bytes[0];
    // The first byte keeps 7 - length payload bits, 5 for a two-byte number and none for seven;
    // each later byte adds 6.
    uint64_t value = bytes[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i)
        value = value << 6 | (bytes[i] & 0x3F);
    return value;
}

}  // namespace

uint8_t flacCrc8(uint8_t const* data, size_t size) {
    uint8_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint16_t flacCrc16(uint8_t const* data, size_t size) {
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        crc = crc16Step(crc, data[i]);
    return crc;
}

size_t flacFrameHeaderLength(uint8_t const* data, size_t size) {
    if (size < 5 || !isSyncAt(data, size))
        return 0;
    uint8_t const blockSizeCode = data[2] >> 4;
    uint8_t const rateCode = data[2] & 0x0F;
    uint8_t const channelCode = data[3] >> 4;
    // Rejects block size code 0, sample rate code 15, channel codes 11 to 15 and a set reserved
    // bit.
    if (blockSizeCode == 0 || rateCode == 15 || channelCode > 10 || (data[3] & 1) != 0)
        return 0;
    size_t const number = codedNumberLength(data[4]);
    if (number == 0)
        return 0;
    size_t length = 4 + number;
    if (blockSizeCode == 6)
        length += 1;
    else if (blockSizeCode == 7)
        length += 2;
    if (rateCode == 12)
        length += 1;
    else if (rateCode == 13 || rateCode == 14)
        length += 2;
    length += 1;  // the CRC-8
    // A header that would run past the bytes given counts as none.
    return length <= size ? length : 0;
}

size_t flacAudioStart(uint8_t const* data, size_t size) {
    if (size < 4 || data[0] != 'f' || data[1] != 'L' || data[2] != 'a' || data[3] != 'C')
        return 0;
    size_t at = 4;
    // Each block header holds a last-block flag in bit 7 and a 24-bit length. A length running
    // past the end is clamped to `size` on return.
    for (bool last = false; !last && at + 4 <= size;) {
        last = (data[at] & 0x80) != 0;
        at += 4 + ((size_t(data[at + 1]) << 16) | (size_t(data[at + 2]) << 8) | data[at + 3]);
    }
    return at < size ? at : size;
}

std::vector<size_t> flacFrameOffsets(std::vector<uint8_t> const& bytes) {
    uint8_t const* data = bytes.data();
    size_t const size = bytes.size();
    std::vector<size_t> headers;
    // Every byte position is tried, since a sync code may sit anywhere; the CRC-8 rejects most
    // false ones.
    for (size_t at = flacAudioStart(data, size); at + 1 < size; ++at) {
        size_t const length = flacFrameHeaderLength(data + at, size - at);
        if (length != 0 && flacCrc8(data + at, length - 1) == data[at + length - 1])
            headers.push_back(at);
    }
    // A frame runs to a later header at which its CRC-16 holds; headers in between are false.
    std::vector<size_t> frames;
    for (size_t i = 0; i < headers.size();) {
        size_t next = i + 1;
        // Tries each later header, then the end of the bytes, as this frame's end until the CRC-16
        // holds. Headers skipped over are sync codes inside sample data.
        for (; next <= headers.size(); ++next) {
            size_t const end = next < headers.size() ? headers[next] : size;
            if (end - headers[i] >= 2) {
                uint16_t const stored = static_cast<uint16_t>(data[end - 2] << 8 | data[end - 1]);
                if (flacCrc16(data + headers[i], end - headers[i] - 2) == stored)
                    break;
            }
        }
        if (next > headers.size())
            break;  // no valid end: the rest is no frame
        frames.push_back(headers[i]);
        i = next;
    }
    return frames;
}

bool flacFrameHasOneClearHome(uint8_t const* data, size_t size, uint64_t frame) {
    // data[4] must be the STREAMINFO type, and bytes 8 to 11 its smallest and largest block size,
    // which must be equal.
    if (flacAudioStart(data, size) == 0 || size < 8 + 4 || (data[4] & 0x7F) != 0)
        return false;
    uint32_t const blockSize = uint32_t(data[8]) << 8 | data[9];
    if (blockSize == 0 || blockSize != (uint32_t(data[10]) << 8 | data[11]))
        return false;
    size_t claims = 0;
    bool shortBlockSeen = false;
    for (size_t at = flacAudioStart(data, size); at + 1 < size; ++at) {
        size_t const length = flacFrameHeaderLength(data + at, size - at);
        if (length == 0 || flacCrc8(data + at, length - 1) != data[at + length - 1])
            continue;
        size_t const numberLength = codedNumberLength(data[at + 4]);
        uint32_t const frameBlockSize = blockSizeOf(data + at, numberLength);
        // Variable-size blocks, larger blocks, or a short block before the last one: the library
        // numbers such frames by what it decoded before.
        if ((data[at + 1] & 1) != 0 || frameBlockSize > blockSize || shortBlockSeen)
            return false;
        shortBlockSeen = frameBlockSize < blockSize;
        // A fixed-size frame's number times the block size is its first sample. Number 3 with
        // blocks of 4096 starts at 12288 and claims `frame` values 12288 to 12288 + its block size
        // - 1.
        uint64_t const first = codedNumber(data + at + 4, numberLength) * blockSize;
        // A copied or renumbered frame adds a second claim, and any count other than 1 fails.
        claims += frame >= first && frame - first < frameBlockSize;
    }
    return claims == 1;
}

namespace {

// The length of an intact frame header at `at` (its CRC-8 holds), or 0.
size_t intactHeaderLength(uint8_t const* data, size_t size, size_t at) {
    size_t const length = flacFrameHeaderLength(data + at, size - at);
    return length != 0 && flacCrc8(data + at, length - 1) == data[at + length - 1] ? length : 0;
}

// Where the frame whose header of `headerLength` bytes starts at `at` ends: the first byte at
// which its CRC-16 holds and an intact header follows (any byte, for the last frame); 0 if none.
size_t frameEnd(uint8_t const* data, size_t size, size_t at, size_t headerLength, bool last) {
    // The CRC is seeded with the header and extended one byte per step, so at `p` it covers
    // data[at, p) and is compared with the two bytes at `p`. Requiring an intact header after a
    // match keeps a chance match in sample data from ending the frame early.
    uint16_t crc = flacCrc16(data + at, headerLength);
    for (size_t p = at + headerLength; p + 2 <= size; crc = crc16Step(crc, data[p++])) {
        size_t const end = p + 2;
        if (static_cast<uint16_t>(data[p] << 8 | data[p + 1]) != crc)
            continue;
        if (last || (end < size && intactHeaderLength(data, size, end) != 0))
            return end;
    }
    return 0;
}

}  // namespace

bool flacFramesFollowOneAnother(uint8_t const* data, size_t size) {
    size_t at = flacAudioStart(data, size);
    if (at == 0 || size < 8 + 18 || (data[4] & 0x7F) != 0)
        return false;
    uint32_t const smallestBlock = uint32_t(data[8]) << 8 | data[9];
    uint32_t const largestBlock = uint32_t(data[10]) << 8 | data[11];
    // The 36-bit total: the low 4 bits of STREAMINFO data byte 13, then bytes 14 to 17.
    uint64_t total = data[8 + 13] & 0x0F;
    for (int i = 14; i < 18; ++i)
        total = total << 8 | data[8 + i];
    // The first frame's blocking bit sets the strategy; each later frame must share it.
    bool const variable = at + 1 < size && (data[at + 1] & 1) != 0;
    // A length of 0, as a pipe writer leaves, gives no end to check against and returns false.
    if (total == 0 || (!variable && (smallestBlock != largestBlock || largestBlock == 0)))
        return false;
    for (uint64_t sample = 0; sample < total;) {
        size_t const headerLength = at < size ? intactHeaderLength(data, size, at) : 0;
        if (headerLength == 0 || ((data[at + 1] & 1) != 0) != variable)
            return false;
        size_t const numberLength = codedNumberLength(data[at + 4]);
        uint32_t const blockSize = blockSizeOf(data + at, numberLength);
        uint64_t const number = codedNumber(data + at + 4, numberLength);
        // Only the frame that reaches the total may be shorter than the largest block.
        bool const last = sample + blockSize >= total;
        // With fixed blocks of 4096, the frame starting at sample 8192 must carry number 2; a
        // variable-size frame carries 8192 itself.
        if ((variable ? number : number * largestBlock) != sample || blockSize == 0 ||
            (!variable && (blockSize > largestBlock || (!last && blockSize != largestBlock))))
            return false;
        at = frameEnd(data, size, at, headerLength, last);
        if (at == 0)
            return false;
        sample += blockSize;
    }
    // Trailing bytes such as an ID3v1 tag are allowed only if no intact header starts in them.
    for (; at + 1 < size; ++at) {
        if (intactHeaderLength(data, size, at) != 0)
            return false;
    }
    return true;
}

void fixFlacFrameChecksums(uint8_t* data, size_t size) {
    size_t at = flacAudioStart(data, size);
    // Finds the first parsable header; no CRC is checked, since the CRCs are about to be
    // rewritten.
    while (at < size && flacFrameHeaderLength(data + at, size - at) == 0)
        ++at;
    while (at < size) {
        size_t const header = flacFrameHeaderLength(data + at, size - at);
        // The CRC-8 is rewritten first so that the CRC-16, which covers the header, includes the
        // corrected byte.
        data[at + header - 1] = flacCrc8(data + at, header - 1);
        size_t end = at + header;
        // The next position where a header parses ends this frame, even one inside sample data.
        while (end < size && flacFrameHeaderLength(data + end, size - end) == 0)
            ++end;
        // The CRC-16 is written only when the frame has at least two bytes beyond its header.
        if (end - at >= header + 2) {
            uint16_t const crc = flacCrc16(data + at, end - at - 2);
            data[end - 2] = static_cast<uint8_t>(crc >> 8);
            data[end - 1] = static_cast<uint8_t>(crc);
        }
        at = end;
    }
}

}  // namespace dsp::test
