/*
 * Keeps the component palettes in a settings store under the application root's "ModLibs" key.
 * Each palette holds one key per component, with its library path, context, icon, author, version,
 * file date and palette index, plus an "Events" subkey of numbered records giving event name,
 * order and include flag. TModelRegistry reads entries into its own modelList, which each
 * getAllModels call clears and refills, so TModelInfo pointers from an earlier listing die with
 * it. Writes go through TRegUpdate so an entry or a palette is stored as one update. Sequencing
 * settings flow between the store, sequence.ini in the program folder and component proxies, with
 * FAsker, FDescriber and FEditor supplying questions, descriptions and the editing dialog.
 */
#include "core/modelreg.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/os/registry/inifile.h"
#include "core/os/registry/registry.h"

namespace vdn {

namespace {

const char* const kPathKey = "Path";
const char* const kContextKey = "Context";
const char* const kIconLocKey = "IconLoc";
const char* const kIndexKey = "index";
const char* const kAuthorKey = "Author";
const char* const kDateKey = "Date";
const char* const kVersionKey = "Version";
const char* const kEventsKey = "Events";
const char* const kSubEventNameKey = "name";
const char* const kSubEventOrderKey = "order";
const char* const kIncludeKey = "include";

// Days between 30 December 1899 and 1 January 1970.
constexpr int kUnixEpochDateTime = 25569;

// Palette and entry names become single key names: "\" would reach into other keys.
std::string keyName(const std::string& name) {
  // Escaping "%" too keeps the mapping reversible: a name that already reads "%5C" is stored as
  // "%255C" and comes back unchanged, not as a backslash.
  std::string out;
  for (char c : name) {
    if (c == '%')
      out += "%25";
    else if (c == '\\')
      out += "%5C";
    else
      out += c;
  }
  return out;
}

std::string nameFromKey(const std::string& key) {
  std::string out;
  for (size_t i = 0; i < key.size(); ++i) {
    // Hex case is ignored, so "%5c" and "%5C" both give a backslash; any other "%" sequence is
    // kept as it stands.
    if (key[i] == '%' && i + 2 < key.size()) {
      std::string code = asciiLowerCase(key.substr(i + 1, 2));
      if (code == "25") {
        out += '%';
        i += 2;
        continue;
      }
      if (code == "5c") {
        out += '\\';
        i += 2;
        continue;
      }
    }
    out += key[i];
  }
  return out;
}

std::string fileNamePart(const std::string& path) {
  auto sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

int32_t imageIndexOf(const TModelImageMap* map, const std::string& key) {
  if (!map) return 0;
  auto it = map->find(key);
  if (it == map->end()) return 0;
  int32_t v = 0;
  auto r = std::from_chars(it->second.data(), it->second.data() + it->second.size(), v);
  return (r.ec == std::errc() && r.ptr == it->second.data() + it->second.size()) ? v : 0;
}

// Event subkeys "1", "2", ... in number order: the store lists "10" before "2".
std::vector<std::string> numberedOrder(std::vector<std::string> names) {
  // Names that are not whole non-negative numbers sort after all numbered ones. The sort is
  // stable, so they keep the store's order among themselves: "10", "2", "x", "1" become "1", "2",
  // "10", "x".
  auto number = [](const std::string& s) -> long long {
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return (r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty()) ? v : -1;
  };
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    long long na = number(a), nb = number(b);
    if (na < 0 || nb < 0) return na >= 0 && nb < 0;
    return na < nb;
  });
  return names;
}

int32_t readIntegerOr(TRegistry& reg, const char* name, int32_t def) {
  try {
    return reg.readInteger(name);
  } catch (const TRegistryError&) {
    return def;
  }
}

struct TCivil {
  int year, month, day, hour, minute, second;
};

bool validCivil(const TCivil& c) {
  if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.hour < 0 || c.hour > 23 ||
      c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59)
    return false;
  // Day validity comes from the calendar, leap years included: 29/02/2000 passes and 29/02/1900
  // does not. A day below 1 is mapped to 0 before the unsigned conversion, so it cannot wrap into
  // a valid day.
  std::chrono::year_month_day ymd{std::chrono::year(c.year),
                                  std::chrono::month(static_cast<unsigned>(c.month)),
                                  std::chrono::day(static_cast<unsigned>(c.day < 1 ? 0 : c.day))};
  return c.day >= 1 && ymd.ok();
}

std::string twoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string fourDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

struct TDosParts {
  int year, month, day, hour, minute, second;
};

