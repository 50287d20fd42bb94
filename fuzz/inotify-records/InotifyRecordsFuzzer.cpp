// Feeds arbitrary bytes, as one read of the inotify descriptor, to the record decoder of the
// file-notification library and compares what it reports with a parser written here from the
// kernel's record layout: every event with its watch, mask and name, every overflow notice, in
// order, and nothing read outside the buffer (the sanitizer sees that).
#include "file_notification/InotifyRecords.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// "E wd mask name" or "overflow", one entry per report.
using Reports = std::vector<std::string>;

std::string eventReport(int32_t wd, uint32_t mask, std::string const& name) {
    return "E " + std::to_string(wd) + " " + std::to_string(mask) + " " + name;
}

uint32_t littleEndianAt(uint8_t const* bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// struct inotify_event: wd, mask, cookie, len, then len bytes of name padded with zeros. The
// kernel never splits a record across reads, so one that does not fit ends the read.
Reports parseRecords(uint8_t const* bytes, size_t size) {
    Reports reports;
    size_t record = 0;
    while (record + 16 <= size) {
        uint64_t const nameBytes = littleEndianAt(bytes, record + 12);
        if (record + 16 + nameBytes > size)
            break;
        uint32_t const mask = littleEndianAt(bytes, record + 4);
        if (nameBytes == 0) {
            if (mask & IN_Q_OVERFLOW)
                reports.push_back("overflow");
        } else {
            std::string name;
            for (size_t i = record + 16; i < record + 16 + nameBytes && bytes[i] != 0; ++i)
                name.push_back(char(bytes[i]));
            reports.push_back(eventReport(int32_t(littleEndianAt(bytes, record)), mask, name));
        }
        record += 16 + nameBytes;
    }
    return reports;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    Reports decoded;
    file_notification::decodeInotifyRecords(
        data, size,
        [&](file_notification::InotifyEvent const& event) {
            char const* begin = reinterpret_cast<char const*>(data);
            if (event.name < begin + 16 || event.name + event.nameLength > begin + size)
                std::abort();
            decoded.push_back(eventReport(event.wd, event.mask, std::string(event.name, event.nameLength)));
        },
        [&] { decoded.push_back("overflow"); });
    Reports const expected = parseRecords(data, size);
    if (decoded != expected) {
        std::fprintf(stderr, "inotify decoder reported %zu records, the parser %zu\n", decoded.size(), expected.size());
        for (size_t i = 0; i < decoded.size() || i < expected.size(); ++i)
            std::fprintf(stderr, "  %s | %s\n", i < decoded.size() ? decoded[i].c_str() : "-",
                         i < expected.size() ? expected[i].c_str() : "-");
        std::abort();
    }
    return 0;
}
