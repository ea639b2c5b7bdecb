#include "reports/widgets/browser.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/codepage.h"
#include "reports/engine.h"
#include "reports/fileurl.h"
#include "reports/pagefile.h"

#ifdef VDN_HAVE_CHART_EDITOR
#include "reports/widgets/chartedit.h"
#endif

namespace vdn {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHideIndex = "Hide table of contents";
constexpr const char* kShowIndex = "Display table of contents";

std::string normalPath(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(fs::path(p), ec);
  if (ec) a = fs::path(p);
  return a.lexically_normal().string();
}

bool readBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool endsWithIgnoringCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

bool isPage(const std::string& p) {
  return endsWithIgnoringCase(p, ".html") || endsWithIgnoringCase(p, ".htm");
}

bool isPicture(const std::string& p) {
  return endsWithIgnoringCase(p, ".png") || endsWithIgnoringCase(p, ".jpg") ||
         endsWithIgnoringCase(p, ".jpeg") || endsWithIgnoringCase(p, ".gif");
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A relative link to a file of one folder: its name, percent-encoded as a URL path.
std::string relativeLink(const std::string& fileName) {
  return QUrl::toPercentEncoding(QString::fromStdString(fileName), "-._~").toStdString();
}

struct Frame {
  std::string name;
  std::string src;
};

// The frames of a frame-set page; empty for any other page.
std::vector<Frame> framesOf(const std::string& text) {
  std::vector<Frame> frames;
  const QString page = QString::fromStdString(text);
  if (!page.contains(QLatin1String("<frameset"), Qt::CaseInsensitive)) return frames;
  static const QRegularExpression frameTag(QStringLiteral("<frame\\s([^>]*)>"),
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression attr(QStringLiteral("([A-Za-z]+)\\s*=\\s*\"([^\"]*)\""));
  for (auto m = frameTag.globalMatch(page); m.hasNext();) {
    const QString attrs = m.next().captured(1);
    Frame f;
    for (auto a = attr.globalMatch(attrs); a.hasNext();) {
      const auto am = a.next();
      const QString key = am.captured(1).toLower();
      if (key == QLatin1String("name")) f.name = am.captured(2).toStdString();
      if (key == QLatin1String("src")) f.src = am.captured(2).toStdString();
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// A page view that loads only what its owner allows and reports clicks on pictures.
class ReportView : public QTextBrowser {
 public:
  explicit ReportView(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
  }

  std::function<std::string(const QUrl&)> allow;
  std::function<void(const QString&)> onPicture;

  QVariant loadResource(int type, const QUrl& name) override {
    const std::string path = allow ? allow(name) : std::string();
    if (path.empty()) return {};
    std::string bytes;
    if (!readBytes(path, bytes)) return {};
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
      return QString::fromStdString(textFromBytes(bytes, false));  // pages declare windows-1252
    return QByteArray::fromStdString(bytes);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onPicture && !textCursor().hasSelection()) {
      const QPoint vp = e->position().toPoint();
      const QPointF at(vp.x() + horizontalScrollBar()->value(),
                       vp.y() + verticalScrollBar()->value());
      const int pos = document()->documentLayout()->hitTest(at, Qt::ExactHit);
      if (pos >= 0) {
        QTextCursor c(document());
        c.setPosition(pos);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        const QTextCharFormat f = c.charFormat();
        if (f.isImageFormat()) {
          e->accept();
          onPicture(f.toImageFormat().name());
          return;
        }
      }
    }
    QTextBrowser::mouseReleaseEvent(e);
  }
};

}  // namespace

TfrmBrowser::TfrmBrowser(QWidget* parent) : QMdiSubWindow(parent) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Sownfield Analysis Report"));
#ifdef VDN_HAVE_CHART_EDITOR
  FChartEditor = editChartFile;
#endif

  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(body);
  QAction* save = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString());
  save->setToolTip(QStringLiteral("Save the report"));
  connect(save, &QAction::triggered, this, [this] { SaveAs(); });
  QAction* print = bar->addAction(style()->standardIcon(QStyle::SP_FileIcon), QString());
  print->setToolTip(QStringLiteral("Print the report"));
  connect(print, &QAction::triggered, this, [this] { Print(); });
  bar->addSeparator();
  FIndexAction = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogListView), QString());
  FIndexAction->setToolTip(QString::fromLatin1(kHideIndex));
  FIndexAction->setEnabled(false);
  connect(FIndexAction, &QAction::triggered, this, [this] { toggleIndex(); });
  layout->addWidget(bar);

