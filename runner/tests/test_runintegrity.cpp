// Runs of the built vdncmd32 that go wrong on purpose: full disks, shared and locked outputs
// databases, runs that nothing can end, dates beyond the calendar and interrupts. Each must end
// within its time limit, say what went wrong, and keep what was already written.
#include "fbdatabase.h"
#include "fbtestserver.h"
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vdn::runtest::kBin;
using vdn::runtest::kLogs;
using vdn::runtest::RunOptions;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;

// Keeps every row of a run in one transaction until its end.
const std::string kOneTransaction =
    "VDN_OUTPUT_COMMIT_ROWS=1000000000 VDN_OUTPUT_COMMIT_SECONDS=1000000";

// Reads the whole file as bytes. A file that cannot be opened, such as a log not yet written,
// yields an empty string, so callers that poll or search need no separate existence check.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds one init element of an initsection. The value goes in verbatim, with no escaping, so
// every value the tests pass is plain text.
std::string init(const std::string& name, const std::string& kind, const std::string& value) {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + value + "</val></init>";
}

// Builds the time server component. Its init data sits inside a CDATA section, so the inner
// initsection reaches the component as one text. By default it steps one day at a time and is
// active; passing "F" as `active` makes the inactive case used in the refusal tests.
std::string clock(const std::string& start, const std::string& finish,
                  const std::string& step = "1", const std::string& unit = "day",
                  const std::string& active = "T") {
  // The start and finish texts go through unchanged, so the date-format and empty-start cases test
  // the time server's own parsing.
  return "<component name=\"clock\" active=\"" + active +
         "\" class=\"time server\"><executable name=\"Horolan.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>" +
         init("start", "string", start) + init("finish", "string", finish) +
         init("timestep", "integer4", step) + init("timeunit", "string", unit) +
         "</initsection>]]></initdata></component>";
}

// Builds a sequencer whose sequence lists the events in the order given, numbered from 1. For
// example, {"clock.update_time", "out.update_outputs"} gives orders 1 and 2.
std::string sequencer(const std::vector<std::string>& events) {
  std::string s =
      "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
      "name=\"sequencer.dll\" "
      "version=\"1\"/><initdata><![CDATA[<initsection><init name=\"sequence\" array=\"T\">";
  // Starts at 0 and is pre-incremented in the loop, so the first element gets order 1.
  int order = 0;
  for (const auto& e : events)
    s += "<element><field name=\"event\" kind=\"string\"><val>" + e +
         "</val></field><field name=\"order\" kind=\"integer4\"><val>" + std::to_string(++order) +
         "</val></field></element>";
  return s + "</init></initsection>]]></initdata></component>";
}

// Builds an output component writing to `db`. The kind is "MS Access" by default and "Interbase"
// for the Firebird tests. `runId` fills both runid and rundescr ("run 2" for 2). The tests count
// one AttrValues row per simulated day, so a three-day run gives 3.
std::string output(const std::string& name, const std::string& db, int runId = 1,
                   const std::string& kind = "MS Access") {
  std::string outs;
  // The four clock variables share one element layout: no alias, no aggregation and 0 decimal
  // places.
  for (const char* v : {"clock.year", "clock.month", "clock.day_no", "clock.day"})
    outs += std::string("<element><field name=\"varname\" kind=\"string\"><val>") + v +
            "</val></field><field name=\"alias\" kind=\"string\"><val></val></field><field "
            "name=\"aggreg\" "
            "kind=\"string\"><val></val></field><field name=\"decplaces\" "
            "kind=\"integer4\"><val>0</val></field>"
            "</element>";
  // The title init is built with the same `init` call. This lets the untitled-simulation test find
  // its exact text and cut it out.
  return "<component name=\"" + name +
         "\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" "
         "version=\"1.1\"/><initdata><![CDATA["
         "<initsection>" +
         init("dbname", "string", db) + init("title", "string", "integrity") +
         init("runid", "integer4", std::to_string(runId)) +
         init("rundescr", "string", "run " + std::to_string(runId)) + init("kind", "string", kind) +
         init("interval", "integer4", "1") + init("intervalunit", "string", "day") +
         "<init name=\"outputs\" array=\"T\">" + outs +
         "</init></initsection>]]></initdata></component>";
}

// A component that takes `ms` over each day (and `terminateMs` over its end), so that a run is
// still going when the test acts on it; with a `log` it notes each day there.
std::string slow(int ms, int terminateMs = 0, const std::string& log = "") {
  // The script opens with a newline and has one instruction per line. The log line is added only
  // when a path is given, and the terminate sleep only when `terminateMs` is positive.
  std::string script = "\nsub 1 tick\nat event1 sleep " + std::to_string(ms) + "\n";
  if (!log.empty()) script += "log " + log + "\n";
  if (terminateMs > 0) script += "at terminate sleep " + std::to_string(terminateMs) + "\n";
  return std::string("<component name=\"slow\" active=\"T\" class=\"raw\"><executable name=\"") +
         VDN_RAWCOMP + "\" version=\"1\"/><initdata><![CDATA[" + script +
         "]]></initdata></component>";
}

