/*
 * Keeps, for each weather element, an ordered list of fillers, and gives each day the value of the
 * first filler that has one, visiting the elements in LocalityEvalOrder. Readers are shared by
 * file key in FReaderList: getReader makes them on demand, either database readers for numeric
 * keys or file readers. A reader key whose file cannot be opened is kept with no reader, so it is
 * still listed as a required file. When every non-empty list is one fmCWF filler on the same
 * climora file, setDay takes a fast path: it reads whole day records through a plan that
 * planPlainReads builds. That plan is rebuilt only when TWeatherFiller's change count moves. After
 * the values are set, setDay splits snow out of rain, keeps maximum temperature above minimum and
 * updates the lagged temperature.
 */
#include "locality.h"

#include <algorithm>

#include "climorawriter.h"
#include "core/osinterface.h"
#include "core/stdmath.h"
#include "core/stdstrng.h"
#include "ibweatherreader.h"
#include "silo.h"
#include "weatherdb.h"
#include "weatherreader.h"

namespace vdn {

// Vapour pressure comes after the temperatures, wind and pan evaporation, so computeVP runs once
// those are set.
const std::array<TWeatherData, WeatherElementCount> LocalityEvalOrder = {
    wdtRain, wdtSnow, wdtMaxT, wdtMinT, wdtWind, wdtEpan,
    wdtRelH, wdtVP,   wdtSunH, wdtRadn, wdtTrMT};

namespace {

// Only BLANK_VALUE marks a missing value; zero counts as present.
bool present(float x) { return x != BLANK_VALUE; }

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string fileNamePart(const std::string& path) {
  const size_t p = lastSeparator(path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

// A file in the current folder is looked for there.
std::string folderPart(const std::string& path) {
  const size_t p = lastSeparator(path);
  // A bare name has no folder part, so "." is used.
  return p == std::string::npos ? std::string(".") : path.substr(0, p);
}

std::string withoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t sep = lastSeparator(name);
  // A dot before the last separator belongs to a folder: "dir.v2/file" is kept whole, "a/b.met"
  // gives "a/b".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
  return name.substr(0, dot);
}

std::string extensionOf(const std::string& name) {
  const std::string base = withoutExtension(name);
  // The dot is included: "123.MET" gives ".MET"; a name with no dot gives "".
  return name.substr(base.size());
}

bool allDigits(const std::string& s) {
  // An empty key is not a number, so it never becomes a database locality id.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The proportion-of-pan method needs only pan evaporation; every other method starts from maximum
// and minimum temperature and radiation.
TWeatherSet evapInputs(TEvapMethod m) {
  const TWeatherSet core = weatherBit(wdtMaxT) | weatherBit(wdtMinT) | weatherBit(wdtRadn);
  switch (m) {
    case emPropnPan:
      return weatherBit(wdtEpan);
    case emCERES:
      return core;
    case emPriestley:
      return core | weatherBit(wdtVP);
    default:
      return core | weatherBit(wdtVP) | weatherBit(wdtWind);
  }
}

const char* const kEvapDisplay[] = {"Pan evaporation", "Penman-Monteith", "CERES estimate",
                                    "Priestley-Taylor", "FAO reference"};

// Each label is 20 characters wide, so the descriptions in getMethodListing line up.
const char* const kElementLabels[WeatherElementCount] = {
    "Max. Temperature:   ", "Min. Temperature:   ", "Rainfall:           ", "Snow:               ",
    "Radiation:          ", "Vapour Pressure:    ", "Wind:               ", "Pan Evaporation:    ",
    "Rel. Humidity:      ", "Sunshine Hours:     ", "Terrestrial Min. T.:"};

}  // namespace

TWeatherLocality::TWeatherLocality(const std::string& sWeatherDB, const std::string& sAuxPath)
    : FAuxFilePath(sAuxPath) {
  // A database engine is made only for a non-empty name that isWeatherDatabase accepts; without
  // one, getReader reads files only.
  if (!sWeatherDB.empty() && isWeatherDatabase(sWeatherDB)) {
    FWeatherDB = std::make_unique<TMWIB>();
    FWeatherDB->SetDatabaseName(sWeatherDB);
    FWeatherDB->SetDatasetName("BOMDB");
  }
  // -1 means no filler has yet given the element a value.
  CurrFillLevel.fill(-1);
}

TWeatherLocality::~TWeatherLocality() {
  // Fillers point at the readers, readers may use the database: free in that order.
  clearFills();
  FReaderList.clear();
  FWeatherDB.reset();
}

void TWeatherLocality::clearFills() {
  for (auto& list : FillLists) list.clear();
  // Clearing is a change, so setDay re-checks whether the fast reading still applies.
  TWeatherFiller::noteChange();
}

std::unique_ptr<TWeatherLocality> TWeatherLocality::CreateCWF(const std::string& sCWFName) {
  // The auxiliary path is the file's own folder, so getReader finds the file there by its bare
  // name.
  auto loc = std::make_unique<TWeatherLocality>("", folderPart(sCWFName));
  loc->InitCWF(sCWFName);
  return loc;
}

std::unique_ptr<TWeatherLocality> TWeatherLocality::CreateSILO(const std::string& sFileName,
                                                               float fElevn, float fConstWind) {
  auto loc = std::make_unique<TWeatherLocality>("", folderPart(sFileName));
  loc->InitSILO(sFileName, fElevn, fConstWind);
  return loc;
}

void TWeatherLocality::InitCWF(const std::string& sCWFName) {
  FBaseFile = fileNamePart(sCWFName);
  FBaseFileType = fmCWF;
  for (int e = 0; e < WeatherElementCount; ++e)
    if (fillAllowed(static_cast<TWeatherData>(e), fmCWF))
      AddFill(static_cast<TWeatherData>(e), fmCWF, FBaseFile);
  // The first entry of FReaderList after the fillers are added gives the site and date range. If
  // there is no entry, or that entry has no reader, the file counts as unreadable.
  TWeatherReader* r = FReaderList.empty() ? nullptr : FReaderList.front().second.get();
  if (!r) throw EWeatherLocality("Weather file " + FBaseFile + " cannot be read");
  FName = r->sName();
  FLatitude = static_cast<float>(r->fLatitude());
  FLongitude = static_cast<float>(r->fLongitude());
  FElevation = static_cast<float>(r->fElevation());
  FFirstDay = r->FirstDay();
  FLastDay = r->LastDay();
  FIgnoreOffsets = false;
}

void TWeatherLocality::InitSILO(const std::string& sFileName, float fElevn, float fConstWind) {
  FBaseFile = fileNamePart(sFileName);
  FBaseFileType = fmSILO;
  for (int e = 0; e < WeatherElementCount; ++e)
    if (fillAllowed(static_cast<TWeatherData>(e), fmSILO))
      AddFill(static_cast<TWeatherData>(e), fmSILO, FBaseFile);
  // The constant wind filler goes after any file filler for wind, so it fills only days the file
  // leaves blank.
  if (present(fConstWind)) AddFill(wdtWind, fmConst, "").setFillParam(0, 0, fConstWind);
  // Unlike InitCWF, the name is the whole given path, and the elevation is taken from the caller,
  // not the file.
  FName = sFileName;
  TWeatherReader* r = FReaderList.empty() ? nullptr : FReaderList.front().second.get();
  if (!r) throw EWeatherLocality("Weather file " + FBaseFile + " cannot be read");
  FLatitude = static_cast<float>(r->fLatitude());
  FLongitude = static_cast<float>(r->fLongitude());
  FElevation = fElevn;
  FFirstDay = r->FirstDay();
  FLastDay = r->LastDay();
  FIgnoreOffsets = false;
}

TWeatherFiller& TWeatherLocality::AddFill(TWeatherData El, TFillMethod Method,
                                          const std::string& sFile) {
  // The level is the filler's place in its list. The reference returned stays valid while the
  // filler is in the list, because the list holds pointers.
  auto f = std::make_unique<TWeatherFiller>(*this, El, static_cast<int16_t>(FillLists[El].size()),
                                            Method, sFile);
  FillLists[El].push_back(std::move(f));
  TWeatherFiller::noteChange();
  return *FillLists[El].back();
}

void TWeatherLocality::DeleteFill(TWeatherData El, int Idx) {
  auto& list = FillLists[El];
  // An index out of range removes nothing, but it still counts as a change.
  if (Idx >= 0 && Idx < static_cast<int>(list.size())) list.erase(list.begin() + Idx);
  TWeatherFiller::noteChange();
}

void TWeatherLocality::insertFiller(TWeatherData El, int Idx,
                                    std::unique_ptr<TWeatherFiller> Filler) {
  auto& list = FillLists[El];
  // The index is clamped: -3 inserts at the front, and anything past the end appends.
  Idx = std::clamp(Idx, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + Idx, std::move(Filler));
  TWeatherFiller::noteChange();
}

bool TWeatherLocality::isBaseFiller(TWeatherData El, int Idx) const {
  const auto& list = FillLists[El];
  // Only the first filler can be the base one: it must have the base method and the base file's
  // bare name.
  return Idx == 0 && !list.empty() && list[0]->Method() == FBaseFileType &&
         list[0]->sFileName() == fileNamePart(FBaseFile);
}

float TWeatherLocality::fillValue(TWeatherData El, TPackedDate Dt, int MaxLevel) {
  const auto& list = FillLists[El];
  CumulSupported[El] = tcrNotCumul;
  // A list that is one reading of a file (each element of a locality built on one weather file)
  // is read at once: its value is the reading.
  if (list.size() == 1 && MaxLevel >= 0 && list[0]->Method() == fmCWF) {
    CurrFillLevel[El] = -1;
    const float v = list[0]->readerValue(Dt);
    CurrFillLevel[El] = present(v) ? 0 : -1;
    return v;
  }
  // Fillers are tried from level 0 up to this limit, stopping at the first present value. With
  // MaxLevel 999 and three fillers, levels 0 to 2 are tried; with MaxLevel -1, none are, and the
  // value stays blank.
  const int limit = std::min(MaxLevel, fillCount(El) - 1);
  float v = BLANK_VALUE;
  CurrFillLevel[El] = -1;
  for (int i = 0; !present(v) && i <= limit; ++i) {
    v = FillLists[El][i]->getValue(Dt);
    if (present(v)) CurrFillLevel[El] = i;
  }
  return v;
}

TWeatherReader* TWeatherLocality::getReader(std::string sFile, TFillMethod Method) {
  TWeatherReader* reader = nullptr;
  auto lookUp = [this](const std::string& key) -> TWeatherReader* {
    for (auto& [k, r] : FReaderList)
      if (r && sameTextIgnoringCase(k, key)) return r.get();
    return nullptr;
  };
  // For the reading and difference methods, a database may serve a name that is not a .MET file.
  // "12345.txt" gives the key "12345"; "station.met" skips this step.
  if ((Method == fmCWF || Method == fmDiff || Method == fmCumulCWF) && FWeatherDB &&
      !sFile.empty() && asciiUpperCase(extensionOf(sFile)) != ".MET") {
    const std::string key = withoutExtension(sFile);
    reader = lookUp(key);
    if (!reader && allDigits(key)) {
      try {
        auto r = std::make_unique<TIBWeatherReader>(*FWeatherDB, key);
        reader = r.get();
        FReaderList.emplace_back(key, std::move(r));
      } catch (const std::exception&) {
        reader = nullptr;
      }
    }
    if (reader) sFile = key;
  }
  // Name lookups skip entries with no reader, so a name that failed before is tried again here.
  if (!reader && !sFile.empty() && !FAuxFilePath.empty()) {
    reader = lookUp(sFile);
    if (!reader) {
      // A file there in another letter case is read under its own name.
      std::string path = findFileIgnoringCase(FAuxFilePath, sFile);
      if (path.empty()) {
        path = FAuxFilePath;
        if (path.back() != '/' && path.back() != '\\') path += '/';
        path += sFile;
      }
      std::unique_ptr<TWeatherReader> r;
      // SILO methods get a SILO reader; every other method reads the file as a climora file.
      if (methodIsSILO(Method))
        r = std::make_unique<TSILOReader>(path);
      else
        r = std::make_unique<TClimoraReader>(path);
      reader = r.get();
      bool placed = false;
      // A keyless entry left by an earlier failure is filled in place, so the name appears only
      // once.
      for (auto& [k, old] : FReaderList)
        if (!old && sameTextIgnoringCase(k, sFile)) {
          old = std::move(r);
          placed = true;
          break;
        }
      if (!placed) FReaderList.emplace_back(sFile, std::move(r));
      return reader;
    }
  }
  // With no name, no entry is made.
  if (sFile.empty()) return reader;
  const bool known = std::any_of(FReaderList.begin(), FReaderList.end(), [&](const auto& p) {
    return sameTextIgnoringCase(p.first, sFile);
  });
  // A name with no reader is recorded once with none, so getRequiredFiles still lists it.
  if (!known) FReaderList.emplace_back(sFile, nullptr);
  return reader;
}

// As the one reading filler gives it (TWeatherFiller::readerValue), read straight from the file.
inline float TWeatherLocality::plainValue(TClimoraReader& reader, TWeatherData El) {
  CumulSupported[El] = tcrNotCumul;
  CurrFillLevel[El] = -1;
  // The value is blank when the element has no filler, when the file never holds the element, or
  // when the day is outside the file's range.
  if (FillLists[El].empty() || reader.neverHolds(El) || FToday < reader.FirstDay() ||
      FToday > reader.LastDay())
    return BLANK_VALUE;
  float v = 0;
  if (El == wdtRain) {
    // Rain is read with the snow included in it.
    if (!reader.readRainWithSnow(FToday, v, FIgnoreOffsets)) return BLANK_VALUE;
  } else {
    if (!reader.read(FToday, El, v, FIgnoreOffsets)) return BLANK_VALUE;
    // Snow reads as zero, because it is already counted in the rain.
    if (El == wdtSnow) v = 0;
  }
  CurrFillLevel[El] = 0;
  return v;
}

void TWeatherLocality::setToday(int iDay, int iMonth, int iYear) {
  setDay(packDate(iDay, iMonth, iYear));
}

void TWeatherLocality::setDay(TPackedDate newDay) {
  // A day counts as consecutive only when a day was set before and newDay is that day's successor,
  // after the first day. Any jump clears what was known yesterday.
  const bool consecutive = FToday != 0 && newDay > FFirstDay && followingDay(FToday) == newDay;
  // Yesterday's values are known as far as they were known yesterday.
  if (consecutive)
    FPrevDataKnown = FDataKnown;
  else
    FPrevDataKnown.fill(false);
  if (FFirstDay == 0 || FLastDay == 0)
    throw EWeatherLocality("TWeatherLocality:  date range not initialised");
  if (newDay < FFirstDay || newDay > FLastDay)
    throw EWeatherLocality("TWeatherLocality:  date out of valid range");
  setTodayDate(newDay);

  // The fillers change rarely (an editor, a file read), the day comes every step.
  if (const std::uint64_t changes = TWeatherFiller::changeCount(); changes != FPlainAt) {
    FPlain = plainReading();
    FPlainAt = changes;
    if (FPlain) planPlainReads();
  }
  TClimoraReader* const plain = FPlain;
  // If the plan is disabled or the day's records cannot be read, the elements are filled one by
  // one; 999 allows every filler level.
  if (!plain || !plainDay(*plain)) {
    for (TWeatherData e : LocalityEvalOrder) {
      const float v = plain ? plainValue(*plain, e) : fillValue(e, FToday, 999);
      if (present(v))
        setWeather(e, v);
      else if (e == wdtVP)
        computeVP();
    }
  }
  const auto& snow = FillLists[wdtSnow];
  const auto& rain = FillLists[wdtRain];
  // With no snow filler, or a zero first snow filler, and rain read from a file, the base file's
  // snow is moved out of rain. Rain 12 and snow 5 give rain 7 and snow 5; snow 15 gives rain 0.
  if ((snow.empty() || snow[0]->Method() == fmZero) && !rain.empty() &&
      rain[0]->Method() == fmCWF && !FBaseFile.empty()) {
    if (TWeatherReader* base = getReader(FBaseFile, fmCWF)) {
      float s = 0;
      if (base->getData(FToday, wdtSnow, s, FIgnoreOffsets) && s > 0) {
        setWeather(wdtRain, std::max(getWeather(wdtRain) - s, 0.0f));
        setWeather(wdtSnow, s);
      }
    }
  }
  if (bInputKnown(wdtMaxT) && bInputKnown(wdtMinT)) {
    // Maximum temperature must exceed minimum: a maximum of 10 and a minimum of 12 give a minimum
    // of 9.99.
    if (getWeather(wdtMaxT) <= getWeather(wdtMinT))
      setWeather(wdtMinT, getWeather(wdtMaxT) - 0.01f);
    // Smoothed on consecutive days and reset otherwise: lagged 10 with today's mean 20 gives 11.
    FLaggedTemp = consecutive ? 0.1f * fMeanDayTemp() + 0.9f * FLaggedTemp : fMeanDayTemp();
  }
}

void TWeatherLocality::planPlainReads() {
  FPlainReadCount = 0;
  FPlainVP = false;
  FPlainVPAt = 0;
  FPlainLevels.fill(-1);
  FPlainKnown.fill(false);
  for (const TWeatherData e : LocalityEvalOrder) {
    const TWeatherElementInfo& info = WeatherElements[e];
    PlainRead r{e, PlainKind::positive, static_cast<std::uint8_t>(info.column), info.dayOffset != 0,
                info.scale};
    // Elements that cannot have a value are skipped, and vapour pressure's place is noted so it
    // can be computed.
    if (FillLists[e].empty() || FPlain->neverHolds(e)) {
      // No value on any day; the vapour pressure is computed.
      if (e == wdtVP) {
        FPlainVP = true;
        FPlainVPAt = FPlainReadCount;
      }
      continue;
    }
    // Vapour pressure held in the file, or an offset other than 0 or 1, needs plainValue's
    // reading. The count past the capacity disables the plan, and plainDay then returns false.
    if (e == wdtVP || info.dayOffset < 0 || info.dayOffset > 1) {
      FPlainReadCount = FPlainReads.size() + 1;  // none such: read as plainValue reads it
      return;
    }
    // Only temperatures may be negative; the snow kind ends up zero because it is counted in rain.
    if (e == wdtRain)
      r.kind = PlainKind::rainWithSnow;
    else if (e == wdtSnow)
      r.kind = PlainKind::snow;
    else if (e == wdtMaxT || e == wdtMinT || e == wdtTrMT)
      r.kind = PlainKind::temperature;
    FPlainLevels[e] = 0;
    FPlainKnown[e] = true;
    FPlainReads[FPlainReadCount++] = r;
  }
  std::size_t n = 0;
  // Same-day reads come first and next-day reads after, with FPlainFromDay marking the split, so
  // each record's reads form one run.
  for (const bool nextDay : {false, true}) {
    if (nextDay) FPlainFromDay = n;
    for (std::size_t i = 0; i < FPlainReadCount; ++i) {
      const PlainRead& r = FPlainReads[i];
      if (r.nextDay != nextDay) continue;
      // Snow's scale is 0, so any raw snow value stores 0.
      FPlainFast[n++] = {r.element, r.column, r.kind != PlainKind::temperature,
                         r.kind == PlainKind::snow ? 0.0f : r.scale};
    }
  }
}

inline bool TWeatherLocality::plainDay(TClimoraReader& reader) {
  if (FPlainReadCount > FPlainReads.size()) return false;
  const TMetRecord* records[2] = {nullptr, nullptr};
  if (!reader.dayRecordsRead(FToday, records[0], records[1])) return false;
  // Elements kept on the following morning are read from the day itself when told so.
  if (FIgnoreOffsets) records[1] = records[0];
  // Every element as plainValue leaves it: those the records lack are taken out below.
  CumulSupported.fill(tcrNotCumul);
  CurrFillLevel = FPlainLevels;
  FDataKnown = FPlainKnown;
  // The copy lets a refused negative value be undone before the reads are repeated in order.
  const auto before = FData;
  bool negative = false;
  // The reads of one record, its place found once for them all.
  const auto readAll = [&](const TMetRecord& rec, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const PlainFast& r = FPlainFast[i];
      const std::int16_t raw = rec.Data[r.column];
      // A missing value leaves the element unknown and at level -1, and the other reads go on.
      if (raw == MetFileMissing) [[unlikely]] {
        CurrFillLevel[r.element] = -1;
        FDataKnown[r.element] = false;
        continue;
      }
      // Negative values are only noted here; the fast reads lose evaluation order, so refusals are
      // handled by plainDayInTurn.
      negative |= raw < 0 && r.positive;
      FData[r.element] = static_cast<float>(raw) * r.scale;
    }
  };
  readAll(*records[0], 0, FPlainFromDay);
  readAll(*records[1], FPlainFromDay, FPlainReadCount);
  // The reads are repeated in evaluation order, so a refused value stops the elements after it as
  // vapour pressure expects.
  if (negative) [[unlikely]] {
    FData = before;
    plainDayInTurn(reader, records);
  }
  if (FPlainVP) computeVP();
  // The day counts as read even when some elements are missing.
  return true;
}

void TWeatherLocality::plainDayInTurn(TClimoraReader& reader, const TMetRecord* const records[2]) {
  CurrFillLevel = FPlainLevels;
  FDataKnown = FPlainKnown;
  for (std::size_t i = 0; i < FPlainReadCount; ++i) {
    const PlainRead& r = FPlainReads[i];
    const TMetRecord& rec = *records[r.nextDay];
    const std::int16_t raw = rec.Data[r.column];
    if (raw == MetFileMissing) {
      missingValue(i);
      continue;
    }
    float v = static_cast<float>(raw) * r.scale;
    // The record's value is still stored; negativeValue has already marked the element and those
    // after it unknown.
    if (v < 0 && r.kind != PlainKind::temperature) negativeValue(reader, i, rec);
    // The snow is counted in the rain.
    if (r.kind == PlainKind::snow) v = 0;
    FData[r.element] = v;
  }
}

void TWeatherLocality::missingValue(std::size_t at) {
  const TWeatherData e = FPlainReads[at].element;
  CurrFillLevel[e] = -1;
  FDataKnown[e] = false;
}

void TWeatherLocality::negativeValue(TClimoraReader& reader, std::size_t at,
                                     const TMetRecord& rec) {
  const PlainRead& r = FPlainReads[at];
  // Snow is kept in the rain's column, the record's event telling which it is.
  const bool snowDay = (rec.Events & MetSnowEvent) != 0;
  TWeatherData refused = r.element;
  if (r.kind == PlainKind::rainWithSnow) {
    // On a snow day the rain column holds snow, so snow is the element refused.
    refused = snowDay ? wdtSnow : wdtRain;
  } else if (r.kind == PlainKind::snow) {
    // A non-snow day's negative value is refused through the rain read, which comes earlier.
    if (!snowDay) return;  // the rain's, refused with it
    refused = wdtSnow;
  }
  // The elements from this one on are not read; the vapour pressure before it is computed.
  for (std::size_t i = at; i < FPlainReadCount; ++i) missingValue(i);
  // Vapour pressure is computed only if its place comes at or before the refusal, from the
  // elements already read.
  if (FPlainVP && FPlainVPAt <= at) computeVP();
  reader.invalidValue(refused);
}

TClimoraReader* TWeatherLocality::plainReading() const {
  TWeatherReader* reader = nullptr;
  for (const auto& list : FillLists) {
    if (list.empty()) continue;
    const TWeatherFiller& f = *list.front();
    // Every non-empty list must be exactly one fmCWF filler, all on the same reader; if every list
    // is empty, there is no fast reading.
    if (list.size() != 1 || f.Method() != fmCWF || (reader && f.Reader() != reader))
      return nullptr;
    reader = f.Reader();
  }
  return reader ? reader->climora() : nullptr;
}

void TWeatherLocality::Build() {
  // Parameters are built in evaluation order, each list from front to back.
  for (TWeatherData e : LocalityEvalOrder)
    for (size_t i = 0; i < FillLists[e].size(); ++i) FillLists[e][i]->BuildParameters();
}

TWeatherSet TWeatherLocality::Test(TPackedDate Dt) {
  setToday(packedDay(Dt), packedMonth(Dt), packedYear(Dt));
  // For example, a day missing only vapour pressure gives just wdtVP's bit.
  TWeatherSet missing = 0;
  for (int e = 0; e < WeatherElementCount; ++e)
    if (!bInputKnown(static_cast<TWeatherData>(e)))
      missing |= weatherBit(static_cast<TWeatherData>(e));
  return missing;
}

float TWeatherLocality::fPotentialET(float fAlbedo) {
  if (!bInputKnownSet(evapInputs(FEvapMethod))) return BLANK_VALUE;
  // Every method but the pan proportion is computed directly, since the check above ensured its
  // inputs.
  if (FEvapMethod != emPropnPan) return fEvaporation(FEvapMethod, fAlbedo, 0, 0);
  float ceiling = 20.0f;
  // The pan estimate is capped at 1.5 times CERES, but at no less than 4. CERES 2 gives a cap of
  // 4, and CERES 6 gives 9; without CERES inputs the cap is 20.
  if (bInputKnown(wdtMaxT) && bInputKnown(wdtMinT) && bInputKnown(wdtRadn))
    ceiling = std::max(1.5f * fEvaporation(emCERES, 0.23f, 0, 0), 4.0f);
  return std::min(fEvaporation(emPropnPan, F_EvapParam, 0, 0), ceiling);
}

PhysicalEnv TWeatherLocality::getPhysicalEnv(float fAlbedo) {
  PhysicalEnv p;
  p.Latitude = FLatitude;
  p.TheDay = FToday;
  p.MaxTemp = getWeather(wdtMaxT);
  p.MinTemp = getWeather(wdtMinT);
  p.Radiation = getWeather(wdtRadn);
  p.WindSpeed = getWeather(wdtWind);
  p.MeanTemp = fMeanTemp();
  p.MeanDayTemp = fMeanDayTemp();
  p.LaggedMeanT = FLaggedTemp;
  // Precipitation counts rain and snow together.
  p.Precipitation = getWeather(wdtRain) + getWeather(wdtSnow);
  p.PotentialET = fPotentialET(fAlbedo);
  p.DayLength = fDaylength(true);
  p.DayLenIncreasing = bDaylengthIncreasing();
  p.Snowfall = getWeather(wdtSnow) > 0;
  return p;
}

void TWeatherLocality::getRequiredFiles(std::vector<std::string>& List) const {
  for (const auto& entry : FReaderList) {
    const std::string& key = entry.first;
    // Every key, including names with no reader, is added once, ignoring letter case.
    if (std::none_of(List.begin(), List.end(),
                     [&](const std::string& s) { return sameTextIgnoringCase(s, key); }))
      List.push_back(key);
  }
}

void TWeatherLocality::getMethodListing(std::vector<std::string>& List) const {
  if (FBaseFileType == fmCWF || FBaseFileType == fmSILO)
    List.push_back("Base file:   " + fileNamePart(FBaseFile));
  List.push_back(std::string("P.E.T. from: ") + kEvapDisplay[FEvapMethod]);
  List.push_back("");
  for (TWeatherData e : LocalityEvalOrder) {
    bool first = true;
    for (int i = 0; i < fillCount(e); ++i) {
      // The base file's fillers are covered by the "Base file" line. Later fillers are indented 21
      // spaces, the label's width plus one.
      if (isBaseFiller(e, i)) continue;
      List.push_back((first ? std::string(kElementLabels[e]) + " " : std::string(21, ' ')) +
                     FillLists[e][i]->description());
      first = false;
    }
  }
}

void TWeatherLocality::ConstructCWF(const std::string& sCWFName) {
  TClimoraWriter w(sCWFName, FName, FFirstDay, FLastDay, FLatitude, FLongitude, FElevation);
  for (TPackedDate d = FFirstDay; d <= FLastDay; stepDay(d)) {
    setToday(packedDay(d), packedMonth(d), packedYear(d));
    w.setToday(d);
    for (int e = 0; e < WeatherElementCount; ++e)
      if (bInputKnown(static_cast<TWeatherData>(e)))
        w.setData(static_cast<TWeatherData>(e), getWeather(static_cast<TWeatherData>(e)), false);
    if (!bInputKnown(wdtEpan) && FEvapMethod != emPropnPan) {
      const float x = fPotentialET(0.23f);
      // A missing pan evaporation is estimated from potential evapotranspiration divided by 0.8: 4
      // gives 5.
      if (present(x)) w.setData(wdtEpan, x / 0.8f, false);
    }
    // The loop ends on the last day without stepping past it.
    if (d == FLastDay) break;
  }
  w.close();
}

}  // namespace vdn
