/*
 * Turns rows whose column 0 holds date-times (days from 30 Dec 1899, the fraction being the time
 * of day) into period summaries and seasonal statistics. summarise is the entry point once
 * initTransform and initAggregation have set the member state. A simple transform groups rows into
 * calendar periods with aggregatePeriods; any other goes through applyTransform. The seasonal
 * transforms cut the data into one window per year with seasonWindow and extractYearWindow, map
 * each onto the reference years 1967–1968 so the years line up day by day, aggregate each window
 * into periods, and combine the years. Each result is written to the array's buffer, followed by
 * fillDataFromBuffer, and the field list's types, headings and subfields may be rewritten to
 * match.
 */
#include "reports/transform.h"

#include <algorithm>
#include <cmath>

#include "core/stdmath.h"
#include "outdbformat.h"

namespace vdn {

namespace {

constexpr long long kMsPerDay = 86400000LL;
// Day 0 of the serial date-time is 30 Dec 1899, so t = 1.5 decodes to noon on 31 Dec 1899.
const long long kDayZero = daysFromCivil(1899, 12, 30);

// Date-times compare and step in whole milliseconds, so that a step of an hour added 87,600
// times still lands on the hour.
long long toMs(double t) { return std::llround(t * static_cast<double>(kMsPerDay)); }
double fromMs(long long ms) { return static_cast<double>(ms) / static_cast<double>(kMsPerDay); }

bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m is 1 to 12; February gets 29 days in leap years.
int monthDays(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : kDays[(m - 1) % 12];
}

bool isExpression(const TFieldDescr& f) { return f.fieldIndex == EXPRESSION_FIELD_INDEX; }

double roundTo5(double x) { return std::round(x * 1e5) / 1e5; }  // halves away from zero

// Divides by n - 1, so callers pass at least two values: {2, 4} has mean 3, squares summing to 2,
// and gives sqrt(2), about 1.414.
double sampleStdDev(const std::vector<double>& v) {
  const double n = static_cast<double>(v.size());
  double mean = 0;
  for (double x : v) mean += x;
  mean /= n;
  double ss = 0;
  for (double x : v) ss += (x - mean) * (x - mean);
  return std::sqrt(ss / (n - 1));
}

// The date of a row, as the rows are read (no missing test).
double rowDate(const TArrayObject& data, std::size_t r) { return data.asDouble(0, r); }

// Data columns covered by the fields 1 onwards that are not expressions, in order.
std::vector<TAggreg> columnAggregations(const TFieldList& fields) {
  std::vector<TAggreg> out;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    if (isExpression(*fields[i])) continue;
    // One entry per heading, so entry k - 1 belongs to data column k, column 0 being the date.
    for (std::size_t h = 0; h < fields[i]->fieldHeadings.size(); ++h)
      out.push_back(fields[i]->aggreg);
  }
  return out;
}

}  // namespace

// ---- dates -----------------------------------------------------------------------------------

TCivilTime decodeDateTime(double t) {
  // Rounds to whole milliseconds, then splits into day and time of day. A negative remainder
  // borrows a day so the time stays within one day: t = -0.25 gives 29 Dec 1899, 18:00.
  long long ms = toMs(t);
  long long days = ms / kMsPerDay;
  long long rest = ms % kMsPerDay;
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  long long y;
  unsigned m, d;
  civilFromDays(days + kDayZero, y, m, d);
  return TCivilTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), rest};
}

double encodeDate(int year, int month, int day, long long msOfDay) {
  const long long days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDayZero;
  return fromMs(days * kMsPerDay + msOfDay);
}

double addMonths(double t, int months) {
  const TCivilTime c = decodeDateTime(t);
  // Months are counted as year * 12 + month - 1 and floor-divided back, so negative totals still
  // give a month from 1 to 12. The day is clamped: 31 Jan 2021 plus one month is 28 Feb 2021, with
  // the time of day kept.
  long long total = static_cast<long long>(c.year) * 12 + (c.month - 1) + months;
  const int y = static_cast<int>(total >= 0 ? total / 12 : (total - 11) / 12);
  const int m = static_cast<int>(total - static_cast<long long>(y) * 12) + 1;
  return encodeDate(y, m, std::min(c.day, monthDays(y, m)), c.msOfDay);
}

// Years and months step by calendar through addMonths; the fixed units are added in whole
// milliseconds.
double incrementTime(TInterval interval, int count, double t) {
  switch (interval) {
    case TInterval::years:
      return addMonths(t, 12 * count);
    case TInterval::months:
      return addMonths(t, count);
    case TInterval::days:
      return fromMs(toMs(t) + count * kMsPerDay);
    case TInterval::hours:
      return fromMs(toMs(t) + count * 3600000LL);
    case TInterval::mins:
      return fromMs(toMs(t) + count * 60000LL);
    case TInterval::secs:
      return fromMs(toMs(t) + count * 1000LL);
  }
  return t;
}

