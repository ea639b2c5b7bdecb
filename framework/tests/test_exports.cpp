// Drives the test component library through its exports, with the recording wrapper beside it,
// and checks every message it sends.
#include "recorder.h"

#include "core/compdescr.h"
#include "framework/cwinstance.h"
#include "framework/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

namespace vdn::test {
namespace {

const std::string LIBS = VDN_FRAMEWORK_TEST_LIBS;
const std::string COMP_PATH = LIBS + "/testcomp.so";
const char* const CRLF = "\r\n";

const char* const ELEMENT =
    "<component name=\"test.comp\" active=\"T\" class=\"TestComp\">"
    "<executable name=\"testcomp.so\" version=\"1.0\"/>"
    "<initdata><![CDATA[<initsection>\r\n"
    "  <init name=\"rate\" kind=\"double\" unit=\"kg/ha\">\r\n    <val>7.5</val>\r\n  </init>\r\n"
    "  <init name=\"site_name\" kind=\"string\">\r\n    <val>North &amp; South</val>\r\n  "
    "</init>\r\n"
    "</initsection>]]></initdata></component>";

enum : uint32_t { ENGINE = 1, ME = 5, OTHER = 7 };

std::vector<uint8_t> doubleBytes(double d) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

double asDouble(const std::vector<uint8_t>& b) {
  double d = 0;
  if (b.size() == 8) std::memcpy(&d, b.data(), 8);
  return d;
}

int32_t asInt(const std::vector<uint8_t>& b) {
  int32_t v = 0;
  if (b.size() == 4) std::memcpy(&v, b.data(), 4);
  return v;
}

std::string asString(const std::vector<uint8_t>& b) {
  if (b.size() < 4) return "<short block>";
  int32_t n = 0;
  std::memcpy(&n, b.data(), 4);
  if (n < 0 || static_cast<size_t>(n) + 4 != b.size()) return "<bad block>";
  return std::string(reinterpret_cast<const char*>(b.data()) + 4, static_cast<size_t>(n));
}

class ComponentTest : public ::testing::Test {
 public:
  void SetUp() override {
    lib = std::make_unique<ComponentLibrary>(COMP_PATH);
    char type[33], author[33], version[33];
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    ASSERT_NE(inst, nullptr);
  }
  void TearDown() override {
    lib->deleteInstance(&inst);
    EXPECT_EQ(inst, nullptr);
  }

  void initialise() {
    lib->onInitialise(inst, ENGINE, ME, 11, 1, "test.comp", ELEMENT);
    lib->onInitialise(inst, ENGINE, ME, 12, 2, "test.comp", ELEMENT);
  }

  void event(uint32_t id, uint32_t msgID, bool ack, const char* ddml = "<type/>",
             const std::vector<uint8_t>& data = {}) {
    const uint32_t size = static_cast<uint32_t>(data.size());
    lib->onEvent(inst, ENGINE, OTHER, &id, &msgID, ack ? 1 : 0, ddml,
                 data.empty() ? nullptr : data.data(), &size);
  }

  Msg query(uint32_t propertyID) {
    engine.sent.clear();
    lib->onQueryValue(inst, propertyID, OTHER, 900, OTHER);
    auto replies = engine.ofKind(25);
    EXPECT_EQ(replies.size(), 1u) << "property " << propertyID;
    return replies.empty() ? Msg{} : replies[0];
  }

  // rate set to v through the exports.
  void setRate(double v) {
    const auto bytes = doubleBytes(v);
    const uint32_t size = 8;
    lib->onSetValue(inst, 910, OTHER, 9, "<type kind=\"double\" unit=\"kg/ha\"/>", bytes.data(),
                    &size);
  }

  // Answers driver requests with a value from OTHER and completes them.
  void answerDriverRequests(double value) {
    engine.onSend = [this, value](const Msg& m) {
      if (m.kind != 10) return;
      const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER;
      const auto bytes = doubleBytes(value);
      const uint32_t size = 8;
      lib->onReturnValue(inst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>",
                         bytes.data(), &size);
      lib->onComplete(inst, &m.id);
    };
  }

  RecordingEngine engine;
  std::unique_ptr<ComponentLibrary> lib;
  void* inst = nullptr;
};

struct Registration {
  int32_t entityKind;
  int32_t regID;
  uint32_t other;
  const char* name;
  const char* type;
};

TEST_F(ComponentTest, StageOneRegistersEveryEntity) {
  lib->onInitialise(inst, ENGINE, ME, 11, 1, "test.comp", ELEMENT);
  const char* const STR = "<type kind=\"string\" unit=\"\"/>";
  const char* const CONNECTS =
      "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
      "<field name=\"connects\" kind=\"string\" array=\"T\"/></element></type>";
  const Registration expected[] = {
      {1, 1, 0, "temp", "<type kind=\"double\" unit=\"oC\"/>"},
      {1, 2, 0, "rain", "<type kind=\"double\" unit=\"mm\"/>"},
      {2, 0, 0, "name", STR},
      {2, 1, 0, "type", STR},
      {2, 2, 0, "version", STR},
      {2, 3, 0, "author", STR},
      {2, 4, 0, "active", "<type kind=\"boolean\" unit=\"\"/>"},
      {4, 5, 0, "state", STR},
      {2, 6, 0, "published_events", CONNECTS},
      {2, 7, 0, "subscribed_events",
       "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
       "<field name=\"include\" kind=\"boolean\"/><field name=\"order\" kind=\"integer4\"/>"
       "</element></type>"},
      {2, 8, 0, "driver_connections", CONNECTS},
      {4, 9, 0, "rate", "<type kind=\"double\" unit=\"kg/ha\"/>"},
      {2, 10, 0, "ticks", "<type kind=\"integer4\"/>"},
      {2, 12, 0, "history", "<type kind=\"integer4\" array=\"T\" unit=\"mm\"/>"},
      {2, 13, 0, "found", STR},
      {9, 1, 0, "other.rate", "<type kind=\"double\" unit=\"kg/ha\"/>"},
      {5, 0, 0, "error",
       "<type><field name=\"fatal\" kind=\"boolean\"/><field name=\"message\" "
       "kind=\"string\"/></type>"},
      {6, 1, 0, "tick",
       "<type name=\"timestep\"><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" "
       "kind=\"integer4\"/></type>"},
      {5, 2, 0, "done", "<type/>"},
      {5, 3, 0, "report", "<type kind=\"double\" unit=\"\"/>"},
      {6, 4, 0, "nest", "<type/>"},
      {6, 5, 0, "long", "<type/>"},
      {6, 6, 0, "publish", "<type/>"},
      {6, 7, 0, "late", "<type/>"},
      {6, 8, 0, "fatal", "<type kind=\"boolean\"/>"},
      {6, 9, 0, "both", "<type/>"},
      {6, 10, 0, "many", "<type/>"},
      {5, 11, 0, "first", "<type/>"},
      {5, 12, 0, "second", "<type/>"},
      {6, 13, 0, "handover", "<type kind=\"boolean\"/>"},
  };
  const size_t n = sizeof expected / sizeof expected[0];
  ASSERT_EQ(engine.sent.size(), n + 1);
  for (size_t i = 0; i < n; ++i) {
    const Msg& m = engine.sent[i];
    const Registration& r = expected[i];
    EXPECT_EQ(m.kind, 22) << r.name;
    EXPECT_FALSE(m.built) << r.name;
    EXPECT_EQ(m.p1, r.entityKind) << r.name;
    EXPECT_EQ(m.p2, r.regID) << r.name;
    EXPECT_EQ(m.p3, r.other) << r.name;
    EXPECT_EQ(m.t1, r.name);
    EXPECT_EQ(m.t2, r.type) << r.name;
    EXPECT_EQ(m.toAck, 0) << r.name;
  }
  // The init-only property site_name is never registered; the stage ends with its completion.
  const Msg& done = engine.sent.back();
  EXPECT_EQ(done.kind, 5);
  EXPECT_EQ(done.dest, ENGINE);
  EXPECT_EQ(done.p1, 11);

  // Init values reached the component.
  EXPECT_DOUBLE_EQ(asDouble(query(9).value), 7.5);
  EXPECT_EQ(asInt(query(10).value), 0);
  const Msg name = query(0);
  EXPECT_EQ(asString(name.value), "test.comp");
  EXPECT_EQ(name.dest, OTHER);
  EXPECT_EQ(name.p1, 900);
  EXPECT_EQ(query(4).value, std::vector<uint8_t>{1});
}

TEST_F(ComponentTest, ErrorEventExportSendsItsText) {
  initialise();
  engine.sent.clear();
  lib->doErrorEvent(inst, "plain note", 0);
  ASSERT_EQ(engine.sent.size(), 1u);
  EXPECT_EQ(engine.sent[0].kind, 3);
  EXPECT_EQ(engine.sent[0].p1, 0);
  EXPECT_EQ(engine.sent[0].t1, "[test.comp] plain note");
  EXPECT_TRUE(engine.sent[0].built);
}

TEST_F(ComponentTest, DriverRequestValueAndCompletion) {
  initialise();
  answerDriverRequests(21.5);
  engine.sent.clear();
  std::vector<uint8_t> step(8, 0);
  event(
      1, 300, true,
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>",
      step);
  ASSERT_EQ(engine.sent.size(), 3u);
  const Msg& req = engine.sent[0];
  EXPECT_EQ(req.kind, 10);
  EXPECT_EQ(req.p1, 1);
  EXPECT_EQ(req.toAck, 1);
  EXPECT_TRUE(req.built);
  const Msg& done = engine.sent[1];
  EXPECT_EQ(done.kind, 18);
  EXPECT_EQ(done.p1, 2);
  EXPECT_EQ(done.toAck, 0);
  const Msg& complete = engine.sent[2];
  EXPECT_EQ(complete.kind, 5);
  EXPECT_EQ(complete.dest, ENGINE);
  EXPECT_EQ(complete.p1, 300);

  engine.onSend = nullptr;
  EXPECT_EQ(asInt(query(10).value), 1);
  const Msg history = query(12);
  ASSERT_EQ(history.value.size(), 8u);
  EXPECT_EQ(asInt({history.value.begin(), history.value.begin() + 4}), 1);
  EXPECT_EQ(asInt({history.value.begin() + 4, history.value.end()}), 1);
}

TEST_F(ComponentTest, DriverCountsAreChecked) {
  initialise();
  // No value arrives before the completion: the required driver is missing.
  engine.onSend = [this](const Msg& m) {
    if (m.kind == 10) lib->onComplete(inst, &m.id);
  };
  engine.sent.clear();
  event(
      1, 301, false,
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>",
      std::vector<uint8_t>(8, 0));
  auto errors = engine.ofKind(3);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(errors[0].t1,
            "[test.comp] test.comp: driving property temp is required but not present");
  EXPECT_EQ(errors[0].p1, 1);

  // Two values for a driver with at most one.
  engine.onSend = [this](const Msg& m) {
    if (m.kind != 10) return;
    const uint32_t driver = 1;
    const auto bytes = doubleBytes(3.0);
    const uint32_t size = 8;
    for (uint32_t provider : {7u, 8u})
      lib->onReturnValue(inst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>",
                         bytes.data(), &size);
    lib->onComplete(inst, &m.id);
  };
  engine.sent.clear();
  event(
      1, 302, false,
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>",
      std::vector<uint8_t>(8, 0));
  errors = engine.ofKind(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].t1,
            "[test.comp] test.comp: driving property temp is ambiguous (2 values present, max. 1 "
            "value(s) permitted)");
}

// A driver request sent in one call, its completion handed back, does what the same request
// built and sent does: the values reach the driver, the counts are checked, the driver is free
// for the next request and the event goes on. A wrapper that cannot send it so gets it built.
TEST_F(ComponentTest, DriverRequestInOneCallCompletesAsASentOne) {
  initialise();
  const char* const STEP =
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";
  struct Case {
    uint32_t values;    // values delivered for the request
    const char* error;  // the fatal error, or ""
  } cases[] = {
      {1, ""},
      {0, "[test.comp] test.comp: driving property temp is required but not present"},
      {2, "[test.comp] test.comp: driving property temp is ambiguous (2 values present, max. 1 "
          "value(s) permitted)"},
  };
  uint32_t msgID = 400;
  // In one call; then refused by the engine (the request is built and sent instead, and the
  // link stops asking); then with no such function in the table at all.
  for (const int mode : {1, 2, 0})
    for (const auto& c : cases) {
      const std::string what = std::to_string(c.values) + " values, mode " + std::to_string(mode);
      engine.takeRequestsInOneCall(mode != 0, mode == 2 ? -1 : 1);
      engine.onSend = [this, &c](const Msg& m) {
        if (m.kind != 10) return;
        const uint32_t driver = static_cast<uint32_t>(m.p1);
        const auto bytes = doubleBytes(17.25);
        const uint32_t size = 8;
        for (uint32_t provider = OTHER; provider < OTHER + c.values; ++provider)
          lib->onReturnValue(inst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>",
                             bytes.data(), &size);
        if (!m.oneCall) lib->onComplete(inst, &m.id);
      };
      // Twice: a request left open would make the second one fail as nested.
      for (int round = 0; round < 2; ++round) {
        engine.sent.clear();
        event(1, ++msgID, true, STEP, std::vector<uint8_t>(8, 0));
        const auto requests = engine.ofKind(10);
        ASSERT_EQ(requests.size(), 1u) << what;
        EXPECT_EQ(requests[0].oneCall, mode == 1) << what;
        EXPECT_EQ(requests[0].built, mode != 1) << what;
        const auto errors = engine.ofKind(3);
        if (*c.error) {
          ASSERT_EQ(errors.size(), 1u) << what;
          EXPECT_EQ(errors[0].t1, c.error) << what;
        } else {
          EXPECT_TRUE(errors.empty()) << what << ": " << (errors.empty() ? "" : errors[0].t1);
        }
        // The event ran to its end and completed its own message.
        const auto completions = engine.ofKind(5);
        ASSERT_FALSE(completions.empty()) << what;
        EXPECT_EQ(completions.back().p1, static_cast<int32_t>(msgID)) << what;
      }
    }
  engine.takeRequestsInOneCall(false);
}

// What the test engine was sent, as the tests of sending compare it.
struct SentMessage {
  int32_t kind, p1;
  uint32_t id;
  std::string text;
  bool operator==(const SentMessage&) const = default;
};

std::vector<SentMessage> sentMessages(const RecordingEngine& engine) {
  std::vector<SentMessage> seen;
  for (const Msg& m : engine.sent) seen.push_back({m.kind, m.p1, m.id, m.t1});
  return seen;
}

// The messages sent in one call as those sent one by one, each named where they differ.
void expectSameMessages(const std::vector<SentMessage>& seen,
                        const std::vector<SentMessage>& reference, const std::string& what) {
  ASSERT_EQ(seen.size(), reference.size()) << what;
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i] == reference[i])
        << what << " #" << i << ": " << seen[i].kind << " " << seen[i].p1 << " " << seen[i].text
        << " / " << reference[i].kind << " " << reference[i].p1 << " " << reference[i].text;
}

