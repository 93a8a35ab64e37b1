// Runs the registered benchmarks and ends with one "ratio <name>: <N>x" line per comparison.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quellox::bench {

struct Ratio {
  std::string Name;
  std::string Reference;  // benchmark run names
  std::string Ours;
};

// Never coloured, so that a script reading its lines finds them wherever the output goes.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : benchmark::ConsoleReporter(OO_Tabular) {}
  // CPU time: on a busy machine the wall clock also counts the time spent waiting for a core.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        Seconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Seconds;
};

inline void PrintRatio(const std::string& name, double reference, double ours) {
  std::printf("ratio %s: %.1fx\n", name.c_str(), ours > 0 ? reference / ours : 0.0);
}

// Extra lines come from the program itself (counts rather than times).
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::fflush(stdout);
  for (const Ratio& ratio : ratios) {
    const auto reference = reporter.Seconds.find(ratio.Reference);
    const auto ours = reporter.Seconds.find(ratio.Ours);
    if (reference == reporter.Seconds.end() || ours == reporter.Seconds.end()) continue;  // filtered out
    PrintRatio(ratio.Name, reference->second, ours->second);
  }
  return 0;
}

}  // namespace quellox::bench
