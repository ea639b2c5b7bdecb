/*
 * Provides the "Install new model" dialog and a small prompt for a new palette name. The caller
 * passes the palette tabs and starting paths to init, runs the dialog, and reads the names that
 * accept stores. Editing the library path picks an icon file through iconFileFor and redraws the
 * preview. "Change icon" lets the user choose another file and image index, and IconPath joins
 * them into one location. The context field shows the grey hint while it is empty and unfocused;
 * FHintShown tracks this, so the hint word is never taken as a path. File browsing and the icon
 * chooser use injected functions when they are set, otherwise Qt's dialogs.
 */
#include "gui/dlgnewmodel.h"

#include "gui/dlgmodicon.h"
#include "gui/help.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// The dialogs' resources live in a static library, so they are registered by hand.
static void initDialogResources() { Q_INIT_RESOURCE(dialogs); }

namespace vdn {

namespace {
// This is written into the context field as real text, not as a Qt placeholder.
const QString kHint = QStringLiteral("Optional");
const QString kLibraryFilter = QStringLiteral("Libraries (*.so);;Any file (*)");
const QString kContextFilter =
    QStringLiteral("Ostra config files (*.xml);;Context files (*.ctx);;Any file (*)");
}  // namespace

QString TfrmNewModel::defaultComponentIcon() {
  // The static initializer registers the resources once, on the first call, before the resource
  // path is returned.
  static const bool registered = (initDialogResources(), true);
  (void)registered;
  return QStringLiteral(":/dialogs/component.xpm");
}

QString TfrmNewModel::iconFileFor(const QString& libraryPath) {
  QFileInfo lib(libraryPath);
  for (const char* ext : {".ico", ".png", ".svg"}) {
    QString candidate = lib.dir().filePath(lib.completeBaseName() + QString::fromLatin1(ext));
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  // The program ships the icons of its own libraries in its "icons" folder.
  const QString shipped = libraryIconFile(libraryPath);
  return shipped.isEmpty() ? defaultComponentIcon() : shipped;
}

TfrmNewModel::TfrmNewModel(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Install new model"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  FTabs = new QComboBox;
  FTabs->setEditable(true);
  FTabs->setToolTip(QStringLiteral("You can type a new name in here for a new tab"));
  grid->addWidget(new QLabel(QStringLiteral("Palette tab:")), 0, 0);
  grid->addWidget(FTabs, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Path to model DLL:")), 1, 0, 1, 3);
  FModelEdit = new QLineEdit;
  auto* browseModelButton = new QPushButton(QStringLiteral("Browse..."));
  grid->addWidget(FModelEdit, 2, 0, 1, 2);
  grid->addWidget(browseModelButton, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Path to model context:")), 3, 0, 1, 3);
  FContextEdit = new QLineEdit;
  auto* browseContextButton = new QPushButton(QStringLiteral("Browse..."));
  grid->addWidget(FContextEdit, 4, 0, 1, 2);
  grid->addWidget(browseContextButton, 4, 2);
  FPreview = new QLabel;
  FPreview->setFixedSize(36, 36);
  FPreview->setFrameShape(QFrame::Box);
  FPreview->setAlignment(Qt::AlignCenter);
  FPreview->setToolTip(QStringLiteral("Icon to display in the palette"));
  FNoIcon = new QLabel(QStringLiteral("no icon"));
  FNoIcon->hide();
  FChangeIcon = new QPushButton(QStringLiteral("Change icon..."));
  // Stays disabled until modelPathChanged finds an existing library file.
  FChangeIcon->setEnabled(false);
  grid->addWidget(FPreview, 5, 0);
  grid->addWidget(FNoIcon, 5, 1);
  grid->addWidget(FChangeIcon, 5, 2);
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                       QDialogButtonBox::Help);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TfrmNewModel::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [] { showDialogHelp(HELP_INSTALL_MODEL); });
  connect(browseModelButton, &QPushButton::clicked, this, &TfrmNewModel::browseModel);
  connect(browseContextButton, &QPushButton::clicked, this, &TfrmNewModel::browseContext);
  connect(FChangeIcon, &QPushButton::clicked, this, &TfrmNewModel::changeIcon);
  connect(FModelEdit, &QLineEdit::textChanged, this, [this] { modelPathChanged(); });
  // Any text other than the hint word turns off the hint style and flag.
  connect(FContextEdit, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (t != kHint) showHint(false);
  });
  // The filter clears the hint on focus and restores it when the field is left empty.
  FContextEdit->installEventFilter(this);
  showHint(true);
  redrawIcon();
}

void TfrmNewModel::init(const QStringList& tabs, const QString& modelPath,
                        const QString& contextPath) {
  FTabs->clear();
  FTabs->addItems(tabs);
  // FTabName holds the tab chosen at the last accept, so a repeat run selects it again; an unknown
  // name falls back to the first tab.
  int i = FTabs->findText(FTabName);
  FTabs->setCurrentIndex(i >= 0 ? i : 0);
  // When the text differs from the field, this fires modelPathChanged and so the icon lookup.
  FModelEdit->setText(modelPath);
  // An empty context path keeps the hint.
  if (!contextPath.isEmpty()) {
    showHint(false);
    FContextEdit->setText(contextPath);
  }
}

// Example: file /m/pump.ico with index 1 gives "/m/pump.ico::1".
QString TfrmNewModel::IconPath() const { return iconLocation(FIconPath, FIconIndex); }

void TfrmNewModel::showHint(bool on) {
  FHintShown = on;
  if (on) {
    // Blocked so that writing the hint word does not run the textChanged handler.
    QSignalBlocker block(FContextEdit);
    FContextEdit->setText(kHint);
    FContextEdit->setStyleSheet(
        QStringLiteral("QLineEdit { color: grey; font-style: italic; background: #ffffe1; }"));
  } else {
    FContextEdit->setStyleSheet(QString());
  }
}

bool TfrmNewModel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FContextEdit) {
    if (event->type() == QEvent::FocusIn && FHintShown) {
      showHint(false);
      // Blocked so that clearing the field does not fire textChanged.
      QSignalBlocker block(FContextEdit);
      FContextEdit->clear();
    } else if (event->type() == QEvent::FocusOut && FContextEdit->text().isEmpty()) {
      showHint(true);
    }
  }
  // Events are never consumed here; the base class still handles them.
  return QDialog::eventFilter(watched, event);
}

