// A chart section: the columns of its provider settings drawn as the series of a chart, kept on
// disk twice (the chart file, from which the chart editor opens it again, and a PNG picture),
// with an image element for the picture in the report.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/chartmodel.h"
#include "reports/datacomp.h"

namespace vdn {

class TDataChart : public TDataComponent, public TAnalysisChartSection {
 public:
  TDataChart() = default;

  std::string getHTML() override;

  // The data section's column, then its series style and an automatic colour.
  TFieldDescr* addChartColumn(int providerID, int colIDCode, const std::string& colName,
                              const std::string& colTitle, const std::string& colDescr, bool select,
                              int parent, TSeriesStyle style, TAggreg aggreg,
                              int subfield) override;
  TFieldDescr* addChartExpressionColumn(int providerID, const std::string& expr,
                                        const std::vector<std::string>& variables,
                                        const std::string& colName, const std::string& colTitle,
                                        const std::string& colDescr, bool select, int parent,
                                        TSeriesStyle style, TAggreg aggreg) override;

  // Writes the chart file and the picture of a chart under this section's file names (those of
  // its last generation); a picture that cannot be written gives a warning, not an error.
  void saveChart(const TChartModel& chart);
  // The chart of this section's chart file; nothing when there is none or it cannot be read.
  std::optional<TChartModel> reloadFromFile() const;
  // Raise EReportError when the picture cannot be drawn or written.
  static void saveChartToPNG(const TChartModel& chart, const std::string& sFileName);
  static void saveChartToJPEG(const TChartModel& chart, const std::string& sFileName);

  // The value range of a vertical axis and its fitting (chartmodel.h).
  static void getYRange(const TChartModel& chart, TAxisSide axis, double& maxm, double& minm);
  static void adjustYAxis(TChartModel& chart, TAxisSide axis, double maxm, double minm);

  // The files of the last generation; empty before it, or when nothing was written.
  const std::string& ChartFile() const { return FChartFile; }
  const std::string& PictureFile() const { return FPictureFile; }

  void setGridLines(bool v) override { ShowGridLines = v; }
  void setGridVertLines(bool v) override { ShowGridVertLines = v; }
  void setZeroYOrigin(bool v) override { ZeroYOrigin = v; }
  void setChartPath(const std::string& path) override { ChartPath = path; }
  void setChartName(const std::string& name) override { ChartName = name; }
  void setChartTitleVisible(bool v) override { ChartTitleVisible = v; }
  void setTitle(const std::string& title) override { ChartTitle = title; }
  void setHeight(int h) override { ChartHeight = h; }
  void setWidth(int w) override { ChartWidth = w; }

  // The folder of the chart files; a separator is put between it and the names.
  std::string ChartPath;
  bool Centred = false;
  // The chart files' name without extension; "chart" when empty. A name whose files exist
  // already gets "_2", "_3" ...
  std::string ChartName;
  std::string ChartTitle = "Title";
  bool ChartTitleVisible = true;
  int ChartHeight = 0;
  int ChartWidth = 0;
  TColour ChartColour = clWhite;
  bool ChartBorder = true;
  bool ShowGridVertLines = false;
  bool ShowGridLines = true;
  bool ZeroYOrigin = false;

  // The vertical axes' data ranges of the last generation (after the ZeroYOrigin rule), and the
  // bottom axis's range of cdf charts; the missing value when not recorded.
  double LeftAxisDataMin = MISSING_VALUE;
  double LeftAxisDataMax = MISSING_VALUE;
  double RightAxisDataMin = MISSING_VALUE;
  double RightAxisDataMax = MISSING_VALUE;
  double BottomAxisDataMin() const { return FBottomAxisDataMin; }
  double BottomAxisDataMax() const { return FBottomAxisDataMax; }

 private:
  TChartModel createChart(const std::string& title) const;
  void addSeries(TChartModel& chart, TProviderSettings& setting, std::vector<std::string>& units);
  std::string seriesTitle(const TProviderSettings& setting, TFieldDescr& field,
                          std::size_t k) const;
  void fitAxes(TChartModel& chart, TTransform transform) const;
  // The picture, or a notice in its place when it cannot be written.
  std::string writeFiles(const TChartModel& chart);
  bool writePicture(const TChartModel& chart);

  double FBottomAxisDataMin = MISSING_VALUE;
  double FBottomAxisDataMax = MISSING_VALUE;
  std::string FFileName;  // name the files took, without extension
  std::string FChartFile;
  std::string FPictureFile;
  // Only a picture the generation wrote is written again: any other would be a file the report
  // does not list.
  bool FPictureWritten = false;
};

// The folder and the chart name joined: "/" between them unless the folder is empty or ends
// with a separator already.
std::string chartFilePath(const std::string& folder, const std::string& name,
                          const std::string& extension);

// A chart name that is safe as a file name on any machine the report moves to: every
// character a file name cannot hold (a separator, ':', '*', '?', '"', '<', '>', '|', a control
// character) becomes "_".
std::string chartFileName(std::string_view name);

}  // namespace vdn
