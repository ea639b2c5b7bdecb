#pragma once

#include <QDate>

namespace vdn {

// A document holds its dates as days since 30 Dec 1899; the window's date boxes hold QDates.
inline const QDate& simFormDateZero() {
  static const QDate zero(1899, 12, 30);
  return zero;
}
inline double toDateTime(const QDate& d) { return static_cast<double>(simFormDateZero().daysTo(d)); }
inline QDate toDate(double dateTime) {
  return simFormDateZero().addDays(static_cast<qint64>(dateTime));
}

}  // namespace vdn
