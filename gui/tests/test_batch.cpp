// Batch sets: the list file, the check, and runs through the engine, in the batch set alone and
// in the batch window offscreen.
#include "gui/batchset.h"
#include "gui/batchwin.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/passwords.h"
#include "core/proclist.h"
#include "guitestutil.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace vdn {
namespace {

using guitest::readFile;
using guitest::writeFile;

namespace fs = std::filesystem;
using TAnswer = TBatchHost::TAnswer;

// Replaces every occurrence of from with to. The search restarts just past the inserted text, so a
// to that contains from is not scanned again. For example, from "@DIR@" and to "/tmp/b" turn
// "@DIR@/a.vds" into "/tmp/b/a.vds", and the next search starts after "/tmp/b".
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A folder holding the fixtures with "@DIR@" standing for the folder itself.
struct Fixtures {
  // Every fixture path is built as dir + "/" + name, so a trailing separator here would double it.
  std::string dir;  // no trailing "/"
  Fixtures() {
    // Each Fixtures object gets a new folder, so a test that writes or deletes files there cannot
    // disturb another test's copies.
    dir = makePrivateTempSubfolder("batch");
    // Drops the last character, which is the trailing "/" the field comment rules out.
    dir.pop_back();
    // Copies every file of the batch test data into the folder, putting the folder's own path in
    // place of "@DIR@". List files and documents then name files beside them, wherever the test
    // runs.
    for (const auto& f : fs::directory_iterator(std::string(VDN_TEST_DATA) + "/batch"))
      writeFile(dir + "/" + f.path().filename().string(),
                replaced(readFile(f.path().string()), "@DIR@", dir));
  }
  // Gives a file's full path in the folder, for example fx("alpha.vds") is dir + "/alpha.vds".
  std::string operator()(const std::string& name) const { return dir + "/" + name; }
};

// Component libraries come from the build's program folder.
struct Libraries {
  // Sets a static folder for the component libraries, so it affects every later load until it is
  // cleared.
  Libraries() { TDXLComponent::setLibraryFolder(VDN_BIN_DIR); }
  // Clears the folder again, so tests after this object do not inherit the build's library folder.
  ~Libraries() { TDXLComponent::setLibraryFolder(""); }
};

// A batch host that records every question, message box, save and open, and gives queued answers,
// so tests can check what the batch would have shown the user.
struct Host : TBatchHost {
  std::vector<std::string> questions;
  // Answers are used front first; once the queue is empty, ask answers Yes.
  std::deque<TAnswer> answers;  // then Yes
  std::vector<std::pair<std::string, std::string>> boxes;
  // Called from processEvents, which lets a test act in the middle of a check or run, for example
  // to request a stop.
  std::function<void()> onEvents;
  // Paths the host reports as open with unsaved changes; the check asks about each of them.
  std::set<std::string> modifiedSims;
  std::vector<std::string> saved, opened;

  // Records the text, then gives the next queued answer or Yes. The second argument is ignored.
  TAnswer ask(const std::string& text, bool) override {
    questions.push_back(text);
    if (answers.empty()) return TAnswer::Yes;
    const TAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void inform(const std::string& caption, const std::string& text) override {
    boxes.emplace_back(caption, text);
  }
  void processEvents() override {
    if (onEvents) onEvents();
  }
  bool simulationModified(const std::string& path) override { return modifiedSims.count(path) > 0; }
  void saveSimulation(const std::string& path) override { saved.push_back(path); }
  void openSimulation(const std::string& path) override { opened.push_back(path); }
};

// Collects each entry's status word in list order, so a whole list can be compared in one
// expectation.
std::vector<std::string> statuses(const TBatchSet& b) {
  std::vector<std::string> out;
  for (int i = 0; i < b.SimCount(); ++i) out.push_back(b.entry(i).status);
  return out;
}

// Drives the batch as the window's timer does, with a bound so that a hang fails the test.
void runToEnd(TBatchSet& b, const std::function<void()>& eachStep = {}) {
  // Ticks until tick returns false, at most 3000 times with a 10 ms pause between ticks, so a hang
  // ends after about 30 seconds plus the ticks' own time. eachStep runs after each tick that
  // reported more to do.
  for (int n = 0; n < 3000 && b.tick(); ++n) {
    if (eachStep) eachStep();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // ASSERT_EQ in a void helper returns only from this helper. The test goes on but is marked
  // failed.
  ASSERT_EQ(b.status(), TBatchStatus::batchIdle) << "the batch did not end";
}

// Gives the first column of the first row of sql, or -1 when the database cannot be opened, the
// statement does not compile or no row comes back. A missing database therefore fails a comparison
// with a real count.
int rowCount(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  int n = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
  }
  // The handle is closed even when opening failed, as SQLite asks, since sqlite3_open_v2 can
  // allocate a handle on failure.
  sqlite3_close(h);
  return n;
}

// -- the file -------------------------------------------------------------------------------------

TEST(BatchFile, LinesBecomeEntries) {
  Host host;
  Fixtures fx;
  // Each case gives the bytes written as the list file and the file names the entries must have;
  // an empty name stands for an empty line.
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"BOM, CR LF and an empty line",
       "\xEF\xBB\xBF" + fx("alpha.vds") + "\r\n\r\n" + fx("beta.vds") + "\r\n",
       {"alpha.vds", "", "beta.vds"}},
      {"LF and no line end at the end",
       fx("alpha.vds") + "\n" + fx("gamma.vds"),
       {"alpha.vds", "gamma.vds"}},
      {"CR alone", fx("beta.vds") + "\r" + fx("gamma.vds") + "\r", {"beta.vds", "gamma.vds"}},
      {"8-bit code page", "/srv/sims/caf\xE9.vds\r\n", {"caf\xC3\xA9.vds"}},
      {"UTF-8", "/srv/sims/caf\xC3\xA9.vds\r\n", {"caf\xC3\xA9.vds"}},
      {"backslashes", "/srv/sims\\old\\farm.cws\r\n", {"farm.cws"}},
      {"empty file", "", {}},
  };
  // Every case reuses the one list path, so each iteration overwrites the previous bytes before
  // loading.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(fx("list.vdl"), c.bytes);
    TBatchSet b(host);
    // No case expects gamma.vds at the front, so this entry shows that loading drops what the list
    // held before, even for the empty file.
    b.InsertFileName(fx("gamma.vds"));  // the load empties the list first
    b.LoadFileList(fx("list.vdl"));
    std::vector<std::string> names;
    // Only the name part is compared. Backslashes count as separators, and a lone byte that is not
    // valid UTF-8 comes back as the same character in UTF-8.
    for (int i = 0; i < b.SimCount(); ++i) names.push_back(b.entry(i).fileName);
    EXPECT_EQ(names, c.names);
    // After a load the set remembers the list's path and counts as unchanged.
    EXPECT_EQ(b.FileName(), fx("list.vdl"));
    EXPECT_FALSE(b.modified());
    if (b.SimCount() > 0) {
      // Loading selects the first entry.
      EXPECT_TRUE(b.entry(0).selected);
    }
  }
}

