/*
 * Shows a generated HTML report in an MDI subwindow, either as a single page or, for a frame-set
 * page with a frame named Content, as an index view beside a content view. Every address either
 * view loads or follows goes through allowedPath, which admits only files in the report's manifest
 * or under its folder. A large content page is split by splitPage and shown part by part: FParts
 * holds the split and FPart the part shown, and the view's loadResource asks partText for that
 * part's text. The window also saves a renamed copy of the report, prints in the background
 * through TPagePrintJob, lets a clicked chart picture be edited, and on close may delete the
 * report's files.
 */
#include "reports/widgets/browser.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/codepage.h"
#include "reports/engine.h"
#include "reports/fileurl.h"
#include "reports/pagefile.h"
#include "reports/pageparts.h"
#include "reports/widgets/pageprint.h"

#ifdef VDN_HAVE_CHART_EDITOR
#include "reports/widgets/chartedit.h"
#endif

namespace vdn {

namespace fs = std::filesystem;

namespace {

// Target size of one part of a long page, 256 KiB. prepareParts splits only files above one and a
// half times this (393216 bytes), so a 300 KiB page is shown whole.
constexpr std::size_t kPartBytes = 256 * 1024;

// A printer: the desktop theme's, else drawn, as the style has no printer of its own.
QIcon printerIcon() {
  const QIcon themed = QIcon::fromTheme(QStringLiteral("document-print"));
  if (!themed.isNull()) return themed;
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1));
  p.setBrush(Qt::white);
  // Coordinates ending in .5 put the one-pixel pen on pixel centres, so the outlines come out
  // sharp instead of spread over two pixels.
  p.drawRect(QRectF(6.5, 2.5, 11, 7));  // paper going in
  p.setBrush(QColor(150, 155, 165));
  p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);  // the body
  p.setBrush(Qt::white);
  p.drawRect(QRectF(6.5, 14.5, 11, 7));  // the printed page
  p.setPen(QColor(120, 120, 120));
  for (int y : {17, 19}) p.drawLine(8, y, 16, y);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(60, 170, 60));
  p.drawEllipse(QRectF(17, 10.5, 2.5, 2.5));  // the power light
  return QIcon(pm);
}

constexpr const char* kHideIndex = "Hide table of contents";
constexpr const char* kShowIndex = "Display table of contents";

// Makes the path absolute and lexically normal without following symbolic links; when it cannot be
// made absolute, the given path is normalised as it is. The manifest, the main file and every
// looked-up address pass through this, so they can be compared as plain strings.
std::string normalPath(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(fs::path(p), ec);
  if (ec) a = fs::path(p);
  return a.lexically_normal().string();
}

