// The weather of a farm system: a locality of a locality set file, the folders of the weather
// database and of custom weather files, the locality's position and data period, and an optional
// CO2 trajectory. The locality's facts are read from the set through the weather data library.
#pragma once

#include "farmsystem/gobject.h"

#include <array>
#include <string>
#include <string_view>

namespace vdn {

// CO2 trajectory coefficients as the weather environment carries them.
using TCO2Array = std::array<float, 6>;

class TGWeather : public TSownfieldObject {
 public:
  TGWeather();

  std::string Location() const { return getStrValue(field("location")); }
  void setLocation(std::string_view s);
  std::string LocSetFile() const { return getStrValue(field("locsetfile")); }
  void setLocSetFile(std::string_view s);
  std::string WeatherDB() const { return getStrValue(field("wtrpath")); }
  void setWeatherDB(std::string_view s);
  std::string AuxWeatherPath() const { return getStrValue(field("custom_wtrpath")); }
  void setAuxWeatherPath(std::string_view s);
  int Created() const { return static_cast<int>(getIntValue(field("created"))); }
  void setCreated(int d) { setIntValue(field("created"), d); }
  int Start() const { return static_cast<int>(getIntValue(field("start"))); }
  void setStart(int d) { setIntValue(field("start"), d); }
  int Finish() const { return static_cast<int>(getIntValue(field("finish"))); }
  void setFinish(int d) { setIntValue(field("finish"), d); }
  double Latitude() const { return getRealValue(field("latitude")); }
  void setLatitude(double v) { setRealValue(field("latitude"), v); }
  double Longitude() const { return getRealValue(field("longitude")); }
  void setLongitude(double v) { setRealValue(field("longitude"), v); }
  double Elevation() const { return getRealValue(field("elevation")); }
  void setElevation(double v) { setRealValue(field("elevation"), v); }
  std::string State() const { return getStrValue(field("state")); }
  void setState(std::string_view s) { setStrValue(field("state"), s); }

  int CO2CoeffCount() const;
  void setCO2CoeffCount(int n);
  TCO2Array CO2Vector() const;
  void setCO2Vector(const TCO2Array& v);
  // 1-based; 0 out of range, writes out of range are ignored.
  double co2Coeff(int i) const;
  void setCO2Coeff(int i, double v);

  std::string SILOWindFiller();
  double SILOWindSpeed();
  std::string SILOPath() const { return FSILOPath; }

  // Reads the locality's summary and SILO facts from its set (cached until a locality or folder
  // changes). Errors of the weather library propagate.
  void readFileInfo();
  bool isSILOLocality();
  // Extends a SILO locality to the last day with data and stores it back in its set. Only a set
  // and a custom weather folder below the configured weather folders are rewritten; elsewhere the
  // result is false and sMessage says why.
  bool updateSILOWtr(std::string& sMessage);
  bool updateSILOWtr();
  bool updateToValidPaths(const std::string& defLocSet, const std::string& defWtrDB,
                          const std::string& defWtrPath, std::string& msg);

  // latitude, created or start is set.
  bool available() const;

  int testValidity(std::string& sMessage, bool bRecurse) override;
  std::string description() const override;
  std::string descriptionBrief() const override;
  std::string asHTML(bool bRecurse) const override;
  bool edit() override { return true; }
  void setToDefault() override { setCO2CoeffCount(0); }

 protected:
  std::string GetObjectType() const override { return "weather"; }

 private:
  // The descriptions read the set as well; a failure of the library leaves the stored facts.
  void tryReadFileInfo() const;
  std::string windText() const;

  std::string FSILOPath;
  bool FInfoRead = false;
  std::string FLastLocationRead;
  double FSILOWindSpeed = -1.0;
  std::string FSILOWindFiller;
};

}  // namespace vdn
