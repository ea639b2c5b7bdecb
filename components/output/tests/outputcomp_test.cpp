// The output component driven through output.so's exports by a recording engine that answers its
// queries and value requests from a small table of properties; the outputs database it writes is
// read back with SQLite.
#include "outtestutil.h"
#include "standins/engine/tests/enginetestutil.h"
#include "recorder.h"

#include "core/compparser.h"
#include "core/sdmlvalue.h"
#include "outdbformat.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn::test {
namespace {

using testutil::rows;
using testutil::TempDir;

// Loads output.so through ComponentLibrary and plays the engine around one instance. Each fixture
// test feeds init data through two initialise stages and fires update_outputs events. Every
// message the component sends is answered at once by answer(), which serves query-info and
// get-value requests from the props table; driver 1 gets a time step built from stepStart and
// stepSec. After terminate, readRecords decodes the AttrValues blobs of one run and rows() reads
// the other tables, so the checks see what reached the database. The free tests at the end load
// the library bare or run whole simulations through the engine harness.
const std::string OUTPUT_SO = std::string(VDN_BIN_DIR) + "/output.so";
const char* const CRLF = "\r\n";
// Sender and component IDs used in the calls: CLOCK is the default owner of a Prop and the
// provider named for the driver-1 time step.
enum : uint32_t { ENGINE = 1, ME = 5, CLOCK = 7, OTHER = 8 };
// Message kinds compared against Msg::kind in what the recording engine kept; the same numbers
// select which outgoing messages answer() replies to.
enum : int32_t {
  MSG_ERROR = 3,
  MSG_COMPLETE = 5,
  MSG_GET_VALUE = 10,
  MSG_QUERY_INFO = 19,
  MSG_REGISTER = 22
};

// The time server's step record as the framework registers it (runs of blanks collapsed).
const std::string TIMESTEP_DDML =
    "<type name=\"timestep\"><field name=\"startDay\" kind=\"integer4\" unit=\"d\" />"
    "<field name=\"startSec\" kind=\"integer4\" unit=\"s\" />"
    "<field name=\"startSecPart\" kind=\"double\" unit=\"s\" />"
    "<field name=\"endDay\" kind=\"integer4\" unit=\"d\" />"
    "<field name=\"endSec\" kind=\"integer4\" unit=\"s\" />"
    "<field name=\"endSecPart\" kind=\"double\" unit=\"s\" /></type>";

// Data blocks of the component protocol.
struct Block {
  // Bytes in host byte order, appended in call order, so a chain such as i4(a).f8(b) gives a
  // 4-byte then an 8-byte field.
  std::vector<uint8_t> b;
  template <class T>
  Block& raw(T v) {
    // Copies the object representation of v, so i4 adds exactly 4 bytes and f8 exactly 8.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
    return *this;
  }
  Block& i4(int32_t v) { return raw(v); }
  Block& f8(double v) { return raw(v); }
  // A 4-byte length followed by the characters with no terminator; "ab" becomes 6 bytes, and ""
  // becomes just the 4-byte zero length.
  Block& str(const std::string& s) {
    i4(static_cast<int32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
};

// The day number of a calendar date (1 January 2000 is 2451545).
int32_t dayNo(int y, unsigned m, unsigned d) {
  // With 1 January 2000 at 2451545, daysFromCivil(2000, 1, 1) must give 10957; then dayNo(2000, 1,
  // 2) is 2451546 and 27 February 2000 is 2451602.
  return static_cast<int32_t>(daysFromCivil(y, m, d) + 2440588);
}

// Fields in the order TIMESTEP_DDML declares them: startDay, startSec, startSecPart, endDay,
// endSec, endSecPart. Both fractional parts and endSec are always zero, giving 4+4+8+4+4+8 = 32
// bytes.
std::vector<uint8_t> stepBlock(int32_t startDay, int32_t startSec, int32_t endDay) {
  return Block{}.i4(startDay).i4(startSec).f8(0).i4(endDay).i4(0).f8(0).b;
}

// Reads the layout Block::str writes: fewer than 4 bytes gives an empty string; otherwise the text
// is every byte after the 4-byte length prefix.
std::string asText(const std::vector<uint8_t>& b) {
  int32_t n = 0;
  if (b.size() < 4) return {};
  std::memcpy(&n, b.data(), 4);
  return std::string(reinterpret_cast<const char*>(b.data()) + 4, b.size() - 4);
}

// One output element of the init data.
struct Out {
  std::string varname, alias, aggreg;
  // Used when an initializer names only varname, alias and aggreg, so {"clock.rain", "", ""}
  // writes decplaces 2.
  int decplaces = 2;
};

// The value is inserted as it stands, so text that must be XML-escaped has to come already
// escaped, as "Trial &amp; error" does below.
std::string initText(const std::string& name, const std::string& kind, const std::string& val) {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + val + "</val></init>";
}

// One element per Out, each with its four fields in a fixed order; an empty vector still yields
// the array init with no elements.
std::string outputsInit(const std::vector<Out>& outs) {
  std::string s = "<init name=\"outputs\" array=\"T\">";
  for (const Out& o : outs)
    s += "<element><field name=\"varname\" kind=\"string\"><val>" + o.varname +
         "</val></field><field name=\"alias\" kind=\"string\"><val>" + o.alias +
         "</val></field><field name=\"aggreg\" kind=\"string\"><val>" + o.aggreg +
         "</val></field><field name=\"decplaces\" kind=\"integer4\"><val>" +
         std::to_string(o.decplaces) + "</val></field></element>";
  return s + "</init>";
}

// A property of another component, as the recording engine answers for it.
struct Prop {
  // The owner defaults to CLOCK; a second property of the same name with another owner is how the
  // ambiguous-name case is built.
  Prop(std::string n, std::string d, std::function<std::vector<uint8_t>()> v, uint32_t o = CLOCK)
      : name(std::move(n)), ddml(std::move(d)), value(std::move(v)), owner(o) {}
  std::string name;
  std::string ddml;
  // Called anew for each get-value answer, so a lambda reading Clock::step or the fixture's
  // stepStart returns the value of the current step.
  std::function<std::vector<uint8_t>()> value;
  // Passed back as the owner in both the info reply and the value reply for this property.
  uint32_t owner;
};

// A record of AttrValues with its entries in stored order.
struct Record {
  // The event_time text as stored, for example "2000-01-02 00:00:00".
  std::string time;
  // Attribute IDs parallel to reals: realIds[k] is the attribute of reals[k]; the same holds for
  // stringIds and strings.
  std::vector<int> realIds;
  std::vector<float> reals;
  std::vector<int> stringIds;
  std::vector<std::string> strings;
};

// Selects the rows of one run in insertion order (rowid), decodes each blob with decodeValueRecord
// and splits its real and string entries into parallel vectors. A failed prepare is recorded as a
// failed expectation rather than ending the test.
std::vector<Record> readRecords(const std::string& db, int runId) {
  std::vector<Record> out;
  auto c = testutil::openPlain(db);
  sqlite3_stmt* raw = nullptr;
  EXPECT_EQ(
      sqlite3_prepare_v2(
          c.get(), "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? ORDER BY rowid",
          -1, &raw, nullptr),
      SQLITE_OK);
  // The Stmt wrapper takes the prepared statement so it is finalized on every return path.
  testutil::Stmt st(raw);
  sqlite3_bind_int(st.get(), 1, runId);
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    Record r;
    r.time = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.get(), 1));
    const ValueRecord v =
        decodeValueRecord(blob, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1)));
    for (const auto& e : v.reals) {
      r.realIds.push_back(e.id);
      r.reals.push_back(e.value);
    }
    for (const auto& e : v.strings) {
      r.stringIds.push_back(e.id);
      r.strings.push_back(e.value);
    }
    out.push_back(r);
  }
  return out;
}

