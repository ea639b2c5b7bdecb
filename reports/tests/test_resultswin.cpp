// The Simulation Results window over hand-made outputs databases and a registry of fake
// simulation windows: the tree it lists, the chosen list's rules, what it remembers, and the
// table and chart reports it writes.
#include "reports/widgets/dlgchart.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/vtcontainer.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "outdbfixture.h"
#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/reportman.h"
#include "reports/widgets/browser.h"
#include "reports/widgets/qtchartrender.h"
#include "reporttestutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using testdb::day;

// Builds outputs databases on disk with testdb and registers simulation documents carrying output
// components through FakeSources. It then drives a TDlgChart, made by Fixture::window(), through
// BuildOutputList, tickAvailable, summary changes and the table and chart buttons. FakeSources
// hands each window that is not running to the dialog, counting existence tests and recording the
// passwords asked for, while FakeSettings holds the remembered chosen names and counts saves.
// BuildOutputList must run before ticking, because nodes are found by walking names down from the
// available tree's root. Reports are checked by reading back the file the reporter names, and
// closing a browser removes its report folder.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type,
                                    bool init = true) {
  return std::make_unique<TCompProperty>("<property name=\"" + name + "\" access=\"read\" init=\"" +
                                         (init ? "T" : "F") + "\">" + type + "</property>");
}

// One output component's settings. The default name "outputs" is the database node name the tests
// walk through, and withOutputs decides whether outputComp gives the component its single output
// entry.
struct OutputSpec {
  std::string name = "outputs";
  std::string dbname;
  std::string kind = "MS Access";
  std::string host;
  std::string title;
  std::string password;
  bool withOutputs = true;
};

// An output component's settings, written out field by field.
OutputSpec spec(const std::string& dbname, const std::string& kind = "MS Access",
                const std::string& host = "", const std::string& title = "",
                const std::string& name = "outputs", const std::string& password = "") {
  OutputSpec o;
  o.name = name;
  o.dbname = dbname;
  o.kind = kind;
  o.host = host;
  o.title = title;
  o.password = password;
  return o;
}

// Makes a component of class output with the outputs array and six string properties filled from
// the spec; username is always farmer.
std::unique_ptr<TDXLComponent> outputComp(const OutputSpec& o) {
  auto c = std::make_unique<TDXLComponent>();
  c->setName(o.name);
  c->setExecutable("output.so");
  c->setCompClass("output");
  // The outputs property is an array whose elements are records with the single string field
  // varname.
  c->addProperty(prop("outputs",
                      "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
                      "</element></type>"));
  const char* str = "<type kind=\"string\"/>";
  for (const char* n : {"dbname", "kind", "hostname", "username", "password", "title"})
    c->addProperty(prop(n, str));
  c->getPropertyByName("dbname")->setValue(o.dbname);
  c->getPropertyByName("kind")->setValue(o.kind);
  c->getPropertyByName("hostname")->setValue(o.host);
  c->getPropertyByName("username")->setValue(std::string("farmer"));
  c->getPropertyByName("password")->setValue(o.password);
  c->getPropertyByName("title")->setValue(o.title);
  if (o.withOutputs) {
    TTypedValue* outs = c->getPropertyByName("outputs");
    // Members are numbered from 1, so after setting the count to one, member 1 is the only element
    // and names paddock.rain.
    outs->setElementCount(1);
    outs->getMember(1)->getFieldByName("varname")->setValue(std::string("paddock.rain"));
  }
  return c;
}

// The farm database: rain, an array of three, a record of two fields and an integer, daily in
// January 1990 (run 1) and, for factor runs, runs 2 and 3 with other values.
enum : int {
  // Attribute ids of the farm database: each is the first field of an attrs entry and the key of a
  // row's reals.
  kRain = 1,
  kPasture = 2,
  kP1 = 3,
  kP2 = 4,
  kP3 = 5,
  kSoil = 6,
  kDepth = 7,
  kWater = 8,
  kDay = 9
};

// Rain of day d (counted from 0) in run r: run 2 day 0 gives 200.25 and run 1 day 0 gives 100.25,
// which lets the factor test tell runs apart.
float rainOf(int run, int d) { return static_cast<float>(run * 100 + d) + 0.25f; }

testdb::Database farmDatabase(int runs = 1) {
  testdb::Database db;
  db.simName = "Farm";
  // Elements point at their parent's id in the third field, with -1 for top-level entries; the
  // array and the record carry the type codes 99 and 999, the ones isStructuredType accepts.
  db.attrs = {
      {kRain, "paddock.rain", -1, 1, 5, 2, "mm"},
      {kPasture, "paddock.pasture", -1, 2, 99, 0, "-"},
      {kP1, "paddock.pasture[1]", kPasture, 1, 5, 1, "kg"},
      {kP2, "paddock.pasture[2]", kPasture, 2, 5, 1, "kg"},
      {kP3, "paddock.pasture[3]", kPasture, 3, 5, 1, "kg"},
      {kSoil, "paddock.soil", -1, 3, 999, 0, "-"},
      {kDepth, "paddock.soil:depth", kSoil, 1, 6, 2, "m"},
      {kWater, "paddock.soil:water", kSoil, 2, 6, 2, "mm"},
      {kDay, "clock.day", -1, 4, 3, 0, "-"},
  };
  // Every run spans 1 to 31 January 1990 with one row a day; rain, water and clock.day change by
  // day, and only rain differs between runs.
  for (int r = 1; r <= runs; ++r) {
    testdb::Run run{r, "run " + std::to_string(r), day(1990, 1, 1), day(1990, 1, 31), {}};
    for (int d = 0; d < 31; ++d) {
      testdb::Row row{day(1990, 1, 1 + d), {}, std::nullopt};
      row.rec.reals.push_back({kRain, rainOf(r, d)});
      row.rec.reals.push_back({kP1, 1.5f});
      row.rec.reals.push_back({kP2, 2.5f});
      row.rec.reals.push_back({kP3, 3.5f});
      row.rec.reals.push_back({kDepth, 0.5f});
      row.rec.reals.push_back({kWater, 12.0f + static_cast<float>(d)});
      row.rec.reals.push_back({kDay, static_cast<float>(d + 1)});
      run.rows.push_back(std::move(row));
    }
    db.runs.push_back(std::move(run));
  }
  return db;
}

// One simulation window as the sources report it: window is the identity handed to the dialog, doc
// the document add builds, file its path and runs the factor runs listed under it.
struct FakeWindow {
  QObject window;
  TDXLSimulation doc;
  std::string file;
  // A document read from a file, listed instead of doc.
  std::unique_ptr<TCWSimulation> read;
  // Running windows are skipped by visitSimulations, so they never reach the tree.
  bool running = false;
  std::vector<TResultRun> runs;
};

