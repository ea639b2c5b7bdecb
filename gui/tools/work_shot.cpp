// Draws the program as a first start leaves it: the event-sequencing dialog opened from
// Simulation > Sequence over a new document with a Weather dropped in (sequence_dialog.png),
// and the Window menu open over two simulation windows (window_menu.png), in the folder given
// (under a virtual X server).
#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "gui/cwclip.h"
#include "gui/mainfrm.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/startup.h"
#include "core/os/registry/registry.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <string>

namespace {

// Processes pending events, then saves the whole primary screen. The save result is ignored, so
// this tool's exit code never depends on it.
void shootScreen(const QString& file) {
  QApplication::processEvents();
  QGuiApplication::primaryScreen()->grabWindow(0).save(file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  const std::string tmp = vdn::makePrivateTempSubfolder("workshot");
  {
    // Prepares the user registry file from the machine registry. Both registry objects are
    // destroyed at the end of the block, before reg opens the same user file.
    vdn::TRegistry user(tmp + "registry.xml");
    vdn::TRegistry machine(std::string(VDN_BIN_DIR) + "/machine-registry.xml");
    vdn::registryHousekeeping(user, &machine, [](const std::string&) {});
  }
  vdn::TModelRegistry reg(vdn::kProductKey, nullptr, tmp + "registry.xml");
  reg.setProgramDir(VDN_BIN_DIR);
  vdn::TNVSession session("verdane.ini", tmp + "work");
  session.setAddManager(true);
  session.setAddOutput(true);
  vdn::TMainForm window(session, reg, {});
  window.setMessage([](const QString&) {});
  window.resize(1000, 700);
  window.move(20, 20);
  window.show();
  vdn::TSimForm* form = window.CreateNewSim();
  // Drops a Weather onto the new document's first top-level node, using the same drag data the
  // palette produces.
  const auto drag = vdn::paletteDragData("Standard", "Weather");
  form->dropOnNode(drag.get(), form->modelTree()->topLevelItem(0));
  form->showMaximized();

  // Everything below runs from the event loop. After 300 ms, the inner timer is armed first and
  // then Sequence3 opens the modal dialog. 400 ms later the timer finds the active modal widget,
  // expands its tree, grabs the screen and accepts the dialog.
  QTimer::singleShot(300, [&] {
    QTimer::singleShot(400, [&] {
      if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        if (auto* tree = dlg->findChild<QTreeWidget*>()) tree->expandAll();
        shootScreen(out + "/sequence_dialog.png");
        dlg->accept();
      }
    });
    window.command("Sequence3")->trigger();
    // Two windows, the Window menu open over them.
    form->showNormal();
    window.CreateNewSim();
    // Tile1 arranges the two simulation windows before the Window menu is opened over them.
    window.command("Tile1")->trigger();
    auto* menu = window.menuBar()->findChild<QMenu*>("mnuWindow");
    // After 400 ms the menu is grabbed and closed. Every simulation form's asker is then set to a
    // fixed answer, so closing the windows shows nothing, and the loop quits.
    QTimer::singleShot(400, [&, menu] {
      shootScreen(out + "/window_menu.png");
      menu->close();
      for (QMdiSubWindow* w : window.mdiArea()->subWindowList())
        if (auto* f = qobject_cast<vdn::TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
      QApplication::quit();
    });
    // Opens the Window menu just under its title in the menu bar, mapped to screen coordinates.
    menu->popup(window.mapToGlobal(window.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
  });
  // main's result is the event loop's, which quit ends.
  return app.exec();
}
