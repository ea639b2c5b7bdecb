/*
 * Computes the weather handler's derived quantities: day length and extraterrestrial radiation for
 * a latitude, slope and aspect, vapour pressure and its deficit, net radiation, several
 * evaporation methods, and a CO2 concentration from a polynomial trajectory. Day of year is
 * tracked step by step: dayOfYear and setDayAfterJump remember the last date, so consecutive days
 * within a month are counted forward without going back to the calendar. Vapour pressure and CO2
 * are settled from pending flags on mutable state. Per-day sun geometry can be kept in FDayLight,
 * which fillDayLight fills. The evaporation methods check their inputs are known and raise
 * EWeatherHandler when they are not.
 */
#include "weatherhandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vdn {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kCivilZenith = 1.5853349;
constexpr double kHourRadians = kPi / 12.0;
// Below this a day length counts as none (polar night).
constexpr double kNoDay = 1e-6;
// The aerodynamic resistance grows without bound as the wind drops; the usual lower limit
// for wind at 2 m keeps it finite.
constexpr double kMinPenmanWind = 0.5;

// Solar declination in radians, a cosine of the distance from day 172: highest at day 172 and
// lowest half a year later.
double declination(int doy) { return 0.40928 * std::cos((doy - 172) * 2.0 * kPi / 365.0); }

struct Defaults {
  float p1, p2, p3;
};
// Indexed by TEvapMethod, so the rows must stay in the enum's order. A zero parameter passed to
// fEvaporation takes its row's value.
constexpr Defaults kEvapDefaults[] = {
    {0.8f, 0, 0},        // emPropnPan: pan coefficient
    {0.23f, 0.12f, 70},  // emPenman: albedo, crop height, surface resistance
    {0.23f, 0, 0},       // emCERES: albedo
    {0.23f, 1.26f, 0},   // emPriestley: albedo, alpha
    {0.23f, 1.0f, 0},    // emFAO: albedo, crop factor
};

}  // namespace

// The hour angle in radians at which the sun reaches the given zenith angle. It is pi when the sun
// never goes beyond that angle and 0 when it never comes within it. When the cosine product is
// near zero, as at a pole, the numerator's sign alone decides.
double hourAngle(double zenith, double decl, double lat) {
  const double num = std::cos(zenith) - std::sin(lat) * std::sin(decl);
  const double den = std::cos(lat) * std::cos(decl);
  double x;
  if (std::fabs(den) < 1e-12)
    x = std::fabs(num) < 1e-12 ? 0.0 : (num > 0 ? 1.0 : -1.0);
  else
    x = num / den;
  if (x <= -1.0) return kPi;
  if (x >= 1.0) return 0.0;
  return std::acos(x);
}

// The ratio of daily extraterrestrial radiation at latitude1 to that at latitude2 on the same day.
// Each comes from its own sunrise hour angle, and the shared constant factor cancels.
double extraTerrRadnRatio(int dayOfYear, double latitude1, double latitude2) {
  const double d = declination(dayOfYear);
  const double l1 = latitude1 * kDegToRad, l2 = latitude2 * kDegToRad;
  const double h1 = hourAngle(kPi / 2, d, l1), h2 = hourAngle(kPi / 2, d, l2);
  const double below = h2 * std::sin(d) * std::sin(l2) + std::sin(h2) * std::cos(d) * std::cos(l2);
  const double above = h1 * std::sin(d) * std::sin(l1) + std::sin(h1) * std::cos(d) * std::cos(l1);
  // No sun at all at latitude 2: there is nothing to compare with.
  if (std::fabs(below) < 1e-12) return above > 1e-12 ? 0.0 : 1.0;
  return above / below;
}

// The day share starts as that of a day of no length, and CO2 starts flat at the constant
// coefficient.
TWeatherHandler::TWeatherHandler() : FDayShare(daytimeShare(0)) {
  FCO2_Coeffs[0] = 350;
  FCO2_Conc = 350;
}

bool TWeatherHandler::bInputKnownSet(TWeatherSet set) const {
  // True only when every element whose bit is set is known; an empty set always gives true.
  for (int i = 0; i < WeatherElementCount; ++i)
    if ((set >> i) & 1u && !FDataKnown[i]) return false;
  return true;
}

