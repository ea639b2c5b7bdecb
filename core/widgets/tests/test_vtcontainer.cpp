// The tree containers' rules, checked on the model without a view.
#include "core/widgets/vtcontainer.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/initvalue.h"
#include "core/widgets/typeicons.h"
#include "widgettest.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vdn;

namespace {

// read picks the access attribute, and init chooses "T" or "F". With the defaults, the property is
// readable and not an init value.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type,
                                    bool read = true, bool init = false) {
  return std::make_unique<TCompProperty>("<property name=\"" + name + "\" access=\"" +
                                         (read ? "read" : "write") + "\" init=\"" +
                                         (init ? "T" : "F") + "\">" + type + "</property>");
}

// A fixed array of three records, each with a double "dm" and an integer "n". The tests expect
// element nodes "[1]" to "[3]" with those two fields below each.
const char* kPastureType =
    "<type array=\"T\" count=\"3\"><element><field name=\"dm\" kind=\"double\"/>"
    "<field name=\"n\" kind=\"integer4\"/></element></type>";

std::unique_ptr<TDXLComponent> makeComp(const std::string& name, const std::string& exe,
                                        const std::string& cls) {
  auto c = std::make_unique<TDXLComponent>();
  c->setName(name);
  c->setExecutable(exe);
  c->setCompClass(cls);
  return c;
}

// A paddock with an array of records, a real, an integer, a string and an excluded list; an
// output component that already records one of them under other letter case.
struct Farm {
  TDXLSimulation sim;
  TDXLComponent* paddock = nullptr;
  TDXLComponent* output = nullptr;
  TDXLComponent* manager = nullptr;

  // The components are added in the order clock, seq, paddock, outputs, rules, crop. Crop is added
  // last but parented to paddock, and the tests find it under paddock after paddock's own
  // variables.
  Farm() {
    auto p = makeComp("paddock", "paddock.dll", "paddock");
    p->addProperty(prop("pasture", kPastureType));
    p->addProperty(prop("area", "<type kind=\"double\" unit=\"ha\"/>"));
    p->addProperty(prop("count", "<type kind=\"integer4\"/>"));
    p->addProperty(prop("label", "<type kind=\"string\"/>"));
    // This property is write-only, so the output tree is expected to leave it out.
    p->addProperty(prop("hidden", "<type kind=\"double\"/>", false));
    // A published-events list, which the output tree skips even though it is readable.
    p->addProperty(prop("published_events", "<type kind=\"string\" array=\"T\"/>"));
    paddock = p.get();
    // The library path has a directory and backslashes. The class test shows an output component
    // is recognised by its file name regardless of directory and letter case.
    auto o = makeComp("outputs", "C:\\external\\output.dll", "output");
    // The "outputs" list is an init value, because TickPrevSelectedVariables reads it back through
    // getInitByName.
    o->addProperty(
        prop("outputs",
             "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
             "<field name=\"alias\" kind=\"string\"/><field name=\"decplaces\" kind=\"integer4\"/>"
             "<field name=\"aggreg\" kind=\"string\"/></element></type>",
             true, true));
    // dbname, kind and password are read by TDBOutInfo in the database test.
    o->addProperty(prop("dbname", "<type kind=\"string\"/>"));
    o->addProperty(prop("kind", "<type kind=\"string\"/>"));
    o->addProperty(prop("password", "<type kind=\"string\"/>"));
    output = o.get();
    auto clock = makeComp("clock", "Horolan.so", "time server");
    clock->addProperty(prop("today", "<type kind=\"double\"/>"));
    auto seq = makeComp("seq", "sequencer.dll", "Sequencer");
    seq->addProperty(prop("step", "<type kind=\"integer4\"/>"));
    auto m = makeComp("rules", "manager.dll", "manager");
    m->addProperty(prop("script", "<type kind=\"string\"/>"));
    manager = m.get();
    auto child = makeComp("crop", "wheat.dll", "wheat");
    child->addProperty(prop("lai", "<type kind=\"double\"/>"));
    child->setParent(paddock);
    sim.addComp(std::move(clock));
    sim.addComp(std::move(seq));
    sim.addComp(std::move(p));
    sim.addComp(std::move(o));
    sim.addComp(std::move(m));
    sim.addComp(std::move(child));
  }
};

// Returns the first direct child whose varName matches, or nullptr.
TVTNode* childNamed(TVTNode* parent, const std::string& name) {
  for (auto& c : parent->children)
    if (c->rec.varName == name) return c.get();
  return nullptr;
}

std::vector<std::string> names(const TVTNode* parent) {
  std::vector<std::string> r;
  for (auto& c : parent->children) r.push_back(c->rec.varName);
  return r;
}

// Builds the output-selection tree for farm.output and keeps the top node, the paddock node and
// any warnings raised while building.
struct OutputsTree {
  Farm farm;
  TVTTreeModel model;
  // The members are initialised in declaration order. The farm and model exist before the tester
  // and the container are built on the model. The Fatal tester aborts on any inconsistent model
  // signal during the test.
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  TVTOutputCompContainer cont{model};
  std::vector<std::string> warnings;
  TVTNode* top = nullptr;
  TVTNode* paddock = nullptr;

