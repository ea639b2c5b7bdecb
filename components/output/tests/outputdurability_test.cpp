// Whole runs of vdncmd32 whose outputs database meets a full disk or a killed program: what was
// committed before the failure must be in the database, and the database must stay sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cwdatamodule.h"
#include "core/osinterface.h"
#include "outtestutil.h"
#include "runner/tests/runprogram.h"

namespace fs = std::filesystem;

namespace {

using vdn::runtest::kBin;
using vdn::runtest::kProgram;
using vdn::runtest::RunOptions;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;
using vdn::testutil::readFile;
using vdn::testutil::rows;

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
    s.replace(p, from.size(), to);
}

// What the daily rows of a run show: how many, how many distinct days, the first day and the
// number of days from the first to the last.
struct DailyRows {
  long long count = -1;
  long long distinct = -1;
  std::string first;
  long long span = -1;
};

DailyRows dailyRows(const std::string& db, int runId) {
  const auto r = rows(db,
                      "SELECT count(*), count(DISTINCT event_time), min(event_time), "
                      "CAST(julianday(max(event_time)) - julianday(min(event_time)) + 1 AS "
                      "INTEGER) FROM AttrValues WHERE run_id = " +
                          std::to_string(runId));
  DailyRows d;
  if (r.size() != 1 || r[0].size() != 4) return d;
  d.count = std::stoll(r[0][0]);
  d.distinct = std::stoll(r[0][1]);
  d.first = r[0][2];
  d.span = r[0][3] == "NULL" ? 0 : std::stoll(r[0][3]);
  return d;
}

std::string integrity(const std::string& db) {
  const auto r = rows(db, "PRAGMA integrity_check");
  return r.size() == 1 && r[0].size() == 1 ? r[0][0] : "no answer";
}

class OutputDurability : public ::testing::Test {
 protected:
  void SetUp() override {
    tag_ = "odur" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".sdml";
    daily_ = tmp_.file("daily.db");
    monthly_ = tmp_.file("monthly.db");
  }
  void TearDown() override {
    for (const char* suffix : {".log", "_errors.log"}) {
      std::error_code ec;
      fs::remove(fs::path(vdn::userResultsFolder()) / (tag_ + suffix), ec);
    }
  }

  // The example simulation from start to finish, its two databases in the test's folder.
  std::string document(const std::string& finish, int runId) {
    std::string doc = readFile(std::string(VDN_EXAMPLES) + "/output.sdml");
    replaceAll(doc, "<val>2000/03/31</val>", "<val>" + finish + "</val>");
    replaceAll(doc, "<val>output_daily.db</val>", "<val>" + daily_ + "</val>");
    replaceAll(doc, "<val>output_monthly.db</val>", "<val>" + monthly_ + "</val>");
    replaceAll(doc, "<init name=\"runid\" kind=\"integer4\"><val>1</val>",
               "<init name=\"runid\" kind=\"integer4\"><val>" + std::to_string(runId) + "</val>");
    const std::string path = tmp_.file(tag_);
    vdn::testutil::writeFile(path, doc);
    return path;
  }
  std::string errorLog() const {
    return readFile((fs::path(vdn::userResultsFolder()) / (tag_ + "_errors.log")).string());
  }

  vdn::testutil::TempDir tmp_;
  std::string tag_;
  std::string daily_;
  std::string monthly_;
};

TEST_F(OutputDurability, AFullDiskKeepsEveryRowCommittedBeforeIt) {
  // Ten years of days; no file may grow past 224 KiB, which the daily rows (and their log) pass
  // in their second year. Commits follow every 1,000 rows only, so the count is known.
  const std::string doc = document("2009/12/31", 1);
  RunOptions opt;
  opt.fileSizeLimit = 224 * 1024;
  opt.environment = "VDN_OUTPUT_COMMIT_SECONDS=1000000";
  const RunResult r = runProgram("'" + doc + "'", opt);
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("terminated because of a fatal error"), std::string::npos) << r.out;
  const std::string log = errorLog();
  EXPECT_NE(log.find("[daily] Problem with output DB: " + daily_), std::string::npos) << log;

  EXPECT_EQ(integrity(daily_), "ok");
  const DailyRows d = dailyRows(daily_, 1);
  EXPECT_GE(d.count, 1000) << "the first commit is kept";
  EXPECT_LT(d.count, 3653) << "the disk was full before the end";
  EXPECT_EQ(d.first, "2000-01-01 00:00:00");
  EXPECT_EQ(d.distinct, d.count);
  EXPECT_EQ(d.span, d.count) << "the rows kept are the first days, without a gap";
}

