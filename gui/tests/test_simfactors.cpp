// The factor tree, the Analysis page, the result box and the report plans' outputs.
#include "gui/simfactors.h"

#include "core/compdescr.h"
#include "core/osinterface.h"
#include "core/widgets/tvcontainer.h"
#include "farmsystem/greport.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/repositem.h"
#include "gui/simfactorrules.h"
#include "gui/simform.h"
#include "reports/widgets/dlgeditreport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace vdn {
namespace {

// Installs a message sink that drops every kind of message and clears it again on destruction.
// Output is therefore quiet only while one of these objects is alive.
struct MessageCatcher {
  MessageCatcher() {
    setMessageSink([](TMessageKind, const std::string&) {});
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// Wraps the type text in a property element with the given name, access both and init T. For
// example, prop("outputs", kOutputsType) gives a property named outputs whose content is the array
// type below. The caller owns the result until it is handed to addProperty.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"both\" init=\"T\">" + type + "</property>");
}

TDXLComponent* addComp(TCWSimulation& sim, const std::string& name, const std::string& exe,
                       const std::string& cls) {
  // The component starts with no parent and empty text; its name, executable, class and an init
  // section with nothing in it are set before the simulation takes ownership.
  auto c = std::make_unique<TDXLComponent>(nullptr, "");
  c->setName(name);
  c->setExecutable(exe);
  c->setCompClass(cls);
  c->setInitText("<initdata><![CDATA[<initsection/>]]></initdata>");
  // The raw pointer is taken before the move, because c is empty afterwards; the pointer stays
  // usable only while sim keeps the component.
  TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

// An array type whose elements hold four fields: varname, alias, aggreg and decplaces. That is the
// same order as the four values of each TPlanOutput in the merge test, such as {"lai", "LAI",
// "none", 2}.
const char* kOutputsType =
    "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
    "<field name=\"alias\" kind=\"string\"/><field name=\"aggreg\" kind=\"string\"/>"
    "<field name=\"decplaces\" kind=\"integer4\"/></element></type>";

// A page on its own document, model tree and result box, answering its questions itself.
struct Fixture {
  // Declared first, so it is built before the document and page and destroyed after them, keeping
  // any messages from their teardown quiet.
  MessageCatcher quiet;
  TCWSimulation doc;
  QTreeWidget model;
  QComboBox results;
  // Held by pointer so it can be built in the constructor body after the model tree is filled.
  // Members are destroyed in reverse order, so the page goes before the combo box, model tree and
  // document it was given.
  std::unique_ptr<TSimFactorsPage> page;
  // Every text passed to the page's message callback, in order; the plan-editing test reads the
  // last one.
  QStringList messages;
  // Counts calls to the beeper; each refused rename must add exactly one.
  int beeps = 0;
  // These three point into doc, which owns the components; output stays null unless the
  // constructor is asked for it.
  TDXLComponent* pasture = nullptr;
  TDXLComponent* weather = nullptr;
  TDXLComponent* output = nullptr;

  // With withOutput set, a third component of class output gets an outputs property typed by
  // kOutputsType, so plan edits have somewhere to add variables.
  explicit Fixture(bool withOutput = false) {
    doc.setName("farm");
    pasture = addComp(doc, "pasture", "/nowhere/pasture.so", "pasture");
    weather = addComp(doc, "weather", "/nowhere/weather.so", "weather");
    if (withOutput) {
      output = addComp(doc, "outputs", "/nowhere/output.so", "output");
      output->addProperty(prop("outputs", kOutputsType));
    }
    // The model tree is filled before the page exists, so the page is constructed over a model
    // tree that already has a node for each component.
    rebuildModel();
    page = std::make_unique<TSimFactorsPage>(doc, &model, &results);
    page->setMessage([this](const QString& m) { messages << m; });
    // Every question is answered yes unless a test replaces the asker, as the drop test does.
    page->setAsker([](const QString&) { return true; });
    page->setBeeper([this] { ++beeps; });
    // A page built without this call has no top-level analysis item, as the test of a plan added
    // before the tree was built shows. The helpers below read item 0 and dereference it, so they
    // need it to exist.
    page->showComponent(nullptr);
  }
  void rebuildModel() {
    // A local filler rebuilds the whole tree from doc with an empty image map, at depth 0.
    TTVCompCont filler(model);
    filler.buildTreeView(doc, TModelImageMap{}, 0);
  }
  // Walks every item of the model tree in order and returns the first one tied to comp, or
  // nullptr. Tests make the result current to act as a user selecting that component.
  QTreeWidgetItem* modelNode(const TDXLComponent* comp) {
    for (QTreeWidgetItemIterator it(&model); *it; ++it)
      if (itemComponent(*it) == comp) return *it;
    return nullptr;
  }
  // Returns nullptr when the analysis tree is empty; rootChildren and rootChild dereference it
  // without a check.
  QTreeWidgetItem* analysisRoot() { return page->analysisTree()->topLevelItem(0); }
  // Texts of the root's direct children in tree order; tests compare whole lists to check where
  // plan nodes sit relative to component header nodes.
  QStringList rootChildren() {
    QStringList out;
    for (int i = 0; i < analysisRoot()->childCount(); ++i) out << analysisRoot()->child(i)->text(0);
    return out;
  }
  // Returns the first direct child whose text matches exactly, or nullptr. The deletion test
  // relies on nullptr to show that a header node is gone.
  QTreeWidgetItem* rootChild(const QString& text) {
    for (int i = 0; i < analysisRoot()->childCount(); ++i)
      if (analysisRoot()->child(i)->text(0) == text) return analysisRoot()->child(i);
    return nullptr;
  }
  // Top-level texts of the factor tree, which lists the values of whichever component the page is
  // showing.
  QStringList factorNames() {
    QStringList out;
    for (int i = 0; i < page->factorTree()->topLevelItemCount(); ++i)
      out << page->factorTree()->topLevelItem(i)->text(0);
    return out;
  }
  // Result box entries in order, starting with the two fixed choices.
  QStringList resultItems() {
    QStringList out;
    for (int i = 0; i < results.count(); ++i) out << results.itemText(i);
    return out;
  }
};

// A plan with a table of a plain variable, one already recorded under another alias and an
// expression column.
void fillPlan(TGReport& plan) {
  // Section variables are numbered from 1, hence i + 1 below. The third variable, id -2, is the
  // expression column; the merge test shows that reportOutputVars leaves it out.
  const int table = plan.addDisplaySection(TSectionType::secTable, 0);
  plan.setSectionVarCount(table, 3);
  const struct {
    const char* name;
    const char* title;
    int id;
    int decpl;
  } vars[] = {{"lai", "LAI", 4, 2}, {"biomass", "Herbage mass", 5, 0}, {"ratio", "Ratio", -2, 1}};
  for (int i = 0; i < 3; ++i) {
    plan.setSectionVarName(table, i + 1, vars[i].name);
    plan.setSectionVarTitle(table, i + 1, vars[i].title);
    plan.setSectionVarID(table, i + 1, vars[i].id);
    plan.setSectionVarDecPl(table, i + 1, vars[i].decpl);
  }
  // A loop section with no variables; it adds nothing to the outputs.
  plan.addDisplaySection(TSectionType::secLoop, 0);
}

TEST(SimFactorRules, NewValueNames) {
  struct Case {
    int topLevel;
    std::vector<std::string> taken;
    std::string expected;
  } cases[] = {
      {0, {}, "pasture_1"},
      {2, {"pasture_1", "pasture_2"}, "pasture_3"},
      // A value deleted from the middle must not make the next one a duplicate.
      {2, {"pasture_1", "pasture_3"}, "pasture_4"},
      {1, {"PASTURE_2"}, "pasture_3"},
  };
  // Case three is the reason for the rule: with two values the count alone would give pasture_3,
  // which is taken, so pasture_4 is expected. Case four shows taken names are compared without
  // case, since PASTURE_2 blocks pasture_2.
  for (const Case& c : cases)
    EXPECT_EQ(newFactorValueName("pasture", c.topLevel, c.taken), c.expected) << c.topLevel;
  // Both "Copy of wet" and "copy of wet_2", matched without case, are taken, so _3 is the first
  // free suffix. A name nobody uses comes back unchanged.
  EXPECT_EQ(uniqueName("Copy of wet", {"Copy of wet", "copy of wet_2"}), "Copy of wet_3");
  EXPECT_EQ(uniqueName("Report", {"Other"}), "Report");
}

TEST(SimFactorRules, RenamesTaken) {
  const std::vector<std::string> plans{"Report", "Margins"};
  struct Case {
    std::string newName, oldName;
    bool value, plan;  // taken for a factor value, for a plan
  } cases[] = {
      {"Yields", "Report", true, true},    {"", "Report", false, false},
      {"   ", "Report", false, false},     {"Margins", "Report", false, false},
      {"margins", "Report", false, false}, {"REPORT", "Report", true, true},
      {"Nothing", "Report", true, false},  {"simulation results", "Report", true, false},
  };
  // Empty and blank names are refused by both checks, and so is the other plan's name in any case.
  // A change of case to a plan's own name is allowed. "Nothing" and "simulation results" are
  // refused only for plans, because they match the two fixed result choices.
  for (const Case& c : cases) {
    EXPECT_EQ(renameAccepted(c.newName, c.oldName, plans), c.value) << c.newName;
    EXPECT_EQ(planRenameAccepted(c.newName, c.oldName, plans), c.plan) << c.newName;
  }
}

TEST(SimFactorRules, PlanNodePlaceAndResultChoices) {
  struct Case {
    std::vector<bool> children;
    int expected;
  } cases[] = {{{}, 0},
               {{false, false}, 0},
               {{true, false}, 1},
               {{true, true, false}, 2},
               {{true, true}, 2}};
  // Each bool stands for a root child. The expected index is the one just past the last true
  // entry, for example {true, true, false} gives 2, and it is 0 when none is true.
  for (const Case& c : cases) EXPECT_EQ(planNodeInsertIndex(c.children), c.expected);

  // The choices are the two fixed entries followed by the plan names. The selected index points at
  // the current name: "B" gives 3, "Simulation results" gives 1, an empty name gives 0, and a name
  // not in the list gives -1.
  const std::vector<std::string> base{"Nothing", "Simulation results"};
  EXPECT_EQ(resultChoices({}, ""), (TResultChoices{base, 0}));
  EXPECT_EQ(resultChoices({"A", "B"}, "B"),
            (TResultChoices{{"Nothing", "Simulation results", "A", "B"}, 3}));
  EXPECT_EQ(resultChoices({"A"}, "Simulation results").selected, 1);
  EXPECT_EQ(resultChoices({"A"}, "Gone").selected, -1);
}

TEST(SimFactorRules, PlanVariablesMergedIntoOutputs) {
  TGReport plan;
  fillPlan(plan);
  TGReport second;
  const int chart = second.addDisplaySection(TSectionType::secChart, 0);
  second.setSectionVarCount(chart, 1);
  second.setSectionVarName(chart, 1, "LAI");  // already asked for by the first plan
  second.setSectionVarID(chart, 1, 4);
  // Only lai and biomass come out. The ratio column (id -2) is dropped, and the second plan's
  // "LAI" with the same id is not repeated even though its case differs. Each output takes the
  // plan title as alias, "none" as aggregation and the plan's decimal places.
  const std::vector<TPlanOutput> vars = reportOutputVars({&plan, &second});
  EXPECT_EQ(vars, (std::vector<TPlanOutput>{{"lai", "LAI", "none", 2},
                                            {"biomass", "Herbage mass", "none", 0}}));

  struct Case {
    // An output already present, matched without case as LAI against lai, keeps its own alias,
    // aggregation and places; only the absent ones are appended, in plan order.
    std::vector<TPlanOutput> existing, expected;
  } cases[] = {
      {{}, vars},
      {{{"LAI", "Leaf area", "mean", 3}},
       {{"LAI", "Leaf area", "mean", 3}, {"biomass", "Herbage mass", "none", 0}}},
      {{{"rain", "Rain", "sum", 1}, {"biomass", "mass", "max", 1}, {"lai", "", "none", 0}},
       {{"rain", "Rain", "sum", 1}, {"biomass", "mass", "max", 1}, {"lai", "", "none", 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mergeOutputVars(c.existing, vars), c.expected);
    // The expected missing counts are 2, 1 and 0. The cast is needed because the size difference
    // is unsigned.
    EXPECT_EQ(missingOutputCount(c.existing, vars),
              static_cast<int>(c.expected.size() - c.existing.size()));
  }
}

TEST(SimFactorRules, PreviewPageFramesTheDescription) {
  const std::string page = reportPreviewPage("<p>plan</p>");
  // rfind starting at position 0 can only match at the very start, so this checks that the page
  // begins with the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\"", 0), 0u);
  EXPECT_NE(page.find("<title>Sownfield Component Description</title>"), std::string::npos);
  EXPECT_NE(page.find("#FFFFE1"), std::string::npos);
  const std::size_t body = page.find("<p>plan</p>");
  ASSERT_NE(body, std::string::npos);
  // The description must be the last content, followed only by closing tags separated by carriage
  // returns.
  EXPECT_EQ(page.substr(body), "<p>plan</p>\r</body>\r</html>");
}

TEST(SimFactorsPage, ThirdValueOfPastureIsPasture3) {
  Fixture f;
  f.model.setCurrentItem(f.modelNode(f.pasture));
  EXPECT_FALSE(f.page->factorTreeShown());
  // The second argument is false on every call in these tests. Each call appends a value named
  // from the component with the next free number.
  f.page->addFactor(f.pasture, false);
  f.page->addFactor(f.pasture, false);
  EXPECT_EQ(f.factorNames(), (QStringList{"pasture_1", "pasture_2"}));
  TVDComponent* third = f.page->addFactor(f.pasture, false);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Name(), "pasture_3");
  // A value records the fully qualified name of the component it stands in for.
  EXPECT_EQ(third->replaces, f.doc.getFQNofComp(f.pasture));
  EXPECT_EQ(f.factorNames(), (QStringList{"pasture_1", "pasture_2", "pasture_3"}));
  EXPECT_TRUE(f.page->factorTreeShown());
  EXPECT_EQ(itemComponent(f.page->factorTree()->currentItem()), third);
  // "Sequence" waits for a sequencer, then works on the selected value.
  QAction* sequence = f.page->factorMenu()->actions().at(1);
  ASSERT_EQ(sequence->text(), "Sequence");
  // The action's enabled state is read after aboutToShow is emitted, so the signal is sent again
  // once a sequencer exists.
  emit f.page->factorMenu()->aboutToShow();
  EXPECT_FALSE(sequence->isEnabled());
  std::vector<TDXLComponent*> sequenced;
  f.page->setSequencer([&](TDXLComponent& c) {
    sequenced.push_back(&c);
    return true;
  });
  emit f.page->factorMenu()->aboutToShow();
  ASSERT_TRUE(sequence->isEnabled());
  sequence->trigger();
  // Trigger passes the factor tree's current value, which is the one added last.
  EXPECT_EQ(sequenced, (std::vector<TDXLComponent*>{third}));
  // The analysis tree follows.
  QTreeWidgetItem* header = f.rootChild(QString::fromStdString(f.doc.getFQNofComp(f.pasture)));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->childCount(), 3);

  // Leaving for a component without values hides the tree; coming back shows the values.
  f.model.setCurrentItem(f.modelNode(f.weather));
  EXPECT_FALSE(f.page->factorTreeShown());
  f.model.setCurrentItem(f.modelNode(f.pasture));
  EXPECT_TRUE(f.page->factorTreeShown());
  EXPECT_EQ(f.factorNames().size(), 3);
}

TEST(SimFactorsPage, DeletingTheLastValueHidesTheTreeAndTheComponentNode) {
  struct Case {
    bool fromAnalysis;
  } cases[] = {{false}, {true}};
  // The same deletions run once through the factor tree and once through the component's header in
  // the analysis tree; both paths must end in the same state.
  for (const Case& c : cases) {
    Fixture f;
    f.model.setCurrentItem(f.modelNode(f.weather));
    f.page->addFactor(f.weather, false);
    f.page->addFactor(f.weather, false);
    const QString fqn = QString::fromStdString(f.doc.getFQNofComp(f.weather));
    ASSERT_NE(f.rootChild(fqn), nullptr);
    // The node is looked up again before each deletion, because the first one is gone after the
    // first delete.
    const auto node = [&] {
      return c.fromAnalysis ? f.rootChild(fqn)->child(0) : f.page->factorTree()->topLevelItem(0);
    };
    f.page->deleteValue(node());
    // With a component, the count is for that component; with no argument, as below, it covers
    // every value in the document.
    EXPECT_EQ(f.doc.getFactorValueCount(f.weather), 1);
    EXPECT_TRUE(f.page->factorTreeShown());
    ASSERT_NE(f.rootChild(fqn), nullptr);
    EXPECT_EQ(f.rootChild(fqn)->childCount(), 1);
    f.page->deleteValue(node());
    EXPECT_EQ(f.doc.getFactorValueCount(), 0);
    EXPECT_FALSE(f.page->factorTreeShown()) << c.fromAnalysis;
    EXPECT_EQ(f.page->factorTree()->topLevelItemCount(), 0);
    // With no values left, the header node goes as well as the factor tree's items.
    EXPECT_EQ(f.rootChild(fqn), nullptr) << c.fromAnalysis;
  }
}

TEST(SimFactorsPage, ClonedAndMovedValuesFollowTheDocument) {
  Fixture f;
  f.model.setCurrentItem(f.modelNode(f.pasture));
  TVDComponent* first = f.page->addFactor(f.pasture, false);
  f.page->addFactor(f.pasture, false);
  // The copy is appended after the existing values rather than placed next to its source.
  TVDComponent* copy = f.page->cloneValue(f.page->factorTree()->topLevelItem(0));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Copy of pasture_1");
  EXPECT_EQ(f.factorNames(), (QStringList{"pasture_1", "pasture_2", "Copy of pasture_1"}));
  // Ctrl+Up on the copy, then Ctrl+Down on the first value.
  f.page->moveValue(f.page->factorTree()->topLevelItem(2), true);
  f.page->moveValue(f.page->factorTree()->topLevelItem(0), false);
  EXPECT_EQ(f.factorNames(), (QStringList{"Copy of pasture_1", "pasture_1", "pasture_2"}));
  // The document's value list must match the tree order, not just the tree itself.
  std::vector<TVDComponent*> values;
  f.doc.getFactorList(f.pasture, values);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], copy);
  EXPECT_EQ(values[1], first);
}

TEST(SimFactorsPage, PlanNodesGoAfterTheLastPlan) {
  Fixture f;
  f.model.setCurrentItem(f.modelNode(f.pasture));
  f.page->addFactor(f.pasture, false);
  const QString fqn = QString::fromStdString(f.doc.getFQNofComp(f.pasture));
  EXPECT_EQ(f.rootChildren(), (QStringList{fqn}));
  // Plans go before component headers: the first one is inserted ahead of the existing header.
  f.page->addPlan();
  EXPECT_EQ(f.rootChildren(), (QStringList{"Report", fqn}));
  f.page->addPlan();
  EXPECT_EQ(f.rootChildren(), (QStringList{"Report", "Report_2", fqn}));
  // A clone also goes after the last plan rather than next to its source, and takes a "Copy of"
  // name.
  f.page->clonePlan(f.rootChild("Report"));
  EXPECT_EQ(f.rootChildren(), (QStringList{"Report", "Report_2", "Copy of Report", fqn}));
  EXPECT_EQ(f.resultItems(),
            (QStringList{"Nothing", "Simulation results", "Report", "Report_2", "Copy of Report"}));
  // Rebuilt from the document, the tree has the same order.
  f.page->buildAnalysisTree();
  EXPECT_EQ(f.rootChildren(), (QStringList{"Report", "Report_2", "Copy of Report", fqn}));
  // Deleting a plan removes its node, its report in the document and its result entry.
  f.page->deletePlan(f.rootChild("Report_2"));
  EXPECT_EQ(f.rootChildren(), (QStringList{"Report", "Copy of Report", fqn}));
  EXPECT_EQ(f.doc.reportCount(), 2);
  EXPECT_FALSE(f.resultItems().contains("Report_2"));
}

// Added before the page first showed, a plan has one node and one result entry, and goes
// with it.
TEST(SimFactorsPage, APlanAddedBeforeTheAnalysisTreeWasBuiltShowsOnce) {
  MessageCatcher quiet;
  TCWSimulation doc;
  QComboBox results;
  // No model tree is given, and showComponent is never called, so the analysis tree starts with no
  // items at all.
  TSimFactorsPage page(doc, nullptr, &results);
  ASSERT_EQ(page.analysisTree()->topLevelItemCount(), 0);
  // Adding the plan creates the root, adds exactly one node for it and makes that node current, so
  // the plan is not listed twice.
  TReportPlanText* plan = page.addPlan();
  QTreeWidgetItem* root = page.analysisTree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 1);
  EXPECT_EQ(itemPlan(root->child(0)), plan);
  EXPECT_EQ(page.analysisTree()->currentItem(), root->child(0));
  // Three entries: the two fixed choices plus the new plan.
  EXPECT_EQ(results.count(), 3);
  page.deletePlan(root->child(0));
  EXPECT_EQ(doc.reportCount(), 0);
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_EQ(results.count(), 2);
}

