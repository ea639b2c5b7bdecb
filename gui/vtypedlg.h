// "Select File Type": a new simulation or a new batch set.
#pragma once

#include <QDialog>
#include <QString>

class QRadioButton;

namespace vdn {

// Room a caption bar takes besides its text: the window icon and the three buttons.
inline constexpr int kTitleBarExtra = 130;
// The width a dialog needs for its caption to read whole.
int titleFitWidth(const QString& title);

class TdlgNewFileType : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgNewFileType(QWidget* parent = nullptr);
  // "VDS", "VDL", or empty after Cancel.
  QString GetNewTypeExt() const { return FType; }
  QRadioButton* simulationButton() const { return FSim; }
  QRadioButton* batchButton() const { return FBatch; }

 public slots:
  void accept() override;
  void reject() override;

 private:
  QRadioButton* FSim;
  QRadioButton* FBatch;
  QString FType;
};

}  // namespace vdn
