// The files a run of the built vdncmd32 writes besides its databases: cash-book reports and
// management logs beside the document and never over a file the run did not write, run logs
// of their own for programs running at once, and a final checkpoint that is part of the run.
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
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

// Reads the whole file as bytes. A file that is missing or cannot be opened reads as an empty
// string, so a search in the log of a run that wrote none simply finds nothing.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Only the first match is replaced, and the text must hold it. The ASSERT ends only this helper,
// so the test goes on without that edit but is already marked failed, naming the text not found.
void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// Returns the first column of the first result row as an integer. It returns -1 when the database
// cannot be opened read-only (a missing file is not created), the statement does not prepare, or
// it gives no row. A check for more than zero rows therefore also fails on a missing database.
long long countRows(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  long long v = -1;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return v;
}

// Gives each test its own temporary folder and a name prefix, tag_, that starts every document
// name. The logs those documents leave in the shared kLogs folder can then be told apart and
// removed afterwards.
class RunFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names in lower case: the management rules hand their file names on so.
    char tmpl[] = "/tmp/vdnrunfiles_XXXXXX";
    // mkdtemp fills the six X characters in place, possibly with capital letters.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string low = tmpl;
    std::transform(low.begin(), low.end(), low.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::error_code ec;
    // The folder is renamed to its lower-case form only when that form differs and no such folder
    // exists. If the rename fails or the lower-case folder is not there, the name mkdtemp gave is
    // kept, and canonical makes it absolute with links resolved.
    if (low != tmpl && !fs::exists(low, ec)) fs::rename(tmpl, low, ec);
    dir_ = fs::canonical(ec || !fs::exists(low) ? std::string(tmpl) : low);
    // The prefix is "f", the process id, an underscore and the test's name, all in lower case.
    // With process id 4321 and the small-disk test it is
    // f4321_onasmalldiskarunendscleaninonefileorfailssayingso. Because logNameOf keeps a
    // document's file name, each log of these runs starts with it.
    tag_ = "f" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::transform(tag_.begin(), tag_.end(), tag_.begin(),
                   [](unsigned char c) { return std::tolower(c); });
  }
  void TearDown() override {
    // A test that stops early can leave tmpfs disks mounted inside dir_, so they are detached
    // first for remove_all to take the folder.
    for (const fs::path& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // rfind with position 0 matches only at the start, so this removes the logs whose names begin
    // with this test's prefix and leaves other tests' logs alone.
    for (const auto& e : fs::directory_iterator(kLogs, ec))
      if (e.path().filename().string().rfind(tag_, 0) == 0) fs::remove(e.path(), ec);
  }
  // An example document with its texts replaced, written as dir/sub/tag+name.
  std::string fromExample(const std::string& example, const std::string& name,
                          const std::vector<std::pair<std::string, std::string>>& edits,
                          const fs::path& sub = {}) {
    // Every edit must match in the example text, and each replaces its first match only.
    std::string text = slurp(fs::path(VDN_EXAMPLES) / example);
    for (const auto& [from, to] : edits) replaceOnce(text, from, to);
    fs::create_directories(dir_ / sub);
    const fs::path p = dir_ / sub / (tag_ + name);
    // The unnamed stream is flushed and closed at the end of this statement, so the document is
    // complete on disk before its path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // The log is looked up under the plain name logNameOf gives. For the document
  // dir/docs/f4321_beside.sdml and the suffix "_errors.log" that is
  // kLogs/f4321_beside.sdml_errors.log. A log that took an "_2" form is not found here.
  std::string log(const std::string& doc, const std::string& suffix) {
    return slurp(fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(doc) + suffix));
  }
  fs::path dir_;
  std::string tag_;
  // Mount points of tmpfs disks still mounted, for TearDown to detach.
  std::vector<fs::path> mounts_;
};