// Counts period starts from first up to last inclusive. Calendar units are walked one step at a
// time, as their lengths vary, while fixed units divide the span: days of 1 from 1 Jan to 10 Jan
// give 9 / 1 + 1 = 10.
int periodCount(TInterval interval, int count, double first, double last) {
  if (count < 1) count = 1;  // a step of 0 would never end
  if (interval == TInterval::years || interval == TInterval::months) {
    int n = 0;
    const long long lastMs = toMs(last);
    for (double t = first; toMs(t) <= lastMs; t = incrementTime(interval, count, t)) ++n;
    return n;
  }
  const long long step = toMs(incrementTime(interval, count, 0));
  const long long span = toMs(last) - toMs(first);
  if (span < 0) return span > -step ? 1 : 0;  // truncation toward zero of span/step + 1
  return static_cast<int>(span / step + 1);
}

// ---- field types -----------------------------------------------------------------------------

void adjustAggregTypes(TFieldList& fields) {
  // Field 0 is the date and is skipped. Averages and standard deviations of type codes 1 to 4
  // become type 6, with 2 decimal places unless some were set, and a count of a type-8 field
  // becomes a sum of type 4. Repeated calls change nothing after the first, since the new types no
  // longer match.
  for (std::size_t i = 1; i < fields.size(); ++i) {
    TFieldDescr& f = *fields[i];
    if (isExpression(f)) continue;
    if (f.typeCode >= 1 && f.typeCode <= 4 &&
        (f.aggreg == TAggreg::average || f.aggreg == TAggreg::stddev)) {
      f.typeCode = 6;
      if (f.decplaces < 0) f.decplaces = 2;
    } else if (f.typeCode == 8 && f.aggreg == TAggreg::countof) {
      f.typeCode = 4;
      f.aggreg = TAggreg::sum;  // a period then shows how often the flag was true
    }
  }
}

void adjustTransformTypes(TFieldList& fields, TTransform transform) {
  // Only these five transforms turn type codes 1 to 4 into 6.
  if (transform != TTransform::ltAverage && transform != TTransform::avOver &&
      transform != TTransform::pdf && transform != TTransform::cdf && transform != TTransform::sd)
    return;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    TFieldDescr& f = *fields[i];
    if (isExpression(f) || f.typeCode < 1 || f.typeCode > 4) continue;
    f.typeCode = 6;
    if (f.decplaces < 0) f.decplaces = 2;
  }
}

void expandSubfields(TFieldList& fields) {
  // Walks backwards so inserting copies after field i never moves a field still to visit.
  // Inserting headings h down to 2 at i + 1 leaves them in order: headings A, B, C give fields A
  // (1), B (2), C (3).
  for (std::size_t i = fields.size(); i-- > 0;) {
    TFieldDescr& f = *fields[i];
    const std::size_t h = f.fieldHeadings.size();
    if (isExpression(f) || h <= 1) continue;
    for (std::size_t k = h; k >= 2; --k) {
      auto copy = std::make_unique<TFieldDescr>(f);
      copy->fieldDescr = f.fieldHeadings[k - 1];
      copy->subfieldIndex = static_cast<int>(k);
      copy->fieldHeadings = {f.fieldHeadings[k - 1]};
      fields.insert(fields.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(copy));
    }
    f.fieldHeadings.resize(1);
    f.fieldDescr = f.fieldHeadings[0];
    f.subfieldIndex = 1;
  }
}

// ---- statistics ------------------------------------------------------------------------------

double medianOf(std::vector<double> v) {
  // Missing values are dropped first; an even count averages the two middle values. {4, 1, 3, 2}
  // gives upper 3 at index 2, lower 2 as the largest before it, and median 2.5.
  v.erase(std::remove_if(v.begin(), v.end(), isMissingValue), v.end());
  if (v.empty()) return MISSING_VALUE;
  const std::size_t k = v.size();
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(k / 2);
  std::nth_element(v.begin(), mid, v.end());
  const double upper = *mid;
  if (k % 2 == 1) return upper;
  const double lower = *std::max_element(v.begin(), mid);
  return (lower + upper) / 2;
}

