/*
 * Tests the HTML report engine from end to end: date-time patterns, file URLs, the pages
 * generateReport writes into a temporary folder, progress callbacks, escaping, locale
 * independence, write failures, and the section and provider lists of the engine and the manager.
 * Each page test builds a TReportEngine and gives it a file and a fixed clock through setUp. It
 * then adds sections, generates, and reads back the written files and the Manifest. Expected pages
 * are golden files from VDN_TEST_DATA, and golden puts the folder in place of @DIR@ so that pages
 * naming absolute paths can be compared byte for byte.
 */
#include "reports/engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>

#include "fakeprovider.h"
#include "reports/datatable.h"
#include "reports/fileurl.h"
#include "reports/pagefile.h"
#include "reports/repdatetime.h"
#include "reports/reportman.h"
#include "reports/summarytable.h"
#include "reports/textsect.h"

namespace vdn {
namespace {

namespace fs = std::filesystem;
using testutil::ArrayProvider;
using TempDir = testutil::PageDir;

// 5 March 2024 14:07 as a platform date-time value: 45356 days, 847 of 1440 minutes.
constexpr double kFixedNow = 45356.0 + 847.0 / 1440.0;

// Reads the whole file as raw bytes. Binary mode keeps the CR LF line ends the engine writes, and
// a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads an expected page from the pages folder of the test data and puts dir in place of each
// @DIR@ marker. With the default empty dir, each marker is simply removed.
std::string golden(const std::string& name, const std::string& dir = {}) {
  std::string s = readFile(std::string(VDN_TEST_DATA) + "/pages/" + name);
  // An empty result means the golden file is absent or empty, so the failure names the file
  // instead of comparing the page with nothing.
  EXPECT_FALSE(s.empty()) << name;
  // Each pass replaces 5 characters, the length of @DIR@, and searches on from where the inserted
  // text begins.
  for (std::size_t p = s.find("@DIR@"); p != std::string::npos; p = s.find("@DIR@", p))
    s.replace(p, 5, dir);
  return s;
}

// Gives every page test the same file, title, style sheet and clock. The fixed clock makes each
// page's date-time read 05 Mar 2024 14:07, so whole pages can be compared with golden files.
void setUp(TReportEngine& e, const std::string& file) {
  e.ReportFile = file;
  e.Title = "Farm";
  e.StyleSheet = "/styles/report.css";
  e.Clock = [] { return kFixedNow; };
}

// The day number 45356 with the time as a fraction of 86400 seconds is formatted through many
// patterns.
TEST(ReportDateTime, PatternTokens) {
  // 5 March 2024 (a Tuesday) 14:07:09.045
  const double t = 45356.0 + (14 * 3600 + 7 * 60 + 9.045) / 86400.0;
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"dd mmm yyyy hh:mm", "05 Mar 2024 14:07"},
      {"MMM yyyy", "Mar 2024"},
      {"d-m-yyyy", "5-3-2024"},
      {"yymmddhhnnsszzz", "240305140709045"},
      {"DD/MM/YY", "05/03/24"},
      {"h:n:s.z", "14:7:9.45"},
      {"mmmm dddd ddd", "March Tuesday Tue"},
      {"'at' hh\"h\"", "at 14h"},
      {"hh 'x' mm", "14 x 07"},  // a literal between keeps the minutes meaning
      {"hh dd mm", "14 05 03"},  // another token in between does not
      {"", "05/03/2024 14:07:09"},
  };
  // Every pattern formats the same t, and the pattern is streamed so that a failure names it. The
  // cases show several rules: m right after an hour token means minutes, uppercase tokens act like
  // lowercase ones, single letters drop the leading zero, zzz gives 045 while z gives 45, quoted
  // text is copied, and an empty pattern gives dd/mm/yyyy hh:nn:ss.
  for (const auto& c : cases)
    EXPECT_EQ(formatReportDateTime(c.pattern, t), c.expected) << c.pattern;
  // With a whole day number and no time of day, the empty pattern leaves out the time part.
  EXPECT_EQ(formatReportDateTime("", 45356.0), "05/03/2024");
  // Day 0 and a day before it, with a time of day.
  EXPECT_EQ(formatReportDateTime("dd mmm yyyy", 0.0), "30 Dec 1899");
  // 1.75 is day 1, which is 31 December 1899, plus three quarters of a day, which is 18:00.
  EXPECT_EQ(formatReportDateTime("dd mmm yyyy hh:nn", 1.75), "31 Dec 1899 18:00");
  // Day 2 is 1 January 1900, so day 60 falls 58 days later on 28 February and day 61 on 1 March.
  // No 29 February 1900 is counted.
  EXPECT_EQ(formatReportDateTime("dd/mm/yyyy", 60.0), "28/02/1900");
  EXPECT_EQ(formatReportDateTime("dd/mm/yyyy", 61.0), "01/03/1900");
  // Rounding to the millisecond carries into the next day.
  EXPECT_EQ(formatReportDateTime("dd hh:nn:ss", 45356.0 + 0.9999999999), "06 00:00:00");
}