  explicit OutputsTree(bool failingManager = false) {
    // The sink is set before addOutputsToVT, so warnings raised while building are captured.
    cont.setWarningSink([this](const std::string& w) { warnings.push_back(w); });
    cont.setManagerProperties(
        [failingManager](TDXLComponent&) -> TVTOutputCompContainer::TValueList {
          // A throwing callback lets the test check that a failing manager keeps its node and
          // produces one warning.
          if (failingManager) throw std::runtime_error("rule 3 does not parse");
          TVTOutputCompContainer::TValueList l;
          l.push_back(std::make_unique<TCompProperty>(
              "<property name=\"stocking\" access=\"read\"><type kind=\"double\"/></property>"));
          return l;
        });
    // root()->child(0) is the node of the output component, named "outputs". The readable
    // variables of the other components hang below it.
    cont.addOutputsToVT(farm.sim, farm.output);
    top = model.root()->child(0);
    paddock = childNamed(top, "paddock");
  }
  // Ticks through setData with CheckStateRole, the same path a click in a view takes. The assert
  // shows the model accepts the change.
  void tick(TVTNode* n, Qt::CheckState s) {
    ASSERT_TRUE(model.setData(model.indexOf(n), static_cast<int>(s), Qt::CheckStateRole));
  }
};

}  // namespace

TEST(VTContainer, OutputsTreeShowsReadableVariablesOfOrdinaryComponents) {
  OutputsTree t;
  ASSERT_NE(t.top, nullptr);
  EXPECT_EQ(t.top->rec.varName, "outputs");
  // The top node has no check box, while variables and components below it do.
  EXPECT_EQ(t.top->checkType, TCheckType::None);
  // The sequencer and the output component itself are left out; the clock shows its variables.
  EXPECT_EQ(names(t.top), (std::vector<std::string>{"clock", "paddock", "rules"}));
  EXPECT_EQ(names(childNamed(t.top, "clock")), (std::vector<std::string>{"today"}));
  ASSERT_NE(t.paddock, nullptr);
  // Readable properties except the event and connection lists; then the child components.
  EXPECT_EQ(names(t.paddock),
            (std::vector<std::string>{"pasture", "area", "count", "label", "crop"}));
  TVTNode* pasture = childNamed(t.paddock, "pasture");
  // A count of 3 gives element nodes named with 1-based indexes.
  EXPECT_EQ(names(pasture), (std::vector<std::string>{"[1]", "[2]", "[3]"}));
  EXPECT_EQ(pasture->checkType, TCheckType::TriState);
  EXPECT_EQ(childNamed(t.paddock, "area")->checkType, TCheckType::CheckBox);
  EXPECT_EQ(childNamed(t.paddock, "area")->rec.units, "ha");
  // A newly added variable has uniqueCode -1. Its owner is the output component the tree was built
  // for, not the paddock.
  EXPECT_EQ(childNamed(t.paddock, "area")->rec.uniqueCode, -1);
  EXPECT_EQ(childNamed(t.paddock, "area")->rec.pOwnerDbObject, t.farm.output);
  // The management component shows the globals its rules declare, not its own properties.
  TVTNode* rules = childNamed(t.top, "rules");
  EXPECT_EQ(names(rules), (std::vector<std::string>{"stocking"}));
  EXPECT_TRUE(t.warnings.empty());
}

TEST(VTContainer, UnreadableManagerKeepsItsNodeAndWarns) {
  OutputsTree t(true);
  TVTNode* rules = childNamed(t.top, "rules");
  ASSERT_NE(rules, nullptr);
  // The node is built but left without children. The single warning names both the component and
  // the thrown text.
  EXPECT_EQ(rules->childCount(), 0);
  ASSERT_EQ(t.warnings.size(), 1u);
  EXPECT_NE(t.warnings[0].find("rules"), std::string::npos);
  EXPECT_NE(t.warnings[0].find("rule 3 does not parse"), std::string::npos);
}

TEST(VTContainer, FullNamesOfNestedValues) {
  OutputsTree t;
  TVTNode* pasture = childNamed(t.paddock, "pasture");
  TVTNode* dm = childNamed(childNamed(pasture, "[2]"), "dm");
  ASSERT_NE(dm, nullptr);
  // Component and property levels join with ".", elements use brackets, and a record field follows
  // ":". With true, the top output component's name is dropped.
  EXPECT_EQ(t.cont.FullName(dm, true), "paddock.pasture[2]:dm");
  EXPECT_EQ(t.cont.FullName(dm, false), "outputs.paddock.pasture[2]:dm");
  TVTNode* lai = childNamed(childNamed(t.paddock, "crop"), "lai");
  EXPECT_EQ(t.cont.FullName(lai, true), "paddock.crop.lai");
  // getRootNode climbs to the top-level ancestor. For the top node itself it gives nullptr.
  EXPECT_EQ(t.cont.getRootNode(lai), t.top);
  EXPECT_EQ(t.cont.getRootNode(t.top), nullptr);
}

