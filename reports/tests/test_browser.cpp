// The report browser off screen: frames and the index switch, the chart editing cycle through
// a picture click, what closing deletes, what may load, saving a copy and printing.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <atomic>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include "fakeprovider.h"
#include "reports/datatable.h"
#include "reports/engine.h"
#include "reports/fileurl.h"
#include "reports/pagefile.h"
#include "reports/textsect.h"
#include "reports/widgets/browser.h"

namespace vdn {
namespace {

namespace fs = std::filesystem;
using testutil::PageDir;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, so the
// searches made on it find nothing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps the browser's stored settings in two maps, so a test can preset them before opening and
// read what closing stored, under the key "Resultsreportwin".
class FakeSettings : public TBrowserSettings {
 public:
  // A section with nothing stored counts as showing, so a first opening shows the index.
  bool ReportIndexRestore(const std::string& section) const override {
    const auto it = index.find(section);
    return it == index.end() || it->second;
  }
  void ReportIndexShowing(const std::string& section, bool showing) override {
    index[section] = showing;
  }
  // Returns false and leaves rect unchanged when no placement was saved for the section.
  bool RestorePlacement(const std::string& section, QRect& rect) const override {
    const auto it = rects.find(section);
    if (it == rects.end()) return false;
    rect = it->second;
    return true;
  }
  void SavePlacement(const std::string& section, const QRect& rect) override {
    rects[section] = rect;
  }
  std::map<std::string, bool> index;
  std::map<std::string, QRect> rects;
};

// Writes a solid PNG of the given size. ASSERT_TRUE in a void helper ends only this helper, not
// the test that called it.
void writePicture(const std::string& path, int w, int h, Qt::GlobalColor colour) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(colour);
  ASSERT_TRUE(img.save(QString::fromStdString(path), "PNG"));
}

// A report as the engine writes it, with one chart's picture and chart file at the top of the
// content page and many paragraphs below, listed in the manifest as a chart section lists them.
struct Report {
  // Writes the chart's picture and file before the engine runs. headingImg is added to the first
  // section's heading so a test can put extra markup there.
  explicit Report(bool frames, const std::string& headingImg = {}) {
    picture = dir.file("chart1.png");
    chart = dir.file("chart1.tee");
    writePicture(picture, 40, 30, Qt::red);
    testutil::writeText(chart, "chart file");
    TReportEngine e("r");
    e.ReportFile = dir.file("report.html");
    e.Title = "Report";
    e.UseFrames = frames;
    e.IncludeDateTime = false;
    // The picture's img tag carries a chartbinary attribute naming the chart file; a click on the
    // picture looks that attribute up.
    TTextSection* t = e.addTextSection("pic", "Chart" + headingImg, "", true);
    t->prefixHTML = "<img src=\"" + fileURL(picture) + "\" title=\"Click to edit\" alt=\"c\" " +
                    "chartbinary=\"" + chart + "\">";
    // Four sections of 60 long paragraphs make the page tall enough to scroll and to fill more
    // than one printed page. Paragraphs are numbered s*100+p, so "Paragraph 301" is the second
    // paragraph of the fourth section.
    for (int s = 0; s < 4; ++s) {
      TTextSection* more =
          e.addTextSection("s" + std::to_string(s), "Chapter " + std::to_string(s), "", true);
      std::string body;
      for (int p = 0; p < 60; ++p)
        body += "<p>Paragraph " + std::to_string(s * 100 + p) +
                " with enough words in it to wrap when the page gets narrower than it was "
                "before the index went away, and then some more words, so that every "
                "paragraph takes a few lines at either width, and a few words more to make "
                "sure of it; a page is read from where the reader was, not from where the "
                "scroll bar happens to stand once the lines have been wrapped again.</p>";
      more->prefixHTML = body;
    }
    // Manifest is read only after generateReport has written the files.
    e.generateReport();
    manifest = e.Manifest();
    manifest.push_back(chart);
    manifest.push_back(picture);
    mainFile = e.ReportFile;
  }
  PageDir dir;
  std::string picture, chart, mainFile;
  std::vector<std::string> manifest;
};

// A browser shown in an MDI area of a fixed size.
struct Shown {
  // The MDI area takes ownership of the new window. browser is a QPointer so a test can see it
  // turn null once the window deletes itself on close.
  Shown() {
    area.resize(1000, 700);
    browser = new TfrmBrowser;  // the area owns it
    area.addSubWindow(browser);
    browser->setSettings(&settings);
    // Message boxes go to a recorder instead of a modal dialog, so a test can read their texts
    // without blocking.
    browser->setMessageBox([this](const QString& text) { boxes.push_back(text); });
  }
  std::vector<QString> boxes;
  void open(const Report& r) { open(r.mainFile, r.manifest); }
  // init must come before the window is shown. showMaximized fills the 1000x700 area, and
  // processEvents lets the first layout finish before anything is measured.
  void open(const std::string& mainFile, const std::vector<std::string>& manifest) {
    browser->init(mainFile, "Results", manifest);
    area.show();
    browser->showMaximized();
    QApplication::processEvents();
  }
  QMdiArea area;
  FakeSettings settings;
  QPointer<TfrmBrowser> browser;
};

// The first block on screen in the content view, once the page is laid out whole.
int firstVisibleBlock(QTextBrowser* v) {
  // documentSize forces the whole document to be laid out, so the block under the corner is read
  // from the final layout. The event passes around it let pending resizes and relayouts settle.
  QApplication::processEvents();
  v->document()->documentLayout()->documentSize();
  QApplication::processEvents();
  return v->cursorForPosition(QPoint(0, 0)).blockNumber();
}

// The position of the first picture of a document; -1 when none.
int picturePosition(QTextDocument* doc, QString* name) {
  // Walks every fragment of every block. An image's name is its src, which the callers use to
  // fetch the loaded resource.
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.charFormat().isImageFormat()) {
        if (name) *name = f.charFormat().toImageFormat().name();
        return f.position();
      }
    }
  return -1;
}

