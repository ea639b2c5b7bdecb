// A window's run on the engine's worker thread while the main thread reads the descriptions of
// the same libraries through fresh proxies (one load of each library shared by both). Built
// with ThreadSanitizer by scripts/tsan.
#include "gui/simrun.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

class CountingView : public TSimRunView {
 public:
  bool timer = false;
  int ended = 0;
  bool aborted = true;
  std::vector<std::string> boxes;
  void setRunMode(bool) override {}
  void setTimer(bool on) override { timer = on; }
  void showGauge(int) override {}
  void showDate(const std::string&) override {}
  void showOverall(int, bool) override {}
  void errorBox(const std::string& text) override { boxes.push_back(text); }
  void listDone(bool, bool a) override {
    ++ended;
    aborted = a;
  }
};

TEST(SimRunThreads, DescriptionsReadDuringARun) {
  setMessageSink([](TMessageKind, const std::string&) {});
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string dir = makePrivateTempSubfolder("tsan");
  std::ifstream in(std::string(VDN_TEST_DATA) + "/simrun_single.vds", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = std::regex_replace(ss.str(), std::regex("@DIR@/"), dir);
  TCWSimulation doc;
  doc.setProgramDir(VDN_BIN_DIR);
  TModelList none;
  ASSERT_TRUE(doc.createSimulation(documentTextFromBytes(text), &none, dir));
  CountingView view;
  TSimRunner runner(doc, view);
  TRunLogging logging;
  logging.errorLog = false;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  runner.startRun(false);
  ASSERT_TRUE(view.timer) << (view.boxes.empty() ? "" : view.boxes[0]);
  int reads = 0;
  while (view.timer) {
    for (const char* library : {"output.dll", "Horolan.dll", "sequencer.dll"}) {
      TDXLComponent proxy;
      const std::string descr = proxy.getComponentDescription(TDXLComponent::libraryPath(library));
      EXPECT_NE(descr.find("<describecomp"), std::string::npos) << library;
      ++reads;
    }
    runner.tick();
  }
  EXPECT_EQ(view.ended, 1);
  EXPECT_FALSE(view.aborted);
  EXPECT_GT(reads, 0);
  TDXLComponent::setLibraryFolder("");
  setMessageSink(nullptr);
}

// Two windows' runs in one process: while a long run goes on, a second simulation is created,
// run to its end and destroyed three times. Both engines' components share each library's
// registry of live instances.
TEST(SimRunThreads, TwoEnginesOneEndingWhileTheOtherRuns) {
  setMessageSink([](TMessageKind, const std::string&) {});
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  std::ifstream in(std::string(VDN_TEST_DATA) + "/simrun_single.vds", std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  auto makeDoc = [&](TCWSimulation& doc, const std::string& dir, const std::string& finish) {
    std::string text = std::regex_replace(ss.str(), std::regex("@DIR@/"), dir);
    text = std::regex_replace(text, std::regex("2000/01/10"), finish);
    doc.setProgramDir(VDN_BIN_DIR);
    TModelList none;
    return doc.createSimulation(documentTextFromBytes(text), &none, dir);
  };
  const std::string longDir = makePrivateTempSubfolder("tsan_long");
  TCWSimulation longDoc;
  // Long enough that only the stop below ends it, however fast the machine steps it.
  ASSERT_TRUE(makeDoc(longDoc, longDir, "9999/12/31"));
  CountingView longView;
  TSimRunner longRun(longDoc, longView);
  TRunLogging logging;
  logging.errorLog = false;
  longRun.setLogging(&logging);
  longRun.setTempFolder(longDir);
  longRun.startRun(false);
  ASSERT_TRUE(longView.timer) << (longView.boxes.empty() ? "" : longView.boxes[0]);

  for (int round = 0; round < 3; ++round) {
    const std::string dir = makePrivateTempSubfolder("tsan_short" + std::to_string(round));
    TCWSimulation doc;
    ASSERT_TRUE(makeDoc(doc, dir, "2000/01/10"));
    CountingView view;
    {
      TSimRunner run(doc, view);
      run.setLogging(&logging);
      run.setTempFolder(dir);
      run.startRun(false);
      ASSERT_TRUE(view.timer) << round;
      while (view.timer) run.tick();
    }
    EXPECT_EQ(view.ended, 1) << round;
    EXPECT_FALSE(view.aborted) << round;
    longRun.tick();
  }
  EXPECT_TRUE(longView.timer) << "the long run ended before the short ones were done: ended " << longView.ended << " aborted " << longView.aborted << " " << (longView.boxes.empty() ? "" : longView.boxes[0]);
  longRun.stop();
  while (longView.timer) longRun.tick();
  EXPECT_EQ(longView.ended, 1);
  TDXLComponent::setLibraryFolder("");
  setMessageSink(nullptr);
}

}  // namespace
}  // namespace vdn
