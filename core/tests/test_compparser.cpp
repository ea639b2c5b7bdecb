/*
 * Checks the parsers for simulation documents and their component elements. TSimulationParser
 * reads a whole document, and both parsers walk the component children of a node with a cursor
 * kept between firstChildCompNode and nextSiblingCompNode. Each node found can be wrapped in a
 * TCompParser that reads class, executable, version, activity, init data and sequenced events, and
 * the static getComp readers must agree with such a parser. Tests use a shared fixture document
 * plus inline XML for the rules on init data, element names, activity flags and error messages.
 */
#include "core/compparser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

// The same fixture reader as for descriptions: raw bytes from the descr folder, or an empty text
// after a non-fatal failure when the file is missing.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/descr/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects the component names under a node. The sibling call takes no node, so the parser's
// cursor carries the walk, and another walk on the same parser inside the loop would disturb it.
std::vector<std::string> childNames(TCompParser& p, XMLNode parent) {
  std::vector<std::string> names;
  for (XMLNode n = p.firstChildCompNode(parent); n; n = p.nextSiblingCompNode()) {
    names.push_back(TCompParser::getCompName(n));
  }
  return names;
}

TEST(SimulationParser, ReadsTheDocumentAndItsTopLevelComponents) {
  // The second argument names the document in error messages.
  TSimulationParser sim(readFixture("simulation.sdml"), "simulation.sdml");
  EXPECT_TRUE(sim.parseOK());
  EXPECT_EQ(sim.InstanceName(), "Farm & paddocks");
  EXPECT_EQ(sim.Version(), "1.0");
  EXPECT_EQ(sim.TopLevelCompCount(), 4);
  EXPECT_TRUE(sim.isSystem());
  EXPECT_EQ(sim.CompClass(), "");  // the document element is not a component element
  EXPECT_EQ(sim.initCount(), 0);
  // Only component and system elements count, in document order, giving four top-level names.
  EXPECT_EQ(childNames(sim, sim.rootNode()),
            (std::vector<std::string>{"clock", "sequencer", "paddock1", "rules"}));

  std::vector<std::string> texts;
  // firstChildComp and nextSiblingComp give each child as XML text, ending with an empty string.
  for (std::string t = sim.firstChildComp(); !t.empty(); t = sim.nextSiblingComp()) {
    texts.push_back(t);
  }
  ASSERT_EQ(texts.size(), 4u);
  // Each text reads back as the same component.
  TCompParser again(texts[2]);
  EXPECT_EQ(again.InstanceName(), "paddock1");
  EXPECT_EQ(again.TopLevelCompCount(), 2);
}

TEST(SimulationParser, DocumentVersionOverridesTheExecutableVersion) {
  // A version in sdmlversion wins over the executable's version attribute, which is used when
  // sdmlversion is absent.
  TSimulationParser sim(
      "<simulation><executable name=\"x\" version=\"9\"/><sdmlversion>1.0</sdmlversion>"
      "</simulation>");
  EXPECT_EQ(sim.Version(), "1.0");
  TSimulationParser noVersion("<simulation><executable name=\"x\" version=\"9\"/></simulation>");
  EXPECT_EQ(noVersion.Version(), "9");
}

// Expected readings for one component found by its path of names; children counts child components
// and inits counts init entries.
struct CompCase {
  std::vector<std::string> path;  // names from the document element down
  std::string cls;
  bool active;
  std::string executable;
  std::string version;
  std::string wrapper;
  std::string location;
  std::string replaces;
  bool system;
  int children;
  bool ostra;
  int inits;
  bool seqEvents;
};

