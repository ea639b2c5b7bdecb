/*
 * Lets the user pick a date in a modal dialog made of a month list, an editable year box and 31
 * day buttons, with the picks kept in cDay_, cMonth_ and cYear_. Prepare loads a date and a range
 * into that state and into the widgets, and GetCalDate runs Prepare, exec and ChosenDate in turn.
 * Each change of month or year goes through moveIntoRange when range checking is on, then
 * showParts to mirror the parts in the widgets, then layoutDays to show, enable and check the day
 * buttons. A typed year is checked by commitYear when the box loses the focus and again on OK.
 */
#include "core/widgets/calendardlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace vdn {

namespace {

// Row i of the month list is month i + 1, which monthChosen and showParts both rely on.
const char* const kMonthNames[12] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};

// True for a valid date with a day and a month; its year may be zero.
bool isDayMonthDate(TPackedDate d) {
  return isValidDate(d) && packedDay(d) != 0 && packedMonth(d) != 0;
}

}  // namespace

// Each day button gets its day number as id, so a click hands it straight to cDay_. The closing
// Prepare gives the widgets a consistent state before any caller's own Prepare.
TCalendarDlg::TCalendarDlg(QWidget* parent) : QDialog(parent), message_(showEditMessage) {
  setWindowTitle(QStringLiteral("Calendar"));

  monthBox_ = new QListWidget(this);
  for (const char* name : kMonthNames) monthBox_->addItem(QString::fromLatin1(name));
  monthBox_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Wide enough for the longest name, and tall enough (next line) to show all twelve months
  // without scrolling.
  monthBox_->setFixedWidth(monthBox_->sizeHintForColumn(0) + 2 * monthBox_->frameWidth() + 8);
  monthBox_->setMinimumHeight(12 * monthBox_->sizeHintForRow(0) + 2 * monthBox_->frameWidth());

  yearBox_ = new QComboBox(this);
  yearBox_->setEditable(true);
  yearBox_->setInsertPolicy(QComboBox::NoInsert);
  // Digits only, and no more than a year needs.
  yearBox_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
  // Lets eventFilter see the year box losing the focus.
  yearBox_->installEventFilter(this);
  // A new year text may be refused with a message again; see accept.
  connect(yearBox_, &QComboBox::editTextChanged, this, [this] { refusedYear_.clear(); });

  dayGroup_ = new QButtonGroup(this);
  dayGroup_->setExclusive(true);
  auto* dayGrid = new QGridLayout;
  dayGrid->setSpacing(2);
  for (int day = 1; day <= 31; ++day) {
    auto* button = new QPushButton(QString::number(day), this);
    button->setCheckable(true);
    // Not auto-default, so Enter still goes to the default OK button rather than to a focused day.
    button->setAutoDefault(false);
    button->setFixedSize(36, 28);
    dayGroup_->addButton(button, day);
    // Seven days to a row: day 8 goes to row 1, column 0.
    dayGrid->addWidget(button, (day - 1) / 7, (day - 1) % 7);
    days_[static_cast<std::size_t>(day - 1)] = button;
  }

  okButton_ = new QPushButton(QStringLiteral("OK"), this);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancelButton_->setAutoDefault(false);

  auto* right = new QVBoxLayout;
  right->addWidget(yearBox_);
  right->addLayout(dayGrid);
  right->addStretch(1);
  auto* top = new QHBoxLayout;
  top->addWidget(monthBox_);
  top->addLayout(right);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  connect(dayGroup_, &QButtonGroup::idClicked, this, [this](int day) { cDay_ = day; });
  connect(monthBox_, &QListWidget::currentRowChanged, this, &TCalendarDlg::monthChosen);
  connect(yearBox_, &QComboBox::activated, this, &TCalendarDlg::yearChosen);
  connect(okButton_, &QPushButton::clicked, this, &TCalendarDlg::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &TCalendarDlg::reject);

  Prepare(packDate(1, 1, 1995), packDate(1, 1, 1995), packDate(31, 12, 1995), false);
}

void TCalendarDlg::setMessageHook(TMessageHook hook) {
  // An empty hook puts back the default message box.
  message_ = hook ? std::move(hook) : TMessageHook(showEditMessage);
}

QAbstractButton* TCalendarDlg::dayButton(int day) const {
  // Null outside 1..31, which layoutDays relies on when cDay_ is 0.
  return day >= 1 && day <= 31 ? days_[static_cast<std::size_t>(day - 1)] : nullptr;
}

