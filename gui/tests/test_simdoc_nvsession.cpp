// The per-user settings file: defaults of a fresh file, the history, string lists, switches
// that count only when exactly 1, placements, and a working folder that cannot be read.
#include "gui/nvsession.h"

#include "core/osinterface.h"
#include "guitestutil.h"
#include "core/os/registry/inifile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;

std::string freshFolder() { return makePrivateTempSubfolder("nvsession"); }

// Binary mode writes each "\n" as a single byte, so the settings text on disk is exactly the
// string given.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// freshFolder returns a path ending in a separator, which is why the default paths below are the
// folder with a file name appended.
TEST(SimdocSettings, FreshFileGivesTheDefaults) {
  const std::string dir = freshFolder();
  // The arguments are the settings file name and the working folder; the file need not exist yet.
  TNVSession s("verdane.ini", dir);
  EXPECT_EQ(s.WorkingPath(), dir);
  EXPECT_EQ(s.MaxSimsInMemory(), 10);
  EXPECT_TRUE(s.getAddManager());
  EXPECT_TRUE(s.getAddOutput());
  EXPECT_FALSE(s.ShowEmptyBranches());
  EXPECT_FALSE(s.ManagerLogging());
  EXPECT_EQ(s.getTextEditor(), "xdg-open");
  EXPECT_EQ(s.OstraPath(), "/opt/ostra");
  EXPECT_EQ(s.CondorRequirements(), "(OpSys == \"LINUX\") && (Arch == \"X86_64\")");
  EXPECT_EQ(s.FilesInHistory(), 5);
  EXPECT_EQ(s.getDefaultTab(), "Standard");
  EXPECT_EQ(s.DlgChrtWidth(), 606);
  EXPECT_EQ(s.DlgChrtHeight(), 450);
  EXPECT_EQ(s.DlgChrtTreeWidth(), 200);
  EXPECT_EQ(s.getLastSavePath(), dir);
  EXPECT_EQ(s.DefErrorFilePath(), dir + "error.log");
  EXPECT_EQ(s.DefLogFilePath(), dir + "trace.log");
  EXPECT_EQ(s.CustomReposFilename(), dir + "custom_repos.vdr");
  EXPECT_TRUE(s.ShowRunErrorLog());
  EXPECT_TRUE(s.TraceMsgDetails());
  EXPECT_FALSE(s.getShowPubEventInits());
  // A column with no stored entry is shown by default.
  EXPECT_TRUE(s.getShowInitColumn(3));
  EXPECT_TRUE(s.CondorRunAnalysis());
  EXPECT_EQ(s.TraceStart(), 0.0);
  EXPECT_TRUE(s.GetHistoryList().empty());
  // Nothing was written: the file appears only with the first write.
  EXPECT_FALSE(TOSInterface::fileExists(dir + "verdane.ini"));
}

TEST(SimdocSettings, WorkingFolderIsMadeOneLevelDeep) {
  const std::string dir = freshFolder() + "Verdane/";
  { TNVSession s("verdane.ini", dir); }
  struct stat st {};
  // The Verdane/ level, missing before, now exists because constructing the session created it.
  EXPECT_EQ(::stat(dir.c_str(), &st), 0);
  // Two missing levels are not created; construction throws instead.
  EXPECT_THROW(TNVSession("verdane.ini", freshFolder() + "a/b/"), std::runtime_error);
}

TEST(SimdocSettings, ValuesSurviveANewSession) {
  const std::string dir = freshFolder();
  {
    // The inner scope ends this session before a second one opens the same file.
    TNVSession s("verdane.ini", dir);
    s.setMaxSimsInMemory(3);
    // The leading and trailing spaces must survive the file unchanged.
    s.setTextEditor("  /usr/bin/my editor  ");
    s.setAddManager(false);
    // Stored as a day number. The file holds it as text, with the 0.5-day fraction shown as
    // 12:00:00.
    s.setTraceStart(36526.5);  // 2000-01-01 12:00:00
    s.setShowInitColumn(2, false);
    s.setReportColWidth(4, 77);
  }
  TNVSession s("verdane.ini", dir);
  EXPECT_EQ(s.MaxSimsInMemory(), 3);
  EXPECT_EQ(s.getTextEditor(), "  /usr/bin/my editor  ");
  EXPECT_FALSE(s.getAddManager());
  EXPECT_DOUBLE_EQ(s.TraceStart(), 36526.5);
  EXPECT_FALSE(s.getShowInitColumn(2));
  EXPECT_TRUE(s.getShowInitColumn(1));
  EXPECT_EQ(s.getReportColWidth(4), 77);
  const std::string text = readFile(dir + "verdane.ini");
  EXPECT_NE(text.find("starttrace=2000-01-01 12:00:00"), std::string::npos) << text;
  // Booleans are written as 0 or 1.
  EXPECT_NE(text.find("addmanager=0"), std::string::npos) << text;
}

