// The About box: the product picture, version and build date. A click on the picture or its
// Close button closes it.
#pragma once

#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

namespace vdn {

// The program's own icon: its windows' and, through the application, its child windows'.
QIcon programIcon();

class TdlgAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgAbout(QWidget* parent = nullptr);
  QLabel* versionLabel() const { return FVersion; }
  QLabel* buildLabel() const { return FBuild; }
  QLabel* picture() const { return FPicture; }
  QPushButton* closeButton() const { return FClose; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* FPicture;
  QLabel* FVersion;
  QLabel* FBuild;
  QPushButton* FClose;
};

}  // namespace vdn