// Runs the documents side by side, one vdncmd32 each (a fatal error ends a batch).
std::vector<RunResult> runAll(const std::vector<std::string>& docs, const RunOptions& opt = {}) {
  // Each document runs on its own thread, so all the programs run at once. The results come back
  // in the order of docs because the futures are read in that order.
  std::vector<std::future<RunResult>> running;
  for (const std::string& d : docs)
    running.push_back(
        std::async(std::launch::async, [d, opt] { return runProgram("'" + d + "'", opt); }));
  std::vector<RunResult> results;
  // get waits for each run in turn and passes on anything its thread threw.
  for (auto& r : running) results.push_back(r.get());
  return results;
}

TEST_F(RunFiles, CashBookReportsGoBesideTheDocumentAndReplaceNoFileTheRunDidNotWrite) {
  const std::string library = kBin + "/manager.so";
  const std::string settings = kBin + "/sownfield.ini";
  const std::string outside = (dir_ / "elsewhere" / "gm.txt").string();
  const fs::path docs_ = dir_ / "docs";
  fs::create_directories(dir_ / "elsewhere");
  std::ofstream(outside) << "the user's own file";
  // The program folder's library and settings are kept byte for byte, to show afterwards that no
  // report was written over them.
  const std::string keptLibrary = slurp(library);
  const std::string keptSettings = slurp(settings);
  // Without these checks, two missing files would compare equal and the checks at the end would
  // prove nothing.
  ASSERT_FALSE(keptLibrary.empty());
  ASSERT_TRUE(fs::exists(settings));
  // Each case edits the report name of the cash-book example. A case with an empty written field
  // must be refused, with a fatal message naming both the report and the reason.
  struct Case {
    std::string name;     // the document's own name part
    std::string report;   // the report's file name in the management rule
    std::string written;  // where the report is written; "" when refused
    std::string refusal;  // part of the fatal message when refused
  } const cases[] = {
      {"beside.sdml", "gm.txt", (docs_ / "gm.txt").string(), ""},
      {"sub.sdml", "out/gm.txt", (docs_ / "out" / "gm.txt").string(), ""},
      {"full.sdml", (docs_ / "full.txt").string(), (docs_ / "full.txt").string(), ""},
      {"lib.sdml", "manager.so", "", "named as a shared library"},
      {"libpath.sdml", library, "", "outside the run folder"},
      {"settings.sdml", settings, "", "outside the run folder"},
      {"runlog.sdml", kBin + "/" + tag_ + "runlog.sdml.log", "", "outside the run folder"},
      {"self.sdml", tag_ + "self.sdml", "", "the document being run"},
      {"db.sdml", tag_ + "db.sdml.db", "", "a file the run writes itself"},
      {"up.sdml", "../gm.txt", "", "\"..\""},
      {"abs.sdml", outside, "", "outside the run folder"},
  };
  fs::create_directories(docs_ / "out");
  std::vector<std::string> docs;
  // Each document also gets its own database in docs, named after the document plus ".db". The
  // db.sdml case therefore names as its report the very database its run writes.
  for (const Case& c : cases)
    docs.push_back(fromExample("cashbook.sdml", c.name,
                               {{"'cashbook_report.txt'", "'" + c.report + "'"},
                                {"<val>cashbook_monthly.db</val>",
                                 "<val>" + (docs_ / (tag_ + c.name + ".db")).string() + "</val>"}},
                               "docs"));
  // The document texts as written, to show that no run wrote its report over its own document.
  const std::vector<std::string> docTexts = [&] {
    std::vector<std::string> t;
    for (const auto& d : docs) t.push_back(slurp(d));
    return t;
  }();
  // All eleven documents run at once, one program each.
  const std::vector<RunResult> results = runAll(docs);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const RunResult& r = results[i];
    // A refused report must end the run with a failure, name the report and the reason in the
    // error log, and leave no completed line in the run log.
    if (c.written.empty()) {
      EXPECT_NE(r.exitCode, 0) << c.name << r.out;
      EXPECT_NE(
          log(docs[i], "_errors.log").find("Cashbook: cannot write the report to " + c.report),
          std::string::npos)
          << c.name << log(docs[i], "_errors.log");
      EXPECT_NE(log(docs[i], "_errors.log").find(c.refusal), std::string::npos)
          << c.name << log(docs[i], "_errors.log");
      EXPECT_EQ(log(docs[i], ".log").find("completed"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(r.exitCode, 0) << c.name << r.out << log(docs[i], "_errors.log");
      EXPECT_NE(slurp(c.written).find("GROSS MARGIN"), std::string::npos) << c.name;
    }
    // Each document stays unchanged, whether its report was refused or not.
    EXPECT_EQ(slurp(docs[i]), docTexts[i]) << c.name;
  }
  // Nothing outside the document's folder changed, nothing of the program folder either.
  EXPECT_EQ(slurp(library), keptLibrary);
  EXPECT_EQ(slurp(settings), keptSettings);
  EXPECT_EQ(slurp(outside), "the user's own file");
  // No copy of the library lands beside the documents, and no report lands one folder up from
  // them, where "../gm.txt" points.
  EXPECT_FALSE(fs::exists(docs_ / "manager.so"));
  EXPECT_FALSE(fs::exists(dir_ / "gm.txt"));
  // The runlog.sdml case named a file in the program folder after its own run log; its real run
  // log in kLogs is still written.
  EXPECT_NE(log(docs[6], ".log").find("Log - "),
            std::string::npos);  // the run log named as a report
  // The database that db.sdml named as its report still holds the run's rows, so the refusal kept
  // the report from replacing it.
  EXPECT_GT(countRows((docs_ / (tag_ + "db.sdml.db")).string(), "SELECT count(*) FROM AttrValues"),
            0);
}

// A weather file named relative to the document is read beside it, wherever vdncmd32 is
// started, as the program's window reads it; a twin in the starting folder is not taken.
TEST_F(RunFiles, RelativeWeatherFilesAreReadBesideTheDocumentWhereverTheRunnerStarts) {
  const fs::path sim = dir_ / "sim";
  const fs::path start = dir_ / "start";
  const std::string daily = (sim / "daily.db").string();
  const std::string doc =
      fromExample("farm.sdml", "farm.sdml",
                  {{"<val>farm_daily.db</val>", "<val>" + daily + "</val>"},
                   {"<val>farm_monthly.db</val>", "<val>" + (sim / "monthly.db").string() + "</val>"}},
                  "sim");
  fs::create_directories(sim / "weather");
  // The real weather file lies in the document's folder, and a file of the same relative name with
  // other text lies in the folder the run starts from. Only rows in daily.db show which one was
  // read.
  fs::copy_file(fs::path(VDN_EXAMPLES) / "weather" / "farm.met", sim / "weather" / "farm.met");
  fs::create_directories(start / "weather");
  std::ofstream(start / "weather" / "farm.met") << "not a weather file";
  RunOptions opt;
  // The program is started from start, not from the document's folder.
  opt.folder = start.string();
  const RunResult r = runProgram("'" + doc + "'", opt);
  ASSERT_FALSE(r.timedOut) << r.out;
  EXPECT_EQ(r.exitCode, 0) << r.out << log(doc, "_errors.log");
  EXPECT_GT(countRows(daily, "SELECT count(*) FROM AttrValues"), 0) << r.out;
  // The decoy still holds exactly the text written to it.
  EXPECT_EQ(slurp(start / "weather" / "farm.met"), "not a weather file");
}

TEST_F(RunFiles, ManagementLogsGoBesideTheDocumentAndNeverOverAUsersFile) {
  fs::create_directories(dir_ / "victim");
  const std::string notes = (dir_ / "victim" / "notes.txt").string();
  std::ofstream(notes, std::ios::binary) << "line one\nline two\n";
  fs::create_directories(dir_ / "run");
  // linked.txt in the run folder is a symbolic link to the user's notes file.
  fs::create_symlink(notes, dir_ / "run" / "linked.txt");
  // logfile names the management log, and logSet is the example's log_set flag. up.sdml keeps the
  // flag false and is still refused, and upset.sdml writes ".." with backslashes.
  struct Case {
    std::string name, logfile, logSet;
    std::string written;  // "" when refused
    std::string refusal;
  } const cases[] = {
      {"beside.sdml", "mgr.log", "true", (dir_ / "run" / "mgr.log").string(), ""},
      {"up.sdml", "../victim/notes.txt", "false", "", "\"..\""},
      {"upset.sdml", "..\\victim\\notes.txt", "true", "", "\"..\""},
      {"abs.sdml", notes, "true", "", "outside the run folder"},
      {"link.sdml", "linked.txt", "true", "", "symbolic link"},
  };
  std::vector<std::string> docs;
  for (const Case& c : cases)
    docs.push_back(
        fromExample("manager.sdml", c.name,
                    {{R"(<init name="logfile" kind="string"><val></val></init>)",
                      R"(<init name="logfile" kind="string"><val>)" + c.logfile + "</val></init>"},
                     {R"(<init name="log_set" kind="boolean"><val>false</val></init>)",
                      R"(<init name="log_set" kind="boolean"><val>)" + c.logSet + "</val></init>"},
                     {"<val>manager_daily.db</val>",
                      "<val>" + (dir_ / "run" / (tag_ + c.name)).string() + ".db</val>"}},
                    "run"));
  // All five documents run at once, each with its database in the run folder beside it.
  const std::vector<RunResult> results = runAll(docs);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    if (c.written.empty()) {
      EXPECT_NE(results[i].exitCode, 0) << c.name << results[i].out;
      const std::string errors = log(docs[i], "_errors.log");
      EXPECT_NE(errors.find("cannot write the management log file " + c.logfile), std::string::npos)
          << c.name << errors;
      EXPECT_NE(errors.find(c.refusal), std::string::npos) << c.name << errors;
    } else {
      EXPECT_EQ(results[i].exitCode, 0) << c.name << results[i].out;
      EXPECT_FALSE(slurp(c.written).empty()) << c.name;
    }
  }
  // However the refused names pointed at it, the user's notes file keeps its two lines.
  EXPECT_EQ(slurp(notes), "line one\nline two\n");
}

