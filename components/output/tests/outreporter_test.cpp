/*
 * Checks the output reporter and the pieces it is built from: byte comparison of names, the
 * interval clock, the reporter writing SQLite outputs databases, the output columns that fold
 * values, and the encoding of value records. Each reporter test follows one order of calls: setUp
 * fills the common fields, addVariable declares outputs, storeVariable hands over a value object
 * per variable request, beginWriting opens the database, writeVariables is called once per update
 * time, and endWriting writes the last record. The results are then read back with readRun or
 * rows. Many tests write one database per way of feeding the values (the same object kept, or
 * fresh copies, staged or not) and require identical rows.
 */
#include "outreporter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "accessdb.h"
#include "core/ddmlvalue.h"
#include "outtestutil.h"

namespace vdn {
namespace {

// sameBytes must agree with std::string equality for every length from 0 to 40, including the
// empty string and lengths that differ by one byte.
TEST(OutputReporter, NamesCompareWordWiseAsTextsCompare) {
  // Every length up to past two words, equal and with one byte changed at each place, and
  // texts that share all but their last or first byte.
  const std::string base = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEF";
  for (std::size_t n = 0; n <= 40; ++n) {
    const std::string a = base.substr(0, n);
    // A copy with its own buffer, so a match cannot come from both arguments sharing one pointer.
    const std::string same(a.data(), a.size());  // its own buffer
    EXPECT_TRUE(sameBytes(a, same)) << n;
    // Texts that differ only by a trailing byte must differ in both argument orders, so the length
    // has to be checked and not just the shorter text.
    EXPECT_EQ(sameBytes(a, a + "x"), false) << n;
    EXPECT_EQ(sameBytes(a + "x", a), false) << n;
    for (std::size_t k = 0; k < n; ++k) {
      std::string b = a;
      // XOR with 0x20 changes every byte of base (letters change case, digits leave the digit
      // range), so a == b is always false here; it is written as a comparison so the expectation
      // tracks the strings.
      b[k] = static_cast<char>(b[k] ^ 0x20);
      EXPECT_EQ(sameBytes(a, b), a == b) << n << " " << k;
      // base holds no NUL, so a NUL at position k still differs; the comparison must not stop at
      // an embedded NUL as a C-string comparison would.
      b[k] = '\0';
      EXPECT_EQ(sameBytes(a, b), a == b) << n << " " << k;
    }
  }
}

using testutil::NamedRecord;
using testutil::readRun;
using testutil::rows;
using testutil::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// Moves the value returned by encodeDateTime by a fixed 2415018.5 days onto the time scale the
// reporter and advanceJulian take. With it, julian(2001, 1, 1) is written to the database as
// "2001-01-01 00:00:00".
double julian(int y, int m, int d, int hour = 0, int min = 0) {
  return encodeDateTime(y, m, d, hour, min) + 2415018.5;
}

// Returns the what() text of any std::exception that f throws, or "(no error)" when it returns
// normally. Other exception types are not caught and propagate into the test.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The start time matches the first update of most tests. runId defaults to 1, the run that
// readRun(db, 1) reads back.
void setUp(TDBReporter& rep, const std::string& db, int runId = 1) {
  rep.FDBName = db;
  rep.FSimulName = "Trial farm";
  rep.FRunID = runId;
  rep.FStartTime = julian(2001, 1, 1);
}

TEST(IntervalClock, UnitsAndAdvances) {
  struct Unit {
    const char* text;
    bool known;
    TTimeUnit unit;
  };
  // Unit names are matched case-insensitively and with surrounding blanks ignored; "weeks" and the
  // empty text are not units.
  const Unit units[] = {{"Month", true, tuMonth}, {"  month ", true, tuMonth},
                        {"HOUR", true, tuHour},   {"year", true, tuYear},
                        {"weeks", false, tuDay},  {"", false, tuDay}};
  for (const Unit& u : units) {
    TTimeUnit got = tuDay;
    // For an unknown text the output must still be tuDay, the value it held before the call.
    EXPECT_EQ(parseIntervalUnit(u.text, got), u.known) << u.text;
    EXPECT_EQ(got, u.unit) << u.text;
  }
  // The error message quotes the rejected text.
  EXPECT_NE(unknownIntervalUnitMessage("weeks").find("\"weeks\""), std::string::npos);

  struct Advance {
    double from;
    int n;
    TTimeUnit unit;
    double to;
  };
  // Months keep the day where they can and clamp to the month's last day otherwise: 31 January
  // plus one month is 28 February in 2001, and 29 February in the leap year 2004, with the hour
  // kept. A year after 29 February 2004 is 28 February 2005. Negative counts go back, and hours
  // and minutes carry over midnight and into the next hour.
  const Advance cases[] = {
      {julian(2001, 1, 31, 6), 1, tuMonth, julian(2001, 2, 28, 6)},
      {julian(2004, 1, 31), 1, tuMonth, julian(2004, 2, 29)},
      {julian(2001, 11, 15), 3, tuMonth, julian(2002, 2, 15)},
      {julian(2004, 2, 29), 1, tuYear, julian(2005, 2, 28)},
      {julian(2001, 3, 1), -1, tuMonth, julian(2001, 2, 1)},
      {julian(2001, 1, 1), 7, tuDay, julian(2001, 1, 8)},
      {julian(2001, 1, 1, 23), 2, tuHour, julian(2001, 1, 2, 1)},
      {julian(2001, 1, 1), 90, tuMinute, julian(2001, 1, 1, 1, 30)},
  };
  // A tolerance of 1e-8 day is under a millisecond (1e-8 × 86400 s ≈ 0.86 ms).
  for (const Advance& c : cases)
    EXPECT_NEAR(advanceJulian(c.from, c.n, c.unit), c.to, 1e-8) << intervalUnitName(c.unit);
  EXPECT_TRUE(julianLessOrEqual(julian(2001, 1, 1), julian(2001, 1, 1)));
  // A time half a millisecond later still counts as less or equal, so julianLessOrEqual allows at
  // least that much rounding.
  EXPECT_TRUE(julianLessOrEqual(julian(2001, 1, 1) + 0.0005 / 86400, julian(2001, 1, 1)));
  EXPECT_FALSE(julianLessOrEqual(julian(2001, 1, 2), julian(2001, 1, 1)));
}

// Daily updates of a double, summed over weeks: 1..7, 8..14 and the short rest 15..17.
TEST(DBReporter, WritesOneRecordPerIntervalAndTheRestAtTheEnd) {
  TempDir dir;
  const std::string db = dir.file("weeks.db");
  TDBReporter rep;
  setUp(rep, db);
  // Seven days per record, in the default unit, gives records for 1–7 (sum 28, max 7), 8–14 (sum
  // 77, max 14) and the short rest 15–17 (sum 48, max 17).
  rep.FReportInterval = 7;
  rep.addVariable("weather.rain", "", 1, aggSum);
  // The second output's alias "wettest" appears nowhere in the results. The shared attribute keeps
  // the name and alias of the first output, and both record entries are keyed by that name.
  rep.addVariable("weather.rain", "wettest", 1, aggMax);
  TDDMLValue rain("rain", btyDouble);
  rain.setUnits("mm");
  // Both outputs name one variable and so share request 0; one store feeds them both.
  rep.storeVariable(0, &rain);
  // The database is opened here and not before; a reporter that never reaches beginWriting creates
  // no file, as FailuresAreReportedWithTheirCause shows.
  rep.beginWriting();
  for (int day = 1; day <= 17; ++day) {
    rain.setValue(static_cast<double>(day));
    rep.writeVariables(julian(2001, 1, day));
  }
  // The short interval 15–17 is written only here, at the end of the run.
  rep.endWriting();
  EXPECT_FALSE(rep.writing());

  // Each record is stamped with the first day of its interval, and its values read back as floats.
  const std::vector<NamedRecord> want = {
      {"2001-01-01 00:00:00", {{"weather.rain", 28.0f}, {"weather.rain", 7.0f}}},
      {"2001-01-08 00:00:00", {{"weather.rain", 77.0f}, {"weather.rain", 14.0f}}},
      {"2001-01-15 00:00:00", {{"weather.rain", 48.0f}, {"weather.rain", 17.0f}}},
  };
  EXPECT_EQ(readRun(db, 1), want);
  // Two outputs of one variable share its attribute: each record holds two entries of it.
  EXPECT_EQ(rows(db, "SELECT attr_id, attr_name, attr_alias, attr_aggreg, units FROM Attribute"),
            (Rows{{"1", "weather.rain", "weather.rain", "sum", "mm"}}));
  // end_date is the stamp of the last record written (15 January), not the time of the last update
  // (17 January).
  EXPECT_EQ(rows(db, "SELECT start_date, end_date FROM SimRun"),
            (Rows{{"2001-01-01 00:00:00", "2001-01-15 00:00:00"}}));
}

// Record and array values are expanded into one attribute per member. The roots have parent_id -1,
// members carry their 1-based attr_index, and aliases are built from the output's alias plus the
// member's path.
TEST(DBReporter, RecordsAndArraysBecomeAttributeTreesAndColumns) {
  TempDir dir;
  const std::string db = dir.file("tree.db");
  TDBReporter rep;
  setUp(rep, db);
  rep.addVariable("paddock.lai", "L", 2, aggNone);
  rep.addVariable("stock.herd", "H", 1, aggMax);
  // An output that names a member of an already declared variable, with an empty alias, is listed
  // under the alias H:cows[2] of the attribute found by that name.
  rep.addVariable("stock.herd:cows[2]", "", 0, aggNone);
  // The one value object of the variable shows two, then three, then two elements.
  TDDMLValue lai("<type name=\"lai\" kind=\"double\" array=\"T\" unit=\"m^2/m^2\"/>", "");
  TDDMLValue herd(
      "<type name=\"herd\" kind=\"defined\"><field name=\"pen\" kind=\"defined\"><field "
      "name=\"name\" "
      "kind=\"string\"/></field><field name=\"cows\" kind=\"integer4\" "
      "array=\"T\"/><field name=\"fed\" kind=\"boolean\"/></type>",
      "");
  // cows starts with two elements; without this the array would be empty and no cows attributes
  // would exist.
  herd.getFieldByName("cows")->setElementCount(2);
  rep.storeVariable(0, &lai);
  rep.storeVariable(1, &herd);
  rep.beginWriting();

  struct Day {
    std::vector<double> lai;
    const char* pen;
    std::vector<int> cows;
    bool fed;
  };
  const Day days[] = {
      {{0.5, 1.5}, "north", {10, 20}, false},
      {{0.75, 1.25, 2.0}, "south", {12, 18}, true},  // the array grows to three
      {{1.0, 3.0}, "east", {11, 30}, false},         // and shrinks back
  };
  int d = 1;
  for (const Day& day : days) {
    // The element count is set before the values, so that members 1 to n exist when getMember is
    // called.
    lai.setElementCount(static_cast<int>(day.lai.size()));
    for (std::size_t i = 0; i < day.lai.size(); ++i)
      lai.getMember(static_cast<int>(i) + 1)->setValue(day.lai[i]);
    herd.getFieldByName("pen")->getFieldByName("name")->setValue(day.pen);
    for (std::size_t i = 0; i < day.cows.size(); ++i)
      herd.getFieldByName("cows")->getMember(static_cast<int>(i) + 1)->setValue(day.cows[i]);
    herd.getFieldByName("fed")->setValue(day.fed);
    // The record times are 1, 2 and 3 January, one record per update because no interval is set.
    rep.writeVariables(julian(2001, 1, d++));
  }
  rep.endWriting();

  // IDs are given in order of discovery: lai and its two elements, herd and its three fields, then
  // the members of those fields. paddock.lai[3] only appears on day 2 when the array grows, so it
  // gets ID 11. The row stays after the array shrinks back.
  EXPECT_EQ(rows(db,
                 "SELECT attr_id, attr_name, parent_id, attr_index, attr_type, attr_alias "
                 "FROM Attribute ORDER BY attr_id"),
            (Rows{
                {"1", "paddock.lai", "-1", "-1", "99", "L"},
                {"2", "paddock.lai[1]", "1", "1", "6", "L[1]"},
                {"3", "paddock.lai[2]", "1", "2", "6", "L[2]"},
                {"4", "stock.herd", "-1", "-1", "999", "H"},
                {"5", "stock.herd:pen", "4", "1", "999", "H:pen"},
                {"6", "stock.herd:cows", "4", "2", "99", "H:cows"},
                {"7", "stock.herd:fed", "4", "3", "8", "H:fed"},
                {"8", "stock.herd:pen:name", "5", "1", "10", "H:pen:name"},
                {"9", "stock.herd:cows[1]", "6", "1", "3", "H:cows[1]"},
                {"10", "stock.herd:cows[2]", "6", "2", "3", "H:cows[2]"},
                {"11", "paddock.lai[3]", "1", "3", "6", "L[3]"},
            }));
  // Attributes are found by name: the third output names the same variable as H:cows[2],
  // so it adds no attribute row, and its own column gives a second entry of that ID.
  const std::vector<NamedRecord> want = {
      {"2001-01-01 00:00:00",
       {{"L[1]", 0.5f},
        {"L[2]", 1.5f},
        {"H:pen:name", std::string("north")},
        {"H:cows[1]", 10.0f},
        {"H:cows[2]", 20.0f},
        {"H:cows[2]", 20.0f},
        {"H:fed", 0.0f}}},
      {"2001-01-02 00:00:00",
       {{"L[1]", 0.75f},
        {"L[2]", 1.25f},
        {"L[3]", 2.0f},
        {"H:pen:name", std::string("south")},
        {"H:cows[1]", 12.0f},
        {"H:cows[2]", 18.0f},
        {"H:cows[2]", 18.0f},
        {"H:fed", -1.0f}}},
      {"2001-01-03 00:00:00",
       {{"L[1]", 1.0f},
        {"L[2]", 3.0f},
        {"H:pen:name", std::string("east")},
        {"H:cows[1]", 11.0f},
        {"H:cows[2]", 30.0f},
        {"H:cows[2]", 30.0f},
        {"H:fed", 0.0f}}},
  };
  // A true Boolean is written as -1.0 and false as 0.0, as H:fed shows. On day 3 there is no L[3]
  // entry, because only existing elements are written.
  EXPECT_EQ(readRun(db, 1), want);
  EXPECT_EQ(rep.columns().size(), 8u);
}

// A field is found by name in every row, also when the variable's value object is replaced
// by one that holds its fields in another order, or loses the field, or the field is renamed.
TEST(DBReporter, FieldsAreFoundInEveryRowsRecord) {
  TempDir dir;
  const std::string db = dir.file("fields.db");
  TDBReporter rep;
  setUp(rep, db);
  rep.addVariable("plot.soil:wet", "W", 1, aggNone);
  // The same record type in three forms: fields dry then wet, the wet field spelled WET and placed
  // first, and wet replaced by damp.
  const char* const xy =
      "<type name=\"soil\" kind=\"defined\"><field name=\"dry\" kind=\"double\"/><field "
      "name=\"wet\" kind=\"double\"/></type>";
  const char* const yx =
      "<type name=\"soil\" kind=\"defined\"><field name=\"WET\" kind=\"double\"/><field "
      "name=\"dry\" kind=\"double\"/></type>";
  const char* const without =
      "<type name=\"soil\" kind=\"defined\"><field name=\"dry\" kind=\"double\"/><field "
      "name=\"damp\" kind=\"double\"/></type>";
  TDDMLValue first(xy, ""), second(yx, ""), third(without, "");
  for (TDDMLValue* v : {&first, &second, &third}) {
    v->getFieldByName("dry")->setValue(-1.0);
    // getFieldByName finds WET when asked for "wet", so the second object gets 2.5; the third has
    // no such field and is skipped. Day 3 then shows W = 2.5, so the reporter also matches field
    // names without regard to case.
    if (TTypedValue* w = v->getFieldByName("wet")) w->setValue(v == &first ? 1.5 : 2.5);
  }
  third.getFieldByName("damp")->setValue(9.0);
  // With this off, a missing field leaves an empty record (days 4 and 6) instead of raising an
  // error.
  rep.bFailIfMissing = false;
  rep.storeVariable(0, &first);
  rep.beginWriting();
  rep.writeVariables(julian(2001, 1, 1));
  rep.writeVariables(julian(2001, 1, 2));
  rep.storeVariable(0, &second);
  rep.writeVariables(julian(2001, 1, 3));
  rep.storeVariable(0, &third);
  rep.writeVariables(julian(2001, 1, 4));
  rep.storeVariable(0, &first);
  rep.writeVariables(julian(2001, 1, 5));
  // After the rename the field is not found on day 6, although it is the same member at the same
  // place. This shows the field is looked up by name for each row and not by a remembered
  // position.
  first.getFieldByName("wet")->setName("soaked");  // the same member under another name
  rep.writeVariables(julian(2001, 1, 6));
  rep.endWriting();
  const std::vector<NamedRecord> want = {
      {"2001-01-01 00:00:00", {{"W", 1.5f}}},
      {"2001-01-02 00:00:00", {{"W", 1.5f}}},
      {"2001-01-03 00:00:00", {{"W", 2.5f}}},
      {"2001-01-04 00:00:00", {}},
      {"2001-01-05 00:00:00", {{"W", 1.5f}}},
      {"2001-01-06 00:00:00", {}},
  };
  EXPECT_EQ(readRun(db, 1), want);
}

// A value whose kind and whole form can be changed in place, as descendants do.
struct Reshapable : TDDMLValue {
  using TDDMLValue::TDDMLValue;
  using TTypedValue::initFromValue;
  using TTypedValue::setBaseType;
};

// Between two rows the one value object of a variable changes its shape in one way. A reporter
// that is given that object every row writes what one given a fresh copy every row writes,
// and the change shows in the second row.
TEST(DBReporter, EveryChangeOfAValuesShapeBetweenRowsIsFollowed) {
  // pen is a record holding a text, cows is an integer array and fed is a Boolean.
  const char* const herdType =
      "<type name=\"herd\" kind=\"defined\"><field name=\"pen\" kind=\"defined\"><field "
      "name=\"name\" kind=\"string\"/></field><field name=\"cows\" kind=\"integer4\" "
      "array=\"T\"/><field name=\"fed\" kind=\"boolean\"/></type>";
  struct Case {
    const char* what;
    std::function<void(Reshapable& herd, Reshapable& mass)> change;
    const char* entry;  // an entry (by its alias) whose count in the row changes, or its value
    std::size_t before, after;  // its count in the row before the change and in the one after
  };
  const auto cows = [](TTypedValue& h) { return h.getFieldByName("cows"); };
  // Counts are per row. Before a change, H:cows[2] has two entries (H's own tree and the output
  // C2). Deleting element 1 leaves one element, so there are none afterwards. Emptying the array
  // takes H:cows[1] from 1 to 0. Renaming fed or pen's name halves the two entries to one.
  const Case cases[] = {
      {"an array grown", [&](Reshapable& h, Reshapable&) { cows(h)->setElementCount(3); },
       "H:cows[3]", 0, 1},
      {"an element deleted", [&](Reshapable& h, Reshapable&) { cows(h)->deleteElement(1); },
       "H:cows[2]", 2, 0},
      {"an array emptied", [&](Reshapable& h, Reshapable&) { cows(h)->setElementCount(0); },
       "H:cows[1]", 1, 0},
      {"a field renamed",
       [](Reshapable& h, Reshapable&) { h.getFieldByName("fed")->setName("hungry"); },
       "H:fed", 2, 1},
      {"a field of a field renamed",
       [](Reshapable& h, Reshapable&) {
         h.getFieldByName("pen")->getFieldByName("name")->setName("title");
       },
       "H:pen:name", 2, 1},
      {"a field added", [](Reshapable& h, Reshapable&) { h.addScalar("calves", btyInt4); },
       "H:calves", 0, 1},
      {"an array assigned from a longer one",
       [&](Reshapable& h, Reshapable&) {
         // Assigning a three-element array to the two-element cows makes it three long, so
         // H:cows[3] appears.
         TDDMLValue longer("cows", btyInt4, 3);
         longer.getMember(3)->setValue(33);
         cows(h)->setValue(longer);
       },
       "H:cows[3]", 0, 1},
      {"an array read from a block of more elements",
       [&](Reshapable& h, Reshapable&) {
         TDDMLValue longer("cows", btyInt4, 4);
         longer.getMember(4)->setValue(44);
         // Raw data holding four elements resizes cows to four, so H:cows[4] appears.
         cows(h)->setData(longer.getData());
       },
       "H:cows[4]", 0, 1},
      {"rebuilt from a type text with the fields in another order",
       [](Reshapable& h, Reshapable&) {
         TDDMLValue other(
             "<type name=\"herd\" kind=\"defined\"><field name=\"fed\" kind=\"boolean\"/>"
             "<field name=\"cows\" kind=\"integer4\" array=\"T\"/></type>",
             "");
         other.getFieldByName("fed")->setValue(true);
         // The new type has no pen, so both entries of H:pen:name (from H and N) disappear.
         h.initFromValue(other);
       },
       "H:pen:name", 2, 0},
      {"a scalar's kind changed",
       [](Reshapable&, Reshapable& m) {
         // The entry count of M stays at 1 while its value changes from 1.5 to 7, which the value
         // check below catches.
         m.setBaseType(btyInt4);
         m.setValue(7);
       },
       "M", 1, 1},
      {"data written only",
       [&](Reshapable& h, Reshapable& m) {
         cows(h)->getMember(2)->setValue(99);
         h.getFieldByName("pen")->getFieldByName("name")->setValue("south");
         m.setValue(2.5);
       },
       "H:cows[2]", 2, 2},
  };
  // Each case writes two databases in a fresh folder: one fed the same two objects every time, one
  // fed new copies every time.
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::vector<NamedRecord>> runs;
    std::vector<Rows> attributes;
    // The databases also have to match in their attribute tables, not only in their records.
    for (const bool fresh : {false, true}) {
      const std::string db = dir.file(fresh ? "fresh.db" : "same.db");
      TDBReporter rep;
      setUp(rep, db);
      rep.bFailIfMissing = false;
      rep.addVariable("stock.herd", "H", 0, aggNone);
      rep.addVariable("stock.herd:cows[2]", "C2", 0, aggNone);
      rep.addVariable("stock.herd:fed", "F", 0, aggNone);
      rep.addVariable("stock.herd:pen:name", "N", 0, aggNone);
      rep.addVariable("stock.mass", "M", 1, aggNone);
      Reshapable herd(herdType, "");
      Reshapable mass("mass", btyDouble);
      cows(herd)->setElementCount(2);
      cows(herd)->getMember(1)->setValue(10);
      cows(herd)->getMember(2)->setValue(20);
      herd.getFieldByName("pen")->getFieldByName("name")->setValue("north");
      mass.setValue(1.5);
      // Copies are owned here until this pass ends, so each pointer given to storeVariable stays
      // valid at least until endWriting.
      std::vector<std::unique_ptr<TDDMLValue>> copies;
      const auto store = [&] {
        if (!fresh) {
          rep.storeVariable(0, &herd);
          rep.storeVariable(1, &mass);
          return;
        }
        for (int i = 0; i < 2; ++i) {
          // The cast selects the TDDMLValue constructor that copies from a TTypedValue.
          copies.push_back(std::make_unique<TDDMLValue>(
              static_cast<const TTypedValue&>(i == 0 ? herd : mass)));
          rep.storeVariable(i, copies.back().get());
        }
      };
      rep.beginWriting();
      store();
      rep.writeVariables(julian(2001, 1, 1));
      rep.writeVariables(julian(2001, 1, 2));
      // The change falls after the second row and before the third, so runs[0][1] and runs[0][2]
      // are the rows on either side of it.
      c.change(herd, mass);
      store();
      rep.writeVariables(julian(2001, 1, 3));
      rep.writeVariables(julian(2001, 1, 4));
      rep.endWriting();
      runs.push_back(readRun(db, 1));
      attributes.push_back(
          rows(db, "SELECT attr_id, attr_name, parent_id, attr_index, attr_type, attr_alias "
                   "FROM Attribute ORDER BY attr_id"));
    }
    // A reporter kept on one object must notice every change that a reporter seeing new objects
    // notices.
    EXPECT_EQ(runs[0], runs[1]) << c.what;
    EXPECT_EQ(attributes[0], attributes[1]) << c.what;
    ASSERT_EQ(runs[0].size(), 4u) << c.what;
    const NamedRecord& before = runs[0][1];
    const NamedRecord& after = runs[0][2];
    EXPECT_EQ(before.values.count(c.entry), c.before) << c.what;
    EXPECT_EQ(after.values.count(c.entry), c.after) << c.what;
    // When the entry count does not change, the value itself must: 20 becomes 99 for H:cows[2],
    // and 1.5 becomes 7 for M.
    if (c.before == c.after) {  // the same entries: the value written shows
      EXPECT_NE(after.values.find(c.entry)->second, before.values.find(c.entry)->second)
          << c.what;
    }
  }
}

// Outputs of one double each are folded by their own short steps; a change to one of them
// between rows, at the front, in the middle or at the end, hands the outputs from it on to the
// whole walk. The rows are those of fresh values every row.
TEST(DBReporter, DoubleOutputsFollowAChangeOfAnyOneOfThem) {
  // The change happens from day 3 on; day 4 is the row that is checked.
  struct Case {
    const char* what;
    std::size_t changed;  // the output whose value changes
    bool newObject;       // another value object from then on, or the same one re-typed
  };
  const Case cases[] = {
      {"the first given another object", 0, true}, {"the middle one re-typed", 1, false},
      {"the middle one given another object", 1, true}, {"the last one re-typed", 2, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::vector<NamedRecord>> runs;
    for (const bool fresh : {false, true}) {
      const std::string db = dir.file(fresh ? "fresh.db" : "kept.db");
      TDBReporter rep;
      setUp(rep, db);
      // values are the objects stored at first; others are the replacements for the case that
      // swaps in another object.
      std::vector<std::unique_ptr<Reshapable>> values, others;
      for (int k = 0; k < 3; ++k) {
        const std::string name = "d" + std::to_string(k);
        rep.addVariable("farm." + name, "", 2, aggNone);
        values.push_back(std::make_unique<Reshapable>(name, btyDouble));
        others.push_back(std::make_unique<Reshapable>(name, btyDouble));
      }
      std::vector<std::unique_ptr<TDDMLValue>> copies;
      rep.beginWriting();
      for (int day = 1; day <= 4; ++day) {
        // The re-typing comes before the values of day 3 are set, so the new integer value is
        // written into the new type.
        if (day == 3 && !c.newObject) {
          values[c.changed]->setBaseType(btyInt4);
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
          // A replacement is used from day 3 on and only for the changed output; the other outputs
          // keep their first objects.
          const bool other = c.newObject && k == c.changed && day >= 3;
          Reshapable& v = other ? *others[k] : *values[k];
          // Integer values are day × 10 + k, so on day 4 the re-typed output k = 2 holds 42. Real
          // values are day × 1.5 + k.
          if (v.baseType() == btyInt4)
            v.setValue(static_cast<std::int64_t>(day * 10 + k));
          else
            v.setValue(day * 1.5 + static_cast<double>(k));
          if (fresh) {
            copies.push_back(std::make_unique<TDDMLValue>(static_cast<const TTypedValue&>(v)));
            rep.storeVariable(static_cast<int>(k), copies.back().get());
          } else {
            rep.storeVariable(static_cast<int>(k), &v);
          }
        }
        rep.writeVariables(julian(2001, 1, day));
      }
      rep.endWriting();
      runs.push_back(readRun(db, 1));
    }
    EXPECT_EQ(runs[0], runs[1]) << c.what;
    ASSERT_EQ(runs[0].size(), 4u) << c.what;
    const std::string changed = "farm.d" + std::to_string(c.changed);
    const auto got = runs[0][3].values.find(changed);
    ASSERT_NE(got, runs[0][3].values.end()) << c.what;
    // For a new object the day-4 value is 4 × 1.5 + k (6.0 for k = 0); for a re-typed one it is 40
    // + k.
    const float want = c.newObject ? static_cast<float>(4 * 1.5 + static_cast<double>(c.changed))
                                   : static_cast<float>(40 + c.changed);
    EXPECT_EQ(got->second, testutil::NamedValue(want)) << c.what;
  }
}

// Runs every aggregation over one output of each numeric kind, with a three-day interval and eight
// days, and compares kept objects against fresh ones.
TEST(DBReporter, ValuesKeptInPlaceAggregateAsFreshOnesDo) {
  // Values stored once and rewritten each update are folded by the leaves of the first pass;
  // fresh values each update go through the whole walk. Both give the same rows.
  const AggregType aggregs[] = {aggNone, aggSum, aggAve, aggMax, aggMin};
  const TBaseType kinds[] = {btyInt4, btyInt2, btyDouble, btySingle};
  for (AggregType ag : aggregs) {
    TempDir dir;
    std::vector<std::vector<NamedRecord>> runs;
    for (const bool fresh : {false, true}) {
      const std::string db = dir.file(fresh ? "fresh.db" : "kept.db");
      TDBReporter rep;
      setUp(rep, db);
      rep.FReportInterval = 3;
      std::vector<std::unique_ptr<TDDMLValue>> values;
      for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const std::string name = "v" + std::to_string(k);
        rep.addVariable("farm." + name, "", 3, ag);
        values.push_back(std::make_unique<TDDMLValue>(name, kinds[k]));
      }
      std::vector<std::unique_ptr<TDDMLValue>> copies;
      rep.beginWriting();
      for (int day = 1; day <= 8; ++day) {
        // Values for days 1 to 3 are 2.25, 4.25 and -1.25. Every third day is negative, so minima
        // and sums meet a sign change within each interval.
        const double x = (day % 3 == 0 ? -1.0 : 1.0) * (day * 7 % 5 + 0.25);
        for (std::size_t k = 0; k < values.size(); ++k) {
          TDDMLValue& v = *values[k];
          if (kinds[k] == btyDouble)
            v.setValue(x);
          else if (kinds[k] == btySingle)
            v.setValue(static_cast<float>(x));
          else
            v.setValue(static_cast<std::int64_t>(x * 4));
          if (fresh) {
            copies.push_back(std::make_unique<TDDMLValue>(static_cast<const TTypedValue&>(v)));
            rep.storeVariable(static_cast<int>(k), copies.back().get());
          } else if (day == 1) {
            rep.storeVariable(static_cast<int>(k), &v);
          }
        }
        rep.writeVariables(julian(2001, 1, day));
      }
      rep.endWriting();
      runs.push_back(readRun(db, 1));
    }
    const std::string what = "aggregation " + std::to_string(ag);
    EXPECT_EQ(runs[0], runs[1]) << what;
    // Eight days in intervals of three give records for days 1–3, 4–6 and 7–8.
    ASSERT_EQ(runs[0].size(), 3u) << what;
    // Days 1 to 3 of the 32-bit integer are 9, 17 and -5; by aggregation none, sum, average,
    // maximum and minimum:
    const float want[] = {9, 21, 7, 17, -5};
    const auto got = runs[0][0].values.find("farm.v0");
    ASSERT_NE(got, runs[0][0].values.end()) << what;
    // want is indexed by the enumerator's value, so its order follows the order of AggregType's
    // values. Without aggregation, the record of days 1 to 3 holds the first day's value, 9.
    EXPECT_EQ(got->second, testutil::NamedValue(want[static_cast<int>(ag)])) << what;
  }
}

// A reporter that says whether its rows were staged, or that never stages them.
struct StagingProbe : TDBReporter {
  // With stage false this reporter never stages rows, which yields the column path to compare
  // against.
  explicit StagingProbe(bool stage) : stage(stage) {}
  bool stageRows() override {
    // The && stops the base staging from being tried at all when stage is false.
    const bool ok = stage && TDBReporter::stageRows();
    everStaged = everStaged || ok;
    return ok;
  }
  bool stage;
  // Set once any call of the base staging succeeds, and never cleared.
  bool everStaged = false;
};

// Rows written from staged values are, byte for byte, the rows the columns write: daily and
// longer intervals of every aggregation, signed zeros, values a float cannot hold, a value
// re-typed in the middle of a run, and a request given another value object for a day.
TEST(DBReporter, StagedRowsAreTheRowsOfTheColumns) {
  // Up to three databases per case, compared through hex(blob_val): staged, written by the
  // columns, and for a replaced object one written without the replacement.
  struct Case {
    const char* what;
    int interval;
    TTimeUnit unit;
    AggregType aggreg;
    int retyped;         // the output whose value changes its type (real, integer), or -1
    int retypeDay;       // on this day, the first of an interval
    bool staged;         // whether rows are staged at all
    bool reals = false;  // every value a real, or the second a 32-bit integer
    int replaced = -1;   // the output whose request takes another value object, or -1
    int replaceDay = 0;  // on this day, and its first object again the day after
    bool fourth = false; // a fourth output, a real
  };
  const Case cases[] = {
      {"daily, none", 1, tuDay, aggNone, -1, 0, true},
      {"daily, sums", 1, tuDay, aggSum, -1, 0, true},
      {"two days, sums", 2, tuDay, aggSum, -1, 0, true},
      {"three days, sums", 3, tuDay, aggSum, -1, 0, true},
      {"three days, maxima", 3, tuDay, aggMax, -1, 0, true},
      {"three days, minima", 3, tuDay, aggMin, -1, 0, true},
      {"three days, averages", 3, tuDay, aggAve, -1, 0, false},
      {"monthly, none", 1, tuMonth, aggNone, -1, 0, true},
      {"daily, the first output re-typed", 1, tuDay, aggNone, 0, 3, true},
      {"daily, the middle output re-typed", 1, tuDay, aggNone, 1, 3, true},
      {"four days, the last output re-typed", 4, tuDay, aggSum, 2, 9, true},
      {"daily, reals only", 1, tuDay, aggNone, -1, 0, true, true},
      {"two days, reals only, sums", 2, tuDay, aggSum, -1, 0, true, true},
      {"daily, reals only, the middle output re-typed", 1, tuDay, aggNone, 1, 3, true, true},
      {"daily, the middle output's object replaced", 1, tuDay, aggNone, -1, 0, true, false, 1, 5},
      {"daily, reals only, the last output's object replaced", 1, tuDay, aggNone, -1, 0, true, true,
       2, 7},
      {"three days, sums, the first output's object replaced on an interval's second day", 3,
       tuDay, aggSum, -1, 0, true, true, 0, 8},
      {"two days, maxima, the middle output's object replaced on an interval's first day", 2,
       tuDay, aggMax, -1, 0, true, false, 1, 5},
      {"daily, four outputs, the last re-typed", 1, tuDay, aggNone, 3, 3, true, false, -1, 0, true},
      {"two days, four outputs, sums, the third re-typed", 2, tuDay, aggSum, 2, 5, true, true, -1,
       0, true},
  };
  // The values include both signed zeros, a subnormal-range 1e-300, a value near the float maximum
  // and -1e39 beyond it, and values a float cannot hold exactly.
  const double reals[] = {-0.0, 0.0, 1.25, -7.5, 1e-300, 3.5e38, -1e39, 123456.789, 0.1};
  const std::int32_t ints[] = {0, -1, INT32_MAX, INT32_MIN, 17, -123456789};
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<Rows> runs;
    // Staged, by the columns, and (for a replaced object) by the columns with no replacement:
    // the new object holds the values the old one would have.
    for (const int run : {0, 1, 2}) {
      const bool stage = run == 0;
      const bool replace = c.replaced >= 0 && run < 2;
      // Without a replacement there is no third database, so runs holds two entries.
      if (run == 2 && c.replaced < 0) break;
      const std::string db = dir.file("run" + std::to_string(run) + ".db");
      StagingProbe rep(stage);
      setUp(rep, db);
      rep.FReportInterval = c.interval;
      rep.FIntervalUnit = c.unit;
      std::vector<TBaseType> kinds = {btyDouble, c.reals ? btyDouble : btyInt4, btyDouble};
      if (c.fourth) kinds.push_back(btyDouble);
      std::vector<std::unique_ptr<Reshapable>> values;
      for (std::size_t k = 0; k < std::size(kinds); ++k) {
        const std::string name = "x" + std::to_string(k);
        rep.addVariable("farm." + name, "", 2, c.aggreg);
        values.push_back(std::make_unique<Reshapable>(name, kinds[k]));
        rep.storeVariable(static_cast<int>(k), values.back().get());
      }
      // The other object of the replaced output, of the same type.
      std::unique_ptr<Reshapable> spare;
      if (replace)
        spare = std::make_unique<Reshapable>("x" + std::to_string(c.replaced),
                                             kinds[static_cast<std::size_t>(c.replaced)]);
      rep.beginWriting();
      for (int day = 1; day <= 40; ++day) {
        // The first swap brings in spare on replaceDay; the second swap on the next day puts the
        // first object back. Each swap is followed by a new store.
        if (replace && (day == c.replaceDay || day == c.replaceDay + 1)) {
          std::swap(values[static_cast<std::size_t>(c.replaced)], spare);
          rep.storeVariable(c.replaced, values[static_cast<std::size_t>(c.replaced)].get());
        }
        // When nothing is re-typed, retypeDay is 0, which no day reaches, so c.retyped = -1 is
        // never used as an index.
        if (day == c.retypeDay) {
          Reshapable& v = *values[static_cast<std::size_t>(c.retyped)];
          v.setBaseType(v.baseType() == btyInt4 ? btyDouble : btyInt4);
        }
        for (std::size_t k = 0; k < values.size(); ++k) {
          Reshapable& v = *values[k];
          // The value depends on the day and the output, so outputs differ from each other and
          // each output varies from day to day. On day 1 output 0 gets reals[1] = 0.0.
          const std::size_t i = static_cast<std::size_t>(day) + k;
          if (v.baseType() == btyInt4)
            v.setValue(static_cast<std::int64_t>(ints[i % std::size(ints)]));
          else
            v.setValue(reals[i % std::size(reals)]);
        }
        rep.writeVariables(julian(2001, 1, 1) + day - 1);
      }
      rep.endWriting();
      // Averages over three days are never staged even when staging is allowed; every other case
      // must stage in run 0 and never in the others.
      EXPECT_EQ(rep.everStaged, stage && c.staged) << c.what;
      runs.push_back(
          rows(db, "SELECT run_id, event_time, hex(blob_val) FROM AttrValues ORDER BY rowid"));
      // The SimRun dates are appended as one more row, which is why the count below adds one.
      runs.back().push_back(rows(db, "SELECT start_date, end_date FROM SimRun").at(0));
    }
    EXPECT_EQ(runs[0], runs[1]) << c.what;
    if (c.replaced >= 0) {
      EXPECT_EQ(runs[0], runs[2]) << c.what;
    }
    // Monthly records over 40 days from 1 January are January and 1–9 February, so there are 2.
    // Otherwise the count is the ceiling of 40 / interval, for example 14 for three days.
    const std::size_t intervals = c.unit == tuMonth ? 2 : (40 + c.interval - 1) / c.interval;
    EXPECT_EQ(runs[0].size(), intervals + 1) << c.what;
  }
}

