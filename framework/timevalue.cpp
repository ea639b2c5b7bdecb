#include "framework/timevalue.h"

#include "core/stddate.h"
#include "core/typeval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vdn {

namespace {

constexpr double TOLERANCE = 0.001;
constexpr int SECS_PER_DAY = 86400;

int truncInt(double x) { return static_cast<int>(std::trunc(x)); }

// Integer part of the Julian date of a calendar date at midnight, plus 0.5: the day number.
// Same arithmetic as the Julian-date formula, without the day fraction.
int32_t calendarDayNo(int year, int month, int day) {
  const double key = year + month / 100.0 + day / 10000.0;
  int Y = year, M = month;
  if (M == 1 || M == 2) {
    M += 12;
    Y -= 1;
  }
  int B = 0;
  if (key >= 1582.1015) {
    const int A = truncInt(Y / 100.0);
    B = 2 - A + truncInt(A / 4.0);
  }
  // JD = INT(365.25 Y) + B + INT(30.6001 (M + 1)) + D + 1720994.5; day number = INT(JD + 0.5).
  return truncInt(365.25 * Y) + B + truncInt(30.6001 * (M + 1)) + day + 1720995;
}

// Calendar date of a day number.
void dayNoToCalendar(int32_t dayNo, int& year, int& month, int& day) {
  const int Z = dayNo;
  int A = Z;
  if (Z >= 2299161) {
    const int alpha = truncInt((Z - 1867216.25) / 36524.25);
    A = Z + 1 + alpha - truncInt(alpha / 4.0);
  }
  const int Bv = A + 1524;
  const int C = truncInt((Bv - 122.1) / 365.25);
  const int Dv = truncInt(365.25 * C);
  const int E = truncInt((Bv - Dv) / 30.6001);
  day = Bv - Dv - truncInt(30.6001 * E);
  month = E < 14 ? E - 1 : E - 13;
  year = month >= 3 ? C - 4716 : C - 4715;
}

std::string formatted(const char* fmt, int a, int b, int c, int d, int e, double s) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, s);
  return buf;
}

}  // namespace

TTimeValue::TTimeValue(double JD) { setDate(JD); }

TTimeValue::TTimeValue(int day, int sec, double secPart)
    : iDay(day), iSec(sec), dSecPart(secPart) {}

TTimeValue::TTimeValue(int year, int month, int day, int hour, int min, double sec) {
  setCalendar(year, month, day, hour, min, sec);
}

// The day number and seconds are taken apart from the calendar fields, not re-derived from a
// Julian double, whose last bits would turn 10:00:00 into 09:59:59.99996.
void TTimeValue::setCalendar(int year, int month, int day, int hour, int min, double sec) {
  int64_t secs = static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(min) * 60;
  const double whole = std::floor(sec);
  secs += static_cast<int64_t>(whole);
  const double frac = sec - whole;
  int64_t dayNo = calendarDayNo(year, month, day);
  int64_t carry = secs >= 0 ? secs / SECS_PER_DAY : -((-secs + SECS_PER_DAY - 1) / SECS_PER_DAY);
  dayNo += carry;
  secs -= carry * SECS_PER_DAY;
  iDay = static_cast<int32_t>(dayNo);
  iSec = static_cast<int32_t>(secs);
  dSecPart = frac;
}

bool TTimeValue::GreaterThan(const TTimeValue& a, const TTimeValue& b) {
  return a.iDay > b.iDay || (a.iDay == b.iDay && a.iSec + a.dSecPart > b.iSec + b.dSecPart);
}

bool TTimeValue::LessThan(const TTimeValue& a, const TTimeValue& b) {
  return a.iDay < b.iDay || (a.iDay == b.iDay && a.iSec + a.dSecPart < b.iSec + b.dSecPart);
}

bool TTimeValue::GreaterThanOrEqual(const TTimeValue& a, const TTimeValue& b) {
  return a.iDay > b.iDay ||
         (a.iDay == b.iDay && (b.iSec + b.dSecPart) - (a.iSec + a.dSecPart) < TOLERANCE);
}

bool TTimeValue::LessThanOrEqual(const TTimeValue& a, const TTimeValue& b) {
  return a.iDay < b.iDay ||
         (a.iDay == b.iDay && (a.iSec + a.dSecPart) - (b.iSec + b.dSecPart) < TOLERANCE);
}

