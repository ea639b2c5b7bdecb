/*
 * Tests the Firebird layer end to end: timestamp arithmetic, loading of the client library,
 * databases made by the embedded engine in temporary folders, and a private server reached over
 * 127.0.0.1. EmbeddedTest gives each test a fresh TempFolder. TableTest adds a database holding
 * one table of mixed column types. ServerTest shares one FbTestServer across its suite, started
 * before its first test and ended after its last. Embedded connections come from fbtest::embedded
 * and server ones from the server's connect, so a test only picks a file name. The final server
 * test kills the server, so it is declared last in its suite.
 */
#include "fbdatabase.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "fbtestserver.h"

namespace vdn {
namespace {

using fbtest::embedded;
using fbtest::TempFolder;

// Views the string's bytes as the unsigned bytes setBlob takes, without copying them; the view is
// only valid while s lives.
std::span<const unsigned char> bytesOf(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Turns blob bytes back into a string so they compare with the expected text, embedded zero bytes
// included.
std::string textOf(const std::vector<unsigned char>& b) { return std::string(b.begin(), b.end()); }

// Each case is checked both ways. fromCivil must give Firebird's day number and time in 1/10000
// seconds, and toCivil must give the fields back. For 2010-05-31 14:03:00 the time is
// (14*3600+3*60)*10000 = 505800000. Day 0 is 1858-11-17, so the 1700 case has a negative day
// number.
TEST(FbTimestampTest, CivilDatesMatchFirebirdDayNumbers) {
  struct Case {
    int y, mo, d, h, mi, s, f;
    std::int32_t date;
    std::uint32_t time;
  } cases[] = {
      {1858, 11, 17, 0, 0, 0, 0, 0, 0},
      {1899, 12, 30, 0, 0, 0, 0, 15018, 0},
      {2000, 1, 1, 0, 0, 0, 0, 51544, 0},
      {2010, 5, 31, 14, 3, 0, 0, 55347, (14 * 3600 + 3 * 60) * 10000u},
      {2024, 2, 29, 23, 59, 59, 9999, 60369, 86399u * 10000u + 9999u},
      {1700, 3, 1, 12, 0, 0, 0, -57969, 12 * 3600 * 10000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d);
    const FbTimestamp t = FbTimestamp::fromCivil(c.y, c.mo, c.d, c.h, c.mi, c.s, c.f);
    EXPECT_EQ(t.date, c.date);
    EXPECT_EQ(t.time, c.time);
    // The seven fields are compared as one vector, so a mismatch prints all of them at once.
    int y, mo, d, h, mi, s, f;
    t.toCivil(y, mo, d, h, mi, s, f);
    EXPECT_EQ(std::vector<int>({y, mo, d, h, mi, s, f}),
              std::vector<int>({c.y, c.mo, c.d, c.h, c.mi, c.s, c.f}));
  }
  // Out-of-range fields throw FbError rather than being normalized: month 13 and hour 24 both
  // fail.
  EXPECT_THROW(FbTimestamp::fromCivil(2020, 13, 1), FbError);
  EXPECT_THROW(FbTimestamp::fromCivil(2020, 1, 1, 24), FbError);
}

// Each test gets its own temporary folder, removed with the fixture, so database files never
// collide between tests.
class EmbeddedTest : public testing::Test {
 protected:
  TempFolder dir;
  std::string file(const char* name) { return dir.file(name); }
};

// The page size and dialect given to create must be what the database reports. After detach the
// attachment must be gone, and the file must attach again.
TEST_F(EmbeddedTest, CreatesWithDialectAndPageSize) {
  struct Case {
    int dialect, pageSize;
  } cases[] = {{1, 4096}, {3, 8192}, {3, 16384}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dialect " << c.dialect << " page " << c.pageSize);
    // Each case needs its own file, because create fails when the file already exists.
    const std::string name = file(("d" + std::to_string(n++) + ".fdb").c_str());
    auto db = FbAttachment::create(embedded(name), c.dialect, c.pageSize);
    EXPECT_EQ(db->pageSize(), c.pageSize);
    EXPECT_EQ(db->databaseDialect(), c.dialect);
    db->detach();
    EXPECT_FALSE(db->attached());
    auto again = FbAttachment::attach(embedded(name), c.dialect);
    EXPECT_EQ(again->databaseDialect(), c.dialect);
  }
}

// Walks the shared objects loaded in this process and reports whether any name contains
// libfbclient. The callback returns 0 so that the walk goes through every object.
bool clientLoaded() {
  bool found = false;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "libfbclient"))
          *static_cast<bool*>(data) = true;
        return 0;
      },
      &found);
  return found;
}

