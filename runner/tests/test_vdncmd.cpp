// End-to-end runs of the built vdncmd32 on hand-written documents and batch lists.
#include "runner/tests/runprogram.h"
#include "runner/vdnprogram.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using vdn::runtest::kBin;
using vdn::runtest::kLogs;
using vdn::runtest::kProgram;
using vdn::runtest::RunOptions;
using vdn::runtest::runProgram;
using vdn::runtest::RunResult;

// Returns the whole file as bytes, or an empty string when the file cannot be opened, so the check
// on the error log further down fails on a missing file as well as an empty one.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a two-component simulation: a clock stepping `step` days from 2000/01/01 to `finish`, and
// a sequencer that calls clock.update_time each step. For example, ("2000/01/05", 1) makes five
// days, the last printed as " 1 05/01/2000". `finish` goes into the text unescaped.
std::string clockDocument(const std::string& finish, int step) {
  return R"(<?xml version="1.0"?>
<simulation name="Clock">
  <sdmlversion>1.0</sdmlversion>
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="start" kind="string"><val>2000/01/01</val></init>
      <init name="finish" kind="string"><val>)" +
         finish + R"(</val></init>
      <init name="timestep" kind="integer4"><val>)" +
         std::to_string(step) + R"(</val></init>
      <init name="timeunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>
  <component name="sequencer" active="T" class="sequencer">
    <executable name="sequencer.dll" version="1"/>
    <initdata><![CDATA[<initsection>
      <init name="sequence" array="T"><element>
        <field name="event" kind="string"><val>clock.update_time</val></field>
        <field name="order" kind="integer4"><val>1</val></field>
      </element></init>
    </initsection>]]></initdata>
  </component>
</simulation>
)";
}

