// The chart editor dialog off screen: what it shows of a chart file, its switches, hints, the
// legend's menu, and what OK and Cancel write.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fakeprovider.h"
#include "manyseries.h"
#include "reports/chartstore.h"
#include "reports/chartrender.h"
#include "reports/widgets/chartedit.h"

namespace vdn {
namespace {

using testutil::PageDir;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds the chart that every fixture test starts from, 450 by 200. "Rain" is a line on the left
// axis with the points (0, 5), (1, 10), (2, 15) and (3, 20). "Wind" is a bar series on the right
// axis with every value at 1.
TChartModel sample() {
  TChartModel m;
  m.width = 450;
  m.height = 200;
  TChartSeries line;
  line.title = "Rain";
  line.colour = clRed;
  for (int i = 0; i < 4; ++i)
    line.points.push_back({static_cast<double>(i), 5.0 + 5 * i, false, ""});
  TChartSeries bar;
  bar.kind = TChartSeriesKind::bar;
  bar.title = "Wind";
  bar.colour = clBlue;
  // The bars go on the right axis, so the At Zero and Auto tests can check each axis on its own.
  bar.rightAxis = true;
  for (int i = 0; i < 4; ++i) bar.points.push_back({static_cast<double>(i), 1.0, false, ""});
  m.series = {line, bar};
  // The bars keep to the lowest tenth, clear of the line.
  m.rightAxis.automatic = false;
  m.rightAxis.maximum = 10;
  double maxm, minm;
  // The same two calls are used again in the At Zero test, on a copy of the model, to predict what
  // Auto gives the right axis.
  getYRange(m, TAxisSide::left, maxm, minm);  // 5 .. 20
  adjustYAxis(m, TAxisSide::left, maxm, minm);
  return m;
}

// Writes the sample chart to c.tee in a fresh directory before each test. dir is declared first,
// so it exists when tee and png take their paths from it. The constructor body runs only after all
// three members are set. The PNG path is only a name, and tests use its absence to show that
// nothing was written.
struct EditorFixture : ::testing::Test {
  EditorFixture() { saveChartFile(sample(), tee); }
  PageDir dir;
  std::string tee = dir.file("c.tee");
  std::string png = dir.file("c.png");
};

// Each switch and combo box must show what the chart file holds. The file is saved again with
// changed settings before each dialog is built.
TEST_F(EditorFixture, OpensWithTheChartsSettings) {
  TChartModel m = sample();
  m.legend.visible = false;
  m.view3D = true;
  m.leftAxis.grid = false;
  m.bottomAxis.grid = true;
  saveChartFile(m, tee);
  TChartEditorForm form(nullptr, tee);
  EXPECT_EQ(form.windowTitle(), "Edit Chart Properties");
  // A hidden legend appears as the fifth choice, "None", whatever alignment the model keeps.
  EXPECT_EQ(form.cbLegendPos->currentText(), "None");
  EXPECT_EQ(form.cbLegendPos->count(), 5);
  EXPECT_TRUE(form.cbx3D->isChecked());
  EXPECT_FALSE(form.cbxHorzGrid->isChecked());
  EXPECT_TRUE(form.cbxVertGrid->isChecked());
  // Button1 opens the series editor (see the Edit test further down).
  EXPECT_TRUE(form.Button1->isEnabled());
  // Sized to the chart with both panels.
  EXPECT_EQ(form.size(), QSize(450, 200 + 29 + 34));

  m.legend.visible = true;
  m.legend.alignment = TLegendAlignment::top;
  // A left-axis minimum of 0 is shown in ComboBox1 as "At Zero".
  m.leftAxis.minimum = 0;
  saveChartFile(m, tee);
  TChartEditorForm top(nullptr, tee);
  EXPECT_EQ(top.cbLegendPos->currentText(), "Top");
  EXPECT_EQ(top.ComboBox1->currentText(), "At Zero");
}

// The constructor reads the file itself and throws before any widget is shown. editChartFile turns
// the same failures into a false result and a message in error.
TEST_F(EditorFixture, AnUnreadableChartFileFailsBeforeAnyDialog) {
  // A width that is not a number makes the file unreadable even though its XML is well formed.
  testutil::writeText(tee, "<chart width=\"x\"/>");
  EXPECT_THROW(TChartEditorForm(nullptr, tee), EChartFileError);
  std::string error;
  EXPECT_FALSE(editChartFile(nullptr, tee, png, &error));
  EXPECT_NE(error.find("chart width \"x\""), std::string::npos) << error;
  EXPECT_FALSE(editChartFile(nullptr, dir.file("none.tee"), png, &error));
  EXPECT_NE(error.find("Cannot open file"), std::string::npos);
  // Neither failure may leave a picture behind.
  EXPECT_FALSE(std::filesystem::exists(png));
}

// ComboBox1 chooses how both vertical axes are fitted. Index 1 is At Zero and index 0 is Auto.
TEST_F(EditorFixture, AtZeroRunsFromZeroToTenPerCentAbove) {
  TChartEditorForm form(nullptr, tee);
  form.ComboBox1->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, since Qt sends that signal only for user choices, so
  // the test emits it by hand.
  emit form.ComboBox1->activated(1);
  // Values 5 .. 20: 0 .. 22; the bars on the right axis (1): 0 .. 1.1.
  EXPECT_FALSE(form.chartModel().leftAxis.automatic);
  EXPECT_EQ(form.chartModel().leftAxis.minimum, 0);
  EXPECT_DOUBLE_EQ(form.chartModel().leftAxis.maximum, 22);
  EXPECT_EQ(form.chartModel().rightAxis.minimum, 0);
  EXPECT_DOUBLE_EQ(form.chartModel().rightAxis.maximum, 1.1);
  // "Auto" fits the values of both axes again with 5 % margins.
  emit form.ComboBox1->activated(0);
  // Auto on 5 .. 20: the span is 15, and 5 % of it is 0.75. That gives 4.25 .. 20.75.
  EXPECT_DOUBLE_EQ(form.chartModel().leftAxis.minimum, 4.25);
  EXPECT_DOUBLE_EQ(form.chartModel().leftAxis.maximum, 20.75);
  // The expected right axis is computed on a copy of the form's model with the same two functions
  // that sample() used for the left axis.
  TChartModel fitted = form.chartModel();
  double maxr = 0, minr = 0;
  getYRange(fitted, TAxisSide::right, maxr, minr);
  adjustYAxis(fitted, TAxisSide::right, maxr, minr);
  EXPECT_EQ(form.chartModel().rightAxis.automatic, fitted.rightAxis.automatic);
  EXPECT_DOUBLE_EQ(form.chartModel().rightAxis.maximum, fitted.rightAxis.maximum);
  EXPECT_DOUBLE_EQ(form.chartModel().rightAxis.minimum, fitted.rightAxis.minimum);
  EXPECT_NE(form.chartModel().rightAxis.maximum, 1.1) << "the right axis kept At Zero's range";
}

TEST_F(EditorFixture, SwitchesChangeTheChart) {
  TChartEditorForm form(nullptr, tee);
  // click() toggles the box and sends its signals, so the model must follow at once.
  form.cbx3D->click();
  EXPECT_TRUE(form.chartModel().view3D);
  form.cbxHorzGrid->click();
  // Compared with the box's new state rather than a fixed value, because sample() leaves the grid
  // flags at their defaults.
  EXPECT_EQ(form.chartModel().leftAxis.grid, form.cbxHorzGrid->isChecked());
  form.cbxVertGrid->click();
  EXPECT_TRUE(form.chartModel().bottomAxis.grid);
  // Index 0 shows the legend on the left. Index 4 hides it in three places: the model, the QChart
  // legend, and the form's own legend item.
  emit form.cbLegendPos->activated(0);
  EXPECT_EQ(form.chartModel().legend.alignment, TLegendAlignment::left);
  EXPECT_TRUE(form.chartModel().legend.visible);
  emit form.cbLegendPos->activated(4);
  EXPECT_FALSE(form.chartModel().legend.visible);
  EXPECT_FALSE(form.Chart1->chart()->legend()->isVisible());
  EXPECT_EQ(form.legend(), nullptr);
}

// legendClicked is called directly with a series index, a button and a position, without any real
// mouse event.
TEST_F(EditorFixture, TheLegendMenuOffersLineThicknessOnlyForLines) {
  TChartEditorForm form(nullptr, tee);
  form.legendClicked(1, Qt::RightButton, QPoint(10, 10));  // the bar series
  // DragSeries is the series that the menu's actions will change.
  EXPECT_EQ(form.DragSeries, 1);
  EXPECT_TRUE(form.popupStyle->isVisible());
  EXPECT_FALSE(form.Linethickness1->isVisible());
  form.popupStyle->hide();
  form.legendClicked(0, Qt::RightButton, QPoint(10, 10));  // the line
  EXPECT_TRUE(form.Linethickness1->isVisible());
  form.popupStyle->hide();
  // N31 sets a width of 3 on the remembered series. The other tests show that N21 sets 2.
  form.N31->trigger();
  EXPECT_EQ(form.chartModel().series[0].lineWidth, 3);
  // A left click only remembers the series.
  form.legendClicked(1, Qt::LeftButton, QPoint(10, 10));
  EXPECT_FALSE(form.popupStyle->isVisible());
  EXPECT_EQ(form.DragSeries, 1);
}

// Where the view shows the legend entry of a series title.
QPoint legendEntryAt(TChartEditorForm& form, const QString& title) {
  const TLegendItem* legend = form.legend();
  if (!legend) return {-1, -1};
  for (int i = 0; i < legend->count(); ++i)
    if (legend->entry(i).label == title)
      return form.Chart1->mapFromScene(legend->mapToScene(legend->entryRect(i).center()));
  return {-1, -1};
}

// Unlike the test above, this one sends real mouse clicks through the view, so the dialog must be
// shown and exposed first.
TEST_F(EditorFixture, ARightClickOnALegendEntryOpensItsMenu) {
  TChartEditorForm form(nullptr, tee);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QPoint rain = legendEntryAt(form, "Rain");
  ASSERT_GE(rain.x(), 0) << "no legend entry for Rain";
  // Mouse events reach a QGraphicsView through its viewport, so the click goes there.
  QTest::mouseClick(form.Chart1->viewport(), Qt::RightButton, {}, rain);
  EXPECT_TRUE(form.popupStyle->isVisible());
  EXPECT_TRUE(form.Linethickness1->isVisible());
  EXPECT_EQ(form.DragSeries, 0);
  form.N21->trigger();
  form.popupStyle->hide();
  EXPECT_EQ(form.chartModel().series[0].lineWidth, 2);
  // The bar series' entry has no line thickness.
  const QPoint wind = legendEntryAt(form, "Wind");
  ASSERT_GE(wind.x(), 0);
  QTest::mouseClick(form.Chart1->viewport(), Qt::RightButton, {}, wind);
  EXPECT_TRUE(form.popupStyle->isVisible());
  EXPECT_FALSE(form.Linethickness1->isVisible());
  EXPECT_EQ(form.DragSeries, 1);
  form.popupStyle->hide();
  // A right click inside the plot still undoes the zoom and opens no menu.
  const QPoint plot = form.Chart1->mapFromScene(
      form.Chart1->chart()->mapToScene(form.Chart1->chart()->plotArea().center()));
  form.Chart1->chart()->zoom(2.0);
  QTest::mouseClick(form.Chart1->viewport(), Qt::RightButton, {}, plot);
  EXPECT_FALSE(form.popupStyle->isVisible());
  EXPECT_FALSE(form.Chart1->chart()->isZoomed());
}

// The editor on a chart of twenty series shows the picture's legend: every entry with its
// text, inside the view, below a plot as tall as a chart of two series has.
TEST(ChartEditorLegend, TwentySeriesShowEveryNameAndThePlot) {
  // Both the picture layout and the editor are built while a TQtChartRenderer is held by this
  // scoped object.
  TScopedChartRenderer scoped(std::make_shared<TQtChartRenderer>());
  PageDir dir;
  const std::string many = testutil::writeManySeriesChart(dir.folder() + "/", "many", 20);
  const std::string two = testutil::writeManySeriesChart(dir.folder() + "/", "two", 2);
  ASSERT_FALSE(many.empty());
  // The legend layout of the rendered picture gives the texts that the editor's legend must show,
  // entry by entry.
  const TLegendLayout picture = pictureLegendLayout(loadChartFile(many));
  TChartEditorForm form(nullptr, many);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const TLegendItem* legend = form.legend();
  ASSERT_NE(legend, nullptr) << "no legend of our own";
  ASSERT_EQ(legend->count(), 20);
  const QRect view = form.Chart1->viewport()->rect();
  const QFontMetrics fm(chartLegendFont(true));
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(legend->entry(i).label.toStdString(), picture.texts[static_cast<std::size_t>(i)]);
    const QRectF box = legend->entryRect(i);
    const QRect shown = form.Chart1->mapFromScene(legend->mapToScene(box)).boundingRect();
    // Each entry's box, mapped into the view, must lie wholly inside the viewport.
    EXPECT_TRUE(view.contains(shown)) << "entry " << i << " is not inside the view";
    // Room for the whole text beside the square.
    const QRect text = fm.boundingRect(
        QRect(0, 0, static_cast<int>(box.width()) - TLegendItem::kSquare - TLegendItem::kGap,
              10000),
        Qt::TextWordWrap | Qt::TextWrapAnywhere, legend->entry(i).label);
    EXPECT_LE(text.height(), box.height() + 1) << "entry " << i;
    EXPECT_GT(text.width(), 20) << "entry " << i;
  }
  const QRectF plot = form.Chart1->chart()->plotArea();
  // The legend's origin, in its parent's coordinates, marks its top. The plot must end at or above
  // it.
  EXPECT_LE(plot.bottom(), legend->mapToParent(QPointF(0, 0)).y());
  TChartEditorForm usual(nullptr, two);
  usual.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&usual));
  // Twenty entries must not take height from the plot compared with the two-series chart.
  EXPECT_GE(plot.height(), usual.Chart1->chart()->plotArea().height());
  // A right click on the last entry opens its menu for its series.
  const QPoint last = form.Chart1->mapFromScene(legend->mapToScene(legend->entryRect(19).center()));
  QTest::mouseClick(form.Chart1->viewport(), Qt::RightButton, {}, last);
  EXPECT_EQ(form.DragSeries, 19);
  EXPECT_TRUE(form.popupStyle->isVisible());
  form.popupStyle->hide();
}

