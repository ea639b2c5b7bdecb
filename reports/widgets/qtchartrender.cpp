/*
 * Turns a chart model into a Qt Charts chart, draws it into an image and encodes that as PNG or
 * JPEG. buildQtChart maps each drawn model series to Qt series and records in `parts` which Qt
 * series came from which model series. With any bar or box series the X values become category
 * indices. LaidOut puts the built chart in a scene at the model's size, then swaps Qt's legend and
 * bar labels for the program's own legend and MarksItem. renderChartImage draws that scene and,
 * for a 3D view, adds depth faces over it. Every public entry first requires a QApplication on its
 * own thread and a drawable size.
 */
#include "reports/widgets/qtchartrender.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "reports/repdatetime.h"
#include "reports/widgets/chartlegend.h"

namespace vdn {

namespace {

// Pictures beyond this many pixels would take gigabytes to draw.
constexpr long long kMaxPixels = 40'000'000;

// Every chart text uses one family; only the size and weight vary.
QFont chartFont(int points, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(points);
  f.setBold(bold);
  return f;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Throws unless the program runs a QApplication and the caller is on that application's thread.
// The charts are graphics items, so a bare QCoreApplication or a worker thread is refused before
// anything is built.
void requireApplication() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) throw std::runtime_error("Charts can only be drawn by the program's window system.");
  if (QThread::currentThread() != app->thread())
    throw std::runtime_error("Charts can only be drawn on the program's main thread.");
}

// The product is taken in long long so that large sides cannot overflow int. For example 8000 x
// 5000 is exactly 40,000,000 and passes, while 8001 x 5000 throws.
void checkSize(const TChartModel& m) {
  if (m.width <= 0 || m.height <= 0)
    throw std::runtime_error("The chart has no size (" + std::to_string(m.width) + " x " +
                             std::to_string(m.height) + ").");
  if (static_cast<long long>(m.width) * m.height > kMaxPixels)
    throw std::runtime_error("The chart is too large to draw (" + std::to_string(m.width) + " x " +
                             std::to_string(m.height) + ").");
}

// The range an axis shows: its fixed bounds, or the data's; never empty.
void shownRange(const TChartModel& m, TAxisSide side, double& lo, double& hi) {
  const TChartAxis& a = m.axis(side);
  if (a.automatic) {
    axisDataRange(m, side, lo, hi);
  } else {
    lo = a.minimum;
    hi = a.maximum;
  }
  // Infinite or NaN bounds collapse to 0, and the padding below then turns that into -1..1.
  if (!std::isfinite(lo) || !std::isfinite(hi)) lo = hi = 0;
  if (hi < lo) std::swap(lo, hi);
  // A single value is widened to keep the axis from being empty. Both at 20 gives a pad of 1 and a
  // range of 19..21; both at 0 gives -1..1.
  if (hi == lo) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.05;
    lo -= pad;
    hi += pad;
  }
}

// Labels of a category axis must differ: a repeated one gets invisible marks to tell it apart.
QString uniqueLabel(const QString& label, QSet<QString>& used) {
  // A zero-width space is appended until the text is unused, so a third "A" gets two of them. The
  // text still looks the same on screen.
  QString l = label;
  while (used.contains(l)) l += QChar(0x200B);
  used.insert(l);
  return l;
}

// Builds a category axis whose labels sit on their values, so each tick from axisTicks shows its
// own text at its own value. The caller adds the returned axis to a chart.
QCategoryAxis* numberAxis(const TChartAxis& a, double lo, double hi, int maxTicks) {
  auto* axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  axis->setRange(lo, hi);
  axis->setStartValue(lo);
  QSet<QString> used;
  for (const TAxisTick& t : axisTicks(a, lo, hi, maxTicks))
    axis->append(uniqueLabel(qs(t.label), used), t.value);
  axis->setGridLineVisible(a.grid);
  axis->setLabelsFont(chartFont(7));
  axis->setTitleFont(chartFont(7));
  if (!a.title.empty()) axis->setTitleText(qs(a.title));
  axis->setVisible(a.visible);
  return axis;
}

// An exact match in the custom labels wins. Otherwise a date axis formats the value with its
// format, or "dd/mm/yyyy" when none is set, and any other axis formats it as a number.
std::string xText(const TChartModel& m, double x) {
  for (const auto& [pos, text] : m.bottomAxis.customLabels)
    if (pos == x) return text;
  if (m.bottomAxis.dateTime)
    return formatReportDateTime(
        m.bottomAxis.dateTimeFormat.empty() ? "dd/mm/yyyy" : m.bottomAxis.dateTimeFormat, x);
  return formatChartValue(x, m.bottomAxis.valueFormat);
}

