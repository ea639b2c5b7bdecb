// The management component in whole runs through prot.so: the examples, documents whose
// scripts fail in the ways a modeller's scripts do, events a script sends to its own handler,
// and the action log. The outputs databases are read back with SQLite.
#include "standins/manager/managercomp.h"
#include "standins/engine/tests/enginetestutil.h"

#include "core/runfiles.h"
#include "core/stddate.h"
#include "outdbformat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using Row = std::vector<float>;

// Opens the database read-only and returns, for each row of run 1 in insertion order, the real
// values decoded from its blob. A database that cannot be opened gives no rows, so a missing file
// shows up as a row-count failure in the caller.
std::vector<Row> readRows(const std::string& db) {
  std::vector<Row> out;
  sqlite3* c = nullptr;
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails, and closing it frees that handle.
    sqlite3_close(c);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  // If prepare fails, st stays null and the loop below does not run, so the caller gets an empty
  // list.
  sqlite3_prepare_v2(c, "SELECT blob_val FROM AttrValues WHERE run_id = 1 ORDER BY rowid", -1, &st,
                     nullptr);
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
    const ValueRecord v =
        decodeValueRecord(blob, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
    out.emplace_back();
    // Each row keeps only the real values, in the record's own order, which the tests compare
    // column by column against the output component's variable list.
    for (const auto& e : v.reals) out.back().push_back(e.value);
  }
  sqlite3_finalize(st);
  sqlite3_close(c);
  return out;
}

// Only &, < and > are replaced. The script lines become element text inside <val>, where quotes
// need no escaping.
std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '&')
      out += "&amp;";
    else if (ch == '<')
      out += "&lt;";
    else if (ch == '>')
      out += "&gt;";
    else
      out += ch;
  }
  return out;
}

// Builds a manager element whose init section carries the script as the "rules" string array, plus
// the logfile name and the log_set boolean. The component name and the logfile are inserted
// without escaping.
std::string managerComponent(const std::string& name, const std::vector<std::string>& script,
                             const std::string& logfile = "", bool logSet = false) {
  std::string vals;
  for (const auto& l : script) vals += "<val>" + xmlEscape(l) + "</val>";
  // The init section sits inside CDATA. It is that inner XML, once parsed, which the escaping in
  // xmlEscape protects.
  return "<component name=\"" + name +
         "\" active=\"T\" class=\"manager\"><executable name=\"Manager.dll\" "
         "version=\"1.0\"/><initdata><![CDATA[<initsection><init name=\"rules\" kind=\"string\" "
         "array=\"T\">" +
         vals + "</init><init name=\"logfile\" kind=\"string\"><val>" + logfile +
         "</val></init><init name=\"log_set\" kind=\"boolean\"><val>" +
         (logSet ? "true" : "false") + "</val></init></initsection>]]></initdata></component>";
}

// Builds an Output component that records each listed variable once a day, with decplaces 1, under
// run id 1. Run id 1 is the one readRows selects.
std::string outputComponent(const std::string& db, const std::vector<std::string>& vars) {
  std::string outs;
  for (const auto& v : vars)
    outs += "<element><field name=\"varname\" kind=\"string\"><val>" + v +
            "</val></field><field name=\"alias\" kind=\"string\"><val></val></field><field "
            "name=\"aggreg\" "
            "kind=\"string\"><val></val></field><field name=\"decplaces\" "
            "kind=\"integer4\"><val>1</val></field>"
            "</element>";
  return "<component name=\"daily\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection><init name=\"dbname\" "
         "kind=\"string\"><val>" +
         db +
         "</val></init><init name=\"runid\" kind=\"integer4\"><val>1</val></init>"
         "<init name=\"interval\" kind=\"integer4\"><val>1</val></init><init name=\"intervalunit\" "
         "kind=\"string\"><val>day</val></init><init name=\"outputs\" array=\"T\">" +
         outs + "</init></initsection>]]></initdata></component>";
}

