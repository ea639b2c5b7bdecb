/*
 * Runs one simulation document (.sdml) or a batch list (.s) of documents, one after another, and
 * records the run in logs held under locked names in the user's results folder. run reads the
 * options, resolves the file, claims the run log and builds FFileList with a log name for each
 * script. It then starts a TTimerThread and waits until that thread ends. On the polling thread,
 * startNextSimulation reads and starts the current script, and executeSim polls it at each
 * interval, printing progress and, when the script ends, either starting the next one or ending
 * the thread. The two share FScriptCount, FSimRunning, FInterrupted and the failure counts;
 * FLogLock keeps log lines and standard output whole, and FTimerLock guards the timer pointer
 * against interrupt.
 */
#include "runner/vdnprogram.h"

#include "core/codepage.h"
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/stddate.h"
#include "core/stdstrng.h"

#include "core/folderfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <set>

namespace vdn {

namespace {

constexpr int kStarting = -1;  // startNextSimulation found nothing it could start

// Returns the last extension with its dot, in lower case, only when the dot lies in the last path
// part. "runs/A.SDML" gives ".sdml", while "runs.v2/plan" and "plan" give an empty string.
std::string lowerExtension(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  std::string::size_type dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return asciiLowerCase(path.substr(dot));
}

}  // namespace

// -- log names ---------------------------------------------------------------------------------

int TVdnProgram::claimLogName(const std::string& folder, const std::string& base,
                              const std::vector<std::string>& suffixes, std::string& name,
                              std::vector<int>& fds, std::string* why) {
  // Tries base, then base_2 and so on up to base_1000. A name is taken only when every suffix file
  // under it opens as a plain file and locks; its descriptors are then appended to fds and kept
  // open, since closing one would release its lock. The first descriptor is returned, which is the
  // ".log" one for the suffixes run passes. After 1000 names, name is cleared and -1 returned;
  // empty suffixes take base and also return -1.
  for (int n = 1; n <= 1000; ++n) {
    name = n == 1 ? base : base + "_" + std::to_string(n);
    std::vector<int> held;
    bool free = true;
    for (const std::string& suffix : suffixes) {
      // A link is never followed, a FIFO never waited on, and a file another running program
      // holds is never shared.
      const std::string path = folder + name + suffix;
      std::string reason;
      const int fd =
          ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
      struct stat st {};
      const std::string file = name + suffix;
      if (fd < 0) {
        reason = file + (errno == ELOOP    ? " is a symbolic link"
                         : errno == EISDIR ? " is a folder"
                         : errno == ENXIO  ? " is a FIFO"
                                           : std::string(" cannot be written: ") +
                                                std::strerror(errno));
      } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // st stays zeroed when fstat fails, so that case reads as not a plain file; devices and
        // other file kinds are refused too.
        reason = file + (S_ISFIFO(st.st_mode) ? " is a FIFO" : " is not a plain file");
      } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The lock belongs to this open descriptor. Another program's lock, or a lock on a second
        // descriptor for the same file even in this process, makes the attempt fail at once.
        reason = "another running program holds " + file;
      }
      if (!reason.empty()) {
        if (fd >= 0) ::close(fd);
        // Only the first name's reason is kept, such as "another running program holds
        // x.sdml.log", so the message says why base itself was not used.
        if (why && n == 1) *why = reason;
        free = false;
        break;
      }
      held.push_back(fd);
    }
    if (free) {
      fds.insert(fds.end(), held.begin(), held.end());
      return held.empty() ? -1 : held.front();
    }
    for (int fd : held) ::close(fd);
  }
  name.clear();
  return -1;
}

// -- polling thread ----------------------------------------------------------------------------

std::chrono::milliseconds intervalSetting(const char* text, std::chrono::milliseconds fallback) {
  // Only plain digits from 1 to 600000 are taken: "5" gives 5 ms, while "", "0", "-5", "5ms" and
  // "700000" give the fallback. The check on each digit stops the sum before it can overflow.
  if (text == nullptr || *text == '\0') return fallback;
  long ms = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return fallback;
    ms = ms * 10 + (*c - '0');
    if (ms > 600000) return fallback;
  }
  return ms >= 1 ? std::chrono::milliseconds(ms) : fallback;
}