// Waits until the slow component's log shows `days` days begun after every component started
// (a loaded machine may take seconds to start a program); false when it never does.
bool waitForDays(const std::string& log, int days) {
  // 1200 tries 25 ms apart allow about 30 seconds. Each try re-reads the whole log from its start.
  for (int i = 0; i < 1200; ++i) {
    std::ifstream in(log);
    std::string line;
    int seen = 0;
    while (std::getline(in, line)) {
      // Restarting the count at this line drops any event lines before it. Only days begun after
      // every component started are counted.
      if (line.find(": init 2") != std::string::npos) seen = 0;  // the clock ticks once at start
      // The bool adds 1 for each event line and 0 otherwise.
      seen += line.find(": event ") != std::string::npos;
    }
    // Reached as soon as one reading shows enough days; the caller then acts while the run is
    // still going.
    if (seen >= days) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

std::string simulation(const std::string& components) {
  return "<?xml version=\"1.0\"?>\n<simulation name=\"Integrity\"><sdmlversion>1.0</sdmlversion>" +
         components + "</simulation>\n";
}

// One query's single number from an SQLite file; -1 when it cannot be read.
long long scalar(const std::string& db, const std::string& sql) {
  // Opens read-only, so counting rows never changes the file under test. The handle is closed even
  // when the open fails, since SQLite may allocate one anyway; closing a null handle is a no-op.
  sqlite3* h = nullptr;
  long long v = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // Only the first column of the first row is taken. A query that fails to prepare, or returns
    // no row, leaves -1. A file locked by another connection can also give -1.
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    // Finalizing a null statement is a no-op, so this runs whether or not prepare succeeded.
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return v;
}

// Holds an SQLite file's write lock, as another program writing to it would.
class HeldLock {
 public:
  // Opens for writing and begins an exclusive transaction, which takes the write lock at once.
  // `ok` is false if either step fails, and the tests assert it before running.
  explicit HeldLock(const std::string& db) {
    ok = sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
         sqlite3_exec(h, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  // Rolling back releases the lock without changing the file. The lock therefore lasts exactly as
  // long as the object, and callers scope it in a block so their row counts run after it is gone.
  ~HeldLock() {
    sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  bool ok = false;

 private:
  sqlite3* h = nullptr;
};

// A file nobody may write to: its mode for a plain user, the immutable flag for root (whom
// modes do not stop).
class ReadOnly {
 public:
  // For a plain user, the mode is replaced with owner read only, and `ok` is true without checking
  // the result. For root, `ok` reports whether the immutable flag could be set.
  explicit ReadOnly(const std::string& file) : file_(file) {
    if (::geteuid() != 0) {
      fs::permissions(file, fs::perms::owner_read);
      ok = true;
      return;
    }
    ok = setImmutable(true);
  }
  // Only root's flag is taken off again, and only if it was set.
  ~ReadOnly() {
    if (::geteuid() == 0 && ok) setImmutable(false);
  }
  bool ok = false;

 private:
  // Reads the inode flags, sets or clears only the immutable bit, and writes them back. It returns
  // false when the file cannot be opened or either ioctl fails, for instance on a filesystem
  // without these flags or without the right to change them; the test then skips.
  bool setImmutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    bool done = false;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    return done;
  }
  std::string file_;
};

// Each test gets its own temporary folder for scripts and databases. Logs go to the shared kLogs
// folder, told apart by a tag.
class RunIntegrity : public ::testing::Test {
 protected:
  // mkdtemp replaces the six X's with a unique suffix and creates the folder. The tag is the
  // process id plus the test name; it prefixes every script name, so each script's logs in kLogs
  // belong to this test and this process.
  void SetUp() override {
    char tmpl[] = "/tmp/vdnrunint_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tag_ = "i" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    // Removes every script, database and note made by the test.
    fs::remove_all(dir_);
    // rfind with position 0 is a prefix test. Only logs whose names start with this test's tag are
    // deleted.
    for (const auto& e : fs::directory_iterator(kLogs))
      if (e.path().filename().string().rfind(tag_, 0) == 0) fs::remove(e.path());
  }
  // Puts the tag before the name, so the script's log names carry it. The file is written and
  // closed before the path is returned, so a run started next reads all of it.
  std::string write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / (tag_ + name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // No tag is added here. Databases and notes stay inside the test folder, and TearDown removes
  // them with it.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // The log name comes from the program's own mapping of a script path, so the test reads the file
  // the run actually wrote.
  std::string runLog(const std::string& script) {
    return slurp(fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(script) + ".log"));
  }
  std::string errorLog(const std::string& script) {
    return slurp(fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(script) + "_errors.log"));
  }
  // A database made by a good run of three days: 3 records of run 1.
  std::string madeDatabase(const std::string& name) {
    const std::string db = path(name);
    const std::string doc =
        write("make.sdml", simulation(clock("2000/01/01", "2000/01/03") +
                                      sequencer({"clock.update_time", "out.update_outputs"}) +
                                      output("out", db)));
    // The script path is passed inside single quotes, as one argument.
    RunResult r = runProgram("'" + doc + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 3);
    return db;
  }
  fs::path dir_;
  std::string tag_;
};

// 160 KiB limit, 96 KiB of which go to the new database's tables, while ten daily years stay
// uncommitted. The failure comes at the final commit, after every simulated day.
TEST_F(RunIntegrity, AFailureWhileTheLastRowsAreWrittenFailsTheRun) {
  // Ten years of daily rows stay in one transaction until the end; the file may not grow past
  // 160 KiB (a new database's tables take 96 KiB), so the final commit fails as on a full disk.
  const std::string db = path("full.db");
  const std::string doc =
      write("full.sdml",
            simulation(clock("2000/01/01", "2009/12/31") +
                       sequencer({"clock.update_time", "out.update_outputs"}) + output("out", db)));
  RunOptions opt;
  // Caps the size of files the run may write; growing past it fails as a full disk would.
  opt.fileSizeLimit = 160 * 1024;
  opt.environment = kOneTransaction;
  RunResult r = runProgram("'" + doc + "'", opt);
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("The simulation " + doc + " terminated because of a fatal error."),
            std::string::npos)
      << r.out;
  // A run that failed at its end must not be logged as completed.
  EXPECT_EQ(runLog(doc).find("completed"), std::string::npos) << runLog(doc);
  // Reported on the last day: the rows of the run were all there to be written.
  EXPECT_NE(errorLog(doc).find("2009/12/31 Fatal error from out:\n[out] Problem with output DB"),
            std::string::npos)
      << errorLog(doc);
}

// Each case starts from a database that already holds one good run. This shows that a refusal
// leaves that run's rows alone.
TEST_F(RunIntegrity, TwoOutputComponentsOnOneDatabaseAreRefusedBeforeAnyRowIsWritten) {
  const std::string db = madeDatabase("shared.db");
  // A path through "." names the same file with a different text. The refusal must therefore
  // compare files rather than path texts.
  const std::string again = (dir_ / "." / "shared.db").string();  // the same file, spelt otherwise
  struct Case {
    const char* what;
    std::string second;
  } cases[] = {{"same name", db}, {"other spelling", again}};
  for (const auto& c : cases) {
    // Both cases write the same script name, so each case's errorLog reads the log of that case's
    // run.
    const std::string doc =
        write("two.sdml", simulation(clock("2000/01/01", "2000/01/10") +
                                     sequencer({"clock.update_time", "first.update_outputs",
                                                "second.update_outputs"}) +
                                     output("first", db) + output("second", c.second)));
    RunResult r = runProgram("'" + doc + "'");
    EXPECT_NE(r.exitCode, 0) << c.what << r.out;
    const std::string log = errorLog(doc);
    EXPECT_NE(log.find("already used by the output component first"), std::string::npos)
        << c.what << log;
    EXPECT_NE(log.find("the output component second cannot use it too"), std::string::npos)
        << c.what << log;
    // The message names the path as the second component spelt it.
    EXPECT_NE(log.find(c.second), std::string::npos) << c.what << log;
    // The earlier run's rows are untouched.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 3) << c.what;
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM SimRun"), 1) << c.what;
  }
}

// Two outputs on one embedded Firebird file with the same run id. The 60-second limit turns a wait
// on each other into a failed test rather than a hang.
TEST_F(RunIntegrity, TwoOutputComponentsOnOneFirebirdFileAreRefusedAtTheStart) {
  // Both on one embedded Firebird file would wait on each other for ever.
  const std::string db = path("shared.fdb");
  const std::string doc = write(
      "twofb.sdml",
      simulation(clock("2000/01/01", "2000/01/05") +
                 sequencer({"clock.update_time", "first.update_outputs", "second.update_outputs"}) +
                 output("first", db, 1, "Interbase") + output("second", db, 1, "Interbase")));
  RunOptions opt;
  opt.seconds = 60;
  RunResult r = runProgram("'" + doc + "'", opt);
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(errorLog(doc).find("The outputs database " + db +
                               " is already used by the output component first"),
            std::string::npos)
      << errorLog(doc);
  // No file on disk means neither component created the database before the refusal.
  EXPECT_FALSE(fs::exists(db));  // refused before either opened it
}

// Run id 1 and run id 2 take different paths through the output component, so both are checked
// against the held lock.
TEST_F(RunIntegrity, ADatabaseAnotherProgramHoldsIsRefusedAndKept) {
  const std::string db = madeDatabase("held.db");
  for (int runId : {1, 2}) {  // run 1 would replace the database, run 2 clear its own rows
    const std::string doc =
        write("held.sdml", simulation(clock("2000/01/01", "2000/01/05") +
                                      sequencer({"clock.update_time", "out.update_outputs"}) +
                                      output("out", db, runId)));
    {
      HeldLock lock(db);
      ASSERT_TRUE(lock.ok);
      RunResult r = runProgram("'" + doc + "'");
      EXPECT_NE(r.exitCode, 0) << runId << r.out;
      const std::string log = errorLog(doc);
      EXPECT_NE(log.find(db + ": in use by another program"), std::string::npos) << runId << log;
      // Being busy must not be mistaken for a file of the wrong kind.
      EXPECT_EQ(log.find("not an outputs database"), std::string::npos) << runId << log;
    }
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 3) << runId;
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM SimRun"), 1) << runId;
  }
}

// The long run has 8 days of 400 ms each, about 3.2 seconds, which leaves time for the short run
// to start while it is going.
TEST_F(RunIntegrity, ASecondProgramOnARunningDatabaseIsRefusedAndTheFirstKeepsItsRows) {
  const std::string db = path("race.db");
  const std::string longDoc =
      write("long.sdml", simulation(clock("2000/01/01", "2000/01/08") +
                                    sequencer({"clock.update_time", "out.update_outputs"}) +
                                    output("out", db) + slow(400, 0, path("long.log"))));
  const std::string shortDoc =
      write("short.sdml",
            simulation(clock("2000/01/01", "2000/01/02") +
                       sequencer({"clock.update_time", "out.update_outputs"}) + output("out", db)));
  RunResult first;
  // `first` is captured by reference and filled in on the thread. It is read only after the join.
  std::thread t([&] { first = runProgram("'" + longDoc + "'"); });
  // The second starts once the first has written its first day.
  EXPECT_TRUE(waitForDays(path("long.log"), 2));
  RunResult second = runProgram("'" + shortDoc + "'");
  t.join();
  EXPECT_EQ(first.exitCode, 0) << first.out;
  EXPECT_NE(second.exitCode, 0) << second.out;
  EXPECT_NE(errorLog(shortDoc).find("in use by another program"), std::string::npos)
      << errorLog(shortDoc);
  // 8 rows are the days 1 to 8 January of the long run alone; the refused short run added none.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 8);  // every day of the first run
}

// Each case describes a run that would have no end, or no valid step. Each must be refused at the
// start with its own message.
TEST_F(RunIntegrity, RunsThatNothingCouldEndAreRefusedAtTheStart) {
  const std::string ok = clock("2000/01/01", "2000/01/03");
  struct Case {
    const char* what;
    std::string components;
    const char* message;
  } cases[] = {
      {"no time server", sequencer({"out.update_outputs"}) + output("out", path("a.db")),
       "Sequencer: there is no active time server"},
      {"inactive time server",
       clock("2000/01/01", "2000/01/03", "1", "day", "F") + sequencer({"clock.update_time"}),
       "Sequencer: there is no active time server"},
      {"missing component", ok + sequencer({"clock.update_time", "nosuch.update_outputs"}),
       "Sequencer: the sequenced event nosuch.update_outputs names the component nosuch, which is "
       "missing or not "
       "active"},
      {"published event", ok + sequencer({"clock.tick"}),
       "Sequencer: the sequenced event clock.tick is one that component clock publishes; it does "
       "not handle it"},
      {"unhandled event", ok + sequencer({"clock.update_time", "clock.update_outputs"}),
       "Sequencer: component clock does not handle the sequenced event update_outputs"},
      {"time server never stepped",
       ok + sequencer({"out.update_outputs"}) + output("out", path("b.db")),
       "Sequencer: no sequenced event reaches the time server"},
  };
  for (const auto& c : cases) {
    const std::string doc = write("never.sdml", simulation(c.components));
    RunOptions opt;
    // With a 30-second cap and the timedOut check, a refusal that came only after a hang still
    // fails the test.
    opt.seconds = 30;
    RunResult r = runProgram("'" + doc + "'", opt);
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_NE(r.exitCode, 0) << c.what << r.out;
    EXPECT_NE(r.out.find("terminated because of a fatal error"), std::string::npos)
        << c.what << r.out;
    EXPECT_NE(errorLog(doc).find(c.message), std::string::npos) << c.what << "\n" << errorLog(doc);
  }
}

// A step of 10000 years from 2000 lands past the last day the calendar can show. The very first
// step must end the run.
TEST_F(RunIntegrity, AStepPastTheYear9999EndsTheRunWithAMessage) {
  const std::string doc =
      write("far.sdml", simulation(clock("2000/01/01", "2000/01/05", "10000", "year") +
                                   sequencer({"clock.update_time"})));
  RunOptions opt;
  opt.seconds = 30;
  RunResult r = runProgram("-v '" + doc + "'", opt);
  // Exit code 1 is the program's own fatal-error exit; a crash or abort would give another code.
  EXPECT_EQ(r.exitCode, 1) << r.out;  // not an abort
  EXPECT_NE(r.out.find("terminated because of a fatal error"), std::string::npos) << r.out;
  EXPECT_NE(errorLog(doc).find("after 31/12/9999"), std::string::npos) << errorLog(doc);
}

// The first two cases stop with one signal and a quick end. The third sends a second signal while
// the slow component's 20-second end is still running.
TEST_F(RunIntegrity, InterruptsEndTheRunKeepingItsOutputs) {
  struct Case {
    const char* what;
    std::vector<int> signals;
    int terminateMs;  // how long the slow component takes to end
    int exitCode;
  } cases[] = {
      {"SIGINT", {SIGINT}, 0, 1},
      {"SIGTERM", {SIGTERM}, 0, 1},
      {"a second signal", {SIGTERM, SIGINT}, 20000, 128 + SIGINT},
  };
  for (const auto& c : cases) {
    // The first two cases both use int1.db, so the file is removed before each run. Otherwise rows
    // from the previous case would still be counted.
    const std::string db = path(std::string("int") + std::to_string(c.signals.size()) + ".db");
    fs::remove(db);
    const std::string doc =
        write("int.sdml", simulation(clock("2000/01/01", "2000/12/31") +
                                     sequencer({"clock.update_time", "out.update_outputs"}) +
                                     output("out", db) + slow(150, c.terminateMs)));
    RunOptions opt;
    // The 15-second cap sits below the third case's 20-second end. Only an immediate exit on the
    // second signal ends that case in time.
    opt.seconds = 15;  // far below the slow end of the last case
    opt.sendSignals = c.signals;
    // Once the progress shows the second day, the first day's row is written.
    opt.signalAfterOutput = "02/01/2000";
    opt.signalAfterMs = 300;
    RunResult r = runProgram("-v '" + doc + "'", opt);
    EXPECT_FALSE(r.timedOut) << c.what;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.out;
    EXPECT_NE(r.out.find("Interrupted"), std::string::npos) << c.what << r.out;
    // After the second signal nothing is checked beyond the exit code and the "Interrupted" text.
    if (c.signals.size() > 1) continue;  // ended at once: nothing more is promised
    EXPECT_NE(runLog(doc).find("The simulation " + doc + " was interrupted"), std::string::npos)
        << runLog(doc);
    EXPECT_NE(runLog(doc).find("The run was interrupted"), std::string::npos) << runLog(doc);
    const long long rows = scalar(db, "SELECT count(*) FROM AttrValues");
    EXPECT_GT(rows, 0) << c.what;
    // 2000 is a leap year, so a full run writes 366 rows. Any count between 1 and 365 shows the
    // run stopped part way.
    EXPECT_LT(rows, 366) << c.what;
    // Exactly one run has an end date, which shows the interrupted run was closed in the database.
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM SimRun WHERE end_date IS NOT NULL"), 1) << c.what;
  }
}

// Each start text uses a different date layout. Each run must reach its finish and print the last
// date in day/month/year order.
TEST_F(RunIntegrity, DateTextsTheTimeServerReadsRunToTheirEnd) {
  struct Case {
    const char* start;
    const char* finish;
    const char* lastDate;  // shown when the run has ended
  } cases[] = {
      {"2000/01/01 12:30", "2000/01/03", " 1 03/01/2000"},
      {"2000/01/01 00:00", "2000/01/02", " 1 02/01/2000"},
      {"1995 10 9", "1995 10 11", " 1 11/10/1995"},
      {"2000:01:01", "2000:01:02", " 1 02/01/2000"},
  };
  for (const auto& c : cases) {
    // Only a clock and a sequencer, so the outcome depends on the time server's reading of the
    // dates.
    const std::string doc =
        write("date.sdml", simulation(clock(c.start, c.finish) + sequencer({"clock.update_time"})));
    RunResult r = runProgram("-v '" + doc + "'");
    EXPECT_EQ(r.exitCode, 0) << c.start << "\n" << r.out;
    EXPECT_NE(r.out.find(c.lastDate), std::string::npos) << c.start << "\n" << r.out;
  }
}

// `inErrorLog` picks where the message is looked for: the error log for the time server's refusal
// during the run, and the program's output for refusals made while the document is read.
TEST_F(RunIntegrity, DocumentsThatNameThingsAmbiguouslyAreRefused) {
  const std::string seq = sequencer({"clock.update_time"});
  struct Case {
    const char* what;
    std::string components;
    const char* message;
    bool inErrorLog;  // refused by the time server in the run, else before the run starts
  } cases[] = {
      {"unknown time unit", clock("2000/01/01", "2000/01/03", "1", "fortnight") + seq,
       "Horolan: Unknown time unit \"fortnight\"", true},
      {"two of one name", clock("2000/01/01", "2000/01/03") + "\n" + seq + "\n" + seq,
       "Two components named sequencer in the simulation, at lines 3 and 4", false},
      {"names differing in case",
       clock("2000/01/01", "2000/01/03") + seq + "\n" +
           "<component name=\"Clock\" active=\"T\"><executable name=\"Horolan.dll\" "
           "version=\"1.1\"/></component>",
       "Two components named Clock in the simulation, at lines 2 and 3", false},
      {"no name",
       clock("2000/01/01", "2000/01/03") + seq +
           "\n<component active=\"T\"><executable name=\"x.dll\"/></component>",
       "The component at line 3 in the simulation has no name", false},
  };
  for (const auto& c : cases) {
    const std::string doc = write("names.sdml", simulation(c.components));
    RunOptions opt;
    opt.seconds = 30;
    RunResult r = runProgram("'" + doc + "'", opt);
    EXPECT_NE(r.exitCode, 0) << c.what << r.out;
    const std::string where = c.inErrorLog ? errorLog(doc) : r.out;
    EXPECT_NE(where.find(c.message), std::string::npos) << c.what << "\n" << where;
  }
}

// Each case checks for its real message. It also checks that two messages that would hide the
// cause, a wrong database kind and an invalid month, do not appear.
TEST_F(RunIntegrity, FailuresNameTheirRealCause) {
  const std::string run = sequencer({"clock.update_time", "out.update_outputs"});
  // 300 characters in one path component is longer than Linux allows in a file name (255), so
  // opening the database fails with that error text.
  const std::string longName = path(std::string(300, 'x') + ".db");
  struct Case {
    const char* what;
    std::string document;
    const char* message;
    bool inErrorLog;
  } cases[] = {
      {"database name too long",
       simulation(clock("2000/01/01", "2000/01/03") + run + output("out", longName)),
       "(File name too long)", true},
      {"empty start date", simulation(clock("", "2000/01/03") + run + output("out", path("e.db"))),
       "Horolan: Start and finish dates must be given (start is empty)", true},
      {"other root element",
       "<?xml version=\"1.0\"?>\n<simulatoin name=\"x\">" + clock("2000/01/01", "2000/01/03") +
           run + "</simulatoin>\n",
       "The document's root element is <simulatoin>, not <simulation>", false},
  };
  for (const auto& c : cases) {
    const std::string doc = write("cause.sdml", c.document);
    RunResult r = runProgram("'" + doc + "'");
    EXPECT_NE(r.exitCode, 0) << c.what << r.out;
    const std::string where = c.inErrorLog ? errorLog(doc) : r.out;
    EXPECT_NE(where.find(c.message), std::string::npos) << c.what << "\n" << where;
    // A failure to open the database must not be reported as a database of the wrong kind.
    EXPECT_EQ(where.find("not an outputs database"), std::string::npos) << c.what << "\n" << where;
    EXPECT_EQ(where.find("Invalid month"), std::string::npos) << c.what << "\n" << where;
  }
}

// The made database is read-only for the whole test. The guard's destructor lifts the immutable
// flag before TearDown deletes the folder.
TEST_F(RunIntegrity, ADatabaseThatCannotBeWrittenIsReportedSoAndKept) {
  const std::string db = madeDatabase("ro.db");
  ReadOnly guard(db);
  // Without the ability to lock the file, nothing here would test the unwritable case, so the test
  // is skipped.
  if (!guard.ok) GTEST_SKIP() << "cannot make a file unwritable here";
  for (int runId : {1, 2}) {  // replacing it, and adding a run to it
    const std::string doc =
        write("ro.sdml", simulation(clock("2000/01/01", "2000/01/03") +
                                    sequencer({"clock.update_time", "out.update_outputs"}) +
                                    output("out", db, runId)));
    RunResult r = runProgram("'" + doc + "'");
    EXPECT_NE(r.exitCode, 0) << runId << r.out;
    const std::string log = errorLog(doc);
    // The message names the path. The " (cannot " text shows that a reason follows it.
    EXPECT_NE(log.find("db cannot be used: " + db + " (cannot "), std::string::npos)
        << runId << log;
    // A file that exists but cannot be written must not be reported as missing.
    EXPECT_EQ(log.find("doesn't exist"), std::string::npos) << runId << log;
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 3) << runId;
  }
}

