#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/widgets/helppages.h"
#include "core/widgets/seqdialog.h"
#include "core/xmlparser.h"
#include "farmsystem/sfimporter.h"
#include "farmsystem/widgets/fschooser.h"
#include "gui/batchwin.h"
#include "gui/browsersettings.h"
#include "gui/comptests.h"
#include "gui/condor.h"
#include "gui/credentials.h"
#include "gui/cwsim.h"
#include "gui/dlgnewmodel.h"
#include "gui/dlgsdml.h"
#include "gui/nvsession.h"
#include "gui/ostraupgrader.h"
#include "gui/palette.h"
#include "gui/progressform.h"
#include "gui/reposwin.h"
#include "gui/simform.h"
#include "gui/simimport.h"
#include "gui/siminit.h"
#include "gui/simreport.h"
#include "gui/simscript.h"
#include "gui/startup.h"
#include "gui/vabout.h"
#include "gui/vmodreg.h"
#include "gui/voptdlg.h"
#include "gui/vtypedlg.h"
#include "gui/widgets/pathdlg.h"
#include "reports/widgets/browser.h"
#include "reports/widgets/dlgchart.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {

namespace {

std::string readFileText(const QString& path, bool* ok) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  *ok = static_cast<bool>(in) || in.eof();
  return ss.str();
}

class TMainResultSources : public TResultSources {
 public:
  TMainResultSources(TMainForm& main, TNVSession& session) : FMain(main), FSession(session) {}
  int visitSimulations(const std::function<void(const TResultSimulation&)>& add) override {
    int count = 0;
    for (QMdiSubWindow* sub : FMain.mdiArea()->subWindowList()) {
      if (auto* form = qobject_cast<TSimForm*>(sub)) {
        if (form->SimRunning()) continue;
        TResultSimulation s;
        s.window = form;
        s.document = &form->simulation();
        s.runs = resultRuns(form->simulation());
        add(s);
        ++count;
      } else if (auto* batch = qobject_cast<TBatchForm*>(sub)) {
        for (int i = 0; i < batch->SimCount(); ++i) {
          if (FMain.GetSimForm(batch->SimFileName(i))) continue;
          try {
            std::unique_ptr<TCWSimulation> doc = batch->batch().CreateSimulation(i);
            if (!doc) continue;
            if (doc->hasMultiDimensions()) doc->buildAnalysis(FSession.MaxSimsInMemory());
            TResultSimulation s;
            s.window = batch;
            s.document = doc.get();
            s.runs = resultRuns(*doc);
            add(s);
          } catch (const std::exception& e) {
            showMessage(e.what(), TMessageKind::Warning);
          }
        }
        count += batch->SimCount();
      }
    }
    return count;
  }
  std::string databasePassword(const std::string& host, const std::string& dbName,
                               const std::string& stored) override {
    return stored == kPasswordMask ? runPassword(TCredentialStore::forUser(), host, dbName)
                                   : stored;
  }
  bool outputDBExists(const std::string& dbName, const std::string& kind) override {
    return vdn::outputDBExists(dbName, kind);
  }

 private:
  TMainForm& FMain;
  TNVSession& FSession;
};

class TSessionResultsSettings : public TResultsSettings {
 public:
  explicit TSessionResultsSettings(TNVSession& session) : FSession(session) {}
  std::vector<std::string> selectedVariables() const override {
    std::vector<std::string> names;
    FSession.readStringList("selected", names);
    return names;
  }
  void saveSelectedVariables(const std::vector<std::string>& names) override {
    FSession.saveStringList("selected", names);
  }
  void windowSize(int& width, int& height, int& treeWidth) const override {
    width = FSession.DlgChrtWidth();
    height = FSession.DlgChrtHeight();
    treeWidth = FSession.DlgChrtTreeWidth();
  }
  void saveWindowSize(int width, int height, int treeWidth) override {
    FSession.setDlgChrtWidth(width);
    FSession.setDlgChrtHeight(height);
    FSession.setDlgChrtTreeWidth(treeWidth);
  }

 private:
  TNVSession& FSession;
};

// The registry's event-ordering dialog, over the main window, run as the window runs its
// other dialogs.
class TMainSequenceEditor : public TSequenceEditor {
 public:
  TMainSequenceEditor(QWidget* parent, const TMainForm::TDialogRunner& run)
      : FParent(parent), FRun(run) {}
  bool editSequence(const std::string& title, TModelList& models, const TModelImageMap* modPaths,
                    const TModelList* defaults) override {
    TSeqForm form(FParent);
    form.editSequence(QString::fromStdString(title), models, modPaths, &FImages, defaults);
    const bool ok = FRun && FRun(form);
    if (!ok) form.reject();  // puts back what the dialog changed
    return ok;
  }

 private:
  QWidget* FParent;
  const TMainForm::TDialogRunner& FRun;
  QList<QIcon> FImages;
};

}  // namespace

