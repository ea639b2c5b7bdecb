/*
 * Key-filtering line edits for real and 32-bit integer numbers, which check their entry when the
 * focus leaves. TFloatEdit keeps its value in a double, narrowing it to float for the
 * single-precision control. refreshText writes value times scale into the text, and each text
 * change runs rangeCheck; that check stores the parsed value back only for user edits, never for
 * the text that refreshText wrote itself. TIntEdit keeps no separate value: it reads its text on
 * demand and, in hex mode, keeps a "$" prefix in front of the caret. On a real focus-out both
 * controls run leave(). It reports a blank or out-of-range entry through the OnEditError handler
 * or the message hook, and it may take the focus back.
 */
#include "core/widgets/numedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "core/stdmath.h"

namespace vdn {

namespace {

const QString kBlankTitle = QStringLiteral("Error - Blank value");
const QString kBlankText = QStringLiteral("This field must have a value.");
const QString kRangeTitle = QStringLiteral("Error - Out of range");

// Both kinds of control use this; the limits arrive already formatted, as fixed text for reals and
// as decimal for integers.
QString rangeText(const QString& sMin, const QString& sMax) {
  return QStringLiteral("Minimum: ") + sMin + QLatin1Char('\n') + QStringLiteral("Maximum: ") +
         sMax;
}

// Fixed-point text with "." whatever the user's locale, rounded to 15 significant digits
// first as the documents' numbers are.
QString fixedText(double v, int decPlaces) {
  if (!std::isfinite(v)) return QString::number(v);
  char buf[64];
  // Scientific form with 14 fraction digits holds 15 significant digits; reading it back gives the
  // 15-digit value, so 0.30000000000000004 becomes 0.3.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  double v15 = v;
  std::from_chars(buf, r.ptr, v15);
  // From 1E15 up, fixed form would print digits beyond the 15 that are kept, so the general form
  // is used instead, and 1E15 prints as "1e+15".
  if (std::fabs(v15) >= 1E15)
    r = std::to_chars(buf, buf + sizeof buf, v15, std::chars_format::general, 15);
  else
    r = std::to_chars(buf, buf + sizeof buf, v15, std::chars_format::fixed, decPlaces);
  std::string s(buf, r.ptr);
  // A value that rounds to zero is shown without a sign.
  if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return QString::fromStdString(s);
}

// The whole text as a finite real with "." as the decimal point.
bool readReal(const QString& text, double& x) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  // from_chars takes no leading "+" and ignores the locale. The p == end test rejects trailing
  // text such as "1.5x", and isfinite rejects "inf" and "nan".
  const auto [p, ec] = std::from_chars(s.data(), end, x, std::chars_format::general);
  return ec == std::errc() && p == end && std::isfinite(x);
}

// Decimal digits with an optional "-", or "$" and one to eight hex digits (a 32-bit pattern).
bool readInt(const QString& text, std::int32_t& v) {
  const std::string s = text.trimmed().toStdString();
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  if (s[0] == '$') {
    // A length of 2 to 9 means one to eight hex digits after "$", so the value always fits in 32
    // bits.
    if (s.size() < 2 || s.size() > 9 || s[1] == '-' || s[1] == '+') return false;
    std::uint32_t u = 0;
    const auto [p, ec] = std::from_chars(s.data() + 1, end, u, 16);
    if (ec != std::errc() || p != end) return false;
    // "$80000000" gives -2147483648.
    v = static_cast<std::int32_t>(u);
    return true;
  }
  // Decimal text outside the int32 range fails with an out-of-range error rather than wrapping.
  const auto [p, ec] = std::from_chars(s.data(), end, v, 10);
  return ec == std::errc() && p == end;
}

QString intText(std::int32_t v, TNumbers base) {
  if (base == Hex)
    return QLatin1Char('$') + QString::number(static_cast<std::uint32_t>(v), 16).toUpper();
  return QString::number(v);
}

// Keys that move, edit or reach shortcuts rather than type a character.
bool isControlKey(const QKeyEvent* e) {
  const QString t = e->text();
  // Keys without text, such as arrows and function keys, go straight to QLineEdit.
  if (t.isEmpty()) return true;
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return true;
  const char16_t c = t[0].unicode();
  // Backspace, tab and escape carry control characters, so they are also left to QLineEdit.
  return c < 0x20 || c == 0x7f;
}

bool isReturn(const QKeyEvent* e) {
  return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// Leaving towards another window or a popup menu is not leaving the control.
bool leavesControl(const QFocusEvent* e) {
  return e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TFloatEdit

TFloatEdit::TFloatEdit(bool singlePrecision, QWidget* parent)
    : QLineEdit(parent), value_(0.0), single_(singlePrecision), message_(showEditMessage) {
  // refreshText marks its own setText calls, so onTextChanged checks that text without storing the
  // rounded figure back into the value.
  connect(this, &QLineEdit::textChanged, this, &TFloatEdit::onTextChanged);
  refreshText();
}

void TFloatEdit::setMessageHook(TMessageHook hook) {
  message_ = hook ? std::move(hook) : TMessageHook(showEditMessage);
}

double TFloatEdit::blank() const { return single_ ? double(BLANK_VALUE) : BLANK_DOUBLE; }

double TFloatEdit::narrow(double v) const {
  // Going through float gives the single-precision control the values, limits and scale that a
  // float holds.
  return single_ ? static_cast<double>(static_cast<float>(v)) : v;
}

void TFloatEdit::setDecPlaces(int places) {
  decPlaces_ = places < 0 ? 0 : (places > 15 ? 15 : places);
  refreshText();
}

void TFloatEdit::assignValue(double v) {
  v = narrow(v);
  // NaN leaves the value unchanged, but the text is still refreshed.
  if (!std::isnan(v)) {
    // The blank escapes the clamp only when blanks are allowed; otherwise it is clamped like any
    // number and, with a minimum of 0, becomes 0.
    if (!(blankAllowed_ && v == blank())) {
      // The maximum is applied before the minimum, so if the minimum is above the maximum the
      // value ends at the minimum.
      if (v > max_) v = max_;
      if (v < min_) v = min_;
    }
    value_ = v;
  }
  refreshText();
}

void TFloatEdit::assignMax(double v) {
  if (std::isnan(v)) return;
  max_ = narrow(v);
  // Unlike assignValue, this keeps a blank even when blanks are not allowed.
  if (value_ != blank() && value_ > max_) value_ = max_;
  refreshText();
}

void TFloatEdit::assignMin(double v) {
  if (std::isnan(v)) return;
  min_ = narrow(v);
  // A blank stays blank: the minimum is a limit, not a default.
  if (value_ != blank() && value_ < min_) value_ = min_;
  refreshText();
}

void TFloatEdit::assignScale(double v) {
  v = narrow(v);
  // rangeCheck divides the typed number by the scale, so a scale of zero, infinity or NaN is
  // ignored.
  if (v == 0.0 || !std::isfinite(v)) return;
  scale_ = v;
  refreshText();
}

void TFloatEdit::refreshText() {
  // The text shows the value; the value is not read back from the rounded text.
  refreshing_ = true;
  // With a scale of 100 and two places, a value of 0.125 shows as "12.50".
  setText(value_ == blank() ? QString() : fixedText(value_ * scale_, decPlaces_));
  refreshing_ = false;
}

void TFloatEdit::onTextChanged() {
  // A lone "-" is the start of a negative number, so it reports changed without a range check and
  // leaves the value alone.
  if (text() == QLatin1String("-")) {
    emit changed();
    return;
  }
  const bool inRange = rangeCheck(!refreshing_);
  // Out-of-range text keeps value_ at its last good value; changed still fires when AlwaysChange
  // is set.
  if (inRange || alwaysChange_) emit changed();
}

bool TFloatEdit::blankCheck() const { return blankAllowed_ || !text().trimmed().isEmpty(); }

void TFloatEdit::scaledBounds(double& lo, double& hi) const {
  // The limits are put on the grid of the shown decimals. A limit too large for the grid
  // (its scaled value overflows) is used as it is: it has no fraction to round.
  const float p = static_cast<float>(safePower(10.0, decPlaces_));
  if (single_) {
    const auto grid = [p](float limit, float scale) {
      const float s = limit * scale;
      const float g = s * p;
      return std::isfinite(g) ? floorReal(g) / p : s;
    };
    lo = grid(static_cast<float>(min_), static_cast<float>(scale_));
    hi = grid(static_cast<float>(max_), static_cast<float>(scale_));
  } else {
    const auto grid = [p](double limit, double scale) {
      const double s = limit * scale;
      const double g = s * p;
      // With two places, a minimum of 0.125 scales to 12.5 on the grid and rounds to 12, so the
      // lowest value accepted is 0.12.
      return std::isfinite(g) ? std::nearbyint(g) / p : s;  // halves to even
    };
    lo = grid(min_, scale_);
    hi = grid(max_, scale_);
  }
}

bool TFloatEdit::rangeCheck(bool store) {
  // An allowed blank sets the value to the blank marker when storing.
  if (blankAllowed_ && text().trimmed().isEmpty()) {
    if (store) value_ = blank();
    return true;
  }
  double x = 0.0;
  // Unreadable text fails and leaves the value as it was.
  if (!readReal(text(), x)) return false;
  double lo = 0.0;
  double hi = 0.0;
  scaledBounds(lo, hi);
  if (single_) {
    // A double beyond float range would become infinity as a float, so it is refused first.
    if (std::fabs(x) > FLT_MAX) return false;
    const float xf = static_cast<float>(x);
    if (static_cast<float>(lo) - 1E-7f > xf || xf > static_cast<float>(hi) + 1E-7f) return false;
    // The value is stored unscaled, so "12.5" typed with a scale of 100 stores 0.125.
    if (store) value_ = xf / static_cast<float>(scale_);
  } else {
    // The bounds are widened by 1E-7 in scaled units: with hi 1, "1.00000005" passes and
    // "1.0000002" fails.
    if (lo - 1E-7 > x || x > hi + 1E-7) return false;
    if (store) value_ = x / scale_;
  }
  return true;
}

// The blank check comes first, so a forbidden blank fails before any range check; a passing text
// also stores its value.
bool TFloatEdit::IsValid() { return blankCheck() && rangeCheck(true); }

void TFloatEdit::keyPressEvent(QKeyEvent* e) {
  if (isReturn(e)) {
    // Enter reaches the reject handler as '\r' but is still passed on.
    if (onEditReject_) onEditReject_(QLatin1Char('\r'));
    QLineEdit::keyPressEvent(e);  // the dialog's default button still answers Enter
    return;
  }
  if (isControlKey(e)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  const QString t = e->text();
  // The typed text lands at the caret, or at the start of the selection it replaces.
  const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    // A "-" passes only as the first typed character at position 0, and only when the text holds
    // no "-" or the replaced selection holds it.
    const bool ok =
        c == QLatin1Char('.') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
        (c == QLatin1Char('-') && i == 0 && caret == 0 &&
         (!text().contains(QLatin1Char('-')) || selectedText().contains(QLatin1Char('-'))));
    if (!ok) {
      // The first refused character drops the whole key event, and the handler sees that
      // character.
      if (onEditReject_) onEditReject_(c);
      e->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(e);
}

void TFloatEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  hadFocus_ = true;
}

void TFloatEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Only a control that really had the focus checks its entry; taking the focus back while
  // it moves sends a focus-out to the widget that was about to get it.
  const bool had = hadFocus_;
  // Cleared before leave(), so each focus-in allows at most one check.
  hadFocus_ = false;
  if (had && leavesControl(e)) leave();
}

void TFloatEdit::leave() {
  // The limits are formatted in scaled units with the shown decimals, for both the message and the
  // handler.
  const QString sMin = fixedText(min_ * scale_, decPlaces_);
  const QString sMax = fixedText(max_ * scale_, decPlaces_);
  std::optional<TEditError> error;
  if (!blankCheck()) {
    error = derrBlank;
    if (!onEditError_) message_(this, kBlankTitle, kBlankText);
  } else if (!rangeCheck(true)) {
    error = derrRange;
    if (!onEditError_) message_(this, kRangeTitle, rangeText(sMin, sMax));
  }
  // The focus stays only when there is an error; with no handler, an error always keeps the focus.
  bool keepFocus = error.has_value();
  if (error && onEditError_) onEditError_(*this, *error, keepFocus, sMin, sMax);
  // setFocus runs focusInEvent, which sets hadFocus_ again for the next leave.
  if (keepFocus)
    setFocus(Qt::OtherFocusReason);
  else
    emit exited();
}

TRealEdit::TRealEdit(QWidget* parent) : TFloatEdit(true, parent) {}

TDoubleEdit::TDoubleEdit(QWidget* parent) : TFloatEdit(false, parent) {}

// ---------------------------------------------------------------------------------------------
// TIntEdit

TIntEdit::TIntEdit(QWidget* parent) : QLineEdit(parent), message_(showEditMessage) {
  // The value lives only in the text, which starts as decimal "0".
  setText(QStringLiteral("0"));
}

void TIntEdit::setMessageHook(TMessageHook hook) {
  message_ = hook ? std::move(hook) : TMessageHook(showEditMessage);
}

void TIntEdit::setBase(TNumbers base) {
  if (base == base_) return;
  // Blankness and the number are read before base_ changes, because isBlankText depends on the
  // base: "255" becomes "$FF", and "$FF" becomes "255".
  const bool blank = isBlankText();
  std::int32_t v = 0;
  const bool converts = readInt(text(), v);
  base_ = base;
  if (!blank && converts) {
    setText(intText(v, base_));
  } else if (base_ == Hex) {
    // A blank or unreadable text becomes a lone "$" with the caret after it, or an empty text in
    // decimal.
    setText(QStringLiteral("$"));
    setCursorPosition(1);
  } else {
    clear();
  }
}

void TIntEdit::setMin(std::int32_t v) {
  // An equal minimum and maximum are accepted, which leaves a single allowed value.
  if (v <= max_) min_ = v;
}

void TIntEdit::setMax(std::int32_t v) {
  if (v >= min_) max_ = v;
}

std::int32_t TIntEdit::Value() const {
  std::int32_t v = 0;
  // The text is read whatever the base: "$10" reads 16 even in decimal mode.
  return readInt(text(), v) ? v : 0;
}

void TIntEdit::setValue(std::int32_t v) { setText(intText(v, base_)); }

bool TIntEdit::isBlankText() const {
  const QString t = text().trimmed();
  // In hex, a lone "$" counts as blank.
  return t.isEmpty() || (base_ == Hex && t == QLatin1String("$"));
}

void TIntEdit::applyHexPrefix() {
  if (base_ != Hex) return;
  const QString t = text();
  if (!t.startsWith(QLatin1Char('$'))) {
    const int caret = cursorPosition();
    setText(QLatin1Char('$') + t);
    // The caret moves one place right so it stays before the same character.
    setCursorPosition(caret + 1);
    return;
  }
  if (hasSelectedText()) {
    // A selection starting at 0 would include the "$", so it is shrunk to start after it; a
    // selection of only the "$" becomes a caret at position 1.
    if (selectionStart() == 0) {
      const int length = selectionLength();
      if (length > 1)
        setSelection(1, length - 1);
      else
        setCursorPosition(1);
    }
  } else if (cursorPosition() == 0) {
    setCursorPosition(1);
  }
}

void TIntEdit::keyPressEvent(QKeyEvent* e) {
  if (isReturn(e)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  const bool backspace = e->key() == Qt::Key_Backspace;
  const bool del = e->key() == Qt::Key_Delete;
  // The prefix is put back and the caret moved past it before any editing key, so edits never
  // reach the "$".
  if (base_ == Hex && (backspace || del || !isControlKey(e))) applyHexPrefix();
  if (backspace) {
    // In hex mode the "$" stays.
    const bool allowed =
        base_ == Integers || (hasSelectedText() ? selectionStart() >= 1 : cursorPosition() > 1);
    if (allowed) QLineEdit::keyPressEvent(e);
    e->accept();
    return;
  }
  if (isControlKey(e)) {
    QLineEdit::keyPressEvent(e);
    return;
  }
  const QString t = e->text();
  // Key events that carry more than one character are dropped.
  if (t.size() != 1) {
    e->accept();
    return;
  }
  QChar c = t[0];
  if (base_ == Integers) {
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int caret = hasSelectedText() ? selectionStart() : cursorPosition();
    const bool minus =
        c == QLatin1Char('-') && caret == 0 &&
        (!text().contains(QLatin1Char('-')) || selectedText().contains(QLatin1Char('-')));
    if (digit || minus) QLineEdit::keyPressEvent(e);
    e->accept();
    return;
  }
  // Lower-case hex letters are typed as upper case, by passing on a copy of the event with
  // upper-case text.
  if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = c.toUpper();
  const bool hexDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                        (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
  if (hexDigit) {
    QKeyEvent upper(e->type(), e->key(), e->modifiers(), QString(c), e->isAutoRepeat(),
                    static_cast<quint16>(e->count()));
    QLineEdit::keyPressEvent(&upper);
  }
  // Every other character is swallowed, so the hex control never takes a "-" or a letter past F.
  e->accept();
}

void TIntEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  hadFocus_ = true;
  // Focus-in puts the prefix back and moves the caret past it.
  applyHexPrefix();
}

void TIntEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  const bool had = hadFocus_;
  hadFocus_ = false;
  if (had && leavesControl(e)) leave();
}

void TIntEdit::mouseReleaseEvent(QMouseEvent* e) {
  QLineEdit::mouseReleaseEvent(e);
  // After a click or a double-click selection, the caret or the selection is moved off the "$".
  applyHexPrefix();
}

void TIntEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  applyHexPrefix();
}

void TIntEdit::leave() {
  std::optional<TEditError> error;
  if (isBlankText()) {
    // An allowed blank stays blank (Value reads 0).
    if (!blankOK_) {
      error = derrBlank;
      if (!onEditError_) message_(this, kBlankTitle, kBlankText);
    }
  } else {
    std::int32_t v = 0;
    // Unreadable text is reported as out of range, so the message shows the limits.
    if (!readInt(text(), v) || v < min_ || v > max_) {
      error = derrRange;
      if (!onEditError_)
        message_(this, kRangeTitle, rangeText(QString::number(min_), QString::number(max_)));
    }
  }
  bool keepFocus = error.has_value();
  if (error && onEditError_) onEditError_(*this, *error, keepFocus);
  if (keepFocus)
    setFocus(Qt::OtherFocusReason);
  else
    emit exited();
}

}  // namespace vdn
