// Whole runs through prot.so's entry points with output components of kind "Interbase": the
// databases they write (embedded files and databases on a private server) are read back through
// the Firebird client and compared with what the same document writes with kind "MS Access".
#include "outtestutil.h"
#include "standins/engine/tests/enginetestutil.h"

#include "fbdatabase.h"
#include "fbtestserver.h"
#include "outdbformat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vdn::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Value = std::variant<float, std::string>;

// One value row, its entries named by their attribute's attr_name, in stored order.
struct Record {
  // runId and time hold the query's text for run_id and event_time, so both engines' records
  // compare as strings without date or number parsing.
  std::string runId, time;
  // namedRecord adds all real entries first and then all string entries, so a text such as
  // clock.timeunit always follows the numbers; the defaulted == compares names, values and that
  // order.
  std::vector<std::pair<std::string, Value>> values;
  bool operator==(const Record&) const = default;
};

// Lets gtest print a Record in failure messages; strings are quoted and floats are not, so a text
// "2" and a number 2 look different.
void PrintTo(const Record& r, std::ostream* os) {
  *os << "{run " << r.runId << " " << r.time;
  for (const auto& [k, v] : r.values) {
    *os << ", " << k << "=";
    if (const float* f = std::get_if<float>(&v))
      *os << *f;
    else
      *os << '"' << std::get<std::string>(v) << '"';
  }
  *os << "}";
}

// What a run leaves in an outputs database, in a form both kinds can be compared in.
struct Content {
  // Each cell is text, so the Firebird and SQLite readers produce rows that compare with ==.
  Rows simulations, runs, attributes;
  std::vector<Record> records;
};

// Both readers run these same queries, and each ORDER BY fixes the row order so the comparisons
// can go by position.
const char* const kSimulationQuery =
    "SELECT sim_name, sim_file, tactical FROM Simulation ORDER BY sim_name";
const char* const kRunQuery =
    "SELECT run_id, run_descr, sim_name, start_date, end_date FROM SimRun ORDER BY run_id";
const char* const kAttributeQuery =
    "SELECT attr_id, attr_name, parent_id, attr_index, attr_type, attr_alias, attr_aggreg, "
    "decplaces, units "
    "FROM Attribute ORDER BY attr_id";
// Column 2, blob_val, is read as a blob and decoded by namedRecord; columns 0 and 1 become the
// record's runId and time.
const char* const kValueQuery =
    "SELECT run_id, event_time, blob_val FROM AttrValues ORDER BY run_id, event_time";

// Maps attr_id (column 0, parsed with std::stoi, which throws on a non-number) to attr_name
// (column 1); if an id repeats, the later row wins.
std::map<int, std::string> attributeNames(const Rows& attributes) {
  std::map<int, std::string> names;
  for (const auto& r : attributes) names[std::stoi(r.at(0))] = r.at(1);
  return names;
}

// An entry whose id has no attribute row gets a descriptive placeholder name instead of an
// exception, so the mismatch shows up in the record comparison.
Record namedRecord(std::string runId, std::string time, const unsigned char* blob, std::size_t size,
                   const std::map<int, std::string>& names) {
  Record rec{std::move(runId), std::move(time), {}};
  const ValueRecord v = decodeValueRecord(blob, size);
  auto nameOf = [&names](int id) {
    auto it = names.find(id);
    return it == names.end() ? "attribute " + std::to_string(id) + " without a row" : it->second;
  };
  for (const RealEntry& e : v.reals) rec.values.emplace_back(nameOf(e.id), e.value);
  for (const StringEntry& e : v.strings) rec.values.emplace_back(nameOf(e.id), e.value);
  return rec;
}

// Each query runs in its own read-committed, no-wait transaction; every column is fetched as text,
// and a null becomes the word NULL.
Rows firebirdRows(FbAttachment& db, const std::string& sql) {
  FbTransaction tr(db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(db, tr, sql);
  q.execute();
  Rows out;
  while (q.fetch()) {
    std::vector<std::string> r;
    for (int i = 0; i < q.columnCount(); ++i) r.push_back(q.isNull(i) ? "NULL" : q.getString(i));
    out.push_back(r);
  }
  return out;
}

// The attribute rows are read before the values because namedRecord needs the id-to-name map built
// from them.
Content readFirebird(const FbConnectParams& p) {
  auto db = FbAttachment::attach(p, 1);
  Content c{firebirdRows(*db, kSimulationQuery),
            firebirdRows(*db, kRunQuery),
            firebirdRows(*db, kAttributeQuery),
            {}};
  const auto names = attributeNames(c.attributes);
  FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*db, tr, kValueQuery);
  q.execute();
  while (q.fetch()) {
    // The blob is copied into a vector that outlives the namedRecord call, which decodes it before
    // the next fetch.
    const std::vector<unsigned char> blob = q.getBlob(2);
    c.records.push_back(
        namedRecord(q.getString(0), q.getString(1), blob.data(), blob.size(), names));
  }
  return c;
}