// Clock from 1 January 2000 to `finish`, the managers in order, then the daily output.
std::string document(const std::string& finish,
                     const std::vector<std::pair<std::string, std::string>>& managers,
                     const std::string& db, const std::vector<std::string>& outputs) {
  // The clock comes first, then each manager's do_management in list order, then the outputs. Each
  // day's row therefore holds the values after the managers have acted. For example, the stage
  // change on 20 January shows in that day's row.
  std::vector<std::pair<std::string, int>> seq = {{"clock.update_time", 1}};
  std::string comps = enginetest::clockComponent("2000/01/01", finish);
  int order = 2;
  // order starts at 2, so with two managers the outputs get order 4.
  for (const auto& [name, element] : managers) seq.push_back({name + ".do_management", order++});
  seq.push_back({"daily.update_outputs", order});
  comps += enginetest::sequencerComponent(seq);
  for (const auto& m : managers) comps += m.second;
  return enginetest::simulationDocument(comps + outputComponent(db, outputs));
}

// Where the examples' databases, named without a folder, go: the user's results folder in the
// temporary folder.
std::string resultsFolder() { return "verdane-results-" + std::to_string(::getuid()) + "/"; }

class ManagerRuns : public ::testing::Test {
 protected:
  // TMPDIR and the run folder are both pointed at this test's temporary directory, so the
  // examples' result folders and the management logs are created inside it. The previous TMPDIR is
  // saved for TearDown.
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // hadTmp tells an unset TMPDIR apart from an empty one, so that TearDown unsets it instead of
    // setting it to an empty string.
    hadTmp = old != nullptr;
    savedTmp = old ? old : "";
    ::setenv("TMPDIR", tmp.path.c_str(), 1);
    // These runs stand for a document in the temporary folder: their logs go there.
    ::setenv(RUN_FOLDER_VARIABLE, tmp.path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(RUN_FOLDER_VARIABLE);
    if (hadTmp)
      ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  // Each run uses a new Prot and writes its errors to errorLog. Tests that make several runs
  // remove errorLog before each one.
  enginetest::RunResult run(const std::string& sdml) {
    enginetest::Prot prot;
    return prot.run(sdml, errorLog);
  }
  std::string errors() const { return enginetest::readFile(errorLog); }

  enginetest::TempDir tmp;
  // errorLog is built from tmp. Members are initialised in declaration order, so tmp must stay
  // declared above it.
  std::string errorLog = tmp.file("errors.log");
  bool hadTmp = false;
  std::string savedTmp;
};

// ---- the examples -----------------------------------------------------------------------------

TEST_F(ManagerRuns, ExampleScriptChangesItsVariablesOnTheDaysItsHeadersName) {
  const auto r = run(enginetest::readFile(std::string(VDN_EXAMPLES) + "/manager.sdml"));
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(errors(), "");
  const std::vector<Row> rows = readRows(tmp.file(resultsFolder() + "manager_daily.db"));
  ASSERT_EQ(rows.size(), 91u);  // 1 January to 31 March of a leap year

  // Worked out from the script: ON 20/1 stage = 1, EACH 15-feb stage + 2; feeds every 14 days
  // from 10 January until 20 March; on each first of the month firsts + 1 and level doubled
  // from 1.5; daysum adds the day of the month every day.
  const std::vector<TPackedDate> feedDays = {packDate(10, 1, 2000), packDate(24, 1, 2000),
                                             packDate(7, 2, 2000),  packDate(21, 2, 2000),
                                             packDate(6, 3, 2000),  packDate(20, 3, 2000)};
  // Steps one day per row. stage is 0 before 20 January, 1 until 15 February, then 1 + 2 = 3.
  // feeds counts the feed days reached so far. daysum adds each day of the month.
  TPackedDate d = packDate(1, 1, 2000);
  int feeds = 0, daysum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i, stepDay(d)) {
    SCOPED_TRACE(dateToText(d));
    const int mday = packedDay(d), month = packedMonth(d);
    const int stage = d < packDate(20, 1, 2000) ? 0 : d < packDate(15, 2, 2000) ? 1 : 3;
    if (std::find(feedDays.begin(), feedDays.end(), d) != feedDays.end()) ++feeds;
    daysum += mday;
    // level starts at 1.5 and doubles on each first of the month: 3.0 in January, 6.0 in February,
    // 12.0 in March.
    const double level = month == 1 ? 3.0 : month == 2 ? 6.0 : 12.0;
    // The six columns are the day of the month, stage, feeds, firsts, level and daysum. firsts is
    // compared with the month number because it goes up by one on each first of January, February
    // and March.
    ASSERT_EQ(rows[i].size(), 6u);
    EXPECT_EQ(rows[i][0], mday);
    EXPECT_EQ(rows[i][1], stage);
    EXPECT_EQ(rows[i][2], feeds);
    EXPECT_EQ(rows[i][3], month);
    EXPECT_FLOAT_EQ(rows[i][4], level);
    EXPECT_EQ(rows[i][5], daysum);
  }
  // The tally at each month end: 1+...+31, then 29 more days of February, then 31 of March.
  EXPECT_EQ(rows[30][5], 496);
  EXPECT_EQ(rows[59][5], 931);
  EXPECT_EQ(rows[90][5], 1427);
}

