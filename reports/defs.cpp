/*
 * Maps transform, interval and aggregation enum values to display names by their numeric position.
 * Any value outside an array yields an empty view.
 */
#include "reports/defs.h"

namespace vdn {

namespace {
// Each array's order must follow the declaration order of its enum.
constexpr std::array<std::string_view, 9> kTransforms = {
    "Simple", "Long Term Average", "Average Over", "Percentile", "Data For", "Data Over", "PDF",
    "CDF",    "Long Term Std Dev"};
constexpr std::array<std::string_view, 6> kIntervals = {"Years", "Months",  "Days",
                                                        "Hours", "Minutes", "Seconds"};
constexpr std::array<std::string_view, 8> kAggregs = {"None",    "Sum",     "Average", "Count of",
                                                      "Maximum", "Minimum", "Std Dev", "Median"};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, int i) {
  // The bounds check covers both negative values and values past the end.
  return i >= 0 && static_cast<std::size_t>(i) < N ? names[static_cast<std::size_t>(i)]
                                                   : std::string_view();
}
}  // namespace

std::string_view transformName(TTransform t) { return pick(kTransforms, static_cast<int>(t)); }
std::string_view intervalName(TInterval i) { return pick(kIntervals, static_cast<int>(i)); }
std::string_view aggregName(TAggreg a) { return pick(kAggregs, static_cast<int>(a)); }

}  // namespace vdn
