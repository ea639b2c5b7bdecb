#include "runner/vdnprogram.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

std::string className(const std::exception& e) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? name.get() : typeid(e).name();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    vdn::TVdnProgram program;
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
