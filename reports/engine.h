// The report engine: an ordered list of report sections written as a static HTML report,
// either one page or a frame set of three pages (frame set, index page, content page).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/analysisman.h"
#include "reports/repcomp.h"
#include "reports/repdatetime.h"

namespace vdn {

class TDataTable;
class TTextSection;
class TDataText;
class TSummaryTable;
class TDataChart;
class TGridSection;

class TReportEngine {
 public:
  explicit TReportEngine(const std::string& name);
  ~TReportEngine();
  TReportEngine(const TReportEngine&) = delete;
  TReportEngine& operator=(const TReportEngine&) = delete;

  TDataTable* addDataSection(const std::string& sName, const std::string& sHeading,
                             const std::string& descr, bool selected);
  TTextSection* addTextSection(const std::string& sName, const std::string& sHeading,
                               const std::string& descr, bool selected);
  TDataText* addDataTextSection(const std::string& sName, const std::string& sHeading,
                                const std::string& descr, bool selected);
  TSummaryTable* addSummarySection(const std::string& sName, const std::string& sHeading,
                                   const std::string& descr, bool selected);
  // The chart's ChartName is sName without outer blanks, each inner blank made "_".
  TDataChart* addChartSection(const std::string& sName, const std::string& sHeading,
                              const std::string& descr, bool selected);
  TGridSection* addGridSection(const std::string& sName, const std::string& sHeading,
                               const std::string& descr, bool selected);

  int sectionCount() const { return static_cast<int>(FSectionsList.size()); }
  // 1-based; null out of range.
  TReportComponent* getSection(int index) const;
  // Exact (case-sensitive) names; null when none.
  TReportComponent* getSection(const std::string& name) const;
  TReportComponent* getSection(const std::string& name, bool selected) const;
  // The first section of that name ignoring case; true when one was removed.
  bool deleteSection(const std::string& sName);
  // 0-based positions; nothing when either is out of range.
  void moveSection(int curIndex, int newIndex);
  void deleteSections();

  // Writes the pages; returns true. Raises EReportError when a page cannot be written
  // (pages written before it stay); errors of a section pass unchanged.
  bool generateReport();

  // Warnings of the last generation (style sheet, sections), each once.
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  // Every file the last generation wrote; the only files a browser may replace or delete.
  const std::vector<std::string>& Manifest() const { return FManifest; }

  std::string ReportName;
  std::string ReportFile;
  std::string StyleText;   // the in-line style block last built
  std::string StyleSheet;  // path of the style-sheet file
  std::string Title;
  std::string FormattedTitle;  // HTML
  bool UseFrames = false;
  bool InlineStyleSheet = false;
  bool UseHeaderRows = false;
  bool IncludeDateTime = true;
  std::string ReportFooter;  // HTML
  TProgressCallbackFunction ProgressCallback;
  // The local date and time the date line shows.
  TReportClock Clock = localNowDateTime;

 private:
  template <class T>
  T* addSection(const std::string& sName, const std::string& sHeading, const std::string& descr,
                bool selected);
  void warn(const std::string& text);
  // Lines each followed by CR LF; a text already in file form.
  void writePage(const std::string& path, const std::vector<std::string>& lines);
  void writePageText(const std::string& path, const std::string& text);

  std::vector<std::unique_ptr<TReportComponent>> FSectionsList;
  std::vector<std::string> FWarnings;
  std::vector<std::string> FManifest;
};

// ReportFile with its extension replaced by the suffix ("report.html" + "_main.html").
std::string replaceExtension(const std::string& file, const std::string& suffix);

}  // namespace vdn
