// Runs the built vdncmd32 the way a user does, under a time limit, for the end-to-end tests.
#pragma once

#include "core/osinterface.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vdn::runtest {

inline const std::string kBin = VDN_BIN_DIR;
inline const std::string kProgram = kBin + "/vdncmd32";
// Where vdncmd32 writes its run and error logs: the user's results folder.
inline const std::string kLogs = vdn::userResultsFolder();

struct RunResult {
  int exitCode = -1;
  bool timedOut = false;
  std::string out;
};

struct RunOptions {
  int seconds = 60;          // a run still going then is a hang: killed and failed
  long fileSizeLimit = 0;    // bytes any file of the run may grow to; 0 for no limit
  int signalAfterMs = 0;     // with signals: sent to the program this long after its start
  std::vector<int> sendSignals;  // sent one after the other, signalAfterMs apart
  // With signals: the time counts from when the output first holds this text, so that a loaded
  // machine cannot send them before the run has come where the test wants it.
  std::string signalAfterOutput;
  std::string program;       // another copy of the program to run; "" for the built one
  std::string environment;   // shell assignments for the program alone, e.g. "LD_DEBUG=files"
  std::string folder;        // the folder the program starts in; "" for the test's own
};

// Runs the program through the shell (args are shell words) in a process group of its own,
// with standard output and error captured, under a time limit.
inline RunResult runProgram(const std::string& args, const RunOptions& opt = {}) {
  RunResult r;
  int fds[2];
  if (::pipe(fds) != 0) return r;
  const std::string cmd = opt.environment + " exec '" +
                          (opt.program.empty() ? kProgram : opt.program) + "' " + args + " 2>&1";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (!opt.folder.empty() && ::chdir(opt.folder.c_str()) != 0) ::_exit(126);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    if (opt.fileSizeLimit > 0) {
      // A write beyond the limit then fails with EFBIG, as on a full disk, instead of killing.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit lim{static_cast<rlim_t>(opt.fileSizeLimit), static_cast<rlim_t>(opt.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return r;
  }
  ::setpgid(pid, pid);
  auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(opt.seconds);
  bool counting = opt.signalAfterOutput.empty();
  std::size_t sent = 0;
  char buf[4096];
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      r.timedOut = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    if (!counting && r.out.find(opt.signalAfterOutput) != std::string::npos) {
      counting = true;
      start = now;
    }
    if (counting && sent < opt.sendSignals.size() &&
        now >= start + std::chrono::milliseconds(opt.signalAfterMs * static_cast<int>(sent + 1))) {
      ::kill(pid, opt.sendSignals[sent++]);
    }
    pollfd p{fds[0], POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      r.out.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fds[0]);
  int st = 0;
  if (r.timedOut) {
    ::waitpid(pid, &st, 0);
    ADD_FAILURE() << "vdncmd32 " << args << " still ran after " << opt.seconds << " s:\n" << r.out;
    return r;
  }
  // Output closed: the program is ending; it still must within the limit.
  while (::waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      r.timedOut = true;
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &st, 0);
      ADD_FAILURE() << "vdncmd32 " << args << " did not end after closing its output";
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return r;
}

}  // namespace vdn::runtest