// Lists windows to the dialog, answers password requests and counts database existence checks.
class FakeSources : public TResultSources {
 public:
  std::vector<std::unique_ptr<FakeWindow>> windows;
  int existenceTests = 0;

  // Each document gets a paddock component with executable paddock.so, which ModelNames can key an
  // icon on, followed by one output component per spec in order.
  FakeWindow& add(const std::string& simName, const std::vector<OutputSpec>& outputs) {
    auto w = std::make_unique<FakeWindow>();
    w->doc.setName(simName);
    auto paddock = std::make_unique<TDXLComponent>();
    paddock->setName("paddock");
    paddock->setExecutable("paddock.so");
    paddock->setCompClass("paddock");
    w->doc.addComp(std::move(paddock));
    for (const OutputSpec& o : outputs) w->doc.addComp(outputComp(o));
    windows.push_back(std::move(w));
    // The reference stays valid after later adds, since the vector holds pointers and the window
    // itself never moves.
    return *windows.back();
  }
  // Hands each window that is not running to the callback, using the read document in place of doc
  // when one is set, and returns how many were handed over.
  int visitSimulations(const std::function<void(const TResultSimulation&)>& add) override {
    int n = 0;
    for (auto& w : windows) {
      if (w->running) continue;
      TResultSimulation s;
      s.window = &w->window;
      s.document = w->read ? w->read.get() : &w->doc;
      s.file = w->file;
      s.runs = w->runs;
      add(s);
      ++n;
    }
    return n;
  }
  // The passwords the window asked to open databases with, as the documents hold them.
  std::vector<std::string> passwordsAsked;
  // Records the stored password and returns it unchanged, so a test can check which password
  // reached the data provider.
  std::string databasePassword(const std::string&, const std::string&,
                               const std::string& stored) override {
    passwordsAsked.push_back(stored);
    return stored;
  }
  // Counts each call before delegating to vdn::outputDBExists, which lets the remote-database test
  // show that no check was made.
  bool outputDBExists(const std::string& dbName, const std::string& kind) override {
    ++existenceTests;
    return vdn::outputDBExists(dbName, kind);
  }
};

// Keeps the remembered chosen names in memory and counts each save; the window size always reads
// as zeros and is never stored.
class FakeSettings : public TResultsSettings {
 public:
  std::vector<std::string> selected;
  int saves = 0;
  std::vector<std::string> selectedVariables() const override { return selected; }
  void saveSelectedVariables(const std::vector<std::string>& names) override {
    selected = names;
    ++saves;
  }
  void windowSize(int& w, int& h, int& t) const override { w = h = t = 0; }
  void saveWindowSize(int, int, int) override {}
};

std::string readFile(const std::string& path) {
  // Binary mode keeps the raw bytes, which the PNG header check needs.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each test gets a temporary folder holding farm.mdb with one run and dairy.mdb with three runs
// under the name Dairy, plus captured messages and empty sources and settings.
struct Fixture : ::testing::Test {
  testutil::TempDir dir;
  testutil::MessageLog messages;
  std::string farmDb, dairyDb;
  FakeSources sources;
  FakeSettings settings;

  void SetUp() override {
    farmDb = dir.file("farm.mdb");
    testdb::writeSqlite(farmDatabase(), farmDb);
    dairyDb = dir.file("dairy.mdb");
    testdb::Database dairy = farmDatabase(3);
    dairy.simName = "Dairy";
    testdb::writeSqlite(dairy, dairyDb);
  }

  std::unique_ptr<TDlgChart> window() {
    auto w = std::make_unique<TDlgChart>(sources, &settings);
    // Clearing WA_DeleteOnClose leaves the dialog owned by the unique_ptr, so a test's close()
    // does not also delete it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
  }

  // A null parent gives null, so path() carries a failed step through to the end and returns null
  // instead of dereferencing it.
  static TVTNode* child(TVTNode* parent, const std::string& name) {
    if (!parent) return nullptr;
    for (auto& c : parent->children)
      if (c->rec.varName == name) return c.get();
    return nullptr;
  }
  static TVTNode* path(TDlgChart& w, const std::vector<std::string>& names) {
    TVTNode* n = w.availableTree().root();
    for (const std::string& s : names) n = child(n, s);
    return n;
  }
  // Names of the chosen tree's top-level entries, in display order.
  static std::vector<std::string> chosen(TDlgChart& w) {
    std::vector<std::string> r;
    for (auto& c : w.chosenTree().root()->children) r.push_back(c->rec.varName);
    return r;
  }
};

// -- the available tree ------------------------------------------------------------------------

TEST_F(Fixture, NothingOpenListsNothing) {
  auto w = window();
  // With no sources, nothing is listed and the count is zero.
  EXPECT_EQ(w->BuildOutputList(), 0);
  EXPECT_EQ(w->availableTree().root()->childCount(), 0);
  // Closing a window that listed nothing keeps what was remembered.
  settings.selected = {"Farm.outputs.paddock.rain"};
  w->close();
  EXPECT_EQ(settings.saves, 0);
  EXPECT_EQ(settings.selected.size(), 1u);
}

TEST_F(Fixture, TreeOfOneDatabaseAndARunningWindowLeftOut) {
  sources.add("Farm", {spec(farmDb)});
  sources.add("Busy", {spec(dairyDb)}).running = true;
  auto w = window();
  // Mapping paddock.so to palette index 3 makes the paddock node's icon 3 + 8.
  w->ModelNames["paddock.so"] = "3";
  // The running window is left out, so only one simulation counts.
  EXPECT_EQ(w->BuildOutputList(), 1);
  TVTNode* root = w->availableTree().root();
  ASSERT_EQ(root->childCount(), 1);
  TVTNode* sim = root->child(0);
  EXPECT_EQ(sim->rec.varName, "Farm");
  EXPECT_EQ(sim->rec.ImageIndex, 6);
  TVTNode* db = child(sim, "outputs");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->rec.ImageIndex, 7);
  EXPECT_EQ(db->checkType, TCheckType::None);
  TVTNode* paddock = child(db, "paddock");
  ASSERT_NE(paddock, nullptr);
  EXPECT_EQ(paddock->rec.ImageIndex, 3 + 8) << "the component's palette icon";
  EXPECT_EQ(child(db, "clock")->rec.ImageIndex, 6) << "no such component";

  // Leaf reals get icon 2, the array 4, the record 5 and clock.day (type code 3) gets 0. Arrays
  // and records are tri-state with one child per element or field, and every node points back at
  // its database node.
  const struct {
    std::vector<std::string> path;
    int icon;
    TCheckType check;
    int children;
  } cases[] = {
      {{"paddock", "rain"}, 2, TCheckType::CheckBox, 0},
      {{"paddock", "pasture"}, 4, TCheckType::TriState, 3},
      {{"paddock", "pasture", "[2]"}, 2, TCheckType::CheckBox, 0},
      {{"paddock", "soil"}, 5, TCheckType::TriState, 2},
      {{"paddock", "soil", "water"}, 2, TCheckType::CheckBox, 0},
      {{"clock", "day"}, 0, TCheckType::CheckBox, 0},
  };
  for (const auto& c : cases) {
    TVTNode* n = db;
    std::string name;
    // The comma operator steps one level down and extends the path text used in failure messages.
    for (const std::string& p : c.path) n = child(n, p), name += "/" + p;
    ASSERT_NE(n, nullptr) << name;
    EXPECT_EQ(n->rec.ImageIndex, c.icon) << name;
    EXPECT_EQ(n->checkType, c.check) << name;
    EXPECT_EQ(n->childCount(), c.children) << name;
    EXPECT_EQ(n->rec.pOwnerDbNode, db) << name;
  }
  // The output period comes from the database's run span, 1 to 31 January 1990.
  EXPECT_EQ(w->outputStart(), packDate(1, 1, 1990));
  EXPECT_EQ(w->outputEnd(), packDate(31, 1, 1990));
  // The table button stays disabled until something is chosen.
  EXPECT_TRUE(w->allOnOneChart()->isHidden()) << "one simulation with one database";
  EXPECT_FALSE(w->tableButton()->isEnabled());
}

