// One scenario over both kinds of outputs database: a run written through the producer is read
// back row for row and record for record, and later runs add to or replace only their own run.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fbdatabase.h"
#include "fbtestserver.h"
#include "ibdb.h"
#include "outproducer.h"
#include "outtestutil.h"

namespace vdn {
namespace {

using testutil::NamedRecord;
using Rows = std::vector<std::vector<std::string>>;

// Every row of a query through the Firebird client, each column as text ("NULL" for a null).
Rows firebirdRows(const std::string& file, const std::string& sql) {
  // A new attachment and transaction are made on every call and end with it, so each query sees
  // whatever earlier producers committed to the file.
  auto db = FbAttachment::attach(fbtest::embedded(file), 1);
  FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*db, tr, sql);
  q.execute();
  Rows out;
  while (q.fetch()) {
    std::vector<std::string> r;
    // Every column is read as text so both kinds compare against the same string rows; a null
    // becomes "NULL" so it cannot be taken for an empty text value.
    for (int i = 0; i < q.columnCount(); ++i) r.push_back(q.isNull(i) ? "NULL" : q.getString(i));
    out.push_back(r);
  }
  return out;
}

// Reads one run back as named records: the Attribute table first gives each ID its alias, then
// each AttrValues blob of the run is decoded in event-time order, matching the day order of
// expectedRecords.
std::vector<NamedRecord> firebirdRun(const std::string& file, int runId) {
  std::map<int, std::string> names;
  for (const auto& r : firebirdRows(file, "SELECT attr_id, attr_alias FROM Attribute"))
    names[std::stoi(r[0])] = r[1];
  auto db = FbAttachment::attach(fbtest::embedded(file), 1);
  FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*db, tr,
                "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? ORDER BY event_time");
  q.setInt(0, runId);
  q.execute();
  std::vector<NamedRecord> out;
  while (q.fetch()) {
    NamedRecord rec;
    rec.time = q.getString(0);
    const std::vector<unsigned char> blob = q.getBlob(1);
    const ValueRecord v = decodeValueRecord(blob.data(), blob.size());
    // names.at throws for an ID with no Attribute row, so a stray ID fails the test instead of
    // being dropped; emplace keeps the first value if an alias repeats.
    for (const RealEntry& e : v.reals) rec.values.emplace(names.at(e.id), e.value);
    for (const StringEntry& e : v.strings) rec.values.emplace(names.at(e.id), e.value);
    out.push_back(rec);
  }
  return out;
}

struct Kind {
  const char* name;      // the init value "kind"
  const char* file;      // the database's file name
  float trueValue;       // a true Boolean in the value records
  const char* trueText;  // ... and in Simulation.tactical
  // The two readers for this kind: query returns rows as text, readRun returns one run's decoded
  // records keyed by alias.
  std::function<Rows(const std::string&, const std::string&)> query;
  std::function<std::vector<NamedRecord>(const std::string&, int)> readRun;
};

// Lets googletest print a failing parameter by its kind name rather than as raw struct bytes.
void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

// The two kinds differ in how a true Boolean is stored: -1 for the "MS Access" kind, 1 for
// "Interbase".
const Kind kKinds[] = {
    {"MS Access", "out.db", -1.0f, "-1", testutil::rows, testutil::readRun},
    {"Interbase", "out.fdb", 1.0f, "1", firebirdRows, firebirdRun},
};

// The defaults write run 1 over three days with rain starting at 0.
struct RunPlan {
  int runId = 1;
  float rainBase = 0;
  int days = 3;
  std::string descr = "run";
};

// Day i (0-based), written by hand: rain base + i + 0.5 (a sum of two values), the day number,
// oats or wheat, grazed on the second day only, and an array of two elements whose second
// element is missing on the third day.
std::vector<NamedRecord> expectedRecords(const Kind& k, const RunPlan& p) {
  std::vector<NamedRecord> out;
  for (int i = 0; i < p.days; ++i) {
    NamedRecord r;
    // The day is a single digit, which holds for plans of up to nine days; these plans use at most
    // three.
    r.time = "2001-01-0" + std::to_string(i + 1) + " 00:00:00";
    r.values.emplace("rain", p.rainBase + i + 0.5f);
    r.values.emplace("day", static_cast<float>(i + 1));
    r.values.emplace("crop", std::string(i % 2 ? "wheat" : "oats"));
    r.values.emplace("grazed", i == 1 ? k.trueValue : 0.0f);
    r.values.emplace("L[1]", 0.25f * i);
    if (i != 2) r.values.emplace("L[2]", 1.0f + i);
    out.push_back(r);
  }
  return out;
}

