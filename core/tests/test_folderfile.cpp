// Files written through a folder's descriptor: what an existing name may be, what is refused,
// and that a name swapped for a link while files are written never leads a write outside.
#include "core/folderfile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace vdn {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Accepts a file whose first line is "mine".
std::string onlyMine(int fd, const std::string&) {
  // An empty return means the file is accepted; any other text is the reason for refusing it. An
  // empty file has an empty first line and is refused.
  return firstLineOf(fd) == "mine" ? std::string() : "it is not mine";
}

// Each test gets a fresh root holding run/sub and outside/victim.txt. All writes go through dir,
// the descriptor opened on run, so anything changed under outside shows that a write left the
// folder.
class FolderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vdnfolderfileXXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    root = fs::canonical(t);
    fs::create_directories(root / "run" / "sub");
    fs::create_directories(root / "outside");
    std::ofstream(root / "outside" / "victim.txt") << "the user's own file";
    std::string why;
    dir = openFolder((root / "run").string(), why);
    // An ASSERT failure in SetUp skips the test body, so dir is valid in every test.
    ASSERT_TRUE(dir) << why;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Names in the run folder other than the expected ones (temporaries left behind).
  std::vector<std::string> strays(const std::set<std::string>& expected) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(root / "run")) {
      const std::string leaf = e.path().filename().string();
      if (!expected.count(leaf)) found.push_back(leaf);
    }
    return found;
  }
  fs::path root;
  TFileDescriptor dir;
};

// Each case runs twice. replaceFileAt reports a refusal by throwing runtime_error, while
// openForRewriteAt returns an empty descriptor and puts the reason in why.
TEST_F(FolderFile, WhatAnExistingNameMayBe) {
  const fs::path run = root / "run";
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;  // what is at the name before the write
    std::string refusal;                        // "" when the write goes ahead
  } const cases[] = {
      {"new.txt", [](const fs::path&) {}, ""},
      {"mine.txt", [](const fs::path& p) { std::ofstream(p) << "mine\nold lines\n"; }, ""},
      {"other.txt", [](const fs::path& p) { std::ofstream(p) << "someone else's\n"; },
       "it is not mine"},
      {"empty.txt", [](const fs::path& p) { std::ofstream{p}; }, "it is not mine"},
      {"link.txt",
       [this](const fs::path& p) { fs::create_symlink(root / "outside" / "victim.txt", p); },
       "symbolic link"},
      {"folder.txt", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
      {"fifo.txt", [](const fs::path& p) { ::mkfifo(p.c_str(), 0644); }, "FIFO"},
      {std::string(255, 'x'), [](const fs::path&) {}, ""},
  };
  for (const bool rewrite : {false, true}) {
    for (const Case& c : cases) {
      const std::string leaf = c.name;
      const fs::path p = run / leaf;
      std::error_code ec;
      // Clears whatever an earlier pass left at the name before making this case's entry.
      fs::remove_all(p, ec);
      c.make(p);
      // symlink_status keeps the link case from being followed, so only a real regular file has
      // its old content kept for comparison.
      const std::string before = fs::is_regular_file(fs::symlink_status(p)) ? slurp(p) : "";
      std::string why;
      if (rewrite) {
        TFileDescriptor fd = openForRewriteAt(dir.get(), leaf, onlyMine, why);
        if (fd) {
          // The old "mine" file is longer than the 9 bytes written, so the exact content checked
          // below shows the rewrite descriptor starts with the file emptied.
          ASSERT_EQ(::write(fd.get(), "mine\nnew\n", 9), 9);
        }
        EXPECT_EQ(static_cast<bool>(fd), c.refusal.empty()) << leaf.substr(0, 20) << ": " << why;
      } else {
        try {
          replaceFileAt(dir.get(), leaf, "mine\nnew\n", onlyMine);
        } catch (const std::runtime_error& e) {
          why = e.what();
        }
      }
      SCOPED_TRACE(leaf.substr(0, 20) + (rewrite ? " rewritten" : " replaced"));
      if (c.refusal.empty()) {
        EXPECT_EQ(why, "");
        EXPECT_EQ(slurp(p), "mine\nnew\n");
      } else {
        EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        if (fs::is_regular_file(fs::symlink_status(p))) {
          EXPECT_EQ(slurp(p), before);
        }
      }
      fs::remove_all(p, ec);
    }
  }
  // The link case must never have reached the file outside, in either mode.
  EXPECT_EQ(slurp(root / "outside" / "victim.txt"), "the user's own file");
  // Only sub may remain, so neither mode left a temporary file behind.
  EXPECT_EQ(strays({"sub"}), std::vector<std::string>{});
}

TEST_F(FolderFile, AFileWithOtherNamesIsNotEmptiedInPlace) {
  // A second name for a file outside the folder must not let the write reach it.
  std::ofstream(root / "outside" / "marked.txt") << "mine\nkept\n";
  // The name inside run is a second hard link to a file outside. Its first line is "mine", yet the
  // rewrite is refused because of the extra link.
  fs::create_hard_link(root / "outside" / "marked.txt", root / "run" / "hard.txt");
  std::string why;
  EXPECT_FALSE(openForRewriteAt(dir.get(), "hard.txt", onlyMine, why));
  EXPECT_NE(why.find("hard links"), std::string::npos) << why;
  EXPECT_EQ(slurp(root / "outside" / "marked.txt"), "mine\nkept\n");
}

