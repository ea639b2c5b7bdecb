// Writing a century of daily records (36,500 rows of 10 variables) through the outputs-database
// producer, against a bare SQLite program inserting the same rows in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "accessdb.h"
#include "benchutil.h"
#include "outproducer.h"

namespace {

constexpr int kRows = 36500;
constexpr int kVars = 10;

std::string scratchFile(const char* name) {
  static std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "outdb-bench-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  const std::string f = dir + "/" + name;
  std::filesystem::remove(f);
  return f;
}

double bestBare = 1e300;
double bestModule = 1e300;

double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

void BM_BareSqlite(benchmark::State& state) {
  for (auto _ : state) {
    const std::string f = scratchFile("bare.db");
    const auto t0 = std::chrono::steady_clock::now();
    vdn::bench::bareOutputsInsert(f, kRows, kVars, 36526.0,
                                  [](int r, int v) { return r * 0.5 + v; });
    bestBare = std::min(bestBare, seconds(t0));
  }
}

void BM_OutputsModule(benchmark::State& state) {
  for (auto _ : state) {
    const std::string f = scratchFile("module.db");
    const auto t0 = std::chrono::steady_clock::now();
    vdn::ProducerRun run;
    run.simName = "bench";
    vdn::TDBProducer prod("MS Access", f, run, {});
    vdn::OutputColumns cols;
    std::vector<int> ids;
    for (int v = 0; v < kVars; ++v) {
      const std::string name = "var" + std::to_string(v);
      ids.push_back(
          prod.setAttributeInfo(name, "comp." + name, "ave", -1, -1, vdn::btyDouble, 2, "-"));
      cols.push_back(
          std::make_unique<vdn::TOutputScalar>(vdn::btyDouble, vdn::aggAve, 2, "-", name));
    }
    for (int r = 0; r < kRows; ++r) {
      for (int v = 0; v < kVars; ++v) cols[v]->updateReal(r * 0.5 + v);
      prod.writeValues(ids, cols, 36526.0 + r);
    }
    if (!prod.close()) state.SkipWithError(prod.lastError().c_str());
    bestModule = std::min(bestModule, seconds(t0));
  }
}

BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutputsModule)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (bestBare < 1e300 && bestModule < 1e300)
    std::printf("outputs module / bare SQLite, best of 5: %.2f (goal: at most 2)\n",
                bestModule / bestBare);
  return 0;
}