// Several drivers asked for in one call give the same requests, IDs, values and completions as
// the same drivers asked for one by one, however many of them each call takes.
TEST_F(ComponentTest, DriverRequestsInOneCallAreTheRequestsSentOneByOne) {
  struct Mode {
    const char* name;
    bool many;
    int32_t most;  // taken by each call of requestValues; -1: the engine cannot
    int calls;     // of requestValues for both events
  } modes[] = {
      {"one by one", false, 0, 0},
      {"all in one call", true, 64, 2},  // the third driver waits for the first to be done
      {"one in each call", true, 1, 4},
      {"none taken", true, 0, 4},
      {"engine cannot", true, -1, 1},  // and the link asks no more
  };
  using Seen = SentMessage;
  std::vector<Seen> reference;
  for (const auto& mode : modes) {
    uint32_t msgID = 500;
    // A fresh link for each mode: one the engine refused stops asking.
    TearDown();
    SetUp();
    initialise();
    engine.nextID = 100;
    engine.takeRequestsInOneCall(true);
    engine.takeRequestsManyInOneCall(mode.many, mode.most);
    engine.manyCalls = 0;
    double value = 10.0;
    engine.onSend = [this, &value](const Msg& m) {
      if (m.kind != 10) return;
      const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER;
      const auto bytes = doubleBytes(value += 1.5);
      const uint32_t size = 8;
      lib->onReturnValue(inst, &driver, &provider,
                         driver == 1 ? "<type kind=\"double\" unit=\"oC\"/>"
                                     : "<type kind=\"double\" unit=\"mm\"/>",
                         bytes.data(), &size);
      if (!m.oneCall) lib->onComplete(inst, &m.id);
    };
    std::vector<Seen> seen;
    for (int round = 0; round < 2; ++round) {
      engine.sent.clear();
      event(9, ++msgID, true);
      for (const Msg& m : engine.sent)
        seen.push_back({m.kind, m.p1, m.id, m.t1});
      const auto requests = engine.ofKind(10);
      ASSERT_EQ(requests.size(), 3u) << mode.name;
      for (const Msg& r : requests) EXPECT_TRUE(r.oneCall) << mode.name;
      EXPECT_TRUE(engine.ofKind(3).empty())
          << mode.name << ": " << (engine.ofKind(3).empty() ? "" : engine.ofKind(3)[0].t1);
      ASSERT_FALSE(engine.ofKind(5).empty()) << mode.name;
      EXPECT_EQ(engine.ofKind(5).back().p1, static_cast<int32_t>(msgID)) << mode.name;
    }
    EXPECT_EQ(engine.manyCalls, mode.calls) << mode.name;
    if (reference.empty()) {
      reference = seen;
      continue;
    }
    ASSERT_EQ(seen.size(), reference.size()) << mode.name;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].kind, reference[i].kind) << mode.name << " #" << i;
      EXPECT_EQ(seen[i].p1, reference[i].p1) << mode.name << " #" << i;
      EXPECT_EQ(seen[i].id, reference[i].id) << mode.name << " #" << i;
      EXPECT_EQ(seen[i].text, reference[i].text) << mode.name << " #" << i;
    }
  }
  engine.takeRequestsInOneCall(false);
  engine.takeRequestsManyInOneCall(false);
}

// A driver deleted or replaced while the values of the drivers asked for with it are assigned:
// the requests, IDs, completions and errors are those of the same drivers asked for one by one.
TEST_F(ComponentTest, DriversChangedWhileTheirValuesAreAssignedAsOneByOne) {
  enum Change { NONE, DELETED, REPLACED, LAST_DELETED };
  const struct {
    const char* what;
    Change change;
    int calls;  // of requestValues in the two steps, drivers asked for in one call
  } changes[] = {
      {"nothing changed", NONE, 2},
      {"temp deleted", DELETED, 1},
      {"temp replaced", REPLACED, 2},
      // Once the first step has its values: the list then ends before rain, whose ID in the
      // second step is beyond the list.
      {"rain, the last driver, deleted", LAST_DELETED, 1},
  };
  using Seen = SentMessage;
  for (const auto& c : changes) {
    std::vector<Seen> reference;
    for (bool many : {false, true}) {
      const std::string what = std::string(c.what) + (many ? ", in one call" : ", one by one");
      TearDown();
      SetUp();
      initialise();
      engine.nextID = 100;
      engine.takeRequestsInOneCall(true);
      engine.takeRequestsManyInOneCall(many);
      engine.manyCalls = 0;
      // The instance is the library's; its drivers are changed as its own step would.
      auto& comp = *static_cast<TCropwellInstance*>(inst);
      int temps = 0;  // values of temp assigned
      engine.onSend = [this, &comp, &c, &temps](const Msg& m) {
        if (m.kind != 10) return;
        const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER;
        const auto bytes = doubleBytes(4.25);
        const uint32_t size = 8;
        lib->onReturnValue(inst, &driver, &provider,
                           driver == 1 ? "<type kind=\"double\" unit=\"oC\"/>"
                                       : "<type kind=\"double\" unit=\"mm\"/>",
                           bytes.data(), &size);
        if (driver == 2 && c.change == DELETED) comp.deleteDriver(1);
        if (driver == 2 && c.change == REPLACED)
          comp.addDriver("temp", 1, 1, 1, "oC", false, "double", "", "", 0);
        if (driver == 1 && ++temps == 2 && c.change == LAST_DELETED) comp.deleteDriver(2);
        if (!m.oneCall) lib->onComplete(inst, &m.id);
      };
      engine.sent.clear();
      event(9, 700, true);
      event(9, 701, true);
      EXPECT_EQ(engine.manyCalls, many ? c.calls : 0) << what;
      const std::vector<Seen> seen = sentMessages(engine);
      ASSERT_FALSE(engine.ofKind(5).empty()) << what;
      EXPECT_EQ(engine.ofKind(5).back().p1, 701) << what;
      if (!many) {
        reference = seen;
        continue;
      }
      expectSameMessages(seen, reference, what);
    }
  }
  engine.onSend = nullptr;
  engine.takeRequestsInOneCall(false);
  engine.takeRequestsManyInOneCall(false);
}

// Many drivers asked for in one call, among them one of other counts, one brought no value or
// one whose completion comes later: the requests, IDs, values, completions and errors are those
// of the same drivers asked for one by one, and each driver is free once its request is done.
TEST_F(ComponentTest, ManyDriversInOneCallAreSettledAsOneByOne) {
  constexpr int FIRST = 3, LAST = 14;  // drivers added after rain, asked for between
  const struct {
    const char* what;
    int odd;                // the added driver that differs; 0: none
    int minConn, maxConn;   // its counts
    bool unanswered;        // no value is given back for it
    bool later;             // its completion comes after the step
    int calls;              // of requestValues, drivers asked for in one call
    const char* error;      // in the one error sent, else none is sent
  } cases[] = {
      // Each call stops at temp asked for again, which then goes alone.
      {"all plain", 0, 1, 1, false, false, 1, nullptr},
      {"one of three values at most", 8, 1, 3, false, false, 1, nullptr},
      {"one of no maximum", 8, 0, -1, false, false, 1, nullptr},
      // The call stops before it; it goes alone, then two in a call, then the rest with temp.
      {"one of two values at least", 8, 2, 2, false, false, 3,
       "x8 has only 1 values, 2 value(s) required"},
      // The call ends with it; the next takes as many, then the rest with temp.
      {"one brought no value", 5, 1, 1, true, false, 3, "x5 is required but not present"},
      {"a completion later, early in the call", 3, 1, 1, false, true, 1, nullptr},
      {"a completion later, past the first eight", 12, 1, 1, false, true, 1, nullptr},
      {"a completion later, the call's last", LAST, 1, 1, false, true, 1, nullptr},
  };
  using Seen = SentMessage;
  for (const auto& c : cases) {
    std::vector<Seen> reference;
    for (bool many : {false, true}) {
      const std::string what = std::string(c.what) + (many ? ", in one call" : ", one by one");
      TearDown();
      SetUp();
      initialise();
      auto& comp = *static_cast<TCropwellInstance*>(inst);
      for (int id = FIRST; id <= LAST; ++id) {
        const bool odd = id == c.odd;
        comp.addDriver("x" + std::to_string(id), id, odd ? c.minConn : 1, odd ? c.maxConn : 1,
                       "mm", false, "double", "", "", 0);
      }
      engine.nextID = 100;
      engine.takeRequestsInOneCall(true);
      engine.takeRequestsManyInOneCall(many);
      engine.completedLater.assign(c.later ? 1 : 0, c.odd);
      engine.requestsEndAfter = c.unanswered ? c.odd : 0;
      engine.manyCalls = 0;
      engine.onSend = [this, &c](const Msg& m) {
        if (m.kind != 10) return;
        const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER;
        const auto bytes = doubleBytes(1.5 * driver);
        const uint32_t size = 8;
        if (!c.unanswered || m.p1 != c.odd)
          lib->onReturnValue(inst, &driver, &provider,
                             driver == 1 ? "<type kind=\"double\" unit=\"oC\"/>"
                                         : "<type kind=\"double\" unit=\"mm\"/>",
                             bytes.data(), &size);
        if (!m.oneCall) lib->onComplete(inst, &m.id);
      };
      engine.sent.clear();
      event(9, 700, true);
      EXPECT_EQ(engine.manyCalls, many ? c.calls : 0) << what;
      // The event of one state is done as its requests are sent.
      ASSERT_FALSE(engine.ofKind(5).empty()) << what;
      EXPECT_EQ(engine.ofKind(5).back().p1, 700) << what;
      // The driver whose completion comes later is asked for till then.
      if (c.later) {
        const auto requests = engine.ofKind(10);
        const auto it = std::find_if(requests.begin(), requests.end(),
                                     [&c](const Msg& m) { return m.p1 == c.odd; });
        ASSERT_NE(it, requests.end()) << what;
        EXPECT_TRUE(comp.getDriverInfo(c.odd)->bRequestActive) << what;
        lib->onComplete(inst, &it->id);
      }
      for (int id = 1; id <= LAST; ++id) {
        EXPECT_FALSE(comp.getDriverInfo(id)->bRequestActive) << what << ": driver " << id;
        if (id != c.odd || !c.unanswered) {
          EXPECT_EQ(comp.getDriverInfo(id)->asDouble(), 1.5 * id) << what << ": driver " << id;
        }
      }
      const auto errors = engine.ofKind(3);
      ASSERT_EQ(errors.size(), c.error ? 1u : 0u) << what;
      if (c.error) {
        EXPECT_NE(errors[0].t1.find(c.error), std::string::npos) << errors[0].t1;
      }
      const std::vector<Seen> seen = sentMessages(engine);
      if (!many) {
        reference = seen;
        continue;
      }
      expectSameMessages(seen, reference, what);
    }
  }
  engine.onSend = nullptr;
  engine.completedLater.clear();
  engine.requestsEndAfter = 0;
  engine.takeRequestsInOneCall(false);
  engine.takeRequestsManyInOneCall(false);
}