bool TTimeValue::Equal(const TTimeValue& a, const TTimeValue& b) {
  return a.iDay == b.iDay && std::fabs((a.iSec + a.dSecPart) - (b.iSec + b.dSecPart)) < TOLERANCE;
}

bool TTimeValue::NotEqual(const TTimeValue& a, const TTimeValue& b) {
  return a.iDay != b.iDay || std::fabs((a.iSec + a.dSecPart) - (b.iSec + b.dSecPart)) > TOLERANCE;
}

void TTimeValue::advTime(double amount, TTimeUnit unit) {
  switch (unit) {
    case tuSecond:
      advSec(truncInt(amount));
      break;
    case tuMinute:
      advSec(truncInt(amount * 60));
      break;
    case tuHour:
      advSec(truncInt(amount * 3600));
      break;
    case tuDay:
      advDay(truncInt(amount));
      break;
    case tuMonth:
      advMonth(truncInt(amount));
      break;
    case tuYear:
      advYear(truncInt(amount));
      break;
  }
}

void TTimeValue::advYear(int count) { advMonth(12 * count); }

void TTimeValue::advMonth(int count) {
  int yr, mon, day, hr, min;
  double sec;
  asDateTime(yr, mon, day, hr, min, sec);
  int64_t months = static_cast<int64_t>(yr) * 12 + (mon - 1) + count;
  int64_t newYear = months >= 0 ? months / 12 : -((-months + 11) / 12);
  const int newMon = static_cast<int>(months - newYear * 12) + 1;
  const int newYr = static_cast<int>(newYear);
  day = std::min(day, vdn::daysInMonth(newMon, newYr));
  setCalendar(newYr, newMon, day, hr, min, sec);
}

void TTimeValue::advDay(int count) { iDay += count; }

// Whole seconds are added as integers so that a long run of steps does not drift.
void TTimeValue::advSec(int count) {
  int64_t secs = static_cast<int64_t>(iSec) + count;
  int64_t carry = secs >= 0 ? secs / SECS_PER_DAY : -((-secs + SECS_PER_DAY - 1) / SECS_PER_DAY);
  iDay = static_cast<int32_t>(iDay + carry);
  iSec = static_cast<int32_t>(secs - carry * SECS_PER_DAY);
}

void TTimeValue::asDateTime(int& yr, int& mon, int& day, int& hr, int& min, double& sec) const {
  // A time read from outside may carry seconds beyond one day; fold them into the day first.
  int64_t secs = iSec;
  int64_t dayNo = iDay;
  int64_t carry = secs >= 0 ? secs / SECS_PER_DAY : -((-secs + SECS_PER_DAY - 1) / SECS_PER_DAY);
  dayNo += carry;
  secs -= carry * SECS_PER_DAY;
  dayNoToCalendar(static_cast<int32_t>(dayNo), yr, mon, day);
  hr = static_cast<int>(secs / 3600);
  min = static_cast<int>((secs % 3600) / 60);
  sec = static_cast<double>(secs % 60) + dSecPart;
}

double TTimeValue::asDateTime() const {
  // From year 1 on, the day number read back from its calendar date is the same number: the
  // round trip through the calendar is skipped, the arithmetic after it kept.
  constexpr int64_t FIRST_ROUND_TRIP_DAY = 1721118, LAST_ROUND_TRIP_DAY = 8000000;
  int64_t secs = iSec;
  int64_t dayNo = iDay;
  const int64_t carry =
      secs >= 0 ? secs / SECS_PER_DAY : -((-secs + SECS_PER_DAY - 1) / SECS_PER_DAY);
  dayNo += carry;
  secs -= carry * SECS_PER_DAY;
  if (dayNo >= FIRST_ROUND_TRIP_DAY && dayNo <= LAST_ROUND_TRIP_DAY) {
    const int hr = static_cast<int>(secs / 3600);
    const int min = static_cast<int>((secs % 3600) / 60);
    const double sec = static_cast<double>(secs % 60) + dSecPart;
    const int wholeSec = truncInt(sec);
    const int ms = truncInt((sec - wholeSec) * 1000);
    return (static_cast<double>(dayNo) - 2415019.0) +
           (hr * 3600.0 + min * 60.0 + wholeSec) / 86400.0 + ms / 86400000.0;
  }
  int yr, mon, day, hr, min;
  double sec;
  asDateTime(yr, mon, day, hr, min, sec);
  const int wholeSec = truncInt(sec);
  const int ms = truncInt((sec - wholeSec) * 1000);
  const double dayPart = static_cast<double>(calendarDayNo(yr, mon, day)) - 2415019.0;
  return dayPart + (hr * 3600.0 + min * 60.0 + wholeSec) / 86400.0 + ms / 86400000.0;
}