TPackedDate TCalendarDlg::GetCalDate(TPackedDate thisDate, TPackedDate sDate, TPackedDate eDate,
                                     bool rCheck) {
  Prepare(thisDate, sDate, eDate, rCheck);
  exec();
  return ChosenDate();
}

void TCalendarDlg::Prepare(TPackedDate thisDate, TPackedDate sDate, TPackedDate eDate,
                           bool rCheck) {
  cDay_ = packedDay(thisDate);
  cMonth_ = packedMonth(thisDate);
  cYear_ = packedYear(thisDate);
  // A date without a month (a year alone) is shown in January, so that OK gives a date.
  if (cMonth_ < 1 || cMonth_ > 12) cMonth_ = 1;
  startDate_ = sDate;
  endDate_ = eDate;
  // A reversed range is taken in order.
  if (endDate_ < startDate_) std::swap(startDate_, endDate_);
  rangeCheck_ = rCheck;
  // Cancel gives back the date as passed, unless the range check below moves it.
  cancelDate_ = thisDate;

  if (cYear_ != 0) {
    yearBox_->setVisible(true);
    // Only two dates that have a day, a month and a year make a range for a date of a year;
    // anything else would move the date without end or onto nonsense.
    if (rangeCheck_ && !(isDayMonthDate(startDate_) && isDayMonthDate(endDate_) &&
                         packedYear(startDate_) != 0 && packedYear(endDate_) != 0))
      rangeCheck_ = false;
  } else {
    yearBox_->setVisible(false);
    // A date without a year gets the whole of year 0 as its range, whatever was passed.
    startDate_ = packDate(1, 1, 0);
    endDate_ = packDate(31, 12, 0);
  }

  if (rangeCheck_) {
    // Example: 5 May 1990 with a range of 1 Jan 1995 to 31 Dec 1995 comes back on Cancel as 1 Jan
    // 1995.
    if (cancelDate_ < startDate_) cancelDate_ = startDate_;
    if (cancelDate_ > endDate_) cancelDate_ = endDate_;
    // The shown date starts in the range too, so OK cannot give a date outside it.
    moveIntoRange();
  }

  updating_ = true;
  yearBox_->clear();
  for (int y = firstYear(); y <= lastYear(); ++y) yearBox_->addItem(QString::number(y));
  updating_ = false;
  showParts();
  layoutDays();
  // A result left Accepted by an earlier run would otherwise make ChosenDate read the parts
  // instead of cancelDate_.
  setResult(QDialog::Rejected);
}

TPackedDate TCalendarDlg::ChosenDate() const {
  // On OK it returns the parts as last set; on Cancel, close or Escape it returns the prepared
  // cancel value.
  return result() == QDialog::Accepted ? packDate(cDay_, cMonth_, cYear_) : cancelDate_;
}

// The years of the range; without a usable one, a century around the date's year.
int TCalendarDlg::firstYear() const {
  const int s = packedYear(startDate_);
  const int e = packedYear(endDate_);
  // Example: range years 0 and 1995 with a shown year of 1990 are not usable, so the list runs
  // 1940 to 2040.
  if (s >= 1 && e <= 9999 && s <= e) return s;
  return std::clamp(cYear_ - 50, 1, 9999);
}

int TCalendarDlg::lastYear() const {
  const int s = packedYear(startDate_);
  const int e = packedYear(endDate_);
  if (s >= 1 && e <= 9999 && s <= e) return e;
  return std::clamp(cYear_ + 50, 1, 9999);
}

void TCalendarDlg::moveIntoRange() {
  // Moving one day at a time towards the range ends on its nearer end.
  const TPackedDate v = packDate(cDay_, cMonth_, cYear_);
  TPackedDate to = v;
  // Example: 10 Jun 1994 below a range starting 1 Jan 1995 becomes 1 Jan 1995.
  if (v < startDate_) to = startDate_;
  if (v > endDate_) to = endDate_;
  if (to == v) return;
  cDay_ = packedDay(to);
  cMonth_ = packedMonth(to);
  cYear_ = packedYear(to);
}

void TCalendarDlg::showParts() {
  // updating_ keeps setCurrentRow from re-entering monthChosen while the parts are shown.
  updating_ = true;
  monthBox_->setCurrentRow(cMonth_ - 1);
  yearBox_->setEditText(QString::number(cYear_));
  updating_ = false;
}

