// One day's weather at a site and what models derive from it: vapour pressure, day length,
// extraterrestrial and net radiation, potential evaporation and the CO2 concentration.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "core/stddate.h"

namespace vdn {

enum TWeatherData : uint8_t {
  wdtMaxT,
  wdtMinT,
  wdtRain,
  wdtSnow,
  wdtRadn,
  wdtVP,
  wdtWind,
  wdtEpan,
  wdtRelH,
  wdtSunH,
  wdtTrMT
};
inline constexpr int WeatherElementCount = 11;

// Bit i = element i.
using TWeatherSet = uint16_t;
inline constexpr TWeatherSet weatherBit(TWeatherData e) {
  return static_cast<TWeatherSet>(1u << e);
}

enum TEvapMethod { emPropnPan, emPenman, emCERES, emPriestley, emFAO };

using TCO2Array = std::array<float, 6>;

class EWeatherHandler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TWeatherHandler {
 public:
  TWeatherHandler();
  virtual ~TWeatherHandler() = default;

  virtual void setToday(int iDay, int iMonth, int iYear);

  float getWeather(TWeatherData e) const {
    if (e == wdtVP && FVPPending) [[unlikely]]
      settleVP();
    return FData[e];
  }
  // getWeather of an element never left to be settled (any but wdtVP).
  float settledWeather(TWeatherData e) const { return FData[e]; }
  void setWeather(TWeatherData e, float value) {
    FData[e] = value;
    FDataKnown[e] = true;
    if (e == wdtVP) FVPPending = false;
  }
  bool bInputKnown(TWeatherData e) const { return FDataKnown[e]; }
  bool bInputKnownSet(TWeatherSet set) const;

  // The vapour pressure of the day's temperatures (and humidity, when known), worked out when
  // it is first read: most runs never ask for it.
  void computeVP() {
    FVPMaxT = FData[wdtMaxT];
    FVPMinT = FData[wdtMinT];
    FVPWithRelH = FDataKnown[wdtRelH];
    FVPRelH = FData[wdtRelH];
    FDataKnown[wdtVP] = true;
    FVPPending = true;
  }
  // The mean over the pairs of saturated VP(T) x RH; the spans must have equal length.
  void computeVP(std::span<const float> temps, std::span<const float> relHums);
  void computeDLandETR(int iDOY, float& fDL0, float& fDLC, float& fETR) const;

  float fDaylength(bool bCivil) const { return bCivil ? FDaylengths[1] : FDaylengths[0]; }
  bool bDaylengthIncreasing() const { return FDayLenIncr; }
  float fExtraT_Radiation() const { return FET_Radn; }
  float fNetRadiation(float fAlbedo) const;
  float fMeanTemp() const;
  float fMeanDayTemp() const {
    if (!FDataKnown[wdtMaxT] || !FDataKnown[wdtMinT]) noMeanDayTemp();
    const double tx = FData[wdtMaxT], tn = FData[wdtMinT];
    return static_cast<float>(tn + (tx - tn) * FDayShare);
  }
  static float fSaturatedVP(float T);
  float fVP_Deficit();
  float fEvaporation(TEvapMethod Method, float fParam1, float fParam2, float fParam3);
  void setCO2Trajectory(const TCO2Array& Coeffs);
  static float fSVPSlope(float T);
  float fPsychroConstant() const;
  float fLatentHeat() const;

  float fCO2_PPM() const {
    if (FCO2Pending) settleCO2();
    return FCO2_Conc;
  }
  TPackedDate Today() const { return FToday; }

  float fLatDegrees() const { return FLatitude; }
  void setLatDegrees(float v) { FLatitude = v; }
  float fLongDegrees() const { return FLongitude; }
  void setLongDegrees(float v) { FLongitude = v; }
  float fElevationM() const { return FElevation; }
  void setElevationM(float v) { FElevation = v; }
  float fSlopeDegrees() const { return FSlope; }
  void setSlopeDegrees(float v) { FSlope = v; }
  float fAspectDegrees() const { return FAspect; }
  void setAspectDegrees(float v) { FAspect = v; }

 protected:
  // setToday of the handler's own values, for a packed date.
  void setTodayDate(TPackedDate d) {
    const auto u = static_cast<std::uint32_t>(FToday);
    const std::uint32_t day = u & 255u, month = (u >> 8) & 255u;
    // The day after the one before within its month: one day further into the year, after the
    // day length kept.
    if (u != 0 && static_cast<std::uint32_t>(d) == u + 1u && day >= 1 && day <= 27 && month >= 1 &&
        month <= 12 && FDoyDate == FToday) [[likely]] {
      FDoyDate = d;
      settleToday(d, ++FDoy, FDaylengths[0]);
    } else {
      setTodayAfterJump(d);
    }
  }