class OutputComponent : public ::testing::Test {
 protected:
  // createInstance fills the type, author and version buffers and must return 1. onSend is hooked
  // afterwards, so every later message the component sends is answered synchronously inside the
  // call that sent it.
  void SetUp() override {
    lib = std::make_unique<ComponentLibrary>(OUTPUT_SO);
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    engine.onSend = [this](const Msg& m) { answer(m); };
  }
  void TearDown() override {
    // Tests that delete the instance themselves go through inst, so this only deletes when one is
    // still held.
    if (inst) lib->deleteInstance(&inst);
  }

  // Stage 1 and 2 with these init values; the name "out".
  void initialise(const std::string& inits) {
    // The init text sits in a CDATA section so its own XML reaches the component unparsed by the
    // outer document.
    const std::string element =
        "<component name=\"out\" active=\"T\" class=\"Output\"><executable name=\"output.so\" "
        "version=\"1.1\"/>"
        "<initdata><![CDATA[<initsection>" +
        inits + "</initsection>]]></initdata></component>";
    // Stage 1 and stage 2 get the same document, with message IDs 11 and 12.
    lib->onInitialise(inst, ENGINE, ME, 11, 1, "out", element.c_str());
    lib->onInitialise(inst, ENGINE, ME, 12, 2, "out", element.c_str());
  }

  // update_outputs at the start of day `day` (a one-day step).
  void update(int32_t day, int32_t sec = 0) {
    // Stored for answer(): the event itself carries no data ("<type/>", size 0), so the component
    // has to ask driver 1 for the time.
    stepStart = day;
    stepSec = sec;
    // Event ID 1 is the ID update_outputs is registered under. Message IDs count up from 500,
    // which is the ID the first test finds in the completion of its first update.
    const uint32_t id = 1, msgID = nextEventMsg++, size = 0;
    lib->onEvent(inst, ENGINE, OTHER, &id, &msgID, 1, "<type/>", nullptr, &size);
  }

  // Event ID 2 is update_outputs_timestamp; its data is a step from day:sec to the start of the
  // next day, so the component can date the record without a driver-1 request.
  void updateWithTimestamp(int32_t day, int32_t sec) {
    const auto data = stepBlock(day, sec, day + 1);
    const uint32_t id = 2, msgID = nextEventMsg++, size = static_cast<uint32_t>(data.size());
    lib->onEvent(inst, ENGINE, OTHER, &id, &msgID, 1, TIMESTEP_DDML.c_str(), data.data(), &size);
  }

  void terminate() { lib->onTerminate(inst, ENGINE, 990); }

  // A fresh instance after the last one was deleted.
  void recreate() {
    if (!inst) {
      ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    }
  }

  // Keeps the text of each recorded error whose p1 equals the given flag; the tests pass 1 for
  // fatal errors and 0 for the others, in the order they were sent.
  std::vector<std::string> errors(int fatal) const {
    std::vector<std::string> r;
    for (const Msg& m : engine.ofKind(MSG_ERROR))
      if (m.p1 == fatal) r.push_back(m.t1);
    return r;
  }

  // The init values as the component writes them into its state.
  std::map<std::string, std::unique_ptr<TSDMLValue>> readBack() {
    std::map<std::string, std::unique_ptr<TSDMLValue>> values;
    engine.sent.clear();
    lib->onQueryValue(inst, 5, OTHER, 901, OTHER);
    const auto replies = engine.ofKind(25);
    EXPECT_EQ(replies.size(), 1u);
    if (replies.empty()) return values;
    stateText = asText(replies[0].value);
    TCompParser parser(stateText, "out");
    // TCompParser numbers its inits from 1, hence the 1-based loop up to initCount().
    for (int i = 1; i <= parser.initCount(); ++i) {
      auto v = std::make_unique<TSDMLValue>(parser.initText(i), "");
      values[v->name()] = std::move(v);
    }
    return values;
  }

  void answer(const Msg& m) {
    // Registrations with p1 == 1 are drivers. The ID-to-name map lets a later get-value request,
    // which carries only the driver ID in p1, be matched to a property.
    if (m.kind == MSG_REGISTER && m.p1 == 1) driverNames[m.p2] = m.t1;
    if (m.kind == MSG_QUERY_INFO) {
      // Every property whose name matches without case is reported, so two properties of one name
      // produce two info replies; that is how the ambiguous-name case is provoked.
      for (size_t i = 0; i < props.size(); ++i) {
        const Prop& p = props[i];
        if (strcasecmp(p.name.c_str(), m.t1.c_str()) != 0) continue;
        // Each property reports the entity 9 plus its index in props.
        const uint32_t entity = 9 + static_cast<uint32_t>(i);
        const int32_t kind = 2;
        lib->onReturnInfo(inst, &m.id, &p.owner, &entity, p.name.c_str(), p.ddml.c_str(), &kind);
      }
      // The completion is sent even when nothing matched; a name with no reply before its
      // completion is what the missing-property case relies on.
      lib->onComplete(inst, &m.id);
    } else if (m.kind == MSG_GET_VALUE) {
      const uint32_t driver = static_cast<uint32_t>(m.p1);
      // Driver 1 is the one registered as "time". It is answered from stepStart and stepSec with a
      // one-day step, so update() decides the time the component sees.
      if (driver == 1) {
        const auto data = stepBlock(stepStart, stepSec, stepStart + 1);
        const uint32_t provider = CLOCK, size = static_cast<uint32_t>(data.size());
        lib->onReturnValue(inst, &driver, &provider, TIMESTEP_DDML.c_str(), data.data(), &size);
      } else {
        // operator[] yields an empty name for an unregistered driver, which matches no property,
        // so only the completion is sent.
        for (const Prop& p : props) {
          if (strcasecmp(p.name.c_str(), driverNames[m.p1].c_str()) != 0) continue;
          const auto data = p.value();
          const uint32_t size = static_cast<uint32_t>(data.size());
          lib->onReturnValue(inst, &driver, &p.owner, p.ddml.c_str(), data.data(), &size);
        }
      }
      lib->onComplete(inst, &m.id);
    }
  }

  RecordingEngine engine;
  std::unique_ptr<ComponentLibrary> lib;
  void* inst = nullptr;
  char type[33] = {}, author[33] = {}, version[33] = {};
  std::vector<Prop> props;
  // Driver IDs start again with each instance, which is why the looping tests clear this map
  // alongside the recorded messages.
  std::map<int, std::string> driverNames;
  int32_t stepStart = 0, stepSec = 0;
  // Starts at 500 and is never reset, so message IDs stay distinct across recreated instances in
  // one test.
  uint32_t nextEventMsg = 500;
  std::string stateText;
  // Every database file of a test lives under this folder and goes with it.
  TempDir dir;
};

