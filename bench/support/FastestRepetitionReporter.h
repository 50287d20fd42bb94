#pragma once

// Keeps the fastest repetition of each benchmark besides the usual console output: the machine is
// shared, and the minimum is the figure least disturbed by other work.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class FastestRepetitionReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        for (auto const& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string const name = run.run_name.function_name;
            double const t = run.GetAdjustedRealTime();
            if (!times.count(name) || t < times[name])
                times[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Real time of the fastest repetition, by the name the benchmark was registered with.
    std::map<std::string, double> times;
};