// Unpacks a DOS stamp. The high 16 bits are the date: year since 1980 in bits 9-15, month in 5-8,
// day in 0-4. The low 16 bits are the time: hour in 11-15, minute in 5-10, halved seconds in 0-4.
// 0x1E2163C5 gives 1 January 1995, 12:30:10.
TDosParts dosParts(int32_t dos) {
  auto u = static_cast<uint32_t>(dos);
  uint32_t date = u >> 16, time = u & 0xffff;
  return {static_cast<int>((date >> 9) + 1980), static_cast<int>((date >> 5) & 15),
          static_cast<int>(date & 31),          static_cast<int>(time >> 11),
          static_cast<int>((time >> 5) & 63),   static_cast<int>((time & 31) * 2)};
}

}  // namespace

// Only subscribed events with isEmpty set take part in sequencing; every path below that reads or
// writes order and include filters by this.
bool isSequencedEvent(const TModelCompEvent& ev) { return ev.kind == "subscribed" && ev.isEmpty; }

TModelCompEvent TPlainModelComponent::getEvent(int index) const {
  if (index < 1 || index > eventCount()) return {};
  return FEvents[static_cast<size_t>(index - 1)];
}

void TPlainModelComponent::setEventSequencing(int index, bool include, uint32_t order) {
  if (index < 1 || index > eventCount()) return;
  auto& ev = FEvents[static_cast<size_t>(index - 1)];
  ev.bIncSequence = include;
  ev.order = order;
}

// ---- TModelInfo ----

std::string TModelInfo::Key() const {
  std::string key = asciiLowerCase(Path);
  if (!Context.empty()) key += ":" + asciiLowerCase(Context);
  return key;
}

// Returns the new event count, which is the event's 1-based position. event(int) takes 0-based
// indices, so the event just added is event(result - 1).
int TModelInfo::addEvent(bool include, const std::string& name, int32_t order,
                         const std::string& descr) {
  eventList.push_back(TModelEvent{include, name, order, descr});
  return static_cast<int>(eventList.size());
}

TModelEvent* TModelInfo::event(int index) {
  if (index < 0 || index >= static_cast<int>(eventList.size())) return nullptr;
  return &eventList[static_cast<size_t>(index)];
}

TModelEvent* TModelInfo::event(std::string_view name) {
  for (auto& ev : eventList)
    if (sameTextIgnoringCase(ev.name, name)) return &ev;
  return nullptr;
}

TModelInfo* lookupModel(const TModelList& list, const std::string& path,
                        const std::string& context) {
  for (const auto& m : list)
    if (sameTextIgnoringCase(m->Path, path) && sameTextIgnoringCase(m->Context, context))
      return m.get();
  return nullptr;
}

// ---- date routines ----

int32_t standardFileAge(const std::string& fileName) {
  // localtime of the mtime applies the daylight rule in force at that moment, so the stamp
  // does not move with the seasons and needs no daylight-bias shift.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return -1;
  std::tm tm{};
  time_t t = st.st_mtime;
  if (!::localtime_r(&t, &tm)) return -1;
  int year = tm.tm_year + 1900;
  // The year field holds 7 bits, so 2107 is its last year. Outside 1980-2107, or when stat or
  // localtime fails, the result is -1, which dosDateTimeText shows as no date.
  if (year < 1980 || year > 2107) return -1;
  // 1 January 1995, 12:30:10 packs to date 0x1E21 and time 0x63C5, giving 0x1E2163C5; a leap
  // second of 60 is held at 59 and halved to 29.
  uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                  (static_cast<uint32_t>(tm.tm_mon + 1) << 5) | static_cast<uint32_t>(tm.tm_mday);
  uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) |
                  (static_cast<uint32_t>(tm.tm_min) << 5) |
                  static_cast<uint32_t>(std::min(tm.tm_sec, 59) / 2);
  return static_cast<int32_t>((date << 16) | time);
}

// Gives "DD/MM/YYYY hh:mm" ("01/01/1995 12:30" for the stamp above), or empty text for -1 or for
// bits that make no real date and time, such as month 0.
std::string dosDateTimeText(int32_t dosDateTime) {
  TDosParts p = dosParts(dosDateTime);
  if (dosDateTime == -1 || !validCivil({p.year, p.month, p.day, p.hour, p.minute, p.second}))
    return "";
  return twoDigits(p.day) + "/" + twoDigits(p.month) + "/" + fourDigits(p.year) + " " +
         twoDigits(p.hour) + ":" + twoDigits(p.minute);
}

