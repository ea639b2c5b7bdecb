// The main window itself: its parts and their layout, the repository panel, the options, and
// what it does when first shown.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/osinterface.h"
#include "core/widgets/seqdialog.h"
#include "gui/browsersettings.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/reposwin.h"
#include "gui/simform.h"
#include "gui/siminit.h"
#include "gui/startup.h"
#include "gui/vabout.h"
#include "gui/voptdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace vdn {

namespace {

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
  // Child windows and dialogs take the application's icon; without one they would show the
  // toolkit's.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(programIcon());
  setWindowIcon(QApplication::windowIcon());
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
  hooks.installModel = [this] { command("InstallModel1")->trigger(); };
  hooks.viewModels = [this] { command("viewModMnuItem")->trigger(); };
  hooks.withDescriber = [this](const std::function<void()>& command) {
    withLibraryDescriber(command);
  };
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
  // Named from the folder the program started in: the Reopen list keeps it, and a later start
  // from another folder must still find it.
  if (!arguments.isEmpty() && arguments.front().size() > 1)
    FOpenCommand = QFileInfo(arguments.front()).absoluteFilePath();
  buildPalettes();
  FPalette->setCurrentIndex(startTabIndex(FSession.LastUsedTab(), FPalette->count()));
  FOpenChooser = [this](const QString& title, const QString& start, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, start, filter);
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

TMainForm::~TMainForm() {
  // The child windows go while the main window is whole: their going reaches its menus and
  // the settings its members hold. Nothing the area says after that reaches the menus.
  disconnect(FMdi, nullptr, this, nullptr);
  const QList<QMdiSubWindow*> children = FMdi->subWindowList();
  for (const QPointer<QMdiSubWindow>& child :
       std::vector<QPointer<QMdiSubWindow>>(children.begin(), children.end()))
    delete child.data();
  FRegistry.setSequenceEditor(nullptr);
}

QTabWidget* TMainForm::palette() const { return FPalette; }

QAction* TMainForm::command(const QString& name) const { return findChild<QAction*>(name); }

void TMainForm::SetStatusText(const QString& text) { statusBar()->showMessage(text); }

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
  const TRepositorySplit split = repositorySplit(open, total, panelHeight);
  FSplitter->setSizes({split.area, split.panel});
}

}  // namespace vdn