TEST(BatchFile, EntriesReadPresentOrMissingAndSaveAsUtf8WithCrLf) {
  Host host;
  Fixtures fx;
  TBatchSet b(host);
  b.LoadFileList(fx("batch.vdl"));
  // The fixture list has four lines. Its second line is empty, and an empty entry reads as
  // Missing.
  ASSERT_EQ(b.SimCount(), 4);
  EXPECT_EQ(statuses(b), (std::vector<std::string>{"Present", "Missing", "Present", "Present"}));
  // The folder keeps its trailing "/", while SimFileName joins folder and name.
  EXPECT_EQ(b.entry(0).folder, fx.dir + "/");
  EXPECT_EQ(b.SimFileName(2), fx("beta.vds"));
  // An index past the end or below zero gives an empty name instead of failing.
  EXPECT_EQ(b.SimFileName(4), "");
  EXPECT_EQ(b.SimFileName(-1), "");

  // Inserting at index 1 shifts the empty entry and the rest down, and marks the set modified. A
  // file that does not exist reads as Missing at once.
  b.InsertFileName(fx("nothing here.vds"), 1);
  EXPECT_TRUE(b.modified());
  EXPECT_EQ(b.entry(1).status, "Missing");
  // Without an index the entry is appended.
  b.InsertFileName(fx("caf\xC3\xA9.vds"));
  b.SaveFileList(fx("out.vdl"));
  EXPECT_FALSE(b.modified());
  EXPECT_EQ(b.FileName(), fx("out.vdl"));
  // Each entry is written as one line ending in CR LF, the empty entry as an empty line. There is
  // no byte-order mark before the first path, and the UTF-8 name is written as it is.
  EXPECT_EQ(readFile(fx("out.vdl")), fx("alpha.vds") + "\r\n" + fx("nothing here.vds") +
                                         "\r\n\r\n" + fx("beta.vds") + "\r\n" + fx("gamma.vds") +
                                         "\r\n" + fx("caf\xC3\xA9.vds") + "\r\n");
  // Read back, the list is the same.
  TBatchSet again(host);
  // Loading the saved file gives back the same full paths in the same order.
  again.LoadFileList(fx("out.vdl"));
  ASSERT_EQ(again.SimCount(), b.SimCount());
  for (int i = 0; i < b.SimCount(); ++i) EXPECT_EQ(again.SimFileName(i), b.SimFileName(i));
}

TEST(BatchFile, ReadAndWriteErrorsNameTheFile) {
  Host host;
  Fixtures fx;
  TBatchSet b(host);
  b.LoadFileList(fx("batch.vdl"));
  // Both a path that does not exist and a folder fail as reading errors, with the path in the
  // message.
  for (const std::string& bad : {fx("no such list.vdl"), fx.dir}) {
    try {
      b.LoadFileList(bad);
      ADD_FAILURE() << bad;
    } catch (const TBatchFileError& e) {
      EXPECT_EQ(std::string(e.what()), "Error reading " + bad);
    }
    // A failed load leaves the set empty and without a file name, so the earlier list is not kept.
    EXPECT_EQ(b.SimCount(), 0);
    EXPECT_EQ(b.FileName(), "");
  }
  b.LoadFileList(fx("batch.vdl"));
  b.InsertFileName(fx("gamma.vds"));
  // A folder that is a file cannot hold the list.
  const std::string unwritable = fx("alpha.vds") + "/list.vdl";
  try {
    b.SaveFileList(unwritable);
    ADD_FAILURE();
  } catch (const TBatchFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Error writing " + unwritable);
  }
  // A failed save changes nothing: the set stays modified, keeps its old file name and keeps all
  // five entries.
  EXPECT_TRUE(b.modified());
  EXPECT_EQ(b.FileName(), fx("batch.vdl"));
  EXPECT_EQ(b.SimCount(), 5);
}

