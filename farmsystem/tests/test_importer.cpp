// Importing a farm system into a simulation: component names, parents and init values of the
// hand-made two-paddock farm against a hand-worked golden table, the management script, and the
// variants where parts are missing or unsafe.
#include "components/weather/locality.h"
#include "components/weather/localityset.h"
#include "core/compdescr.h"
#include "core/ddmlvalue.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/greplace.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gweather.h"
#include "farmsystem/sfimporter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

const std::string DATA = VDN_TEST_DATA;

std::string prop(const std::string& name, const std::string& type, bool init = true) {
  return "<property name=\"" + name + "\" access=\"both\" init=\"" + (init ? "T" : "F") + "\">" +
         type + "</property>";
}
const std::string STR = "<type kind=\"string\"/>";
const std::string DBL = "<type kind=\"double\"/>";
const std::string INT = "<type kind=\"integer4\"/>";
const std::string DBLS = "<type kind=\"double\" array=\"T\"/>";

// The shapes of the pasture object's cohorts, as the pasture component declares them.
std::string pastureShape(const char* field) {
  TGPasture shape;
  shape.setPopnCount(1);
  return typeDescription(*shape.getPopnField(1, field));
}

// Descriptions of the stand-in libraries, by file name.
std::string describe(const std::string& fileName) {
  // Events stay empty except for pasture.so, and a file name that matches none of the branches
  // gets a description with neither properties nor events.
  std::string props, events;
  if (fileName == "manager.so") {
    props = prop("rules", "<type kind=\"string\" array=\"T\"/>");
  } else if (fileName == "output.so") {
    props = prop("dbname", STR);
  } else if (fileName == "weather.so") {
    for (const char* n : {"source", "filename", "locality", "weatherpath", "weather_db"})
      props += prop(n, STR);
    props += prop("elevation", DBL) + prop("wind", DBL);
  } else if (fileName == "paddock.so") {
    props = prop("allocator", INT) + prop("area", DBL) + prop("slope", DBL);
  } else if (fileName == "soilwater.so") {
    props = prop("layers", DBLS) + prop("horizons", "<type kind=\"integer4\" array=\"T\"/>") +
            // declared as a plain property: the importer makes it an init value
            prop("params",
                 "<type array=\"T\"><element><field name=\"bd\" kind=\"double\"/>"
                 "<field name=\"sat\" kind=\"double\"/><field name=\"shc\" kind=\"double\"/>"
                 "<field name=\"dul\" kind=\"double\"/><field name=\"ll15\" kind=\"double\"/>"
                 "<field name=\"sand\" kind=\"double\"/><field name=\"clay\" kind=\"double\"/>"
                 "</element></type>",
                 false) +
            prop("evap_alpha", DBL) + prop("soil_albedo", DBL) +
            prop("sw", "<type kind=\"double\" array=\"T\" unit=\"mm/mm\"/>");
  } else if (fileName == "pasture.so") {
    props = prop("species", STR);
    for (const char* n : {"fertility", "max_rtdep", "lagged_day_t", "phenology", "flower_time",
                          "seed_dorm_time", "germ_index"})
      props += prop(n, DBL);
    props += prop("extinct_coeff", DBLS) + prop("green", pastureShape("green")) +
             prop("dry", pastureShape("dry")) + prop("seeds", pastureShape("seeds"));
    events = "<event name=\"process\" kind=\"subscribed\"/><event name=\"post\" kind=\"subscribed\"/>";
  } else if (fileName == "stock.so") {
    props = prop("genotypes",
                 "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
                 "<field name=\"srw\" kind=\"double\"/><field name=\"death_rate\" kind=\"double\"/>"
                 "<field name=\"wnr_death_rate\" kind=\"double\"/>"
                 "<field name=\"max_fibre_diam\" kind=\"double\"/>"
                 "<field name=\"fleece_yield\" kind=\"double\"/></element></type>");
  }
  // The version 2.5 written here is the one the golden test expects of every component it looks
  // up.
  return "<describecomp><executable>" + fileName + "</executable><class>" + fileName +
         "</class><version>2.5</version><author>test</author>" + props + events +
         "</describecomp>";
}