std::string dateTimeToStampText(double dateTime) {
  using namespace std::chrono;
  // Beyond year 9999 either way there is no stamp to give.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 2958466.0 + 693594.0) return "";
  // Whole days count from 30 December 1899, and the fraction is taken unsigned, so for a negative
  // value the time still runs forward from that day's start. -1.25 is 1899/12/29 06:00:00, and
  // 36526.5 is 2000/01/01 12:00:00. Rounding to milliseconds can reach a whole day, which carries
  // one day further from zero.
  double whole = std::trunc(dateTime);
  auto ms = static_cast<long long>(std::llround(std::fabs(dateTime - whole) * 86400000.0));
  auto day = static_cast<long long>(whole);
  if (ms >= 86400000) {
    ms -= 86400000;
    day += dateTime < 0 ? -1 : 1;
  }
  year_month_day ymd{sys_days{days{day - kUnixEpochDateTime}}};
  long long secs = ms / 1000;
  return fourDigits(static_cast<int>(ymd.year())) + "/" +
         twoDigits(static_cast<int>(unsigned(ymd.month()))) + "/" +
         twoDigits(static_cast<int>(unsigned(ymd.day()))) + " " +
         twoDigits(static_cast<int>(secs / 3600)) + ":" +
         twoDigits(static_cast<int>(secs / 60 % 60)) + ":" + twoDigits(static_cast<int>(secs % 60));
}

double stampTextToDateTime(const std::string& text) {
  // Reads the fields from fixed positions of "YYYY/MM/DD hh:mm:ss" without checking the
  // separators. A field past the end or not wholly a number becomes -1, which validCivil refuses,
  // and the result is then 0.
  auto field = [&](size_t first, size_t count) -> int {
    if (first + count > text.size()) return -1;
    int v = 0;
    const char* b = text.data() + first;
    auto r = std::from_chars(b, b + count, v);
    return (r.ec == std::errc() && r.ptr == b + count) ? v : -1;
  };
  TCivil c{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2)};
  if (!validCivil(c)) return 0;
  using namespace std::chrono;
  sys_days d{year(c.year) / month(static_cast<unsigned>(c.month)) /
             day(static_cast<unsigned>(c.day))};
  // "2000/01/01 12:00:00" gives 36526 + 0.5. "1899/12/29 06:00:00" gives day -1 and, by the rule
  // below, -1.25, the inverse of dateTimeToStampText.
  double dayNumber = static_cast<double>(d.time_since_epoch().count() + kUnixEpochDateTime);
  double frac = (c.hour * 3600.0 + c.minute * 60.0 + c.second) / 86400.0;
  // Days before 30 December 1899 are negative with a positive time fraction.
  return dayNumber < 0 ? dayNumber - frac : dayNumber + frac;
}

// ---- TModelRegistry ----

TModelRegistry::TModelRegistry(std::string appRootKey, const TModelImageMap* modPaths,
                               const std::string& storeFile)
    : FModPaths(modPaths),
      modReg(storeFile.empty() ? std::make_unique<TRegistry>()
                               : std::make_unique<TRegistry>(storeFile)),
      FAppRootKey(std::move(appRootKey)) {
  // Normalises the root to start and end with a backslash: "Soft\App" becomes "\Soft\App\" with
  // model root "\Soft\App\ModLibs\", and an empty root becomes "\".
  if (FAppRootKey.empty() || FAppRootKey.back() != '\\') FAppRootKey += '\\';
  if (FAppRootKey.front() != '\\') FAppRootKey.insert(FAppRootKey.begin(), '\\');
  FModelRootKey = FAppRootKey + "ModLibs\\";
}

TModelRegistry::~TModelRegistry() = default;

std::string TModelRegistry::entryKey(const std::string& palette, const std::string& name) const {
  return FModelRootKey + keyName(palette) + "\\" + keyName(name);
}

std::string TModelRegistry::programDir() const {
  return FProgramDir.empty() ? TOSInterface::getAppDir(nullptr) : FProgramDir;
}

std::string TModelRegistry::sequenceIniPath() const {
  return TOSInterface::AppendPathDelim(programDir()) + "sequence.ini";
}

// When the entry key does not open, info is left untouched, which getAllModels relies on by
// checking for an empty Name. A missing index reads as -1, a bare library name is placed in the
// program folder, and the date counts only when stored as an integer. The key is closed before the
// events are read from their own subkeys.
void TModelRegistry::readModelInfo(const std::string& palette, const std::string& name,
                                   TModelInfo& info) {
  if (!modReg->openKeyReadOnly(entryKey(palette, name))) return;
  info.Palette = palette;
  info.Name = name;
  info.Index = readIntegerOr(*modReg, kIndexKey, -1);
  info.Path = modReg->readString(kPathKey);
  // A bare library name lies in the program folder, so a copied program folder loads its own.
  if (!info.Path.empty() && info.Path.find_first_of("/\\") == std::string::npos)
    info.Path = TOSInterface::AppendPathDelim(programDir()) + info.Path;
  info.Context = modReg->readString(kContextKey);
  info.IconLoc = modReg->readString(kIconLocKey);
  info.Author = modReg->readString(kAuthorKey);
  info.DateValid = modReg->getDataType(kDateKey) == TRegDataType::rdInteger;
  info.Date = info.DateValid ? modReg->readInteger(kDateKey) : 0;
  info.Version = modReg->readString(kVersionKey);
  modReg->closeKey();
  getModelEvents(palette, name, info);
}

