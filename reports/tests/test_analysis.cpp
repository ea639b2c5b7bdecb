/*
 * Tests TAnalysisReporter, which turns a report plan and a list of result sets into report
 * sections. In most tests a RecManager and its RecData sections take the place of the report
 * engine: they store every setting, section and provider the reporter hands them in a Recorder, so
 * the tests can assert on exactly what was asked. MemoryPlan serves plan sections from a vector by
 * id and by parent. The Analysis fixture writes the standard SQLite outputs database into a
 * temporary folder and wires the reporter to the recorder and to a callback that logs each shown
 * report. The AnalysisWithEngine tests run the real TReportManager, read the page it writes, and
 * check how unreadable and locked databases are reported.
 */
#include "reports/reportbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sqlite3.h>

#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>

#include "reports/provdb.h"
#include "reports/reportman.h"
#include "reports/summarytable.h"
#include "reporttestutil.h"

namespace vdn {
namespace {

using testdb::day;

// ---- a recording report manager --------------------------------------------------------------

struct RecSection : virtual TAnalysisSection {
  // Each field records the last value given to the setter of the same name, so tests can read it
  // back.
  std::string kind, name, heading, descr, comment, html, dateFormat, chartPath, chartName, title;
  int id = 0, rows = 0, columns = 0, height = 0, width = 0;
  bool showAggreg = true, gridLines = false, gridVert = false, zeroY = false, titleVisible = true;
  bool dataByColumn = false, showUnits = false, useRowKey = false;
  std::map<int, std::string> rowHeaderNames;
  // The (row, column, key, value) of each addRowIndex call, in call order.
  std::vector<std::tuple<int, int, std::string, std::string>> rowIndices;
  std::vector<std::unique_ptr<TProviderSettings>> providers;
  // Each added child with the grid row and column it was placed at.
  std::vector<std::tuple<RecSection*, int, int>> children;
  RecSection* parent = nullptr;

  const std::string& Descr() const override { return descr; }
  void setDescr(const std::string& d) override { descr = d; }
  void setComment(const std::string& c) override { comment = c; }
  void setID(int i) override { id = i; }