// Both runs omit the title. The second must join the first run's database rather than fail or
// replace it.
TEST_F(RunIntegrity, ALaterRunJoinsADatabaseWhoseSimulationHasNoTitle) {
  const std::string db = path("untitled.db");
  for (int runId : {1, 2}) {
    std::string out = output("out", db, runId);
    // Cuts the exact title init element built by `output`.
    out.replace(out.find(init("title", "string", "integrity")),
                init("title", "string", "integrity").size(), "");
    const std::string doc = write(
        "untitled.sdml", simulation(clock("2000/01/01", "2000/01/03") +
                                    sequencer({"clock.update_time", "out.update_outputs"}) + out));
    RunResult r = runProgram("'" + doc + "'");
    EXPECT_EQ(r.exitCode, 0) << runId << r.out << errorLog(doc);
  }
  // Two runs and 3 days each give 2 SimRun rows and 6 value rows.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM SimRun"), 2);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 6);
}

// Builds a weather component reading a SILO-layout file at `file`, inserted verbatim.
std::string weather(const std::string& file) {
  return "<component name=\"weather\" active=\"T\" class=\"Weather\"><executable "
         "name=\"weather.dll\" "
         "version=\"1.3\"/><initdata><![CDATA[<initsection>" +
         init("source", "string", "silo") + init("filename", "string", file) +
         "</initsection>]]></initdata></component>";
}