// The same text is given to three switches. Manager logging counts only when the value is exactly
// "1". addmanager takes any non-zero number, so "2" is on. An unreadable word such as "yes" leaves
// each switch at its default: off for logging, on for the other two.
TEST(SimdocSettings, SwitchesThatCountOnlyWhenExactlyOne) {
  struct Case {
    const char* text;
    bool managerLogging, addManager, showErrorLog;
  } cases[] = {
      {"1", true, true, true},
      {"2", false, false, true},  // a plain Boolean takes any non-zero value
      {"0", false, false, false},
      {"yes", false, true, true},  // unreadable: the defaults
  };
  for (const Case& c : cases) {
    // Each case gets its own folder, so no case reads another case's file.
    const std::string dir = freshFolder();
    writeFile(dir + "verdane.ini", std::string("[Manager]\nlogging=") + c.text +
                                       "\n[newsim]\naddmanager=" + c.text +
                                       "\n[default]\nshowerrorlog=" + c.text + "\n");
    TNVSession s("verdane.ini", dir);
    EXPECT_EQ(s.ManagerLogging(), c.managerLogging) << c.text;
    EXPECT_EQ(s.getAddManager(), c.addManager) << c.text;
    EXPECT_EQ(s.ShowRunErrorLog(), c.showErrorLog) << c.text;
  }
}

TEST(SimdocSettings, UnreadableDateTimeGivesTheDefault) {
  const std::string dir = freshFolder();
  writeFile(dir + "verdane.ini",
            "[default]\nstarttrace=31/12/2000\nendtrace=2001-02-30 00:00:00\n");
  TNVSession s("verdane.ini", dir);
  // Both unreadable values fall back to the default of 0.
  EXPECT_EQ(s.TraceStart(), 0.0);
  EXPECT_EQ(s.TraceEnd(), 0.0);
}

// The history holds at most five names, the newest first. An added name already present moves to
// the front, and the match ignores letter case while keeping the new spelling. An empty name
// leaves the list as it was.
TEST(SimdocSettings, HistoryCases) {
  struct Case {
    const char* name;
    std::vector<std::string> before;
    const char* add;
    std::vector<std::string> after;
  } cases[] = {
      {"sixth drops the oldest", {"a", "b", "c", "d", "e"}, "f", {"f", "a", "b", "c", "d"}},
      {"known one moves to the front", {"a", "b", "c", "d", "e"}, "d", {"d", "a", "b", "c", "e"}},
      {"letter case of the new name",
       {"/x/One.vds", "/x/two.vds"},
       "/x/TWO.vds",
       {"/x/TWO.vds", "/x/One.vds"}},
      {"into an empty list", {}, "a", {"a"}},
      {"empty name changes nothing", {"a", "b"}, "", {"a", "b"}},
  };
  for (const Case& c : cases) {
    const std::string dir = freshFolder();
    std::string ini = "[Menu]\n";
    // The history is stored under [Menu] with keys 0, 1, 2 and so on, in list order.
    for (std::size_t i = 0; i < c.before.size(); ++i)
      ini += std::to_string(i) + "=" + c.before[i] + "\n";
    writeFile(dir + "verdane.ini", ini);
    {
      TNVSession s("verdane.ini", dir);
      s.AddHistory(c.add);
      EXPECT_EQ(s.GetHistoryList(), c.after) << c.name;
    }
    // A new session on the same file must see the changed list, so AddHistory's result reached the
    // file.
    TNVSession again("verdane.ini", dir);
    EXPECT_EQ(again.GetHistoryList(), c.after) << c.name;
  }
}

TEST(SimdocSettings, HistoryStopsAtTheFirstEmptyEntryAndTheCount) {
  const std::string dir = freshFolder();
  // history_count=2 caps the list even though key 2 holds a name.
  writeFile(dir + "verdane.ini", "[default]\nhistory_count=2\n[Menu]\n0=a\n1=b\n2=c\n");
  TNVSession s("verdane.ini", dir);
  EXPECT_EQ(s.GetHistoryList(), (std::vector<std::string>{"a", "b"}));
  const std::string dir2 = freshFolder();
  // The empty key 1 ends the list, so c under key 2 is never read.
  writeFile(dir2 + "verdane.ini", "[Menu]\n0=a\n1=\n2=c\n");
  TNVSession s2("verdane.ini", dir2);
  EXPECT_EQ(s2.GetHistoryList(), (std::vector<std::string>{"a"}));
}

