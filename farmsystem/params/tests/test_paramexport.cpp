// The export as another module of the process calls it: a library loaded at run time finds
// "overrrideParamFile" in this program by name (the program is built with its symbols exported).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/dynlib.h"
#include "farmsystem/params/animprm.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/tests/paramtestutil.h"
#include "farmsystem/params/woldpastprm.h"
#include "farmsystem/params/woldprmread.h"

using namespace vdn;

namespace {

// Folder of test data files, set at build time through VDN_TEST_DATA; every override file path
// below is built from it.
const std::string DATA = VDN_TEST_DATA;

// Provider whose only non-empty setting is "locale", answered with "cn". It has no attributes and
// no textures, and folder lookups return the default passed in. A call that gets an empty locale
// therefore has to take "cn" from here.
class TLocaleProvider : public TConfigProvider {
 public:
  std::string settingText(const std::string& name) override { return name == "locale" ? "cn" : ""; }
  bool attribute(int, int, TAttributeInfo&, float&) override { return false; }
  int textureCount() override { return 0; }
  void textureEntry(int, int, std::string&, float&, float&, float&, float&, float&) override {}
  std::string readFolderSetting(const std::string&, const std::string&,
                                const std::string& def) override {
    return def;
  }
  std::string defaultProjectPath() override { return {}; }
  std::string commonDataDir() override { return {}; }
};

using TCallFn = int (*)(int, const char*, const char*);

// Each test loads the caller library and resolves its "callOverride" entry. It installs the locale
// provider and collects every message the parameter code posts into messages. TearDown undoes the
// last two steps in reverse order.
class ParamExport : public ::testing::Test {
 protected:
  // One registry scope is shared by all tests of the suite, so the global trees read and write a
  // store of their own for as long as the suite runs.
  static void SetUpTestSuite() { registry = std::make_unique<vdn::testing::TRegistryScope>(); }
  static void TearDownTestSuite() { registry.reset(); }
  void SetUp() override {
    // The library object is a member so that call, a pointer into it, stays valid for the whole
    // test.
    lib = std::make_unique<DynLib>(VDN_OVERRIDE_CALLER);
    call = lib->function<TCallFn>("callOverride");
    // installConfigProvider hands back the provider it replaces; TearDown puts it back.
    previous = installConfigProvider(std::make_unique<TLocaleProvider>());
    // The sink captures this, so TearDown clears it before the fixture and its messages vector are
    // destroyed.
    setParamMessageSink([this](const std::string& m) { messages.push_back(m); });
  }
  void TearDown() override {
    setParamMessageSink(nullptr);
    installConfigProvider(std::move(previous));
  }
  // Both helpers serialise the current global tree; a test compares the text before and after a
  // call to show that the tree was left as it was.
  static std::string pastureXML() { return ParamXMLFactory().sParamXML(globalPastureParams()); }
  static std::string ruminantXML() { return ParamXMLFactory().sParamXML(globalAnimalParams()); }

