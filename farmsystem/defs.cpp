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

}  // namespace vdn
