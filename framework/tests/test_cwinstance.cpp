// The base class on its own, without a wrapper library: registrations, look-ups, names.
#include "framework/cwinstance.h"
#include "framework/cwinstancesteps.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace vdn {
namespace {

class Bare : public TCropwellInstance {
 public:
  Bare() : TCropwellInstance(nullptr, "bare", "2.0", "me") {}
};

TEST(CropwellInstance, StandardEntitiesAndTheirGuard) {
  Bare c;
  EXPECT_FALSE(c.hasWrapper());
  for (int id = 0; id <= 8; ++id) ASSERT_NE(c.getPropertyInfo(id), nullptr) << id;
  EXPECT_EQ(c.propertyIndex("state"), 5);
  EXPECT_TRUE(c.getPropertyInfo(5)->bWrite);
  EXPECT_FALSE(c.getPropertyInfo(4)->bWrite);
  EXPECT_TRUE(c.getPropertyInfo(7)->bInit);
  EXPECT_EQ(c.getEventInfo(0)->name(), "error");
  try {
    c.addProperty("x", 3, true, false, false, "", false, "double", "", "");
    ADD_FAILURE();
  } catch (const ComponentError& e) {
    EXPECT_STREQ(e.what(), "Cannot override standard property");
  }
  c.addProperty("my_events", 7, true, false, true, "", false, "string", "", "");
  EXPECT_EQ(c.getPropertyInfo(7)->name(), "my_events");
  EXPECT_EQ(c.propertyIndex("subscribed_events"), -1);

  // The same ID twice before stage 1 keeps only the second.
  c.addProperty("a", 9, true, false, false, "", false, "double", "", "");
  c.addProperty("b", 9, true, true, false, "", false, "integer4", "", "");
  EXPECT_EQ(c.propertyIndex("a"), -1);
  EXPECT_EQ(c.propertyIndex("b"), 9);
  EXPECT_EQ(c.getPropertyInfo(9)->szDDML, "<type kind=\"integer4\" unit=\"\"/>");
}

TEST(CropwellInstance, RegistrationChecks) {
  Bare c;
  try {
    c.registerEntity("p", "<type/>", 9, ekPropertyRead, 0, false, false);
    ADD_FAILURE();
  } catch (const ComponentError& e) {
    EXPECT_STREQ(e.what(), "Attempt to register property that is neither readable nor writeable");
  }
  // An init-only property is kept without any registration.
  EXPECT_NO_THROW(c.addProperty("site", 9, false, false, true, "", false, "string", "", ""));
  EXPECT_EQ(c.propertyIndex("site"), 9);
  try {
    (void)c.nextEntityID(7);
    ADD_FAILURE();
  } catch (const ComponentError& e) {
    EXPECT_STREQ(e.what(), "Attempt to obtain ID for invalid kind of entity");
  }
  c.addDriver("d", 12, 1, 1, "", false, "double", "", "", 0);
  EXPECT_EQ(c.nextEntityID(ekDriver), 13);
  EXPECT_EQ(c.nextEntityID(ekPublishedEvent), 1);
  int id = -1;
  EXPECT_TRUE(c.findDriver("d", id));
  EXPECT_EQ(id, 12);
  c.deleteDriver(12);
  EXPECT_FALSE(c.findDriver("d", id));
  EXPECT_EQ(c.nextEntityID(ekDriver), 10);  // trailing gaps are trimmed; properties reach 9

  void* msg = nullptr;
  TDDMLValue v("<type kind=\"double\"/>", "");
  try {
    c.buildReqSetValue(4, v, msg);
    ADD_FAILURE();
  } catch (const ComponentError& e) {
    EXPECT_STREQ(e.what(), "Attempt to set an undefined property (ID: 4)");
  }
  // Without a wrapper library sending is a no-op.
  EXPECT_NO_THROW(c.sendError("nobody listens", true));
  EXPECT_NO_THROW(c.sendPublishEvent(0, true));
}

TEST(CropwellInstance, Limits) {
  Bare c;
  c.addProperty("rate", 9, true, true, true, "kg", false, "double", "", "");
  c.setDoubleLimits(9, 1.5, NO_DOUBLE_LIMIT, 10.0);
  TPropertyInfo* p = c.getPropertyInfo(9);
  EXPECT_DOUBLE_EQ(p->getDefault()->asDouble(), 1.5);
  EXPECT_DOUBLE_EQ(p->getMin()->asDouble(), -9.9e307);  // untouched
  EXPECT_DOUBLE_EQ(p->getMax()->asDouble(), 10.0);
  c.addProperty("n", 10, true, false, false, "", false, "integer4", "", "");
  c.setIntegerLimits(10, NO_INTEGER_LIMIT, 0, NO_INTEGER_LIMIT);
  EXPECT_EQ(c.getPropertyInfo(10)->getMin()->asInteger(), 0);
  EXPECT_EQ(c.getPropertyInfo(10)->getMax()->asInteger(), 2147483646);
  EXPECT_THROW(c.setPropertyDefault(30, 1.0), ComponentError);
}

struct ScopeCase {
  const char* from;
  const char* to;
  int up;
  int down;
};

TEST(CropwellInstance, ScopesAndNearestNames) {
  const ScopeCase cases[] = {
      {"paddock.soil", "paddock.soil.water", 0, 1},
      {"paddock.soil", "paddock.crop", 1, 1},
      {"paddock.soil", "farm.rain", 2, 2},
      {"a.b", "A.C", 1, 1},
      {"a", "a.b.c", 0, 2},
  };
  for (const auto& c : cases) {
    int up = -1, down = -1;
    TCropwellInstance::scopeDistance(c.from, c.to, up, down);
    EXPECT_EQ(up, c.up) << c.from << " -> " << c.to;
    EXPECT_EQ(down, c.down) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(TCropwellInstance::unqualifiedName("a.b.c"), "c");
  EXPECT_EQ(TCropwellInstance::unqualifiedName("abc"), "abc");
  EXPECT_EQ(TCropwellInstance::ownerName("a.b.c"), "a.b");
  EXPECT_EQ(TCropwellInstance::ownerName("abc"), "");
  EXPECT_TRUE(TCropwellInstance::isInScope("", "x"));
  EXPECT_TRUE(TCropwellInstance::isInScope("Farm", "farm.rain"));
  EXPECT_FALSE(TCropwellInstance::isInScope("farm", "farmer.rain"));
  EXPECT_TRUE(TCropwellInstance::isInScope("PADDOCK.Soil", "paddock.soil.water"));
  // A name is not inside itself; only ASCII letters fold (UTF-8 "Ä" is not "ä").
  EXPECT_FALSE(TCropwellInstance::isInScope("farm", "FARM"));
  EXPECT_FALSE(TCropwellInstance::isInScope("\xC3\x84", "\xC3\xA4.x"));

  Bare c;
  c.doInitialise(0, 5, 1, "paddock.soil", "");
  EXPECT_EQ(c.name(), "paddock.soil");
  std::vector<std::string> names = {"paddock.soil.water", "paddock.crop", "farm.rain"};
  c.keepNearest(names);
  EXPECT_EQ(names, std::vector<std::string>{"paddock.soil.water"});
  std::vector<std::string> ties = {"paddock.crop", "paddock.stock"};
  c.keepNearest(ties);
  EXPECT_EQ(ties.size(), 2u);
}

TEST(CropwellInstance, NearestNamesOfASoilComponent) {
  Bare c;
  c.doInitialise(0, 5, 1, "f.p1.t", "");
  // f.p1.r is one up and one down; f.p2.r and f.r are two up.
  std::vector<std::string> names = {"f.p2.r", "f.p1.r", "f.r"};
  c.keepNearest(names);
  EXPECT_EQ(names, std::vector<std::string>{"f.p1.r"});
  std::vector<std::string> none;
  c.keepNearest(none);
  EXPECT_TRUE(none.empty());
  // Limits given with the default left out: the default stays.
  c.addProperty("fraction", 9, true, true, true, "", false, "double", "", "");
  c.setDoubleLimits(9, 0.25, NO_DOUBLE_LIMIT, NO_DOUBLE_LIMIT);
  c.setDoubleLimits(9, NO_DOUBLE_LIMIT, 0.0, 1.0);
  TPropertyInfo* p = c.getPropertyInfo(9);
  EXPECT_DOUBLE_EQ(p->getDefault()->asDouble(), 0.25);
  EXPECT_DOUBLE_EQ(p->getMin()->asDouble(), 0.0);
  EXPECT_DOUBLE_EQ(p->getMax()->asDouble(), 1.0);
  c.setPropertyDefault(9, NO_DOUBLE_LIMIT);
  EXPECT_DOUBLE_EQ(p->getDefault()->asDouble(), 0.25);
  c.setPropertyDefault(9, 0.5);
  EXPECT_DOUBLE_EQ(p->getDefault()->asDouble(), 0.5);
}

// Internal events: whether each ran to its end within the call.
class Internal : public TCropwellInstance {
 public:
  enum { E_PLAIN = 1, E_FAILS, E_WAITS, E_TYPED, E_HEARD };
  Internal() : TCropwellInstance(nullptr, "internal", "1.0", "me") {
    addEvent("plain", E_PLAIN, ekPublishedEvent, "", "", "", 0);
    addEvent("fails", E_FAILS, ekPublishedEvent, "", "", "", 0);
    addEvent("waits", E_WAITS, ekPublishedEvent, "", "", "", 0);
    addEvent("typed", E_TYPED, ekPublishedEvent, "double", "", "", 0);
    addEvent("heard", E_HEARD, ekSubscribedEvent, "", "", "", 0);
    for (int e : {E_PLAIN, E_FAILS, E_TYPED, E_HEARD}) defineEventState(e, 1, 0);
    defineEventState(E_WAITS, 1, 0);
    defineEventTransition(E_WAITS, 1, 0, 2);
    defineEventState(E_WAITS, 2, 0);
  }
  int processEventState(int eventID, int state, uint32_t, TTypedValue*) override {
    steps.push_back(eventID * 10 + state);
    if (eventID == E_FAILS) throw std::runtime_error("no values yet");
    // An outstanding request, as a query sent through a wrapper would leave.
    if (eventID == E_WAITS && state == 1) events().addRequest(E_WAITS, 99);
    return 0;
  }
  std::vector<int> steps;
};

TEST(CropwellInstance, InternalEventsSayWhetherTheyRanToTheEnd) {
  struct Case {
    const char* what;
    int eventID;
    bool ran;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"plain", Internal::E_PLAIN, true, {11}},
      {"a step raises", Internal::E_FAILS, false, {21}},
      {"a request left unanswered", Internal::E_WAITS, false, {31, 32}},
      {"typed event", Internal::E_TYPED, false, {}},
      {"subscribed event", Internal::E_HEARD, false, {}},
      {"no such event", 42, false, {}},
  };
  for (const auto& c : cases) {
    Internal comp;
    EXPECT_EQ(comp.executeInternalEvent(c.eventID), c.ran) << c.what;
    EXPECT_EQ(comp.steps, c.steps) << c.what;
    // A failure of one leaves the next one's answer alone.
    comp.steps.clear();
    EXPECT_TRUE(comp.executeInternalEvent(Internal::E_PLAIN)) << c.what;
    EXPECT_EQ(comp.steps, std::vector<int>{11}) << c.what;
  }
  Internal ending;
  ending.doTerminate(0, 7);
  EXPECT_FALSE(ending.executeInternalEvent(Internal::E_PLAIN));
  EXPECT_TRUE(ending.steps.empty());
}

// Without a wrapper every request goes by ID 0: a completion of ID 0 frees the driver of the
// latest such request, one at a time, while the events that sent them wait for ever.
TEST(CropwellInstance, RequestsWithoutAWrapperFreeTheirDriversButNotTheirEvents) {
  testing::internal::CaptureStdout();
  Bare c;
  c.addDriver("a", 9, 0, -1, "", false, "double", "", "", 0);
  c.addDriver("b", 10, 0, -1, "", false, "double", "", "", 0);
  c.addEvent("tick", 1, ekSubscribedEvent, "", "", "", 0);
  c.addEvent("tock", 2, ekSubscribedEvent, "", "", "", 0);
  c.sendDriverRequest(9, 1);
  c.sendDriverRequest(10, 0);
  const auto active = [&c](int d) { return c.getDriverInfo(d)->bRequestActive; };
  EXPECT_TRUE(active(9));
  EXPECT_TRUE(active(10));
  EXPECT_TRUE(c.events().getEvent(1)->isWaiting());
  EXPECT_FALSE(c.events().getEvent(2)->isWaiting());
  c.doComplete(0);  // the latest: b's
  EXPECT_TRUE(active(9));
  EXPECT_FALSE(active(10));
  c.doComplete(0);
  EXPECT_FALSE(active(9));
  EXPECT_TRUE(c.events().getEvent(1)->isWaiting());
  c.doComplete(0);            // nothing left to free
  c.sendDriverRequest(9, 2);  // not nested: a's request is over
  EXPECT_TRUE(active(9));
  EXPECT_TRUE(c.events().getEvent(2)->isWaiting());
  c.doComplete(0);
  EXPECT_FALSE(active(9));
  EXPECT_TRUE(c.events().getEvent(1)->isWaiting());
  EXPECT_TRUE(c.events().getEvent(2)->isWaiting());
  testing::internal::GetCapturedStdout();
}

// A step may replace or clear the events, the running one among them; the running one's
// parameters stay readable to its later steps, and the new registration is the one used next.
class Replacing : public TCropwellInstance {
 public:
  enum { E_STEP = 1 };
  bool clearAll = false;
  std::vector<double> seen;
  Replacing() : TCropwellInstance(nullptr, "replacing", "1.0", "me") {
    addEvent("step", E_STEP, ekSubscribedEvent, "double", "", "", 0);
    defineEventState(E_STEP, 1, 0);
    defineEventTransition(E_STEP, 1, 0, 2);
    defineEventState(E_STEP, 2, 0);
  }
  int processEventState(int eventID, int state, uint32_t, TTypedValue* params) override {
    if (eventID != E_STEP) return 0;
    if (state == 1) {
      if (clearAll) clearEvents();
      addEvent("step again", E_STEP, ekSubscribedEvent, "double", "", "", 0);
    }
    seen.push_back(params->asDouble());
    return 0;
  }
};

TEST(CropwellInstance, AnEventReplacedByItsOwnStepKeepsItsParameters) {
  for (bool clearAll : {false, true}) {
    Replacing comp;
    comp.clearAll = clearAll;
    const double first = 2.5, second = -4.0;
    const char* type = "<type kind=\"double\"/>";
    comp.doEvent(1, 7, Replacing::E_STEP, 10, false, type,
                 reinterpret_cast<const uint8_t*>(&first), sizeof first);
    EXPECT_EQ(comp.seen, (std::vector<double>{2.5, 2.5})) << clearAll;
    EXPECT_EQ(comp.getEventInfo(Replacing::E_STEP)->name(), "step again") << clearAll;
    // The replacement has a fresh machine of one state.
    comp.seen.clear();
    comp.doEvent(1, 7, Replacing::E_STEP, 11, false, type,
                 reinterpret_cast<const uint8_t*>(&second), sizeof second);
    EXPECT_EQ(comp.seen, std::vector<double>{-4.0}) << clearAll;
  }
}

// The usual delivery (usualEvent, then deliverUsualEvent, as the typed export takes an event of
// the publisher and serial before) runs as deliverEvent runs it: a step that replaces the
// running event or clears every event, an array's values, and an empty block emptying it.
class Delivering : public TCropwellInstance {
 public:
  enum { E_STEP = 1, E_COUNTS = 2 };
  bool replace = false;
  bool clearAll = false;
  std::vector<double> seen;
  Delivering() : TCropwellInstance(nullptr, "delivering", "1.0", "me") {
    addEvent("step", E_STEP, ekSubscribedEvent, "double", "", "", 0);
    addEvent("counts", E_COUNTS, ekSubscribedEvent, "<type kind=\"integer4\" array=\"T\"/>", "", "",
             0);
    for (int e : {E_STEP, E_COUNTS}) {
      defineEventState(e, 1, 0);
      defineEventTransition(e, 1, 0, 2);
      defineEventState(e, 2, 0);
    }
  }
  int processEventState(int eventID, int state, uint32_t, TTypedValue* params) override {
    if (eventID == E_STEP && state == 1 && (replace || clearAll)) {
      if (clearAll) clearEvents();
      addEvent("step again", E_STEP, ekSubscribedEvent, "double", "", "", 0);
    }
    if (eventID == E_STEP) {
      seen.push_back(params->asDouble());
    } else {
      seen.push_back(params->memberCount());
      for (int i = 1; i <= params->memberCount(); ++i)
        seen.push_back(params->getMember(i)->asDouble());
    }
    return 0;
  }
};

TEST(CropwellInstance, TheUsualDeliveryRunsAsDeliveredInFull) {
  constexpr uint64_t SERIAL = 17;
  const double one = 1.5, two = -3.25;
  const auto bytesOf = [](const double& d) {
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof d);
  };
  const std::vector<uint8_t> three = {3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0};
  const std::vector<uint8_t> oneCount = {1, 0, 0, 0, 9, 0, 0, 0}, none;
  const struct {
    const char* what;
    int eventID;
    const char* type;
    std::vector<uint8_t> first, second;
    bool replace, clearAll;
    const char* nameAfter;
  } cases[] = {
      {"a double", Delivering::E_STEP, "<type kind=\"double\"/>", bytesOf(one), bytesOf(two), false,
       false, "step"},
      {"replaced by its step", Delivering::E_STEP, "<type kind=\"double\"/>", bytesOf(one),
       bytesOf(two), true, false, "step again"},
      {"cleared with the rest", Delivering::E_STEP, "<type kind=\"double\"/>", bytesOf(one),
       bytesOf(two), false, true, "step again"},
      {"an array", Delivering::E_COUNTS, "<type kind=\"integer4\" array=\"T\"/>", oneCount, three,
       false, false, "counts"},
      {"an array emptied", Delivering::E_COUNTS, "<type kind=\"integer4\" array=\"T\"/>", three,
       none, false, false, "counts"},
  };
  for (const auto& c : cases) {
    std::vector<double> seen[2];
    for (bool usual : {false, true}) {
      Delivering comp;
      const auto data = [](const std::vector<uint8_t>& b) {
        return b.empty() ? nullptr : b.data();
      };
      comp.deliverEvent(1, 7, c.eventID, 10, false, c.type, data(c.first), c.first.size(), SERIAL);
      comp.replace = c.replace;
      comp.clearAll = c.clearAll;
      if (usual) {
        TEventInfo* e = comp.usualEvent(c.eventID, 7, SERIAL);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(comp.usualEvent(c.eventID, 8, SERIAL), nullptr) << c.what;
        EXPECT_EQ(comp.usualEvent(c.eventID, 7, SERIAL + 1), nullptr) << c.what;
        comp.deliverUsualEvent(*e, 1, 7, c.eventID, 11, false, data(c.second), c.second.size());
      } else {
        comp.deliverEvent(1, 7, c.eventID, 11, false, c.type, data(c.second), c.second.size(),
                          SERIAL);
      }
      ASSERT_NE(comp.getEventInfo(c.eventID), nullptr) << c.what;
      EXPECT_EQ(comp.getEventInfo(c.eventID)->name(), c.nameAfter) << c.what;
      seen[usual ? 1 : 0] = comp.seen;
    }
    EXPECT_EQ(seen[1], seen[0]) << c.what;
  }
  // What the steps saw, for one of each: the second delivery's values in both of its steps.
  Delivering comp;
  comp.deliverEvent(1, 7, Delivering::E_COUNTS, 10, false, "<type kind=\"integer4\" array=\"T\"/>",
                    three.data(), three.size(), SERIAL);
  comp.seen.clear();
  TEventInfo* e = comp.usualEvent(Delivering::E_COUNTS, 7, SERIAL);
  ASSERT_NE(e, nullptr);
  comp.deliverUsualEvent(*e, 1, 7, Delivering::E_COUNTS, 11, false, nullptr, 0);
  EXPECT_EQ(comp.seen, (std::vector<double>{0, 0}));
  // A machine given to the events manager alone since leaves the event's to be looked up
  // again: the delivery goes the full way, until an event's registration notes the machines.
  comp.events().addEventType("other", 5);
  EXPECT_EQ(comp.usualEvent(Delivering::E_COUNTS, 7, SERIAL), nullptr);
  comp.addEvent("later", 6, ekSubscribedEvent, "", "", "", 0);
  EXPECT_EQ(comp.usualEvent(Delivering::E_COUNTS, 7, SERIAL), e);
}

