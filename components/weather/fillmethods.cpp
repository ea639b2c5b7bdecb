/*
 * Fills gaps in a locality's daily weather. Each TWeatherFiller belongs to one element and level
 * of a TWeatherLocality, and getValue computes a day's value by its method: reading a Climora or
 * SILO file, repeating yesterday, zero, a constant, a day-of-year Fourier series, differences from
 * another station's file, spreading cumulated totals, or radiation from sunshine hours or as a
 * fraction of extraterrestrial radiation. BuildParameters fits missing parameters from the values
 * the lower levels fill, using TWetPeriodArray period means and fourierFit. Parameters live in
 * ParamW as two 13-float sets, dry then wet. Fillers persist to a binary stream and to structured
 * data.
 */
#include "fillmethods.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/stdmath.h"
#include "core/stdstrng.h"
#include "locality.h"
#include "structdata.h"
#include "weatherreader.h"

namespace vdn {

namespace {

constexpr double kPi = std::numbers::pi;

// BLANK_VALUE marks a missing value throughout.
bool present(float x) { return x != BLANK_VALUE; }
// A day counts as wet when its precipitation exceeds 0.1; a missing value counts as dry.
bool isWetDay(float x) { return present(x) && x > 0.1f; }

// Indexed by TFillMethod. These strings are the collection names that readFromData matches and
// writeToData writes.
const char* const kMethodKeys[FillMethodCount] = {
    "none",     "cwf",   "leave",   "zero",    "const", "average",   "diff",
    "cuml_cwf", "sunhr", "propnip", "monthly", "silo",  "cuml_silo", "diff_silo"};
const char* const kElementTags[WeatherElementCount] = {
    "maxt", "mint", "rain", "snow", "radn", "vp", "wind", "epan", "relh", "sunhr", "sfct"};

// Sets bit m for each listed method; for example, {fmCWF} gives 1 << fmCWF. Every method value
// must stay below 16 to fit the mask.
constexpr uint16_t bits(std::initializer_list<TFillMethod> ms) {
  uint16_t b = 0;
  for (TFillMethod m : ms) b = static_cast<uint16_t>(b | (1u << m));
  return b;
}

// One mask per element, checked by fillAllowed and the constructor. fmNone appears in no row, so
// the constructor never accepts it.
const uint16_t kAllowed[WeatherElementCount] = {
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmCumulCWF, fmSILO, fmCumulSILO, fmDiffSILO}),  // maxt
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmCumulCWF, fmSILO, fmCumulSILO, fmDiffSILO}),  // mint
    bits({fmCWF, fmZero, fmDiff, fmCumulCWF, fmSILO, fmCumulSILO, fmDiffSILO}),              // rain
    bits({fmCWF, fmZero, fmDiff, fmCumulCWF, fmSILO, fmCumulSILO, fmDiffSILO}),              // snow
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmSunHrs, fmPropnIp, fmSILO, fmDiffSILO}),      // radn
    bits({fmLeave, fmAverage, fmDiff, fmSILO, fmDiffSILO}),                                  // vp
    bits(
        {fmCWF, fmLeave, fmConst, fmAverage, fmDiff, fmCumulCWF, fmCumulSILO, fmDiffSILO}),  // wind
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmCumulCWF, fmSILO, fmCumulSILO, fmDiffSILO}),  // epan
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmSILO, fmDiffSILO}),                           // relh
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmDiffSILO}),                           // sunhr
    bits({fmCWF, fmLeave, fmAverage, fmDiff, fmCumulCWF, fmCumulSILO, fmDiffSILO}),  // sfct
};

bool isTemperature(TWeatherData e) { return e == wdtMaxT || e == wdtMinT || e == wdtTrMT; }

TPackedDate addDays(TPackedDate d, int n) { return shiftDays(d, n); }

// Both separators are honoured, so "C:\\w\\a.met" and "/w/a.met" both give "a.met".
std::string fileNamePart(const std::string& path) {
  const size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Clamps the cosine to the acos domain: x ≤ -1 gives π, where the sun never sets, and x ≥ 1 gives
// 0, where it never rises.
double sunsetAngle(double phi, double delta) {
  const double x =
      (std::cos(kPi / 2) - std::sin(phi) * std::sin(delta)) / (std::cos(phi) * std::cos(delta));
  if (x <= -1) return kPi;
  if (x >= 1) return 0;
  return std::acos(x);
}

// Ratio of the daily-integral terms at two latitudes for the same day. diffValue uses it to scale
// the reader's radiation to the locality's latitude. A zero denominator yields 0.
double latitudeRatio(int doy, double latL, double latR) {
  const double delta = 0.4092797 * std::cos((doy - 172) * 0.0172142);
  const double pL = latL * kPi / 180, pR = latR * kPi / 180;
  const double wL = sunsetAngle(pL, delta), wR = sunsetAngle(pR, delta);
  const double num =
      wL * std::sin(pL) * std::sin(delta) + std::cos(pL) * std::cos(delta) * std::sin(wL);
  const double den =
      wR * std::sin(pR) * std::sin(delta) + std::cos(pR) * std::cos(delta) * std::sin(wR);
  return den == 0 ? 0 : num / den;
}

std::string fixed(float x, int w, int d) {
  return realToStrFixed(x, static_cast<int16_t>(w), static_cast<int16_t>(d));
}

}  // namespace