TEST_F(Fixture, TwoDocumentsOfOneNameAreToldApartByTheirFolders) {
  // The file path is what the dialog uses to tell the two Farm documents apart; their folders
  // differ, so the folder alone is shown.
  sources.add("Farm", {spec(farmDb)}).file = "/data/north/farm.vds";
  sources.add("Farm", {spec(dairyDb)}).file = "/data/south/farm.vds";
  sources.add("Dairy", {spec(farmDb)}).file = "/data/south/dairy.vds";
  auto w = window();
  EXPECT_EQ(w->BuildOutputList(), 3);
  std::vector<std::string> texts;
  for (auto& c : w->availableTree().root()->children) texts.push_back(c->rec.varName);
  EXPECT_EQ(texts, (std::vector<std::string>{"Farm (/data/north)", "Farm (/data/south)", "Dairy"}));
  EXPECT_EQ(w->availableView()->textElideMode(), Qt::ElideMiddle) << "the folder's end shows";
  // A variable chosen from one of them names its own.
  w->tickAvailable(path(*w, {"Farm (/data/south)", "outputs", "paddock", "rain"}), true);
  ASSERT_EQ(w->chosenTree().root()->childCount(), 1);
  // rfind at 0 checks that the owner name starts with the node text of the simulation it came
  // from.
  EXPECT_EQ(w->chosenTree().root()->child(0)->rec.ownerName.rfind("Farm (/data/south)", 0), 0u)
      << w->chosenTree().root()->child(0)->rec.ownerName;
}

TEST_F(Fixture, ThreeFactorRunsGiveThreeRunNodes) {
  FakeWindow& f = sources.add("Dairy", {spec(dairyDb)});
  // Each run gives a number, a label with spaces and the factor values. The node text joins the
  // values without spaces and skips the empty one, while the owner name keeps the label.
  f.runs = {{1, "high, wet", {"high", "", "wet"}},
            {2, "high, dry", {"high", "dry"}},
            {3, "low, dry", {"low", "dry"}}};
  auto w = window();
  EXPECT_EQ(w->BuildOutputList(), 1);
  TVTNode* sim = w->availableTree().root()->child(0);
  ASSERT_EQ(sim->childCount(), 3);
  const char* texts[] = {"high,wet", "high,dry", "low,dry"};
  for (int i = 0; i < 3; ++i) {
    TVTNode* run = sim->child(i);
    EXPECT_EQ(run->rec.varName, texts[i]);
    ASSERT_EQ(run->childCount(), 1);
    EXPECT_EQ(run->child(0)->rec.varName, "outputs");
    EXPECT_NE(child(child(run->child(0), "paddock"), "rain"), nullptr);
  }
  // One simulation with three run databases is enough to offer all-on-one-chart.
  EXPECT_FALSE(w->allOnOneChart()->isHidden()) << "a simulation with three databases";
  TVTNode* rain = path(*w, {"Dairy", "high,dry", "outputs", "paddock", "rain"});
  w->tickAvailable(rain, true);
  ASSERT_EQ(w->chosenTree().root()->childCount(), 1);
  EXPECT_EQ(w->chosenTree().root()->child(0)->rec.ownerName, "Dairy-high, dry");
  // The run's own values reach the table.
  TfrmBrowser* b = w->BitBtnTableClick();
  ASSERT_NE(b, nullptr);
  const std::string page = readFile(w->reporter()->Report().ReportFile);
  // Run 2's first rain is 200.25 and run 1's 100.25 must be absent, so the table reads only the
  // ticked run.
  EXPECT_NE(page.find(">200.25<"), std::string::npos);
  EXPECT_EQ(page.find(">100.25<"), std::string::npos);
  b->close();
  delete b;
}

TEST_F(Fixture, ArrayElementsTickedOneByOneBecomeOneEntry) {
  sources.add("Farm", {spec(farmDb)});
  auto w = window();
  w->BuildOutputList();
  TVTNode* pasture = path(*w, {"Farm", "outputs", "paddock", "pasture"});
  // Ticking all three elements folds them into one entry for the whole array, which fully checks
  // the array node.
  for (const char* e : {"[1]", "[2]", "[3]"}) w->tickAvailable(child(pasture, e), true);
  EXPECT_EQ(chosen(*w), std::vector<std::string>{"paddock.pasture"});
  EXPECT_EQ(pasture->checkState, Qt::Checked);
  EXPECT_TRUE(w->tableButton()->isEnabled());

  // Unticking one splits the entry back into the two remaining elements and leaves the array
  // part-checked.
  w->tickAvailable(child(pasture, "[2]"), false);
  EXPECT_EQ(chosen(*w), (std::vector<std::string>{"paddock.pasture[1]", "paddock.pasture[3]"}));
  EXPECT_EQ(pasture->checkState, Qt::PartiallyChecked);

  // Unticking the rest empties the list and disables the table button again.
  w->tickAvailable(child(pasture, "[1]"), false);
  w->tickAvailable(child(pasture, "[3]"), false);
  EXPECT_TRUE(chosen(*w).empty());
  EXPECT_FALSE(w->tableButton()->isEnabled());

  // Ticking the array ticks its elements and gives one entry; a record gives two fields.
  w->tickAvailable(pasture, true);
  EXPECT_EQ(chosen(*w), std::vector<std::string>{"paddock.pasture"});
  w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "soil"}), true);
  TVTNode* db = path(*w, {"Farm", "outputs"});
  // collectChosenVars expands the chosen entries of one database node into element and field
  // names, in chosen order.
  const std::vector<TChosenVar> vars = w->collectChosenVars(db);
  std::vector<std::string> names;
  for (const TChosenVar& v : vars) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"paddock.pasture[1]", "paddock.pasture[2]",
                                             "paddock.pasture[3]", "paddock.soil:depth",
                                             "paddock.soil:water"}));
}

