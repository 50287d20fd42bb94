// Writes the seed inputs of the inotify record fuzzer: reads as the kernel returns them, with
// names padded to their field, nameless records, the overflow notice and a record cut short.
#include <sys/inotify.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Appends one record the way the kernel lays it out, each word low byte first: wd, mask, a zero
// cookie and field as the name length. The name follows, cut or padded with zeros to exactly field
// bytes, so a field of 0 gives a nameless record.
void appendRecord(std::vector<uint8_t>& out, int32_t wd, uint32_t mask, std::string const& name, uint32_t field) {
    for (uint32_t word : {uint32_t(wd), mask, uint32_t(0), field})
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(word >> (8 * i)));
    std::string padded = name;
    padded.resize(field, '\0');
    out.insert(out.end(), padded.begin(), padded.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::string const folder = argv[1];
    std::vector<std::pair<char const*, std::vector<uint8_t>>> seeds(4);
    seeds[0].first = "created-and-deleted";
    appendRecord(seeds[0].second, 1, IN_CREATE, "take.wav", 16);
    appendRecord(seeds[0].second, 2, IN_DELETE | IN_ISDIR, "folder", 16);
    seeds[1].first = "nameless-and-overflow";
    appendRecord(seeds[1].second, 1, IN_DELETE_SELF, "", 0);
    // The overflow notice: wd -1 is written as 0xFFFFFFFF, and no name follows.
    appendRecord(seeds[1].second, -1, IN_Q_OVERFLOW, "", 0);
    appendRecord(seeds[1].second, 3, IN_MOVED_TO, "caf\xC3\xA9", 32);
    seeds[2].first = "name-fills-its-field";
    // Four name bytes in a field of four leave no zero after the name, so the name ends at the
    // field's end.
    appendRecord(seeds[2].second, 4, IN_CLOSE_WRITE, "abcd", 4);
    appendRecord(seeds[2].second, 4, IN_MODIFY, "x", 16);
    seeds[3].first = "cut-short";
    appendRecord(seeds[3].second, 5, IN_MOVED_FROM, "gone", 16);
    appendRecord(seeds[3].second, 5, IN_CREATE, "half", 16);
    // Each record takes 32 bytes. Dropping 5 keeps the second record's header but only 11 of its
    // 16 name bytes, so only the first record is whole.
    seeds[3].second.resize(seeds[3].second.size() - 5);
    for (auto const& [name, bytes] : seeds) {
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
            return 1;
    }
    return 0;
}