TEST(BatchFile, MovesDeletesAndClones) {
  Host host;
  Fixtures fx;
  TBatchSet b(host);
  for (const char* n : {"alpha.vds", "beta.vds", "gamma.vds"}) b.InsertFileName(fx(n));
  // moveEntry refuses to move the first entry up or the last one down and returns false.
  EXPECT_FALSE(b.moveEntry(0, -1));
  EXPECT_FALSE(b.moveEntry(2, 1));
  // Moves gamma from index 2 up to 1.
  EXPECT_TRUE(b.moveEntry(2, -1));
  EXPECT_EQ(b.entry(1).fileName, "gamma.vds");
  // The selection follows the moved entry and is the only one, so the window can keep working on
  // the same row.
  EXPECT_TRUE(b.entry(1).selected);
  EXPECT_EQ(b.selectedCount(), 1);
  // Cloning copies the file's bytes, appends the copy as a new entry and opens it through the
  // host.
  b.cloneEntry(0, fx("Copy of alpha.vds"));
  EXPECT_EQ(readFile(fx("Copy of alpha.vds")), readFile(fx("alpha.vds")));
  EXPECT_EQ(b.SimFileName(3), fx("Copy of alpha.vds"));
  EXPECT_EQ(host.opened, std::vector<std::string>{fx("Copy of alpha.vds")});
  // A target under a regular file cannot be written, so the clone throws.
  EXPECT_THROW(b.cloneEntry(0, fx("alpha.vds") + "/x.vds"), std::runtime_error);
  // Alpha and gamma are selected now and the clone is not, so deleting leaves beta and the copy.
  b.setSelected(0, true);
  b.deleteSelected();
  ASSERT_EQ(b.SimCount(), 2);
  EXPECT_EQ(b.entry(0).fileName, "beta.vds");
}

TEST(BatchFile, OpeningListsTheMissingFilesInOneMessage) {
  Host host;
  Fixtures fx;
  TBatchSet b(host);
  for (const char* n : {"alpha.vds", "gone.vds", "beta.vds", "lost.vds"}) b.InsertFileName(fx(n));
  // Only the files that exist are opened, in list order. The missing ones are gathered into one
  // message box, not one box each.
  b.openSimulations(true);
  EXPECT_EQ(host.opened, (std::vector<std::string>{fx("alpha.vds"), fx("beta.vds")}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, "Some files not found.");
  // Each missing path is followed by a CR.
  EXPECT_EQ(host.boxes[0].second,
            "The following does not exist\r" + fx("gone.vds") + "\r" + fx("lost.vds") + "\r");
}

TEST(BatchFile, ErrorLogsLieBesideTheirDocuments) {
  Fixtures fx;
  // The log is named after the document with only its last extension dropped, plus "_error.log",
  // in the document's folder.
  EXPECT_EQ(TBatchSet::errorLogPath(fx("beta.vds")), fx("beta_error.log"));
  // When the document's folder does not exist, the log goes to the temp folder instead;
  // "farm.v1.vds" keeps ".v1" in its stem.
  EXPECT_EQ(TBatchSet::errorLogPath(fx.dir + "/sub.dir/farm.v1.vds"),
            TOSInterface::getTempFilesDir() + "farm.v1_error.log");  // no such folder
}

// -- the check ------------------------------------------------------------------------------------

TEST(BatchCheck, StatusWordsAndTheOneMessage) {
  Libraries libs;
  Host host;
  Fixtures fx;
  TBatchSet b(host);
  for (const char* n : {"alpha.vds", "twin.vds", "twoouts.vds", "broken.vds", "gone.vds"})
    b.InsertFileName(fx(n));
  // The second argument is false because no run follows. The check then returns true in spite of
  // problems and shows a box instead of asking.
  EXPECT_TRUE(b.checkSimulations(true, false));  // problems, but no run to stop
  // Twin shares its output database with alpha, named ALPHA.db, differing only in case, and the
  // clash is still found against the earlier entry. Broken cannot be loaded, and gone is not
  // checked because it is missing.
  EXPECT_EQ(statuses(b), (std::vector<std::string>{
                             "Checked", "Outfile error (" + fx("ALPHA.db") + ")",
                             "Outfile error (" + fx("two.db") + ")", "Load failure", "Missing"}));
  // Without a run to follow, nothing is asked.
  EXPECT_TRUE(host.questions.empty());
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0], std::make_pair(std::string("Not all valid."),
                                          std::string("Some problems were detected. Check the "
                                                      "\"status\" column.")));
  // A check alone leaves the batch idle and its progress label empty.
  EXPECT_EQ(b.status(), TBatchStatus::batchIdle);
  EXPECT_EQ(b.label(), "");
}

TEST(BatchCheck, AnUnreadableDocumentAloneStillAsksBeforeARun) {
  Libraries libs;
  Fixtures fx;
  struct Case {
    TAnswer answer;
    bool result;
  } cases[] = {{TAnswer::Yes, true}, {TAnswer::No, false}, {TAnswer::Cancel, false}};
  for (const Case& c : cases) {
    Host host;
    host.answers = {c.answer};
    TBatchSet b(host);
    b.InsertFileName(fx("alpha.vds"));
    b.InsertFileName(fx("broken.vds"));
    // With a run to follow, a load failure alone is enough to ask.
    EXPECT_EQ(b.checkSimulations(true, true), c.result);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_EQ(host.questions[0],
              "Some problems were detected when checking the files. Do you want to continue "
              "anyway?");
    EXPECT_EQ(statuses(b), (std::vector<std::string>{"Checked", "Load failure"}));
    // The question takes the place of the "Not all valid." box.
    EXPECT_TRUE(host.boxes.empty());
  }
}

