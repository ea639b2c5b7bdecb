// The cashbook component in whole runs of vdncmd32: the clock, the sequencer, the cashbook, an
// event feed that books on set days and output.so writing `cash` and `discount_cash` daily.
#include "components/output/outdbformat.h"
#include "core/osinterface.h"
#include "core/ddmlvalue.h"
#include "core/dynlib.h"
#include "recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Paths of the built programs and of the fake event feed component.
const std::string BIN = VDN_BIN_DIR;
const std::string EVENTFEED = std::string(VDN_FAKES_DIR) + "/eventfeed.so";

// Returns an empty string for a missing file; errorsOf relies on this when a run wrote no errors.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Values are inserted without escaping, so callers pass text free of XML special characters.
std::string val(const std::string& name, const std::string& kind, const std::string& v) {
  return "<field name=\"" + name + "\" kind=\"" + kind + "\"><val>" + v + "</val></field>";
}
std::string init(const std::string& name, const std::string& kind, const std::string& v) {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + v + "</val></init>";
}

// One booking or report of the feed: "" for every day.
struct Feed {
  // date is a yyyy/mm/dd day or empty; event is earn, spend or report; name is a line item or a
  // report file name.
  std::string date, event, name;
  double amount = 0, p1 = 0;
};

// Each entry becomes an init named e1, e2, and so on. A report carries only its file name. A
// booking carries name, amount and four parameters, of which only param1 is set; "%.17g" writes
// doubles with enough digits to read back exactly.
std::string feedComponent(const std::vector<Feed>& entries) {
  std::string s;
  int n = 0;
  for (const Feed& f : entries) {
    s += "<init name=\"e" + std::to_string(++n) + "\">" + val("date", "string", f.date) +
         val("event", "string", f.event) + "<field name=\"params\">";
    if (f.event == "report") {
      s += val("filename", "string", f.name);
    } else {
      char amount[64], p1[64];
      std::snprintf(amount, sizeof amount, "%.17g", f.amount);
      std::snprintf(p1, sizeof p1, "%.17g", f.p1);
      s += val("name", "string", f.name) + val("amount", "double", amount) +
           val("param1", "double", p1) + val("param2", "double", "0") +
           val("param3", "double", "0") + val("param4", "double", "0");
    }
    s += "</field></init>";
  }
  // Init data sits in CDATA, so its markup is not parsed as part of the simulation document.
  return "<component name=\"feed\" active=\"T\" class=\"EventFeed\"><executable name=\"" +
         EVENTFEED + "\" version=\"1.0\"/><initdata><![CDATA[<initsection>" + s +
         "</initsection>]]></initdata></component>";
}

// A daily clock from start to finish drives a fixed sequence, and the output component writes cash
// and discount_cash under the aliases cash and dcf into the given database every day.
std::string document(const std::string& start, const std::string& finish,
                     const std::string& cashbookInits, const std::vector<Feed>& feed,
                     const std::string& db) {
  // Within each day the order is time update, the cashbook's step, the feed's bookings, then
  // output. Each output row therefore already includes that day's bookings.
  std::string seq = "<init name=\"sequence\" array=\"T\">";
  int order = 0;
  for (const char* e :
       {"clock.update_time", "cashbook.do_cashbook", "feed.feed", "out.update_outputs"})
    seq += "<element>" + val("event", "string", e) +
           val("order", "integer4", std::to_string(++order)) + "</element>";
  seq += "</init>";
  auto output = [](const char* var, const char* alias) {
    return "<element>" + val("varname", "string", var) + val("alias", "string", alias) +
           val("aggreg", "string", "") + val("decplaces", "integer4", "2") + "</element>";
  };
  return "<?xml version=\"1.0\"?><simulation name=\"cash\"><sdmlversion>1.0</sdmlversion>"
         "<component name=\"clock\" active=\"T\" class=\"time server\"><executable "
         "name=\"Horolan.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>" +
         init("start", "string", start) + init("finish", "string", finish) +
         init("timestep", "integer4", "1") + init("timeunit", "string", "day") +
         "</initsection>]]></initdata></component>"
         "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
         "name=\"sequencer.dll\" "
         "version=\"1\"/><initdata><![CDATA[<initsection>" +
         seq +
         "</initsection>]]></initdata></component>"
         "<component name=\"cashbook\" active=\"T\" class=\"Cashbook\"><executable "
         "name=\"cashbook.dll\" "
         "version=\"1.0\"/><initdata><![CDATA[<initsection>" +
         cashbookInits + "</initsection>]]></initdata></component>" + feedComponent(feed) +
         "<component name=\"out\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" "
         "version=\"1.1\"/>"
         "<initdata><![CDATA[<initsection>" +
         init("dbname", "string", db) + init("title", "string", "cash") +
         init("runid", "integer4", "1") + init("kind", "string", "MS Access") +
         init("interval", "integer4", "1") + init("intervalunit", "string", "day") +
         "<init name=\"outputs\" array=\"T\">" + output("cashbook.cash", "cash") +
         output("cashbook.discount_cash", "dcf") +
         "</init></initsection>]]></initdata></component></simulation>";
}

