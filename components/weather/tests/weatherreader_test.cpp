#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "climorawriter.h"
#include "weatherreader.h"

namespace vdn {
namespace {

namespace fs = std::filesystem;

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wreaderXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The day's value of an element, by a formula that exercises signs and fractions.
float valueOf(TWeatherData e, int i) {
  switch (e) {
    case wdtMaxT:
      return 20.0f + static_cast<float>(i % 17) * 0.73f;
    case wdtMinT:
      return -5.0f + static_cast<float>(i % 11) * 1.37f;
    case wdtRain:
      return static_cast<float>(i % 4) * 2.35f;
    case wdtRadn:
      return 5.0f + static_cast<float>(i % 23) * 1.111f;
    case wdtWind:
      return static_cast<float>(i % 9) * 0.9f;
    case wdtEpan:
      return static_cast<float>(i % 13) * 0.71f;
    case wdtRelH:
      return 0.3f + static_cast<float>(i % 7) * 0.0917f;
    case wdtSunH:
      return static_cast<float>(i % 12) * 1.04f;
    default:
      return 0;
  }
}

// What a value comes back as: rounded to the file's unit, then scaled in single precision.
float stored(TWeatherData e, float v) {
  const float scale = WeatherElements[e].scale;
  return static_cast<float>(std::nearbyint(v / scale)) * scale;
}

const TWeatherData kWritten[] = {wdtMaxT, wdtMinT, wdtRain, wdtRadn,
                                 wdtWind, wdtEpan, wdtRelH, wdtSunH};

// A file of every written element from first to last, with snow on every sixth day, for the
// tests that ask one reader many times.
void writeQueriedFile(const std::string& path, const char* title, TPackedDate first,
                      TPackedDate last) {
  TClimoraWriter w(path, title, first, last, -35, 149, 300);
  int i = 0;
  for (TPackedDate d = first; d <= last; stepDay(d), ++i) {
    w.setToday(d);
    for (TWeatherData e : kWritten) w.setData(e, valueOf(e, i));
    if (i % 6 == 2) w.setData(wdtSnow, 1.5f);
  }
  w.close();
}

// What a reader answers for one element of one day, found or not.
std::string answerOf(TClimoraReader& r, TPackedDate d, TWeatherData e, bool ignoreOffsets) {
  float v = -99;
  const bool got = r.getData(d, e, v, ignoreOffsets);
  return std::to_string(got) + " " + std::to_string(v);
}

TEST_F(ReaderTest, WriterFilesReadBackExactly) {
  const auto path = (dir / "roundtrip.met").string();
  const TPackedDate first = packDate(28, 12, 1999), last = packDate(3, 1, 2001);
  const int n = dateDiff(first, last) + 1;
  {
    TClimoraWriter w(path, "Round Trip", first, last, -35.25f, 149.1f, 580);
    TPackedDate d = first;
    for (int i = 0; i < n; ++i, stepDay(d)) {
      w.setToday(d);
      for (auto e : kWritten) {
        if (e == wdtRadn && i % 10 == 3)
          w.setMissing(e);
        else
          w.setData(e, valueOf(e, i));
      }
    }
    w.close();
  }
  TClimoraReader r(path);
  EXPECT_EQ(r.sName(), "Round Trip");
  EXPECT_FLOAT_EQ(r.fLatitude(), -35.25f);
  EXPECT_EQ(r.fElevation(), 580);
  EXPECT_EQ(r.FirstDay(), first);
  EXPECT_EQ(r.LastDay(), last);
  TPackedDate d = first;
  for (int i = 0; i < n; ++i, stepDay(d)) {
    for (auto e : kWritten) {
      float v = -1;
      const bool has = r.getData(d, e, v);
      if (e == wdtRadn && i % 10 == 3) {
        EXPECT_FALSE(has) << i;
        EXPECT_EQ(v, 0.0f);
        continue;
      }
      ASSERT_TRUE(has) << i << " " << int(e);
      // The last day's next-morning elements read the last record: the day before's.
      const int from = (i == n - 1 && WeatherElements[e].dayOffset == 1) ? i - 1 : i;
      EXPECT_EQ(v, stored(e, valueOf(e, from))) << "day " << i << " element " << int(e);
    }
  }
  // The raw records: rain of day i lies in the record of day i + 1.
  MetLocality m;
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_EQ(m.FMetRecord.MakerCode, "610468");
  std::vector<TMetRecord> days(n);
  ASSERT_EQ(m._GetDaily(first, last, days), n);
  EXPECT_EQ(days[5].Data[metRain],
            static_cast<int16_t>(std::nearbyint(valueOf(wdtRain, 4) / 0.1f)));
  EXPECT_EQ(days[5].Data[metMaxT],
            static_cast<int16_t>(std::nearbyint(valueOf(wdtMaxT, 5) / 0.1f)));
  EXPECT_EQ(days[0].Data[metRain], MetFileMissing)
      << "nothing was observed the morning of the first day";
  std::vector<TMetSummaryRecord> overall(1);
  ASSERT_EQ(m._GetSummaries(0, 0, overall), 1);
  EXPECT_EQ(overall[0].Days, n) << "the writer summarised the file";
}

TEST_F(ReaderTest, OffsetsSnowAndTheLastDay) {
  const auto path = (dir / "edges.met").string();
  {
    TClimoraWriter w(path, "Edges", packDate(1, 7, 2001), packDate(3, 7, 2001), 0, 0, 0);
    w.setToday(packDate(1, 7, 2001));
    w.setData(wdtRain, 4.2f);  // lands on 2 July
    w.setData(wdtRadn, -1.5f);
    w.setData(wdtMinT, -3.1f);
    w.setToday(packDate(2, 7, 2001));
    w.setData(wdtSnow, 6.0f);  // 3 July: snow
    w.setToday(packDate(3, 7, 2001));
    w.setData(wdtEpan, 2.0f);  // next morning is past the file: not kept
    w.setData(wdtRadn, 10);
    w.close();
  }
  TClimoraReader r(path);
  float v;
  EXPECT_TRUE(r.getData(packDate(1, 7, 2001), wdtRain, v));
  EXPECT_FLOAT_EQ(v, 4.2f);
  EXPECT_TRUE(r.getData(packDate(2, 7, 2001), wdtRain, v, true))
      << "without offsets: the record itself";
  EXPECT_FLOAT_EQ(v, 4.2f);
  EXPECT_TRUE(r.getData(packDate(2, 7, 2001), wdtSnow, v));
  EXPECT_FLOAT_EQ(v, 6.0f);
  EXPECT_TRUE(r.getData(packDate(2, 7, 2001), wdtRain, v)) << "snow day: rain is present and 0";
  EXPECT_EQ(v, 0.0f);
  EXPECT_TRUE(r.getData(packDate(1, 7, 2001), wdtSnow, v)) << "rain day: snow is present and 0";
  EXPECT_EQ(v, 0.0f);
  EXPECT_FALSE(r.getData(packDate(3, 7, 2001), wdtEpan, v));
  EXPECT_TRUE(r.getData(packDate(3, 7, 2001), wdtSnow, v)) << "the last day reads its own record";
  EXPECT_FLOAT_EQ(v, 6.0f);
  EXPECT_TRUE(r.getData(packDate(1, 7, 2001), wdtMinT, v));
  EXPECT_FLOAT_EQ(v, -3.1f) << "a negative minimum is fine";
  EXPECT_FALSE(r.getData(packDate(30, 6, 2001), wdtMaxT, v));
  EXPECT_FALSE(r.getData(packDate(1, 7, 2001), wdtVP, v)) << "not held in these files";
  EXPECT_FALSE(r.getData(packDate(1, 7, 2001), wdtSunH, v)) << "column absent";
  try {
    r.getData(packDate(1, 7, 2001), wdtRadn, v);
    FAIL();
  } catch (const EWeatherReader& e) {
    EXPECT_EQ(std::string(e.what()), invalidValueMessage(wdtRadn, path));
    EXPECT_NE(std::string(e.what()).find("may be corrupt."), std::string::npos);
  }
  EXPECT_THROW(r.FirstDay(wdtRadn), EWeatherReader) << "the ranges meet the corrupt value too";
}

// One reader asked day after day, element after element (some for the day after), in runs that
// jump back and forth across its read-ahead, answers as a new reader asked once does.
TEST_F(ReaderTest, RepeatedQueriesAnswerAsFreshOnes) {
  const auto path = (dir / "queries.met").string();
  const TPackedDate first = packDate(25, 12, 2000), last = packDate(10, 9, 2001);
  writeQueriedFile(path, "Queries", first, last);
  const TWeatherData asked[] = {wdtMaxT, wdtMinT, wdtRain, wdtSnow, wdtRadn,
                                wdtEpan, wdtRain, wdtWind, wdtRelH, wdtMaxT};
  TClimoraReader kept(path);
  // Consecutive days through month and year ends, then jumps back and past the read-ahead.
  std::vector<TPackedDate> days;
  for (TPackedDate d = first; d <= packDate(5, 3, 2001); stepDay(d)) days.push_back(d);
  for (TPackedDate d : {packDate(28, 12, 2000), packDate(31, 8, 2001), packDate(1, 9, 2001),
                        packDate(27, 2, 2001), packDate(28, 2, 2001), last, first})
    days.push_back(d);
  for (TPackedDate d : days)
    for (TWeatherData e : asked)
      for (bool ignore : {false, true}) {
        TClimoraReader fresh(path);
        EXPECT_EQ(answerOf(kept, d, e, ignore), answerOf(fresh, d, e, ignore))
            << dateToText(d) << " element " << static_cast<int>(e) << (ignore ? " as held" : "");
      }
}

// Day after day through several of the reader's read-ahead buffers: a day's next day is read
// from a buffer read afresh for it while the day itself was read from the one before, and each
// answer is still a fresh reader's.
TEST_F(ReaderTest, QueriesAcrossReadAheadBuffersAnswerAsFreshOnes) {
  const auto path = (dir / "buffers.met").string();
  const TPackedDate first = packDate(25, 12, 2000), last = packDate(10, 9, 2001);
  writeQueriedFile(path, "Buffers", first, last);
  const TWeatherData asked[] = {wdtMaxT, wdtRain, wdtSnow, wdtRadn, wdtEpan, wdtRain, wdtMinT};
  TClimoraReader kept(path);
  int days = 0;
  for (TPackedDate d = packDate(20, 3, 2001); d <= packDate(20, 7, 2001); stepDay(d), ++days)
    for (TWeatherData e : asked)
      for (bool ignore : {false, true}) {
        TClimoraReader fresh(path);
        EXPECT_EQ(answerOf(kept, d, e, ignore), answerOf(fresh, d, e, ignore))
            << dateToText(d) << " element " << static_cast<int>(e) << (ignore ? " as held" : "");
      }
  EXPECT_GT(days, 120);  // more than one read-ahead buffer of days
}

// A day asked for after the later of the two last read is its next record where the day stays
// within its month: day after day, across month ends and read-ahead buffers, after jumps back
// and forward, and the same day again, every answer is a fresh reader's.
TEST_F(ReaderTest, DaysAfterTheLastReadAnswerAsFreshOnes) {
  const auto path = (dir / "nextdays.met").string();
  const TPackedDate first = packDate(25, 12, 2000), last = packDate(10, 9, 2001);
  writeQueriedFile(path, "Next days", first, last);
  struct Step {
    int day, month;
    TWeatherData e;
  };
  const Step steps[] = {
      {26, 1, wdtMaxT}, {27, 1, wdtMaxT}, {28, 1, wdtMaxT}, {29, 1, wdtMinT},  {26, 2, wdtRain},
      {27, 2, wdtRain}, {28, 2, wdtRain}, {1, 3, wdtRain},  {2, 3, wdtMaxT},   {1, 3, wdtMaxT},
      {2, 3, wdtMaxT},  {2, 3, wdtMinT},  {3, 3, wdtRadn},  {30, 4, wdtMaxT},  {1, 5, wdtMaxT},
      {2, 5, wdtMaxT},  {3, 5, wdtEpan},  {20, 7, wdtMinT}, {21, 7, wdtMinT},  {19, 7, wdtMinT},
      {20, 7, wdtMinT}, {21, 7, wdtMaxT}, {22, 7, wdtRain}, {8, 9, wdtMaxT},   {9, 9, wdtMaxT},
      {10, 9, wdtMaxT}, {9, 9, wdtMinT},  {10, 9, wdtMinT}, {26, 12, wdtMaxT}, {27, 12, wdtRain},
  };
  for (bool ignore : {false, true}) {
    TClimoraReader kept(path);
    for (const Step& st : steps) {
      const TPackedDate d = packDate(st.day, st.month, st.month == 12 ? 2000 : 2001);
      TClimoraReader fresh(path);
      EXPECT_EQ(answerOf(kept, d, st.e, ignore), answerOf(fresh, d, st.e, ignore))
          << dateToText(d) << " element " << static_cast<int>(st.e) << (ignore ? " as held" : "");
    }
  }
}

// The quick shift of a date by a few days agrees with the calendar's on every kind of date,
// whole or not.
// Elements a file has no column for are known as such once it is open; the others are read.
TEST_F(ReaderTest, ElementsNeverHeldHaveNoValueOnAnyDay) {
  const auto path = (dir / "columns.met").string();
  const TPackedDate first = packDate(1, 1, 2001), last = packDate(20, 1, 2001);
  {
    TClimoraWriter w(path, "Columns", first, last, -35, 149, 300);
    for (TPackedDate d = first; d <= last; stepDay(d)) {
      w.setToday(d);
      for (TWeatherData e : {wdtMaxT, wdtMinT, wdtRain, wdtRadn}) w.setData(e, valueOf(e, d & 31));
    }
    w.close();
  }
  TClimoraReader r(path);
  struct Case {
    TWeatherData e;
    bool never;
  } cases[] = {{wdtMaxT, false}, {wdtMinT, false}, {wdtRain, false}, {wdtSnow, false},
               {wdtRadn, false}, {wdtVP, true},    {wdtWind, true},  {wdtEpan, true},
               {wdtRelH, true},  {wdtSunH, true},  {wdtTrMT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.e));
    EXPECT_EQ(r.neverHolds(c.e), c.never);
    int held = 0;
    for (TPackedDate d = first; d <= last; stepDay(d)) {
      float v = -1;
      if (r.getData(d, c.e, v)) ++held;
    }
    EXPECT_EQ(held == 0, c.never);
  }
}

TEST(ShiftDays, AgreesWithTheCalendar) {
  std::vector<TPackedDate> dates = {packDate(31, 2, 2001), packDate(0, 3, 2001),
                                    packDate(5, 0, 2001),  packDate(5, 3, 0),
                                    packDate(29, 2, 2000), packDate(5, 13, 2001),
                                    packDate(1, 1, -4),    packDate(28, 2, 1900),
                                    0,                     NO_DATE};
  for (int month = 1; month <= 12; ++month)
    for (int day : {1, 2, 3, 26, 27, 28, 29, 30, 31}) dates.push_back(packDate(day, month, 1999));
  for (TPackedDate d : dates)
    for (int n = -4; n <= 4; ++n)
      EXPECT_EQ(shiftDays(d, n), shiftDate(d, n, 0, 0)) << d << " by " << n;
  // The day after, across the ends of months, leap years and years before the common era.
  for (int year : {1900, 2000, 2001, 2004, -1, -4}) {
    dates.push_back(packDate(28, 2, year));
    dates.push_back(packDate(29, 2, year));
    dates.push_back(packDate(31, 12, year));
  }
  for (TPackedDate d : dates) EXPECT_EQ(followingDay(d), shiftDate(d, 1, 0, 0)) << d;
}

TEST_F(ReaderTest, ElementRanges) {
  const auto path = (dir / "ranges.met").string();
  {
    TClimoraWriter w(path, "Ranges", packDate(1, 1, 2001), packDate(10, 1, 2001), 0, 0, 0);
    for (int d = 3; d <= 7; ++d) {
      w.setToday(packDate(d, 1, 2001));
      w.setData(wdtMaxT, 20);
      w.setData(wdtRain, 1);
    }
  }
  TClimoraReader r(path);
  EXPECT_EQ(r.FirstDay(wdtMaxT), packDate(3, 1, 2001));
  EXPECT_EQ(r.LastDay(wdtMaxT), packDate(7, 1, 2001));
  EXPECT_EQ(r.FirstDay(wdtRain), packDate(3, 1, 2001)) << "written on the 4th, observed the 3rd";
  EXPECT_EQ(r.LastDay(wdtRain), packDate(7, 1, 2001));
  EXPECT_EQ(r.FirstDay(wdtSunH), 0);
}

TEST_F(ReaderTest, NotAClimoraFile) {
  const auto path = (dir / "text.met").string();
  std::ofstream(path) << std::string(200, 'x');
  try {
    TClimoraReader r(path);
    FAIL();
  } catch (const EWeatherReader& e) {
    EXPECT_EQ(std::string(e.what()), "Error opening GWF " + path);
  }
}

TEST_F(ReaderTest, ExtendEarlierAndLater) {
  const auto path = (dir / "ext.met").string();
  TClimoraWriter w(path, "Ext", packDate(1, 3, 2001), packDate(5, 3, 2001), 0, 0, 0);
  w.setToday(packDate(2, 3, 2001));
  w.setData(wdtMaxT, 22.5f);
  ASSERT_TRUE(w.extend(packDate(25, 2, 2001), packDate(5, 3, 2001)));
  EXPECT_EQ(w.FirstDay(), packDate(25, 2, 2001));
  ASSERT_TRUE(w.extend(packDate(25, 2, 2001), packDate(2, 4, 2001)));
  EXPECT_EQ(w.LastDay(), packDate(2, 4, 2001));
  w.setToday(packDate(1, 4, 2001));
  w.setData(wdtMaxT, 18);
  w.close();
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "ext.met");
  TClimoraReader r(path);
  float v;
  ASSERT_TRUE(r.getData(packDate(2, 3, 2001), wdtMaxT, v));
  EXPECT_FLOAT_EQ(v, 22.5f);
  ASSERT_TRUE(r.getData(packDate(1, 4, 2001), wdtMaxT, v));
  EXPECT_FLOAT_EQ(v, 18.0f);
  EXPECT_FALSE(r.getData(packDate(26, 2, 2001), wdtMaxT, v));
  MetLocality m;
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_EQ(m.FMetRecord.BurId, "ext");
  std::vector<TMetSummaryRecord> months(3);
  ASSERT_EQ(m._GetSummaries(packDate(0, 2, 2001), packDate(0, 4, 2001), months), 3);
  EXPECT_EQ(months[0].Days, 4);
  EXPECT_EQ(months[1].Value[metMaxT], 225);
  EXPECT_EQ(months[2].Days, 2);
}

TEST_F(ReaderTest, WriterRefusesDaysOutsideItsFile) {
  TClimoraWriter w((dir / "range.met").string(), "R", packDate(1, 1, 2001), packDate(2, 1, 2001), 0,
                   0, 0);
  EXPECT_THROW(w.setToday(packDate(3, 1, 2001)), EWeatherReader);
}

}  // namespace
}  // namespace vdn
