// A configuration provider with known attributes, settings and folders for the tests of the
// weather, property and livestock objects, installed per test and removed after it.
#pragma once

#include "farmsystem/params/sfbconfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

#include "testconfig.h"

namespace vdn::livetest {

using fstest::TTestConfig;
using ConfigFixture = fstest::TConfigFixture;

// A folder of its own, removed with its contents.
class Scratch {
 public:
  Scratch() {
    std::string t = (std::filesystem::temp_directory_path() / "vdnliveXXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp");
    path = t;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
  std::string mkdir(const std::string& name) const {
    std::filesystem::create_directories(path / name);
    return file(name);
  }
  void touch(const std::string& name) const { std::ofstream(file(name)) << "x"; }
  std::filesystem::path path;
};

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

}  // namespace vdn::livetest
