#include "gui/mainfrm.h"

#include "core/modelreg.h"
#include "core/widgets/helppages.h"
#include "gui/nvsession.h"
#include "gui/startup.h"
#include "gui/vabout.h"
#include "gui/vmodreg.h"
#include "gui/voptdlg.h"
#include "gui/vtypedlg.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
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
  add(file, "Open1", "&Open...", later("Opening a simulation"));
  file->addMenu("&Reopen")->setObjectName("Reopen1");
  add(file, "Save1", "&Save", later("Saving a simulation"));
  add(file, "SaveAs1", "Save &As...", later("Saving a simulation"));
  add(file, "Import1", "&Import...", later("Importing"));
  add(file, "miExport", "&Export...", later("Exporting"))->setVisible(false);
  add(file, "miCondor", "Prepare for &Condor...", later("Preparing a Condor job"))
      ->setVisible(false);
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
  for (const auto& [name, text] : {std::pair{"Sequence3", "&Sequence"},
                                   {"miRun", "&Run"},
                                   {"ViewSDML1", "View &SDML"},
                                   {"Statistics1", "S&tatistics"}})
    add(sim, name, text, nullptr)->setEnabled(false);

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
  button("btnNew", QStyle::SP_FileIcon, "New simulation", later("A new simulation"));
  button("btnLoad", QStyle::SP_DialogOpenButton, "Load simulation", later("Opening a simulation"));
  button("btnSave", QStyle::SP_DialogSaveButton, "Save simulation", later("Saving a simulation"));
  button("btChart", QStyle::SP_FileDialogDetailedView, "Simulation Results", later("The results"));
  QAction* repos = button("tbtnRepository", QStyle::SP_DirIcon, "Show/Hide Repository", [this] {
    const bool open = command("tbtnRepository")->isChecked();
    FSplitter->setSizes(open ? QList<int>{3 * height() / 4, height() / 4} : QList<int>{1, 0});
  });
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
  notAvailable(dlg.GetNewTypeExt() == "VDL" ? "A new batch list" : "A new simulation");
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
  if (FOpenCommand.size() > 1 && (ext == "vds" || ext == "cws"))
    notAvailable("Opening a simulation");
  if (FOpenCommand.size() > 1 && (ext == "vdl" || ext == "cwb"))
    notAvailable("Opening a batch list");
}

void TMainForm::closeEvent(QCloseEvent* event) {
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

}  // namespace vdn
