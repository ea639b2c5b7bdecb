// The Simulation Results window's reports: a table or chart section for each database with
// chosen variables, written into a folder of the report's own and shown in the report browser.
#include "reports/widgets/dlgchart.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "reports/chartdlgrules.h"
#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/pagefile.h"
#include "reports/provdb.h"
#include "reports/reportman.h"
#include "reports/resultsbuild.h"
#include "reports/resultspanel.h"
#include "reports/widgets/browser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QSpinBox>

#include <filesystem>

namespace vdn {

std::vector<TChosenVar> TDlgChart::collectChosenVars(TVTNode* dbNode) const {
  std::vector<TChosenVar> out;
  for (const auto& e : FChosenModel->root()->children) {
    if (e->rec.pOwnerDbNode != dbNode) continue;
    const TOutVar* v = availableTreeCtr->OutVariable(e.get());
    auto it = FNodeOfVar.find(v);
    if (!v || it == FNodeOfVar.end()) continue;
    const TAggreg a = aggregFromResultsText(e->rec.aggreg);
    for (TAvailNode leaf : chosenLeaves(*FAvailVars, it->second)) {
      const TOutVar* w = availableTreeCtr->OutVariable(TResultsAvailVariables::node(leaf));
      TChosenVar c;
      c.name = w->Name();
      c.index = w->ID();
      c.decplaces = w->Decplaces();
      c.units = w->Units();
      c.typeCode = w->TypeCode();
      c.aggreg = a;
      c.sAggreg = e->rec.aggreg;
      c.colour = entryColour(e->rec.colour);
      out.push_back(std::move(c));
    }
  }
  return out;
}

TfrmBrowser* TDlgChart::BitBtnTableClick() { return buildReport(false); }
TfrmBrowser* TDlgChart::BitBtnChartClick() { return buildReport(true); }

void TDlgChart::newResultsReport() {
  FReporter->removeProviders();
  FReporter->createNewReport(kResultsReportTitle);
  FOneChart = nullptr;
  FChartNames.clear();
  FReportFolder = newResultsFolder();
  FChartImagePath = FReportFolder;
  TReportEngine& r = FReporter->Report();
  r.ReportFile = FReportFolder + resultsReportFileName(stampNow());
  r.FormattedTitle = resultsFormattedTitle();
  r.StyleSheet =
      TOSInterface::AppendPathDelim(TOSInterface::getAppDir(nullptr)) + kResultsStyleSheet;
  r.InlineStyleSheet = false;
  r.UseHeaderRows = true;
}

TfrmBrowser* TDlgChart::buildReport(bool chart) {
  vtSelected->endEditing();
  if (FChosenModel->root()->childCount() == 0) return nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  std::string folder;
  TfrmBrowser* browser = nullptr;
  // A database locked by a running simulation gives no report, only the message naming it.
  TDatabaseNotices notices(true);
  try {
    newResultsReport();
    folder = FReportFolder;
    int sections = 0;
    const std::function<void(TVTNode*)> walk = [&](TVTNode* n) {
      if (n->childCount() > 0 && availableTreeCtr->isDBOutInfo(n->child(0))) {
        sections += addDatabaseSections(chart, n);
        return;
      }
      for (auto& c : n->children) walk(c.get());
    };
    for (auto& top : FAvailModel->root()->children) walk(top.get());
    if (!notices.inUseMessage().empty()) throw EReportError(notices.inUseMessage());
    if (sections > 0) {
      FReporter->Report().UseFrames = sections > 1;
      FReporter->executeReport();
      std::vector<std::string> manifest = FReporter->Report().Manifest();
      // The folder is the report's own: closing the browser removes it with the files.
      manifest.push_back(FReportFolder);
      browser = showReport(FReporter->Report().ReportFile, manifest);
    }
  } catch (const std::exception& e) {
    showMessage(e.what(), TMessageKind::Warning);
  }
  for (int i = 0; i < FReporter->providerCount(); ++i)
    if (auto* p = dynamic_cast<TDBProvider*>(FReporter->getProvider(i))) p->CloseQuery();
  if (!browser && !folder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  return browser;
}

TfrmBrowser* TDlgChart::showReport(const std::string& file,
                                   const std::vector<std::string>& manifest) {
  if (FBrowserOpener) return FBrowserOpener(file, manifest);
  auto* browser = new TfrmBrowser;
  if (QMdiArea* area = mdiArea()) area->addSubWindow(browser);
  browser->setAttribute(Qt::WA_DeleteOnClose);
  browser->init(file, "Results", manifest);
  browser->setWindowTitle("Verdane results");
  browser->show();
  return browser;
}

int TDlgChart::addDatabaseSections(bool chart, TVTNode* node) {
  int made = 0;
  TReportEngine& engine = FReporter->Report();
  for (auto& cp : node->children) {
    TVTNode* d = cp.get();
    const TDBOutInfo* db = availableTreeCtr->DBOutInfo(d);
    if (!db) continue;
    const std::vector<TChosenVar> vars = collectChosenVars(d);
    if (vars.empty()) continue;
    auto provider = std::make_unique<TDBProvider>(
        db->DBName(), db->Kind(), db->Hostname(), db->Username(),
        FSources.databasePassword(db->Hostname(), db->DBName(), db->Password()));
    provider->setRunID(db->RunID());
    const int p = FReporter->addProvider(std::move(provider), 0);
    const TDatabaseSectionTexts texts =
        databaseSectionTexts(db->Title(), db->Name(), db->RunDescr());
    TProviderSettings* s = nullptr;
    if (!chart) {
      s = addTable(texts.name, texts.heading, vars, p, db);
      ++made;
    } else if (cbxAllVarsOneChart->isChecked()) {
      if (!FOneChart) {
        FOneChart = engine.addChartSection(texts.name, texts.heading, texts.chartDescr, true);
        ++made;
      }
      s = FOneChart->addProvider(p);
      applyPeriod(*s);
      addChartColumns(*FOneChart, p, vars, texts.seriesPrefix);
      applyChartSettings(*FOneChart, p, nullptr);
    } else {
      TDataChart* c = engine.addChartSection(texts.name, texts.heading, texts.chartDescr, true);
      s = c->addProvider(p);
      applyPeriod(*s);
      addChartColumns(*c, p, vars, "");
      applyChartSettings(*c, p, db);
      ++made;
    }
    if (s) applyProviderSettings(*s);
  }
  return made;
}

TProviderSettings* TDlgChart::addTable(const std::string& name, const std::string& heading,
                                       const std::vector<TChosenVar>& vars, int p,
                                       const TDBOutInfo* db) {
  TDataTable* t = FReporter->Report().addDataSection(name, heading, "using mdb", true);
  TProviderSettings* s = t->addProvider(p);
  applyPeriod(*s);
  t->addColumn(p, DATE_FIELD_INDEX, "Date", "Date", "", !distributionTransform(FCurrSummary), 0,
               TAggreg::none, 0);
  t->setUseUnitsRow(true);
  for (const TChosenVar& v : vars) {
    if (!reportedColumn(v.index)) continue;
    const std::string title = tableColumnTitle(v.sAggreg, v.aggreg, v.name);
    // The description names the column under a transform that makes several of it.
    TFieldDescr* f = t->addColumn(p, v.index, v.name, title, title, true, 0, v.aggreg, 0);
    if (!f) continue;
    f->decplaces = v.decplaces;
    f->typeCode = v.typeCode;
    f->units = v.units;
  }
  t->FixedColumns = 1;
  const auto [start, end] = headingPeriod(db);
  const TSectionTexts texts = tableTexts(FCurrSummary, start, end, periodText());
  if (!texts.dateFormat.empty()) t->DateFormat = texts.dateFormat;
  t->setDescr(texts.descr);
  t->ShowHours = false;
  return s;
}

void TDlgChart::addChartColumns(TDataChart& c, int p, const std::vector<TChosenVar>& vars,
                                const std::string& prefix) {
  c.addChartColumn(p, DATE_FIELD_INDEX, "Date", "Date", "", !distributionTransform(FCurrSummary), 0,
                   dateSeriesStyle(FCurrSummary), TAggreg::none, 0);
  const TSeriesStyle style =
      variableSeriesStyle(FCurrSummary, cbxStyle->currentText().toStdString());
  for (const TChosenVar& v : vars) {
    if (!reportedColumn(v.index)) continue;
    const std::string title = chartColumnTitle(prefix, v.sAggreg, v.aggreg, v.name);
    TFieldDescr* f =
        c.addChartColumn(p, v.index, v.name, title, title, true, 0, style, v.aggreg, 0);
    if (!f) continue;
    f->decplaces = v.decplaces;
    f->typeCode = v.typeCode;
    f->units = v.units;
    if (cbColours->isChecked()) f->seriesColour = v.colour;
  }
}

std::pair<TPackedDate, TPackedDate> TDlgChart::headingPeriod(const TDBOutInfo* db) const {
  const auto [start, end] = periodDates();
  const auto range = db ? FDataRange.find(db) : FDataRange.end();
  if (range == FDataRange.end()) return {start, end};
  return headingDates(FCurrSummary, start, end, range->second.first, range->second.second);
}

void TDlgChart::applyChartSettings(TDataChart& c, int p, const TDBOutInfo* db) {
  c.ChartPath = FChartImagePath;
  c.ChartTitle = resultsChartTitle(p);
  c.ChartTitleVisible = false;
  c.ShowGridLines = false;
  c.ChartName = uniqueChartName(FChartImagePath, p, stampNow(), FChartNames);
  c.ChartHeight = kResultsChartHeight;
  c.ChartWidth = kResultsChartWidth;
  const auto [start, end] = headingPeriod(db);
  const TSectionTexts texts = chartTexts(FCurrSummary, start, end, periodText());
  if (!texts.dateFormat.empty()) c.DateFormat = texts.dateFormat;
  if (!texts.title.empty()) c.ChartTitle = texts.title;
  c.setDescr(texts.descr);
}

void TDlgChart::applyPeriod(TProviderSettings& s) const {
  const auto [start, end] = periodDates();
  s.startTime = packedToDateTime(start);
  s.endTime = packedToDateTime(end);
}

void TDlgChart::applyProviderSettings(TProviderSettings& s) const {
  s.dateTimeSequence = true;
  if (FCurrSummary == TTransform::pctile) s.setPercentiles(percentileFractions(percentileTexts()));
  const TReportInterval interval =
      reportInterval(FCurrSummary, cbxInterval->currentText().toStdString(), edtInterval->value());
  s.interval = interval.interval;
  s.intervalCount = interval.count;
  s.transform = FCurrSummary;
}

}  // namespace vdn
