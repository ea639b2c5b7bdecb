/*
 * Helpers that encode an icon as a file plus index, find a library's icon file and load every
 * image of a file, together with the "Change Icon" dialog that uses them. Setting or typing a path
 * refreshes the list through pathChanged, which loads the file's images and selects the first one.
 * IconIndex reports the selected row. browse uses the injected open-file function when one is set,
 * otherwise Qt's file dialog, and writing the chosen path starts the same refresh.
 */
#include "gui/dlgmodicon.h"

#include "core/osinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace vdn {

// Example: ("lib.ico", 2) gives "lib.ico::2".
QString iconLocation(const QString& file, int index) {
  return file + QStringLiteral("::") + QString::number(index);
}

std::pair<QString, int> splitIconLocation(const QString& location) {
  // Splitting at the last "::" keeps any "::" inside the file part: "a::b::3" gives ("a::b", 3),
  // while "x::-1" and "x::abc" give ("x", 0).
  int at = location.lastIndexOf(QStringLiteral("::"));
  if (at < 0) return {location, 0};
  bool ok = false;
  int index = location.mid(at + 2).toInt(&ok);
  return {location.left(at), ok && index >= 0 ? index : 0};
}

QString libraryIconFile(const QString& libraryPath) {
  const QFileInfo lib(libraryPath);
  // Beside the library, else among the program's own (a library named as "name.dll").
  const QString programIcons = QString::fromStdString(TOSInterface::getAppDir(nullptr)) + "/icons";
  // The order tried is the library's icons folder (.png, then .svg), then the program's icons
  // folder. For example, /lib/foo.so first looks for /lib/icons/foo.png.
  for (const QString& folder : {lib.absolutePath() + "/icons", programIcons})
    for (const char* ext : {".png", ".svg"}) {
      const QString file = QDir(folder).filePath(lib.completeBaseName() + ext);
      if (QFileInfo(file).isFile()) return file;
    }
  return {};
}

QList<QIcon> iconFileImages(const QString& file) {
  QList<QIcon> icons;
  if (file.isEmpty() || !QFileInfo(file).isFile()) return icons;
  QImageReader reader(file);
  int count = reader.imageCount();
  // A reader that cannot count its images reports 0 or less, and a single read is then tried.
  if (count <= 0) count = 1;
  for (int i = 0; i < count; ++i) {
    // The first image needs no jump. A failed jump ends the loop, so later images are not tried.
    if (i > 0 && !reader.jumpToImage(i)) break;
    QImage image = reader.read();
    // Unreadable images are dropped, so list rows can differ from the file's image numbers.
    if (!image.isNull()) icons.append(QIcon(QPixmap::fromImage(image)));
  }
  return icons;
}

TformModIcon::TformModIcon(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Change Icon"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("&Look for icons in this file:")), 0, 0, 1, 2);
  FPath = new QLineEdit;
  auto* browseButton = new QPushButton(QStringLiteral("Browse..."));
  top->addWidget(FPath, 1, 0);
  top->addWidget(browseButton, 1, 1);
  layout->addLayout(top);
  auto* listLabel = new QLabel(QStringLiteral("&Select an icon from the list below:"));
  FList = new QListWidget;
  FList->setViewMode(QListView::IconMode);
  FList->setIconSize(QSize(32, 32));
  FList->setFlow(QListView::LeftToRight);
  FList->setWrapping(false);
  FList->setMinimumHeight(64);
  listLabel->setBuddy(FList);
  layout->addWidget(listLabel);
  layout->addWidget(FList);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browseButton, &QPushButton::clicked, this, &TformModIcon::browse);
  connect(FPath, &QLineEdit::textChanged, this, [this] { pathChanged(); });
}

QString TformModIcon::IconPath() const { return FPath->text(); }
void TformModIcon::setIconPath(const QString& path) {
  // Setting the same text would not emit textChanged, so the list is reloaded directly.
  if (FPath->text() == path)
    pathChanged();
  else
    FPath->setText(path);
}

int TformModIcon::IconIndex() const {
  // Returns -1 when there is no current row or the current row is not selected.
  return FList->currentItem() && FList->currentItem()->isSelected() ? FList->currentRow() : -1;
}

void TformModIcon::setIconIndex(int index) {
  // An index outside the loaded images is ignored, and the current row stays as it was.
  if (index >= 0 && index < FList->count()) FList->setCurrentRow(index);
}

void TformModIcon::pathChanged() {
  // The list is rebuilt on every path change, so a partly typed path leaves it empty.
  FList->clear();
  const QList<QIcon> icons = iconFileImages(FPath->text());
  for (const QIcon& icon : icons) FList->addItem(new QListWidgetItem(icon, QString()));
  if (FList->count() > 0) FList->setCurrentRow(0);
}

void TformModIcon::browse() {
  QString start = FPath->text();
  // An empty field starts the file dialog at the program's own file.
  if (start.isEmpty()) start = QCoreApplication::applicationFilePath();
  const QString filter = QStringLiteral("Icon files (*.ico *.png *.svg);;Any file (*)");
  QString chosen = FOpenFile ? FOpenFile(this, windowTitle(), start, filter)
                             : QFileDialog::getOpenFileName(this, windowTitle(), start, filter);
  if (!chosen.isEmpty()) FPath->setText(chosen);
}

}  // namespace vdn
