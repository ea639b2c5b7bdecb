/*
 * Reads numbered attributes, named settings and soil texture classes from an ini file, and answers
 * the rest of the program through one process-wide provider. The shipped file or the user's copy
 * is chosen once, when the provider is built, and the texture key list is read at the same time.
 * Every free function here except configProvider(), installConfigProvider() and
 * setParamMessageSink() reaches the provider through provider(), so installConfigProvider() must
 * run first. The C export wraps overrideParamFileFor so that no exception crosses the call, and
 * reports failures through the replaceable message sink.
 */
#include "farmsystem/params/sfbconfig.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "farmsystem/params/animprm.h"
#include "farmsystem/params/woldpastprm.h"
#include "farmsystem/params/woldprmread.h"
#include "farmsystem/params/woldsupp.h"

namespace vdn {

namespace {

// Texts handed to the export are read no further than this.
constexpr std::size_t MAX_EXPORT_TEXT = 4096;

// A single function-local slot holds the process's provider; it stays empty until
// installConfigProvider() fills it.
std::unique_ptr<TConfigProvider>& providerSlot() {
  static std::unique_ptr<TConfigProvider> provider;
  return provider;
}

// Until setParamMessageSink() replaces it, the sink writes each message as one line on stdout and
// flushes, so the text shows even if the process ends soon after.
std::function<void(const std::string&)>& sinkSlot() {
  static std::function<void(const std::string&)> sink = [](const std::string& msg) {
    std::fputs(msg.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  };
  return sink;
}

// Every accessor below goes through here, so a missing provider shows up as a TConfigError, not a
// null dereference.
TConfigProvider& provider() {
  TConfigProvider* p = providerSlot().get();
  if (!p) throw TConfigError("no configuration provider installed");
  return *p;
}

// Comma-separated reals with "."; false unless every item reads completely.
bool readReals(const std::string& text, std::vector<float>& out) {
  // Parses "0.5, 1,2" as {0.5, 1, 2}; blanks around items are stripped, but an empty item (as in
  // "1,,2" or a trailing comma) fails the whole text.
  out.clear();
  std::size_t start = 0;
  while (true) {
    const auto comma = text.find(',', start);
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    stripBlanks(item);
    double d = 0.0;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), d);
    // Partial reads such as "1.5x" fail, and so do values beyond float range, since the cast below
    // would overflow. NaN also fails, because every comparison with it is false.
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size() ||
        !(std::fabs(d) <= FLT_MAX))
      return false;
    out.push_back(static_cast<float>(d));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::string configHome() {
  std::string base = TOSInterface::getEnvVariable("XDG_CONFIG_HOME");
  // An empty XDG_CONFIG_HOME falls back to $HOME/.config, as the XDG base-directory rules say.
  if (base.empty()) base = TOSInterface::getEnvVariable("HOME") + "/.config";
  return base + "/verdane";
}

}  // namespace

// ---- the file provider ----

TFileConfigProvider::TFileConfigProvider(const std::string& shippedFile,
                                         const std::string& userFile)
    : FIni(!userFile.empty() && TOSInterface::fileExists(userFile) ? userFile : shippedFile),
      FTextures(FIni.readSection("textures")) {}

// Uses the file beside the executable, unless a copy exists in the user's config folder.
TFileConfigProvider::TFileConfigProvider()
    : TFileConfigProvider(shippedConfigFile(), userConfigFile()) {}

std::string TFileConfigProvider::shippedConfigFile() {
  return TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr)) + "sownfield.ini";
}

std::string TFileConfigProvider::userConfigFile() { return configHome() + "/sownfield.ini"; }

std::string TFileConfigProvider::settingText(const std::string& name) {
  return FIni.readString("settings", name, "");
}

bool TFileConfigProvider::attribute(int enterpriseClass, int attrID, TAttributeInfo& info,
                                    float& value) {
  const std::string key = std::to_string(attrID);
  // The enterprise class's own section, "attributes.<class>", is tried first; the plain
  // "attributes" section applies only when that section has no such key.
  const std::string classSection = "attributes." + std::to_string(enterpriseClass);
  const std::string text = FIni.valueExists(classSection, key)
                               ? FIni.readString(classSection, key, "")
                               : FIni.readString("attributes", key, "");
  std::vector<float> v;
  // The entry must be exactly three reals: value, minimum and maximum. For example, "0.5,0,1"
  // gives value 0.5 with limits 0 and 1. Anything else counts as missing.
  if (text.empty() || !readReals(text, v) || v.size() != 3) return false;
  value = v[0];
  info.fMin = v[1];
  info.fMax = v[2];
  return true;
}

