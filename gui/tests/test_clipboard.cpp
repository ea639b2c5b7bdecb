// The program's clipboard formats: which formats each writer leaves, what reads back, the item
// code of a farm-system object, and two running copies finding the formats by name.
#include "gui/cwclip.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <functional>

namespace vdn {
namespace {

// Collects the MIME formats the clipboard now offers as a set, so tests compare them without
// regard to order; with no data at all the set is empty.
QSet<QString> formatsNow() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return {};
  const QStringList f = data->formats();
  return QSet<QString>(f.begin(), f.end());
}

// Each case pairs a writer with the exact formats it must leave and the reader that must give the
// text back; the report writer is the only case without "text/plain".
TEST(Clipboard, EachWriterLeavesExactlyItsFormats) {
  const std::string text = "<component name=\"pasture\" class=\"pasture\"/>";
  struct Case {
    const char* what;
    std::function<void()> write;
    QSet<QString> formats;
    std::function<std::string()> read;
  } cases[] = {
      {"component",
       [&] { CwClipboard().setAsCwText(text); },
       {kMimeCwComp, "text/plain"},
       [] { return CwClipboard().AsCwText(); }},
      {"folder",
       [&] { CwClipboard().setAsCwReposFolderText(text); },
       {kMimeCwReposFolder, "text/plain"},
       [] { return CwClipboard().AsCwReposFolderText(); }},
      {"report",
       [&] { CwClipboard().setAsCwReposReportText(text); },
       {kMimeCwReposReport},
       [] { return CwClipboard().AsCwReposReportText(); }},
      {"code fragment",
       [&] { CwClipboard().setAsCwCodeText(text); },
       {kMimeCwCode, "text/plain"},
       [] { return CwClipboard().AsCwCodeText(); }},
  };
  for (const Case& c : cases) {
    // Something else first: every writer replaces it.
    QGuiApplication::clipboard()->setText("old");
    // Plain text goes on first so that a leftover "text/plain" would break the report case's exact
    // set, which shows each writer replaces the clipboard rather than adding to it.
    c.write();
    EXPECT_EQ(formatsNow(), c.formats) << c.what;
    EXPECT_EQ(c.read(), text) << c.what;
    // Plain text reads back as the written text only when the writer offered "text/plain"; for the
    // report case text() must be empty.
    const bool plain = c.formats.contains("text/plain");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), plain ? text : std::string())
        << c.what;
  }
  // Only the component format counts as a component.
  CwClipboard().setAsCwCodeText(text);
  // A code fragment leaves kMimeCwCode but not kMimeCwComp, so hasCwComp is false and AsCwText
  // gives an empty string.
  EXPECT_FALSE(CwClipboard().hasCwComp());
  EXPECT_TRUE(CwClipboard().hasCwCode());
  EXPECT_EQ(CwClipboard().AsCwText(), "");
}

TEST(Clipboard, FarmSystemObjectsAddToWhatIsThere) {
  const std::string comp = "<component name=\"a\"/>";
  CwClipboard().setAsCwText(comp);
  // Unlike the writers above, setObjectText keeps the component and its plain text and adds
  // kMimeSFObject, three formats in all; a row text then joins them too.
  GClipboard().setObjectText("<node type=\"112\"/>");
  EXPECT_EQ(formatsNow(), (QSet<QString>{kMimeCwComp, "text/plain", kMimeSFObject}));
  EXPECT_EQ(CwClipboard().AsCwText(), comp);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), comp);
  GClipboard().setRowText("a\tb");
  EXPECT_EQ(GClipboard().RowText(), "a\tb");
  EXPECT_EQ(GClipboard().ObjectText(), "<node type=\"112\"/>");
  // An empty text is still the format.
  GClipboard().setRowText("");
  EXPECT_TRUE(formatsNow().contains(kMimeSFTableRow));
}