  static std::unique_ptr<vdn::testing::TRegistryScope> registry;
  std::unique_ptr<DynLib> lib;
  TCallFn call = nullptr;
  std::unique_ptr<TConfigProvider> previous;
  std::vector<std::string> messages;
};
std::unique_ptr<vdn::testing::TRegistryScope> ParamExport::registry;

TEST_F(ParamExport, IsVisibleToOtherModules) {
  (void)&overrrideParamFile;  // linked in, and found below by name only
  // Kind 4 with null paths still returns 1, so the library reached the exported function by its
  // name alone.
  EXPECT_EQ(call(4, nullptr, nullptr), 1);
}

TEST_F(ParamExport, PastureFileReplacesTheTreeInTheSettingsLocale) {
  // The embedded default tree has 40 nodes, so a count of 2 after the call shows that the file
  // replaced it.
  ASSERT_EQ(globalPastureParams().iNodeCount(), 40);
  const std::string file = DATA + "/pasture_override.xml";
  // The locale argument is empty, so the root and its children take the provider's "locale"
  // setting.
  ASSERT_EQ(call(2, file.c_str(), ""), 1);
  // gtest evaluates the streamed text only on failure, and then messages is not empty, so front()
  // is never called on an empty vector.
  EXPECT_TRUE(messages.empty()) << messages.front();
  TPastureParamSet& p = globalPastureParams();
  ASSERT_EQ(p.iNodeCount(), 2);
  EXPECT_EQ(p.sVersion(), "9.9");
  EXPECT_EQ(p.sCurrLocale(), "cn");  // from the "locale" setting
  EXPECT_EQ(p.getChild(0)->sCurrLocale(), "cn");
  EXPECT_EQ(p.iLeafCount(true), 1);
  EXPECT_EQ(p.sParam("k-i-4"), "16.0");
  EXPECT_EQ(p.sParam("k-i-3"), "13.5");  // not in the file: the embedded root's value
  EXPECT_EQ(p.Match("Only Grass")->sParam("k-q-leaf-4"), "200.0");
}

TEST_F(ParamExport, RuminantFileWithItsOwnLocale) {
  const std::string file = DATA + "/ruminant_override.xml";
  // A non-empty locale argument wins over the provider's "cn".
  ASSERT_EQ(call(3, file.c_str(), "us"), 1);
  EXPECT_TRUE(messages.empty());
  TAnimalParamSet& r = globalAnimalParams();
  EXPECT_EQ(r.iNodeCount(), 3);
  EXPECT_EQ(r.sCurrLocale(), "us");
  EXPECT_EQ(r.iBreedCount(Sheep), 2);
  EXPECT_FLOAT_EQ(r.Match("Other Breed")->BreedSRW(), 65.0f);
}

// Every case below returns 1, posts no message and leaves both trees equal to their snapshots: an
// unhandled kind with a good file, kind 2 with a null path, and kinds 3 and 1 with an empty path.
TEST_F(ParamExport, CallsThatDoNothing) {
  const std::string before = pastureXML(), beforeR = ruminantXML();
  const std::string good = DATA + "/ruminant_override.xml";
  const struct {
    int kind;
    const char* path;
  } cases[] = {{4, good.c_str()}, {0, good.c_str()}, {-1, good.c_str()},
               {2, nullptr},      {3, ""},           {1, ""}};
  for (const auto& c : cases) {
    ASSERT_EQ(call(c.kind, c.path, "au"), 1);
    EXPECT_EQ(pastureXML(), before) << c.kind;
    EXPECT_EQ(ruminantXML(), beforeR) << c.kind;
  }
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(globalAnimalParams().sCurrLocale(), globalAnimalParams().getChild(0)->sCurrLocale());
  // Kind 1 takes supplement tables: a parameter tree is not one, and the trees stay as they were.
  ASSERT_EQ(call(1, good.c_str(), "au"), 1);
  // This is the only call in this test that posts a message: exactly one.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Error reading supplement library - header line is invalid");
  EXPECT_EQ(pastureXML(), before);
}

TEST_F(ParamExport, FailuresGoToTheSinkAndLeaveTheTree) {
  const std::string before = pastureXML(), beforeR = ruminantXML();
  const std::string bad = DATA + "/bad_override.xml", missing = DATA + "/missing.xml";
  // The 4096 'a' characters and the 'b' after them make a terminated buffer longer than the bound.
  // The expected message holds only the 'a' part, so the path read stops at the bound.
  const std::string longPath(4096, 'a');  // not terminated within the bound
  std::vector<char> unterminated(longPath.begin(), longPath.end());
  unterminated.push_back('b');
  unterminated.push_back('\0');
  const struct {
    int kind;
    const char* path;
    std::string message;
  } cases[] = {
      {2, bad.c_str(),
       "Cannot load parameter data from \"" + bad +
           "\" \r\rInvalid tag when reading parameters: srw"},
      {3, bad.c_str(),
       "Cannot load parameter data from \"" + bad +
           "\" \r\rInvalid tag when reading parameters: k-no-such-tag"},
      {3, missing.c_str(), "Cannot load parameter data from \"" + missing + "\" \r\r"},
      {2, unterminated.data(), "Cannot load parameter data from \"" + longPath + "\" \r\r"},
  };
  for (const auto& c : cases) {
    messages.clear();
    ASSERT_EQ(call(c.kind, c.path, "au"), 1);
    ASSERT_EQ(messages.size(), 1u) << c.kind;
    // rfind(text, 0) returns 0 only when the message starts with text; the rest of the message may
    // differ.
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    EXPECT_EQ(pastureXML(), before);
    EXPECT_EQ(ruminantXML(), beforeR);
  }

  // Without a provider the locale cannot be looked up: said so, nothing read.
  auto mine = installConfigProvider(nullptr);
  messages.clear();
  const std::string good = DATA + "/ruminant_override.xml";
  // With no provider installed, an empty locale cannot be resolved. Exactly one message is posted
  // and the tree is not read.
  ASSERT_EQ(call(3, good.c_str(), ""), 1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "no configuration provider installed");
  EXPECT_EQ(ruminantXML(), beforeR);
  // The fixture's own provider goes back in place so that TearDown restores the original one over
  // it.
  installConfigProvider(std::move(mine));
}

}  // namespace
