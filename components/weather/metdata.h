// Single-precision weather values laid out over dates: daily, monthly or yearly over a run
// of dates, or the same season over several years (a periodic series).
#pragma once

#include <cstdint>
#include <memory>

#include "core/stddate.h"
#include "xarray.h"

namespace vdn {

inline constexpr float MetMissing = -3.33333E33f;
inline constexpr float MetMissing2 = -3.33222E33f;

class TMetData : public TXArray {
 public:
  TMetData(TPackedDate startDate, TPackedDate finishDate, bool isPeriodic);
  // A result series of resultSize elements carrying src's dates and flags.
  static std::unique_ptr<TMetData> CreateResult(const TMetData& src, int32_t resultSize);

  static bool CheckDateCompat(TPackedDate d1, TPackedDate d2);
  static bool CheckDateParams(TPackedDate startDate, TPackedDate finishDate, bool isPeriodic);
  static int32_t CalcPeriodSize(TPackedDate startDate, TPackedDate finishDate, bool isPeriodic);
  static int32_t CalcNumberOfPeriods(TPackedDate startDate, TPackedDate finishDate,
                                     bool isPeriodic);
  static int32_t CalcTotalSize(TPackedDate startDate, TPackedDate finishDate, bool isPeriodic);
  // -1 for a date outside a season shorter than a year.
  static int32_t CalcDateToIndex(TPackedDate d, TPackedDate startDate, TPackedDate finishDate,
                                 bool isPeriodic);

  TPackedDate iStartDate() const { return FStart; }
  TPackedDate iFinishDate() const { return FFinish; }
  bool bIsPeriodic() const { return FIsPeriodic; }
  int32_t PeriodSize() const { return FPeriodSize; }
  bool IsRegularData() const { return FIsRegularData; }
  bool bAllowWrap() const { return FAllowWrap; }
  void SetAllowWrap(bool b) { FAllowWrap = b; }

  float GetValue(int32_t i) const { return GetSingle(i); }
  void SetValue(int32_t i, float x) { SetSingle(i, x); }

  int32_t DateToIndex(TPackedDate d) const;

  float Median(float tolerance) const;
  float Mean(float tolerance) const;
  float Sum(float tolerance) const;
  float StdDev() const;
  float BoundedMedian(int32_t lower, int32_t upper, float tolerance) const;
  float BoundedMean(int32_t lower, int32_t upper, float tolerance) const;
  float BoundedSum(int32_t lower, int32_t upper, float tolerance) const;
  float BoundedStdDev(int32_t lower, int32_t upper) const;

  std::unique_ptr<TMetData> ThresholdSum(float threshold) const;
  std::unique_ptr<TMetData> SumDeviation() const;
  std::unique_ptr<TMetData> SumNormDeviation() const;
  std::unique_ptr<TMetData> ConsecMean(int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> ConsecTotal(int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> ConsecMedian(int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> RunningMean(int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> RunningTotal(int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> RunningMedian(int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> AveragePeriods(float tolerance) const;
  std::unique_ptr<TMetData> SumDataForPeriods(float tolerance) const;
  std::unique_ptr<TMetData> AverageDataForPeriods(float tolerance) const;

  void CubeRootElements();
  void SmoothAccumulations() {}
  void UnPackIntData(float scaleValue);
  void PackIntData(float scaleValue);

 private:
  struct ResultTag {};
  TMetData(ResultTag, const TMetData& src, int32_t resultSize);

  enum class Stat { Mean, Sum, Median };
  // Element i; with FAllowWrap an index past the end reads from the start again.
  float at(int32_t i) const;
  void checkBounds(int32_t lower, int32_t upper, const char* message) const;
  float bounded(Stat s, int32_t lower, int32_t upper, float tolerance) const;
  std::unique_ptr<TMetData> consec(Stat s, int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> running(Stat s, int32_t interval, float tolerance) const;
  std::unique_ptr<TMetData> sameShape() const;
  // Index of 29 February within a daily period, or -1 when the period does not hold it.
  int32_t leapDayIndex() const;
  // Year of period p's 29 February.
  int leapDayYear(int32_t p) const;
  std::unique_ptr<TMetData> perPeriod(bool average, float tolerance) const;

  TPackedDate FStart = 0;
  TPackedDate FFinish = 0;
  bool FIsPeriodic = false;
  int32_t FPeriodSize = 0;
  bool FAllowWrap = false;
  bool FIsRegularData = true;
};

}  // namespace vdn
