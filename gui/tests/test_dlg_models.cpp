// The install dialog, the icon chooser, the palette prompt and the models window.
#include "gui/dlgmodicon.h"
#include "gui/dlgnewmodel.h"
#include "gui/vmodreg.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "widgettest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace vdn;

namespace {

QString tempFolder(const char* prefix) {
  return QString::fromStdString(makePrivateTempSubfolder(prefix));
}

// ASSERT_TRUE can end only this helper; the test that called it carries on.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

}  // namespace

// The split happens at the last "::", so a "::" inside the folder name stays part of the file. A
// missing or non-numeric index gives 0.
TEST(DialogModels, IconLocationsSplitAtTheLastSeparator) {
  struct Case {
    const char* location;
    const char* file;
    int index;
  } cases[] = {
      {"/a/b.ico::3", "/a/b.ico", 3},
      {"/a::b/c.ico::12", "/a::b/c.ico", 12},
      {"/a/b.ico", "/a/b.ico", 0},
      {"/a/b.ico::x", "/a/b.ico", 0},
  };
  for (const Case& c : cases) {
    auto [file, index] = splitIconLocation(c.location);
    EXPECT_EQ(file.toStdString(), c.file) << c.location;
    EXPECT_EQ(index, c.index) << c.location;
  }
  // iconLocation joins a file and an index back into the form that splitIconLocation reads.
  EXPECT_EQ(iconLocation("/a/b.ico", 3).toStdString(), "/a/b.ico::3");
}

TEST(DialogModels, InstallDialogResultsAndIcon) {
  QString folder = tempFolder("dlgnew");
  QString lib = QDir(folder).filePath("paddock.so");
  writeFile(lib, "not really a library");
  QImage png(24, 24, QImage::Format_ARGB32);
  png.fill(Qt::green);
  ASSERT_TRUE(png.save(QDir(folder).filePath("paddock.png")));

  TfrmNewModel dlg;
  dlg.setTabName("Crops");
  // The tab chosen with setTabName before init becomes the selected tab.
  dlg.init({"Standard", "Crops", "Pasture"}, "", "");
  EXPECT_EQ(dlg.tabBox()->currentText(), "Crops");
  EXPECT_TRUE(dlg.contextShowsHint());
  EXPECT_EQ(dlg.contextEdit()->text(), "Optional");
  EXPECT_FALSE(dlg.changeIconButton()->isEnabled());

  // A library that does not exist leaves "Change icon..." off.
  dlg.modelEdit()->setText(QDir(folder).filePath("missing.so"));
  EXPECT_FALSE(dlg.changeIconButton()->isEnabled());
  // An existing one takes the icon file of its name beside it.
  dlg.modelEdit()->setText("  " + lib + " ");
  EXPECT_TRUE(dlg.changeIconButton()->isEnabled());
  EXPECT_EQ(dlg.IconPath(), QDir(folder).filePath("paddock.png") + "::0");
  EXPECT_FALSE(dlg.iconPreview()->pixmap().isNull());

  // The icon chooser's choice is taken over; an index the file lacks shows "no icon".
  dlg.setChooseIcon([](QWidget*, QString& file, int& index) {
    file = "/nowhere/x.ico";
    index = 3;
    return true;
  });
  dlg.changeIcon();
  EXPECT_EQ(dlg.IconPath(), "/nowhere/x.ico::3");
  EXPECT_FALSE(dlg.noIconLabel()->isHidden());

  // On accept, the model path is trimmed, the hint text "Optional" becomes an empty context, and
  // the typed tab name is taken over.
  dlg.tabBox()->setEditText("New tab");
  dlg.accept();
  EXPECT_EQ(dlg.ModelFile(), lib);
  EXPECT_EQ(dlg.ContextFile(), "");
  EXPECT_EQ(dlg.TabName(), "New tab");

  TfrmNewModel plain;
  plain.init({"Standard"}, lib, "");
  EXPECT_EQ(plain.IconPath(), QDir(folder).filePath("paddock.png") + "::0");
  QDir(folder).remove("paddock.png");
  // The shipped libraries keep theirs in the "icons" folder beside them.
  ASSERT_TRUE(QDir(folder).mkpath("icons"));
  ASSERT_TRUE(png.save(QDir(folder).filePath("icons/paddock.png")));
  // Each setText adds a different number of trailing spaces. QLineEdit sends no textChanged when
  // the text stays the same, so the dialog looks for the icon again while the trimmed path is
  // still lib.
  plain.modelEdit()->setText(lib + "  ");
  // The icon is looked for first beside the library, then in its "icons" folder, and last in the
  // default component icon.
  EXPECT_EQ(plain.IconPath(), QDir(folder).filePath("icons/paddock.png") + "::0");
  QDir(folder).remove("icons/paddock.png");
  plain.modelEdit()->setText(lib + " ");
  EXPECT_EQ(plain.IconPath(), TfrmNewModel::defaultComponentIcon() + "::0");
  EXPECT_FALSE(plain.iconPreview()->pixmap().isNull());
}