TEST_F(Fixture, RemoteDatabaseListedWithoutTheExistenceTest) {
  // A database with a host is listed without any existence check, even though its path does not
  // exist locally.
  sources.add("Farm", {spec("/nowhere/farm.gdb", "Interbase", "127.0.0.1")});
  auto w = window();
  EXPECT_EQ(w->BuildOutputList(), 1);
  EXPECT_EQ(sources.existenceTests, 0);
  EXPECT_NE(path(*w, {"Farm", "outputs"}), nullptr);
}

TEST_F(Fixture, MissingDatabaseAndBadKind) {
  const std::string missing = dir.file("gone.mdb");
  // Three outputs: one whose file is missing, one with an unknown kind, and a sound one. Each bad
  // one logs its message and stays as a childless node, and the simulation still counts once.
  sources.add("Farm", {spec(missing, "MS Access", "", "", "lost"),
                       spec(farmDb, "Paradise", "", "", "odd"), spec(farmDb)});
  auto w = window();
  EXPECT_EQ(w->BuildOutputList(), 1);
  EXPECT_TRUE(messages.contains("Output db " + missing + " not found")) << messages.all();
  EXPECT_TRUE(messages.contains("Invalid Output Database type: Paradise")) << messages.all();
  for (const char* db : {"lost", "odd"}) {
    TVTNode* n = path(*w, {"Farm", db});
    ASSERT_NE(n, nullptr) << db;
    EXPECT_EQ(n->childCount(), 0) << db;
  }
  EXPECT_GT(path(*w, {"Farm", "outputs"})->childCount(), 0);
  // More than one database in the simulation makes all-on-one-chart visible.
  EXPECT_FALSE(w->allOnOneChart()->isHidden());
}

TEST_F(Fixture, TicksComeBackFromSelected) {
  sources.add("Farm", {spec(farmDb)});
  // Remembered names join simulation, database and variable with dots. The unknown paddock.nothing
  // is dropped, and pasture comes back as one entry with every element checked.
  settings.selected = {"Farm.outputs.paddock.rain", "Farm.outputs.paddock.pasture",
                       "Farm.outputs.clock.day", "Farm.outputs.paddock.nothing"};
  {
    auto w = window();
    w->BuildOutputList();
    EXPECT_EQ(path(*w, {"Farm", "outputs", "paddock", "rain"})->checkState, Qt::Checked);
    EXPECT_EQ(path(*w, {"Farm", "outputs", "paddock", "pasture", "[3]"})->checkState, Qt::Checked);
    EXPECT_EQ(chosen(*w),
              (std::vector<std::string>{"paddock.rain", "paddock.pasture", "clock.day"}));
    EXPECT_TRUE(w->tableButton()->isEnabled());
    // Closing saves once, after the extra tick of soil:water, and the saved names are compared as
    // a set because their order is not checked.
    w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "soil", "water"}), true);
    w->close();
  }
  EXPECT_EQ(settings.saves, 1);
  const std::set<std::string> saved(settings.selected.begin(), settings.selected.end());
  EXPECT_EQ(saved,
            (std::set<std::string>{"Farm.outputs.paddock.rain", "Farm.outputs.paddock.pasture",
                                   "Farm.outputs.paddock.soil:water", "Farm.outputs.clock.day"}));
  // A new window over the same sources restores all four remembered entries.
  auto again = window();
  again->BuildOutputList();
  EXPECT_EQ(chosen(*again).size(), 4u);
}

TEST_F(Fixture, DropFromTheOwnTreeOnly) {
  sources.add("Farm", {spec(farmDb)});
  auto w = window();
  w->BuildOutputList();
  TVTNode* rain = path(*w, {"Farm", "outputs", "paddock", "rain"});
  w->availableView()->setCurrentIndex(w->availableTree().indexOf(rain));
  // The test owns the returned mime data; a node without a check box gives none.
  std::unique_ptr<QMimeData> data(w->dragData(rain));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w->dragData(path(*w, {"Farm", "outputs"})), nullptr) << "no check box";

  // A second window's drag carries that window's tag, so the first window's chosen view refuses it
  // and nothing is added.
  auto other = window();
  other->BuildOutputList();
  std::unique_ptr<QMimeData> foreign(
      other->dragData(path(*other, {"Farm", "outputs", "paddock", "rain"})));
  QWidget* port = w->chosenView()->viewport();
  QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, foreign.get(), Qt::LeftButton,
                          Qt::NoModifier);
  QApplication::sendEvent(port, &refused);
  EXPECT_FALSE(refused.isAccepted());
  EXPECT_TRUE(chosen(*w).empty());

  // A drop goes where the drag entered.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The drop uses the same data as the accepted enter event and ticks the source node in the
  // available tree.
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(port, &drop);
  EXPECT_EQ(rain->checkState, Qt::Checked);
  EXPECT_EQ(chosen(*w), std::vector<std::string>{"paddock.rain"});
  QApplication::sendEvent(port, &drop);
  EXPECT_EQ(chosen(*w).size(), 1u) << "a second drop adds nothing";
}

TEST_F(Fixture, ChosenListColumnsAndMoves) {
  sources.add("Farm", {spec(farmDb)});
  auto w = window();
  w->BuildOutputList();
  w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "rain"}), true);
  w->tickAvailable(path(*w, {"Farm", "outputs", "clock", "day"}), true);
  TVTTreeModel& m = w->chosenTree();
  // Chosen columns are owner, variable name, aggregation and colour. Only the aggregation is
  // editable, and setting it to an empty text leaves it at None.
  const QModelIndex first = m.index(0, 0);
  EXPECT_EQ(m.data(first, Qt::DisplayRole).toString(), "Farm");
  EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), "paddock.rain");
  EXPECT_EQ(m.data(m.index(0, 2), Qt::DisplayRole).toString(), "None");
  EXPECT_TRUE(m.data(m.index(0, 3), Qt::DecorationRole).canConvert<QColor>());
  EXPECT_FALSE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsEditable);
  ASSERT_TRUE(m.setData(m.index(0, 2), "", Qt::EditRole));
  EXPECT_EQ(m.root()->child(0)->rec.aggreg, "None");
  // The colour column shows only while the colours box is checked.
  EXPECT_TRUE(w->chosenView()->isColumnHidden(3));
  w->coloursBox()->setChecked(true);
  EXPECT_FALSE(w->chosenView()->isColumnHidden(3));

  // moveChosen shifts the current row by the given step and does nothing once the row is at the
  // top.
  w->chosenView()->setCurrentIndex(m.index(1, 1));
  w->moveChosen(-1);
  EXPECT_EQ(chosen(*w), (std::vector<std::string>{"clock.day", "paddock.rain"}));
  w->moveChosen(-1);
  EXPECT_EQ(chosen(*w), (std::vector<std::string>{"clock.day", "paddock.rain"})) << "at the top";
  w->moveChosen(1);
  EXPECT_EQ(chosen(*w), (std::vector<std::string>{"paddock.rain", "clock.day"}));
}

