// What the repository pane's commands and drops do to a repository's items, without a window.
#include "gui/reposedits.h"

#include "farmsystem/greport.h"
#include "gui/cwclip.h"
#include "gui/cwrepos.h"
#include "gui/repositem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

// A component of class "time server". Its init section sits inside CDATA and holds a string init
// named "start" with a ten-character date value.
const char* const kComp =
    "<component name=\"clock\" class=\"time server\"><executable name=\"Horolan.dll\"/>"
    "<initdata><![CDATA[<initsection><init name=\"start\" kind=\"string\"><val>1990/01/01</val>"
    "</init></initsection>]]></initdata></component>";

// Lists the names of a parent's direct children in the order the repository gives them; a null
// parent means the top level.
std::vector<std::string> names(const TCWRepository& r, const TReposItem* parent) {
  std::vector<TReposItem*> items;
  r.getChildItems(parent, items);
  std::vector<std::string> out;
  for (const TReposItem* i : items) out.push_back(i->Name());
  return out;
}

// Each item kind has its own clipboard format. The text is always the item's SDML. Only the report
// is not also offered as plain text.
TEST(ReposEdits, ClipboardTextOfEachKind) {
  TCWRepository r;
  TReposItem* folder = r.insertEmptyFolder(nullptr);
  TReposItem* code = r.insertEmptyCode(folder);
  TReposItem* comp = r.createItem(kComp, "component", folder);
  TReposItem* report = r.createItem("<report name=\"Daily\"><node text=\"Daily\" type=\"0\"/></report>",
                                    "report", folder);
  ASSERT_TRUE(folder && code && comp && report);
  const struct {
    const TReposItem* item;
    const char* format;
    bool plainText;
  } cases[] = {
      {folder, kMimeCwReposFolder, true},
      {code, kMimeCwCode, true},
      {comp, kMimeCwComp, true},
      {report, kMimeCwReposReport, false},
  };
  // Each case streams the item type on failure so the failing kind is named.
  for (const auto& c : cases) {
    const TReposClipText clip = reposItemClipText(r, *c.item);
    EXPECT_EQ(clip.text, r.itemToSDML(c.item, -1)) << c.item->ItemType();
    EXPECT_STREQ(clip.format, c.format) << c.item->ItemType();
    EXPECT_EQ(clip.plainText, c.plainText) << c.item->ItemType();
  }
}