const char* fillMethodKey(TFillMethod m) { return m < FillMethodCount ? kMethodKeys[m] : "none"; }
const char* weatherElementTag(TWeatherData el) {
  return el < WeatherElementCount ? kElementTags[el] : "";
}
// These six methods need a weather file reader; readFromStream and writeToStream carry a file key
// only for them.
bool methodReadsFile(TFillMethod m) {
  return m == fmCWF || m == fmDiff || m == fmCumulCWF || m == fmSILO || m == fmCumulSILO ||
         m == fmDiffSILO;
}
bool methodIsCumulative(TFillMethod m) { return m == fmCumulCWF || m == fmCumulSILO; }
bool methodIsSILO(TFillMethod m) { return m == fmSILO || m == fmCumulSILO || m == fmDiffSILO; }
// Only these methods keep ParamN and ParamW in the binary stream.
bool methodStoresParams(TFillMethod m) {
  return m == fmConst || m == fmAverage || m == fmDiff || m == fmSunHrs || m == fmPropnIp ||
         m == fmDiffSILO;
}
bool fillAllowed(TWeatherData el, TFillMethod m) {
  return el < WeatherElementCount && m < FillMethodCount && (kAllowed[el] >> m) & 1u;
}

// --- Fourier series and period statistics ----------------------------------------------------

TFourierArray fourierFit(const float* v, int n, int order) {
  // The result holds the mean in c[0], then cosine and sine coefficients for harmonic k in c[2k-1]
  // and c[2k], up to six harmonics. Example: twelve values all equal to 5 give c[0]=5 and zeros
  // elsewhere. n ≤ 0 gives all zeros.
  TFourierArray c{};
  if (n <= 0) return c;
  order = std::clamp(order, 0, 6);
  double mean = 0;
  for (int j = 0; j < n; ++j) mean += v[j];
  c[0] = static_cast<float>(mean / n);
  for (int k = 1; k <= order; ++k) {
    double re = 0, im = 0;
    for (int j = 0; j < n; ++j) {
      const double a = 2 * kPi * k * j / n;
      re += v[j] * std::cos(a);
      im += v[j] * std::sin(a);
    }
    c[2 * k - 1] = static_cast<float>(2 * re / n);
    c[2 * k] = static_cast<float>(2 * im / n);
  }
  return c;
}

// A blank c[0] is the "no fit" marker and yields blank. The angle runs over 366 days; day 1 has
// θ=0, so it gives c[0] plus the cosine terms.
float fourierValue(TPackedDate Dt, int order, const float* c) {
  if (!present(c[0])) return BLANK_VALUE;
  order = std::clamp(order, 0, 6);
  const double theta = (packedDayOfYear(Dt, true) - 1) * 2 * kPi / 366;
  double v = c[0];
  for (int k = 1; k <= order; ++k)
    v += std::cos(k * theta) * c[2 * k - 1] + std::sin(k * theta) * c[2 * k];
  return static_cast<float>(v);
}

// Without SepWetDry every value goes to set 0.
TWetPeriodArray::TWetPeriodArray(int16_t NP, bool WetDry)
    : NoPeriods(std::clamp<int16_t>(NP, 1, 52)), SepWetDry(WetDry) {}

void TWetPeriodArray::addValue(TPackedDate Dt, bool wet, float x) {
  const int doy = packedDayOfYear(Dt, true);
  // The index rounds to the nearest period and wraps. With 12 periods: day 1 gives 0, day 200
  // gives 199·12/366≈6.5 → 7, and day 366 gives 11.97 → 12 % 12 = 0.
  const int p = static_cast<int>(std::nearbyint((doy - 1) * static_cast<double>(NoPeriods) / 366)) %
                NoPeriods;
  const int s = wet && SepWetDry ? 1 : 0;
  Count[s][p] += 1;
  Sum[s][p] += x;
  SumSq[s][p] += x * x;
}

