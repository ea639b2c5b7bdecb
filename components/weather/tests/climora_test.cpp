#include "climora.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

void le16(Bytes& b, size_t at, uint16_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = v >> 8;
}
void le32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = (v >> (8 * k)) & 0xFF;
}

struct HeaderFields {
  std::string bur = "STN001";
  std::string maker = "AB";
  std::string name = "  Hill Farm ";
  TPackedDate first = packDate(30, 12, 1999);
  TPackedDate last = packDate(2, 1, 2000);
  int16_t lat = -2130, lon = 8760, elev = 120;
  uint16_t columns = 0x7;  // maxT, minT, rain
  bool events = true;
};

// A file laid out by hand from the header table; summary regions zero, days as given.
Bytes climoraFile(const HeaderFields& h, const std::vector<std::vector<uint16_t>>& days,
                  int summaryRecords, int summarySize) {
  Bytes b(90, 0);
  const uint8_t id[10] = {0xE3, 'H', 'a', 'l', 'v', 'o', '1', '.', '1', 0xE3};
  std::copy(id, id + 10, b.begin());
  std::copy(h.bur.begin(), h.bur.end(), b.begin() + 10);
  b[18] = static_cast<uint8_t>(h.maker.size());
  std::copy(h.maker.begin(), h.maker.end(), b.begin() + 19);
  b[27] = static_cast<uint8_t>(h.name.size());
  std::copy(h.name.begin(), h.name.end(), b.begin() + 28);
  le32(b, 63, static_cast<uint32_t>(h.first));
  le32(b, 67, static_cast<uint32_t>(h.last));
  le16(b, 71, static_cast<uint16_t>(h.lat));
  le16(b, 73, static_cast<uint16_t>(h.lon));
  le16(b, 75, static_cast<uint16_t>(h.elev));
  b[77] = 1;
  for (int i = 0; i < 9; ++i) b[78 + i] = static_cast<uint8_t>(i + 1);
  le16(b, 87, h.columns);
  b[89] = h.events ? 1 : 0;
  b.resize(b.size() + size_t(summaryRecords) * summarySize, 0);
  for (const auto& day : days)
    for (uint16_t w : day) {
      b.push_back(w & 0xFF);
      b.push_back(w >> 8);
    }
  return b;
}

class ClimoraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/climoraXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string write(const std::string& name, const Bytes& b) {
    const auto p = (dir / name).string();
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return p;
  }
  fs::path dir;
};

// S = 2 + 2*(2+2+4) + 18 = 36 and D = 8 for maxT, minT, rain and events; 1999-2000 has two
// annual and two month-of-year-of-each-year records.
constexpr int kS = 36;
constexpr int kSummaries = 1 + 12 + 366 + 2 + 2;

const std::vector<std::vector<uint16_t>> kDays = {{301, 120, 0, 0},
                                                  {288, 29999, 15, 2},
                                                  {29999, 95, 29999, 0},
                                                  {250, static_cast<uint16_t>(-12), 3, 1}};

TEST_F(ClimoraTest, ReadsAHandMadeFile) {
  const auto path = write("hill.met", climoraFile(HeaderFields{}, kDays, kSummaries, kS));
  MetLocality m;
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_EQ(m.FMetRecord.BurId, "STN001");
  EXPECT_EQ(m.FMetRecord.MakerCode, "AB");
  EXPECT_EQ(m.FMetRecord.Name, "Hill Farm");
  EXPECT_EQ(m.FMetRecord.FirstDay, packDate(30, 12, 1999));
  EXPECT_FLOAT_EQ(m.Latitude(), -35.5f);
  EXPECT_FLOAT_EQ(m.Longitude(), 146.0f);
  EXPECT_EQ(m.FMetRecord.LocElevn, 120);
  EXPECT_EQ(m.FMetRecord.DataCodes[8], 9);
  EXPECT_TRUE(m.FMetRecord.EventColumn);
  const std::array<int32_t, 6> offsets{
      90, 90 + kS, 90 + 13 * kS, 90 + 379 * kS, 90 + 381 * kS, 90 + 383 * kS};
  EXPECT_EQ(m.Offsets, offsets);
  EXPECT_EQ(m.FileSize(), 90 + kSummaries * kS + 4 * 8);

  std::vector<TMetRecord> got(4);
  ASSERT_EQ(m._GetDaily(packDate(30, 12, 1999), packDate(2, 1, 2000), got), 4);
  EXPECT_EQ(got[0].Data[metMaxT], 301);
  EXPECT_EQ(got[1].Data[metMinT], MetFileMissing);
  EXPECT_EQ(got[1].Data[metRain], 15);
  EXPECT_EQ(got[1].Events, 2);
  EXPECT_EQ(got[3].Data[metMinT], -12);
  EXPECT_EQ(got[3].Data[metRadn], MetFileMissing) << "absent column";
  EXPECT_EQ(m._GetDaily(packDate(29, 12, 1999), packDate(30, 12, 1999), got), 0)
      << "before the first day";
  EXPECT_EQ(m._GetDaily(packDate(2, 1, 2000), packDate(3, 1, 2000), got), 0)
      << "after the last day";
  std::vector<TMetRecord> small(1);
  EXPECT_EQ(m._GetDaily(packDate(30, 12, 1999), packDate(31, 12, 1999), small), 0) << "no room";
  std::vector<TMetSummaryRecord> s(2);
  EXPECT_EQ(m._GetSummaries(packDate(0, 0, 1999), packDate(0, 0, 2000), s), 2);
  EXPECT_EQ(m._GetSummaries(packDate(0, 0, 2000), packDate(0, 0, 2001), s), 0)
      << "past the annual region";
  EXPECT_EQ(m._GetSummaries(packDate(3, 1, 2000), packDate(3, 1, 2000), s), 0)
      << "day and year name no summary";
  EXPECT_TRUE(m.Done(false));
  EXPECT_FALSE(m.IsOpen());
  EXPECT_TRUE(m.FMetRecord.Name.empty());
}

