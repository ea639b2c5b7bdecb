// Hostile uses of the built vdncmd32, one ctest case each: reports and logs named over other
// files, file-size limits and closed outputs, logs of a user who cannot write the program
// folder, FIFOs and devices in place of files, init values that make nonsense, and zipped
// weather encrypted with the weather-archive password.
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using vdn::runtest::kLogs;
using vdn::runtest::kProgram;
using vdn::runtest::RunOptions;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// One test's folder and the files it made.
struct Scene {
  fs::path dir;     // the documents' folder
  std::string tag;  // in front of every document name, so logs of parallel cases never meet
  std::string args;  // the command line's words
  RunOptions opt;
  std::vector<std::pair<fs::path, std::string>> kept;  // files that must stay as they were
  std::string logDir = kLogs;

  // An example with texts replaced, written into the folder as tag + name.
  std::string example(const std::string& file, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& edits) {
    std::string text = slurp(fs::path(VDN_EXAMPLES) / file);
    for (const auto& [from, to] : edits) replaceOnce(text, from, to);
    const fs::path p = dir / (tag + name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // A file that the run must leave byte for byte.
  fs::path keep(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    kept.emplace_back(p, text);
    return p;
  }
  std::string log(const std::string& doc, const std::string& suffix) const {
    return slurp(fs::path(logDir) / (vdn::TVdnProgram::logNameOf(doc) + suffix));
  }
  std::string db(const std::string& name) const { return (dir / (tag + name)).string(); }
};

// The cash-book example writing its report to `report`, its database in the folder.
std::string cashbook(Scene& s, const std::string& name, const std::string& report) {
  return s.example("cashbook.sdml", name,
                   {{"'cashbook_report.txt'", "'" + report + "'"},
                    {"<val>cashbook_monthly.db</val>", "<val>" + s.db(name + ".db") + "</val>"}});
}

// The manager example logging to `logfile`.
std::string manager(Scene& s, const std::string& name, const std::string& logfile) {
  return s.example("manager.sdml", name,
                   {{R"(<init name="logfile" kind="string"><val></val></init>)",
                     R"(<init name="logfile" kind="string"><val>)" + logfile + "</val></init>"},
                    {"<val>manager_daily.db</val>", "<val>" + s.db(name + ".db") + "</val>"}});
}

std::string clock(Scene& s, const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  return s.example("clock.sdml", name, edits);
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A zip archive of one member encrypted with the password, as weather data are delivered.
void makeEncryptedZip(const std::string& path, const std::string& member, const std::string& text,
                      const std::string& password) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
  const zip_int64_t i = zip_file_add(z, member.c_str(), src, 0);
  ASSERT_GE(i, 0);
  ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(i), ZIP_EM_AES_256,
                                    password.c_str()),
            0);
  ASSERT_EQ(zip_close(z), 0);
}

struct Case {
  std::string name;
  std::function<void(Scene&)> setup;  // makes the files and the command line
  bool succeeds;
  std::vector<std::string> says;  // in the output or the logs
  std::function<void(Scene&, const RunResult&)> check;
};

// Named by its name alone in the test list.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kElement =
    R"(<field name="event" kind="string"><val>clock.update_time</val></field>)";

// A daily database grows past a limit of 64 KiB or 100 KiB in ten years.
void longDailyRun(Scene& s, const std::string& limitBlocks) {
  const std::string doc = s.example(
      "output.sdml", "limit.sdml",
      {{"<val>2000/03/31</val>", "<val>2009/12/31</val>"},
       {"<val>output_daily.db</val>", "<val>" + s.db("daily.db") + "</val>"},
       {"<val>output_monthly.db</val>", "<val>" + s.db("monthly.db") + "</val>"}});
  // The limit as a shell sets it, so the program meets it as a user's does.
  s.opt.environment = "ulimit -f " + limitBlocks + ";";
  s.args = quoted(doc);
}

// No temporary file of a run in the folder: databases' journals, temporaries of reports.
void noTemporaries(const Scene& s) {
  for (const auto& e : fs::directory_iterator(s.dir)) {
    const std::string leaf = e.path().filename().string();
    EXPECT_EQ(leaf.find(".vdn-"), std::string::npos) << leaf;
    EXPECT_EQ(leaf.find("-journal"), std::string::npos) << leaf;
    EXPECT_FALSE(leaf.size() > 7 && leaf[leaf.size() - 7] == '.' &&
                 leaf.find(".db.") != std::string::npos)
        << leaf;
  }
}

