// "Options": the per-user settings the main window offers for editing.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace vdn {

class TNVSession;

// The controls are exposed through getters; whatever is set through them reaches the session only
// when accept runs.
class TOptionDlg : public QDialog {
  Q_OBJECT
 public:
  // (parent, caption, start path, filter) -> chosen file, empty on Cancel.
  using TOpenFile =
      std::function<QString(QWidget*, const QString&, const QString&, const QString&)>;

  explicit TOptionDlg(TNVSession& session, QWidget* parent = nullptr);

  // When set, it takes the place of QFileDialog::getOpenFileName in browseEditor, with the same
  // arguments.
  void setOpenFile(TOpenFile f) { FOpenFile = std::move(f); }
  // Fills every control from the settings.
  void load();

  QCheckBox* typeBox() const { return FType; }
  QCheckBox* unitBox() const { return FUnit; }
  QCheckBox* defaultBox() const { return FDefault; }
  QCheckBox* minMaxBox() const { return FMinMax; }
  QCheckBox* addManagerBox() const { return FAddManager; }
  QCheckBox* addOutputBox() const { return FAddOutput; }
  QLineEdit* defaultTabEdit() const { return FTab; }
  QLineEdit* editorEdit() const { return FEditor; }
  QSpinBox* historyBox() const { return FHistory; }
  QCheckBox* subEventsBox() const { return FSubEvents; }
  QCheckBox* pubEventsBox() const { return FPubEvents; }
  QCheckBox* drivingBox() const { return FDriving; }
  QLineEdit* maxSimsEdit() const { return FMaxSims; }

 public slots:
  void accept() override;
  void browseEditor();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // A reference is held, not a copy, so the session must outlive the dialog.
  TNVSession& FSession;
  // All of these are created in the constructor and owned by the dialog through Qt parenting.
  QCheckBox *FType, *FUnit, *FDefault, *FMinMax, *FAddManager, *FAddOutput, *FSubEvents,
      *FPubEvents, *FDriving;
  QLineEdit *FTab, *FEditor, *FMaxSims;
  QSpinBox* FHistory;
  TOpenFile FOpenFile;
};

}  // namespace vdn