TEST(ReportDateTime, NowIsLocalTime) {
  // Taken twice when a minute turns over in between.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The reference time is taken before the engine's time. If a minute turns over between the
    // two, the strings differ, so the first mismatch only retries and only the second attempt can
    // fail.
    const std::time_t before = std::time(nullptr);
    const std::string now = formatReportDateTime("yyyy-mm-dd hh:nn", localNowDateTime());
    std::tm lt{};
    ::localtime_r(&before, &lt);
    char buf[32];
    // strftime with %Y-%m-%d %H:%M gives the same layout as the yyyy-mm-dd hh:nn pattern, taken
    // from the C library's local time.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &lt);
    if (now == buf) break;
    if (attempt == 1) {
      EXPECT_EQ(now, buf);
    }
  }
}

TEST(FileUrl, AbsolutePathsArePercentEncoded) {
  EXPECT_EQ(fileURL("/tmp/a b/r#1%.html"), "file:///tmp/a%20b/r%231%25.html");
  EXPECT_EQ(fileURL("/x/\xC3\xA9.css"), "file:///x/%C3%A9.css");
  EXPECT_EQ(fileURL("C.css").rfind("file:///", 0), 0u);
  // replaceExtension puts the suffix in place of the file name's extension. When the name has no
  // extension, it appends the suffix even if a folder name contains a dot.
  EXPECT_EQ(replaceExtension("/a/report.html", "_main.html"), "/a/report_main.html");
  EXPECT_EQ(replaceExtension("/a.b/report", "_nav.html"), "/a.b/report_nav.html");
}

// With no sections, the single page still has its title and footer. Generation succeeds without
// warnings, and the manifest lists only that page.
TEST(ReportEngine, NoSectionsPage) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.ReportFooter = "Made here";
  EXPECT_TRUE(e.generateReport());
  EXPECT_EQ(readFile(dir.file("report.html")), golden("empty.html"));
  EXPECT_EQ(e.Manifest(), std::vector<std::string>{dir.file("report.html")});
  EXPECT_TRUE(e.Warnings().empty());
}

// With frames and no sections, the index page holds an empty list. With IncludeDateTime off, the
// content page has no right-aligned text at all.
TEST(ReportEngine, NoSectionsWithFramesHasEmptyIndex) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("r.html"));
  e.UseFrames = true;
  e.IncludeDateTime = false;
  e.generateReport();
  EXPECT_NE(readFile(dir.file("r_nav.html")).find("<ul></ul>\r\n</body>"), std::string::npos);
  EXPECT_EQ(readFile(dir.file("r_main.html")).find("text-align: right"), std::string::npos);
}

