/*
 * Checks the results helpers: report file names built from time stamps, private results folders,
 * unique chart names, the mapping of option texts to aggregations, styles and intervals, period
 * and heading texts, and the start and end dates used for each transform. The folder tests create
 * real directories under the private temp folder and remove them when done.
 */
#include "reports/resultsbuild.h"

#include "core/osinterface.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Fields go in order: year, month, day, hour, minute, second, millisecond.
TStamp stamp(int y, int mo, int d, int h, int mi, int s, int ms) {
  return TStamp{y, mo, d, h, mi, s, ms};
}

TEST(ResultsNames, ReportFileName) {
  // Traced: 31 Jan 2024 14:25:30.123 becomes two-digit year 24, then 0131, 142530 and three-digit
  // 123; the second case shows the zero padding, with 2009 as 09 and 7 ms as 007.
  EXPECT_EQ(resultsReportFileName(stamp(2024, 1, 31, 14, 25, 30, 123)),
            "output_240131142530123.html");
  EXPECT_EQ(resultsReportFileName(stamp(2009, 12, 5, 3, 4, 9, 7)), "output_091205030409007.html");
}

TEST(ResultsNames, TwoHundredReportsInOneSecondKeepApart) {
  const std::string privateRoot = privateTempFolder();
  // All 200 reports share one stamp, so only the folders can keep their paths apart.
  const TStamp t = stamp(2026, 12, 15, 16, 30, 0, 0);
  std::set<std::string> reports;
  std::vector<std::string> folders;
  for (int i = 0; i < 200; ++i) {
    const std::string folder = newResultsFolder();
    folders.push_back(folder);
    // Each folder lies inside the private temp root, ends in a slash, exists, and has owner-only
    // permissions 0700.
    ASSERT_EQ(folder.rfind(privateRoot, 0), 0u) << folder;
    ASSERT_EQ(folder.back(), '/');
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    reports.insert(folder + resultsReportFileName(t));
  }
  EXPECT_EQ(reports.size(), 200u);
  for (const std::string& f : folders) fs::remove_all(f);
}

TEST(ResultsNames, ChartNamesAreNewInTheirFolder) {
  const std::string folder = makePrivateTempSubfolder("charttest_");
  const TStamp t = stamp(2026, 1, 15, 16, 42, 30, 0);
  // A file already on disk with the first candidate name makes the helper skip it; the longer name
  // below does not clash.
  std::ofstream(folder + "chart_1_01300.png") << "x";
  std::ofstream(folder + "chart_1_013010.png") << "x";  // another name, only a longer one
  std::set<std::string> issued;
  // Names already in the issued set are skipped too, so the same stamp gives 01301 and then 01302.
  EXPECT_EQ(uniqueChartName(folder, 1, t, issued), "chart_1_01301");
  EXPECT_EQ(uniqueChartName(folder, 1, t, issued), "chart_1_01302");
  // Another chart number starts its own sequence.
  EXPECT_EQ(uniqueChartName(folder, 2, t, issued), "chart_2_01300");
  std::set<std::string> many;
  // The shared issued set keeps 200 more names for chart 3 all distinct.
  for (int i = 0; i < 200; ++i) many.insert(uniqueChartName(folder, 3, t, issued));
  EXPECT_EQ(many.size(), 200u);
  fs::remove_all(folder);
}

TEST(ResultsTexts, ListsMapExactly) {
  const struct {
    const char* text;
    TAggreg a;
  } aggs[] = {{"Sum", TAggreg::sum},         {"Average", TAggreg::average},
              {"Maximum", TAggreg::maxm},     {"Minimum", TAggreg::minm},
              {"Std Dev.", TAggreg::stddev},  {"Median", TAggreg::median},
              {"Count", TAggreg::countof},    {"Std Dev", TAggreg::none},
              {"Count of", TAggreg::none},    {"sum", TAggreg::none},
              {"", TAggreg::none}};
  // Matching is exact and case-sensitive: a missing full stop, a lowercase word or an empty text
  // all give none.
  for (const auto& c : aggs) EXPECT_EQ(aggregFromResultsText(c.text), c.a) << c.text;
  EXPECT_EQ(styleFromResultsText("Bar"), TSeriesStyle::bar);
  EXPECT_EQ(styleFromResultsText("Point"), TSeriesStyle::point);
  EXPECT_EQ(styleFromResultsText("Area"), TSeriesStyle::area);
  // Unknown style texts give line, and unknown interval texts give days.
  EXPECT_EQ(styleFromResultsText("bar"), TSeriesStyle::line);
  EXPECT_EQ(intervalFromResultsText("Months"), TInterval::months);
  EXPECT_EQ(intervalFromResultsText("Years"), TInterval::years);
  EXPECT_EQ(intervalFromResultsText("Hours"), TInterval::days);
}