  // A linear search by providerID that returns nullptr when no provider has the id, so tests
  // assert non-null first.
  TProviderSettings* provider(int pid) {
    for (auto& p : providers)
      if (p->providerID == pid) return p.get();
    return nullptr;
  }
};

// Implements every section interface, so whatever kind of section the manager hands out is a
// RecData and can be inspected the same way.
struct RecData : RecSection,
                 TAnalysisChartSection,
                 TAnalysisSummarySection,
                 TAnalysisTextSection,
                 TAnalysisGridSection {
  void setShowAggregForColumn(bool v) override { showAggreg = v; }
  void setDateFormat(const std::string& f) override { dateFormat = f; }
  TProviderSettings* addProvider(int pid) override {
    auto s = std::make_unique<TProviderSettings>();
    s->providerID = pid;
    providers.push_back(std::move(s));
    return providers.back().get();
  }
  TFieldDescr* addColumn(int pid, int code, const std::string& n, const std::string& t,
                         const std::string& d, bool sel, int parent, TAggreg a, int sub) override {
    // An unknown provider id yields nullptr rather than an error, so a column added before its
    // provider is dropped.
    TProviderSettings* s = provider(pid);
    return s ? s->addField(code, n, t, d, sel, parent, a, sub) : nullptr;
  }
  TFieldDescr* addExpressionColumn(int pid, const std::string& e,
                                   const std::vector<std::string>& vars, const std::string& n,
                                   const std::string& t, const std::string& d, bool sel, int parent,
                                   TAggreg a) override {
    TProviderSettings* s = provider(pid);
    // Expression columns are added with field code -2, the fieldIndex the ExpressionColumns test
    // expects.
    return s ? s->addField(-2, e, vars, n, t, d, sel, parent, a, 0) : nullptr;
  }
  TFieldDescr* addChartColumn(int pid, int code, const std::string& n, const std::string& t,
                              const std::string& d, bool sel, int parent, TSeriesStyle st,
                              TAggreg a, int sub) override {
    // A chart column is a plain column plus its series style, and that style is set only when the
    // column was actually added.
    TFieldDescr* f = addColumn(pid, code, n, t, d, sel, parent, a, sub);
    if (f) f->seriesStyle = st;
    return f;
  }
  TFieldDescr* addChartExpressionColumn(int pid, const std::string& e,
                                        const std::vector<std::string>& vars, const std::string& n,
                                        const std::string& t, const std::string& d, bool sel,
                                        int parent, TSeriesStyle st, TAggreg a) override {
    TFieldDescr* f = addExpressionColumn(pid, e, vars, n, t, d, sel, parent, a);
    if (f) f->seriesStyle = st;
    return f;
  }
  void setGridLines(bool v) override { gridLines = v; }
  void setGridVertLines(bool v) override { gridVert = v; }
  void setZeroYOrigin(bool v) override { zeroY = v; }
  void setChartPath(const std::string& p) override { chartPath = p; }
  void setChartName(const std::string& n) override { chartName = n; }
  void setChartTitleVisible(bool v) override { titleVisible = v; }
  void setTitle(const std::string& t) override { title = t; }
  void setHeight(int h) override { height = h; }
  void setWidth(int w) override { width = w; }
  void setDataByColumn(bool v) override { dataByColumn = v; }
  void setShowUnits(bool v) override { showUnits = v; }
  void setUseRowKey(bool v) override { useRowKey = v; }
  void setRowIndexHeaderName(int i, const std::string& n) override { rowHeaderNames[i] = n; }
  void addRowIndex(int r, int c, const std::string& k, const std::string& v) override {
    rowIndices.emplace_back(r, c, k, v);
  }
  void setHTMLPrefix(const std::string& h) override { html = h; }
  void setColumns(int n) override { columns = n; }
  void setRows(int n) override { rows = n; }
  void addChild(TAnalysisSection* s, int row, int col) override {
    // Assumes the child came from this manager and is therefore a RecSection. It links the child
    // back to its parent.
    auto* r = dynamic_cast<RecSection*>(s);
    r->parent = this;
    children.emplace_back(r, row, col);
  }
};

// Outlives the managers, which hold only a pointer to it, so every manager the factory makes
// records into the same place.
struct Recorder {
  std::vector<std::unique_ptr<RecData>> sections;
  std::map<int, std::unique_ptr<TDataProvider>> providers;
  std::string reportName, reportFile, title, formattedTitle, styleSheet, footer;
  bool inlineStyle = false, headerRows = false, frames = false, executed = false;
};

class RecManager : public TAnalysisReportManager {
 public:
  explicit RecManager(Recorder* r) : rec(r) {}
  void createNewReport(const std::string& n) override { rec->reportName = n; }
  void setReportFile(const std::string& f) override { rec->reportFile = f; }
  const std::string& ReportFile() const override { return rec->reportFile; }
  void setTitle(const std::string& t) override { rec->title = t; }
  void setFormattedTitle(const std::string& h) override { rec->formattedTitle = h; }
  void setStyleSheet(const std::string& f) override { rec->styleSheet = f; }
  void setInlineStyleSheet(bool v) override { rec->inlineStyle = v; }
  void setUseHeaderRows(bool v) override { rec->headerRows = v; }
  void setReportFooter(const std::string& h) override { rec->footer = h; }
  void setUseFrames(bool v) override { rec->frames = v; }
  void setProgressCallback(TProgressCallbackFunction) override {}
  int addProvider(std::unique_ptr<TDataProvider> p, int id) override {
    // Keyed by id, so a later provider with the same id replaces the earlier one; the id is
    // returned unchanged.
    rec->providers[id] = std::move(p);
    return id;
  }
  TAnalysisChartSection* addChartSection(const std::string& n, const std::string& h,
                                         const std::string& d, bool) override {
    return add("chart", n, h, d);
  }
  TAnalysisDataSection* addDataSection(const std::string& n, const std::string& h,
                                       const std::string& d, bool) override {
    return add("table", n, h, d);
  }
  TAnalysisSummarySection* addSummarySection(const std::string& n, const std::string& h,
                                             const std::string& d, bool) override {
    return add("summary", n, h, d);
  }
  TAnalysisDataSection* addDataTextSection(const std::string& n, const std::string& h,
                                           const std::string& d, bool) override {
    return add("datatext", n, h, d);
  }
  TAnalysisTextSection* addTextSection(const std::string& n, const std::string& h,
                                       const std::string& d, bool) override {
    return add("text", n, h, d);
  }
  TAnalysisGridSection* addGridSection(const std::string& n, const std::string& h,
                                       const std::string& d, bool) override {
    return add("grid", n, h, d);
  }
  void executeReport() override { rec->executed = true; }