// A clock with a daily rain series, its day count and a site text, indexed by `step`.
struct Clock {
  // The rain and site series must have an entry for every step the test reaches: at() throws past
  // the end. An empty site series makes clock.site always the empty string.
  explicit Clock(std::vector<double> r, std::vector<std::string> s = {})
      : rain(std::move(r)), site(std::move(s)) {}
  std::vector<double> rain;
  std::vector<std::string> site;
  // Moved by the test before each update; the lambdas in props() read it through this, so the
  // Clock must outlive the props built from it.
  int step = 0;
  // Three properties owned by CLOCK. clock.day is step + 1, so it counts 1, 2, 3… with the steps.
  std::vector<Prop> props() {
    return {
        {"clock.rain", "<type kind=\"double\" unit=\"mm\"/>",
         [this] { return Block{}.f8(rain.at(step)).b; }},
        {"clock.day", "<type kind=\"integer4\"/>", [this] { return Block{}.i4(step + 1).b; }},
        {"clock.site", "<type kind=\"string\"/>",
         [this] { return Block{}.str(site.empty() ? "" : site.at(step)).b; }},
    };
  }
};

// Checks the identity strings createInstance filled in, then runs stage 1 with an empty init
// document and sorts the registrations.
TEST_F(OutputComponent, IdentityAndStageOneRegistrations) {
  EXPECT_STREQ(type, "Output");
  EXPECT_STREQ(author, "Halvo Tarvell");
  EXPECT_STREQ(version, "1.1");
  lib->onInitialise(inst, ENGINE, ME, 11, 1, "out", "");
  struct Reg {
    int32_t kind, id;
    std::string name, ddml;
  };
  std::vector<Reg> own;
  for (const Msg& m : engine.ofKind(MSG_REGISTER)) {
    // The init values are never registered: nothing of ID 9 or more but the driver and events.
    if (m.p1 == 2 || m.p1 == 4) {
      EXPECT_LE(m.p2, 8) << m.t1;
      continue;
    }
    own.push_back({m.p1, m.p2, m.t1, m.t2});
  }
  ASSERT_EQ(own.size(), 4u);
  // The error registration's own type is copied into the expectation, so only its kind, ID and
  // name are compared.
  const Reg expected[] = {
      {1, 1, "time", TIMESTEP_DDML},
      {5, 0, "error", own[1].ddml},
      {6, 1, "update_outputs", "<type/>"},
      {6, 2, "update_outputs_timestamp", TIMESTEP_DDML},
  };
  for (size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i].kind, expected[i].kind) << i;
    EXPECT_EQ(own[i].id, expected[i].id) << i;
    EXPECT_EQ(own[i].name, expected[i].name) << i;
    EXPECT_EQ(own[i].ddml, expected[i].ddml) << i;
  }
}

// Four outputs name two properties, one of them in two spellings, so the first update must send
// two queries and register two drivers.
TEST_F(OutputComponent, FirstUpdateQueriesOnceAndRegistersDriversForWhatWasFound) {
  Clock clock{{1.5, 2.5}, {"a", "b"}};
  props = clock.props();
  initialise(initText("dbname", "string", dir.file("out.db")) +
             outputsInit({{"clock.rain", "wet", "sum"},
                          {"clock.rain", "wet_max", "max"},
                          {"clock.day", "", ""},
                          {"CLOCK.DAY", "days", ""}}));
  engine.sent.clear();
  update(dayNo(2000, 1, 1));
  EXPECT_TRUE(errors(1).empty()) << errors(1)[0];

  // One query per distinct name (names compare without case), readable properties only.
  std::vector<std::string> queried;
  for (const Msg& m : engine.ofKind(MSG_QUERY_INFO)) {
    queried.push_back(m.t1);
    EXPECT_EQ(m.p1, 2);
  }
  EXPECT_EQ(queried, (std::vector<std::string>{"clock.rain", "clock.day"}));
  // Drivers 11 and up, named as asked, of the type the owner reported.
  std::vector<std::string> drivers;
  for (const Msg& m : engine.ofKind(MSG_REGISTER))
    if (m.p1 == 1) drivers.push_back(std::to_string(m.p2) + " " + m.t1 + " " + m.t2);
  EXPECT_EQ(drivers, (std::vector<std::string>{"11 clock.rain <type kind=\"double\" unit=\"mm\"/>",
                                               "12 clock.day <type kind=\"integer4\"/>"}));
  std::vector<int32_t> requested;
  for (const Msg& m : engine.ofKind(MSG_GET_VALUE)) requested.push_back(m.p1);
  // Driver 1 for the time comes first, then the two property drivers in the order their names
  // first appear in the outputs.
  EXPECT_EQ(requested, (std::vector<int32_t>{1, 11, 12}));
  const auto done = engine.ofKind(MSG_COMPLETE);
  ASSERT_FALSE(done.empty());
  // 500 is the message ID of the first update event, so the event's completion comes last, after
  // all its value requests.
  EXPECT_EQ(done.back().p1, 500);

  // Later updates only request values.
  engine.sent.clear();
  clock.step = 1;
  update(dayNo(2000, 1, 2));
  EXPECT_TRUE(engine.ofKind(MSG_QUERY_INFO).empty());
  requested.clear();
  for (const Msg& m : engine.ofKind(MSG_GET_VALUE)) requested.push_back(m.p1);
  EXPECT_EQ(requested, (std::vector<int32_t>{1, 11, 12}));
  terminate();
  EXPECT_TRUE(errors(1).empty());

  const auto recs = readRecords(dir.file("out.db"), 1);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].time, "2000-01-02 00:00:00");
  // Day 2 with one-day records: rain 2.5 for both its sum and its max, and clock.day 2 for both
  // spellings of its name.
  EXPECT_EQ(recs[1].reals, (std::vector<float>{2.5f, 2.5f, 2.0f, 2.0f}));
  // Both outputs of one reference carry its one attribute.
  EXPECT_EQ(recs[1].realIds, (std::vector<int>{1, 1, 2, 3}));
}

// One aggregation run: interval and unit go into the init values as written, rain and site feed
// the Clock, and each expected Record gives time, reals and strings.
struct RunCase {
  const char* what;
  std::string interval, unit;
  int32_t startDay;
  std::vector<double> rain;
  std::vector<std::string> site;
  std::vector<Out> outputs;
  std::vector<Record> expected;  // ids are not compared here
};

