// Writes the seed inputs of the fuzzer: small valid and near-valid files of every container
// and sample format, each prefixed by the fuzzer's control byte, for the decoding mode and for
// the chunk walk.
#include "FuzzStreamChain.h"
#include "WavFileBuilder.h"

#include <string>

using dsp::test::int16Ramp;
using dsp::test::WavFileBuilder;

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string const folder = argv[1];
    auto samples = int16Ramp(40, 2);
    std::vector<std::pair<char const*, std::vector<uint8_t>>> seeds = {
        {"pcm16", WavFileBuilder().fmt(1, 2, 44100, 4, 16).data(samples).bytes()},
        {"pcm8", WavFileBuilder().fmt(1, 1, 8000, 1, 8).data(samples).bytes()},
        {"pcm24-padded", WavFileBuilder().fmt(1, 2, 48000, 8, 24).data(samples).bytes()},
        {"float32", WavFileBuilder().fmt(3, 2, 48000, 8, 32).data(samples).bytes()},
        {"float64-ext", WavFileBuilder().fmtExtensible(1, 48000, 8, 64, 3).data(samples).bytes()},
        {"pcm32-ext", WavFileBuilder().fmtExtensible(2, 48000, 8, 32, 1).data(samples).bytes()},
        {"rf64", WavFileBuilder("RF64").ds64(20, 80).fmt(1, 2, 44100, 4, 16).dataWithSize(0xFFFFFFFF, samples).bytes()},
        {"rrec", WavFileBuilder("RREC").chunk("LIST", {1, 2, 3}).fmt(1, 2, 44100, 4, 16).dataWithSize(0, samples).bytes()},
        {"rr64", WavFileBuilder("RR64").ds64(0).fmt(1, 1, 44100, 2, 16).data(samples).bytes()},
    };
    int chain = 0;
    for (auto const& [name, bytes] : seeds) {
        uint8_t const control = uint8_t((chain++ % 4) | (16 << 2));
        dsp::test::writeFile(folder + "/" + name, fuzzing::seedInput(control, bytes));
        dsp::test::writeFile(folder + "/walk-" + name, fuzzing::seedInput(uint8_t(control | 0x80), bytes));
    }
    return 0;
}
