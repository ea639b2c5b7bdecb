// Shared definitions of the results side: the missing value with its texts and the field
// indices of report columns. The report enumerations, percentiles and table texts come from
// the report definitions' own header.
#pragma once

#include "farmsystem/defs.h"

namespace vdn {

// The value of a cell without a value, and its text as stored.
inline constexpr double MISSING_VALUE = -3.33333E33;
inline constexpr const char* MISSING_VALUE_TEXT = "-3.33333E33";

// Field indices of report columns besides attribute ids.
inline constexpr int DATE_FIELD_INDEX = 999999;
inline constexpr int UNUSED_FIELD_INDEX = -1;
inline constexpr int EXPRESSION_FIELD_INDEX = -2;

inline bool isMissingValue(double v) { return v == MISSING_VALUE; }

}  // namespace vdn
