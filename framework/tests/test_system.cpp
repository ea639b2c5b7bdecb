// A system component and its children, and checkpoint exchanges between two components, with
// the test routing the messages between real instances the way the engine does.
#include "recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace vdn::test {
namespace {

// Folder of the built test libraries, set at build time.
const std::string LIBS = VDN_FRAMEWORK_TEST_LIBS;
const char* const STRING_T = "<type kind=\"string\"/>";
// Component IDs: ENGINE sends initialisation and events, ASKER stands for the outside party whose
// queries and writes must be answered, and SYS is the system component.
enum : uint32_t { ENGINE = 1, ASKER = 7, SYS = 10 };

std::vector<uint8_t> stringBlock(const std::string& s) {
  std::vector<uint8_t> b(4 + s.size());
  const int32_t n = static_cast<int32_t>(s.size());
  std::memcpy(b.data(), &n, 4);
  std::memcpy(b.data() + 4, s.data(), s.size());
  return b;
}

// The inverse of stringBlock. It returns a marker text when the block is shorter than its length
// word or its length does not match the block size exactly, so a bad reply shows up in the
// assertion message instead of crashing.
std::string blockString(const std::vector<uint8_t>& b) {
  if (b.size() < 4) return "<short block>";
  int32_t n = 0;
  std::memcpy(&n, b.data(), 4);
  if (n < 0 || static_cast<size_t>(n) + 4 != b.size()) return "<bad block>";
  return std::string(reinterpret_cast<const char*>(b.data()) + 4, static_cast<size_t>(n));
}

// Builds a component element with its initdata in a CDATA section. Class "Sys" gets a string init
// named note, and any other class gets a double init named rate, printed through a stream so that
// 1.5 gives "1.5" and 0 gives "0".
std::string element(const std::string& name, double rate, const char* cls = "TestComp") {
  std::ostringstream r;
  r << rate;
  const std::string init =
      std::string(cls) == "Sys"
          ? "<init name=\"note\" kind=\"string\"><val>" + r.str() + "</val></init>"
          : "<init name=\"rate\" kind=\"double\"><val>" + r.str() + "</val></init>";
  return "<component name=\"" + name + "\" active=\"T\" class=\"" + cls +
         "\"><initdata><![CDATA[<initsection>" + init + "</initsection>]]></initdata></component>";
}

// One instance with its own recording engine.
struct Node {
  Node(ComponentLibrary& l, uint32_t i, const std::string& n) : lib(l), id(i), name(n) {
    char a[33], b[33], c[33];
    // The instance is tied to this node's own RecordingEngine through its wrapper ID, and the
    // three 33-byte buffers receive outputs that the tests ignore; any result other than 1 throws.
    if (lib.createInstance(engine.wrapperID(), &inst, a, b, c) != 1)
      throw std::runtime_error("create");
  }
  ~Node() { lib.deleteInstance(&inst); }
  // Runs onInitialise twice on the same element, first with 1, 1 and then with 2, 2; every test
  // inits each node before querying it or routing to it.
  void init(const std::string& elem) {
    lib.onInitialise(inst, ENGINE, id, 1, 1, name.c_str(), elem.c_str());
    lib.onInitialise(inst, ENGINE, id, 2, 2, name.c_str(), elem.c_str());
  }
  ComponentLibrary& lib;
  RecordingEngine engine;
  void* inst = nullptr;
  uint32_t id;
  std::string name;
};

// Routes what `from` sends to the nodes by name, as the engine does: driver requests for
// "x.state" become state queries of x, set requests for "x.state" state writes.
class Router {
 public:
  explicit Router(Node& f) : from(f) {
    // The hooks capture `this`, and each one also captures a reference to its node, so the Router
    // and its nodes have to stay alive while their engines send.
    from.engine.onSend = [this](const Msg& m) { routeFrom(m); };
  }
  void add(Node& n) {
    // Keyed by the full instance name, such as "sys.c2", which target() rebuilds from a driver
    // name.
    nodes[n.name] = &n;
    n.engine.onSend = [this, &n](const Msg& m) { routeTo(n, m); };
  }
  std::vector<std::string> stateQueries;

