// Writes the seed inputs of the FLAC fuzzer: small streams of several layouts made by the
// libFLAC encoder, variable-block-size streams, streams followed by an ID3v1 tag, and a stream
// of fewer bits than the encoder writes, each prefixed by the fuzzer's control byte.
#include "FlacEncoder.h"
#include "FuzzStreamChain.h"
#include "WavFileBuilder.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using dsp::test::FlacEncoding;

namespace {

struct Layout {
    char const* name;
    uint32_t channels;
    uint32_t bits;
    uint32_t sampleRate;
    uint32_t blockSize;
    uint32_t frames;
    bool lengthKnown;  // false: as written to a pipe, STREAMINFO has no length
    bool tags;
};

// A tone with a little noise, so that the encoder uses several subframe kinds.
std::vector<int32_t> toneWithNoise(Layout const& layout) {
    std::vector<int32_t> samples(size_t(layout.frames) * layout.channels);
    double const full = std::ldexp(1.0, int(layout.bits) - 2);
    uint32_t state = 1;
    for (uint32_t i = 0; i < layout.frames; ++i)
        for (uint32_t c = 0; c < layout.channels; ++c) {
            state = state * 1664525u + 1013904223u;
            double const tone = std::sin(2 * M_PI * (300.0 + 50 * c) * i / layout.sampleRate);
            double const noise = (double(state >> 8) / double(1 << 24) - 0.5) * (i % 3000 < 1500 ? 0.01 : 0.5);
            samples[size_t(i) * layout.channels + c] = static_cast<int32_t>((tone + noise) * full);
        }
    return samples;
}

FlacEncoding encodingOf(Layout const& layout) {
    FlacEncoding encoding;
    encoding.channels = layout.channels;
    encoding.bits = layout.bits;
    encoding.sampleRate = layout.sampleRate;
    encoding.blockSize = layout.blockSize;
    encoding.lengthKnown = layout.lengthKnown;
    encoding.seekPoints = layout.lengthKnown ? 4 : 0;
    if (layout.tags)
        encoding.comments = {"ARTIST=Seed", "ALBUM=Fuzz", "TRACKNUMBER=7"};
    return encoding;
}

// Block sizes from 16 to a few thousand, for the frames of a variable-block-size stream.
std::vector<uint32_t> variedBlockSizes(uint32_t frames) {
    uint32_t const sizes[] = {1152, 16, 300, 4096, 17, 576, 2000};
    std::vector<uint32_t> out;
    for (size_t i = 0; frames > 0; ++i) {
        uint32_t size = std::min(frames, sizes[i % std::size(sizes)]);
        if (frames - size < 16)
            size = frames;
        out.push_back(size);
        frames -= size;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string const folder = argv[1];
    Layout const layouts[] = {
        {"mono16", 1, 16, 44100, 256, 2000, true, false},
        {"stereo16", 2, 16, 48000, 1024, 5000, true, true},
        {"stereo24", 2, 24, 96000, 192, 1500, true, false},
        {"three8", 3, 8, 8000, 576, 2000, true, true},
        {"mono32", 1, 32, 48000, 512, 1500, true, false},
        {"six16", 6, 16, 48000, 128, 600, true, false},
        {"stereo16-no-length", 2, 16, 44100, 512, 2500, false, false},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    for (Layout const& layout : layouts)
        seeds.emplace_back(layout.name, dsp::test::encodeFlacInMemory(encodingOf(layout), toneWithNoise(layout)));
    Layout const variable = {"variable-blocks", 2, 16, 44100, 0, 6000, true, true};
    std::vector<uint8_t> const variableStream =
        dsp::test::encodeVariableBlockSizeFlac(encodingOf(variable), toneWithNoise(variable), variedBlockSizes(6000));
    seeds.emplace_back(variable.name, variableStream);
    std::vector<uint8_t> const tag = dsp::test::id3v1Tag("seed");
    std::vector<uint8_t> tagged = variableStream;
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    seeds.emplace_back("variable-blocks-id3v1", tagged);
    tagged = seeds[0].second;
    tagged.insert(tagged.end(), tag.begin(), tag.end());
    seeds.emplace_back("mono16-id3v1", tagged);
    std::vector<int32_t> twoBits;
    for (int32_t i = 0; i < 64; ++i)
        twoBits.push_back(i % 4 - 2);
    seeds.emplace_back("two-bits", dsp::test::verbatimMonoFlac(2, 8000, twoBits));

    int control = 0;
    for (auto const& [name, bytes] : seeds)
        dsp::test::writeFile(folder + "/" + name, fuzzing::seedInput(uint8_t(control++ % 4), bytes));
    return 0;
}