// Starts from TRunnerIntervals' own values and replaces each one by its environment variable when
// that holds a valid number.
TRunnerIntervals runnerIntervals() {
  TRunnerIntervals r;
  r.poll = intervalSetting(std::getenv("VDN_RUNNER_POLL_MS"), r.poll);
  r.endWait = intervalSetting(std::getenv("VDN_RUNNER_END_WAIT_MS"), r.endWait);
  return r;
}

// Only stores the steps; no thread runs until resume.
TTimerThread::TTimerThread(TRunFunction executeSim, std::chrono::milliseconds interval,
                           std::function<void()> atStart)
    : ExecuteSim(std::move(executeSim)), AtStart(std::move(atStart)), interval_(interval) {}

// Stops and joins the thread so it never runs on a destroyed object.
TTimerThread::~TTimerThread() {
  terminate();
  waitFor();
}

void TTimerThread::resume() {
  // The thread starts once; after terminate, or while a thread is running or still unjoined,
  // resume does nothing.
  if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { execute(); });
}

void TTimerThread::terminate() {
  {
    // stop_ is set under the mutex so a thread between checking its wait predicate and sleeping
    // cannot miss the notify.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void TTimerThread::waitFor() {
  // A thread cannot join itself, so a call from the polling thread, through a step it runs,
  // returns without waiting.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TTimerThread::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // woken_ stays set if the thread is busy in a step, so its next wait returns at once instead
    // of losing the wake.
    woken_ = true;
  }
  wake_.notify_all();
}

void TTimerThread::hurry(std::chrono::milliseconds interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only shortens the interval; a longer value leaves it as it is. The new value applies from the
  // next wait, which reads interval_ under the same mutex.
  interval_ = std::min(interval_, interval);
}

// Runs AtStart once, then ExecuteSim again and again. Between calls it waits until interval_
// passes, terminate is called or wake sets woken_; the loop ends only once stop_ is set.
void TTimerThread::execute() {
  const auto guarded = [](const std::function<void()>& step) {
    // Nothing thrown may end the program from this thread; the next poll tries again.
    try {
      step();
    } catch (const std::exception& e) {
      std::printf("\nError while following the run: %s\n", e.what());
      std::fflush(stdout);
    } catch (...) {
      std::printf("\nError while following the run\n");
      std::fflush(stdout);
    }
  };
  if (AtStart && !stop_) guarded(AtStart);
  while (!stop_) {
    guarded([this] {
      if (ExecuteSim) ExecuteSim();
    });
    std::unique_lock<std::mutex> lock(mutex_);
    // woken_ is cleared after each wait, so one wake shortens one wait only.
    wake_.wait_for(lock, interval_, [this] { return stop_.load() || woken_; });
    woken_ = false;
  }
}

// -- texts -------------------------------------------------------------------------------------

std::string logStampNow() {
  // Local time as a two-digit day, an English month abbreviation and a four-digit year joined by
  // slashes, then hours and minutes on a 24-hour clock.
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%s/%04d %02d:%02d", tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return buf;
}

