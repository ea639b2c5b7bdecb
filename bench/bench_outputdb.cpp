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

using vdn::bench::scratchFile;

vdn::bench::Samples bare;
vdn::bench::Samples module;

void BM_BareSqlite(benchmark::State& state) {
  for (auto _ : state) {
    bare.add(vdn::bench::cpuPerUnit([] {
      const std::string f = scratchFile("bare.db");
      vdn::bench::bareOutputsInsert(f, kRows, kVars, 36526.0,
                                    [](int r, int v) { return r * 0.5 + v; });
      return 1;
    }));
  }
}

void BM_OutputsModule(benchmark::State& state) {
  for (auto _ : state) {
    const std::string f = scratchFile("module.db");
    const double t0 = vdn::bench::cpuNow();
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
    module.add(vdn::bench::cpuSince(t0));
  }
}

BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutputsModule)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vdn::bench::printSampleRatio("outputs module / bare SQLite", module, bare, "at most 2");
  std::error_code ec;
  std::filesystem::remove_all(vdn::bench::scratchDir(), ec);
  return 0;
}
