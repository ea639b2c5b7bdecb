/*
 * Keeps the user's settings in an ini file inside a working folder: every typed getter and setter
 * maps to one section and key, with the default applied when the key is missing. The constructor
 * makes the folder, opens the file and loads the recent-file history; any failure there becomes a
 * runtime_error naming the ini file. The history lives in FHistory: AddHistory updates it and
 * writes its keys at once, and the destructor rewrites the whole Menu section from it. Date-times
 * are stored as 19-character stamp text and checked for that shape when read back.
 */
#include "gui/nvsession.h"

#include "components/output/outproducer.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/os/registry/inifile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace vdn {

const char* const TNVSession::defaultTextEditor = "xdg-open";
const char* const TNVSession::defaultOstraPath = "/opt/ostra";
// Used by CondorRequirements when the condor section has no requires key.
const char* const TNVSession::defaultCondorRequirements =
    "(OpSys == \"LINUX\") && (Arch == \"X86_64\")";

namespace {

// The section that holds most of the settings.
const char* const DEF = "default";

// An empty path stays empty rather than becoming "/".
std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

// The default working folder is a Verdane folder inside the user's personal files folder.
TNVSession::TNVSession(const std::string& iniFileName)
    : TNVSession(iniFileName,
                 TOSInterface::AppendPathDelim(TOSInterface::getPersonalFilesDir()) + "Verdane/") {}

TNVSession::TNVSession(const std::string& iniFileName, const std::string& workingFolder)
    : FWorkingPath(withSlash(workingFolder)) {
  // One level only: the documents folder itself is the user's.
  if (::mkdir(FWorkingPath.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error("Cannot open " + iniFileName);
  // A failure to open the ini file or to read the history is rethrown with the same message, and
  // the original exception text is dropped.
  try {
    FIniFile = std::make_unique<TIniFile>(FWorkingPath + iniFileName);
    readHistory();
  } catch (const std::exception&) {
    throw std::runtime_error("Cannot open " + iniFileName);
  }
}

TNVSession::~TNVSession() {
  try {
    // No exception leaves the destructor.
    writeHistory();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses only the history.
  }
}

const std::string& TNVSession::fileName() const { return FIniFile->fileName(); }

// -- key access -------------------------------------------------------------------------------

std::string TNVSession::readString(const std::string& section, const std::string& key,
                                   const std::string& def) const {
  return FIniFile->readString(section, key, def);
}

int TNVSession::readInteger(const std::string& section, const std::string& key, int def) const {
  return FIniFile->readInteger(section, key, def);
}

bool TNVSession::readBool(const std::string& section, const std::string& key, bool def) const {
  return FIniFile->readBool(section, key, def);
}

// Only a stored 1 reads as true, with the default mapped to 1 or 0 first; a stored 2 reads as
// false.
bool TNVSession::readIsOne(const std::string& section, const std::string& key, bool def) const {
  return FIniFile->readInteger(section, key, def ? 1 : 0) == 1;
}

double TNVSession::readDateTime(const std::string& section, const std::string& key,
                                double def) const {
  const std::string text = FIniFile->readString(section, key, "");
  // Only the shape "YYYY-MM-DD hh:mm:ss" is accepted, for example "2010-05-01 12:00:00"; any other
  // length or separator gives the default.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return def;
  const double t = stampTextToDateTime(text);
  // The stamp reader gives 0 for what is no date-time; 30 December 1899 itself is 0 anyway.
  return t == 0 && text != "1899-12-30 00:00:00" ? def : t;
}

void TNVSession::writeString(const std::string& section, const std::string& key,
                             const std::string& value) {
  FIniFile->writeString(section, key, value);
}

void TNVSession::writeInteger(const std::string& section, const std::string& key, int value) {
  FIniFile->writeInteger(section, key, value);
}

void TNVSession::writeBool(const std::string& section, const std::string& key, bool value) {
  FIniFile->writeBool(section, key, value);
}

void TNVSession::writeDateTime(const std::string& section, const std::string& key, double value) {
  std::string text = dateTimeToStampText(value);
  // Positions 4 and 7 are forced to '-' on a 19-character stamp, so the text always passes
  // readDateTime's shape check whatever separator the stamp writer used.
  if (text.size() == 19) text[4] = text[7] = '-';
  FIniFile->writeString(section, key, text);
}

// -- history ----------------------------------------------------------------------------------

int TNVSession::FilesInHistory() const { return readInteger(DEF, "history_count", 5); }
// Changing the limit does not trim FHistory; GetHistoryList applies the new limit when it next
// reads.
void TNVSession::setFilesInHistory(int n) { writeInteger(DEF, "history_count", n); }

void TNVSession::readHistory() { GetHistoryList(); }

// Replaces FHistory with the Menu keys "0", "1" and so on, stopping at the first empty or missing
// key or at the limit: with a limit of 5 and keys 0 to 2 set, three entries are read; a limit of 0
// or less reads none.
const std::vector<std::string>& TNVSession::GetHistoryList() {
  FHistory.clear();
  const int most = FilesInHistory();
  for (int i = 0; static_cast<int>(FHistory.size()) < most; ++i) {
    std::string v = readString("Menu", std::to_string(i), "");
    if (v.empty()) break;
    FHistory.push_back(v);
  }
  return FHistory;
}

// A case-insensitive duplicate is moved to the front, with the new spelling kept; otherwise a full
// list loses its last entry. With A, B, C and a limit of 3, adding "b" gives b, A, C, and adding D
// gives D, A, B.
void TNVSession::AddHistory(const std::string& fileName) {
  if (!fileName.empty()) {
    const std::string key = asciiLowerCase(fileName);
    auto it = std::find_if(FHistory.begin(), FHistory.end(),
                           [&](const std::string& s) { return asciiLowerCase(s) == key; });
    if (it != FHistory.end()) {
      FHistory.erase(it);
    } else if (!FHistory.empty() && static_cast<int>(FHistory.size()) >= FilesInHistory()) {
      FHistory.pop_back();
    }
    FHistory.insert(FHistory.begin(), fileName);
  }
  // Runs for an empty name too, rewriting the current keys unchanged.
  for (std::size_t i = 0; i < FHistory.size(); ++i) {
    if (!FHistory[i].empty()) writeString("Menu", std::to_string(i), FHistory[i]);
  }
}

void TNVSession::writeHistory() {
  // The section is erased first, so keys beyond the current list do not survive.
  FIniFile->eraseSection("Menu");
  for (std::size_t i = 0; i < FHistory.size(); ++i) {
    if (!FHistory[i].empty()) writeString("Menu", std::to_string(i), FHistory[i]);
  }
}

void TNVSession::saveStringList(const std::string& section, const std::vector<std::string>& vars) {
  FIniFile->eraseSection(section);
  // Unlike the history, empty strings are written too, so an empty entry keeps its place.
  for (std::size_t i = 0; i < vars.size(); ++i) writeString(section, std::to_string(i), vars[i]);
}

void TNVSession::readStringList(const std::string& section, std::vector<std::string>& vars) const {
  vars.clear();
  for (int i = 0;; ++i) {
    // "_none_" marks a missing key, so a stored value that is exactly "_none_" ends the list
    // early.
    std::string v = readString(section, std::to_string(i), "_none_");
    if (v == "_none_") break;
    vars.push_back(v);
  }
}

// -- windows ----------------------------------------------------------------------------------

bool TNVSession::ReportIndexRestore(const std::string& section) const {
  return readBool(section, "showingindex", true);
}
void TNVSession::ReportIndexShowing(const std::string& section, bool showing) {
  writeBool(section, "showingindex", showing);
}

void TNVSession::SavePlacement(const std::string& section, const TWindowPlacement& p) {
  // All nine fields are written each time.
  writeInteger(section, "showcmd", p.showCmd);
  writeInteger(section, "minx", p.minX);
  writeInteger(section, "miny", p.minY);
  writeInteger(section, "maxx", p.maxX);
  writeInteger(section, "maxy", p.maxY);
  writeInteger(section, "top", p.top);
  writeInteger(section, "left", p.left);
  writeInteger(section, "bottom", p.bottom);
  writeInteger(section, "right", p.right);
}

TWindowPlacement TNVSession::RestorePlacement(const std::string& section, int screenWidth,
                                              int screenHeight) const {
  TWindowPlacement p;
  p.showCmd = readInteger(section, "showcmd", 1);
  p.minX = readInteger(section, "minx", -1);
  p.minY = readInteger(section, "miny", -1);
  p.maxX = readInteger(section, "maxx", 0);
  p.maxY = readInteger(section, "maxy", 0);
  p.top = readInteger(section, "top", screenHeight / 8);
  p.left = readInteger(section, "left", screenWidth / 8);
  // Missing bottom and right follow the top and left in use: on 1920 by 1080, left 240, top 135,
  // right 1680 and bottom 945; a stored top of 100 with no bottom gives bottom 700.
  p.bottom = readInteger(section, "bottom", 7 * p.top);
  p.right = readInteger(section, "right", 7 * p.left);
  return p;
}

// These getters read with readIsOne, so only a stored 1 counts as on.
bool TNVSession::ManagerLogging() const { return readIsOne("Manager", "logging", false); }
void TNVSession::SetManagerLogging(bool on) { writeBool("Manager", "logging", on); }
bool TNVSession::ShowEmptyBranches() const { return readIsOne("OutputTree", "showall", false); }
void TNVSession::SaveShowEmptyBranches(bool on) { writeBool("OutputTree", "showall", on); }
bool TNVSession::getShowInitColumn(int column) const {
  return readBool("InitColumn", "show" + std::to_string(column), true);
}
void TNVSession::setShowInitColumn(int column, bool show) {
  writeBool("InitColumn", "show" + std::to_string(column), show);
}

// -- new simulations ---------------------------------------------------------------------------

bool TNVSession::getAddManager() const { return readIsOne("newsim", "addmanager", true); }
void TNVSession::setAddManager(bool on) { writeBool("newsim", "addmanager", on); }
bool TNVSession::getAddOutput() const { return readIsOne("newsim", "addoutput", true); }
void TNVSession::setAddOutput(bool on) { writeBool("newsim", "addoutput", on); }
std::string TNVSession::OstraPath() const { return readString(DEF, "ostrapath", defaultOstraPath); }
void TNVSession::setOstraPath(const std::string& path) { writeString(DEF, "ostrapath", path); }
std::string TNVSession::getDefaultTab() const { return readString(DEF, "modelstab", "Standard"); }
void TNVSession::setDefaultTab(const std::string& tab) { writeString(DEF, "modelstab", tab); }

// -- results dialog ----------------------------------------------------------------------------

int TNVSession::DlgChrtWidth() const { return readInteger(DEF, "dlgchrtwidth", 606); }
void TNVSession::setDlgChrtWidth(int v) { writeInteger(DEF, "dlgchrtwidth", v); }
int TNVSession::DlgChrtHeight() const { return readInteger(DEF, "dlgchrtheight", 450); }
void TNVSession::setDlgChrtHeight(int v) { writeInteger(DEF, "dlgchrtheight", v); }
int TNVSession::DlgChrtTreeWidth() const { return readInteger(DEF, "dlgchrttreew", 200); }
void TNVSession::setDlgChrtTreeWidth(int v) { writeInteger(DEF, "dlgchrttreew", v); }

// -- simulation window -------------------------------------------------------------------------

std::string TNVSession::getLastSavePath() const {
  // Falls back to the working folder.
  return readString(DEF, "lastsavepath", FWorkingPath);
}
void TNVSession::setLastSavePath(const std::string& path) {
  writeString(DEF, "lastsavepath", path);
}
std::string TNVSession::DefErrorFilePath() const {
  return readString(DEF, "errorfilepath", FWorkingPath + "error.log");
}
void TNVSession::setDefErrorFilePath(const std::string& path) {
  writeString(DEF, "errorfilepath", path);
}
std::string TNVSession::DefLogFilePath() const {
  return readString(DEF, "logfilepath", FWorkingPath + "trace.log");
}
void TNVSession::setDefLogFilePath(const std::string& path) {
  writeString(DEF, "logfilepath", path);
}
bool TNVSession::ShowRunErrorLog() const { return readBool(DEF, "showerrorlog", true); }
void TNVSession::setShowRunErrorLog(bool on) { writeBool(DEF, "showerrorlog", on); }
bool TNVSession::TraceMsgDetails() const { return readBool(DEF, "showmsgdetails", true); }
void TNVSession::setTraceMsgDetails(bool on) { writeBool(DEF, "showmsgdetails", on); }
bool TNVSession::TraceCompNames() const { return readBool(DEF, "showtracenames", true); }
void TNVSession::setTraceCompNames(bool on) { writeBool(DEF, "showtracenames", on); }
bool TNVSession::TraceConnect() const { return readBool(DEF, "showconnect", true); }
void TNVSession::setTraceConnect(bool on) { writeBool(DEF, "showconnect", on); }
bool TNVSession::TraceTimes() const { return readBool(DEF, "showtracetimes", true); }
void TNVSession::setTraceTimes(bool on) { writeBool(DEF, "showtracetimes", on); }
double TNVSession::TraceStart() const { return readDateTime(DEF, "starttrace", 0); }
void TNVSession::setTraceStart(double t) { writeDateTime(DEF, "starttrace", t); }
double TNVSession::TraceEnd() const { return readDateTime(DEF, "endtrace", 0); }
void TNVSession::setTraceEnd(double t) { writeDateTime(DEF, "endtrace", t); }
int TNVSession::LastUsedTab() const { return readInteger(DEF, "lasttabindex", 0); }
void TNVSession::setLastUsedTab(int v) { writeInteger(DEF, "lasttabindex", v); }
std::string TNVSession::getTextEditor() const {
  // viewSDML falls back to its own dialog only when this returns an empty string.
  return readString(DEF, "editorpath", defaultTextEditor);
}
void TNVSession::setTextEditor(const std::string& path) { writeString(DEF, "editorpath", path); }
bool TNVSession::getShowPubEventInits() const { return readBool(DEF, "showpubevents", false); }
void TNVSession::setShowPubEventInits(bool on) { writeBool(DEF, "showpubevents", on); }
bool TNVSession::getShowDrivingInits() const { return readBool(DEF, "showdriving", false); }
void TNVSession::setShowDrivingInits(bool on) { writeBool(DEF, "showdriving", on); }
bool TNVSession::getShowSubEventInits() const { return readBool(DEF, "showsubevents", false); }
void TNVSession::setShowSubEventInits(bool on) { writeBool(DEF, "showsubevents", on); }

// -- repositories, cluster runs, runs ------------------------------------------------------------

std::string TNVSession::StdReposFilename() const {
  std::string prog;
  try {
    // If the program folder cannot be found, the exception is ignored and the default becomes the
    // bare name stdrepos.vdr.
    prog = TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr));
  } catch (const std::exception&) {
  }
  return readString(DEF, "repository", prog + "stdrepos.vdr");
}
void TNVSession::setStdReposFilename(const std::string& path) {
  writeString(DEF, "repository", path);
}
std::string TNVSession::CustomReposFilename() const {
  // Kept in its own custom section, with the default in the working folder.
  return readString("custom", "repository", FWorkingPath + "custom_repos.vdr");
}
void TNVSession::setCustomReposFilename(const std::string& path) {
  writeString("custom", "repository", path);
}
std::string TNVSession::CondorRequirements() const {
  return readString("condor", "requires", defaultCondorRequirements);
}
void TNVSession::setCondorRequirements(const std::string& text) {
  writeString("condor", "requires", text);
}
bool TNVSession::CondorRunAnalysis() const { return readBool("condor", "runanalysis", true); }
void TNVSession::setCondorRunAnalysis(bool on) { writeBool("condor", "runanalysis", on); }
int TNVSession::ReposWinHeight() const { return readInteger(DEF, "reposheight", 0); }
void TNVSession::setReposWinHeight(int v) { writeInteger(DEF, "reposheight", v); }
int TNVSession::MaxSimsInMemory() const { return readInteger(DEF, "sims_in_memory", 10); }
void TNVSession::setMaxSimsInMemory(int n) { writeInteger(DEF, "sims_in_memory", n); }
std::string TNVSession::DefaultDBPassword() const {
  return readString(DEF, "dbpassword", defaultDatabasePassword());
}
void TNVSession::setDefaultDBPassword(const std::string& password) {
  writeString(DEF, "dbpassword", password);
}

// -- report configuration dialog ------------------------------------------------------------------

int TNVSession::getReportColWidth(int column) const {
  // 0 is returned for a column with no stored width.
  return readInteger("report", "column" + std::to_string(column), 0);
}
void TNVSession::setReportColWidth(int column, int width) {
  writeInteger("report", "column" + std::to_string(column), width);
}
int TNVSession::ReportDlgHeight() const { return readInteger("report", "dlg_height", 0); }
void TNVSession::setReportDlgHeight(int v) { writeInteger("report", "dlg_height", v); }
int TNVSession::ReportDlgWidth() const { return readInteger("report", "dlg_width", 0); }
void TNVSession::setReportDlgWidth(int v) { writeInteger("report", "dlg_width", v); }

}  // namespace vdn
