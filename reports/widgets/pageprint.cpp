/*
 * Prints HTML report pages to a QPrinter, either on a worker thread through TPagePrintJob::start
 * or on the caller's thread through printNow; both go through print. print lays out each part in a
 * PrintDocument that loads only what source.allow maps to a local path, scales screen pixels to
 * printer pixels, shrinks parts too wide for the paper and paints page by page. A stopped print
 * deletes any partly written PDF.
 */
#include "reports/widgets/pageprint.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "core/codepage.h"
#include "reports/pageparts.h"

namespace vdn {

namespace {

// Reads the whole file as raw bytes and returns false if the file cannot be opened or a read
// fails.
bool readAll(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A document of the job's thread: it loads only what the page may load, pictures as images
// (pixmaps belong to the window's thread).
class PrintDocument : public QTextDocument {
 public:
  explicit PrintDocument(const TPagePrintJob::Source& source) : FSource(source) {}

 protected:
  // Relative names resolve against source.base, and the resolved URL then goes through
  // source.allow. An empty path (no allow function, or a refused URL) or an unreadable file gives
  // an empty result. Images come back as QImage, style sheets as decoded text, and any other type
  // as nothing.
  QVariant loadResource(int type, const QUrl& name) override {
    const QUrl url = name.isRelative() ? FSource.base.resolved(name) : name;
    const std::string path = FSource.allow ? FSource.allow(url) : std::string();
    std::string bytes;
    if (path.empty() || !readAll(path, bytes)) return {};
    if (type == QTextDocument::ImageResource) {
      QImage image;
      if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                              static_cast<int>(bytes.size())))
        return {};
      return image;
    }
    if (type == QTextDocument::StyleSheetResource)
      return QString::fromStdString(textFromBytes(bytes, false));  // pages declare windows-1252
    return {};
  }

 private:
  // A reference, so the source must outlive the document, which print keeps local to one part.
  const TPagePrintJob::Source& FSource;
};

QString printedHtml(const std::string& bytes) {
  return pageForDisplay(QString::fromStdString(textFromBytes(withTableHeads(bytes), false)));
}

}  // namespace

// Wraps each img tag containing "chartbinary", matched in any case, in its own div; e.g. <img
// src=a chartbinary> becomes <div><img src=a chartbinary></div>.
QString pageForDisplay(QString page) {
  // One expression per thread: a shared one would be compiled by whichever thread came first.
  thread_local const QRegularExpression chart(QStringLiteral("(<img\\s[^>]*chartbinary[^>]*>)"),
                                              QRegularExpression::CaseInsensitiveOption);
  page.replace(chart, QStringLiteral("<div>\\1</div>"));
  return page;
}

TPagePrintJob::TPagePrintJob(Source source, std::unique_ptr<QPrinter> printer, QObject* parent)
    : QObject(parent), FSource(std::move(source)), FPrinter(std::move(printer)) {
  // The thread has ended once it says so; it is joined before anyone else hears of it.
  connect(this, &TPagePrintJob::finished, this, [this] {
    if (FThread) FThread->wait();
  });
}

// Sets the cancel flag first so a running print stops at its next check, then waits for the thread
// to end.
TPagePrintJob::~TPagePrintJob() {
  FCancel = true;
  if (FThread) FThread->wait();
}

// Does nothing while a print runs or a thread object is still held; otherwise it resets the flags
// and page count and starts run on a new thread.
void TPagePrintJob::start() {
  if (FRunning || FThread) return;
  FRunning = true;
  FCancel = false;
  FPages = 0;
  FThread.reset(QThread::create([this] { run(); }));
  FThread->start();
}

void TPagePrintJob::cancel() { FCancel = true; }

// FRunning is cleared before finished is emitted, so a handler of finished sees the job as idle.
void TPagePrintJob::run() {
  const QString error = print(FSource, *FPrinter, FCancel,
                              [this](int pages, int part, int parts) {
                                FPages = pages;
                                emit progress(pages, part, parts);
                              });
  FRunning = false;
  emit finished(error.isEmpty(), error);
}