// Aggregation words are given in mixed case and in long forms ("total", "MEAN", "maximum", "Min").
TEST_F(OutputComponent, AggregatesEachIntervalIntoOneRecord) {
  const std::vector<Out> allKinds = {
      {"clock.rain", "r_none", "none"}, {"clock.rain", "r_sum", "total"},
      {"clock.rain", "r_avg", "MEAN"},  {"clock.rain", "r_max", "maximum"},
      {"clock.rain", "r_min", "Min"},   {"clock.day", "d_sum", "sum"},
      {"clock.site", "s_max", "max"}};
  // Three-day trace: rain 2,4,9 gives none 2, sum 15, mean 5, max 9, min 2; days 1+2+3 = 6; the
  // highest site text of b,a,c is "c". Days 4–6 give 1, 13, 13/3, 7, 1 and 4+5+6 = 15. Day 7 alone
  // gives 3 everywhere and day 7. Month case: 31 January to 28 February is 29 days, and the
  // remaining 11 days of the 40 form the second record.
  const RunCase cases[] = {
      {"three days",
       "3",
       "day",
       dayNo(2000, 1, 1),
       {2, 4, 9, 1, 5, 7, 3},
       {"b", "a", "c", "d", "a", "b", "z"},
       allKinds,
       {
           // none keeps the first value of the interval, an average is exact, the last record
           // holds what came after the last full interval.
           {"2000-01-01 00:00:00", {}, {2, 15, 5, 9, 2, 6}, {}, {"c"}},
           {"2000-01-04 00:00:00", {}, {1, 13, 13.0f / 3, 7, 1, 15}, {}, {"d"}},
           {"2000-01-07 00:00:00", {}, {3, 3, 3, 3, 3, 7}, {}, {"z"}},
       }},
      {"months from the 31st",
       "1",
       " Month ",
       dayNo(2000, 1, 31),
       std::vector<double>(40, 1.0),
       {},
       {{"clock.rain", "days", "sum"}},
       {
           // 31 January + 1 month is 29 February 2000.
           {"2000-01-31 00:00:00", {}, {29}, {}, {}},
           {"2000-02-29 00:00:00", {}, {11}, {}, {}},
       }},
      {"every second day, minimum and min-text",
       "2",
       "day",
       dayNo(1999, 12, 30),
       {5, -1, 0.5, 0.25},
       {"q", "p", "s", "r"},
       {{"clock.rain", "low", "minimum"}, {"clock.site", "first", "min"}},
       {
           {"1999-12-30 00:00:00", {}, {-1}, {}, {"p"}},
           {"2000-01-01 00:00:00", {}, {0.25}, {}, {"r"}},
       }},
  };
  // Each case runs in a fresh instance: the first uses the one from SetUp, and later ones come
  // from recreate() after the deleteInstance at the end of the loop.
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(recreate());
    engine.sent.clear();
    driverNames.clear();
    const std::string db = dir.file(std::string(c.what) + ".db");
    Clock clock{c.rain, c.site};
    props = clock.props();
    initialise(initText("dbname", "string", db) + initText("title", "string", "Trial") +
               initText("interval", "integer4", c.interval) +
               initText("intervalunit", "string", c.unit) + outputsInit(c.outputs));
    // One update per series entry on consecutive days, with the step index moved first so the
    // property lambdas read that day's values.
    for (clock.step = 0; clock.step < static_cast<int>(c.rain.size()); ++clock.step)
      update(c.startDay + clock.step);
    terminate();
    EXPECT_TRUE(errors(1).empty()) << errors(1)[0];

    const auto got = readRecords(db, 1);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.expected[i].time) << i;
      ASSERT_EQ(got[i].reals.size(), c.expected[i].reals.size()) << i;
      for (size_t k = 0; k < got[i].reals.size(); ++k)
        EXPECT_FLOAT_EQ(got[i].reals[k], c.expected[i].reals[k])
            << "record " << i << " entry " << k;
      EXPECT_EQ(got[i].strings, c.expected[i].strings) << i;
    }
    // The run's dates: the first update, and the time of the last record written.
    const auto run = rows(db, "SELECT run_id, sim_name, start_date, end_date FROM SimRun");
    ASSERT_EQ(run.size(), 1u);
    // The run row keeps the title as its name, the first record's time as start and the last
    // record's time as end.
    EXPECT_EQ(run[0], (std::vector<std::string>{"1", "Trial", got.front().time, got.back().time}));
    lib->deleteInstance(&inst);
  }
}

// Two outputs of clock.rain share one attribute, which keeps the first output's alias "r",
// aggregation "ave" and 3 decimal places. An empty alias is stored as the property's name.
TEST_F(OutputComponent, AttributesOfTheOutputs) {
  Clock clock{{1}, {"x"}};
  props = clock.props();
  const std::string db = dir.file("attr.db");
  initialise(initText("dbname", "string", db) + outputsInit({{"clock.rain", "r", "average", 3},
                                                             {"clock.rain", "r2", "max"},
                                                             {"clock.site", "", "min", 0}}));
  update(dayNo(2000, 1, 1));
  terminate();
  EXPECT_EQ(
      rows(db,
           "SELECT attr_id, attr_name, attr_alias, parent_id, attr_index, attr_type, attr_aggreg, "
           "decplaces FROM Attribute ORDER BY attr_id"),
      (std::vector<std::vector<std::string>>{
          {"1", "clock.rain", "r", "-1", "-1", "6", "ave", "3"},
          {"2", "clock.site", "clock.site", "-1", "-1", "10", "min", "0"},
      }));
  // The unit comes from the unit in the type the property's owner reported, here "mm" for
  // clock.rain.
  EXPECT_EQ(rows(db, "SELECT units FROM Attribute WHERE attr_id = 1")[0][0], "mm");
  const auto recs = readRecords(db, 1);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].realIds, (std::vector<int>{1, 1}));
  EXPECT_EQ(recs[0].stringIds, (std::vector<int>{2}));
}

// Two outputs take fields of one record property. Only one query should go out, for clock.time,
// and the value of each update is built from stepStart.
TEST_F(OutputComponent, FieldsOfARecordPropertyShareItsOneRequest) {
  props = {{"clock.time", TIMESTEP_DDML,
            [this] { return stepBlock(stepStart, 600 * (stepStart % 7), stepStart + 1); }}};
  const std::string db = dir.file("fields.db");
  initialise(
      initText("dbname", "string", db) +
      outputsInit({{"clock.time:endDay", "end", ""}, {"clock.time:startSec", "sec", "max"}}));
  engine.sent.clear();
  update(dayNo(2000, 1, 1));
  update(dayNo(2000, 1, 2));
  terminate();
  EXPECT_TRUE(errors(1).empty()) << errors(1)[0];
  EXPECT_EQ(engine.ofKind(MSG_QUERY_INFO).size(), 1u);
  const auto recs = readRecords(db, 1);
  ASSERT_EQ(recs.size(), 2u);
  for (size_t i = 0; i < recs.size(); ++i) {
    const int32_t day = dayNo(2000, 1, 1) + static_cast<int32_t>(i);
    // For day d the endDay field is d + 1, and startSec is 600 × (d mod 7). Day numbers near
    // 2451545 are below 2^24, so they fit a float exactly.
    EXPECT_EQ(recs[i].reals, (std::vector<float>{static_cast<float>(day + 1),
                                                 static_cast<float>(600 * (day % 7))}));
  }
  EXPECT_EQ(rows(db, "SELECT attr_name, attr_alias, attr_type FROM Attribute ORDER BY attr_id"),
            (std::vector<std::vector<std::string>>{{"clock.time:endDay", "end", "3"},
                                                   {"clock.time:startSec", "sec", "3"}}));
}

