/*
 * Checks the parser for component description XML and the entry classes built from its pieces:
 * properties, drivers and events. The parser reads the head fields and hands out each entry as XML
 * text through first/next pairs that return an empty string when done. Each entry class is then
 * built from that text and parses its own access flags, type, default and limits. Tests read a
 * shared fixture for the full description and build small entries from inline XML for edge cases,
 * copies and the errors raised for bad entries.
 */
#include "core/compdescr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Reads a fixture from the descr folder under VDN_TEST_DATA as raw bytes. EXPECT_TRUE lets the
// test go on, so a missing file shows up as an empty text followed by later failures.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/descr/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Drains one first/next pair of the parser through member function pointers, building an Entry
// from each XML text until the empty string that ends the list.
template <class Entry>
std::vector<std::unique_ptr<Entry>> readAll(TComponentDescrParser& p,
                                            std::string (TComponentDescrParser::*first)(),
                                            std::string (TComponentDescrParser::*next)()) {
  std::vector<std::unique_ptr<Entry>> out;
  for (std::string t = (p.*first)(); !t.empty(); t = (p.*next)()) {
    out.push_back(std::make_unique<Entry>(t));
  }
  return out;
}

TEST(ComponentDescr, ReadsTheHead) {
  TComponentDescrParser p(readFixture("clock_descr.xml"));
  EXPECT_EQ(p.sClassName(), "Horolan");  // the root's name wins over "class"
  EXPECT_EQ(p.sExecutable(), "C:\\lib\\clock.dll");
  EXPECT_EQ(p.sVersion(), "1.0");
  EXPECT_EQ(p.sAuthor(), "x");
  EXPECT_EQ(p.sWrapper(), "tlwrapper.dll");
  EXPECT_TRUE(p.isSystem());

  // A description without wrapper or system markers and with a single property shows the defaults:
  // class from the class element, an empty wrapper, not a system, and empty first texts for absent
  // drivers and events.
  TComponentDescrParser minimal(
      "<describecomp><executable>C:\\lib\\clock.dll</executable><class>clock</class><version>1.0"
      "</version><author>x</author><property name=\"step\" access=\"read\" init=\"F\"><type "
      "kind=\"integer4\"><defval>0</defval><maxval>2147483646</maxval><minval>-2147483646"
      "</minval></type><description/></property></describecomp>");
  EXPECT_EQ(minimal.sClassName(), "clock");
  EXPECT_EQ(minimal.sWrapper(), "");
  EXPECT_FALSE(minimal.isSystem());
  TCompProperty step(minimal.firstProperty());
  EXPECT_EQ(step.name(), "step");
  // The maximum is 2147483646, one below INT32_MAX, and must come back unchanged as an integer.
  EXPECT_EQ(step.getMax()->asInteger(), 2147483646);
  EXPECT_EQ(minimal.nextProperty(), "");
  EXPECT_EQ(minimal.firstDriver(), "");
  EXPECT_EQ(minimal.firstEvent(), "");
}

