// Simulation documents read into a simulation object and written back, in both build modes.
#include "core/compparser.h"
#include "core/dxlsim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vdn {
namespace {

// Binary mode keeps CRLF line ends, which the golden comparisons depend on; a missing file yields
// "".
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds the path of a file in the sim folder of the test data.
std::string data(const std::string& name) { return std::string(VDN_TEST_DATA) + "/sim/" + name; }

// Collects what would have been shown.
struct MessageCatcher {
  // Holds each message text in the order the sink received it.
  std::vector<std::string> lines;
  MessageCatcher() {
    // The sink captures this, so it must be removed before the object goes away.
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  // Resetting the sink to nullptr keeps later code from writing into a destroyed catcher.
  ~MessageCatcher() { setMessageSink(nullptr); }
};

class SdmlDocument : public ::testing::Test {
 protected:
  // Before each test, the folder for component libraries is set to the build's binary folder.
  void SetUp() override { TDXLComponent::setLibraryFolder(VDN_BIN_DIR); }
  // As a fixture member, the catcher is installed for every test and removed when the test ends.
  MessageCatcher messages;
};

TEST_F(SdmlDocument, SimpleBuildKeepsTreeFlagsSequencerAndSequencedEvents) {
  TDXLSimulation sim;
  // With false as the second argument, the document is built without loading libraries, which the
  // last line checks for every component.
  sim.createSimulation(readFile(data("farm.sdml")), false);
  EXPECT_EQ(sim.Name(), "Farm & run");
  EXPECT_EQ(sim.Version(), "1.0");
  EXPECT_TRUE(sim.IsGenericSDML());
  // "notes" names no library and is left out; the library-less sequencer stays.
  ASSERT_EQ(sim.compCount(), 4);
  TDXLComponent* seq = sim.getCompByName("SEQUENCER");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->Executable(), "sequencer.dll");
  TDXLComponent* paddock = sim.getCompByName("paddock");
  ASSERT_NE(paddock, nullptr);
  // paddock is read as a system with members, yet it is inactive.
  EXPECT_TRUE(paddock->isSystem());
  EXPECT_FALSE(paddock->isActive());
  EXPECT_EQ(paddock->Wrapper(), "tlwrapper.dll");
  TDXLComponent* wheat = sim.getCompByName("paddock.wheat");
  ASSERT_NE(wheat, nullptr);
  EXPECT_EQ(wheat->parent(), paddock);
  // The full name joins parent and child names with a dot.
  EXPECT_EQ(sim.getFQNofComp(wheat), "paddock.wheat");
  // Only the entry whose include is exactly "true" is kept.
  EXPECT_NE(wheat->keptSequencedEvents().find("<val>sow</val>"), std::string::npos);
  EXPECT_EQ(wheat->keptSequencedEvents().find("reap"), std::string::npos);
  EXPECT_EQ(sdmlDateText(sim.Start()), "2000/01/01");
  EXPECT_EQ(sim.Finish(), 0);
  for (int i = 0; i < sim.compCount(); ++i) EXPECT_FALSE(sim.getComp(i)->isLoaded());
}

TEST_F(SdmlDocument, UnformattedWriteMatchesGoldenAndRoundTrips) {
  const std::string golden = readFile(data("farm_unformatted.sdml"));
  TDXLSimulation sim;
  sim.createSimulation(readFile(data("farm.sdml")), false);
  // The first false asks for unformatted output, which must equal the golden file exactly.
  const std::string written = sim.writeToSDML(false, true, true);
  EXPECT_EQ(written, golden);

  TDXLSimulation again;
  again.createSimulation(written, false);
  // Building from that output and writing again gives the same text, so unformatted writing
  // reaches a fixed point.
  EXPECT_EQ(again.writeToSDML(false, true, true), golden);
}

TEST_F(SdmlDocument, FormattedWriteReadsBackToTheSameTree) {
  TDXLSimulation sim;
  sim.createSimulation(readFile(data("farm.sdml")), false);
  const std::string formatted = sim.writeToSDML(true, true, true);
  // Formatted output uses CRLF and two spaces per level: the version sits one level deep and the
  // wheat component two levels deep.
  EXPECT_NE(formatted.find("\r\n  <sdmlversion>1.0</sdmlversion>\r\n"), std::string::npos);
  EXPECT_NE(formatted.find("\r\n    <component name=\"wheat\""), std::string::npos);
  // Sequenced events stand at indent 0 even inside an indented component.
  EXPECT_NE(formatted.find("\r\n<init name=\"sequenced_events\""), std::string::npos);

  TDXLSimulation back;
  back.createSimulation(formatted, false);
  // Read back and written unformatted, the formatted text equals the golden file, so layout
  // whitespace is not taken as content.
  EXPECT_EQ(back.writeToSDML(false, true, true), readFile(data("farm_unformatted.sdml")));
}

TEST_F(SdmlDocument, BuildingTwiceAppends) {
  TDXLSimulation sim;
  sim.createSimulation(readFile(data("farm.sdml")), false);
  // A second build does not clear the first, so the four components become eight.
  sim.createSimulation(readFile(data("farm.sdml")), false);
  EXPECT_EQ(sim.compCount(), 8);
}

TEST_F(SdmlDocument, DescribedBuildAndSimpleBuildWriteTheSameDocument) {
  TDXLSimulation described;
  // true requests the described build, which reads class names, properties and events for each
  // component.
  described.createSimulation(readFile(data("clock.sdml")), true);
  EXPECT_FALSE(described.IsGenericSDML());
  ASSERT_EQ(described.compCount(), 2);
  TDXLComponent* clock = described.getFirstCompByClassName("Time Server");
  ASSERT_NE(clock, nullptr);
  EXPECT_GT(clock->getPropertyCount(), 0);
  // timestep 0 is read as 1, an empty time unit as "day".
  EXPECT_EQ(clock->getInitIntByName("timestep"), 1);
  EXPECT_EQ(clock->getInitStringByName("timeunit"), "day");
  EXPECT_EQ(sdmlDateText(described.Start()), "2000/01/01");
  EXPECT_EQ(sdmlDateText(described.Finish()), "2000/01/05");
  // The sequence read from the sequencer marks the clock's event.
  TCompEvent* update = clock->getEventByName("update_time");
  ASSERT_NE(update, nullptr);
  EXPECT_TRUE(update->bIncSequence);
  // The sequencer's entry marks update_time as sequenced, at position 1.
  EXPECT_EQ(update->order, 1u);
  EXPECT_EQ(described.getComp(1)->Executable(), "sequencer.dll");

  // The events in the sequence are written as component name, dot, event name.
  const std::string first = described.writeToSDML(false, true, true);
  EXPECT_NE(first.find("<val>2000/01/05</val>"), std::string::npos);
  EXPECT_NE(first.find("<val>clock.update_time</val>"), std::string::npos);

  TDXLSimulation simple;
  simple.createSimulation(first, false);
  // Built simply and written again, the described output is unchanged, so both build modes write
  // the same document.
  EXPECT_EQ(simple.writeToSDML(false, true, true), first);

  TDXLSimulation redescribed;
  // A formatted write with the second flag false, rebuilt in described mode, still writes the same
  // unformatted text.
  redescribed.createSimulation(described.writeToSDML(true, false, true), true);
  EXPECT_EQ(redescribed.writeToSDML(false, true, true), first);
  // The message is built only on failure, when the list is not empty.
  EXPECT_TRUE(messages.lines.empty()) << messages.lines.front();
}

TEST_F(SdmlDocument, DefaultComponentsFollowDatesAndEventOrder) {
  TDXLSimulation sim;
  // Adds the time server and sequencer by class; the failure message below shows the first caught
  // message, if any.
  sim.installDefaultComponents();
  ASSERT_EQ(sim.compCount(), 2) << (messages.lines.empty() ? "" : messages.lines.front());
  TDXLComponent* clock = sim.getFirstCompByClassName("time server");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->Name(), "time server");
  EXPECT_EQ(clock->getInitIntByName("timestep"), 1);
  EXPECT_EQ(clock->getInitStringByName("timeunit"), "day");
  TDXLComponent* seq = sim.getFirstCompByClassName("sequencer");
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(seq->Name(), "sequencer");