namespace {

// The day of a whole date before the 28th of its month moves on within the month; stepDay for
// the others.
TPackedDate dayAfter(TPackedDate d) {
  // 15 March moves to 16 March by adding 1 to the packed value. Day 28 or later, or an odd day or
  // month field, goes through stepDay, which handles month and year ends.
  const auto u = static_cast<std::uint32_t>(d);
  const std::uint32_t day = u & 255u, month = (u >> 8) & 255u;
  if (day >= 1 && day <= 27 && month >= 1 && month <= 12) return static_cast<TPackedDate>(u + 1);
  stepDay(d);
  return d;
}

}  // namespace

int TWeatherHandler::dayOfYear(TPackedDate d) {
  // The day after the one before within its month: one day further into the year.
  const auto u = static_cast<std::uint32_t>(d);
  const std::uint32_t day = u & 255u, month = (u >> 8) & 255u;
  // After 10 March counted as day 69, 11 March becomes 70 with no calendar call. The day >= 2 test
  // keeps the increment within one month, and FDoyDate 0 means nothing has been counted yet.
  if (FDoyDate != 0 && u == static_cast<std::uint32_t>(FDoyDate) + 1u && day >= 2 && month >= 1 &&
      month <= 12) {
    ++FDoy;
  } else {
    FDoy = packedDayOfYear(d, true);
  }
  FDoyDate = d;
  return FDoy;
}

void TWeatherHandler::setToday(int iDay, int iMonth, int iYear) {
  setTodayDate(packDate(iDay, iMonth, iYear));
}

void TWeatherHandler::setTodayAfterJump(TPackedDate d) {
  // When today's day of year was the last one counted and d is its whole next day, FDoy is
  // recomputed from the calendar; otherwise setDayAfterJump brings the day and its radiation up to
  // date. Either way settleToday receives the date, its day of year and the stored day length.
  if (FDoyDate == FToday && d != 0 && d == wholeDayAfter(FToday)) {
    // Into the next month: a new year starts again.
    FDoyDate = d;
    settleToday(d, FDoy = packedDayOfYear(d, true), FDaylengths[0]);
    return;
  }
  const int doy = setDayAfterJump(d);
  settleToday(d, doy, FDaylengths[0]);
}

int TWeatherHandler::setDayAfterJump(TPackedDate d) {
  TPackedDate next = FToday;
  if (FToday != 0) next = dayAfter(next);
  // Day length and extraterrestrial radiation are recomputed only when nothing is set yet or d is
  // not the day after FToday. They are computed for the new FToday.
  if (FToday == 0 || d != next) {
    FToday = shiftDate(d, -1, 0, 0);
    float etr = 0;
    computeDLandETR(packedDayOfYear(FToday, true), FDaylengths[0], FDaylengths[1], etr);
    FET_Radn = etr;
  }
  return dayOfYear(d);
}

void TWeatherHandler::settleCO2() const {
  // t is in years of 365.25 days from 1 January 2001, and the concentration is the polynomial in t
  // up to FCO2_Order. Coefficients 350 and 2 give 370 ten years on.
  const double t = dateDiff(packDate(1, 1, 2001), FToday) / 365.25;
  double conc = FCO2_Coeffs[0];
  for (int i = 1; i <= FCO2_Order; ++i) conc += FCO2_Coeffs[i] * std::pow(t, i);
  FCO2_Conc = static_cast<float>(conc);
  FCO2Pending = false;
}

void TWeatherHandler::computeDLandETR(int iDOY, float& fDL0, float& fDLC, float& fETR) const {
  // Days outside the cache's range are computed directly; the rest come from dayLightOf.
  if (iDOY < 0 || iDOY >= static_cast<int>(FDayLight.size())) {
    computeDayLight(iDOY, fDL0, fDLC, fETR);
    return;
  }
  const DayLight& m = dayLightOf(iDOY);
  fDL0 = m.dl0;
  fDLC = m.dlc;
  fETR = m.etr;
}

