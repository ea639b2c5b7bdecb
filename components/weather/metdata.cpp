/*
 * Lays single-precision weather values out over dates and derives statistics and new series from
 * them. A series is daily, monthly or yearly according to which fields of its start date are set,
 * and a periodic series repeats one season across consecutive years. The static Calc functions
 * turn a date range into a period size, a period count, a total size and an element index, and the
 * constructor sizes the array from them. Derived series come back as new objects: regular ones
 * rebuilt from dates, or results flagged irregular whose period size is just their element count.
 * Missing elements carry MetMissing and are skipped under a tolerance.
 */
#include "metdata.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace vdn {

namespace {

bool hasDay(TPackedDate d) { return packedDay(d) != 0; }
bool hasMonth(TPackedDate d) { return packedMonth(d) != 0; }
bool hasYear(TPackedDate d) { return packedYear(d) != 0; }
TPackedDate withoutYear(TPackedDate d) { return packDate(packedDay(d), packedMonth(d), 0); }
int doy(TPackedDate d) { return packedDayOfYear(d, false); }

// Exact comparison is intended: missing elements hold the marker value itself.
bool isMissing(float x) { return x == MetMissing; }

// The tolerance is the largest fraction of missing elements accepted.
bool tooMuchMissing(int64_t n, int64_t total, float tolerance) {
  // A range with no present values always counts as missing. Example: 10 elements, 8 present,
  // tolerance 0.1 gives 1 - 0.8 = 0.2 > 0.1, so missing.
  return n == 0 || 1.0f - static_cast<float>(n) / static_cast<float>(total) > tolerance;
}

// Sorts the caller's vector in place. Even counts average the two middle values, so {3,1,2,4}
// gives (2+3)/2 = 2.5. Callers never pass an empty vector.
float exactMedian(std::vector<float>& v) {
  const size_t n = v.size();
  std::sort(v.begin(), v.end());
  if (n % 2 == 1) return v[n / 2];
  return (v[n / 2 - 1] + v[n / 2]) / 2.0f;
}

// Both missing markers and NaN map to reserved words, so UnPackIntData can restore them. Example:
// 400 at scale 100 gives 40000, clamped to 32767.
int16_t packedWord(float x, float scale) {
  if (x == MetMissing) return 29999;
  if (x == MetMissing2) return 29998;
  const float scaled = scale * x;  // single precision, as the stored values were made
  const double r = std::nearbyint(static_cast<double>(scaled));
  if (std::isnan(r)) return 29999;
  // Saturate rather than wrap a value that the 16-bit form cannot hold.
  return static_cast<int16_t>(std::clamp(r, -32768.0, 32767.0));
}

}  // namespace

// False when d2 sets a day, month or year field that d1 leaves zero.
bool TMetData::CheckDateCompat(TPackedDate d1, TPackedDate d2) {
  if (!hasDay(d1) && hasDay(d2)) return false;
  if (!hasYear(d1) && hasYear(d2)) return false;
  if (!hasMonth(d1) && hasMonth(d2)) return false;
  return true;
}

// Periodic dates are checked without their years, and a yearly periodic start, with no day and no
// month, skips the check. The finish may not set a field the start lacks, may not have an earlier
// year, and in a plain run may not come before the start as a packed value.
bool TMetData::CheckDateParams(TPackedDate startDate, TPackedDate finishDate, bool isPeriodic) {
  if (isPeriodic) {
    if ((hasDay(startDate) || hasMonth(startDate)) &&
        !(isValidDate(withoutYear(startDate)) && isValidDate(withoutYear(finishDate))))
      return false;
  } else if (!isValidDate(startDate) || !isValidDate(finishDate)) {
    return false;
  }
  if (!CheckDateCompat(finishDate, startDate)) return false;
  if (packedYear(finishDate) < packedYear(startDate)) return false;
  if (!isPeriodic && finishDate < startDate) return false;
  return true;
}

// A periodic season may wrap past the year end. Example: days 306 to 31 give 31 - 306 + 367 = 92
// elements, and months 11 to 2 give 2 - 11 + 13 = 4.
int32_t TMetData::CalcPeriodSize(TPackedDate s, TPackedDate f, bool isPeriodic) {
  if (!CheckDateParams(s, f, isPeriodic)) return 0;
  if (!isPeriodic) {
    if (hasDay(s)) return dateDiff(s, f) + 1;
    if (hasMonth(s))
      return 12 * (packedYear(f) - packedYear(s)) + packedMonth(f) - packedMonth(s) + 1;
    return packedYear(f) - packedYear(s) + 1;
  }
  if (hasDay(s)) {
    const int d = doy(f) - doy(s);
    return d < 0 ? d + 367 : d + 1;
  }
  if (hasMonth(s)) {
    const int m = packedMonth(f) - packedMonth(s);
    return m < 0 ? m + 13 : m + 1;
  }
  return 1;
}