 private:
  // Sections are kept in creation order, so section(i) is the i-th section the reporter created.
  RecData* add(const char* kind, const std::string& n, const std::string& h, const std::string& d) {
    auto s = std::make_unique<RecData>();
    s->kind = kind;
    s->name = n;
    s->heading = h;
    s->descr = d;
    rec->sections.push_back(std::move(s));
    return rec->sections.back().get();
  }
  Recorder* rec;
};

// ---- a plan in memory ------------------------------------------------------------------------

struct PlanSection {
  TReportSection rec;
  int parent = 0;
  std::vector<TFieldCol> vars;
};

class MemoryPlan : public TReportPlan {
 public:
  std::vector<PlanSection> sections;
  std::string filename = "output.html";
  std::string Name() const override { return "Plan"; }
  std::string Title() const override { return "Plan title"; }
  std::string Filename() const override { return filename; }
  bool UseFrames() const override { return false; }
  // n is 1-based and counts down over the sections with that parent, in insertion order; 0 means
  // fewer than n. Example: children 2 and 3 of parent 1 with n = 2 give 3. Parent 0 lists the
  // top-level sections.
  int getChildSectionID(int parentID, int n) const override {
    for (const auto& s : sections)
      if (s.parent == parentID && --n == 0) return s.rec.id;
    return 0;
  }
  bool getReportSection(int id, TReportSection& out) const override {
    for (const auto& s : sections)
      if (s.rec.id == id) {
        out = s.rec;
        return true;
      }
    return false;
  }
  std::vector<TFieldCol> getReportSectionVars(int id) const override {
    for (const auto& s : sections)
      if (s.rec.id == id) return s.vars;
    return {};
  }
  bool getSectionMatchScale(int id) const override {
    for (const auto& s : sections)
      if (s.rec.id == id) return s.rec.matchScale;
    return false;
  }
  // The returned reference points into the vector, so it is valid only until the next add.
  PlanSection& add(int id, TSectionType kind, int parent = 0) {
    PlanSection s;
    s.rec.id = id;
    s.rec.section_kind = kind;
    s.rec.name = "Section " + std::to_string(id);
    s.rec.title = "Title " + std::to_string(id);
    s.parent = parent;
    sections.push_back(s);
    return sections.back();
  }
};

// Test defaults for every plan variable: two decimal places, units "mm", sum aggregation and a
// title of the name plus " title".
TFieldCol var(int index, const std::string& name, TColour colour = 0xFF) {
  TFieldCol v;
  v.fieldIndex = index;
  v.fieldName = name;
  v.fieldTitle = name + " title";
  v.decplaces = 2;
  v.units = "mm";
  v.seriesColour = colour;
  v.aggreg = TAggreg::sum;
  return v;
}

class Analysis : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the reporter, declared last, is built after the
  // recorder, plan and list its lambdas reach through this. The database file is written in the
  // constructor body, once all members exist.
  Analysis()
      : reporter([this] { return std::make_unique<RecManager>(&rec); },
                 [this](const std::string& f, int type, const std::string& title) {
                   shown.push_back({f, std::to_string(type), title});
                 }) {
    db = dir.file("outputs.mdb");
    // -1.0f stores a Boolean true the way the Access writer does.
    testdb::writeSqlite(testdb::standardDatabase(-1.0f), db);
    reporter.ReportPlan = &plan;
    reporter.Heading = "Heading";
  }
  // Each run i reads the same database and date range, with runid i, level name "Level i" and
  // index "L i". Providers are numbered in the order the runs are added.
  void addRuns(int n) {
    for (int i = 1; i <= n; ++i) {
      TSimResults* r = reporter.addResultSet(day(2000, 1, 1), day(2004, 12, 31), db);
      r->runid = i;
      r->factorLevelName[0] = "Level" + std::to_string(i);
      r->factorLevelIndex[0] = "L" + std::to_string(i);
    }
  }
  RecData& section(std::size_t i) { return *rec.sections.at(i); }