const TWeatherHandler::DayLight& TWeatherHandler::fillDayLight(int iDOY) const {
  // Fills one cache slot and records the latitude, slope and aspect it was computed for.
  DayLight& m = FDayLight[static_cast<std::size_t>(iDOY)];
  computeDayLight(iDOY, m.dl0, m.dlc, m.etr);
  m.share = daytimeShare(m.dlc);
  m.latitude = FLatitude;
  m.slope = FSlope;
  m.aspect = FAspect;
  m.known = true;
  return m;
}

// The sloped surface is treated as level ground at an equivalent latitude phi2, with its hour
// angles shifted by r. The daylit window is where the sun is above the horizon both at the site
// and on the surface; it is measured once at kCivilZenith for fDLC and once at the horizon for
// fDL0.
void TWeatherHandler::computeDayLight(int iDOY, float& fDL0, float& fDLC, float& fETR) const {
  const double phi = FLatitude * kDegToRad;
  const double beta = FSlope * kDegToRad;
  const double alpha = FAspect * kDegToRad;
  const double delta = declination(iDOY);
  const double c =
      std::cos(beta) * std::cos(phi) - std::cos(alpha) * std::sin(beta) * std::sin(phi);
  const double sa = std::sin(beta) * std::sin(alpha);
  // Near c = 0 the arctangent's limit is used: plus or minus pi/2 by the sign of sa, or 0 for a
  // flat surface.
  const double r = std::fabs(c) < 1e-8 ? (sa > 0   ? 1
                                          : sa < 0 ? -1
                                                   : 0) *
                                             kPi / 2
                                       : std::atan(sa / c);
  // The clamp keeps rounding from pushing asin's argument past 1 and giving NaN.
  const double phi2 = std::asin(
      std::clamp(std::sin(beta) * std::cos(alpha) * std::cos(phi) + std::cos(beta) * std::sin(phi),
                 -1.0, 1.0));
  double t = 0, w = 0;
  for (const double z : {kCivilZenith, kPi / 2}) {
    const double u = hourAngle(z, delta, phi);
    const double v = hourAngle(z, delta, phi2);
    t = std::min(u, v - r);
    w = std::max(-u, -v - r);
    // A surface the sun never reaches has no day rather than a negative one.
    if (t < w) t = w;
    // Hour angle becomes hours at pi/12 radians per hour, so a t - w of pi gives 12 hours.
    const float len = static_cast<float>((t - w) / kHourRadians);
    if (z == kCivilZenith)
      fDLC = len;
    else
      fDL0 = len;
  }
  // Uses t and w from the loop's last pass, the horizon one, so the radiation is integrated only
  // over the sunlit window. The first factor varies over the year with day of year.
  fETR = static_cast<float>(
      (1 + 0.033 * std::cos(iDOY * 2 * kPi / 365)) * 4.9212 *
      (fDL0 * std::sin(delta) * std::sin(phi2) +
       (std::sin(r + t) - std::sin(r + w)) / kHourRadians * std::cos(delta) * std::cos(phi2)));
}

float TWeatherHandler::fSaturatedVP(float T) {
  return 0.6108f * std::exp(17.27f * T / (T + 237.3f));
}

float TWeatherHandler::fSVPSlope(float T) {
  return 4098.171f * fSaturatedVP(T) / ((T + 237.3f) * (T + 237.3f));
}

float TWeatherHandler::fPsychroConstant() const {
  // Falls with elevation through the pressure term. At elevation 0 it is 0.000665 times 101.3.
  return static_cast<float>(0.000665 * 101.3 * std::pow(1 - 0.0065 * FElevation / 293.15, 5.26));
}

float TWeatherHandler::fLatentHeat() const { return 2.501f - 0.002361f * fMeanTemp(); }

void TWeatherHandler::settleVP() const {
  // With relative humidity, saturation at maximum and minimum temperature is weighted 3:1 and
  // scaled by it. Without it, the value is saturation at the minimum temperature.
  FData[wdtVP] = FVPWithRelH
                     ? FVPRelH * (0.75f * fSaturatedVP(FVPMaxT) + 0.25f * fSaturatedVP(FVPMinT))
                     : fSaturatedVP(FVPMinT);
  FVPPending = false;
}

