// The closing table of a benchmark program: each measured path beside its
// anchor on the same work, as the ratio of their median times over the
// rounds of the run, with the aim it is held to. A benchmark whose work
// failed (SkipWithError) fails the whole program.
//
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// for medians of interleaved rounds.
#ifndef PELLORA_BENCH_RATIO_H
#define PELLORA_BENCH_RATIO_H

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

struct BenchRatio {
    const char *subject;  // benchmark name, arguments included
    const char *anchor;
    double aim;  // the ratio subject / anchor may be at most this
};

class BenchRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> times;
    std::map<std::string, double> medians;  // when only aggregates are reported
    int failures = 0;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) {
                failures++;
                fprintf(stderr, "FAILED: %s: %s\n", r.benchmark_name().c_str(), r.error_message.c_str());
                continue;
            }
            if (r.run_type == Run::RT_Iteration)
                times[r.run_name.str()].push_back(r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median")
                medians[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }

    double Median(const std::string &name)
    {
        if (medians.count(name))
            return medians[name];
        auto found = times.find(name);
        if (found == times.end() || found->second.empty())
            return -1;
        std::vector<double> t = found->second;
        std::sort(t.begin(), t.end());
        const size_t n = t.size();
        return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
};

// Runs the benchmarks, prints the ratio table and answers the exit code:
// 1 when a benchmark failed or a ratio is missing, else 0. An aim missed
// is printed, not failed: the figures are for people to read.
inline int RunBenchmarksWithRatios(int argc, char **argv, const std::vector<BenchRatio> &ratios)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int missing = 0;
    printf("\n%-44s %-36s %8s %8s\n", "path", "anchor", "ratio", "aim");
    for (const BenchRatio &r : ratios) {
        const double a = reporter.Median(r.subject), b = reporter.Median(r.anchor);
        if (a < 0 || b <= 0) {
            // Filtered out by --benchmark_filter, or failed.
            if (reporter.Median(r.subject) >= 0 || reporter.Median(r.anchor) >= 0)
                missing++;
            continue;
        }
        const double ratio = a / b;
        printf("%-44s %-36s %8.2f %8.2f %s\n", r.subject, r.anchor, ratio, r.aim,
               ratio <= r.aim ? "meets" : "MISSES");
    }
    return reporter.failures || missing ? 1 : 0;
}

#endif