TEST_F(ManagerRuns, ExampleEventsReachTheOtherManagersHandlerAndResetItsVariable) {
  const auto r = run(enginetest::readFile(std::string(VDN_EXAMPLES) + "/manager_events.sdml"));
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(errors(), "");
  const std::vector<Row> rows = readRows(tmp.file(resultsFolder() + "manager_events_daily.db"));
  ASSERT_EQ(rows.size(), 31u);
  // The farmer feeds 2.5 on 3, 7, 11, ... 31 January; the herd's level starts at 1 and is set
  // to 0.5 on 12 January. Each row: day, sent, received, level.
  struct Change {
    int day;
    int count;
    float level;
  };
  // count goes up by one on each feed day, every four days from 3 January. level adds 2.5 at each
  // feed and is reset to 0.5 on 12 January, so 15 January shows 0.5 + 2.5 = 3.0.
  const Change changes[] = {{1, 0, 1.0f},   {3, 1, 3.5f},  {7, 2, 6.0f},  {11, 3, 8.5f},
                            {12, 3, 0.5f},  {15, 4, 3.0f}, {19, 5, 5.5f}, {23, 6, 8.0f},
                            {27, 7, 10.5f}, {31, 8, 13.0f}};
  std::size_t next = 0;
  Change now = changes[0];
  for (int day = 1; day <= 31; ++day) {
    // now holds the latest change on or before the day. The days between changes repeat its
    // values.
    if (next < std::size(changes) && changes[next].day == day) now = changes[next++];
    const Row& row = rows[static_cast<std::size_t>(day - 1)];
    SCOPED_TRACE(day);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], day);
    // sent and received are equal on every day, so each event published that day reached the other
    // manager's handler the same day.
    EXPECT_EQ(row[1], now.count);
    EXPECT_EQ(row[2], now.count);
    EXPECT_FLOAT_EQ(row[3], now.level);
  }
}

// ---- failures ---------------------------------------------------------------------------------