int TFileConfigProvider::textureCount() { return static_cast<int>(FTextures.size()); }

void TFileConfigProvider::textureEntry(int index, int layer, std::string& name, float& clay,
                                       float& sand, float& bulkDensity, float& ksat, float& alpha) {
  // Indexes follow FTextures, the key order of the "textures" section read at construction.
  if (index < 0 || index >= textureCount() || (layer != 1 && layer != 2))
    throw TConfigError("Texture class " + std::to_string(index) + " layer " +
                       std::to_string(layer) + " is not configured");
  const std::string& key = FTextures[static_cast<std::size_t>(index)];
  std::vector<float> v;
  // clay, sand, bulk density top and sub, conductivity top and sub, alpha
  if (!readReals(FIni.readString("textures", key, ""), v) || v.size() != 7)
    throw TConfigError("Invalid texture class \"" + key + "\" in " + FIni.fileName());
  name = key;
  clay = v[0];
  sand = v[1];
  // The layer picks one value of each pair: layer 1 takes bulk density v[2] and conductivity v[4],
  // and layer 2 takes v[3] and v[5].
  bulkDensity = v[static_cast<std::size_t>(1 + layer)];
  ksat = v[static_cast<std::size_t>(3 + layer)];
  alpha = v[6];
}

std::string TFileConfigProvider::readFolderSetting(const std::string& section,
                                                   const std::string& key, const std::string& def) {
  return FIni.readString(section, key, def);
}

std::string TFileConfigProvider::defaultProjectPath() {
  return TOSInterface::getPersonalFilesDir();
}

std::string TFileConfigProvider::commonDataDir() { return TOSInterface::getCommonDataDir(); }

// ---- access ----

TConfigProvider* configProvider() { return providerSlot().get(); }

std::unique_ptr<TConfigProvider> installConfigProvider(std::unique_ptr<TConfigProvider> p) {
  // Swapping hands the old provider back to the caller, who may keep it and reinstall it later.
  std::swap(providerSlot(), p);
  return p;
}

std::string sConfigText(const std::string& name) { return provider().settingText(name); }

// Only a value that reads "true", in any case, is true; a missing setting reads as empty and so
// gives false.
bool bConfigFlag(const std::string& name) { return asciiLowerCase(sConfigText(name)) == "true"; }

float fConfigAttr(int enterpriseClass, int attrID) {
  TAttributeInfo info;
  float value = 0.0f;
  if (!provider().attribute(enterpriseClass, attrID, info, value))
    throw TConfigError("Sownfield cannot run without a valid attributes file.\r(Attribute " +
                       std::to_string(attrID) + " missing or invalid.)");
  return value;
}

