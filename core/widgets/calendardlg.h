// A modal month calendar in which the user picks a day, a month and (when the date has a
// year) a year, optionally within a range of dates.
#pragma once

#include <QDialog>
#include <QString>

#include <array>

#include "core/stddate.h"
#include "core/widgets/editerror.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QListWidget;
class QPushButton;

namespace vdn {

class TCalendarDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TCalendarDlg(QWidget* parent = nullptr);

  // Shows the dialog modally: the chosen date on OK, otherwise thisDate (moved into the
  // range when rCheck is set).
  TPackedDate GetCalDate(TPackedDate thisDate, TPackedDate sDate, TPackedDate eDate, bool rCheck);

  // GetCalDate in two halves, for callers that show the dialog themselves.
  void Prepare(TPackedDate thisDate, TPackedDate sDate, TPackedDate eDate, bool rCheck);
  // After the dialog ends: the chosen date when accepted, else the Cancel value.
  TPackedDate ChosenDate() const;

  // Replaces the message box that refuses a year.
  void setMessageHook(TMessageHook hook);

  int CDay() const { return cDay_; }
  int CMonth() const { return cMonth_; }
  int CYear() const { return cYear_; }
  bool RangeCheck() const { return rangeCheck_; }

  QAbstractButton* dayButton(int day) const;  // day 1..31
  QComboBox* yearBox() const { return yearBox_; }
  QListWidget* monthBox() const { return monthBox_; }
  QPushButton* okButton() const { return okButton_; }

  // Refuses to close while the year box holds a year that is not allowed.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutDays();
  void showParts();
  void moveIntoRange();
  void monthChosen(int row);
  void yearChosen(int index);
  bool commitYear(bool tell);
  int firstYear() const;
  int lastYear() const;

  std::array<QAbstractButton*, 31> days_{};
  QButtonGroup* dayGroup_;
  QComboBox* yearBox_;
  QListWidget* monthBox_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
  TMessageHook message_;

  int cDay_ = 0;
  int cMonth_ = 1;
  int cYear_ = 0;
  TPackedDate startDate_ = 0;
  TPackedDate endDate_ = 0;
  TPackedDate cancelDate_ = 0;
  bool rangeCheck_ = false;
  bool updating_ = false;
  QString refusedYear_;  // the year text last refused with a message
};

}  // namespace vdn