// The client library must not be loaded until the first database is used. The check only means
// something when no earlier test in this process loaded it.
TEST_F(EmbeddedTest, TheClientLibraryLoadsWithTheFirstDatabase) {
  // Each test runs in a process of its own; run together, an earlier one may have loaded it.
  if (clientLoaded()) GTEST_SKIP() << "the client was loaded by an earlier test";
  auto db = FbAttachment::create(embedded(file("first.fdb")), 3, 4096);
  EXPECT_TRUE(clientLoaded());
  EXPECT_GT(db->pageSize(), 0);
}

// fbClientLoadError tries the names in order. A file that does not exist is named and the next
// name is tried. A library that loads but lacks the client's functions is named together with what
// it lacks; libm loads but has none of the isc_ entry points.
TEST(FbClientLoading, ALibraryThatCannotServeIsNamedAndTheNextOneTried) {
  struct Case {
    std::initializer_list<const char*> names;
    std::vector<std::string> inError;  // empty: loads
  } const cases[] = {
      {{"libfbclient.so.2"}, {}},
      {{"libvdn-no-such-client.so.9", "libfbclient.so.2"}, {}},
      {{"libvdn-no-such-client.so.9"}, {"libvdn-no-such-client.so.9"}},
      {{"libm.so.6"}, {"libm.so.6 lacks ", "isc_attach_database", "fb_interpret"}},
      {{"libvdn-no-such-client.so.9", "libm.so.6"}, {"libvdn-no-such-client.so.9", "libm.so.6 lacks "}},
  };
  for (const Case& c : cases) {
    const std::string why = fbClientLoadError(c.names);
    SCOPED_TRACE(*c.names.begin());
    if (c.inError.empty()) {
      EXPECT_EQ(why, "");
      continue;
    }
    // Each expected fragment must appear somewhere in the message; their order is not checked.
    for (const std::string& part : c.inError) EXPECT_NE(why.find(part), std::string::npos) << why;
  }
}

// In dialect 1, double quotes delimit a string literal rather than an identifier, and a doubled
// quote inside stands for one quote, so the value reads it"s.
TEST_F(EmbeddedTest, DialectOneReadsDoubleQuotesAsText) {
  auto db = FbAttachment::create(embedded(file("one.fdb")), 1, 4096);
  FbTransaction tr(*db);
  FbStatement q(*db, tr, "SELECT \"it\"\"s\" AS t FROM rdb$database");
  q.execute();
  ASSERT_TRUE(q.fetch());
  EXPECT_EQ(q.getString(0), "it\"s");
}

// A failure to open or create must carry the database path in its message and a nonzero status
// code. A missing local file is not a lost connection.
TEST_F(EmbeddedTest, OpeningAndCreatingFailuresNameTheDatabase) {
  const std::string missing = file("missing.fdb");
  try {
    FbAttachment::attach(embedded(missing));
    FAIL() << "attached to a missing file";
  } catch (const FbError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    EXPECT_NE(e.gdsCode(), 0);
    EXPECT_FALSE(e.connectionLost());
  }
  const std::string name = file("twice.fdb");
  FbAttachment::create(embedded(name), 3);
  // Creating over an existing file fails, and create with dialect 2 must throw as well.
  EXPECT_THROW(FbAttachment::create(embedded(name), 3), FbError);
  EXPECT_THROW(FbAttachment::create(embedded(file("x.fdb")), 2), FbError);

  // A file that is not a database.
  const std::string junk = file("junk.fdb");
  { std::ofstream(junk) << std::string(8192, 'x'); }
  // The file exists and holds 8192 bytes of 'x' but is not a database, so attaching to it must
  // fail.
  EXPECT_THROW(FbAttachment::attach(embedded(junk)), FbError);
}