int iConfigAttr(int enterpriseClass, int attrID) {
  // Rounds half away from zero, so 2.5 gives 3. The clamp keeps the cast defined, because
  // converting a double beyond int's range is undefined behaviour.
  const double v = std::round(static_cast<double>(fConfigAttr(enterpriseClass, attrID)));
  return static_cast<int>(
      std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

bool bConfigAttr(int enterpriseClass, int attrID) {
  return fConfigAttr(enterpriseClass, attrID) != 0.0f;
}

TPackedDate iConfigAttrDate(int enterpriseClass, int attrID) {
  const int n = iConfigAttr(enterpriseClass, attrID);
  // A count of zero or less gives the packed date 0, the "no date" value.
  return n > 0 ? shiftDate(packDate(31, 12, 0), n, 0, 0) : 0;
}

bool bTryConfigAttr(int enterpriseClass, int attrID, TAttributeInfo& info) {
  float value = 0.0f;
  // Only the presence and limits are wanted here, so the value is discarded. Unlike fConfigAttr, a
  // missing attribute gives false rather than an exception.
  return provider().attribute(enterpriseClass, attrID, info, value);
}

void loadDefaultTextures(TDefaultTexDataArray& table) {
  TConfigProvider& p = provider();
  // A negative count from a provider is treated as an empty table.
  const int n = std::max(0, p.textureCount());
  table.assign(static_cast<std::size_t>(n), TDefaultTexData{});
  for (int i = 0; i < n; ++i) {
    TDefaultTexData& t = table[static_cast<std::size_t>(i)];
    // Each layer's call writes its own bulk density and conductivity slot. Both calls also write
    // the name, clay, sand and alpha, so these end up as the values read for layer 1.
    for (const int layer : {2, 1}) {
      std::string name;
      p.textureEntry(i, layer, name, t.PSD[1], t.PSD[3], t.BD[static_cast<std::size_t>(layer)],
                     t.Ksat_MMHr[static_cast<std::size_t>(layer)], t.Alpha);
      t.Name = name;
    }
    t.PSD[4] = 0.0f;
    // Silt is whatever remains after clay and sand, so clay 0.2 and sand 0.5 give silt 0.3.
    t.PSD[2] = 1.0f - (t.PSD[1] + t.PSD[3] + t.PSD[4]);
  }
}

std::string sDefaultProjectPath() {
  TConfigProvider& p = provider();
  // The provider's own project folder is the default when the settings have no "project_path".
  return p.readFolderSetting("default", "project_path", p.defaultProjectPath());
}

std::string sDefaultLocalitySet() {
  TConfigProvider& p = provider();
  return p.readFolderSetting(
      "weather", "localities",
      TOSInterface::AppendPathDelim(p.commonDataDir()) + "Sownfield/locality.set");
}

std::string sDefaultWeatherDir() {
  return provider().readFolderSetting(
      "weather", "weather",
      TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr)) + "weather");
}

std::string sCustomWeatherDir() {
  // The default is a "weather" folder inside the project path, which may itself be a default.
  const std::string def = TOSInterface::AppendPathDelim(sDefaultProjectPath()) + "weather";
  return provider().readFolderSetting("weather", "custom_weather", def);
}

// ---- the override ----

void setParamMessageSink(std::function<void(const std::string&)> sink) {
  // An empty function is replaced by one that does nothing, because calling an empty std::function
  // throws bad_function_call.
  sinkSlot() = sink ? std::move(sink) : [](const std::string&) {};
}

void overrideParamFileFor(int kind, const std::string& path, bool bModify, std::string locale) {
  // Looking up the "locale" setting needs a provider and throws without one.
  if (locale.empty()) locale = sConfigText("locale");
  switch (kind) {
    case 1: {
      // Read whole into a fresh library first: a bad table leaves the global one as it was.
      TSupplementLibrary& global = globalSupplementLibrary();
      TSupplementLibrary fresh;
      fresh.ReadFromFile(path, locale);
      global.Assign(fresh);
      break;
    }
    case 2: {
      // Pasture and ruminant files are read straight into the global tree, with bModify passed on.
      // The locale is then set on the tree after reading.
      TPastureParamSet& tree = globalPastureParams();
      ParamXMLFactory().readFromFile(path, tree, bModify);
      tree.setCurrLocale(locale);
      break;
    }
    case 3: {
      TAnimalParamSet& tree = globalAnimalParams();
      ParamXMLFactory().readFromFile(path, tree, bModify);
      tree.setCurrLocale(locale);
      break;
    }
    // Kinds other than 1, 2 and 3 do nothing.
    default:
      break;
  }
}

}  // namespace vdn

extern "C" void overrrideParamFile(int kind, const char* path, const char* locale) {
  try {
    if (kind < 1 || kind > 3 || path == nullptr) return;
    // strnlen never reads more than MAX_EXPORT_TEXT bytes, so a path longer than that, or one
    // missing its terminator, is cut at that length.
    const std::string sPath(path, strnlen(path, vdn::MAX_EXPORT_TEXT));
    if (sPath.empty()) return;
    const std::string sLocale =
        locale ? std::string(locale, strnlen(locale, vdn::MAX_EXPORT_TEXT)) : "";
    // The export always reads the file without bModify.
    vdn::overrideParamFileFor(kind, sPath, false, sLocale);
  } catch (const std::exception& e) {
    try {
      // The sink call is guarded too, because an exception thrown by the sink must not escape
      // through the C boundary.
      vdn::sinkSlot()(e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      vdn::sinkSlot()("Unknown error while reading a parameter file");
    } catch (...) {
    }
  }
}
