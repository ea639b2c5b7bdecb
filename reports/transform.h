// Period aggregation and the season transforms of a provider's rows. Column 0 of the array
// holds date-times (days since 30 December 1899), columns 1 onwards the data columns in field
// order; the result replaces the data through the array's buffer. Missing values never enter a
// sum, count, extreme, median, deviation, percentile or histogram.
#pragma once

#include <memory>
#include <stdexcept>
#include <vector>

#include "reports/arraycontainer.h"
#include "reports/defs.h"
#include "reports/providerinfo.h"

namespace vdn {

// "End date cannot be earlier than start date", "Seasonal transforms need one row per day".
class TransformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TFieldList = std::vector<std::unique_ptr<TFieldDescr>>;

class TDataTransformer {
 public:
  void initTransform(TTransform transform, TInterval transformInterval, int transformIntervalCount,
                     const TPercentileArray& percentiles);
  void initAggregation(TInterval interval, int count);
  bool DateTimeSet() const { return FDateTimeSequence; }
  void setDateTimeSet(bool v) { FDateTimeSequence = v; }

  // Aggregates (transform simple) or transforms the rows; returns the number of result rows.
  // Raises TransformError when the end is before the start.
  int summarise(TArrayObject& data, TFieldList& fields, double startTime, double endTime);

  int aggregatePeriods(TArrayObject& data, TFieldList& fields, int n);
  int applyTransform(TArrayObject& data, TFieldList& fields);

  TTransform transformType() const { return FTransformType; }
  int numPctiles() const { return FNumPctiles; }
  const TPercentileArray& percentileArray() const { return FPercentileArray; }

 private:
  struct Window;
  Window seasonWindow() const;
  std::size_t extractYearWindow(const TArrayObject& data, int days, std::size_t cursor, int year,
                                TDoubleObject& target) const;
  void checkOneRowPerDay(const TArrayObject& data) const;
  int longTermAverage(TArrayObject& data, TFieldList& fields);
  int dataForYears(TArrayObject& data, TFieldList& fields);
  int percentiles(TArrayObject& data, TFieldList& fields);
  int longTermStdDev(TArrayObject& data, TFieldList& fields);
  int probabilityDensity(TArrayObject& data, TFieldList& fields);
  int cumulativeDistribution(TArrayObject& data, TFieldList& fields);

  TTransform FTransformType = TTransform::simple;
  TInterval FTransformInterval = TInterval::years;
  int FTransformIntervalCount = 0;
  TPercentileArray FPercentileArray{};
  int FNumPctiles = 0;
  TInterval FInterval = TInterval::years;
  int FIntervalCount = 0;
  bool FDateTimeSequence = false;
  double FTimeStart = 0;
  double FTimeEnd = 0;
};

// The helpers of the transformer, public for the analysis and for tests.
double incrementTime(TInterval interval, int count, double t);
int periodCount(TInterval interval, int count, double first, double last);
void adjustAggregTypes(TFieldList& fields);
void adjustTransformTypes(TFieldList& fields, TTransform transform);
void expandSubfields(TFieldList& fields);
// Over rows first..last of one column, missing values skipped.
double aggregateRange(const TArrayObject& data, std::size_t column, std::size_t first,
                      std::size_t last, TAggreg aggreg);
// The exact median of the values that are not missing; missing when there are none.
double medianOf(std::vector<double> values);
// values sorted ascending with missing values last.
double percentileOf(const std::vector<double>& sorted, double p);
// Widens [min, max] to bins bins of a round width and returns the width.
double niceBinWidth(double& min, double& max, int bins);
// Ascending, a missing value larger than every other value.
void sortValues(std::vector<double>& values);
// "###.##%" of a percentile given as a fraction: 0.1 gives "10%", 0.125 "12.5%".
std::string percentileLabel(double p);

// Calendar parts of a date-time value and back (the time of day in milliseconds).
struct TCivilTime {
  int year = 0, month = 0, day = 0;
  long long msOfDay = 0;
};
TCivilTime decodeDateTime(double t);
double encodeDate(int year, int month, int day, long long msOfDay = 0);
// t moved by months calendar months, the day clipped to the new month's length.
double addMonths(double t, int months);

}  // namespace vdn
