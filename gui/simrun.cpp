/*
 * Runs a simulation document. It holds path helpers, `TCapturedOutput` (which redirects the
 * process's stdout and stderr into a file), message texts, and `TSimRunner`, which prepares,
 * starts, polls and ends the runs of the document's process list. `startRun` resolves logging and
 * output paths on the document, checks inputs, libraries and databases, builds the process list
 * and starts its first run, then puts the user's init values back via `TRunPathsKept`. A view
 * timer then calls `tick`, which polls the active run, chains to the next one and finally calls
 * `endList`; `stop` asks the active engine to terminate, and `tick` then sees it end.
 */
#include "gui/simrun.h"

#include "core/osinterface.h"
#include "core/protbind.h"
#include "core/stddate.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vdn {

namespace {

namespace fs = std::filesystem;

// Backslashes become forward slashes so the `rfind('/')` helpers below work on paths written
// either way.
std::string slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// For example, "a/b.txt" gives "a", "b.txt" gives "", and "/b" also gives "" (the caller maps that
// to "/").
std::string folderOf(const std::string& path) {
  const auto at = path.rfind('/');
  return at == std::string::npos ? std::string() : path.substr(0, at);
}

std::string fileNameOf(const std::string& path) {
  const auto at = path.rfind('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

// An empty folder stays empty, so prefixing it leaves a bare name relative.
std::string withSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The `error_code` overloads make a missing or unreadable path answer false instead of throwing.
bool isFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Binary mode plus dropping a trailing '\r' gives the same lines for CRLF and LF files. A missing
// file gives no lines.
std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// dd/mm/yyyy of a date-time (days from 30 December 1899).
std::string shortDate(double dateTime) {
  long long y = 0;
  unsigned m = 0, d = 0;
  // `floor` puts a negative date-time such as -0.5 on the day before day 0, not on day 0.
  civilFromDays(static_cast<long long>(std::floor(dateTime)) - 25569, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04lld", d, m, y);
  return buf;
}

const char* const kFatalText =
    "The simulation terminated because of a fatal error.\r\n\r\n"
    "If you want to see the cause of the error,\r\n"
    "then turn on error logging from the Logging tab\r\n"
    "and rerun the simulation.";

}  // namespace

// -- captured output --------------------------------------------------------------------------

TCapturedOutput::~TCapturedOutput() { close(); }

// Opening twice is a no-op. `O_EXCL` refuses an existing file, so a file already at `path` is
// never taken over.
bool TCapturedOutput::open(const std::string& path) {
  if (FFd >= 0) return true;
  // Appending, so that emptying the file needs no seek of the shared descriptors.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The C streams are flushed before the descriptors move, so text buffered earlier reaches the
  // old destinations.
  std::fflush(stdout);
  std::fflush(stderr);
  // These duplicates are what `close` puts back on descriptors 1 and 2.
  FSavedOut = ::dup(1);
  FSavedErr = ::dup(2);
  // On any failure, whatever was saved is put back, the new file is closed and deleted, and the
  // object stays closed (`FFd` < 0).
  if (FSavedOut < 0 || FSavedErr < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) {
    if (FSavedOut >= 0) ::dup2(FSavedOut, 1), ::close(FSavedOut);
    if (FSavedErr >= 0) ::dup2(FSavedErr, 2), ::close(FSavedErr);
    FSavedOut = FSavedErr = -1;
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  FFd = fd;
  FPath = path;
  return true;
}

void TCapturedOutput::clear() {
  if (FFd < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // The flush comes first, so text buffered before `clear` is discarded with the rest instead of
  // landing after the truncation.
  if (::ftruncate(FFd, 0) != 0) {
    // Nothing else to do: the next copy then carries the older text too.
  }
}

bool TCapturedOutput::copyTo(const std::string& target) {
  if (FFd < 0 || target.empty()) return false;
  std::fflush(stdout);
  std::fflush(stderr);
  struct stat st {};
  // A failed `fstat` or an empty capture copies nothing, so an earlier target file is not replaced
  // by an empty one.
  if (::fstat(FFd, &st) != 0 || st.st_size == 0) return false;
  std::error_code ec;
  // The copy is made by path while the descriptor stays open and redirected.
  return fs::copy_file(FPath, target, fs::copy_options::overwrite_existing, ec) && !ec;
}

void TCapturedOutput::close() {
  if (FFd < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(FSavedOut, 1);
  ::dup2(FSavedErr, 2);
  ::close(FSavedOut);
  ::close(FSavedErr);
  // The size is read before closing. An empty capture file is deleted, and one with text is kept.
  struct stat st {};
  const bool empty = ::fstat(FFd, &st) == 0 && st.st_size == 0;
  ::close(FFd);
  if (empty) ::unlink(FPath.c_str());
  // The reset makes a second `close` and the destructor no-ops.
  FFd = FSavedOut = FSavedErr = -1;
}

// -- files ------------------------------------------------------------------------------------

bool canWriteFolder(const std::string& folder) {
  // A random probe name is created exclusively and deleted at once. A name clash (`EEXIST`) tries
  // another name, up to 20 times, and any other error means the folder cannot be written.
  static std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pick(0, 999998);
  const std::string base = withSlash(slashes(folder));
  for (int tries = 0; tries < 20; ++tries) {
    const std::string probe = base + std::to_string(pick(random)) + "_xxx.xxx";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

std::string writablePath(const std::string& path, const std::string& docFile,
                         const std::string& tempFolder) {
  // An empty path is returned unchanged.
  if (path.empty()) return path;
  const std::string p = slashes(path);
  const std::string temp = withSlash(tempFolder);
  // A path with a folder is kept unless the file exists read-only or its folder cannot be written.
  // For example, "/data/out.db" with /data unwritable becomes temp + "out.db".
  if (p.find('/') != std::string::npos) {
    if (isFile(p) && ::access(p.c_str(), W_OK) != 0) return temp + fileNameOf(p);
    // "/x" has an empty `folderOf`, so the root is probed instead.
    const std::string folder = p.front() == '/' && folderOf(p).empty() ? "/" : folderOf(p);
    if (!canWriteFolder(folder)) return temp + fileNameOf(p);
    return p;
  }
  // A bare name goes beside the document when that folder (or "." for a document name without a
  // folder) is writable. An unsaved document always uses the temp folder.
  const std::string docFolder = folderOf(slashes(docFile));
  if (!docFile.empty() && canWriteFolder(docFolder.empty() ? "." : docFolder))
    return withSlash(docFolder) + p;
  return temp + p;
}

std::string redirectFolder() {
  try {
    // If `userResultsFolder` throws, the private temp folder is used and the reason goes to
    // stderr, which may be the captured file.
    return userResultsFolder();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s; the private temporary folder is used instead\n", e.what());
    return privateTempFolder();
  }
}

std::string outFileOf(const std::string& docFile) {
  if (docFile.empty()) return {};
  // For example, "a/sim.sdml" gives "a/sim.out". An unsaved document gives "", and callers skip
  // it.
  return fs::path(docFile).replace_extension(".out").string();
}

std::vector<std::string> errorsText(const std::string& errorLog, const std::string& outFile) {
  std::vector<std::string> lines;
  if (!errorLog.empty() && isFile(errorLog)) lines = fileLines(errorLog);
  if (!outFile.empty() && isFile(outFile)) {
    // A line of 51 '=' separates the error log's lines from the out file's, and is added only when
    // the out file exists.
    lines.emplace_back(51, '=');
    for (std::string& l : fileLines(outFile)) lines.push_back(std::move(l));
  }
  return lines;
}

// `nearbyint` follows the current rounding mode, which by default rounds halves to even: 2.5 gives
// 2 and 3.5 gives 4.
int roundEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// Components with factor levels are the factors, in `getAllComps` order, and the k-th one pairs
// with `FactorValueNames[k]`. Factors beyond the run's names are skipped. `levelIndex` is the
// 1-based position of the level whose name matches, the last match winning; without a match it
// stays as the struct initializes it.
std::vector<TRunFactorLevel> runFactorLevels(const TCWSimulation& doc, const TProcessInst& run) {
  std::vector<TRunFactorLevel> out;
  TArrDXLComp all;
  doc.getAllComps(all);
  for (TDXLComponent* comp : all) {
    std::vector<TVDComponent*> levels;
    doc.getFactorList(comp, levels);
    if (levels.empty() || out.size() >= run.FactorValueNames.size()) continue;
    TRunFactorLevel f;
    f.factor = doc.getFQNofComp(comp);
    f.levelName = run.FactorValueNames[out.size()];
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (levels[i]->Name() == f.levelName) f.levelIndex = static_cast<int>(i) + 1;
    out.push_back(std::move(f));
  }
  return out;
}

std::string missingLibrariesText(const TCWSimulation& doc) {
  std::string list;
  for (const TDXLComponent* c : doc.missingComponents()) {
    // An inactive component does not stop the run even if its library is missing.
    if (!c->isActive()) continue;
    list += "  " + doc.getFQNofComp(c) + " (" + c->missingLibrary() +
            (c->Version().empty() ? std::string() : ", version " + c->Version()) + ")\r\n";
  }
  // An empty text means nothing blocks, which `checkLibraries` treats as passing.
  if (list.empty()) return {};
  return "This simulation cannot run: no installed library stands for\r\n" + list +
         "\r\nInstall the library (Model > Install Model) and open the document again, or "
         "delete the component.";
}

namespace {

// An empty path never matches. `weakly_canonical` also resolves paths not yet on disk, so
// "./x/../sim.sdml" and "sim.sdml" in the same folder compare equal; an error on either side means
// no match.
bool samePath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  std::error_code ea, eb;
  const fs::path ca = fs::weakly_canonical(fs::path(a), ea);
  const fs::path cb = fs::weakly_canonical(fs::path(b), eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

// Returns the stored runs that belong to another document and need the user's consent to replace.
std::vector<TStoredRun> foreignRuns(const std::vector<TStoredRun>& stored,
                                    const std::string& docFile, bool writtenHere) {
  std::vector<TStoredRun> out;
  for (const TStoredRun& r : stored) {
    // A run of no file is this window's own only when this window wrote the database.
    if (samePath(r.simFile, docFile) || (writtenHere && r.simFile.empty())) continue;
    out.push_back(r);
  }
  return out;
}

std::string replaceRunsQuestion(const std::string& db, const std::vector<TStoredRun>& runs) {
  std::string text = "The outputs database " + db + " holds the results of another simulation:\r\n";
  for (const TStoredRun& r : runs)
    text += "  run " + std::to_string(r.runId) + " of " + r.simName + " (" +
            (r.simFile.empty() ? std::string("not saved") : r.simFile) + ")\r\n";
  text += "\r\nThis run replaces them. Do you want to replace them?";
  return text;
}

std::string noRowsText(const TRunDatabase& db, int runId) {
  // The sequencing hint is added only when the component's update event is not sequenced.
  std::string text = "The output component " + db.component + " wrote no row of run " +
                     std::to_string(runId) + " into " + db.path;
  if (!db.sequenced)
    text += ": its update event is not in the event sequence (Simulation > Sequence)";
  return text + ".";
}

// -- the runner -------------------------------------------------------------------------------

namespace {

// The init values a run's preparation rewrites, as they were, put back by restore().
class TRunPathsKept {
 public:
  // Snapshots the inits that preparation rewrites: dbname, cwsnam and title of output components,
  // and the weather file inits of weather nodes. Only components with properties and only inits
  // that exist are kept. The destructor restores them too, so an early return from `startRun`
  // still puts them back.
  explicit TRunPathsKept(TCWSimulation& doc) {
    TArrDXLComp all;
    doc.getAllComps(all);
    for (TDXLComponent* c : all) {
      if (c->getPropertyCount() == 0) continue;
      std::vector<const char*> names;
      if (isOutputComponent(c)) names = {"dbname", "cwsnam", "title"};
      if (isWeatherNode(std::any(c))) names = {"filename", "weather_db", "weatherpath"};
      for (const char* n : names)
        if (c->getInitByName(n)) FValues.push_back({c, n, c->getInitStringByName(n)});
    }
  }
  // The list is cleared, so the destructor after an explicit `restore` writes nothing again.
  void restore() {
    for (const auto& v : FValues) v.comp->setInitByName(v.name, v.value);
    FValues.clear();
  }
  ~TRunPathsKept() { restore(); }

 private:
  struct Value {
    TDXLComponent* comp;
    const char* name;
    std::string value;
  };
  std::vector<Value> FValues;
};

}  // namespace

TSimRunner::TSimRunner(TCWSimulation& doc, TSimRunView& view) : FDoc(doc), FView(view) {}

// Keeps the components that pass `test` and have at least one property, in `getAllComps` order.
std::vector<TDXLComponent*> TSimRunner::componentsWithProperties(
    bool (*test)(const TDXLComponent*)) const {
  std::vector<TDXLComponent*> out;
  TArrDXLComp all;
  FDoc.getAllComps(all);
  for (TDXLComponent* c : all)
    if (test(c) && c->getPropertyCount() > 0) out.push_back(c);
  return out;
}

// Without logging settings nothing is configured. Trace dates are truncated to the day and set to
// noon before conversion, and 0 means "no bound". Empty file names default to trace.log and
// error.log, are resolved by `writablePath` and written back into the settings, and are remembered
// for this run.
void TSimRunner::applyLogging() {
  if (!FLogging) return;
  TRunLogging& l = *FLogging;
  const std::string temp = FTempFolder.empty() ? redirectFolder() : FTempFolder;
  const double start = l.traceStartOn ? dateTimeToJulian(std::trunc(l.traceStartDate) + 0.5) : 0;
  const double end = l.traceEndOn ? dateTimeToJulian(std::trunc(l.traceEndDate) + 0.5) : 0;
  if (l.traceFile.empty()) l.traceFile = "trace.log";
  l.traceFile = writablePath(l.traceFile, FDocFile, temp);
  FDoc.configTracing(l.traceFile, l.traceLog, l.traceComp, l.traceMsg, l.traceConnect, l.traceTimes,
                     start, end);
  if (l.errorFile.empty()) l.errorFile = "error.log";
  l.errorFile = writablePath(l.errorFile, FDocFile, temp);
  FDoc.configLog(l.errorFile, l.errorLog);
  FRunErrorFile = l.errorFile;
  FRunTraceFile = l.traceFile;
}

// Every output component gets the document's file and name. Both are among the inits
// `TRunPathsKept` puts back.
void TSimRunner::stampOutputComponents() {
  for (TDXLComponent* c : componentsWithProperties(&isOutputComponent)) {
    c->setInitByName("cwsnam", FDocFile);
    c->setInitByName("title", FDoc.Name());
  }
}

// Stamping comes before resolving, and both write the document's inits, which `startRun` restores
// afterwards.
void TSimRunner::prepareOutputComponents() {
  const std::string temp = FTempFolder.empty() ? redirectFolder() : FTempFolder;
  stampOutputComponents();
  resolveOutputDatabases(FDoc, FDocFile, temp);
}

std::string outputDatabasePath(const std::string& dbname, const std::string& docFile,
                               const std::string& tempFolder) {
  return writablePath(dbname, docFile, tempFolder);
}

void resolveOutputDatabases(TCWSimulation& sim, const std::string& docFile,
                            const std::string& tempFolder) {
  TArrDXLComp all;
  sim.getAllComps(all);
  for (TDXLComponent* c : all) {
    if (!isOutputComponent(c) || c->getPropertyCount() == 0 || !c->getInitByName("dbname"))
      continue;
    const std::string db = c->getInitStringByName("dbname");
    // A Firebird database lies where its server keeps it: not a path of this machine's to move.
    const bool firebird =
        db.size() >= 4 && asciiLowerCase(db.substr(db.size() - 4)) == ".fdb";
    // Any other database name is resolved by `writablePath`; for example, a bare "results.db" goes
    // beside the saved document.
    if (!firebird) c->setInitByName("dbname", outputDatabasePath(db, docFile, tempFolder));
  }
}

// Runs after resolution. A dbname of 0 or 1 characters, or one whose folder part is not an
// existing directory, is bad; a bare name passes. All bad components are listed in one error box.
bool TSimRunner::checkOutputPaths() {
  std::vector<std::string> bad;
  for (TDXLComponent* c : componentsWithProperties(&isOutputComponent)) {
    const std::string db = c->getInitStringByName("dbname");
    const std::string folder = folderOf(slashes(db));
    if (db.size() <= 1 || (!folder.empty() && !isFolder(folder)))
      bad.push_back(c->Name() + ": " + db);
  }
  if (bad.empty()) return true;
  std::string text = "Your selection of path to the results database(s) is invalid.\r\n\r\n";
  for (const std::string& b : bad) text += "Component " + b + " - path is invalid.\r\n";
  text += "\r\nPlease select your output component(s) in the model tree and adjust\r\n";
  text += "the Output location(s).";
  FView.errorBox(text);
  return false;
}

bool TSimRunner::checkInputPaths() {
  // Bare names are also looked up in the program folder, taken from `getAppDir` when none was set.
  const std::string base =
      withSlash(FProgramFolder.empty() ? TOSInterface::getAppDir(nullptr) : FProgramFolder);
  bool ok = true;
  TArrDXLComp all;
  FDoc.getAllComps(all);
  for (TDXLComponent* c : all) {
    if (!isWeatherNode(std::any(c)) || c->getPropertyCount() == 0) continue;
    bool good = true;
    const std::string docFolder = FDocFile.empty() ? std::string() : folderOf(slashes(FDocFile));
    // The order of tests matters. A relative value found beside the document is rewritten to that
    // full path. An existing value, or any value with a slash, is then accepted unchecked. A bare
    // name found in the program folder is rewritten, and anything else marks the component bad.
    // For example, "w.met" with /home/s/w.met present becomes /home/s/w.met.
    const auto check = [&](const char* name, bool (*exists)(const std::string&)) {
      if (!c->getInitByName(name)) return;
      const std::string value = c->getInitStringByName(name);
      // An empty value names nothing to find.
      if (value.empty()) return;
      // A relative name is the document's, wherever the program was started.
      if (slashes(value).front() != '/' && !docFolder.empty() &&
          exists(withSlash(docFolder) + slashes(value))) {
        c->setInitByName(name, withSlash(docFolder) + slashes(value));
        return;
      }
      if (exists(value) || slashes(value).find('/') != std::string::npos) return;
      if (exists(base + value))
        c->setInitByName(name, base + value);
      else
        good = false;
    };
    check("filename", &isFile);
    check("weather_db", &isFile);
    check("weatherpath", &isFolder);
    // Every weather component is checked and reported before the function returns.
    if (!good) {
      FView.errorBox("Your " + c->Name() + " component has some invalid file paths.");
      ok = false;
    }
  }
  return ok;
}

bool TSimRunner::checkLibraries() {
  const std::string text = missingLibrariesText(FDoc);
  if (text.empty()) return true;
  FView.errorBox(text);
  return false;
}

// Records each active output component that has a dbname. It counts as local unless its host is
// remote or its name ends in ".fdb". It is sequenced when any included subscribed event passes
// `isEmpty`. `outputs` is counted only from an array init.
void TSimRunner::collectDatabases() {
  FRunDatabases.clear();
  for (TDXLComponent* c : componentsWithProperties(&isOutputComponent)) {
    if (!c->isActive() || !c->getInitByName("dbname")) continue;
    TRunDatabase db;
    db.component = FDoc.getFQNofComp(c);
    db.path = c->getInitStringByName("dbname");
    db.local =
        !isRemoteHost(c->getInitStringByName("hostname")) &&
        !(db.path.size() >= 4 && asciiLowerCase(db.path.substr(db.path.size() - 4)) == ".fdb");
    db.sequenced = false;
    for (int i = 1; i <= c->getEventCount(); ++i) {
      const TCompEvent* ev = c->getEvent(i);
      if (ev && ev->bIncSequence && ev->sKind == "subscribed" && ev->isEmpty()) db.sequenced = true;
    }
    if (const TCompProperty* outputs = c->getInitByName("outputs"); outputs && outputs->isArray())
      db.outputs = outputs->memberCount();
    FRunDatabases.push_back(std::move(db));
  }
}

// Each local path is asked about at most once, even when several components share it. Databases
// this runner wrote in earlier runs treat runs without a file as its own. One No cancels the run.
bool TSimRunner::checkDatabases() {
  collectDatabases();
  std::vector<std::string> asked;
  for (const TRunDatabase& db : FRunDatabases) {
    if (!db.local || std::find(asked.begin(), asked.end(), db.path) != asked.end()) continue;
    asked.push_back(db.path);
    const bool mine = std::find(FWrittenDatabases.begin(), FWrittenDatabases.end(), db.path) !=
                      FWrittenDatabases.end();
    const std::vector<TStoredRun> others = foreignRuns(storedRuns(db.path), FDocFile, mine);
    if (!others.empty() && !FView.askReplace(replaceRunsQuestion(db.path, others))) return false;
  }
  return true;
}

// Only complete runs with status 1 are checked, against local databases that have outputs. Each
// missing case adds a note, which `endList` turns into a failed list.
void TSimRunner::checkRowsWritten() {
  TProcessList& runs = FDoc.ProcessList();
  for (int i = 0; i < runs.count(); ++i) {
    const TProcessInst* run = runs.getProc(i);
    if (!run || !run->isComplete || run->Status != 1) continue;
    for (const TRunDatabase& db : FRunDatabases) {
      if (!db.local || db.outputs == 0) continue;
      // An output never updated opens no database at all; one that opened it and recorded
      // nothing leaves it without a row of the run.
      if (!db.sequenced || storedRowCount(db.path, run->Runid) == 0)
        FRunNotes.push_back(noRowsText(db, run->Runid));
    }
  }
}

// Events are initialised before anything else, and the input paths are checked only when the
// output paths pass.
bool TSimRunner::prepareForRun() {
  FDoc.initSubscribedEvents();
  prepareOutputComponents();
  return checkOutputPaths() && checkInputPaths();
}

// `Id` ≤ 0 means the engine refused the run. A message is shown only when the engine library file
// is missing; otherwise the failure is silent here. On success, `tick` polls the run through the
// timer.
bool TSimRunner::startAt(TProcessInst* run) {
  FView.showDate("");
  FView.showGauge(0);
  // Reports and management logs go beside the document, for a copy of it too; those of an
  // unsaved document go where its redirected logs and databases go.
  run->RunDocument = FDocFile.empty() ? redirectFolder() + "untitled.sdml" : FDocFile;
  run->Id = run->beginProcessing(FUseDotNet);
  if (run->Id <= 0) {
    // Without its engine library nothing can ever run: say so, naming the library, rather
    // than leave run mode without a word (a run the engine refuses ends as before).
    if (run->Simulation && !isFile(run->Simulation->engineLibrary())) {
      const std::string& why = run->Simulation->lastError();
      FView.errorBox(why.empty() ? "The simulation engine " + run->Simulation->engineLibrary() +
                                       " cannot be loaded"
                                 : why);
    }
    return false;
  }
  FActiveProc = run;
  FSimRunning = run->Simulation && run->Simulation->Running();
  FView.setTimer(true);
  return true;
}

bool TSimRunner::runSingle() {
  TProcessList& runs = FDoc.ProcessList();
  runs.clear();
  {
    // The engine's copy lives only inside this block. It alone gets the passwords, and `names[0]`
    // names the single run.
    TDXLSimulation copy;
    copy.setProgramDir(FDoc.programDir());
    copy.TDXLSimulation::copyFrom(FDoc);
    // The document keeps the mask; only the engine's copy gets the password.
    fillRunPasswords(copy, TCredentialStore::forUser());
    TNameArray names;
    names[0] = copy.Name();
    FDoc.addSimToProcessList(copy, 1, names, FMaxSims);
  }
  if (!startAt(runs.getProc(0))) return false;
  FView.showOverall(0, false);
  return true;
}

bool TSimRunner::runAnalysis() {
  {
    // The password guard lasts only as long as the build. `Busy` clears the view's building state
    // even if `buildAnalysis` throws (the exception is caught in `startRun`).
    const TRunPasswords passwords(FDoc, TCredentialStore::forUser());
    struct Busy {
      TSimRunView& view;
      explicit Busy(TSimRunView& v) : view(v) { view.buildingAnalysis(true); }
      ~Busy() { view.buildingAnalysis(false); }
    } busy(FView);
    FDoc.buildAnalysis(FMaxSims);
  }
  TProcessList& runs = FDoc.ProcessList();
  // An empty list after the build counts as not started.
  if (runs.count() == 0 || !startAt(runs.getProc(0))) return false;
  FView.showOverall(0, true);
  return true;
}

void TSimRunner::startRun(bool analysis) {
  // While a run is active, this call only stops it.
  if (FActiveProc) {
    // F9 during a run: the same as the stop button.
    stop();
    return;
  }
  FSimAborted = false;
  FFatal = false;
  FAnalysis = analysis;
  FView.showDate("");
  FView.setRunMode(true);
  applyLogging();
  if (FCapture) FCapture->clear();
  if (!FDocFile.empty()) {
    std::error_code ec;
    // A leftover .out file is removed so an empty capture, which `copyTo` does not write, leaves
    // no stale output.
    fs::remove(outFileOf(FDocFile), ec);
  }
  // The paths a run resolves (outputs databases, weather files) go into its copies only: the
  // document keeps what the user wrote, so a document only run is not changed.
  TRunPathsKept kept(FDoc);
  FRunNotes.clear();
  // Checks run in order and the first failure ends the call. `kept` restores the document's inits
  // on return.
  if (!prepareForRun() || !checkLibraries() || !checkDatabases()) {
    FView.setRunMode(false);
    return;
  }
  bool started = false;
  try {
    started = analysis ? runAnalysis() : runSingle();
  } catch (const std::exception& e) {
    FView.errorBox(e.what());
  }
  // The inits go back only after the engine copies or analysis runs were made with the resolved
  // paths, so the document keeps what the user wrote.
  kept.restore();
  // Local databases of a started run are remembered, so later checks count their file-less runs as
  // this window's.
  if (started)
    for (const TRunDatabase& db : FRunDatabases)
      if (db.local && std::find(FWrittenDatabases.begin(), FWrittenDatabases.end(), db.path) ==
                          FWrittenDatabases.end())
        FWrittenDatabases.push_back(db.path);
  // Nothing started: the view and runner state are reset and the list's temporary files deleted.
  if (!started) {
    FSimAborted = true;
    FActiveProc = nullptr;
    FSimRunning = false;
    FView.setTimer(false);
    FView.showOverall(0, false);
    FView.setRunMode(false);
    FDoc.ProcessList().deleteTempFiles();
  }
}

void TSimRunner::stop() {
  if (!FActiveProc) return;
  FSimAborted = true;
  // `FActiveProc` stays set, so the next `tick` sees the engine's end status and finishes the
  // list.
  if (FActiveProc->Simulation) FActiveProc->Simulation->terminateProcessing();
  FView.setRunMode(false);
}

// Polls only the active run; the others contribute their `pcDone`. For example, Start 100, Finish
// 200 and current 150 give 50%. Status 0 means running and any other value ends the run.
void TSimRunner::tick() {
  if (!FActiveProc) return;
  TProcessList& runs = FDoc.ProcessList();
  double sum = 0;
  const int n = runs.count();
  for (int i = 0; i < n; ++i) {
    TProcessInst* run = runs.getProc(i);
    if (run == FActiveProc) {
      double current = 0;
      int status = -1;
      if (run->Simulation)
        status = static_cast<std::int8_t>(run->Simulation->getProcessingTime(current));
      run->Status = status;
      if (status == 0) {
        // No date yet: the run is starting.
        FView.showDate(current > 0 ? shortDate(current) : "starting");
        const double span = run->Finish() - run->Start();
        if (current > 0 && span > 0) {
          run->pcDone = std::clamp(roundEven((current - run->Start()) * 100 / span), 0, 100);
          FView.showGauge(roundEven(run->pcDone));
        }
      } else {
        // Finished, stopped, failed, or no longer known to the engine (-1 or anything else):
        // the run is over either way.
        if (FCapture && !FDocFile.empty()) FCapture->copyTo(outFileOf(FDocFile));
        FView.showGauge(100);
        run->isComplete = true;
        run->pcDone = 100;
        FActiveProc = nullptr;
        // Any end other than status 1 stops the list. No next run is started, so `endList` follows
        // after the loop.
        if (status != 1) {
          FView.setTimer(false);
          FView.setRunMode(false);
          FView.showOverall(0, FAnalysis);
          FSimAborted = true;
        }
        runs.freeSim(i);
        // Status 3 is fatal. The fatal box appears only when error logging is off, since otherwise
        // the log holds the cause.
        if (status == 3) {
          FView.beep();
          FFatal = true;
          if (!(FLogging && FLogging->errorLog)) FView.errorBox(kFatalText);
        }
        // After a run ends with status 1, the next incomplete run starts. The loop reaches it in
        // this same tick and polls it at once.
        if (status == 1 && i + 1 < n && !runs.getProc(i + 1)->isComplete) {
          bool started = false;
          try {
            started = startAt(runs.getProc(i + 1));
          } catch (const std::exception& e) {
            FView.errorBox(e.what());
          }
          // A following run that cannot start ends the list.
          if (!started) FSimAborted = true;
        }
      }
    }
    sum += run->pcDone;
  }
  // For example, three runs at 100, 50 and 0 show 50 overall.
  if (n > 0 && FAnalysis) FView.showOverall(roundEven(sum / n), true);
  if (FActiveProc) return;
  endList();
}

void TSimRunner::endList() {
  FView.setTimer(false);
  FView.showOverall(0, false);
  FView.setRunMode(false);
  FSimRunning = false;
  // A run that ended well but left its outputs empty did not do what was asked of it.
  if (!FSimAborted && !FFatal) {
    checkRowsWritten();
    if (!FRunNotes.empty()) {
      FView.beep();
      FFatal = true;
      FSimAborted = true;
    }
  }
  FView.listDone(FFatal, FSimAborted);
  FDoc.ProcessList().deleteTempFiles();
}

std::vector<std::string> unsequencedEvents(const TCWSimulation& doc) {
  std::vector<std::string> out;
  TArrDXLComp all;
  doc.getAllComps(all);
  for (TDXLComponent* c : all) {
    // Inactive components and the sequencer itself are skipped.
    if (!c->isActive() || sameTextIgnoringCase(c->CompClass(), "sequencer")) continue;
    // A component that has some of its events in the sequence chose the others' absence
    // (a paddock's on_mass_change comes from its plants, not from each step).
    std::vector<std::string> left;
    bool anyIncluded = false;
    for (int i = 1; i <= c->getEventCount(); ++i) {
      const TCompEvent* ev = c->getEvent(i);
      if (!ev || ev->sKind != "subscribed" || !ev->isEmpty()) continue;
      if (ev->bIncSequence)
        anyIncluded = true;
      else
        left.push_back(ev->name());
    }
    // A component is reported only when none of its subscribed `isEmpty` events is in the
    // sequence. Each left-out event is listed as fqn.name.
    if (anyIncluded || left.empty()) continue;
    const std::string fqn = doc.getFQNofComp(c);
    for (const std::string& name : left) out.push_back(fqn + "." + name);
  }
  return out;
}

std::vector<std::string> unsequencedEventsText(const std::vector<std::string>& events) {
  std::vector<std::string> lines;
  // No events gives no lines, so callers can show the result unconditionally.
  if (events.empty()) return lines;
  lines.push_back("The event sequence of this simulation leaves out these events; they do not "
                  "happen in the run:");
  for (const std::string& e : events) lines.push_back("  " + e);
  lines.push_back("Use Simulation > Sequence to include them.");
  return lines;
}

}  // namespace vdn