// The array parent L has ID 5, and its two elements point back to it through parent_id 5 with
// indices 1 and 2.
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

void writeRun(const Kind& k, const std::string& db, const RunPlan& p) {
  ProducerRun run;
  run.simName = "Trial farm";
  run.simFileName = "trial.vdn";
  run.runId = p.runId;
  run.runDescr = p.descr;
  run.tactical = true;
  TDBProducer prod(k.name, db, run, DbConnectInfo{"", "SYSDBA", kDefaultDbPassword});
  // A fatal assertion in this helper ends only writeRun; the calling test goes on and fails on its
  // later checks.
  ASSERT_TRUE(prod.ready()) << prod.lastError();
  OutputColumns cols;
  std::vector<int> ids;
  // IDs and columns are pushed in the same order, and the array parent gets an ID but neither a
  // column nor a place in ids.
  ids.push_back(prod.setAttributeInfo("rain", "weather.rain", "sum", -1, -1, btyDouble, 1, "mm"));
  ids.push_back(prod.setAttributeInfo("day", "clock.day", "none", -1, -1, btyInt4, 0, "-"));
  ids.push_back(prod.setAttributeInfo("crop", "paddock.crop", "none", -1, -1, btyString, 0, "-"));
  ids.push_back(prod.setAttributeInfo("grazed", "stock.grazed", "max", -1, -1, btyBool, 0, "-"));
  // The returned ID becomes the parent_id of both array elements below.
  const int lai =
      prod.setAttributeInfo("L", "paddock.lai", "none", -1, -1, kAttrTypeArray, 2, "m^2/m^2");
  ids.push_back(
      prod.setAttributeInfo("L[1]", "paddock.lai[1]", "none", lai, 1, btyDouble, 2, "m^2/m^2"));
  ids.push_back(
      prod.setAttributeInfo("L[2]", "paddock.lai[2]", "none", lai, 2, btyDouble, 2, "m^2/m^2"));
  cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggSum, 1, "mm", "rain"));
  cols.push_back(std::make_unique<TOutputScalar>(btyInt4, aggNone, 0, "-", "day"));
  cols.push_back(std::make_unique<TOutputScalar>(btyString, aggNone, 0, "-", "crop"));
  cols.push_back(std::make_unique<TOutputScalar>(btyBool, aggMax, 0, "-", "grazed"));
  cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 2, "m^2/m^2", "L[1]"));
  cols.push_back(std::make_unique<TOutputScalar>(btyDouble, aggNone, 2, "m^2/m^2", "L[2]"));
  for (int i = 0; i < p.days; ++i) {
    // Two updates to the summed column: with rain base 10 on day index 1 the row holds 10 + 1 +
    // 0.5 = 11.5.
    cols[0]->updateReal(p.rainBase + i);
    cols[0]->updateReal(0.5);
    cols[1]->updateInteger(i + 1);
    cols[2]->updateText(i % 2 ? "wheat" : "oats");
    // The max of 0 and (i == 1) is true only on the second day, which reads back as the kind's
    // trueValue.
    cols[3]->updateInteger(0);
    cols[3]->updateInteger(i == 1);
    cols[4]->updateReal(0.25 * i);
    // On the third day L[2] gets no update, so that day's record has no L[2] entry.
    if (i != 2) cols[5]->updateReal(1.0 + i);
    prod.writeValues(ids, cols, encodeDateTime(2001, 1, 1 + i));
  }
  // The end date follows the day count, so a three-day plan ends on 2001-01-03, as the SimRun
  // checks expect.
  prod.SaveSimRunDates(encodeDateTime(2001, 1, 1), encodeDateTime(2001, 1, p.days));
  EXPECT_TRUE(prod.close()) << prod.lastError();
}