QSize pictureSize(QTextBrowser* v) {
  QString name;
  if (picturePosition(v->document(), &name) < 0) return {};
  // Reads the image the document holds under that name, so a reloaded picture shows its new size.
  // Gives an empty QSize when the page has no picture.
  const QVariant r = v->document()->resource(QTextDocument::ImageResource, QUrl(name));
  return r.value<QImage>().size();
}

// cursorRect gives the line box at the picture's position. The click lands at the picture's
// middle, measured up from the box's bottom by half the picture's height.
void clickPicture(QTextBrowser* v) {
  QTextCursor c(v->document());
  const int pos = picturePosition(v->document(), nullptr);
  // On failure ASSERT_GE leaves only this helper and no click is sent.
  ASSERT_GE(pos, 0);
  c.setPosition(pos);
  const QRect r = v->cursorRect(c);
  const QSize s = pictureSize(v);
  QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                    QPoint(r.left() + s.width() / 2, r.bottom() - s.height() / 2));
}

struct EditorCall {
  int calls = 0;
  std::string tee, picture;
};

// close only schedules deletion; sending the DeferredDelete events runs it now. The returned
// pointer is therefore null once the window has deleted itself, and the close-time work has
// already run.
TfrmBrowser* closeNow(Shown& s) {
  s.browser->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return s.browser.data();
}

// ---- frames and the index ---------------------------------------------------------------------

TEST(ReportBrowser, AReportWithoutFrames) {
  Report r(false);
  Shown s;
  s.open(r);
  EXPECT_EQ(s.browser->windowTitle(), "Sownfield Analysis Report");
  EXPECT_FALSE(s.browser->hasFrames());
  EXPECT_FALSE(s.browser->indexAction()->isEnabled());
  EXPECT_FALSE(s.browser->indexShowing());
  EXPECT_TRUE(s.browser->contentView()->toPlainText().contains("Paragraph 301"));
  // The print button shows a picture: not blank, and not the style's empty page.
  auto* print = s.browser->findChild<QAction*>("actPrint");
  ASSERT_NE(print, nullptr);
  const QImage printImage = print->icon().pixmap(24, 24).toImage();
  ASSERT_FALSE(printImage.isNull());
  // Counts pixels with any opacity: more than a quarter of the 24x24 icon must be drawn.
  int drawn = 0;
  for (int y = 0; y < printImage.height(); ++y)
    for (int x = 0; x < printImage.width(); ++x) drawn += qAlpha(printImage.pixel(x, y)) > 0;
  EXPECT_GT(drawn, 24 * 24 / 4);
  // The icon must also differ from the style's generic file icon. Both are compared in one pixel
  // format so a format difference alone cannot make them unequal.
  EXPECT_NE(printImage.convertToFormat(QImage::Format_ARGB32),
            qApp->style()->standardIcon(QStyle::SP_FileIcon).pixmap(24, 24).toImage().convertToFormat(
                QImage::Format_ARGB32));
  s.browser->toggleIndex();  // nothing to show
  EXPECT_FALSE(s.browser->indexShowing());
  EXPECT_TRUE(s.browser->indexView()->isHidden());
  // A report is opened with deletion on close switched on. Most tests switch it off so the
  // report's files stay until the test ends.
  s.browser->setDeleteFilesOnClose(false);
  EXPECT_EQ(closeNow(s), nullptr);  // the window frees itself
  // Closing stores the index state and the window placement under the section key. The index state
  // is false here because a page without frames has no index to show.
  ASSERT_EQ(s.settings.index.count("Resultsreportwin"), 1u);
  EXPECT_FALSE(s.settings.index["Resultsreportwin"]);
  EXPECT_EQ(s.settings.rects.count("Resultsreportwin"), 1u);
}