TEST(BatchCheck, SelectionStopAndUnsavedWindows) {
  Libraries libs;
  Fixtures fx;
  {
    // Outside the selection only Present or Missing; a checked entry is passed over for a run.
    Host host;
    TBatchSet b(host);
    for (const char* n : {"alpha.vds", "beta.vds", "gone.vds"}) b.InsertFileName(fx(n));
    // Only beta is selected, and the first argument false limits the check to the selection.
    b.setSelected(1, true);
    EXPECT_TRUE(b.checkSimulations(false, true));
    // Entries outside the selection keep only their presence status.
    EXPECT_EQ(statuses(b), (std::vector<std::string>{"Present", "Checked", "Missing"}));
    // A second check before a run passes over the Checked entry, finds no problem and asks
    // nothing.
    EXPECT_TRUE(b.checkSimulations(false, true));
    EXPECT_TRUE(host.questions.empty());
  }
  {
    // Stop between entries: false, nothing asked, the rest untouched.
    Host host;
    TBatchSet b(host);
    for (const char* n : {"alpha.vds", "twin.vds", "gamma.vds"}) b.InsertFileName(fx(n));
    int events = 0;
    // processEvents is called during the check, so the second call stops it after alpha.
    host.onEvents = [&] {
      if (++events == 2) b.stop();
    };
    // A stopped check returns false, and the entries after the stop point keep their earlier
    // status.
    EXPECT_FALSE(b.checkSimulations(true, true));
    EXPECT_EQ(statuses(b), (std::vector<std::string>{"Checked", "Present", "Present"}));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_TRUE(host.boxes.empty());
    // The stop request is used up by the check, so it does not carry over to a later run.
    EXPECT_FALSE(b.stopPending());
  }
  {
    // A window with unsaved changes: Yes saves, No goes on, Cancel ends the check.
    Host host;
    TBatchSet b(host);
    for (const char* n : {"alpha.vds", "beta.vds", "gamma.vds"}) b.InsertFileName(fx(n));
    // All three documents report unsaved changes, so the check asks about each before checking it.
    host.modifiedSims = {fx("alpha.vds"), fx("beta.vds"), fx("gamma.vds")};
    // Yes saves alpha, No checks beta without saving, and Cancel ends the check at gamma,
    // returning false.
    host.answers = {TAnswer::Yes, TAnswer::No, TAnswer::Cancel};
    EXPECT_FALSE(b.checkSimulations(true, false));
    ASSERT_EQ(host.questions.size(), 3u);
    EXPECT_EQ(host.questions[0], "You have made changes to the simulation in \r" + fx("alpha.vds") +
                                     "\r Would you like to save those changes now?");
    EXPECT_EQ(host.saved, std::vector<std::string>{fx("alpha.vds")});
    // Gamma is left showing "Checking..." because the check ended while on it.
    EXPECT_EQ(statuses(b), (std::vector<std::string>{"Checked", "Checked", "Checking..."}));
  }
}

// -- runs -----------------------------------------------------------------------------------------

TEST(BatchRun, RunAllStartsAtOnceWhenEveryEntryIsChecked) {
  Libraries libs;
  Fixtures fx;
  Host host;
  TBatchSet b(host);
  b.InsertFileName(fx("twin.vds"));
  b.runAll();  // not checked: the question (answered No) and the batch starts unchecked
  // Exactly one question is asked, whether to check first, since the entry had not been checked.
  EXPECT_EQ(host.questions, std::vector<std::string>{
                                "Do you want to check your simulations before starting the run?"});
  EXPECT_EQ(b.status(), TBatchStatus::batchRunning);
  runToEnd(b);
  EXPECT_EQ(statuses(b), std::vector<std::string>{"Completed"});

  host.questions.clear();
  // Once every entry is Checked, runAll starts at once without the question.
  ASSERT_TRUE(b.checkSimulations(true, false));
  b.runAll();
  EXPECT_TRUE(host.questions.empty());
  EXPECT_EQ(b.status(), TBatchStatus::batchRunning);
  runToEnd(b);
  EXPECT_EQ(statuses(b), std::vector<std::string>{"Completed"});
  EXPECT_TRUE(host.boxes.empty());
}

TEST(BatchRun, AFatalRunFailsAndTheBatchGoesOn) {
  Libraries libs;
  Fixtures fx;
  // The same failing pair runs once with error logging on and once with it off, since the final
  // message differs between them.
  for (bool logging : {true, false}) {
    Host host;
    TBatchSet b(host);
    b.setLogErrors(logging);
    b.InsertFileName(fx("fatal.vds"));
    b.InsertFileName(fx("twin.vds"));
    // Removes any log left from an earlier run, so the reads below see only this run's log.
    fs::remove(fx("fatal_error.log"));
    b.startBatch(true);
    runToEnd(b);
    // The fatal run fails on its own entry, and the batch still runs and completes the next entry.
    EXPECT_EQ(statuses(b), (std::vector<std::string>{"Failed", "Completed"}));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].first, "Error notification");
    EXPECT_EQ(host.boxes[0].second,
              std::string("One or more simulations failed to run. \r") +
                  (logging ? "You may want to check the log files"
                           : "You may want to try again with error logging enabled"));
    if (logging) {
      // With logging on, the failure's engine messages are written to the document's error log.
      const std::string log = readFile(fx("fatal_error.log"));
      EXPECT_NE(log.find("Fatal error"), std::string::npos) << log;
      EXPECT_NE(log.find("fortnight"), std::string::npos) << log;
    }
  }
}