TEST_F(RunFiles, TwoProgramsRunningDocumentsOfOneNameKeepRunLogsOfTheirOwn) {
  // Long enough that both are running at once.
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"<val>2000/03/31</val>", "<val>2001/12/31</val>"}};
  std::vector<std::string> docs;
  // Both documents are named same.sdml, one in folder one and one in folder two. Both programs ask
  // for the same log names, so one of them must take the "_2" form.
  for (const char* folder : {"one", "two"}) {
    auto e = edits;
    e.push_back(
        {"<val>output_daily.db</val>", "<val>" + (dir_ / folder / "daily.db").string() + "</val>"});
    e.push_back({"<val>output_monthly.db</val>",
                 "<val>" + (dir_ / folder / "monthly.db").string() + "</val>"});
    docs.push_back(fromExample("output.sdml", "same.sdml", e, folder));
  }
  const std::vector<RunResult> results = runAll(docs);
  const std::string base = tag_ + "same.sdml";
  // Which program got which name depends on which claimed first. Each log is therefore checked for
  // both documents, and the counts below ask that each document completes in exactly one log.
  const std::string logs[2] = {slurp(fs::path(kLogs) / (base + ".log")),
                               slurp(fs::path(kLogs) / (base + "_2.log"))};
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(results[i].exitCode, 0) << results[i].out;
  // Each log holds one run: its start, one completed line and its end.
  int completed[2] = {0, 0};
  for (const std::string& text : logs) {
    EXPECT_EQ(text.rfind("Log - ", 0), 0u) << text;
    EXPECT_NE(text.find("Done - "), std::string::npos) << text;
    for (std::size_t d = 0; d < 2; ++d)
      if (text.find(docs[d] + " completed: ") != std::string::npos) ++completed[d];
    // find equals rfind only when " completed: " occurs at most once, so no log holds lines of
    // both runs.
    EXPECT_EQ(text.find(" completed: "), text.rfind(" completed: ")) << text;
  }
  EXPECT_EQ(completed[0], 1);
  EXPECT_EQ(completed[1], 1);
  // Each program also holds its document's error log under the same number as its run log.
  EXPECT_TRUE(fs::exists(fs::path(kLogs) / (base + "_errors.log")));
  EXPECT_TRUE(fs::exists(fs::path(kLogs) / (base + "_2_errors.log")));
  // The later program says why its logs have another name.
  EXPECT_NE((logs[0] + logs[1]).find("because another running program holds"), std::string::npos);
  for (const char* folder : {"one", "two"})
    EXPECT_GT(countRows((dir_ / folder / "daily.db").string(), "SELECT count(*) FROM AttrValues"),
              0);
}

