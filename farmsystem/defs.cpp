/*
 * Display names of the report enumerations, held in arrays whose positions match the enum values,
 * with lookups for transform, interval and aggregation that give an empty text for any value
 * outside the array.
 */
#include "farmsystem/defs.h"

namespace vdn {

const std::array<std::string_view, TRANSFORM_COUNT> TransformNames = {
    "Simple", "Long Term Average", "Average Over", "Percentile", "Data For", "Data Over", "PDF",
    "CDF",    "Long Term Std Dev"};

const std::array<std::string_view, INTERVAL_COUNT> IntervalNames = {"Years", "Months",  "Days",
                                                                    "Hours", "Minutes", "Seconds"};

const std::array<std::string_view, AGGREG_COUNT> AggregNames = {
    "None", "Sum", "Average", "Count of", "Maximum", "Minimum", "Std Dev", "Median"};

const std::array<std::string_view, SERIES_STYLE_COUNT> SeriesStyleNames = {
    "Line", "Fast Line", "Bar",    "Horz bar", "Area",  "Point",
    "Pie",  "Arrow",     "Bubble", "Gantt",    "Shape", "Boxplot"};

namespace {
// Checks both ends because an enum cast to int may be negative or past N: index 9 into the nine
// transform names gives an empty view, not a read past the array.
template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? names[static_cast<std::size_t>(i)]
                                                   : std::string_view();
}
}  // namespace

std::string_view transformName(TTransform t) { return pick(TransformNames, static_cast<int>(t)); }
std::string_view intervalName(TInterval i) { return pick(IntervalNames, static_cast<int>(i)); }
std::string_view aggregName(TAggreg a) { return pick(AggregNames, static_cast<int>(a)); }

}  // namespace vdn
