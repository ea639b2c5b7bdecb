/*
 * Implements the chart editor dialog: the chart file is loaded into FModel at construction and
 * drawn into a TChartEditView by refresh. Every switch, combo entry or menu action edits FModel
 * and calls refresh, which rebuilds the whole Qt chart and its legend from the model. The view
 * turns mouse moves, drag zooms and right-click zoom resets into signals; mouse moves become
 * tooltips built by hintAt from FDrawn's parts and the model's points. "Edit..." runs
 * TChartSeriesEditor on a copy of the model and takes the result only on OK. OK saves both files
 * through saveFiles, and editChartFile wraps construction so a load failure returns false before
 * any dialog opens.
 */
#include "reports/widgets/chartedit.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QAbstractBarSeries>
#include <QtCharts/QBarSet>

#include <algorithm>
#include <cmath>

#include "reports/chartstore.h"
#include "reports/engine.h"
#include "reports/repdatetime.h"

namespace vdn {

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// How near, in pixels, the mouse must be to a point or a line to be over it.
constexpr double kNear = 5;

// Distance from p to the segment a–b: t is p's projection onto ab as a fraction of its length,
// clamped to [0,1] so points beyond an end measure to that end. Example: a=(0,0), b=(10,0),
// p=(15,3) gives t=1.5, clamped to 1, so the distance is hypot(5,3)≈5.83.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double len2 = QPointF::dotProduct(ab, ab);
  // A zero-length segment would divide by zero, so it takes t=0 and measures to a.
  double t = len2 > 0 ? QPointF::dotProduct(p - a, ab) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const QPointF d = p - (a + t * ab);
  return std::hypot(d.x(), d.y());
}

// Shows x as a date-time when the series or the bottom axis is date-time, using the axis format or
// "dd/mm/yyyy" when that is empty; otherwise as a number with at most three decimals.
std::string xValueText(const TChartModel& m, const TChartSeries& s, double x) {
  if (s.xDateTime || m.bottomAxis.dateTime)
    return formatReportDateTime(
        m.bottomAxis.dateTimeFormat.empty() ? "dd/mm/yyyy" : m.bottomAxis.dateTimeFormat, x);
  return formatChartValue(x, "0.###");
}

}  // namespace

// ---- the view ----------------------------------------------------------------------------------

TChartEditView::TChartEditView(QWidget* parent) : QChartView(parent) {
  // A left drag draws a rectangle that zooms both axes; mouseReleaseEvent tells such drags from
  // clicks.
  setRubberBand(QChartView::RectangleRubberBand);
  // Without tracking, move events would arrive only while a button is held, and hints would not
  // follow the mouse.
  setMouseTracking(true);
  setRenderHint(QPainter::Antialiasing);
}

void TChartEditView::resizeEvent(QResizeEvent* e) {
  // The base handler runs first so the chart already has its new size when placeLegend reads it.
  QChartView::resizeEvent(e);
  emit resized();
}

void TChartEditView::mousePressEvent(QMouseEvent* e) {
  FLastButton = e->button();
  // Release compares against this point to tell a drag from a click, and a right release uses it
  // to decide whether the press was inside the plot.
  FPressPos = e->pos();
  QChartView::mousePressEvent(e);
}

void TChartEditView::mouseMoveEvent(QMouseEvent* e) {
  QChartView::mouseMoveEvent(e);
  // Modifiers travel with the position so the dialog can show raw mouse values while Shift is
  // held.
  emit mouseMoved(e->pos(), e->modifiers());
}

void TChartEditView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    // Outside the plot (on a legend entry) the click belongs to the chart's items, so that
    // the entry's menu opens.
    if (chart() && !chart()->plotArea().contains(chart()->mapFromScene(mapToScene(FPressPos)))) {
      // Skips QChartView's handler and goes straight to QGraphicsView, so the scene item under the
      // press receives the release.
      QGraphicsView::mouseReleaseEvent(e);
      return;
    }
    // The view's own right click steps the zoom out; here it undoes the whole zoom.
    if (chart()) chart()->zoomReset();
    // Accepted and not passed on, so QChartView's own one-step zoom-out does not also run.
    e->accept();
    emit zoomUndone();
    return;
  }
  // Measured before the base handler applies the rubber band. More than 4 px of Manhattan length
  // counts as a drag: 3 right and 2 down gives 5, a drag.
  const bool dragged = (e->pos() - FPressPos).manhattanLength() > 4;
  QChartView::mouseReleaseEvent(e);
  // Only left drags report a zoom, so plain clicks leave the origin combo untouched.
  if (e->button() == Qt::LeftButton && dragged) emit zoomed();
}

