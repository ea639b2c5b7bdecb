// End to end: a hand-made simulation run by vdncmd32 writes an SQLite outputs database; a table
// and a summary over the database reader must show every value the database holds.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fakeprovider.h"
#include "core/osinterface.h"
#include "outdbformat.h"
#include "reports/datatable.h"
#include "reports/provdb.h"
#include "reports/reportman.h"
#include "reports/summarytable.h"
#include "runprogram.h"

namespace vdn {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row of the Attribute table; the type is copied onto the report column's typeCode.
struct Attr {
  int id;
  std::string name;
  int type;
};

// One stored time with its real values keyed by attribute ID.
struct DbRow {
  std::string time;
  std::map<int, float> reals;
};

// The database as SQLite gives it, blobs decoded by the output component's own decoder.
void readDirectly(const std::string& path, std::vector<Attr>& attrs, std::vector<DbRow>& rows) {
  sqlite3* db = nullptr;
  // ASSERT_* inside a void helper returns only from the helper, so on failure the caller goes on
  // with whatever was read and then fails its size checks.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT attr_id, attr_name, attr_type FROM Attribute ORDER BY attr_id",
                         -1, &st, nullptr),
      SQLITE_OK);
  // Attributes come in attr_id order, which also fixes the report's column order below.
  while (sqlite3_step(st) == SQLITE_ROW)
    attrs.push_back({sqlite3_column_int(st, 0),
                     reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                     sqlite3_column_int(st, 2)});
  sqlite3_finalize(st);
  // Only run 1 is read, in time order, matching the reader's setRunID(1).
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? "
                               "ORDER BY event_time",
                               -1, &st, nullptr),
            SQLITE_OK);
  sqlite3_bind_int(st, 1, 1);
  while (sqlite3_step(st) == SQLITE_ROW) {
    DbRow r;
    r.time = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const ValueRecord rec =
        decodeValueRecord(static_cast<const unsigned char*>(sqlite3_column_blob(st, 1)),
                          static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
    // Each real entry is stored under its ID; a repeated ID keeps the last value.
    for (const RealEntry& e : rec.reals) r.reals[e.id] = e.value;
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// %.0f rounds to a whole number (55.6 becomes "56"), and the result is wrapped in the
// right-aligned cell the report writes.
std::string rightCell(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
  return std::string("<td style=\"text-align: right;\">") + buf + "</td>";
}

TEST(ReportRun, TableAndSummaryShowTheDatabase) {
  testutil::PageDir dir;
  std::string sdml = readFile(std::string(VDN_TEST_DATA) + "/reportrun.sdml");
  const std::string db = dir.file("out.db");
  sdml.replace(sdml.find("@DB@"), 4, db);
  testutil::writeText(dir.file("reportrun.sdml"), sdml);
  const runtest::RunResult run = runtest::runProgram("'" + dir.file("reportrun.sdml") + "'");
  std::filesystem::remove(std::filesystem::path(runtest::kLogs) / "reportrun.sdml.log");
  std::filesystem::remove(std::filesystem::path(runtest::kLogs) / "reportrun.sdml_errors.log");
  ASSERT_FALSE(run.timedOut);
  ASSERT_EQ(run.exitCode, 0) << run.out;

  std::vector<Attr> attrs;
  std::vector<DbRow> rows;
  readDirectly(db, attrs, rows);
  ASSERT_EQ(attrs.size(), 4u);
  ASSERT_EQ(rows.size(), 11u);  // 25 February to 6 March 2000, a leap year

  TReportManager m;
  TReportEngine& e = m.newReport("run");
  e.ReportFile = dir.file("report.html");
  e.Title = "Run";
  e.Clock = [] { return 45356.5; };
  auto provider = std::make_unique<TDBProvider>(db, "MS Access", "", "", "");
  provider->setRunID(1);
  m.addProvider(std::move(provider), 1);

  // The table is added first, so it precedes the summary on the page, and the summary gets anchor
  // "1".
  TDataTable* table = e.addDataSection("table", "Days", "", true);
  table->DateFormat = "yyyy-mm-dd";
  // Date-time sequencing makes the table emit one row per stored time.
  table->addProvider(1)->dateTimeSequence = true;
  TSummaryTable* summary = e.addSummarySection("summary", "First day", "", true);
  summary->setRowIndexHeaderName(1, "Run");
  summary->addRowIndex(0, 1, "r1", "Run 1");
  summary->addProvider(1);
  for (TDataComponent* s :
       {static_cast<TDataComponent*>(table), static_cast<TDataComponent*>(summary)}) {
    // The summary also gets the date column, but it is selected only in the table.
    s->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", s == table, 0, TAggreg::none, 0);
    for (const Attr& a : attrs)
      s->addColumn(1, a.id, a.name, a.name, "", true, 0, TAggreg::none, 0)->typeCode = a.type;
  }
  m.executeReport();
  const std::string page = readFile(dir.file("report.html"));
  // The summary's anchor marks where the table ends, so matches before it belong to the table.
  const std::size_t summaryAt = page.find("<a name=\"1\"></a>");
  ASSERT_NE(summaryAt, std::string::npos);

  std::size_t tableRows = 0;
  // The loop stops when find returns npos, since npos is greater than summaryAt.
  for (std::size_t p = page.find("<tr><td>"); p < summaryAt; p = page.find("<tr><td>", p + 1))
    ++tableRows;
  EXPECT_EQ(tableRows, rows.size());
  for (const DbRow& r : rows) {
    // The first 10 characters of the stored time are the yyyy-mm-dd date the table's DateFormat
    // prints.
    std::string line = "<tr><td>" + r.time.substr(0, 10) + "</td>";
    for (const Attr& a : attrs) {
      ASSERT_TRUE(r.reals.count(a.id)) << r.time << " " << a.name;
      line += rightCell(r.reals.at(a.id));
    }
    line += "</tr>\r\n";
    // The leading CRLF anchors the match at the start of a page line, so a longer row cannot hide
    // a partial match.
    const std::size_t at = page.find("\r\n" + line);
    EXPECT_TRUE(at != std::string::npos && at < summaryAt) << line;
  }
  // The summary row is headed by the row index title "Run 1". It must show the first stored day's
  // values and is searched for only after the summary anchor.
  std::string first = "<tr><th>Run 1</th>";
  for (const Attr& a : attrs) first += rightCell(rows[0].reals.at(a.id));
  EXPECT_NE(page.find("\r\n" + first + "</tr>\r\n", summaryAt), std::string::npos) << first;
  // The clock's own values on the first and last day.
  EXPECT_NE(page.find("<tr><td>2000-02-25</td>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>2000-03-06</td>"), std::string::npos);
}

}  // namespace
}  // namespace vdn