// Prints on the caller's thread with a cancel flag that is never set and no progress callback.
bool TPagePrintJob::printNow(const Source& source, QPrinter& printer, QString* error) {
  const std::atomic<bool> never{false};
  const QString e = print(source, printer, never, {});
  if (error) *error = e;
  return e.isEmpty();
}

QString TPagePrintJob::print(const Source& source, QPrinter& printer,
                             const std::atomic<bool>& cancel,
                             const std::function<void(int, int, int)>& progress) {
  const QString file =
      printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
  QPainter painter;
  if (!painter.begin(&printer))
    return file.isEmpty() ? QStringLiteral("The printer cannot be opened")
                          : QStringLiteral("Cannot create file \"%1\"").arg(file);
  const QRectF paper = printer.pageLayout().paintRectPixels(printer.resolution());
  // Printer pixels per screen pixel, e.g. 600 dpi over 96 gives 6.25; the max keeps a zero
  // screenDpi from dividing by zero.
  const double screenScale = printer.logicalDpiY() / std::max(1.0, source.screenDpi);
  // Without parts, the single page counts as one part.
  const int parts = source.parts ? static_cast<int>(source.parts->parts.size()) : 1;
  QString error;
  bool first = true;
  int printed = 0;
  for (int i = 0; i < parts && !cancel && error.isEmpty(); ++i) {
    PrintDocument doc(source);
    doc.setDefaultFont(source.font);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);
    doc.setBaseUrl(source.base);
    doc.setHtml(printedHtml(source.parts ? source.parts->text(i) : source.page));
    QSizeF size(paper.width() / screenScale, paper.height() / screenScale);
    doc.setPageSize(size);
    double scale = screenScale;
    // Whole words make a wide table wider than the paper: the part is printed smaller.
    const double wide = doc.documentLayout()->documentSize().width();
    // E.g. a part 960 screen pixels wide on paper 768 wide gives fit 0.8: the page size grows to
    // 960 by height / 0.8 and scale drops from 6.25 to 5, so the part still fills the paper width.
    // pageCount below comes from the new size.
    if (wide > size.width() + 0.5) {
      const double fit = size.width() / wide;
      size /= fit;
      scale *= fit;
      doc.setPageSize(size);
    }
    const int pages = doc.pageCount();
    for (int k = 0; k < pages && !cancel; ++k) {
      // A new printer page precedes every page except the very first of the whole job, across all
      // parts.
      if (!first && !printer.newPage()) {
        error = QStringLiteral("The printer took no more pages");
        break;
      }
      first = false;
      painter.save();
      painter.scale(scale, scale);
      // Shifts page k's slice of the document to the paper's top; the clip keeps the neighbouring
      // slices out.
      painter.translate(0, -k * size.height());
      QAbstractTextDocumentLayout::PaintContext context;
      context.clip = QRectF(0, k * size.height(), size.width(), size.height());
      painter.setClipRect(context.clip);
      doc.documentLayout()->draw(&painter, context);
      painter.restore();
      if (progress) progress(++printed, i + 1, parts);
      if (source.afterPage) source.afterPage(printed, cancel);
    }
  }
  const bool stopped = cancel || !error.isEmpty();
  // A printer job is aborted only when it is not writing a PDF; a PDF is instead ended and its
  // file removed below. A cancel without an error reports kPrintCancelled.
  if (stopped && file.isEmpty()) printer.abort();
  painter.end();
  if (stopped) {
    // Half a file is no print.
    if (!file.isEmpty()) {
      std::error_code ec;
      std::filesystem::remove(file.toStdString(), ec);
    }
    if (error.isEmpty()) error = QString::fromLatin1(kPrintCancelled);
  }
  return error;
}

}  // namespace vdn
