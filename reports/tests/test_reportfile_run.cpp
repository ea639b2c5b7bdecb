// End to end: a hand-made simulation run by vdncmd32 writes an SQLite outputs database; a
// hand-made report file with a table (and a chart) over it is loaded, bound to the database
// reader, generated and shown in the browser, which deletes the report's files on closing.
// The run helper goes before Qt, whose keyword macros would take its names.
#include "runprogram.h"
#include "core/osinterface.h"

#include <QApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakeprovider.h"
#include "reports/fileurl.h"
#include "reports/provdb.h"
#include "reports/reportpsr.h"
#include "reports/widgets/browser.h"
#ifdef VDN_HAVE_CHART_EDITOR
#include "reports/widgets/qtchartrender.h"
#endif

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Searching resumes after the inserted text, so a replacement that contains `from` is not
// rescanned. For example, "@A@@A@" with "x" becomes "xx".
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Looks up the attribute whose alias or name equals `name`, binding one parameter to both tests.
// It returns the first match's ID, or -1 when the database will not open or nothing matches.
int attrID(const std::string& db, const std::string& name) {
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return -1;
  sqlite3_stmt* st = nullptr;
  int id = -1;
  if (sqlite3_prepare_v2(h, "SELECT attr_id FROM Attribute WHERE attr_alias = ?1 OR attr_name = ?1",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int(st, 0);
  }
  // This runs whether or not prepare succeeded; sqlite3_finalize accepts a null statement.
  sqlite3_finalize(st);
  sqlite3_close(h);
  return id;
}

// A report definition with CRLF line endings. The @HTML@, @DIR@, @DOM@ and @DOY@ placeholders are
// filled in by the test. The table section has four columns: one named Date, day of month, day of
// year, and an expression column computing day_of_year minus day_of_month. The chart section plots
// day of year at 450 by 200. Both sections use provider 1.
const char* const kReportFile =
    "<report name=\"Run\">\r\n"
    " <title>Report run</title>\r\n"
    " <file frames=\"T\">@HTML@</file>\r\n"
    " <stylesheet inline=\"F\"></stylesheet>\r\n"
    " <section name=\"Days\" selected=\"T\" type=\"TABLE\">\r\n"
    "   <heading centre=\"F\">Days</heading>\r\n"
    "   <description></description>\r\n"
    "   <fixedcolumns>0</fixedcolumns>\r\n"
    "   <date format=\"yyyy-mm-dd\" showhours=\"F\"/>\r\n"
    "   <provider id=\"1\" datetime=\"T\">\r\n"
    "     <period>\r\n"
    "       <start year=\"2000\" month=\"1\" day=\"1\"/>\r\n"
    "       <end year=\"2000\" month=\"12\" day=\"31\"/>\r\n"
    "     </period>\r\n"
    "     <transform type=\"0\" interval=\"0\" intervalcount=\"0\"/>\r\n"
    "     <aggreg interval=\"2\" intervalcount=\"1\"/>\r\n"
    "     <field index=\"999999\" name=\"Date\" title=\"Date\" parent=\"0\" selected=\"T\" "
    "aggreg=\"0\">\r\n"
    "       <description></description>\r\n"
    "     </field>\r\n"
    "     <field index=\"@DOM@\" name=\"day_of_month\" title=\"Day\" parent=\"0\" selected=\"T\" "
    "aggreg=\"0\" decplaces=\"0\" units=\"\" typecode=\"0\">\r\n"
    "       <description></description>\r\n"
    "     </field>\r\n"
    "     <field index=\"@DOY@\" name=\"day_of_year\" title=\"Day of year\" parent=\"0\" "
    "selected=\"T\" aggreg=\"0\" decplaces=\"0\" units=\"\" typecode=\"0\">\r\n"
    "       <description></description>\r\n"
    "     </field>\r\n"
    "     <field index=\"-2\" name=\"before\" title=\"Days before\" parent=\"0\" selected=\"T\" "
    "aggreg=\"0\" decplaces=\"0\" units=\"\" typecode=\"0\" expr=\"day_of_year - "
    "day_of_month\">\r\n"
    "       <description></description>\r\n"
    "     </field>\r\n"
    "   </provider>\r\n"
    " </section>\r\n"
    " <section name=\"Day chart\" selected=\"T\" type=\"CHART\">\r\n"
    "   <heading centre=\"F\">Days of the year</heading>\r\n"
    "   <description></description>\r\n"
    "   <chartpath>@DIR@</chartpath>\r\n"
    "   <title centre=\"F\">Day of year</title>\r\n"
    "   <chartname>x</chartname>\r\n"
    "   <height>200</height>\r\n"
    "   <width>450</width>\r\n"
    "   <date format=\"\" showhours=\"F\"/>\r\n"
    "   <provider id=\"1\" datetime=\"T\">\r\n"
    "     <period>\r\n"
    "       <start year=\"2000\" month=\"1\" day=\"1\"/>\r\n"
    "       <end year=\"2000\" month=\"12\" day=\"31\"/>\r\n"
    "     </period>\r\n"
    "     <transform type=\"0\" interval=\"0\" intervalcount=\"0\"/>\r\n"
    "     <aggreg interval=\"2\" intervalcount=\"1\"/>\r\n"
    "     <field index=\"999999\" name=\"Date\" title=\"Date\" parent=\"0\" selected=\"T\" "
    "aggreg=\"0\" colour=\"clDefault\" style=\"0\">\r\n"
    "       <description></description>\r\n"
    "     </field>\r\n"
    "     <field index=\"@DOY@\" name=\"day_of_year\" title=\"Day of year\" parent=\"0\" "
    "selected=\"T\" aggreg=\"0\" colour=\"$00800000\" style=\"0\">\r\n"
    "       <description></description>\r\n"
    "     </field>\r\n"
    "   </provider>\r\n"
    " </section>\r\n"
    "</report>\r\n";

TEST(ReportFileRun, ARunReportedThroughAReportFileAndShown) {
  testutil::PageDir dir;
  std::string sdml = readFile(std::string(VDN_TEST_DATA) + "/reportrun.sdml");
  const std::string db = dir.file("out.db");
  // Only the first @DB@ is replaced. If the template lacks it, find gives npos and replace throws
  // std::out_of_range.
  sdml.replace(sdml.find("@DB@"), 4, db);
  testutil::writeText(dir.file("reportfilerun.sdml"), sdml);
  const runtest::RunResult run = runtest::runProgram("'" + dir.file("reportfilerun.sdml") + "'");
  // The log files are removed before the assertions, because a failing ASSERT returns early and
  // would otherwise leave them behind.
  fs::remove(fs::path(runtest::kLogs) / "reportfilerun.sdml.log");
  fs::remove(fs::path(runtest::kLogs) / "reportfilerun.sdml_errors.log");
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const int dom = attrID(db, "day_of_month");
  const int doy = attrID(db, "day_of_year");
  // attrID gives -1 for a missing attribute, so the run must have written both.
  ASSERT_GT(dom, 0);
  ASSERT_GT(doy, 0);

  std::string text = kReportFile;
  // The attribute IDs only exist after the run, so the field indexes are patched into the text
  // before it is written out.
  replaceAll(text, "@HTML@", dir.file("run.html"));
  replaceAll(text, "@DIR@", dir.folder());
  replaceAll(text, "@DOM@", std::to_string(dom));
  replaceAll(text, "@DOY@", std::to_string(doy));
  testutil::writeText(dir.file("run.xml"), text);

#ifdef VDN_HAVE_CHART_EDITOR
  // The renderer is installed before the report is loaded and executed, so the chart section can
  // produce its picture; this happens only when the chart editor is built in.
  installQtChartRenderer();
#endif
  TReportManager m;
  // The engine returned by loadReport belongs to the manager `m`.
  TReportEngine& e = loadReport(m, dir.file("run.xml"));
  ASSERT_EQ(e.sectionCount(), 2);
  // Registering the reader under 1 matches the provider ID that both sections name; it reads run 1
  // only.
  auto provider = std::make_unique<TDBProvider>(db, "MS Access", "", "", "");
  provider->setRunID(1);
  m.addProvider(std::move(provider), 1);
  // Clock is replaced by a constant, so the report does not depend on the wall clock.
  e.Clock = [] { return 45356.5; };
  m.executeReport();

  // 25 February 2000 is day 56 of the year, 6 March day 66 (a leap year).
  const std::string page = readFile(replaceExtension(dir.file("run.html"), "_main.html"));
  const std::string r = "<td style=\"text-align: right;\">";
  // Worked row: on 25 February the day of month is 25 and the day of year 56, so the expression
  // column shows 56 - 25 = 31. On 6 March it shows 66 - 6 = 60.
  EXPECT_NE(
      page.find("<tr><td>2000-02-25</td>" + r + "25</td>" + r + "56</td>" + r + "31</td></tr>"),
      std::string::npos)
      << page;
  EXPECT_NE(
      page.find("<tr><td>2000-03-06</td>" + r + "6</td>" + r + "66</td>" + r + "60</td></tr>"),
      std::string::npos);
  // The manifest lists the files the report wrote; the browser is given it so it can remove those
  // files on closing.
  const std::vector<std::string> manifest = e.Manifest();
#ifdef VDN_HAVE_CHART_EDITOR
  // The picture is named after the section, "Day chart" with its space replaced by an underscore,
  // inside the chart path folder. The matching .tee file is listed as well.
  const std::string picture = dir.file("Day_chart.png");
  EXPECT_NE(std::find(manifest.begin(), manifest.end(), picture), manifest.end());
  EXPECT_NE(std::find(manifest.begin(), manifest.end(), dir.file("Day_chart.tee")), manifest.end());
#endif

  auto* browser = new TfrmBrowser;  // frees itself on closing
  browser->init(dir.file("run.html"), "Results", manifest);
  browser->resize(900, 700);
  browser->show();
  // Processing events lets the window show and load its pages before their content is read.
  QApplication::processEvents();
  // The report file asked for frames, so the browser must show them.
  EXPECT_TRUE(browser->hasFrames());
  const QString shown = browser->contentView()->toPlainText();
  EXPECT_TRUE(shown.contains("2000-02-25"));
  EXPECT_TRUE(shown.contains("2000-03-06"));
#ifdef VDN_HAVE_CHART_EDITOR
  QTextDocument* doc = browser->contentView()->document();
  // The image is looked up by the same file URL the page refers to. Its size must match the 450 by
  // 200 in the report file.
  const QUrl pictureURL(QString::fromStdString(fileURL(picture)));
  EXPECT_EQ(doc->resource(QTextDocument::ImageResource, pictureURL).value<QImage>().size(),
            QSize(450, 200));
#endif
  browser->close();
  // Deferred deletes are run now, so the browser's self-freeing finishes before the files are
  // checked.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const std::string& f : manifest) EXPECT_FALSE(fs::exists(f)) << f;
  // Only manifest files are removed; the database and the report definition stay.
  EXPECT_TRUE(fs::exists(db));
  EXPECT_TRUE(fs::exists(dir.file("run.xml")));
}

}  // namespace
}  // namespace vdn

int main(int argc, char** argv) {
  // An offscreen platform is chosen unless one is already set, so the widgets can be created
  // without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication is created before any test runs, because the browser test builds widgets.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
