// Console output of a benchmark run plus the real time of every benchmark,
// so that main can print ours / peer ratios after the run.
#pragma once

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the median of repetitions when a benchmark has some, else its run.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                seconds_[name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds_[name] = run.GetAdjustedRealTime();
                medians_.insert(name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<label>: <ours / (peer x peer_runs)>" when both benchmarks
    // ran; peer_runs counts the peer's runs that our one run stands for.
    void PrintRatio(const std::string& ours, const std::string& peer, const std::string& label,
                    double peer_runs = 1.0) const
    {
        const auto a = seconds_.find(ours);
        const auto b = seconds_.find(peer);
        if (a != seconds_.end() && b != seconds_.end() && b->second > 0.0)
            std::printf("%s: %.2f\n", label.c_str(), a->second / (b->second * peer_runs));
    }

private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

} // namespace bench