std::string TTimeValue::asDateTimeStr() const {
  int yr, mon, day, hr, min;
  double sec;
  asDateTime(yr, mon, day, hr, min, sec);
  return formatted("%.2d/%.2d/%4d %.2d:%.2d:%.2f", day, mon, yr, hr, min, sec);
}

std::string TTimeValue::asISODateTimeStr() const {
  int yr, mon, day, hr, min;
  double sec;
  asDateTime(yr, mon, day, hr, min, sec);
  return formatted("%4d/%.2d/%.2d %.2d:%.2d:%.2f", yr, mon, day, hr, min, sec);
}

std::string TTimeValue::asDateStr() const {
  int yr, mon, day, hr, min;
  double sec;
  asDateTime(yr, mon, day, hr, min, sec);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2d/%.2d/%4d", day, mon, yr);
  return buf;
}

double TTimeValue::asJulianDate() const { return (iSec + dSecPart) / 86400.0 + iDay - 0.5; }

int TTimeValue::dayOfYear() const {
  int yr, mon, day, hr, min;
  double sec;
  asDateTime(yr, mon, day, hr, min, sec);
  return dayOfYear(yr);
}

int TTimeValue::dayOfYear(int year) const { return iDay - calendarDayNo(year, 1, 1) + 1; }

bool TTimeValue::setFromAnsiDate(std::string_view text) {
  size_t pos = text.find_first_not_of(' ');
  text = pos == text.npos ? std::string_view{} : text.substr(pos);
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ' ' || text[i] == '.' || text[i] == '/' || text[i] == ':') {
      if (parts.size() < 5) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // Parts beyond the fifth (seconds and so on) are ignored: seconds are always 0.
  auto number = [&](size_t idx) {
    if (idx >= parts.size()) return 0;
    std::string_view p = parts[idx];
    if (p.empty() || p.size() > 9) return 0;
    int v = 0;
    bool neg = false;
    size_t k = 0;
    if (p[0] == '-' || p[0] == '+') {
      neg = p[0] == '-';
      k = 1;
      if (p.size() == 1) return 0;
    }
    for (; k < p.size(); ++k) {
      if (p[k] < '0' || p[k] > '9') return 0;
      v = v * 10 + (p[k] - '0');
    }
    return neg ? -v : v;
  };
  const int year = number(0), month = number(1), day = number(2), hour = number(3),
            minute = number(4);
  if (year < 0 || year > 9999)
    throw TimeValueError("Invalid year in date string " + std::to_string(year));
  if (month < 1 || month > 12)
    throw TimeValueError("Invalid month in date string " + std::to_string(month));
  // A missing day is refused: it would otherwise read as the last day of the month before.
  if (day == 0 || !isValidDate(packDate(day, month, year)))
    throw TimeValueError("Invalid day in date string " + std::to_string(day));
  if (hour < 0 || hour > 23)
    throw TimeValueError("Invalid hour in date string " + std::to_string(hour));
  if (minute < 0 || minute > 59)
    throw TimeValueError("Invalid minute in date string " + std::to_string(minute));
  setCalendar(year, month, day, hour, minute, 0.0);
  return true;
}

void TTimeValue::setValue(const TTimeValue& init) {
  iDay = init.iDay;
  iSec = init.iSec;
  dSecPart = init.dSecPart;
}

void TTimeValue::setValue(int day, int sec, double secPart) {
  iDay = day;
  iSec = sec;
  dSecPart = secPart;
}

void TTimeValue::setFromTDateTime(double dDateTime) { setDate(dDateTime + 2415018.5); }

void TTimeValue::setDate(double JD) {
  iDay = truncInt(JD + 0.5);
  const double s = (JD + 0.5 - iDay) * 86400.0;
  iSec = truncInt(s);
  dSecPart = s - iSec;
}