// The user's password store in a folder of the test's own, for the life of the object.
struct PrivateStore {
  // The old value and whether it was set are both kept. getEnvVariable cannot tell an unset
  // variable from an empty one, and the destructor needs to know which to restore.
  std::string old = TOSInterface::getEnvVariable("XDG_CONFIG_HOME");
  bool had = ::getenv("XDG_CONFIG_HOME") != nullptr;
  PrivateStore() {
    ::setenv("XDG_CONFIG_HOME", makePrivateTempSubfolder("batch-config").c_str(), 1);
    setProgramDatabasePassword("");
  }
  // Clears the program password again and then restores the variable, or removes it when it was
  // not set before.
  ~PrivateStore() {
    setProgramDatabasePassword("");
    if (had)
      ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
};

// The settings' default database password is the built-in one (or its setting) until the user
// sets another, whatever the program last handed its windows.
TEST(BatchRun, TheSettingsDatabasePasswordStartsAsTheBuiltInOne) {
  PrivateStore config;
  // A password handed to the windows beforehand must not become the session's default.
  setProgramDatabasePassword("handed-out");
  TNVSession session("verdane.ini", makePrivateTempSubfolder("batch-work"));
  // A new session reports the built-in default, which is not empty, until setDefaultDBPassword
  // sets another value.
  EXPECT_EQ(session.DefaultDBPassword(), defaultDatabasePassword());
  EXPECT_FALSE(session.DefaultDBPassword().empty());
  session.setDefaultDBPassword("chosen");
  EXPECT_EQ(session.DefaultDBPassword(), "chosen");
}

TEST(BatchRun, AMaskedInterbasePasswordReachesOnlyTheRunsCopy) {
  Libraries libs;
  // The real password comes from the user's credential store in the first pass and from the
  // settings' default in the second.
  for (const bool fromStore : {true, false}) {
    PrivateStore config;
    Fixtures fx;
    // The database lies in a folder that does not exist, so the password only has to reach the
    // run's copy; the run is stopped before it matters.
    const std::string db = fx("nofolder/masked.fdb");
    std::string expected;
    if (fromStore) {
      expected = "from-store";
      // Stores the password for this host and database path in the credential store.
      ASSERT_TRUE(TCredentialStore::forUser().store("localhost", db, expected));
    } else {
      // The batch window takes the settings' default as the simulation window does.
      expected = "from-settings";
      TNVSession session("verdane.ini", makePrivateTempSubfolder("batch-work"));
      session.setDefaultDBPassword(expected);
      // Creating the batch window with the session hands its default password to the program, as
      // the assertion below shows.
      TBatchForm form(nullptr, &session);
      EXPECT_EQ(programDatabasePassword(), expected);
    }
    const std::string document = readFile(fx("masked.vds"));
    Host host;
    TBatchSet b(host);
    b.InsertFileName(fx("masked.vds"));
    b.startBatch(true);
    // One tick starts the first run, so the active run and its simulation can be inspected.
    ASSERT_TRUE(b.tick());
    // The run has a copy of the simulation that carries the real password.
    const TProcessInst* run = b.activeRun();
    ASSERT_TRUE(run && run->Simulation) << fromStore;
    const TDXLComponent* copy = run->Simulation->getCompByName("out");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getInitStringByName("password"), expected) << fromStore;
    // The simulation the batch keeps still holds the mask, so the password is never shown or saved
    // with the document.
    ASSERT_NE(b.runningSimulation(), nullptr);
    EXPECT_EQ(b.runningSimulation()->getCompByName("out")->getInitStringByName("password"),
              kPasswordMask);
    // Stops the run and drives the batch to idle; the document's bytes must be unchanged
    // afterwards.
    b.stop();
    runToEnd(b);
    EXPECT_EQ(readFile(fx("masked.vds")), document);
  }
}

TEST(BatchRun, AnEngineThatDoesNotStartFailsEachRunWithoutWaiting) {
  Libraries libs;
  Fixtures fx;
  Host host;
  TBatchSet b(host);
  // Points the batch at a library folder where the engine does not start.
  b.setProgramDir(std::string(VDN_SIMDOC_TEST_LIBS) + "/refuse");
  for (const char* n : {"twin.vds", "beta.vds"}) b.InsertFileName(fx(n));
  b.startBatch(true);
  runToEnd(b);
  // Every run fails, and the batch still ends within runToEnd's bound with a single error box.
  EXPECT_EQ(statuses(b), (std::vector<std::string>{"Failed", "Failed"}));
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].first, "Error notification");
}

TEST(BatchRun, AnUnreadableEntryEndsTheBatchWithItsError) {
  Libraries libs;
  Fixtures fx;
  Host host;
  TBatchSet b(host);
  for (const char* n : {"twin.vds", "broken.vds", "gamma.vds"}) b.InsertFileName(fx(n));
  // Inserts an empty entry at index 1, between twin and broken.
  b.InsertFileName("", 1);
  b.startBatch(true);
  runToEnd(b);
  ASSERT_EQ(b.SimCount(), 4);
  EXPECT_EQ(b.entry(0).status, "Completed");
  // The empty entry fails with an exception status and ends the batch. Broken and gamma after it
  // are never tried and stay Present, and no box is shown.
  EXPECT_EQ(b.entry(1).status.rfind("Exception: ", 0), 0u) << b.entry(1).status;
  EXPECT_EQ(b.entry(2).status, "Present");
  EXPECT_EQ(b.entry(3).status, "Present");
  EXPECT_TRUE(host.boxes.empty());
}

