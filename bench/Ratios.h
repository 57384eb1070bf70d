// Runs the registered benchmarks and prints, after the usual table, the ratio
// of each measured figure to its baseline from the same run. A figure is the
// lowest CPU time per iteration over the repetitions: other load on a shared
// machine only ever adds time, so the fastest repetition is the closest to the
// code's own cost. Repetitions are interleaved at random so a busy spell does
// not land on one side of a pair.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto [entry, added] = cpuTimes.emplace(NameOf(run), run.GetAdjustedCPUTime());
      if (!added) entry->second = std::min(entry->second, run.GetAdjustedCPUTime());
    }
  }

  // Prints "label ratio: x.xx" for measured against baseline.
  void PrintRatio(const std::string& label, const std::string& measured,
                  const std::string& baseline) const {
    const auto m = cpuTimes.find(measured);
    const auto b = cpuTimes.find(baseline);
    if (m == cpuTimes.end() || b == cpuTimes.end() || b->second <= 0) return;
    std::printf("%s ratio: %.2f\n", label.c_str(), m->second / b->second);
  }

 private:
  // "BM_Name" or "BM_Name/arg", without aggregate suffixes.
  static std::string NameOf(const Run& run) {
    const auto& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
  }

  std::map<std::string, double> cpuTimes;
};

struct RatioPair {
  const char* label;
  const char* measured;
  const char* baseline;
};

constexpr int RatioRepetitions = 9;

inline int RunAndPrintRatios(int argc, char** argv, const std::vector<RatioPair>& pairs) {
  // Defaults first, so the same flags on the command line still win.
  std::vector<char*> arguments{argv[0]};
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::string repetitions = "--benchmark_repetitions=" + std::to_string(RatioRepetitions);
  arguments.push_back(interleave.data());
  arguments.push_back(repetitions.data());
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());

  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const RatioPair& pair : pairs) reporter.PrintRatio(pair.label, pair.measured, pair.baseline);
  std::fflush(stdout);
  return 0;
}
