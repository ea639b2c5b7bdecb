/*
 * Tests the outputs-database reader TDBProvider and the query classes beneath it. Every
 * parameterized case runs against one fixture dataset written three ways: SQLite, an embedded
 * Firebird file, and a database on a Firebird server when one starts. A process-wide Fixtures
 * object writes these files once, and each Reader or Cursor case picks one copy through Where. The
 * reader tests cover field lookup, expansion of parent fields into leaves, reading runs into
 * number and text tables, time bounds, monthly aggregation and single-value lookups. The remaining
 * suites check failure messages, which must appear once and must not contain passwords, along with
 * file recognition and cursor moves.
 */
#include "reports/provdb.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "fbtestserver.h"
#include "reports/cwado_qr.h"
#include "reports/cwib_qr.h"
#include "reports/outputsdb.h"
#include "reporttestutil.h"

namespace vdn {
namespace {

using testdb::day;
using testutil::MessageLog;

// Picks the fixture copy a parameterized case reads; Server is only usable after needServer has
// run, because source() reads the server's host and password.
enum class Where { Sqlite, Embedded, Server };

// Connection arguments in the order TDBProvider's constructor takes them; the SQLite and embedded
// kinds leave host, user and password empty.
struct Source {
  std::string name, kind, host, user, password;
};

// The fixture databases, made once: SQLite, an embedded Firebird file and, when a server can
// be started, a database on it.
struct Fixtures {
  testutil::TempDir dir;
  std::string sqlite, fdb;
  std::unique_ptr<fbtest::FbTestServer> server;
  std::string serverPath;
  testdb::Database accessDb = testdb::standardDatabase(-1.0f);
  // The SQLite file is written from accessDb and both Firebird copies from ibDb, while run1()
  // returns accessDb's rows for every kind, so the two must hold the same rows for the row counts
  // to agree.
  testdb::Database ibDb = testdb::standardDatabase(1.0f);

  Fixtures() {
    // Embedded Firebird is prepared before the .fdb file is written through fbtest::embedded.
    fbtest::prepareEmbedded();
    sqlite = dir.file("outputs.mdb");
    testdb::writeSqlite(accessDb, sqlite);
    fdb = dir.file("outputs.fdb");
    testdb::writeFirebird(ibDb, fbtest::embedded(fdb));
  }
  // The server starts only for the tests that use it (each test program is its own process).
  fbtest::FbTestServer* needServer() {
    // The server is attempted once per process; if it fails to run, server stays non-null with an
    // empty serverPath, so later calls return it without retrying and the caller must check it.
    if (!server) {
      server = std::make_unique<fbtest::FbTestServer>();
      if (server->running()) {
        testdb::writeFirebird(ibDb, server->connect("outputs.fdb"));
        serverPath = server->databasePath("outputs.fdb");
      }
    }
    return server.get();
  }
  // A function-local static, built on first use and shared by every test in the process.
  static Fixtures& get() {
    static Fixtures f;
    return f;
  }
  Source source(Where w) const {
    switch (w) {
      case Where::Sqlite:
        return {sqlite, kKindAccess, "", "", ""};
      case Where::Embedded:
        return {fdb, kKindInterbase, "", "", ""};
      case Where::Server:
        // Dereferences server, so needServer must have been called first, as Reader::SetUp and the
        // Cursor test do.
        return {serverPath, kKindInterbase, server->host(), fbtest::kTestUser, server->password()};
    }
    // Reached only for a value outside the enum; gives an all-empty source.
    return {};
  }
  const testdb::Run& run1() const { return accessDb.runs[0]; }
};

// Day number of a date in run 1's generator.
int dayNo(double t) { return static_cast<int>(std::lround(t - day(2000, 11, 1))); }

// Builds owned descriptors with index, name and one heading equal to the name, leaving every other
// member at its default; an index of -1 marks an unused entry.
TFieldList fieldList(std::initializer_list<std::pair<int, const char*>> fields) {
  TFieldList out;
  for (const auto& [idx, name] : fields) {
    auto f = std::make_unique<TFieldDescr>();
    f->fieldIndex = idx;
    f->fieldName = name;
    f->fieldHeadings = {name};
    out.push_back(std::move(f));
  }
  return out;
}

class Reader : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    // Only the Server parameter starts the server, so the SQLite and embedded cases run without
    // one.
    if (GetParam() == Where::Server) {
      fbtest::FbTestServer* server = Fixtures::get().needServer();
      VDN_REQUIRE_FB_SERVER(server);
    }
  }
  // A fresh provider per call, so run id, time bounds and aggregation set by one test never reach
  // another.
  std::unique_ptr<TDBProvider> open() {
    const Source s = Fixtures::get().source(GetParam());
    return std::make_unique<TDBProvider>(s.name, s.kind, s.host, s.user, s.password);
  }
  // Constructed before the test body, so it collects messages from open() onward; tests assert on
  // its count and text.
  MessageLog log;
};