// Each delivery runs on the machine the events manager holds for the event now, whatever was
// registered since: another event, or a new machine given to the manager alone.
class Stepping : public TCropwellInstance {
 public:
  Stepping() : TCropwellInstance(nullptr, "stepping", "1.0", "me") {
    addEvent("tick", 1, ekSubscribedEvent, "", "", "", 0);
    addEvent("tock", 2, ekSubscribedEvent, "", "", "", 0);
    defineEventState(1, 1, 0);
  }
  int processEventState(int eventID, int state, uint32_t, TTypedValue*) override {
    steps.push_back(eventID * 10 + state);
    return 0;
  }
  std::vector<int> steps;
};

TEST(CropwellInstance, DeliveriesRunOnTheMachineRegisteredNow) {
  const struct {
    const char* what;
    std::function<void(Stepping&)> change;
    std::vector<int> steps;  // of a delivery of tick, then one of tock
  } cases[] = {
      {"as made", [](Stepping&) {}, {11, 21}},
      {"a later event added",
       [](Stepping& c) { c.addEvent("tack", 5, ekSubscribedEvent, "", "", "", 0); },
       {11, 21}},
      {"tick's table of two states",
       [](Stepping& c) {
         c.defineEventTransition(1, 1, 0, 2);
         c.defineEventState(1, 2, 0);
       },
       {11, 12, 21}},
      {"a machine of three states given to the manager alone",
       [](Stepping& c) {
         c.events().addEventType("tick", 1);
         c.events().defineEventState(1, 1, 0);
         c.events().defineEventTransition(1, 1, 0, 3);
         c.events().defineEventState(1, 3, 0);
         c.events().defineEventTransition(1, 3, 0, 4);
         c.events().defineEventState(1, 4, 0);
       },
       {11, 13, 14, 21}},
      {"tick added again",
       [](Stepping& c) { c.addEvent("tick", 1, ekSubscribedEvent, "", "", "", 0); },
       {11, 21}},
  };
  testing::internal::CaptureStdout();  // the missing wrapper is said there
  for (const auto& k : cases) {
    Stepping c;
    k.change(c);
    for (int round = 0; round < 2; ++round) {
      c.steps.clear();
      c.doEvent(1, 7, 1, 10, false, "<type/>", nullptr, 0);
      c.doEvent(1, 7, 2, 11, false, "<type/>", nullptr, 0);
      EXPECT_EQ(c.steps, k.steps) << k.what << ", round " << round;
      for (int id : {1, 2}) EXPECT_EQ(c.events().getEvent(id)->getCurrentState(), 0) << k.what;
      EXPECT_EQ(c.events().runningCount(), 0) << k.what;
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST(CropwellInstance, MissingWrapperIsSaidOnStandardOutput) {
  testing::internal::CaptureStdout();
  { Bare c; }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("bare: TCropwellInstance.Create(): Cannot load  "), std::string::npos) << out;
  EXPECT_NE(out.find("tlwrapper.so"), std::string::npos) << out;
}

TEST(CropwellInstance, TraceLinesOfRegistrations) {
  char tmpl[] = "/tmp/vdn_cwtrace_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  {
    Bare c;
    c.trace().config(dir + "/bare.trace", true);
    c.addDriver("rain", 2, 0, -1, "mm", false, "double", "", "", 0);
    c.addEvent("tick", 1, ekSubscribedEvent, "", "", "", 0);
    c.doInitialise(1, 5, 1, "farm.bare", "");
    const auto& lines = c.trace().lines();
    const std::vector<std::string> expected = {
        "Add Driver: [2] rain",      "addEvent: [1] tick",          "Starting Init1",
        "Initialising properties",   "Registering Driver [2] rain", "Registering Event [0] error",
        "Registering Event [1] tick"};
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - static_cast<long>(expected.size()), lines.end()),
        expected);
  }
  std::ifstream f(dir + "/bare.trace", std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  EXPECT_NE(ss.str().find("Registering Event [1] tick\r\n"), std::string::npos);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(MessageBuffer, GrowsInSixteenByteSteps) {
  const std::pair<size_t, size_t> steps[] = {{16, 32}, {17, 32}, {5, 32},
                                             {33, 48}, {48, 48}, {49, 64}};
  TMsgBuffer buf;
  for (const auto& [ask, size] : steps) {
    EXPECT_NE(buf.getMemBuffer(ask), nullptr);
    EXPECT_EQ(buf.size(), size) << ask;
  }
  TMsgBuffer fresh;
  fresh.getMemBuffer(17);
  EXPECT_EQ(fresh.size(), 32u);
}

// A value arriving from the source and with the type text of the one before is taken at once;
// the answer must be the one the full check gives.
TEST(SourcedInfo, AValueOfTheTypeBeforeIsTakenAsTheFullCheckTakesIt) {
  const std::string kept = "<type kind=\"double\" unit=\"oC\"/>";
  const std::string longer = kept + " ";
  const std::string shorter = kept.substr(0, kept.size() - 1);
  const std::string lastDiffers = kept.substr(0, kept.size() - 2) + "]>";
  const std::string withNul = kept + std::string(1, '\0') + "x";
  const struct {
    const char* what;
    uint32_t source;
    std::string text;
  } sequence[] = {
      {"first value", 7, kept},
      {"the same again", 7, kept},
      {"one more byte", 7, longer},
      {"back to the first", 7, kept},
      {"one byte less", 7, shorter},
      {"last bytes differ", 7, lastDiffers},
      {"a text holding a NUL", 7, withNul},
      {"the first once more", 7, kept},
      {"another source", 8, kept},
      {"a unit to convert", 8, "<type kind=\"double\" unit=\"K\"/>"},
      {"the same converted again", 8, "<type kind=\"double\" unit=\"K\"/>"},
      {"no longer converted", 8, kept},
      {"a text", 8, "<type kind=\"string\"/>"},
      {"the first source again", 7, kept},
      {"empty", 7, ""},
  };
  TSourcedInfo fast(kept);  // sees every value in turn, as a driver does
  // The same values as NUL-ended texts, as the engine delivers them; the one holding a NUL ends
  // there. Both infos also see texts kept from the other kind of delivery.
  TSourcedInfo fastEnded(kept);
  for (int round = 0; round < 2; ++round)
    for (const auto& c : sequence) {
      TSourcedInfo full(kept);  // checks each value afresh
      const bool fullOK = full.checkCompatibility(c.source, c.text);
      const bool fullOwn = fullOK && full.sourceValue(c.source) != &full;
      TTypedValue* got = fast.acceptFrom(c.source, c.text);
      EXPECT_EQ(got != nullptr, fullOK) << c.what;
      if (got) {
        EXPECT_EQ(got != &fast, fullOwn) << c.what;
        EXPECT_EQ(got, fast.sourceValue(c.source)) << c.what;
      }
      const char* ended = c.text.c_str();
      TSourcedInfo fullEnded(kept);
      const bool endedOK = fullEnded.checkCompatibility(c.source, std::string_view(ended));
      const bool endedOwn = endedOK && fullEnded.sourceValue(c.source) != &fullEnded;
      TSourcedInfo& into = round == 0 ? fastEnded : fast;
      got = into.acceptFrom(c.source, ended);
      EXPECT_EQ(got != nullptr, endedOK) << c.what << " (NUL-ended)";
      if (got) {
        EXPECT_EQ(got != &into, endedOwn) << c.what << " (NUL-ended)";
        EXPECT_EQ(got, into.sourceValue(c.source)) << c.what << " (NUL-ended)";
      }
    }
}

// An ID is looked up in its own list only: a negative one, the first free one and those beyond
// find nothing, whatever the lists hold.
TEST(CropwellInstance, AnIDOutsideItsListFindsNothing) {
  Bare c;
  c.addDriver("wind", 3, 0, -1, "", false, "double", "", "", 0);
  c.addEvent("dusk", 2, ekSubscribedEvent, "", "", "", 0);
  c.addProperty("depth", 12, true, false, false, "mm", false, "double", "", "");
  const struct {
    const char* what;
    int id;
    bool driver, event, property;
  } cases[] = {
      {"-1", -1, false, false, false},
      {"the most negative", INT_MIN, false, false, false},
      {"a gap below the driver", 1, false, false, true},
      {"the driver's", 3, true, false, true},
      {"the event's", 2, false, true, true},
      {"the property's", 12, false, false, true},
      {"past the driver", 4, false, false, true},
      {"past the property", 13, false, false, false},
      {"the largest", INT_MAX, false, false, false},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(c.getDriverInfo(k.id) != nullptr, k.driver) << k.what;
    EXPECT_EQ(c.getEventInfo(k.id) != nullptr, k.event) << k.what;
    EXPECT_EQ(c.getPropertyInfo(k.id) != nullptr, k.property) << k.what;
  }
  EXPECT_EQ(c.getDriverInfo(3)->name(), "wind");
  EXPECT_EQ(c.getPropertyInfo(12)->name(), "depth");
}

// A null type text, as a library may pass one, is taken as the empty text wherever the text is
// read, and not read at all when the type's serial stands for it.
TEST(SourcedInfo, ANullTypeTextIsTakenAsTheEmptyOne) {
  const std::string kept = "<type kind=\"double\" unit=\"oC\"/>";
  const struct {
    const char* what;
    uint32_t source;
    const char* text;  // null: none passed
    uint64_t serial;
  } sequence[] = {
      {"a first value with a serial", 4, kept.c_str(), 21},
      {"none, the serial the same", 4, nullptr, 21},
      {"none, another serial", 4, nullptr, 22},
      {"none again, that serial", 4, nullptr, 22},
      {"the kept text again", 4, kept.c_str(), 23},
      {"none without a serial", 4, nullptr, 0},
      {"none from a new source", 5, nullptr, 0},
      {"empty from that source", 5, "", 0},
      {"none, that source again", 5, nullptr, 30},
  };
  TSourcedInfo none(kept);   // is passed the null texts
  TSourcedInfo empty(kept);  // is passed "" in their place
  int taken = 0;
  for (const auto& c : sequence) {
    TTypedValue* a = none.acceptFrom(c.source, c.text, c.serial);
    TTypedValue* b = empty.acceptFrom(c.source, c.text ? c.text : "", c.serial);
    ASSERT_EQ(a != nullptr, b != nullptr) << c.what;
    if (a) {
      ++taken;
      EXPECT_EQ(a == &none, b == &empty) << c.what;
      EXPECT_EQ(a, none.sourceValue(c.source)) << c.what;
    }
    // The full check of the empty text gives the same answer as soon as the serial is not met.
    TSourcedInfo full(kept);
    if (c.serial == 0 && c.text == nullptr) {
      EXPECT_EQ(full.checkCompatibility(c.source, ""), a != nullptr) << c.what;
    }
  }
  EXPECT_GE(taken, 3);  // the kept text and the values its serial stands for
}

// A component with properties of its own: one read as a number, one whose reading fails, one
// readProperty leaves as it is.
class Reader : public TCropwellInstance {
 public:
  Reader() : TCropwellInstance(nullptr, "reader", "1.0", "me") {
    addProperty("count", 9, true, false, false, "-", false, "integer4", "", "");
    addProperty("broken", 10, true, false, false, "-", false, "double", "", "");
    addProperty("left", 11, true, false, false, "-", false, "string", "", "");
  }
  void readProperty(int id, uint32_t, TPropertyInfo& info) override {
    ++reads;
    if (id == 9) info.setValue(static_cast<std::int64_t>(40 + reads));
    if (id == 10) throw ComponentError("no reading today");
  }
  int reads = 0;
};

// A query reads a component's own property without the list's switch: each readable property
// gets the value, the reads and the failure report the list's reading gives.
TEST(CropwellInstance, AQueryReadsEachPropertyAsTheListReadsIt) {
  int asked = 0;
  for (int id = 0; id <= 11; ++id) {
    Reader byQuery, byList;
    if (!byList.getPropertyInfo(id) || !byList.getPropertyInfo(id)->bRead ||
        id == TCropwellInstance::PROP_STATE)
      continue;
    ++asked;
    testing::internal::CaptureStdout();
    byQuery.doQueryProperty(id, 2, 7, 2);
    const std::string said = testing::internal::GetCapturedStdout();
    std::string failure;
    try {
      byList.readFromPropertyList(id, 2, *byList.getPropertyInfo(id));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    EXPECT_EQ(byQuery.getPropertyInfo(id)->asText(), byList.getPropertyInfo(id)->asText()) << id;
    EXPECT_EQ(byQuery.reads, byList.reads) << id;
    EXPECT_EQ(byQuery.reads, id >= TCropwellInstance::FIRST_PROPERTY_ID ? 1 : 0) << id;
    if (failure.empty()) {
      EXPECT_EQ(said.find("Error in doQueryProperty()"), std::string::npos) << id << ": " << said;
    } else {
      EXPECT_NE(said.find(failure + "\r\nError in doQueryProperty(). Property: " +
                          std::to_string(id)),
                std::string::npos)
          << id << ": " << said;
    }
  }
  EXPECT_GE(asked, 8);
  Reader c;
  try {
    c.readFromPropertyList(10, 2, *c.getPropertyInfo(10));
    ADD_FAILURE();
  } catch (const ComponentError& e) {
    EXPECT_STREQ(e.what(), "no reading today\r\nError in readFromPropertyList(). Property: 10");
  }
}

// A component that holds its one property in place as it reads it: its own double's bytes as
// the block, the value one more at every read.
class Holder : public TCropwellInstance {
 public:
  Holder() : TCropwellInstance(nullptr, "holder", "1.0", "me") {
    addProperty("level", 9, true, false, false, "mm", false, "double", "", "");
  }
  void readProperty(int, uint32_t, TPropertyInfo& info) override {
    ++reads;
    info.setValue(40.0 + reads);
    info.heldBlock = info.scalarBytes();
    info.heldSize = sizeof(double);
    if (hold) info.heldRead = heldReads();
  }
  bool hold = true;
  int reads = 0;
  void registerNow() { bRegisterNow = true; }
};

// Whatever may change a held property's answer moves the held-reads count (in place: answers
// given before it moved no longer stand); reading what is held and anything else do not.
TEST(CropwellInstance, WhatMayChangeAHeldAnswerMovesTheHeldReadsCount) {
  const auto level = [](Holder& h, int id) {
    h.addProperty("level", id, true, false, false, "mm", false, "double", "", "");
  };
  struct Case {
    const char* what;
    std::function<void(Holder&)> change;
    bool moves;
  } const cases[] = {
      {"queried again", [](Holder& h) { TReplyBlock r; h.queryPropertyBlock(9, 2, 8, 2, r); },
       false},
      {"a driver deregistered", [](Holder& h) { h.deregisterEntity(ekDriver, 1); }, false},
      {"its record replaced", [&](Holder& h) { level(h, 9); }, true},
      {"another property added", [&](Holder& h) { level(h, 10); }, true},
      {"registered again", [&](Holder& h) { h.registerNow(); level(h, 9); }, true},
      {"deregistered", [](Holder& h) { h.deregisterEntity(ekPropertyRead, 9); }, true},
      {"write registration withdrawn", [](Holder& h) { h.deregisterEntity(ekPropertyWrite, 9); },
       true},
      {"both withdrawn", [](Holder& h) { h.deregisterEntity(ekPropertyReadWrite, 9); }, true},
  };
  for (const Case& c : cases) {
    Holder h;
    TReplyBlock first;
    ASSERT_TRUE(h.queryPropertyBlock(9, 2, 7, 2, first)) << c.what;
    ASSERT_NE(h.heldProperty(9), nullptr) << c.what;
    const uint64_t* count = h.heldReadsCount();
    const uint64_t at = *count;
    testing::internal::CaptureStdout();
    c.change(h);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.heldReadsCount(), count) << c.what;
    EXPECT_EQ(*count != at, c.moves) << c.what;
    EXPECT_GE(*count, at) << c.what;
    EXPECT_EQ(h.heldProperty(9) != nullptr, !c.moves) << c.what;
  }
}

// A property held in place is answered from its block without a read, until the component
// drops its held reads or lets the block go; what is not readable is refused all the same.
TEST(CropwellInstance, AHeldPropertyIsAnsweredFromItsBlockUntilItsReadsAreDropped) {
  struct Case {
    const char* what;
    bool hold;
    void (*between)(Holder&);
    int reads;    // after the second query
    bool given;   // the second query answered
  } const cases[] = {
      {"held", true, [](Holder&) {}, 1, true},
      {"not held", false, [](Holder&) {}, 2, true},
      {"held reads dropped", true, [](Holder& h) { h.dropHeldReads(); }, 2, true},
      {"block let go", true, [](Holder& h) { h.getPropertyInfo(9)->heldBlock = nullptr; }, 2,
       true},
      {"marked before a drop",
       true,
       [](Holder& h) {
         h.dropHeldReads();
         h.getPropertyInfo(9)->heldRead = h.heldReads() - 1;
       },
       2, true},
      {"no longer readable", true, [](Holder& h) { h.getPropertyInfo(9)->bRead = false; }, 1,
       false},
  };
  for (const Case& c : cases) {
    Holder h;
    h.hold = c.hold;
    TReplyBlock first;
    ASSERT_TRUE(h.queryPropertyBlock(9, 2, 7, 2, first)) << c.what;
    c.between(h);
    TReplyBlock second;
    testing::internal::CaptureStdout();
    const bool given = h.queryPropertyBlock(9, 2, 8, 2, second);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(h.reads, c.reads) << c.what;
    EXPECT_EQ(given, c.given) << c.what;
    if (!given) {
      EXPECT_NE(said.find("Attempt to read write-only property \"level\""), std::string::npos)
          << c.what << ": " << said;
      continue;
    }
    const TPropertyInfo& p = *h.getPropertyInfo(9);
    EXPECT_EQ(second.data, p.scalarBytes()) << c.what;
    ASSERT_EQ(second.size, sizeof(double)) << c.what;
    double v = 0;
    std::memcpy(&v, second.data, sizeof v);
    EXPECT_EQ(v, 40.0 + c.reads) << c.what;
    EXPECT_EQ(v, p.asDouble()) << c.what;
    EXPECT_STREQ(second.typeText, p.szDDML.c_str()) << c.what;
  }
}

}  // namespace
}  // namespace vdn
