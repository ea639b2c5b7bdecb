#include "outdbformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vdn {
namespace {

std::vector<unsigned char> bytes(std::initializer_list<int> b) {
  std::vector<unsigned char> v;
  for (int x : b) v.push_back(static_cast<unsigned char>(x));
  return v;
}

// One numeric entry (3, 1.5) and one text entry (4, "ab"), laid out by hand.
const std::vector<unsigned char> kRecordBytes =
    bytes({0x01, 0, 0, 0,    0x03, 0,    0x00, 0x00, 0xC0, 0x3F, 0x01,
           0,    0, 0, 0x04, 0,    0x02, 0,    0,    0,    'a',  'b'});

TEST(ValueRecord, EncodesTheDataBlockLayout) {
  ValueRecord rec;
  rec.reals.push_back({3, 1.5f});
  rec.strings.push_back({4, "ab"});
  std::vector<unsigned char> out = {9, 9};  // replaced, not appended to
  encodeValueRecord(rec, out);
  EXPECT_EQ(out, kRecordBytes);

  encodeValueRecord(ValueRecord{}, out);
  EXPECT_EQ(out, bytes({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ValueRecord, DecodesWhatWasEncoded) {
  const ValueRecord rec = decodeValueRecord(kRecordBytes.data(), kRecordBytes.size());
  ASSERT_EQ(rec.reals.size(), 1u);
  EXPECT_EQ(rec.reals[0].id, 3);
  EXPECT_EQ(rec.reals[0].value, 1.5f);
  ASSERT_EQ(rec.strings.size(), 1u);
  EXPECT_EQ(rec.strings[0].id, 4);
  EXPECT_EQ(rec.strings[0].value, "ab");

  ValueRecord big;
  for (int i = 0; i < 300; ++i) big.reals.push_back({static_cast<std::int16_t>(i), -1.0f * i});
  big.strings.push_back({-7, ""});
  big.strings.push_back({32767, std::string(1000, 'x')});
  std::vector<unsigned char> out;
  encodeValueRecord(big, out);
  const ValueRecord back = decodeValueRecord(out.data(), out.size());
  ASSERT_EQ(back.reals.size(), 300u);
  EXPECT_EQ(back.reals[299].value, -299.0f);
  ASSERT_EQ(back.strings.size(), 2u);
  EXPECT_EQ(back.strings[0].id, -7);
  EXPECT_EQ(back.strings[1].value.size(), 1000u);
}

TEST(ValueRecord, DamagedBlocksAreRefused) {
  struct Case {
    const char* what;
    std::vector<unsigned char> data;
  };
  const Case cases[] = {
      {"empty", {}},
      {"short count", bytes({1, 0})},
      {"real count beyond the data", bytes({2, 0, 0, 0, 3, 0, 0, 0, 0xC0, 0x3F, 0, 0, 0, 0})},
      {"negative real count", bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"huge string count", bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})},
      {"string longer than the data", bytes({0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 9, 0, 0, 0, 'a'})},
      {"negative string length",
       bytes({0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'})},
      {"trailing bytes", bytes({0, 0, 0, 0, 0, 0, 0, 0, 7})},
  };
  for (const Case& c : cases) {
    try {
      decodeValueRecord(c.data.data(), c.data.size());
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const OutDbError& e) {
      EXPECT_EQ(std::strncmp(e.what(), "Damaged value record: ", 22), 0) << c.what;
    }
  }
  // A truncated good record is refused at every cut.
  for (std::size_t n = 0; n < kRecordBytes.size(); ++n)
    EXPECT_THROW(decodeValueRecord(kRecordBytes.data(), n), OutDbError) << n;
}

TEST(DateText, FormatsAndReadsDateTimes) {
  struct Case {
    double dateTime;
    const char* text;
  };
  // 1 January 2000 is day 36526 of the run-time library's date-time values.
  const Case cases[] = {
      {0.0, "1899-12-30 00:00:00"},
      {36526.0, "2000-01-01 00:00:00"},
      {36526.5, "2000-01-01 12:00:00"},
      {36526.0 + (14 * 3600 + 3 * 60 + 7) / 86400.0, "2000-01-01 14:03:07"},
      {36526.0 + 0.9999999999, "2000-01-02 00:00:00"},  // rounded to the millisecond first
      {36585.0, "2000-02-29 00:00:00"},
      {-1.0, "1899-12-29 00:00:00"},
      {2958465.0, "9999-12-31 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dateAsString(c.dateTime), c.text) << c.dateTime;
  }
  EXPECT_DOUBLE_EQ(encodeDateTime(2010, 5, 31, 14, 3, 0), 40329.0 + (14 * 60 + 3) / 1440.0);
  EXPECT_DOUBLE_EQ(dateFromString("2010-05-31 14:03:00"), encodeDateTime(2010, 5, 31, 14, 3));
  for (const char* bad :
       {"", "2010-05-31", "2010-13-01 00:00:00", "31/05/2010 14:03:00", "2010-05-31 14:03:00x"})
    EXPECT_THROW(dateFromString(bad), OutDbError) << bad;
}

// The digit-by-digit text of each row, at the year limits and past them.
TEST(DateText, RowTextAtTheYearLimits) {
  struct Case {
    double dateTime;
    const char* text;
  };
  const Case cases[] = {
      {-693594.0, "0000-12-31 00:00:00"},  // the year 0 still has four digits
      {-693593.0, "0001-01-01 00:00:00"},
      {-693592.5, "0001-01-01 12:00:00"},
      {1.0 / 86400.0, "1899-12-30 00:00:01"},
      {36526.999, "2000-01-01 23:58:33"},
      {45000.123456, "2023-03-15 02:57:46"},
      {2958465.9999, "9999-12-31 23:59:51"},
      {2958466.0, "10000-01-01 00:00:00"},  // past the four digits: as wide as it needs
  };
  for (const Case& c : cases) {
    char out[kDateTextSize];
    const std::size_t n = dateAsText(c.dateTime, out);
    EXPECT_EQ(std::string(out, n), c.text) << c.dateTime;
    EXPECT_EQ(out[n], '\0') << c.dateTime;
    EXPECT_EQ(dateAsString(c.dateTime), c.text) << c.dateTime;
  }
  char out[kDateTextSize];
  EXPECT_THROW(dateAsText(std::nan(""), out), OutDbError);
}

// The row dates a writer keeps from one row to the next read as each date does on its own: day
// after day across months, leap days and centuries, the same day again, times of day, jumps
// back and forward, and years of other widths.
TEST(DateText, KeptRowDatesReadAsEachDateAlone) {
  std::vector<double> dates;
  for (double d = 693.0; d < 693.0 + 3 * 366; ++d) dates.push_back(d);  // 1901 to 1903
  for (double d = 36490.0; d < 36620.0; ++d) dates.push_back(d);         // around 29/02/2000
  for (double d = 30.0; d < 90.0; ++d) dates.push_back(d);               // 1900: no 29 February
  for (int y : {2100, 2104, 9999})  // a century without a leap day, a leap year, the last year
    for (double d = encodeDateTime(y, 1, 25); d < encodeDateTime(y, 3, 5); ++d) dates.push_back(d);
  for (double d = -1.0; d < 2.0; d += 0.25) dates.push_back(d);
  for (double d : {36526.0, 36526.0, 36526.5, 36527.0, 36526.0, 36556.0, 36557.0, 36557.0 + 1e-9,
                   36557.9999999999, 36559.0, 2958464.0, 2958465.0, 2958466.0, 2958467.0,
                   -693594.0, -693593.0, -693600.0, -693599.0, 45000.123456, 45001.123456,
                   // a day on from a hair past midnight, and whole days after it
                   36700.00000000001, 36701.00000000001, 36702.0, 36703.0,
                   // whole days up to and past the range they are split at once in, and below 0
                   3999997.0, 3999998.0, 3999999.0, 4000000.0, 4000001.0, -5.0, -4.0, -3.0,
                   -0.0, 1.0, 2.0})
    dates.push_back(d);
  TDateTexts kept;
  for (double d : dates) {
    char alone[kDateTextSize], row[kDateTextSize];
    const std::size_t n = dateAsText(d, alone);
    ASSERT_EQ(kept.write(d, row), n) << d;
    EXPECT_EQ(std::string(row, n), std::string(alone, n)) << d;
    EXPECT_EQ(row[n], '\0') << d;
  }
  char out[kDateTextSize];
  EXPECT_THROW(kept.write(std::nan(""), out), OutDbError);
  EXPECT_EQ(kept.write(36527.0, out), 19u);
  EXPECT_EQ(std::string(out), "2000-01-02 00:00:00");
}

TEST(DateText, EveryTimeOfDayReadsAsItsClockText) {
  // Midnight is written at once; every other second through the digits: both agree.
  struct Case {
    int secs;
  } cases[] = {{0}, {1}, {59}, {60}, {3599}, {3600}, {43200}, {45296}, {86399}};
  for (double day : {693.0, 36526.0, 2958465.0})
    for (const Case& c : cases) {
      const double d = day + c.secs / 86400.0 + 1e-7;  // within the second, never a hair below
      char alone[kDateTextSize], row[kDateTextSize], clock[48];
      std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", c.secs / 3600, c.secs / 60 % 60,
                    c.secs % 60);
      ASSERT_EQ(dateAsText(d, alone), 19u) << d;
      EXPECT_EQ(std::string(alone + 10), clock) << d;
      TDateTexts kept;
      ASSERT_EQ(kept.write(d, row), 19u) << d;
      EXPECT_EQ(std::string(row), std::string(alone)) << d;
    }
}

// A whole day's date-time is split at once; a hair later it goes through the rounding to the
// millisecond: both read alike, kept from row to row or alone, inside and past the range the
// whole days are taken in.
TEST(DateText, WholeDaysReadAsTheRoundedDaysRead) {
  const double days[] = {-693594.0,  -693593.0, -1.0,       -0.0,      0.0,        1.0,
                         693.0,      36526.0,   36585.0,    2958465.0, 2958466.0,  3999999.0,
                         -3999999.0, 4000000.0, -4000000.0, 4000001.0, -4000001.0, 1e7};
  for (const double d : days) {
    const double later = d + 1e-4 / 86400.0;  // a tenth of a millisecond: the same second
    if (d > -4e6 && d < 4e6) {
      ASSERT_NE(static_cast<double>(static_cast<long long>(later)), later) << d;
    }
    char whole[kDateTextSize], rounded[kDateTextSize], row[kDateTextSize];
    const std::size_t n = dateAsText(d, whole);
    ASSERT_EQ(dateAsText(later, rounded), n) << d;
    EXPECT_EQ(std::string(whole, n), std::string(rounded, n)) << d;
    EXPECT_EQ(std::string(whole + n - 9), " 00:00:00") << d;
    TDateTexts kept;
    ASSERT_EQ(kept.write(later, row), n) << d;
    ASSERT_EQ(kept.write(d, row), n) << d;
    EXPECT_EQ(std::string(row, n), std::string(whole, n)) << d;
  }
  EXPECT_EQ(dateAsString(-0.0), "1899-12-30 00:00:00");
  EXPECT_EQ(dateAsString(3999999.0), dateAsString(3999998.0 + 1.0 + 1e-9));
}

TEST(Format, AggregNamesAndTables) {
  const char* names[] = {"none", "sum", "ave", "max", "min", "stddev", "median", "count"};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(aggregName(static_cast<AggregType>(k)), names[k]);
  EXPECT_EQ(outputsTableNames()[3], "AttrValues");
  EXPECT_NE(std::string(kResultTypeText).find("<field name=\"id\"    kind=\"integer2\"/>"),
            std::string::npos);
}

}  // namespace
}  // namespace vdn