// Inactive series are skipped everywhere: categories, axes, series, legend texts.
bool drawn(const TChartSeries& s) { return s.active; }

// The bars of a distribution: as wide as their class, each class labelled.
bool isDistribution(const TChartSeries& s) {
  // A series with no points, or with any point lacking a label, is not a distribution.
  return drawn(s) && s.kind == TChartSeriesKind::bar && s.barWidthPercent >= 100 &&
         !s.points.empty() &&
         std::all_of(s.points.begin(), s.points.end(),
                     [](const TChartPoint& p) { return !p.label.empty(); });
}

// Value marks over bars: each text centred just above its bar's top, on a pale ground.
class MarksItem : public QGraphicsItem {
 public:
  explicit MarksItem(std::vector<std::pair<QPointF, QString>> marks)
      : FMarks(std::move(marks)), FFont(chartFont(6)) {}
  const std::vector<std::pair<QPointF, QString>>& marks() const { return FMarks; }
  // The union of every mark's box; with no marks it is a null rectangle.
  QRectF boundingRect() const override {
    QRectF r;
    for (const auto& m : FMarks) r |= boxOf(m.first, m.second);
    return r;
  }
  // Where a mark's text stands for a bar's top at `at`: centred above it, inside the picture.
  static QRectF boxOf(QPointF at, const QString& text) {
    const QFontMetrics fm(chartFont(6));
    const int w = fm.horizontalAdvance(text) + 4, h = fm.height();
    // The top is clamped to 1 so a mark over a bar reaching the picture's top stays inside. For
    // example at.y = 5 with h = 12 gives 5 - 12 - 2 = -9, which becomes 1.
    return QRectF(at.x() - w / 2.0, std::max(1.0, at.y() - h - 2), w, h);
  }
  void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
    p->setFont(FFont);
    for (const auto& [at, text] : FMarks) {
      const QRectF box = boxOf(at, text);
      // A pale yellow at alpha 200 lets grid lines show faintly through the mark.
      p->fillRect(box, QColor(255, 255, 225, 200));
      p->setPen(Qt::black);
      p->drawText(box, Qt::AlignCenter, text);
    }
  }

 private:
  std::vector<std::pair<QPointF, QString>> FMarks;
  QFont FFont;
};

}  // namespace

QColor toQColor(TColour c) {
  // clNone and clDefault both become black.
  if (c == clNone || c == clDefault) return QColor(Qt::black);
  return QColor(colourRed(c), colourGreen(c), colourBlue(c));
}

// Alpha is dropped; only red, green and blue carry over.
TColour fromQColor(const QColor& c) {
  return colourFromRGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                       static_cast<std::uint8_t>(c.blue()));
}

// With several distributions, `categories` is not sorted and holds NaN gaps. It is searched for
// the index with this X in this series' own block, then for any block with this X, else it returns
// one past the end. Otherwise `categories` came sorted from a map, so lower_bound gives the index.
// For categories {1, 2, 5}, x = 5 gives 2, and x = 3 also gives 2.
double TQtChart::categoryOf(double x, int modelSeries) const {
  if (!categorySeries.empty()) {
    for (std::size_t k = 0; k < categories.size(); ++k)
      if (categories[k] == x && categorySeries[k] == modelSeries) return static_cast<double>(k);
    for (std::size_t k = 0; k < categories.size(); ++k)
      if (categories[k] == x) return static_cast<double>(k);
    return static_cast<double>(categories.size());
  }
  auto it = std::lower_bound(categories.begin(), categories.end(), x);
  return static_cast<double>(it - categories.begin());
}

// Returns -1 for a series this build did not record. A shared bar or box series answers with its
// first part's model series.
int TQtChart::modelSeriesOf(const QAbstractSeries* s) const {
  for (const Part& p : parts)
    if (p.series == s) return p.modelSeries;
  return -1;
}