// An instance of the assigning test component, made and through both stages of its start; null
// when it could not be made.
void* startedAssigner(ComponentLibrary& lib, RecordingEngine& engine) {
  const char* const element =
      "<component name=\"test.assign\" active=\"T\"><initdata><![CDATA[<initsection>"
      "</initsection>]]></initdata></component>";
  void* inst = nullptr;
  char type[33], author[33], version[33];
  if (lib.createInstance(engine.wrapperID(), &inst, type, author, version) != 1) return nullptr;
  lib.onInitialise(inst, ENGINE, ME, 11, 1, "test.assign", element);
  lib.onInitialise(inst, ENGINE, ME, 12, 2, "test.assign", element);
  return inst;
}

// A driver's value of the provider and type of the one before (matched by its serial or by its
// text, or taken by the lean entry) is taken as one checked in full or from a provider not seen
// before: whatever its component's assignDriver does with it (keeps it, refuses it, raises what
// is no std::exception, turns tracing on, deletes the driver), the same messages, trace lines and
// reports follow.
TEST(DriverValueTest, TakenAsBeforeAsCheckedInFull) {
  const char* const LEVEL = "<type kind=\"double\" unit=\"m\"/>";
  constexpr uint64_t SERIAL = 31;
  constexpr uint32_t NEWCOMER = OTHER + 1;
  // LEAN: every value as the engine gives it to a requester with onTakeValue, first there.
  enum Way { IN_FULL, NEW_PROVIDER, BY_SERIAL, BY_TEXT, LEAN };
  const char* const wayNames[] = {"checked in full", "of a new provider", "by its serial",
                                  "by its text", "by the lean entry"};
  const struct {
    const char* what;
    double value;
    const char* error;    // in an error sent for the value, else none is sent for it
    bool escaped;         // reported on the standard output
    bool traced;          // the assigned line traced without the line before it
    bool gone;            // the driver is deleted: the next request fails
  } acts[] = {
      {"kept", 5.5, nullptr, false, false, false},
      {"refused", 1.0, "level refused", false, false, false},
      {"raised otherwise", 2.0, nullptr, true, false, false},
      {"tracing turned on", 3.0, nullptr, false, true, false},
      {"driver deleted", 4.0, nullptr, false, false, true},
  };
  struct Seen {
    std::vector<std::pair<int32_t, std::string>> sent;
    std::vector<std::string> trace;
    std::string out;
    double level;
    bool operator==(const Seen&) const = default;
  };
  for (const auto& act : acts) {
    std::vector<Seen> seen;
    for (Way way : {IN_FULL, NEW_PROVIDER, BY_SERIAL, BY_TEXT, LEAN}) {
      const std::string what = std::string(act.what) + ", " + wayNames[way];
      RecordingEngine engine;
      ComponentLibrary lib(LIBS + "/assigncomp.so");
      void* inst = startedAssigner(lib, engine);
      ASSERT_NE(inst, nullptr);
      int step = 0;
      engine.onSend = [&](const Msg& m) {
        if (m.kind != 10) return;
        const uint32_t driver = static_cast<uint32_t>(m.p1);
        // The step before from OTHER with the serial (a newcomer's from another provider); the
        // act's value as the way says; the step after as the first.
        const uint32_t provider = step == 1 && way == NEW_PROVIDER ? NEWCOMER : OTHER;
        const auto bytes = doubleBytes(step == 2 ? act.value : 6.5);
        const uint32_t size = 8;
        if (way == LEAN) {
          // The first of its driver, and any to a traced requester or a driver gone, is left to
          // the full path; any other is taken.
          const int32_t taken = lib.onTakeValue(inst, driver, provider, SERIAL, bytes.data(), size);
          const bool usual = step == 2 || (step == 3 && !act.traced && !act.gone);
          EXPECT_EQ(taken, usual ? 1 : 0) << what << ", step " << step;
          if (!taken) lib.onReturnValueTyped(inst, &driver, &provider, LEVEL, SERIAL, bytes.data(),
                                             &size);
        } else if (step == 2 && way == BY_TEXT)
          lib.onReturnValue(inst, &driver, &provider, LEVEL, bytes.data(), &size);
        else
          lib.onReturnValueTyped(inst, &driver, &provider, LEVEL,
                                 step == 2 && way == IN_FULL ? 0 : SERIAL, bytes.data(), &size);
        if (!m.oneCall) lib.onComplete(inst, &m.id);
      };
      const uint32_t stepID = 1, none = 0;
      uint32_t msgID = 500;
      const auto runStep = [&] {
        ++step;
        ++msgID;
        lib.onEvent(inst, ENGINE, OTHER, &stepID, &msgID, 1, "<type/>", nullptr, &none);
      };
      runStep();
      ASSERT_TRUE(engine.ofKind(3).empty()) << what << ": " << engine.ofKind(3)[0].t1;
      engine.sent.clear();
      testing::internal::CaptureStdout();
      runStep();
      auto& comp = *static_cast<TCropwellInstance*>(inst);
      const TDriverInfo* level = comp.getDriverInfo(1);
      const double after = level ? level->asDouble() : -1;
      runStep();
      Seen s{{}, {}, testing::internal::GetCapturedStdout(), after};
      // The trace's own heading, with its clock time, left out.
      for (const std::string& line : comp.trace().lines())
        if (!line.empty() && line.rfind("Trace started ", 0) != 0) s.trace.push_back(line);
      for (const Msg& m : engine.sent) s.sent.emplace_back(m.kind, m.t1);
      lib.deleteInstance(&inst);

      std::size_t errors = 0, valueErrors = 0, undefined = 0;
      for (const auto& [kind, text] : s.sent) {
        if (kind != 3) continue;
        ++errors;
        if (act.error && text.find(act.error) != std::string::npos &&
            text.find("Error in doSetDriver()\r\nProperty: 1") != std::string::npos)
          ++valueErrors;
        if (text.find("undefined driving property (ID: 1)") != std::string::npos) ++undefined;
      }
      EXPECT_EQ(valueErrors, act.error ? 1u : 0u) << what;
      EXPECT_EQ(undefined, act.gone ? 1u : 0u) << what;
      EXPECT_EQ(errors, valueErrors + undefined) << what;
      EXPECT_EQ(s.out.find("Unexpected failure in onReturnValue()") != std::string::npos,
                act.escaped)
          << what << ": " << s.out;
      EXPECT_EQ(!s.trace.empty() && s.trace.front().find("Driver [1] level assigned") !=
                                        std::string::npos,
                act.traced)
          << what;
      EXPECT_EQ(after, act.gone ? -1 : act.value) << what;
      seen.push_back(std::move(s));
    }
    for (std::size_t w = 1; w < seen.size(); ++w)
      EXPECT_TRUE(seen[w] == seen[0]) << act.what << ": " << wayNames[w] << " differs from "
                                      << wayNames[0];
  }
}

// The lean entry takes a double of the provider and serial of its driver's value before, as the
// full path takes it; any other value it leaves untouched, so that given then in full it is taken
// as by a requester without the entry: the same messages, trace lines, reports and values.
TEST(DriverValueTest, LeanEntryTakesTheUsualValueAndLeavesAnyOtherUntouched) {
  const char* const LEVEL = "<type kind=\"double\" unit=\"m\"/>";
  const char* const COUNT = "<type kind=\"integer4\"/>";
  constexpr uint64_t SERIAL = 31, COUNT_SERIAL = 32;
  constexpr uint32_t NEWCOMER = OTHER + 1, UNKNOWN = 9;
  enum Block { WHOLE, SHORT, NONE };
  // Of the second step: the value for the level (or the count, or a driver never registered).
  const struct {
    const char* what;
    uint32_t driver;
    uint32_t provider;
    uint64_t serial;
    Block block;
    bool traced;  // tracing on before the step
    bool taken;   // by the lean entry
  } cases[] = {
      {"the usual value", 1, OTHER, SERIAL, WHOLE, false, true},
      {"of another provider", 1, NEWCOMER, SERIAL, WHOLE, false, false},
      {"of another serial", 1, OTHER, SERIAL + 1, WHOLE, false, false},
      {"of the count's serial", 1, OTHER, COUNT_SERIAL, WHOLE, false, false},
      {"of no serial", 1, OTHER, 0, WHOLE, false, false},
      {"shorter than a double", 1, OTHER, SERIAL, SHORT, false, false},
      {"without a block", 1, OTHER, SERIAL, NONE, false, false},
      {"to a traced requester", 1, OTHER, SERIAL, WHOLE, true, false},
      {"to a driver of no double", 2, OTHER, COUNT_SERIAL, WHOLE, false, false},
      {"to a driver never registered", UNKNOWN, OTHER, SERIAL, WHOLE, false, false},
      {"from the requester itself", 1, ME, SERIAL, WHOLE, false, false},
  };
  struct Seen {
    std::vector<std::pair<int32_t, std::string>> sent;
    std::vector<std::string> trace;
    std::string out;
    double level, count;
    bool operator==(const Seen&) const = default;
  };
  for (const auto& c : cases) {
    Seen seen[2];
    for (const bool lean : {false, true}) {
      const std::string what = std::string(c.what) + (lean ? ", lean entry first" : ", in full");
      RecordingEngine engine;
      ComponentLibrary lib(LIBS + "/assigncomp.so");
      void* inst = startedAssigner(lib, engine);
      ASSERT_NE(inst, nullptr);
      auto& comp = *static_cast<TCropwellInstance*>(inst);
      int step = 0;
      int32_t taken = -1;
      engine.onSend = [&](const Msg& m) {
        if (m.kind != 10) return;
        const bool ofCount = m.p1 == 2;
        const bool now = step == 2 && !ofCount == (c.driver != 2);
        const uint32_t driver = now ? c.driver : static_cast<uint32_t>(m.p1);
        const uint32_t provider = now ? c.provider : OTHER;
        const uint64_t serial = now ? c.serial : ofCount ? COUNT_SERIAL : SERIAL;
        // The count's as four bytes of 7, or 8 at the second step.
        const auto bytes = ofCount ? std::vector<uint8_t>{static_cast<uint8_t>(step == 2 ? 8 : 7),
                                                          0, 0, 0}
                                   : doubleBytes(step == 2 ? 5.5 : 6.5);
        const Block block = now ? c.block : WHOLE;
        const void* data = block == NONE ? nullptr : bytes.data();
        const uint32_t size =
            block == NONE ? 0 : block == SHORT ? 4 : static_cast<uint32_t>(bytes.size());
        int32_t given = 0;
        if (lean) given = lib.onTakeValue(inst, driver, provider, serial, data, size);
        if (now) taken = given;
        if (!given)
          lib.onReturnValueTyped(inst, &driver, &provider, ofCount ? COUNT : LEVEL, serial, data,
                                 &size);
        if (!m.oneCall) lib.onComplete(inst, &m.id);
      };
      const uint32_t stepID = 1, tallyID = 2, none = 0;
      uint32_t msgID = 500;
      const auto runStep = [&] {
        ++step;
        for (const uint32_t* id : {&stepID, &tallyID}) {
          ++msgID;
          lib.onEvent(inst, ENGINE, OTHER, id, &msgID, 1, "<type/>", nullptr, &none);
        }
      };
      runStep();
      ASSERT_TRUE(engine.ofKind(3).empty()) << what << ": " << engine.ofKind(3)[0].t1;
      engine.sent.clear();
      if (c.traced) comp.trace().setDoTrace(true);
      testing::internal::CaptureStdout();
      runStep();
      Seen& s = seen[lean];
      s.out = testing::internal::GetCapturedStdout();
      const TDriverInfo* level = comp.getDriverInfo(1);
      const TDriverInfo* count = comp.getDriverInfo(2);
      s.level = level ? level->asDouble() : -1;
      s.count = count ? count->asDouble() : -1;
      for (const std::string& line : comp.trace().lines())
        if (!line.empty() && line.rfind("Trace started ", 0) != 0) s.trace.push_back(line);
      for (const Msg& m : engine.sent) s.sent.emplace_back(m.kind, m.t1);
      lib.deleteInstance(&inst);
      EXPECT_EQ(taken, lean ? (c.taken ? 1 : 0) : 0) << what;
    }
    EXPECT_EQ(seen[0].level, c.taken ? 5.5 : seen[0].level) << c.what;
    EXPECT_EQ(seen[0].count, 8) << c.what;
    EXPECT_EQ(!seen[0].trace.empty(), c.traced) << c.what;
    EXPECT_TRUE(seen[1] == seen[0]) << c.what << ": the lean entry's differs";
  }
}