float TWetPeriodArray::periodMean(int p, int s) const {
  // A period mean needs at least 20 samples; otherwise it is blank.
  return Count[s][p] >= 20 ? Sum[s][p] / Count[s][p] : BLANK_VALUE;
}

// One short period blanks the whole fit, through c[0], and fourierValue then returns blank for
// every day.
TFourierArray TWetPeriodArray::MakeFourier(bool Wet, int Order) const {
  std::array<float, 52> m{};
  const int s = Wet ? 1 : 0;
  for (int p = 0; p < NoPeriods; ++p) {
    m[p] = periodMean(p, s);
    if (!present(m[p])) {
      TFourierArray none{};
      none[0] = BLANK_VALUE;
      return none;
    }
  }
  return fourierFit(m.data(), NoPeriods, Order);
}

// --- fillers ----------------------------------------------------------------------------------

TWeatherFiller::TWeatherFiller(TWeatherLocality& AParent) : FParent(&AParent) { noteChange(); }

TWeatherFiller::~TWeatherFiller() { noteChange(); }

// The element/method pair must be allowed by kAllowed. A cumulative method must sit directly above
// a CWF reader at the previous level. Its ParamN of 4 is the number of days cumulValue looks back.
TWeatherFiller::TWeatherFiller(TWeatherLocality& AParent, TWeatherData El, int16_t Level,
                               TFillMethod F, const std::string& sFName)
    : FParent(&AParent) {
  if (!fillAllowed(El, F)) throw EWeatherFiller("TWeatherFiller: Invalid element/fill combination");
  FElement = El;
  FLevel = Level;
  FMethod = F;
  // Series methods start with the harmonics their fit uses.
  if (F == fmAverage || F == fmDiff || F == fmDiffSILO || F == fmSunHrs) ParamN = 2;
  if (F == fmMonthly) ParamN = 3;
  if (methodIsCumulative(F)) {
    const TWeatherFiller* prev = Level >= 1 ? AParent.getFiller(El, Level - 1) : nullptr;
    if (!prev || prev->Method() != fmCWF)
      throw EWeatherFiller("Cumulators must follow CWF readers");
    ParamN = 4;
  }
  if (methodReadsFile(F)) FReader = AParent.getReader(sFName, F);
  FFileName = fileNamePart(sFName);
  FCumulResult = tcrNotCumul;
  noteChange();
}

std::string TWeatherFiller::sFileName() const {
  return FReader ? fileNamePart(FReader->sFileName()) : FFileName;
}

// Copies only what writeToStream writes: methods outside methodStoresParams end with ParamN 0 and
// zeroed parameters, apart from cumulators, which are reset to 4.
void TWeatherFiller::copyFrom(const TWeatherFiller& src) {
  TMemStream s;
  src.writeToStream(s);
  s.Seek(0);
  readFromStream(s);
}

// Set 0 is ParamW[0..12] and set 1 is ParamW[13..25]; set 1, index 2 is ParamW[15]. Out-of-range
// reads give blank, and out-of-range writes are ignored.
float TWeatherFiller::getFillParam(int set, int index) const {
  if (set < 0 || set > 1 || index < 0 || index > 12) return BLANK_VALUE;
  return ParamW[set * 13 + index];
}

void TWeatherFiller::setFillParam(int set, int index, float value) {
  if (set < 0 || set > 1 || index < 0 || index > 12) return;
  ParamW[set * 13 + index] = value;
}

// An empty key unbinds the reader.
void TWeatherFiller::bindReader(const std::string& key) {
  FFileName = key;
  FReader = key.empty() ? nullptr : FParent->getReader(key, FMethod);
  noteChange();
}

// Record layout: u8 element, i16 level, u8 method, then a file key of up to 32 characters for file
// methods, then i16 ParamN (0..6) and all ParamW floats for parameter methods. The reads here must
// stay in the same order as writeToStream.
void TWeatherFiller::readFromStream(TMemStream& Stream) {
  const uint8_t el = Stream.ReadU8();
  const int16_t level = Stream.ReadI16();
  const uint8_t method = Stream.ReadU8();
  if (el >= WeatherElementCount || method >= FillMethodCount)
    throw EWeatherFiller("Invalid fill record in weather locality");
  noteChange();
  FElement = static_cast<TWeatherData>(el);
  FLevel = level;
  FMethod = static_cast<TFillMethod>(method);
  ParamN = 0;
  ParamW.fill(0);
  if (methodReadsFile(FMethod)) {
    const std::string key = Stream.ReadShortString(32);
    bindReader(key);
  } else {
    FFileName.clear();
    FReader = nullptr;
  }
  if (methodStoresParams(FMethod)) {
    ParamN = Stream.ReadI16();
    if (ParamN < 0 || ParamN > 6) throw EWeatherFiller("Invalid fill record in weather locality");
    for (float& p : ParamW) p = Stream.ReadF32();
  }
  // The look-back limit is not stored, so cumulators get their fixed 4 back.
  if (methodIsCumulative(FMethod)) ParamN = 4;
  FCumulResult = tcrNotCumul;
}

