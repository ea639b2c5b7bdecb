// The Qt Charts renderer drawing off screen: picture sizes, the back wall and series colours,
// the legend's place for the height rule, and how each series kind becomes a drawn series.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QtCharts/QAreaSeries>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QBoxPlotSeries>
#include <QtCharts/QBoxSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QLineSeries>

#include <algorithm>
#include <memory>
#include <set>

#include "fakeprovider.h"
#include "distributions.h"
#include "manyseries.h"
#include "reports/chartrender.h"
#include "reports/chartstore.h"
#include "reports/datachart.h"
#include "reports/engine.h"
#include "reports/widgets/qtchartrender.h"

namespace vdn {
namespace {

using testutil::ArrayProvider;
using testutil::PageDir;
using Columns = std::vector<std::vector<std::string>>;

QImage decode(const std::string& bytes) {
  QImage img;
  img.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
  return img;
}

int countColour(const QImage& img, QRgb c) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) ++n;
  return n;
}

TChartSeries lineSeries(TColour colour, std::vector<double> ys, int width = 3) {
  TChartSeries s;
  s.title = "s";
  s.colour = colour;
  s.lineWidth = width;
  for (std::size_t i = 0; i < ys.size(); ++i)
    s.points.push_back({static_cast<double>(i), ys[i], false, ""});
  return s;
}

TEST(QtChartRenderer, OneSeriesGivesAPictureOfTheChartsSize) {
  TChartModel m;
  m.width = 450;
  m.height = 200;
  m.colour = clSilver;  // the panel, so the white back wall stands out
  m.series = {lineSeries(colourFromRGB(0xD2, 0x69, 0x1E), {1, 3, 2, 5})};
  TQtChartRenderer r;
  const std::string png = r.renderPNG(m);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const QImage img = decode(png);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.width(), 450);
  EXPECT_EQ(img.height(), 200);
  // The panel in its colour at the edge, the back wall white inside, the line in its colour.
  EXPECT_EQ(img.pixel(1, 100) & 0xFFFFFF, qRgb(0xC0, 0xC0, 0xC0) & 0xFFFFFF);
  EXPECT_GT(countColour(img, qRgb(0xFF, 0xFF, 0xFF)), 450 * 200 / 4);
  EXPECT_GT(countColour(img, qRgb(0xD2, 0x69, 0x1E)), 200);

  const std::string jpeg = r.renderJPEG(m, 90);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
  EXPECT_EQ(decode(jpeg).size(), QSize(450, 200));
}

TEST(QtChartRenderer, RefusesPicturesWithoutOrBeyondASize) {
  TChartModel m;
  m.series = {lineSeries(clRed, {1, 2})};
  TQtChartRenderer r;
  m.width = 0;
  EXPECT_THROW(r.renderPNG(m), std::runtime_error);
  m.width = m.height = 20000;
  EXPECT_THROW(r.renderPNG(m), std::runtime_error);
}

TEST(QtChartRenderer, TwoSeriesApplyTheLegendHeightRule) {
  PageDir dir;
  TScopedChartRenderer scoped(std::make_shared<TQtChartRenderer>());
  TDataChart chart;
  chart.ChartPath = dir.folder();
  chart.ChartName = "two";
  chart.ChartWidth = 450;
  chart.ChartHeight = 200;
  ArrayProvider p(Columns{{"1", "2", "3"}, {"1", "2", "3"}, {"3", "2", "1"}});
  chart.addProvider(1)->dataProvider = &p;
  chart.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                       TAggreg::none, 0);
  chart.addChartColumn(1, 7, "a", "a", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
  chart.addChartColumn(1, 8, "b", "b", "", true, 0, TSeriesStyle::line, TAggreg::none, 0);
  ASSERT_NE(chart.getHTML(), "");
  const TChartModel stored = loadChartFile(chart.ChartFile());

  // The legend's first entry, asked of the chart as it was before the rule: below the plot,
  // inside the chart.
  TChartModel before = stored;
  before.height = 200;
  const int top = TQtChartRenderer().firstLegendItemTop(before);
  EXPECT_GT(top, 100);
  EXPECT_LT(top, 200);
  EXPECT_EQ(stored.height, 200 + 172 - top);
  QImage img(QString::fromStdString(chart.PictureFile()));
  EXPECT_EQ(img.size(), QSize(450, stored.height));

  // A hidden legend has no entry.
  before.legend.visible = false;
  EXPECT_LT(TQtChartRenderer().firstLegendItemTop(before), 0);
}

