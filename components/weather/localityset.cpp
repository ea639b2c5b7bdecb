/*
 * Keeps localities as records in object databases, one per locality set file. Each record holds
 * the name, place, state, date range and creation date in fixed fields, plus the whole byte-stream
 * form. TLocalitySet keeps the open set files in order, numbered from 1, each with a list of
 * record names read at opening and updated as records are added or removed. Lookups go by name
 * through findRecord, or by a position turned into a name first; a set index of 0 or less searches
 * every set when reading and means the first set when writing. extendLocality loads a record,
 * moves its dates to the span of complete data, saves it back, and can extend its base Climora
 * file to match.
 */
#include "localityset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "climorawriter.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "weatherreader.h"

namespace vdn {

namespace {

// Writes a length-prefixed string, with byte 0 holding the length truncated to n. All n + 1 bytes
// of dest are zeroed first so the remainder is padding, which means dest must hold n + 1 bytes.
void putString(uint8_t* dest, size_t n, const std::string& s) {
  std::memset(dest, 0, n + 1);
  const size_t len = std::min(s.size(), n);
  dest[0] = static_cast<uint8_t>(len);
  std::memcpy(dest + 1, s.data(), len);
}

std::string getString(const uint8_t* src, size_t n) {
  // The length byte is clamped to n so a bad length cannot read past the field.
  const size_t len = std::min<size_t>(src[0], n);
  return std::string(reinterpret_cast<const char*>(src) + 1, len);
}

std::string withoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t sep = name.find_last_of("/\\");
  // A dot before the last path separator belongs to a folder name, so "data.v2/sets" comes back
  // unchanged while "data/sets.lsf" gives "data/sets".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
  return name.substr(0, dot);
}

TPackedDate today() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return packDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
}

// Shifts a date by n days; a negative n moves it back.
TPackedDate addDays(TPackedDate d, int n) { return shiftDate(d, n, 0, 0); }

}  // namespace

// --- records -----------------------------------------------------------------------------

TLocalityItem::~TLocalityItem() {
  // Exceptions from finish are swallowed because a destructor must not throw.
  try {
    finish();
  } catch (...) {
  }
}

void TLocalityItem::createMembers() {
  // The stream is cleared unless Create has just filled it and set FKeepStream around
  // TPersist::Create.
  if (!FKeepStream) WeatherStream.Clear();
}

void TLocalityItem::declareMembers() {
  clearMembers();
  // Character sizes are one more than the lengths passed to putString and getString, to make room
  // for the length byte: 256 for 255 and 51 for 50. The name is the only member declared with the
  // flag true.
  defineMember(sLocalityName, 256, 'C', true);
  defineMember(sShortName, 256, 'C', false);
  defineMember(sCreator, 51, 'C', false);
  defineMember(dtCreated, 4, 'N', false);
  defineMember(fLatitude, 4, 'N', false);
  defineMember(fLongitude, 4, 'N', false);
  defineMember(fElevation, 4, 'N', false);
  defineMember(sState, 51, 'C', false);
  defineMember(dtStart, 4, 'N', false);
  defineMember(dtEnd, 4, 'N', false);
  defineMember(&WeatherStream, 0, 'V', false);
}

void TLocalityItem::Create(TOODB& dbRef, TWeatherLocality& locality, const std::string& shortName,
                           const std::string& state, int iFileVersion) {
  putString(sLocalityName, 255, locality.sName());
  putString(sShortName, 255, shortName);
  putString(sCreator, 50, locality.sCreator());
  putF32(fLatitude, locality.fLatDegrees());
  putF32(fLongitude, locality.fLongDegrees());
  putF32(fElevation, locality.fElevationM());
  putString(sState, 50, state);
  putI32(dtStart, locality.FirstDay());
  putI32(dtEnd, locality.LastDay());
  WeatherStream.Clear();
  // dtCreated takes the date StoreToStream stamps into the stream, so the field and the stream
  // agree.
  putI32(dtCreated, locality.StoreToStream(WeatherStream, iFileVersion));
  FKeepStream = true;
  TPersist::Create(dbRef);
  FKeepStream = false;
}

void TLocalityItem::readLocality(TWeatherLocality& Locality) {
  // Seeks to 0 so reading starts at the header however the stream was last used.
  WeatherStream.Seek(0);
  Locality.LoadFromStream(WeatherStream);
}

void TLocalityItem::readInfo(TLocalityInfo& Info) const {
  Info.sFullName = getString(sLocalityName, 255);
  Info.sShortName = getString(sShortName, 255);
  Info.sCreator = getString(sCreator, 50);
  Info.dtCreated = getI32(dtCreated);
  Info.fLatitude = getF32(fLatitude);
  Info.fLongitude = getF32(fLongitude);
  Info.fElevation = getF32(fElevation);
  Info.sState = getString(sState, 50);
  Info.dtStart = getI32(dtStart);
  Info.dtEnd = getI32(dtEnd);
}

