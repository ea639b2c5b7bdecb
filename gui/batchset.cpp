/*
 * Keeps the batch list of simulation documents and drives it through loading, saving, checking and
 * running, telling the host window of every change. Checking builds each document with
 * CreateSimulation and tests its output paths against one set of paths shared by the whole check,
 * so two entries writing the same file clash. startBatch only fills FRunList, in reverse order so
 * that pop_back yields the entries first to last. After that the host's timer must call tick again
 * and again: each tick polls the active run, then starts the document's next factor run or the
 * next entry, and calls endBatch once nothing runs.
 */
#include "gui/batchset.h"

#include "core/codepage.h"
#include "core/osinterface.h"
#include "core/proclist.h"
#include "core/stddate.h"
#include "core/stdstrng.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/runpaths.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {

namespace fs = std::filesystem;

namespace {

// The status word runAll and a check for a run take as already checked, so those entries are not
// checked again.
const char* const kChecked = "Checked";

// Leaves bytes untouched and returns false when the path is not a regular file, cannot be opened,
// or the stream goes bad while copying.
bool readBytes(const std::string& path, std::string& bytes) {
  std::error_code ec;
  // A pipe or a device would block or never end: only regular files are read.
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  bytes = ss.str();
  return true;
}

std::string slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Makes the path absolute against the current folder and normalises "." and ".." without touching
// the disk; when that fails, the slashed name is returned as given, and an empty name stays empty.
std::string expandedPath(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(slashed(name)), ec);
  if (ec) return slashed(name);
  return p.lexically_normal().string();
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

bool canWriteFolder(const std::string& folder) {
  // Needs both write and search permission for this process, not only that the folder exists.
  return isFolder(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// An output path as the component will use it: a bare name lands in the temp folder, any other
// path is taken from the current folder.
std::string outputPath(const std::string& value) {
  // For example "out.db" goes to the temp folder, while "sub\out.db" becomes the absolute form of
  // "sub/out.db".
  const std::string v = slashed(value);
  if (!v.empty() && v.find('/') == std::string::npos) return TOSInterface::getTempFilesDir() + v;
  return expandedPath(v);
}

}  // namespace

TBatchSet::TBatchSet(TBatchHost& host) : FHost(host) {}

TBatchSet::~TBatchSet() = default;

// -- the list ---------------------------------------------------------------------------------

void TBatchSet::setSelected(int index, bool selected) {
  // An index outside the list is ignored, and the host is not told of the change.
  if (index >= 0 && index < SimCount()) FEntries[static_cast<size_t>(index)].selected = selected;
}

int TBatchSet::selectedCount() const {
  return static_cast<int>(std::count_if(FEntries.begin(), FEntries.end(),
                                        [](const TBatchEntry& e) { return e.selected; }));
}

std::string TBatchSet::SimFileName(int index) const {
  if (index < 0 || index >= SimCount()) return "";
  const TBatchEntry& e = FEntries[static_cast<size_t>(index)];
  return TOSInterface::AppendPathDelim(e.folder) + e.fileName;
}

namespace {

// For "a\b.sim" read from "/home/x", fileName is "b.sim" and folder is "/home/x/a/". An empty name
// leaves both fields empty and reads "Missing".
TBatchEntry entryOf(const std::string& fileName) {
  TBatchEntry e;
  const std::string full = expandedPath(fileName);
  if (!full.empty()) {
    const fs::path p(full);
    e.fileName = p.filename().string();
    e.folder = TOSInterface::AppendPathDelim(p.parent_path().string());
  }
  std::error_code ec;
  // A default file_status has no type, so exists() is false for it and an empty name reads
  // "Missing".
  const fs::file_status st = full.empty() ? fs::file_status() : fs::status(full, ec);
  if (!fs::exists(st))
    e.status = "Missing";
  else if (!fs::is_regular_file(st))
    e.status = "Not a regular file";
  else
    e.status = "Present";
  return e;
}

}  // namespace

void TBatchSet::InsertFileName(const std::string& fileName, int index) {
  TBatchEntry e = entryOf(fileName);
  // Any index below 0 or past the end appends; an index equal to SimCount appends through insert.
  if (index < 0 || index > SimCount())
    FEntries.push_back(std::move(e));
  else
    FEntries.insert(FEntries.begin() + index, std::move(e));
  FBatchModified = true;
  FHost.entriesChanged();
}

void TBatchSet::deleteSelected() {
  const auto before = FEntries.size();
  FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                [](const TBatchEntry& e) { return e.selected; }),
                 FEntries.end());
  // The host is told even when nothing was selected; the list is marked modified only when its
  // length changed.
  if (FEntries.size() != before) FBatchModified = true;
  FHost.entriesChanged();
}