// Each block uses its own reporter; the last one needs a database prepared by an earlier run.
TEST(DBReporter, FailuresAreReportedWithTheirCause) {
  TempDir dir;
  {
    // A file that is not an outputs database is reported and left alone.
    const std::string notes = dir.file("notes.txt");
    testutil::writeFile(notes, "field notes\n");
    TDBReporter rep;
    setUp(rep, notes);
    // The message names the file and says why it was refused. The file's contents must stay
    // unchanged.
    EXPECT_EQ(messageOf([&] { rep.beginWriting(); }),
              "Cannot open output file: " + notes + ": not an outputs database");
    EXPECT_EQ(testutil::readFile(notes), "field notes\n");
    // Ending after a failed beginWriting raises nothing.
    EXPECT_EQ(messageOf([&] { rep.endWriting(); }), "(no error)");
  }
  {
    // A run that ends before its first update opens nothing.
    TDBReporter rep;
    setUp(rep, dir.file("never.db"));
    rep.addVariable("weather.rain", "", 1, aggSum);
    // endWriting without beginWriting or any update must not create the database file.
    rep.endWriting();
    EXPECT_FALSE(std::filesystem::exists(dir.file("never.db")));
  }
  {
    TDBReporter rep;
    setUp(rep, dir.file("missing.db"));
    rep.addVariable("stock.herd:bulls", "", 1, aggSum);
    rep.addVariable("weather.rain", "", 1, aggSum);
    TDDMLValue herd(
        "<type name=\"herd\" kind=\"defined\"><field name=\"cows\" kind=\"integer4\"/></type>", "");
    rep.storeVariable(0, &herd);
    // Two variable requests exist (indexes 0 and 1), so index 2 is refused; the message names the
    // value object, not the variable.
    EXPECT_EQ(messageOf([&] { rep.storeVariable(2, &herd); }),
              "storeVariable() - Attempt to store invalid variable: herd");
    rep.beginWriting();
    // herd has no bulls field, and with the default settings the first update raises an error
    // naming the value object.
    EXPECT_EQ(messageOf([&] { rep.writeVariables(julian(2001, 1, 1)); }),
              "AggregateValues() - Output value not found: herd");
  }
  // The last record, written at the end of the run, fails: the end of writing says so.
  const std::string db = dir.file("quota.db");
  {
    TDBReporter first;
    setUp(first, db);
    first.addVariable("weather.rain", "", 1, aggSum);
    TDDMLValue rain("rain", btyDouble);
    first.storeVariable(0, &rain);
    first.beginWriting();
    first.writeVariables(julian(2001, 1, 1));
    first.endWriting();
    auto c = testutil::openPlain(db);
    // The trigger aborts any insert for a run that already has one row. The next run can therefore
    // write its first record and fails on its second.
    testutil::exec(c.get(),
                   "CREATE TRIGGER quota BEFORE INSERT ON AttrValues WHEN (SELECT count(*) "
                   "FROM AttrValues WHERE run_id = NEW.run_id) >= 1 BEGIN SELECT "
                   "RAISE(ABORT, 'disk quota reached'); END");
  }
  // Run 2 in the same database: the first record of run 1 is already there, and the trigger counts
  // per run.
  TDBReporter rep;
  setUp(rep, db, 2);
  rep.addVariable("weather.rain", "", 1, aggSum);
  TDDMLValue rain("rain", btyDouble);
  rain.setValue(4.5);
  rep.storeVariable(0, &rain);
  rep.beginWriting();
  rep.writeVariables(julian(2001, 1, 1));
  rep.writeVariables(julian(2001, 1, 2));  // the record of 1 January is written
  EXPECT_TRUE(rep.ready());
  // The second record is written only by endWriting, which raises the trigger's message and also
  // keeps it in lastError.
  EXPECT_EQ(messageOf([&] { rep.endWriting(); }), "disk quota reached");
  EXPECT_EQ(rep.lastError(), "disk quota reached");
  // The record written before the failure is still in the database.
  EXPECT_EQ(readRun(db, 2),
            (std::vector<NamedRecord>{{"2001-01-01 00:00:00", {{"weather.rain", 4.5f}}}}));
}