TEST(VTContainer, CheckBoxesPropagate) {
  OutputsTree t;
  TVTNode* pasture = childNamed(t.paddock, "pasture");
  TVTNode* e2 = childNamed(pasture, "[2]");
  // Ticking the array sets every element and every field below it.
  t.tick(pasture, Qt::Checked);
  for (auto& e : pasture->children) {
    EXPECT_EQ(e->checkState, Qt::Checked) << e->rec.varName;
    for (auto& f : e->children) EXPECT_EQ(f->checkState, Qt::Checked);
  }
  // The component node has a check box, so it follows its children: some are ticked.
  EXPECT_EQ(t.paddock->checkState, Qt::PartiallyChecked);
  t.tick(e2, Qt::Unchecked);
  // With element 2 unticked, the array is mixed. NumberOfSelectedElements counts only fully
  // checked elements: 3 - 1 = 2.
  EXPECT_EQ(pasture->checkState, Qt::PartiallyChecked);
  EXPECT_EQ(t.cont.NumberOfSelectedElements(pasture), 2);
  t.tick(childNamed(pasture, "[1]"), Qt::Unchecked);
  t.tick(childNamed(pasture, "[3]"), Qt::Unchecked);
  // Once every element is clear, both the array and the paddock, whose other variables are
  // unticked, return to Unchecked.
  EXPECT_EQ(pasture->checkState, Qt::Unchecked);
  EXPECT_EQ(t.paddock->checkState, Qt::Unchecked);
  // A mixed element does not count as selected.
  t.tick(childNamed(e2, "dm"), Qt::Checked);
  // Ticking only dm leaves e2 partial with n unticked. The count below then finds no whole
  // element.
  EXPECT_EQ(e2->checkState, Qt::PartiallyChecked);
  EXPECT_EQ(t.cont.NumberOfSelectedElements(pasture), 0);
}

TEST(VTContainer, PlainBoxWithChildrenTurnsTriStateWhenChecking) {
  TVTTreeModel model;
  TVTOutputsContainer cont(model);
  TVTNode* a = cont.addTreeNode(nullptr, "a", 0);
  a->checkType = TCheckType::CheckBox;
  TVTNode* b = cont.addTreeNode(a, "b", 0);
  b->checkType = TCheckType::CheckBox;
  TVTNode* leaf = cont.addTreeNode(nullptr, "leaf", 0);
  leaf->checkType = TCheckType::CheckBox;
  // checking() turns a plain check box with children into a tri-state one and expands it. A node
  // without children keeps its plain box.
  cont.checking(a);
  cont.checking(leaf);
  EXPECT_EQ(a->checkType, TCheckType::TriState);
  EXPECT_TRUE(a->expanded);
  EXPECT_EQ(leaf->checkType, TCheckType::CheckBox);
  // initNode sets hasChildrenFlag, and model.hasChildren reports that flag for the node.
  cont.initNode(a);
  EXPECT_TRUE(a->hasChildrenFlag);
  EXPECT_TRUE(model.hasChildren(model.indexOf(a)));
}

TEST(VTContainer, NewlyTickedVariablesGetTheirDefaults) {
  OutputsTree t;
  struct Case {
    const char* name;
    int decPlaces;
  } cases[] = {{"area", 2},
               {"count", -1},
               {"label", -1},
               {"pasture", -1}};  // pasture's first element is a record
  for (const Case& c : cases) {
    TVTNode* n = childNamed(t.paddock, c.name);
    t.tick(n, Qt::Checked);
    EXPECT_EQ(n->rec.decPlaces, c.decPlaces) << c.name;
    // The default alias is the component name, a dot and the variable name. The aggregation starts
    // as "none".
    EXPECT_EQ(n->rec.alias, std::string("paddock.") + c.name);
    EXPECT_EQ(n->rec.aggreg, "none");
  }
  // Column 2 shows decPlaces, so area shows "2" while count's -1 shows blank.
  QModelIndex area = t.model.indexOf(childNamed(t.paddock, "area"), 2);
  EXPECT_EQ(t.model.data(area).toString(), "2");
  EXPECT_EQ(t.model.data(t.model.indexOf(childNamed(t.paddock, "count"), 2)).toString(), "");
  // A string shows no aggregation below a component? It is directly below one, so it does.
  EXPECT_EQ(t.model.data(t.model.indexOf(childNamed(t.paddock, "label"), 1)).toString(), "none");
  // Rows of a ticked array's elements show no own settings.
  TVTNode* e1 = childNamed(childNamed(t.paddock, "pasture"), "[1]");
  // Column 3 of an element row is blank even though its array is ticked.
  EXPECT_EQ(t.model.data(t.model.indexOf(e1, 3)).toString(), "");
  // An unticked variable's cells cannot be edited.
  t.tick(childNamed(t.paddock, "area"), Qt::Unchecked);
  // Unticking removes editing and blanks the cell, although the tick set decPlaces to 2 earlier.
  EXPECT_FALSE(t.model.flags(area) & Qt::ItemIsEditable);
  EXPECT_EQ(t.model.data(area).toString(), "");
}

