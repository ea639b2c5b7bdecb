/*
 * Drives the real main window, TMainForm, against a registry and session kept in private temporary
 * folders. The tests cover how the palette is built from the registry, command enabling, icons,
 * help, opening, saving and reopening documents, and the start-up library check, plus the registry
 * housekeeping and example-file copy run at start-up. The Program fixture silences messages and
 * points models at the build folder before the window exists, and it answers close questions so
 * windows can go when it is torn down. The last tests fork and exec the built program with a fresh
 * HOME, wait until it sits idle, then send SIGTERM as a logout would and check its exit code and
 * the files it left.
 */
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "gui/simform.h"

#include "core/modelreg.h"
#include "gui/nvsession.h"
#include "gui/startup.h"
#include "gui/vabout.h"
#include "core/os/registry/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include <filesystem>
#include <fstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Removal uses an error code, so the destructor never throws even if the folder is already gone.
struct TempFolder {
  fs::path path;
  TempFolder() : path(makePrivateTempSubfolder("main")) {}
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The library's path is made from its name under /opt/lib. Nothing here creates that file.
void registerLibrary(TModelRegistry& reg, const std::string& palette, const std::string& name) {
  TModelInfo info;
  info.Palette = palette;
  info.Name = name;
  info.Path = "/opt/lib/" + name + ".so";
  reg.registerModel(info);
}

TEST(MainWindow, PaletteFollowsTheRegistryAndTheLastTabUsed) {
  TempFolder tmp;
  // The user store lives in the temporary folder, and no machine store is given.
  TModelRegistry reg(kProductKey, nullptr, (tmp.path / "user.xml").string());
  registerLibrary(reg, "Standard", "clock");
  registerLibrary(reg, "Standard", "output");
  registerLibrary(reg, "Farm", "paddock");
  registerLibrary(reg, "Mine", "own");
  TNVSession session("verdane.ini", (tmp.path / "work").string());
  session.setLastUsedTab(7);
  // The window is given a relative "doc.sdml" on its command line. openCommand reports it resolved
  // against the current folder.
  TMainForm window(session, reg, {"doc.sdml"});
  EXPECT_EQ(window.windowTitle(), "Halvo Verdane");
  EXPECT_EQ(window.openCommand(), QDir::current().absoluteFilePath("doc.sdml"));
  QTabWidget* palette = window.palette();
  ASSERT_EQ(palette->count(), 3);
  std::vector<std::string> tabs;
  for (int i = 0; i < palette->count(); ++i) tabs.push_back(palette->tabText(i).toStdString());
  const std::vector<std::string> palettes = reg.getAllPalettes();
  // Tabs follow the registry's palette order, whatever it is, rather than a fixed list.
  EXPECT_EQ(tabs, palettes);
  // Seven is beyond the three tabs: the last one shows.
  EXPECT_EQ(palette->currentIndex(), 2);
  // The Standard tab is looked up by name, so the test does not depend on its position.
  const int standard =
      static_cast<int>(std::find(tabs.begin(), tabs.end(), "Standard") - tabs.begin());
  auto* bar = qobject_cast<QToolBar*>(palette->widget(standard));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->actions()[0]->toolTip(), "clock");
  EXPECT_EQ(bar->actions()[1]->toolTip(), "output");

  QString said;
  // Messages are captured in `said` instead of being shown in boxes.
  window.setMessage([&](const QString& s) { said = s; });
  // Import: a cancelled dialog does nothing, a script that is not there is named, and a file
  // that is no farm-system library is refused and leaves no window behind.
  QString chosen;
  // The chooser returns `chosen`, and an empty string stands for a cancelled dialog.
  window.setImportChooser([&](const QString&, const QString&) { return chosen; });
  window.command("Import1")->trigger();
  EXPECT_TRUE(said.isEmpty()) << said.toStdString();
  const std::string dir = tmp.path.string();
  chosen = QString::fromStdString(dir + "/run.sdml");
  window.command("Import1")->trigger();
  // Only the start is compared, since the reason follows the path.
  EXPECT_TRUE(said.startsWith("Cannot open file\r\n" + chosen)) << said.toStdString();
  said.clear();
  const std::string notLibrary = dir + "/farm.sffl";
  std::ofstream(notLibrary) << "not a library";
  chosen = QString::fromStdString(notLibrary);
  // The window count is taken before the import, so it can be checked that no window is left over.
  const auto windows = window.mdiArea()->subWindowList().size();
  window.command("Import1")->trigger();
  EXPECT_FALSE(said.isEmpty());
  // Windows deleted with deleteLater are only destroyed here, so the count below reflects them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window.mdiArea()->subWindowList().size(), windows);
  // Each of these names must resolve through command().
  for (const char* name :
       {"New1", "Save1", "Import1", "Exit1", "InstallModel1", "viewModMnuItem", "miRun", "Options1",
        "Tile1", "About1", "btnNew", "btChart", "tbtnRepository", "ToolButton7"})
    EXPECT_NE(window.command(name), nullptr) << name;
  EXPECT_FALSE(window.command("miRun")->isEnabled());

