// The About box: the product picture, version and build date. A click on the picture closes it.
#pragma once

#include <QDialog>

class QLabel;

namespace vdn {

class TdlgAbout : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgAbout(QWidget* parent = nullptr);
  QLabel* versionLabel() const { return FVersion; }
  QLabel* buildLabel() const { return FBuild; }
  QLabel* picture() const { return FPicture; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* FPicture;
  QLabel* FVersion;
  QLabel* FBuild;
};

}  // namespace vdn
