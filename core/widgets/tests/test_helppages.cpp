/*
 * Tests how a help file name and topic number are mapped to an HTML page, how topics are
 * registered, and how a page is shown. The fixture points the help folder at a temporary directory
 * and replaces the browser opener with one that records each URL and returns openerResult. It also
 * captures Qt warnings and the missing-page and unopened-page handlers. TearDown puts the previous
 * message handler back and empties every hook. The hooks hold lambdas that capture the fixture,
 * which would otherwise outlive the fixture. The last two tests read the help pages installed next
 * to the built programs rather than the temporary folder.
 */
#include "core/widgets/helppages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

// A global, because qInstallMessageHandler takes a plain function that cannot capture the fixture.
std::vector<std::string> gWarnings;

// Only warnings are kept, and other messages are dropped without being passed on.
void recordMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtWarningMsg) gWarnings.push_back(text.toStdString());
}

class HelpPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setHelpFolder(dir.path());
    setHelpOpener([this](const QUrl& url) {
      opened.push_back(url);
      return openerResult;
    });
    gWarnings.clear();
    // The handler that was installed before is kept so that TearDown can restore it.
    previous = qInstallMessageHandler(recordMessage);
    setHelpMissingHandler([this](const QString& path) { missing.push_back(path); });
    setHelpUnopenedHandler([this](const QString& path) { unopened.push_back(path); });
  }
  void TearDown() override {
    qInstallMessageHandler(previous);
    setHelpMissingHandler({});
    setHelpUnopenedHandler({});
    setHelpOpener({});
    setHelpFolder({});
  }
  void writePage(const QString& name) {
    QFile f(QDir(dir.path()).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<html><body>help</body></html>");
  }

  // Removed with its contents when the fixture is destroyed, so each test starts with an empty
  // help folder.
  QTemporaryDir dir;
  std::vector<QUrl> opened;
  std::vector<QString> missing, unopened;
  bool openerResult = true;
  QtMessageHandler previous = nullptr;
};

// A bare file name resolves into the help folder, while a file with a directory maps into a "help"
// folder beside it. Names are lower-cased, and Windows backslashes become slashes. Topic 0 gives
// the contents page named after the file. An unregistered topic gives name-topic.html. The index
// topic gives index.html for the bare file and name-index.html for the others.
TEST_F(HelpPages, FileAndTopicMapToAPage) {
  struct Case {
    QString file;
    int topic;
    QString page;  // relative to the help folder, or absolute
  } cases[] = {
      {"Verdane.chm", 8448, "sequence.html"},  // the sequencing dialog's topic
      {"verdane.CHM", 8448, "sequence.html"},  // names ignore case, as on Windows
      {"Verdane.chm", 0, "verdane.html"},      // the contents
      {"Verdane.chm", 4096, "verdane-4096.html"},
      {"Verdane.chm", HELP_INDEX_TOPIC, "index.html"},  // keyword help
      {"/opt/verdane/lib/Weather.chm", HELP_INDEX_TOPIC, "/opt/verdane/lib/help/weather-index.html"},
      {"/opt/verdane/lib/Weather.chm", 0, "/opt/verdane/lib/help/weather.html"},
      {"C:\\Program Files\\Verdane\\paddock.chm", 0, "C:/Program Files/Verdane/help/paddock.html"},
  };
  for (const Case& c : cases) {
    // Relative expectations are joined to the temporary folder. Absolute ones, and ones containing
    // a drive colon, are compared as they stand.
    const QString expected = QDir::isAbsolutePath(c.page) || c.page.contains(':')
                                 ? c.page
                                 : QDir(dir.path()).filePath(c.page);
    EXPECT_EQ(helpPagePath(c.file, c.topic).toStdString(), expected.toStdString())
        << c.file.toStdString() << " " << c.topic;
  }
}

// Only a bare page name is registered. Parent references, subfolders, backslashes and empty names
// are refused, and the topic then keeps its default name, verdane-4352.html.
TEST_F(HelpPages, RegisteredTopicsTakeBarePageNamesOnly) {
  EXPECT_TRUE(registerHelpTopic("Verdane.chm", 4096, "codeblocks.html"));
  EXPECT_EQ(QFileInfo(helpPagePath("Verdane.chm", 4096)).fileName().toStdString(),
            "codeblocks.html");
  for (const char* bad : {"../outside.html", "sub/page.html", "..", "", "a\\b.html"})
    EXPECT_FALSE(registerHelpTopic("Verdane.chm", 4352, bad)) << bad;
  EXPECT_EQ(QFileInfo(helpPagePath("Verdane.chm", 4352)).fileName().toStdString(),
            "verdane-4352.html");
}

