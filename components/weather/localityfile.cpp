/*
 * Reads and writes a locality in two forms: a binary stream of header fields followed by one
 * counted fill list per element, and a structured text of named members. The stream carries every
 * filler, while the text leaves out the base file's fillers and rebuilds them on load from its
 * "base" member. As a result, the two loaders rebuild the same fill lists from different content.
 * Both loaders clear the existing fills before adding new ones, and LoadFromText calls Build at
 * its end when a weather database or auxiliary path is set.
 */
#include "localityfile.h"

#include <chrono>
#include <ctime>

#include "core/stdstrng.h"
#include "locality.h"
#include "structdata.h"
#include "weatherreader.h"

namespace vdn {

namespace {

// The header is the first short string in the stream and is the only thing that decides which
// layout LoadFromStream reads.
const char* const kHeader15 = "WOLDMERE Weather Locality v1.5";
const char* const kHeader20 = "WOLDMERE Weather Locality v2.0";
const char* const kHeader30 = "WOLDMERE Weather Locality v3.0";

// The v1.5 layout holds only these nine elements, in this order, one fill list each; snow and any
// other element have no list in it.
const TWeatherData kLayout15[] = {wdtMaxT, wdtMinT, wdtRain, wdtEpan, wdtRadn,
                                  wdtWind, wdtTrMT, wdtRelH, wdtSunH};
// Indexed by the TEvapMethod value, so this order must match the enumeration up to emFAO.
const char* const kEvapKeys[] = {"pan", "penman", "ceres", "priestley", "fao"};

// Fill lists longer than this cannot come from a locality written by the system.
constexpr int16_t kMaxFills = 64;

// Today's local date; tm_mon counts from 0 and tm_year from 1900, hence the adjustments.
TPackedDate today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return packDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

}  // namespace

bool isLocalityText(const std::string& sText) {
  std::string s = sText;
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  // The trimmed text must be at least 21 characters, the length of the two tags alone, so
  // "<locality></locality>" passes and the substr at b - 11 never starts before a. Every byte up
  // to the space, control characters included, counts as white space.
  if (b - a < 21) return false;
  return asciiUpperCase(s.substr(a, 10)) == "<LOCALITY>" &&
         asciiUpperCase(s.substr(b - 11, 11)) == "</LOCALITY>";
}

// Any version from 20 up writes the v2.0 layout with a list for every element; anything lower
// writes the v1.5 header and only the kLayout15 lists. Returns the creation date it wrote, so the
// caller can store the same stamp.
TPackedDate TWeatherLocality::StoreToStream(TMemStream& Stream, int iVersionNo) {
  const bool v20 = iVersionNo >= 20;
  const TPackedDate stamp = today();
  Stream.WriteShortString(v20 ? kHeader20 : kHeader15);
  Stream.WriteShortString(FCreator);
  Stream.WriteShortString(dateToText(stamp));
  Stream.WriteShortString(FBaseFile);
  Stream.WriteShortString(FName);
  Stream.WriteI32(FFirstDay);
  Stream.WriteI32(FLastDay);
  Stream.WriteF32(FLatitude);
  Stream.WriteF32(FLongitude);
  Stream.WriteF32(FElevation);
  Stream.WriteU8(static_cast<uint8_t>(FEvapMethod));
  Stream.WriteF32(F_EvapParam);
  auto writeList = [&](TWeatherData e) {
    // The count is written as 16 bits; LoadFromStream refuses any count above kMaxFills.
    Stream.WriteI16(static_cast<int16_t>(FillLists[e].size()));
    for (const auto& f : FillLists[e]) f->writeToStream(Stream);
  };
  if (v20)
    for (int e = 0; e < WeatherElementCount; ++e) writeList(static_cast<TWeatherData>(e));
  else
    for (TWeatherData e : kLayout15) writeList(e);
  return stamp;
}

void TWeatherLocality::LoadFromStream(TMemStream& Stream) {
  // Fills are cleared first, so a stream rejected at its header still leaves the locality with no
  // fills.
  clearFills();
  const std::string header = Stream.ReadShortString();
  int version;
  // A v3.0 stream is read with the same layout as v2.0.
  if (header == kHeader30)
    version = 30;
  else if (header == kHeader20)
    version = 20;
  else if (header == kHeader15)
    version = 15;
  else
    throw EWeatherLocality("Not a readable weather locality file");
  FCreator = Stream.ReadShortString();
  FDateStamp = Stream.ReadShortString();
  FBaseFile = Stream.ReadShortString();
  FName = Stream.ReadShortString();
  FFirstDay = Stream.ReadI32();
  FLastDay = Stream.ReadI32();
  FLatitude = Stream.ReadF32();
  FLongitude = Stream.ReadF32();
  FElevation = Stream.ReadF32();
  const uint8_t evap = Stream.ReadU8();
  // A method byte past emFAO is refused before it is cast to the enumeration.
  if (evap > emFAO) throw EWeatherLocality("Not a readable weather locality file");
  FEvapMethod = static_cast<TEvapMethod>(evap);
  F_EvapParam = Stream.ReadF32();
  auto readList = [&](TWeatherData e) {
    const int16_t n = Stream.ReadI16();
    if (n < 0 || n > kMaxFills) throw EWeatherLocality("Not a readable weather locality file");
    for (int16_t i = 0; i < n; ++i) {
      auto f = std::make_unique<TWeatherFiller>(*this);
      f->readFromStream(Stream);
      // v1.5 fillers do not hold their element, so each one is given the element of the list it
      // was read for.
      if (version == 15) f->setElement(e);
      FillLists[e].push_back(std::move(f));
      // Counts each added filler as a change to the fillers, against which the cached plain
      // reading is checked.
      TWeatherFiller::noteChange();
    }
  };
  try {
    if (version >= 20)
      for (int e = 0; e < WeatherElementCount; ++e) readList(static_cast<TWeatherData>(e));
    else
      for (TWeatherData e : kLayout15) readList(e);
  } catch (...) {
    clearFills();
    throw;
  }
  // The v1.5 layout has no snow list, so snow gets a single zero filler.
  if (version == 15) AddFill(wdtSnow, fmZero, "");
  const auto& rain = FillLists[wdtRain];
  // The base type follows the method of the first rain filler. It is fmNone when the base file
  // name is empty or the rain list is empty.
  if (!FBaseFile.empty() && !rain.empty() && rain[0]->Method() == fmCWF)
    FBaseFileType = fmCWF;
  else if (!FBaseFile.empty() && !rain.empty() && rain[0]->Method() == fmSILO)
    FBaseFileType = fmSILO;
  else
    FBaseFileType = fmNone;
}

std::string TWeatherLocality::StoreToText() {
  TStructuredData root;
  root.SetName("locality");
  root.AddScalar("name", FName);
  if (!FCreator.empty()) root.AddScalar("creator", FCreator);
  root.AddScalar("created", dateToText(today()));
  root.AddScalar("pet", std::string(kEvapKeys[FEvapMethod]));
  // Items are numbered from 1: latitude, longitude, elevation.
  TStructuredData& loc = root.AddArray("location", daReal, 3);
  loc.setRealItem(1, FLatitude);
  loc.setRealItem(2, FLongitude);
  loc.setRealItem(3, FElevation);
  const bool hasBase = FBaseFileType == fmCWF || FBaseFileType == fmSILO;
  TWeatherReader* base = nullptr;
  // A base reader that cannot be opened is treated as absent, so both dates are then written.
  if (hasBase) {
    try {
      base = getReader(FBaseFile, FBaseFileType);
    } catch (const std::exception&) {
      base = nullptr;
    }
  }
  // Start and finish are written only when they differ from the base file's range, since
  // LoadFromText takes missing dates from that range.
  if (!base || base->FirstDay() != FFirstDay)
    root.AddScalar("start", formatPackedDate(FFirstDay, "D mmm YYYY"));
  if (!base || base->LastDay() != FLastDay)
    root.AddScalar("finish", formatPackedDate(FLastDay, "D mmm YYYY"));
  if (hasBase) root.AddScalar("base", FBaseFile);
  if (FBaseFileType == fmSILO) root.AddScalar("silo", true);
  TStructuredData& fills = root.AddCollection("fills");
  for (int e = 0; e < WeatherElementCount; ++e) {
    const auto el = static_cast<TWeatherData>(e);
    TStructuredData* list = nullptr;
    for (int i = 0; i < fillCount(el); ++i) {
      // Base fillers are left out because LoadFromText re-adds them from "base". An element's
      // collection is created only when it has some other filler.
      if (isBaseFiller(el, i)) continue;
      if (!list) list = &fills.AddCollection(weatherElementTag(el));
      FillLists[e][i]->writeToData(*list);
    }
  }
  return root.Text();
}

void TWeatherLocality::LoadFromText(const std::string& sText) {
  TStructuredData root(sText);
  if (root.Name() != "locality")
    throw EWeatherLocality("Weather locality cannot be initialised from this text");
  // Only scalar members count; a member of that name that is an array or a collection reads as
  // absent.
  auto text = [&](const char* name) -> const TStructuredData* {
    const TStructuredData* m = root.memberNamed(name);
    return m && m->GetIsScalar() ? m : nullptr;
  };
  const TStructuredData* name = text("name");
  const TStructuredData* location = root.memberNamed("location");
  // Without these there is nothing to place the locality by.
  if (!name || !location || location->GetIsCollection() || location->GetCount() < 3)
    throw EWeatherLocality("Weather locality cannot be initialised from this text");
  FName = name->GetAsString();
  FCreator = text("creator") ? text("creator")->GetAsString() : "";
  FDateStamp = text("created") ? text("created")->GetAsString() : "";
  FEvapMethod = emPropnPan;
  // An unknown or missing "pet" key leaves emPropnPan.
  if (const TStructuredData* pet = text("pet"))
    for (int m = 0; m <= emFAO; ++m)
      if (pet->GetAsString() == kEvapKeys[m]) FEvapMethod = static_cast<TEvapMethod>(m);
  clearFills();
  FLatitude = location->getRealItem(1);
  FLongitude = location->getRealItem(2);
  FElevation = location->getRealItem(3);
  const TStructuredData* baseMember = text("base");
  const TStructuredData* silo = text("silo");
  // A true "silo" member picks fmSILO, any other base is taken as fmCWF, and no "base" member
  // means no base fillers.
  FBaseFileType = !baseMember ? fmNone : (silo && silo->GetAsBool() ? fmSILO : fmCWF);
  FFirstDay = text("start") ? text("start")->GetAsDate() : 0;
  FLastDay = text("finish") ? text("finish")->GetAsDate() : 0;
  FBaseFile.clear();
  if (FBaseFileType != fmNone) {
    FBaseFile = baseMember->GetAsString();
    // Base fillers are added first, to each element fillAllowed permits, so they head each list
    // ahead of the text's own fills.
    for (int e = 0; e < WeatherElementCount; ++e)
      if (fillAllowed(static_cast<TWeatherData>(e), FBaseFileType))
        AddFill(static_cast<TWeatherData>(e), FBaseFileType, FBaseFile);
    if (TWeatherReader* r = getReader(FBaseFile, FBaseFileType)) {
      // Dates absent from the text, read as 0, are taken from the base reader's range.
      if (FFirstDay == 0) FFirstDay = r->FirstDay();
      if (FLastDay == 0) FLastDay = r->LastDay();
    }
  }
  if (const TStructuredData* fills = root.memberNamed("fills"); fills && fills->GetIsCollection()) {
    for (int e = 0; e < WeatherElementCount; ++e) {
      const auto el = static_cast<TWeatherData>(e);
      const TStructuredData* list = fills->memberNamed(weatherElementTag(el));
      if (!list || !list->GetIsCollection()) continue;
      for (int i = 1; i <= list->GetCount(); ++i) {
        // Each entry starts as an fmLeave filler, or fmZero where fmLeave is not allowed, and
        // readFromData then sets it from the entry.
        TWeatherFiller& f = AddFill(el, fillAllowed(el, fmLeave) ? fmLeave : fmZero, "");
        f.readFromData(*list->memberAt(i));
      }
    }
  }
  // Build runs only when there is a database or a folder in which to find weather files.
  if (FWeatherDB || !FAuxFilePath.empty()) Build();
}

}  // namespace vdn
