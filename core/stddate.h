// Packed dates: one signed 32-bit integer holding day + month * 256 + year * 65536, where a
// part of 0 is "not given". Plain integer comparison orders packed dates chronologically.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vdn {

using TPackedDate = std::int32_t;

// "Jan" to "Dec" at indexes 1 to 12 (index 0 is empty).
inline constexpr std::array<std::string_view, 13> MonthAbbrevNames = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// packDate(-1, -1, -1); what parseDateText gives for a text without a date. Never valid.
inline constexpr TPackedDate NO_DATE = -65793;

// Parts are not masked: the sum is taken in (wrapping) 32-bit arithmetic.
TPackedDate packDate(int day, int month, int year);
int packedDay(TPackedDate d);            // 0..255
int packedMonth(TPackedDate d);          // 0..255
std::int16_t packedYear(TPackedDate d);  // bits 16-31 as a signed 16-bit number

// Gregorian rule; year 0 counts as leap so 29 February is a valid day-month date.
bool isLeap(std::int16_t year);
// Date, day-month, month-year, month alone or year alone; 0 and NO_DATE are not valid.
bool isValidDate(TPackedDate d);
// Month 0 (and any month outside 1..12) gives 31: the December before January.
int daysInMonth(int month, int year);
// calendarYear false numbers every year as a leap year (1 March is day 61).
// Returns 0 for a month outside 1..12.
int packedDayOfYear(TPackedDate d, bool calendarYear);

// Days from a to b (negative when b is earlier); 0 when either is 0. A missing month counts
// as 1 January; a day of 0 with a month set is the last day of the previous month.
// Months outside 1..12 are taken as missing.
int dateDiff(TPackedDate a, TPackedDate b);
// dateDiff, plus 366 when negative: days forward to the next occurrence of a day-month date.
int daysUntil(TPackedDate a, TPackedDate b);
// One day on; 31 December of year 0 goes to 1 January of year 0.
void stepDay(TPackedDate& d);
// The one calendar of the system: days since 1 January 1970 of a proleptic Gregorian date, and
// back, in constant time. Every day count and date shift goes through these.
long long daysFromCivil(long long year, unsigned month, unsigned day);
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day);
// Adds years (only to a set year), months (only to a set month; the day is clipped to the new
// month) and days (only to a set day), in that order.
TPackedDate shiftDate(TPackedDate d, int days, int months, int years);

// Pattern tokens, tried in this order and case-sensitive: "YYYY" "yy" "YY" "mmm" "MM" "mm"
// "M" "DD" "dd" "D"; any other character is copied.
std::string formatPackedDate(TPackedDate d, const std::string& pattern);
// "dd mmm YYYY", "dd mmm", "mmm", "mmm YYYY" or "YYYY" according to the parts set.
std::string dateToText(TPackedDate d);

// Days since 30 December 1899 (the platform date-time value). A date with a missing or
// out-of-range part, or a year outside 1..9999, throws std::invalid_argument("Invalid argument to
// date encode").
double packedToDateTime(TPackedDate d);
// The calendar date of t (its time of day dropped). Throws
// std::invalid_argument("Invalid argument to date decode") outside the years 1..9999.
TPackedDate dateTimeToPacked(double t);

}  // namespace vdn
