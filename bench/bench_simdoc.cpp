// Building an analysis of 4 factors of 5 values (625 treatments, every run kept as a script
// file) against writing the same document's SDML 625 times: the treatment walk, the component
// copies and the script files should cost little beyond the SDML text itself.
#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"

#include <memory>
#include <string>

#include "core/compdescr.h"
#include "gui/cwsim.h"

namespace {

// Four factors of five values give 5^4 = 625 treatments.
constexpr int FACTORS = 4, VALUES = 5, TREATMENTS = 625;

// A top-level crop component with two init properties, one an 8-element double array.
vdn::TDXLComponent* add(vdn::TCWSimulation& sim, const std::string& name) {
  auto c = std::make_unique<vdn::TDXLComponent>(nullptr, "");
  c->setName(name);
  c->setCompClass("crop");
  c->setVersion("1.0");
  c->addProperty(std::make_unique<vdn::TCompProperty>(
      std::string("<property name=\"rate\" access=\"both\" init=\"T\"><type "
                  "kind=\"double\"><defval>2.5</defval></type></property>")));
  c->addProperty(std::make_unique<vdn::TCompProperty>(
      std::string("<property name=\"layers\" access=\"both\" init=\"T\"><type kind=\"double\" "
                  "array=\"T\" count=\"8\"><defval>1</defval></type></property>")));
  vdn::TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

// Built once and never deleted; twelve components, of which only the first FACTORS get factor
// values.
vdn::TCWSimulation& document() {
  static vdn::TCWSimulation* sim = [] {
    auto* s = new vdn::TCWSimulation;  // lives for the program
    s->setName("bench");
    for (int f = 0; f < 12; ++f) {
      vdn::TDXLComponent* c = add(*s, "comp" + std::to_string(f));
      if (f >= FACTORS) continue;
      for (int v = 0; v < VALUES; ++v) {
        // Five values per factor component, named v<f><v>, e.g. v23 for factor 2, value 3.
        s->addFactorValue(c, c->Name(), nullptr, false)
            ->setName("v" + std::to_string(f) + std::to_string(v));
      }
    }
    return s;
  }();
  return *sim;
}

void BM_BuildAnalysis625(benchmark::State& state) {
  vdn::TCWSimulation& sim = document();
  for (auto _ : state) {
    sim.buildAnalysis(10);
    // Any count other than 5^4 means the walk did not visit every treatment once.
    if (sim.ProcessList().count() != TREATMENTS) state.SkipWithError("wrong number of runs");
    // Clearing each time makes the next build start from an empty list.
    sim.ProcessList().clear();  // removes the script files
  }
}
BENCHMARK(BM_BuildAnalysis625)->Unit(benchmark::kMillisecond);

void BM_WriteSDML625Baseline(benchmark::State& state) {
  vdn::TCWSimulation& sim = document();
  for (auto _ : state) {
    std::size_t bytes = 0;
    // One SDML write per treatment, 625 per iteration, as the baseline for the analysis build.
    for (int i = 0; i < TREATMENTS; ++i) bytes += sim.writeToSDML(false, true, true).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_WriteSDML625Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  // Messages are dropped so that printing them adds nothing to either timing.
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  vdn::bench::printRatio(reporter, "BM_BuildAnalysis625", "BM_WriteSDML625Baseline");
  benchmark::Shutdown();
  return 0;
}