TEST(DialogModels, ContextHintComesBackWhenLeftEmpty) {
  TfrmNewModel dlg;
  dlg.init({"Standard"}, "", "/ctx/wheat.xml");
  EXPECT_FALSE(dlg.contextShowsHint());
  dlg.show();
  // The focus changes below take effect only when the window is shown and active.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.activateWindow();
  dlg.contextEdit()->setFocus();
  dlg.contextEdit()->clear();
  dlg.modelEdit()->setFocus();  // leaving it empty
  EXPECT_TRUE(dlg.contextShowsHint());
  EXPECT_EQ(dlg.contextEdit()->text(), "Optional");
  dlg.contextEdit()->setFocus();  // entering it clears the hint
  EXPECT_EQ(dlg.contextEdit()->text(), "");
  dlg.modelEdit()->setFocus();
  dlg.accept();
  EXPECT_EQ(dlg.ContextFile(), "");
}

// The browse dialog starts in the default path first. After that it starts in the folder of the
// chosen library, and when the model field is empty, in the last folder used.
TEST(DialogModels, BrowseStartsWhereItShould) {
  QString folder = tempFolder("dlgbrowse");
  QString lib = QDir(folder).filePath("wheat.so");
  writeFile(lib, "x");
  TfrmNewModel dlg;
  dlg.setDefaultPath("/opt/models");
  dlg.init({"Standard"}, "", "");
  std::vector<std::pair<QString, QString>> asked;  // start, filter
  QString answer = lib;
  dlg.setOpenFile([&](QWidget*, const QString&, const QString& start, const QString& filter) {
    asked.push_back({start, filter});
    return answer;
  });
  dlg.browseModel();
  dlg.browseContext();
  // An empty answer stands for a cancelled dialog, and the cleared model field removes the
  // library's folder as a starting point.
  answer.clear();
  dlg.modelEdit()->clear();
  dlg.browseModel();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].first, "/opt/models");
  EXPECT_TRUE(asked[0].second.contains("Libraries (*.so)"));
  // chopped(1) drops the temp folder's trailing separator, which the dialog does not keep.
  EXPECT_EQ(asked[1].first, folder.chopped(1));  // the library's folder
  EXPECT_TRUE(asked[1].second.startsWith("Ostra config files (*.xml)"));
  EXPECT_EQ(asked[2].first, folder.chopped(1));  // its last folder
  // The default path follows the last folder a library was chosen from.
  EXPECT_EQ(dlg.DefaultPath(), folder.chopped(1));
}