TEST(VTContainer, CollectingChosenVariables) {
  OutputsTree t;
  TVTNode* pasture = childNamed(t.paddock, "pasture");
  t.tick(childNamed(t.paddock, "count"), Qt::Checked);
  // count is ticked before pasture. The collected names still follow tree order, with pasture's
  // entries first.
  t.tick(pasture, Qt::Checked);
  // One field of element 2 unticked: element 2 is not taken whole, its ticked field is.
  t.tick(childNamed(childNamed(pasture, "[2]"), "n"), Qt::Unchecked);
  std::vector<std::string> got;
  for (auto& v : t.cont.getSelectedVariables(nullptr)) got.push_back(v->varName);
  // Elements 1 and 3 are named whole, without fields. Element 2 contributes only its ticked field,
  // "dm", after a colon.
  EXPECT_EQ(got, (std::vector<std::string>{"paddock.pasture[1]", "paddock.pasture[2]:dm",
                                           "paddock.pasture[3]", "paddock.count"}));
  // A second collection starts afresh.
  EXPECT_EQ(t.cont.getSelectedVariables(nullptr).size(), 4u);
}

TEST(VTContainer, TicksVariablesTheOutputComponentRecords) {
  OutputsTree t;
  // The "outputs" init value is resized to two elements and filled by 1-based member index.
  TTypedValue* outputs = t.farm.output->getInitByName("outputs");
  outputs->setElementCount(2);
  // The stored name differs in letter case from the tree's "paddock" and "area", yet the node is
  // still ticked and takes this alias, precision and aggregation.
  outputs->getMember(1)->getFieldByName("varname")->setValue("PADDOCK.Area");
  outputs->getMember(1)->getFieldByName("alias")->setValue("ha_total");
  outputs->getMember(1)->getFieldByName("decplaces")->setValue(3);
  outputs->getMember(1)->getFieldByName("aggreg")->setValue("Average");
  // Naming the whole array ticks it and every descendant, for example dm of element 3.
  outputs->getMember(2)->getFieldByName("varname")->setValue("paddock.pasture");
  t.cont.TickPrevSelectedVariables(t.farm.output, t.top);
  TVTNode* area = childNamed(t.paddock, "area");
  EXPECT_EQ(area->checkState, Qt::Checked);
  EXPECT_EQ(area->rec.alias, "ha_total");
  EXPECT_EQ(area->rec.decPlaces, 3);
  EXPECT_EQ(area->rec.aggreg, "Average");
  TVTNode* pasture = childNamed(t.paddock, "pasture");
  EXPECT_EQ(pasture->checkState, Qt::Checked);
  EXPECT_EQ(childNamed(childNamed(pasture, "[3]"), "dm")->checkState, Qt::Checked);
  // The paddock node is expanded so that the ticked variables are in view.
  EXPECT_TRUE(t.paddock->expanded);
  EXPECT_EQ(childNamed(t.paddock, "count")->checkState, Qt::Unchecked);
  // The lookup returns the 1-based index of the element whose varname matches. It returns 0 when
  // none matches, and it gives 0 for "paddock.area" although element 1 holds "PADDOCK.Area".
  EXPECT_EQ(TVTOutputsContainer::findOutputArrayItem(outputs, "paddock.pasture"), 2);
  EXPECT_EQ(TVTOutputsContainer::findOutputArrayItem(outputs, "paddock.area"), 0);
  // Without an "outputs" value nothing is ticked.
  EXPECT_EQ(t.cont.findVarInOutputComponent(t.farm.paddock, "paddock.area"), nullptr);
}

TEST(VTContainer, ReselectsByFullName) {
  OutputsTree t;
  // The names include the output component at the top. "outputs.nothing" matches no node, so the
  // returned count is 2.
  int n = t.cont.ReselectVariables(std::vector<std::string>{
      "outputs.paddock.pasture[2]:dm", "outputs.paddock.count", "outputs.nothing"});
  EXPECT_EQ(n, 2);
  TVTNode* e2 = childNamed(childNamed(t.paddock, "pasture"), "[2]");
  EXPECT_EQ(childNamed(e2, "dm")->checkState, Qt::Checked);
  // Ticking dm leaves element 2 mixed, and its branch is expanded to show the tick.
  EXPECT_EQ(e2->checkState, Qt::PartiallyChecked);
  EXPECT_TRUE(e2->expanded);
  EXPECT_EQ(childNamed(t.paddock, "count")->checkState, Qt::Checked);
}