void TWeatherFiller::writeToStream(TMemStream& Stream) const {
  Stream.WriteU8(FElement);
  Stream.WriteI16(FLevel);
  Stream.WriteU8(FMethod);
  if (methodReadsFile(FMethod)) Stream.WriteShortString(sFileName(), 32);
  if (methodStoresParams(FMethod)) {
    Stream.WriteI16(ParamN);
    for (float p : ParamW) Stream.WriteF32(p);
  }
}

// The collection name is matched against the method keys ignoring case, and an unknown name gives
// fmNone. A non-collection entry sets the method only, with no file or parameters.
void TWeatherFiller::readFromData(const TStructuredData& data) {
  const std::string key = asciiLowerCase(data.Name());
  noteChange();
  FMethod = fmNone;
  for (int m = 0; m < FillMethodCount; ++m)
    if (key == kMethodKeys[m]) FMethod = static_cast<TFillMethod>(m);
  ParamN = 0;
  ParamW.fill(0);
  FCumulResult = tcrNotCumul;
  if (data.GetIsCollection() && methodReadsFile(FMethod)) {
    const TStructuredData* f = data.memberNamed("file");
    bindReader(f && f->GetIsScalar() ? f->GetAsString() : std::string());
  } else {
    FFileName.clear();
    FReader = nullptr;
  }
  if (methodIsCumulative(FMethod)) ParamN = 4;
  if (!data.GetIsCollection()) return;
  // Items are 1-based. dflt is returned when the member is absent, is itself a collection, or is
  // shorter than i.
  auto item = [&](const char* name, int i, float dflt) {
    const TStructuredData* a = data.memberNamed(name);
    if (!a || a->GetIsCollection() || i > a->GetCount()) return dflt;
    return a->getRealItem(i);
  };
  switch (FMethod) {
    case fmConst:
      setFillParam(0, 0, item("value", 1, BLANK_VALUE));
      break;
    case fmAverage:
    case fmDiff:
    case fmDiffSILO:
    case fmPropnIp:
      // Series store 2·ParamN+1 = 5 coefficients per set, while fmPropnIp keeps only index 0.
      // Rain's dry set is forced to zero rather than read.
      ParamN = FMethod == fmPropnIp ? 0 : 2;
      for (int s = 0; s < 2; ++s)
        for (int i = 0; i <= 2 * ParamN; ++i)
          setFillParam(
              s, i,
              s == 0 && FElement == wdtRain ? 0 : item(s ? "wet" : "dry", i + 1, BLANK_VALUE));
      break;
    case fmSunHrs:
      ParamN = 2;
      for (int s = 0; s < 2; ++s) {
        // The same 0.25 and 0.5 defaults that fitSunshine falls back on.
        setFillParam(s, 0, item(s ? "wet" : "dry", 1, 0.25f));
        setFillParam(s, 1, item(s ? "wet" : "dry", 2, 0.5f));
      }
      break;
    case fmMonthly:
      // Monthly values occupy ParamW[14..25]; BuildParameters fits them into ParamW[0..6].
      for (int i = 1; i <= 12; ++i) setFillParam(1, i, item("value", i, BLANK_VALUE));
      break;
    default:
      break;
  }
}

void TWeatherFiller::writeToData(TStructuredData& data) const {
  TStructuredData& m = data.AddCollection(kMethodKeys[FMethod]);
  if (methodReadsFile(FMethod)) m.AddScalar("file", sFileName());
  // A set holding a missing value is left out: it reads back missing and is fitted again.
  auto addSet = [&](const char* name, int set, int first, int count) {
    for (int i = 0; i < count; ++i)
      if (!present(getFillParam(set, first + i))) return;
    TStructuredData& a = m.AddArray(name, daReal, count);
    for (int i = 0; i < count; ++i) a.setRealItem(i + 1, getFillParam(set, first + i));
  };
  switch (FMethod) {
    case fmConst:
      if (present(getFillParam(0, 0))) m.AddScalar("value", getFillParam(0, 0));
      break;
    case fmAverage:
    case fmDiff:
    case fmDiffSILO:
    case fmPropnIp:
    case fmSunHrs: {
      // Sunshine writes its two regression terms; other series write 2·ParamN+1 values, so
      // fmPropnIp with ParamN 0 writes one. Rain's dry set is skipped because readFromData sets it
      // to zero.
      const int n = FMethod == fmSunHrs ? 2 : 2 * ParamN + 1;
      if (FElement != wdtRain) addSet("dry", 0, 0, n);
      addSet("wet", 1, 0, n);
      break;
    }
    case fmMonthly:
      addSet("value", 1, 1, 12);
      break;
    default:
      break;
  }
}