TModelInfo& TModelRegistry::getModelInfo(const std::string& palette, const std::string& modelName,
                                         TModelInfo& theModel) {
  readModelInfo(palette, modelName, theModel);
  // Also throws when the entry cannot be opened and theModel's DateValid was already false.
  if (!theModel.DateValid)
    throw TRegistryError(std::string("Invalid data type for '") + kDateKey + "'");
  return theModel;
}

void TModelRegistry::getModelEvents(const std::string& palette, const std::string& modelName,
                                    TModelInfo& modelInfo) {
  // Cleared first, so an entry without an "Events" key ends with no events rather than keeping old
  // ones.
  modelInfo.clearEvents();
  const std::string events = entryKey(palette, modelName) + "\\" + kEventsKey;
  if (!modReg->openKeyReadOnly(events)) return;
  auto names = numberedOrder(modReg->getKeyNames());
  // Subkeys that do not open are skipped. Each event read gets an empty description, since the
  // store keeps none.
  for (const auto& sub : names) {
    if (!modReg->openKeyReadOnly(events + "\\" + sub)) continue;
    std::string name = modReg->readString(kSubEventNameKey);
    // A damaged event reads as excluded with order 0 rather than stopping the listing.
    int32_t order = readIntegerOr(*modReg, kSubEventOrderKey, 0);
    bool include = readIntegerOr(*modReg, kIncludeKey, 0) != 0;
    modelInfo.addEvent(include, name, order, "");
  }
  modReg->closeKey();
}

TModelList& TModelRegistry::getAllModels() {
  modelList.clear();
  std::string root = FModelRootKey;
  if (!modReg->openKeyReadOnly(root)) return modelList;
  auto palettes = modReg->getKeyNames();
  // paletteNo is the palette's position in the store's listing, counting palettes that fail to
  // open. It becomes the index of entries that store none.
  int32_t paletteNo = 0;
  for (const auto& paletteKey : palettes) {
    ++paletteNo;
    if (!modReg->openKeyReadOnly(root + paletteKey)) continue;
    auto entries = modReg->getKeyNames();
    for (const auto& entryKeyName : entries) {
      auto info = std::make_unique<TModelInfo>();
      readModelInfo(nameFromKey(paletteKey), nameFromKey(entryKeyName), *info);
      if (info->Name.empty()) continue;  // vanished meanwhile
      if (info->Index == -1) info->Index = paletteNo;
      modelList.push_back(std::move(info));
    }
  }
  modReg->closeKey();
  return modelList;
}

TModelList& TModelRegistry::getAllModels(const std::string& palette, bool bVerify) {
  modelList.clear();
  const std::string paletteKey = FModelRootKey + keyName(palette);
  if (modReg->openKeyReadOnly(paletteKey)) {
    auto entries = modReg->getKeyNames();
    modReg->closeKey();
    for (const auto& entryKeyName : entries) {
      auto info = std::make_unique<TModelInfo>();
      readModelInfo(palette, nameFromKey(entryKeyName), *info);
      if (!info->Name.empty()) modelList.push_back(std::move(info));
    }
  }
  // Verification walks the palette. A missing library may be uninstalled (the answer is No without
  // an asker), and every other entry is checked for a changed file. The running answer carries
  // YesToAll on to later checks, and NoToAll ends them; the answer to an uninstall question does
  // not change it.
  if (bVerify) {
    TModelAnswer answer = TModelAnswer::None;
    for (auto it = modelList.begin(); it != modelList.end();) {
      TModelInfo& info = **it;
      if (!TOSInterface::fileExists(info.Path)) {
        std::string msg =
            "The DLL for the \"" + info.Name + "\" component on the " + palette +
            " palette could not be located.\n\nDo you wish do uninstall this component?";
        TModelAnswer a = FAsker ? FAsker->ask(msg, TModelQuestion::YesNo) : TModelAnswer::No;
        if (a == TModelAnswer::Yes) {
          removeModel(palette, info.Name);
          it = modelList.erase(it);
          continue;
        }
      } else if (answer != TModelAnswer::NoToAll) {
        answer = checkModelChange(palette, info, answer);
      }
      ++it;
    }
  }
  // Sorted by stored index with ties kept in store order, then renumbered so indexes run 1..n.
  std::stable_sort(modelList.begin(), modelList.end(),
                   [](const std::unique_ptr<TModelInfo>& a, const std::unique_ptr<TModelInfo>& b) {
                     return a->Index < b->Index;
                   });
  renumberPalette();
  return modelList;
}

