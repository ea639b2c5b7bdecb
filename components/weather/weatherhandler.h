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

  float getWeather(TWeatherData e) const { return FData[e]; }
  void setWeather(TWeatherData e, float value) {
    FData[e] = value;
    FDataKnown[e] = true;
  }
  bool bInputKnown(TWeatherData e) const { return FDataKnown[e]; }
  bool bInputKnownSet(TWeatherSet set) const;

  void computeVP();
  // The mean over the pairs of saturated VP(T) x RH; the spans must have equal length.
  void computeVP(std::span<const float> temps, std::span<const float> relHums);
  void computeDLandETR(int iDOY, float& fDL0, float& fDLC, float& fETR) const;

  float fDaylength(bool bCivil) const { return bCivil ? FDaylengths[1] : FDaylengths[0]; }
  bool bDaylengthIncreasing() const { return FDayLenIncr; }
  float fExtraT_Radiation() const { return FET_Radn; }
  float fNetRadiation(float fAlbedo) const;
  float fMeanTemp() const;
  float fMeanDayTemp() const;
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
  void setTodayDate(TPackedDate d);

  float FLatitude = 0, FLongitude = 0, FElevation = 0, FSlope = 0, FAspect = 0;
  std::array<float, WeatherElementCount> FData{};
  std::array<bool, WeatherElementCount> FDataKnown{};
  std::array<float, 2> FDaylengths{};
  bool FDayLenIncr = false;
  float FET_Radn = 0;
  int32_t FCO2_Order = 0;
  TCO2Array FCO2_Coeffs{};
  // The day's concentration of a trajectory that moves is worked out when it is first read:
  // until then FCO2Pending, and FCO2_Conc is that of an earlier day.
  mutable float FCO2_Conc = 0;
  mutable bool FCO2Pending = false;
  TPackedDate FToday = 0;

 private:
  float cerEvap(float albedo) const;
  // FCO2_Conc of the day FToday from the coefficients.
  void settleCO2() const;
  void computeDayLight(int iDOY, float& fDL0, float& fDLC, float& fETR) const;

  // The day lengths and radiation of each day of the year, kept for the site they were computed
  // for: a run asks for the same days year after year. Filled by const readers, so a handler is
  // used by one thread at a time.
  struct DayLight {
    float latitude, slope, aspect;
    float dl0, dlc, etr;
    bool known = false;
  };
  mutable std::array<DayLight, 367> FDayLight{};
  // The daytime share of the temperature range for a day length, kept by the length's bits: a
  // run meets the same few hundred day lengths year after year.
  struct DayShare {
    float dayLength;
    double share;
    bool known = false;
  };
  mutable std::array<DayShare, 1024> FDayShares{};
  double daytimeShare(float dayLength) const;
  // packedDayOfYear(d, true), moved on by one from the date asked before where it can be.
  int dayOfYear(TPackedDate d);
  TPackedDate FDoyDate = 0;
  int FDoy = 0;
};

// Sunrise hour angle (radians) for a zenith angle, declination and latitude (radians).
double hourAngle(double zenith, double declination, double latitude);
// Ratio of the daily extraterrestrial radiation at latitude 1 to that at latitude 2 (degrees).
double extraTerrRadnRatio(int dayOfYear, double latitude1, double latitude2);

}  // namespace vdn
