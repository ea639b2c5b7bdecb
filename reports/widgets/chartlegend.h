// The legend of a chart as this program draws it, on pictures and in the chart editor alike
// (the toolkit's own legend cuts every text to one row's share of the width, and with many
// series to nothing): entries in as many columns as fit the chart's width (beside the plot, as
// many as its height needs), each text whole, wrapped when it is wider than the chart. The
// chart's margins make room for it, so the plot keeps its size whatever the legend's.
#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QMargins>

#include <functional>
#include <string>
#include <vector>

#include "reports/chartmodel.h"

class QChart;
class QFontMetrics;

namespace vdn {

class TLegendItem : public QGraphicsItem {
 public:
  struct Entry {
    QColor square, text;
    QString label;
    int modelSeries = -1;
  };
  // Laid out for a chart of width x height with the model's legend settings.
  TLegendItem(const TChartModel& m, std::vector<Entry> entries, int width, int height);

  int width() const { return FColumns * FColumnWidth + (FColumns - 1) * kColumnGap; }
  int height() const { return FRowTop.back(); }
  int columns() const { return FColumns; }
  int rows() const { return FRows; }
  int count() const { return static_cast<int>(FEntries.size()); }
  const Entry& entry(int i) const { return FEntries[static_cast<std::size_t>(i)]; }
  std::vector<std::string> texts() const;
  // Entry i's square and text, in the item's coordinates; the entry at a point, -1 for none.
  QRectF entryRect(int i) const;
  int entryAt(QPointF at) const;

  // Painted behind the entries; none when not valid.
  void setBackground(const QColor& c) {
    FBackground = c;
    update();
  }

  // A click on an entry: its model series, the button, and where on the screen.
  std::function<void(int modelSeries, Qt::MouseButton button, QPoint screenPos)> onClick;

  QRectF boundingRect() const override { return QRectF(0, 0, width(), height()); }
  void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override;

  static constexpr int kSquare = 8;
  static constexpr int kGap = 4;
  static constexpr int kColumnGap = 12;

 protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* e) override;

 private:
  int rowOf(int i) const { return FSide ? i % FRows : i / FColumns; }
  int columnOf(int i) const { return FSide ? i / FRows : i % FColumns; }

  std::vector<Entry> FEntries;
  QColor FBackground;
  QFont FFont;
  int FLine = 12;
  int FColumns = 1;
  int FColumnWidth = 0;
  int FRows = 0;
  bool FSide = false;
  std::vector<int> FRowTop;
};

// The legend's font.
QFont chartLegendFont(bool bold);

// The texts the legend shows for the series titles: in full when they take no more rows than
// the parts that tell them apart (distinguishingTitles).
std::vector<std::string> legendTexts(const std::vector<std::string>& titles, const TChartModel& m,
                                     const QFontMetrics& fm);

// Puts the model's legend on the chart drawn at width x height: the toolkit's legend hidden,
// the chart's margins `margins` grown to make room. Null when the legend shows no entry; else
// the chart owns the item.
TLegendItem* placeChartLegend(QChart& chart, const TChartModel& m, int width, int height,
                               QMargins margins);

}  // namespace vdn