double aggregateRange(const TArrayObject& data, std::size_t column, std::size_t first,
                      std::size_t last, TAggreg aggreg) {
  // With no aggregation the first row's value is returned as is, even if missing.
  if (aggreg == TAggreg::none) return data.asDouble(column, first);
  if (aggreg == TAggreg::median) {
    std::vector<double> v;
    for (std::size_t r = first; r <= last; ++r) v.push_back(data.asDouble(column, r));
    return medianOf(std::move(v));
  }
  // The remaining aggregations skip missing values; with none left, a count gives 0 and the others
  // give MISSING_VALUE.
  double total = 0, best = 0;
  std::size_t n = 0;
  std::vector<double> values;
  for (std::size_t r = first; r <= last; ++r) {
    const double v = data.asDouble(column, r);
    if (isMissingValue(v)) continue;
    // best starts at the first value kept and then tracks the largest for maxm, the smallest
    // otherwise.
    if (n == 0 || (aggreg == TAggreg::maxm ? v > best : v < best)) best = v;
    total += v;
    ++n;
    if (aggreg == TAggreg::stddev) values.push_back(v);
  }
  switch (aggreg) {
    case TAggreg::sum:
      return n ? total : MISSING_VALUE;
    case TAggreg::average:
      return n ? total / static_cast<double>(n) : MISSING_VALUE;
    case TAggreg::countof:
      return static_cast<double>(n);
    case TAggreg::maxm:
    case TAggreg::minm:
      return n ? best : MISSING_VALUE;
    case TAggreg::stddev:
      if (n == 0) return MISSING_VALUE;
      return n == 1 ? 0.0 : roundTo5(sampleStdDev(values));
    default:
      return MISSING_VALUE;
  }
}

// Missing values sort after all others, and stable_sort keeps equal values in their order.
void sortValues(std::vector<double>& v) {
  std::stable_sort(v.begin(), v.end(), [](double a, double b) {
    if (isMissingValue(a)) return false;
    if (isMissingValue(b)) return true;
    return a < b;
  });
}

// sorted must come from sortValues, so its first m entries are the values present. It interpolates
// linearly: m = 5 and p = 0.3 give a = 1.2 and 0.8 * sorted[1] + 0.2 * sorted[2]. A p outside 0 to
// 1, or NaN, gives MISSING_VALUE.
double percentileOf(const std::vector<double>& sorted, double p) {
  std::size_t m = 0;
  for (double v : sorted)
    if (!isMissingValue(v)) ++m;
  if (m == 0 || !(p >= 0 && p <= 1)) return MISSING_VALUE;
  if (p == 1) return sorted[m - 1];
  const double a = static_cast<double>(m - 1) * p;
  const std::size_t i = static_cast<std::size_t>(a);
  const double f = a - static_cast<double>(i);
  // Reached only when m is 1, where i is 0.
  if (i + 1 >= m) return sorted[i];
  const double r = (1 - f) * sorted[i] + f * sorted[i + 1];
  return std::isfinite(r) ? r : MISSING_VALUE;
}

// Widens min and max to a grid and returns a width so that bins bins cover both. For min 3, max 40
// and 5 bins: range 37 gives base 1, widths 1, 2 and 5 fall short (3 + 5 * 5 = 28 is at most 40),
// and width 10 reaches 53. So min stays 3, max becomes 53 and 10 is returned.
double niceBinWidth(double& min, double& max, int bins) {
  const double range = max - min;
  const double base = range < 0.0001 ? 1.0 : std::pow(10.0, std::trunc(std::log10(range)) - 1);
  double unit = base, width = base;
  static const double kFactor[3] = {2, 2.5, 2};
  // The width grows by 2, 2.5 and 2 in turn (1, 2, 5, 10, 20, 50 ...); every third step the unit
  // takes the width, so min snaps to a coarser grid.
  for (int i = 0; floorReal(static_cast<float>(min / unit)) * unit + bins * width <= max; ++i) {
    if (i > 0 && i % 3 == 0) unit = width;
    width *= kFactor[i % 3];
  }
  min = floorReal(static_cast<float>(min / unit)) * unit;
  max = min + bins * width;
  return width;
}

// p = 0.5 gives "50%" and p = 0.005 gives ".5%".
std::string percentileLabel(double p) {
  // "###.##": up to two decimals, no zeros that need not be there, no leading "0".
  std::string s = formatDecPlaces(p * 100, 2);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (s == "0") s.clear();
  return s + "%";
}

// ---- the transformer -------------------------------------------------------------------------

void TDataTransformer::initTransform(TTransform transform, TInterval transformInterval,
                                     int transformIntervalCount,
                                     const TPercentileArray& percentiles) {
  FTransformType = transform;
  FTransformInterval = transformInterval;
  FTransformIntervalCount = transformIntervalCount;
  FPercentileArray = percentiles;
  FNumPctiles = 0;
  // Only positive entries count as percentiles to compute.
  for (double p : percentiles)
    if (p > 0) ++FNumPctiles;
}