// Hour intervals with two timestamp events an hour apart on one day; the records must be dated
// 12:00 and 13:00 from the events alone.
TEST_F(OutputComponent, TimestampEventDatesTheRecordWithoutAskingTheClock) {
  Clock clock{{4, 6}};
  props = clock.props();
  const std::string db = dir.file("stamp.db");
  initialise(initText("dbname", "string", db) + initText("intervalunit", "string", "hour") +
             outputsInit({{"clock.rain", "rain", ""}}));
  engine.sent.clear();
  updateWithTimestamp(dayNo(2001, 6, 15), 12 * 3600);
  clock.step = 1;
  updateWithTimestamp(dayNo(2001, 6, 15), 13 * 3600);
  terminate();
  EXPECT_TRUE(errors(1).empty()) << errors(1)[0];
  // No request may go to driver 1: the event data already gives the time.
  for (const Msg& m : engine.ofKind(MSG_GET_VALUE)) EXPECT_NE(m.p1, 1);
  const auto recs = readRecords(db, 1);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].time, "2001-06-15 12:00:00");
  EXPECT_EQ(recs[0].reals, std::vector<float>{4});
  EXPECT_EQ(recs[1].time, "2001-06-15 13:00:00");
  EXPECT_EQ(recs[1].reals, std::vector<float>{6});
}

// The run ends before any update, so the database file must not be created at all.
TEST_F(OutputComponent, RunEndingBeforeItsFirstUpdateOpensNoDatabase) {
  const std::string db = dir.file("never.db");
  initialise(initText("dbname", "string", db) + outputsInit({{"clock.rain", "", ""}}));
  terminate();
  EXPECT_TRUE(errors(1).empty());
  EXPECT_FALSE(std::filesystem::exists(db));
}

// rowsAllowed is the cap of the trigger added after run 1. The expectations make a day's record
// reach the database one update later, and the last one at terminate.
struct DbFaultCase {
  const char* what;
  int rowsAllowed;    // value rows of run 2 the database accepts
  int days;           // daily updates of run 2
  int failingUpdate;  // the update after which the problem is reported; 0: at the end
};

TEST_F(OutputComponent, DatabaseFailuresAreReportedOnce) {
  // First case: five days with two rows allowed, so the third row, written at update 4, fails.
  // Second case: three days, so the failing third row is written at terminate.
  const DbFaultCase cases[] = {
      {"during the run", 2, 5, 4},
      {"the last interval, at the end", 2, 3, 0},
  };
  for (const DbFaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = dir.file(std::string(c.what) + ".db");
    Clock clock{std::vector<double>(static_cast<size_t>(c.days), 2.0)};
    props = clock.props();
    const std::string inits = initText("dbname", "string", db) +
                              initText("title", "string", "Faults") +
                              outputsInit({{"clock.rain", "", ""}});
    // Runs one whole run in a fresh instance. After each update it expects one fatal error from
    // failingUpdate onward and none before; a negative failingUpdate expects none throughout.
    auto run = [&](int runId, int days, int failingUpdate) {
      ASSERT_NO_FATAL_FAILURE(recreate());
      engine.sent.clear();
      driverNames.clear();
      initialise(inits + initText("runid", "integer4", std::to_string(runId)));
      for (clock.step = 0; clock.step < days; ++clock.step) {
        update(dayNo(2000, 1, 1) + clock.step);
        EXPECT_EQ(errors(1).size(), failingUpdate > 0 && clock.step + 1 >= failingUpdate ? 1u : 0u)
            << "update " << clock.step + 1;
      }
      terminate();
      lib->deleteInstance(&inst);
    };
    // Run 1 fills the database with three rows before the quota exists, so run 2 starts on an
    // existing database.
    run(1, 3, -1);
    ASSERT_EQ(readRecords(db, 1).size(), 3u);
    {
      // The database refuses rows beyond a quota, as a full disk would.
      auto conn = testutil::openPlain(db);
      // The trigger counts rows per run_id, so run 1's three rows do not count against run 2's
      // quota.
      testutil::exec(conn.get(),
                     "CREATE TRIGGER quota BEFORE INSERT ON AttrValues WHEN (SELECT count(*) FROM "
                     "AttrValues WHERE run_id = NEW.run_id) >= " +
                         std::to_string(c.rowsAllowed) +
                         " BEGIN SELECT RAISE(ABORT, 'disk quota reached'); END");
    }
    run(2, c.days, c.failingUpdate);
    // Exactly one error, even when updates or terminate follow the failure.
    EXPECT_EQ(errors(1),
              std::vector<std::string>{"[out] Problem with output DB: disk quota reached"});
    EXPECT_EQ(readRecords(db, 2).size(), static_cast<size_t>(c.rowsAllowed));
    // Run 1's rows must be untouched by run 2's failure.
    EXPECT_EQ(readRecords(db, 1).size(), 3u);
  }
}

// The name given points at a plain text file. The first update must report a fatal error dated at
// the update time, and the file's content must stay byte for byte the same.
TEST_F(OutputComponent, ExistingFileOfAnotherKindIsNotReplaced) {
  const std::string file = dir.file("notes.txt");
  testutil::writeFile(file, "my notes");
  Clock clock{{1}};
  props = clock.props();
  initialise(initText("dbname", "string", file) + outputsInit({{"clock.rain", "", ""}}));
  update(dayNo(2000, 1, 1));
  terminate();
  EXPECT_EQ(errors(1), std::vector<std::string>{
                           "[out] Output error on 01/01/2000 00:00:0.00: Cannot open output "
                           "file: " +
                           file + ": not an outputs database"});
  EXPECT_EQ(testutil::readFile(file), "my notes");
}

// The description offers only the kinds a database is written for; another kind ends the run
// with its name and leaves a database already there as it was.
TEST_F(OutputComponent, OnlyTheKindsItWritesAreOfferedAndOthersLeaveTheDatabaseAlone) {
  // Asks for the length first, then gives a buffer one byte longer for the terminator the
  // description is written with.
  int32_t length = 0;
  lib->getDescriptionLength(inst, &length);
  std::string descr(static_cast<size_t>(length) + 1, '\0');
  lib->getDescription(inst, descr.data());
  EXPECT_NE(descr.find("MS Access (default), Interbase"), std::string::npos) << descr;
  for (const char* gone : {"HDF", "Paradox"}) EXPECT_EQ(descr.find(gone), std::string::npos);

  const std::string db = dir.file("kept.db");
  Clock clock{{1.5}};
  props = clock.props();
  const std::string outs = initText("dbname", "string", db) + outputsInit({{"clock.rain", "", ""}});
  initialise(outs);
  update(dayNo(2000, 1, 1));
  terminate();
  ASSERT_EQ(errors(1), std::vector<std::string>{});
  ASSERT_EQ(readRecords(db, 1).size(), 1u);
  lib->deleteInstance(&inst);
  // The file's bytes after a good run; each refused kind below must leave them the same.
  const std::string before = testutil::readFile(db);

  // "MS Acess" is a misspelling, so near misses of a known kind are refused like the others.
  for (const char* kind : {"HDF", "Paradox", "MS Acess"}) {
    SCOPED_TRACE(kind);
    ASSERT_NO_FATAL_FAILURE(recreate());
    engine.sent.clear();
    driverNames.clear();
    initialise(outs + initText("kind", "string", kind));
    update(dayNo(2000, 1, 2));
    terminate();
    const auto fatal = errors(1);
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find(std::string("Unknown output database kind: ") + kind),
              std::string::npos)
        << fatal[0];
    EXPECT_EQ(testutil::readFile(db), before);
    lib->deleteInstance(&inst);
  }
}