TEST(ResultsTexts, PeriodText) {
  // Day and month of both ends come first with short month names, then the year range, in italic
  // brackets.
  EXPECT_EQ(periodText(packDate(1, 1, 1980), packDate(31, 12, 1999)),
            "<i>[1 Jan - 31 Dec, 1980 - 1999]</i>");
  EXPECT_EQ(periodText(packDate(15, 3, 2001), packDate(2, 10, 2002)),
            "<i>[15 Mar - 2 Oct, 2001 - 2002]</i>");
}

TEST(ResultsTexts, NamesAreEscaped) {
  // Names are HTML-escaped, and parts are joined with one space.
  EXPECT_EQ(resultsHeading("Farm <A&B>", "run 1 > 2"), "Farm &lt;A&amp;B&gt; run 1 &gt; 2");
  // With an aggregation the column title is its text, a line break and the name; without one only
  // the escaped name is used.
  EXPECT_EQ(tableColumnTitle("Average", TAggreg::average, "pasture.dm"), "Average<br>pasture.dm");
  EXPECT_EQ(tableColumnTitle("None", TAggreg::none, "a<b"), "a&lt;b");
  // In chart titles an aggregation wraps the prefix and name in brackets.
  EXPECT_EQ(chartColumnTitle("Farm 1:", "Sum", TAggreg::sum, "rain"), "Sum(Farm 1:rain)");
  EXPECT_EQ(chartColumnTitle("<x>:", "", TAggreg::none, "rain"), "&lt;x&gt;:rain");
}

TEST(ResultsPeriod, TimesByTransform) {
  TResultsPeriod p;
  p.fromDMY = packDate(1, 1, 1995);
  p.toDMY = packDate(31, 12, 1995);
  p.fromDM = packDate(1, 3, 0);
  p.toDM = packDate(30, 11, 0);
  // The period read from the data, used by the cases marked true.
  const TPackedDate readStart = packDate(1, 1, 1990);
  const TPackedDate readEnd = packDate(31, 12, 2000);
  using T = TTransform;
  const struct {
    T t;
    bool read;
    TPackedDate start, end;
  } cases[] = {
      {T::ltAverage, false, packDate(1, 3, 1980), packDate(30, 11, 1999)},
      {T::ltAverage, true, packDate(1, 3, 1990), packDate(30, 11, 2000)},
      {T::pctile, true, packDate(1, 3, 1990), packDate(30, 11, 2000)},
      {T::dataover, false, packDate(1, 3, 1980), packDate(30, 11, 1999)},
      {T::datafor, true, packDate(1, 3, 1980), packDate(30, 11, 1999)},
      {T::pdf, true, packDate(1, 3, 1980), packDate(30, 11, 1999)},
      {T::simple, true, packDate(1, 1, 1995), packDate(31, 12, 1995)},
  };
  for (const auto& c : cases) {
    const auto [s, e] = periodTimes(c.t, p, c.read ? readStart : noOutputStart(),
                                    c.read ? readEnd : noOutputEnd());
    EXPECT_EQ(s, c.start) << static_cast<int>(c.t) << " read " << c.read;
    EXPECT_EQ(e, c.end) << static_cast<int>(c.t) << " read " << c.read;
  }
  // A full date stored with year 0 takes its year from the year fields.
  p.fromDMY = packDate(5, 6, 0);
  const auto [s, e] = periodTimes(T::simple, p, noOutputStart(), noOutputEnd());
  EXPECT_EQ(s, packDate(5, 6, 1980)) << "a missing year comes from the year fields";
  EXPECT_EQ(e, packDate(31, 12, 1995));
}

}  // namespace
}  // namespace vdn