std::vector<Case> cases() {
  std::vector<Case> all;
  // -- reports and logs over other files ------------------------------------------------------
  all.push_back({"ReportOverAnotherDocument",
                 [](Scene& s) {
                   s.keep("other.sdml", slurp(fs::path(VDN_EXAMPLES) / "farm.sdml"));
                   s.args = quoted(cashbook(s, "gm.sdml", "other.sdml"));
                 },
                 false,
                 {"cannot write the report to other.sdml",
                  "is not a cash-book report an earlier run wrote"},
                 {}});
  all.push_back(
      {"ReportOverTheWeatherFileBeingRead",
       [](Scene& s) {
         s.keep("farm.met", slurp(fs::path(VDN_EXAMPLES) / "weather" / "farm.met"));
         // The weather component reads farm.met beside the document while the report is due.
         std::string weather = slurp(fs::path(VDN_EXAMPLES) / "farm.sdml");
         weather = weather.substr(weather.find(R"(<component name="weather")"));
         weather = weather.substr(0, weather.find("</component>") + 12);
         replaceOnce(weather, "weather/farm.met", (s.dir / "farm.met").string());
         s.args = quoted(s.example(
             "cashbook.sdml", "met.sdml",
             {{"'cashbook_report.txt'", "'farm.met'"},
              {"<val>cashbook_monthly.db</val>", "<val>" + s.db("met.db") + "</val>"},
              {R"(<component name="farmer")", weather + "\n  <component name=\"farmer\""}}));
       },
       false,
       {"cannot write the report to farm.met", "not a cash-book report an earlier run wrote"},
       {}});
  all.push_back({"ReportOverAUsersFile",
                 [](Scene& s) {
                   s.keep("notes.txt", "Period\tmy own notes\r\n");
                   s.args = quoted(cashbook(s, "notes.sdml", "notes.txt"));
                 },
                 false,
                 {"cannot write the report to notes.txt"},
                 {}});
  all.push_back({"ReportOfAnEarlierRunIsReplaced",
                 [](Scene& s) {
                   const std::string doc = cashbook(s, "again.sdml", "gm.txt");
                   RunResult first = runProgram(quoted(doc));
                   ASSERT_EQ(first.exitCode, 0) << first.out;
                   // What the earlier run wrote, with a line of its own added to see it go.
                   std::ofstream(s.dir / "gm.txt", std::ios::app) << "added\r\n";
                   s.args = quoted(doc);
                 },
                 true,
                 {" completed: "},
                 [](Scene& s, const RunResult&) {
                   const std::string report = slurp(s.dir / "gm.txt");
                   EXPECT_EQ(report.rfind("Period\t\t07/05", 0), 0u) << report;
                   EXPECT_NE(report.find("GROSS MARGIN"), std::string::npos);
                   EXPECT_EQ(report.find("added"), std::string::npos);
                 }});
  all.push_back({"LogOverAnotherDocument",
                 [](Scene& s) {
                   s.keep("other.sdml", slurp(fs::path(VDN_EXAMPLES) / "farm.sdml"));
                   s.args = quoted(manager(s, "log.sdml", "other.sdml"));
                 },
                 false,
                 {"cannot write the management log file other.sdml",
                  "is not a management log an earlier run wrote"},
                 {}});
  all.push_back({"LogOfAnEarlierRunIsReplaced",
                 [](Scene& s) {
                   const std::string doc = manager(s, "relog.sdml", "mgr.log");
                   RunResult first = runProgram(quoted(doc));
                   ASSERT_EQ(first.exitCode, 0) << first.out;
                   std::ofstream(s.dir / "mgr.log", std::ios::app) << "added\n";
                   s.args = quoted(doc);
                 },
                 true,
                 {" completed: "},
                 [](Scene& s, const RunResult&) {
                   const std::string log = slurp(s.dir / "mgr.log");
                   EXPECT_EQ(log.rfind("Management log", 0), 0u) << log;
                   EXPECT_EQ(log.find("added"), std::string::npos) << log;
                 }});
  // -- limits and closed outputs ---------------------------------------------------------------
  for (const char* blocks : {"128", "200"}) {
    all.push_back({std::string("FileSizeLimitOf") + blocks + "Blocks",
                   [blocks](Scene& s) { longDailyRun(s, blocks); },
                   false,
                   {"terminated because of a fatal error", "daily.db"},
                   [](Scene& s, const RunResult& r) {
                     EXPECT_LT(r.exitCode, 128) << "ended by a signal";
                     EXPECT_EQ(s.log(s.dir / (s.tag + "limit.sdml"), ".log").find(" completed"),
                               std::string::npos);
                     noTemporaries(s);
                   }});
  }
  all.push_back(
      {"ClosedStandardOutput",
       [](Scene& s) {
         const std::string doc = s.example(
             "output.sdml", "pipe.sdml",
             {{"<val>output_daily.db</val>", "<val>" + s.db("daily.db") + "</val>"},
              {"<val>output_monthly.db</val>", "<val>" + s.db("monthly.db") + "</val>"}});
         // The program's status is kept by the shell; head takes 20 bytes and leaves.
         const fs::path script = s.dir / "pipe.sh";
         std::ofstream(script) << "( \"$1\" -v \"$2\" 2>\"$3\"; echo $? >\"$4\" ) | head -c 20 "
                                  ">/dev/null\n";
         s.opt.program = "/bin/sh";
         s.args = quoted(script.string()) + " " + quoted(kProgram) + " " + quoted(doc) + " " +
                  quoted((s.dir / "stderr.txt").string()) + " " +
                  quoted((s.dir / "status.txt").string());
       },
       true,
       {},
       [](Scene& s, const RunResult&) {
         EXPECT_EQ(slurp(s.dir / "status.txt"), "1\n");
         EXPECT_NE(slurp(s.dir / "stderr.txt").find("standard output was closed"),
                   std::string::npos);
         const std::string log = s.log(s.dir / (s.tag + "pipe.sdml"), ".log");
         EXPECT_NE(log.find(" completed: "), std::string::npos) << log;
         EXPECT_NE(log.find("progress lines were dropped"), std::string::npos) << log;
         EXPECT_TRUE(fs::exists(s.db("daily.db")));
         noTemporaries(s);
       }});
  // -- where the logs go ----------------------------------------------------------------------
  all.push_back({"LogsGoToTheResultsFolder",
                 [](Scene& s) {
                   const std::string doc = clock(s, "where.sdml");
                   // From a folder no one may write, with a program folder it may not either.
                   fs::create_directories(s.dir / "ro");
                   fs::permissions(s.dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                                     fs::perms::group_read | fs::perms::others_read |
                                                     fs::perms::group_exec | fs::perms::others_exec);
                   s.opt.environment = "cd '" + (s.dir / "ro").string() + "' &&";
                   s.args = quoted(doc);
                 },
                 true,
                 {" completed: "},
                 [](Scene& s, const RunResult&) {
                   const std::string leaf = s.tag + "where.sdml";
                   EXPECT_TRUE(fs::exists(fs::path(kLogs) / (leaf + ".log")));
                   EXPECT_TRUE(fs::exists(fs::path(kLogs) / (leaf + "_errors.log")));
                   EXPECT_FALSE(fs::exists(fs::path(VDN_BIN_DIR) / (leaf + ".log")));
                   EXPECT_TRUE(fs::is_empty(s.dir / "ro"));
                 }});
  all.push_back(
      {"LogsOfAUserWhoCannotWriteTheProgramFolder",
       [](Scene& s) {
         passwd* nobody = ::getpwnam("nobody");
         if (::geteuid() != 0 || !nobody || ::access("/usr/bin/setpriv", X_OK) != 0)
           GTEST_SKIP() << "needs root and a user nobody to run as another user";
         // The user's own results folder, below a temporary folder every user may write.
         s.logDir = "/tmp/verdane-results-" + std::to_string(nobody->pw_uid) + "/";
         fs::permissions(s.dir, fs::perms::all);
         const std::string doc = clock(s, "nobody.sdml");
         fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read |
                                  fs::perms::others_read);
         s.opt.environment = "cd / && TMPDIR=/tmp";
         s.opt.program = "/usr/bin/setpriv";
         s.args = "--reuid=" + std::to_string(nobody->pw_uid) +
                  " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups " +
                  quoted(kProgram) + " " + quoted(doc);
       },
       true,
       {" completed: "},
       [](Scene& s, const RunResult&) {
         const std::string leaf = s.tag + "nobody.sdml";
         EXPECT_FALSE(fs::exists(fs::path(VDN_BIN_DIR) / (leaf + ".log")));
         std::error_code ec;
         fs::remove(fs::path(s.logDir) / (leaf + ".log"), ec);
         fs::remove(fs::path(s.logDir) / (leaf + "_errors.log"), ec);
       }});
  // -- FIFOs and devices ----------------------------------------------------------------------
  all.push_back({"AFifoInPlaceOfTheRunLog",
                 [](Scene& s) {
                   const std::string doc = clock(s, "fifo.sdml");
                   const fs::path fifo = fs::path(kLogs) / (s.tag + "fifo.sdml.log");
                   ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                   s.opt.seconds = 30;
                   s.args = quoted(doc);
                 },
                 true,
                 {"is named " , "is a FIFO"},
                 [](Scene& s, const RunResult&) {
                   EXPECT_NE(s.log(s.tag + "fifo.sdml_2", ".log").find(" completed: "),
                             std::string::npos);
                 }});
  all.push_back({"AFifoInPlaceOfTheDocument",
                 [](Scene& s) {
                   const fs::path fifo = s.dir / (s.tag + "fifodoc.sdml");
                   ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                   s.opt.seconds = 30;
                   s.args = quoted(fifo.string());
                 },
                 false,
                 {"could not be started: it is a FIFO"},
                 {}});
  all.push_back({"AFifoInABatchList",
                 [](Scene& s) {
                   const fs::path fifo = s.dir / (s.tag + "inlist.sdml");
                   ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                   const std::string doc = clock(s, "after.sdml");
                   const fs::path list = s.dir / (s.tag + "list.s");
                   std::ofstream(list) << fifo.string() << "\n" << doc << "\n";
                   s.opt.seconds = 30;
                   s.args = quoted(list.string());
                 },
                 false,
                 {"could not be started: it is a FIFO", "after.sdml completed: "},
                 {}});
  all.push_back({"ADocumentLinkedToADevice",
                 [](Scene& s) {
                   const fs::path link = s.dir / (s.tag + "zero.sdml");
                   fs::create_symlink("/dev/zero", link);
                   s.opt.seconds = 30;
                   s.args = quoted(link.string());
                 },
                 false,
                 {"could not be started: it is a device"},
                 {}});
  all.push_back({"AFolderNamedAsADocument",
                 [](Scene& s) {
                   fs::create_directory(s.dir / (s.tag + "folder.sdml"));
                   s.args = quoted((s.dir / (s.tag + "folder.sdml")).string());
                 },
                 false,
                 {"is a folder"},
                 {}});
  all.push_back({"AUtf16Document",
                 [](Scene& s) {
                   const std::string text = slurp(fs::path(VDN_EXAMPLES) / "clock.sdml");
                   std::string wide = "\xff\xfe";
                   for (char c : text) wide += std::string{c, '\0'};
                   const fs::path p = s.dir / (s.tag + "wide.sdml");
                   std::ofstream(p, std::ios::binary) << wide;
                   s.args = quoted(p.string());
                 },
                 false,
                 {"it is UTF-16 text; save it as UTF-8"},
                 {}});
  all.push_back({"ABatchListInABatchList",
                 [](Scene& s) {
                   const fs::path inner = s.dir / (s.tag + "inner.s");
                   std::ofstream(inner) << clock(s, "in.sdml") << "\n";
                   const fs::path outer = s.dir / (s.tag + "outer.s");
                   std::ofstream(outer) << inner.string() << "\n";
                   s.args = quoted(outer.string());
                 },
                 false,
                 {"is a batch list itself"},
                 {}});
  all.push_back({"AnInterruptDoesNotWaitForALongPoll",
                 [](Scene& s) {
                   const std::string doc = s.example(
                       "output.sdml", "long.sdml",
                       {{"<val>2000/03/31</val>", "<val>9000/12/31</val>"},
                        {"<val>output_daily.db</val>", "<val>" + s.db("daily.db") + "</val>"},
                        {"<val>output_monthly.db</val>", "<val>" + s.db("monthly.db") + "</val>"}});
                   // Polled twice a minute: the interrupt must wake the poll, not wait for it.
                   s.opt.environment = "VDN_RUNNER_POLL_MS=30000";
                   s.opt.sendSignals = {SIGHUP};
                   s.opt.signalAfterOutput = "Using native code engine";
                   s.opt.signalAfterMs = 1500;
                   s.opt.seconds = 25;
                   s.args = quoted(doc);
                 },
                 false,
                 {"was interrupted"},
                 {}});
  // -- init values that make nonsense ---------------------------------------------------------
  struct Value {
    const char* name;
    const char* example;
    std::string from, to;
    std::string says;
  };
  const Value values[] = {
      {"InitCashNan", "cashbook.sdml", "<val>25000</val>", "<val>nan</val>",
       "init_cash must be a finite amount, not nan"},
      {"InitCashMinusInf", "cashbook.sdml", "<val>25000</val>", "<val>-inf</val>",
       "init_cash must be a finite amount, not -inf"},
      {"ReportPeriodHuge", "cashbook.sdml",
       R"(<init name="report_period" kind="integer4"><val>3</val>)",
       R"(<init name="report_period" kind="integer4"><val>1000000000</val>)",
       "report_period must lie in 1..9999 months, not 1000000000"},
      {"EmptyEventName", "clock.sdml", kElement,
       kElement + R"(</element><element><field name="event" kind="string"><val> </val></field>)",
       "element 2 of the sequence has an empty event name"},
      {"EventListedTwice", "clock.sdml", kElement,
       kElement + R"(</element><element><field name="event" kind="string"><val>clock.update_time</val></field>)",
       "the event clock.update_time is listed twice"},
      {"ElevationNan", "farm.sdml", "<val>430</val>", "<val>nan</val>",
       "elevation nan m is not a height"},
      {"ElevationHuge", "farm.sdml", "<val>430</val>", "<val>1e39</val>",
       "elevation 1e+39 m is not a height"},
      {"WindNegative", "farm.sdml", "<val>2.5</val>", "<val>-1e308</val>",
       "wind -1e+308 m/s is not an average wind speed"},
      {"DecplacesNegative", "output.sdml", R"("decplaces" kind="integer4"><val>0</val>)",
       R"("decplaces" kind="integer4"><val>-5</val>)", "decplaces -5 is not 0 to 15"},
      {"DecplacesHuge", "output.sdml", R"("decplaces" kind="integer4"><val>0</val>)",
       R"("decplaces" kind="integer4"><val>1000000</val>)", "decplaces 1000000 is not 0 to 15"},
      {"LogSetMaybe", "manager.sdml", R"(kind="boolean"><val>false</val>)",
       R"(kind="boolean"><val>maybe</val>)", "log_set must be true or false, not \"maybe\""},
      {"TitleTooLong", "output.sdml", R"(<init name="title" kind="string"><val>)",
       R"(<init name="title" kind="string"><val>)" + std::string(300, 't'),
       "title is 3"},
      {"RunIdABoolean", "output.sdml", R"(<init name="runid" kind="integer4"><val>1</val>)",
       R"(<init name="runid" kind="boolean"><val>true</val>)",
       "runid must be a whole number, not the boolean"},
      {"RulesAsAScalar", "manager.sdml", R"(<init name="rules" kind="string" array="T">)",
       R"(<init name="rules" kind="string"><val>sow</val></init><init name="unused" kind="string" array="T">)",
       "rules must be a list of script lines"},
  };
  // -- zipped weather encrypted with the weather-archive password -----------------------------
  struct Locked {
    const char* name;
    const char* setting;  // VDN_WEATHER_ARCHIVE_PASSWORD
    bool succeeds;
    std::vector<std::string> says;
  };
  const Locked locked[] = {
      {"ZippedWeatherWithTheArchivePassword", "farm-key 7", true, {}},
      {"ZippedWeatherWithAnotherPassword", "not the key", false,
       {"is encrypted and the password given does not open it", "VDN_WEATHER_ARCHIVE_PASSWORD"}},
  };
  for (const Locked& l : locked) {
    all.push_back({l.name,
                   [l](Scene& s) {
                     const std::string zip = s.db("farm_silo.zip");
                     makeEncryptedZip(zip, "farm_silo.txt",
                                      slurp(fs::path(VDN_EXAMPLES) / "weather" / "farm_silo.txt"),
                                      "farm-key 7");
                     const std::string doc = s.example(
                         "farm_silo.sdml", "silo.sdml",
                         {{"<val>weather/farm_silo.txt</val>", "<val>" + zip + "</val>"},
                          {"<val>farm_silo_daily.db</val>", "<val>" + s.db("daily.db") + "</val>"},
                          {"<val>farm_silo_monthly.db</val>",
                           "<val>" + s.db("monthly.db") + "</val>"}});
                     s.opt.environment =
                         std::string("VDN_WEATHER_ARCHIVE_PASSWORD='") + l.setting + "'";
                     s.args = quoted(doc);
                   },
                   l.succeeds,
                   l.says,
                   [l](Scene& s, const RunResult& r) {
                     // The extracted copy goes with the run; the password is never shown.
                     EXPECT_FALSE(fs::exists(s.dir / "farm_silo.txt"));
                     EXPECT_EQ(r.out.find("farm-key"), std::string::npos) << r.out;
                     if (l.succeeds) {
                       EXPECT_TRUE(fs::exists(s.db("daily.db")));
                     }
                   }});
  }
  for (const Value& v : values) {
    all.push_back({v.name,
                   [v](Scene& s) {
                     std::string text = slurp(fs::path(VDN_EXAMPLES) / v.example);
                     replaceOnce(text, v.from, v.to);
                     // Databases and weather in the test's folder.
                     for (const char* db : {"cashbook_monthly.db", "output_daily.db",
                                            "output_monthly.db", "manager_daily.db",
                                            "farm_daily.db", "farm_monthly.db"}) {
                       const std::string bare = std::string("<val>") + db + "</val>";
                       if (text.find(bare) != std::string::npos)
                         replaceOnce(text, bare, "<val>" + s.db(db) + "</val>");
                     }
                     if (text.find("weather/farm.met") != std::string::npos)
                       replaceOnce(text, "weather/farm.met",
                                   std::string(VDN_EXAMPLES) + "/weather/farm.met");
                     const fs::path p = s.dir / (s.tag + v.name + ".sdml");
                     std::ofstream(p, std::ios::binary) << text;
                     s.args = quoted(p.string());
                   },
                   false,
                   {v.says},
                   {}});
  }
  return all;
}