std::string TWeatherFiller::description() const {
  const std::string file = sFileName();
  switch (FMethod) {
    case fmNone:
      return "No fill";
    case fmCWF:
      return "From Climora file " + file;
    case fmLeave:
      return "Previous day's value";
    case fmZero:
      return "Zero";
    case fmConst:
      return "Constant value " + fixed(getFillParam(0, 0), 6, 2);
    case fmAverage:
      return "Day-of-year average for wet & dry days";
    case fmDiff:
      return "Differences from CWF " + file;
    case fmCumulCWF:
      return "Cumulations distributed based on CWF " + file;
    case fmSunHrs:
      return "From sunshine hours: dry " + fixed(getFillParam(0, 0), 5, 3) +
             fixed(getFillParam(0, 1), 6, 3) + " wet " + fixed(getFillParam(1, 0), 5, 3) +
             fixed(getFillParam(1, 1), 6, 3);
    case fmPropnIp:
      return "As proportion of Ip: dry " + fixed(getFillParam(0, 0), 5, 3) + " wet " +
             fixed(getFillParam(1, 0), 5, 3);
    case fmMonthly:
      return "From monthly averages";
    case fmSILO:
      return "From SILO file " + file;
    case fmCumulSILO:
      return "Cumulations distributed based on SILO " + file;
    case fmDiffSILO:
      return "Differences from SILO " + file;
  }
  return "No fill";
}

// Blank when no reader is bound, when the reader never holds the element, when the date is outside
// its range, or when the read fails. Snow from a file is folded into rain: rain 3 with snow 2
// gives rain 5 and snow 0.
float TWeatherFiller::readerValue(TPackedDate Dt) {
  if (!FReader || FReader->neverHolds(FElement) || Dt < FReader->FirstDay() ||
      Dt > FReader->LastDay())
    return BLANK_VALUE;
  float v = 0;
  if (!FReader->getData(Dt, FElement, v, FParent->bIgnoreOffsets())) return BLANK_VALUE;
  if (FElement == wdtRain) {
    float s = 0;
    if (FReader->getData(Dt, wdtSnow, s, FParent->bIgnoreOffsets())) v += s;
  } else if (FElement == wdtSnow) {
    v = 0;
  }
  return v;
}

// Blank unless both filled rain and filled snow are present.
float TWeatherFiller::filledPrecip(TPackedDate Dt) {
  const float r = FParent->fillValue(wdtRain, Dt, 999);
  const float s = FParent->fillValue(wdtSnow, Dt, 999);
  return present(r) && present(s) ? r + s : BLANK_VALUE;
}

// Raw file rain plus snow, with no date-range check.
float TWeatherFiller::readerPrecip(TPackedDate Dt) {
  if (!FReader) return BLANK_VALUE;
  float r = 0, s = 0;
  if (!FReader->getData(Dt, wdtRain, r, FParent->bIgnoreOffsets()) ||
      !FReader->getData(Dt, wdtSnow, s, FParent->bIgnoreOffsets()))
    return BLANK_VALUE;
  return r + s;
}

// Uses the locality's current-day weather, not a date argument, so callers must have set today
// first. It returns 1 (wet) only when both rain and snow are known.
int TWeatherFiller::daySet() const {
  return FParent->bInputKnown(wdtRain) && FParent->bInputKnown(wdtSnow) &&
                 isWetDay(FParent->getWeather(wdtRain) + FParent->getWeather(wdtSnow))
             ? 1
             : 0;
}