// hintAt(viewPoint, shift) gives "title\nx: y" for the nearest point. With shift it gives the
// mouse's own value instead.
TEST_F(EditorFixture, HintsShowThePointOrWithShiftTheMousesValues) {
  TChartEditorForm form(nullptr, tee);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QChart* chart = form.Chart1->chart();
  // The line's third point (2, 15), a few pixels above it.
  QAbstractSeries* line = form.drawnChart().parts.at(0).series;
  ASSERT_EQ(form.drawnChart().modelSeriesOf(line), 0);
  const QPointF at = chart->mapToPosition(QPointF(2, 15), line);
  // Negative y is upward in Qt, so the mouse stands three pixels above (2, 15).
  const QPoint view = form.Chart1->mapFromScene(chart->mapToScene(at + QPointF(0, -3)));
  const QString plain = form.hintAt(view, false);
  EXPECT_EQ(plain, "Rain\n2: 15");
  const QString shifted = form.hintAt(view, true);
  ASSERT_TRUE(shifted.startsWith("Rain\n")) << shifted.toStdString();
  EXPECT_NE(shifted, plain);
  // section(": ", 1) takes the value after "2: ". Three pixels above 15 must read a little more
  // than 15, but less than 16.5.
  const double y = shifted.section(": ", 1).toDouble();
  EXPECT_GT(y, 15);
  EXPECT_LT(y, 16.5);
  // Far from every series: no hint.
  EXPECT_TRUE(form.hintAt(QPoint(2, 2), false).isEmpty());
}