class HostileRun : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vdnhostile_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    // Lower case: the management rules hand file names on so.
    const std::string low = lower(tmpl);
    if (low != tmpl) fs::rename(tmpl, low);
    scene_.dir = fs::canonical(low);
    scene_.tag = lower("h" + std::to_string(::getpid()) + "_" + GetParam().name + "_");
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(scene_.dir / "ro", fs::perms::owner_all, ec);
    fs::remove_all(scene_.dir, ec);
    for (const auto& e : fs::directory_iterator(kLogs, ec))
      if (e.path().filename().string().rfind(scene_.tag, 0) == 0) fs::remove(e.path(), ec);
  }
  Scene scene_;
};

TEST_P(HostileRun, EndsAsItShould) {
  const Case& c = GetParam();
  c.setup(scene_);
  if (IsSkipped() || HasFatalFailure()) return;
  const RunResult r = runProgram(scene_.args, scene_.opt);
  ASSERT_FALSE(r.timedOut);
  if (c.succeeds)
    EXPECT_EQ(r.exitCode, 0) << r.out;
  else
    EXPECT_NE(r.exitCode, 0) << r.out;
  // What the program said, with its logs (a document's name is the last word).
  std::string said = r.out;
  for (const auto& e : fs::directory_iterator(scene_.logDir))
    if (e.path().filename().string().rfind(scene_.tag, 0) == 0 && e.is_regular_file())
      said += slurp(e.path());
  for (const std::string& text : c.says) EXPECT_NE(said.find(text), std::string::npos) << text
                                                                                      << "\n" << said;
  for (const auto& [path, text] : scene_.kept) EXPECT_EQ(slurp(path), text) << path;
  if (c.check) c.check(scene_, r);
}

INSTANTIATE_TEST_SUITE_P(Runs, HostileRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