// P0 points at the dry set and P1 at the wet set.
float TWeatherFiller::getValue(TPackedDate Dt) {
  const float* P0 = &ParamW[0];
  const float* P1 = &ParamW[13];
  switch (FMethod) {
    case fmCWF: {
      const float v = readerValue(Dt);
      const TWeatherFiller* next = FParent->getFiller(FElement, FLevel + 1);
      // When a cumulator follows, a value after a gap is withheld so the cumulator can spread it.
      // Example with limit 4: day 10 present, 11 and 12 missing, 13 present; for day 13 the
      // look-back first finds day 10 at i=3, so the result is blank. A present yesterday (i=1), or
      // no present day within the limit, keeps the value.
      if (present(v) && next && methodIsCumulative(next->Method())) {
        for (int i = 1; i <= next->CumulLimit(); ++i)
          if (present(readerValue(addDays(Dt, -i)))) {
            if (i > 1) return BLANK_VALUE;  // closes a gap: the next filler spreads it
            break;
          }
      }
      return v;
    }
    case fmSILO:
      return readerValue(Dt);
    case fmLeave:
      return FParent->bPrevValueKnown(FElement) ? FParent->getWeather(FElement) : BLANK_VALUE;
    case fmZero:
      return 0;
    case fmConst:
      // For radiation the constant is a fraction of extraterrestrial radiation.
      return FElement == wdtRadn ? FParent->fExtraT_Radiation() * P0[0] : P0[0];
    case fmAverage: {
      const float f = fourierValue(Dt, ParamN, daySet() ? P1 : P0);
      if (!present(f)) return BLANK_VALUE;
      if (FElement == wdtRadn) return FParent->fExtraT_Radiation() * f;
      if (isTemperature(FElement)) return f;
      // Elements other than temperature and radiation are clamped at zero.
      return f > 0 ? f : 0;
    }
    case fmDiff:
    case fmDiffSILO:
      return diffValue(Dt);
    case fmCumulCWF:
    case fmCumulSILO:
      return cumulValue(Dt);
    case fmSunHrs: {
      if (!FParent->bInputKnown(wdtSunH)) return BLANK_VALUE;
      const float DL = FParent->fDaylength(true);
      const float n = FParent->getWeather(wdtSunH);
      const float* P = daySet() ? P1 : P0;
      // Blank without a fit, with zero day length, or when sunshine exceeds day length. Example:
      // a=0.25, b=0.5, n=6, DL=12 gives 0.5 × ETR.
      if (!present(P[0]) || DL <= 0 || n > DL) return BLANK_VALUE;
      return FParent->fExtraT_Radiation() * (P[0] + P[1] * n / DL);
    }
    case fmPropnIp: {
      const float* P = daySet() ? P1 : P0;
      return present(P[0]) ? FParent->fExtraT_Radiation() * P[0] : BLANK_VALUE;
    }
    case fmMonthly:
      return fourierValue(Dt, ParamN, P0);
    default:
      return BLANK_VALUE;
  }
}

float TWeatherFiller::diffValue(TPackedDate Dt) {
  // For rain, snow and evaporation, the reader's previous day must also be present. Rain and snow
  // pick the wet or dry set from the reader's own value; other elements use the locality's day.
  float r = readerValue(Dt);
  if ((FElement == wdtRain || FElement == wdtSnow || FElement == wdtEpan) &&
      !present(readerValue(addDays(Dt, -1))))
    r = BLANK_VALUE;
  const int set = FElement == wdtRain || FElement == wdtSnow ? (isWetDay(r) ? 1 : 0) : daySet();
  const float d = fourierValue(Dt, ParamN, &ParamW[set * 13]);
  if (!present(r) || !present(d)) return BLANK_VALUE;
  // Reaching this line means r is present, so a reader is bound. Radiation is also corrected for
  // the latitude difference.
  if (FElement == wdtRadn)
    return static_cast<float>(
        r * d *
        latitudeRatio(packedDayOfYear(Dt, true), FParent->fLatDegrees(), FReader->fLatitude()));
  // Temperatures add the fitted difference and other elements multiply by the fitted ratio.
  // Examples: maxt 30 with d=1.5 gives 31.5; rain 10 with d=1.2 gives 12.
  if (isTemperature(FElement)) return r + d;
  return r * d;
}