TEST(ReportBrowser, TheIndexHidesAndShowsKeepingTheReadingPosition) {
  Report r(true);
  Shown s;
  s.open(r);
  TfrmBrowser& b = *s.browser;
  ASSERT_TRUE(b.hasFrames());
  EXPECT_TRUE(b.indexAction()->isEnabled());
  EXPECT_TRUE(b.indexShowing());
  EXPECT_EQ(b.indexAction()->toolTip(), "Hide table of contents");
  EXPECT_TRUE(b.indexView()->toPlainText().contains("Index"));
  EXPECT_TRUE(b.indexView()->toPlainText().contains("Chapter 2"));
  EXPECT_TRUE(b.contentView()->toPlainText().contains("Paragraph 301"));

  // A wide index, so that hiding it doubles the page's width.
  auto* splitter = qobject_cast<QSplitter*>(b.indexView()->parentWidget());
  ASSERT_NE(splitter, nullptr);
  // With the index as wide as the page, hiding it roughly doubles the content's width, enough to
  // change how every paragraph wraps.
  splitter->setSizes({500, 500});
  QApplication::processEvents();
  QScrollBar* bar = b.contentView()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // Scrolling to the middle keeps the reading position far from both ends. With more than ten
  // blocks above it, a change in wrapping would move the position visibly.
  bar->setValue(bar->maximum() / 2);
  const int before = firstVisibleBlock(b.contentView());
  ASSERT_GT(before, 10);
  const int widthBefore = b.contentView()->viewport()->width();
  QTextDocument* doc = b.contentView()->document();
  // A block halfway above the top one is used below to prove that the text was wrapped again.
  const int linesBefore = doc->findBlockByNumber(before / 2).layout()->lineCount();

  // trigger goes through the action as a toolbar click does, switching both the index and the
  // action's tooltip.
  b.indexAction()->trigger();
  EXPECT_FALSE(b.indexShowing());
  EXPECT_EQ(b.indexAction()->toolTip(), "Display table of contents");
  EXPECT_GT(b.contentView()->viewport()->width(), widthBefore);  // the page got wider
  const int after = firstVisibleBlock(b.contentView());
  // The paragraphs above wrap into fewer lines now: the same scroll value shows another place.
  EXPECT_LT(doc->findBlockByNumber(before / 2).layout()->lineCount(), linesBefore);
  // The browser restores the top block after the width change, not the old scroll value.
  EXPECT_EQ(after, before);

  b.indexAction()->trigger();
  EXPECT_TRUE(b.indexShowing());
  EXPECT_EQ(b.indexAction()->toolTip(), "Hide table of contents");
  // Showing the index again narrows the page back and still keeps the same block on top.
  EXPECT_EQ(firstVisibleBlock(b.contentView()), before);

  b.indexAction()->trigger();
  b.setDeleteFilesOnClose(false);
  closeNow(s);
  EXPECT_FALSE(s.settings.index["Resultsreportwin"]);  // stored: hidden
}

TEST(ReportBrowser, ReopenedWithTheIndexOffShowsTheContentAloneFromTheTop) {
  Report r(true);
  Shown s;
  // Presets what an earlier session would have stored: the index hidden and a saved placement.
  s.settings.index["Resultsreportwin"] = false;
  s.settings.rects["Resultsreportwin"] = QRect(10, 20, 500, 400);
  s.open(r);
  EXPECT_TRUE(s.browser->hasFrames());
  EXPECT_FALSE(s.browser->indexShowing());
  EXPECT_EQ(s.browser->indexAction()->toolTip(), "Display table of contents");
  // A report reopened with its index hidden starts at the top, not at a stored scroll position.
  EXPECT_EQ(s.browser->contentView()->verticalScrollBar()->value(), 0);
  s.browser->setDeleteFilesOnClose(false);
}

TEST(ReportBrowser, AnIndexLinkMovesTheContent) {
  Report r(true);
  Shown s;
  s.open(r);
  QTextBrowser* content = s.browser->contentView();
  ASSERT_EQ(content->verticalScrollBar()->value(), 0);
  // The index's link to the fourth section ("Chapter 2", anchor 3).
  const QUrl link(
      QString::fromStdString(fileURL(replaceExtension(r.mainFile, "_main.html")) + "#3"));
  // Emitting the signal directly acts as a click in the index view would.
  emit s.browser->indexView()->anchorClicked(link);
  EXPECT_GT(content->verticalScrollBar()->value(), 0);
  // The first paragraph is still in the text, so the link scrolled the loaded page instead of
  // loading another one.
  EXPECT_TRUE(content->toPlainText().contains("Paragraph 0"));  // the same page, moved
  s.browser->setDeleteFilesOnClose(false);
}

// ---- the chart editing cycle -------------------------------------------------------------------

TEST(ReportBrowser, APictureClickRunsTheEditorAndOkReloadsThePicture) {
  Report r(false);
  Shown s;
  EditorCall call;
  // The editor given here records its arguments and rewrites the picture at 60x50, then returns
  // true as an OK would. The parent passed to it must be the browser window.
  s.browser->setChartEditor(
      [&](QWidget* parent, const std::string& tee, const std::string& pic, std::string*) {
        ++call.calls;
        call.tee = tee;
        call.picture = pic;
        EXPECT_EQ(parent, s.browser.data());
        writePicture(pic, 60, 50, Qt::blue);  // the editor writes the picture again
        return true;
      });
  s.open(r);
  // The page first shows the 40x30 picture the Report wrote. After the click it shows 60x50, so
  // the browser dropped its cached image and read the file again.
  ASSERT_EQ(pictureSize(s.browser->contentView()), QSize(40, 30));
  clickPicture(s.browser->contentView());
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.tee, r.chart);
  EXPECT_EQ(call.picture, r.picture);
  EXPECT_EQ(pictureSize(s.browser->contentView()), QSize(60, 50));
  s.browser->setDeleteFilesOnClose(false);
}

TEST(ReportBrowser, CancelOrAFailedEditKeepsThePicture) {
  struct Case {
    const char* what;
    std::string error;
  };
  // The two cases differ only in the error text. Cancel leaves it empty and the status stays
  // empty; a failure's reason must show in the status bar.
  for (const Case& c : {Case{"cancel", ""}, Case{"failed", "Cannot read the chart file"}}) {
    SCOPED_TRACE(c.what);
    Report r(false);
    Shown s;
    int calls = 0;
    s.browser->setChartEditor(
        [&](QWidget*, const std::string&, const std::string& pic, std::string* error) {
          ++calls;
          writePicture(pic, 60, 50, Qt::blue);  // even a changed file is not shown without OK
          *error = c.error;
          return false;
        });
    s.open(r);
    clickPicture(s.browser->contentView());
    EXPECT_EQ(calls, 1);
    // Returning false leaves the old image on screen even though the file on disk changed.
    EXPECT_EQ(pictureSize(s.browser->contentView()), QSize(40, 30));
    EXPECT_EQ(s.browser->statusText().toStdString(), c.error);
    s.browser->setDeleteFilesOnClose(false);
  }
}