// ---- the dialog --------------------------------------------------------------------------------

TChartEditorForm::TChartEditorForm(QWidget* owner, const std::string& teeFile,
                                   const std::string& pictureFile)
    : QDialog(owner),
      FFileName(teeFile),
      FPictureName(pictureFile.empty() ? replaceExtension(teeFile, ".png") : pictureFile),
      FModel(loadChartFile(teeFile)) {
  setObjectName(QStringLiteral("ChartEditorForm"));
  setWindowTitle(QStringLiteral("Edit Chart Properties"));

  auto* top = new QFrame(this);
  top->setObjectName(QStringLiteral("Panel2"));
  // The same fixed height is subtracted from and added back to the window height in the size
  // computation below.
  top->setFixedHeight(kTopPanelHeight);
  auto* topRow = new QHBoxLayout(top);
  topRow->setContentsMargins(4, 0, 4, 0);
  cbx3D = new QCheckBox(QStringLiteral("3D"), top);
  cbxHorzGrid = new QCheckBox(QStringLiteral("H. Grid"), top);
  cbxVertGrid = new QCheckBox(QStringLiteral("V. Grid"), top);
  auto* label2 = new QLabel(QStringLiteral("Y Origin"), top);
  ComboBox1 = new QComboBox(top);
  // The indexes matter: ComboBox1Change reads 0 as "Auto" and 1 as "At Zero".
  ComboBox1->addItems({QStringLiteral("Auto"), QStringLiteral("At Zero")});
  // Starts at "Auto"; the constructor moves it to "At Zero" only for a manual left axis with
  // minimum 0, so any other manual range also shows "Auto".
  ComboBox1->setCurrentIndex(0);
  auto* label1 = new QLabel(QStringLiteral("Legend"), top);
  cbLegendPos = new QComboBox(top);
  for (QWidget* w : {static_cast<QWidget*>(cbx3D), static_cast<QWidget*>(cbxHorzGrid),
                     static_cast<QWidget*>(cbxVertGrid), static_cast<QWidget*>(label2),
                     static_cast<QWidget*>(ComboBox1)})
    topRow->addWidget(w);
  topRow->addStretch(1);
  topRow->addWidget(label1);
  topRow->addWidget(cbLegendPos);

  Chart1 = new TChartEditView(this);
  Chart1->setObjectName(QStringLiteral("Chart1"));
  errorLabel = new QLabel(this);
  errorLabel->setObjectName(QStringLiteral("errorLabel"));
  errorLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
  errorLabel->setWordWrap(true);
  // Stays hidden until saveFiles reports an error.
  errorLabel->hide();

  auto* bottom = new QFrame(this);
  bottom->setObjectName(QStringLiteral("Panel1"));
  bottom->setFixedHeight(kBottomPanelHeight);
  auto* bottomRow = new QHBoxLayout(bottom);
  bottomRow->setContentsMargins(4, 0, 4, 0);
  Button1 = new QPushButton(QStringLiteral("Edit..."), bottom);
  Button2 = new QPushButton(QStringLiteral("OK"), bottom);
  Button3 = new QPushButton(QStringLiteral("Cancel"), bottom);
  // Enter triggers OK, which saves the files.
  Button2->setDefault(true);
  bottomRow->addWidget(Button1);
  bottomRow->addStretch(1);
  bottomRow->addWidget(Button2);
  bottomRow->addWidget(Button3);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(top);
  column->addWidget(Chart1, 1);
  column->addWidget(errorLabel);
  column->addWidget(bottom);

  // Opened by legendClicked; Linethickness1 is the submenu's own action, so the whole submenu can
  // be hidden for series that are not lines.
  popupStyle = new QMenu(this);
  QMenu* thickness = popupStyle->addMenu(QStringLiteral("Line thickness"));
  Linethickness1 = thickness->menuAction();
  N11 = thickness->addAction(QStringLiteral("1"));
  N21 = thickness->addAction(QStringLiteral("2"));
  N31 = thickness->addAction(QStringLiteral("3"));
  // Each action sets the width of the series last clicked in the legend (DragSeries).
  connect(N11, &QAction::triggered, this, [this] { setLineWidth(1); });
  connect(N21, &QAction::triggered, this, [this] { setLineWidth(2); });
  connect(N31, &QAction::triggered, this, [this] { setLineWidth(3); });

  // 1. "Edit..." waits until the chart is there.
  Button1->setEnabled(false);
  // 2. and 3. The chart, and a client area that holds it at its size between the panels.
  refresh();
  const int w = FModel.width > 0 ? FModel.width : 456;
  // FModel.height holds only the chart view's height (saveFiles stores Chart1's size), so both
  // panel heights are added for the window. A model without a size gives a 456-wide window with a
  // chart height of 251−29−34=188, making the window 251 tall.
  const int h = FModel.height > 0 ? FModel.height : 251 - kTopPanelHeight - kBottomPanelHeight;
  resize(w, h + kTopPanelHeight + kBottomPanelHeight);
  // 4. The switches as the chart has them.
  cbx3D->setChecked(FModel.view3D);
  cbxHorzGrid->setChecked(FModel.leftAxis.grid);
  cbxVertGrid->setChecked(FModel.bottomAxis.grid);
  // 5. The legend's place, or "None".
  cbLegendPos->addItems({QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Top"),
                         QStringLiteral("Bottom"), QStringLiteral("None")});
  // The first four combo entries map to TLegendAlignment by value, both here and in
  // cbLegendPosClick; a hidden legend selects "None" at index 4.
  cbLegendPos->setCurrentIndex(FModel.legend.visible ? static_cast<int>(FModel.legend.alignment)
                                                     : 4);
  // 6. The vertical origin.
  if (FModel.leftAxis.automatic)
    ComboBox1->setCurrentIndex(0);
  else if (FModel.leftAxis.minimum == 0)
    ComboBox1->setCurrentIndex(1);
  // 7. Box plots carry their titles as category labels when drawn. 8.
  Button1->setEnabled(true);

  // clicked and activated fire only on user interaction, so the states set above do not run these
  // handlers.
  connect(cbx3D, &QCheckBox::clicked, this, &TChartEditorForm::cbx3DClick);
  connect(cbxHorzGrid, &QCheckBox::clicked, this, &TChartEditorForm::cbxHorzGridClick);
  connect(cbxVertGrid, &QCheckBox::clicked, this, &TChartEditorForm::cbxVertGridClick);
  connect(ComboBox1, &QComboBox::activated, this, &TChartEditorForm::ComboBox1Change);
  connect(cbLegendPos, &QComboBox::activated, this, &TChartEditorForm::cbLegendPosClick);
  connect(Button1, &QPushButton::clicked, this, &TChartEditorForm::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TChartEditorForm::Button2Click);
  // Cancel closes without writing either file.
  connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
  connect(Chart1, &TChartEditView::mouseMoved, this, &TChartEditorForm::Chart1MouseMove);
  connect(Chart1, &TChartEditView::zoomed, this, &TChartEditorForm::Chart1Zoom);
  connect(Chart1, &TChartEditView::zoomUndone, this, &TChartEditorForm::Chart1UndoZoom);
  // Each resize lays the legend out again for the chart's new size.
  connect(Chart1, &TChartEditView::resized, this, [this] { placeLegend(); });
}