TEST(BatchRun, SkipTheLastRunOfAnEntryThenStopTheNext) {
  Libraries libs;
  Fixtures fx;
  Host host;
  TBatchSet b(host);
  // With one simulation in memory, beta's two treatments run from script files.
  b.setSimsInMemory(1);  // beta's two treatments run from script files
  for (const char* n : {"beta.vds", "gamma.vds", "alpha.vds"}) b.InsertFileName(fx(n));
  b.startBatch(true);
  bool skipped = false, stopped = false;
  int firstRun = -1;
  std::vector<std::string> betaWords;
  // After each tick, records beta's status whenever it changes, then watches for the moment to
  // skip or stop.
  runToEnd(b, [&] {
    if (betaWords.empty() || betaWords.back() != b.entry(0).status)
      betaWords.push_back(b.entry(0).status);
    TCWSimulation* sim = b.runningSimulation();
    // Skips only while beta's second treatment is the active run, so the first treatment has ended
    // by then.
    if (!skipped && b.runningIndex() == 0 && sim && b.entry(0).status == "Running..." &&
        b.activeRun() == sim->ProcessList().getProc(1)) {
      EXPECT_FALSE(sim->ProcessList().getProc(1)->ScriptFilename.empty());
      // Keeps the first treatment's status at the moment of the skip.
      firstRun = sim->ProcessList().getProc(0)->Status;
      b.skip();
      skipped = true;
    }
    // Stops once gamma, the second entry, is running, so alpha never starts.
    if (!stopped && b.runningIndex() == 1 && b.entry(1).status == "Running...") {
      b.stop();
      stopped = true;
    }
  });
  EXPECT_TRUE(skipped);
  EXPECT_TRUE(stopped);
  // The skipped and the stopped entries are both Aborted, and the entry after the stop stays
  // Present.
  EXPECT_EQ(statuses(b), (std::vector<std::string>{"Aborted", "Aborted", "Present"}));
  // The first treatment completed before the second was skipped.
  EXPECT_EQ(firstRun, 1);
  // Beta passes through "Restarting..." between its two treatments.
  EXPECT_NE(std::find(betaWords.begin(), betaWords.end(), "Restarting..."), betaWords.end());
  EXPECT_TRUE(host.boxes.empty());
}

// -- the window -----------------------------------------------------------------------------------

struct Window {
  // After addSubWindow the area owns the form and deletes it with itself.
  QMdiArea area;
  // An empty model list is handed to the form.
  TModelList noLibraries;
  TBatchForm* form;
  std::vector<std::pair<QString, QString>> boxes;
  std::vector<QString> questions;
  std::deque<TAnswer> answers;
  // Each row's status words as the list showed them, repeats dropped.
  std::vector<std::vector<std::string>> words;

  explicit Window(const QString& file) {
    area.resize(900, 600);
    // Created with new because the area takes ownership when it is added.
    form = new TBatchForm;
    form->setModelList(&noLibraries);
    // The informer and asker take the place of message boxes. Like Host::ask, the asker records
    // the question and answers from the queue, or Yes when it is empty.
    form->setInformer([this](const QString& c, const QString& t) { boxes.emplace_back(c, t); });
    form->setAsker([this](const QString& t, bool) {
      questions.push_back(t);
      if (answers.empty()) return TAnswer::Yes;
      const TAnswer a = answers.front();
      answers.pop_front();
      return a;
    });
    // Every change to the list's data records the status column of each row in the changed range,
    // so short-lived words are caught between polls.
    QObject::connect(form->list()->model(), &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& from, const QModelIndex& to) {
                       for (int r = from.row(); r <= to.row(); ++r) record(r);
                     });
    area.addSubWindow(form);
    // Loads before showing, so a reading error reaches the informer already set.
    if (!file.isEmpty()) form->LoadFileList(file);
    form->show();
    area.show();
  }
  // Ignores rows not yet in the tree, grows the table as needed, skips empty text, and drops a
  // word equal to the row's last one.
  void record(int row) {
    if (row >= form->list()->topLevelItemCount()) return;
    if (static_cast<int>(words.size()) <= row) words.resize(static_cast<size_t>(row) + 1);
    // Column 2 of the tree holds the status word.
    const std::string w = form->list()->topLevelItem(row)->text(2).toStdString();
    if (w.empty()) return;
    if (words[static_cast<size_t>(row)].empty() || words[static_cast<size_t>(row)].back() != w)
      words[static_cast<size_t>(row)].push_back(w);
  }
  QString status(int row) const { return form->list()->topLevelItem(row)->text(2); }
  // Serves the window's timer until the batch is idle; the labels seen on the way.
  std::vector<QString> waitForIdle() {
    std::vector<QString> labels;
    // QTest::qWait runs the event loop, which lets the form's own timer drive the batch. The bound
    // is 3000 waits of 10 ms each.
    for (int n = 0; n < 3000 && form->batch().status() != TBatchStatus::batchIdle; ++n) {
      QTest::qWait(10);
      const QString l = form->statusLabel()->text();
      // Keeps each non-empty label once, dropping repeats that follow each other.
      if (!l.isEmpty() && (labels.empty() || labels.back() != l)) labels.push_back(l);
    }
    EXPECT_EQ(form->batch().status(), TBatchStatus::batchIdle);
    return labels;
  }
};