// The value record stored in the database reads back through the typed value of its own type.
// Columns compared by what they hold: the aggregate's bits, the text and the count.
void expectSameColumn(const TOutputScalar& a, const TOutputScalar& b, const std::string& what) {
  // The aggregates are compared bit by bit, so -0.0 against 0.0 (or differing NaN bits) counts as
  // a difference.
  const double x = a.dVal(), y = b.dVal();
  EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << what << ": " << x << " / " << y;
  EXPECT_EQ(a.sVal(), b.sVal()) << what;
  EXPECT_EQ(a.AggregCount, b.AggregCount) << what;
}

TEST(OutputColumns, ValuesReadInPlaceFoldAsTheirReadersFoldThem) {
  struct Case {
    TBaseType valueType;
    std::vector<std::int64_t> ints;  // set as integers
    std::vector<double> reals;       // set as reals
  };
  // The values include extremes of each kind, 9007199254740993 (one more than 2^53, which a double
  // cannot hold) and 16777217 (one more than 2^24, which a float cannot hold).
  const Case cases[] = {
      {btyInt4, {3, -7, 2147483647, -2147483647 - 1, 0, 12}, {}},
      {btyInt8, {9007199254740993LL, -5, INT64_MAX, INT64_MIN, 40}, {}},
      {btyInt2, {-300, 7, 32767}, {}},
      {btyInt1, {-100, 5, 127}, {}},
      {btyBool, {1, 0, 1}, {}},
      {btyDouble, {}, {2.5, -0.5, 0.1, 1e15 + 0.3, -3.75, 0.0}},
      {btySingle, {}, {2.5, -0.1, 16777217.0, 3.25}},
  };
  // Every value kind is folded into every column kind under every aggregation.
  const TBaseType columnTypes[] = {btyInt1,   btyInt2,   btyInt4, btyInt8,
                                   btySingle, btyDouble, btyBool};
  const AggregType aggregs[] = {aggNone, aggSum, aggAve, aggMax, aggMin};
  for (const Case& c : cases) {
    TDDMLValue v("v", c.valueType);
    for (TBaseType ct : columnTypes)
      for (AggregType ag : aggregs) {
        TOutputScalar inPlace(ct, ag, 2, "-"), read(ct, ag, 2, "-");
        const std::string what = "value type " + std::to_string(c.valueType) + ", column " +
                                 std::to_string(ct) + ", aggregation " + std::to_string(ag);
        for (std::int64_t x : c.ints) {
          v.setValue(x);
          // foldValue and foldValueRead must leave the two columns identical after each single
          // value, not only at the end.
          foldValue(inPlace, v);
          foldValueRead(read, v);
          expectSameColumn(inPlace, read, what);
        }
        for (double x : c.reals) {
          if (c.valueType == btySingle)
            v.setValue(static_cast<float>(x));
          else
            v.setValue(x);
          foldValue(inPlace, v);
          foldValueRead(read, v);
          expectSameColumn(inPlace, read, what);
        }
        // Guards against a case added with no values, which would compare nothing.
        if (c.ints.empty() && c.reals.empty()) ADD_FAILURE() << what;
      }
  }
  // Texts and values that are not scalars take the readers' way in both.
  TDDMLValue text("t", btyString);
  text.setValue("oats");
  TOutputScalar a(btyString, aggMax, 0, "-"), b(btyString, aggMax, 0, "-");
  foldValue(a, text);
  foldValueRead(b, text);
  expectSameColumn(a, b, "text");
  EXPECT_EQ(a.sVal(), "oats");
  TDDMLValue rec("<type name=\"r\"><field name=\"x\" kind=\"integer4\"/></type>", "");
  TOutputScalar c(btyInt4, aggNone, 0, "-");
  // A record value is refused alike on both paths, with a message naming its type.
  EXPECT_EQ(messageOf([&] { foldValue(c, rec); }),
            messageOf([&] { foldValueRead(c, rec); }));
  EXPECT_EQ(messageOf([&] { foldValue(c, rec); }),
            "Cannot create non-scalar output columns: r");
}