TEST(SimFactorsPage, ARenamedChosenPlanStaysChosen) {
  Fixture f;
  f.page->addPlan();
  f.page->addPlan();
  // The result box selection and the document's default report both name Report_2 before the
  // rename.
  f.results.setCurrentIndex(f.results.findText("Report_2"));
  f.doc.setDefaultReport("Report_2");
  // A rename reaches the plan's name in the document, the result box entry and, for the chosen
  // plan, the default report.
  ASSERT_TRUE(f.page->renameNode(f.rootChild("Report_2"), "Gross margins"));
  EXPECT_EQ(f.results.currentText(), "Gross margins");
  EXPECT_EQ(f.doc.DefaultReport(), "Gross margins");
  EXPECT_EQ(f.doc.getReport(1)->Name, "Gross margins");
  // An unchosen plan renamed leaves the choice alone.
  ASSERT_TRUE(f.page->renameNode(f.rootChild("Report"), "Yields"));
  EXPECT_EQ(f.results.currentText(), "Gross margins");
  EXPECT_EQ(f.resultItems(),
            (QStringList{"Nothing", "Simulation results", "Yields", "Gross margins"}));
  // Editing the node text in place goes the same way.
  f.rootChild("Gross margins")->setText(0, "Margins");
  EXPECT_EQ(f.results.currentText(), "Margins");
  EXPECT_EQ(f.doc.DefaultReport(), "Margins");
}