TEST(BatchWindow, AListIsCheckedAndRunEndToEnd) {
  Libraries libs;
  Fixtures fx;
  Window w(QString::fromStdString(fx("batch.vdl")));
  EXPECT_EQ(w.form->windowTitle(), QString::fromStdString("Batch (" + fx("batch.vdl") + ")"));
  ASSERT_EQ(w.form->list()->topLevelItemCount(), 4);
  EXPECT_EQ(w.form->list()->topLevelItem(0)->text(0), "alpha.vds");
  EXPECT_EQ(w.form->list()->topLevelItem(0)->text(1), QString::fromStdString(fx.dir + "/"));
  // The second line of the list is empty, so its row has no name.
  EXPECT_EQ(w.form->list()->topLevelItem(1)->text(0), "");
  EXPECT_TRUE(w.form->logBox()->isChecked());
  // Cloning is enabled only while one entry is selected, and loading selects the first one.
  EXPECT_TRUE(w.form->button("btnClone")->isEnabled());  // the first entry is selected
  EXPECT_FALSE(w.form->button("btnClone") == nullptr);

  // Checking the whole list fills in the statuses and shows the single "Not all valid." box, which
  // is then cleared.
  QTest::mouseClick(w.form->button("btnCheckAll"), Qt::LeftButton);
  EXPECT_EQ(w.status(0), "Checked");
  EXPECT_EQ(w.status(1), "Missing");
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Not all valid.");
  w.boxes.clear();

  // The three documents, the empty entry left out.
  w.form->list()->clearSelection();
  // Selects the three documents, leaving out the empty row. With several rows selected, cloning is
  // disabled.
  for (int r : {0, 2, 3}) w.form->list()->topLevelItem(r)->setSelected(true);
  EXPECT_FALSE(w.form->button("btnClone")->isEnabled());
  // Every selected entry is already Checked, so the run starts without a question.
  QTest::mouseClick(w.form->button("btnRun"), Qt::LeftButton);
  EXPECT_TRUE(w.questions.empty());
  EXPECT_EQ(w.form->batch().status(), TBatchStatus::batchRunning);
  EXPECT_TRUE(w.form->timer()->isActive());
  // The window polls the running batch every 200 ms.
  EXPECT_EQ(w.form->timer()->interval(), 200);
  EXPECT_FALSE(w.form->button("btnRunAll")->isEnabled());
  // While the batch runs, starting another run and changing the logging option are disabled, and
  // only stopping is offered.
  EXPECT_FALSE(w.form->logBox()->isEnabled());
  EXPECT_TRUE(w.form->toolAction("tbStop")->isEnabled());
  // Closing is refused while the batch runs.
  EXPECT_FALSE(w.form->close());  // not while running
  const std::vector<QString> labels = w.waitForIdle();

  // The last words of a row with one run, and of beta, whose second treatment restarts and runs
  // again.
  const std::vector<std::string> one = {"Checked", "Loading...", "Starting...", "Running...",
                                        "Completed"};
  const std::vector<std::string> two = {"Checked",   "Loading...",    "Starting...", "Running...",
                                        "Completed", "Restarting...", "Running...",  "Completed"};
  ASSERT_EQ(w.words.size(), 4u);
  // Keeps the last n words, or all of them when there are fewer, so that words from before the run
  // do not count.
  const auto tail = [](std::vector<std::string> v, std::size_t n) {
    return std::vector<std::string>(v.end() - static_cast<std::ptrdiff_t>(std::min(n, v.size())),
                                    v.end());
  };
  // A run over before the window's next poll (200 ms) shows no "Running..." of its own: it may
  // go from "Starting..." or "Restarting..." straight to "Completed".
  const auto polled = [](std::vector<std::string> v) {
    for (std::size_t k = 1; k < v.size(); ++k)
      if (v[k] == "Completed" && (v[k - 1] == "Starting..." || v[k - 1] == "Restarting..."))
        v.insert(v.begin() + static_cast<std::ptrdiff_t>(k), "Running...");
    return v;
  };
  EXPECT_EQ(tail(polled(w.words[0]), one.size()), one);
  EXPECT_EQ(tail(polled(w.words[2]), two.size()), two);
  EXPECT_EQ(tail(polled(w.words[3]), one.size()), one);
  EXPECT_EQ(w.status(1), "Missing");
  EXPECT_TRUE(w.boxes.empty());

  // "  Simulation n of m (Factor i of k) : dd mmm yyyy", the factor part only for beta.
  const std::regex plain(
      "  Simulation ([123]) of 3 : \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "(1[6-9]|2[0-3])\\d\\d");
  // Matches beta's labels, which carry the factor number within two.
  const std::regex factor(
      "  Simulation 2 of 3 \\(Factor ([12]) of 2\\) : \\d\\d [A-Z][a-z][a-z] "
      "(1[6-9]|2[0-3])\\d\\d");
  // The labels come in the runs' order: sim 1, beta's factors 1 and 2, sim 3 (the label of a run
  // that ended between two polls may not have shown).
  int last = 0;
  for (const QString& l : labels) {
    std::smatch m;
    const std::string s = l.toStdString();
    int order = 0;
    if (std::regex_match(s, m, plain)) {
      // Run 1 gets order 1 and run 3 gets order 4. Beta's own plain label gets 0, which fails,
      // since beta must always show its factor.
      order = m[1].str() == "1" ? 1 : m[1].str() == "3" ? 4 : 0;
      EXPECT_NE(order, 0) << "beta's label without its factor: \"" << s << "\"";
    } else if (std::regex_match(s, m, factor)) {
      // Factor 1 gets order 2 and factor 2 gets order 3, so beta's labels fall between runs 1 and
      // 3.
      order = 1 + std::stoi(m[1].str());
    } else {
      ADD_FAILURE() << "label \"" << s << "\"";
    }
    // Orders must never go down; repeats are allowed because a run's label shows at several polls.
    EXPECT_GE(order, last) << "label \"" << s << "\" after a later run's";
    last = std::max(last, order);
  }

  // Databases and error logs beside the documents; beta's two runs in one database.
  for (const char* f :
       {"alpha.db", "beta.db", "gamma.db", "alpha_error.log", "beta_error.log", "gamma_error.log"})
    EXPECT_TRUE(fs::exists(fx(f))) << f;
  // Beta's two treatments share one database, so it holds two SimRun rows, while alpha's holds
  // one.
  EXPECT_EQ(rowCount(fx("beta.db"), "SELECT COUNT(*) FROM SimRun"), 2);
  EXPECT_EQ(rowCount(fx("alpha.db"), "SELECT COUNT(*) FROM SimRun"), 1);
  // At the end the timer stops, the gauge hides, the label empties and Run All is enabled again.
  EXPECT_FALSE(w.form->timer()->isActive());
  EXPECT_FALSE(w.form->gauge()->isVisible());
  EXPECT_EQ(w.form->statusLabel()->text(), "");
  EXPECT_TRUE(w.form->button("btnRunAll")->isEnabled());
}

TEST(BatchWindow, TwoEntriesOnOneDatabaseAndAFatalRun) {
  Libraries libs;
  Fixtures fx;
  // Twin and short share an output database, and fatal fails when it runs.
  writeFile(fx("pair.vdl"),
            fx("twin.vds") + "\r\n" + fx("short.vds") + "\r\n" + fx("fatal.vds") + "\r\n");
  Window w(QString::fromStdString(fx("pair.vdl")));
  // The first Yes answers whether to check first, and the second continues in spite of the clash.
  w.answers = {TAnswer::Yes, TAnswer::Yes};  // check first; then run in spite of the problem
  QTest::mouseClick(w.form->button("btnRunAll"), Qt::LeftButton);
  ASSERT_EQ(w.questions.size(), 2u);
  EXPECT_EQ(w.questions[0], "Do you want to check your simulations before starting the run?");
  // The clash is reported on the second entry, naming the database as short gives it.
  EXPECT_EQ(w.status(1), QString::fromStdString("Outfile error (" + fx("alpha.db") + ")"));
  w.waitForIdle();
  // Continuing after the question runs both entries on the shared database to completion.
  EXPECT_EQ(w.status(0), "Completed");
  EXPECT_EQ(w.status(1), "Completed");
  EXPECT_EQ(w.status(2), "Failed");
  // The fatal run gives the single error box at the end of the batch.
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].first, "Error notification");
}

