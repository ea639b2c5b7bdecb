/*
 * Builds a chart section's chart from its provider settings and writes it to disk. getHTML resets
 * the outputs of the last generation and reads each provider. addSeries then turns the fields into
 * series in one of three ways: a pdf transform gives probability bars, a cdf transform gives
 * cumulative curves, and any other transform gives one series per heading along the x column.
 * After that the legend is sized and writeFiles stores the chart file and its PNG picture under a
 * reserved name. saveChart and reloadFromFile work on the file names of that last generation, so
 * before any getHTML call they do nothing or give nothing.
 */
#include "reports/datachart.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/stddate.h"
#include "core/stdstrng.h"
#include "reports/chartrender.h"
#include "reports/chartstore.h"
#include "reports/fileurl.h"
#include "reports/pagefile.h"

namespace vdn {

namespace {

// Subtracted before civilFromDays and added back after daysFromCivil, so it converts between the
// platform date-time and the day count those functions use.
constexpr long long kUnixEpochDateTime = 25569;

// The chart kind of a series style; nothing for the styles no section draws.
std::optional<TChartSeriesKind> seriesKind(TSeriesStyle style) {
  // Only these five styles map to a chart kind. The cdf and default branches skip a field with any
  // other style, while the pdf branch always draws bars whatever the style.
  switch (style) {
    case TSeriesStyle::line:
      return TChartSeriesKind::line;
    case TSeriesStyle::bar:
      return TChartSeriesKind::bar;
    case TSeriesStyle::area:
      return TChartSeriesKind::area;
    case TSeriesStyle::point:
      return TChartSeriesKind::point;
    case TSeriesStyle::box:
      return TChartSeriesKind::box;
    default:
      return std::nullopt;
  }
}

// A new series of the style with the settings each kind always has.
TChartSeries makeSeries(TChartSeriesKind kind, bool rightAxis) {
  // Only point series show their pointers, and only area series are stacked; every kind starts
  // with a line width of 1.
  TChartSeries s;
  s.kind = kind;
  s.rightAxis = rightAxis;
  s.lineWidth = 1;
  s.pointerVisible = kind == TChartSeriesKind::point;
  if (kind == TChartSeriesKind::area) s.stacked = true;
  return s;
}

// The platform date-time moved to the first of its year or month.
double startOfPeriod(double t, TInterval interval) {
  // Interval snapping: 15 March with months gives 1 March, and with years gives 1 January. The
  // floor drops the time of day; any other interval leaves the value unchanged.
  if (interval != TInterval::years && interval != TInterval::months) return t;
  // A value outside this range passes through unchanged, and because the test is negated NaN does
  // too.
  if (!(t > -657434 && t < 2958466)) return t;
  long long y;
  unsigned m, d;
  civilFromDays(static_cast<long long>(std::floor(t)) - kUnixEpochDateTime, y, m, d);
  if (interval == TInterval::years) m = 1;
  return static_cast<double>(daysFromCivil(y, m, 1) + kUnixEpochDateTime);
}

// The values of every distribution of the chart lie along its bottom axis: its title names
// each unit once.
void addDistributionUnits(TChartAxis& axis, const std::string& units) {
  // Walks the ", "-separated entries of the title. With title "kg, m", units "M" matches the
  // second entry ignoring case and nothing changes, while "s" gives "kg, m, s". An empty title
  // compares one empty entry, fails to match and becomes the units themselves.
  if (units.empty()) return;
  std::size_t from = 0;
  while (from <= axis.title.size()) {
    const std::size_t comma = axis.title.find(", ", from);
    const std::size_t end = comma == std::string::npos ? axis.title.size() : comma;
    if (sameTextIgnoringCase(axis.title.substr(from, end - from), units)) return;
    if (comma == std::string::npos) break;
    from = comma + 2;
  }
  axis.title = axis.title.empty() ? units : axis.title + ", " + units;
}

// Counts only the series flagged active, so inactive ones take no box slot.
std::size_t activeSeries(const TChartModel& chart) {
  return static_cast<std::size_t>(std::count_if(chart.series.begin(), chart.series.end(),
                                                [](const TChartSeries& s) { return s.active; }));
}

// The colour a series takes: the wanted one when the chart has it free, else the next free one.
TColour seriesColour(const TChartModel& chart, TColour wanted, bool forceAutomatic) {
  // The colour is picked automatically when forced, when the wanted one is clDefault or clNone, or
  // when another series already holds it.
  if (forceAutomatic || wanted == clDefault || wanted == clNone ||
      !isFreeSeriesColour(chart, wanted))
    return nextFreeSeriesColour(chart);
  return wanted;
}

}  // namespace

// Replaces control characters, DEL and the listed characters with '_', so "a/b:c" becomes "a_b_c".
// Bytes from 0x80 up are kept, which leaves multibyte UTF-8 intact.
std::string chartFileName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
      c = '_';
  }
  return out;
}

