// Daily values of one weather element on one date, whatever the source.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "climora.h"
#include "core/stddate.h"
#include "weatherhandler.h"

namespace vdn {

class EWeatherReader : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fault in the data of one day, found while reading ahead of the day asked for.
class EWeatherDay : public EWeatherReader {
 public:
  EWeatherDay(const std::string& what, TPackedDate badDay) : EWeatherReader(what), day(badDay) {}
  TPackedDate day;
};

// How each element is kept in a Climora file. dayOffset 1: the observation is recorded on
// the following morning.
struct TWeatherElementInfo {
  bool inClimora;
  MetDataType column;
  int dayOffset;
  float scale;  // file value x scale = value
};
extern const std::array<TWeatherElementInfo, WeatherElementCount> WeatherElements;

class TWeatherReader {
 public:
  virtual ~TWeatherReader() = default;
  TWeatherReader(const TWeatherReader&) = delete;
  TWeatherReader& operator=(const TWeatherReader&) = delete;

  const std::string& sFileName() const { return F_FileName; }
  const std::string& sName() const { return F_SiteName; }
  double fLatitude() const { return F_Latitude; }
  double fLongitude() const { return F_Longitude; }
  double fElevation() const { return F_Elevation; }

  virtual TPackedDate FirstDay() = 0;
  virtual TPackedDate LastDay() = 0;
  // First and last date on which the element has a value; 0 = never.
  TPackedDate FirstDay(TWeatherData Elem);
  TPackedDate LastDay(TWeatherData Elem);
  // True when the element has a value on Dt; fValue is 0 whenever the result is false.
  virtual bool getData(TPackedDate Dt, TWeatherData Elem, float& fValue,
                       bool bIgnoreOffsets = false) = 0;
  // The reader as a Climora file's, when it is one.
  virtual class TClimoraReader* climora() { return nullptr; }
  // An element the source has no column for: getData never gives it a value.
  bool neverHolds(TWeatherData Elem) const { return (FNeverHeld & weatherBit(Elem)) != 0; }

 protected:
  explicit TWeatherReader(std::string sDataFile) : F_FileName(std::move(sDataFile)) {}
  // Opens the source and reads the location; derived constructors call it once they are complete.
  void openAndLocate();
  virtual void openSource() = 0;
  virtual void closeSource() = 0;
  virtual void readLocation() = 0;
  virtual void findElementRanges();

  std::string F_FileName;
  std::string F_SiteName;
  double F_Latitude = 0, F_Longitude = 0, F_Elevation = 0;
  bool FElemRangesDone = false;
  std::array<TPackedDate, WeatherElementCount> FFirstOccurs{};
  std::array<TPackedDate, WeatherElementCount> FLastOccurs{};
  // Set by a source that knows its columns once it is open.
  TWeatherSet FNeverHeld = 0;
};

class TClimoraReader final : public TWeatherReader {
 public:
  explicit TClimoraReader(const std::string& sDataFile);
  ~TClimoraReader() override;

  TPackedDate FirstDay() override { return FLocality.FMetRecord.FirstDay; }
  TPackedDate LastDay() override { return FLocality.FMetRecord.LastDay; }
  using TWeatherReader::FirstDay;
  using TWeatherReader::LastDay;
  bool getData(TPackedDate Dt, TWeatherData Elem, float& fValue,
               bool bIgnoreOffsets = false) override {
    return read(Dt, Elem, fValue, bIgnoreOffsets);
  }
  // getData without the call through the base: a locality read from this file alone asks for
  // each element every day.
  inline bool read(TPackedDate Dt, TWeatherData Elem, float& fValue, bool bIgnoreOffsets);
  // read of the rain, plus read of the snow when the rain has a value (as a locality takes the
  // day's rain), with the day's record found once.
  inline bool readRainWithSnow(TPackedDate Dt, float& fValue, bool bIgnoreOffsets);
  // The records of day Dt and of the day after it (Dt's own on the file's last day) when both
  // are among the days read already; false, and nothing read, when they are not. A locality
  // read from this file alone takes a day's elements from these two.
  inline bool dayRecords(TPackedDate Dt, const TMetRecord*& day, const TMetRecord*& next);
  // dayRecords, the file read from Dt on first when the two are not both among the days read
  // already: a run reading its days forward reads each part of the file once. False for a day
  // the file does not hold.
  inline bool dayRecordsRead(TPackedDate Dt, const TMetRecord*& day, const TMetRecord*& next);
  // The element's value in a record, as read gives it.
  inline bool valueIn(const TMetRecord& rec, TWeatherData Elem, float& fValue);
  // The refusal of a negative value of an element that cannot be negative.
  [[noreturn]] void invalidValue(TWeatherData Elem);
  TClimoraReader* climora() override { return this; }

