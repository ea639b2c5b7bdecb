// The factor tree's and the Analysis page's rules without a window: the plans a document keeps,
// the output component's list, the result box, the menus and the factor values.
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

struct Quiet {
  Quiet() {
    setMessageSink([](TMessageKind, const std::string&) {});
  }
  ~Quiet() { setMessageSink(nullptr); }
};

const char* kOutputsType =
    "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
    "<field name=\"alias\" kind=\"string\"/><field name=\"aggreg\" kind=\"string\"/>"
    "<field name=\"decplaces\" kind=\"integer4\"/></element></type>";

std::unique_ptr<TDXLComponent> component(const std::string& name, const std::string& cls) {
  auto c = std::make_unique<TDXLComponent>(nullptr, "");
  c->setName(name);
  c->setExecutable("/nowhere/" + cls + ".so");
  c->setCompClass(cls);
  c->setInitText("<initdata><![CDATA[<initsection/>]]></initdata>");
  return c;
}

void addOutputs(TDXLComponent& c, const std::string& type) {
  c.addProperty(std::make_unique<TCompProperty>(
      "<property name=\"outputs\" access=\"both\" init=\"T\">" + type + "</property>"));
}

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
    bool readable = !c.readable;
    const std::unique_ptr<TGReport> report = planObject(plan, &readable);
    ASSERT_NE(report, nullptr) << c.label;
    EXPECT_EQ(readable, c.readable) << c.label;
    EXPECT_EQ(report->Name(), c.name) << c.label;
  }
  // Written back, the text reads as the same plan under its own name.
  TReportPlanText plan;
  named.setTitle("Herd");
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
    EXPECT_TRUE(readPlanOutputs(*comp).empty()) << c.label;
    EXPECT_EQ(writePlanOutputs(*comp, list), c.writable) << c.label;
    EXPECT_EQ(readPlanOutputs(*comp), c.writable ? list : std::vector<TPlanOutput>{}) << c.label;
  }
  // A shorter list leaves no old entries behind.
  auto comp = component("outputs", "output");
  addOutputs(*comp, kOutputsType);
  ASSERT_TRUE(writePlanOutputs(*comp, list));
  ASSERT_TRUE(writePlanOutputs(*comp, {list[1]}));
  EXPECT_EQ(readPlanOutputs(*comp), std::vector<TPlanOutput>{list[1]});
}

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

TEST(FactorValueRules, OverwriteKeepsNameParentAndPlace) {
  Quiet quiet;
  TCWSimulation doc;
  doc.setName("farm");
  auto pastureComp = component("pasture", "pasture");
  TDXLComponent* pasture = pastureComp.get();
  doc.addComp(std::move(pastureComp));
  TVDComponent* value = doc.addFactorValue(pasture, doc.getFQNofComp(pasture), nullptr, false);
  ASSERT_NE(value, nullptr);
  value->setName("Wet year");
  const std::string replaces = value->replaces;
  ASSERT_FALSE(replaces.empty());

  auto source = component("other", "pasture");
  source->setExecutable("/elsewhere/pasture.so");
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
  EXPECT_TRUE(liesInside(value, value));
  EXPECT_FALSE(liesInside(pasture, value));
  EXPECT_FALSE(liesInside(nullptr, value));

  TVDComponent* second = doc.addFactorValue(pasture, replaces, nullptr, false);
  second->setName("Dry year");
  EXPECT_EQ(valueNames(doc, replaces, true), (std::vector<std::string>{"Wet year", "Dry year"}));
  EXPECT_TRUE(valueNames(doc, "farm.other", false).empty());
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
  for (const auto& t : texts) EXPECT_EQ(componentTextClass(t.text), t.cls) << t.text;

  TVDComponent value(nullptr, "");
  value.setCompClass("pasture");
  const struct {
    const char* cls;
    bool takes;
  } classes[] = {{"pasture", true}, {"PASTURE", true}, {"weather", false}, {"", false}};
  for (const auto& c : classes) EXPECT_EQ(valueTakesClass(value, c.cls), c.takes) << c.cls;

  EXPECT_EQ(valueEditorFor(value), TValueEditor::init);
  EXPECT_EQ(overwriteQuestion("Wet year"), "Do you want to overwrite Wet year?");
  EXPECT_EQ(overwriteWithQuestion("Stock", "Herd"), "Do you want to overwrite Stock with Herd?");
}

}  // namespace
}  // namespace vdn
