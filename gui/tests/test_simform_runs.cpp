// Runs from the simulation window: a document through the engine into its outputs database,
// the Errors tab, and the endings of scripted runs (fatal errors, stop, F9, the result opened).
#include "gui/simform.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "guitestutil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;
using guitest::simRuns;

struct RunFixture {
  std::string dir = makePrivateTempSubfolder("runs");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList messages, opened;
  std::unique_ptr<TSimForm> form;

  RunFixture() {
    setMessageSink([](TMessageKind, const std::string&) {});
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    form = std::make_unique<TSimForm>(registry, session);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setMessage([this](const QString& m) { messages << m; });
    form->setResultOpener([this](const QString& what) { opened << what; });
  }
  ~RunFixture() {
    form.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
  }
  void load(const char* fixture, const std::string& name, const std::string& file) {
    std::string text = readFile(std::string(VDN_TEST_DATA) + "/" + fixture);
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    text = std::regex_replace(text, std::regex("@NAME@"), name);
    std::ofstream(dir + file, std::ios::binary) << text;
    ASSERT_TRUE(form->LoadSim(QString::fromStdString(dir + file)));
    form->show();
  }
  void useFakeEngine() {
    form->simulation().setProgramDir(std::string(VDN_SIMRUN_TEST_LIBS) + "/fake");
  }
  // Serves the window's timer until the run list is over.
  bool waitForEnd(int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (form->runTimer()->isActive() && t.elapsed() < ms) QTest::qWait(20);
    return !form->runTimer()->isActive();
  }
};

TEST(SimFormRuns, ADocumentRunsIntoItsOutputsDatabase) {
  RunFixture f;
  f.load("simrun_single.vds", "", "single.vds");
  f.form->errorLogBox()->setChecked(true);
  f.form->errorFileBox()->setText("errors.log");
  f.form->resultsBox()->setCurrentText("Nothing");
  TCapturedOutput capture;
  ASSERT_TRUE(capture.open(f.dir + "Verdane.out"));
  f.form->setCapture(&capture);
  f.form->startRun(false);
  EXPECT_TRUE(f.form->stopButton()->isVisible());
  EXPECT_FALSE(f.form->runButton()->isVisible());
  std::printf("written during the run\n");
  const bool ended = f.waitForEnd();
  capture.close();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join("|").toStdString();
  const std::vector<std::pair<int, std::string>> one = {{1, "name:name, "}};
  EXPECT_EQ(simRuns(f.dir + "first.db"), one);
  EXPECT_EQ(simRuns(f.dir + "second.db"), one);
  // The bare log name went beside the document; the tab and the document keep the bare name.
  EXPECT_TRUE(std::filesystem::exists(f.dir + "errors.log"));
  EXPECT_EQ(f.form->runner().runErrorFile(), f.dir + "errors.log");
  EXPECT_EQ(f.form->errorFileBox()->text().toStdString(), "errors.log");
  EXPECT_EQ(readFile(f.dir + "single.out"), "written during the run\n");
  EXPECT_TRUE(f.form->tabShown("errorTab"));
  std::string expected;
  std::istringstream log(readFile(f.dir + "errors.log"));
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    expected += line + "\n";
  }
  expected += std::string(51, '=') + "\nwritten during the run";
  EXPECT_EQ(f.form->errorMemo()->toPlainText().toStdString(), expected);
  EXPECT_TRUE(f.opened.isEmpty());  // "Nothing" opens nothing
  EXPECT_TRUE(f.form->runButton()->isVisible());
  EXPECT_FALSE(f.form->SimRunning());
  EXPECT_TRUE(f.form->runMatchesSim());
}

TEST(SimFormRuns, FatalErrorsWithAndWithoutTheErrorLog) {
  for (const bool errorLog : {false, true}) {
    RunFixture f;
    f.load("simrun_four.vds", "fake_0_3", "fatal.vds");
    f.useFakeEngine();
    f.form->errorLogBox()->setChecked(errorLog);
    f.form->resultsBox()->setCurrentText("Simulation results");
    f.form->startRun(true);
    ASSERT_TRUE(f.waitForEnd());
    if (errorLog) {
      EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join("|").toStdString();
      EXPECT_TRUE(f.form->errorMemo()->toPlainText().contains("Fatal error in component clock"));
    } else {
      ASSERT_EQ(f.messages.size(), 1);
      EXPECT_EQ(f.messages[0],
                "The simulation terminated because of a fatal error.\r\n\r\n"
                "If you want to see the cause of the error,\r\n"
                "then turn on error logging from the Logging tab\r\n"
                "and rerun the simulation.");
    }
    QTabWidget* tabs = f.form->rightTabs();
    EXPECT_EQ(tabs->currentWidget(), f.form->page("errorTab")) << errorLog;
    EXPECT_FALSE(tabs->tabIcon(tabs->indexOf(f.form->page("errorTab"))).isNull()) << errorLog;
    EXPECT_TRUE(f.opened.isEmpty()) << errorLog;
  }
}