  // Unpadded parts, and blanks around the dots, are both accepted.
  sim.setStart(parseSDMLDate("1999/7/4"));
  sim.setFinish(parseSDMLDate(" 2001 . 02 . 28 "));
  // Writing pushes the simulation dates into the clock's start and finish inits as zero-padded
  // text. It also rebuilds the sequence, with one member for the clock's event at order 1.
  const std::string doc = sim.writeToSDML(false, false, true);
  EXPECT_EQ(clock->getInitStringByName("start"), "1999/07/04");
  EXPECT_EQ(clock->getInitStringByName("finish"), "2001/02/28");
  TCompProperty* sequence = seq->getInitByName("sequence");
  ASSERT_NE(sequence, nullptr);
  ASSERT_EQ(sequence->memberCount(), 1);
  EXPECT_EQ(sequence->getMember(1)->getFieldByName("event")->asString(), "time server.update_time");
  EXPECT_EQ(sequence->getMember(1)->getFieldByName("order")->asInteger(), 1);
  EXPECT_NE(doc.find("<val>time server.update_time</val>"), std::string::npos);

  // The order of the time server's event follows into the sequence at the next write.
  clock->getEventByName("update_time")->order = 7;
  sim.writeToSDML(false, false, true);
  EXPECT_EQ(sequence->getMember(1)->getFieldByName("order")->asInteger(), 7);
  EXPECT_TRUE(messages.lines.empty());
}