// ("out", "c", ".png") gives "out/c.png", and ("", "c", ".png") gives "c.png". writeFiles passes
// an empty name and extension to get just the folder with its trailing separator.
std::string chartFilePath(const std::string& folder, const std::string& name,
                          const std::string& extension) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path + name + extension;
}

// addColumn may give null, and then no chart settings are applied; the colour starts as clDefault,
// so seriesColour picks one.
TFieldDescr* TDataChart::addChartColumn(int providerID, int colIDCode, const std::string& colName,
                                        const std::string& colTitle, const std::string& colDescr,
                                        bool select, int parent, TSeriesStyle style, TAggreg aggreg,
                                        int subfield) {
  TFieldDescr* f = addColumn(providerID, colIDCode, colName, colTitle, colDescr, select, parent,
                             aggreg, subfield);
  if (f) {
    f->seriesStyle = style;
    f->seriesColour = clDefault;
  }
  return f;
}

TFieldDescr* TDataChart::addChartExpressionColumn(int providerID, const std::string& expr,
                                                  const std::vector<std::string>& variables,
                                                  const std::string& colName,
                                                  const std::string& colTitle,
                                                  const std::string& colDescr, bool select,
                                                  int parent, TSeriesStyle style, TAggreg aggreg) {
  TFieldDescr* f = addExpressionColumn(providerID, expr, variables, colName, colTitle, colDescr,
                                       select, parent, aggreg);
  if (f) {
    f->seriesStyle = style;
    f->seriesColour = clDefault;
  }
  return f;
}

// An empty ChartName falls back to "chart". 3D stays off here; addSeries turns it on for pdf
// charts with more than one series.
TChartModel TDataChart::createChart(const std::string& title) const {
  TChartModel c;
  c.name = ChartName.empty() ? "chart" : ChartName;
  c.width = ChartWidth;
  c.height = ChartHeight;
  c.view3D = false;
  c.titleVisible = ChartTitleVisible;
  c.title = title;
  c.legend.shadow = 1;
  c.bottomAxis.grid = ShowGridVertLines;
  c.leftAxis.grid = ShowGridLines;
  c.leftAxis.valueFormat = "0.###";
  c.leftAxis.titleAngle = 90;
  c.rightAxis.titleAngle = 90;
  return c;
}

// Changes the field: fieldHeadings grows to k+1 and an empty heading is filled with the field
// title. With title "Yield", heading "Wheat", prefix "A" and suffix " t", the text is "Yield (A:
// Wheat t)", and then columnHeading adds the aggregation.
std::string TDataChart::seriesTitle(const TProviderSettings& setting, TFieldDescr& field,
                                    std::size_t k) const {
  if (k >= field.fieldHeadings.size()) field.fieldHeadings.resize(k + 1);
  if (field.fieldHeadings[k].empty()) field.fieldHeadings[k] = field.fieldTitle;
  const std::string& heading = field.fieldHeadings[k];
  const std::string prefix = field.prefix.empty() ? std::string() : field.prefix + ": ";
  std::string text;
  if (!blanksTrimmed(field.fieldTitle).empty() &&
      heading.find(field.fieldTitle) == std::string::npos)
    text = field.fieldTitle + " (" + prefix + heading + field.suffix + ")";
  else
    text = prefix + heading + field.suffix;
  text = columnHeading(text, field.aggreg, false);
  // The table's stand-in for an empty cell is no chart text.
  if (text == "&nbsp;") text.clear();
  // A group heading stands alone when the text is empty or a single space; otherwise it is joined
  // to the text with ": ".
  if (field.groupID != 0)
    if (const THeaderGroup* g = setting.getGroupByID(field.groupID))
      text = (text.empty() || text == " ") ? g->heading : g->heading + ": " + text;
  return text;
}

