// The expression language against muparser on the same expressions over the same variables:
// evaluation of a parsed expression with changing values, and parse plus one evaluation.
// A second figure: our names resolved at every evaluation in a 200-value name space, against
// the same names bound when parsed.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/ratioreporter.h"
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

// Values that change on every evaluation, the same for both libraries.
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

void BM_OursEval(benchmark::State& state) {
  OurSpace s(0);
  vdn::TExpression e(kExpressions[state.range(0)].ours, &s.ns);
  std::array<double, 5> v{};
  std::int64_t i = 0;
  for (auto _ : state) {
    valuesFor(i++, v);
    s.set(v);
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

void BM_MuEval(benchmark::State& state) {
  MuSpace m(kExpressions[state.range(0)].mu);
  std::array<double, 5> v{};
  std::int64_t i = 0;
  for (auto _ : state) {
    valuesFor(i++, v);
    m.vars = v;
    benchmark::DoNotOptimize(m.parser.Eval());
  }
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
  // Parsed while the five variables are absent: every name is looked up when evaluated.
  vdn::TNameSpace ns;
  for (int k = 0; k < 195; ++k) ns.Bottom()->Add("filler" + std::to_string(k), "0.0");
  vdn::TExpression unbound(kExpressions[state.range(0)].ours, &ns);
  std::array<vdn::TTypedValue*, 5> vars{};
  for (int k = 0; k < 5; ++k)
    vars[static_cast<std::size_t>(k)] = ns.Bottom()->Add(kNames[k], "0.0");
  std::array<double, 5> v{};
  std::int64_t i = 0;
  for (auto _ : state) {
    valuesFor(i++, v);
    for (std::size_t k = 0; k < 5; ++k) vars[k]->setValue(v[k]);
    unbound.Evaluate();
    benchmark::DoNotOptimize(unbound.Value()->asDouble());
  }
}

void BM_OursBound200(benchmark::State& state) {
  OurSpace s(195);
  vdn::TExpression e(kExpressions[state.range(0)].ours, &s.ns);
  std::array<double, 5> v{};
  std::int64_t i = 0;
  for (auto _ : state) {
    valuesFor(i++, v);
    s.set(v);
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

BENCHMARK(BM_OursEval)->DenseRange(0, kCount - 1)->Iterations(1000000);
BENCHMARK(BM_MuEval)->DenseRange(0, kCount - 1)->Iterations(1000000);
BENCHMARK(BM_OursParse)->DenseRange(0, kCount - 1);
BENCHMARK(BM_MuParse)->DenseRange(0, kCount - 1);
BENCHMARK(BM_OursUnbound)->DenseRange(0, kCount - 1);
BENCHMARK(BM_OursBound200)->DenseRange(0, kCount - 1);

}  // namespace

int main(int argc, char** argv) {
  // Both libraries must agree on every expression before their speed means anything.
  for (int k = 0; k < kCount; ++k) {
    OurSpace s(0);
    MuSpace m(kExpressions[k].mu);
    std::array<double, 5> v{};
    valuesFor(k * 7 + 1, v);
    s.set(v);
    m.vars = v;
    vdn::TExpression e(kExpressions[k].ours, &s.ns);
    e.Evaluate();
    double ours = e.Value()->asDouble(), theirs = m.parser.Eval();
    if (std::abs(ours - theirs) > 1e-9 * (1 + std::abs(theirs))) {
      std::fprintf(stderr, "expression %d differs: %s = %.17g, %s = %.17g\n", k,
                   kExpressions[k].ours, ours, kExpressions[k].mu, theirs);
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  vdn::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int k = 0; k < kCount; ++k) {
    std::string n = "/" + std::to_string(k);
    std::printf("expression %d: %s\n", k, kExpressions[k].ours);
    vdn::bench::printRatio(reporter, "BM_OursEval" + n + "/iterations:1000000",
                           "BM_MuEval" + n + "/iterations:1000000");
    vdn::bench::printRatio(reporter, "BM_OursParse" + n, "BM_MuParse" + n);
    vdn::bench::printRatio(reporter, "BM_OursUnbound" + n, "BM_OursBound200" + n);
  }
  benchmark::Shutdown();
  return 0;
}
