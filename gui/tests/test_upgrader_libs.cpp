// The Ostra upgrader against real libraries: stand-ins for two installed builds of the
// soil-water and crop libraries (tests/data/upgrader/ostrastandin.cpp, which describe
// themselves from their context files), registered in a temporary store. The upgraded document
// is then opened as the program opens it and run with vdncmd32.
#include "gui/cwsim.h"
#include "gui/ostraupgrader.h"

#include "components/paddock/tests/paddocktestdoc.h"
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/xmlparser.h"
#include "guitestutil.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vdn;

namespace {

using guitest::readFile;

const char* const kProductKey = "SOFTWARE\\Halvo\\Verdane\\";
const std::string kLibs = VDN_UPGRADER_LIBS;
const std::string kData = VDN_UPGRADER_DATA;
const std::string kBuild1 = kLibs + "/build1";
const std::string kBuild2 = kLibs + "/build2";

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// Two install folders of the same libraries in palettes of their own, registered by class as
// the palette registers them; the second build's crop library is registered with the barley
// context before the wheat one.
struct Installed {
  std::string folder = makePrivateTempSubfolder("upglibs");
  std::string store = folder + "store.reg";
  std::string old = folder + "old";  // where the document's libraries were installed
  std::vector<std::vector<std::string>> offered;
  std::vector<std::string> inUse;
  std::string pick;  // the library to choose; the second choice when empty
  std::vector<int> progress;

  Installed() {
    TModelRegistry reg(kProductKey, nullptr, store);
    struct Entry {
      const char *palette, *name, *version;
      std::string path, context;
    } const entries[] = {
        {"Ostra 1", "Tarnel72", "8.1", kBuild1 + "/soilwat.so", kData + "/soilwat.xml"},
        {"Ostra 1", "wheat72", "8.1", kBuild1 + "/ostracrop.so", kData + "/wheat.xml"},
        {"Ostra 2", "Tarnel72", "8.2", kBuild2 + "/soilwat.so", kData + "/soilwat.xml"},
        {"Ostra 2", "barley72", "8.2", kBuild2 + "/ostracrop.so", kData + "/barley.xml"},
        {"Ostra 2", "wheat72", "8.2", kBuild2 + "/ostracrop.so", kData + "/wheat.xml"},
    };
    for (const Entry& e : entries) add(e.palette, e.name, e.version, e.path, e.context);
  }

  void add(const char* palette, const char* name, const char* version, const std::string& path,
           const std::string& context) {
    TModelRegistry reg(kProductKey, nullptr, store);
    TModelInfo m;
    m.Palette = palette;
    m.Name = name;
    m.Path = path;
    m.Context = context;
    m.Version = version;
    reg.registerModel(m);
  }

  // The farm document with its placeholders filled.
  std::string document(const std::string& name = "farm.vds") {
    std::string text = readFile(kData + "/farm.vds");
    text = std::regex_replace(text, std::regex("@OLD@"), old);
    text = std::regex_replace(text, std::regex("@BIN@"), std::string(VDN_BIN_DIR));
    text = std::regex_replace(text, std::regex("@DIR@"), folder.substr(0, folder.size() - 1));
    writeFile(folder + name, text);
    return folder + name;
  }

