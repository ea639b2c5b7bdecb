// A batch set: a list of simulation documents that are checked, then run one after another, each
// with all of its treatments, through the engine inside this process. The file (*.vdl, older
// *.cwb) holds one document path a line and nothing else.
//
// No window toolkit: the questions, messages and pending window events go through a host the
// batch window provides; the window's 200 ms timer calls tick().
#pragma once

#include "core/modelreg.h"

#include <cstddef>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TProcessInst;

enum class TBatchStatus { batchIdle, batchOpening, batchChecking, batchRunning };

// Reading or writing the batch-set file failed: "Error reading " / "Error writing " + file name.
class TBatchFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TBatchEntry {
  std::string fileName;  // without folder
  std::string folder;    // with a trailing "/" (empty for an empty line of a file)
  std::string status;
  bool selected = false;
};

// What the batch asks of its window.
class TBatchHost {
 public:
  enum class TAnswer { Yes, No, Cancel };
  virtual ~TBatchHost() = default;
  // A Yes/No question, or Yes/No/Cancel when withCancel.
  virtual TAnswer ask(const std::string& text, bool withCancel) = 0;
  // An OK box.
  virtual void inform(const std::string& caption, const std::string& text) = 0;
  // Lets the window serve its events (a Stop button) during a check.
  virtual void processEvents() {}
  // An open simulation window holds the file with changes not saved.
  virtual bool simulationModified(const std::string& /*path*/) { return false; }
  virtual void saveSimulation(const std::string& /*path*/) {}
  // Opens the document in a simulation window.
  virtual void openSimulation(const std::string& /*path*/) {}
  // The status changed: controls to enable or disable, the timer to start or stop.
  virtual void statusChanged() {}
  // An entry's status word, the label or the gauge changed.
  virtual void entriesChanged() {}
};

// The longest line of a batch list taken as a path (the system's longest path).
inline constexpr std::size_t kMaxListPath = 4096;

class TBatchSet {
 public:
  explicit TBatchSet(TBatchHost& host);
  ~TBatchSet();
  TBatchSet(const TBatchSet&) = delete;
  TBatchSet& operator=(const TBatchSet&) = delete;

  // -- the list ---------------------------------------------------------------------------
  int SimCount() const { return static_cast<int>(FEntries.size()); }
  const TBatchEntry& entry(int index) const { return FEntries.at(static_cast<size_t>(index)); }
  void setSelected(int index, bool selected);
  int selectedCount() const;
  // The entry's folder with a trailing "/" ensured, then its file name; "" outside the list.
  std::string SimFileName(int index) const;
  // An entry for the fully expanded path ("\" read as "/"), at index (-1: at the end), reading
  // "Present" or "Missing".
  void InsertFileName(const std::string& fileName, int index = -1);
  void deleteSelected();
  // Moves the entry one place up (-1) or down (+1); false when it cannot move.
  bool moveEntry(int index, int delta);
  // Copies the entry's file byte for byte to dest (replacing a file there), adds the copy at the
  // end and opens it. Raises std::runtime_error naming the file that failed.
  void cloneEntry(int index, const std::string& dest);
  bool modified() const { return FBatchModified; }
  void setModified(bool m) { FBatchModified = m; }
  const std::string& FileName() const { return FFileName; }

  // -- the file ---------------------------------------------------------------------------
  // Empties the list and reads the file: UTF-8 when valid, else the 8-bit code page; a
  // byte-order mark dropped; CR LF, LF or CR line ends. Raises TBatchFileError("Error reading "
  // + file) when the file cannot be read; the list then holds what was read.
  void LoadFileList(const std::string& fileName);
  // Writes every entry's full path, one a line, UTF-8 with CR LF line ends. Raises
  // TBatchFileError("Error writing " + file) when it cannot be written (the list stays modified).
  void SaveFileList(const std::string& fileName);

  // The entry's document, read with the registered libraries and the entry's folder; nullptr
  // outside the list. Raises std::runtime_error when the file cannot be read or is no document.
  std::unique_ptr<TCWSimulation> CreateSimulation(int index) const;

  // -- commands ---------------------------------------------------------------------------
  // Opens every existing entry (all or the selected) in a simulation window; one message lists
  // the missing ones.
  void openSimulations(bool all);
  // Checks the documents (all or the selected); whether the caller may go on.
  bool checkSimulations(bool all, bool forRun);
  void checkSelected() { checkSimulations(false, false); }
  void checkAll() { checkSimulations(true, false); }
  void runSelected();
  // Starts at once when every entry reads "Checked", else asks whether to check first.
  void runAll();
  // Raises std::logic_error("Error generating batch run list!") when the count does not match.
  void startBatch(bool all);
  void skip() { FSkipFlag = true; }
  void stop() { FStopFlag = true; }

  // One step of the run: polls the active run, starts the next one when it has ended, ends the
  // batch when nothing is left. Returns whether the batch still runs.
  bool tick();

  // -- state ------------------------------------------------------------------------------
  TBatchStatus status() const { return FStatus; }
  const std::string& label() const { return FLabel; }
  int gauge() const { return FGauge; }
  bool gaugeVisible() const { return FStatus == TBatchStatus::batchRunning; }
  bool stopPending() const { return FStopFlag; }
  bool logErrors() const { return FLogErrors; }
  void setLogErrors(bool on) { FLogErrors = on; }
  int runningIndex() const { return FRunningIdx; }
  TCWSimulation* runningSimulation() const { return FRunningSim.get(); }
  const TProcessInst* activeRun() const { return FActiveProc; }

  // -- settings ---------------------------------------------------------------------------
  // Runs of an analysis kept as in-memory simulations (the rest as script files).
  void setSimsInMemory(int n) { FSimsInMemory = n; }
  // The installed component libraries documents are read with (borrowed; may be null).
  void setModelList(const TModelList* models) { FModels = models; }
  // Folder of the engine and the default components for every run; the library folder unless
  // set.
  void setProgramDir(const std::string& dir) { FProgramDir = dir; }

  // Where an entry's error log goes: its file name with the extension replaced by
  // "_error.log", in the document's folder when that is writable, else in the temp folder.
  static std::string errorLogPath(const std::string& documentPath);

 private:
  void setStatus(TBatchStatus s);
  void setEntryStatus(int index, const std::string& word);
  void setLabel(const std::string& text);
  bool pathPasses(const std::string& path, std::set<std::string>& seen) const;
  bool checkEntry(int index, std::set<std::string>& seen);
  void pollActiveRun();
  void startNextEntry();
  void startRun(int factorIdx);
  void endBatch();
  int runsOfRunningSim() const;

  TBatchHost& FHost;
  std::vector<TBatchEntry> FEntries;
  std::string FFileName;
  bool FBatchModified = false;
  std::unique_ptr<TCWSimulation> FRunningSim;
  bool FRunning = false;
  int FRunningIdx = -1;
  TBatchStatus FStatus = TBatchStatus::batchIdle;
  std::vector<int> FRunList;
  int FRunCount = 0;
  int FFactorIdx = 0;
  bool FStopFlag = false;
  bool FSkipFlag = false;
  bool FHadFailure = false;
  TProcessInst* FActiveProc = nullptr;
  double FCurrentDate = 0;
  std::string FLabel;
  int FGauge = 0;
  bool FLogErrors = true;
  int FSimsInMemory = 10;
  const TModelList* FModels = nullptr;
  std::string FProgramDir;
};

}  // namespace vdn