std::string TLocalityItem::name() const { return getString(sLocalityName, 255); }

std::string stateOfStation(const std::string& sBaseFile) {
  // The station number comes from up to six leading digits, and its thousands pick the region. For
  // example, "040913" gives 40 and Queensland, and "12345" gives 12 and Western Australia. Empty
  // or non-digit text, or thousands outside 1 to 99, give "Other".
  const std::string head = sBaseFile.substr(0, 6);
  if (head.empty() ||
      !std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "Other";
  const int n = std::stoi(head) / 1000;
  if (n >= 1 && n <= 13) return "Western Australia";
  if (n >= 14 && n <= 15) return "Northern Territory";
  if (n >= 16 && n <= 26) return "South Australia";
  if (n >= 27 && n <= 45) return "Queensland";
  if (n >= 46 && n <= 75) return "New South Wales";
  if (n >= 76 && n <= 90) return "Victoria";
  if (n >= 91 && n <= 99) return "Tasmania";
  return "Other";
}

// --- sets ----------------------------------------------------------------------------------

TLocalitySet::TLocalitySet(const std::string& sLocSetFile, int iVersionNo) {
  addCustomFile(sLocSetFile, iVersionNo);
}

TLocalitySet::~TLocalitySet() {
  while (!FSetList.empty()) FSetList.pop_back();
}

TLocalitySet::TLocalitySetInst* TLocalitySet::inst(int setIndex) const {
  // Indices run from 1; anything outside 1..count gives nullptr, which each accessor below turns
  // into an empty or zero result.
  if (setIndex < 1 || setIndex > static_cast<int>(FSetList.size())) return nullptr;
  return FSetList[setIndex - 1].get();
}

int TLocalitySet::addCustomFile(const std::string& sLocSetFile, int iVersionNo) {
  // An empty name, or a file already open (compared without case), returns -1 without opening
  // anything.
  if (sLocSetFile.empty()) return -1;
  for (const auto& s : FSetList)
    if (asciiLowerCase(s->FFileName) == asciiLowerCase(sLocSetFile)) return -1;
  const std::string base = withoutExtension(sLocSetFile);
  auto set = std::make_unique<TLocalitySetInst>();
  set->FDataBase = std::make_unique<TOODB>(
      TOSInterface::fileExists(sLocSetFile) ? TOODB::DBOpen(base) : TOODB::DBCreate(base));
  int32_t idx = 0;
  {
    TLocalityItem item;
    // GetFirst and GetNext set idx negative once no record is left, so the list gets every
    // record's name in database order; an empty database leaves it empty.
    item.GetFirst(*set->FDataBase, idx);
    if (idx >= 0) set->FLocList.push_back(item.name());
  }
  while (idx >= 0) {
    TLocalityItem item;
    item.GetNext(*set->FDataBase, idx);
    if (idx >= 0) set->FLocList.push_back(item.name());
  }
  set->FFileVersion = iVersionNo;
  set->FFileName = sLocSetFile;
  FSetList.push_back(std::move(set));
  // Returns the new set's index, counted from 1.
  return static_cast<int>(FSetList.size());
}

void TLocalitySet::closeSetFile(int setIndex) {
  // Sets after the closed one move down a place, so their indices change.
  if (inst(setIndex)) FSetList.erase(FSetList.begin() + (setIndex - 1));
}

int TLocalitySet::Count(int setIndex) const {
  // A setIndex of 0 or below counts the records of all sets.
  if (setIndex > 0) {
    const TLocalitySetInst* s = inst(setIndex);
    return s ? static_cast<int>(s->FLocList.size()) : 0;
  }
  int n = 0;
  for (const auto& s : FSetList) n += static_cast<int>(s->FLocList.size());
  return n;
}

TOODB* TLocalitySet::OODatabase(int setIndex) const {
  const TLocalitySetInst* s = inst(setIndex);
  return s ? s->FDataBase.get() : nullptr;
}

std::string TLocalitySet::weatherDatabase(int setIndex) const {
  const TLocalitySetInst* s = inst(setIndex);
  return s ? s->FWeatherDatabase : "";
}

std::string TLocalitySet::weatherPath(int setIndex) const {
  const TLocalitySetInst* s = inst(setIndex);
  return s ? s->FWeatherPath : "";
}

void TLocalitySet::setWeatherDatabase(const std::string& dbName, int setIndex) {
  if (TLocalitySetInst* s = inst(setIndex)) s->FWeatherDatabase = dbName;
}

void TLocalitySet::setWeatherPath(const std::string& path, int setIndex) {
  if (TLocalitySetInst* s = inst(setIndex)) s->FWeatherPath = path;
}

const std::vector<std::string>& TLocalitySet::names(int setIndex) const {
  // A static empty list keeps the returned reference valid for an unknown index.
  static const std::vector<std::string> none;
  const TLocalitySetInst* s = inst(setIndex);
  return s ? s->FLocList : none;
}

std::string TLocalitySet::setFileName(int i) const {
  const TLocalitySetInst* s = inst(i);
  return s ? s->FFileName : "";
}

int TLocalitySet::findRecord(const std::string& sLocName, TLocalityItem& item, int setIndex) {
  int32_t idx = -1;
  // For a given set, a missing set or record throws ELocalitySet. For a setIndex of 0 or less,
  // each set is searched in order, the first with the name wins, and 0 means no set has it.
  if (setIndex > 0) {
    TLocalitySetInst* s = inst(setIndex);
    if (!s)
      throw ELocalitySet("Locality " + sLocName + " not found in set " + std::to_string(setIndex));
    item.ReCreate(*s->FDataBase, sLocName, idx);
    if (idx < 0) throw ELocalitySet("Locality " + sLocName + " not found in " + s->FFileName);
    return setIndex;
  }
  for (int i = 1; i <= locSetCount(); ++i) {
    item.ReCreate(*FSetList[i - 1]->FDataBase, sLocName, idx);
    if (idx >= 0) return i;
  }
  return 0;
}

int TLocalitySet::getLocality(const std::string& sLocName,
                              std::unique_ptr<TWeatherLocality>& locality, int setIndex) {
  locality.reset();
  TLocalityItem item;
  const int set = findRecord(sLocName, item, setIndex);
  if (set == 0) return -1;
  const TLocalitySetInst* s = inst(set);
  // The locality is built with its set's weather database and path, so its fillers look for their
  // files there.
  auto loc = std::make_unique<TWeatherLocality>(s->FWeatherDatabase, s->FWeatherPath);
  item.readLocality(*loc);
  locality = std::move(loc);
  return set;
}

bool TLocalitySet::positionToName(int& setIndex, int Idx, std::string& name) const {
  // An index below 1 becomes 1 and is written back to the caller.
  if (setIndex < 1) setIndex = 1;
  const TLocalitySetInst* s = inst(setIndex);
  if (!s || Idx < 0 || Idx >= static_cast<int>(s->FLocList.size())) return false;
  name = s->FLocList[Idx];
  return true;
}

int TLocalitySet::getLocality(int Idx, std::unique_ptr<TWeatherLocality>& locality, int setIndex) {
  locality.reset();
  std::string name;
  if (!positionToName(setIndex, Idx, name)) return -1;
  return getLocality(name, locality, setIndex);
}

int TLocalitySet::getLocality(int absIdx, std::unique_ptr<TWeatherLocality>& locality) {
  locality.reset();
  for (int i = 1; i <= locSetCount(); ++i) {
    const int n = Count(i);
    // absIdx counts across all sets in order. With sets of 3 and 5 records, absIdx 4 skips the
    // first set (4 - 3 = 1) and reads position 1 of the second. A negative or too large index
    // returns -1.
    if (absIdx >= 0 && absIdx < n) return getLocality(absIdx, locality, i);
    absIdx -= n;
  }
  return -1;
}

int TLocalitySet::getLocInfo(const std::string& sLocName, TLocalityInfo& info, int setIndex) {
  info = TLocalityInfo{};
  TLocalityItem item;
  const int set = findRecord(sLocName, item, setIndex);
  if (set == 0) return -1;
  item.readInfo(info);
  return set;
}

int TLocalitySet::getLocInfo(int Idx, TLocalityInfo& info, int setIndex) {
  info = TLocalityInfo{};
  std::string name;
  if (!positionToName(setIndex, Idx, name)) return -1;
  return getLocInfo(name, info, setIndex);
}

int TLocalitySet::getLocInfo(int absIdx, TLocalityInfo& info) {
  info = TLocalityInfo{};
  for (int i = 1; i <= locSetCount(); ++i) {
    const int n = Count(i);
    if (absIdx >= 0 && absIdx < n) return getLocInfo(absIdx, info, i);
    absIdx -= n;
  }
  return -1;
}

void TLocalitySet::addLocality(TWeatherLocality& TheLoc, const std::string& sShortName,
                               int setIndex, std::string sState) {
  // An index of 0 or below writes to set 1.
  setIndex = std::max(setIndex, 1);
  TLocalitySetInst* s = inst(setIndex);
  if (!s || !s->FDataBase) return;
  bool existed = false;
  {
    TLocalityItem old;
    int32_t idx = -1;
    old.ReCreate(*s->FDataBase, TheLoc.sName(), idx);
    if (idx >= 0) {
      existed = true;
      // With no state given, the state comes from the base file's station number. When that gives
      // "Other", a replaced record keeps its stored state, or "Other" if it had none.
      if (sState.empty()) {
        const std::string st = stateOfStation(TheLoc.sBaseFile());
        if (st == "Other") {
          TLocalityInfo info;
          old.readInfo(info);
          sState = info.sState.empty() ? "Other" : info.sState;
        }
      }
      old.PurgeRec();
      old.Reorg();
    }
    if (sState.empty()) sState = stateOfStation(TheLoc.sBaseFile());
    // The old record is finished before the new one is created in the same database.
    old.finish();
  }
  TLocalityItem item;
  item.Create(*s->FDataBase, TheLoc, sShortName, sState, s->FFileVersion);
  // The name list grows only for a name new to the set; a replaced record keeps its entry.
  if (!existed) s->FLocList.push_back(TheLoc.sName());
}

void TLocalitySet::deleteLocality(const std::string& sLocName, int setIndex) {
  setIndex = std::max(setIndex, 1);
  TLocalitySetInst* s = inst(setIndex);
  if (!s || !s->FDataBase) return;
  TLocalityItem item;
  int32_t idx = -1;
  item.ReCreate(*s->FDataBase, sLocName, idx);
  if (idx < 0) return;
  item.PurgeRec();
  item.Reorg();
  // The name is matched without case, and only the first match is removed.
  auto it = std::find_if(s->FLocList.begin(), s->FLocList.end(), [&](const std::string& n) {
    return asciiLowerCase(n) == asciiLowerCase(sLocName);
  });
  if (it != s->FLocList.end()) s->FLocList.erase(it);
  item.finish();
}

TPackedDate TLocalitySet::extendLocality(const std::string& sLocName, int setIndex,
                                         bool bCheckStart, bool bExtendBaseCWF) {
  std::unique_ptr<TWeatherLocality> loc;
  setIndex = getLocality(sLocName, loc, setIndex);
  if (!loc) throw ELocalitySet("Locality " + sLocName + " not found");
  // A day is complete when Test's result has none of these five elements set.
  const TWeatherSet needed = weatherBit(wdtMaxT) | weatherBit(wdtMinT) | weatherBit(wdtRain) |
                             weatherBit(wdtRadn) | weatherBit(wdtWind);
  auto complete = [&](TPackedDate d) { return (loc->Test(d) & needed) == 0; };
  const TPackedDate now = today();
  TPackedDate d = loc->LastDay();
  // The last day is raised to today at least, so the forward walk can run past the stored end.
  loc->setLastDay(std::max(now, d));
  // Data complete up to the current date: nothing further to extend to.
  while (d <= loc->LastDay() && complete(d)) {
    if (d == loc->LastDay()) {
      d = addDays(d, 1);
      break;
    }
    d = addDays(d, 1);
  }
  loc->setLastDay(addDays(d, -1));
  if (bCheckStart) {
    const TPackedDate first = loc->FirstDay();
    d = first;
    // The first day moves back a day at a time while complete, and is set at each step so Test
    // sees the widened range; d ends on the first incomplete day before it.
    do {
      d = addDays(d, -1);
      loc->setFirstDay(d);
    } while (complete(d));
    TPackedDate e = addDays(d, 1);
    // When even the day before the first is incomplete, the start moves forward past incomplete
    // days, going no further than the last day.
    if (e == first)
      while (e < loc->LastDay() && !complete(e)) e = addDays(e, 1);
    loc->setFirstDay(e);
  }
  // Saved back under its own name as the short name, with the state derived again.
  addLocality(*loc, loc->sName(), setIndex, "");
  const TPackedDate newFirst = loc->FirstDay(), newLast = loc->LastDay();
  // The base file is found in the auxiliary folder without regard to case; otherwise its path is
  // joined from folder and name with a separator.
  std::string path = findFileIgnoringCase(loc->sAuxFilePath(), loc->sBaseFile());
  if (path.empty()) {
    path = loc->sAuxFilePath();
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += loc->sBaseFile();
  }
  const bool cwf = loc->BaseFileType() == fmCWF;
  // Destroys the locality and the readers it owns before the base file is opened again.
  loc.reset();
  if (bExtendBaseCWF && cwf) {
    TPackedDate first, last;
    {
      TClimoraReader r(path);
      first = r.FirstDay();
      last = r.LastDay();
    }
    // The base file is rewritten only when its range ends before the new last day or starts on a
    // different day from the new first day.
    if (last < newLast || first != newFirst) {
      TClimoraWriter w(path);
      w.extend(newFirst, newLast);
      w.close();
    }
  }
  // Returns the new last day, whether or not the base file was extended.
  return newLast;
}

}  // namespace vdn