// The cashbook's init values: the accounting basics, items and constants or grids.
std::string basics(int resetDay, int resetMonth, int months, double cash, double discount) {
  // std::to_string on a double gives six decimals, for example 0.12 becomes "0.120000", which is
  // enough for these tests.
  return init("reset_day", "integer4", std::to_string(resetDay)) +
         init("reset_month", "integer4", std::to_string(resetMonth)) +
         init("report_period", "integer4", std::to_string(months)) +
         init("init_cash", "double", std::to_string(cash)) +
         init("discount", "double", std::to_string(discount));
}
// Each item has an empty full name and units "kg"; its parameters form a string array.
std::string item(const std::string& name, const std::string& price,
                 const std::vector<std::string>& params = {}) {
  std::string p;
  for (const auto& n : params) p += "<val>" + n + "</val>";
  return "<element>" + val("name", "string", name) + val("full_name", "string", "") +
         val("units", "string", "kg") + val("price", "string", price) +
         "<field name=\"params\" kind=\"string\" array=\"T\">" + p + "</field></element>";
}
std::string items(const char* which, const std::vector<std::string>& elements) {
  std::string s = "<init name=\"" + std::string(which) + "\" array=\"T\">";
  for (const auto& e : elements) s += e;
  return s + "</init>";
}
// Each row of values is its own double array element inside the values field.
std::string grid(const std::string& name, const std::vector<double>& rowLimits,
                 const std::vector<double>& colLimits,
                 const std::vector<std::vector<double>>& rows) {
  auto list = [](const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += "<val>" + std::to_string(x) + "</val>";
    return s;
  };
  std::string s = "<element>" + val("name", "string", name) +
                  "<field name=\"row_limits\" kind=\"double\" array=\"T\">" + list(rowLimits) +
                  "</field><field name=\"col_limits\" kind=\"double\" array=\"T\">" +
                  list(colLimits) + "</field><field name=\"values\" array=\"T\">";
  for (const auto& r : rows) s += "<element kind=\"double\" array=\"T\">" + list(r) + "</element>";
  return s + "</field></element>";
}

// One output record: its event time and its real values in the order recorded.
struct Row {
  std::string time;
  std::vector<float> values;
};

// Reads run 1's records in insertion order and decodes each blob into its real values. A database
// that cannot be opened gives an empty list, and the handle is still closed because SQLite may
// allocate one even when opening fails.
std::vector<Row> readRows(const std::string& db) {
  std::vector<Row> out;
  sqlite3* c = nullptr;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(c);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(c,
                     "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ?1 ORDER BY rowid",
                     -1, &st, nullptr);
  // If preparing fails, st stays null and the loop never runs.
  if (st) sqlite3_bind_int(st, 1, 1);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st, 1));
    const ValueRecord v =
        decodeValueRecord(blob, static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
    Row r{reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), {}};
    for (const auto& e : v.reals) r.values.push_back(e.value);
    out.push_back(std::move(r));
  }
  sqlite3_finalize(st);
  sqlite3_close(c);
  return out;
}

