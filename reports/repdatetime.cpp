/*
 * Converts platform date-time values to calendar fields, renders them through a pattern scanner,
 * and reads the local clock. decode splits a value into whole days and milliseconds, shifts the
 * days to the Unix epoch and gets the date from civilFromDays. formatReportDateTime measures each
 * run of one letter with runOf but consumes only as many characters as the chosen token, so the
 * leftover starts a new token.
 */
#include "reports/repdatetime.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include <sys/time.h>

#include "core/stddate.h"

namespace vdn {

namespace {

constexpr const char* kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthLong[] = {"January",   "February", "March",    "April",
                                      "May",       "June",     "July",     "August",
                                      "September", "October",  "November", "December"};
constexpr const char* kDayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kDayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

// Day 0 of the platform value, 30 December 1899, is day -25569 of the Unix epoch.
constexpr long long kEpochOffset = 25569;

// These defaults are the fields of day 0, returned unchanged for any value decode rejects.
struct Parts {
  long long year = 1899;
  int month = 12, day = 30, weekday = 6;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

Parts decode(double t) {
  Parts p;
  if (!std::isfinite(t) || std::fabs(t) > 3.0e6) return p;  // outside the years 1..9999
  double whole = std::trunc(t);
  // The fraction is taken as an absolute value, so -1.25 gives whole -1 and 21600000 ms, i.e.
  // 6:00.
  long long ms = std::llround(std::fabs(t - whole) * 86400000.0);
  // Rounding to milliseconds can reach a full day, e.g. 0.9999999999; that day is carried into
  // whole, away from zero.
  if (ms >= 86400000) {
    ms -= 86400000;
    whole += (t < 0 ? -1 : 1);
  }
  const long long days = static_cast<long long>(whole) - kEpochOffset;
  unsigned month = 12, day = 30;
  civilFromDays(days, p.year, month, day);
  p.month = static_cast<int>(month);
  p.day = static_cast<int>(day);
  // In C++ a negative % result is negative, so +7 is added to keep it non-negative: days -1 gives
  // (-1+7+4)%7 = 3, "Wed".
  p.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1 January 1970 was a Thursday
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.msec = static_cast<int>(ms % 1000);
  return p;
}

// Pads the magnitude and keeps the sign in front, so padded(-5, 2) is "-05".
std::string padded(long long v, int width) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return v < 0 ? "-" + s : s;
}

// Counts matching letters in either case, so "dDd" is a run of 3.
std::size_t runOf(const std::string& s, std::size_t i, char lower) {
  std::size_t n = 0;
  while (i + n < s.size() && std::tolower(static_cast<unsigned char>(s[i + n])) == lower) ++n;
  return n;
}

}  // namespace

std::string formatReportDateTime(const std::string& pattern, double t) {
  const Parts p = decode(t);
  if (pattern.empty()) {
    std::string s = formatReportDateTime("dd/mm/yyyy", t);
    if (p.hour || p.minute || p.second || p.msec) s += formatReportDateTime(" hh:nn:ss", t);
    return s;
  }
  std::string out;
  // Only an h token sets this flag, and every other token clears it, but literal characters and
  // quoted text do not. So "hh:mm" gives minutes, while "hh yy mm" gives the month.
  bool afterHour = false;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t run = runOf(pattern, i, lc);
    switch (lc) {
      case 'y':
        // One or two y give the year modulo 100 in two digits, and a longer run gives four digits;
        // the whole run is consumed either way.
        out += run <= 2 ? padded(p.year % 100, 2) : padded(p.year, 4);
        i += run;
        afterHour = false;
        break;
      case 'm':
        if (afterHour) {
          // Minutes take at most two letters. In "hmmm" the third m starts a new token after
          // afterHour is cleared, giving the month number.
          const std::size_t n = run >= 2 ? 2 : 1;
          out += padded(p.minute, static_cast<int>(n));
          i += n;
        } else {
          // Runs longer than four are cut at four, so "mmmmm" gives the long name followed by the
          // month number.
          const std::size_t n = run > 4 ? 4 : run;
          if (n == 1)
            out += std::to_string(p.month);
          else if (n == 2)
            out += padded(p.month, 2);
          else if (n == 3)
            out += kMonthShort[p.month - 1];
          else
            out += kMonthLong[p.month - 1];
          i += n;
        }
        afterHour = false;
        break;
      case 'd': {
        const std::size_t n = run > 4 ? 4 : run;
        if (n == 1)
          out += std::to_string(p.day);
        else if (n == 2)
          out += padded(p.day, 2);
        else if (n == 3)
          out += kDayShort[p.weekday];
        else
          out += kDayLong[p.weekday];
        i += n;
        afterHour = false;
        break;
      }
      case 'h': {
        const std::size_t n = run >= 2 ? 2 : 1;
        out += padded(p.hour, static_cast<int>(n));
        i += n;
        afterHour = true;
        break;
      }
      case 'n':
      case 's': {
        const std::size_t n = run >= 2 ? 2 : 1;
        out += padded(lc == 'n' ? p.minute : p.second, static_cast<int>(n));
        i += n;
        afterHour = false;
        break;
      }
      case 'z': {
        // "zz" is read as two one-letter tokens, printing the unpadded milliseconds twice.
        const std::size_t n = run >= 3 ? 3 : 1;
        out += n == 3 ? padded(p.msec, 3) : std::to_string(p.msec);
        i += n;
        afterHour = false;
        break;
      }
      case '"':
      case '\'': {
        // An unclosed quote copies the rest of the pattern as literal text.
        const std::size_t end = pattern.find(c, i + 1);
        const std::size_t stop = end == std::string::npos ? pattern.size() : end;
        out.append(pattern, i + 1, stop - i - 1);
        i = end == std::string::npos ? pattern.size() : end + 1;
        break;
      }
      default:
        out += c;
        ++i;
    }
  }
  return out;
}

double localNowDateTime() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm lt{};
  const std::time_t secs = tv.tv_sec;
  ::localtime_r(&secs, &lt);
  // Local calendar fields back to a day count, so the value is local time.
  const long long days = daysFromCivil(lt.tm_year + 1900LL, static_cast<unsigned>(lt.tm_mon + 1),
                                       static_cast<unsigned>(lt.tm_mday));
  const double frac =
      (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + tv.tv_usec / 1e6) / 86400.0;
  // Adding kEpochOffset turns the Unix day count into a platform value: 1 January 1970 becomes
  // 25569.
  return static_cast<double>(days + kEpochOffset) + frac;
}

}  // namespace vdn
