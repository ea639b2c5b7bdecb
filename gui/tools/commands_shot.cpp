// Draws the Models window at the size it opens with (models_window.png), the pop-up of a
// palette button with the palette's own commands (palette_commands.png) and the event-ordering
// dialog that "Sequence" on a factor value of a paddock opens (factor_sequence.png), in the folder
// given (for scripts/screenshot-widgets, under a virtual X server).
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/seqdialog.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/simfactors.h"
#include "gui/simform.h"
#include "gui/startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

using namespace vdn;

namespace {

// Grabs a rectangle in global coordinates from the whole screen (window id 0). Unlike a widget
// grab, this takes in pop-ups and dialogs lying on top. The file name is printed before saving,
// whether or not the save works.
bool saveScreen(QWidget& window, const QRect& area, const QString& file) {
  const QPixmap shot =
      window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  std::printf("%s\n", qPrintable(file));
  return shot.save(file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Messages from the core are dropped, so none of them opens a box.
  setMessageSink([](TMessageKind, const std::string&) {});
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  QDir().mkpath(out);
  const std::string tmp = makePrivateTempSubfolder("commandsshot");
  const std::string bin = VDN_BIN_DIR;
  bool ok = true;

  // The registry lives in a file inside the private temp folder.
  TModelRegistry reg(kProductKey, nullptr, tmp + "registry.xml");
  int index = 0;
  // All six libraries go on the Standard palette except cashbook, which goes on Farm.
  for (const char* file : {"Horolan", "manager", "output", "weather", "paddock", "cashbook"}) {
    TModelInfo info;
    info.Palette = std::string(file) == "cashbook" ? "Farm" : "Standard";
    info.Name = file;
    // Capitalises the first letter, for example "manager" becomes "Manager". The cast to unsigned
    // char keeps toupper defined for every byte.
    info.Name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(info.Name[0])));
    info.Path = bin + "/" + file + ".so";
    info.IconLoc = bin + "/icons/" + file + ".png::0";
    info.Author = "Halvo Tarvell";
    info.Version = "1.0";
    info.Date = standardFileAge(info.Path);
    // Indexes run from 1 to 6 in loop order.
    info.Index = ++index;
    reg.registerModel(info);
  }
  TNVSession session("verdane.ini", tmp + "work");
  // New documents get neither a manager nor an output added.
  session.setAddManager(false);
  session.setAddOutput(false);
  TMainForm window(session, reg, {});
  window.setMessage(
      [](const QString& m) { std::fprintf(stderr, "commands_shot: %s\n", qPrintable(m)); });
  window.resize(1100, 640);
  window.move(10, 10);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  QTest::qWait(200);

  // The Models window as View Models opens it, on the standard palette.
  TComponentPalette& palette = *window.componentPalette();
  // Selects the tab titled Standard. If no tab has that title, the current tab stays.
  for (int i = 0; i < palette.count(); ++i)
    if (palette.tabText(i) == "Standard") palette.setCurrentIndex(i);
  window.command("viewModMnuItem")->trigger();
  QTest::qWait(300);
  // If no subwindow is current, no picture is taken and ok is left unchanged.
  if (QMdiSubWindow* models = window.mdiArea()->currentSubWindow()) {
    // mapToGlobal gives the screen position that grabWindow expects.
    const QRect area(models->mapToGlobal(QPoint(0, 0)), models->size());
    ok &= saveScreen(window, area, out + "/models_window.png");
    models->close();
  }

  // The pop-up of a library's button, with the palette's own commands below the library's.
  if (QToolButton* button = palette.buttons(palette.currentIndex()).value(1)) {
    QMenu* menu = palette.libraryMenu(button);
    // popup does not block, so the code goes on while the menu is open.
    menu->popup(button->mapToGlobal(QPoint(8, 20)));
    QTest::qWait(300);
    menu->setActiveAction(menu->findChild<QAction*>("miInstallModel"));
    QTest::qWait(150);
    // Widens the rectangle by 60 on the left, 50 on top, 40 on the right and 30 below. For
    // example, a 200x150 menu at (300,100) becomes 300x230 at (240,50), which brings the button
    // into the picture.
    const QRect area = menu->geometry().adjusted(-60, -50, 40, 30);
    ok &= saveScreen(window, area, out + "/palette_commands.png");
    menu->hide();
  } else {
    ok = false;
  }

  // Sequence on a factor value of a paddock.
  {
    // The inner scope closes the stream so the file is complete before Open reads it.
    std::ofstream doc(tmp + "farm.vds", std::ios::binary);
    doc << R"(<?xml version="1.0"?>
<cwsimulation name="farm">
  <cwsversion>1.0</cwsversion>
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
  </component>
  <system name="paddock" active="T" class="paddock">
    <executable name="paddock.dll" version="1.0"/>
  </system>
  <component name="weather" active="T" class="weather">
    <executable name="weather.dll" version="1.0"/>
  </component>
</cwsimulation>
)";
  }
  TSimForm* form = window.Open(QString::fromStdString(tmp + "farm.vds"));
  QTreeWidgetItem* paddockNode = nullptr;
  // Walks the whole tree. If several nodes are named "paddock", the last one wins.
  if (form)
    for (QTreeWidgetItemIterator it(form->modelTree()); *it; ++it)
      if ((*it)->text(0) == "paddock") paddockNode = *it;
  if (form && paddockNode) {
    form->showMaximized();
    form->selectNode(paddockNode);
    auto* factors = qobject_cast<TSimFactorsPage*>(form->page("analysisTab"));
    if (factors && factors->addFactor(form->selectedComponent(), false)) {
      QTest::qWait(200);
      // The runner is installed before Sequence is triggered, so the dialog it opens is pictured
      // here. A dialog of any other type is answered false with no picture.
      window.setDialogRunner([&](QDialog& dialog) {
        auto* seq = qobject_cast<TSeqForm*>(&dialog);
        if (!seq) return false;
        // Shows the components page with its tree fully expanded.
        seq->pages()->setCurrentIndex(TSeqForm::pgComponents);
        seq->componentTree()->expandAll();
        seq->show();
        (void)QTest::qWaitForWindowExposed(seq);
        QTest::qWait(200);
        ok &= saveScreen(window, seq->frameGeometry(), out + "/factor_sequence.png");
        return false;
      });
      // Selects the first factor, then emits aboutToShow as if the menu were opening, so its
      // actions refer to that factor.
      factors->factorTree()->setCurrentItem(factors->factorTree()->topLevelItem(0));
      emit factors->factorMenu()->aboutToShow();
      for (QAction* a : factors->factorMenu()->actions())
        if (a->text().remove('&') == "Sequence") a->trigger();
    } else {
      std::fprintf(stderr, "commands_shot: no factor value of the paddock\n");
      ok = false;
    }
    // Changed only for the picture: closed without saving.
    form->setAsker([](const QString&) { return 0x10000; });
  } else {
    std::fprintf(stderr, "commands_shot: the document has no paddock\n");
    ok = false;
  }
  window.close();
  return ok ? 0 : 1;
}