void TDataTransformer::initAggregation(TInterval interval, int count) {
  FInterval = interval;
  FIntervalCount = count;
}

int TDataTransformer::summarise(TArrayObject& data, TFieldList& fields, double startTime,
                                double endTime) {
  FTimeStart = startTime;
  FTimeEnd = endTime;
  // Compared in whole milliseconds, like every date step here.
  if (toMs(endTime) < toMs(startTime))
    throw TransformError("End date cannot be earlier than start date");
  if (FTransformType == TTransform::simple) {
    const std::size_t rows = data.y();
    // Rows that are no date-time sequence are left as read; they are still rows.
    if (!FDateTimeSequence) return static_cast<int>(rows);
    // The period count sizes the output; aggregatePeriods grows it if the walk needs more.
    const int n =
        rows ? periodCount(FInterval, FIntervalCount, rowDate(data, 0), rowDate(data, rows - 1))
             : 0;
    return aggregatePeriods(data, fields, n);
  }
  return applyTransform(data, fields);
}

int TDataTransformer::aggregatePeriods(TArrayObject& data, TFieldList& fields, int n) {
  if (!FDateTimeSequence) return 0;
  const std::size_t rows = data.y();
  const std::size_t cols = data.x();
  if (rows == 0 || cols == 0) return 0;
  // A count below 1 is taken as 1, else a period would never end.
  const int count = FIntervalCount < 1 ? 1 : FIntervalCount;
  adjustAggregTypes(fields);
  const std::vector<TAggreg> aggs = columnAggregations(fields);

  std::size_t capacity = n > 0 ? static_cast<std::size_t>(n) : 1;
  data.setBufferLength(static_cast<long long>(cols), static_cast<long long>(capacity));
  // r is the next unread row, s the first row of the current group, p the output row, c the date
  // at r, b the date at s, and ps the current period's start.
  std::size_t r = 0, s = 0, p = 0;
  double c = rowDate(data, 0);
  double b = c;
  double ps = c;
  while (r < rows) {
    const double pe = incrementTime(FInterval, count, ps);
    const long long peMs = toMs(pe);
    // Moves r to the first row dated at or after the period end; a row with a missing date keeps
    // the previous date and joins the group.
    while (toMs(c) < peMs && r < rows) {
      ++r;
      if (r < rows && !data.isMissing(0, r)) c = rowDate(data, r);
    }
    // The day-based count may round short of the walk: grow rather than write past it.
    if (p >= capacity) {
      capacity = std::max<std::size_t>(capacity * 2, p + 1);
      data.setBufferLength(static_cast<long long>(cols), static_cast<long long>(capacity));
    }
    data.setBufValue(0, p, ps);
    for (std::size_t k = 1; k < cols; ++k) data.setBufValue(k, p, MISSING_VALUE);
    const long long bMs = toMs(b);
    // A period gets values only when its group starts inside it and holds a row; otherwise it
    // keeps MISSING_VALUE. Daily rows for 1–10 Jan in 7-day periods give rows 0–6 to the period of
    // 1 Jan and rows 7–9 to that of 8 Jan.
    if (toMs(ps) <= bMs && bMs < peMs && r > s) {
      for (std::size_t k = 1; k < cols && k - 1 < aggs.size(); ++k) {
        const TAggreg a = aggs[k - 1];
        // A column with no aggregation takes its first row's text.
        if (a == TAggreg::none)
          data.setBufValue(k, p, data.asString(k, s));
        else
          data.setBufValue(k, p, aggregateRange(data, k, s, r - 1, a));
      }
      b = c;
      s = r;
    }
    ++p;
    ps = pe;
  }
  // Trims the buffer to the periods written before it replaces the data.
  data.setBufferLength(static_cast<long long>(cols), static_cast<long long>(p));
  data.fillDataFromBuffer();
  return static_cast<int>(p);
}

// One season window on the reference years: ws and we are its start and end, wrap marks a window
// crossing the new year, days is its inclusive length, and firstYear and years give the data years
// it repeats over.
struct TDataTransformer::Window {
  double ws = 0, we = 0;
  bool wrap = false;
  int periods = 0;
  int days = 0;
  int firstYear = 0;
  int years = 0;
  int startMonth = 1, startDay = 1;
};

