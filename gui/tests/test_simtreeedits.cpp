// Edits of a document's component tree without a window: moves under another component,
// renames with the recorded outputs following, moves among siblings.
#include "gui/simtreeedits.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/cwsim.h"
#include "gui/simoutputsrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

// Two systems each hold a "pasture", and out1 records "paddock.crop.lai". Moves and renames can
// therefore be checked for name clashes and for the recorded name following the component.
const char* const kFarm = R"(<?xml version="1.0"?>
<cwsimulation name="farm">
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
  </component>
  <system name="paddock" active="T" class="paddock">
    <executable name="paddock.dll" version="1.0"/>
    <component name="pasture" active="T" class="pasture">
      <executable name="paddock.dll" version="1.0"/>
    </component>
    <component name="crop" active="T" class="crop">
      <executable name="paddock.dll" version="1.0"/>
    </component>
  </system>
  <system name="paddock2" active="T" class="paddock">
    <executable name="paddock.dll" version="1.0"/>
    <component name="pasture" active="T" class="pasture">
      <executable name="paddock.dll" version="1.0"/>
    </component>
  </system>
  <component name="out1" active="T" class="Output">
    <executable name="output.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="outputs" array="T">
        <element>
          <field name="varname" kind="string"><val>paddock.crop.lai</val></field>
          <field name="alias" kind="string"><val>lai</val></field>
          <field name="aggreg" kind="string"><val>none</val></field>
          <field name="decplaces" kind="integer4"><val>2</val></field>
        </element>
      </init>
    </initsection>]]></initdata>
  </component>
</cwsimulation>
)";

struct Farm {
  TCWSimulation doc;
  Farm() {
    // The library folder is static and shared by every document, so the destructor sets it back to
    // "" for later tests.
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    doc.setProgramDir(VDN_BIN_DIR);
    const TModelList none;
    // The model list is empty, and ok records whether the document loaded. Some tests assert it
    // before going on.
    ok = doc.createSimulation(kFarm, &none, "");
  }
  ~Farm() { TDXLComponent::setLibraryFolder(""); }
  bool ok = false;
  TDXLComponent* comp(const std::string& fqn) { return doc.getCompByName(fqn); }
  std::vector<std::string> children(const std::string& fqn) {
    return childNamesOf(doc, fqn.empty() ? nullptr : comp(fqn), nullptr);
  }
  std::vector<std::string> recorded() {
    std::vector<std::string> names;
    // Only each entry's varname is kept, which is the part that moves and renames rewrite.
    for (const TOutputEntry& e : readOutputList(*comp("out1"))) names.push_back(e.varname);
    return names;
  }
};

TEST(SimTreeEdits, ChildNamesAndTheNextSibling) {
  Farm f;
  ASSERT_TRUE(f.ok);
  ASSERT_NE(f.comp("paddock.crop"), nullptr);
  EXPECT_EQ(f.children("paddock"), (std::vector<std::string>{"pasture", "crop"}));
  EXPECT_EQ(childNamesOf(f.doc, f.comp("paddock"), f.comp("paddock.crop")),
            std::vector<std::string>{"pasture"});
  EXPECT_EQ(nextSibling(f.doc, f.comp("paddock.pasture")), f.comp("paddock.crop"));
  EXPECT_EQ(nextSibling(f.doc, f.comp("paddock.crop")), nullptr);
  // nextSibling gives null after the last child, and it works among top-level systems too.
  EXPECT_EQ(nextSibling(f.doc, f.comp("paddock")), f.comp("paddock2"));
}

