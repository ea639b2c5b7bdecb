// Importing a farm system of 30 paddocks with 3 pasture populations each through the real and
// fake component libraries, against loading the same library file alone.
#include "core/dxlsim.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/sfimporter.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Real component libraries are looked up in this build folder, and the fake ones in ../tests/fakes
// beside it.
const std::string BIN = VDN_BIN_DIR;

struct Setup {
  std::string dir = vdn::makePrivateTempSubfolder("importbench");
  std::string file = dir + "/farm30.sffl";
  std::unique_ptr<vdn::TModelRegistry> registry;

  // This runs once, on the first call to setup(). It writes a 30-paddock copy of the fixture into
  // a private temporary folder and registers seven component libraries, and both benchmarks then
  // read that file.
  Setup() {
    vdn::TGLibrary lib;
    lib.loadFromFile(VDN_IMPORT_FIXTURE);
    auto* farm = lib.findFirstObjectOfType(13, true);
    vdn::TSownfieldObject* property = farm->findFirstObjectOfType(9, true);
    const vdn::TSownfieldObject* model = property->findFirstObjectOfType(7, false);
    auto* pasture = model ? dynamic_cast<vdn::TGPasture*>(model->findFirstObjectOfType(11, false))
                          : nullptr;
    // Setup cannot continue without the pasture in the fixture, so it aborts instead.
    if (!pasture) std::abort();
    // The population count is set before any copying, so every paddock made below carries three
    // populations.
    pasture->setPopnCount(3);
    // 30 paddocks in all, each with the first paddock's soil and three populations.
    property->deleteChild(property->indexOfChild(property->findFirstObjectOfType(7, false)) + 1);
    // The loop runs for i from 2 to 30, making 29 new paddocks named "Paddock 2" to "Paddock 30";
    // with the original one that gives 30.
    for (int i = 2; i <= 30; ++i) {
      vdn::TSownfieldObject* p =
          property->createChildObj(7, false, "Paddock " + std::to_string(i), false);
      if (!p) std::abort();
      p->copyFrom(*model, false, false);
      // Under each new paddock the model's children are rebuilt one by one, keeping each child's
      // type and name, and then each is filled with copyFrom.
      for (int c = 0; c < model->childCount(); ++c) {
        const vdn::TSownfieldObject* src = model->getChildComponent(c);
        vdn::TSownfieldObject* dst = p->createChildObj(src->ItemType(), false, src->Name(), false);
        if (!dst) std::abort();
        dst->copyFrom(*src, false, true);
      }
    }
    // The file is saved once here, so saving costs nothing inside the timed loops, which only
    // reload it.
    lib.saveToFile(file);

    // The registry keeps its store in the same private folder, as store.reg.
    registry = std::make_unique<vdn::TModelRegistry>("SOFTWARE\\Bench\\Verdane\\", nullptr,
                                                     dir + "/store.reg");
    const std::string fakes = BIN + "/../tests/fakes";
    const std::pair<std::string, std::string> libs[] = {
        {BIN, "manager"}, {BIN, "output"},       {BIN, "weather"}, {BIN, "paddock"},
        {fakes, "soilwater"}, {fakes, "pasture"}, {fakes, "stock"}};
    // Models are numbered 1 to 7 in array order, from manager to stock.
    int index = 1;
    for (const auto& [folder, name] : libs) {
      vdn::TModelInfo info;
      info.Palette = "Bench";
      info.Name = name;
      info.Path = folder + "/" + name + ".so";
      info.Index = index++;
      registry->registerModel(info);
    }
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_Import30Paddocks(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    vdn::TGLibrary lib;
    lib.loadFromFile(s.file);
    auto* farm = dynamic_cast<vdn::TGFarmSystem*>(lib.findFirstObjectOfType(13, true));
    vdn::TDXLSimulation sim;
    sim.setProgramDir(BIN);
    vdn::TSownfieldImporter importer;
    vdn::TImportReport report = importer.importFarmSystem(*s.registry, sim, *farm);
    // An import that yields fewer than 120 components is reported as an error and not silently
    // timed.
    if (sim.compCount() < 120) state.SkipWithError("components missing");
    // Keeping report.done observable stops the import from being optimised away.
    benchmark::DoNotOptimize(report.done);
  }
}
BENCHMARK(BM_Import30Paddocks)->Unit(benchmark::kMillisecond);

// This baseline only loads the same file, so the ratio shows what the import adds on top of
// reading it.
void BM_LoadFileBaseline(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    vdn::TGLibrary lib;
    lib.loadFromFile(s.file);
    benchmark::DoNotOptimize(lib.childCount());
  }
}
BENCHMARK(BM_LoadFileBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::printRatio(reporter, "BM_Import30Paddocks", "BM_LoadFileBaseline");
  return 0;
}