// One run with bad init data: nonFatal and fatal are the expected error texts in their order;
// extra properties join the clock's three.
struct ErrorCase {
  const char* what;
  std::string inits;
  std::vector<Prop> extra;  // properties besides the clock's
  std::vector<std::string> nonFatal, fatal;
};

TEST_F(OutputComponent, BadInitValuesAndNamesGiveErrorsNamingThem) {
  const std::string db =
      "<init name=\"dbname\" kind=\"string\"><val>" + dir.file("e.db") + "</val></init>";
  // Non-fatal cases report the bad value and carry on with a fallback: the unit stays, the output
  // is not aggregated, the interval becomes 1. Fatal cases end at stage 1, at the first update, or
  // on the database name.
  const ErrorCase cases[] = {
      {"unknown interval unit",
       db + initText("intervalunit", "string", "weeks") + outputsInit({{"clock.rain", "", ""}}),
       {},
       {"[out] Unknown interval unit \"weeks\": the interval unit stays as it was"},
       {}},
      {"unknown aggregation words",
       db + outputsInit({{"clock.rain", "a", "stddev"},
                         {"clock.rain", "b", "last"},
                         {"clock.rain", "c", "none"}}),
       {},
       {"[out] Unknown aggregation \"stddev\": the output is not aggregated",
        "[out] Unknown aggregation \"last\": the output is not aggregated"},
       {}},
      {"interval below one",
       db + initText("interval", "integer4", "0") + outputsInit({{"clock.rain", "", ""}}),
       {},
       {"[out] Logging interval 0 is out of range: 1 is used"},
       {}},
      {"unknown init value",
       db + initText("bogus", "string", "x"),
       {},
       {},
       {std::string("[out] Invalid ID code in initProperty") + CRLF +
        "Error in doInitialise() at stage 1"}},
      {"bad element index",
       db + outputsInit({{"clock.rain[x]", "", ""}}),
       {},
       {},
       {std::string(
            "[out] Invalid output variable \"clock.rain[x]\": 'x' is not a valid integer value") +
        CRLF + "Error in doInitialise() at stage 1"}},
      {"missing property",
       db + outputsInit({{"clock.rain", "", ""}, {"clock.snow", "", ""}}),
       {},
       {},
       // The event stops asking for values: the aggregation then misses the first output.
       {"[out] Requested property \"clock.snow\" not found",
        "[out] Output error on 01/01/-4712 00:00:0.00: AggregateValues() - Output value not found: "
        "clock.rain"}},
      {"no database name",
       outputsInit({{"clock.rain", "", ""}}),
       {},
       {},
       {"[out] Output error on 01/01/2000 00:00:0.00: Cannot open output file: the init value "
        "dbname gives no name"}},
      {"two properties of one name",
       db + outputsInit({{"clock.rain", "", ""}}),
       {{"clock.rain", "<type kind=\"double\"/>", [] { return Block{}.f8(1).b; }, OTHER}},
       {},
       {"[out] Ambiguous output name \"clock.rain\""}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(recreate());
    engine.sent.clear();
    driverNames.clear();
    Clock clock{{1}};
    props = clock.props();
    // Extra properties go after the clock's, so their index, and with it the entity reported for
    // them, follows the clock's three.
    props.insert(props.end(), c.extra.begin(), c.extra.end());
    initialise(c.inits);
    // A single update is enough to reach the database open and the property queries.
    update(dayNo(2000, 1, 1));
    EXPECT_EQ(errors(0), c.nonFatal);
    auto fatal = errors(1);
    // Only the first failures are the case's own; a run would have ended there.
    if (fatal.size() > c.fatal.size()) fatal.resize(c.fatal.size());
    EXPECT_EQ(fatal, c.fatal);
    lib->deleteInstance(&inst);
    // Removed so each case starts without a database file.
    std::filesystem::remove(dir.file("e.db"));
  }
}

// Sets every init value, including an element with no varname, then reads them back from the
// component's state.
TEST_F(OutputComponent, InitValuesReadBackWithThePasswordMasked) {
  initialise(initText("dbname", "string", dir.file("x.db")) +
             initText("interval", "integer4", "2") + initText("intervalunit", "string", "MONTH") +
             initText("title", "string", "Trial &amp; error") + initText("runid", "integer4", "4") +
             initText("tactical", "boolean", "true") + initText("kind", "string", "MS Access") +
             initText("password", "string", "s3cr3t-pw") +
             outputsInit({{"clock.rain", "", "Total", 1},
                          {"paddock.soil:layers[3]", "L3", "mean", 4},
                          {"", "skipped", "max"},
                          {"clock.site", "s", "stddev", 0}}));
  auto v = readBack();
  ASSERT_TRUE(v.count("outputs"));
  EXPECT_EQ(v["dbname"]->asString(), dir.file("x.db"));
  EXPECT_EQ(v["interval"]->asInteger(), 2);
  // Normalised as written back: the unit lowercased, the title unescaped; hostname and username
  // get values the test never gave.
  EXPECT_EQ(v["intervalunit"]->asString(), "month");
  EXPECT_EQ(v["title"]->asString(), "Trial & error");
  EXPECT_EQ(v["runid"]->asInteger(), 4);
  EXPECT_TRUE(v["tactical"]->asBoolean());
  EXPECT_EQ(v["hostname"]->asString(), "localhost");
  EXPECT_EQ(v["username"]->asString(), "SYSDBA");
  // The password comes back as eight asterisks, not the text given.
  EXPECT_EQ(v["password"]->asString(), "********");
  const TTypedValue& outs = *v["outputs"];
  // The element with an empty varname is dropped, so 4 outputs become 3.
  ASSERT_EQ(outs.memberCount(), 3);
  // Read back: an empty alias takes the varname, "Total" becomes "total", "mean" becomes
  // "average", an unknown word becomes empty, and the decimal places stay as given.
  const std::vector<std::vector<std::string>> expected = {
      {"clock.rain", "clock.rain", "total", "1"},
      {"paddock.soil:layers[3]", "L3", "average", "4"},
      {"clock.site", "s", "", "0"},
  };
  for (int i = 1; i <= outs.memberCount(); ++i) {
    const TTypedValue& e = *outs.getMember(i);
    EXPECT_EQ((std::vector<std::string>{
                  e.getFieldByName("varname")->asString(), e.getFieldByName("alias")->asString(),
                  e.getFieldByName("aggreg")->asString(),
                  std::to_string(e.getFieldByName("decplaces")->asInteger())}),
              expected[static_cast<size_t>(i - 1)]);
  }
  // Neither the given password nor the built-in one shows anywhere the component writes.
  int32_t length = 0;
  lib->getDescriptionLength(inst, &length);
  std::string descr(static_cast<size_t>(length) + 1, '\0');
  lib->getDescription(inst, descr.data());
  for (const std::string& text : {stateText, descr})
    for (const char* secret : {"s3cr3t-pw", "plumtrove"})
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

// TMPDIR points into the test's folder while the cases run and is put back afterwards, so the
// per-user folder is created there.
TEST_F(OutputComponent, DatabaseNamesWithoutAFolderGoToTheUsersResultsFolder) {
  const std::string tmp = dir.file("tmp");
  std::filesystem::create_directory(tmp);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  struct Case {
    std::string given, used;
  } cases[] = {
      // The user's own folder in the temporary folder, kept after the program ends.
      {"bare.db", std::filesystem::canonical(tmp).string() + "/verdane-results-" +
                      std::to_string(::getuid()) + "/bare.db"},
      {dir.path().string() + "\\win\\style.db", dir.path().string() + "/win/style.db"},
      {dir.file("plain.db"), dir.file("plain.db")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    ASSERT_NO_FATAL_FAILURE(recreate());
    initialise(initText("dbname", "string", c.given));
    // The name as used is read back from the component's state after stage 2, with no update or
    // database open.
    EXPECT_EQ(readBack()["dbname"]->asString(), c.used);
    lib->deleteInstance(&inst);
  }
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

// The example simulation through the engine's entry points: the clock, the sequencer and two
// output components, one writing daily values and one monthly aggregates.
bool firebirdClientLoaded() {
  // dl_iterate_phdr calls the callback for each loaded object; returning 0 keeps it going over all
  // of them, and found is set when any name contains "libfbclient".
  bool found = false;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // The main program's entry can have an empty name, and the null check keeps strstr off a
        // null pointer.
        if (info->dlpi_name && std::strstr(info->dlpi_name, "libfbclient"))
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

// The library is loaded in every run; the Firebird client only when a database of that kind
// is used.
TEST(OutputLibrary, LoadsWithoutTheFirebirdClient) {
  // Checked first so that the check after dlopen means the library itself pulled nothing in.
  ASSERT_FALSE(firebirdClientLoaded());
  // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here with dlerror's
  // text.
  void* lib = ::dlopen(VDN_BIN_DIR "/output.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  EXPECT_NE(::dlsym(lib, "_createInstance"), nullptr);
  EXPECT_FALSE(firebirdClientLoaded());
  ::dlclose(lib);
}

TEST(OutputExample, RunsThroughTheEngineAndItsDatabasesReadBack) {
  TempDir tmp;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // The example names its databases without a folder: they go to the user's results folder.
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  enginetest::Prot prot;
  const std::string errors = tmp.file("errors.log");
  const auto r = prot.run(testutil::readFile(std::string(VDN_EXAMPLES) + "/output.sdml"), errors);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(testutil::readFile(errors), "");

  const std::string results = "verdane-results-" + std::to_string(::getuid()) + "/";
  const std::string daily = tmp.file(results + "output_daily.db"),
                    monthly = tmp.file(results + "output_monthly.db");
  const auto days = readRecords(daily, 1);
  // 31 + 29 + 31 = 91 daily records in 2000.
  ASSERT_EQ(days.size(), 91u);  // 1 January to 31 March 2000
  struct Day {
    size_t index;
    std::string time;
    std::vector<float> values;  // year, month, day of the month, day of the year
  } const expectedDays[] = {
      {0, "2000-01-01 00:00:00", {2000, 1, 1, 1}},
      {31, "2000-02-01 00:00:00", {2000, 2, 1, 32}},
      {59, "2000-02-29 00:00:00", {2000, 2, 29, 60}},
      {90, "2000-03-31 00:00:00", {2000, 3, 31, 91}},
  };
  for (const Day& d : expectedDays) {
    EXPECT_EQ(days[d.index].time, d.time);
    EXPECT_EQ(days[d.index].reals, d.values) << d.time;
  }
  const auto months = readRecords(monthly, 1);
  ASSERT_EQ(months.size(), 3u);
  // month, sum of the days of the year, mean, last and first day of the month
  const std::vector<std::vector<float>> expectedMonths = {
      {1, 496, 16, 31, 1}, {2, 1334, 15, 29, 1}, {3, 2356, 16, 31, 1}};
  const char* const monthStarts[] = {"2000-01-01 00:00:00", "2000-02-01 00:00:00",
                                     "2000-03-01 00:00:00"};
  for (size_t i = 0; i < months.size(); ++i) {
    EXPECT_EQ(months[i].time, monthStarts[i]);
    EXPECT_EQ(months[i].reals, expectedMonths[i]) << monthStarts[i];
  }
  EXPECT_EQ(rows(monthly, "SELECT sim_name, sim_file FROM Simulation"),
            (std::vector<std::vector<std::string>>{{"Output example, monthly", "output.sdml"}}));
  EXPECT_EQ(
      rows(daily, "SELECT run_id, start_date, end_date FROM SimRun"),
      (std::vector<std::vector<std::string>>{{"1", "2000-01-01 00:00:00", "2000-03-31 00:00:00"}}));

  // Each database opens in the sqlite3 shell, whole.
  if (std::filesystem::exists("/usr/bin/sqlite3")) {
    for (const std::string& db : {daily, monthly}) {
      const std::string cmd = "/usr/bin/sqlite3 -readonly '" + db +
                              "' 'PRAGMA integrity_check; SELECT count(*) FROM AttrValues;' 2>&1";
      FILE* p = ::popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::string out;
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      EXPECT_EQ(::pclose(p), 0) << out;
      // integrity_check prints "ok" on a sound file, then comes the row count: one row per day in
      // the daily file and one per month in the monthly one.
      EXPECT_EQ(out, db == daily ? "ok\n91\n" : "ok\n3\n");
    }
  }
}

// Two output components read the clock's time step each day, as their own time and as fields
// of clock.time: every read in a step gives that step, the record dated by it.
TEST(OutputExample, EveryReaderOfTheClocksTimeGetsTheCurrentStep) {
  TempDir tmp;
  // Builds an Output component element reading the given variables with no alias, no aggregation
  // and 0 decimal places.
  auto output = [](const std::string& name, const std::string& db,
                   const std::vector<std::string>& vars) {
    std::string outs;
    for (const std::string& v : vars)
      outs += "<element><field name=\"varname\" kind=\"string\"><val>" + v +
              "</val></field><field name=\"alias\" kind=\"string\"><val></val></field>"
              "<field name=\"aggreg\" kind=\"string\"><val></val></field>"
              "<field name=\"decplaces\" kind=\"integer4\"><val>0</val></field></element>";
    return "<component name=\"" + name +
           "\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" version=\"1.1\"/>"
           "<initdata><![CDATA[<initsection><init name=\"dbname\" kind=\"string\"><val>" +
           db + "</val></init><init name=\"outputs\" array=\"T\">" + outs +
           "</init></initsection>]]></initdata></component>";
  };
  const std::string first = tmp.file("first.db"), second = tmp.file("second.db");
  // The clock runs 27 February to 2 March 2000, and the sequencer orders the clock's update first,
  // then output one, then output two, in each step.
  const std::string sdml = enginetest::simulationDocument(
      enginetest::clockComponent("2000/02/27", "2000/03/02") +
      enginetest::sequencerComponent(
          {{"clock.update_time", 1}, {"one.update_outputs", 2}, {"two.update_outputs", 3}}) +
      output("one", first,
             {"clock.time:startDay", "clock.time:endDay", "clock.time:startSec", "clock.day_no"}) +
      output("two", second, {"clock.month", "clock.time:endDay"}));
  enginetest::Prot prot;
  const std::string errors = tmp.file("errors.log");
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  EXPECT_EQ(testutil::readFile(errors), "");
  // dayNo(2000, 1, 1) + 57, since 31 days of January plus 26 days lead to 27 February.
  constexpr float kFeb27 = 2451602;  // day number of 27 February 2000
  const char* const dates[] = {"2000-02-27", "2000-02-28", "2000-02-29", "2000-03-01",
                               "2000-03-02"};
  const float daysOfMonth[] = {27, 28, 29, 1, 2};
  const auto one = readRecords(first, 1), two = readRecords(second, 1);
  ASSERT_EQ(one.size(), 5u);
  ASSERT_EQ(two.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const std::string when = std::string(dates[i]) + " 00:00:00";
    EXPECT_EQ(one[i].time, when);
    EXPECT_EQ(two[i].time, when);
    const float end = kFeb27 + i + 1;
    EXPECT_EQ(one[i].reals, (std::vector<float>{kFeb27 + i, end, 0, daysOfMonth[i]})) << when;
    // clock.month is 2 for 27–29 February and 3 from 1 March; output two, which reads after output
    // one, must see the same endDay.
    EXPECT_EQ(two[i].reals, (std::vector<float>{i < 3 ? 2.0f : 3.0f, end})) << when;
  }
}

// Every field of the clock's time record, read by two outputs (each also reads the time for
// itself), step by step for steps of days, hours and months: the later readers of a step and the
// next steps get the record whole, whichever of its fields changed.
TEST(OutputExample, TheClocksTimeIsWholeForEveryKindOfStep) {
  struct Case {
    std::string start, finish, step, unit;
    int stepSeconds;  // 0: whole months
  };
  // Day, hour and month steps across month ends, leap days and year ends. The 24-hour case only
  // moves days; the 36-hour case also moves the time of day between 0 and 43200.
  const Case cases[] = {
      {"2000/02/25", "2000/03/03", "1", "day", 86400},
      {"2000/02/28", "2000/03/01", "5", "hour", 5 * 3600},
      {"2001/12/30", "2002/01/02", "7", "hour", 7 * 3600},
      {"1999/11/30", "2000/04/30", "1", "month", 0},
      {"2003/01/27", "2003/02/09", "3", "day", 3 * 86400},
      {"2004/02/26", "2004/03/03", "24", "hour", 86400},      // only the days move
      {"2004/12/29", "2005/01/04", "36", "hour", 36 * 3600},  // the times of day move too
  };
  const char* const fields[] = {"startDay", "startSec", "startSecPart",
                                "endDay",   "endSec",   "endSecPart"};
  // Like the file-level dayNo, but taking int month and day.
  auto dayNo = [](int y, int m, int d) {
    return static_cast<int>(daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) +
                            2440588);
  };
  for (const Case& c : cases) {
    TempDir tmp;
    // Each output reads all six fields of clock.time and uses the case's step as its logging
    // interval, so every step writes one record.
    auto output = [&](const std::string& name, const std::string& db) {
      std::string outs;
      for (const char* f : fields)
        outs += "<element><field name=\"varname\" kind=\"string\"><val>clock.time:" +
                std::string(f) +
                "</val></field><field name=\"alias\" kind=\"string\"><val></val></field>"
                "<field name=\"aggreg\" kind=\"string\"><val></val></field>"
                "<field name=\"decplaces\" kind=\"integer4\"><val>0</val></field></element>";
      return "<component name=\"" + name +
             "\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" "
             "version=\"1.1\"/><initdata><![CDATA[<initsection><init name=\"dbname\" "
             "kind=\"string\"><val>" +
             db + "</val></init><init name=\"interval\" kind=\"integer4\"><val>" + c.step +
             "</val></init><init name=\"intervalunit\" kind=\"string\"><val>" + c.unit +
             "</val></init><init name=\"outputs\" array=\"T\">" + outs +
             "</init></initsection>]]></initdata></component>";
    };
    const std::string first = tmp.file("first.db"), second = tmp.file("second.db");
    const std::string sdml = enginetest::simulationDocument(
        enginetest::clockComponent(c.start, c.finish, c.step, c.unit) +
        enginetest::sequencerComponent(
            {{"clock.update_time", 1}, {"one.update_outputs", 2}, {"two.update_outputs", 3}}) +
        output("one", first) + output("two", second));
    enginetest::Prot prot;
    const std::string errors = tmp.file("errors.log");
    ASSERT_EQ(prot.run(sdml, errors).status, PROT_FINISHED) << c.start;
    EXPECT_EQ(testutil::readFile(errors), "") << c.start;
    const auto one = readRecords(first, 1), two = readRecords(second, 1);
    int y = 0, m = 0, d = 0;
    // The start date is "year/month/day", so the month stepping below starts from the day given.
    ASSERT_EQ(std::sscanf(c.start.c_str(), "%d/%d/%d", &y, &m, &d), 3);
    // The start of each step and the one after it, as day number and seconds of the day. A
    // month steps on from the date the step before ended on, its day cut to the month's length.
    auto stepStart = [&](int i) -> std::pair<int, int> {
      if (c.stepSeconds == 0) {
        int yy = y, mm = m, dd = d;
        for (int k = 0; k < i; ++k) {
          if (++mm == 13) {
            mm = 1;
            ++yy;
          }
          const bool leap = (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0;
          const int len[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
          dd = std::min(dd, len[mm - 1]);
        }
        return {dayNo(yy, mm, dd), 0};
      }
      const long long secs = static_cast<long long>(i) * c.stepSeconds;
      return {dayNo(y, m, d) + static_cast<int>(secs / 86400), static_cast<int>(secs % 86400)};
    };
    // More than three records, so each case spans at least a few steps past the first.
    ASSERT_GT(one.size(), 3u) << c.start;
    ASSERT_EQ(two.size(), one.size()) << c.start;
    for (std::size_t i = 0; i < one.size(); ++i) {
      const auto [startDay, startSec] = stepStart(static_cast<int>(i));
      // The end of step i is the start of step i + 1, so both come from one stepStart formula.
      const auto [endDay, endSec] = stepStart(static_cast<int>(i) + 1);
      const std::vector<float> want = {static_cast<float>(startDay), static_cast<float>(startSec),
                                       0, static_cast<float>(endDay),
                                       static_cast<float>(endSec), 0};
      EXPECT_EQ(one[i].reals, want) << c.start << " " << c.unit << " step " << i;
      EXPECT_EQ(two[i].reals, want) << c.start << " " << c.unit << " step " << i;
    }
  }
}

}  // namespace
}  // namespace vdn::test
