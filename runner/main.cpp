#include "runner/vdnprogram.h"

#include <cxxabi.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <typeinfo>

namespace {

std::string className(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

// SIGINT, SIGTERM and SIGHUP are taken by one thread of their own: the first ends the running script as
// a stop request does, so its outputs are kept; a second one ends the program at once.
void watchSignals(vdn::TVdnProgram& program, sigset_t set) {
  std::thread([&program, set] {
    int count = 0;
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (++count == 1) {
        static const char msg[] =
            "\nInterrupted: ending the run (interrupt again to stop at once)\n";
        (void)!::write(STDOUT_FILENO, msg, sizeof msg - 1);
        program.interrupt();
      } else {
        static const char msg[] = "\nInterrupted again: stopped at once\n";
        (void)!::write(STDOUT_FILENO, msg, sizeof msg - 1);
        ::_exit(128 + sig);
      }
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Blocked before any thread starts, so that every thread inherits the mask.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A write past the file-size limit then fails with EFBIG, and one to a closed output with
    // EPIPE, so each is handled as a failed write (a full disk, dropped progress lines) rather
    // than ending the program without a word.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    vdn::TVdnProgram program;
    watchSignals(program, set);
    if (args.empty()) {
      program.ShowUseage(argv[0]);
      return 0;
    }
    return program.run(args);
  } catch (const std::exception& e) {
    std::printf("%s: %s\n", className(e).c_str(), e.what());
    return 1;
  }
}
