// The factor tree's and the Analysis page's rules without a window: the plans a document keeps,
// the output component's list, the result box, the menus, the drops, what the trees show and
// the factor values.
#include "gui/factordroprules.h"
#include "gui/factorvaluerules.h"
#include "gui/simfactorrules.h"
#include "gui/simplanrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "farmsystem/greport.h"
#include "gui/cwsim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Sends every message to an empty handler while the object lives and clears the sink when it is
// destroyed, so the rule tests print nothing.
struct Quiet {
  Quiet() {
    setMessageSink([](TMessageKind, const std::string&) {});
  }
  ~Quiet() { setMessageSink(nullptr); }
};

// Type text for an array of records with varname, alias, aggreg and decplaces fields. Of the types
// tried below, it is the only one whose outputs list can be written and read back.
const char* kOutputsType =
    "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
    "<field name=\"alias\" kind=\"string\"/><field name=\"aggreg\" kind=\"string\"/>"
    "<field name=\"decplaces\" kind=\"integer4\"/></element></type>";

// Builds a component with no parent, the given name and class, an executable under /nowhere and an
// empty init section. The caller owns the result until it hands it to a document.
std::unique_ptr<TDXLComponent> component(const std::string& name, const std::string& cls) {
  auto c = std::make_unique<TDXLComponent>(nullptr, "");
  c->setName(name);
  c->setExecutable("/nowhere/" + cls + ".so");
  c->setCompClass(cls);
  c->setInitText("<initdata><![CDATA[<initsection/>]]></initdata>");
  return c;
}

// A document "farm" holding a pasture component, which it returns.
TDXLComponent* farmWithPasture(TCWSimulation& doc) {
  doc.setName("farm");
  auto c = component("pasture", "pasture");
  // The raw pointer is taken before the move and stays usable while the document owns the
  // component.
  TDXLComponent* pasture = c.get();
  doc.addComp(std::move(c));
  return pasture;
}

// Adds an "outputs" property with both read and write access, marked as init, wrapping the given
// type text.
void addOutputs(TDXLComponent& c, const std::string& type) {
  c.addProperty(std::make_unique<TCompProperty>(
      "<property name=\"outputs\" access=\"both\" init=\"T\">" + type + "</property>"));
}

// planObject always returns a report. Text that cannot be read still gives one, with readable set
// to false, and empty or nameless text takes the plan's own name, "Report 1".
TEST(SimPlanRules, PlanTextIsReadAsAReport) {
  TGReport named;
  named.setName("Stock report");
  const std::string namedXML = named.saveToXML(false);
  TGReport unnamed;
  const std::string unnamedXML = unnamed.saveToXML(false);
  const struct {
    const char* label;
    std::string xml;
    bool readable;
    const char* name;
  } cases[] = {
      {"empty text", "", true, "Report 1"},
      {"named plan", namedXML, true, "Stock report"},
      {"plan without a name", unnamedXML, true, "Report 1"},
      {"unreadable text", "<report><unclosed>", false, "Report 1"},
  };
  for (const auto& c : cases) {
    TReportPlanText plan{"Report 1", c.xml};
    // Starting readable at the opposite of the expected value proves that planObject writes the
    // flag in every case.
    bool readable = !c.readable;
    const std::unique_ptr<TGReport> report = planObject(plan, &readable);
    ASSERT_NE(report, nullptr) << c.label;
    EXPECT_EQ(readable, c.readable) << c.label;
    EXPECT_EQ(report->Name(), c.name) << c.label;
  }
  // Written back, the text reads as the same plan under its own name.
  TReportPlanText plan;
  named.setTitle("Herd");
  // storePlan writes the report's text and takes its name, "Stock report", as the plan's Name.
  storePlan(plan, named);
  EXPECT_EQ(plan.Name, "Stock report");
  bool readable = false;
  EXPECT_EQ(planObject(plan, &readable)->Title(), "Herd");
  EXPECT_TRUE(readable);
}

