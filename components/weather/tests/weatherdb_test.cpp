/*
 * Tests the weather database engine, its per-locality reader, the locality that mixes database
 * stations with weather files, the file-type check and the login setting. A suite fixture builds
 * one embedded database per run, and every fixture test opens that same file by path. Its five
 * BOMDB-prefixed tables hold localities, 16-bit daily blocks, a summary, availability periods and
 * element scales. Most stored values are read as the integer divided by the element's scale: 182
 * at scale 10 reads 18.2. The login test runs apart from the fixture against a test server, and it
 * resets the login setting and the environment after each case.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fbdatabase.h"
#include "fbtestserver.h"
#include "ibweatherreader.h"
#include "locality.h"
#include "localitytestutil.h"
#include "weatherdb.h"

namespace vdn {
namespace {

using fbtest::embedded;

// Packs each value as two bytes, low byte first, which is the layout the daily and summary blobs
// use; for example, -2 becomes 0xFE, 0xFF. Shifting the unsigned value keeps sign bits out of the
// high byte.
std::vector<unsigned char> block16(const std::vector<int16_t>& v) {
  std::vector<unsigned char> b;
  for (int16_t x : v) {
    b.push_back(static_cast<unsigned char>(x & 0xff));
    b.push_back(static_cast<unsigned char>((static_cast<uint16_t>(x) >> 8) & 0xff));
  }
  return b;
}

// Gives 366 for 2000 and 365 for 2001, so each year's blocks hold one value per day of that year.
int daysIn(int y) { return isLeap(static_cast<int16_t>(y)) ? 366 : 365; }

// A weather database made through the client: dataset BOMDB with localities 3, 7 and 9,
// and a lone OTHERA table that is no dataset.
class WeatherDBTest : public ::testing::Test {
 protected:
  // Runs once before the fixture's tests; the database lives in a temp folder held in the static
  // dir until TearDownTestSuite deletes it.
  static void SetUpTestSuite() {
    fbtest::prepareEmbedded();
    dir = new fbtest::TempFolder();
    path = dir->file("weather.fdb");
    auto db = FbAttachment::create(embedded(path));
    {
      FbTransaction tr(*db, FbTransactionOptions::writeNoWait());
      tr.start();
      for (const char* ddl :
           {"CREATE TABLE BOMDBL (localityID INTEGER, name VARCHAR(60), latitude DOUBLE PRECISION, "
            "longitude DOUBLE PRECISION, elevation DOUBLE PRECISION, source INTEGER)",
            "CREATE TABLE BOMDBD (localityID INTEGER, elementID INTEGER, datayear INTEGER, "
            "DailyDataBlock BLOB)",
            "CREATE TABLE BOMDBS (localityID INTEGER, elementID INTEGER, summaryCode INTEGER, "
            "TypeCode INTEGER, "
            "StartDate INTEGER, EndDate INTEGER, DataBlock BLOB, CountsBlock BLOB)",
            "CREATE TABLE BOMDBA (localityID INTEGER, elementID INTEGER, StartDate INTEGER, "
            "EndDate INTEGER, "
            "NValues INTEGER)",
            "CREATE TABLE BOMDBE (elementId INTEGER, CompressionDaily INTEGER, CompressionSummary "
            "INTEGER, "
            "SummaryMethod INTEGER, Scale DOUBLE PRECISION)",
            "CREATE TABLE OTHERA (x INTEGER)"})
        db->executeImmediate(ddl, tr);
      // The tables are committed in their own transaction before any insert statement is prepared
      // against them.
      tr.commit();
    }
    FbTransaction tr(*db, FbTransactionOptions::writeNoWait());
    tr.start();
    FbStatement loc(*db, tr, "INSERT INTO BOMDBL VALUES (?, ?, ?, ?, ?, ?)");
    // The ids are inserted out of order, so the sorted id lists the tests expect must come from
    // the engine, not from insertion order.
    for (int id : {9, 3, 7}) {
      loc.setInt(0, id);
      loc.setString(1, id == 7 ? "Testville" : "Elsewhere");
      loc.setDouble(2, -30.5);
      loc.setDouble(3, 150.25);
      loc.setDouble(4, 321);
      loc.setInt(5, 1);
      loc.execute(tr);
    }
    FbStatement el(*db, tr, "INSERT INTO BOMDBE VALUES (?, ?, 0, 0, ?)");
    // Each tuple is element id, daily compression code and scale. Element 16 is the only one with
    // code 1, and it gets no daily rows.
    for (auto [id, code, scale] :
         {std::tuple{3, 0, 10.0}, {1, 0, 10.0}, {15, 0, 1.0}, {4, 0, 10.0}, {16, 1, 1.0}}) {
      el.setInt(0, id);
      el.setInt(1, code);
      el.setDouble(2, scale);
      el.execute(tr);
    }
    FbStatement daily(*db, tr, "INSERT INTO BOMDBD VALUES (7, ?, ?, ?)");
    for (int y : {2000, 2001}) {
      std::vector<int16_t> maxT, rain, snow, minT;
      // Day index 182 of 2000 stores maxT 182, which reads as 18.2. Rain cycles 0, 10, 20, 30, 40.
      // Snow is set only on day index 11 of 2000 (12 January). minT is 50 except on day index 20
      // (21 January), whose 29999 the reader treats as no value.
      for (int i = 0; i < daysIn(y); ++i) {
        maxT.push_back(static_cast<int16_t>((y - 2000) * 1000 + i));
        rain.push_back(static_cast<int16_t>(i % 5 * 10));
        snow.push_back(static_cast<int16_t>(y == 2000 && i == 11 ? 1 : 0));
        minT.push_back(i == 20 ? 29999 : 50);
      }
      for (auto [id, v] : {std::pair{3, &maxT}, {1, &rain}, {15, &snow}, {4, &minT}}) {
        daily.setInt(0, id);
        daily.setInt(1, y);
        daily.setBlob(2, block16(*v));
        daily.execute(tr);
      }
    }
    FbStatement avail(*db, tr, "INSERT INTO BOMDBA VALUES (7, ?, ?, ?, 0)");
    for (int id : {3, 1, 15, 4}) {
      avail.setInt(0, id);
      avail.setInt(1, packDate(1, 1, 2000));
      // Element 3 stays available to the end of 2002 although its data stops after 2001, so
      // queries into 2002 find a period with no block.
      avail.setInt(2, packDate(31, 12, id == 3 ? 2002 : 2001));
      avail.execute(tr);
    }
    std::vector<int16_t> values, counts;
    // Month m of the summary reads entry m: value m*10 with count m, which is m at scale 10.
    for (int k = 0; k < 379; ++k) {
      values.push_back(static_cast<int16_t>(k * 10));
      counts.push_back(static_cast<int16_t>(k));
    }
    FbStatement summary(*db, tr, "INSERT INTO BOMDBS VALUES (7, 3, 0, 0, 0, 0, ?, ?)");
    summary.setBlob(0, block16(values));
    summary.setBlob(1, block16(counts));
    summary.execute(tr);
    tr.commit();
    db->detach();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  static fbtest::TempFolder* dir;
  static std::string path;
};
fbtest::TempFolder* WeatherDBTest::dir = nullptr;
std::string WeatherDBTest::path;

TEST_F(WeatherDBTest, DailyDataAcrossYearsAndMissingYears) {
  TMWIB db;
  db.SetDatabaseName(path);
  // Queries throw until the engine is made active.
  EXPECT_THROW(db.DailyDataQuery(7, 3, packDate(1, 1, 2000), packDate(2, 1, 2000)), EMWIBError);
  db.SetActive(true);
  try {
    // The database name is locked while the engine is active.
    db.SetDatabaseName("other");
    FAIL();
  } catch (const EMWIBError& e) {
    EXPECT_STREQ(e.what(), "Operation not allowed while engine is active.");
  }
  // 1 July 2000 is day index 182 of a leap year. After 184 days, index 183 is 31 December (365
  // reads 36.5) and index 184 is 1 January 2001 (1000 reads 100). Index 364 is 30 June 2001 (1180
  // reads 118), for 365 entries in all.
  auto s = db.DailyDataQuery(7, 3, packDate(1, 7, 2000), packDate(30, 6, 2001));
  ASSERT_EQ(s->ArraySize(), 365);
  EXPECT_FLOAT_EQ(s->GetValue(0), 18.2f);     // day 183 of a leap year
  EXPECT_FLOAT_EQ(s->GetValue(183), 36.5f);   // 31 December 2000
  EXPECT_FLOAT_EQ(s->GetValue(184), 100.0f);  // 1 January 2001
  EXPECT_FLOAT_EQ(s->GetValue(364), 118.0f);  // 30 June 2001
  // Index 1 is 31 December 2001, which stores 1364. 2002 has no rows, so its days come back as
  // MetMissing instead of ending the array.
  auto missing = db.DailyDataQuery(7, 3, packDate(30, 12, 2001), packDate(2, 1, 2002));
  EXPECT_FLOAT_EQ(missing->GetValue(1), 136.4f);
  EXPECT_EQ(missing->GetValue(2), MetMissing);
  EXPECT_EQ(missing->GetValue(3), MetMissing);
  // Element 16 has no rows at all, yet the raw query still returns a full-year array with zero at
  // day 100.
  auto flags = db.DailyRawDataQuery(7, 16, packDate(1, 1, 2002), packDate(31, 12, 2002));
  EXPECT_EQ(flags->ArraySize(), 365);
  EXPECT_EQ(flags->GetInt(100), 0);

  std::unique_ptr<TLongArray> counts;
  // With day and year set to 0, the packed dates ask for months 1 to 12 of the summary; counts is
  // filled through the out parameter.
  auto months = db.SummaryDataQuery(7, 3, packDate(0, 1, 0), packDate(0, 12, 0), counts);
  ASSERT_EQ(months->ArraySize(), 12);
  EXPECT_FLOAT_EQ(months->GetValue(0), 1.0f);
  EXPECT_FLOAT_EQ(months->GetValue(11), 12.0f);
  EXPECT_EQ(counts->GetLong(11), 12);
}

TEST_F(WeatherDBTest, LocalitiesAvailabilityAndDatasets) {
  TMWIB db;
  db.SetDatabaseName(path);
  // HasLocId answers false while the engine is inactive, even for a known locality.
  EXPECT_FALSE(db.HasLocId(7, true));  // inactive
  db.SetActive(true);
  EXPECT_TRUE(db.HasLocId(7, true));
  EXPECT_FALSE(db.HasLocId(8, true));
  // With a false second argument, locality 9 is found even though it has no data rows.
  EXPECT_TRUE(db.HasLocId(9, false));
  std::vector<int32_t> ids;
  EXPECT_TRUE(db.GetLocalityIds(0, 0, ids, false));
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 7, 9}));
  // A first argument of 4 leaves out locality 3.
  EXPECT_TRUE(db.GetLocalityIds(4, 0, ids, false));
  EXPECT_EQ(ids, (std::vector<int32_t>{7, 9}));
  // With the last flag true, only 7 is kept, the one locality with daily and availability rows.
  EXPECT_TRUE(db.GetLocalityIds(0, 0, ids, true));
  EXPECT_EQ(ids, (std::vector<int32_t>{7}));
  std::string name;
  double lat, lon, elev;
  EXPECT_TRUE(db.GetLocalityInfo(7, name, lat, lon, elev));
  EXPECT_EQ(name, "Testville");
  EXPECT_DOUBLE_EQ(lon, 150.25);
  // A miss returns false and clears name.
  EXPECT_FALSE(db.GetLocalityInfo(8, name, lat, lon, elev));
  EXPECT_EQ(name, "");
  TPackedDate a, b;
  EXPECT_TRUE(db.GetAvailablePeriod(7, 3, a, b));
  EXPECT_EQ(b, packDate(31, 12, 2002));
  std::vector<int32_t> avail;
  // Element 6 has no availability row and is dropped; the period is that of elements 1 and 4.
  EXPECT_TRUE(db.GetAvailabilityInfo(7, {1, 4, 6}, avail, a, b));
  EXPECT_EQ(avail, (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(a, packDate(1, 1, 2000));
  EXPECT_EQ(b, packDate(31, 12, 2001));
  EXPECT_FALSE(db.GetAvailabilityInfo(8, {}, avail, a, b));

  std::vector<std::string> sets;
  // GetDatasetNames is static and opens the file itself; a file that does not exist gives false.
  EXPECT_TRUE(TMWIB::GetDatasetNames(path, sets));
  EXPECT_EQ(sets, std::vector<std::string>{"BOMDB"});
  EXPECT_FALSE(TMWIB::GetDatasetNames(dir->file("none.fdb"), sets));
  // A dataset name that is not a plain identifier is refused with an exception.
  EXPECT_THROW(db.SetDatasetName("x; DROP"), EMWIBError);
}

TEST_F(WeatherDBTest, FileTest) {
  EXPECT_TRUE(isWeatherDatabase(path));
  EXPECT_FALSE(isWeatherDatabase(dir->file("missing.fdb")));
  // Each temporary stream writes and closes its file within the statement, before the check reads
  // it.
  std::ofstream(dir->file("text.fdb")) << "hello";
  // The length argument keeps the embedded zero byte, where a C string would stop.
  std::ofstream(dir->file("old.gdb")) << std::string("\x01\x00\x39\x30rest", 8);
  EXPECT_TRUE(isWeatherDatabase(dir->file("old.gdb")));
  EXPECT_FALSE(isWeatherDatabase(dir->file("text.fdb")));
  // These one-byte files are accepted or refused by extension alone, and .GDB matches in upper
  // case.
  std::ofstream(dir->file("short.GDB")) << "x";
  EXPECT_TRUE(isWeatherDatabase(dir->file("short.GDB")));
  std::ofstream(dir->file("short.txt")) << "x";
  EXPECT_FALSE(isWeatherDatabase(dir->file("short.txt")));
}

TEST_F(WeatherDBTest, ReaderGivesScaledValuesWithSnowAndFallbacks) {
  // The locality id is passed as text and parsed by the reader.
  TIBWeatherReader r(path, "7");
  EXPECT_EQ(r.sName(), "Testville");
  EXPECT_DOUBLE_EQ(r.fLatitude(), -30.5);
  EXPECT_EQ(r.FirstDay(), packDate(1, 1, 2000));
  // LastDay without an element follows element 3, the latest period, while rain alone ends with
  // 2001.
  EXPECT_EQ(r.LastDay(), packDate(31, 12, 2002));
  EXPECT_EQ(r.LastDay(wdtRain), packDate(31, 12, 2001));
  float v = 0;
  EXPECT_TRUE(r.getData(packDate(5, 1, 2000), wdtMaxT, v));
  // Day index 4 stores 4, which is 0.4 at scale 10.
  EXPECT_FLOAT_EQ(v, 0.4f);
  // Rain is read the next morning; on the snow day the precipitation is snow.
  EXPECT_TRUE(r.getData(packDate(2, 1, 2000), wdtRain, v));
  // The value for 2 January comes from day index 2, where rain is 2 % 5 * 10 = 20, read as 2.0.
  EXPECT_FLOAT_EQ(v, 2.0f);
  EXPECT_TRUE(r.getData(packDate(11, 1, 2000), wdtRain, v));
  EXPECT_FLOAT_EQ(v, 0.0f);
  // Day index 11 holds rain 10, which is 1.0 at scale 10. That morning carries the snow flag, so
  // the 11th reads 0 rain and 1.0 snow.
  EXPECT_TRUE(r.getData(packDate(11, 1, 2000), wdtSnow, v));
  EXPECT_FLOAT_EQ(v, 1.0f);  // the precipitation of the morning of the 12th
  EXPECT_TRUE(r.getData(packDate(12, 1, 2000), wdtSnow, v));
  EXPECT_FLOAT_EQ(v, 0.0f);
  // A missing terrestrial minimum falls back to the minimum, a missing minimum has no value.
  EXPECT_TRUE(r.getData(packDate(3, 1, 2000), wdtTrMT, v));
  // The minimum on 3 January is 50, which reads as 5.0.
  EXPECT_FLOAT_EQ(v, 5.0f);
  // Day index 20 holds 29999.
  EXPECT_FALSE(r.getData(packDate(21, 1, 2000), wdtMinT, v));
  // wdtVP has no stored element, and 2003 lies past every period.
  EXPECT_FALSE(r.getData(packDate(3, 1, 2000), wdtVP, v));
  EXPECT_FALSE(r.getData(packDate(3, 1, 2003), wdtMaxT, v));

  try {
    TIBWeatherReader bad(path, "abc");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid locality identifier: abc");
  }
  try {
    TIBWeatherReader gone(dir->file("gone.fdb"), "7");
    FAIL();
  } catch (const std::exception& e) {
    const std::string m = e.what();
    // rfind at position 0 is a starts-with check. The message must also leave out the password of
    // the current login.
    EXPECT_EQ(m.rfind("Error opening weather database " + dir->file("gone.fdb"), 0), 0u) << m;
    EXPECT_EQ(m.find(weatherDBLogin().password), std::string::npos);
  }
  // A locality id with no row makes construction throw.
  EXPECT_THROW(TIBWeatherReader(path, "8"), std::exception);
}

TEST_F(WeatherDBTest, LocalityReadsStationsFromTheDatabaseAndFilesFromDisk) {
  testutil::TempDir files;
  // The file reader gives 33 for wdtMaxT on every January day, so the later 0.4 can only come from
  // the database.
  testutil::writeCWF(files.file("7.met"), "File Seven", packDate(1, 1, 2000), packDate(31, 1, 2000),
                     [](int, TWeatherData e) { return e == wdtMaxT ? 33.0f : 1.0f; });
  TWeatherLocality loc(path, files.path.string());
  ASSERT_NE(loc.WeatherDatabase(), nullptr);
  // A bare number names a database station, and a name with an extension is read from the files
  // directory.
  TWeatherReader* fromDb = loc.getReader("7", fmCWF);
  ASSERT_NE(fromDb, nullptr);
  EXPECT_EQ(fromDb->sName(), "Testville");
  TWeatherReader* fromFile = loc.getReader("7.met", fmCWF);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->sName(), "File Seven");
  // Readers are kept by name, so asking for "7" again with another format returns the same reader.
  EXPECT_EQ(loc.getReader("7", fmDiff), fromDb);
  std::vector<std::string> req;
  loc.getRequiredFiles(req);
  EXPECT_EQ(req, (std::vector<std::string>{"7", "7.met"}));

  loc.setFirstDay(packDate(1, 1, 2000));
  loc.setLastDay(packDate(31, 12, 2000));
  // wdtMaxT is filled from the database reader for "7", so 5 January reads day index 4 as 0.4, not
  // the file's 33.
  loc.AddFill(wdtMaxT, fmCWF, "7");
  loc.setToday(5, 1, 2000);
  EXPECT_FLOAT_EQ(loc.getWeather(wdtMaxT), 0.4f);
}

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

// The login is a setting: set in the library, else from the environment, else the default;
// a refused login names the database but never the password tried.
TEST(WeatherDBLogin, TheSettingReachesTheServerAndStaysOutOfMessages) {
  auto server = std::make_unique<fbtest::FbTestServer>();
  VDN_REQUIRE_FB_SERVER(server);
  {
    auto db = FbAttachment::create(server->connect("login.fdb"), 3);
    FbTransaction tr(*db, FbTransactionOptions::writeNoWait());
    tr.start();
    // These five tables share one prefix, which makes SETX the only dataset in this database.
    for (char t : {'A', 'D', 'E', 'L', 'S'})
      db->executeImmediate(std::string("CREATE TABLE SETX") + t + " (x INTEGER)", tr);
    tr.commit();
    db->detach();
  }
  const std::string name = server->remoteName("login.fdb");
  const std::string wrong = "not-the-" + server->password();
  struct Case {
    const char* what;
    const char* userVar;  // environment values; nullptr leaves a variable unset
    std::string passwordVar;
    bool setInLibrary;
    bool opens;
  } cases[] = {
      {"defaults only", nullptr, "", false, false},
      {"from the environment", fbtest::kTestUser, server->password(), false, true},
      {"wrong password in the environment", fbtest::kTestUser, wrong, false, false},
      {"library setting over the environment", fbtest::kTestUser, wrong, true, true},
  };
  // Each case sets or clears both environment variables first, so nothing carries over from the
  // case before.
  for (const auto& c : cases) {
    if (c.userVar) {
      ::setenv(WeatherDBUserVariable, c.userVar, 1);
      ::setenv(WeatherDBPasswordVariable, c.passwordVar.c_str(), 1);
    } else {
      ::unsetenv(WeatherDBUserVariable);
      ::unsetenv(WeatherDBPasswordVariable);
    }
    // The library setting carries the right password and must win over the wrong one in the
    // environment.
    if (c.setInLibrary) setWeatherDBLogin({fbtest::kTestUser, server->password()});
    const TWeatherDBLogin login = weatherDBLogin();
    // The user is the test user whenever the library or the environment sets one, and the default
    // otherwise.
    EXPECT_EQ(login.user, c.setInLibrary || c.userVar ? fbtest::kTestUser : DefaultWeatherDBUser)
        << c.what;
    std::vector<std::string> sets;
    EXPECT_EQ(TMWIB::GetDatasetNames(name, sets), c.opens) << c.what;
    if (c.opens) {
      EXPECT_EQ(sets, std::vector<std::string>{"SETX"}) << c.what;
    }
    // For a login that fails, opening through the engine must also throw, and its message must not
    // contain the password that was tried.
    if (!c.opens) {
      TMWIB engine;
      engine.SetDatabaseName(name);
      engine.SetDatasetName("SETX");
      try {
        engine.SetActive(true);
        ADD_FAILURE() << c.what << ": opened";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find(login.password), std::string::npos)
            << c.what << e.what();
      }
    }
    // Clears the library setting so the next case starts from the environment and defaults only.
    resetWeatherDBLogin();
  }
  ::unsetenv(WeatherDBUserVariable);
  ::unsetenv(WeatherDBPasswordVariable);
  // With nothing set, the password falls back to the default.
  EXPECT_EQ(weatherDBLogin().password, DefaultWeatherDBPassword);
  // The one database password setting reaches weather databases too; the weather's own
  // variable still comes first.
  ::setenv(DB_PASSWORD_VARIABLE, "site password", 1);
  EXPECT_EQ(weatherDBLogin().password, "site password");
  ::setenv(WeatherDBPasswordVariable, "weather only", 1);
  EXPECT_EQ(weatherDBLogin().password, "weather only");
  ::unsetenv(WeatherDBPasswordVariable);
  ::unsetenv(DB_PASSWORD_VARIABLE);
}

}  // namespace
}  // namespace vdn