TEST_F(SdmlDocument, MissingDefaultLibrariesAreReported) {
  TDXLSimulation sim;
  // The test data folder holds no default libraries, so both additions fail and nothing is added.
  sim.setProgramDir(std::string(VDN_TEST_DATA) + "/sim");
  sim.installDefaultComponents();
  EXPECT_EQ(sim.compCount(), 0);
  // One message per failure, Time Server first, then Sequencer. rfind(..., 0) == 0 checks the
  // prefix only, because a path follows it.
  ASSERT_EQ(messages.lines.size(), 2u);
  EXPECT_EQ(messages.lines[0].rfind(
                "Failed to add Time Server component.\r\n\r\nFile doesn't exist:\r\n", 0),
            0u);
  EXPECT_EQ(messages.lines[1].rfind(
                "Failed to add Sequencer component.\r\n\r\nFile doesn't exist:\r\n", 0),
            0u);
}

TEST_F(SdmlDocument, ElementRules) {
  struct Case {
    const char* element;
    const char* expectLine;  // a line the unformatted writer must give
  } cases[] = {
      {"<component name=\"a\" active=\"t\" class=\"x\"><executable name=\"x.dll\" version=\"1\"/>"
       "<initdata><![CDATA[<initsection/>]]></initdata></component>",
       "<component name=\"a\" active=\"T\" class=\"x\">\r\n"},
      {"<component name=\"a\" active=\"TRUE\" class=\"x\"><executable name=\"x.dll\" "
       "version=\"1\"/></component>",
       "<component name=\"a\" active=\"F\" class=\"x\">\r\n"},
      // A system without members is written back as a component.
      {"<system name=\"s\" active=\"T\" class=\"x\"><executable name=\"x.dll\" "
       "version=\"1\"/></system>",
       "<component name=\"s\" active=\"T\" class=\"x\">\r\n"},
      // CDATA wins over elements in the same init data.
      {"<component name=\"a\" active=\"T\" class=\"x\"><executable name=\"x.dll\" version=\"1\"/>"
       "<initdata><![CDATA[native]]><b/></initdata></component>",
       "<initdata><![CDATA[native]]></initdata>\r\n"},
      // Markup in names cannot break the document.
      {"<component name=\"a&quot;&lt;b\" active=\"T\" class=\"x\"><executable name=\"x.dll\" "
       "version=\"1\"/></component>",
       "<component name=\"a&quot;&lt;b\" active=\"T\" class=\"x\">\r\n"},
  };
  // Each element is placed in a minimal simulation. It must produce the expected line when written
  // unformatted, and the written text must come back identical. Note that active "t" is written as
  // T, while "TRUE" comes back as F.
  for (const Case& c : cases) {
    TDXLSimulation sim;
    sim.createSimulation(std::string("<simulation name=\"s\">") + c.element + "</simulation>",
                         false);
    const std::string doc = sim.writeToSDML(false, true, true);
    EXPECT_NE(doc.find(c.expectLine), std::string::npos) << c.element << "\n" << doc;
    TDXLSimulation back;
    back.createSimulation(doc, false);
    EXPECT_EQ(back.writeToSDML(false, true, true), doc);
  }
}