// Same shape as readFirebird, but through SQLite, for the files written with kind "MS Access".
Content readSqlite(const std::string& file) {
  Content c{testutil::rows(file, kSimulationQuery),
            testutil::rows(file, kRunQuery),
            testutil::rows(file, kAttributeQuery),
            {}};
  const auto names = attributeNames(c.attributes);
  auto db = testutil::openPlain(file);
  sqlite3_stmt* raw = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db.get(), kValueQuery, -1, &raw, nullptr), SQLITE_OK);
  testutil::Stmt st(raw);
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    // The blob pointer is valid only until the next sqlite3_step, and namedRecord decodes it
    // within this iteration; sqlite3_column_bytes is called after sqlite3_column_blob, the order
    // SQLite documents.
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.get(), 2));
    c.records.push_back(
        namedRecord(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)),
                    reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1)), blob,
                    static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 2)), names));
  }
  return c;
}

// The three tables are compared whole; the record count is asserted first so the indexed loop
// stays in range, and each differing record is reported with its index.
void expectSameContent(const Content& ib, const Content& access) {
  EXPECT_EQ(ib.simulations, access.simulations);
  EXPECT_EQ(ib.runs, access.runs);
  EXPECT_EQ(ib.attributes, access.attributes);
  ASSERT_EQ(ib.records.size(), access.records.size());
  for (std::size_t i = 0; i < ib.records.size(); ++i)
    EXPECT_EQ(ib.records[i], access.records[i]) << "record " << i;
}

