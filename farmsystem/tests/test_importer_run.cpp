// A farm system imported through the real component libraries and the test fakes, written as
// a simulation document and run by the console runner: the stock fake logs what the generated
// management script asked of it.
#include "components/weather/locality.h"
#include "components/weather/localityset.h"
#include "components/weather/weathercomp.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gweather.h"
#include "farmsystem/sfimporter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Folders from the build: test data, the program folder, the test fakes next to it, and the
// examples.
const std::string DATA = VDN_TEST_DATA;
const std::string BIN = VDN_BIN_DIR;
const std::string FAKES = BIN + "/../tests/fakes";
const std::string EXAMPLES = VDN_EXAMPLES_DIR;

// folder and name form the library path; events become the model's registry event list.
struct Lib {
  std::string folder, name;
  std::vector<TModelEvent> events;
};

std::vector<Lib> libraries() {
  // The manager, output, weather and paddock libraries are the real ones, while soilwater, pasture
  // and stock are fakes; stock stays last so Variants can drop it with pop_back.
  return {{BIN, "manager", {{true, "do_management", 3, ""}}},
          {BIN, "output", {{true, "update_outputs", 9, ""}}},
          {BIN, "weather", {{true, "update_weather", 2, ""}}},
          {BIN, "paddock", {}},
          {FAKES, "soilwater", {}},
          {FAKES, "pasture", {}},
          {FAKES, "stock", {}}};
}

// Gives an empty list when the file cannot be opened.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// rc stays -1 and the log stays empty when the run ends before the runner starts; logMade tells an
// empty log file apart from a missing one.
struct RunResult {
  TImportReport report;
  int rc = -1;
  std::string output;
  std::vector<std::string> log;
  bool logMade = false;
  std::string sdml;
};

// Imports the two-paddock farm (changed by edit) with the given libraries registered, writes
// the simulation and runs it with the console runner.
RunResult importAndRun(const std::vector<Lib>& libs,
                       const std::function<void(TGFarmSystem&)>& edit) {
  RunResult r;
  const std::string dir = makePrivateTempSubfolder("importrun");
  TModelRegistry registry("SOFTWARE\\Test\\Verdane\\", nullptr, dir + "/store.reg");
  int index = 1;
  for (const Lib& l : libs) {
    TModelInfo info;
    info.Palette = "Test";
    info.Name = l.name;
    info.Path = l.folder + "/" + l.name + ".so";
    info.Version = "1.0";
    // Indexes count from 1 in the order of libs.
    info.Index = index++;
    info.eventList = l.events;
    registry.registerModel(info);
    registry.storeModelSettings(info);
  }
  // The weather of the farm: a locality set holding the example station.
  const std::string setFile = dir + "/farm.set";
  std::string locality;
  {
    // The station from the example met file becomes the only locality in the set, and its name
    // becomes the farm's location.
    auto loc = TWeatherLocality::CreateCWF(EXAMPLES + "/weather/farm.met");
    locality = loc->sName();
    TLocalitySet set(setFile, LocalitySetVersion);
    set.addLocality(*loc, "Farm", 1, "");
  }
  TGLibrary library;
  library.loadFromFile(DATA + "/two_paddock.sffl");
  auto* farm = dynamic_cast<TGFarmSystem*>(library.findFirstObjectOfType(ikFarmSystem, true));
  // Returning early leaves rc at -1, so a later check on rc also fails.
  if (!farm) {
    ADD_FAILURE() << "no farm system";
    return r;
  }
  auto* weather = dynamic_cast<TGWeather*>(farm->findFirstObjectOfType(ikWeather, true));
  weather->setLocSetFile(setFile);
  weather->setLocation(locality);
  weather->setAuxWeatherPath(EXAMPLES + "/weather");
  // The edit runs after the weather is set, so a case can replace the locality, as the SILO case
  // does.
  if (edit) edit(*farm);

  TDXLSimulation sim;
  sim.setProgramDir(BIN);
  TSownfieldImporter importer;
  importer.setClock([] { return std::int64_t(1234567); });
  r.report = importer.importFarmSystem(registry, sim, *farm);
  // Any warning that a value could not be set fails the test, because the registered libraries are
  // expected to declare every value the importer writes.
  for (const std::string& w : r.report.warnings)
    EXPECT_EQ(w.find("could not be set"), std::string::npos) << w;

  const std::string log = dir + "/stock.log";
  for (int i = 0; i < sim.compCount(); ++i) {
    TDXLComponent* c = sim.getComp(i);
    // The proxies of the real descriptions took the values.
    if (c->Name() == "Flock") {
      // The stock fake writes what the script asked of it to log_file, and that file is read back
      // after the run.
      c->setInitByName("log_file", log);
      EXPECT_NE(c->getInitByName("genotypes"), nullptr);
    }
    // The importer names a bare file, which output.so puts in the shared temporary folder:
    // runs of this test side by side would then fight over one database.
    if (c->Name() == "Output") c->setInitByName("dbname", dir + "/farm.mdb");
    if (c->Name() == "Loam") {
      // The second soil layer must have kept its depth of 300 through the import.
      EXPECT_DOUBLE_EQ(c->getInitByName("layers")->getMember(2)->asDouble(), 300.0);
    }
  }
  const std::string doc = dir + "/farm.sdml";
  const std::string sdml = sim.writeToSDML(true, false, false);
  // The written document must name the database in this run's private folder.
  EXPECT_NE(sdml.find(dir + "/farm.mdb"), std::string::npos);
  std::ofstream(doc) << sdml;
  r.sdml = sdml;
  // The runner starts in the run folder with all its output collected in run.out; std::system
  // returns its raw status, and the tests expect 0.
  const std::string cmd = "cd '" + dir + "' && '" + BIN + "/vdncmd32' farm.sdml > run.out 2>&1";
  r.rc = std::system(cmd.c_str());
  std::stringstream out;
  out << std::ifstream(dir + "/run.out").rdbuf();
  r.output = out.str();
  r.logMade = std::ifstream(log).good();
  r.log = readLines(log);
  return r;
}