TEST_F(RunIntegrity, WeatherFilesThatCannotBeReadWhollyFailTheRunSayingWhere) {
  // Three days in the SILO layout; the writing of the last line stopped in its last number.
  const std::string lines[] = {
      "\"17701231\" 365 31/12/1770  -99.9 0  -99.9 0    0.0 0    0.0 0   0.0 0   0.0 0  0.0   0.0",
      "\" * Data Drill for Lat, Long: -27.50 151.25   Sample drill\"",
      "Date       Day Date2      T.Max Smx T.Min Smn Rain   Srn  Evap Sev Radn   Ssl VP    Svp "
      "RHmaxT RHminT",
      "(yyyymmdd)  () (dd/mm/yyyy)  (oC)  ()  (oC)  ()   (mm)  ()  (mm)  () (MJ/m2) () (hPa) ()   "
      "(%)   (%)",
      "20000101   1 01/01/2000  31.0 0  18.5 0    0.0 0    8.2 0  27.1 0  19.0 0  45.0  80.0",
      "20000102   2 02/01/2000  32.5 0  19.0 0   12.4 0    7.9 0  25.3 0  21.0 0  50.0  85.0",
      "20000103   3 03/01/2000  29.0 0  17.5 0    3.0 0    6.1 0  22.0 0  20.0 0  55.0  9",
  };
  // Each line gets a CR LF end. The resize then drops the last two characters, so the file ends
  // inside the last line's cut number.
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  text.resize(text.size() - 2);  // no line end after the cut
  const std::string cut = write("cut.txt", text);
  const std::string folder = path("folder.txt");
  // A folder with a file-like name, so the run must notice it is not a file.
  fs::create_directory(folder);
  struct Case {
    const char* what;
    std::string file;
    std::string message;
  } cases[] = {
      {"last line cut short", cut, "The line is shorter than the file's line layout"},
      {"last line cut short", cut, "(" + cut + ", line 7, the line of 3 Jan 2000)"},
      {"a folder", folder, "SILO file: " + folder + " is a folder, not a weather file"},
  };
  for (const auto& c : cases) {
    const std::string doc = write(
        "weather.sdml",
        simulation(clock("2000/01/01", "2000/01/03") +
                   sequencer({"clock.update_time", "weather.update_weather"}) + weather(c.file)));
    RunResult r = runProgram("'" + doc + "'");
    EXPECT_NE(r.exitCode, 0) << c.what << r.out;
    EXPECT_NE(errorLog(doc).find(c.message), std::string::npos) << c.what << "\n" << errorLog(doc);
  }
}

