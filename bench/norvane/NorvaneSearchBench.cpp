// norvane's byte searches over 64 MiB of generated text whose only match is at the very end, so
// that every search reads all of it: the exact search against glibc memmem, the either-case and
// word-start searches in GB/s; and the byte order of two 1 MiB texts that differ only in their
// last byte against memcmp. Each side runs several times, alternating, and the best run counts.

#include "SearchTerm.h"
#include "Utf8Order.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int RUNS = 9;

// Words, punctuation, capitals and a few two-byte letters, like the names and notes searched.
std::string generateText(size_t size) {
    char const* const words[] = {"the", "of", "and", "drum", "loop", "bass", "take", "vocal", "mix", "Reverb",
                                 "snare", "kick", "chorus", "verse", "tempo", "caf\xC3\xA9", "M\xC3\xBCller", "synth",
                                 "sample", "track", "master", "bus", "clip", "scene", "pad", "lead", "groove"};
    char const* const separators[] = {" ", " ", " ", " ", ", ", ". ", "_", "-", "\n", " (", ") "};
    std::mt19937 random(42);
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[random() % (sizeof(words) / sizeof(words[0]))];
        text += separators[random() % (sizeof(separators) / sizeof(separators[0]))];
    }
    text.resize(size);
    return text;
}

double secondsOf(std::function<void()> const& work) {
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best time of each side over RUNS alternating runs.
std::vector<double> bestTimes(std::vector<std::function<void()>> const& sides) {
    std::vector<double> best(sides.size(), 1e30);
    for (int run = 0; run < RUNS; ++run)
        for (size_t i = 0; i < sides.size(); ++i) {
            size_t const side = (i + run) % sides.size();
            best[side] = std::min(best[side], secondsOf(sides[side]));
        }
    return best;
}

void expectFound(bool found, char const* what) {
    if (!found)
        std::printf("%s missed the match at the end\n", what);
}

}  // namespace

int main() {
    constexpr size_t TEXT_SIZE = 64u << 20;
    std::string const term = "crescendo";
    std::string text = generateText(TEXT_SIZE - term.size() - 1);
    text += " " + term;
    auto const* data = reinterpret_cast<uint8_t const*>(text.data());
    auto const length = static_cast<int32_t>(text.size());
    base::platform::SearchTerm const search(term, "crescendo", "CRESCENDO");

    std::vector<double> const searches = bestTimes({
        [&] { expectFound(search.isContainedIn(data, length), "exact search"); },
        [&] { expectFound(memmem(data, text.size(), term.data(), term.size()) != nullptr, "memmem"); },
        [&] { expectFound(search.isContainedInIgnoreCase(data, length), "either-case search"); },
        [&] { expectFound(search.isContainedAsWordIn(data, length), "word-start search"); },
    });
    auto const gbPerSecond = [&](double seconds) { return double(TEXT_SIZE) / seconds / 1e9; };
    std::printf("64 MiB of text, \"%s\" only at the very end, best of %d runs\n", term.c_str(), RUNS);
    std::printf("exact search:       %6.2f GB/s   glibc memmem %6.2f GB/s   speed ratio ours/memmem %.2f\n",
                gbPerSecond(searches[0]), gbPerSecond(searches[1]), searches[1] / searches[0]);
    std::printf("either-case search: %6.2f GB/s\n", gbPerSecond(searches[2]));
    std::printf("word-start search:  %6.2f GB/s\n", gbPerSecond(searches[3]));

    constexpr size_t COMPARED = 1u << 20;
    constexpr int COMPARISONS = 100;
    std::vector<uint8_t> const a(text.begin(), text.begin() + COMPARED);
    std::vector<uint8_t> b = a;
    b.back() ^= 1;
    volatile int sink = 0;
    std::vector<double> const orders = bestTimes({
        [&] {
            for (int i = 0; i < COMPARISONS; ++i)
                sink = sink + base::platform::compareUtf8(a.data(), COMPARED, b.data(), COMPARED);
        },
        [&] {
            for (int i = 0; i < COMPARISONS; ++i)
                sink = sink + memcmp(a.data(), b.data(), COMPARED);
        },
    });
    auto const comparedGbPerSecond = [&](double seconds) { return double(COMPARED) * COMPARISONS / seconds / 1e9; };
    std::printf("compare of 1 MiB:   %6.2f GB/s   memcmp %6.2f GB/s         speed ratio ours/memcmp %.2f\n",
                comparedGbPerSecond(orders[0]), comparedGbPerSecond(orders[1]), orders[1] / orders[0]);
    return 0;
}