TEST_F(ClimoraTest, RefusesBrokenFiles) {
  const Bytes good = climoraFile(HeaderFields{}, kDays, kSummaries, kS);
  struct Case {
    const char* what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  Bytes id = good;
  id[5] = 'X';
  cases.push_back({"wrong file id", id});
  cases.push_back({"shorter than a header", Bytes(good.begin(), good.begin() + 89)});
  cases.push_back({"daily region cut short", Bytes(good.begin(), good.end() - 1)});
  Bytes name = good;
  name[27] = 36;
  cases.push_back({"name longer than its field", name});
  Bytes maker = good;
  maker[18] = 9;
  cases.push_back({"maker code longer than its field", maker});
  HeaderFields backwards;
  backwards.first = packDate(2, 1, 2000);
  backwards.last = packDate(30, 12, 1999);
  cases.push_back({"last day before the first", climoraFile(backwards, {}, kSummaries, kS)});
  HeaderFields badDate;
  badDate.first = packDate(31, 2, 1999);
  cases.push_back({"invalid first day", climoraFile(badDate, kDays, kSummaries, kS)});
  for (const auto& c : cases) {
    MetLocality m;
    const auto path = write("bad.met", c.bytes);
    EXPECT_FALSE(m.Init(path, false)) << c.what;
    EXPECT_FALSE(m.IsOpen()) << c.what;
  }
}

TEST_F(ClimoraTest, OpeningErrorsNameTheFile) {
  MetLocality m;
  try {
    m.Init((dir / "absent.met").string(), false);
    FAIL();
  } catch (const EClimoraError& e) {
    EXPECT_NE(std::string(e.what()).find("absent.met"), std::string::npos);
  }
  try {
    m.Init((dir / "absent.met").string(), true);
    FAIL();
  } catch (const EClimoraError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open read-only file " + (dir / "absent.met").string() + " for writing.");
  }
  if (geteuid() != 0) {
    const auto path = write("ro.met", climoraFile(HeaderFields{}, kDays, kSummaries, kS));
    ::chmod(path.c_str(), 0444);
    EXPECT_THROW(m.Init(path, true), EClimoraError);
    EXPECT_TRUE(m.Init(path, false));
  }
}

TEST_F(ClimoraTest, NewFileHoldsOnlyAHeader) {
  MetLocality m;
  const auto path = (dir / "longstationname.met").string();
  ASSERT_TRUE(m.InitEmpty(path, "  Far Paddock  ", "MAKER12345", packDate(1, 1, 2000),
                          packDate(31, 12, 2001), -35.5f, 146.25f, 2.5f, true));
  EXPECT_EQ(fs::file_size(path), 90u);
  EXPECT_EQ(m.Offsets, (std::array<int32_t, 6>{90, 90, 90, 90, 90, 90}));
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_EQ(e.path().filename(), "longstationname.met");
  m.Done(false);
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_EQ(m.FMetRecord.BurId, "longstat");
  EXPECT_EQ(m.FMetRecord.MakerCode, "MAKER123");
  EXPECT_EQ(m.FMetRecord.Name, "Far Paddock");
  EXPECT_EQ(m.FMetRecord.LocLat, -2130);
  EXPECT_EQ(m.FMetRecord.LocLong, 8775);
  EXPECT_EQ(m.FMetRecord.LocElevn, 2) << "ties to even";
  EXPECT_EQ(m.FMetRecord.Columns, 0);
  EXPECT_EQ(m.FMetRecord.DataCodes, (std::array<uint8_t, 9>{}));
  m.Done(false);
  const std::string longName = "Upper Murrumbidgee Catchment Station Number Two";
  ASSERT_TRUE(
      m.InitEmpty(path, longName, "X", packDate(1, 1, 2000), packDate(1, 1, 2000), 0, 0, 0, true));
  EXPECT_EQ(m.FMetRecord.Name, longName.substr(0, 35));
  m.Done(false);
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_EQ(m.FMetRecord.Name, longName.substr(0, 35))
      << "a name longer than its field is cut to 35 characters";
}

TEST_F(ClimoraTest, WritingNewColumnsReshapesTheFile) {
  MetLocality m;
  const auto path = (dir / "grow.met").string();
  ASSERT_TRUE(
      m.InitEmpty(path, "Grow", "T1", packDate(1, 1, 2000), packDate(10, 1, 2000), 0, 0, 0, true));
  std::vector<TMetRecord> days(10);
  for (int i = 0; i < 10; ++i) {
    days[i].Data[metMaxT] = static_cast<int16_t>(200 + i);
    days[i].Data[metMinT] = static_cast<int16_t>(50 - i);
  }
  ASSERT_TRUE(m._PutDaily("T1", packDate(1, 1, 2000), packDate(10, 1, 2000), days));
  EXPECT_EQ(m.FMetRecord.Columns, metColumn(metMaxT) | metColumn(metMinT));
  EXPECT_FALSE(m.FMetRecord.EventColumn);
  std::vector<TMetRecord> radn(2);
  radn[0].Data[metRadn] = 1234;
  radn[1].Data[metRadn] = 987;
  radn[1].Events = MetSnowEvent;
  ASSERT_TRUE(m._PutDaily("T2", packDate(4, 1, 2000), packDate(5, 1, 2000), radn));
  EXPECT_EQ(m.FMetRecord.Columns, metColumn(metMaxT) | metColumn(metMinT) | metColumn(metRadn));
  EXPECT_TRUE(m.FMetRecord.EventColumn);
  EXPECT_EQ(m.FMetRecord.MakerCode, "T2");
  std::vector<TMetRecord> back(10);
  ASSERT_EQ(m._GetDaily(packDate(1, 1, 2000), packDate(10, 1, 2000), back), 10);
  for (int i = 0; i < 10; ++i) {
    if (i == 3 || i == 4) continue;
    EXPECT_EQ(back[i], days[i]) << i;
  }
  EXPECT_EQ(back[3].Data[metRadn], 1234);
  EXPECT_EQ(back[3].Data[metMaxT], MetFileMissing) << "the write replaced the whole day";
  EXPECT_EQ(back[4].Events, MetSnowEvent);
  const int s = metSummarySize(m.FMetRecord.Columns, true);
  EXPECT_EQ(s, 2 + 4 + 4 + 4 + 18);
  EXPECT_EQ(m.FileSize(), 90 + int64_t{s} * (379 + 1 + 1) + 10 * 8);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "grow.met");
  // Out of the file's range: refused, nothing written.
  EXPECT_FALSE(m._PutDaily("T2", packDate(10, 1, 2000), packDate(11, 1, 2000), back));
  ASSERT_TRUE(m.Reshape(metColumn(metMinT), false));
  ASSERT_EQ(m._GetDaily(packDate(1, 1, 2000), packDate(10, 1, 2000), back), 10);
  EXPECT_EQ(back[0].Data[metMaxT], MetFileMissing);
  EXPECT_EQ(back[0].Data[metMinT], 50);
  EXPECT_EQ(back[4].Events, 0);
}

