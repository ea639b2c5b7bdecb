// The component tree builders on hand-made simulations.
#include "core/widgets/tvcontainer.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/widgets/typeicons.h"
#include "widgettest.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace vdn;

namespace {

// Wraps the name, access and type into one property element and parses it. The init attribute is
// always "F", so these properties are never init values. The type text goes in as the body of the
// element.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& access,
                                    const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name + "\" access=\"" + access +
                                         "\" init=\"F\">" + type + "</property>");
}

// Parses a bare event element, then sets bIncSequence directly, because the XML built here carries
// no sequencing attribute. The events test expects a sequenced event to get tiSEQEVENT.
std::unique_ptr<TCompEvent> event(const std::string& name, const std::string& kind,
                                  bool sequenced) {
  auto e = std::make_unique<TCompEvent>("<event name=\"" + name + "\" kind=\"" + kind + "\"/>");
  e->bIncSequence = sequenced;
  return e;
}

// The simulation "farm" owns every component through addComp. The three pointers kept here do not
// own anything; the tests use them to find nodes and compare them with itemComponent.
struct Sim {
  TDXLSimulation sim;
  TDXLComponent* paddock = nullptr;
  TDXLComponent* crop = nullptr;
  TDXLComponent* rules = nullptr;
  TModelImageMap icons;

  Sim() {
    sim.setName("farm");
    // Takes the raw pointer before the unique_ptr is moved into the simulation. The returned
    // pointer then stays usable for adding properties and for parenting crop.
    auto add = [this](const std::string& name, const std::string& exe, const std::string& cls,
                      TDXLComponent* parent) {
      auto c = std::make_unique<TDXLComponent>();
      c->setName(name);
      c->setExecutable(exe);
      c->setCompClass(cls);
      c->setParent(parent);
      TDXLComponent* raw = c.get();
      sim.addComp(std::move(c));
      return raw;
    };
    // Only a local is kept for the clock, because no test looks it up. It is there so the models
    // test can check that a time server with a property does not appear.
    TDXLComponent* clock = add("clock", "Horolan.dll", "time server", nullptr);
    clock->addProperty(prop("today", "read", "<type kind=\"double\"/>"));
    add("bareseq", "sequencer.dll", "sequencer", nullptr);  // no properties: shown
    paddock = add("paddock", "paddock.dll", "paddock", nullptr);
    paddock->addProperty(prop("area", "read", "<type kind=\"double\"/>"));
    paddock->addProperty(prop("setarea", "write", "<type kind=\"double\"/>"));
    paddock->addProperty(prop("layers", "read", "<type kind=\"double\" array=\"T\"/>"));
    paddock->addProperty(prop("soil", "read",
                              "<type><field name=\"ph\" kind=\"double\"/>"
                              "<field name=\"name\" kind=\"string\"/></type>"));
    // The events are added as b, c, a, with c sequenced and p published. The events test expects
    // a, b, c, so plain events sort by name ahead of sequenced ones, whatever the insertion order.
    paddock->addEvent(event("b", "subscribed", false));
    paddock->addEvent(event("c", "subscribed", true));
    paddock->addEvent(event("a", "subscribed", false));
    paddock->addEvent(event("p", "published", false));
    crop = add("crop", "wheat.dll", "wheat", paddock);
    rules = add("rules", "manager.dll", "manager", nullptr);
    // "system" gives the simulation node image 2 and the paddock's key gives 5. Crop and rules
    // have no entry and get 0. The tree tests add the offset to each of these.
    icons = {{"system", "2"}, {paddock->Key(), "5"}};
  }
};

// Only the direct children are collected, in model order. Grandchildren are not included.
QStringList childTexts(const QTreeWidgetItem* item) {
  QStringList r;
  for (int i = 0; i < item->childCount(); ++i) r << item->child(i)->text(0);
  return r;
}

}  // namespace

// The same checks run with offsets 0 and 8. With 8 the top node expects 2+8 = 10, paddock 5+8 = 13
// and rules 0+8 = 8.
TEST(TVContainer, ModelsTreeWithOffsets) {
  Sim s;
  QTreeWidget tree;
  struct Case {
    int offset;
  } cases[] = {{0}, {8}};
  for (const Case& c : cases) {
    // Each case makes a fresh container over the same QTreeWidget. The second pass still expects
    // one top-level item, so building again replaces the earlier tree rather than adding to it.
    TTVCompCont cont(tree);
    ASSERT_TRUE(cont.buildTreeView(s.sim, s.icons, c.offset));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* top = tree.topLevelItem(0);
    EXPECT_EQ(top->text(0), "farm");
    EXPECT_EQ(itemImage(top), 2 + c.offset);
    EXPECT_TRUE(top->isExpanded());
    // A time server with properties is left out; a bare sequencer is not.
    EXPECT_EQ(childTexts(top), (QStringList{"bareseq", "paddock", "rules"}));
    // Index 1 depends on the child order bareseq, paddock, rules checked just above.
    QTreeWidgetItem* paddock = top->child(1);
    EXPECT_EQ(itemComponent(paddock), s.paddock);
    EXPECT_EQ(itemImage(paddock), 5 + c.offset);
    EXPECT_EQ(itemImage(top->child(2)), 0 + c.offset);  // no icon entry
    EXPECT_EQ(childTexts(paddock), (QStringList{"crop"}));
  }
}

