// Simulation times: a day number with whole seconds and a fraction of a second, the start and
// finish pair of a time step, and the step units of the time server.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

class TTypedValue;

enum TTimeUnit : int { tuSecond = 0, tuMinute, tuHour, tuDay, tuMonth, tuYear };

inline constexpr std::array<std::string_view, 6> TIME_UNIT_NAMES = {"second", "minute", "hour",
                                                                    "day",    "month",  "year"};

// 9 October 1995 is day number 2450000, the Julian day number the calendar conversions give it,
// so packed dates and calendar texts name the same day.
inline constexpr int32_t STD_DATE_ANCHOR = 9 + 10 * 256 + 1995 * 65536;
inline constexpr int32_t DAY_NO_ANCHOR = 2450000;

class TimeValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TTimeValue {
 public:
  TTimeValue() = default;
  explicit TTimeValue(double JD);
  TTimeValue(int day, int sec, double secPart);
  TTimeValue(int year, int month, int day, int hour, int min, double sec);
  virtual ~TTimeValue() = default;
  TTimeValue(const TTimeValue&) = default;
  TTimeValue& operator=(const TTimeValue&) = default;

  // The comparisons look only at a and b. The strict ones have no tolerance; the others
  // allow 0.001 s.
  static bool GreaterThan(const TTimeValue& a, const TTimeValue& b);
  static bool LessThan(const TTimeValue& a, const TTimeValue& b);
  static bool GreaterThanOrEqual(const TTimeValue& a, const TTimeValue& b);
  static bool LessThanOrEqual(const TTimeValue& a, const TTimeValue& b);
  static bool Equal(const TTimeValue& a, const TTimeValue& b);
  static bool NotEqual(const TTimeValue& a, const TTimeValue& b);

  int getDay() const { return iDay; }
  int getSec() const { return iSec; }
  double getSecPart() const { return dSecPart; }

  // Fractions of the scaled amount are dropped.
  void advTime(double amount, TTimeUnit unit);
  void advYear(int count);
  // The day is clipped to the length of the resulting month; the time of day is kept.
  void advMonth(int count);
  void advDay(int count);
  void advSec(int count);

  void asDateTime(int& yr, int& mon, int& day, int& hr, int& min, double& sec) const;
  // Days since 30 December 1899, the fraction being the time of day (to the millisecond).
  double asDateTime() const;
  std::string asDateTimeStr() const;
  std::string asISODateTimeStr() const;
  std::string asDateStr() const;
  double asJulianDate() const;
  int dayOfYear() const;
  // The same for a caller that already holds this time's calendar year.
  int dayOfYear(int year) const;

  // year/month/day [hour:minute]; blank, ".", "/" and ":" separate the parts. Raises
  // TimeValueError ("Invalid year in date string " and the number, and likewise month, day,
  // hour, minute) and leaves the time unchanged.
  bool setFromAnsiDate(std::string_view szDateTime);
  void setValue(const TTimeValue& init);
  void setValue(int day, int sec, double secPart);
  void setFromTDateTime(double dDateTime);
  void setDate(double JD);

  static int32_t DayNoToDate(int dayNo);
  static int DateToDayNo(int32_t packedDate);
  int32_t asStdDate() const;
  void setFromStdDate(int32_t packedDate);

 private:
  void setCalendar(int year, int month, int day, int hour, int min, double sec);

  int32_t iDay = 0;
  int32_t iSec = 0;
  double dSecPart = 0.0;
};

// The type of the "timestep" record: the time server's `time` property and `tick` event, and
// the "time" driver of the components that follow its clock. The blanks align the attributes and
// are part of the text.
inline constexpr const char* TIMESTEP_TYPE =
    "<type name=\"timestep\"><field name=\"startDay\"     kind=\"integer4\" unit=\"d\" />"
    "<field name=\"startSec\"     kind=\"integer4\" unit=\"s\" />"
    "<field name=\"startSecPart\" kind=\"double\"   unit=\"s\" />"
    "<field name=\"endDay\"       kind=\"integer4\" unit=\"d\" />"
    "<field name=\"endSec\"       kind=\"integer4\" unit=\"s\" />"
    "<field name=\"endSecPart\"   kind=\"double\"   unit=\"s\" /></type>";

// The start and finish of one step; as the "timestep" record it is the value of the time
// server's time property and tick event.
class TTimeStep {
 public:
  TTimeStep() = default;

  const TTimeValue& Start() const { return FStart; }
  const TTimeValue& Finish() const { return FFinish; }
  TTimeValue& Start() { return FStart; }
  TTimeValue& Finish() { return FFinish; }
  void setStart(const TTimeValue& t) { FStart.setValue(t); }
  void setFinish(const TTimeValue& t) { FFinish.setValue(t); }

  // Members 1 to 6 of a "timestep" record: startDay, startSec, startSecPart, endDay, endSec,
  // endSecPart. Raises when the record has fewer members.
  void setValue(const TTypedValue& rec);
  TTypedValue& getTypedValue(TTypedValue& rec) const;

 private:
  void readMembers(const TTypedValue& rec);  // setValue of a record not read before as it is

  TTimeValue FStart;
  TTimeValue FFinish;
  // The record last read whose six members were scalars of the time step's own kinds holding
  // data, its shape count then and where the members keep their bytes: while the record keeps
  // that count they are read from there.
  const TTypedValue* FReadRec = nullptr;
  std::uint64_t FReadShape = 0;
  const std::uint8_t* FReadBytes[6] = {};
};

}  // namespace vdn