TEST_F(ClimoraTest, ReadOnlyFileIsNeverRewritten) {
  const Bytes original = climoraFile(HeaderFields{}, kDays, kSummaries, kS);
  const auto path = write("keep.met", original);
  MetLocality m;
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_FALSE(m.Reshape(metColumn(metRain), false));
  EXPECT_FALSE(m.Expand(packDate(1, 2, 2000)));
  std::vector<TMetRecord> one(1);
  one[0].Data[metMaxT] = 1;
  EXPECT_FALSE(m._PutDaily("ZZ", packDate(30, 12, 1999), packDate(30, 12, 1999), one));
  m.Done(false);
  std::ifstream in(path, std::ios::binary);
  const Bytes now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(now, original);
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().filename(), "keep.met");
}

TEST_F(ClimoraTest, MakerCodeStampsCutAndTrim) {
  MetLocality m;
  const auto path = (dir / "stamp.met").string();
  ASSERT_TRUE(
      m.InitEmpty(path, "S", "OLD", packDate(1, 1, 2000), packDate(1, 1, 2000), 0, 0, 0, true));
  std::vector<TMetSummaryRecord> none(1);
  EXPECT_TRUE(m._PutSummaries("ABCDEFGHIJ", 0, 0, none));
  EXPECT_EQ(m.FMetRecord.MakerCode, "ABCDEFGH");
  EXPECT_TRUE(m._PutSummaries(" X1 ", 0, 0, none));
  m.Done(false);
  ASSERT_TRUE(m.Init(path, true));
  EXPECT_EQ(m.FMetRecord.MakerCode, "X1");
  ASSERT_TRUE(StampStationCode(m));
  m.Done(false);
  ASSERT_TRUE(m.Init(path, false));
  EXPECT_EQ(m.FMetRecord.MakerCode, std::string("stamp\0\0\0", 8));
}