// The lean entry finds its driver's double by the value's shape kept with the driver's last
// serial and provider: a value whose shape changed since (made an array, re-typed, renamed), or a
// driver put in its place, has its next value left to the full path, which takes it as without
// the entry; a renamed value, still the same double, and the new driver are taken lean again
// after it.
TEST(DriverValueTest, LeanEntryLeavesAValueReshapedSinceItsDriverWasMatched) {
  const char* const LEVEL = "<type kind=\"double\" unit=\"m\"/>";
  constexpr uint64_t SERIAL = 31;
  const struct {
    const char* what;
    double act;         // the second step's value, which the fixture acts on
    bool takenAfter;    // the fourth step's value by the lean entry
  } cases[] = {
      {"made an array", 11.0, false},
      {"re-typed", 12.0, false},
      {"renamed", 13.0, true},
      {"driver replaced", 14.0, true},
  };
  struct Seen {
    std::vector<std::pair<int32_t, std::string>> sent;
    std::vector<std::string> trace;
    std::string out;
    std::vector<std::string> levels;  // after each step
    bool operator==(const Seen&) const = default;
  };
  for (const auto& c : cases) {
    Seen seen[2];
    for (const bool lean : {false, true}) {
      const std::string what = std::string(c.what) + (lean ? ", lean entry first" : ", in full");
      RecordingEngine engine;
      ComponentLibrary lib(LIBS + "/assigncomp.so");
      void* inst = startedAssigner(lib, engine);
      ASSERT_NE(inst, nullptr);
      auto& comp = *static_cast<TCropwellInstance*>(inst);
      int step = 0;
      std::vector<int32_t> taken;
      engine.onSend = [&](const Msg& m) {
        if (m.kind != 10) return;
        const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER;
        const auto bytes = doubleBytes(step == 2 ? c.act : 6.5 + step);
        const uint32_t size = 8;
        int32_t given = 0;
        if (lean) given = lib.onTakeValue(inst, driver, provider, SERIAL, bytes.data(), size);
        taken.push_back(given);
        if (!given)
          lib.onReturnValueTyped(inst, &driver, &provider, LEVEL, SERIAL, bytes.data(), &size);
        if (!m.oneCall) lib.onComplete(inst, &m.id);
      };
      Seen& s = seen[lean];
      const uint32_t stepID = 1, none = 0;
      uint32_t msgID = 500;
      testing::internal::CaptureStdout();
      for (int k = 0; k < 4; ++k) {
        ++step;
        ++msgID;
        lib.onEvent(inst, ENGINE, OTHER, &stepID, &msgID, 1, "<type/>", nullptr, &none);
        const TDriverInfo* level = comp.getDriverInfo(1);
        s.levels.push_back(level ? level->asText() : "none");
      }
      s.out = testing::internal::GetCapturedStdout();
      for (const std::string& line : comp.trace().lines())
        if (!line.empty() && line.rfind("Trace started ", 0) != 0) s.trace.push_back(line);
      for (const Msg& m : engine.sent) s.sent.emplace_back(m.kind, m.t1);
      lib.deleteInstance(&inst);
      // The first of the driver goes in full; the act's value is the usual double.
      const std::vector<int32_t> expected =
          lean ? std::vector<int32_t>{0, 1, 0, c.takenAfter ? 1 : 0}
               : std::vector<int32_t>{0, 0, 0, 0};
      EXPECT_EQ(taken, expected) << what;
    }
    EXPECT_TRUE(seen[1] == seen[0]) << c.what << ": the lean entry's differs";
  }
}

// A completion that comes later than its request, or names another message, finds the driver
// of its own request only, and only once.
TEST_F(ComponentTest, DriverRequestCompletesByItsOwnMessageID) {
  initialise();
  uint32_t requestID = 0;
  engine.onSend = [&requestID](const Msg& m) {
    if (m.kind == 10) requestID = m.id;
  };
  engine.sent.clear();
  event(
      1, 304, false,
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>",
      std::vector<uint8_t>(8, 0));
  ASSERT_NE(requestID, 0u);
  engine.onSend = nullptr;
  const uint32_t other = requestID + 1000;
  lib->onComplete(inst, &other);
  EXPECT_TRUE(engine.ofKind(3).empty());  // still waiting for its value
  lib->onComplete(inst, &requestID);
  auto errors = engine.ofKind(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].t1,
            "[test.comp] test.comp: driving property temp is required but not present");
  lib->onComplete(inst, &requestID);
  EXPECT_EQ(engine.ofKind(3).size(), 1u);
}

// The event that sent a driver request waits until that request's own completion, whether it
// completes inside the send or later, and another event's requests leave it alone.
TEST_F(ComponentTest, AnEventWaitsUntilItsDriverRequestCompletes) {
  initialise();
  // The instance is the library's; its event machines are read through the inline accessors.
  auto& events = static_cast<TCropwellInstance*>(inst)->events();
  const auto waiting = [&events](int eventID) { return events.getEvent(eventID)->isWaiting(); };
  const char* const STEP =
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";
  uint32_t requestID = 0;
  engine.onSend = [&requestID](const Msg& m) {
    if (m.kind == 10) requestID = m.id;
  };
  event(1, 305, false, STEP, std::vector<uint8_t>(8, 0));
  ASSERT_NE(requestID, 0u);
  EXPECT_TRUE(waiting(1));
  EXPECT_FALSE(waiting(4));
  const uint32_t first = requestID, other = first + 1000;
  lib->onComplete(inst, &other);
  EXPECT_TRUE(waiting(1));
  lib->onComplete(inst, &first);
  EXPECT_FALSE(waiting(1));
  lib->onComplete(inst, &first);
  EXPECT_FALSE(waiting(1));

  // Answered and completed inside the send: nothing is left open.
  answerDriverRequests(12.0);
  engine.sent.clear();
  event(4, 306, false);
  EXPECT_EQ(engine.ofKind(3).size(), 0u);
  EXPECT_FALSE(waiting(4));
  event(1, 307, false, STEP, std::vector<uint8_t>(8, 0));
  EXPECT_FALSE(waiting(1));
  EXPECT_EQ(engine.ofKind(3).size(), 0u);

  // One left open by each of two events: each completion frees its own event only.
  engine.onSend = [&requestID](const Msg& m) {
    if (m.kind == 10) requestID = m.id;
  };
  event(1, 308, false, STEP, std::vector<uint8_t>(8, 0));
  const uint32_t ofTick = requestID;
  lib->onComplete(inst, &ofTick);
  EXPECT_FALSE(waiting(1));
  event(4, 309, false);
  const uint32_t ofNest = requestID;
  EXPECT_NE(ofNest, ofTick);
  EXPECT_TRUE(waiting(4));
  EXPECT_FALSE(waiting(1));
  lib->onComplete(inst, &ofNest);
  EXPECT_FALSE(waiting(4));
}

TEST_F(ComponentTest, IncompatibleDriverValueIsRefused) {
  initialise();
  engine.onSend = [this](const Msg& m) {
    if (m.kind != 10) return;
    const uint32_t driver = 1, provider = OTHER, size = 5;
    const uint8_t bytes[5] = {1, 0, 0, 0, 'x'};
    lib->onReturnValue(inst, &driver, &provider, "<type kind=\"string\"/>", bytes, &size);
    lib->onComplete(inst, &m.id);
  };
  engine.sent.clear();
  event(
      1, 303, true,
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>",
      std::vector<uint8_t>(8, 0));
  auto errors = engine.ofKind(3);
  ASSERT_GE(errors.size(), 1u);
  EXPECT_EQ(
      errors[0].t1,
      std::string("[test.comp] Type of value passed for driving variable temp is incompatible") +
          CRLF + "Error in doSetDriver()" + CRLF + "Property: 1");
}

TEST_F(ComponentTest, TypedDriverValueIsCheckedUnlessItsSerialCameWithTheTextBefore) {
  // A value whose type serial came from the same provider with the text accepted last is taken
  // as of that text; any other serial, and no serial, has its text checked, so that an
  // incompatible type is refused whatever came before it.
  initialise();
  static const char* const DOUBLE = "<type kind=\"double\" unit=\"oC\"/>";
  static const char* const STRING = "<type kind=\"string\"/>";
  struct Case {
    uint64_t serial;
    const char* type;
    bool refused;
  } cases[] = {
      {7, DOUBLE, false}, {7, DOUBLE, false}, {8, STRING, true},
      {0, STRING, true},  {0, DOUBLE, false}, {0, STRING, true},
      {9, DOUBLE, false}, {9, DOUBLE, false}, {10, STRING, true},
  };
  ASSERT_NE(lib->onReturnValueTyped, nullptr);
  uint32_t msgID = 320;
  for (const auto& c : cases) {
    engine.onSend = [this, &c](const Msg& m) {
      if (m.kind != 10) return;
      const uint32_t driver = 1, provider = OTHER;
      const bool isDouble = c.type == DOUBLE;
      const auto dbl = doubleBytes(21.5);
      const uint8_t str[5] = {1, 0, 0, 0, 'x'};
      const uint32_t size = isDouble ? 8 : 5;
      lib->onReturnValueTyped(inst, &driver, &provider, c.type, c.serial,
                              isDouble ? static_cast<const void*>(dbl.data()) : str, &size);
      lib->onComplete(inst, &m.id);
    };
    engine.sent.clear();
    event(1, msgID++, true,
          "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" "
          "kind=\"integer4\"/></type>",
          std::vector<uint8_t>(8, 0));
    const auto errors = engine.ofKind(3);
    std::size_t incompatible = 0;
    for (const auto& e : errors)
      if (e.t1.find("driving variable temp is incompatible") != std::string::npos) ++incompatible;
    EXPECT_EQ(incompatible, c.refused ? 1u : 0u) << c.serial << " " << c.type;
    if (!c.refused) {
      EXPECT_TRUE(errors.empty()) << c.serial << " " << errors[0].t1;
    }
  }
}

TEST_F(ComponentTest, TypedEventIsCheckedUnlessItsSerialCameWithTheTextBefore) {
  // As a driver's value: an event whose type serial came from the same publisher with the text
  // accepted last is taken as of that text, without looking at the text it comes with; any
  // other serial, and no serial, has its text checked.
  initialise();
  answerDriverRequests(20.0);
  static const char* const TICK =
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";
  static const char* const STRING = "<type kind=\"string\"/>";
  struct Case {
    uint64_t serial;
    const char* type;
    bool refused;
  } cases[] = {
      {7, TICK, false},  {7, TICK, false}, {7, STRING, false}, {8, STRING, true},
      {0, STRING, true}, {0, TICK, false}, {0, STRING, true},  {9, TICK, false},
      {9, TICK, false},  {10, STRING, true},
  };
  uint32_t msgID = 340;
  for (const auto& c : cases) {
    engine.sent.clear();
    const uint32_t id = 1, size = 8;
    const std::vector<uint8_t> data(8, 0);
    lib->onEventTyped(inst, ENGINE, OTHER, &id, &msgID, 1, c.type, c.serial, data.data(), &size);
    ++msgID;
    std::size_t incompatible = 0;
    for (const auto& e : engine.ofKind(3))
      if (e.t1.find("subscribed event tick is incompatible") != std::string::npos) ++incompatible;
    EXPECT_EQ(incompatible, c.refused ? 1u : 0u) << c.serial << " " << c.type;
    // Taken, the event ran: its driver request went out.
    EXPECT_EQ(engine.ofKind(10).size(), c.refused ? 0u : 1u) << c.serial << " " << c.type;
  }
}