  FSplitter = new QSplitter(Qt::Horizontal, body);
  auto* index = new ReportView(FSplitter);
  auto* content = new ReportView(FSplitter);
  FIndex = index;
  FContent = content;
  for (ReportView* v : {index, content}) {
    v->allow = [this, v](const QUrl& url) { return allowedPath(v, url); };
    connect(v, &QTextBrowser::anchorClicked, this,
            [this, v](const QUrl& url) { followLink(v, url); });
  }
  content->onPicture = [this](const QString& src) { editPicture(src); };
  FSplitter->addWidget(index);
  FSplitter->addWidget(content);
  FSplitter->setStretchFactor(0, 1);
  FSplitter->setStretchFactor(1, 4);
  index->hide();
  layout->addWidget(FSplitter, 1);

  FStatus = new QLabel(body);
  FStatus->hide();
  layout->addWidget(FStatus);
  setWidget(body);
  resize(684, 449);
}

TfrmBrowser::~TfrmBrowser() = default;

void TfrmBrowser::init(const std::string& filename, const std::string& reportType,
                       const std::vector<std::string>& manifest) {
  FReportType = reportType;
  const std::string section = reportType + "reportwin";
  QRect placement;
  if (FSettings && FSettings->RestorePlacement(section, placement) && placement.isValid())
    setGeometry(placement);

  FMainFile = normalPath(filename);
  FManifest.clear();
  for (const std::string& m : manifest) FManifest.push_back(normalPath(m));
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::path(FMainFile).parent_path(), ec);
  if (ec) folder = fs::path(FMainFile).parent_path();
  FFolder = folder.string();
  if (FFolder.empty() || FFolder.back() != '/') FFolder += '/';
  FIndexAction->setEnabled(false);
  FIndexFile.clear();
  FContentFile = FMainFile;

  std::string bytes;
  if (!readBytes(FMainFile, bytes)) {
    notice(QStringLiteral("Cannot open file \"%1\"").arg(QString::fromStdString(FMainFile)));
    return;
  }
  const std::vector<Frame> frames = framesOf(textFromBytes(bytes, false));
  const QUrl mainURL = QUrl::fromLocalFile(QString::fromStdString(FMainFile));
  const auto content = std::find_if(frames.begin(), frames.end(), [](const Frame& f) {
    return QString::fromStdString(f.name).compare(QLatin1String("Content"), Qt::CaseInsensitive) ==
           0;
  });
  const auto other = content == frames.end()
                         ? frames.end()
                         : std::find_if(frames.begin(), frames.end(),
                                        [&](const Frame& f) { return &f != &*content; });
  if (content != frames.end() && other != frames.end()) {
    const std::string c =
        allowedPath(FContent, mainURL.resolved(QUrl(QString::fromStdString(content->src))));
    const std::string i =
        allowedPath(FIndex, mainURL.resolved(QUrl(QString::fromStdString(other->src))));
    if (!c.empty() && !i.empty()) {
      FContentFile = c;
      FIndexFile = i;
    }
  }
  if (hasFrames()) {
    showPage(FIndex, FIndexFile, {});
    FIndexAction->setEnabled(true);
  }
  showPage(FContent, FContentFile, {});
  const bool show = hasFrames() && (!FSettings || FSettings->ReportIndexRestore(section));
  FIndex->setVisible(show);
  FIndexAction->setToolTip(QString::fromLatin1(show || !hasFrames() ? kHideIndex : kShowIndex));
}

void TfrmBrowser::showPage(QTextBrowser* view, const std::string& file, const QString& fragment) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
  if (!fragment.isEmpty()) url.setFragment(fragment);
  view->setSource(url, QTextDocument::HtmlResource);
}