TEST(VTContainer, FilterKeepsMatchesAndTheirAncestors) {
  TVTTreeModel model;
  TVTContainer cont(model);
  TVTFilterProxy proxy(&model);
  // The tester watches the proxy, so filter changes must emit consistent proxy signals.
  QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TVTNode* farm = cont.addTreeNode(nullptr, "farm", 0);
  TVTNode* paddock = cont.addTreeNode(farm, "paddock", 0);
  TVTNode* dm = cont.addTreeNode(paddock, "Pasture.DM", 0);
  TVTNode* below = cont.addTreeNode(dm, "green", 0);
  TVTNode* area = cont.addTreeNode(paddock, "area", 0);
  // The filter "dm" matches "Pasture.DM", which shows matching ignores letter case and may hit
  // part of a name. Ancestors stay visible, while the match's child and the non-matching sibling
  // are hidden.
  cont.setVisibleFilter("dm");
  EXPECT_TRUE(farm->visible && paddock->visible && dm->visible);
  EXPECT_FALSE(area->visible);
  EXPECT_FALSE(below->visible);
  // The match is shown: its branch is expanded, the match itself is not.
  EXPECT_TRUE(farm->expanded && paddock->expanded);
  EXPECT_FALSE(dm->expanded);
  // Through the proxy, paddock shows one row, the match, under the first top-level row.
  QModelIndex pf = proxy.index(0, 0);
  QModelIndex pp = proxy.index(0, 0, pf);
  EXPECT_EQ(proxy.rowCount(pp), 1);
  EXPECT_EQ(proxy.data(proxy.index(0, 0, pp)).toString(), "Pasture.DM");
  // An empty filter shows both of paddock's children again. MakeVisible then hides and restores a
  // single node.
  cont.setVisibleFilter("");
  EXPECT_EQ(proxy.rowCount(pp), 2);
  cont.MakeVisible(area, false);
  EXPECT_EQ(proxy.rowCount(pp), 1);
  cont.MakeVisible(area, true);
  EXPECT_EQ(proxy.rowCount(pp), 2);
  // Expanding by name opens every ancestor of "green" but leaves "green" itself closed.
  cont.expandNode(std::string("green"));
  EXPECT_TRUE(dm->expanded && paddock->expanded && farm->expanded);
  EXPECT_FALSE(below->expanded);
}

TEST(VTContainer, ClassTestsAndIcons) {
  Farm farm;
  TVTTreeModel model;
  TVTOutputCompContainer cont(model);
  // Component icons are shifted by 8. The paddock's entry "3" gives 3 + 8 = 11, and the output
  // component without an entry gets 0 + 8 = 8.
  TModelImageMap icons{{farm.paddock->Key(), "3"}};
  TVTNode* comp = cont.addDXLCompToVT(nullptr, farm.paddock, &icons);
  TVTNode* other = cont.addDXLCompToVT(nullptr, farm.output, &icons);
  TVTNode* value =
      cont.addTypedValueToVT(comp, farm.paddock->getPropertyByName("area"), -1, nullptr, false);
  // This node carries no data, so none of the type tests hold for it and getImageIndex gives -1.
  TVTNode* plain = cont.addTreeNode(nullptr, "", 5);
  EXPECT_EQ(comp->rec.ImageIndex, 11);
  EXPECT_EQ(other->rec.ImageIndex, 8);
  EXPECT_EQ(value->rec.ImageIndex, tiREAL);
  EXPECT_TRUE(cont.isDXLComponent(comp));
  EXPECT_FALSE(cont.isTypedValue(comp));
  EXPECT_TRUE(cont.isCompProperty(value));
  EXPECT_TRUE(cont.isScalar(value));
  EXPECT_FALSE(cont.isArray(plain) || cont.isRecord(plain) || cont.isScalar(plain));
  EXPECT_FALSE(cont.isDBOut(comp));
  EXPECT_TRUE(cont.isDBOut(other));
  EXPECT_EQ(cont.getImageIndex(plain, 0), -1);
  // Column 1 gives -1 even for a typed value; only column 0 gets an image.
  EXPECT_EQ(cont.getImageIndex(value, 1), -1);
  // A null value yields no node.
  EXPECT_EQ(cont.addTypedValueToVT(nullptr, nullptr, -1, nullptr, false), nullptr);
  QObject window;
  // Without a window no simulation node is made. With one, the node uses the tiEVENT image and
  // SimForm returns that window; a component node gives nullptr.
  EXPECT_EQ(cont.addSimulationToVT(nullptr, nullptr, "x"), nullptr);
  TVTNode* simNode = cont.addSimulationToVT(nullptr, &window, "sim");
  EXPECT_EQ(simNode->rec.ImageIndex, tiEVENT);
  EXPECT_EQ(cont.SimForm(simNode), &window);
  EXPECT_EQ(cont.SimForm(comp), nullptr);
}

