/*
 * Tests TWeatherHandler by setting a site (latitude, slope, aspect, elevation) and a day, then
 * reading day length, extraterrestrial radiation, vapour pressure, mean temperatures, evaporation
 * and CO2. Results are checked against formulas written out here (flatSurface, penman) or,
 * exactly, against a fresh handler given the same inputs, so values kept from earlier days or
 * earlier site settings must match newly computed ones. Site setters come before setToday, and
 * weather values are set after it.
 */
#include "weatherhandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace vdn {
namespace {

constexpr double kPi = std::numbers::pi;

// Flat-surface day length and extraterrestrial radiation in the usual textbook form, with a
// solar constant of 1367 W/m2 (4.9212 MJ/m2 an hour): sunset hour angle
// ws = acos(-tan(lat) tan(decl)), N = 24 ws / pi,
// Ra = 24/pi * 4.9212 * dr * (ws sin(lat) sin(decl) + cos(lat) cos(decl) sin(ws)).
// horizonLat, when given, is where the sun sets (a slope facing the equator sees the
// sun rise and set on the horizon of the site itself).
struct Reference {
  // Hours from sunrise to sunset with the sun's centre on the horizon, the same with a zenith of
  // 90.833 degrees, and daily radiation in MJ/m2.
  double dayLength, civilDayLength, radiation;
};

// 1000 is no latitude, so it marks "use latDeg". At latitude 0 tan(lat) is 0, so ws is pi/2 and
// the day is 12 h on any date.
Reference flatSurface(double latDeg, int doy, double horizonLatDeg = 1000) {
  const double lat = latDeg * kPi / 180;
  const double horizon = (horizonLatDeg == 1000 ? latDeg : horizonLatDeg) * kPi / 180;
  // Declination peaks at +23.45 degrees on day 172, where the cosine is 1, and reaches -23.45
  // about half a year later.
  const double decl = 23.45 * kPi / 180 * std::cos(2 * kPi * (doy - 172) / 365.0);
  auto sunset = [&](double zenith) {
    // For zenith pi/2 the cosine is 0, so x reduces to -tan(horizon) tan(decl), the ws formula
    // above.
    const double x = (std::cos(zenith) - std::sin(horizon) * std::sin(decl)) /
                     (std::cos(horizon) * std::cos(decl));
    // Clamps for the poles: x >= 1 means the sun never rises (0), x <= -1 means it never sets
    // (pi). At 78 N on day 172, tan(78)*tan(23.45) is about 2.04, so x is -2.04 and the day is 24
    // h.
    return x >= 1 ? 0.0 : x <= -1 ? kPi : std::acos(x);
  };
  const double ws = sunset(kPi / 2);
  // Earth-sun distance factor, varying the radiation by about 3.3% either way over the year.
  const double dr = 1 + 0.033 * std::cos(2 * kPi * doy / 365.0);
  // The latitude terms use lat while ws comes from horizon, so an equivalent latitude for a slope
  // keeps the site's own sunrise and sunset.
  const double ra =
      24 / kPi * 1367 * 3600 / 1e6 * dr *
      (ws * std::sin(lat) * std::sin(decl) + std::cos(lat) * std::cos(decl) * std::sin(ws));
  return {24 * ws / kPi, 24 * sunset(90.833 * kPi / 180) / kPi, ra};
}

TEST(WeatherHandler, DayLengthAndRadiationOverLatitudesAndSeasons) {
  struct Case {
    const char* what;
    float lat;
    int day, month;
  } cases[] = {
      {"equator, equinox", 0, 21, 3},          {"equator, June solstice", 0, 21, 6},
      {"Melbourne, midwinter", -37.8f, 21, 6}, {"Melbourne, midsummer", -37.8f, 21, 12},
      {"Darwin, spring", -12.4f, 1, 10},       {"Oslo, midsummer", 59.9f, 21, 6},
      {"Arctic, polar day", 78, 21, 6},        {"Arctic, polar night", 78, 21, 12},
      {"Antarctic, polar night", -75, 21, 6},
  };
  for (const auto& c : cases) {
    TWeatherHandler h;
    h.setLatDegrees(c.lat);
    h.setToday(c.day, c.month, 2001);
    // 21 June 2001 is day 172 (151 days through May plus 21), where the reference declination is
    // at its peak.
    const Reference ref = flatSurface(c.lat, packedDayOfYear(packDate(c.day, c.month, 2001), true));
    EXPECT_NEAR(h.fDaylength(false), ref.dayLength, 1e-3) << c.what;
    EXPECT_NEAR(h.fDaylength(true), ref.civilDayLength, 2e-3) << c.what;
    EXPECT_NEAR(h.fExtraT_Radiation(), ref.radiation, 0.01) << c.what;
    // Guards the polar cases, where the unclamped acos argument would fall outside [-1, 1].
    EXPECT_TRUE(std::isfinite(h.fExtraT_Radiation())) << c.what;
  }
  // No latitude is set; 12 h holds on 1 April only at latitude 0, where the declination drops out.
  TWeatherHandler eq;
  eq.setToday(1, 4, 2001);
  EXPECT_NEAR(eq.fDaylength(false), 12.0, 1e-4);
  // A zenith past 90 degrees makes cos(zenith) negative, so x is smaller, ws larger and the day
  // longer.
  EXPECT_GT(eq.fDaylength(true), eq.fDaylength(false));
}

TEST(WeatherHandler, DayLengthTurnsAtTheSolstice) {
  TWeatherHandler south;
  south.setLatDegrees(-35);
  south.setToday(21, 6, 2001);  // day 172: the shortest
  // In the south, day 172's length is below day 171's, so the length is not rising.
  EXPECT_FALSE(south.bDaylengthIncreasing());
  south.setToday(22, 6, 2001);
  EXPECT_TRUE(south.bDaylengthIncreasing());
  TWeatherHandler north;
  north.setLatDegrees(35);
  north.setToday(10, 3, 2001);  // not the day after the last one: the day before is worked out
  EXPECT_TRUE(north.bDaylengthIncreasing());
  north.setToday(20, 12, 2001);
  // Day 354 lies just before the reference declination's minimum, so days in the north are still
  // shortening.
  EXPECT_FALSE(north.bDaylengthIncreasing());
}

// Day lengths and radiation kept from an earlier day of the year are those a handler that never
// saw the day computes, also after the site moves or tilts.
TEST(WeatherHandler, KeptDayLightFollowsTheSite) {
  struct Site {
    float lat, slope, aspect;
  };
  // The last site repeats the first, so values kept for the sites in between must be dropped on
  // return.
  const Site sites[] = {{-35, 0, 0}, {-35, 20, 0}, {60, 0, 0}, {60, 15, 180}, {-35, 0, 0}};
  TWeatherHandler kept;
  // A second year brings the same days of the year back to a handler already holding them.
  for (int year : {2001, 2002}) {
    for (const Site& site : sites) {
      kept.setLatDegrees(site.lat);
      kept.setSlopeDegrees(site.slope);
      kept.setAspectDegrees(site.aspect);
      for (int day : {1, 2, 3, 28}) {
        // Month varies inside day, so almost every step jumps, forward or back, across the year.
        for (int month : {1, 3, 6, 12}) {
          kept.setToday(day, month, year);
          TWeatherHandler fresh;
          fresh.setLatDegrees(site.lat);
          fresh.setSlopeDegrees(site.slope);
          fresh.setAspectDegrees(site.aspect);
          fresh.setToday(day, month, year);
          const std::string where = std::to_string(site.lat) + " " + std::to_string(site.slope) +
                                    " on " + std::to_string(day) + "/" + std::to_string(month);
          // Exact equality: a kept value must be bit for bit the computed one.
          EXPECT_EQ(kept.fDaylength(true), fresh.fDaylength(true)) << where;
          EXPECT_EQ(kept.fDaylength(false), fresh.fDaylength(false)) << where;
          EXPECT_EQ(kept.fExtraT_Radiation(), fresh.fExtraT_Radiation()) << where;
        }
      }
    }
  }
}

// The mean daytime temperature from the share kept for a day length is the one a handler that
// never saw that length computes, day after day over two years at sites far apart.
TEST(WeatherHandler, KeptDaytimeSharesAreThoseOfAFreshHandler) {
  TWeatherHandler kept;
  // -35 comes again after the far sites, so a kept daytime share must follow the latitude back.
  for (float lat : {-35.0f, 0.0f, 52.5f, 70.0f, -35.0f}) {
    kept.setLatDegrees(lat);
    // Every day of a common and a leap year, stepped in turn.
    for (TPackedDate d = packDate(1, 1, 2003); d <= packDate(31, 12, 2004); stepDay(d)) {
      kept.setToday(packedDay(d), packedMonth(d), packedYear(d));
      TWeatherHandler fresh;
      fresh.setLatDegrees(lat);
      fresh.setToday(packedDay(d), packedMonth(d), packedYear(d));
      // The maximum changes each day so that a stale share would give a different mean.
      const float tx = 10 + static_cast<float>(packedDay(d)), tn = -2;
      for (TWeatherHandler* h : {&kept, &fresh}) {
        h->setWeather(wdtMaxT, tx);
        h->setWeather(wdtMinT, tn);
      }
      ASSERT_EQ(kept.fMeanDayTemp(), fresh.fMeanDayTemp()) << lat << " " << dateToText(d);
    }
  }
}

TEST(WeatherHandler, DaysSteppedInTurnReadAsEachDayAlone) {
  // Consecutive days (through month ends, 28 and 29 February, year ends) take the next day and
  // its day of the year from the day before; jumps, repeats and steps back work them out anew.
  std::vector<TPackedDate> days;
  // Crosses 1900, a century year with no 29 February.
  for (TPackedDate d = packDate(20, 12, 1899); d <= packDate(10, 3, 1901); stepDay(d))
    days.push_back(d);
  for (TPackedDate d = packDate(25, 2, 2000); d <= packDate(5, 3, 2000); stepDay(d))
    days.push_back(d);
  // Repeats 5 March, steps back a day, crosses 29 February 2004 and a year end, then jumps
  // centuries back.
  for (TPackedDate d :
       {packDate(5, 3, 2000), packDate(4, 3, 2000), packDate(28, 2, 2004), packDate(29, 2, 2004),
        packDate(1, 3, 2004), packDate(31, 12, 2004), packDate(1, 1, 2005), packDate(2, 1, 2005),
        packDate(27, 1, 2005), packDate(28, 1, 2005), packDate(29, 1, 2005), packDate(15, 6, 1582)})
    days.push_back(d);
  TWeatherHandler kept;
  kept.setLatDegrees(-35);
  for (TPackedDate d : days) {
    kept.setToday(packedDay(d), packedMonth(d), packedYear(d));
    TWeatherHandler fresh;
    fresh.setLatDegrees(-35);
    fresh.setToday(packedDay(d), packedMonth(d), packedYear(d));
    const std::string day = dateToText(d);
    // The rest depends on the date, so a wrong date stops this case at once.
    ASSERT_EQ(kept.Today(), fresh.Today()) << day;
    EXPECT_EQ(kept.fDaylength(false), fresh.fDaylength(false)) << day;
    EXPECT_EQ(kept.fDaylength(true), fresh.fDaylength(true)) << day;
    EXPECT_EQ(kept.fExtraT_Radiation(), fresh.fExtraT_Radiation()) << day;
    EXPECT_EQ(kept.bDaylengthIncreasing(), fresh.bDaylengthIncreasing()) << day;
  }
}

TEST(WeatherHandler, SlopesFacingTheSunGetMore) {
  TWeatherHandler flat, north, south;
  for (auto* h : {&flat, &north, &south}) h->setLatDegrees(-35);
  north.setSlopeDegrees(20);
  // Aspect 0 faces north, toward the equator at 35 S, and 180 faces away.
  north.setAspectDegrees(0);
  south.setSlopeDegrees(20);
  south.setAspectDegrees(180);
  for (auto* h : {&flat, &north, &south}) h->setToday(21, 6, 2001);
  EXPECT_GT(north.fExtraT_Radiation(), flat.fExtraT_Radiation());
  EXPECT_LT(south.fExtraT_Radiation(), flat.fExtraT_Radiation());
  // A 20-degree north-facing slope at 35 S is lit like flat ground at 15 S, between the
  // sunrise and sunset of 35 S.
  EXPECT_NEAR(north.fExtraT_Radiation(), flatSurface(-15, 172, -35).radiation, 0.01);
}

TEST(WeatherHandler, VapourPressure) {
  TWeatherHandler h;
  h.setToday(1, 1, 2001);
  h.setWeather(wdtMaxT, 30);
  h.setWeather(wdtMinT, 12);
  h.computeVP();
  // Saturated vapour pressure in kPa at 12 C, about 1.403; at 30 C it is about 4.243.
  const double svpMin = 0.6108 * std::exp(17.27 * 12 / (12 + 237.3));
  const double svpMax = 0.6108 * std::exp(17.27 * 30 / (30 + 237.3));
  // With no humidity the vapour pressure is taken as saturation at the minimum temperature.
  EXPECT_NEAR(h.getWeather(wdtVP), svpMin, 1e-5) << "without humidity: saturated at the minimum";
  EXPECT_TRUE(h.bInputKnown(wdtVP));
  // The deficit weights saturation 3 to 1 toward the maximum: 0.75*4.243 + 0.25*1.403 = 3.533,
  // less 1.403, is about 2.13 kPa.
  EXPECT_NEAR(h.fVP_Deficit(), 0.75 * svpMax + 0.25 * svpMin - svpMin, 1e-5);
  h.setWeather(wdtRelH, 0.5f);
  h.computeVP();
  // Relative humidity 0.5 scales the weighted saturation: about 0.5*3.533 = 1.77 kPa.
  EXPECT_NEAR(h.getWeather(wdtVP), 0.5 * (0.75 * svpMax + 0.25 * svpMin), 1e-5);
  const float temps[] = {10, 20};
  const float hums[] = {0.9f, 0.4f};
  // Paired temperature and humidity readings are averaged as humidity times saturation at each
  // temperature.
  h.computeVP(temps, hums);
  EXPECT_NEAR(
      h.getWeather(wdtVP),
      (0.9 * 0.6108 * std::exp(17.27 * 10 / 247.3) + 0.4 * 0.6108 * std::exp(17.27 * 20 / 257.3)) /
          2,
      1e-5);
  const float one[] = {1};
  // Arrays of unequal length are rejected with an exception.
  EXPECT_THROW(h.computeVP(temps, one), EWeatherHandler);
  h.setToday(2, 1, 2001);
  EXPECT_FALSE(h.bInputKnown(wdtVP)) << "a new day clears the known flags";
  // weatherBit builds a mask, so both temperatures are tested together.
  EXPECT_FALSE(h.bInputKnownSet(weatherBit(wdtMaxT) | weatherBit(wdtMinT)));
}

// The vapour pressure computed from the day's values is worked out when it is read: whenever
// that is, it is the vapour pressure of the temperatures and humidity computeVP found, until a
// value is written for it or it is computed again.
TEST(WeatherHandler, VapourPressureIsThatOfTheValuesItWasComputedFrom) {
  auto svp = [](float t) { return TWeatherHandler::fSaturatedVP(t); };
  const float dry = svp(12);
  // Built in float with the handler's own function, so the exact comparisons below can hold.
  const float humid = 0.5f * (0.75f * svp(30) + 0.25f * svp(12));
  struct Case {
    const char* what;
    bool withRelH;
    std::function<float(TWeatherHandler&)> read;
    float expected;
    bool known;
  } cases[] = {
      {"the temperatures changed after", false,
       [](TWeatherHandler& h) {
         h.setWeather(wdtMaxT, 5);
         h.setWeather(wdtMinT, -3);
         // Temperatures written after computeVP leave the computed vapour pressure at its 30/12
         // value.
         return h.getWeather(wdtVP);
       },
       dry, true},
      {"the humidity changed after", true,
       [](TWeatherHandler& h) {
         h.setWeather(wdtRelH, 0.9f);
         h.setWeather(wdtMinT, 20);
         return h.getWeather(wdtVP);
       },
       humid, true},
      {"read on the next day, as the day before's", true,
       [](TWeatherHandler& h) {
         // The value stays the day before's, but it no longer counts as known on the new day.
         h.setToday(2, 1, 2001);
         h.setWeather(wdtMinT, 0);
         return h.getWeather(wdtVP);
       },
       humid, false},
      {"a value written over it", false,
       [](TWeatherHandler& h) {
         // A written value takes over from the computed one.
         h.setWeather(wdtVP, 1.25f);
         h.setWeather(wdtMinT, 0);
         return h.getWeather(wdtVP);
       },
       1.25f, true},
      {"computed again after a value was written", false,
       [&](TWeatherHandler& h) {
         h.setWeather(wdtVP, 1.25f);
         h.setWeather(wdtMinT, 3);
         // Computing again with no humidity gives saturation at the new minimum, 3 C.
         h.computeVP();
         return h.getWeather(wdtVP);
       },
       svp(3), true},
      {"read from a copy", true,
       [](TWeatherHandler& h) {
         // The copy keeps the vapour pressure computed before the original changes.
         const TWeatherHandler copy = h;
         h.setWeather(wdtMinT, 0);
         h.computeVP();
         return copy.getWeather(wdtVP);
       },
       humid, true},
      {"read through the deficit", false,
       [](TWeatherHandler& h) {
         h.setWeather(wdtMinT, 8);
         // The deficit uses the current minimum of 8 C but the vapour pressure computed at 12 C.
         return h.fVP_Deficit();
       },
       0.75f * svp(30) + 0.25f * svp(8) - dry, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWeatherHandler h;
    h.setToday(1, 1, 2001);
    h.setWeather(wdtMaxT, 30);
    h.setWeather(wdtMinT, 12);
    if (c.withRelH) h.setWeather(wdtRelH, 0.5f);
    h.computeVP();
    EXPECT_EQ(c.read(h), c.expected);
    EXPECT_EQ(h.bInputKnown(wdtVP), c.known);
  }
}

// The day after a whole date is stepDay's, through the ends of months and of leap and common
// years; a date that is not whole has none.
TEST(WeatherHandler, WholeDayAfterIsTheCalendarsNextDay) {
  int days = 0;
  // Spans 1900 and 2100, which have no 29 February, and the leap year 2000.
  for (TPackedDate d = packDate(1, 1, 1896); d <= packDate(31, 12, 2104); ++days) {
    TPackedDate next = d;
    stepDay(next);
    ASSERT_EQ(wholeDayAfter(d), next) << dateToText(d);
    d = next;
  }
  // The count shows each day was visited exactly once.
  EXPECT_EQ(days, dateDiff(packDate(1, 1, 1896), packDate(31, 12, 2104)) + 1);
  // Day 0, month 0 or 13, year 0 or negative, days past the month's end and the packed value 0 are
  // each not whole, so each gives 0.
  const TPackedDate notWhole[] = {packDate(0, 3, 2001),  packDate(5, 0, 2001),
                                  packDate(5, 13, 2001), packDate(5, 3, 0),
                                  packDate(5, 3, -40),   packDate(30, 2, 2000),
                                  packDate(29, 2, 1900), packDate(31, 4, 2001),
                                  packDate(32, 1, 2001), 0};
  for (const TPackedDate d : notWhole) EXPECT_EQ(wholeDayAfter(d), 0) << d;
}

TEST(WeatherHandler, MeanTemperatures) {
  TWeatherHandler h;
  h.setToday(21, 3, 2001);
  try {
    // No temperatures are set yet, so this must throw before FAIL runs.
    h.fMeanTemp();
    FAIL();
  } catch (const EWeatherHandler& e) {
    EXPECT_STREQ(e.what(), "Weather handler: Mean temperature cannot be calculated");
  }
  EXPECT_THROW(h.fMeanDayTemp(), EWeatherHandler);
  h.setWeather(wdtMaxT, 25);
  h.setWeather(wdtMinT, 5);
  EXPECT_FLOAT_EQ(h.fMeanTemp(), 15);
  // a/d equals 1 + 3.72/d, so the expected value is the minimum plus the range times the mean of
  // sin(pi (t + 0.17)/a) over the d daylight hours.
  const double d = h.fDaylength(true), a = d + 3.72;
  EXPECT_NEAR(
      h.fMeanDayTemp(),
      5 + 20 * (1 + 3.72 / d) * (std::cos(0.17 * kPi / a) - std::cos((d + 0.17) * kPi / a)) / kPi,
      1e-4);
}

TEST(WeatherHandler, PolarNightGivesFiniteResults) {
  TWeatherHandler h;
  h.setLatDegrees(80);
  // At 80 N on day 355, tan(80)*tan(23.45) is about 2.46, so x >= 1 and the day has no sunshine.
  h.setToday(21, 12, 2001);
  EXPECT_EQ(h.fDaylength(false), 0.0f);
  EXPECT_EQ(h.fDaylength(true), 0.0f);
  EXPECT_EQ(h.fExtraT_Radiation(), 0.0f);
  h.setWeather(wdtMaxT, -20);
  h.setWeather(wdtMinT, -30);
  h.setWeather(wdtRadn, 0);
  h.setWeather(wdtVP, 0.05f);
  h.setWeather(wdtWind, 3);
  const float meanDay = h.fMeanDayTemp();
  EXPECT_TRUE(std::isfinite(meanDay));
  // Even with no daylight, the daytime mean must stay between the minimum and maximum.
  EXPECT_GT(meanDay, -30.0f);
  EXPECT_LT(meanDay, -20.0f);
  EXPECT_TRUE(std::isfinite(h.fNetRadiation(0.23f)));
  EXPECT_TRUE(std::isfinite(h.fEvaporation(emPenman, 0, 0, 0)));
  EXPECT_TRUE(std::isfinite(h.fEvaporation(emPriestley, 0, 0, 0)));
  // Both latitudes have no radiation that day, so the ratio is 0 over 0 and must still come out
  // finite.
  EXPECT_TRUE(std::isfinite(extraTerrRadnRatio(355, 80, 85)));
}

// Penman-Monteith over a crop, written out from its definition.
double penman(double tx, double tn, double radn, double vp, double u, double elev, double etr,
              double albedo, double h, double rsurf) {
  const double t = (tx + tn) / 2;
  auto svp = [](double x) { return 0.6108 * std::exp(17.27 * x / (x + 237.3)); };
  // Slope of the saturation curve at the mean temperature.
  const double delta = 4098.171 * svp(t) / ((t + 237.3) * (t + 237.3));
  // Psychrometric constant from a pressure that falls with elevation.
  const double gamma = 0.000665 * 101.3 * std::pow(1 - 0.0065 * elev / 293.15, 5.26);
  const double lambda = 2.501 - 0.002361 * t;
  // Measured radiation against a clear-sky value that rises with elevation, capped at 1.
  const double ratio = std::min(radn / (etr * (0.75 + 0.00002 * elev)), 1.0);
  // Net radiation: absorbed shortwave less longwave loss, which shrinks with humidity and cloud.
  const double rn =
      radn * (1 - albedo) - 4.903e-9 * (std::pow(tx + 273.15, 4) + std::pow(tn + 273.15, 4)) / 2 *
                                (0.34 - 0.14 * std::sqrt(vp)) * (1.35 * ratio - 0.35);
  // Displacement height and roughness lengths for momentum and heat, from crop height h.
  const double d = 2 * h / 3, zom = 0.123 * h, zoh = 0.1 * zom;
  // Aerodynamic resistance for wind measured at 2 m, converted from seconds to days by 86400, as
  // is rs below.
  const double ra = std::log((2 - d) / zom) * std::log((2 - d) / zoh) / (0.41 * 0.41 * u) / 86400;
  const double rs = rsurf / 86400;
  const double vpd = 0.75 * svp(tx) + 0.25 * svp(tn) - vp;
  const double rhoCp = gamma * 0.622 * lambda / (0.287 * 1.01 * (t + 273.15));
  // Dividing by the latent heat turns MJ/m2 into mm of water.
  return (delta * rn + rhoCp * vpd / ra) / (delta + gamma * (1 + rs / ra)) / lambda;
}

TEST(WeatherHandler, EvaporationMethods) {
  TWeatherHandler h;
  h.setLatDegrees(-35);
  h.setElevationM(300);
  h.setToday(15, 1, 2001);
  // With no weather set, each method throws.
  try {
    h.fEvaporation(emPenman, 0, 0, 0);
    FAIL();
  } catch (const EWeatherHandler& e) {
    EXPECT_STREQ(e.what(), "Weather handler: Penman-Monteith evaporation cannot be calculated");
  }
  EXPECT_THROW(h.fEvaporation(emCERES, 0, 0, 0), EWeatherHandler);
  EXPECT_THROW(h.fEvaporation(emPriestley, 0, 0, 0), EWeatherHandler);
  EXPECT_THROW(h.fEvaporation(emFAO, 0, 0, 0), EWeatherHandler);
  // A method value outside the named ones gives 0 and does not throw.
  EXPECT_EQ(h.fEvaporation(static_cast<TEvapMethod>(7), 0, 0, 0), 0.0f);
  h.setWeather(wdtMaxT, 31);
  h.setWeather(wdtMinT, 14);
  h.setWeather(wdtRadn, 28);
  h.setWeather(wdtVP, 1.4f);
  h.setWeather(wdtWind, 2.5f);
  const double etr = h.fExtraT_Radiation();
  // Zero arguments mean albedo 0.23, crop height 0.12 and surface resistance 70.
  EXPECT_NEAR(h.fEvaporation(emPenman, 0, 0, 0),
              penman(31, 14, 28, 1.4, 2.5, 300, etr, 0.23, 0.12, 70), 1e-3);
  EXPECT_NEAR(h.fEvaporation(emPenman, 0.2f, 0.5f, 40),
              penman(31, 14, 28, 1.4, 2.5, 300, etr, 0.2, 0.5, 40), 1e-3);
  // 23.8846 converts MJ/m2 to cal/cm2. With 31 and 14 C: 668.77 * 0.0001619 * 53.2 * 1.1 is about
  // 6.34 mm.
  const double ceres =
      28 * 23.8846 * (0.000204 - 0.000183 * 0.23) * (0.6 * 31 + 0.4 * 14 + 29) * 1.1;
  EXPECT_NEAR(h.fEvaporation(emCERES, 0, 0, 0), ceres, 1e-3) << "0 means the default albedo";
  h.setWeather(wdtEpan, 10);
  // The pan reading is scaled by 0.8.
  EXPECT_NEAR(h.fEvaporation(emPropnPan, 0, 0, 0), 8.0, 1e-5);
  h.setWeather(wdtEpan, 18.75f);  // 15 mm at 0.8
  // 18.75 * 0.8 = 15 exceeds the CERES 6.34, so the cap gives 6.34.
  EXPECT_NEAR(h.fEvaporation(emPropnPan, 0, 0, 0), std::min(15.0, ceres), 1e-3);
  // A cool day: the CERES factor drops and caps the pan estimate.
  h.setWeather(wdtMaxT, 3);
  h.setWeather(wdtMinT, -2);
  // 668.77 * 0.0001619 * 30 * 0.01 * exp(4.14) is about 2.04 mm.
  const double cool = 28 * 23.8846 * (0.000204 - 0.000183 * 0.23) * (0.6 * 3 + 0.4 * -2 + 29) *
                      0.01 * std::exp(0.18 * 23);
  EXPECT_NEAR(h.fEvaporation(emPropnPan, 0, 0, 0), cool, 1e-3);
  EXPECT_LT(cool, 15.0);
}

TEST(WeatherHandler, ZeroWindStaysFinite) {
  TWeatherHandler h;
  h.setToday(15, 1, 2001);
  h.setWeather(wdtMaxT, 28);
  h.setWeather(wdtMinT, 12);
  h.setWeather(wdtRadn, 25);
  h.setWeather(wdtVP, 1.2f);
  h.setWeather(wdtWind, 0);
  const float pm = h.fEvaporation(emPenman, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(pm));
  // The reference takes wind 0.5, showing still air is raised to 0.5 before the resistance is
  // formed.
  EXPECT_NEAR(pm, penman(28, 12, 25, 1.2, 0.5, 0, h.fExtraT_Radiation(), 0.23, 0.12, 70), 1e-3)
      << "still air counts as the lowest wind the form allows";
  const float fao = h.fEvaporation(emFAO, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(fao));
  EXPECT_GT(fao, 0.0f);
}

TEST(WeatherHandler, CarbonDioxideTrajectory) {
  TWeatherHandler h;
  h.setToday(1, 1, 2002);
  // With no trajectory set the concentration is 350.
  EXPECT_FLOAT_EQ(h.fCO2_PPM(), 350);
  h.setCO2Trajectory({350, 2, 0, 0, 0, 0});
  // setToday is called again because new coefficients take effect from the next day set.
  h.setToday(1, 1, 2002);
  // 1 Jan 2002 gives 365/365.25 years, so time runs from 1 Jan 2001; the second coefficient is per
  // year.
  EXPECT_NEAR(h.fCO2_PPM(), 350 + 2 * 365 / 365.25, 1e-4);
  h.setCO2Trajectory({340, 0, 0.5f, 0, 0, 0});
  // 2004 and 2008 are leap years: 3650 + 2 = 3652 days, and the third coefficient multiplies t
  // squared.
  h.setToday(1, 1, 2011);  // 3652 days on
  const double t = 3652 / 365.25;
  EXPECT_NEAR(h.fCO2_PPM(), 340 + 0.5 * t * t, 1e-3);
  h.setCO2Trajectory({0, 0, 0, 0, 0, 0});
  h.setToday(2, 1, 2011);
  EXPECT_EQ(h.fCO2_PPM(), 0.0f);
  // New coefficients change the concentration from the next day on, whether or not the day's
  // concentration was read before they came.
  for (const bool readFirst : {false, true}) {
    TWeatherHandler k;
    k.setCO2Trajectory({350, 2, 0, 0, 0, 0});
    k.setToday(1, 1, 2002);
    if (readFirst) {
      EXPECT_NEAR(k.fCO2_PPM(), 350 + 2 * 365 / 365.25, 1e-4);
    }
    k.setCO2Trajectory({300, 0, 0, 0, 0, 0});
    // Same day, so the concentration is still from the old coefficients.
    EXPECT_NEAR(k.fCO2_PPM(), 350 + 2 * 365 / 365.25, 1e-4) << readFirst;
    k.setToday(2, 1, 2002);
    EXPECT_EQ(k.fCO2_PPM(), 300.0f) << readFirst;
    k.setCO2Trajectory({350, 0, 0, 0, 0, 1});
    k.setToday(1, 1, 2003);
    k.setToday(1, 1, 2001);  // a day whose concentration is read is worked out for that day
    // At t = 0 the expected value is the base of 350 alone.
    EXPECT_FLOAT_EQ(k.fCO2_PPM(), 350.0f) << readFirst;
  }
}

TEST(WeatherHandler, RadiationRatioBetweenLatitudes) {
  // Equal latitudes give a ratio of exactly 1.
  EXPECT_NEAR(extraTerrRadnRatio(172, -20, -20), 1.0, 1e-12);
  const double r = extraTerrRadnRatio(172, -10, -40);
  EXPECT_NEAR(r, flatSurface(-10, 172).radiation / flatSurface(-40, 172).radiation, 1e-3);
  EXPECT_NEAR(hourAngle(kPi / 2, 0, 0), kPi / 2, 1e-12);
  // x = -tan(0.4)*tan(-1.4), about 2.45, is at least 1, so the clamp gives 0; in the next line the
  // sign flips and the clamp gives pi.
  EXPECT_EQ(hourAngle(kPi / 2, 0.4, -1.4), 0.0);
  EXPECT_EQ(hourAngle(kPi / 2, 0.4, 1.4), kPi);
}

}  // namespace
}  // namespace vdn