// Starts vdncmd32 on a document in a process group of its own, with extra environment.
pid_t startProgram(const std::string& doc,
                   const std::vector<std::pair<std::string, std::string>>& env) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    ::execl(kProgram.c_str(), kProgram.c_str(), doc.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

off_t fileSize(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(OutputDurability, AKilledRunKeepsItsCommittedRowsAndTheNextRunOpensTheDatabase) {
  // A thousand years of days: the run is still writing when it is killed. Commits follow every
  // 100 rows only, so what is kept is whole commits.
  const std::string doc = document("2999/12/31", 1);
  const pid_t pid = startProgram(
      doc, {{"VDN_OUTPUT_COMMIT_ROWS", "100"}, {"VDN_OUTPUT_COMMIT_SECONDS", "1000000"}});
  ASSERT_GT(pid, 0);
  // The log of the database grows by commits (its first one, with the run's own rows, is about
  // 80 KiB of pages): a few of them, and the run is killed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  bool written = false;
  int status = 0;
  bool ended = false;
  while (!written && !ended && std::chrono::steady_clock::now() < deadline) {
    written = fileSize(daily_ + "-wal") > 256 * 1024;
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!written && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(written) << "no commit seen before the run " << (ended ? "ended" : "timed out");
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  ASSERT_TRUE(fs::exists(daily_ + "-wal")) << "the killed run leaves its log";

  // The next run of the series joins the database as the killed one left it.
  const std::string next = document("2000/01/31", 2);
  const RunResult r = runProgram("'" + next + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out << errorLog();
  // Closed properly, the database is one file again.
  EXPECT_FALSE(fs::exists(daily_ + "-wal"));
  EXPECT_EQ(integrity(daily_), "ok");
  const DailyRows d = dailyRows(daily_, 1);
  EXPECT_GE(d.count, 100);
  EXPECT_EQ(d.count % 100, 0) << "a commit is kept whole or not at all";
  EXPECT_EQ(d.first, "2000-01-01 00:00:00");
  EXPECT_EQ(d.distinct, d.count);
  EXPECT_EQ(d.span, d.count);
  EXPECT_EQ(dailyRows(daily_, 2).count, 31);
}

TEST(CommitCounter, CommitsAtTheRowCountOrWhenTheOldestRowIsOldEnough) {
  struct Case {
    const char* what;
    vdn::CommitPolicy policy;
    int rows;
    std::vector<int> commitsAfter;  // the rows after which a commit is due
  } const cases[] = {
      {"every third row", vdn::CommitPolicy::everyRows(3), 10, {3, 6, 9}},
      {"every row", vdn::CommitPolicy::everyRows(1), 3, {1, 2, 3}},
      {"a count below one is one", vdn::CommitPolicy::everyRows(0), 2, {1, 2}},
      {"no age allowed", vdn::CommitPolicy{1000, 0.0}, 3, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    vdn::CommitCounter counter(c.policy);
    std::vector<int> due;
    for (int row = 1; row <= c.rows; ++row)
      if (counter.rowWritten()) {
        due.push_back(row);
        counter.committed();
      }
    EXPECT_EQ(due, c.commitsAfter) << c.what;
  }
  // A commit between counts starts the count again.
  vdn::CommitCounter counter(vdn::CommitPolicy::everyRows(2));
  EXPECT_FALSE(counter.rowWritten());
  counter.committed();
  EXPECT_FALSE(counter.rowWritten());
  EXPECT_TRUE(counter.rowWritten());
  // Once the oldest uncommitted row is as old as the policy allows, the next row is due; a row
  // after the commit starts the age again.
  vdn::CommitCounter aged(vdn::CommitPolicy{1000, 0.5});
  EXPECT_FALSE(aged.rowWritten());
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(aged.rowWritten());
  aged.committed();
  EXPECT_FALSE(aged.rowWritten());
}

}  // namespace
