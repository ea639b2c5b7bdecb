// Hostile management scripts run through the built vdncmd32, each in a copy of
// examples/manager.sdml with other rules: every failure names its script line, ends the run
// with a failed status and keeps the rows of the days before it; a run that nothing but an
// interrupt can end ends at the first interrupt, keeping its rows and its end date.
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vdn::runtest::kBin;
using vdn::runtest::kLogs;
using vdn::runtest::RunOptions;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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

// One query's single number; 0 when the database or its table is not there.
long long scalar(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  long long v = 0;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return v;
}

// A hostile script: the example's rules replaced by these lines after two that declare what the
// example's outputs read (so the case's own lines are numbered from 3).
struct Hostile {
  const char* what;
  std::vector<std::string> rules;
  const char* message;  // a fragment of the error log, its line included
  int exitCode;
  long long rows;                // rows kept in the outputs database
  bool raw = false;              // rules already XML text, entities and all
  const char* absent = nullptr;  // must not be in the error log
};

// Named by its words, run together, in the test list.
std::string caseName(const char* what) {
  std::string name;
  bool up = true;
  for (const char* p = what; *p; ++p) {
    if (std::isalnum(static_cast<unsigned char>(*p))) {
      name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
      up = false;
    } else {
      up = true;
    }
  }
  return name;
}

void PrintTo(const Hostile& c, std::ostream* os) { *os << c.what; }

std::vector<Hostile> hostileScripts() {
  // Two hundred times the deepest nesting allowed, and some 800 KB: far more than a message
  // may echo. The chain is scanned once, not once at each of the levels parsed before it is
  // refused, so its length costs little.
  std::string sum = "feeds = 1";
  for (int k = 0; k < 200000; ++k) sum += " + 1";
  return {
      // Loops inside loops share one budget of steps for the day.
      {"nested loops",
       {"ON 15/1/2000 FOR i = 1 TO 100000 {", " FOR j = 1 TO 100000 { feeds = 1 } }"},
       "Error at line 4: loop limit exceeded",
       1,
       14},
      // Failures while a rule is evaluated name its line.
      {"division by zero",
       {"", "ON 15/1/2000 feeds = 7/0"},
       "Error at line 4: Error evaluating \"7/0\" : Division by zero",
       1,
       14},
      {"mod 0",
       {"ON 15/1/2000 {", "  stage = 1", "  feeds = 7 MOD 0 }"},
       "Error at line 5: Error evaluating \"7 mod 0\" : Division by zero",
       1,
       14},
      {"real division by zero",
       {"ON 15/1/2000 level = 1.0/0.0"},
       "Error at line 3: Error evaluating",
       1,
       14},
      {"bad str() format",
       {"DEFINE TEXT t", "ON 15/1/2000 t = str(1, 'q')"},
       "Error at line 4: Error evaluating \"str(1,'q')\" : invalid format",
       1,
       14},
      {"invalid type conversion",
       {"ON 15/1/2000 feeds = 'abc' + 1"},
       "Error at line 3: Error evaluating \"'abc'+1\" : Invalid type conversion",
       1,
       14},
      {"handler recursion",
       {"ON_EVENT h () {", "  h }", "ON 15/1/2000 h"},
       "Error at line 4: recursive call of event handler \"h\"",
       1,
       14},
      {"subroutine without ()",
       {"SUBROUTINE s", "{ feeds = 1 }"},
       "Error at line 3: \"(\" expected and not found",
       1,
       0},
      // A block never closed, and one closed twice.
      {"unclosed block",
       {"IF stage = 0 { feeds = feeds + 1"},
       "Error at line 3: \"}\" expected",
       1,
       0},
      {"extra brace", {"feeds = 1 }", "}"}, "Error at line 3: unexpected \"}\"", 1, 0},
      // Integers do not wrap.
      {"integer overflow",
       {"ON 15/1/2000 stage = 2147483647 + 1"},
       "Error at line 3: Error evaluating \"2147483647+1\" : Integer overflow",
       1,
       14},
      {"too big for an integer",
       {"ON 15/1/2000 stage = 3000000000"},
       "Error at line 3: assignment failed (stage = 3000000000)",
       1,
       14},
      // A text doubling each day: 2 bytes after the first day, past 16 MiB on the 25th.
      {"text too long",
       {"DEFINE TEXT s = 'a'", "s = s & s"},
       "Error at line 4: Error evaluating \"s&s\" : text too long",
       1,
       24},
      // A NUL in a rule makes the document no XML, refused before the run; another control
      // character is refused with its line.
      {"NUL", {"feeds = 1&#0; + 5"}, "Character reference &#0; to a NUL", 1, 0, true},
      {"control character",
       {"feeds = 1&#1; + 5"},
       "Error at line 3: control character 1 in the script text",
       1,
       0,
       true},
      {"raw control character",
       {"", "feeds = 1\x01 + 5"},
       "Error at line 4: control character 1 in the script text",
       1,
       0},
      // Short messages, one line prefix, a lost ELSE, the FROM order message.
      {"huge sum", {"ON 15/1/2000 " + sum}, "nested more than 1000 deep", 1, 0},
      {"if condition",
       {"ON 15/1/2000", "IF stage > { feeds = 1 }"},
       "Error at line 4: error parsing IF condition",
       1,
       0,
       false,
       "Line 3: Error at line"},
      {"lost else", {"feeds = 1", "ELSE stage = 1"}, "Error at line 4: ELSE without IF", 1, 0},
      {"else after a statement",
       {"IF stage = 0 { feeds = 1 }", "", "ELSE stage = 1", "ELSE stage = 2"},
       "Error at line 6: ELSE without IF",
       1,
       0},
      {"FROM out of order",
       {"FROM 1/1/2001 TO 1/1/2000 feeds = 1"},
       "The management script does not parse: Dates given in FROM are out of order",
       1,
       0,
       false,
       "Error at line 3: Dates"},
  };
}

