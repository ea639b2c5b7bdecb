// The simulation object's list operations and its runs through the engine library.
#include "core/dxlsim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vdn {
namespace {

// Reads the whole file as raw bytes by streaming its buffer into a string. If the file cannot be
// opened, the result is an empty string rather than an exception, so a missing example shows up as
// a later parse failure.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects the text of every message sent to the sink while the catcher exists. The destructor
// clears the sink because the installed lambda captures this and must not be called after the
// catcher is gone.
struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// The component gets an empty second constructor argument, its name, and an executable of the name
// plus ".dll". Ownership passes to the simulation; the returned raw pointer is valid only while
// the simulation keeps the component.
TDXLComponent* addNamed(TDXLSimulation& sim, const std::string& name,
                        TDXLComponent* parent = nullptr) {
  auto c = std::make_unique<TDXLComponent>(parent, "");
  c->setName(name);
  c->setExecutable(name + ".dll");
  TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

// Each qualified name is split at its last dot. ".x" gives an empty owner and "x", "a.b.c" gives
// "a.b" and "c", a name without a dot is all name, and a trailing dot leaves an empty name.
TEST(SimulationList, NamesAndQualifiedNames) {
  struct Case {
    const char* fqn;
    const char* owner;
    const char* name;
  } cases[] = {{".x", "", "x"}, {"a.b.c", "a.b", "c"}, {"abc", "", "abc"}, {"a.", "a", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(TDXLSimulation::qualifiedOwnerName(c.fqn), c.owner) << c.fqn;
    EXPECT_EQ(TDXLSimulation::unQualifiedName(c.fqn), c.name) << c.fqn;
  }
}

TEST(SimulationList, TreeOperations) {
  TDXLSimulation sim;
  TDXLComponent* farm = addNamed(sim, "farm");
  TDXLComponent* pad = addNamed(sim, "pad", farm);
  TDXLComponent* crop = addNamed(sim, "crop", pad);
  TDXLComponent* other = addNamed(sim, "other");
  // Lookup ignores case and follows the dotted path from the top. A bare "pad" finds nothing
  // because pad sits under farm, not at the top.
  EXPECT_EQ(sim.getCompByName("FARM.Pad.crop"), crop);
  EXPECT_EQ(sim.getCompByName("pad"), nullptr);
  TArrDXLComp kids;
  // Only farm and other have no parent, so there are two top-level children, in list order with
  // other second.
  EXPECT_EQ(sim.getChildComps(nullptr, kids), 2);
  EXPECT_EQ(kids[1], other);

  EXPECT_FALSE(sim.moveComp(pad, pad));
  // After other moves under farm, the list holds other at index 0, directly ahead of farm.
  EXPECT_TRUE(sim.moveComp(other, farm));
  EXPECT_EQ(sim.getComp(0), other);
  EXPECT_EQ(sim.getComp(1), farm);

  // Deleting farm also removes pad and crop, leaving only other. A second delete of crop then
  // fails, and index 1 is out of range, giving nullptr.
  EXPECT_TRUE(sim.delComp(farm));  // with its descendants
  EXPECT_EQ(sim.compCount(), 1);
  EXPECT_FALSE(sim.delComp(crop));
  EXPECT_EQ(sim.getComp(1), nullptr);
}

// updateDefaultComponents fills the sequencer's "sequence" array with one member per subscribed
// event marked bIncSequence, named owner-qualified, in proxy order. Here that is a's two events,
// then its child b's. The published "out" event is marked too but is left out, which is why the
// count is 3.
TEST(SimulationList, SequenceOfSubscribedEventsInProxyAndEventOrder) {
  TDXLSimulation sim;
  auto makeEvent = [](const char* name) {
    auto e = std::make_unique<TCompEvent>(std::string("<event name=\"") + name +
                                          "\" kind=\"subscribed\"/>");
    e->bIncSequence = true;
    return e;
  };
  TDXLComponent* seq = addNamed(sim, "sequencer");
  seq->setCompClass("sequencer");
  seq->addProperty(std::make_unique<TCompProperty>(std::string(
      "<property name=\"sequence\" access=\"write\" init=\"T\"><type array=\"T\"><element>"
      "<field name=\"event\" kind=\"string\"/><field name=\"order\" "
      "kind=\"integer4\"/></element></type></property>")));
  TDXLComponent* a = addNamed(sim, "a");
  TDXLComponent* b = addNamed(sim, "b", a);
  a->addEvent(makeEvent("first"));
  a->addEvent(makeEvent("second"));
  b->addEvent(makeEvent("third"));
  a->getEvent(2)->order = 5;
  auto published =
      std::make_unique<TCompEvent>(std::string("<event name=\"out\" kind=\"published\"/>"));
  published->bIncSequence = true;
  b->addEvent(std::move(published));
  sim.updateDefaultComponents();
  TCompProperty* sequence = seq->getInitByName("sequence");
  // Members are numbered from 1, hence getMember(i + 1) below.
  ASSERT_EQ(sequence->memberCount(), 3);
  const char* expected[] = {"a.first", "a.second", "a.b.third"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(sequence->getMember(i + 1)->getFieldByName("event")->asString(), expected[i]);
  EXPECT_EQ(sequence->getMember(2)->getFieldByName("order")->asInteger(), 5);

  // Read back into fresh events: qualified names find their owner, bare names every proxy.
  for (int i = 1; i <= a->getEventCount(); ++i) a->getEvent(i)->bIncSequence = false;
  b->getEvent(1)->bIncSequence = false;
  // Member 3 now holds the bare name "third", so it must be matched by event name over every proxy
  // rather than through a qualified owner.
  sequence->getMember(3)->getFieldByName("event")->setValue(std::string("third"));
  sim.readEventSequence();
  EXPECT_TRUE(a->getEvent(1)->bIncSequence);
  EXPECT_EQ(a->getEvent(2)->order, 5u);
  EXPECT_TRUE(b->getEvent(1)->bIncSequence);
}

// copyFrom brings over the name, the start value, the tracing settings and the components as new
// objects. Parent pointers in the copy point at the copy's own components, and both objects write
// identical SDML.
TEST(SimulationList, CopyIsDeepAndKeepsTheTree) {
  TDXLSimulation blue;
  blue.setName("blue");
  blue.setStart(36526);
  blue.configTracing("trace.txt", true, true, false, false, false, 0, 0);
  TDXLComponent* top = addNamed(blue, "top");
  addNamed(blue, "child", top);
  TDXLSimulation copy;
  copy.copyFrom(blue);
  EXPECT_EQ(copy.Name(), "blue");
  EXPECT_EQ(copy.Start(), 36526);
  ASSERT_EQ(copy.compCount(), 2);
  EXPECT_NE(copy.getComp(0), top);
  EXPECT_EQ(copy.getComp(1)->parent(), copy.getComp(0));
  EXPECT_EQ(copy.writeToSDML(false, false, false), blue.writeToSDML(false, false, false));
}

// -- runs -------------------------------------------------------------------------------------

std::string clockExample() { return readFile(std::string(VDN_EXAMPLES) + "/clock.sdml"); }

// Polls until the run leaves status 0; the statuses seen, in order, without repeats.
std::vector<int> pollToEnd(TDXLSimulation& sim, double& date) {
  std::vector<int> seen;
  // The 60-second ceiling makes a hung run return instead of blocking the test; in that case the
  // last status seen is still 0.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    int status = sim.getProcessingTime(date);
    // A status is recorded only when it differs from the previous one. For example, polling 0, 0,
    // 0, 1 yields {0, 1}.
    if (seen.empty() || seen.back() != status) seen.push_back(status);
    if (status != 0 || std::chrono::steady_clock::now() > giveUp) return seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The library folder is set before each test. The messages member is constructed before SetUp, so
// it catches messages from the whole test.
class EngineRun : public ::testing::Test {
 protected:
  void SetUp() override { TDXLComponent::setLibraryFolder(VDN_BIN_DIR); }
  MessageCatcher messages;
};

// The same example runs with both values of the described flag, and twice on each object, so every
// run must leave the object ready for another.
TEST_F(EngineRun, ClockExampleRunsTwiceOnOneObject) {
  for (bool described : {true, false}) {
    TDXLSimulation sim;
    sim.createSimulation(clockExample(), described);
    EXPECT_EQ(sim.engineLibrary(), std::string(VDN_BIN_DIR) + "/prot.so");
    double date = -1;
    // Before any run, the status is 255, the date is left untouched and there is nothing to
    // terminate.
    EXPECT_EQ(sim.getProcessingTime(date), 255);
    EXPECT_FALSE(sim.terminateProcessing());
    EXPECT_EQ(date, -1);
    std::intptr_t firstHandle = 0;
    for (int run = 0; run < 2; ++run) {
      std::intptr_t handle = sim.beginProcessing();
      ASSERT_NE(handle, 0) << sim.lastError();
      EXPECT_TRUE(sim.Running());
      EXPECT_TRUE(sim.engineLoaded());
      if (run == 0) firstHandle = handle;
      std::vector<int> seen = pollToEnd(sim, date);
      // Status 1 marks a run that reached its end. At most two statuses are seen, either 0 then 1
      // or 1 straight away.
      EXPECT_EQ(seen.back(), 1) << "run " << run;
      EXPECT_LE(seen.size(), 2u);
      EXPECT_EQ(sdmlDateText(date), "2000/01/03");
      EXPECT_FALSE(sim.Running());
      // When a run ends, the engine and every component are unloaded and the handle is cleared;
      // status 255 then shows no run is active.
      EXPECT_FALSE(sim.engineLoaded());
      EXPECT_EQ(sim.processHandle(), 0);
      for (int i = 0; i < sim.compCount(); ++i) EXPECT_FALSE(sim.getComp(i)->isLoaded());
      EXPECT_EQ(sim.getProcessingTime(date), 255);
    }
    EXPECT_NE(firstHandle, 0);
  }
  EXPECT_TRUE(messages.lines.empty()) << messages.lines.front();
}

// Moving the end date to the year 9000 keeps the run going long enough that terminateProcessing
// reaches it while running. Status 2 is how such a stopped run ends.
TEST_F(EngineRun, StopEndsWithStatusTwo) {
  TDXLSimulation sim;
  std::string doc = clockExample();
  std::size_t at = doc.find("2000/01/03");
  ASSERT_NE(at, std::string::npos);
  // 10 is the length of "2000/01/03".
  doc.replace(at, 10, "9000/01/03");
  sim.createSimulation(doc, false);
  ASSERT_NE(sim.beginProcessing(), 0) << sim.lastError();
  EXPECT_TRUE(sim.terminateProcessing());
  double date = 0;
  std::vector<int> seen = pollToEnd(sim, date);
  EXPECT_EQ(seen.back(), 2);
  EXPECT_FALSE(sim.terminateProcessing());
}

// Three ways a start fails: a program folder without an engine library, a library lacking
// _protBeginRun, and a request for .NET. Each must return a zero handle, keep the reason as
// lastError, and send exactly that text once as a message.
TEST_F(EngineRun, FailedStartsKeepTheirReason) {
  struct Case {
    std::string programDir;
    bool dotNet;
    std::string expected;
  } cases[] = {
      {std::string(VDN_TEST_DATA) + "/sim", false, "Unable to load DLL "},
      {std::string(VDN_SIM_TEST_LIBS) + "/noentry", false,
       "Unable to link to function _protBeginRun in DLL " + std::string(VDN_SIM_TEST_LIBS) +
           "/noentry/prot.so"},
      {VDN_BIN_DIR, true, "The .NET runtime is not available on this system"},
  };
  for (const Case& c : cases) {
    // Messages are cleared per case so the count of one applies to each failure alone.
    messages.lines.clear();
    TDXLSimulation sim;
    sim.setProgramDir(c.programDir);
    sim.createSimulation(clockExample(), false);
    sim.setUseDotNet(c.dotNet);
    EXPECT_EQ(sim.beginProcessing(), 0);
    // An rfind at position 0 returning 0 tests that lastError begins with the expected text; the
    // missing-library reason may carry more detail after it.
    EXPECT_EQ(sim.lastError().rfind(c.expected, 0), 0u) << sim.lastError();
    ASSERT_EQ(messages.lines.size(), 1u);
    EXPECT_EQ(messages.lines[0], sim.lastError());
    // Nothing is left running with a zero handle.
    EXPECT_FALSE(sim.Running());
    double date = 5;
    // A failed start leaves the object as if never started: status 255 and the date unchanged.
    EXPECT_EQ(sim.getProcessingTime(date), 255);
    EXPECT_EQ(date, 5);
    EXPECT_FALSE(sim.terminateProcessing());
  }
}

TEST_F(EngineRun, UseDotNetCannotChangeDuringARun) {
  TDXLSimulation sim;
  std::string doc = clockExample();
  doc.replace(doc.find("2000/01/03"), 10, "9000/01/03");
  sim.createSimulation(doc, false);
  ASSERT_NE(sim.beginProcessing(), 0) << sim.lastError();
  // The long run is still active here, so the change is ignored and UseDotNet stays false.
  sim.setUseDotNet(true);
  EXPECT_FALSE(sim.UseDotNet());
  // Destroying the object mid-run ends the run before the engine is unloaded.
}

}  // namespace
}  // namespace vdn