// Documents in a temp folder, which is also the run's folder for the reports; vdncmd32's logs
// land beside the program and are removed afterwards.
class CashbookRun : public ::testing::Test {
 protected:
  // The tag combines the process id and the test name. It prefixes every file the test makes, so
  // concurrent runs do not collide and TearDown can find the logs left in the shared program
  // folder.
  void SetUp() override {
    char tmpl[] = "/tmp/vdncashbook_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = fs::canonical(tmpl);
    tag = "cb" + std::to_string(::getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
    for (const auto& e : fs::directory_iterator(BIN, ec))
      if (e.path().filename().string().rfind(tag, 0) == 0) fs::remove(e.path(), ec);
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / (tag + name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Runs vdncmd32 on a document or batch list; the exit code.
  int run(const std::string& file) {
    // Runs from the temp folder, so relative report names land there. Logs go to VDN_RUN_LOG_DIR,
    // and stdout and stderr are both captured, overwriting earlier output.
    const std::string cmd = "cd '" + dir.string() + "' && VDN_RUN_LOG_DIR='" + dir.string() +
                            "' '" + BIN + "/vdncmd32' '" + file + "' > '" +
                            (dir / "stdout.txt").string() + "' 2>&1";
    const int st = std::system(cmd.c_str());
    // A run killed by a signal gives -1.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string errorsOf(const std::string& doc) const {
    // The error log sits in the user results folder and is named after the document's file name.
    return slurp(fs::path(userResultsFolder()) / (fs::path(doc).filename().string() + "_errors.log"));
  }
  fs::path dir;
  std::string tag;
};

TEST_F(CashbookRun, CashAndDiscountedCashFollowTheBookingsDayByDay) {
  const std::string db = (dir / "cash.db").string();
  // The year resets on 1 July with 1-month periods, an opening balance of 1000 and an annual
  // discount of 0.12. wool is priced by the constant 2.5. feed is priced by a 2 x 1 grid with one
  // row limit at 1, indexed by the booking's first parameter.
  const std::string inits = basics(1, 7, 1, 1000, 0.12) + items("income", {item("wool", "rate")}) +
                            items("expenses", {item("feed", "feedgrid[kind]", {"kind"})}) +
                            "<init name=\"constants\" array=\"T\"><element>" +
                            val("name", "string", "rate") + val("value", "double", "2.5") +
                            "</element></init><init name=\"grids\" array=\"T\">" +
                            grid("feedgrid", {1}, {}, {{3}, {5}}) + "</init>";
  const std::vector<Feed> feed = {
      {"2005/06/30", "earn", "wool", 100, 0},  // before the first period: ignored
      {"2005/07/01", "earn", "WOOL", 10, 0},   // 25
      {"2005/07/02", "spend", "feed", 4, 2},   // kind 2 > limit 1: 5 a unit, 20
      {"2005/07/02", "report", "", 0, 0},      // an empty name writes nothing
      {"2005/08/03", "earn", "wool", 8, 0},    // 20 in period 1
      {"2005/08/05", "report", "gm.txt", 0, 0},
  };
  const std::string doc = write("main.sdml", document("2005/06/29", "2005/08/05", inits, feed, db));
  ASSERT_EQ(run(doc), 0) << slurp(dir / "stdout.txt") << errorsOf(doc);
  EXPECT_EQ(errorsOf(doc), "");

  // The monthly discount factor at an annual rate of 0.12. The August period, period 1, is
  // discounted once, so its 20 of wool adds 20 * f to the discounted cash but the full 20 to the
  // cash.
  const double f = std::pow(0.88, 1.0 / 12.0);
  const auto rows = readRows(db);
  // 29 June to 5 August inclusive is 2 + 31 + 5 = 38 days.
  ASSERT_EQ(rows.size(), 38u);  // 29 June to 5 August
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int day =
        static_cast<int>(i);  // 0 is 29 June; 2 is 1 July; 33 is 1 August; 35 is 3 August
    double cash = 1000, dcf = 1000;
    // 1000 + 25 after 1 July; 1025 - 20 = 1005 after 2 July; 1005 + 20 = 1025 after 3 August.
    if (day >= 2) cash = dcf = 1025;
    if (day >= 3) cash = dcf = 1005;
    if (day >= 35) {
      cash = 1025;
      dcf = 1005 + 20 * f;
    }
    ASSERT_EQ(rows[i].values.size(), 2u) << rows[i].time;
    // The database stores floats, hence the tolerance.
    EXPECT_NEAR(rows[i].values[0], cash, 1e-3) << rows[i].time;
    EXPECT_NEAR(rows[i].values[1], dcf, 1e-3) << rows[i].time;
  }
  // The report of the two monthly periods, in the run's folder.
  const std::string report = slurp(dir / "gm.txt");
  // The report has tab-separated columns, one per period, and CRLF line endings.
  EXPECT_THAT(report, HasSubstr("Period\t\t07/05\t08/05\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\nINCOME\t$\t25.00\t20.00\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\nEXPENSE\t$\t20.00\t0.00\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\nGROSS MARGIN\t$\t5.00\t20.00\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\nwool\tkg\t10.000\t8.000\r\n\r\nfeed\tkg\t4.0000\t0.0000\r\n"));
  // Only four entries remain because the empty-named report of 2 July wrote no file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()),
            4);  // doc, db, stdout, gm.txt
}

TEST_F(CashbookRun, TenYearsOfDailyTenthsReconcileToTheCent) {
  const std::string db = (dir / "ten.db").string();
  // The year resets on 1 January with 12-month periods, no opening cash and no discount. The feed
  // books 0.1 of sales every day.
  const std::string inits = basics(1, 1, 12, 0, 0) + items("income", {item("sales", "1.0")});
  const std::vector<Feed> feed = {{"", "earn", "sales", 0.1, 0},
                                  {"2009/12/31", "report", "ten.txt", 0, 0}};
  const std::string doc = write("ten.sdml", document("2000/01/01", "2009/12/31", inits, feed, db));
  ASSERT_EQ(run(doc), 0) << slurp(dir / "stdout.txt") << errorsOf(doc);
  const auto rows = readRows(db);
  // 2000 to 2009 is 3650 days plus 3 leap days, in 2000, 2004 and 2008, giving 3653.
  ASSERT_EQ(rows.size(), 3653u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Day i's row already includes day i's booking, so it holds 0.1 * (i + 1). The tolerance of
    // 0.005 is half a cent.
    const double expected = 0.1 * static_cast<double>(i + 1);
    ASSERT_NEAR(rows[i].values[0], expected, 0.005) << rows[i].time;
    ASSERT_NEAR(rows[i].values[1], expected, 0.005) << rows[i].time;
  }
  const std::string report = slurp(dir / "ten.txt");
  // Leap years give 366 * 0.1 = 36.60 and other years 36.50, with no drift over ten years.
  EXPECT_THAT(report, HasSubstr("\r\nINCOME\t$\t36.60\t36.50\t36.50\t36.50\t36.60\t36.50\t36."
                                "50\t36.50\t36.60\t36.50\r\n"));
  EXPECT_THAT(report, HasSubstr("\r\nsales\tkg\t36.600\t36.500\t36.500\t36.500\t36.600\t36.500\t36."
                                "500\t36.500\t36.600\t36.500\r\n"));
}

// The shipped example: a year of sales and costs booked by a management script.
TEST_F(CashbookRun, ExampleYearBookedByTheManagementScript) {
  std::string doc = slurp(fs::path(VDN_EXAMPLES) / "cashbook.sdml");
  const std::string db = (dir / "monthly.db").string();
  const std::string bare = "<val>cashbook_monthly.db</val>";
  // The database name is checked first, so replace is never called with npos.
  ASSERT_NE(doc.find(bare), std::string::npos);
  doc.replace(doc.find(bare), bare.size(), "<val>" + db + "</val>");
  ASSERT_EQ(run(write("cashbook.sdml", doc)), 0) << slurp(dir / "stdout.txt");

  // Worked by hand: wool 4500 kg at 9.8 - 0.35 * 1.5; lambs 800 at 2.6 * 38; shearing 1000 at
  // 4.25; feed 2.5 t a month at 310, three months a quarter.
  const std::string report = slurp(dir / "cashbook_report.txt");
  // For example, 4500 * (9.8 - 0.525) = 41737.50 and 2.5 * 310 * 3 = 2325. The first quarter's
  // -6575 is feed 2325 plus shearing 1000 * 4.25 = 4250.
  for (const char* line : {"Wool sales\t$\t0.00\t41737.50\t0.00\t0.00\r\n",
                           "Lamb sales\t$\t0.00\t0.00\t79040.00\t0.00\r\n",
                           "Supplementary feed\t$\t2325.00\t2325.00\t2325.00\t2325.00\r\n",
                           "GROSS MARGIN\t$\t-6575.00\t39412.50\t76715.00\t-2325.00\r\n"})
    EXPECT_NE(report.find(line), std::string::npos) << line << report;

  const std::vector<Row> rows = readRows(db);
  // The example's output writes twelve rows over its year.
  ASSERT_EQ(rows.size(), 12u);
  // Opening 25000 and the year's gross margin.
  EXPECT_NEAR(rows.back().values.at(0), 25000 - 6575 + 39412.5 + 76715 - 2325, 0.02);
  EXPECT_NEAR(rows.front().values.at(0), 25000 - 775, 0.01);  // July: one month's feed
}

TEST_F(CashbookRun, BadInitValuesAndReportPathsFailTheRunWithTheirMessage) {
  fs::create_directory(dir / "sub");
  // link.txt points at a file in /tmp that is never created. The final check shows that no report
  // was written through the link.
  const fs::path outside = fs::path("/tmp") / (tag + "_outside.txt");
  std::ofstream(dir / "elsewhere.txt") << "x";
  fs::create_symlink(outside, dir / "link.txt");
  const std::string okItems = items("income", {item("wool", "2")});
  // A valid 2 x 2 grid with one row limit and one column limit, so the dotdot case fails only
  // because of its report path.
  const std::string goodGrid = grid("g", {1}, {1}, {{1, 2}, {3, 4}});
  // Each case gives a document name, its cashbook inits, its feed and a text its error log must
  // contain.
  struct Case {
    std::string name, inits;
    std::vector<Feed> feed;
    std::string message;
  } const cases[] = {
      {"unknown",
       basics(1, 1, 12, 0, 0) + okItems,
       {{"2000/01/02", "earn", "mohair", 1, 0}},
       "Cashbook: line item mohair not recognised"},
      {"period0", basics(1, 1, 0, 0, 0) + okItems, {}, "report_period"},
      {"june31", basics(31, 6, 12, 0, 0) + okItems, {}, "reset_day 31"},
      {"feb29", basics(29, 2, 12, 0, 0) + okItems, {}, "reset_day 29"},
      {"month13", basics(1, 13, 12, 0, 0) + okItems, {}, "reset_month"},
      {"norows",
       basics(1, 1, 12, 0, 0) + "<init name=\"grids\" array=\"T\">" + grid("g", {}, {}, {}) +
           "</init>",
       {},
       "grid g has no rows"},
      {"ragged",
       basics(1, 1, 12, 0, 0) + "<init name=\"grids\" array=\"T\">" +
           grid("g", {1}, {1}, {{1, 2}, {3}}) + "</init>",
       {},
       "grid g: row 2 has 1 values"},
      {"limits",
       basics(1, 1, 12, 0, 0) + "<init name=\"grids\" array=\"T\">" +
           grid("g", {}, {1}, {{1, 2}, {3, 4}}) + "</init>",
       {},
       "grid g has 0 row_limits"},
      {"badprice",
       basics(1, 1, 12, 0, 0) + items("income", {item("wool", "2 +* 3")}),
       {},
       "price function of line item wool"},
      {"dotdot",
       basics(1, 1, 12, 0, 0) + okItems + "<init name=\"grids\" array=\"T\">" + goodGrid +
           "</init>",
       {{"2000/01/02", "report", "../" + tag + "_up.txt"}},
       "../" + tag + "_up.txt"},
      {"absolute",
       basics(1, 1, 12, 0, 0) + okItems,
       {{"2000/01/02", "report", outside.string()}},
       outside.string()},
      {"folder",
       basics(1, 1, 12, 0, 0) + okItems,
       {{"2000/01/02", "report", "sub"}},
       "sub: it is a folder"},
      {"symlink",
       basics(1, 1, 12, 0, 0) + okItems,
       {{"2000/01/02", "report", "link.txt"}},
       "symbolic link"},
  };
  // A fatal error ends a batch list, so each document runs in a vdncmd32 of its own, side by side.
  std::vector<std::string> docs;
  // export lets every background subshell inherit the log folder.
  std::string cmd = "cd '" + dir.string() + "' && export VDN_RUN_LOG_DIR='" + dir.string() + "'; ";
  for (const Case& c : cases) {
    docs.push_back(write(c.name + ".sdml", document("2000/01/01", "2000/01/03", c.inits, c.feed,
                                                    (dir / (c.name + ".db")).string())));
    // Each run is a background subshell that saves its output and writes its exit status to a .rc
    // file; the final wait collects them all.
    cmd += "( '" + BIN + "/vdncmd32' '" + docs.back() + "' > '" + docs.back() +
           ".out' 2>&1; echo $? > '" + docs.back() + ".rc' ) & ";
  }
  cmd += "wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // echo writes the status followed by a newline, so a failed run's file holds "1\n".
    EXPECT_EQ(slurp(docs[i] + ".rc"), "1\n") << cases[i].name << slurp(docs[i] + ".out");
    EXPECT_THAT(errorsOf(docs[i]), HasSubstr(cases[i].message))
        << cases[i].name << slurp(docs[i] + ".out");
  }
  // Nothing was written outside the run's folder, nor through the link.
  EXPECT_FALSE(fs::exists(outside));
  // The dotdot case would have written into the temp folder's parent.
  EXPECT_FALSE(fs::exists(dir.parent_path() / (tag + "_up.txt")));
  // The folder case must not have replaced the subfolder with a file.
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST_F(CashbookRun, LibraryIdentityDescriptionAndNoWindowToolkit) {
  DynLib lib(BIN + "/cashbook.so");
  using CreateFn = uint8_t (*)(void*, void**, char*, char*, char*);
  using DeleteFn = void (*)(void**);
  auto create = lib.function<CreateFn>("_createInstance");
  auto destroy = lib.function<DeleteFn>("_deleteInstance");
  void* inst = nullptr;
  // The buffers are zero-filled, so each string is terminated even if fewer bytes are written.
  char type[33] = {}, author[33] = {}, version[33] = {};
  ASSERT_EQ(create(nullptr, &inst, type, author, version), 1);
  EXPECT_STREQ(type, "Cashbook");
  EXPECT_STREQ(version, "1.0");
  EXPECT_STREQ(author, "Halvo Tarvell");
  destroy(&inst);
  using LenFn = void (*)(void*, int32_t*);
  using DescrFn = void (*)(void*, char*);
  int32_t n = 0;
  // The description is fetched in two steps: its length first, then the text into a buffer one
  // byte larger.
  lib.function<LenFn>("getDescriptionLength")(nullptr, &n);
  ASSERT_GT(n, 0);
  std::string d(static_cast<std::size_t>(n) + 1, '\0');
  lib.function<DescrFn>("getDescription")(nullptr, d.data());
  for (const char* s :
       {"discount_cash", "do_cashbook", "report_period", "\"earn\"", "\"spend\"", "\"report\""})
    EXPECT_THAT(d, HasSubstr(s));
  // The declared ranges; the component itself takes any value it is given.
  for (const char* s :
       {"<property name=\"discount\" descr=\"Discount rate\" access=\"read\" init=\"T\"><type "
        "kind=\"double\"><defval>0.0</defval><maxval>0.99</maxval><minval>0.0</minval>",
        "<property name=\"reset_day\" descr=\"Day of the start of the accounting year\" "
        "access=\"read\" "
        "init=\"T\"><type "
        "kind=\"integer4\"><defval>1</defval><maxval>31</maxval><minval>1</minval>",
        "<property name=\"report_period\" descr=\"Number of months per time interval\" "
        "access=\"read\" "
        "init=\"T\"><type "
        "kind=\"integer4\"><defval>12</defval><maxval>9999</maxval><minval>1</minval>"})
    EXPECT_THAT(d, HasSubstr(s));
  // The editor export is present even though, as checked next, cashbook.so links no window
  // toolkit.
  EXPECT_NE(lib.findSymbol("editComponentSDML"), nullptr);
  // The simulation path never loads a window toolkit.
  const std::string cmd =
      "ldd '" + BIN + "/cashbook.so' > '" + (dir / "ldd.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string ldd = slurp(dir / "ldd.txt");
  // libc must appear, which shows that ldd really listed dependencies rather than printing an
  // error.
  EXPECT_THAT(ldd, ::testing::Not(HasSubstr("Qt")));
  EXPECT_THAT(ldd, HasSubstr("libc.so"));
}

// ---- one instance through cashbook.so's exports, with an engine that records what it sends ----

template <class T>
void put(std::vector<uint8_t>& b, T v) {
  // Appends the raw bytes of v in host byte order; messages are built by hand from these.
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}

// The field order matches what onSend packs: int32, int32, double, then the same again.
const char* const TIMESTEP_DDML =
    "<type name=\"timestep\"><field name=\"startDay\" kind=\"integer4\" unit=\"d\" />"
    "<field name=\"startSec\" kind=\"integer4\" unit=\"s\" /><field name=\"startSecPart\" "
    "kind=\"double\" unit=\"s\" />"
    "<field name=\"endDay\" kind=\"integer4\" unit=\"d\" /><field name=\"endSec\" "
    "kind=\"integer4\" unit=\"s\" />"
    "<field name=\"endSecPart\" kind=\"double\" unit=\"s\" /></type>";
// A string followed by five doubles. earn packs the string as an int32 length followed by its
// bytes.
const char* const TRANSACT_DDML =
    "<type><field name=\"name\" kind=\"string\"/><field name=\"amount\" kind=\"double\"/>"
    "<field name=\"param1\" kind=\"double\"/><field name=\"param2\" kind=\"double\"/>"
    "<field name=\"param3\" kind=\"double\"/><field name=\"param4\" kind=\"double\"/></type>";

class CashbookInstance : public ::testing::Test {
 protected:
  enum : uint32_t { ENGINE = 1, ME = 5, CLOCK = 7, OTHER = 8 };
  enum : int32_t { MSG_ERROR = 3, MSG_GET_VALUE = 10, MSG_VALUE = 25 };
  // Creates the instance with a recording engine. onSend answers each get-value request as the
  // clock would, with a timestep from day to day + 1, then completes the request so the component
  // can go on.
  void SetUp() override {
    lib = std::make_unique<test::ComponentLibrary>(BIN + "/cashbook.so");
    char type[33] = {}, author[33] = {}, version[33] = {};
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    engine.onSend = [this](const test::Msg& m) {
      if (m.kind != MSG_GET_VALUE) return;
      std::vector<uint8_t> d;
      put<int32_t>(d, day);
      put<int32_t>(d, 0);
      put<double>(d, 0);
      put<int32_t>(d, day + 1);
      put<int32_t>(d, 0);
      put<double>(d, 0);
      // The reply carries the request's p1 back as its driver id.
      const uint32_t driver = static_cast<uint32_t>(m.p1), provider = CLOCK,
                     size = static_cast<uint32_t>(d.size());
      lib->onReturnValue(inst, &driver, &provider, TIMESTEP_DDML, d.data(), &size);
      lib->onComplete(inst, &m.id);
    };
    const std::string element =
        "<component name=\"cashbook\" active=\"T\" class=\"Cashbook\"><executable "
        "name=\"cashbook.so\" version=\"1.0\"/><initdata><![CDATA[" +
        slurp(std::string(VDN_TEST_DATA) + "/cashbook_init.xml") + "]]></initdata></component>";
    // Initialisation arrives in two calls, in order, each with the same component element.
    lib->onInitialise(inst, ENGINE, ME, 11, 1, "cashbook", element.c_str());
    lib->onInitialise(inst, ENGINE, ME, 12, 2, "cashbook", element.c_str());
  }
  void TearDown() override {
    if (inst) lib->deleteInstance(&inst);
  }
  // The value the component replies for the property, in the type it declares.
  std::unique_ptr<TDDMLValue> query(uint32_t prop) {
    engine.sent.clear();
    lib->onQueryValue(inst, prop, OTHER, 900, OTHER);
    const auto r = engine.ofKind(MSG_VALUE);
    if (r.size() != 1) return nullptr;
    auto v = std::make_unique<TDDMLValue>(r[0].t1, "");
    v->setData(r[0].value);
    return v;
  }
  void event(uint32_t id, const std::string& ddml, const std::vector<uint8_t>& data) {
    // Message ids count up from 500, so each event has its own.
    const uint32_t msgID = nextMsg++, size = static_cast<uint32_t>(data.size());
    lib->onEvent(inst, ENGINE, OTHER, &id, &msgID, 1, ddml.c_str(), data.data(), &size);
  }
  void earn(const std::string& item, double amount, double p1, double p2) {
    std::vector<uint8_t> d;
    put<int32_t>(d, static_cast<int32_t>(item.size()));
    d.insert(d.end(), item.begin(), item.end());
    for (double x : {amount, p1, p2, 0.0, 0.0}) put<double>(d, x);
    event(2, TRANSACT_DDML, d);
  }
  std::vector<std::string> errors() const {
    std::vector<std::string> r;
    for (const auto& m : engine.ofKind(MSG_ERROR)) r.push_back(m.t1);
    return r;
  }
  test::RecordingEngine engine;
  std::unique_ptr<test::ComponentLibrary> lib;
  void* inst = nullptr;
  // The day put into the clock's timestep reply; the test sets it before the step.
  int32_t day = 0;
  uint32_t nextMsg = 500;
};

TEST_F(CashbookInstance, InitValuesReadBackInTheirShapes) {
  ASSERT_TRUE(errors().empty()) << errors().front();
  struct Scalar {
    uint32_t id;
    std::string text;
  } const scalars[] = {{9, "1"}, {10, "7"}, {11, "6"}, {18, "A$"}};
  // Each property is read back as text.
  for (const Scalar& s : scalars) {
    auto v = query(s.id);
    ASSERT_TRUE(v) << s.id;
    EXPECT_EQ(v->asString(), s.text) << s.id;
  }
  EXPECT_DOUBLE_EQ(query(12)->asDouble(), 123456.78);
  EXPECT_DOUBLE_EQ(query(13)->asDouble(), 0.07);
  // Before any booking both follow the opening balance.
  EXPECT_DOUBLE_EQ(query(19)->asDouble(), 123456.78);
  EXPECT_DOUBLE_EQ(query(20)->asDouble(), 123456.78);

  auto income = query(14);
  ASSERT_TRUE(income);
  // The members are 1-based, and the unnamed element is member 2, so lambs is member 3.
  ASSERT_EQ(income->memberCount(), 3);  // the component keeps the element without a name
  EXPECT_EQ(income->getMember(3)->getFieldByName("name")->asString(), "lambs");
  EXPECT_EQ(income->getMember(3)->getFieldByName("params")->memberCount(), 6);
  EXPECT_EQ(income->getMember(1)->getFieldByName("price")->asString(),
            "wool[micron, yield] * rate");
  auto grids = query(17);
  ASSERT_TRUE(grids);
  ASSERT_EQ(grids->memberCount(), 2);
  const TTypedValue* wool = grids->getMember(1);
  EXPECT_EQ(wool->getFieldByName("row_limits")->memberCount(), 2);
  EXPECT_EQ(wool->getFieldByName("col_limits")->memberCount(), 1);
  ASSERT_EQ(wool->getFieldByName("values")->memberCount(), 3);
  EXPECT_EQ(wool->getFieldByName("values")->getMember(3)->memberCount(), 2);
  EXPECT_DOUBLE_EQ(wool->getFieldByName("values")->getMember(3)->getMember(2)->asDouble(), 31.25);
  // The second grid has one column and so no column limits.
  EXPECT_EQ(grids->getMember(2)->getFieldByName("col_limits")->memberCount(), 0);
  EXPECT_EQ(query(16)->getMember(2)->getFieldByName("name")->asString(), "levy");
  EXPECT_EQ(query(15)->memberCount(), 1);
}

TEST_F(CashbookInstance, BookingsMoveCashOnlyOnceTheAccountsRun) {
  earn("wool", 10, 19.5, 3);  // no do_cashbook yet: ignored
  EXPECT_TRUE(errors().empty());
  EXPECT_DOUBLE_EQ(query(19)->asDouble(), 123456.78);
  day = 2453553;  // 1 July 2005, the reset date
  // Event 1 with an empty type is the step. It asks the clock for the time, which the engine
  // answers at once.
  event(1, "<type/>", {});
  EXPECT_EQ(engine.ofKind(MSG_GET_VALUE).size(), 1u);
  // micron 19.5 -> row 1, yield 3 -> column 1: 21, times rate 1.5, times 10.
  earn("Wool", 10, 19.5, 3);
  ASSERT_TRUE(errors().empty()) << errors().front();
  EXPECT_NEAR(query(19)->asDouble(), 123456.78 + 315, 1e-9);
  EXPECT_NEAR(query(20)->asDouble(), 123456.78 + 315, 1e-9);
  // An unknown item gives exactly one error, naming the item.
  earn("mohair", 1, 0, 0);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_THAT(errors()[0], HasSubstr("Cashbook: line item mohair not recognised"));
  // An empty report name writes nothing and says nothing.
  engine.sent.clear();
  std::vector<uint8_t> empty;
  // An empty string is just a zero length prefix.
  put<int32_t>(empty, 0);
  event(4, "<type><field name=\"filename\" kind=\"string\"/></type>", empty);
  EXPECT_TRUE(errors().empty());
}

}  // namespace
}  // namespace vdn
