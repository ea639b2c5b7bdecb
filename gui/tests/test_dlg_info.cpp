// The component information viewer: our style sheet in-process, refused file access, one fetch.
#include "gui/vinfodlg.h"

#include "core/osinterface.h"
#include "widgettest.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace vdn;

namespace {
// Folder of the description and sheet files used by these tests.
const QString kData = QStringLiteral(VDN_TEST_DATA);

// A file that cannot be opened reads as an empty string.
std::string readFile(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll().toStdString();
}
}  // namespace

TEST(DialogInfo, StyleSheetUrlUsesForwardSlashes) {
  EXPECT_EQ(styleSheetUrl("C:\\Program Files\\Verdane\\").toStdString(),
            "file:///C:/Program Files/Verdane/comp.xsl");
  EXPECT_EQ(styleSheetUrl("/usr/lib/verdane").toStdString(), "file:////usr/lib/verdane/comp.xsl");
}

// The test sheet writes KEY=value markers, so the result shows the values it took from the
// description.
TEST(DialogInfo, FixtureDescriptionThroughFixtureSheet) {
  QString error;
  QString page = transformDescription(readFile(kData + "/dlg_describe.xml"),
                                      kData + "/dlg_fixture.xsl", error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(page.contains("CLASS=Paddock")) << page.toStdString();
  EXPECT_TRUE(page.contains("PROP=area/ha")) << page.toStdString();
}

// The sheet shipped in the source data folder.
TEST(DialogInfo, OurSheetFormatsTheDescription) {
  QString error;
  QString page = transformDescription(readFile(kData + "/dlg_describe.xml"),
                                      QStringLiteral(VDN_SOURCE_DIR "/data/comp.xsl"), error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(page.contains("<h2>Paddock</h2>")) << page.toStdString();
  EXPECT_TRUE(page.contains("Paddock area"));
  EXPECT_TRUE(page.contains("subscribed"));
}

// Sheets may not read or write files: each such transform reports an error and produces none of
// the file's effects.
TEST(DialogInfo, SheetsThatReachForFilesAreRefused) {
  QString error;
  // document() would read a file beside the sheet.
  QString page = transformDescription(readFile(kData + "/dlg_describe.xml"),
                                      kData + "/dlg_readfile.xsl", error);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(page.contains("LEAK=Paddock")) << page.toStdString();

  // A sheet that writes a file: the file never appears.
  QString folder = QString::fromStdString(makePrivateTempSubfolder("dlginfo"));
  QString target = QDir(folder).filePath("written.xml");
  QByteArray sheet = QByteArray::fromStdString(readFile(kData + "/dlg_writefile.xsl"));
  // The sheet's output file is set to a path inside the test's own folder, so the test can check
  // that it was never written.
  sheet.replace("OUTFILE_PLACEHOLDER", target.toUtf8());
  QString sheetPath = QDir(folder).filePath("write.xsl");
  {
    QFile f(sheetPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sheet);
  }
  // Cleared so that the check below reflects only this call.
  error.clear();
  transformDescription(readFile(kData + "/dlg_describe.xml"), sheetPath, error);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(target));

  // Not a sheet at all, and a description that is not XML.
  transformDescription("<describecomp/>", kData + "/dlg_sdml.txt", error);
  EXPECT_FALSE(error.isEmpty());
  // A truncated root tag: the error is reported as "not XML" rather than as a sheet error.
  transformDescription("<describecomp", kData + "/dlg_fixture.xsl", error);
  EXPECT_TRUE(error.contains("not XML")) << error.toStdString();
}

// The describer is called once, when the dialog is shown. Switching the formatted view and
// changing the style folder reuse the description already fetched.
TEST(DialogInfo, DialogFetchesOnceAndFallsBackToRawXml) {
  int fetches = 0;
  std::string askedPath, askedContext;
  TdlgInfo dlg;
  dlg.setDescriber([&](const std::string& path, const std::string& context) {
    ++fetches;
    askedPath = path;
    askedContext = context;
    return readFile(kData + "/dlg_describe.xml");
  });
  dlg.setLibraryPath("/opt/m/paddock.so");
  dlg.setContextFile("/opt/m/paddock.ctx");
  // This folder does not exist, so the dialog finds no comp.xsl.
  dlg.setStyleFolder(kData + "/nothing-here");
  dlg.show();
  EXPECT_EQ(fetches, 1);
  EXPECT_EQ(askedPath, "/opt/m/paddock.so");
  EXPECT_EQ(askedContext, "/opt/m/paddock.ctx");
  // No comp.xsl: the raw description with a note.
  EXPECT_TRUE(dlg.browser()->toPlainText().contains("comp.xsl is missing"));
  EXPECT_TRUE(dlg.browser()->toPlainText().contains("<class>Paddock</class>"));
  dlg.formattedBox()->setChecked(false);
  // With formatting off, the raw description is shown from its first tag onward.
  EXPECT_TRUE(dlg.browser()->toPlainText().startsWith("<describecomp>"));
  dlg.setStyleFolder(QStringLiteral(VDN_SOURCE_DIR "/data"));
  // After pointing the dialog at the shipped sheet, turning formatting on again formats the cached
  // description.
  dlg.formattedBox()->setChecked(true);
  EXPECT_TRUE(dlg.browser()->toPlainText().contains("Paddock area"));
  EXPECT_FALSE(dlg.browser()->toPlainText().contains("<class>"));
  EXPECT_EQ(fetches, 1);

  // Save writes where the user says, and only there.
  QString folder = QString::fromStdString(makePrivateTempSubfolder("dlgsave"));
  QString target = QDir(folder).filePath("paddock.html");
  // The save prompt is replaced by a function that returns the target path. An empty answer counts
  // as cancelling, and save then returns false.
  dlg.setSaveFile([&](QWidget*, const QString&, const QString&) { return target; });
  EXPECT_TRUE(dlg.save());
  EXPECT_TRUE(QString::fromStdString(readFile(target)).contains("Paddock area"));
  // The only file in the folder is the one that was saved.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
  dlg.setSaveFile([&](QWidget*, const QString&, const QString&) { return QString(); });
  EXPECT_FALSE(dlg.save());
}
