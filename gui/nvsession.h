// The per-user settings of the Verdane program: one INI file in the user's working folder,
// read and written key by key; only the recent-files history is kept between calls.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TIniFile;

// A window's placement as the settings file keeps it: the show state, the minimized and
// maximized positions and the normal rectangle.
struct TWindowPlacement {
  int showCmd = 1;
  int minX = -1, minY = -1;
  int maxX = 0, maxY = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
};

class TNVSession {
 public:
  // The working folder is the user's documents folder + "/Verdane/", created (one level) when
  // missing. Raises std::runtime_error("Cannot open " + iniFileName) when the file cannot be read.
  explicit TNVSession(const std::string& iniFileName);
  // The same with the working folder given (it ends with "/" or gets one).
  TNVSession(const std::string& iniFileName, const std::string& workingFolder);
  // Writes the history list back as the whole "Menu" section.
  ~TNVSession();
  TNVSession(const TNVSession&) = delete;
  TNVSession& operator=(const TNVSession&) = delete;

  const std::string& WorkingPath() const { return FWorkingPath; }
  const std::string& fileName() const;

  // -- history -----------------------------------------------------------------------------
  int FilesInHistory() const;
  void setFilesInHistory(int n);
  void AddHistory(const std::string& fileName);
  const std::vector<std::string>& GetHistoryList();

  void saveStringList(const std::string& section, const std::vector<std::string>& vars);
  void readStringList(const std::string& section, std::vector<std::string>& vars) const;

  // -- windows -----------------------------------------------------------------------------
  bool ReportIndexRestore(const std::string& section) const;
  void ReportIndexShowing(const std::string& section, bool showing);
  void SavePlacement(const std::string& section, const TWindowPlacement& placement);
  // Missing keys: show state 1, minimized -1,-1, maximized 0,0, and the normal rectangle from
  // one eighth to seven eighths of the screen.
  TWindowPlacement RestorePlacement(const std::string& section, int screenWidth,
                                    int screenHeight) const;

  bool ManagerLogging() const;
  void SetManagerLogging(bool on);
  bool ShowEmptyBranches() const;
  void SaveShowEmptyBranches(bool on);
  bool getShowInitColumn(int column) const;
  void setShowInitColumn(int column, bool show);

  // -- new simulations ---------------------------------------------------------------------
  bool getAddManager() const;
  void setAddManager(bool on);
  bool getAddOutput() const;
  void setAddOutput(bool on);
  std::string OstraPath() const;
  void setOstraPath(const std::string& path);
  std::string getDefaultTab() const;
  void setDefaultTab(const std::string& tab);

  // -- results dialog ----------------------------------------------------------------------
  int DlgChrtWidth() const;
  void setDlgChrtWidth(int v);
  int DlgChrtHeight() const;
  void setDlgChrtHeight(int v);
  int DlgChrtTreeWidth() const;
  void setDlgChrtTreeWidth(int v);

  // -- simulation window -------------------------------------------------------------------
  std::string getLastSavePath() const;
  void setLastSavePath(const std::string& path);
  std::string DefErrorFilePath() const;
  void setDefErrorFilePath(const std::string& path);
  std::string DefLogFilePath() const;
  void setDefLogFilePath(const std::string& path);
  bool ShowRunErrorLog() const;
  void setShowRunErrorLog(bool on);
  bool TraceMsgDetails() const;
  void setTraceMsgDetails(bool on);
  bool TraceCompNames() const;
  void setTraceCompNames(bool on);
  bool TraceConnect() const;
  void setTraceConnect(bool on);
  bool TraceTimes() const;
  void setTraceTimes(bool on);
  // Date-times (days from 30 December 1899), stored as "yyyy-mm-dd hh:nn:ss".
  double TraceStart() const;
  void setTraceStart(double t);
  double TraceEnd() const;
  void setTraceEnd(double t);
  int LastUsedTab() const;
  void setLastUsedTab(int v);
  std::string getTextEditor() const;
  void setTextEditor(const std::string& path);
  bool getShowPubEventInits() const;
  void setShowPubEventInits(bool on);
  bool getShowDrivingInits() const;
  void setShowDrivingInits(bool on);
  bool getShowSubEventInits() const;
  void setShowSubEventInits(bool on);

  // -- repositories, cluster runs, runs ----------------------------------------------------
  std::string StdReposFilename() const;
  void setStdReposFilename(const std::string& path);
  std::string CustomReposFilename() const;
  void setCustomReposFilename(const std::string& path);
  std::string CondorRequirements() const;
  void setCondorRequirements(const std::string& text);
  bool CondorRunAnalysis() const;
  void setCondorRunAnalysis(bool on);
  int ReposWinHeight() const;
  void setReposWinHeight(int v);
  int MaxSimsInMemory() const;
  void setMaxSimsInMemory(int n);
  // The password a new outputs database on a server starts with (the output component's own
  // default unless set).
  std::string DefaultDBPassword() const;
  void setDefaultDBPassword(const std::string& password);

  // -- report configuration dialog ---------------------------------------------------------
  int getReportColWidth(int column) const;
  void setReportColWidth(int column, int width);
  int ReportDlgHeight() const;
  void setReportDlgHeight(int v);
  int ReportDlgWidth() const;
  void setReportDlgWidth(int v);

  // The defaults that hold on this system.
  static const char* const defaultTextEditor;  // "xdg-open"
  static const char* const defaultOstraPath;   // "/opt/ostra"
  static const char* const defaultCondorRequirements;

 private:
  void readHistory();
  void writeHistory();
  std::string readString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int readInteger(const std::string& section, const std::string& key, int def) const;
  bool readBool(const std::string& section, const std::string& key, bool def) const;
  bool readIsOne(const std::string& section, const std::string& key, bool def) const;
  double readDateTime(const std::string& section, const std::string& key, double def) const;
  void writeString(const std::string& section, const std::string& key, const std::string& value);
  void writeInteger(const std::string& section, const std::string& key, int value);
  void writeBool(const std::string& section, const std::string& key, bool value);
  void writeDateTime(const std::string& section, const std::string& key, double value);

  std::string FWorkingPath;
  std::unique_ptr<TIniFile> FIniFile;
  std::vector<std::string> FHistory;
};

}  // namespace vdn