TEST(SimFactorsPage, RefusedRenamesKeepTheOldName) {
  Fixture f;
  f.page->addPlan();
  f.page->addPlan();
  f.model.setCurrentItem(f.modelNode(f.pasture));
  f.page->addFactor(f.pasture, false);
  f.page->addFactor(f.pasture, false);
  struct Case {
    bool plan;
    QString newText;
  } cases[] = {{true, ""},  {true, "report_2"}, {true, "Nothing"},
               {false, ""}, {false, "  "},      {false, "PASTURE_2"}};
  // Expected beep total, raised by one per refused case.
  int beeps = 0;
  for (const Case& c : cases) {
    QTreeWidgetItem* node = c.plan ? f.rootChild("Report") : f.page->factorTree()->topLevelItem(0);
    ASSERT_NE(node, nullptr);
    const QString old = node->text(0);
    // As typed into the node.
    node->setText(0, c.newText);
    // A refused text is replaced by the old one straight away.
    EXPECT_EQ(node->text(0), old) << c.newText.toStdString();
    EXPECT_EQ(f.beeps, ++beeps) << c.newText.toStdString();
  }
  // Neither document name changed after all the refused attempts.
  EXPECT_EQ(f.doc.getReport(0)->Name, "Report");
  std::vector<TVDComponent*> values;
  f.doc.getFactorList(f.pasture, values);
  EXPECT_EQ(values[0]->Name(), "pasture_1");
  // A taken rename shows in both trees.
  ASSERT_TRUE(f.page->renameNode(f.page->factorTree()->topLevelItem(0), "wet"));
  EXPECT_EQ(values[0]->Name(), "wet");
  const QString fqn = QString::fromStdString(f.doc.getFQNofComp(f.pasture));
  EXPECT_EQ(f.rootChild(fqn)->child(0)->text(0), "wet");
}