// For a stacked series, the hint gives the series' own value and the height of the stack at that
// point.
TEST_F(EditorFixture, StackedAreaHintsGiveTheSumOfTheStack) {
  TChartModel m;
  m.width = 450;
  m.height = 250;
  TChartSeries a;
  a.kind = TChartSeriesKind::area;
  a.stacked = true;
  a.title = "a";
  a.points = {{0, 1, false, ""}, {1, 2, false, ""}};
  TChartSeries b = a;
  b.title = "b";
  b.points = {{0, 3, false, ""}, {1, 1, false, ""}};
  m.series = {a, b};
  // Room around the points, so none lies on the plot's edge.
  m.bottomAxis.automatic = m.leftAxis.automatic = false;
  m.bottomAxis.minimum = -0.5;
  m.bottomAxis.maximum = 1.5;
  m.leftAxis.maximum = 5;
  saveChartFile(m, tee);
  TChartEditorForm form(nullptr, tee);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QChart* chart = form.Chart1->chart();
  QAbstractSeries* top = nullptr;
  // The drawn parts need not follow model order, so b's series is found through modelSeries.
  for (const auto& part : form.drawnChart().parts)
    if (part.modelSeries == 1) top = part.series;
  ASSERT_TRUE(top);
  // b's second point stands on a's: its top is at 2 + 1.
  const QPointF at = chart->mapToPosition(QPointF(1, 3), top);
  const QPoint view = form.Chart1->mapFromScene(chart->mapToScene(at));
  // b's value at x = 1 is 1, and the stack reaches 2 + 1 = 3.
  EXPECT_EQ(form.hintAt(view, false), "b\n1: 1 of 3");
}