 protected:
  void openSource() override;
  void closeSource() override;
  void readLocation() override;

 private:
  MetLocality FLocality;
  TPackedDate FBuffStart = 0;
  int32_t FBuffCount = 0;
  static constexpr int32_t FBuffSize = 100;
  std::vector<TMetRecord> FBuffer;
  // A day's elements are asked for one after the other, some for the day before or after: the
  // places of the last four dates asked for in the buffer are kept.
  struct Place {
    TPackedDate date = 0, start = 0;
    int32_t at = -1;
  };
  std::array<Place, 4> FPlaces{};
  int FNextPlace = 0;
  // The two places read from last, tried inline before placeOf: a day's elements are read
  // from the day and the one after it.
  std::array<Place, 2> FLastRead{};
  int32_t placeOf(TPackedDate Dt);
  // The record read holds the element's value of day Dt in (its day moved by the element's
  // offset); nullptr when the file has no column for it or the day is outside the file.
  inline const TMetRecord* recordFor(TPackedDate Dt, TWeatherData Elem, bool bIgnoreOffsets);
  // recordFor's place of a day that is in neither of the two last places; kept as one of them.
  [[gnu::noinline]] int32_t placeAfterMiss(TPackedDate Dt, TPackedDate lastDay);
  // dayRecords' place of a day that does not follow the one it gave last; -1 when none is at
  // hand.
  [[gnu::noinline]] int32_t dayPlaceAfterJump(TPackedDate Dt);
  // The day dayRecords gave last (a whole date), where it lay then.
  Place FDayAt{};
  // Fills the buffer from Dt on; its place, 0.
  int32_t loadFrom(TPackedDate Dt, TPackedDate lastDay);
  // dayRecordsRead's records of a day whose records are not both at hand.
  [[gnu::noinline]] bool dayRecordsAfterLoad(TPackedDate Dt, const TMetRecord*& day,
                                             const TMetRecord*& next);
};

// shiftDate(d, n, 0, 0), at once where a whole date stays within the first 28 days of its
// month: a run steps through a day and its neighbours many times a day.
inline TPackedDate shiftDays(TPackedDate d, int n) {
  const auto u = static_cast<std::uint32_t>(d);
  const int day = static_cast<int>(u & 255u), month = static_cast<int>((u >> 8) & 255u);
  if (day >= 1 && day <= 28 && day + n >= 1 && day + n <= 28 && month >= 1 && month <= 12 &&
      (u >> 16) != 0)
    return static_cast<TPackedDate>(u + static_cast<std::uint32_t>(n));
  return shiftDate(d, n, 0, 0);
}

// shiftDays(d, 1), through the calendar for a whole date of the common era.
inline TPackedDate followingDay(TPackedDate d) {
  if (const TPackedDate next = wholeDayAfter(d)) return next;
  return shiftDate(d, 1, 0, 0);
}

// The message raised for a negative value of an element that cannot be negative.
std::string invalidValueMessage(TWeatherData Elem, const std::string& fileName);

inline const TMetRecord* TClimoraReader::recordFor(TPackedDate Dt, TWeatherData Elem,
                                                   bool bIgnoreOffsets) {
  if (Elem >= WeatherElementCount) return nullptr;
  const TWeatherElementInfo& info = WeatherElements[Elem];
  // An element the file has no column for has no value on any day.
  if (!info.inClimora || !(FLocality.FMetRecord.Columns & metColumn(info.column))) return nullptr;
  // The file's own range, read once (the reader is final: no override to ask).
  const TPackedDate firstDay = FLocality.FMetRecord.FirstDay;
  const TPackedDate lastDay = FLocality.FMetRecord.LastDay;
  if (!bIgnoreOffsets && info.dayOffset != 0 && !(Dt == lastDay && info.dayOffset == 1))
    Dt = shiftDays(Dt, info.dayOffset);
  if (Dt < firstDay || Dt > lastDay) return nullptr;
  int32_t at;
  if (FLastRead[0].date == Dt && FLastRead[0].start == FBuffStart && FBuffStart != 0 &&
      FLastRead[0].at < FBuffCount) {
    at = FLastRead[0].at;
  } else if (FLastRead[1].date == Dt && FLastRead[1].start == FBuffStart && FBuffStart != 0 &&
             FLastRead[1].at < FBuffCount) {
    at = FLastRead[1].at;
  } else {
    at = placeAfterMiss(Dt, lastDay);
  }
  return &FBuffer[static_cast<std::size_t>(at)];
}

inline bool TClimoraReader::dayRecords(TPackedDate Dt, const TMetRecord*& day,
                                       const TMetRecord*& next) {
  const auto u = static_cast<std::uint32_t>(FDayAt.date);
  int32_t at;
  // The day after the one before within its month lies in the next record.
  if (FDayAt.start == FBuffStart && FBuffStart != 0 && (u & 255u) >= 1 && (u & 255u) <= 27 &&
      ((u >> 8) & 255u) >= 1 && ((u >> 8) & 255u) <= 12 && (u >> 16) != 0 &&
      static_cast<TPackedDate>(u + 1) == Dt) [[likely]]
    at = FDayAt.at + 1;
  else if (FDayAt.start == FBuffStart && FBuffStart != 0 && FDayAt.at >= 0 &&
           FDayAt.at < FBuffCount && Dt != 0 && wholeDayAfter(FDayAt.date) == Dt)
    at = FDayAt.at + 1;  // into the next month
  else
    at = dayPlaceAfterJump(Dt);
  const int32_t nextAt = Dt == FLocality.FMetRecord.LastDay ? at : at + 1;
  if (at < 0 || nextAt >= FBuffCount) return false;
  FDayAt = {Dt, FBuffStart, at};
  day = &FBuffer[static_cast<std::size_t>(at)];
  next = &FBuffer[static_cast<std::size_t>(nextAt)];
  return true;
}

inline bool TClimoraReader::dayRecordsRead(TPackedDate Dt, const TMetRecord*& day,
                                           const TMetRecord*& next) {
  return dayRecords(Dt, day, next) || dayRecordsAfterLoad(Dt, day, next);
}

inline bool TClimoraReader::valueIn(const TMetRecord& rec, TWeatherData Elem, float& fValue) {
  const TWeatherElementInfo& info = WeatherElements[Elem];
  const int16_t v = rec.Data[info.column];
  if (v == MetFileMissing) return false;
  const bool snow = (rec.Events & MetSnowEvent) != 0;
  if ((Elem == wdtRain && snow) || (Elem == wdtSnow && !snow))
    fValue = 0;
  else
    fValue = static_cast<float>(v) * info.scale;
  if (fValue < 0 && Elem != wdtMaxT && Elem != wdtMinT && Elem != wdtTrMT) {
    fValue = 0;
    invalidValue(Elem);
  }
  return true;
}

inline bool TClimoraReader::read(TPackedDate Dt, TWeatherData Elem, float& fValue,
                                 bool bIgnoreOffsets) {
  fValue = 0;
  const TMetRecord* rec = recordFor(Dt, Elem, bIgnoreOffsets);
  return rec && valueIn(*rec, Elem, fValue);
}

inline bool TClimoraReader::readRainWithSnow(TPackedDate Dt, float& fValue, bool bIgnoreOffsets) {
  fValue = 0;
  // Snow is kept in the rain's column on the rain's day: the same record.
  const TMetRecord* rec = recordFor(Dt, wdtRain, bIgnoreOffsets);
  if (!rec || !valueIn(*rec, wdtRain, fValue)) return false;
  float s = 0;
  if (valueIn(*rec, wdtSnow, s)) fValue += s;
  return true;
}

}  // namespace vdn