// The written name is tag + (250 − tag length − 5) n's + ".sdml" (5 characters), 250 characters in
// all, close to Linux's 255-character limit on a file name.
TEST_F(RunIntegrity, AnErrorLogThatCannotBeWrittenLeavesTheErrorsOnTheOutput) {
  // The script's name leaves room for its run log but not for "_errors.log" after it.
  const std::string name = std::string(250 - tag_.size() - 5, 'n') + ".sdml";
  const std::string doc = write(
      name, simulation(clock("2000/01/01", "2000/01/03", "0") + sequencer({"clock.update_time"})));
  RunResult r = runProgram("'" + doc + "'");
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Cannot open the error log "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("_errors.log: File name too long"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Fatal error from clock:\n[clock] Horolan: The time step must be 1 or more "
                       "(timestep is 0)"),
            std::string::npos)
      << r.out;
}

// The copied folder holds the engine, the prot library and two components, all taken from the
// built program folder, but no tlwrapper.so.
TEST_F(RunIntegrity, AMissingWrapperLibraryIsReportedOnceAndFirst) {
  // A program folder with the engine and the components but without tlwrapper.so.
  const fs::path bin = dir_ / "bin";
  fs::create_directory(bin);
  for (const char* f : {"vdncmd32", "prot.so", "Horolan.so", "sequencer.so"})
    fs::copy_file(fs::path(kBin) / f, bin / f);
  const std::string doc = write("nowrap.sdml", simulation(clock("2000/01/01", "2000/01/03") +
                                                          sequencer({"clock.update_time"})));
  RunOptions opt;
  // Running the copy makes the program look for its libraries beside that copy, not in the build
  // folder.
  opt.program = (bin / "vdncmd32").string();
  opt.seconds = 30;
  RunResult r = runProgram("'" + doc + "'", opt);
  EXPECT_NE(r.exitCode, 0) << r.out;
  const std::string log = slurp(fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(doc) + "_errors.log"));
  // Takes the error log up to its first blank line. The missing-library report must be the first
  // entry, not one that follows other errors.
  const std::string first = log.substr(0, log.find("\n\n"));
  EXPECT_NE(
      first.find("The component wrapper library tlwrapper.so was not found for component clock"),
      std::string::npos)
      << log;
  EXPECT_NE(first.find("searched " + bin.string() + ", " + bin.string() + " and "),
            std::string::npos)
      << log;
  // No later message about undelivered events may follow the report.
  EXPECT_EQ(r.out.find("not sent"), std::string::npos) << r.out;
}