TEST(SimPlanRules, OutputsListReadAndWritten) {
  Quiet quiet;
  const std::vector<TPlanOutput> list = {{"lai", "Leaf area", "mean", 2},
                                         {"biomass", "Herbage mass", "", 0}};
  const struct {
    const char* label;
    const char* type;  // nullptr: no "outputs"
    bool writable;
  } cases[] = {
      {"array of records", kOutputsType, true},
      {"no outputs", nullptr, false},
      {"scalar outputs", "<type kind=\"string\"/>", false},
  };
  for (const auto& c : cases) {
    auto comp = component("outputs", "output");
    if (c.type) addOutputs(*comp, c.type);
    // A fresh component yields an empty list whether or not it has an outputs property.
    EXPECT_TRUE(readPlanOutputs(*comp).empty()) << c.label;
    EXPECT_EQ(writePlanOutputs(*comp, list), c.writable) << c.label;
    // Only the array-of-records type keeps the list, and after a refused write the list reads back
    // empty.
    EXPECT_EQ(readPlanOutputs(*comp), c.writable ? list : std::vector<TPlanOutput>{}) << c.label;
  }
  // A shorter list leaves no old entries behind.
  auto comp = component("outputs", "output");
  addOutputs(*comp, kOutputsType);
  ASSERT_TRUE(writePlanOutputs(*comp, list));
  // Writing a one-entry list over a two-entry one leaves exactly that one entry.
  ASSERT_TRUE(writePlanOutputs(*comp, {list[1]}));
  EXPECT_EQ(readPlanOutputs(*comp), std::vector<TPlanOutput>{list[1]});
}