TEST_P(Reader, NamesAndRuns) {
  auto r = open();
  ASSERT_TRUE(r->DBIsOk());
  // Ten attributes; 999999 is the Date column, which answers by name but has no descriptor from
  // getField.
  EXPECT_EQ(r->getTotalFieldCount(), 10);
  struct Case {
    const char* name;
    int index;
  } cases[] = {{"rain", 1},  {"RAIN", 1},   {"Date", 999999},
               {"date", -1}, {"depth", 11}, {"nothing", -1}};
  // Attribute names match ignoring case ("RAIN" gives 1) but "date" gives -1, so only the exact
  // "Date" finds the date column; unknown names give -1.
  for (const Case& c : cases) EXPECT_EQ(r->getFieldIndex(c.name), c.index) << c.name;
  EXPECT_EQ(r->getFieldName(999999), "Date");
  EXPECT_EQ(r->getFieldName(5), "name");
  // Index 3 exists in no lookup, so its name reads as empty.
  EXPECT_EQ(r->getFieldName(3), "");
  EXPECT_EQ(r->getField(999999), nullptr);
  // Children can be asked for by id or by name: soil holds 8 (layers) and 11, and layers holds the
  // leaves 9 and 10.
  EXPECT_EQ(r->GetChildIds(testdb::kSoil), (std::vector<int>{8, 11}));
  EXPECT_EQ(r->GetChildIds("layers"), (std::vector<int>{9, 10}));
  EXPECT_EQ(r->SimulationName(), "Fixture sim");
  const auto& runs = r->getSimulationRuns();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].run_id, 1);
  EXPECT_EQ(runs[0].run_descr, "Base run");
  EXPECT_EQ(runs[0].start_date, day(2000, 11, 1));
  EXPECT_EQ(runs[0].end_date, day(2005, 3, 31));
  EXPECT_EQ(runs[1].run_descr, "Run/two");
  EXPECT_EQ(r->RunDescr(), "Base run");
  EXPECT_EQ(r->DataStartTime(), day(2000, 11, 1));
  EXPECT_EQ(log.size(), 0u) << log.all();
}

TEST_P(Reader, RecordExpandsToTheLeavesOfBothLevels) {
  auto r = open();
  TFieldList f = fieldList({{999999, "Date"}, {testdb::kSoil, "soil"}, {-1, "gone"}});
  // Date stays, soil is replaced by its leaves at both levels (9 and 10 through layers, then 11),
  // and the -1 entry is dropped, giving 4.
  ASSERT_EQ(r->expandFields(f), 4);
  const int ids[] = {999999, 9, 10, 11};
  const char* headings[] = {"Date", "layer1", "layer2", "depth"};
  const int places[] = {-1, 2, 2, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(f[i]->fieldIndex, ids[i]);
    EXPECT_EQ(f[i]->fieldHeadings.at(0), headings[i]);
    // Date keeps the default -1; the leaves take their decimal places from the database.
    EXPECT_EQ(f[i]->decplaces, places[i]);
  }
  EXPECT_EQ(f[1]->units, "mm");
  EXPECT_EQ(f[3]->typeCode, 6);
  EXPECT_EQ(f[1]->fieldTitle, "soil");  // an empty title becomes the name
}

