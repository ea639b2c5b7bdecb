// Configuration access through a provider: a scripted one and the file provider.
#include "farmsystem/params/sfbconfig.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "core/osinterface.h"

using namespace vdn;

namespace {

// Folder of test data files, set at build time through VDN_TEST_DATA.
const std::string DATA = VDN_TEST_DATA;

// Provider scripted through its public maps, which tests fill in after installing it. It records
// every textureEntry call in order and computes the texture values from index and layer.
class TScriptedProvider : public TConfigProvider {
 public:
  std::map<std::string, std::string> settings;
  // Keyed by (class, id). A lookup for a pair not present fails; it never falls back to another
  // class.
  std::map<std::pair<int, int>, std::pair<float, TAttributeInfo>> attrs;
  std::vector<std::pair<int, int>> textureCalls;  // (index, layer)
  // Keyed by "section/key", for example "weather/weather".
  std::map<std::string, std::string> folders;

  std::string settingText(const std::string& name) override {
    const auto it = settings.find(name);
    return it == settings.end() ? "" : it->second;
  }
  bool attribute(int cls, int id, TAttributeInfo& info, float& value) override {
    const auto it = attrs.find({cls, id});
    if (it == attrs.end()) return false;
    value = it->second.first;
    info = it->second.second;
    return true;
  }
  int textureCount() override { return 2; }
  void textureEntry(int index, int layer, std::string& name, float& clay, float& sand, float& bd,
                    float& ksat, float& alpha) override {
    textureCalls.emplace_back(index, layer);
    name = "class " + std::to_string(index) + " layer " + std::to_string(layer);
    // Class 1 gets clay 0.2 and sand 0.5, so its silt works out to 0.3.
    clay = 0.1f + 0.1f * static_cast<float>(index);
    sand = 0.5f;
    // Layer 1 gets bulk density 1.3 and ksat 10; any other layer gets 1.5 and 4.
    bd = layer == 1 ? 1.3f : 1.5f;
    ksat = layer == 1 ? 10.0f : 4.0f;
    // Alpha is 3 plus the index, so 4 for class 1; it does not depend on the layer.
    alpha = 3.0f + static_cast<float>(index);
  }
  std::string readFolderSetting(const std::string& section, const std::string& key,
                                const std::string& def) override {
    const auto it = folders.find(section + "/" + key);
    return it == folders.end() ? def : it->second;
  }
  std::string defaultProjectPath() override { return "/projects"; }
  std::string commonDataDir() override { return "/common"; }
};

// Keeps a raw pointer so tests can script the provider after its ownership has moved into
// installConfigProvider. The provider it replaced is restored in TearDown.
class ConfigAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    auto p = std::make_unique<TScriptedProvider>();
    // The pointer is taken before the move, because p is empty afterwards.
    provider = p.get();
    previous = installConfigProvider(std::move(p));
  }
  void TearDown() override { installConfigProvider(std::move(previous)); }
  TScriptedProvider* provider = nullptr;
  std::unique_ptr<TConfigProvider> previous;
};

// With no provider installed, each kind of lookup below throws TConfigError with the same text
// rather than returning a default.
TEST(ConfigAccessWithout, NoProviderIsAClearError) {
  auto previous = installConfigProvider(nullptr);
  EXPECT_EQ(configProvider(), nullptr);
  const std::function<void()> calls[] = {[] { (void)fConfigAttr(0, 700); },
                                         [] { (void)sConfigText("locale"); },
                                         [] { (void)sDefaultWeatherDir(); },
                                         [] {
                                           TDefaultTexDataArray t;
                                           loadDefaultTextures(t);
                                         },
                                         [] {
                                           TAttributeInfo info;
                                           (void)bTryConfigAttr(0, 700, info);
                                         }};
  for (const auto& call : calls) {
    try {
      call();
      // Reached only when the call did not throw.
      ADD_FAILURE();
    } catch (const TConfigError& e) {
      EXPECT_STREQ(e.what(), "no configuration provider installed");
    }
  }
  installConfigProvider(std::move(previous));
}

