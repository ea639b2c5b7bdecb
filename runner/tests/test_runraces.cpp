// Races through the built vdncmd32: batches of short documents, each of which must run to its
// end, and names swapped for links while runs write their reports and logs beside them.
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

using vdn::runtest::kLogs;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

class RunRaces : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vdnraces_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string low = lower(tmpl);
    if (low != tmpl) fs::rename(tmpl, low);
    dir_ = fs::canonical(low);
    tag_ = lower("r" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
    for (const auto& e : fs::directory_iterator(kLogs, ec))
      if (e.path().filename().string().rfind(tag_, 0) == 0) fs::remove(e.path(), ec);
  }
  // Batches of three copies of the clock example; every script of every batch completes.
  void batches(int count) {
    std::string list;
    for (int i = 0; i < 3; ++i) {
      const fs::path doc = dir_ / (tag_ + std::to_string(i) + ".sdml");
      fs::copy_file(fs::path(VDN_EXAMPLES) / "clock.sdml", doc);
      list += doc.string() + "\n";
    }
    const fs::path batch = dir_ / (tag_ + "three.s");
    std::ofstream(batch) << list;
    for (int n = 0; n < count; ++n) {
      const RunResult r = runProgram("'" + batch.string() + "'");
      ASSERT_EQ(r.exitCode, 0) << "batch " << n << ":\n" << r.out;
      const std::string log = slurp(fs::path(kLogs) / (tag_ + "three.s.log"));
      for (int i = 0; i < 3; ++i)
        ASSERT_NE(log.find(tag_ + std::to_string(i) + ".sdml completed: "), std::string::npos)
            << "batch " << n << ":\n" << log << r.out;
      ASSERT_EQ(log.find("could not be started"), std::string::npos) << log;
    }
  }
  fs::path dir_;
  std::string tag_;
};

// Split so that ctest spreads the batches over its workers. The few rounds are also run with
// the race detector (scripts/tsan), where each run is many times slower.
TEST_F(RunRaces, BatchesOfShortDocumentsEachRunToTheirEndAFewRounds) { batches(6); }
TEST_F(RunRaces, BatchesOfShortDocumentsEachRunToTheirEndPartOne) { batches(60); }
TEST_F(RunRaces, BatchesOfShortDocumentsEachRunToTheirEndPartTwo) { batches(60); }
TEST_F(RunRaces, BatchesOfShortDocumentsEachRunToTheirEndPartThree) { batches(60); }
TEST_F(RunRaces, BatchesOfShortDocumentsEachRunToTheirEndPartFour) { batches(60); }
TEST_F(RunRaces, BatchesOfShortDocumentsEachRunToTheirEndPartFive) { batches(60); }

// The name a run writes is exchanged with a link to a file outside, over and over, during
// many short runs: the file outside never changes, and no temporary is left.
void swappedRuns(const fs::path& dir, const std::string& tag, const std::string& example,
                 const std::string& from, const std::string& to, const std::string& leaf,
                 int runs) {
  fs::create_directories(dir / "outside");
  const fs::path victim = dir / "outside" / "victim.txt";
  const std::string kept = "the user's own file\n";
  std::ofstream(victim) << kept;
  std::string text = slurp(fs::path(VDN_EXAMPLES) / example);
  text.replace(text.find(from), from.size(), to);
  for (const std::string bare : {"<val>cashbook_monthly.db</val>", "<val>manager_daily.db</val>"})
    if (text.find(bare) != std::string::npos)
      text.replace(text.find(bare), bare.size(),
                   "<val>" + (dir / (tag + "out.db")).string() + "</val>");
  const fs::path doc = dir / (tag + "swap.sdml");
  std::ofstream(doc) << text;

  const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(d, 0);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop) {
      ::symlinkat(victim.c_str(), d, "lnk");
      if (::renameat2(d, leaf.c_str(), d, "lnk", RENAME_EXCHANGE) == 0) ++swaps;
      ::renameat2(d, leaf.c_str(), d, "lnk", RENAME_EXCHANGE);
      struct stat st {};
      if (::fstatat(d, "lnk", &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        ::unlinkat(d, "lnk", 0);
      std::this_thread::yield();
    }
  });
  int completed = 0;
  for (int n = 0; n < runs; ++n) {
    const RunResult r = runProgram("'" + doc.string() + "'");
    if (r.exitCode == 0) ++completed;
    // A refusal is a fatal error naming the file, never a silent success elsewhere.
    if (r.exitCode != 0) {
      EXPECT_NE(r.out.find("terminated because of a fatal error"), std::string::npos) << r.out;
    }
  }
  stop = true;
  swapper.join();
  ::close(d);
  std::printf("%d of %d runs completed, %ld swaps\n", completed, runs, swaps.load());
  EXPECT_GT(swaps.load(), 0);
  EXPECT_EQ(slurp(victim), kept);
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".vdn-"), std::string::npos) << name;
  }
  for (const auto& e : fs::directory_iterator(dir / "outside"))
    EXPECT_EQ(e.path().filename(), "victim.txt");
}

TEST_F(RunRaces, AReportNameSwappedForALinkNeverLeadsOutside) {
  swappedRuns(dir_, tag_, "cashbook.sdml", "'cashbook_report.txt'", "'gm.txt'", "gm.txt", 40);
}

TEST_F(RunRaces, ALogNameSwappedForALinkNeverLeadsOutside) {
  swappedRuns(dir_, tag_, "manager.sdml", R"(<init name="logfile" kind="string"><val></val>)",
              R"(<init name="logfile" kind="string"><val>mgr.log</val>)", "mgr.log", 40);
}

}  // namespace
