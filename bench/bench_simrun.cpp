// The century example (100 years of the clock and the sequencer) run through a simulation
// window's run controller against the same script run through the engine binding directly:
// the controller's run list, copies and polls should cost little beside the run itself.
#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"

#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/simrun.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// Reads the whole example in binary; a missing file gives an empty string.
std::string centuryScript() {
  std::ifstream in(std::string(VDN_SOURCE_DIR) + "/examples/century.sdml", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// timer follows the controller's setTimer and drives the poll loop; aborted starts true so a run
// that never reaches listDone counts as unfinished; errorBox throws so an error ends the run at
// once.
class QuietView : public vdn::TSimRunView {
 public:
  bool timer = false;
  bool aborted = true;
  void setRunMode(bool) override {}
  void setTimer(bool on) override { timer = on; }
  void showGauge(int) override {}
  void showDate(const std::string&) override {}
  void showOverall(int, bool) override {}
  void errorBox(const std::string& text) override { throw std::runtime_error(text); }
  void listDone(bool, bool a) override { aborted = a; }
};

void BM_CenturyThroughRunController(benchmark::State& state) {
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string script = centuryScript();
  vdn::TDXLSimulation plain;
  plain.setProgramDir(VDN_BIN_DIR);
  // Parsed once outside the loop; each iteration copies it into a fresh window document, so
  // parsing is not timed.
  plain.createSimulation(script, true);
  const std::string temp = vdn::makePrivateTempSubfolder("bench");
  for (auto _ : state) {
    vdn::TCWSimulation doc;
    doc.setProgramDir(VDN_BIN_DIR);
    // The qualified call uses TDXLSimulation's copyFrom on the document.
    doc.TDXLSimulation::copyFrom(plain);
    QuietView view;
    vdn::TSimRunner runner(doc, view);
    vdn::TRunLogging logging;
    logging.errorLog = false;
    runner.setLogging(&logging);
    runner.setTempFolder(temp);
    runner.startRun(false);
    // Polls every millisecond until the view's timer is switched off.
    while (view.timer) {
      runner.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (view.aborted) state.SkipWithError("the run did not finish");
  }
}
// Process CPU time counts the engine's own threads, not only the calling one.
BENCHMARK(BM_CenturyThroughRunController)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CenturyThroughEngineBaseline(benchmark::State& state) {
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string script = centuryScript();
  vdn::TDXLSimulation sim;
  sim.setProgramDir(VDN_BIN_DIR);
  // The same simulation is started again each iteration, unlike the controller run, which builds a
  // new document.
  sim.createSimulation(script, true);
  for (auto _ : state) {
    if (sim.beginProcessing() == 0) state.SkipWithError("the run did not start");
    double date = 0;
    int status = 0;
    // getProcessingTime returns 0 while running; anything but 1 when it stops counts as
    // unfinished.
    while ((status = sim.getProcessingTime(date)) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (status != 1) state.SkipWithError("the run did not finish");
  }
}
BENCHMARK(BM_CenturyThroughEngineBaseline)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  // The /process_time names follow from MeasureProcessCPUTime.
  vdn::bench::printRatio(reporter, "BM_CenturyThroughRunController/process_time",
                         "BM_CenturyThroughEngineBaseline/process_time");
  benchmark::Shutdown();
  return 0;
}