// The first value of the result is the name's index in the box, or -1 when it is missing. The
// second is true only for entries past the box's own first two. The third is true when that index
// is the current one, as in Stock at index 2 with current 3, which gives {2, true, false}.
TEST(SimPlanRules, ResultBoxEntryOfAPlan) {
  const std::vector<std::string> items = {"Nothing", "Simulation results", "Stock", "Pasture"};
  const struct {
    int current;
    const char* name;
    TResultEntry want;
  } cases[] = {
      {2, "Stock", {2, true, true}},
      {3, "Stock", {2, true, false}},
      {3, "Pasture", {3, true, true}},
      {0, "Missing", {-1, false, false}},
      // The box's own entries are never the plan's, though they may be chosen.
      {1, "Simulation results", {1, false, true}},
      {1, "Nothing", {0, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(resultEntry(items, c.current, c.name), c.want) << c.name << " " << c.current;
}

// The count picks the message: -1 for no outputs list, 0 for nothing new, 1 in the singular and
// larger counts in the plural, each naming the component.
TEST(SimPlanRules, OutputsMessages) {
  const struct {
    int added;
    const char* want;
  } cases[] = {
      {-1, "outputs has no outputs list; the variables of the report plans are not recorded."},
      {0, "The outputs of outputs already record every variable of the report plans."},
      {1, "1 variable of the report plans added to the outputs of outputs."},
      {3, "3 variables of the report plans added to the outputs of outputs."},
  };
  for (const auto& c : cases) EXPECT_EQ(planOutputsMessage(c.added, "outputs"), c.want);
}

// In these cases delete, clone, reset and rename follow the top flag, init follows the component
// flag, and sequence needs both the component and the sequencer.
TEST(SimFactorRules, FactorMenuFollowsTheNode) {
  const struct {
    bool top, comp, sequencer;
    bool del, init, sequence;
  } cases[] = {
      {true, true, true, true, true, true},      {true, true, false, true, true, false},
      {false, true, true, false, true, true},    {false, true, false, false, true, false},
      {false, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    const TNodeMenuState m = factorMenuState(c.top, c.comp, c.sequencer);
    const std::string at =
        std::to_string(c.top) + std::to_string(c.comp) + std::to_string(c.sequencer);
    EXPECT_EQ(m.del, c.del) << at;
    EXPECT_EQ(m.clone, c.del) << at;
    EXPECT_EQ(m.resetShown, c.top) << at;
    EXPECT_EQ(m.renameShown, c.top) << at;
    EXPECT_EQ(m.init, c.init) << at;
    EXPECT_EQ(m.sequence, c.sequence) << at;
  }
}

// Delete, clone and rename always agree. The root offers only adding a report. A plan offers
// delete, with init and show only when an editor and a shower are given. A value offers delete and
// init, with sequence and reset in the case with a base. A component header offers nothing.
TEST(SimFactorRules, AnalysisMenuFollowsTheNode) {
  const struct {
    const char* label;
    TAnalysisNode node;
    bool editor, sequencer, shower;
    bool del, init, sequence, reset, show, add;
  } cases[] = {
      {"root",
       {true, false, false, false, false},
       true,
       true,
       true,
       false,
       false,
       false,
       false,
       false,
       true},
      {"plan with editor",
       {false, true, false, false, false},
       true,
       true,
       true,
       true,
       true,
       false,
       false,
       true,
       false},
      {"plan without editor or shower",
       {false, true, false, false, false},
       false,
       true,
       false,
       true,
       false,
       false,
       false,
       false,
       false},
      {"value with base",
       {false, false, true, true, true},
       false,
       true,
       false,
       true,
       true,
       true,
       true,
       false,
       false},
      {"value without base",
       {false, false, true, true, false},
       false,
       false,
       false,
       true,
       true,
       false,
       false,
       false,
       false},
      {"component inside a value",
       {false, false, true, false, false},
       false,
       true,
       false,
       false,
       true,
       true,
       false,
       false,
       false},
      {"component header",
       {false, false, false, false, false},
       true,
       true,
       true,
       false,
       false,
       false,
       false,
       false,
       false},
  };
  for (const auto& c : cases) {
    const TNodeMenuState m = analysisMenuState(c.node, c.editor, c.sequencer, c.shower);
    EXPECT_EQ(m.del, c.del) << c.label;
    EXPECT_EQ(m.clone, c.del) << c.label;
    EXPECT_EQ(m.rename, c.del) << c.label;
    EXPECT_EQ(m.init, c.init) << c.label;
    EXPECT_EQ(m.sequence, c.sequence) << c.label;
    EXPECT_EQ(m.resetShown, c.reset) << c.label;
    EXPECT_EQ(m.showReport, c.show) << c.label;
    EXPECT_EQ(m.addReport, c.add) << c.label;
  }
}

// moveTargetRow returns the neighbouring row, or -1 when the move would leave rows 0 to count-1.
// The tree takes the given width and the next pane the rest, never below 0: 200 + 300 - 150 gives
// 350, and 50 + 50 - 137 gives 0.
TEST(SimFactorRules, MovesAndTreeSizes) {
  const struct {
    int row, count;
    bool up;
    int want;
  } moves[] = {{0, 3, true, -1},  {1, 3, true, 0},  {2, 3, true, 1},
               {2, 3, false, -1}, {0, 3, false, 1}, {0, 1, false, -1}};
  for (const auto& m : moves)
    EXPECT_EQ(moveTargetRow(m.row, m.count, m.up), m.want) << m.row << " " << m.up;
  const struct {
    int tree, next, width;
    std::pair<int, int> want;
  } sizes[] = {{0, 500, 137, {137, 363}}, {50, 50, 137, {137, 0}}, {200, 300, 150, {150, 350}}};
  for (const auto& s : sizes)
    EXPECT_EQ(factorTreeSizes(s.tree, s.next, s.width), s.want) << s.tree << " " << s.next;
  EXPECT_EQ(unreadablePlanMessage("Stock"), "The report plan Stock cannot be read.");
  EXPECT_NE(noOutputComponentMessage().find("output component"), std::string::npos);
}

TEST(SimPlanRules, PlansAddedClonedOverwrittenAndRenamed) {
  Quiet quiet;
  TCWSimulation doc;
  const auto names = [&] { return docPlanNames(doc); };
  TReportPlanText* first = addNewPlan(doc);
  TReportPlanText* second = addNewPlan(doc);
  // A second new plan gets "_2" because "Report" is already taken.
  EXPECT_EQ(names(), (std::vector<std::string>{"Report", "Report_2"}));
  // A new plan is written out at once.
  EXPECT_FALSE(first->XML.empty());
  EXPECT_EQ(planObject(*second)->Name(), "Report_2");

  // With its text cleared, a clone still takes its name from the plan's Name, and a second clone
  // moves on to "_2".
  first->XML.clear();
  TGReport source;
  source.setName("Stock");
  source.setTitle("Herd");
  EXPECT_EQ(clonePlanIn(doc, *first)->Name, "Copy of Report");
  EXPECT_EQ(clonePlanIn(doc, *first)->Name, "Copy of Report_2");
  TReportPlanText* copy = addPlanCopy(doc, source, source.Name());
  EXPECT_EQ(copy->Name, "Stock");
  EXPECT_EQ(planObject(*copy)->Title(), "Herd");
  // "stock" clashes with "Stock" without regard to case, so it becomes "stock_2".
  EXPECT_EQ(addPlanCopy(doc, source, "stock")->Name, "stock_2");

  // An overwritten plan takes the source's name unless another plan has it; its own may stay.
  const struct {
    TReportPlanText* plan;
    const char* want;
  } overwrites[] = {{second, "Stock_3"}, {copy, "Stock"}};
  for (const auto& o : overwrites) {
    overwritePlan(doc, *o.plan, source);
    EXPECT_EQ(o.plan->Name, o.want);
    EXPECT_EQ(planObject(*o.plan)->Title(), "Herd") << o.want;
  }

  // A rename reaches the plan's text unless the text cannot be read.
  renamePlan(*copy, "Yields");
  EXPECT_EQ(copy->Name, "Yields");
  EXPECT_EQ(planObject(*copy)->Name(), "Yields");
  TReportPlanText broken{"Broken", "<report><unclosed>"};
  renamePlan(broken, "Mended");
  EXPECT_EQ(broken.Name, "Mended");
  // When the text cannot be read, only Name changes and the text is kept unchanged.
  EXPECT_EQ(broken.XML, "<report><unclosed>");

  // An edited plan keeps a name no other plan or result entry has, else its old one.
  const struct {
    const char* edited;
    const char* want;
  } edits[] = {{"Margins", "Margins"},
               {"stock_2", "Yields"},
               {"Nothing", "Yields"},
               {"  ", "Yields"},
               {"YIELDS", "YIELDS"}};
  for (const auto& e : edits) {
    // Restores the name before each case, so every edit starts from Yields.
    copy->Name = "Yields";
    TGReport edited;
    edited.setName(e.edited);
    storeEditedPlan(doc, *copy, edited);
    EXPECT_EQ(copy->Name, e.want) << e.edited;
    EXPECT_EQ(planObject(*copy)->Name(), e.want) << e.edited;
  }
}

TEST(SimPlanRules, PlanVariablesRecordedInTheFirstOutputComponent) {
  Quiet quiet;
  TCWSimulation doc;
  doc.setName("farm");
  // An empty document has no output component.
  EXPECT_EQ(firstDocumentOutput(doc), nullptr);
  doc.addComp(component("pasture", "pasture"));
  auto bare = component("plain", "output");
  TDXLComponent* plain = bare.get();
  doc.addComp(std::move(bare));
  auto listed = component("outputs", "output");
  addOutputs(*listed, kOutputsType);
  TDXLComponent* outputs = listed.get();
  doc.addComp(std::move(listed));
  // The first component of class output is returned even though it has no outputs list.
  EXPECT_EQ(firstDocumentOutput(doc), plain);

  TGReport plan;
  const int table = plan.addDisplaySection(TSectionType::secTable, 0);
  plan.setSectionVarCount(table, 2);
  plan.setSectionVarName(table, 1, "lai");
  plan.setSectionVarTitle(table, 1, "LAI");
  plan.setSectionVarID(table, 1, 4);
  plan.setSectionVarName(table, 2, "biomass");
  plan.setSectionVarID(table, 2, 5);
  // The plan's table records lai with the title LAI and biomass with no title.
  storePlan(*doc.addReport(), plan);
  // An unreadable plan is passed over.
  *doc.addReport() = TReportPlanText{"Broken", "<report><unclosed>"};

  // A component without an outputs list gives the -1 message.
  EXPECT_EQ(recordPlanOutputs(doc, *plain), planOutputsMessage(-1, "plain"));
  EXPECT_EQ(recordPlanOutputs(doc, *outputs), planOutputsMessage(2, "outputs"));
  EXPECT_EQ(readPlanOutputs(*outputs).size(), 2u);
  // The variable's title becomes the alias, aggregation is "none" and there are 0 decimal places.
  EXPECT_EQ(readPlanOutputs(*outputs).front(), (TPlanOutput{"lai", "LAI", "none", 0}));
  // A second pass adds nothing, so variables already listed are not added twice.
  EXPECT_EQ(recordPlanOutputs(doc, *outputs), planOutputsMessage(0, "outputs"));
  EXPECT_EQ(readPlanOutputs(*outputs).size(), 2u);
}

TEST(SimFactorRules, NamesOfCopiesAndEditedPlans) {
  EXPECT_EQ(copyOfName("wet", {}), "Copy of wet");
  // The clash check ignores case, so "copy of WET" pushes the name on to "_2".
  EXPECT_EQ(copyOfName("wet", {"copy of WET"}), "Copy of wet_2");
  const struct {
    const char* edited;
    const char* want;
  } cases[] = {{"Margins", "Margins"},
               {"stock", "Yields"},
               {"Simulation results", "Yields"},
               {"", "Yields"},
               {"yields", "yields"}};
  for (const auto& c : cases)
    EXPECT_EQ(acceptedPlanName(c.edited, "Yields", {"Stock", "Yields"}), c.want) << c.edited;

  const struct {
    bool output, readable;
    std::string want;
  } refusals[] = {{true, true, ""},
                  {false, true, noOutputComponentMessage()},
                  {false, false, noOutputComponentMessage()},
                  {true, false, unreadablePlanMessage("Stock")}};
  // An empty string means the edit may go ahead, and a missing output component is reported before
  // an unreadable plan.
  for (const auto& r : refusals)
    EXPECT_EQ(planEditRefusal(r.output, r.readable, "Stock"), r.want) << r.output << r.readable;
}

TEST(SimFactorRules, ALockedMenuOffersNothingButShowsTheSame) {
  const TNodeMenuState states[] = {
      factorMenuState(true, true, true), factorMenuState(false, true, false),
      analysisMenuState({true, false, false, false, false}, true, true, true),
      analysisMenuState({false, true, false, false, false}, true, true, true),
      analysisMenuState({false, false, true, true, true}, true, true, true)};
  for (const TNodeMenuState& m : states) {
    // Reset and rename are offered on every node while the page is enabled.
    EXPECT_TRUE(m.reset);
    EXPECT_EQ(menuStateWhen(m, true), m);
    // With the page locked, every entry is turned off and only the two shown flags keep their
    // values.
    const TNodeMenuState locked = menuStateWhen(m, false);
    TNodeMenuState off;
    off.resetShown = m.resetShown;
    off.renameShown = m.renameShown;
    EXPECT_EQ(locked, off);
  }
}

// A plan is taken only by the analysis root or another plan. A component is taken only by a value,
// and only when the classes match. A drag of nothing is never taken.
TEST(SimFactorRules, DropsLandOnPlansAndValuesOfTheirClass) {
  const TFactorDropTarget root{true, true, false, false}, plan{true, false, true, false},
      header{true, false, false, false}, analysisValue{true, false, false, true},
      factorValue{false, false, false, true}, factorRoot{false, true, false, false};
  const struct {
    const char* label;
    TFactorDragKind kind;
    TFactorDropTarget target;
    bool sameClass, taken;
  } cases[] = {
      {"plan onto the root", TFactorDragKind::plan, root, false, true},
      {"plan onto a plan", TFactorDragKind::plan, plan, false, true},
      {"plan onto a header", TFactorDragKind::plan, header, true, false},
      {"plan onto a value", TFactorDragKind::plan, analysisValue, true, false},
      {"plan onto the factor tree", TFactorDragKind::plan, factorRoot, false, false},
      {"component onto a value of its class", TFactorDragKind::component, factorValue, true, true},
      {"component onto an analysis value", TFactorDragKind::component, analysisValue, true, true},
      {"component of another class", TFactorDragKind::component, factorValue, false, false},
      {"component onto a plan", TFactorDragKind::component, plan, true, false},
      {"nothing", TFactorDragKind::nothing, factorValue, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dropTaken(c.kind, c.target, c.sameClass), c.taken) << c.label;
}

TEST(SimFactorRules, WhatARepositoryDragCarries) {
  Quiet quiet;
  TGReport plan;
  plan.setName("Rainfall");
  // The drag's report text wraps the saved plan inside a report element that carries the plan's
  // name.
  const std::string report = "<report name=\"Rainfall\">" + plan.saveToXML(false) + "</report>";
  const std::string comp = "<component name=\"a\" class=\"Pasture\"><initdata/></component>";
  const std::nullopt_t none = std::nullopt;
  const struct {
    const char* label;
    std::string kind;
    std::optional<std::string> reportText, compText;
    const char* reportName;  // nullptr: no report
    const char* compClass;   // nullptr: no component text
  } cases[] = {
      {"a report", "report", report, none, "Rainfall", nullptr},
      {"a report with a component's text too", "report", report, comp, "Rainfall", nullptr},
      {"a report without its text", "report", none, comp, nullptr, nullptr},
      {"an unreadable report", "report", std::string("<report><unclosed>"), none, nullptr, nullptr},
      {"a component", "component", report, comp, nullptr, "Pasture"},
      {"an unreadable component", "component", none, std::string("not a component"), nullptr,
       nullptr},
      {"a component without its text", "component", report, none, nullptr, nullptr},
      {"another kind", "folder", report, comp, nullptr, nullptr},
  };
  // A report drag gives a report only when its text can be read, and never passes component text
  // on. A component drag gives text and class only when its text is a component, and other kinds
  // give nothing.
  for (const auto& c : cases) {
    const TReposDrag d = reposDragOf(c.kind, c.reportText, c.compText);
    ASSERT_EQ(d.report != nullptr, c.reportName != nullptr) << c.label;
    if (d.report) {
      ASSERT_NE(d.report->getReport(), nullptr) << c.label;
      EXPECT_EQ(d.report->getReport()->Name(), c.reportName) << c.label;
    }
    EXPECT_EQ(d.compText, c.compClass ? comp : std::string()) << c.label;
    EXPECT_EQ(d.compClass, c.compClass ? c.compClass : "") << c.label;
  }
}

TEST(SimFactorRules, WhereClonesShowAndTheTreeAfterDeletesAndAdds) {
  const struct {
    bool fromAnalysis, sameBase, shown;
    TCloneShow want;
  } clones[] = {
      {false, true, true, {true, false, true, false}},
      {false, false, false, {true, true, true, false}},
      {true, true, true, {true, false, false, true}},
      {true, true, false, {true, true, false, true}},
      {true, false, true, {false, false, false, true}},
  };
  // Each row fixes the four flags of the result for one mix of source tree, shared base and shown
  // value.
  for (const auto& c : clones)
    EXPECT_EQ(cloneShown(c.fromAnalysis, c.sameBase, c.shown), c.want)
        << c.fromAnalysis << c.sameBase << c.shown;

  const struct {
    int remaining;
    bool fromAnalysis, sameBase;
    TAfterDelete want;
  } deletes[] = {{0, false, true, TAfterDelete::hideTree},
                 {0, true, false, TAfterDelete::hideTree},
                 {2, false, true, TAfterDelete::refillTree},
                 {2, true, true, TAfterDelete::keepTree},
                 {2, false, false, TAfterDelete::keepTree}};
  // With no values left the tree hides. With values left it refills only after a delete from the
  // factor tree of the shown base, and otherwise it stays.
  for (const auto& d : deletes)
    EXPECT_EQ(afterValueDeleted(d.remaining, d.fromAnalysis, d.sameBase), d.want)
        << d.remaining << d.fromAnalysis << d.sameBase;

  const struct {
    bool sameBase, shown;
    TFactorTreeReset want;
  } resets[] = {{true, true, {false, false}},
                {false, true, {true, true}},
                {true, false, {true, false}},
                {false, false, {true, false}}};
  // Only the shown tree of the same base needs no reset, and the second flag is set only when a
  // tree of another base is shown.
  for (const auto& r : resets)
    EXPECT_EQ(factorTreeReset(r.sameBase, r.shown), r.want) << r.sameBase << r.shown;

  const struct {
    int index, count;
    bool up;
    int want;
  } moves[] = {{1, 2, true, 0}, {0, 2, true, 0}, {1, 2, false, 2}, {2, 2, false, 2}};
  // Unlike moveTargetRow, the index is held within 0 to count rather than turned into -1, as up
  // from 0 gives 0 and down from 2 of 2 gives 2.
  for (const auto& m : moves)
    EXPECT_EQ(movedChildIndex(m.index, m.count, m.up), m.want) << m.index << m.up;
}

TEST(SimFactorRules, WhatThePagesShow) {
  const struct {
    bool shown;
    const char* page;
    bool beside;
  } pages[] = {{true, "initialiseTab", true},
               {true, "managerTab", true},
               {true, "outputsTab", false},
               {true, "", false},
               {false, "initialiseTab", false}};
  // The factor tree sits beside the page only when it is shown and the page is initialiseTab or
  // managerTab.
  for (const auto& p : pages)
    EXPECT_EQ(factorTreeBeside(p.shown, p.page), p.beside) << p.shown << p.page;

  const struct {
    bool component, plan;
    TAnalysisShow want;
  } shows[] = {{true, false, TAnalysisShow::value},
               {false, true, TAnalysisShow::plan},
               {false, false, TAnalysisShow::nothing}};
  // A component takes priority, then a plan, else nothing is shown.
  for (const auto& s : shows) EXPECT_EQ(analysisShow(s.component, s.plan), s.want);
}

TEST(FactorValueRules, OverwriteKeepsNameParentAndPlace) {
  Quiet quiet;
  TCWSimulation doc;
  TDXLComponent* pasture = farmWithPasture(doc);
  // The new value replaces the pasture, keyed by its fully qualified name.
  TVDComponent* value = doc.addFactorValue(pasture, doc.getFQNofComp(pasture), nullptr, false);
  ASSERT_NE(value, nullptr);
  value->setName("Wet year");
  const std::string replaces = value->replaces;
  ASSERT_FALSE(replaces.empty());

  auto source = component("other", "pasture");
  source->setExecutable("/elsewhere/pasture.so");
  // Overwriting takes the source's executable but keeps the value's name, replaced component and
  // parent.
  overwriteValue(*value, *source);
  EXPECT_EQ(value->Name(), "Wet year");
  EXPECT_EQ(value->replaces, replaces);
  EXPECT_EQ(value->parent(), nullptr);
  EXPECT_EQ(value->Executable(), "/elsewhere/pasture.so");

  overwriteValueFromText(
      *value,
      "<component name=\"text\" executable=\"/third/pasture.so\" class=\"pasture\">"
      "<initdata/></component>");
  EXPECT_EQ(value->Name(), "Wet year");
  EXPECT_EQ(value->replaces, replaces);

  EXPECT_TRUE(isDocumentValue(doc, value));
  EXPECT_FALSE(isDocumentValue(doc, pasture));
  // A value counts as lying inside itself, while the base component and null do not.
  EXPECT_TRUE(liesInside(value, value));
  EXPECT_FALSE(liesInside(pasture, value));
  EXPECT_FALSE(liesInside(nullptr, value));

  TVDComponent* second = doc.addFactorValue(pasture, replaces, nullptr, false);
  second->setName("Dry year");
  // Names are listed in the order the values were added, and an unknown replaced name gives none.
  EXPECT_EQ(valueNames(doc, replaces, true), (std::vector<std::string>{"Wet year", "Dry year"}));
  EXPECT_TRUE(valueNames(doc, "farm.other", false).empty());
}

TEST(FactorValueRules, ValuesAddedClonedRenamedAndGrouped) {
  Quiet quiet;
  TCWSimulation doc;
  TDXLComponent* pasture = farmWithPasture(doc);
  doc.addComp(component("weather", "weather"));
  EXPECT_TRUE(valueGroups(doc).empty());

  // The number comes from the tree's count plus one, so 0 gives pasture_1.
  TVDComponent* first = addValueIn(doc, *pasture, false, 0);
  TVDComponent* second = addValueIn(doc, *pasture, false, 1);
  EXPECT_EQ(first->Name(), "pasture_1");
  EXPECT_EQ(second->Name(), "pasture_2");
  EXPECT_EQ(first->replaces, doc.getFQNofComp(pasture));
  // The tree's count starts the number; names taken push it on.
  EXPECT_EQ(addValueIn(doc, *pasture, false, 1)->Name(), "pasture_3");
  TVDComponent* copy = cloneValueIn(doc, *first);
  EXPECT_EQ(copy->Name(), "Copy of pasture_1");
  EXPECT_EQ(copy->replaces, first->replaces);
  EXPECT_EQ(cloneValueIn(doc, *first)->Name(), "Copy of pasture_1_2");

  const struct {
    const char* name;
    bool taken;
    const char* after;
  } renames[] = {{"", false, "pasture_1"},
                 {"PASTURE_2", false, "pasture_1"},
                 {"Pasture_1", true, "Pasture_1"},
                 {"wet", true, "wet"}};
  for (const auto& r : renames) {
    EXPECT_EQ(renameValue(doc, *first, r.name), r.taken) << r.name;
    EXPECT_EQ(first->Name(), r.after) << r.name;
  }

  const std::vector<TValueGroup> groups = valueGroups(doc);
  // Only bases that have values form groups, so weather is absent. The pasture group holds five
  // values: three added and two clones, with first at the front.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].base, pasture);
  EXPECT_EQ(groups[0].fqn, doc.getFQNofComp(pasture));
  EXPECT_EQ(groups[0].values.size(), 5u);
  EXPECT_EQ(groups[0].values.front(), first);

  // In these cases only the shown value itself goes.
  EXPECT_TRUE(shownValueGoes(doc, first, first));
  EXPECT_FALSE(shownValueGoes(doc, second, first));
  EXPECT_FALSE(shownValueGoes(doc, pasture, first));
  EXPECT_FALSE(shownValueGoes(doc, nullptr, first));
  EXPECT_EQ(valuePageName(*first), "initialiseTab");
}

TEST(FactorValueRules, ClassesQuestionsAndEditors) {
  const struct {
    const char* text;
    std::optional<std::string> cls;
  } texts[] = {
      {"<component name=\"a\" class=\"Pasture\"><initdata/></component>", "Pasture"},
      {"<component name=\"a\"><initdata/></component>", ""},
      {"not a component", std::nullopt},
  };
  // The class attribute is returned, an empty class when it is missing, and no value when the text
  // is not a component.
  for (const auto& t : texts) EXPECT_EQ(componentTextClass(t.text), t.cls) << t.text;

  TVDComponent value(nullptr, "");
  value.setCompClass("pasture");
  const struct {
    const char* cls;
    bool takes;
  } classes[] = {{"pasture", true}, {"PASTURE", true}, {"weather", false}, {"", false}};
  // The class is matched without regard to case, and an empty class is never taken.
  for (const auto& c : classes) EXPECT_EQ(valueTakesClass(value, c.cls), c.takes) << c.cls;

  EXPECT_EQ(valueEditorFor(value), TValueEditor::init);
  EXPECT_EQ(overwriteQuestion("Wet year"), "Do you want to overwrite Wet year?");
  EXPECT_EQ(overwriteWithQuestion("Stock", "Herd"), "Do you want to overwrite Stock with Herd?");
}

}  // namespace
}  // namespace vdn