bool TBatchSet::moveEntry(int index, int delta) {
  const int to = index + delta;
  // A delta of 0 is refused. Index 2 with delta -1 moves the entry to index 1.
  if (index < 0 || index >= SimCount() || to < 0 || to >= SimCount() || delta == 0) return false;
  TBatchEntry e = std::move(FEntries[static_cast<size_t>(index)]);
  FEntries.erase(FEntries.begin() + index);
  FEntries.insert(FEntries.begin() + to, std::move(e));
  // Afterwards only the moved entry is selected, so a repeated move keeps following it.
  for (int i = 0; i < SimCount(); ++i) FEntries[static_cast<size_t>(i)].selected = i == to;
  FBatchModified = true;
  FHost.entriesChanged();
  return true;
}

void TBatchSet::cloneEntry(int index, const std::string& dest) {
  const std::string src = SimFileName(index);
  if (src.empty()) return;
  std::error_code ec;
  // dest is used as given, relative to the current folder; the entry added after it holds its
  // expanded path.
  fs::copy_file(src, dest, fs::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error("Cannot copy " + src + " to " + dest + ": " + ec.message());
  InsertFileName(dest, -1);
  // SimCount() - 1 is the copy just appended.
  FHost.openSimulation(SimFileName(SimCount() - 1));
}

// -- the file ---------------------------------------------------------------------------------

void TBatchSet::LoadFileList(const std::string& fileName) {
  // Cleared first: a file that cannot be read leaves an empty list with no file name.
  FEntries.clear();
  FFileName.clear();
  std::string bytes;
  if (!readBytes(fileName, bytes)) {
    FHost.entriesChanged();
    throw TBatchFileError("Error reading " + fileName);
  }
  const std::string text = textFromBytes(bytes, true);
  // Entries are gathered first and shown once: one refresh per line made loading quadratic.
  std::vector<TBatchEntry> entries;
  std::size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    ++line;
    // Each CR or LF ends a line, and a CR LF pair counts once. "a\r\n\r\nb" gives the entries "a",
    // "" and "b"; a final line end adds no empty entry, because the loop stops when pos reaches
    // the end.
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    if (end - pos > kMaxListPath) {
      // The lines before stay, as after a read error.
      FEntries = std::move(entries);
      FHost.entriesChanged();
      throw TBatchFileError("Line " + std::to_string(line) + " of " + fileName + " is " +
                            std::to_string(end - pos) +
                            " characters long, longer than a path can be");
    }
    entries.push_back(entryOf(text.substr(pos, end - pos)));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;
  }
  FEntries = std::move(entries);
  FFileName = fileName;
  FBatchModified = false;
  // Only the first entry starts selected.
  for (size_t i = 0; i < FEntries.size(); ++i) FEntries[i].selected = i == 0;
  FHost.entriesChanged();
}

void TBatchSet::SaveFileList(const std::string& fileName) {
  std::string text;
  for (int i = 0; i < SimCount(); ++i) {
    // An empty line of a loaded file stays an empty line.
    if (!FEntries[static_cast<size_t>(i)].fileName.empty()) text += SimFileName(i);
    text += "\r\n";
  }
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checked after close so that a failed open, write or close all raise; on failure the old file
  // name and the modified flag stay.
  if (!out) throw TBatchFileError("Error writing " + fileName);
  FFileName = fileName;
  FBatchModified = false;
}

