/*
 * Lays out, paints and places a chart legend drawn as a graphics item in place of the chart's own.
 * placeChartLegend hides the chart's legend and collects the active series' titles. legendTexts
 * chooses between those titles and the shorter distinguishingTitles by the rows each needs, and
 * one Entry is built per active series in model order. The TLegendItem constructor fixes the
 * column count, column width and each row's top from the font's metrics. entryRect turns an index
 * into a cell from these, and paint, entryAt and mousePressEvent all go through it; the item is
 * then parented to the chart, positioned on its side, and the margins grow by its size.
 */
#include "reports/widgets/chartlegend.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QLegend>

#include <algorithm>

#include "reports/chartrender.h"
#include "reports/widgets/qtchartrender.h"

namespace vdn {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// One entry's width is the square, the gap and the text's advance in the given font, with no
// wrapping assumed.
int entryWidth(const QFontMetrics& fm, const std::string& text) {
  return TLegendItem::kSquare + TLegendItem::kGap + fm.horizontalAdvance(qs(text));
}

// The legend's columns when its entries have these widths: as many as fit side by side.
int legendColumns(const std::vector<int>& widths, int room) {
  // With no entries there is one column, so the row count in legendTexts never divides by zero.
  if (widths.empty()) return 1;
  const int widest = *std::max_element(widths.begin(), widths.end());
  const int n = static_cast<int>(widths.size());
  // Every column but the last needs a gap after it, so the room plus one gap is divided by the
  // widest entry plus a gap. E.g. widths 50, 70, 60 in a room of 200 give 212 / 82 = 2 columns;
  // the clamp keeps at least one column and never more than there are entries.
  return std::clamp((room + TLegendItem::kColumnGap) / (widest + TLegendItem::kColumnGap), 1, n);
}

bool sideLegend(const TChartModel& m) {
  return m.legend.alignment == TLegendAlignment::left ||
         m.legend.alignment == TLegendAlignment::right;
}

// Wrapping at any character lets even a single long word break, so a text wider than its column
// still shows whole.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;

}  // namespace

QFont chartLegendFont(bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(7);
  f.setBold(bold);
  return f;
}

std::vector<std::string> legendTexts(const std::vector<std::string>& titles, const TChartModel& m,
                                     const QFontMetrics& fm) {
  const std::vector<std::string> shorter = distinguishingTitles(titles);
  // Titles that cannot be shortened are returned without measuring anything.
  if (shorter == titles) return titles;
  auto rows = [&](const std::vector<std::string>& texts) {
    std::vector<int> widths;
    for (const std::string& t : texts) widths.push_back(entryWidth(fm, t));
    const int widest = widths.empty() ? 0 : *std::max_element(widths.begin(), widths.end());
    // Beside the plot the score is the widest entry, so the narrower set wins. Adding 1000 when an
    // entry exceeds a third of the chart makes any set that fits that third beat one that does
    // not.
    if (sideLegend(m)) return widest > m.width / 3 ? 1000 + widest : widest;
    // Above or below, the score is the row count, plus 1000 when an entry is wider than the room
    // and must wrap. E.g. width 300 (room 292): titles whose widest is 150 give 304 / 162 = 1
    // column and 3 rows. Shorter texts whose widest is 60 give 4 columns, clamped to 3, and 1 row,
    // so the shorter texts win.
    const int columns = legendColumns(widths, std::max(1, m.width - 8));
    const int over = widest > m.width - 8 ? 1000 : 0;  // a text that must wrap
    return over + (static_cast<int>(texts.size()) + columns - 1) / columns;
  };
  // On a tie the full titles are kept.
  return rows(titles) <= rows(shorter) ? titles : shorter;
}

TLegendItem::TLegendItem(const TChartModel& m, std::vector<Entry> entries, int width, int height)
    : FEntries(std::move(entries)), FFont(chartLegendFont(m.legend.bold)) {
  const QFontMetrics fm(FFont);
  // Each line is two pixels taller than the font; the row loop below adds the same two to wrapped
  // texts.
  FLine = fm.height() + 2;
  FSide = sideLegend(m);
  int widest = 0;
  for (const Entry& e : FEntries)
    // A few pixels to spare: the picture's metrics may round a text a little wider.
    widest = std::max(widest, kSquare + kGap + fm.horizontalAdvance(e.label) + 3);
  const int n = static_cast<int>(FEntries.size());
  if (FSide) {
    // Beside the plot, as many entries fit in a column as the height less 8 allows, e.g. 192 / 13
    // = 14, so 20 entries take 2 columns. Each column gets the chart's width divided by 3 and by
    // the column count, at least 40 pixels, but never more than the widest entry.
    const int perColumn = std::max(1, (height - 8) / FLine);
    FColumns = std::max(1, (n + perColumn - 1) / perColumn);
    FColumnWidth = std::min(widest, std::max(40, width / 3 / FColumns));
  } else {
    // Above or below, the column is as wide as the widest entry unless that exceeds the room, in
    // which case texts wrap; then as many columns fit as in legendColumns.
    const int room = std::max(1, width - 8);
    FColumnWidth = std::min(widest, room);
    FColumns = std::clamp((room + kColumnGap) / (FColumnWidth + kColumnGap), 1, std::max(1, n));
  }
  FRows = (n + FColumns - 1) / FColumns;
  // Each row as high as its most wrapped text.
  const int textWidth = std::max(1, FColumnWidth - kSquare - kGap);
  // FRowTop holds one more value than there are rows; the last is the total height that height()
  // returns, and with no entries it is just 0.
  FRowTop.assign(static_cast<std::size_t>(FRows) + 1, 0);
  for (int r = 0; r < FRows; ++r) {
    int h = FLine;
    for (int c = 0; c < FColumns; ++c) {
      // Beside the plot, entries fill each column top to bottom first; otherwise they fill each
      // row left to right first. rowOf and columnOf in the header invert this mapping.
      const int i = FSide ? c * FRows + r : r * FColumns + c;
      if (i >= n) continue;
      // A 10000-pixel-high box lets the text wrap to as many lines as it needs, and the returned
      // height is what those lines take.
      const QRect b = fm.boundingRect(QRect(0, 0, textWidth, 10000), kTextFlags,
                                      FEntries[static_cast<std::size_t>(i)].label);
      h = std::max(h, b.height() + 2);
    }
    FRowTop[static_cast<std::size_t>(r) + 1] = FRowTop[static_cast<std::size_t>(r)] + h;
  }
}

