// The statistics of every benchmark binary: run settings, the median of
// interleaved repetitions, and "ours / peer" ratio lines printed after the
// run.
//
// bench::Initialize puts kRepetitions repetitions of every benchmark (or
// more, where a binary's times swing from repetition to repetition),
// randomly interleaved with those of all others, before the command line's
// own flags (which win). Benchmarks register with ->Apply(bench::Short) or,
// when one iteration takes over 0.3 s, ->Apply(bench::Long), which gives
// every repetition kLongMinTime, so that it holds several iterations (a
// longer minimum time where an iteration takes a second or more: bench::Slow
// for those that take up to kSlowIteration on a loaded machine). Timed
// loops run through bench::Loop: one untimed call, then the timed ones. A
// ratio line says "NOT A RESULT" where it rests on fewer than kRepetitions
// repetitions or on repetitions of one iteration over 0.3 s.
#pragma once

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench {

inline constexpr int kRepetitions = 5;
// Seconds each repetition of a long benchmark runs at least.
inline constexpr double kLongMinTime = 1.0;
// Iterations longer than this need kLongMinTime.
inline constexpr double kLongIteration = 0.3;
// The longest iteration bench::Slow is made for, seconds, and the fewest
// iterations it then gives a repetition.
inline constexpr double kSlowIteration = 3.0;
inline constexpr int kSlowIterations = 3;
// Google Benchmark times one iteration, then 1.4 x the minimum time over
// that iteration's time of them (whole ones): this minimum time gives a
// repetition kSlowIterations of kSlowIteration, with half an iteration to
// spare.
inline constexpr double kSlowMinTime = (kSlowIterations + 0.5) * kSlowIteration / 1.4;

// The median of `values` (0 for none).
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Milliseconds and wall-clock time.
inline void Short(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The same, each repetition running kLongMinTime at least.
inline void Long(benchmark::internal::Benchmark* b)
{
    Short(b);
    b->MinTime(kLongMinTime);
}

// The same for iterations of up to kSlowIteration: every repetition runs
// kSlowMinTime at least.
inline void Slow(benchmark::internal::Benchmark* b)
{
    Short(b);
    b->MinTime(kSlowMinTime);
}

// One untimed call of `work`, then `work` in the timed loop.
template <class Work>
void Loop(benchmark::State& state, Work&& work)
{
    work();
    for (auto _ : state) {
        work();
        benchmark::ClobberMemory();
    }
}

// Initialises Google Benchmark with the settings above ahead of the
// command line's flags.
inline void Initialize(int* argc, char** argv, int repetitionCount = kRepetitions)
{
    static std::string repetitions = "--benchmark_repetitions=" + std::to_string(repetitionCount);
    static std::string interleave = "--benchmark_enable_random_interleaving=true";
    static std::vector<char*> args;
    args.assign(argv, argv + *argc);
    args.insert(args.begin() + 1, {repetitions.data(), interleave.data()});
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    // Unrecognised flags are left in args; hand back what is left.
    for (int i = 0; i < count; ++i)
        argv[i] = args[static_cast<std::size_t>(i)];
    *argc = count;
}

// The two lines that open a binary's output: what both sides do, and in
// which memory state and on which threads.
inline void PrintHeader(const char* sides, const char* state)
{
    std::printf("%s\n%s\n\n", sides, state);
    std::fflush(stdout);
}

// The calling thread, and every thread it starts while this lives, on the
// first `cores` CPUs the process may use (all of them for 0 or more than
// there are); the mask it had comes back at the end.
class Cores {
public:
    explicit Cores(int cores)
    {
        sched_getaffinity(0, sizeof saved_, &saved_);
        if (cores <= 0)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        sched_setaffinity(0, sizeof set, &set);
    }
    ~Cores() { sched_setaffinity(0, sizeof saved_, &saved_); }
    Cores(const Cores&) = delete;
    Cores& operator=(const Cores&) = delete;

    // CPUs the process may use.
    static int Available()
    {
        cpu_set_t set;
        sched_getaffinity(0, sizeof set, &set);
        return CPU_COUNT(&set);
    }

private:
    cpu_set_t saved_;
};

// One line of the closing table: our benchmark against its peer.
struct Ratio {
    std::string ours;      // benchmark name, "BM_x" or "BM_x/arg"
    std::string peer;
    std::string ours_text; // what our side does
    std::string peer_text; // what the peer does
    std::string state;     // memory state and threads of both sides
    double peer_runs = 1.0; // the peer runs our one run stands for
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    // Keeps the wall-clock time per iteration of every repetition; the
    // console shows the aggregates of repeated benchmarks and every error.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median" || run.aggregate_name == "cv")
                    shown.push_back(run);
                continue;
            }
            if (run.repetitions <= 1 || run.error_occurred)
                shown.push_back(run);
            if (run.error_occurred)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            times_[name].push_back({run.GetAdjustedRealTime() * Seconds(run.time_unit), run.iterations});
        }
        if (!shown.empty())
            ConsoleReporter::ReportRuns(shown);
    }

    // Prints
    //   ours <what> / peer <what> [<state>]: <ratio>  (<statistics>)
    // from the medians of both sides' repetitions, when both ran.
    void PrintRatio(const Ratio& r) const
    {
        const auto a = times_.find(r.ours);
        const auto b = times_.find(r.peer);
        if (a == times_.end() || b == times_.end())
            return;
        const double peer = Median(b->second) * r.peer_runs;
        if (!(peer > 0.0))
            return;
        std::printf("ours %s / peer %s [%s]: %.2f  (%s)\n", r.ours_text.c_str(), r.peer_text.c_str(),
                    r.state.c_str(), Median(a->second) / peer, Quality(a->second, b->second).c_str());
    }

    void PrintRatios(const std::vector<Ratio>& lines) const
    {
        std::printf("\nratios: time of ours / time of the peer, medians of interleaved repetitions "
                    "(below 1: ours is faster)\n");
        for (const Ratio& r : lines)
            PrintRatio(r);
    }

    // The median seconds per iteration of a benchmark; 0 when it did not run.
    double MedianSeconds(const std::string& name) const
    {
        const auto t = times_.find(name);
        return t == times_.end() ? 0.0 : Median(t->second);
    }

