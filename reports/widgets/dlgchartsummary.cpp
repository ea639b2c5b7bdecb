// The Simulation Results window's summary panel: the transform shows its period fields and
// carries the period over, the calendar buttons, and the period and percentiles the report
// takes from the fields.
#include "reports/widgets/dlgchart.h"

#include "core/widgets/calendardlg.h"
#include "core/widgets/dateedit.h"
#include "reports/chartdlgrules.h"
#include "reports/resultspanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace vdn {

void TDlgChart::cbxSummaryChange(int transform, bool fromUser) {
  if (!summaryChangeTaken(transform, FCurrSummary, fromUser)) return;
  const auto t = static_cast<TTransform>(transform);
  const TSummaryPanels panels = summaryPanels(t);
  cbxStyle->setEnabled(panels.style);
  cbColours->setEnabled(panels.style);
  FYearsPanel->setVisible(panels.years);
  FPctilePanel->setVisible(panels.percentiles);
  FFullDatePanel->setVisible(panels.fullDates);
  FDayMonthPanel->setVisible(panels.dayMonth);
  FIntervalPanel->setVisible(panels.interval);
  TResultsPeriod p = period();
  switch (carryPeriod(FCurrSummary, t, p)) {
    case TPeriodCarry::toDayMonth:
      edtFromDM->setCurrDate(p.fromDM);
      edttoDM->setCurrDate(p.toDM);
      if (panels.years) {
        edtFromYear->setValue(p.fromYear);
        edtToYear->setValue(p.toYear);
      }
      break;
    case TPeriodCarry::toFullDates:
      edtFromDMY->setCurrDate(p.fromDMY);
      edtToDMY->setCurrDate(p.toDMY);
      break;
    case TPeriodCarry::none:
      break;
  }
  FCurrSummary = t;
  if (cbxSummary->currentIndex() != transform) cbxSummary->setCurrentIndex(transform);
}

void TDlgChart::CalButtClick(int which) {
  TDateEdit* edits[] = {edtFromDMY, edtToDMY, edtFromDM, edttoDM};
  if (which < 0 || which > 3) return;
  TDateEdit* e = edits[which];
  const bool dayMonth = which >= 2;
  TPackedDate d = e->CurrDate();
  if (dayMonth) d = dayAndMonth(d);
  const auto [s, f] =
      calendarRange(FOutputStart, FOutputEnd, edtFromYear->value(), edtToYear->value());
  TPackedDate chosen;
  if (FCalendar) {
    chosen = FCalendar(d, s, f);
  } else {
    TCalendarDlg dlg(this);
    chosen = dlg.GetCalDate(d, s, f, true);
  }
  if (dayMonth) chosen = dayAndMonth(chosen);
  e->setCurrDate(chosen);
}

TResultsPeriod TDlgChart::period() const {
  TResultsPeriod p;
  p.fromDMY = edtFromDMY->CurrDate();
  p.toDMY = edtToDMY->CurrDate();
  p.fromDM = dayAndMonth(edtFromDM->CurrDate());
  p.toDM = dayAndMonth(edttoDM->CurrDate());
  p.fromYear = edtFromYear->value();
  p.toYear = edtToYear->value();
  return p;
}

std::pair<TPackedDate, TPackedDate> TDlgChart::periodDates() const {
  return periodTimes(FCurrSummary, period(), FOutputStart, FOutputEnd);
}

std::string TDlgChart::periodText() const {
  const auto [s, e] = periodDates();
  return vdn::periodText(s, e);
}

std::vector<std::string> TDlgChart::percentileTexts() const {
  std::vector<std::string> texts;
  for (const QLineEdit* e : FPctileControls) texts.push_back(e->text().toStdString());
  return texts;
}

}  // namespace vdn