TEST(QtChartRenderer, StackedAreasStandOnRunningSums) {
  TChartModel m;
  m.width = 300;
  m.height = 200;
  TChartSeries a = lineSeries(clRed, {1, 2});
  a.kind = TChartSeriesKind::area;
  a.stacked = true;
  TChartSeries b = a;
  b.colour = clBlue;
  b.points[0].y = 3;
  b.points[1].isNull = true;
  m.series = {a, b};
  TQtChart q = buildQtChart(m);
  auto areas = q.chart->series();
  ASSERT_EQ(areas.size(), 2);
  auto* second = qobject_cast<QAreaSeries*>(areas[1]);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->upperSeries()->points(), (QList<QPointF>{{0, 4}, {1, 2}}));
  EXPECT_EQ(second->lowerSeries()->points(), (QList<QPointF>{{0, 1}, {1, 2}}));
  EXPECT_EQ(second->brush().color(), QColor(Qt::blue));
}

TEST(QtChartRenderer, BarsStandOnCategoriesOfTheirLabels) {
  TChartModel m;
  m.width = 300;
  m.height = 200;
  TChartSeries bar;
  bar.kind = TChartSeriesKind::bar;
  bar.colour = clGreen;
  bar.points = {{1, 0.1, false, "0 - 2"}, {3, 0.2, false, "2 - 4"}, {5, 0, true, "4 - 6"}};
  TChartSeries line = lineSeries(clRed, {});
  line.points = {{3, 0.5, false, ""}};
  m.series = {bar, line};
  TQtChart q = buildQtChart(m);
  ASSERT_TRUE(q.categoryAxis);
  EXPECT_EQ(q.categories, (std::vector<double>{1, 3, 5}));
  auto* axis = qobject_cast<QCategoryAxis*>(q.chart->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->categoriesLabels(), (QStringList{"0 - 2", "2 - 4", "4 - 6"}));
  EXPECT_EQ(axis->min(), -0.5);
  EXPECT_EQ(axis->max(), 2.5);
  auto* bars = qobject_cast<QBarSeries*>(q.chart->series()[0]);
  ASSERT_TRUE(bars);
  ASSERT_EQ(bars->count(), 1);
  EXPECT_EQ(bars->barSets()[0]->at(1), 0.2);
  EXPECT_EQ(bars->barSets()[0]->at(2), 0);  // a null bar stands at 0
  // The line's X is the index of its category.
  auto* l = qobject_cast<QLineSeries*>(q.chart->series()[1]);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->points(), (QList<QPointF>{{1, 0.5}}));
}

TEST(QtChartRenderer, TheThreeDFlagGivesBarsAndLinesDepth) {
  // The same charts flat and with the flag: depth adds lit tops and shaded sides (bars) or a
  // ribbon (lines, areas) in shades of the series colour, and keeps the fronts as drawn.
  const QColor blue(0, 0, 255);
  struct Case {
    const char* name;
    TChartSeriesKind kind;
  };
  const Case cases[] = {{"bar", TChartSeriesKind::bar},
                        {"line", TChartSeriesKind::line},
                        {"area", TChartSeriesKind::area}};
  for (const Case& c : cases) {
    TChartModel m;
    m.width = 320;
    m.height = 220;
    TChartSeries s = lineSeries(clBlue, {1, 3, 2, 4});
    s.kind = c.kind;
    m.series = {s};
    const QImage flat = renderChartImage(m);
    m.view3D = true;
    const QImage deep = renderChartImage(m);
    int shaded = 0, shadedFlat = 0;
    for (const QColor& shade : {blue.lighter(130), blue.darker(140), blue.lighter(125),
                                blue.darker(125)}) {
      shaded += countColour(deep, shade.rgb());
      shadedFlat += countColour(flat, shade.rgb());
    }
    // (A flat picture has a few such pixels only where edges are smoothed.)
    EXPECT_LT(shadedFlat, 20) << c.name;
    EXPECT_GT(shaded, shadedFlat + 100) << c.name;
    if (c.kind == TChartSeriesKind::bar) {
      const int front = countColour(flat, blue.rgb());
      ASSERT_GT(front, 1000);
      EXPECT_GE(countColour(deep, blue.rgb()), front * 9 / 10) << "the fronts stay";
    }
  }
}

