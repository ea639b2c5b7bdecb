// Instructions of the parts of a benchmark, counted by valgrind's callgrind: the program starts
// itself again under callgrind with --instructions-run, and in that run only the marked parts
// are instrumented, each dumped under its own name with the instructions of all its threads.
// The counts repeat to well under 1 % whatever the load of the machine; CPU times do not, so
// goals are judged on instructions and CPU times are printed beside them.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
// Without valgrind's headers the marks do nothing and nothing is counted.
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#define RUNNING_ON_VALGRIND 0
#define VDN_NO_CALLGRIND 1
#endif

extern char** environ;

namespace vdn::bench {

inline constexpr const char* kCountingFlag = "--instructions-run";
inline constexpr const char* kNoCountingFlag = "--no-instructions";

// Takes `flag` out of the command line; whether it was there.
inline bool takeFlag(int* argc, char** argv, const char* flag) {
  bool found = false;
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0)
      found = true;
    else
      argv[out++] = argv[i];
  }
  *argc = out;
  argv[out] = nullptr;
  return found;
}

// Runs fn; in the counting run its instructions, every thread's, are dumped under `name`. A
// name is given once a run: a second dump of it would be added to the first.
// Instrumentation is switched, not collection: it is one switch for all threads.
template <class Fn>
void countedPart(const char* name, Fn&& fn) {
  CALLGRIND_START_INSTRUMENTATION;
  CALLGRIND_ZERO_STATS;
  fn();
  CALLGRIND_DUMP_STATS_AT(name);
  CALLGRIND_STOP_INSTRUMENTATION;
}

// The counts of one counting run, by part name; `error` says why there are none.
struct InstructionCounts {
  std::map<std::string, double> parts;
  std::string error;
  bool has(const std::string& name) const { return parts.count(name) != 0; }
  double operator[](const std::string& name) const {
    const auto it = parts.find(name);
    return it == parts.end() ? 0 : it->second;
  }
};

namespace detail {

// The instructions of each dump in `dir`, by the name its client request gave it.
inline void readDumps(const std::string& dir, InstructionCounts& counts) {
  const std::string trigger = "desc: Trigger: Client Request: ";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind("cg.out", 0) != 0) continue;
    std::ifstream in(entry.path());
    std::string line, name;
    double total = -1;
    while (std::getline(in, line)) {
      if (line.rfind(trigger, 0) == 0) name = line.substr(trigger.size());
      if (line.rfind("totals: ", 0) == 0) total = std::strtod(line.c_str() + 8, nullptr);
    }
    if (!name.empty() && total >= 0) counts.parts[name] += total;
  }
}

inline std::string tailOf(const std::string& file, std::size_t lines) {
  std::ifstream in(file);
  std::vector<std::string> all;
  for (std::string l; std::getline(in, l);)
    if (l.rfind("==", 0) != 0) all.push_back(l);
  std::string out;
  for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    out += "  " + all[i] + "\n";
  return out;
}

}  // namespace detail

// Runs this program again under callgrind with the counting flag and `args`, and reads the
// counts of its parts. Says on the error stream that it does, as it takes a while.
inline InstructionCounts countInstructions(const std::vector<std::string>& args = {}) {
  InstructionCounts counts;
#ifdef VDN_NO_CALLGRIND
  counts.error = "built without valgrind's headers (apt-get install valgrind)";
  return counts;
#else
  if (RUNNING_ON_VALGRIND) {
    counts.error = "already running under valgrind";
    return counts;
  }
  // This process's own file, even should a build have replaced it meanwhile.
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
  std::string dir = std::filesystem::temp_directory_path().string() + "/vdn-instr-XXXXXX";
  if (!::mkdtemp(dir.data())) {
    counts.error = "cannot make a folder for the counts";
    return counts;
  }
  std::vector<std::string> words = {"valgrind",
                                    "--tool=callgrind",
                                    "--instr-atstart=no",
                                    "--callgrind-out-file=" + dir + "/cg.out",
                                    self,
                                    kCountingFlag};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const std::string log = dir + "/log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::fprintf(stderr, "counting instructions under valgrind (%s)\n", kCountingFlag);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "valgrind", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0) {
    counts.error = "valgrind is not installed (apt-get install valgrind)";
  } else if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    counts.error = "the counting run failed; the end of its output:\n" + detail::tailOf(log, 10);
  } else {
    detail::readDumps(dir, counts);
    if (counts.parts.empty()) counts.error = "the counting run dumped no counts";
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return counts;
#endif
}

// "<what>, instructions: <ratio> (<subject> / <floor>), goal: <goal>", or why it was not counted.
inline void printInstructionRatio(const char* what, double subject, double floor,
                                  const char* goal) {
  if (floor <= 0) {
    std::printf("%s, instructions: not counted\n", what);
    return;
  }
  std::printf("%s, instructions: %.2f (%.4g / %.4g), goal: %s\n", what, subject / floor, subject,
              floor, goal);
}

}  // namespace vdn::bench