TEST(SimFactorsPage, EditingAPlanAddsItsVariablesToTheOutputs) {
  Fixture f(true);
  // Without a designer the plan cannot be edited.
  f.page->addPlan();
  QTreeWidgetItem* planNode = f.rootChild("Report");
  f.page->analysisTree()->setCurrentItem(planNode);
  emit f.page->analysisMenu()->aboutToShow();
  const QList<QAction*> acts = f.page->analysisMenu()->actions();
  QAction* init = acts.front();
  ASSERT_EQ(init->text(), "Initialise");
  // Without a plan editor, both the Initialise action and editPlan are refused.
  EXPECT_FALSE(init->isEnabled());
  EXPECT_FALSE(f.page->editPlan(planNode));

  // The output component already records lai under its own alias and aggregation.
  TTypedValue* outputs = f.output->getInitByName("outputs");
  ASSERT_NE(outputs, nullptr);
  // Members are numbered from 1, so member 1 is the single element just made.
  outputs->setElementCount(1);
  outputs->getMember(1)->getFieldByName("varname")->setValue("lai");
  outputs->getMember(1)->getFieldByName("alias")->setValue("Leaf area");
  outputs->getMember(1)->getFieldByName("aggreg")->setValue("mean");
  int edits = 0;
  // The editor fills the plan with fillPlan's variables and renames it; returning true reports a
  // change.
  f.page->setPlanEditor([&](TGReport& plan) {
    ++edits;
    fillPlan(plan);
    plan.setName("Pasture report");
    return true;
  });
  emit f.page->analysisMenu()->aboutToShow();
  EXPECT_TRUE(init->isEnabled());
  ASSERT_TRUE(f.page->editPlan(planNode));
  EXPECT_EQ(edits, 1);
  // lai is already there under its own alias, so only biomass is appended, taking the plan title
  // as alias and "none" as aggregation.
  ASSERT_EQ(outputs->memberCount(), 2);
  const auto field = [&](int i, const char* name) {
    return outputs->getMember(i)->getFieldByName(name)->asString();
  };
  EXPECT_EQ(field(1, "varname"), "lai");
  EXPECT_EQ(field(1, "alias"), "Leaf area");
  EXPECT_EQ(field(1, "aggreg"), "mean");
  EXPECT_EQ(field(2, "varname"), "biomass");
  EXPECT_EQ(field(2, "alias"), "Herbage mass");
  EXPECT_EQ(field(2, "aggreg"), "none");
  // It says so; the expression column is not among the outputs.
  ASSERT_FALSE(f.messages.isEmpty());
  // One variable was added; the expression column counts neither as added nor as missing.
  EXPECT_TRUE(f.messages.back().startsWith("1 variable ")) << f.messages.back().toStdString();
  // The plan took its new name everywhere, and the preview shows it.
  EXPECT_EQ(planNode->text(0), "Pasture report");
  EXPECT_EQ(f.doc.getReport(0)->Name, "Pasture report");
  EXPECT_TRUE(f.resultItems().contains("Pasture report"));
  EXPECT_TRUE(f.page->reportBrowser()->toHtml().contains("Pasture report"));
  // A second edit finds nothing missing and changes nothing.
  ASSERT_TRUE(f.page->editPlan(planNode));
  EXPECT_EQ(outputs->memberCount(), 2);
}