TEST(QtChartRenderer, ManyCategoriesLabelEveryKth) {
  TChartModel m;
  m.width = 280;  // room for four labels
  TChartSeries bar;
  bar.kind = TChartSeriesKind::bar;
  for (int i = 0; i < 10; ++i)
    bar.points.push_back({1990.0 + i, 1, false, std::to_string(1990 + i)});
  m.series = {bar};
  TQtChart q = buildQtChart(m);
  auto* axis = qobject_cast<QCategoryAxis*>(q.chart->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->categoriesLabels(), (QStringList{"1990", "1993", "1996", "1999"}));
  EXPECT_EQ(axis->endValue("1993"), 3);
}

TEST(QtChartRenderer, BoxPlotsFromOurFigures) {
  TChartModel m;
  m.width = 300;
  m.height = 200;
  TChartSeries box;
  box.kind = TChartSeriesKind::box;
  box.title = "T1";
  box.position = 1;
  for (double v : {1, 2, 3, 4, 5, 6, 7}) box.points.push_back({1, v, false, ""});
  TChartSeries box2 = box;
  box2.title = "T2";
  box2.position = 2;
  box2.points = {{2, 1, false, ""}, {2, 2, false, ""}, {2, 3, false, ""}, {2, 4, false, ""}};
  m.series = {box, box2};
  TQtChart q = buildQtChart(m);
  auto* boxes = qobject_cast<QBoxPlotSeries*>(q.chart->series().value(0));
  ASSERT_TRUE(boxes);
  ASSERT_EQ(boxes->count(), 2);
  const QBoxSet* b = boxes->boxSets()[0];
  EXPECT_EQ(b->at(QBoxSet::LowerExtreme), 1);
  EXPECT_EQ(b->at(QBoxSet::LowerQuartile), 2);
  EXPECT_EQ(b->at(QBoxSet::Median), 4);
  EXPECT_EQ(b->at(QBoxSet::UpperQuartile), 6);
  EXPECT_EQ(b->at(QBoxSet::UpperExtreme), 7);
  const QBoxSet* b2 = boxes->boxSets()[1];
  EXPECT_EQ(b2->at(QBoxSet::LowerQuartile), 1.5);
  EXPECT_EQ(b2->at(QBoxSet::Median), 2.5);
  EXPECT_EQ(b2->at(QBoxSet::UpperQuartile), 3.5);
  auto* axis = qobject_cast<QCategoryAxis*>(q.chart->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->categoriesLabels(), (QStringList{"T1", "T2"}));
}

TEST(QtChartRenderer, AxisLabelsComeFromOurFormatter) {
  TChartModel m;
  m.width = 300;
  m.height = 200;
  m.series = {lineSeries(clRed, {0, 0.5})};
  double maxm, minm;
  getYRange(m, TAxisSide::left, maxm, minm);
  adjustYAxis(m, TAxisSide::left, maxm, minm);
  m.leftAxis.valueFormat = rangeValueFormat(maxm, minm, "##");
  TQtChart q = buildQtChart(m);
  QCategoryAxis* left = nullptr;
  for (QAbstractAxis* a : q.chart->axes(Qt::Vertical)) left = qobject_cast<QCategoryAxis*>(a);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->min(), 0);
  EXPECT_DOUBLE_EQ(left->max(), 0.525);
  // Five labels at most on 200 pixels: steps of 0.2.
  EXPECT_EQ(left->categoriesLabels(), (QStringList{"0.00", "0.20", "0.40"}));

  // Dates on the bottom axis at the first of each month.
  TChartModel d = m;
  d.width = 600;
  d.bottomAxis.dateTime = true;
  d.bottomAxis.dateTimeFormat = "MMM";
  d.bottomAxis.increment = 30;
  d.series[0].points = {{45000, 1, false, ""}, {45108, 2, false, ""}};
  TQtChart qd = buildQtChart(d);
  auto* bottom = qobject_cast<QCategoryAxis*>(qd.chart->axes(Qt::Horizontal).value(0));
  ASSERT_TRUE(bottom);
  EXPECT_EQ(bottom->categoriesLabels(), (QStringList{"Apr", "May", "Jun", "Jul"}));
}