// floor drops the time of day, so any moment within a day gives that day; the result is
// day/month/year with two, two and four digits.
std::string dateTimeDMY(double dateTime) {
  // A date the calendar cannot show (before year 1, after 9999) is no reason to stop.
  TPackedDate d = 0;
  try {
    d = dateTimeToPacked(std::floor(dateTime));
  } catch (const std::exception&) {
    return "?";
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", packedDay(d), packedMonth(d), packedYear(d));
  return buf;
}

// Only the program's file name is shown, without its folder, and every line ends in CRLF.
std::string TVdnProgram::useageText(const std::string& programName) {
  std::string name = programName;
  std::string::size_type slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const char* crlf = "\r\n";
  std::string t;
  t += "Useage: " + name + " [options] batchOrSDMLfile" + crlf;
  t += std::string("Where [options] are:") + crlf;
  t += crlf;
  t += std::string("   -v : to view progress") + crlf;
  t += std::string("   -t : to create trace file") + crlf;
  t += std::string("   -T : to create trace file with full msg details (large!)") + crlf;
  t += crlf;
  t += std::string(
           "for batch processing use .s extension on a file containing a list of sdml files") +
       crlf;
  t += std::string("for single SDML file use .sdml extension") + crlf;
  return t;
}

// Keeps the whole file name, extension included: "/runs/farm.sdml" gives "farm.sdml". A path
// ending in a slash, or "." or "..", gives "script".
std::string TVdnProgram::logNameOf(const std::string& scriptPath) {
  std::string name = scriptPath;
  std::string::size_type slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") name = "script";
  return name;
}

// Names equal without regard to case get "_2", "_3" and so on in list order: a/Run.sdml,
// b/run.sdml and c/run.sdml give Run.sdml, run.sdml_2 and run.sdml_3. A file truly named
// run.sdml_2 later in that list would get run.sdml_2_2.
std::vector<std::string> TVdnProgram::batchLogNames(const std::vector<std::string>& scriptPaths) {
  std::vector<std::string> names;
  std::set<std::string> taken;  // lower case: logs must not meet on a case-blind disk either
  for (const auto& path : scriptPaths) {
    const std::string base = logNameOf(path);
    std::string name = base;
    for (int n = 2; taken.count(asciiLowerCase(name)) > 0; ++n)
      name = base + "_" + std::to_string(n);
    taken.insert(asciiLowerCase(name));
    names.push_back(name);
  }
  return names;
}

namespace {

// Ends every line in CRLF whatever it ended in before, and gives the last line one too. "a\nb" and
// "a\r\nb\r\n" both become "a\r\nb\r\n"; an empty text stays empty.
std::string joinedLines(const std::string& raw) {
  std::string text;
  text.reserve(raw.size() + raw.size() / 16);
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t end = raw.find('\n', at);
    const bool last = end == std::string::npos;
    if (last) end = raw.size();
    std::size_t stop = end;
    if (stop > at && raw[stop - 1] == '\r') --stop;
    text.append(raw, at, stop - at);
    text += "\r\n";
    at = last ? end : end + 1;
  }
  return text;
}

}  // namespace

// The file is read through readPlainFile with kMaxScriptBytes as its limit, and a failure leaves
// its reason in why. A byte order mark of either kind is refused as UTF-16, and so is a zero in
// either of the first two bytes of a text of four or more bytes.
bool TVdnProgram::readScript(const std::string& path, std::string& text, std::string& why) {
  std::string raw;
  if (!readPlainFile(path, kMaxScriptBytes, raw, why)) return false;
  // UTF-16 text would otherwise be read as bytes with a zero between every letter.
  if (raw.size() >= 2 && ((raw[0] == '\xff' && raw[1] == '\xfe') ||
                          (raw[0] == '\xfe' && raw[1] == '\xff') ||
                          (raw.size() >= 4 && (raw[0] == '\0' || raw[1] == '\0')))) {
    why = "it is UTF-16 text; save it as UTF-8";
    return false;
  }
  // The text handed on always ends its lines in CRLF, which collectBatch relies on when it splits
  // the list.
  text = joinedLines(raw);
  return true;
}

// The empty string stands for a script that could not be read.
std::string TVdnProgram::readScript(const std::string& path) {
  std::string text, why;
  return readScript(path, text, why) ? text : std::string();
}

// -- the program -------------------------------------------------------------------------------

TVdnProgram::TVdnProgram() = default;

// The poll that counted the last script may still be using FTimer: it is joined while FTimer
// still holds it (a reset clears the pointer before the destructor joins).
void TVdnProgram::stopTimer() {
  // Terminates and joins before the reset, so the destructor has nothing left to join. The reset
  // itself runs under FTimerLock, so interrupt never wakes a timer that is being freed.
  if (FTimer) {
    FTimer->terminate();
    FTimer->waitFor();
  }
  std::lock_guard<std::mutex> lock(FTimerLock);
  FTimer.reset();
}

TVdnProgram::~TVdnProgram() {
  stopTimer();  // before the simulation goes
  simulation.reset();
  // The lock descriptors are closed last, so the log names are released to other programs only
  // after the log file is closed.
  if (FLogFile) std::fclose(FLogFile);
  for (int fd : FLogLocks) ::close(fd);
}