TEST_P(Reader, AFieldTheDatabaseDoesNotHoldIsSaidOnce) {
  auto r = open();
  // Shadows the fixture's log, so only messages from this body are counted.
  MessageLog log;
  for (int pass = 0; pass < 2; ++pass) {
    TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}, {4242, "paddock.lost"}});
    // An unknown field does not stop the read; rows still come back.
    EXPECT_GT(r->read(r->DblData(), f), 0);
  }
  // (The fixture's damaged record is said on each read as well.)
  std::vector<std::string> lost;
  // The damaged record is reported on each pass, so only messages naming the lost field are kept;
  // two passes over one provider must still give one.
  for (const auto& m : log.messages)
    if (m.second.find("paddock.lost") != std::string::npos) lost.push_back(m.second);
  ASSERT_EQ(lost.size(), 1u) << log.all();
  // The message names the field with its index and says it reads as n/a.
  EXPECT_NE(lost[0].find("\"paddock.lost\" (index 4242)"), std::string::npos);
  EXPECT_NE(lost[0].find("n/a"), std::string::npos);
}

TEST_P(Reader, WholeRunIntoNumbers) {
  auto r = open();
  TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}, {2, "count"}, {4, "flag"}, {5, "name"}});
  TDoubleObject& d = r->DblData();
  // Columns follow the field list order: Date, rain, count, flag, name.
  const int n = r->read(d, f);
  const auto& rows = Fixtures::get().run1().rows;
  ASSERT_EQ(n, static_cast<int>(rows.size()));
  ASSERT_EQ(d.x(), 5u);
  // Row i is day i from 1 November 2000, so row 30 is 1 December and row 75 is 15 January 2001 (30
  // + 31 + 14).
  for (std::size_t i : {0u, 10u, 500u, static_cast<unsigned>(rows.size() - 1)}) {
    const double t = rows[i].time;
    EXPECT_EQ(d.asDouble(0, i), t);
    EXPECT_EQ(d.asDouble(1, i), testdb::rainOn(dayNo(t)));
    EXPECT_EQ(d.asDouble(2, i), testdb::countOn(dayNo(t)));
    EXPECT_EQ(d.asDouble(3, i), testdb::flagOn(dayNo(t)) ? 1.0 : 0.0);  // true is 1 on both kinds
    EXPECT_TRUE(d.isMissing(4, i));                                     // a text that is no number
  }
  // 1 December 2000: no rain entry.
  const std::size_t dec1 = 30;
  EXPECT_EQ(d.asDouble(0, dec1), day(2000, 12, 1));
  // A value absent from an intact row reads as -3.33333E33, while the other attributes of that day
  // keep their values.
  EXPECT_EQ(d.asDouble(1, dec1), -3.33333E33);
  EXPECT_EQ(d.asDouble(2, dec1), testdb::countOn(30));
  // 15 January 2001: the damaged record leaves the row's cells missing, reported once.
  const std::size_t jan15 = 75;
  EXPECT_EQ(d.asDouble(0, jan15), day(2001, 1, 15));
  EXPECT_TRUE(d.isMissing(1, jan15));
  EXPECT_TRUE(d.isMissing(2, jan15));
  // The next day reads normally, so the damage stays within one row.
  EXPECT_EQ(d.asDouble(1, jan15 + 1), testdb::rainOn(76));
  EXPECT_EQ(r->damagedBlobs(), 1);
  // Across the whole run the damaged record gives exactly one message, which carries its time as
  // text.
  ASSERT_EQ(log.size(), 1u) << log.all();
  EXPECT_TRUE(log.contains("Damaged value record")) << log.all();
  EXPECT_TRUE(log.contains("2001-01-15 00:00:00")) << log.all();
}

TEST_P(Reader, WholeRunIntoTexts) {
  auto r = open();
  TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}, {5, "name"}});
  TStringObject& s = r->StrData();
  r->read(s, f);
  // Numbers come back as text ("1.5" on day 1) and absent values as "n/a", while the Date column
  // can still be read as a double.
  EXPECT_EQ(s.asString(1, 1), "1.5");
  EXPECT_EQ(s.asString(2, 1), "day 1");
  EXPECT_EQ(s.asString(1, 30), "n/a");
  EXPECT_EQ(s.asString(2, 30), "n/a");
  EXPECT_EQ(s.asDouble(0, 30), day(2000, 12, 1));
}

