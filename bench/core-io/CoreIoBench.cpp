// Our logging and file output beside the C library on the same work:
// - a log line below the level (the default level info drops debug lines): no clock, no
//   formatting, no lock;
// - a written log line against fprintf of the same line with its local time and milliseconds,
//   then fflush, both on standard output (sent to /dev/null, so the write itself is cheap and
//   the formatting and locking show);
// - a 256 MiB file written in 64-byte pieces through BufferedOutputStream over FileOutputStream
//   against fwrite with a 4096-byte stdio buffer.
// Benchmark reports and ratios go to standard error.

#include "base/core/FileOutputStream.h"
#include "base/core/Log.h"
#include "base/core/String.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace base::core;

namespace {

constexpr uint64_t FILE_BYTES = uint64_t(256) << 20;
constexpr size_t PIECE = 64;
constexpr size_t BUFFER_SIZE = 4096;

String const& message() {
    static String const text("decoder opened /home/user/samples/kick.wav: 2 channels, 48000 Hz, 16 bit");
    return text;
}

void BM_LogFilteredOut(benchmark::State& state) {
    String const& text = message();
    String const category;
    for (auto _ : state)
        log(category, debug, text);
}
BENCHMARK(BM_LogFilteredOut);

void BM_LogWritten(benchmark::State& state) {
    String const& text = message();
    String const category;
    for (auto _ : state)
        log(category, warning, text);
}
BENCHMARK(BM_LogWritten);

void BM_FprintfFflush(benchmark::State& state) {
    std::string const text = message().getStdString();
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        tm local;
        localtime_r(&now.tv_sec, &local);
        std::fprintf(stdout, "[%d-%d-%d %d:%d:%d.%03d warning] %s\n", local.tm_year + 1900, local.tm_mon + 1,
                     local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(now.tv_nsec / 1000000),
                     text.c_str());
        std::fflush(stdout);
    }
}
BENCHMARK(BM_FprintfFflush);

std::string const& filePath() {
    static std::string const path = "/tmp/bench-core-io-" + std::to_string(getpid()) + ".bin";
    return path;
}

std::vector<unsigned char> const& piece() {
    static std::vector<unsigned char> const bytes = [] {
        std::vector<unsigned char> b(PIECE);
        for (size_t i = 0; i < PIECE; ++i)
            b[i] = static_cast<unsigned char>(i * 7);
        return b;
    }();
    return bytes;
}

void BM_BufferedOutputStream256MiB(benchmark::State& state) {
    unsigned char const* const data = piece().data();
    for (auto _ : state) {
        SmartPtr<OutputStream> out = FileOutputStream::create(String(filePath()), false, nullptr, BUFFER_SIZE);
        for (uint64_t done = 0; done < FILE_BYTES; done += PIECE)
            out->writeBytes(data, PIECE);
        out->close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
    unlink(filePath().c_str());
}
BENCHMARK(BM_BufferedOutputStream256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Fwrite256MiB(benchmark::State& state) {
    unsigned char const* const data = piece().data();
    for (auto _ : state) {
        std::FILE* const file = std::fopen(filePath().c_str(), "wbe");
        std::setvbuf(file, nullptr, _IOFBF, BUFFER_SIZE);
        for (uint64_t done = 0; done < FILE_BYTES; done += PIECE)
            std::fwrite(data, 1, PIECE, file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_BYTES));
    unlink(filePath().c_str());
}
BENCHMARK(BM_Fwrite256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // Log lines and their peer go to standard output: make that /dev/null, report on stderr.
    int const devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(devNull, 1);
    close(devNull);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](char const* what, char const* ours, char const* peer) {
        if (reporter.times.count(ours) && reporter.times.count(peer))
            std::fprintf(stderr, "%-66s %.3f\n", what, reporter.times[ours] / reporter.times[peer]);
    };
    std::fprintf(stderr, "\nratios (our time / peer time; below 1 is faster)\n");
    ratio("filtered log line / written log line", "BM_LogFilteredOut", "BM_LogWritten");
    ratio("filtered log line / fprintf + fflush", "BM_LogFilteredOut", "BM_FprintfFflush");
    ratio("written log line / fprintf + fflush", "BM_LogWritten", "BM_FprintfFflush");
    ratio("256 MiB BufferedOutputStream / fwrite, 4096-byte buffers  [goal <= 1.20]",
          "BM_BufferedOutputStream256MiB/iterations:5", "BM_Fwrite256MiB/iterations:5");
    return 0;
}
