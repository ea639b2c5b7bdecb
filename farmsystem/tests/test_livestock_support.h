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

namespace vdn::livetest {

struct Attr {
  float value, min, max;
};

class KnownConfig : public TConfigProvider {
 public:
  std::map<std::pair<int, int>, Attr> attrs;
  std::map<std::string, std::string> settings;
  std::map<std::string, std::string> folders;  // key of the folders' settings file
  std::string settingText(const std::string& name) override {
    auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
  }
  bool attribute(int c, int id, TAttributeInfo& info, float& value) override {
    auto it = attrs.find({c, id});
    if (it == attrs.end()) return false;
    info.fMin = it->second.min;
    info.fMax = it->second.max;
    value = it->second.value;
    return true;
  }
  int textureCount() override { return 0; }
  void textureEntry(int, int, std::string&, float&, float&, float&, float&, float&) override {}
  std::string readFolderSetting(const std::string&, const std::string& key,
                                const std::string& def) override {
    auto it = folders.find(key);
    return it == folders.end() ? def : it->second;
  }
  std::string defaultProjectPath() override { return "/nonexistent/project"; }
  std::string commonDataDir() override { return "/nonexistent/common"; }

  void set(int cls, int id, float v) { attrs[{cls, id}] = {v, -1e6f, 1e6f}; }
};

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<KnownConfig>();
    cfg = p.get();
    saved = installConfigProvider(std::move(p));
  }
  void TearDown() override { installConfigProvider(std::move(saved)); }
  KnownConfig* cfg = nullptr;
  std::unique_ptr<TConfigProvider> saved;
};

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