 private:
  void routeFrom(const Msg& m) {
    // Kind 22 records a name under (p1, p2); kinds 10 and 27 look their p1 up under the first keys
    // 1 and 9, so a registration has to reach the Router before the request that uses it.
    if (m.kind == 22) names[{m.p1, m.p2}] = m.t1;
    if ((m.kind == 17 || m.kind == 22) && m.toAck == 1) from.lib.onComplete(from.inst, &m.id);
    if (m.kind == 10) {
      Node& to = target(names.at({1, m.p1}));
      stateQueries.push_back(to.name);
      // Set before the query is delivered, because routeTo hands the child's reply back under this
      // driver ID; only the latest one is kept, so queries are routed one at a time.
      currentDriver = static_cast<uint32_t>(m.p1);
      to.lib.onQueryValue(to.inst, 5, from.id, m.id, from.id);
      from.lib.onComplete(from.inst, &m.id);
    }
    if (m.kind == 27) {
      Node& to = target(names.at({9, m.p1}));
      currentSetter = static_cast<uint32_t>(m.p1);
      const uint32_t size = static_cast<uint32_t>(m.value.size());
      // The set request goes to the owner of the setter named under (9, p1), with the type and
      // value bytes passed through unchanged.
      to.lib.onSetValue(to.inst, m.id, from.id, 5, m.t1.c_str(), m.value.data(), &size);
    }
  }
  void routeTo(Node& n, const Msg& m) {
    // Only messages addressed to the sending component go back to it: kind 25 returns as the value
    // of the current driver, and kind 24 reports the outcome p2 for the current setter.
    if (m.kind == 25 && m.dest == from.id) {
      const uint32_t size = static_cast<uint32_t>(m.value.size());
      from.lib.onReturnValue(from.inst, &currentDriver, &n.id, m.t1.c_str(), m.value.data(), &size);
    }
    if (m.kind == 24 && m.dest == from.id)
      from.lib.onSetSuccess(from.inst, n.id, currentSetter, static_cast<uint8_t>(m.p2));
  }
  Node& target(const std::string& driverName) {
    // "sys.c1.state" gives "sys.c1". With no ".state", rfind returns npos and substr keeps the
    // whole name; nodes.at throws for an owner it does not hold.
    const std::string owner = driverName.substr(0, driverName.rfind(".state"));
    return *nodes.at(owner);
  }

  Node& from;
  std::map<std::string, Node*> nodes;
  std::map<std::pair<int32_t, int32_t>, std::string> names;
  uint32_t currentDriver = 0;
  uint32_t currentSetter = 0;
};

class SystemTest : public ::testing::Test {
 public:
  ComponentLibrary sysLib{LIBS + "/syscomp.so"};
  ComponentLibrary compLib{LIBS + "/testcomp.so"};