TEST_P(Reader, TimeBounds) {
  auto r = open();
  std::vector<TQueryParam> params;
  // The run's own range: no time condition.
  std::string sql = r->BuildSelectString(day(2000, 11, 1), day(2005, 3, 31), params);
  EXPECT_EQ(sql.find("event_time >="), std::string::npos);
  EXPECT_EQ(params.size(), 1u);
  sql = r->BuildSelectString(0, 0, params);
  EXPECT_EQ(params.size(), 1u);
  // Each call refills params rather than appending, since the second call still leaves one; a
  // start bound adds "event_time >= ?" and gives three parameters.
  sql = r->BuildSelectString(day(2001, 1, 1), 0, params);
  EXPECT_NE(sql.find("event_time >= ?"), std::string::npos);
  ASSERT_EQ(params.size(), 3u);

  r->setStartTime(day(2001, 2, 1));
  r->setEndTime(day(2001, 2, 28));
  TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}});
  TDoubleObject& d = r->DblData();
  // 1 to 28 February 2001 is 28 days, so both ends are included.
  ASSERT_EQ(r->read(d, f), 28);  // both bounds inclusive
  EXPECT_EQ(d.asDouble(0, 0), day(2001, 2, 1));
  EXPECT_EQ(d.asDouble(0, 27), day(2001, 2, 28));
}

TEST_P(Reader, OnlyTheDate) {
  auto r = open();
  TFieldList f = fieldList({{999999, "Date"}});
  TDoubleObject& d = r->DblData();
  ASSERT_EQ(r->read(d, f), static_cast<int>(Fixtures::get().run1().rows.size()));
  // A list holding only Date still reads every row into one column.
  EXPECT_EQ(d.x(), 1u);
  EXPECT_EQ(d.asDouble(0, 0), day(2000, 11, 1));
}

TEST_P(Reader, UnusedFieldsReadNothing) {
  auto r = open();
  TFieldList f = fieldList({{-1, ""}, {-1, ""}});
  // With no used field, read returns 0 rows.
  EXPECT_EQ(r->read(r->DblData(), f), 0);
}

TEST_P(Reader, SecondRun) {
  auto r = open();
  // Switching the run changes both the rows read and RunDescr.
  r->setRunID(2);
  TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}, {5, "name"}});
  TStringObject& s = r->StrData();
  ASSERT_EQ(r->read(s, f), 10);
  EXPECT_EQ(r->RunDescr(), "Run/two");
  EXPECT_EQ(s.asString(1, 0), "101");
  // Run 2's ten rows carry rain 101 to 110 and names "second 1" to "second 10".
  EXPECT_EQ(s.asString(1, 9), "110");
  EXPECT_EQ(s.asString(2, 9), "second 10");
}

TEST_P(Reader, MonthlyAggregationOverTheGap) {
  auto r = open();
  // Date-time handling is switched on before aggregation is set to one-month periods.
  r->setDateTimeSet(true);
  r->initAggregation(TInterval::months, 1);
  TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}, {4, "flag"}});
  f[1]->aggreg = TAggreg::sum;
  f[2]->aggreg = TAggreg::countof;
  // rain is summed per month and flag counted, so the flag column holds the number of true days.
  f[2]->typeCode = 8;
  TDoubleObject& d = r->DblData();
  // November 2000 to March 2005: 53 months.
  ASSERT_EQ(r->read(d, f), 53);
  double nov = 0;
  int flags = 0;
  // Period 0 is November 2000, days 0 to 29.
  for (int i = 0; i < 30; ++i) {
    nov += testdb::rainOn(i);
    flags += testdb::flagOn(i);
  }
  EXPECT_NEAR(d.asDouble(1, 0), nov, 1e-9);
  EXPECT_EQ(d.asDouble(2, 0), flags);  // how many days the flag was true
  // July and August 2002 (periods 20 and 21) have no rows.
  EXPECT_EQ(d.asDouble(0, 20), day(2002, 7, 1));
  EXPECT_TRUE(d.isMissing(1, 20));
  EXPECT_TRUE(d.isMissing(1, 21));
  EXPECT_FALSE(d.isMissing(1, 22));
}

