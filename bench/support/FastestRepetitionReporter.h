#pragma once

// Keeps the fastest repetition of each benchmark, in wall time and in CPU time (user + system),
// besides the usual console output: the machine is shared, and the minimum is the figure least
// disturbed by other work. CPU time leaves out the time the process waited for the core, which on
// a loaded machine spoils the wall time.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class FastestRepetitionReporter : public benchmark::ConsoleReporter {
public:
    struct Best {
        double wall = 0.0;
        double cpu = 0.0;
    };

    void ReportRuns(std::vector<Run> const& runs) override {
        for (auto const& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            Best& best = times[run.run_name.function_name];
            double const wall = run.GetAdjustedRealTime(), cpu = run.GetAdjustedCPUTime();
            if (best.wall == 0.0 || wall < best.wall)
                best.wall = wall;
            if (best.cpu == 0.0 || cpu < best.cpu)
                best.cpu = cpu;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The fastest repetition, by the name the benchmark was registered with.
    std::map<std::string, Best> times;
};

// Runs the registered benchmarks with these flags before the command line's (which may override
// them) and gives the fastest repetition of each, by the name it was registered with.
inline std::map<std::string, FastestRepetitionReporter::Best> runKeepingFastest(int argc, char** argv,
                                                                                std::vector<std::string> flags) {
    std::vector<char*> args{argv[0]};
    for (std::string& flag : flags)
        args.push_back(flag.data());
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    FastestRepetitionReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.times;
}
