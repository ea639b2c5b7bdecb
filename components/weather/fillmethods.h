// The ways a locality gives one weather element its value for a day: read a source, carry a
// value forward, a constant, fitted day-of-year series, differences from another station,
// totals spread over the days they cover, estimates from sunshine hours, monthly means.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bytestream.h"
#include "core/stddate.h"
#include "weatherhandler.h"

namespace vdn {

class TWeatherLocality;
class TWeatherReader;
class TStructuredData;

enum TFillMethod : uint8_t {
  fmNone,
  fmCWF,
  fmLeave,
  fmZero,
  fmConst,
  fmAverage,
  fmDiff,
  fmCumulCWF,
  fmSunHrs,
  fmPropnIp,
  fmMonthly,
  fmSILO,
  fmCumulSILO,
  fmDiffSILO
};
inline constexpr int FillMethodCount = 14;

enum TCumulResult { tcrNotCumul, tcrOKSplit, tcrOKDry, tcrOKEqual, tcrFailed };

class EWeatherFiller : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The method's key in locality texts.
const char* fillMethodKey(TFillMethod m);
bool methodReadsFile(TFillMethod m);
bool methodIsCumulative(TFillMethod m);
bool methodIsSILO(TFillMethod m);
// Methods whose parameters travel in the byte form.
bool methodStoresParams(TFillMethod m);
// Whether an element may be filled by a method.
bool fillAllowed(TWeatherData el, TFillMethod m);
// The element's tag in locality texts.
const char* weatherElementTag(TWeatherData el);

using TFourierArray = std::array<float, 13>;
using TParamArray = std::array<float, 26>;

// Sums of values per period of the year, kept apart for dry and wet days when asked.
class TWetPeriodArray {
 public:
  TWetPeriodArray(int16_t NP, bool WetDry);
  void addValue(TPackedDate Dt, bool wet, float x);
  float periodMean(int p, int s) const;
  TFourierArray MakeFourier(bool Wet, int Order) const;

  int16_t NoPeriods;
  bool SepWetDry;
  std::array<std::array<float, 52>, 2> Sum{}, SumSq{}, Count{};
};

// 13 coefficients: the mean, then cosine and sine of each harmonic up to order.
TFourierArray fourierFit(const float* v, int n, int order);
float fourierValue(TPackedDate Dt, int order, const float* c);

class TWeatherFiller {
 public:
  explicit TWeatherFiller(TWeatherLocality& AParent);
  TWeatherFiller(TWeatherLocality& AParent, TWeatherData El, int16_t Level, TFillMethod F,
                 const std::string& sFName);
  ~TWeatherFiller();
  // Copied only through copyFrom, which counts as a change.
  TWeatherFiller(const TWeatherFiller&) = delete;
  TWeatherFiller& operator=(const TWeatherFiller&) = delete;

  // Counts every change of any filler's method or reader and of any locality's lists of
  // fillers: what a locality works out from its fillers holds while the count stays.
  static std::uint64_t changeCount() { return FChanges.load(std::memory_order_relaxed); }
  static void noteChange() { FChanges.fetch_add(1, std::memory_order_relaxed); }

  TFillMethod Method() const { return FMethod; }
  TWeatherData Element() const { return FElement; }
  int16_t Level() const { return FLevel; }
  std::string sFileName() const;
  int16_t CumulLimit() const { return ParamN; }
  void SetCumulLimit(int16_t n) { ParamN = n; }
  TCumulResult CumulResult() const { return FCumulResult; }
  int16_t ParamCount() const { return ParamN; }
  TWeatherReader* Reader() const { return FReader; }

  void copyFrom(const TWeatherFiller& src);
  float getFillParam(int set, int index) const;
  void setFillParam(int set, int index, float value);

  void readFromStream(TMemStream& Stream);
  void writeToStream(TMemStream& Stream) const;
  void readFromData(const TStructuredData& data);
  void writeToData(TStructuredData& data) const;

  void BuildParameters();
  float getValue(TPackedDate Dt);
  // The source's value for the day (rain with the snow in it, snow as none): what a reading
  // method gives when no cumulative method follows it.
  float readerValue(TPackedDate Dt);
  // The readable one-line description used by the method listing.
  std::string description() const;
  // The element is set by the list it is read into (older streams).
  void setElement(TWeatherData el) { FElement = el; }

 private:
  float filledPrecip(TPackedDate Dt);
  float readerPrecip(TPackedDate Dt);
  int daySet() const;
  float diffValue(TPackedDate Dt);
  float cumulValue(TPackedDate Dt);
  void dayTables();
  void fitAverage(bool WetDry);
  void fitDifference();
  void fitSunshine();
  void bindReader(const std::string& key);

  static inline std::atomic<std::uint64_t> FChanges{0};

  TWeatherLocality* FParent;
  TWeatherData FElement = wdtMaxT;
  int16_t FLevel = 0;
  TFillMethod FMethod = fmNone;
  std::string FFileName;
  TWeatherReader* FReader = nullptr;
  int16_t ParamN = 0;
  TParamArray ParamW{};
  TCumulResult FCumulResult = tcrNotCumul;
  std::array<float, 367> FDLC{}, FETR{};
};

}  // namespace vdn
