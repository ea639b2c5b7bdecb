#include "gui/mainfrm.h"

#include "core/modelreg.h"
#include "core/widgets/helppages.h"
#include "farmsystem/sfimporter.h"
#include "farmsystem/widgets/fschooser.h"
#include "gui/batchwin.h"
#include "gui/condor.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/reposwin.h"
#include "gui/simform.h"
#include "gui/startup.h"
#include "gui/vabout.h"
#include "gui/vmodreg.h"
#include "gui/voptdlg.h"
#include "gui/vtypedlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vdn {

namespace {

// The icon of a library: its registered icon file when there is one and it reads, else the
// application's icon. "file::index" picks an image of a multi-image file.
QIcon libraryIcon(const TModelInfo& model) {
  QString file = QString::fromStdString(model.IconLoc);
  const int at = file.lastIndexOf("::");
  if (at >= 0) file = file.left(at);
  if (!file.isEmpty() && QFileInfo::exists(file)) {
    QIcon icon(file);
    if (!icon.isNull()) return icon;
  }
  return QApplication::windowIcon().isNull() ? qApp->style()->standardIcon(QStyle::SP_FileIcon)
                                             : QApplication::windowIcon();
}

}  // namespace

TMainForm::TMainForm(TNVSession& session, TModelRegistry& registry, const QStringList& arguments,
                     QWidget* parent)
    : QMainWindow(parent), FSession(session), FRegistry(registry) {
  setWindowTitle("Halvo Verdane");
  setObjectName("MainForm");
  FMessage = [this](const QString& text) { QMessageBox::information(this, "Verdane", text); };

  FPalette = new QTabWidget;
  FPalette->setObjectName("tabPalette");
  FMdi = new QMdiArea;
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
                                        "Farm systems (*.sffl);;Simulations (*.sdml *.sim)");
  };
  connect(FMdi, &QMdiArea::subWindowActivated, this, [this] { updateMenus(); });
  updateMenus();
  resize(900, 640);
}

TMainForm::~TMainForm() = default;

QAction* TMainForm::command(const QString& name) const { return findChild<QAction*>(name); }

void TMainForm::SetStatusText(const QString& text) { statusBar()->showMessage(text); }

void TMainForm::notAvailable(const QString& what) { FMessage(what + " is not available yet."); }

void TMainForm::buildMenus() {
  const auto add = [this](QMenu* menu, const QString& name, const QString& text,
                          const std::function<void()>& handler) {
    QAction* a = menu->addAction(text);
    a->setObjectName(name);
    if (handler) connect(a, &QAction::triggered, this, handler);
    return a;
  };
  const auto later = [this](const QString& what) { return [this, what] { notAvailable(what); }; };

  QMenu* file = menuBar()->addMenu("&File");
  add(file, "New1", "&New", [this] { newFile(); });
  add(file, "Open1", "&Open...", [this] { openDialog(); });
  file->addMenu("&Reopen")->setObjectName("Reopen1");
  add(file, "Save1", "&Save", [this] { saveActive(); });
  add(file, "SaveAs1", "Save &As...", [this] { saveActiveAs(); });
  add(file, "Import1", "&Import...", [this] { importDialog(); });
  add(file, "miExport", "&Export...", later("Exporting"))->setVisible(false);
  add(file, "miCondor", "Prepare for &Condor...", [this] { prepareCondor(); })->setVisible(false);
  add(file, "Print1", "&Print...", nullptr)->setEnabled(false);
  add(file, "PrintPreview1", "Print Pre&view", nullptr)->setVisible(false);
  file->addSeparator();
  add(file, "Exit1", "E&xit", [this] { close(); });

  QMenu* model = menuBar()->addMenu("&Model");
  add(model, "Initialise1", "&Initialise", nullptr)->setEnabled(false);
  add(model, "Sequence2", "&Sequence", nullptr)->setEnabled(false);
  add(model, "InstallModel1", "Install &Model", later("Installing a model"));
  add(model, "viewModMnuItem", "&View Models", [this] { viewModels(); });

  QMenu* sim = menuBar()->addMenu("&Simulation");
  add(sim, "Sequence3", "&Sequence", later("The event sequence"))->setEnabled(false);
  add(sim, "miRun", "&Run", [this] { runActive(); })->setEnabled(false);
  add(sim, "ViewSDML1", "View &SDML", later("Viewing the SDML"))->setEnabled(false);
  add(sim, "Statistics1", "S&tatistics", later("The statistics"))->setEnabled(false);
  for (QMenu* m : {file, model, sim})
    connect(m, &QMenu::aboutToShow, this, [this] {
      UpdateMenuHistory();
      updateMenus();
    });

  QMenu* tools = menuBar()->addMenu("&Tools");
  add(tools, "Defaultsequence1", "&Default sequence...",
      [this] { FRegistry.EditDefaultEventOrdering(); });
  add(tools, "Upgradesimulation1", "&Upgrade simulation...", later("Upgrading a simulation"));
  add(tools, "Options1", "&Options...", [this] { showOptions(); });

  QMenu* window = menuBar()->addMenu("&Window");
  add(window, "Tile1", "&Tile", [this] { FMdi->tileSubWindows(); });
  add(window, "Cascade1", "&Cascade", [this] { FMdi->cascadeSubWindows(); });
  add(window, "ArrangeAll1", "&Arrange All", nullptr);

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
  button("btChart", QStyle::SP_FileDialogDetailedView, "Simulation Results", later("The results"));
  QAction* repos = button("tbtnRepository", QStyle::SP_DirIcon, "Show/Hide Repository",
                          [this] { showRepository(command("tbtnRepository")->isChecked()); });
  repos->setCheckable(true);
  button("ToolButton7", QStyle::SP_FileDialogInfoView, "Verdane Configuration",
         [this] { showOptions(); });
}

