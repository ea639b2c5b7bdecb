// The printout of a manager script: its pages with the title above and the page number and
// date below.
#pragma once

#include <QDateTime>
#include <QFont>
#include <QString>

#include <functional>

class QPainter;
class QPaintDevice;
class QTextDocument;

namespace vdn {

struct TScriptPrintJob {
  QString title;  // header, right-justified
  QFont font;
  int tabWidth = 2;
  int fromPage = 0, toPage = 0;  // 0: every page
  QDateTime when = QDateTime::currentDateTime();
};

// Lays `text` (with its highlighting) out on pages of `device` (margins in millimetres: left 25,
// top 25, right 15, bottom 25; header and footer 15 from the edges) and paints them, calling
// newPage between pages. The header holds the title, the footer "Page n of m" right and the date
// and time left. Returns the number of pages painted.
int paintScriptPages(QPaintDevice& device, QPainter& painter, QTextDocument& text,
                     const TScriptPrintJob& job, const std::function<bool()>& newPage);
QString scriptFooterDate(const QDateTime& when);

}  // namespace vdn