void TfrmNewModel::accept() {
  FModelName = FModelEdit->text().trimmed();
  // While the hint shows, the context name is empty rather than the hint word.
  FContextName = FHintShown ? QString() : FContextEdit->text().trimmed();
  FTabName = FTabs->currentText();
  QDialog::accept();
}

void TfrmNewModel::modelPathChanged() {
  // The icon choice is reset on every path edit, because a different library brings its own icon.
  FIconIndex = 0;
  FIconPath.clear();
  QFileInfo lib(FModelEdit->text().trimmed());
  // Only an existing file gives an icon and enables "Change icon"; a folder or missing path leaves
  // both off.
  if (!FModelEdit->text().trimmed().isEmpty() && lib.isFile()) {
    FIconPath = iconFileFor(lib.absoluteFilePath());
    FChangeIcon->setEnabled(true);
  } else {
    FChangeIcon->setEnabled(false);
  }
  redrawIcon();
}

void TfrmNewModel::redrawIcon() {
  FPreview->clear();
  FNoIcon->hide();
  if (FIconPath.isEmpty()) return;
  QList<QIcon> icons = iconFileImages(FIconPath);
  // An index beyond the file's readable images shows the "no icon" label instead of a preview.
  if (FIconIndex >= 0 && FIconIndex < icons.size())
    FPreview->setPixmap(icons[FIconIndex].pixmap(32, 32));
  else
    FNoIcon->show();
}

QString TfrmNewModel::startFor(const QString& path) const {
  if (!path.isEmpty()) return path;
  // With no path yet, browsing starts in the last browsed folder, otherwise in FDefaultPath.
  return FLastFolder.isEmpty() ? FDefaultPath : FLastFolder;
}

void TfrmNewModel::browseModel() {
  QString start = startFor(FModelEdit->text().trimmed());
  QString chosen = FOpenFile
                       ? FOpenFile(this, windowTitle(), start, kLibraryFilter)
                       : QFileDialog::getOpenFileName(this, windowTitle(), start, kLibraryFilter);
  if (chosen.isEmpty()) return;
  FModelEdit->setText(chosen);
  // Both the remembered folder and the default move to the chosen file's folder.
  FDefaultPath = FLastFolder = QFileInfo(chosen).absolutePath();
}

void TfrmNewModel::browseContext() {
  QString start;
  // Browsing starts from the typed context path, otherwise the library's folder, otherwise the
  // remembered folder.
  if (!FHintShown && !FContextEdit->text().trimmed().isEmpty())
    start = FContextEdit->text().trimmed();
  else if (!FModelEdit->text().trimmed().isEmpty())
    start = QFileInfo(FModelEdit->text().trimmed()).absolutePath();
  else
    start = startFor(QString());
  QString chosen = FOpenFile
                       ? FOpenFile(this, windowTitle(), start, kContextFilter)
                       : QFileDialog::getOpenFileName(this, windowTitle(), start, kContextFilter);
  if (chosen.isEmpty()) return;
  // The hint is turned off before writing, so the chosen path is not treated as the hint.
  showHint(false);
  FContextEdit->setText(chosen);
  FDefaultPath = FLastFolder = QFileInfo(chosen).absolutePath();
}

void TfrmNewModel::changeIcon() {
  QString file = FIconPath;
  int index = FIconIndex;
  bool ok = false;
  if (FChooseIcon) {
    ok = FChooseIcon(this, file, index);
  } else {
    TformModIcon chooser(this);
    chooser.setIconPath(file);
    chooser.setIconIndex(index);
    ok = chooser.exec() == QDialog::Accepted;
    file = chooser.IconPath();
    index = chooser.IconIndex();
  }
  // Cancel keeps the current icon.
  if (!ok) return;
  FIconPath = file;
  // A chooser with no selected image returns -1, which is stored as 0.
  FIconIndex = index < 0 ? 0 : index;
  redrawIcon();
}

TdlgPalette::TdlgPalette(QWidget* parent) : QDialog(parent) {
  auto* layout = new QFormLayout(this);
  FName = new QLineEdit;
  layout->addRow(QStringLiteral("New Palette Name :"), FName);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &TdlgPalette::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString TdlgPalette::paletteName() const { return FName->text(); }

void TdlgPalette::accept() {
  // An empty name is refused and the dialog stays open; FError, when set, is used instead of the
  // message box.
  if (FName->text().isEmpty()) {
    const QString msg = QStringLiteral("Please supply a name for the new model palette.");
    if (FError)
      FError(this, msg);
    else
      QMessageBox::critical(this, QStringLiteral("Error"), msg);
    return;
  }
  QDialog::accept();
}

}  // namespace vdn