// Start and end month-days are placed in 1968, a leap year, so 29 Feb has a place. For 1 Jul 1990
// to 30 Jun 2000 the window wraps, ws moves back to 1 Jul 1967, days is 366, and the years run
// from 1990 to 1999.
TDataTransformer::Window TDataTransformer::seasonWindow() const {
  Window w;
  const TCivilTime s = decodeDateTime(FTimeStart);
  const TCivilTime e = decodeDateTime(FTimeEnd);
  w.startMonth = s.month;
  w.startDay = s.day;
  w.ws = encodeDate(1968, s.month, s.day);
  w.we = encodeDate(1968, e.month, e.day);
  w.wrap = w.ws > w.we;
  if (w.wrap) {
    // A window starting before 1 Mar keeps its start in 1968 and moves its end a year on; one
    // starting later moves its start back. Either way 29 Feb 1968 lies inside.
    if (w.ws < encodeDate(1968, 3, 1))
      w.we += 366;
    else
      w.ws -= 366;
  }
  w.periods = periodCount(FInterval, FIntervalCount, w.ws, w.we);
  w.days = static_cast<int>(std::trunc(w.we - w.ws)) + 1;
  w.firstYear = s.year;
  const int lastYear = e.year - (w.wrap ? 1 : 0);
  w.years = std::max(0, lastYear - s.year + 1);
  return w;
}

// Fills target with days rows of one year's window, MISSING_VALUE where no data fall, with dates
// moved onto the reference years. Reading starts at cursor and the returned cursor is where the
// next year resumes, so calls go year by year from cursor 0.
std::size_t TDataTransformer::extractYearWindow(const TArrayObject& data, int days,
                                                std::size_t cursor, int year,
                                                TDoubleObject& target) const {
  const std::size_t rows = data.y();
  const std::size_t cols = data.x();
  const std::size_t room = static_cast<std::size_t>(std::max(days, 0));
  target.setLength(static_cast<long long>(cols), static_cast<long long>(room));
  for (std::size_t k = 1; k < cols; ++k)
    for (std::size_t i = 0; i < room; ++i) target.setValue(k, i, MISSING_VALUE);

  const TCivilTime s = decodeDateTime(FTimeStart);
  int sm = s.month, sd = s.day;
  // A 29 Feb start in a non-leap year starts on 1 Mar instead.
  if (sm == 2 && sd == 29 && !isLeapYear(year)) {
    sm = 3;
    sd = 1;
  }
  const long long startMs = toMs(encodeDate(year, sm, sd));
  const bool firstCall = cursor == 0;
  while (cursor < rows && toMs(rowDate(data, cursor)) < startMs) ++cursor;
  // No row of this year at or after the start: the window stays missing and the cursor is handed
  // on.
  if (cursor >= rows || decodeDateTime(rowDate(data, cursor)).year != year) return cursor;

  // ry is the reference year of the current row: 1968 for windows starting in Jan or Feb, 1967
  // otherwise, matching seasonWindow.
  int ry = s.month <= 2 ? 1968 : 1967;
  std::size_t t = 0;
  if (firstCall && cursor == 0) {
    // The data begin inside the first window: its first days have no values.
    const double refStart = encodeDate(ry, s.month, std::min(s.day, monthDays(ry, s.month)));
    const long long gap = (toMs(rowDate(data, 0)) - startMs) / kMsPerDay;
    // Only dates are written for the gap days, so their values stay missing.
    for (long long g = 0; g < gap && t < room; ++g, ++t)
      target.setValue(0, t, refStart + static_cast<double>(g));
    ry = decodeDateTime(refStart + static_cast<double>(gap)).year;
  }
  while (cursor < rows && t < room) {
    const TCivilTime rc = decodeDateTime(rowDate(data, cursor));
    // Data going from 28 Feb to 1 Mar in 1968 get an empty 29 Feb row, so a non-leap year lines up
    // day by day with leap years.
    if (rc.month == 3 && rc.day == 1 && ry == 1968 && t > 0) {
      const TCivilTime prev = decodeDateTime(target.asDouble(0, t - 1));
      if (prev.month == 2 && prev.day == 28) {
        target.setValue(0, t, encodeDate(1968, 2, 29));
        if (++t >= room) break;
      }
    }
    // A 29 Feb read while ry is 1967 is clamped to 28 Feb.
    const int day = std::min(rc.day, monthDays(ry, rc.month));
    target.setValue(0, t, encodeDate(ry, rc.month, day, rc.msOfDay));
    for (std::size_t k = 1; k < cols; ++k) target.setValue(k, t, data.asDouble(k, cursor));
    ++t;
    ++cursor;
    if (cursor < rows) {
      const TCivilTime nc = decodeDateTime(rowDate(data, cursor));
      // Crossing 1 Jan moves on to the next reference year.
      if (nc.month == 1 && nc.day == 1) ++ry;
    }
  }
  return cursor;
}

