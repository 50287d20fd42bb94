#include "SearchScan.h"

#include "GuardedBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace base::platform {
namespace {

using testing::GuardedBytes;

// Records every position the scan asks about and accepts none, or accepts one chosen position.
struct Recorder {
    std::vector<size_t> asked;
    size_t accepted = SIZE_MAX;

    static bool verify(void const* context, uint8_t const*, size_t position) {
        auto* recorder = const_cast<Recorder*>(static_cast<Recorder const*>(context));
        recorder->asked.push_back(position);
        return position == recorder->accepted;
    }
};

using Scan = bool (*)(ScanRequest const&);

struct ScanResult {
    bool found;
    std::vector<size_t> asked;
};

ScanResult run(Scan scan, ScanRequest request, size_t accepted) {
    Recorder recorder;
    recorder.accepted = accepted;
    request.verify = Recorder::verify;
    request.context = &recorder;
    bool const found = scan(request);
    return {found, recorder.asked};
}

// Random texts over four bytes, so that lead and check bytes match often, against the inaccessible
// pages on both sides; the vector scan must ask about exactly the positions the plain one does.
TEST(SearchScan, VectorScanAsksAboutTheSamePositionsAsThePlainScan) {
    std::mt19937 random(99);
    std::string const alphabet = "abAB";
    for (int round = 0; round < 1000; ++round) {
        std::string text(random() % 300, ' ');
        for (char& c : text)
            c = alphabet[random() % alphabet.size()];
        size_t const span = random() % 12;  // the distance the check bytes may reach
        if (text.size() <= span)
            continue;
        bool const backwards = random() % 2 == 0;  // window ends (substring) or starts (word)
        auto const offset = [&](size_t distance) {
            return backwards ? -std::ptrdiff_t(distance) : std::ptrdiff_t(distance);
        };
        auto const byte = [&] {
            uint8_t const a = static_cast<uint8_t>(alphabet[random() % alphabet.size()]);
            return random() % 2 ? ScanByte{a, a} : ScanByte{a, static_cast<uint8_t>(a ^ 0x20)};
        };
        size_t const from = backwards ? span : 0;
        size_t const limit = backwards ? text.size() : text.size() - span;
        ScanRequest const request{nullptr, from, limit, byte(), {offset(span), byte()}, {offset(span / 2), byte()},
                                  nullptr, nullptr};
        for (GuardedBytes::Placement placement : {GuardedBytes::AFTER_GUARD, GuardedBytes::BEFORE_GUARD}) {
            GuardedBytes const bytes(text, placement);
            ScanRequest placed = request;
            placed.data = bytes.data();
            size_t const accepted = random() % 2 ? SIZE_MAX : from + random() % (limit - from);
            ScanResult const expected = run(scanPlain, placed, accepted);
            SCOPED_TRACE("\"" + text + "\"");
            ScanResult const result = run(scan, placed, accepted);
            ASSERT_EQ(result.found, expected.found);
            ASSERT_EQ(result.asked, expected.asked);
        }
    }
}

}  // namespace
}  // namespace base::platform
