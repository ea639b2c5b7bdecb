/*
 * Shows a component's description in a dialog, either turned into HTML by the comp.xsl style sheet
 * through libxslt or as the raw XML. The description is fetched once, on the first show, either
 * through a settable describer or from a TDXLComponent built from the library path label and the
 * context file, and is then cached for every later view and save. transformDescription parses the
 * sheet and the description without network access and runs the transform with file, folder and
 * network access forbidden. It gathers the libraries' messages into its error text through a
 * thread-local pointer. The check box switches between the two views, and Save writes whichever
 * view is chosen.
 */
#include "gui/vinfodlg.h"

#include "core/dxlcomp.h"
#include "gui/help.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>

namespace vdn {

namespace {

// Deleters that let unique_ptr free each libxml2 or libxslt object with its matching free call, so
// every early return below releases what was built so far.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct SheetFree {
  void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct PrefsFree {
  void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};
struct ContextFree {
  void operator()(xsltTransformContext* c) const { xsltFreeTransformContext(c); }
};

// Collects libxml2's and libxslt's messages for the caller instead of standard error.
thread_local QString* tCollect = nullptr;
// Appends one formatted message to the string tCollect points at; with no collection under way the
// message is dropped. The text is formatted into a 1024-byte buffer, and vsnprintf cuts anything
// longer at 1023 characters.
void collectError(void*, const char* fmt, ...) {
  if (!tCollect) return;
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  *tCollect += QString::fromUtf8(buf);
}

// No network, no entity substitution: a description is read as it stands.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

}  // namespace

QString styleSheetUrl(const QString& programFolder) {
  QString folder = programFolder;
  if (!folder.isEmpty() && !folder.endsWith('/') && !folder.endsWith('\\')) folder += '/';
  QString url = QStringLiteral("file:///") + folder + QStringLiteral("comp.xsl");
  url.replace('\\', '/');
  return url;
}

// Returns the transformed page, or an empty string with error set. The error is cleared first, so
// an empty error after the call means success.
QString transformDescription(const std::string& xml, const QString& styleSheetFile,
                             QString& error) {
  error.clear();
  QString messages;
  // The handlers are installed for this call only. Reset's destructor removes them and clears
  // tCollect on every return, so later library messages never reach the local messages string
  // after it is gone.
  tCollect = &messages;
  xmlSetGenericErrorFunc(nullptr, collectError);
  xsltSetGenericErrorFunc(nullptr, collectError);
  struct Reset {
    ~Reset() {
      tCollect = nullptr;
      xmlSetGenericErrorFunc(nullptr, nullptr);
      xsltSetGenericErrorFunc(nullptr, nullptr);
    }
  } reset;

  // The sheet is read by the caller's path, not through the URL form built by styleSheetUrl.
  QFile sheetFile(styleSheetFile);
  if (!sheetFile.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("Cannot read the style sheet ") + styleSheetFile;
    return {};
  }
  const QByteArray sheetText = sheetFile.readAll();
  std::unique_ptr<xmlDoc, DocFree> sheetDoc(xmlReadMemory(
      sheetText.constData(), static_cast<int>(sheetText.size()), nullptr, nullptr, kParseOptions));
  // A sheet that does not parse is reported together with whatever the parser wrote into messages.
  if (!sheetDoc) {
    error = QStringLiteral("The style sheet ") + styleSheetFile + QStringLiteral(" is not XML: ") +
            messages.trimmed();
    return {};
  }
  // The sheet owns its document from here on.
  std::unique_ptr<xsltStylesheet, SheetFree> sheet(xsltParseStylesheetDoc(sheetDoc.get()));
  if (!sheet) {
    error = QStringLiteral("The style sheet ") + styleSheetFile +
            QStringLiteral(" cannot be used: ") + messages.trimmed();
    return {};
  }
  // The release comes only after xsltParseStylesheetDoc succeeds. From then on the stylesheet
  // frees the document, so keeping the unique_ptr's hold would free it twice. Releasing it before
  // the check would leak the document when the sheet is rejected.
  sheetDoc.release();
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kParseOptions));
  if (!doc) {
    error = QStringLiteral("The component description is not XML: ") + messages.trimmed();
    return {};
  }
  // These preferences forbid reading and writing files, creating folders and reading or writing
  // the network while the transform runs. If setting them on the context fails, the transform is
  // not run at all.
  std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
  for (xsltSecurityOption o :
       {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
        XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(prefs.get(), o, xsltSecurityForbid);
  std::unique_ptr<xsltTransformContext, ContextFree> ctxt(
      xsltNewTransformContext(sheet.get(), doc.get()));
  if (!ctxt || xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get()) != 0) {
    error = QStringLiteral("The transform cannot be set up");
    return {};
  }
  std::unique_ptr<xmlDoc, DocFree> result(
      xsltApplyStylesheetUser(sheet.get(), doc.get(), nullptr, nullptr, nullptr, ctxt.get()));
  // A result document alone is not enough: a context state other than OK means the transform was
  // stopped, for example by a forbidden access. When the libraries left no message, the text "it
  // was stopped" is used instead.
  if (!result || ctxt->state != XSLT_STATE_OK) {
    error = QStringLiteral("The style sheet ") + styleSheetFile + QStringLiteral(" failed: ") +
            (messages.trimmed().isEmpty() ? QStringLiteral("it was stopped") : messages.trimmed());
    return {};
  }
  xmlChar* out = nullptr;
  int len = 0;
  // Serialises the result with the sheet's output settings. The buffer libxml2 hands back is
  // copied into a QString and then released with xmlFree.
  if (xsltSaveResultToString(&out, &len, result.get(), sheet.get()) != 0) {
    error = QStringLiteral("The transformed page cannot be written");
    return {};
  }
  QString text = QString::fromUtf8(reinterpret_cast<const char*>(out), len);
  xmlFree(out);
  return text;
}

