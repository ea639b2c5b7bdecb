/*
 * Works out a chart model's axis arithmetic. The least and greatest values of an axis come from
 * its active series, and stacked areas are measured by the running sums from stackedValues. An
 * axis can be fixed to a range with margins, and values are formatted in the "0.###" notation. Box
 * plots get their five figures, and tick positions come from axisTicks, which takes the custom
 * labels first, then date ticks, then number ticks. Every function reads the model it is given and
 * keeps no state of its own.
 */
#include "reports/chartmodel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "core/stddate.h"
#include "core/textformat.h"
#include "reports/repdatetime.h"

namespace vdn {

namespace {

// Starting bounds for the min and max searches: any finite value replaces them, so hi still below
// lo afterwards means no value was taken.
constexpr double kBig = 1.7E308;
// Platform date-times count from 30 December 1899, the calendar from 1 January 1970.
constexpr long long kUnixEpochDateTime = 25569;

// floor drops the time of day, so 25569.75 gives day 0 (1 January 1970); a negative fraction
// floors down, so -0.5 lands on the day before the platform epoch.
long long dayFromDateTime(double t) {
  return static_cast<long long>(std::floor(t)) - kUnixEpochDateTime;
}
// Midnight of the civil date as a platform date-time, the inverse of dayFromDateTime for whole
// days.
double dateTimeFromCivil(long long y, unsigned m, unsigned d) {
  return static_cast<double>(daysFromCivil(y, m, d) + kUnixEpochDateTime);
}

// A value a format or tick can take: a step count stays within what a double counts exactly.
bool usable(double v) { return std::isfinite(v) && std::fabs(v) < 1E300; }

// Picks the smallest of 1, 2 or 5 times a power of ten that is at least range/maxTicks. Example: 0
// to 37 with 5 ticks gives rough 7.4 and mag 1; 1, 2 and 5 all fall short, so the step is 10 and
// the ticks are 0, 10, 20, 30.
std::vector<TAxisTick> numberTicks(const TChartAxis& axis, double minm, double maxm, int maxTicks) {
  std::vector<TAxisTick> ticks;
  // Non-finite or huge bounds, or no ticks asked for, give no ticks at all.
  if (!usable(minm) || !usable(maxm) || maxTicks < 1) return ticks;
  if (maxm < minm) std::swap(minm, maxm);
  const double range = maxm - minm;
  // Equal bounds give a single tick at that value instead of dividing by a zero range.
  if (!(range > 0) || !usable(range)) {
    ticks.push_back({minm, formatChartValue(minm, axis.valueFormat)});
    return ticks;
  }
  const double rough = range / maxTicks;
  const double mag = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * mag;
  for (double f : {1.0, 2.0, 5.0})
    if (f * mag >= rough) {
      step = f * mag;
      break;
    }
  // The axis increment is used only when it is no smaller than the computed step, so it can widen
  // the labels but never crowd them.
  if (axis.increment > 0 && axis.increment >= step) step = axis.increment;
  // The tolerance keeps bounds that are multiples of the step despite rounding: 0.3 / 0.1 is
  // 2.9999999999999996, and floor(that + 1E-9) still gives 3.
  const double first = std::ceil(minm / step - 1E-9);
  const double last = std::floor(maxm / step + 1E-9);
  // The size check runs before each push, so at most 2 * maxTicks + 1 ticks are made.
  for (double k = first; k <= last && ticks.size() <= static_cast<std::size_t>(maxTicks) * 2; ++k) {
    double v = k * step;
    // k * step can miss zero by rounding; snapping it to 0 keeps labels such as "-0" or 1E-17
    // away.
    if (std::fabs(v) < step * 1E-9) v = 0;
    ticks.push_back({v, formatChartValue(v, axis.valueFormat)});
  }
  return ticks;
}

std::vector<TAxisTick> dateTicks(const TChartAxis& axis, double minm, double maxm, int maxTicks) {
  std::vector<TAxisTick> ticks;
  // Beyond the calendar's years the values are no dates.
  if (!(minm >= -657434 && maxm <= 2958465) || maxTicks < 1) return ticks;
  if (maxm < minm) std::swap(minm, maxm);
  const std::string format = axis.dateTimeFormat.empty() ? "dd/mm/yyyy" : axis.dateTimeFormat;
  const double span = maxm - minm;
  double inc = axis.increment;
  // With no increment given: years for more than three years of span, months for more than 90
  // days, days otherwise.
  if (inc <= 0) inc = span > 3 * 365 ? 365 : span > 90 ? 30 : 1;
  // Labels many days apart fall on round dates: the first of a month, or of a year.
  if (inc < 365) {
    // Days per label if maxTicks labels filled the span. Example: a 60-day span with 2 ticks gives
    // ceil(61 / 2) = 31, so a day increment turns into months.
    const double dayStep = std::ceil((span + 1) / maxTicks);
    if (dayStep >= 182)
      inc = 365;
    else if (dayStep >= 28 && inc < 28)
      inc = 30;
  }
  long long y0;
  unsigned m0, d0;
  civilFromDays(dayFromDateTime(minm), y0, m0, d0);
  // The year and month loops start at the first of minm's year or month, which may lie before
  // minm; add drops anything outside [minm, maxm].
  auto add = [&](double t) {
    if (t >= minm - 1E-9 && t <= maxm + 1E-9) ticks.push_back({t, formatReportDateTime(format, t)});
  };
  if (inc >= 365) {
    const long long years = static_cast<long long>(span / 365.25) + 1;
    // Years per label rounded up: 3650 days gives 10 years, and with 4 ticks the step is 3.
    const long long step = std::max<long long>(1, (years + maxTicks - 1) / maxTicks);
    for (long long y = y0; dateTimeFromCivil(y, 1, 1) <= maxm; y += step)
      add(dateTimeFromCivil(y, 1, 1));
    // When stepping by several years jumped over the only 1 January inside the range, the
    // following year's is tried; add still drops it if it lies past maxm.
    if (ticks.empty()) add(dateTimeFromCivil(y0 + 1, 1, 1));
  } else if (inc >= 28) {
    const long long months = static_cast<long long>(span / 30.44) + 1;
    const long long step = std::max<long long>(1, (months + maxTicks - 1) / maxTicks);
    // Months counted from year 0, so index / 12 and index % 12 + 1 give the year and month of each
    // tick.
    long long index = y0 * 12 + (m0 - 1);
    for (;; index += step) {
      const double t = dateTimeFromCivil(index / 12, static_cast<unsigned>(index % 12 + 1), 1);
      if (t > maxm) break;
      add(t);
    }
  } else {
    const long long days = static_cast<long long>(span) + 1;
    const long long step = std::max<long long>(1, (days + maxTicks - 1) / maxTicks);
    // Day ticks start at the first whole day at or after minm.
    for (double t = std::ceil(minm); t <= maxm; t += static_cast<double>(step)) add(t);
  }
  return ticks;
}

}  // namespace

// Any side that is not left or right selects the bottom axis.
TChartAxis& TChartModel::axis(TAxisSide side) {
  return side == TAxisSide::left ? leftAxis : side == TAxisSide::right ? rightAxis : bottomAxis;
}

const TChartAxis& TChartModel::axis(TAxisSide side) const {
  return side == TAxisSide::left ? leftAxis : side == TAxisSide::right ? rightAxis : bottomAxis;
}

// Every series counts as being on the bottom axis; for a vertical side only its rightAxis flag
// decides.
bool TChartModel::onAxis(const TChartSeries& s, TAxisSide side) {
  if (side == TAxisSide::bottom) return true;
  return s.rightAxis == (side == TAxisSide::right);
}

// The panel colour counts as taken, so a series is never given the background's colour.
bool isFreeSeriesColour(const TChartModel& chart, TColour c) {
  if (c == chart.colour) return false;
  for (const TChartSeries& s : chart.series)
    if (s.colour == c) return false;
  return true;
}

TColour nextFreeSeriesColour(const TChartModel& chart) {
  for (TColour c : SERIES_COLOURS)
    if (isFreeSeriesColour(chart, c)) return c;
  // Every colour taken: hand them out again in turn.
  return SERIES_COLOURS[chart.series.size() % SERIES_COLOURS.size()];
}

// Earlier series add in only if they are active, stacked areas on the same vertical side; the
// series at seriesIndex itself is not checked. Values are matched by exact X through the map.
// Example: earlier areas with 2 and 3 at x = 1 under an own value of 4 give 9. A point with no
// earlier X gets its own value alone. seriesIndex must be below series.size().
std::vector<double> stackedValues(const TChartModel& chart, std::size_t seriesIndex) {
  const TChartSeries& me = chart.series[seriesIndex];
  std::vector<double> sums(me.points.size(), 0.0);
  std::map<double, double> below;
  for (std::size_t i = 0; i < seriesIndex; ++i) {
    const TChartSeries& s = chart.series[i];
    if (s.kind != TChartSeriesKind::area || !s.stacked || !s.active || s.rightAxis != me.rightAxis)
      continue;
    for (const TChartPoint& p : s.points)
      if (!p.isNull) below[p.x] += p.y;
  }
  for (std::size_t k = 0; k < me.points.size(); ++k) {
    const TChartPoint& p = me.points[k];
    auto it = below.find(p.x);
    sums[k] = (it == below.end() ? 0.0 : it->second) + (p.isNull ? 0.0 : p.y);
  }
  return sums;
}

// The bottom side takes the X of every point, null or not, and only the position of a box series.
// Vertical sides take stacked sums or non-null Y, and a bar series with any value adds 0. take
// skips non-finite values.
bool axisDataRange(const TChartModel& chart, TAxisSide side, double& minm, double& maxm) {
  double lo = kBig, hi = -kBig;
  auto take = [&](double v) {
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const TChartSeries& s = chart.series[i];
    if (!s.active || !TChartModel::onAxis(s, side)) continue;
    if (side == TAxisSide::bottom) {
      if (s.kind == TChartSeriesKind::box) {
        take(s.position);
        continue;
      }
      for (const TChartPoint& p : s.points) take(p.x);
      continue;
    }
    if (s.kind == TChartSeriesKind::area && s.stacked) {
      for (double v : stackedValues(chart, i)) take(v);
      continue;
    }
    bool any = false;
    for (const TChartPoint& p : s.points)
      if (!p.isNull) {
        take(p.y);
        any = true;
      }
    if (any && s.kind == TChartSeriesKind::bar) take(0);
  }
  if (hi < lo) {
    minm = maxm = 0;
    return false;
  }
  minm = lo;
  maxm = hi;
  return true;
}

// Unlike axisDataRange, bars do not pull the range to 0, stacked sums are not checked for being
// finite, and the outputs come max first.
void getYRange(const TChartModel& chart, TAxisSide side, double& maxm, double& minm) {
  maxm = -kBig;
  minm = kBig;
  for (std::size_t i = 0; i < chart.series.size(); ++i) {
    const TChartSeries& s = chart.series[i];
    if (!s.active || !TChartModel::onAxis(s, side)) continue;
    if (s.kind == TChartSeriesKind::area && s.stacked) {
      for (double v : stackedValues(chart, i)) {
        maxm = std::max(maxm, v);
        minm = std::min(minm, v);
      }
      continue;
    }
    for (const TChartPoint& p : s.points) {
      if (p.isNull || !std::isfinite(p.y)) continue;
      maxm = std::max(maxm, p.y);
      minm = std::min(minm, p.y);
    }
  }
  if (maxm < minm) maxm = minm = 0;
  if (std::fabs(maxm) < 1E-100) maxm = 0;
  if (std::fabs(minm) < 1E-100) minm = 0;
}

// Example: 100 to 200 gives a margin of 5 and the bounds 95 and 205; 0 to 50 gives 0 and 52.5.
void adjustYAxis(TChartModel& chart, TAxisSide side, double maxm, double minm) {
  TChartAxis& a = chart.axis(side);
  // The axis is fixed whatever it was; the bounds are set together, so the order in which a
  // toolkit would need them does not matter here.
  a.automatic = false;
  const double margin = (maxm - minm) * 0.05;
  a.minimum = minm == 0 ? 0 : minm - margin;
  a.maximum = maxm == 0 ? 0 : maxm + margin;
}

// e = floor(log10(range)), and 1 - e zeros follow for e <= 0, capped at 300. A zero, negative or
// unusable range gives just "0." and the tail.
std::string rangeValueFormat(double maxm, double minm, const std::string& tail) {
  std::string f = "0.";
  const double range = maxm - minm;
  if (range > 0 && usable(range)) {
    const double e = std::floor(std::log10(range));
    if (e <= 0) f += std::string(static_cast<std::size_t>(std::min(1 - e, 300.0)), '0');
  }
  return f + tail;
}

// total counts the run of '0' and '#' after the first '.', and required is the position of its
// last '0'. Example: "0.0##" with 2.5 prints "2.500", and trailing zeros are cut down to "2.5";
// with 2 it gives "2.0". With "0.##", "2.00" becomes "2", since a bare '.' is dropped too.
std::string formatChartValue(double v, const std::string& format) {
  if (!std::isfinite(v)) return formatGeneral(v);
  const std::size_t dot = format.find('.');
  std::size_t total = 0, required = 0;
  if (dot != std::string::npos)
    for (std::size_t i = dot + 1; i < format.size() && (format[i] == '0' || format[i] == '#');
         ++i) {
      ++total;
      if (format[i] == '0') required = total;
    }
  const std::size_t decimals = std::min<std::size_t>(total, 15);
  required = std::min(required, decimals);
  const std::size_t optional = decimals - required;
  std::string s = formatReal("." + std::to_string(decimals) + "f", v);
  if (optional > 0 && s.find('.') != std::string::npos) {
    const std::size_t keep = s.find('.') + 1 + required;
    while (s.size() > keep && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  // Strips the sign when every digit is zero: -0.0001 with "0.##" ends as "-0", then "0".
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

namespace {

// Median of the sorted range [first, last): the middle value for an odd count, the mean of the two
// middle ones for an even count. The range must not be empty.
double medianOf(const std::vector<double>& v, std::size_t first, std::size_t last) {
  const std::size_t n = last - first;
  const std::size_t mid = first + n / 2;
  return n % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace

bool boxFigures(const TChartSeries& series, TBoxFigures& f) {
  std::vector<double> v;
  for (const TChartPoint& p : series.points)
    if (!p.isNull && std::isfinite(p.y)) v.push_back(p.y);
  if (v.empty()) return false;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  f.minimum = v.front();
  f.maximum = v.back();
  f.median = medianOf(v, 0, n);
  // With one value the halves below and above would be empty, so both quartiles take that value.
  if (n == 1) {
    f.lowerQuartile = f.upperQuartile = v[0];
    return true;
  }
  // Example with 1, 2, 3, 4, 5: the median is 3, the lower quartile is the median of 1 and 2
  // (1.5), and the upper quartile is the median of 4 and 5 (4.5).
  f.lowerQuartile = medianOf(v, 0, n / 2);
  f.upperQuartile = medianOf(v, (n + 1) / 2, n);
  return true;
}

std::vector<TAxisTick> axisTicks(const TChartAxis& axis, double minm, double maxm, int maxTicks) {
  // Custom labels replace computed ticks entirely. They are filtered to the range whatever the
  // order of minm and maxm, are not limited by maxTicks, and keep their stored order.
  if (!axis.customLabels.empty()) {
    std::vector<TAxisTick> ticks;
    for (const auto& [pos, text] : axis.customLabels)
      if (pos >= std::min(minm, maxm) && pos <= std::max(minm, maxm)) ticks.push_back({pos, text});
    return ticks;
  }
  if (axis.dateTime) return dateTicks(axis, minm, maxm, maxTicks);
  return numberTicks(axis, minm, maxm, maxTicks);
}

}  // namespace vdn