TChartEditorForm::~TChartEditorForm() = default;

void TChartEditorForm::refresh() {
  // The chart is rebuilt from the model on every call; FDrawn keeps the parts and category mapping
  // that hintAt needs, while ownership of the QChart passes to the view.
  FDrawn = buildQtChart(FModel);
  QChart* chart = FDrawn.chart.release();
  // Recorded before placeLegend changes them, so each legend layout starts from the chart's own
  // margins.
  FChartMargins = chart->margins();
  // The view takes the new chart and lets the old one go (and its legend): it is ours to
  // delete.
  FLegend = nullptr;
  // Takes the previous chart (null on the first call) and deletes it when the function ends, after
  // setChart has replaced it.
  std::unique_ptr<QChart> old(Chart1->chart());
  Chart1->setChart(chart);
  placeLegend();
}

void TChartEditorForm::placeLegend() {
  QChart* chart = Chart1->chart();
  if (!chart) return;
  // After refresh this is null and the delete does nothing; after a resize it removes the old
  // layout before a new one is made.
  delete FLegend;
  const QSizeF size = chart->size();
  FLegend = placeChartLegend(*chart, FModel, static_cast<int>(size.width()),
                             static_cast<int>(size.height()), FChartMargins);
  // A null result means no legend is shown, so no click handler is attached.
  if (!FLegend) return;
  // The legend in the stand-in for the scroll-bar colour, as the form has it.
  FLegend->setBackground(kChartGrey);
  // Clicks arrive with the model's series index, which legendClicked stores for the style menu.
  FLegend->onClick = [this](int modelSeries, Qt::MouseButton button, QPoint screenPos) {
    legendClicked(modelSeries, button, screenPos);
  };
}