TEST(ReportBrowser, OnlyPicturesWithAChartOfTheReportAreEdited) {
  Report r(false);
  Shown s;
  int calls = 0;
  s.browser->setChartEditor([&](QWidget*, const std::string&, const std::string&, std::string*) {
    ++calls;
    return true;
  });
  // The chart file is not the writer's: a chartbinary attribute alone is never trusted.
  std::vector<std::string> manifest = r.manifest;
  // Taking the chart file out of the manifest is enough to stop editing, though the page and the
  // file are unchanged.
  manifest.erase(std::find(manifest.begin(), manifest.end(), r.chart));
  // init is called here with the reduced manifest instead of through Shown::open.
  s.browser->init(r.mainFile, "Results", manifest);
  s.area.show();
  s.browser->showMaximized();
  QApplication::processEvents();
  clickPicture(s.browser->contentView());
  EXPECT_EQ(calls, 0);
  // A click on text changes nothing either.
  QTest::mouseClick(s.browser->contentView()->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_EQ(calls, 0);
  // Called directly with the picture's URL, editPicture refuses too and returns false.
  EXPECT_FALSE(s.browser->editPicture(QString::fromStdString(fileURL(r.picture))));
  s.browser->setDeleteFilesOnClose(false);
}

// ---- closing -------------------------------------------------------------------------------

TEST(ReportBrowser, ClosingDeletesExactlyTheManifestsFiles) {
  // A second folder holds files that the report's markup names but the manifest does not list;
  // they must survive the close.
  PageDir other;
  const std::string victim = other.file("victim.tee");
  testutil::writeText(victim, "not the report's");
  testutil::writeText(other.file("victim.png"), "not the report's");
  // A heading that names another file in a chartbinary attribute.
  Report r(true, "<img src=\"" + fileURL(other.file("victim.png")) + "\" chartbinary=\"" + victim +
                     "\">");
  // A listed folder that the deletions leave empty is removed. A listed folder that still holds an
  // unlisted file stays, with that file.
  const std::string made = r.dir.file("charts");
  fs::create_directory(made);
  testutil::writeText(made + "/c2.png", "x");
  const std::string kept = r.dir.file("kept");  // listed, but holds a file of someone else
  fs::create_directory(kept);
  testutil::writeText(kept + "/mine.txt", "x");
  testutil::writeText(r.dir.file("notes.txt"), "the user's");
  r.manifest.push_back(made + "/c2.png");
  r.manifest.push_back(made);
  r.manifest.push_back(kept);
  Shown s;
  s.open(r);
  // Deletion on close is on once a report is open, so closing deletes.
  ASSERT_TRUE(s.browser->DeleteFilesOnClose());
  closeNow(s);
  // Every listed path except the kept folder is gone, the emptied folder included.
  for (const std::string& f : r.manifest)
    if (f != kept) {
      EXPECT_FALSE(fs::exists(f)) << f;
    }
  // The content and index pages, named from the main file with _main and _nav, are gone as well.
  EXPECT_FALSE(fs::exists(replaceExtension(r.mainFile, "_main.html")));
  EXPECT_FALSE(fs::exists(replaceExtension(r.mainFile, "_nav.html")));
  // Files named only in page markup stay, as do files the manifest never listed.
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(other.file("victim.png")));
  EXPECT_TRUE(fs::exists(kept + "/mine.txt"));
  EXPECT_TRUE(fs::exists(r.dir.file("notes.txt")));
}

TEST(ReportBrowser, WithoutDeleteFilesOnCloseEverythingStays) {
  Report r(true);
  Shown s;
  s.open(r);
  s.browser->setDeleteFilesOnClose(false);
  closeNow(s);
  // With deletion off, every file in the manifest stays.
  for (const std::string& f : r.manifest) EXPECT_TRUE(fs::exists(f)) << f;
}

// ---- what may load
// -------------------------------------------------------------------------------

TEST(ReportBrowser, OnlyLocalFilesInsideTheReportsFolderLoad) {
  // Places pictures on every side of the report's folder: in a subfolder, in another folder,
  // beside the folder reached through "..", and behind a symlink inside that points out.
  Report r(false);
  PageDir outside;
  writePicture(outside.file("out.png"), 5, 5, Qt::green);
  fs::create_directory(r.dir.file("sub"));
  writePicture(r.dir.file("sub/in.png"), 5, 5, Qt::green);
  fs::create_symlink(outside.file("out.png"), r.dir.file("link.png"));
  // Beside the report's folder, reached through "..".
  const std::string escape = (fs::path(r.dir.folder()).parent_path() / "escape.png").string();
  writePicture(escape, 5, 5, Qt::green);
  const std::string outsideName = fs::path(outside.folder()).filename().string();
  Shown s;
  s.open(r);
  QTextBrowser* v = s.browser->contentView();
  // Relative URLs resolve against the page, so "sub/in.png" loads while a ".." path to a sibling
  // folder does not. A symlink is judged by where it leads.
  const struct {
    std::string url;
    bool loads;
  } cases[] = {
      {fileURL(r.dir.file("sub/in.png")), true},
      {"sub/in.png", true},  // relative to the page
      {fileURL(r.picture), true},
      {fileURL(outside.file("out.png")), false},
      {fileURL(r.dir.file("sub/../../escape.png")), false},
      {fileURL(r.dir.file("link.png")), false},  // leads outside
      {"http://example.com/x.png", false},
      {"../" + outsideName + "/out.png", false},
  };
  for (const auto& c : cases) {
    const QVariant got =
        v->loadResource(QTextDocument::ImageResource, QUrl(QString::fromStdString(c.url)));
    EXPECT_EQ(got.isValid(), c.loads) << c.url;
  }
  // A link out of the report is not followed.
  const QUrl before = v->source();
  emit v->anchorClicked(QUrl("http://example.com/"));
  // The view stays on its page, and the status bar says the link was not opened.
  EXPECT_EQ(v->source(), before);
  EXPECT_TRUE(s.browser->statusText().startsWith("Not opened: "));
  s.browser->setDeleteFilesOnClose(false);
  // The escape picture was written beside the report's folder, so the test removes it itself.
  fs::remove(escape);
}

