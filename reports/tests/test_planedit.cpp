/*
 * Checks TPlanEditor, which edits the section tree of a report plan on a working copy. The caller
 * selects a node, where 0 is the report itself, then adds, inserts, clones, deletes, moves,
 * renames, cuts, copies or pastes; only accept writes the copy back. PlanFixture builds six
 * sections, two of them inside a loop. Most tests compare the tree through outline, find sections
 * by name with idOf, and check which edits are refused, above all a loop inside a loop.
 */
#include "reports/planedit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

using K = TSectionType;

// "C1,T1,L[A,B],C2": the section names in tree order, a loop's children in brackets.
std::string outline(const TGReport& r, int parent = 0) {
  std::string out;
  for (int n = 1;; ++n) {
    const int id = r.getChildSectionID(parent, n);
    if (id == 0) break;
    if (!out.empty()) out += ",";
    out += r.getSectionName(id);
    if (r.getSectionType(id) == K::secLoop) out += "[" + outline(r, id) + "]";
  }
  return out;
}

// Scans sections by position, so with duplicate names the first one listed wins; returns 0 when no
// name matches.
int idOf(const TGReport& r, const std::string& name) {
  for (int i = 1; i <= r.SectionCount(); ++i) {
    if (r.getSectionName(r.getSectionID(i)) == name) return r.getSectionID(i);
  }
  return 0;
}

int addNamed(TGReport& r, K kind, int parent, const std::string& name) {
  const int id = r.addDisplaySection(kind, parent);
  r.setSectionName(id, name);
  return id;
}

// C1 (chart), T1 (table), L (loop) holding A and B (charts), C2 (chart).
struct PlanFixture : ::testing::Test {
  TGReport plan;
  // Added sections are expected to get ids above 6, past these six. Only C1 gets a title and
  // variables, which the clone and paste tests check for.
  void SetUp() override {
    plan.setName("Farm report");
    const int c1 = addNamed(plan, K::secChart, 0, "C1");
    addNamed(plan, K::secTable, 0, "T1");
    const int loop = addNamed(plan, K::secLoop, 0, "L");
    addNamed(plan, K::secChart, loop, "A");
    addNamed(plan, K::secChart, loop, "B");
    addNamed(plan, K::secChart, 0, "C2");
    plan.setSectionTitle(c1, "Chart one");
    plan.setSectionVarCount(c1, 2);
    plan.setSectionVarName(c1, 1, "paddock.pasture.dm");
    plan.setSectionVarName(c1, 2, "paddock.soil.sw");
  }
};

// Characters other than letters, digits, space and underscore become underscores. The two-byte
// sequence becomes a single underscore, so replacement counts characters, not bytes.
TEST(PlanNames, Sanitise) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Growth/Yield", "Growth_Yield"}, {"Pasture mass", "Pasture mass"},
      {"a-b.c", "a_b_c"},               {"x\ty", "x_y"},
      {"W\xC3\xA4rme", "W_rme"},        {"", ""},
      {"Copy_of_A 1", "Copy_of_A 1"},   {"(%)", "___"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitiseName(c.in), c.out) << c.in;
}

// Each kind gets a fresh editor with the report node selected, so every new section lands fifth at
// the top level, after C1, T1, L and C2. Data text gets an empty name, so its description is just
// " details". Loops skip the transform checks.
TEST_F(PlanFixture, AddGivesKindDefaults) {
  const struct {
    K kind;
    const char* name;
    int icon;
  } cases[] = {
      {K::secChart, "New Chart", 1},      {K::secTable, "New Table", 2},
      {K::secSummary, "New summary table", 5}, {K::secDataText, "", 4},
      {K::secText, "New Text", 3},        {K::secLoop, "For each treatment", 6},
      {K::secFarmSys, "Farm System description", 7},
  };
  for (const auto& c : cases) {
    TPlanEditor ed(plan);
    ed.select(0);
    const int id = ed.addSection(c.kind);
    ASSERT_GT(id, 6) << c.name;
    EXPECT_EQ(ed.selected(), id);
    EXPECT_EQ(sectionIcon(c.kind), c.icon);
    TReportSection s;
    ASSERT_TRUE(ed.working().getReportSection(id, s));
    EXPECT_EQ(s.name, c.name);
    EXPECT_EQ(s.title, c.name);
    EXPECT_EQ(s.descr, std::string(c.name) + " details");
    EXPECT_EQ(ed.working().getSectionParentID(id), 0);
    EXPECT_EQ(ed.working().getItemSubIndex(id), 5) << "added last at the top level";
    if (c.kind == K::secSummary) {
      EXPECT_EQ(s.transform, TTransform::ltAverage);
      EXPECT_EQ(s.interval, TInterval::years);
      EXPECT_FALSE(s.summaryRowUseKey);
    } else if (c.kind != K::secLoop) {
      EXPECT_EQ(s.transform, TTransform::simple);
      EXPECT_EQ(s.interval, TInterval::days);
      EXPECT_EQ(s.intervalCount, 1);
      EXPECT_EQ(s.dateFormat, "d-m-yyyy");
    }
    if (c.kind == K::secChart) {
      EXPECT_EQ(s.height, 200);
      EXPECT_EQ(s.width, 450);
    }
  }
}

