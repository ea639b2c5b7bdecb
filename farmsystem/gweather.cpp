/*
 * Describes a weather station by its locality name, locality-set file, weather database, custom
 * weather folder, station facts and CO2 coefficients. readFileInfo opens the locality set to
 * refresh the station facts and to find a SILO data file and its wind handling. The result is
 * cached through FInfoRead and FLastLocationRead, and each path or location setter clears
 * FInfoRead so that the next query reads again. updateSILOWtr extends SILO data only when the
 * files lie inside the installation's weather folders. testValidity first resets the paths to the
 * installation defaults and then checks files and locality.
 */
#include "farmsystem/gweather.h"

#include "components/weather/localityset.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/textformat.h"
#include "farmsystem/params/sfbconfig.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace vdn {

namespace {

namespace fs = std::filesystem;

// These fields are appended after the standard fields inside the weather type.
const char* const WEATHER_DDML =
    "<field name=\"location\" kind=\"string\"/>"
    "<field name=\"locfile\" kind=\"string\"/>"
    "<field name=\"locsetfile\" kind=\"string\"/>"
    "<field name=\"wtrpath\" kind=\"string\"/>"
    "<field name=\"custom_wtrpath\" kind=\"string\"/>"
    "<field name=\"created\" kind=\"integer4\"/>"
    "<field name=\"latitude\" kind=\"double\"/>"
    "<field name=\"longitude\" kind=\"double\"/>"
    "<field name=\"elevation\" kind=\"double\"/>"
    "<field name=\"state\" kind=\"string\"/>"
    "<field name=\"start\" kind=\"integer4\"/>"
    "<field name=\"finish\" kind=\"integer4\"/>"
    "<field name=\"co2\" kind=\"double\" array=\"T\"/>";

// Libraries store Windows paths; the stored text is kept and only the path used is mended.
std::string localPath(std::string s) {
  // E.g. "C:\Wx\a.set" is used as "C:/Wx/a.set".
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string extensionUpper(const std::string& path) {
  // Upper-casing lets ".zip" and ".ZIP" match the same test.
  return asciiUpperCase(fs::path(localPath(path)).extension().string());
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  // The error_code form gives false for a missing or unreadable path instead of throwing.
  return fs::is_directory(localPath(path), ec);
}

// Whether path lies at or below folder, comparing whole components of the normalised paths.
bool isBelow(const std::string& path, const std::string& folder) {
  // An empty folder never contains a path.
  if (folder.empty()) return false;
  std::error_code ec;
  // Normalising resolves "." and ".." parts, so "w/x/../data" is compared as "w/data".
  fs::path p = fs::weakly_canonical(fs::absolute(localPath(path), ec), ec);
  fs::path f = fs::weakly_canonical(fs::absolute(localPath(folder), ec), ec);
  if (ec) return false;
  auto pi = p.begin();
  // Components are compared whole, so folder /w/data contains /w/data/a.set but not
  // /w/database/a.set.
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // trailing separator
    if (pi == p.end() || *pi != *fi) return false;
  }
  // A path equal to the folder also counts as inside it.
  return true;
}

std::string dateText(int d) { return formatPackedDate(d, "D mmm YYYY"); }

std::string row(const std::string& label, const std::string& value) {
  return "<tr><th class=\"row\">" + label + "</th><td>" + value + "</td></tr>\r\n";
}

bool co2Enabled() {
  try {
    // A configuration lookup that throws is treated as CO2 being disabled.
    return bConfigFlag("enable_co2");
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TGWeather::TGWeather() {
  FItemCode = ikWeather;
  initAttributes(std::string("<type name=\"weather\">") + STANDARD_FIELDS_DDML + WEATHER_DDML +
                 "</type>");
}

void TGWeather::setLocation(std::string_view s) {
  setStrValue(field("location"), s);
  // Clearing FInfoRead forces the next query to reread the locality set for the new value.
  FInfoRead = false;
}
void TGWeather::setLocSetFile(std::string_view s) {
  setStrValue(field("locsetfile"), s);
  FInfoRead = false;
}
void TGWeather::setWeatherDB(std::string_view s) {
  setStrValue(field("wtrpath"), s);
  FInfoRead = false;
}
void TGWeather::setAuxWeatherPath(std::string_view s) {
  setStrValue(field("custom_wtrpath"), s);
  FInfoRead = false;
}

int TGWeather::CO2CoeffCount() const {
  const TTypedValue* c = field("co2");
  return c ? c->memberCount() : 0;
}

void TGWeather::setCO2CoeffCount(int n) {
  // Negative counts become 0.
  if (TTypedValue* c = field("co2")) c->setElementCount(std::max(n, 0));
}

double TGWeather::co2Coeff(int i) const {
  const TTypedValue* c = field("co2");
  // Coefficients are numbered from 1; an index out of range reads as 0 and setting one changes
  // nothing.
  if (!c || i < 1 || i > c->memberCount()) return 0.0;
  return getRealValue(c->getMember(i));
}

void TGWeather::setCO2Coeff(int i, double v) {
  TTypedValue* c = field("co2");
  if (!c || i < 1 || i > c->memberCount()) return;
  setRealValue(c->getMember(i), v);
}

TCO2Array TGWeather::CO2Vector() const {
  TCO2Array v{};
  // Slot 0 defaults to 350 and is overwritten only when at least one coefficient is stored.
  v[0] = 350.0f;
  const int n = CO2CoeffCount();
  for (int i = 0; i < std::min(n, 6); ++i)
    v[static_cast<std::size_t>(i)] = static_cast<float>(co2Coeff(i + 1));
  // Starting at max(n, 1) keeps the default in slot 0; e.g. n = 2 fills slots 0 and 1 and zeroes
  // slots 2 to 5.
  for (int i = std::max(n, 1); i < 6; ++i) v[static_cast<std::size_t>(i)] = 0.0f;
  return v;
}

void TGWeather::setCO2Vector(const TCO2Array& v) {
  // Trailing zeros are dropped, e.g. {380, 1.5, 0, 0, 0, 0} stores two coefficients; an all-zero
  // vector stores none, which CO2Vector reads back with the 350 default.
  int k = 5;
  while (k >= 0 && v[static_cast<std::size_t>(k)] == 0.0f) --k;
  setCO2CoeffCount(k + 1);
  for (int i = 0; i <= k; ++i) setCO2Coeff(i + 1, v[static_cast<std::size_t>(i)]);
}

// Any nonzero latitude, creation date or start date counts as holding station facts.
bool TGWeather::available() const { return Latitude() != 0.0 || Created() != 0 || Start() != 0; }

void TGWeather::readFileInfo() {
  const std::string location = Location();
  // The cached answer is reused only if it was read for the current location name.
  if (FInfoRead && location == FLastLocationRead) return;
  const std::string setFile = localPath(LocSetFile());
  // A missing set file changes nothing except marking the information as read.
  if (!setFile.empty() && TOSInterface::fileExists(setFile)) {
    TLocalitySet set(setFile, 30);
    TLocalityInfo info;
    int found = -1;
    // The library raises for a name it cannot find; here that is the "not found" answer.
    try {
      found = set.getLocInfo(location, info, -1);
    } catch (const ELocalitySet&) {
      found = -1;
    }
    // A locality the set does not hold keeps the facts read before.
    if (found >= 0) {
      setCreated(info.dtCreated);
      setStart(info.dtStart);
      setFinish(info.dtEnd);
      setLatitude(info.fLatitude);
      setLongitude(info.fLongitude);
      setElevation(info.fElevation);
    }
    // Cleared before each read so that a locality with no SILO file reports none.
    FSILOPath.clear();
    std::unique_ptr<TWeatherLocality> locality;
    int loaded = -1;
    try {
      loaded = set.getLocality(location, locality, -1);
    } catch (const ELocalitySet&) {
      loaded = -1;
    }
    if (loaded >= 0 && locality) {
      std::vector<std::string> files;
      locality->getRequiredFiles(files);
      for (const std::string& f : files) {
        const std::string ext = extensionUpper(f);
        // If several files match, the last one sets the path, built from the custom weather folder
        // plus the file name.
        if (ext == ".ZIP" || ext == ".TXT")
          FSILOPath = TOSInterface::AppendPathDelim(localPath(AuxWeatherPath())) + f;
      }
    }
    // A non-empty path means the locality loaded above, so locality is not null here.
    if (!FSILOPath.empty()) {
      const int n = locality->fillCount(wdtWind);
      // The last wind filler is the one consulted; a constant filler supplies the wind speed
      // directly.
      const TWeatherFiller* wind = n > 0 ? locality->getFiller(wdtWind, n - 1) : nullptr;
      if (wind && wind->Method() == fmConst) {
        FSILOWindSpeed = wind->getFillParam(0, 0);
      } else {
        // No fill method for wind is taken as wind from another locality.
        FSILOWindFiller = info.sShortName;
        // A speed of -1 marks that the filler name is to be shown instead of a speed.
        FSILOWindSpeed = -1.0;
      }
      // The location is recorded only for SILO localities, so for any other locality each query
      // reads the set file again.
      FLastLocationRead = location;
    }
  }
  FInfoRead = true;
}

void TGWeather::tryReadFileInfo() const {
  try {
    // Lets const display methods refresh the cached facts; any error is dropped and the stored
    // facts are shown instead.
    const_cast<TGWeather*>(this)->readFileInfo();
  } catch (const std::exception&) {
  }
}

bool TGWeather::isSILOLocality() {
  readFileInfo();
  return !FSILOPath.empty();
}

std::string TGWeather::SILOWindFiller() {
  readFileInfo();
  return FSILOWindFiller;
}

double TGWeather::SILOWindSpeed() {
  readFileInfo();
  return FSILOWindSpeed;
}

bool TGWeather::updateSILOWtr() {
  std::string msg;
  return updateSILOWtr(msg);
}

bool TGWeather::updateSILOWtr(std::string& sMessage) {
  sMessage.clear();
  if (!isSILOLocality()) return false;
  const std::string setFile = localPath(LocSetFile());
  const std::string auxPath = localPath(AuxWeatherPath());
  std::vector<std::string> allowed;
  // The installation folder lookups can throw when there is no configuration; the error text
  // becomes the message.
  try {
    allowed = {fs::path(localPath(sDefaultLocalitySet())).parent_path().string(),
               localPath(sDefaultWeatherDir()), localPath(sCustomWeatherDir())};
  } catch (const std::exception& e) {
    sMessage = e.what();
    return false;
  }
  auto inside = [&](const std::string& p) {
    return std::any_of(allowed.begin(), allowed.end(),
                       [&](const std::string& f) { return isBelow(p, f); });
  };
  // Updating is refused unless both the set file and the custom folder lie inside the default
  // locality-set folder, the default weather folder or the custom weather folder.
  if (!inside(setFile)) {
    sMessage = "The locality set " + setFile + " is not in a weather folder and cannot be updated.";
    return false;
  }
  if (!inside(auxPath)) {
    sMessage = "The weather folder " + auxPath + " is not a weather folder and cannot be updated.";
    return false;
  }
  if (!TOSInterface::fileExists(setFile)) {
    sMessage = "Cannot find the files required for this locality.";
    return false;
  }
  try {
    TLocalitySet set(setFile, 30);
    set.setWeatherDatabase("", 1);
    set.setWeatherPath(TOSInterface::AppendPathDelim(auxPath), 1);
    // The new finish date comes from the extension, and the start date is then read back from the
    // reloaded locality.
    const TPackedDate finish = set.extendLocality(Location(), 1, true, true);
    std::unique_ptr<TWeatherLocality> locality;
    set.getLocality(Location(), locality, 1);
    setFinish(finish);
    if (locality) setStart(locality->FirstDay());
  } catch (const std::exception& e) {
    sMessage = e.what();
    FInfoRead = false;
    return false;
  }
  // The station facts have changed on disk, so the next query must read them again.
  FInfoRead = false;
  return true;
}

bool TGWeather::updateToValidPaths(const std::string& defLocSet, const std::string& defWtrDB,
                                   const std::string& defWtrPath, std::string& /*msg*/) {
  // The set file is replaced only when it is missing and the default has more than one character.
  if (!TOSInterface::fileExists(localPath(LocSetFile())) && defLocSet.size() > 1)
    setLocSetFile(defLocSet);
  // The database and custom path are replaced whenever they differ from the defaults ignoring
  // case, and each setter clears FInfoRead.
  if (!sameTextIgnoringCase(WeatherDB(), defWtrDB)) setWeatherDB(defWtrDB);
  if (!sameTextIgnoringCase(AuxWeatherPath(), defWtrPath)) setAuxWeatherPath(defWtrPath);
  return true;
}

// Returns 1 for a missing set file, 2 for a missing .FDB database, 3 for a missing custom folder,
// 4 for an unreadable set or an unknown locality, and otherwise the base result. Each call may
// first rewrite the stored paths.
int TGWeather::testValidity(std::string& sMessage, bool bRecurse) {
  sMessage.clear();
  // Without a configuration there are no installation folders to reset to.
  try {
    updateToValidPaths(sDefaultLocalitySet(), sDefaultWeatherDir(), sCustomWeatherDir(), sMessage);
  } catch (const std::exception&) {
  }
  const std::string setFile = localPath(LocSetFile());
  if (!TOSInterface::fileExists(setFile)) {
    sMessage = "Cannot find the files required for this locality.";
    return 1;
  }
  // Only a database with an .FDB extension is checked on disk.
  if (extensionUpper(WeatherDB()) == ".FDB" && !TOSInterface::fileExists(localPath(WeatherDB()))) {
    sMessage = "Cannot find the weather database " + WeatherDB() + " required for this locality.";
    return 2;
  }
  if (AuxWeatherPath().size() > 1 && !isDirectory(AuxWeatherPath())) {
    sMessage = "Cannot find the path for custom weather files required for this locality.";
    return 3;
  }
  int found = -1;
  std::string fault;
  try {
    TLocalitySet set(setFile, 30);
    TLocalityInfo info;
    found = set.getLocInfo(Location(), info, -1);
  } catch (const ELocalitySet&) {
    found = -1;
  } catch (const std::exception& e) {
    fault = e.what();
  }
  if (!fault.empty()) {
    sMessage = fault;
    return 4;
  }
  if (found < 0) {
    sMessage = "The locality \"" + Location() + "\" could not be found in the locality set file.";
    return 4;
  }
  return TSownfieldObject::testValidity(sMessage, bRecurse);
}

std::string TGWeather::windText() const {
  // A negative speed means the wind comes from the named locality, so that name is shown instead.
  return FSILOWindSpeed >= 0 ? formatReal("2.1f", FSILOWindSpeed) + " m/s" : FSILOWindFiller;
}

std::string TGWeather::descriptionBrief() const {
  tryReadFileInfo();
  std::string s = Name() + ": ";
  s += available() ? dateText(Start()) + " to " + dateText(Finish()) : std::string("Not available");
  if (!FSILOPath.empty()) s += "\r\nSILO file: " + FSILOPath + "\r\nWindspeed: " + windText();
  return s;
}

std::string TGWeather::description() const {
  tryReadFileInfo();
  std::string s = "Weather Station: " + Name();
  if (available()) {
    s += "\r\n";
    s +=
        "\r\nLat: " + degMinToText(true, Latitude()) + "  Lon: " + degMinToText(false, Longitude());
    s += "\r\nElev: " + formatReal("4.0f", Elevation()) + "m";
    s += "\r\n" + dateText(Start()) + " to " + dateText(Finish());
    s += "\r\nLast Edited: " + dateText(Created());
    if (!FSILOPath.empty()) s += "\r\nSILO file: " + FSILOPath + "\r\nWindspeed: " + windText();
  } else {
    s += "\r\nNot available";
  }
  if (co2Enabled()) {
    // Only the first coefficient is shown, or the 350 default when none is stored.
    s += "\r\nCO2 concentration: " + (CO2CoeffCount() > 0
                                          ? formatReal("5.1f", co2Coeff(1)) + " ppm"
                                          : formatReal("5.1f", 350.0) + " ppm (default)");
  }
  return s;
}

std::string TGWeather::asHTML(bool /*bRecurse*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  tryReadFileInfo();
  std::string s = htmlTableStart("weather", ItemType(), Name());
  const std::string setFile = LocSetFile();
  // The source note is added when the set file name does not contain "locality.set"; the match is
  // case-sensitive.
  const std::string note = setFile.find("locality.set") == std::string::npos
                               ? "<i> (from " + htmlEscape(setFile) + ")</i>"
                               : "";
  if (available()) {
    s += row("Weather station", htmlEscape(Name()) + note);
    s += row("Latitude", htmlEscape(degMinToText(true, Latitude())));
    s += row("Longitude", htmlEscape(degMinToText(false, Longitude())));
    s += row("Data period", dateText(Start()) + " to " + dateText(Finish()));
    if (!FSILOPath.empty()) {
      s += row("SILO file", htmlEscape(FSILOPath));
      s += row("Wind speed", htmlEscape(windText()));
    }
    s += row("Last edited", dateText(Created()));
  } else {
    s += row("Weather station", htmlEscape(Name()) + note + "<b>Data not available.</b>");
  }
  if (co2Enabled()) {
    s += row("CO2 concentration", CO2CoeffCount() > 0
                                      ? formatReal("5.1f", co2Coeff(1)) + " ppm"
                                      : formatReal("5.1f", 350.0) + " ppm (default)");
  }
  return s + "</tbody>\r\n</table>\r\n";
}

}  // namespace vdn