// Escapes &, <, > and " and leaves other characters as they are; for example, a<b becomes a&lt;b.
std::string xmlEscaped(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

// For example, init("runid", "integer4", "1") gives <init name="runid"
// kind="integer4"><val>1</val></init>; only the value is escaped, and the name and kind go in as
// given.
std::string init(const std::string& name, const std::string& kind, const std::string& value) {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + xmlEscaped(value) +
         "</val></init>";
}

// One element of the outputs array; decplaces stays 0 unless the spec's initializer gives a fourth
// value, as two monthly entries do.
struct Out {
  std::string varname, alias, aggreg;
  int decplaces = 0;
};

// Where and how an output component writes.
struct Target {
  std::string kind, dbname;
  std::string host, user, password;  // left out of the init data when the host is empty
};

// With an empty host, outputComponent leaves out the hostname, username and password entries.
Target localFile(const std::string& kind, const std::string& path) {
  return {kind, path, "", "", ""};
}

struct OutputSpec {
  std::string name, title, unit;
  std::vector<Out> outputs;
};

// The init section sits inside CDATA, so it reaches the component as one text. The run id is fixed
// at 1 and rundescr is the title plus ", run 1", which expectFirstQuarter checks as "Farm, daily,
// run 1". The output fields are inserted without xmlEscaped.
std::string outputComponent(const OutputSpec& spec, const Target& t) {
  std::string inits = init("dbname", "string", t.dbname) + init("title", "string", spec.title) +
                      init("cwsnam", "string", "farm.sdml") + init("runid", "integer4", "1") +
                      init("rundescr", "string", spec.title + ", run 1") +
                      init("kind", "string", t.kind) + init("interval", "integer4", "1") +
                      init("intervalunit", "string", spec.unit);
  // Only server targets carry a host, so local files get no credential entries.
  if (!t.host.empty())
    inits += init("hostname", "string", t.host) + init("username", "string", t.user) +
             init("password", "string", t.password);
  inits += "<init name=\"outputs\" array=\"T\">";
  for (const Out& o : spec.outputs)
    inits += "<element><field name=\"varname\" kind=\"string\"><val>" + o.varname +
             "</val></field><field name=\"alias\" kind=\"string\"><val>" + o.alias +
             "</val></field><field name=\"aggreg\" kind=\"string\"><val>" + o.aggreg +
             "</val></field><field name=\"decplaces\" kind=\"integer4\"><val>" +
             std::to_string(o.decplaces) + "</val></field></element>";
  inits += "</init>";
  return "<component name=\"" + spec.name +
         "\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>" +
         inits + "</initsection>]]></initdata></component>";
}

// Daily values of the clock: numbers, a record property (its fields become columns) and a text.
const OutputSpec kDaily{"daily",
                        "Farm, daily",
                        "day",
                        {{"clock.year", "year", ""},
                         {"clock.month", "month", ""},
                         {"clock.day_no", "day_of_month", ""},
                         {"clock.day", "day_of_year", ""},
                         {"clock.time", "step", ""},
                         {"clock.timeunit", "unit", "max"}}};
// Monthly aggregates of every kind the component produces, a fraction among them.
const OutputSpec kMonthly{"monthly",
                          "Farm, monthly",
                          "month",
                          {{"clock.month", "month", ""},
                           {"clock.day", "sum_day_of_year", "total"},
                           {"clock.day_no", "mean_day", "average", 1},
                           {"clock.day_no", "last_day", "max"},
                           {"clock.day_no", "first_day", "min"},
                           {"clock.time:startDay", "mean_start", "mean", 2},
                           {"clock.start", "start", "min"}}};

// The clock, the sequencer and one output component per (spec, target).
std::string document(const std::string& start, const std::string& finish,
                     const std::vector<std::pair<OutputSpec, Target>>& outputs) {
  // The clock updates first, at position 1. Each output takes the current size plus one before it
  // is added: with the daily and monthly specs, the size goes 1 to 2 and then 2 to 3, giving
  // positions 2 and 3.
  std::vector<std::pair<std::string, int>> sequence{{"clock.update_time", 1}};
  std::string comps = enginetest::clockComponent(start, finish);
  for (const auto& [spec, target] : outputs) {
    sequence.emplace_back(spec.name + ".update_outputs", static_cast<int>(sequence.size()) + 1);
    comps += outputComponent(spec, target);
  }
  return enginetest::simulationDocument(enginetest::sequencerComponent(sequence) + comps);
}

// status stays -1 unless polling sees a state other than running, so a timed-out run keeps -1; a
// firstDate of 0 means no positive date was seen.
struct RunResult {
  int status = -1;
  double firstDate = 0, lastDate = 0;
  bool timedOut = false;
};

// One run through the engine's entry points, as the engine binding does it. onRunning sees the
// date of every poll while the run goes on. The poll loop and the destroy are bounded in time.
RunResult runBounded(enginetest::Prot& prot, const std::string& sdml, const std::string& errorLog,
                     const std::string& traceFile = "",
                     const std::function<void(double)>& onRunning = {}) {
  // The same limit bounds both the poll loop and the watchdog's wait for destroy.
  constexpr auto kLimit = std::chrono::seconds(120);
  RunResult r;
  const intptr_t h = prot.create();
  // A handle of zero or less means create failed, and the test is aborted with an exception.
  if (h <= 0) throw std::runtime_error("no engine process");
  // Tracing is switched on only when a trace file is given.
  prot.trace(h, traceFile.c_str(), !traceFile.empty(), true, true, true, false, 0, 0);
  prot.log(h, errorLog.c_str(), true);
  prot.beginRun(h, sdml.c_str());
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    double d = 0;
    // getToday writes the current date into d; any status other than PROT_RUNNING ends the loop,
    // and its date is kept as the last date.
    const int s = prot.getToday(h, &d);
    if (s != PROT_RUNNING) {
      r.status = s;
      r.lastDate = d;
      break;
    }
    // Dates of zero are neither recorded nor passed to onRunning, so firstDate is the first
    // positive date seen.
    if (d > 0 && r.firstDate == 0) r.firstDate = d;
    if (d > 0) r.lastDate = d;
    if (onRunning && d > 0) onRunning(d);
    // After the deadline, endRun is called and the loop stops; status is left at -1, which
    // statusName reports as "other".
    if (std::chrono::steady_clock::now() > deadline) {
      r.timedOut = true;
      prot.endRun(h);
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // A destroy that never returns would hang the test run: end the process with a message.
  std::mutex m;
  std::condition_variable cv;
  bool destroyed = false;
  // wait_for with a predicate also covers the case where destroy returned before the wait began,
  // and it ignores spurious wakeups. _Exit skips destructors and test teardown and ends the
  // process with code 3.
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, kLimit, [&] { return destroyed; })) {
      std::fprintf(stderr, "_protDestroy did not return\n");
      std::_Exit(3);
    }
  });
  prot.destroy(h);
  {
    // The flag is set under the mutex so the watchdog's predicate reads it without a race.
    std::lock_guard<std::mutex> lock(m);
    destroyed = true;
  }
  cv.notify_one();
  // The watchdog captures m, cv and destroyed by reference, so it must be joined before they go
  // out of scope.
  watchdog.join();
  return r;
}