// r is the data column of the current field's first heading and starts at 1. A field that is not
// an expression advances it by its heading count even when hidden, so later fields stay aligned;
// expression fields take no data columns. An out-of-range cell reads as the missing value or text.
void TDataChart::addSeries(TChartModel& chart, TProviderSettings& setting,
                           std::vector<std::string>& usedUnits) {
  TDoubleObject& data = setting.dataProvider->DblData();
  const std::size_t rows = data.y();
  const std::size_t cols = data.x();
  auto cell = [&](std::size_t c, std::size_t r) -> double {
    return (c < cols && r < rows) ? data.asDouble(c, r) : MISSING_VALUE;
  };
  auto cellText = [&](std::size_t c, std::size_t r) -> std::string {
    return (c < cols && r < rows) ? data.asString(c, r) : std::string(MISSING_TEXT);
  };
  const TTransform transform = setting.transform;
  std::size_t r = 1;
  // The field at index 0 never becomes a series.
  for (std::size_t s = 1; s < setting.fieldList.size(); ++s) {
    TFieldDescr& field = *setting.fieldList[s];
    const bool isExpr = field.fieldIndex == EXPRESSION_FIELD_INDEX;
    const std::size_t headings = field.fieldHeadings.size();
    if (!showField(setting, field)) {
      if (!isExpr) r += headings;
      continue;
    }
    const bool right = field.rightAxis;
    TChartAxis& vaxis = right ? chart.rightAxis : chart.leftAxis;
    // An expression field is drawn only when canEvaluateField allows it; otherwise its series hold
    // null points.
    const bool usable = !isExpr || canEvaluateField(setting, field);

    // For field s, columns 2s-1 and 2s hold the bin bounds and the probabilities. For s=1 that is
    // columns 1 and 2, and bin b spans bound rows b and b+1, so n rows give n-1 bars. Each bar
    // sits at the midpoint of its bin and is labelled "lo - hi".
    if (transform == TTransform::pdf) {
      TChartSeries ser = makeSeries(TChartSeriesKind::bar, right);
      ser.marksVisible = true;
      ser.marksTransparency = 45;
      ser.barWidthPercent = 100;
      ser.colour = seriesColour(chart, field.seriesColour, false);
      addDistributionUnits(chart.bottomAxis, field.units);
      vaxis.title = "Probability";
      vaxis.valueFormat = "0.00###";
      chart.bottomAxis.textLabels = true;
      chart.bottomAxis.labelsBetweenTicks = true;
      chart.bottomAxis.minorTicks = false;
      ser.xDateTime = false;
      ser.xName = "X";
      ser.yName = "Prob.";
      ser.title = seriesTitle(setting, field, 0);
      // Sets the section's own ZeroYOrigin, which fitAxes and the range records in getHTML then
      // read.
      ZeroYOrigin = true;
      if (!isExpr) {
        const std::size_t bounds = 2 * s - 1, probs = 2 * s;
        for (std::size_t b = 0; b + 1 < rows; ++b) {
          const std::string label = cellText(bounds, b) + " - " + cellText(bounds, b + 1);
          const double x = (cell(bounds, b) + cell(bounds, b + 1)) / 2;
          const double y = cell(probs, b);
          // A missing probability becomes a null point at 0, so the bin keeps its label.
          if (!isMissingValue(y) && !data.isMissing(probs, b))
            ser.points.push_back({x, y, false, label});
          else
            ser.points.push_back({x, 0, true, label});
        }
      }
      chart.series.push_back(std::move(ser));
    } else if (transform == TTransform::cdf) {
      const std::optional<TChartSeriesKind> kind = seriesKind(field.seriesStyle);
      if (kind) {
        TChartSeries ser = makeSeries(*kind, right);
        chart.bottomAxis.labelsBetweenTicks = true;
        ser.colour = seriesColour(chart, field.seriesColour, false);
        addDistributionUnits(chart.bottomAxis, field.units);
        vaxis.title = "Probability";
        vaxis.valueFormat = "0.00###";
        ser.xDateTime = false;
        ser.xName = "X";
        ser.yName = "Prob";
        ser.title = seriesTitle(setting, field, headings == 0 ? 0 : headings - 1);
        ZeroYOrigin = true;
        ser.marksVisible = false;
        if (*kind == TChartSeriesKind::bar) {
          ser.barWidthPercent = 15;
          ser.marksTransparency = 45;
          // Bar marks show only while fieldList has fewer than three entries.
          ser.marksVisible = setting.fieldList.size() < 3;
        } else if (*kind == TChartSeriesKind::line) {
          ser.pointerVisible = true;
          ser.pointerSize = 2;
        }
        if (!isExpr) {
          const std::size_t xcol = s == 1 ? 2 : r;
          for (std::size_t b = 0; b < rows; ++b) {
            const double x = cell(xcol, b);
            if (isMissingValue(x)) continue;
            ser.points.push_back({x, cell(1, b), false, {}});
          }
        }
        chart.series.push_back(std::move(ser));
      }
    } else {
      // Adds each unit to the vertical axis title once, ignoring case. usedUnits is shared by all
      // providers of one getHTML call.
      if (!field.units.empty() &&
          std::none_of(usedUnits.begin(), usedUnits.end(), [&](const std::string& u) {
            return sameTextIgnoringCase(u, field.units);
          })) {
        usedUnits.push_back(field.units);
        vaxis.title = vaxis.title.empty() ? field.units : vaxis.title + ", " + field.units;
      }
      const std::size_t first = chart.series.size();
      // One series per heading. Heading 0 takes the field colour and heading j takes
      // subfieldColour[j-1]; pctile forces automatic colours.
      for (std::size_t j = 0; j < headings; ++j) {
        const std::optional<TChartSeriesKind> kind = seriesKind(field.seriesStyle);
        if (!kind) continue;
        TChartSeries ser = makeSeries(*kind, right);
        TColour wanted = clDefault;
        if (j == 0)
          wanted = field.seriesColour;
        else if (j - 1 < field.subfieldColour.size())
          wanted = field.subfieldColour[j - 1];
        ser.colour = seriesColour(chart, wanted, transform == TTransform::pctile);
        ser.marksVisible = false;
        ser.xDateTime = false;
        ser.xName = "X";
        ser.yName = "Y";
        const bool box = *kind == TChartSeriesKind::box;
        if (box) ShowAggregForColumn = false;
        ser.title = seriesTitle(setting, field, j);
        if (*kind == TChartSeriesKind::bar) chart.bottomAxis.labelsBetweenTicks = true;
        if (!box && setting.dateTimeSequence) {
          ser.xDateTime = true;
          chart.bottomAxis.dateTime = true;
        }
        // The series counts among the active ones from here: a box stands at its own number.
        chart.series.push_back(std::move(ser));
        TChartSeries& added = chart.series.back();
        // Taken after the push so the box counts itself: the third active series is placed at x =
        // 3.
        const double boxX = static_cast<double>(activeSeries(chart));
        for (std::size_t b = 0; b < rows; ++b) {
          // The x value comes from column 0, snapped to the start of the year or month.
          double x = startOfPeriod(cell(0, b), setting.interval);
          bool present = false;
          double value = 0;
          if (!isExpr) {
            const std::size_t c = r + j;
            value = cell(c, b);
            // A value is present only when its column exists, its cell is not flagged missing and
            // it is not the missing value.
            present = c < cols && !data.isMissing(c, b) && !isMissingValue(value);
          } else if (usable && transform != TTransform::pctile) {
            value = fieldValue(setting, field, b, data);
            present = !isMissingValue(value);
          }
          // Boxes drop missing values altogether; other kinds keep a null point so each row keeps
          // its x.
          if (box) {
            if (!present) continue;
            x = boxX;
          }
          if (present)
            added.points.push_back({x, value, false, {}});
          else
            added.points.push_back({x, 0, true, {}});
        }
        if (box) {
          // Sorting by value leaves x unchanged, since every point of a box is at boxX; position
          // falls back to boxX when the box is empty.
          std::sort(added.points.begin(), added.points.end(),
                    [](const TChartPoint& a, const TChartPoint& b) { return a.y < b.y; });
          const TColour c = added.colour;
          // Pure black gives 0, below 12800, so the median is drawn in cream; white gives 255 ×
          // 109 = 27795, so it is drawn in black.
          const int brightness = colourRed(c) * 39 + colourGreen(c) * 59 + colourBlue(c) * 11;
          added.medianColour = brightness < 12800 ? clCream : clBlack;
          added.position = added.points.empty() ? boxX : added.points.front().x;
          chart.bottomAxis.customLabels.emplace_back(added.position, added.title);
          chart.bottomAxis.title = "Treatment";
          chart.bottomAxis.automatic = false;
          chart.bottomAxis.minimum = 0;
          // The range runs from 0 to the active count plus 1 in steps of 1, one slot per box. Each
          // box resets it, so the last box sets the range.
          chart.bottomAxis.maximum = static_cast<double>(activeSeries(chart)) + 1;
          chart.bottomAxis.textLabels = true;
          chart.bottomAxis.labelsBetweenTicks = true;
          chart.bottomAxis.increment = 1;
          chart.legend.visible = false;
        }
      }
      // The field's own series reversed, so the first is drawn last, on top.
      if (field.firstOnTop && transform != TTransform::pctile) {
        // With n = 3 the loop runs once (b = 1) and swaps the first and third series, leaving the
        // middle one in place.
        const std::size_t n = chart.series.size() - first;
        for (std::size_t b = 1; b <= n / 2; ++b)
          std::swap(chart.series[first + b - 1], chart.series[first + n - b]);
      }
    }
    if (!isExpr) r += headings;
  }

  // Probabilities never exceed 1, so both vertical axes are fixed at a maximum of 1.
  if (transform == TTransform::pdf) {
    for (TChartAxis* a : {&chart.leftAxis, &chart.rightAxis}) {
      a->automatic = false;
      a->maximum = 1;
    }
    if (chart.series.size() > 1) chart.view3D = true;
  }
  // Increments are in days. "yyyy" in any case gives 365, exactly "MMM yyyy" or "MMM" gives 30,
  // and any other format gives 1.
  if (setting.dateTimeSequence && transform != TTransform::pdf && transform != TTransform::cdf &&
      !DateFormat.empty()) {
    TChartAxis& b = chart.bottomAxis;
    b.dateTimeFormat = DateFormat;
    b.minorTicks = false;
    if (sameTextIgnoringCase(DateFormat, "yyyy"))
      b.increment = 365;
    else if (DateFormat == "MMM yyyy" || DateFormat == "MMM")
      b.increment = 30;
    else
      b.increment = 1;
  }
  fitAxes(chart, transform);
}