// Lays out the toolbar, the browser, the date and path labels and the buttons. The description
// itself is only loaded by showEvent, so the library path and describer can be set after
// construction but before the dialog is shown.
TdlgInfo::TdlgInfo(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Info"));
  resize(640, 520);
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar;
  QAction* findAction = bar->addAction(QStringLiteral("Find"));
  QAction* printAction = bar->addAction(QStringLiteral("Print"));
  QAction* saveAction = bar->addAction(QStringLiteral("Save"));
  FFormatted = new QCheckBox(QStringLiteral("Show fully formatted"));
  FFormatted->setChecked(true);
  FFormatted->setToolTip(QStringLiteral("Show with or without XSL transformation"));
  bar->addWidget(FFormatted);
  layout->addWidget(bar);
  FBrowser = new QTextBrowser;
  FBrowser->setOpenLinks(false);
  layout->addWidget(FBrowser);
  auto* info = new QGridLayout;
  FDate = new QLabel;
  FPath = new QLabel;
  info->addWidget(new QLabel(QStringLiteral("File Date :")), 0, 0);
  info->addWidget(FDate, 0, 1);
  info->addWidget(FPath, 1, 0, 1, 3);
  info->setColumnStretch(2, 1);  // the date beside its label
  layout->addLayout(info);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [] { showDialogHelp(HELP_COMPONENT_INFO); });
  // Toggling the check box redraws from the cached description, so switching views never fetches
  // it again.
  connect(FFormatted, &QCheckBox::toggled, this, [this] { showDescription(); });
  connect(findAction, &QAction::triggered, this, [this] {
    bool ok = false;
    QString text = QInputDialog::getText(this, QStringLiteral("Find"), QStringLiteral("Find what:"),
                                         QLineEdit::Normal, QString(), &ok);
    // Searches forward from the cursor. If nothing is found, it jumps to the start and searches
    // once more, so a search wraps around a single time.
    if (ok && !text.isEmpty() && !FBrowser->find(text)) {
      FBrowser->moveCursor(QTextCursor::Start);
      FBrowser->find(text);
    }
  });
  connect(printAction, &QAction::triggered, this, [this] {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) FBrowser->print(&printer);
  });
  connect(saveAction, &QAction::triggered, this, [this] { save(); });
}

void TdlgInfo::setLibraryPath(const QString& path) { FPath->setText(path); }
void TdlgInfo::setFileDate(const QString& date) { FDate->setText(date); }
QString TdlgInfo::fileDate() const { return FDate->text(); }

// Fetches lazily from the path label and FContextFile. FFetched is set even when the fetch returns
// an empty description, so it is never retried, and a later setLibraryPath does not change what
// was already cached.
const std::string& TdlgInfo::description() {
  if (!FFetched) {
    const std::string path = FPath->text().toStdString(), context = FContextFile.toStdString();
    if (FDescribe) {
      FCachedDescr = FDescribe(path, context);
    } else {
      TDXLComponent comp(path, context);
      FCachedDescr = comp.getComponentDescription();
    }
    FFetched = true;
  }
  return FCachedDescr;
}

// The wait cursor is put back by Restore's destructor on each of the three returns.
void TdlgInfo::showDescription() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  const std::string& xml = description();
  if (FFormatted->isChecked()) {
    // With no style folder set, the sheet is looked for beside the program.
    QString folder = FStyleFolder.isEmpty() ? QCoreApplication::applicationDirPath() : FStyleFolder;
    QString sheet = QDir(folder).filePath(QStringLiteral("comp.xsl"));
    QString error;
    if (QFileInfo(sheet).isFile()) {
      QString page = transformDescription(xml, sheet, error);
      if (error.isEmpty()) {
        FBrowser->setHtml(page);
        return;
      }
    } else {
      error = QStringLiteral(
          "The style sheet comp.xsl is missing beside the program; the description shows "
          "unformatted.");
    }
    // When the sheet is missing or fails, the error is shown in italics above the escaped raw XML,
    // so the user still sees the description.
    FBrowser->setHtml(QStringLiteral("<p><i>") + error.toHtmlEscaped() +
                      QStringLiteral("</i></p><pre>") +
                      QString::fromStdString(xml).toHtmlEscaped() + QStringLiteral("</pre>"));
    return;
  }
  FBrowser->setPlainText(QString::fromStdString(xml));
}

// Returns false on a cancelled dialog, a file that cannot be opened, or a short write. The
// formatted view saves the browser's HTML, which is the error page if the transform failed;
// otherwise it saves the raw description.
bool TdlgInfo::save() {
  const QString filter = FFormatted->isChecked()
                             ? QStringLiteral("Web pages (*.html);;Any file (*)")
                             : QStringLiteral("XML files (*.xml);;Any file (*)");
  QString file =
      FSaveFile ? FSaveFile(this, QStringLiteral("Save As"), filter)
                : QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), QString(), filter);
  if (file.isEmpty()) return false;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QByteArray data = FFormatted->isChecked() ? FBrowser->toHtml().toUtf8()
                                            : QByteArray::fromStdString(description());
  return out.write(data) == data.size();
}

void TdlgInfo::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The description is loaded on the first show only; later shows keep what is on screen.
  if (!FShownOnce) {
    FShownOnce = true;
    showDescription();
  }
}

}  // namespace vdn
