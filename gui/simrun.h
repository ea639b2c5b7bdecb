// Runs of a simulation window's document: a single run or one run per treatment, through the
// document's run list and the engine bound in this process. No window toolkit: the window
// drives `tick()` from its 200 ms timer and shows what the runner tells its view.
//
// Also here: where run files may be written (`writablePath`, `canWriteFolder`), the process's
// captured standard output ("Verdane.out"), and the Errors tab's text.
#pragma once

#include "gui/runpaths.h"
#include "reports/outputsdb.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TProcessInst;

// The Logging tab's settings as the runner needs them.
struct TRunLogging {
  bool errorLog = true;
  std::string errorFile = "error.log";
  bool traceLog = false;
  std::string traceFile = "trace.log";
  bool traceComp = false, traceMsg = false, traceConnect = false, traceTimes = false;
  bool traceStartOn = false, traceEndOn = false;
  double traceStartDate = 0, traceEndDate = 0;  // date-times
};

// What the window shows of a run. Every call comes on the thread that calls the runner.
class TSimRunView {
 public:
  virtual ~TSimRunView() = default;
  virtual void setRunMode(bool running) = 0;
  virtual void setTimer(bool on) = 0;
  // The active run's percentage and the engine's date ("" when none yet, "starting").
  virtual void showGauge(int percent) = 0;
  virtual void showDate(const std::string& text) = 0;
  // The whole list's bar; visible only for analysis runs.
  virtual void showOverall(int percent, bool visible) = 0;
  // An error box with an OK button.
  virtual void errorBox(const std::string& text) = 0;
  virtual void beep() {}
  // The list is done: fill the Errors tab, bring it forward when `fatal`, open the result
  // unless `aborted`.
  virtual void listDone(bool fatal, bool aborted) = 0;
  // An analysis is being built (begin) or has been built: busy feedback meanwhile.
  virtual void buildingAnalysis(bool begin) { (void)begin; }
  // Yes/No before a run replaces what it did not write; without an answer nothing is replaced.
  virtual bool askReplace(const std::string& question) {
    (void)question;
    return false;
  }
};

// The process's standard output and error redirected into one file for the program's life.
class TCapturedOutput {
 public:
  TCapturedOutput() = default;
  ~TCapturedOutput();
  TCapturedOutput(const TCapturedOutput&) = delete;
  TCapturedOutput& operator=(const TCapturedOutput&) = delete;

  // Creates the file (mode 0600, refusing one that exists) and makes it descriptors 1 and 2.
  // False, with the handles as they were, when it cannot be made.
  bool open(const std::string& path);
  bool isOpen() const { return FFd >= 0; }
  const std::string& path() const { return FPath; }
  // Empties the file (before a run).
  void clear();
  // Copies the file over `target` when it is not empty; true when copied.
  bool copyTo(const std::string& target);
  // Restores the handles and closes the file, deleting it when empty.
  void close();

 private:
  int FFd = -1;
  int FSavedOut = -1, FSavedErr = -1;
  std::string FPath;
};

// Creating a fresh file in the folder works (O_EXCL on a new random name, removed again);
// nothing that was there is replaced or removed.
bool canWriteFolder(const std::string& folder);
// Where a log or database named `path` can be written: the path itself when its folder takes
// files and it is not a read-only file, else the temporary folder plus its name. A bare name
// goes beside the document (`docFile`, empty when unsaved) when possible. "\" counts as "/".
std::string writablePath(const std::string& path, const std::string& docFile,
                         const std::string& tempFolder);
// The folder writablePath sends what cannot be written where it is named: the user's results
// folder, kept after the program ends (userResultsFolder), else the private temporary folder.
std::string redirectFolder();
// The document's ".out" file: its path with the extension replaced.
std::string outFileOf(const std::string& docFile);
// The Errors tab's lines: the error log's lines when it exists, then, when the ".out" file
// exists, 51 "=" and its lines.
std::vector<std::string> errorsText(const std::string& errorLog, const std::string& outFile);
// Rounding to nearest, ties to even.
int roundEven(double x);
// The sequenced events (subscribed, without data) of the document's active components none of
// whose events is in the event sequence, as fully qualified names ("weather.update_weather"):
// such a component never does its work in a run. The sequencer's own step is not one of them.
std::vector<std::string> unsequencedEvents(const TCWSimulation& doc);
// The Errors tab's lines for them, empty when there are none.
std::vector<std::string> unsequencedEventsText(const std::vector<std::string>& events);

