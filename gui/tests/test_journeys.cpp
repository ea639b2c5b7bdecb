// A modeller's journeys through the real main window, on real files in a temporary home: every
// shipped example opened, changed, saved, closed, reopened in a new main window and run; a
// document that names another machine's libraries; two new documents run one after the other;
// the Analysis page's report plans and factor values, shown and kept.
// What the window shows is compared with what is saved, what runs and what the run writes.
#include "gui/mainfrm.h"

#include "components/output/outdbformat.h"
#include "components/weather/climora.h"
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/os/registry/registry.h"
#include "core/osinterface.h"
#include "core/stddate.h"
#include "core/widgets/vtoutputcomptree.h"
#include "core/widgets/vttreemodel.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "farmsystem/greport.h"
#include "gui/simfactors.h"
#include "gui/simform.h"
#include "gui/simformrules.h"
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/simoutputsrules.h"
#include "gui/simreport.h"
#include "gui/startup.h"
#include "guitestutil.h"
#include "reports/outputsdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <tuple>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using guitest::readFile;
using guitest::writeFile;

const std::string kExamples = VDN_EXAMPLES_DIR;

// A home of its own: the program's working folder, its settings and the user's registry.
struct Home {
  std::string dir = makePrivateTempSubfolder("journey");
  Home() {
    ::setenv("HOME", dir.c_str(), 1);
    fs::create_directories(dir + "weather");
    for (const auto& f : fs::directory_iterator(kExamples + "/weather"))
      fs::copy_file(f.path(), dir + "weather/" + f.path().filename().string(),
                    fs::copy_options::overwrite_existing);
  }
  std::string copy(const std::string& example) const {
    fs::copy_file(kExamples + "/" + example, dir + example, fs::copy_options::overwrite_existing);
    return dir + example;
  }
};

// The program as a start in that home leaves it: the user's registry filled from the machine
// store beside the programs, every box and dialog answered by the fixture.
struct Program {
  const Home& home;
  std::unique_ptr<TModelRegistry> registry;
  TNVSession session;
  QStringList said, asked;
  bool replace = false;  // the answer to "replace another simulation's results?"
  std::string shownSDML;
  std::unique_ptr<TMainForm> window;