// When the path holds no slash, find_last_of gives npos and npos + 1 wraps to 0, so "c.so" stays
// "c.so" while "a/b/c.so" gives "c.so".
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Stands in for loading a library: the component is built from the description of the library's
// file name, the simulation takes ownership, and the raw pointer stays valid as long as the
// simulation lives.
TDXLComponent* makeProxy(TDXLSimulation& sim, const std::string& path, TDXLComponent* parent) {
  auto comp = std::make_unique<TDXLComponent>(parent, "");
  comp->buildFromDescription(describe(baseName(path)), path);
  TDXLComponent* raw = comp.get();
  sim.addComp(std::move(comp));
  return raw;
}

// The position in this list becomes each library's registry index, counting from 1.
const std::vector<std::string> ALL_LIBS = {"manager", "output",   "weather", "paddock",
                                           "soilwater", "pasture", "stock"};

// Members are set up in declaration order, so folder exists before the registry stores its file
// there; farm points into library and is valid only while that library member lives.
struct Fixture {
  std::string folder = makePrivateTempSubfolder("importer");
  TModelRegistry registry{"SOFTWARE\\Test\\Verdane\\", nullptr, folder + "/store.reg"};
  TDXLSimulation sim;
  TGLibrary library;
  TGFarmSystem* farm = nullptr;
  TSownfieldImporter importer;

  explicit Fixture(const std::vector<std::string>& libs = ALL_LIBS,
                   const std::string& file = DATA + "/two_paddock.sffl") {
    for (std::size_t i = 0; i < libs.size(); ++i) {
      TModelInfo info;
      info.Palette = "Test";
      info.Name = libs[i];
      info.Path = folder + "/" + libs[i] + ".so";
      info.Version = "2.5";
      // Indexes count from 1, so "manager" gets 1 and "stock" gets 7 in the full list.
      info.Index = static_cast<int>(i) + 1;
      // Only pasture gets registry events: "process" included in the sequence with order 7, and
      // "post" left out with order 9, which is what the event-order test checks.
      if (libs[i] == "pasture") {
        info.addEvent(true, "process", 7, "");
        info.addEvent(false, "post", 9, "");
      }
      registry.registerModel(info);
      registry.storeModelSettings(info);
    }
    sim.setProgramDir(VDN_BIN_DIR);
    library.loadFromFile(file);
    // farm stays null when the file has no farm system; run() dereferences it, so each test relies
    // on the file providing one.
    farm = dynamic_cast<TGFarmSystem*>(library.findFirstObjectOfType(ikFarmSystem, true));
    importer.setComponentFactory(makeProxy);
    // A fixed clock makes anything the importer derives from the time the same on every run.
    importer.setClock([] { return std::int64_t(1234567); });
  }
  // Imports the farm into sim and returns the report of warnings, skipped components and rules
  // that were not carried over.
  TImportReport run() { return importer.importFarmSystem(registry, sim, *farm); }
};

// A value inside an init value by a path such as "params[1].sat" or "green#" (the count).
const TTypedValue* walk(const TTypedValue* v, const std::string& path, bool& count) {
  count = false;
  std::size_t i = 0;
  while (v && i < path.size()) {
    if (path[i] == '#') {
      count = true;
      ++i;
    } else if (path[i] == '[') {
      const std::size_t close = path.find(']', i);
      const int idx = std::stoi(path.substr(i + 1, close - i - 1));
      // An index below 1 or past the member count yields null, which ends the loop and makes the
      // caller's assertion fail.
      v = idx >= 1 && idx <= v->memberCount() ? v->getMember(idx) : nullptr;
      i = close + 1;
    } else {
      if (path[i] == '.') ++i;
      const std::size_t end = path.find_first_of(".[#", i);
      // A field name on a value that is not a record also yields null.
      v = v->isRecord() ? v->getFieldByName(path.substr(i, end - i)) : nullptr;
      i = end == std::string::npos ? path.size() : end;
    }
  }
  return v;
}

// Gives "-" for a component without a parent, which is how the golden table writes a top-level
// component.
std::string componentName(const TDXLComponent* c) { return c ? c->Name() : "-"; }

// Linear search that returns the first component with this exact name, or nullptr.
TDXLComponent* byName(const TDXLSimulation& sim, const std::string& name) {
  for (int i = 0; i < sim.compCount(); ++i)
    if (sim.getComp(i)->Name() == name) return sim.getComp(i);
  return nullptr;
}