void TModelRegistry::renumberPalette() {
  // Only entries whose index differs from their position are written back, each with all its
  // fields: indexes 1, 2, 5 rewrite only the third entry, as 3.
  for (size_t p = 0; p < modelList.size(); ++p) {
    auto& info = *modelList[p];
    if (info.Index != static_cast<int32_t>(p + 1)) {
      info.Index = static_cast<int32_t>(p + 1);
      registerModel(info);
    }
  }
}

std::vector<std::string> TModelRegistry::getAllPalettes() {
  std::vector<std::string> palettes;
  if (modReg->openKeyReadOnly(FModelRootKey)) {
    for (const auto& k : modReg->getKeyNames()) palettes.push_back(nameFromKey(k));
    modReg->closeKey();
  }
  // Case-insensitive order with ties broken on the exact bytes, so "ABC" comes before "abc" and
  // the order never depends on the store's listing.
  std::sort(palettes.begin(), palettes.end(), [](const std::string& a, const std::string& b) {
    std::string la = asciiLowerCase(a), lb = asciiLowerCase(b);
    return la != lb ? la < lb : a < b;
  });
  return palettes;
}

TModelInfo* TModelRegistry::findModel(const std::string& modelExe) {
  // Loads the full list only when it is empty, so a list left from a palette-only listing is
  // searched as it is. Matching is on the file name alone, ignoring case: "mod.dll" finds
  // "/x/Mod.dll".
  if (modelList.empty()) getAllModels();
  for (const auto& m : modelList)
    if (sameTextIgnoringCase(fileNamePart(m->Path), modelExe)) return m.get();
  return nullptr;
}

std::string TModelRegistry::getContextFile(const std::string& modelPath) {
  getAllModels();
  for (const auto& m : modelList)
    if (sameTextIgnoringCase(m->Path, modelPath)) return m->Context;
  return "";
}

void TModelRegistry::registerModel(const TModelComponent& comp, const std::string& palette,
                                   int32_t fileDate) {
  TModelInfo info;
  info.Name = comp.CompClass();
  info.Palette = palette;
  info.Path = comp.Executable();
  info.Context = comp.ContextFile();
  info.IconLoc = comp.IconLoc();
  info.Version = comp.Version();
  info.Author = comp.Author();
  info.Index = 1;
  info.Date = fileDate;
  registerModel(info);
}

void TModelRegistry::registerModel(const TModelInfo& theModel) {
  if (theModel.Name.empty())
    throw TModelRegistryError("RegisterModel: could not determine model name!");
  if (theModel.Palette.empty())
    throw TModelRegistryError("RegisterModel: could not determine palette name!");
  TRegUpdate update(*modReg);  // one write: other processes never see half an entry
  if (!modReg->openKey(entryKey(theModel.Palette, theModel.Name), true)) {
    update.commit();
    throw TModelRegistryError("RegisterModel: cannot open the key of " + theModel.Palette + "\\" +
                              theModel.Name);
  }
  // A library of the program folder is stored by its bare name, as the machine store names it.
  std::string path = theModel.Path;
  const std::string dir = TOSInterface::AppendPathDelim(programDir());
  // With program folder "/opt/app/", "/opt/app/mod.so" is stored as "mod.so" and readModelInfo
  // later puts the folder back; "/opt/app/sub/mod.so" is stored whole.
  if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
      path.find('/', dir.size()) == std::string::npos)
    path.erase(0, dir.size());
  modReg->writeString(kPathKey, path);
  modReg->writeString(kContextKey, theModel.Context);
  modReg->writeString(kIconLocKey, theModel.IconLoc);
  modReg->writeString(kAuthorKey, theModel.Author);
  modReg->writeString(kVersionKey, theModel.Version);
  modReg->writeInteger(kDateKey, theModel.Date);
  modReg->writeInteger(kIndexKey, theModel.Index);
  modReg->closeKey();
  update.commit();
}