TEST(CompParser, ReadsEachComponentOfTheDocument) {
  // Rows hold the fixture's six components, two of them nested in paddock1. Between them they
  // cover a system with wrapper, location and replaces, native init data with sequenced events,
  // and inactive components.
  const CompCase cases[] = {
      {{"clock"},
       "time server",
       true,
       "C:\\Program Files\\Verdane\\Horolan.dll",
       "2.1",
       "",
       "",
       "",
       false,
       0,
       false,
       3,
       false},
      {{"sequencer"}, "sequencer", true, "none", "1", "", "", "", false, 0, false, 1, false},
      {{"paddock1"},
       "paddock",
       true,
       "/opt/verdane/bin/paddock.so",
       "1.0",
       "tlwrapper.dll",
       "north",
       "old_paddock",
       true,
       2,
       false,
       0,
       false},
      {{"paddock1", "wheat"},
       "Plant",
       true,
       "C:/ostra/lib/wheat.dll",
       "3",
       "",
       "",
       "",
       false,
       0,
       true,
       1,
       true},
      {{"paddock1", "herd"},
       "stock",
       false,
       "stock.dll",
       "1",
       "",
       "",
       "",
       false,
       0,
       false,
       0,
       false},
      {{"rules"}, "ASManager", false, "manager.dll", "1", "", "", "", false, 0, true, 0, false},
  };
  TSimulationParser sim(readFixture("simulation.sdml"));
  for (const CompCase& c : cases) {
    SCOPED_TRACE(c.path.back());
    XMLNode node = sim.rootNode();
    // Walks the path one name at a time. The inner loop does not break, so if two children share a
    // name the last one is taken.
    for (const std::string& name : c.path) {
      XMLNode found;
      for (XMLNode n = sim.firstChildCompNode(node); n; n = sim.nextSiblingCompNode()) {
        if (TCompParser::getCompName(n) == name) {
          found = n;
        }
      }
      // ASSERT ends the test here if a name is missing, before an empty node is wrapped.
      ASSERT_FALSE(found.empty());
      node = found;
    }
    TCompParser comp(node);
    EXPECT_EQ(comp.InstanceName(), c.path.back());
    EXPECT_EQ(comp.CompClass(), c.cls);
    EXPECT_EQ(comp.isActive(), c.active);
    EXPECT_EQ(comp.Executable(), c.executable);
    EXPECT_EQ(comp.Version(), c.version);
    EXPECT_EQ(comp.Wrapper(), c.wrapper);
    EXPECT_EQ(comp.Location(), c.location);
    EXPECT_EQ(comp.Replaces(), c.replaces);
    EXPECT_EQ(comp.isSystem(), c.system);
    EXPECT_EQ(comp.TopLevelCompCount(), c.children);
    EXPECT_EQ(comp.IsOstra(), c.ostra);
    EXPECT_EQ(comp.initCount(), c.inits);
    EXPECT_EQ(!comp.SeqEventNode().empty(), c.seqEvents);
    // The static readers over the bare node must give the same values as the parser.
    EXPECT_EQ(TCompParser::getCompExecutable(node), c.executable);
    EXPECT_EQ(TCompParser::getCompVersion(node), c.version);
    EXPECT_EQ(TCompParser::getCompActive(node), c.active);
  }
}

TEST(CompParser, InitSectionInCDATA) {
  TSimulationParser sim(readFixture("simulation.sdml"));
  // firstChildCompNode without an argument starts at the document element, and the sibling call
  // below continues the same walk to the sequencer.
  TCompParser clock(sim.firstChildCompNode());
  ASSERT_EQ(clock.InstanceName(), "clock");
  EXPECT_EQ(clock.initCount(), 3);
  EXPECT_NE(clock.InitDataText().find("<initsection>"), std::string::npos);
  // Init entries are numbered from 1, and the text of one entry is its own element.
  EXPECT_EQ(clock.initText(1), "<init name=\"start\" kind=\"string\"><val>2000/01/01</val></init>");
  // Index 0 reads the same entry as index 1.
  EXPECT_EQ(clock.initText(0), clock.initText(1));
  EXPECT_EQ(TXMLParser::getAttrValue(clock.initNode(2), "name"), "finish");
  EXPECT_EQ(TXMLParser::getAttrValue(clock.initNode(3), "name"), "timestep");
  // An index past the three entries gives an empty text and an empty node rather than an error.
  EXPECT_EQ(clock.initText(4), "");
  EXPECT_TRUE(clock.initNode(4).empty());
  // The sequencer's init section holds an array of records.
  TCompParser seq(sim.nextSiblingCompNode());
  ASSERT_EQ(seq.InstanceName(), "sequencer");
  EXPECT_EQ(TXMLParser::getAttrValue(seq.initNode(1), "name"), "sequence");
  EXPECT_NE(seq.initText(1).find("clock.update_time"), std::string::npos);
}

TEST(CompParser, NativeInitForms) {
  TSimulationParser sim(readFixture("simulation.sdml"));
  // The node is looked up by element name and name attribute directly, outside the parser's walk,
  // so the element kind must match.
  XMLNode paddock = sim.rootNode().find_child_by_attribute("system", "name", "paddock1");
  ASSERT_FALSE(paddock.empty());
  TCompParser paddockComp(paddock);
  // paddock1 has an empty init section of its own, while its child components hold the real data.
  EXPECT_EQ(paddockComp.InitDataText(), "<initsection/>");
  EXPECT_EQ(childNames(paddockComp, paddockComp.rootNode()),
            (std::vector<std::string>{"wheat", "herd"}));

  // Native XML: the whole initdata element is the init text, the sequenced events beside it.
  TCompParser wheat(paddock.find_child_by_attribute("component", "name", "wheat"));
  EXPECT_TRUE(wheat.IsOstra());
  EXPECT_EQ(wheat.InitDataText().rfind("<initdata>", 0), 0u);
  EXPECT_NE(wheat.InitDataText().find("<sow/>"), std::string::npos);
  EXPECT_EQ(TXMLParser::getAttrValue(wheat.initNode(1), "name"), "sow_date");
  EXPECT_EQ(TXMLParser::getAttrValue(wheat.SeqEventNode(), "name"), "sequenced_events");

  // Native text in CDATA is taken whatever its form.
  TCompParser herd(paddock.find_child_by_attribute("system", "name", "herd"));
  EXPECT_EQ(herd.InitDataText(), "native text of the stock library: weight=450");
  // Native CDATA text yields no init entries and does not mark the component as native XML.
  EXPECT_EQ(herd.initCount(), 0);
  EXPECT_FALSE(herd.IsOstra());

  // The management component's native init data loses its tabs.
  TCompParser rules(sim.rootNode().find_child_by_attribute("component", "name", "rules"));
  EXPECT_EQ(rules.InitDataText(), "<initdata>\n<rules>if (x) then</rules>\n    </initdata>");
  // Another class keeps its tabs, so the removal depends on the class.
  TCompParser other("<component class=\"asmanagerx\"><initdata><r>\tx</r></initdata></component>");
  EXPECT_EQ(other.InitDataText(), "<initdata><r>\tx</r></initdata>");
}