// Returns lines.size() when no line from index from onward matches exactly, so a result below size
// means the line was found.
std::size_t findLine(const std::vector<std::string>& lines, const std::string& what,
                     std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == what) return i;
  return lines.size();
}

TEST(ImporterRun, ImportedFarmRunsAndTheStockSeesTheScript) {
  const RunResult r = importAndRun(libraries(), nullptr);
  ASSERT_TRUE(r.report.done);
  EXPECT_TRUE(r.report.skippedComponents.empty());
  ASSERT_EQ(r.rc, 0) << r.output;
  const std::vector<std::string>& lines = r.log;
  ASSERT_FALSE(lines.empty()) << r.output;
  // 8 a hectare over 10.5 + 20 ha on 1 Jan, then a quarter sold and as many bought on 1 Mar.
  EXPECT_EQ(lines.front(),
            "2000-1-1 buy genotype=merino number=244 sex=ewes age=18 weight=45.5 known=1");
  // 61 is a quarter of the 244 bought, and each later search starts from the previous find, so
  // buying follows the sale and shearing comes after both.
  const std::size_t sell = findLine(lines, "2000-3-1 sell group=1 number=61", 1);
  ASSERT_LT(sell, lines.size()) << r.output;
  EXPECT_LT(
      findLine(lines, "2000-3-1 buy genotype=merino number=61 sex=ewes age=18 weight=45.5 known=1",
               sell),
      lines.size());
  EXPECT_LT(findLine(lines, "2000-10-15 shear", sell), lines.size());
}

