// The main window's menus and tool bar, the Reopen list and the commands' enabling.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/modelreg.h"
#include "core/widgets/helppages.h"
#include "gui/batchwin.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/simform.h"
#include "gui/vabout.h"
#include "gui/vmodreg.h"
#include "reports/widgets/browser.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

namespace vdn {

// Builds the menu bar and tool bar in one pass. Every action gets an object name so that command()
// and findChild can reach it later, which is how updateMenus and UpdateMenuHistory find the items
// they change.
void TMainForm::buildMenus() {
  // Adds one action to a menu. A null handler leaves the action unconnected, as with Arrange All,
  // so triggering it does nothing.
  const auto add = [this](QMenu* menu, const QString& name, const QString& text,
                          const std::function<void()>& handler) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    if (handler) connect(a, &QAction::triggered, this, handler);
    return a;
  };

  QMenu* file = menuBar()->addMenu("&File");
  add(file, "New1", "&New", [this] { newFile(); });
  add(file, "Open1", "&Open...", [this] { openDialog(); });
  // The Reopen submenu starts empty. UpdateMenuHistory refills it, found by this object name, each
  // time the File, Model or Simulation menu opens.
  file->addMenu("&Reopen")->setObjectName("Reopen1");
  add(file, "Save1", "&Save", [this] { saveActive(); });
  add(file, "SaveAs1", "Save &As...", [this] { saveActiveAs(); });
  add(file, "Import1", "&Import...", [this] { importDialog(); });
  // Export, Condor and Print Preview start hidden, and Print and the simulation commands start
  // disabled. updateMenus later shows or enables them to suit the active child.
  add(file, "miExport", "&Export...", [this] { exportActive(); })->setVisible(false);
  add(file, "miCondor", "Prepare for &Condor...", [this] { prepareCondor(); })->setVisible(false);
  add(file, "Print1", "&Print...", [this] { printActive(); })->setEnabled(false);
  add(file, "PrintPreview1", "Print Pre&view", [this] { printPreviewActive(); })->setVisible(false);
  file->addSeparator();
  add(file, "Exit1", "E&xit", [this] { close(); });

  QMenu* model = menuBar()->addMenu("&Model");
  add(model, "Initialise1", "&Initialise", [this] {
    if (TSimForm* sim = activeSimForm()) sim->initialiseSelected();
  })->setEnabled(false);
  add(model, "Sequence2", "&Sequence", [this] {
    if (TSimForm* sim = activeSimForm()) sim->sequenceSelected();
  })->setEnabled(false);
  // The palette's current tab text, with its '&' accelerator markers removed, is passed as the
  // palette to install into.
  add(model, "InstallModel1", "Install &Model",
      [this] { installModel(FPalette->tabText(FPalette->currentIndex()).remove('&'), {}, {}); });
  add(model, "viewModMnuItem", "&View Models", [this] { viewModels(); });

  QMenu* sim = menuBar()->addMenu("&Simulation");
  add(sim, "Sequence3", "&Sequence", [this] {
    if (TSimForm* sim = activeSimForm()) sim->sequenceSimulation();
  })->setEnabled(false);
  add(sim, "miRun", "&Run", [this] { runActive(); })->setEnabled(false);
  add(sim, "ViewSDML1", "View &SDML", [this] { viewSDML(); })->setEnabled(false);
  add(sim, "Statistics1", "S&tatistics", [this] { showStatistics(); })->setEnabled(false);
  // Menu state is recomputed just before each of these three menus opens, so the items are current
  // whenever the user can see them. The Reopen list is rebuilt first.
  for (QMenu* m : {file, model, sim})
    connect(m, &QMenu::aboutToShow, this, [this] {
      UpdateMenuHistory();
      updateMenus();
    });

  QMenu* tools = menuBar()->addMenu("&Tools");
  add(tools, "Defaultsequence1", "&Default sequence...",
      [this] { editDefaultSequence(); });
  add(tools, "Upgradesimulation1", "&Upgrade simulation...", [this] { upgradeSimulation(); });
  add(tools, "Options1", "&Options...", [this] { showOptions(); });

