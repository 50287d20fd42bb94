#pragma once

// FLAC streams encoded in memory by libFLAC's stream encoder, for tests and fuzz seeds that need
// exact control over the layout: block sizes, seek tables, tags, a length left unknown, and the
// variable-block-size form that the encoder itself never writes.

#include <cstdint>
#include <string>
#include <vector>

namespace dsp::test {

struct FlacEncoding {
    uint32_t channels = 1;
    uint32_t bits = 16;
    uint32_t sampleRate = 44100;
    uint32_t blockSize = 4096;
    bool lengthKnown = true;            // false: as written to a pipe, STREAMINFO has no length
    uint32_t seekPoints = 0;            // evenly spaced seek table entries (with a known length)
    std::vector<std::string> comments;  // VORBIS_COMMENT entries "NAME=value"
};

// Throws std::runtime_error when the encoder refuses the settings.
std::vector<uint8_t> encodeFlacInMemory(FlacEncoding const& encoding, std::vector<int32_t> const& interleaved);

// A stream whose blocks hold `blockSizes` frames in turn (each 16 to 4608, summing to the
// frames given), numbered by their first sample as variable-block-size frames are. Each block
// is encoded on its own; STREAMINFO, with its MD5 signature, is that of the whole signal, so
// `flac -t` checks the result. `encoding.blockSize` and `seekPoints` are not used.
std::vector<uint8_t> encodeVariableBlockSizeFlac(FlacEncoding const& encoding, std::vector<int32_t> const& interleaved,
                                                 std::vector<uint32_t> const& blockSizes);

// A mono stream of one frame of VERBATIM samples of `bits` bits, written bit by bit: the format
// allows 1 to 32 bits, the encoder refuses fewer than 4. 16 to 65536 samples; no MD5 signature.
std::vector<uint8_t> verbatimMonoFlac(uint32_t bits, uint32_t sampleRate, std::vector<int32_t> const& samples);

// A mono 16-bit stream of frames of silence in CONSTANT subframes: the fewest bytes a frame can
// take (13 to 16), so that a small file can report billions of samples.
struct SilentFrames {
    uint64_t frames = 0;
    uint32_t blockSize = 65535;  // 16 to 65535
    bool lengthKnown = true;     // false: STREAMINFO's total is 0, as a pipe writer leaves it
    bool numbered = true;        // false: every frame a copy of frame 0, as a hostile file repeats one
    // true: FIXED subframes whose one residual partition is escaped with 0 bits a sample, in as few
    // bytes; libFLAC writes each of their zero residuals even when it only skips the frame.
    bool zeroBitResiduals = false;
};
std::vector<uint8_t> silentFramesFlac(SilentFrames const& stream);

// The 128-byte ID3v1 tag that taggers append to the end of audio files.
std::vector<uint8_t> id3v1Tag(std::string const& title);

}  // namespace dsp::test