// What a run cannot do without: the library of every active component the document kept
// without one. The error text naming them; empty when there are none.
std::string missingLibrariesText(const TCWSimulation& doc);

// An output component's database as a run writes it.
struct TRunDatabase {
  std::string component;  // the component's full name
  std::string path;       // resolved as the run writes it
  bool local = true;      // a file of this machine (not a database on a server)
  bool sequenced = true;  // its update event is in the event sequence
  int outputs = 0;        // the variables it records
};
// The runs a database holds that are not this document's: those of another document file,
// and those of no file unless this window wrote the database.
std::vector<TStoredRun> foreignRuns(const std::vector<TStoredRun>& stored,
                                    const std::string& docFile, bool writtenHere);
// The question before a run replaces them.
std::string replaceRunsQuestion(const std::string& db, const std::vector<TStoredRun>& runs);
// The Errors tab's line for an output that wrote no row in a run that ended well: its update
// event was left out of the sequence, or its database holds no row of the run.
std::string noRowsText(const TRunDatabase& db, int runId);

// One factor of a run's result set: the factor's component name, its level's name and the
// level's position in its factor (1-based).
struct TRunFactorLevel {
  std::string factor;
  std::string levelName;
  int levelIndex = 0;
};
std::vector<TRunFactorLevel> runFactorLevels(const TCWSimulation& doc, const TProcessInst& run);

class TSimRunner {
 public:
  TSimRunner(TCWSimulation& doc, TSimRunView& view);

  // Settings from the window and the program; the file name is the document's ("" unsaved).
  void setDocumentFile(const std::string& file) { FDocFile = file; }
  void setLogging(TRunLogging* logging) { FLogging = logging; }
  void setMaxSimsInMemory(int n) { FMaxSims = n; }
  void setUseDotNet(bool on) { FUseDotNet = on; }
  void setProgramFolder(const std::string& dir) { FProgramFolder = dir; }
  void setTempFolder(const std::string& dir) { FTempFolder = dir; }
  void setCapture(TCapturedOutput* capture) { FCapture = capture; }

  // Run button (analysis false), run-analysis button (true) and F9 (false). During a run
  // this stops it like the stop button.
  void startRun(bool analysis);
  void stop();
  // One poll of the active run; the window calls it every 200 ms while the timer is on.
  void tick();

  // The logging settings into the document, file names made writable (and written back).
  void applyLogging();
  bool prepareForRun();
  void prepareOutputComponents();
  // The document's file and name into its output components ("cwsnam", "title").
  void stampOutputComponents();
  bool checkOutputPaths();
  bool checkInputPaths();
  // Refuses a run with a component kept without its library.
  bool checkLibraries();
  // Asks before a run replaces runs of another simulation in a database it writes.
  bool checkDatabases();
  // What the last list said beside the logs: outputs that wrote no row.
  const std::vector<std::string>& runNotes() const { return FRunNotes; }

  bool running() const { return FSimRunning; }
  bool aborted() const { return FSimAborted; }
  bool fatal() const { return FFatal; }
  TProcessInst* activeRun() const { return FActiveProc; }
  // Where the last run's logs went (the Logging tab's names resolved when it started); the
  // document and the tab keep the names as the user gave them.
  const std::string& runErrorFile() const { return FRunErrorFile; }
  const std::string& runTraceFile() const { return FRunTraceFile; }

 private:
  bool runSingle();
  bool runAnalysis();
  bool startAt(TProcessInst* run);
  void endList();
  std::vector<TDXLComponent*> componentsWithProperties(bool (*test)(const TDXLComponent*)) const;

  TCWSimulation& FDoc;
  TSimRunView& FView;
  TRunLogging* FLogging = nullptr;
  TCapturedOutput* FCapture = nullptr;
  std::string FDocFile, FProgramFolder, FTempFolder;
  int FMaxSims = 10;
  bool FUseDotNet = false;
  bool FAnalysis = false;
  TProcessInst* FActiveProc = nullptr;
  bool FSimRunning = false, FSimAborted = false, FFatal = false;
  std::string FRunErrorFile, FRunTraceFile;
  std::vector<TRunDatabase> FRunDatabases;
  std::vector<std::string> FWrittenDatabases;
  std::vector<std::string> FRunNotes;
  void collectDatabases();
  void checkRowsWritten();
};

}  // namespace vdn