// The edit dialog is found among the top-level widgets, given a left-axis title and accepted. The
// single shot fires only once an event loop runs, which must happen while Button1's click is being
// handled for this test to pass.
TEST_F(EditorFixture, EditOpensTheSeriesEditorAndTakesItsChanges) {
  TChartEditorForm form(nullptr, tee);
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* e = qobject_cast<TChartSeriesEditor*>(w)) {
        e->leftTitle->setText("mm");
        e->accept();
      }
  });
  form.Button1->click();
  EXPECT_EQ(form.chartModel().leftAxis.title, "mm");
}

// boxHintValue(sorted values, median, cursor value, flag) returns the value nearest the cursor, or
// the median when that is nearer, and sets the flag in that case.
TEST(ChartEditorBox, HintValueOfABoxPlot) {
  const std::vector<double> v = {1, 2, 8, 9};
  struct Case {
    double c;
    double expected;
    bool median;
  };
  const Case cases[] = {
      {0, 1, false},    // below everything: the first
      {1, 1, false},    // position 0
      {12, 9, false},   // above everything: the last
      {5, 5, true},     // between 2 and 8, both farther than the median 5
      {2.5, 2, false},  // nearer 2
      {7, 8, false},    // nearer 8
      {4.5, 5, true},
  };
  for (const Case& k : cases) {
    bool median = false;
    EXPECT_EQ(TChartEditorForm::boxHintValue(v, 5, k.c, median), k.expected) << k.c;
    EXPECT_EQ(median, k.median) << k.c;
  }
  bool median = false;
  // A tie between the neighbours gives the one before.
  EXPECT_EQ(TChartEditorForm::boxHintValue({1, 3}, 0, 2, median), 1);
}