void TChartEditorForm::cbx3DClick() {
  // Each switch handler writes its checkbox into the model and redraws the chart.
  FModel.view3D = cbx3D->isChecked();
  refresh();
}

void TChartEditorForm::cbxHorzGridClick() {
  FModel.leftAxis.grid = cbxHorzGrid->isChecked();
  refresh();
}

void TChartEditorForm::cbxVertGridClick() {
  FModel.bottomAxis.grid = cbxVertGrid->isChecked();
  refresh();
}

void TChartEditorForm::cbLegendPosClick(int index) {
  // Indexes 0–3 show the legend at that alignment and 4 hides it, keeping the last alignment; any
  // other index only redraws.
  if (index >= 0 && index <= 3) {
    FModel.legend.visible = true;
    FModel.legend.alignment = static_cast<TLegendAlignment>(index);
  } else if (index == 4) {
    FModel.legend.visible = false;
  }
  refresh();
}

void TChartEditorForm::ComboBox1Change(int index) {
  // The right axis is adjusted only when some active series is plotted on it.
  const bool rightShown =
      std::any_of(FModel.series.begin(), FModel.series.end(),
                  [](const TChartSeries& s) { return s.active && s.rightAxis; });
  if (index == 0) {
    // Both vertical axes fit their values again.
    for (TAxisSide side : {TAxisSide::left, TAxisSide::right}) {
      if (side == TAxisSide::right && !rightShown) continue;
      double maxm, minm;
      getYRange(FModel, side, maxm, minm);
      // "Auto": each axis is fitted again to the range getYRange finds.
      adjustYAxis(FModel, side, maxm, minm);
    }
  } else if (index == 1) {
    for (TAxisSide side : {TAxisSide::left, TAxisSide::right}) {
      if (side == TAxisSide::right && !rightShown) continue;
      double lo, hi;
      axisDataRange(FModel, side, lo, hi);
      // "At Zero": the top is the data maximum plus 10% of its magnitude, so 50 becomes 55 and −20
      // becomes −18; a maximum of 0 stays 0.
      if (hi != 0) hi += std::fabs(hi) * 0.1;
      TChartAxis& a = FModel.axis(side);
      // The axis becomes manual so the fixed range holds until "Auto" is chosen again.
      a.automatic = false;
      a.minimum = 0;
      a.maximum = hi;
    }
  }
  refresh();
}

// After a drag zoom neither "Auto" nor "At Zero" describes the axis, so the combo shows no entry
// (index −1).
void TChartEditorForm::Chart1Zoom() { ComboBox1->setCurrentIndex(-1); }

