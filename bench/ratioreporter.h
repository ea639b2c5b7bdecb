// Console output of Google Benchmark as usual, with each run's CPU time per iteration kept (the
// least of its repetitions), so a benchmark program can print its results as ratios against the
// baselines of the same run. A benchmark whose work runs on other threads asks for
// MeasureProcessCPUTime(); one with manual time reports CPU seconds through SetIterationTime.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace vdn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred) continue;
      benchmark::BenchmarkName name = r.run_name;
      name.repetitions.clear();
      const double total =
          name.time_type == "manual_time" ? r.real_accumulated_time : r.cpu_accumulated_time;
      const double per = total / static_cast<double>(r.iterations);
      auto [it, fresh] = perIteration.emplace(name.str(), per);
      if (!fresh) it->second = std::min(it->second, per);
      double& acc = accumulated[name.str()];
      acc = fresh ? total : std::min(acc, total);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> perIteration;  // least CPU seconds per iteration
  std::map<std::string, double> accumulated;   // least CPU seconds of one repetition
};

// benchmark::Initialize with five repetitions unless the command line asks otherwise.
inline void initializeRepeated(int* argc, char** argv) {
  static std::vector<char*> args;
  static char repeat[] = "--benchmark_repetitions=5";
  args.assign(argv, argv + *argc);
  bool given = false;
  for (char* a : args) given = given || std::strncmp(a, "--benchmark_repetitions", 23) == 0;
  if (!given) args.insert(args.begin() + (args.empty() ? 0 : 1), repeat);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
}

// "ratio subject / baseline = x (CPU time, least of the repetitions)"; nothing when either did
// not run. A baseline shorter than 100 ms of CPU a repetition is said to be so.
inline void printRatio(const RatioReporter& rep, const std::string& subject,
                       const std::string& baseline, const char* goal = nullptr) {
  const auto s = rep.perIteration.find(subject);
  const auto b = rep.perIteration.find(baseline);
  if (s == rep.perIteration.end() || b == rep.perIteration.end() || b->second <= 0) return;
  std::printf("ratio %s / %s = %.2f (CPU time, least of the repetitions)%s%s\n", subject.c_str(),
              baseline.c_str(), s->second / b->second, goal ? ", goal: " : "", goal ? goal : "");
  const auto acc = rep.accumulated.find(baseline);
  if (acc != rep.accumulated.end() && acc->second < 0.1)
    std::printf("  (the baseline used only %.1f ms of CPU a repetition)\n", acc->second * 1e3);
}

}  // namespace vdn::bench