void TWeatherHandler::computeVP(std::span<const float> temps, std::span<const float> relHums) {
  // Averages saturated pressure times relative humidity over the paired readings. Lists of
  // different length, or empty ones, raise before anything is set.
  if (temps.size() != relHums.size() || temps.empty())
    throw EWeatherHandler("Weather handler: temperature and humidity lists differ in length");
  double sum = 0;
  for (size_t i = 0; i < temps.size(); ++i) sum += fSaturatedVP(temps[i]) * relHums[i];
  setWeather(wdtVP, static_cast<float>(sum / temps.size()));
}

float TWeatherHandler::fVP_Deficit() {
  // Computes vapour pressure first when it is unknown. The saturated part uses the same 3:1
  // weighting of maximum and minimum as settleVP.
  if (!FDataKnown[wdtVP]) computeVP();
  return 0.75f * fSaturatedVP(FData[wdtMaxT]) + 0.25f * fSaturatedVP(FData[wdtMinT]) -
         getWeather(wdtVP);
}

float TWeatherHandler::fMeanTemp() const {
  if (!FDataKnown[wdtMaxT] || !FDataKnown[wdtMinT])
    throw EWeatherHandler("Weather handler: Mean temperature cannot be calculated");
  return (FData[wdtMaxT] + FData[wdtMinT]) / 2;
}

void TWeatherHandler::noMeanDayTemp() {
  throw EWeatherHandler("Weather handler: Mean daytime temperature cannot be calculated");
}

double TWeatherHandler::daytimeShare(float dayLength) {
  const double d = dayLength;
  const double a = d + 3.72;
  // The limit of the expression as the day shrinks to nothing.
  if (d < kNoDay) return std::sin(0.17 * kPi / 3.72);
  return (1 + 3.72 / d) * (std::cos(0.17 * kPi / a) - std::cos((d + 0.17) * kPi / a)) / kPi;
}

float TWeatherHandler::fNetRadiation(float fAlbedo) const {
  // Net shortwave radiation less a longwave loss that is scaled by humidity and by cloudiness, the
  // ratio of measured to clear-sky radiation capped at 1.
  const double radn = FData[wdtRadn];
  const double clearSky = FET_Radn * (0.75 + 0.00002 * FElevation);
  // Without extraterrestrial radiation (polar night) the cloudiness ratio is unknown;
  // its cap stands in for it.
  const double ratio = clearSky > 0 ? std::min(radn / clearSky, 1.0) : 1.0;
  const double tx = FData[wdtMaxT] + 273.15, tn = FData[wdtMinT] + 273.15;
  const double vp = std::max<double>(getWeather(wdtVP), 0.0);
  const double loss = 4.903e-9 * (std::pow(tx, 4) + std::pow(tn, 4)) / 2 *
                      (0.34 - 0.14 * std::sqrt(vp)) * (1.35 * ratio - 0.35);
  return static_cast<float>(radn * (1 - fAlbedo) - loss);
}

float TWeatherHandler::cerEvap(float albedo) const {
  // Equilibrium evaporation from radiation, albedo and a 0.6/0.4 weighted temperature. It is
  // multiplied by a factor that rises with maximum temperature above 35 and falls steeply below 5.
  const double tx = FData[wdtMaxT], tn = FData[wdtMinT];
  const double eeq =
      FData[wdtRadn] * 23.8846 * (0.000204 - 0.000183 * albedo) * (0.6 * tx + 0.4 * tn + 29);
  const double factor =
      tx >= 5 ? 1.1 + 0.05 * std::max(tx - 35, 0.0) : 0.01 * std::exp(0.18 * (tx + 20));
  return static_cast<float>(eeq * factor);
}