  testutil::TempDir dir;
  testutil::MessageLog log;
  std::string db;
  Recorder rec;
  MemoryPlan plan;
  std::vector<std::vector<std::string>> shown;
  TAnalysisReporter reporter;
};

// With no plan, or with a plan but no result sets, execute returns false and the manager's
// executeReport is never called.
TEST_F(Analysis, NoPlanOrNoResults) {
  reporter.ReportPlan = nullptr;
  EXPECT_FALSE(reporter.execute(0));
  reporter.ReportPlan = &plan;
  EXPECT_FALSE(reporter.execute(0));
  EXPECT_FALSE(rec.executed);
}

TEST_F(Analysis, ReportSettingsAndFile) {
  plan.filename = "../../elsewhere/report.html";
  plan.add(1, TSectionType::secText).rec.text = "<p>hi</p>";
  addRuns(1);
  reporter.Footer = "foot";
  ASSERT_TRUE(reporter.execute(3));
  EXPECT_TRUE(rec.executed);
  EXPECT_EQ(rec.reportName, "Plan");
  // Only the base name, in a folder of its own.
  EXPECT_EQ(rec.reportFile, reporter.reportFolder() + "report.html");
  EXPECT_NE(rec.reportFile.find("/report-"), std::string::npos);
  EXPECT_EQ(rec.footer, "<i>foot</i>");
  EXPECT_TRUE(rec.inlineStyle);
  EXPECT_TRUE(rec.headerRows);
  EXPECT_NE(rec.styleSheet.find("voVO.css"), std::string::npos);
  ASSERT_EQ(shown.size(), 1u);
  // The show callback receives the report file, the type given to execute (3 here) and a title.
  EXPECT_EQ(shown[0], (std::vector<std::string>{rec.reportFile, "3", "Verdane: Heading"}));
  ASSERT_EQ(rec.sections.size(), 1u);
  EXPECT_EQ(section(0).kind, "text");
  EXPECT_EQ(section(0).name, "Section_1");
  EXPECT_EQ(section(0).html, "<p>hi</p>");
  // The formatted title adds the result sets' day-and-month span and their years after the
  // heading.
  EXPECT_EQ(rec.formattedTitle, "<h1>Heading</h1><br><h5>1 Jan - 31 Dec,  2000 - 2004</h5>");
  ASSERT_EQ(rec.providers.size(), 1u);
  auto* p = dynamic_cast<TDBProvider*>(rec.providers[1].get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name(), "1");
  EXPECT_EQ(p->Kind(), "MS Access");
}

TEST_F(Analysis, ChartOverAllTreatments) {
  PlanSection& s = plan.add(1, TSectionType::secChart);
  // Over all treatments the section gets one provider per result set, and each provider has a
  // header group whose id and heading are its own number.
  s.rec.provAll = true;
  s.rec.name = "My  chart";
  s.vars = {var(1, "rain", 0xFF0000), var(2, "count", 0x00FF00)};
  addRuns(2);
  ASSERT_TRUE(reporter.execute(0));
  ASSERT_EQ(rec.sections.size(), 1u);
  RecData& c = section(0);
  EXPECT_EQ(c.heading, "Title 1 for all treatments.");
  EXPECT_NE(c.comment.find("<table border=\"1\" cellspacing=\"0\"><tbody>"), std::string::npos);
  EXPECT_NE(c.comment.find("<tr><th><b>2</b></th>"), std::string::npos);
  ASSERT_EQ(c.providers.size(), 2u);
  for (int i = 1; i <= 2; ++i) {
    TProviderSettings* ps = c.provider(i);
    ASSERT_NE(ps, nullptr);
    ASSERT_NE(ps->getGroupByID(i), nullptr);
    EXPECT_EQ(ps->getGroupByID(i)->heading, std::to_string(i));
    ASSERT_EQ(ps->fieldCount(), 3);  // Date and the two variables
    EXPECT_EQ(ps->getField(1)->fieldIndex, 999999);
    EXPECT_EQ(ps->getField(1)->fieldName, DATE_COLUMN_NAME);
    EXPECT_EQ(ps->getField(2)->groupID, i);
  }
  // The first treatment's colours, automatic colours for the second.
  EXPECT_EQ(c.provider(1)->getField(2)->seriesColour, 0xFF0000u);
  EXPECT_EQ(c.provider(1)->getField(2)->units, "mm");
  EXPECT_EQ(c.provider(2)->getField(2)->seriesColour, kAutoColour);
  EXPECT_EQ(c.provider(2)->getField(3)->seriesColour, kAutoColour);
  // rfind with position 0 is a prefix test. Spaces in the section name become underscores; the
  // rest of the chart name varies.
  EXPECT_EQ(c.chartName.rfind("My__chart1_1_", 0), 0u) << c.chartName;
  EXPECT_FALSE(c.titleVisible);
  EXPECT_EQ(c.title, "Title 1");
  EXPECT_EQ(rec.providers.size(), 2u);
}

TEST_F(Analysis, TreatmentLabelOnHeadings) {
  struct Case {
    const char* factor;
    int runs;
    const char* heading;
  } cases[] = {{"Farm System", 1, "Title 1"},
               {"", 1, "Title 1"},
               {"Stocking", 1, "Title 1<br>[Level1]"},
               {"Farm System", 2, "Title 1<br>[Level1]"}};
  for (const Case& c : cases) {
    Recorder r;
    MemoryPlan p;
    PlanSection& s = p.add(1, TSectionType::secTable);
    s.vars = {var(1, "rain")};
    // A null show callback: the reporter still executes but shows nothing.
    TAnalysisReporter a([&] { return std::make_unique<RecManager>(&r); }, nullptr);
    a.ReportPlan = &p;
    a.setFactorName(1, c.factor);
    a.NumFactors = 1;
    for (int i = 1; i <= c.runs; ++i) {
      TSimResults* res = a.addResultSet(day(2000, 1, 1), day(2004, 12, 31), db);
      res->factorLevelName[0] = "Level" + std::to_string(i);
      res->factorLevelName[1] = "x";  // one character: left out of the label
    }
    ASSERT_TRUE(a.execute(0));
    ASSERT_EQ(r.sections.size(), 1u);
    EXPECT_EQ(r.sections[0]->heading, c.heading) << c.factor << " " << c.runs;
    // A table: one header group per variable, headed by its title.
    ASSERT_NE(r.sections[0]->provider(1), nullptr);
    EXPECT_EQ(r.sections[0]->provider(1)->getGroupByID(1)->heading, "rain title");
    EXPECT_EQ(r.sections[0]->provider(1)->getField(2)->groupID, 1);
  }
}

TEST_F(Analysis, GridOfSixResultSets) {
  // A loop section of 4 columns over six result sets fills its grid row by row: four cells in row
  // 1 and two in row 2, so rows = ceil(6 / 4) = 2.
  plan.add(1, TSectionType::secLoop).rec.columns = 4;
  PlanSection& child = plan.add(2, TSectionType::secChart, 1);
  child.rec.matchScale = true;
  child.vars = {var(1, "rain")};
  reporter.NumFactors = 2;
  reporter.setNoFactorLevels(1, 2);
  reporter.setNoFactorLevels(2, 3);
  addRuns(6);
  ASSERT_TRUE(reporter.execute(0));
  ASSERT_EQ(rec.sections.size(), 7u);
  RecData& grid = section(0);
  EXPECT_EQ(grid.kind, "grid");
  EXPECT_EQ(grid.columns, 4);
  EXPECT_EQ(grid.rows, 2);
  ASSERT_EQ(grid.children.size(), 6u);
  const int rows[] = {1, 1, 1, 1, 2, 2}, cols[] = {1, 2, 3, 4, 1, 2};
  for (std::size_t v = 0; v < 6; ++v) {
    auto [s, row, col] = grid.children[v];
    EXPECT_EQ(row, rows[v]);
    EXPECT_EQ(col, cols[v]);
    // Each cell's section takes the plan child's id 2 and reads its own provider, numbered after
    // the result set.
    EXPECT_EQ(s->id, 2);  // common scales
    ASSERT_EQ(s->providers.size(), 1u);
    EXPECT_EQ(s->providers[0]->providerID, static_cast<int>(v + 1));
  }
  // columns below 1: the levels of the last factor.
  Recorder r2;
  MemoryPlan p2;
  // With 0 columns the column count comes from the last factor's 3 levels, so six result sets fill
  // rows = 6 / 3 = 2.
  p2.add(1, TSectionType::secLoop).rec.columns = 0;
  TAnalysisReporter a([&] { return std::make_unique<RecManager>(&r2); }, nullptr);
  a.ReportPlan = &p2;
  a.NumFactors = 2;
  a.setNoFactorLevels(2, 3);
  for (int i = 0; i < 6; ++i) a.addResultSet(day(2000, 1, 1), day(2000, 12, 31), db);
  ASSERT_TRUE(a.execute(0));
  EXPECT_EQ(r2.sections[0]->columns, 3);
  EXPECT_EQ(r2.sections[0]->rows, 2);
}

TEST_F(Analysis, Offsets) {
  const double t = day(2001, 1, 10);
  EXPECT_EQ(applyOffset(100500, t), t + 500);
  EXPECT_EQ(applyOffset(200000, t), day(2003, 1, 10));
  EXPECT_EQ(applyOffset(-3000, t), day(2000, 10, 10));
  EXPECT_EQ(applyOffset(-2, t), day(2001, 1, 8));
  // Per this expectation, moving from a month's 31st into a shorter month lands on that month's
  // last day.
  EXPECT_EQ(applyOffset(1000, day(2001, 1, 31)), day(2001, 2, 28));
}

// A start later in the year than the finish makes a season that crosses the year end. It starts in
// the first report year and ends in the last one, and the description shows the year pairs.
TEST_F(Analysis, WrappedSeasonYears) {
  PlanSection& s = plan.add(1, TSectionType::secChart);
  s.rec.transform = TTransform::ltAverage;
  s.rec.start = packDate(1, 11, 0);
  s.rec.finish = packDate(31, 3, 0);
  s.rec.descr = "Rain";
  s.vars = {var(1, "rain")};
  reporter.ReportStart = day(2000, 1, 1);
  reporter.ReportFinish = day(2004, 12, 31);
  addRuns(1);
  ASSERT_TRUE(reporter.execute(0));
  RecData& c = section(0);
  TProviderSettings* ps = c.provider(1);
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->startTime, day(2000, 11, 1));
  EXPECT_EQ(ps->endTime, day(2004, 3, 31));
  EXPECT_EQ(c.descr, "Rain  <i>[1 Nov - 31 Mar,  2000/2001 - 2003/2004]</i>");
}