// noStock is the full list without its last entry, the stock fake, so that case has no flock and
// writes no log.
TEST(ImporterRun, Variants) {
  std::vector<Lib> noStock = libraries();
  noStock.pop_back();
  struct Case {
    const char* name;
    std::vector<Lib> libs;
    std::function<void(TGFarmSystem&)> edit;
    std::vector<std::string> log;  // the whole log; empty: no log file
    std::string sdmlHas = "";      // a text the written simulation holds
  } cases[] = {
      {"breed with an apostrophe",
       libraries(),
       [](TGFarmSystem& f) {
         dynamic_cast<TGStock*>(f.findFirstObjectOfType(ikLivestock, true))->setBreed("O'Connell");
       },
       {"2000-1-1 buy genotype=o'connell number=244 sex=ewes age=18 weight=45.5 known=1",
        "2000-1-1 tag group=1 value=2", "2000-1-1 move group=1 paddock=back",
        "2000-3-1 sell group=1 number=61",
        "2000-3-1 buy genotype=o'connell number=61 sex=ewes age=18 weight=45.5 known=1",
        "2000-3-1 tag group=2 value=3", "2000-3-1 move group=2 paddock=back", "2000-10-15 shear"}},
      {"no stocking rate rule",
       libraries(),
       [](TGFarmSystem& f) {
         f.findFirstObjectOfType(ikManagementPolicy, false)->deleteChildren(ikStockingRateRule);
       },
       {"2000-10-15 shear"}},
      {"steers without a shearing day",
       libraries(),
       [](TGFarmSystem& f) {
         f.findFirstObjectOfType(ikManagementPolicy, false)->deleteChildren(ikShearingRule);
         f.assignEntClassToTree(entSteer, false);
       },
       {"2000-1-1 buy genotype=merino number=244 sex=ewes age=18 weight=45.5 known=1",
        "2000-1-1 tag group=1 value=2", "2000-1-1 move group=1 paddock=back",
        "2000-3-1 sell group=1 number=61",
        "2000-3-1 buy genotype=merino number=61 sex=ewes age=18 weight=45.5 known=1",
        "2000-3-1 tag group=2 value=3", "2000-3-1 move group=2 paddock=back"}},
      // A locality read from a SILO file: the weather component gets the file itself. The
      // file ends in April, so the farm stops at the end of March.
      {"a SILO locality",
       libraries(),
       [](TGFarmSystem& f) {
         const std::string setFile = makePrivateTempSubfolder("silo") + "/silo.set";
         auto loc = TWeatherLocality::CreateSILO(EXAMPLES + "/weather/farm_silo.txt", 430, 2.5f);
         const std::string name = loc->sName();
         {
           TLocalitySet set(setFile, LocalitySetVersion);
           set.addLocality(*loc, "Farm", 1, "");
         }
         auto* weather = dynamic_cast<TGWeather*>(f.findFirstObjectOfType(ikWeather, true));
         weather->setLocSetFile(setFile);
         weather->setLocation(name);
         f.setFinish(packDate(31, 3, 2000));
       },
       {"2000-1-1 buy genotype=merino number=244 sex=ewes age=18 weight=45.5 known=1",
        "2000-1-1 tag group=1 value=2", "2000-1-1 move group=1 paddock=back",
        "2000-3-1 sell group=1 number=61",
        "2000-3-1 buy genotype=merino number=61 sex=ewes age=18 weight=45.5 known=1",
        "2000-3-1 tag group=2 value=3", "2000-3-1 move group=2 paddock=back"},
       "/weather/farm_silo.txt"},
      {"unregistered stock library", noStock, nullptr, {}},
  };
  // A log file must exist exactly when a log is expected, and an expected log must match line for
  // line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = importAndRun(c.libs, c.edit);
    EXPECT_TRUE(r.report.done);
    EXPECT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.log, c.log) << r.output;
    EXPECT_EQ(r.logMade, !c.log.empty());
    if (!c.sdmlHas.empty()) {
      EXPECT_NE(r.sdml.find(c.sdmlHas), std::string::npos);
    }
    // Only the stock case registers fewer libraries, and stock.so must then be the only component
    // skipped.
    if (c.libs.size() < libraries().size()) {
      EXPECT_EQ(r.report.skippedComponents, std::vector<std::string>{"stock.so"});
    }
  }
}

}  // namespace
}  // namespace vdn
