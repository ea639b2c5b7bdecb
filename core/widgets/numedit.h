// Single-line edit controls for numbers: TRealEdit (single precision), TDoubleEdit (double
// precision) and TIntEdit (32-bit integer, typed in decimal or hexadecimal). Each filters the
// keys typed, keeps a value and its range in step with the text and checks the entry when
// the focus leaves the control. Numbers are always shown and read with "." as the decimal
// point, the same form as in the documents.
#pragma once

#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <functional>

#include "core/widgets/editerror.h"

namespace vdn {

// The blank value of TDoubleEdit: BLANK_VALUE in double precision.
inline constexpr double BLANK_DOUBLE = -3.33333E33;

// What TRealEdit and TDoubleEdit share. Values are held as doubles; for TRealEdit every value
// is first rounded to single precision, and its range check works in single precision.
class TFloatEdit : public QLineEdit {
  Q_OBJECT

 public:
  // keepFocus starts true; a handler that clears it lets the focus go.
  using TEditErrorEvent = std::function<void(TFloatEdit& sender, TEditError error, bool& keepFocus,
                                             const QString& sMin, const QString& sMax)>;
  using TEditRejectEvent = std::function<void(QChar key)>;

  void setOnEditError(TEditErrorEvent handler) { onEditError_ = std::move(handler); }
  void setOnEditReject(TEditRejectEvent handler) { onEditReject_ = std::move(handler); }
  // Replaces the message box shown for an error when no OnEditError handler is set.
  void setMessageHook(TMessageHook hook);

  bool BlankAllowed() const { return blankAllowed_; }
  void setBlankAllowed(bool allowed) { blankAllowed_ = allowed; }
  int DecPlaces() const { return decPlaces_; }
  // Kept within 0..15: no more than 15 significant digits are ever shown.
  void setDecPlaces(int places);
  bool AlwaysChange() const { return alwaysChange_; }
  void setAlwaysChange(bool always) { alwaysChange_ = always; }
  // The check made on leaving, without its messages; a valid text also sets the value.
  bool IsValid();

 signals:
  // The filtered change notification: the text is a lone "-", the value is in range, or
  // AlwaysChange is set.
  void changed();
  // The focus left and the entry was accepted (or an error handler let it go).
  void exited();

 protected:
  TFloatEdit(bool singlePrecision, QWidget* parent);

  double blank() const;
  double narrow(double v) const;
  void assignValue(double v);
  void assignMax(double v);
  void assignMin(double v);
  void assignScale(double v);

  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  double value_;
  double max_ = 1.0;
  double min_ = 0.0;
  double scale_ = 1.0;

 private:
  void refreshText();
  void onTextChanged();
  bool blankCheck() const;
  // True when the text is in range; then (and only then) the value follows the text.
  bool rangeCheck(bool store);
  void scaledBounds(double& lo, double& hi) const;
  void leave();

  const bool single_;
  int decPlaces_ = 0;
  bool blankAllowed_ = true;
  bool alwaysChange_ = false;
  bool refreshing_ = false;
  bool hadFocus_ = false;
  TEditErrorEvent onEditError_;
  TEditRejectEvent onEditReject_;
  TMessageHook message_;
};

class TRealEdit : public TFloatEdit {
  Q_OBJECT

 public:
  explicit TRealEdit(QWidget* parent = nullptr);

  float Value() const { return static_cast<float>(value_); }
  // BLANK_VALUE is kept when blanks are allowed; any other value is clamped into the range.
  void setValue(float v) { assignValue(v); }
  float MaxValue() const { return static_cast<float>(max_); }
  void setMaxValue(float v) { assignMax(v); }
  float MinValue() const { return static_cast<float>(min_); }
  void setMinValue(float v) { assignMin(v); }
  float Scale() const { return static_cast<float>(scale_); }
  // 0 is ignored.
  void setScale(float v) { assignScale(v); }
};

class TDoubleEdit : public TFloatEdit {
  Q_OBJECT

 public:
  explicit TDoubleEdit(QWidget* parent = nullptr);

  double Value() const { return value_; }
  // BLANK_DOUBLE is kept when blanks are allowed; any other value is clamped into the range.
  void setValue(double v) { assignValue(v); }
  double MaxValue() const { return max_; }
  void setMaxValue(double v) { assignMax(v); }
  double MinValue() const { return min_; }
  void setMinValue(double v) { assignMin(v); }
  double Scale() const { return scale_; }
  // 0 is ignored.
  void setScale(double v) { assignScale(v); }
};

enum TNumbers : int { Integers, Hex };

// A 32-bit integer. With Base Hex the text is "$" and upper-case hex digits; a negative value
// is written as its 32-bit pattern ("$FFFFFFFF" is -1).
class TIntEdit : public QLineEdit {
  Q_OBJECT

 public:
  // keepFocus starts true; a handler that clears it lets the focus go.
  using TEditErrorEvent = std::function<void(TIntEdit& sender, TEditError error, bool& keepFocus)>;

  explicit TIntEdit(QWidget* parent = nullptr);

  void setOnEditError(TEditErrorEvent handler) { onEditError_ = std::move(handler); }
  void setMessageHook(TMessageHook hook);

  TNumbers Base() const { return base_; }
  // Rewrites the value in the new base; a blank text stays blank.
  void setBase(TNumbers base);
  std::int32_t Min() const { return min_; }
  // A value above Max is ignored.
  void setMin(std::int32_t v);
  std::int32_t Max() const { return max_; }
  // A value below Min is ignored.
  void setMax(std::int32_t v);
  bool BlankAllowed() const { return blankOK_; }
  void setBlankAllowed(bool allowed) { blankOK_ = allowed; }

  // The text as a number (decimal, or hexadecimal after "$"); 0 when it does not convert.
  std::int32_t Value() const;
  void setValue(std::int32_t v);

 signals:
  // The focus left and the entry was accepted (or an error handler let it go).
  void exited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void applyHexPrefix();
  bool isBlankText() const;
  void leave();

  TNumbers base_ = Integers;
  std::int32_t min_ = -999999;
  std::int32_t max_ = 999999;
  bool blankOK_ = false;
  bool hadFocus_ = false;
  TEditErrorEvent onEditError_;
  TMessageHook message_;
};

}  // namespace vdn