TEST_F(Analysis, RangesWithoutTransform) {
  PlanSection& s = plan.add(1, TSectionType::secTable);
  s.rec.start = packDate(1, 3, 0);
  s.rec.finish = packDate(30, 6, 0);
  s.vars = {var(1, "rain")};
  reporter.ReportStart = day(2001, 1, 1);
  reporter.ReportFinish = day(2003, 12, 31);
  addRuns(1);
  ASSERT_TRUE(reporter.execute(0));
  TProviderSettings* ps = section(0).provider(1);
  // 1 March in the year of the later start, 30 June in the year of the earlier finish.
  EXPECT_EQ(ps->startTime, day(2001, 3, 1));
  EXPECT_EQ(ps->endTime, day(2003, 6, 30));
  EXPECT_EQ(section(0).descr, "  <i>[1/03/2001 - 30/06/2003]</i>");
  // A day that does not exist in the year (29 February of a common year) clips to the last day of
  // the month.
  EXPECT_EQ(clipStart(packDate(29, 2, 0), day(2001, 1, 1)), day(2001, 2, 28));
  // A packed date of 0 leaves the given time unchanged.
  EXPECT_EQ(clipEnd(0, day(2001, 1, 1)), day(2001, 1, 1));
}

TEST_F(Analysis, SummaryRowsPerResultSet) {
  PlanSection& s = plan.add(1, TSectionType::secSummary);
  s.rec.name = "Sum table";
  s.vars = {var(1, "rain"), var(2, "count")};
  reporter.NumFactors = 1;
  reporter.setFactorName(1, "Stocking");
  addRuns(2);
  ASSERT_TRUE(reporter.execute(0));
  RecData& sum = section(0);
  // Spaces in the section name become underscores.
  EXPECT_EQ(sum.name, "Sum_table");
  EXPECT_TRUE(sum.showUnits);
  // Row header names are 1-based, so name 1 is the first factor's name.
  EXPECT_EQ(sum.rowHeaderNames[1], "Stocking");
  EXPECT_EQ(sum.rowIndices.size(), 40u);  // 20 index columns per result
  // Entry 20 is the first index column of the second result, which holds that result's level name.
  EXPECT_EQ(std::get<3>(sum.rowIndices[20]), "Level2");
  ASSERT_EQ(sum.providers.size(), 2u);
  TFieldDescr* date = sum.provider(2)->getField(1);
  EXPECT_EQ(date->fieldIndex, 999999);
  EXPECT_EQ(date->fieldTitle, "Date");
  EXPECT_EQ(date->fieldDescr, "Date column");
  // The summary's Date column is added but not selected, and the variables after it have no header
  // group (groupID 0).
  EXPECT_FALSE(date->fieldSelect);
  EXPECT_EQ(sum.provider(2)->getField(3)->groupID, 0);
}

