/*
 * Shows the registry's models grouped by palette, one tab per palette name. Each tab change, and
 * init itself, refills the six-column grid with the models whose Palette equals the current tab
 * text, and sizes every column to its widest text. init then takes the window width from those
 * column widths. paintGrid lays the same grid onto a paged device, scaled to fit the page width,
 * with the header row repeated on each page. Print runs a printer dialog (the injected one, or
 * QPrintDialog) before painting, so what is printed is whatever fillGrid last put in the grid for
 * the active tab.
 */
#include "gui/vmodreg.h"

#include "core/modelreg.h"
#include "gui/help.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace vdn {

TVModRegistry::TVModRegistry(TModelRegistry& registry, QWidget* parent)
    : QMdiSubWindow(parent), FRegistry(registry) {
  setWindowTitle(QStringLiteral("Models"));
  // Qt deletes the window once it is closed, so a pointer held to it is no longer valid after
  // Close.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  FTabs = new QTabBar;
  FGrid = new QTableWidget(0, 6);
  FGrid->setHorizontalHeaderLabels({"Name", "Version", "Date", "Author", "Path", "Context file"});
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->verticalHeader()->hide();
  layout->addWidget(FTabs);
  layout->addWidget(FGrid);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Help);
  layout->addWidget(buttons);
  setWidget(body);
  connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [] { showDialogHelp(HELP_MODELS_WINDOW); });
  // init blocks this signal while it rebuilds the tabs and then calls fillGrid itself, so the grid
  // is filled once rather than once per tab change.
  connect(FTabs, &QTabBar::currentChanged, this, [this] { fillGrid(); });
}

void TVModRegistry::init(const QStringList& paletteNames, int defaultIndex) {
  QSignalBlocker block(FTabs);
  while (FTabs->count() > 0) FTabs->removeTab(0);
  for (const QString& n : paletteNames) FTabs->addTab(n);
  // With an index out of range, the bar keeps whatever it chose while the tabs were added; with no
  // names there is no tab and fillGrid leaves the grid empty.
  if (defaultIndex >= 0 && defaultIndex < FTabs->count()) FTabs->setCurrentIndex(defaultIndex);
  fillGrid();
  // The tab bar was measured without tabs while it was not shown yet.
  FTabs->updateGeometry();
  widget()->layout()->invalidate();
  // Wide enough for every column of the grid, as far as the area it opens in allows.
  int width = 2 * FGrid->frameWidth() + FGrid->verticalScrollBar()->sizeHint().width();
  for (int c = 0; c < FGrid->columnCount(); ++c) width += FGrid->columnWidth(c);
  const QMargins margins = widget()->layout()->contentsMargins();
  width += margins.left() + margins.right() +
           2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  if (parentWidget()) width = std::min(width, parentWidget()->width());
  // The minimum is applied after the clamp to the parent, so 480 wins even in a narrower area; the
  // height is at least 320, and a taller current height is kept.
  resize(std::max(width, 480), std::max(height(), 320));
}

void TVModRegistry::fillGrid() {
  FGrid->setRowCount(0);
  if (FTabs->currentIndex() < 0) return;
  const std::string palette = FTabs->tabText(FTabs->currentIndex()).toStdString();
  for (const auto& m : FRegistry.getAllModels()) {
    // Exact string match between the palette and the tab text.
    if (m->Palette != palette) continue;
    int row = FGrid->rowCount();
    FGrid->insertRow(row);
    const std::string texts[] = {m->Name,   m->Version, dosDateTimeText(m->Date),
                                 m->Author, m->Path,    m->Context};
    for (int c = 0; c < 6; ++c)
      FGrid->setItem(row, c, new QTableWidgetItem(QString::fromStdString(texts[c])));
  }
  // Each column as wide as its widest text, plus a margin.
  QFontMetrics fm(FGrid->font());
  for (int c = 0; c < 6; ++c) {
    // The header counts too, so an empty column still fits its label; a widest text of 85 pixels
    // gives a column of 100.
    int w = fm.horizontalAdvance(FGrid->horizontalHeaderItem(c)->text());
    for (int r = 0; r < FGrid->rowCount(); ++r)
      w = std::max(w, fm.horizontalAdvance(FGrid->item(r, c)->text()));
    FGrid->setColumnWidth(c, w + 15);
  }
}

