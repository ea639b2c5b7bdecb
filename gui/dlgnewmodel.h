// "Install new model": the palette tab, the library, its optional context file and the icon
// shown on the palette. The dialog changes nothing itself; the main window reads its results.
// Also the palette-name prompt of "Move ... to".
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vdn {

class TfrmNewModel : public QDialog {
  Q_OBJECT
 public:
  // (parent, caption, start path, filter) -> chosen file, empty on Cancel.
  using TOpenFile =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;
  // Shows the icon chooser on (file, index); true and both updated on OK.
  using TChooseIcon = std::function<bool(QWidget*, QString& file, int& index)>;

  explicit TfrmNewModel(QWidget* parent = nullptr);

  void init(const QStringList& tabs, const QString& modelPath, const QString& contextPath);

  QString DefaultPath() const { return FDefaultPath; }
  void setDefaultPath(const QString& p) { FDefaultPath = p; }
  QString ModelFile() const { return FModelName; }
  QString ContextFile() const { return FContextName; }
  QString IconPath() const;
  QString TabName() const { return FTabName; }
  void setTabName(const QString& t) { FTabName = t; }
  // The icon for a library without an icon file beside it.
  static QString defaultComponentIcon();
  // An icon file of the library's base name beside it (.ico, .png, .svg), else its shipped
  // icon (libraryIconFile), else the default.
  static QString iconFileFor(const QString& libraryPath);

  void setOpenFile(TOpenFile f) { FOpenFile = std::move(f); }
  void setChooseIcon(TChooseIcon f) { FChooseIcon = std::move(f); }

  QComboBox* tabBox() const { return FTabs; }
  QLineEdit* modelEdit() const { return FModelEdit; }
  QLineEdit* contextEdit() const { return FContextEdit; }
  QPushButton* changeIconButton() const { return FChangeIcon; }
  QLabel* noIconLabel() const { return FNoIcon; }
  QLabel* iconPreview() const { return FPreview; }
  bool contextShowsHint() const { return FHintShown; }

 public slots:
  void accept() override;
  void browseModel();
  void browseContext();
  void changeIcon();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void modelPathChanged();
  void showHint(bool on);
  void redrawIcon();
  QString startFor(const QString& path) const;

  QString FModelName, FContextName, FIconPath;
  int FIconIndex = 0;
  QString FTabName, FDefaultPath, FLastFolder;
  bool FHintShown = false;
  QComboBox* FTabs;
  QLineEdit* FModelEdit;
  QLineEdit* FContextEdit;
  QLabel* FPreview;
  QLabel* FNoIcon;
  QPushButton* FChangeIcon;
  TOpenFile FOpenFile;
  TChooseIcon FChooseIcon;
};

// "New Palette Name :" with OK and Cancel; OK with an empty name says so and stays open.
class TdlgPalette : public QDialog {
  Q_OBJECT
 public:
  using TErrorBox = std::function<void(QWidget*, const QString&)>;
  explicit TdlgPalette(QWidget* parent = nullptr);
  QString paletteName() const;
  QLineEdit* nameEdit() const { return FName; }
  void setErrorBox(TErrorBox f) { FError = std::move(f); }

 public slots:
  void accept() override;

 private:
  QLineEdit* FName;
  TErrorBox FError;
};

}  // namespace vdn