TEST_F(Analysis, ExpressionColumns) {
  PlanSection& s = plan.add(1, TSectionType::secTable);
  TFieldCol e = var(-2, "rain * 2");
  s.vars = {var(1, "rain"), e};
  addRuns(1);
  ASSERT_TRUE(reporter.execute(0));
  TFieldDescr* f = section(0).provider(1)->getField(3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->fieldIndex, -2);
  EXPECT_EQ(f->fieldExpr, "rain * 2");
  // The expression column is expected to list only "rain" as its variables and to keep the plan's
  // two decimal places.
  EXPECT_EQ(f->exprVars, std::vector<std::string>{"rain"});
  EXPECT_EQ(f->decplaces, 2);
}

TEST_F(Analysis, KindOfEachResultSet) {
  addRuns(1);
  TSimResults* remote = reporter.addResultSet(day(2000, 1, 1), day(2000, 12, 31), "/srv/out.mdb",
                                              "server1", "u", "p");
  (void)remote;
  reporter.addResultSet(day(2000, 1, 1), day(2000, 12, 31), db);
  EXPECT_EQ(reporter.databaseKind(1), "MS Access");
  EXPECT_EQ(reporter.databaseKind(2), "Interbase");
  // Each result set's kind follows its own connection arguments: the form with a server and user
  // gives "Interbase", a local file gives "MS Access".
  EXPECT_EQ(reporter.databaseKind(3), "MS Access");  // not the previous result set's kind
}

