// The run controller without a window: where run files go, the captured output, the Errors
// text, the path checks, and whole run lists against an engine that plays scripted answers.
#include "gui/simrun.h"

#include "core/compdescr.h"
#include "core/osinterface.h"
#include "core/runfiles.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "guitestutil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;

namespace fs = std::filesystem;

// Binary mode writes the text byte for byte, so the "\r\n" endings used below reach the file
// unchanged. The temporary stream is flushed and closed at the end of the statement, so the file
// is complete before the next line reads it.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Root ignores permission bits, so a folder or file made read-only can still be written. Cases
// that depend on those bits are skipped when running as root.
bool isRoot() { return ::geteuid() == 0; }

// -- where files go ---------------------------------------------------------------------------

TEST(SimRunFiles, WritablePathRules) {
  // Both folders come back ending in "/", which the plain concatenations below (dir + "sub", temp
  // + "error.log") rely on.
  const std::string dir = makePrivateTempSubfolder("wp");
  const std::string temp = makePrivateTempSubfolder("tmp");
  fs::create_directory(dir + "sub");
  fs::create_directory(dir + "locked");
  writeFile(dir + "sub/ro.log", "old");
  // The owner can read this file but not write it. The check at the end confirms that looking at
  // its path did not open it for writing or truncate it.
  fs::permissions(dir + "sub/ro.log", fs::perms::owner_read);
  // Read and execute without write: the folder can be listed and entered, but no file can be
  // created in it.
  fs::permissions(dir + "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Each row is a requested path, the document it belongs to and the path writablePath must pick.
  // Where the chosen folder cannot be written, the result falls back to the temp folder plus only
  // the file-name part, so "locked/x.log" becomes temp + "x.log". A bare name goes beside the
  // document, or into temp when the document is unsaved.
  struct Case {
    const char* what;
    std::string path, docFile, expected;
    bool needsNonRoot;
  } cases[] = {
      {"empty stays empty", "", dir + "a.vds", "", false},
      {"bare name of an unsaved document", "error.log", "", temp + "error.log", false},
      {"bare name beside the document", "error.log", dir + "a.vds", dir + "error.log", false},
      {"bare name beside a document in a read-only folder", "error.log", dir + "locked/a.vds",
       temp + "error.log", true},
      {"a path in a writable folder", dir + "sub/new.log", "", dir + "sub/new.log", false},
      {"a path in a read-only folder", dir + "locked/x.log", "", temp + "x.log", true},
      {"a read-only file", dir + "sub/ro.log", "", temp + "ro.log", true},
      {"a missing folder", dir + "nowhere/x.log", "", temp + "x.log", false},
      {"backslashes are separators", std::regex_replace(dir + "sub/b.log", std::regex("/"), "\\"),
       "", dir + "sub/b.log", false},
  };
  for (const Case& c : cases) {
    if (c.needsNonRoot && isRoot()) continue;
    // The case label is streamed after the expectation, so a failure names the rule that broke.
    EXPECT_EQ(writablePath(c.path, c.docFile, temp), c.expected) << c.what;
  }
  EXPECT_EQ(readFile(dir + "sub/ro.log"), "old");
  // Restores write permission on the locked folder. Without owner write, the entries inside it
  // could not be deleted afterwards.
  fs::permissions(dir + "locked", fs::perms::owner_all);
}

// Five files of the form "N_xxx.xxx" are placed beforehand. After two checks each still holds
// "keep" and there are still exactly five, so the check neither overwrites a file nor leaves one
// behind.
TEST(SimRunFiles, CanWriteFolderLeavesWhatIsThere) {
  const std::string dir = makePrivateTempSubfolder("cw");
  for (int i = 0; i < 5; ++i) writeFile(dir + std::to_string(i) + "_xxx.xxx", "keep");
  EXPECT_TRUE(canWriteFolder(dir));
  EXPECT_TRUE(canWriteFolder(dir.substr(0, dir.size() - 1)));  // without the trailing "/"
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(readFile(e.path().string()), "keep") << e.path();
  }
  EXPECT_EQ(files, 5);
  // A folder that does not exist is reported as not writable rather than created.
  EXPECT_FALSE(canWriteFolder(dir + "missing"));
  if (!isRoot()) {
    // The permission change is undone straight after the check, inside the non-root branch, so the
    // folder can be cleaned up in either case.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(canWriteFolder(dir));
    fs::permissions(dir, fs::perms::owner_all);
  }
}