class ManagerRun : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vdnmanrun_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tag_ = "m" + std::to_string(::getpid()) + "_" + caseTag() + "_";
    example_ = slurp(fs::path(VDN_EXAMPLES) / "manager.sdml");
    ASSERT_NE(example_.find("<init name=\"rules\""), std::string::npos);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    for (const auto& e : fs::directory_iterator(kLogs))
      if (e.path().filename().string().rfind(tag_, 0) == 0) fs::remove(e.path());
  }
  // What names this test's files: no folder separator, even for a case of a table.
  virtual std::string caseTag() const {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  // The example with these rule lines (raw: already XML text, entities and all) and its
  // database in the test's folder. Returns the document's path.
  std::string document(const std::string& name, const std::vector<std::string>& rules,
                       const std::string& db, bool raw = false) {
    std::string doc = example_;
    const std::size_t from = doc.find("<init name=\"rules\"");
    const std::size_t to = doc.find("</init>", from) + 7;
    std::string vals;
    for (const auto& l : rules) vals += "<val>" + (raw ? l : xmlEscape(l)) + "</val>";
    doc.replace(from, to - from,
                "<init name=\"rules\" kind=\"string\" array=\"T\">" + vals + "</init>");
    const std::string bare = "<val>manager_daily.db</val>";
    doc.replace(doc.find(bare), bare.size(), "<val>" + db + "</val>");
    const fs::path p = dir_ / (tag_ + name + ".sdml");
    std::ofstream(p, std::ios::binary) << doc;
    return p.string();
  }
  std::string log(const std::string& doc, const std::string& suffix) {
    return slurp(fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(doc) + suffix));
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  std::string tag_;
  std::string example_;
};

class HostileScript : public ManagerRun, public ::testing::WithParamInterface<Hostile> {
 protected:
  std::string caseTag() const override { return caseName(GetParam().what); }
};

// Every failure names its script line, ends the run with a failed status and keeps the rows of
// the days before it.
TEST_P(HostileScript, FailsNamingItsLineAndKeepsEarlierRows) {
  const Hostile& c = GetParam();
  const std::string db = path("case.db");
  std::vector<std::string> rules = {"DEFINE INTEGER stage; feeds; firsts; daysum; i; j",
                                    "DEFINE REAL level"};
  rules.insert(rules.end(), c.rules.begin(), c.rules.end());
  const std::string doc = document("case", rules, db, c.raw);
  RunOptions opt;
  opt.seconds = 60;
  const RunResult r = runProgram("'" + doc + "'", opt);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
  // A document refused before its run says so in the run log.
  const std::string errors = log(doc, "_errors.log") + log(doc, ".log");
  EXPECT_NE(errors.find(c.message), std::string::npos) << errors.substr(0, 2000);
  if (c.absent) {
    EXPECT_EQ(errors.find(c.absent), std::string::npos) << errors.substr(0, 2000);
  }
  // No message echoes a whole long text.
  EXPECT_LT(errors.size(), 5000u);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), c.rows);
  if (c.rows > 0) {
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM SimRun WHERE end_date IS NOT NULL"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostileScript, ::testing::ValuesIn(hostileScripts()),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                           return caseName(info.param.what);
                         });

TEST_F(ManagerRun, AnInterruptEndsEndlessRulesAtOnceKeepingTheRows) {
  // Only the interrupt can end it: the step budget is set far beyond what the run can reach.
  const std::string db = path("int.db");
  const std::string doc =
      document("int",
               {"DEFINE INTEGER stage; feeds; firsts; daysum; i; j", "DEFINE REAL level",
                "ON 15/1/2000 FOR i = 1 TO 100000 {", " FOR j = 1 TO 100000 { feeds = 1 } }"},
               db);
  RunOptions opt;
  opt.environment = "VDN_RULES_MAX_STEPS=1000000000000";
  opt.sendSignals = {SIGTERM};
  // Shown as the run's progress once the run is in the day the loops never finish.
  opt.signalAfterOutput = "15/01/2000";
  opt.signalAfterMs = 300;
  opt.seconds = 60;  // far less than the loops would run
  const RunResult r = runProgram("-v '" + doc + "'", opt);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Interrupted"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Interrupted again"), std::string::npos) << r.out;
  EXPECT_NE(log(doc, ".log").find("The simulation " + doc + " was interrupted"), std::string::npos)
      << log(doc, ".log");
  EXPECT_EQ(log(doc, "_errors.log").find("loop limit"), std::string::npos);
  // The 14 days before and the day the interrupt cut short, with the values as they stood.
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM AttrValues"), 15);
  EXPECT_EQ(scalar(db, "SELECT count(*) FROM SimRun WHERE end_date IS NOT NULL"), 1);
}

}  // namespace