// openSubfolder accepts "" and "./sub/". It refuses a folder that is a symbolic link and a path
// that climbs above run with "..", whether or not missing folders are to be made. Making folders
// creates "new/er" inside run but nothing through the link or above run.
TEST_F(FolderFile, SubfoldersAreEnteredWithoutFollowingLinks) {
  fs::create_directory_symlink(root / "outside", root / "run" / "away");
  struct Case {
    const char* relative;
    bool make;  // missing folders made on the way
    bool opens;
  } const cases[] = {{"sub", false, true},        {"", false, true},
                     {"./sub/", false, true},     {"away", false, false},
                     {"sub/../..", false, false}, {"missing", false, false},
                     {"new/er", true, true},      {"away/new", true, false},
                     {"sub/../up", true, false}};
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(static_cast<bool>(openSubfolder(dir.get(), c.relative, why, c.make)), c.opens)
        << c.relative << ": " << why;
  }
  EXPECT_TRUE(fs::is_directory(root / "run" / "new" / "er"));
  EXPECT_FALSE(fs::exists(root / "outside" / "new")) << "made through the link";
  EXPECT_FALSE(fs::exists(root / "up"));
}

// The writer callback gets the temporary's descriptor and a reason string. Returning false makes
// replaceFileAt throw that reason, keep the old file and remove the temporary.
TEST_F(FolderFile, AWriterThatGivesUpLeavesTheOldFileAndNoTemporary) {
  std::ofstream(root / "run" / "report.txt") << "mine\nold\n";
  try {
    replaceFileAt(
        dir.get(), "report.txt",
        [](int fd, std::string& why) {
          EXPECT_EQ(::write(fd, "mine\nhalf", 9), 9);
          why = "the source ran dry";
          return false;
        },
        onlyMine);
    ADD_FAILURE() << "replaced";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the source ran dry");
  }
  EXPECT_EQ(slurp(root / "run" / "report.txt"), "mine\nold\n");
  EXPECT_EQ(strays({"sub", "report.txt"}), std::vector<std::string>{});
}

// readPlainFile refuses a FIFO without blocking on its open, and a link to /dev/zero is refused as
// a device. It also refuses a folder, a file over the byte limit, and a missing file with the
// system's "No such file" text; only the plain small file is read.
TEST_F(FolderFile, InputsThatAreNoPlainFileAreRefusedWithoutWaiting) {
  const fs::path fifo = root / "run" / "doc.sdml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::ofstream(root / "run" / "big.sdml") << std::string(2000, 'x');
  fs::create_symlink("/dev/zero", root / "run" / "zero.sdml");
  std::ofstream(root / "run" / "ok.sdml") << "<simulation/>";
  struct Case {
    fs::path path;
    std::string refusal;  // "" when read
  } const cases[] = {{fifo, "FIFO"},
                     {root / "run" / "zero.sdml", "device"},
                     {root / "run", "folder"},
                     {root / "run" / "big.sdml", "larger than 1000 bytes"},
                     {root / "run" / "none.sdml", "No such file"},
                     {root / "run" / "ok.sdml", ""}};
  for (const Case& c : cases) {
    std::string text, why;
    const bool read = readPlainFile(c.path.string(), 1000, text, why);
    EXPECT_EQ(read, c.refusal.empty()) << c.path;
    if (read) {
      EXPECT_EQ(text, "<simulation/>");
    } else {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << c.path << ": " << why;
    }
  }
}

// A name exchanged with a link to a file outside, over and over, while reports are written and
// logs rewritten under it: the file outside never changes and no temporary is left.
TEST_F(FolderFile, ANameSwappedForALinkNeverLeadsOutside) {
  const fs::path run = root / "run";
  std::ofstream(run / "report.txt") << "mine\n";
  std::ofstream(root / "outside" / "victim.txt") << "mine\nthe user's own file\n";
  const std::string victim = (root / "outside" / "victim.txt").string();
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  // The swapper works through the same folder descriptor as the writers, so its renames race the
  // writes directly.
  std::thread swapper([&] {
    const int d = dir.get();
    while (!stop) {
      // The link is put in the report's place and back; one a write replaced is made again.
      ::symlinkat(victim.c_str(), d, "lnk");
      // RENAME_EXCHANGE swaps the two names atomically, so for a moment "report.txt" is the link
      // to the file outside.
      if (::renameat2(d, "report.txt", d, "lnk", RENAME_EXCHANGE) == 0) ++swaps;
      ::renameat2(d, "report.txt", d, "lnk", RENAME_EXCHANGE);
      struct stat st {};
      // If "lnk" ends up holding a regular file, it is removed so the next loop can put a link
      // there again.
      if (::fstatat(d, "lnk", &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode))
        ::unlinkat(d, "lnk", 0);
    }
  });
  int written = 0, refused = 0;
  // Even iterations replace the report and odd ones rewrite it in place. A refusal is counted
  // rather than failed, since a swap may land at any step.
  for (int i = 0; i < 3000; ++i) {
    try {
      if (i % 2 == 0) {
        replaceFileAt(dir.get(), "report.txt", "mine\nrun " + std::to_string(i) + "\n", onlyMine);
      } else {
        std::string why;
        TFileDescriptor fd = openForRewriteAt(dir.get(), "report.txt", onlyMine, why);
        if (!fd) throw std::runtime_error(why);
        const std::string text = "mine\nlog " + std::to_string(i) + "\n";
        ASSERT_EQ(::write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
      }
      ++written;
    } catch (const std::runtime_error&) {
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  // At least one exchange and one write must have happened, or the race was not exercised.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(written, 0);
  std::printf("%ld swaps, %d written, %d refused\n", swaps.load(), written, refused);
  // Whatever order the swaps and writes took, the file outside keeps its content.
  EXPECT_EQ(slurp(root / "outside" / "victim.txt"), "mine\nthe user's own file\n");
  // Only the expected names remain, so no temporary survived a refused or raced write.
  EXPECT_EQ(strays({"sub", "report.txt", "lnk"}), std::vector<std::string>{});
}

}  // namespace
}  // namespace vdn
