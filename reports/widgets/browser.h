// The report browser: the window in which a written report is read. A frame-set report shows
// its index and content pages side by side; the index can be hidden without losing the
// reading position. A click on a chart picture opens the chart editor on the chart file the
// report's writer made for it and reloads the picture after OK. Closing deletes exactly the
// files the writer listed in its manifest. Only local files inside the report's folder, or
// listed in the manifest, are ever loaded. A long content page (a table of many years of daily
// rows) is shown in parts of a few thousand rows, each with the table's header, so the window
// answers at once whatever the page's size; the part bar and the wheel at a part's end move
// between them.
#pragma once

#include <QMdiSubWindow>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/widgets/pageprint.h"

class QAction;
class QComboBox;
class QLabel;
class QPrintPreviewDialog;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QToolButton;
class QUrl;

namespace vdn {

struct TPageParts;

// The per-user settings the browser keeps for each kind of report.
class TBrowserSettings {
 public:
  virtual ~TBrowserSettings() = default;
  // Whether the index shows when a report of this section opens; true when never stored.
  virtual bool ReportIndexRestore(const std::string& section) const = 0;
  virtual void ReportIndexShowing(const std::string& section, bool showing) = 0;
  // The window's rectangle; false when none is stored.
  virtual bool RestorePlacement(const std::string& section, QRect& rect) const = 0;
  virtual void SavePlacement(const std::string& section, const QRect& rect) = 0;
};

// Edits a chart file and rewrites it and its picture; true after OK. On a failure the
// function returns false with a message in *error.
using TChartEditFunction = std::function<bool(QWidget* parent, const std::string& teeFile,
                                              const std::string& pictureFile, std::string* error)>;

class TfrmBrowser : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit TfrmBrowser(QWidget* parent = nullptr);
  ~TfrmBrowser() override;

  // Shows a report: its main file (the frame set when the report has frames), its kind (the
  // settings section is reportType + "reportwin") and every file its writer made.
  void init(const std::string& filename, const std::string& reportType,
            const std::vector<std::string>& manifest);

  // Asks for a file, then saves a copy (saveReportCopy).
  void SaveAs();
  // Copies the pages and the pictures they show to `target` (the main page) and its folder,
  // with relative links between them; the copies are not the report's and stay on closing.
  // False with a message in *error when a file cannot be written.
  bool saveReportCopy(const std::string& target, std::string* error);
  // Print dialog, then the content page, printed in the background (startPrinting).
  void Print();
  void PrintPreview();
  // The content page as a PDF file, the window answering meanwhile; false with a message when
  // it cannot be written or the print was cancelled (no file is left then).
  bool printToPdf(const std::string& pdfFile, std::string* error);
  // Prints the content page on `printer` in the background, its progress and a button to
  // cancel in the window; `done` follows in this thread (false with a message when it failed
  // or was cancelled). False at once while another print runs. Closing the window cancels.
  using TPrintDone = std::function<void(bool ok, const std::string& error)>;
  bool startPrinting(std::unique_ptr<QPrinter> printer, TPrintDone done = {});
  bool isPrinting() const;
  void cancelPrinting();
  // Pages printed so far by the print running; 0 when none runs.
  int printedPages() const;
  // Called in the printing thread after each page (tests hold a print there).
  void setAfterPrintedPage(std::function<void(int, const std::atomic<bool>&)> f) {
    FAfterPrintedPage = std::move(f);
  }
  QWidget* printBar() const { return FPrintBar; }