void TVdnProgram::ShowUseage(const std::string& programName) {
  std::fputs(useageText(programName).c_str(), stdout);
  std::fflush(stdout);
}

// Appended and flushed at once, so a crash keeps every entry written so far.
void TVdnProgram::saveLogLine(const std::string& line) {
  // Callers hold FLogLock; lines written before the run log opens, or when it could not be opened,
  // are dropped.
  if (!FLogFile) return;
  std::fputs(line.c_str(), FLogFile);
  std::fputs("\n", FLogFile);
  std::fflush(FLogFile);
}

void TVdnProgram::addLog(const std::string& line) {
  std::lock_guard<std::mutex> lock(FLogLock);
  saveLogLine(line);
}

// Logging, printing and counting under one lock keeps this line from mixing with progress output
// printed under the same lock.
void TVdnProgram::scriptFailed(const std::string& line) {
  std::lock_guard<std::mutex> lock(FLogLock);
  saveLogLine(line);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  ++FFailedCount;
}

// Appends each found document to FFileList. A missing entry, or one naming another batch list, is
// logged, printed and counted in FMissingCount, and the entries after it are still read.
void TVdnProgram::collectBatch(const std::string& listFile, const std::string& progDir) {
  std::string text, why;
  if (!readScript(listFile, text, why)) {
    const std::string msg = "Cannot read the batch list " + listFile + ": " + why;
    addLog(msg);
    std::printf("%s\n", msg.c_str());
    ++FMissingCount;
    return;
  }
  std::vector<std::string> lines;
  // After readScript every line of text ends in CRLF, so find never fails here and each step moves
  // past one line end.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& entry = lines[i];
    // A blank (or one-character) line separates entries; it must not hide the scripts after it.
    if (entry.size() <= 1) continue;
    std::string found;
    // An entry is tried as written first, then relative to the program folder.
    if (TOSInterface::fileExists(entry))
      found = entry;
    else if (TOSInterface::fileExists(progDir + entry))
      found = progDir + entry;
    std::string msg;
    if (found.empty())
      msg = "Cannot find " + entry + " or " + progDir + entry;
    else if (lowerExtension(found) == ".s")
      msg = "The batch list entry " + entry + " is a batch list itself; a batch list names " +
            "documents only";
    if (msg.empty()) {
      FFileList.push_back(found);
      continue;
    }
    addLog(msg);
    std::printf("%s\n", msg.c_str());
    ++FMissingCount;
  }
}