// The value format is set from the range only when the range is not a single value and the
// transform is not pdf or cdf; those keep the "0.00###" set in addSeries.
void TDataChart::fitAxes(TChartModel& chart, TTransform transform) const {
  for (TAxisSide side : {TAxisSide::left, TAxisSide::right}) {
    double maxm, minm;
    getYRange(chart, side, maxm, minm);
    if (ZeroYOrigin) minm = 0;
    adjustYAxis(chart, side, maxm, minm);
    if (maxm != minm && transform != TTransform::pdf && transform != TTransform::cdf)
      chart.axis(side).valueFormat = rangeValueFormat(maxm, minm, "##");
  }
}

// Outputs are reset first, so a generation that writes nothing reports no files from an earlier
// one.
std::string TDataChart::getHTML() {
  Warnings.clear();
  WrittenFiles.clear();
  FChartFile.clear();
  FPictureFile.clear();
  FPictureWritten = false;
  LeftAxisDataMin = LeftAxisDataMax = RightAxisDataMin = RightAxisDataMax = MISSING_VALUE;
  FBottomAxisDataMin = FBottomAxisDataMax = MISSING_VALUE;

  std::string html = FormattedHeading();
  TChartModel chart = createChart(ChartTitle);
  chart.colour = ChartColour;
  chart.border = ChartBorder;
  std::vector<std::string> usedUnits;
  for (auto& setting : providerList) {
    if (!setting->dataProvider) continue;
    prepareProvider(*setting);
    // A read giving fewer than 1 adds no series, but the ranges below are still taken from the
    // chart built so far.
    const int n = setting->dataProvider->read(setting->dataProvider->DblData(), setting->fieldList);
    if (n >= 1) addSeries(chart, *setting, usedUnits);
    // The chart holds the series of every provider read so far, so after the loop these records
    // cover the whole chart.
    double maxm, minm;
    getYRange(chart, TAxisSide::left, maxm, minm);
    LeftAxisDataMin = ZeroYOrigin ? 0 : minm;
    LeftAxisDataMax = maxm;
    getYRange(chart, TAxisSide::right, maxm, minm);
    RightAxisDataMin = ZeroYOrigin ? 0 : minm;
    RightAxisDataMax = maxm;
    // The bottom range is recorded only after a cdf provider; otherwise it keeps the missing value
    // set above.
    if (setting->transform == TTransform::cdf) {
      double lo, hi;
      axisDataRange(chart, TAxisSide::bottom, lo, hi);
      FBottomAxisDataMin = lo;
      FBottomAxisDataMax = hi;
    }
  }

  chart.legend.colourText =
      std::any_of(chart.series.begin(), chart.series.end(),
                  [](const TChartSeries& s) { return s.kind == TChartSeriesKind::line; });
  chart.legend.bold = true;
  chart.legend.alignment = TLegendAlignment::bottom;
  chart.legend.maxRows = static_cast<int>(chart.series.size());

  // A chart with no series gives an empty string: the heading is dropped and no file is written.
  if (chart.series.empty()) return {};

  if (chart.series.size() > 1 && chart.height > 0)
    if (std::shared_ptr<TChartRenderer> renderer = installedChartRenderer()) {
      // When the renderer throws, the chart is treated as having no legend entry and keeps its
      // height.
      int top = kNoLegendEntry;
      try {
        top = renderer->firstLegendItemTop(chart);
      } catch (const std::exception&) {
        top = kNoLegendEntry;
      }
      // A legend taller than the chart starts above its top: the chart grows all the more.
      // An entry below the chart's foot would shrink it to nothing.
      if (top != kNoLegendEntry && top <= chart.height + 172)
        chart.height = chart.height + 172 - top;
    }

  html += writeFiles(chart);
  if (Centred) html = "<center>" + html + "</center>";
  html += commentParagraph();
  return html;
}

