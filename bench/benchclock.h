// CPU time, a scratch folder on a memory file system and the minimum and median of repeated
// measurements: ratios that move neither with the load of the machine nor with its disk.
#pragma once

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vdn::bench {

// CPU seconds the whole process has used so far, every thread counted (a run's engine and its
// components work on threads of their own).
inline double cpuNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double cpuSince(double start) { return cpuNow() - start; }

// A baseline is repeated until it has used at least this much CPU, so that its figure is not a
// handful of timer ticks.
constexpr double kMinBaselineSeconds = 0.1;

// Repeated measurements of one thing (seconds, or seconds per unit of work).
class Samples {
 public:
  void add(double s) { FValues.push_back(s); }
  bool empty() const { return FValues.empty(); }
  size_t size() const { return FValues.size(); }
  double min() const { return *std::min_element(FValues.begin(), FValues.end()); }
  double median() const {
    std::vector<double> v = FValues;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }

 private:
  std::vector<double> FValues;
};

// Runs `work` (which returns the units of work it did, e.g. 1) until it has used at least
// kMinBaselineSeconds of CPU; the CPU seconds per unit.
template <class Work>
double cpuPerUnit(Work work) {
  const double t0 = cpuNow();
  double units = 0;
  double used = 0;
  do {
    units += static_cast<double>(work());
    used = cpuSince(t0);
  } while (used < kMinBaselineSeconds);
  return used / units;
}

// "<what>, CPU time, N interleaved rounds: min <a> (median <b>)", the minima and medians of
// subject / baseline measured in turn in the same rounds, and the goal if there is one.
inline void printSampleRatio(const char* what, const Samples& subject, const Samples& baseline,
                             const char* goal = nullptr) {
  if (subject.empty() || baseline.empty() || baseline.min() <= 0) return;
  std::printf("%s, CPU time, %zu interleaved rounds: min %.2f (median %.2f)%s%s\n", what,
              subject.size(), subject.min() / baseline.min(), subject.median() / baseline.median(),
              goal ? ", goal: " : "", goal ? goal : "");
  std::printf("  subject min %.4g s (median %.4g s), baseline min %.4g s (median %.4g s)\n",
              subject.min(), subject.median(), baseline.min(), baseline.median());
}

inline bool isDirectory(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of this process's own for the files a benchmark writes: on the memory file system
// when running as root (so fsync costs nothing and the disk's load does not count), else in the
// build folder. Says which on the error stream once.
inline const std::string& scratchDir() {
  static const std::string dir = [] {
    const bool memory = ::geteuid() == 0 && isDirectory("/dev/shm");
#ifdef VDN_BIN_DIR
    const std::string base = memory ? std::string("/dev/shm") : std::string(VDN_BIN_DIR) + "/..";
#else
    const std::string base =
        memory ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string();
#endif
    std::string t = base + "/vdn-bench-XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    std::fprintf(stderr, "benchmark files in %s (%s)\n", t.c_str(),
                 memory ? "memory file system" : "build folder, on disk");
    return t;
  }();
  return dir;
}

// A path in the scratch folder, with any file of that name from an earlier run removed.
inline std::string scratchFile(const char* name) {
  const std::string f = scratchDir() + "/" + name;
  std::filesystem::remove(f);
  return f;
}

}  // namespace vdn::bench