TMainForm::TMainForm(TNVSession& session, TModelRegistry& registry, const QStringList& arguments,
                     QWidget* parent)
    : QMainWindow(parent), FSession(session), FRegistry(registry) {
  setWindowTitle("Halvo Verdane");
  setObjectName("MainForm");
  // Every sequencing command (Simulation, Model, the tree, Tools, Install model) shows it.
  FSequenceEditor = std::make_unique<TMainSequenceEditor>(this, FDialogRunner);
  FRegistry.setSequenceEditor(FSequenceEditor.get());
  FMessage = [this](const QString& text) { QMessageBox::information(this, "Verdane", text); };

  FPalette = new TComponentPalette(FRegistry);
  TComponentPalette::THooks hooks;
  hooks.message = [this](const QString& text) { FMessage(text); };
  hooks.ask = [this](const QString& text) { return FAsker(text); };
  hooks.runDialog = [this](QDialog& dialog) { return FDialogRunner(dialog); };
  hooks.inUse = [this](const std::string& compClass) { return libraryInUse(compClass); };
  hooks.changed = [this](bool refreshIndexes) { refreshModelIcons(refreshIndexes); };
  FPalette->setHooks(std::move(hooks));
  FMdi = new QMdiArea;
  // Children larger than the area make it scroll rather than grow the main window.
  FMdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FMdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FReposPanel = new QWidget;
  FReposPanel->setObjectName("pnlRepository");
  FSplitter = new QSplitter(Qt::Vertical);
  FSplitter->addWidget(FMdi);
  FSplitter->addWidget(FReposPanel);
  // The repository panel starts collapsed.
  FSplitter->setSizes({1, 0});
  auto* centre = new QWidget;
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FPalette);
  layout->addWidget(FSplitter, 1);
  setCentralWidget(centre);
  statusBar();

  buildMenus();
  if (!arguments.isEmpty()) FOpenCommand = arguments.front();
  buildPalettes();
  FPalette->setCurrentIndex(startTabIndex(FSession.LastUsedTab(), FPalette->count()));
  FOpenChooser = [this](const QString& title, const QString& start) {
    return QFileDialog::getOpenFileName(
        this, title, start,
        "Verdane Files (*.vds *.cws);;Verdane Batch (*.vdl *.cwb);;Tables (*.tbl);;Graphs (*.tee)");
  };
  FImportChooser = [this](const QString& title, const QString& start) {
    return QFileDialog::getOpenFileName(this, title, start,
                                        "Verdane Files (*.vds);;SDML Files (*.sdml);;Ostra "
                                        "(*.sim);;Sownfield Farm System (*.sffl)");
  };
  FAsker = [this](const QString& text) {
    return QMessageBox::question(this, "Verdane", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  FFolderChooser = [this](const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(this, title, start);
  };
  FDialogRunner = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
  FEditorLauncher = [](const QString& editor, const QString& file, const QString& folder) {
    return QProcess::startDetached(editor, {file}, folder);
  };
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize screenSize = screen ? screen->size() : QSize(1024, 768);
  FBrowserSettings =
      std::make_unique<TSessionBrowserSettings>(FSession, screenSize.width(), screenSize.height());
  FModelSearchFolder = QString::fromStdString(TOSInterface::getAppDir(nullptr));
  connect(FMdi, &QMdiArea::subWindowActivated, this, [this] { updateMenus(); });
  updateMenus();
  restorePlacement();
}

TMainForm::~TMainForm() { FRegistry.setSequenceEditor(nullptr); }

QTabWidget* TMainForm::palette() const { return FPalette; }

QAction* TMainForm::command(const QString& name) const { return findChild<QAction*>(name); }

void TMainForm::SetStatusText(const QString& text) { statusBar()->showMessage(text); }

void TMainForm::buildMenus() {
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
  file->addMenu("&Reopen")->setObjectName("Reopen1");
  add(file, "Save1", "&Save", [this] { saveActive(); });
  add(file, "SaveAs1", "Save &As...", [this] { saveActiveAs(); });
  add(file, "Import1", "&Import...", [this] { importDialog(); });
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
  for (QMenu* m : {file, model, sim})
    connect(m, &QMenu::aboutToShow, this, [this] {
      UpdateMenuHistory();
      updateMenus();
    });

  QMenu* tools = menuBar()->addMenu("&Tools");
  add(tools, "Defaultsequence1", "&Default sequence...",
      [this] { FRegistry.EditDefaultEventOrdering(); });
  add(tools, "Upgradesimulation1", "&Upgrade simulation...", [this] { upgradeSimulation(); });
  add(tools, "Options1", "&Options...", [this] { showOptions(); });

  QMenu* window = menuBar()->addMenu("&Window");
  window->setObjectName("mnuWindow");
  add(window, "Tile1", "&Tile", [this] { tileChildren(); });
  add(window, "Cascade1", "&Cascade", [this] { FMdi->cascadeSubWindows(); });
  add(window, "ArrangeAll1", "&Arrange All", nullptr);
  // The open child windows follow, the active one checked.
  window->addSeparator()->setObjectName("sepWindowList");
  connect(window, &QMenu::aboutToShow, this, [this] { updateWindowMenu(); });

  QMenu* help = menuBar()->addMenu("&Help");
  add(help, "mnuHelpContents", "&Contents", [] { showApplicationHelp(0); });
  add(help, "About1", "&About...", [this] {
    TdlgAbout about(this);
    about.exec();
  });

  FToolBar = addToolBar("Main");
  FToolBar->setObjectName("tbMain");
  const auto button = [this](const QString& name, QStyle::StandardPixmap pixmap,
                             const QString& hint, const std::function<void()>& handler) {
    QAction* a = FToolBar->addAction(style()->standardIcon(pixmap), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  button("btnNew", QStyle::SP_FileIcon, "New simulation", [this] {
    CreateNewSim();
    updateMenus();
  });
  button("btnLoad", QStyle::SP_DialogOpenButton, "Load simulation", [this] { openDialog(); });
  button("btnSave", QStyle::SP_DialogSaveButton, "Save simulation", [this] { saveActive(); });
  button("btChart", QStyle::SP_FileDialogDetailedView, "Simulation Results",
         [this] { showResults(); });
  QAction* repos = button("tbtnRepository", QStyle::SP_DirIcon, "Show/Hide Repository",
                          [this] { showRepository(command("tbtnRepository")->isChecked()); });
  repos->setCheckable(true);
  button("ToolButton7", QStyle::SP_FileDialogInfoView, "Verdane Configuration",
         [this] { showOptions(); });
}

void TMainForm::updateWindowMenu() {
  auto* menu = menuBar()->findChild<QMenu*>("mnuWindow");
  if (!menu) return;
  for (QAction* a : menu->actions())
    if (a->objectName() == "miChildWindow") {
      menu->removeAction(a);
      a->deleteLater();
    }
  const QList<QMdiSubWindow*> children = FMdi->subWindowList();
  QMdiSubWindow* active = FMdi->currentSubWindow();
  for (int i = 0; i < children.size(); ++i) {
    QMdiSubWindow* child = children[i];
    QAction* a = menu->addAction(
        QString::fromStdString(windowMenuCaption(i, child->windowTitle().toStdString())));
    a->setObjectName("miChildWindow");
    a->setCheckable(true);
    a->setChecked(child == active);
    connect(a, &QAction::triggered, this, [this, child] {
      if (FMdi->subWindowList().contains(child)) FMdi->setActiveSubWindow(child);
    });
  }
}

void TMainForm::tileChildren() {
  // Tiled inside the area as it is; a child that cannot be that small overlaps and the area
  // scrolls, the main window keeps its size.
  const QSize area = FMdi->viewport()->size();
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* w : FMdi->subWindowList())
    if (w->isVisible() && !w->isMinimized()) shown << w;
  std::vector<TSize> least;
  for (QMdiSubWindow* child : shown) {
    const QSize l = child->minimumSizeHint().expandedTo(child->minimumSize());
    least.push_back({l.width(), l.height()});
  }
  const std::vector<TRect> tiles = tileRects(area.width(), area.height(), least);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    QMdiSubWindow* child = shown[static_cast<qsizetype>(i)];
    if (child->isMaximized()) child->showNormal();
    child->setGeometry(tiles[i].x, tiles[i].y, tiles[i].width, tiles[i].height);
  }
}

namespace {

class THookModelAsker : public TModelAsker {
 public:
  explicit THookModelAsker(TMainForm::TModelQuestionHook hook) : FHook(std::move(hook)) {}
  TModelAnswer ask(const std::string& message, TModelQuestion buttons) override {
    return FHook(message, buttons);
  }

 private:
  TMainForm::TModelQuestionHook FHook;
};

}  // namespace

void TMainForm::checkPaletteLibraries() {
  TModelQuestionHook hook = FModelAsker;
  if (!hook)
    hook = [this](const std::string& message, TModelQuestion buttons) {
      QMessageBox::StandardButtons offered = QMessageBox::Yes | QMessageBox::No;
      if (buttons == TModelQuestion::YesNoToAll)
        offered |= QMessageBox::NoToAll | QMessageBox::YesToAll;
      switch (QMessageBox::question(this, "Verdane", QString::fromStdString(message), offered)) {
        case QMessageBox::Yes:
          return TModelAnswer::Yes;
        case QMessageBox::NoToAll:
          return TModelAnswer::NoToAll;
        case QMessageBox::YesToAll:
          return TModelAnswer::YesToAll;
        default:
          return TModelAnswer::No;
      }
    };
  THookModelAsker asker([&hook](const std::string& message, TModelQuestion buttons) {
    // An entry with no date of its own (the machine-wide settings carry placeholders) is no
    // change anybody made: it stays as it is, without a question.
    if (libraryQuestionNeedsNoAnswer(message)) return TModelAnswer::No;
    return hook(message, buttons);
  });
  TDXLDescriber engineDescriber;
  FRegistry.setAsker(&asker);
  FRegistry.setDescriber(FDescriber ? FDescriber : &engineDescriber);
  try {
    for (const std::string& palette : FRegistry.getAllPalettes())
      FRegistry.getAllModels(palette, true);
  } catch (const std::exception& e) {
    FMessage(QString::fromStdString(e.what()));
  }
  FRegistry.setAsker(nullptr);
  FRegistry.setDescriber(nullptr);
  const int tab = FPalette->currentIndex();
  buildPalettes();
  FPalette->setCurrentIndex(std::clamp(tab, 0, std::max(0, FPalette->count() - 1)));
}

void TMainForm::buildPalettes() { FPalette->buildPalettes(); }

void TMainForm::refreshModelIcons(bool refreshIndexes) {
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub)) form->updateModelIcons(refreshIndexes);
}