void TChartEditorForm::Chart1UndoZoom() {
  const TChartAxis& a = FModel.leftAxis;
  // After a zoom reset the combo again reflects the left axis: "At Zero" only for a manual axis
  // with minimum 0.
  ComboBox1->setCurrentIndex(a.automatic || a.minimum != 0 ? 0 : 1);
}

void TChartEditorForm::legendClicked(int modelSeries, Qt::MouseButton button,
                                     const QPoint& globalPos) {
  // Stored for any button and even when out of range; setLineWidth checks the range before using
  // it.
  DragSeries = modelSeries;
  if (button != Qt::RightButton || modelSeries < 0 ||
      modelSeries >= static_cast<int>(FModel.series.size()))
    return;
  // The thickness submenu is shown only when the clicked series is a line series.
  Linethickness1->setVisible(FModel.series[static_cast<std::size_t>(modelSeries)].kind ==
                             TChartSeriesKind::line);
  popupStyle->popup(globalPos);
}

void TChartEditorForm::setLineWidth(int width) {
  // Ignores the call when no valid series was clicked.
  if (DragSeries < 0 || DragSeries >= static_cast<int>(FModel.series.size())) return;
  FModel.series[static_cast<std::size_t>(DragSeries)].lineWidth = width;
  refresh();
}

double TChartEditorForm::boxHintValue(const std::vector<double>& sorted, double median, double c,
                                      bool& isMedian) {
  isMedian = false;
  if (sorted.empty()) return median;
  // lower_bound gives the first value ≥ c; below every value the smallest is shown, above every
  // value the largest.
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), c);
  if (it == sorted.begin()) return sorted.front();
  if (it == sorted.end()) return sorted.back();
  const double before = *(it - 1), at = *it;
  const double dm = std::fabs(median - c);
  // The median wins only when it is strictly nearer than both neighbours. With {1,5}, median 3 and
  // c=2.4, the distances are 1.4 and 2.6 against 0.6, so the median is shown; with {1,4,9}, median
  // 4 and c=6, before=4 ties with the median at 2 and is returned.
  if (std::fabs(before - c) > dm && std::fabs(at - c) > dm) {
    isMedian = true;
    return median;
  }
  return std::fabs(before - c) <= std::fabs(at - c) ? before : at;
}