  // Clears the recorded sends, queries property 5 on ASKER's behalf, and keeps the kind-25
  // messages addressed to ASKER. Exactly one is expected; if there are none, an empty Msg comes
  // back.
  Msg queryState(Node& n, uint32_t msgID) {
    n.engine.sent.clear();
    n.lib.onQueryValue(n.inst, 5, ASKER, msgID, ASKER);
    Msg reply;
    int replies = 0;
    for (const Msg& m : n.engine.sent)
      if (m.kind == 25 && m.dest == ASKER) {
        reply = m;
        ++replies;
      }
    EXPECT_EQ(replies, 1);
    return reply;
  }
  // Sends the text as a string block to property 5, and succeeds only if exactly one kind-24 reply
  // came, echoing msgID in p1, addressed to ASKER, with p2 equal to 1.
  bool writeState(Node& n, uint32_t msgID, const std::string& text) {
    n.engine.sent.clear();
    const auto block = stringBlock(text);
    const uint32_t size = static_cast<uint32_t>(block.size());
    n.lib.onSetValue(n.inst, msgID, ASKER, 5, STRING_T, block.data(), &size);
    const auto replies = n.engine.ofKind(24);
    EXPECT_EQ(replies.size(), 1u);
    return replies.size() == 1 && replies[0].p1 == static_cast<int32_t>(msgID) &&
           replies[0].dest == ASKER && replies[0].p2 == 1;
  }
  // Reads property 9 as an 8-byte double; it returns 0 unless exactly one reply of 8 bytes came,
  // so a missing answer shows as a wrong rate.
  double rateOf(Node& n) {
    n.engine.sent.clear();
    n.lib.onQueryValue(n.inst, 9, ASKER, 1, ASKER);
    const auto r = n.engine.ofKind(25);
    double d = 0;
    if (r.size() == 1 && r[0].value.size() == 8) std::memcpy(&d, r[0].value.data(), 8);
    return d;
  }
  // Writes the rate straight to the child's property 9, without going through the system.
  void setRate(Node& n, double d) {
    const uint32_t size = 8;
    n.lib.onSetValue(n.inst, 2, ASKER, 9, "<type kind=\"double\"/>", &d, &size);
  }
};

TEST_F(SystemTest, SystemWithoutChildrenAnswersAtOnce) {
  Node sys(sysLib, SYS, "sys");
  sys.init(element("sys", 0, "Sys"));
  const Msg reply = queryState(sys, 40);
  EXPECT_EQ(reply.p1, 40);
  const std::string text = blockString(reply.value);
  // rfind at position 0 is a prefix test: the text has to begin with the system element, followed
  // on the next line by the executable element.
  EXPECT_EQ(text.rfind("<system name=\"sys\" active=\"T\">\r\n<executable", 0), 0u) << text;
  EXPECT_EQ(text.find("<component"), std::string::npos);
  // Writing the unchanged state back is accepted even with no children to forward it to.
  EXPECT_TRUE(writeState(sys, 41, text));
}

TEST_F(SystemTest, StateQueriesAndWritesReachEachChildAndAnswerTheAsker) {
  Node sys(sysLib, SYS, "sys");
  Node c1(compLib, 21, "sys.c1"), c2(compLib, 22, "sys.c2"), c3(compLib, 23, "sys.c3");
  sys.engine.children = {{21, "sys.c1"}, {22, "sys.c2"}, {23, "sys.c3"}};
  sys.init(element("sys", 0, "Sys"));
  c1.init(element("sys.c1", 1.5));
  c2.init(element("sys.c2", 2.5));
  c3.init(element("sys.c3", 3.5));
  Router router(sys);
  for (Node* n : {&c1, &c2, &c3}) router.add(*n);

  const Msg reply = queryState(sys, 50);
  EXPECT_EQ(reply.p1, 50);
  EXPECT_EQ(router.stateQueries, (std::vector<std::string>{"sys.c1", "sys.c2", "sys.c3"}));
  const std::string state = blockString(reply.value);
  const size_t p1 = state.find("<component name=\"sys.c1\""),
               p2 = state.find("<component name=\"sys.c2\""),
               p3 = state.find("<component name=\"sys.c3\"");
  ASSERT_NE(p3, std::string::npos) << state;
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p3);
  EXPECT_NE(state.find("<val>2.5</val>"), std::string::npos);
  // The answer went only once all three had answered: nothing else reached the asker.
  int toAsker = 0;
  for (const Msg& m : sys.engine.sent) toAsker += m.dest == ASKER;
  EXPECT_EQ(toAsker, 1);

  // Writing the state back restores each child.
  for (Node* n : {&c1, &c2, &c3}) setRate(*n, 99);
  EXPECT_TRUE(writeState(sys, 51, state));
  EXPECT_DOUBLE_EQ(rateOf(c1), 1.5);
  EXPECT_DOUBLE_EQ(rateOf(c2), 2.5);
  EXPECT_DOUBLE_EQ(rateOf(c3), 3.5);
  // A second query returns exactly the same text, so the rendering survives a write and read
  // cycle.
  EXPECT_EQ(blockString(queryState(sys, 52).value), state);