// A plain run is one period; a periodic series has one per year, counted inclusively.
int32_t TMetData::CalcNumberOfPeriods(TPackedDate s, TPackedDate f, bool isPeriodic) {
  if (!CheckDateParams(s, f, isPeriodic)) return 0;
  return isPeriodic ? packedYear(f) - packedYear(s) + 1 : 1;
}

// The product is formed in 64 bits. A total past the int32 range yields 0, the same as invalid
// dates, so such a series is built empty.
int32_t TMetData::CalcTotalSize(TPackedDate s, TPackedDate f, bool isPeriodic) {
  const int64_t total =
      int64_t{CalcPeriodSize(s, f, isPeriodic)} * CalcNumberOfPeriods(s, f, isPeriodic);
  return total > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(total);
}

// d is not validated, so a date outside the range gives an index outside the array.
int32_t TMetData::CalcDateToIndex(TPackedDate d, TPackedDate s, TPackedDate f, bool isPeriodic) {
  const int years = packedYear(d) - packedYear(s);
  if (!isPeriodic) {
    if (hasDay(s)) return dateDiff(s, d);
    if (hasMonth(s)) return 12 * years + packedMonth(d) - packedMonth(s);
    return years;
  }
  if (!hasDay(s) && !hasMonth(s)) return years;
  const int32_t p = CalcPeriodSize(s, f, true);
  if (hasDay(s)) {
    if (p == 366) return years * p + doy(d) - doy(s);
    // A season shorter than a year: it may cross the year end, so a date early in the
    // calendar year belongs to the season that began the year before.
    int off = doy(d) - doy(s);
    int period = years;
    if (off < 0) {
      off += 366;
      period -= 1;
    }
    return off < p ? period * p + off : -1;
  }
  if (p == 12) return years * p + packedMonth(d) - packedMonth(s);
  int off = packedMonth(d) - packedMonth(s);
  int period = years;
  if (off < 0) {
    off += 12;
    period -= 1;
  }
  return off < p ? period * p + off : -1;
}

TMetData::TMetData(TPackedDate startDate, TPackedDate finishDate, bool isPeriodic)
    : TXArray(CalcTotalSize(startDate, finishDate, isPeriodic), TDataType::singleType),
      FStart(startDate),
      FFinish(finishDate),
      FIsPeriodic(isPeriodic),
      FPeriodSize(CalcPeriodSize(startDate, finishDate, isPeriodic)) {}

// The period size becomes the result's own length, and the series is marked irregular because
// src's dates no longer describe its layout.
TMetData::TMetData(ResultTag, const TMetData& src, int32_t resultSize)
    : TXArray(resultSize, TDataType::singleType),
      FStart(src.FStart),
      FFinish(src.FFinish),
      FIsPeriodic(src.FIsPeriodic),
      FPeriodSize(resultSize),
      FAllowWrap(src.FAllowWrap),
      FIsRegularData(false) {}

std::unique_ptr<TMetData> TMetData::CreateResult(const TMetData& src, int32_t resultSize) {
  // Uses new because make_unique cannot reach the private constructor.
  return std::unique_ptr<TMetData>(new TMetData(ResultTag{}, src, resultSize));
}

int32_t TMetData::DateToIndex(TPackedDate d) const {
  return CalcDateToIndex(d, FStart, FFinish, FIsPeriodic);
}

float TMetData::at(int32_t i) const {
  // Only indices at or past the end are folded back, and only when wrapping is allowed.
  if (FAllowWrap && i >= ArraySize()) i %= ArraySize();
  return GetValue(i);
}

void TMetData::checkBounds(int32_t lower, int32_t upper, const char* message) const {
  // With wrapping allowed, upper may run past the last element, since at() folds it back.
  if (upper < lower || lower < 0 || (!FAllowWrap && upper > ArraySize() - 1))
    throw EInvalidParam(message);
}