bool TMainForm::libraryInUse(const std::string& compClass) const {
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub)) {
      TArrDXLComp all;
      form->simulation().getAllComps(all);
      for (TDXLComponent* comp : all)
        if (comp && sameTextIgnoringCase(comp->CompClass(), compClass)) return true;
    }
  return false;
}

void TMainForm::restorePlacement() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  const TWindowPlacement p = FSession.RestorePlacement("MainForm", area.width(), area.height());
  // A placement from a larger screen is pulled back onto this one.
  const TRect at = placementOnScreen(p.left, p.top, p.right, p.bottom,
                                     {area.x(), area.y(), area.width(), area.height()});
  resize(at.width, at.height);
  move(at.x, at.y);
  if (p.showCmd == 3) setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::newFile() {
  TdlgNewFileType dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  if (dlg.GetNewTypeExt() == "VDL")
    openBatchWindow(FMdi, QString(), &FSession);
  else
    CreateNewSim();
  updateMenus();
}

void TMainForm::showOptions() {
  TOptionDlg dlg(FSession, this);
  dlg.load();
  if (!FDialogRunner(dlg)) return;
  // The init columns shown follow the options at once.
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub); form && form->initPage()) {
      form->initPage()->setInitColumnView();
      form->initPage()->refreshInitView();
    }
}

