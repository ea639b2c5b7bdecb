// The main window's palette through the real window: the icons of the shipped libraries in the
// palette and in a simulation window's model tree, the library pop-up and its commands,
// reordering by a drop, and a restart restoring the window's placement and repository panel.
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/widgets/seqdialog.h"
#include "gui/dlgmodicon.h"
#include "gui/dlgnewmodel.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/reposwin.h"
#include "gui/simform.h"
#include "gui/simscript.h"
#include "gui/startup.h"
#include "gui/vinfodlg.h"
#include "gui/vmodreg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QPrinter>
#include <QSplitter>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

const std::string kBin = VDN_BIN_DIR;

// Reads the whole file byte for byte; a file that cannot be opened yields an empty string, because
// nothing is copied from the stream.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Renders the icon at 24 by 24 and converts it to one pixel format, so that two icons from
// different sources compare pixel by pixel with QImage's equality.
QImage imageOf(const QIcon& icon) {
  return icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Each test gets its own folder, and a registry and session stored in it. The constructor silences
// messages, points libraries at the shipped folder and registers four libraries on two palettes.
// The destructor undoes both global settings and deletes the folder.
struct Fixture {
  // Declared first on purpose: members are initialised in declaration order, and the registry and
  // session below build their file names from dir.
  std::string dir = makePrivateTempSubfolder("palette");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  // said records what the window tells the user, asked records its questions, and answer is what
  // every question gets back.
  QStringList said, asked;
  bool answer = true;
  // Per palette, a count of the entries added so far; it gives each new entry the next Index on
  // its palette.
  std::map<std::string, int> added;

  Fixture() {
    setMessageSink([](TMessageKind, const std::string&) {});
    TDXLComponent::setLibraryFolder(kBin);
    session.setAddManager(false);
    session.setAddOutput(false);
    // As the machine store names them: icons beside the programs; one library without.
    add("Standard", "Output", kBin + "/output.so", kBin + "/icons/output.png::0");
    add("Standard", "Manager", kBin + "/manager.so", "");
    add("Standard", "Bare", dir + "bare.so", "");
    add("Farm", "Weather", kBin + "/weather.so", kBin + "/icons/weather.png::0");
  }
  ~Fixture() {
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Index is one more than the palette's count, so the order of the add calls is the palette's
  // order: Standard gets Output 1, Manager 2 and Bare 3, Farm gets Weather 1, and a later add of
  // Fourth gets 4.
  void add(const std::string& palette, const std::string& name, const std::string& path,
           const std::string& icon) {
    TModelInfo info;
    info.Palette = palette;
    info.Name = name;
    info.Path = path;
    info.IconLoc = icon;
    info.Index = ++added[palette];
    registry.registerModel(info);
  }
  // Replaces the window's message boxes and questions with recorders; a question reads answer at
  // the moment it is asked, so a test can change it between commands.
  void wire(TMainForm& window) {
    window.setMessage([this](const QString& s) { said << s; });
    window.setAsker([this](const QString& s) {
      asked << s;
      return answer;
    });
  }
  std::vector<std::string> names(const std::string& palette) {
    std::vector<std::string> out;
    for (const auto& m : registry.getAllModels(palette, false)) out.push_back(m->Name);
    return out;
  }
  // Returns -1 when no tab has the caption.
  int tabOf(TComponentPalette& palette, const QString& caption) {
    for (int i = 0; i < palette.count(); ++i)
      if (palette.tabText(i) == caption) return i;
    return -1;
  }
  QStringList hints(TComponentPalette& palette, const QString& caption) {
    QStringList out;
    for (QToolButton* b : palette.buttons(tabOf(palette, caption))) out << b->toolTip();
    return out;
  }
  // Matches on the tooltip, which carries the library's name; returns null when the palette has no
  // such button.
  QToolButton* buttonOf(TComponentPalette& palette, const QString& caption, const QString& name) {
    for (QToolButton* b : palette.buttons(tabOf(palette, caption)))
      if (b->toolTip() == name) return b;
    return nullptr;
  }
  // Each simulation window gets a fixed answer to its questions before the main window closes, so
  // the close does not stop on a prompt.
  void closeAll(TMainForm& window) {
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    window.close();
  }
};

// Model > Install Model of a shipped library: its own icon from the program's icons, placed
// after the palette's libraries; then Tools > Default sequence lists the events of every
// installed library, not only of the one just installed.
TEST(MainWindowPalette, AnInstalledLibraryKeepsItsIconAndPlaceAndEveryLibraryIsSequenced) {
  Fixture fx;
  fx.registry.setProgramDir(kBin);  // its "sequence.ini"
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  TComponentPalette& palette = *window.componentPalette();
  // The install goes to the palette that is shown, so Standard is made current before the command
  // runs.
  palette.setCurrentIndex(fx.tabOf(palette, "Standard"));
  const std::string cashbook = kBin + "/cashbook.so";
  std::map<QString, QStringList> listed;
  QStringList titles;
  // Runs in place of every modal dialog, and true stands for accepted. The install dialog gets the
  // library's path and is accepted. For the sequence dialog, the runner records the title and,
  // under the first top-level item of the component tree, each component's events. Any other
  // dialog counts as not accepted.
  window.setDialogRunner([&](QDialog& d) {
    if (auto* install = qobject_cast<TfrmNewModel*>(&d)) {
      install->modelEdit()->setText(QString::fromStdString(cashbook));
      install->accept();
      return true;
    }
    if (auto* seq = qobject_cast<TSeqForm*>(&d)) {
      titles << seq->windowTitle();
      seq->pages()->setCurrentIndex(TSeqForm::pgComponents);
      QTreeWidgetItem* root = seq->componentTree()->topLevelItem(0);
      for (int i = 0; root && i < root->childCount(); ++i) {
        QStringList events;
        for (int k = 0; k < root->child(i)->childCount(); ++k)
          events << root->child(i)->child(k)->text(0);
        listed[root->child(i)->text(0)] = events;
      }
      return true;
    }
    return false;
  });
  window.command("InstallModel1")->trigger();
  // Any message the window gave during the install fails the test, and the messages are shown.
  ASSERT_TRUE(fx.said.isEmpty()) << fx.said.join("|").toStdString();
  // The entry is found by its path, since the name it gets is chosen by the program and only read
  // afterwards.
  const TModelInfo* installed = nullptr;
  for (const auto& m : fx.registry.getAllModels("Standard", false))
    if (m->Path == cashbook) installed = m.get();
  ASSERT_NE(installed, nullptr);
  // The icon's location comes from the library file: cashbook.so gives icons/cashbook.png in the
  // same folder, at index 0.
  EXPECT_EQ(installed->IconLoc, kBin + "/icons/cashbook.png::0");
  const std::string name = installed->Name;
  EXPECT_EQ(fx.names("Standard"), (std::vector<std::string>{"Output", "Manager", "Bare", name}));
  EXPECT_EQ(fx.hints(palette, "Standard"),
            (QStringList{"Output", "Manager", "Bare", QString::fromStdString(name)}));
  const QImage own = imageOf(QIcon(QString::fromStdString(kBin + "/icons/cashbook.png")));
  EXPECT_EQ(imageOf(fx.buttonOf(palette, "Standard", QString::fromStdString(name))->icon()), own);

  // Cleared so that only what the Default sequence dialog shows is checked.
  listed.clear();
  window.command("Defaultsequence1")->trigger();
  ASSERT_FALSE(titles.isEmpty());
  EXPECT_EQ(titles.back(), "Edit the default sequence settings");
  // Output and Weather were not part of the install, so their events show that every installed
  // library is sequenced.
  EXPECT_TRUE(listed["Output"].contains("update_outputs")) << listed["Output"].join(",").toStdString();
  EXPECT_TRUE(listed["Weather"].contains("update_weather"))
      << listed["Weather"].join(",").toStdString();
  EXPECT_FALSE(listed[QString::fromStdString(name)].isEmpty());
  // OK stores them: the entries now record their events.
  TModelInfo output;
  fx.registry.getModelInfo("Standard", "Output", output);
  ASSERT_FALSE(output.eventList.empty());
  EXPECT_EQ(output.eventList[0].name, "update_outputs");
  EXPECT_TRUE(output.eventList[0].include);
  EXPECT_EQ(output.eventList[0].order, 9999);
  fx.closeAll(window);
}

TEST(MainWindowPalette, EveryLibraryShowsItsOwnIconInThePaletteAndTheModelTree) {
  Fixture fx;
  // A distinct application icon, so that the fallback for a library with no picture can be told
  // apart from the real icons.
  QApplication::setWindowIcon(qApp->style()->standardIcon(QStyle::SP_MessageBoxQuestion));
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  TComponentPalette& palette = *window.componentPalette();
  ASSERT_EQ(fx.hints(palette, "Standard"), (QStringList{"Output", "Manager", "Bare"}));

  const QImage output = imageOf(fx.buttonOf(palette, "Standard", "Output")->icon());
  const QImage manager = imageOf(fx.buttonOf(palette, "Standard", "Manager")->icon());
  const QImage bare = imageOf(fx.buttonOf(palette, "Standard", "Bare")->icon());
  const QImage weather = imageOf(fx.buttonOf(palette, "Farm", "Weather")->icon());
  const QImage application = imageOf(QApplication::windowIcon());
  // The registered icon file, the icon shipped beside a library registered without one, and
  // the application's icon for a library that has none.
  EXPECT_EQ(output, imageOf(QIcon(QString::fromStdString(kBin + "/icons/output.png"))));
  EXPECT_EQ(manager, imageOf(QIcon(QString::fromStdString(kBin + "/icons/manager.png"))));
  EXPECT_EQ(bare, application);
  // The pictures differ from each other, so the equalities above cannot pass by accident.
  for (const QImage* other : {&manager, &bare, &weather}) EXPECT_NE(output, *other);
  EXPECT_NE(manager, weather);
  // The map's keys are lower-cased library paths, plus "system"; its values are indices into
  // images() held as text, so "system" stands for image 0.
  EXPECT_EQ(palette.iconMap().at("system"), "0");
  const std::string outputImage = palette.iconMap().at(asciiLowerCase(kBin + "/output.so"));
  EXPECT_EQ(imageOf(palette.images().value(std::stoi(outputImage))), output);

  // A document's tree: the root has the simulation's image, each component its library's
  // (the tree lists neither the time server nor the sequencer).
  std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
  // The test document names its files under the @DIR@/ placeholder, so they land in this test's
  // folder.
  text = std::regex_replace(text, std::regex("@DIR@/"), fx.dir);
  std::ofstream(fx.dir + "run.vds", std::ios::binary) << text;
  TSimForm* form = window.Open(QString::fromStdString(fx.dir + "run.vds"));
  ASSERT_NE(form, nullptr) << fx.said.join("|").toStdString();
  QTreeWidget* tree = form->modelTree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  // The root shows image 0, the entry the icon map keeps under "system".
  EXPECT_EQ(imageOf(root->icon(0)), imageOf(palette.images().value(0)));
  std::map<std::string, QImage> byName;
  for (int i = 0; i < root->childCount(); ++i)
    byName[root->child(i)->text(0).toStdString()] = imageOf(root->child(i)->icon(0));
  // On failure, the lambda lists the names the tree did show.
  ASSERT_EQ(byName.size(), 2u) << [&] {
    std::string names;
    for (const auto& [n, i] : byName) names += n + " ";
    return names;
  }();
  EXPECT_EQ(byName["out1"], output);
  EXPECT_EQ(byName["out2"], output);
  EXPECT_NE(imageOf(root->icon(0)), output);
  // A component dropped from the palette comes in with its library's icon.
  QTreeWidgetItem* added = form->addPaletteComponent(root, "Standard", "Manager");
  ASSERT_NE(added, nullptr) << fx.said.join("|").toStdString();
  // Lets the queued updates of the tree run before the new item's icon is read.
  QApplication::processEvents();
  EXPECT_EQ(imageOf(added->icon(0)), manager);
  // The script page's Variables and Events trees show the same icons after the type icons.
  auto* script = qobject_cast<TSimScriptPage*>(form->page("managerTab"));
  ASSERT_NE(script, nullptr);
  // Each tree is refreshed before it is searched. The iterator walks every level, so out1 is found
  // at whatever depth the tree places it.
  for (QTreeWidget* side : {script->tvVariables(), script->tvEvents()}) {
    if (side == script->tvVariables())
      script->refreshVariablesTree();
    else
      script->refreshEventsTree();
    QTreeWidgetItem* top = nullptr;
    for (QTreeWidgetItemIterator it(side); *it; ++it)
      if ((*it)->text(0) == "out1") top = *it;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(imageOf(top->icon(0)), output);
  }
  // A changed icon reaches the open window's tree.
  window.setDialogRunner([&](QDialog& d) {
    auto* icon = qobject_cast<TformModIcon*>(&d);
    if (!icon) return false;
    icon->pathEdit()->setText(QString::fromStdString(kBin + "/icons/paddock.png"));
    icon->setIconIndex(0);
    return true;
  });
  // The pop-up is built for the Output button, and its Change icon action is triggered directly,
  // without showing it.
  palette.libraryMenu(fx.buttonOf(palette, "Standard", "Output"))
      ->findChild<QAction*>("miChangeIcon")
      ->trigger();
  const QImage paddock = imageOf(QIcon(QString::fromStdString(kBin + "/icons/paddock.png")));
  EXPECT_EQ(imageOf(fx.buttonOf(palette, "Standard", "Output")->icon()), paddock);
  // The add above built the tree again: its earlier items are gone.
  QTreeWidgetItem* out1 = nullptr;
  // The root is read again, because the old pointer belonged to the tree before it was rebuilt.
  root = tree->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->text(0) == "out1") out1 = root->child(i);
  ASSERT_NE(out1, nullptr);
  EXPECT_EQ(imageOf(out1->icon(0)), paddock);
  TModelInfo info;
  fx.registry.getModelInfo("Standard", "Output", info);
  // The registry stores the new path, and the index set in the dialog is kept after "::".
  EXPECT_EQ(info.IconLoc, kBin + "/icons/paddock.png::0");
  fx.closeAll(window);
}

TEST(MainWindowPalette, TheRepositoryShowsAComponentWithItsLibrarysIcon) {
  Fixture fx;
  // The tests work on copies of the repositories in their own folder, so the data files stay
  // untouched.
  fs::copy_file(std::string(VDN_TEST_DATA) + "/reposwin/std.vdr", fx.dir + "std.vdr");
  fs::copy_file(std::string(VDN_TEST_DATA) + "/reposwin/custom.vdr", fx.dir + "custom.vdr");
  fx.session.setStdReposFilename(fx.dir + "std.vdr");
  fx.session.setCustomReposFilename(fx.dir + "custom.vdr");
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  window.show();
  // Shows the repository panel; the panel is then found among the window's children.
  window.command("tbtnRepository")->trigger();
  auto* repository = window.findChild<TVRepository*>();
  ASSERT_NE(repository, nullptr);
  QAbstractItemModel* model = repository->tree()->model();
  // A std::function, so that the lambda can call itself. The search is depth first in row order
  // and returns the first match, or an invalid index when nothing matches.
  const std::function<QModelIndex(const QModelIndex&, const QString&)> find =
      [&](const QModelIndex& parent, const QString& caption) -> QModelIndex {
    for (int r = 0; r < model->rowCount(parent); ++r) {
      const QModelIndex i = model->index(r, 0, parent);
      if (i.data().toString() == caption) return i;
      if (const QModelIndex below = find(i, caption); below.isValid()) return below;
    }
    return {};
  };
  // The repository names the component in lower case; its picture is that of the registered
  // Manager library.
  const QModelIndex manager = find({}, "manager");
  ASSERT_TRUE(manager.isValid());
  EXPECT_EQ(imageOf(manager.data(Qt::DecorationRole).value<QIcon>()),
            imageOf(QIcon(QString::fromStdString(kBin + "/icons/manager.png"))));
  // A folder keeps the window's own picture.
  const QModelIndex folder = find({}, "Components");
  ASSERT_TRUE(folder.isValid());
  EXPECT_NE(imageOf(folder.data(Qt::DecorationRole).value<QIcon>()),
            imageOf(QIcon(QString::fromStdString(kBin + "/icons/manager.png"))));
  window.close();
}

TEST(MainWindowPalette, TheLibraryPopupAndItsCommands) {
  Fixture fx;
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  window.show();
  TComponentPalette& palette = *window.componentPalette();
  palette.setCurrentIndex(fx.tabOf(palette, "Standard"));

  // A right click on a button opens the pop-up.
  QToolButton* output = fx.buttonOf(palette, "Standard", "Output");
  // The click is placed inside the button, and its global position is mapped from the same point.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(4, 4),
                          output->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(output, &click);
  QMenu* menu = palette.findChild<QMenu*>("mnuLibrary");
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(menu->isVisible());
  // Hidden at once, so the actions triggered later do not run against a visible pop-up.
  menu->hide();
  QStringList entries;
  for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(entries, (QStringList{"Info", "Sequence", "Change icon", "Help", "-", "Remove",
                                  "Move to", "-", "Install model...", "View models..."}));
  // "Move to": a new palette, then every palette but the button's own.
  QStringList moves;
  for (QAction* a : palette.moveMenu()->actions())
    moves << a->text() + (a->isEnabled() ? "" : " (off)");
  // With Output as the pop-up's button, its own palette is listed but switched off.
  EXPECT_EQ(moves, (QStringList{"New Palette", "Farm", "Standard (off)"}));

  // Rebuilds the pop-up for the given button, then triggers one of its actions, found by object
  // name.
  const auto run = [&](const QString& button, const QString& tab, const char* action) {
    palette.libraryMenu(fx.buttonOf(palette, tab, button))->findChild<QAction*>(action)->trigger();
  };

  // Info: the viewer, captioned with the library, holding the library's own description.
  // Its "File Date :" is the library file's date, though the entry carries none.
  QString infoTitle, infoPath, infoDate;
  std::string description;
  // Records the info viewer's caption, date and description, and accepts every dialog.
  window.setDialogRunner([&](QDialog& d) {
    if (auto* info = qobject_cast<TdlgInfo*>(&d)) {
      infoTitle = info->windowTitle();
      infoDate = info->fileDate();
      description = info->description();
    }
    return true;
  });
  run("Output", "Standard", "miInfo");
  EXPECT_EQ(infoTitle, "Info - Output");
  // The expected text comes from the library file's age, formatted by the same helpers; the entry
  // itself holds no date.
  const std::string fileDate = dosDateTimeText(standardFileAge(kBin + "/output.so"));
  ASSERT_FALSE(fileDate.empty());
  EXPECT_EQ(infoDate.toStdString(), fileDate);
  EXPECT_NE(description.find("describecomp"), std::string::npos) << description;
  EXPECT_NE(description.find("dbname"), std::string::npos);

  // Help of a library without pages.
  run("Output", "Standard", "miHelp");
  // value(0) gives an empty string when nothing was said, so a missing message fails the
  // comparison instead of indexing past the end.
  EXPECT_EQ(fx.said.value(0), "Help file cannot be found!");
  fx.said.clear();

  // Remove: No keeps it, Yes takes the button and the registry entry away.
  fx.answer = false;
  run("Bare", "Standard", "miRemove");
  ASSERT_EQ(fx.asked.size(), 1);
  // The question splits its two sentences with a carriage return.
  EXPECT_EQ(fx.asked[0],
            "Remove Bare from the model registry.\rThis will not delete files from "
            "your drive");
  EXPECT_EQ(fx.names("Standard"), (std::vector<std::string>{"Output", "Manager", "Bare"}));
  fx.answer = true;
  run("Bare", "Standard", "miRemove");
  EXPECT_EQ(fx.names("Standard"), (std::vector<std::string>{"Output", "Manager"}));
  EXPECT_EQ(fx.hints(palette, "Standard"), (QStringList{"Output", "Manager"}));
  EXPECT_EQ(palette.tabText(palette.currentIndex()), "Standard") << "the tab stays active";

  // A library an open simulation uses is not removed.
  std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
  text = std::regex_replace(text, std::regex("@DIR@/"), fx.dir);
  std::ofstream(fx.dir + "run.vds", std::ios::binary) << text;
  // The document uses Output, so Output now belongs to an open simulation.
  ASSERT_NE(window.Open(QString::fromStdString(fx.dir + "run.vds")), nullptr);
  fx.asked.clear();
  run("Output", "Standard", "miRemove");
  // The removal is refused before any question is asked.
  EXPECT_TRUE(fx.asked.isEmpty());
  EXPECT_EQ(fx.said.value(0), "Cannot delete Output. It is used in an open simulation!");
  EXPECT_EQ(fx.names("Standard"), (std::vector<std::string>{"Output", "Manager"}));

  // Move to an existing palette, and to a new one named in the palette dialog.
  palette.libraryMenu(fx.buttonOf(palette, "Standard", "Manager"));
  palette.moveMenu()->actions().at(1)->trigger();  // "Farm"
  // The moved library is placed after Farm's own Weather, and it leaves Standard.
  EXPECT_EQ(fx.names("Farm"), (std::vector<std::string>{"Weather", "Manager"}));
  EXPECT_EQ(fx.hints(palette, "Farm"), (QStringList{"Weather", "Manager"}));
  EXPECT_EQ(fx.names("Standard"), (std::vector<std::string>{"Output"}));
  QString paletteTitle;
  // The palette dialog gets "Mine" as the new palette's name and is accepted.
  window.setDialogRunner([&](QDialog& d) {
    auto* named = qobject_cast<TdlgPalette*>(&d);
    if (!named) return false;
    paletteTitle = named->windowTitle();
    named->nameEdit()->setText("Mine");
    return true;
  });
  palette.libraryMenu(fx.buttonOf(palette, "Farm", "Weather"));
  // The New Palette entry of Move to, found on the palette by its object name.
  palette.findChild<QAction*>("miNewPalette")->trigger();
  EXPECT_EQ(paletteTitle, "Move Weather to ...");
  EXPECT_EQ(fx.names("Mine"), (std::vector<std::string>{"Weather"}));
  EXPECT_EQ(fx.hints(palette, "Mine"), (QStringList{"Weather"}));
  fx.closeAll(window);
}

// "Install model..." and "View models..." of the pop-up, on a library or beside the buttons, do
// what Model > Install Model and Model > View Models do: on the palette shown.
TEST(MainWindowPalette, ThePopupInstallsAndListsModelsAsTheModelMenuDoes) {
  Fixture fx;
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  // Wide enough that Farm's toolbar keeps empty room to the right of its one button.
  window.resize(900, 600);
  window.show();
  TComponentPalette& palette = *window.componentPalette();
  const int farm = fx.tabOf(palette, "Farm");
  palette.setCurrentIndex(farm);
  QStringList installTabs;
  // Records which palette each install dialog offers; returning false cancels it, so nothing is
  // installed.
  window.setDialogRunner([&](QDialog& d) {
    if (auto* install = qobject_cast<TfrmNewModel*>(&d))
      installTabs << install->tabBox()->currentText();
    return false;  // cancelled: nothing is installed
  });
  const auto registered = fx.registry.getAllModels().size();
  window.command("InstallModel1")->trigger();
  palette.libraryMenu(fx.buttonOf(palette, "Farm", "Weather"))
      ->findChild<QAction*>("miInstallModel")
      ->trigger();
  // Beside the buttons the library's own commands are off; the palette's work.
  QMenu* beside = palette.libraryMenu(nullptr);
  for (const char* name : {"miInfo", "miSequence", "miChangeIcon", "miHelp", "miRemove"})
    EXPECT_FALSE(beside->findChild<QAction*>(name)->isEnabled()) << name;
  EXPECT_FALSE(palette.moveMenu()->menuAction()->isEnabled());
  for (const char* name : {"miInstallModel", "miViewModels"})
    EXPECT_TRUE(beside->findChild<QAction*>(name)->isEnabled()) << name;
  beside->findChild<QAction*>("miInstallModel")->trigger();
  // Three installs were tried: from the menu, from the button's pop-up and from the pop-up beside
  // the buttons. Each one offered Farm.
  EXPECT_EQ(installTabs, (QStringList{"Farm", "Farm", "Farm"}));
  EXPECT_EQ(fx.registry.getAllModels().size(), registered);

  // A right click beside the buttons opens the pop-up there; on a button the library's.
  auto* bar = qobject_cast<QToolBar*>(palette.widget(farm));
  ASSERT_NE(bar, nullptr);
  // A point 3 pixels inside the toolbar's right edge, at half its height, checked to be on no
  // button.
  const QPoint empty(bar->width() - 3, bar->height() / 2);
  ASSERT_EQ(qobject_cast<QToolButton*>(bar->childAt(empty)), nullptr);
  QContextMenuEvent click(QContextMenuEvent::Mouse, empty, bar->mapToGlobal(empty));
  QApplication::sendEvent(bar, &click);
  QMenu* menu = palette.findChild<QMenu*>("mnuLibrary");
  EXPECT_TRUE(menu->isVisible());
  EXPECT_FALSE(menu->findChild<QAction*>("miInfo")->isEnabled());
  menu->hide();

  // View models: the models window on the palette shown, from the menu and from the pop-up.
  const auto modelsWindows = [&] {
    QList<TVModRegistry*> out;
    for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
      if (auto* m = qobject_cast<TVModRegistry*>(w)) out << m;
    return out;
  };
  window.command("viewModMnuItem")->trigger();
  palette.libraryMenu(fx.buttonOf(palette, "Farm", "Weather"))
      ->findChild<QAction*>("miViewModels")
      ->trigger();
  const QList<TVModRegistry*> shown = modelsWindows();
  // The menu command and the pop-up each opened a window of their own.
  ASSERT_EQ(shown.size(), 2);
  for (TVModRegistry* m : shown) {
    EXPECT_EQ(m->tabs()->tabText(m->tabs()->currentIndex()), "Farm");
    ASSERT_EQ(m->grid()->rowCount(), 1);
    EXPECT_EQ(m->grid()->item(0, 0)->text(), "Weather");
  }
  // The window opened last is the active one.
  EXPECT_EQ(window.mdiArea()->currentSubWindow(), shown.back());
  fx.closeAll(window);
}

// File > Print prints the models window when it is the active child; at the size it opens
// with, its Date column shows whole dates.
TEST(MainWindowPalette, TheModelsWindowPrintsItsRowsAndShowsWholeDates) {
  Fixture fx;
  {
    // A fourth Standard entry that carries an author, a version and a date.
    TModelInfo dated;
    dated.Palette = "Standard";
    dated.Name = "Pasture";
    dated.Path = fx.dir + "pasture.so";
    dated.Author = "A. Grower";
    dated.Version = "2.1";
    // 7 March 2024 14:05 as a DOS date-time.
    dated.Date = ((2024 - 1980) << 25) | (3 << 21) | (7 << 16) | (14 << 11) | (5 << 5);
    dated.Index = ++fx.added["Standard"];
    fx.registry.registerModel(dated);
  }
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  window.resize(1000, 700);
  window.show();
  TComponentPalette& palette = *window.componentPalette();
  palette.setCurrentIndex(fx.tabOf(palette, "Standard"));
  const std::string pdf = fx.dir + "models.pdf";
  int dialogs = 0;
  // Counts the print dialogs and, in place of asking, sends the printout to a PDF in the test's
  // folder; returning true accepts it.
  window.setPrintDialog([&](QPrinter& printer) {
    ++dialogs;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  // Print stays off while no models window is active.
  EXPECT_FALSE(window.command("Print1")->isEnabled());
  window.command("viewModMnuItem")->trigger();
  auto* models = qobject_cast<TVModRegistry*>(window.mdiArea()->currentSubWindow());
  ASSERT_NE(models, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(models));
  // Recomputes which commands are on, now that the models window is shown and active.
  window.updateMenus();
  ASSERT_TRUE(window.command("Print1")->isEnabled());

  QTableWidget* grid = models->grid();
  // Standard holds Output, Manager, Bare and Pasture; Farm's Weather is not listed.
  ASSERT_EQ(grid->rowCount(), 4);
  int datedRow = -1;
  for (int r = 0; r < grid->rowCount(); ++r)
    if (grid->item(r, 0)->text() == "Pasture") datedRow = r;
  ASSERT_GE(datedRow, 0);
  EXPECT_EQ(grid->item(datedRow, 2)->text(), "07/03/2024 14:05");
  // Whole: the column is as wide as the view needs for its texts, and the window opens wide
  // enough for every column (the main window has the room).
  EXPECT_GE(grid->columnWidth(2), static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(2));
  const int last = grid->columnCount() - 1;
  // The last column ends inside the visible area, so the window opened wide enough for every
  // column.
  EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last),
            grid->viewport()->width());
  // The palettes' tabs show above the grid.
  EXPECT_GT(models->tabs()->height(), 0);
  EXPECT_EQ(models->tabs()->tabText(models->tabs()->currentIndex()), "Standard");

  window.command("Print1")->trigger();
  EXPECT_EQ(dialogs, 1);
  ASSERT_TRUE(fs::exists(pdf));
  const std::string txt = fx.dir + "models.txt";
  // Needs the pdftotext tool. With -layout, each row stays on one line of text. The paths are
  // quoted for the shell.
  ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
  // Letters printed joined in a ligature ("fi", as in a folder's name) read as letters.
  const std::string text = QString::fromStdString(readText(txt))
                               .normalized(QString::NormalizationForm_KC)
                               .toStdString();
  for (const std::string& shown :
       {std::string("Installed models for Standard"), std::string("Output"), std::string("Manager"),
        std::string("Bare"), std::string("Pasture"), std::string("07/03/2024 14:05"),
        std::string("A. Grower"), kBin + "/output.so", fx.dir + "pasture.so"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
  // Only the shown palette is printed.
  EXPECT_EQ(text.find("Weather"), std::string::npos) << "another palette's library";
  fx.closeAll(window);
}

TEST(MainWindowPalette, AButtonDroppedOnAnotherTakesItsPlace) {
  Fixture fx;
  // Standard now holds four buttons, Fourth at index 4.
  fx.add("Standard", "Fourth", fx.dir + "fourth.so", "");
  TMainForm window(fx.session, fx.registry, QStringList{});
  fx.wire(window);
  TComponentPalette& palette = *window.componentPalette();
  // Each case drops one button onto another. The cases run one after another, each on the order
  // the previous one left, so the expected order is the whole palette after that drop.
  struct Case {
    const char *dragged, *target;
    QStringList order;
  };
  // Traced from Output, Manager, Bare, Fourth: Fourth onto Output goes first. Fourth onto Bare
  // then moves it back to the end, into Bare's old place. Output onto Manager then swaps those
  // two.
  const Case cases[] = {
      {"Fourth", "Output", {"Fourth", "Output", "Manager", "Bare"}},
      {"Fourth", "Bare", {"Output", "Manager", "Bare", "Fourth"}},
      {"Output", "Manager", {"Manager", "Output", "Bare", "Fourth"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(palette.moveButton(fx.buttonOf(palette, "Standard", c.dragged),
                                   fx.buttonOf(palette, "Standard", c.target)))
        << c.dragged;
    // The palette's buttons and the registry's stored order both change.
    EXPECT_EQ(fx.hints(palette, "Standard"), c.order) << c.dragged << " onto " << c.target;
    QStringList stored;
    for (const std::string& n : fx.names("Standard")) stored << QString::fromStdString(n);
    EXPECT_EQ(stored, c.order);
  }
  // A button of another palette is no target.
  EXPECT_FALSE(palette.moveButton(fx.buttonOf(palette, "Farm", "Weather"),
                                  fx.buttonOf(palette, "Standard", "Output")));
  fx.closeAll(window);
}

TEST(MainWindowPalette, ARestartRestoresThePlacementAndTheRepositoryPanel) {
  Fixture fx;
  {
    TMainForm window(fx.session, fx.registry, QStringList{});
    fx.wire(window);
    window.show();
    // Placed after show, so the placement saved on close is the one given here.
    window.resize(520, 410);
    window.move(37, 29);
    QApplication::processEvents();
    window.command("tbtnRepository")->trigger();
    auto* splitter = window.findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    // The second pane is the repository panel; its height is what the session keeps.
    splitter->setSizes({200, 120});
    window.close();
  }
  EXPECT_GT(fx.session.ReposWinHeight(), 0);
  const int panel = fx.session.ReposWinHeight();
  TMainForm again(fx.session, fx.registry, QStringList{});
  fx.wire(again);
  // Size and position are restored at construction, before the window is shown.
  EXPECT_EQ(again.size(), QSize(520, 410));
  EXPECT_EQ(again.pos(), QPoint(37, 29));
  again.show();
  QApplication::processEvents();
  EXPECT_TRUE(again.command("tbtnRepository")->isChecked());
  const QList<int> sizes = again.findChild<QSplitter*>()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  // The restored panel may differ from the stored height by up to 8 pixels.
  EXPECT_NEAR(sizes[1], panel, 8);
  // Collapsed at the end, collapsed at the next start.
  again.command("tbtnRepository")->trigger();
  again.close();
  EXPECT_EQ(fx.session.ReposWinHeight(), 0);
  TMainForm third(fx.session, fx.registry, QStringList{});
  third.show();
  EXPECT_FALSE(third.command("tbtnRepository")->isChecked());
  third.close();
}

}  // namespace
}  // namespace vdn