TEST_F(SdmlDocument, StoredInitTextOfOneCharacterGoesThroughTheInitDataWriter) {
  TDXLSimulation sim;
  auto comp = std::make_unique<TDXLComponent>();
  comp->setName("c");
  comp->setExecutable("x.dll");
  // A stored init text of a single space still goes through the init data writer, which gives an
  // empty initsection inside CDATA.
  comp->setInitText(" ");
  sim.addComp(std::move(comp));
  const std::string doc = sim.writeToSDML(false, false, false);
  EXPECT_NE(doc.find("<initdata><![CDATA[<initsection></initsection>]]></initdata>\r\n"),
            std::string::npos)
      << doc;
}

TEST_F(SdmlDocument, BrokenDocumentsAndDatesRaise) {
  TDXLSimulation sim;
  // A truncated document makes the build throw.
  EXPECT_THROW(sim.createSimulation("<simulation name=\"x\"><component", false), std::exception);
  // The bad dates are: month 13, 30 February, letters, empty text, hour 24, minute 60, year 0, and
  // too many parts.
  const char* badDates[] = {"2000/13/01",       "2000/02/30",       "2000/xx/01", "",
                            "2000/01/01 24:00", "2000/01/01 12:60", "0/01/01",    "2000/1/1/1/1/1"};
  for (const char* d : badDates) EXPECT_THROW(parseSDMLDate(d), std::invalid_argument) << d;
  // 29 February is accepted in the leap year 2000, with dots as separators.
  EXPECT_EQ(sdmlDateText(parseSDMLDate("2000.2.29")), "2000/02/29");
}

TEST(SdmlDates, TextsTheTimeServerReadsAreReadAsItReadsThem) {
  // Blanks, ".", "/" and ":" all end a part; hour and minute may follow the day; a missing day
  // is the last day of the month before.
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"2000/01/01 12:30", "2000/01/01 12:30"},
      {"2000/01/01 00:00", "2000/01/01"},
      {"1995 10 9", "1995/10/09"},
      {"2000:01:01", "2000/01/01"},
      {"2001/05", "2001/04/30"},
      {" 2001 . 02 . 28 ", "2001/02/28"},
      {"1582/10/04", "1582/10/04"},
  };
  for (const auto& c : cases) EXPECT_EQ(sdmlDateText(parseSDMLDate(c.text)), c.written) << c.text;
  // The separators used do not change the value, only how the text is read.
  EXPECT_EQ(parseSDMLDate("1995 10 9"), parseSDMLDate("1995/10/09"));
  // The time of day is a fraction of a day: 12:30 is 12.5/24, about 0.5208.
  EXPECT_NEAR(parseSDMLDate("2000/01/01 12:30") - parseSDMLDate("2000/01/01"), 12.5 / 24, 1e-9);
}

}  // namespace
}  // namespace vdn
