// The simulation window end to end: a document built from palette drops and the window's pages,
// saved, reopened in a new window and run as an analysis through the real engine and component
// libraries; and the outputs databases that a save removes once the document has changed since
// their run.
#include "gui/simform.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simfactors.h"
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/simoutputsrules.h"
#include "gui/simscript.h"
#include "gui/vdcomp.h"
#include "guitestutil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;
using guitest::simRuns;

namespace fs = std::filesystem;

// The palette entries the document is built from: the real libraries beside the programs, each
// with the event the sequencer publishes for it, in order, as the registry keeps them.
struct PaletteEntry {
  const char* name;
  const char* library;
  const char* event;  // nullptr: none
};
constexpr PaletteEntry kPalette[] = {
    {"clock", "Horolan.so", "update_time"},      {"sequencer", "sequencer.so", nullptr},
    {"weather", "weather.so", "update_weather"}, {"manager", "manager.so", "do_management"},
    {"outputs", "output.so", "update_outputs"},
};

// Windows on their own settings, registry and folder.
struct Fixture {
  std::string dir = makePrivateTempSubfolder("e2e");
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList messages;
  QString saveAs;

  Fixture() {
    setMessageSink([](TMessageKind, const std::string&) {});
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    for (const PaletteEntry& e : kPalette) {
      TModelInfo info;
      info.Palette = "Test";
      info.Name = e.name;
      info.Path = std::string(VDN_BIN_DIR) + "/" + e.library;
      if (e.event) info.addEvent(true, e.event, static_cast<int32_t>(&e - kPalette) + 1, "");
      registry.registerModel(info);
      registry.storeModelSettings(info);
    }
  }
  ~Fixture() {
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
  }
  std::unique_ptr<TSimForm> window() {
    auto form = std::make_unique<TSimForm>(registry, session);
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->setMessage([this](const QString& m) { messages << m; });
    form->setAsker([](const QString&) { return 0; });
    form->setConfirm([](const QString&) { return true; });
    form->setBeep([] {});
    form->setResultOpener([](const QString&) {});
    form->setSaveChooser([this](const QString&, const QString&) { return saveAs; });
    form->resize(1000, 700);
    form->show();
    return form;
  }
};

QTreeWidgetItem* root(TSimForm& form) { return form.modelTree()->topLevelItem(0); }

// Serves the window's timer until its run list is over.
bool waitForEnd(TSimForm& form, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while ((form.runTimer()->isActive() || form.SimRunning()) && t.elapsed() < ms) QTest::qWait(20);
  return !form.runTimer()->isActive();
}

TVTNode* nodeWhere(TVTTreeModel& model, const std::function<bool(TVTNode*)>& match) {
  TVTNode* found = nullptr;
  model.forEach([&](TVTNode* n) {
    if (!found && match(n)) found = n;
  });
  return found;
}

int columnNamed(const QAbstractItemModel& model, const QString& header) {
  for (int i = 0; i < model.columnCount(); ++i)
    if (model.headerData(i, Qt::Horizontal).toString() == header) return i;
  return -1;
}

// The tree does not show the clock and the sequencer; a drop of either still reports the
// component added.
void dropFromPalette(TSimForm& form, const char* name) {
  const auto drag = paletteDragData("Test", name);
  ASSERT_TRUE(form.canDropOnNode(drag.get(), root(form))) << name;
  EXPECT_TRUE(form.dropOnNode(drag.get(), root(form))) << name;
  ASSERT_NE(form.simulation().getCompByName(name), nullptr) << name;
}

// A clock from the palette has no time step; the window sets one only for a new document.
void setClock(TDXLComponent& clock) {
  clock.setInitByName("timestep", 1);
  clock.setInitByName("timeunit", std::string("day"));
}

const char* const kScript = "DEFINE INTEGER days\ndays = days + 1";

// What a document holds that the test compares between the window that built it and the one
// that reopened it.
struct Summary {
  std::string weatherFile, dbname, rules;
  std::vector<double> winds;
  std::vector<TOutputEntry> outputs;
  bool operator==(const Summary&) const = default;
};

Summary summaryOf(TCWSimulation& doc) {
  Summary s;
  if (TDXLComponent* w = doc.getCompByName("weather")) {
    s.weatherFile = w->getInitStringByName("filename");
    std::vector<TVDComponent*> values;
    doc.getFactorList(w, values);
    for (TVDComponent* v : values) s.winds.push_back(v->getInitByName("wind")->asDouble());
  }
  if (TDXLComponent* o = doc.getCompByName("outputs")) {
    s.dbname = o->getInitStringByName("dbname");
    s.outputs = readOutputList(*o);
  }
  if (TDXLComponent* m = doc.getCompByName("manager")) {
    if (TCompProperty* rules = m->getInitByName("rules")) {
      for (int i = 1; i <= rules->memberCount(); ++i)
        s.rules += rules->getMember(i)->asString() + "\n";
    }
  }
  return s;
}

