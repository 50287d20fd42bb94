// Writes the seed inputs of the stream-chain fuzzer: chains of one to three layers with scripts
// that read across buffer ends, skip and seek inside and past the bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Layer {
    uint8_t kind;  // 0 buffered, 1 view, 3 view that closes its inner stream
    uint16_t parameter;
};

struct Operation {
    uint8_t kind;  // 0 read, 1 required read, 2 skip, 3 seek, 4 byte, 5 typed, 6 position
    uint16_t argument;
    uint8_t extra;
};

std::vector<uint8_t> seed(std::vector<Layer> const& layers, std::vector<Operation> const& operations, size_t bytes) {
    std::vector<uint8_t> out{uint8_t(layers.size())};
    for (Layer const& layer : layers)
        out.insert(out.end(), {layer.kind, uint8_t(layer.parameter >> 8), uint8_t(layer.parameter)});
    out.push_back(uint8_t(operations.size()));
    for (Operation const& op : operations)
        out.insert(out.end(), {op.kind, uint8_t(op.argument >> 8), uint8_t(op.argument), op.extra});
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(uint8_t(i * 7 + 3));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string const folder = argv[1];
    std::vector<Operation> const script = {{0, 10, 0}, {0, 2000, 0}, {1, 7, 0}, {5, 0, 1}, {2, 5, 0},
                                           {3, 3, 0},  {4, 0, 0},    {0, 1, 0}, {3, 900, 0}, {0, 300, 0},
                                           {2, 3000, 0}, {6, 0, 0},  {3, 0, 0}, {5, 0, 2}, {1, 1500, 0}};
    std::vector<std::pair<char const*, std::vector<uint8_t>>> const seeds = {
        {"buffered", seed({{0, 1024}}, script, 1000)},
        {"view-over-buffered", seed({{0, 1024}, {3, 44}}, script, 1200)},
        {"tiny-buffers", seed({{0, 1}, {1, 3}, {0, 0}}, script, 700)},
        {"views-of-views", seed({{1, 10}, {3, 5}}, script, 400)},
    };
    for (auto const& [name, bytes] : seeds) {
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
            return 1;
    }
    return 0;
}