TEST(VTContainer, StandardComponentsKnownByLibraryOrClass) {
  struct Case {
    const char* exe;
    const char* cls;
    bool output, clock, seq, manager;
  } cases[] = {
      {"C:\\x\\Output.DLL", "", true, false, false, false},
      {"/opt/lib/output.so", "", true, false, false, false},
      {"other.dll", "OUTPUT", true, false, false, false},
      {"horolan.dll", "", false, true, false, false},
      {"x.dll", "Time Server", false, true, false, false},
      {"SEQUENCER.dll", "", false, false, true, false},
      {"manager.dll", "", false, false, false, true},
      {"outputs.dll", "outputter", false, false, false, false},
  };
  for (const Case& c : cases) {
    auto comp = makeComp("c", c.exe, c.cls);
    EXPECT_EQ(isOutputComp(comp.get()), c.output) << c.exe;
    EXPECT_EQ(isTimeServerComp(comp.get()), c.clock) << c.exe;
    EXPECT_EQ(isSequencerComp(comp.get()), c.seq) << c.exe;
    EXPECT_EQ(isManagerComp(comp.get()), c.manager) << c.exe;
  }
  // The Ostra flag stops a "manager.dll" component counting as a manager.
  auto ostra = makeComp("m", "manager.dll", "");
  ostra->setIsOstra(true);
  EXPECT_FALSE(isManagerComp(ostra.get()));
  // A null component is not an output component.
  EXPECT_FALSE(isOutputComp(nullptr));
}

// -- init values ----------------------------------------------------------------------------------

namespace {
// Builds an init-value tree for a lone "crop" component, recording errors and confirmation
// questions. The answer given to every question is controlled by `answer`.
struct InitTree {
  TDXLComponent comp;
  TVTTreeModel model;
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
  TVTInitsContainer cont{model};
  std::vector<QString> errors;
  std::vector<QString> questions;
  bool answer = true;

  InitTree() {
    comp.setName("crop");
    // A fixed array of three integers, filled with 10, 20 and 30 below.
    comp.addProperty(
        prop("levels",
             "<type kind=\"integer4\" array=\"T\" count=\"3\"><element kind=\"integer4\"/></type>",
             true, true));
    // The two bounds differ by one. The column test expects "lo" to show a blank minimum while
    // "lo2" shows its number.
    comp.addProperty(
        prop("lo", "<type kind=\"integer4\"><minval>-2147483646</minval></type>", true, true));
    comp.addProperty(
        prop("lo2", "<type kind=\"integer4\"><minval>-2147483647</minval></type>", true, true));
    // "pct" has a default of 5 and a range of 0 to 100. "frac" has a range of 1 to 100 and no
    // default, so it is expected to start at 0.0.
    comp.addProperty(prop("pct",
                          "<type kind=\"double\" unit=\"%\"><defval>5</defval><minval>0</minval>"
                          "<maxval>100</maxval></type>",
                          true, true));
    comp.addProperty(prop(
        "frac", "<type kind=\"double\"><minval>1</minval><maxval>100</maxval></type>", true, true));
    comp.addProperty(prop("title", "<type kind=\"string\"/>", true, true));
    // An event list that is an init value. It is hidden until asked for by setVisibility.
    comp.addProperty(prop("subscribed_events", "<type kind=\"string\" array=\"T\"/>", true, true));
    // Not an init value, so the init tree leaves it out.
    comp.addProperty(prop("notinit", "<type kind=\"double\"/>", true, false));
    TTypedValue* levels = comp.getInitByName("levels");
    for (int i = 1; i <= 3; ++i) levels->getMember(i)->setValue(10 * i);
    cont.setErrorSink([this](const QString& m) { errors.push_back(m); });
    // Each question is recorded and answered with `answer`, so a test can refuse or allow a
    // deletion.
    cont.setConfirm([this](const QString& q) {
      questions.push_back(q);
      return answer;
    });
    // The tree is built after both callbacks are set, so any message raised while building reaches
    // them.
    cont.buildInitTree(&comp);
  }
  TVTNode* node(const std::string& name) { return childNamed(model.root(), name); }
  QString text(const std::string& name, int column) {
    return model.data(model.indexOf(node(name), column)).toString();
  }
};
}  // namespace

