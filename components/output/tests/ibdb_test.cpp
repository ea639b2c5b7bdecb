/*
 * Tests the Interbase/Firebird output module and its producer against an embedded database file
 * and a private server. Helpers register seven attributes with six TOutputScalar columns and fold
 * each day's values into those columns. Each day is written with writeValues, then the run's dates
 * are saved and the producer is closed. The value-record blobs are read back through the client,
 * named through the Attribute table, and compared with records built from the same RunPlan. Other
 * tests check host handling, refusal of foreign files, commit timing, batching, password errors
 * and a server that stops mid-run.
 */
#include "ibdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <variant>

#include "fbdatabase.h"
#include "fbtestserver.h"
#include "outproducer.h"

namespace vdn {
namespace {

using fbtest::embedded;
using fbtest::TempFolder;

using Value = std::variant<float, std::string>;
// Equality covers the time and every aliased entry; real entries compare as float, so expected
// values are built as floats.
struct Record {
  std::string time;
  std::multimap<std::string, Value> values;  // by attr_alias
  bool operator==(const Record&) const = default;
};

// gtest finds this overload by name to print a Record in failure messages.
void PrintTo(const Record& r, std::ostream* os) {
  *os << "{" << r.time;
  for (const auto& [k, v] : r.values) {
    *os << ", " << k << "=";
    if (const float* f = std::get_if<float>(&v))
      *os << *f;
    else
      *os << '"' << std::get<std::string>(v) << '"';
  }
  *os << "}";
}

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query, each column as text ("NULL" for a null), read through the client.
Rows rowsOf(const FbConnectParams& p, const std::string& sql) {
  auto db = FbAttachment::attach(p, 1);
  FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*db, tr, sql);
  q.execute();
  Rows out;
  while (q.fetch()) {
    std::vector<std::string> r;
    // Each column is read as text, and a null becomes the literal "NULL" so that nulls can be
    // compared alongside values.
    for (int i = 0; i < q.columnCount(); ++i) r.push_back(q.isNull(i) ? "NULL" : q.getString(i));
    out.push_back(r);
  }
  return out;
}

// The records of one run, their entries named through the Attribute table.
std::vector<Record> readRun(const FbConnectParams& p, int runId) {
  // Maps attr_id to attr_alias; names.at throws if a stored entry's id has no attribute row.
  std::map<int, std::string> names;
  for (const auto& r : rowsOf(p, "SELECT attr_id, attr_alias FROM Attribute"))
    names[std::stoi(r[0])] = r[1];
  auto db = FbAttachment::attach(p, 1);
  FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*db, tr,
                "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? ORDER BY event_time");
  // Binds the single '?' of the query to the run.
  q.setInt(0, runId);
  q.execute();
  std::vector<Record> out;
  while (q.fetch()) {
    Record rec;
    rec.time = q.getString(0);
    const std::vector<unsigned char> blob = q.getBlob(1);
    const ValueRecord v = decodeValueRecord(blob.data(), blob.size());
    // Reals are inserted before strings. The multimap keeps duplicate aliases, and equal keys stay
    // in insertion order.
    for (const RealEntry& e : v.reals) rec.values.emplace(names.at(e.id), e.value);
    for (const StringEntry& e : v.strings) rec.values.emplace(names.at(e.id), e.value);
    out.push_back(rec);
  }
  return out;
}

// The defaults describe run 1 over three days with a rain base of 0.
struct RunPlan {
  int runId = 1;
  float rainBase = 0;
  int days = 3;
  std::string descr = "run";
  bool tactical = false;
  std::string simName = "Trial farm";
};

ProducerRun producerRun(const RunPlan& p) {
  ProducerRun r;
  r.simName = p.simName;
  r.simFileName = "trial.vdn";
  r.runId = p.runId;
  r.runDescr = p.descr;
  r.tactical = p.tactical;
  return r;
}