TQtChart buildQtChart(const TChartModel& m) {
  TQtChart q;
  q.chart = std::make_unique<QChart>();
  QChart& chart = *q.chart;
  // The chart is drawn once into a picture, so animations would only delay the final layout.
  chart.setAnimationOptions(QChart::NoAnimation);
  chart.setBackgroundRoundness(0);
  chart.setBackgroundBrush(toQColor(m.colour));
  chart.setBackgroundPen(m.border ? QPen(QColor(0x80, 0x80, 0x80), 1) : QPen(Qt::NoPen));
  chart.setMargins(QMargins(2, 2, 2, 2));
  chart.layout()->setContentsMargins(0, 0, 0, 0);
  // The back wall: white, no frame.
  chart.setPlotAreaBackgroundVisible(true);
  chart.setPlotAreaBackgroundBrush(Qt::white);
  chart.setPlotAreaBackgroundPen(Qt::NoPen);
  chart.setTitleFont(chartFont(9, true));
  if (m.titleVisible && !m.title.empty()) chart.setTitle(qs(m.title));

  const bool anyBar = std::any_of(m.series.begin(), m.series.end(), [](const TChartSeries& s) {
    return drawn(s) && s.kind == TChartSeriesKind::bar;
  });
  const bool anyBox = std::any_of(m.series.begin(), m.series.end(), [](const TChartSeries& s) {
    return drawn(s) && s.kind == TChartSeriesKind::box;
  });
  // With a bar or box series, every X is replaced by its category index. Line, point and area
  // series drawn with them share that axis.
  q.categoryAxis = anyBar || anyBox;

  // Categories: every X the drawn series have (box plots by their positions), in order; in a
  // chart of several distributions, each variable's classes in a block of their own.
  std::vector<std::string> labels;
  std::vector<std::size_t> blockStarts;  // where each block's labels start counting
  if (q.categoryAxis) {
    std::vector<std::size_t> distributions;
    for (std::size_t i = 0; i < m.series.size(); ++i)
      if (isDistribution(m.series[i])) distributions.push_back(i);
    // Two or more distributions are laid out block after block. A NaN category with series -1 and
    // an empty label separates two blocks, so it holds no bar and gets no label.
    if (distributions.size() >= 2) {
      for (std::size_t i : distributions) {
        if (!q.categories.empty()) {
          // A gap between two variables' classes.
          q.categories.push_back(std::numeric_limits<double>::quiet_NaN());
          q.categorySeries.push_back(-1);
          labels.emplace_back();
        }
        blockStarts.push_back(q.categories.size());
        // The stable sort works on a copy, ordering classes by X while equal X values keep their
        // model order.
        std::vector<TChartPoint> classes = m.series[i].points;
        std::stable_sort(classes.begin(), classes.end(),
                         [](const TChartPoint& a, const TChartPoint& b) { return a.x < b.x; });
        for (const TChartPoint& p : classes) {
          q.categories.push_back(p.x);
          q.categorySeries.push_back(static_cast<int>(i));
          labels.push_back(p.label);
        }
      }
    } else {
      // The map sorts and de-duplicates X values across all drawn series. The first label for an X
      // stays unless it is empty and a later point has one. A box plot adds its position with its
      // title, and emplace never overwrites an existing one.
      std::map<double, std::string> categoryLabel;
      for (const TChartSeries& s : m.series) {
        if (!drawn(s)) continue;
        if (s.kind == TChartSeriesKind::box) {
          categoryLabel.emplace(s.position, s.title);
          continue;
        }
        for (const TChartPoint& p : s.points) {
          auto it = categoryLabel.find(p.x);
          if (it == categoryLabel.end())
            categoryLabel.emplace(p.x, p.label.empty() ? xText(m, p.x) : p.label);
          else if (it->second.empty() && !p.label.empty())
            it->second = p.label;
        }
      }
      for (const auto& [x, label] : categoryLabel) {
        q.categories.push_back(x);
        labels.push_back(label);
      }
      // A single block starting at the first category.
      blockStarts.push_back(0);
    }
  }
  // Maps a model X to the plotted X: the category index on a category axis, else X unchanged.
  auto xOf = [&](double x, std::size_t series) -> double {
    return q.categoryAxis ? q.categoryOf(x, static_cast<int>(series)) : x;
  };

  // Axes.
  const int vTicks = std::max(2, m.height / 40);
  const int hTicks = std::max(2, m.width / 90);
  QAbstractAxis* bottom = nullptr;
  if (q.categoryAxis) {
    // A number axis over the category indices, so that labels may skip categories: a category
    // axis would cut every label to its category's width.
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const double n = static_cast<double>(labels.size());
    // Each index k gets the slot k-0.5..k+0.5, so bars and boxes stand centred on their category.
    axis->setRange(-0.5, n - 0.5);
    axis->setStartValue(-0.5);
    QSet<QString> used;
    // More categories than labels fit: every k-th keeps its label, counted from the start of
    // each variable's classes; of two labels that would run into each other the later goes.
    const std::size_t fit = std::max<std::size_t>(1, static_cast<std::size_t>(m.width) / 70);
    // For a width of 700, fit is 10; 25 labels then give step 3, so indices 0, 3, 6 and so on keep
    // their label, counted anew in each block.
    const std::size_t step = std::max<std::size_t>(1, (labels.size() + fit - 1) / fit);
    const QFontMetrics fm(chartFont(7));
    // An estimate of the pixels each category takes, with 60 pixels assumed for the vertical axes.
    // It serves only to judge whether two labels would overlap.
    const double perCategory = std::max(1.0, m.width - 60.0) / std::max<std::size_t>(1, labels.size());
    auto halfWidth = [&](std::size_t k) {
      return fm.horizontalAdvance(qs(labels[k])) / 2.0 + 3;
    };
    // Carried across blocks, so a block's first label is also checked against the previous block's
    // last.
    double lastRight = -1e9;
    for (std::size_t b = 0; b < blockStarts.size(); ++b) {
      const bool last = b + 1 == blockStarts.size();
      const std::size_t end = last ? labels.size() : blockStarts[b + 1];
      // Each variable's first class keeps its label: the one before gives way.
      const double nextLeft =
          last ? 1e9
               : static_cast<double>(end) * perCategory - halfWidth(end);
      for (std::size_t k = blockStarts[b]; k < end; k += step) {
        if (labels[k].empty()) continue;
        const double half = halfWidth(k);
        const double centre = static_cast<double>(k) * perCategory;
        // The overlap check applies only with several blocks; a single block relies on `step`
        // alone.
        if (blockStarts.size() > 1 &&
            (centre - half < lastRight || (k > blockStarts[b] && centre + half > nextLeft)))
          continue;
        axis->append(uniqueLabel(qs(labels[k]), used), static_cast<double>(k));
        lastRight = centre + half;
      }
    }
    axis->setGridLineVisible(m.bottomAxis.grid);
    axis->setLabelsFont(chartFont(7));
    axis->setTitleFont(chartFont(7));
    if (!m.bottomAxis.title.empty()) axis->setTitleText(qs(m.bottomAxis.title));
    bottom = axis;
  } else {
    double lo, hi;
    shownRange(m, TAxisSide::bottom, lo, hi);
    bottom = numberAxis(m.bottomAxis, lo, hi, hTicks);
  }
  chart.addAxis(bottom, Qt::AlignBottom);
  double lo, hi;
  shownRange(m, TAxisSide::left, lo, hi);
  QCategoryAxis* left = numberAxis(m.leftAxis, lo, hi, vTicks);
  chart.addAxis(left, Qt::AlignLeft);
  QCategoryAxis* right = nullptr;
  // A right axis exists only when a drawn series asks for one. Otherwise such series fall back to
  // the left axis in `attach`.
  if (std::any_of(m.series.begin(), m.series.end(),
                  [](const TChartSeries& s) { return drawn(s) && s.rightAxis; })) {
    shownRange(m, TAxisSide::right, lo, hi);
    right = numberAxis(m.rightAxis, lo, hi, vTicks);
    chart.addAxis(right, Qt::AlignRight);
  }

  // Adds the series to the chart, attaches it to the bottom axis and to the right or left axis,
  // and records a Part. It hides the series' legend markers when it should not be in the legend.
  // `box` is the category index for box plots and -1 for everything else.
  auto attach = [&](QAbstractSeries* s, int index, bool rightAxis, bool inLegend, int box = -1) {
    chart.addSeries(s);
    s->attachAxis(bottom);
    s->attachAxis(rightAxis && right ? right : left);
    q.parts.push_back({s, index, box});
    if (!inLegend)
      for (QLegendMarker* mk : chart.legend()->markers(s)) mk->setVisible(false);
  };

  // Bars of one vertical axis share a series, side by side; bars as wide as their class (the
  // distributions) stand each in its own, over one another.
  std::map<bool, QBarSeries*> sharedBars;
  std::map<int, std::vector<std::pair<std::unique_ptr<QBoxSet>, int>>> boxSets;
  for (std::size_t i = 0; i < m.series.size(); ++i) {
    const TChartSeries& s = m.series[i];
    if (!drawn(s)) continue;
    const int index = static_cast<int>(i);
    const QColor colour = toQColor(s.colour);
    switch (s.kind) {
      case TChartSeriesKind::line: {
        // The points go in before the series joins the chart: added one by one to a drawn
        // series, each would lay the whole series out again.
        QPen pen(colour, std::max(1, s.lineWidth));
        // Null points split the line into separate runs, and consecutive or leading nulls add no
        // empty run. A trailing empty run is dropped unless it is the only one, so a series of
        // only nulls still yields one empty piece with its legend entry.
        std::vector<QList<QPointF>> runs(1);
        for (const TChartPoint& p : s.points) {
          if (p.isNull) {
            if (!runs.back().isEmpty()) runs.emplace_back();
            continue;
          }
          runs.back().append(QPointF(xOf(p.x, i), p.y));
        }
        if (runs.size() > 1 && runs.back().isEmpty()) runs.pop_back();
        bool first = true;
        for (const QList<QPointF>& run : runs) {
          auto* piece = new QLineSeries;
          piece->setName(qs(s.title));
          piece->setPen(pen);
          piece->setColor(colour);
          if (s.pointerVisible) {
            piece->setPointsVisible(true);
            piece->setMarkerSize(std::max(3, s.pointerSize * 2 + 1));
          }
          piece->replace(run);
          // Only the first piece has a legend entry (an empty series still has one).
          attach(piece, index, s.rightAxis, first);
          first = false;
        }
        break;
      }
      case TChartSeriesKind::point: {
        auto* sc = new QScatterSeries;
        sc->setName(qs(s.title));
        sc->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        sc->setMarkerSize(std::max(5, s.pointerSize * 2 + 3));
        sc->setColor(colour);
        sc->setBorderColor(colour);
        QList<QPointF> points;
        for (const TChartPoint& p : s.points)
          if (!p.isNull) points.append(QPointF(xOf(p.x, i), p.y));
        sc->replace(points);
        attach(sc, index, s.rightAxis, true);
        break;
      }
      case TChartSeriesKind::area: {
        auto* upper = new QLineSeries;
        QLineSeries* lower = nullptr;
        const std::vector<double> tops =
            s.stacked ? stackedValues(m, i) : std::vector<double>(s.points.size(), 0.0);
        if (s.stacked) lower = new QLineSeries;
        QList<QPointF> up, down;
        for (std::size_t k = 0; k < s.points.size(); ++k) {
          const TChartPoint& p = s.points[k];
          const double own = p.isNull ? 0 : p.y;
          const double top = s.stacked ? tops[k] : own;
          up.append(QPointF(xOf(p.x, i), top));
          down.append(QPointF(xOf(p.x, i), top - own));
        }
        upper->replace(up);
        if (lower) lower->replace(down);
        auto* area = new QAreaSeries(upper, lower);
        // Both lines are parented to the area series so that they are deleted with it.
        upper->setParent(area);
        if (lower) lower->setParent(area);
        area->setName(qs(s.title));
        area->setBrush(colour);
        area->setPen(Qt::NoPen);
        attach(area, index, s.rightAxis, true);
        break;
      }
      case TChartSeriesKind::bar: {
        auto* set = new QBarSet(qs(s.title));
        set->setColor(colour);
        set->setBorderColor(colour);
        std::map<double, double> byX;
        // The first point at an X wins; a null point counts as 0.
        for (const TChartPoint& p : s.points) byX.emplace(p.x, p.isNull ? 0 : p.y);
        QList<qreal> values;
        // One value per category, in category order. For categories {1, 2, 5} and points at 1 and
        // 5 the values are {y1, 0, y5}.
        for (std::size_t k = 0; k < q.categories.size(); ++k) {
          // Another variable's classes hold no bar of this one.
          const bool own = q.categorySeries.empty() || q.categorySeries[k] == index;
          auto it = own ? byX.find(q.categories[k]) : byX.end();
          values.append(it == byX.end() ? 0 : it->second);
        }
        set->append(values);
        QBarSeries* bars = nullptr;
        // A bar at 100% width or more gets a series of its own. The others share one series per
        // axis side, which takes its width and label settings from the first series that created
        // it.
        const bool own = s.barWidthPercent >= 100;
        if (!own) bars = sharedBars[s.rightAxis];
        if (!bars) {
          bars = new QBarSeries;
          bars->setBarWidth(std::clamp(s.barWidthPercent, 5, 100) / 100.0);
          bars->setLabelsVisible(s.marksVisible);
          bars->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
          bars->setLabelsPrecision(4);
          attach(bars, index, s.rightAxis, true);
          if (!own) sharedBars[s.rightAxis] = bars;
        } else {
          // A later set in a shared series is recorded without attaching it again. This keeps the
          // Parts of a bar series in the same order as its sets, and placeMarks relies on that
          // order.
          q.parts.push_back({bars, index, -1});
        }
        bars->append(set);
        break;
      }
      case TChartSeriesKind::box: {
        TBoxFigures f;
        // Figures that cannot be computed draw an all-zero box.
        if (!boxFigures(s, f)) f = TBoxFigures{};
        auto set = std::make_unique<QBoxSet>(f.minimum, f.lowerQuartile, f.median, f.upperQuartile,
                                             f.maximum, qs(s.title));
        set->setBrush(colour);
        set->setPen(QPen(toQColor(s.medianColour), 1, Qt::DotLine));
        // Keyed by the category index, truncated to an int; boxes only occur with a category axis,
        // so xOf gives the index.
        boxSets[static_cast<int>(xOf(s.position, i))].emplace_back(std::move(set), index);
        break;
      }
    }
  }
  // Every box in one series, each at its category's place.
  if (!boxSets.empty()) {
    // Empty boxes fill every index with no box of its own, so a box's place in the series equals
    // its category index.
    auto* boxes = new QBoxPlotSeries;
    boxes->setBoxWidth(0.5);
    const int last = boxSets.rbegin()->first;
    bool attached = false;
    for (int at = 0; at <= last; ++at) {
      auto it = boxSets.find(at);
      if (it == boxSets.end()) {
        boxes->append(new QBoxSet(0, 0, 0, 0, 0));
        continue;
      }
      // Two boxes at one place: the later ones are not drawn.
      boxes->append(it->second.front().first.release());
      const int index = it->second.front().second;
      if (!attached) {
        // The box series is attached once, with the first box's model series and axis side; every
        // later box adds a Part carrying its category index.
        attach(boxes, index, m.series[static_cast<std::size_t>(index)].rightAxis, true, at);
        attached = true;
      } else {
        q.parts.push_back({boxes, index, at});
      }
    }
  }

  QLegend* legend = chart.legend();
  // With no series at all the legend is hidden even when the model asks for one.
  legend->setVisible(m.legend.visible && !m.series.empty());
  switch (m.legend.alignment) {
    case TLegendAlignment::left:
      legend->setAlignment(Qt::AlignLeft);
      break;
    case TLegendAlignment::right:
      legend->setAlignment(Qt::AlignRight);
      break;
    case TLegendAlignment::top:
      legend->setAlignment(Qt::AlignTop);
      break;
    case TLegendAlignment::bottom:
      legend->setAlignment(Qt::AlignBottom);
      break;
  }
  legend->setMarkerShape(QLegend::MarkerShapeRectangle);
  legend->setFont(chartFont(7, m.legend.bold));
  // Entries that would not fit in full show what tells them apart.
  {
    const QFontMetrics fm(chartFont(7, m.legend.bold));
    // The shortened texts follow the drawn series in order, and `k` walks them in step. Only
    // markers whose label still equals the series' title are relabelled.
    std::vector<std::string> titles;
    for (const TChartSeries& s : m.series)
      if (drawn(s)) titles.push_back(s.title);
    const std::vector<std::string> shown = legendTexts(titles, m, fm);
    std::size_t k = 0;
    for (std::size_t i = 0; i < m.series.size() && k < shown.size(); ++i) {
      if (!drawn(m.series[i])) continue;
      for (const TQtChart::Part& p : q.parts)
        if (p.modelSeries == static_cast<int>(i))
          for (QLegendMarker* mk : legend->markers(p.series))
            if (mk->label() == qs(m.series[i].title)) mk->setLabel(qs(shown[k]));
      ++k;
    }
  }
  // Coloured text takes each marker's colour from the model series of its Part.
  if (m.legend.colourText)
    for (const TQtChart::Part& p : q.parts)
      for (QLegendMarker* mk : legend->markers(p.series))
        mk->setLabelBrush(toQColor(m.series[static_cast<std::size_t>(p.modelSeries)].colour));
  return q;
}