// Renaming sanitises section names, but with node 0 selected the report's own name keeps its
// slash.
TEST_F(PlanFixture, AddAndRenameSanitises) {
  TPlanEditor ed(plan);
  ed.select(0);
  const int id = ed.addSection(K::secChart);
  ed.rename("Growth/Yield");
  EXPECT_EQ(ed.working().getSectionName(id), "Growth_Yield");
  ed.select(0);
  ed.rename("Whole farm / 2026");
  EXPECT_EQ(ed.reportName(), "Whole farm / 2026") << "the report's own name is not sanitised";
}

// Add on a chart returns 0, and so does adding a loop or a summary inside a loop. A table added on
// the loop becomes its last child. insertSection beside A, inside the loop, also refuses summary
// and loop.
TEST_F(PlanFixture, AddWhereTheMenuDoesNotOfferIt) {
  TPlanEditor ed(plan);
  const TGReport& w = ed.working();
  ed.select(idOf(w, "C1"));
  EXPECT_EQ(ed.addSection(K::secChart), 0) << "Add on a chart";
  ed.select(idOf(w, "L"));
  EXPECT_EQ(ed.addSection(K::secLoop), 0) << "a loop inside a loop";
  EXPECT_EQ(ed.addSection(K::secSummary), 0) << "summary inside a loop";
  const int id = ed.addSection(K::secTable);
  ASSERT_GT(id, 0);
  EXPECT_EQ(outline(w), "C1,T1,L[A,B,New Table],C2");
  ed.select(idOf(w, "A"));
  EXPECT_EQ(ed.insertSection(K::secSummary), 0);
  EXPECT_EQ(ed.insertSection(K::secLoop), 0);
}

// The new section takes the selection's place under the same parent, both at the top level and
// inside the loop.
TEST_F(PlanFixture, InsertGoesBeforeTheSelection) {
  TPlanEditor ed(plan);
  const TGReport& w = ed.working();
  ed.select(idOf(w, "T1"));
  ASSERT_GT(ed.insertSection(K::secText), 0);
  EXPECT_EQ(outline(w), "C1,New Text,T1,L[A,B],C2");
  ed.select(idOf(w, "B"));
  ASSERT_GT(ed.insertSection(K::secTable), 0);
  EXPECT_EQ(outline(w), "C1,New Text,T1,L[A,New Table,B],C2");
}

// The clone's name gets the prefix Copy_of_, its title and variables are copied, and it goes last
// among its parent's children: after C2 at the top level, after B inside the loop. Cloning a loop
// returns 0.
TEST_F(PlanFixture, CloneCopiesSettingsAndVariables) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  const int c1 = idOf(w, "C1");
  w.setSectionName(c1, "Pasture mass");
  ed.select(c1);
  const int id = ed.cloneSection();
  ASSERT_GT(id, 0);
  EXPECT_EQ(w.getSectionName(id), "Copy_of_Pasture mass");
  EXPECT_EQ(w.getSectionTitle(id), "Chart one");
  EXPECT_EQ(w.getSectionParentID(id), 0);
  ASSERT_EQ(w.getSectionVarCount(id), 2);
  EXPECT_EQ(w.getSectionVarStr(id, 1, "name"), "paddock.pasture.dm");
  EXPECT_EQ(w.getSectionVarStr(id, 2, "name"), "paddock.soil.sw");
  EXPECT_EQ(outline(w), "Pasture mass,T1,L[A,B],C2,Copy_of_Pasture mass");
  // Inside a loop the clone stays in the loop.
  ed.select(idOf(w, "A"));
  ed.cloneSection();
  EXPECT_EQ(outline(w), "Pasture mass,T1,L[A,B,Copy_of_A],C2,Copy_of_Pasture mass");
  ed.select(idOf(w, "L"));
  EXPECT_EQ(ed.cloneSection(), 0) << "loops are not cloned";
}