TEST(ImporterGolden, ComponentsParentsAndInitValuesMatchTheTable) {
  // The same farm is imported twice, once from the plain file and once from a gzip-compressed copy
  // of it, so loadFromFile must accept both.
  for (bool gzipped : {false, true}) {
    SCOPED_TRACE(gzipped ? "gzipped" : "plain");
    std::string file = DATA + "/two_paddock.sffl";
    const std::string folder = makePrivateTempSubfolder("gz");
    if (gzipped) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      file = folder + "/two_paddock.sffl";
      gzFile gz = gzopen(file.c_str(), "wb");
      ASSERT_NE(gz, nullptr);
      const std::string s = text.str();
      // gzwrite returns the number of uncompressed bytes it took, so anything short of the whole
      // text fails here.
      ASSERT_EQ(gzwrite(gz, s.data(), static_cast<unsigned>(s.size())), static_cast<int>(s.size()));
      gzclose(gz);
    }
    Fixture f(ALL_LIBS, file);
    ASSERT_NE(f.farm, nullptr);
    EXPECT_TRUE(f.library.loadWarnings().empty());
    const TImportReport report = f.run();
    EXPECT_TRUE(report.done);
    EXPECT_TRUE(report.skippedComponents.empty());
    EXPECT_TRUE(report.notCarriedOver.empty());
    // The farm file names a locality set that is absent, so this warning is expected even on an
    // otherwise complete import.
    bool setWarned = false;
    for (const std::string& w : report.warnings)
      if (w.find("locality set \"missing/farm.lset\" does not exist") != std::string::npos)
        setWarned = true;
    EXPECT_TRUE(setWarned);
    EXPECT_EQ(f.sim.Name(), "Ewe farm");
    EXPECT_DOUBLE_EQ(f.sim.Start(), 36526.0);   // 1 Jan 2000
    EXPECT_DOUBLE_EQ(f.sim.Finish(), 36891.0);  // 31 Dec 2000

    std::ifstream golden(DATA + "/two_paddock_golden.txt");
    ASSERT_TRUE(golden.good());
    std::string line;
    int checked = 0;
    // Each table row has four bar-separated columns: component name, parent name, init value path,
    // and expected value; blank lines and lines starting with '#' are skipped.
    while (std::getline(golden, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> cols;
      std::stringstream ss(line);
      for (std::string c; std::getline(ss, c, '|');) cols.push_back(c);
      // getline drops a trailing empty field, so "Farm|-|x|" yields only three columns until the
      // empty fourth one is added back here.
      if (!line.empty() && line.back() == '|') cols.push_back("");
      ASSERT_EQ(cols.size(), 4u) << line;
      SCOPED_TRACE(line);
      TDXLComponent* comp = nullptr;
      // There is no break, so if two components share a name, the last one wins.
      for (int i = 0; i < f.sim.compCount(); ++i)
        if (f.sim.getComp(i)->Name() == cols[0]) comp = f.sim.getComp(i);
      ASSERT_NE(comp, nullptr);
      EXPECT_EQ(componentName(comp->parent()), cols[1]);
      EXPECT_EQ(comp->Version(), "2.5");
      // Rows without a path check only the parent and the version.
      if (cols[2].empty()) continue;
      // The root is the text before the first '.', '[' or '#': "params[1].sat" gives root "params"
      // and leaves "[1].sat" for walk.
      const std::string root = cols[2].substr(0, cols[2].find_first_of(".[#"));
      bool count = false;
      const TTypedValue* v = walk(comp->getInitByName(root), cols[2].substr(root.size()), count);
      ASSERT_NE(v, nullptr);
      // Count rows compare the member count, string values are compared exactly, and anything else
      // is read as a double within 1e-9.
      if (count) {
        EXPECT_EQ(v->memberCount(), std::stoi(cols[3]));
      } else if (v->baseType() == btyString || v->baseType() == btyWString) {
        EXPECT_EQ(v->asString(), cols[3]);
      } else {
        EXPECT_NEAR(v->asDouble(), std::stod(cols[3]), 1e-9);
      }
      ++checked;
    }
    // Requiring more than 40 checked rows makes a truncated or emptied table fail.
    EXPECT_GT(checked, 40);
  }
}

