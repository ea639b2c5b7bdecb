// Console output of Google Benchmark as usual, with each run's CPU time per iteration kept, so a
// benchmark program can print its results as ratios against the baselines of the same process.
// The benchmarks run in interleaved rounds (every benchmark once, in order, then again), so that
// a subject and its baseline meet the same load of the machine: the minima and the medians of
// their ratios then tell the same story. A benchmark whose work runs on other threads asks for
// MeasureProcessCPUTime(); one with manual time reports CPU seconds through SetIterationTime.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "benchclock.h"

namespace vdn::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The machine's description once, not at every round.
  bool ReportContext(const Context& context) override {
    if (FContextShown) return true;
    FContextShown = true;
    return ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred) continue;
      benchmark::BenchmarkName name = r.run_name;
      name.repetitions.clear();
      name.min_time.clear();
      const double total =
          name.time_type == "manual_time" ? r.real_accumulated_time : r.cpu_accumulated_time;
      perIteration[name.str()].add(total / static_cast<double>(r.iterations));
      accumulated[name.str()].add(total);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The least CPU seconds an iteration of `name` took, or -1 when it did not run.
  double least(const std::string& name) const {
    const auto it = perIteration.find(name);
    return it == perIteration.end() || it->second.empty() ? -1 : it->second.min();
  }
  std::map<std::string, Samples> perIteration;  // CPU seconds per iteration, one a round
  std::map<std::string, Samples> accumulated;   // CPU seconds of each round's run

 private:
  bool FContextShown = false;
};

// The rounds asked for on the command line (--benchmark_repetitions=N, 5 unless given).
inline int& interleavedRounds() {
  static int rounds = 5;
  return rounds;
}

// benchmark::Initialize, with --benchmark_repetitions=N taken as N interleaved rounds (5 unless
// given) in which each benchmark runs once.
inline void initializeRepeated(int* argc, char** argv) {
  static std::vector<char*> args;
  static char once[] = "--benchmark_repetitions=1";
  args.clear();
  for (int i = 0; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--benchmark_repetitions=", 24) == 0) {
      interleavedRounds() = std::max(1, std::atoi(argv[i] + 24));
      continue;
    }
    args.push_back(argv[i]);
  }
  args.insert(args.begin() + (args.empty() ? 0 : 1), once);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  // What Initialize left (the flags it did not know) goes back to the caller.
  for (int i = 0; i < n; ++i) argv[i] = args[static_cast<size_t>(i)];
  argv[n] = nullptr;
  *argc = n;
}

// Every benchmark the command line selects, once a round, for the rounds asked for.
inline void runInterleaved(RatioReporter& reporter) {
  for (int r = 0; r < interleavedRounds(); ++r) benchmark::RunSpecifiedBenchmarks(&reporter);
}

// "<what>, CPU time, N interleaved rounds: min x (median y)", the minima and the medians of
// subject / baseline; nothing when either did not run. A baseline shorter than 100 ms of CPU a
// round is said to be so.
inline void printCpuRatio(const std::string& what, const RatioReporter& rep,
                          const std::string& subject, const std::string& baseline,
                          const char* goal = nullptr) {
  const auto s = rep.perIteration.find(subject);
  const auto b = rep.perIteration.find(baseline);
  if (s == rep.perIteration.end() || b == rep.perIteration.end() || b->second.min() <= 0) return;
  std::printf("%s, CPU time, %zu interleaved rounds: min %.2f (median %.2f)%s%s\n", what.c_str(),
              s->second.size(), s->second.min() / b->second.min(),
              s->second.median() / b->second.median(), goal ? ", goal: " : "", goal ? goal : "");
  const auto acc = rep.accumulated.find(baseline);
  if (acc != rep.accumulated.end() && acc->second.min() < 0.1)
    std::printf("  (the baseline used only %.1f ms of CPU a round)\n", acc->second.min() * 1e3);
}

// "ratio subject / baseline, CPU time, N interleaved rounds: min x (median y)".
inline void printRatio(const RatioReporter& rep, const std::string& subject,
                       const std::string& baseline, const char* goal = nullptr) {
  printCpuRatio("ratio " + subject + " / " + baseline, rep, subject, baseline, goal);
}

}  // namespace vdn::bench