TEST(QtChartRenderer, GapsSplitLinesAndHiddenSeriesStayOut) {
  TChartModel m;
  m.width = 300;
  m.height = 200;
  TChartSeries s = lineSeries(clRed, {1, 2, 3, 4});
  s.points[2].isNull = true;
  TChartSeries hidden = lineSeries(clBlue, {1, 2});
  hidden.active = false;
  m.series = {s, hidden};
  m.legend.colourText = true;
  TQtChart q = buildQtChart(m);
  ASSERT_EQ(q.chart->series().size(), 2);  // two pieces of the first, none of the hidden
  EXPECT_EQ(q.modelSeriesOf(q.chart->series()[1]), 0);
  // One legend entry, in the series colour (markers show once the chart is in a scene).
  QGraphicsScene scene;
  scene.addItem(q.chart.get());
  q.chart->setGeometry(0, 0, 300, 200);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  int shown = 0;
  for (QLegendMarker* mk : q.chart->legend()->markers())
    if (mk->isVisible()) {
      ++shown;
      EXPECT_EQ(mk->labelBrush().color(), QColor(Qt::red));
    }
  EXPECT_EQ(shown, 1);
  scene.removeItem(q.chart.get());
}

TEST(ChartLegend, DistinguishingTitles) {
  using V = std::vector<std::string>;
  const struct {
    V titles, shown;
  } cases[] = {
      {{"decade20:weather.rain", "decade20:weather.maxt", "decade20:weather.mint"},
       {"rain", "maxt", "mint"}},
      {{"Farm:paddock.rain (10%)", "Farm:paddock.rain (50%)"}, {"(10%)", "(50%)"}},
      {{"decade20:rain", "decade30:rain"}, {"decade20:rain", "decade30:rain"}},  // no separator
      {{"weather.rain"}, {"weather.rain"}},                                      // one entry
      {{"a.b", "a.b"}, {"a.b", "a.b"}},  // nothing would be left
      {{"x.rain", "x.rain_total"}, {"rain", "rain_total"}},
  };
  for (const auto& c : cases) EXPECT_EQ(distinguishingTitles(c.titles), c.shown) << c.titles[0];
}

TChartModel legendChart(const std::vector<std::string>& titles, int width = 450) {
  TChartModel m;
  m.width = width;
  m.height = 200;
  m.legend.alignment = TLegendAlignment::bottom;
  m.legend.bold = true;
  const TColour colours[] = {clRed, clBlue, clGreen, clBlack};
  for (std::size_t i = 0; i < titles.size(); ++i) {
    TChartSeries s = lineSeries(colours[i % 4], {1, 2, static_cast<double>(i)});
    s.title = titles[i];
    m.series.push_back(s);
  }
  return m;
}

TEST(ChartLegend, EntriesSharingAPrefixAreToldApart) {
  // Too long to stand side by side in full: what follows the prefix, whole.
  const std::string prefix = "decade20 run of the long-term weather file:weather.";
  const TChartModel m = legendChart({prefix + "rain", prefix + "maxt", prefix + "mint"});
  const TLegendLayout l = pictureLegendLayout(m);
  EXPECT_EQ(l.texts, (std::vector<std::string>{"rain", "maxt", "mint"}));
  EXPECT_EQ(l.rows, 1);
  EXPECT_GT(l.top, 100);
  EXPECT_LT(l.top, 200);
  // Short enough: in full.
  const TLegendLayout full = pictureLegendLayout(legendChart({"w.rain", "w.maxt"}));
  EXPECT_EQ(full.texts, (std::vector<std::string>{"w.rain", "w.maxt"}));
}