TEST(ImporterGolden, RulesArrayIsTheHandWrittenScript) {
  Fixture f;
  f.run();
  std::ifstream golden(DATA + "/two_paddock_rules.txt");
  ASSERT_TRUE(golden.good());
  std::vector<std::string> expected;
  // Each line is written between bars so that the one-blank lines stay visible.
  for (std::string line; std::getline(golden, line);)
    if (line.size() >= 2 && line.front() == '|' && line.back() == '|')
      expected.push_back(line.substr(1, line.size() - 2));
  // The component found by name must be the very one the importer reports as its manager.
  TDXLComponent* manager = f.sim.getCompByName("Manager");
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager, f.importer.manager());
  const TCompProperty* rules = manager->getInitByName("rules");
  ASSERT_NE(rules, nullptr);
  // Members are numbered from 1, so member i is compared with expected[i - 1].
  ASSERT_EQ(rules->memberCount(), static_cast<int>(expected.size()));
  for (int i = 1; i <= rules->memberCount(); ++i)
    EXPECT_EQ(rules->getMember(i)->asString(), expected[i - 1]) << "line " << i;
}

TEST(ImporterGolden, EventOrderComesFromTheRegistry) {
  Fixture f;
  f.run();
  // byName is used because the pasture component's name comes from the farm file.
  TDXLComponent* grass = byName(f.sim, "Test_grass");
  ASSERT_NE(grass, nullptr);
  struct Case {
    const char* event;
    bool include;
    std::uint32_t order;
  } cases[] = {{"process", true, 7}, {"post", false, 9}};
  for (const Case& c : cases) {
    const TCompEvent* e = grass->getEventByName(c.event);
    ASSERT_NE(e, nullptr) << c.event;
    EXPECT_EQ(e->bIncSequence, c.include) << c.event;
    EXPECT_EQ(e->order, c.order) << c.event;
  }
  // Apart from the pasture events from the registry, the time server's update_time must be in the
  // sequence with order 1; when there is no time server, the failure names the program folder.
  if (TDXLComponent* clock = f.sim.getCompByName("time server")) {
    const TCompEvent* e = clock->getEventByName("update_time");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->bIncSequence);
    EXPECT_EQ(e->order, 1u);
  } else {
    ADD_FAILURE() << "no time server in the program folder " << VDN_BIN_DIR;
  }
}

// Importing writes into the farm's own pasture object: population 1 ends up with three green
// cohorts, and the paddock "Back" is reported as holding no pasture.
TEST(ImporterGolden, PastureObjectIsUpdatedAndPaddockWithoutPastureIsReported) {
  Fixture f;
  const TImportReport report = f.run();
  auto* pasture = dynamic_cast<TGPasture*>(f.farm->findFirstObjectOfType(ikPasture, true));
  ASSERT_NE(pasture, nullptr);
  const TTypedValue* green = pasture->getPopnField(1, "green");
  ASSERT_EQ(green->memberCount(), 3);
  EXPECT_EQ(green->getMember(1)->getFieldByName("status")->asString(), "senescing");
  EXPECT_EQ(green->getMember(3)->getFieldByName("status")->asString(), "");
  EXPECT_DOUBLE_EQ(green->getMember(2)->getFieldByName("rt_dep")->asDouble(), 600.0);
  bool backWarned = false;
  for (const std::string& w : report.warnings)
    if (w.find("\"Back\" holds no pasture") != std::string::npos) backWarned = true;
  EXPECT_TRUE(backWarned);
}

TEST(ImporterNames, SafeNames) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Paddock 1 - East", "Paddock_1___East"},
               {"a.b:c[d]", "a_b_c_d_"},
               {"O'Brien's {ewes}!", "O_Brien_s__ewes__"},
               {"Plain_9", "Plain_9"}};
  // In every case each character that is not a letter, digit or underscore becomes one underscore,
  // so " - " turns into "___" and lengths are kept.
  for (const Case& c : cases) EXPECT_EQ(safeName(c.in), c.out) << c.in;
}

TEST(ImporterNames, DuplicateNamesGetNumbers) {
  Fixture f;
  auto* property = f.farm->findFirstObjectOfType(ikProperty, true);
  // Giving another child of the property the first paddock's name forces a clash; both must still
  // exist, one of them with the suffix _2.
  property->getChildComponent(2)->setName("Paddock 1 - East");
  f.run();
  EXPECT_NE(f.sim.getCompByName("Paddock_1___East"), nullptr);
  EXPECT_NE(f.sim.getCompByName("Paddock_1___East_2"), nullptr);
}

