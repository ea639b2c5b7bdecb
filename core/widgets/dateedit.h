// A single-line edit control for a packed date of a chosen type (day-month-year, day-month,
// month-year, month or year), typed in a chosen order, with an allowed range and a check when
// the focus leaves it.
#pragma once

#include <QLineEdit>
#include <QString>

#include <functional>
#include <string>

#include "core/getdate.h"
#include "core/stddate.h"
#include "core/widgets/editerror.h"

namespace vdn {

enum TDatePos : int { dpDay, dpMonth, dpYear, dpNone };
enum TDefPos : int { dpStart, dpEnd };

class TDateEdit : public QLineEdit {
  Q_OBJECT

 public:
  // keepFocus starts false; a handler that sets it keeps the focus in the control. A date
  // that is invalid or out of range is never taken, whatever the handler answers.
  using TEditErrorEvent = std::function<void(TDateEdit& sender, TEditError error, bool& keepFocus)>;

  explicit TDateEdit(QWidget* parent = nullptr);

  void setOnEditError(TEditErrorEvent handler) { onEditError_ = std::move(handler); }
  // Replaces the message box shown for an out-of-range entry when no handler is set.
  void setMessageHook(TMessageHook hook);

  TDateType DateType() const { return dType_; }
  // Sets the limits for the new type and moves the date into them.
  void setDateType(TDateType type);
  TDateStyle Style() const { return dStyle_; }
  void setStyle(TDateStyle style);
  using QLineEdit::setStyle;
  // The character positions of the parts for dsFixed ("D", "M", "Y").
  QString Mask() const { return QString::fromStdString(mask_); }
  void setMask(const QString& mask) { mask_ = mask.toStdString(); }
  using QLineEdit::setMask;

  int Day() const { return packedDay(dDate_); }
  int Month() const { return packedMonth(dDate_); }
  int Year() const { return packedYear(dDate_); }
  // Each replaces one part of the date when the result is a valid date of the control's type;
  // no range check, no notification. A year of 1 to 99 is taken as 1901 to 1999.
  void setDay(int day);
  void setMonth(int month);
  void setYear(int year);

  // The limits as text; an empty text is no limit. A text that is not a date of the control's
  // type is refused and the old limit kept.
  QString Min() const;
  void setMin(const QString& text);
  QString Max() const;
  void setMax(const QString& text);

  TDefPos DefaultPos() const { return defPos_; }
  void setDefaultPos(TDefPos pos) { defPos_ = pos; }
  bool CheckOnExit() const { return checkOnExit_; }
  void setCheckOnExit(bool check) { checkOnExit_ = check; }
  bool BlankAllowed() const { return blankOK_; }
  void setBlankAllowed(bool allowed) { blankOK_ = allowed; }

  TPackedDate CurrDate() const { return dDate_; }
  // Through the checks: only a valid date of the control's type within its limits is taken.
  // NO_DATE empties the text when blanks are allowed (the date itself stays).
  void setCurrDate(TPackedDate date);
  // True while the text shows the date unedited.
  bool GetAvail() const { return getAvail_; }

  // A range of two complete dates, the first earlier; any other pair keeps the old range.
  void SetRange(TPackedDate start, TPackedDate end);
  void MoveDate(int days, int months, int years);
  // The part of the date under the caret.
  TDatePos GetCursorPos() const;
  // Reads the text; a valid date within the limits becomes the date. Otherwise errorMsg tells
  // why ("Invalid date", or the limits). An empty text is valid when blanks are allowed.
  bool IsValid(QString& errorMsg);

 signals:
  // The date changed through the checks or MoveDate.
  void dateChanged();
  // The focus left and the entry was accepted (or an error handler let it go).
  void exited();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct RangeResult {
    bool inRange;
    bool keepFocus;
  };

  bool matchesType(TPackedDate v) const;
  bool outOfRange(TPackedDate v) const;
  QString rangeMessage() const;
  RangeResult rangeCheck(TPackedDate v, bool leaving);
  bool checkAndSet(TPackedDate v, bool leaving);
  void applyLimits();
  void refreshText();
  TPackedDate parseText(const QString& text) const;
  void leave();

  TEditErrorEvent onEditError_;
  TMessageHook message_;
  TDateType dType_ = dtDMY;
  TDateStyle dStyle_ = dsDMY;
  std::string mask_;
  TPackedDate dStart_;
  TPackedDate dEnd_;
  TPackedDate dMin_ = 0;
  TPackedDate dMax_ = 0;
  TPackedDate dDate_;
  bool getAvail_ = false;
  TDefPos defPos_ = dpStart;
  bool checkOnExit_ = true;
  bool blankOK_ = false;
  bool hadFocus_ = false;
};

}  // namespace vdn