  // An element naming no child of the system is passed over; the others still answer.
  setRate(c2, 99);
  const std::string stranger = element("sys.elsewhere", 7);
  std::string edited = state;
  edited.insert(edited.find("<component name=\"sys.c2\""), stranger);
  EXPECT_TRUE(writeState(sys, 53, edited));
  EXPECT_DOUBLE_EQ(rateOf(c2), 2.5);
  // writeState cleared the sends before this write, so the three kind-27 requests are one for each
  // known child and none for the stranger.
  EXPECT_EQ(sys.engine.ofKind(27).size(), 3u);
}

TEST_F(SystemTest, SecondAnswerOfOneChildIsCountedOnce) {
  Node sys(sysLib, SYS, "sys");
  sys.engine.children = {{21, "sys.c1"}, {22, "sys.c2"}};
  sys.init(element("sys", 0, "Sys"));
  std::vector<uint32_t> setters;
  // Replaces any hook with no Router attached; the test answers by hand and records the setter ID
  // of each set request in order.
  sys.engine.onSend = [&](const Msg& m) {
    if (m.kind == 27) setters.push_back(static_cast<uint32_t>(m.p1));
  };
  const std::string state = "<system name=\"sys\" active=\"T\">" + element("sys.c1", 1) +
                            element("sys.c2", 2) + "</system>";
  const auto block = stringBlock(state);
  const uint32_t size = static_cast<uint32_t>(block.size());
  sys.engine.sent.clear();
  sys.lib.onSetValue(sys.inst, 60, ASKER, 5, STRING_T, block.data(), &size);
  ASSERT_EQ(setters.size(), 2u);
  sys.lib.onSetSuccess(sys.inst, 21, setters[0], 1);
  // Child 21 answers twice, but the reply to the asker waits until each child has answered once,
  // so the repeat does not stand in for child 22.
  sys.lib.onSetSuccess(sys.inst, 21, setters[0], 1);
  EXPECT_TRUE(sys.engine.ofKind(24).empty());
  sys.lib.onSetSuccess(sys.inst, 22, setters[1], 1);
  ASSERT_EQ(sys.engine.ofKind(24).size(), 1u);
  // The final reply echoes the asker's message ID 60.
  EXPECT_EQ(sys.engine.ofKind(24)[0].p1, 60);
}