TEST_F(ManagerRuns, BadScriptsEndTheRunNamingTheLineAndKeepEarlierRows) {
  // herd has one VOLATILE variable, one plain variable and one CONST variable, so a set request
  // can be refused for each kind. Its grow handler declares only the amount parameter.
  const std::vector<std::string> herd = {
      "DEFINE VOLATILE REAL level = 1.0", "DEFINE INTEGER received", "DEFINE CONST INTEGER cap = 9",
      "ON_EVENT grow (amount: 0.0)", "{ level = level + amount }"};
  struct Case {
    const char* title;
    std::vector<std::string> farmer;
    int status;
    std::vector<std::string> messages;
    std::size_t rows;  // rows kept: the days before the failing one
  };
  // rows is the number of days before the failing one. A parse or start-date error keeps none. The
  // unprovided variable fails on 10 January and keeps 9. The misspelt parameter fails on 5 January
  // and keeps 4. The refused sets fail on 6 January and keep 5. An event nobody handles only
  // writes a message, and all 10 days run.
  const Case cases[] = {
      {"script that does not parse",
       {"DEFINE INTEGER n", "n = n + 1", "FROM 1/11 sow"},
       PROT_FATAL,
       {"Error at line 3: FROM d-m must have TO as well"},
       0},
      {"ON date before the run starts",
       {"DEFINE INTEGER n", "ON 1/12/1999 n = 1"},
       PROT_FATAL,
       {"Error at line 2: date given after ON must be on or after the start date"},
       0},
      {"variable no component provides",
       {"DEFINE INTEGER n", "n = n + 1", "ON 10/1/2000 IF nosuch.rain > 1 { n = 0 }"},
       PROT_FATAL,
       {"\"nosuch.rain\", which no component provides (script line 3)"},
       9},
      {"parameter the handler does not declare",
       {"DEFINE INTEGER n", "n = n + 1", "ON 5/1/2000 grow amout = 2"},
       PROT_FATAL,
       {"Error at line 3: invalid parameter \"amout\" in event grow"},
       4},
      {"set request refused: not VOLATILE",
       {"DEFINE INTEGER n", "n = n + 1", "ON 6/1/2000 reset herd.received = 3"},
       PROT_FATAL,
       {"herd.received", "script line 3"},
       5},
      {"set request refused: CONST",
       {"DEFINE INTEGER n", "n = n + 1", "ON 6/1/2000 reset herd.cap = 3"},
       PROT_FATAL,
       {"herd.cap", "script line 3"},
       5},
      {"event nobody handles goes on",
       {"DEFINE INTEGER n", "n = n + 1", "ON 4/1/2000 harvest crop = 'wheat'"},
       PROT_FINISHED,
       {"no component handles the event \"harvest\" at script line 3"},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove(errorLog);
    // &c - cases is the index of the case, which gives each case its own database.
    const std::string db = tmp.file(std::string("bad") + std::to_string(&c - cases) + ".db");
    const auto r = run(document("2000/01/10",
                                {{"farmer", managerComponent("farmer", c.farmer)},
                                 {"herd", managerComponent("herd", herd)}},
                                db, {"clock.day_no", "farmer.n", "herd.level"}));
    EXPECT_EQ(r.status, c.status);
    for (const auto& m : c.messages) EXPECT_THAT(errors(), HasSubstr(m));
    const std::vector<Row> rows = readRows(db);
    ASSERT_GE(rows.size(), c.rows);
    // What was written before the failure is all there, each day with its own count.
    for (std::size_t i = 0; i < c.rows; ++i) {
      ASSERT_EQ(rows[i].size(), 3u);
      EXPECT_EQ(rows[i][0], static_cast<float>(i + 1));
      EXPECT_EQ(rows[i][1], static_cast<float>(i + 1));
      EXPECT_FLOAT_EQ(rows[i][2], 1.0f);
    }
    // A fatal run is checked only for having at least the rows before the failing day. A finished
    // run must have exactly its ten.
    if (c.status == PROT_FINISHED) {
      EXPECT_EQ(rows.size(), c.rows);
    }
  }
}

// ---- events to the script's own handler, and the log ---------------------------------------

TEST_F(ManagerRuns, OwnEventsRunTheHandlerWhileThePublisherWaitsAndAreLogged) {
  const std::string log = tmp.file("actions.log");
  const std::vector<std::string> script = {
      "DEFINE INTEGER pings; total; after",
      "ON_EVENT ping (n: 0)",
      "{ pings = pings + 1",
      "  total = total + n }",
      "FROM 2/1/2000 REPEAT 3 DAYS { ping n = day_no",
      "  after = total }",
  };
  const std::string db = tmp.file("own.db");
  const auto r = run(document("2000/01/10", {{"mgr", managerComponent("mgr", script, log, true)}},
                              db, {"mgr.pings", "mgr.total", "mgr.after"}));
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(errors(), "");
  const std::vector<Row> rows = readRows(db);
  ASSERT_EQ(rows.size(), 10u);
  // Pings on 2, 5 and 8 January carry the day of the month; "after" reads the total the
  // handler has just made, so the handler ran before the publishing statement went on.
  const int pings[] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  const int totals[] = {0, 2, 2, 2, 7, 7, 7, 15, 15, 15};
  for (std::size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(rows[i][0], pings[i]);
    EXPECT_EQ(rows[i][1], totals[i]);
    EXPECT_EQ(rows[i][2], totals[i]);
  }
  const std::vector<std::string> lines = enginetest::lines(enginetest::readFile(log));
  const std::vector<std::string> firstDay = {
      MANAGEMENT_LOG_FIRST_LINE, "02/01/2000 line 5: ping n = 2",
      "02/01/2000 line 3: set pings = 1", "02/01/2000 line 4: set total = 2",
      "02/01/2000 line 6: set after = 2"};
  // 13 lines is the first line plus four entries on each of three ping days. lines[9] is the first
  // entry of the third day: 1 + 4 + 4 = 9.
  ASSERT_EQ(lines.size(), 13u);
  for (std::size_t i = 0; i < firstDay.size(); ++i) EXPECT_EQ(lines[i], firstDay[i]);
  EXPECT_EQ(lines[9], "08/01/2000 line 5: ping n = 8");
}

TEST_F(ManagerRuns, WithoutLogSetOnlyEventsAndExternalAssignmentsAreLogged) {
  const std::string log = tmp.file("plain.log");
  const std::vector<std::string> herd = {"DEFINE VOLATILE REAL level = 1.0",
                                         "ON_EVENT grow (amount: 0.0)",
                                         "{ level = level + amount }"};
  // On 2 January n is 2, so grow carries amount 3.0 and level becomes 1 + 3 = 4. From 3 January
  // the external reset holds level at 7.25.
  const std::vector<std::string> farmer = {"DEFINE INTEGER n", "n = n + 1",
                                           "ON 2/1/2000 grow amount = n * 1.5",
                                           "ON 3/1/2000 reset herd.level = 7.25"};
  const std::string db = tmp.file("plain.db");
  const auto r = run(document("2000/01/04",
                              {{"farmer", managerComponent("farmer", farmer, log, false)},
                               {"herd", managerComponent("herd", herd)}},
                              db, {"herd.level"}));
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(errors(), "");
  // With log_set false, the farmer's "set n" lines are absent. Only the published event and the
  // external reset appear, the event showing the evaluated amount rather than the expression, and
  // each entry ends with a newline.
  EXPECT_EQ(enginetest::readFile(log),
            std::string(MANAGEMENT_LOG_FIRST_LINE) +
                "\n02/01/2000 line 3: grow amount = 3.0\n03/01/2000 line 4: reset herd.level = 7.25\n");
  const std::vector<Row> rows = readRows(db);
  ASSERT_EQ(rows.size(), 4u);
  const float levels[] = {1.0f, 4.0f, 7.25f, 7.25f};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rows[i][0], levels[i]) << i;
}