float TWeatherHandler::fEvaporation(TEvapMethod Method, float p1, float p2, float p3) {
  // A method outside the table's range gives 0. Zero parameters take the method's defaults, so an
  // explicit zero cannot be passed.
  if (Method < emPropnPan || Method > emFAO) return 0;
  const Defaults& def = kEvapDefaults[Method];
  if (p1 == 0) p1 = def.p1;
  if (p2 == 0) p2 = def.p2;
  if (p3 == 0) p3 = def.p3;
  const TWeatherSet core = weatherBit(wdtMaxT) | weatherBit(wdtMinT) | weatherBit(wdtRadn);
  switch (Method) {
    case emPropnPan: {
      // Pan evaporation times the pan coefficient; values of 12 or more are capped by the CERES
      // estimate at albedo 0.23. This branch checks no inputs.
      float e = FData[wdtEpan] * p1;
      if (e >= 12) e = std::min(e, cerEvap(0.23f));
      return e;
    }
    case emCERES:
      if (!bInputKnownSet(core))
        throw EWeatherHandler("Weather handler: CERES evaporation cannot be calculated");
      return cerEvap(p1);
    case emPriestley: {
      if (!bInputKnownSet(core | weatherBit(wdtVP)))
        throw EWeatherHandler("Weather handler: Priestley-Taylor evaporation cannot be calculated");
      const double t = fMeanTemp();
      const double delta = fSVPSlope(static_cast<float>(t));
      const double gamma = fPsychroConstant();
      return static_cast<float>(p2 * delta / (delta + gamma) * fNetRadiation(p1) / fLatentHeat());
    }
    case emFAO: {
      if (!bInputKnownSet(core | weatherBit(wdtVP) | weatherBit(wdtWind)))
        throw EWeatherHandler("Weather handler: Reference evaporation cannot be calculated");
      const double t = fMeanTemp();
      const double delta = fSVPSlope(static_cast<float>(t));
      const double gamma = fPsychroConstant();
      const double u = FData[wdtWind];
      const double vpd = fVP_Deficit();
      return static_cast<float>(
          p2 * (0.408 * delta * fNetRadiation(p1) + gamma * 900 / (t + 273.15) * u * vpd) /
          (delta + gamma * (1 + 0.34 * u)));
    }
    case emPenman: {
      if (!bInputKnownSet(core | weatherBit(wdtVP) | weatherBit(wdtWind)))
        throw EWeatherHandler("Weather handler: Penman-Monteith evaporation cannot be calculated");
      const double t = fMeanTemp();
      const double delta = fSVPSlope(static_cast<float>(t));
      const double gamma = fPsychroConstant();
      const double lambda = fLatentHeat();
      // Crop height is kept at 0.005 or more so the logarithms below stay finite. Displacement and
      // roughness lengths follow from it.
      const double h = std::max<double>(p2, 0.005);
      const double d = 2 * h / 3;
      const double zom = 0.123 * h;
      const double zoh = 0.1 * zom;
      const double u = std::max<double>(FData[wdtWind], kMinPenmanWind);
      double ra = std::log((2 - d) / zom) * std::log((2 - d) / zoh) / (0.41 * 0.41 * u);
      // Both resistances are divided by 86400 seconds per day to match the daily radiation terms.
      ra /= 86400;
      const double rs = p3 / 86400.0;
      const double rhoCp = gamma * 0.622 * lambda / (0.287 * 1.01 * (t + 273.15));
      const double vpd = fVP_Deficit();
      return static_cast<float>((delta * fNetRadiation(p1) + rhoCp * vpd / ra) /
                                (delta + gamma * (1 + rs / ra)) / lambda);
    }
  }
  return 0;
}

void TWeatherHandler::setCO2Trajectory(const TCO2Array& Coeffs) {
  // The day's concentration stays that of the coefficients it was set with.
  if (FCO2Pending) settleCO2();
  // The order is the highest index from 1 to 5 with a nonzero coefficient, so {350, 2, 0, 0, 0, 0}
  // gives order 1. Coefficients above the order are stored as zero.
  FCO2_Order = 0;
  for (int i = 5; i >= 1; --i)
    if (Coeffs[i] != 0) {
      FCO2_Order = i;
      break;
    }
  FCO2_Coeffs.fill(0);
  for (int i = 0; i <= FCO2_Order; ++i) FCO2_Coeffs[i] = Coeffs[i];
}

}  // namespace vdn