TEST(SimFactorsPage, WeatherValuesSurviveSaveAndReopen) {
  MessageCatcher quiet;
  std::string saved, scenarios;
  {
    Fixture f;
    f.model.setCurrentItem(f.modelNode(f.weather));
    TVDComponent* wet = f.page->addFactor(f.weather, false);
    TVDComponent* dry = f.page->addFactor(f.weather, false);
    ASSERT_NE(wet, nullptr);
    ASSERT_TRUE(f.page->renameNode(f.page->factorTree()->topLevelItem(1), "dry"));
    EXPECT_EQ(dry->Name(), "dry");
    f.page->addPlan();
    ASSERT_TRUE(f.page->renameNode(f.rootChild("Report"), "Rainfall"));
    // The document XML and the separately saved factor text are both kept; the factor text is
    // compared again after reopening.
    saved = f.doc.simulationToXML(true);
    scenarios = f.doc.saveFactors();
  }
  TCWSimulation back;
  back.createSimulation(saved, false);
  ASSERT_FALSE(back.readFailed());
  TDXLComponent* weather = back.getCompByName("weather");
  ASSERT_NE(weather, nullptr);
  std::vector<TVDComponent*> values;
  back.getFactorList(weather, values);
  ASSERT_EQ(values.size(), 2u);
  // The first value keeps its given name, the renamed one keeps "dry", and both again point at the
  // reopened component's fully qualified name.
  EXPECT_EQ(values[0]->Name(), "weather_1");
  EXPECT_EQ(values[0]->replaces, back.getFQNofComp(weather));
  EXPECT_EQ(values[1]->Name(), "dry");
  // Two values of the one factor give two treatments.
  EXPECT_EQ(back.CountTreatments(), 2);
  ASSERT_EQ(back.reportCount(), 1);
  EXPECT_EQ(back.getReport(0)->Name, "Rainfall");

  // A page on the reopened document shows them again.
  QTreeWidget model;
  // A new model tree is filled from the reopened document before a page is built over it.
  TTVCompCont(model).buildTreeView(back, TModelImageMap{}, 0);
  QComboBox results;
  TSimFactorsPage page(back, &model, &results);
  page.showComponent(nullptr);
  QTreeWidgetItem* root = page.analysisTree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->childCount(), 2);
  // The reopened tree again puts the plan first and the weather header, with both values, after
  // it.
  EXPECT_EQ(root->child(0)->text(0), "Rainfall");
  EXPECT_EQ(root->child(1)->childCount(), 2);
  EXPECT_EQ(results.count(), 3);
  EXPECT_EQ(back.saveFactors(), scenarios);
}