TEST_F(ConfigAccess, AttributesAndDates) {
  const struct {
    float value;
    int asInt;
    bool asBool;
    TPackedDate date;
  } cases[] = {
      {31.6f, 32, true, packDate(1, 2, 0)},
      {1.0f, 1, true, packDate(1, 1, 0)},
      {0.0f, 0, false, 0},
      {-3.0f, -3, true, 0},
      {59.4f, 59, true, packDate(28, 2, 0)},
      {60.0f, 60, true, packDate(29, 2, 0)},
      {366.0f, 366, true, packDate(31, 12, 0)},
      {0.4f, 0, true, 0},
      {367.0f, 367, true, packDate(1, 1, 0)},
      {2.5f, 3, true, packDate(3, 1, 0)},
  };
  for (const auto& c : cases) {
    // Each pass overwrites the same attribute, with range -10 to 400.
    provider->attrs[{5, 2100}] = {c.value, TAttributeInfo{-10, 400}};
    EXPECT_FLOAT_EQ(fConfigAttr(5, 2100), c.value);
    EXPECT_EQ(iConfigAttr(5, 2100), c.asInt) << c.value;
    EXPECT_EQ(bConfigAttr(5, 2100), c.asBool) << c.value;
    EXPECT_EQ(iConfigAttrDate(5, 2100), c.date) << c.value;
  }
  // Out-of-range floats clamp to the integer limits, and the date of the clamped minimum is 0.
  provider->attrs[{5, 2100}] = {-1e20f,
                                TAttributeInfo{}};  // far beyond an integer: the nearest one
  EXPECT_EQ(iConfigAttr(5, 2100), INT_MIN);
  EXPECT_EQ(iConfigAttrDate(5, 2100), 0);
  provider->attrs[{5, 2100}] = {1e20f, TAttributeInfo{-10, 400}};
  EXPECT_EQ(iConfigAttr(5, 2100), INT_MAX);
  TAttributeInfo info;
  EXPECT_TRUE(bTryConfigAttr(5, 2100, info));
  EXPECT_FLOAT_EQ(info.fMin, -10.0f);
  EXPECT_FLOAT_EQ(info.fMax, 400.0f);
  // Class 4 has no scripted entry, and the scripted provider does not fall back to another class.
  EXPECT_FALSE(bTryConfigAttr(4, 2100, info));  // another class
  // A missing attribute throws, and the message names its id.
  try {
    (void)fConfigAttr(0, 1234);
    ADD_FAILURE();
  } catch (const TConfigError& e) {
    EXPECT_STREQ(e.what(),
                 "Sownfield cannot run without a valid attributes file.\r(Attribute 1234 missing "
                 "or invalid.)");
  }
}

// Only "true" in any letter case sets the flag; "1", "yes" and an empty text do not.
TEST_F(ConfigAccess, SettingFlags) {
  const struct {
    const char* text;
    bool flag;
  } cases[] = {{"TRUE", true}, {"True", true}, {"true", true},
               {"1", false},   {"", false},    {"yes", false}};
  for (const auto& c : cases) {
    provider->settings["enable_co2"] = c.text;
    EXPECT_EQ(bConfigFlag("enable_co2"), c.flag) << c.text;
  }
  EXPECT_EQ(sConfigText("missing"), "");
}

// The table starts with 5 entries and ends with the provider's 2. Each class is asked for layer 2
// and then layer 1, so the layer 1 call sets the stored name.
TEST_F(ConfigAccess, TexturesAskSubsoilThenTopsoil) {
  TDefaultTexDataArray table(5);
  loadDefaultTextures(table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(provider->textureCalls,
            (std::vector<std::pair<int, int>>{{0, 2}, {0, 1}, {1, 2}, {1, 1}}));
  EXPECT_EQ(table[1].Name, "class 1 layer 1");  // the name of the last call
  EXPECT_FLOAT_EQ(table[1].PSD[1], 0.2f);
  EXPECT_FLOAT_EQ(table[1].PSD[3], 0.5f);
  EXPECT_FLOAT_EQ(table[1].PSD[4], 0.0f);
  // Silt is not asked for: it is 1 minus clay and sand, 1 - 0.2 - 0.5 = 0.3.
  EXPECT_FLOAT_EQ(table[1].PSD[2], 0.3f);  // silt is the rest
  // Index 1 of BD and Ksat_MMHr holds the layer 1 answer and index 2 the layer 2 answer.
  EXPECT_FLOAT_EQ(table[1].BD[1], 1.3f);
  EXPECT_FLOAT_EQ(table[1].BD[2], 1.5f);
  EXPECT_FLOAT_EQ(table[1].Ksat_MMHr[1], 10.0f);
  EXPECT_FLOAT_EQ(table[1].Ksat_MMHr[2], 4.0f);
  EXPECT_FLOAT_EQ(table[1].Alpha, 4.0f);
}

// Without folder settings, the locality set lies under the common data dir and the default weather
// dir under the application folder. The custom weather dir is the project path plus "weather",
// with a delimiter added only where the path lacks one: "/projects" gives "/projects/weather" and
// "/mine/" gives "/mine/weather".
TEST_F(ConfigAccess, FoldersAndTheirDefaults) {
  EXPECT_EQ(sDefaultProjectPath(), "/projects");
  EXPECT_EQ(sDefaultLocalitySet(), "/common/Sownfield/locality.set");
  EXPECT_EQ(sDefaultWeatherDir(),
            TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr)) + "weather");
  EXPECT_EQ(sCustomWeatherDir(), "/projects/weather");
  provider->folders["default/project_path"] = "/mine/";
  provider->folders["weather/localities"] = "/w/loc.set";
  provider->folders["weather/weather"] = "/w";
  EXPECT_EQ(sDefaultProjectPath(), "/mine/");
  EXPECT_EQ(sDefaultLocalitySet(), "/w/loc.set");
  EXPECT_EQ(sDefaultWeatherDir(), "/w");
  EXPECT_EQ(sCustomWeatherDir(), "/mine/weather");
}

