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
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vdn {

TVModRegistry::TVModRegistry(TModelRegistry& registry, QWidget* parent)
    : QMdiSubWindow(parent), FRegistry(registry) {
  setWindowTitle(QStringLiteral("Models"));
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
  connect(FTabs, &QTabBar::currentChanged, this, [this] { fillGrid(); });
}

void TVModRegistry::init(const QStringList& paletteNames, int defaultIndex) {
  QSignalBlocker block(FTabs);
  while (FTabs->count() > 0) FTabs->removeTab(0);
  for (const QString& n : paletteNames) FTabs->addTab(n);
  if (defaultIndex >= 0 && defaultIndex < FTabs->count()) FTabs->setCurrentIndex(defaultIndex);
  fillGrid();
}

void TVModRegistry::fillGrid() {
  FGrid->setRowCount(0);
  if (FTabs->currentIndex() < 0) return;
  const std::string palette = FTabs->tabText(FTabs->currentIndex()).toStdString();
  for (const auto& m : FRegistry.getAllModels()) {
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
    int w = fm.horizontalAdvance(FGrid->horizontalHeaderItem(c)->text());
    for (int r = 0; r < FGrid->rowCount(); ++r)
      w = std::max(w, fm.horizontalAdvance(FGrid->item(r, c)->text()));
    FGrid->setColumnWidth(c, w + 15);
  }
}

void TVModRegistry::paintGrid(QPagedPaintDevice& device) {
  QPainter p(&device);
  // Printer units: the grid's pixel widths times 8, as many units as the page's resolution
  // allows across.
  const double scale = device.logicalDpiX() / 600.0;
  p.scale(scale, scale);
  QFont title(QStringLiteral("Times New Roman"), 12, QFont::Bold);
  title.setUnderline(true);
  p.setFont(title);
  const QString caption =
      FTabs->currentIndex() >= 0 ? FTabs->tabText(FTabs->currentIndex()) : QString();
  p.drawText(QPointF(0, 100 + QFontMetrics(title, &device).ascent()),
             QStringLiteral("Installed models for ") + caption);
  QFont bold(QStringLiteral("Times New Roman"), 10, QFont::Bold);
  QFont plain(QStringLiteral("Times New Roman"), 10);
  int left = 0;
  for (int c = 0; c < FGrid->columnCount(); ++c) {
    int right = left + FGrid->columnWidth(c) * 8;
    p.setFont(bold);
    p.drawText(QRect(left + 50, 300 + 50, right - left - 50, 100), Qt::AlignLeft | Qt::AlignVCenter,
               FGrid->horizontalHeaderItem(c)->text());
    p.setFont(plain);
    for (int r = 0; r < FGrid->rowCount(); ++r) {
      int top = 300 + 150 * (r + 1);
      p.drawText(QRect(left + 50, top + 50, right - left - 50, 100),
                 Qt::AlignLeft | Qt::AlignVCenter, FGrid->item(r, c)->text());
    }
    left = right;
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