// ---- saving and printing ---------------------------------------------------------------------

TEST(ReportBrowser, SaveCopiesThePagesAndTheirPicturesWithRelativeLinks) {
  Report r(true);
  PageDir target;
  Shown s;
  s.open(r);
  std::string error;
  // The copy's other names come from the chosen one: copy.html gives copy_main.html and
  // copy_nav.html, and the picture becomes copy_chart1.png.
  ASSERT_TRUE(s.browser->saveReportCopy(target.file("copy.html"), &error)) << error;
  const std::string frameSet = readFile(target.file("copy.html"));
  const std::string main = readFile(target.file("copy_main.html"));
  const std::string nav = readFile(target.file("copy_nav.html"));
  EXPECT_NE(frameSet.find("SRC=\"copy_main.html\""), std::string::npos) << frameSet;
  EXPECT_NE(frameSet.find("SRC=\"copy_nav.html\""), std::string::npos);
  // Index links keep their section anchors but point at the copy's content page, by a relative
  // name.
  EXPECT_NE(nav.find("href=\"copy_main.html#3\""), std::string::npos) << nav;
  EXPECT_NE(main.find("<img src=\"copy_chart1.png\""), std::string::npos);
  // Nothing points into the report's folder any more but the chart file's name.
  const std::string folderURL = fileURL(r.dir.folder());
  for (const std::string* t : {&frameSet, &main, &nav})
    EXPECT_EQ(t->find(folderURL), std::string::npos);
  EXPECT_EQ(readFile(target.file("copy_chart1.png")), readFile(r.picture));
  // Only the picture is copied; the chart file is left out.
  EXPECT_FALSE(fs::exists(target.file("copy_chart1.tee")));
  // The copies are not the report's: closing leaves them.
  closeNow(s);
  // The close still deletes the report's own picture but leaves the copies.
  EXPECT_FALSE(fs::exists(r.picture));
  EXPECT_TRUE(fs::exists(target.file("copy_chart1.png")));
  EXPECT_TRUE(fs::exists(target.file("copy.html")));
}

TEST(ReportBrowser, SavingOverTheReportsOwnFileIsRefused) {
  Report r(false);
  Shown s;
  s.open(r);
  std::string error;
  // A picture of the report is refused as a target too.
  EXPECT_FALSE(s.browser->saveReportCopy(r.mainFile, &error));
  EXPECT_EQ(error, "The report cannot be saved over its own file \"" + r.mainFile + "\"");
  EXPECT_FALSE(s.browser->saveReportCopy(r.picture, &error));
  s.browser->setDeleteFilesOnClose(false);
}

TEST(ReportBrowser, PrintingToPdfGivesPages) {
  Report r(false);
  Shown s;
  s.open(r);
  PageDir out;
  std::string error;
  ASSERT_TRUE(s.browser->printToPdf(out.file("r.pdf"), &error)) << error;
  const std::string pdf = readFile(out.file("r.pdf"));
  // A PDF file starts with "%PDF".
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  // Counts page objects by "/Type /Page" but skips "/Type /Pages" tree nodes, which share that
  // prefix; 12 is the length of "/Type /Pages".
  std::size_t pages = 0;
  for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
       at = pdf.find("/Type /Page", at + 1))
    if (pdf.compare(at, 12, "/Type /Pages") != 0) ++pages;
  EXPECT_GE(pages, 2u);  // 240 paragraphs do not fit on one page
  s.browser->setDeleteFilesOnClose(false);
}

TEST(ReportBrowser, SaveFailuresAndAMissingChartFileAreSaidInABoxWithTheReason) {
  Report r(false);
  Shown s;
  s.open(r);
  const std::string nowhere = r.dir.file("no-such-folder/copy.html");
  // The chooser replaces the file dialog and returns a path in a folder that does not exist, so
  // creating the file fails.
  s.browser->setSaveChooser([&] { return QString::fromStdString(nowhere); });
  s.browser->SaveAs();
  ASSERT_EQ(s.boxes.size(), 1u);
  EXPECT_TRUE(s.boxes[0].contains(QString::fromStdString("Cannot create file \"" + nowhere + "\"")))
      << s.boxes[0].toStdString();
  // The box gives the system's reason after the file name.
  EXPECT_TRUE(s.boxes[0].contains("No such file or directory")) << s.boxes[0].toStdString();
  EXPECT_FALSE(fs::exists(nowhere));

  int calls = 0;
  s.browser->setChartEditor([&](QWidget*, const std::string&, const std::string&, std::string*) {
    ++calls;
    return true;
  });
  // The chart file goes after the page is open. The click then shows a box naming the missing file
  // instead of running the editor.
  fs::remove(r.chart);
  clickPicture(s.browser->contentView());
  EXPECT_EQ(calls, 0) << "no editor on a chart file that is not there";
  ASSERT_EQ(s.boxes.size(), 2u);
  EXPECT_TRUE(s.boxes[1].contains(QString::fromStdString(r.chart))) << s.boxes[1].toStdString();
  EXPECT_TRUE(s.boxes[1].contains("missing"));
  s.browser->setDeleteFilesOnClose(false);
}