// Names a status for failure messages; -1 from a timed-out run gives "other".
const char* statusName(int s) {
  switch (s) {
    case PROT_FINISHED:
      return "finished";
    case PROT_STOPPED:
      return "stopped";
    case PROT_FATAL:
      return "fatal error";
    default:
      return "other";
  }
}

// Each test gets a fresh temporary folder and engine wrapper, and SetUp prepares the embedded
// Firebird setup before every test.
class OutputInterbaseRun : public ::testing::Test {
 protected:
  void SetUp() override { fbtest::prepareEmbedded(); }

  // Runs the document and checks that it finished without errors.
  void runClean(const std::string& sdml, const std::string& tag) {
    // Each run writes its own error log in the temporary folder, named by tag; a clean run leaves
    // that log empty.
    const std::string errors = dir.file(tag + "-errors.log");
    const RunResult r = runBounded(prot, sdml, errors);
    EXPECT_EQ(r.status, PROT_FINISHED) << tag << ": " << statusName(r.status);
    EXPECT_EQ(testutil::readFile(errors), "") << tag;
  }

  // The expected rows of the 2000/01/01 to 2000/03/31 runs, against which both kinds are held.
  static void expectFirstQuarter(const Content& daily, const Content& monthly) {
    // 31 days of January, 29 of February in the leap year 2000 and 31 of March give 91 daily
    // records. Index 59 is February 29: January fills 0 to 30, and February 1 is 31, so 31 + 28 =
    // 59.
    ASSERT_EQ(daily.records.size(), 91u);
    const Record& leap = daily.records[59];
    EXPECT_EQ(leap.time, "2000-02-29 00:00:00");
    // Eleven values: the four numbers, the six fields of clock.time, and the unit text last.
    ASSERT_EQ(leap.values.size(), 11u);
    const std::vector<std::pair<std::string, Value>> head{{"clock.year", 2000.0f},
                                                          {"clock.month", 2.0f},
                                                          {"clock.day_no", 29.0f},
                                                          {"clock.day", 60.0f}};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), leap.values.begin()));
    EXPECT_EQ(leap.values.back(),
              (std::pair<std::string, Value>{"clock.timeunit", std::string("day")}));
    ASSERT_EQ(monthly.records.size(), 3u);
    EXPECT_EQ(monthly.records[1].time, "2000-02-01 00:00:00");
    // February's day of year runs from 32 to 60, so the total is (32 + 60) × 29 / 2 = 1334. The
    // day of the month averages (1 + 29) / 2 = 15, with maximum 29 and minimum 1.
    const std::vector<std::pair<std::string, Value>> february{
        {"clock.month", 2.0f},
        {"clock.day", 1334.0f},
        {"clock.day_no", 15.0f},
        {"clock.day_no", 29.0f},
        {"clock.day_no", 1.0f},
        {"clock.time:startDay", 2451590.0f},
        {"clock.start", std::string("01/01/2000 00:00:0.00")}};
    EXPECT_EQ(monthly.records[1].values, february);
    // A single run row with id 1, its description from outputComponent, and the first and last
    // dates of the run.
    EXPECT_EQ(daily.runs, (Rows{{"1", "Farm, daily, run 1", "Farm, daily", "2000-01-01 00:00:00",
                                 "2000-03-31 00:00:00"}}));
    EXPECT_EQ(monthly.simulations, (Rows{{"Farm, monthly", "farm.sdml", "0"}}));
  }

  fbtest::TempFolder dir;
  enginetest::Prot prot;
};