int TVdnProgram::run(const std::vector<std::string>& args) {
  // An empty argument list returns 1 before any log is written.
  if (args.empty()) return 1;
  std::string file = args.back();
  if (args.size() >= 2) {
    // Every argument before the last that starts with '-' is read letter by letter: "-vt" sets
    // progress and trace, and "-T" also sets full messages. Other arguments in those places are
    // ignored.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      const std::string& a = args[i];
      if (a.empty() || a[0] != '-') continue;
      if (a.find('v') != std::string::npos) FShowProgress = true;
      if (a.find('t') != std::string::npos) FDoTrace = true;
      if (a.find('T') != std::string::npos) FDoTrace = FFullMsgs = true;
    }
  }

  std::string progDir = TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr));
  // An absolute path names its file wherever the program is; the program folder is no help.
  if (!TOSInterface::fileExists(file) && (file.empty() || file[0] != '/')) file = progDir + file;
  std::string ext = lowerExtension(file);

  // The user's own results folder: the program folder may be shared or read-only.
  try {
    FLogDir = userResultsFolder();
  } catch (const std::exception& e) {
    std::printf("%s; no run can be logged\n", e.what());
    std::fflush(stdout);
    return 1;
  }
  // Components write their checkpoint logs beside the run's other logs; set before any thread.
  ::setenv("VDN_RUN_LOG_DIR", FLogDir.c_str(), 0);
  FIntervals = runnerIntervals();
  // The timer is made here but not started. Its AtStart step, startNextSimulation, starts the
  // first script on the polling thread.
  FTimer = std::make_unique<TTimerThread>([this] { return executeSim(); }, FIntervals.poll,
                                          [this] { startNextSimulation(); });

  // The run log's name is held (locked) for the program's life: a second program running a
  // document of the same name takes the next free "_2", "_3" form.
  // A single document's own logs are taken with it, under the same name.
  const bool single = ext == ".sdml";
  std::vector<std::string> suffixes = {".log"};
  // A batch claims only the run log here, since each of its scripts claims its own logs when it
  // starts.
  if (single) suffixes.push_back("_errors.log");
  if (single && FDoTrace) suffixes.push_back("_trace.log");
  std::string runLogName;
  std::vector<int> runLogFds;
  std::string passedOver;
  const int runLogFd =
      claimLogName(FLogDir, logNameOf(file), suffixes, runLogName, runLogFds, &passedOver);
  // When no name could be claimed, the message uses the plain name.
  const std::string runLog = FLogDir + (runLogName.empty() ? logNameOf(file) : runLogName) + ".log";
  // The log is emptied only once its lock is held. FLogFile gets a duplicate descriptor, so fclose
  // leaves the locked one in FLogLocks open.
  if (runLogFd >= 0 && ::ftruncate(runLogFd, 0) == 0) FLogFile = ::fdopen(::dup(runLogFd), "w");
  FLogLocks.insert(FLogLocks.end(), runLogFds.begin(), runLogFds.end());
  if (!FLogFile) std::printf("Cannot write the run log %s\n", runLog.c_str());
  addLog("Log - " + logStampNow());
  // passedOver tells why the plain name was passed over, such as "another running program holds
  // farm.sdml.log".
  if (!runLogName.empty() && runLogName != logNameOf(file))
    addLog("The run log is named " + runLogName + ".log because " + passedOver);

  struct stat fileStat {};
  // A folder is refused before its extension is looked at.
  if (::stat(file.c_str(), &fileStat) == 0 && S_ISDIR(fileStat.st_mode)) {
    std::string msg = "The file " + file + " is a folder, not a simulation or a batch list";
    addLog(msg);
    std::printf("%s\n", msg.c_str());
    ++FMissingCount;
  } else if (ext == ".s" && file.size() >= 2 && TOSInterface::fileExists(file)) {
    collectBatch(file, progDir);
  } else if (ext == ".sdml" && TOSInterface::fileExists(file)) {
    FFileList.push_back(file);
  } else if (ext != ".s" && ext != ".sdml" && TOSInterface::fileExists(file)) {
    std::string msg =
        "The file " + file + " is neither a simulation (a .sdml file) nor a batch list (a .s file)";
    addLog(msg);
    std::printf("%s\n", msg.c_str());
    ++FMissingCount;
  } else {
    std::string msg = "Cannot find " + file;
    addLog(msg);
    std::printf("%s\n", msg.c_str());
    ++FMissingCount;
  }

  // Log names are first made unique among the batch's scripts, and each renamed script is logged.
  FLogNames = batchLogNames(FFileList);
  for (std::size_t i = 0; i < FFileList.size(); ++i)
    if (FLogNames[i] != logNameOf(FFileList[i]))
      addLog("The logs of " + FFileList[i] + " are named " + FLogNames[i] +
             " because an earlier script of the batch has the name " + logNameOf(FFileList[i]));
  // A single document's logs were claimed above along with its run log. Claiming them again would
  // fail against this process's own locks and move the document to the next number, so its first
  // log name is set to runLogName instead.
  FFirstLogsHeld = single && !runLogName.empty() && FFileList.size() == 1;
  if (FFirstLogsHeld) FLogNames[0] = runLogName;

  const int total = static_cast<int>(FFileList.size());
  // With no scripts the thread is never started, and the exit code is 1.
  if (total == 0) {
    std::printf("No scripts to run in the %s file!\n", file.c_str());
  } else {
    std::printf("Using native code engine\n");
    std::fflush(stdout);
    FStartTime = std::chrono::steady_clock::now();
    // Every script is started, followed and ended on the polling thread; it ends when the
    // batch does.
    FTimer->resume();
    FTimer->waitFor();
  }
  stopTimer();
  addLog("Done - " + logStampNow());
  std::fflush(stdout);
  if (FInterrupted.load()) addLog("The run was interrupted - " + logStampNow());
  // A closed standard output drops the progress lines only; the run itself goes on.
  const bool outputLost = std::ferror(stdout) != 0;
  if (outputLost) {
    addLog("Standard output was closed during the run; its progress lines were dropped");
    // The message is written straight to the standard error descriptor because the stdout stream
    // has already failed; (void)! discards write's result.
    static const char msg[] =
        "vdncmd32: standard output was closed during the run; its progress lines were dropped\n";
    (void)!::write(STDERR_FILENO, msg, sizeof msg - 1);
  }
  // The exit code is 0 only when there was at least one script, none failed, was missing or was
  // interrupted, and standard output held.
  bool allRan = total > 0 && FFailedCount.load() == 0 && FMissingCount.load() == 0 &&
                !FInterrupted.load() && !outputLost;
  return allRan ? 0 : 1;
}

