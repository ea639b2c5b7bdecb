// A named place whose daily weather is composed from one or more sources: each element has
// an ordered list of fill methods, and the first that yields a value wins.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bytestream.h"
#include "fillmethods.h"
#include "weatherhandler.h"

namespace vdn {

class TMWIB;
class TWeatherReader;
class TClimoraReader;
struct TMetRecord;

class EWeatherLocality : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PhysicalEnv {
  float Latitude = 0;
  TPackedDate TheDay = 0;
  float MaxTemp = 0, MinTemp = 0, MeanTemp = 0, MeanDayTemp = 0, LaggedMeanT = 0, Precipitation = 0,
        PotentialET = 0, Radiation = 0, WindSpeed = 0, DayLength = 0;
  bool DayLenIncreasing = false;
  bool Snowfall = false;
};

// Elements in the order they are filled: precipitation first, since several methods of the
// other elements choose dry-day or wet-day parameters from it.
extern const std::array<TWeatherData, WeatherElementCount> LocalityEvalOrder;

class TWeatherLocality : public TWeatherHandler {
 public:
  // sWeatherDB: a weather database (used when it is one); sAuxPath: the folder of weather files.
  TWeatherLocality(const std::string& sWeatherDB, const std::string& sAuxPath);
  ~TWeatherLocality() override;
  TWeatherLocality(const TWeatherLocality&) = delete;
  TWeatherLocality& operator=(const TWeatherLocality&) = delete;

  static std::unique_ptr<TWeatherLocality> CreateCWF(const std::string& sCWFName);
  static std::unique_ptr<TWeatherLocality> CreateSILO(const std::string& sFileName, float fElevn,
                                                      float fConstWind);
  void InitCWF(const std::string& sCWFName);
  void InitSILO(const std::string& sFileName, float fElevn, float fConstWind);

  TWeatherFiller& AddFill(TWeatherData El, TFillMethod Method, const std::string& sFile);
  void DeleteFill(TWeatherData El, int Idx);
  int fillCount(TWeatherData El) const { return static_cast<int>(FillLists[El].size()); }
  // Asked by each filler every day, for the next one down its list.
  TWeatherFiller* getFiller(TWeatherData El, int Idx) const {
    const auto& list = FillLists[El];
    return Idx < 0 || Idx >= static_cast<int>(list.size())
               ? nullptr
               : list[static_cast<std::size_t>(Idx)].get();
  }
  void insertFiller(TWeatherData El, int Idx, std::unique_ptr<TWeatherFiller> Filler);
  bool isBaseFiller(TWeatherData El, int Idx) const;
  float fillValue(TWeatherData El, TPackedDate Dt, int MaxLevel);
  bool bPrevValueKnown(TWeatherData Elem) const { return FPrevDataKnown[Elem]; }
  TWeatherReader* getReader(std::string sFile, TFillMethod Method);

  void setToday(int iDay, int iMonth, int iYear) override;
  // setToday of a packed date.
  void setDay(TPackedDate day);
  void Build();
  TWeatherSet Test(TPackedDate Dt);
  float fPotentialET(float fAlbedo);
  PhysicalEnv getPhysicalEnv(float fAlbedo);
  void getRequiredFiles(std::vector<std::string>& List) const;
  void getMethodListing(std::vector<std::string>& List) const;
  void ConstructCWF(const std::string& sCWFName);

  // The two forms of a locality file.
  void LoadFromStream(TMemStream& Stream);
  TPackedDate StoreToStream(TMemStream& Stream, int iVersionNo);
  void LoadFromText(const std::string& sText);
  std::string StoreToText();

  const std::string& sName() const { return FName; }
  void setName(const std::string& s) { FName = s; }
  const std::string& sCreator() const { return FCreator; }
  void setCreator(const std::string& s) { FCreator = s; }
  const std::string& sDateStamp() const { return FDateStamp; }
  TPackedDate FirstDay() const { return FFirstDay; }
  void setFirstDay(TPackedDate d) { FFirstDay = d; }
  TPackedDate LastDay() const { return FLastDay; }
  void setLastDay(TPackedDate d) { FLastDay = d; }
  TEvapMethod EvapMethod() const { return FEvapMethod; }
  void setEvapMethod(TEvapMethod m) { FEvapMethod = m; }
  float fEvapParam() const { return F_EvapParam; }
  void setEvapParam(float x) { F_EvapParam = x; }
  bool bIgnoreOffsets() const { return FIgnoreOffsets; }
  void setIgnoreOffsets(bool b) { FIgnoreOffsets = b; }
  TMWIB* WeatherDatabase() const { return FWeatherDB.get(); }
  const std::string& sAuxFilePath() const { return FAuxFilePath; }
  const std::string& sBaseFile() const { return FBaseFile; }
  TFillMethod BaseFileType() const { return FBaseFileType; }
  float laggedTemp() const { return FLaggedTemp; }

