/*
 * Qt dialog with one tab per script construct (On, Each, From, If, For, While, Define, Set) that
 * turns the user's choices into a code block. The constructor builds the tabs in a fixed order,
 * and that tab index is used as the TCodeBlockPage value by fields(), help lookup and Initialise.
 * Initialise loads the script's declared variables into the For and Set combo boxes, clears the
 * memos and selects the page for a construct. OK collects every widget into TCodeBlockFields,
 * passes them to composeCodeBlock and keeps the text in sCodeBlock_. A right click in a memo
 * floats a list of declared variables over it, and the picked name is inserted at the cursor.
 */
#include "rules/widgets/codeblockdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"

namespace vdn {
namespace {

// One help page serves every tab; only the help context differs per page.
const char* const HelpPage = "scriptconstruct.html";

QLabel* label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

std::string text(const QLineEdit* e) { return e->text().toStdString(); }

}  // namespace

// The build calls must stay in TCodeBlockPage order, because each addTab takes the next index and
// fields() and HelpBtnClick cast currentIndex straight to a page.
TdlgCodeBlock::TdlgCodeBlock(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Script Construct");
  setObjectName("dlgCodeBlock");
  auto* layout = new QVBoxLayout(this);
  pgcCodeBlocks_ = new QTabWidget(this);
  pgcCodeBlocks_->setObjectName("pgcCodeBlocks");
  layout->addWidget(pgcCodeBlocks_);
  buildOn();
  buildEach();
  buildFrom();
  buildIf();
  buildFor();
  buildWhile();
  buildDefine();
  buildSet();

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OKBtn");
  auto* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("CancelBtn");
  helpButton_ = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  helpButton_->setObjectName("HelpBtn");
  layout->addWidget(buttons);
  connect(ok, &QPushButton::clicked, this, &TdlgCodeBlock::OKBtnClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(helpButton_, &QPushButton::clicked, this, &TdlgCodeBlock::HelpBtnClick);

  // The variable list floats over the page of the memo that asked for it.
  lbVars_ = new QListWidget(this);
  lbVars_->setObjectName("lbVars");
  lbVars_->hide();
  lbVars_->installEventFilter(this);
  connect(lbVars_, &QListWidget::itemClicked, this, &TdlgCodeBlock::lbVarsClick);
  // Hiding on a tab change keeps a list opened from one page's memo from staying over another
  // page.
  connect(pgcCodeBlocks_, &QTabWidget::currentChanged, lbVars_, &QWidget::hide);

  // Registers the same HTML page under each page's help context.
  for (int p = 0; p < CODE_BLOCK_PAGES; ++p)
    registerHelpTopic(applicationHelpFile(), codeBlockHelpContext(TCodeBlockPage(p)), HelpPage);
  maxDate_ = packDate(31, 12, 9999);
  pgcCodeBlocks_->setCurrentIndex(cbpFor);
}

// Created without a parent; the grid it is added to takes ownership. Mouse events of a
// QPlainTextEdit reach its viewport, so the filter goes there, and eventFilter finds the memo
// again through the viewport's parent. The context menu is turned off so a right click can open
// the variable list instead.
QPlainTextEdit* TdlgCodeBlock::makeMemo(const char* name) {
  auto* memo = new QPlainTextEdit;
  memo->setObjectName(name);
  memo->setToolTip("{ rule-list }");
  memo->setContextMenuPolicy(Qt::NoContextMenu);
  memo->viewport()->installEventFilter(this);
  return memo;
}

TDateEdit* TdlgCodeBlock::makeDateEdit(const char* name, TDateType type, TPackedDate date) {
  auto* edit = new TDateEdit;
  edit->setObjectName(name);
  // Any date a script can name; the calendar keeps picks within the simulation's range.
  edit->SetRange(packDate(1, 1, 1), packDate(31, 12, 9999));
  edit->setDateType(type);
  edit->setCurrDate(date);
  return edit;
}

// The lambda captures its own edit, so each button writes only to the date field beside it.
QToolButton* TdlgCodeBlock::makeCalendarButton(const char* name, TDateEdit* edit) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText("...");
  button->setToolTip("Display Calender to select Date");
  connect(button, &QToolButton::clicked, this, [this, edit] { pickDate(edit); });
  return button;
}

void TdlgCodeBlock::buildOn() {
  auto* page = new QWidget;
  page->setObjectName("tabOn");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Trigger an event", page), 0, 0, 1, 3);
  auto* group = new QGroupBox("On", page);
  auto* g = new QGridLayout(group);
  rbOnStart_ = new QRadioButton("Simulation start", group);
  rbOnStart_->setObjectName("rbOnStart");
  RadioButton2_ = new QRadioButton("Specific date", group);
  RadioButton2_->setObjectName("RadioButton2");
  rbOnStart_->setChecked(true);
  DateEdit3_ = makeDateEdit("DateEdit3", dtDMY, packDate(1, 1, 1995));
  SpeedButton3_ = makeCalendarButton("SpeedButton3", DateEdit3_);
  g->addWidget(rbOnStart_, 0, 0);
  g->addWidget(RadioButton2_, 1, 0);
  g->addWidget(DateEdit3_, 1, 1);
  g->addWidget(SpeedButton3_, 1, 2);
  grid->addWidget(group, 1, 0, 1, 3);
  memoOn_ = makeMemo("memoOn");
  grid->addWidget(memoOn_, 2, 0, 1, 3);
  // Only rbOnStart_ is connected: both buttons share a group, so checking RadioButton2_ unchecks
  // rbOnStart_ and fires this signal either way.
  connect(rbOnStart_, &QRadioButton::toggled, this, &TdlgCodeBlock::RadioButton2Click);
  pgcCodeBlocks_->addTab(page, "On");
}

void TdlgCodeBlock::buildEach() {
  auto* page = new QWidget;
  page->setObjectName("tabEach");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Periodic event", page), 0, 0, 1, 3);
  grid->addWidget(label("Each", page), 1, 0);
  // Day-month type with no year shown, for a date that recurs each year.
  DateEdit4_ = makeDateEdit("DateEdit4", dtDM, packDate(1, 1, 0));
  grid->addWidget(DateEdit4_, 1, 1);
  grid->addWidget(makeCalendarButton("SpeedButton2", DateEdit4_), 1, 2);
  memoEach1_ = makeMemo("memoEach1");
  grid->addWidget(memoEach1_, 2, 0, 1, 3);
  pgcCodeBlocks_->addTab(page, "Each");
}

void TdlgCodeBlock::buildFrom() {
  auto* page = new QWidget;
  page->setObjectName("tabFrom");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Execute an event on or during a time period", page), 0, 0, 1, 6);
  auto* group = new QGroupBox("From", page);
  auto* g = new QGridLayout(group);
  rbFromStart_ = new QRadioButton("Simulation start", group);
  rbFromStart_->setObjectName("rbFromStart");
  rbSpecific_ = new QRadioButton("Specific date", group);
  rbSpecific_->setObjectName("rbSpecific");
  rbRange_ = new QRadioButton("Date range", group);
  rbRange_->setObjectName("rbRange");
  rbFromStart_->setChecked(true);
  g->addWidget(rbFromStart_, 0, 0);
  g->addWidget(rbSpecific_, 1, 0);
  g->addWidget(rbRange_, 2, 0);
  grid->addWidget(group, 1, 0, 3, 1);
  DateEdit1_ = makeDateEdit("DateEdit1", dtDMY, packDate(1, 1, 1995));
  SpeedButton1_ = makeCalendarButton("SpeedButton1", DateEdit1_);
  Label11_ = label("to", page);
  Label11_->setObjectName("Label11");
  DateEdit2_ = makeDateEdit("DateEdit2", dtDMY, packDate(1, 1, 1995));
  calender1Btn_ = makeCalendarButton("calender1Btn", DateEdit2_);
  grid->addWidget(DateEdit1_, 1, 1);
  grid->addWidget(SpeedButton1_, 1, 2);
  grid->addWidget(Label11_, 1, 3);
  grid->addWidget(DateEdit2_, 1, 4);
  grid->addWidget(calender1Btn_, 1, 5);
  cbxAnnual_ = new QCheckBox("Yearly dates", page);
  cbxAnnual_->setObjectName("cbxAnnual");
  grid->addWidget(cbxAnnual_, 2, 1, 1, 2);
  cbxRepeat_ = new QCheckBox("Repeat", page);
  cbxRepeat_->setObjectName("cbxRepeat");
  edTimeSpan_ = new QLineEdit("7", page);
  edTimeSpan_->setObjectName("edTimeSpan");
  cbTimeSpan_ = new QComboBox(page);
  cbTimeSpan_->setObjectName("cbTimeSpan");
  cbTimeSpan_->addItems({"Days", "Months", "Years"});
  grid->addWidget(cbxRepeat_, 3, 1);
  grid->addWidget(edTimeSpan_, 3, 2);
  grid->addWidget(cbTimeSpan_, 3, 3, 1, 2);
  memoFrom_ = makeMemo("memoFrom");
  grid->addWidget(memoFrom_, 4, 0, 1, 6);
  // Each switch fires toggled twice, once for the button turned off and once for the one turned
  // on. rbSpecificClick reads only the current checks, so both runs end the same.
  for (QRadioButton* rb : {rbFromStart_, rbSpecific_, rbRange_})
    connect(rb, &QRadioButton::toggled, this, &TdlgCodeBlock::rbSpecificClick);
  connect(cbxRepeat_, &QCheckBox::toggled, this, &TdlgCodeBlock::cbxRepeatClick);
  connect(cbxAnnual_, &QCheckBox::toggled, this, &TdlgCodeBlock::cbxAnnualClick);
  pgcCodeBlocks_->addTab(page, "From");
}

void TdlgCodeBlock::buildIf() {
  auto* page = new QWidget;
  page->setObjectName("tabIf");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Conditional test", page), 0, 0, 1, 3);
  grid->addWidget(label("If", page), 1, 0);
  edtIf1_ = new QLineEdit(page);
  edtIf1_->setObjectName("edtIf1");
  grid->addWidget(edtIf1_, 1, 1);
  grid->addWidget(label("then", page), 1, 2);
  memoIf_ = makeMemo("memoIf");
  grid->addWidget(memoIf_, 2, 0, 1, 3);
  pgcCodeBlocks_->addTab(page, "If");
}

void TdlgCodeBlock::buildFor() {
  auto* page = new QWidget;
  page->setObjectName("tabFor");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Repeatedly execute an event", page), 0, 0, 1, 6);
  grid->addWidget(label("For", page), 1, 0);
  ComboBox1_ = new QComboBox(page);
  ComboBox1_->setObjectName("ComboBox1");
  ComboBox1_->setToolTip("An identifier declared in the script");
  grid->addWidget(ComboBox1_, 1, 1);
  grid->addWidget(label("=", page), 1, 2);
  edtFor1_ = new QLineEdit(page);
  edtFor1_->setObjectName("edtFor1");
  grid->addWidget(edtFor1_, 1, 3);
  grid->addWidget(label("to", page), 1, 4);
  edtFor2_ = new QLineEdit(page);
  edtFor2_->setObjectName("edtFor2");
  grid->addWidget(edtFor2_, 1, 5);
  grid->addWidget(label("Execute", page), 2, 0);
  memoExecute_ = makeMemo("memoExecute");
  grid->addWidget(memoExecute_, 3, 0, 1, 6);
  pgcCodeBlocks_->addTab(page, "For");
}

void TdlgCodeBlock::buildWhile() {
  auto* page = new QWidget;
  page->setObjectName("tabWhile");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Repeatedly execute an event", page), 0, 0, 1, 2);
  grid->addWidget(label("While", page), 1, 0);
  edtExpr_ = new QLineEdit(page);
  edtExpr_->setObjectName("edtExpr");
  grid->addWidget(edtExpr_, 1, 1);
  grid->addWidget(label("Execute", page), 2, 0);
  memoExecute2_ = makeMemo("memoExecute2");
  grid->addWidget(memoExecute2_, 3, 0, 1, 2);
  pgcCodeBlocks_->addTab(page, "While");
}

void TdlgCodeBlock::buildDefine() {
  auto* page = new QWidget;
  page->setObjectName("tabDefine");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Define a variable", page), 0, 0, 1, 5);
  grid->addWidget(label("Define", page), 1, 0);
  cbxType_ = new QComboBox(page);
  cbxType_->setObjectName("cbxType");
  // The empty first entry lets no type be chosen.
  cbxType_->addItems({"", "real", "integer", "text", "logical"});
  grid->addWidget(cbxType_, 1, 1);
  edtDefine_ = new QLineEdit(page);
  edtDefine_->setObjectName("edtDefine");
  edtDefine_->setToolTip("Variable name");
  grid->addWidget(edtDefine_, 1, 2);
  grid->addWidget(label("=", page), 1, 3);
  edInitVal_ = new QLineEdit(page);
  edInitVal_->setObjectName("edInitVal");
  edInitVal_->setToolTip("Initial value");
  grid->addWidget(edInitVal_, 1, 4);
  Label7_ = label("", page);
  Label7_->setObjectName("Label7");
  grid->addWidget(Label7_, 2, 0, 1, 5);
  rgCVQual_ = new QGroupBox("Qualifier", page);
  rgCVQual_->setObjectName("rgCVQual");
  auto* q = new QVBoxLayout(rgCVQual_);
  // The button index is what fields() reports as defineQualifier: 0 none, 1 const, 2 volatile.
  const char* const names[3] = {"(none)", "const", "volatile"};
  for (int i = 0; i < 3; ++i) {
    qualifiers_[i] = new QRadioButton(names[i], rgCVQual_);
    q->addWidget(qualifiers_[i]);
  }
  qualifiers_[0]->setChecked(true);
  grid->addWidget(rgCVQual_, 3, 0, 1, 5);
  connect(edtDefine_, &QLineEdit::textChanged, this, &TdlgCodeBlock::edtDefineChange);
  pgcCodeBlocks_->addTab(page, "Define");
}

void TdlgCodeBlock::buildSet() {
  auto* page = new QWidget;
  page->setObjectName("tabSet");
  auto* grid = new QGridLayout(page);
  grid->addWidget(label("Store a value", page), 0, 0, 1, 4);
  grid->addWidget(label("Set", page), 1, 0);
  cbxSetVar_ = new QComboBox(page);
  cbxSetVar_->setObjectName("cbxSetVar");
  cbxSetVar_->setToolTip("An identifier declared in the script");
  grid->addWidget(cbxSetVar_, 1, 1);
  grid->addWidget(label("=", page), 1, 2);
  edtSet_ = new QLineEdit(page);
  edtSet_->setObjectName("edtSet");
  grid->addWidget(edtSet_, 1, 3);
  // The Set page has no memo, so the stretch row below keeps its controls at the top.
  grid->setRowStretch(2, 1);
  pgcCodeBlocks_->addTab(page, "Set");
}

void TdlgCodeBlock::Initialise(const QStringList& script, const QString& sConstruct,
                               TPackedDate startDate) {
  // The variable names come from the whole script joined into one text and are read with
  // startDate; the same list later feeds the right-click list and the Define clash warning.
  declaredVariables_ = codeBlockVariables(script.join('\n').toStdString(), startDate);
  ComboBox1_->clear();
  cbxSetVar_->clear();
  for (const std::string& name : declaredVariables_) {
    ComboBox1_->addItem(QString::fromStdString(name));
    cbxSetVar_->addItem(QString::fromStdString(name));
  }
  // The calendar's lower bound becomes the simulation start, and the "Simulation start" choice on
  // the From page copies it into DateEdit1_.
  minDate_ = startDate;
  maxDate_ = packDate(31, 12, 9999);
  for (QPlainTextEdit* memo : {memoExecute_, memoFrom_, memoIf_, memoOn_, memoEach1_})
    memo->clear();
  pgcCodeBlocks_->setCurrentIndex(pageForConstruct(sConstruct.toStdString()));
  // Selecting a page and unchecking cbxRepeat_ do not fire the toggled handlers when nothing
  // changes, so they are run directly to make visibility match the current checks.
  RadioButton2Click();
  rbSpecificClick();
  cbxRepeat_->setChecked(false);
  cbxRepeatClick();
}

// Reads every page's widgets whatever page is shown; only the body depends on the current page.
TCodeBlockFields TdlgCodeBlock::fields() const {
  TCodeBlockFields f;
  f.page = TCodeBlockPage(pgcCodeBlocks_->currentIndex());
  // Member pointers indexed by page. Define and Set have no memo, so their body keeps its default
  // value.
  static const std::array<QPlainTextEdit * TdlgCodeBlock::*, CODE_BLOCK_PAGES> memos = {
      &TdlgCodeBlock::memoOn_,
      &TdlgCodeBlock::memoEach1_,
      &TdlgCodeBlock::memoFrom_,
      &TdlgCodeBlock::memoIf_,
      &TdlgCodeBlock::memoExecute_,
      &TdlgCodeBlock::memoExecute2_,
      nullptr,
      nullptr};
  // For example, with the For tab current (index 4) the body is read from memoExecute_.
  if (memos[f.page]) f.body = (this->*memos[f.page])->toPlainText().toStdString();
  f.onStart = rbOnStart_->isChecked();
  f.onDate = DateEdit3_->CurrDate();
  f.eachDate = DateEdit4_->CurrDate();
  // If neither of the first two buttons is checked, the kind falls to fkRange.
  f.fromKind = rbFromStart_->isChecked()  ? fkStart
               : rbSpecific_->isChecked() ? fkSpecific
                                          : fkRange;
  f.fromDate1 = DateEdit1_->CurrDate();
  f.fromDate2 = DateEdit2_->CurrDate();
  f.annual = cbxAnnual_->isChecked();
  f.repeat = cbxRepeat_->isChecked();
  f.repeatCount = text(edTimeSpan_);
  f.repeatUnit = cbTimeSpan_->currentText().toStdString();
  f.ifExpr = text(edtIf1_);
  f.forVar = ComboBox1_->currentText().toStdString();
  f.forFrom = text(edtFor1_);
  f.forTo = text(edtFor2_);
  f.whileExpr = text(edtExpr_);
  f.defineQualifier = qualifiers_[1]->isChecked() ? 1 : qualifiers_[2]->isChecked() ? 2 : 0;
  f.defineType = cbxType_->currentText().toStdString();
  f.defineName = text(edtDefine_);
  f.defineInitial = text(edInitVal_);
  f.setVar = cbxSetVar_->currentText().toStdString();
  f.setExpr = text(edtSet_);
  return f;
}

void TdlgCodeBlock::OKBtnClick() {
  // sCodeBlock_ is filled before accept so a caller can read it as soon as exec returns.
  sCodeBlock_ = QString::fromStdString(composeCodeBlock(fields()));
  accept();
}

void TdlgCodeBlock::HelpBtnClick() {
  showApplicationHelp(codeBlockHelpContext(TCodeBlockPage(pgcCodeBlocks_->currentIndex())));
}

void TdlgCodeBlock::RadioButton2Click() {
  const bool specific = RadioButton2_->isChecked();
  DateEdit3_->setVisible(specific);
  SpeedButton3_->setVisible(specific);
}

// "Simulation start" leaves DateEdit1_ visible but disabled, showing minDate_. The second date,
// its "to" label and its calendar button appear only for a date range.
void TdlgCodeBlock::rbSpecificClick() {
  const bool fromStart = rbFromStart_->isChecked();
  const bool range = rbRange_->isChecked();
  DateEdit1_->setVisible(true);
  DateEdit1_->setEnabled(!fromStart);
  // Yearly dates need the end of their range, so they are offered with a range only.
  cbxAnnual_->setVisible(range);
  // Unchecking fires cbxAnnualClick, which puts both date fields back to day-month-year.
  if (!range && cbxAnnual_->isChecked()) cbxAnnual_->setChecked(false);
  if (fromStart) DateEdit1_->setCurrDate(minDate_);
  SpeedButton1_->setVisible(!fromStart);
  Label11_->setVisible(range);
  DateEdit2_->setVisible(range);
  calender1Btn_->setVisible(range);
}

void TdlgCodeBlock::cbxRepeatClick() {
  const bool repeat = cbxRepeat_->isChecked();
  cbTimeSpan_->setVisible(repeat);
  edTimeSpan_->setVisible(repeat);
}

void TdlgCodeBlock::cbxAnnualClick() {
  // Yearly dates drop the year, so both ends of the range switch to day-month.
  const TDateType type = cbxAnnual_->isChecked() ? dtDM : dtDMY;
  DateEdit1_->setDateType(type);
  DateEdit2_->setDateType(type);
}

void TdlgCodeBlock::edtDefineChange() {
  Label7_->setText(QString::fromStdString(
      defineClashWarning(edtDefine_->text().toStdString(), declaredVariables_)));
}

// Works whether called by the list's click signal or by eventFilter after it sets the current
// item. Nothing is inserted when the list was not opened from a memo or no item is selected.
void TdlgCodeBlock::lbVarsClick() {
  QListWidgetItem* item = lbVars_->currentItem();
  lbVars_->hide();
  if (!currentMemo_ || !item) return;
  currentMemo_->insertPlainText(item->text());
  currentMemo_->setFocus();
}

// picker_, when set, replaces the calendar dialog. Both are given the same bounds, and whatever
// date they return is written back into the edit.
void TdlgCodeBlock::pickDate(TDateEdit* edit) {
  TPackedDate chosen;
  if (picker_) {
    chosen = picker_(edit->CurrDate(), minDate_, maxDate_);
  } else {
    TCalendarDlg calendar(this);
    chosen = calendar.GetCalDate(edit->CurrDate(), minDate_, maxDate_, true);
  }
  edit->setCurrDate(chosen);
}

bool TdlgCodeBlock::eventFilter(QObject* watched, QEvent* event) {
  // Returning false lets the list handle its own focus-out as well.
  if (watched == lbVars_ && event->type() == QEvent::FocusOut) {
    lbVars_->hide();
    return false;
  }
  auto* viewport = qobject_cast<QWidget*>(watched);
  // Only a widget whose parent is a QPlainTextEdit, that is a memo's viewport, goes on; everything
  // else goes to the base filter.
  auto* memo = viewport ? qobject_cast<QPlainTextEdit*>(viewport->parentWidget()) : nullptr;
  if (!memo) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Any press forgets the previous memo, so a pick is inserted only into the memo that opened
    // the list.
    currentMemo_ = nullptr;
    if (mouse->button() == Qt::RightButton && !declaredVariables_.empty()) {
      lbVars_->clear();
      for (const std::string& name : declaredVariables_)
        lbVars_->addItem(QString::fromStdString(name));
      // The press is mapped into dialog coordinates because the list is a child of the dialog; it
      // opens 4 pixels right of and below the pointer.
      pressPos_ = viewport->mapTo(this, mouse->position().toPoint());
      lbVars_->move(pressPos_ + QPoint(4, 4));
      // Width is the widest name plus 24 pixels. Height is one row per variable plus 8, capped at
      // 160 pixels: ten 20-pixel rows would give 208, so 160 is used.
      lbVars_->resize(lbVars_->sizeHintForColumn(0) + 24,
                      qMin(160, lbVars_->sizeHintForRow(0) * int(declaredVariables_.size()) + 8));
      lbVars_->show();
      lbVars_->raise();
      lbVars_->setFocus();
      currentMemo_ = memo;
      // Returning true keeps the memo from handling the right press.
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton && lbVars_->isVisible()) {
      // The press grabbed the mouse: a release over the list picks the name under it; a plain
      // click leaves the list open for a left click; a release elsewhere closes it.
      const QPoint released = viewport->mapTo(this, mouse->position().toPoint());
      // A release within 4 pixels of the press counts as a plain click, so the list stays open.
      if ((released - pressPos_).manhattanLength() < 4) return true;
      const QPoint at = lbVars_->mapFrom(this, released);
      // The release point goes from dialog to list to list viewport coordinates, since itemAt
      // works in viewport coordinates.
      if (QListWidgetItem* item = lbVars_->itemAt(lbVars_->viewport()->mapFrom(lbVars_, at))) {
        lbVars_->setCurrentItem(item);
        lbVarsClick();
      } else {
        lbVars_->hide();
      }
      // The release is consumed whether a name was picked or the list was closed.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vdn