// Starts the current script; one that cannot start is counted as failed and the next is tried,
// so the batch never waits on a run that does not exist.
void TVdnProgram::startNextSimulation() {
  const int total = static_cast<int>(FFileList.size());
  if (FInterrupted.load()) {
    // Nothing new starts once the user has asked the program to stop.
    if (!FSimRunning) FScriptCount = total;
    if (FTimer) FTimer->terminate();
    return;
  }
  // Returns while a script runs. Each script that fails to start moves the count on, so the loop
  // ends either with a running script or with every script tried.
  while (FScriptCount.load() < total) {
    if (FSimRunning) return;
    const std::string& path = FFileList[static_cast<std::size_t>(FScriptCount.load())];
    const std::string& logName = FLogNames[static_cast<std::size_t>(FScriptCount.load())];
    std::string text, unreadable;
    if (!readScript(path, text, unreadable)) {
      // An unreadable script is counted as failed and the next one is tried.
      scriptFailed("The simulation " + path + " could not be started: " + unreadable + ".");
      ++FScriptCount;
      continue;
    }
    // Text that is not valid UTF-8 is converted from windows-1252 before use; other text is taken
    // as it is.
    if (!isValidUtf8(text)) {
      // Documents saved by 8-bit editors hold windows-1252 text; stored as it is, it would be
      // invalid text in every output.
      text = withoutXmlEncoding(cp1252ToUtf8(text));
      const std::string msg =
          "Warning: " + path + " is not UTF-8 text; it is read as windows-1252 text";
      addLog(msg);
      std::printf("%s\n", msg.c_str());
      std::fflush(stdout);
    }
    std::string reason;
    // A script of 100 characters or fewer is failed without being parsed.
    if (text.size() > 100) {
      try {
        simulation = std::make_unique<TDXLSimulation>();
        simulation->createSimulation(text, false);
        std::vector<std::string> suffixes = {"_errors.log"};
        if (FDoTrace) suffixes.push_back("_trace.log");
        std::string held = logName;
        std::string passedOver = "another running program holds " + logName;
        // Every script of a batch, and any script after the first, claims its logs here, and the
        // descriptors stay in FLogLocks for the program's life. If no name could be claimed, the
        // plain name is used without a lock.
        if (FScriptCount.load() > 0 || !FFirstLogsHeld) {
          claimLogName(FLogDir, logName, suffixes, held, FLogLocks, &passedOver);
          if (held.empty()) held = logName;
        }
        if (held != logName)
          addLog("The logs of " + path + " are named " + held + " because " + passedOver);
        std::string name = FLogDir + held;
        simulation->setRunDocument(path);
        simulation->configLog(name + "_errors.log", true);
        simulation->configTracing(name + "_trace.log", FDoTrace, FDoTrace, FFullMsgs, FDoTrace,
                                  false, 0, 0);
        // Lets the first poll print the script's progress once, even without -v.
        FAtStart = true;
        simulation->beginProcessing();
        // A simulation that is not running after beginProcessing is counted as failed with its
        // last error, and the loop goes on to the next script.
        FSimRunning = simulation->Running();
        if (FSimRunning) return;
        reason = simulation->lastError();
      } catch (const std::exception& e) {
        std::printf("Exception caught in VdnCmd.exe:startNextSimulation() %s\n", e.what());
        reason = e.what();
      }
    } else {
      reason = "the script is too short";
    }
    scriptFailed("The simulation " + path + " could not be started" +
                 (reason.empty() ? "" : ": " + reason) + ".");
    ++FScriptCount;
  }
  // Every script has been tried, so polling ends.
  if (FTimer) FTimer->terminate();
}

