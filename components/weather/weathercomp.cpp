/*
 * Connects a weather source to a clocked simulation component and answers its weather properties
 * day by day. TLocalityModel opens a locality set, a single locality file, or a CWF or SILO
 * weather file, pulling missing weather files out of an archive when a set needs them, and works
 * out long-run temperatures only when they are first asked for. TWeatherInstance keeps the init
 * values, opens the source at stage 1, and on each update_weather event moves the model to the
 * step's date and publishes newmet. Reads of the day's maxt, mint, radn and rain may be written
 * straight into the property's own double bytes and held there, so later days only rewrite those
 * bytes in holdDayValues. Any init value, write, Initialise call or other event drops the held
 * reads first.
 */
#include "weathercomp.h"

#include "archive.h"
#include "localityset.h"
#include "weatherreader.h"

#include "core/osinterface.h"
#include "core/runfiles.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vdn {

namespace fs = std::filesystem;

namespace {

// Marks a long-run temperature that has not been worked out yet: a field still holding it is
// computed on its next read, and BeginRun sets both fields back to it so a new source starts
// afresh.
constexpr float NOT_COMPUTED = -3.33333e33f;
const char* const CRLF = "\r\n";

// Backslashes become forward slashes so that std::filesystem splits a path written on another
// system into its parts, e.g. "met\a.met" becomes "met/a.met".
std::string slashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Relative names are taken from the run folder, the folder of the document being run, as the
// program's window reads them, wherever the runner was started.
std::string completePath(const std::string& path) {
  // An empty name stays empty so callers can still tell that no database or path was given.
  if (path.empty()) return path;
  fs::path p(slashes(path));
  if (p.is_relative()) {
    const std::string folder = runFolder();
    std::error_code ec;
    // With no run folder the current directory of the process is used; if even that fails, the
    // relative path is kept as it is.
    const fs::path abs = folder.empty() ? fs::absolute(p, ec) : fs::path(folder) / p;
    if (!ec) p = abs;
  }
  // lexically_normal resolves "." and ".." without touching the disk, e.g. "/run/x/../met/a.met"
  // becomes "/run/met/a.met".
  return p.lexically_normal().string();
}

// Gives the parent folder with a trailing slash, e.g. "/data/site.xml" gives "/data/", or an empty
// string for a bare file name, so the result can stand as a folder prefix.
std::string folderOf(const std::string& file) {
  const fs::path parent = fs::path(file).parent_path();
  return parent.empty() ? std::string() : parent.string() + "/";
}

// The error_code overload makes a missing or unreachable path answer false instead of throwing; an
// empty path is false without asking the disk.
bool isFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Why a weather file cannot be read, in words: it is missing, a folder, or something else.
std::string notAFileReason(const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  // A not-found error falls through to the checks below, where the status of a missing path reads
  // as not existing; any other error is reported with the system's message.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return "cannot be reached (" + ec.message() + ")";
  if (!fs::exists(st)) return "does not exist!";
  if (fs::is_directory(st)) return "is a folder, not a weather file";
  return "is not a plain file";
}

std::string readText(const std::string& file) {
  // Read in binary so that the bytes of a locality stored as a stream reach LoadFromStream
  // unchanged.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open locality file " + file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool isLocalityText(const std::string& text) {
  // Text counts as locality text only if its first non-blank character is '<' and "<locality"
  // appears somewhere in it; empty or all-blank text is not.
  const auto first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && text[first] == '<' &&
         text.find("<locality") != std::string::npos;
}

// A file of the weather folder, whatever the case of its name there.
// A required file may be there in another letter case (archives and copies from other systems):
// it is then read under its own name, never renamed.
bool presentInFolder(const std::string& folder, const std::string& name) {
  return !findFileIgnoringCase(folder, name).empty();
}

std::string hhmm(double dayFraction) {
  // Rounds a fraction of a day to whole minutes and clamps to 00:00..23:59, so a fraction of 1 or
  // more never gives "24:00"; e.g. 0.25 gives 360 minutes, "06:00".
  int minutes = static_cast<int>(std::lround(dayFraction * 24.0 * 60.0));
  minutes = std::clamp(minutes, 0, 24 * 60 - 1);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minutes / 60, minutes % 60);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TLocalityModel

TLocalityModel::TLocalityModel(const std::string& sDataBase, const std::string& sWeatherPath)
    : TWeatherLocality(sDataBase, sWeatherPath),
      FDataBaseName(sDataBase),
      FAnnMeanTemp(NOT_COMPUTED),
      FAmpMeanTemp(NOT_COMPUTED) {}

// Both long-run temperatures are reset first, so statistics from an earlier source never outlive
// it.
void TLocalityModel::BeginRun(TLocalityKind kind, const std::string& sFileName,
                              const std::string& sLocName, float fElevn, float fWind) {
  FAnnMeanTemp = NOT_COMPUTED;
  FAmpMeanTemp = NOT_COMPUTED;
  if (kind == lkInLocSet || kind == lkSingleLoc) {
    // Only set and single-locality sources need a database or a weather folder; these checks run
    // outside the try, so their messages carry no BeginRun prefix.
    if (FDataBaseName.empty() && sAuxFilePath().empty())
      throw EWeatherLocality("Source for weather data not given");
    if (!sAuxFilePath().empty() && !isFolder(sAuxFilePath()))
      throw EWeatherLocality("Weather data directory " + sAuxFilePath() + " does not exist");
  }
  // Anything thrown while loading, whatever its type, comes out as an EWeatherLocality with the
  // method's name in front.
  try {
    switch (kind) {
      case lkSingleLoc: {
        const std::string text = readText(sFileName);
        // The file is read once: its text is parsed as locality text, or its bytes are loaded as a
        // stored stream.
        if (isLocalityText(text)) {
          LoadFromText(text);
        } else {
          TMemStream stream(std::vector<uint8_t>(text.begin(), text.end()));
          LoadFromStream(stream);
        }
        break;
      }
      case lkGWFile:
        InitCWF(sFileName);
        break;
      case lkSILOFile:
        InitSILO(sFileName, fElevn, fWind);
        break;
      case lkInLocSet:
        beginLocalitySet(sFileName, sLocName);
        break;
    }
  } catch (const std::exception& e) {
    throw EWeatherLocality(std::string("TLocalityModel.BeginRun() : ") + e.what());
  }
}

// Looks up the named locality, makes sure its weather files are in the weather folder, and copies
// it into this model by storing and reloading it in the set's version format.
void TLocalityModel::beginLocalitySet(const std::string& sFileName, const std::string& sLocName) {
  // Opening a set that is not there would create an empty one.
  if (!isFile(sFileName))
    throw EWeatherLocality("Could not find locality set file \"" + sFileName + "\"");
  TLocalitySet set(sFileName, LocalitySetVersion);
  const auto notFound = [&] {
    return EWeatherLocality("Could not find locality name \"" + sLocName + "\" in locality file " +
                            sFileName);
  };
  std::unique_ptr<TWeatherLocality> loc;
  if (WeatherDatabase()) {
    // With a weather database the set reads from it and no files are checked or extracted.
    set.setWeatherDatabase(FDataBaseName, 1);
  } else {
    // With an empty weather path the locality is looked up only to learn which files it needs; a
    // result below 1 or no locality both count as not found.
    set.setWeatherPath("", 1);
    if (set.getLocality(sLocName, loc, 1) < 1 || !loc) throw notFound();
    std::vector<std::string> files;
    loc->getRequiredFiles(files);
    // Files already in the weather folder, in any letter case, are dropped, so only the rest are
    // sought in the archive.
    std::erase_if(files, [&](const std::string& f) { return presentInFolder(sAuxFilePath(), f); });
    if (!files.empty()) {
      std::string message;
      if (!extractFiles(files, message)) {
        std::string text = std::string("Could not find required weather file(s): ") + CRLF;
        for (const auto& f : files) text += f + CRLF;
        throw EWeatherLocality(text + message);
      }
    }
  }
  // The second lookup, now against the weather folder, gives the locality that is actually loaded.
  set.setWeatherPath(sAuxFilePath(), 1);
  if (set.getLocality(sLocName, loc, 1) < 1 || !loc) throw notFound();
  TMemStream stream;
  loc->StoreToStream(stream, LocalitySetVersion);
  // Storing leaves the stream at its end; loading has to start from its beginning.
  stream.Seek(0);
  LoadFromStream(stream);
}

// Returns true at once for an empty list; otherwise fills message and returns false when the
// archive is missing, when a file is still absent after extraction, or when extraction reported an
// incomplete result.
bool TLocalityModel::extractFiles(const std::vector<std::string>& files, std::string& message) {
  message.clear();
  if (files.empty()) return true;
  if (!isFolder(FDataBaseName) && !isFile(FDataBaseName)) {
    message = "Verdane cannot find the path to the weather archive " + FDataBaseName;
    return false;
  }
  TMetExtract extract;
  // The archive may be named as a folder or as a file inside one; the extractor is given the
  // folder either way, e.g. "/arch/met.db" gives "/arch/".
  extract.setArchiveDirectory(isFolder(FDataBaseName) ? FDataBaseName : folderOf(FDataBaseName));
  extract.setExtractDirectory(sAuxFilePath());
  extract.Stations() = files;
  // The extractor's own result is checked only after the files are looked for, so a missing file
  // is named before a general failure.
  const bool complete = extract.Extract(true);
  // Whatever the extractor says, the run can only go on when every file is now there.
  std::string missing;
  for (const auto& f : files)
    if (!presentInFolder(sAuxFilePath(), f)) missing += (missing.empty() ? "" : ", ") + f;
  if (!missing.empty()) {
    message = "The weather archive " + FDataBaseName + " does not hold " + missing;
    return false;
  }
  if (!complete) {
    message = "The weather archive " + FDataBaseName + " gave unusable weather files";
    return false;
  }
  return true;
}

inline void TLocalityModel::Execute(TPackedDate date) {
  // The date's text is made only for a message: this runs every day.
  if (date < FirstDay() || date > LastDay())
    throw EWeatherLocality(dateToText(date) + " is out of bounds for weather locality file");
  try {
    setDay(date);
  } catch (const EWeatherDay& e) {
    // Days are read ahead in blocks: the day at fault, not the day asked for, is the news.
    if (e.day == date)
      throw EWeatherLocality("Error setting weather date to " + dateToText(date) + CRLF + e.what());
    throw EWeatherLocality("Error in the weather of " + blanksTrimmed(dateToText(e.day)) +
                           " (read ahead when the weather date was set to " +
                           blanksTrimmed(dateToText(date)) +
                           ")" + CRLF + e.what());
  } catch (const std::exception& e) {
    throw EWeatherLocality("Error setting weather date to " + dateToText(date) + CRLF + e.what());
  }
}

float TLocalityModel::ANNMEANTEMP() {
  // The first read of either long-run temperature computes both.
  if (FAnnMeanTemp == NOT_COMPUTED) computeLongRunTemps();
  return FAnnMeanTemp;
}

float TLocalityModel::ANNTEMPAMP() {
  if (FAmpMeanTemp == NOT_COMPUTED) computeLongRunTemps();
  return FAmpMeanTemp;
}

// Moves the model through every day from FirstDay to LastDay, summing each day's mean temperature
// by month, then restores the simulation's day and its data.
void TLocalityModel::computeLongRunTemps() {
  std::array<double, 12> sum{};
  std::array<int, 12> count{};
  const TPackedDate current = Today();
  // Values written for today would be lost by moving the day: keep them.
  if (FVPPending) settleVP();
  const auto savedData = FData;
  const auto savedKnown = FDataKnown;
  // The loop also stops if stepping gives a zero date.
  for (TPackedDate d = FirstDay(); d != 0 && d <= LastDay(); stepDay(d)) {
    setToday(packedDay(d), packedMonth(d), packedYear(d));
    const int m = packedMonth(d) - 1;
    sum[static_cast<size_t>(m)] += fMeanTemp();
    ++count[static_cast<size_t>(m)];
  }
  std::array<double, 12> mean{};
  double total = 0;
  for (size_t m = 0; m < 12; ++m) {
    // Each month's mean weighs the months equally in the annual mean; a month with no days counts
    // as 0 and still takes a twelfth of the total.
    mean[m] = count[m] ? sum[m] / count[m] : 0.0;
    total += mean[m];
  }
  // The amplitude is the gap between the January and July means, e.g. 25 and 10 give 15.
  FAmpMeanTemp = static_cast<float>(std::fabs(mean[0] - mean[6]));
  FAnnMeanTemp = static_cast<float>(total * (1.0 / 12.0));
  // Properties read after this still see the simulation's day.
  if (current != 0 && current >= FirstDay() && current <= LastDay()) {
    setToday(packedDay(current), packedMonth(current), packedYear(current));
    FData = savedData;
    FDataKnown = savedKnown;
    // Any pending vapour pressure was settled before saving, so nothing is left pending after the
    // restore.
    FVPPending = false;
  }
}

// ---------------------------------------------------------------------------------------------
// TWeatherInstance

TWeatherInstance::TWeatherInstance(void* pWrap)
    : TClockedInstance(pWrap, "Weather", "1.3", "Halvo Tarvell", D_TIME, "Current time step") {
  // One row per property; the flags are listed as init, read, write here, while addProperty takes
  // them as read, write, init.
  struct Prop {
    const char* name;
    int id;
    bool init, read, write;
    const char* unit;
    bool array;
    const char* type;
    const char* descr;
    const char* description;
  };
  // Empty text for properties that have no long description.
  const char* const noneGiven = "";
  const Prop props[] = {
      {"source", P_SOURCE, true, true, false, "", false, "string",
       "Denotes the manner in which weather data are to be accessed",
       "Valid values are: 'locality_set' The filename variable denotes a locality set file, and "
       "locality "
       "denotes a locality within the locality set."},
      {"filename", P_FILENAME, true, true, true, "", false, "string",
       "Full path to a locality set file, a locality file or a weather data file, depending on the "
       "value of "
       "source",
       noneGiven},
      {"locality", P_LOCALITY, true, true, true, "", false, "string",
       "Name of a locality within a locality set file. Only used if source='locality_set'",
       noneGiven},
      {"weather_db", P_WEATHER_DB, true, true, false, "", false, "string",
       "Full path to a Woldmere weather database file",
       "Full path to a Woldmere weather database file from which daily weather records may be "
       "drawn. Only "
       "used if source='locality_set' or 'locality_file'"},
      {"weatherpath", P_WEATHERPATH, true, true, false, "", false, "string",
       "Path in which the Climora and SILO weather files",
       "Path in which the Climora and SILO weather files used by the nominated locality files are "
       "located.  "
       "If not given or the null string, the path containing filename is used. Only used if "
       "source='locality_set' or 'locality_file'"},
      {"elevation", P_ELEVATION, true, true, false, "m", false, "double",
       "Elevation (in m) of the site", "Only used as an initialisation value if source='silo'"},
      {"wind", P_WIND, true, true, true, "m/s", false, "double",
       "Average wind speed at 2m above the ground",
       "Only used as an initialisation value if source='silo'"},
      {"co2_coeffs", P_CO2_COEFFS, true, true, true, "", true, "double",
       "Coefficients of a polynomial function relating atmospheric CO2 concentration to time",
       "The first element is the concentration on 1 Jan 2001, the second the linear term, the "
       "third the "
       "quadratic term, and so on. co2_coeffs is not given, or the array has length zero, a "
       "constant value "
       "of 350 mg/kg is assumed"},
      {"amp_temp", P_AMP_TEMP, false, true, false, "oC", false, "double",
       "Amplitude of long-run monthly average temperatures",
       "i.e. (mean temperature of hottest month) - (mean temperature of coolest month)"},
      {"ave_temp", P_AVE_TEMP, false, true, false, "oC", false, "double",
       "Long-run annual average temperature", noneGiven},
      {"co2_ppm", P_CO2_PPM, false, true, true, "mg/kg", false, "double", "Atmospheric [CO2]",
       noneGiven},
      {"daylength", P_DAYLENGTH, false, true, false, "hr", false, "double",
       "Day length including civil twilight", noneGiven},
      {"eo", P_EO, false, true, false, "mm", false, "double", "Potential evapotranspiration",
       noneGiven},
      {"eo_durn", P_EO_DURN, false, true, false, "min", false, "double",
       "Duration of evapotranspiration. The day length is always returned", noneGiven},
      {"eo_time", P_EO_TIME, false, true, false, "-", false, "string",
       "Time at which rainfall evapotranspiration",
       "In hh:mm format. The time of sunrise is returned (the calculation assumes that noon "
       "coincides with the "
       "sun's zenith)"},
      {"latitude", P_LATITUDE, false, true, false, "deg", false, "double",
       "Latitude of the locality (+ve = north)", noneGiven},
      {"longitude", P_LONGITUDE, false, true, false, "deg", false, "double",
       "Longitude of the locality (+ve = east)", noneGiven},
      {"maxt", P_MAXT, false, true, true, "oC", false, "double", "Maximum temperature for the day",
       noneGiven},
      {"mint", P_MINT, false, true, true, "oC", false, "double", "Minimum temperature for the day",
       noneGiven},
      {"precip", P_PRECIP, false, true, false, "mm", false, "double", "Total precipitation",
       noneGiven},
      {"radn", P_RADN, false, true, true, "MJ/m^2", false, "double", "Total solar radiation",
       noneGiven},
      {"rain", P_RAIN, false, true, true, "mm", false, "double",
       "Precipitation in all forms other than snow", noneGiven},
      {"rain_durn", P_RAIN_DURN, false, true, false, "min", false, "double", "Duration of rainfall",
       "Rain is assumed to fall continuously throughout a rain day, so that the value 1440 is "
       "always returned"},
      {"rain_time", P_RAIN_TIME, false, true, false, "-", false, "string",
       "Time at which rainfall commences",
       "In hh:mm format. The value '00:00' (midnight) is always returned"},
      {"snow", P_SNOW, false, true, true, "mm", false, "double", "Precipitation as snow",
       noneGiven},
      {"vpd", P_VPD, false, true, false, "kPa", false, "double", "Vapour pressure deficit",
       "Vapour pressure deficit"},
      {"weather", P_WEATHER, false, true, false, "", false, WEATHER_RECORD_TYPE,
       "'Bundled' weather information", noneGiven},
      {"tav", P_TAV, false, true, false, "oC", false, "double", noneGiven, noneGiven},
      {"amp", P_AMP, false, true, false, "oC", false, "double", noneGiven, noneGiven},
  };
  // Registers every row of the table in the order given.
  for (const Prop& p : props)
    addProperty(p.name, p.id, p.read, p.write, p.init, p.unit, p.array, p.type, p.descr,
                p.description);

  addEvent("newmet", E_NEWMET, ekPublishedEvent, NEWMET_TYPE,
           "Ostra components require this event to get weather data", "", 0);
  addEvent("update_weather", E_UPDATE_WEATHER, ekSubscribedEvent, "<type/>",
           "Obtains the current time step from the simulation. Once this is known, acquires "
           "weather data for "
           "the current day",
           "", 0);
  // update_weather has two states: only result 0 from state 1 leads on to state 2, where
  // processEventState reads the day, and result -1 from either state leads to -1.
  defineEventState(E_UPDATE_WEATHER, 1, 0);
  defineEventState(E_UPDATE_WEATHER, 2, 1);
  defineEventTransition(E_UPDATE_WEATHER, 1, 0, 2);
  defineEventTransition(E_UPDATE_WEATHER, 1, -1, -1);
  defineEventTransition(E_UPDATE_WEATHER, 2, 0, -1);
  defineEventTransition(E_UPDATE_WEATHER, 2, -1, -1);
}

TWeatherInstance::~TWeatherInstance() = default;

namespace {

// Formats a number with %g for error messages, e.g. 12000 gives "12000".
std::string initNumberText(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}

}  // namespace

void TWeatherInstance::initProperty(int propertyID, TTypedValue& value) {
  // A new init value may change what held reads stand on, so they are dropped first.
  dropHeldReads();
  switch (propertyID) {
    case P_SOURCE:
      // Init values are only stored here; nothing is opened until Initialise runs stage 1.
      InitValues.sLocKind = value.asString();
      break;
    case P_FILENAME:
      InitValues.FileName = value.asString();
      break;
    case P_LOCALITY:
      InitValues.LocName = value.asString();
      break;
    case P_WEATHER_DB:
      InitValues.WeatherDB = value.asString();
      break;
    case P_WEATHERPATH:
      InitValues.AuxPath = value.asString();
      break;
    case P_ELEVATION: {
      // A height on the earth; nan or a huge number would reach every radiation value.
      const double m = value.asDouble();
      // The test is written negated so that NaN, which fails every comparison, is refused too.
      if (!(m >= -1000 && m <= 10000))
        throw std::runtime_error("Weather: elevation " + initNumberText(m) +
                                 " m is not a height on the earth (-1000 to 10000 m)");
      InitValues.fElevn = static_cast<float>(m);
      break;
    }
    case P_WIND: {
      const double w = value.asDouble();
      if (!(w >= 0 && w <= 1000))
        throw std::runtime_error("Weather: wind " + initNumberText(w) +
                                 " m/s is not an average wind speed (0 to 1000 m/s)");
      InitValues.fWind = static_cast<float>(w);
      break;
    }
    case P_CO2_COEFFS: {
      // At most six coefficients are kept; members are numbered from 1, and slots beyond the count
      // given keep their earlier values.
      const int n = std::min(value.memberCount(), 6);
      for (int i = 1; i <= n; ++i)
        InitValues.fCO2Coeffs[static_cast<size_t>(i - 1)] = value.getMember(i)->asSingle();
      break;
    }
    default:
      throw std::runtime_error("Invalid ID code in initProperty");
  }
}

void TWeatherInstance::Initialise(int iStage) {
  dropHeldReads();
  // Only stage 1 opens the source; other stages do nothing beyond dropping held reads.
  if (iStage == 1) openWeatherSource(InitValues.FileName, InitValues.LocName);
}

// Works out the packed date of the current step, stepping the cached date by one day when the new
// step's day number follows the last one instead of converting the step's start again.
inline TPackedDate TWeatherInstance::stepDate() {
  // From 15 October 1582 on the calendar has no gaps: the day after one before the 28th of its
  // month is the next day of that month.
  constexpr int kFirstGregorianDay = 2299161;
  const int dayNo = timeStep().Start().getDay();
  const auto last = static_cast<std::uint32_t>(FStepDate);
  // The low byte holds the day of the month: a day from 1 to 27 can take +1 without leaving its
  // month, e.g. the 27th becomes the 28th.
  if (FStepDate != 0 && dayNo == FStepDayNo + 1 && FStepDayNo >= kFirstGregorianDay &&
      (last & 255u) >= 1 && (last & 255u) < 28) {
    FStepDate = static_cast<TPackedDate>(last + 1);
  } else if (FStepDate != 0 && dayNo == FStepDayNo + 1 && FStepDayNo >= kFirstGregorianDay &&
             (last >> 16) < 32767u && wholeDayAfter(FStepDate) != 0) {
    // Across the end of a month or a year alike.
    FStepDate = wholeDayAfter(FStepDate);
  } else {
    // Any jump other than one day, the first step, and days before the Gregorian start are
    // converted from the step's start.
    FStepDate = timeStep().Start().asStdDate();
  }
  FStepDayNo = dayNo;
  return FStepDate;
}

void TWeatherInstance::openWeatherSource(const std::string& fileName, const std::string& locName) {
  TWeatherEditorValues& v = InitValues;
  v.FileName = completePath(fileName);
  v.LocName = locName;
  // Relative file, database and folder names are completed against the run folder before anything
  // opens them.
  v.WeatherDB = completePath(v.WeatherDB);
  // No weather folder: the weather files lie beside the named file.
  v.AuxPath = v.AuxPath.empty() ? folderOf(v.FileName) : completePath(v.AuxPath);

  TLocalityKind kind;
  if (v.sLocKind == "locality_set")
    kind = lkInLocSet;
  else if (v.sLocKind == "locality_file")
    kind = lkSingleLoc;
  else if (v.sLocKind == "cwf")
    kind = lkGWFile;
  else if (v.sLocKind == "silo")
    kind = lkSILOFile;
  else
    kind = v.LocName.empty() ? lkSingleLoc : lkInLocSet;

  // The old source is dropped before the new one opens, so a failed open leaves no source and
  // update_weather then skips its days.
  FLocality.reset();
  dropHeldReads();
  try {
    if (v.FileName.empty())
      throw std::runtime_error("No weather file given: the init value filename is empty");
    std::unique_ptr<TLocalityModel> model;
    switch (kind) {
      case lkInLocSet:
        model = std::make_unique<TLocalityModel>(v.WeatherDB, v.AuxPath);
        model->BeginRun(lkInLocSet, v.FileName, v.LocName, 0, 0);
        break;
      case lkSingleLoc:
        model = std::make_unique<TLocalityModel>(v.WeatherDB, v.AuxPath);
        model->BeginRun(lkSingleLoc, v.FileName, "", 0, 0);
        break;
      case lkGWFile:
        // A CWF name that is not a plain file is thrown and reported below as a fatal error with
        // its reason.
        if (!isFile(v.FileName))
          throw std::runtime_error("Climora file: " + v.FileName + " " +
                                   notAFileReason(v.FileName));
        model = std::make_unique<TLocalityModel>("", folderOf(v.FileName));
        model->BeginRun(lkGWFile, v.FileName, "", 0, 0);
        break;
      case lkSILOFile:
        // A SILO name that is not a plain file is reported as fatal here and the method returns
        // with no source.
        if (!isFile(v.FileName)) {
          sendError("SILO file: " + v.FileName + " " + notAFileReason(v.FileName), true);
          return;
        }
        model = std::make_unique<TLocalityModel>("", folderOf(v.FileName));
        model->BeginRun(lkSILOFile, v.FileName, "", v.fElevn, v.fWind);
        break;
    }
    // The CO2 coefficients from the init values go to the model before it becomes the open source.
    model->setCO2Trajectory(v.fCO2Coeffs);
    FLocality = std::move(model);
    dropHeldReads();
    // When the clock already has a day, as when writeProperty reopens during a run, that day is
    // read and published at once; at initialisation the first update_weather does it.
    if (timeStep().Start().getDay() != 0) {
      FLocality->Execute(stepDate());
      publishNewMet();
    }
  } catch (const std::exception& e) {
    // Every failure while opening becomes a fatal error message rather than an exception leaving
    // this method.
    sendError(e.what(), true);
  }
}

int TWeatherInstance::processEventState(int eventID, int state, uint32_t publisher,
                                        TTypedValue* params) {
  if (eventID != E_UPDATE_WEATHER || (state != 1 && state != 2)) {
    // The day's values held in place stand only while nothing that may change them runs.
    dropHeldReads();
    return TCropwellInstance::processEventState(eventID, state, publisher, params);
  }
  // State 1 asks for the time driver; the day is read in state 2, once the step is known.
  if (state == 1) {
    sendDriverRequest(D_TIME, E_UPDATE_WEATHER);
    return 0;
  }
  // A source that failed to open has already been reported as fatal.
  if (!FLocality) return 0;
  return newDay();
}

// Reads the step's day into the model, rewrites the held property bytes with it, then publishes
// newmet; it returns 0 on success and on failure alike.
int TWeatherInstance::newDay() {
  try {
    // The values held stay held: each is written again before anything can read it.
    FLocality->Execute(stepDate());
    holdDayValues();
    publishNewMet();
  } catch (const std::exception& e) {
    // A day read only in part: its values are read as they are.
    dropHeldReads();
    sendError(e.what(), true);
  }
  return 0;
}

void TWeatherInstance::publishNewMet() {
  TLocalityModel& loc = model();
  // Vapour pressure is computed when the records did not give it, since newmet carries it.
  if (!loc.bInputKnown(wdtVP)) loc.computeVP();
  // Nobody subscribing: the fields wait for a day somebody is given.
  if (publicationUnheard(E_NEWMET)) return;
  sendNewMet(loc);
}

// Fills the newmet fields, builds the same values as a flat block, and lends the block to the
// event only when it matches the event's own flattened data.
void TWeatherInstance::sendNewMet(TLocalityModel& loc) {
  auto& f = FNewMetFields;
  TEventInfo* event = getEventInfo(E_NEWMET);
  // The six field pointers are looked up by name once and kept for every later day.
  if (!f[0]) {
    const char* const names[] = {"today", "radn", "maxt", "mint", "rain", "vp"};
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = event->getFieldByName(names[i]);
  }
  const double today = static_cast<double>(timeStep().Start().getDay());
  // The order follows the names above after "today"; vp goes out as ten times the model's value.
  const float values[5] = {loc.getWeather(wdtRadn), loc.getWeather(wdtMaxT),
                           loc.getWeather(wdtMinT), loc.getWeather(wdtRain),
                           loc.getWeather(wdtVP) * 10.0f};
  f[0]->setValue(today);
  for (std::size_t i = 0; i < 5; ++i) f[i + 1]->setValue(values[i]);
  // The block is the day number as a double followed by the five floats, and its size must equal
  // NEWMET_BLOCK_SIZE.
  static_assert(sizeof today + sizeof values == NEWMET_BLOCK_SIZE);
  // The block of the fields just set: the value's own, once its layout has been seen to be.
  std::memcpy(FNewMetBlock, &today, sizeof today);
  std::memcpy(FNewMetBlock + sizeof today, values, sizeof values);
  // The layout is compared only when the event's shape count changes; the buffer is twice the
  // block size so a larger flat result is seen as a mismatch, not cut off.
  if (FNewMetShape != event->shapeCount()) {
    std::uint8_t own[2 * NEWMET_BLOCK_SIZE];
    FNewMetBlockTrue = event->getFlatData(own, sizeof own) == NEWMET_BLOCK_SIZE &&
                       std::memcmp(own, FNewMetBlock, NEWMET_BLOCK_SIZE) == 0;
    FNewMetShape = event->shapeCount();
  }
  event->heldBlock = FNewMetBlockTrue ? FNewMetBlock : nullptr;
  event->heldSize = NEWMET_BLOCK_SIZE;
  sendPublishEvent(E_NEWMET, false);
}

TLocalityModel& TWeatherInstance::model() const {
  // Properties that need the model fail with this message while no source is open.
  if (!FLocality) throw std::runtime_error("No weather source is open");
  return *FLocality;
}

namespace {

// The day's element of each property from P_MAXT on that is read every step (wdtVP: none).
constexpr TWeatherData kDayElements[] = {wdtMaxT, wdtMinT, wdtVP, wdtVP, wdtRadn, wdtRain};
// These asserts tie the table to the property id order: if the ids shift, the build fails instead
// of a property reading another element. Positions 2 and 3 hold wdtVP and are read through
// readOtherProperty.
static_assert(TWeatherInstance::P_RAIN - TWeatherInstance::P_MAXT + 1 == std::size(kDayElements));
static_assert(TWeatherInstance::P_MINT - TWeatherInstance::P_MAXT == 1 &&
              TWeatherInstance::P_RADN - TWeatherInstance::P_MAXT == 4);

}  // namespace

// maxt, mint, radn and rain are read through readDayValue when a source is open; everything else
// goes to readOtherProperty.
void TWeatherInstance::readProperty(int propertyID, uint32_t, TPropertyInfo& info) {
  // The day's elements, read every step, at once; everything else below.
  const auto k = static_cast<unsigned>(propertyID - P_MAXT);
  if (FLocality && k < std::size(kDayElements) && kDayElements[k] != wdtVP) {
    std::uint8_t* own = readDayValue(info, FLocality->getWeather(kDayElements[k]));
    // A bit of FDayHeld per element records that its bytes are already registered, so only the
    // first direct read of each goes to noteDayHold.
    if ((FDayHeld & (1u << k)) == 0 && own) [[unlikely]]
      noteDayHold(k, info, own);
    return;
  }
  readOtherProperty(propertyID, info);
}

// Registers the bytes for rewriting each day only when info is the property's own record and fewer
// than four holds are taken.
void TWeatherInstance::noteDayHold(unsigned k, TPropertyInfo& info, std::uint8_t* own) {
  // Only the list's own record is written again each day, not a value read in its place.
  if (&info != getPropertyInfo(P_MAXT + static_cast<int>(k)) || FDayHoldCount == FDayHolds.size())
    return;
  FDayHolds[FDayHoldCount++] = {own, kDayElements[k]};
  FDayHeld |= 1u << k;
}

// Writes each registered element's settled value for the new day, as a double, into the bytes that
// element was read into; with no holds it does nothing.
void TWeatherInstance::holdDayValues() {
  // As readDayValue writes them, their blocks already their bytes; those still held stay so.
  // Written through in turn from the last: no loop for these few.
  const TLocalityModel& loc = *FLocality;
  // Each hold takes a double's worth of bytes, as readDayValue set them.
  const auto put = [&loc](const DayHold& h) {
    const double d = loc.settledWeather(h.element);
    std::memcpy(h.own, &d, sizeof d);
  };
  static_assert(std::tuple_size_v<decltype(FDayHolds)> == 4);
  switch (FDayHoldCount) {
    case 4:
      put(FDayHolds[3]);
      [[fallthrough]];
    case 3:
      put(FDayHolds[2]);
      [[fallthrough]];
    case 2:
      put(FDayHolds[1]);
      [[fallthrough]];
    case 1:
      put(FDayHolds[0]);
      break;
    default:
      break;
  }
}

// Returns the property's own bytes when it is a double with fixed storage, after writing the value
// there and marking the read as held in the current generation; otherwise it sets the value the
// usual way and returns nullptr.
inline std::uint8_t* TWeatherInstance::readDayValue(TPropertyInfo& info, float value) {
  // The usual, a double holding its own bytes: written there and held as its block, with its
  // kind looked at once.
  const double d = value;
  if (info.baseType() == btyDouble)
    if (std::uint8_t* own = info.fixedScalarBytes()) {
      std::memcpy(own, &d, sizeof d);
      // Held answers already given stand only on the same block.
      if (info.heldRead == heldReads() && (info.heldBlock != own || info.heldSize != sizeof d))
        [[unlikely]]
        dropHeldReads();
      info.heldBlock = own;
      info.heldSize = sizeof d;
      info.heldRead = heldReads();
      return own;
    }
  // A value set the usual way cannot be held, so a hold of it from this generation is dropped.
  if (info.heldRead == heldReads()) [[unlikely]]
    dropHeldReads();  // its hold goes: answers given of it no longer stand
  info.heldRead = 0;
  info.heldBlock = nullptr;  // until the value has been set
  info.setValue(d);
  // A double holding its own bytes: they are its block, as a block made from it would be.
  if (info.baseType() == btyDouble)
    if (const std::uint8_t* own = info.scalarBytes()) {
      info.heldBlock = own;
      info.heldSize = sizeof(double);
    }
  return nullptr;
}

void TWeatherInstance::readOtherProperty(int propertyID, TPropertyInfo& info) {
  // Only the day's elements read at once hold a block of their own.
  if (info.heldRead == heldReads() && info.heldBlock) [[unlikely]]
    dropHeldReads();
  info.heldBlock = nullptr;
  const TWeatherEditorValues& v = InitValues;
  switch (propertyID) {
    case P_SOURCE:
      info.setValue(v.sLocKind);
      return;
    case P_FILENAME:
      info.setValue(v.FileName);
      return;
    case P_LOCALITY:
      info.setValue(v.LocName);
      return;
    case P_WEATHER_DB:
      info.setValue(v.WeatherDB);
      return;
    case P_WEATHERPATH:
      info.setValue(v.AuxPath);
      return;
    case P_CO2_COEFFS: {
      int last = 0;
      // Trailing zero coefficients are left out and interior zeros kept, e.g. {350, 0, 0.1, 0, 0,
      // 0} gives three members and all zeros gives none.
      for (int i = 0; i < 6; ++i)
        if (v.fCO2Coeffs[static_cast<size_t>(i)] != 0) last = i + 1;
      info.setElementCount(last);
      for (int i = 1; i <= last; ++i)
        info.getMember(i)->setValue(static_cast<double>(v.fCO2Coeffs[static_cast<size_t>(i - 1)]));
      return;
    }
    // Rain time and rain duration are fixed answers and need no open source.
    case P_RAIN_TIME:
      info.setValue("00:00");
      return;
    case P_RAIN_DURN:
      info.setValue(1440.0);
      return;
    default:
      break;
  }
  // From here on every property needs the open model, and reading one with no source open throws.
  TLocalityModel& loc = model();
  auto put = [&info](float x) { info.setValue(static_cast<double>(x)); };
  switch (propertyID) {
    case P_ELEVATION:
      put(loc.fElevationM());
      break;
    case P_LATITUDE:
      put(loc.fLatDegrees());
      break;
    case P_LONGITUDE:
      put(loc.fLongDegrees());
      break;
    case P_WIND:
      put(loc.getWeather(wdtWind));
      break;
    case P_MAXT:
      put(loc.getWeather(wdtMaxT));
      break;
    case P_MINT:
      put(loc.getWeather(wdtMinT));
      break;
    case P_RADN:
      put(loc.getWeather(wdtRadn));
      break;
    case P_RAIN:
      put(loc.getWeather(wdtRain));
      break;
    case P_SNOW:
      put(loc.getWeather(wdtSnow));
      break;
    case P_AMP_TEMP:
    case P_AMP:
      put(loc.ANNTEMPAMP());
      break;
    case P_AVE_TEMP:
    case P_TAV:
      put(loc.ANNMEANTEMP());
      break;
    case P_DAYLENGTH:
      put(loc.fDaylength(true));
      break;
    case P_EO_DURN:
      // Day length in hours as minutes, e.g. 12 h gives 720.
      info.setValue(static_cast<double>(loc.fDaylength(true)) * 60.0);
      break;
    case P_EO:
      put(loc.fPotentialET(0.23f));
      break;
    case P_PRECIP:
      // Precipitation is rain and snow added together.
      put(loc.getWeather(wdtRain) + loc.getWeather(wdtSnow));
      break;
    case P_WEATHER: {
      // The weather record's members are numbered from 1, in this order: maxt, mint, rain, snow,
      // radn, vpd, wind.
      const float values[7] = {loc.getWeather(wdtMaxT), loc.getWeather(wdtMinT),
                               loc.getWeather(wdtRain), loc.getWeather(wdtSnow),
                               loc.getWeather(wdtRadn), loc.fVP_Deficit(),
                               loc.getWeather(wdtWind)};
      for (int i = 1; i <= 7; ++i) info.getMember(i)->setValue(static_cast<double>(values[i - 1]));
      break;
    }
    case P_EO_TIME:
      // Sunrise taken with noon at the middle of the day: 12 h of daylight gives (1 - 0.5) / 2 =
      // 0.25, "06:00", and 14 h gives about 0.2083, "05:00".
      info.setValue(hhmm((1.0 - loc.fDaylength(true) / 24.0) / 2.0));
      break;
    case P_VPD:
      put(loc.fVP_Deficit());
      break;
    case P_CO2_PPM:
      put(loc.fCO2_PPM());
      break;
    default:
      throw std::runtime_error("Invalid ID code in readProperty");
  }
}

bool TWeatherInstance::writeProperty(int propertyID, TTypedValue& value) {
  dropHeldReads();
  // Before a source is open, every write is passed to the base class.
  if (!FLocality) return TCropwellInstance::writeProperty(propertyID, value);
  TWeatherEditorValues& v = InitValues;
  auto setDay = [&](TWeatherData e) { FLocality->setWeather(e, value.asSingle()); };
  switch (propertyID) {
    case P_FILENAME:
      // A new file name reopens with no locality name, so a source with no kind given is then read
      // as a single locality file.
      openWeatherSource(value.asString(), "");
      break;
    case P_LOCALITY:
      // A new locality name reopens the file already named.
      openWeatherSource(v.FileName, value.asString());
      break;
    case P_WIND:
      setDay(wdtWind);
      break;
    case P_MAXT:
      setDay(wdtMaxT);
      break;
    case P_MINT:
      setDay(wdtMinT);
      break;
    case P_RADN:
      setDay(wdtRadn);
      break;
    case P_RAIN:
      setDay(wdtRain);
      break;
    case P_SNOW:
      setDay(wdtSnow);
      break;
    case P_CO2_COEFFS:
      // Members missing from the written array become zero, unlike the init value, which keeps
      // earlier coefficients.
      for (int i = 1; i <= 6; ++i)
        v.fCO2Coeffs[static_cast<size_t>(i - 1)] =
            i <= value.memberCount() ? value.getMember(i)->asSingle() : 0.0f;
      FLocality->setCO2Trajectory(v.fCO2Coeffs);
      break;
    case P_CO2_PPM:
      // A written concentration becomes a constant trajectory: only the first coefficient is kept.
      v.fCO2Coeffs = {value.asSingle(), 0, 0, 0, 0, 0};
      FLocality->setCO2Trajectory(v.fCO2Coeffs);
      break;
    default:
      return TCropwellInstance::writeProperty(propertyID, value);
  }
  // A re-opening has published the day itself, or has already reported its failure.
  const bool reopened = propertyID == P_FILENAME || propertyID == P_LOCALITY;
  // Other writes republish the day so subscribers see the changed value, but only once the clock
  // has a day.
  if (!reopened && FLocality && timeStep().Start().getDay() != 0) {
    try {
      publishNewMet();
    } catch (const std::exception& e) {
      sendError(e.what(), true);
    }
  }
  return true;
}

}  // namespace vdn