// reserveChartFiles picks one name that serves both extensions.
std::string TDataChart::writeFiles(const TChartModel& chart) {
  // A name from a stored report may hold anything; only the folder given is written to.
  const std::string base = ChartName.empty() ? std::string("chart") : chartFileName(ChartName);
  const std::string folderPath = chartFilePath(ChartPath, "", "");
  FFileName = reserveChartFiles(folderPath, base, {".tee", ".png"});
  FChartFile = folderPath + FFileName + ".tee";
  FPictureFile = folderPath + FFileName + ".png";
  try {
    // When the chart file cannot be written, both reserved paths are removed and the exception is
    // passed on.
    saveChartFile(chart, FChartFile);
  } catch (...) {
    ::unlink(FChartFile.c_str());
    ::unlink(FPictureFile.c_str());
    throw;
  }
  WrittenFiles.push_back(FChartFile);
  // A failed picture leaves the chart file written and listed; the report shows the last warning
  // in its place.
  if (!writePicture(chart)) {
    const std::string notice = Warnings.empty() ? std::string() : Warnings.back();
    return "<p><i>" + htmlEscape(notice) + "</i></p>";
  }
  WrittenFiles.push_back(FPictureFile);
  FPictureWritten = true;
  // The image points at the picture, and its chartbinary attribute carries the chart file path.
  return "<img src=\"" + fileURL(FPictureFile) + "\" title=\"Click to edit\" alt=\"" +
         htmlEscape(ChartTitle) + "\" chartbinary=\"" + htmlEscape(FChartFile) + "\">";
}