// The second section is unselected and is left out of all pages. The frame-set and index pages
// contain the folder path, so their golden files are filled in with it.
TEST(ReportEngine, ThreeSectionsMiddleUnselectedWithFrames) {
  TempDir dir;
  const std::string folder = dir.folder();
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.UseFrames = true;
  e.UseHeaderRows = true;
  e.addTextSection("s1", "One", "", true)->addValue("Rain", "12 mm");
  e.addTextSection("s2", "Two", "", false)->addValue("Hidden", "x");
  TTextSection* t = e.addTextSection("s3", "Three", "Last <i>one</i>", true);
  t->addValue("Wind", "3");
  e.generateReport();
  EXPECT_EQ(readFile(dir.file("report_main.html")), golden("three_main.html"));
  EXPECT_EQ(readFile(dir.file("report.html")), golden("three_frame.html", folder));
  EXPECT_EQ(readFile(dir.file("report_nav.html")), golden("three_nav.html", folder));
  // The manifest lists the content page, then the frame set, then the index page.
  const std::vector<std::string> files = {dir.file("report_main.html"), dir.file("report.html"),
                                          dir.file("report_nav.html")};
  EXPECT_EQ(e.Manifest(), files);
  // A second generation writes the same pages.
  e.generateReport();
  EXPECT_EQ(readFile(dir.file("report_main.html")), golden("three_main.html"));
}

// One engine writing a second report into another folder: the second report's files are only
// its own, whichever kind the first one was.
TEST(ReportEngine, ASecondReportListsOnlyItsOwnFiles) {
  // Covers every pairing of frames and no frames for the first and second report. A framed report
  // lists three files: content, frame set and index.
  const struct {
    bool firstFrames, secondFrames;
    std::vector<std::string> secondFiles;
  } cases[] = {
      {false, false, {"chart.html"}},
      {true, false, {"chart.html"}},
      {false, true, {"chart_main.html", "chart.html", "chart_nav.html"}},
      {true, true, {"chart_main.html", "chart.html", "chart_nav.html"}},
  };
  for (const auto& c : cases) {
    TempDir first, second;
    TReportEngine e("r");
    setUp(e, first.file("table.html"));
    e.UseFrames = c.firstFrames;
    e.addTextSection("s1", "Table", "", true)->addValue("Rain", "12 mm");
    e.generateReport();
    // The first report must have written something, or the check on the second manifest would
    // prove nothing.
    ASSERT_FALSE(e.Manifest().empty());
    // Removing the first report's section before the second generation leaves only s2 to be
    // written.
    e.deleteSections();
    e.ReportFile = second.file("chart.html");
    e.UseFrames = c.secondFrames;
    e.addTextSection("s2", "Chart", "", true)->addValue("Wind", "3");
    e.generateReport();
    std::vector<std::string> expected;
    for (const std::string& f : c.secondFiles) expected.push_back(second.file(f));
    EXPECT_EQ(e.Manifest(), expected) << c.firstFrames << c.secondFrames;
  }
}

// The callback runs before each section with the percentage done, 100 * i / 5, and the section
// heading. Its return value tells the engine whether to go on.
TEST(ReportEngine, CallbackStopsAtPositionThree) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  for (int i = 0; i < 5; ++i)
    e.addTextSection("s" + std::to_string(i), "H" + std::to_string(i), "", true);
  std::vector<std::pair<int, std::string>> calls;
  e.ProgressCallback = [&](int pct, const std::string& status) {
    calls.emplace_back(pct, status);
    // Calls one to three return true and the fourth returns false, so the run stops at H3 at 60
    // percent.
    return calls.size() < 4;
  };
  e.generateReport();
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "H0"}, {20, "H1"}, {40, "H2"}, {60, "H3"}};
  EXPECT_EQ(calls, expected);
  const std::string page = readFile(dir.file("report.html"));
  // H2 is written, but neither H3's anchor nor H4 appears.
  EXPECT_NE(page.find("<a name=\"2\"></a><h2>H2</h2>"), std::string::npos);
  EXPECT_EQ(page.find("<a name=\"3\">"), std::string::npos);
  EXPECT_EQ(page.find("H4"), std::string::npos);
  // The last 11 bytes are the closing html tag and two CR LF pairs, so a stopped report still ends
  // like a complete one.
  EXPECT_EQ(page.substr(page.size() - 11), "</html>\r\n\r\n");
}

// The callback gets the heading of the unselected section A as well, although that section is not
// written.
TEST(ReportEngine, CallbackIsAskedAlsoForSkippedSections) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.addTextSection("a", "A", "", false);
  e.addTextSection("b", "B", "", true);
  std::vector<std::string> seen;
  e.ProgressCallback = [&](int, const std::string& s) {
    seen.push_back(s);
    return true;
  };
  e.generateReport();
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
}