// The kinds are tried in a fixed order: component, folder, report, code. Plain text alone yields
// no format and no item type.
TEST(ReposEdits, PasteTakesTheFirstKindHeld) {
  auto kinds = [](bool comp, bool folder, bool report, bool code, bool text) {
    TReposClipboardKinds k;
    k.component = comp;
    k.folder = folder;
    k.report = report;
    k.code = code;
    k.text = text;
    return k;
  };
  // For example, the fourth case holds code and text; code ranks above text, so the code format
  // wins.
  const struct {
    TReposClipboardKinds clip;
    const char* format;
    const char* type;
  } cases[] = {
      {kinds(true, true, true, true, true), kMimeCwComp, "component"},
      {kinds(false, true, true, true, false), kMimeCwReposFolder, "folder"},
      {kinds(false, false, true, true, false), kMimeCwReposReport, "report"},
      {kinds(false, false, false, true, true), kMimeCwCode, "code"},
      {kinds(false, false, false, false, true), nullptr, nullptr},
      {kinds(false, false, false, false, false), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const TReposPasteFormat got = reposPasteFormat(c.clip);
    EXPECT_EQ(got.format ? std::string(got.format) : "-", c.format ? c.format : "-");
    EXPECT_EQ(got.itemType ? std::string(got.itemType) : "-", c.type ? c.type : "-");
  }
}

TEST(ReposEdits, InsertingAnElementText) {
  TCWRepository r;
  TReposItem* folder = r.insertEmptyFolder(nullptr);
  // The error starts non-empty to show that a successful insert clears it.
  std::string error = "left over";

  // A successful insert returns the item and places it under the given folder.
  TReposItem* comp = reposInsertItem(r, kComp, "component", folder, error);
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(names(r, folder), std::vector<std::string>{"clock"});

  // Nothing to insert, and a component without a parent, make nothing and say nothing.
  const std::size_t count = r.getAllItems().size();
  // An empty text and a component without a parent each return null without creating anything or
  // setting an error.
  EXPECT_EQ(reposInsertItem(r, "", "folder", folder, error), nullptr);
  EXPECT_EQ(reposInsertItem(r, kComp, "component", nullptr, error), nullptr);
  EXPECT_EQ(error, "");
  EXPECT_EQ(r.getAllItems().size(), count);

  // A folder whose child cannot be read goes again whole, and the fault is named.
  const std::string broken = std::string("<folder name=\"Broken\"><note><line/></note>") +
                             "<component name=\"bad\" class=\"x\"><initdata><![CDATA["
                             "<initsection><init name=\"a\" kind=\"double\"><val>1</val></init>"
                             "</initsection]]></initdata></component></folder>";
  EXPECT_EQ(reposInsertItem(r, broken, "folder", nullptr, error), nullptr);
  // rfind with start position 0 only matches at the beginning, so this checks that the message
  // starts with the prefix.
  EXPECT_EQ(error.rfind("Cannot insert the folder: ", 0), 0u) << error;
  EXPECT_EQ(r.getAllItems().size(), count);
  // Only the first folder remains at the top level; nothing of the rejected folder was left
  // behind.
  EXPECT_EQ(names(r, nullptr).size(), 1u);

  // A truncated element text fails the same way, with the same message prefix.
  EXPECT_EQ(reposInsertItem(r, "<folder name=", "folder", folder, error), nullptr);
  EXPECT_EQ(error.rfind("Cannot insert the folder: ", 0), 0u) << error;
  EXPECT_EQ(r.getAllItems().size(), count);
}

TEST(ReposEdits, WhatASimulationWindowDrops) {
  std::string cls;
  // The class is read from the dropped component's class attribute; a truncated element gives
  // false.
  EXPECT_TRUE(reposDroppedComponentClass(kComp, cls));
  EXPECT_EQ(cls, "time server");
  EXPECT_FALSE(reposDroppedComponentClass("<component name=\"x\"", cls));

  TGReport plan;
  plan.setName("Yield & cover");
  const std::string xml = plan.saveToXML(false);
  // Only text that reads as a saved report plan counts as one.
  EXPECT_TRUE(reposIsReportPlan(xml));
  EXPECT_FALSE(reposIsReportPlan("<node text="));
  std::string error = "left over";
  // A dropped plan gives the same text as reposReportText built from the plan's own name and XML,
  // and clears the error.
  EXPECT_EQ(reposDroppedReportText(xml, error), reposReportText("Yield & cover", xml));
  EXPECT_EQ(error, "");
  // A text that is not a plan gives an empty result and an error with the report prefix.
  EXPECT_EQ(reposDroppedReportText("<node text=", error), "");
  EXPECT_EQ(error.rfind("Cannot insert the report: ", 0), 0u) << error;

  // A component dropped on one of its class gives it its values.
  TCompItem comp(kComp, nullptr);
  std::string later = kComp;
  // Replaces the ten-character date in place, so the dropped component differs only in its value.
  later.replace(later.find("1990/01/01"), 10, "2001/02/03");
  // Taking the dropped component's values overwrites the init "start" on the existing item.
  EXPECT_TRUE(reposTakeDroppedValues(comp, later, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(comp.getInitByName("start")->asString(), "2001/02/03");
  // A failed take reports the error and leaves the earlier value in place.
  EXPECT_FALSE(reposTakeDroppedValues(comp, "<component name=", error));
  EXPECT_EQ(error.rfind("Cannot take the values of the component: ", 0), 0u) << error;
  EXPECT_EQ(comp.getInitByName("start")->asString(), "2001/02/03");
}

// A drag yields an item kind only when it carries the repository format and its type is folder,
// component, report or code. Otherwise the kind is None.
TEST(ReposEdits, WhatARepositoryDragCarries) {
  const struct {
    const char* type;
    bool holdsFormat;
    TReposNodeKind kind;
  } cases[] = {
      {"folder", true, TReposNodeKind::Folder},  {"component", true, TReposNodeKind::Component},
      {"report", true, TReposNodeKind::Report},  {"code", true, TReposNodeKind::Code},
      {"code", false, TReposNodeKind::None},     {"folder", false, TReposNodeKind::None},
      {"repository", true, TReposNodeKind::None}, {"", true, TReposNodeKind::None},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposDraggedItemKind(c.type, c.holdsFormat), c.kind) << c.type << c.holdsFormat;

  TCompItem clock(kComp, nullptr);
  // A drop overwrites only a component item whose class equals the dropped class. An empty class
  // or a null item never overwrites.
  EXPECT_TRUE(reposDropOverwrites(&clock, "time server"));
  EXPECT_FALSE(reposDropOverwrites(&clock, "paddock"));
  EXPECT_FALSE(reposDropOverwrites(&clock, ""));
  EXPECT_FALSE(reposDropOverwrites(nullptr, "time server"));
}

// The original is removed only when the drop inserted something, stayed within the same tree and
// came from a writable repository. Any one false keeps the original.
TEST(ReposEdits, ADropOfTheOwnItemMovesOutOfAWritableRepository) {
  const struct {
    bool inserted, sameTree, sourceWritable, removes;
  } cases[] = {
      {true, true, true, true},    {true, true, false, false}, {true, false, true, false},
      {false, true, true, false},  {false, false, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reposDropRemovesOriginal(c.inserted, c.sameTree, c.sourceWritable), c.removes)
        << c.inserted << c.sameTree << c.sourceWritable;
}

}  // namespace
}  // namespace vdn
