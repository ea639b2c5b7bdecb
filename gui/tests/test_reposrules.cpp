// The repository pane's item kinds, images, pages, write rights, lines and texts, its menu
// commands, and what its pages show of an item and take back from it, without a window.
#include "gui/reposrules.h"

#include "gui/cwclip.h"
#include "gui/repositem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

using K = TReposNodeKind;

// Each row gives a type string and a manager flag. Only the type string reaches reposKindOfType
// and reposMimeOfType, while the image and the page take the kind and the flag. So the two
// "component" rows share kind and mime but differ in the rest: the plain one gets the component
// image and the properties page, the manager one the manager image and the script page. An unknown
// or empty type gives K::None, the component mime, the closed-folder image and the repository
// page.
TEST(ReposPaneRules, ItemTypesKindsImagesAndPages) {
  const struct {
    const char* type;
    bool manager;
    K kind;
    const char* mime;
    int image;
    TReposPage page;
  } cases[] = {
      {"folder", false, K::Folder, kMimeCwReposFolder, kReposImgClosedFolder, TReposPage::notes},
      {"component", false, K::Component, kMimeCwComp, kReposImgComponent, TReposPage::properties},
      {"component", true, K::Component, kMimeCwComp, kReposImgManager, TReposPage::script},
      {"report", false, K::Report, kMimeCwReposReport, kReposImgReport, TReposPage::report},
      {"code", false, K::Code, kMimeCwCode, kReposImgCode, TReposPage::script},
      {"something", false, K::None, kMimeCwComp, kReposImgClosedFolder, TReposPage::repository},
      {"", false, K::None, kMimeCwComp, kReposImgClosedFolder, TReposPage::repository},
  };
  for (const auto& c : cases) {
    // The label names the row in a failure message, e.g. "component (manager)", since two rows
    // share a type.
    const std::string at = std::string(c.type) + (c.manager ? " (manager)" : "");
    EXPECT_EQ(reposKindOfType(c.type), c.kind) << at;
    EXPECT_STREQ(reposMimeOfType(c.type), c.mime) << at;
    EXPECT_EQ(reposItemImage(c.kind, c.manager), c.image) << at;
    EXPECT_EQ(reposPageFor(c.kind, c.manager), c.page) << at;
  }
}

