// Where a run's reports and logs may go: inside the run folder, never over a file the run did
// not write; and the user's own results folder.
#include "core/osinterface.h"
#include "core/runfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vdn {
namespace {

namespace fs = std::filesystem;

class RunFiles : public ::testing::Test {
 protected:
  // Runs before each test and builds a private temporary tree. The tree holds the document, an
  // earlier report, a database, a binary, a log the run writes, and a link that leads out to a
  // sibling folder. It then publishes the run.
  void SetUp() override {
    // mkdtemp replaces the trailing six X's in place, so the name must sit in a writable buffer;
    // t.data() supplies it.
    std::string t = (fs::temp_directory_path() / "vdnrunfilesXXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    // Resolving the path puts the expected paths built from dir in resolved form, so a temporary
    // folder reached through a link cannot make the string comparisons differ.
    dir = fs::canonical(t);
    fs::create_directory(dir / "doc");
    fs::create_directory(dir / "other");
    std::ofstream(dir / "doc" / "farm.sdml") << "<simulation/>";
    std::ofstream(dir / "doc" / "old.txt") << "old";
    // The length argument keeps the embedded NUL and the bytes after it; a plain literal would
    // stop at the NUL.
    std::ofstream(dir / "doc" / "daily.db") << std::string("SQLite format 3\0rest", 20);
    // The two adjacent literals stop the hex escape \x7f from also taking the following E, which
    // is a hex digit. The name lib.bin says nothing about a program, so only the content can mark
    // it as one.
    std::ofstream(dir / "doc" / "lib.bin") << "\x7f"
                                              "ELF rest";
    std::ofstream(dir / "doc" / "error.log") << "errors";
    std::ofstream(dir / "other" / "notes.txt") << "notes";
    // link.txt sits inside the run folder but leads outside it, for the case where a link must be
    // refused rather than followed.
    fs::create_symlink(dir / "other" / "notes.txt", dir / "doc" / "link.txt");
    // Each variable's earlier value, or its absence, is saved before publishRunFiles changes it,
    // so TearDown can restore the process environment for later tests.
    for (const char* v : {RUN_DOCUMENT_VARIABLE, RUN_FOLDER_VARIABLE, RUN_KEPT_FILES_VARIABLE}) {
      const char* old = std::getenv(v);
      saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    // error.log exists and new.db does not yet; both are listed as files the run writes, and both
    // must be refused.
    publishRunFiles((dir / "doc" / "farm.sdml").string(),
                    {(dir / "doc" / "error.log").string(), (dir / "doc" / "new.db").string()});
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      // A variable that was unset before is removed again rather than set to an empty value.
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    // This overload reports failure through ec instead of throwing from TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(RunFiles, TheRunFolderIsTheDocumentsFolder) {
  EXPECT_EQ(runFolder(), (dir / "doc").string());
  EXPECT_EQ(TOSInterface::getEnvVariable(RUN_DOCUMENT_VARIABLE),
            (dir / "doc" / "farm.sdml").string());
  // A run without a document file: the current folder.
  publishRunFiles("", {});
  EXPECT_EQ(TOSInterface::getEnvVariable(RUN_FOLDER_VARIABLE), "");
  EXPECT_EQ(runFolder(), fs::current_path().string());
}

TEST_F(RunFiles, NamesInTheRunFolderAreAcceptedAndOthersRefusedSayingWhy) {
  const std::string program = TOSInterface::getAppDir(nullptr);
  struct Case {
    std::string name;
    std::string expected;  // the path, or "" when refused
    std::string why;
  } const cases[] = {
      {"gm.txt", (dir / "doc" / "gm.txt").string(), ""},
      {"old.txt", (dir / "doc" / "old.txt").string(), ""},  // an earlier report is replaced
      {"sub\\..\\gm.txt", "", "\"..\""},
      {"../other/notes.txt", "", "\"..\""},
      {(dir / "other" / "notes.txt").string(), "", "outside the run folder"},
      {"link.txt", "", "symbolic link"},
      {"farm.sdml", "", "the document being run"},
      {"error.log", "", "a file the run writes itself"},
      {"new.db", "", "a file the run writes itself"},
      {"daily.db", "", "it is a database"},
      {"daily.db-wal", "", "belongs to a database"},
      {"lib.bin", "", "a program or a shared library"},
      {"manager.so", "", "named as a shared library"},
      {program + "/gm.txt", "", "outside the run folder"},
  };
  // For a refused name, the reason only has to contain the expected phrase. The name is streamed
  // so that a failing case identifies itself.
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(runOutputPath(c.name, why), c.expected) << c.name;
    if (c.expected.empty()) {
      EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }
  }
  // Reading notes.txt back shows that none of the refused names pointing outside the run folder
  // changed that file.
  std::string notes;
  std::getline(std::ifstream(dir / "other" / "notes.txt"), notes);
  EXPECT_EQ(notes, "notes");
}

TEST_F(RunFiles, FilesOfTheProgramFolderAreRefusedWhereverTheRunIs) {
  // A document kept beside the programs: nothing of that folder is replaced.
  const std::string program = TOSInterface::getAppDir(nullptr);
  // Publishing a document that sits in the program folder makes that folder the run folder. Even a
  // new name there must still be refused, with the program folder as the reason.
  publishRunFiles(program + "/farm.sdml", {});
  std::string why;
  EXPECT_EQ(runOutputPath("gm.txt", why), "");
  EXPECT_NE(why.find("program folder"), std::string::npos) << why;
  // protectedFileReason gives the same reason directly for any path in the program folder.
  EXPECT_NE(protectedFileReason(program + "/anything.txt").find("program folder"),
            std::string::npos);
}

TEST_F(RunFiles, TheResultsFolderIsTheUsersOwnAndOutlivesTheProcess) {
  const std::string saved = TOSInterface::getEnvVariable("TMPDIR");
  ::setenv("TMPDIR", dir.c_str(), 1);
  const std::string folder = userResultsFolder();
  // The folder name carries the user id and ends in a slash; for uid 1000 it is
  // dir/verdane-results-1000/.
  EXPECT_EQ(folder, (dir / ("verdane-results-" + std::to_string(::getuid()))).string() + "/");
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(outputsDatabasePath("daily.db"), folder + "daily.db");
  // A name with a folder part is left where it is, with backslashes turned into slashes, instead
  // of being moved into the results folder.
  EXPECT_EQ(outputsDatabasePath("sub\\daily.db"), "sub/daily.db");
  // Reports the program redirected there are the run's too.
  std::string why;
  // A path in the results folder is accepted although it lies outside the run folder.
  EXPECT_EQ(runOutputPath(folder + "gm.txt", why), folder + "gm.txt") << why;
  // Opened to others by hand: closed again.
  ::chmod(folder.c_str(), 0755);
  EXPECT_EQ(userResultsFolder(), folder);
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link in its place is refused, not followed.
  fs::remove_all(folder);
  // The folder string ends in a slash, so parent_path() yields the folder itself without the
  // slash, and the link takes the folder's exact place.
  fs::create_directory_symlink(dir / "other", fs::path(folder).parent_path());
  EXPECT_THROW(userResultsFolder(), std::runtime_error);
  fs::remove(fs::path(folder).parent_path());
  // The fixture saves only the three run variables, so TMPDIR is restored here. An empty saved
  // value is treated as unset.
  if (saved.empty())
    ::unsetenv("TMPDIR");
  else
    ::setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace vdn