TEST(DialogModels, IconChooserListsEveryImage) {
  QString folder = tempFolder("dlgicon");
  QImage png(20, 20, QImage::Format_ARGB32);
  png.fill(Qt::yellow);
  QString pngPath = QDir(folder).filePath("one.png");
  ASSERT_TRUE(png.save(pngPath));
  QString notAnImage = QDir(folder).filePath("text.ico");
  writeFile(notAnImage, "plain text");
  TformModIcon dlg;
  dlg.setIconPath(pngPath);
  EXPECT_EQ(dlg.iconList()->count(), 1);
  EXPECT_EQ(dlg.IconIndex(), 0);
  dlg.setIconPath(notAnImage);
  // A file named .ico that is not an image lists nothing, and the index -1 means no selection.
  EXPECT_EQ(dlg.iconList()->count(), 0);
  EXPECT_EQ(dlg.IconIndex(), -1);
  dlg.setIconPath("/no/such/file.ico");
  EXPECT_EQ(dlg.iconList()->count(), 0);
  // The program's own icon file for components has one image.
  dlg.setIconPath(TfrmNewModel::defaultComponentIcon());
  EXPECT_EQ(dlg.iconList()->count(), 1);
  // An index beyond the list leaves the current selection as it is.
  dlg.setIconIndex(5);  // none such: the selection stays
  EXPECT_EQ(dlg.IconIndex(), 0);
  QString asked;
  dlg.setOpenFile([&](QWidget*, const QString&, const QString& start, const QString&) {
    asked = start;
    return pngPath;
  });
  // The browse dialog starts at the current icon file, and the chosen file becomes the icon path.
  dlg.browse();
  EXPECT_EQ(asked, TfrmNewModel::defaultComponentIcon());
  EXPECT_EQ(dlg.IconPath(), pngPath);
}

TEST(DialogModels, PalettePromptNeedsAName) {
  TdlgPalette dlg;
  QStringList errors;
  dlg.setErrorBox([&](QWidget*, const QString& m) { errors << m; });
  dlg.show();
  // With an empty name, accept shows the error and the dialog stays open.
  dlg.accept();
  EXPECT_EQ(errors, QStringList{"Please supply a name for the new model palette."});
  EXPECT_TRUE(dlg.isVisible());
  dlg.nameEdit()->setText("Pastures");
  dlg.accept();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.paletteName(), "Pastures");
}

namespace {
// A registry whose store is a file in a temp folder, holding three models: two in "Crops" and one
// in "Standard".
struct Registry {
  QString folder = tempFolder("dlgreg");
  TModelRegistry reg{"SOFTWARE\\Halvo\\Verdane\\", nullptr,
                     QDir(folder).filePath("store.reg").toStdString()};
  Registry() {
    auto add = [this](const char* palette, const char* name, const char* path, const char* author) {
      TModelInfo m;
      m.Palette = palette;
      m.Name = name;
      m.Path = path;
      m.Author = author;
      m.Version = "2.1";
      m.Context = "";
      // The fields are packed in the DOS date-time layout: years since 1980, month, day, hour and
      // minute, with seconds zero. The models window shows this value as "07/03/2024 14:05".
      m.Date = (44 << 25) | (3 << 21) | (7 << 16) | (14 << 11) | (5 << 5);  // 7 Mar 2024 14:05
      reg.registerModel(m);
    };
    add("Crops", "wheat", "/opt/m/wheat.so", "A. Grower");
    add("Standard", "weather", "/opt/m/weather.so", "B");
    add("Crops", "a much longer model name", "/opt/m/barley.so", "C");
  }
};
}  // namespace

TEST(DialogModels, ModelsWindowListsTheActivePalette) {
  Registry r;
  TVModRegistry win(r.reg);
  // Index 1 selects "Crops", so its two models fill the grid.
  win.init({"Standard", "Crops", "Empty"}, 1);
  EXPECT_EQ(win.windowTitle(), "Models");
  EXPECT_EQ(win.tabs()->count(), 3);
  ASSERT_EQ(win.grid()->rowCount(), 2);
  // The order of the rows is not relied on, so the row is found by its name.
  int row = win.grid()->item(0, 0)->text() == "wheat" ? 0 : 1;
  EXPECT_EQ(win.grid()->item(row, 0)->text(), "wheat");
  EXPECT_EQ(win.grid()->item(row, 1)->text(), "2.1");
  EXPECT_EQ(win.grid()->item(row, 2)->text(), "07/03/2024 14:05");
  EXPECT_EQ(win.grid()->item(row, 3)->text(), "A. Grower");
  EXPECT_EQ(win.grid()->item(row, 4)->text(), "/opt/m/wheat.so");
  EXPECT_EQ(win.grid()->horizontalHeaderItem(5)->text(), "Context file");
  QFontMetrics fm(win.grid()->font());
  // Column 0 is as wide as its widest name plus 15 pixels.
  EXPECT_EQ(win.grid()->columnWidth(0), fm.horizontalAdvance("a much longer model name") + 15);
  win.tabs()->setCurrentIndex(2);
  EXPECT_EQ(win.grid()->rowCount(), 0);  // only the header
  win.tabs()->setCurrentIndex(0);
  EXPECT_EQ(win.grid()->rowCount(), 1);
}

