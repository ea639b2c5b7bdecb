// Aggregation kinds of an output column over its reporting interval, shared by the output
// component, the weather data arrays and the reports. The output component produces the first
// five.
#pragma once

#include <cstdint>

namespace vdn {

enum AggregType : std::uint8_t {
  aggNone = 0,
  aggSum,
  aggAve,
  aggMax,
  aggMin,
  aggStdDev,
  aggMedian,
  aggCount
};

}  // namespace vdn