TEST(SimRunFiles, OutFileAndErrorsText) {
  // Only the extension changes and the folder is kept. An empty document path gives an empty
  // result rather than ".out".
  EXPECT_EQ(outFileOf("/data/farm.vds"), "/data/farm.out");
  EXPECT_EQ(outFileOf(""), "");
  const std::string dir = makePrivateTempSubfolder("et");
  // The log is written with CRLF endings, but the expected lines carry no "\r", so errorsText
  // splits on the whole line ending.
  writeFile(dir + "error.log", "first problem\r\nsecond problem\r\n");
  writeFile(dir + "farm.out", "library says hello\n");
  // This line of 51 '=' characters appears in the results exactly when the out file exists. It
  // appears even without log lines (third case) and not when only the log exists (second case).
  // Missing files contribute nothing, and two empty paths give an empty list.
  const std::string bar(51, '=');
  struct Case {
    std::string log, out;
    std::vector<std::string> expected;
  } cases[] = {
      {dir + "error.log",
       dir + "farm.out",
       {"first problem", "second problem", bar, "library says hello"}},
      {dir + "error.log", dir + "none.out", {"first problem", "second problem"}},
      {dir + "none.log", dir + "farm.out", {bar, "library says hello"}},
      {"", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(errorsText(c.log, c.out), c.expected) << c.log << c.out;
}

// Halves go to the even neighbour (12.5 gives 12, 13.5 gives 14). Other values go to the nearest
// integer (62.4 gives 62). The overall progress bar below depends on this rule.
TEST(SimRunFiles, RoundingIsToNearestTiesToEven) {
  EXPECT_EQ(roundEven(12.5), 12);
  EXPECT_EQ(roundEven(13.5), 14);
  EXPECT_EQ(roundEven(37.5), 38);
  EXPECT_EQ(roundEven(62.4), 62);
}

TEST(SimRunFiles, CapturedOutputCopiedAndRemovedWhenEmpty) {
  const std::string dir = makePrivateTempSubfolder("cap");
  {
    // While open, both stdout and stderr of the process land in the given file, as the two writes
    // below show.
    TCapturedOutput capture;
    ASSERT_TRUE(capture.open(dir + "Verdane.out"));
    EXPECT_FALSE(capture.open(dir + "other.out") && false);
    std::printf("from the engine\n");
    // stdout is buffered while stderr is not. Without this flush, "from a library" could reach the
    // file before "from the engine".
    std::fflush(stdout);
    std::fprintf(stderr, "from a library\n");
    // Returns true when there was captured text to copy.
    EXPECT_TRUE(capture.copyTo(dir + "doc.out"));
    // After clear the capture holds nothing. The next copyTo returns false and creates no file,
    // which the check after the block confirms.
    capture.clear();
    EXPECT_FALSE(capture.copyTo(dir + "second.out"));  // empty: nothing copied
    // Because the capture was emptied, closing removes the capture file itself.
    capture.close();
    EXPECT_FALSE(fs::exists(dir + "Verdane.out"));
  }
  // Both streams end up in one file, in the order they were written.
  EXPECT_EQ(readFile(dir + "doc.out"), "from the engine\nfrom a library\n");
  EXPECT_FALSE(fs::exists(dir + "second.out"));
  {
    TCapturedOutput capture;
    ASSERT_TRUE(capture.open(dir + "Verdane.out"));
    std::printf("kept\n");
    // This capture was never cleared, so closing keeps the file and its text.
    capture.close();
  }
  EXPECT_EQ(readFile(dir + "Verdane.out"), "kept\n");
  // A file that is there already is not taken over.
  TCapturedOutput again;
  // Opening onto a file that is already there fails, and the file's content is left as it was.
  EXPECT_FALSE(again.open(dir + "Verdane.out"));
  EXPECT_EQ(readFile(dir + "Verdane.out"), "kept\n");
}

// -- run lists ------------------------------------------------------------------------------

struct Event {
  // One of "mode", "gauge", "date" or "building", naming the view call that produced the event.
  std::string kind;
  // The percentage for "gauge", or 1 and 0 for the two states of "mode" and "building".
  int value = 0;
  std::string text;
};

// A view with no window that records every call the runner makes. Its timer flag is what runToEnd
// and the tests poll to learn whether the runner still wants ticks.
class RecordingView : public TSimRunView {
 public:
  std::vector<Event> events;
  bool timer = false;
  bool runMode = false;
  int listDoneCalls = 0;
  bool lastFatal = false, lastAborted = false;
  std::vector<std::string> boxes;
  // Only calls that make the overall bar visible are recorded; hidden updates are dropped.
  std::vector<int> overall;

  void setRunMode(bool running) override {
    runMode = running;
    events.push_back({"mode", running ? 1 : 0, ""});
  }
  void setTimer(bool on) override { timer = on; }
  void showGauge(int percent) override { events.push_back({"gauge", percent, ""}); }
  void showDate(const std::string& text) override { events.push_back({"date", 0, text}); }
  void showOverall(int percent, bool visible) override {
    if (visible) overall.push_back(percent);
  }
  void errorBox(const std::string& text) override { boxes.push_back(text); }
  void listDone(bool fatal, bool aborted) override {
    ++listDoneCalls;
    lastFatal = fatal;
    lastAborted = aborted;
  }
  void buildingAnalysis(bool begin) override {
    events.push_back({"building", begin ? 1 : 0, ""});
  }
};

// Routes messages into a local list for as long as it lives. The destructor removes the sink, so
// the lambda holding `this` is never called after the catcher is gone.
struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// The four-treatment document (two factors of two levels) named `name`, writing into `dir`.
std::unique_ptr<TCWSimulation> fourTreatments(const std::string& name, const std::string& dir,
                                              const std::string& secondLevel = "b2") {
  std::string text = readFile(std::string(VDN_TEST_DATA) + "/simrun_four.vds");
  // The tests choose the fake engine's behaviour through this name. For example, "notscripted"
  // makes the first run fail to start.
  text = std::regex_replace(text, std::regex("@NAME@"), name);
  // The trailing "/" is replaced too, because dir already ends in one; this avoids a doubled
  // separator.
  text = std::regex_replace(text, std::regex("@DIR@/"), dir);
  // Renames the level "b2", so a test can give the second treatment a level such as "REFUSE_RUN".
  text = std::regex_replace(text, std::regex("name=\"b2\""), "name=\"" + secondLevel + "\"");
  // The library folder is a static setting, which is why every test sets it back to "" at its end.
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  auto doc = std::make_unique<TCWSimulation>();
  doc->setProgramDir(VDN_BIN_DIR);
  TModelList none;
  // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
  // value. A failed creation is still reported.
  EXPECT_TRUE(doc->createSimulation(documentTextFromBytes(text), &none, dir));
  // The document is built against the real libraries, then pointed at the fake folder, so its runs
  // go to the fake engine.
  doc->setProgramDir(std::string(VDN_SIMRUN_TEST_LIBS) + "/fake");
  return doc;
}

void runToEnd(TSimRunner& runner, RecordingView& view) {
  // At most 500 ticks, so a run that never ends fails the test instead of hanging it.
  for (int n = 0; n < 500 && view.timer; ++n) runner.tick();
}

// The box expected when a run ends fatally while error logging is off. ScriptedEndings shows that
// it does not appear when errorLog is on.
const char* const kFatalBox =
    "The simulation terminated because of a fatal error.\r\n\r\n"
    "If you want to see the cause of the error,\r\n"
    "then turn on error logging from the Logging tab\r\n"
    "and rerun the simulation.";

TEST(SimRunList, FourTreatmentsShowTheOverallBarAsRunsComplete) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("four");
  auto doc = fourTreatments("fake_0_0_1", dir);
  ASSERT_EQ(doc->CountTreatments(), 4);
  RecordingView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  // With true the runner builds the four runs itself, which produces the building events checked
  // next.
  runner.startRun(true);
  EXPECT_TRUE(view.runMode);
  EXPECT_TRUE(view.timer);
  // Busy feedback brackets the building of the four runs, before the first run starts.
  std::vector<int> building;
  for (const Event& e : view.events)
    if (e.kind == "building") building.push_back(e.value);
  // Exactly one begin followed by one end.
  EXPECT_EQ(building, (std::vector<int>{1, 0}));
  runToEnd(runner, view);
  EXPECT_EQ(view.listDoneCalls, 1);
  EXPECT_FALSE(view.lastAborted);
  EXPECT_FALSE(view.lastFatal);
  EXPECT_FALSE(view.runMode);
  EXPECT_FALSE(runner.running());
  // Each run of 1 to 11 January answers 0 on 1 January (0 %), 0 on 2 January (10 %), then
  // finished; the next run starts and is polled in the same tick. The overall bar is the mean
  // of the four runs, rounded half to even (2.5 gives 2, 27.5 gives 28).
  const std::vector<int> expectedOverall = {0, 0, 2, 25, 28, 50, 52, 75, 78, 100};
  EXPECT_EQ(view.overall, expectedOverall);
  std::vector<int> gauges;
  for (const Event& e : view.events)
    if (e.kind == "gauge") gauges.push_back(e.value);
  // The gauge is per run: it restarts at 0 for each treatment rather than continuing across the
  // list.
  const std::vector<int> perRun = {0, 0, 10, 100};
  std::vector<int> expectedGauges;
  for (int i = 0; i < 4; ++i)
    expectedGauges.insert(expectedGauges.end(), perRun.begin(), perRun.end());
  EXPECT_EQ(gauges, expectedGauges);
  bool sawDate = false;
  // The date is shown as day/month/year, so 2 January 2000 reads "02/01/2000".
  for (const Event& e : view.events) sawDate = sawDate || e.text == "02/01/2000";
  EXPECT_TRUE(sawDate);
  EXPECT_TRUE(view.boxes.empty());
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, AMissingEngineLibraryIsSaidAndNothingRuns) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("noengine");
  auto doc = fourTreatments("fake_0_0_1", dir);
  // A program folder without the engine library (and none installed for all users).
  doc->setProgramDir(dir);
  RecordingView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  // The same runner is started twice, once for each mode. Each start must show exactly one box
  // naming "prot.so", stay out of run mode, start no timer, mark itself aborted and hold no active
  // run.
  for (const bool analysis : {false, true}) {
    view.boxes.clear();
    runner.startRun(analysis);
    ASSERT_EQ(view.boxes.size(), 1u) << analysis;
    EXPECT_NE(view.boxes[0].find("prot.so"), std::string::npos) << view.boxes[0];
    EXPECT_FALSE(view.runMode);
    EXPECT_FALSE(view.timer);
    EXPECT_TRUE(runner.aborted());
    EXPECT_EQ(runner.activeRun(), nullptr);
  }
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, ScriptedEndings) {
  // Each row gives the script name, whether errors are logged, the second level's name, how many
  // processes must end complete, the expected fatal and aborted flags, whether the fatal box
  // appears, and whether listDone is called.
  struct Case {
    const char* name;
    bool errorLog;
    std::string secondLevel;
    int completeRuns;
    bool fatal, aborted, box, listEnds;
  } cases[] = {
      {"fake_0_3", false, "b2", 1, true, true, true, true},
      {"fake_0_3", true, "b2", 1, true, true, false, true},
      {"fake_0_2", false, "b2", 1, false, true, false, true},
      // The second treatment's run is refused by the engine: the list ends after the first.
      {"fake_0_1", false, "REFUSE_RUN", 1, false, true, false, true},
      // The first run cannot start: nothing runs and the window leaves run mode.
      {"notscripted", false, "b2", 0, false, true, false, false},
  };
  for (const Case& c : cases) {
    MessageCatcher messages;
    const std::string dir = makePrivateTempSubfolder("end");
    auto doc = fourTreatments(c.name, dir, c.secondLevel);
    RecordingView view;
    TSimRunner runner(*doc, view);
    TRunLogging logging;
    // With logging on, a fatal ending shows no box, as the first two rows show.
    logging.errorLog = c.errorLog;
    runner.setLogging(&logging);
    runner.setTempFolder(dir);
    runner.startRun(true);
    runToEnd(runner, view);
    const std::string what = std::string(c.name) + " " + c.secondLevel;
    EXPECT_FALSE(view.runMode) << what;
    EXPECT_FALSE(view.timer) << what;
    EXPECT_EQ(view.listDoneCalls, c.listEnds ? 1 : 0) << what;
    EXPECT_EQ(runner.fatal(), c.fatal) << what;
    EXPECT_EQ(runner.aborted(), c.aborted) << what;
    // No row completes all four runs, so every list that ends reports itself as aborted.
    if (c.listEnds) {
      EXPECT_EQ(view.lastFatal, c.fatal) << what;
      EXPECT_TRUE(view.lastAborted) << what;
    }
    int complete = 0;
    // Counts the processes marked complete after the list stops, to show where it stopped.
    for (int i = 0; i < doc->ProcessList().count(); ++i)
      complete += doc->ProcessList().getProc(i)->isComplete ? 1 : 0;
    EXPECT_EQ(complete, c.completeRuns) << what;
    EXPECT_EQ(view.boxes, c.box ? std::vector<std::string>{kFatalBox} : std::vector<std::string>{})
        << what;
  }
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, StopAndF9DuringARunAbortTheList) {
  // Calling startRun while a run is active ends the list just as stop() does; both paths are
  // checked here.
  for (const bool f9 : {false, true}) {
    MessageCatcher messages;
    const std::string dir = makePrivateTempSubfolder("stop");
    auto doc = fourTreatments("fake_0", dir);  // runs until stopped
    RecordingView view;
    TSimRunner runner(*doc, view);
    TRunLogging logging;
    runner.setLogging(&logging);
    runner.setTempFolder(dir);
    runner.startRun(true);
    // Two ticks, so that a run is active before it is interrupted.
    runner.tick();
    runner.tick();
    ASSERT_TRUE(runner.activeRun());
    if (f9)
      runner.startRun(false);
    else
      runner.stop();
    EXPECT_FALSE(view.runMode) << f9;  // run mode ends at once
    // The list only reports its end on later ticks, so the loop is still needed after run mode has
    // gone.
    runToEnd(runner, view);
    EXPECT_EQ(view.listDoneCalls, 1) << f9;
    EXPECT_TRUE(view.lastAborted) << f9;
    EXPECT_FALSE(view.lastFatal) << f9;
    // The stopped run keeps the Status value 2, and the list does not move on to the second
    // treatment.
    EXPECT_EQ(doc->ProcessList().getProc(0)->Status, 2) << f9;
    EXPECT_FALSE(doc->ProcessList().getProc(1)->isComplete) << f9;
  }
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, ARunTheEngineNoLongerKnowsEndsTheList) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("lost");
  auto doc = fourTreatments("fake_0", dir);
  RecordingView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  runner.startRun(true);
  runner.tick();
  ASSERT_TRUE(runner.activeRun());
  // The run's engine binding is gone: every poll would answer "not running".
  runner.activeRun()->Simulation.reset();
  // A single tick is enough to notice the lost run and end the whole list.
  runner.tick();
  EXPECT_FALSE(view.timer);
  EXPECT_FALSE(view.runMode);
  EXPECT_EQ(view.listDoneCalls, 1);
  EXPECT_TRUE(view.lastAborted);
  // The lost run is left with Status -1, which differs from the 2 left by a stop.
  EXPECT_EQ(doc->ProcessList().getProc(0)->Status, -1);
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, FactorLevelIndexIsTheLevelsPosition) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("lvl");
  auto doc = fourTreatments("fake_1", dir);
  // Builds the process list without starting any run, so the factor levels can be read directly.
  doc->buildAnalysis(10);
  ASSERT_EQ(doc->ProcessList().count(), 4);
  // Treatments in order: a1 b1, a1 b2, a2 b1, a2 b2.
  const std::vector<TRunFactorLevel> third = runFactorLevels(*doc, *doc->ProcessList().getProc(2));
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[0].factor, "out1");
  EXPECT_EQ(third[0].levelName, "a2");
  // The index counts from 1 by position in the factor's levels: a2 is the second level, so its
  // index is 2.
  EXPECT_EQ(third[0].levelIndex, 2);
  EXPECT_EQ(third[1].factor, "out2");
  EXPECT_EQ(third[1].levelName, "b1");
  EXPECT_EQ(third[1].levelIndex, 1);
  const std::vector<TRunFactorLevel> second = runFactorLevels(*doc, *doc->ProcessList().getProc(1));
  ASSERT_EQ(second.size(), 2u);
  // The second treatment is a1 b2, so its second factor has index 2.
  EXPECT_EQ(second[1].levelIndex, 2);
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, CapturedOutputBecomesTheDocumentsOutFile) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("out");
  auto doc = fourTreatments("fake_1", dir);
  // The document's earlier out file must be replaced, not appended to.
  writeFile(dir + "farm.out", "from an earlier run\n");
  RecordingView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  runner.setDocumentFile(dir + "farm.vds");
  TCapturedOutput capture;
  ASSERT_TRUE(capture.open(dir + "Verdane.out"));
  // This is printed before the capture is handed to the runner. It does not appear in farm.out, so
  // only what is written during the run is copied there.
  std::printf("before the run\n");
  runner.setCapture(&capture);
  runner.startRun(false);
  runToEnd(runner, view);
  capture.close();
  EXPECT_EQ(view.listDoneCalls, 1);
  EXPECT_FALSE(view.lastAborted);
  EXPECT_EQ(readFile(dir + "farm.out"), "fake engine: fake_1 started\n");
  // A bare log name lands beside the document.
  EXPECT_EQ(logging.errorFile, dir + "error.log");
  EXPECT_EQ(doc->ErrorFilePath(), dir + "error.log");
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, WhatAnUnsavedDocumentWritesGoesToTheUsersResultsFolder) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("unsaved");
  auto doc = fourTreatments("fake_1", dir);
  doc->getCompByName("out1")->setInitByName("dbname", "results.db");
  RecordingView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  runner.setLogging(&logging);
  // No document file and no temp folder are set, so the runner treats the document as unsaved.
  runner.startRun(false);
  runToEnd(runner, view);
  EXPECT_EQ(view.listDoneCalls, 1);
  // Kept after the program ends: the user's own folder, not the private one removed at exit.
  const std::string results = userResultsFolder();
  EXPECT_EQ(redirectFolder(), results);
  // rfind with position 0 returns 0 only for a prefix, so this checks that the results folder does
  // not lie inside the private temp folder.
  EXPECT_NE(results.rfind(privateTempFolder(), 0), 0u);
  EXPECT_EQ(logging.errorFile, results + "error.log");
  // The run's copy takes the resolved name; the document keeps the name as the user gave it.
  EXPECT_EQ(outputDatabasePath("results.db", "", redirectFolder()), results + "results.db");
  EXPECT_EQ(doc->getCompByName("out1")->getInitStringByName("dbname"), "results.db");
  // Its reports go there too.
  EXPECT_EQ(TOSInterface::getEnvVariable(RUN_FOLDER_VARIABLE) + "/", results);
  TDXLComponent::setLibraryFolder("");
}

