// Console output of Google Benchmark as usual, with each run's time per iteration kept, so a
// benchmark program can print its results as ratios against the baselines of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vdn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        perIteration[r.benchmark_name()] =
            r.real_accumulated_time / static_cast<double>(r.iterations);
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perIteration;
};

// "ratio subject / baseline = x"; nothing when either did not run.
inline void printRatio(const RatioReporter& rep, const std::string& subject,
                       const std::string& baseline) {
  const auto s = rep.perIteration.find(subject);
  const auto b = rep.perIteration.find(baseline);
  if (s == rep.perIteration.end() || b == rep.perIteration.end() || b->second <= 0) return;
  std::printf("ratio %s / %s = %.2f\n", subject.c_str(), baseline.c_str(), s->second / b->second);
}

}  // namespace vdn::bench