// Day i (0-based) holds rain base + i + 0.5 (a sum of two values), the day number, oats or
// wheat, grazed on the second day only (true is 1 in this dialect), and an array of two
// elements whose second element is missing on the third day.
std::vector<Record> expectedRecords(const RunPlan& p) {
  std::vector<Record> out;
  for (int i = 0; i < p.days; ++i) {
    Record r;
    // The single-digit day gives dates 2001-01-01 to 2001-01-09, which covers every plan used
    // here.
    r.time = "2001-01-0" + std::to_string(i + 1) + " 00:00:00";
    // writeDays folds rainBase + i and 0.5 into a sum column; for example, day index 1 with base 3
    // gives 3 + 1 + 0.5 = 4.5.
    r.values.emplace("rain", p.rainBase + i + 0.5f);
    r.values.emplace("day", static_cast<float>(i + 1));
    r.values.emplace("crop", std::string(i % 2 ? "wheat" : "oats"));
    // The grazed column is the max of 0 and (i == 1), so only day index 1 reads 1.
    r.values.emplace("grazed", i == 1 ? 1.0f : 0.0f);
    r.values.emplace("L[1]", 0.25f * i);
    // On day index 2 the L[2] column receives no value, and the expected record then has no L[2]
    // entry.
    if (i != 2) r.values.emplace("L[2]", 1.0f + i);
    out.push_back(r);
  }
  return out;
}

struct Columns {
  OutputColumns cols;
  std::vector<int> ids;
};

// setAttributeInfo takes the alias, name, aggregation word, parent id, index, type, decimal places
// and units, and returns the attribute's id.
Columns registerOutputs(TDBProducer& prod) {
  Columns c;
  c.ids.push_back(prod.setAttributeInfo("rain", "weather.rain", "sum", -1, -1, btyDouble, 1, "mm"));
  c.ids.push_back(prod.setAttributeInfo("day", "clock.day", "none", -1, -1, btyInt4, 0, "-"));
  c.ids.push_back(prod.setAttributeInfo("crop", "paddock.crop", "none", -1, -1, btyString, 0, "-"));
  c.ids.push_back(prod.setAttributeInfo("grazed", "stock.grazed", "max", -1, -1, btyBool, 0, "-"));
  // L gets an id but no column; its id serves only as the parent of L[1] and L[2].
  const int lai =
      prod.setAttributeInfo("L", "paddock.lai", "none", -1, -1, kAttrTypeArray, 2, "m^2/m^2");
  c.ids.push_back(
      prod.setAttributeInfo("L[1]", "paddock.lai[1]", "none", lai, 1, btyDouble, 2, "m^2/m^2"));
  c.ids.push_back(
      prod.setAttributeInfo("L[2]", "paddock.lai[2]", "none", lai, 2, btyDouble, 2, "m^2/m^2"));
  // The columns are pushed in the same order as ids, because writeValues pairs the two vectors by
  // position.
  c.cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggSum, 1, "mm", "rain"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyInt4, aggNone, 0, "-", "day"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyString, aggNone, 0, "-", "crop"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyBool, aggMax, 0, "-", "grazed"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 2, "m^2/m^2", "L[1]"));
  c.cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 2, "m^2/m^2", "L[2]"));
  return c;
}

void writeDays(TDBProducer& prod, Columns& c, const RunPlan& p, int from, int to) {
  for (int i = from; i < to; ++i) {
    c.cols[0]->updateReal(p.rainBase + i);
    c.cols[0]->updateReal(0.5);
    c.cols[1]->updateInteger(i + 1);
    c.cols[2]->updateText(i % 2 ? "wheat" : "oats");
    c.cols[3]->updateInteger(0);
    // The bool converts to 1 or 0 through updateInteger's int64 parameter.
    c.cols[3]->updateInteger(i == 1);
    c.cols[4]->updateReal(0.25 * i);
    if (i != 2) c.cols[5]->updateReal(1.0 + i);
    // Each row carries its own day, 2001-01-(1+i).
    prod.writeValues(c.ids, c.cols, encodeDateTime(2001, 1, 1 + i));
  }
}

void writeRun(const std::string& db, const DbConnectInfo& connect, const RunPlan& p,
              std::string_view kind = "Interbase") {
  TDBProducer prod(kind, db, producerRun(p), connect);
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  Columns c = registerOutputs(prod);
  writeDays(prod, c, p, 0, p.days);
  // The run's dates are saved before close, and close must succeed.
  prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, p.days));
  EXPECT_TRUE(prod.close()) << prod.lastError();
}