namespace {

// The chart laid out at the model's size in a scene of its own.
struct LaidOut {
  // The scene takes the chart over. The layout is activated, pending layout requests are
  // delivered, and the layout is activated again, so the plot area is settled before placeMarks
  // maps values to positions.
  explicit LaidOut(const TChartModel& m) : built(buildQtChart(m)) {
    chart = built.chart.release();  // the scene owns it from here
    scene.addItem(chart);
    placeLegend(m);
    chart->setGeometry(0, 0, m.width, m.height);
    chart->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    chart->layout()->activate();
    placeMarks(m);
  }
  // The value marks of bars are ours as well: Qt's show only where a label fits its bar.
  void placeMarks(const TChartModel& m) {
    std::vector<std::pair<QPointF, QString>> marks;
    for (QAbstractSeries* s : chart->series()) {
      auto* bars = qobject_cast<QBarSeries*>(s);
      if (!bars || !bars->isLabelsVisible()) continue;
      // Qt's labels are switched off even when no mark ends up shown.
      bars->setLabelsVisible(false);
      const QList<QBarSet*> sets = bars->barSets();
      const double n = static_cast<double>(sets.size());
      const double w = bars->barWidth();
      int si = 0;
      for (const TQtChart::Part& p : built.parts) {
        if (p.series != bars) continue;
        // The Parts of a bar series follow its sets' order, so `si` picks the set for each Part.
        if (si >= sets.size()) break;
        const QBarSet* set = sets[si];
        const bool shown =
            p.modelSeries >= 0 && m.series[static_cast<std::size_t>(p.modelSeries)].marksVisible;
        for (int k = 0; shown && k < set->count(); ++k) {
          const double v = set->at(k);
          if (v == 0) continue;  // an empty class has no mark
          // The centre of set si's bar within category k. With w = 0.8, n = 2, si = 1 and k = 3 it
          // is 3 - 0.4 + 1.5 * 0.4 = 3.2.
          const double x = k - w / 2 + (si + 0.5) * w / n;
          const QPointF at = chart->mapToPosition(QPointF(x, v), bars);
          const QString text = QString::number(v, 'g', 4);
          // A mark that would cover one already placed is left out: neither could be read.
          const QRectF box = MarksItem::boxOf(at, text);
          if (std::any_of(marks.begin(), marks.end(), [&](const auto& placed) {
                return MarksItem::boxOf(placed.first, placed.second).intersects(box);
              }))
            continue;
          marks.emplace_back(at, text);
        }
        ++si;
      }
    }
    if (marks.empty()) return;
    valueMarks = new MarksItem(std::move(marks));
    valueMarks->setParentItem(chart);
  }
  // The picture's legend is ours: Qt's would cut every text to one row's share of the width.
  void placeLegend(const TChartModel& m) {
    legend = placeChartLegend(*chart, m, m.width, m.height, chart->margins());
  }
  QGraphicsScene scene;
  TQtChart built;
  QChart* chart = nullptr;
  TLegendItem* legend = nullptr;  // owned by the chart
  MarksItem* valueMarks = nullptr;  // owned by the chart
};

// A quality of -1 lets Qt pick its default; a failed save throws.
std::string encode(const QImage& img, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!img.save(&buffer, format, quality))
    throw std::runtime_error(std::string("The chart cannot be encoded as ") + format + ".");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The depth a 3D chart is drawn with, in pixels up and to the right.
qreal depthOf(const QChart& chart) {
  const QRectF plot = chart.plotArea();
  // A sixth-to-a-fourteenth of nothing: the depth is a 25th of the plot's shorter side, kept
  // within 4..14. A 300 x 200 plot gives 8.
  return std::clamp(std::min(plot.width(), plot.height()) / 25.0, 4.0, 14.0);
}

void fillFace(QPainter& p, const QPolygonF& face, const QColor& colour) {
  p.setBrush(colour);
  p.setPen(QPen(colour.darker(150), 0.8));
  p.drawPolygon(face);
}

// A bar set's bars given depth: the top lit, the right side shaded.
void drawBarDepth(QPainter& p, QChart& chart, QBarSeries& bars, qreal d) {
  const QList<QBarSet*> sets = bars.barSets();
  const qreal width = bars.barWidth();
  const qreal n = static_cast<qreal>(std::max<qsizetype>(1, sets.size()));
  for (qsizetype j = 0; j < sets.size(); ++j) {
    QBarSet& set = *sets[j];
    const QColor colour = set.color();
    for (qsizetype k = 0; k < set.count(); ++k) {
      if (set.at(k) == 0) continue;  // no bar, no depth
      // The left edge of set j's bar in category k; the bar runs from 0 up to its value, and
      // normalized() also serves negative bars.
      const qreal x0 = static_cast<qreal>(k) - width / 2 + static_cast<qreal>(j) * width / n;
      const qreal x1 = x0 + width / n;
      const QPointF a = chart.mapToPosition(QPointF(x0, 0), &bars);
      const QPointF b = chart.mapToPosition(QPointF(x1, set.at(k)), &bars);
      const QRectF front = QRectF(a, b).normalized();
      const QPointF off(d, -d);
      fillFace(p, QPolygonF({front.topLeft(), front.topRight(), front.topRight() + off,
                             front.topLeft() + off}),
               colour.lighter(130));
      fillFace(p, QPolygonF({front.topRight(), front.bottomRight(), front.bottomRight() + off,
                             front.topRight() + off}),
               colour.darker(140));
    }
  }
}

// A line or the top of an area drawn as a ribbon going back by the depth.
void drawRibbon(QPainter& p, QChart& chart, QXYSeries& line, QAbstractSeries& owner,
                const QColor& colour, qreal d) {
  const QList<QPointF> points = line.points();
  const QPointF off(d, -d);
  for (qsizetype i = 1; i < points.size(); ++i) {
    const QPointF a = chart.mapToPosition(points[i - 1], &owner);
    const QPointF b = chart.mapToPosition(points[i], &owner);
    // Faces turned up are lit, faces turned down shaded.
    fillFace(p, QPolygonF({a, b, b + off, a + off}), b.y() <= a.y() ? colour.lighter(125)
                                                                    : colour.darker(125));
  }
}

void drawDepth(QPainter& p, QChart& chart, const TQtChart& q) {
  const qreal d = depthOf(chart);
  p.save();
  // The clip is the plot area widened upward and rightward by the depth, so the faces may stick
  // out only there.
  p.setClipRect(chart.plotArea().adjusted(0, -d - 1, d + 1, 0));
  std::set<const QAbstractSeries*> done;
  for (const TQtChart::Part& part : q.parts) {
    // Shared bar series and the box series appear in several Parts, but their depth is drawn once.
    // Scatter and box series get none.
    if (!done.insert(part.series).second) continue;
    if (auto* bars = qobject_cast<QBarSeries*>(part.series)) {
      drawBarDepth(p, chart, *bars, d);
    } else if (auto* area = qobject_cast<QAreaSeries*>(part.series)) {
      drawRibbon(p, chart, *area->upperSeries(), *area, area->brush().color(), d);
    } else if (auto* line = qobject_cast<QLineSeries*>(part.series)) {
      drawRibbon(p, chart, *line, *line, line->color(), d);
    }
  }
  p.restore();
}

}  // namespace