// The user copy named here does not exist, so the shipped file is read and fileName reports it.
TEST(FileConfigProvider, ReadsTheShippedFile) {
  TFileConfigProvider p(DATA + "/config_shipped.ini", DATA + "/no_user_copy.ini");
  EXPECT_EQ(p.fileName(), DATA + "/config_shipped.ini");
  EXPECT_EQ(p.settingText("locale"), "cn");
  EXPECT_EQ(p.settingText("enable_co2"), "TRUE");
  // Class 3 at id 700 reports the same value and range as class 0, while class 2 has its own. Ids
  // 702 to 704 are not found for class 0.
  const struct {
    int cls, id;
    bool ok;
    float value, min, max;
  } cases[] = {
      {0, 700, true, 10.5f, 0.1f, 100.0f},
      {2, 700, true, 20.0f, 1.0f, 50.0f},
      {3, 700, true, 10.5f, 0.1f, 100.0f},
      {2, 701, true, 2.0f, 0.0f, 4.0f},
      {0, 702, false, 0, 0, 0},
      {0, 703, false, 0, 0, 0},
      {0, 704, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TAttributeInfo info;
    float value = 0;
    EXPECT_EQ(p.attribute(c.cls, c.id, info, value), c.ok) << c.id;
    if (!c.ok) continue;
    EXPECT_FLOAT_EQ(value, c.value) << c.id;
    EXPECT_FLOAT_EQ(info.fMin, c.min);
    EXPECT_FLOAT_EQ(info.fMax, c.max);
  }
  ASSERT_EQ(p.textureCount(), 3);
  std::string name;
  float clay, sand, bd, ksat, alpha;
  p.textureEntry(1, 2, name, clay, sand, bd, ksat, alpha);
  EXPECT_EQ(name, "Clay");
  EXPECT_FLOAT_EQ(clay, 0.55f);
  EXPECT_FLOAT_EQ(sand, 0.15f);
  EXPECT_FLOAT_EQ(bd, 1.40f);
  EXPECT_FLOAT_EQ(ksat, 1.0f);
  EXPECT_FLOAT_EQ(alpha, 2.7f);
  p.textureEntry(0, 1, name, clay, sand, bd, ksat, alpha);
  EXPECT_FLOAT_EQ(bd, 1.50f);
  EXPECT_FLOAT_EQ(ksat, 50.0f);
  // Index 2 throws, as does index 3 past the count of 3 and layer 3 beyond layers 1 and 2.
  EXPECT_THROW(p.textureEntry(2, 1, name, clay, sand, bd, ksat, alpha), TConfigError);  // "Broken"
  EXPECT_THROW(p.textureEntry(3, 1, name, clay, sand, bd, ksat, alpha), TConfigError);
  EXPECT_THROW(p.textureEntry(0, 3, name, clay, sand, bd, ksat, alpha), TConfigError);
  EXPECT_EQ(p.readFolderSetting("weather", "weather", "x"), "/data/weather");
  // A key the file does not hold returns the default given.
  EXPECT_EQ(p.readFolderSetting("weather", "custom_weather", "x"), "x");
}

// When the user copy exists it is read in place of the shipped file, not merged with it. Settings,
// attribute 701 and the textures the user file lacks come back empty or absent.
TEST(FileConfigProvider, TheUserCopyIsReadInstead) {
  TFileConfigProvider p(DATA + "/config_shipped.ini", DATA + "/config_user.ini");
  EXPECT_EQ(p.settingText("locale"), "us");
  EXPECT_EQ(p.settingText("enable_co2"), "");
  TAttributeInfo info;
  float value = 0;
  ASSERT_TRUE(p.attribute(2, 700, info, value));
  EXPECT_FLOAT_EQ(value, 1.0f);
  EXPECT_FALSE(p.attribute(2, 701, info, value));
  EXPECT_EQ(p.textureCount(), 0);
  EXPECT_EQ(p.readFolderSetting("default", "project_path", ""), "/home/someone/projects");
}

}  // namespace