TEST(DialogModels, ModelsGridPrintsToPdf) {
  Registry r;
  TVModRegistry win(r.reg);
  win.init({"Standard", "Crops"}, 1);
  QString pdf = QDir(r.folder).filePath("models.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  bool asked = false;
  // The assignment sets the flag and returns true, so the print goes ahead.
  win.setPrintDialog([&](QPrinter&, QWidget*) { return asked = true; });
  ASSERT_TRUE(win.Print(printer));
  EXPECT_TRUE(asked);
  EXPECT_EQ(printer.docName(), "Installed models for Crops");
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray data = f.readAll();
  EXPECT_TRUE(data.startsWith("%PDF"));
  // More than a bare header, so the PDF holds the rows.
  EXPECT_GT(data.size(), 1000);
  // A cancelled printer dialog prints nothing.
  win.setPrintDialog([](QPrinter&, QWidget*) { return false; });
  EXPECT_FALSE(win.Print(printer));
}

namespace {

// Converts the PDF to text with pdftotext, keeping the layout. It gives an empty string when the
// command fails or its output cannot be read.
std::string pdfText(const QString& pdf) {
  const QString txt = pdf + ".txt";
  const std::string command =
      "pdftotext -layout '" + pdf.toStdString() + "' '" + txt.toStdString() + "'";
  if (std::system(command.c_str()) != 0) return {};
  QFile f(txt);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Letters printed joined in a ligature ("fi") read as letters.
  return QString::fromUtf8(f.readAll()).normalized(QString::NormalizationForm_KC).toStdString();
}

}  // namespace

// A palette of more libraries than a page holds, with paths wider than the page: every row
// and every column is printed, the rows going on over further pages.
TEST(DialogModels, ModelsGridPrintsEveryRowAndColumn) {
  Registry r;
  const std::string longFolder = "/opt/verdane/components/installed/for/the/whole/farm/";
  constexpr int kModels = 160;
  for (int i = 1; i <= kModels; ++i) {
    TModelInfo m;
    m.Palette = "Many";
    m.Name = "model" + std::to_string(i);
    m.Path = longFolder + "library" + std::to_string(i) + ".so";
    m.Context = longFolder + "context" + std::to_string(i) + ".ctx";
    m.Author = "Author " + std::to_string(i);
    m.Version = "1." + std::to_string(i);
    r.reg.registerModel(m);
  }
  TVModRegistry win(r.reg);
  // Index 2 selects "Many", the palette filled above.
  win.init({"Standard", "Crops", "Many"}, 2);
  ASSERT_EQ(win.grid()->rowCount(), kModels);
  const QString pdf = QDir(r.folder).filePath("many.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  win.setPrintDialog([](QPrinter&, QWidget*) { return true; });
  ASSERT_TRUE(win.Print(printer));
  const std::string text = pdfText(pdf);
  ASSERT_FALSE(text.empty());
  for (int i = 1; i <= kModels; ++i) {
    const std::string n = std::to_string(i);
    // The space after the model name keeps "model1" from matching inside "model10" or "model100".
    for (const std::string& cell :
         {"model" + n + " ", "Author " + n, longFolder + "library" + n + ".so",
          longFolder + "context" + n + ".ctx"})
      EXPECT_NE(text.find(cell), std::string::npos) << cell;
  }
  // The header row heads every page.
  std::size_t headers = 0;
  // Counts every "Context file" header in the text. More than one means the grid went onto several
  // pages.
  for (std::size_t at = text.find("Context file"); at != std::string::npos;
       at = text.find("Context file", at + 1))
    ++headers;
  EXPECT_GT(headers, 1u);
  // pdftotext ends each page with a form feed.
  EXPECT_EQ(headers, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\f')));
}