bool TDataChart::writePicture(const TChartModel& chart) {
  try {
    saveChartToPNG(chart, FPictureFile);
    return true;
  } catch (const std::exception& e) {
    // The picture's place stays empty rather than holding a broken file.
    ::unlink(FPictureFile.c_str());
    Warnings.push_back(std::string(e.what()) + " Cannot save " + FFileName +
                       " chart to .png file.");
    return false;
  }
}

// Errors in the chart file propagate, while a picture failure is only recorded as a warning.
void TDataChart::saveChart(const TChartModel& chart) {
  if (FChartFile.empty()) return;
  saveChartFile(chart, FChartFile);
  if (!FPictureWritten) return;
  try {
    saveChartToPNG(chart, FPictureFile);
  } catch (const std::exception& e) {
    Warnings.push_back(std::string(e.what()) + " Cannot save " + FFileName +
                       " chart to .png file.");
  }
}

std::optional<TChartModel> TDataChart::reloadFromFile() const {
  if (FChartFile.empty()) return std::nullopt;
  try {
    // Any read failure gives nothing rather than an exception.
    return loadChartFile(FChartFile);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Renderer failures are passed on as EReportError, so callers catch one type. Width and height
// default to 0, so a chart whose size was never set fails here.
void TDataChart::saveChartToPNG(const TChartModel& chart, const std::string& sFileName) {
  std::shared_ptr<TChartRenderer> renderer = installedChartRenderer();
  if (!renderer) throw EReportError("No chart renderer is installed.");
  if (chart.width <= 0 || chart.height <= 0)
    throw EReportError("The chart has no size (" + std::to_string(chart.width) + " x " +
                       std::to_string(chart.height) + ").");
  std::string bytes;
  try {
    bytes = renderer->renderPNG(chart);
  } catch (const EReportError&) {
    throw;
  } catch (const std::exception& e) {
    throw EReportError(e.what());
  }
  writeFileThroughTemp(sFileName, bytes);
}

void TDataChart::saveChartToJPEG(const TChartModel& chart, const std::string& sFileName) {
  std::shared_ptr<TChartRenderer> renderer = installedChartRenderer();
  if (!renderer) throw EReportError("No chart renderer is installed.");
  if (chart.width <= 0 || chart.height <= 0)
    throw EReportError("The chart has no size (" + std::to_string(chart.width) + " x " +
                       std::to_string(chart.height) + ").");
  std::string bytes;
  try {
    // Quality 90 is passed to the renderer.
    bytes = renderer->renderJPEG(chart, 90);
  } catch (const EReportError&) {
    throw;
  } catch (const std::exception& e) {
    throw EReportError(e.what());
  }
  writeFileThroughTemp(sFileName, bytes);
}

void TDataChart::getYRange(const TChartModel& chart, TAxisSide axis, double& maxm, double& minm) {
  // Qualified with the namespace so that it reaches the free function and does not call itself.
  vdn::getYRange(chart, axis, maxm, minm);
}

void TDataChart::adjustYAxis(TChartModel& chart, TAxisSide axis, double maxm, double minm) {
  vdn::adjustYAxis(chart, axis, maxm, minm);
}

}  // namespace vdn