// Every event_time text of a database, in order.
std::vector<std::string> eventTimes(const std::string& db) {
  // Rows come in rowid order, the order they were inserted. An unreadable file gives an empty
  // list.
  std::vector<std::string> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT event_time FROM AttrValues ORDER BY rowid", -1, &st,
                           nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return out;
}

// Each case lists the exact event_time of every row. The 1500 case also names the date that is
// refused.
TEST_F(RunIntegrity, RowsCarryTheDatesOfTheClocksOwnCalendar) {
  // The clock counts Julian-calendar days before 15 October 1582, which follows 4 October.
  struct Case {
    const char* start;
    const char* finish;
    std::vector<std::string> times;
    const char* refused;  // the day the database cannot hold; nullptr when every day fits
  } cases[] = {
      {"1582/10/03",
       "1582/10/16",
       {"1582-10-03 00:00:00", "1582-10-04 00:00:00", "1582-10-15 00:00:00", "1582-10-16 00:00:00"},
       nullptr},
      {"0050/06/10", "0050/06/11", {"0050-06-10 00:00:00", "0050-06-11 00:00:00"}, nullptr},
      {"2000/02/28",
       "2000/03/01",
       {"2000-02-28 00:00:00", "2000-02-29 00:00:00", "2000-03-01 00:00:00"},
       nullptr},
      // 1500 is a leap year of the Julian calendar only: its 29 February is refused, not moved.
      {"1500/02/28", "1500/03/01", {"1500-02-28 00:00:00"}, "cannot hold the date 29/02/1500"},
  };
  for (const auto& c : cases) {
    // Every case uses the same cal.db and run id 1. Each run replaces the database, so the list
    // compared below holds that case's rows only.
    const std::string db = path("cal.db");
    const std::string doc =
        write("cal.sdml", simulation(clock(c.start, c.finish) +
                                     sequencer({"clock.update_time", "out.update_outputs"}) +
                                     output("out", db)));
    RunResult r = runProgram("'" + doc + "'");
    if (c.refused) {
      EXPECT_NE(r.exitCode, 0) << c.start << r.out;
      EXPECT_NE(errorLog(doc).find(c.refused), std::string::npos) << errorLog(doc);
    } else {
      EXPECT_EQ(r.exitCode, 0) << c.start << r.out;
    }
    // Checked in both branches, so a refused run must still keep the rows it wrote before the
    // refusal.
    EXPECT_EQ(eventTimes(db), c.times) << c.start;
  }
}