TEST(SimFormRuns, TheResultOpensOnlyAfterAListThatRanThrough) {
  struct Case {
    const char* what;
    const char* script;
    const char* choice;
    int stopWith;  // 0 none, 1 the stop button, 2 F9
    QStringList opened;
  } cases[] = {
      {"finished", "fake_0_0_1", "Simulation results", 0, {"Simulation results"}},
      {"finished, Nothing chosen", "fake_0_0_1", "Nothing", 0, {}},
      {"stop button", "fake_0", "Simulation results", 1, {}},
      {"F9", "fake_0", "Simulation results", 2, {}},
      {"stopped by the engine", "fake_0_2", "Simulation results", 0, {}},
  };
  for (const Case& c : cases) {
    RunFixture f;
    f.load("simrun_four.vds", c.script, "res.vds");
    f.useFakeEngine();
    f.form->resultsBox()->setCurrentText(c.choice);
    f.form->startRun(false);
    ASSERT_TRUE(f.form->SimRunning()) << c.what;
    QTest::qWait(450);
    if (c.stopWith == 1) QTest::mouseClick(f.form->stopButton(), Qt::LeftButton);
    if (c.stopWith == 2) {
      f.form->activateWindow();
      f.form->setFocus();
      QTest::keyClick(f.form.get(), Qt::Key_F9);
    }
    ASSERT_TRUE(f.waitForEnd(10000)) << c.what;
    EXPECT_EQ(f.opened, c.opened) << c.what;
    EXPECT_FALSE(f.form->SimRunning()) << c.what;
    EXPECT_FALSE(f.form->stopButton()->isVisible()) << c.what;
  }
}

// The gauge is the share of the period the engine has reached: each poll of the scripted
// engine is one day further into a period of ten days.
TEST(SimFormRuns, TheGaugeShowsTheShareOfThePeriodReached) {
  RunFixture f;
  f.load("simrun_four.vds", "fake_00000000001", "gauge.vds");
  f.useFakeEngine();
  f.form->resultsBox()->setCurrentText("Nothing");
  f.form->startRun(false);
  ASSERT_TRUE(f.form->SimRunning());
  // The window's own timer is not served: each poll is made here.
  f.form->runTimer()->stop();
  const struct {
    int percent;
    const char* date;
  } polls[] = {{0, "01/01/2000"},  {10, "02/01/2000"}, {20, "03/01/2000"}, {30, "04/01/2000"},
               {40, "05/01/2000"}, {50, "06/01/2000"}, {60, "07/01/2000"}, {70, "08/01/2000"},
               {80, "09/01/2000"}, {90, "10/01/2000"}};
  for (const auto& p : polls) {
    f.form->runner().tick();
    EXPECT_EQ(f.form->gauge()->value(), p.percent) << p.date;
    EXPECT_EQ(f.form->gauge()->maximum(), 100);
    EXPECT_EQ(f.form->dateLabel()->text().toStdString(), p.date);
  }
  f.form->runner().tick();
  EXPECT_EQ(f.form->gauge()->value(), 100);
  EXPECT_FALSE(f.form->SimRunning());
}

// In an analysis the overall bar is the share of all runs done: each of the four runs counts a
// quarter, and the running one its part of the period.
TEST(SimFormRuns, TheAnalysisBarShowsTheShareOfAllRuns) {
  RunFixture f;
  f.load("simrun_four.vds", "fake_00000000001", "overall.vds");
  f.useFakeEngine();
  f.form->resultsBox()->setCurrentText("Nothing");
  f.form->startRun(true);
  ASSERT_TRUE(f.form->SimRunning());
  f.form->runTimer()->stop();
  ASSERT_EQ(f.form->simulation().ProcessList().count(), 4);
  for (int run = 0; run < 4; ++run) {
    // The poll that ends a run starts the next one: that one's first day has been seen.
    for (int day = run == 0 ? 0 : 1; day < 10; ++day) {
      f.form->runner().tick();
      // 100 per finished run and 10 per day of the running one, over four runs; halves round
      // to even.
      const int sum = run * 100 + day * 10;
      const int expected = static_cast<int>(std::nearbyint(sum / 4.0));
      EXPECT_EQ(f.form->gauge()->value(), day * 10) << run << " " << day;
      EXPECT_EQ(f.form->analysisBar()->value(), expected) << run << " " << day;
    }
    if (run < 3) {
      f.form->runner().tick();
      ASSERT_TRUE(f.form->SimRunning()) << run;
      EXPECT_EQ(f.form->gauge()->value(), 0) << run;
      EXPECT_EQ(f.form->analysisBar()->value(), (run + 1) * 25) << run;
    }
  }
}

}  // namespace
}  // namespace vdn
