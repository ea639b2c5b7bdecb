// Through the real main window: what the per-user settings make of new and open documents (the
// Logging tab, manager logging, empty branches of the outputs tree), "Sequence" on a factor
// value, and the report designer's variable selection showing each component's icon.
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/typeval.h"
#include "core/widgets/seqdialog.h"
#include "core/widgets/vtcontainer.h"
#include "farmsystem/greport.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/simfactors.h"
#include "gui/simform.h"
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/simoutputsrules.h"
#include "gui/startup.h"
#include "gui/vdcomp.h"
#include "guitestutil.h"
#include "reports/widgets/dlgeditreport.h"
#include "reports/widgets/dlgvarssel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <filesystem>
#include <fstream>
#include <functional>

namespace vdn {
namespace {

namespace fs = std::filesystem;

const std::string kBin = VDN_BIN_DIR;

// A clock, a paddock, a management component without rules and an output recording the clock's
// day.
std::string farmDocument(const std::string& dir) {
  return R"(<?xml version="1.0"?>
<cwsimulation name="farm">
  <cwsversion>1.0</cwsversion>
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="start" kind="string"><val>2000/01/01</val></init>
      <init name="finish" kind="string"><val>2000/01/10</val></init>
      <init name="timestep" kind="integer4"><val>1</val></init>
      <init name="timeunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>
  <system name="paddock" active="T" class="paddock">
    <executable name="paddock.dll" version="1.0"/>
  </system>
  <component name="mgr" active="T" class="Manager">
    <executable name="manager.dll" version="1.0"/>
  </component>
  <component name="out" active="T" class="Output">
    <executable name="output.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="dbname" kind="string"><val>)" +
         dir + R"(farm.db</val></init>
      <init name="outputs" array="T">
        <element>
          <field name="varname" kind="string"><val>clock.day</val></field>
          <field name="alias" kind="string"><val>day</val></field>
          <field name="aggreg" kind="string"><val></val></field>
          <field name="decplaces" kind="integer4"><val>0</val></field>
        </element>
      </init>
    </initsection>]]></initdata>
  </component>
</cwsimulation>
)";
}

struct Fixture {
  std::string dir = makePrivateTempSubfolder("documents");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList said;
  std::function<bool(QDialog&)> dialogs = [](QDialog&) { return false; };
  std::unique_ptr<TMainForm> window;

