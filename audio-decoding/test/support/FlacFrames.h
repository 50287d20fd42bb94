#pragma once

// The frame layer of FLAC bytes, for tests and fuzzing that damage audio frames: the two
// checksums a frame carries, where frames start, and rewriting the checksums after damage so
// that the damage reaches the decoder instead of failing its checks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp::test {

// CRC-8 (polynomial 0x07) of a frame header and CRC-16 (polynomial 0x8005) of a whole frame.
uint8_t flacCrc8(uint8_t const* data, size_t size);
uint16_t flacCrc16(uint8_t const* data, size_t size);

// The length of the frame header at `data`, its CRC-8 byte included; 0 when no header can
// start there (no sync code, a reserved code, or too few bytes).
size_t flacFrameHeaderLength(uint8_t const* data, size_t size);

// Where the audio frames begin: after "fLaC" and the metadata blocks, or 0 without "fLaC".
size_t flacAudioStart(uint8_t const* data, size_t size);

// The start offsets of the frames of an intact file: headers whose CRC-8 and frames whose
// CRC-16 agree, so a sync code inside sample data is not taken for a frame.
std::vector<size_t> flacFrameOffsets(std::vector<uint8_t> const& bytes);

// Whether the library's seek to `frame` has one right answer: the stream has fixed-size blocks
// as STREAMINFO says, and one frame header with a valid CRC-8 claims the frame. A damaged
// stream may hold several claims (a copied frame, a changed frame number) or frames the library
// numbers by what it decoded before; a seek may then settle on any of them.
bool flacFrameHasOneClearHome(uint8_t const* data, size_t size, uint64_t frame);

// Whether the frames of a stream follow one another from the first to the last: intact, each
// numbered where the one before ended (fixed-size blocks of STREAMINFO's one block size, or
// variable-size blocks by their first sample), up to STREAMINFO's total, with only bytes that
// hold no frame after the last. Every seek into such a stream has one right answer.
bool flacFramesFollowOneAnother(uint8_t const* data, size_t size);

// Treats every header found after the metadata as a frame that runs to the next one, and
// rewrites its CRC-8 and the CRC-16 at its end.
void fixFlacFrameChecksums(uint8_t* data, size_t size);

}  // namespace dsp::test