TEST(ReportBrowser, AChartsPictureStandsBelowItsDescription) {
  // A heading with a description after its title. The browser must place the chart below that
  // description, not on the same line, and must not change the written file.
  PageDir dir;
  const std::string picture = dir.file("c.png"), chart = dir.file("c.tee");
  writePicture(picture, 40, 30, Qt::red);
  testutil::writeText(chart, "chart file");
  TReportEngine e("r");
  e.ReportFile = dir.file("report.html");
  e.IncludeDateTime = false;
  TTextSection* t =
      e.addTextSection("pic", "Weather outputs", "<i>[1 Jan 1990 - 31 Dec 1994]</i>", true);
  t->prefixHTML = "<img src=\"" + fileURL(picture) + "\" alt=\"c\" chartbinary=\"" + chart + "\">";
  e.generateReport();
  std::vector<std::string> manifest = e.Manifest();
  manifest.push_back(chart);
  manifest.push_back(picture);
  Shown s;
  s.open(e.ReportFile, manifest);
  QTextDocument* doc = s.browser->contentView()->document();
  const int at = picturePosition(doc, nullptr);
  ASSERT_GE(at, 0);
  // The block that holds the picture must not also hold the description's text.
  EXPECT_FALSE(doc->findBlock(at).text().contains("1 Jan 1990")) << "beside the description";
  EXPECT_TRUE(s.browser->contentView()->toPlainText().contains("[1 Jan 1990 - 31 Dec 1994]"));
  // The file itself stays as written.
  EXPECT_EQ(readFile(e.ReportFile).find("<div><img"), std::string::npos);
  s.browser->setDeleteFilesOnClose(false);
}

// ---- long pages in parts ----------------------------------------------------------------------

// A frame-set report of three years of daily rows of 20 columns (about a megabyte), with a
// short text section after the table.
struct LongReport {
  // Column 0 holds consecutive day numbers. Columns 1 to 20 hold values from 0 to 99.9 computed as
  // (d*7 + c*13) % 1000 / 10.0; day 0, column 1 gives 13 / 10.0 = 1.3.
  LongReport() {
    std::vector<std::vector<std::string>> cols(21, std::vector<std::string>(kDays));
    for (int d = 0; d < kDays; ++d) {
      cols[0][static_cast<std::size_t>(d)] = std::to_string(36526 + d);  // from 1 January 2000
      for (int c = 1; c <= 20; ++c)
        cols[static_cast<std::size_t>(c)][static_cast<std::size_t>(d)] =
            std::to_string((d * 7 + c * 13) % 1000 / 10.0);
    }
    provider.cols = std::move(cols);
    TReportEngine e("r");
    e.ReportFile = dir.file("long.html");
    e.Title = "Long";
    e.UseFrames = true;
    e.IncludeDateTime = false;
    // A single provider with a date sequence shows column 0 as dd/mm/yyyy dates.
    TDataTable* t = e.addDataSection("t", "Daily weather", "", true);
    TProviderSettings* s = t->addProvider(1);
    s->dataProvider = &provider;
    s->dateTimeSequence = true;
    t->DateFormat = "dd/mm/yyyy";
    t->FixedColumns = 1;
    t->addColumn(1, DATE_FIELD_INDEX, "Date", "Date", "", true, 0, TAggreg::none, 0);
    // Each value column is headed weather.vN; the tests look for these headings on every part and
    // printed page.
    for (int c = 1; c <= 20; ++c) {
      TFieldDescr* f =
          t->addColumn(1, c, "v", "weather.v" + std::to_string(c), "", true, 0, TAggreg::none, 0);
      f->typeCode = 6;
      f->decplaces = 2;
    }
    // A short section after the table lets the tests check that the last part and the last printed
    // page reach the end of the report.
    TTextSection* end = e.addTextSection("end", "Closing notes", "", true);
    end->prefixHTML = "<p>The last words of the report.</p>";
    e.generateReport();
    manifest = e.Manifest();
    mainFile = e.ReportFile;
    contentFile = replaceExtension(mainFile, "_main.html");
  }
  static constexpr int kDays = 1096;
  testutil::ArrayProvider provider;
  PageDir dir;
  std::string mainFile, contentFile;
  std::vector<std::string> manifest;
};