bool readBytes(const std::string& path, std::string& bytes) {
  // Opened at the end so that tellg gives the file size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // One read of the whole file: a page of many years is tens of megabytes.
  const std::streamoff size = in.tellg();
  if (size < 0) return false;
  bytes.resize(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(bytes.data(), size);
  // A short read keeps only the bytes actually read and still counts as success, because only
  // badbit makes the result false.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return !in.bad();
}

bool endsWithIgnoringCase(const std::string& s, const std::string& tail) {
  if (s.size() < tail.size()) return false;
  // Compares from the last character backwards, byte by byte after tolower.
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

// An empty search text leaves the text unchanged.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The next search starts after the inserted text, so a replacement that itself contains from is
  // not replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A relative link to a file of one folder: its name, percent-encoded as a URL path.
std::string relativeLink(const std::string& fileName) {
  // Only letters, digits and "-._~" stay as they are; a space becomes %20, and a slash is encoded
  // too.
  return QUrl::toPercentEncoding(QString::fromStdString(fileName), "-._~").toStdString();
}

// One frame tag's name and src attributes; either one is empty when the tag lacks it.
struct Frame {
  std::string name;
  std::string src;
};

// The frames of a frame-set page; empty for any other page.
std::vector<Frame> framesOf(const std::string& text) {
  std::vector<Frame> frames;
  const QString page = QString::fromStdString(text);
  if (!page.contains(QLatin1String("<frameset"), Qt::CaseInsensitive)) return frames;
  // "<frame" must be followed by whitespace, so the "<frameset" tag itself is not taken as a
  // frame. Only double-quoted attribute values are read, and attribute names are compared in lower
  // case.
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

// A local path for an address a report may load: a file its writer made, or one inside its
// folder (a link through a symbolic link counts where it leads); "" for anything else.
std::string allowedResource(const std::vector<std::string>& manifest, const std::string& folder,
                            const QUrl& url) {
  // Only local files can be allowed; any other scheme gives "".
  if (!url.isLocalFile()) return {};
  const std::string path = normalPath(url.toLocalFile().toStdString());
  // A manifest entry is admitted by its normalised path, wherever it lies.
  if (std::find(manifest.begin(), manifest.end(), path) != manifest.end()) return path;
  std::error_code ec;
  const std::string real = fs::weakly_canonical(fs::path(path), ec).string();
  // Outside the manifest, the path after resolving symbolic links must start with folder. init
  // ends folder with a slash, so a sibling such as "rep2" beside "rep" does not match. The
  // normalised path is returned, not the resolved one.
  if (ec || real.compare(0, folder.size(), folder) != 0) return {};
  return path;
}

// A page view that loads only what its owner allows and reports clicks on pictures.
class ReportView : public QTextBrowser {
 public:
  explicit ReportView(QWidget* parent) : QTextBrowser(parent) {
    // Link clicks are not followed by the view itself; they arrive as anchorClicked and go to
    // TfrmBrowser::followLink.
    setOpenLinks(false);
    setOpenExternalLinks(false);
  }

  // Maps an address to the local file it may load, or to "" for nothing; each view's allow calls
  // TfrmBrowser::allowedPath.
  std::function<std::string(const QUrl&)> allow;
  // Receives the image name of a picture that was clicked without a text selection.
  std::function<void(const QString&)> onPicture;
  // A part of a long page, for its address; false for any other address.
  std::function<bool(const QUrl&, QString&)> pageText;
  // The wheel turned on past the end (+1) or the start (-1) of what is shown.
  std::function<bool(int)> onEdge;

  QVariant loadResource(int type, const QUrl& name) override {
    // A part of a split page is served before any file check, because its text is already in
    // memory.
    if (type == QTextDocument::HtmlResource && pageText) {
      QString text;
      if (pageText(name, text)) return text;
    }
    const std::string path = allow ? allow(name) : std::string();
    // An address that is not allowed loads as an empty QVariant, so the page is shown without that
    // resource.
    if (path.empty()) return {};
    std::string bytes;
    if (!readBytes(path, bytes)) return {};
    // Whole pages go through pageForDisplay in the same way partDisplayText handles parts.
    if (type == QTextDocument::HtmlResource)
      return pageForDisplay(QString::fromStdString(textFromBytes(bytes, false)));
    if (type == QTextDocument::StyleSheetResource)
      return QString::fromStdString(textFromBytes(bytes, false));  // pages declare windows-1252
    // Pictures and any other resource are handed over as raw bytes for the document to decode.
    return QByteArray::fromStdString(bytes);
  }

 protected:
  void wheelEvent(QWheelEvent* e) override {
    const QScrollBar* bar = verticalScrollBar();
    const int dy = e->angleDelta().y();
    // A downward turn (negative y) at the bottom of the scroll range asks for the next part, and
    // an upward turn at the top asks for the previous one. Anywhere else, or when onEdge declines,
    // the wheel scrolls as usual.
    const int way = dy < 0 && bar->value() >= bar->maximum()   ? 1
                    : dy > 0 && bar->value() <= bar->minimum() ? -1
                                                               : 0;
    if (way != 0 && onEdge && onEdge(way)) {
      e->accept();
      return;
    }
    QTextBrowser::wheelEvent(e);
  }

  void mouseReleaseEvent(QMouseEvent* e) override {
    // A release that ends a text selection is not a picture click, so selecting across a chart
    // does not open the editor.
    if (e->button() == Qt::LeftButton && onPicture && !textCursor().hasSelection()) {
      const QPoint vp = e->position().toPoint();
      // The event position is in viewport coordinates; adding the scroll offsets gives the
      // document position that hitTest expects.
      const QPointF at(vp.x() + horizontalScrollBar()->value(),
                       vp.y() + verticalScrollBar()->value());
      const int pos = document()->documentLayout()->hitTest(at, Qt::ExactHit);
      if (pos >= 0) {
        QTextCursor c(document());
        c.setPosition(pos);
        // Selecting the single character at the hit gives that character's format; a picture
        // occupies one character with an image format.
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
  // The window deletes itself once closed; closeEvent does the cleanup before that.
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
  QAction* print = bar->addAction(printerIcon(), QString());
  print->setObjectName(QStringLiteral("actPrint"));
  print->setToolTip(QStringLiteral("Print the report"));
  connect(print, &QAction::triggered, this, [this] { Print(); });
  bar->addSeparator();
  FIndexAction = bar->addAction(style()->standardIcon(QStyle::SP_FileDialogListView), QString());
  FIndexAction->setToolTip(QString::fromLatin1(kHideIndex));
  // Stays disabled until init finds a frame set with an index page.
  FIndexAction->setEnabled(false);
  connect(FIndexAction, &QAction::triggered, this, [this] { toggleIndex(); });
  layout->addWidget(bar);

  // Moving between the parts of a long page.
  FPartBar = new QWidget(body);
  auto* parts = new QHBoxLayout(FPartBar);
  parts->setContentsMargins(4, 2, 4, 2);
  FPrevPart = new QToolButton(FPartBar);
  FPrevPart->setArrowType(Qt::LeftArrow);
  FPrevPart->setToolTip(QStringLiteral("Previous part of the page"));
  FPrevPart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  FPartList = new QComboBox(FPartBar);
  FPartList->setToolTip(QStringLiteral("Part of the page shown"));
  FPartList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FNextPart = new QToolButton(FPartBar);
  FNextPart->setArrowType(Qt::RightArrow);
  FNextPart->setToolTip(QStringLiteral("Next part of the page"));
  FNextPart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  FPartCount = new QLabel(FPartBar);
  parts->addWidget(FPrevPart);
  parts->addWidget(FPartList);
  parts->addWidget(FNextPart);
  parts->addWidget(FPartCount);
  parts->addStretch(1);
  // showPart ignores part numbers out of range, and updatePartBar disables the arrow at either
  // end.
  connect(FPrevPart, &QToolButton::clicked, this, [this] { showPart(FPart - 1); });
  connect(FNextPart, &QToolButton::clicked, this, [this] { showPart(FPart + 1); });
  connect(FPartList, &QComboBox::activated, this, [this](int i) { showPart(i); });
  FPartBar->hide();
  layout->addWidget(FPartBar);

  FSplitter = new QSplitter(Qt::Horizontal, body);
  auto* index = new ReportView(FSplitter);
  auto* content = new ReportView(FSplitter);
  FIndex = index;
  FContent = content;
  for (ReportView* v : {index, content}) {
    // Each view resolves relative addresses against its own page, so the index's links and the
    // content's pictures are checked from the page that holds them.
    v->allow = [this, v](const QUrl& url) { return allowedPath(v, url); };
    connect(v, &QTextBrowser::anchorClicked, this,
            [this, v](const QUrl& url) { followLink(v, url); });
  }
  // A date or a heading is never cut inside a word; a table that needs more room scrolls.
  content->setWordWrapMode(QTextOption::WordWrap);
  content->onPicture = [this](const QString& src) { editPicture(src); };
  content->pageText = [this](const QUrl& url, QString& text) { return partText(url, text); };
  content->onEdge = [this](int way) {
    // Declining when there is one part or no neighbour lets the wheel scroll as usual.
    if (partCount() < 2 || FPart + way < 0 || FPart + way >= partCount()) return false;
    showPart(FPart + way);
    // Going back, the reading goes on from the previous part's end.
    if (way < 0)
      QTimer::singleShot(0, this, [this] {
        // Queued through a zero timer, so the bar is set to its maximum only after showPart has
        // put the previous part in place.
        QScrollBar* b = FContent->verticalScrollBar();
        b->setValue(b->maximum());
      });
    return true;
  };
  FSplitter->addWidget(index);
  FSplitter->addWidget(content);
  // The index takes one fifth of any extra width and the content four fifths.
  FSplitter->setStretchFactor(0, 1);
  FSplitter->setStretchFactor(1, 4);
  // Stays hidden until init loads a frame set.
  index->hide();
  layout->addWidget(FSplitter, 1);

  FStatus = new QLabel(body);
  FStatus->hide();
  layout->addWidget(FStatus);

  // A print running in the background: how far it is, and its end.
  FPrintBar = new QWidget(body);
  FPrintBar->setObjectName(QStringLiteral("printBar"));
  auto* printing = new QHBoxLayout(FPrintBar);
  printing->setContentsMargins(4, 2, 4, 2);
  FPrintText = new QLabel(FPrintBar);
  FPrintProgress = new QProgressBar(FPrintBar);
  FPrintProgress->setTextVisible(false);
  FPrintProgress->setMaximumWidth(200);
  FPrintCancel = new QPushButton(QStringLiteral("Cancel"), FPrintBar);
  FPrintCancel->setToolTip(QStringLiteral("Stop printing"));
  printing->addWidget(FPrintText);
  printing->addWidget(FPrintProgress);
  printing->addWidget(FPrintCancel);
  printing->addStretch(1);
  connect(FPrintCancel, &QPushButton::clicked, this, [this] { cancelPrinting(); });
  FPrintBar->hide();
  layout->addWidget(FPrintBar);
  setWidget(body);
  resize(684, 449);
}

TfrmBrowser::~TfrmBrowser() = default;

void TfrmBrowser::init(const std::string& filename, const std::string& reportType,
                       const std::vector<std::string>& manifest) {
  FReportType = reportType;
  // Settings are kept per report type: type X uses section "Xreportwin". A restored geometry that
  // is not valid is ignored.
  const std::string section = reportType + "reportwin";
  QRect placement;
  if (FSettings && FSettings->RestorePlacement(section, placement) && placement.isValid())
    setGeometry(placement);

  // The main file and the manifest are normalised once, so allowedResource can compare paths as
  // strings.
  FMainFile = normalPath(filename);
  FManifest.clear();
  for (const std::string& m : manifest) FManifest.push_back(normalPath(m));
  std::error_code ec;
  // The folder is resolved through symbolic links, like the paths checked against it, and is given
  // a trailing slash for the prefix test in allowedResource.
  fs::path folder = fs::weakly_canonical(fs::path(FMainFile).parent_path(), ec);
  if (ec) folder = fs::path(FMainFile).parent_path();
  FFolder = folder.string();
  if (FFolder.empty() || FFolder.back() != '/') FFolder += '/';
  // Everything from a previous report is reset, so init can be called again on the same window.
  FIndexAction->setEnabled(false);
  FIndexFile.clear();
  FContentFile = FMainFile;
  FParts.reset();
  FPart = 0;

  std::string bytes;
  // An unreadable main file leaves a notice in the status line and nothing shown.
  if (!readBytes(FMainFile, bytes)) {
    notice(QStringLiteral("Cannot open file \"%1\"").arg(QString::fromStdString(FMainFile)));
    return;
  }
  const std::vector<Frame> frames = framesOf(textFromBytes(bytes, false));
  const QUrl mainURL = QUrl::fromLocalFile(QString::fromStdString(FMainFile));
  // The content frame is the one named Content, in any case, and the index is the first other
  // frame. If either is missing or either address is refused, the main file itself is shown as a
  // single page.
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
  // Without settings the index is shown; with settings, ReportIndexRestore for this report type
  // decides.
  const bool show = hasFrames() && (!FSettings || FSettings->ReportIndexRestore(section));
  FIndex->setVisible(show);
  // Without a frame set the action is disabled and keeps the hide text.
  FIndexAction->setToolTip(QString::fromLatin1(show || !hasFrames() ? kHideIndex : kShowIndex));
}

void TfrmBrowser::showPage(QTextBrowser* view, const std::string& file, const QString& fragment) {
  QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
  if (view == FContent) {
    prepareParts(file);
    if (FParts) {
      // Only the content view is ever split. A fragment selects the part that holds that anchor;
      // an anchor not found, or no fragment, starts at part 0.
      const int anchored = fragment.isEmpty() ? -1 : FParts->partOfAnchor(fragment.toStdString());
      showPart(anchored >= 0 ? anchored : 0, fragment);
      return;
    }
    // A page that is not split goes back to a scroll bar shown as needed, and updatePartBar hides
    // the part bar, undoing any split page shown before.
    FContent->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    updatePartBar();
  }
  if (!fragment.isEmpty()) url.setFragment(fragment);
  view->setSource(url, QTextDocument::HtmlResource);
}

std::size_t TfrmBrowser::partBytes() { return kPartBytes; }

// A page that is not split counts as one part.
int TfrmBrowser::partCount() const { return FParts ? static_cast<int>(FParts->parts.size()) : 1; }

void TfrmBrowser::prepareParts(const std::string& file) {
  // Asking again for the file already split keeps the split and the part shown.
  if (FParts && FParts->file == file) return;
  FParts.reset();
  FPart = 0;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  // A file whose size cannot be read, or one no larger than one and a half parts, stays whole. So
  // does a page that splitPage cannot cut into two or more parts.
  if (ec || size <= kPartBytes + kPartBytes / 2) return;
  std::string bytes;
  if (!readBytes(file, bytes)) return;
  std::unique_ptr<TPageParts> parts = splitPage(std::move(bytes), kPartBytes);
  if (parts->parts.size() < 2) return;
  parts->file = file;
  FParts = std::move(parts);
}

bool TfrmBrowser::partText(const QUrl& url, QString& text) const {
  if (!FParts || !url.isLocalFile()) return false;
  // Only the split file's own address gets part text; any other page falls through to the normal
  // file load in loadResource.
  if (normalPath(url.toLocalFile().toStdString()) != FParts->file) return false;
  // The text is that of FPart, so FPart must be set before the view loads the address.
  text = partDisplayText(FPart);
  return true;
}

QString TfrmBrowser::partDisplayText(int part) const {
  return pageForDisplay(QString::fromStdString(textFromBytes(FParts->text(part), false)));
}

void TfrmBrowser::showPart(int part, const QString& fragment) {
  if (!FParts || part < 0 || part >= partCount()) return;
  // Set before loading, because loadResource gets its text from partText, which reads FPart.
  FPart = part;
  // A part is always taller than the view: a scroll bar that came only after the first
  // layout would narrow the page and lay the whole table out again.
  FContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const QUrl page = QUrl::fromLocalFile(QString::fromStdString(FParts->file));
  // Comparing without fragment and query tells a move within the loaded page apart from loading
  // the page anew.
  if (FContent->source().adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) != page) {
    // The view loads the page's address, which gives the part shown (partText).
    QUrl url = page;
    if (!fragment.isEmpty()) url.setFragment(fragment);
    FContent->setSource(url, QTextDocument::HtmlResource);
  } else {
    // The same address with new text: the view keeps its base and lays the part out once.
    FContent->setHtml(partDisplayText(part));
    if (!fragment.isEmpty()) FContent->scrollToAnchor(fragment);
  }
  updatePartBar();
}

void TfrmBrowser::updatePartBar() {
  const int n = partCount();
  // With one part the bar is hidden and the list and buttons are left as they were.
  FPartBar->setVisible(n > 1);
  if (n < 2) return;
  // The list is rebuilt only when the number of parts changes, so moving between parts keeps it.
  if (FPartList->count() != n) {
    FPartList->clear();
    for (const TPageParts::Part& p : FParts->parts)
      FPartList->addItem(QString::fromStdString(textFromBytes(p.label, false)));
  }
  FPartList->setCurrentIndex(FPart);
  FPrevPart->setEnabled(FPart > 0);
  FNextPart->setEnabled(FPart + 1 < n);
  // Parts are counted from 1: FPart 0 of 3 parts reads "Part 1 of 3".
  FPartCount->setText(QStringLiteral("Part %1 of %2").arg(FPart + 1).arg(n));
}

std::string TfrmBrowser::allowedPath(const QTextBrowser* view, const QUrl& link) const {
  QUrl url = link;
  if (url.isRelative()) {
    // Relative addresses resolve against the view's page, or against the main file before the view
    // has loaded one.
    const QUrl base = view->source().isValid() && !view->source().isEmpty()
                          ? view->source()
                          : QUrl::fromLocalFile(QString::fromStdString(FMainFile));
    url = base.resolved(url);
  }
  return allowedResource(FManifest, FFolder, url);
}

void TfrmBrowser::followLink(QTextBrowser* from, const QUrl& link) {
  // Only allowed .html or .htm files open; pictures and other files linked from a page are refused
  // with a notice.
  QUrl url = link.isRelative() ? from->source().resolved(link) : link;
  const std::string path = allowedPath(from, url);
  if (path.empty() || !isPage(path)) {
    notice(QStringLiteral("Not opened: %1").arg(link.toString()));
    return;
  }
  // The index's links go to the content page.
  QTextBrowser* target = FContent;
  const QString fragment = url.fragment();
  // Same page means the content view already shows this file, whether split or not.
  const bool samePage = normalPath(target->source().toLocalFile().toStdString()) == path;
  // An anchor in another part of a split page switches to that part and scrolls to the anchor. An
  // anchor in the part shown, or in a page that is not split, only scrolls; any other link loads
  // the page, which may split it.
  if (samePage && FParts && !fragment.isEmpty()) {
    const int part = FParts->partOfAnchor(fragment.toStdString());
    if (part >= 0 && part != FPart) {
      showPart(part, fragment);
      return;
    }
  }
  if (samePage && !fragment.isEmpty())
    target->scrollToAnchor(fragment);
  else
    showPage(target, path, fragment);
}

// The index counts as showing only for a frame set whose index view is not hidden.
bool TfrmBrowser::indexShowing() const { return hasFrames() && !FIndex->isHidden(); }

void TfrmBrowser::setIndexVisible(bool show) {
  // The first line on screen stays first, however the narrower or wider page wraps.
  const QTextCursor first = FContent->cursorForPosition(QPoint(0, 0));
  const int offset = FContent->cursorRect(first).top();
  const int position = first.position();
  FIndex->setVisible(show);
  FSplitter->refresh();
  // Activating the layout applies the new width now, so the positions read below already reflect
  // the new wrapping.
  widget()->layout()->activate();
  QTextCursor c(FContent->document());
  // Clamped to the last position in the document.
  c.setPosition(std::min(position, FContent->document()->characterCount() - 1));
  QScrollBar* bar = FContent->verticalScrollBar();
  // The scroll bar moves by as far as that character moved, which puts it back at the same height.
  bar->setValue(bar->value() + FContent->cursorRect(c).top() - offset);
  FIndexAction->setToolTip(QString::fromLatin1(show ? kHideIndex : kShowIndex));
}

void TfrmBrowser::toggleIndex() {
  if (!hasFrames()) return;
  setIndexVisible(!indexShowing());
}

bool TfrmBrowser::editPicture(const QString& src) {
  const std::string picture = allowedPath(FContent, QUrl(src));
  // Only a picture listed in the manifest can be edited; a file that is merely inside the folder
  // cannot. Its chart is replaceExtension of the picture with ".tee", which must be listed too.
  // Every refusal returns false.
  if (picture.empty() || std::find(FManifest.begin(), FManifest.end(), picture) == FManifest.end())
    return false;
  const std::string chart = replaceExtension(picture, ".tee");
  if (std::find(FManifest.begin(), FManifest.end(), chart) == FManifest.end()) return false;
  if (!FChartEditor) {
    notice(QStringLiteral("Charts cannot be edited here"));
    return false;
  }
  std::error_code ec;
  // A chart that is listed but absent from disk gets a message box, not only a status notice.
  if (!fs::exists(chart, ec)) {
    tell(QStringLiteral("The chart file \"%1\" is missing: the chart cannot be edited")
             .arg(QString::fromStdString(chart)));
    return false;
  }
  std::string error;
  // If the editor fails, its error text is shown when it gives one.
  if (!FChartEditor(this, chart, picture, &error)) {
    if (!error.empty()) tell(QString::fromStdString(error));
    return false;
  }
  // The document keeps pictures it has loaded: the rewritten one replaces it.
  QTextDocument* doc = FContent->document();
  const QImage image(QString::fromStdString(picture));
  // Adding the image again under the same name replaces the cached copy. Marking the whole
  // document dirty makes it lay out and paint the picture again.
  doc->addResource(QTextDocument::ImageResource, QUrl(src), image);
  doc->markContentsDirty(0, doc->characterCount());
  FContent->viewport()->update();
  return true;
}

// Puts the text in the status line and shows a warning box, or calls FMessageBox instead of the
// box when it is set.
void TfrmBrowser::tell(const QString& text) {
  notice(text);
  if (FMessageBox)
    FMessageBox(text);
  else
    QMessageBox::warning(this, windowTitle(), text);
}

void TfrmBrowser::notice(const QString& text) {
  FStatus->setText(text);
  // An empty text hides the status line.
  FStatus->setVisible(!text.isEmpty());
}

QString TfrmBrowser::statusText() const { return FStatus->text(); }

void TfrmBrowser::SaveAs() {
  const QString target =
      FSaveChooser ? FSaveChooser()
                   : QFileDialog::getSaveFileName(this, QStringLiteral("Save the report"), {},
                                                  QStringLiteral("HTML files (*.html *.htm)"));
  // An empty name means the dialog was cancelled.
  if (target.isEmpty()) return;
  std::string error;
  if (!saveReportCopy(target.toStdString(), &error)) tell(QString::fromStdString(error));
}

bool TfrmBrowser::saveReportCopy(const std::string& targetFile, std::string* error) {
  const std::string target = normalPath(targetFile);
  const auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  // Saving onto any file of the report itself is refused, since the copy would overwrite files it
  // reads from.
  if (std::find(FManifest.begin(), FManifest.end(), target) != FManifest.end() ||
      target == FMainFile)
    return fail("The report cannot be saved over its own file \"" + target + "\"");
  const fs::path folder = fs::path(target).parent_path();
  const std::string stem = fs::path(target).stem().string();
  // Why a copy could not be made, said before anything is written.
  if (::access(folder.c_str(), W_OK | X_OK) != 0)
    return fail("Cannot create file \"" + target + "\": " + std::strerror(errno));

  // Each page and each picture of the manifest, and the name of its copy.
  std::vector<std::pair<std::string, std::string>> pages;
  std::vector<std::pair<std::string, std::string>> pictures;
  std::vector<std::string> pageFiles;
  for (const std::string& m : FManifest)
    if (isPage(m)) pageFiles.push_back(m);
  // The main file is put first when the manifest does not list it, so the saved page is always
  // written.
  if (std::find(pageFiles.begin(), pageFiles.end(), FMainFile) == pageFiles.end())
    pageFiles.insert(pageFiles.begin(), FMainFile);
  for (const std::string& p : pageFiles) {
    std::string copy;
    // The main page takes the target's name, and its _main.html and _nav.html pages take the
    // target's name with those endings. Any other page keeps its file name after the target's
    // stem: /tmp/r/chart1.html saved as /out/may.html becomes /out/may_chart1.html.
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
  // All pages are read before anything is written, so an unreadable page stops the save before any
  // file is created.
  for (const auto& [from, to] : pages) {
    std::string bytes;
    if (!readBytes(from, bytes)) return fail("Cannot open file \"" + from + "\"");
    texts.push_back(std::move(bytes));
  }
  for (const std::string& m : FManifest) {
    if (!isPicture(m)) continue;
    // A picture is copied only when some page contains its file URL.
    const std::string url = fileURL(m);
    if (std::none_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.find(url) != std::string::npos; }))
      continue;
    pictures.emplace_back(m, (folder / (stem + "_" + fs::path(m).filename().string())).string());
  }
  // Links to the report's own files become links to the copies beside the saved page.
  for (std::string& t : texts) {
    // Every file URL of a copied page or picture becomes the encoded bare name of its copy. That
    // works because every copy sits in the target's folder.
    for (const auto& [from, to] : pages)
      replaceAll(t, fileURL(from), relativeLink(fs::path(to).filename().string()));
    for (const auto& [from, to] : pictures)
      replaceAll(t, fileURL(from), relativeLink(fs::path(to).filename().string()));
  }
  try {
    // Pictures are copied first, overwriting files of the same name. The pages are then written
    // through cp1252ToUtf8, and a write failure thrown as EReportError becomes the error text.
    for (const auto& [from, to] : pictures) {
      std::error_code ec;
      fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
      if (ec) return fail("Cannot create file \"" + to + "\": " + ec.message());
    }
    for (std::size_t i = 0; i < pages.size(); ++i)
      writePageFile(pages[i].second, cp1252ToUtf8(texts[i]));
  } catch (const EReportError& e) {
    return fail(e.what());
  }
  return true;
}

void TfrmBrowser::Print() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (FPrintDialog) {
    // FPrintDialog, when set, stands in for the print dialog; false means cancelled.
    if (!FPrintDialog(*printer)) return;
  } else {
    QPrintDialog dialog(printer.get(), this);
    if (dialog.exec() != QDialog::Accepted) return;
  }
  startPrinting(std::move(printer), [this](bool ok, const std::string& error) {
    // A cancel the user asked for is not reported as an error.
    if (!ok && error != kPrintCancelled) tell(QString::fromStdString(error));
  });
}

TPagePrintJob::Source TfrmBrowser::printSource() const {
  TPagePrintJob::Source source;
  // A split page hands over its parts; only a page that is not split is read into the source, from
  // FContentFile.
  source.parts = FParts;
  if (!FParts) readBytes(FContentFile, source.page);
  source.base = QUrl::fromLocalFile(QString::fromStdString(FContentFile));
  source.font = FContent->document()->defaultFont();
  source.screenDpi = FContent->logicalDpiY();
  source.afterPage = FAfterPrintedPage;
  // The job's own copies: it may outlive what the window shows.
  source.allow = [manifest = FManifest, folder = FFolder](const QUrl& url) {
    return allowedResource(manifest, folder, url);
  };
  return source;
}

bool TfrmBrowser::startPrinting(std::unique_ptr<QPrinter> printer, TPrintDone done) {
  // One print at a time: a second start returns false and leaves the running job alone.
  if (isPrinting() || !printer) return false;
  FPrintJob = std::make_unique<TPagePrintJob>(printSource(), std::move(printer));
  FPrintDone = std::move(done);
  // A signal may come after its job was stopped and dropped (the window closing): the job's
  // number tells.
  const int id = ++FPrintNumber;
  connect(FPrintJob.get(), &TPagePrintJob::progress, this,
          [this, id](int pages, int part, int parts) {
    if (id != FPrintNumber || !FPrintJob) return;
    FPrintText->setText(parts > 1 ? QStringLiteral("Printing page %1 (part %2 of %3)")
                                        .arg(pages)
                                        .arg(part)
                                        .arg(parts)
                                  : QStringLiteral("Printing page %1").arg(pages));
    // The bar counts finished parts, so part 3 of 5 sets it to 2 out of 5.
    FPrintProgress->setRange(0, parts);
    FPrintProgress->setValue(part - 1);
  });
  connect(FPrintJob.get(), &TPagePrintJob::finished, this,
          [this, id](bool ok, const QString& error) {
    if (id != FPrintNumber || !FPrintJob) return;
    FPrintBar->hide();
    // The job goes once its signal has been handled.
    std::unique_ptr<TPagePrintJob> job = std::move(FPrintJob);
    // Deleted later, because the job is still emitting this signal. It has already left FPrintJob,
    // so isPrinting is false when done runs.
    job.release()->deleteLater();
    // Moved out before the call, so a done that starts another print keeps that print's own
    // callback.
    TPrintDone done = std::move(FPrintDone);
    if (done) done(ok, error.toStdString());
  });
  FPrintText->setText(QStringLiteral("Printing..."));
  // A range of 0 to 0 shows a busy bar until the first progress signal arrives.
  FPrintProgress->setRange(0, 0);
  FPrintCancel->setEnabled(true);
  FPrintBar->show();
  FPrintJob->start();
  return true;
}

bool TfrmBrowser::isPrinting() const { return FPrintJob != nullptr; }

void TfrmBrowser::cancelPrinting() {
  if (!FPrintJob) return;
  FPrintCancel->setEnabled(false);
  FPrintText->setText(QStringLiteral("Cancelling the print..."));
  // The print bar stays until the job's finished signal arrives, or until closeEvent hides it.
  FPrintJob->cancel();
}

int TfrmBrowser::printedPages() const { return FPrintJob ? FPrintJob->pagesPrinted() : 0; }

void TfrmBrowser::PrintPreview() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog dialog(&printer, this);
  // The preview needs its pages before it can show them.
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this](QPrinter* p) { TPagePrintJob::printNow(printSource(), *p, nullptr); });
  // FPreviewDialog, when set, runs the dialog instead of exec.
  if (FPreviewDialog)
    FPreviewDialog(dialog);
  else
    dialog.exec();
}