TEST(BatchWindow, FileErrorsAndTheSaveQuestion) {
  Libraries libs;
  Fixtures fx;
  // Opening a list that does not exist shows one "Error" box and leaves the window untitled by a
  // file.
  Window w(QString::fromStdString(fx("missing.vdl")));
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0],
            std::make_pair(QString("Error"),
                           QString::fromStdString("Error reading " + fx("missing.vdl"))));
  EXPECT_EQ(w.form->windowTitle(), "Verdane simulation batch");
  // Stands in for the file dialogs. Adding gives two documents, and Save As gives a path under a
  // regular file, so writing it fails.
  w.form->setFileChooser([&](TBatchForm::TFileDialog kind, const QString&) {
    if (kind == TBatchForm::TFileDialog::AddSimulations)
      return QStringList{QString::fromStdString(fx("alpha.vds")),
                         QString::fromStdString(fx("gamma.vds"))};
    if (kind == TBatchForm::TFileDialog::SaveBatch)
      return QStringList{QString::fromStdString(fx("alpha.vds") + "/x.vdl")};
    return QStringList();
  });
  // Adding simulations marks the set modified, which later brings up the save question on close.
  QTest::mouseClick(w.form->button("btnAdd"), Qt::LeftButton);
  ASSERT_EQ(w.form->list()->topLevelItemCount(), 2);
  EXPECT_EQ(w.status(1), "Present");
  // Close: the save question; Yes offers Save As, whose write fails, so the window stays.
  w.answers = {TAnswer::Yes, TAnswer::Cancel, TAnswer::No};
  w.boxes.clear();
  // The failed write shows its error and keeps the window open.
  EXPECT_FALSE(w.form->close());
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0].second,
            QString::fromStdString("Error writing " + fx("alpha.vds") + "/x.vdl"));
  EXPECT_FALSE(w.form->close());  // Cancel
  // Only the save question itself is counted, once per close; the failed Save As adds a box, not a
  // question.
  EXPECT_EQ(w.questions.size(), 2u);
  EXPECT_EQ(w.questions[0], "Do you want to save your changes to this batch set?");
  EXPECT_TRUE(w.form->close());  // No
}

}  // namespace
}  // namespace vdn