// The dates of the table's rows that the content view shows.
std::vector<QString> shownDates(TfrmBrowser& b) {
  // Counts lines that are only a date, one for each table row shown.
  static const QRegularExpression date(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"));
  std::vector<QString> dates;
  for (const QString& line : b.contentView()->toPlainText().split(QChar('\n')))
    if (date.match(line.trimmed()).hasMatch()) dates.push_back(line.trimmed());
  return dates;
}

TEST(ReportBrowser, ALongPageShowsInPartsEachWithTheTablesHeader) {
  LongReport r;
  // The content page is more than twice partBytes, so it has to split into more than two parts.
  ASSERT_GT(fs::file_size(r.contentFile), 2 * TfrmBrowser::partBytes());
  Shown s;
  s.open(r.mainFile, r.manifest);
  TfrmBrowser& b = *s.browser;
  const int n = b.partCount();
  ASSERT_GT(n, 2);
  EXPECT_TRUE(b.partBar()->isVisible());
  EXPECT_EQ(b.currentPart(), 0);
  // Every row in exactly one part, in order, and every part under the table's headings.
  std::vector<QString> all;
  // Shows each part in turn. Together the parts must hold every row once, in order, and each part
  // repeats the table's headings.
  for (int i = 0; i < n; ++i) {
    b.showPart(i);
    EXPECT_EQ(b.currentPart(), i);
    const QString text = b.contentView()->toPlainText();
    EXPECT_TRUE(text.contains("weather.v20")) << "part " << i;
    const std::vector<QString> dates = shownDates(b);
    EXPECT_FALSE(dates.empty()) << "part " << i;
    all.insert(all.end(), dates.begin(), dates.end());
  }
  ASSERT_EQ(all.size(), static_cast<std::size_t>(LongReport::kDays));
  EXPECT_EQ(all.front(), "01/01/2000");
  EXPECT_EQ(all.back(), "31/12/2002");
  // The rows are consecutive days, so a row repeated across a part boundary would show as two
  // equal neighbours.
  for (std::size_t i = 1; i < all.size(); ++i)
    ASSERT_NE(all[i], all[i - 1]) << "a row shown twice at " << i;
  // After the loop the last part is still shown, and it holds the closing section.
  EXPECT_TRUE(b.contentView()->toPlainText().contains("The last words of the report."));

  // The index's link to the last section goes to the part that holds it; the first section's
  // link back to the first part.
  b.showPart(0);
  // Fragment 1 is the closing section and fragment 0 the table.
  const QUrl last = QUrl::fromLocalFile(QString::fromStdString(r.contentFile));
  QUrl toEnd = last, toTable = last;
  toEnd.setFragment("1");
  toTable.setFragment("0");
  emit b.indexView()->anchorClicked(toEnd);
  EXPECT_EQ(b.currentPart(), n - 1);
  emit b.indexView()->anchorClicked(toTable);
  EXPECT_EQ(b.currentPart(), 0);

  // The wheel turned on at a part's end goes on with the next part, and back at its start.
  QScrollBar* bar = b.contentView()->verticalScrollBar();
  // A wheel turn down, with a negative angle delta, at the bottom of part 0 moves on to part 1. A
  // turn up at the top of part 1 goes back to part 0.
  bar->setValue(bar->maximum());
  QWheelEvent down(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(b.contentView()->viewport(), &down);
  EXPECT_EQ(b.currentPart(), 1);
  bar->setValue(0);
  QWheelEvent up(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(b.contentView()->viewport(), &up);
  EXPECT_EQ(b.currentPart(), 0);
}

TEST(ReportBrowser, ALongPagePrintsWhole) {
  LongReport r;
  Shown s;
  s.open(r.mainFile, r.manifest);
  ASSERT_GT(s.browser->partCount(), 2);
  const std::string pdf = r.dir.file("long.pdf");
  std::string error;
  ASSERT_TRUE(s.browser->printToPdf(pdf, &error)) << error;
  // Every part's pages: many more than one part fills.
  const std::string bytes = readFile(pdf);
  std::size_t pages = 0;
  for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
       at = bytes.find("/Type /Page", at + 1))
    if (bytes.compare(at, 12, "/Type /Pages") != 0) ++pages;
  // More pages than twice the part count shows that printing takes the whole page, not only the
  // part on screen.
  EXPECT_GT(pages, static_cast<std::size_t>(2 * s.browser->partCount()));
}

// The text of a PDF file, page by page, as pdftotext reads it.
std::vector<std::string> pdfPages(const std::string& pdf) {
  // -layout keeps table columns in their positions on each line. If the extractor cannot start
  // within a minute, the test fails instead of waiting.
  QProcess p;
  p.start(QStringLiteral("pdftotext"),
          {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
  if (!p.waitForStarted(60000)) {
    ADD_FAILURE() << "pdftotext is needed to read the printed pages (scripts/setup installs it)";
    return {};
  }
  p.waitForFinished(600000);
  // Letters printed joined in a ligature ("fi") read as letters.
  const std::string text = QString::fromUtf8(p.readAllStandardOutput())
                               .normalized(QString::NormalizationForm_KC)
                               .toStdString();
  // Pages are split at form feeds. The text after the last one counts as a page only if it holds
  // more than spaces and newlines.
  std::vector<std::string> pages;
  std::size_t from = 0;
  for (std::size_t ff = text.find('\f'); ff != std::string::npos; ff = text.find('\f', from)) {
    pages.push_back(text.substr(from, ff - from));
    from = ff + 1;
  }
  if (from < text.size() && text.find_first_not_of(" \n", from) != std::string::npos)
    pages.push_back(text.substr(from));
  return pages;
}

// Each printed page of the daily table starts with its heading rows, every date and every
// heading whole; every row is printed once.
TEST(ReportBrowser, APrintedTableHasItsHeadingsOnEveryPageAndWholeDates) {
  LongReport r;
  Shown s;
  s.open(r.mainFile, r.manifest);
  ASSERT_GT(s.browser->partCount(), 2);
  const std::string pdf = r.dir.file("long.pdf");
  std::string error;
  ASSERT_TRUE(s.browser->printToPdf(pdf, &error)) << error;
  const std::vector<std::string> pages = pdfPages(pdf);
  ASSERT_GT(pages.size(), 4u);
  // cut matches a date whose year has only 0 to 3 digits, which would mean a row broken across the
  // page.
  static const std::regex date("\\b\\d\\d/\\d\\d/\\d{4}\\b");
  static const std::regex cut("(^|\\s)\\d\\d/\\d\\d/\\d{0,3}(\\s|$)");
  std::size_t dates = 0, tablePages = 0;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::string& page = pages[k];
    const auto rows = std::distance(std::sregex_iterator(page.begin(), page.end(), date),
                                    std::sregex_iterator());
    dates += static_cast<std::size_t>(rows);
    EXPECT_FALSE(std::regex_search(page, cut)) << "a date cut on page " << k + 1 << ":\n" << page;
    if (rows == 0) continue;
    ++tablePages;
    // The heading row above the page's first row.
    const std::size_t firstRow = page.find_first_of("0123456789");
    const std::size_t heading = page.find("Date");
    EXPECT_LT(heading, firstRow) << "page " << k + 1 << " has no heading row:\n" << page;
    // Headings 1 to 9 are searched with a trailing space, so weather.v1 cannot match inside
    // weather.v10.
    for (int c = 1; c <= 20; ++c)
      EXPECT_NE(page.find("weather.v" + std::to_string(c) + (c < 10 ? " " : "")), std::string::npos)
          << "heading weather.v" << c << " is not whole on page " << k + 1 << ":\n" << page;
  }
  // Every row is printed exactly once across all the pages.
  EXPECT_EQ(dates, static_cast<std::size_t>(LongReport::kDays));
  EXPECT_GT(tablePages, 2u);
  EXPECT_NE(pages.back().find("The last words of the report."), std::string::npos);
}

// Holds a print after its page `at` until it is cancelled (a minute at most).
void holdAfterPage(TfrmBrowser& b, int at) {
  // The hook runs after each printed page with the count so far. On page `at` it waits, polling
  // the atomic cancel flag every millisecond, so the test can act while the print is held there.
  b.setAfterPrintedPage([at](int pages, const std::atomic<bool>& cancelled) {
    if (pages != at) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!cancelled && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

// A long print runs behind the window: its progress shows, the window goes on moving between
// parts, and Cancel stops it after a few pages with no file left.
TEST(ReportBrowser, ALongPrintCancelledAfterItsFirstPagesLeavesNoFile) {
  LongReport r;
  Shown s;
  s.open(r.mainFile, r.manifest);
  TfrmBrowser& b = *s.browser;
  // Holding after page 2 makes Cancel arrive in the middle of the print.
  holdAfterPage(b, 2);
  ASSERT_GT(b.partCount(), 2);
  const std::string pdf = r.dir.file("cancelled.pdf");
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdf));
  bool done = false, ok = true;
  std::string why;
  // startPrinting takes ownership of the printer and a completion callback that receives success
  // and the reason.
  ASSERT_TRUE(b.startPrinting(std::move(printer), [&](bool o, const std::string& e) {
    done = true;
    ok = o;
    why = e;
  }));
  EXPECT_TRUE(b.isPrinting());
  EXPECT_FALSE(b.startPrinting(std::make_unique<QPrinter>())) << "one print at a time";
  // Waits until the print is held at page 2, or until it has ended early.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.printedPages() >= 2 || done; }, 120000));
  ASSERT_FALSE(done) << "the print ended before it could be cancelled: " << why;
  EXPECT_TRUE(b.printBar()->isVisible());
  auto* text = b.printBar()->findChild<QLabel*>();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->text().startsWith("Printing page")) << text->text().toStdString();
  // The window answers meanwhile.
  b.showPart(1);
  EXPECT_EQ(b.currentPart(), 1);
  EXPECT_FALSE(shownDates(b).empty());
  auto* cancel = b.printBar()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  // The bar's button sets the cancel flag, which releases the hook; the callback then receives
  // false and the reason.
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 120000));
  EXPECT_FALSE(ok);
  EXPECT_EQ(why, "Printing was cancelled");
  EXPECT_FALSE(b.isPrinting());
  EXPECT_FALSE(b.printBar()->isVisible());
  EXPECT_FALSE(fs::exists(pdf)) << "the half-made file stays";
  // And a new print runs to its end.
  b.setAfterPrintedPage({});
  std::string error;
  EXPECT_TRUE(b.printToPdf(pdf, &error)) << error;
  EXPECT_TRUE(fs::exists(pdf));
}

// Closing the window during a print stops it and removes what it had written.
TEST(ReportBrowser, ClosingDuringAPrintStopsItAndRemovesTheFile) {
  LongReport r;
  Shown s;
  s.open(r.mainFile, r.manifest);
  const std::string pdf = r.dir.file("closed.pdf");
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(pdf));
  int calls = 0;
  std::string why;
  // Holds after the first page so the window closes while printing.
  holdAfterPage(*s.browser, 1);
  ASSERT_TRUE(s.browser->startPrinting(std::move(printer), [&](bool, const std::string& e) {
    ++calls;
    why = e;
  }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.browser->printedPages() >= 1 || calls > 0; }, 120000));
  s.browser->setDeleteFilesOnClose(false);
  // Closing cancels the print, and the callback runs exactly once by the time the deletions have
  // been processed.
  closeNow(s);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(why, "Printing was cancelled");
  EXPECT_FALSE(fs::exists(pdf));
}

TEST(ReportBrowser, AShortPageHasNoParts) {
  Report r(false);
  Shown s;
  s.open(r);
  // A page under the part size has a single part, and the part bar stays hidden.
  EXPECT_EQ(s.browser->partCount(), 1);
  EXPECT_FALSE(s.browser->partBar()->isVisible());
}

}  // namespace
}  // namespace vdn

int main(int argc, char** argv) {
  // Test discovery runs this program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication must exist before any test makes a widget; InitGoogleTest then reads its own
  // flags from the arguments.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