// The flag is set first so the next poll sees it. The wake, made under FTimerLock, shortens the
// current wait and never reaches a timer that stopTimer is freeing.
void TVdnProgram::interrupt() {
  FInterrupted = true;
  std::lock_guard<std::mutex> lock(FTimerLock);
  if (FTimer) FTimer->wake();
}

// Returns kStarting until startNextSimulation has made a simulation. Otherwise it reads the
// status, which the cases below treat as 0 still running, 1 completed, 2 stopped and 3 fatal
// error.
int TVdnProgram::executeSim() {
  if (!simulation) return kStarting;
  // The stop request is sent to a running simulation only once.
  if (FInterrupted.load() && !FInterruptSent && FSimRunning) {
    // Ended as a stop request ends it: the components still write and close their outputs.
    FInterruptSent = true;
    simulation->terminateProcessing();
    // The end it asks for is seen at the next poll; a long interval must not keep the user.
    FTimer->hurry(std::chrono::milliseconds(50));
  }
  double date = 0;
  int status = simulation->getProcessingTime(date);
  const int total = static_cast<int>(FFileList.size());
  char number[16];
  // For the third script, number holds " 3 ". With the ten-character date, the progress text is 13
  // characters long, and under -v the 13 backspaces step back over it so the next poll writes on
  // top.
  std::snprintf(number, sizeof number, "%2d ", FScriptCount.load() + 1);
  std::string progress =
      std::string(number) + (date != 0 ? dateTimeDMY(date) : std::string(10, ' '));
  const std::string path = FScriptCount.load() < total
                               ? FFileList[static_cast<std::size_t>(FScriptCount.load())]
                               : std::string();

  switch (status) {
    case 0:
      // A date of 0 means the run has no time yet, so nothing is printed.
      if (date != 0) {
        std::lock_guard<std::mutex> lock(FLogLock);
        if (FShowProgress) {
          std::printf("%s%s", progress.c_str(), std::string(13, '\b').c_str());
          std::fflush(stdout);
        } else if (FAtStart) {
          std::printf("%s", progress.c_str());
          std::fflush(stdout);
          FAtStart = false;
        }
      }
      break;
    case 1: {
      FSimRunning = false;
      // FStartTime is set once in run, so this is the time since the batch began, not since this
      // script started.
      double secs =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartTime).count();
      {
        std::lock_guard<std::mutex> lock(FLogLock);
        if (FShowProgress)
          std::printf("%s", progress.c_str());
        else
          std::printf("\n%s", progress.c_str());
        std::printf("\n%4.3f sec\n", secs);
        std::fflush(stdout);
        saveLogLine(path + " completed: " + logStampNow());
      }
      ++FScriptCount;
      // The next script starts within this same poll.
      startNextSimulation();
      break;
    }
    case 2:
      FSimRunning = false;
      if (FInterrupted.load()) {
        scriptFailed("\nThe simulation " + path + " was interrupted; its outputs so far are kept.");
        // The interrupted script ends the batch, and nothing after it is started.
        FScriptCount = total;
        break;
      }
      scriptFailed("The simulation " + path + " was stopped before its end.");
      ++FScriptCount;
      startNextSimulation();
      break;
    case 3:
      FSimRunning = false;
      {
        std::lock_guard<std::mutex> lock(FLogLock);
        std::string msg = "The simulation " + path + " terminated because of a fatal error.";
        std::printf("\n%s\n", msg.c_str());
        std::fflush(stdout);
        saveLogLine(msg);
        ++FFailedCount;
      }
      // A fatal error ends the whole batch: the scripts after it are not started, and the run
      // exits with 1.
      FScriptCount = total;
      break;
    default:
      break;
  }
  // After a completed or stopped script, the thread ends only when startNextSimulation started no
  // other one; a fatal error always ends it.
  if (status == 3 || ((status == 1 || status == 2) && !FSimRunning)) FTimer->terminate();
  return status;
}

}  // namespace vdn