std::unique_ptr<TCWSimulation> TBatchSet::CreateSimulation(int index) const {
  if (index < 0 || index >= SimCount()) return nullptr;
  const std::string path = SimFileName(index);
  std::string bytes;
  if (!readBytes(path, bytes)) throw std::runtime_error("Cannot read the simulation file " + path);
  auto sim = std::make_unique<TCWSimulation>();
  if (!FProgramDir.empty()) sim->setProgramDir(FProgramDir);
  sim->setWarnDLLUpdates(false);
  TModelList none;
  // With no model list set, an empty one is passed for this call.
  if (!sim->createSimulation(documentTextFromBytes(bytes), FModels ? FModels : &none,
                             FEntries[static_cast<size_t>(index)].folder))
    throw std::runtime_error("The simulation file " + path + " does not contain well-formed XML");
  return sim;
}

std::string TBatchSet::errorLogPath(const std::string& documentPath) {
  const fs::path doc(documentPath);
  // "/d/run.sim" gives "/d/run_error.log"; a bare "run.sim" has no parent folder, so its log goes
  // to the temp folder.
  const std::string name = doc.stem().string() + "_error.log";
  const std::string folder = doc.parent_path().string();
  if (canWriteFolder(folder)) return TOSInterface::AppendPathDelim(folder) + name;
  return TOSInterface::getTempFilesDir() + name;
}

// -- state helpers ----------------------------------------------------------------------------

void TBatchSet::setStatus(TBatchStatus s) {
  FStatus = s;
  FHost.statusChanged();
}

void TBatchSet::setEntryStatus(int index, const std::string& word) {
  if (index < 0 || index >= SimCount()) return;
  FEntries[static_cast<size_t>(index)].status = word;
  FHost.entriesChanged();
}

void TBatchSet::setLabel(const std::string& text) {
  FLabel = text;
  FHost.entriesChanged();
}

// -- opening and checking ---------------------------------------------------------------------

void TBatchSet::openSimulations(bool all) {
  // Holds "opening" while the windows open, so the host can disable its controls meanwhile.
  setStatus(TBatchStatus::batchOpening);
  std::vector<std::string> missing;
  for (int i = 0; i < SimCount(); ++i) {
    if (!all && !FEntries[static_cast<size_t>(i)].selected) continue;
    const std::string path = SimFileName(i);
    if (TOSInterface::fileExists(path)) {
      FHost.openSimulation(path);
    } else {
      setEntryStatus(i, "Missing");
      missing.push_back(path);
    }
  }
  setStatus(TBatchStatus::batchIdle);
  if (!missing.empty()) {
    std::string text = "The following does not exist\r";
    for (const std::string& m : missing) text += m + "\r";
    FHost.inform("Some files not found.", text);
  }
}

// Fails an empty path, a path whose folder does not exist, or a path already seen in this check.
// The comparison ignores ASCII case, so "/D/Out.db" after "/d/out.db" fails.
bool TBatchSet::pathPasses(const std::string& path, std::set<std::string>& seen) const {
  const std::string folder = fs::path(path).parent_path().string();
  if (path.empty() || !isFolder(folder)) return false;
  return seen.insert(asciiLowerCase(path)).second;
}

// One entry: true when it has no problem ("Checked", or a document that could not be read,
// which the caller counts apart).
bool TBatchSet::checkEntry(int index, std::set<std::string>& seen) {
  const std::string path = SimFileName(index);
  if (!TOSInterface::fileExists(path)) {
    setEntryStatus(index, "Missing");
    return false;
  }
  std::unique_ptr<TCWSimulation> doc;
  try {
    // Any exception here shows as "Load failure", the same as a null document.
    doc = CreateSimulation(index);
  } catch (const std::exception&) {
    doc.reset();
  }
  if (!doc) {
    setEntryStatus(index, "Load failure");
    return false;
  }
  bool passed = true;
  // Database outputs are checked before text outputs, in that order.
  for (const auto& [cls, init, word] : {std::tuple{"output", "dbname", "Outfile error ("},
                                        {"TextOut", "filename", "TextOut error ("}}) {
    if (!passed) break;  // text outputs only once every database passed
    TArrDXLComp comps;
    doc->getCompsByClassName(cls, comps);
    for (TDXLComponent* c : comps) {
      // A bare database name is checked where a run will write it, beside the document.
      const std::string value = c->getInitStringByName(init);
      const bool bare = !value.empty() && slashed(value).find('/') == std::string::npos;
      // Only a bare database name is placed beside the document; every other value goes through
      // outputPath.
      const std::string p = std::string_view(init) == "dbname" && bare
                                ? outputDatabasePath(value, path, redirectFolder())
                                : outputPath(value);
      // After the first failure every further component fails too, naming its own path.
      if (passed && pathPasses(p, seen)) continue;
      passed = false;
      setEntryStatus(index, std::string(word) + p + ")");
    }
  }
  if (passed) setEntryStatus(index, kChecked);
  return passed;
}