void TMainForm::viewModels() {
  QStringList names;
  for (int i = 0; i < FPalette->count(); ++i) names << FPalette->tabText(i).remove('&');
  auto* window = new TVModRegistry(FRegistry);
  window->setAttribute(Qt::WA_DeleteOnClose);
  FMdi->addSubWindow(window);
  window->init(names, std::max(0, FPalette->currentIndex()));
  window->show();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShown) return;
  FShown = true;
  // The repository panel as it was left, once the window has its size.
  if (const int height = FSession.ReposWinHeight(); height > 0) {
    command("tbtnRepository")->setChecked(true);
    QTimer::singleShot(0, this, [this, height] { showRepository(true, height); });
  }
  // A file named on the command line opens as one chosen in File > Open, its errors said alike.
  if (FOpenCommand.size() > 1) openFile(FOpenCommand);
}

void TMainForm::endOnSignal() {
  FEnding = true;
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    auto* form = qobject_cast<TSimForm*>(w);
    if (!form) continue;
    // Nobody is there to answer; an unsaved document is left as it is on disk.
    form->setAsker([](const QString&) { return int(QMessageBox::No); });
    if (form->SimRunning()) form->stopRun();
  }
  close();
  // Also leaves the loop of a box or dialog that is open; a box opened later returns at once.
  QCoreApplication::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Every question comes before anything closes: a Cancel (or a run going, or a cancelled
  // save) keeps every window, report and results window as it was.
  std::vector<std::pair<TSimForm*, int>> answers;
  std::vector<TBatchForm*> batches;
  const auto keepOpen = [&] {
    for (auto& a : answers) a.first->cancelClose();
    for (TBatchForm* b : batches) b->cancelClose();
    event->ignore();
  };
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    if (auto* sim = qobject_cast<TSimForm*>(w)) {
      const int answer = sim->askClose();
      if (answer == QMessageBox::Cancel) return keepOpen();
      answers.emplace_back(sim, answer);
    } else if (auto* batch = qobject_cast<TBatchForm*>(w)) {
      if (!batch->queryClose()) return keepOpen();
      batches.push_back(batch);
    }
  }
  // A changed repository is saved, dropped or keeps the program open, as its question says.
  if (FRepository && !FEnding && !FRepository->queryClose()) return keepOpen();
  for (auto& [sim, answer] : answers)
    if (!sim->settleClose(answer)) return keepOpen();
  FMdi->closeAllSubWindows();
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    if (qobject_cast<TSimForm*>(w)) return keepOpen();
  }
  FSession.setLastUsedTab(std::max(0, FPalette->currentIndex()));
  const QList<int> sizes = FSplitter->sizes();
  FSession.setReposWinHeight(sizes.size() > 1 ? sizes[1] : 0);
  TWindowPlacement p;
  p.left = x();
  p.top = y();
  p.right = x() + width();
  p.bottom = y() + height();
  p.showCmd = isMaximized() ? 3 : 1;
  FSession.SavePlacement("MainForm", p);
  event->accept();
}

void TMainForm::showRepository(bool open, int panelHeight) {
  if (open && !FRepository) {
    FRepository = new TVRepository(FSession, FReposPanel);
    FRepository->setComponentIcon([this](const std::string& library) {
      return FPalette->images().value(FPalette->addComponentIcon(library, {}, {}));
    });
    auto* layout = new QVBoxLayout(FReposPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FRepository);
    FRepository->OpenRepository();
  }
  const int total = FSplitter->height() > 0 ? FSplitter->height() : height();
  const int panel = panelHeight > 0 ? std::min(panelHeight, 3 * total / 4) : total / 4;
  FSplitter->setSizes(open ? QList<int>{std::max(1, total - panel), panel} : QList<int>{1, 0});
}

void TMainForm::importDialog() {
  const QString file = FImportChooser("Import a simulation from another computer",
                                      QString::fromStdString(FSession.WorkingPath()));
  if (file.isEmpty()) return;
  if (!QFileInfo(file).isFile()) {
    FMessage("Cannot open file\r\n" + file + "\r\n\r\nFile does not exist");
    return;
  }
  importFile(file);
}

TSimForm* TMainForm::importFarmSystemFile(const QString& file) {
  TSimForm* form = newSimForm();
  form->setWindowTitle("Untitled-" + QString::number(FMdi->subWindowList().size()));
  TDialogFarmSystemChooser chooser(this);
  TSownfieldImporter importer;
  TImportReport report;
  TCWSimulation imported;
  imported.setProgramDir(form->simulation().programDir());
  imported.setName(form->simulation().Name());
  try {
    importer.importFromSownfield(FRegistry, imported, file.toStdString(), chooser, &report);
  } catch (const std::exception& e) {
    form->close();
    FMessage(QString::fromStdString(e.what()));
    return nullptr;
  }
  if (report.cancelled) {
    form->close();
    return nullptr;
  }
  form->LoadFromSimulation(imported);
  FMdi->setActiveSubWindow(form);
  form->show();
  const std::string text = importReportText(report);
  if (!text.empty()) FMessage(QString::fromStdString(text));
  updateMenus();
  return form;
}

void TMainForm::prepareCondor() {
  auto* form = qobject_cast<TSimForm*>(FMdi->activeSubWindow());
  if (!form) {
    FMessage("Open the simulation to prepare for Condor first.");
    return;
  }
  if (!form->prepareForRun()) return;
  prepareCondorJob(this, form->simulation(), form->SaveFileName(), FSession);
}

// -- simulation windows -------------------------------------------------------------------------

