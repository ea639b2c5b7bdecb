// The century clock example as a whole vdncmd32 process, against the same document run through
// the engine's entry points in this process with a tight poll (the run's own cost). The ratio
// shows what the runner's polling and process start add, on CPU time (the run's own threads and
// the child process's); the waits are shown beside it in elapsed time.
#include "bench/benchclock.h"
#include "core/dxlsim.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// One run of the document through the engine's entry points in this process; false if it did
// not finish.
bool inProcessRun(const std::string& text) {
  vdn::TDXLSimulation sim;
  sim.setProgramDir(VDN_BIN_DIR);
  sim.createSimulation(text, false);
  if (sim.beginProcessing() == 0) {
    std::fprintf(stderr, "engine did not start: %s\n", sim.lastError().c_str());
    return false;
  }
  double date = 0;
  int status = 0;
  while ((status = sim.getProcessingTime(date)) == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (status != 1) {
    std::fprintf(stderr, "run ended with status %d\n", status);
    return false;
  }
  return true;
}

double childCpu() {
  rusage child{};
  ::getrusage(RUSAGE_CHILDREN, &child);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return secs(child.ru_utime) + secs(child.ru_stime);
}

}  // namespace

// bench_vdncmd [DOCUMENT] [--rounds=N]: N rounds (5 unless given) of the in-process run and the
// whole process in turn, so that both meet the same load of the machine.
int main(int argc, char** argv) {
  std::string doc = std::string(VDN_EXAMPLES) + "/century.sdml";
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 9));
    else
      doc = argv[i];
  }
  std::ifstream in(doc, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  if (text.empty()) {
    std::fprintf(stderr, "cannot read %s\n", doc.c_str());
    return 1;
  }
  const double days = 36525;  // 2000/01/01 to 2099/12/31

  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string cmd = std::string("'") + VDN_BIN_DIR + "/vdncmd32' '" + doc + "' > /dev/null";
  vdn::bench::Samples direct, process, directCpu, processCpu;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    const double cpu0 = vdn::bench::cpuNow();
    if (!inProcessRun(text)) return 1;
    auto t1 = std::chrono::steady_clock::now();
    directCpu.add(vdn::bench::cpuSince(cpu0));
    const double child0 = childCpu();
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "vdncmd32 failed\n");
      return 1;
    }
    auto t2 = std::chrono::steady_clock::now();
    processCpu.add(childCpu() - child0);
    direct.add(seconds(t0, t1));
    process.add(seconds(t1, t2));
  }
  std::printf("in-process engine run : %8.3f s  %12.0f simulated days/s (least of %d)\n",
              direct.min(), days / direct.min(), rounds);
  std::printf("vdncmd32 whole process: %8.3f s  %12.0f simulated days/s (least of %d)\n",
              process.min(), days / process.min(), rounds);
  std::printf(
      "ratio process / in-process run, elapsed, %d interleaved rounds: min %.1f (median %.1f)\n",
      rounds, process.min() / direct.min(), process.median() / direct.median());
  std::printf(
      "ratio process / in-process run, CPU time, %d interleaved rounds: min %.2f (median "
      "%.2f) (%.3f s / %.3f s least)\n",
      rounds, processCpu.min() / directCpu.min(), processCpu.median() / directCpu.median(),
      processCpu.min(), directCpu.min());
  return 0;
}