bool TBatchSet::checkSimulations(bool all, bool forRun) {
  setStatus(TBatchStatus::batchChecking);
  FStopFlag = false;
  bool result = true;
  bool problems = false;
  std::set<std::string> seen;
  // m is the number the label counts to; n counts only the entries actually visited.
  const int m = all ? SimCount() : selectedCount();
  int n = 0;
  for (int i = 0; i < SimCount(); ++i) {
    // Lets a Stop button set FStopFlag between entries.
    FHost.processEvents();
    if (FStopFlag) {
      result = false;
      break;
    }
    TBatchEntry& e = FEntries[static_cast<size_t>(i)];
    if (!all && !e.selected) {
      // Unselected entries drop any earlier word such as "Checked" back to "Present" or "Missing".
      setEntryStatus(i, TOSInterface::fileExists(SimFileName(i)) ? "Present" : "Missing");
      continue;
    }
    ++n;
    setLabel("  Checking " + std::to_string(n) + " of " + std::to_string(m));
    // A check for a run skips entries already checked, though they still count in the label.
    if (forRun && e.status == kChecked) continue;
    setEntryStatus(i, "Checking...");
    const std::string path = SimFileName(i);
    if (FHost.simulationModified(path)) {
      const TBatchHost::TAnswer a =
          FHost.ask("You have made changes to the simulation in \r" + path + "\r" +
                        " Would you like to save those changes now?",
                    true);
      // Cancel ends the whole check with false; entries after this one keep their old status.
      if (a == TBatchHost::TAnswer::Cancel) {
        result = false;
        break;
      }
      if (a == TBatchHost::TAnswer::Yes) FHost.saveSimulation(path);
    }
    if (!checkEntry(i, seen)) problems = true;
  }
  // A stopped or cancelled check asks nothing more.
  if (problems && result) {
    if (forRun) {
      // Only a check for a run turns problems into false, and then only when the user does not
      // answer Yes; a plain check still returns true.
      result = FHost.ask(
                   "Some problems were detected when checking the files. Do you want to "
                   "continue anyway?",
                   true) == TBatchHost::TAnswer::Yes;
    } else {
      FHost.inform("Not all valid.", "Some problems were detected. Check the \"status\" column.");
    }
  }
  // Cleared so that a Stop pressed during the check does not end the run that may follow.
  FStopFlag = false;
  setLabel("");
  setStatus(TBatchStatus::batchIdle);
  return result;
}

// -- starting ---------------------------------------------------------------------------------

void TBatchSet::runSelected() {
  if (FStatus != TBatchStatus::batchIdle || selectedCount() == 0) return;
  if (checkSimulations(false, true)) startBatch(false);
}

void TBatchSet::runAll() {
  if (FStatus != TBatchStatus::batchIdle || FEntries.empty()) return;
  const bool allChecked = std::all_of(FEntries.begin(), FEntries.end(),
                                      [](const TBatchEntry& e) { return e.status == kChecked; });
  if (allChecked) {
    startBatch(true);
    return;
  }
  // Asked without Cancel: No starts every entry unchecked.
  if (FHost.ask("Do you want to check your simulations before starting the run?", false) ==
      TBatchHost::TAnswer::Yes) {
    if (checkSimulations(true, true)) startBatch(true);
  } else {
    startBatch(true);
  }
}