TSimForm* TMainForm::newSimForm() {
  auto* form = new TSimForm(FRegistry, FSession);
  form->setMessage([this](const QString& text) { FMessage(text); });
  if (FSaveChooser) form->setSaveChooser(FSaveChooser);
  form->setCapture(FCapture);
  form->setResultOpener([this, form](const QString& what) { openResult(form, what); });
  form->setResultsButton([this](bool enabled) {
    command("btChart")->setEnabled(enabled);
    updateMenus();
  });
  form->setEditorLauncher(FEditorLauncher);
  if (FSaveChooser) form->setHDFChooser(FSaveChooser);
  form->setModelHelp([this](const QString& library) { showModelHelp(library, 0, FMessage); });
  form->setModelIcons(
      &FPalette->images(), &FPalette->iconMap(),
      [this](const std::string& path, const std::string& context, const std::string& name) {
        return FPalette->addComponentIcon(path, context, name);
      });
  FMdi->addSubWindow(form);
  connect(form, &QObject::destroyed, this,
          [this] { QTimer::singleShot(0, this, [this] { updateMenus(); }); });
  return form;
}

TSimForm* TMainForm::CreateNewSim() {
  TSimForm* form = newSimForm();
  form->addDefaultModels();
  form->setWindowTitle("Untitled-" + QString::number(FMdi->subWindowList().size()));
  form->show();
  FMdi->setActiveSubWindow(form);
  return form;
}

TSimForm* TMainForm::activeSimForm() const {
  return qobject_cast<TSimForm*>(FMdi->currentSubWindow());
}

TSimForm* TMainForm::GetSimForm(const QString& fileName) const {
  const QString wanted = QFileInfo(fileName).absoluteFilePath();
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    auto* form = qobject_cast<TSimForm*>(w);
    if (form && !form->SaveFileName().isEmpty() &&
        QFileInfo(form->SaveFileName()).absoluteFilePath().compare(wanted, Qt::CaseInsensitive) ==
            0)
      return form;
  }
  return nullptr;
}

TSimForm* TMainForm::Open(const QString& fileName) {
  if (TSimForm* open = GetSimForm(fileName)) {
    FMdi->setActiveSubWindow(open);
    open->raise();
    return open;
  }
  TSimForm* form = newSimForm();
  form->show();
  FToolBar->setEnabled(false);
  const bool loaded = form->LoadSim(fileName);
  FToolBar->setEnabled(true);
  if (!loaded) {
    // Refused: the window goes without a question and the history is not touched.
    FMdi->removeSubWindow(form);
    form->deleteLater();
    return nullptr;
  }
  FSession.AddHistory(QFileInfo(fileName).absoluteFilePath().toStdString());
  FMdi->setActiveSubWindow(form);
  updateMenus();
  return form;
}

void TMainForm::openFile(const QString& fileName) {
  // What keeps a file from opening is said, never passed over.
  const std::string path = fileName.toStdString();
  if (const std::string why = cannotOpenReason(path); !why.empty()) {
    FMessage(QString::fromLocal8Bit(cannotOpenText(path, why)));
    return;
  }
  switch (openKindForFile(path)) {
    case TOpenKind::Document:
      Open(fileName);
      break;
    case TOpenKind::Batch:
      openBatchWindow(FMdi, fileName, &FSession);
      break;
    case TOpenKind::FarmSystem:
      importFarmSystemFile(fileName);
      break;
    case TOpenKind::Script:
      importFile(fileName);
      break;
    case TOpenKind::Unknown:
      FMessage(QString::fromLocal8Bit(cannotOpenText(path, kNotADocumentText)));
      break;
  }
  updateMenus();
}

void TMainForm::openDialog() {
  const QString file =
      FOpenChooser("Open an Verdane file", QString::fromStdString(FSession.WorkingPath()));
  if (!file.isEmpty()) openFile(file);
}

void TMainForm::UpdateMenuHistory() {
  auto* reopen = findChild<QMenu*>("Reopen1");
  if (!reopen) return;
  reopen->clear();
  int n = 0;
  for (const std::string& entry : FSession.GetHistoryList()) {
    const QString file = QString::fromStdString(entry);
    QAction* a = reopen->addAction(QString::number(++n) + " " + file);
    a->setObjectName("Reopen" + QString::number(n));
    connect(a, &QAction::triggered, this, [this, file] { openFile(file); });
  }
}

void TMainForm::updateMenus() {
  TSimForm* sim = activeSimForm();
  TActiveChild a;
  a.any = FMdi->currentSubWindow() != nullptr;
  a.simulation = sim != nullptr;
  a.browser = activeBrowser() != nullptr;
  a.batch = qobject_cast<TBatchForm*>(FMdi->currentSubWindow()) != nullptr;
  a.modelSelected = sim && sim->isModelSelected();
  a.managerScriptShowing = sim && sim->isManagerScriptshowing();
  a.running = sim && sim->SimRunning();
  const TMenuState m = menuState(a);
  for (const char* name : {"Save1", "SaveAs1", "btnSave"}) command(name)->setEnabled(m.save);
  command("miExport")->setVisible(m.exportShown);
  command("miCondor")->setVisible(m.condorShown);
  command("Print1")->setEnabled(m.print);
  command("PrintPreview1")->setVisible(m.printPreviewShown);
  for (const char* name : {"Initialise1", "Sequence2"}) command(name)->setEnabled(m.initialise);
  for (const char* name : {"Sequence3", "ViewSDML1", "Statistics1", "miRun"})
    command(name)->setEnabled(m.simulationCommands);
  command("miRun")->setText(QString::fromStdString(m.runCaption));
}

void TMainForm::saveActive() {
  if (TfrmBrowser* browser = activeBrowser()) {
    browser->SaveAs();
    return;
  }
  if (auto* batch = qobject_cast<TBatchForm*>(FMdi->currentSubWindow())) {
    // A list never saved asks for its name.
    if (batch->SaveFileList(QString::fromStdString(batch->batch().FileName())) &&
        !batch->batch().FileName().empty())
      FSession.AddHistory(batch->batch().FileName());
    return;
  }
  TSimForm* sim = activeSimForm();
  if (!sim) return;
  const QString file = sim->SaveFileName();
  if (QFileInfo(file).suffix().toLower() == "sdml") {
    // The SDML text goes back to its file; the window keeps its name.
    QString error;
    if (!sim->exportSDML(file, &error)) {
      if (!error.isEmpty()) FMessage(error);
      return;
    }
  } else if (sim->SaveXML() != 1) {
    return;
  }
  FSession.AddHistory(sim->SaveFileName().toStdString());
}