std::string TfrmBrowser::allowedPath(const QTextBrowser* view, const QUrl& link) const {
  QUrl url = link;
  if (url.isRelative()) {
    const QUrl base = view->source().isValid() && !view->source().isEmpty()
                          ? view->source()
                          : QUrl::fromLocalFile(QString::fromStdString(FMainFile));
    url = base.resolved(url);
  }
  if (!url.isLocalFile()) return {};
  const std::string path = normalPath(url.toLocalFile().toStdString());
  if (std::find(FManifest.begin(), FManifest.end(), path) != FManifest.end()) return path;
  // A link through a symbolic link counts where it leads.
  std::error_code ec;
  const std::string real = fs::weakly_canonical(fs::path(path), ec).string();
  if (ec || real.compare(0, FFolder.size(), FFolder) != 0) return {};
  return path;
}

void TfrmBrowser::followLink(QTextBrowser* from, const QUrl& link) {
  QUrl url = link.isRelative() ? from->source().resolved(link) : link;
  const std::string path = allowedPath(from, url);
  if (path.empty() || !isPage(path)) {
    notice(QStringLiteral("Not opened: %1").arg(link.toString()));
    return;
  }
  // The index's links go to the content page.
  QTextBrowser* target = FContent;
  const QString fragment = url.fragment();
  if (normalPath(target->source().toLocalFile().toStdString()) == path && !fragment.isEmpty())
    target->scrollToAnchor(fragment);
  else
    showPage(target, path, fragment);
}

bool TfrmBrowser::indexShowing() const { return hasFrames() && !FIndex->isHidden(); }

void TfrmBrowser::setIndexVisible(bool show) {
  // The first line on screen stays first, however the narrower or wider page wraps.
  const QTextCursor first = FContent->cursorForPosition(QPoint(0, 0));
  const int offset = FContent->cursorRect(first).top();
  const int position = first.position();
  FIndex->setVisible(show);
  FSplitter->refresh();
  widget()->layout()->activate();
  QTextCursor c(FContent->document());
  c.setPosition(std::min(position, FContent->document()->characterCount() - 1));
  QScrollBar* bar = FContent->verticalScrollBar();
  bar->setValue(bar->value() + FContent->cursorRect(c).top() - offset);
  FIndexAction->setToolTip(QString::fromLatin1(show ? kHideIndex : kShowIndex));
}

void TfrmBrowser::toggleIndex() {
  if (!hasFrames()) return;
  setIndexVisible(!indexShowing());
}

bool TfrmBrowser::editPicture(const QString& src) {
  const std::string picture = allowedPath(FContent, QUrl(src));
  if (picture.empty() || std::find(FManifest.begin(), FManifest.end(), picture) == FManifest.end())
    return false;
  const std::string chart = replaceExtension(picture, ".tee");
  if (std::find(FManifest.begin(), FManifest.end(), chart) == FManifest.end()) return false;
  if (!FChartEditor) {
    notice(QStringLiteral("Charts cannot be edited here"));
    return false;
  }
  std::string error;
  if (!FChartEditor(this, chart, picture, &error)) {
    if (!error.empty()) notice(QString::fromStdString(error));
    return false;
  }
  // The document keeps pictures it has loaded: the rewritten one replaces it.
  QTextDocument* doc = FContent->document();
  const QImage image(QString::fromStdString(picture));
  doc->addResource(QTextDocument::ImageResource, QUrl(src), image);
  doc->markContentsDirty(0, doc->characterCount());
  FContent->viewport()->update();
  return true;
}

void TfrmBrowser::notice(const QString& text) {
  FStatus->setText(text);
  FStatus->setVisible(!text.isEmpty());
}

QString TfrmBrowser::statusText() const { return FStatus->text(); }

void TfrmBrowser::SaveAs() {
  const QString target =
      FSaveChooser ? FSaveChooser()
                   : QFileDialog::getSaveFileName(this, QStringLiteral("Save the report"), {},
                                                  QStringLiteral("HTML files (*.html *.htm)"));
  if (target.isEmpty()) return;
  std::string error;
  if (!saveReportCopy(target.toStdString(), &error)) notice(QString::fromStdString(error));
}