// The log switch takes true or false in any case; any other word ends the run naming it, where
// it would otherwise read as false without a word.
TEST_F(ManagerRuns, LogSetTakesTrueOrFalseAndRefusesOtherWords) {
  const std::vector<std::string> script = {"DEFINE INTEGER n", "n = n + 1"};
  struct Case {
    const char* kind;
    const char* text;
    int status;
    bool logsSets;
  } const cases[] = {
      {"boolean", "true", PROT_FINISHED, true},   {"boolean", "TRUE", PROT_FINISHED, true},
      {"boolean", " false ", PROT_FINISHED, false}, {"boolean", "", PROT_FINISHED, false},
      {"string", "True", PROT_FINISHED, true},    {"boolean", "maybe", PROT_FATAL, false},
      {"boolean", "yes", PROT_FATAL, false},      {"boolean", "1", PROT_FATAL, false},
      {"string", "off", PROT_FATAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " \"" + c.text + "\"");
    const auto index = std::to_string(&c - cases);
    std::filesystem::remove(errorLog);
    const std::string log = tmp.file("switch" + index + ".log");
    // The element is built with log_set true and then has its log_set init replaced, so the case's
    // kind and text go in exactly as given. The search text must match managerComponent's output
    // exactly.
    std::string element = managerComponent("mgr", script, log, true);
    const std::string from = R"(<init name="log_set" kind="boolean"><val>true</val>)";
    element.replace(element.find(from), from.size(),
                    std::string(R"(<init name="log_set" kind=")") + c.kind + "\"><val>" + c.text +
                        "</val>");
    const auto r = run(document("2000/01/02", {{"mgr", element}}, tmp.file("switch" + index + ".db"),
                                {"mgr.n"}));
    EXPECT_EQ(r.status, c.status);
    if (c.status == PROT_FATAL) {
      EXPECT_THAT(errors(), HasSubstr(std::string("log_set must be true or false, not \"") +
                                      c.text + "\""));
      continue;
    }
    EXPECT_EQ(errors(), "");
    const std::string written = enginetest::readFile(log);
    EXPECT_EQ(written.find("line 2: set n = 1") != std::string::npos, c.logsSets) << written;
  }
}