float TMetData::bounded(Stat s, int32_t lower, int32_t upper, float tolerance) const {
  // total counts every index in the range, missing ones included, so the tolerance is measured
  // against the full window.
  const int64_t total = int64_t{upper} - lower + 1;
  if (s == Stat::Median) {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(total));
    for (int32_t i = lower; i <= upper; ++i) {
      const float x = at(i);
      if (!isMissing(x)) v.push_back(x);
    }
    if (tooMuchMissing(static_cast<int64_t>(v.size()), total, tolerance)) return MetMissing;
    return exactMedian(v);
  }
  float sum = 0.0f;
  int64_t n = 0;
  for (int32_t i = lower; i <= upper; ++i) {
    const float x = at(i);
    if (isMissing(x)) continue;
    sum += x;
    ++n;
  }
  if (tooMuchMissing(n, total, tolerance)) return MetMissing;
  return s == Stat::Sum ? sum : sum / static_cast<float>(n);
}

float TMetData::BoundedSum(int32_t lower, int32_t upper, float tolerance) const {
  checkBounds(lower, upper, "MetData:BoundedSum:bounds");
  return bounded(Stat::Sum, lower, upper, tolerance);
}

float TMetData::BoundedMean(int32_t lower, int32_t upper, float tolerance) const {
  checkBounds(lower, upper, "MetData:BoundedMean:bounds");
  return bounded(Stat::Mean, lower, upper, tolerance);
}

float TMetData::BoundedMedian(int32_t lower, int32_t upper, float tolerance) const {
  checkBounds(lower, upper, "MetData:BoundedMedian:bounds");
  return bounded(Stat::Median, lower, upper, tolerance);
}

// A single-element range is rejected, since the divisor below would be zero.
float TMetData::BoundedStdDev(int32_t lower, int32_t upper) const {
  if (upper == lower) throw EInvalidParam("MetData:BoundedStdDev:bounds");
  checkBounds(lower, upper, "MetData:BoundedStdDev:bounds");
  // Tolerance 1.0 accepts any range with at least one present value.
  const float m = bounded(Stat::Mean, lower, upper, 1.0f);
  float s = 0.0f;
  int64_t missing = 0;
  for (int32_t i = lower; i <= upper; ++i) {
    const float x = at(i);
    if (isMissing(x)) {
      ++missing;
      continue;
    }
    s += (m - x) * (m - x);
  }
  // k is the present count minus one, a sample deviation. Example: values 2 and 4 give mean 3, s =
  // 2, k = 1 and sqrt(2). With everything missing k is -1, so the result is MetMissing.
  const int64_t k = int64_t{upper} - lower - missing;
  if (k <= 0) return MetMissing;
  return std::sqrt(s / static_cast<float>(k));
}

float TMetData::Median(float tolerance) const {
  return BoundedMedian(0, ArraySize() - 1, tolerance);
}
float TMetData::Mean(float tolerance) const { return BoundedMean(0, ArraySize() - 1, tolerance); }
float TMetData::Sum(float tolerance) const { return BoundedSum(0, ArraySize() - 1, tolerance); }
// On an empty array upper is -1, so these whole-array forms throw.
float TMetData::StdDev() const { return BoundedStdDev(0, ArraySize() - 1); }

// Builds an empty series of this series' size. A regular one is rebuilt from its dates, and
// element values are not copied.
std::unique_ptr<TMetData> TMetData::sameShape() const {
  if (FIsRegularData) {
    auto r = std::make_unique<TMetData>(FStart, FFinish, FIsPeriodic);
    r->FAllowWrap = FAllowWrap;
    return r;
  }
  return CreateResult(*this, ArraySize());
}

// Running total of the values above the threshold. Missing and low elements repeat the current
// total. Example, threshold 1: 0.5, 2, missing, 3 gives 0, 2, 2, 5.
std::unique_ptr<TMetData> TMetData::ThresholdSum(float threshold) const {
  auto r = sameShape();
  float sum = 0.0f;
  for (int32_t i = 0; i < ArraySize(); ++i) {
    const float x = GetValue(i);
    if (!isMissing(x) && x > threshold) sum += x;
    r->SetValue(i, sum);
  }
  return r;
}

std::unique_ptr<TMetData> TMetData::SumDeviation() const {
  auto r = sameShape();
  // With no present values the mean is MetMissing, and every output stays 0.
  const float m = Mean(1.0f);
  float sum = 0.0f;
  for (int32_t i = 0; i < ArraySize(); ++i) {
    const float x = GetValue(i);
    if (!isMissing(x) && !isMissing(m)) sum += x - m;
    r->SetValue(i, sum);
  }
  return r;
}