// An event of the publisher and type serial of the one before is delivered as one checked in
// full: whatever comes with it or is pending (another type or publisher, an empty block, no
// message ID, tracing, a terminate, a handler that raises, the event still running), the same
// messages, reports, trace lines and event values follow as when every delivery is untyped.
TEST(TypedEventTest, DeliveredByItsSerialAsCheckedInFull) {
  static const char* const TICK =
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";
  static const char* const STRING = "<type kind=\"string\"/>";
  constexpr uint64_t SERIAL = 41;
  const std::vector<uint8_t> firstBlock = {1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> dayAndSec = {7, 0, 0, 0, 16, 14, 0, 0};  // day 7, second 3600
  enum Pending { NOTHING, TRACE, TERMINATE, RAISES, RUNNING };
  const struct {
    const char* what;
    uint32_t publisher;  // of the second delivery
    uint64_t serial;     // of the second delivery when typed
    const char* type;
    bool block;  // the second delivery has its block (else none)
    bool msgID;  // and its message ID (else a null pointer)
    Pending pending;
    int32_t day;         // the event's day after the second delivery
    std::size_t errors;  // errors sent by the second delivery (the terminate's own aside)
    bool completed;      // the second delivery's completion is sent
  } cases[] = {
      {"as before", OTHER, SERIAL, TICK, true, true, NOTHING, 7, 0, true},
      {"an empty block", OTHER, SERIAL, TICK, false, true, NOTHING, 1, 0, true},
      {"no message ID", OTHER, SERIAL, TICK, true, false, NOTHING, 7, 0, true},
      {"another publisher", OTHER + 1, SERIAL, TICK, true, true, NOTHING, 7, 0, true},
      // Refused before it runs: an error and no completion.
      {"another type", OTHER, SERIAL + 1, STRING, true, true, NOTHING, 1, 1, false},
      {"traced", OTHER, SERIAL, TICK, true, true, TRACE, 7, 0, true},
      {"a terminate pending", OTHER, SERIAL, TICK, true, true, TERMINATE, 1, 0, true},
      {"its handler raising", OTHER, SERIAL, TICK, true, true, RAISES, 7, 1, true},
      // The copy's step asks for the driver the running one still waits for: an error.
      {"delivered again while it runs", OTHER, SERIAL, TICK, true, true, RUNNING, 7, 1, true},
  };
  struct Seen {
    std::vector<std::tuple<int32_t, uint32_t, int32_t, int32_t, std::string, std::string,
                           std::vector<uint8_t>, int32_t>>
        sent;
    std::vector<std::string> trace;
    std::string out;
    int32_t day;
    bool operator==(const Seen&) const = default;
  };
  for (const auto& c : cases) {
    Seen seen[2];
    for (bool typed : {false, true}) {
      const std::string what = std::string(c.what) + (typed ? ", typed" : ", untyped");
      RecordingEngine engine;
      engine.takeRequestsInOneCall(true);
      ComponentLibrary lib(COMP_PATH);
      void* inst = nullptr;
      char type[33], author[33], version[33];
      ASSERT_EQ(lib.createInstance(engine.wrapperID(), &inst, type, author, version), 1);
      lib.onInitialise(inst, ENGINE, ME, 11, 1, "test.comp", ELEMENT);
      lib.onInitialise(inst, ENGINE, ME, 12, 2, "test.comp", ELEMENT);
      const uint32_t tick = 1;
      const auto deliver = [&](uint32_t publisher, uint64_t serial, const char* ddml,
                               const std::vector<uint8_t>* data, const uint32_t* msgID) {
        const uint32_t size = data ? static_cast<uint32_t>(data->size()) : 0;
        const void* bytes = data ? data->data() : nullptr;
        if (typed)
          lib.onEventTyped(inst, ENGINE, publisher, &tick, msgID, 1, ddml, serial, bytes, &size);
        else
          lib.onEvent(inst, ENGINE, publisher, &tick, msgID, 1, ddml, bytes, &size);
      };
      bool again = false;
      double temp = 20.0;
      engine.onSend = [&](const Msg& m) {
        if (m.kind != 10) return;
        if (again) {
          // The tick once more from inside its own step: it runs on a copy of its table.
          again = false;
          const uint32_t inner = 610;
          deliver(c.publisher, c.serial, c.type, &dayAndSec, &inner);
        }
        const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER, size = 8;
        const auto bytes = doubleBytes(temp);
        lib.onReturnValue(inst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>",
                          bytes.data(), &size);
        if (!m.oneCall) lib.onComplete(inst, &m.id);
      };
      const uint32_t firstID = 600, secondID = 601;
      deliver(OTHER, SERIAL, TICK, &firstBlock, &firstID);
      ASSERT_TRUE(engine.ofKind(3).empty()) << what << ": " << engine.ofKind(3)[0].t1;
      auto& comp = *static_cast<TCropwellInstance*>(inst);
      switch (c.pending) {
        case TRACE:
          comp.trace().setDoTrace(true);
          break;
        case TERMINATE:
          lib.onTerminate(inst, ENGINE, 77);
          break;
        case RAISES:
          temp = -200.0;
          break;
        case RUNNING:
          again = true;
          break;
        case NOTHING:
          break;
      }
      engine.sent.clear();
      testing::internal::CaptureStdout();
      deliver(c.publisher, c.serial, c.type, c.block ? &dayAndSec : nullptr,
              c.msgID ? &secondID : nullptr);
      Seen& s = seen[typed ? 1 : 0];
      s.out = testing::internal::GetCapturedStdout();
      for (const std::string& line : comp.trace().lines())
        if (!line.empty() && line.rfind("Trace started ", 0) != 0) s.trace.push_back(line);
      for (const Msg& m : engine.sent)
        s.sent.emplace_back(m.kind, m.dest, m.p1, m.p2, m.t1, m.t2, m.value, m.toAck);
      const TEventInfo* e = comp.getEventInfo(1);
      s.day = e ? static_cast<int32_t>(e->getFieldByName("day")->asInteger()) : -1;
      lib.deleteInstance(&inst);

      EXPECT_EQ(s.day, c.day) << what;
      // Each delivery asking for one gets its completion, whatever else happened.
      std::size_t completions = 0;
      for (const Msg& m : engine.sent)
        if (m.kind == 5 && m.p1 == static_cast<int32_t>(c.msgID ? secondID : 0)) ++completions;
      EXPECT_EQ(completions, c.completed ? 1u : 0u) << what;
      std::size_t errors = 0;
      for (const Msg& m : engine.sent)
        if (m.kind == 3 && m.t1 != "[test.comp] Terminate called") ++errors;
      EXPECT_EQ(errors, c.errors) << what;
      EXPECT_EQ(s.trace.empty(), c.pending != TRACE) << what;
    }
    EXPECT_TRUE(seen[1] == seen[0]) << c.what << ": typed differs from untyped";
  }
}

TEST_F(ComponentTest, EventsPublishedTogetherGoInAsFewCallsAsTheWrapperTakes) {
  // first, second, report, first, second: those of blocks held beside their values go in calls
  // of publishSeveral, each call from the first left over; report, whose value is made as it
  // is published, and any one the wrapper leaves go as sendPublishEvent sends each. The
  // publications are the same, in the same order, however they went.
  struct Case {
    const char* what;
    bool registered;
    bool several;  // the wrapper has publishSeveral
    int32_t most;  // it takes at most so many a call; -1: it cannot
    const char* how;  // of each publication: s several, t typed, p passed
    int calls;
  } cases[] = {
      {"all it is given", true, true, 64, "sstss", 2},
      {"one a call", true, true, 1, "sttst", 2},
      {"cannot", true, true, -1, "ttttt", 1},
      {"no such function", true, false, 64, "ttttt", 0},
      {"not registered yet", false, true, 64, "ppppp", 0},
  };
  const int32_t order[] = {11, 12, 3, 11, 12};
  lib->deleteInstance(&inst);
  for (const auto& c : cases) {
    char type[33], author[33], version[33];
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    engine.takePublicationsTyped(true);
    engine.takePublicationsSeveral(c.several, c.most);
    engine.severalCalls = 0;
    if (c.registered) initialise();
    engine.sent.clear();
    event(10, 360, false);
    ASSERT_EQ(engine.sent.size(), 5u) << c.what;
    for (std::size_t i = 0; i < 5; ++i) {
      const Msg& m = engine.sent[i];
      const char how = c.how[i];
      EXPECT_EQ(m.kind, 18) << c.what << " " << i;
      EXPECT_EQ(m.p1, order[i]) << c.what << " " << i;
      EXPECT_EQ(m.toAck, 0) << c.what << " " << i;
      EXPECT_EQ(m.several, how == 's') << c.what << " " << i;
      EXPECT_EQ(m.typed, how != 'p') << c.what << " " << i;
      if (order[i] == 3)
        EXPECT_EQ(m.value, doubleBytes(4.5)) << c.what;
      else
        EXPECT_TRUE(m.value.empty()) << c.what << " " << i;
    }
    EXPECT_EQ(engine.severalCalls, c.calls) << c.what;
    lib->deleteInstance(&inst);
  }
  engine.takePublicationsSeveral(false);
  engine.takePublicationsTyped(false);
  char type[33], author[33], version[33];
  ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
}

TEST_F(ComponentTest, AStepsPublicationsAreHandedOverOnlyAsTheyWouldBeSentTogether) {
  // handover hands first and second over for each step, or with true first and report, whose
  // value is made as it is published. Only events that sendPublishEvents would send in calls of
  // publishSeveral are handed over, each with its held block's size; a wrapper that cannot take
  // them is not asked again.
  struct Case {
    const char* what;
    bool registered;
    bool withReport;
    int32_t answer;  // the wrapper's; 2: it has no such function
    std::vector<int32_t> asked;  // the events of its calls, one after the other
    const char* found;
  } cases[] = {
      {"taken", true, false, 1, {11, 12, 11, 12}, "handed over"},
      {"refused", true, false, 0, {11, 12, 11, 12}, "kept"},
      {"cannot", true, false, -1, {11, 12}, "kept"},
      {"no such function", true, false, 2, {}, "kept"},
      {"not registered yet", false, false, 1, {}, "kept"},
      {"a value made as it is published", true, true, 1, {}, "kept"},
  };
  lib->deleteInstance(&inst);
  for (const auto& c : cases) {
    char type[33], author[33], version[33];
    engine.takePublicationsTyped(true);
    engine.takePublicationsSeveral(true);
    engine.takeEachStep(c.answer != 2, c.answer);
    engine.eachStep.clear();
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    if (c.registered) initialise();
    engine.sent.clear();
    const std::vector<uint8_t> flag = {static_cast<uint8_t>(c.withReport ? 1 : 0)};
    for (uint32_t msgID : {370u, 371u}) event(13, msgID, false, "<type kind=\"boolean\"/>", flag);
    std::vector<int32_t> asked;
    for (const auto& call : engine.eachStep) {
      EXPECT_EQ(call.subscription, 13) << c.what;
      EXPECT_EQ(call.sizes, std::vector<uint32_t>(call.events.size(), 0u)) << c.what;
      asked.insert(asked.end(), call.events.begin(), call.events.end());
    }
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(asString(query(13).value), c.found) << c.what;
    // Handing over sends nothing of its own.
    EXPECT_TRUE(engine.ofKind(18).empty()) << c.what;
    lib->deleteInstance(&inst);
  }
  engine.takeEachStep(false);
  engine.takePublicationsSeveral(false);
  engine.takePublicationsTyped(false);
  char type[33], author[33], version[33];
  ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
}

TEST_F(ComponentTest, PublicationOfARegisteredEventGoesAsOfItsTypeWhereTheWrapperTakesIt) {
  // A publication asking no completion, of an event registered with its own type text, is sent
  // through publishTyped; one the engine does not take (0) is passed as usual, as is every one
  // once the engine has said it cannot (-1), and every one of an event not registered yet. One
  // asking a completion is built and sent as before.
  struct Case {
    bool registered;  // initialised before the publications
    int32_t answer;
    bool typed;       // the second publication of done went typed
    int typedCalls;   // over both
  } cases[] = {
      {true, 1, true, 2},
      {true, 0, false, 2},
      {true, -1, false, 1},
      {false, 1, false, 0},
  };
  lib->deleteInstance(&inst);
  for (const auto& c : cases) {
    const std::string what = std::string(c.registered ? "registered" : "unregistered") +
                             " answer " + std::to_string(c.answer);
    char type[33], author[33], version[33];
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    engine.takePublicationsTyped(true, c.answer);
    engine.typedCalls = 0;
    if (c.registered) initialise();
    for (const uint32_t msgID : {350u, 351u}) {
      engine.sent.clear();
      event(6, msgID, false);
      ASSERT_EQ(engine.sent.size(), 2u) << what;
      const Msg& report = engine.sent[0];
      EXPECT_EQ(report.kind, 18) << what;
      EXPECT_EQ(report.p1, 3) << what;
      EXPECT_EQ(report.toAck, 1) << what;
      EXPECT_TRUE(report.built) << what;
      EXPECT_FALSE(report.typed) << what;
      const Msg& done = engine.sent[1];
      EXPECT_EQ(done.kind, 18) << what;
      EXPECT_EQ(done.p1, 2) << what;
      EXPECT_EQ(done.toAck, 0) << what;
      EXPECT_TRUE(done.value.empty()) << what;
      EXPECT_EQ(done.typed, c.typed) << what;
      EXPECT_EQ(done.t1, c.typed ? "" : "<type/>") << what;
    }
    EXPECT_EQ(engine.typedCalls, c.typedCalls) << what;
    lib->deleteInstance(&inst);
  }
  engine.takePublicationsTyped(false);
  char type[33], author[33], version[33];
  ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
}

TEST_F(ComponentTest, APublicationTheOneCallDoesNotTakeIsPassedWithItsTextAndValue) {
  // many publishes first, second, report (its value made as it is published), first, second,
  // each on its own here. One the engine does not take in one call of its type (0), or every one
  // once it has said it cannot (-1), is passed as usual with its type text and value.
  struct Case {
    const char* what;
    int32_t answer;
    bool typed;
    int typedCalls;
  } cases[] = {
      {"taken", 1, true, 5},
      {"not taken", 0, false, 5},
      {"cannot", -1, false, 1},
  };
  const int32_t order[] = {11, 12, 3, 11, 12};
  lib->deleteInstance(&inst);
  for (const auto& c : cases) {
    char type[33], author[33], version[33];
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    engine.takePublicationsTyped(true, c.answer);
    engine.typedCalls = 0;
    initialise();
    engine.sent.clear();
    event(10, 380, false);
    ASSERT_EQ(engine.sent.size(), 5u) << c.what;
    for (std::size_t i = 0; i < 5; ++i) {
      const Msg& m = engine.sent[i];
      EXPECT_EQ(m.kind, 18) << c.what << " " << i;
      EXPECT_EQ(m.p1, order[i]) << c.what << " " << i;
      EXPECT_EQ(m.toAck, 0) << c.what << " " << i;
      EXPECT_FALSE(m.built) << c.what << " " << i;
      EXPECT_EQ(m.typed, c.typed) << c.what << " " << i;
      if (order[i] == 3) {
        EXPECT_EQ(m.value, doubleBytes(4.5)) << c.what;
        EXPECT_EQ(m.t1.find("double") != std::string::npos, !c.typed) << c.what << " " << m.t1;
      } else {
        EXPECT_TRUE(m.value.empty()) << c.what << " " << i;
        EXPECT_EQ(m.t1, c.typed ? "" : "<type/>") << c.what << " " << i;
      }
    }
    EXPECT_EQ(engine.typedCalls, c.typedCalls) << c.what;
    lib->deleteInstance(&inst);
  }
  engine.takePublicationsTyped(false);
  char type[33], author[33], version[33];
  ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
}

TEST_F(ComponentTest, AnEventsCompletionGoesToItsSenderOnceItHasEnded) {
  // tick asks for temp (in one call) and publishes done in its second state, which raises for a
  // temperature below -100; publish runs one state. Delivered with its text or by its type's
  // serial (the second of the same serial goes the usual way), an event asking a completion ends
  // with exactly one, to its sender with its message ID, after all else it sent, even when a
  // step raised; one asking none gets none.
  static const char* const TICK =
      "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";
  struct Case {
    const char* what;
    uint32_t event;
    bool typed;
    bool ack;
    double temp;
    std::size_t before;  // messages sent before the completion
  } cases[] = {
      {"tick", 1, false, true, 20.0, 2},          {"tick typed", 1, true, true, 20.0, 2},
      {"tick, no completion", 1, true, false, 20.0, 2},
      {"tick raising", 1, false, true, -200.0, 2}, {"tick typed raising", 1, true, true, -200.0, 2},
      {"publish", 6, false, true, 0.0, 2},        {"publish typed", 6, true, true, 0.0, 2},
      {"publish, no completion", 6, false, false, 0.0, 2},
  };
  initialise();
  engine.takeRequestsInOneCall(true);
  double temp = 0.0;
  engine.onSend = [this, &temp](const Msg& m) {
    if (m.kind != 10) return;
    const uint32_t driver = static_cast<uint32_t>(m.p1), provider = OTHER;
    const auto bytes = doubleBytes(temp);
    const uint32_t size = 8;
    lib->onReturnValue(inst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>",
                       bytes.data(), &size);
    if (!m.oneCall) lib->onComplete(inst, &m.id);
  };
  uint32_t msgID = 390;
  for (const auto& c : cases) {
    temp = c.temp;
    const char* type = c.event == 1 ? TICK : "<type/>";
    const std::vector<uint8_t> data(c.event == 1 ? 8 : 0, 0);
    const uint32_t size = static_cast<uint32_t>(data.size());
    // Typed, twice: the first is checked in full, the second taken by its serial.
    for (int round = 0; round < (c.typed ? 2 : 1); ++round) {
      engine.sent.clear();
      ++msgID;
      if (c.typed)
        lib->onEventTyped(inst, ENGINE, OTHER, &c.event, &msgID, c.ack ? 1 : 0, type, 77,
                          data.empty() ? nullptr : data.data(), &size);
      else
        event(c.event, msgID, c.ack, type, data);
      const auto completions = engine.ofKind(5);
      const std::string what = std::string(c.what) + " " + std::to_string(round);
      if (!c.ack) {
        EXPECT_TRUE(completions.empty()) << what;
        continue;
      }
      ASSERT_EQ(completions.size(), 1u) << what;
      const Msg& last = engine.sent.back();
      EXPECT_EQ(last.kind, 5) << what;
      EXPECT_EQ(last.dest, ENGINE) << what;
      EXPECT_EQ(last.p1, static_cast<int32_t>(msgID)) << what;
      EXPECT_EQ(engine.sent.size(), c.before + 1) << what;
      // Only a raising step reports an error, before the completion.
      EXPECT_EQ(engine.ofKind(3).size(), c.temp < -100 ? 1u : 0u) << what;
    }
  }
}

TEST_F(ComponentTest, NestedDriverRequestIsRefused) {
  initialise();
  engine.onSend = nullptr;  // the first request is never completed
  engine.sent.clear();
  event(4, 310, true);
  ASSERT_EQ(engine.sent.size(), 3u);
  EXPECT_EQ(engine.sent[0].kind, 10);
  const Msg& err = engine.sent[1];
  EXPECT_EQ(err.kind, 3);
  EXPECT_EQ(err.p1, 1);
  EXPECT_EQ(err.t1, std::string("[test.comp] Attempt to nest requests for driving property temp") +
                        CRLF + "Error in doEvent()" + CRLF + "Event: 4: nest");
  // The event still ends with the completion it owes, and nothing was left built unsent.
  EXPECT_EQ(engine.sent[2].kind, 5);
  EXPECT_EQ(engine.sent[2].p1, 310);
  EXPECT_EQ(engine.unsentBuilt(), 0);
}

TEST_F(ComponentTest, EventWaitsOnItsQueryAnswer) {
  initialise();
  engine.onSend = [this](const Msg& m) {
    if (m.kind != 19) return;
    const uint32_t owner = 8, entity = 3;
    const int32_t kind = 1;
    lib->onReturnInfo(inst, &m.id, &owner, &entity, "farm.rain", "<type kind=\"double\"/>", &kind);
    lib->onComplete(inst, &m.id);
  };
  engine.sent.clear();
  event(5, 320, true);
  ASSERT_EQ(engine.sent.size(), 2u);
  EXPECT_EQ(engine.sent[0].kind, 19);
  EXPECT_EQ(engine.sent[0].p1, 1);
  EXPECT_EQ(engine.sent[0].t1, "rain");
  EXPECT_EQ(engine.sent[0].toAck, 1);
  EXPECT_EQ(engine.sent[1].kind, 5);
  engine.onSend = nullptr;
  EXPECT_EQ(asString(query(13).value), "rain=farm.rain owner 8 entity 3 kind 1");

  // An answer to a query nobody asked is reported.
  engine.sent.clear();
  const uint32_t bogus = 4242, owner = 8, entity = 3;
  const int32_t kind = 1;
  lib->onReturnInfo(inst, &bogus, &owner, &entity, "x", "<type/>", &kind);
  ASSERT_EQ(engine.sent.size(), 1u);
  EXPECT_EQ(engine.sent[0].t1, std::string("[test.comp] Stored query information not found.") +
                                   CRLF + "Error in doInfoReturned()" + CRLF + "Entity: 3");
}

TEST_F(ComponentTest, PublishWithAndWithoutAcknowledgement) {
  initialise();
  engine.sent.clear();
  event(6, 330, false);
  ASSERT_EQ(engine.sent.size(), 2u);
  const Msg& report = engine.sent[0];
  EXPECT_EQ(report.kind, 18);
  EXPECT_EQ(report.p1, 3);
  EXPECT_EQ(report.p2, 1);
  EXPECT_EQ(report.toAck, 1);
  EXPECT_EQ(report.t1, "<type kind=\"double\" unit=\"\"/>");
  EXPECT_DOUBLE_EQ(asDouble(report.value), 3.5);
  const Msg& done = engine.sent[1];
  EXPECT_EQ(done.kind, 18);
  EXPECT_EQ(done.p1, 2);
  EXPECT_EQ(done.p2, 0);
  EXPECT_EQ(done.toAck, 0);
  EXPECT_EQ(done.t1, "<type/>");
  EXPECT_TRUE(done.value.empty());
  EXPECT_NE(report.id, done.id);
}

struct FailureCase {
  const char* what;
  std::function<void(ComponentTest&)> act;
  std::string text;
};

TEST_F(ComponentTest, HandlerFailuresAreFatalErrorsNamingTheHandler) {
  initialise();
  const uint32_t size8 = 8;
  const auto rate = doubleBytes(1.0);
  const FailureCase cases[] = {
      {"unknown property",
       [](ComponentTest& t) { t.lib->onQueryValue(t.inst, 99, OTHER, 901, OTHER); },
       std::string("[test.comp] Attempt to read undefined property (ID: 99)") + CRLF +
           "Error in doQueryProperty(). Property: 99"},
      {"unknown event", [](ComponentTest& t) { t.event(42, 902, true); },
       std::string("[test.comp] No event registered for 42") + CRLF + "Error in doEvent()" + CRLF +
           "Event: 42: "},
      {"write to read-only",
       [&](ComponentTest& t) {
         t.lib->onSetValue(t.inst, 903, OTHER, 10, "<type kind=\"integer4\"/>", rate.data(),
                           &size8);
       },
       std::string("[test.comp] Attempt to write to read-only property \"ticks\"") + CRLF +
           "Error in doResetProperty()" + CRLF + "Property: 10"},
      {"write of wrong type",
       [](ComponentTest& t) {
         const uint8_t s[6] = {2, 0, 0, 0, 'n', 'o'};
         const uint32_t n = 6;
         t.lib->onSetValue(t.inst, 904, OTHER, 9, "<type kind=\"string\"/>", s, &n);
       },
       std::string("[test.comp] Attempt to write value of wrong type to property \"rate\"") + CRLF +
           "Error in doResetProperty()" + CRLF + "Property: 9"},
      {"event of wrong type",
       [](ComponentTest& t) {
         t.event(1, 905, false, "<type kind=\"string\"/>", {0, 0, 0, 0});
       },
       std::string("[test.comp] Type of value passed for subscribed event tick is incompatible") +
           CRLF + "Error in doEvent()" + CRLF + "Event: 1: tick"},
  };
  for (const auto& c : cases) {
    engine.sent.clear();
    c.act(*this);
    auto errors = engine.ofKind(3);
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_EQ(errors[0].t1, c.text) << c.what;
    EXPECT_EQ(errors[0].p1, 1) << c.what;
    EXPECT_TRUE(engine.ofKind(25).empty()) << c.what;
  }
  // Failed set requests are answered as refused as well.
  for (const auto& m : engine.ofKind(24)) EXPECT_EQ(m.p2, 0);
}

TEST_F(ComponentTest, SetRequestsAreAnswered) {
  initialise();
  engine.sent.clear();
  const auto bytes = doubleBytes(12.25);
  const uint32_t size = 8;
  lib->onSetValue(inst, 910, OTHER, 9, "<type kind=\"double\" unit=\"kg/ha\"/>", bytes.data(),
                  &size);
  ASSERT_EQ(engine.sent.size(), 1u);
  EXPECT_EQ(engine.sent[0].kind, 24);
  EXPECT_EQ(engine.sent[0].dest, OTHER);
  EXPECT_EQ(engine.sent[0].p1, 910);
  EXPECT_EQ(engine.sent[0].p2, 1);
  EXPECT_DOUBLE_EQ(asDouble(query(9).value), 12.25);

  // A writer with another type text is checked again, and an integer converts.
  engine.sent.clear();
  const int32_t four = 4;
  const uint32_t size4 = 4;
  lib->onSetValue(inst, 911, OTHER, 9, "<type kind=\"integer4\" unit=\"kg/ha\"/>", &four, &size4);
  ASSERT_EQ(engine.ofKind(24).size(), 1u);
  EXPECT_EQ(engine.ofKind(24)[0].p2, 1);
  EXPECT_DOUBLE_EQ(asDouble(query(9).value), 4.0);

  // A block shorter than its type is refused, never read past its size.
  engine.sent.clear();
  const uint32_t short3 = 3;
  lib->onSetValue(inst, 912, OTHER, 9, "<type kind=\"double\" unit=\"kg/ha\"/>", bytes.data(),
                  &short3);
  ASSERT_EQ(engine.ofKind(24).size(), 1u);
  EXPECT_EQ(engine.ofKind(24)[0].p2, 0);
  EXPECT_EQ(engine.ofKind(3).size(), 1u);
}

TEST_F(ComponentTest, TerminateWaitsForTheRunningEvent) {
  initialise();
  engine.onSend = [this](const Msg& m) {
    if (m.kind == 19) lib->onTerminate(inst, ENGINE, 77);  // arrives during the event's step
  };
  engine.sent.clear();
  event(5, 340, true);
  std::vector<std::pair<int32_t, int32_t>> seen;
  for (const auto& m : engine.sent) seen.push_back({m.kind, m.p1});
  // The query, the event's completion, then Terminate (which says so) and the terminate's
  // completion, in that order.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, 19);
  EXPECT_EQ(seen[1], (std::pair<int32_t, int32_t>{5, 340}));
  EXPECT_EQ(engine.sent[2].kind, 3);
  EXPECT_EQ(engine.sent[2].t1, "[test.comp] Terminate called");
  EXPECT_EQ(engine.sent[2].p1, 0);
  EXPECT_EQ(seen[3], (std::pair<int32_t, int32_t>{5, 77}));
  EXPECT_EQ(engine.sent[3].dest, ENGINE);

  // After the terminate, an event does not run but still gets the completion it asks for.
  engine.onSend = nullptr;
  engine.sent.clear();
  event(1, 341, true, "<type/>");
  ASSERT_EQ(engine.sent.size(), 1u);
  EXPECT_EQ(engine.sent[0].kind, 5);
  EXPECT_EQ(engine.sent[0].p1, 341);
}

TEST_F(ComponentTest, TerminateWithNothingRunningCompletesAtOnce) {
  initialise();
  engine.sent.clear();
  lib->onTerminate(inst, ENGINE, 78);
  ASSERT_EQ(engine.sent.size(), 2u);
  EXPECT_EQ(engine.sent[0].t1, "[test.comp] Terminate called");
  EXPECT_EQ(engine.sent[1].kind, 5);
  EXPECT_EQ(engine.sent[1].p1, 78);
}

TEST_F(ComponentTest, StageOneFailureIsReportedAtEveryLaterStage) {
  const char* bad =
      "<component name=\"test.comp\" active=\"T\"><initdata><![CDATA[<initsection>"
      "<init name=\"nosuch\" "
      "kind=\"double\"><val>1</val></init></initsection>]]></initdata></component>";
  lib->onInitialise(inst, ENGINE, ME, 21, 1, "test.comp", bad);
  EXPECT_TRUE(engine.ofKind(3).empty());
  ASSERT_EQ(engine.ofKind(5).size(), 1u);
  for (int stage : {2, 3}) {
    engine.sent.clear();
    lib->onInitialise(inst, ENGINE, ME, 21 + static_cast<uint32_t>(stage), stage, "test.comp", bad);
    ASSERT_EQ(engine.sent.size(), 2u) << stage;
    EXPECT_EQ(engine.sent[0].t1, std::string("[test.comp] Invalid ID code in initProperty") + CRLF +
                                     "Error in doInitialise() at stage 1");
    EXPECT_EQ(engine.sent[1].kind, 5);
    EXPECT_EQ(engine.sent[1].p1, 21 + stage);
  }
}

TEST_F(ComponentTest, AValueGivenBackIsTheReplyTheQueryWouldSend) {
  // onQueryValueBlock gives back, and sends no message for, what onQueryValue sends as its one
  // value reply; a query answered otherwise (the state property's reply, an unknown property's
  // error) sends the same messages either way and gives nothing back.
  initialise();
  struct Case {
    uint32_t property;
    bool given;
  } cases[] = {{0, true}, {4, true}, {9, true}, {10, true}, {12, true}, {5, false}, {99, false}};
  ASSERT_NE(lib->onQueryValueBlock, nullptr);
  for (const auto& c : cases) {
    engine.sent.clear();
    lib->onQueryValue(inst, c.property, OTHER, 900, OTHER);
    const std::vector<Msg> sent = engine.sent;
    engine.sent.clear();
    const char* type = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
    const int32_t given =
        lib->onQueryValueBlock(inst, c.property, OTHER, 900, OTHER, &type, &data, &size);
    // Every property answered so is registered, and its reply is of the registered type.
    EXPECT_EQ(given, c.given ? 2 : 0) << c.property;
    if (c.given) {
      ASSERT_EQ(sent.size(), 1u) << c.property;
      EXPECT_EQ(sent[0].kind, 25) << c.property;
      EXPECT_EQ(sent[0].dest, OTHER) << c.property;
      EXPECT_EQ(sent[0].p1, 900) << c.property;
      EXPECT_TRUE(engine.sent.empty()) << c.property;
      ASSERT_NE(type, nullptr) << c.property;
      EXPECT_EQ(type, sent[0].t1) << c.property;
      const auto* bytes = static_cast<const uint8_t*>(data);
      EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), sent[0].value) << c.property;
    } else {
      ASSERT_EQ(engine.sent.size(), sent.size()) << c.property;
      for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(engine.sent[i].kind, sent[i].kind) << c.property;
        EXPECT_EQ(engine.sent[i].t1, sent[i].t1) << c.property;
        EXPECT_EQ(engine.sent[i].value, sent[i].value) << c.property;
      }
    }
  }
}

