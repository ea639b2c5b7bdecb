// Building an outputs tree of 20,000 nodes and re-ticking 1,000 of its variables by name,
// against filling a hash map with the same 20,000 names and probing it 1,000 times.
#include <QApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratioreporter.h"
#include "core/widgets/vtcontainer.h"

namespace {

constexpr int kComponents = 200;
constexpr int kPerComponent = 99;  // 200 components x (1 + 99) nodes = 20,000

std::string varName(int c, int v) {
  return "comp" + std::to_string(c) + ".var" + std::to_string(v);
}

std::vector<std::string> chosen() {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i)
    names.push_back(varName((i * 37) % kComponents, (i * 11) % kPerComponent));
  return names;
}

void BM_BuildAndReselect(benchmark::State& state) {
  const std::vector<std::string> names = chosen();
  for (auto _ : state) {
    vdn::TVTTreeModel model;
    vdn::TVTOutputsContainer cont(model);
    for (int c = 0; c < kComponents; ++c) {
      vdn::TVTNode* comp = cont.addTreeNode(nullptr, "comp" + std::to_string(c), 8);
      comp->checkType = vdn::TCheckType::CheckBox;
      for (int v = 0; v < kPerComponent; ++v)
        cont.addTreeNode(comp, varName(c, v), 2)->checkType = vdn::TCheckType::CheckBox;
    }
    // Grouping nodes add nothing to a full name, so each variable's text is its full name.
    int ticked = cont.ReselectVariables(names);
    if (ticked != 1000) state.SkipWithError("not every name was ticked");
    benchmark::DoNotOptimize(ticked);
  }
}

void BM_HashMapBaseline(benchmark::State& state) {
  const std::vector<std::string> names = chosen();
  for (auto _ : state) {
    std::unordered_map<std::string, int> map;
    for (int c = 0; c < kComponents; ++c) {
      map.emplace("comp" + std::to_string(c), c);
      for (int v = 0; v < kPerComponent; ++v) map.emplace(varName(c, v), v);
    }
    int found = 0;
    for (const auto& n : names) found += map.count(n) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
}

BENCHMARK(BM_BuildAndReselect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashMapBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  vdn::bench::printRatio(reporter, "BM_BuildAndReselect", "BM_HashMapBaseline");
  return 0;
}
