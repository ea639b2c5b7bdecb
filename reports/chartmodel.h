// A chart as the report sections build it and the chart file keeps it: size, colours, titles,
// legend, the three axes and the series with their points. It knows nothing of any toolkit; a
// renderer (chartrender.h) draws it. Also the axis arithmetic the sections share: the value
// ranges of an axis, its fitting with margins, value formats and tick positions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/colours.h"

namespace vdn {

enum class TChartSeriesKind { line, bar, area, point, box };
enum class TLegendAlignment { left, right, top, bottom };
enum class TAxisSide { left, right, bottom };

struct TChartPoint {
  double x = 0;
  double y = 0;
  bool isNull = false;  // a gap: drawn as nothing
  std::string label;    // the X text of bar and pdf charts

  bool operator==(const TChartPoint&) const = default;
};

struct TChartAxis {
  std::string title;
  int titleAngle = 0;  // degrees; the left axis title is turned 90
  bool visible = true;
  // Range from the data; otherwise minimum and maximum hold.
  bool automatic = true;
  double minimum = 0;
  double maximum = 0;
  bool grid = false;
  // Number labels in the "0.###" notation (formatChartValue).
  std::string valueFormat = "0.###";
  // Bottom axis of date-time series: X values are platform date-times.
  bool dateTime = false;
  std::string dateTimeFormat;
  double increment = 0;  // label step (days for dates); 0 picks one
  bool minorTicks = true;
  // Categories: labels between ticks, taken from the points' labels.
  bool labelsBetweenTicks = false;
  bool textLabels = false;
  // Labels at given positions (the box plots' titles), drawn instead of number labels.
  std::vector<std::pair<double, std::string>> customLabels;

  bool operator==(const TChartAxis&) const = default;
};

struct TChartSeries {
  TChartSeriesKind kind = TChartSeriesKind::line;
  std::string title;
  TColour colour = clDefault;
  bool active = true;  // visible
  bool rightAxis = false;
  int lineWidth = 1;
  bool pointerVisible = false;  // point markers of a line series
  int pointerSize = 2;
  bool marksVisible = false;  // value marks beside the points
  int marksTransparency = 0;  // per cent
  int barWidthPercent = 70;
  bool stacked = false;  // areas stacked over the earlier stacked areas
  bool xDateTime = false;
  std::string xName = "X";
  std::string yName = "Y";
  std::vector<TChartPoint> points;
  // Box plots: the position on the bottom axis and the colour of the median line.
  double position = 0;
  TColour medianColour = clBlack;

  bool operator==(const TChartSeries&) const = default;
};

struct TChartLegend {
  bool visible = true;
  TLegendAlignment alignment = TLegendAlignment::bottom;
  bool colourText = false;  // entries written in their series colours
  bool bold = false;
  int maxRows = 0;  // 0: as many as needed
  int shadow = 1;

  bool operator==(const TChartLegend&) const = default;
};

struct TChartModel {
  std::string name;
  int width = 0;  // pixels; 0: not given
  int height = 0;
  TColour colour = clWhite;  // panel
  bool border = true;
  std::string title;
  bool titleVisible = true;
  bool view3D = false;  // drawn with depth: bar tops and sides, ribbons for lines and areas
  TChartLegend legend;
  TChartAxis leftAxis;
  TChartAxis rightAxis;
  TChartAxis bottomAxis;
  std::vector<TChartSeries> series;

  bool operator==(const TChartModel&) const = default;

  TChartAxis& axis(TAxisSide side);
  const TChartAxis& axis(TAxisSide side) const;
  // Whether a series is drawn against the vertical axis side.
  static bool onAxis(const TChartSeries& s, TAxisSide side);
};

// A colour no series has and that is not the background; the series palette in order
// (SERIES_COLOURS), then the palette again when every colour is taken.
bool isFreeSeriesColour(const TChartModel& chart, TColour c);
TColour nextFreeSeriesColour(const TChartModel& chart);

// The values a stacked area series stands on: per point, the sum of the values of the
// stacked area series before it at the same X, plus its own. Null points count as 0.
std::vector<double> stackedValues(const TChartModel& chart, std::size_t seriesIndex);

// The automatic range of an axis: the least and greatest value the active series on it show
// (stacked areas by their running sums; bars stand on 0). False with no value.
bool axisDataRange(const TChartModel& chart, TAxisSide side, double& minm, double& maxm);

// The range of the values on a vertical axis: every non-null value of its active series, the
// tops of stacked areas. Both 0 without values; magnitudes below 1E-100 become 0.
void getYRange(const TChartModel& chart, TAxisSide side, double& maxm, double& minm);
// Fixes the axis to the range with 5 % margins (a bound of 0 stays 0).
void adjustYAxis(TChartModel& chart, TAxisSide side, double maxm, double minm);
// "0." then, for a range of magnitude 1 or less, zeros for the first significant decimal,
// then the tail: range 0.5 with "##" gives "0.00##", 5 gives "0.0##", 50 gives "0.##".
std::string rangeValueFormat(double maxm, double minm, const std::string& tail);

// v in a "0.###" style format: '0' digits always shown, '#' digits only when not zero; the
// integer part in full; never "-0".
std::string formatChartValue(double v, const std::string& format);

// The five figures of a box plot over a series' non-null values: the least, the lower
// quartile, the median, the upper quartile and the greatest. The quartiles are the medians of the
// halves below and above the median (the median itself in neither when the count is odd).
struct TBoxFigures {
  double minimum = 0, lowerQuartile = 0, median = 0, upperQuartile = 0, maximum = 0;
};
// False for a series without values.
bool boxFigures(const TChartSeries& series, TBoxFigures& figures);

struct TAxisTick {
  double value = 0;
  std::string label;
};
// Where the labels of an axis stand over [minm, maxm], at most about maxTicks of them: round
// steps of 1, 2 or 5 times a power of ten for numbers; years, months or days (by the axis's
// increment) for dates; the custom labels when the axis has them.
std::vector<TAxisTick> axisTicks(const TChartAxis& axis, double minm, double maxm, int maxTicks);

}  // namespace vdn