TEST(SimWindowEndToEnd, BuiltSavedReopenedAndRunAsAnAnalysis) {
  Fixture f;
  auto form = f.window();
  // -- built from the palette ----------------------------------------------------------------
  for (const PaletteEntry& e : kPalette) dropFromPalette(*form, e.name);
  ASSERT_TRUE(f.messages.isEmpty()) << f.messages.join("|").toStdString();
  TCWSimulation& doc = form->simulation();
  for (const PaletteEntry& e : kPalette) ASSERT_NE(doc.getCompByName(e.name), nullptr) << e.name;
  form->startDateBox()->setDate(QDate(2000, 1, 1));
  form->endDateBox()->setDate(QDate(2000, 1, 10));
  setClock(*doc.getCompByName("clock"));

  // Weather through the Initialise page.
  const std::string metFile = std::string(VDN_EXAMPLES_DIR) + "/weather/farm.met";
  TDXLComponent* weather = doc.getCompByName("weather");
  form->selectNode(form->nodeOfComponent(weather));
  ASSERT_TRUE(form->tabShown("initialiseTab"));
  TSimInitPage* init = form->initPage();
  ASSERT_EQ(init->shownComponent(), weather);
  const int valueColumn = columnNamed(init->initModel(), "Value");
  ASSERT_GE(valueColumn, 0);
  for (const auto& [name, value] :
       {std::pair{"source", std::string("cwf")}, {"filename", metFile}}) {
    TVTNode* node = init->findNode({name});
    ASSERT_NE(node, nullptr) << name;
    ASSERT_TRUE(init->initModel().setData(init->initModel().indexOf(node, valueColumn),
                                          QString::fromStdString(value), Qt::EditRole))
        << name;
  }

  // The script on the Manager Script page.
  TDXLComponent* manager = doc.getCompByName("manager");
  form->selectNode(form->nodeOfComponent(manager));
  ASSERT_TRUE(form->tabShown("managerTab"));
  auto* script = qobject_cast<TSimScriptPage*>(form->page("managerTab"));
  ASSERT_NE(script, nullptr);
  script->managerEdit()->setPlainText(kScript);
  QString why;
  ASSERT_EQ(script->validateScript(why), TSimScriptPage::TCheck::Valid) << why.toStdString();

  // Outputs: a database beside the document, two weather values ticked.
  TDXLComponent* outputs = doc.getCompByName("outputs");
  form->selectNode(form->nodeOfComponent(outputs));
  ASSERT_TRUE(form->tabShown("outputTab"));
  auto* outPage = qobject_cast<TSimOutputsPage*>(form->page("outputTab"));
  ASSERT_NE(outPage, nullptr);
  const std::string db = f.dir + "results.mdb";
  outPage->pathBox()->setText(QString::fromStdString(db));
  for (const char* var : {"rain", "maxt"}) {
    TVTNode* node = nodeWhere(outPage->outputsModel(), [&](TVTNode* n) {
      return n->rec.varName == var || n->rec.varName == std::string("weather.") + var;
    });
    ASSERT_NE(node, nullptr) << var;
    ASSERT_TRUE(outPage->outputsModel().setData(outPage->outputsModel().indexOf(node, 0),
                                                Qt::Checked, Qt::CheckStateRole))
        << var;
  }

  // Two factor values on weather, each with its own wind.
  form->selectNode(form->nodeOfComponent(weather));
  auto* factors = qobject_cast<TSimFactorsPage*>(form->page("analysisTab"));
  ASSERT_NE(factors, nullptr);
  for (const double wind : {1.5, 4.25}) {
    TVDComponent* value = factors->addFactor(weather, false);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->getInitByName("wind"), nullptr);
    value->getInitByName("wind")->setValue(wind);
  }
  form->selectNode(root(*form));  // leaving the page stores its edits

  const Summary shown = summaryOf(doc);
  EXPECT_EQ(shown.weatherFile, metFile);
  EXPECT_EQ(shown.dbname, db);
  EXPECT_EQ(shown.winds, (std::vector<double>{1.5, 4.25}));
  std::set<std::string> ticked;
  for (const TOutputEntry& e : shown.outputs) ticked.insert(e.varname);
  EXPECT_EQ(ticked, (std::set<std::string>{"weather.maxt", "weather.rain"}));
  EXPECT_EQ(shown.rules, std::string(kScript) + "\n");
  EXPECT_TRUE(form->SimModified());

  // -- saved ---------------------------------------------------------------------------------
  const std::string file = f.dir + "built.vds";
  f.saveAs = QString::fromStdString(file);
  ASSERT_EQ(form->SaveXML(), 1) << f.messages.join("|").toStdString();
  EXPECT_FALSE(form->SimModified());
  const std::string saved = readFile(file);
  for (const std::string& held :
       {metFile, db, std::string("weather.rain"), std::string("weather.maxt"),
        std::string("<scenarios>"), std::string("days = days + 1"), std::string("4.25"),
        std::string("name=\"weather_1\" replaces=\"weather\""),
        std::string("name=\"weather_2\" replaces=\"weather\"")})
    EXPECT_NE(saved.find(held), std::string::npos) << held;
  form.reset();

  // -- reopened and run ----------------------------------------------------------------------
  auto again = f.window();
  ASSERT_TRUE(again->LoadSim(QString::fromStdString(file))) << f.messages.join("|").toStdString();
  EXPECT_EQ(summaryOf(again->simulation()), shown);
  EXPECT_FALSE(again->SimModified());
  EXPECT_EQ(again->startDateBox()->date(), QDate(2000, 1, 1));
  EXPECT_EQ(again->endDateBox()->date(), QDate(2000, 1, 10));
  again->startRun(true);
  ASSERT_TRUE(waitForEnd(*again));
  EXPECT_TRUE(f.messages.isEmpty()) << f.messages.join("|").toStdString();
  const auto runs = simRuns(db);
  ASSERT_EQ(runs.size(), 2u) << again->errorMemo()->toPlainText().toStdString();
  // One run per factor value, each named after its treatment.
  const std::vector<std::pair<int, std::string>> treatments = {{1, "sim:weather_1"},
                                                               {2, "sim:weather_2"}};
  EXPECT_EQ(runs, treatments);
  EXPECT_TRUE(again->runMatchesSim());
}