TEST(SimFactorsPage, DroppedPlansAndComponents) {
  Fixture f;
  f.page->addPlan();
  TGReport source;
  fillPlan(source);
  // The same name as the plan already present, so dropping it on the root must pick a new one.
  source.setName("Report");  // the name of the plan already there
  // Onto the root: a new plan of its own name.
  ASSERT_TRUE(f.page->dropPlan(source, f.analysisRoot()));
  EXPECT_EQ(f.rootChildren(), (QStringList{"Report", "Report_2"}));
  EXPECT_NE(f.doc.getReport(1)->XML.find("lai"), std::string::npos);
  // Onto a plan: only when the user agrees.
  QStringList questions;
  bool agree = false;
  // From here on each question is recorded, and the answer comes from agree at the time it is
  // asked.
  f.page->setAsker([&](const QString& q) {
    questions << q;
    return agree;
  });
  source.setName("Pasture");
  const std::string before = f.doc.getReport(0)->XML;
  // Refused: the plan's content stays the same, and exactly one question names the target and the
  // source.
  EXPECT_FALSE(f.page->dropPlan(source, f.rootChild("Report")));
  EXPECT_EQ(f.doc.getReport(0)->XML, before);
  EXPECT_EQ(questions, (QStringList{"Do you want to overwrite Report with Pasture?"}));
  agree = true;
  ASSERT_TRUE(f.page->dropPlan(source, f.rootChild("Report")));
  // Once accepted, the plan takes the source's name and content but keeps its place first among
  // the root children.
  EXPECT_EQ(f.rootChildren(), (QStringList{"Pasture", "Report_2"}));
  EXPECT_TRUE(f.resultItems().contains("Pasture"));
  EXPECT_NE(f.doc.getReport(0)->XML.find("lai"), std::string::npos);

  // A component of the value's class overwrites the value, which keeps its name and place.
  f.model.setCurrentItem(f.modelNode(f.pasture));
  TVDComponent* value = f.page->addFactor(f.pasture, false);
  TDXLComponent other(nullptr, "");
  other.setName("paddock2_pasture");
  // The class differs from the value's class pasture only in case, and the drop is still accepted.
  other.setCompClass("PASTURE");
  other.setVersion("2.1");
  ASSERT_TRUE(f.page->dropComponent(other, f.page->factorTree()->topLevelItem(0)));
  EXPECT_EQ(value->Version(), "2.1");
  EXPECT_EQ(value->Name(), "pasture_1");
  // Only the component's content, such as its version, is copied. The value's name and the
  // component it stands in for stay.
  EXPECT_EQ(value->replaces, f.doc.getFQNofComp(f.pasture));
  other.setCompClass("weather");
  // A component of another class is refused.
  EXPECT_FALSE(f.page->dropComponent(other, f.page->factorTree()->topLevelItem(0)));
}

