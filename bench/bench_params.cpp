// Reading the embedded pasture and ruminant trees (parse, per-set values, deriving every set,
// committing the scratch tree) and writing the pasture tree back, against a bare parse of the
// same text into an XML document. Each prints its ratio to the baseline.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratioreporter.h"
#include "core/xmlparser.h"
#include "farmsystem/params/animprm.h"
#include "farmsystem/params/woldpastprm.h"
#include "farmsystem/params/woldprmread.h"

namespace {

const std::string& pastureText() {
  static const std::string text(vdn::embeddedParamResource("PASTURE_PARAM_GLB"));
  return text;
}

void BM_PugixmlParsePasture(benchmark::State& state) {
  for (auto _ : state) {
    vdn::XMLDocument doc;
    benchmark::DoNotOptimize(doc.load_buffer(pastureText().data(), pastureText().size()));
  }
}
BENCHMARK(BM_PugixmlParsePasture);

void BM_ReadPastureTree(benchmark::State& state) {
  for (auto _ : state) {
    vdn::TPastureParamSet tree;
    vdn::ParamXMLFactory().readFromXML(pastureText(), tree, false);
    benchmark::DoNotOptimize(tree.iNodeCount());
  }
}
BENCHMARK(BM_ReadPastureTree);

void BM_ReadRuminantTree(benchmark::State& state) {
  const std::string text(vdn::embeddedParamResource("RUMINANT_PARAM_GLB"));
  for (auto _ : state) {
    vdn::TAnimalParamSet tree;
    vdn::ParamXMLFactory().readFromXML(text, tree, false);
    benchmark::DoNotOptimize(tree.iNodeCount());
  }
}
BENCHMARK(BM_ReadRuminantTree);

void BM_WritePastureTree(benchmark::State& state) {
  vdn::TPastureParamSet tree;
  vdn::ParamXMLFactory().readFromXML(pastureText(), tree, false);
  for (auto _ : state) benchmark::DoNotOptimize(vdn::ParamXMLFactory().sParamXML(tree));
}
BENCHMARK(BM_WritePastureTree);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::printRatio(reporter, "BM_ReadPastureTree", "BM_PugixmlParsePasture");
  vdn::bench::printRatio(reporter, "BM_ReadRuminantTree", "BM_PugixmlParsePasture");
  vdn::bench::printRatio(reporter, "BM_WritePastureTree", "BM_PugixmlParsePasture");
  return 0;
}
