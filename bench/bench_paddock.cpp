// A century of daily light and water sharing through prot.so (water models 1 and 3), against the
// same document without the paddock: the clock, the sequencer, a weather stand-in and an output
// component writing the day's radiation in every case, so the ratios are the paddock's own cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchutil.h"
#include "components/paddock/tests/paddocktestdoc.h"
#include "standins/engine/tests/enginetestutil.h"
#include "ratioreporter.h"

namespace {

using namespace vdn::paddocktest;

// Two layer thicknesses, matching the two entries given per layer in each pasture cohort below.
const std::vector<std::string> THICK = {"100", "100"};

// Builds the simulation document text. An empty allocator leaves out the paddock entirely, which
// gives the baseline; "1" or "3" selects the water model.
std::string century(const std::string& allocator, const std::string& db) {
  std::vector<PaddockSpec> paddocks;
  if (!allocator.empty()) {
    PaddockSpec p;
    p.paddockInits = scalar("allocator", "integer4", allocator) +
                     scalar("area", "double", "2.5", "ha") +
                     scalar("slope", "double", "8.3", "deg");
    p.pastureInits = pastureInits({{"green", "0.6", "0.5", "0.5", "2", {"5", "5"}, {"1", "1"}},
                                   {"seedling", "0.2", "0.5", "0.5", "1", {"5", "5"}, {"1", "1"}}},
                                  THICK) +
                     array("water_params", "double", {"0", "0"});
    // Only model 3 receives kl and ll arrays.
    if (allocator == "3")
      p.pastureInits +=
          array("kl", "single", {"0.1", "0.1"}, "/d") + array("ll", "single", {"0.1"}, "mm/mm");
    // Model 3 takes its soil initial values as arrays, and model 1 takes them as records.
    p.soilInits = soilInits(allocator == "3" ? SoilForm::arrays : SoilForm::records);
    paddocks.push_back(p);
  }
  // Every case writes met.radn as "radn" to its own database and runs until 2099/12/31, so the
  // documents differ only in the paddocks list.
  return document(paddocks, {{"met.radn", "radn"}}, db, "", "2099/12/31");
}

void runCentury(benchmark::State& state, const std::string& allocator) {
  for (auto _ : state) {
    const std::string sdml =
        century(allocator, vdn::bench::scratchFile(("paddock" + allocator + ".db").c_str()));
    // A negative result means the engine run failed. The error log is then printed and the
    // benchmark is skipped.
    const double t = vdn::bench::runThroughEngine(sdml, vdn::bench::scratchDir() + "/errors.log");
    if (t < 0) {
      std::fprintf(stderr, "%s\n",
                   vdn::enginetest::readFile(vdn::bench::scratchDir() + "/errors.log").c_str());
      state.SkipWithError("the run did not finish");
      break;
    }
    // Reports the engine's own time rather than the loop's wall time, so building the document
    // text is excluded.
    state.SetIterationTime(t);
  }
}

void BM_CenturyWithoutPaddock(benchmark::State& state) { runCentury(state, ""); }
void BM_CenturyPaddockModel1(benchmark::State& state) { runCentury(state, "1"); }
void BM_CenturyPaddockModel3(benchmark::State& state) { runCentury(state, "3"); }

// One manual-time iteration each, since each iteration is a full century run.
BENCHMARK(BM_CenturyWithoutPaddock)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CenturyPaddockModel1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CenturyPaddockModel3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  // Benchmark names carry the "/iterations:1/manual_time" suffix that these settings add, and the
  // ratio is looked up by that full name.
  vdn::bench::printRatio(reporter, "BM_CenturyPaddockModel1/iterations:1/manual_time",
                         "BM_CenturyWithoutPaddock/iterations:1/manual_time");
  vdn::bench::printRatio(reporter, "BM_CenturyPaddockModel3/iterations:1/manual_time",
                         "BM_CenturyWithoutPaddock/iterations:1/manual_time");
  benchmark::Shutdown();
  return 0;
}