TEST(VTContainer, InitTreeColumns) {
  InitTree t;
  // Only init values are listed, in property order. The event list and "notinit" are left out.
  EXPECT_EQ(names(t.model.root()),
            (std::vector<std::string>{"levels", "lo", "lo2", "pct", "frac", "title"}));
  struct Case {
    const char* name;
    int column;
    const char* text;
  } cases[] = {
      {"lo", 5, ""},  // the open lower bound shows blank
      {"lo2", 5, "-2147483647"},
      {"lo", 6, ""},
      {"pct", 1, "5.0"},  // starts at its default
      {"pct", 2, "double"},
      {"pct", 3, "%"},
      {"pct", 4, "5.0"},
      {"pct", 5, "0.0"},
      {"pct", 6, "100.0"},
      {"title", 1, "<none>"},
      {"levels", 2, "array"},
      {"levels", 1, ""},
      {"levels", 3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(t.text(c.name, c.column), QString(c.text)) << c.name << " " << c.column;
  // An array's value cell cannot be edited, while a scalar's can. The type column is never
  // editable.
  EXPECT_FALSE(t.model.flags(t.model.indexOf(t.node("levels"), 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(t.model.flags(t.model.indexOf(t.node("pct"), 1)) & Qt::ItemIsEditable);
  EXPECT_FALSE(t.model.flags(t.model.indexOf(t.node("pct"), 2)) & Qt::ItemIsEditable);
}

TEST(VTContainer, InitTreeShowsEventListsOnlyWhenAsked) {
  InitTree t;
  // With the first flag set, "subscribed_events" appears. The other two event lists stay hidden
  // under these flags, and any other name is visible.
  t.cont.setVisibility({true, false, false});
  t.cont.buildInitTree(&t.comp);
  EXPECT_NE(t.node("subscribed_events"), nullptr);
  EXPECT_FALSE(t.cont.makePropertyVisible("published_events"));
  EXPECT_FALSE(t.cont.makePropertyVisible("driver_connections"));
  EXPECT_TRUE(t.cont.makePropertyVisible("anything"));
}

TEST(VTContainer, InitValuesAreCheckedAgainstTheirRange) {
  InitTree t;
  struct Case {
    const char* name;
    const char* text;
    bool accepted;
    const char* shown;  // column 1 afterwards
  } cases[] = {
      {"pct", "150", false, "5.0"},  // 0..100: refused as well
      {"frac", "150", false, "0.0"},
      {"pct", " 42.5 ", true, "42.5"},
      {"pct", "abc", false, "42.5"},
      {"lo2", "12", true, "12"},
      {"title", "wheat paddock", true, "wheat paddock"},
      {"title", "<none>", true, "<none>"},
  };
  for (const Case& c : cases) {
    t.errors.clear();
    bool ok = t.model.setData(t.model.indexOf(t.node(c.name), 1), QString(c.text), Qt::EditRole);
    EXPECT_EQ(ok, c.accepted) << c.name << " " << c.text;
    EXPECT_EQ(t.errors.empty(), c.accepted) << c.name << " " << c.text;
    EXPECT_EQ(t.text(c.name, 1), QString(c.shown)) << c.name << " " << c.text;
  }
  t.errors.clear();
  t.model.setData(t.model.indexOf(t.node("frac"), 1), QString("150"), Qt::EditRole);
  ASSERT_EQ(t.errors.size(), 1u);
  // The error message states frac's range with one decimal place.
  EXPECT_TRUE(t.errors[0].contains("1.0 to 100.0")) << t.errors[0];
  // initTextError returns empty text when the value is acceptable. 0.5 is below frac's minimum of
  // 1; 1 is on the bound.
  EXPECT_EQ(initTextError(*t.comp.getInitByName("frac"), "0.5").empty(), false);
  EXPECT_EQ(initTextError(*t.comp.getInitByName("frac"), "1").empty(), true);
}

TEST(VTContainer, DeletingAnArrayElementRenumbersTheRest) {
  InitTree t;
  TVTNode* levels = t.node("levels");
  EXPECT_EQ(names(levels), (std::vector<std::string>{"[1]", "[2]", "[3]"}));
  t.answer = false;
  // Refusing the question leaves all three elements. The question names the element by its node
  // text.
  EXPECT_FALSE(t.cont.deleteArrayItem(levels->child(1)));
  ASSERT_EQ(t.questions.size(), 1u);
  EXPECT_EQ(t.questions[0], "Delete [2] ?");
  EXPECT_EQ(levels->childCount(), 3);
  t.answer = true;
  // The Delete key on an element runs the same deletion. With the answer true, the values 10, 20,
  // 30 become 10, 30, and the nodes are renamed [1], [2].
  EXPECT_TRUE(t.cont.keyDown(levels->child(1), Qt::Key_Delete, Qt::NoModifier));
  EXPECT_EQ(names(levels), (std::vector<std::string>{"[1]", "[2]"}));
  TTypedValue* arr = t.comp.getInitByName("levels");
  ASSERT_EQ(arr->memberCount(), 2);
  EXPECT_EQ(arr->getMember(1)->asInteger(), 10);
  EXPECT_EQ(arr->getMember(2)->asInteger(), 30);
  // The renumbered node shows the value that moved into its place.
  EXPECT_EQ(t.model.data(t.model.indexOf(levels->child(1), 1)).toString(), "30");
  // A top-level value is no element.
  EXPECT_FALSE(t.cont.deleteArrayItem(t.node("pct")));
}

// -- outputs databases ----------------------------------------------------------------------------

TEST(VTContainer, DatabaseVariableNamesSplit) {
  // CompName is everything before the last dot, and VarName is the rest. ShortName is the field
  // after ":" if any, otherwise the bracketed index, otherwise the variable name.
  struct Case {
    const char* name;
    const char* comp;
    const char* var;
    const char* shortName;
  } cases[] = {
      {"paddock.pasture[3]", "paddock", "pasture[3]", "[3]"},
      {"paddock.pasture[3]:dm", "paddock", "pasture[3]:dm", "dm"},
      {"farm.paddock.area", "farm.paddock", "area", "area"},
  };
  for (const Case& c : cases) {
    // Only the last two arguments, the ID and the full name, are checked here.
    TOutVar v(nullptr, "kg", 2, 1, -1, 0, 7, c.name);
    EXPECT_EQ(v.CompName(), c.comp) << c.name;
    EXPECT_EQ(v.VarName(), c.var) << c.name;
    EXPECT_EQ(v.ShortName(), c.shortName) << c.name;
    EXPECT_EQ(v.ID(), 7);
  }
}

TEST(VTContainer, DatabaseTreeNamesAndSelection) {
  Farm farm;
  farm.output->getPropertyByName("dbname")->setValue("/data/farm.db");
  farm.output->getPropertyByName("kind")->setValue("SQLite");
  farm.output->getPropertyByName("password")->setValue("s3cret");
  TDBOutInfo info(*farm.output);
  EXPECT_EQ(info.Name(), "outputs");
  EXPECT_EQ(info.DBName(), "/data/farm.db");
  // Kind is returned in lower case, and RunID is 1.
  EXPECT_EQ(info.Kind(), "sqlite");
  EXPECT_EQ(info.RunID(), 1);
  ASSERT_NE(info.Outputs(), nullptr);

  TVTTreeModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TVTChartOutputsContainer cont(model);
  EXPECT_EQ(cont.addDBOutInfoToVT(nullptr, nullptr), nullptr);
  TVTNode* run = cont.addNodeToVT(nullptr, "run1");
  // Adding the same name under the same parent returns the existing node.
  EXPECT_EQ(cont.addNodeToVT(nullptr, "run1"), run);
  TVTNode* db = cont.addDBOutInfoToVT(run, &info);
  EXPECT_EQ(db->rec.ImageIndex, tiSEQEVENT);
  EXPECT_TRUE(cont.isDBOutInfo(db));
  TOutVar arr(&info, "", 99, 0, -1, 0, 1, "paddock.pasture");
  TOutVar rec(&info, "", 999, 0, 1, 1, 2, "paddock.pasture[1]");
  TOutVar dm(&info, "kg", 6, 2, 2, 2, 3, "paddock.pasture[1]:dm");
  TOutVar area(&info, "ha", 6, 2, -1, 3, 4, "paddock.area");
  // Attaches the database variable through rec.pData before initNode, so initNode can give the
  // node a check box.
  auto add = [&](TVTNode* parent, TOutVar& v, const std::string& name, int icon) {
    TVTNode* n = cont.addTreeNode(parent, name, icon);
    n->rec.pData = &v;
    cont.initNode(n);
    return n;
  };
  TVTNode* nArr = add(db, arr, "paddock.pasture", tiARRAY);
  TVTNode* nRec = add(nArr, rec, "[1]", tiRECORD);
  TVTNode* nDm = add(nRec, dm, "dm", tiREAL);
  TVTNode* nArea = add(db, area, "paddock.area", tiREAL);
  // A data node with children gets a plain check box and hasChildrenFlag. The run node, with no
  // data, gets no check box.
  EXPECT_EQ(nArr->checkType, TCheckType::CheckBox);
  EXPECT_TRUE(nArr->hasChildrenFlag);
  cont.initNode(run);
  EXPECT_EQ(run->checkType, TCheckType::None);
  // With true, only the run name is dropped; the database name "outputs" stays.
  EXPECT_EQ(cont.FullName(nDm, true), "outputs.paddock.pasture[1]:dm");
  EXPECT_EQ(cont.FullName(nDm, false), "run1.outputs.paddock.pasture[1]:dm");
  EXPECT_EQ(cont.OutVariable(nDm), &dm);

  // The record is taken whole (its fields all ticked); the array is not, having icon ARRAY it
  // is named too.
  nDm->checkState = Qt::Checked;
  nRec->checkState = Qt::Checked;
  nArea->checkState = Qt::Checked;
  std::vector<std::string> got;
  // The names are appended to `got` from the whole tree. Ticking the record covers dm, which is
  // not listed separately.
  cont.GetNamesOfSelectedVariables(nullptr, got);
  EXPECT_EQ(got, (std::vector<std::string>{"run1.outputs.paddock.pasture[1]",
                                           "run1.outputs.paddock.area"}));
}

TEST(VTContainer, ChosenListEditsAggregationAndColour) {
  TVTTreeModel model;
  TVTSelectedOutputsContainer cont(model);
  model.setColumns({"Variable", "Simulation", "Aggregation", "Colour"});
  TVTNode* n = cont.addTreeNode(nullptr, "paddock.area", tiREAL);
  // Column 2 stores the aggregation text. Column 3 takes a colour name that QColor can parse and
  // refuses any other text. Column 1 cannot be set.
  EXPECT_TRUE(model.setData(model.indexOf(n, 2), QString("Median"), Qt::EditRole));
  EXPECT_TRUE(model.setData(model.indexOf(n, 3), QString("#ff0000"), Qt::EditRole));
  EXPECT_FALSE(model.setData(model.indexOf(n, 3), QString("not a colour"), Qt::EditRole));
  EXPECT_EQ(n->rec.aggreg, "Median");
  EXPECT_EQ(n->rec.colour, QColor(Qt::red));
  EXPECT_FALSE(model.setData(model.indexOf(n, 1), QString("x"), Qt::EditRole));
}