QString TChartEditorForm::hintAt(const QPoint& viewPos, bool shift) const {
  QChart* chart = Chart1->chart();
  if (!chart) return {};
  const QPointF pos = chart->mapFromScene(Chart1->mapToScene(viewPos));
  // Outside the plot area there is no hint, even when the mouse is over a legend or an axis.
  if (!chart->plotArea().contains(pos)) return {};

  // The series under the mouse, and the point of it nearest the mouse.
  int found = -1;
  std::size_t point = 0;
  QAbstractSeries* on = nullptr;
  // Only matches nearer than kNear pixels count; 0 marks a direct hit inside a box or bar, and
  // later parts can no longer replace it.
  double best = kNear;
  for (const TQtChart::Part& part : FDrawn.parts) {
    const TChartSeries& s = FModel.series[static_cast<std::size_t>(part.modelSeries)];
    auto xOf = [&](double x) {
      // On a category axis points are drawn at category positions, so model x values go through
      // categoryOf.
      return FDrawn.categoryAxis ? FDrawn.categoryOf(x, part.modelSeries) : x;
    };
    const QPointF value = chart->mapToValue(pos, part.series);
    if (s.kind == TChartSeriesKind::box) {
      // A box is hit within 0.25 of its box index horizontally and between its minimum and maximum
      // vertically.
      if (part.boxIndex < 0 || std::fabs(value.x() - part.boxIndex) > 0.25) continue;
      TBoxFigures f;
      if (!boxFigures(s, f) || value.y() < f.minimum || value.y() > f.maximum) continue;
      found = part.modelSeries;
      on = part.series;
      best = 0;
      continue;
    }
    if (s.kind == TChartSeriesKind::bar) {
      // A bar is matched to the nearest category; only the first non-null point with that
      // category's x is examined, and it is hit between 0 and y, so y=−3 spans −3..0.
      const double i = std::round(value.x());
      if (std::fabs(value.x() - i) > 0.5 || i < 0 ||
          i >= static_cast<double>(FDrawn.categories.size()))
        continue;
      // Among several distributions each class is one variable's.
      if (!FDrawn.categorySeries.empty() &&
          FDrawn.categorySeries[static_cast<std::size_t>(i)] != part.modelSeries)
        continue;
      const double x = FDrawn.categories[static_cast<std::size_t>(i)];
      for (std::size_t k = 0; k < s.points.size(); ++k) {
        const TChartPoint& p = s.points[k];
        if (p.x != x || p.isNull) continue;
        const double lo = std::min(0.0, p.y), hi = std::max(0.0, p.y);
        if (value.y() >= lo && value.y() <= hi && best > 0) {
          found = part.modelSeries;
          point = k;
          on = part.series;
          best = 0;
        }
        break;
      }
      continue;
    }
    // Stacked areas are drawn at their cumulative tops, so distances are measured to those.
    const std::vector<double> tops =
        s.kind == TChartSeriesKind::area && s.stacked
            ? stackedValues(FModel, static_cast<std::size_t>(part.modelSeries))
            : std::vector<double>();
    QPointF prev;
    bool havePrev = false;
    for (std::size_t k = 0; k < s.points.size(); ++k) {
      const TChartPoint& p = s.points[k];
      if (p.isNull) {
        // A null point breaks the line, so no segment joins its neighbours.
        havePrev = false;
        continue;
      }
      const double y = tops.empty() ? p.y : tops[k];
      const QPointF px = chart->mapToPosition(QPointF(xOf(p.x), y), part.series);
      const double d = std::hypot(px.x() - pos.x(), px.y() - pos.y());
      if (d < best) {
        best = d;
        found = part.modelSeries;
        point = k;
        on = part.series;
      }
      // Lines and areas also match along the segments between points, point series only at their
      // points; this is skipped once a direct hit was found.
      if (havePrev && s.kind != TChartSeriesKind::point && best > 0) {
        const double ds = distanceToSegment(pos, prev, px);
        if (ds < best) {
          best = ds;
          found = part.modelSeries;
          on = part.series;
          // The nearer end of the segment.
          point = std::hypot(prev.x() - pos.x(), prev.y() - pos.y()) <
                          std::hypot(px.x() - pos.x(), px.y() - pos.y())
                      ? k - 1
                      : k;
          while (point > 0 && s.points[point].isNull) --point;
        }
      }
      prev = px;
      havePrev = true;
    }
  }
  if (found < 0) return {};

  const TChartSeries& s = FModel.series[static_cast<std::size_t>(found)];
  double x = 0, y = 0;
  std::string label;
  bool median = false;
  // The mouse value is mapped through the axes of the matched series.
  const QPointF value = chart->mapToValue(pos, on);
  if (shift) {
    x = value.x();
    y = value.y();
    if (FDrawn.categoryAxis) {
      // With Shift on a category axis, x snaps to the nearest category, clamped to a valid index:
      // with 3 categories, 4.7 becomes index 2.
      const double i = std::clamp(std::round(x), 0.0,
                                  std::max(0.0, static_cast<double>(FDrawn.categories.size()) - 1));
      if (!FDrawn.categories.empty()) x = FDrawn.categories[static_cast<std::size_t>(i)];
    }
  } else if (s.kind == TChartSeriesKind::box) {
    std::vector<double> sorted;
    for (const TChartPoint& p : s.points)
      if (!p.isNull) sorted.push_back(p.y);
    std::sort(sorted.begin(), sorted.end());
    TBoxFigures f;
    boxFigures(s, f);
    x = s.position;
    // A box shows its position as x and, as y, the value from boxHintValue among its non-null
    // values.
    y = boxHintValue(sorted, f.median, value.y(), median);
  } else {
    // Otherwise the hovered point's own values and label are shown.
    x = s.points[point].x;
    y = s.points[point].y;
    label = s.points[point].label;
  }
  std::string text = s.title + "\n";
  const bool textLabels = FModel.bottomAxis.textLabels || !FModel.bottomAxis.customLabels.empty();
  if (textLabels) {
    if (label.empty())
      for (const auto& [p, t] : FModel.bottomAxis.customLabels)
        if (p == x) label = t;
    // Text labels put the value on its own line after the label.
    text += label + ": \n";
  } else {
    text += xValueText(FModel, s, x) + ": ";
  }
  text += formatChartValue(y, "0.###");
  if (median) text += "\n(median)";
  // Without Shift, a stacked area adds the total of all active stacked areas at the same x.
  if (s.kind == TChartSeriesKind::area && s.stacked && !shift) {
    double sum = 0;
    for (const TChartSeries& other : FModel.series)
      if (other.kind == TChartSeriesKind::area && other.stacked && other.active)
        for (const TChartPoint& p : other.points)
          if (p.x == x && !p.isNull) sum += p.y;
    text += " of " + formatChartValue(sum, "0.###");
  }
  return qs(text);
}