  std::array<int32_t, WeatherElementCount> CurrFillLevel{};
  std::array<TCumulResult, WeatherElementCount> CumulSupported{};

 private:
  void clearFills();
  // The Climora file of every element when each list is that one reading (or none).
  TClimoraReader* plainReading() const;
  // plainReading as it was at the fillers' change count FPlainAt.
  TClimoraReader* FPlain = nullptr;
  std::uint64_t FPlainAt = ~std::uint64_t{0};
  // fillValue for such a locality (in the day's loop over the elements).
  [[gnu::always_inline]] inline float plainValue(TClimoraReader& reader, TWeatherData El);
  // How a plain reading reads the elements it has, in LocalityEvalOrder, worked out with
  // FPlain: each from its column of the day's record or of the next day's, as valueIn reads it
  // (a temperature, an element never negative, the rain with its snow, the snow). The vapour
  // pressure, never in the file, is computed from those before it (FPlainVP, after the first
  // FPlainVPAt reads). Not planned (a count past the array): read one element at a time.
  enum class PlainKind : std::uint8_t { temperature, positive, rainWithSnow, snow };
  struct PlainRead {
    TWeatherData element;
    PlainKind kind;
    std::uint8_t column;
    bool nextDay;
    float scale;
  };
  std::array<PlainRead, WeatherElementCount> FPlainReads{};
  std::size_t FPlainReadCount = 0;
  // The same reads, those of the day's record first (FPlainFromDay of them), then those of the
  // next day's: the snow's scale 0, positive for an element that cannot be negative. A day with
  // such a value negative is read again in turn, refused as plainValue refuses it.
  struct PlainFast {
    TWeatherData element;
    std::uint8_t column;
    bool positive;
    float scale;
  };
  std::array<PlainFast, WeatherElementCount> FPlainFast{};
  std::size_t FPlainFromDay = 0;
  bool FPlainVP = false;
  std::size_t FPlainVPAt = 0;
  // The fill levels and known elements of a plain day whose records hold every value planned.
  std::array<int32_t, WeatherElementCount> FPlainLevels{};
  std::array<bool, WeatherElementCount> FPlainKnown{};
  void planPlainReads();
  // The refusal of the negative value read by the plan's read at, the day's elements left as
  // reading them one after the other leaves them there.
  [[gnu::noinline]] void negativeValue(TClimoraReader& reader, std::size_t at,
                                       const TMetRecord& rec);
  // A value the records of the day do not hold, for the plan's read at.
  [[gnu::noinline]] void missingValue(std::size_t at);
  // The day's elements of a plain reading, each as plainValue reads it, from the day's two
  // records; false, and nothing changed, when the reader does not hold both at hand.
  [[gnu::always_inline]] inline bool plainDay(TClimoraReader& reader);
  // The plan's reads one after the other, in LocalityEvalOrder, a negative value refused.
  [[gnu::noinline]] void plainDayInTurn(TClimoraReader& reader, const TMetRecord* const records[2]);

  std::string FBaseFile;
  TFillMethod FBaseFileType = fmNone;
  std::string FName;
  std::string FCreator;
  std::string FDateStamp;
  TPackedDate FFirstDay = 0;
  TPackedDate FLastDay = 0;
  std::unique_ptr<TMWIB> FWeatherDB;
  std::string FAuxFilePath;
  std::array<std::vector<std::unique_ptr<TWeatherFiller>>, WeatherElementCount> FillLists;
  std::vector<std::pair<std::string, std::unique_ptr<TWeatherReader>>> FReaderList;
  TEvapMethod FEvapMethod = emPropnPan;
  float F_EvapParam = 0.8f;
  bool FIgnoreOffsets = false;
  std::array<bool, WeatherElementCount> FPrevDataKnown{};
  float FLaggedTemp = 0;
};

}  // namespace vdn