void TVModRegistry::paintGrid(QPagedPaintDevice& device) {
  QPainter p(&device);
  // Printer units, 600 to the inch; fonts are sized in them so that the painter's scale to
  // the device gives them their point size.
  const auto unitFont = [](int points, bool bold) {
    QFont f(QStringLiteral("Times New Roman"));
    // Integer arithmetic: 10 points gives 6000/72 = 83 units and 12 points gives 100.
    f.setPixelSize(points * 600 / 72);
    f.setBold(bold);
    return f;
  };
  QFont title = unitFont(12, true);
  title.setUnderline(true);
  const QFont bold = unitFont(10, true), plain = unitFont(10, false);
  // A column is its grid width times 8, or wider when its texts need it.
  const QFontMetrics boldMetrics(bold), plainMetrics(plain);
  std::vector<int> widths;
  int unitsWide = 0;
  for (int c = 0; c < FGrid->columnCount(); ++c) {
    // The extra 100 units leave the 50-unit left inset used by drawRow, plus the same room on the
    // right.
    int w = std::max(FGrid->columnWidth(c) * 8,
                     boldMetrics.horizontalAdvance(FGrid->horizontalHeaderItem(c)->text()) + 100);
    for (int r = 0; r < FGrid->rowCount(); ++r)
      w = std::max(w, plainMetrics.horizontalAdvance(FGrid->item(r, c)->text()) + 100);
    widths.push_back(w);
    unitsWide += w;
  }
  // A grid wider than the page is drawn smaller so that every column is on it.
  double scale = device.logicalDpiX() / 600.0;
  if (unitsWide > 0 && unitsWide * scale > device.width())
    scale = device.width() / double(unitsWide);
  p.scale(scale, scale);
  const double pageUnits = device.height() / scale;
  p.setFont(title);
  const QString caption =
      FTabs->currentIndex() >= 0 ? FTabs->tabText(FTabs->currentIndex()) : QString();
  p.drawText(QPointF(0, 100 + QFontMetrics(title).ascent()),
             QStringLiteral("Installed models for ") + caption);
  const auto drawRow = [&](int row, int band) {
    int left = 0;
    for (int c = 0; c < FGrid->columnCount(); ++c) {
      const int right = left + widths[static_cast<std::size_t>(c)];
      const QString text =
          row < 0 ? FGrid->horizontalHeaderItem(c)->text() : FGrid->item(row, c)->text();
      // Band n spans y = 350 + 150n to 450 + 150n; band 0 is the header.
      p.drawText(QRect(left + 50, 300 + 150 * band + 50, right - left - 50, 100),
                 Qt::AlignLeft | Qt::AlignVCenter, text);
      left = right;
    }
  };
  // Rows that do not fit go on further pages, each under the header row.
  int band = 0;
  p.setFont(bold);
  drawRow(-1, band);
  for (int r = 0; r < FGrid->rowCount(); ++r) {
    // This tests whether the next band would end below the page. With 6600 units (11 inches) a
    // page holds 41 data rows. Requiring band > 0 puts at least one row on each page.
    if (450 + 150 * (band + 1) > pageUnits && band > 0) {
      device.newPage();
      band = 0;
      p.setFont(bold);
      drawRow(-1, band);
    }
    p.setFont(plain);
    drawRow(r, ++band);
  }
}

bool TVModRegistry::Print(QPrinter& printer) {
  bool ok = FPrintDialog ? FPrintDialog(printer, this)
                         : QPrintDialog(&printer, this).exec() == QDialog::Accepted;
  if (!ok) return false;
  const QString caption =
      FTabs->currentIndex() >= 0 ? FTabs->tabText(FTabs->currentIndex()) : QString();
  printer.setDocName(QStringLiteral("Installed models for ") + caption);
  paintGrid(printer);
  return true;
}

}  // namespace vdn