void TMainForm::saveActiveAs() {
  if (TfrmBrowser* browser = activeBrowser()) {
    browser->SaveAs();
    return;
  }
  if (auto* batch = qobject_cast<TBatchForm*>(FMdi->currentSubWindow())) {
    if (batch->SaveAs()) FSession.AddHistory(batch->batch().FileName());
    return;
  }
  TSimForm* sim = activeSimForm();
  if (sim && sim->SaveAs()) FSession.AddHistory(sim->SaveFileName().toStdString());
}

void TMainForm::runActive() {
  if (TSimForm* sim = activeSimForm()) sim->startRun(false);
  updateMenus();
}

// -- imports --------------------------------------------------------------------------------

void TMainForm::resolveScriptPaths(TPathList& paths, const QString& importFolder) {
  TResolveEnv env;
  env.programFolder = TOSInterface::getAppDir(nullptr);
  env.importFolder = QFileInfo(importFolder).absoluteFilePath().toStdString();
  env.libraries = [this]() -> const TModelList& { return FRegistry.getAllModels(); };
  env.installModel = [this](const std::string& library, const std::string& context) {
    return installModel(QString::fromStdString(FSession.getDefaultTab()),
                        QString::fromStdString(library), QString::fromStdString(context));
  };
  vdn::resolveScriptPaths(paths, env);
}

bool TMainForm::checkScriptPaths(std::string& text, const QString& importFolder) {
  TPathList paths;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TScriptTool().findUniqueScriptPaths(text, paths);
    resolveScriptPaths(paths, importFolder);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    FMessage(QString::fromUtf8(e.what()));
    return false;
  }
  QApplication::restoreOverrideCursor();
  TfrmBatchPaths dialog(this);
  dialog.init(paths, nullptr, false, false, false);
  if (dialog.ShownPaths() > 0) {
    dialog.setInstructions(
        "To ensure that you can run this simulation you need to ensure that the following "
        "paths are valid.");
    if (!FDialogRunner(dialog)) return false;
    dialog.getPathList(paths);
  }
  text = TScriptTool().modifyScriptPaths(text, paths);
  return true;
}

void TMainForm::importFile(const QString& fileName) {
  const QString ext = QFileInfo(fileName).suffix().toLower();
  const QString folder = QFileInfo(fileName).absolutePath();
  if (ext == "sffl") {
    importFarmSystemFile(fileName);
    updateMenus();
    return;
  }
  if (ext != "vds" && ext != "sdml" && ext != "sim") return;
  if (ext == "vds" && !TSimForm::isXMLFile(fileName)) {
    FMessage("This file does not appear to be a Verdane file");
    return;
  }
  QString ostra = QString::fromStdString(FSession.OstraPath());
  if (ext == "sim") {
    const QString chosen = FFolderChooser("Select folder in which Ostra is installed", ostra);
    if (!chosen.isEmpty()) {
      ostra = chosen;
      FSession.setOstraPath(ostra.toStdString());
    }
  }
  bool readOk = false;
  std::string text = readFileText(fileName, &readOk);
  if (!readOk) {
    FMessage("Cannot read " + fileName);
    return;
  }
  if (ext == "sim" && QFileInfo(ostra).isDir()) text = ostraScriptText(text, ostra.toStdString());
  FToolBar->setEnabled(false);
  const bool checked = checkScriptPaths(text, folder);
  FToolBar->setEnabled(true);
  if (!checked) return;
  TSimForm* form = newSimForm();
  form->show();
  const bool loaded = ext == "vds" ? form->LoadXML(text, fileName) : form->LoadSDML(text, fileName);
  if (!loaded) {
    FMdi->removeSubWindow(form);
    form->deleteLater();
    return;
  }
  FMdi->setActiveSubWindow(form);
  updateMenus();
}

bool TMainForm::installModel(const QString& tabName, const QString& modelPath,
                             const QString& contextPath) {
  TfrmNewModel dialog(this);
  QStringList tabs;
  for (int i = 0; i < FPalette->count(); ++i) tabs << FPalette->tabText(i).remove('&');
  dialog.setDefaultPath(FModelSearchFolder);
  dialog.setTabName(tabName);
  dialog.init(tabs, modelPath, contextPath);
  if (!FDialogRunner(dialog)) return false;
  const std::string library = dialog.ModelFile().toStdString();
  const std::string context = dialog.ContextFile().toStdString();
  const std::string tab =
      dialog.TabName().isEmpty() ? tabName.toStdString() : dialog.TabName().toStdString();
  try {
    if (!context.empty() && QFileInfo(dialog.ContextFile()).suffix().toLower() == "ctx") {
      bool ok = false;
      const std::string ctxText = readFileText(dialog.ContextFile(), &ok);
      TXMLParser doc(ctxText);
      if (ok && doc.parseOK() && TXMLParser::getNodeName(doc.rootNode()) == "component" &&
          !isSameFile(TXMLParser::getAttrValue(doc.rootNode(), "executable"), library)) {
        TXMLParser::setAttrValue(doc.rootNode(), "executable", library);
        std::ofstream(context, std::ios::binary | std::ios::trunc)
            << TXMLParser::getNodeCode(doc.documentNode());
      }
    }
    if (QFileInfo(dialog.ModelFile()).isFile())
      FModelSearchFolder = QFileInfo(dialog.ModelFile()).absolutePath();
    TDXLDescriber engineDescriber;
    TModelDescriber& describer = FDescriber ? *FDescriber : engineDescriber;
    std::unique_ptr<TModelComponent> proxy = describer.describe(library, context);
    if (TModelInfo* there =
            lookupModel(FRegistry.getAllModels(), proxy->Executable(), proxy->ContextFile())) {
      QApplication::beep();
      FMessage(QString::fromStdString(
          asciiUpperCase(QFileInfo(dialog.ModelFile()).fileName().toStdString()) +
          " already exists on the " + asciiUpperCase(there->Palette) + " tab!"));
      return false;
    }
    TModelInfo info;
    info.Name = proxy->CompClass();
    info.Palette = tab;
    info.Path = proxy->Executable();
    info.Context = proxy->ContextFile();
    info.IconLoc = dialog.IconPath().toStdString();
    info.Version = proxy->Version();
    info.Author = proxy->Author();
    info.Index = 1;
    info.Date = standardFileAge(library);
    FRegistry.registerModel(info);
    if (!FRegistry.EditEventOrdering(*proxy, tab)) {
      FRegistry.removeModel(tab, info.Name);
      return false;
    }
  } catch (const std::exception&) {
    QApplication::beep();
    FMessage(QString::fromStdString(asciiUpperCase(library)) +
             " cannot be loaded as an Verdane model!");
    return false;
  }
  buildPalettes();
  int at = 0;
  for (int i = 0; i < FPalette->count(); ++i)
    if (FPalette->tabText(i).remove('&').compare(QString::fromStdString(tab),
                                                 Qt::CaseInsensitive) == 0)
      at = i;
  FPalette->setCurrentIndex(at);
  return true;
}

