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

}  // namespace
}  // namespace vdn