void TModelRegistry::storeModelSettings(const TModelInfo& info) {
  if (info.Name.empty())
    throw TModelRegistryError("StoreModelSettings: Could not determine model name!");
  if (info.Palette.empty())
    throw TModelRegistryError("StoreModelSettings: Could not determine palette name!");
  const std::string events = entryKey(info.Palette, info.Name) + "\\" + kEventsKey;
  TRegUpdate update(*modReg);
  // The events are rewritten whole. Subkeys "1".."n" follow eventList's order, so getModelEvents
  // reads them back in that order, and an event removed from the list leaves no subkey behind.
  // Each record's own order value is stored apart from its subkey number.
  modReg->deleteKey(events);
  for (size_t i = 0; i < info.eventList.size(); ++i) {
    const auto& ev = info.eventList[i];
    if (!modReg->openKey(events + "\\" + std::to_string(i + 1), true)) continue;
    modReg->writeString(kSubEventNameKey, ev.name);
    modReg->writeInteger(kSubEventOrderKey, ev.order);
    modReg->writeInteger(kIncludeKey, ev.include ? 1 : 0);
  }
  modReg->closeKey();
  update.commit();
}

void TModelRegistry::removeModel(const std::string& palette, const std::string& modelName) {
  modReg->deleteKey(entryKey(palette, modelName));
}

void TModelRegistry::moveModel(const std::string& modelName, const std::string& fromPalette,
                               const std::string& toPalette) {
  // Moving onto the same palette would delete the entry it had just copied.
  if (sameTextIgnoringCase(keyName(fromPalette), keyName(toPalette))) return;
  if (!modReg->keyExists(entryKey(fromPalette, modelName))) return;
  modReg->moveKey(entryKey(fromPalette, modelName), entryKey(toPalette, modelName), true);
}

void TModelRegistry::moveModel(const std::string& palette, int32_t oldIndex, int32_t newIndex) {
  getAllModels(palette, false);
  auto found =
      std::find_if(modelList.begin(), modelList.end(),
                   [&](const std::unique_ptr<TModelInfo>& m) { return m->Index == oldIndex; });
  if (found != modelList.end()) {
    TModelInfo& moved = **found;
    // The moved entry is set aside as -1 so the shift skips it. Moving 2 to 4 in 1..5 turns 3 and
    // 4 into 2 and 3 and the moved entry into 4; moving 4 to 2 shifts 2 and 3 up instead. When no
    // entry has oldIndex, every entry is still written back.
    moved.Index = -1;
    for (auto& m : modelList) {
      if (newIndex < oldIndex && m->Index >= newIndex && m->Index < oldIndex) ++m->Index;
      if (newIndex > oldIndex && m->Index > oldIndex && m->Index <= newIndex) --m->Index;
    }
    moved.Index = newIndex;
  }
  TRegUpdate update(*modReg);
  for (auto& m : modelList) registerModel(*m);
  update.commit();
}

void TModelRegistry::copySettingsToComp(const TModelInfo& modelInfo, TModelComponent& comp) {
  // For each stored record, only the first event of exactly that name is updated, and only when it
  // is sequenced; events that no record names keep their settings.
  for (const auto& rec : modelInfo.eventList) {
    for (int i = 1; i <= comp.eventCount(); ++i) {
      TModelCompEvent ev = comp.getEvent(i);
      if (ev.name != rec.name) continue;  // the proxy's lookup by name is exact
      if (isSequencedEvent(ev))
        comp.setEventSequencing(i, rec.include, static_cast<uint32_t>(rec.order));
      break;
    }
  }
}

void TModelRegistry::getModelSettings(const std::string& palette, TModelComponent& comp) {
  TModelInfo info;
  getModelEvents(palette, comp.Name(), info);
  copySettingsToComp(info, comp);
}

// Palette, index and date are left as they were. data points at comp, so comp must outlive any use
// of info.data. Only sequenced events are listed, with their descriptions.
void TModelRegistry::fillFromComponent(TModelComponent& comp, TModelInfo& info) const {
  info.Name = comp.Name();
  info.Path = comp.Executable();
  info.Context = comp.ContextFile();
  info.IconLoc = comp.IconLoc();
  info.Version = comp.Version();
  info.Author = comp.Author();
  info.ImageIndex = imageIndexOf(FModPaths, info.Key());
  info.parent = nullptr;
  info.data = &comp;
  info.clearEvents();
  for (int i = 1; i <= comp.eventCount(); ++i) {
    TModelCompEvent ev = comp.getEvent(i);
    if (isSequencedEvent(ev))
      info.addEvent(ev.bIncSequence, ev.name, static_cast<int32_t>(ev.order), ev.descr);
  }
}