  bool DeleteFilesOnClose() const { return FDoCleanup; }
  void setDeleteFilesOnClose(bool v) { FDoCleanup = v; }
  // Not owned; null keeps nothing between windows.
  void setSettings(TBrowserSettings* settings) { FSettings = settings; }
  void setChartEditor(TChartEditFunction editor) { FChartEditor = std::move(editor); }
  // The dialogs of SaveAs, Print and PrintPreview, replaceable (tests answer them): the file
  // chosen ("" cancels); true to print; the preview dialog before it runs.
  void setSaveChooser(std::function<QString()> f) { FSaveChooser = std::move(f); }
  void setPrintDialog(std::function<bool(QPrinter&)> f) { FPrintDialog = std::move(f); }
  void setPreviewDialog(std::function<void(QPrintPreviewDialog&)> f) {
    FPreviewDialog = std::move(f);
  }
  // The message box of a failure the user must see (a save, a chart that cannot be edited);
  // replaceable, as the dialogs above.
  void setMessageBox(std::function<void(const QString&)> f) { FMessageBox = std::move(f); }

  // The report has an index page beside its content.
  bool hasFrames() const { return !FIndexFile.empty(); }
  bool indexShowing() const;
  // As the index button: shows or hides the index, the reading position kept.
  void toggleIndex();
  // The chart editing cycle for a picture of the content page (its src as written): false
  // when the picture has no chart of the report or the editor was cancelled or failed.
  bool editPicture(const QString& src);

  // The parts of the content page: 1 for a page shown whole.
  int partCount() const;
  int currentPart() const { return FPart; }
  // Shows part `part` (from 0) of the content page, at the fragment's anchor when given.
  void showPart(int part, const QString& fragment = {});
  QWidget* partBar() const { return FPartBar; }
  // A part whose text is about this many bytes; a page up to half as long again stays whole.
  static std::size_t partBytes();

  QTextBrowser* contentView() const { return FContent; }
  QTextBrowser* indexView() const { return FIndex; }
  QAction* indexAction() const { return FIndexAction; }
  // The last notice (a failed edit, a link that was not followed).
  QString statusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void showPage(QTextBrowser* view, const std::string& file, const QString& fragment);
  void followLink(QTextBrowser* from, const QUrl& url);
  // A local path for a link of the view's page; empty for anything that may not load.
  std::string allowedPath(const QTextBrowser* view, const QUrl& url) const;
  void setIndexVisible(bool show);
  void deleteReportFiles();
  void notice(const QString& text);
  // Splits the content page into parts when it is long; keeps nothing for a short page.
  void prepareParts(const std::string& file);
  // The text of the part shown, for the content page's address.
  bool partText(const QUrl& url, QString& text) const;
  QString partDisplayText(int part) const;
  void updatePartBar();
  // What a print job prints: the content page, in its parts when it has them.
  TPagePrintJob::Source printSource() const;

  QTextBrowser* FContent = nullptr;
  QTextBrowser* FIndex = nullptr;
  QSplitter* FSplitter = nullptr;
  QAction* FIndexAction = nullptr;
  QLabel* FStatus = nullptr;
  QWidget* FPartBar = nullptr;
  QToolButton* FPrevPart = nullptr;
  QToolButton* FNextPart = nullptr;
  QComboBox* FPartList = nullptr;
  QLabel* FPartCount = nullptr;
  QWidget* FPrintBar = nullptr;
  QLabel* FPrintText = nullptr;
  QProgressBar* FPrintProgress = nullptr;
  QPushButton* FPrintCancel = nullptr;
  std::unique_ptr<TPagePrintJob> FPrintJob;
  TPrintDone FPrintDone;
  std::function<void(int, const std::atomic<bool>&)> FAfterPrintedPage;
  int FPrintNumber = 0;
  std::shared_ptr<TPageParts> FParts;  // shared with a print job
  int FPart = 0;
  TBrowserSettings* FSettings = nullptr;
  TChartEditFunction FChartEditor;
  std::function<QString()> FSaveChooser;
  std::function<bool(QPrinter&)> FPrintDialog;
  std::function<void(QPrintPreviewDialog&)> FPreviewDialog;
  std::function<void(const QString&)> FMessageBox;
  void tell(const QString& text);

  std::string FMainFile;
  std::string FReportType;
  std::string FFolder;  // the main file's folder, absolute, ending with "/"
  std::string FIndexFile;
  std::string FContentFile;
  std::vector<std::string> FManifest;
  bool FDoCleanup = true;
};

}  // namespace vdn
