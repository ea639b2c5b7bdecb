// The Simulation Results window's report rules without a window: the report folder and file
// names, chart names, the period text and times, and the texts of headings and columns.
#pragma once

#include "core/stddate.h"
#include "reports/defs.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vdn {

// A moment to the millisecond, as names are made from it.
struct TStamp {
  int year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int msec = 0;
};
TStamp stampNow();

// A new folder of the report's own inside the program's private temporary folder; its path
// ends in "/".
std::string newResultsFolder();
// "output_" + yymmddhhnnsszzz + ".html".
std::string resultsReportFileName(const TStamp& t);
// "chart_" + provider + "_" + month and second (two digits each) + a counter that makes the
// name new: no file of that name (with any extension) in folder, and not in issued, which
// takes the name.
std::string uniqueChartName(const std::string& folder, int providerID, const TStamp& t,
                            std::set<std::string>& issued);

// The results lists' texts, compared exactly; anything else gives none, line and days.
TAggreg aggregFromResultsText(std::string_view text);
TSeriesStyle styleFromResultsText(std::string_view text);
TInterval intervalFromResultsText(std::string_view text);

// '<i>[1 Jan - 31 Dec, 1980 - 1999]</i>'.
std::string periodText(TPackedDate start, TPackedDate end);

// Names, titles and run descriptions HTML-escaped before they go into the page.
std::string resultsHeading(std::string_view title, std::string_view runDescr);
std::string tableColumnTitle(std::string_view aggregText, TAggreg aggreg, std::string_view name);
std::string chartColumnTitle(std::string_view prefix, std::string_view aggregText, TAggreg aggreg,
                             std::string_view name);

// The period panel's values.
struct TResultsPeriod {
  TPackedDate fromDMY = 0;  // full dates
  TPackedDate toDMY = 0;
  TPackedDate fromDM = 0;  // day and month
  TPackedDate toDM = 0;
  int fromYear = 1980;
  int toYear = 1999;
};
// The range of the data read so far; these values mean no database has been read.
TPackedDate noOutputStart();
TPackedDate noOutputEnd();
// Start and end of the report period for the transform.
std::pair<TPackedDate, TPackedDate> periodTimes(TTransform t, const TResultsPeriod& p,
                                                TPackedDate outputStart, TPackedDate outputEnd);

}  // namespace vdn
