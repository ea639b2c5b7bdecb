// The printout of a manager script: its pages with the title above and the page number and
// date below; and the page's Print command.
#include "gui/scriptprint.h"

#include "gui/cwsim.h"
#include "gui/simscript.h"
#include "rules/widgets/synmanager.h"

#include <QAbstractTextDocumentLayout>
#include <QLocale>
#include <QPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace vdn {

// -- printing -----------------------------------------------------------------------------------

QString scriptFooterDate(const QDateTime& when) {
  // Date and time are each written in the current locale's short format and joined by a space.
  return QLocale().toString(when.date(), QLocale::ShortFormat) + " " +
         QLocale().toString(when.time(), QLocale::ShortFormat);
}

int paintScriptPages(QPaintDevice& device, QPainter& painter, QTextDocument& text,
                     const TScriptPrintJob& job, const std::function<bool()>& newPage) {
  // Device units per millimetre come from the logical DPI; for example, 600 dpi gives about 23.6
  // units per mm.
  const double mmX = device.logicalDpiX() / 25.4, mmY = device.logicalDpiY() / 25.4;
  const double width = device.width(), height = device.height();
  // The width loses 40 mm (25 left plus 15 right) and the height loses 50 mm (25 top plus 25
  // bottom). A device too small for that paints nothing and never calls newPage.
  const QRectF body(25 * mmX, 25 * mmY, width - 40 * mmX, height - 50 * mmY);
  if (body.width() <= 0 || body.height() <= 0) return 0;

  // Laying out on the device itself measures the fonts at the printer's resolution.
  text.documentLayout()->setPaintDevice(&device);
  text.setDefaultFont(job.font);
  text.setDocumentMargin(0);
  QTextOption option = text.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // A tab stop is the width of a space times tabWidth, with at least one space; a tabWidth of 2
  // gives two spaces.
  option.setTabStopDistance(QFontMetricsF(job.font, &device).horizontalAdvance(' ') *
                            std::max(1, job.tabWidth));
  text.setDefaultTextOption(option);
  // The lines laid out at the body's width, then put on pages whole: a line that does not fit
  // the rest of a page starts the next one.
  text.setPageSize(QSizeF(body.width(), 1e9));
  struct PlacedLine {
    QTextLine line;
    QPointF blockAt;
    int page;
    double top;  // within the page's body
  };
  std::vector<PlacedLine> placed;
  int pageCount = 1;
  double y = 0;
  for (QTextBlock b = text.begin(); b.isValid(); b = b.next()) {
    const QTextLayout* layout = b.layout();
    const QPointF blockAt = text.documentLayout()->blockBoundingRect(b).topLeft();
    for (int i = 0; layout && i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      if (y > 0 && y + line.height() > body.height()) {
        ++pageCount;
        y = 0;
      }
      placed.push_back({line, blockAt, pageCount, y});
      y += line.height();
    }
  }
  // A 0 in the job means from the first page or to the last one. toPage is clamped to the page
  // count, and a fromPage past the last page paints nothing and returns 0.
  const int first = job.fromPage > 0 ? job.fromPage : 1;
  const int last = job.toPage > 0 ? std::min(job.toPage, pageCount) : pageCount;

  QFont small("Arial");
  // The header and footer font is 13 px at 96 dpi, scaled to the device; 600 dpi gives 81 px.
  small.setPixelSize(std::max(1, qRound(13.0 * device.logicalDpiY() / 96.0)));
  const QFontMetricsF fm(small, &device);
  const double indent = 2 * mmX;
  const double inner = 0.5 * mmY;
  const double left = 25 * mmX + indent, right = width - 15 * mmX - indent;
  const double headerBase = 15 * mmY + inner + fm.ascent();
  const double footerBase = height - 15 * mmY - inner - fm.descent();

  int painted = 0;
  for (int page = first; page <= last; ++page) {
    // newPage is called only between pages. If it returns false, painting stops and the pages
    // painted so far are returned.
    if (painted > 0 && newPage && !newPage()) break;
    painter.save();
    painter.setFont(small);
    painter.setPen(Qt::black);
    // Title and page number are right-aligned by subtracting their advance from `right`.
    painter.drawText(QPointF(right - fm.horizontalAdvance(job.title), headerBase), job.title);
    const QString pageText = QString::fromStdString(scriptFooterPage(page, pageCount));
    painter.drawText(QPointF(right - fm.horizontalAdvance(pageText), footerBase), pageText);
    painter.drawText(QPointF(left, footerBase), scriptFooterDate(job.when));
    painter.restore();

    painter.save();
    painter.setFont(job.font);
    painter.setPen(Qt::black);
    // Each page scans every placed line. Subtracting line.y() and adding the block's x puts each
    // line at the top computed for it within the body.
    for (const PlacedLine& p : placed)
      if (p.page == page)
        p.line.draw(&painter,
                    QPointF(body.left() + p.blockAt.x(), body.top() + p.top - p.line.y()));
    painter.restore();
    ++painted;
  }
  return painted;
}

// -- the page's Print command --------------------------------------------------------------------

bool TSimScriptPage::runPrintDialog(QPrinter& printer, bool& selectionOnly) {
  // The dialog opens with the range 1 to 1 as its default.
  printer.setFromTo(1, 1);
  QPrintDialog dlg(&printer, this);
  dlg.setMinMax(1, 999);
  // The Selection choice is offered only while the editor has a selection.
  dlg.setOption(QAbstractPrintDialog::PrintSelection, FEdit->textCursor().hasSelection());
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
  if (dlg.exec() != QDialog::Accepted) return false;
  selectionOnly = dlg.printRange() == QAbstractPrintDialog::Selection;
  // Any choice other than a page range resets the range to 0–0, which paintScriptPages reads as
  // every page.
  if (dlg.printRange() != QAbstractPrintDialog::PageRange) printer.setFromTo(0, 0);
  return true;
}

void TSimScriptPage::printManagerScript() {
  QPrinter printer(QPrinter::HighResolution);
  bool selectionOnly = false;
  // If FPrintDialog is unset or returns false, nothing is printed.
  if (!FPrintDialog || !FPrintDialog(printer, selectionOnly)) return;
  printScript(printer, selectionOnly);
}

int TSimScriptPage::printScript(QPrinter& printer, bool selectionOnly) {
  // With full-page mode, coordinates start at the sheet's edge, so the millimetre margins are
  // measured from the paper.
  printer.setFullPage(true);
  const QTextCursor cursor = FEdit->textCursor();
  QTextDocument text;
  // The printout uses a separate document, so highlighting and laying it out leave the editor's
  // own document as it was.
  text.setPlainText(selectionOnly && cursor.hasSelection() ? editorText(cursor.selectedText())
                                                           : GetManagerScript());
  // Highlighting the copy is what gives the printout its colours.
  TSynManager colours(&text);
  colours.rehighlight();
  TScriptPrintJob job;
  const QString docFile = FDocFile ? FDocFile() : QString();
  job.title = QString::fromStdString(scriptPrintTitle(FDoc.Name(), docFile.toStdString()));
  job.font = FEdit->font();
  job.tabWidth = 2;
  job.fromPage = printer.fromPage();
  job.toPage = printer.toPage();
  printer.setDocName(QString::fromStdString(FDoc.Name()));
  QPainter painter;
  // If the printer cannot be opened, the user is told and 0 pages are reported.
  if (!painter.begin(&printer)) {
    box("error", "The script cannot be printed");
    return 0;
  }
  const int pages =
      paintScriptPages(printer, painter, text, job, [&] { return printer.newPage(); });
  painter.end();
  return pages;
}

}  // namespace vdn