  float FLatitude = 0, FLongitude = 0, FElevation = 0, FSlope = 0, FAspect = 0;
  // The vapour pressure is filled in by a reader when it is pending (settleVP).
  mutable std::array<float, WeatherElementCount> FData{};
  std::array<bool, WeatherElementCount> FDataKnown{};
  std::array<float, 2> FDaylengths{};
  // The daytime share of the temperature range for the civil day length FDaylengths[1].
  double FDayShare = 0;
  bool FDayLenIncr = false;
  float FET_Radn = 0;
  int32_t FCO2_Order = 0;
  TCO2Array FCO2_Coeffs{};
  // The day's concentration of a trajectory that moves is worked out when it is first read:
  // until then FCO2Pending, and FCO2_Conc is that of an earlier day.
  mutable float FCO2_Conc = 0;
  mutable bool FCO2Pending = false;
  TPackedDate FToday = 0;
  // FData[wdtVP] of a pending vapour pressure, once worked out.
  void settleVP() const;
  // While FVPPending, FData[wdtVP] is the vapour pressure of the temperatures and humidity
  // below, as computeVP found them (yesterday's is read as such once the day has moved on).
  mutable bool FVPPending = false;
  bool FVPWithRelH = false;
  float FVPMaxT = 0, FVPMinT = 0, FVPRelH = 0;

 private:
  [[noreturn, gnu::noinline]] static void noMeanDayTemp();
  float cerEvap(float albedo) const;
  // FCO2_Conc of the day FToday from the coefficients.
  void settleCO2() const;
  void computeDayLight(int iDOY, float& fDL0, float& fDLC, float& fETR) const;

  // The day lengths and radiation of each day of the year, kept for the site they were computed
  // for: a run asks for the same days year after year. Filled by const readers, so a handler is
  // used by one thread at a time.
  // With them the daytime share of the temperature range for the civil day length.
  struct DayLight {
    float latitude, slope, aspect;
    float dl0, dlc, etr;
    double share;
    bool known = false;
  };
  mutable std::array<DayLight, 367> FDayLight{};
  // The entry of a day of the year within the table, for the site as it is now.
  const DayLight& dayLightOf(int iDOY) const {
    const DayLight& m = FDayLight[static_cast<std::size_t>(iDOY)];
    if (m.known && m.latitude == FLatitude && m.slope == FSlope && m.aspect == FAspect) [[likely]]
      return m;
    return fillDayLight(iDOY);
  }
  [[gnu::noinline]] const DayLight& fillDayLight(int iDOY) const;
  static double daytimeShare(float dayLength);
  // The handler's values of day d, the doy-th of its year, after a day of day length prev.
  void settleToday(TPackedDate d, int doy, float prev) {
    FToday = d;
    FDataKnown.fill(false);
    if (doy >= 0 && doy < static_cast<int>(FDayLight.size())) [[likely]] {
      const DayLight& m = dayLightOf(doy);
      FDaylengths = {m.dl0, m.dlc};
      FET_Radn = m.etr;
      FDayShare = m.share;
    } else {
      computeDayLight(doy, FDaylengths[0], FDaylengths[1], FET_Radn);
      FDayShare = daytimeShare(FDaylengths[1]);
    }
    FDayLenIncr = FDaylengths[0] > prev;
    // A constant concentration at once; a trajectory's when it is read.
    FCO2Pending = FCO2_Order >= 1;
    if (!FCO2Pending) FCO2_Conc = FCO2_Coeffs[0];
  }
  // setTodayDate of a day that does not follow the one before within its month.
  [[gnu::noinline]] void setTodayAfterJump(TPackedDate d);
  // Of a day that does not follow the one before: the day length of the day before it (that of
  // FDaylengths[0] after it) and the day's day of the year.
  int setDayAfterJump(TPackedDate d);
  // packedDayOfYear(d, true), moved on by one from the date asked before where it can be.
  int dayOfYear(TPackedDate d);
  TPackedDate FDoyDate = 0;
  int FDoy = 0;
};

// stepDay(d) at once for a whole date of the common era (a run steps through its days one by
// one, across the ends of months and years); 0 for any other date.
inline TPackedDate wholeDayAfter(TPackedDate d) {
  const auto u = static_cast<std::uint32_t>(d);
  const std::uint32_t day = u & 255u, month = (u >> 8) & 255u;
  const auto year = static_cast<std::int16_t>(static_cast<std::uint16_t>(u >> 16));
  if (day < 1 || month < 1 || month > 12 || year < 1) return 0;
  if (day < 28) return static_cast<TPackedDate>(u + 1);
  const std::uint32_t last =
      month == 2 ? (isLeap(year) ? 29u : 28u) : 30u + ((month + (month >> 3)) & 1u);
  if (day < last) return static_cast<TPackedDate>(u + 1);
  if (day > last) return 0;
  if (month < 12) return static_cast<TPackedDate>((u & 0xFFFF0000u) + ((month + 1) << 8) + 1u);
  return static_cast<TPackedDate>((u & 0xFFFF0000u) + 0x10000u + 0x101u);
}

// Sunrise hour angle (radians) for a zenith angle, declination and latitude (radians).
double hourAngle(double zenith, double declination, double latitude);
// Ratio of the daily extraterrestrial radiation at latitude 1 to that at latitude 2 (degrees).
double extraTerrRadnRatio(int dayOfYear, double latitude1, double latitude2);

}  // namespace vdn