TEST(Clipboard, ItemTypeAndFolder) {
  struct Case {
    const char* object;  // nullptr: the clipboard holds no object
    int itemType;
    bool folder;
  } cases[] = {
      {nullptr, -1, false},
      {"<node type=\"112\"/>", 12, true},
      {"<node type=\"7\"/>", 7, false},
      {"<node type=\"100\"/>", 0, true},
      {"<node name=\"x\"/>", -1, false},    // no type
      {"<node type=\"abc\"/>", -1, false},  // not a number
      {"<node type=\"12x\"/>", -1, false},
      {"not xml <", -1, false},
  };
  for (const Case& c : cases) {
    // Clearing first keeps one case's object out of the next and makes the nullptr case an empty
    // clipboard.
    QGuiApplication::clipboard()->clear();
    if (c.object) GClipboard().setObjectText(c.object);
    // Traced from the table: type 112 reads as item type 12 with the folder flag, 100 as 0 with
    // it, 7 as 7 without; no type, non-digits, trailing letters or non-XML give -1 and no folder.
    EXPECT_EQ(GClipboard().ItemType(), c.itemType) << (c.object ? c.object : "empty");
    EXPECT_EQ(GClipboard().IsFolder(), c.folder) << (c.object ? c.object : "empty");
  }
}

TEST(Clipboard, TextsTravelAsUtf8) {
  const std::string text = "<component name=\"W\xC3\xA4rme \xE2\x82\xAC\"/>";
  CwClipboard().setAsCwText(text);
  EXPECT_EQ(CwClipboard().AsCwText(), text);
  // The bytes under kMimeCwComp equal the std::string exactly, and the plain-text copy decodes as
  // UTF-8 to the same characters.
  EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data(kMimeCwComp).toStdString(), text);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(text.c_str()));
}

TEST(Clipboard, PaletteDrags) {
  // Palette and item name round-trip; plain text shaped like "palette\nname" is not a palette
  // drag, and a null pointer gives false.
  const auto data = paletteDragData("Standard", "Dry land crop");
  std::string palette, name;
  ASSERT_TRUE(paletteDragItem(data.get(), palette, name));
  EXPECT_EQ(palette, "Standard");
  EXPECT_EQ(name, "Dry land crop");
  QMimeData other;
  other.setText("Standard\nx");
  EXPECT_FALSE(paletteDragItem(&other, palette, name));
  EXPECT_FALSE(paletteDragItem(nullptr, palette, name));
}

// The offscreen platform's clipboard stays within one process, so this needs an X display.
TEST(Clipboard, TwoRunningCopiesFindTheFormatsByName) {
  const QString xvfb = QStandardPaths::findExecutable("xvfb-run");
  if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed: no display to share";
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The xcb platform with DISPLAY removed leaves the child only the virtual X server that xvfb-run
  // -a starts on a free display number.
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.remove("DISPLAY");
  run.setProcessEnvironment(env);
  run.start(xvfb, {"-a", VDN_CLIPBOARD_PEER, "put"});
  ASSERT_TRUE(run.waitForFinished(180000));
  const QString out = QString::fromUtf8(run.readAllStandardOutput());
  // Without "owner ready" the display was unusable, so the test is skipped and shows the first 300
  // bytes of standard error.
  if (!out.contains("owner ready"))
    GTEST_SKIP() << "no usable X display under xvfb-run: "
                 << run.readAllStandardError().left(300).toStdString();
  EXPECT_EQ(run.exitCode(), 0) << out.toStdString();
  // Formats are found by name in the peer's output: the component format must appear, the report
  // format must not, plain text must be there, and the component text must keep its UTF-8 bytes.
  EXPECT_TRUE(out.contains(QString("format ") + kMimeCwComp)) << out.toStdString();
  EXPECT_FALSE(out.contains(QString("format ") + kMimeCwReposReport)) << out.toStdString();
  EXPECT_TRUE(out.contains("text yes")) << out.toStdString();
  EXPECT_TRUE(out.contains(
      QString::fromUtf8("cwComp <component name=\"w\xC3\xA4rme\" class=\"pasture\"/>")))
      << out.toStdString();
}

}  // namespace
}  // namespace vdn
