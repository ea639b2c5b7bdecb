// The main window's child windows: the simulation windows it makes and finds, the Window
// menu, tiling, and the main window's own place on the screen.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/widgets/helppages.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/simform.h"
#include "reports/widgets/browser.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

namespace vdn {

// Rebuilds the Window menu's list of child windows: every action tagged miChildWindow is removed,
// then one checkable action is added per subwindow, in subWindowList order.
void TMainForm::updateWindowMenu() {
  auto* menu = menuBar()->findChild<QMenu*>("mnuWindow");
  if (!menu) return;
  // actions() returns a list by value, so removing actions while iterating over it is allowed.
  for (QAction* a : menu->actions())
    if (a->objectName() == "miChildWindow") {
      menu->removeAction(a);
      // Deletion waits for the event loop, so an action still being handled is not destroyed in
      // the middle of its handling.
      a->deleteLater();
    }
  const QList<QMdiSubWindow*> children = FMdi->subWindowList();
  QMdiSubWindow* active = FMdi->currentSubWindow();
  for (int i = 0; i < children.size(); ++i) {
    QMdiSubWindow* child = children[i];
    QAction* a = menu->addAction(
        QString::fromStdString(windowMenuCaption(i, child->windowTitle().toStdString())));
    a->setObjectName("miChildWindow");
    a->setCheckable(true);
    a->setChecked(child == active);
    // The lambda holds a raw child pointer; the contains check ignores a menu entry whose window
    // was closed after the menu was built.
    connect(a, &QAction::triggered, this, [this, child] {
      if (FMdi->subWindowList().contains(child)) FMdi->setActiveSubWindow(child);
    });
  }
}

void TMainForm::tileChildren() {
  // Tiled inside the area as it is; a child that cannot be that small overlaps and the area
  // scrolls, the main window keeps its size.
  const QSize area = FMdi->viewport()->size();
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* w : FMdi->subWindowList())
    if (w->isVisible() && !w->isMinimized()) shown << w;
  std::vector<TSize> least;
  for (QMdiSubWindow* child : shown) {
    // Each child's least size is the larger of its size hint and its explicit minimum, per
    // dimension.
    const QSize l = child->minimumSizeHint().expandedTo(child->minimumSize());
    least.push_back({l.width(), l.height()});
  }
  const std::vector<TRect> tiles = tileRects(area.width(), area.height(), least);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // Tiles are matched to shown children by index, so tileRects must return no more rectangles
    // than it was given sizes.
    QMdiSubWindow* child = shown[static_cast<qsizetype>(i)];
    // A maximized child is first returned to normal so that the tile becomes its normal geometry.
    if (child->isMaximized()) child->showNormal();
    child->setGeometry(tiles[i].x, tiles[i].y, tiles[i].width, tiles[i].height);
  }
}

void TMainForm::restorePlacement() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen, a 1024 by 768 area at the origin is assumed.
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // The screen size only feeds the defaults for keys the settings file lacks.
  const TWindowPlacement p = FSession.RestorePlacement("MainForm", area.width(), area.height());
  // A placement from a larger screen is pulled back onto this one.
  const TRect at = placementOnScreen(p.left, p.top, p.right, p.bottom,
                                     {area.x(), area.y(), area.width(), area.height()});
  resize(at.width, at.height);
  move(at.x, at.y);
  // Only a stored show value of 3 maximizes; any other leaves the normal geometry set above.
  if (p.showCmd == 3) setWindowState(windowState() | Qt::WindowMaximized);
}

// Wires a new simulation window's callbacks to this main window and adds it to the MDI area; it is
// neither titled nor shown, which is left to the caller.
TSimForm* TMainForm::newSimForm() {
  auto* form = new TSimForm(FRegistry, FSession);
  form->setMessage([this](const QString& text) { FMessage(text); });
  // The same chooser serves for save files and for HDF files, and is set only when one exists.
  if (FSaveChooser) form->setSaveChooser(FSaveChooser);
  form->setCapture(FCapture);
  form->setResultOpener([this, form](const QString& what) { openResult(form, what); });
  form->setResultsButton([this](bool enabled) {
    command("btChart")->setEnabled(enabled);
    updateMenus();
  });
  form->setEditorLauncher(FEditorLauncher);
  if (FSaveChooser) form->setHDFChooser(FSaveChooser);
  form->setModelHelp([this](const QString& library) { showModelHelp(library, 0, FMessage); });
  form->setModelIcons(
      &FPalette->images(), &FPalette->iconMap(),
      [this](const std::string& path, const std::string& context, const std::string& name) {
        return FPalette->addComponentIcon(path, context, name);
      });
  FMdi->addSubWindow(form);
  // The menu update is queued with a zero timer, so it runs after the destruction has finished
  // rather than during it.
  connect(form, &QObject::destroyed, this,
          [this] { QTimer::singleShot(0, this, [this] { updateMenus(); }); });
  return form;
}

TSimForm* TMainForm::CreateNewSim() {
  TSimForm* form = newSimForm();
  form->addDefaultModels();
  // The count already includes the new form, added in newSimForm; with two windows open,
  // untitledTitle gets 3.
  form->setWindowTitle(
      QString::fromStdString(untitledTitle(static_cast<int>(FMdi->subWindowList().size()))));
  form->show();
  FMdi->setActiveSubWindow(form);
  return form;
}

TSimForm* TMainForm::activeSimForm() const {
  return qobject_cast<TSimForm*>(FMdi->currentSubWindow());
}

TSimForm* TMainForm::GetSimForm(const QString& fileName) const {
  // Both sides are made absolute, with a relative name resolved against the process's current
  // folder, and compared case-insensitively.
  const QString wanted = QFileInfo(fileName).absoluteFilePath();
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    auto* form = qobject_cast<TSimForm*>(w);
    // Unsaved windows are skipped; the first match is returned, and nullptr when none matches.
    if (form && !form->SaveFileName().isEmpty() &&
        QFileInfo(form->SaveFileName()).absoluteFilePath().compare(wanted, Qt::CaseInsensitive) ==
            0)
      return form;
  }
  return nullptr;
}

TfrmBrowser* TMainForm::activeBrowser() const {
  // Gives nullptr when the current subwindow is not a browser.
  return qobject_cast<TfrmBrowser*>(FMdi->currentSubWindow());
}

}  // namespace vdn
