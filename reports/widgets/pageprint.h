// Printing a report page in a thread of its own, so that the window that asked goes on
// answering: the page's parts (or the whole page) laid out one after another on the printer's
// pages, every table's header rows at the top of each page it runs over, no word broken
// (a date stays whole), and a table wider than the paper scaled down to fit. The job says how
// far it is after every page and stops between pages when cancelled; a cancelled or failed
// print to a file leaves no file behind.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QThread;

namespace vdn {

struct TPageParts;

// The message of a print stopped by its user.
inline constexpr const char* kPrintCancelled = "Printing was cancelled";

// A page as the report windows show and print it: a chart's picture stands in a block of its
// own, below the section's description rather than beside it. Safe in any thread.
QString pageForDisplay(QString page);

class TPagePrintJob : public QObject {
  Q_OBJECT

 public:
  struct Source {
    // The page in parts; when null, `page` (its bytes) is printed whole.
    std::shared_ptr<const TPageParts> parts;
    std::string page;
    QUrl base;  // the page's address, against which its pictures' addresses are read
    QFont font;
    // A local path for a picture or style sheet the page may load; "" refuses it. Called in
    // the job's thread.
    std::function<std::string(const QUrl&)> allow;
    // Pages are printed at the screen's scale: this many dots per inch stand for an inch.
    double screenDpi = 96;
    // Called in the job's thread after each page, with the pages so far and whether the job
    // has been cancelled (a test holds a print there); none by default.
    std::function<void(int pages, const std::atomic<bool>& cancelled)> afterPage;
  };

  TPagePrintJob(Source source, std::unique_ptr<QPrinter> printer, QObject* parent = nullptr);
  // The same print done here and now, for a caller that must have the pages at once (a print
  // preview); false with a message in *error when it failed.
  static bool printNow(const Source& source, QPrinter& printer, QString* error);
  // Cancels a job still running and waits for it.
  ~TPagePrintJob() override;

  void start();
  // Stops the job after the page it is printing; `finished` follows.
  void cancel();
  bool running() const { return FRunning; }
  int pagesPrinted() const { return FPages; }
  const QPrinter& printer() const { return *FPrinter; }

 signals:
  // After each printed page: the pages so far, and the part (from 1) among the parts.
  void progress(int pages, int part, int parts);
  // At the end, in the thread that owns the job: false with a message when the print failed
  // or was cancelled.
  void finished(bool ok, const QString& error);

 private:
  void run();
  // Prints on `printer` until done or `cancel` is set; progress after each page. A message
  // when it failed or was cancelled, else empty.
  static QString print(const Source& source, QPrinter& printer, const std::atomic<bool>& cancel,
                       const std::function<void(int pages, int part, int parts)>& progress);

  Source FSource;
  std::unique_ptr<QPrinter> FPrinter;
  // A thread of Qt's own: the document layout starts timers in it.
  std::unique_ptr<QThread> FThread;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FRunning{false};
  std::atomic<int> FPages{0};
};

}  // namespace vdn