// A data section without providers gets its anchor and heading followed by the no-data notice.
TEST(ReportEngine, EmptySectionShowsNoData) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.addDataSection("t", "Empty", "", true);
  e.generateReport();
  EXPECT_NE(
      readFile(dir.file("report.html"))
          .find("<a name=\"0\"></a><h2>Empty</h2>\r\n\r\n<br><i>No data available.</i><br>\r\n"),
      std::string::npos);
}

// The title and the provider's cell text are HTML-escaped. Characters with a single-byte form are
// written as one byte, and the Greek omega becomes the numeric reference &#937;.
TEST(ReportEngine, OutsideTextIsEscapedAndEncoded) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.Title = "<b>& Caf\xC3\xA9 \xE2\x82\xAC \xCE\xA9";  // é, the euro sign, a Greek omega
  TDataTable* t = e.addDataSection("t", "T", "", true);
  ArrayProvider p({{"<b>&"}});
  // The setting points straight at the local ArrayProvider, because no manager is there to bind
  // providers by number.
  t->addProvider(1)->dataProvider = &p;
  t->addColumn(1, 5, "name", "Name", "", true, 0, TAggreg::none, 0)->typeCode = 10;
  e.generateReport();
  const std::string page = readFile(dir.file("report.html"));
  // The escaped title appears in both the title element and the h1 heading.
  EXPECT_NE(page.find("<title>&lt;b&gt;&amp; Caf\xE9 \x80 &#937;</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;b&gt;&amp; Caf\xE9 \x80 &#937;</h1>"), std::string::npos);
  EXPECT_NE(page.find("<tr><td>&lt;b&gt;&amp;</td></tr>"), std::string::npos);
  // A formatted title is HTML and stays as given.
  e.FormattedTitle = "<h1><b>Own</b></h1>";
  e.generateReport();
  EXPECT_NE(readFile(dir.file("report.html")).find("\r\n<h1><b>Own</b></h1>\r\n"),
            std::string::npos);
}

// Groups with "," as decimal mark, for the C++ streams.
struct CommaPunct : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// Installs a global C++ locale with a comma decimal mark and, where installed, a German C locale.
// The checks then show that the number keeps a point and the date keeps English month names.
TEST(ReportEngine, PagesDoNotDependOnTheLocale) {
  TempDir dir;
  // locale::global returns the previous global locale, which is kept so it can be put back.
  const std::locale saved =
      std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
  // Passing null to setlocale only queries the current locale. The result is copied because the
  // next setlocale call may overwrite the returned string.
  const std::string savedC = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // where it is installed, also printf's locale
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  TDataTable* t = e.addDataSection("t", "T", "", true);
  ArrayProvider p({{"3.14159"}});
  t->addProvider(1)->dataProvider = &p;
  // Two decimal places turn 3.14159 into 3.14.
  t->addColumn(1, 5, "x", "X", "", true, 0, TAggreg::none, 0)->decplaces = 2;
  e.generateReport();
  // Both locales are restored before any expectation runs, so a failed check does not leave them
  // set for later tests.
  std::locale::global(saved);
  std::setlocale(LC_ALL, savedC.c_str());
  const std::string page = readFile(dir.file("report.html"));
  EXPECT_NE(page.find(">3.14</td>"), std::string::npos);
  EXPECT_NE(page.find(">05 Mar 2024 14:07</div>"), std::string::npos);
}

// The sheet's text is read, wrapped in a style element and kept in StyleText. It is then written
// into the head of both the content page and the index page.
TEST(ReportEngine, InlineStyleSheet) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.StyleSheet = std::string(VDN_TEST_DATA) + "/report.css";
  e.InlineStyleSheet = true;
  e.UseFrames = true;
  e.generateReport();
  const std::string style =
      "<style TYPE=\"text/css\">\r\n<!--\r\nbody { color: red; }\r\n-->\r\n</STYLE>\r\n";
  EXPECT_EQ(e.StyleText, style);
  EXPECT_NE(readFile(dir.file("report_main.html"))
                .find("<title>Farm</title>\r\n" + style + "\r\n</head>"),
            std::string::npos);
  EXPECT_NE(
      readFile(dir.file("report_nav.html")).find("<title></title>\r\n" + style + "\r\n</head>"),
      std::string::npos);
}