TEST(RunIntegrityTexts, DatesTheCalendarCannotShowArePrintedAsAQuestionMark) {
  struct Case {
    double dateTime;
    const char* text;
  } cases[] = {{36526.0, "01/01/2000"},   {2958465.0, "31/12/9999"}, {2958466.0, "?"},
               {-693593.0, "01/01/0001"}, {-693594.0, "?"},          {1e300, "?"}};
  for (const auto& c : cases) EXPECT_EQ(vdn::dateTimeDMY(c.dateTime), c.text) << c.dateTime;
}

// ---- Firebird outputs databases --------------------------------------------------------------

// Value rows of one run in a Firebird outputs database; -1 when it cannot be read.
long long firebirdRows(const std::string& db, int runId) {
  try {
    auto a = vdn::FbAttachment::attach(vdn::fbtest::embedded(db), 1);
    vdn::FbTransaction tr(*a, vdn::FbTransactionOptions::readCommittedNoWait());
    vdn::FbStatement q(*a, tr, "SELECT count(*) FROM AttrValues WHERE run_id = ?");
    // Parameter positions here count from 0.
    q.setInt(0, runId);
    q.execute();
    return q.fetch() ? q.getInt(0) : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

// Run id 1 and run id 2 of the short program take different paths in the output component. Each is
// refused while the long run writes.
TEST_F(RunIntegrity, ASecondProgramOnARunningFirebirdDatabaseIsRefusedAndTheFirstKeepsItsRows) {
  // Both programs share this process's private lock folder, as two runs on one machine share
  // the machine's.
  vdn::fbtest::prepareEmbedded();
  const std::string db = path("race.fdb");
  const std::string longDoc =
      write("long.sdml", simulation(clock("2000/01/01", "2000/01/08") +
                                    sequencer({"clock.update_time", "out.update_outputs"}) +
                                    output("out", db, 1, "Interbase") +
                                    slow(400, 0, path("long.log"))));
  for (int runId : {1, 2}) {  // run 1 would replace the database, run 2 join it
    // Both files are removed each time, so every pass starts with a new database and an empty log.
    fs::remove(db);
    fs::remove(path("long.log"));
    const std::string shortDoc =
        write("short.sdml", simulation(clock("2000/01/01", "2000/01/02") +
                                       sequencer({"clock.update_time", "out.update_outputs"}) +
                                       output("out", db, runId, "Interbase")));
    RunResult first;
    std::thread t([&] { first = runProgram("'" + longDoc + "'"); });
    EXPECT_TRUE(waitForDays(path("long.log"), 2)) << runId;
    RunResult second = runProgram("'" + shortDoc + "'");
    t.join();
    EXPECT_EQ(first.exitCode, 0) << runId << first.out << errorLog(longDoc);
    EXPECT_NE(second.exitCode, 0) << runId << second.out;
    const std::string log = errorLog(shortDoc);
    EXPECT_NE(log.find(db + ": in use by another program"), std::string::npos) << runId << log;
    EXPECT_EQ(log.find("not an outputs database"), std::string::npos) << runId << log;
    EXPECT_EQ(firebirdRows(db, 1), 8) << runId;  // every day of the first run
    // The refused short run left no rows under run 2.
    EXPECT_EQ(firebirdRows(db, 2), 0) << runId;
  }
}

// The server is killed while the run is ending, between the last day and the final commit.
TEST_F(RunIntegrity, AFirebirdServerThatRefusesTheLastRowsFailsTheRun) {
  auto server = std::make_unique<vdn::fbtest::FbTestServer>();
  VDN_REQUIRE_FB_SERVER(server);
  // The rows of the run stay in one transaction until its end. Another component takes its
  // time over ending the run; the server goes away meanwhile, so the final commit is refused.
  const std::string notes = path("notes.txt");
  // This component writes to `notes` and sleeps 6 seconds when the run ends. Seeing "terminate" in
  // its notes opens that window for the kill.
  const std::string ending =
      std::string("<component name=\"ending\" active=\"T\" class=\"raw\"><executable name=\"") +
      VDN_RAWCOMP + "\" version=\"1\"/><initdata><![CDATA[\nlog " + notes +
      "\nat terminate sleep 6000\n]]></initdata></component>";
  std::string out = output("out", server->databasePath("end.fdb"), 1, "Interbase");
  // The server's host, user and password go before the outputs list inside the output's
  // initsection.
  out.insert(out.find("<init name=\"outputs\""),
             init("hostname", "string", server->host()) +
                 init("username", "string", vdn::fbtest::kTestUser) +
                 init("password", "string", server->password()));
  const std::string doc =
      write("end.sdml",
            simulation(clock("2000/01/01", "2000/03/31") +
                       sequencer({"clock.update_time", "out.update_outputs"}) + ending + out));
  RunResult r;
  RunOptions opt;
  opt.environment = kOneTransaction;
  std::thread t([&] { r = runProgram("'" + doc + "'", opt); });
  bool ending_ = false;
  // Polls for about 30 seconds (1200 × 25 ms). It stops as soon as the ending is seen.
  for (int i = 0; i < 1200 && !ending_; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ending_ = slurp(notes).find("terminate") != std::string::npos;
  }
  // The kill happens only once the ending has begun; otherwise the run is left to finish and the
  // assert below fails.
  if (ending_) server->kill();
  t.join();
  // Asserted only after the join, so a failed assert never leaves the thread still joinable.
  ASSERT_TRUE(ending_) << r.out << errorLog(doc);
  EXPECT_FALSE(r.timedOut);
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("The simulation " + doc + " terminated because of a fatal error."),
            std::string::npos)
      << r.out;
  EXPECT_EQ(runLog(doc).find("completed"), std::string::npos) << runLog(doc);
  const std::string log = errorLog(doc);
  EXPECT_NE(log.find("2000/03/31 Fatal error from out:\n[out] Problem with output DB"),
            std::string::npos)
      << log;
  // The server's password must never be copied into the error log.
  EXPECT_EQ(log.find(server->password()), std::string::npos) << log;
}
}  // namespace