  Fixture() {
    setMessageSink([](TMessageKind, const std::string&) {});
    TDXLComponent::setLibraryFolder(kBin);
    // The shipped libraries with the icons beside the programs.
    int index = 0;
    for (const char* name : {"Horolan", "manager", "output"}) {
      TModelInfo info;
      info.Palette = "Standard";
      info.Name = name;
      info.Path = kBin + "/" + name + ".so";
      info.IconLoc = kBin + "/icons/" + name + ".png::0";
      info.Index = ++index;
      registry.registerModel(info);
    }
    session.setAddManager(false);
    session.setAddOutput(false);
    window = std::make_unique<TMainForm>(session, registry, QStringList{});
    window->setMessage([this](const QString& s) { said << s; });
    window->setAsker([](const QString&) { return true; });
    window->setDialogRunner([this](QDialog& d) { return dialogs(d); });
    window->resize(1000, 700);
    window->show();
  }
  ~Fixture() {
    for (QMdiSubWindow* w : window->mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
    window.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  TSimForm* open(const std::string& name) {
    std::ofstream(dir + name, std::ios::binary) << farmDocument(dir);
    return window->Open(QString::fromStdString(dir + name));
  }
  TSimForm* newSim() {
    TSimForm* form = window->CreateNewSim();
    if (form) form->setConfirm([](const QString&) { return true; });
    return form;
  }
  static TDXLComponent* component(TSimForm& form, const std::string& name) {
    return form.simulation().getCompByName(name);
  }
  static TDXLComponent* manager(TSimForm& form) {
    TArrDXLComp all;
    form.simulation().getAllComps(all);
    for (TDXLComponent* c : all)
      if (isManagerComponent(c)) return c;
    return nullptr;
  }
};

// -- the per-user settings ---------------------------------------------------------------------

// A new document's Logging tab starts as the settings say (error log on or off, the error and
// trace files); the saved document keeps that; a document read from a file keeps its own.
TEST(DocumentSettings, ANewDocumentLogsAsTheSettingsSay) {
  Fixture fx;
  const std::string work = fx.session.WorkingPath();
  struct Case {
    const char* what;
    bool changed;
    bool errorLog;
    std::string errorFile, traceFile;
  } cases[] = {
      {"as the settings come", false, true, work + "error.log", work + "trace.log"},
      {"as the user set them", true, false, fx.dir + "logs/errors.txt",
       fx.dir + "logs/messages.txt"},
  };
  fs::create_directories(fx.dir + "logs");
  int n = 0;
  for (const Case& c : cases) {
    if (c.changed) {
      fx.session.setShowRunErrorLog(c.errorLog);
      fx.session.setDefErrorFilePath(c.errorFile);
      fx.session.setDefLogFilePath(c.traceFile);
    }
    TSimForm* form = fx.newSim();
    ASSERT_NE(form, nullptr) << c.what;
    EXPECT_EQ(form->errorLogBox()->isChecked(), c.errorLog) << c.what;
    EXPECT_EQ(form->errorFileBox()->text().toStdString(), c.errorFile) << c.what;
    EXPECT_EQ(form->traceFileBox()->text().toStdString(), c.traceFile) << c.what;
    const std::string file = fx.dir + "new" + std::to_string(++n) + ".vds";
    form->setSaveFileName(QString::fromStdString(file));
    ASSERT_EQ(form->SaveXML(), 1) << c.what;
    EXPECT_EQ(form->simulation().ErrorLog(), c.errorLog) << c.what;
    EXPECT_EQ(form->simulation().ErrorFilePath(), c.errorFile) << c.what;
    EXPECT_EQ(form->simulation().TraceFilePath(), c.traceFile) << c.what;
    EXPECT_NE(guitest::readFile(file).find(c.errorFile), std::string::npos) << c.what;
  }
  // A document from a file brings its own logging: none here, so both switches are off.
  TSimForm* opened = fx.open("farm.vds");
  ASSERT_NE(opened, nullptr) << fx.said.join("|").toStdString();
  EXPECT_FALSE(opened->errorLogBox()->isChecked());
  EXPECT_TRUE(opened->errorFileBox()->text().isEmpty())
      << opened->errorFileBox()->text().toStdString();
}

// "Log Manager output to logfile" is remembered: a management component added afterwards (a
// new document's, or one from the palette) starts with its log file, until it is switched off.
TEST(DocumentSettings, ManagerLoggingFollowsTheLastChoice) {
  Fixture fx;
  fx.session.setAddManager(true);
  const auto logOf = [](TSimForm& form) {
    TDXLComponent* m = Fixture::manager(form);
    return m ? m->getInitStringByName("logfile") : std::string("(no manager)");
  };
  TSimForm* first = fx.newSim();
  ASSERT_NE(first, nullptr);
  TDXLComponent* mgr = Fixture::manager(*first);
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(logOf(*first), "");
  first->selectNode(first->nodeOfComponent(mgr));
  ASSERT_TRUE(first->isManagerScriptshowing());
  auto* logSwitch = first->page("managerTab")->findChild<QCheckBox*>("cbxLogManager");
  ASSERT_NE(logSwitch, nullptr);
  EXPECT_FALSE(logSwitch->isChecked());
  logSwitch->click();
  EXPECT_TRUE(fx.session.ManagerLogging());

  TSimForm* second = fx.newSim();
  ASSERT_NE(second, nullptr);
  TDXLComponent* secondMgr = Fixture::manager(*second);
  ASSERT_NE(secondMgr, nullptr);
  EXPECT_EQ(logOf(*second), fx.session.WorkingPath() + secondMgr->Name() + ".log");
  second->selectNode(second->nodeOfComponent(secondMgr));
  auto* secondSwitch = second->page("managerTab")->findChild<QCheckBox*>("cbxLogManager");
  EXPECT_TRUE(secondSwitch->isChecked());
  // One from the palette, under the simulation, too.
  QTreeWidgetItem* added =
      second->addPaletteComponent(second->modelTree()->topLevelItem(0), "Standard", "manager");
  ASSERT_NE(added, nullptr);
  TDXLComponent* paletteMgr = second->selectedComponent();
  ASSERT_NE(paletteMgr, nullptr);
  EXPECT_EQ(paletteMgr->getInitStringByName("logfile"),
            fx.session.WorkingPath() + paletteMgr->Name() + ".log");

  // Switched off again: the next one starts without.
  second->selectNode(second->nodeOfComponent(secondMgr));
  secondSwitch->click();
  EXPECT_FALSE(fx.session.ManagerLogging());
  TSimForm* third = fx.newSim();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(logOf(*third), "");
}

// A component with nothing to record (here a management component whose script declares
// nothing) has no branch in the outputs tree unless "Show empty branches" is ticked; the tick
// is kept for the next window, and ticks made before it changed stay.
TEST(DocumentSettings, EmptyBranchesOfTheOutputsTreeShowOnlyWhenAsked) {
  Fixture fx;
  const auto branches = [](TSimOutputsPage& page) {
    QStringList out;
    TVTNode* top = page.outputsModel().root()->childCount() > 0
                       ? page.outputsModel().root()->child(0)
                       : nullptr;
    for (int i = 0; top && i < top->childCount(); ++i)
      out << QString::fromStdString(top->child(i)->rec.varName);
    return out;
  };
  TSimForm* form = fx.open("farm.vds");
  ASSERT_NE(form, nullptr) << fx.said.join("|").toStdString();
  form->selectNode(form->nodeOfComponent(Fixture::component(*form, "out")));
  auto* page = qobject_cast<TSimOutputsPage*>(form->page("outputTab"));
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->shownComponent(), Fixture::component(*form, "out"));
  EXPECT_FALSE(page->showEmptyBox()->isChecked());
  EXPECT_EQ(branches(*page), (QStringList{"clock", "paddock"}));

  // A tick not yet stored survives the tree being built again.
  TVTNode* month = nullptr;
  page->outputsModel().forEach([&](TVTNode* n) {
    if (!month && n->rec.varName == "month") month = n;
  });
  ASSERT_NE(month, nullptr);
  TVTTreeModel& model = page->outputsModel();
  ASSERT_TRUE(model.setData(model.indexOf(month), Qt::Checked, Qt::CheckStateRole));
  page->showEmptyBox()->click();
  EXPECT_TRUE(fx.session.ShowEmptyBranches());
  EXPECT_EQ(branches(*page), (QStringList{"clock", "paddock", "mgr"}));
  std::vector<std::string> recorded;
  for (const auto& e : readOutputList(*Fixture::component(*form, "out")))
    recorded.push_back(e.varname);
  EXPECT_EQ(recorded, (std::vector<std::string>{"clock.day", "clock.month"}));

  // Another window reads the setting.
  TSimForm* other = fx.open("other.vds");
  ASSERT_NE(other, nullptr);
  other->selectNode(other->nodeOfComponent(Fixture::component(*other, "out")));
  auto* otherPage = qobject_cast<TSimOutputsPage*>(other->page("outputTab"));
  EXPECT_TRUE(otherPage->showEmptyBox()->isChecked());
  EXPECT_EQ(branches(*otherPage), (QStringList{"clock", "paddock", "mgr"}));
  otherPage->showEmptyBox()->click();
  EXPECT_FALSE(fx.session.ShowEmptyBranches());
  EXPECT_EQ(branches(*otherPage), (QStringList{"clock", "paddock"}));
}

// -- factor values -----------------------------------------------------------------------------

std::string eventField(const TDXLComponent& comp, const std::string& event, const char* field) {
  const TTypedValue* events = comp.getInitByName("subscribed_events");
  for (int i = 1; events && i <= events->memberCount(); ++i) {
    const TTypedValue* el = events->getMember(i);
    const TTypedValue* name = el->getFieldByName("name");
    if (name && name->asStr() == event)
      if (const TTypedValue* f = el->getFieldByName(field)) return f->asStr();
  }
  return "(none)";
}

// "Sequence" on a factor value starts the dialog from the value's own "subscribed_events" (as
// the init view beside the factor tree edits them), writes back what the user chose there, and
// the init view shows it; the base component is untouched.
TEST(FactorValues, SequenceEditsTheValuesSubscribedEvents) {
  Fixture fx;
  fx.session.setShowSubEventInits(true);
  TSimForm* form = fx.open("farm.vds");
  ASSERT_NE(form, nullptr) << fx.said.join("|").toStdString();
  TDXLComponent* paddock = Fixture::component(*form, "paddock");
  ASSERT_NE(paddock, nullptr);
  ASSERT_NE(paddock->getEventByName("init_step"), nullptr);
  const std::uint32_t baseOrder = paddock->getEventByName("init_step")->order;
  form->selectNode(form->nodeOfComponent(paddock));
  auto* factors = qobject_cast<TSimFactorsPage*>(form->page("analysisTab"));
  ASSERT_NE(factors, nullptr);
  TVDComponent* value = factors->addFactor(paddock, false);
  ASSERT_NE(value, nullptr);
  QTreeWidgetItem* node = factors->factorTree()->topLevelItem(0);
  ASSERT_NE(node, nullptr);
  factors->factorTree()->setCurrentItem(node);
  QAction* sequence = nullptr;
  for (QAction* a : factors->factorMenu()->actions())
    if (a->text().remove('&') == "Sequence") sequence = a;
  ASSERT_NE(sequence, nullptr);
  emit factors->factorMenu()->aboutToShow();
  ASSERT_TRUE(sequence->isEnabled());

  // The dialog: what it showed for init_step, and the order the user gives it.
  int shownOrder = -1, sequenced = 0;
  int chosen = 7;
  bool accept = true;
  fx.dialogs = [&](QDialog& d) {
    auto* seq = qobject_cast<TSeqForm*>(&d);
    if (!seq) return false;
    ++sequenced;
    seq->pages()->setCurrentIndex(TSeqForm::pgComponents);
    for (QTreeWidgetItemIterator it(seq->componentTree()); *it; ++it)
      if (TModelEvent* ev = TSeqForm::eventOf(*it); ev && ev->name == "init_step") {
        shownOrder = ev->order;
        ev->order = chosen;
        ev->include = true;
      }
    return accept;
  };
  TSimInitPage* init = form->initPage();
  // The init view's "order" cell of init_step; null when it shows none.
  const auto orderCell = [&]() -> TVTNode* {
    TVTNode* found = nullptr;
    TVTTreeModel& model = init->initModel();
    model.forEach([&](TVTNode* n) {
      if (found || n->rec.varName != "order" || !n->parent) return;
      for (int i = 0; i < n->parent->childCount(); ++i)
        if (n->parent->child(i)->rec.varName == "name" &&
            model.data(model.indexOf(n->parent->child(i), 1)).toString() == "init_step")
          found = n;
    });
    return found;
  };

  sequence->trigger();
  EXPECT_EQ(sequenced, 1);
  EXPECT_EQ(shownOrder, static_cast<int>(baseOrder));
  EXPECT_EQ(eventField(*value, "init_step", "order"), "7");
  EXPECT_EQ(paddock->getEventByName("init_step")->order, baseOrder);
  EXPECT_TRUE(form->isWindowModified());
  ASSERT_EQ(init->shownComponent(), value);
  TVTNode* cell = orderCell();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(init->initModel().data(init->initModel().indexOf(cell, 1)).toString(), "7");

  // The order typed in the init view is what the dialog starts from next time.
  ASSERT_TRUE(init->initModel().setData(init->initModel().indexOf(cell, 1), "4", Qt::EditRole));
  chosen = 5;
  sequence->trigger();
  EXPECT_EQ(shownOrder, 4);
  EXPECT_EQ(eventField(*value, "init_step", "order"), "5");
  cell = orderCell();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(init->initModel().data(init->initModel().indexOf(cell, 1)).toString(), "5");

  // Cancelled, nothing changes.
  chosen = 99;
  accept = false;
  sequence->trigger();
  EXPECT_EQ(eventField(*value, "init_step", "order"), "5");
  EXPECT_EQ(paddock->getEventByName("init_step")->order, baseOrder);
}

// -- the report designer -----------------------------------------------------------------------

// The designer's variable selection shows every component with its palette icon.
TEST(ReportDesigner, TheVariableSelectionShowsComponentIcons) {
  Fixture fx;
  TSimForm* form = fx.open("farm.vds");
  ASSERT_NE(form, nullptr) << fx.said.join("|").toStdString();
  TGReport definition;
  definition.setName("Days");
  const int chart = definition.addDisplaySection(TSectionType::secChart, 0);
  definition.setSectionName(chart, "Day of year");
  TReportPlanText* plan = form->simulation().addReport();
  plan->Name = "Days";
  plan->XML = definition.saveToXML(false);
  form->selectNode(form->modelTree()->topLevelItem(0));
  auto* factors = qobject_cast<TSimFactorsPage*>(form->page("analysisTab"));
  ASSERT_NE(factors, nullptr);
  factors->buildAnalysisTree();
  QTreeWidgetItem* planNode = nullptr;
  for (QTreeWidgetItemIterator it(factors->analysisTree()); *it; ++it)
    if (itemPlan(*it)) planNode = *it;
  ASSERT_NE(planNode, nullptr);

  // The designer and then its variable selection open modally; each is looked at once shown.
  QStringList components;
  int nullIcons = 0;
  bool designerSeen = false, selectionSeen = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* selection = qobject_cast<TfrmVarsSelect*>(modal)) {
      if (selectionSeen) return;
      selectionSeen = true;
      TVTTreeModel& model = selection->treeModel();
      model.forEach([&](TVTNode* n) {
        if (!model.container()->isDXLComponent(n)) return;
        components << QString::fromStdString(n->rec.varName);
        const QVariant icon = model.data(model.indexOf(n, 0), Qt::DecorationRole);
        if (!icon.canConvert<QIcon>() || icon.value<QIcon>().isNull()) ++nullIcons;
      });
      selection->reject();
    } else if (auto* designer = qobject_cast<TfrmReportCfg*>(modal)) {
      if (designerSeen) {
        if (selectionSeen) designer->reject();
        return;
      }
      designerSeen = true;
      designer->selectSection(chart);
      QTimer::singleShot(0, designer, [designer] { designer->btnSelectVarsClick(); });
    }
  });
  poll.start();
  factors->editPlan(planNode);
  poll.stop();
  EXPECT_TRUE(designerSeen);
  ASSERT_TRUE(selectionSeen);
  EXPECT_TRUE(components.contains("clock")) << components.join(",").toStdString();
  EXPECT_TRUE(components.contains("mgr")) << components.join(",").toStdString();
  EXPECT_EQ(nullIcons, 0) << components.join(",").toStdString();
}

}  // namespace
}  // namespace vdn