// The same dates and specs are run once with each kind; the Interbase files are read through
// embedded Firebird and the Access files with SQLite.
TEST_F(OutputInterbaseRun, EmbeddedFilesHoldWhatTheAccessKindHolds) {
  const Target ibDaily = localFile("Interbase", dir.file("daily.fdb")),
               ibMonthly = localFile("Interbase", dir.file("monthly.fdb"));
  const Target acDaily = localFile("MS Access", dir.file("daily.db")),
               acMonthly = localFile("MS Access", dir.file("monthly.db"));
  runClean(document("2000/01/01", "2000/03/31", {{kDaily, ibDaily}, {kMonthly, ibMonthly}}),
           "interbase");
  runClean(document("2000/01/01", "2000/03/31", {{kDaily, acDaily}, {kMonthly, acMonthly}}),
           "access");

  const Content ibD = readFirebird(fbtest::embedded(ibDaily.dbname));
  const Content ibM = readFirebird(fbtest::embedded(ibMonthly.dbname));
  const Content acD = readSqlite(acDaily.dbname), acM = readSqlite(acMonthly.dbname);
  {
    SCOPED_TRACE("daily");
    expectSameContent(ibD, acD);
  }
  {
    SCOPED_TRACE("monthly");
    expectSameContent(ibM, acM);
  }
  expectFirstQuarter(ibD, ibM);
  // The record property has a row of its own, with its six fields below it.
  ASSERT_EQ(ibD.attributes.size(), 12u);
  // The first six columns are attr_id, attr_name, parent_id, attr_index, attr_type and attr_alias.
  EXPECT_EQ((std::vector<std::string>(ibD.attributes[4].begin(), ibD.attributes[4].begin() + 6)),
            (std::vector<std::string>{"5", "clock.time", "-1", "-1", "999", "step"}));
  // The field rows follow the record row, each pointing to parent id 5, with attr_index running
  // from 1 to 6.
  for (int field = 1; field <= 6; ++field) {
    EXPECT_EQ(ibD.attributes[4 + field][2], "5");
    EXPECT_EQ(ibD.attributes[4 + field][3], std::to_string(field));
  }

  // The files are Firebird databases of dialect 1 and page size 4096.
  auto att = FbAttachment::attach(fbtest::embedded(ibDaily.dbname), 1);
  EXPECT_EQ(att->databaseDialect(), 1);
  EXPECT_EQ(att->pageSize(), 4096);
}

// Both runs use run id 1 and the same file; afterwards the file holds only the second run's ten
// days and a single simulation row.
TEST_F(OutputInterbaseRun, RunOneAgainReplacesTheEmbeddedFile) {
  const Target ib = localFile("Interbase", dir.file("again.fdb"));
  runClean(document("2000/01/01", "2000/03/31", {{kDaily, ib}}), "first");
  runClean(document("2001/01/01", "2001/01/10", {{kDaily, ib}}), "second");
  const Content c = readFirebird(fbtest::embedded(ib.dbname));
  ASSERT_EQ(c.records.size(), 10u);
  EXPECT_EQ(c.records.front().time, "2001-01-01 00:00:00");
  EXPECT_EQ(c.simulations.size(), 1u);
}

// Against a private Firebird server on 127.0.0.1: the database is named host ":" path.
class OutputInterbaseServerRun : public OutputInterbaseRun {
 protected:
  // The base SetUp runs first, so the embedded setup is prepared before the server is started.
  void SetUp() override {
    OutputInterbaseRun::SetUp();
    server = std::make_unique<fbtest::FbTestServer>();
    VDN_REQUIRE_FB_SERVER(server);
  }
  // The database name is the path inside the server's data folder, and the host, user and password
  // go into the component's init data.
  Target onServer(const std::string& name) const {
    return {"Interbase", server->databasePath(name), server->host(), fbtest::kTestUser,
            server->password()};
  }
  std::unique_ptr<fbtest::FbTestServer> server;
};