  // Closing the window stores the chosen palette index and the repository height in the session.
  palette->setCurrentIndex(1);
  window.close();
  EXPECT_EQ(session.LastUsedTab(), 1);
  EXPECT_EQ(session.ReposWinHeight(), 0);  // the panel stayed collapsed
}

// Machine libraries are copied only when the user has none. String and integer values carry over,
// while a binary value is skipped with a warning naming its type.
TEST(MainWindow, MachineSettingsAreCopiedOnlyToAUserWithoutLibraries) {
  TempFolder tmp;
  TRegistry machine((tmp.path / "machine.xml").string());
  machine.openKey("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\clock", true);
  machine.writeString("Path", "/opt/verdane/Horolan.so");
  machine.writeInteger("Index", 1);
  machine.writeBinaryData("Blob", {1, 2, 3});
  machine.closeKey();

  TRegistry user((tmp.path / "user.xml").string());
  std::vector<std::string> warnings;
  registryHousekeeping(user, &machine, [&](const std::string& w) { warnings.push_back(w); });
  ASSERT_TRUE(user.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\clock"));
  EXPECT_EQ(user.readString("Path"), "/opt/verdane/Horolan.so");
  EXPECT_EQ(user.readInteger("Index"), 1);
  EXPECT_FALSE(user.valueExists("Blob"));
  user.closeKey();
  // Exactly one warning, for the binary value.
  EXPECT_EQ(warnings, std::vector<std::string>{"Unhandled key type 'rdBinary' in copyKey()"});

  // A user who has libraries keeps them as they are.
  user.openKey("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\clock", false);
  user.writeString("Path", "/home/me/clock.so");
  user.closeKey();
  // Now that the user has a library, the second run copies nothing and adds no warning, so the
  // count stays at 1.
  registryHousekeeping(user, &machine, [&](const std::string& w) { warnings.push_back(w); });
  user.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\clock");
  EXPECT_EQ(user.readString("Path"), "/home/me/clock.so");
  user.closeKey();
  EXPECT_EQ(warnings.size(), 1u);
}

// The Cropwell2 key is moved under Verdane and deleted only while Verdane has no Settings key.
// When both exist, both are left as they are.
TEST(MainWindow, TheEarlierProductsKeyMovesOnlyWhenTheProductHasNone) {
  TempFolder tmp;
  TRegistry user((tmp.path / "user.xml").string());
  user.openKey("\\SOFTWARE\\Halvo\\Cropwell2\\Settings", true);
  user.writeString("x", "old");
  user.closeKey();
  registryHousekeeping(user, nullptr, [](const std::string&) {});
  EXPECT_FALSE(user.keyExists("\\SOFTWARE\\Halvo\\Cropwell2\\"));
  ASSERT_TRUE(user.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\Settings"));
  EXPECT_EQ(user.readString("x"), "old");
  user.closeKey();
  // With both present, both stay.
  user.openKey("\\SOFTWARE\\Halvo\\Cropwell2\\Settings", true);
  user.writeString("x", "again");
  user.closeKey();
  registryHousekeeping(user, nullptr, [](const std::string&) {});
  EXPECT_TRUE(user.keyExists("\\SOFTWARE\\Halvo\\Cropwell2\\"));
  user.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\Settings");
  // Verdane keeps "old", so the second Cropwell2 value was not copied over it.
  EXPECT_EQ(user.readString("x"), "old");
  user.closeKey();
}

// copyExampleFile copies Example.vds into the work folder and puts it at the front of the history.
// It returns false when the copy already exists or the source folder has no example.
TEST(MainWindow, TheExampleIsCopiedOnceIntoTheWorkingFolder) {
  TempFolder tmp;
  fs::create_directories(tmp.path / "bin");
  std::ofstream(tmp.path / "bin" / "Example.vds") << "<simulation/>";
  TNVSession session("verdane.ini", (tmp.path / "work").string());
  EXPECT_TRUE(copyExampleFile((tmp.path / "bin").string(), session));
  EXPECT_TRUE(fs::exists(tmp.path / "work" / "Example.vds"));
  ASSERT_FALSE(session.GetHistoryList().empty());
  EXPECT_EQ(fs::path(session.GetHistoryList().front()).filename(), "Example.vds");
  EXPECT_FALSE(copyExampleFile((tmp.path / "bin").string(), session));
  TNVSession other("verdane.ini", (tmp.path / "work2").string());
  // A fresh work folder with a source folder that has no example still fails.
  EXPECT_FALSE(copyExampleFile((tmp.path / "nothing").string(), other));
  // A read-only program folder: the user's copy is writable all the same.
  fs::permissions(tmp.path / "bin" / "Example.vds",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TNVSession third("verdane.ini", (tmp.path / "work3").string());
  EXPECT_TRUE(copyExampleFile((tmp.path / "bin").string(), third));
  const fs::path copied = tmp.path / "work3" / "Example.vds";
  EXPECT_NE(fs::status(copied).permissions() & fs::perms::owner_write, fs::perms::none);
  // Opening for append proves the copy is writable without changing its contents.
  EXPECT_TRUE(std::ofstream(copied, std::ios::app).good()) << "the copy opens for writing";
  // startTabIndex clamps a saved index to the last tab, keeps one in range and gives -1 when there
  // are no tabs. For example, 7 with 3 tabs gives 2.
  EXPECT_EQ(startTabIndex(7, 3), 2);
  EXPECT_EQ(startTabIndex(1, 3), 1);
  EXPECT_EQ(startTabIndex(0, 0), -1);
}

// Reads the whole file byte for byte. A missing file gives an empty string.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A copy of the one-run document in `dir`, as `file`.
std::string singleDocument(const std::string& dir, const std::string& file) {
  // The template's "@DIR@/" markers become `dir`, which ends with a separator, so the paths inside
  // the document point into that folder.
  std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
  text = std::regex_replace(text, std::regex("@DIR@/"), dir);
  std::ofstream(dir + file, std::ios::binary) << text;
  return dir + file;
}

// Members are initialized in declaration order, so `dir` exists before the registry and the
// session use it.
struct Program {
  std::string dir = makePrivateTempSubfolder("mainwin");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList said;
  std::unique_ptr<TMainForm> window;
  Program() {
    setMessageSink([](TMessageKind, const std::string&) {});
    // Models load from the build's binary folder for as long as the fixture lives.
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    // New simulations get no manager or output component unless a test asks for them.
    session.setAddManager(false);
    session.setAddOutput(false);
    window = std::make_unique<TMainForm>(session, registry, QStringList{});
    window->setMessage([this](const QString& s) { said << s; });
    window->show();
  }
  // Every child is deleted when closed, and simulation windows are answered with a fixed value, so
  // no question waits during teardown.
  ~Program() {
    for (QMdiSubWindow* w : window->mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
    // The window goes first, while the library folder and message sink it may still use are set.
    // They are cleared after it.
    window.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
  }
};

// The library whose file is gone should be uninstalled on a Yes. The library whose file is newer
// than its registered date is asked about and kept on a No.
TEST(MainWindow, TheStartUpCheckAsksAboutMissingAndChangedLibraries) {
  const std::string dir = makePrivateTempSubfolder("palettecheck");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  // One library that is gone, one whose file is newer than its registered date.
  const std::string present = dir + "pasture.so";
  std::ofstream(present) << "library";
  for (const auto& [name, path] : {std::pair<std::string, std::string>{"Gone", dir + "gone.so"},
                                   {"Pasture", present}}) {
    TModelInfo info;
    info.Palette = "Standard";
    info.Name = name;
    info.Path = path;
    // The packed date is ((1990 - 1980) << 9) | (1 << 5) | 1 = 5120 + 32 + 1 = 5153, moved into
    // the high 16 bits. A file written now is newer than that.
    info.Date = (((1990 - 1980) << 9 | 1 << 5 | 1) << 16);  // 1 Jan 1990, as the file's age
    info.DateValid = true;
    registry.registerModel(info);
  }
  TMainForm window(session, registry, QStringList{});
  QStringList asked, said;
  window.setMessage([&](const QString& s) { said << s; });
  // The asker replaces the dialog. It answers Yes only to the missing-library question.
  window.setModelAsker([&](const std::string& message, TModelQuestion) {
    asked << QString::fromStdString(message);
    // Uninstall the missing one; leave the changed one as it is registered.
    return message.find("could not be located") != std::string::npos ? TModelAnswer::Yes
                                                                      : TModelAnswer::No;
  });
  // The check is run directly, not left to start-up.
  window.checkPaletteLibraries();
  EXPECT_TRUE(said.isEmpty()) << said.join("|").toStdString();
  ASSERT_EQ(asked.size(), 2) << asked.join("|").toStdString();
  EXPECT_TRUE(asked.contains(
      "The DLL for the \"Gone\" component on the Standard palette could not be located.\n\n"
      "Do you wish do uninstall this component?"));
  bool changedAsked = false;
  for (const QString& q : asked)
    changedAsked = changedAsked || q.startsWith("The module DLL for the \"Pasture\" component on "
                                                "the Standard palette has changed.");
  EXPECT_TRUE(changedAsked) << asked.join("|").toStdString();
  // The palette shows what is left.
  QStringList buttons;
  // Buttons are collected from every toolbar under the palette tabs.
  for (QToolBar* bar : window.findChild<QTabWidget*>("tabPalette")->findChildren<QToolBar*>())
    for (QAction* a : bar->actions()) buttons << a->toolTip();
  EXPECT_TRUE(buttons.contains("Pasture")) << buttons.join(",").toStdString();
  EXPECT_FALSE(buttons.contains("Gone")) << buttons.join(",").toStdString();
  // Only Pasture is left registered on Standard.
  EXPECT_EQ(registry.getAllModels("Standard", false).size(), 1u);
}

TEST(MainWindowCommands, EnablingFollowsTheActiveChild) {
  Program p;
  TMainForm& w = *p.window;
  struct State {
    bool run, save, exportShown, viewSDML, initialise;
    QString runText;
  };
  // updateMenus runs before each reading, so the states reflect the current active child.
  const auto state = [&] {
    w.updateMenus();
    return State{w.command("miRun")->isEnabled(),       w.command("Save1")->isEnabled(),
                 w.command("miExport")->isVisible(),    w.command("ViewSDML1")->isEnabled(),
                 w.command("Initialise1")->isEnabled(), w.command("miRun")->text()};
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    State expected;
  } cases[] = {
      {"no child window", [] {}, {false, false, false, false, false, "&Run"}},
      {"a new simulation, its root selected",
       [&] {
         // With an output component added, the new simulation's root has a child for the next case
         // to select.
         p.session.setAddOutput(true);
         w.CreateNewSim();
       },
       {true, true, true, true, false, "&Run"}},
      {"a component selected",
       [&] {
         TSimForm* sim = w.activeSimForm();
         ASSERT_NE(sim, nullptr);
         QTreeWidgetItem* root = sim->modelTree()->topLevelItem(0);
         ASSERT_GT(root->childCount(), 0);
         sim->selectNode(root->child(0));
       },
       {true, true, true, true, true, "&Run"}},
      {"the models window",
       [&] { w.command("viewModMnuItem")->trigger(); },
       {false, false, false, false, false, "&Run"}},
  };
  for (const Case& c : cases) {
    c.make();
    const State s = state();
    EXPECT_EQ(s.run, c.expected.run) << c.what;
    EXPECT_EQ(s.save, c.expected.save) << c.what;
    EXPECT_EQ(s.exportShown, c.expected.exportShown) << c.what;
    EXPECT_EQ(s.viewSDML, c.expected.viewSDML) << c.what;
    EXPECT_EQ(s.initialise, c.expected.initialise) << c.what;
    EXPECT_EQ(s.runText, c.expected.runText) << c.what;
  }
  // The two windows are the simulation and the models window.
  ASSERT_EQ(w.mdiArea()->subWindowList().size(), 2);
  auto* first = qobject_cast<TSimForm*>(w.mdiArea()->subWindowList()[0]);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->caption(), "Untitled-1");
}

TEST(MainWindowCommands, ChildWindowsCarryTheProgramsIcon) {
  Program p;
  // Icons are compared as 16-by-16 ARGB32 images, that is, by their pixels.
  const auto image = [](const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  const QImage own = image(programIcon());
  ASSERT_FALSE(own.isNull());
  // The program icon must differ from the style's default, so the later equalities are not true by
  // accident.
  EXPECT_NE(own, image(qApp->style()->standardIcon(QStyle::SP_TitleBarMenuButton)));
  EXPECT_EQ(image(p.window->windowIcon()), own);
  TSimForm* sim = p.window->CreateNewSim();
  ASSERT_NE(sim, nullptr);
  EXPECT_EQ(image(sim->windowIcon()), own);
  p.window->command("viewModMnuItem")->trigger();
  for (QMdiSubWindow* w : p.window->mdiArea()->subWindowList())
    EXPECT_EQ(image(w->windowIcon()), own) << w->windowTitle().toStdString();
}

// Help > Contents on a desktop without a browser says so in a box, naming the page.
TEST(MainWindowCommands, HelpContentsWithoutABrowserSaysSo) {
  Program p;
  // Help pages are looked up under the build's help folder.
  setHelpFolder(QDir(VDN_BIN_DIR).filePath("help"));
  QStringList told, openedUrls;
  setHelpUnopenedHandler([&](const QString& path) { told << path; });
  // The opener records the local file it was given and returns false, as if no browser opened it.
  // The unopened handler then hears of the page.
  setHelpOpener([&](const QUrl& url) {
    openedUrls << url.toLocalFile();
    return false;
  });
  p.window->command("mnuHelpContents")->trigger();
  // The hooks are cleared before any assertion, so a failure leaves no global hook behind. The
  // help folder is cleared only after `page` is computed, because the path depends on it.
  setHelpOpener({});
  setHelpUnopenedHandler({});
  const QString page = helpPagePath(applicationHelpFile(), 0);
  setHelpFolder({});
  EXPECT_EQ(openedUrls, QStringList{page});
  // The box names the page with native separators.
  EXPECT_EQ(told, QStringList{QDir::toNativeSeparators(page)});
}

TEST(MainWindowCommands, OpeningAnOpenFileBringsItsWindowForward) {
  Program p;
  TMainForm& w = *p.window;
  const std::string doc = singleDocument(p.dir, "twice.vds");
  const std::string other = singleDocument(p.dir, "other.vds");
  w.openFile(QString::fromStdString(doc));
  w.openFile(QString::fromStdString(other));
  ASSERT_EQ(w.mdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(w.activeSimForm()->SaveFileName().toStdString(), other);
  // The same file again, named in another case of letters: no second window, no second entry.
  std::string upper = doc;
  // The last 9 characters are "twice.vds", and their first 5 letters become "TWICE".
  upper.replace(upper.size() - 9, 5, "TWICE");
  w.openFile(QString::fromStdString(doc));
  EXPECT_EQ(w.mdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(w.activeSimForm()->SaveFileName().toStdString(), doc);
  // Looking up the upper-case name finds the same form, so the lookup ignores letter case.
  EXPECT_EQ(w.GetSimForm(QString::fromStdString(upper)), w.activeSimForm());
  // Reopening the open document leaves the history as it was, with `other` still first.
  EXPECT_EQ(p.session.GetHistoryList(), (std::vector<std::string>{other, doc}));
  w.UpdateMenuHistory();
  ASSERT_NE(w.findChild<QAction*>("Reopen1"), nullptr);
  EXPECT_EQ(w.findChild<QAction*>("Reopen1")->text().toStdString(), "1 " + other);
}

// A document named on the command line from its own folder, opened and saved, is listed for
// Reopen by its whole path: started again from another folder, the program opens it from the list.
TEST(MainWindowCommands, ADocumentNamedFromItsFolderReopensFromAnother) {
  Program p;
  const std::string doc = singleDocument(p.dir, "named.vds");
  const std::filesystem::path started = std::filesystem::current_path();
  // Working from the document's folder makes the bare name "named.vds" resolvable.
  std::filesystem::current_path(p.dir);
  {
    // This second window shares the fixture's session and registry, so its saved history is
    // visible afterwards.
    TMainForm first(p.session, p.registry, QStringList{"named.vds"});
    first.setMessage([&](const QString& s) { p.said << s; });
    first.show();
    ASSERT_EQ(first.mdiArea()->subWindowList().size(), 1) << p.said.join("\n").toStdString();
    // Saved: the list then holds the name the document is saved by.
    first.command("Save1")->trigger();
    EXPECT_TRUE(p.said.isEmpty()) << p.said.join("\n").toStdString();
    // Its children are deleted with it when the scope ends.
    for (QMdiSubWindow* w : first.mdiArea()->subWindowList())
      w->setAttribute(Qt::WA_DeleteOnClose);
  }
  // The original folder is restored before the list is checked, so the reopen cannot rely on a
  // relative name.
  std::filesystem::current_path(started);
  // Whole, so found from anywhere (the folder as the system names it may differ in its links).
  const std::string listed = p.session.GetHistoryList().front();
  EXPECT_TRUE(std::filesystem::path(listed).is_absolute()) << listed;
  EXPECT_TRUE(std::filesystem::equivalent(listed, doc)) << listed;
  p.window->UpdateMenuHistory();
  QAction* reopen = p.window->findChild<QAction*>("Reopen1");
  ASSERT_NE(reopen, nullptr);
  // Reopening goes through the fixture's own main window.
  reopen->trigger();
  EXPECT_TRUE(p.said.isEmpty()) << p.said.join("\n").toStdString();
  ASSERT_NE(p.window->activeSimForm(), nullptr);
  const std::string opened = p.window->activeSimForm()->SaveFileName().toStdString();
  EXPECT_TRUE(std::filesystem::equivalent(opened, doc)) << opened;
}

TEST(MainWindowCommands, FilesThatCannotOpen) {
  Program p;
  TMainForm& w = *p.window;
  const std::string missing = p.dir + "missing.vds";
  w.openFile(QString::fromStdString(missing));
  ASSERT_EQ(p.said.size(), 1);
  // The message is the same text cannotOpenText builds.
  EXPECT_EQ(p.said[0].toStdString(),
            "Cannot open file\r\n" + missing + "\r\n\r\nFile does not exist");
  // Not a document: refused, its window closed, the history untouched, the file as it was.
  std::ofstream(p.dir + "plain.vds") << "plain text";
  w.openFile(QString::fromStdString(p.dir + "plain.vds"));
  // Processing events lets the refused document's window close before it is counted.
  QApplication::processEvents();
  ASSERT_EQ(p.said.size(), 2);
  EXPECT_EQ(p.said[1], "This file does not appear to be a Verdane file");
  EXPECT_TRUE(w.mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(p.session.GetHistoryList().empty());
  EXPECT_EQ(readText(p.dir + "plain.vds"), "plain text");
}

TEST(MainWindowCommands, SaveAddsTheFileToTheHistory) {
  Program p;
  TMainForm& w = *p.window;
  const std::string saves = p.dir + "saves/";
  fs::create_directories(saves);
  w.setSaveChooser(
      [&](const QString&, const QString&) { return QString::fromStdString(saves + "kept.vds"); });
  w.CreateNewSim();
  w.command("Save1")->trigger();
  // isXMLFile confirms what was written, not just that a file exists.
  EXPECT_TRUE(TSimForm::isXMLFile(QString::fromStdString(saves + "kept.vds")));
  ASSERT_FALSE(p.session.GetHistoryList().empty());
  EXPECT_EQ(p.session.GetHistoryList().front(), saves + "kept.vds");
  // The last save folder is stored without its trailing separator.
  EXPECT_EQ(p.session.getLastSavePath(), saves.substr(0, saves.size() - 1));
}

// Whether every thread of the process is asleep, and the processor ticks they have used; false
// when it cannot be read.
bool asleep(pid_t pid, long long& ticks) {
  ticks = 0;
  std::error_code ec;
  bool any = false;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(t.path() / "stat");
    std::string line;
    std::getline(in, line);
    // The name in brackets may hold blanks; the state and the counts follow its end.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(line.substr(close + 1));
    std::string state, skip;
    long long user = 0, system = 0;
    rest >> state;
    // After the state, ten fields are skipped to reach the user and system ticks.
    for (int i = 0; i < 10; ++i) rest >> skip;
    rest >> user >> system;
    if (!rest || state != "S") return false;
    ticks += user + system;
    any = true;
  }
  // A failed directory read sets `ec` and yields no threads, so both checks are needed.
  return any && !ec;
}

// The program itself with a fresh home folder; `asUser` runs in the child first. Once `ready`
// holds and the program waits for input (every thread asleep, no processor time used for a
// while), it is asked to end, as a logout would.
int runProgram(const std::string& home, const std::vector<std::string>& args,
               const std::function<bool()>& ready = {}, const std::function<void()>& asUser = {},
               const std::string& programDir = VDN_BIN_DIR) {
  const std::string program = programDir + "/verdane";
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The user switch runs in the child before the environment is set, so the new HOME applies to
    // the switched user.
    if (asUser) asUser();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Unsetting these makes the program derive its folders and registry from HOME alone.
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "VERDANE_REGISTRY_FILE"})
      ::unsetenv(v);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  int status = 0;
  // While the child is still running, `ended` returns -3, a value no other branch uses.
  const auto ended = [&] {
    return ::waitpid(pid, &status, WNOHANG) == pid ? (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                                                   : -3;
  };
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  auto quietSince = Clock::now();
  long long lastTicks = -1;
  for (;;) {
    if (const int rc = ended(); rc != -3) return rc;
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "the program was not waiting for input after two minutes";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ec;
    long long ticks = 0;
    // Until exec completes, the exe link names the test binary, so waiting starts only once it
    // names "verdane".
    const bool started = fs::read_symlink(exe, ec).filename() == "verdane";
    if (!started || !asleep(pid, ticks) || ticks != lastTicks || (ready && !ready())) {
      // Tick counts are compared from one poll to the next. -1 before exec never matches, so the
      // quiet timer restarts.
      lastTicks = started ? ticks : -1;
      quietSince = Clock::now();
      continue;
    }
    // The program counts as waiting only after 300 ms with all threads asleep, unchanged ticks and
    // `ready` holding.
    if (Clock::now() - quietSince >= std::chrono::milliseconds(300)) break;
  }
  ::kill(pid, SIGTERM);
  // The program gets up to a further 60 s to end after the request. Then it is killed and reaped.
  while (Clock::now() < deadline + std::chrono::seconds(60)) {
    if (const int rc = ended(); rc != -3) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -2;
}

// Whether the ini file of the work folder names this document in its history.
bool inHistory(const std::string& work, const std::string& doc) {
  std::ifstream in(work + "verdane.ini");
  std::stringstream text;
  text << in.rdbuf();
  // The newline after the path keeps a longer path with the same start from matching.
  return text.str().find("=" + doc + "\n") != std::string::npos;
}

TEST(Program, AFirstStartWithAFreshHome) {
  const std::string dir = makePrivateTempSubfolder("home");
  const std::string home = dir + "home";
  fs::create_directories(home);
  const std::string doc = singleDocument(dir, "doc.vds");
  // Waiting for the history entry ensures the document was opened before the request ends the
  // program.
  EXPECT_EQ(runProgram(home, {doc}, [&] { return inHistory(home + "/Verdane/", doc); }), 0);
  // The machine store's standard libraries are now the user's.
  TRegistry user(home + "/.config/verdane/registry.xml");
  ASSERT_TRUE(user.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\Manager"));
  // Named in the program folder, wherever that is.
  EXPECT_EQ(user.readString("Path"), "manager.so");
  user.closeKey();
  const std::string work = home + "/Verdane/";
  EXPECT_TRUE(fs::exists(work + "Example.vds"));
  EXPECT_EQ(readText(work + "Example.vds"), readText(std::string(VDN_BIN_DIR) + "/Example.vds"));
  {
    TNVSession session("verdane.ini", work);
    // The opened document comes before the example in the history.
    EXPECT_EQ(session.GetHistoryList(), (std::vector<std::string>{doc, work + "Example.vds"}));
  }
  const std::string ini = readText(work + "verdane.ini");
  // Closing stored the palette tab and the collapsed repository panel.
  EXPECT_NE(ini.find("lasttabindex=0"), std::string::npos) << ini;
  EXPECT_NE(ini.find("reposheight=0"), std::string::npos) << ini;
  // An SDML file on the command line opens nothing.
  std::ofstream(dir + "doc.sdml") << "<simulation name=\"s\"/>";
  // With no `ready` condition, the run waits only for the program to go idle.
  EXPECT_EQ(runProgram(home, {dir + "doc.sdml"}), 0);
  TNVSession again("verdane.ini", work);
  EXPECT_EQ(again.GetHistoryList(), (std::vector<std::string>{doc, work + "Example.vds"}));
}

TEST(Program, ATerminationRequestEndsItWhileABoxIsOpen) {
  const std::string dir = makePrivateTempSubfolder("home");
  const std::string home = dir + "home";
  fs::create_directories(home);
  // A file that is not a document: its message box is open when the request comes.
  std::ofstream(dir + "plain.vds") << "plain text";
  // The program ends with code 0 even while its refusal box is open.
  EXPECT_EQ(runProgram(home, {dir + "plain.vds"}), 0);
  EXPECT_EQ(readText(dir + "plain.vds"), "plain text");
  // An open document is left as it was on disk.
  const std::string doc = singleDocument(dir, "doc.vds");
  const std::string before = readText(doc);
  // Ending through the request leaves the opened document's bytes unchanged.
  EXPECT_EQ(runProgram(home, {doc}, [&] { return inHistory(home + "/Verdane/", doc); }), 0);
  EXPECT_EQ(readText(doc), before);
}

// The machine store beside the programs belongs to whoever installed them; another user, who
// may not write there, still starts the program and gets the standard libraries.
TEST(Program, AnotherUserThanTheInstallerStartsIt) {
  // mkdtemp replaces the X characters with a new folder name, writing it back into `tmpl`.
  char tmpl[] = "/tmp/vdn_otheruser_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string home = std::string(tmpl) + "/home";
  fs::create_directories(home);
  std::string programDir = VDN_BIN_DIR;
  const std::string machineStore = programDir + "/machine-registry.xml";
  ASSERT_TRUE(fs::exists(machineStore));
  struct stat st {};
  ASSERT_EQ(::stat(machineStore.c_str(), &st), 0);
  std::function<void()> asUser;
  if (::geteuid() == 0) {
    // As the installer is root here, the other user is "nobody", who owns only the home.
    const uid_t other = 65534;
    ASSERT_NE(st.st_uid, other);
    ASSERT_EQ(::chown(tmpl, other, other), 0);
    ASSERT_EQ(::chown(home.c_str(), other, other), 0);
    // Groups, group id and user id are dropped in that order, since after setuid the others could
    // no longer be changed. Any failure ends the child with 126.
    asUser = [other] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(other) != 0 || ::setuid(other) != 0)
        ::_exit(126);
    };
    // A build below a folder only its owner may enter: the program and the machine store are
    // copied (still root's) where the other user may reach them.
    bool reachable = true;
    // Each folder above the program is checked for others' execute permission. Any folder lacking
    // it makes the build unreachable for the other user.
    for (fs::path dir = fs::path(programDir); !dir.empty() && dir != dir.root_path();
         dir = dir.parent_path()) {
      struct stat ds {};
      if (::stat(dir.c_str(), &ds) != 0 || !(ds.st_mode & S_IXOTH)) reachable = false;
    }
    if (!reachable) {
      ::chmod(tmpl, 0755);
      programDir = std::string(tmpl) + "/program";
      fs::create_directories(programDir);
      for (const char* f : {"verdane", "machine-registry.xml"})
        fs::copy_file(std::string(VDN_BIN_DIR) + "/" + f, programDir + "/" + f);
      ::chmod(programDir.c_str(), 0755);
    }
  } else {
    // Not root: the program started from a copy of its folder that nobody may write.
    programDir = std::string(tmpl) + "/program";
    fs::create_directories(programDir);
    for (const char* f : {"verdane", "machine-registry.xml"})
      fs::copy_file(std::string(VDN_BIN_DIR) + "/" + f, programDir + "/" + f);
    // The copy's folder keeps only read and execute for its owner, so no one can write there.
    fs::permissions(programDir, fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_EQ(runProgram(home, {}, {}, asUser, programDir), 0);
  // The user's own store holds the standard libraries.
  TRegistry user(home + "/.config/verdane/registry.xml");
  EXPECT_TRUE(user.keyExists("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\Output"));
  std::error_code ec;
  // Write permission is restored first so remove_all can delete inside the folder. Errors are
  // ignored.
  fs::permissions(std::string(tmpl) + "/program", fs::perms::owner_all, ec);
  fs::remove_all(tmpl, ec);
}

}  // namespace
}  // namespace vdn
