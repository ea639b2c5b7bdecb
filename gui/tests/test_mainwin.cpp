#include "gui/mainfrm.h"

#include "core/modelreg.h"
#include "gui/nvsession.h"
#include "gui/startup.h"
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <QAction>
#include <QTabWidget>
#include <QToolBar>

#include <filesystem>
#include <fstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path;
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "vdn-main-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void registerLibrary(TModelRegistry& reg, const std::string& palette, const std::string& name) {
  TModelInfo info;
  info.Palette = palette;
  info.Name = name;
  info.Path = "/opt/lib/" + name + ".so";
  reg.registerModel(info);
}

TEST(MainWindow, PaletteFollowsTheRegistryAndTheLastTabUsed) {
  TempFolder tmp;
  TModelRegistry reg(kProductKey, nullptr, (tmp.path / "user.xml").string());
  registerLibrary(reg, "Standard", "clock");
  registerLibrary(reg, "Standard", "output");
  registerLibrary(reg, "Farm", "paddock");
  registerLibrary(reg, "Mine", "own");
  TNVSession session("verdane.ini", (tmp.path / "work").string());
  session.setLastUsedTab(7);
  TMainForm window(session, reg, {"doc.sdml"});
  EXPECT_EQ(window.windowTitle(), "Halvo Verdane");
  EXPECT_EQ(window.openCommand(), "doc.sdml");
  QTabWidget* palette = window.palette();
  ASSERT_EQ(palette->count(), 3);
  std::vector<std::string> tabs;
  for (int i = 0; i < palette->count(); ++i) tabs.push_back(palette->tabText(i).toStdString());
  const std::vector<std::string> palettes = reg.getAllPalettes();
  EXPECT_EQ(tabs, palettes);
  // Seven is beyond the three tabs: the last one shows.
  EXPECT_EQ(palette->currentIndex(), 2);
  const int standard =
      static_cast<int>(std::find(tabs.begin(), tabs.end(), "Standard") - tabs.begin());
  auto* bar = qobject_cast<QToolBar*>(palette->widget(standard));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->actions()[0]->toolTip(), "clock");
  EXPECT_EQ(bar->actions()[1]->toolTip(), "output");

  QString said;
  window.setMessage([&](const QString& s) { said = s; });
  window.command("Open1")->trigger();
  EXPECT_TRUE(said.contains("not available")) << said.toStdString();
  for (const char* name :
       {"New1", "Save1", "Import1", "Exit1", "InstallModel1", "viewModMnuItem", "miRun", "Options1",
        "Tile1", "About1", "btnNew", "btChart", "tbtnRepository", "ToolButton7"})
    EXPECT_NE(window.command(name), nullptr) << name;
  EXPECT_FALSE(window.command("miRun")->isEnabled());

  palette->setCurrentIndex(1);
  window.close();
  EXPECT_EQ(session.LastUsedTab(), 1);
  EXPECT_EQ(session.ReposWinHeight(), 0);  // the panel stayed collapsed
}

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
  EXPECT_EQ(warnings, std::vector<std::string>{"Unhandled key type 'rdBinary' in copyKey()"});

  // A user who has libraries keeps them as they are.
  user.openKey("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\clock", false);
  user.writeString("Path", "/home/me/clock.so");
  user.closeKey();
  registryHousekeeping(user, &machine, [&](const std::string& w) { warnings.push_back(w); });
  user.openKeyReadOnly("\\SOFTWARE\\Halvo\\Verdane\\ModLibs\\Standard\\clock");
  EXPECT_EQ(user.readString("Path"), "/home/me/clock.so");
  user.closeKey();
  EXPECT_EQ(warnings.size(), 1u);
}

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
  EXPECT_EQ(user.readString("x"), "old");
  user.closeKey();
}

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
  EXPECT_FALSE(copyExampleFile((tmp.path / "nothing").string(), other));
  EXPECT_EQ(startTabIndex(7, 3), 2);
  EXPECT_EQ(startTabIndex(1, 3), 1);
  EXPECT_EQ(startTabIndex(0, 0), -1);
}

}  // namespace
}  // namespace vdn