TEST(SimTreeEdits, AMovedComponentComesFirstUnderANameOfItsOwn) {
  Farm f;
  ASSERT_EQ(f.recorded(), std::vector<std::string>{"paddock.crop.lai"});
  // The moved component goes first among its new siblings, and out1's recorded name takes the new
  // parent's prefix.
  moveComponentInto(f.doc, f.comp("paddock.crop"), f.comp("paddock2"));
  EXPECT_EQ(f.children("paddock"), std::vector<std::string>{"pasture"});
  EXPECT_EQ(f.children("paddock2"), (std::vector<std::string>{"crop", "pasture"}));
  // What was recorded follows it.
  EXPECT_EQ(f.recorded(), std::vector<std::string>{"paddock2.crop.lai"});
  // A name taken there gets a number.
  moveComponentInto(f.doc, f.comp("paddock.pasture"), f.comp("paddock2"));
  // The second pasture meets a name already taken and becomes "pasture_1", again first.
  EXPECT_EQ(f.children("paddock2"), (std::vector<std::string>{"pasture_1", "crop", "pasture"}));
  EXPECT_TRUE(f.children("paddock").empty());
  // To the top level.
  moveComponentInto(f.doc, f.comp("paddock2.crop"), nullptr);
  EXPECT_EQ(f.children("").front(), "crop");
  EXPECT_EQ(f.recorded(), std::vector<std::string>{"crop.lai"});
}

TEST(SimTreeEdits, ARenameTakesTheRecordedOutputsAlong) {
  Farm f;
  // Renaming a system moves its children under the new name, and the recorded output follows.
  EXPECT_FALSE(renameComponent(f.doc, f.comp("paddock"), "north"));  // no rules anywhere
  EXPECT_NE(f.comp("north.crop"), nullptr);
  EXPECT_EQ(f.recorded(), std::vector<std::string>{"north.crop.lai"});
  // Renaming the child rewrites only its own part of the recorded name.
  EXPECT_FALSE(renameComponent(f.doc, f.comp("north.crop"), "wheat"));
  EXPECT_EQ(f.recorded(), std::vector<std::string>{"north.wheat.lai"});
}

TEST(SimTreeEdits, MovesAmongSiblingsStopAtTheEnds) {
  Farm f;
  const struct {
    const char* comp;
    bool down, moved;
    std::vector<std::string> order;
  } steps[] = {
      {"paddock.pasture", true, true, {"crop", "pasture"}},
      {"paddock.pasture", true, false, {"crop", "pasture"}},
      {"paddock.pasture", false, true, {"pasture", "crop"}},
      {"paddock.pasture", false, false, {"pasture", "crop"}},
  };
  for (const auto& s : steps) {
    // The result tells whether a move happened. A second step toward the same end makes no move
    // and leaves the order as it was.
    EXPECT_EQ(moveAmongSiblings(f.doc, f.comp(s.comp), s.down), s.moved) << s.comp << s.down;
    EXPECT_EQ(f.children("paddock"), s.order);
  }
  const std::vector<std::string> top = f.children("");
  ASSERT_GE(top.size(), 3u);
  // In kFarm's order paddock2 sits second from the end, so one step up leaves it third from the
  // end.
  EXPECT_TRUE(moveAmongSiblings(f.doc, f.comp("paddock2"), false));
  EXPECT_EQ(f.children("")[top.size() - 3], "paddock2");
}