// Deleting L takes A and B with it, so the count drops from 6 to 3.
TEST_F(PlanFixture, DeleteRemovesTheSubtree) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "L"));
  EXPECT_EQ(ed.deleteQuestion(), "Delete L ?");
  EXPECT_TRUE(ed.deleteSection());
  EXPECT_EQ(outline(w), "C1,T1,C2");
  EXPECT_EQ(w.SectionCount(), 3);
  EXPECT_EQ(idOf(w, "A"), 0);
  ed.select(0);
  EXPECT_FALSE(ed.deleteSection()) << "the report node is not deleted";
}

// Moving next to a loop enters it: T1 moving down becomes its first child and C2 moving up its
// last. A loop's end children lead out: A moving up lands before L and B moving down lands after
// it. A loop only swaps with its sibling, and the first and last top-level sections do not move.
TEST_F(PlanFixture, Moves) {
  const struct {
    const char* node;
    bool up;
    bool moved;
    const char* after;
  } cases[] = {
      {"C1", true, false, "C1,T1,L[A,B],C2"},   // first top-level section
      {"T1", true, true, "T1,C1,L[A,B],C2"},
      {"T1", false, true, "C1,L[T1,A,B],C2"},   // into the loop as first child
      {"C2", true, true, "C1,T1,L[A,B,C2]"},    // into the loop as last child
      {"A", true, true, "C1,T1,A,L[B],C2"},     // out of the loop, before it
      {"B", true, true, "C1,T1,L[B,A],C2"},
      {"A", false, true, "C1,T1,L[B,A],C2"},
      {"B", false, true, "C1,T1,L[A],B,C2"},    // out of the loop, after it
      {"L", true, true, "C1,L[A,B],T1,C2"},     // a loop swaps with its sibling
      {"L", false, true, "C1,T1,C2,L[A,B]"},
      {"C2", false, false, "C1,T1,L[A,B],C2"},  // last top-level section
  };
  for (const auto& c : cases) {
    // A fresh editor per case, so each move starts from the fixture tree.
    TPlanEditor ed(plan);
    ed.select(idOf(ed.working(), c.node));
    const bool moved = c.up ? ed.moveUp() : ed.moveDown();
    EXPECT_EQ(moved, c.moved) << c.node << (c.up ? " up" : " down");
    EXPECT_EQ(outline(ed.working()), c.after) << c.node << (c.up ? " up" : " down");
    EXPECT_EQ(ed.selected(), idOf(ed.working(), c.node)) << "the moved node stays selected";
  }
}

TEST_F(PlanFixture, LoopWithoutChildrenTakesTheSectionDown) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "L"));
  // Refused while the loop is selected, so M below is the only new loop.
  ed.addSection(K::secLoop);  // not offered inside a loop
  ed.select(0);
  ASSERT_GT(ed.addSection(K::secLoop), 0);
  ed.rename("M");
  ed.select(idOf(w, "C2"));
  // C2 moving down past an empty loop becomes its only child.
  ASSERT_TRUE(ed.moveDown());
  EXPECT_EQ(outline(w), "C1,T1,L[A,B],M[C2]");
}

TEST_F(PlanFixture, CancelLeavesThePlanByteIdentical) {
  // All edits go to the working copy, so destroying the editor without accept must leave the saved
  // XML unchanged.
  const std::string before = plan.saveToXML(true);
  {
    TPlanEditor ed(plan);
    TGReport& w = ed.working();
    ed.setReportName("Other");
    ed.select(idOf(w, "T1"));
    ed.rename("Renamed");
    ed.moveDown();
    ed.select(0);
    ed.addSection(K::secSummary);
    ed.select(idOf(w, "C2"));
    ed.deleteSection();
    ed.select(idOf(w, "C1"));
    ed.cloneSection();
    std::string clip = ed.cutSection();
    ed.select(0);
    ed.paste(clip, nullptr);
  }
  EXPECT_EQ(plan.saveToXML(true), before);
}