void TBatchSet::startBatch(bool all) {
  FRunCount = all ? SimCount() : selectedCount();
  FRunList.clear();
  // With entries 0 to 3 and 1 and 3 selected, FRunList becomes {3, 1}, and back() gives 1 first.
  for (int i = SimCount() - 1; i >= 0; --i)
    if (all || FEntries[static_cast<size_t>(i)].selected) FRunList.push_back(i);
  if (static_cast<int>(FRunList.size()) != FRunCount)
    throw std::logic_error("Error generating batch run list!");
  FHadFailure = false;
  // With no run running and none active, the first tick goes straight to startNextEntry.
  FRunning = false;
  FStopFlag = false;
  FSkipFlag = false;
  FActiveProc = nullptr;
  FGauge = 0;
  FLabel.clear();
  setStatus(TBatchStatus::batchRunning);
}

// -- the timer step ---------------------------------------------------------------------------

int TBatchSet::runsOfRunningSim() const {
  return FRunningSim ? FRunningSim->ProcessList().count() : 0;
}

void TBatchSet::pollActiveRun() {
  // Skip ends only the current run, since its flag is cleared here; stop stays set so that tick
  // starts nothing more.
  TDXLSimulation* sim = FActiveProc->Simulation.get();
  if (sim && (FStopFlag || FSkipFlag)) {
    FSkipFlag = false;
    sim->terminateProcessing();
  }
  const int status =
      sim ? static_cast<int>(static_cast<int8_t>(sim->getProcessingTime(FCurrentDate))) : -1;
  FActiveProc->Status = status;
  switch (status) {
    case 0: {
      setEntryStatus(FRunningIdx, "Running...");
      // The current entry was already popped, so with FRunCount 3 and one entry left this reads
      // "Simulation 2 of 3".
      std::string text = "  Simulation " +
                         std::to_string(FRunCount - static_cast<int>(FRunList.size())) + " of " +
                         std::to_string(FRunCount);
      const int runs = runsOfRunningSim();
      if (runs > 1)
        text += " (Factor " + std::to_string(FFactorIdx + 1) + " of " + std::to_string(runs) + ")";
      try {
        text += " : " + formatPackedDate(dateTimeToPacked(FCurrentDate), "DD mmm YYYY");
      } catch (const std::invalid_argument&) {
        // no date reported yet
      }
      const double start = FActiveProc->Start(), finish = FActiveProc->Finish();
      // With start 100, finish 200 and date 150 the gauge is 50; a span of zero or less gives 0,
      // and the result is kept within 0 to 100.
      FGauge = finish - start > 0
                   ? static_cast<int>(std::lround((FCurrentDate - start) * 100 / (finish - start)))
                   : 0;
      FGauge = std::clamp(FGauge, 0, 100);
      setLabel(text);
      break;
    }
    case 4:
      setEntryStatus(FRunningIdx, "Paused");
      break;
    case 1:
    case 2:
    case 3:
    case -1:
      // -1: no engine run at all (it never started, or it is gone); it ends as failed so that
      // the batch never waits on it.
      FRunning = false;
      FGauge = 100;
      FActiveProc->isComplete = true;
      FActiveProc->pcDone = 100;
      // Code 1 reads Completed, 2 Aborted, and 3 or -1 Failed; only the failures bring the closing
      // message.
      setEntryStatus(FRunningIdx, status == 1 ? "Completed" : status == 2 ? "Aborted" : "Failed");
      if (status == 3 || status == -1) FHadFailure = true;
      break;
    // Any other code leaves the run going and it is polled again on the next tick.
    default:
      break;
  }
}

void TBatchSet::startRun(int factorIdx) {
  TProcessInst* run = FRunningSim->ProcessList().getProc(factorIdx);
  if (!run) throw std::runtime_error("The simulation has no run " + std::to_string(factorIdx + 1));
  // A run with only a script gets its simulation here; nonzero dates from the script replace the
  // run's dates, otherwise the run's dates go into the simulation.
  if (!run->Simulation && !run->ScriptFilename.empty()) {
    // Built from the script as the run list builds it, on this batch's engine.
    auto sim = std::make_unique<TDXLSimulation>();
    sim->setProgramDir(FRunningSim->programDir());
    sim->createSimulation(run->Script(), false);
    if (sim->Start() != 0) {
      run->setStart(sim->Start());
      run->setFinish(sim->Finish());
    } else {
      sim->setStart(run->Start());
      sim->setFinish(run->Finish());
    }
    run->Simulation = std::move(sim);
  }
  if (!run->Simulation)
    throw std::runtime_error("The run has neither a simulation nor a script file");
  // The log is named after the entry's document, not after the run.
  run->Simulation->configLog(errorLogPath(SimFileName(FRunningIdx)), FLogErrors);
  FCurrentDate = run->Start();
  FActiveProc = run;
  run->RunDocument = SimFileName(FRunningIdx);
  run->Id = run->beginProcessing(false);
}

