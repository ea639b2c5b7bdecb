// The paddock's init-data dialog: area, and slope as a class or an explicit angle; the water
// uptake model passes through unchanged.
#pragma once

#include "components/paddock/paddockvalues.h"

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace vdn {

class TRealEdit;

class TPaddockDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPaddockDlg(QWidget* parent = nullptr);

  TPaddockEditorValues Values() const { return GetValues(); }
  void setValues(const TPaddockEditorValues& v) { SetValues(v); }

  QComboBox* slopeList() const { return cbxSlope; }
  TRealEdit* areaEdit() const { return edtArea; }
  TRealEdit* slopeEdit() const { return edtSlope; }
  QLabel* slopeUnit() const { return untSlope; }
  QPushButton* helpButton() const { return btnHelp; }

  static constexpr int ANGLE_OF = 5;

 private:
  TPaddockEditorValues GetValues() const;
  void SetValues(const TPaddockEditorValues& v);
  void SlopeClick();
  void btnHelpClick();

  int FAllocator = 1;
  TRealEdit* edtArea = nullptr;
  QComboBox* cbxSlope = nullptr;
  TRealEdit* edtSlope = nullptr;
  QLabel* untSlope = nullptr;
  QPushButton* btnHelp = nullptr;
};

// Shows the dialog on the init text; on OK the text is replaced and true returned. Malformed
// init text gives its parse message and no dialog, leaving the text alone.
bool editPaddockValues(std::string& text, void* nativeParent);

}  // namespace vdn