  explicit Program(const Home& h) : home(h), session("verdane.ini", h.dir + "work") {
    setMessageSink(
        [this](TMessageKind, const std::string& s) { said << QString::fromStdString(s); });
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    {
      TRegistry user(home.dir + "registry.xml");
      TRegistry machine(std::string(VDN_BIN_DIR) + "/machine-registry.xml");
      registryHousekeeping(user, &machine, [](const std::string&) {});
    }
    registry = std::make_unique<TModelRegistry>(kProductKey, nullptr, home.dir + "registry.xml");
    registry->setProgramDir(VDN_BIN_DIR);
    session.setAddManager(false);
    session.setAddOutput(true);
    session.setTextEditor("editor");
    window = std::make_unique<TMainForm>(session, *registry, QStringList{});
    window->setMessage([this](const QString& s) { said << s; });
    window->setAsker([this](const QString& s) {
      asked << s;
      return false;
    });
    // The paths dialog of an imported script: accepted as the program filled it.
    window->setDialogRunner([](QDialog&) { return true; });
    window->setEditorLauncher([this](const QString&, const QString& file, const QString&) {
      shownSDML = readFile(file.toStdString());
      return true;
    });
    window->resize(1100, 760);
    window->show();
  }
  ~Program() {
    for (QMdiSubWindow* w : window->mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
    window.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
  }
  TSimForm* quiet(TSimForm* form) {
    if (!form) return nullptr;
    form->setAsker([this](const QString& s) {
      asked << s;
      return int(QMessageBox::No);
    });
    form->setConfirm([this](const QString& s) {
      asked << s;
      return replace;
    });
    form->setResultOpener([](const QString&) {});
    return form;
  }
  // File > Open: a document opens, a script is imported.
  TSimForm* open(const std::string& file) {
    window->openFile(QString::fromStdString(file));
    return quiet(window->activeSimForm());
  }
  TSimForm* newSim() { return quiet(window->CreateNewSim()); }
  void activate(TSimForm* form) { window->mdiArea()->setActiveSubWindow(form); }
  std::string said_() const { return said.join(" | ").toStdString(); }
};

bool waitForEnd(TSimForm& form, int ms = 180000) {
  QElapsedTimer t;
  t.start();
  while ((form.runTimer()->isActive() || form.SimRunning()) && t.elapsed() < ms) QTest::qWait(20);
  return !form.runTimer()->isActive();
}

QTreeWidgetItem* rootOf(TSimForm& form) { return form.modelTree()->topLevelItem(0); }

int columnNamed(const QAbstractItemModel& model, const QString& header) {
  for (int i = 0; i < model.columnCount(); ++i)
    if (model.headerData(i, Qt::Horizontal).toString() == header) return i;
  return -1;
}

// Every component as the document holds it: full name, class, and whether it lacks its library.
std::vector<std::string> componentsOf(const TCWSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  std::vector<std::string> out;
  for (const TDXLComponent* c : all)
    out.push_back(doc.getFQNofComp(c) + " [" + c->CompClass() + "]" +
                  (c->missingLibrary().empty() ? "" : " without its library"));
  return out;
}

// A palette button dropped on the simulation.
TDXLComponent* drop(TSimForm& form, const char* name) {
  const int before = form.simulation().compCount();
  const auto drag = paletteDragData("Standard", name);
  if (!form.canDropOnNode(drag.get(), rootOf(form)) || !form.dropOnNode(drag.get(), rootOf(form)))
    return nullptr;
  return form.simulation().compCount() > before ? form.simulation().getComp(before) : nullptr;
}

// The Initialise page's Value cells of a component.
void setInits(TSimForm& form, TDXLComponent* comp,
              const std::vector<std::pair<std::string, std::string>>& values) {
  form.selectNode(form.nodeOfComponent(comp));
  ASSERT_TRUE(form.tabShown("initialiseTab")) << comp->Name();
  TSimInitPage* init = form.initPage();
  const int value = columnNamed(init->initModel(), "Value");
  ASSERT_GE(value, 0);
  for (const auto& [name, text] : values) {
    TVTNode* node = init->findNode({QString::fromStdString(name)});
    ASSERT_NE(node, nullptr) << name;
    ASSERT_TRUE(init->initModel().setData(init->initModel().indexOf(node, value),
                                          QString::fromStdString(text), Qt::EditRole))
        << name;
  }
  form.selectNode(rootOf(form));
}

// A variable of `owner` ticked on the Outputs page of `output`, with one decimal place.
void tick(TSimForm& form, TDXLComponent* output, const TDXLComponent* owner, const char* var) {
  form.selectNode(form.nodeOfComponent(output));
  ASSERT_TRUE(form.tabShown("outputTab")) << output->Name();
  auto* page = qobject_cast<TSimOutputsPage*>(form.page("outputTab"));
  ASSERT_NE(page, nullptr);
  TVTTreeModel& model = page->outputsModel();
  TVTNode* found = nullptr;
  model.forEach([&](TVTNode* n) {
    const auto* data = n->parent ? std::get_if<TDXLComponent*>(&n->parent->rec.pData) : nullptr;
    if (!found && n->rec.varName == var && data && *data == owner) found = n;
  });
  ASSERT_NE(found, nullptr) << owner->Name() << "." << var;
  ASSERT_TRUE(model.setData(model.indexOf(found, 0), Qt::Checked, Qt::CheckStateRole));
  const int places = columnNamed(model, "Dec. places");
  ASSERT_GE(places, 0);
  model.setData(model.indexOf(found, places), QString("1"), Qt::EditRole);
  form.selectNode(rootOf(form));  // leaving the page stores its edits
}

// The database an output writes: a bare name lies beside the document.
std::string databaseOf(const TSimForm& form, const TDXLComponent& output) {
  const std::string db = output.getInitStringByName("dbname");
  if (db.find('/') != std::string::npos) return db;
  return fs::path(form.SaveFileName().toStdString()).parent_path().string() + "/" + db;
}

// The values of one output variable, row by row.
std::vector<double> numbersOf(const std::string& db, const std::string& alias) {
  std::vector<double> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return out;
  }
  int id = -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT attr_id FROM Attribute WHERE attr_alias = ?", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, alias.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(h, "SELECT blob_val FROM AttrValues ORDER BY event_time", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
      const ValueRecord rec =
          decodeValueRecord(bytes, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
      for (const RealEntry& e : rec.reals)
        if (e.id == id) out.push_back(e.value);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// maxt of a day, as the weather file itself has it.
double fileMaxT(const std::string& met, int day, int month, int year) {
  MetLocality file;
  if (!file.Init(met, false)) return -999;
  TMetRecord rec;
  const TPackedDate d = packDate(day, month, year);
  if (file._GetDaily(d, d, std::span<TMetRecord>(&rec, 1)) != 1) return -999;
  return rec.Data[metMaxT] * 0.1;
}

// A SILO weather file of our own over a period no shipped weather file covers, in the layout
// of the shipped one; maxt rises by a tenth of a degree a day from 12.0.
double siloMaxT(int day) { return 12.0 + 0.1 * day; }
void writeSiloFile(const std::string& path, const QDate& from, const QDate& to) {
  std::string text = readFile(kExamples + "/weather/farm_silo.txt");
  std::string header;
  for (int line = 0, at = 0; line < 4; ++line) {
    const auto end = text.find('\n', static_cast<std::size_t>(at));
    header += text.substr(static_cast<std::size_t>(at), end + 1 - static_cast<std::size_t>(at));
    at = static_cast<int>(end) + 1;
  }
  std::string body;
  char row[160];
  int n = 0;
  for (QDate d = from; d <= to; d = d.addDays(1), ++n) {
    std::snprintf(row, sizeof row,
                  "%04d%02d%02d %3d %02d/%02d/%04d  %4.1f 0  %4.1f 0    0.0 0   2.0 0  12.0 0  "
                  "10.0 0  60.0  90.0\r\n",
                  d.year(), d.month(), d.day(), d.dayOfYear(), d.day(), d.month(), d.year(),
                  siloMaxT(n), siloMaxT(n) - 8.0);
    body += row;
  }
  writeFile(path, header + body);
}

// The order the sequencer gives an event in an SDML text; -1 when it has none.
long orderIn(const std::string& sdml, const std::string& event) {
  const std::regex entry("<val>" + event +
                             "</val>\\s*</field>\\s*<field name=\"order\"[^>]*>"
                             "\\s*<val>(\\d+)</val>",
                         std::regex::icase);
  std::smatch m;
  return std::regex_search(sdml, m, entry) ? std::stol(m[1]) : -1;
}

// The save time is the only part of a document file that differs between two saves.
std::string withoutSaveTime(std::string text) {
  return std::regex_replace(text, std::regex("<lastsaved>[^<]*</lastsaved>"), "<lastsaved/>");
}

std::string sdmlDate(const QDate& d) { return d.toString("yyyy/MM/dd").toStdString(); }

// -- the libraries the program ships ----------------------------------------------------------

// Documents name the version of each library they were saved with; the program finds the
// library again only when the registry knows the version the library itself gives.
TEST(ShippedLibraries, AreRegisteredWithTheVersionTheirDescriptionGives) {
  const Home home;
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  setMessageSink([](TMessageKind, const std::string&) {});
  const std::string store = home.dir + "machine.xml";
  fs::copy_file(std::string(VDN_BIN_DIR) + "/machine-registry.xml", store);
  TModelRegistry machine(kProductKey, nullptr, store);
  machine.setProgramDir(VDN_BIN_DIR);
  const TModelList& models = machine.getAllModels();
  ASSERT_GE(models.size(), 6u);
  for (const auto& m : models) {
    TDXLComponent library(m->Path, m->Context);
    ASSERT_FALSE(library.getComponentDescription().empty()) << m->Path;
    EXPECT_FALSE(m->Version.empty()) << m->Path;
    EXPECT_EQ(m->Version, library.Version()) << m->Path;
  }
  setMessageSink(nullptr);
  TDXLComponent::setLibraryFolder("");
}

// -- every shipped example --------------------------------------------------------------------

struct Journey {
  const char* file;
  QDate finish;             // the new finish typed into the End box
  const char* output;       // the output that records the dropped weather; nullptr: one is dropped
  bool ownWeather = false;  // the shipped weather file does not cover the document's period
};

const Journey kJourneys[] = {
    {"Example.vds", QDate(2000, 1, 31), "out1"},
    {"cashbook.sdml", QDate(2005, 8, 31), nullptr, true},
    {"century.sdml", QDate(2000, 2, 29), nullptr},
    {"clock.sdml", QDate(2000, 1, 20), nullptr},
    {"farm.sdml", QDate(2000, 2, 29), "daily"},
    {"farm_silo.sdml", QDate(2000, 2, 29), "daily"},
    {"manager.sdml", QDate(2000, 2, 29), "daily"},
    {"manager_events.sdml", QDate(2000, 1, 20), "daily"},
    {"output.sdml", QDate(2000, 2, 29), "daily"},
};

class ExampleJourney : public ::testing::TestWithParam<Journey> {};

TEST_P(ExampleJourney, SavedReopenedAndRunAsTheWindowShowsIt) {
  const Journey& j = GetParam();
  const Home home;
  const std::string file = home.copy(j.file);
  const std::string met = home.dir + "weather/farm.met";
  const std::string silo = home.dir + "weather/own.txt";
  std::vector<std::string> shown;
  std::string weatherName, outputName, saved;
  QDate start;
  {
    Program p(home);
    TSimForm* form = p.open(file);
    ASSERT_NE(form, nullptr) << p.said_();
    TCWSimulation& doc = form->simulation();
    // Read as a document: every component with its library's description.
    for (const std::string& c : componentsOf(doc))
      EXPECT_EQ(c.find("without its library"), std::string::npos) << c;
    start = form->startDateBox()->date();
    form->endDateBox()->setDate(j.finish);

    TDXLComponent* weather = drop(*form, "Weather");
    ASSERT_NE(weather, nullptr) << p.said_();
    if (j.ownWeather) {
      writeSiloFile(silo, start, j.finish);
      setInits(*form, weather, {{"source", "silo"}, {"filename", silo}});
    } else {
      setInits(*form, weather, {{"source", "cwf"}, {"filename", met}});
    }
    TDXLComponent* output = j.output ? doc.getCompByName(j.output) : drop(*form, "Output");
    ASSERT_NE(output, nullptr) << p.said_();
    tick(*form, output, weather, "maxt");
    weatherName = doc.getFQNofComp(weather);
    outputName = doc.getFQNofComp(output);
    shown = componentsOf(doc);

    p.activate(form);
    p.window->command("Save1")->trigger();
    saved = readFile(file);
    EXPECT_FALSE(form->SimModified()) << j.file;
    EXPECT_NE(saved.find(sdmlDate(j.finish)), std::string::npos);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(p.asked.isEmpty()) << p.asked.join(" | ").toStdString();
    EXPECT_TRUE(p.said.isEmpty()) << p.said_();
  }

  // A new main window: the document as it was left.
  Program p(home);
  TSimForm* form = p.open(file);
  ASSERT_NE(form, nullptr) << p.said_();
  TCWSimulation& doc = form->simulation();
  EXPECT_EQ(componentsOf(doc), shown);
  EXPECT_EQ(form->startDateBox()->date(), start);
  EXPECT_EQ(form->endDateBox()->date(), j.finish);
  EXPECT_FALSE(form->SimModified());
  p.activate(form);
  p.window->command("Save1")->trigger();
  EXPECT_EQ(withoutSaveTime(readFile(file)), withoutSaveTime(saved)) << "a second save";

  // What View SDML shows runs: the window's dates, the weather ahead of the output.
  p.window->command("ViewSDML1")->trigger();
  ASSERT_FALSE(p.shownSDML.empty()) << p.said_();
  EXPECT_NE(p.shownSDML.find("<val>" + sdmlDate(start) + "</val>"), std::string::npos);
  EXPECT_NE(p.shownSDML.find("<val>" + sdmlDate(j.finish) + "</val>"), std::string::npos);
  const long weatherOrder = orderIn(p.shownSDML, weatherName + ".update_weather");
  const long outputOrder = orderIn(p.shownSDML, outputName + ".update_outputs");
  EXPECT_GT(weatherOrder, 0) << p.shownSDML;
  EXPECT_GT(outputOrder, weatherOrder) << p.shownSDML;

  p.window->command("miRun")->trigger();
  ASSERT_TRUE(waitForEnd(*form));
  EXPECT_TRUE(p.said.isEmpty()) << p.said_();
  EXPECT_FALSE(form->errorMemo()->toPlainText().contains("wrote no row"))
      << form->errorMemo()->toPlainText().toStdString();
  TDXLComponent* output = doc.getCompByName(outputName);
  ASSERT_NE(output, nullptr);
  const std::string db = databaseOf(*form, *output);
  const auto days = start.daysTo(j.finish) + 1;
  EXPECT_EQ(storedRowCount(db, 1), days) << db << "\n"
                                         << form->errorMemo()->toPlainText().toStdString();
  // The weather of each day is the day's, not the one before: it is read before it is recorded.
  const std::vector<double> maxt = numbersOf(db, weatherName + ".maxt");
  ASSERT_FALSE(maxt.empty()) << db;
  EXPECT_NEAR(maxt.front(),
              j.ownWeather ? siloMaxT(0) : fileMaxT(met, start.day(), start.month(), start.year()),
              1e-6);
  if (j.ownWeather) {
    ASSERT_EQ(maxt.size(), static_cast<std::size_t>(days));
    EXPECT_NEAR(maxt.back(), siloMaxT(static_cast<int>(days) - 1), 1e-6);
  }
}

std::string journeyName(const ::testing::TestParamInfo<Journey>& info) {
  std::string n = info.param.file;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(ShippedExamples, ExampleJourney, ::testing::ValuesIn(kJourneys),
                         journeyName);

// The table names every shipped example document.
TEST(ExampleJourneys, CoverEveryShippedExample) {
  std::set<std::string> shipped, journeyed;
  for (const auto& f : fs::directory_iterator(kExamples)) {
    const std::string ext = f.path().extension().string();
    if (ext == ".vds" || ext == ".sdml") shipped.insert(f.path().filename().string());
  }
  for (const Journey& j : kJourneys) journeyed.insert(j.file);
  EXPECT_EQ(journeyed, shipped);
}

// -- a document from another machine ----------------------------------------------------------

// Example.vds as a machine with its program in another folder saved it; `binaries` with the
// document's libraries block, `extra` with a component of a library installed nowhere here.
std::string elsewhereDocument(bool binaries, bool extra) {
  std::string text = readFile(kExamples + "/Example.vds");
  const std::string folder = "/opt/verdane-7/bin/";
  for (const char* lib : {"Horolan", "sequencer", "output"}) {
    const std::string from = std::string("<executable name=\"") + lib + ".dll\"";
    text.replace(text.find(from), from.size(), "<executable name=\"" + folder + lib + ".so\"");
  }
  std::string more;
  if (extra)
    more +=
        "  <component name=\"grower\" active=\"T\" class=\"Grower\">\r\n"
        "    <executable name=\"" +
        folder +
        "grower.so\" version=\"2.0\"/>\r\n"
        "    <initdata><![CDATA[<initsection><init name=\"rate\" kind=\"double\">"
        "<val>4.5</val></init></initsection>]]></initdata>\r\n"
        "  </component>\r\n";
  if (binaries) {
    more += "  <binaries>\r\n";
    for (const auto& [lib, version, cls] :
         {std::tuple{"Horolan", "1.1", "time server"}, std::tuple{"sequencer", "1.0", "sequencer"},
          std::tuple{"output", "1.1", "Output"}, std::tuple{"grower", "2.0", "Grower"}})
      more += "    <module><file>" + folder + lib + ".so</file><version>" + version +
              "</version><class>" + cls + "</class><author>Halvo Tarvell</author></module>\r\n";
    more += "  </binaries>\r\n";
  }
  text.insert(text.find("  <notes>"), more);
  return text;
}

struct Elsewhere {
  const char* what;
  bool binaries, extra;
};

class ElsewhereJourney : public ::testing::TestWithParam<Elsewhere> {};

TEST_P(ElsewhereJourney, KeepsEveryComponentAndRunsOnlyWhatIsInstalled) {
  const Elsewhere& c = GetParam();
  const Home home;
  const std::string file = home.dir + "elsewhere.vds";
  writeFile(file, elsewhereDocument(c.binaries, c.extra));
  std::vector<std::string> shown;
  {
    Program p(home);
    TSimForm* form = p.open(file);
    ASSERT_NE(form, nullptr) << p.said_();
    shown = componentsOf(form->simulation());
    std::vector<std::string> expected = {"clock [Time Server]", "sequencer [Sequencer]",
                                         "out1 [Output]"};
    if (c.extra) expected.push_back("grower [Grower] without its library");
    EXPECT_EQ(shown, expected);
    if (c.extra) {
      // Said once at the open; marked in the tree, naming the library.
      EXPECT_EQ(p.said.filter("grower.so").size(), 1) << p.said_();
      QTreeWidgetItem* node = form->nodeOfComponent(form->simulation().getCompByName("grower"));
      ASSERT_NE(node, nullptr);
      EXPECT_TRUE(node->toolTip(0).contains("/opt/verdane-7/bin/grower.so"))
          << node->toolTip(0).toStdString();
      EXPECT_EQ(node->foreground(0).color(), QColor(Qt::red));
    }
    form->notesMemo()->setPlainText("Opened here");
    p.activate(form);
    p.window->command("Save1")->trigger();
    const std::string saved = readFile(file);
    EXPECT_EQ(saved.find(VDN_BIN_DIR), std::string::npos);
    EXPECT_NE(saved.find("/opt/verdane-7/bin/output.so"), std::string::npos);
    if (c.extra) {
      for (const char* held : {"name=\"grower\"", "/opt/verdane-7/bin/grower.so", "<val>4.5</val>"})
        EXPECT_NE(saved.find(held), std::string::npos) << held;
    }
    EXPECT_TRUE(form->close());
  }
  Program p(home);
  TSimForm* form = p.open(file);
  ASSERT_NE(form, nullptr) << p.said_();
  EXPECT_EQ(componentsOf(form->simulation()), shown);
  p.said.clear();
  p.window->command("miRun")->trigger();
  ASSERT_TRUE(waitForEnd(*form));
  const std::string db = home.dir + "Example.db";
  if (c.extra) {
    ASSERT_EQ(p.said.size(), 1) << p.said_();
    EXPECT_TRUE(p.said[0].contains("cannot run")) << p.said_();
    EXPECT_TRUE(p.said[0].contains("grower (/opt/verdane-7/bin/grower.so")) << p.said_();
    EXPECT_FALSE(fs::exists(db));
  } else {
    EXPECT_TRUE(p.said.isEmpty()) << p.said_();
    EXPECT_EQ(storedRowCount(db, 1), 366) << form->errorMemo()->toPlainText().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(AnotherProgramFolder, ElsewhereJourney,
                         ::testing::Values(Elsewhere{"WithItsLibraries", true, false},
                                           Elsewhere{"WithoutALibrariesBlock", false, false},
                                           Elsewhere{"WithALibraryInstalledNowhere", true, true}),
                         [](const ::testing::TestParamInfo<Elsewhere>& info) {
                           return std::string(info.param.what);
                         });

// -- new documents -----------------------------------------------------------------------------

// A new document of ten days recording the clock's day.
TSimForm* tenDays(Program& p) {
  TSimForm* form = p.newSim();
  if (!form) return nullptr;
  form->startDateBox()->setDate(QDate(2000, 1, 1));
  form->endDateBox()->setDate(QDate(2000, 1, 10));
  TCWSimulation& doc = form->simulation();
  tick(*form, doc.getCompByName("output"), doc.getFirstCompByClassName("time server"), "day");
  return form;
}

struct TwoNew {
  const char* what;
  bool sameDatabase;  // the second is pointed at the first's database
  bool replace;       // the answer when the second would replace the first's results
};

class TwoNewDocuments : public ::testing::TestWithParam<TwoNew> {};

TEST_P(TwoNewDocuments, RunOneAfterTheOther) {
  const TwoNew& c = GetParam();
  const Home home;
  Program p(home);
  p.replace = c.replace;
  TSimForm* first = tenDays(p);
  TSimForm* second = tenDays(p);
  ASSERT_TRUE(first && second);
  TDXLComponent* out1 = first->simulation().getCompByName("output");
  TDXLComponent* out2 = second->simulation().getCompByName("output");
  const std::string db1 = out1->getInitStringByName("dbname");
  EXPECT_EQ(db1, p.session.WorkingPath() + "output.mdb");
  if (c.sameDatabase) {
    second->selectNode(second->nodeOfComponent(out2));
    qobject_cast<TSimOutputsPage*>(second->page("outputTab"))
        ->pathBox()
        ->setText(QString::fromStdString(db1));
    second->selectNode(rootOf(*second));
  }
  const std::string db2 = out2->getInitStringByName("dbname");
  EXPECT_EQ(db2 == db1, c.sameDatabase) << db2;

  p.activate(first);
  p.window->command("miRun")->trigger();
  ASSERT_TRUE(waitForEnd(*first));
  ASSERT_EQ(storedRowCount(db1, 1), 10) << first->errorMemo()->toPlainText().toStdString();
  // Run again, the first's results are its own to replace.
  p.window->command("miRun")->trigger();
  ASSERT_TRUE(waitForEnd(*first));
  EXPECT_TRUE(p.asked.isEmpty()) << p.asked.join(" | ").toStdString();
  const auto written = fs::last_write_time(db1);

  p.activate(second);
  p.window->command("miRun")->trigger();
  ASSERT_TRUE(waitForEnd(*second));
  EXPECT_TRUE(p.said.isEmpty()) << p.said_();
  EXPECT_EQ(p.asked.size(), c.sameDatabase ? 1 : 0) << p.asked.join(" | ").toStdString();
  if (c.sameDatabase) {
    ASSERT_FALSE(p.asked.isEmpty());
    EXPECT_TRUE(p.asked[0].contains(QString::fromStdString(db1)));
    EXPECT_TRUE(p.asked[0].contains("run 1 of sim (not saved)")) << p.asked[0].toStdString();
    // No: the first's results are as they were; Yes: the second's replace them.
    EXPECT_EQ(fs::last_write_time(db1) == written, !c.replace);
  } else {
    EXPECT_EQ(fs::last_write_time(db1), written);
    EXPECT_EQ(storedRowCount(db2, 1), 10) << second->errorMemo()->toPlainText().toStdString();
  }
  EXPECT_EQ(storedRowCount(db1, 1), 10);
}

INSTANTIATE_TEST_SUITE_P(NewDocuments, TwoNewDocuments,
                         ::testing::Values(TwoNew{"EachWithItsOwnDatabase", false, false},
                                           TwoNew{"OneDatabaseTheSecondNotRun", true, false},
                                           TwoNew{"OneDatabaseTheSecondReplacing", true, true}),
                         [](const ::testing::TestParamInfo<TwoNew>& info) {
                           return std::string(info.param.what);
                         });

TEST(NewDocuments, TheDefaultDatabaseFollowsTheDocumentsName) {
  const Home home;
  Program p(home);
  TSimForm* form = p.newSim();
  ASSERT_NE(form, nullptr);
  TCWSimulation& doc = form->simulation();
  TDXLComponent* first = doc.getCompByName("output");
  TDXLComponent* second = drop(*form, "Output");
  TDXLComponent* chosen = drop(*form, "Output");
  ASSERT_TRUE(first && second && chosen);
  const std::string work = p.session.WorkingPath();
  EXPECT_EQ(second->getInitStringByName("dbname"), work + second->Name() + ".mdb");
  chosen->setInitByName("dbname", home.dir + "mine.mdb");
  std::string saveAs = home.dir + "farm.vds";
  form->setSaveChooser(
      [&](const QString&, const QString&) { return QString::fromStdString(saveAs); });
  ASSERT_EQ(form->SaveXML(), 1);
  EXPECT_EQ(first->getInitStringByName("dbname"), home.dir + "farm.mdb");
  EXPECT_EQ(second->getInitStringByName("dbname"), home.dir + "farm_" + second->Name() + ".mdb");
  EXPECT_EQ(chosen->getInitStringByName("dbname"), home.dir + "mine.mdb");
  EXPECT_NE(readFile(home.dir + "farm.vds").find(home.dir + "farm.mdb"), std::string::npos);
  // Saved under another name, they follow again.
  saveAs = home.dir + "other.vds";
  ASSERT_TRUE(form->SaveAs());
  EXPECT_EQ(first->getInitStringByName("dbname"), home.dir + "other.mdb");
  EXPECT_EQ(chosen->getInitStringByName("dbname"), home.dir + "mine.mdb");
  // Reopened, the database named after the file still follows it.
  ASSERT_TRUE(form->close());
  TSimForm* again = p.open(home.dir + "other.vds");
  ASSERT_NE(again, nullptr) << p.said_();
  saveAs = home.dir + "third.vds";
  again->setSaveChooser(
      [&](const QString&, const QString&) { return QString::fromStdString(saveAs); });
  ASSERT_TRUE(again->SaveAs());
  EXPECT_EQ(again->simulation().getCompByName("output")->getInitStringByName("dbname"),
            home.dir + "third.mdb");
}

// -- the event sequence --------------------------------------------------------------------------

TEST(EventSequence, EventsOfOneOrderAndOutputsLeftOutAreSaid) {
  const Home home;
  struct Case {
    const char* what;
    std::string from, to;  // the edit of Example.vds
    const char* said;      // in the Errors tab
    bool fails;
  } cases[] = {
      {"two events of one order",
       "<val>out1.update_outputs</val></field>\r\n"
       "              <field name=\"order\" kind=\"integer4\"><val>2</val>",
       "<val>out1.update_outputs</val></field>\r\n"
       "              <field name=\"order\" kind=\"integer4\"><val>1</val>",
       "order 1: clock.update_time, out1.update_outputs", false},
      {"an output left out of the sequence", "<val>out1.update_outputs</val>",
       "<val>nobody.update_outputs</val>", "The output component out1 wrote no row of run 1", true},
  };
  for (const Case& c : cases) {
    std::string text = readFile(kExamples + "/Example.vds");
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.what;
    text.replace(at, c.from.size(), c.to);
    const std::string file = home.dir + "sequence.vds";
    writeFile(file, text);
    Program p(home);
    TSimForm* form = p.open(file);
    ASSERT_NE(form, nullptr) << p.said_();
    form->endDateBox()->setDate(QDate(2000, 1, 5));
    QStringList opened;
    form->setResultOpener([&](const QString& what) { opened << what; });
    form->resultsBox()->setCurrentText("Simulation results");
    p.window->command("miRun")->trigger();
    ASSERT_TRUE(waitForEnd(*form));
    const QString errors = form->errorMemo()->toPlainText();
    EXPECT_TRUE(errors.contains(c.said)) << c.what << "\n" << errors.toStdString();
    // A run that wrote nothing of what was asked failed: no result opens.
    EXPECT_EQ(opened.isEmpty(), c.fails) << c.what;
    EXPECT_TRUE(p.said.isEmpty()) << p.said_();
  }
}

// -- a script read with its libraries' descriptions -----------------------------------------------

TEST(ImportedScripts, KeepTheirComponentsDescriptions) {
  struct Case {
    const char* file;
    const char* component;            // selected in the tree
    const char* page;                 // the page it shows
    std::vector<std::string> listed;  // the components the variable selection offers
    QDate start, finish;
  } cases[] = {
      {"output.sdml", "daily", "outputTab", {"clock"}, QDate(2000, 1, 1), QDate(2000, 3, 31)},
      {"farm.sdml",
       "weather",
       "initialiseTab",
       {"clock", "weather"},
       QDate(2000, 1, 1),
       QDate(2000, 12, 31)},
  };
  for (const Case& c : cases) {
    const Home home;
    const std::string file = home.copy(c.file);
    Program p(home);
    // File > Import: the paths dialog, then the script.
    p.window->importFile(QString::fromStdString(file));
    TSimForm* form = p.quiet(p.window->activeSimForm());
    ASSERT_NE(form, nullptr) << c.file << p.said_();
    TCWSimulation& doc = form->simulation();
    TArrDXLComp all;
    doc.getAllComps(all);
    for (const TDXLComponent* comp : all)
      EXPECT_GT(comp->getPropertyCount(), 0) << c.file << " " << comp->Name();
    TDXLComponent* shown = doc.getCompByName(c.component);
    ASSERT_NE(shown, nullptr) << c.file;
    form->selectNode(form->nodeOfComponent(shown));
    EXPECT_TRUE(form->tabShown(c.page)) << c.file;
    EXPECT_EQ(form->popupState().copyToHDF.visible, std::string(c.page) == "outputTab") << c.file;
    if (std::string(c.page) == "outputTab") {
      // Its recorded variables are ticked on the Outputs page.
      auto* page = qobject_cast<TSimOutputsPage*>(form->page("outputTab"));
      ASSERT_NE(page, nullptr);
      int ticked = 0;
      page->outputsModel().forEach([&](TVTNode* n) { ticked += n->checkState == Qt::Checked; });
      EXPECT_EQ(ticked, static_cast<int>(readOutputList(*shown).size())) << c.file;
      EXPECT_GT(ticked, 0) << c.file;
    } else {
      // Its init values in the tree, not as raw text.
      EXPECT_NE(form->initPage()->findNode({"filename"}), nullptr) << c.file;
    }
    // The variable selection lists each component with its variables.
    TVTTreeModel model;
    TVTOutputCompContainer variables(model);
    variables.addOutputsToVT(doc, nullptr);
    std::vector<std::string> listed;
    for (int i = 0; i < model.root()->childCount(); ++i) {
      const TVTNode* n = model.root()->child(i);
      listed.push_back(n->rec.varName);
      EXPECT_GT(n->childCount(), 0) << c.file << " " << n->rec.varName;
    }
    EXPECT_EQ(listed, c.listed) << c.file;
    // The clock's dates are the window's.
    EXPECT_EQ(form->startDateBox()->date(), c.start) << c.file;
    EXPECT_EQ(form->endDateBox()->date(), c.finish) << c.file;
  }
}


// -- the Analysis page -----------------------------------------------------------------------------

// A command of the Analysis page's menu, as the menu offers it for the selected node.
bool analysisCommand(TSimFactorsPage& page, const QString& text) {
  QMenu* menu = page.analysisMenu();
  menu->popup(page.analysisTree()->viewport()->mapToGlobal(QPoint(4, 4)));
  QAction* found = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == text) found = a;
  const bool enabled = found && found->isEnabled();
  menu->hide();
  if (enabled) found->trigger();
  return enabled;
}

QTreeWidgetItem* analysisNode(TSimFactorsPage& page, const QString& text) {
  const auto found =
      page.analysisTree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

TSimFactorsPage* analysisPage(TSimForm& form) {
  form.selectNode(rootOf(form));
  if (!form.tabShown("analysisTab")) return nullptr;
  return qobject_cast<TSimFactorsPage*>(form.page("analysisTab"));
}

// Show report on a new document that never ran, read from old results: the box says why no
// report can be made, and the program and the document stay as they were.
TEST(AnalysisPage, ShowReportOfANewDocumentSaysWhyAndKeepsTheDocument) {
  const Home home;
  Program p(home);
  p.window->setAsker([&p](const QString& s) {
    p.asked << s;
    return true;
  });
  // The main window's own result opener: the report is run over the document's runs.
  TSimForm* form = p.window->CreateNewSim();
  ASSERT_NE(form, nullptr);
  QStringList closing;
  form->setAsker([&closing](const QString& s) {
    closing << s;
    return int(QMessageBox::Cancel);
  });
  TSimFactorsPage* page = analysisPage(*form);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(analysisCommand(*page, "Add report"));
  ASSERT_EQ(form->simulation().reportCount(), 1);
  ASSERT_TRUE(analysisCommand(*page, "Show report"));
  EXPECT_EQ(p.asked, QStringList{kNotRunText});
  EXPECT_EQ(p.said, QStringList{"The simulation sim has no factors to build an analysis from"});
  EXPECT_TRUE(p.window->isVisible());
  EXPECT_EQ(p.window->mdiArea()->subWindowList(), QList<QMdiSubWindow*>{form});
  EXPECT_EQ(form->simulation().reportCount(), 1);
  EXPECT_TRUE(form->SimModified());
  EXPECT_FALSE(form->close());
  EXPECT_EQ(closing, QStringList{QString::fromStdString(saveChangesQuestion("sim"))});
}

// Example.vds with a factor value of its output and a report plan, saved: then one change on the
// Analysis page. Close and Exit ask to save it, and Cancel keeps it.
TEST(AnalysisPage, EveryChangeIsAskedToBeSavedAtCloseAndExit) {
  struct Change {
    const char* what;
    std::function<void(TSimForm&, TSimFactorsPage&)> make;
    QStringList said = {};  // what the change says
  } changes[] = {
      {"add a report",
       [](TSimForm&, TSimFactorsPage& page) {
         page.analysisTree()->setCurrentItem(page.analysisTree()->topLevelItem(0));
         ASSERT_TRUE(analysisCommand(page, "Add report"));
       }},
      {"clone a report",
       [](TSimForm&, TSimFactorsPage& page) {
         page.analysisTree()->setCurrentItem(analysisNode(page, "Grazing"));
         ASSERT_TRUE(analysisCommand(page, "Clone"));
       }},
      {"delete a report",
       [](TSimForm&, TSimFactorsPage& page) {
         page.analysisTree()->setCurrentItem(analysisNode(page, "Grazing"));
         ASSERT_TRUE(analysisCommand(page, "Delete"));
       }},
      {"rename a report",
       [](TSimForm&, TSimFactorsPage& page) {
         QTreeWidgetItem* plan = analysisNode(page, "Grazing");
         ASSERT_NE(plan, nullptr);
         plan->setText(0, "Stocking");
       }},
      {"design a report",
       [](TSimForm&, TSimFactorsPage& page) {
         page.setPlanEditor([](TGReport& plan) {
           plan.setTitle("Stocking rates");
           return true;
         });
         page.analysisTree()->setCurrentItem(analysisNode(page, "Grazing"));
         ASSERT_TRUE(analysisCommand(page, "Initialise"));
       },
       {"The outputs of out1 already record every variable of the report plans."}},
      {"choose the report to open after a run",
       [](TSimForm& form, TSimFactorsPage&) { form.resultsBox()->setCurrentText("Grazing"); }},
      {"clone a factor value",
       [](TSimForm&, TSimFactorsPage& page) {
         page.analysisTree()->setCurrentItem(analysisNode(page, "out1_1"));
         ASSERT_TRUE(analysisCommand(page, "Clone"));
       }},
      {"delete a factor value",
       [](TSimForm&, TSimFactorsPage& page) {
         page.analysisTree()->setCurrentItem(analysisNode(page, "out1_1"));
         ASSERT_TRUE(analysisCommand(page, "Delete"));
       }},
      {"rename a factor value",
       [](TSimForm&, TSimFactorsPage& page) {
         QTreeWidgetItem* value = analysisNode(page, "out1_1");
         ASSERT_NE(value, nullptr);
         value->setText(0, "weekly");
       }},
      {"change a factor value's init value",
       [](TSimForm&, TSimFactorsPage& page) {
         page.analysisTree()->setCurrentItem(analysisNode(page, "out1_1"));
         auto* init = qobject_cast<TSimInitPage*>(page.shownValueEditor());
         ASSERT_NE(init, nullptr);
         const int value = columnNamed(init->initModel(), "Value");
         TVTNode* node = init->findNode({"interval"});
         ASSERT_TRUE(value >= 0 && node);
         ASSERT_TRUE(
             init->initModel().setData(init->initModel().indexOf(node, value), "7", Qt::EditRole));
       }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const Home home;
    const std::string file = home.copy("Example.vds");
    Program p(home);
    TSimForm* form = p.open(file);
    ASSERT_NE(form, nullptr) << p.said_();
    TSimFactorsPage* page = analysisPage(*form);
    ASSERT_NE(page, nullptr);
    page->setMessage([&p](const QString& s) { p.said << s; });
    TDXLComponent* out1 = form->simulation().getCompByName("out1");
    ASSERT_NE(out1, nullptr);
    form->selectNode(form->nodeOfComponent(out1));
    ASSERT_NE(page->addFactor(out1, false), nullptr);
    page = analysisPage(*form);
    ASSERT_TRUE(analysisCommand(*page, "Add report"));
    QTreeWidgetItem* plan = page->analysisTree()->currentItem();
    ASSERT_TRUE(plan && itemPlan(plan));
    plan->setText(0, "Grazing");
    ASSERT_EQ(form->simulation().getReport(0)->Name, "Grazing");
    ASSERT_NE(analysisNode(*page, "out1_1"), nullptr);
    p.activate(form);
    p.window->command("Save1")->trigger();
    ASSERT_FALSE(form->SimModified()) << p.said_();
    ASSERT_FALSE(form->isWindowModified());
    const std::string saved = readFile(file);
    ASSERT_NE(saved.find("Grazing"), std::string::npos);

    c.make(*form, *page);
    EXPECT_TRUE(form->isWindowModified());
    QStringList asked;
    form->setAsker([&asked](const QString& s) {
      asked << s;
      return int(QMessageBox::Cancel);
    });
    const QString question = QString::fromStdString(saveChangesQuestion("Example"));
    EXPECT_FALSE(form->close());
    EXPECT_EQ(asked, QStringList{question});
    // File > Exit asks the same, and Cancel keeps the program and the document.
    EXPECT_FALSE(p.window->close());
    EXPECT_EQ(asked, (QStringList{question, question}));
    EXPECT_TRUE(p.window->isVisible());
    EXPECT_EQ(readFile(file), saved);
    // Saved, nothing is asked any more.
    p.window->command("Save1")->trigger();
    EXPECT_FALSE(form->SimModified());
    EXPECT_FALSE(form->isWindowModified());
    EXPECT_TRUE(form->close());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(p.said, c.said) << p.said_();
  }
}

// The title carries the mark of unsaved changes, so the window can show it.
TEST(AnalysisPage, TheWindowsTitleShowsUnsavedChanges) {
  const Home home;
  Program p(home);
  QStringList warnings;
  static QStringList* seen = nullptr;
  seen = &warnings;
  const QtMessageHandler before = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { *seen << text; });
  TSimForm* form = p.newSim();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->caption(), "Untitled-1");
  EXPECT_FALSE(form->isWindowModified());
  TSimFactorsPage* page = analysisPage(*form);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(analysisCommand(*page, "Add report"));
  EXPECT_TRUE(form->isWindowModified());
  EXPECT_TRUE(form->windowTitle().contains("[*]"));
  qInstallMessageHandler(before);
  for (const QString& w : warnings) EXPECT_FALSE(w.contains("setWindowModified")) << w.toStdString();
}

}  // namespace
}  // namespace vdn