  std::unique_ptr<TOstraUpgrader> upgrader() {
    auto u = std::make_unique<TOstraUpgrader>(store);
    u->setChooser([this](const std::string& used, const std::vector<std::string>& choices,
                         std::string& chosen) {
      inUse.push_back(used);
      offered.push_back(choices);
      chosen = pick.empty() ? choices.at(1) : pick;
      return true;
    });
    u->setProgress([this](const std::string&, int percent) { progress.push_back(percent); });
    return u;
  }
};

// The component of that name directly in the simulation, or directly in one of its scenarios.
XMLNode component(XMLDocument& doc, const char* name, bool scenario = false) {
  XMLNode sim = doc.document_element();
  if (std::string_view(sim.name()) != "cwsimulation") return {};
  auto named = [name](XMLNode parent) {
    for (XMLNode c : parent.children("component"))
      if (std::string_view(c.attribute("name").value()) == name) return c;
    return XMLNode();
  };
  if (!scenario) return named(sim);
  for (XMLNode s : sim.children("scenarios"))
    if (XMLNode c = named(s)) return c;
  return {};
}

std::string initValue(const XMLNode& comp, const char* name) {
  return comp.child("initdata").child(name).text().get();
}

// The first module, in document order, of any binaries list whose class is cls.
XMLNode moduleBelow(XMLNode node, const char* cls) {
  for (XMLNode c : node.children()) {
    if (c.type() != XML_NODE_ELEMENT) continue;
    if (std::string_view(c.name()) == "module" && std::string_view(node.name()) == "binaries")
      for (XMLNode k : c.children("class"))
        if (std::string_view(k.child_value()) == cls) return c;
    if (XMLNode found = moduleBelow(c, cls)) return found;
  }
  return {};
}

XMLNode module(XMLDocument& doc, const char* cls) { return moduleBelow(doc.node(), cls); }

TEST(OstraUpgraderLibraries, UpgradesTheDocumentToTheSecondBuildAndItRuns) {
  MessageCatcher messages;
  Installed lib;
  const std::string file = lib.document();
  const std::string before = readFile(file);
  auto u = lib.upgrader();
  ASSERT_TRUE(u->UpgradeComps(file)) << (messages.lines.empty() ? "" : messages.lines.front());
  EXPECT_EQ(lib.progress, (std::vector<int>{0, 30, 60, 90, 100, -1}));

  // Each kind offered both builds, each once, against the library in use.
  EXPECT_EQ(lib.inUse,
            (std::vector<std::string>{lib.old + "/soilwat.so", lib.old + "/ostracrop.so"}));
  EXPECT_EQ(lib.offered, (std::vector<std::vector<std::string>>{
                             {kBuild1 + "/soilwat.so", kBuild2 + "/soilwat.so"},
                             {kBuild1 + "/ostracrop.so", kBuild2 + "/ostracrop.so"}}));
  EXPECT_EQ(readFile(lib.folder + "farm_backup.vds"), before);

  XMLDocument doc;
  ASSERT_TRUE(doc.load(readFile(file)));

  // The soil water: rebuilt from the second build with its context's init data; the listed
  // values carried, the one the new library lacks dropped.
  XMLNode soil = component(doc, "soilwat");
  ASSERT_TRUE(soil);
  EXPECT_STREQ(soil.attribute("class").value(), "Tarnel72");
  EXPECT_EQ(soil.child("executable").attribute("name").value(), kBuild2 + "/soilwat.so");
  EXPECT_STREQ(soil.child("executable").attribute("version").value(), "8.2");
  const struct {
    const char* name;
    const char* value;
  } soilValues[] = {{"insoil", "2.5"},
                    {"ks", "40"},
                    {"dlayer", "100 200 300"},
                    {"newonly", ""},
                    {"evap_method", "2"}};
  for (const auto& v : soilValues) {
    EXPECT_TRUE(soil.child("initdata").child(v.name)) << v.name;
    EXPECT_EQ(initValue(soil, v.name), v.value) << v.name;
  }
  EXPECT_FALSE(soil.child("initdata").child("oldonly"));

  // The crop: the second build's entry with "wheat.xml", not the one with "barley.xml" that comes
  // first; its class and model come from that context.
  for (bool scenario : {false, true}) {
    SCOPED_TRACE(scenario ? "under scenarios" : "in the simulation");
    XMLNode wheat = component(doc, "wheat", scenario);
    ASSERT_TRUE(wheat);
    EXPECT_STREQ(wheat.attribute("class").value(), "wheat72");
    EXPECT_EQ(wheat.child("executable").attribute("name").value(), kBuild2 + "/ostracrop.so");
    EXPECT_STREQ(wheat.child("executable").attribute("version").value(), "8.2");
    EXPECT_EQ(initValue(wheat, "crop_type"), "wheat");
    EXPECT_EQ(initValue(wheat, "ll"), scenario ? "0.3" : "0.1 0.2");
    EXPECT_EQ(initValue(wheat, "kl"), scenario ? "0.07" : "0.06");
    EXPECT_EQ(initValue(wheat, "xf"), scenario ? "" : "1");
    // Not in the new library's init data: added.
    EXPECT_EQ(initValue(wheat, "uptake_source"), scenario ? "external" : "calc");
  }

  // The binaries list names the new builds; the other modules are as they were.
  const struct {
    const char* cls;
    std::string file, context;
  } modules[] = {{"Tarnel72", kBuild2 + "/soilwat.so", kData + "/soilwat.xml"},
                 {"wheat72", kBuild2 + "/ostracrop.so", kData + "/wheat.xml"}};
  for (const auto& m : modules) {
    XMLNode n = module(doc, m.cls);
    ASSERT_TRUE(n) << m.cls;
    EXPECT_EQ(n.child("file").text().get(), m.file);
    EXPECT_EQ(n.child("contextfile").text().get(), m.context);
    EXPECT_STREQ(n.child("version").text().get(), "8.2");
    EXPECT_STREQ(n.child("author").text().get(), "Halvo Test");
  }
  EXPECT_FALSE(module(doc, "WHEAT72"));
  EXPECT_STREQ(module(doc, "time server").child("file").text().get(), "Horolan.dll");

  // Opened as the program opens it, the upgraded document runs on the second build.
  TModelRegistry reg(kProductKey, nullptr, lib.store);
  TCWSimulation sim;
  sim.setProgramDir(VDN_BIN_DIR);
  messages.lines.clear();
  ASSERT_TRUE(sim.createSimulation(readFile(file), &reg.getAllModels(), lib.folder));
  EXPECT_EQ(messages.lines, std::vector<std::string>{});  // every library found, none newer
  const std::string script = lib.folder + "upgraded_farm.sdml";
  writeFile(script, sim.writeToSDML(true, true, true));
  if (std::getenv("VDN_SHOW_SDML")) std::printf("%s\n", readFile(script).c_str());
  const std::string bin = VDN_BIN_DIR;
  const std::string cmd = "cd '" + lib.folder + "' && timeout 120 '" + bin + "/vdncmd32' '" +
                          script + "' > '" + lib.folder + "stdout.txt' 2>&1";
  const int st = std::system(cmd.c_str());
  const std::string logs = vdn::userResultsFolder();
  const std::string errors = logs + "upgraded_farm.sdml_errors.log";
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << readFile(lib.folder + "stdout.txt") << readFile(errors)
                                << readFile(script);
  EXPECT_EQ(readFile(errors), "");
  std::error_code ec;
  for (const char* tail : {"_errors.log", "_trace.log", ".log"})
    std::filesystem::remove(logs + "upgraded_farm.sdml" + tail, ec);
  const auto days = paddocktest::readDays(lib.folder + "out.db");
  ASSERT_EQ(days.size(), 3u);
  for (const auto& day : days) {
    EXPECT_EQ(day.at("soil build"), 2.0f);
    EXPECT_EQ(day.at("crop build"), 2.0f);
  }
}

TEST(OstraUpgraderLibraries, ADocumentWithoutOstraComponentsKeepsOnlyTheBackup) {
  Installed lib;
  const std::string file = lib.folder + "plain.vds";
  const std::string text =
      "<?xml version=\"1.0\"?>\n<cwsimulation name=\"plain\"><system name=\"plain\" active=\"T\" "
      "class=\"\"><component name=\"clock\" active=\"T\" class=\"time server\"><executable "
      "name=\"Horolan.dll\" version=\"1.1\"/></component></system><binaries/></cwsimulation>\n";
  writeFile(file, text);
  auto u = lib.upgrader();
  EXPECT_FALSE(u->UpgradeComps(file));
  EXPECT_TRUE(lib.offered.empty());
  EXPECT_EQ(readFile(file), text);
  EXPECT_EQ(readFile(lib.folder + "plain_backup.vds"), text);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(lib.folder))
    if (e.path().extension() == ".vds") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"plain.vds", "plain_backup.vds"}));
}