TModelAnswer TModelRegistry::checkModelChange(const std::string& palette, TModelInfo& info,
                                              TModelAnswer answer) {
  const int32_t t = standardFileAge(info.Path);
  // A difference below 32 in the packed stamp is less than one step of the minute field. So stamps
  // that differ only in seconds, e.g. 12:30:10 and 12:30:40 (5 and 20 after halving), count as
  // unchanged.
  if (info.DateValid && std::llabs(static_cast<long long>(t) - info.Date) < 32) return answer;

  const std::string word = (!info.DateValid || info.Date < t) ? "a newer" : "an older";
  std::string original = info.DateValid ? dosDateTimeText(info.Date) : "";
  if (original.empty()) original = "(no date)";
  std::string found = dosDateTimeText(t);
  if (found.empty()) found = "(no date)";
  // The library is not loaded before the user agrees, so its new version is not known yet.
  const std::string detail =
      "Original: " + original + " has been replaced with " + word + " copy\nFound  : " + found;

  // A YesToAll or NoToAll answer from an earlier entry is used without asking again.
  if (answer != TModelAnswer::NoToAll && answer != TModelAnswer::YesToAll) {
    std::string msg = "The module DLL for the \"" + info.Name + "\" component on the " + palette +
                      " palette has changed.\n\n" + detail +
                      "\n\nDo you wish do update the palette information for this component?";
    answer = FAsker ? FAsker->ask(msg, TModelQuestion::YesNoToAll) : TModelAnswer::No;
  }
  if (answer != TModelAnswer::Yes && answer != TModelAnswer::YesToAll) return answer;

  // Updating needs the library's description; without a describer, or when describing yields
  // nothing, the call throws.
  if (!FDescriber)
    throw TModelRegistryError("Cannot read the description of " + info.Path + ": no describer");
  std::unique_ptr<TModelComponent> comp = FDescriber->describe(info.Path, info.Context);
  if (!comp) throw TModelRegistryError("Cannot read the description of " + info.Path);
  // The events belong to this entry, whatever the component's instance name.
  comp->setName(info.Name);

  TModelInfo fresh;
  fillFromComponent(*comp, fresh);
  fresh.Date = t;
  fresh.DateValid = true;
  fresh.Palette = info.Palette.empty() ? palette : info.Palette;
  fresh.Name = info.Name;
  fresh.Index = info.Index;
  fresh.ImageIndex = info.ImageIndex;
  fresh.IconLoc = info.IconLoc;
  // The library checked is the one registered, whatever its description names.
  fresh.Path = info.Path;
  fresh.Context = info.Context;

  // When the described event names match the stored ones in number and order, each stored record
  // replaces its fresh one, keeping the user's include and order. Otherwise the fresh events are
  // stored and the ordering editor is shown; if it is accepted, the edited events are read back.
  bool differ = fresh.eventList.size() != info.eventList.size();
  for (size_t i = 0; !differ && i < fresh.eventList.size(); ++i) {
    if (fresh.eventList[i].name != info.eventList[i].name)
      differ = true;
    else
      fresh.eventList[i] = info.eventList[i];  // keep the user's include and order
  }
  registerModel(fresh);
  if (differ) {
    storeModelSettings(fresh);
    if (EditEventOrdering(*comp, fresh.Palette)) getModelEvents(fresh.Palette, fresh.Name, fresh);
  }
  fresh.data = nullptr;  // the proxy goes with this call
  fresh.parent = info.parent;
  info = std::move(fresh);
  return answer;
}

// Settings come from the entry's stored record for the event when one matches ignoring case, and
// the last such record wins. Otherwise they come from the sequence.ini section "<class in lower
// case>.<event name>". The ini file is opened only when first needed, and an event found in
// neither place keeps its settings.
void TModelRegistry::applyDefaultSequence(const TModelInfo* entry, TModelComponent& comp) {
  std::unique_ptr<TIniFile> ini;
  const std::string cls = asciiLowerCase(comp.CompClass());
  for (int i = 1; i <= comp.eventCount(); ++i) {
    const TModelCompEvent ev = comp.getEvent(i);
    if (!isSequencedEvent(ev)) continue;
    const TModelEvent* rec = nullptr;
    if (entry)
      for (const TModelEvent& r : entry->eventList)
        if (sameTextIgnoringCase(r.name, ev.name)) rec = &r;
    if (rec) {
      comp.setEventSequencing(i, rec->include, static_cast<uint32_t>(rec->order));
      continue;
    }
    if (!ini) ini = std::make_unique<TIniFile>(sequenceIniPath());
    const std::string section = cls + "." + ev.name;
    if (ini->sectionExists(section))
      comp.setEventSequencing(i, ini->readBool(section, "include", false),
                              static_cast<uint32_t>(ini->readInteger(section, "order", 0)));
  }
}