// True when any entry contains part as a substring.
bool anyContains(const std::vector<std::string>& list, const std::string& part) {
  for (const std::string& s : list)
    if (s.find(part) != std::string::npos) return true;
  return false;
}

// Returns the manager's rules in order, or an empty list when there is no manager or no rules init
// value.
std::vector<std::string> rulesOf(Fixture& f) {
  std::vector<std::string> out;
  if (TDXLComponent* m = f.sim.getCompByName("Manager"))
    if (const TCompProperty* r = m->getInitByName("rules"))
      for (int i = 1; i <= r->memberCount(); ++i) out.push_back(r->getMember(i)->asString());
  return out;
}

TEST(ImporterVariants, UnregisteredStockLibraryIsReportedAndScriptKeepsWhatItCan) {
  // Stock is left out of the registry, so the flock is skipped, and the shearing and replacement
  // rules that need it are dropped, leaving only the stocking rate definition and a one-space
  // line.
  Fixture f({"manager", "output", "weather", "paddock", "soilwater", "pasture"});
  const TImportReport report = f.run();
  EXPECT_TRUE(anyContains(report.skippedComponents, "stock.so"));
  EXPECT_EQ(f.sim.getCompByName("Flock"), nullptr);
  EXPECT_TRUE(anyContains(report.warnings, "shearing rule was not carried over"));
  EXPECT_TRUE(anyContains(report.warnings, "replacement rule was not carried over"));
  const std::vector<std::string> expected = {"define real stocking_rate = 8.0  ! animals/ha", " "};
  EXPECT_EQ(rulesOf(f), expected);
}

TEST(ImporterVariants, NoManagerMeansNoScript) {
  // Without a registered manager no script is written, yet the stock component is still made
  // because its library is registered.
  Fixture f({"output", "paddock", "stock"});
  const TImportReport report = f.run();
  EXPECT_EQ(f.sim.getCompByName("Manager"), nullptr);
  EXPECT_EQ(f.importer.manager(), nullptr);
  EXPECT_TRUE(anyContains(report.skippedComponents, "manager.so"));
  EXPECT_NE(f.sim.getCompByName("Flock"), nullptr);
}

TEST(ImporterVariants, WithoutStockingRateTheReplacementIsSkipped) {
  Fixture f;
  TSownfieldObject* policy = f.farm->findFirstObjectOfType(ikManagementPolicy, false);
  // With no stocking rate rule the replacement cannot be scripted, so only the shearing block is
  // left.
  policy->deleteChildren(ikStockingRateRule);
  const TImportReport report = f.run();
  EXPECT_TRUE(anyContains(report.warnings, "there is no stocking rate rule"));
  const std::vector<std::string> expected = {"! Shearing", "each 15 Oct", "   Flock.shear", " "};
  EXPECT_EQ(rulesOf(f), expected);
}

// An apostrophe is doubled inside the quoted genotype, while "!", ";" and "}" stop the purchase
// lines from being written; the sale of a quarter of each group is expected to stay.
TEST(ImporterVariants, BreedTextsInTheScript) {
  struct Case {
    const char* breed;
    const char* buyPart;  // nullptr: no purchase lines
  } cases[] = {{"O'Connell Merino", "genotype='O''Connell Merino'"}, {"Merino!x", nullptr},
               {"Mer;ino", nullptr}, {"Mer}ino", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.breed);
    Fixture f;
    dynamic_cast<TGStock*>(f.farm->findFirstObjectOfType(ikLivestock, true))->setBreed(c.breed);
    const TImportReport report = f.run();
    const std::vector<std::string> rules = rulesOf(f);
    if (c.buyPart) {
      EXPECT_TRUE(anyContains(rules, c.buyPart));
    } else {
      EXPECT_FALSE(anyContains(rules, ".buy "));
      EXPECT_TRUE(anyContains(report.warnings, "cannot be written in the script"));
      EXPECT_TRUE(anyContains(rules, "   Flock.sell group=i, number=0.25*Flock.number[i]"));
    }
  }
}

TEST(ImporterVariants, UngrazedFarmGetsNoStock) {
  Fixture f;
  f.farm->SetEntClassStr(enterpriseToText(entUngrazed));
  // The assertion checks that the enterprise text reads back as entUngrazed before the import.
  ASSERT_EQ(f.farm->EntClass(), entUngrazed);
  f.run();
  EXPECT_EQ(f.sim.getCompByName("Flock"), nullptr);
}