// VDN_RULES_MAX_TEXT_BYTES bounds a quoted text of the script as it bounds a text the script
// makes: the run ends at the statement, naming its line, with the days before it kept.
TEST_F(ManagerRuns, TheTextBoundHoldsForQuotedTexts) {
  struct Case {
    const char* title;
    std::string statement;
    int status;
    std::size_t rows;
  } const cases[] = {
      {"quoted text at the bound", "ON 3/1/2000 s = '" + std::string(32, 'q') + "'", PROT_FINISHED, 4},
      {"quoted text past the bound", "ON 3/1/2000 s = '" + std::string(33, 'q') + "'", PROT_FATAL, 2},
      {"joined text past the bound",
       "ON 3/1/2000 s = '" + std::string(20, 'q') + "' & '" + std::string(13, 'q') + "'",
       PROT_FATAL, 2},
      // A declaration's initial text is held to the bound before the run starts.
      {"declared text at the bound", "DEFINE TEXT t = '" + std::string(32, 'q') + "'",
       PROT_FINISHED, 4},
      {"declared text past the bound", "DEFINE TEXT t = '" + std::string(33, 'q') + "'", PROT_FATAL,
       0},
  };
  ::setenv("VDN_RULES_MAX_TEXT_BYTES", "32", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::filesystem::remove(errorLog);
    const std::string db = tmp.file("bound" + std::to_string(&c - cases) + ".db");
    const auto r = run(document("2000/01/04",
                                {{"mgr", managerComponent("mgr", {"DEFINE TEXT s", "DEFINE INTEGER n",
                                                                  c.statement, "n = n + 1"})}},
                                db, {"mgr.n"}));
    EXPECT_EQ(r.status, c.status);
    if (c.status == PROT_FATAL) {
      EXPECT_THAT(errors(), HasSubstr("line 3"));
      EXPECT_THAT(errors(), HasSubstr("text too long"));
    } else {
      EXPECT_EQ(errors(), "");
    }
    EXPECT_EQ(readRows(db).size(), c.rows);
  }
  ::unsetenv("VDN_RULES_MAX_TEXT_BYTES");
}

// ---- texts as written -----------------------------------------------------------------------

// A day of SILO weather for each day of January 2000 up to `days`, every maximum temperature maxt.
std::string siloFile(float maxt, int days) {
  // Header lines come first. Each data line for day d of January has the given maxt in the T.Max
  // column, with the same values as every other line in the remaining columns.
  std::string text =
      "\"17701231\" 365 31/12/1770  -99.9 0  -99.9 0    0.0 0    0.0 0   0.0 0   0.0 0  0.0   0.0\n"
      "\" * Data Drill for Lat, Long: -27.50 151.25   Test paddock\"\n"
      "Date       Day Date2      T.Max Smx T.Min Smn Rain   Srn  Evap Sev Radn   Ssl VP    Svp "
      "RHmaxT RHminT\n"
      "(yyyymmdd)  () (dd/mm/yyyy)  (oC)  ()  (oC)  ()   (mm)  ()  (mm)  () (MJ/m2) () (hPa) ()   "
      "(%)   (%)\n";
  for (int d = 1; d <= days; ++d) {
    // The formatted line fits in 160 bytes. snprintf would cut a longer line rather than overrun
    // the array.
    char line[160];
    std::snprintf(line, sizeof line,
                  "200001%02d %3d %02d/01/2000  %4.1f 0  18.0 0    0.0 0   6.0 0  26.0 0  18.0 0  "
                  "45.0  80.0\n",
                  d, d, d, static_cast<double>(maxt));
    text += line;
  }
  return text;
}