// The protected steps of the database module, reached for the comparison.
struct ValueBlockProbe : TADODataModule {
  // The file name is only passed to the constructor; takeValueBlock and takeValueRecord are called
  // directly.
  ValueBlockProbe() : TADODataModule("unused.db") {}
  using TcwDataModule::takeValueBlock;
  using TcwDataModule::takeValueRecord;
};

TEST(OutputColumns, ValueBlocksAreTheEncodedValueRecords) {
  struct Column {
    int valueType;
    AggregType aggreg;
    std::vector<double> values;  // none: the column holds nothing this row
    const char* text = nullptr;  // for text columns
  };
  struct Case {
    std::vector<Column> columns;
    std::vector<int> attrIds;
    const char* error;  // "" when the row is taken
  };
  // IDs must lie in -32768..32767 and there must be one per column, but only for columns that hold
  // something this row. For example, 40000 is accepted for an empty third column, while 32768 on
  // the text column "oats" is refused.
  const std::vector<Case> cases = {
      {{}, {}, ""},
      {{{btyInt4, aggNone, {4}}, {btyDouble, aggSum, {0.25, 0.5}}, {btySingle, aggAve, {1, 2}}},
       {1, 2, 3},
       ""},
      {{{btyInt4, aggNone, {}}, {btyDouble, aggMax, {-3.5, 7}}, {btyInt8, aggMin, {}}},
       {5, 6, 7},
       ""},
      {{{btyBool, aggNone, {1}}, {btyBool, aggMax, {0}}, {btyInt2, aggSum, {300, 400}}},
       {1, 2, 3},
       ""},
      {{{btyString, aggNone, {}, "wheat"},
        {btyDouble, aggNone, {9.75}},
        {btyChar, aggNone, {}, "x"},
        {btyString, aggNone, {}},
        {btyInt4, aggAve, {1, 2, 4}}},
       {10, 11, 12, 13, 14},
       ""},
      {{{btyInt4, aggNone, {1}}, {btyInt4, aggNone, {2}}, {btyInt4, aggNone, {}}},
       {-32768, 32767, 40000},
       ""},
      {{{btyInt4, aggNone, {1}}, {btyInt4, aggNone, {2}}}, {3}, "Output column without attribute: b"},
      {{{btyInt4, aggNone, {1}}, {btyInt4, aggNone, {}}, {btyString, aggNone, {}}}, {3}, ""},
      {{{btyInt4, aggNone, {1}}, {btyInt4, aggNone, {}}, {btyDouble, aggNone, {5}}},
       {3},
       "Output column without attribute: c"},
      {{{btyInt4, aggNone, {1}}, {btyString, aggNone, {}, "oats"}},
       {3, 32768},
       "Attribute ID out of range: 32768"},
      {{{btyDouble, aggNone, {1}}, {btyDouble, aggNone, {2}}}, {-32769, 1},
       "Attribute ID out of range: -32769"},
      // Numbers taken in the short loop, then a Boolean that hands the rest to the general one.
      {{{btyDouble, aggNone, {1.5}},
        {btyInt4, aggSum, {2, 3}},
        {btyBool, aggNone, {1}},
        {btyDouble, aggAve, {1, 2}},
        {btySingle, aggNone, {0.75}}},
       {1, 2, 3, 4, 5},
       ""},
      // An ID out of range after a column the short loop took.
      {{{btyDouble, aggNone, {1}}, {btyDouble, aggAve, {4}}},
       {1, 40000},
       "Attribute ID out of range: 40000"},
      // A sum past 64 bits, and extremes and sums of each numeric kind.
      {{{btyInt8, aggSum, {9.0e18, 9.0e18}},
        {btyInt8, aggMax, {-4, 9.0e18}},
        {btySingle, aggSum, {0.1, 0.2}},
        {btyInt1, aggMin, {5, -3}},
        {btyDouble, aggAve, {1, 2}}},
       {1, 2, 3, 4, 5},
       ""},
  };
  // Columns are named a, b, c… in order, the names the error messages cite. Real kinds get
  // updateReal; all other kinds get updateInteger with the value cut toward zero.
  auto makeColumns = [](const Case& c) {
    OutputColumns cols;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const Column& k = c.columns[i];
      auto col = std::make_unique<TOutputScalar>(k.valueType, k.aggreg, 2, "-",
                                                 std::string(1, static_cast<char>('a' + i)));
      for (double x : k.values)
        if (k.valueType == btyDouble || k.valueType == btySingle)
          col->updateReal(x);
        else
          col->updateInteger(static_cast<std::int64_t>(x));
      if (k.text) col->updateText(k.text);
      cols.push_back(std::move(col));
    }
    return cols;
  };
  ValueBlockProbe probe;
  // block starts with three stray bytes and is reused across cases, so a block that kept earlier
  // content would no longer equal encoded.
  ValueRecord scratch, rec;
  std::vector<unsigned char> block = {1, 2, 3}, encoded;
  for (std::size_t n = 0; n < cases.size(); ++n)
    for (float booleanTrue : {-1.0f, 1.0f}) {
      const Case& c = cases[n];
      const std::string what = "case " + std::to_string(n) + ", true as " +
                               std::to_string(booleanTrue);
      // Two identical sets are built because taking a row clears its columns, and each path needs
      // its own input.
      OutputColumns one = makeColumns(c), other = makeColumns(c);
      const std::string blockError = messageOf(
          [&] { probe.takeValueBlock(c.attrIds, one, booleanTrue, scratch, block); });
      const std::string recordError = messageOf([&] {
        probe.takeValueRecord(c.attrIds, other, booleanTrue, rec);
        encodeValueRecord(rec, encoded);
      });
      EXPECT_EQ(blockError, recordError) << what;
      EXPECT_EQ(blockError, *c.error ? c.error : "(no error)") << what;
      if (!*c.error) {
        EXPECT_EQ(block, encoded) << what;
      }
      // Every column is cleared either way.
      for (std::size_t i = 0; i < one.size(); ++i) {
        // Taking a row clears every column, even when it fails partway, and both paths clear
        // alike.
        EXPECT_EQ(one[i]->AggregCount, 0) << what << ", column " << i;
        expectSameColumn(*one[i], *other[i], what);
      }
    }
}

