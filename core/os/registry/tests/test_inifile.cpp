/*
 * Tests TIniFile on a sample file in the test data folder, on a missing path and on a folder, and
 * on files in fresh temporary folders. The sample checks case-blind lookup of sections and keys,
 * quoted values, defaults and integer parsing. The other tests share one file between two objects
 * or two processes and check that each read and write follows what the other copy wrote.
 */
#include "core/os/registry/inifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace vdn;

namespace {

TEST(IniFile, ReadsSectionsKeysAndValues) {
  TIniFile ini(std::string(VDN_TEST_DATA) + "/sample.ini");
  // Sections come back in file order with the case they were written in, while lookups such as
  // sectionExists below ignore case.
  EXPECT_EQ(ini.readSections(),
            (std::vector<std::string>{"paddock.process", "Clock.Tick", "quoted"}));
  EXPECT_TRUE(ini.sectionExists("PADDOCK.Process"));
  EXPECT_EQ(ini.readSection("paddock.process"),
            (std::vector<std::string>{"include", "order", "note"}));
  EXPECT_EQ(ini.readString("Paddock.Process", "NOTE", "-"), "two words");
  // The expected value keeps its leading and trailing spaces.
  EXPECT_EQ(ini.readString("quoted", "value", "-"), " padded ");
  EXPECT_EQ(ini.readString("quoted", "absent", "dflt"), "dflt");
  EXPECT_EQ(ini.readString("absent", "value", "dflt"), "dflt");
  EXPECT_FALSE(ini.valueExists("quoted", "commented"));

  // Each case is read with its own default: keys that don't parse as integers (junk, huge, empty)
  // or are missing return def unchanged.
  struct Case {
    const char* section;
    const char* key;
    int32_t def;
    int32_t expected;
  } cases[] = {
      {"paddock.process", "order", -1, 20}, {"paddock.process", "include", 0, 1},
      {"clock.tick", "order", 0, -3},  // the first of two equal keys
      {"clock.tick", "hex", 0, 255},        {"clock.tick", "dollar", 0, 16},
      {"clock.tick", "junk", 9, 9},         {"clock.tick", "huge", 9, 9},
      {"clock.tick", "empty", 9, 9},        {"clock.tick", "missing", 4, 4},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.readInteger(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.readBool("paddock.process", "include", false));
  EXPECT_FALSE(ini.readBool("clock.tick", "zero", true));
  EXPECT_TRUE(ini.readBool("clock.tick", "missing", true));
}

TEST(IniFile, MissingFileReadsEmptyUnreadableFails) {
  TIniFile none("/nonexistent/folder/sequence.ini");
  EXPECT_TRUE(none.readSections().empty());
  EXPECT_EQ(none.readInteger("a.b", "order", 5), 5);
  // A missing file reads as empty, but a path naming a folder raises at construction.
  EXPECT_THROW(TIniFile(std::string(VDN_TEST_DATA)), TIniFileError);  // a folder
}

// A file of its own in a fresh folder.
std::string freshIni(const char* name) {
  // mkdtemp overwrites the X's in tmpl with a unique suffix; on failure the file goes straight
  // into /tmp.
  char tmpl[] = "/tmp/vdn-ini-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  return std::string(dir ? dir : "/tmp") + "/" + name;
}

TEST(IniFile, TwoProgramsWritingOneFileKeepEachOthersKeys) {
  const std::string file = freshIni("verdane.ini");
  TIniFile ini(file);
  ini.writeString("default", "shared", "first");
  // Both programs start from the same copy of the file, then write their own keys at once.
  constexpr int kWrites = 200;
  // After fork both processes hold the same in-memory copy of the file, so the final counts of 200
  // for each key show that neither process's writes dropped the other's key.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const char* own = child == 0 ? "child" : "parent";
  bool wrote = true;
  for (int i = 1; i <= kWrites; ++i) {
    try {
      ini.writeInteger("default", own, i);
    } catch (const TIniFileError&) {
      wrote = false;
    }
  }
  // _exit skips the test framework's teardown in the child; the exit status reports whether any
  // write threw.
  if (child == 0) ::_exit(wrote ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(wrote);
  const TIniFile after(file);
  EXPECT_EQ(after.readInteger("default", "child", 0), kWrites);
  EXPECT_EQ(after.readInteger("default", "parent", 0), kWrites);
  EXPECT_EQ(after.readString("default", "shared", "-"), "first");
  // This program's copy reads the other's key too.
  EXPECT_EQ(ini.readInteger("default", "child", 0), kWrites);
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

TEST(IniFile, ReadsAndWritesFollowWhatAnotherCopyWrote) {
  const std::string file = freshIni("settings.ini");
  // Two objects on one file take turns writing and reading, so a stale copy in either would fail a
  // check.
  TIniFile a(file), b(file);
  a.writeString("one", "k", "1");
  EXPECT_EQ(b.readString("one", "k", "-"), "1");
  EXPECT_TRUE(b.sectionExists("one"));
  b.writeString("two", "k", "2");
  a.eraseSection("two");
  EXPECT_FALSE(b.sectionExists("two"));
  b.deleteKey("one", "k");
  EXPECT_EQ(a.readString("one", "k", "-"), "-");
  a.writeString("one", "j", "3");
  EXPECT_EQ(b.readSections(), (std::vector<std::string>{"one"}));
  EXPECT_EQ(b.readSection("one"), (std::vector<std::string>{"j"}));
  std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}

}  // namespace
