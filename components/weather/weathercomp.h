// The weather component: daily weather from a locality set, a locality file, a Climora file
// or a SILO file, published each day as `newmet` and readable as properties.
#pragma once

#include "framework/clockedinstance.h"
#include "locality.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vdn {

inline constexpr const char* WEATHER_RECORD_TYPE =
    "<type><field name=\"maxt\"  unit=\"oC\"     kind=\"double\"/><field name=\"mint\"  "
    "unit=\"oC\"     "
    "kind=\"double\"/><field name=\"rain\"  unit=\"mm\"     kind=\"double\"/><field name=\"snow\"  "
    "unit=\"mm\"     kind=\"double\"/><field name=\"radn\"  unit=\"MJ/m^2\" "
    "kind=\"double\"/><field "
    "name=\"vpd\"   unit=\"kPa\"    kind=\"double\"/><field name=\"wind\"  unit=\"m/s\"    "
    "kind=\"double\"/></type>";

inline constexpr const char* NEWMET_TYPE =
    "<type><field name=\"today\" kind=\"double\"/><field name=\"radn\"  unit=\"MJ/m^2\" "
    "kind=\"single\"/>"
    "<field name=\"maxt\"  unit=\"oC\"     kind=\"single\"/><field name=\"mint\"  unit=\"oC\"     "
    "kind=\"single\"/><field name=\"rain\"  unit=\"mm\"     kind=\"single\"/><field name=\"vp\"    "
    "unit=\"hPa\"    kind=\"single\"/></type>";

struct TWeatherEditorValues {
  std::string sLocKind;
  std::string FileName;
  std::string LocName;
  std::string WeatherDB;
  std::string AuxPath;
  float fElevn = 0;
  float fWind = 0;
  TCO2Array fCO2Coeffs{350, 0, 0, 0, 0, 0};
};

enum TLocalityKind { lkInLocSet, lkSingleLoc, lkGWFile, lkSILOFile };

// Locality sets and their stored localities are read and written in this version.
inline constexpr int LocalitySetVersion = 30;

class TLocalityModel : public TWeatherLocality {
 public:
  // sDataBase: a weather database file or the folder of a compressed weather archive.
  TLocalityModel(const std::string& sDataBase, const std::string& sWeatherPath);

  void BeginRun(TLocalityKind kind, const std::string& sFileName, const std::string& sLocName,
                float fElevn, float fWind);
  // The weather of the day read, every step.
  [[gnu::always_inline]] inline void Execute(TPackedDate date);

  float ANNMEANTEMP();
  float ANNTEMPAMP();

 private:
  void beginLocalitySet(const std::string& sFileName, const std::string& sLocName);
  // Fetches the files from the weather archive into the weather path; false with a message.
  bool extractFiles(const std::vector<std::string>& files, std::string& message);
  void computeLongRunTemps();

  std::string FDataBaseName;
  float FAnnMeanTemp;
  float FAmpMeanTemp;
};

class TWeatherInstance : public TClockedInstance {
 public:
  enum : int {
    D_TIME = 1,
    E_UPDATE_WEATHER = 1,
    E_NEWMET = 2,
    P_SOURCE = 9,
    P_FILENAME,
    P_LOCALITY,
    P_WEATHER_DB,
    P_WEATHERPATH,
    P_ELEVATION,
    P_WIND,
    P_CO2_COEFFS,
    P_AMP_TEMP = 18,
    P_AVE_TEMP,
    P_DAYLENGTH,
    P_LATITUDE,
    P_LONGITUDE,
    P_MAXT,
    P_MINT,
    P_EO,
    P_PRECIP,
    P_RADN,
    P_RAIN,
    P_SNOW,
    P_WEATHER,
    P_RAIN_TIME,
    P_RAIN_DURN,
    P_EO_TIME,
    P_EO_DURN,
    P_VPD,
    P_CO2_PPM,
    P_TAV,
    P_AMP,
  };

  explicit TWeatherInstance(void* pWrap);
  ~TWeatherInstance() override;

  void Initialise(int iStage) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  bool writeProperty(int propertyID, TTypedValue& value) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;

  const TWeatherEditorValues& initValues() const { return InitValues; }
  TLocalityModel* locality() const { return FLocality.get(); }

 private:
  void openWeatherSource(const std::string& fileName, const std::string& locName);
  void publishNewMet();
  // publishNewMet's fields set and sent, once somebody is to be given them.
  [[gnu::noinline]] void sendNewMet(TLocalityModel& loc);
  // The day read and published, a failure reported as fatal.
  [[gnu::noinline]] int newDay();
  // readProperty of everything but the day's elements.
  [[gnu::noinline]] void readOtherProperty(int propertyID, TPropertyInfo& info);
  // The date of the step's start day.
  [[gnu::always_inline]] inline TPackedDate stepDate();
  // A day's element read every step (maxt, mint, radn, rain) into its property, the bytes of
  // the double it holds given as its block and held in place until the day's values change;
  // those bytes, or null when the property is not such a double.
  std::uint8_t* readDayValue(TPropertyInfo& info, float value);
  // The first such read of a property of the list: its bytes kept for holdDayValues.
  [[gnu::noinline]] void noteDayHold(unsigned k, TPropertyInfo& info, std::uint8_t* own);
  // The day's elements read before written into their properties as a new day is read, so that
  // their queries that day are answered in place.
  void holdDayValues();
  TLocalityModel& model() const;

  TWeatherEditorValues InitValues;
  std::unique_ptr<TLocalityModel> FLocality;
  // The start day of the last step and its date: the next day's date follows at once.
  int FStepDayNo = 0;
  TPackedDate FStepDate = 0;
  // The fields of the newmet event, found by name once: today, radn, maxt, mint, rain, vp.
  std::array<TTypedValue*, 6> FNewMetFields{};
  // The newmet value's block as its fields were set last (a double and five singles), sent in
  // place of one made from the value while the value's own block was found laid out the same
  // at its shape count FNewMetShape.
  static constexpr std::size_t NEWMET_BLOCK_SIZE = 28;
  alignas(8) std::uint8_t FNewMetBlock[NEWMET_BLOCK_SIZE] = {};
  bool FNewMetBlockTrue = false;
  std::uint64_t FNewMetShape = 0;
  // The day's elements read in place: their properties' own bytes (a top-level double's, which
  // stay where they are while the property lives: the weather's properties are all added as it
  // is made) and their elements. Bit k of FDayHeld: property P_MAXT + k is here.
  struct DayHold {
    std::uint8_t* own;
    TWeatherData element;
  };
  std::array<DayHold, 4> FDayHolds{};
  std::size_t FDayHoldCount = 0;
  unsigned FDayHeld = 0;
};

}  // namespace vdn