TEST(DBReporter, ValueRecordsDecodeThroughTheirType) {
  ValueRecord rec;
  // Real entries are written as floats paired with an attribute ID; texts are paired likewise.
  rec.reals = {{1, 2.5f}, {3, -1.0f}};
  rec.strings = {{2, "oats"}};
  std::vector<unsigned char> bytes;
  encodeValueRecord(rec, bytes);
  TDDMLValue result(kResultTypeText, "");
  // setData reports every byte of the record as consumed, so the encoding holds nothing beyond
  // what the type describes.
  EXPECT_EQ(result.setData(bytes.data(), bytes.size()), bytes.size());
  TTypedValue* reals = result.getFieldByName("real");
  TTypedValue* strings = result.getFieldByName("string");
  ASSERT_EQ(reals->memberCount(), 2);
  EXPECT_EQ(reals->getMember(1)->getFieldByName("id")->asInteger(), 1);
  EXPECT_EQ(reals->getMember(1)->getFieldByName("value")->asSingle(), 2.5f);
  EXPECT_EQ(reals->getMember(2)->getFieldByName("value")->asSingle(), -1.0f);
  ASSERT_EQ(strings->memberCount(), 1);
  EXPECT_EQ(strings->getMember(1)->getFieldByName("id")->asInteger(), 2);
  EXPECT_EQ(strings->getMember(1)->getFieldByName("value")->asString(), "oats");
  // The decoded value's own size equals the encoded length, so encoding and type agree in both
  // directions.
  EXPECT_EQ(result.sizeBytes(), bytes.size());
}

}  // namespace
}  // namespace vdn