class OutputsDatabaseKinds : public ::testing::TestWithParam<Kind> {
 protected:
  // The Interbase kind is registered once, before any producer in the suite asks for it by name.
  static void SetUpTestSuite() { registerInterbaseKind(); }
  testutil::TempDir dir;
  // Declared after dir, so it is built from that test's fresh temporary directory.
  std::string db = dir.file(GetParam().file);
};

TEST_P(OutputsDatabaseKinds, ARunIsReadBackRowForRow) {
  const Kind& k = GetParam();
  RunPlan p;
  // Non-ASCII text, quotes and SQL-like text in the description must come back from SimRun
  // unchanged.
  p.descr = "Grüße \"A\"; DROP TABLE SimRun; --";
  writeRun(k, db, p);
  EXPECT_EQ(k.readRun(db, 1), expectedRecords(k, p));
  EXPECT_EQ(k.query(db, kAttributeQuery), kAttributeRows);
  const Rows sim =
      k.query(db, "SELECT sim_name, sim_file, tactical, appl_exe_name FROM Simulation");
  ASSERT_EQ(sim.size(), 1u);
  EXPECT_EQ(sim[0][0], "Trial farm");
  EXPECT_EQ(sim[0][1], "trial.vdn");
  // tactical was set true, so it reads back as the kind's own true text.
  EXPECT_EQ(sim[0][2], k.trueText);
  EXPECT_FALSE(sim[0][3].empty());
  EXPECT_EQ(k.query(db, "SELECT run_id, run_descr, sim_name, start_date, end_date FROM SimRun"),
            (Rows{{"1", p.descr, "Trial farm", "2001-01-01 00:00:00", "2001-01-03 00:00:00"}}));
}

TEST_P(OutputsDatabaseKinds, LaterRunsAddOrReplaceOnlyTheirOwnRows) {
  const Kind& k = GetParam();
  RunPlan one, two, twoAgain;
  two.runId = 2;
  two.rainBase = 10;
  twoAgain.runId = 2;
  twoAgain.rainBase = 20;
  twoAgain.days = 2;
  twoAgain.descr = "again";
  writeRun(k, db, one);
  writeRun(k, db, two);
  EXPECT_EQ(k.readRun(db, 1), expectedRecords(k, one));
  EXPECT_EQ(k.readRun(db, 2), expectedRecords(k, two));
  // Rerunning run 2 with two days replaces its three earlier rows, while run 1 stays as written.
  writeRun(k, db, twoAgain);
  EXPECT_EQ(k.readRun(db, 1), expectedRecords(k, one));
  EXPECT_EQ(k.readRun(db, 2), expectedRecords(k, twoAgain));
  // The attributes are shared by the runs, found again by name.
  EXPECT_EQ(k.query(db, kAttributeQuery), kAttributeRows);
  // Three writes to one file still leave a single Simulation row.
  EXPECT_EQ(k.query(db, "SELECT count(*) FROM Simulation"), (Rows{{"1"}}));
  EXPECT_EQ(k.query(db, "SELECT run_id, run_descr, end_date FROM SimRun ORDER BY run_id"),
            (Rows{{"1", "run", "2001-01-03 00:00:00"}, {"2", "again", "2001-01-02 00:00:00"}}));
  // Run 1 starts a new database.
  RunPlan fresh;
  fresh.rainBase = 5;
  fresh.days = 1;
  // Writing run 1 again starts the database over, so run 2's rows and SimRun row are gone.
  writeRun(k, db, fresh);
  EXPECT_EQ(k.readRun(db, 1), expectedRecords(k, fresh));
  EXPECT_TRUE(k.readRun(db, 2).empty());
  EXPECT_EQ(k.query(db, "SELECT count(*) FROM SimRun"), (Rows{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(Both, OutputsDatabaseKinds, ::testing::ValuesIn(kKinds),
                         [](const auto& info) {
                           // Index 0 is the "MS Access" kind; the instance names give the engine
                           // that stores each kind's file.
                           return info.index == 0 ? std::string("SQLite") : "Firebird";
                         });

}  // namespace
}  // namespace vdn