// In the window: the factor tree stands beside the Initialise page while the component with
// values is selected, the Analysis page is the window's own, and two values show the
// analysis button.
TEST(SimFactorsPage, InTheWindow) {
  MessageCatcher quiet;
  // The registry file and session work folder are both placed under a fresh temporary folder.
  const std::string dir = makePrivateTempSubfolder("factors");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  TSimForm form(registry, session);
  // The form lives on the stack, so it must not delete itself when closed.
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.setMessage([](const QString&) {});
  TCWSimulation& doc = form.simulation();
  TDXLComponent* weather = addComp(doc, "weather", "/nowhere/weather.so", "weather");
  addComp(doc, "pasture", "/nowhere/pasture.so", "pasture");
  form.rebuildTree();
  form.show();
  // The Analysis page is one of the form's own pages, found by object name.
  auto* page = qobject_cast<TSimFactorsPage*>(form.page("analysisTab"));
  ASSERT_NE(page, nullptr);
  // Finds the first model tree item, at any depth, whose text matches exactly, or nullptr.
  const auto node = [&](const char* text) {
    const auto found = form.modelTree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
  };
  form.selectNode(node("weather"));
  ASSERT_TRUE(form.tabShown("initialiseTab"));
  page->addFactor(weather, false);
  page->addFactor(weather, false);
  // isVisibleTo checks visibility relative to the form, so the result does not depend on the
  // desktop.
  EXPECT_TRUE(page->factorTree()->isVisibleTo(&form));
  EXPECT_TRUE(form.analysisButton()->isVisibleTo(&form));
  form.selectNode(node("pasture"));
  EXPECT_FALSE(page->factorTree()->isVisibleTo(&form));
  form.selectNode(node("weather"));
  EXPECT_TRUE(page->factorTree()->isVisibleTo(&form));
  // Away from the Initialise page the tree goes too.
  form.rightTabs()->setCurrentWidget(form.page("notesTab"));
  EXPECT_FALSE(page->factorTree()->isVisibleTo(&form));
  form.rightTabs()->setCurrentWidget(form.page("initialiseTab"));
  // Item 0 is taken again for the second delete because the first item is gone.
  page->deleteValue(page->factorTree()->topLevelItem(0));
  page->deleteValue(page->factorTree()->topLevelItem(0));
  EXPECT_FALSE(page->factorTree()->isVisibleTo(&form));
  EXPECT_FALSE(form.analysisButton()->isVisibleTo(&form));
  // Selecting the top-level item of the model tree opens the Analysis page. The weather header is
  // gone, so the root has no children.
  form.selectNode(form.modelTree()->topLevelItem(0));
  EXPECT_TRUE(form.tabShown("analysisTab"));
  EXPECT_EQ(page->analysisTree()->topLevelItem(0)->childCount(), 0);
}

// The window's Analysis page edits a plan in the report designer: Cancel leaves the plan as it
// was, OK with a changed title stores it in the document.
TEST(SimFactorsPage, TheWindowEditsPlansInTheReportDesigner) {
  MessageCatcher quiet;
  const std::string dir = makePrivateTempSubfolder("factors");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  TSimForm form(registry, session);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.setMessage([](const QString&) {});
  TCWSimulation& doc = form.simulation();
  TDXLComponent* output = addComp(doc, "outputs", "/nowhere/output.so", "output");
  output->addProperty(prop("outputs", kOutputsType));
  form.rebuildTree();
  auto* page = qobject_cast<TSimFactorsPage*>(form.page("analysisTab"));
  ASSERT_NE(page, nullptr);
  page->setMessage([](const QString&) {});
  page->addPlan();
  QTreeWidgetItem* root = page->analysisTree()->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  QTreeWidgetItem* planNode = nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (itemPlan(root->child(i))) planNode = root->child(i);
  ASSERT_NE(planNode, nullptr);
  const std::string before = doc.getReport(0)->XML;

  // Runs editPlan with step queued on a zero-delay timer. The timer can only fire once an event
  // loop runs, and the test expects the designer dialog to be the active modal widget by then.
  // step must close the dialog; if no dialog is found, seen stays false and the expectation fails.
  const auto answered = [&](const std::function<void(TfrmReportCfg&)>& step) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dlg = qobject_cast<TfrmReportCfg*>(QApplication::activeModalWidget());
      if (!dlg) return;
      seen = true;
      step(*dlg);
    });
    const bool changed = page->editPlan(planNode);
    EXPECT_TRUE(seen);
    return changed;
  };
  // Cancel reports no change, and the plan's stored XML is unchanged.
  EXPECT_FALSE(answered([](TfrmReportCfg& d) { d.buttons.btnCancel->click(); }));
  EXPECT_EQ(doc.getReport(0)->XML, before);
  EXPECT_TRUE(answered([](TfrmReportCfg& d) {
    d.tree.edDescr->setText("Farm results");
    d.buttons.btnOK->click();
  }));
  // The stored XML is loaded back into a plan to check that the new description was saved.
  TGReport stored;
  stored.loadFromXML(doc.getReport(0)->XML);
  EXPECT_EQ(stored.Descr(), "Farm results");
}

