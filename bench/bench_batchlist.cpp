// Loading a batch list into the batch window, from 1,000 to 100,000 lines, against reading the
// same file. Loading must stay linear: the lines per second hold from the smallest list to the
// largest. Prints the ratio for each size.
#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"
#include "core/osinterface.h"
#include "gui/batchwin.h"

#include <QApplication>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// A list of `lines` documents in folders of their own (most do not exist, as on a machine the
// list was not written on).
const std::string& listFile(int lines) {
  static std::map<int, std::string> files;
  auto& path = files[lines];
  if (path.empty()) {
    path = vdn::makePrivateTempSubfolder("batchlist") + std::to_string(lines) + ".vdl";
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < lines; ++i)
      out << "/data/sims/site" << (i % 97) << "/run" << i << ".vds\r\n";
  }
  return path;
}

void BM_LoadBatchList(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const QString file = QString::fromStdString(listFile(lines));
  vdn::TBatchForm form;
  form.setInformer([&](const QString&, const QString& text) {
    state.SkipWithError(text.toStdString().c_str());
  });
  for (auto _ : state) {
    form.LoadFileList(file);
    if (form.SimCount() != lines) state.SkipWithError("not every line was loaded");
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_LoadBatchList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ReadListBaseline(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string& file = listFile(lines);
  for (auto _ : state) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    benchmark::DoNotOptimize(ss.str().size());
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ReadListBaseline)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  vdn::bench::initializeRepeated(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  for (const char* n : {"1000", "10000", "100000"})
    vdn::bench::printRatio(reporter, std::string("BM_LoadBatchList/") + n,
                           std::string("BM_ReadListBaseline/") + n);
  // Linear: the time per line at 100,000 lines against that at 1,000.
  const double small = reporter.least("BM_LoadBatchList/1000");
  const double large = reporter.least("BM_LoadBatchList/100000");
  if (small > 0 && large > 0)
    std::printf("ratio per line 100000 / 1000 = %.2f (least of each)\n",
                (large / 100000) / (small / 1000));
  return 0;
}