void TCalendarDlg::layoutDays() {
  // Hides the buttons past the month's length and re-enables the rest before the range disables
  // any.
  const int length = daysInMonth(cMonth_, cYear_);
  for (int day = 1; day <= 31; ++day) {
    QAbstractButton* b = dayButton(day);
    b->setVisible(day <= length);
    b->setEnabled(true);
  }
  if (rangeCheck_) {
    // In the range's first month the earlier days are disabled and the day is raised: a range
    // starting 10 Mar 1995 turns a shown 5 Mar into 10 Mar.
    if (cMonth_ == packedMonth(startDate_) && cYear_ == packedYear(startDate_)) {
      const int first = packedDay(startDate_);
      if (cDay_ < first) cDay_ = first;
      for (int day = 1; day < first; ++day) dayButton(day)->setEnabled(false);
    }
    if (cMonth_ == packedMonth(endDate_) && cYear_ == packedYear(endDate_)) {
      const int last = packedDay(endDate_);
      if (cDay_ > last) cDay_ = last;
      for (int day = last + 1; day <= 31; ++day) dayButton(day)->setEnabled(false);
    }
  }
  // A day past the month's end falls to its last day: 31 Jan moved to April becomes 30.
  if (cDay_ > length) cDay_ = length;
  // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted
  // while all are cleared; a cDay_ of 0 leaves none checked.
  dayGroup_->setExclusive(false);
  for (QAbstractButton* b : days_) b->setChecked(false);
  dayGroup_->setExclusive(true);
  if (QAbstractButton* b = dayButton(cDay_)) b->setChecked(true);
}

void TCalendarDlg::monthChosen(int row) {
  // row is -1 when the list has no current row; changes made while updating_ is set are skipped.
  if (updating_ || row < 0) return;
  cMonth_ = row + 1;
  if (rangeCheck_) moveIntoRange();
  showParts();
  layoutDays();
}

void TCalendarDlg::yearChosen(int index) {
  // The listed years run from firstYear to lastYear, so a pick is taken without commitYear's
  // bounds; moveIntoRange still brings day and month into the range.
  if (updating_ || index < 0) return;
  bool ok = false;
  const int y = yearBox_->itemText(index).toInt(&ok);
  if (!ok) return;
  cYear_ = y;
  if (rangeCheck_) moveIntoRange();
  showParts();
  layoutDays();
}

bool TCalendarDlg::commitYear(bool tell) {
  // True when the text is empty or an allowed year; false puts the focus back in the box.
  const QString t = yearBox_->currentText().trimmed();
  // An emptied box is not an error: it shows the current year again.
  if (t.isEmpty()) {
    yearBox_->setEditText(QString::number(cYear_));
    return true;
  }
  bool ok = false;
  int y = t.toInt(&ok);
  // Two digits mean the 1900s: 95 becomes 1995, while 0 fails every bound.
  if (ok && y >= 1 && y <= 99) y += 1900;
  // Without a range a year still has to fit the calendar (and a packed date).
  const int lo = rangeCheck_ ? packedYear(startDate_) : 1;
  const int hi = rangeCheck_ ? packedYear(endDate_) : 9999;
  if (ok && y >= lo && y <= hi) {
    cYear_ = y;
    if (rangeCheck_) moveIntoRange();
    showParts();
    layoutDays();
    return true;
  }
  if (tell)
    message_(this, QStringLiteral("Error"),
             QStringLiteral("Year must be between %1 and %2.").arg(lo).arg(hi));
  yearBox_->setFocus(Qt::OtherFocusReason);
  return false;
}

void TCalendarDlg::accept() {
  // A year refused as the focus left the box (clicking OK does that) is not told twice.
  if (!yearBox_->isHidden() && !commitYear(yearBox_->currentText() != refusedYear_)) {
    refusedYear_ = yearBox_->currentText();
    return;
  }
  QDialog::accept();
}

bool TCalendarDlg::eventFilter(QObject* watched, QEvent* event) {
  // Losing the focus to another window or to a popup, such as the box's list, does not commit the
  // year. A refusal here records the text, so the OK click that moved the focus does not repeat
  // the message.
  if (watched == yearBox_ && event->type() == QEvent::FocusOut && !yearBox_->isHidden()) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        !commitYear(true))
      refusedYear_ = yearBox_->currentText();
  }
  // The event is always passed on, so the box still handles its own focus-out.
  return QDialog::eventFilter(watched, event);
}

}  // namespace vdn