// Returns the text of a std::exception, or "" when f returns normally.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Reads the whole file in binary mode so that byte-for-byte comparisons are possible.
std::string fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected Attribute rows follow registerOutputs in id order. Top-level attributes have parent
// and index -1, while L[1] and L[2] name id 5 as parent with indices 1 and 2.
const Rows kAttributeRows = {
    {"1", "weather.rain", "-1", "-1", "6", "rain", "sum", "1", "mm"},
    {"2", "clock.day", "-1", "-1", "3", "day", "none", "0", "-"},
    {"3", "paddock.crop", "-1", "-1", "10", "crop", "none", "0", "-"},
    {"4", "stock.grazed", "-1", "-1", "8", "grazed", "max", "0", "-"},
    {"5", "paddock.lai", "-1", "-1", "99", "L", "none", "2", "m^2/m^2"},
    {"6", "paddock.lai[1]", "5", "1", "6", "L[1]", "none", "2", "m^2/m^2"},
    {"7", "paddock.lai[2]", "5", "2", "6", "L[2]", "none", "2", "m^2/m^2"},
};
const char* const kAttributeQuery =
    "SELECT attr_id, attr_name, parent_id, attr_index, attr_type, attr_alias, attr_aggreg, "
    "decplaces, units FROM Attribute ORDER BY attr_id";

// An empty host or "localhost" in any letter case means a file on this machine. Any other host,
// including an address with "/3051", is remote, and its connection name is "host:" followed by the
// path.
TEST(IBDataModuleTest, HostDecidesBetweenFileAndServer) {
  struct Case {
    const char* host;
    bool remote;
    const char* connectName;
  } cases[] = {
      {"", false, "c:\\data\\out.gdb"},
      {"localhost", false, "c:\\data\\out.gdb"},
      {"LOCALHOST", false, "c:\\data\\out.gdb"},
      {"LocalHost", false, "c:\\data\\out.gdb"},
      {"dbserver", true, "dbserver:c:\\data\\out.gdb"},
      {"127.0.0.1/3051", true, "127.0.0.1/3051:c:\\data\\out.gdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    TIBDataModule m("c:\\data\\out.gdb", DbConnectInfo{c.host, "SYSDBA", "secret"});
    EXPECT_EQ(m.isRemote(), c.remote);
    EXPECT_EQ(m.connectionName(), c.connectName);
    EXPECT_EQ(m.BoolValue(true), 1);
    EXPECT_EQ(m.BoolValue(false), 0);
  }
  TIBDataModule plain("out.gdb");
  EXPECT_FALSE(plain.isRemote());
  // A server's database is never tested for on this machine, even when a file is there.
  TempFolder dir;
  const std::string here = dir.file("here.fdb");
  std::ofstream(here) << "x";
  // The same existing file counts as present only when no host is given.
  EXPECT_TRUE(TIBDataModule(here, DbConnectInfo{"", "", ""}).databaseExists());
  EXPECT_FALSE(TIBDataModule(here, DbConnectInfo{"dbserver", "", ""}).databaseExists());
}

class IBEmbeddedTest : public testing::Test {
 protected:
  TempFolder dir;
  std::string db = dir.file("out.fdb");
  // Each test gets a fresh temporary folder and a database path inside it.
  DbConnectInfo local{"", "SYSDBA", kDefaultDbPassword};
};

// Read back row for row in the scenario both kinds share; here what only this kind has.
TEST_F(IBEmbeddedTest, NewDatabasesHaveTheirPageSizeAndDialect) {
  writeRun(db, local, RunPlan{});
  auto att = FbAttachment::attach(embedded(db), 1);
  EXPECT_EQ(att->pageSize(), TIBDataModule::kPageSize);
  // New databases must use the module's page size and dialect 1.
  EXPECT_EQ(att->databaseDialect(), 1);
}

// Each host writes its own file (h0, h1, h2), so earlier cases cannot affect later ones.
TEST_F(IBEmbeddedTest, LocalHostInAnyCaseMeansAFileHere) {
  int n = 0;
  for (const char* host : {"", "localhost", "LOCALHOST"}) {
    SCOPED_TRACE(host);
    const std::string name = dir.file("h" + std::to_string(n++) + ".fdb");
    RunPlan p;
    p.days = 1;
    writeRun(name, DbConnectInfo{host, "SYSDBA", kDefaultDbPassword}, p);
    EXPECT_EQ(readRun(embedded(name), 1), expectedRecords(p));
    // Run 1 again replaces the file's database.
    p.rainBase = 3;
    writeRun(name, DbConnectInfo{host, "SYSDBA", kDefaultDbPassword}, p);
    EXPECT_EQ(readRun(embedded(name), 1), expectedRecords(p));
    // After run 1 is written twice, only one Simulation row remains.
    EXPECT_EQ(rowsOf(embedded(name), "SELECT count(*) FROM Simulation"), (Rows{{"1"}}));
  }
}

TEST_F(IBEmbeddedTest, TextsAreStoredAsGiven) {
  RunPlan p;
  // Quotes, a statement separator, a comment marker and parameter-like text must all come back
  // unchanged.
  p.simName = "Farm \"A\" 'b'); DELETE FROM Simulation; --";
  p.descr = "?, :p, ''";
  p.days = 1;
  // The kind is given here in upper case; the other tests pass "Interbase".
  writeRun(db, local, p, "INTERBASE");
  const FbConnectParams c = embedded(db);
  EXPECT_EQ(rowsOf(c, "SELECT sim_name FROM Simulation"), (Rows{{p.simName}}));
  EXPECT_EQ(rowsOf(c, "SELECT run_descr, sim_name FROM SimRun"), (Rows{{p.descr, p.simName}}));
}

// Both a file of arbitrary bytes and a valid database of another schema must be refused for run 1
// and run 2 with the same message.
TEST_F(IBEmbeddedTest, FilesOfOtherKindsAreRefusedAndLeftAlone) {
  const std::string junk = dir.file("notes.fdb");
  std::ofstream(junk, std::ios::binary) << std::string(20000, 'n');
  const std::string other = dir.file("other.fdb");
  {
    auto att = FbAttachment::create(embedded(other), 1, 4096);
    FbTransaction tr(*att);
    att->executeImmediate("CREATE TABLE accounts (id INTEGER)", tr);
    tr.commit();
  }
  const std::string junkBefore = fileBytes(junk);
  for (const std::string& file : {junk, other}) {
    for (int runId : {1, 2}) {
      SCOPED_TRACE(file + " run " + std::to_string(runId));
      RunPlan p;
      p.runId = runId;
      EXPECT_EQ(messageOf([&] { TDBProducer prod("Interbase", file, producerRun(p), local); }),
                "not an outputs database");
    }
  }
  EXPECT_TRUE(fileBytes(junk) == junkBefore) << "the file was changed";
  // The other database keeps its table and gains none (attaching alone rewrites its header,
  // so its bytes are no measure).
  EXPECT_EQ(rowsOf(embedded(other),
                   "SELECT trim(rdb$relation_name) FROM rdb$relations "
                   "WHERE COALESCE(rdb$system_flag, 0) = 0"),
            (Rows{{"ACCOUNTS"}}));
}

TEST_F(IBEmbeddedTest, UnusableFolderGivesTheDatabasesReason) {
  const std::string name = dir.file("no/such/folder/out.fdb");
  RunPlan p;
  const std::string m =
      messageOf([&] { TDBProducer prod("Interbase", name, producerRun(p), local); });
  // rfind with a start position of 0 checks that m begins with the prefix.
  EXPECT_EQ(m.rfind("db doesn't exist: " + name, 0), 0u) << m;
  EXPECT_NE(m.find("cannot create a file in"), std::string::npos) << m;
  // The missing folders must not be created as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

TEST_F(IBEmbeddedTest, RowsAreDurableOnlyOnceCommittedAndTheCloseCommits) {
  RunPlan p;
  p.days = 2;
  TDBProducer prod("Interbase", db, producerRun(p), local);
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  Columns c = registerOutputs(prod);
  writeDays(prod, c, p, 0, p.days);
  const FbConnectParams e = embedded(db);
  // Rows written so far are not yet visible to a second attachment.
  EXPECT_EQ(rowsOf(e, "SELECT count(*) FROM AttrValues"), (Rows{{"0"}}));
  // A statement commits what came before it.
  prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, 2));
  // After SaveSimRunDates, both day rows are visible.
  EXPECT_EQ(rowsOf(e, "SELECT count(*) FROM AttrValues"), (Rows{{"2"}}));
  EXPECT_TRUE(prod.close());
  EXPECT_EQ(readRun(e, 1), expectedRecords(p));
}

