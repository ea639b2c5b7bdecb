// The "Script Construct" dialog: composes one construct of the rule language (on, each,
// from, if, for, while, define, set) from the controls of its page.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/getdate.h"
#include "core/stddate.h"
#include "rules/codeblock.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace vdn {

class TDateEdit;

class TdlgCodeBlock : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgCodeBlock(QWidget* parent = nullptr);

  // Reads the script's variables (raising the rule manager's message when it does not
  // parse) and opens the page of the construct keyword.
  void Initialise(const QStringList& script, const QString& sConstruct, TPackedDate startDate);
  // The composed text after OK; empty otherwise.
  QString GetCodeBlock() const { return sCodeBlock_; }

  // Replaces the calendar dialog, e.g. in tests: current date and range in, chosen date out.
  using TDatePicker =
      std::function<TPackedDate(TPackedDate current, TPackedDate minDate, TPackedDate maxDate)>;
  void setDatePicker(TDatePicker picker) { picker_ = std::move(picker); }

  // The values of the active page, as OK composes them.
  TCodeBlockFields fields() const;
  TPackedDate minDate() const { return minDate_; }
  TPackedDate maxDate() const { return maxDate_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildOn();
  void buildEach();
  void buildFrom();
  void buildIf();
  void buildFor();
  void buildWhile();
  void buildDefine();
  void buildSet();
  QPlainTextEdit* makeMemo(const char* name);
  QToolButton* makeCalendarButton(const char* name, TDateEdit* edit);
  TDateEdit* makeDateEdit(const char* name, TDateType type, TPackedDate date);

  void OKBtnClick();
  void HelpBtnClick();
  void RadioButton2Click();
  void rbSpecificClick();
  void cbxRepeatClick();
  void cbxAnnualClick();
  void edtDefineChange();
  void lbVarsClick();
  void pickDate(TDateEdit* edit);

  QTabWidget* pgcCodeBlocks_ = nullptr;
  QRadioButton *rbOnStart_ = nullptr, *RadioButton2_ = nullptr;
  TDateEdit* DateEdit3_ = nullptr;
  QToolButton* SpeedButton3_ = nullptr;
  QPlainTextEdit* memoOn_ = nullptr;
  TDateEdit* DateEdit4_ = nullptr;
  QPlainTextEdit* memoEach1_ = nullptr;
  QRadioButton *rbFromStart_ = nullptr, *rbSpecific_ = nullptr, *rbRange_ = nullptr;
  TDateEdit *DateEdit1_ = nullptr, *DateEdit2_ = nullptr;
  QToolButton *SpeedButton1_ = nullptr, *calender1Btn_ = nullptr;
  QLabel* Label11_ = nullptr;
  QCheckBox *cbxAnnual_ = nullptr, *cbxRepeat_ = nullptr;
  QLineEdit* edTimeSpan_ = nullptr;
  QComboBox* cbTimeSpan_ = nullptr;
  QPlainTextEdit* memoFrom_ = nullptr;
  QListWidget* lbVars_ = nullptr;
  QLineEdit* edtIf1_ = nullptr;
  QPlainTextEdit* memoIf_ = nullptr;
  QComboBox* ComboBox1_ = nullptr;
  QLineEdit *edtFor1_ = nullptr, *edtFor2_ = nullptr;
  QPlainTextEdit* memoExecute_ = nullptr;
  QLineEdit* edtExpr_ = nullptr;
  QPlainTextEdit* memoExecute2_ = nullptr;
  QLabel* Label7_ = nullptr;
  QComboBox* cbxType_ = nullptr;
  QLineEdit *edtDefine_ = nullptr, *edInitVal_ = nullptr;
  QGroupBox* rgCVQual_ = nullptr;
  QRadioButton* qualifiers_[3] = {};
  QComboBox* cbxSetVar_ = nullptr;
  QLineEdit* edtSet_ = nullptr;
  QPushButton* helpButton_ = nullptr;

  std::vector<std::string> declaredVariables_;
  QPlainTextEdit* currentMemo_ = nullptr;
  QPoint pressPos_;
  TPackedDate minDate_ = 0;
  TPackedDate maxDate_ = 0;
  QString sCodeBlock_;
  TDatePicker picker_;
};

}  // namespace vdn
