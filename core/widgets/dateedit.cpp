/*
 * Edits a date as text in one of several styles, using only the parts its date type has (day,
 * month, year), and keeps the last good date in dDate_. User text becomes a date only when the
 * control is left or IsValid is called. checkAndSet checks a date against the type and the
 * dMin_..dMax_ limits, takes it, emits dateChanged on a change and always rewrites the text from
 * dDate_. applyLimits derives the limits and reshapes the date whenever the type or the range
 * changes. Errors go to onEditError_ when one is set, and otherwise to the message hook on
 * leaving.
 */
#include "core/widgets/dateedit.h"

#include <QFocusEvent>

namespace vdn {

namespace {

// Focus lost because the window was deactivated or a popup opened does not count as leaving.
bool leavesControl(const QFocusEvent* e) {
  return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

// Valid with a day, a month and a year, as SetRange needs for both ends.
bool isCompleteDate(TPackedDate d) {
  return isValidDate(d) && packedDay(d) != 0 && packedMonth(d) != 0 && packedYear(d) != 0;
}

}  // namespace

// Starts on 1 Jan 1995 within that year, and refreshText shows it at once.
TDateEdit::TDateEdit(QWidget* parent)
    : QLineEdit(parent),
      message_(showEditMessage),
      dStart_(packDate(1, 1, 1995)),
      dEnd_(packDate(31, 12, 1995)),
      dDate_(packDate(1, 1, 1995)) {
  // Only an edit by the user clears the flag; setText does not emit textEdited.
  connect(this, &QLineEdit::textEdited, this, [this] { getAvail_ = false; });
  refreshText();
}

void TDateEdit::setMessageHook(TMessageHook hook) {
  // An empty hook puts back the default message box.
  message_ = hook ? std::move(hook) : TMessageHook(showEditMessage);
}

TPackedDate TDateEdit::parseText(const QString& text) const {
  return parseDateText(text.toStdString(), dStyle_, dType_, mask_);
}

// True only when the date is valid and its nonzero parts are exactly those of the type: for dtMY,
// month and year set and day 0.
bool TDateEdit::matchesType(TPackedDate v) const {
  if (!isValidDate(v)) return false;
  const bool d = packedDay(v) != 0;
  const bool m = packedMonth(v) != 0;
  const bool y = packedYear(v) != 0;
  switch (dType_) {
    case dtDMY:
      return d && m && y;
    case dtDM:
      return d && m && !y;
    case dtMY:
      return !d && m && y;
    case dtM:
      return !d && m && !y;
    case dtY:
      return !d && !m && y;
  }
  return false;
}

void TDateEdit::refreshText() {
  // Keeps the cursor the same distance from the end, so a text that changes length ahead of it
  // does not shift it. Example: 3 from the end of a 10-character text stays 3 from the end of an
  // 11-character one, at position 8.
  const bool focused = hasFocus();
  const int fromEnd = focused ? static_cast<int>(text().size()) - cursorPosition() : 0;
  const QString shown = QString::fromStdString(dateEditText(dDate_, dStyle_, dType_));
  setText(shown);
  if (focused) {
    const int pos = static_cast<int>(shown.size()) - fromEnd;
    setCursorPosition(pos < 0 ? 0 : pos);
  }
  // The text now matches the date's format again, which GetCursorPos needs.
  getAvail_ = true;
}

void TDateEdit::applyLimits() {
  // Parts missing from the date are filled from the range end that defPos_ names.
  const TPackedDate def = defPos_ == dpEnd ? dEnd_ : dStart_;
  int d = packedDay(dDate_) != 0 ? packedDay(dDate_) : packedDay(def);
  const int m = packedMonth(dDate_) != 0 ? packedMonth(dDate_) : packedMonth(def);
  const int y = packedYear(dDate_) != 0 ? packedYear(dDate_) : packedYear(def);
  switch (dType_) {
    case dtDMY:
      dMin_ = dStart_;
      dMax_ = dEnd_;
      // Parts taken from two dates may not fit together (31 with February).
      if (d > daysInMonth(m, y)) d = daysInMonth(m, y);
      dDate_ = packDate(d, m, y);
      break;
    case dtDM:
      // A day-month type ignores both the date and the range: its limits span year 0 and the date
      // moves to their first or last day.
      dMin_ = packDate(1, 1, 0);
      dMax_ = packDate(31, 12, 0);
      dDate_ = defPos_ == dpEnd ? dMax_ : dMin_;
      break;
    case dtMY:
      // Month types drop the day from the range ends, and the month-only type drops the year as
      // well.
      dMin_ = packDate(0, packedMonth(dStart_), packedYear(dStart_));
      dMax_ = packDate(0, packedMonth(dEnd_), packedYear(dEnd_));
      dDate_ = packDate(0, m, y);
      break;
    case dtM:
      dMin_ = packDate(0, packedMonth(dStart_), 0);
      dMax_ = packDate(0, packedMonth(dEnd_), 0);
      dDate_ = packDate(0, m, 0);
      break;
    case dtY:
      dMin_ = packDate(0, 0, packedYear(dStart_));
      dMax_ = packDate(0, 0, packedYear(dEnd_));
      dDate_ = packDate(0, 0, y);
      break;
  }
  // Whatever the type, the date ends up within the new limits.
  if (dDate_ < dMin_) dDate_ = dMin_;
  if (dDate_ > dMax_) dDate_ = dMax_;
  refreshText();
}

void TDateEdit::setDateType(TDateType type) {
  dType_ = type;
  applyLimits();
}

void TDateEdit::setStyle(TDateStyle style) {
  dStyle_ = style;
  refreshText();
}

void TDateEdit::setDay(int day) {
  const TPackedDate v = packDate(day, Month(), Year());
  // Only types with a day take one, and a day the month lacks fails matchesType and leaves the
  // date. The limits are not checked and dateChanged is not emitted.
  if ((dType_ == dtDMY || dType_ == dtDM) && day >= 1 && matchesType(v)) dDate_ = v;
  refreshText();
}

void TDateEdit::setMonth(int month) {
  const TPackedDate v = packDate(Day(), month, Year());
  if (dType_ != dtY && month >= 1 && matchesType(v)) dDate_ = v;
  refreshText();
}

void TDateEdit::setYear(int year) {
  // Two digits mean the 1900s: 95 becomes 1995.
  if (year >= 1 && year <= 99) year += 1900;
  const TPackedDate v = packDate(Day(), Month(), year);
  if (dType_ != dtDM && dType_ != dtM && year >= 1 && year <= 32767 && matchesType(v)) dDate_ = v;
  refreshText();
}

QString TDateEdit::Min() const {
  return QString::fromStdString(dateEditText(dMin_, dStyle_, dType_));
}

QString TDateEdit::Max() const {
  return QString::fromStdString(dateEditText(dMax_, dStyle_, dType_));
}

void TDateEdit::setMin(const QString& text) {
  // A blank text lifts the limit, since 0 means none in outOfRange; a text not of this type leaves
  // the limit as it is.
  if (text.trimmed().isEmpty()) {
    dMin_ = 0;
    return;
  }
  const TPackedDate v = parseText(text);
  if (matchesType(v)) dMin_ = v;
}

void TDateEdit::setMax(const QString& text) {
  if (text.trimmed().isEmpty()) {
    dMax_ = 0;
    return;
  }
  const TPackedDate v = parseText(text);
  if (matchesType(v)) dMax_ = v;
}

bool TDateEdit::outOfRange(TPackedDate v) const {
  // A zero limit bounds nothing.
  return (dMin_ != 0 && v < dMin_) || (dMax_ != 0 && v > dMax_);
}

QString TDateEdit::rangeMessage() const {
  QString text;
  if (dMin_ != 0) text = QStringLiteral("Minimum: ") + Min();
  if (dMax_ != 0) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QStringLiteral("Maximum: ") + Max();
  }
  return text;
}

TDateEdit::RangeResult TDateEdit::rangeCheck(TPackedDate v, bool leaving) {
  // Returns whether the date may be taken and whether the focus must stay; a set onEditError_
  // decides the latter itself.
  if (!outOfRange(v)) return {true, false};
  if (onEditError_) {
    bool keepFocus = false;
    onEditError_(*this, derrRange, keepFocus);
    return {false, keepFocus};
  }
  // Told only when the user leaves; a program setting the date is refused silently.
  if (leaving) message_(this, QStringLiteral("Error - Out of range"), rangeMessage());
  return {false, true};
}

bool TDateEdit::checkAndSet(TPackedDate v, bool leaving) {
  bool keepFocus = false;
  // A date of the wrong type is reported only to a handler; without one it is dropped with no
  // message and the focus is free to go.
  if (matchesType(v)) {
    const RangeResult r = rangeCheck(v, leaving);
    keepFocus = r.keepFocus;
    // dateChanged fires only on a real change.
    if (r.inRange && v != dDate_) {
      dDate_ = v;
      emit dateChanged();
    }
  } else if (onEditError_) {
    onEditError_(*this, derrInvalid, keepFocus);
  }
  refreshText();  // an entry that was not taken gives way to the date
  return keepFocus;
}

void TDateEdit::setCurrDate(TPackedDate date) {
  // A blank date shows as empty text when blanks are allowed; dDate_ keeps its value.
  if (blankOK_ && date == NO_DATE) {
    setText(QString());
    return;
  }
  // Passed as not leaving, so an out-of-range date brings no message box.
  checkAndSet(date, false);
}

void TDateEdit::SetRange(TPackedDate start, TPackedDate end) {
  // Taken only as two complete dates with start strictly before end, and the date then moves to
  // the end that defPos_ names. Otherwise the old range stays, but the limits are still reapplied.
  if (isCompleteDate(start) && isCompleteDate(end) && start < end) {
    dStart_ = start;
    dEnd_ = end;
    dDate_ = defPos_ == dpEnd ? end : start;
  }
  applyLimits();
  // dDate_ is passed unchanged, so no dateChanged can follow; the call mainly rewrites the text.
  checkAndSet(dDate_, false);
}

void TDateEdit::MoveDate(int days, int months, int years) {
  // Refused without a message box when outside the type or the range, though a set onEditError_
  // still hears of the range.
  const TPackedDate v = shiftDate(dDate_, days, months, years);
  if (matchesType(v) && rangeCheck(v, false).inRange && v != dDate_) {
    dDate_ = v;
    emit dateChanged();
  }
  refreshText();
}

TDatePos TDateEdit::GetCursorPos() const {
  // No part is known while unfocused or after the user has typed, since the text may no longer
  // follow the format.
  if (!hasFocus() || !getAvail_) return dpNone;
  // The spaces before the cursor tell which part it is in: dtDMY shown in dsMDY with one space
  // before the cursor is in the day.
  const int n = static_cast<int>(text().left(cursorPosition()).count(QLatin1Char(' ')));
  if (n > 2) return dpNone;
  static constexpr TDatePos kDMY[3] = {dpDay, dpMonth, dpYear};
  static constexpr TDatePos kMDY[3] = {dpMonth, dpDay, dpYear};
  static constexpr TDatePos kYMD[3] = {dpYear, dpMonth, dpDay};
  static constexpr TDatePos kDM[3] = {dpDay, dpMonth, dpNone};
  static constexpr TDatePos kMD[3] = {dpMonth, dpDay, dpNone};
  static constexpr TDatePos kMY[3] = {dpMonth, dpYear, dpNone};
  static constexpr TDatePos kYM[3] = {dpYear, dpMonth, dpNone};
  static constexpr TDatePos kM[3] = {dpMonth, dpNone, dpNone};
  static constexpr TDatePos kY[3] = {dpYear, dpNone, dpNone};
  const TDatePos* order = nullptr;
  switch (dType_) {
    case dtDMY:
      order = dStyle_ == dsDMY ? kDMY : dStyle_ == dsMDY ? kMDY : dStyle_ == dsYMD ? kYMD : nullptr;
      break;
    case dtDM:
      order = dStyle_ == dsDMY ? kDM : (dStyle_ == dsMDY || dStyle_ == dsYMD) ? kMD : nullptr;
      break;
    case dtMY:
      order = (dStyle_ == dsDMY || dStyle_ == dsMDY) ? kMY : dStyle_ == dsYMD ? kYM : nullptr;
      break;
    case dtM:
      order = kM;
      break;
    case dtY:
      order = kY;
      break;
  }
  // A style with no order listed here gives dpNone.
  return order ? order[n] : dpNone;
}

bool TDateEdit::IsValid(QString& errorMsg) {
  // Puts "Invalid date" or the range lines in errorMsg on failure. On success it takes the date
  // without dateChanged and shows it formatted.
  if (blankOK_ && text().trimmed().isEmpty()) return true;
  const TPackedDate v = parseText(text());
  if (!matchesType(v)) {
    errorMsg = QStringLiteral("Invalid date");
    return false;
  }
  if (outOfRange(v)) {
    errorMsg = rangeMessage();
    return false;
  }
  dDate_ = v;
  refreshText();
  return true;
}

void TDateEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // Marks that this control really holds the focus, for focusOutEvent.
  hadFocus_ = true;
}

void TDateEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Only a control that really had the focus checks its entry; taking the focus back while
  // it moves sends a focus-out to the widget that was about to get it.
  const bool had = hadFocus_;
  hadFocus_ = false;
  if (had && leavesControl(e)) leave();
}

void TDateEdit::leave() {
  // Without the check, leaving only signals exited.
  if (!checkOnExit_) {
    emit exited();
    return;
  }
  // Only an empty text is a blank; a text that is no date is an invalid entry.
  if (blankOK_ && text().trimmed().isEmpty()) {
    clear();
    emit exited();
    return;
  }
  // An entry that must be corrected takes the focus back, and exited is not emitted.
  if (checkAndSet(parseText(text()), true))
    setFocus(Qt::OtherFocusReason);
  else
    emit exited();
}

}  // namespace vdn
