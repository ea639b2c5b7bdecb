// The chart file (".tee"): a chart model as versioned XML, from which the chart editor opens a
// chart again, and the writing of chart files and pictures: each goes to a temporary file first
// and is renamed into place; new chart files are created exclusively, never over another's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "reports/chartmodel.h"
#include "reports/pagefile.h"

namespace vdn {

// A chart file that cannot be read, with the path and what is wrong.
class EChartFileError : public EReportError {
 public:
  using EReportError::EReportError;
};

inline constexpr int CHART_FILE_VERSION = 1;

// The chart's XML text.
std::string chartToXML(const TChartModel& chart);
// Raises EChartFileError naming `where`: "Not a chart file: <where>" with the parser's position
// for text that does not parse or has another top element, and "<where>: <element> <attribute>
// \"<value>\" ..." for a value that cannot be read.
TChartModel chartFromXML(std::string_view text, const std::string& where);

// Raises EReportError "Cannot create file \"<path>\""; a file at the path stays as it was then.
void saveChartFile(const TChartModel& chart, const std::string& path);
// Raises EChartFileError "Cannot open file \"<path>\"" or as chartFromXML.
TChartModel loadChartFile(const std::string& path);

// folder + base, or base + "_2", "_3" ... : the first name for which every extension's file
// could be created, empty and exclusively. Returns the name; raises EReportError "Cannot create
// file \"<path>\"" when the folder takes no new file.
std::string reserveChartFiles(const std::string& folder, const std::string& base,
                              const std::vector<std::string>& extensions);

}  // namespace vdn