float TWeatherFiller::cumulValue(TPackedDate Dt) {
  // Looks back from Dt over the CWF reader one level down (prev) for its last present day. g is
  // then the number of missing days before Dt, so w[g] below is Dt's own value.
  const int L = ParamN;
  TWeatherFiller* prev = FParent->getFiller(FElement, FLevel - 1);
  if (!prev || L <= 0) return BLANK_VALUE;
  TPackedDate d = Dt;
  int g = -1;
  do {
    d = addDays(d, -1);
    ++g;
  } while (!(g >= L || d < FParent->FirstDay() || present(prev->readerValue(d))));
  float result = BLANK_VALUE;
  if (g >= L) {
    FCumulResult = tcrFailed;
  } else {
    std::vector<float> w;
    float total = BLANK_VALUE;
    int k = 0;
    // Walks forward, collecting this filler's reader values, until prev shows the cumulated total
    // or L is exceeded; n is the length of the span.
    do {
      d = addDays(d, 1);
      w.push_back(readerValue(d));
      total = prev->readerValue(d);
      ++k;
    } while (!(k > L || present(total)));
    const int n = k;
    if (n > L || g >= n) {
      FCumulResult = tcrFailed;
    } else if (isTemperature(FElement)) {
      int j = -1;
      for (int i = 0; i < n; ++i) {
        if (!present(w[i])) continue;
        // Picks the span day where this filler's reader is hottest (maxt) or coldest (mint). The
        // cumulated extreme is placed there by shifting the series. Example: w=[28,32,30], total
        // 34, g=0 gives 28+34−32=30.
        if (j < 0 || (FElement == wdtMaxT && w[i] > w[j]) || (FElement == wdtMinT && w[i] < w[j]))
          j = i;
      }
      if (j >= 0 && present(w[g])) {
        result = w[g] + total - w[j];
        FCumulResult = tcrOKSplit;
      } else {
        result = total;
        FCumulResult = tcrOKEqual;
      }
    } else {
      const bool anyMissing = std::any_of(w.begin(), w.end(), [](float x) { return !present(x); });
      const float S = arraySum(w, n);
      // Other elements split the total in proportion to w. Example: total 30, w=[0,10,5], g=1
      // gives 20. A missing w, or a zero sum, splits the total equally.
      FCumulResult = anyMissing ? tcrOKEqual : (S == 0 ? tcrOKDry : tcrOKSplit);
      result = FCumulResult == tcrOKSplit ? total * w[g] / S : total / static_cast<float>(n);
    }
  }
  // The outcome is also recorded on the locality per element, including failures.
  FParent->CumulSupported[FElement] = FCumulResult;
  return result;
}

// Fills FDLC and FETR for days of year 1..366; index 0 is not written, and the first value the
// call returns is discarded.
void TWeatherFiller::dayTables() {
  for (int d = 1; d <= 366; ++d) {
    float dl0 = 0;
    FParent->computeDLandETR(d, dl0, FDLC[d], FETR[d]);
  }
}

// Parameters are fitted only where they are missing. For example, a blank constant becomes the
// overall mean (ParamN 0, no wet/dry split), which for radiation is a fraction of extraterrestrial
// radiation, matching getValue.
void TWeatherFiller::BuildParameters() {
  switch (FMethod) {
    case fmConst:
      if (!present(getFillParam(0, 0))) {
        ParamN = 0;
        fitAverage(false);
      }
      break;
    case fmAverage:
      ParamN = 2;
      fitAverage(true);
      break;
    case fmDiff:
    case fmDiffSILO:
      ParamN = 2;
      fitDifference();
      break;
    case fmSunHrs:
      if (getFillParam(0, 0) == 0 || !present(getFillParam(0, 0))) fitSunshine();
      break;
    case fmPropnIp:
      if (!present(getFillParam(0, 0)) || !present(getFillParam(1, 0))) {
        ParamN = 0;
        fitAverage(true);
      }
      break;
    case fmMonthly: {
      ParamN = 3;
      // Reads the twelve monthly values from ParamW[14..25] into a new array before overwriting
      // ParamW[0..12], so the inputs are never clobbered mid-fit.
      const TFourierArray c = fourierFit(&ParamW[14], 12, 3);
      std::copy(c.begin(), c.end(), ParamW.begin());
      break;
    }
    default:
      break;
  }
}

// Each day is made the locality's current day and filled from the levels below this one. Radiation
// is divided by extraterrestrial radiation. A gap day and the day after it are both left out of
// the statistics. The loop ends on the last day itself or at a zero date.
void TWeatherFiller::fitAverage(bool WetDry) {
  if (FElement == wdtRadn) dayTables();
  TWetPeriodArray stats(12, WetDry);
  bool prevGap = false;
  const TPackedDate last = FParent->LastDay();
  for (TPackedDate Dt = FParent->FirstDay(); Dt != 0 && Dt <= last; stepDay(Dt)) {
    FParent->setToday(packedDay(Dt), packedMonth(Dt), packedYear(Dt));
    float v = FParent->fillValue(FElement, Dt, FLevel - 1);
    const float w = FElement == wdtRain || FElement == wdtSnow ? v : filledPrecip(Dt);
    bool gap = !present(v) || !present(w);
    if (FElement == wdtRadn && !gap) {
      const float etr = FETR[packedDayOfYear(Dt, false)];
      if (etr > 0)
        v /= etr;
      else
        gap = true;
    }
    if (!gap && !prevGap) stats.addValue(Dt, isWetDay(w), v);
    prevGap = gap;
    if (Dt == last) break;
  }
  const TFourierArray dry = stats.MakeFourier(false, ParamN), wet = stats.MakeFourier(true, ParamN);
  std::copy(dry.begin(), dry.end(), ParamW.begin());
  std::copy(wet.begin(), wet.end(), ParamW.begin() + 13);
}