// -- export, SDML and statistics ------------------------------------------------------------

QString TMainForm::askSaveFile(const QString& title, const QString& start, const QString& filter,
                               const QString& defaultExt) {
  QString chosen = FSaveChooser ? FSaveChooser(title, start)
                                : QFileDialog::getSaveFileName(this, title, start, filter);
  if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty()) chosen += defaultExt;
  return chosen;
}

void TMainForm::exportActive() {
  TSimForm* sim = activeSimForm();
  if (!sim || !sim->prepareForRun()) return;
  const QString start = sim->SaveFileName().isEmpty()
                            ? QString::fromStdString(FSession.WorkingPath())
                            : sim->SaveFileName();
  const QString target =
      askSaveFile("Save Simulation", start, "Verdane files (*.vds);;SDML Script (*.sdml)", ".vds");
  if (target.isEmpty()) return;
  if (QFileInfo(target).suffix() == "sdml") {
    QString error;
    if (!sim->exportSDML(target, &error) && !error.isEmpty()) FMessage(error);
    return;
  }
  const std::string text = sim->simulation().simulationToXML(true);
  TExportPlan plan;
  try {
    const TPathList entries = exportEntries(
        text, [this](const std::string& library) { return FRegistry.getContextFile(library); });
    plan = planExportCopies(entries, QFileInfo(target).absolutePath().toStdString(),
                            QFileInfo(target).absoluteFilePath().toStdString(),
                            sim->SaveFileName().toStdString());
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
    return;
  }
  if (!plan.clashes.empty()) {
    FMessage(QString::fromStdString(clashMessage(plan)));
    return;
  }
  if (!plan.existing.empty() && !FAsker(QString::fromStdString(replaceQuestion(plan)))) return;
  std::string error;
  if (!copyExportFiles(plan, &error)) {
    FMessage(QString::fromStdString(error));
    return;
  }
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.flush())
    FMessage("Cannot write " + target + ": " + out.errorString());
}