// The same analysis with the report engine itself: the pages it writes.
TEST(AnalysisWithEngine, TextAndSummaryPages) {
  testutil::TempDir dir;
  testutil::MessageLog log;
  const std::string db = dir.file("outputs.mdb");
  testdb::writeSqlite(testdb::standardDatabase(-1.0f), db);
  MemoryPlan plan;
  plan.add(1, TSectionType::secText).rec.text = "<p>hi</p>";
  PlanSection& s = plan.add(2, TSectionType::secSummary);
  s.rec.title = "Summary <all>";
  s.vars = {var(1, "rain"), var(2, "count")};
  std::string file;
  // Set by the factory and read in the show callback, which is called while the manager still
  // exists.
  TReportManager* made = nullptr;  // alive while the report is shown
  std::vector<std::string> warnings;
  TAnalysisReporter reporter(
      [&] {
        auto m = std::make_unique<TReportManager>();
        made = m.get();
        // A fixed clock, so the date stamp written at the top of the page is the same on every
        // run.
        m->Report().Clock = [] { return 45356.0; };
        return m;
      },
      [&](const std::string& f, int, const std::string&) {
        file = f;
        ASSERT_NE(made, nullptr);
        // The manifest is expected to list only the page file.
        EXPECT_EQ(made->Report().Manifest(), std::vector<std::string>{f});
        // The analysis's style sheet is in-line and not installed here: one warning.
        warnings = made->Report().Warnings();
      });
  reporter.ReportPlan = &plan;
  reporter.Heading = "Heading";
  reporter.NumFactors = 1;
  reporter.setFactorName(1, "Stocking");
  for (int i = 1; i <= 2; ++i) {
    TSimResults* r = reporter.addResultSet(day(2000, 1, 1), day(2004, 12, 31), db);
    r->runid = i;
    r->factorLevelName[0] = "Level" + std::to_string(i);
  }
  ASSERT_TRUE(reporter.execute(0));
  std::ifstream in(file, std::ios::binary);
  // Reads the whole page in binary, so its "\r\n" line ends can be matched exactly.
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty()) << file;
  EXPECT_NE(page.find("<div style=\"text-align: right;\">05 Mar 2024 00:00</div>\r\n"
                      "<h1>Heading</h1><br><h5>"),
            std::string::npos);
  // The text section's HTML is wrapped in one more <p> and followed by an empty paragraph.
  EXPECT_NE(page.find("<a name=\"0\"></a><h2>Title 1</h2>\r\n\r\n<p><p>hi</p></p>\r\n<p></p>\r\n"),
            std::string::npos);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("voVO.css"), std::string::npos);
  // Headings are HTML and stay as given.
  EXPECT_NE(page.find("<a name=\"1\"></a><h2>Summary <all></h2>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th rowspan=\"2\">Stocking</th>"), std::string::npos) << page;
  // Run 1 starts on 1 November 2000 (day 0 of the fixture), run 2 on 1 January 2001 with
  // rain 100 + day.
  std::ostringstream row1, row2;
  // Built with the same formatting as the page: fixed notation, two places. countOn(0) is 0, which
  // shows as "0.00".
  row1 << "<tr><th>Level1</th><td style=\"text-align: right;\">" << std::fixed
       << std::setprecision(2) << testdb::rainOn(0) << "</td><td style=\"text-align: right;\">"
       << static_cast<double>(testdb::countOn(0)) << "</td></tr>";  // two places, as the plan says
  EXPECT_NE(page.find(row1.str()), std::string::npos) << row1.str();
  // Run 2 has no count.
  EXPECT_NE(page.find("<tr><th>Level2</th><td style=\"text-align: right;\">101.00</td>"
                      "<td style=\"text-align: right;\">n/a</td></tr>"),
            std::string::npos);
}

