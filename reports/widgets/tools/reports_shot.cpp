// Saves pictures of what the results reports show, in the folder given on the command line:
// percentiles.png (the Simulation Results window's percentile table of three weather variables
// over five years, in the report browser), legend.png (a chart whose four series share a long
// prefix), chart_report.png (a chart of them in the browser), browser_3years.png (a daily table
// of 20 variables over three years in the browser, the first of its parts), chart_20series.png
// (ten variables of two runs on one chart, in the browser), chart_20series_editor.png (that chart
// in the chart editor), print_progress.png (a ten-year daily table printing behind the browser)
// and printed_table.pdf (that table printed; scripts/screenshot-widgets shows its second page).
#include "reports/widgets/dlgchart.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/comptests.h"
#include "outdbfixture.h"
#include "reports/datatable.h"
#include "reports/engine.h"
#include "reports/widgets/browser.h"
#include "reports/widgets/chartedit.h"
#include "reports/datachart.h"
#include "reports/reportman.h"
#include "reports/widgets/qtchartrender.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QPrinter>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <memory>

using namespace vdn;

namespace {

// Builds a property from XML text that names it, marks it read-only with init set, and wraps the
// given type element as its content.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"read\" init=\"T\">" + type + "</property>");
}

// A single simulation document named Weather with one output component. Its dbname points at the
// given file, its kind is MS Access, and its outputs array has one element, so the window has one
// database to list.
class Sources : public TResultSources {
 public:
  explicit Sources(const std::string& file) {
    doc.setName("Weather");
    auto c = std::make_unique<TDXLComponent>();
    c->setName("outputs");
    c->setExecutable("output.so");
    c->setCompClass("output");
    c->addProperty(prop("outputs",
                        "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
                        "</element></type>"));
    for (const char* n : {"dbname", "kind", "title"})
      c->addProperty(prop(n, "<type kind=\"string\"/>"));
    c->getPropertyByName("dbname")->setValue(file);
    c->getPropertyByName("kind")->setValue(std::string("MS Access"));
    c->getPropertyByName("title")->setValue(std::string("Weather outputs"));
    c->getPropertyByName("outputs")->setElementCount(1);
    doc.addComp(std::move(c));
  }
  int visitSimulations(const std::function<void(const TResultSimulation&)>& add) override {
    // The simulation handed to add points at members of this object, which outlive the call. It
    // counts as one simulation.
    TResultSimulation s;
    s.window = &window;
    s.document = &doc;
    s.runs = runs;
    add(s);
    return 1;
  }
  std::vector<TResultRun> runs;
  bool outputDBExists(const std::string& dbName, const std::string& kind) override {
    // Defers to the program's own existence test.
    return vdn::outputDBExists(dbName, kind);
  }
  QObject window;
  TDXLSimulation doc;
};

// Returns the direct child whose record's varName equals name, or null when none matches.
TVTNode* child(TVTNode* n, const std::string& name) {
  for (auto& c : n->children)
    if (c->rec.varName == name) return c.get();
  return nullptr;
}

// A provider giving a date column plus a number of text columns, days rows long. Field names and
// indices are never looked up.
class Columns : public TDataProvider {
 public:
  explicit Columns(int days, int columns = 20) : FDays(days), FColumns(columns) {}
  int getFieldIndex(const std::string&) override { return -1; }
  void readRunInfo() override {}
  // One field more than the columns, to make room for the date.
  int getTotalFieldCount() override { return FColumns + 1; }
  std::string getFieldName(int) override { return {}; }
  int read(TArrayObject& data, TFieldList&) override {
    data.setLength(FColumns + 1, FDays);
    for (int d = 0; d < FDays; ++d) {
      // Column 0 holds consecutive day numbers. Every other column cycles from 0 to 99.9 through
      // (d*7 + c*13) % 1000 / 10; for example, day 0 of column 1 gives 13 / 10 = 1.3.
      data.setValue(0, static_cast<std::size_t>(d), 36526.0 + d);
      for (int c = 1; c <= FColumns; ++c)
        data.setValue(static_cast<std::size_t>(c), static_cast<std::size_t>(d),
                      std::to_string((d * 7 + c * 13) % 1000 / 10.0));
    }
    return FDays;
  }

 private:
  int FDays, FColumns;
};