bool TfrmBrowser::saveReportCopy(const std::string& targetFile, std::string* error) {
  const std::string target = normalPath(targetFile);
  const auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  if (std::find(FManifest.begin(), FManifest.end(), target) != FManifest.end() ||
      target == FMainFile)
    return fail("The report cannot be saved over its own file \"" + target + "\"");
  const fs::path folder = fs::path(target).parent_path();
  const std::string stem = fs::path(target).stem().string();

  // Each page and each picture of the manifest, and the name of its copy.
  std::vector<std::pair<std::string, std::string>> pages;
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<std::string> pageFiles;
  for (const std::string& m : FManifest)
    if (isPage(m)) pageFiles.push_back(m);
  if (std::find(pageFiles.begin(), pageFiles.end(), FMainFile) == pageFiles.end())
    pageFiles.insert(pageFiles.begin(), FMainFile);
  for (const std::string& p : pageFiles) {
    std::string copy;
    if (p == FMainFile)
      copy = target;
    else if (p == replaceExtension(FMainFile, "_main.html"))
      copy = replaceExtension(target, "_main.html");
    else if (p == replaceExtension(FMainFile, "_nav.html"))
      copy = replaceExtension(target, "_nav.html");
    else
      copy = (folder / (stem + "_" + fs::path(p).filename().string())).string();
    pages.emplace_back(p, copy);
  }
  std::vector<std::string> texts;
  for (const auto& [from, to] : pages) {
    std::string bytes;
    if (!readBytes(from, bytes)) return fail("Cannot open file \"" + from + "\"");
    texts.push_back(std::move(bytes));
  }
  for (const std::string& m : FManifest) {
    if (!isPicture(m)) continue;
    const std::string url = fileURL(m);
    if (std::none_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(url) != std::string::npos; }))
      continue;
    pictures.emplace_back(m, (folder / (stem + "_" + fs::path(m).filename().string())).string());
  }
  // Links to the report's own files become links to the copies beside the saved page.
  for (std::string& t : texts) {
    for (const auto& [from, to] : pages)
      replaceAll(t, fileURL(from), relativeLink(fs::path(to).filename().string()));
    for (const auto& [from, to] : pictures)
      replaceAll(t, fileURL(from), relativeLink(fs::path(to).filename().string()));
  }
  try {
    for (const auto& [from, to] : pictures) {
      std::error_code ec;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) return fail("Cannot create file \"" + to + "\"");
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
      writePageFile(pages[i].second, cp1252ToUtf8(texts[i]));
  } catch (const EReportError& e) {
    return fail(e.what());
  }
  return true;
}

void TfrmBrowser::Print() {
  QPrinter printer(QPrinter::HighResolution);
  if (FPrintDialog) {
    if (!FPrintDialog(printer)) return;
  } else {
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  FContent->print(&printer);
}

void TfrmBrowser::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, this);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* p) { FContent->print(p); });
  if (FPreviewDialog)
    FPreviewDialog(dialog);
  else
    dialog.exec();
}

bool TfrmBrowser::printToPdf(const std::string& pdfFile, std::string* error) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdfFile));
  FContent->print(&printer);
  std::error_code ec;
  if (fs::file_size(pdfFile, ec) > 0 && !ec) return true;
  if (error) *error = "Cannot create file \"" + pdfFile + "\"";
  return false;
}

void TfrmBrowser::deleteReportFiles() {
  std::vector<std::string> folders;
  for (const std::string& m : FManifest) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(m, ec);
    if (ec || !fs::exists(st)) continue;
    if (fs::is_directory(st))
      folders.push_back(m);
    else
      fs::remove(m, ec);  // a file that cannot be deleted is left
  }
  // Inner folders first; a folder that still holds anything stays.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& f : folders) {
    std::error_code ec;
    if (fs::is_empty(f, ec) && !ec) fs::remove(f, ec);
  }
}

void TfrmBrowser::closeEvent(QCloseEvent* event) {
  const std::string section = FReportType + "reportwin";
  if (FSettings) {
    FSettings->SavePlacement(section, geometry());
    FSettings->ReportIndexShowing(section, indexShowing());
  }
  // The pages go first, so nothing holds the files while they are deleted.
  FContent->clear();
  FIndex->clear();
  if (FDoCleanup) deleteReportFiles();
  event->accept();
  QMdiSubWindow::closeEvent(event);
}

}  // namespace vdn