TEST(ImporterVariants, GroupWithoutPurchaseDetailsBuysWethersAt18And55) {
  Fixture f;
  TSownfieldObject* policy = f.farm->findFirstObjectOfType(ikManagementPolicy, false);
  auto* repl =
      dynamic_cast<TGReplacement*>(policy->findFirstObjectOfType(ikReplacementRule, false));
  // Clearing sex, age and weight of group 1 leaves no purchase details, and the script is expected
  // to fall back to wethers aged 18 at weight 55.
  repl->setReplaceSex(1, "");
  repl->setReplaceAge(1, 0);
  repl->setReplaceWeight(1, 0);
  f.run();
  EXPECT_TRUE(anyContains(rulesOf(f), "sex='wethers', age=18, weight=55"));
}

TEST(ImporterVariants, OnePaddockGivesThePlainAreaLine) {
  Fixture f;
  auto* property = f.farm->findFirstObjectOfType(ikProperty, true);
  // With the second paddock gone, the number to buy comes from the one remaining paddock's area.
  property->deleteChild(2);
  f.run();
  EXPECT_TRUE(anyContains(
      rulesOf(f), "      set no_to_buy = stocking_rate * Paddock_1___East.area - Flock.number_all"));
}

TEST(ImporterVariants, SoilWhoseDepthsDoNotIncreaseIsLeftAlone) {
  Fixture f;
  auto* soil = dynamic_cast<TGSoil*>(f.farm->findFirstObjectOfType(ikSoil, true));
  // Setting layer 2 to depth 100 means the depths no longer increase; the importer warns, leaves
  // layers empty, and still sets the other soil values such as evap_alpha.
  soil->setLayerDepth(2, 100);
  const TImportReport report = f.run();
  EXPECT_TRUE(anyContains(report.warnings, "do not increase"));
  TDXLComponent* comp = byName(f.sim, "Loam");
  ASSERT_NE(comp, nullptr);
  EXPECT_EQ(comp->getInitByName("layers")->memberCount(), 0);
  EXPECT_DOUBLE_EQ(comp->getInitByName("evap_alpha")->asDouble(), 3.5);
}

TEST(ImporterVariants, InvalidStartDateIsReported) {
  Fixture f;
  // 31 February is no real date; the start is reported, while the finish is still taken over.
  f.farm->setStart(packDate(31, 2, 2000));
  const TImportReport report = f.run();
  EXPECT_TRUE(anyContains(report.warnings, "start date"));
  EXPECT_DOUBLE_EQ(f.sim.Finish(), 36891.0);
}

TEST(ImporterVariants, RulesThatAreNotScriptedAreListed) {
  Fixture f;
  TSownfieldObject* policy = f.farm->findFirstObjectOfType(ikManagementPolicy, false);
  // A second stocking rate rule is not scripted, and it must be listed by its quoted name.
  ASSERT_NE(policy->createChildObj(ikStockingRateRule, false, "Second rate", false), nullptr);
  const TImportReport report = f.run();
  EXPECT_TRUE(anyContains(report.notCarriedOver, "\"Second rate\""));
}