// Components added from an element text: named apart from their siblings, an output's database
// placed beside the document; a text whose library is not installed leaves nothing behind.
TEST(SimTreeEdits, AddingAComponentFromItsText) {
  Farm f;
  ASSERT_TRUE(f.ok);
  const std::string dir = makePrivateTempSubfolder("treeedits");
  // The registry lives in a file in the private temp folder.
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  const int before = f.doc.compCount();
  const std::string ghost =
      R"(<component name="ghost" class="ghost"><executable name="ghost.dll" version="1"/>)"
      R"(</component>)";
  EXPECT_EQ(addComponentText(f.doc, registry, ghost, f.comp("paddock"), {"", dir}), nullptr);
  EXPECT_EQ(addComponentText(f.doc, registry, "not an element", nullptr, {"", dir}), nullptr);
  EXPECT_EQ(f.doc.compCount(), before);

  const std::string output =
      R"(<component name="out1" class="Output"><executable name="output.dll" version="1.1"/>)"
      R"(</component>)";
  TDXLComponent* added =
      addComponentText(f.doc, registry, output, nullptr, {dir + "saved/farm.vds", dir + "work"});
  ASSERT_NE(added, nullptr);
  // The name "out1" is taken, so the new component becomes "out1_1".
  EXPECT_EQ(added->Name(), "out1_1");
  // Named after the document, whose simulation it records.
  EXPECT_EQ(added->getInitStringByName("dbname"), dir + "saved/farm.mdb");
  EXPECT_EQ(f.doc.compCount(), before + 1);
  TDXLComponent* unsaved = addComponentText(f.doc, registry, output, nullptr, {"", dir + "work"});
  ASSERT_NE(unsaved, nullptr);
  // With no document path, the database goes into the work folder under the component's own name,
  // which is "out1_2" here.
  EXPECT_EQ(unsaved->getInitStringByName("dbname"), dir + "work/out1_2.mdb");
  // A model the palette does not hold is none to add.
  EXPECT_EQ(addPaletteModel(f.doc, registry, "Standard", "Nothing", nullptr, {"", dir}), nullptr);
  EXPECT_EQ(f.doc.compCount(), before + 2);
}

// -- where a new component's events go in the step ------------------------------------------

struct Sequenced {
  const char* name;
  const char* cls;
  // Each pair is an event name and its place in the step order.
  std::vector<std::pair<const char*, std::uint32_t>> events;
  // Components are active unless a case says otherwise.
  bool active = true;
};

// A document of plain components with the given sequenced events.
struct Steps {
  TCWSimulation doc;
  explicit Steps(const std::vector<Sequenced>& comps) {
    // Components enter the document in the given order, which orders() also reports.
    for (const Sequenced& s : comps) add(s);
  }
  TDXLComponent* add(const Sequenced& s) {
    auto c = std::make_unique<TDXLComponent>(nullptr, "");
    c->setName(s.name);
    c->setCompClass(s.cls);
    c->setActive(s.active);
    for (const auto& [event, order] : s.events) {
      auto ev = std::make_unique<TCompEvent>("<event name=\"" + std::string(event) +
                                             "\" kind=\"subscribed\"/>");
      // sKind and bIncSequence are set on top of the parsed kind, so every event counts as a
      // sequenced subscribed event with its given order.
      ev->sKind = "subscribed";
      ev->bIncSequence = true;
      ev->order = order;
      c->addEvent(std::move(ev));
    }
    // The raw pointer is taken before ownership moves to the document.
    TDXLComponent* raw = c.get();
    doc.addComp(std::move(c));
    return raw;
  }
  // "name.event=order" of every component, in document order.
  std::vector<std::string> orders() const {
    std::vector<std::string> out;
    for (int i = 0; i < doc.compCount(); ++i) {
      const TDXLComponent* c = doc.getComp(i);
      // Event numbers run from 1 to getEventCount, not from 0.
      for (int e = 1; e <= c->getEventCount(); ++e)
        out.push_back(c->Name() + "." + c->getEvent(e)->name() + "=" +
                      std::to_string(c->getEvent(e)->order));
    }
    return out;
  }
};

using Orders = std::vector<std::string>;

