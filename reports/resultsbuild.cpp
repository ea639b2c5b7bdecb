/*
 * Makes the names for a results report: a private folder, an output file name from a millisecond
 * time stamp, and chart names checked against both the folder and the names already issued. It
 * maps the results lists' texts to aggregation, series style and interval values, and builds
 * HTML-escaped headings and column titles. It also works out a report period's start and end from
 * the period panel, the transform and the range of data read.
 */
#include "reports/resultsbuild.h"

#include "core/osinterface.h"
#include "core/xmlparser.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

namespace vdn {

namespace {

// Keeps the last two digits with a leading zero: 123 gives "23" and 7 gives "07".
std::string two(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

// True when a file is named exactly stem or stem followed by a dot; a folder that cannot be listed
// counts as empty.
bool stemInFolder(const std::string& folder, const std::string& stem) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = e.path().filename().string();
    // The dot check stops a longer counter from matching: for the stem "chart_3_04091",
    // "chart_3_04091.png" matches but "chart_3_040910.png" does not.
    if (file == stem || file.rfind(stem + ".", 0) == 0) return true;
  }
  return false;
}

TPackedDate withYear(TPackedDate d, int year) { return packDate(packedDay(d), packedMonth(d), year); }

// A year of 0 marks a date whose year is not set.
bool hasYear(TPackedDate d) { return packedYear(d) != 0; }

}  // namespace

TStamp stampNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  TStamp t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  // Milliseconds come from the same clock reading as the seconds, taken modulo 1000.
  t.msec = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

std::string newResultsFolder() { return makePrivateTempSubfolder("results_"); }

std::string resultsReportFileName(const TStamp& t) {
  char ms[8];
  // Milliseconds are padded to three digits, so 45 becomes "045".
  std::snprintf(ms, sizeof ms, "%03d", t.msec % 1000);
  return "output_" + two(t.year) + two(t.month) + two(t.day) + two(t.hour) + two(t.minute) +
         two(t.second) + ms + ".html";
}

std::string uniqueChartName(const std::string& folder, int providerID, const TStamp& t,
                            std::set<std::string>& issued) {
  // For provider 3, month 4 and second 9 the base is "chart_3_0409", and the first name tried is
  // "chart_3_04090".
  const std::string base =
      "chart_" + std::to_string(providerID) + "_" + two(t.month) + two(t.second);
  // The counter grows until a name is neither issued nor on disk; the chosen name is recorded so
  // later calls skip it even before its file exists.
  for (int n = 0;; ++n) {
    std::string name = base + std::to_string(n);
    if (issued.count(name) || stemInFolder(folder, name)) continue;
    issued.insert(name);
    return name;
  }
}

TAggreg aggregFromResultsText(std::string_view text) {
  if (text == "Sum") return TAggreg::sum;
  if (text == "Average") return TAggreg::average;
  if (text == "Maximum") return TAggreg::maxm;
  if (text == "Minimum") return TAggreg::minm;
  if (text == "Std Dev.") return TAggreg::stddev;
  if (text == "Median") return TAggreg::median;
  if (text == "Count") return TAggreg::countof;
  return TAggreg::none;
}

TSeriesStyle styleFromResultsText(std::string_view text) {
  if (text == "Bar") return TSeriesStyle::bar;
  if (text == "Point") return TSeriesStyle::point;
  if (text == "Area") return TSeriesStyle::area;
  return TSeriesStyle::line;
}

TInterval intervalFromResultsText(std::string_view text) {
  if (text == "Months") return TInterval::months;
  if (text == "Years") return TInterval::years;
  return TInterval::days;
}

std::string periodText(TPackedDate start, TPackedDate end) {
  return "<i>[" + formatPackedDate(start, "D mmm") + " - " + formatPackedDate(end, "D mmm") +
         ", " + formatPackedDate(start, "YYYY") + " - " + formatPackedDate(end, "YYYY") + "]</i>";
}

std::string resultsHeading(std::string_view title, std::string_view runDescr) {
  return htmlEscape(title) + " " + htmlEscape(runDescr);
}

std::string tableColumnTitle(std::string_view aggregText, TAggreg aggreg, std::string_view name) {
  if (aggreg == TAggreg::none) return htmlEscape(name);
  return htmlEscape(aggregText) + "<br>" + htmlEscape(name);
}

std::string chartColumnTitle(std::string_view prefix, std::string_view aggregText, TAggreg aggreg,
                             std::string_view name) {
  const std::string title = htmlEscape(prefix) + htmlEscape(name);
  if (aggreg == TAggreg::none) return title;
  return htmlEscape(aggregText) + "(" + title + ")";
}

// This pair is compared exactly in periodTimes to mean no database has been read.
TPackedDate noOutputStart() { return packDate(1, 1, 9998); }
TPackedDate noOutputEnd() { return packDate(31, 12, -9998); }

std::pair<TPackedDate, TPackedDate> periodTimes(TTransform t, const TResultsPeriod& p,
                                                TPackedDate outputStart, TPackedDate outputEnd) {
  switch (t) {
    case TTransform::ltAverage:
    case TTransform::pctile:
    case TTransform::dataover: {
      // Until a database has been read its range is the "nothing read" pair: the year
      // fields stand in.
      const bool read = !(outputStart == noOutputStart() && outputEnd == noOutputEnd()) &&
                        hasYear(outputStart) && hasYear(outputEnd);
      const int y1 = read ? packedYear(outputStart) : p.fromYear;
      const int y2 = read ? packedYear(outputEnd) : p.toYear;
      return {withYear(p.fromDM, y1), withYear(p.toDM, y2)};
    }
    case TTransform::avOver:
    case TTransform::datafor:
    case TTransform::pdf:
    case TTransform::cdf:
      // These transforms always use the panel's day and month with the panel's years.
      return {withYear(p.fromDM, p.fromYear), withYear(p.toDM, p.toYear)};
    default:
      // Full dates keep their own year; a date whose year is 0 takes the panel's year for that
      // end.
      return {hasYear(p.fromDMY) ? p.fromDMY : withYear(p.fromDMY, p.fromYear),
              hasYear(p.toDMY) ? p.toDMY : withYear(p.toDMY, p.toYear)};
  }
}

}  // namespace vdn