// OK saves the size of the chart view after the resize, not the size the file first held. It also
// writes the picture at that size.
TEST_F(EditorFixture, OkWritesBothFilesAtTheDialogsSize) {
  TChartEditorForm form(nullptr, tee, png);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.resize(600, 400);
  // Lets the resize and the layout it causes be processed before the view's size is read.
  QTest::qWait(20);
  const QSize shown = form.Chart1->size();
  form.N21->trigger();  // nothing remembered yet: no change
  // A left click remembers series 0, so the second N21 sets its width to 2.
  form.legendClicked(0, Qt::LeftButton, QPoint());
  form.N21->trigger();
  // Button2 is OK.
  form.Button2->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const TChartModel saved = loadChartFile(tee);
  EXPECT_EQ(saved.width, shown.width());
  EXPECT_EQ(saved.height, shown.height());
  EXPECT_EQ(saved.series[0].lineWidth, 2);
  const QImage img(QString::fromStdString(png));
  EXPECT_EQ(img.size(), shown);
}

TEST_F(EditorFixture, CancelWritesNothing) {
  // The bytes are compared, not a parsed model, so any rewrite at all would be caught.
  const std::string before = readFile(tee);
  TChartEditorForm form(nullptr, tee, png);
  form.cbx3D->click();
  // Button3 is Cancel. The 3D change above must not reach the file.
  form.Button3->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(readFile(tee), before);
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(EditorFixture, AFailedWriteKeepsTheDialogOpenWithTheError) {
  // The picture path lies in a folder that does not exist, so writing the picture fails.
  TChartEditorForm form(nullptr, tee, dir.file("missing/c.png"));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.Button2->click();
  EXPECT_TRUE(form.isVisible());
  // On failure the dialog stays open, is not accepted, and shows the writer's message in
  // errorLabel.
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.errorLabel->isVisible());
  EXPECT_NE(form.errorLabel->text().indexOf("Cannot create file"), -1);
}