TEST_F(IBEmbeddedTest, ValueRowsCommitInBatches) {
  // The raw pointer stays usable after ownership moves, because prod lives until the end of the
  // test.
  auto m = std::make_unique<TIBDataModule>(db, local, 2);
  TIBDataModule* module = m.get();
  RunPlan p;
  p.days = 3;
  TDBProducer prod(std::move(m), producerRun(p), local);
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  Columns c = registerOutputs(prod);
  writeDays(prod, c, p, 0, 3);
  // With 2 given to the module here, three days leave two rows committed, and Flush commits the
  // third.
  EXPECT_EQ(rowsOf(embedded(db), "SELECT count(*) FROM AttrValues"), (Rows{{"2"}}));
  EXPECT_TRUE(module->Flush());
  EXPECT_EQ(rowsOf(embedded(db), "SELECT count(*) FROM AttrValues"), (Rows{{"3"}}));
}

// Against a private Firebird server on 127.0.0.1.
class IBServerTest : public testing::Test {
 protected:
  // One server is shared by the whole suite and is released after the suite's last test.
  static void SetUpTestSuite() { server = std::make_unique<fbtest::FbTestServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { VDN_REQUIRE_FB_SERVER(server); }
  DbConnectInfo onServer() const {
    return DbConnectInfo{server->host(), fbtest::kTestUser, server->password()};
  }
  static std::unique_ptr<fbtest::FbTestServer> server;
};
std::unique_ptr<fbtest::FbTestServer> IBServerTest::server;

// A run id written again replaces that run's rows: run 3 ends with the single day of threeAgain.
// The other run and the Attribute rows stay as they were.
TEST_F(IBServerTest, RunsAreWrittenOnTheServerAndClearedOneByOne) {
  const std::string name = server->databasePath("out.fdb");
  RunPlan one, three, threeAgain;
  three.runId = 3;
  three.rainBase = 30;
  threeAgain.runId = 3;
  threeAgain.rainBase = 40;
  threeAgain.days = 1;
  writeRun(name, onServer(), one);  // missing on the server: created there
  writeRun(name, onServer(), three);
  writeRun(name, onServer(), threeAgain);
  const FbConnectParams c = server->connect("out.fdb");
  EXPECT_EQ(readRun(c, 1), expectedRecords(one));
  EXPECT_EQ(readRun(c, 3), expectedRecords(threeAgain));
  EXPECT_EQ(rowsOf(c, kAttributeQuery), kAttributeRows);
  EXPECT_EQ(rowsOf(c, "SELECT run_id FROM SimRun ORDER BY run_id"), (Rows{{"1"}, {"3"}}));

  // Run 1 again on a server joins the database too (only a local run 1 starts afresh).
  RunPlan oneAgain;
  oneAgain.rainBase = 5;
  writeRun(name, onServer(), oneAgain);
  EXPECT_EQ(readRun(c, 1), expectedRecords(oneAgain));
  EXPECT_EQ(readRun(c, 3), expectedRecords(threeAgain));
  // Two Simulation rows are expected after run 1 is rewritten on the server.
  EXPECT_EQ(rowsOf(c, "SELECT count(*) FROM Simulation"), (Rows{{"2"}}));
}

// The error must begin with the prefix and carry the server's reason, but must contain neither
// password. The database written before keeps its three rows.
TEST_F(IBServerTest, WrongPasswordFailsWithTheServersMessageOnly) {
  const std::string name = server->databasePath("pw.fdb");
  writeRun(name, onServer(), RunPlan{});
  DbConnectInfo wrong = onServer();
  wrong.password = "Not-The-Password-77";
  RunPlan p;
  p.runId = 2;
  const std::string m =
      messageOf([&] { TDBProducer prod("Interbase", name, producerRun(p), wrong); });
  EXPECT_EQ(m.rfind("db doesn't exist: " + name, 0), 0u) << m;
  EXPECT_NE(m.find("user name and password are not defined"), std::string::npos) << m;
  EXPECT_EQ(m.find(wrong.password), std::string::npos) << m;
  EXPECT_EQ(m.find(server->password()), std::string::npos) << m;
  EXPECT_EQ(rowsOf(server->connect("pw.fdb"), "SELECT count(*) FROM AttrValues"), (Rows{{"3"}}));
}

TEST_F(IBServerTest, ServerStoppedMidRunMakesTheProducerNotReady) {
  const std::string name = server->databasePath("mid.fdb");
  RunPlan p;
  p.days = 5;
  TDBProducer prod("Interbase", name, producerRun(p), onServer());
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  Columns c = registerOutputs(prod);
  writeDays(prod, c, p, 0, 2);
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  // The server is stopped after two days are written, so the next writes fail.
  server->kill();
  writeDays(prod, c, p, 2, 5);
  EXPECT_FALSE(prod.ready());
  const std::string m = prod.lastError();
  // Either word is accepted, so the test does not depend on one exact server message.
  EXPECT_TRUE(m.find("connection") != std::string::npos || m.find("network") != std::string::npos)
      << m;
  EXPECT_EQ(m.find(server->password()), std::string::npos) << m;
  prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, 5));
  EXPECT_FALSE(prod.close());
  // lastError keeps the first failure even after close fails.
  EXPECT_EQ(prod.lastError(), m) << "the first failure is the one reported";
}

}  // namespace
}  // namespace vdn