// A missing page returns false without calling the opener. It logs one warning that names the
// page, and passes the page's native path to the missing-page handler.
TEST_F(HelpPages, MissingPageOpensNothingAndLogsOneLine) {
  EXPECT_FALSE(showHelpTopic("Verdane.chm", 8448));
  EXPECT_TRUE(opened.empty());
  ASSERT_EQ(gWarnings.size(), 1u);
  EXPECT_NE(gWarnings[0].find("sequence.html"), std::string::npos) << gWarnings[0];
  // The user is told where the page should have been.
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].toStdString(),
            QDir::toNativeSeparators(QDir(dir.path()).filePath("sequence.html")).toStdString());
}

TEST_F(HelpPages, PresentPageOpensInTheBrowser) {
  writePage("sequence.html");
  EXPECT_TRUE(showApplicationHelp(8448));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(opened[0].isLocalFile());
  EXPECT_EQ(opened[0].toLocalFile().toStdString(),
            QDir(dir.path()).filePath("sequence.html").toStdString());
  EXPECT_TRUE(gWarnings.empty());
}

// A failing opener gives false, one warning and one call to the unopened handler with the native
// path, and no call to the missing handler. A later successful open adds no further unopened call.
TEST_F(HelpPages, BrowserThatFailsIsLoggedNotRaised) {
  writePage("verdane.html");
  openerResult = false;
  EXPECT_FALSE(showHelpTopic("Verdane.chm", 0));
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(gWarnings.size(), 1u);
  // Without a desktop browser the user is told, with the page's path, as for a missing one.
  const QString page = QDir::toNativeSeparators(QDir(dir.path()).filePath("verdane.html"));
  ASSERT_EQ(unopened.size(), 1u);
  EXPECT_EQ(unopened[0].toStdString(), page.toStdString());
  EXPECT_TRUE(missing.empty());
  EXPECT_TRUE(unopenedHelpText(page).startsWith("Cannot show the help page " + page));
  // A browser that opens it says nothing.
  openerResult = true;
  EXPECT_TRUE(showHelpTopic("Verdane.chm", 0));
  EXPECT_EQ(unopened.size(), 1u);
}

TEST_F(HelpPages, BuildInstallsTheSequencingPageBesideThePrograms) {
  // VDN_BIN_DIR is set by the build and names the folder the programs are built into.
  setHelpFolder(QDir(VDN_BIN_DIR).filePath("help"));
  EXPECT_TRUE(QFileInfo(helpPagePath(applicationHelpFile(), 8448)).isFile())
      << helpPagePath(applicationHelpFile(), 8448).toStdString();
}

TEST_F(HelpPages, BuildInstallsTheProgramsContentsIndexAndDialogPages) {
  setHelpFolder(QDir(VDN_BIN_DIR).filePath("help"));
  // Contents, index, report designer, variable selection, results dialog.
  for (int topic : {0, HELP_INDEX_TOPIC, 10240, 10496, 8960}) {
    const QString page = helpPagePath(applicationHelpFile(), topic);
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
    const QByteArray html = f.readAll();
    EXPECT_TRUE(html.contains("<h1>")) << page.toStdString();
    // Every page it links to is shipped too.
    for (qsizetype at = html.indexOf("href=\""); at >= 0; at = html.indexOf("href=\"", at + 1)) {
      // Skips the six characters of href=" and takes the text up to the closing quote.
      QString target = QString::fromUtf8(html.mid(at + 6, html.indexOf('"', at + 6) - at - 6));
      target = target.section('#', 0, 0);
      // A link made only of a fragment points into the same page, so there is no file to check.
      if (target.isEmpty()) continue;
      EXPECT_TRUE(QFileInfo(QDir(helpFolder()).filePath(target)).isFile())
          << page.toStdString() << " links to " << target.toStdString();
    }
  }
}

}  // namespace
}  // namespace vdn