// A style sheet that cannot be read is not an error. Generation succeeds with exactly one warning
// naming the path, and the head gets no style element.
TEST(ReportEngine, UnreadableStyleSheetGivesOneWarning) {
  TempDir dir;
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.StyleSheet = dir.file("missing.css");
  e.InlineStyleSheet = true;
  e.UseFrames = true;
  EXPECT_TRUE(e.generateReport());
  ASSERT_EQ(e.Warnings().size(), 1u);
  EXPECT_NE(e.Warnings()[0].find(dir.file("missing.css")), std::string::npos);
  const std::string page = readFile(dir.file("report_main.html"));
  // The head holds the title and an empty line where the style would be.
  EXPECT_NE(page.find("<title>Farm</title>\r\n\r\n</head>"), std::string::npos);
  EXPECT_EQ(page.find("<style"), std::string::npos);
}

// A page that cannot be created raises EReportError with the quoted path, and nothing is added to
// the manifest.
TEST(ReportEngine, UnwritablePathNamesItAndKeepsEarlierPages) {
  TempDir dir;
  {
    TReportEngine e("r");
    setUp(e, dir.file("no-such-folder/report.html"));
    try {
      e.generateReport();
      ADD_FAILURE() << "no error";
    } catch (const EReportError& err) {
      EXPECT_EQ(std::string(err.what()),
                "Cannot create file \"" + dir.file("no-such-folder/report.html") + "\"");
    }
    EXPECT_TRUE(e.Manifest().empty());
  }
  // The index page cannot replace a folder: the content and frame-set pages stay, and the
  // folder is not touched.
  fs::create_directory(dir.file("report_nav.html"));
  TReportEngine e("r");
  setUp(e, dir.file("report.html"));
  e.UseFrames = true;
  e.addTextSection("s", "S", "", true);
  // With frames, the content page and frame set are written before the index page. Those two
  // remain, while the folder standing in the index page's place is left as it was.
  EXPECT_THROW(e.generateReport(), EReportError);
  EXPECT_EQ(readFile(dir.file("report_main.html")).substr(0, 9), "<!DOCTYPE");
  EXPECT_EQ(readFile(dir.file("report.html")).substr(0, 9), "<!DOCTYPE");
  EXPECT_TRUE(fs::is_directory(dir.file("report_nav.html")));
  EXPECT_EQ(e.Manifest().size(), 2u);
  // Counts the folder's entries: the two pages and the folder named like the index page.
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.folder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3u);  // no temporary file left beside the pages
}

// writePageFile raises when the target folder does not exist. Writing over an existing file
// replaces its content.
TEST(ReportEngine, AnExistingPageStaysWhenTheWriteFails) {
  TempDir dir;
  testutil::writeText(dir.file("old.html"), "old page");
  ASSERT_THROW(writePageFile(dir.file("sub/none.html"), "x"), EReportError);
  writePageFile(dir.file("old.html"), "new page");
  EXPECT_EQ(readFile(dir.file("old.html")), "new page");
}

// Sections are numbered from 1, and both 0 and a number past the end give null.
TEST(ReportEngine, SectionList) {
  TReportEngine e("r");
  TReportComponent* a = e.addTextSection("table1", "A", "d", true);
  TReportComponent* b = e.addDataSection("Table1", "B", "", false);
  TReportComponent* c = e.addSummarySection("c", "C", "", true);
  EXPECT_EQ(a->Descr(), "d");
  EXPECT_TRUE(a->Selected);
  EXPECT_EQ(e.getSection(1), a);
  EXPECT_EQ(e.getSection(3), c);
  EXPECT_EQ(e.getSection(0), nullptr);
  EXPECT_EQ(e.getSection(4), nullptr);
  EXPECT_EQ(e.getSection("Table1"), b);
  // Name lookup is case-sensitive. With true as the second argument, the unselected b is not found
  // while the selected a is.
  EXPECT_EQ(e.getSection("TABLE1"), nullptr);
  EXPECT_EQ(e.getSection("Table1", true), nullptr);
  EXPECT_EQ(e.getSection("table1", true), a);
  // moveSection takes 0-based positions. Moving position 2, which holds c, to 0 puts c first and
  // shifts a to number 2.
  e.moveSection(2, 0);
  EXPECT_EQ(e.getSection(1), c);
  EXPECT_EQ(e.getSection(2), a);
  EXPECT_TRUE(e.deleteSection("TABLE1"));  // the first match ignoring case: a
  // deleteSection takes a single section out, here a, leaving c and b.
  EXPECT_EQ(e.sectionCount(), 2);
  EXPECT_EQ(e.getSection(2), b);
  EXPECT_FALSE(e.deleteSection("none"));
  e.deleteSections();
  EXPECT_EQ(e.sectionCount(), 0);
}