// Returns the first action whose text matches exactly, or nullptr, so tests do not depend on where
// actions sit in the menu.
QAction* menuAction(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// The window's Analysis page commands: Show report runs the plan through the window's result
// opener, Sequence is there for a value, a value is edited on the page, and a repository
// report dropped on the root adds a plan.
TEST(SimFactorsPage, TheWindowsAnalysisCommands) {
  MessageCatcher quiet;
  const std::string dir = makePrivateTempSubfolder("factors");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  TSimForm form(registry, session);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.setMessage([](const QString&) {});
  QStringList opened;
  // Records every request the window's result opener receives, instead of opening anything.
  form.setResultOpener([&](const QString& what) { opened << what; });
  TCWSimulation& doc = form.simulation();
  TDXLComponent* weather = addComp(doc, "weather", "/nowhere/weather.so", "weather");
  form.rebuildTree();
  form.show();
  auto* page = qobject_cast<TSimFactorsPage*>(form.page("analysisTab"));
  ASSERT_NE(page, nullptr);
  page->setMessage([](const QString&) {});
  page->setAsker([](const QString&) { return true; });
  page->addFactor(weather, false);
  page->addPlan();
  form.selectNode(form.modelTree()->topLevelItem(0));
  ASSERT_TRUE(form.tabShown("analysisTab"));
  QTreeWidget* tree = page->analysisTree();
  QTreeWidgetItem* root = tree->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  QTreeWidgetItem* planNode = nullptr;
  QTreeWidgetItem* valueNode = nullptr;
  // The plan node is found by its plan and the value node by its component and text, wherever they
  // sit in the tree.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    if (itemPlan(*it)) planNode = *it;
    if (itemComponent(*it) && (*it)->text(0) == "weather_1") valueNode = *it;
  }
  ASSERT_NE(planNode, nullptr);
  ASSERT_NE(valueNode, nullptr);

  tree->setCurrentItem(planNode);
  emit page->analysisMenu()->aboutToShow();
  QAction* show = menuAction(page->analysisMenu(), "Show report");
  ASSERT_NE(show, nullptr);
  EXPECT_TRUE(show->isEnabled());
  show->trigger();
  // Show report passes exactly the plan node's text to the opener.
  EXPECT_EQ(opened, QStringList{planNode->text(0)});

  tree->setCurrentItem(valueNode);
  emit page->analysisMenu()->aboutToShow();
  QAction* sequence = menuAction(page->analysisMenu(), "Sequence");
  ASSERT_NE(sequence, nullptr);
  EXPECT_TRUE(sequence->isEnabled());
  // The value is edited on the page in the window's init editor, not shown as text.
  ASSERT_NE(page->shownValueEditor(), nullptr);
  EXPECT_EQ(page->shownValueEditor()->objectName(), "analysisInit");
  EXPECT_TRUE(page->shownValueEditor()->isVisibleTo(&form));
  EXPECT_FALSE(page->valueView()->isVisibleTo(&form));
  tree->setCurrentItem(planNode);
  EXPECT_FALSE(page->shownValueEditor());

  // A report item dragged from the repository window onto the root.
  TGReport plan;
  fillPlan(plan);
  plan.setName("Rainfall");
  QMimeData data;
  // The repository drag format marks the item as a report, and the report format carries the
  // plan's XML wrapped in a report element with its name.
  data.setData(kMimeReposDrag, "report");
  data.setData(kMimeCwReposReport,
               QByteArray::fromStdString("<report name=\"Rainfall\">" + plan.saveToXML(false) +
                                         "</report>"));
  {
    // What the repository window drags is a report item's text.
    TReportItem item(data.data(kMimeCwReposReport).toStdString(), nullptr);
    ASSERT_NE(item.getReport(), nullptr);
    EXPECT_EQ(item.getReport()->Name(), "Rainfall");
  }
  const int plans = doc.reportCount();
  // The window must be shown and laid out before item rectangles and itemAt give real positions.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QCoreApplication::processEvents();
  const QPoint at = tree->visualItemRect(root).center();
  ASSERT_EQ(tree->itemAt(at), root);
  // As a drag arrives: enter, move, drop.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tree->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tree->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tree->viewport(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The dropped plan is appended after the existing ones and keeps its name and content.
  ASSERT_EQ(doc.reportCount(), plans + 1);
  EXPECT_EQ(doc.getReport(plans)->Name, "Rainfall");
  EXPECT_NE(doc.getReport(plans)->XML.find("lai"), std::string::npos);
  // Onto the value it is no drop.
  QDragMoveEvent onValue(tree->visualItemRect(valueNode).center(), Qt::CopyAction, &data,
                         Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(tree->viewport(), &onValue);
  EXPECT_FALSE(onValue.isAccepted());
}

}  // namespace
}  // namespace vdn