// Defaults from sequence.ini overwrite every sequenced event's settings, a missing section giving
// include off and order 0. With any sequenced event the editor opens without the defaults list,
// and cancelling returns false with nothing stored. Otherwise the events go to the store under
// this palette and the component's name, which falls back to its class.
bool TModelRegistry::EditEventOrdering(TModelComponent& comp, const std::string& palette) {
  if (comp.Name().empty()) comp.setName(comp.CompClass());
  TIniFile ini(sequenceIniPath());
  int sequenced = 0;
  const std::string cls = asciiLowerCase(comp.CompClass());
  for (int i = 1; i <= comp.eventCount(); ++i) {
    TModelCompEvent ev = comp.getEvent(i);
    if (!isSequencedEvent(ev)) continue;
    ++sequenced;
    const std::string section = cls + "." + ev.name;
    comp.setEventSequencing(i, ini.readBool(section, "include", false),
                            static_cast<uint32_t>(ini.readInteger(section, "order", 0)));
  }
  if (sequenced > 0 && !EditEventOrdering(comp, false)) return false;
  TModelInfo info;
  fillFromComponent(comp, info);
  info.Palette = palette;
  storeModelSettings(info);
  return true;
}

// Edits a one-record list built from comp, with its palette cleared; with showDefaults, the full
// model list is loaded as the defaults shown beside it. Without an editor the record counts as
// accepted and its unchanged settings are copied back.
bool TModelRegistry::EditEventOrdering(TModelComponent& comp, bool showDefaults) {
  TModelList list;
  list.push_back(std::make_unique<TModelInfo>());
  fillFromComponent(comp, *list.front());
  list.front()->Palette.clear();
  TModelList* defaults = nullptr;
  if (showDefaults) defaults = &getAllModels();
  if (FEditor &&
      !FEditor->editSequence("Configure a component's events", list, FModPaths, defaults))
    return false;
  copySettingsToComp(*list.front(), comp);
  return true;
}

bool TModelRegistry::EditEventOrdering(const std::vector<TModelComponent*>& compList) {
  TModelList list;
  // Depth-first, each component followed by its children, siblings in list order.
  auto build = [&](auto& self, const TModelComponent* parentComp, TModelInfo* parentRec) -> void {
    // Each level scans the whole compList, so a component whose parent is not in the list is never
    // shown, nor are its children. Records point at their component through data, which the
    // copy-back below uses.
    for (TModelComponent* comp : compList) {
      if (!comp || comp->getParent() != parentComp) continue;
      auto rec = std::make_unique<TModelInfo>();
      fillFromComponent(*comp, *rec);
      rec->parent = parentRec;
      TModelInfo* raw = rec.get();
      list.push_back(std::move(rec));
      self(self, comp, raw);
    }
  };
  build(build, nullptr, nullptr);
  // Loads the full list as the defaults the editor shows; the reference stays valid only until
  // modelList is next refilled.
  TModelList& defaults = getAllModels();
  if (FEditor &&
      !FEditor->editSequence("Configure the simulation events", list, FModPaths, &defaults))
    return false;
  for (auto& rec : list)
    if (rec->data) copySettingsToComp(*rec, *rec->data);
  return true;
}

void TModelRegistry::fillUnrecordedEvents(TModelInfo& info) {
  // Only entries with no stored events, a describer and a library path are described; their events
  // take the sequence.ini defaults.
  if (!info.eventList.empty() || !FDescriber || info.Path.empty()) return;
  try {
    std::unique_ptr<TModelComponent> comp = FDescriber->describe(info.Path, info.Context);
    if (!comp) return;
    comp->setName(info.Name);
    applyDefaultSequence(nullptr, *comp);
    TModelInfo described;
    fillFromComponent(*comp, described);
    info.eventList = std::move(described.eventList);
  } catch (const std::exception&) {
    // A library that does not load is listed without events, as before.
  }
}

void TModelRegistry::EditDefaultEventOrdering() {
  getAllModels();
  for (auto& m : modelList) fillUnrecordedEvents(*m);
  if (FEditor &&
      !FEditor->editSequence("Edit the default sequence settings", modelList, FModPaths, nullptr))
    return;
  TRegUpdate update(*modReg);
  for (auto& m : modelList) storeModelSettings(*m);
  update.commit();
}

void TModelRegistry::EditDefaultEventOrdering(TModelInfo& modelInfo) {
  // Palette and name are copied first because readModelInfo writes into modelInfo while reading
  // from its arguments. The editor works on a copy, so cancelling leaves modelInfo with the events
  // just re-read.
  const std::string palette = modelInfo.Palette, name = modelInfo.Name;
  readModelInfo(palette, name, modelInfo);
  fillUnrecordedEvents(modelInfo);
  TModelList list;
  list.push_back(std::make_unique<TModelInfo>(modelInfo));
  if (FEditor &&
      !FEditor->editSequence("Edit the default sequence settings", list, FModPaths, nullptr))
    return;
  modelInfo.eventList = list.front()->eventList;
  storeModelSettings(modelInfo);
}

}  // namespace vdn