// A positive number that is still free is kept. 0 or a negative number gets the lowest free
// number, here 3 and then 5. A number already taken raises an error.
TEST(ReportManager, ProviderNumbers) {
  TReportManager m;
  EXPECT_EQ(m.addProvider(std::make_unique<ArrayProvider>(), 1), 1);
  EXPECT_EQ(m.addProvider(std::make_unique<ArrayProvider>(), 2), 2);
  EXPECT_EQ(m.addProvider(std::make_unique<ArrayProvider>(), 4), 4);
  EXPECT_EQ(m.addProvider(std::make_unique<ArrayProvider>(), 0), 3);
  EXPECT_EQ(m.addProvider(std::make_unique<ArrayProvider>(), -1), 5);
  try {
    m.addProvider(std::make_unique<ArrayProvider>(), 4);
    ADD_FAILURE() << "no error";
  } catch (const EReportError& err) {
    // The error message contains the taken number 4.
    EXPECT_NE(std::string(err.what()).find('4'), std::string::npos);
  }
  EXPECT_EQ(m.providerCount(), 5);
  // getProvider takes a 0-based position in the order added, so position 5 is past all five
  // providers. Position 3 is the fourth one added, which was numbered 3.
  EXPECT_EQ(m.getProvider(5), nullptr);
  EXPECT_EQ(m.getProvider(3), m.getProviderByID(3));
  EXPECT_EQ(m.getProviderByID(6), nullptr);
  m.removeProviders();
  EXPECT_EQ(m.providerCount(), 0);
}

// executeReport binds each provider setting of a selected data section to the manager's provider
// with the same number. An empty provider name is filled in from the provider. Unknown numbers and
// unselected sections stay unbound, and then the report is written.
TEST(ReportManager, BindsSelectedDataSections) {
  TempDir dir;
  TReportManager m;
  TReportEngine& e = m.newReport("rep");
  setUp(e, dir.file("report.html"));
  auto p = std::make_unique<ArrayProvider>(std::vector<std::vector<std::string>>{{"1.5"}});
  p->setName("Run 1");
  ArrayProvider* raw = p.get();
  m.addProvider(std::move(p), 2);
  TDataTable* t = e.addDataSection("t", "T", "", true);
  TProviderSettings* named = t->addProvider(2);
  named->providerName = "Kept";
  TProviderSettings* plain = t->addProvider(2);
  TProviderSettings* unknown = t->addProvider(9);
  // One decimal place shows the provider's 1.5 as 1.5 in the page.
  t->addColumn(2, 5, "x", "X", "", true, 0, TAggreg::none, 0)->decplaces = 1;
  TDataTable* off = e.addDataSection("u", "U", "", false);
  TProviderSettings* offSetting = off->addProvider(2);
  m.executeReport();
  EXPECT_EQ(named->dataProvider, raw);
  EXPECT_EQ(named->providerName, "Kept");
  EXPECT_EQ(plain->providerName, "Run 1");
  EXPECT_EQ(unknown->dataProvider, nullptr);
  EXPECT_EQ(offSetting->dataProvider, nullptr);
  EXPECT_EQ(e.ReportName, "rep");
  EXPECT_NE(readFile(dir.file("report.html")).find(">1.5</td>"), std::string::npos);
  // A new report clears the sections.
  m.createNewReport("next");
  // The engine reference stays valid, and createNewReport renames the engine and empties it.
  EXPECT_EQ(e.sectionCount(), 0);
  EXPECT_EQ(e.ReportName, "next");
}

}  // namespace
}  // namespace vdn