// -- the summary panel -------------------------------------------------------------------------

TEST_F(Fixture, PeriodTextBeforeAnyDatabaseUsesTheYearFields) {
  auto w = window();
  // With no database read, the period text falls back to the year fields, 1980 to 1999.
  w->cbxSummaryChange(static_cast<int>(TTransform::ltAverage));
  EXPECT_EQ(w->periodText(), "<i>[1 Jan - 31 Dec, 1980 - 1999]</i>") << "nothing read yet";
  TPackedDate from = 0, to = 0;
  // The calendar callback receives the year-field range as its start and end, and the day-month it
  // returns (year 0) lands in fromDM.
  w->setCalendar([&](TPackedDate, TPackedDate s, TPackedDate e) {
    from = s;
    to = e;
    return packDate(5, 3, 0);
  });
  w->CalButtClick(2);
  EXPECT_EQ(from, packDate(1, 1, 1980));
  EXPECT_EQ(to, packDate(31, 12, 1999));
  EXPECT_EQ(w->fromDM()->CurrDate(), packDate(5, 3, 0));
}

TEST_F(Fixture, SummaryChangesCarryTheDates) {
  auto w = window();
  w->fromDMY()->setCurrDate(packDate(15, 6, 1991));
  w->toDMY()->setCurrDate(packDate(20, 2, 1993));
  // datafor splits the full dates into day-month and year fields and shows the years panel in
  // place of the interval panel.
  w->cbxSummaryChange(static_cast<int>(TTransform::datafor));
  EXPECT_EQ(w->fromDM()->CurrDate(), packDate(15, 6, 0));
  EXPECT_EQ(w->fromYear()->value(), 1991);
  EXPECT_EQ(w->toYear()->value(), 1993);
  EXPECT_TRUE(w->yearsPanel()->isVisibleTo(w.get()));
  EXPECT_FALSE(w->intervalPanel()->isVisibleTo(w.get()));
  // A to-year of 1991 puts 20 February before 15 June, so switching back to simple moves the
  // to-date into 1992.
  w->toYear()->setValue(1991);
  w->cbxSummaryChange(static_cast<int>(TTransform::simple));
  EXPECT_EQ(w->fromDMY()->CurrDate(), packDate(15, 6, 1991));
  EXPECT_EQ(w->toDMY()->CurrDate(), packDate(20, 2, 1992))
      << "the to-date moves past the from-date";
  // Under pdf, neither the style list nor the colours box can be used.
  w->cbxSummaryChange(static_cast<int>(TTransform::pdf));
  EXPECT_FALSE(w->styleList()->isEnabled());
  EXPECT_FALSE(w->coloursBox()->isEnabled());
}

// -- the reports -------------------------------------------------------------------------------

TEST_F(Fixture, TableCellsAreTheDatabaseValues) {
  // The title holds markup characters and the password a distinctive text, so the page can be
  // checked for escaping and for the password's absence.
  sources.add("Farm", {spec(farmDb, "MS Access", "", "Farm <A&B>", "outputs", "s3cret-pw")});
  auto w = window();
  w->BuildOutputList();
  w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "rain"}), true);
  TfrmBrowser* b = w->BitBtnTableClick();
  ASSERT_NE(b, nullptr);
  const TReportEngine& r = w->reporter()->Report();
  EXPECT_EQ(r.sectionCount(), 1);
  EXPECT_FALSE(r.UseFrames);
  const std::string file = r.ReportFile;
  EXPECT_EQ(fs::path(file).parent_path().string() + "/", w->reportFolder());
  // The report file is output_ followed by fifteen digits, inside a folder under the private temp
  // folder.
  EXPECT_TRUE(
      std::regex_match(fs::path(file).filename().string(), std::regex(R"(output_\d{15}\.html)")));
  EXPECT_EQ(w->reportFolder().rfind(privateTempFolder(), 0), 0u);
  const std::string page = readFile(file);
  for (int d = 0; d < 31; ++d) {
    char cell[32];
    std::snprintf(cell, sizeof cell, ">%.2f<", rainOf(1, d));
    EXPECT_NE(page.find(cell), std::string::npos) << cell;
  }
  EXPECT_NE(page.find("Farm &lt;A&amp;B&gt;"), std::string::npos);
  EXPECT_EQ(page.find("Farm <A&B>"), std::string::npos);
  EXPECT_NE(page.find("voVO.css"), std::string::npos);
  EXPECT_EQ(b->windowTitle(), "Verdane results");
  // The password goes nowhere but to the data provider.
  for (const auto& e : fs::recursive_directory_iterator(w->reportFolder()))
    EXPECT_EQ(readFile(e.path().string()).find("s3cret-pw"), std::string::npos) << e.path();
  EXPECT_FALSE(messages.contains("s3cret-pw"));
  // The provider's password came through the sources, which turn a mask into the stored one.
  EXPECT_NE(std::find(sources.passwordsAsked.begin(), sources.passwordsAsked.end(), "s3cret-pw"),
            sources.passwordsAsked.end());
  EXPECT_NE(b->contentView()->toPlainText().indexOf("0.25"), -1);

  // The folder name is kept before closing, because the check runs after the browser is gone.
  const std::string folder = w->reportFolder();
  b->close();
  delete b;
  EXPECT_FALSE(fs::exists(folder)) << "closing the browser removes the report's folder";
}

// A database whose data end before the period's end: its table's heading gives its own last
// date; the one that runs to the end gives the period.
TEST_F(Fixture, ATableHeadingGivesItsOwnDataEndWhenItEndsEarlier) {
  testdb::Database shorter = farmDatabase();
  shorter.simName = "Short";
  // Cutting the run to fifteen rows and its end to 15 January gives a database that ends early,
  // while the window's overall end stays 31 January.
  shorter.runs[0].end = day(1990, 1, 15);
  shorter.runs[0].rows.resize(15);
  const std::string shortDb = dir.file("short.mdb");
  testdb::writeSqlite(shorter, shortDb);
  sources.add("Farm", {spec(farmDb)});
  sources.add("Short", {spec(shortDb)});
  auto w = window();
  w->BuildOutputList();
  EXPECT_EQ(w->outputEnd(), packDate(31, 1, 1990));
  const struct {
    const char* sim;
    const char* heading;
  } cases[] = {{"Short", "[1 Jan 1990 - 15 Jan 1990]"}, {"Farm", "[1 Jan 1990 - 31 Jan 1990]"}};
  for (const auto& c : cases) {
    w->tickAvailable(path(*w, {c.sim, "outputs", "paddock", "rain"}), true);
    TfrmBrowser* b = w->BitBtnTableClick();
    ASSERT_NE(b, nullptr) << c.sim;
    const std::string page = readFile(w->reporter()->Report().ReportFile);
    EXPECT_NE(page.find(c.heading), std::string::npos) << c.sim << "\n" << page;
    // Unticking after each report keeps every table to the one simulation under test.
    w->tickAvailable(path(*w, {c.sim, "outputs", "paddock", "rain"}), false);
    b->close();
    delete b;
  }
}