TEST_F(EditorFixture, EditChartFileRewritesThePictureOnOk) {
  // The dialog is closed with OK as soon as it shows.
  QTimer::singleShot(0, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TChartEditorForm*>(w)) f->Button2->click();
  });
  std::string error;
  EXPECT_TRUE(editChartFile(nullptr, tee, png, &error)) << error;
  // A picture that loads shows the PNG was written.
  EXPECT_FALSE(QImage(QString::fromStdString(png)).isNull());
}

// The series editor's table has one row per series. Column 0 is the title, column 1's background
// is the colour, and column 2's check state is whether the series is active.
TEST_F(EditorFixture, TheSeriesEditorChangesTitlesColoursAndOrder) {
  TChartSeriesEditor editor(nullptr, sample());
  // edited() of an untouched editor must equal the model it was given.
  EXPECT_EQ(editor.edited(), sample());  // nothing changed: the same chart
  editor.chartTitle->setText("Weather");
  editor.table->item(0, 0)->setText("Rainfall");
  editor.table->item(1, 1)->setBackground(QColor(0xFA, 0x80, 0x72));
  editor.table->item(1, 2)->setCheckState(Qt::Unchecked);
  // moveRow(1, -1) moves the second row up one place, so Wind comes first.
  editor.moveRow(1, -1);
  const TChartModel m = editor.edited();
  EXPECT_EQ(m.title, "Weather");
  ASSERT_EQ(m.series.size(), 2u);
  EXPECT_EQ(m.series[0].title, "Wind");
  EXPECT_EQ(m.series[0].colour, colourFromRGB(0xFA, 0x80, 0x72));
  EXPECT_FALSE(m.series[0].active);
  EXPECT_EQ(m.series[1].title, "Rainfall");
  // Renaming and moving a row keep its points with it.
  EXPECT_EQ(m.series[1].points, sample().series[0].points);
}

}  // namespace
}  // namespace vdn