class CheckpointTest : public SystemTest {
 public:
  // Each test gets a fresh temporary folder, named through VDN_RUN_LOG_DIR, where the checkpoint
  // of component "a" lands as a.checkpoint.log.
  void SetUp() override {
    char tmpl[] = "/tmp/vdn_checkpointXXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the new folder's path.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder = tmpl;
    setenv("VDN_RUN_LOG_DIR", folder.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VDN_RUN_LOG_DIR");
    std::remove((folder + "/a.checkpoint.log").c_str());
    // Only the one log file is removed first, and rmdir's result is ignored, so anything else left
    // in the folder keeps it in place.
    rmdir(folder.c_str());
  }
  std::string logText() {
    // Read in binary mode, so the CRLF ending stays as written; a missing file gives empty text.
    std::ifstream f(folder + "/a.checkpoint.log", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void event(Node& n, uint32_t eventID, const char* ddml, const std::vector<uint8_t>& data) {
    const uint32_t size = static_cast<uint32_t>(data.size()), msgID = 70;
    // Every event comes from ENGINE with the fixed message ID 70; ddml and data describe the
    // event's parameters.
    n.lib.onEvent(n.inst, ENGINE, ENGINE, &eventID, &msgID, 0, ddml, data.data(), &size);
  }
  std::vector<int32_t> kinds(const Node& n) {
    std::vector<int32_t> k;
    for (const Msg& m : n.engine.sent) k.push_back(m.kind);
    return k;
  }
  std::string folder;
};

TEST_F(CheckpointTest, CheckpointStoresAnotherComponentsStateAndRestoreWritesItBack) {
  Node a(sysLib, 31, "a"), b(compLib, 32, "b");
  a.init(element("a", 0, "Sys"));
  b.init(element("b", 4.5));
  Router router(a);
  router.add(b);

  a.engine.sent.clear();
  event(a, 1, STRING_T, stringBlock("b.state"));
  // Pause, registration of the new driver, request, its removal, resume.
  EXPECT_EQ(kinds(a), (std::vector<int32_t>{17, 22, 10, 8, 28}));
  const std::string first = logText();
  // The file begins with b's own component element, and the line below checks it still holds the
  // rate 4.5 given at init.
  EXPECT_EQ(first.rfind("<component name=\"b\" active=\"T\">", 0), 0u) << first;
  EXPECT_NE(first.find("<val>4.5</val>"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 2), "\r\n");
  // No kind-3 message went out; the unwritable-folder test shows that kind carries the write
  // error.
  EXPECT_EQ(a.engine.ofKind(3).size(), 0u);

  // A second checkpoint replaces the file.
  setRate(b, 8);
  event(a, 1, STRING_T, stringBlock("b.state"));
  EXPECT_NE(logText().find("<val>8</val>"), std::string::npos);
  // The old value is gone, so the file is overwritten, not appended to.
  EXPECT_EQ(logText().find("<val>4.5</val>"), std::string::npos);

  // Restore the first state: pause, setter registration, set request, resume.
  a.engine.sent.clear();
  // The restore parameters are a record of two strings, sent as two string blocks one after the
  // other: the property name, then the stored state.
  const std::string restoreType =
      "<type><field name=\"name\" kind=\"string\"/><field name=\"value\" kind=\"string\"/></type>";
  std::vector<uint8_t> params = stringBlock("b.state");
  // The stored text, without the CRLF that the file adds at its end.
  const auto value = stringBlock(first.substr(0, first.size() - 2));
  params.insert(params.end(), value.begin(), value.end());
  event(a, 2, restoreType.c_str(), params);
  EXPECT_EQ(kinds(a), (std::vector<int32_t>{17, 22, 27, 28}));
  EXPECT_DOUBLE_EQ(rateOf(b), 4.5);
  // The setter stays, so a second restore needs no registration.
  a.engine.sent.clear();
  event(a, 2, restoreType.c_str(), params);
  EXPECT_EQ(kinds(a), (std::vector<int32_t>{17, 27, 28}));
}

TEST_F(CheckpointTest, UnwritableLogFolderIsReportedAndTheSimulationResumes) {
  Node a(sysLib, 31, "a"), b(compLib, 32, "b");
  a.init(element("a", 0, "Sys"));
  b.init(element("b", 1));
  Router router(a);
  router.add(b);
  // Points the log folder at a path that does not exist; TearDown unsets the variable again.
  setenv("VDN_RUN_LOG_DIR", (folder + "/missing").c_str(), 1);
  a.engine.sent.clear();
  event(a, 1, STRING_T, stringBlock("b.state"));
  // The same sequence as a successful checkpoint, with one kind-3 message after the resume naming
  // the full path that failed.
  EXPECT_EQ(kinds(a), (std::vector<int32_t>{17, 22, 10, 8, 28, 3}));
  const auto errors = a.engine.ofKind(3);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(
      errors[0].t1.find("Cannot write the checkpoint file " + folder + "/missing/a.checkpoint.log"),
      std::string::npos)
      << errors[0].t1;
}

TEST_F(CheckpointTest, PropertyWithADriverAlreadyNeedsNoRegistrationAndKeepsIt) {
  Node a(sysLib, 31, "a"), b(compLib, 32, "b");
  // Here b is a child of a, so a's own state query registers "b.state" before the checkpoint.
  a.engine.children = {{32, "b"}};
  a.init(element("a", 0, "Sys"));
  b.init(element("b", 6.5));
  Router router(a);
  router.add(b);
  queryState(a, 80);  // the system's state query makes the driver "b.state"
  a.engine.sent.clear();
  event(a, 1, STRING_T, stringBlock("b.state"));
  // Compared with the first checkpoint test, no kind 22 goes before the request and no kind 8
  // follows it.
  EXPECT_EQ(kinds(a), (std::vector<int32_t>{17, 10, 28}));
  EXPECT_NE(logText().find("<val>6.5</val>"), std::string::npos);
  // The driver is still there for the next state query.
  EXPECT_NE(blockString(queryState(a, 81).value).find("<component name=\"b\""), std::string::npos);
  EXPECT_EQ(a.engine.ofKind(3).size(), 0u);
}

}  // namespace
}  // namespace vdn::test
