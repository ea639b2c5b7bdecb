// The weather component's init-data editor: its init values as a record, and the dialog.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace vdn {

class TRealEdit;

struct TWeatherEditorValues;  // weathercomp.h, kept out of moc's sight

// Init section text -> record, through the component's own description.
TWeatherEditorValues readWeatherValues(const std::string& initXML);
// Record -> one-line init section text.
std::string writeWeatherValues(const TWeatherEditorValues& values, bool bIncludeDefaults);

class TWeatherEditDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TWeatherEditDlg(QWidget* parent = nullptr);

  void setValues(const TWeatherEditorValues& values);
  TWeatherEditorValues values() const;

  // The init section text in; the edited text out (after the user accepts).
  void load(const std::string& initXML);
  std::string acceptedText() const;

  int sourceIndex() const { return FCurrentSourceType; }
  void setSourceIndex(int index);
  QLineEdit* fileNameEdit() const { return edtFileName; }
  QComboBox* localityList() const { return cbxLocInSet; }
  QLineEdit* weatherDBEdit() const { return edtWeatherGDB; }
  QLineEdit* auxPathEdit() const { return edtAuxPath; }
  QPushButton* okButton() const { return btnOK; }
  QWidget* auxPathRow() const { return auxRow; }
  TRealEdit* constCO2Edit() const { return edtConstCO2; }
  TRealEdit* coeffEdit(int i) const { return edtCoeff[i]; }  // 0: the 2001 level, 1..4: c1..c4
  int co2Choice() const;
  void setCO2Choice(int choice);

 private:
  void changeSourceType(int index);
  void changeLocSetFile();
  void checkOK();
  void weatherDBChanged();
  void showCO2Panels();
  void selectFileName();
  void selectDatabaseFile();
  void selectArchiveFolder();
  void selectAuxPath();
  void showHelp();

  std::array<std::string, 4> FLastFileUsed;
  int FLastLocalityIndex = 0;
  int FCurrentSourceType = 0;

  QButtonGroup* rgrpSource = nullptr;
  QLabel* lblFileName = nullptr;
  QLineEdit* edtFileName = nullptr;
  QWidget* locRow = nullptr;
  QComboBox* cbxLocInSet = nullptr;
  QWidget* dbRow = nullptr;
  QLineEdit* edtWeatherGDB = nullptr;
  QWidget* auxRow = nullptr;
  QLineEdit* edtAuxPath = nullptr;
  QWidget* pnlSILOData = nullptr;
  TRealEdit* edtElevation = nullptr;
  TRealEdit* edtWind = nullptr;
  QButtonGroup* rgrpCO2 = nullptr;
  QWidget* panelConstCO2 = nullptr;
  TRealEdit* edtConstCO2 = nullptr;
  QWidget* panelTimeCO2 = nullptr;
  std::array<TRealEdit*, 5> edtCoeff{};
  QPushButton* btnOK = nullptr;
};

}  // namespace vdn