const char* const kWeatherVariables[] = {"rain", "maxt", "mint", "radn", "evap",
                                         "vp",   "wind", "rh",   "sunh", "soilt"};

// Ten daily weather variables over five years in two runs.
testdb::Database tenVariables() {
  // Each value adds a base set by variable and run, a seasonal sine that makes one cycle per 365
  // days, and a weekly step from t % 7. Variable 0 of run 1, at zero season on a day where t % 7
  // is 0, gives 5 + 0 + 1 = 6.
  testdb::Database db;
  db.simName = "Weather";
  const char* units[] = {"mm", "oC", "oC", "MJ/m2", "mm", "hPa", "km/d", "%", "h", "oC"};
  for (int v = 0; v < 10; ++v)
    db.attrs.push_back({v + 1, std::string("weather.") + kWeatherVariables[v], -1, v + 1, 5, 1,
                        units[v]});
  for (int r = 1; r <= 2; ++r) {
    testdb::Run run{r, "run " + std::to_string(r), testdb::day(1990, 1, 1),
                    testdb::day(1994, 12, 31), {}};
    for (double t = testdb::day(1990, 1, 1); t <= testdb::day(1994, 12, 31); t += 1) {
      testdb::Row row{t, {}, std::nullopt};
      const double season = std::sin((static_cast<int>(t) % 365) / 365.0 * 6.2832);
      for (int v = 0; v < 10; ++v)
        row.rec.reals.push_back(
            {static_cast<std::int16_t>(v + 1),
             static_cast<float>(5 + 3 * v + r + (4 + v) * season + (static_cast<int>(t) % 7))});
      run.rows.push_back(std::move(row));
    }
    db.runs.push_back(std::move(run));
  }
  return db;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  installQtChartRenderer();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  // Counts every failed picture, and the exit code is 1 if any failed.
  int failed = 0;
  const auto save = [&](QWidget* w, const char* name) {
    const QString path = QDir(out).filePath(QString::fromLatin1(name));
    if (!w->grab().save(path)) {
      std::fprintf(stderr, "reports_shot: cannot save %s\n", qPrintable(path));
      ++failed;
    }
  };

  // 1. Percentiles 10, 50, 90 of five years, by month.
  testdb::Database db;
  db.simName = "Weather";
  db.attrs = {{1, "weather.rain", -1, 1, 5, 2, "mm"},
              {2, "weather.maxt", -1, 2, 5, 2, "oC"},
              {3, "weather.mint", -1, 3, 5, 2, "oC"}};
  testdb::Run run{1, "base", testdb::day(1990, 1, 1), testdb::day(1994, 12, 31), {}};
  // Each year k, from 1 to 5, raises all three variables, so the percentiles of a month differ
  // across the five years.
  for (int y = 1990; y <= 1994; ++y)
    for (double t = testdb::day(y, 1, 1); t <= testdb::day(y, 12, 31); t += 1) {
      const float k = static_cast<float>(y - 1989);
      testdb::Row row{t, {}, std::nullopt};
      const float season = static_cast<float>(static_cast<int>(t) % 365) / 365.0f;
      row.rec.reals = {
          {1, k * 1.5f + 3 * season}, {2, 18 + k + 8 * season}, {3, 4 + k - 2 * season}};
      run.rows.push_back(std::move(row));
    }
  db.runs.push_back(std::move(run));
  // A private temporary folder holds both databases and the report files.
  const std::string folder = makePrivateTempSubfolder("reports-shot");
  const std::string file = folder + "weather.mdb";
  testdb::writeSqlite(db, file);
  Sources sources(file);
  QMdiArea area;
  area.resize(1000, 700);
  // Once added, the dialog belongs to the MDI area, which deletes it.
  auto* dlg = new TDlgChart(sources, nullptr);
  area.addSubWindow(dlg);
  dlg->BuildOutputList();
  // The path runs from the simulation to its output component and then to the variable group.
  TVTNode* weather =
      child(child(child(dlg->availableTree().root(), "Weather"), "outputs"), "weather");
  for (const char* v : {"rain", "maxt", "mint"}) dlg->tickAvailable(child(weather, v), true);
  dlg->cbxSummaryChange(static_cast<int>(TTransform::pctile));
  // Three percentiles are typed, and the last two boxes are left empty.
  const char* typed[] = {"10", "50", "90", "", ""};
  for (int i = 0; i < 5; ++i) dlg->percentile(i)->setText(QString::fromLatin1(typed[i]));
  dlg->intervalList()->setCurrentText("Months");
  area.show();
  // Each button returns the browser it opened, or null when no report was made.
  if (TfrmBrowser* b = dlg->BitBtnTableClick()) {
    b->resize(980, 560);
    b->move(0, 0);
    b->show();
    QTest::qWait(200);
    save(b, "percentiles.png");
    b->close();
  } else {
    std::fprintf(stderr, "reports_shot: no percentile table\n");
    ++failed;
  }
  // The same variables then appear as a plain chart and as a pdf chart, each in its own browser.
  dlg->cbxSummaryChange(static_cast<int>(TTransform::simple));
  if (TfrmBrowser* b = dlg->BitBtnChartClick()) {
    b->resize(980, 560);
    b->move(0, 0);
    b->show();
    QTest::qWait(200);
    save(b, "chart_report.png");
    b->close();
  }
  dlg->cbxSummaryChange(static_cast<int>(TTransform::pdf));
  if (TfrmBrowser* b = dlg->BitBtnChartClick()) {
    b->resize(980, 700);
    b->move(0, 0);
    b->show();
    QTest::qWait(200);
    save(b, "pdf_chart.png");
    b->close();
  }
  dlg->close();

  // 2. Four series sharing a long prefix.
  TChartModel m;
  m.width = 450;
  m.height = 230;
  m.legend.alignment = TLegendAlignment::bottom;
  m.legend.bold = true;
  m.legend.colourText = true;
  m.bottomAxis.dateTime = true;
  const char* names[] = {"rain", "maxt", "mint", "radn"};
  const TColour colours[] = {clRed, clBlue, clGreen, clBlack};
  for (int i = 0; i < 4; ++i) {
    TChartSeries s;
    s.title = std::string("decade20 run, long-term weather file:weather.") + names[i];
    s.colour = colours[i];
    s.lineWidth = 2;
    for (int d = 0; d < 60; ++d)
      s.points.push_back({36526.0 + d, 5.0 * i + (d * (i + 3)) % 7, false, ""});
    m.series.push_back(s);
  }
  const QString legendPath = QDir(out).filePath(QStringLiteral("legend.png"));
  if (!renderChartImage(m).save(legendPath)) {
    std::fprintf(stderr, "reports_shot: cannot save %s\n", qPrintable(legendPath));
    ++failed;
  }

  // 3. Three years of daily rows of 20 variables in the browser.
  Columns provider(1096);
  TReportEngine e("r");
  e.ReportFile = folder + "daily.html";
  e.Title = "Daily weather";
  e.UseFrames = true;
  e.IncludeDateTime = false;
  TDataTable* t = e.addDataSection("t", "Daily weather, 2000 - 2002", "", true);
  TProviderSettings* s = t->addProvider(1);
  s->dataProvider = &provider;
  s->dateTimeSequence = true;
  t->DateFormat = "dd/mm/yyyy";
  t->FixedColumns = 1;
  // The date column comes first and stays fixed; the 20 columns after it each show one decimal
  // place.
  t->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
  for (int c = 1; c <= 20; ++c) {
    TFieldDescr* f =
        t->addColumn(1, c, "v", "v" + std::to_string(c), "", true, 0, TAggreg::none, 0);
    f->typeCode = 6;
    f->decplaces = 1;
  }
  e.generateReport();
  auto* b = new TfrmBrowser;
  area.addSubWindow(b);
  b->init(e.ReportFile, "Results", e.Manifest());
  b->resize(980, 600);
  b->move(0, 0);
  b->show();
  QTest::qWait(300);
  save(b, "browser_3years.png");
  b->close();

  // 4. Ten variables of two runs on one chart, yearly, and the chart in the editor.
  {
    const std::string many = folder + "ten.mdb";
    testdb::writeSqlite(tenVariables(), many);
    Sources runs(many);
    // With runs, the tree puts a run level between the simulation and its outputs, so each run's
    // variables are ticked separately. A run with no weather node is skipped.
    runs.runs = {{1, "run 1", {"run 1"}}, {2, "run 2", {"run 2"}}};
    auto* d = new TDlgChart(runs, nullptr);
    area.addSubWindow(d);
    d->BuildOutputList();
    for (const char* r : {"run 1", "run 2"}) {
      TVTNode* w = child(child(child(child(d->availableTree().root(), "Weather"), r), "outputs"),
                         "weather");
      for (const char* v : kWeatherVariables)
        if (TVTNode* n = w ? child(w, v) : nullptr) d->tickAvailable(n, true);
    }
    d->allOnOneChart()->setChecked(true);
    d->intervalList()->setCurrentText("Years");
    if (TfrmBrowser* cb = d->BitBtnChartClick()) {
      cb->resize(980, 700);
      cb->move(0, 0);
      cb->show();
      QTest::qWait(300);
      save(cb, "chart_20series.png");
      // The chart's own file, in the editor.
      const TReportEngine& r = d->reporter()->Report();
      // The report's first section is taken as the chart; when it is not a chart, this counts as a
      // failure.
      if (auto* chart = r.sectionCount() > 0 ? dynamic_cast<TDataChart*>(r.getSection(1)) : nullptr) {
        TChartEditorForm form(nullptr, chart->ChartFile());
        form.show();
        if (QTest::qWaitForWindowExposed(&form)) {
          QTest::qWait(200);
          save(&form, "chart_20series_editor.png");
        }
      } else {
        std::fprintf(stderr, "reports_shot: no chart of 20 series\n");
        ++failed;
      }
      cb->close();
    } else {
      std::fprintf(stderr, "reports_shot: no chart report of 20 series\n");
      ++failed;
    }
    d->close();
  }

  // 5. Ten years of ten daily variables, printed behind the browser, then printed to a file.
  {
    // 3653 daily rows of ten columns, each with a units row, enough to keep the printing busy
    // while the picture is taken.
    Columns ten(3653, 10);
    TReportEngine pe("r");
    pe.ReportFile = folder + "decade.html";
    pe.Title = "Daily weather";
    pe.UseFrames = true;
    pe.IncludeDateTime = false;
    TDataTable* pt = pe.addDataSection("t", "Daily weather, 2000 - 2009", "", true);
    TProviderSettings* ps = pt->addProvider(1);
    ps->dataProvider = &ten;
    ps->dateTimeSequence = true;
    pt->DateFormat = "dd/mm/yyyy";
    pt->FixedColumns = 1;
    pt->setUseUnitsRow(true);
    pt->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
    for (int c = 0; c < 10; ++c) {
      TFieldDescr* f = pt->addColumn(1, c + 1, "v", std::string("weather.") + kWeatherVariables[c],
                                     "", true, 0, TAggreg::none, 0);
      f->typeCode = 6;
      f->decplaces = 1;
      f->units = "mm";
    }
    pe.generateReport();
    auto* pb = new TfrmBrowser;
    area.addSubWindow(pb);
    // Keeps the report's files when the browser closes.
    pb->setDeleteFilesOnClose(false);
    pb->init(pe.ReportFile, "Results", pe.Manifest());
    pb->resize(980, 600);
    pb->move(0, 0);
    pb->show();
    QTest::qWait(200);
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(folder + "progress.pdf"));
    bool done = false;
    // The callback sets done when printing ends, however it ends.
    pb->startPrinting(std::move(printer), [&](bool, const std::string&) { done = true; });
    // Waits up to two minutes for twelve printed pages or for the end. The progress picture is
    // taken only while printing still runs, after showing part 1.
    if (QTest::qWaitFor([&] { return pb->printedPages() >= 12 || done; }, 120000) && !done) {
      pb->showPart(1);
      QTest::qWait(100);
      save(pb, "print_progress.png");
    } else {
      std::fprintf(stderr, "reports_shot: the print ended before its picture\n");
      ++failed;
    }
    pb->cancelPrinting();
    // Cancels, then waits for the callback so the next print does not overlap this one.
    if (!QTest::qWaitFor([&] { return done; }, 120000)) ++failed;
    std::string error;
    const QString pdf = QDir(out).filePath(QStringLiteral("printed_table.pdf"));
    // Prints the whole report again to a PDF in the output folder, and any error text goes to
    // stderr.
    if (!pb->printToPdf(pdf.toStdString(), &error)) {
      std::fprintf(stderr, "reports_shot: %s\n", error.c_str());
      ++failed;
    }
    pb->close();
  }
  // Returns 0 only when no picture, print or wait failed.
  return failed == 0 ? 0 : 1;
}