// The weather takes order 2 from out1, so out1 and the monthly output after it each move up one. A
// manager at 2000 pushes an output at 3 to 2001. A clash with a component that is not an output
// moves the new events up instead, by one shared amount: p2's 10 and 11 become 12 and 13. A second
// output goes to 10000, while an inactive output stays where it is.
TEST(SimTreeEdits, ANewComponentRunsBeforeTheOutputsAndInAnOrderOfItsOwn) {
  const Sequenced clock{"clock", "time server", {{"update_time", 1}}};
  const Sequenced out1{"out1", "Output", {{"update_outputs", 2}}};
  const Sequenced weather{"weather", "Weather", {{"update_weather", 2}}};
  const Sequenced manager{"manager", "manager", {{"do_management", 2000}}};
  const Sequenced output{"output", "Output", {{"update_outputs", 9999}}};
  struct Case {
    const char* what;
    std::vector<Sequenced> there;
    Sequenced added;
    Orders expected;
  } cases[] = {
      {"a weather of the output's order",
       {clock, out1},
       weather,
       {"clock.update_time=1", "out1.update_outputs=3", "weather.update_weather=2"}},
      {"two outputs move up together",
       {clock, out1, {"monthly", "Output", {{"update_outputs", 3}}}},
       weather,
       {"clock.update_time=1", "out1.update_outputs=3", "monthly.update_outputs=4",
        "weather.update_weather=2"}},
      {"a second weather",
       {clock, weather, output},
       {"weather_1", "Weather", {{"update_weather", 2}}},
       {"clock.update_time=1", "weather.update_weather=2", "output.update_outputs=9999",
        "weather_1.update_weather=3"}},
      {"a manager above the outputs",
       {clock, weather, {"out", "Output", {{"update_outputs", 3}}}},
       manager,
       {"clock.update_time=1", "weather.update_weather=2", "out.update_outputs=2001",
        "manager.do_management=2000"}},
      {"events of one component keep their order",
       {clock, weather, {"p1", "paddock", {{"init_step", 10}, {"allocate_light", 11}}}, output},
       {"p2", "paddock", {{"init_step", 10}, {"allocate_light", 11}}},
       {"clock.update_time=1", "weather.update_weather=2", "p1.init_step=10",
        "p1.allocate_light=11", "output.update_outputs=9999", "p2.init_step=12",
        "p2.allocate_light=13"}},
      {"an output after another",
       {clock, weather, output},
       {"output_1", "Output", {{"update_outputs", 9999}}},
       {"clock.update_time=1", "weather.update_weather=2", "output.update_outputs=9999",
        "output_1.update_outputs=10000"}},
      {"an inactive output is left where it is",
       {clock, {"old", "Output", {{"update_outputs", 2}}, false}},
       weather,
       {"clock.update_time=1", "old.update_outputs=2", "weather.update_weather=2"}},
      {"nothing in the way",
       {clock, weather, output},
       manager,
       {"clock.update_time=1", "weather.update_weather=2", "output.update_outputs=9999",
        "manager.do_management=2000"}},
  };
  for (const Case& c : cases) {
    Steps steps(c.there);
    placeNewEvents(steps.doc, *steps.add(c.added));
    EXPECT_EQ(steps.orders(), c.expected) << c.what;
    // Whatever the case, no two active events from different components may share an order after
    // placement.
    EXPECT_TRUE(sameOrderEvents(steps.doc).empty()) << c.what;
  }
}

TEST(SimTreeEdits, EventsOfOneOrderAreNamedBeforeARun) {
  Steps steps({{"clock", "time server", {{"update_time", 1}}},
               {"weather", "Weather", {{"update_weather", 2}}},
               {"out1", "Output", {{"update_outputs", 2}}},
               {"paddock", "paddock", {{"init_step", 5}, {"allocate_light", 5}}},
               {"off", "Output", {{"update_outputs", 1}}, false}});
  // Only active events of different components are grouped. The inactive "off" at 1 does not join
  // clock, and paddock's own two events at 5 are not reported.
  EXPECT_EQ(sameOrderEvents(steps.doc),
            (std::vector<std::string>{"2: weather.update_weather, out1.update_outputs"}));
  const std::vector<std::string> text = sameOrderEventsText(sameOrderEvents(steps.doc));
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[1], "  order 2: weather.update_weather, out1.update_outputs");
  EXPECT_TRUE(sameOrderEventsText({}).empty());
}

}  // namespace
}  // namespace vdn
