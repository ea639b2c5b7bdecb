// A year of a paddock holding a translator with plant, soil-water and soil-nitrogen modules
// through prot.so, against the same paddock over a plain soil without the translator's subtree:
// the clock, the sequencer, a weather stand-in and an output component writing the day's
// radiation in both, so the ratio is the translator's and its children's own cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "benchutil.h"
#include "components/translator/tests/ostranstestdoc.h"
#include "standins/engine/tests/enginetestutil.h"
#include "ratioreporter.h"

namespace {

using namespace vdn::ostranstest;

void runYear(benchmark::State& state, bool withTranslator) {
  for (auto _ : state) {
    const std::string db = vdn::bench::scratchFile(withTranslator ? "ostrans.db" : "plain.db");
    std::string sdml = paddockDocument(withTranslator, "2000/12/31", {{"met.radn", "radn"}});
    const std::string key = "@DB@";
    sdml.replace(sdml.find(key), key.size(), db);
    const double t = vdn::bench::runThroughEngine(sdml, vdn::bench::scratchDir() + "/errors.log");
    if (t < 0) {
      std::fprintf(stderr, "%s\n",
                   vdn::enginetest::readFile(vdn::bench::scratchDir() + "/errors.log").c_str());
      state.SkipWithError("the run did not finish");
      break;
    }
    state.SetIterationTime(t);
  }
}

void BM_YearWithoutTranslator(benchmark::State& state) { runYear(state, false); }
void BM_YearWithTranslator(benchmark::State& state) { runYear(state, true); }

BENCHMARK(BM_YearWithoutTranslator)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_YearWithTranslator)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  vdn::bench::printRatio(reporter, "BM_YearWithTranslator/iterations:1/manual_time",
                         "BM_YearWithoutTranslator/iterations:1/manual_time");
  benchmark::Shutdown();
  return 0;
}