TEST_P(Reader, EndBeforeStartPassesToTheCaller) {
  auto r = open();
  r->setDateTimeSet(true);
  r->setStartTime(day(2002, 1, 1));
  r->setEndTime(day(2001, 1, 1));
  TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}});
  // An end before the start makes read throw TransformError with the message below, rather than
  // log it.
  try {
    r->read(r->DblData(), f);
    FAIL() << "no error";
  } catch (const TransformError& e) {
    EXPECT_STREQ(e.what(), "End date cannot be earlier than start date");
  }
}

TEST_P(Reader, OneValueAtOneTime) {
  auto r = open();
  std::string text;
  // Day 1 (2 November 2000) gives the same "1.5" that WholeRunIntoTexts finds in row 1.
  ASSERT_TRUE(r->GetStringValue(1, text, day(2000, 11, 2)));
  EXPECT_EQ(text, "1.5");
  ASSERT_TRUE(r->GetStringValue(5, text, day(2000, 11, 3)));
  EXPECT_EQ(text, "day 2");
  ASSERT_TRUE(r->GetStringValue(1, text, day(2002, 7, 15)));  // in the gap
  // In the gap the raw missing value comes back as text, not "n/a", and the call still succeeds.
  EXPECT_EQ(text, "-3.33333E33");
  // An unused field index gives false.
  EXPECT_FALSE(r->GetStringValue(-1, text, day(2000, 11, 2)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Reader,
                         ::testing::Values(Where::Sqlite, Where::Embedded, Where::Server),
                         [](const auto& info) {
                           switch (info.param) {
                             case Where::Sqlite:
                               return "Sqlite";
                             case Where::Embedded:
                               return "Embedded";
                             case Where::Server:
                               return "Server";
                           }
                           return "";
                         });

// ---- failures ------------------------------------------------------------------------------

TEST(ReaderErrors, MissingFile) {
  MessageLog log;
  // The constructor reports the missing file once and leaves the provider unusable.
  TDBProvider r("/nonexistent-folder/outputs.mdb", "MS Access", "", "", "");
  EXPECT_FALSE(r.DBIsOk());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.messages[0].second, "Output db /nonexistent-folder/outputs.mdb not found");
  EXPECT_EQ(r.getTotalFieldCount(), 0);
  // A later read tries again and fails through the query layer; no file is created.
  EXPECT_TRUE(r.getSimulationRuns().empty());
  // getSimulationRuns tries again and adds at least one more message.
  EXPECT_GE(log.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists("/nonexistent-folder/outputs.mdb"));
}

TEST(ReaderErrors, WrongSchemaAndOtherFiles) {
  testutil::TempDir dir;
  const std::string text = dir.file("notes.mdb");
  testutil::writeText(text, "plain text, not a database\n");
  const std::string other = dir.file("other.mdb");
  {
    testdb::Database empty;
    empty.simName = "x";
    testdb::writeSqlite(empty, other);
    TcwADOQuery q(other, "", "", "", TAccessMode::amReadWrite);
    ASSERT_TRUE(q.ExecSQL("DROP TABLE Attribute"));
  }
  struct Case {
    std::string file;
    const char* expect;
  } cases[] = {{text, "file is not a database"}, {other, "no such table: Attribute"}};
  for (const Case& c : cases) {
    MessageLog log;
    TDBProvider r(c.file, "MS Access", "", "", "");
    EXPECT_TRUE(log.contains(c.expect)) << log.all();
    EXPECT_EQ(r.getTotalFieldCount(), 0);
    TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}});
    EXPECT_EQ(r.read(r.DblData(), f), 0);
    EXPECT_FALSE(isOutputsDatabase(c.file));
  }
}

