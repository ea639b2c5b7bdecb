// Documents with bad init values and odd inputs, run through the built vdncmd32: each run either
// does what the document says or ends with a message naming the component, the value and what
// is wrong, and the first entry of its error log is the true cause.
#include "components/translator/tests/ostranstestdoc.h"
#include "core/codepage.h"
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vdn::runtest::kBin;
using vdn::runtest::kLogs;
using vdn::runtest::RunOptions;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;
namespace pt = vdn::paddocktest;
namespace ot = vdn::ostranstest;

const std::string kExamples = VDN_EXAMPLES;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every occurrence of `from` replaced; a document change that finds nothing to change is a
// broken case, so the caller checks the count.
int replaceAll(std::string& text, const std::string& from, const std::string& to) {
  int n = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
    ++n;
  }
  return n;
}

// The first entry of an error log: its heading line and its text up to the blank line after it.
std::string firstEntry(const std::string& log) {
  const std::size_t end = log.find("\n\n");
  return end == std::string::npos ? log : log.substr(0, end);
}

int entryCount(const std::string& log) {
  static const std::regex heading(R"((^|\n)(\S+) (Fatal error|Error) from )");
  return static_cast<int>(
      std::distance(std::sregex_iterator(log.begin(), log.end(), heading), std::sregex_iterator()));
}

// The first column of a query's first row in an SQLite file; "" when there is none.
std::string textOf(const std::string& db, const std::string& sql) {
  sqlite3* h = nullptr;
  std::string v;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return v;
}

// Two paddock layers, a pasture wanting water from both and a soil of both.
pt::PaddockSpec paddock() {
  pt::PaddockSpec p;
  p.paddockInits = pt::scalar("allocator", "integer4", "1") +
                   pt::scalar("area", "double", "2.5", "ha") +
                   pt::scalar("slope", "double", "8.3", "deg");
  p.pastureInits = pt::pastureInits({{"green", "0.6", "0.5", "0.5", "2", {"5", "5"}, {"1", "1"}}},
                                    {"100", "100"}) +
                   pt::array("water_params", "double", {"0", "0"});
  p.soilInits = pt::soilInits(pt::SoilForm::records);
  return p;
}

struct Change {
  std::string from, to;
};

// A case: the document (a base and the changes made to it), the fragment the first error-log
// entry holds ("" for an error log with no entry) and the program's exit status.
struct Case {
  const char* what;
  // "cashbook", "farm", "silo", "paddock", "translator", "clock"; "xml": the clock document
  // saved as clock.xml; "missing": a document path with no file
  const char* base;
  std::vector<Change> changes;
  std::string firstError;
  int status;
  std::string said = "";    // a fragment of the program's output, when it matters
  std::string query = "";   // a query on the outputs database ...
  std::string stored = "";  // ... and the text it must give
};

class BadInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vdnbad_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tag_ = "b" + std::to_string(::getpid()) + "_";
  }
  void TearDown() override {
    fs::remove_all(dir_);
    for (const auto& e : fs::directory_iterator(kLogs))
      if (e.path().filename().string().rfind(tag_, 0) == 0) fs::remove(e.path());
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::string baseDocument(const std::string& base) {
    if (base == "cashbook") {
      std::string doc = slurp(kExamples + "/cashbook.sdml");
      replaceAll(doc, "cashbook_monthly.db", path("cashbook.db"));
      replaceAll(doc, "'cashbook_report.txt'", "'" + path("report.txt") + "'");
      return doc;
    }
    if (base == "farm") {
      std::string doc = slurp(kExamples + "/farm.sdml");
      replaceAll(doc, "weather/farm.met", path("farm.met"));
      replaceAll(doc, "farm_daily.db", path("daily.db"));
      replaceAll(doc, "farm_monthly.db", path("monthly.db"));
      fs::copy_file(kExamples + "/weather/farm.met", path("farm.met"),
                    fs::copy_options::overwrite_existing);
      return doc;
    }
    if (base == "silo") {
      // A weather file with a bad number in the line of 15 March.
      std::string doc = slurp(kExamples + "/farm_silo.sdml");
      replaceAll(doc, "weather/farm_silo.txt", path("farm_silo.txt"));
      replaceAll(doc, "farm_silo_daily.db", path("daily.db"));
      replaceAll(doc, "farm_silo_monthly.db", path("monthly.db"));
      std::string met = slurp(kExamples + "/weather/farm_silo.txt");
      EXPECT_EQ(replaceAll(met, "15/03/2000  28.3", "15/03/2000  2x.3"), 1);
      std::ofstream(path("farm_silo.txt"), std::ios::binary) << met;
      return doc;
    }
    if (base == "paddock")
      return pt::document({paddock()}, {{"paddock.area", "area"}, {"paddock.slope", "slope"}},
                          path("out.db"));
    if (base == "clock" || base == "xml")
      return "<?xml version=\"1.0\"?>\n<simulation name=\"Clock\"><sdmlversion>1.0</sdmlversion>" +
             pt::component("component", "clock", "time server", "Horolan.dll",
                           pt::scalar("start", "string", "2000/01/01") +
                               pt::scalar("finish", "string", "2000/01/05") +
                               pt::scalar("timestep", "integer4", "1") +
                               pt::scalar("timeunit", "string", "day")) +
             pt::component("component", "sequencer", "sequencer", "sequencer.dll",
                           ot::sequence({"clock.update_time"})) +
             "</simulation>\n";
    if (base == "translator")
      return ot::paddockDocument(true, "2000/01/03", {{"paddock.cover_green", "green"}});
    ADD_FAILURE() << "no base document " << base;
    return {};
  }

  // Writes the case's document and runs it; the result, the error log and the outputs.
  RunResult run(const Case& c, std::string& errors) {
    RunOptions opt;
    opt.seconds = 60;
    if (std::string(c.base) == "missing") {  // a document that is not there, by its full path
      errors.clear();
      return runProgram("'" + path(tag_ + "missing.sdml") + "'", opt);
    }
    std::string doc = baseDocument(c.base);
    replaceAll(doc, "@DB@", path("out.db"));
    for (const Change& ch : c.changes)
      EXPECT_GT(replaceAll(doc, ch.from, ch.to), 0) << c.what << ": no " << ch.from;
    const std::string file = path(tag_ + (std::string(c.base) == "xml" ? "clock.xml" : "doc.sdml"));
    std::ofstream(file, std::ios::binary) << doc;
    RunResult r = runProgram("'" + file + "'", opt);
    errors = slurp(fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(file) + "_errors.log"));
    return r;
  }

  fs::path dir_;
  std::string tag_;
};