TEST_F(RunFiles, OnASmallDiskARunEndsCleanInOneFileOrFailsSayingSo) {
  // Sizes around the one at which the last rows fit only in the write-ahead log.
  const bool root = ::geteuid() == 0;
  int clean = 0, failed = 0, walKept = 0;
  // This gives 21 sizes, from 160 KiB to 400 KiB in steps of 12 KiB.
  for (int kib = 160; kib <= 400; kib += 12) {
    const fs::path disk = dir_ / ("disk" + std::to_string(kib));
    fs::create_directories(disk);
    RunOptions opt;
    if (root) {
      const std::string size = "size=" + std::to_string(kib) + "k";
      ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()), 0) << disk;
      // The disk is kept in mounts_ so TearDown detaches it if an assertion ends the test before
      // it is unmounted below.
      mounts_.push_back(disk);
    } else {
      opt.fileSizeLimit = kib * 1024L;
    }
    const std::string name = "disk" + std::to_string(kib) + ".sdml";
    const std::string doc = fromExample(
        "output.sdml", name,
        {{"<val>output_daily.db</val>", "<val>" + (disk / "daily.db").string() + "</val>"},
         {"<val>output_monthly.db</val>", "<val>" + (disk / "monthly.db").string() + "</val>"}});
    const RunResult r = runProgram("'" + doc + "'", opt);
    const std::string errors = log(doc, "_errors.log");
    if (r.exitCode == 0) {
      ++clean;
      EXPECT_NE(log(doc, ".log").find(" completed: "), std::string::npos) << kib;
      EXPECT_TRUE(errors.find("Fatal") == std::string::npos) << kib << errors;
      for (const char* db : {"daily.db", "monthly.db"}) {
        // No write-ahead log is left beside either database, so the final checkpoint moved every
        // row into the database file.
        EXPECT_FALSE(fs::exists(disk / (std::string(db) + "-wal"))) << kib << " KiB: " << db;
      }
      // 91 days of January to March 2000, every one in the single file.
      EXPECT_EQ(countRows((disk / "daily.db").string(), "SELECT count(*) FROM AttrValues"), 91)
          << kib;
    } else {
      ++failed;
      EXPECT_NE(r.out.find("terminated because of a fatal error"), std::string::npos)
          << kib << r.out;
      EXPECT_EQ(log(doc, ".log").find(" completed: "), std::string::npos) << kib;
      // The fatal error names the database it could not write.
      EXPECT_NE(errors.find("Fatal error from"), std::string::npos) << kib << errors;
      // The failing database is named by its path on this disk.
      EXPECT_NE(errors.find(disk.string() + "/"), std::string::npos) << kib << errors;
      if (errors.find("-wal beside it") != std::string::npos) ++walKept;
      // Rows left in a log beside the database are named, with what the user must do.
      for (const char* db : {"daily.db", "monthly.db"}) {
        // Only a -wal file that exists and holds data must be named in the error log.
        if (!fs::exists(disk / (std::string(db) + "-wal")) ||
            fs::file_size(disk / (std::string(db) + "-wal")) == 0)
          continue;
        EXPECT_NE(errors.find((disk / db).string() + "-wal beside it, which must be kept with it"),
                  std::string::npos)
            << kib << errors;
      }
    }
    if (root) {
      ::umount2(disk.c_str(), MNT_DETACH);
      // The disk is popped once unmounted, so TearDown does not detach it again.
      mounts_.pop_back();
    }
  }
  // The sizes span both outcomes.
  EXPECT_GT(clean, 0);
  EXPECT_GT(failed, 0);
  // walKept is only reported; no check asks for it to be above zero.
  std::printf("%d sizes clean, %d failed, %d of them with rows kept in the -wal file\n", clean,
              failed, walKept);
}

}  // namespace
