#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kestrune_bench {

// Whether a run has no time to show: benchmark 1.8 replaced error_occurred
// with skipped, which also counts runs skipped with a message.
template <class Run>
auto runFailed(const Run& run, int) -> decltype(bool(run.error_occurred)) {
    return run.error_occurred;
}
template <class Run>
bool runFailed(const Run& run, long) {
    return run.skipped != 0;
}

// Real times by benchmark name, for a table after the runs; with repetitions,
// the medians.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (runFailed(run, 0)) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> times;
};

}  // namespace kestrune_bench
