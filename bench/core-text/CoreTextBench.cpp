// StringBuilder::append(double) against snprintf("%g"), and decoding 100-character UTF-8 texts
// into String (the fast path over memory, and decoding step by step through a memory stream)
// against glibc iconv into UTF-32. Each pair runs on the same inputs; the ratios are printed last.

#include "base/core/MemoryInputStream.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"
#include "base/core/TextEncoding.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iconv.h>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace base::core;

namespace {

std::vector<double> const& doubles() {
    static std::vector<double> const values = [] {
        std::mt19937_64 random(7);
        std::vector<double> v;
        for (int i = 0; i < 4096; ++i) {
            double const mantissa = double(random() % 2000000) / 1000.0 - 1000.0;
            v.push_back(std::ldexp(mantissa, int(random() % 40) - 20));
        }
        return v;
    }();
    return values;
}

// 100-character texts of Latin, accented and a few CJK and emoji characters.
std::vector<std::string> const& texts() {
    static std::vector<std::string> const values = [] {
        char const* const pieces[] = {"a", "b", "e", " ", "t", "\xC3\xA9", "\xC3\xBC", "\xC3\x9F", "n", "s",
                                      "\xE2\x82\xAC", "\xE6\x97\xA5", "r", "o", "\xF0\x9F\x8E\xB5", "."};
        std::mt19937 random(11);
        std::vector<std::string> v;
        for (int i = 0; i < 256; ++i) {
            std::string text;
            for (int c = 0; c < 100; ++c) {
                unsigned const pick = random() % 40;
                text += pieces[pick < 16 ? pick : pick % 5];
            }
            v.push_back(text);
        }
        return v;
    }();
    return values;
}

void BM_AppendDouble(benchmark::State& state) {
    auto const& values = doubles();
    size_t i = 0;
    for (auto _ : state) {
        StringBuilder builder;
        builder.append(values[i++ & 4095]);
        benchmark::DoNotOptimize(builder.getConstBuffer());
    }
}
BENCHMARK(BM_AppendDouble);

void BM_SnprintfG(benchmark::State& state) {
    auto const& values = doubles();
    size_t i = 0;
    char text[256];
    for (auto _ : state) {
        std::snprintf(text, sizeof(text), "%g", values[i++ & 4095]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SnprintfG);

void BM_Utf8ToString(benchmark::State& state) {
    auto const& inputs = texts();
    size_t i = 0;
    for (auto _ : state) {
        std::string const& text = inputs[i++ & 255];
        String const s(text.data(), int(text.size()));
        benchmark::DoNotOptimize(s.getStringBuffer().get());
    }
}
BENCHMARK(BM_Utf8ToString);

// The same decoding one step at a time through virtual stream calls, as the builder does for
// encodings without a fast path.
void BM_Utf8ThroughStream(benchmark::State& state) {
    auto const& inputs = texts();
    size_t i = 0;
    TextEncoding const* utf8 = TextEncoding::getUTF8();
    for (auto _ : state) {
        std::string const& text = inputs[i++ & 255];
        MemoryInputStream in(reinterpret_cast<unsigned char const*>(text.data()), text.size(), utf8);
        StringBuilder builder;
        while (in.getPosition() != text.size())
            builder.append(in.decodeChars(utf8).first);
        String const s(builder);
        benchmark::DoNotOptimize(s.getStringBuffer().get());
    }
}
BENCHMARK(BM_Utf8ThroughStream);

void BM_IconvUtf8ToUtf32(benchmark::State& state) {
    auto const& inputs = texts();
    iconv_t const converter = iconv_open("UTF-32LE", "UTF-8");
    size_t i = 0;
    char output[4 * 128];
    for (auto _ : state) {
        std::string const& text = inputs[i++ & 255];
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* out = output;
        size_t outLeft = sizeof(output);
        iconv(converter, &in, &inLeft, &out, &outLeft);
        benchmark::DoNotOptimize(output);
    }
    iconv_close(converter);
}
BENCHMARK(BM_IconvUtf8ToUtf32);

// Keeps each benchmark's best CPU time per iteration over its repetitions for the ratios printed
// at the end: the minimum is the figure least disturbed by other load on the machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            std::string const name = run.run_name.function_name;
            double const time = run.GetAdjustedCPUTime();
            if (!times.count(name) || time < times[name])
                times[name] = time;
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5";
    args.push_back(repetitions.data());
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](char const* what, char const* ours, char const* peer) {
        if (reporter.times.count(ours) && reporter.times.count(peer))
            std::printf("%-58s %.2f\n", what, reporter.times[ours] / reporter.times[peer]);
    };
    std::printf("\nratios (our time / peer time; below 1 is faster)\n");
    ratio("append(double) / snprintf(\"%g\")  [goal <= 0.50]", "BM_AppendDouble", "BM_SnprintfG");
    ratio("UTF-8 -> String / iconv  [goal <= 2.00]", "BM_Utf8ToString", "BM_IconvUtf8ToUtf32");
    ratio("UTF-8 step by step through a stream / iconv", "BM_Utf8ThroughStream", "BM_IconvUtf8ToUtf32");
    return 0;
}