// -- outputs databases of a changed document -----------------------------------------------------

// A one-output document of ten days, saved first or not, run once in the window.
struct RunDocument {
  Fixture f;
  std::unique_ptr<TSimForm> form;
  std::string db = f.dir + "kept.mdb";
  std::string file = f.dir + "kept.vds";

  explicit RunDocument(bool saveFirst) {
    form = f.window();
    for (const char* name : {"clock", "sequencer", "outputs"}) dropFromPalette(*form, name);
    TCWSimulation& doc = form->simulation();
    form->startDateBox()->setDate(QDate(2000, 1, 1));
    form->endDateBox()->setDate(QDate(2000, 1, 10));
    setClock(*doc.getCompByName("clock"));
    TDXLComponent* out = doc.getCompByName("outputs");
    out->setInitByName("dbname", db);
    writeOutputList(*out, {{"clock.day", "day", "", 0}});
    f.saveAs = QString::fromStdString(file);
    if (saveFirst) {
      EXPECT_EQ(form->SaveXML(), 1);
    }
    form->startRun(false);
    EXPECT_TRUE(waitForEnd(*form));
    EXPECT_EQ(simRuns(db).size(), 1u) << f.messages.join("|").toStdString();
  }
};

TEST(SimWindowOutputsDatabases, ASaveKeepsResultsOnlyWhileTheyMatchTheDocument) {
  struct Case {
    const char* what;
    bool saveFirst;
    bool editAfterRun;
    bool kept;
  } cases[] = {
      {"saved, run, saved again unchanged", true, false, true},
      // The first save names the file and moves no result out of date.
      {"run unsaved, then saved", false, false, true},
      {"run, then the logging changed and saved", true, true, false},
  };
  for (const Case& c : cases) {
    RunDocument r(c.saveFirst);
    ASSERT_TRUE(fs::exists(r.db)) << c.what;
    if (c.editAfterRun) r.form->traceLogBox()->toggle();
    EXPECT_EQ(r.form->runMatchesSim(), !c.editAfterRun) << c.what;
    ASSERT_EQ(r.form->SaveXML(), 1) << c.what;
    EXPECT_EQ(fs::exists(r.db), c.kept) << c.what;
    // Once saved, the results that were kept still belong to the document.
    if (c.kept) {
      EXPECT_TRUE(r.form->runMatchesSim()) << c.what;
    }
  }
}

TEST(SimWindowOutputsDatabases, ClosingDropsTheResultsOfAStateThatWasNotSaved) {
  for (const bool tryOut : {false, true}) {
    RunDocument r(true);
    if (tryOut) {
      // A change tried out in a run, then taken back: the window is as saved, the results
      // are of the change.
      r.form->traceLogBox()->toggle();
      r.form->startRun(false);
      ASSERT_TRUE(waitForEnd(*r.form));
      r.form->traceLogBox()->toggle();
      EXPECT_FALSE(r.form->SimModified());
      EXPECT_FALSE(r.form->runMatchesSim());
    }
    ASSERT_TRUE(fs::exists(r.db));
    EXPECT_TRUE(r.form->close());
    EXPECT_EQ(fs::exists(r.db), !tryOut) << tryOut;
  }
}

}  // namespace
}  // namespace vdn
