// The main window's decisions without a window: the kinds of files it opens and why one does
// not, the private file View SDML writes, tiles, placements, Window menu captions, library
// questions that need no answer, the runs the results window lists, reading a whole file, the
// order of the exit's questions, the names of new and chosen files, the repository panel's
// share and the texts of refusals and questions.
#include "gui/mainfrmrules.h"

#include "core/osinterface.h"
#include "core/proclist.h"
#include "gui/cwsim.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Only the last suffix of the file name decides the kind, and case is ignored: ".CWS" and ".Cwb"
// match like ".vds" and ".vdl". A suffix on a folder ("/d.vds/farm") or before another suffix
// ("farm.vds.bak") gives Unknown.
TEST(MainFormRules, TheKindOfAFileIsItsSuffix) {
  const struct {
    const char* path;
    TOpenKind kind;
  } cases[] = {
      {"/d/farm.vds", TOpenKind::Document},    {"/d/FARM.CWS", TOpenKind::Document},
      {"/d/list.vdl", TOpenKind::Batch},       {"/d/list.Cwb", TOpenKind::Batch},
      {"/d/farm.sffl", TOpenKind::FarmSystem}, {"/d/run.sdml", TOpenKind::Script},
      {"/d/run.SIM", TOpenKind::Script},       {"/d/notes.txt", TOpenKind::Unknown},
      {"/d/farm", TOpenKind::Unknown},         {"/d.vds/farm", TOpenKind::Unknown},
      {"/d/farm.vds.bak", TOpenKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(openKindForFile(c.path), c.kind) << c.path;
}

// An empty reason means the file can be opened. A link to a real file opens, while a link to a
// file never made reads as missing, like an absent file or an empty path. A folder or a device is
// refused as not regular.
TEST(MainFormRules, WhyAFileDoesNotOpen) {
  // The folder name ends with a separator, so names are appended to it directly.
  const std::string dir = makePrivateTempSubfolder("openreason");
  std::ofstream(dir + "farm.vds") << "x";
  fs::create_directory(dir + "folder.vds");
  fs::create_symlink(dir + "farm.vds", dir + "link.vds");
  fs::create_symlink(dir + "gone.vds", dir + "dangling.vds");
  const struct {
    std::string path, why;
  } cases[] = {
      {dir + "farm.vds", ""},
      {dir + "link.vds", ""},
      {dir + "gone.vds", "File does not exist"},
      {dir + "dangling.vds", "File does not exist"},
      {"", "File does not exist"},
      {dir + "folder.vds", "Not a regular file"},
      {"/dev/null", "Not a regular file"},
  };
  for (const auto& c : cases) EXPECT_EQ(cannotOpenReason(c.path), c.why) << c.path;
  // A file its reader may not read gives the system's reason (only a user who is not the
  // superuser is refused).
  if (::geteuid() != 0) {
    ::chmod((dir + "farm.vds").c_str(), 0);
    // The expected text is the system's own message for EACCES, not a fixed string, so it follows
    // the platform's wording.
    EXPECT_EQ(cannotOpenReason(dir + "farm.vds"), std::strerror(EACCES));
  }
  // The refusal text joins a heading, the path and the reason with CRLF, with a blank line before
  // the reason.
  EXPECT_EQ(cannotOpenText("/d/x.vds", "File does not exist"),
            "Cannot open file\r\n/d/x.vds\r\n\r\nFile does not exist");
  fs::remove_all(dir);
}

// writeNewPrivateFile must create the file itself with owner-only read and write, and must refuse
// rather than reuse anything already at the path.
TEST(MainFormRules, APrivateFileIsNewAndOnlyTheOwners) {
  const std::string dir = makePrivateTempSubfolder("private");
  const std::string file = dir + "view.sdml";
  ASSERT_TRUE(writeNewPrivateFile(file, "<simulation/>"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the permission bits are compared, so the file-type bits in st_mode do not matter.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str(), "<simulation/>");
  // Never over a file that is there, nor through a link.
  EXPECT_FALSE(writeNewPrivateFile(file, "other"));
  // The link points at a name that does not exist yet, so following it would create "target".
  fs::create_symlink(dir + "target", dir + "link.sdml");
  EXPECT_FALSE(writeNewPrivateFile(dir + "link.sdml", "other"));
  // "target" is still absent, which shows the refused write did not pass through the link.
  EXPECT_FALSE(fs::exists(dir + "target"));
  // A missing parent folder fails the write, and no folders are made for it.
  EXPECT_FALSE(writeNewPrivateFile(dir + "no/such/folder.sdml", "x"));
  fs::remove_all(dir);
}

// Children fill a grid row by row: one takes the whole area, two sit side by side at 400 each, and
// three use two columns and two rows of 400 by 300, the third starting at y=300. A TRect here is
// left, top, width, height.
TEST(MainFormRules, TilesFillTheArea) {
  const struct {
    int width, height;
    std::vector<TSize> least;
    std::vector<TRect> tiles;
  } cases[] = {
      {800, 600, {}, {}},
      {800, 600, {{10, 10}}, {{0, 0, 800, 600}}},
      {800, 600, {{10, 10}, {10, 10}}, {{0, 0, 400, 600}, {400, 0, 400, 600}}},
      {800,
       600,
       {{10, 10}, {10, 10}, {10, 10}},
       {{0, 0, 400, 300}, {400, 0, 400, 300}, {0, 300, 400, 300}}},
      // A child that cannot be that small keeps its least size and overlaps.
      {800, 600, {{500, 10}, {10, 700}}, {{0, 0, 500, 600}, {400, 0, 400, 700}}},
      {1, 1, {{0, 0}, {0, 0}}, {{0, 0, 1, 1}, {1, 0, 1, 1}}},
  };
  // The child count identifies the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(tileRects(c.width, c.height, c.least), c.tiles) << c.least.size();
  // Five children: three columns, two rows.
  const auto five = tileRects(900, 600, std::vector<TSize>(5));
  ASSERT_EQ(five.size(), 5u);
  EXPECT_EQ(five[4], (TRect{300, 300, 300, 300}));
}

// The saved corners left, top, right, bottom become a TRect of left, top, width and height. For
// example, 100,50,900,650 gives 800 by 600 at (100, 50).
TEST(MainFormRules, APlacementComesOntoThisScreen) {
  const TRect area{0, 0, 1024, 768};
  const struct {
    int left, top, right, bottom;
    TRect at;
  } cases[] = {
      {100, 50, 900, 650, {100, 50, 800, 600}},
      {2000, 1500, 2800, 2100, {223, 167, 800, 600}},  // from a larger screen: pulled back
      {-300, -200, 500, 400, {0, 0, 800, 600}},
      {0, 0, 5000, 4000, {0, 0, 1024, 768}},  // no larger than the area
      {10, 10, 20, 20, {10, 10, 200, 150}},   // no smaller than 200 by 150
  };
  // In the second case, an 800-by-600 window saved at (2000, 1500) is moved to left 223 = 1024 -
  // 800 - 1 and top 167 = 768 - 600 - 1.
  for (const auto& c : cases)
    EXPECT_EQ(placementOnScreen(c.left, c.top, c.right, c.bottom, area), c.at) << c.left;
  // When the area does not start at the origin, a window at (0, 0) moves to the area's corner
  // (100, 30) and keeps its size.
  EXPECT_EQ(placementOnScreen(0, 0, 800, 600, {100, 30, 1024, 738}), (TRect{100, 30, 800, 600}));
}

// The index counts from zero. Indices 0 to 8 get an accelerator "&1" to "&9", and the tenth gets
// none. Every "[*]" marker, Qt's modified-window placeholder, is removed wherever it appears.
TEST(MainFormRules, WindowMenuCaptions) {
  EXPECT_EQ(windowMenuCaption(0, "/d/farm.vds[*]"), "&1 /d/farm.vds");
  EXPECT_EQ(windowMenuCaption(8, "Batch"), "&9 Batch");
  EXPECT_EQ(windowMenuCaption(9, "Tenth[*]"), "Tenth");
  EXPECT_EQ(windowMenuCaption(1, "a[*]b[*]"), "&2 ab");
}

// Only a question whose original date reads "(no date)" is treated as needing no answer. A real
// date still asks.
TEST(MainFormRules, PlaceholderDatesNeedNoAnswer) {
  EXPECT_TRUE(libraryQuestionNeedsNoAnswer("Weather changed.\r\nOriginal: (no date)\r\nNow: x"));
  EXPECT_FALSE(libraryQuestionNeedsNoAnswer("Weather changed.\r\nOriginal: 01/01/2020"));
}

TEST(MainFormRules, ResultRunsOfADocument) {
  TCWSimulation plain;
  EXPECT_TRUE(resultRuns(plain).empty());
}

// The helper sets `any` when a simulation, browser or batch child is active. The models window is
// not one of those, so its case sets `any` and `models` by hand.
TEST(MainFormRules, CommandsFollowTheActiveChild) {
  const auto child = [](bool sim, bool browser, bool batch, bool selected, bool script,
                        bool running) {
    TActiveChild a;
    a.any = sim || browser || batch;
    a.simulation = sim;
    a.browser = browser;
    a.batch = batch;
    a.modelSelected = selected;
    a.managerScriptShowing = script;
    a.running = running;
    return a;
  };
  const struct {
    const char* what;
    TActiveChild active;
    TMenuState state;
  } cases[] = {
      {"nothing",
       child(false, false, false, false, false, false),
       {false, false, false, false, false, false, false, "&Run"}},
      {"simulation",
       child(true, false, false, false, false, false),
       {true, true, true, false, false, false, true, "&Run"}},
      {"simulation, component, script",
       child(true, false, false, true, true, false),
       {true, true, true, true, false, true, true, "&Run"}},
      {"running simulation",
       child(true, false, false, false, false, true),
       {true, true, true, false, false, false, true, "S&top"}},
      {"browser",
       child(false, true, false, false, false, false),
       {true, false, false, true, true, false, false, "&Run"}},
      {"batch",
       child(false, false, true, false, false, false),
       {true, false, false, false, false, false, false, "&Run"}},
      {"models window",
       [&] {
         TActiveChild a = child(false, false, false, false, false, false);
         a.any = a.models = true;
         return a;
       }(),
       {false, false, false, true, false, false, false, "&Run"}},
  };
  // The run caption becomes "S&top" only while the active simulation runs. With nothing active,
  // every flag is off.
  for (const auto& c : cases) EXPECT_EQ(menuState(c.active), c.state) << c.what;
}

// A main window whose children and repository answer as a case says, noting what the exit
// asks and does.
class TScriptedExit : public TExitParts {
 public:
  // `kinds`: 's' simulation, 'b' batch, 'o' other; `refuse`: the step that says no ("ask 1",
  // "repository", "settle 0", "close"); `repository`: one is open.
  TScriptedExit(std::string kinds, std::string refuse, bool repository)
      : FKinds(std::move(kinds)), FRefuse(std::move(refuse)), FRepository(repository) {}
  // Each letter of `kinds` becomes one child, in order. Any letter other than 's' or 'b' is Other.
  std::vector<TChild> children() override {
    std::vector<TChild> out;
    for (char k : FKinds)
      out.push_back(k == 's' ? TChild::Simulation : k == 'b' ? TChild::Batch : TChild::Other);
    return out;
  }
  // Simulation and batch questions log the same "ask i" step, so a refusal of "ask 1" applies to
  // whichever kind is at index 1.
  bool askSimulation(std::size_t i) override { return step("ask " + std::to_string(i)); }
  bool askBatch(std::size_t i) override { return step("ask " + std::to_string(i)); }
  bool hasRepository() override { return FRepository; }
  bool askRepository() override { return step("repository"); }
  bool settleSimulation(std::size_t i) override { return step("settle " + std::to_string(i)); }
  bool closeAll() override { return step("close"); }
  // Keeping a window open is only logged. Its answer is not used.
  void keepOpen(std::size_t i) override { step("keep " + std::to_string(i)); }
  void saveLayout() override { step("layout"); }
  std::string log;

 private:
  // Every step is appended to a comma-separated log. Each step says yes unless its name equals
  // FRefuse, so an empty FRefuse refuses nothing.
  bool step(const std::string& what) {
    log += (log.empty() ? "" : ", ") + what;
    return what != FRefuse;
  }
  std::string FKinds, FRefuse;
  bool FRepository;
};

// In the log, runExit asks each simulation and batch child in order and skips others. It then asks
// the repository if one is open, unless the exit came from a termination request. Next it settles
// only the simulation children, then calls closeAll and saveLayout, and it returns true only after
// both succeed. On a refusal, the windows that answered are kept, simulations before batches, and
// nothing closes.
TEST(MainFormRules, TheExitAsksEveryWindowBeforeAnyCloses) {
  const struct {
    const char* kinds;
    const char* refuse;
    bool repository, onSignal, ends;
    const char* log;
  } cases[] = {
      {"", "", false, false, true, "close, layout"},
      {"", "", true, false, true, "repository, close, layout"},
      {"sbo", "", true, false, true,
       "ask 0, ask 1, repository, settle 0, close, layout"},
      {"ss", "", false, false, true, "ask 0, ask 1, settle 0, settle 1, close, layout"},
      // The window that cancelled is not kept: it never answered.
      {"ss", "ask 0", true, false, false, "ask 0"},
      {"ss", "ask 1", true, false, false, "ask 0, ask 1, keep 0"},
      {"sb", "ask 1", false, false, false, "ask 0, ask 1, keep 0"},
      // Simulation windows are kept before batch windows, whatever their order.
      {"bss", "ask 2", false, false, false, "ask 0, ask 1, ask 2, keep 1, keep 0"},
      {"sb", "repository", true, false, false, "ask 0, ask 1, repository, keep 0, keep 1"},
      // A termination request asks no repository, even one that would refuse.
      {"s", "repository", true, true, true, "ask 0, settle 0, close, layout"},
      {"s", "repository", false, false, true, "ask 0, settle 0, close, layout"},
      // A cancelled save keeps the windows already saved too, and closes nothing.
      {"sbs", "settle 2", false, false, false,
       "ask 0, ask 1, ask 2, settle 0, settle 2, keep 0, keep 2, keep 1"},
      {"sb", "close", false, false, false, "ask 0, ask 1, settle 0, close, keep 0, keep 1"},
  };
  // A fresh scripted object per case keeps each log separate.
  for (const auto& c : cases) {
    TScriptedExit parts(c.kinds, c.refuse, c.repository);
    EXPECT_EQ(runExit(parts, c.onSignal), c.ends) << c.kinds << " / " << c.refuse;
    EXPECT_EQ(parts.log, c.log) << c.kinds << " / " << c.refuse;
  }
}

// readFileText returns the bytes unchanged, CRLF and NUL included. It reports success for an empty
// file and failure for a missing one.
TEST(MainFormRules, AWholeFileIsRead) {
  const std::string dir = makePrivateTempSubfolder("readtext");
  // The explicit length 11 (3 + 2 + 1 + 5) keeps the embedded NUL and the text after it.
  // Constructing from the literal alone would stop at the NUL.
  const std::string text("<a>\r\n\0b</a>", 11);
  std::ofstream(dir + "farm.vds", std::ios::binary) << text;
  // Opening the stream creates an empty file.
  std::ofstream(dir + "empty.vds");
  const struct {
    std::string path, text;
    bool ok;
  } cases[] = {
      {dir + "farm.vds", text, true},
      {dir + "empty.vds", "", true},
      {dir + "gone.vds", "", false},
  };
  for (const auto& c : cases) {
    // The flag starts as the opposite of the expected value, so each case proves readFileText
    // really set it.
    bool ok = !c.ok;
    EXPECT_EQ(readFileText(c.path, &ok), c.text) << c.path;
    EXPECT_EQ(ok, c.ok) << c.path;
  }
  fs::remove_all(dir);
}

// The suffix is added only when the file name part has no dot. A dot in a folder name is ignored,
// "farm." still gets ".vds" (giving "farm..vds"), a leading-dot name such as ".hidden" is kept,
// and an empty name stays empty.
TEST(MainFormRules, NamesOfNewAndChosenFiles) {
  EXPECT_EQ(untitledTitle(1), "Untitled-1");
  EXPECT_EQ(untitledTitle(12), "Untitled-12");
  const struct {
    const char* chosen;
    const char* saved;
  } cases[] = {
      {"/d/farm", "/d/farm.vds"},         {"/d/farm.vds", "/d/farm.vds"},
      {"/d/farm.sdml", "/d/farm.sdml"},   {"/d/farm.", "/d/farm..vds"},
      {"/d.x/farm", "/d.x/farm.vds"},     {"farm", "farm.vds"},
      {"/d/.hidden", "/d/.hidden"},       {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withDefaultSuffix(c.chosen, ".vds"), c.saved) << c.chosen;
}

// The split is main part and panel. A closed panel gives {1, 0}. An open panel with no height, or
// a negative one, takes 200 of 800. A requested 700 is cut to 600, so the main part keeps 200.
// Totals of 0 and 3 leave the panel nothing.
TEST(MainFormRules, TheRepositoryPanelsShare) {
  const struct {
    bool open;
    int total, panelHeight;
    TRepositorySplit split;
  } cases[] = {
      {false, 800, 300, {1, 0}},  {true, 800, 0, {600, 200}},   {true, 800, 300, {500, 300}},
      {true, 800, 700, {200, 600}}, {true, 800, -5, {600, 200}}, {true, 0, 0, {1, 0}},
      {true, 3, 0, {3, 0}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(repositorySplit(c.open, c.total, c.panelHeight), c.split)
        << c.open << " " << c.total << " " << c.panelHeight;
}

// Refusals upper-case the file and tab names. The mismatch question lists the names one per line
// with a bare carriage return, while the upgrade question uses CRLF.
TEST(MainFormRules, TextsOfRefusalsAndQuestions) {
  const struct {
    std::string text, expected;
  } cases[] = {
      {alreadyInstalledText("cashbook.so", "Standard"),
       "CASHBOOK.SO already exists on the STANDARD tab!"},
      {cannotLoadModelText("/lib/Crop.so"), "/LIB/CROP.SO cannot be loaded as a Verdane model!"},
      {resultsMismatchQuestion({"Farm one"}),
       "You have changed the settings for Farm one\rand the results will not match the current "
       "input values.\r\rDo you want to continue to show the results?"},
      {resultsMismatchQuestion({"A", "B"}),
       "You have changed the settings for A\rB\rand the results will not match the current "
       "input values.\r\rDo you want to continue to show the results?"},
      {upgradedQuestion("/d/farm.bak"),
       "The simulation has been upgraded and a backup copy stored as \r\n\r\n/d/farm.bak\r\n\r\n"
       "Do you want to open the upgraded simulation now?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace vdn
