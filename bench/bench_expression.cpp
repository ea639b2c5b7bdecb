// The expression language against muparser on the same expressions over the same variables:
// evaluation of a parsed expression, and parse plus one evaluation. Like for like: each side
// holds 16 sets of variables, all set before the measured part, and the loop evaluates the
// expression over the next set. Instructions are counted by valgrind; CPU times are measured in
// interleaved rounds (each expression's ours, then muparser's, then the next expression).
// A second figure: our names resolved at every evaluation in a 200-value name space, against
// the same names bound when parsed. A third: flat sums of 50,000 and 200,000 terms parsed (and
// refused for their depth), in instructions a character of the text.
// Goal: evaluation at most 1.5 times muparser's instructions on every expression.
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

#include "bench/instrcount.h"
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

// One evaluation of expression k over the next set, ours and muparser's.
struct OursEval {
  OurSets s;
  std::size_t i = 0;
  explicit OursEval(int k) : s(kExpressions[k].ours, 0) {}
  void operator()() {
    vdn::TExpression& e = *s.exprs[i++ & (kSets - 1)];
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
};

struct MuEval {
  MuSets m;
  std::size_t i = 0;
  explicit MuEval(int k) : m(kExpressions[k].mu) {}
  void operator()() { benchmark::DoNotOptimize(m.spaces[i++ & (kSets - 1)]->parser.Eval()); }
};

// Expression k parsed and evaluated once, ours and muparser's.
struct OursParse {
  int k;
  OurSpace s{0};
  explicit OursParse(int expr) : k(expr) {
    std::array<double, 5> v{};
    valuesFor(3, v);
    s.set(v);
  }
  void operator()() {
    vdn::TExpression e(kExpressions[k].ours, &s.ns);
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
};

struct MuParse {
  int k;
  std::array<double, 5> v{};
  explicit MuParse(int expr) : k(expr) { valuesFor(3, v); }
  void operator()() {
    MuSpace m(kExpressions[k].mu);
    m.vars = v;
    benchmark::DoNotOptimize(m.parser.Eval());
  }
};

template <class Work>
void measure(benchmark::State& state, int k) {
  Work work(k);
  for (auto _ : state) work();
}

// Names unknown when parsed, found among 200 values at every evaluation.
void BM_OursUnbound(benchmark::State& state, int expr) {
  std::vector<std::unique_ptr<vdn::TNameSpace>> spaces;
  std::vector<std::unique_ptr<vdn::TExpression>> exprs;
  for (std::size_t k = 0; k < kSets; ++k) {
    auto ns = std::make_unique<vdn::TNameSpace>();
    for (int f = 0; f < 195; ++f) ns->Bottom()->Add("filler" + std::to_string(f), "0.0");
    // Parsed while the five variables are absent: every name is looked up when evaluated.
    exprs.push_back(std::make_unique<vdn::TExpression>(kExpressions[expr].ours, ns.get()));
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

void BM_OursBound200(benchmark::State& state, int expr) {
  OurSets s(kExpressions[expr].ours, 195);
  std::size_t i = 0;
  for (auto _ : state) {
    vdn::TExpression& e = *s.exprs[i++ & (kSets - 1)];
    e.Evaluate();
    benchmark::DoNotOptimize(e.Value()->asDouble());
  }
}

// "1+1+...+1" of `terms` terms, parsed: refused past 1001 terms for its depth.
std::string flatSum(int terms) {
  std::string s = "1";
  for (int i = 1; i < terms; ++i) s += "+1";
  return s;
}

constexpr int kShortSum = 50'000;
constexpr int kLongSum = 200'000;

void parseFlatSum(const std::string& text) {
  vdn::TNameSpace ns;
  try {
    vdn::TExpression e(text, &ns);
    benchmark::DoNotOptimize(e.Value());
  } catch (const vdn::ExpressionError& ex) {
    benchmark::DoNotOptimize(ex.what());
  }
}

void BM_OursParseFlatSum(benchmark::State& state) {
  const std::string text = flatSum(static_cast<int>(state.range(0)));
  for (auto _ : state) parseFlatSum(text);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// Each expression's pair one after the other, so that a round measures ours and muparser's
// on the same expression in turn.
void registerBenchmarks() {
  for (int k = 0; k < kCount; ++k) {
    const std::string n = "/" + std::to_string(k);
    benchmark::RegisterBenchmark(("BM_OursEval" + n).c_str(), measure<OursEval>, k)->MinTime(0.15);
    benchmark::RegisterBenchmark(("BM_MuEval" + n).c_str(), measure<MuEval>, k)->MinTime(0.15);
  }
  for (int k = 0; k < kCount; ++k) {
    const std::string n = "/" + std::to_string(k);
    benchmark::RegisterBenchmark(("BM_OursParse" + n).c_str(), measure<OursParse>, k)->MinTime(0.1);
    benchmark::RegisterBenchmark(("BM_MuParse" + n).c_str(), measure<MuParse>, k)->MinTime(0.1);
  }
  for (int k = 0; k < kCount; ++k) {
    const std::string n = "/" + std::to_string(k);
    benchmark::RegisterBenchmark(("BM_OursUnbound" + n).c_str(), BM_OursUnbound, k)->MinTime(0.1);
    benchmark::RegisterBenchmark(("BM_OursBound200" + n).c_str(), BM_OursBound200, k)->MinTime(0.1);
  }
  for (int terms : {kShortSum, kLongSum})
    benchmark::RegisterBenchmark("BM_OursParseFlatSum", BM_OursParseFlatSum)->Arg(terms)->MinTime(0.1);
}

constexpr int kCountedEvaluations = 16'000;
constexpr int kCountedParses = 1'600;

template <class Work>
void countWork(const std::string& name, int k, int times) {
  Work work(k);
  for (int i = 0; i < 16; ++i) work();  // binds and warms what it calls, each set once
  vdn::bench::countedPart(name.c_str(), [&] {
    for (int i = 0; i < times; ++i) work();
  });
}

// The counting run: each expression's evaluations and parses, ours and muparser's.
int countParts() {
  for (int k = 0; k < kCount; ++k) {
    const std::string n = "/" + std::to_string(k);
    countWork<OursEval>("ours-eval" + n, k, kCountedEvaluations);
    countWork<MuEval>("mu-eval" + n, k, kCountedEvaluations);
    countWork<OursParse>("ours-parse" + n, k, kCountedParses);
    countWork<MuParse>("mu-parse" + n, k, kCountedParses);
  }
  for (int terms : {kShortSum, kLongSum}) {
    const std::string text = flatSum(terms);
    parseFlatSum(text);
    vdn::bench::countedPart(("ours-flatsum/" + std::to_string(terms)).c_str(),
                            [&] { parseFlatSum(text); });
  }
  return 0;
}

// "<what> over N expressions: least a, median b, most c"; nothing without ratios.
void printSpread(const char* what, std::vector<double> ratios, const char* goal) {
  if (ratios.empty()) return;
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "bench_expression: %s over %zu expressions: least %.2f, median %.2f, most %.2f%s%s%s\n", what,
      ratios.size(), ratios.front(), ratios[ratios.size() / 2], ratios.back(),
      goal ? " (goal: " : "", goal ? goal : "", goal ? ")" : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (vdn::bench::takeFlag(&argc, argv, vdn::bench::kCountingFlag)) return countParts();
  const bool noCounts = vdn::bench::takeFlag(&argc, argv, vdn::bench::kNoCountingFlag);
  // Both libraries must agree on every expression and every set before their speed means
  // anything; each of ours is evaluated several times, as in the measured loop.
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
  registerBenchmarks();
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::InstructionCounts n;
  if (!noCounts) {
    n = vdn::bench::countInstructions();
    if (!n.error.empty()) std::fprintf(stderr, "instructions not counted: %s\n", n.error.c_str());
  }
  auto cpu = [&](const std::string& subject, const std::string& baseline, bool median) {
    const auto s = reporter.perIteration.find(subject), b = reporter.perIteration.find(baseline);
    if (s == reporter.perIteration.end() || b == reporter.perIteration.end() ||
        b->second.min() <= 0)
      return 0.0;
    return median ? s->second.median() / b->second.median() : s->second.min() / b->second.min();
  };
  std::vector<double> evalInstr, evalMin, evalMedian;
  for (int k = 0; k < kCount; ++k) {
    const std::string x = "/" + std::to_string(k);
    std::printf("expression %d: %s\n", k, kExpressions[k].ours);
    if (n.has("mu-eval" + x) && n["mu-eval" + x] > 0) {
      const double eval = n["ours-eval" + x] / n["mu-eval" + x];
      evalInstr.push_back(eval);
      std::printf("  evaluation / muparser, instructions: %.2f (%.0f / %.0f an evaluation)\n", eval,
                  n["ours-eval" + x] / kCountedEvaluations, n["mu-eval" + x] / kCountedEvaluations);
      std::printf("  parse and evaluate / muparser, instructions: %.2f\n",
                  n["ours-parse" + x] / n["mu-parse" + x]);
    }
    const double evalLeast = cpu("BM_OursEval" + x, "BM_MuEval" + x, false);
    const double evalMid = cpu("BM_OursEval" + x, "BM_MuEval" + x, true);
    if (evalLeast > 0) {
      evalMin.push_back(evalLeast);
      evalMedian.push_back(evalMid);
    }
    std::printf("  evaluation / muparser, CPU time: min %.2f (median %.2f)\n", evalLeast, evalMid);
    std::printf("  parse and evaluate / muparser, CPU time: min %.2f (median %.2f)\n",
                cpu("BM_OursParse" + x, "BM_MuParse" + x, false),
                cpu("BM_OursParse" + x, "BM_MuParse" + x, true));
    std::printf("  names looked up / bound, CPU time: min %.2f (median %.2f)\n",
                cpu("BM_OursUnbound" + x, "BM_OursBound200" + x, false),
                cpu("BM_OursUnbound" + x, "BM_OursBound200" + x, true));
  }
  const std::string shortSum = "ours-flatsum/" + std::to_string(kShortSum);
  const std::string longSum = "ours-flatsum/" + std::to_string(kLongSum);
  // Refused at the depth limit, a sum is 1001 levels deep whatever its length; scanned afresh
  // at each level it cost some 80,000 instructions a character.
  if (n.has(shortSum) && n[shortSum] > 0) {
    const double shortChars = static_cast<double>(flatSum(kShortSum).size());
    const double longChars = static_cast<double>(flatSum(kLongSum).size());
    std::printf("flat sums refused for their depth, instructions a character: %.1f for %d terms, "
                "%.1f for %d (goal: at most 1000 on both)\n",
                n[shortSum] / shortChars, kShortSum, n[longSum] / longChars, kLongSum);
  }
  printSpread("evaluation / muparser in instructions", evalInstr, "at most 1.5 on every one");
  printSpread("evaluation / muparser in CPU time (least of the interleaved rounds)", evalMin,
              nullptr);
  printSpread("evaluation / muparser in CPU time (median of the interleaved rounds)", evalMedian,
              nullptr);
  return 0;
}