// However many readers of a report ask a database without its tables, it is said once, by its
// name, and no statement of the reader's shows.
TEST(ReaderErrors, MissingTablesAreSaidOnceByTheDatabasesName) {
  testutil::TempDir dir;
  // Each pass drops one of the three tables and opens twelve providers that each try run info,
  // runs and a read.
  for (const char* table : {"Attribute", "SimRun", "AttrValues"}) {
    const std::string path = dir.file(std::string("no_") + table + ".mdb");
    testdb::Database d;
    d.simName = "s";
    d.attrs = {{1, "rain", -1, -1, 5, 1, "mm"}};
    d.runs = {{1, "r", day(2001, 1, 1), day(2001, 1, 2),
               {{day(2001, 1, 1), {{{1, 2.5f}}, {}}, std::nullopt}}}};
    testdb::writeSqlite(d, path);
    {
      TcwADOQuery q(path, "", "", "", TAccessMode::amReadWrite);
      ASSERT_TRUE(q.ExecSQL("DROP TABLE " + std::string(table)));
    }
    MessageLog log;
    {
      // Every provider is made and destroyed while notices exists, and the log is checked only
      // after its scope ends; a single warning with the database path and the driver text is
      // expected.
      TDatabaseNotices notices;
      for (int reader = 0; reader < 12; ++reader) {
        TDBProvider r(path, "MS Access", "", "", "");
        r.readRunInfo();
        r.getSimulationRuns();
        TFieldList f = fieldList({{999999, "Date"}, {1, "rain"}});
        EXPECT_EQ(r.read(r.DblData(), f), 0) << table;
        EXPECT_TRUE(r.unreadable()) << table;
      }
    }
    ASSERT_EQ(log.size(), 1u) << table << ":\n" << log.all();
    EXPECT_EQ(log.messages[0].second, "Cannot read the outputs database \"" + path +
                                          "\": no such table: " + table);
    EXPECT_EQ(log.messages[0].first, TMessageKind::Warning);
  }
}

TEST(ReaderErrors, AttributeIdBeyondValueRecords) {
  testutil::TempDir dir;
  testdb::Database d;
  d.simName = "s";
  // Attribute 40000 is beyond what the value records hold, so the constructor warns once and
  // counts only rain.
  d.attrs = {{1, "rain", -1, -1, 5, 1, "mm"}, {40000, "huge", -1, -1, 5, 1, "mm"}};
  d.runs = {{1,
             "r",
             day(2001, 1, 1),
             day(2001, 1, 1),
             {{day(2001, 1, 1), {{{1, 2.5f}}, {}}, std::nullopt}}}};
  const std::string path = dir.file("big.mdb");
  testdb::writeSqlite(d, path);
  MessageLog log;
  TDBProvider r(path, "MS Access", "", "", "");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log.contains("Attribute id 40000 (huge)")) << log.all();
  EXPECT_EQ(r.getTotalFieldCount(), 1);
  // Asked for directly, such an id reads as missing.
  TDoubleObject& data = r.DblData();
  // Ids passed straight to readSource still read: the known one gives its value, 40000 reads as
  // missing.
  ASSERT_EQ(r.readSource(data, std::vector<int>{999999, 1, 40000}), 1);
  EXPECT_EQ(data.asDouble(1, 0), 2.5);
  EXPECT_TRUE(data.isMissing(2, 0));
}

TEST(ReaderErrors, UnknownKinds) {
  const auto& fx = Fixtures::get();
  // An empty or unknown kind gives a provider that reads nothing and logs nothing.
  for (const char* kind : {"", "Paradox"}) {
    MessageLog log;
    TDBProvider r(fx.sqlite, kind, "", "", "");
    EXPECT_FALSE(r.DBIsOk());
    EXPECT_EQ(r.SimulationName(), "");
    EXPECT_TRUE(r.getSimulationRuns().empty());
    EXPECT_EQ(r.getTotalFieldCount(), 0);
    TFieldList f = fieldList({{999999, "Date"}});
    EXPECT_EQ(r.read(r.DblData(), f), 0);
    EXPECT_EQ(log.size(), 0u) << log.all();
  }
  // The kind is compared ignoring case.
  TDBProvider r(fx.sqlite, "ms access", "", "", "");
  EXPECT_TRUE(r.DBIsOk());
}

