#include "weatherreader.h"

#include <algorithm>

namespace vdn {

const std::array<TWeatherElementInfo, WeatherElementCount> WeatherElements = {{
    {true, metMaxT, 0, 0.1f},          // wdtMaxT
    {true, metMinT, 0, 0.1f},          // wdtMinT
    {true, metRain, 1, 0.1f},          // wdtRain
    {true, metRain, 1, 0.1f},          // wdtSnow
    {true, metRadn, 0, 0.01f},         // wdtRadn
    {false, metMaxT, 0, 0.0f},         // wdtVP
    {true, metWind, 0, 1.0f / 86.4f},  // wdtWind: km a day to m/s
    {true, metEvapn, 1, 0.1f},         // wdtEpan
    {true, metRH, 0, 0.001f},          // wdtRelH
    {true, metSun, 0, 0.1f},           // wdtSunH
    {true, metMinT, 0, 0.1f},          // wdtTrMT
}};

std::string invalidValueMessage(TWeatherData Elem, const std::string& fileName) {
  return "An invalid value read for a weather element." + std::to_string(static_cast<int>(Elem)) +
         "\rThe file \"" + fileName + "\" may be corrupt.";
}

void TWeatherReader::openAndLocate() {
  try {
    openSource();
    try {
      readLocation();
    } catch (const std::exception& e) {
      throw EWeatherReader(e.what());
    }
  } catch (...) {
    closeSource();
    throw;
  }
}

void TWeatherReader::findElementRanges() {
  if (FElemRangesDone) return;
  FFirstOccurs.fill(0);
  FLastOccurs.fill(0);
  const TPackedDate last = LastDay();
  for (TPackedDate d = FirstDay(); d != 0 && d <= last; stepDay(d)) {
    for (int e = 0; e < WeatherElementCount; ++e) {
      float v = 0;
      if (!getData(d, static_cast<TWeatherData>(e), v, false)) continue;
      if (FFirstOccurs[e] == 0) FFirstOccurs[e] = d;
      FLastOccurs[e] = d;
    }
  }
  FElemRangesDone = true;
}

TPackedDate TWeatherReader::FirstDay(TWeatherData Elem) {
  findElementRanges();
  return FFirstOccurs[Elem];
}

TPackedDate TWeatherReader::LastDay(TWeatherData Elem) {
  findElementRanges();
  return FLastOccurs[Elem];
}

TClimoraReader::TClimoraReader(const std::string& sDataFile) : TWeatherReader(sDataFile) {
  openAndLocate();
}

TClimoraReader::~TClimoraReader() { closeSource(); }

void TClimoraReader::openSource() {
  if (!FLocality.Init(F_FileName, false)) throw EWeatherReader("Error opening GWF " + F_FileName);
  FBuffer.assign(FBuffSize, TMetRecord{});
  FBuffStart = 0;
  FBuffCount = 0;
  F_SiteName = FLocality.FMetRecord.Name;
  FNeverHeld = 0;
  for (int e = 0; e < WeatherElementCount; ++e) {
    const TWeatherElementInfo& info = WeatherElements[static_cast<std::size_t>(e)];
    if (!info.inClimora || !(FLocality.FMetRecord.Columns & metColumn(info.column)))
      FNeverHeld = static_cast<TWeatherSet>(FNeverHeld | weatherBit(static_cast<TWeatherData>(e)));
  }
}

void TClimoraReader::closeSource() {
  if (FLocality.IsOpen()) FLocality.Done(false);
  FBuffer.clear();
  FBuffStart = 0;
  FBuffCount = 0;
}

void TClimoraReader::readLocation() {
  F_Latitude = FLocality.Latitude();
  F_Longitude = FLocality.Longitude();
  F_Elevation = FLocality.FMetRecord.LocElevn;
}

int32_t TClimoraReader::placeOf(TPackedDate Dt) {
  // Most often the date of the element asked for just before.
  const Place& recent =
      FPlaces[(static_cast<std::size_t>(FNextPlace) + FPlaces.size() - 1) % FPlaces.size()];
  if (recent.date == Dt && recent.start == FBuffStart && FBuffStart != 0) return recent.at;
  for (const Place& p : FPlaces)
    if (p.date == Dt && p.start == FBuffStart && FBuffStart != 0) return p.at;
  if (FBuffStart == 0) return -1;
  // The day after the date asked for last, within its month, is the next place: a day's
  // elements ask for the day and for the one after it.
  const std::size_t lastAt = (static_cast<std::size_t>(FNextPlace) + FPlaces.size() - 1) %
                             FPlaces.size();
  const Place& last = FPlaces[lastAt];
  const auto u = static_cast<std::uint32_t>(last.date);
  const bool nextDay = last.start == FBuffStart && (u & 255u) >= 1 && (u & 255u) <= 27 &&
                       ((u >> 8) & 255u) >= 1 && ((u >> 8) & 255u) <= 12 && (u >> 16) != 0 &&
                       static_cast<TPackedDate>(u + 1) == Dt;
  const int32_t at = nextDay ? last.at + 1 : dateDiff(FBuffStart, Dt);
  FPlaces[static_cast<std::size_t>(FNextPlace)] = {Dt, FBuffStart, at};
  FNextPlace = (FNextPlace + 1) % static_cast<int>(FPlaces.size());
  return at;
}

int32_t TClimoraReader::placeAfterMiss(TPackedDate Dt, TPackedDate lastDay) {
  int32_t at;
  // The day after the later of the two, within its month, is its next record: a day's
  // elements read the day and the one after it.
  const Place& later = FLastRead[0].date >= FLastRead[1].date ? FLastRead[0] : FLastRead[1];
  const auto u = static_cast<std::uint32_t>(later.date);
  if (later.start == FBuffStart && FBuffStart != 0 && (u & 255u) >= 1 && (u & 255u) <= 27 &&
      ((u >> 8) & 255u) >= 1 && ((u >> 8) & 255u) <= 12 && (u >> 16) != 0 &&
      static_cast<TPackedDate>(u + 1) == Dt && later.at >= 0 && later.at + 1 < FBuffCount) {
    at = later.at + 1;
  } else {
    at = placeOf(Dt);
    if (at < 0 || at >= FBuffCount) at = loadFrom(Dt, lastDay);
  }
  // A place of another buffer goes first, else the earlier date: a run reads its days
  // forward, so the later of the two is asked for again.
  const std::size_t slot = FLastRead[0].start != FBuffStart         ? 0
                           : FLastRead[1].start != FBuffStart       ? 1
                           : FLastRead[0].date <= FLastRead[1].date ? 0
                                                                    : 1;
  FLastRead[slot] = {Dt, FBuffStart, at};
  return at;
}

int32_t TClimoraReader::dayPlaceAfterJump(TPackedDate Dt) {
  if (FBuffStart == 0) return -1;
  // The day given last, or a day read one element at a time: Dt is that day, or the day after
  // it across the end of a month.
  for (const Place* p : {&FDayAt, &FLastRead[0], &FLastRead[1]}) {
    if (p->start != FBuffStart || p->at < 0 || p->at >= FBuffCount || !isValidDate(p->date) ||
        packedDay(p->date) == 0 || packedYear(p->date) < 1)
      continue;
    if (p->date == Dt) return p->at;
    TPackedDate after = p->date;
    stepDay(after);
    if (after == Dt) return p->at + 1;
  }
  return -1;
}

int32_t TClimoraReader::loadFrom(TPackedDate Dt, TPackedDate lastDay) {
  const TPackedDate end = std::min(shiftDate(Dt, FBuffSize - 1, 0, 0), lastDay);
  const int32_t n = FLocality._GetDaily(Dt, end, FBuffer);
  if (n == 0) {
    FBuffStart = 0;
    FBuffCount = 0;
    throw EWeatherReader("Error reading GWF " + F_FileName);
  }
  FBuffStart = Dt;
  FBuffCount = n;
  return 0;
}

bool TClimoraReader::dayRecordsAfterLoad(TPackedDate Dt, const TMetRecord*& day,
                                         const TMetRecord*& next) {
  const TPackedDate firstDay = FLocality.FMetRecord.FirstDay;
  const TPackedDate lastDay = FLocality.FMetRecord.LastDay;
  if (Dt < firstDay || Dt > lastDay || !isValidDate(Dt) || packedDay(Dt) == 0) return false;
  loadFrom(Dt, lastDay);
  const int32_t nextAt = Dt == lastDay ? 0 : 1;
  if (nextAt >= FBuffCount) return false;
  FDayAt = {Dt, FBuffStart, 0};
  day = &FBuffer[0];
  next = &FBuffer[static_cast<std::size_t>(nextAt)];
  return true;
}

void TClimoraReader::invalidValue(TWeatherData Elem) {
  throw EWeatherReader(invalidValueMessage(Elem, F_FileName));
}

}  // namespace vdn