// Rows with a missing date are skipped. Days are floor-divided, so -1 ms falls on day -1, not day
// 0, and two rows on one day throw TransformError.
void TDataTransformer::checkOneRowPerDay(const TArrayObject& data) const {
  const std::size_t rows = data.y();
  long long prevDay = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    if (data.isMissing(0, r)) continue;
    const long long ms = toMs(rowDate(data, r));
    const long long day = ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay;
    if (r > 0 && day == prevDay) throw TransformError("Seasonal transforms need one row per day");
    prevDay = day;
  }
}

int TDataTransformer::applyTransform(TArrayObject& data, TFieldList& fields) {
  // Types change before subfields are split, so every copy inherits the new type; the
  // subfield-splitting transforms then work on one heading per field.
  adjustTransformTypes(fields, FTransformType);
  checkOneRowPerDay(data);
  switch (FTransformType) {
    case TTransform::ltAverage:
    case TTransform::avOver:
      return longTermAverage(data, fields);
    case TTransform::pctile:
      expandSubfields(fields);
      return percentiles(data, fields);
    case TTransform::datafor:
    case TTransform::dataover:
      return dataForYears(data, fields);
    case TTransform::pdf:
      expandSubfields(fields);
      return probabilityDensity(data, fields);
    case TTransform::cdf:
      expandSubfields(fields);
      return cumulativeDistribution(data, fields);
    case TTransform::sd:
      expandSubfields(fields);
      return longTermStdDev(data, fields);
    case TTransform::simple:
      break;
  }
  return 0;
}

// Each year's window is aggregated into periods and summed per period and column. Missing values
// are left out of both sum and count, and a period with no value at all stays missing. dates[i]
// keeps the date from the latest year that reached period i.
int TDataTransformer::longTermAverage(TArrayObject& data, TFieldList& fields) {
  const Window w = seasonWindow();
  const std::size_t cols = data.x();
  const std::size_t periods = static_cast<std::size_t>(std::max(w.periods, 0));
  std::vector<std::vector<double>> total(cols, std::vector<double>(periods, 0.0));
  std::vector<std::vector<int>> count(cols, std::vector<int>(periods, 0));
  std::vector<double> dates(periods, 0.0);
  std::size_t cursor = 0;
  for (int y = 0; y < w.years; ++y) {
    TDoubleObject tmp;
    cursor = extractYearWindow(data, w.days, cursor, w.firstYear + y, tmp);
    const std::size_t np =
        static_cast<std::size_t>(std::max(aggregatePeriods(tmp, fields, w.periods), 0));
    for (std::size_t i = 0; i < std::min(np, periods); ++i) {
      dates[i] = tmp.asDouble(0, i);
      for (std::size_t k = 1; k < cols; ++k) {
        const double v = tmp.asDouble(k, i);
        if (isMissingValue(v)) continue;
        total[k][i] += v;
        ++count[k][i];
      }
    }
  }
  data.setBufferLength(static_cast<long long>(cols), static_cast<long long>(periods));
  for (std::size_t i = 0; i < periods; ++i) {
    if (cols) data.setBufValue(0, i, dates[i]);
    for (std::size_t k = 1; k < cols; ++k)
      data.setBufValue(k, i, count[k][i] ? total[k][i] / count[k][i] : MISSING_VALUE);
  }
  data.fillDataFromBuffer();
  return static_cast<int>(periods);
}

// One output row per data year. Each row holds the window's start month-day in that year (29 Feb
// becoming 1 Mar in other years) and the values of the first aggregated period, or missing when
// the year gave none.
int TDataTransformer::dataForYears(TArrayObject& data, TFieldList& fields) {
  const Window w = seasonWindow();
  const std::size_t cols = data.x();
  const std::size_t ny = static_cast<std::size_t>(w.years);
  std::vector<std::vector<double>> out(cols, std::vector<double>(ny, MISSING_VALUE));
  std::size_t cursor = 0;
  for (std::size_t y = 0; y < ny; ++y) {
    const int year = w.firstYear + static_cast<int>(y);
    TDoubleObject tmp;
    cursor = extractYearWindow(data, w.days, cursor, year, tmp);
    const int np = aggregatePeriods(tmp, fields, w.periods);
    const TCivilTime first = decodeDateTime(np > 0 ? tmp.asDouble(0, 0) : w.ws);
    int m = first.month, d = first.day;
    if (m == 2 && d == 29 && !isLeapYear(year)) {
      m = 3;
      d = 1;
    }
    if (cols) out[0][y] = encodeDate(year, m, d);
    for (std::size_t k = 1; k < cols && np > 0; ++k) out[k][y] = tmp.asDouble(k, 0);
  }
  data.setBufferLength(static_cast<long long>(cols), static_cast<long long>(ny));
  for (std::size_t k = 0; k < cols; ++k)
    for (std::size_t y = 0; y < ny; ++y) data.setBufValue(k, y, out[k][y]);
  data.fillDataFromBuffer();
  return static_cast<int>(ny);
}

