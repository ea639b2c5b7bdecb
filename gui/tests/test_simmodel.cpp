// The model tree's rules without a window: drops, names, renames, moves among siblings, the
// popup menu and array-resize answers; and the rewriting of output references on a rename.
#include "gui/simmodel.h"

#include "core/compdescr.h"
#include "gui/cwsim.h"
#include "gui/simoutputsrules.h"

#include <gtest/gtest.h>

#include <memory>

namespace vdn {
namespace {

using S = TSimDragSource;

// D fills a drag description positionally, with defaults, so table rows spell out only what
// matters. All three tree flags default to false.
TSimDragInfo D(S source, const char* cls = "", const char* kind = "", bool draggedIsRoot = false,
               bool targetIsDragged = false, bool targetInDragged = false) {
  TSimDragInfo d;
  d.source = source;
  d.compClass = cls;
  d.reposKind = kind;
  d.draggedIsRoot = draggedIsRoot;
  d.targetIsDragged = targetIsDragged;
  d.targetInDragged = targetInDragged;
  return d;
}

TEST(SimModelDrop, AcceptanceTable) {
  // The four fields are positional: root sets the first, paddock the third and manager the fourth.
  const TSimDropTarget root{true, "", false, false};
  const TSimDropTarget pasture{false, "pasture", false, false};
  const TSimDropTarget paddock{false, "paddock", true, false};
  const TSimDropTarget manager{false, "manager", false, true};
  const TSimDropTarget crop{false, "crop", false, false};
  struct Case {
    const char* what;
    TSimDropTarget target;
    TSimDragInfo drag;
    bool accept;
  } cases[] = {
      // Another window's component.
      {"other: same class", pasture, D(S::OtherWindow, "Pasture"), true},
      {"other: onto a system", paddock, D(S::OtherWindow, "pasture"), true},
      {"other: onto the root", root, D(S::OtherWindow, "pasture"), true},
      {"other: another class", crop, D(S::OtherWindow, "pasture"), false},
      {"other: onto a manager", manager, D(S::OtherWindow, "manager"), false},
      // This window's tree.
      {"this: onto a system", paddock, D(S::ThisTree, "pasture"), true},
      {"this: onto itself", pasture, D(S::ThisTree, "pasture", "", false, true, false), false},
      {"this: below itself", paddock, D(S::ThisTree, "paddock", "", false, false, true), false},
      {"this: the root dragged", paddock, D(S::ThisTree, "", "", true, false, false), false},
      {"this: onto a manager", manager, D(S::ThisTree, "pasture"), false},
      {"this: onto the root", root, D(S::ThisTree, "pasture"), true},
      // The repository.
      {"repos: component onto the root", root, D(S::Repository, "pasture", "component"), true},
      {"repos: same class", pasture, D(S::Repository, "pasture", "component"), true},
      {"repos: onto a system", paddock, D(S::Repository, "pasture", "component"), true},
      {"repos: another class", crop, D(S::Repository, "pasture", "component"), false},
      {"repos: a folder", root, D(S::Repository, "", "folder"), false},
      {"repos: a report", paddock, D(S::Repository, "", "report"), false},
      // The palette.
      {"palette: root", root, D(S::Palette), true},
      {"palette: system", paddock, D(S::Palette), true},
      {"palette: plain component", pasture, D(S::Palette), false},
      {"palette: manager", manager, D(S::Palette), false},
      {"nothing", root, D(S::None), false},
  };
  // Another window's component is dropped onto a node of the same class ignoring case, onto a
  // system or onto the root, never onto a manager. This tree also refuses a drop onto the dragged
  // node, into its subtree or of the root. From the repository only the "component" kind is taken,
  // and from the palette only onto the root or a system.
  for (const Case& c : cases) EXPECT_EQ(simAcceptsDrop(c.target, c.drag), c.accept) << c.what;
}

// A plain node of the same class, ignoring case, is overwritten. A system or the root takes the
// component as a new child.
TEST(SimModelDrop, SameClassOverwritesOthersAdd) {
  EXPECT_EQ(simDropAction({false, "pasture", false, false}, "Pasture"), TSimDropAction::Overwrite);
  EXPECT_EQ(simDropAction({false, "paddock", true, false}, "pasture"), TSimDropAction::AddUnder);
  EXPECT_EQ(simDropAction({true, "", false, false}, "pasture"), TSimDropAction::AddUnder);
}

// A free name is kept. Otherwise "_n" is appended with the lowest free n from 1, comparing
// case-insensitively, so with "PASTURE_2" taken "pasture_1" is still chosen.
TEST(SimModelNames, UniqueAmongSiblingsIgnoringCase) {
  struct Case {
    std::vector<std::string> siblings;
    std::string name, expected;
  } cases[] = {
      {{}, "pasture", "pasture"},
      {{"Pasture"}, "pasture", "pasture_1"},
      {{"pasture", "pasture_1"}, "pasture", "pasture_2"},
      {{"pasture", "PASTURE_2"}, "pasture", "pasture_1"},
      {{"crop"}, "pasture", "pasture"},
  };
  for (const Case& c : cases) EXPECT_EQ(uniqueSiblingName(c.siblings, c.name), c.expected);
  EXPECT_FALSE(isUniqueSiblingName({"a", "Pasture"}, "PASTURE"));
  EXPECT_EQ(paletteNodeName("Dry land crop"), "Dry_land_crop");
}

// Spaces, '-', '.', ':', '[' and ']' each become '_' ("a:b[1]" gives "a_b_1_"). An empty name is
// refused, and so is one equal to a sibling ignoring case, with no numbering. The root is renamed
// without siblings.
TEST(SimModelNames, RenameRules) {
  struct Case {
    bool root;
    std::string text;
    std::vector<std::string> siblings;
    bool accepted;
    std::string name;
  } cases[] = {
      {false, "my pasture-2.a", {}, true, "my_pasture_2_a"},
      {false, "a:b[1]", {}, true, "a_b_1_"},
      {false, "", {}, false, ""},
      {false, "Crop", {"crop"}, false, "Crop"},
      {false, "crop 2", {"crop_1"}, true, "crop_2"},
      {true, "my sim", {}, true, "my_sim"},
      {true, "", {}, false, ""},
  };
  for (const Case& c : cases) {
    const TSimRename r = simRename(c.root, c.text, c.siblings);
    EXPECT_EQ(r.accepted, c.accepted) << c.text;
    // Only accepted renames are checked for their name.
    if (c.accepted) {
      EXPECT_EQ(r.name, c.name) << c.text;
    }
  }
}

// The old path is replaced only when it matches, ignoring case, a leading run of whole
// dot-separated segments. The new path's case is used. "pastures" or a reference shorter than the
// old path stays as it is.
TEST(SimModelNames, ReferencesChangeOnlyOnAWholeLeadingSegment) {
  struct Case {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"paddock1.pasture.x", "paddock1.grass.x"},
      {"Paddock1.Pasture.x", "paddock1.grass.x"},
      {"paddock1.pasture", "paddock1.grass"},
      {"paddock2.pasture.x", "paddock2.pasture.x"},
      {"x.mypasture.y", "x.mypasture.y"},
      {"paddock1.pastures.x", "paddock1.pastures.x"},
      {"paddock1", "paddock1"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TCWSimulation::renamedReference(c.reference, "paddock1.pasture", "paddock1.grass"),
              c.expected)
        << c.reference;
}

// An output component of a document with given outputs, described by hand.
TDXLComponent* addOutput(TCWSimulation& doc, const std::vector<TOutputEntry>& entries) {
  // The class is forced to "output". The "outputs" array of varname, alias, aggreg and decplaces
  // records is added only when the component lacks one, so writeOutputList always has a property
  // to fill. A failed creation returns nullptr.
  TDXLComponent* out = doc.createComponent(
      "<component name=\"out\" class=\"output\">"
      "<executable name=\"output.dll\"/></component>",
      nullptr);
  if (!out) return nullptr;
  out->setCompClass("output");
  if (!out->getInitByName("outputs"))
    out->addProperty(std::make_unique<TCompProperty>(std::string(
        "<property name=\"outputs\" access=\"both\" init=\"T\"><type array=\"T\">"
        "<element><field name=\"varname\" kind=\"string\"/><field name=\"alias\" kind=\"string\"/>"
        "<field name=\"aggreg\" kind=\"string\"/><field name=\"decplaces\" kind=\"integer4\"/>"
        "</element></type></property>")));
  writeOutputList(*out, entries);
  return out;
}

TEST(SimModelOutputs, RenamingAComponentRewritesVarnamesAndAliases) {
  // The folder is cleared again at the end of the test.
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  TCWSimulation doc;
  TDXLComponent* out = addOutput(doc, {{"paddock.pasture.biomass", "paddock.pasture.b", "", 0},
                                       {"paddock2.pasture.biomass", "b2", "", 0},
                                       {"x.mypasture.y", "y", "", 0}});
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(readOutputList(*out).size(), 3U);
  // The count is 2 though only one entry changes, because its varname and its alias are both
  // rewritten.
  EXPECT_EQ(doc.renameOutputReferences("paddock.pasture", "paddock.grass"), 2);
  const std::vector<TOutputEntry> after = readOutputList(*out);
  ASSERT_EQ(after.size(), 3U);
  EXPECT_EQ(after[0].varname, "paddock.grass.biomass");
  EXPECT_EQ(after[0].alias, "paddock.grass.b");
  EXPECT_EQ(after[1].varname, "paddock2.pasture.biomass");
  EXPECT_EQ(after[2].varname, "x.mypasture.y");
  TDXLComponent::setLibraryFolder("");
}

// The new index is clamped to the range 0 to count − 1: moving down from 2 of 4 gives 3, and
// moving down from the last stays at 3.
TEST(SimModelMoves, CtrlUpAndDown) {
  struct Case {
    int index, count;
    bool down;
    int expected;
  } cases[] = {
      {2, 4, true, 3},   // the second-last child goes to the end
      {3, 4, true, 3},   // the last stays
      {0, 4, false, 0},  // the first stays
      {1, 4, false, 0}, {0, 1, true, 0}, {0, 2, true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(siblingMoveIndex(c.index, c.count, c.down), c.expected)
        << c.index << "/" << c.count << " " << c.down;
}

TEST(SimModelPopup, EnablingTable) {
  TSimPopupNode root;
  root.isRoot = true;
  root.hasChildren = true;
  TSimPopupNode pasture;
  pasture.compClass = "pasture";
  pasture.hasProperties = true;
  // Each variant copies a node and changes a few fields, so bare differs from pasture only in
  // hasProperties.
  TSimPopupNode bare = pasture;
  bare.hasProperties = false;
  TSimPopupNode paddock = pasture;
  paddock.compClass = "paddock";
  paddock.isSystem = true;
  paddock.hasChildren = true;
  TSimPopupNode output;
  output.compClass = "output";
  output.hasProperties = true;
  output.isOutput = true;
  output.outputsEmpty = false;
  TSimPopupNode emptyOutput = output;
  emptyOutput.outputsEmpty = true;
  TSimPopupNode textOut;
  textOut.compClass = "textout";
  textOut.isTextOutput = true;

  const TSimPopupClipboard none;
  const TSimPopupClipboard pastureClip{true, "Pasture"};
  struct Case {
    const char* what;
    TSimPopupNode node;
    TSimPopupClipboard clip;
    bool initialise, sequence, cut, del, paste, rename;
    // Copy is compared with the cut column and addFactor's enabled with its visible column, so
    // each pair always moves together. A separator is expected exactly when an item of its group
    // is visible.
    bool addFactorShown, addSystemFactorShown, hdfShown, clearEnabled, viewTextShown, expandShown;
  } cases[] = {
      {"root", root, none, false, true, false, false, false, false, false, false, false, false,
       false, true},
      {"root, component copied", root, pastureClip, false, true, false, false, true, false, false,
       false, false, false, false, true},
      {"pasture", pasture, none, true, true, true, true, false, true, true, false, false, true,
       false, false},
      {"pasture onto pasture", pasture, pastureClip, true, true, true, true, true, true, true,
       false, false, true, false, false},
      {"no properties", bare, none, false, false, true, true, false, true, true, false, false, true,
       false, false},
      {"paddock", paddock, pastureClip, true, true, true, true, true, true, true, true, false, true,
       false, true},
      {"output", output, pastureClip, false, true, true, true, false, true, false, false, true,
       true, false, false},
      {"empty output", emptyOutput, none, false, true, true, true, false, true, false, false, true,
       false, false, false},
      {"text output", textOut, none, false, false, true, true, false, true, true, false, false,
       true, true, false},
  };
  for (const Case& c : cases) {
    const TSimPopupState s = simPopupState(c.node, c.clip);
    EXPECT_EQ(s.initialise.enabled, c.initialise) << c.what;
    EXPECT_EQ(s.sequence.enabled, c.sequence) << c.what;
    EXPECT_EQ(s.cut.enabled, c.cut) << c.what;
    EXPECT_EQ(s.copy.enabled, c.cut) << c.what;
    EXPECT_EQ(s.del.enabled, c.del) << c.what;
    EXPECT_EQ(s.paste.enabled, c.paste) << c.what;
    EXPECT_EQ(s.rename.enabled, c.rename) << c.what;
    EXPECT_EQ(s.addFactor.visible, c.addFactorShown) << c.what;
    EXPECT_EQ(s.addFactor.enabled, c.addFactorShown) << c.what;
    EXPECT_EQ(s.addSystemFactor.visible, c.addSystemFactorShown) << c.what;
    EXPECT_EQ(s.factorSeparator, c.addFactorShown || c.addSystemFactorShown) << c.what;
    EXPECT_EQ(s.copyToHDF.visible, c.hdfShown) << c.what;
    EXPECT_EQ(s.clearOutputs.visible, c.hdfShown) << c.what;
    // The enabled state of clearOutputs is checked only where it is visible. There it is off for
    // an output whose list is empty.
    if (c.hdfShown) {
      EXPECT_EQ(s.clearOutputs.enabled, c.clearEnabled) << c.what;
    }
    EXPECT_EQ(s.viewText.visible, c.viewTextShown) << c.what;
    EXPECT_EQ(s.outputSeparator, c.hdfShown || c.viewTextShown) << c.what;
    EXPECT_EQ(s.expand.visible, c.expandShown) << c.what;
    EXPECT_EQ(s.collapse.visible, c.expandShown) << c.what;
    EXPECT_TRUE(s.expand.enabled) << c.what;
    EXPECT_EQ(s.expandSeparator, c.expandShown) << c.what;
  }
}

// Each level parses its own part. Text that is not a number, is negative or is too large to read
// keeps the current count. Parts past the depth are ignored, and missing parts keep their counts.
TEST(SimModelArrays, ResizeAnswers) {
  struct Case {
    const char* text;
    std::vector<int> current;
    bool ok;
    std::vector<int> counts;
  } cases[] = {
      {"5,2", {3, 4}, true, {5, 2}},
      {"5", {3, 4}, true, {5, 4}},
      {" 6 , x", {3, 4}, true, {6, 4}},  // not a number: that level keeps its count
      {"abc", {3}, true, {3}},
      {"-2", {3}, true, {3}},           // a negative count is not a count
      {"2,3,9", {1, 1}, true, {2, 3}},  // parts past the nesting depth are ignored
      {"0", {3}, true, {0}},
      {"1000000", {3}, true, {1000000}},
      {"1000001", {3}, false, {}},
      {"1000,1001", {3, 4}, false, {}},    // a million and more in all
      {"99999999999999", {3}, true, {3}},  // too large to be a number at all
  };
  for (const Case& c : cases) {
    // Seeding counts with -7 shows that a refusal leaves it untouched. A product over 1,000,000 is
    // refused (1000 × 1001 = 1,001,000), while exactly 1,000,000 and 0 are accepted.
    std::vector<int> counts = {-7};
    EXPECT_EQ(arrayResizeCounts(c.text, c.current, counts), c.ok) << c.text;
    EXPECT_EQ(counts, c.ok ? c.counts : std::vector<int>{-7}) << c.text;
  }
}

}  // namespace
}  // namespace vdn