void TBatchSet::startNextEntry() {
  FRunning = true;
  // FRunningIdx is set before anything can throw, so tick's catch reports on this entry.
  FRunningIdx = FRunList.back();
  FRunList.pop_back();
  // The previous document is freed before the next one is read.
  FRunningSim.reset();
  setEntryStatus(FRunningIdx, "Loading...");
  FRunningSim = CreateSimulation(FRunningIdx);
  if (!FRunningSim)
    throw std::runtime_error("No simulation at entry " + std::to_string(FRunningIdx + 1));
  setEntryStatus(FRunningIdx, "Starting...");
  // Outputs go where the document's own window would put them.
  resolveOutputDatabases(*FRunningSim, SimFileName(FRunningIdx), redirectFolder());
  // A document with no factors runs as one run built from a copy; only that copy receives the
  // passwords.
  if (FRunningSim->getFactorCount() < 1) {
    TDXLSimulation scratch;
    scratch.setProgramDir(FRunningSim->programDir());
    scratch.copyFrom(static_cast<const TDXLSimulation&>(*FRunningSim));
    // The document keeps the mask; only the engine's copy gets the password.
    fillRunPasswords(scratch, TCredentialStore::forUser());
    TNameArray names;
    names[0] = FRunningSim->Name();
    FRunningSim->addSimToProcessList(scratch, 1, names, FSimsInMemory);
  } else {
    // passwords lives only for the buildAnalysis call.
    const TRunPasswords passwords(*FRunningSim, TCredentialStore::forUser());
    FRunningSim->buildAnalysis(FSimsInMemory);
  }
  FFactorIdx = 0;
  startRun(0);
}

void TBatchSet::endBatch() {
  FSkipFlag = false;
  FStopFlag = false;
  FRunList.clear();
  FActiveProc = nullptr;
  FRunningSim.reset();
  FLabel.clear();
  FGauge = 0;
  setStatus(TBatchStatus::batchIdle);
  // The running index is left as it was; the host is told so that the list shows its final words.
  FHost.entriesChanged();
  if (FHadFailure) {
    FHost.inform("Error notification",
                 std::string("One or more simulations failed to run. \r") +
                     (FLogErrors ? "You may want to check the log files"
                                 : "You may want to try again with error logging enabled"));
  }
}

bool TBatchSet::tick() {
  if (FStatus != TBatchStatus::batchRunning) return false;
  // Polling comes first, so a run that ended on this tick is followed up within the same tick.
  if (FRunning && FActiveProc) pollActiveRun();
  if (!FRunning && !FStopFlag) {
    try {
      if (FActiveProc) {
        FActiveProc = nullptr;
        // The document's further factor runs are started before the next entry.
        if (FFactorIdx < runsOfRunningSim() - 1) {
          FRunning = true;
          setEntryStatus(FRunningIdx, "Restarting...");
          ++FFactorIdx;
          startRun(FFactorIdx);
        }
      }
      if (!FRunning && !FRunList.empty()) startNextEntry();
    } catch (const std::exception& e) {
      setEntryStatus(FRunningIdx, std::string("Exception: ") + e.what());
      FRunning = false;
    } catch (...) {
      setEntryStatus(FRunningIdx, "Load failure!");
      FRunning = false;
    }
  }
  // Also reached after the last run ends, or when a stop is pending and the active run has ended.
  if (!FRunning) {
    endBatch();
    return false;
  }
  FHost.entriesChanged();
  return true;
}

}  // namespace vdn