TEST(TVContainer, VariablesTreeListsFieldsElementsAndTemplates) {
  Sim s;
  QTreeWidget tree;
  TTVCompVarsCont cont(tree);
  // The callback supplies the values listed under the manager component. Here it returns one
  // integer "stocking", which the test later finds as the only child of rules.
  cont.setManagerProperties([](TDXLComponent&) {
    TTVCompVarsCont::TValueList l;
    l.push_back(std::make_unique<TCompProperty>(
        "<property name=\"stocking\" access=\"read\"><type kind=\"integer4\"/></property>"));
    return l;
  });
  // The component images use offset 8, while the type images below are compared with tiREAL,
  // tiARRAY and so on unshifted.
  ASSERT_TRUE(cont.buildTreeView(s.sim, s.icons, 8));
  QTreeWidgetItem* paddock = tree.topLevelItem(0)->child(1);
  // Own items come before the child components.
  EXPECT_EQ(childTexts(paddock), (QStringList{"area", "layers", "soil", "crop"}));
  EXPECT_EQ(itemImage(paddock->child(0)), tiREAL);
  QTreeWidgetItem* layers = paddock->child(1);
  EXPECT_EQ(itemImage(layers), tiARRAY);
  // An array type with no count shows a single "[]" element child.
  EXPECT_EQ(childTexts(layers), (QStringList{"[]"}));
  QTreeWidgetItem* soil = paddock->child(2);
  EXPECT_EQ(itemImage(soil), tiRECORD);
  EXPECT_EQ(childTexts(soil), (QStringList{"ph", "name"}));
  EXPECT_EQ(itemImage(soil->child(1)), tiSTRING);
  // A record field node carries no component, so itemComponent gives nullptr.
  EXPECT_EQ(itemComponent(soil), nullptr);
  EXPECT_EQ(childTexts(tree.topLevelItem(0)->child(2)), (QStringList{"stocking"}));

  // With writeable properties shown, paddock lists only "setarea". The read properties are
  // replaced, not joined, by the write one.
  cont.setShowWriteableProp(true);
  ASSERT_TRUE(cont.buildTreeView(s.sim, s.icons, 8));
  EXPECT_EQ(childTexts(tree.topLevelItem(0)->child(1)), (QStringList{"setarea", "crop"}));
}

TEST(TVContainer, EventsSortPlainThenSequencedBeforeChildComponents) {
  Sim s;
  QTreeWidget tree;
  TTVCompEventCont cont(tree);
  ASSERT_TRUE(cont.buildTreeView(s.sim, s.icons, 8));
  QTreeWidgetItem* paddock = tree.topLevelItem(0)->child(1);
  // Expected order: the plain events a and b by name, then sequenced c, then the child component
  // crop. The published event p is absent.
  EXPECT_EQ(childTexts(paddock), (QStringList{"a", "b", "c", "crop"}));
  EXPECT_EQ(itemImage(paddock->child(0)), tiEVENT);
  EXPECT_EQ(itemImage(paddock->child(2)), tiSEQEVENT);
  // Components at the top level keep their order.
  EXPECT_EQ(childTexts(tree.topLevelItem(0)), (QStringList{"bareseq", "paddock", "rules"}));
  // Showing published events replaces the subscribed ones, so only "p" remains ahead of crop.
  cont.setShowPublishedEvents(true);
  ASSERT_TRUE(cont.buildTreeView(s.sim, s.icons, 8));
  EXPECT_EQ(childTexts(tree.topLevelItem(0)->child(1)), (QStringList{"p", "crop"}));
}

TEST(TVContainer, FailedBuildShowsTheMessageAndKeepsWhatWasAdded) {
  Sim s;
  QTreeWidget tree;
  TTVCompVarsCont cont(tree);
  QStringList shown;
  // Messages go into a list instead of a dialog, so the text can be compared exactly.
  cont.setErrorBox([&](const QString& m) { shown << m; });
  // The callback throws on the manager, which is the last top-level component. Every node built
  // before the throw stays in the tree, including the "rules" node itself.
  cont.setManagerProperties([](TDXLComponent&) -> TTVCompVarsCont::TValueList {
    throw std::runtime_error("the rules cannot be read");
  });
  EXPECT_FALSE(cont.buildTreeView(s.sim, s.icons, 8));
  EXPECT_EQ(shown, (QStringList{"the rules cannot be read"}));
  EXPECT_EQ(childTexts(tree.topLevelItem(0)), (QStringList{"bareseq", "paddock", "rules"}));
}

TEST(TVContainer, FactorTreesHaveNoOffset) {
  Sim s;
  QTreeWidget tree;
  TTVCompFactorsCont cont(tree);
  // These factor components are outside the simulation. The clock has a time-server library and is
  // expected to be left out of the children.
  TDXLComponent early, late, clock;
  early.setName("early sowing");
  late.setName("late sowing");
  clock.setExecutable("horolan.dll");
  clock.setName("clock");
  // Returns the child factors of a node. Only "early" has any, so the recursion stops at "late
  // sowing".
  cont.setChildFactors([&](TDXLComponent* parent) -> std::vector<TDXLComponent*> {
    if (parent == &early) return {&late, &clock};
    return {};
  });
  QTreeWidgetItem* node = cont.addFactorNode(s.sim, s.paddock, s.icons, nullptr, &early);
  ASSERT_NE(node, nullptr);
  // The image 5 with no offset comes from the icon entry of s.paddock, the component passed in,
  // not from "early". Crop has no entry, so its node gets 0.
  EXPECT_EQ(itemImage(node), 5);
  EXPECT_EQ(itemComponent(node), &early);
  EXPECT_EQ(childTexts(node), (QStringList{"late sowing"}));
  EXPECT_EQ(itemImage(cont.addFactorNode(s.sim, s.crop, s.icons, nullptr, &late)), 0);
}