// Works only over dates both the locality and the reader cover. It pairs the locality's filled
// values with the reader's on days when both, and both precipitations, are known. Reader
// exceptions turn the day into a gap.
void TWeatherFiller::fitDifference() {
  if (!FReader) return;
  if (FElement == wdtRadn) dayTables();
  TWetPeriodArray own(12, true), other(12, true);
  bool prevGap = false;
  const TPackedDate first = std::max(FReader->FirstDay(), FParent->FirstDay());
  const TPackedDate last = std::min(FParent->LastDay(), FReader->LastDay());
  for (TPackedDate Dt = first; Dt != 0 && Dt <= last; stepDay(Dt)) {
    FParent->setToday(packedDay(Dt), packedMonth(Dt), packedYear(Dt));
    float vL = FParent->fillValue(FElement, Dt, FLevel - 1);
    const float w = FElement == wdtRain || FElement == wdtSnow ? vL : filledPrecip(Dt);
    float vR = BLANK_VALUE, pR = BLANK_VALUE;
    try {
      float x = 0;
      if (FReader->getData(Dt, FElement, x, FParent->bIgnoreOffsets())) vR = x;
      pR = readerPrecip(Dt);
    } catch (const std::exception&) {
      vR = pR = BLANK_VALUE;
    }
    bool gap = !present(w) || !present(vL) || !present(pR) || !present(vR);
    if (FElement == wdtRadn && !gap) {
      const float etr = FETR[packedDayOfYear(Dt, false)];
      if (etr > 0) {
        vL /= etr;
        vR /= etr;
      } else {
        gap = true;
      }
    }
    if (!gap && !prevGap) {
      own.addValue(Dt, isWetDay(w), vL);
      other.addValue(Dt, isWetDay(w), vR);
    }
    prevGap = gap;
    if (Dt == last) break;
  }
  for (int s = 0; s < 2; ++s) {
    float d[12];
    for (int p = 0; p < 12; ++p) {
      const float a = own.periodMean(p, s), b = other.periodMean(p, s);
      // Periods lacking 20 samples on either side default to no change: a difference of 0 for
      // temperatures and a ratio of 1 otherwise.
      if (isTemperature(FElement))
        d[p] = present(a) && present(b) ? a - b : 0;
      else
        d[p] = present(a) && present(b) ? safeDivide(a, b) : 1;
    }
    const TFourierArray c = fourierFit(d, 12, ParamN);
    std::copy(c.begin(), c.end(), ParamW.begin() + 13 * s);
  }
}

// Regresses y = R/ETR on x = sunshine/day length separately for dry and wet days, dropping points
// where either ratio exceeds 1.
void TWeatherFiller::fitSunshine() {
  dayTables();
  struct Sums {
    int n = 0;
    double x = 0, y = 0, xx = 0, xy = 0;
  } sums[2];
  const TPackedDate last = FParent->LastDay();
  for (TPackedDate Dt = FParent->FirstDay(); Dt != 0 && Dt <= last; stepDay(Dt)) {
    FParent->setToday(packedDay(Dt), packedMonth(Dt), packedYear(Dt));
    const float R = FParent->fillValue(wdtRadn, Dt, FLevel - 1);
    const float H = FParent->fillValue(wdtSunH, Dt, 999);
    const float w = filledPrecip(Dt);
    const int doy = packedDayOfYear(Dt, false);
    if (present(R) && present(H) && present(w) && FDLC[doy] > 0 && FETR[doy] > 0) {
      Sums& s = sums[isWetDay(w) ? 1 : 0];
      const double x = H / FDLC[doy], y = R / FETR[doy];
      if (x <= 1 && y <= 1) {
        ++s.n;
        s.x += x;
        s.y += y;
        s.xx += x * x;
        s.xy += x * y;
      }
    }
    if (Dt == last) break;
  }
  // Both sets need 50 points. Otherwise both keep a=0.25 and b=0.5; den is only used after that
  // check, even when a set is empty.
  const bool enough = sums[0].n >= 50 && sums[1].n >= 50;
  for (int i = 0; i < 2; ++i) {
    float a = 0.25f, b = 0.5f;
    const Sums& s = sums[i];
    const double den = s.xx - s.x * s.x / s.n;
    if (enough && den != 0) {
      // Least squares: b = (Σxy − ΣxΣy/n)/(Σxx − (Σx)²/n) and a = mean(y) − b·mean(x).
      b = static_cast<float>((s.xy - s.x * s.y / s.n) / den);
      a = static_cast<float>(s.y / s.n - b * s.x / s.n);
    }
    setFillParam(i, 0, a);
    setFillParam(i, 1, b);
  }
}

}  // namespace vdn