// Costs and prices stay in the farm system; each is named among what was not carried over.
TEST(ImporterVariants, CostsAndPricesAreListed) {
  // Each case pairs an item kind and name with the text expected among the items that were not
  // carried over.
  struct Case {
    TFarmItemKind kind;
    const char* name;
    const char* listed;
  } const cases[] = {{ikCosts, "Farm costs", "Costs \"Farm costs\""},
                     {ikPrices, "Sale prices", "Prices \"Sale prices\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ASSERT_NE(f.farm->createChildObj(c.kind, false, c.name, false), nullptr);
    const TImportReport report = f.run();
    EXPECT_TRUE(anyContains(report.notCarriedOver, c.listed));
  }
}

TEST(ImporterVariants, SiloLocalityWritesItsFileElevationAndWind) {
  const std::string dir = makePrivateTempSubfolder("silo");
  const std::string setFile = dir + "/places.set";
  {
    TLocalitySet set(setFile, 30);
    TWeatherLocality dry("", "");
    dry.setName("Dry Creek");
    dry.setFirstDay(packDate(1, 1, 1990));
    dry.setLastDay(packDate(31, 12, 2000));
    dry.setElevationM(210.0f);
    // Dry Creek gets temperatures from a SILO file, a constant wind of 3.5 and an elevation; Windy
    // Hill takes its wind from another file and sets no elevation.
    dry.AddFill(wdtMaxT, fmSILO, "dry.txt");
    dry.AddFill(wdtWind, fmConst, "").setFillParam(0, 0, 3.5f);
    set.addLocality(dry, "DryC", 1, "Victoria");
    TWeatherLocality windy("", "");
    windy.setName("Windy Hill");
    windy.setFirstDay(packDate(1, 1, 1995));
    windy.setLastDay(packDate(30, 6, 2001));
    windy.AddFill(wdtMaxT, fmSILO, "windy.txt");
    windy.AddFill(wdtWind, fmCWF, "other.met");
    set.addLocality(windy, "WindS", 1, "Victoria");
  }
  struct Case {
    const char* location;
    std::string file;
    bool windWritten;
  } cases[] = {{"Dry Creek", dir + "/dry.txt", true}, {"Windy Hill", dir + "/windy.txt", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Fixture f;
    auto* weather = dynamic_cast<TGWeather*>(f.farm->findFirstObjectOfType(ikWeather, true));
    weather->setLocSetFile(setFile);
    weather->setAuxWeatherPath(dir);
    weather->setLocation(c.location);
    const TImportReport report = f.run();
    TDXLComponent* comp = byName(f.sim, "Farm_weather");
    ASSERT_NE(comp, nullptr);
    EXPECT_EQ(comp->getInitByName("source")->asString(), "silo");
    // Comparing the normalised paths lets forms such as "dir//dry.txt" match "dir/dry.txt".
    EXPECT_EQ(std::filesystem::path(comp->getInitByName("filename")->asString()).lexically_normal(),
              std::filesystem::path(c.file).lexically_normal());
    // the SILO files were never made: the user is told
    bool warned = false;
    // A warning counts only if it has all three parts; c.file.substr(c.file.rfind('/')) gives
    // "/dry.txt" or "/windy.txt".
    for (const std::string& w : report.warnings)
      warned = warned || (w.find("SILO weather file") != std::string::npos &&
                          w.find(c.file.substr(c.file.rfind('/'))) != std::string::npos &&
                          w.find("does not exist") != std::string::npos);
    EXPECT_TRUE(warned);
    if (c.windWritten) {
      EXPECT_DOUBLE_EQ(comp->getInitByName("elevation")->asDouble(), 210.0);
      EXPECT_DOUBLE_EQ(comp->getInitByName("wind")->asDouble(), 3.5);
    } else {
      // the declared default stays
      EXPECT_DOUBLE_EQ(comp->getInitByName("wind")->asDouble(), 0.0);
      EXPECT_TRUE(anyContains(report.warnings, "has no wind speed"));
    }
  }
}

// Stands in for the user's choice of farm system: cancelling returns false, and otherwise the file
// is loaded into lib, which must outlive the import because chosen points into it.
class ScriptedChooser : public TFarmSystemChooser {
 public:
  bool cancel = false;
  TGLibrary lib;
  bool choose(const std::string& filename, TGFarmSystem*& chosen,
              std::vector<std::string>&) override {
    if (cancel) return false;
    lib.loadFromFile(filename);
    chosen = dynamic_cast<TGFarmSystem*>(lib.findFirstObjectOfType(ikFarmSystem, true));
    return true;
  }
};

// A cancelled choice must leave the simulation without components and mark the report as
// cancelled; an accepted one marks it as done and fills the simulation.
TEST(ImporterFlow, CancelledChoiceLeavesTheSimulationAsItWas) {
  for (bool cancel : {true, false}) {
    Fixture f;
    ScriptedChooser chooser;
    chooser.cancel = cancel;
    TImportReport report;
    // Both branches must return the very simulation that was passed in.
    TDXLSimulation& out =
        f.importer.importFromSownfield(f.registry, f.sim, DATA + "/two_paddock.sffl", chooser, &report);
    EXPECT_EQ(&out, &f.sim);
    EXPECT_EQ(report.cancelled, cancel);
    EXPECT_EQ(report.done, !cancel);
    EXPECT_EQ(f.sim.compCount() == 0, cancel);
  }
}

}  // namespace
}  // namespace vdn
