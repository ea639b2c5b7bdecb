// Date-time texts of reports: platform date-time values (days since 30 December 1899, the time
// of day as the fraction) formatted with the pattern tokens report settings use. English month
// and day names whatever the process locale, so a report reads the same everywhere.
#pragma once

#include <functional>
#include <string>

namespace vdn {

// Tokens, in any case: d dd (day), ddd dddd (day name), m mm (month; minutes right after an
// hour token), mmm mmmm (month name), yy yyyy, h hh, n nn (minutes), s ss, z zzz
// (milliseconds); text in double or single quotes is copied without its quotes, every other
// character as it stands. An empty pattern gives "dd/mm/yyyy", with " hh:nn:ss" when the time
// of day is not 0.
std::string formatReportDateTime(const std::string& pattern, double t);

// The local date and time now as a platform date-time value.
double localNowDateTime();

// Where a report takes the time it prints; replaceable for tests.
using TReportClock = std::function<double()>;

}  // namespace vdn