int32_t TTimeValue::DayNoToDate(int dayNo) {
  return shiftDate(STD_DATE_ANCHOR, dayNo - DAY_NO_ANCHOR, 0, 0);
}

int TTimeValue::DateToDayNo(int32_t packedDate) {
  return dateDiff(STD_DATE_ANCHOR, packedDate) + DAY_NO_ANCHOR;
}

int32_t TTimeValue::asStdDate() const { return DayNoToDate(iDay); }

void TTimeValue::setFromStdDate(int32_t packedDate) {
  iDay = DateToDayNo(packedDate);
  iSec = 0;
  dSecPart = 0.0;
}

namespace {
// The six members of a time step record, fetched once for all six reads or writes.
struct TimestepMembers {
  TTypedValue* m[6];
  explicit TimestepMembers(const TTypedValue& rec) {
    const bool six = rec.memberCount() >= 6;
    // A record of six or more fields, as every time step is: its members read straight away.
    if (six && !rec.isScalar()) [[likely]] {
      for (std::size_t i = 0; i < 6; ++i)
        if (!(m[i] = rec.memberAt(i))) [[unlikely]]
          invalid(rec);
      return;
    }
    for (int i = 0; i < 6; ++i)
      if (!six || !(m[i] = rec.getMember(i + 1))) invalid(rec);
  }
  [[noreturn, gnu::noinline]] static void invalid(const TTypedValue& rec) {
    throw TimeValueError("Invalid timestep value: six members expected in " + rec.name());
  }
};
}  // namespace

namespace {
// The kinds of the six members of a time step record.
constexpr TBaseType kStepKinds[6] = {btyInt4, btyInt4, btyDouble, btyInt4, btyInt4, btyDouble};

template <class T>
T loadAt(const std::uint8_t* p) {
  T x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
}  // namespace

void TTimeStep::setValue(const TTypedValue& rec) {
  if (&rec == FReadRec && rec.shapeCount() == FReadShape) [[likely]] {
    // The same members as at the last read, of the same kinds: their bytes are read directly.
    FStart.setValue(loadAt<std::int32_t>(FReadBytes[0]), loadAt<std::int32_t>(FReadBytes[1]),
                    loadAt<double>(FReadBytes[2]));
    FFinish.setValue(loadAt<std::int32_t>(FReadBytes[3]), loadAt<std::int32_t>(FReadBytes[4]),
                     loadAt<double>(FReadBytes[5]));
    return;
  }
  readMembers(rec);
}

// Apart, so that the usual read above saves no registers for this one.
[[gnu::noinline]] void TTimeStep::readMembers(const TTypedValue& rec) {
  FReadRec = nullptr;
  const TimestepMembers f(rec);
  const int startDay = static_cast<int>(f.m[0]->asInteger());
  const int startSec = static_cast<int>(f.m[1]->asInteger());
  const double startPart = f.m[2]->asDouble();
  const int endDay = static_cast<int>(f.m[3]->asInteger());
  const int endSec = static_cast<int>(f.m[4]->asInteger());
  const double endPart = f.m[5]->asDouble();
  FStart.setValue(startDay, startSec, startPart);
  FFinish.setValue(endDay, endSec, endPart);
  // A record's members keep their bytes in themselves, where they stay while its shape count
  // stays; an array's elements may be moved.
  if (!rec.isRecord()) return;
  for (std::size_t i = 0; i < 6; ++i) {
    FReadBytes[i] = f.m[i]->baseType() == kStepKinds[i] ? f.m[i]->scalarBytes() : nullptr;
    if (!FReadBytes[i]) return;
  }
  FReadRec = &rec;
  FReadShape = rec.shapeCount();
}

TTypedValue& TTimeStep::getTypedValue(TTypedValue& rec) const {
  const TimestepMembers f(rec);
  f.m[0]->setValue(static_cast<std::int64_t>(FStart.getDay()));
  f.m[1]->setValue(static_cast<std::int64_t>(FStart.getSec()));
  f.m[2]->setValue(FStart.getSecPart());
  f.m[3]->setValue(static_cast<std::int64_t>(FFinish.getDay()));
  f.m[4]->setValue(static_cast<std::int64_t>(FFinish.getSec()));
  f.m[5]->setValue(FFinish.getSecPart());
  return rec;
}

}  // namespace vdn
