// Where a `report` event may write: inside the run's folder only, to a plain file.
#include "components/cashbook/cashbook_wrap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds a temporary run folder holding a subfolder, a regular file, a FIFO, a link to the file
// and a link to /tmp, then points VDN_RUN_FOLDER at it. Any earlier value of the variable is saved
// and restored afterwards.
class ReportPath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vdncbpathXXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    // The folder is made canonical so that expected paths compare equal to the fully resolved
    // paths the function returns.
    dir = fs::canonical(t);
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "old.txt") << "x";
    ::mkfifo((dir / "pipe").c_str(), 0600);
    fs::create_symlink(dir / "old.txt", dir / "link.txt");
    fs::create_directory_symlink("/tmp", dir / "out");
    const char* old = std::getenv("VDN_RUN_FOLDER");
    saved = old ? old : "";
    // Tells an unset variable from an empty one, so TearDown restores exactly what was there.
    hadOld = old != nullptr;
    ::setenv("VDN_RUN_FOLDER", dir.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld)
      ::setenv("VDN_RUN_FOLDER", saved.c_str(), 1);
    else
      ::unsetenv("VDN_RUN_FOLDER");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::string saved;
  bool hadOld = false;
};

TEST_F(ReportPath, RelativeNamesResolveInTheRunFolder) {
  struct Case {
    std::string name;
    fs::path expected;
  } const cases[] = {
      {"gm.txt", dir / "gm.txt"},
      {"sub/gm.txt", dir / "sub" / "gm.txt"},
      {"sub\\gm.txt", dir / "sub" / "gm.txt"},
      {"./old.txt", dir / "old.txt"},
      {(dir / "sub" / "a.txt").string(), dir / "sub" / "a.txt"},
  };
  // Backslashes count as separators, "./" collapses, and an absolute path inside the folder is
  // accepted. The file itself need not exist, as long as its folder does.
  for (const Case& c : cases) EXPECT_EQ(cashbookReportPath(c.name), c.expected.string()) << c.name;
}

// Every refusal begins with "report to <name>:" and then gives its reason. "out/gm.txt" is refused
// because the linked folder resolves to /tmp, even though the name looks as if it stays inside.
TEST_F(ReportPath, NamesLeadingElsewhereAreRefusedNamingThePath) {
  struct Case {
    std::string name, why;
  } const cases[] = {
      {"../gm.txt", "\"..\""},
      {"sub/../../gm.txt", "\"..\""},
      {"/tmp/gm.txt", "outside the run folder"},
      {"out/gm.txt", "outside the run folder"},  // through a linked folder
      {"link.txt", "symbolic link"},
      {"sub", "it is a folder"},
      {"sub/", "it is a folder"},
      {"pipe", "not a regular file"},
      {"missing/gm.txt", "does not exist"},
  };
  for (const Case& c : cases) {
    try {
      cashbookReportPath(c.name);
      ADD_FAILURE() << c.name;
    } catch (const CashbookError& e) {
      EXPECT_THAT(e.what(), HasSubstr("report to " + c.name + ":")) << c.name;
      EXPECT_THAT(e.what(), HasSubstr(c.why)) << c.name;
    }
  }
}

TEST_F(ReportPath, ARunFolderGivenWithATrailingSlash) {
  // A folder given by hand may end so.
  ::setenv("VDN_RUN_FOLDER", (dir.string() + "/").c_str(), 1);
  // The trailing slash changes neither the paths produced nor the outside check.
  EXPECT_EQ(cashbookReportPath("gm.txt"), (dir / "gm.txt").string());
  EXPECT_EQ(cashbookReportPath((dir / "sub" / "x.txt").string()), (dir / "sub" / "x.txt").string());
  EXPECT_THROW(cashbookReportPath("/tmp/gm.txt"), CashbookError);
}

TEST_F(ReportPath, WithoutARunFolderTheCurrentFolderIsUsed) {
  ::unsetenv("VDN_RUN_FOLDER");
  // The current folder is restored at the end, because EXPECT failures do not stop the test.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "sub");
  EXPECT_EQ(cashbookReportPath("gm.txt"), (dir / "sub" / "gm.txt").string());
  EXPECT_THROW(cashbookReportPath("../gm.txt"), CashbookError);
  fs::current_path(cwd);
}

}  // namespace
}  // namespace vdn