QImage renderChartImage(const TChartModel& model) {
  requireApplication();
  checkSize(model);
  LaidOut l(model);
  // A null image means the allocation failed; the picture has no alpha and starts white.
  QImage img(model.width, model.height, QImage::Format_RGB32);
  if (img.isNull()) throw std::runtime_error("There is no memory for the chart's picture.");
  img.fill(Qt::white);
  QPainter painter(&img);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF r(0, 0, model.width, model.height);
  if (model.view3D) {
    // Room for the depth above and to the right of the plot.
    const qreal d = depthOf(*l.chart);
    // The plot shrinks by the depth at the top and right before the scene is drawn, leaving room
    // for the faces.
    l.chart->setPlotArea(l.chart->plotArea().adjusted(0, d, -d, 0));
    l.chart->layout()->activate();
  }
  // Source and target are the same rectangle, so the scene is drawn pixel for pixel.
  l.scene.render(&painter, r, r);
  // Depth goes on the flat chart: the series' own fronts stay as drawn.
  if (model.view3D) drawDepth(painter, *l.chart, l.built);
  painter.end();
  return img;
}

std::string TQtChartRenderer::renderPNG(const TChartModel& chart) {
  return encode(renderChartImage(chart), "PNG", -1);
}

std::string TQtChartRenderer::renderJPEG(const TChartModel& chart, int quality) {
  // The quality is clamped to 0..100, so -1 never reaches the JPEG encoder.
  return encode(renderChartImage(chart), "JPG", std::clamp(quality, 0, 100));
}