// Each period and column gathers one value per year, MISSING_VALUE for a year that gave fewer
// periods; dates come from the first year only.
int TDataTransformer::percentiles(TArrayObject& data, TFieldList& fields) {
  const Window w = seasonWindow();
  const std::size_t cols = data.x();
  const std::size_t periods = static_cast<std::size_t>(std::max(w.periods, 0));
  const std::size_t np = static_cast<std::size_t>(FNumPctiles);
  // values[k][i] over the years
  std::vector<std::vector<std::vector<double>>> values(cols,
                                                       std::vector<std::vector<double>>(periods));
  std::vector<double> dates(periods, 0.0);
  std::size_t cursor = 0;
  for (int y = 0; y < w.years; ++y) {
    TDoubleObject tmp;
    cursor = extractYearWindow(data, w.days, cursor, w.firstYear + y, tmp);
    const std::size_t got =
        static_cast<std::size_t>(std::max(aggregatePeriods(tmp, fields, w.periods), 0));
    for (std::size_t i = 0; i < periods; ++i) {
      if (y == 0 && i < got) dates[i] = tmp.asDouble(0, i);
      for (std::size_t k = 1; k < cols; ++k)
        values[k][i].push_back(i < got ? tmp.asDouble(k, i) : MISSING_VALUE);
    }
  }
  for (std::size_t i = 1; i < fields.size(); ++i) {
    TFieldDescr& f = *fields[i];
    if (isExpression(f)) continue;
    // A column without a description still shows whose percentile it is.
    const std::string name = !f.fieldDescr.empty()   ? f.fieldDescr
                             : !f.fieldTitle.empty() ? f.fieldTitle
                                                     : f.fieldName;
    f.fieldHeadings.clear();
    for (std::size_t j = 0; j < np; ++j)
      f.fieldHeadings.push_back(name + " (" + percentileLabel(FPercentileArray[j]) + ")");
  }
  // Each data column becomes np columns after the date: 2 data columns and 3 percentiles give 7,
  // with column k = 2 and j = 0 landing in column 4.
  const std::size_t outCols = cols ? (cols - 1) * np + 1 : 0;
  data.setBufferLength(static_cast<long long>(outCols), static_cast<long long>(periods));
  for (std::size_t i = 0; i < periods; ++i) {
    if (outCols) data.setBufValue(0, i, dates[i]);
    for (std::size_t k = 1; k < cols; ++k) {
      std::vector<double> v = values[k][i];
      sortValues(v);
      for (std::size_t j = 0; j < np; ++j)
        data.setBufValue((k - 1) * np + j + 1, i, percentileOf(v, FPercentileArray[j]));
    }
  }
  data.fillDataFromBuffer();
  return static_cast<int>(periods);
}

// Takes the sample standard deviation over the years per period and column, rounded to five
// decimals. Fewer than two values, or a non-finite result, give 0 rather than missing.
int TDataTransformer::longTermStdDev(TArrayObject& data, TFieldList& fields) {
  const Window w = seasonWindow();
  const std::size_t cols = data.x();
  const std::size_t periods = static_cast<std::size_t>(std::max(w.periods, 0));
  std::vector<std::vector<std::vector<double>>> values(cols,
                                                       std::vector<std::vector<double>>(periods));
  std::vector<double> dates(periods, 0.0);
  std::size_t cursor = 0;
  for (int y = 0; y < w.years; ++y) {
    TDoubleObject tmp;
    cursor = extractYearWindow(data, w.days, cursor, w.firstYear + y, tmp);
    const std::size_t got =
        static_cast<std::size_t>(std::max(aggregatePeriods(tmp, fields, w.periods), 0));
    for (std::size_t i = 0; i < std::min(got, periods); ++i) {
      if (y == 0) dates[i] = tmp.asDouble(0, i);
      for (std::size_t k = 1; k < cols; ++k) {
        const double v = tmp.asDouble(k, i);
        if (!isMissingValue(v)) values[k][i].push_back(v);
      }
    }
  }
  data.setBufferLength(static_cast<long long>(cols), static_cast<long long>(periods));
  for (std::size_t i = 0; i < periods; ++i) {
    if (cols) data.setBufValue(0, i, dates[i]);
    for (std::size_t k = 1; k < cols; ++k) {
      const auto& v = values[k][i];
      double sdv = 0;
      if (v.size() >= 2) {
        sdv = roundTo5(sampleStdDev(v));
        if (!std::isfinite(sdv)) sdv = 0;
      }
      data.setBufValue(k, i, sdv);
    }
  }
  data.fillDataFromBuffer();
  return static_cast<int>(periods);
}