void TChartEditorForm::Chart1MouseMove(const QPoint& pos, Qt::KeyboardModifiers modifiers) {
  const QString hint = hintAt(pos, modifiers.testFlag(Qt::ShiftModifier));
  // An empty hint hides any tooltip; otherwise it is shown at the mouse's screen position.
  if (hint.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(Chart1->mapToGlobal(pos), hint, Chart1);
}

void TChartEditorForm::Button1Click() {
  TChartSeriesEditor editor(this, FModel);
  // The editor works on a copy; FModel is replaced and redrawn only on OK.
  if (editor.exec() != QDialog::Accepted) return;
  FModel = editor.edited();
  refresh();
}

bool TChartEditorForm::saveFiles(std::string* error) {
  // The picture is as large as the chart is in the dialog now.
  FModel.width = Chart1->width();
  FModel.height = Chart1->height();
  try {
    // The chart file is written before the picture; an exception from either write is shown in
    // errorLabel and passed to error when given.
    saveChartFile(FModel, FFileName);
    writeFileThroughTemp(FPictureName, TQtChartRenderer().renderPNG(FModel));
  } catch (const std::exception& e) {
    errorLabel->setText(QString::fromStdString(e.what()));
    errorLabel->show();
    if (error) *error = e.what();
    return false;
  }
  // Clears an error left by an earlier attempt.
  errorLabel->hide();
  return true;
}

void TChartEditorForm::Button2Click() {
  // The dialog closes only when both files were written.
  if (saveFiles()) accept();
}

// ---- the series editor -------------------------------------------------------------------------

TChartSeriesEditor::TChartSeriesEditor(QWidget* parent, const TChartModel& model)
    : QDialog(parent), FModel(model) {
  setWindowTitle(QStringLiteral("Edit Chart"));
  // Rows start in model order; moveRow keeps FOrder in step with the rows.
  for (std::size_t i = 0; i < model.series.size(); ++i) FOrder.push_back(i);
  auto* column = new QVBoxLayout(this);
  auto* titles = new QHBoxLayout;
  chartTitle = new QLineEdit(qs(model.title), this);
  leftTitle = new QLineEdit(qs(model.leftAxis.title), this);
  bottomTitle = new QLineEdit(qs(model.bottomAxis.title), this);
  titles->addWidget(new QLabel(QStringLiteral("Title"), this));
  titles->addWidget(chartTitle);
  titles->addWidget(new QLabel(QStringLiteral("Left axis"), this));
  titles->addWidget(leftTitle);
  titles->addWidget(new QLabel(QStringLiteral("Bottom axis"), this));
  titles->addWidget(bottomTitle);
  column->addLayout(titles);

  table = new QTableWidget(static_cast<int>(model.series.size()), 4, this);
  table->setHorizontalHeaderLabels({QStringLiteral("Series"), QStringLiteral("Colour"),
                                    QStringLiteral("Visible"), QStringLiteral("Width")});
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  for (int row = 0; row < table->rowCount(); ++row) {
    const TChartSeries& s = model.series[static_cast<std::size_t>(row)];
    table->setItem(row, 0, new QTableWidgetItem(qs(s.title)));
    auto* colour = new QTableWidgetItem;
    // The colour cell is not editable as text; a double-click opens a colour dialog instead.
    colour->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    colour->setBackground(toQColor(s.colour));
    table->setItem(row, 1, colour);
    auto* visible = new QTableWidgetItem;
    visible->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    visible->setCheckState(s.active ? Qt::Checked : Qt::Unchecked);
    table->setItem(row, 2, visible);
    auto* width = new QSpinBox(table);
    width->setRange(1, 10);
    // A width below 1 shows as 1 (range 1–10), and edited() writes the spin box value back.
    width->setValue(std::max(1, s.lineWidth));
    table->setCellWidget(row, 3, width);
  }
  connect(table, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
    if (col != 1) return;
    const QColor c = QColorDialog::getColor(table->item(row, 1)->background().color(), this);
    // A cancelled colour dialog returns an invalid colour, so the cell stays unchanged.
    if (c.isValid()) table->item(row, 1)->setBackground(c);
  });
  column->addWidget(table, 1);

  auto* buttons = new QHBoxLayout;
  auto* up = new QPushButton(QStringLiteral("Up"), this);
  auto* down = new QPushButton(QStringLiteral("Down"), this);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  buttons->addWidget(up);
  buttons->addWidget(down);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  connect(up, &QPushButton::clicked, this, [this] { moveRow(table->currentRow(), -1); });
  connect(down, &QPushButton::clicked, this, [this] { moveRow(table->currentRow(), +1); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 280);
}

void TChartSeriesEditor::moveRow(int row, int delta) {
  const int other = row + delta;
  // Rejects a missing selection (−1) and moves past either end.
  if (row < 0 || other < 0 || row >= table->rowCount() || other >= table->rowCount()) return;
  for (int col = 0; col < 3; ++col) {
    // The items of the first three columns swap places; the width spin boxes stay in their cells,
    // so their values are swapped below.
    QTableWidgetItem* a = table->takeItem(row, col);
    QTableWidgetItem* b = table->takeItem(other, col);
    table->setItem(row, col, b);
    table->setItem(other, col, a);
  }
  auto* wa = qobject_cast<QSpinBox*>(table->cellWidget(row, 3));
  auto* wb = qobject_cast<QSpinBox*>(table->cellWidget(other, 3));
  if (wa && wb) {
    const int v = wa->value();
    wa->setValue(wb->value());
    wb->setValue(v);
  }
  // FOrder follows the rows so edited() copies each row's original series; the selection moves
  // with the row.
  std::swap(FOrder[static_cast<std::size_t>(row)], FOrder[static_cast<std::size_t>(other)]);
  table->setCurrentCell(other, 0);
}

TChartModel TChartSeriesEditor::edited() const {
  // Starts from the copy so every setting the editor does not show is kept; the series are then
  // rebuilt in row order.
  TChartModel m = FModel;
  m.title = chartTitle->text().toStdString();
  m.leftAxis.title = leftTitle->text().toStdString();
  m.bottomAxis.title = bottomTitle->text().toStdString();
  m.series.clear();
  for (int row = 0; row < table->rowCount(); ++row) {
    TChartSeries s = FModel.series[FOrder[static_cast<std::size_t>(row)]];
    s.title = table->item(row, 0)->text().toStdString();
    const QColor c = table->item(row, 1)->background().color();
    // A colour left as it was stays the same value, automatic included.
    if (c != toQColor(s.colour)) s.colour = fromQColor(c);
    s.active = table->item(row, 2)->checkState() == Qt::Checked;
    if (auto* w = qobject_cast<QSpinBox*>(table->cellWidget(row, 3))) s.lineWidth = w->value();
    m.series.push_back(std::move(s));
  }
  return m;
}

bool editChartFile(QWidget* parent, const std::string& teeFile, const std::string& pictureFile,
                   std::string* error) {
  std::unique_ptr<TChartEditorForm> form;
  try {
    // Loading happens in the constructor and throws on an unreadable file, so that case returns
    // false with the message before any dialog appears.
    form = std::make_unique<TChartEditorForm>(parent, teeFile, pictureFile);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  // Accepted only after saveFiles succeeded; save errors stay in the dialog and do not reach
  // error.
  return form->exec() == QDialog::Accepted;
}

}  // namespace vdn