// Scripts in a temp folder with names unique to this process; the logs they make in the
// program folder are removed afterwards.
class VdnCmd : public ::testing::Test {
 protected:
  // mkdtemp creates a fresh folder. The tag joins the process id and the test name so that scripts
  // and the logs they leave in the shared kLogs folder cannot clash across tests or parallel
  // processes.
  void SetUp() override {
    char tmpl[] = "/tmp/vdncmd_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    tag_ = "t" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }
  // Logs take their names from the script names, which write() prefixes with tag_, so the prefix
  // match removes this test's logs and no others. Logs named without the tag are removed by the
  // tests that make them.
  void TearDown() override {
    fs::remove_all(dir_);
    for (const auto& e : fs::directory_iterator(kLogs))
      if (e.path().filename().string().rfind(tag_, 0) == 0) fs::remove(e.path());
  }
  // Binary mode keeps "\r\n" in batch lists exactly as given. The full path is returned for use in
  // commands and lists.
  std::string write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / (tag_ + name);
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Uses the program's own logNameOf, so the expected path follows whatever name the runner
  // derives. The suffix picks the log, for example ".log", "_errors.log" or "_trace.log".
  fs::path logOf(const std::string& scriptPath, const std::string& suffix) {
    return fs::path(kLogs) / (vdn::TVdnProgram::logNameOf(scriptPath) + suffix);
  }
  fs::path dir_;
  std::string tag_;
};

// Collects every number with exactly three decimals followed by " sec", so "12.345 sec" gives
// 12.345. The count of matches serves as the number of timings printed, one per finished script.
std::vector<double> secondsPrinted(const std::string& out) {
  std::vector<double> secs;
  std::regex re(R"(([0-9]+\.[0-9]{3}) sec)");
  for (std::sregex_iterator it(out.begin(), out.end(), re), end; it != end; ++it)
    secs.push_back(std::stod((*it)[1]));
  return secs;
}

// With no arguments the program exits 0 and prints this usage text byte for byte, including its
// CRLF line ends and spelling.
TEST_F(VdnCmd, NoArgumentPrintsTheUsageText) {
  RunResult r = runProgram("");
  EXPECT_EQ(r.exitCode, 0);
  const std::string expected =
      "Useage: vdncmd32 [options] batchOrSDMLfile\r\nWhere [options] are:\r\n\r\n"
      "   -v : to view progress\r\n   -t : to create trace file\r\n"
      "   -T : to create trace file with full msg details (large!)\r\n\r\n"
      "for batch processing use .s extension on a file containing a list of sdml files\r\n"
      "for single SDML file use .sdml extension\r\n";
  EXPECT_EQ(r.out, expected);
}

// -v adds the engine line and progress text. Without -t or -T, only the main log and the error log
// are made; the error log exists even after a clean run.
TEST_F(VdnCmd, SingleDocumentRunsToItsEndWithLogs) {
  std::string doc = write("clock.sdml", clockDocument("2000/01/05", 1));
  RunResult r = runProgram("-v '" + doc + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("Using native code engine"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1 05/01/2000"), std::string::npos) << r.out;  // last date of the run
  EXPECT_EQ(secondsPrinted(r.out).size(), 1u) << r.out;
  std::string log = slurp(logOf(doc, ".log"));
  EXPECT_EQ(log.rfind("Log - ", 0), 0u) << log;
  EXPECT_NE(log.find(doc + " completed: "), std::string::npos) << log;
  EXPECT_NE(log.find("Done - "), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(logOf(doc, "_errors.log")));
  EXPECT_FALSE(fs::exists(logOf(doc, "_trace.log")));  // only with -t or -T
}

// -t and -T both write a trace. The one from -T must be larger for the same three-day run, since
// it carries full message details.
TEST_F(VdnCmd, TraceOptionsWriteTraceFilesFullerWithCapitalT) {
  std::string a = write("a.sdml", clockDocument("2000/01/03", 1));
  std::string b = write("b.sdml", clockDocument("2000/01/03", 1));
  RunResult ra = runProgram("-vt '" + a + "'");
  RunResult rb = runProgram("-T '" + b + "'");
  ASSERT_EQ(ra.exitCode, 0) << ra.out;
  ASSERT_EQ(rb.exitCode, 0) << rb.out;
  // A missing trace counts as size 0, so the expectations below fail instead of file_size
  // throwing.
  auto sa = fs::exists(logOf(a, "_trace.log")) ? fs::file_size(logOf(a, "_trace.log")) : 0;
  auto sb = fs::exists(logOf(b, "_trace.log")) ? fs::file_size(logOf(b, "_trace.log")) : 0;
  EXPECT_GT(sa, 0u);
  EXPECT_GT(sb, sa);  // full message details
  // With -v the last progress text follows at once (after the backspaces of the one before, or
  // after the engine line when no poll came before the end); without it a line end of its own
  // comes first, whether or not a poll printed the first date.
  const std::size_t pa = ra.out.rfind(" 1 03/01/2000"), pb = rb.out.rfind(" 1 03/01/2000");
  ASSERT_NE(pa, std::string::npos) << ra.out;
  ASSERT_NE(pb, std::string::npos) << rb.out;
  // Both positions must be at least 7 so that pa - 7 and pb - 7 cannot wrap around in the compares
  // below.
  ASSERT_GE(pa, 7u);
  ASSERT_GE(pb, 7u);
  // With -v, the text is preceded either by a backspace or by the end of the engine line. Without
  // -v, a line end comes just before it, and that line end is not the engine line's.
  EXPECT_TRUE(ra.out[pa - 1] == '\b' || ra.out.compare(pa - 7, 7, "engine\n") == 0) << ra.out;
  EXPECT_EQ(rb.out[pb - 1], '\n') << rb.out;
  EXPECT_NE(rb.out.compare(pb - 7, 7, "engine\n"), 0) << rb.out;
}

// The extra raw component sleeps 700 ms on its event, so a four-day run outlasts several polls and
// progress is printed more than once.
TEST_F(VdnCmd, ProgressOverwritesItselfWhileRunning) {
  // A component that takes 700 ms a day keeps the run going past the once-a-second polls,
  // whatever the machine's speed.
  std::string doc = clockDocument("2000/01/04", 1);
  std::string slow =
      std::string("<component name=\"slow\" active=\"T\" class=\"raw\"><executable name=\"") +
      VDN_RAWCOMP + "\" version=\"1\"/><initdata><![CDATA[\nlog " + (dir_ / "slow.txt").string() +
      "\nsub 1 tick\nat event1 sleep 700\n]]></initdata></component>";
  doc.insert(doc.rfind("</simulation>"), slow);
  std::string a = write("slow.sdml", doc);
  RunResult r = runProgram("-v '" + a + "'");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Thirteen backspaces erase one earlier progress text: " 1 04/01/2000" is 13 characters.
  EXPECT_NE(r.out.find(std::string(13, '\b')), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1 04/01/2000"), std::string::npos) << r.out;
}

// A lone "-v" is taken as the script name and is looked up under kBin. Its log, "-v.log", has no
// tag, so it is removed here by hand.
TEST_F(VdnCmd, ASingleOptionLikeArgumentIsTheFileName) {
  RunResult r = runProgram("-v");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.out.find("Cannot find " + kBin + "/-v"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No scripts to run in the " + kBin + "/-v file!"), std::string::npos)
      << r.out;
  fs::remove(fs::path(kLogs) / "-v.log");
}

// A timestep of 0 makes the second script fatal. The first script completes, the third never
// starts, and the batch still exits non-zero.
TEST_F(VdnCmd, FatalErrorEndsTheBatch) {
  std::string one = write("one.sdml", clockDocument("2000/01/03", 1));
  std::string two = write("two.sdml", clockDocument("2000/01/03", 0));  // a step below 1 is fatal
  std::string three = write("three.sdml", clockDocument("2000/01/03", 1));
  std::string list = write("batch.s", one + "\n" + two + "\n" + three + "\n");
  RunResult r = runProgram("'" + list + "'");
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("The simulation " + two + " terminated because of a fatal error."),
            std::string::npos)
      << r.out;
  std::string log = slurp(logOf(list, ".log"));
  EXPECT_NE(log.find(one + " completed: "), std::string::npos) << log;
  EXPECT_NE(log.find("The simulation " + two + " terminated because of a fatal error."),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find(three), std::string::npos) << log;  // never started
  // Starting the search at size - 2 skips the final line end. For example, "a\nDone - x\n" (size
  // 11) searched from 9 finds '\n' at 1, which leaves "Done - x\n".
  std::string lastLine = log.substr(log.rfind('\n', log.size() - 2) + 1);
  EXPECT_EQ(lastLine.rfind("Done - ", 0), 0u) << log;
  EXPECT_FALSE(slurp(logOf(two, "_errors.log")).empty());  // the fatal text is in its error log
}

// Timings are cumulative from the start of the batch, so the first script's 300 ms sleep shows up
// in the second figure.
TEST_F(VdnCmd, BlankAndOneCharacterLinesAreSkippedAndSecondsCountFromTheFirstScript) {
  // The first script lasts at least 300 ms, whatever the runner's poll interval.
  std::string first = clockDocument("2000/01/03", 1);
  first.insert(first.rfind("</simulation>"),
               std::string("<component name=\"slow\" active=\"T\" class=\"raw\"><executable "
                           "name=\"") +
                   VDN_RAWCOMP + "\" version=\"1\"/><initdata><![CDATA[\nlog " +
                   (dir_ / "slow.txt").string() +
                   "\nsub 1 tick\nat event1 sleep 300\n]]></initdata></component>");
  std::string one = write("one.sdml", first);
  std::string two = write("two.sdml", clockDocument("2000/01/03", 1));
  std::string three = write("three.sdml", clockDocument("2000/01/03", 1));
  // Scripts after a blank line, a line of one blank and a one-character line still run.
  std::string list =
      write("batch.s", one + "\r\n\r\n" + two + "\r\n \r\nx\r\n" + three + "\r\n\r\n");
  RunResult r = runProgram("'" + list + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::vector<double> secs = secondsPrinted(r.out);
  ASSERT_EQ(secs.size(), 3u) << r.out;
  EXPECT_GT(secs[1], secs[0]);
  EXPECT_GE(secs[1], 0.3);  // the second script's time includes the first's
  std::string log = slurp(logOf(list, ".log"));
  for (const std::string& s : {one, two, three})
    EXPECT_NE(log.find(s + " completed: "), std::string::npos) << log;
}

// The bare document cannot start and the third path does not exist. Both are reported, the good
// script still completes, and the exit code is non-zero.
TEST_F(VdnCmd, ScriptsThatCannotStartOrAreMissingFailButTheBatchGoesOn) {
  std::string tiny = write("tiny.sdml", "<simulation/>");
  std::string good = write("good.sdml", clockDocument("2000/01/02", 1));
  std::string missing = (dir_ / "nowhere.sdml").string();
  std::string list =
      write("batch.s", tiny + "\n" + missing + "\n" + good);  // last line without a line end
  RunResult r = runProgram("'" + list + "'");
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("The simulation " + tiny + " could not be started"), std::string::npos)
      << r.out;
  // A missing script is reported under its own path and under that path joined to kBin.
  EXPECT_NE(r.out.find("Cannot find " + missing + " or " + kBin + "/" + missing), std::string::npos)
      << r.out;
  std::string log = slurp(logOf(list, ".log"));
  EXPECT_NE(log.find(good + " completed: "), std::string::npos) << log;
}

// Two scripts with the same file name in different folders. The second one's logs take the suffix
// "_2", so neither trace overwrites the other.
TEST_F(VdnCmd, ScriptsOfOneNameInABatchKeepLogsOfTheirOwn) {
  fs::create_directory(dir_ / "a");
  fs::create_directory(dir_ / "b");
  const std::string name = tag_ + "run.sdml";
  const std::string a = (dir_ / "a" / name).string(), b = (dir_ / "b" / name).string();
  std::ofstream(a, std::ios::binary) << clockDocument("2000/01/02", 1);
  // The longer run writes a longer trace. Comparing sizes therefore proves that each trace file
  // belongs to its own script.
  std::ofstream(b, std::ios::binary)
      << clockDocument("2000/01/20", 1);  // more steps: a longer trace
  std::string list = write("batch.s", a + "\n" + b + "\n");
  RunResult r = runProgram("-t '" + list + "'");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const fs::path first = fs::path(kLogs) / (name + "_trace.log"),
                 second = fs::path(kLogs) / (name + "_2_trace.log");
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_GT(fs::file_size(second),
            fs::file_size(first));  // each script's own trace, none written over
  EXPECT_TRUE(fs::exists(fs::path(kLogs) / (name + "_2_errors.log")));
  std::string log = slurp(logOf(list, ".log"));
  EXPECT_NE(log.find("The logs of " + b + " are named " + name +
                     "_2 because an earlier script of the batch has the name " + name),
            std::string::npos)
      << log;
  // Only the later duplicate is renamed and announced; the first keeps its plain name.
  EXPECT_EQ(log.find("The logs of " + a), std::string::npos) << log;
}

// Names are compared without regard to case but keep their own spelling. "d/run.sdml_2" collides
// with a generated "run.sdml_2" and becomes "run.sdml_2_2". "e/run.sdml" then skips the taken _2
// and _3 and gets "run.sdml_4".
TEST(VdnCmdTexts, LogNamesOfABatchAreTheirOwn) {
  const std::vector<std::string> paths = {"a/run.sdml",   "b/run.sdml", "c/RUN.sdml",
                                          "d/run.sdml_2", "other.sdml", "e/run.sdml"};
  const std::vector<std::string> names = {"run.sdml",     "run.sdml_2", "RUN.sdml_3",
                                          "run.sdml_2_2", "other.sdml", "run.sdml_4"};
  EXPECT_EQ(vdn::TVdnProgram::batchLogNames(paths), names);
  EXPECT_EQ(vdn::TVdnProgram::batchLogNames({"x/one.sdml", "y/two.sdml"}),
            (std::vector<std::string>{"one.sdml", "two.sdml"}));  // the common case keeps its names
}

// Only the last component after '/' or '\' is kept, so no log name climbs out of kLogs. ".." and a
// trailing slash fall back to "script".
TEST(VdnCmdTexts, LogNamesStayInTheLogFolder) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"../../etc/x.sdml", "x.sdml"},
               {"/abs/dir/y.sdml", "y.sdml"},
               {"C:\\runs\\z.sdml", "z.sdml"},
               {"..", "script"},
               {"dir/", "script"}};
  for (const Case& c : cases) EXPECT_EQ(vdn::TVdnProgram::logNameOf(c.path), c.name) << c.path;
  // The .75 day fraction does not change the printed date.
  EXPECT_EQ(vdn::dateTimeDMY(36526.75), "01/01/2000");
}

// Only plain whole numbers from 1 to 600000 are accepted. Null, empty, zero, too large, negative,
// suffixed, padded, fractional and overflowing texts all give the default.
TEST(VdnCmdTexts, IntervalSettingsAreWholeMillisecondsOrTheDefault) {
  using std::chrono::milliseconds;
  struct Case {
    const char* text;
    long ms;
  } cases[] = {{nullptr, 1000}, {"", 1000},      {"5", 5},         {"600000", 600000},
               {"0", 1000},     {"600001", 1000}, {"-5", 1000},     {"5ms", 1000},
               {" 5", 1000},    {"2.5", 1000},    {"99999999999999999999", 1000}};
  for (const Case& c : cases)
    EXPECT_EQ(vdn::intervalSetting(c.text, milliseconds(1000)), milliseconds(c.ms))
        << (c.text ? c.text : "(unset)");
}

// Unset, the poll is once a second and the end wait two seconds; set, the settings are used.
TEST(VdnCmdTexts, IntervalsComeFromTheSettings) {
  // Holds each variable's prior value, and whether it was set, so the process environment can be
  // restored.
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  } saved[] = {{"VDN_RUNNER_POLL_MS", "", false}, {"VDN_RUNNER_END_WAIT_MS", "", false}};
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v, s.had = true;
  ::unsetenv("VDN_RUNNER_POLL_MS");
  ::unsetenv("VDN_RUNNER_END_WAIT_MS");
  // Read with both variables unset, so the defaults apply.
  const vdn::TRunnerIntervals byDefault = vdn::runnerIntervals();
  ::setenv("VDN_RUNNER_POLL_MS", "7", 1);
  ::setenv("VDN_RUNNER_END_WAIT_MS", "9", 1);
  const vdn::TRunnerIntervals set = vdn::runnerIntervals();
  // Restoring before the checks leaves the environment as it was for later tests in this process,
  // even if a check fails.
  for (const Saved& s : saved)
    if (s.had)
      ::setenv(s.name, s.value.c_str(), 1);
    else
      ::unsetenv(s.name);
  EXPECT_EQ(byDefault.poll, std::chrono::milliseconds(1000));
  EXPECT_EQ(byDefault.endWait, std::chrono::milliseconds(2000));
  EXPECT_EQ(set.poll, std::chrono::milliseconds(7));
  EXPECT_EQ(set.endWait, std::chrono::milliseconds(9));
}

}  // namespace