// Creates t.fdb with one table of integer, floating, text, timestamp, blob and numeric columns.
// The DDL is committed in its own transaction before any test prepares statements against the
// table.
class TableTest : public EmbeddedTest {
 protected:
  void SetUp() override {
    db = FbAttachment::create(embedded(file("t.fdb")), 3, 4096);
    FbTransaction ddl(*db);
    db->executeImmediate(
        "CREATE TABLE t (id INTEGER, s SMALLINT, big BIGINT, x DOUBLE PRECISION, "
        "txt VARCHAR(100), ts TIMESTAMP, b BLOB SUB_TYPE 0, num NUMERIC(9,2))",
        ddl);
    ddl.commit();
  }
  std::unique_ptr<FbAttachment> db;
};

// Rows go in through bound parameters and come back by id. Row 2 has quotes and markers inside its
// text, row 3 is all NULL, row 4 has SQL-like text and a 100000-byte blob, and row 5 has non-ASCII
// text. NULLs must read as 0, "" or an empty blob.
TEST_F(TableTest, BoundValuesComeBackUnchanged) {
  struct Row {
    int id;
    std::optional<std::int64_t> s;
    std::optional<std::int64_t> big;
    std::optional<double> x;
    std::optional<std::string> txt;
    std::optional<FbTimestamp> ts;
    std::optional<std::string> blob;
  };
  const Row rows[] = {
      {1, 7, 9000000000000LL, 0.1, "plain", FbTimestamp::fromCivil(2010, 5, 31, 14, 3, 0),
       std::string("\x00\x01\xff", 3)},
      {2, -32768, -1, -1.5e300, "it's \"quoted\" ?, :p", FbTimestamp::fromCivil(1899, 12, 30),
       std::string()},
      {3, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {4, 32767, 0, 3.25, "x'); DROP TABLE t; --", FbTimestamp::fromCivil(2024, 2, 29, 1, 2, 3, 4),
       std::string(100000, 'z')},
      {5, 0, 1, 0, "Grüße ☀", FbTimestamp::fromCivil(1858, 11, 17), std::string("blob")},
  };
  {
    FbTransaction tr(*db, FbTransactionOptions::writeNoWait());
    FbStatement ins(*db, tr,
                    "INSERT INTO t (id, s, big, x, txt, ts, b) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ASSERT_EQ(ins.paramCount(), 7);
    EXPECT_FALSE(ins.isQuery());
    for (const Row& r : rows) {
      ins.setInt(0, r.id);
      // Each optional column is either set or explicitly nulled, because a parameter left without
      // a value makes execute fail.
      r.s ? ins.setInt(1, *r.s) : ins.setNull(1);
      r.big ? ins.setInt(2, *r.big) : ins.setNull(2);
      r.x ? ins.setDouble(3, *r.x) : ins.setNull(3);
      r.txt ? ins.setString(4, *r.txt) : ins.setNull(4);
      r.ts ? ins.setTimestamp(5, *r.ts) : ins.setNull(5);
      r.blob ? ins.setBlob(6, bytesOf(*r.blob)) : ins.setNull(6);
      ins.execute();
      EXPECT_EQ(ins.affectedRows(), 1);
    }
    tr.commit();
  }
  FbTransaction rd(*db, FbTransactionOptions::readCommittedNoWait());
  // One prepared query is executed again for each id; each execute reopens its cursor with the new
  // parameter.
  FbStatement q(*db, rd, "SELECT id, s, big, x, txt, ts, b FROM t WHERE id = ?");
  EXPECT_TRUE(q.isQuery());
  ASSERT_EQ(q.columnCount(), 7);
  // Column lookup ignores case, since the server reports the names as TXT and TS.
  EXPECT_EQ(q.columnIndex("txt"), 4);
  EXPECT_EQ(q.columnIndex("TS"), 5);
  EXPECT_EQ(q.columnIndex("nope"), -1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    q.setInt(0, r.id);
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.getInt(0), r.id);
    EXPECT_EQ(q.isNull(1), !r.s);
    EXPECT_EQ(q.getInt(1), r.s.value_or(0));
    EXPECT_EQ(q.getInt(2), r.big.value_or(0));
    EXPECT_EQ(q.getDouble(3), r.x.value_or(0));
    EXPECT_EQ(q.isNull(4), !r.txt);
    EXPECT_EQ(q.getString(4), r.txt.value_or(""));
    EXPECT_EQ(q.getTimestamp(5), r.ts.value_or(FbTimestamp{}));
    EXPECT_EQ(q.isNull(6), !r.blob);
    EXPECT_EQ(textOf(q.getBlob(6)), r.blob.value_or(""));
    // Ids are unique, so a second fetch must end the cursor.
    EXPECT_FALSE(q.fetch());
  }
  // The table is still there: the hostile text stayed a value.
  FbStatement count(*db, rd, "SELECT count(*) FROM t");
  count.execute();
  ASSERT_TRUE(count.fetch());
  // Five rows means no inserted text ran as SQL.
  EXPECT_EQ(count.getInt(0), 5);
}

// Values are bound to columns of other types and read back through other getters. The server
// converts "12" into the integer column, and reads turn numbers into text. NUMERIC(9,2) reads as
// -12.25 both as text and as a double.
TEST_F(TableTest, ConversionsOnReadAndWrite) {
  FbTransaction tr(*db);
  FbStatement ins(*db, tr, "INSERT INTO t (id, s, x, txt, num, b) VALUES (?, ?, ?, ?, ?, ?)");
  ins.setString(0, "12");  // text to an integer column, converted by the server
  ins.setDouble(1, 3);
  ins.setInt(2, 2);
  ins.setInt(3, 42);
  ins.setDouble(4, -12.25);
  ins.setString(5, "text into a blob");
  ins.execute();
  FbStatement q(*db, tr, "SELECT id, s, x, txt, num, b, ts FROM t");
  q.execute();
  ASSERT_TRUE(q.fetch());
  EXPECT_EQ(q.getInt(0), 12);
  EXPECT_EQ(q.getString(1), "3");
  EXPECT_EQ(q.getString(2), "2");
  EXPECT_EQ(q.getInt(3), 42);
  EXPECT_EQ(q.getString(4), "-12.25");
  EXPECT_DOUBLE_EQ(q.getDouble(4), -12.25);
  EXPECT_EQ(q.getString(5), "text into a blob");
  EXPECT_TRUE(q.isNull(6));
  // Reads with no meaning throw instead of returning 0: an integer column read as a blob or a
  // timestamp, and index 9 when only seven columns were selected.
  EXPECT_THROW(q.getBlob(0), FbError);
  EXPECT_THROW(q.getTimestamp(0), FbError);
  EXPECT_THROW(q.getInt(9), FbError);
}

// Prepare errors come out of the constructor with the server's wording: "Token unknown" for a
// syntax error, and the upper-cased name of a missing table.
TEST_F(TableTest, StatementErrorsCarryTheServersText) {
  FbTransaction tr(*db);
  try {
    FbStatement bad(*db, tr, "SELEKT * FROM t");
    FAIL();
  } catch (const FbError& e) {
    EXPECT_NE(std::string(e.what()).find("Token unknown"), std::string::npos) << e.what();
  }
  try {
    FbStatement bad(*db, tr, "SELECT * FROM no_such_table");
    FAIL();
  } catch (const FbError& e) {
    EXPECT_NE(std::string(e.what()).find("NO_SUCH_TABLE"), std::string::npos) << e.what();
  }
  FbStatement ins(*db, tr, "INSERT INTO t (id, s) VALUES (?, ?)");
  ins.setInt(0, 1);
  // Only one of the two markers has a value, so execute refuses to run.
  EXPECT_THROW(ins.execute(), FbError) << "a parameter without a value";
  // Index 2 is past the two markers, which are numbered 0 and 1.
  EXPECT_THROW(ins.setInt(2, 1), FbError);
  // 40000 is above SMALLINT's upper bound of 32767, and the server's error text mentions overflow.
  ins.setInt(1, 40000);
  try {
    ins.execute();
    FAIL() << "40000 went into a SMALLINT";
  } catch (const FbError& e) {
    EXPECT_NE(std::string(e.what()).find("overflow"), std::string::npos) << e.what();
  }
  // The statement stays usable after a failure.
  ins.setInt(1, 4);
  ins.execute();
  EXPECT_EQ(ins.affectedRows(), 1);
}

// countRows reads through a fresh read-committed transaction each time, so it sees only what is
// committed at that moment.
TEST_F(TableTest, TransactionsCommitRetainAndRollBack) {
  auto countRows = [this] {
    FbTransaction rd(*db, FbTransactionOptions::readCommittedNoWait());
    FbStatement q(*db, rd, "SELECT count(*) FROM t");
    q.execute();
    return q.fetch() ? q.getInt(0) : -1;
  };
  FbTransaction wr(*db, FbTransactionOptions::writeNoWait());
  FbStatement ins(*db, wr, "INSERT INTO t (id) VALUES (?)");
  ins.setInt(0, 1);
  ins.execute();
  EXPECT_EQ(countRows(), 0) << "not committed yet";
  // commitRetaining makes the first row visible but keeps wr active, so ins can run in it again.
  wr.commitRetaining();
  EXPECT_TRUE(wr.active());
  EXPECT_EQ(countRows(), 1);
  ins.setInt(0, 2);
  ins.execute();  // the same statement in the retained transaction
  // The rollback undoes only id 2, which was inserted after the retained commit.
  wr.rollback();
  EXPECT_FALSE(wr.active());
  EXPECT_EQ(countRows(), 1);
  {
    FbTransaction dropped(*db);
    FbStatement ins2(*db, dropped, "INSERT INTO t (id) VALUES (3)");
    ins2.execute();
  }  // rolled back when it goes out of scope
  EXPECT_EQ(countRows(), 1);
  // After the rollback wr has no handle, so commitRetaining on it must throw.
  EXPECT_THROW(wr.commitRetaining(), FbError);

  // A no-wait writer meets a conflicting update at once instead of waiting.
  FbTransaction a(*db, FbTransactionOptions::writeNoWait());
  FbTransaction b(*db, FbTransactionOptions::writeNoWait());
  FbStatement ua(*db, a, "UPDATE t SET s = 1 WHERE id = 1");
  FbStatement ub(*db, b, "UPDATE t SET s = 2 WHERE id = 1");
  ua.execute();
  EXPECT_THROW(ub.execute(), FbError);
}

// Inserts ids 1 to 50, then scans from different lower bounds. From 0 the scan yields 1..50, from
// 40 it yields 41..50, and from 50 it yields nothing; each scan ends with expected at 51.
TEST_F(TableTest, CursorsFetchEveryRowAndCanBeReopened) {
  FbTransaction tr(*db);
  FbStatement ins(*db, tr, "INSERT INTO t (id) VALUES (?)");
  for (int i = 1; i <= 50; ++i) {
    ins.setInt(0, i);
    ins.execute();
  }
  FbStatement q(*db, tr, "SELECT id FROM t WHERE id > ? ORDER BY id");
  for (int from : {0, 40, 50}) {
    q.setInt(0, from);
    q.execute();
    int expected = from + 1;
    while (q.fetch()) EXPECT_EQ(q.getInt(0), expected++);
    EXPECT_EQ(expected, 51);
    EXPECT_FALSE(q.fetch());
  }
  q.setInt(0, 0);
  q.execute();
  ASSERT_TRUE(q.fetch());
  // After closeCursor, fetch returns false and column 0 reads NULL, so nothing of the last row
  // shows through.
  q.closeCursor();
  EXPECT_FALSE(q.fetch());
  EXPECT_TRUE(q.isNull(0)) << "no current row after closing";
}

// Against a private server on 127.0.0.1.
class ServerTest : public testing::Test {
 protected:
  // A single server serves the whole suite, since starting one builds a security database and
  // waits for its port.
  static void SetUpTestSuite() { server = std::make_unique<fbtest::FbTestServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  void SetUp() override { VDN_REQUIRE_FB_SERVER(server); }
  static std::unique_ptr<fbtest::FbTestServer> server;
};
std::unique_ptr<fbtest::FbTestServer> ServerTest::server;

// Creates a dialect 1 database through the server, stores a 70000-byte blob and detaches. The file
// must then be in the server's data folder, and it must read back as the test user.
TEST_F(ServerTest, CreatesAndReadsBackThroughTheServer) {
  const FbConnectParams p = server->connect("remote.fdb");
  // The remote name uses host/port form because the server listens on a port of its own choosing.
  ASSERT_NE(p.database.find("127.0.0.1/"), std::string::npos);
  {
    auto db = FbAttachment::create(p, 1, 4096);
    EXPECT_EQ(db->pageSize(), 4096);
    FbTransaction tr(*db);
    db->executeImmediate("CREATE TABLE r (id SMALLINT, b BLOB)", tr);
    tr.commit();
    FbStatement ins(*db, tr, "INSERT INTO r (id, b) VALUES (?, ?)");
    ins.setInt(0, 5);
    ins.setBlob(1, bytesOf(std::string(70000, 'q')));
    ins.execute();
    tr.commit();
    db->detach();
  }
  EXPECT_TRUE(std::filesystem::exists(server->databasePath("remote.fdb")));
  auto db = FbAttachment::attach(p, 1);
  FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*db, tr, "SELECT id, b, CURRENT_USER AS who FROM r");
  q.execute();
  ASSERT_TRUE(q.fetch());
  EXPECT_EQ(q.getInt(0), 5);
  EXPECT_EQ(q.getBlob(1).size(), 70000u);
  EXPECT_EQ(q.getString(q.columnIndex("who")).substr(0, 7), fbtest::kTestUser);
}

// A wrong password must fail with the server's login message and the database name, and neither
// the wrong password nor the right one may appear in the text.
TEST_F(ServerTest, WrongPasswordIsRefusedWithoutShowingIt) {
  { auto db = FbAttachment::create(server->connect("pw.fdb"), 3); }
  FbConnectParams p = server->connect("pw.fdb");
  p.password = "Wrong-Secret-81";
  try {
    FbAttachment::attach(p);
    FAIL() << "a wrong password was accepted";
  } catch (const FbError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("user name and password are not defined"), std::string::npos) << m;
    EXPECT_NE(m.find("pw.fdb"), std::string::npos) << m;
    EXPECT_EQ(m.find(p.password), std::string::npos) << m;
    EXPECT_EQ(m.find(server->password()), std::string::npos) << m;
  }
}

// Runs last in the suite: it ends the server.
TEST_F(ServerTest, ZLostServerIsReportedPromptly) {
  auto db = FbAttachment::create(server->connect("lost.fdb"), 3);
  FbTransaction tr(*db);
  db->executeImmediate("CREATE TABLE l (id INTEGER)", tr);
  tr.commit();
  FbStatement ins(*db, tr, "INSERT INTO l (id) VALUES (?)");
  ins.setInt(0, 1);
  ins.execute();
  server->kill();
  try {
    ins.setInt(0, 2);
    ins.execute();
    tr.commit();
    FAIL() << "no error after the server ended";
  } catch (const FbError& e) {
    EXPECT_TRUE(e.connectionLost()) << e.what();
  }
  try {
    db->detach();  // may or may not complain, but must not wait for the dead server
  } catch (const FbError&) {
  }
  EXPECT_FALSE(db->attached());
}

}  // namespace
}  // namespace vdn