TEST_F(ClimoraTest, ExpandAcrossAYearEnd) {
  MetLocality m;
  const auto path = (dir / "exp.met").string();
  ASSERT_TRUE(
      m.InitEmpty(path, "E", "E1", packDate(30, 12, 2000), packDate(31, 12, 2000), 0, 0, 0, true));
  std::vector<TMetRecord> days(2);
  days[0].Data[metRain] = 11;
  days[1].Data[metRain] = 22;
  ASSERT_TRUE(m._PutDaily("E1", packDate(30, 12, 2000), packDate(31, 12, 2000), days));
  ASSERT_TRUE(m.Summarise());
  ASSERT_TRUE(m.Expand(packDate(2, 1, 2001)));
  EXPECT_EQ(m.FMetRecord.LastDay, packDate(2, 1, 2001));
  const int s = metSummarySize(metColumn(metRain), false);
  EXPECT_EQ(m.FileSize(), 90 + int64_t{s} * (379 + 2 + 2) + 4 * 2);
  std::vector<TMetRecord> back(4);
  ASSERT_EQ(m._GetDaily(packDate(30, 12, 2000), packDate(2, 1, 2001), back), 4);
  EXPECT_EQ(back[1].Data[metRain], 22);
  EXPECT_EQ(back[2].Data[metRain], MetFileMissing);
  std::vector<TMetSummaryRecord> years(2);
  ASSERT_EQ(m._GetSummaries(packDate(0, 0, 2000), packDate(0, 0, 2001), years), 2);
  EXPECT_EQ(years[0].Value[metRain], 33);
  EXPECT_EQ(years[1], TMetSummaryRecord{}) << "new years are fresh until summarised";
  std::vector<TMetSummaryRecord> months(2);
  ASSERT_EQ(m._GetSummaries(packDate(0, 12, 2000), packDate(0, 1, 2001), months), 2);
  EXPECT_EQ(months[0].Days, 2);
  EXPECT_EQ(months[1], TMetSummaryRecord{});
  EXPECT_TRUE(m.Expand(packDate(1, 1, 2001))) << "nothing to do";
  EXPECT_EQ(m.FMetRecord.LastDay, packDate(2, 1, 2001));
}

TMetRecord day(int16_t maxT, int16_t rain, uint16_t events = 0) {
  TMetRecord r;
  r.Data[metMaxT] = maxT;
  r.Data[metRain] = rain;
  r.Events = events;
  return r;
}