namespace {

// The simulation path never loads Qt: the loader's own record of every object it maps shows
// the engine and the component libraries, and no Qt library.
TEST_F(VdnCmd, RunningExamplesLoadsNoQt) {
  // Runs two shipped examples. Their logs are named after the example files, without the tag, so
  // each is removed at the end of its loop.
  for (const char* example : {"century.sdml", "output.sdml"}) {
    std::string doc = std::string(VDN_EXAMPLES) + "/" + example;
    ASSERT_TRUE(fs::exists(doc)) << "missing example " << doc;
    // LD_DEBUG goes to standard error, which the run captures with standard output.
    RunOptions opt;
    // LD_DEBUG=files makes the glibc dynamic loader report each shared object it loads.
    opt.environment = "LD_DEBUG=files";
    RunResult r = runProgram("'" + doc + "'", opt);
    ASSERT_FALSE(r.timedOut) << example;
    EXPECT_EQ(r.exitCode, 0) << example;
    // The engine and clock component libraries must appear in the loader report, so an empty
    // report cannot pass the Qt check.
    EXPECT_NE(r.out.find("prot.so"), std::string::npos) << example;
    EXPECT_NE(r.out.find("Horolan.so"), std::string::npos) << example;
    EXPECT_EQ(r.out.find("libQt"), std::string::npos) << example;
    fs::remove(fs::path(kLogs) / (std::string(example) + ".log"));
    fs::remove(fs::path(kLogs) / (std::string(example) + "_errors.log"));
  }
}

}  // namespace