// Each row holds the three arguments in call order, then the result. A failed load refuses writing
// in either repository, even when the standard one is writable. Otherwise the custom one is
// writable whatever stdWritable says, and the standard one only when stdWritable is set.
TEST(ReposPaneRules, WhichRepositoryMayBeChanged) {
  const struct {
    bool custom, loadFailed, stdWritable, want;
  } cases[] = {
      {true, false, false, true},   {true, true, true, false},  {false, false, true, true},
      {false, false, false, false}, {false, true, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposWritable(c.custom, c.loadFailed, c.stdWritable), c.want)
        << c.custom << c.loadFailed << c.stdWritable;
}

// A locked item allows no edits at all. Only an output component at the top level keeps dbname,
// title, cwsnam and kind fixed, and its interval stays editable. The same dbname becomes editable
// one level down, or in a component that is not an output one.
TEST(ReposPaneRules, InitValuesEditable) {
  const struct {
    bool locked, outputComp, topLevel;
    const char* name;
    bool want;
  } cases[] = {
      {false, false, true, "dbname", true}, {false, true, true, "dbname", false},
      {false, true, true, "title", false},  {false, true, true, "cwsnam", false},
      {false, true, true, "kind", false},   {false, true, true, "interval", true},
      {false, true, false, "dbname", true}, {true, false, true, "interval", false},
      {true, true, false, "dbname", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposInitEditable(c.locked, c.outputComp, c.topLevel, c.name), c.want)
        << c.name << c.locked << c.outputComp << c.topLevel;
}

// The editor split drops one trailing line end: "a\n" gives one line, "a\n\n" two and "\n" one
// empty line. It counts CR LF as one break, keeps a lone CR inside its line, and also breaks at
// the escaped multi-byte sequence between "a" and "b". Other multi-byte characters stay whole.
// Empty text gives no lines at all, not one empty line.
TEST(ReposPaneRules, LinesSplitAndJoined) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\nb", {"a", "b"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb", {"a\rb"}},
      {"a\xE2\x80\xA9"
       "b",
       {"a", "b"}},
      {"caf\xC3\xA9\nx", {"caf\xC3\xA9", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(reposEditorLines(c.text), c.lines) << c.text;

  // joinLines and joinLinesCRLF put their separator only between lines, so no lines give empty
  // text and one line comes back unchanged.
  const struct {
    std::vector<std::string> lines;
    const char* lf;
    const char* crlf;
  } joins[] = {{{}, "", ""}, {{"a"}, "a", "a"}, {{"a", "", "b"}, "a\n\nb", "a\r\n\r\nb"}};
  for (const auto& j : joins) {
    EXPECT_EQ(joinLines(j.lines), j.lf);
    EXPECT_EQ(joinLinesCRLF(j.lines), j.crlf);
    // Splitting a CR LF join gives the lines back. For example, {"a","","b"} becomes "a\r\n\r\nb"
    // and then three lines again, with the empty one kept.
    EXPECT_EQ(reposEditorLines(joinLinesCRLF(j.lines)), j.lines) << j.crlf;
  }
}

// The texts are compared word for word, including the space before the question mark in the delete
// question. The report text escapes the name's ampersand as &amp; but puts the plan text in
// unchanged.
TEST(ReposPaneRules, Texts) {
  EXPECT_EQ(reposLoadFailedMessage("/data/my.vdr", "line 3: bad tag"),
            "The repository /data/my.vdr could not be read completely (line 3: bad tag). The "
            "items read are shown; it is not saved over its file.");
  EXPECT_EQ(reposSaveQuestion(true), "Save changes to the standard repository?");
  EXPECT_EQ(reposSaveQuestion(false), "Do you want to save the changes to your repository?");
  EXPECT_EQ(reposDeleteQuestion("Pastures"), "Delete Pastures ?");
  EXPECT_EQ(reposOverwriteQuestion("Wheat"), "Do you want to overwrite Wheat?");
  EXPECT_EQ(reposDeleteFailedMessage("Pastures"), "Error deleting Pastures");
  EXPECT_EQ(reposReportText("Stock & herd", "<plan/>"),
            "<report name=\"Stock &amp; herd\"><plan/></report>");
}

// The management script template starts with one empty script line rather than none. Each set
// replaces the whole list: first three lines, then just one.
TEST(ReposPaneRules, ManagerScriptLines) {
  TCompItem comp(managementScriptTemplate(), nullptr);
  EXPECT_EQ(managerScriptLines(comp), std::vector<std::string>{""});
  const std::vector<std::string> script = {"if today = 1 jan then", "  sow wheat", "end"};
  ASSERT_TRUE(setManagerScriptLines(comp, script));
  EXPECT_EQ(managerScriptLines(comp), script);
  ASSERT_TRUE(setManagerScriptLines(comp, {"end"}));
  EXPECT_EQ(managerScriptLines(comp), std::vector<std::string>{"end"});

  // A crop component whose init section is empty has no script: reading gives no lines, and
  // setting is refused with false.
  TCompItem plain(
      "<component name=\"Wheat\" class=\"crop\"><initdata><![CDATA["
      "<initsection></initsection>]]></initdata></component>",
      nullptr);
  EXPECT_TRUE(managerScriptLines(plain).empty());
  EXPECT_FALSE(setManagerScriptLines(plain, script));
}

// These fixtures feed the later tests. They are a component with one string init value inside a
// CDATA init section, an output component holding dbname, a component whose init data is a bare
// element instead of an init section, a system holding one child component, a folder with two note
// lines, and a code fragment with two lines.
const char* const kPlainComp =
    "<component name=\"clock\" class=\"time server\"><executable name=\"Horolan.dll\"/>"
    "<initdata><![CDATA[<initsection><init name=\"start\" kind=\"string\"><val>1990/01/01</val>"
    "</init></initsection>]]></initdata></component>";
const char* const kOutputComp =
    "<component name=\"out\" class=\"output\"><executable name=\"output.dll\"/>"
    "<initdata><![CDATA[<initsection><init name=\"dbname\" kind=\"string\"><val>a.mdb</val>"
    "</init></initsection>]]></initdata></component>";
const char* const kNativeComp =
    "<component name=\"wheat\" class=\"plant\"><executable name=\"plant.dll\"/>"
    "<initdata><cultivar>hartog</cultivar></initdata></component>";
const char* const kSystem =
    "<system name=\"paddock1\" class=\"paddock\"><executable name=\"paddock.dll\"/>"
    "<initdata><![CDATA[<initsection><init name=\"area\" kind=\"double\"><val>4</val></init>"
    "</initsection>]]></initdata>"
    "<component name=\"soil\" class=\"soil\"><executable name=\"soil.dll\"/></component></system>";
const char* const kFolder =
    "<folder name=\"Mine\"><note><line>one</line><line>two</line></note></folder>";
const char* const kCode =
    "<code name=\"Yearly\"><block><line>IF a {</line><line>}</line></block></code>";

// Each name and shortcut is followed by one space, so a command without a shortcut adds a lone
// space. The key string therefore starts with one space for miOpenfile and ends with three for the
// last three commands.
TEST(ReposPaneRules, MenuCommandsInOrderWithTheirKeys) {
  std::string names, keys, separators;
  for (const TReposCommand& c : reposTreeCommands()) {
    names += std::string(c.name) + " ";
    keys += std::string(c.shortcut) + " ";
    if (c.separatorBefore) separators += std::string(c.name) + " ";
  }
  EXPECT_EQ(names,
            "miOpenfile miSave miCut miCopy miPaste miPasteAsScript Rename1 miDelete miNewFolder "
            "NewCodefragment1 ");
  EXPECT_EQ(keys, " Ctrl+S Ctrl+X Ctrl+C Ctrl+V   Ctrl+Del   ");
  // Separators stand before miCut and before miNewFolder, so the menu falls into three groups.
  EXPECT_EQ(separators, "miCut miNewFolder ");

  // Each command's state follows the pop-up state: open file and paste as script are shown or
  // hidden, save is both, the others are enabled or not.
  const struct {
    // A pointer to the pop-up state field that this row clears.
    const char* name;
    bool TReposPopupState::*field;
    // Whether clearing that field hides the command or disables it; the two miSave rows do one
    // each.
    bool visibleFollows, enabledFollows;
  } cases[] = {
      {"miOpenfile", &TReposPopupState::openFileVisible, true, false},
      {"miSave", &TReposPopupState::saveVisible, true, false},
      {"miSave", &TReposPopupState::saveEnabled, false, true},
      {"miCut", &TReposPopupState::cut, false, true},
      {"miCopy", &TReposPopupState::copy, false, true},
      {"miPaste", &TReposPopupState::paste, false, true},
      {"miPasteAsScript", &TReposPopupState::pasteAsScriptVisible, true, false},
      {"Rename1", &TReposPopupState::rename, false, true},
      {"miDelete", &TReposPopupState::del, false, true},
      {"miNewFolder", &TReposPopupState::newFolder, false, true},
      {"NewCodefragment1", &TReposPopupState::newCode, false, true},
  };
  // For each row, every listed field is set and then only that row's field is cleared, so exactly
  // one command should change while all others stay visible and enabled.
  for (const auto& c : cases) {
    TReposPopupState all;
    for (const auto& d : cases) all.*d.field = true;
    TReposPopupState one = all;
    one.*c.field = false;
    // With every field set, every command must be both visible and enabled, so any change in the
    // one-field run comes from that field alone.
    const auto full = reposCommandStates(all);
    const auto states = reposCommandStates(one);
    ASSERT_EQ(states.size(), reposTreeCommands().size());
    for (std::size_t i = 0; i < states.size(); ++i) {
      // States come back in the order of reposTreeCommands, so the two lists are matched by index.
      EXPECT_EQ(states[i].name, reposTreeCommands()[i].name);
      EXPECT_TRUE(full[i].visible && full[i].enabled) << full[i].name;
      // Two rows hit miSave: clearing saveVisible only hides it, and clearing saveEnabled only
      // disables it.
      const bool hit = states[i].name == c.name;
      EXPECT_EQ(states[i].visible, !(hit && c.visibleFollows)) << c.name << " " << states[i].name;
      EXPECT_EQ(states[i].enabled, !(hit && c.enabledFollows)) << c.name << " " << states[i].name;
    }
  }

  // The script editor's Cut1, Copy1 and Paste1 are always visible. Cut and copy are enabled by a
  // selection and paste by the text flag, each independently of the other.
  const struct {
    bool selection, text;
    std::vector<TReposCommandState> want;
  } script[] = {
      {false, false, {{"Cut1", true, false}, {"Copy1", true, false}, {"Paste1", true, false}}},
      {true, false, {{"Cut1", true, true}, {"Copy1", true, true}, {"Paste1", true, false}}},
      {false, true, {{"Cut1", true, false}, {"Copy1", true, false}, {"Paste1", true, true}}},
  };
  for (const auto& c : script)
    EXPECT_EQ(reposScriptCommandStates(c.selection, c.text), c.want) << c.selection << c.text;
}

// Every item except the folder has the folder as parent, which the within checks at the end rely
// on.
TEST(ReposPaneRules, ItemsKindsImagesAndNodes) {
  TFolderItem folder(kFolder, nullptr);
  TCompItem manager(managementScriptTemplate(), &folder);
  TCompItem plain(kPlainComp, &folder);
  TCompItem system(kSystem, &folder);
  TCodeItem code(kCode, &folder);
  // The "component given children" row reuses the plain component. With hasChildren set, the node
  // info reports a system, and the kSystem item reports one without children, so either the
  // element or the children make a node a system.
  const struct {
    const char* what;
    const TReposItem* item;
    bool hasChildren;
    K kind;
    bool manager;
    int image;
    bool system;
    const char* compClass;
  } cases[] = {
      {"folder", &folder, true, K::Folder, false, kReposImgClosedFolder, false, ""},
      {"manager", &manager, false, K::Component, true, kReposImgManager, false, ""},
      {"component", &plain, false, K::Component, false, kReposImgComponent, false, "time server"},
      {"component given children", &plain, true, K::Component, false, kReposImgComponent, true,
       "time server"},
      {"system", &system, false, K::Component, false, kReposImgComponent, true, "paddock"},
      {"code", &code, false, K::Code, false, kReposImgCode, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reposKindOfItem(c.item), c.kind) << c.what;
    EXPECT_EQ(reposIsManagerItem(c.item), c.manager) << c.what;
    EXPECT_EQ(reposImageOfItem(c.item), c.image) << c.what;
    // For an item node, editable() follows the writable flag alone, for both of its values.
    for (const bool writable : {true, false}) {
      const TReposNodeInfo info = reposNodeInfo(true, writable, c.item, c.hasChildren);
      EXPECT_EQ(info.kind, c.kind) << c.what;
      EXPECT_EQ(info.writableRepository, writable) << c.what;
      EXPECT_EQ(info.editable(), writable) << c.what;
      EXPECT_EQ(info.system, c.system) << c.what;
      // compClass is checked only for components; the manager template's class is empty.
      if (c.kind == K::Component) {
        EXPECT_EQ(info.compClass, c.compClass) << c.what;
      }
    }
  }
  EXPECT_EQ(reposKindOfItem(nullptr), K::None);
  // Without an item, the first argument picks the root: true gives the custom root and false the
  // standard one. A root is not editable even in a writable repository.
  EXPECT_EQ(reposNodeInfo(true, true, nullptr, true).kind, K::CustRoot);
  EXPECT_EQ(reposNodeInfo(false, false, nullptr, true).kind, K::StdRoot);
  EXPECT_FALSE(reposNodeInfo(true, true, nullptr, true).editable());

  // The shown item goes with a deleted item it is or lies below.
  EXPECT_TRUE(reposItemWithin(&plain, &folder));
  // An item counts as within itself, but the relation runs one way only: the folder is not within
  // the component below it, and a sibling code fragment is not within the component. A null on
  // either side gives false.
  EXPECT_TRUE(reposItemWithin(&folder, &folder));
  EXPECT_FALSE(reposItemWithin(&folder, &plain));
  EXPECT_FALSE(reposItemWithin(&plain, &code));
  EXPECT_FALSE(reposItemWithin(nullptr, &folder));
  EXPECT_FALSE(reposItemWithin(&plain, nullptr));
}

// The page follows the item, and the lock only sets readOnly; each row is checked with locked
// false and true. Folder notes and code lines come back joined with "\n". A component with an init
// section shows no text on the properties page, and the output one is flagged as such. A component
// with bare init data shows that data as text and sets initText.
TEST(ReposPaneRules, WhatThePagesShowOfAnItem) {
  TFolderItem folder(kFolder, nullptr);
  TCodeItem code(kCode, nullptr);
  TCompItem manager(managementScriptTemplate(), nullptr);
  ASSERT_TRUE(setManagerScriptLines(manager, {"IF a {", "}"}));
  TCompItem plain(kPlainComp, nullptr);
  TCompItem output(kOutputComp, nullptr);
  TCompItem native(kNativeComp, nullptr);
  // Guards the native row: its expected text is taken from the item itself, so an empty text would
  // prove nothing.
  ASSERT_FALSE(native.InitText().empty());
  const struct {
    const char* what;
    const TReposItem* item;
    TReposPage page;
    std::string text;
    bool initText, outputComp;
  } cases[] = {
      {"folder", &folder, TReposPage::notes, "one\ntwo", false, false},
      {"code", &code, TReposPage::script, "IF a {\n}", false, false},
      {"manager", &manager, TReposPage::script, "IF a {\n}", false, false},
      {"component", &plain, TReposPage::properties, "", false, false},
      {"outputs component", &output, TReposPage::properties, "", false, true},
      {"native init text", &native, TReposPage::properties, native.InitText(), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reposEditedPage(*c.item), c.page) << c.what;
    for (const bool locked : {false, true}) {
      const TReposPageContent shown = reposPageContent(*c.item, locked);
      EXPECT_EQ(shown.page, c.page) << c.what;
      EXPECT_EQ(shown.text, c.text) << c.what;
      EXPECT_EQ(shown.readOnly, locked) << c.what;
      EXPECT_EQ(shown.initText, c.initText) << c.what;
      EXPECT_EQ(shown.outputComp, c.outputComp) << c.what;
    }
  }

  // A report shows on the Report page, its plan's description wrapped.
  TReportItem report("<report name=\"Daily\"><node text=\"Daily\" type=\"0\"></node></report>",
                     nullptr);
  // The report page text is reportPageHtml applied to the item's asHTML.
  const TReposPageContent shown = reposPageContent(report, true);
  EXPECT_EQ(shown.page, TReposPage::report);
  EXPECT_EQ(shown.text, reportPageHtml(report.asHTML()));
}

// Edited text is split like editor text: "new\r\nnotes\n" gives two lines with the trailing break
// dropped, "" leaves the code empty, and "a\n\nb" keeps the empty middle line.
TEST(ReposPaneRules, EditedTextsGoBackIntoTheItem) {
  TFolderItem folder(kFolder, nullptr);
  reposTakeEditedText(folder, "new\r\nnotes\n");
  EXPECT_EQ(folder.getNotes(), (std::vector<std::string>{"new", "notes"}));

  TCodeItem code(kCode, nullptr);
  reposTakeEditedText(code, "");
  EXPECT_TRUE(code.getCode().empty());
  reposTakeEditedText(code, "a\n\nb");
  EXPECT_EQ(code.getCode(), (std::vector<std::string>{"a", "", "b"}));

  TCompItem manager(managementScriptTemplate(), nullptr);
  // A manager's text goes to its script lines, never to its init text, which stays empty.
  reposTakeEditedText(manager, "IF x {\n}");
  EXPECT_EQ(managerScriptLines(manager), (std::vector<std::string>{"IF x {", "}"}));
  EXPECT_TRUE(manager.InitText().empty());

  TCompItem native(kNativeComp, nullptr);
  // Native init text is stored with CR LF between lines, whatever line ends come in.
  reposTakeEditedText(native, "<cultivar>janz</cultivar>\n<sowing>june</sowing>");
  EXPECT_EQ(native.InitText(), "<cultivar>janz</cultivar>\r\n<sowing>june</sowing>");
  // What a page shows and takes back again is the same.
  reposTakeEditedText(native, reposPageContent(native, false).text);
  EXPECT_EQ(native.InitText(), "<cultivar>janz</cultivar>\r\n<sowing>june</sowing>");

  // Renaming to the present name reports no change with false; a new name is taken and reported
  // with true.
  EXPECT_FALSE(reposRenameItem(folder, "Mine"));
  EXPECT_TRUE(reposRenameItem(folder, "Ours"));
  EXPECT_EQ(folder.Name(), "Ours");
}

// Only an output component at the top level picks its "dbname" from a folder. The name must match
// exactly, so "DBNAME" is typed like any other value.
TEST(ReposPaneRules, InitValuesChosenOrTyped) {
  const struct {
    bool outputComp, topLevel;
    const char* name;
    bool chooses;
  } cases[] = {
      {true, true, "dbname", true},    {true, false, "dbname", false},
      {false, true, "dbname", false},  {true, true, "title", false},
      {true, true, "DBNAME", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposInitChoosesFolder(c.outputComp, c.topLevel, c.name), c.chooses)
        << c.name << c.outputComp << c.topLevel;

  TCompItem system(kSystem, nullptr);
  TSDMLValue* area = system.getInitByName("area");
  ASSERT_NE(area, nullptr);
  // The error string starts non-empty so the test can show that a success clears it.
  std::string error = "left over";
  EXPECT_TRUE(reposSetInitValue(*area, "7.5", error));
  EXPECT_EQ(error, "");
  EXPECT_DOUBLE_EQ(area->asDouble(), 7.5);
  // A value that does not parse as a double fails, fills the error and keeps the previous 7.5.
  EXPECT_FALSE(reposSetInitValue(*area, "seven", error));
  EXPECT_FALSE(error.empty());
  EXPECT_DOUBLE_EQ(area->asDouble(), 7.5);
}

}  // namespace
}  // namespace vdn