TEST(ReaderErrors, WrongPasswordIsNotInTheMessage) {
  auto& fx = Fixtures::get();
  fbtest::FbTestServer* server = fx.needServer();
  VDN_REQUIRE_FB_SERVER(server);
  MessageLog log;
  const std::string secret = "Not-The-Password-7781";
  // The wrong password must appear neither in the log nor in the query's last error, which still
  // names the database path.
  TDBProvider r(fx.serverPath, "Interbase", fx.server->host(), fbtest::kTestUser, secret);
  EXPECT_EQ(r.getTotalFieldCount(), 0);
  ASSERT_GE(log.size(), 1u);
  EXPECT_EQ(log.all().find(secret), std::string::npos) << log.all();
  TcwIBQuery q(fx.serverPath, fx.server->host(), fbtest::kTestUser, secret);
  EXPECT_FALSE(q.RunSQL("SELECT run_id FROM SimRun"));
  ASSERT_NE(q.lastError(), nullptr);
  EXPECT_EQ(q.lastError()->message.find(secret), std::string::npos);
  EXPECT_EQ(q.lastError()->database, fx.serverPath);
}

TEST(OutputsDatabase, Recognition) {
  const auto& fx = Fixtures::get();
  testutil::TempDir dir;
  const std::string text = dir.file("x.fdb");
  testutil::writeText(text, "hello");
  // Both fixture files are recognized; a text file, a missing file and an empty name are not.
  EXPECT_TRUE(isOutputsDatabase(fx.sqlite));
  EXPECT_TRUE(isOutputsDatabase(fx.fdb));
  EXPECT_FALSE(isOutputsDatabase(text));
  EXPECT_FALSE(isOutputsDatabase(dir.file("missing.mdb")));
  EXPECT_FALSE(isOutputsDatabase(dir.file("")));

  struct Case {
    std::string path, host, kind;
  } cases[] = {{fx.sqlite, "", "MS Access"},
               {fx.fdb, "", "Interbase"},
               {fx.fdb, "localhost", "Interbase"},
               {fx.sqlite, "LocalHost", "MS Access"},
               {"/srv/out.mdb", "server1", "Interbase"},
               {dir.file("none.mdb"), "", "MS Access"}};
  for (const Case& c : cases) EXPECT_EQ(outputsDatabaseKind(c.path, c.host), c.kind) << c.path;
}

// ---- the query layer -----------------------------------------------------------------------

TEST(Query, HostRuleAndDateText) {
  struct Case {
    const char* host;
    const char* db;
    const char* name;
  } cases[] = {{"", "d:\\out.fdb", "d:\\out.fdb"},
               {"LocalHost", "d:\\out.fdb", "d:\\out.fdb"},
               {"localhost", "/x/out.fdb", "/x/out.fdb"},
               {"server1", "d:\\out.fdb", "server1:d:\\out.fdb"}};
  // The host is prefixed with a colon only when it is neither empty nor localhost in any case.
  for (const Case& c : cases) EXPECT_EQ(TcwIBQuery::connectionName(c.host, c.db), c.name);

  const char* old = std::setlocale(LC_ALL, nullptr);
  // The current locale is saved and restored, so the German setting does not reach later tests.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  TcwADOQuery q("unused.mdb");
  // Dates are written in one fixed form whatever the locale's conventions; if de_DE.UTF-8 is not
  // installed, the check runs under the prior locale.
  EXPECT_EQ(q.DateAsString(day(2005, 3, 1, 6, 30)), "2005-03-01 06:30:00");
  std::setlocale(LC_ALL, saved.c_str());
  // Access-style queries quote with "#", Firebird ones with a double quote.
  EXPECT_EQ(q.QuotationMark(), "#");
  TcwIBQuery ib("unused.fdb", "", "", "");
  EXPECT_EQ(ib.QuotationMark(), "\"");
}