TEST(OstraUpgraderLibraries, FailuresLeaveTheDocumentAsItWas) {
  MessageCatcher messages;
  struct Case {
    const char* what;
    bool unparseable;
  } const cases[] = {{"an unparseable document", true}, {"a library that does not load", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installed lib;
    // A third build whose soil-water library is no library at all.
    const std::string broken = lib.folder + "broken";
    std::filesystem::create_directories(broken);
    writeFile(broken + "/soilwat.so", "not a library\n");
    lib.add("Ostra 3", "Tarnel72", "8.3", broken + "/soilwat.so", kData + "/soilwat.xml");
    lib.pick = broken + "/soilwat.so";
    const std::string file = lib.document();
    if (c.unparseable) {
      std::string text = readFile(file);
      writeFile(file, text.substr(0, text.size() / 2));
    }
    const std::string before = readFile(file);
    auto u = lib.upgrader();
    EXPECT_THROW(u->UpgradeComps(file), std::exception);
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(readFile(lib.folder + "farm_backup.vds"), before);
    EXPECT_EQ(lib.progress.back(), -1);  // the progress window was closed
    if (!c.unparseable) {
      ASSERT_EQ(lib.offered.size(), 1u);
      EXPECT_EQ(lib.offered[0].back(), broken + "/soilwat.so");
    }
  }
}

}  // namespace