TEST(SimdocSettings, StringListsStopAtTheFirstMissingKey) {
  const std::string dir = freshFolder();
  // Key 1 is present but empty, so it is read as an empty string. Key 2 is missing, which ends the
  // list, so key 3 is never reached.
  writeFile(dir + "verdane.ini", "[cols]\n0=first\n1=\n3=fourth\n");
  TNVSession s("verdane.ini", dir);
  std::vector<std::string> v{"old"};
  // The list replaces the vector's old contents rather than appending to them.
  s.readStringList("cols", v);
  EXPECT_EQ(v, (std::vector<std::string>{"first", ""}));
  // Saving rewrites the whole section; the check further down shows the old key 3 removed.
  s.saveStringList("cols", {"x", "y", "z"});
  s.readStringList("cols", v);
  EXPECT_EQ(v, (std::vector<std::string>{"x", "y", "z"}));
  // The section is rewritten whole: the old key 3 is gone.
  EXPECT_EQ(readFile(dir + "verdane.ini").find("fourth"), std::string::npos);
}

TEST(SimdocSettings, PlacementOfAnEmptySectionAndBack) {
  const std::string dir = freshFolder();
  TNVSession s("verdane.ini", dir);
  // For a section with no entry, the window takes three quarters of the screen, centred. Left 200
  // = 1600 / 8, right 1400, width 1200 = 0.75 × 1600; top 100, bottom 700, height 600 = 0.75 ×
  // 800.
  TWindowPlacement p = s.RestorePlacement("MainForm", 1600, 800);
  EXPECT_EQ(p.showCmd, 1);
  EXPECT_EQ(p.minX, -1);
  EXPECT_EQ(p.minY, -1);
  EXPECT_EQ(p.left, 200);
  EXPECT_EQ(p.top, 100);
  EXPECT_EQ(p.right, 1400);
  EXPECT_EQ(p.bottom, 700);
  // Field order, as the checks below bear out: showCmd, minX, minY, maxX, maxY, left, top, right,
  // bottom.
  TWindowPlacement q{3, 1, 2, 3, 4, 10, 20, 30, 40};
  s.SavePlacement("MainForm", q);
  TWindowPlacement r = s.RestorePlacement("MainForm", 1600, 800);
  EXPECT_EQ(r.showCmd, 3);
  EXPECT_EQ(r.maxY, 4);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.right, 40);
}

TEST(SimdocSettings, ASettingsFileThatCannotBeReadCannotOpen) {
  // A folder in the place of the file cannot be read by anyone, root included.
  const std::string dir = freshFolder();
  // A folder created where the file should be; the session must throw with "Cannot open" and the
  // file name.
  ASSERT_EQ(::mkdir((dir + "verdane.ini").c_str(), 0700), 0);
  try {
    TNVSession s("verdane.ini", dir);
    ADD_FAILURE() << "opened a folder as the settings file";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open verdane.ini");
  }
}

TEST(SimdocSettings, UnreadableWorkingFolderCannotOpen) {
  // Root can read a folder of mode 0, so the test would prove nothing under root.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const std::string dir = freshFolder();
  writeFile(dir + "verdane.ini", "[Menu]\n0=a\n");
  // Mode 0 removes every right on the working folder, including the right to read the settings
  // file inside it.
  ASSERT_EQ(::chmod(dir.c_str(), 0), 0);
  try {
    TNVSession s("verdane.ini", dir);
    ADD_FAILURE() << "opened an unreadable folder";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open verdane.ini");
  }
  ::chmod(dir.c_str(), 0700);
}

// Each refused write throws TIniFileError: a value with a line break, a key with "=", and a
// section with "]". None of the three creates the file. Quotes in a value are stored and read back
// verbatim.
TEST(SimdocIniWriting, ValuesTheFileCannotHoldAreRefused) {
  const std::string dir = freshFolder();
  TIniFile ini(dir + "x.ini");
  EXPECT_THROW(ini.writeString("s", "k", "two\nlines"), TIniFileError);
  EXPECT_THROW(ini.writeString("s", "a=b", "v"), TIniFileError);
  EXPECT_THROW(ini.writeString("s]", "k", "v"), TIniFileError);
  EXPECT_FALSE(TOSInterface::fileExists(dir + "x.ini"));
  ini.writeString("s", "quoted", "\"q\"");
  TIniFile back(dir + "x.ini");
  EXPECT_EQ(back.readString("s", "quoted", ""), "\"q\"");
}

// With the folder made read-only (0500), writing the new value throws, and the file still reads
// the earlier "1". The folder's mode is restored before that read.
TEST(SimdocIniWriting, AFailedWriteKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes every folder";
  const std::string dir = freshFolder();
  TIniFile ini(dir + "x.ini");
  ini.writeString("s", "k", "1");
  ASSERT_EQ(::chmod(dir.c_str(), 0500), 0);
  EXPECT_THROW(ini.writeString("s", "k", "2"), TIniFileError);
  ::chmod(dir.c_str(), 0700);
  EXPECT_EQ(TIniFile(dir + "x.ini").readString("s", "k", ""), "1");
}

}  // namespace
}  // namespace vdn
