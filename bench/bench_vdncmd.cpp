// The century clock example as a whole vdncmd32 process, against the same document run through
// the engine's entry points in this process with a tight poll (the run's own cost). The ratio
// shows what the runner's polling and process start add, on CPU time (the run's own threads and
// the child process's); the waits are shown beside it in elapsed time.
#include "bench/benchclock.h"
#include "core/dxlsim.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string doc = argc > 1 ? argv[1] : std::string(VDN_EXAMPLES) + "/century.sdml";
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
  auto t0 = std::chrono::steady_clock::now();
  const double cpu0 = vdn::bench::cpuNow();
  {
    vdn::TDXLSimulation sim;
    sim.setProgramDir(VDN_BIN_DIR);
    sim.createSimulation(text, false);
    if (sim.beginProcessing() == 0) {
      std::fprintf(stderr, "engine did not start: %s\n", sim.lastError().c_str());
      return 1;
    }
    double date = 0;
    int status = 0;
    while ((status = sim.getProcessingTime(date)) == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (status != 1) {
      std::fprintf(stderr, "run ended with status %d\n", status);
      return 1;
    }
  }
  auto t1 = std::chrono::steady_clock::now();
  const double directCpu = vdn::bench::cpuSince(cpu0);
  std::string cmd = std::string("'") + VDN_BIN_DIR + "/vdncmd32' '" + doc + "' > /dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "vdncmd32 failed\n");
    return 1;
  }
  auto t2 = std::chrono::steady_clock::now();
  rusage child{};
  ::getrusage(RUSAGE_CHILDREN, &child);
  auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  const double processCpu = secs(child.ru_utime) + secs(child.ru_stime);

  double direct = seconds(t0, t1), process = seconds(t1, t2);
  std::printf("in-process engine run : %8.3f s  %12.0f simulated days/s\n", direct, days / direct);
  std::printf("vdncmd32 whole process: %8.3f s  %12.0f simulated days/s\n", process,
              days / process);
  std::printf("ratio process / in-process run, elapsed: %.1f\n", process / direct);
  std::printf("ratio process / in-process run, CPU time: %.2f (%.3f s / %.3f s)\n",
              processCpu / directCpu, processCpu, directCpu);
  return 0;
}