TEST_F(BadInputs, AreRefusedWithTheTrueCauseFirst) {
  const Case cases[] = {
      // Init values that do not convert: the component's own error, and nothing after it.
      {"init_cash too large for a double",
       "cashbook",
       {{"<val>25000</val>", "<val>1e309</val>"}},
       "Fatal error from cashbook:\n[cashbook] Cannot create <init name=\"init_cash\"",
       1},
      {"elevation not a number",
       "farm",
       {{"<val>430</val>", "<val>high</val>"}},
       "Fatal error from weather:\n[weather] Cannot create <init name=\"elevation\"",
       1},
      {"a discount of -500 %",
       "cashbook",
       {{"<val>0.07</val>", "<val>-5</val>"}},
       "Fatal error from cashbook:\n[cashbook] Cashbook: discount -5 is not a discount rate",
       1},
      {"an output alias of 100,000 characters",
       "paddock",
       {{"<val>area<", "<val>" + std::string(100000, 'a') + "<"}},
       "Fatal error from daily:\n[daily] Invalid output variable \"paddock.area\": its alias is "
       "100000 characters long; the outputs database holds at most 255",
       1},
      {"a paddock without a soil",
       "paddock",
       {{"<component name=\"soil\" active=\"T\"", "<component name=\"soil\" active=\"F\""}},
       "2000/01/01 Error from paddock:\n[paddock] Paddock: no soil gives this paddock sat, dul, "
       "ll15, so its plants get no water from it for the whole run",
       0},
      // The documents the other cases change run as they are.
      {"a good paddock", "paddock", {}, "", 0},
      {"a good translator", "translator", {}, "", 0},
      // Paddock values outside their meaning.
      {"negative area",
       "paddock",
       {{"<val>2.5</val>", "<val>-2.5</val>"}},
       "Fatal error from paddock:\n[paddock] Paddock: area -2.5 ha is not an area",
       1},
      {"zero area", "paddock", {{"<val>2.5</val>", "<val>0</val>"}}, "Paddock: area 0 ha", 1},
      {"area not a number",
       "paddock",
       {{"<val>2.5</val>", "<val>nan</val>"}},
       "Paddock: area nan ha",
       1},
      {"slope 999", "paddock", {{"<val>8.3</val>", "<val>999</val>"}}, "Paddock: slope 999 deg", 1},
      {"allocator 99",
       "paddock",
       {{"allocator\" kind=\"integer4\"><val>1<", "allocator\" kind=\"integer4\"><val>99<"}},
       "Paddock: allocator 99 is no water uptake model",
       1},
      {"allocator -1",
       "paddock",
       {{"allocator\" kind=\"integer4\"><val>1<", "allocator\" kind=\"integer4\"><val>-1<"}},
       "Paddock: allocator -1 is no water uptake model",
       1},
      // Numbers that are not finite from a child component.
      {"a pasture's rld nan",
       "paddock",
       {{"unit=\"mm/mm^3\"><val>1<", "unit=\"mm/mm^3\"><val>nan<"}},
       "2000/01/01 Fatal error from paddock:\n[paddock] paddock: the value "
       "water_info[1].layer[1].rld = nan sent by paddock.pasture is not a finite number",
       1},
      {"a pasture's rld inf",
       "paddock",
       {{"unit=\"mm/mm^3\"><val>1<", "unit=\"mm/mm^3\"><val>inf<"}},
       "rld = inf sent by paddock.pasture is not a finite number",
       1},
      {"a translated plant's sw_demand nan",
       "translator",
       {{"\"sw_demand\" kind=\"single\"><val>2<", "\"sw_demand\" kind=\"single\"><val>nan<"}},
       "Fatal error from paddock.trans:\n[paddock.trans] paddock.trans: the value "
       "paddock.trans.plant.sw_demand = nan sent by paddock.trans.plant is not a finite number",
       1},
      // Layer arrays of the translator's children that do not fit the soil's two layers.
      {"a plant's kl of one layer",
       "translator",
       {{"\"kl\" kind=\"single\" array=\"T\"><val>0.1</val><val>0.1</val>",
         "\"kl\" kind=\"single\" array=\"T\"><val>0.1</val>"}},
       "Fatal error from paddock.trans:\n[paddock.trans] Translator: paddock.trans.plant.kl has 1 "
       "layer(s) but the soil profile has 2",
       1},
      {"a plant's kl of no layer",
       "translator",
       {{"\"kl\" kind=\"single\" array=\"T\"><val>0.1</val><val>0.1</val>",
         "\"kl\" kind=\"single\" array=\"T\">"}},
       "Translator: paddock.trans.plant.kl has 0 layer(s) but the soil profile has 2",
       1},
      {"a soil's empty dul",
       "translator",
       {{"\"dul\" kind=\"single\" array=\"T\"><val>0.3</val><val>0.3</val>",
         "\"dul\" kind=\"single\" array=\"T\">"}},
       "Fatal error from paddock:\n[paddock] Paddock: dul from component 8 has 0 layer(s) but "
       "the soil profile has 2",
       1},
      {"a type_ddml that does not parse",
       "translator",
       {{"<val>clover</val></init>",
         "<val>clover</val></init><init name=\"variable_map\" array=\"T\">" +
             ot::mapEntry("m", "<type kind=\"double\"", "met.radn") + "</init>"}},
       "Fatal error from paddock.trans:\n[paddock.trans] Translator: the type_ddml of "
       "variable_map element 1 (m) does not parse as a type",
       1},
      // The clock and the command line.
      {"a step past every date",
       "clock",
       {{"\"timestep\" kind=\"integer4\"><val>1<",
         "\"timestep\" kind=\"integer4\"><val>2147483647<"}},
       "Fatal error from clock:\n[clock] Horolan: The time step of 2147483647 day(s) passes the "
       "finish 05/01/2000",
       1},
      {"a start after the finish",
       "clock",
       {{"<val>2000/01/01</val>", "<val>2000/01/09</val>"}},
       "Fatal error from clock:\n[clock] Horolan: The start 09/01/2000 is after the finish "
       "05/01/2000: there is nothing to simulate",
       1},
      {"a bad weather line in March",
       "silo",
       {},
       "Fatal error from weather:\n[weather] Error in the weather of 15 Mar 2000 (read ahead when "
       "the weather date was set to 1 Jan 2000)",
       1},
      {"a document that is no simulation by its name",
       "xml",
       {},
       "",
       1,
       "clock.xml is neither a simulation (a .sdml file) nor a batch list (a .s file)"},
      {"a missing document by its full path", "missing", {}, "", 1, "missing.sdml file!"},
      {"windows-1252 text",
       "paddock",
       {{"\"title\" kind=\"string\"><val>paddock<", "\"title\" kind=\"string\"><val>caf\xe9<"}},
       "",
       0,
       "is not UTF-8 text; it is read as windows-1252 text",
       "SELECT sim_name FROM Simulation",
       "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    const RunResult r = run(c, errors);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, c.status) << r.out;
    if (c.firstError.empty()) {
      EXPECT_EQ(entryCount(errors), 0) << errors;
    } else {
      EXPECT_NE(firstEntry(errors).find(c.firstError), std::string::npos) << errors << r.out;
      // A refused run has one cause: no second error that follows from the first.
      if (c.status != 0) {
        EXPECT_EQ(entryCount(errors), 1) << errors;
      }
    }
    if (!c.said.empty()) {
      EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    }
    if (!c.query.empty()) {
      EXPECT_EQ(textOf(path("out.db"), c.query), c.stored);
    }
    if (std::string(c.base) == "missing") {
      const std::string given = path(tag_ + "missing.sdml");
      EXPECT_NE(r.out.find("Cannot find " + given + "\n"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("No scripts to run in the " + given + " file!"), std::string::npos)
          << r.out;
    }
  }
}

}  // namespace