  QMenu* window = menuBar()->addMenu("&Window");
  window->setObjectName("mnuWindow");
  add(window, "Tile1", "&Tile", [this] { tileChildren(); });
  add(window, "Cascade1", "&Cascade", [this] { FMdi->cascadeSubWindows(); });
  add(window, "ArrangeAll1", "&Arrange All", nullptr);
  // The open child windows follow, the active one checked.
  window->addSeparator()->setObjectName("sepWindowList");
  // The list of child windows after the separator is rebuilt by updateWindowMenu each time this
  // menu opens.
  connect(window, &QMenu::aboutToShow, this, [this] { updateWindowMenu(); });

  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "mnuHelpContents", "&Contents", [] { showApplicationHelp(0); });
  add(help, "About1", "&About...", [this] {
    // The About dialog is a stack object shown modally and destroyed when exec returns.
    TdlgAbout about(this);
    about.exec();
  });

  FToolBar = addToolBar("Main");
  FToolBar->setObjectName("tbMain");
  // Tool-bar counterpart of add: a standard style icon with the hint as both text and tooltip.
  // Unlike add, the handler is connected without a null check.
  const auto button = [this](const QString& name, QStyle::StandardPixmap pixmap,
                             const QString& hint, const std::function<void()>& handler) {
    QAction* a = FToolBar->addAction(style()->standardIcon(pixmap), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  // The tool bar is always visible, and its Save button's state comes from updateMenus. So New
  // refreshes the state at once instead of waiting for a menu to open.
  button("btnNew", QStyle::SP_FileIcon, "New simulation", [this] {
    CreateNewSim();
    updateMenus();
  });
  button("btnLoad", QStyle::SP_DialogOpenButton, "Load simulation", [this] { openDialog(); });
  button("btnSave", QStyle::SP_DialogSaveButton, "Save simulation", [this] { saveActive(); });
  button("btChart", QStyle::SP_FileDialogDetailedView, "Simulation Results",
         [this] { showResults(); });
  // Reads its own checked state through command() when triggered. The action becomes checkable
  // only after creation; Qt toggles the check before emitting triggered, so the new state is
  // passed on.
  QAction* repos = button("tbtnRepository", QStyle::SP_DirIcon, "Show/Hide Repository",
                          [this] { showRepository(command("tbtnRepository")->isChecked()); });
  repos->setCheckable(true);
  button("ToolButton7", QStyle::SP_FileDialogInfoView, "Verdane Configuration",
         [this] { showOptions(); });
}

// Rebuilds the Reopen submenu from the session history, numbering entries from 1 in list order.
// Each action captures its path by value, so it outlives the loop. Nothing happens if the submenu
// is absent.
void TMainForm::UpdateMenuHistory() {
  auto* reopen = findChild<QMenu*>("Reopen1");
  if (!reopen) return;
  reopen->clear();
  int n = 0;
  for (const std::string& entry : FSession.GetHistoryList()) {
    const QString file = QString::fromStdString(entry);
    QAction* a = reopen->addAction(QString::number(++n) + " " + file);
    // Action names Reopen1, Reopen2… follow the visible numbers. The submenu is also named
    // Reopen1, but findChild<QMenu*> matches only QMenu objects, so the lookup above finds the
    // submenu, not this action.
    a->setObjectName("Reopen" + QString::number(n));
    connect(a, &QAction::triggered, this, [this, file] { openFile(file); });
  }
}

// Gathers facts about the active child into TActiveChild and leaves the decisions to menuState;
// this method only applies the result. For example, with a report browser active, Save, Print and
// Print Preview come on, the simulation commands go off, and Run reads "&Run".
void TMainForm::updateMenus() {
  TSimForm* sim = activeSimForm();
  TActiveChild a;
  a.any = FMdi->currentSubWindow() != nullptr;
  a.simulation = sim != nullptr;
  a.browser = activeBrowser() != nullptr;
  // The batch and model-registry forms are matched against the current sub-window itself; no
  // current window gives false.
  a.batch = qobject_cast<TBatchForm*>(FMdi->currentSubWindow()) != nullptr;
  a.models = qobject_cast<TVModRegistry*>(FMdi->currentSubWindow()) != nullptr;
  // These flags short-circuit on a null sim, so no simulation method is called without an active
  // simulation window.
  a.modelSelected = sim && sim->isModelSelected();
  a.managerScriptShowing = sim && sim->isManagerScriptshowing();
  a.running = sim && sim->SimRunning();
  const TMenuState m = menuState(a);
  // buildMenus must have run first, because the actions that command() returns are used without a
  // null check.
  for (const char* name : {"Save1", "SaveAs1", "btnSave"}) command(name)->setEnabled(m.save);
  command("miExport")->setVisible(m.exportShown);
  command("miCondor")->setVisible(m.condorShown);
  command("Print1")->setEnabled(m.print);
  command("PrintPreview1")->setVisible(m.printPreviewShown);
  for (const char* name : {"Initialise1", "Sequence2"}) command(name)->setEnabled(m.initialise);
  for (const char* name : {"Sequence3", "ViewSDML1", "Statistics1", "miRun"})
    command(name)->setEnabled(m.simulationCommands);
  // Run doubles as Stop: the caption becomes "S&top" while the active simulation runs.
  command("miRun")->setText(QString::fromStdString(m.runCaption));
}

}  // namespace vdn