// Holds an outputs database as the outputs writer does for a whole run: exclusively.
class WriterLock {
 public:
  // In EXCLUSIVE locking mode SQLite keeps the lock once it has it, so the lock taken by BEGIN
  // EXCLUSIVE stays held after COMMIT until the destructor closes the connection. ok is true only
  // when both statements succeed.
  explicit WriterLock(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    ok = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~WriterLock() { sqlite3_close(db); }
  sqlite3* db = nullptr;
  bool ok = false;
};

// Eighteen runs of one database that cannot be read: one message naming it, not one per run;
// locked by a running simulation, no report at all.
TEST(AnalysisWithEngine, ADatabaseThatCannotBeReadIsSaidOnce) {
  // The first pass uses a valid database held locked by another connection; the second uses a text
  // file that is not a database at all.
  for (const bool locked : {true, false}) {
    testutil::TempDir dir;
    testutil::MessageLog log;
    const std::string db = dir.file("outputs.mdb");
    if (locked)
      testdb::writeSqlite(testdb::standardDatabase(-1.0f), db);
    else
      testutil::writeText(db, "my notes, not a database\n");
    std::unique_ptr<WriterLock> lock;
    if (locked) {
      lock = std::make_unique<WriterLock>(db);
      ASSERT_TRUE(lock->ok);
    }
    MemoryPlan plan;
    plan.add(1, TSectionType::secSummary).vars = {var(1, "rain")};
    int shown = 0;
    TAnalysisReporter reporter([] { return std::make_unique<TReportManager>(); },
                               [&](const std::string&, int, const std::string&) { ++shown; });
    reporter.ReportPlan = &plan;
    reporter.Heading = "Heading";
    for (int i = 1; i <= 18; ++i)
      reporter.addResultSet(day(2000, 1, 1), day(2004, 12, 31), db)->runid = i;
    if (locked) {
      // execute is expected to throw, naming the file. Nothing is shown and nothing is logged,
      // because reporting the error is left to the caller.
      try {
        reporter.execute(0);
        ADD_FAILURE() << "a report over a locked database";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The outputs database \"" + db + "\" is in use by a running simulation");
      }
      EXPECT_EQ(shown, 0) << "no report claims success";
      EXPECT_EQ(log.size(), 0u) << "the caller says it, once: " << log.all();
    } else {
      // An unreadable file still gives a report. Among all logged messages exactly one names the
      // file, and its text includes SQLite's "file is not a database".
      EXPECT_TRUE(reporter.execute(0));
      // Said once for all 18 runs; the report's own warnings (its style sheet) come apart.
      const auto aboutDb = std::count_if(log.messages.begin(), log.messages.end(), [&](const auto& m) {
        return m.second.find(db) != std::string::npos;
      });
      ASSERT_EQ(aboutDb, 1) << log.all();
      // find_if cannot return end here, because the assertion above already proved exactly one
      // such message.
      const auto said = std::find_if(log.messages.begin(), log.messages.end(), [&](const auto& m) {
        return m.second.find(db) != std::string::npos;
      });
      EXPECT_NE(said->second.find("file is not a database"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vdn