// Values only around the end of February in three years; all other days are missing.
// Every expectation below was worked out by hand from the summary rules.
TEST_F(ClimoraTest, SummariseOverSeveralYears) {
  MetLocality m;
  const auto path = (dir / "sum.met").string();
  const TPackedDate first = packDate(28, 2, 1999), last = packDate(1, 3, 2001);
  ASSERT_TRUE(m.InitEmpty(path, "Sum", "S1", first, last, 0, 0, 0, true));
  const int n = 733;
  std::vector<TMetRecord> days(n);
  auto at = [&](int d, int mo, int y) -> TMetRecord& {
    return days[dateDiff(first, packDate(d, mo, y))];
  };
  at(28, 2, 1999) = day(301, 0);
  at(1, 3, 1999) = day(250, 12);
  at(29, 2, 2000) = day(280, 5, MetSnowEvent);
  at(1, 3, 2000) = day(255, MetFileMissing);
  at(28, 2, 2001) = day(310, 7);
  at(1, 3, 2001) = day(246, 0);
  ASSERT_TRUE(m._PutDaily("S1", first, last, days));
  ASSERT_TRUE(m.Summarise());

  struct Expect {
    const char* what;
    TPackedDate period;
    uint16_t days;
    int32_t maxT;
    uint16_t maxTCount;
    int32_t rain;
    uint16_t rainCount, rainDays, snow;
  } cases[] = {
      {"28 February of the year", packDate(28, 2, 0), 3, 306, 2, 7, 2, 1, 0},
      {"29 February of the year", packDate(29, 2, 0), 1, 280, 1, 5, 1, 1, 1},
      {"1 March of the year", packDate(1, 3, 0), 3, 250, 3, 12, 2, 1, 0},
      {"2 March of the year", packDate(2, 3, 0), 2, 29999, 0, 29999, 0, 0, 0},
      {"February 1999", packDate(0, 2, 1999), 1, 301, 1, 0, 1, 0, 0},
      {"February 2000", packDate(0, 2, 2000), 29, 280, 1, 5, 1, 1, 1},
      {"March 2000", packDate(0, 3, 2000), 31, 255, 1, 29999, 0, 0, 0},
      {"March 2001", packDate(0, 3, 2001), 1, 246, 1, 0, 1, 0, 0},
      {"1999", packDate(0, 0, 1999), 307, 276, 2, 12, 2, 1, 0},
      {"2000", packDate(0, 0, 2000), 366, 268, 2, 5, 1, 1, 1},
      {"2001", packDate(0, 0, 2001), 60, 278, 2, 7, 2, 1, 0},
      {"February of every year", packDate(0, 2, 0), 58, 297, 3, 12, 3, 2, 1},
      {"March of every year", packDate(0, 3, 0), 63, 250, 3, 12, 2, 1, 0},
      {"January of every year", packDate(0, 1, 0), 62, 29999, 0, 29999, 0, 0, 0},
      {"overall", 0, 733, 274, 6, 24, 5, 3, 1},
  };
  MetLocality r;
  ASSERT_TRUE(r.Init(path, false));
  EXPECT_EQ(r.FMetRecord.MakerCode, "S1");
  for (const auto& c : cases) {
    std::vector<TMetSummaryRecord> s(1);
    ASSERT_EQ(r._GetSummaries(c.period, c.period, s), 1) << c.what;
    EXPECT_EQ(s[0].Days, c.days) << c.what;
    EXPECT_EQ(s[0].Value[metMaxT], c.maxT) << c.what;
    EXPECT_EQ(s[0].Count[metMaxT], c.maxTCount) << c.what;
    EXPECT_EQ(s[0].Value[metRain], c.rain) << c.what;
    EXPECT_EQ(s[0].Count[metRain], c.rainCount) << c.what;
    EXPECT_EQ(s[0].RainDays, c.rainDays) << c.what;
    EXPECT_EQ(s[0].EventCount[1], c.snow) << c.what;
    EXPECT_EQ(s[0].Value[metMinT], 29999) << c.what;
    EXPECT_EQ(s[0].Count[metMinT], 0) << c.what;
  }
  // 366 day-of-year records are read in one range.
  std::vector<TMetSummaryRecord> all(366);
  ASSERT_EQ(r._GetSummaries(packDate(1, 1, 0), packDate(31, 12, 0), all), 366);
  EXPECT_EQ(all[59].Days, 1);
  EXPECT_EQ(all[60].Value[metMaxT], 250);
}

TEST_F(ClimoraTest, MonthWithoutDaysIsFresh) {
  MetLocality m;
  const auto path = (dir / "short.met").string();
  ASSERT_TRUE(
      m.InitEmpty(path, "Short", "S", packDate(1, 5, 2000), packDate(3, 5, 2000), 0, 0, 0, true));
  std::vector<TMetRecord> days{day(100, 1), day(110, 2), day(120, 3)};
  ASSERT_TRUE(m._PutDaily("S", packDate(1, 5, 2000), packDate(3, 5, 2000), days));
  ASSERT_TRUE(m.Summarise());
  std::vector<TMetSummaryRecord> s(12);
  ASSERT_EQ(m._GetSummaries(packDate(0, 1, 0), packDate(0, 12, 0), s), 12);
  EXPECT_EQ(s[5], TMetSummaryRecord{});
  EXPECT_EQ(s[4].Days, 3);
  EXPECT_EQ(s[4].Value[metMaxT], 110);
  EXPECT_EQ(s[4].Value[metRain], 6);
}

}  // namespace
}  // namespace vdn
