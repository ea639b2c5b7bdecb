// "Change Icon": lists the images of an icon file (an .ico with several images, a .png, an
// .svg: whatever Qt's image readers take) and lets the user pick one.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <utility>

class QLineEdit;
class QListWidget;

namespace vdn {

// An icon location as the registry keeps it: file + "::" + index. Split at the last "::";
// without one, or with a bad index, the index is 0.
QString iconLocation(const QString& file, int index);
std::pair<QString, int> splitIconLocation(const QString& location);
// Every image of the file in order (images that cannot be read are skipped); none for a
// missing file.
QList<QIcon> iconFileImages(const QString& file);
// The icon file a library installed without one is given: "<library name>.png" (or ".svg")
// in the "icons" folder beside it, else in the program's "icons" folder, else "" (the
// application icon then shows).
QString libraryIconFile(const QString& libraryPath);

class TformModIcon : public QDialog {
  Q_OBJECT
 public:
  // (parent, caption, start path, filter) -> chosen file, empty on Cancel.
  using TOpenFile =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

  explicit TformModIcon(QWidget* parent = nullptr);

  QString IconPath() const;
  void setIconPath(const QString& path);
  int IconIndex() const;
  void setIconIndex(int index);
  void setOpenFile(TOpenFile f) { FOpenFile = std::move(f); }

  QLineEdit* pathEdit() const { return FPath; }
  QListWidget* iconList() const { return FList; }

 public slots:
  void browse();

 private:
  void pathChanged();
  QLineEdit* FPath;
  QListWidget* FList;
  TOpenFile FOpenFile;
};

}  // namespace vdn
