/*
 * Reads one locality's daily weather from a database engine that the reader either owns or shares,
 * with the locality name taken as a numeric id. Each element maps to a database element number.
 * stored fetches a whole year of one database element on first use and caches it by year and
 * number, so later days of that year are map lookups. getData shifts the day by the element's
 * offset and checks it against the range that findRange asks for once. It falls back to other
 * series for terrestrial minimum and wind, and swaps rain and snow by the day's snow flag before
 * scaling.
 */
#include "ibweatherreader.h"

#include <charconv>
#include <cmath>

#include "weatherdb.h"

namespace vdn {

namespace {

// Database element numbers; 0 = the element has no data there.
constexpr int32_t kDbElement[WeatherElementCount] = {3, 4, 1, 15, 6, 0, 7, 2, 11, 8, 5};
// The database element read for wind when wind's own value is absent; getData rescales its value.
constexpr int32_t kWindFallback = 24;

}  // namespace

TIBWeatherReader::TIBWeatherReader(const std::string& sWeatherDB, const std::string& sLocation)
    : TWeatherReader(sLocation), FOwnedMWIB(std::make_unique<TMWIB>()), FDataBaseName(sWeatherDB) {
  FOwnedMWIB->SetDatabaseName(sWeatherDB);
  FOwnedMWIB->SetDatasetName("BOMDB");
  // Every method goes through FMWIB, so both constructors set it before openAndLocate.
  FMWIB = FOwnedMWIB.get();
  openAndLocate();
}

TIBWeatherReader::TIBWeatherReader(TMWIB& MWIB, const std::string& sLocation)
    : TWeatherReader(sLocation), FMWIB(&MWIB), FDataBaseName(MWIB.DatabaseName()) {
  openAndLocate();
}

TIBWeatherReader::~TIBWeatherReader() {
  // The cached series are freed before any owned engine is released.
  FDataCache.clear();
  closeSource();
}

void TIBWeatherReader::activate() {
  try {
    FMWIB->SetActive(true);
  } catch (const std::exception& e) {
    throw EWeatherReader("Error opening weather database " + FDataBaseName + ": " + e.what());
  }
}

void TIBWeatherReader::openSource() {
  int32_t id = 0;
  const char* first = F_FileName.data();
  const char* last = first + F_FileName.size();
  // The whole name must parse as one integer: "123a" stops short of the end and "" fails, and both
  // throw.
  const auto [end, ec] = std::from_chars(first, last, id);
  if (F_FileName.empty() || ec != std::errc() || end != last)
    throw EWeatherReader("Invalid locality identifier: " + F_FileName);
  FLocId = id;
  activate();
}

// Only an owned engine is released; a shared one stays with its owner.
void TIBWeatherReader::closeSource() { FOwnedMWIB.reset(); }

void TIBWeatherReader::readLocation() {
  activate();
  bool ok = false;
  try {
    ok = FMWIB->GetLocalityInfo(FLocId, F_SiteName, F_Latitude, F_Longitude, F_Elevation);
  } catch (const std::exception&) {
    ok = false;
  }
  // A zero id and a failed or throwing lookup are reported alike.
  if (FLocId == 0 || !ok) throw EWeatherReader("Error reading locality data from weather database");
}

void TIBWeatherReader::findRange() {
  // The database is asked for the range once per reader.
  if (FRangeDone) return;
  std::vector<int32_t> ids;
  try {
    FMWIB->GetAvailabilityInfo(FLocId, {1, 2, 3, 4, 5, 6, 7, 8, 11, 15}, ids, FStartDay, FEndDay);
  } catch (const std::exception& e) {
    throw EWeatherReader("Error opening weather database " + FDataBaseName + ": " + e.what());
  }
  FRangeDone = true;
}

TPackedDate TIBWeatherReader::FirstDay() {
  findRange();
  return FStartDay;
}

TPackedDate TIBWeatherReader::LastDay() {
  findRange();
  return FEndDay;
}

void TIBWeatherReader::findElementRanges() {
  for (int e = 0; e < WeatherElementCount; ++e) {
    FFirstOccurs[e] = FLastOccurs[e] = 0;
    if (kDbElement[e])
      FMWIB->GetAvailablePeriod(FLocId, kDbElement[e], FFirstOccurs[e], FLastOccurs[e]);
  }
  TPackedDate s = 0, f = 0;
  // Wind's last day extends to the end of the fallback series, and terrestrial minimum's to that
  // of element 4, the minimum temperature's number, matching getData's fallbacks.
  if (FMWIB->GetAvailablePeriod(FLocId, kWindFallback, s, f) && f > FLastOccurs[wdtWind])
    FLastOccurs[wdtWind] = f;
  if (FMWIB->GetAvailablePeriod(FLocId, 4, s, f) && f > FLastOccurs[wdtTrMT])
    FLastOccurs[wdtTrMT] = f;
  FElemRangesDone = true;
}

bool TIBWeatherReader::stored(TPackedDate Dt, int32_t elId, float& v) {
  const int year = packedYear(Dt);
  auto key = std::make_pair(year, elId);
  auto it = FDataCache.find(key);
  if (it == FDataCache.end()) {
    std::unique_ptr<TMetData> series;
    try {
      series = FMWIB->DailyDataQuery(FLocId, elId, packDate(1, 1, year), packDate(31, 12, year));
    } catch (const std::exception& e) {
      throw EWeatherReader("Error opening weather database " + FDataBaseName + ": " + e.what());
    }
    it = FDataCache.emplace(key, std::move(series)).first;
  }
  // The index is the day of year less one; a day past the series' end counts as absent.
  const int32_t i = packedDayOfYear(Dt, true) - 1;
  if (i < 0 || i >= it->second->ArraySize()) return false;
  v = it->second->GetValue(i);
  return v != MetMissing && v != MetMissing2;
}

bool TIBWeatherReader::getData(TPackedDate Dt, TWeatherData Elem, float& fValue,
                               bool bIgnoreOffsets) {
  fValue = 0;
  if (Elem >= WeatherElementCount) return false;
  const int k = WeatherElements[Elem].dayOffset;
  // A nonzero offset moves the date, except offset 1 on the last day, whose following day is out
  // of range: that day is read as it is.
  if (!bIgnoreOffsets && k != 0 && !(Dt == LastDay() && k == 1)) Dt = shiftDate(Dt, k, 0, 0);
  const int32_t el = kDbElement[Elem];
  if (el == 0 || Dt < FirstDay() || Dt > LastDay()) return false;
  float v = 0;
  bool ok = stored(Dt, el, v);
  if (!ok) {
    // A missing terrestrial minimum becomes the minimum temperature of the already shifted date,
    // read without a second shift.
    if (Elem == wdtTrMT) return getData(Dt, wdtMinT, fValue, true);
    if (Elem == wdtWind) {
      float w = 0;
      if (stored(Dt, kWindFallback, w)) {
        // Rescaled by a fixed ratio of logarithms, then rounded to a whole number.
        v = static_cast<float>(std::nearbyint(w * std::log(130.18) / std::log(299.68)));
        ok = true;
      }
    }
  } else if (!recursive) {
    recursive = true;
    try {
      float other = 0;
      // A snow value of 1 is a flag, and the day's snow then takes the rain element's value.
      if (Elem == wdtSnow && v == 1) {
        ok = getData(Dt, wdtRain, v, true);
      } else if (Elem == wdtRain && v > 0 && getData(Dt, wdtSnow, other, true) && other == 1) {
        // When the day's snow flag is set, its precipitation is snow, not rain.
        v = 0;
      }
    } catch (...) {
      // The flag is cleared on exceptions too, or later reads would skip the cross-check.
      recursive = false;
      throw;
    }
    recursive = false;
  }
  if (!ok) return false;
  if (Elem == wdtWind) v /= 86.4f;
  // 85 gives 0.85 and 104 gives 1.
  if (Elem == wdtRelH) v = std::min(v / 100.0f, 1.0f);
  fValue = v;
  return true;
}

}  // namespace vdn