bool TfrmBrowser::printToPdf(const std::string& pdfFile, std::string* error) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdfFile));
  bool finished = false, ok = false;
  std::string why;
  // A local event loop waits for the job's end. finished is tested before the loop runs, in case
  // done was already called while the job started.
  QEventLoop loop;
  // The callback writes into these locals, which stay alive because the function does not return
  // before done has run.
  const bool started = startPrinting(std::move(printer), [&](bool o, const std::string& e) {
    finished = true;
    ok = o;
    why = e;
    loop.quit();
  });
  if (!started) {
    if (error) *error = "The report is being printed already";
    return false;
  }
  // The window answers while the pages are made.
  if (!finished) loop.exec();
  if (!ok && error) *error = why;
  return ok;
}

void TfrmBrowser::deleteReportFiles() {
  std::vector<std::string> folders;
  for (const std::string& m : FManifest) {
    std::error_code ec;
    // symlink_status looks at a link itself, so a symbolic link is removed as a file and never
    // followed into the folder it points to.
    const fs::file_status st = fs::symlink_status(m, ec);
    // Entries already gone, or ones whose status cannot be read, are skipped.
    if (ec || !fs::exists(st)) continue;
    if (fs::is_directory(st))
      folders.push_back(m);
    else
      fs::remove(m, ec);  // a file that cannot be deleted is left
  }
  // Inner folders first; a folder that still holds anything stays.
  std::sort(folders.begin(), folders.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  // With the longest path first, /r/a/b is tried before /r/a, so emptying b can let a be removed
  // as well.
  for (const std::string& f : folders) {
    std::error_code ec;
    if (fs::is_empty(f, ec) && !ec) fs::remove(f, ec);
  }
}

void TfrmBrowser::closeEvent(QCloseEvent* event) {
  const std::string section = FReportType + "reportwin";
  if (FSettings) {
    // Placement and index state are saved under the same section that init restores from.
    FSettings->SavePlacement(section, geometry());
    FSettings->ReportIndexShowing(section, indexShowing());
  }
  // A print still running stops; its half-made file goes with it.
  if (FPrintJob) {
    // The job is cancelled and destroyed at once, not through its finished signal. done still
    // receives kPrintCancelled, which ends a printToPdf waiting on it and keeps Print from showing
    // a message.
    FPrintJob->cancel();
    std::unique_ptr<TPagePrintJob> job = std::move(FPrintJob);
    job.reset();
    FPrintBar->hide();
    if (TPrintDone done = std::move(FPrintDone)) done(false, kPrintCancelled);
  }
  // The pages go first, so nothing holds the files while they are deleted.
  FContent->clear();
  FIndex->clear();
  FParts.reset();
  // FDoCleanup decides whether the report's files are deleted along with the window.
  if (FDoCleanup) deleteReportFiles();
  event->accept();
  QMdiSubWindow::closeEvent(event);
}

}  // namespace vdn