TEST(ComponentDescr, Properties) {
  struct Case {
    const char* name;
    bool read, write, init;
    const char* descr;
    const char* fullDescr;
    TBaseType type;
    bool array;
    const char* value;  // asText after reading
    const char* units;
  };
  // Rows follow the property order in the fixture, since they are matched by index. asText shows
  // arrays and records in brackets, and the default of a non-init property does not show in its
  // value.
  const Case cases[] = {
      {"step", true, false, false, "", "", btyInt4, false, "0", ""},
      {"start", true, true, true, "First day", "The first day of the run", btyDouble, false, "1.5",
       "d"},
      {"rates", false, true, true, "", "", btyDouble, true, "[4.0, 4.0, 5.0]", "mm"},
      {"flag", false, false, false, "", "", btyBool, false, "false", ""},
      {"label", true, false, false, "", "", btyString, false, "", ""},
      {"site", true, true, true, "", "", btyDefined, false, "[lat: -35.5, id: 7]", ""},
  };
  TComponentDescrParser p(readFixture("clock_descr.xml"));
  auto props = readAll<TCompProperty>(p, &TComponentDescrParser::firstProperty,
                                      &TComponentDescrParser::nextProperty);
  // ASSERT stops the test if the counts differ, so the index loop never reads past either array.
  ASSERT_EQ(props.size(), std::size(cases));
  for (size_t i = 0; i < props.size(); ++i) {
    const Case& c = cases[i];
    const TCompProperty& prop = *props[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prop.name(), c.name);
    EXPECT_EQ(prop.bRead, c.read);
    EXPECT_EQ(prop.bWrite, c.write);
    EXPECT_EQ(prop.bInit, c.init);
    EXPECT_EQ(prop.sDescr, c.descr);
    EXPECT_EQ(prop.sFullDescr, c.fullDescr);
    EXPECT_EQ(prop.baseType(), c.type);
    EXPECT_EQ(prop.isArray(), c.array);
    EXPECT_EQ(prop.asText(), c.value);
    EXPECT_EQ(prop.units(), c.units);
  }
  // An init property holds its default; the others keep the zero value beside their default.
  EXPECT_TRUE(props[1]->bIsDefault());
  // flag has default true while its value stays false, so bIsDefault is false.
  EXPECT_EQ(props[3]->getDefault()->asBoolean(), true);
  EXPECT_FALSE(props[3]->bIsDefault());
  EXPECT_EQ(props[4]->getDefault()->asString(), "abc");
}

TEST(ComponentDescr, Drivers) {
  TComponentDescrParser p(readFixture("clock_descr.xml"));
  auto drivers = readAll<TCompDriver>(p, &TComponentDescrParser::firstDriver,
                                      &TComponentDescrParser::nextDriver);
  ASSERT_EQ(drivers.size(), 2u);
  EXPECT_EQ(drivers[0]->name(), "rain");
  EXPECT_EQ(drivers[0]->iMinConn, 0);
  EXPECT_EQ(drivers[0]->iMaxConn, 2);
  EXPECT_EQ(drivers[0]->iConnCount, 0);
  EXPECT_EQ(drivers[0]->sDescr, "Daily rain");
  EXPECT_EQ(drivers[0]->sFullDescr, "Rain from the weather");
  EXPECT_EQ(drivers[0]->units(), "mm");
  EXPECT_EQ(drivers[0]->baseType(), btyDouble);
  // Blank or absent source limits are 1.
  EXPECT_EQ(drivers[1]->name(), "temp");
  EXPECT_EQ(drivers[1]->iMinConn, 1);
  EXPECT_EQ(drivers[1]->iMaxConn, 1);

  // The connection count is changed before copying, so the check shows the copy carries it and not
  // only the parsed fields.
  drivers[0]->iConnCount = 3;
  TCompDriver copy(*drivers[0]);
  EXPECT_EQ(copy.name(), "rain");
  EXPECT_EQ(copy.iMinConn, 0);
  EXPECT_EQ(copy.iMaxConn, 2);
  EXPECT_EQ(copy.iConnCount, 3);
  EXPECT_EQ(copy.sFullDescr, "Rain from the weather");
}