TEST(Query, FailingSelectOnAccess) {
  const auto& fx = Fixtures::get();
  MessageLog log;
  TcwADOQuery q(fx.sqlite, "", "", "", TAccessMode::amRead);
  const std::string sql = "SELECT x FROM NoSuchTable";
  EXPECT_FALSE(q.RunSQL(sql));
  ASSERT_EQ(log.size(), 1u);
  // A failing select logs the statement, a carriage return and the driver's message, and keeps
  // both statement and database in lastError.
  EXPECT_EQ(log.messages[0].second, sql + "\rno such table: NoSuchTable");
  ASSERT_NE(q.lastError(), nullptr);
  EXPECT_EQ(q.lastError()->statement, sql);
  EXPECT_EQ(q.lastError()->database, fx.sqlite);
  // After a failure the query holds no rows and is at its end.
  EXPECT_EQ(q.RecordCount(), 0);
  EXPECT_TRUE(q.Eof());
  // A read-only connection refuses to write.
  EXPECT_FALSE(q.ExecSQL("DELETE FROM SimRun"));
  // A refused write logs the message without the statement.
  EXPECT_EQ(log.messages.back().second.find("DELETE"), std::string::npos);  // message alone
  EXPECT_TRUE(q.RunSQL("SELECT run_id FROM SimRun"));
  // A later successful query clears lastError.
  EXPECT_EQ(q.lastError(), nullptr);
}

class Cursor : public ::testing::TestWithParam<Where> {};

TEST_P(Cursor, CountAndMoves) {
  auto& fx = Fixtures::get();
  if (GetParam() == Where::Server) {
    fbtest::FbTestServer* server = fx.needServer();
    VDN_REQUIRE_FB_SERVER(server);
  }
  const Source s = fx.source(GetParam());
  std::unique_ptr<TcwQuery> q;
  if (GetParam() == Where::Sqlite)
    q = std::make_unique<TcwADOQuery>(s.name, "", "", "", TAccessMode::amRead);
  else
    q = std::make_unique<TcwIBQuery>(s.name, s.host, s.user, s.password, TAccessMode::amRead);
  // Run 2 from 3 January 2001, passed as a 64-bit integer and a date-time parameter.
  const TQueryParam p[] = {std::int64_t{2}, TQueryDateTime{day(2001, 1, 3)}};
  ASSERT_TRUE(
      q->RunSQL("SELECT event_time FROM AttrValues WHERE run_id = ? AND event_time >= ? "
                "ORDER BY event_time",
                p));
  // The count is known before any row is walked; run 2's rows from the 3rd to the 10th make 8.
  EXPECT_EQ(q->RecordCount(), 8);  // 3 to 10 January, counted before any row was walked
  // Column names match ignoring case, and a fresh query stands on its first row with Bof true.
  EXPECT_EQ(q->QueryFieldByNameAsDateTime("EVENT_TIME"), day(2001, 1, 3));  // on the first row
  EXPECT_TRUE(q->Bof());
  q->Next();
  EXPECT_EQ(q->QueryFieldByNameAsDateTime("event_time"), day(2001, 1, 4));
  q->Last();
  // Last leaves Eof true while the field still reads the last row; Prior clears it.
  EXPECT_TRUE(q->Eof());
  EXPECT_EQ(q->QueryFieldByNameAsDateTime("event_time"), day(2001, 1, 10));
  q->Prior();
  EXPECT_FALSE(q->Eof());
  EXPECT_EQ(q->QueryFieldByNameAsDateTime("event_time"), day(2001, 1, 9));
  q->First();
  EXPECT_EQ(q->QueryFieldByNameAsString("event_time"), "2001-01-03 00:00:00");
  int n = 0;
  // Walking from First until Eof visits all 8 rows.
  for (; !q->Eof(); q->Next()) ++n;
  EXPECT_EQ(n, 8);
  // An unknown column reads as null rather than failing.
  EXPECT_TRUE(q->isNull("no_such_column"));
  q->CloseQuery();
  // Closing the query resets the count to 0.
  EXPECT_EQ(q->RecordCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Cursor,
                         ::testing::Values(Where::Sqlite, Where::Embedded, Where::Server),
                         [](const auto& info) {
                           switch (info.param) {
                             case Where::Sqlite:
                               return "Sqlite";
                             case Where::Embedded:
                               return "Embedded";
                             case Where::Server:
                               return "Server";
                           }
                           return "";
                         });

}  // namespace
}  // namespace vdn
