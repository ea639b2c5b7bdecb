// vdncmd32: runs one SDML document or a batch list of them through the engine, one after the
// other, with progress on standard output, a run log for the whole call and an error log (and
// optionally a trace file) per script.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vdn {

class TDXLSimulation;

// How often the polling thread looks at the running script, and the steps in which the main
// thread waits for the batch to end: 1 s and 2 s unless the settings VDN_RUNNER_POLL_MS and
// VDN_RUNNER_END_WAIT_MS (milliseconds, from the environment) say otherwise; the tests set a few.
struct TRunnerIntervals {
  std::chrono::milliseconds poll{1000};
  std::chrono::milliseconds endWait{2000};
};
TRunnerIntervals runnerIntervals();
// A setting's text as milliseconds: whole digits from 1 to 600000, else the default.
std::chrono::milliseconds intervalSetting(const char* text, std::chrono::milliseconds fallback);

// Polls the running script every `interval` until it is told to stop. The thread that creates
// it is its one owner: only that thread starts and joins it, and `AtStart` (the start of the
// first script) runs on the polling thread itself, so that every script is started, followed
// and ended on that one thread.
class TTimerThread {
 public:
  using TRunFunction = std::function<int()>;
  explicit TTimerThread(TRunFunction executeSim,
                        std::chrono::milliseconds interval = std::chrono::milliseconds(1000),
                        std::function<void()> atStart = {});
  ~TTimerThread();  // tells the thread to stop and waits for it
  TTimerThread(const TTimerThread&) = delete;
  TTimerThread& operator=(const TTimerThread&) = delete;

  void resume();     // starts the thread on the first call; later calls do nothing
  void terminate();  // asks the thread to stop after its current poll
  void wake();       // polls at once rather than at the end of the current interval
  void hurry(std::chrono::milliseconds interval);  // polls at least this often from now on
  bool terminated() const { return stop_.load(); }
  void waitFor();    // joins the thread (owner only)

  TRunFunction ExecuteSim;
  std::function<void()> AtStart;

 private:
  void execute();
  std::chrono::milliseconds interval_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool woken_ = false;  // under mutex_
  std::mutex mutex_;
  std::condition_variable wake_;
};

class TVdnProgram {
 public:
  TVdnProgram();
  ~TVdnProgram();

  // The usage text, CR LF between lines and a final line end.
  static std::string useageText(const std::string& programName);
  void ShowUseage(const std::string& programName);
  // Runs the scripts named by the arguments (program path excluded). The result is the
  // program's exit code: 0 only when every script ran to its end.
  int run(const std::vector<std::string>& args);
  // The file's lines, each followed by CR LF; empty when the file does not exist.
  static std::string readScript(const std::string& path);
  // The same, false with `why` set for what cannot be a script: no plain file (a folder, a
  // FIFO, a device), a file of more than kMaxScriptBytes, UTF-16 text.
  static bool readScript(const std::string& path, std::string& text, std::string& why);
  static constexpr std::size_t kMaxScriptBytes = 256u << 20;
  int executeSim();
  // The user asked the program to stop (the first SIGINT or SIGTERM): the running script is
  // ended as a stop request ends it and no further script starts. Safe from any thread.
  void interrupt();

  // Where the logs go: the user's results folder.
  const std::string& logDir() const { return FLogDir; }
  // The name part of a script path, made safe to put below the log folder.
  static std::string logNameOf(const std::string& scriptPath);
  // The log name of each script of a batch: its logNameOf, with "_2", "_3" ... added to a
  // name an earlier script of the batch already has (compared ignoring case).
  static std::vector<std::string> batchLogNames(const std::vector<std::string>& scriptPaths);
  // Takes the first of base, base_2, base_3 ... whose files (folder + name + each suffix) no
  // other open descriptor holds: each is opened without following a link and locked, and the
  // locked descriptors are added to fds (closing them frees the name). The descriptor of the
  // first suffix, or -1 with name "" when none could be had.
  // `why`, when given, says why the first name was passed over.
  static int claimLogName(const std::string& folder, const std::string& base,
                          const std::vector<std::string>& suffixes, std::string& name,
                          std::vector<int>& fds, std::string* why = nullptr);

 private:
  void startNextSimulation();
  void stopTimer();
  void addLog(const std::string& line);
  void saveLogLine(const std::string& line);
  void scriptFailed(const std::string& line);
  void collectBatch(const std::string& listFile, const std::string& progDir);

  std::unique_ptr<TTimerThread> FTimer;
  std::mutex FTimerLock;  // FTimer's pointer, read by the signal thread
  std::vector<std::string> FFileList;
  std::vector<std::string> FLogNames;  // one per script of FFileList
  std::unique_ptr<TDXLSimulation> simulation;
  bool FSimRunning = false;
  std::atomic<int> FScriptCount{0};
  std::atomic<int> FFailedCount{0};
  std::atomic<int> FMissingCount{0};
  std::mutex FLogLock;  // the run log and standard output, written by both threads
  std::FILE* FLogFile = nullptr;
  std::vector<int> FLogLocks;   // the log names this program holds
  bool FFirstLogsHeld = false;  // a single document's logs were taken with the run log
  std::string FLogDir;
  bool FShowProgress = false, FDoTrace = false, FFullMsgs = false;
  bool FAtStart = false;
  std::atomic<bool> FInterrupted{false};
  bool FInterruptSent = false;  // polling thread only
  TRunnerIntervals FIntervals;
  std::chrono::steady_clock::time_point FStartTime;
};

// Local time as "dd/mmm/yyyy hh:nn" (the run log's stamps).
std::string logStampNow();
// A date-time (days from 30 December 1899) as "dd/mm/yyyy".
std::string dateTimeDMY(double dateTime);

}  // namespace vdn