void TMainForm::buildPalettes() {
  FPalette->hide();
  while (FPalette->count() > 0) {
    QWidget* page = FPalette->widget(0);
    FPalette->removeTab(0);
    delete page;
  }
  for (const std::string& palette : FRegistry.getAllPalettes()) {
    for (const auto& model : FRegistry.getAllModels(palette, false)) addPaletteButton(*model);
  }
  FPalette->setCurrentIndex(0);
  FPalette->show();
}

void TMainForm::addPaletteButton(const TModelInfo& model) {
  const QString caption = QString::fromStdString(model.Palette);
  QToolBar* bar = nullptr;
  for (int i = 0; i < FPalette->count(); ++i)
    if (FPalette->tabText(i) == caption) bar = qobject_cast<QToolBar*>(FPalette->widget(i));
  if (!bar) {
    bar = new QToolBar;
    bar->setIconSize(QSize(24, 24));
    FPalette->addTab(bar, caption);
  }
  FPalette->setCurrentWidget(bar);
  QAction* a = bar->addAction(libraryIcon(model), QString::fromStdString(model.Name));
  a->setToolTip(QString::fromStdString(model.Name));
  a->setData(QString::fromStdString(model.Path));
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
  dlg.exec();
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
  const QString ext = QFileInfo(FOpenCommand).suffix().toLower();
  if (FOpenCommand.size() > 1 && (ext == "vds" || ext == "cws")) Open(FOpenCommand);
  if (FOpenCommand.size() > 1 && (ext == "vdl" || ext == "cwb"))
    openBatchWindow(FMdi, FOpenCommand, &FSession);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Every child is asked first; one that refuses (unsaved changes kept, a run going) keeps the
  // program open.
  FMdi->closeAllSubWindows();
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    if (qobject_cast<TSimForm*>(w)) {
      event->ignore();
      return;
    }
  }
  // A changed repository is saved, dropped or keeps the program open, as its question says.
  if (FRepository && !FRepository->queryClose()) {
    event->ignore();
    return;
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

void TMainForm::showRepository(bool open) {
  if (open && !FRepository) {
    FRepository = new TVRepository(FSession, FReposPanel);
    auto* layout = new QVBoxLayout(FReposPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FRepository);
    FRepository->OpenRepository();
  }
  FSplitter->setSizes(open ? QList<int>{3 * height() / 4, height() / 4} : QList<int>{1, 0});
}

void TMainForm::importDialog() {
  const QString file = FImportChooser("Import", QString::fromStdString(FSession.WorkingPath()));
  if (file.isEmpty()) return;
  if (QFileInfo(file).suffix().toLower() != "sffl") {
    notAvailable("Importing");
    return;
  }
  importFarmSystemFile(file);
}

TSimForm* TMainForm::importFarmSystemFile(const QString& file) {
  TSimForm* form = newSimForm();
  form->setWindowTitle("Untitled-" + QString::number(FMdi->subWindowList().size()));
  TDialogFarmSystemChooser chooser(this);
  TSownfieldImporter importer;
  TImportReport report;
  try {
    importer.importFromSownfield(FRegistry, form->simulation(), file.toStdString(), chooser,
                                 &report);
  } catch (const std::exception& e) {
    form->close();
    FMessage(QString::fromStdString(e.what()));
    return nullptr;
  }
  if (report.cancelled) {
    form->close();
    return nullptr;
  }
  form->rebuildTree();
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
  form->setResultOpener([this](const QString& what) {
    if (what == "Simulation results")
      notAvailable("The results");
    else
      notAvailable("The report \"" + what + "\"");
  });
  form->setResultsButton([this](bool enabled) {
    command("btChart")->setEnabled(enabled);
    updateMenus();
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
  if (!QFileInfo(fileName).isFile()) {
    FMessage("Cannot open file\r\n" + fileName + "\r\n\r\nFile does not exist");
    return;
  }
  const QString ext = QFileInfo(fileName).suffix().toUpper();
  if (ext == "VDS" || ext == "CWS")
    Open(fileName);
  else if (ext == "VDL" || ext == "CWB")
    openBatchWindow(FMdi, fileName, &FSession);
  else if (ext == "SFFL")
    importFarmSystemFile(fileName);
  else if (ext == "SDML" || ext == "SIM")
    notAvailable("Importing");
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
  const bool anyChild = FMdi->currentSubWindow() != nullptr;
  for (const char* name : {"Save1", "SaveAs1", "btnSave"}) command(name)->setEnabled(sim);
  command("miExport")->setVisible(sim);
  command("miCondor")->setVisible(sim);
  command("Print1")->setEnabled(sim && sim->isManagerScriptshowing());
  for (const char* name : {"Initialise1", "Sequence2"})
    command(name)->setEnabled(anyChild && sim && sim->isModelSelected());
  for (const char* name : {"Sequence3", "ViewSDML1", "Statistics1", "miRun"})
    command(name)->setEnabled(sim);
  command("miRun")->setText(sim && sim->SimRunning() ? "S&top" : "&Run");
}

void TMainForm::saveActive() {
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
  TSimForm* sim = activeSimForm();
  if (sim && sim->SaveAs()) FSession.AddHistory(sim->SaveFileName().toStdString());
}

void TMainForm::runActive() {
  if (TSimForm* sim = activeSimForm()) sim->startRun(false);
  updateMenus();
}

}  // namespace vdn