TEST_F(Fixture, SectionsFramesAndColumns) {
  sources.add("Farm", {spec(farmDb)});
  sources.add("Dairy", {spec(dairyDb, "MS Access", "", "Dairy")});
  auto w = window();
  EXPECT_EQ(w->BuildOutputList(), 2);
  EXPECT_FALSE(w->allOnOneChart()->isHidden());
  w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "rain"}), true);
  w->tickAvailable(path(*w, {"Dairy", "outputs", "paddock", "soil"}), true);
  // The Farm entry takes the aggregation "Average".
  TVTNode* entry = w->chosenTree().root()->child(0);
  ASSERT_TRUE(w->chosenTree().setData(w->chosenTree().indexOf(entry, 2), "Average", Qt::EditRole));
  // The interval count of 5 does not carry over under datafor, which reports yearly with a count
  // of 1 and year-only dates.
  w->intervalCount()->setValue(5);
  w->cbxSummaryChange(static_cast<int>(TTransform::datafor));

  std::unique_ptr<TfrmBrowser> b(w->BitBtnTableClick());
  ASSERT_NE(b, nullptr);
  const TReportEngine& r = w->reporter()->Report();
  // Two databases give two sections shown in frames. Sections and providers number from 1, and
  // each provider's field 1 is the date.
  ASSERT_EQ(r.sectionCount(), 2);
  EXPECT_TRUE(r.UseFrames);
  auto* farm = dynamic_cast<TDataTable*>(r.getSection(1));
  auto* dairy = dynamic_cast<TDataTable*>(r.getSection(2));
  ASSERT_TRUE(farm && dairy);
  TProviderSettings* fs1 = farm->getProvider(1);
  ASSERT_EQ(fs1->fieldCount(), 2);
  // The field title puts the aggregation above the variable name, separated by a line break.
  EXPECT_EQ(fs1->getField(2)->fieldTitle, "Average<br>paddock.rain");
  EXPECT_EQ(fs1->getField(2)->aggreg, TAggreg::average);
  EXPECT_EQ(fs1->interval, TInterval::years);
  EXPECT_EQ(fs1->intervalCount, 1) << "whatever the interval field says";
  EXPECT_EQ(fs1->transform, TTransform::datafor);
  EXPECT_EQ(farm->DateFormat, "yyyy");
  EXPECT_EQ(dairy->getProvider(1)->fieldCount(), 3) << "date and the record's two fields";
  EXPECT_EQ(dairy->Heading, "Dairy");
  EXPECT_NE(fs1->providerID, dairy->getProvider(1)->providerID);
  b->close();
}

TEST_F(Fixture, OneChartForAllAndAPicture) {
  TScopedChartRenderer renderer(nullptr);
  // Installing the chart renderer within the scoped renderer is what gives a chart its picture
  // file.
  installQtChartRenderer();
  sources.add("Farm", {spec(farmDb, "MS Access", "", "Farm")});
  sources.add("Dairy", {spec(dairyDb, "MS Access", "", "Dairy")});
  auto w = window();
  w->BuildOutputList();
  w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "rain"}), true);
  w->tickAvailable(path(*w, {"Dairy", "outputs", "paddock", "rain"}), true);
  w->allOnOneChart()->setChecked(true);
  std::unique_ptr<TfrmBrowser> b(w->BitBtnChartClick());
  ASSERT_NE(b, nullptr);
  const TReportEngine& r = w->reporter()->Report();
  ASSERT_EQ(r.sectionCount(), 1);
  auto* chart = dynamic_cast<TDataChart*>(r.getSection(1));
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->providerCount(), 2);
  // On the shared chart each field title names its simulation before the variable, so the two
  // rains stay apart.
  EXPECT_EQ(chart->getProvider(1)->getField(2)->fieldTitle, "Farm:paddock.rain");
  EXPECT_EQ(chart->getProvider(2)->getField(2)->fieldTitle, "Dairy:paddock.rain");
  ASSERT_FALSE(chart->PictureFile().empty());
  const std::string png = readFile(chart->PictureFile());
  ASSERT_GT(png.size(), 8u);
  // Bytes 1 to 3 of a PNG file read PNG, after the first signature byte.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(fs::path(chart->PictureFile()).parent_path().string() + "/", w->reportFolder());
  EXPECT_EQ(fs::path(chart->PictureFile()).filename().string().rfind("chart_", 0), 0u);

  // Separate charts without the box: one section each.
  w->allOnOneChart()->setChecked(false);
  std::unique_ptr<TfrmBrowser> b2(w->BitBtnChartClick());
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(w->reporter()->Report().sectionCount(), 2);
  b->close();
  b2->close();
}