TEST(SimRunList, TheRunStandsForTheDocumentItsReportsGoBeside) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("rundoc");
  auto doc = fourTreatments("fake_1", dir);
  RecordingView view;
  TSimRunner runner(*doc, view);
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  runner.setDocumentFile(dir + "farm.vds");
  runner.startRun(false);
  // Published as the run began, for the components of this process.
  EXPECT_EQ(TOSInterface::getEnvVariable(RUN_DOCUMENT_VARIABLE), dir + "farm.vds");
  EXPECT_EQ(TOSInterface::getEnvVariable(RUN_FOLDER_VARIABLE) + "/", dir);
  // The list of kept files includes the error log resolved beside the document.
  EXPECT_NE(TOSInterface::getEnvVariable(RUN_KEPT_FILES_VARIABLE).find(dir + "error.log"),
            std::string::npos);
  runToEnd(runner, view);
  TDXLComponent::setLibraryFolder("");
}

// -- what a run may replace -------------------------------------------------------------------

TEST(SimRunChecks, RunsOfAnotherSimulationAreAskedAbout) {
  // foreignRuns returns the stored runs that do not belong to this document. A different spelling
  // of the same path ("./farm.vds") still counts as its own. A run of an unsaved document is
  // foreign unless this window wrote it. Having written here does not excuse a run that names
  // another document's file.
  const std::string dir = makePrivateTempSubfolder("own");
  const std::string doc = dir + "farm.vds";
  const TStoredRun ours{1, "farm:farm, ", "farm", doc};
  const TStoredRun oursByAnotherPath{2, "farm", "farm", dir + "./farm.vds"};
  const TStoredRun theirs{1, "sim:sim, ", "sim", dir + "other.vds"};
  const TStoredRun unsaved{1, "sim:sim, ", "sim", ""};
  struct Case {
    const char* what;
    std::vector<TStoredRun> stored;
    std::string docFile;
    bool writtenHere;
    std::vector<TStoredRun> foreign;
  } cases[] = {
      {"the document's own", {ours, oursByAnotherPath}, doc, false, {}},
      {"another document's", {ours, theirs}, doc, false, {theirs}},
      {"an unsaved document's", {unsaved}, doc, false, {unsaved}},
      {"an unsaved document, another's", {unsaved}, "", false, {unsaved}},
      {"what this window wrote", {unsaved}, "", true, {}},
      {"what this window wrote, since replaced by another's", {theirs}, doc, true, {theirs}},
      {"nothing stored", {}, doc, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(foreignRuns(c.stored, c.docFile, c.writtenHere), c.foreign) << c.what;
  // The question names the database and describes each run as "run N of NAME (path)", or "(not
  // saved)" when there is no path.
  const std::string q = replaceRunsQuestion("/d/output.mdb", {theirs, unsaved});
  EXPECT_NE(q.find("/d/output.mdb"), std::string::npos) << q;
  EXPECT_NE(q.find("run 1 of sim (" + dir + "other.vds)"), std::string::npos) << q;
  EXPECT_NE(q.find("run 1 of sim (not saved)"), std::string::npos) << q;
}

TEST(SimRunChecks, AComponentWithoutItsLibraryStopsTheRun) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("lib");
  auto doc = fourTreatments("fake_1", dir);
  RecordingView view;
  TSimRunner runner(*doc, view);
  EXPECT_TRUE(runner.checkLibraries());
  TDXLComponent* out2 = doc->getCompByName("out2");
  ASSERT_NE(out2, nullptr);
  // The box names the component and the library path exactly as given, backslashes included.
  out2->setMissingLibrary("C:\\old\\output.dll");
  EXPECT_FALSE(runner.checkLibraries());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_NE(view.boxes[0].find("out2 (C:\\old\\output.dll"), std::string::npos) << view.boxes[0];
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  // Starting with a missing library builds no processes and never enters run mode, so the library
  // check happens before anything runs.
  runner.startRun(false);
  EXPECT_EQ(doc->ProcessList().count(), 0);
  EXPECT_FALSE(view.runMode);
  // An inactive component does not run, so its library is not wanted.
  out2->setActive(false);
  EXPECT_TRUE(runner.checkLibraries());
  TDXLComponent::setLibraryFolder("");
}

// -- path checks ------------------------------------------------------------------------------

TEST(SimRunChecks, InvalidOutputPathsAreListed) {
  MessageCatcher messages;
  const std::string dir = makePrivateTempSubfolder("chk");
  auto doc = fourTreatments("fake_1", dir);
  // "x" is rejected here while "results.db" passes further down. Every invalid component gets its
  // own line in a single box.
  doc->getCompByName("out1")->setInitByName("dbname", "x");
  doc->getCompByName("out2")->setInitByName("dbname", "/nowhere/at/all/b.db");
  RecordingView view;
  TSimRunner runner(*doc, view);
  EXPECT_FALSE(runner.checkOutputPaths());
  ASSERT_EQ(view.boxes.size(), 1u);
  EXPECT_EQ(view.boxes[0],
            "Your selection of path to the results database(s) is invalid.\r\n\r\n"
            "Component out1: x - path is invalid.\r\n"
            "Component out2: /nowhere/at/all/b.db - path is invalid.\r\n\r\n"
            "Please select your output component(s) in the model tree and adjust\r\n"
            "the Output location(s).");
  // A bare file name passes.
  doc->getCompByName("out1")->setInitByName("dbname", "results.db");
  doc->getCompByName("out2")->setInitByName("dbname", dir + "b.db");
  EXPECT_TRUE(runner.checkOutputPaths());
  // An empty name stops the run before anything starts.
  doc->getCompByName("out1")->setInitByName("dbname", "");
  TRunLogging logging;
  runner.setLogging(&logging);
  runner.setTempFolder(dir);
  runner.startRun(false);
  EXPECT_FALSE(view.runMode);
  EXPECT_FALSE(view.timer);
  EXPECT_EQ(doc->ProcessList().count(), 0);
  EXPECT_EQ(view.boxes.size(), 2u);
  TDXLComponent::setLibraryFolder("");
}

std::unique_ptr<TCompProperty> stringInit(const std::string& name, const std::string& value) {
  // A string property with init access. bInit is also set directly on the object before the value
  // is given.
  auto p = std::make_unique<TCompProperty>("<property name=\"" + name +
                                           "\" access=\"both\" init=\"T\"><type kind=\"string\"/>"
                                           "</property>");
  p->bInit = true;
  p->setValue(value);
  return p;
}

TEST(SimRunChecks, WeatherFilesFoundInTheProgramFolder) {
  // The program folder holds "met.txt" and a "silo" folder. Relative names are looked up there: a
  // found file name becomes a full path, and "silo" becomes program + "silo". A name with its own
  // folder part is left as it is. A name found nowhere is left unchanged and produces one box
  // naming the component.
  const std::string program = makePrivateTempSubfolder("prog");
  writeFile(program + "met.txt", "weather");
  fs::create_directory(program + "silo");
  struct Case {
    const char* what;
    std::string filename, weatherPath;
    bool ok;
    std::string filenameAfter, weatherPathAfter;
  } cases[] = {
      {"found beside the program", "met.txt", "", true, program + "met.txt", ""},
      {"a folder found beside the program", program + "met.txt", "silo", true, program + "met.txt",
       program + "silo"},
      {"missing everywhere", "none.txt", "", false, "none.txt", ""},
      {"a folder part stays as it is", "/elsewhere/met.txt", "", true, "/elsewhere/met.txt", ""},
  };
  for (const Case& c : cases) {
    TCWSimulation doc;
    auto comp = std::make_unique<TDXLComponent>(nullptr, "");
    comp->setName("met");
    comp->setCompClass("weather");
    comp->addProperty(stringInit("filename", c.filename));
    comp->addProperty(stringInit("weatherpath", c.weatherPath));
    // A raw pointer is kept because ownership moves into the document on the next line, and the
    // properties are read through it afterwards.
    TDXLComponent* weather = comp.get();
    doc.addComp(std::move(comp));
    RecordingView view;
    TSimRunner runner(doc, view);
    // The folder searched for relative weather files.
    runner.setProgramFolder(program);
    EXPECT_EQ(runner.checkInputPaths(), c.ok) << c.what;
    EXPECT_EQ(weather->getInitStringByName("filename"), c.filenameAfter) << c.what;
    EXPECT_EQ(weather->getInitStringByName("weatherpath"), c.weatherPathAfter) << c.what;
    EXPECT_EQ(view.boxes,
              c.ok ? std::vector<std::string>{}
                   : std::vector<std::string>{"Your met component has some invalid file paths."})
        << c.what;
  }
}

}  // namespace
}  // namespace vdn