TEST_F(ComponentTest, AValueHeldInPlaceIsGivenAsItsQueryWouldGiveIt) {
  // rate is held in place once read, until it is written: onQueryHeld then gives what
  // onQueryValueBlock gives back, and reads and sends nothing; anything else (not read yet, held
  // then dropped, a property never held, the state property, an unknown one, a handle that is no
  // instance) it leaves to onQueryValueBlock.
  initialise();
  ASSERT_NE(lib->onQueryHeld, nullptr);
  struct Case {
    const char* what;
    void (*before)(ComponentTest&);
    uint32_t property;
    bool held;
    double rate;  // the value given, when held
    int stood;    // the standing answer given last stands still (-1: none given yet)
  } cases[] = {
      {"not read yet", [](ComponentTest&) {}, 9, false, 0, -1},
      {"read", [](ComponentTest& t) { t.query(9); }, 9, true, 7.5, -1},
      {"asked again", [](ComponentTest&) {}, 9, true, 7.5, 1},
      {"dropped as it is written", [](ComponentTest& t) { t.setRate(12.25); }, 9, false, 0, 0},
      {"read again", [](ComponentTest& t) { t.query(9); }, 9, true, 12.25, 0},
      {"never held", [](ComponentTest& t) { t.query(10); }, 10, false, 0, -1},
      {"the state property", [](ComponentTest&) {}, 0, false, 0, -1},
      {"unknown", [](ComponentTest&) {}, 99, false, 0, -1},
  };
  ASSERT_NE(lib->onQueryHeldStanding, nullptr);
  VdnHeldReply last{};  // the standing answer given last
  for (const auto& c : cases) {
    c.before(*this);
    if (c.stood >= 0) {
      ASSERT_NE(last.heldChanges, nullptr) << c.what;
      EXPECT_EQ(*last.heldChanges == last.heldChangesAt, c.stood == 1) << c.what;
    }
    engine.sent.clear();
    const VdnHeldReply* held = lib->onQueryHeld(inst, c.property);
    EXPECT_TRUE(engine.sent.empty()) << c.what;
    EXPECT_EQ(held != nullptr, c.held) << c.what;
    const VdnHeldReply* standing = lib->onQueryHeldStanding(inst, c.property);
    EXPECT_TRUE(engine.sent.empty()) << c.what;
    EXPECT_EQ(standing != nullptr, c.held) << c.what;
    if (!held || !standing) continue;
    const VdnHeldReply got = *held;
    EXPECT_EQ(standing->szDDML, got.szDDML) << c.what;
    EXPECT_EQ(standing->valPtr, got.valPtr) << c.what;
    EXPECT_EQ(standing->valSize, got.valSize) << c.what;
    EXPECT_EQ(standing->asRegistered, got.asRegistered) << c.what;
    ASSERT_NE(standing->heldChanges, nullptr) << c.what;
    EXPECT_EQ(*standing->heldChanges, standing->heldChangesAt) << c.what;
    last = *standing;
    const char* type = nullptr;
    const void* data = nullptr;
    uint32_t size = 0;
    const int32_t given =
        lib->onQueryValueBlock(inst, c.property, OTHER, 900, OTHER, &type, &data, &size);
    EXPECT_TRUE(engine.sent.empty()) << c.what;
    EXPECT_EQ(given, got.asRegistered ? 2 : 1) << c.what;
    EXPECT_EQ(got.szDDML, type) << c.what;
    EXPECT_EQ(got.valPtr, data) << c.what;
    ASSERT_EQ(got.valSize, size) << c.what;
    const auto* bytes = static_cast<const uint8_t*>(got.valPtr);
    EXPECT_EQ(asDouble({bytes, bytes + got.valSize}), c.rate) << c.what;
  }
  int other = 0;
  EXPECT_EQ(lib->onQueryHeld(&other, 9), nullptr);
  EXPECT_EQ(lib->onQueryHeldStanding(&other, 9), nullptr);
}