TEST(ChartLegend, NineteenSeriesEachKeepTheirName) {
  std::vector<std::string> titles;
  for (int i = 1; i <= 19; ++i) titles.push_back("Farm:paddock.layer_" + std::to_string(i));
  const TChartModel m = legendChart(titles);
  const TLegendLayout l = pictureLegendLayout(m);
  ASSERT_EQ(l.texts.size(), 19u);
  for (int i = 1; i <= 19; ++i) EXPECT_EQ(l.texts[i - 1], "layer_" + std::to_string(i));
  EXPECT_GT(l.columns, 1);
  EXPECT_GT(l.rows, 1);
  EXPECT_GE(l.columns * l.rows, 19);
  // The picture grows by the legend's rows (the chart section's rule): the plot keeps its room.
  const TLegendLayout one = pictureLegendLayout(legendChart({"a", "b"}));
  EXPECT_LT(l.top, one.top);
  // Every entry's text is drawn: ink in each row of the legend.
  const QImage img = decode(TQtChartRenderer().renderPNG(m));
  const int rowHeight = (m.height - l.top) / l.rows;
  for (int r = 0; r < l.rows; ++r) {
    int ink = 0;
    for (int y = l.top + r * rowHeight; y < l.top + (r + 1) * rowHeight && y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) ++ink;
    EXPECT_GT(ink, 20) << "row " << r;
  }
}

// Twenty series of two runs on one chart: the picture grows until the legend holds every
// name below a plot as tall as a chart of two series has.
TEST(QtChartRenderer, TwentySeriesKeepThePlotAndEveryName) {
  TScopedChartRenderer scoped(std::make_shared<TQtChartRenderer>());
  PageDir dir;
  const std::string many = testutil::writeManySeriesChart(dir.folder() + "/", "many", 20);
  const std::string two = testutil::writeManySeriesChart(dir.folder() + "/", "two", 2);
  ASSERT_FALSE(many.empty());
  ASSERT_FALSE(two.empty());
  const TChartModel m = loadChartFile(many);
  const TChartModel t = loadChartFile(two);
  ASSERT_EQ(m.series.size(), 20u);
  const TLegendLayout l = pictureLegendLayout(m);
  const TLegendLayout usual = pictureLegendLayout(t);
  ASSERT_EQ(l.texts.size(), 20u);
  std::set<std::string> names;
  for (std::size_t i = 0; i < 20; ++i) {
    const std::string& title = m.series[i].title;
    const std::string& text = l.texts[i];
    // The whole title, or whole the part of it that tells it from the others.
    ASSERT_FALSE(text.empty()) << i;
    EXPECT_EQ(title.compare(title.size() - std::min(title.size(), text.size()), text.size(), text),
              0)
        << "entry " << i << " \"" << text << "\" of \"" << title << "\"";
    names.insert(text);
  }
  EXPECT_EQ(names.size(), 20u) << "two entries read alike";
  // The legend inside the picture, below the plot; the plot as tall as usual.
  EXPECT_GT(m.height, 200);
  EXPECT_GE(l.top, 0);
  EXPECT_LE(l.top + l.height, m.height);
  EXPECT_LE(l.plotTop + l.plotHeight, l.top);
  EXPECT_GE(l.plotHeight, usual.plotHeight);
  EXPECT_GT(usual.plotHeight, 100);
  const QImage img(QString::fromStdString(replaceExtension(many, ".png")));
  EXPECT_EQ(img.size(), QSize(450, m.height));
  // Every row of the legend is drawn (in the series' colours): ink in each.
  const int rowHeight = l.height / l.rows;
  for (int r = 0; r < l.rows; ++r) {
    int ink = 0;
    for (int y = l.top + r * rowHeight; y < l.top + (r + 1) * rowHeight; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) != qRgb(255, 255, 255)) ++ink;
    EXPECT_GT(ink, 100) << "legend row " << r << " of " << l.rows;
  }
}