TEST_F(OutputInterbaseServerRun, ServerDatabasesHoldWhatTheAccessKindHolds) {
  const Target ibDaily = onServer("daily.fdb"), ibMonthly = onServer("monthly.fdb");
  runClean(document("2000/01/01", "2000/03/31", {{kDaily, ibDaily}, {kMonthly, ibMonthly}}),
           "server");
  // The Access targets keep host, user and password, so both documents differ only in kind and
  // dbname.
  Target acDaily = ibDaily, acMonthly = ibMonthly;
  acDaily.kind = acMonthly.kind = "MS Access";
  acDaily.dbname = dir.file("daily.db");
  acMonthly.dbname = dir.file("monthly.db");
  runClean(document("2000/01/01", "2000/03/31", {{kDaily, acDaily}, {kMonthly, acMonthly}}),
           "access");

  const Content ibD = readFirebird(server->connect("daily.fdb"));
  const Content ibM = readFirebird(server->connect("monthly.fdb"));
  {
    SCOPED_TRACE("daily");
    expectSameContent(ibD, readSqlite(acDaily.dbname));
  }
  {
    SCOPED_TRACE("monthly");
    expectSameContent(ibM, readSqlite(acMonthly.dbname));
  }
  expectFirstQuarter(ibD, ibM);
  // The server made the files in its own data folder.
  EXPECT_TRUE(std::filesystem::exists(server->databasePath("daily.fdb")));
}

// A good run first fills pw.fdb with January's 31 rows, so the failed run can be shown to leave
// them untouched.
TEST_F(OutputInterbaseServerRun, WrongPasswordIsAFatalErrorThatDoesNotShowIt) {
  const Target good = onServer("pw.fdb");
  runClean(document("2000/01/01", "2000/01/31", {{kDaily, good}}), "good");
  const Content before = readFirebird(server->connect("pw.fdb"));
  ASSERT_EQ(before.records.size(), 31u);

  Target wrong = good;
  // The wrong password contains the good one as a prefix; both are checked for absence in the
  // error log and the trace file.
  wrong.password = server->password() + "-not";
  const std::string errors = dir.file("wrong-errors.log"), trace = dir.file("wrong-trace.log");
  // A trace file is given here so that the trace output can be searched for the password as well.
  const RunResult r =
      runBounded(prot, document("2000/01/01", "2000/01/31", {{kDaily, wrong}}), errors, trace);
  EXPECT_EQ(r.status, PROT_FATAL) << statusName(r.status);
  const std::string log = testutil::readFile(errors);
  EXPECT_NE(log.find("Fatal error from"), std::string::npos) << log;
  EXPECT_NE(log.find("Cannot open output file: " + wrong.dbname), std::string::npos) << log;
  EXPECT_NE(log.find("user name and password are not defined"), std::string::npos) << log;
  // Each file must also be non-empty, so that an empty file cannot pass the password checks.
  for (const std::string& file : {errors, trace}) {
    const std::string text = testutil::readFile(file);
    EXPECT_FALSE(text.empty()) << file;
    EXPECT_EQ(text.find(wrong.password), std::string::npos) << file;
    EXPECT_EQ(text.find(server->password()), std::string::npos) << file;
  }
  // The database on the server is as the good run left it.
  const Content after = readFirebird(server->connect("pw.fdb"));
  EXPECT_EQ(after.runs, before.runs);
  EXPECT_EQ(after.records, before.records);
}

TEST_F(OutputInterbaseServerRun, ServerStoppedMidRunEndsTheRunWithAFatalError) {
  const Target t = onServer("mid.fdb");
  const std::string errors = dir.file("mid-errors.log");
  // The callback runs on the polling thread inside runBounded; killed makes sure the server is
  // stopped only once, 20 days after the first polled date.
  bool killed = false;
  double first = 0, killedAt = 0;
  // Two centuries of daily rows: the server is gone long before the last of them.
  const RunResult r = runBounded(prot, document("1900/01/01", "2099/12/31", {{kDaily, t}}), errors,
                                 "", [&](double date) {
                                   if (first == 0) first = date;
                                   if (!killed && date > first + 20) {
                                     server->kill();
                                     killed = true;
                                     killedAt = date;
                                   }
                                 });
  ASSERT_TRUE(killed) << "the run ended before the server could be stopped: "
                      << statusName(r.status);
  EXPECT_FALSE(r.timedOut) << "the run did not end after the server was stopped";
  EXPECT_EQ(r.status, PROT_FATAL) << statusName(r.status);
  // Polled dates only advance, so the final date is at or after the kill. A final date within
  // 36500 days of it shows the run stopped well before 2099.
  EXPECT_GE(r.lastDate, killedAt);
  EXPECT_LT(r.lastDate, killedAt + 36500) << "the run went on to its end";
  const std::string log = testutil::readFile(errors);
  EXPECT_NE(log.find("Problem with output DB"), std::string::npos) << log;
  // The error log must also not contain the server's password.
  EXPECT_EQ(log.find(server->password()), std::string::npos) << log;
}

}  // namespace
}  // namespace vdn::test