// accept copies the report name, title, description and tree back; the section rename has already
// been sanitised to Costs_ha.
TEST_F(PlanFixture, AcceptWritesTheWorkingCopyBack) {
  TPlanEditor ed(plan);
  ed.setReportName("Renamed report");
  ed.setReportTitle("Pasture and stock");
  ed.setReportDescr("Two treatments");
  ed.select(idOf(ed.working(), "T1"));
  ed.rename("Costs/ha");
  std::string message;
  ASSERT_TRUE(ed.accept(message));
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(plan.Name(), "Renamed report");
  EXPECT_EQ(plan.Title(), "Pasture and stock");
  EXPECT_EQ(plan.Descr(), "Two treatments");
  EXPECT_EQ(outline(plan), "C1,Costs_ha,L[A,B],C2");
}

TEST_F(PlanFixture, AcceptRefusesAnInvalidEntry) {
  const std::string before = plan.saveToXML(true);
  TPlanEditor ed(plan);
  ed.select(idOf(ed.working(), "T1"));
  ed.rename("Changed");
  // A section-list entry with no section behind it.
  TTypedValue* list = ed.working().field("sectionlist");
  ASSERT_NE(list, nullptr);
  list->setElementCount(list->memberCount() + 1);
  TSownfieldObject::setIntValue(list->getMember(list->memberCount()), 99);
  std::string message;
  EXPECT_FALSE(ed.accept(message));
  EXPECT_NE(message.find("An error has been introduced into this report. It will not be saved."),
            std::string::npos);
  EXPECT_NE(message.find("entry 7 (id 99)"), std::string::npos) << message;
  EXPECT_EQ(plan.saveToXML(true), before);
}

// Pasting a copied loop on the report node appends it with its children, giving 6 + 3 = 9
// sections. paste takes the clip by reference and empties it.
TEST_F(PlanFixture, CopyLoopPastedOnTheTopNode) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "L"));
  std::string clip = ed.copySection();
  ASSERT_FALSE(clip.empty());
  ed.select(0);
  ASSERT_TRUE(ed.paste(clip, nullptr));
  EXPECT_TRUE(clip.empty()) << "the clipboard text is cleared after a paste";
  EXPECT_EQ(outline(w), "C1,T1,L[A,B],C2,L[A,B]");
  EXPECT_EQ(w.SectionCount(), 9);
}

// Pasting onto a section that is not a loop asks before overwriting, and a false answer leaves
// both the tree and the clip alone. A true answer replaces A's contents with C1's but keeps A's id
// and its parent L.
TEST_F(PlanFixture, PasteOverwriteAsksAndKeepsIdAndParent) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "C1"));
  const std::string copied = ed.copySection();
  const int a = idOf(w, "A");
  ed.select(a);
  std::string asked;
  std::string clip = copied;
  EXPECT_FALSE(ed.paste(clip, [&](const std::string& q) { asked = q; return false; }));
  EXPECT_EQ(asked, "Do you want to overwrite 'A' with 'C1'?");
  EXPECT_EQ(clip, copied) << "nothing pasted, the clipboard stays";
  EXPECT_EQ(w.getSectionVarCount(a), 0);
  EXPECT_TRUE(ed.paste(clip, [](const std::string&) { return true; }));
  EXPECT_EQ(w.getSectionName(a), "C1");
  EXPECT_EQ(w.getSectionTitle(a), "Chart one");
  EXPECT_EQ(w.getSectionVarCount(a), 2);
  EXPECT_EQ(w.getSectionParentID(a), idOf(w, "L"));
  EXPECT_EQ(outline(w), "C1,T1,L[C1,B],C2");
}

// A loop clip is refused on L, T1 and A even with a confirming callback. pasteInsert places it
// only where a loop may stand: before T1 at the top level, not before A inside L.
TEST_F(PlanFixture, PasteNeverPutsALoopInsideALoop) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "L"));
  const std::string loopClip = ed.copySection();
  for (const char* target : {"L", "T1", "A"}) {
    std::string clip = loopClip;
    ed.select(idOf(w, target));
    EXPECT_FALSE(ed.paste(clip, [](const std::string&) { return true; })) << target;
    EXPECT_EQ(outline(w), "C1,T1,L[A,B],C2") << target;
  }
  std::string clip = loopClip;
  ed.select(idOf(w, "A"));
  EXPECT_FALSE(ed.pasteInsert(clip));
  ed.select(idOf(w, "T1"));
  EXPECT_TRUE(ed.pasteInsert(clip));
  EXPECT_EQ(outline(w), "C1,L[A,B],T1,L[A,B],C2");
}