TEST(CompParser, InitDataRules) {
  struct Case {
    const char* xml;
    const char* initText;
    bool ostra;
    bool seqEvents;
  };
  // An empty initdata element still counts as native XML and becomes the text; with no initdata at
  // all the text is empty.
  const Case cases[] = {
      // CDATA wins over XML children, and then the sequenced events are not looked for.
      {"<component><initdata><a/><![CDATA[<initsection/>]]></initdata>"
       "<init name=\"sequenced_events\"/></component>",
       "<initsection/>", false, false},
      {"<component><initdata><a/></initdata><init name=\"sequenced_events\"/></component>",
       "<initdata><a/></initdata>", true, true},
      // Only the first init child counts, and its name must match exactly.
      {"<component><init name=\"other\"/><init name=\"sequenced_events\"/></component>", "", false,
       false},
      {"<component><init name=\"Sequenced_events\"/></component>", "", false, false},
      {"<component/>", "", false, false},
      {"<component><initdata/></component>", "<initdata/>", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TCompParser p(c.xml);
    EXPECT_EQ(p.InitDataText(), c.initText);
    EXPECT_EQ(p.IsOstra(), c.ostra);
    EXPECT_EQ(!p.SeqEventNode().empty(), c.seqEvents);
    EXPECT_EQ(p.initData(), c.initText);  // reading again gives the same
  }
}

TEST(CompParser, ElementRules) {
  struct Case {
    const char* xml;
    const char* cls;
    const char* replaces;
    bool active;
    bool system;
  };
  // class and replaces are read only on elements named exactly component or system, and activity
  // needs exactly T or t. isSystem follows whether the element holds component or system children,
  // not the element's own name.
  const Case cases[] = {
      {"<component name=\"a\" class=\"c\" replaces=\"r\"/>", "c", "r", false, false},
      {"<thing name=\"a\" class=\"c\" replaces=\"r\" active=\"T\"/>", "", "", true, false},
      {"<Component class=\"c\"/>", "", "", false, false},
      {"<system class=\"c\"><x/></system>", "c", "", false, false},
      {"<component active=\"t\"><component/></component>", "", "", true, true},
      {"<component active=\"TRUE\"><system/></component>", "", "", false, true},
      {"<component active=\" T\"/>", "", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TCompParser p(c.xml);
    EXPECT_EQ(p.CompClass(), c.cls);
    EXPECT_EQ(p.Replaces(), c.replaces);
    EXPECT_EQ(p.isActive(), c.active);
    EXPECT_EQ(p.isSystem(), c.system);
    std::string xml;
    // getXML fills its argument and returns the same text, which must parse back to the same
    // class.
    EXPECT_EQ(p.getXML(xml), xml);
    EXPECT_EQ(TCompParser(xml).CompClass(), c.cls);
  }
}

TEST(CompParser, BrokenTextsRaiseNamedErrors) {
  struct Case {
    const char* xml;
    bool simulation;
    const char* message;  // start of the error text
  };
  // Each message starts with the context passed as the second argument, or, for bad init data,
  // with the component's name in quotes. Even the empty text is a parse error.
  const Case cases[] = {
      {"<component name=\"x\"", false,
       "Invalid component element state of x: XML parse error at line 1"},
      {"", false, "Invalid component element state of x: XML parse error"},
      {"<simulation><component></simulation>", true,
       "Invalid simulation document state of x: XML parse error at line 1"},
      {"<component name=\"bad\"><initdata><![CDATA[<initsection><init name=\"a\">"
       "</initsection>]]></initdata></component>",
       false, "Invalid init data of component \"bad\": XML parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    try {
      if (c.simulation) {
        TSimulationParser p(c.xml, "state of x");
      } else {
        TCompParser p(c.xml, "state of x");
      }
      ADD_FAILURE() << "no error raised";
    } catch (const XMLError& e) {
      // rfind at position 0 checks only the prefix, leaving the rest of the message unchecked.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // Native text in CDATA that is not XML is not an error: it is the library's own form.
  TCompParser native("<component><initdata><![CDATA[a < b]]></initdata></component>");
  EXPECT_EQ(native.InitDataText(), "a < b");
  EXPECT_EQ(native.initCount(), 0);
  // A wrapper over no node reads nothing.
  TCompParser none{XMLNode()};
  EXPECT_FALSE(none.parseOK());
  EXPECT_EQ(none.TopLevelCompCount(), 0);
  // Without a node the walk finds no child.
  EXPECT_TRUE(none.firstChildCompNode().empty());
}

}  // namespace
}  // namespace vdn