private:
    struct Repetition {
        double seconds;
        benchmark::IterationCount iterations;
    };

    static double Seconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        default: return 1.0;
        }
    }

    static double Median(const std::vector<Repetition>& r)
    {
        std::vector<double> seconds;
        for (const Repetition& x : r)
            seconds.push_back(x.seconds);
        return bench::Median(std::move(seconds));
    }

    // "medians of 5 repetitions, at least 12 / 30 iterations each", with a
    // warning where the line does not meet the settings.
    static std::string Quality(const std::vector<Repetition>& a, const std::vector<Repetition>& b)
    {
        const auto fewest = [](const std::vector<Repetition>& r) {
            benchmark::IterationCount n = r.front().iterations;
            for (const Repetition& x : r)
                n = std::min(n, x.iterations);
            return n;
        };
        const std::size_t repetitions = std::min(a.size(), b.size());
        std::string text = "medians of " + std::to_string(repetitions) + " repetitions, at least " +
                           std::to_string(fewest(a)) + " / " + std::to_string(fewest(b)) + " iterations each";
        if (repetitions < static_cast<std::size_t>(kRepetitions))
            text += "; NOT A RESULT: fewer than " + std::to_string(kRepetitions) + " repetitions";
        const auto unsettled = [&](const std::vector<Repetition>& r) {
            return fewest(r) == 1 && Median(r) > kLongIteration;
        };
        if (unsettled(a) || unsettled(b))
            text += "; NOT A RESULT: one iteration per repetition, register with bench::Long "
                    "or bench::Slow (or a longer minimum time)";
        return text;
    }

    std::map<std::string, std::vector<Repetition>> times_;
};

} // namespace bench