TEST_F(Fixture, TwoHundredReportsKeepApartAndClosingOneLeavesTheOthers) {
  sources.add("Farm", {spec(farmDb)});
  auto w = window();
  w->BuildOutputList();
  w->tickAvailable(path(*w, {"Farm", "outputs", "clock", "day"}), true);
  std::set<std::string> files;
  std::vector<std::string> folders;
  std::vector<std::unique_ptr<TfrmBrowser>> browsers;
  // The opener makes and keeps every browser, so all 200 stay alive until the test closes them.
  w->setBrowserOpener([&](const std::string& file, const std::vector<std::string>& manifest) {
    auto* b = new TfrmBrowser;
    b->init(file, "Results", manifest);
    browsers.emplace_back(b);
    return b;
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_NE(w->BitBtnTableClick(), nullptr);
    files.insert(w->reporter()->Report().ReportFile);
    folders.push_back(w->reportFolder());
  }
  // Each report gets its own file name even when made in quick succession.
  EXPECT_EQ(files.size(), 200u);
  // Closing the first browser removes only its own folder; every later one must still exist.
  browsers[0]->close();
  EXPECT_FALSE(fs::exists(folders[0]));
  for (int i = 1; i < 200; ++i) {
    EXPECT_TRUE(fs::exists(folders[static_cast<std::size_t>(i)])) << i;
    browsers[static_cast<std::size_t>(i)]->close();
  }
}

// Five years of three weather variables, each year at one level: year k (1 to 5) gives rain
// k, maxt 10 k and mint -k every day.
testdb::Database weatherDatabase() {
  testdb::Database db;
  db.simName = "Weather";
  db.attrs = {{1, "weather.rain", -1, 1, 5, 2, "mm"},
              {2, "weather.maxt", -1, 2, 5, 2, "oC"},
              {3, "weather.mint", -1, 3, 5, 2, "oC"}};
  testdb::Run run{1, "base", day(1990, 1, 1), day(1994, 12, 31), {}};
  for (int y = 1990; y <= 1994; ++y) {
    const float k = static_cast<float>(y - 1989);
    // Days are stepped through each year as numbers, one at a time, so leap-free 1990–1994 give
    // 365 rows a year.
    for (double t = day(y, 1, 1); t <= day(y, 12, 31); t += 1) {
      testdb::Row row{t, {}, std::nullopt};
      row.rec.reals = {{1, k}, {2, 10 * k}, {3, -k}};
      run.rows.push_back(std::move(row));
    }
  }
  db.runs.push_back(std::move(run));
  return db;
}

TEST_F(Fixture, PercentilesAreTypedAsPercentagesAndNameTheirVariable) {
  const std::string file = dir.file("weather.mdb");
  testdb::writeSqlite(weatherDatabase(), file);
  sources.add("Weather", {spec(file)});
  auto w = window();
  ASSERT_EQ(w->BuildOutputList(), 1);
  for (const char* v : {"rain", "maxt", "mint"})
    w->tickAvailable(path(*w, {"Weather", "outputs", "weather", v}), true);
  w->cbxSummaryChange(static_cast<int>(TTransform::pctile));
  EXPECT_TRUE(w->percentilePanel()->isVisibleTo(w.get()));
  // Typed values are percentages: 10 becomes 0.1, and an empty field gives a negative entry that
  // means no percentile.
  const char* typed[] = {"10", "50", "90", "", ""};
  for (int i = 0; i < 5; ++i) w->percentile(i)->setText(QString::fromLatin1(typed[i]));
  // A monthly interval gives twelve rows, each holding the same yearly figures.
  w->intervalList()->setCurrentText("Months");

  std::unique_ptr<TfrmBrowser> b(w->BitBtnTableClick());
  ASSERT_NE(b, nullptr);
  const TReportEngine& r = w->reporter()->Report();
  auto* table = dynamic_cast<TDataTable*>(r.getSection(1));
  ASSERT_NE(table, nullptr);
  const TPercentileArray& pc = table->getProvider(1)->PercentileArray();
  EXPECT_DOUBLE_EQ(pc[0], 0.1);
  EXPECT_DOUBLE_EQ(pc[1], 0.5);
  EXPECT_DOUBLE_EQ(pc[2], 0.9);
  EXPECT_LT(pc[3], 0) << "an empty field is no percentile";

  const std::string page = readFile(r.ReportFile);
  // A 10% heading scaled by 100 twice would read 1000%, and none must appear.
  EXPECT_EQ(page.find("1000%"), std::string::npos);
  // Of the five yearly values 1 to 5: 1.4, 3 and 4.6 (and ten and minus those).
  const struct {
    const char* heading;
    const char* cell;
  } cases[] = {
      {"weather.rain (10%)", ">1.40<"},  {"weather.rain (50%)", ">3.00<"},
      {"weather.rain (90%)", ">4.60<"},  {"weather.maxt (10%)", ">14.00<"},
      {"weather.maxt (50%)", ">30.00<"}, {"weather.maxt (90%)", ">46.00<"},
      {"weather.mint (10%)", ">-4.60<"}, {"weather.mint (90%)", ">-1.40<"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(page.find(c.heading), std::string::npos) << c.heading;
    EXPECT_NE(page.find(c.cell), std::string::npos) << c.cell;
  }
  EXPECT_EQ(page.find("n/a"), std::string::npos);
  // Twelve months, each row the same figures; the browser shows them.
  std::size_t rows = 0;
  // Counts every occurrence of the 10% rain cell, one per monthly row.
  for (std::size_t at = page.find(">1.40<"); at != std::string::npos;
       at = page.find(">1.40<", at + 1))
    ++rows;
  EXPECT_EQ(rows, 12u);
  const QString shown = b->contentView()->toPlainText();
  EXPECT_TRUE(shown.contains("weather.maxt (90%)")) << shown.left(400).toStdString();
  EXPECT_TRUE(shown.contains("46.00"));
  b->close();
}

TEST_F(Fixture, AnSdmlAndAVdsOfOneSimulationListTheSameVariables) {
  // One component list serves both documents, so any difference in what is listed comes from how
  // each document is read.
  const std::string components =
      "<component name=\"paddock\" active=\"T\" class=\"paddock\">"
      "<executable name=\"paddock.dll\" version=\"1\"/></component>"
      "<component name=\"outputs\" active=\"T\" class=\"Output\">"
      "<executable name=\"output.dll\" version=\"1.1\"/><initdata><![CDATA[<initsection>"
      "<init name=\"dbname\" kind=\"string\"><val>" +
      farmDb +
      "</val></init>"
      "<init name=\"title\" kind=\"string\"><val>Farm outputs</val></init>"
      "<init name=\"kind\" kind=\"string\"><val>MS Access</val></init>"
      "<init name=\"outputs\" array=\"T\"><element><field name=\"varname\" kind=\"string\">"
      "<val>paddock.rain</val></field></element></init>"
      "</initsection>]]></initdata></component>";
  const std::string sdml =
      "<?xml version=\"1.0\"?><simulation name=\"Farm\"><sdmlversion>1.0"
      "</sdmlversion>" +
      components + "</simulation>";
  const std::string vds =
      "<?xml version=\"1.0\"?><cwsimulation name=\"Farm\"><cwsversion>1.0"
      "</cwsversion>" +
      components + "</cwsimulation>";
  std::vector<std::string> listed[2];
  for (int k = 0; k < 2; ++k) {
    FakeSources own;
    FakeWindow& f = own.add("Farm", {});
    f.read = std::make_unique<TCWSimulation>();
    if (k == 0) {
      // As the program opens a bare script: no library descriptions.
      TDXLSimulation plain;
      plain.createSimulation(sdml, false);
      f.read->copyFrom(plain);
    } else {
      // Reads with an empty model list and the database's folder as the document's folder.
      TModelList none;
      ASSERT_TRUE(f.read->createSimulation(vds, &none, fs::path(farmDb).parent_path().string()));
    }
    TDlgChart w(own, &settings);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_EQ(w.BuildOutputList(), 1);
    TVTNode* db = path(w, {"Farm", "outputs"});
    ASSERT_NE(db, nullptr) << k;
    // Collects the dotted path of every node that has a check box, from just under the root down.
    w.availableTree().forEach([&](TVTNode* n) {
      if (n->checkType == TCheckType::None) return;
      std::string name = n->rec.varName;
      for (TVTNode* a = n->parent; a && a != w.availableTree().root(); a = a->parent)
        name = a->rec.varName + "." + name;
      listed[k].push_back(name);
    });
  }
  EXPECT_FALSE(listed[0].empty()) << messages.all();
  EXPECT_EQ(listed[0], listed[1]);
  EXPECT_NE(std::find(listed[0].begin(), listed[0].end(), "Farm.outputs.paddock.rain"),
            listed[0].end());
}

// Holds an outputs database as the outputs writer does for a whole run: exclusively.
struct WriterLock {
  explicit WriterLock(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    // Exclusive locking mode keeps the lock after the commit, so this connection holds the file
    // until it is closed.
    sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriterLock() { sqlite3_close(db); }
  sqlite3* db = nullptr;
  bool ok = false;
};

TEST_F(Fixture, ADatabaseInUseIsSaidOnceAndGivesNoReport) {
  const std::string inUse =
      "The outputs database \"" + dairyDb + "\" is in use by a running simulation";
  FakeWindow& f = sources.add("Dairy", {spec(dairyDb)});
  f.runs = {{1, "a", {"a"}}, {2, "b", {"b"}}, {3, "c", {"c"}}};
  {
    // Listed while the run goes on: three runs of one database, one message.
    WriterLock lock(dairyDb);
    ASSERT_TRUE(lock.ok);
    auto w = window();
    // Reading while the lock is held fails; the three runs share one database, yet only one
    // message is logged, and the run's database node has no children.
    EXPECT_EQ(w->BuildOutputList(), 1);
    ASSERT_EQ(messages.size(), 1u) << messages.all();
    EXPECT_EQ(messages.messages[0].second, inUse);
    TVTNode* db = path(*w, {"Dairy", "a", "outputs"});
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->childCount(), 0);
  }
  messages.messages.clear();
  // Listed before the run, reported during it: the message, and no report.
  auto w = window();
  w->BuildOutputList();
  EXPECT_EQ(messages.size(), 0u) << messages.all();
  w->tickAvailable(path(*w, {"Dairy", "b", "outputs", "paddock", "rain"}), true);
  // The lock is taken after listing, so the failure comes when the report is made.
  WriterLock lock(dairyDb);
  ASSERT_TRUE(lock.ok);
  EXPECT_EQ(w->BitBtnTableClick(), nullptr);
  ASSERT_EQ(messages.size(), 1u) << messages.all();
  EXPECT_EQ(messages.messages[0].second, inUse);
  EXPECT_FALSE(fs::exists(w->reportFolder())) << "nothing of the report is left";
}

// A file whose outputs tables are missing, listed over three runs and reported beside a sound
// database: said once, by the database's name, never with the reader's statements.
TEST_F(Fixture, ADatabaseWithoutItsTablesIsSaidOnceByItsName) {
  // The test runs once for each dropped table, starting each pass with no messages and no windows.
  for (const char* table : {"Attribute", "SimRun"}) {
    messages.messages.clear();
    sources.windows.clear();
    const std::string broken = dir.file(std::string("no_") + table + ".mdb");
    testdb::writeSqlite(farmDatabase(3), broken);
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(broken.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, ("DROP TABLE " + std::string(table)).c_str(), nullptr, nullptr,
                             nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    const std::string said = "Cannot read the outputs database \"" + broken +
                             "\": no such table: " + table;
    // The broken database sits beside a sound one in the same document, so reading the sound one
    // can be checked separately.
    FakeWindow& f = sources.add("Dairy", {spec(broken, "MS Access", "", "", "broken"),
                                          spec(farmDb, "MS Access", "", "", "outputs")});
    f.runs = {{1, "a", {"a"}}, {2, "b", {"b"}}, {3, "c", {"c"}}};
    auto w = window();
    EXPECT_EQ(w->BuildOutputList(), 1);
    ASSERT_EQ(messages.size(), 1u) << table << ":\n" << messages.all();
    EXPECT_EQ(messages.messages[0].second, said);
    for (const char* run : {"a", "b", "c"}) {
      TVTNode* db = path(*w, {"Dairy", run, "broken"});
      ASSERT_NE(db, nullptr) << run;
      EXPECT_EQ(db->childCount(), 0) << run << ": variables that cannot be read";
    }
    // A report of the sound database says nothing more.
    messages.messages.clear();
    w->tickAvailable(path(*w, {"Dairy", "b", "outputs", "paddock", "rain"}), true);
    TfrmBrowser* b = w->BitBtnTableClick();
    ASSERT_NE(b, nullptr) << messages.all();
    EXPECT_EQ(messages.size(), 0u) << messages.all();
    b->close();
    // Deferred deletions are flushed before the next pass clears the windows.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(Fixture, NothingChosenWritesNothing) {
  sources.add("Farm", {spec(farmDb)});
  auto w = window();
  w->BuildOutputList();
  // With nothing ticked, no report is made and no report folder is set.
  EXPECT_EQ(w->BitBtnTableClick(), nullptr);
  EXPECT_TRUE(w->reportFolder().empty());
}

// A table, then a chart of the same window: the chart's report is its own, saved alone, and
// closing it leaves the table's files.
TEST_F(Fixture, ASavedChartReportHoldsOnlyTheChart) {
  TScopedChartRenderer renderer(nullptr);
  installQtChartRenderer();
  sources.add("Farm", {spec(farmDb)});
  auto w = window();
  w->BuildOutputList();
  w->tickAvailable(path(*w, {"Farm", "outputs", "paddock", "rain"}), true);
  std::unique_ptr<TfrmBrowser> table(w->BitBtnTableClick());
  ASSERT_NE(table, nullptr);
  const std::string tableFile = w->reporter()->Report().ReportFile;
  const std::string tableFolder = w->reportFolder();
  std::unique_ptr<TfrmBrowser> chart(w->BitBtnChartClick());
  ASSERT_NE(chart, nullptr);
  // Every file in the chart report's manifest lies in the current report folder, which is the
  // chart's own and not the table's.
  for (const std::string& f : w->reporter()->Report().Manifest())
    EXPECT_EQ(f.rfind(w->reportFolder(), 0), 0u) << f;

  testutil::TempDir saved;
  std::string error;
  // The saved copy holds a single HTML page, under the name given, and none of the table's pages.
  ASSERT_TRUE(chart->saveReportCopy(saved.file("mychart.html"), &error)) << error;
  std::vector<std::string> pages;
  const fs::path savedFolder = fs::path(saved.file("mychart.html")).parent_path();
  for (const auto& entry : fs::directory_iterator(savedFolder))
    if (entry.path().extension() == ".html") pages.push_back(entry.path().filename().string());
  EXPECT_EQ(pages, std::vector<std::string>{"mychart.html"});

  // Closing the chart leaves the table's file and folder in place.
  chart->close();
  EXPECT_TRUE(fs::exists(tableFile));
  EXPECT_TRUE(fs::exists(tableFolder));
  table->close();
}

}  // namespace
}  // namespace vdn
