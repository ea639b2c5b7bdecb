// The expression language against muparser on the same expressions over the same variables:
// evaluation of a parsed expression, and parse plus one evaluation. Like for like: each side
// holds 16 sets of variables, all set before the timed part, and the timed loop evaluates the
// expression over the next set; times are CPU times, the least of five repetitions.
// A second figure: our names resolved at every evaluation in a 200-value name space, against
// the same names bound when parsed.
// Goal: evaluation at most 1.5 times muparser's time on every expression.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rules/expression.h"

namespace {

struct Pair {
  const char* ours;
  const char* mu;
};

const Pair kExpressions[] = {
    {"a + b * c - x / 2", "a + b * c - x / 2"},
    {"(a + b) * (c - x) / (y + 1)", "(a + b) * (c - x) / (y + 1)"},
    {"a > b and c <= x", "a > b && c <= x"},
    {"a /= b or not (x < y)", "a != b || (x < y) == 0"},
    {"max(a, b, c) - min(x, y, 1)", "max(a, b, c) - min(x, y, 1)"},
    {"sum(a, b, c, x, y)", "sum(a, b, c, x, y)"},
    {"average(a, b, c)", "avg(a, b, c)"},
    {"exp(a / 10) + ln(b + 1)", "exp(a / 10) + ln(b + 1)"},
    {"sin(x) * cos(y) + atan(a)", "sin(x) * cos(y) + atan(a)"},
    {"round(a * 3.7) + abs(b - c)", "rint(a * 3.7) + abs(b - c)"},
    {"a ^ 2.0 + b ^ 2.0", "a ^ 2 + b ^ 2"},
};
constexpr int kCount = static_cast<int>(sizeof kExpressions / sizeof kExpressions[0]);
const char* const kNames[] = {"a", "b", "c", "x", "y"};
constexpr std::size_t kSets = 16;  // sets of variable values, each evaluated in turn

// The values of set i, the same for both libraries.
void valuesFor(std::int64_t i, std::array<double, 5>& v) {
  v[0] = 1.0 + static_cast<double>(i & 15) * 0.25;
  v[1] = 2.0 + static_cast<double>((i >> 1) & 7) * 0.5;
  v[2] = 0.5 + static_cast<double>((i >> 2) & 3);
  v[3] = 3.0 - static_cast<double>(i & 7) * 0.125;
  v[4] = 1.5 + static_cast<double>((i >> 3) & 3) * 0.75;
}

// Our variables; `filler` values come before them in the base list.
struct OurSpace {
  vdn::TNameSpace ns;
  std::array<vdn::TTypedValue*, 5> vars{};
  explicit OurSpace(int filler) {
    for (int i = 0; i < filler; ++i) ns.Bottom()->Add("filler" + std::to_string(i), "0.0");
    for (int i = 0; i < 5; ++i)
      vars[static_cast<std::size_t>(i)] = ns.Bottom()->Add(kNames[i], "0.0");
  }
  void set(const std::array<double, 5>& v) {
    for (std::size_t i = 0; i < 5; ++i) vars[i]->setValue(v[i]);
  }
};

struct MuSpace {
  std::array<double, 5> vars{};
  mu::Parser parser;
  explicit MuSpace(const char* text) {
    for (int i = 0; i < 5; ++i) parser.DefineVar(kNames[i], &vars[static_cast<std::size_t>(i)]);
    parser.SetExpr(text);
  }
};

// One expression over each set of values, parsed and set up before timing.
struct OurSets {
  std::vector<std::unique_ptr<OurSpace>> spaces;
  std::vector<std::unique_ptr<vdn::TExpression>> exprs;
  OurSets(const char* text, int filler) {
    for (std::size_t k = 0; k < kSets; ++k) {
      spaces.push_back(std::make_unique<OurSpace>(filler));
      std::array<double, 5> v{};
      valuesFor(static_cast<std::int64_t>(k), v);
      spaces.back()->set(v);
      exprs.push_back(std::make_unique<vdn::TExpression>(text, &spaces.back()->ns));
    }
  }
};

struct MuSets {
  std::vector<std::unique_ptr<MuSpace>> spaces;
  explicit MuSets(const char* text) {
    for (std::size_t k = 0; k < kSets; ++k) {
      spaces.push_back(std::make_unique<MuSpace>(text));
      valuesFor(static_cast<std::int64_t>(k), spaces.back()->vars);
    }
  }
};

void BM_OursEval(benchmark::State& state) {
  OurSets s(kExpressions[state.range(0)].ours, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    vdn::TExpression& e = *s.exprs[i++ & (kSets - 1)];
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

void BM_MuEval(benchmark::State& state) {
  MuSets m(kExpressions[state.range(0)].mu);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(m.spaces[i++ & (kSets - 1)]->parser.Eval());
}

void BM_OursParse(benchmark::State& state) {
  OurSpace s(0);
  std::array<double, 5> v{};
  valuesFor(3, v);
  s.set(v);
  for (auto _ : state) {
    vdn::TExpression e(kExpressions[state.range(0)].ours, &s.ns);
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

void BM_MuParse(benchmark::State& state) {
  std::array<double, 5> v{};
  valuesFor(3, v);
  for (auto _ : state) {
    MuSpace m(kExpressions[state.range(0)].mu);
    m.vars = v;
    benchmark::DoNotOptimize(m.parser.Eval());
  }
}

// Names unknown when parsed, found among 200 values at every evaluation.
void BM_OursUnbound(benchmark::State& state) {
  std::vector<std::unique_ptr<vdn::TNameSpace>> spaces;
  std::vector<std::unique_ptr<vdn::TExpression>> exprs;
  for (std::size_t k = 0; k < kSets; ++k) {
    auto ns = std::make_unique<vdn::TNameSpace>();
    for (int f = 0; f < 195; ++f) ns->Bottom()->Add("filler" + std::to_string(f), "0.0");
    // Parsed while the five variables are absent: every name is looked up when evaluated.
    exprs.push_back(std::make_unique<vdn::TExpression>(kExpressions[state.range(0)].ours, ns.get()));
    std::array<double, 5> v{};
    valuesFor(static_cast<std::int64_t>(k), v);
    for (std::size_t n = 0; n < 5; ++n) ns->Bottom()->Add(kNames[n], "0.0")->setValue(v[n]);
    spaces.push_back(std::move(ns));
  }
  std::size_t i = 0;
  for (auto _ : state) {
    vdn::TExpression& e = *exprs[i++ & (kSets - 1)];
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

void BM_OursBound200(benchmark::State& state) {
  OurSets s(kExpressions[state.range(0)].ours, 195);
  std::size_t i = 0;
  for (auto _ : state) {
    vdn::TExpression& e = *s.exprs[i++ & (kSets - 1)];
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

BENCHMARK(BM_OursEval)->DenseRange(0, kCount - 1)->MinTime(0.15)->Repetitions(5);
BENCHMARK(BM_MuEval)->DenseRange(0, kCount - 1)->MinTime(0.15)->Repetitions(5);
BENCHMARK(BM_OursParse)->DenseRange(0, kCount - 1)->MinTime(0.1)->Repetitions(3);
BENCHMARK(BM_MuParse)->DenseRange(0, kCount - 1)->MinTime(0.1)->Repetitions(3);
BENCHMARK(BM_OursUnbound)->DenseRange(0, kCount - 1)->MinTime(0.1)->Repetitions(3);
BENCHMARK(BM_OursBound200)->DenseRange(0, kCount - 1)->MinTime(0.1)->Repetitions(3);

// The console output as usual, keeping the least CPU time per iteration of each benchmark
// over its repetitions.
class CpuReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
      const double t = r.cpu_accumulated_time / static_cast<double>(r.iterations);
      auto [it, fresh] = least.emplace(r.run_name.function_name + "/" + r.run_name.args, t);
      if (!fresh) it->second = std::min(it->second, t);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // subject / baseline; 0 when either did not run.
  double ratio(const std::string& subject, const std::string& baseline) const {
    const auto s = least.find(subject);
    const auto b = least.find(baseline);
    if (s == least.end() || b == least.end() || b->second <= 0) return 0;
    return s->second / b->second;
  }
  std::map<std::string, double> least;
};

}  // namespace

int main(int argc, char** argv) {
  // Both libraries must agree on every expression and every set before their speed means
  // anything; each of ours is evaluated several times, as in the timed loop.
  for (int k = 0; k < kCount; ++k) {
    OurSets s(kExpressions[k].ours, 0);
    MuSets m(kExpressions[k].mu);
    for (int round = 0; round < 3; ++round) {
      for (std::size_t n = 0; n < kSets; ++n) {
        vdn::TExpression& e = *s.exprs[n];
        e.Evaluate();
        const double ours = e.Value()->asDouble(), theirs = m.spaces[n]->parser.Eval();
        if (std::abs(ours - theirs) > 1e-9 * (1 + std::abs(theirs))) {
          std::fprintf(stderr, "expression %d, set %zu differs: %s = %.17g, %s = %.17g\n", k, n,
                       kExpressions[k].ours, ours, kExpressions[k].mu, theirs);
          return 1;
        }
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  CpuReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::vector<double> evalRatios;
  for (int k = 0; k < kCount; ++k) {
    const std::string n = "/" + std::to_string(k);
    std::printf("expression %d: %s\n", k, kExpressions[k].ours);
    const double eval = reporter.ratio("BM_OursEval" + n, "BM_MuEval" + n);
    const double parse = reporter.ratio("BM_OursParse" + n, "BM_MuParse" + n);
    const double names = reporter.ratio("BM_OursUnbound" + n, "BM_OursBound200" + n);
    if (eval > 0) evalRatios.push_back(eval);
    std::printf("  evaluation / muparser = %.2f (CPU time)\n", eval);
    std::printf("  parse and evaluate / muparser = %.2f\n", parse);
    std::printf("  names looked up / bound = %.2f\n", names);
  }
  if (!evalRatios.empty()) {
    std::sort(evalRatios.begin(), evalRatios.end());
    std::printf(
        "bench_expression: evaluation / muparser over %zu expressions: least %.2f, median %.2f, "
        "most %.2f (goal: at most 1.5 on every one)\n",
        evalRatios.size(), evalRatios.front(), evalRatios[evalRatios.size() / 2],
        evalRatios.back());
  }
  benchmark::Shutdown();
  return 0;
}