std::vector<std::string> TLegendItem::texts() const {
  std::vector<std::string> t;
  for (const Entry& e : FEntries) t.push_back(e.label.toStdString());
  return t;
}

QRectF TLegendItem::entryRect(int i) const {
  // An index out of range gives an empty rectangle, which contains no point.
  if (i < 0 || i >= count()) return {};
  const int r = rowOf(i);
  const int x = columnOf(i) * (FColumnWidth + kColumnGap);
  const int y = FRowTop[static_cast<std::size_t>(r)];
  return QRectF(x, y, FColumnWidth, FRowTop[static_cast<std::size_t>(r) + 1] - y);
}

// A linear scan returns the first entry whose cell holds the point, given in item coordinates.
int TLegendItem::entryAt(QPointF at) const {
  for (int i = 0; i < count(); ++i)
    if (entryRect(i).contains(at)) return i;
  return -1;
}

void TLegendItem::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
  if (FBackground.isValid()) p->fillRect(boundingRect(), FBackground);
  p->setFont(FFont);
  const int textWidth = std::max(1, FColumnWidth - kSquare - kGap);
  for (int i = 0; i < count(); ++i) {
    const Entry& e = FEntries[static_cast<std::size_t>(i)];
    const QRectF box = entryRect(i);
    const int x = static_cast<int>(box.x()), y = static_cast<int>(box.y());
    // The square is centred on the first text line, not on the whole wrapped cell; with a 13-pixel
    // line it sits 2 pixels down.
    p->fillRect(QRect(x, y + (FLine - kSquare) / 2, kSquare, kSquare), e.square);
    p->setPen(e.text);
    p->drawText(QRect(x + kSquare + kGap, y, textWidth, static_cast<int>(box.height())),
                kTextFlags, e.label);
  }
}

void TLegendItem::mousePressEvent(QGraphicsSceneMouseEvent* e) {
  const int i = entryAt(e->pos());
  // A press off every entry, or with no handler set, goes to the base class instead of being
  // accepted here.
  if (i < 0 || !onClick) {
    QGraphicsItem::mousePressEvent(e);
    return;
  }
  e->accept();
  // The handler gets the series' index in the model, not in the legend, because inactive series
  // have no entry.
  onClick(FEntries[static_cast<std::size_t>(i)].modelSeries, e->button(), e->screenPos());
}

TLegendItem* placeChartLegend(QChart& chart, const TChartModel& m, int width, int height,
                               QMargins margins) {
  // The given margins are applied first, so a chart with no legend or no active series still gets
  // them.
  chart.setMargins(margins);
  chart.legend()->setVisible(false);
  if (!m.legend.visible) return nullptr;
  std::vector<std::string> titles;
  for (const TChartSeries& s : m.series)
    if (s.active) titles.push_back(s.title);
  if (titles.empty()) return nullptr;
  const std::vector<std::string> texts =
      legendTexts(titles, m, QFontMetrics(chartLegendFont(m.legend.bold)));
  std::vector<TLegendItem::Entry> entries;
  // k counts active series only, matching legendTexts, which returned one text per active title in
  // this order.
  std::size_t k = 0;
  for (std::size_t i = 0; i < m.series.size(); ++i) {
    const TChartSeries& s = m.series[i];
    if (!s.active) continue;
    entries.push_back({toQColor(s.colour),
                       m.legend.colourText ? toQColor(s.colour) : QColor(Qt::black),
                       qs(texts[k++]), static_cast<int>(i)});
  }
  auto* legend = new TLegendItem(m, std::move(entries), width, height);
  // As the child of the chart, the item is owned by it and positioned in the chart's coordinates.
  legend->setParentItem(&chart);
  const int w = legend->width(), h = legend->height();
  switch (m.legend.alignment) {
    case TLegendAlignment::bottom:
      // The margin grows by the legend's height plus 4, so the plot shrinks instead of being
      // overlapped. The legend is centred horizontally but never nearer the left than 2, and sits
      // 3 pixels above the bottom.
      margins.setBottom(margins.bottom() + h + 4);
      legend->setPos(std::max(2, (width - w) / 2), height - h - 3);
      break;
    case TLegendAlignment::top:
      margins.setTop(margins.top() + h + 4);
      legend->setPos(std::max(2, (width - w) / 2), 3);
      break;
    case TLegendAlignment::left:
      // Side legends add their width plus 6 to the margin and are centred vertically, 4 pixels
      // from the edge.
      margins.setLeft(margins.left() + w + 6);
      legend->setPos(4, std::max(2, (height - h) / 2));
      break;
    case TLegendAlignment::right:
      margins.setRight(margins.right() + w + 6);
      legend->setPos(width - w - 4, std::max(2, (height - h) / 2));
      break;
  }
  // The grown margins are applied again so the plot keeps clear of the legend.
  chart.setMargins(margins);
  return legend;
}

}  // namespace vdn
