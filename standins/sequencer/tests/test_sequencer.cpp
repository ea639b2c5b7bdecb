// The sequencer in whole runs through prot.so: each step it publishes its events in their order,
// each to the component named, until the time server ends the run.
#include "standins/engine/tests/enginetestutil.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vdn::enginetest {
namespace {

class SequencerTest : public ::testing::Test {
 protected:
  // Who received "process", in order, over a two-day run with components a and b.
  std::vector<std::string> receivers(const std::vector<std::pair<std::string, int>>& sequence,
                                     int& status, const std::string& sequencer = "") {
    std::remove(notes.c_str());
    const std::string sdml = simulationDocument(
        clockComponent("2000/01/01", "2000/01/02") +
        (sequencer.empty() ? sequencerComponent(sequence) : sequencer) +
        rawComponent("a", notes, "sub 1 process") + rawComponent("b", notes, "sub 4 process"));
    status = prot.run(sdml, errors).status;
    std::vector<std::string> out;
    for (const auto& l : lines(readFile(notes)))
      if (l.find(": event e=") != std::string::npos) out.push_back(l.substr(0, l.find(':')));
    return out;
  }

  TempDir dir;
  std::string notes = dir.file("notes.txt");
  std::string errors = dir.file("errors.log");
  Prot prot;
};

TEST_F(SequencerTest, PublishesEachStepInTheOrderGiven) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int>> sequence;
    std::vector<std::string> expected;
  } cases[] = {
      {"owners in sequence order",
       {{"clock.update_time", 1}, {"b.process", 2}, {"a.process", 3}},
       {"b", "a", "b", "a"}},
      {"sorted by order",
       {{"a.process", 3}, {"clock.update_time", 1}, {"b.process", 2}},
       {"b", "a", "b", "a"}},
      {"equal orders keep the list order",
       {{"clock.update_time", 1}, {"b.process", 2}, {"a.process", 2}},
       {"b", "a", "b", "a"}},
      {"no owner: every subscriber",
       {{"clock.update_time", 1}, {"process", 2}},
       {"a", "b", "a", "b"}},
      {"only the owner named", {{"clock.update_time", 1}, {"a.process", 2}}, {"a", "a"}},
  };
  for (const auto& c : cases) {
    int status = -1;
    // Two days: the third update_time ends the run before anything else is published.
    EXPECT_EQ(receivers(c.sequence, status), c.expected) << c.what;
    EXPECT_EQ(status, PROT_FINISHED) << c.what;
  }
}

TEST_F(SequencerTest, FrameworkComponentsExchangeValuesAndEventsEachStep) {
  // a and b read each other's level through a driver and send each other "report" each day;
  // the watch reads how many reports each has received once they are done.
  auto bench = [](const char* name, const char* peer) {
    return std::string("<component name=\"") + name +
           "\" active=\"T\" class=\"bench\"><executable name=\"" + VDN_BENCHCOMP +
           "\" version=\"1\"/><initdata><![CDATA[<initsection><init name=\"peer\" "
           "kind=\"string\"><val>" +
           peer + "</val></init></initsection>]]></initdata></component>";
  };
  const std::string sdml = simulationDocument(
      clockComponent("2000/01/01", "2000/01/03") +
      sequencerComponent(
          {{"clock.update_time", 1}, {"a.process", 2}, {"b.process", 3}, {"watch.done", 4}}) +
      bench("a", "b") + bench("b", "a") +
      rawComponent("watch", notes,
                   "sub 1 done\nquiet 1\ndriver 1 a.received\ndriver 2 b.received\n"
                   "at event1 request 1\nat event1 request 2"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  EXPECT_EQ(matching(notesOf(notes, "watch"), "value"),
            (std::vector<std::string>{"value d=1 from=4 v=1", "value d=2 from=5 v=1",
                                      "value d=1 from=4 v=2", "value d=2 from=5 v=2",
                                      "value d=1 from=4 v=3", "value d=2 from=5 v=3"}));
  EXPECT_EQ(readFile(errors), "");
}

TEST_F(SequencerTest, EachStepsPublicationsAreTheSameWhoeverMakesThem) {
  // Untraced, the engine makes the sequencer's publications after its first step; traced, every
  // step goes to the sequencer; traced from the third day, the trace comes on within that step,
  // after the clock's time step. Each way the components get the same events with the same
  // message IDs, and the error log is the same.
  struct Case {
    const char* what;
    const char* b;  // more of b's script
    const char* c;  // c's script
    std::size_t cEvents;
  } cases[] = {
      {"plain", "", "", 0},
      {"two subscribers of one", "", "ids\nsub 2 process", 4},
      {"a registration later", "at event1#3 register driver 5 x", "", 0},
      // c has the steps from the third on but the last, which the sequencer's first event ends.
      {"a second subscriber of the step later", "",
       "ids\nsub 2 process\nat event2#2 register sub 6 engine_step", 6},
      {"an error later", "at event4#2 error 0 a warning", "", 0},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases) {
    const std::string sdml = simulationDocument(
        clockComponent("2000/01/01", "2000/01/04") +
        sequencerComponent({{"clock.update_time", 1}, {"process", 2}, {"b.third", 3}}) +
        rawComponent("b", notes, "ids\nsub 1 process\nsub 4 third\n" + std::string(c.b)) +
        (*c.c ? rawComponent("c", notes, c.c) : ""));
    std::vector<std::string> got[3], others[3];
    std::string errorLog[3];
    for (const int way : {0, 1, 2}) {
      std::remove(notes.c_str());
      std::remove(errors.c_str());
      std::remove(traceFile.c_str());
      EXPECT_EQ(prot.run(sdml, errors, way == 0 ? "" : traceFile, true, 0, way == 2 ? 2451546.5 : 0)
                    .status,
                PROT_FINISHED)
          << c.what << " " << way;
      got[way] = notesOf(notes, "b");
      others[way] = matching(notesOf(notes, "c"), "event");
      errorLog[way] = readFile(errors);
    }
    EXPECT_EQ(matching(got[0], "event e=1 ").size(), 4u) << c.what;
    EXPECT_EQ(matching(got[0], "event e=4 ").size(), 4u) << c.what;
    EXPECT_EQ(others[0].size(), c.cEvents) << c.what;
    for (const int way : {1, 2}) {
      EXPECT_EQ(got[way], got[0]) << c.what << " " << way;
      EXPECT_EQ(others[way], others[0]) << c.what << " " << way;
      EXPECT_EQ(errorLog[way], errorLog[0]) << c.what << " " << way;
    }
  }
}

TEST_F(SequencerTest, StandsInForAComponentWithoutLibrary) {
  // A component named "sequencer" without executable and of version 1 is this library.
  std::string seq = sequencerComponent({{"clock.update_time", 1}, {"a.process", 2}});
  seq.replace(seq.find("sequencer.dll"), 13, "none");
  int status = -1;
  EXPECT_EQ(receivers({}, status, seq), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(status, PROT_FINISHED);
}

TEST_F(SequencerTest, EmptySequenceIsAFatalError) {
  int status = -1;
  EXPECT_TRUE(receivers({}, status).empty());
  EXPECT_EQ(status, PROT_FATAL);
  EXPECT_NE(readFile(errors).find("[sequencer] Sequencer: the sequence lists no events"),
            std::string::npos)
      << readFile(errors);
}

}  // namespace
}  // namespace vdn::enginetest