// Reduces the data to one row per year, then replaces each column with five bins. Each gets an
// edge column of six bin starts and a probability column adding 1 / nYears per value.
int TDataTransformer::probabilityDensity(TArrayObject& data, TFieldList& fields) {
  const int nYears = dataForYears(data, fields);
  const std::size_t cols = data.x();
  // Field 0 is marked unused.
  if (!fields.empty()) fields[0]->fieldIndex = UNUSED_FIELD_INDEX;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    TFieldDescr& f = *fields[i];
    if (isExpression(f)) continue;
    f.fieldHeadings = {f.fieldDescr, "Prob."};
  }
  const std::size_t outCols = cols ? 2 * (cols - 1) + 1 : 0;
  data.setBufferLength(static_cast<long long>(outCols), 6);
  for (std::size_t k = 1; k < cols; ++k) {
    double lo = 0, hi = 0;
    int n = 0;
    for (std::size_t y = 0; y < static_cast<std::size_t>(nYears); ++y) {
      const double v = data.asDouble(k, y);
      if (isMissingValue(v)) continue;
      if (n == 0 || v < lo) lo = v;
      if (n == 0 || v > hi) hi = v;
      ++n;
    }
    const std::size_t edge = 2 * k - 1, prob = 2 * k;
    if (n == 0) {
      for (std::size_t i = 0; i < 6; ++i) {
        data.setBufValue(edge, i, MISSING_VALUE);
        data.setBufValue(prob, i, MISSING_VALUE);
      }
      continue;
    }
    const double width = niceBinWidth(lo, hi, 5);
    for (std::size_t i = 0; i < 6; ++i) {
      data.setBufValue(edge, i, lo + static_cast<double>(i) * width);
      data.setBufValue(prob, i, 0.0);
    }
    for (std::size_t y = 0; y < static_cast<std::size_t>(nYears); ++y) {
      const double v = data.asDouble(k, y);
      if (isMissingValue(v)) continue;
      // Bins run from lo in steps of width and are clamped to 0–4, so a value on the top edge
      // joins the last bin and the sixth probability row stays 0. With lo 3 and width 10, a value
      // of 27 goes to bin 2.
      const double bin = std::max(0.0, std::min(4.0, std::trunc((v - lo) / width)));
      const std::size_t bi = static_cast<std::size_t>(bin);
      data.setBufValue(prob, bi, data.bufDouble(prob, bi) + 1.0 / nYears);
    }
  }
  data.fillDataFromBuffer();
  return 6;
}

// With only the date field the data are returned unchanged.
int TDataTransformer::cumulativeDistribution(TArrayObject& data, TFieldList& fields) {
  if (fields.size() <= 1) return static_cast<int>(data.y());
  const int rows = dataForYears(data, fields);
  const std::size_t cols = data.x();
  fields[0]->fieldIndex = UNUSED_FIELD_INDEX;
  for (std::size_t i = 1; i < fields.size(); ++i) {
    TFieldDescr& f = *fields[i];
    if (isExpression(f)) continue;
    f.fieldHeadings = {"Prob.", f.fieldDescr};
    break;
  }
  const std::size_t n = static_cast<std::size_t>(rows);
  // One column more than the input: the date, a probability, then each data column sorted with
  // missing last, shifted right by one.
  data.setBufferLength(static_cast<long long>(cols + 1), static_cast<long long>(n));
  // The probability falls from 1 in steps of 1 / n: n = 4 gives 1, 0.75, 0.5, 0.25.
  for (std::size_t j = 0; j < n; ++j) {
    data.setBufValue(0, j, data.asDouble(0, j));
    // Halves to even, at two decimals.
    data.setBufValue(
        1, j, std::nearbyint((1.0 - static_cast<double>(j) / static_cast<double>(n)) * 100) / 100);
  }
  for (std::size_t c = 1; c < cols; ++c) {
    std::vector<double> v(n);
    for (std::size_t j = 0; j < n; ++j) v[j] = data.asDouble(c, j);
    sortValues(v);
    for (std::size_t j = 0; j < n; ++j) data.setBufValue(c + 1, j, v[j]);
  }
  data.fillDataFromBuffer();
  return rows;
}

}  // namespace vdn
