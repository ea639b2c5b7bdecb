/*
 * Calendar arithmetic on packed dates, where day, month and year share one 32-bit value (day in
 * the low byte, month in the next, year in the top 16 bits) and 0 in any part leaves that part
 * unspecified. Helpers unpack the parts, test validity, count days between or within dates, step
 * and shift dates and format them by a pattern; whole dates move through day numbers from the
 * civil algorithm, while partial dates step month by month. The last two functions convert to and
 * from date-times, whose whole part counts days and whose fraction is the time of day.
 */
#include "core/stddate.h"

#include "core/os/civil.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace vdn {

namespace {

// Indexed by month 1 to 12 for a non-leap year; month lookups check the range first. kDaysBefore
// holds the days before each month's first day, e.g. 59 for March.
constexpr std::array<int, 13> kDaysInMonth = {31, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::array<int, 13> kDaysBefore = {0,   0,   31,  59,  90,  120, 151,
                                             181, 212, 243, 273, 304, 334};
constexpr std::array<const char*, 13> kMonthAbbrev = {
    "", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 1970-01-01 as a date-time (days since 30 Dec 1899), so day counts from the civil algorithm shift.
constexpr long long kUnixEpochDateTime = 25569;

bool monthInRange(int m) { return m >= 1 && m <= 12; }

// Shared by shiftDate: moves a (year, month) pair by n months. A year of 0 means "every
// year", so the month wraps without one; a month of 0 means "the whole year".
void addMonths(int& month, int& year, int n) {
  // Example: November 2020 plus 3: c = 24240 + 11 + 3 - 13 = 24241, so year = 2020 + 1 = 2021 and
  // month = 24241 % 12 + 1 = 2, February 2021.
  if (year != 0 && month != 0) {
    const long long c = static_cast<long long>(year) * 12 + month + n - 13;
    year = static_cast<int>(c / 12 + 1);
    month = static_cast<int>(c % 12 + 1);
  } else if (year != 0) {
    // Without a month only whole years of n count: n = 13 moves one year, n = 11 none.
    year += n / 12;
  } else if (month != 0) {
    // Example: month 11 plus 3 gives (11 + 3 + 11) % 12 + 1 = 2; month 2 minus 3 gives (2 - 3 +
    // 11) % 12 + 1 = 11.
    month = (month + (n - (n / 12) * 12) + 11) % 12 + 1;
  }
}

std::string numberToPaddedText(int v, int width, bool zeroFill) {
  // A zero part gives empty text, so an unspecified part drops out of the output. Example: 7 at
  // width 2 with zeroFill gives "07", without it " 7"; longer texts keep their first 4 characters.
  if (v == 0) return std::string();
  std::string s = std::to_string(v);
  if (width > 0 && static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  if (s.size() > 4) s.resize(4);
  if (zeroFill)
    for (char& c : s)
      if (c == ' ') c = '0';
  return s;
}

bool startsWith(const std::string& s, std::size_t pos, const char* token) {
  return s.compare(pos, std::char_traits<char>::length(token), token) == 0;
}

}  // namespace

long long daysFromCivil(long long y, unsigned m, unsigned d) { return civil::daysFromCivil(y, m, d); }

void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
  civil::civilFromDays(z, y, m, d);
}

TPackedDate packDate(int day, int month, int year) {
  // Example: 5 March 2021 packs to 5 + 3 * 256 + 2021 * 65536.
  const std::uint32_t v = static_cast<std::uint32_t>(day) +
                          static_cast<std::uint32_t>(month) * 256u +
                          static_cast<std::uint32_t>(year) * 65536u;
  return static_cast<TPackedDate>(v);
}

int packedDay(TPackedDate d) { return static_cast<int>(static_cast<std::uint32_t>(d) & 255u); }
int packedMonth(TPackedDate d) {
  return static_cast<int>((static_cast<std::uint32_t>(d) >> 8) & 255u);
}
std::int16_t packedYear(TPackedDate d) {
  // The top 16 bits read back as signed, so a negative year comes back negative.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(d) >> 16));
}

bool isLeap(std::int16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isValidDate(TPackedDate d) {
  const int day = packedDay(d);
  const int month = packedMonth(d);
  const std::int16_t year = packedYear(d);
  // Month 0 is a whole year, valid only with no day and a year; day 0 in a real month is the whole
  // month. As isLeap(0) holds, 29 February without a year is valid.
  if (month == 0) return day == 0 && year != 0;
  if (!monthInRange(month)) return false;
  if (day == 0) return true;
  return day <= kDaysInMonth[month] || (day == 29 && month == 2 && isLeap(year));
}

int daysInMonth(int month, int year) {
  if (!monthInRange(month)) return 31;
  if (month == 2 && isLeap(static_cast<std::int16_t>(year))) return 29;
  return kDaysInMonth[month];
}

// With calendarYear false every year counts as leap from March on, so a day keeps one number each
// year: 1 March is 61; with calendarYear true, 1 March 2021 is 60.
int packedDayOfYear(TPackedDate d, bool calendarYear) {
  const int month = packedMonth(d);
  if (!monthInRange(month)) return 0;
  int n = kDaysBefore[month] + packedDay(d);
  if (month >= 3 && (!calendarYear || isLeap(packedYear(d)))) ++n;
  return n;
}

// Example: 1 January to 1 March 2021: r = 365 - 0 - 1 = 364, same year so r -= 365 gives -1, then
// r += 59 + 1 gives 59.
int dateDiff(TPackedDate a, TPackedDate b) {
  if (a > b) return -dateDiff(b, a);
  if (a == 0 || b == 0) return 0;
  int d1 = packedDay(a), m1 = packedMonth(a);
  int d2 = packedDay(b), m2 = packedMonth(b);
  const std::int16_t y1 = packedYear(a), y2 = packedYear(b);
  // A date without a month counts from 1 January.
  if (!monthInRange(m1)) d1 = m1 = 1;
  if (!monthInRange(m2)) d2 = m2 = 1;

  // r starts as the days left in a's year after a; the whole years between and the days into b's
  // year are added after.
  int r = 365 - kDaysBefore[m1] - d1;
  if (isLeap(y1) && (m1 == 1 || (m1 == 2 && d1 <= 29))) ++r;
  if (y1 == y2) {
    r -= 365;
    if (isLeap(y2)) --r;
  } else {
    // The whole years between, in one step.
    if (y2 > y1 + 1) r += static_cast<int>(daysFromCivil(y2, 1, 1) - daysFromCivil(y1 + 1, 1, 1));
  }
  r += kDaysBefore[m2] + d2;
  if (isLeap(y2) && m2 >= 3) ++r;
  return r;
}

int daysUntil(TPackedDate a, TPackedDate b) {
  const int r = dateDiff(a, b);
  // A negative difference wraps by 366: -10 gives 356.
  return r < 0 ? r + 366 : r;
}

void stepDay(TPackedDate& d) {
  const int day = packedDay(d);
  const int month = packedMonth(d);
  const int year = packedYear(d);
  // The last day of the year steps to 1 January of the next; a year of 0 stays 0.
  if (day == 31 && month == 12)
    d = packDate(1, 1, year != 0 ? static_cast<std::int16_t>(year + 1) : 0);
  else if (day == daysInMonth(month, year))
    d = packDate(1, month + 1, year);
  else
    d = packDate(day + 1, month, year);
}

TPackedDate shiftDate(TPackedDate d, int days, int months, int years) {
  int day = packedDay(d);
  int month = packedMonth(d);
  int year = packedYear(d);
  // Years are added first; a year of 0 stays 0.
  if (year != 0) year = static_cast<std::int16_t>(static_cast<long long>(year) + years);
  if (month != 0) {
    addMonths(month, year, months);
    // The day is clamped to the new month: 31 January 2021 plus one month gives 28 February.
    if (day > daysInMonth(month, year)) day = daysInMonth(month, year);
  }
  if (day != 0 && year != 0 && monthInRange(month)) {
    // A whole date moves through its day number: constant time for any shift.
    long long y = 0;
    unsigned m = 0, dd = 0;
    civilFromDays(daysFromCivil(year, static_cast<unsigned>(month), 1) + (day - 1) + days, y, m,
                  dd);
    return packDate(static_cast<int>(dd), static_cast<int>(m), static_cast<std::int16_t>(y));
  }
  // A partial date steps month by month, its cycle removed first.
  if (day != 0) {
    long long n = static_cast<long long>(day) + days;
    // Whole calendar cycles first, so a large shift costs no more than a small one:
    // 400 Gregorian years always hold 146097 days, a year-less date cycles every 366, and
    // without a month every step is 31 days.
    const long long cycle = month == 0 ? 31 : year != 0 ? 146097 : 366;
    if (n > cycle || n < -cycle) {
      const long long k = n / cycle;
      n -= k * cycle;
      if (year != 0 && month != 0) year = static_cast<int>(year + k * 400);
    }
    while (n > daysInMonth(month, year)) {
      n -= daysInMonth(month, year);
      addMonths(month, year, 1);
    }
    while (n < 1) {
      n += daysInMonth(month - 1, year);
      addMonths(month, year, -1);
    }
    day = static_cast<int>(n);
  }
  return packDate(day, month, static_cast<std::int16_t>(year));
}

std::string formatPackedDate(TPackedDate d, const std::string& pattern) {
  const int day = packedDay(d);
  const int month = packedMonth(d);
  const int year = packedYear(d);
  std::string out;
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    // Longer tokens are tried before shorter ones ("YYYY" before "YY", "mmm" before "mm", "DD"
    // before "D") and case counts. Example: 5 March 2021 with "dd mmm YYYY" gives " 5 Mar 2021",
    // as "dd" pads with a blank.
    if (startsWith(pattern, pos, "YYYY")) {
      out += numberToPaddedText(year, 4, false);
      pos += 4;
    } else if (startsWith(pattern, pos, "yy")) {
      // "yy" gives two digits only within 1900 to 1999; other years print whole, zero-filled to 4.
      if (year >= 1900 && year <= 1999)
        out += year % 100 != 0 ? numberToPaddedText(year % 100, 2, true) : "00";
      else
        out += numberToPaddedText(year, 4, true);
      pos += 2;
    } else if (startsWith(pattern, pos, "YY")) {
      // A year that is a multiple of 100, such as 2000, prints "00".
      out += year % 100 != 0 ? numberToPaddedText(year % 100, 2, true) : "00";
      pos += 2;
    } else if (startsWith(pattern, pos, "mmm")) {
      if (monthInRange(month)) out += kMonthAbbrev[month];
      pos += 3;
    } else if (startsWith(pattern, pos, "MM")) {
      out += numberToPaddedText(month, 2, true);
      pos += 2;
    } else if (startsWith(pattern, pos, "mm")) {
      out += numberToPaddedText(month, 2, false);
      pos += 2;
    } else if (startsWith(pattern, pos, "M")) {
      out += numberToPaddedText(month, 0, false);
      pos += 1;
    } else if (startsWith(pattern, pos, "DD")) {
      out += numberToPaddedText(day, 2, true);
      pos += 2;
    } else if (startsWith(pattern, pos, "dd")) {
      out += numberToPaddedText(day, 2, false);
      pos += 2;
    } else if (startsWith(pattern, pos, "D")) {
      out += numberToPaddedText(day, 0, false);
      pos += 1;
    } else {
      out += pattern[pos++];
    }
  }
  return out;
}

std::string dateToText(TPackedDate d) {
  const bool day = packedDay(d) != 0;
  const bool month = packedMonth(d) != 0;
  const bool year = packedYear(d) != 0;
  const char* pattern = "";
  // Other combinations, such as a day with a year but no month, get the empty pattern and so the
  // empty text.
  if (day && month && year)
    pattern = "dd mmm YYYY";
  else if (day && month)
    pattern = "dd mmm";
  else if (!day && month && !year)
    pattern = "mmm";
  else if (!day && month && year)
    pattern = "mmm YYYY";
  else if (!day && !month && year)
    pattern = "YYYY";
  return formatPackedDate(d, pattern);
}

double packedToDateTime(TPackedDate d) {
  const int day = packedDay(d);
  const int month = packedMonth(d);
  const int year = packedYear(d);
  // Example: 1 January 1970 is day 0 of the civil count, so its date-time is 25569.
  if (year < 1 || year > 9999 || !monthInRange(month) || day < 1 || day > daysInMonth(month, year))
    throw std::invalid_argument("Invalid argument to date encode");
  return static_cast<double>(
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDateTime);
}

TPackedDate dateTimeToPacked(double t) {
  // The date part of a date-time is its whole part; the fraction is the time of day.
  if (!std::isfinite(t) || std::fabs(t) > 3.0e6)
    throw std::invalid_argument("Invalid argument to date decode");
  long long y;
  unsigned m, d;
  civilFromDays(static_cast<long long>(std::trunc(t)) - kUnixEpochDateTime, y, m, d);
  if (y < 1 || y > 9999) throw std::invalid_argument("Invalid argument to date decode");
  return packDate(static_cast<int>(d), static_cast<int>(m), static_cast<int>(y));
}

}  // namespace vdn
