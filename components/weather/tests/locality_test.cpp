#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "climorawriter.h"
#include "locality.h"
#include "localityfile.h"
#include "localitytestutil.h"
#include "structdata.h"

namespace vdn {
namespace {

using testutil::TempDir;
using testutil::writeCWF;
constexpr float M = BLANK_VALUE;

TPackedDate day(TPackedDate first, int i) { return shiftDate(first, i, 0, 0); }

// A plain record: every element present, values that tell the days apart.
float plain(int i, TWeatherData e) {
  switch (e) {
    case wdtMaxT:
      return 20.0f + static_cast<float>(i % 5);
    case wdtMinT:
      return 5.0f + static_cast<float>(i % 3);
    case wdtRain:
      return static_cast<float>(i % 4 == 0 ? 2 : 0);
    case wdtRadn:
      return 15.0f;
    case wdtWind:
      return M;
    case wdtEpan:
      return 4.0f;
    case wdtRelH:
      return 0.5f;
    case wdtSunH:
      return 8.0f;
    default:
      return M;
  }
}

class LocalityTest : public ::testing::Test {
 protected:
  TempDir dir;
  const TPackedDate first = packDate(1, 1, 2000), last = packDate(31, 12, 2001);
  std::string base() {
    const std::string p = dir.file("base.met");
    if (!std::filesystem::exists(p)) writeCWF(p, "Base Station", first, last, plain);
    return p;
  }
  void moveTo(TWeatherLocality& loc, TPackedDate d) {
    loc.setToday(packedDay(d), packedMonth(d), packedYear(d));
  }
};

TEST_F(LocalityTest, BaseFileGivesNameRangeAndDailyValues) {
  auto loc = TWeatherLocality::CreateCWF(base());
  EXPECT_EQ(loc->sName(), "Base Station");
  EXPECT_EQ(loc->FirstDay(), first);
  EXPECT_EQ(loc->LastDay(), last);
  EXPECT_FLOAT_EQ(loc->fLatDegrees(), -35.0f);
  EXPECT_EQ(loc->BaseFileType(), fmCWF);
  EXPECT_EQ(loc->sBaseFile(), "base.met");
  moveTo(*loc, day(first, 7));
  EXPECT_FLOAT_EQ(loc->getWeather(wdtMaxT), 22.0f);
  EXPECT_FLOAT_EQ(loc->getWeather(wdtMinT), 6.0f);
  EXPECT_FLOAT_EQ(loc->getWeather(wdtRain), 2.0f);  // read the next morning
  EXPECT_FALSE(loc->bInputKnown(wdtWind));
  EXPECT_EQ(loc->CurrFillLevel[wdtWind], -1);
  EXPECT_EQ(loc->CurrFillLevel[wdtMaxT], 0);

  try {
    moveTo(*loc, day(last, 1));
    FAIL();
  } catch (const EWeatherLocality& e) {
    EXPECT_STREQ(e.what(), "TWeatherLocality:  date out of valid range");
  }
  TWeatherLocality empty("", dir.path.string());
  EXPECT_THROW(moveTo(empty, first), EWeatherLocality);
  EXPECT_THROW(loc->AddFill(wdtRain, fmLeave, ""), EWeatherFiller);
  try {
    loc->AddFill(wdtVP, fmCWF, "base.met");
    FAIL();
  } catch (const EWeatherFiller& e) {
    EXPECT_STREQ(e.what(), "TWeatherFiller: Invalid element/fill combination");
  }
}

TEST_F(LocalityTest, PreviousDayConstantAndTemperatureOrder) {
  const std::string p = dir.file("gaps.met");
  // Wind is never there; maximum temperature is missing every third day; day 5 has max < min.
  writeCWF(p, "Gaps", first, packDate(31, 1, 2000), [](int i, TWeatherData e) {
    if (e == wdtMaxT) return i % 3 == 2 ? M : (i == 4 ? 3.0f : 20.0f + static_cast<float>(i));
    if (e == wdtMinT) return 5.0f;
    return plain(i, e);
  });
  auto loc = TWeatherLocality::CreateCWF(p);
  loc->AddFill(wdtMaxT, fmLeave, "");
  loc->AddFill(wdtWind, fmConst, "").setFillParam(0, 0, 2.0f);
  struct Case {
    int i;
    float maxT, minT;
    int level;
  } cases[] = {
      {1, 21, 5, 0},  // the reading
      {2, 21, 5, 1},  // carried from the day before
      {4, 3, 2.99f, 0},
      {8, M, 5, -1},  // after a jump the day before does not count
  };
  for (const Case& c : cases) {
    if (c.i == 8) moveTo(*loc, day(first, 0));
    moveTo(*loc, day(first, c.i));
    SCOPED_TRACE(c.i);
    if (c.maxT == M)
      EXPECT_FALSE(loc->bInputKnown(wdtMaxT));
    else
      EXPECT_FLOAT_EQ(loc->getWeather(wdtMaxT), c.maxT);
    EXPECT_FLOAT_EQ(loc->getWeather(wdtMinT), c.minT);
    EXPECT_EQ(loc->CurrFillLevel[wdtMaxT], c.level);
    EXPECT_FLOAT_EQ(loc->getWeather(wdtWind), 2.0f);
  }
  // The first day of the range is never consecutive.
  moveTo(*loc, first);
  EXPECT_FALSE(loc->bPrevValueKnown(wdtMaxT));
}

// A list of one reading is read at once; a list of two readings of the same file walks its
// fillers. Both give the same day, value, known flag and fill level on every day.
TEST_F(LocalityTest, OneReadingGivesWhatTheFillerWalkGives) {
  const std::string p = dir.file("holes.met");
  const TPackedDate end = packDate(10, 3, 2000);
  writeCWF(p, "Holes", first, end, [](int i, TWeatherData e) {
    if (e == wdtMaxT && i % 7 == 3) return M;
    if (e == wdtRain && i % 11 == 5) return M;
    if (e == wdtRadn && i % 13 == 0) return M;
    if (e == wdtSunH && i % 2 == 1) return M;
    return plain(i, e) == M ? M : plain(i, e) + 0.1f * static_cast<float>(i % 9);
  });
  auto fast = TWeatherLocality::CreateCWF(p);
  auto walk = TWeatherLocality::CreateCWF(p);
  for (int e = 0; e < WeatherElementCount; ++e)
    if (walk->fillCount(static_cast<TWeatherData>(e)) == 1)
      walk->AddFill(static_cast<TWeatherData>(e), fmCWF, "holes.met");
  // One list of two readings: the others are each read at once.
  auto mixed = TWeatherLocality::CreateCWF(p);
  mixed->AddFill(wdtMaxT, fmCWF, "holes.met");
  ASSERT_EQ(walk->fillCount(wdtMaxT), 2);
  ASSERT_EQ(fast->fillCount(wdtMaxT), 1);
  const int jumps[] = {0, 1, 2, 27, 28, 29, 30, 31, 59, 60, 5, 6, 68, 69};
  for (int n = 0; n < 70 + static_cast<int>(std::size(jumps)); ++n) {
    const TPackedDate d = day(first, n < 70 ? n : jumps[n - 70]);
    SCOPED_TRACE(d);
    moveTo(*fast, d);
    moveTo(*walk, d);
    moveTo(*mixed, d);
    for (int e = 0; e < WeatherElementCount; ++e) {
      const auto el = static_cast<TWeatherData>(e);
      SCOPED_TRACE(e);
      ASSERT_EQ(mixed->bInputKnown(el), walk->bInputKnown(el));
      if (walk->bInputKnown(el)) {
        EXPECT_EQ(mixed->getWeather(el), walk->getWeather(el));
      }
      EXPECT_EQ(mixed->CurrFillLevel[el], walk->CurrFillLevel[el]);
      ASSERT_EQ(fast->bInputKnown(el), walk->bInputKnown(el));
      if (walk->bInputKnown(el)) {
        EXPECT_EQ(fast->getWeather(el), walk->getWeather(el));
      }
      EXPECT_EQ(fast->CurrFillLevel[el], walk->CurrFillLevel[el]);
      EXPECT_EQ(fast->CumulSupported[el], walk->CumulSupported[el]);
      EXPECT_EQ(fast->bPrevValueKnown(el), walk->bPrevValueKnown(el));
    }
    EXPECT_EQ(fast->laggedTemp(), walk->laggedTemp());
  }
  EXPECT_THROW(moveTo(*fast, day(end, 1)), EWeatherLocality);
}

// A locality whose fillers change between its days reads each day as a locality built with
// those fillers from the start: a new filler, one removed, one copied from another locality,
// one put in its list, one read again in another form.
TEST_F(LocalityTest, FillersChangedBetweenDaysReadAsFreshLocalities) {
  const std::string p = base();
  const std::string other = dir.file("other.met");
  writeCWF(other, "Other Station", first, last,
           [](int i, TWeatherData e) { return plain(i, e) == M ? M : plain(i, e) + 3.5f; });
  auto source = TWeatherLocality::CreateCWF(other);
  using Change = std::function<void(TWeatherLocality&)>;
  const Change changes[] = {
      [](TWeatherLocality& l) {  // the maximum temperature read from the other file
        l.DeleteFill(wdtMaxT, 0);
        l.AddFill(wdtMaxT, fmCWF, "other.met");
      },
      [](TWeatherLocality& l) { l.DeleteFill(wdtEpan, 0); },  // the pan evaporation none
      [&](TWeatherLocality& l) {  // the minimum temperature's reading copied from there
        l.getFiller(wdtMinT, 0)->copyFrom(*source->getFiller(wdtMinT, 0));
      },
      [&](TWeatherLocality& l) {  // back to the base file, then a constant put before it
        l.getFiller(wdtMinT, 0)->copyFrom(*l.getFiller(wdtRadn, 0));
        l.getFiller(wdtMinT, 0)->setElement(wdtMinT);
        auto f = std::make_unique<TWeatherFiller>(l, wdtRain, 0, fmZero, "");
        l.insertFiller(wdtRain, 0, std::move(f));
      },
      [&](TWeatherLocality& l) {  // the radiation's reading read again from a stream
        TMemStream s;
        source->getFiller(wdtRadn, 0)->writeToStream(s);
        s.Seek(0);
        l.getFiller(wdtRadn, 0)->readFromStream(s);
      },
  };
  auto changed = TWeatherLocality::CreateCWF(p);
  moveTo(*changed, first);
  for (std::size_t k = 0; k < std::size(changes); ++k) {
    SCOPED_TRACE(k);
    changes[k](*changed);
    auto fresh = TWeatherLocality::CreateCWF(p);
    for (std::size_t j = 0; j <= k; ++j) changes[j](*fresh);
    for (int n = 1; n <= 3; ++n) {
      const TPackedDate d = day(first, static_cast<int>(k) * 3 + n);
      SCOPED_TRACE(d);
      moveTo(*changed, d);
      moveTo(*fresh, d);
      for (int e = 0; e < WeatherElementCount; ++e) {
        const auto el = static_cast<TWeatherData>(e);
        SCOPED_TRACE(e);
        ASSERT_EQ(changed->bInputKnown(el), fresh->bInputKnown(el));
        if (fresh->bInputKnown(el)) {
          EXPECT_EQ(changed->getWeather(el), fresh->getWeather(el));
        }
        EXPECT_EQ(changed->CurrFillLevel[el], fresh->CurrFillLevel[el]);
      }
    }
  }
  // The changes are seen: the other file's maximum temperature.
  auto check = TWeatherLocality::CreateCWF(p);
  changes[0](*check);
  moveTo(*check, day(first, 1));
  EXPECT_EQ(check->getWeather(wdtMaxT), plain(1, wdtMaxT) + 3.5f);
}

// Days read in turn from the records at hand give what the filler walk gives, across the
// reader's read-ahead blocks, the ends of months and years, the file's last day (whose rain is
// its own), with the offsets ignored for a while, and after jumps back and forth.
TEST_F(LocalityTest, DaysInTurnFromTheRecordsAtHandReadAsTheFillerWalk) {
  const std::string p = dir.file("long.met");
  const TPackedDate end = packDate(31, 3, 2001);
  {
    TClimoraWriter w(p, "Long", first, end, -35, 147, 300);
    int i = 0;
    for (TPackedDate d = first;; stepDay(d), ++i) {
      w.setToday(d);
      const float f = static_cast<float>(i % 17);
      // Values that cannot be negative are refused on the days that read them.
      const bool refused = i == 150 || i == 250 || i == 300 || i == 350;
      if (i % 23 == 4)
        w.setMissing(wdtMaxT, true);
      else
        w.setData(wdtMaxT, 15.0f + f, true);
      w.setData(wdtMinT, i % 31 == 9 ? 40.0f : -2.0f + 0.5f * f, true);  // some above maxt
      if (i % 29 == 3)
        w.setMissing(wdtRadn, true);
      else
        w.setData(wdtRadn, i == 150 ? -1.0f : 8.0f + f, true);
      if (i == 300) {
        w.setData(wdtSnow, 1.0f, true);
        w.setData(wdtRain, -1.0f, true);  // refused as snow
      } else if (i % 7 == 2) {
        w.setData(wdtSnow, 1.5f + 0.1f * f, true);
      } else if (i % 19 == 6) {
        w.setMissing(wdtRain, true);
      } else {
        w.setData(wdtRain, i == 350 ? -2.0f : i % 3 == 0 ? 0.4f * f : 0.0f, true);
      }
      if (i % 13 == 1 && !refused)
        w.setMissing(wdtEpan, true);
      else
        w.setData(wdtEpan, i == 250 ? -0.5f : 2.0f + 0.2f * f, true);
      if (i % 2 == 0) w.setData(wdtRelH, 0.3f + 0.02f * f, true);
      if (d == end) break;
    }
    w.close();
  }
  auto fast = TWeatherLocality::CreateCWF(p);
  auto walk = TWeatherLocality::CreateCWF(p);
  for (int e = 0; e < WeatherElementCount; ++e)
    if (walk->fillCount(static_cast<TWeatherData>(e)) == 1)
      walk->AddFill(static_cast<TWeatherData>(e), fmCWF, "long.met");
  const int days = dateDiff(first, end) + 1;
  std::vector<int> order;
  for (int i = 0; i < days; ++i) order.push_back(i);  // in turn, offsets kept
  const std::size_t ignoredFrom = order.size();
  for (int i = 95; i < 215; ++i) order.push_back(i);  // in turn again, offsets ignored
  const std::size_t ignoredTo = order.size();
  for (int i : {days - 2, days - 1, 0, 1, 99, 100, 100, 101, 30, 31, 31, 32, 365, 366, 200, 59, 60})
    order.push_back(i);
  auto refusal = [this](TWeatherLocality& loc, TPackedDate d) {
    try {
      moveTo(loc, d);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  int snowy = 0, missing = 0, swapped = 0, refusals = 0;
  for (std::size_t n = 0; n < order.size(); ++n) {
    const bool ignore = n >= ignoredFrom && n < ignoredTo;
    fast->setIgnoreOffsets(ignore);
    walk->setIgnoreOffsets(ignore);
    const TPackedDate d = day(first, order[n]);
    SCOPED_TRACE(dateToText(d) + (ignore ? " offsets ignored" : ""));
    const std::string why = refusal(*walk, d);
    EXPECT_EQ(refusal(*fast, d), why);
    if (!why.empty()) {
      ++refusals;
      // The elements read before the refused one, the vapour pressure among them, are known
      // as the walk knows them; the others are not.
      for (int e = 0; e < WeatherElementCount; ++e) {
        const auto el = static_cast<TWeatherData>(e);
        SCOPED_TRACE(e);
        ASSERT_EQ(fast->bInputKnown(el), walk->bInputKnown(el));
        if (walk->bInputKnown(el)) {
          EXPECT_EQ(fast->getWeather(el), walk->getWeather(el));
        }
      }
      continue;
    }
    for (int e = 0; e < WeatherElementCount; ++e) {
      const auto el = static_cast<TWeatherData>(e);
      SCOPED_TRACE(e);
      ASSERT_EQ(fast->bInputKnown(el), walk->bInputKnown(el));
      if (walk->bInputKnown(el)) {
        EXPECT_EQ(fast->getWeather(el), walk->getWeather(el));
      }
      EXPECT_EQ(fast->CurrFillLevel[el], walk->CurrFillLevel[el]);
      EXPECT_EQ(fast->CumulSupported[el], walk->CumulSupported[el]);
      EXPECT_EQ(fast->bPrevValueKnown(el), walk->bPrevValueKnown(el));
    }
    EXPECT_EQ(fast->laggedTemp(), walk->laggedTemp());
    // The rain of a snow day is its snow (the record of the next morning, unless ignored).
    const int recorded = order[n] + (ignore || order[n] == days - 1 ? 0 : 1);
    snowy += recorded % 7 == 2 && walk->bInputKnown(wdtRain) && walk->getWeather(wdtRain) >= 1.5f;
    missing += !walk->bInputKnown(wdtRain) || !walk->bInputKnown(wdtMaxT);
    swapped += walk->bInputKnown(wdtMaxT) && walk->getWeather(wdtMinT) < 40.0f &&
               walk->getWeather(wdtMinT) == walk->getWeather(wdtMaxT) - 0.01f;
  }
  // The cases are there to be read.
  EXPECT_GT(snowy, 50);
  EXPECT_GT(missing, 30);
  EXPECT_GT(swapped, 5);
  // The radiation of day 150 (in turn, and again with the offsets ignored), the evaporation,
  // snow and rain of the mornings after days 249, 299 and 349.
  EXPECT_EQ(refusals, 5);
}

// The day's rain read with its snow from one record gives what the filler walk's two readings
// give: rain, snow days, missing days, and a negative rain or snow refused with its message.
TEST_F(LocalityTest, RainWithItsSnowReadsAsItsTwoReadings) {
  const std::string p = dir.file("snowy.met");
  const TPackedDate end = packDate(15, 2, 2000);
  {
    TClimoraWriter w(p, "Snowy", first, end, -35, 147, 900);
    int i = 0;
    for (TPackedDate d = first;; stepDay(d), ++i) {
      w.setToday(d);
      w.setData(wdtMaxT, 10.0f + static_cast<float>(i % 4), true);
      w.setData(wdtMinT, -3.0f + static_cast<float>(i % 3), true);
      w.setData(wdtRadn, 12.0f, true);
      if (i == 17) {
        w.setData(wdtRain, -2.0f, true);  // refused as rain
      } else if (i == 29) {
        w.setData(wdtSnow, 1.0f, true);
        w.setData(wdtRain, -1.0f, true);  // refused as snow
      } else if (i % 5 == 1) {
        w.setMissing(wdtRain, true);
      } else if (i % 5 == 2) {
        w.setData(wdtSnow, 3.5f + static_cast<float>(i % 3), true);
      } else {
        w.setData(wdtRain, i % 5 == 3 ? 1.2f : 0.0f, true);
      }
      if (d == end) break;
    }
    w.close();
  }
  auto fast = TWeatherLocality::CreateCWF(p);
  auto walk = TWeatherLocality::CreateCWF(p);
  for (int e = 0; e < WeatherElementCount; ++e)
    if (walk->fillCount(static_cast<TWeatherData>(e)) == 1)
      walk->AddFill(static_cast<TWeatherData>(e), fmCWF, "snowy.met");
  auto outcome = [&](TWeatherLocality& loc, TPackedDate d) {
    try {
      moveTo(loc, d);
    } catch (const std::exception& e) {
      return std::string("refused: ") + e.what();
    }
    std::string r;
    for (TWeatherData el : {wdtRain, wdtSnow, wdtMaxT})
      r += loc.bInputKnown(el) ? std::to_string(loc.getWeather(el)) + " " : std::string("- ");
    return r + std::to_string(loc.CurrFillLevel[wdtRain]) + " " +
           std::to_string(loc.CurrFillLevel[wdtSnow]);
  };
  int refused = 0, snowy = 0, missing = 0;
  const int jumps[] = {16, 28, 3, 45, 44, 0};
  for (int n = 0; n < 46 + static_cast<int>(std::size(jumps)); ++n) {
    const TPackedDate d = day(first, n < 46 ? n : jumps[n - 46]);
    const std::string got = outcome(*fast, d), want = outcome(*walk, d);
    EXPECT_EQ(got, want) << dateToText(d);
    refused += got.rfind("refused", 0) == 0;
    snowy += (n + 1) % 5 == 2 && n < 46;
    missing += got.rfind("- ", 0) == 0;
  }
  EXPECT_EQ(refused, 4);  // days 16 and 28 (each read the next morning), twice
  EXPECT_GT(snowy, 5);
  EXPECT_GT(missing, 5);
}

TEST_F(LocalityTest, CumulativeTotalsAreSpreadOverTheirDays) {
  const TPackedDate end = packDate(20, 1, 2000);
  // The base has a rain reading of 20 on day 4 after three missing days, and a maximum of 30
  // on day 3 after two missing days.
  writeCWF(dir.file("base.met"), "Base", first, end, [](int i, TWeatherData e) {
    if (e == wdtRain) return i >= 1 && i <= 3 ? M : (i == 4 ? 20.0f : 0.0f);
    if (e == wdtMaxT) return i == 1 || i == 2 ? M : (i == 3 ? 30.0f : 20.0f);
    return plain(i, e);
  });
  struct Case {
    const char* name;
    std::vector<float> rain;  // days 1..4 of the pattern source
    std::vector<float> want;
    TCumulResult result;
  } cases[] = {
      {"split", {0, 5, 5, 10}, {0, 5, 5, 10}, tcrOKSplit},
      {"dry", {0, 0, 0, 0}, {5, 5, 5, 5}, tcrOKDry},
      {"one missing", {0, M, 5, 10}, {5, 5, 5, 5}, tcrOKEqual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pattern = std::string("pattern_") + std::to_string(&c - cases) + ".met";
    writeCWF(dir.file(pattern), "Pattern", first, end, [&](int i, TWeatherData e) {
      if (e == wdtRain) return i >= 1 && i <= 4 ? c.rain[i - 1] : 0.0f;
      if (e == wdtMaxT) return i >= 1 && i <= 3 ? std::vector<float>{25, 28, 27}[i - 1] : 20.0f;
      return plain(i, e);
    });
    auto loc = TWeatherLocality::CreateCWF(dir.file("base.met"));
    loc->setIgnoreOffsets(true);
    loc->AddFill(wdtRain, fmCumulCWF, pattern);
    loc->AddFill(wdtMaxT, fmCumulCWF, pattern);
    for (int i = 1; i <= 4; ++i) {
      moveTo(*loc, day(first, i));
      EXPECT_FLOAT_EQ(loc->getWeather(wdtRain), c.want[i - 1]) << "day " << i;
      EXPECT_EQ(loc->CumulSupported[wdtRain], c.result) << "day " << i;
      if (i <= 3) {
        EXPECT_FLOAT_EQ(loc->getWeather(wdtMaxT), (std::vector<float>{27, 30, 29})[i - 1]);
      }
    }
  }
  auto loc = TWeatherLocality::CreateCWF(dir.file("base.met"));
  loc->AddFill(wdtRain, fmZero, "");
  try {
    loc->AddFill(wdtRain, fmCumulCWF, "base.met");
    FAIL();
  } catch (const EWeatherFiller& e) {
    EXPECT_STREQ(e.what(), "Cumulators must follow CWF readers");
  }
}

TEST_F(LocalityTest, LongGapsFailTheSplitAndGoWholeToTheirDay) {
  const TPackedDate end = packDate(20, 1, 2000);
  writeCWF(dir.file("base.met"), "Base", first, end, [](int i, TWeatherData e) {
    if (e == wdtRain) return i >= 1 && i <= 4 ? M : (i == 5 ? 20.0f : 0.0f);
    return plain(i, e);
  });
  auto loc = TWeatherLocality::CreateCWF(dir.file("base.met"));
  loc->setIgnoreOffsets(true);
  loc->AddFill(wdtRain, fmCumulCWF, "base.met");
  moveTo(*loc, day(first, 5));
  EXPECT_FLOAT_EQ(loc->getWeather(wdtRain), 20.0f);
  moveTo(*loc, day(first, 4));
  EXPECT_FALSE(loc->bInputKnown(wdtRain));
  EXPECT_EQ(loc->CumulSupported[wdtRain], tcrFailed);
}

TEST(FourierTest, FitAndValueAgreeWithHandComputedSeries) {
  float v[12];
  for (int j = 0; j < 12; ++j) v[j] = 5.0f + 3.0f * static_cast<float>(std::cos(2 * M_PI * j / 12));
  const TFourierArray c = fourierFit(v, 12, 3);
  EXPECT_NEAR(c[0], 5.0f, 1e-5);
  EXPECT_NEAR(c[1], 3.0f, 1e-5);
  EXPECT_NEAR(c[2], 0.0f, 1e-5);
  EXPECT_NEAR(c[3], 0.0f, 1e-5);
  EXPECT_NEAR(fourierValue(packDate(1, 1, 2001), 3, c.data()), 8.0f, 1e-5);
  // Half a year on: cos(pi * 183 / 183) = -1.
  EXPECT_NEAR(fourierValue(packDate(2, 7, 2001), 1, c.data()), 2.0f, 1e-2);

  TWetPeriodArray p(12, true);
  for (int i = 0; i < 19; ++i) p.addValue(packDate(10, 1, 2000), false, 1.0f);
  EXPECT_EQ(p.periodMean(0, 0), M);
  p.addValue(packDate(10, 1, 2000), false, 21.0f);
  EXPECT_FLOAT_EQ(p.periodMean(0, 0), 2.0f);
  EXPECT_EQ(p.MakeFourier(false, 2)[0], M);
}

TEST_F(LocalityTest, FittedAverageFillsGapsAndCutsNegativeValues) {
  // Two dry years with maximum 20 every day except every tenth, and pan evaporation -1.
  writeCWF(dir.file("fit.met"), "Fit", first, last, [](int i, TWeatherData e) {
    if (e == wdtMaxT) return i % 10 == 9 ? M : 20.0f;
    if (e == wdtRain) return 0.0f;
    if (e == wdtEpan) return i % 10 == 9 ? M : 4.0f;
    return plain(i, e);
  });
  auto loc = TWeatherLocality::CreateCWF(dir.file("fit.met"));
  loc->setIgnoreOffsets(true);
  loc->AddFill(wdtMaxT, fmAverage, "");
  loc->AddFill(wdtEpan, fmAverage, "");
  loc->Build();
  // A fitted series that goes below zero gives 0 for an element that cannot be negative.
  TWeatherFiller& epan = *loc->getFiller(wdtEpan, 1);
  epan.setFillParam(0, 0, -1.0f);
  const TWeatherFiller* f = loc->getFiller(wdtMaxT, 1);
  EXPECT_EQ(f->ParamCount(), 2);
  EXPECT_NEAR(f->getFillParam(0, 0), 20.0f, 1e-4);
  EXPECT_NEAR(f->getFillParam(0, 1), 0.0f, 1e-4);
  EXPECT_EQ(f->getFillParam(1, 0), M);  // no wet days
  moveTo(*loc, day(first, 19));
  EXPECT_NEAR(loc->getWeather(wdtMaxT), 20.0f, 1e-4);
  EXPECT_EQ(loc->CurrFillLevel[wdtMaxT], 1);
  EXPECT_FLOAT_EQ(loc->getWeather(wdtEpan), 0.0f);

  // Every second day missing: no day follows a complete one, so nothing is fitted.
  writeCWF(dir.file("half.met"), "Half", first, last, [](int i, TWeatherData e) {
    if (e == wdtMaxT) return i % 2 ? M : 20.0f;
    if (e == wdtRain) return 0.0f;
    return plain(i, e);
  });
  auto half = TWeatherLocality::CreateCWF(dir.file("half.met"));
  half->AddFill(wdtMaxT, fmAverage, "");
  half->Build();
  EXPECT_EQ(half->getFiller(wdtMaxT, 1)->getFillParam(0, 0), M);
}

// A locality with one filler of most kinds, parameters set by hand.
std::unique_ptr<TWeatherLocality> richLocality(const std::string& basePath) {
  auto loc = TWeatherLocality::CreateCWF(basePath);
  loc->setCreator("Tester");
  loc->setEvapMethod(emPriestley);
  loc->setEvapParam(0.7f);
  loc->AddFill(wdtMaxT, fmLeave, "");
  TWeatherFiller& avg = loc->AddFill(wdtMinT, fmAverage, "");
  for (int i = 0; i < 5; ++i) {
    avg.setFillParam(0, i, 1.5f + i);
    avg.setFillParam(1, i, -0.25f * i);
  }
  loc->AddFill(wdtWind, fmConst, "").setFillParam(0, 0, 2.0f);
  TWeatherFiller& sun = loc->AddFill(wdtRadn, fmSunHrs, "");
  sun.setFillParam(0, 0, 0.3f);
  sun.setFillParam(0, 1, 0.45f);
  sun.setFillParam(1, 0, 0.2f);
  sun.setFillParam(1, 1, 0.55f);
  loc->AddFill(wdtRain, fmCumulCWF, "base.met");
  return loc;
}

TEST_F(LocalityTest, StreamFormRoundTripsAndChecksItsCounts) {
  auto loc = richLocality(base());
  TMemStream s;
  loc->StoreToStream(s, 20);
  TWeatherLocality back("", dir.path.string());
  s.Seek(0);
  back.LoadFromStream(s);
  EXPECT_EQ(back.sName(), "Base Station");
  EXPECT_EQ(back.sCreator(), "Tester");
  EXPECT_EQ(back.EvapMethod(), emPriestley);
  EXPECT_EQ(back.BaseFileType(), fmCWF);
  EXPECT_EQ(back.fillCount(wdtRain), 2);
  EXPECT_EQ(back.getFiller(wdtRain, 1)->CumulLimit(), 4);
  EXPECT_FLOAT_EQ(back.getFiller(wdtMinT, 1)->getFillParam(1, 4), -1.0f);
  TMemStream again;
  back.StoreToStream(again, 20);
  EXPECT_EQ(again.Bytes(), s.Bytes());

  // The version 3.0 header reads like 2.0 and is written back as 2.0.
  std::vector<uint8_t> v30 = s.Bytes();
  v30[1 + 27] = '3';
  TMemStream s30(v30);
  TWeatherLocality b30("", dir.path.string());
  b30.LoadFromStream(s30);
  TMemStream w30;
  b30.StoreToStream(w30, 30);
  EXPECT_EQ(w30.Bytes(), s.Bytes());

  // Every cut of the stream is refused with an error, never read past its end.
  for (size_t n = 0; n < s.Size(); n += 7) {
    TMemStream cut(
        std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + static_cast<long>(n)));
    TWeatherLocality l("", dir.path.string());
    EXPECT_THROW(l.LoadFromStream(cut), std::exception) << n;
  }
  std::vector<uint8_t> bad = s.Bytes();
  bad[5] = 'X';
  TMemStream sb(bad);
  try {
    back.LoadFromStream(sb);
    FAIL();
  } catch (const EWeatherLocality& e) {
    EXPECT_STREQ(e.what(), "Not a readable weather locality file");
  }
  EXPECT_EQ(back.fillCount(wdtMaxT), 0);
}

TEST_F(LocalityTest, OlderStreamHasNineListsAndZeroSnow) {
  auto loc = richLocality(base());
  TMemStream s15, s20;
  loc->StoreToStream(s15, 15);
  loc->StoreToStream(s20, 20);
  EXPECT_LT(s15.Size(), s20.Size());
  TWeatherLocality back("", dir.path.string());
  s15.Seek(0);
  back.LoadFromStream(s15);
  EXPECT_EQ(back.fillCount(wdtVP), 0);
  ASSERT_EQ(back.fillCount(wdtSnow), 1);
  EXPECT_EQ(back.getFiller(wdtSnow, 0)->Method(), fmZero);
  EXPECT_EQ(back.fillCount(wdtRadn), loc->fillCount(wdtRadn));
  EXPECT_EQ(back.getFiller(wdtRadn, 1)->Element(), wdtRadn);
  moveTo(back, day(first, 3));
  EXPECT_TRUE(back.bInputKnown(wdtVP));  // derived
}

TEST_F(LocalityTest, TextFormRoundTripsWithEveryEvaporationMethod) {
  auto loc = richLocality(base());
  const char* keys[] = {"pan", "penman", "ceres", "priestley", "fao"};
  for (int m = 0; m <= emFAO; ++m) {
    loc->setEvapMethod(static_cast<TEvapMethod>(m));
    const std::string text = loc->StoreToText();
    EXPECT_TRUE(isLocalityText(text));
    EXPECT_NE(text.find(std::string("<pet>\"") + keys[m] + "\"</pet>"), std::string::npos);
    TWeatherLocality back("", dir.path.string());
    back.LoadFromText(text);
    EXPECT_EQ(back.EvapMethod(), m);
    // Reading with a weather folder refits the average from the data (minimum mean 6).
    const std::string refit = back.StoreToText();
    EXPECT_NE(refit.find("<dry>6.0 "), std::string::npos);
    TWeatherLocality again("", dir.path.string());
    again.LoadFromText(refit);
    EXPECT_EQ(again.StoreToText(), refit);
    EXPECT_EQ(back.FirstDay(), first);
    EXPECT_FLOAT_EQ(back.getFiller(wdtWind, 1)->getFillParam(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(back.getFiller(wdtRadn, 1)->getFillParam(1, 1), 0.55f);
  }
  std::string text = loc->StoreToText();
  // The base range is not written; no base means the range is.
  EXPECT_EQ(text.find("<start>"), std::string::npos);
  text.replace(text.find("\"fao\""), 5, "\"FAO\"");
  TWeatherLocality other("", dir.path.string());
  other.LoadFromText(text);
  EXPECT_EQ(other.EvapMethod(), emPropnPan);

  try {
    other.LoadFromText("<place><name>\"x\"</name></place>");
    FAIL();
  } catch (const EWeatherLocality& e) {
    EXPECT_STREQ(e.what(), "Weather locality cannot be initialised from this text");
  }
  EXPECT_THROW(other.LoadFromText("<locality><name>\"x\"</name></locality>"), EWeatherLocality);

  struct Case {
    const char* text;
    bool is;
  } cases[] = {{"  <LOCALITY>\r\n<name>\"a\"</name></Locality>\n", true},
               {"<locality></locality>", true},
               {"<locality>/locality>", false},  // 21 characters are needed
               {"<locality> </locality>", true},
               {"WOLDMERE Weather Locality v2.0", false}};
  for (const Case& c : cases) EXPECT_EQ(isLocalityText(c.text), c.is) << c.text;
}

TEST_F(LocalityTest, MethodListingAndRequiredFiles) {
  auto loc = richLocality(base());
  std::vector<std::string> lines;
  loc->getMethodListing(lines);
  const std::vector<std::string> want = {
      "Base file:   base.met",
      "P.E.T. from: Priestley-Taylor",
      "",
      "Rainfall:            Cumulations distributed based on CWF base.met",
      "Max. Temperature:    Previous day's value",
      "Min. Temperature:    Day-of-year average for wet & dry days",
      "Wind:                Constant value   2.00",
      "Radiation:           From sunshine hours: dry 0.300 0.450 wet 0.200 0.550",
  };
  EXPECT_EQ(lines, want);
  std::vector<std::string> files = {"BASE.MET"};
  loc->getRequiredFiles(files);
  EXPECT_EQ(files, std::vector<std::string>{"BASE.MET"});
}

TEST_F(LocalityTest, ConstructedClimoraFileHoldsTheFilledWeather) {
  const std::string p = dir.file("filled.met");
  writeCWF(p, "Filled", first, packDate(31, 1, 2000), plain);
  auto loc = TWeatherLocality::CreateCWF(p);
  loc->AddFill(wdtWind, fmConst, "").setFillParam(0, 0, 3.0f);
  loc->ConstructCWF(dir.file("out.met"));
  auto out = TWeatherLocality::CreateCWF(dir.file("out.met"));
  moveTo(*out, day(first, 10));
  EXPECT_NEAR(out->getWeather(wdtWind), 3.0f, 0.01f);
  EXPECT_FLOAT_EQ(out->getWeather(wdtMaxT), 20.0f);
}

}  // namespace
}  // namespace vdn