TEST_F(PlanFixture, PasteOnALoopAppendsAChild) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "T1"));
  // Cut removes T1 and returns it as clip text, and pasting on a loop appends it as the loop's
  // last child.
  std::string clip = ed.cutSection();
  EXPECT_EQ(outline(w), "C1,L[A,B],C2");
  ed.select(idOf(w, "L"));
  ASSERT_TRUE(ed.paste(clip, nullptr));
  EXPECT_EQ(outline(w), "C1,L[A,B,T1],C2");
}

TEST_F(PlanFixture, PasteInsertGoesBeforeTheSelection) {
  TPlanEditor ed(plan);
  TGReport& w = ed.working();
  ed.select(idOf(w, "C2"));
  std::string clip = ed.copySection();
  ed.select(idOf(w, "A"));
  // The copy goes before A inside the loop, the clip is emptied, and the pasted section becomes
  // the selection.
  ASSERT_TRUE(ed.pasteInsert(clip));
  EXPECT_TRUE(clip.empty());
  EXPECT_EQ(outline(w), "C1,T1,L[C2,A,B],C2");
  EXPECT_EQ(w.getSectionName(ed.selected()), "C2");
}

// The cases show these rules. The report node has no clone, delete, insert or copy, and allows
// paste with the loop clip but not with none. Charts offer no Add or Add loop, and a loop clip on
// C1 allows paste insert but not paste. A loop cannot be cloned and hides the summary and loop
// adds. Inside a loop the summary and loop inserts are hidden, and a loop clip or non-report text
// disables both pastes.
TEST_F(PlanFixture, MenuEnabling) {
  TPlanEditor probe(plan);
  probe.select(idOf(probe.working(), "C1"));
  const std::string chartClip = probe.copySection();
  probe.select(idOf(probe.working(), "L"));
  const std::string loopClip = probe.copySection();
  const std::string notReport = "<node type=\"\" />";
  const struct {
    const char* node;  // "" for the top node
    const std::string* clip;
    TPlanMenuState want;
  } cases[] = {
      // clone del rename add addSumm addLoop insert insSumm insLoop copy paste pasteIns
      {"", nullptr, {false, false, true, true, true, true, false, false, false, false, false, false}},
      {"", &loopClip, {false, false, true, true, true, true, false, false, false, false, true, false}},
      {"C1", &chartClip, {true, true, true, false, true, false, true, true, true, true, true, true}},
      {"C1", &loopClip, {true, true, true, false, true, false, true, true, true, true, false, true}},
      {"L", &chartClip, {false, true, true, true, false, false, true, true, true, true, true, true}},
      {"A", &loopClip, {true, true, true, false, true, false, true, false, false, true, false, false}},
      {"A", &chartClip, {true, true, true, false, true, false, true, false, false, true, true, true}},
      {"A", &notReport, {true, true, true, false, true, false, true, false, false, true, false, false}},
  };
  for (const auto& c : cases) {
    TPlanEditor ed(plan);
    ed.select(*c.node ? idOf(ed.working(), c.node) : 0);
    const TPlanMenuState m = ed.menuState(c.clip ? *c.clip : std::string());
    const std::vector<bool> got = {m.clone, m.del, m.rename, m.add, m.addSummaryShown,
                                   m.addLoopShown, m.insert, m.insertSummaryShown,
                                   m.insertLoopShown, m.copy, m.paste, m.pasteInsert};
    const TPlanMenuState& w = c.want;
    const std::vector<bool> want = {w.clone, w.del, w.rename, w.add, w.addSummaryShown,
                                    w.addLoopShown, w.insert, w.insertSummaryShown,
                                    w.insertLoopShown, w.copy, w.paste, w.pasteInsert};
    EXPECT_EQ(got, want) << "node '" << c.node << "'";
  }
}

TEST(PlanClipboard, TextThatIsNotAReportObject) {
  // Empty, plain, wrongly typed, wrongly rooted and truncated texts give nullptr, and so does a
  // report saved with no sections.
  for (const char* text : {"", "hello", "<node type=\"x\"/>", "<root/>", "<node"}) {
    EXPECT_EQ(readReportObject(text), nullptr) << text;
  }
  TGReport empty;
  EXPECT_EQ(readReportObject(empty.saveToXML(false)), nullptr) << "a report without sections";
}

// A new editor starts on the report node, and selecting an id that has no section throws
// invalid_argument.
TEST(PlanSelect, UnknownSectionIsRefused) {
  TGReport plan;
  TPlanEditor ed(plan);
  EXPECT_EQ(ed.selected(), 0);
  EXPECT_THROW(ed.select(5), std::invalid_argument);
}

}  // namespace
}  // namespace vdn