std::unique_ptr<TMetData> TMetData::SumNormDeviation() const {
  auto r = SumDeviation();
  // Sizes 0 and 1 skip StdDev, which would throw for them. A zero or missing deviation gives all
  // zeros.
  const float sd = ArraySize() > 1 ? StdDev() : MetMissing;
  for (int32_t i = 0; i < ArraySize(); ++i)
    r->SetValue(i, (sd == 0.0f || isMissing(sd)) ? 0.0f : r->GetValue(i) / sd);
  return r;
}

// Non-overlapping blocks of interval elements. Example, 10 elements with interval 3: three blocks
// drop element 9, while with wrapping a fourth block reads elements 9, 0 and 1.
std::unique_ptr<TMetData> TMetData::consec(Stat s, int32_t interval, float tolerance) const {
  if (interval <= 0) throw EInvalidParam("MetData:ConsecMean:interval");
  int32_t n = ArraySize() / interval;
  if (FAllowWrap && ArraySize() % interval != 0) ++n;
  auto r = CreateResult(*this, n);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t lo = i * interval;
    r->SetValue(i, bounded(s, lo, lo + interval - 1, tolerance));
  }
  return r;
}

std::unique_ptr<TMetData> TMetData::running(Stat s, int32_t interval, float tolerance) const {
  if (interval <= 0) throw EInvalidParam("MetData:ConsecMean:interval");
  std::unique_ptr<TMetData> r;
  // An irregular source gets one result per window start, or one per element when windows may
  // wrap.
  if (!FIsRegularData) {
    const int32_t n = FAllowWrap ? ArraySize() : ArraySize() - interval + 1;
    r = CreateResult(*this, std::max(n, 0));
  } else if (FAllowWrap) {
    r = std::make_unique<TMetData>(FStart, FFinish, FIsPeriodic);
  } else {
    // A regular series that cannot wrap ends interval - 1 units earlier, in its own day, month or
    // year unit. Example: 10 days with interval 3 give 8 elements.
    const int back = -(interval - 1);
    TPackedDate finish;
    if (hasDay(FStart))
      finish = shiftDate(FFinish, back, 0, 0);
    else if (hasMonth(FStart))
      finish = shiftDate(FFinish, 0, back, 0);
    else
      finish = shiftDate(FFinish, 0, 0, back);
    r = std::make_unique<TMetData>(FStart, finish, FIsPeriodic);
  }
  r->FAllowWrap = FAllowWrap;
  // Writes only as many windows as both the result and the source allow, and marks the remaining
  // result elements missing.
  const int32_t n = std::min(r->ArraySize(), FAllowWrap ? ArraySize() : ArraySize() - interval + 1);
  for (int32_t i = 0; i < n; ++i) r->SetValue(i, bounded(s, i, i + interval - 1, tolerance));
  for (int32_t i = std::max(n, 0); i < r->ArraySize(); ++i) r->SetValue(i, MetMissing);
  return r;
}

std::unique_ptr<TMetData> TMetData::ConsecMean(int32_t interval, float tolerance) const {
  return consec(Stat::Mean, interval, tolerance);
}
std::unique_ptr<TMetData> TMetData::ConsecTotal(int32_t interval, float tolerance) const {
  return consec(Stat::Sum, interval, tolerance);
}
std::unique_ptr<TMetData> TMetData::ConsecMedian(int32_t interval, float tolerance) const {
  return consec(Stat::Median, interval, tolerance);
}
std::unique_ptr<TMetData> TMetData::RunningMean(int32_t interval, float tolerance) const {
  return running(Stat::Mean, interval, tolerance);
}
std::unique_ptr<TMetData> TMetData::RunningTotal(int32_t interval, float tolerance) const {
  return running(Stat::Sum, interval, tolerance);
}
std::unique_ptr<TMetData> TMetData::RunningMedian(int32_t interval, float tolerance) const {
  return running(Stat::Median, interval, tolerance);
}

int32_t TMetData::leapDayIndex() const {
  if (!hasDay(FStart)) return -1;
  // Day 60 is 29 February. A season starting after it meets that day in the following calendar
  // year. Example: a season from day 306 to day 91 has p = 152, and the leap index is 60 + 366 -
  // 306 = 120.
  const int start = doy(FStart);
  const int idx = start <= 60 ? 60 - start : 60 + 366 - start;
  return idx < FPeriodSize ? idx : -1;
}

int TMetData::leapDayYear(int32_t p) const {
  // Only a periodic series moves the year forward by the period number.
  const int year = packedYear(FStart) + (FIsPeriodic ? p : 0);
  return doy(FStart) > 60 ? year + 1 : year;
}

