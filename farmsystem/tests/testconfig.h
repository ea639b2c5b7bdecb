// The configuration the farm-system tests install in place of the shipped file: the attributes,
// settings, folder settings and soil textures a test gives, nothing read from disk.
#pragma once

#include "farmsystem/params/sfbconfig.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vdn::fstest {

struct TTestAttr {
  float value, min, max;
};

struct TTestTexture {
  std::string name;
  float clay, sand, topBulkDensity, subBulkDensity, ksat, alpha;
};

class TTestConfig : public TConfigProvider {
 public:
  // An attribute the test has not given is unknown, or, with everyAttribute, 0 within the
  // default limits (so the rules' class defaults can always be made).
  bool everyAttribute = false;
  float defaultMin = -1e6f, defaultMax = 1e6f;
  std::map<std::pair<int, int>, TTestAttr> attrs;
  std::map<std::string, std::string> settings;
  std::map<std::string, std::string> folders;  // key of the folders' settings file
  std::vector<TTestTexture> textures;
  std::string projectPath = "/nonexistent/project";
  std::string commonDir = "/nonexistent/common";

  void set(int cls, int id, float v) { attrs[{cls, id}] = {v, defaultMin, defaultMax}; }
  void set(int cls, int id, float v, float min, float max) { attrs[{cls, id}] = {v, min, max}; }

  std::string settingText(const std::string& name) override {
    auto it = settings.find(name);
    return it == settings.end() ? std::string() : it->second;
  }
  bool attribute(int c, int id, TAttributeInfo& info, float& value) override {
    auto it = attrs.find({c, id});
    if (it == attrs.end()) {
      if (!everyAttribute) return false;
      info.fMin = defaultMin;
      info.fMax = defaultMax;
      value = 0.0f;
      return true;
    }
    info.fMin = it->second.min;
    info.fMax = it->second.max;
    value = it->second.value;
    return true;
  }
  int textureCount() override { return static_cast<int>(textures.size()); }
  void textureEntry(int index, int layer, std::string& name, float& clay, float& sand, float& bd,
                    float& ksat, float& alpha) override {
    if (index < 0 || index >= textureCount()) return;
    const TTestTexture& t = textures[static_cast<std::size_t>(index)];
    name = t.name;
    clay = t.clay;
    sand = t.sand;
    bd = layer == 1 ? t.topBulkDensity : t.subBulkDensity;
    ksat = t.ksat;
    alpha = t.alpha;
  }
  std::string readFolderSetting(const std::string&, const std::string& key,
                                const std::string& def) override {
    auto it = folders.find(key);
    return it == folders.end() ? def : it->second;
  }
  std::string defaultProjectPath() override { return projectPath; }
  std::string commonDataDir() override { return commonDir; }
};

// Installs a test configuration for one test and puts back what was there. Prepare() shapes it
// before it is installed.
class TConfigFixture : public ::testing::Test {
 protected:
  virtual void prepare(TTestConfig&) {}
  void SetUp() override {
    auto p = std::make_unique<TTestConfig>();
    cfg = p.get();
    prepare(*cfg);
    saved = installConfigProvider(std::move(p));
  }
  void TearDown() override { installConfigProvider(std::move(saved)); }
  TTestConfig* cfg = nullptr;
  std::unique_ptr<TConfigProvider> saved;
};

}  // namespace vdn::fstest