TEST(ComponentDescr, DriverSourceLimits) {
  struct Case {
    const char* attrs;
    int min, max;
  };
  // Blank and whitespace-only attributes read as 1, like absent ones. Surrounding spaces and a
  // plus sign are accepted, and INT32_MAX is accepted as a maximum.
  const Case cases[] = {
      {"", 1, 1},
      {"minsrc=\"\" maxsrc=\"  \"", 1, 1},
      {"minsrc=\" 3 \" maxsrc=\"+4\"", 3, 4},
      {"minsrc=\"0\" maxsrc=\"2147483647\"", 0, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    // Each driver is built straight from its element text with a double type, so only the source
    // limits vary.
    TCompDriver d(std::string("<driver name=\"d\" ") + c.attrs +
                  "><type kind=\"double\"/></driver>");
    EXPECT_EQ(d.iMinConn, c.min);
    EXPECT_EQ(d.iMaxConn, c.max);
  }
}

TEST(ComponentDescr, Events) {
  TComponentDescrParser p(readFixture("clock_descr.xml"));
  auto events =
      readAll<TCompEvent>(p, &TComponentDescrParser::firstEvent, &TComponentDescrParser::nextEvent);
  // The fixture's four events come back in order: a record event, a scalar one, one holding only
  // an element, and an empty one.
  ASSERT_EQ(events.size(), 4u);

  const TCompEvent& tick = *events[0];
  EXPECT_EQ(tick.name(), "tick");
  EXPECT_EQ(tick.sKind, "subscribed");
  EXPECT_FALSE(tick.isEmpty());
  ASSERT_TRUE(tick.isRecord());
  // Members are numbered from 1.
  ASSERT_EQ(tick.memberCount(), 2);
  EXPECT_EQ(tick.getMember(1)->name(), "day");
  EXPECT_EQ(tick.getMember(2)->name(), "year");
  EXPECT_EQ(tick.getMember(2)->baseType(), btyInt4);

  // A scalar event comes back as a record with one field named after the event.
  const TCompEvent& stepDone = *events[1];
  EXPECT_EQ(stepDone.sKind, "published");
  EXPECT_EQ(stepDone.sDescr, "After a step");
  EXPECT_EQ(stepDone.sFullDescr, "Published after each step");
  ASSERT_TRUE(stepDone.isRecord());
  ASSERT_EQ(stepDone.memberCount(), 1);
  EXPECT_EQ(stepDone.getMember(1)->name(), "step_done");
  EXPECT_EQ(stepDone.getMember(1)->units(), "d");

  // Only an element: one array field of records, ParamArray.
  const TCompEvent& list = *events[2];
  EXPECT_FALSE(list.isEmpty());
  ASSERT_EQ(list.memberCount(), 1);
  EXPECT_EQ(list.getMember(1)->name(), "ParamArray");
  EXPECT_TRUE(list.getMember(1)->isArray());
  EXPECT_EQ(list.getMember(1)->baseType(), btyDefined);

  const TCompEvent& poke = *events[3];
  EXPECT_TRUE(poke.isEmpty());
  EXPECT_TRUE(poke.isRecord());
  EXPECT_EQ(poke.memberCount(), 0);
  // An empty event has order 0 and bIncSequence false until they are set.
  EXPECT_EQ(poke.order, 0u);
  EXPECT_FALSE(poke.bIncSequence);

  // order and bIncSequence are set before copying to show that the copy constructor carries them.
  events[0]->order = 5;
  events[0]->bIncSequence = true;
  TCompEvent copy(*events[0]);
  EXPECT_EQ(copy.name(), "tick");
  EXPECT_EQ(copy.sKind, "subscribed");
  EXPECT_EQ(copy.order, 5u);
  EXPECT_TRUE(copy.bIncSequence);
  EXPECT_FALSE(copy.isEmpty());
  EXPECT_EQ(copy.memberCount(), 2);
  // Copying an empty event keeps it empty.
  TCompEvent emptyCopy(poke);
  EXPECT_TRUE(emptyCopy.isEmpty());
}

TEST(ComponentDescr, InitArrayTakesItsCountAndDefaults) {
  // A listed element is copied up to the count; an init property then holds the defaults.
  TCompProperty prop(
      "<property name=\"levels\" access=\"both\" init=\"T\"><type kind=\"integer4\" array=\"T\" "
      "count=\"3\"><element kind=\"integer4\"><defval>6</defval></element><defval>1</defval>"
      "</type></property>");
  // The count attribute 3 gives three members, each copied from the element with its default 6;
  // the type's own default of 1 does not reach them.
  ASSERT_TRUE(prop.isArray());
  EXPECT_EQ(prop.memberCount(), 3);
  EXPECT_EQ(prop.asText(), "[6, 6, 6]");
  TCompProperty notInit(
      "<property name=\"levels\" init=\"F\"><type kind=\"integer4\" array=\"T\" count=\"2\">"
      "<element kind=\"integer4\"><defval>6</defval></element></type></property>");
  // Without init the two members keep zero values, although the element has default 6.
  EXPECT_EQ(notInit.asText(), "[0, 0]");
}

TEST(ComponentDescr, PropertyCopies) {
  TCompProperty prop(
      "<property name=\"start\" descr=\"d\" access=\"both\" init=\"T\"><type kind=\"double\">"
      "<defval>1.5</defval><maxval>10</maxval></type><description>full</description></property>");
  // The copy constructor keeps the name, access flags, both descriptions, the value and the
  // limits.
  TCompProperty copy(prop);
  EXPECT_EQ(copy.name(), "start");
  EXPECT_TRUE(copy.bRead && copy.bWrite && copy.bInit);
  EXPECT_EQ(copy.sDescr, "d");
  EXPECT_EQ(copy.sFullDescr, "full");
  EXPECT_DOUBLE_EQ(copy.asDouble(), 1.5);
  EXPECT_DOUBLE_EQ(copy.getMax()->asDouble(), 10.0);

  // Built from the base TTypedValue, only the typed value and its name carry over; the access
  // flags start false and the descriptions empty.
  TCompProperty fromValue(static_cast<const TTypedValue&>(prop));
  EXPECT_EQ(fromValue.name(), "start");
  EXPECT_FALSE(fromValue.bRead || fromValue.bWrite || fromValue.bInit);
  EXPECT_EQ(fromValue.sDescr, "");
  EXPECT_EQ(fromValue.sFullDescr, "");
}

TEST(ComponentDescr, BadEntriesRaiseNamedErrors) {
  struct Case {
    const char* kind;
    const char* xml;
    const char* message;  // expected in the error
  };
  // Each row names the entry class to build and a part of the expected message, matched anywhere
  // in what(). Bad source limits quote the text and name the attribute and the driver, and
  // 99999999999 is beyond the int range. A missing type is named, and a kind written as Double is
  // refused. Text that is not XML gives a parse error without the entry's name.
  const Case cases[] = {
      {"driver", "<driver name=\"rain\" minsrc=\"x\"><type kind=\"double\"/></driver>",
       "'x' is not a valid integer value for minsrc of driver \"rain\""},
      {"driver", "<driver name=\"rain\" maxsrc=\"1.5\"><type kind=\"double\"/></driver>",
       "'1.5' is not a valid integer value for maxsrc of driver \"rain\""},
      {"driver", "<driver name=\"rain\" maxsrc=\"99999999999\"><type kind=\"double\"/></driver>",
       "for maxsrc of driver \"rain\""},
      {"driver", "<driver name=\"wind\"><description/></driver>",
       "Cannot create driver \"wind\": it has no type"},
      {"property", "<property name=\"p\"><type kind=\"Double\"/></property>",
       "Cannot create property \"p\": Cannot create "},
      {"property",
       "<property name=\"q\"><type kind=\"double\"><defval>abc</defval></type></property>",
       "Cannot create property \"q\": Cannot create "},
      {"property", "<property name=\"r\" access=\"read\"/>",
       "Cannot create property \"r\": it has no type"},
      {"property", "<property name=\"s\"", "Cannot create property: XML parse error"},
      {"event", "<event name=\"e\"><field name=\"a\" kind=\"Double\"/></event>",
       "Cannot create event \"e\": Cannot create "},
      {"event", "not xml", "Cannot create event: XML parse error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    try {
      std::string kind = c.kind;
      if (kind == "driver") {
        // The objects are only built; reaching ADD_FAILURE means the constructor returned without
        // raising.
        TCompDriver d(c.xml);
      } else if (kind == "property") {
        TCompProperty p(c.xml);
      } else {
        TCompEvent e(c.xml);
      }
      ADD_FAILURE() << "no error raised";
    } catch (const DescrError& e) {
      // Only DescrError is caught, so any other exception also fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ComponentDescr, DescriptionThatIsNotXMLNamesItsSource) {
  // An empty text, an unclosed element and plain text all fail to parse. The second constructor
  // argument names the source in the message.
  const char* texts[] = {"", "<describecomp><class>x</class>", "Unable to link to function"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    try {
      TComponentDescrParser p(t, "library \"/opt/x.so\"");
      ADD_FAILURE() << "no error raised";
    } catch (const DescrError& e) {
      // rfind at position 0 tests that the message starts with the expected prefix, which names
      // the source before the parse error.
      EXPECT_EQ(std::string(e.what()).rfind(
                    "Invalid component description of library \"/opt/x.so\": XML parse "
                    "error",
                    0),
                0u)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace vdn