// Returns the top of the program's own legend when one was placed. Otherwise it uses the top of
// Qt's legend's contents, or kNoLegendEntry when that legend is hidden or has no visible marker.
int TQtChartRenderer::firstLegendItemTop(const TChartModel& chart) {
  requireApplication();
  checkSize(chart);
  LaidOut l(chart);
  if (l.legend) return static_cast<int>(std::lround(l.legend->pos().y()));
  QLegend* legend = l.chart->legend();
  if (!legend->isVisible()) return kNoLegendEntry;
  bool any = false;
  for (QLegendMarker* mk : legend->markers())
    if (mk->isVisible()) any = true;
  if (!any) return kNoLegendEntry;
  qreal left, top, right, bottom;
  legend->getContentsMargins(&left, &top, &right, &bottom);
  return static_cast<int>(std::lround(legend->geometry().top() + top));
}

// Without the program's own legend the result keeps its default values.
TLegendLayout pictureLegendLayout(const TChartModel& model) {
  requireApplication();
  checkSize(model);
  LaidOut l(model);
  TLegendLayout out;
  if (!l.legend) return out;
  out.texts = l.legend->texts();
  out.columns = l.legend->columns();
  out.rows = l.legend->rows();
  out.top = static_cast<int>(std::lround(l.legend->pos().y()));
  out.height = l.legend->height();
  const QRectF plot = l.chart->plotArea();
  out.plotTop = static_cast<int>(std::lround(plot.top()));
  out.plotHeight = static_cast<int>(std::lround(plot.height()));
  return out;
}

// The texts of the value marks as placed, after any mark that would cover another was left out.
std::vector<std::string> pictureValueMarks(const TChartModel& model) {
  requireApplication();
  checkSize(model);
  LaidOut l(model);
  std::vector<std::string> texts;
  if (l.valueMarks)
    for (const auto& m : l.valueMarks->marks()) texts.push_back(m.second.toStdString());
  return texts;
}

void installQtChartRenderer() { installChartRenderer(std::make_shared<TQtChartRenderer>()); }

}  // namespace vdn