TEST_F(ComponentTest, StateHoldsTheInitSection) {
  initialise();
  const std::string state = asString(query(5).value);
  EXPECT_EQ(state.rfind("<component name=\"test.comp\" active=\"T\">\r\n<executable name=\"", 0),
            0u)
      << state;
  EXPECT_NE(state.find("<![CDATA[\r\n<initsection>\r\n"), std::string::npos) << state;
  EXPECT_NE(state.find("  <init name=\"site_name\" kind=\"string\">\r\n    <val>North &amp; "
                       "South</val>\r\n  </init>\r\n"),
            std::string::npos)
      << state;
  EXPECT_NE(state.find("<val>7.5</val>"), std::string::npos) << state;
  const std::string tail = "</initsection>\r\n]]>\r\n</initdata>\r\n</component>\r\n";
  ASSERT_GT(state.size(), tail.size());
  EXPECT_EQ(state.substr(state.size() - tail.size()), tail);
}

TEST_F(ComponentTest, LiveRegistrationAndInternalEvents) {
  initialise();
  engine.sent.clear();
  event(7, 350, false);
  struct Expect {
    int32_t kind, p1, p2;
    const char* t1;
  };
  const Expect expected[] = {
      {22, 2, 14, "extra"},  // registered at once
      {8, 2, 14, ""},        // replaced: the old one goes first (as a property, kind 2)
      {22, 4, 14, "extra"}, {22, 1, 3, "wind"},
      {8, 1, 3, ""},        {3, 1, 0, "[test.comp] Invalid attempt to generate internal event #1"},
  };
  ASSERT_EQ(engine.sent.size(), sizeof expected / sizeof expected[0]);
  for (size_t i = 0; i < engine.sent.size(); ++i) {
    EXPECT_EQ(engine.sent[i].kind, expected[i].kind) << i;
    EXPECT_EQ(engine.sent[i].p1, expected[i].p1) << i;
    EXPECT_EQ(engine.sent[i].p2, expected[i].p2) << i;
    EXPECT_EQ(engine.sent[i].t1, expected[i].t1) << i;
  }
  EXPECT_EQ(asString(query(13).value), "internal done");
}

TEST_F(ComponentTest, FatalErrorEventEndsTheSimulationWhenCompleted) {
  initialise();
  engine.onSend = [this](const Msg& m) {
    if (m.kind == 18 && m.p1 == 0) lib->onComplete(inst, &m.id);
  };
  for (bool fatal : {false, true}) {
    engine.sent.clear();
    event(8, 360, false, "<type kind=\"boolean\"/>", {static_cast<uint8_t>(fatal)});
    ASSERT_GE(engine.sent.size(), 1u) << fatal;
    const Msg& pub = engine.sent[0];
    EXPECT_EQ(pub.kind, 18);
    EXPECT_EQ(pub.toAck, 1);
    // fatal (1 byte), then the message as a 4-byte count and its bytes.
    ASSERT_EQ(pub.value.size(), 1u + 4u + 8u);
    EXPECT_EQ(pub.value[0], fatal ? 1 : 0);
    EXPECT_EQ(engine.ofKind(32).size(), fatal ? 1u : 0u) << fatal;
  }
}