// Creates any missing parent folders, then writes the text in binary mode so the line ends stay
// exactly as given.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A rule's quoted texts reach the other components as written: a weather file and a cash-book
// report named in mixed case are read and written under those names, and the log shows them.
TEST_F(ManagerRuns, QuotedTextsReachTheComponentsAsWritten) {
  const fs::path dir = tmp.path;
  writeFile(dir / "start.txt", siloFile(20, 6));
  const fs::path mixed = dir / "Weather" / "Farm_B.txt";
  // On a case-sensitive file system the mixed-case file (maxt 30) and the lower-case one (maxt 40)
  // are two separate files. A row with 40 would show that the name had been lower-cased.
  writeFile(mixed, siloFile(30, 6));
  // The same name in small letters holds other weather: reading it would show.
  writeFile(dir / "weather" / "farm_b.txt", siloFile(40, 6));
  const std::string log = tmp.file("actions.log");

  const std::vector<std::string> script = {
      "ON 2/1/2000 earn name = 'Wool', amount = 10",
      "ON 4/1/2000 RESET Weather.FileName = '" + mixed.string() + "'",
      "ON 6/1/2000 Report FileName = 'Cash Book Report.TXT'",
  };
  auto init = [](const std::string& name, const std::string& kind, const std::string& val) {
    return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + val + "</val></init>";
  };
  const std::string weather =
      "<component name=\"weather\" active=\"T\" class=\"Weather\"><executable "
      "name=\"weather.dll\" version=\"1.3\"/><initdata><![CDATA[<initsection>" +
      init("source", "string", "silo") + init("filename", "string", (dir / "start.txt").string()) +
      init("elevation", "double", "430") + init("wind", "double", "2.5") +
      "</initsection>]]></initdata></component>";
  // The one income entry, wool, is priced 2, so earning 10 gives 20.00 in the report.
  const std::string cashbook =
      "<component name=\"cashbook\" active=\"T\" class=\"Cashbook\"><executable "
      "name=\"cashbook.dll\" version=\"1.0\"/><initdata><![CDATA[<initsection>" +
      init("currency", "string", "$") + init("reset_day", "integer4", "1") +
      init("reset_month", "integer4", "1") + init("report_period", "integer4", "12") +
      "<init name=\"income\" array=\"T\"><element>" +
      R"(<field name="name" kind="string"><val>wool</val></field>)" +
      R"(<field name="full_name" kind="string"><val>Wool sales</val></field>)" +
      R"(<field name="units" kind="string"><val>kg</val></field>)" +
      R"(<field name="price" kind="string"><val>2</val></field>)" +
      R"(<field name="params" kind="string" array="T"></field>)" +
      "</element></init></initsection>]]></initdata></component>";
  const std::string db = tmp.file("texts.db");
  // The cashbook and the weather act before the manager each day, and the outputs act last.
  const std::string sdml = enginetest::simulationDocument(
      enginetest::clockComponent("2000/01/01", "2000/01/06") +
      enginetest::sequencerComponent({{"clock.update_time", 1},
                                      {"cashbook.do_cashbook", 2},
                                      {"weather.update_weather", 3},
                                      {"mgr.do_management", 4},
                                      {"daily.update_outputs", 5}}) +
      weather + cashbook + managerComponent("mgr", script, log) +
      outputComponent(db, {"weather.maxt"}));
  const auto r = run(sdml);
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(errors(), "");

  // The first file until 4 January, the mixed-case one from that day on.
  const std::vector<Row> rows = readRows(db);
  ASSERT_EQ(rows.size(), 6u);
  // Rows 1 to 3 come from start.txt at 20. Rows 4 to 6, starting on the reset day itself, come
  // from the mixed-case file at 30.
  const float maxt[] = {20, 20, 20, 30, 30, 30};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 1u);
    EXPECT_FLOAT_EQ(rows[i][0], maxt[i]) << "day " << i + 1;
  }

  const std::string report = enginetest::readFile((dir / "Cash Book Report.TXT").string());
  EXPECT_THAT(report, HasSubstr("Wool sales\t$\t20.00"));
  // The report exists only under its mixed-case name.
  EXPECT_FALSE(fs::exists(dir / "cash book report.txt"));

  // The log writes the event and property names in lower case but keeps the quoted text exactly as
  // written.
  EXPECT_THAT(enginetest::readFile(log),
              HasSubstr("04/01/2000 line 2: reset weather.filename = '" + mixed.string() + "'\n"));
  EXPECT_THAT(enginetest::readFile(log),
              HasSubstr("06/01/2000 line 3: report filename = 'Cash Book Report.TXT'\n"));
}

}  // namespace
}  // namespace vdn