void TMainForm::viewSDML() {
  TSimForm* sim = activeSimForm();
  if (!sim || !sim->prepareForRun()) return;
  const std::string text = sim->simulation().writeToSDML(true, true, true);
  std::string folder, file;
  try {
    // A folder of its own: the file name is fixed, and no other user can place it first.
    folder = makePrivateTempSubfolder("sdml-");
    file = folder + "verdane_sdml_temp_file.sdml";
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
    return;
  }
  if (!writeNewPrivateFile(file, text)) {
    FMessage("Cannot write " + QString::fromStdString(file));
    return;
  }
  const QString editor = QString::fromStdString(FSession.getTextEditor());
  if (!editor.isEmpty()) {
    // The file stays for the editor; the private folder goes when the program ends.
    if (!FEditorLauncher(editor, QString::fromStdString(file), QString::fromStdString(folder)))
      FMessage("Cannot start the text editor " + editor);
    return;
  }
  {
    TfrmSDML dialog(this);
    dialog.init(QString::fromStdString(file));
    dialog.setWindowTitle(QString::fromStdString(sim->simulation().Name()));
    FDialogRunner(dialog);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void TMainForm::showStatistics() {
  TSimForm* sim = activeSimForm();
  if (!sim || !sim->prepareForRun()) return;
  std::vector<std::string> descr;
  sim->simulation().getSimulationStats(descr, sim->SaveFileName().toStdString());
  QStringList lines;
  for (const std::string& l : descr) lines << QString::fromStdString(l);
  TfrmSDML dialog(this);
  dialog.initMemo(lines);
  dialog.setWindowTitle(QString::fromStdString(sim->simulation().Name()));
  FDialogRunner(dialog);
}

// -- results and report browsers ------------------------------------------------------------

void TMainForm::openResult(TSimForm* form, const QString& what) {
  if (!form || what.isEmpty() || what == "Nothing") return;
  if (what == "Simulation results") {
    if (QAction* results = command("btChart")) results->trigger();
    return;
  }
  TCWSimulation& doc = form->simulation();
  const TReportPlanText* plan = nullptr;
  for (int i = 0; i < doc.reportCount(); ++i)
    if (QString::fromStdString(doc.getReport(i)->Name) == what) plan = doc.getReport(i);
  TAnalysisReportHooks hooks;
  hooks.message = [this](const std::string& text) { FMessage(QString::fromStdString(text)); };
  hooks.askYesNo = [this](const std::string& text) { return FAsker(QString::fromStdString(text)); };
  hooks.beep = [] { QApplication::beep(); };
  // The document holds a mask; the report reads with the user's stored password.
  hooks.password = [](const std::string& host, const std::string& database,
                      const std::string& password) {
    return password == kPasswordMask ? runPassword(TCredentialStore::forUser(), host, database)
                                     : password;
  };
  hooks.show = [this](const std::string& file, const std::vector<std::string>& manifest,
                      const std::string& title) {
    openReportBrowser(file, manifest, "Analysis", QString::fromStdString(title));
  };
  QApplication::setOverrideCursor(Qt::WaitCursor);
  showAnalysisReport(doc, plan, firstOutputComponent(doc), FSession.MaxSimsInMemory(), hooks);
  QApplication::restoreOverrideCursor();
}

void TMainForm::showResults() {
  QMdiSubWindow* active = FMdi->currentSubWindow();
  if (!qobject_cast<TSimForm*>(active) && !qobject_cast<TBatchForm*>(active)) return;
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (qobject_cast<TDlgChart*>(sub)) sub->close();
  QStringList changed;
  for (QMdiSubWindow* sub : FMdi->subWindowList())
    if (auto* form = qobject_cast<TSimForm*>(sub); form && !form->runMatchesSim())
      changed << form->windowTitle();
  if (!changed.isEmpty() &&
      !FAsker("You have changed the settings for " + changed.join("\r") + "\r" +
              "and the results will not match the current input values." + "\r" + "\r" +
              "Do you want to continue to show the results?"))
    return;
  if (!FResultSources) FResultSources = std::make_unique<TMainResultSources>(*this, FSession);
  if (!FResultsSettings) FResultsSettings = std::make_unique<TSessionResultsSettings>(FSession);
  auto* dlg = new TDlgChart(*FResultSources, FResultsSettings.get());
  // The palette's images and icon map, as every window shows them.
  dlg->ModelNames = FPalette->iconMap();
  dlg->appendComponentIcons(FPalette->images());
  dlg->setBrowserOpener([this](const std::string& file, const std::vector<std::string>& manifest) {
    return openReportBrowser(file, manifest, "Results", "Verdane results");
  });
  FMdi->addSubWindow(dlg);
  if (dlg->BuildOutputList() == 0) {
    dlg->close();
    return;
  }
  dlg->show();
  dlg->ExpandTree();
  FMdi->setActiveSubWindow(dlg);
}

TfrmBrowser* TMainForm::openReportBrowser(const std::string& file,
                                          const std::vector<std::string>& manifest,
                                          const std::string& reportType, const QString& title) {
  auto* browser = new TfrmBrowser;
  browser->setSettings(FBrowserSettings.get());
  if (FSaveChooser)
    browser->setSaveChooser([this] { return FSaveChooser("Save the report", QString()); });
  if (FPrintDialog) browser->setPrintDialog(FPrintDialog);
  if (FPreviewDialog) browser->setPreviewDialog(FPreviewDialog);
  FMdi->addSubWindow(browser);
  browser->init(file, reportType, manifest);
  browser->setWindowTitle(title);
  browser->show();
  FMdi->setActiveSubWindow(browser);
  connect(browser, &QObject::destroyed, this,
          [this] { QTimer::singleShot(0, this, [this] { updateMenus(); }); });
  updateMenus();
  return browser;
}

TfrmBrowser* TMainForm::activeBrowser() const {
  return qobject_cast<TfrmBrowser*>(FMdi->currentSubWindow());
}

void TMainForm::upgradeSimulation() {
  if (!FAsker("To upgrade Ostra components in a simulation it is important to upgrade all that "
              "are contained in it to the same generation of Ostra. \r\n\r\nThis means you will "
              "need to have all the new versions installed in the Verdane component "
              "palette.\r\n\r\nContinue?"))
    return;
  const QString file =
      FOpenChooser("Upgrade a simulation file", QString::fromStdString(FSession.WorkingPath()));
  if (file.isEmpty()) return;
  const std::string backup = TOstraUpgrader::CalcBackupFilename(file.toStdString());
  bool changed = false;
  try {
    TOstraUpgrader upgrader;
    TProgressForm progress(this);
    upgrader.setProgress([&progress](const std::string& message, int percent) {
      if (percent < 0) {
        progress.hide();
        return;
      }
      progress.SetMsg(QString::fromStdString(message));
      progress.setProgress(percent);
      progress.show();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    changed = upgrader.UpgradeComps(file.toStdString());
  } catch (const std::exception& e) {
    FMessage(QString::fromStdString(e.what()));
    return;
  }
  if (!changed) {
    FMessage("No upgrades where required.");
    return;
  }
  if (FAsker("The simulation has been upgraded and a backup copy stored as \r\n\r\n" +
             QString::fromStdString(backup) + "\r\n\r\n" +
             "Do you want to open the upgraded simulation now?"))
    openFile(file);
}

void TMainForm::printActive() {
  if (TfrmBrowser* browser = activeBrowser()) {
    browser->Print();
    return;
  }
  // A simulation window prints its management script while that page shows.
  if (auto* sim = qobject_cast<TSimForm*>(FMdi->currentSubWindow());
      sim && sim->isManagerScriptshowing())
    if (auto* script = qobject_cast<TSimScriptPage*>(sim->page("managerTab")))
      script->printManagerScript();
}

void TMainForm::printPreviewActive() {
  if (TfrmBrowser* browser = activeBrowser()) browser->PrintPreview();
}

}  // namespace vdn