TEST(ComponentLibraryExports, IdentityBuffersAreCutAt32Characters) {
  ComponentLibrary lib(COMP_PATH);
  RecordingEngine engine;
  char type[40], author[40], version[40];
  std::memset(type, '#', sizeof type);
  std::memset(author, '#', sizeof author);
  std::memset(version, '#', sizeof version);
  void* inst = nullptr;
  ASSERT_EQ(lib.createInstance(engine.wrapperID(), &inst, type, author, version), 1);
  EXPECT_STREQ(type, std::string("FrameworkTestComponentWithALongTypeName").substr(0, 32).c_str());
  EXPECT_STREQ(author, "Halvo framework developers, Canb");
  EXPECT_STREQ(version, "1.0");
  EXPECT_EQ(type[33], '#');
  EXPECT_EQ(author[33], '#');
  EXPECT_EQ(version[4], '#');
  lib.deleteInstance(&inst);
  EXPECT_EQ(inst, nullptr);
  // Unknown handles are ignored.
  int notAnInstance = 0;
  void* bogus = &notAnInstance;
  lib.onTerminate(bogus, 1, 1);
  lib.deleteInstance(&bogus);
  EXPECT_EQ(bogus, nullptr);
  EXPECT_TRUE(engine.sent.empty());
}

// Handles are checked against the live instances on every call: one just used, and so
// remembered, is still refused once its instance has gone.
TEST(ComponentLibraryExports, ADeletedInstanceIsRefusedEvenRightAfterUse) {
  ComponentLibrary lib(COMP_PATH);
  RecordingEngine engine;
  char type[33], author[33], version[33];
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(lib.createInstance(engine.wrapperID(), &first, type, author, version), 1);
  ASSERT_EQ(lib.createInstance(engine.wrapperID(), &second, type, author, version), 1);
  const uint32_t msgID = 77;
  for (void* inst : {first, second, first, second}) lib.onComplete(inst, &msgID);
  lib.onTerminate(first, 1, 5);
  const size_t sentByLive = engine.sent.size();
  ASSERT_GT(sentByLive, 0u);

  void* stale = first;
  lib.deleteInstance(&first);
  engine.sent.clear();
  lib.onTerminate(stale, 1, 6);
  lib.onComplete(stale, &msgID);
  // The lean entry refuses it, and a null handle, as any value it does not take.
  const auto bytes = doubleBytes(1.5);
  for (void* none : {stale, static_cast<void*>(nullptr)})
    EXPECT_EQ(lib.onTakeValue(none, 1, OTHER, 31, bytes.data(), 8), 0);
  lib.deleteInstance(&stale);
  EXPECT_TRUE(engine.sent.empty());
  // The other instance still answers.
  lib.onTerminate(second, 1, 7);
  EXPECT_EQ(engine.sent.size(), sentByLive);
  lib.deleteInstance(&second);
}

// More instances than the handles remembered at once, used in turn so that they take each
// other's places: every live one still answers, and every deleted one is refused.
TEST(ComponentLibraryExports, ManyInstancesAnswerAndDeletedOnesAreRefused) {
  ComponentLibrary lib(COMP_PATH);
  RecordingEngine engine;
  char type[33], author[33], version[33];
  std::vector<void*> insts(150, nullptr);
  for (void*& inst : insts)
    ASSERT_EQ(lib.createInstance(engine.wrapperID(), &inst, type, author, version), 1);
  const uint32_t msgID = 78;
  for (int round = 0; round < 2; ++round)
    for (void* inst : insts) lib.onComplete(inst, &msgID);
  std::vector<void*> handles = insts;
  for (std::size_t i = 0; i < insts.size(); i += 2) lib.deleteInstance(&insts[i]);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    engine.sent.clear();
    lib.onTerminate(handles[i], 1, static_cast<uint32_t>(100 + i));
    if (i % 2 == 0) {
      EXPECT_TRUE(engine.sent.empty()) << i;
    } else {
      // Its terminate is completed.
      ASSERT_FALSE(engine.sent.empty()) << i;
      EXPECT_EQ(engine.sent.back().kind, 5) << i;
      EXPECT_EQ(engine.sent.back().p1, static_cast<int32_t>(100 + i)) << i;
    }
  }
  for (void*& inst : insts)
    if (inst) lib.deleteInstance(&inst);
}

// More instances live at once than the library has places for, and instances made and deleted
// in turn many times over, so that places freed are taken again by others: every live one
// answers, wherever its place, and every deleted one is refused.
TEST(ComponentLibraryExports, InstancesMadeAndDeletedInTurnAreFoundWhileLive) {
  ComponentLibrary lib(COMP_PATH);
  RecordingEngine engine;
  char type[33], author[33], version[33];
  // A non-fatal error event: a live instance sends its error every time.
  auto answers = [&](void* inst) {
    engine.sent.clear();
    lib.doErrorEvent(inst, "checked", 0);
    return !engine.sent.empty();
  };
  struct Phase {
    std::size_t live;  // instances live at once: the oldest goes as the next one comes
    std::size_t made;  // instances made in all
  };
  const Phase phases[] = {{600, 600}, {3, 2000}, {40, 1500}, {1, 300}};
  for (const Phase& phase : phases) {
    std::vector<void*> live;
    for (std::size_t r = 0; r < phase.made; ++r) {
      void* inst = nullptr;
      ASSERT_EQ(lib.createInstance(engine.wrapperID(), &inst, type, author, version), 1);
      live.push_back(inst);
      if (live.size() > phase.live) {
        void* oldest = live.front();
        live.erase(live.begin());
        lib.deleteInstance(&oldest);
        ASSERT_EQ(oldest, nullptr);
      }
      if (r % 10 == 0) {
        for (void* l : live) ASSERT_TRUE(answers(l)) << r;
      }
    }
    for (void* l : live) EXPECT_TRUE(answers(l));
    std::vector<void*> handles = live;
    for (void*& inst : live) lib.deleteInstance(&inst);
    for (void* handle : handles) EXPECT_FALSE(answers(handle));
  }
}

TEST(WrapperLink, BindsTheFourFunctions) {
  TWrapperLink link;
  EXPECT_TRUE(link.load(LIBS + "/tlwrapper.so"));
  EXPECT_TRUE(link.isBound());
  EXPECT_FALSE(link.load(LIBS + "/no_such_wrapper.so"));
  EXPECT_FALSE(link.isBound());
  try {
    link.load(COMP_PATH);  // loads, but holds none of the functions
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Cannot load the messageToWrapper() function.");
  }
  EXPECT_FALSE(link.isBound());
}

// Texts held in strings go to the wrapper as they are; a view into a longer text must arrive
// cut at its own end, short or long.
TEST(WrapperLink, TextsArriveWithTheirOwnLength) {
  RecordingEngine engine;
  TWrapperLink link;
  ASSERT_TRUE(link.load(LIBS + "/tlwrapper.so"));
  link.setWrapperID(engine.wrapperID());
  const std::string longText(600, 'x');
  const std::string held = "held.name";
  struct Case {
    TMsgText text;
    std::string expected;
  } cases[] = {
      {TMsgText(std::string_view("name.rest", 4)), "name"},
      {TMsgText(std::string_view(longText).substr(0, 300)), std::string(300, 'x')},
      {TMsgText(held), held},
      {TMsgText("literal"), "literal"},
      {TMsgText(static_cast<const char*>(nullptr)), ""},
      {TMsgText(), ""},
  };
  for (const Case& c : cases) {
    engine.sent.clear();
    TMsgParams m;
    m.kind = mkError;
    m.text1 = c.text;
    m.text2 = c.text;
    link.pass(m);
    void* built = nullptr;
    link.build(m, built);
    link.send(built);
    ASSERT_EQ(engine.sent.size(), 2u) << c.expected;
    for (const Msg& sent : engine.sent) {
      EXPECT_EQ(sent.t1, c.expected);
      EXPECT_EQ(sent.t2, c.expected);
    }
  }
  // One text that ends in a NUL beside one that must be copied: each arrives as it should.
  engine.sent.clear();
  TMsgParams m;
  m.kind = mkError;
  m.text1 = TMsgText(held);
  m.text2 = TMsgText(std::string_view("name.rest", 4));
  link.pass(m);
  std::swap(m.text1, m.text2);
  void* built = nullptr;
  link.build(m, built);
  link.send(built);
  ASSERT_EQ(engine.sent.size(), 2u);
  EXPECT_EQ(engine.sent[0].t1, held);
  EXPECT_EQ(engine.sent[0].t2, "name");
  EXPECT_EQ(engine.sent[1].t1, "name");
  EXPECT_EQ(engine.sent[1].t2, held);
}

TEST(ComponentLibraryExports, WrapperFoundBesideTheLibrary) {
  ComponentLibrary lib(COMP_PATH);
  char path[1025] = {};
  lib.wrapperDLL(path);
  EXPECT_EQ(std::string(path), LIBS + "/tlwrapper.so");
}

std::string readFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(ComponentLibraryExports, DescriptionBuiltOnceAndMatchesGolden) {
  ComponentLibrary lib(COMP_PATH);
  auto constructions = reinterpret_cast<int (*)()>(lib.symbol("testcompConstructions"));
  ASSERT_NE(constructions, nullptr);
  const int before = constructions();
  int32_t length = -1;
  lib.getDescriptionLength(nullptr, &length);
  const int afterFirst = constructions();
  int32_t again = -1;
  lib.getDescriptionLength(nullptr, &again);
  std::vector<char> buf(static_cast<size_t>(length) + 1 + 8, '#');
  lib.getDescription(nullptr, buf.data());
  EXPECT_LE(afterFirst, before + 1);
  EXPECT_EQ(constructions(), afterFirst);
  EXPECT_EQ(again, length);
  EXPECT_EQ(buf[static_cast<size_t>(length)], '\0');
  EXPECT_EQ(buf[static_cast<size_t>(length) + 1], '#');
  std::string golden = readFile(std::string(VDN_TEST_DATA) + "/testcomp_description.xml");
  while (!golden.empty() && (golden.back() == '\n' || golden.back() == '\r')) golden.pop_back();
  const std::string marker = "@LIBRARY@";
  golden.replace(golden.find(marker), marker.size(), COMP_PATH);
  EXPECT_EQ(std::string(buf.data()), golden);
}

// The description the library writes reads back through the system's description reader into
// the same lists: every property, driver and event, with their kinds and types.
TEST(ComponentLibraryExports, DescriptionReadsBackThroughTheDescriptionReader) {
  ComponentLibrary lib(COMP_PATH);
  int32_t length = -1;
  lib.getDescriptionLength(nullptr, &length);
  ASSERT_GT(length, 0);
  std::vector<char> buf(static_cast<size_t>(length) + 1);
  lib.getDescription(nullptr, buf.data());
  const std::string text(buf.data());

  auto countOf = [&](const std::string& tag) {
    size_t n = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
    return n;
  };
  TComponentDescrParser parser(text, "testcomp");
  EXPECT_EQ(parser.sClassName(), "FrameworkTestComponentWithALongTypeName");
  EXPECT_EQ(parser.sExecutable(), COMP_PATH);
  EXPECT_EQ(parser.sAuthor(), "Halvo framework developers, Canberra");

  size_t properties = 0;
  for (std::string p = parser.firstProperty(); !p.empty(); p = parser.nextProperty()) {
    TCompProperty prop(p);
    EXPECT_FALSE(prop.name().empty());
    ++properties;
  }
  EXPECT_EQ(properties, countOf("<property "));

  std::vector<std::string> drivers;
  for (std::string d = parser.firstDriver(); !d.empty(); d = parser.nextDriver())
    drivers.push_back(TCompDriver(d).name());
  EXPECT_EQ(drivers, (std::vector<std::string>{"temp", "rain"}));

  std::vector<std::string> events;
  for (std::string e = parser.firstEvent(); !e.empty(); e = parser.nextEvent()) {
    TCompEvent ev(e);
    events.push_back(ev.name() + ":" + ev.sKind);
  }
  ASSERT_EQ(events.size(), countOf("<event "));
  EXPECT_EQ(events[0], "error:published");
  EXPECT_EQ(events[1], "tick:subscribed");
}

}  // namespace
}  // namespace vdn::test