// Four distributions of different ranges on one chart: each variable's classes stand in a block
// of their own under labels of its own classes, and the axis title names every unit.
TEST(QtChartRenderer, DistributionsOfSeveralVariablesKeepTheirOwnClasses) {
  TScopedChartRenderer scoped(std::make_shared<TQtChartRenderer>());
  PageDir dir;
  const std::string file = testutil::writeDistributionChart(dir.folder() + "/", "pdf", 4);
  ASSERT_FALSE(file.empty());
  const TChartModel m = loadChartFile(file);
  ASSERT_EQ(m.series.size(), 4u);
  const TQtChart q = buildQtChart(m);
  ASSERT_TRUE(q.categoryAxis);
  // 4 blocks of 20 classes with a gap between two.
  ASSERT_EQ(q.categories.size(), 4u * 20 + 3);
  ASSERT_EQ(q.categorySeries.size(), q.categories.size());
  for (std::size_t k = 0; k < q.categories.size(); ++k) {
    const int expected = k % 21 == 20 ? -1 : static_cast<int>(k / 21);
    EXPECT_EQ(q.categorySeries[k], expected) << "category " << k;
  }
  // Each variable's bars stand only over its own classes.
  for (QAbstractSeries* drawnSeries : q.chart->series()) {
    auto* bars = qobject_cast<QBarSeries*>(drawnSeries);
    ASSERT_NE(bars, nullptr);
    const int v = q.modelSeriesOf(bars);
    ASSERT_GE(v, 0);
    const QBarSet* set = bars->barSets().value(0);
    ASSERT_NE(set, nullptr);
    for (int k = 0; k < set->count(); ++k) {
      if (set->at(k) == 0) continue;
      EXPECT_EQ(q.categorySeries[static_cast<std::size_t>(k)], v) << k;
    }
  }
  // Every label drawn is the class under it, and every block has its first class's label.
  auto* axis = qobject_cast<QCategoryAxis*>(q.chart->axes(Qt::Horizontal).value(0));
  ASSERT_NE(axis, nullptr);
  std::set<int> labelledBlocks;
  for (const QString& label : axis->categoriesLabels()) {
    const auto k = static_cast<std::size_t>(std::lround(axis->endValue(label)));
    ASSERT_LT(k, q.categories.size());
    const int v = q.categorySeries[k];
    ASSERT_GE(v, 0) << "a label on the gap";
    const auto& points = m.series[static_cast<std::size_t>(v)].points;
    const auto own = std::find_if(points.begin(), points.end(),
                                  [&](const TChartPoint& p) { return p.x == q.categories[k]; });
    ASSERT_NE(own, points.end());
    EXPECT_EQ(QString(label).remove(QChar(0x200B)).toStdString(), own->label);
    if (k % 21 == 0) labelledBlocks.insert(v);
  }
  EXPECT_EQ(labelledBlocks, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(axis->titleText().toStdString(), "mm, oC, MJ/m2");
  // The picture is drawn as well.
  EXPECT_FALSE(QImage(QString::fromStdString(replaceExtension(file, ".png"))).isNull());
}

TEST(ChartMarks, EveryBarOfADistributionHasItsValueMark) {
  TChartModel m;
  m.width = 450;
  m.height = 200;
  TChartSeries s;
  s.kind = TChartSeriesKind::bar;
  s.title = "rain";
  s.colour = clBlack;
  s.marksVisible = true;
  s.barWidthPercent = 100;
  const double probs[] = {0.2, 0.4, 0, 0.15, 0.25};
  for (int i = 0; i < 5; ++i) s.points.push_back({i + 0.5, probs[i], false, ""});
  m.series = {s};
  EXPECT_EQ(pictureValueMarks(m), (std::vector<std::string>{"0.2", "0.4", "0.15", "0.25"}))
      << "an empty class has none";
  m.series[0].marksVisible = false;
  EXPECT_TRUE(pictureValueMarks(m).empty());
}

}  // namespace
}  // namespace vdn