std::unique_ptr<TMetData> TMetData::AveragePeriods(float tolerance) const {
  // Yearless periodic dates give one period, so the result holds one element per position in the
  // season.
  auto r = std::make_unique<TMetData>(withoutYear(FStart), withoutYear(FFinish), true);
  const int32_t p = FPeriodSize;
  const int32_t k = p > 0 ? ArraySize() / p : 0;
  const int32_t leap = leapDayIndex();
  for (int32_t i = 0; i < r->ArraySize(); ++i) {
    if (i >= p) {
      r->SetValue(i, MetMissing);
      continue;
    }
    float sum = 0.0f;
    int32_t n = 0;
    int32_t expected = 0;
    for (int32_t period = 0; period < k; ++period) {
      // In a non-leap year the leap-day slot is left out of the expected count, so that year
      // counts neither as present nor as missing.
      if (i == leap && !isLeap(static_cast<int16_t>(leapDayYear(period)))) continue;
      ++expected;
      const float x = GetValue(period * p + i);
      if (isMissing(x)) continue;
      sum += x;
      ++n;
    }
    r->SetValue(i, (expected == 0 || tooMuchMissing(n, expected, tolerance))
                       ? MetMissing
                       : sum / static_cast<float>(n));
  }
  return r;
}

std::unique_ptr<TMetData> TMetData::perPeriod(bool average, float tolerance) const {
  // One element per year from the start year to the finish year.
  auto r = std::make_unique<TMetData>(packDate(0, 0, packedYear(FStart)),
                                      packDate(0, 0, packedYear(FFinish)), false);
  const int32_t p = FPeriodSize;
  const int32_t k = p > 0 ? ArraySize() / p : 0;
  const int32_t leap = leapDayIndex();
  for (int32_t period = 0; period < r->ArraySize(); ++period) {
    if (period >= k) {
      r->SetValue(period, MetMissing);
      continue;
    }
    int32_t expected = p;
    // A non-leap year expects one element fewer when the period holds a leap-day slot. Example: p
    // = 366 with tolerance 0 and 365 present values still passes.
    if (leap >= 0 && !isLeap(static_cast<int16_t>(leapDayYear(period)))) expected = p - 1;
    float sum = 0.0f;
    int32_t n = 0;
    for (int32_t i = 0; i < p; ++i) {
      const float x = GetValue(period * p + i);
      if (isMissing(x)) continue;
      sum += x;
      ++n;
    }
    const bool bad = n == 0 || expected <= 0 ||
                     1.0f - static_cast<float>(n) / static_cast<float>(expected) > tolerance;
    r->SetValue(period, bad ? MetMissing : (average ? sum / static_cast<float>(n) : sum));
  }
  return r;
}

std::unique_ptr<TMetData> TMetData::SumDataForPeriods(float tolerance) const {
  return perPeriod(false, tolerance);
}
std::unique_ptr<TMetData> TMetData::AverageDataForPeriods(float tolerance) const {
  return perPeriod(true, tolerance);
}

void TMetData::CubeRootElements() {
  for (int32_t i = 0; i < ArraySize(); ++i) {
    const float x = GetValue(i);
    // Zero, negatives, NaN and both missing markers throw. Elements before the failing one have
    // already been replaced.
    if (!(x > 0.0f) || isMissing(x)) throw std::domain_error("Invalid floating point operation");
    SetValue(i, std::exp(std::log(x) / 3.0f));
  }
}

void TMetData::UnPackIntData(float scaleValue) {
  // Element i's 16-bit form lies below its single, so working downwards reads each before it is
  // overwritten.
  for (int32_t i = ArraySize() - 1; i >= 0; --i) {
    // Reverses PackIntData: the reserved words give back the markers, and other words are divided
    // by the scale. Example: 1234 at scale 10 gives 123.4.
    const int16_t w = GetInt(i);
    float x;
    if (w == 29999)
      x = MetMissing;
    else if (w == 29998)
      x = MetMissing2;
    else
      x = static_cast<float>(w) / scaleValue;
    SetValue(i, x);
  }
}

void TMetData::PackIntData(float scaleValue) {
  // Runs upwards, the reverse of UnPackIntData. With each 16-bit form lying below its single, a
  // write reaches only singles already read.
  for (int32_t i = 0; i < ArraySize(); ++i) SetInt(i, packedWord(GetValue(i), scaleValue));
}

}  // namespace vdn
