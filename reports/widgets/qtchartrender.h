// The chart renderer on Qt Charts: a chart model becomes a QChart (stacked areas over running
// sums, bars and box plots on a category axis, number and date labels from our formatter at
// ticks we compute, 3D drawn flat), drawn off screen into an image. Needs a QApplication.
#pragma once

#include <QColor>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>

#include <memory>
#include <string>
#include <vector>

#include "reports/chartrender.h"

namespace vdn {

// Stands in for the desktop's scroll-bar colour, so a chart looks the same on every desktop.
inline const QColor kChartGrey(0xD4, 0xD0, 0xC8);

QColor toQColor(TColour c);
TColour fromQColor(const QColor& c);

// A model drawn as a QChart, with the model series each drawn series stands for (a model series
// may need several: a line with gaps is one piece per run of points).
struct TQtChart {
  std::unique_ptr<QChart> chart;
  struct Part {
    QAbstractSeries* series = nullptr;
    int modelSeries = -1;
    // A box plot series holds every box; the box of the model series is at this index.
    int boxIndex = -1;
  };
  std::vector<Part> parts;
  // The X values of a category axis, in category order (bars and box plots); empty otherwise.
  std::vector<double> categories;
  // In a chart of several distributions, each variable's classes stand apart: the model series
  // whose class each category is (-1 for the gap between two variables; a gap's X is NaN).
  // Empty in any other chart.
  std::vector<int> categorySeries;
  bool categoryAxis = false;

  // The category where X of a model series stands: its own class in a chart of distributions,
  // else X's place among the categories.
  double categoryOf(double x, int modelSeries) const;

  // The model series a drawn series stands for; -1 for none.
  int modelSeriesOf(const QAbstractSeries* s) const;
};

TQtChart buildQtChart(const TChartModel& model);

class TQtChartRenderer : public TChartRenderer {
 public:
  std::string renderPNG(const TChartModel& chart) override;
  std::string renderJPEG(const TChartModel& chart, int quality) override;
  int firstLegendItemTop(const TChartModel& chart) override;
};

// The chart at the model's size, white behind it.
QImage renderChartImage(const TChartModel& model);

// The legend of a chart's picture as laid out at the chart's size: each entry's text, its
// columns and rows, its top in pixels (-1 without a legend) and its height; and the plot's
// top and height.
struct TLegendLayout {
  std::vector<std::string> texts;
  int columns = 0;
  int rows = 0;
  int top = -1;
  int height = 0;
  int plotTop = 0;
  int plotHeight = 0;
};
TLegendLayout pictureLegendLayout(const TChartModel& model);

// The value marks a chart's picture shows over its bars, in series and then category order.
std::vector<std::string> pictureValueMarks(const TChartModel& model);

// Installs a TQtChartRenderer as the process's renderer (the program does this at start-up).
void installQtChartRenderer();

}  // namespace vdn
