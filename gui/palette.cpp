/*
 * Builds the tabbed component palette from the model registry: one tool bar per palette and one
 * button per registered library, with icons resolved from each entry's icon location. Icons live
 * in FImages, and FIconMap maps a model key to an image index kept as text, so buildPalettes fills
 * both before adding the buttons that look them up. A single shared library menu serves every
 * button: libraryMenu records the clicked button and palette, and the menu's commands later read
 * that record, change the registry and call rebuilt, which rebuilds all tabs and calls the changed
 * hook. Dialogs, questions and messages go through the optional hooks.
 */
#include "gui/palette.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"
#include "core/widgets/helppages.h"
#include "gui/cwclip.h"
#include "gui/dlgmodicon.h"
#include "gui/dlgnewmodel.h"
#include "gui/simform.h"
#include "gui/vinfodlg.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace vdn {

namespace {

// Fallback picture for a library without a usable icon: the window icon, or the style's file icon
// when the application sets none.
QIcon applicationIcon() {
  return QApplication::windowIcon().isNull() ? qApp->style()->standardIcon(QStyle::SP_FileIcon)
                                             : QApplication::windowIcon();
}

// A relative icon file is one shipped with the program.
QString resolvedIconFile(const QString& file) {
  // A relative path is joined to the program folder; an empty one stays empty so callers can fall
  // back.
  if (file.isEmpty() || QDir::isAbsolutePath(file)) return file;
  return QDir(QString::fromStdString(TOSInterface::getAppDir(nullptr))).filePath(file);
}

// A palette's tool bar: a button dropped on another button of the same palette moves there.
class TPaletteBar : public QToolBar {
 public:
  // The bar stays fixed in its tab and accepts drops so its buttons can be reordered.
  TPaletteBar(TComponentPalette& palette, const QString& caption)
      : FPalette(palette), FCaption(caption) {
    setAcceptDrops(true);
    setIconSize(QSize(24, 24));
    setMovable(false);
  }

 protected:
  // The widget under the point may be a child of the button, so parents are walked until a tool
  // button is found.
  QToolButton* buttonAt(const QPoint& at) const {
    for (QWidget* w = childAt(at); w; w = w->parentWidget())
      if (auto* b = qobject_cast<QToolButton*>(w)) return b;
    return nullptr;
  }
  // A drag counts only when it came from this bar's own palette; the button is found by its
  // tooltip, which holds the model name.
  QToolButton* dragged(const QMimeData* data) const {
    std::string palette, name;
    if (!paletteDragItem(data, palette, name) || QString::fromStdString(palette) != FCaption)
      return nullptr;
    for (QAction* a : actions())
      if (a->toolTip() == QString::fromStdString(name))
        return qobject_cast<QToolButton*>(widgetForAction(a));
    return nullptr;
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (dragged(event->mimeData()))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    // A move is accepted only over a button, so empty bar space refuses the drop.
    if (dragged(event->mimeData()) && buttonAt(event->position().toPoint()))
      event->acceptProposedAction();
    else
      event->ignore();
  }
  // Beside the buttons the pop-up offers the palette's own commands.
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (buttonAt(event->pos())) return QToolBar::contextMenuEvent(event);
    // Passing no button disables the library commands and the Move to submenu, leaving only the
    // install and view commands.
    FPalette.libraryMenu(nullptr)->popup(event->globalPos());
    event->accept();
  }
  void dropEvent(QDropEvent* event) override {
    QToolButton* from = dragged(event->mimeData());
    QToolButton* to = buttonAt(event->position().toPoint());
    if (!from || !to) return event->ignore();
    event->acceptProposedAction();
    // After the drag has ended: the rebuild deletes the button that started it.
    QMetaObject::invokeMethod(
        &FPalette, [p = &FPalette, from, to] { p->moveButton(from, to); }, Qt::QueuedConnection);
  }

 private:
  TComponentPalette& FPalette;
  QString FCaption;
};

}  // namespace

// Builds the icon for one registry entry from its location text, which splitIconLocation divides
// into a file and an image index.
QIcon iconAtLocation(const QString& location, const QString& libraryPath) {
  const auto [file, index] = splitIconLocation(location);
  // A library file holds no icons here: its own icon is the file shipped beside it.
  QString source =
      file.isEmpty() || QFileInfo(file).suffix() == "so" ? QString() : resolvedIconFile(file);
  // A registered file that is gone: the library's own icon, as for one registered without.
  if (source.isEmpty() || !QFileInfo(source).isFile()) source = libraryIconFile(libraryPath);
  const QList<QIcon> images = iconFileImages(source);
  if (images.isEmpty()) return {};
  // An index outside the file's images falls back to the first: index 3 in a file with two images
  // shows image 0; a file with no images gives a null icon.
  return images.value(index >= 0 && index < images.size() ? index : 0);
}

// The help file sits beside the library with the same base name, so "/lib/soilN.so" looks for
// "/lib/soilN.chm". When its first page is missing, the method warns and returns false; a context
// id of zero or less is passed on as 0.
bool showModelHelp(const QString& modelPath, int contextID,
                   const std::function<void(const QString&)>& warn) {
  const QFileInfo lib(modelPath);
  const QString helpFile = lib.absolutePath() + "/" + lib.completeBaseName() + ".chm";
  if (!QFileInfo(helpPagePath(helpFile, 0)).isFile()) {
    if (warn) warn("Help file cannot be found!");
    return false;
  }
  return showHelpTopic(helpFile, contextID > 0 ? contextID : 0);
}

TComponentPalette::TComponentPalette(TModelRegistry& registry, QWidget* parent)
    : QTabWidget(parent), FRegistry(registry) {
  setObjectName("tabPalette");
  FMenu = new QMenu(this);
  FMenu->setObjectName("mnuLibrary");
  // Each action's object name is what libraryMenu searches for to enable or disable it.
  const auto add = [this](const char* name, const char* text, void (TComponentPalette::*f)()) {
    QAction* a = FMenu->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, f);
  };
  // Hook actions read their FHooks member when triggered, so hooks set after construction take
  // effect and an unset one does nothing.
  const auto hook = [this](const char* name, const char* text, std::function<void()> THooks::*f) {
    QAction* a = FMenu->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, f] {
      if (FHooks.*f) (FHooks.*f)();
    });
  };
  add("miInfo", "Info", &TComponentPalette::showInfo);
  add("miSequence", "Sequence", &TComponentPalette::editSequence);
  add("miChangeIcon", "Change icon", &TComponentPalette::changeIcon);
  add("miHelp", "Help", &TComponentPalette::showHelp);
  FMenu->addSeparator();
  add("miRemove", "Remove", &TComponentPalette::removeLibrary);
  FMoveMenu = FMenu->addMenu("Move to");
  FMoveMenu->setObjectName("miMoveTo");
  FMenu->addSeparator();
  hook("miInstallModel", "Install model...", &THooks::installModel);
  hook("miViewModels", "View models...", &THooks::viewModels);
}

// Appends one image and maps the model's key to its index; the name is not used. A repeated key
// gets a new image and the map points at the newest. After buildPalettes' image 0, the first call
// returns 1.
int TComponentPalette::AddIcon(const std::string& modelPath, const std::string& modelContext,
                               const std::string& modelName, const std::string& iconLoc) {
  (void)modelName;
  QIcon icon = iconAtLocation(QString::fromStdString(iconLoc), QString::fromStdString(modelPath));
  FImages.append(icon.isNull() ? applicationIcon() : icon);
  TModelInfo key;
  key.Path = modelPath;
  key.Context = modelContext;
  const int index = static_cast<int>(FImages.size()) - 1;
  FIconMap[key.Key()] = std::to_string(index);
  return index;
}

int TComponentPalette::addComponentIcon(const std::string& modelPath,
                                        const std::string& modelContext,
                                        const std::string& modelName) {
  TModelInfo known;
  known.Path = modelPath;
  known.Context = modelContext;
  // A key already mapped reuses its image.
  if (const auto at = FIconMap.find(known.Key()); at != FIconMap.end())
    return std::stoi(at->second);
  // A document may name a registered library by its file name only: it shows that entry's
  // icon.
  const QString base = QFileInfo(QString::fromStdString(modelPath)).completeBaseName();
  // The first registered entry with the same base name, case ignored, whose icon resolves is used;
  // its image is mapped under the asked key so the next call finds it in the map.
  for (const auto& m : FRegistry.getAllModels())
    if (QFileInfo(QString::fromStdString(m->Path))
            .completeBaseName()
            .compare(base, Qt::CaseInsensitive) == 0) {
      const QIcon icon =
          iconAtLocation(QString::fromStdString(m->IconLoc), QString::fromStdString(m->Path));
      if (!icon.isNull()) {
        FImages.append(icon);
        TModelInfo key;
        key.Path = modelPath;
        key.Context = modelContext;
        FIconMap[key.Key()] = std::to_string(FImages.size() - 1);
        return static_cast<int>(FImages.size()) - 1;
      }
    }
  // With no match, the empty location makes iconAtLocation use the library's own icon file, and
  // AddIcon falls back to the application icon.
  return AddIcon(modelPath, modelContext, modelName, {});
}

void TComponentPalette::buildPalettes() {
  // Both are cleared together because the map's indexes point into the image list.
  FImages.clear();
  FIconMap.clear();
  // Image 0, the simulation itself: our own picture when it is shipped.
  const QList<QIcon> system = iconFileImages(resolvedIconFile("icons/simulation.png"));
  FImages.append(system.isEmpty() ? qApp->style()->standardIcon(QStyle::SP_ComputerIcon)
                                  : system.front());
  FIconMap.emplace("system", std::to_string(0));
  hide();
  // Pages are deleted with their buttons, so any pointer to an old button is dangling afterwards,
  // which is why a drop moves buttons through a queued call.
  while (count() > 0) {
    QWidget* page = widget(0);
    removeTab(0);
    delete page;
  }
  // Each entry's image is added before its button, since addPaletteButton looks the image up by
  // key.
  for (const std::string& palette : FRegistry.getAllPalettes()) {
    for (const auto& model : FRegistry.getAllModels(palette, false)) {
      AddIcon(model->Path, model->Context, model->Name, model->IconLoc);
      addPaletteButton(*model);
    }
  }
  // The Move to menu lists the tabs, so it is built after they exist.
  buildMoveMenu();
  setCurrentIndex(0);
  show();
}

// Captions are compared exactly; when create is set, a missing palette gets a new bar at the end.
QToolBar* TComponentPalette::barOf(const QString& caption, bool create) {
  for (int i = 0; i < count(); ++i)
    if (tabText(i) == caption) return qobject_cast<QToolBar*>(widget(i));
  if (!create) return nullptr;
  auto* bar = new TPaletteBar(*this, caption);
  addTab(bar, caption);
  return bar;
}

void TComponentPalette::addPaletteButton(const TModelInfo& model) {
  QToolBar* bar = barOf(QString::fromStdString(model.Palette), true);
  setCurrentWidget(bar);
  const auto at = FIconMap.find(model.Key());
  // An entry with no mapped image shows image 0, the simulation picture.
  const int image = at == FIconMap.end() ? 0 : std::stoi(at->second);
  QAction* a = bar->addAction(FImages.value(image), QString::fromStdString(model.Name));
  // The tooltip holds the model name and is the key by which buttons are found again in drags,
  // menus and lookups.
  a->setToolTip(QString::fromStdString(model.Name));
  a->setData(QString::fromStdString(model.Path));
  auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
  if (!button) return;
  button->setObjectName(QString::fromStdString(model.Name));
  button->setContextMenuPolicy(Qt::CustomContextMenu);
  // The shared menu is prepared for this button before it pops up, so its commands act on this
  // library.
  connect(button, &QWidget::customContextMenuRequested, this, [this, button](const QPoint& at) {
    const QPoint global = button->mapToGlobal(at);
    libraryMenu(button)->popup(global);
  });
  makePaletteDragSource(button, model.Palette, model.Name);
}

void TComponentPalette::buildMoveMenu() {
  FMoveMenu->clear();
  QAction* fresh = FMoveMenu->addAction("New Palette");
  fresh->setObjectName("miNewPalette");
  connect(fresh, &QAction::triggered, this, [this] { moveTo(QString()); });
  for (int i = 0; i < count(); ++i) {
    // Ampersands are removed so captions match the palette names the registry keeps; "New Palette"
    // asks for a name through moveTo.
    const QString caption = tabText(i).remove('&');
    QAction* a = FMoveMenu->addAction(caption);
    connect(a, &QAction::triggered, this, [this, caption] { moveTo(caption); });
  }
}

// A page that is not a tool bar gives an empty list.
QList<QToolButton*> TComponentPalette::buttons(int tab) const {
  QList<QToolButton*> out;
  auto* bar = qobject_cast<QToolBar*>(widget(tab));
  if (!bar) return out;
  for (QAction* a : bar->actions())
    if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a))) out.append(b);
  return out;
}

QToolButton* TComponentPalette::button(const QString& name) const {
  // Only the current tab is searched.
  for (QToolButton* b : buttons(currentIndex()))
    if (b->toolTip() == name) return b;
  return nullptr;
}

// Returns the registry's own entry, found by the button's tab and tooltip; null for a null or
// unknown button.
TModelInfo* TComponentPalette::GetModelInfo(QToolButton* button) {
  if (!button) return nullptr;
  for (int i = 0; i < count(); ++i)
    if (buttons(i).contains(button)) {
      const std::string palette = tabText(i).remove('&').toStdString();
      for (const auto& m : FRegistry.getAllModels(palette, false))
        if (m->Name == button->toolTip().toStdString()) return m.get();
    }
  return nullptr;
}

// Records the clicked name and palette, which the menu's commands read when triggered; the clicked
// palette's own entry in Move to is disabled.
QMenu* TComponentPalette::libraryMenu(QToolButton* button) {
  FClickedName = button ? button->toolTip() : QString();
  FClickedPalette.clear();
  for (int i = 0; i < count(); ++i)
    if (button && buttons(i).contains(button)) FClickedPalette = tabText(i).remove('&');
  for (QAction* a : FMoveMenu->actions())
    a->setEnabled(a->objectName() == "miNewPalette" || a->text() != FClickedPalette);
  // The library's own commands need the library.
  const bool onLibrary = button != nullptr;
  for (const char* name : {"miInfo", "miSequence", "miChangeIcon", "miHelp", "miRemove"})
    if (QAction* a = FMenu->findChild<QAction*>(name)) a->setEnabled(onLibrary);
  FMoveMenu->menuAction()->setEnabled(onLibrary);
  return FMenu;
}

void TComponentPalette::rebuilt(bool refreshIndexes) {
  const int tab = currentIndex();
  buildPalettes();
  // The previous tab is kept when it still exists, otherwise the last one is selected.
  setCurrentIndex(std::min(tab, count() - 1));
  if (FHooks.changed) FHooks.changed(refreshIndexes);
}

void TComponentPalette::showInfo() {
  TModelInfo info;
  FRegistry.getModelInfo(FClickedPalette.toStdString(), FClickedName.toStdString(), info);
  if (info.Name.empty()) return;
  TdlgInfo dialog(this);
  dialog.setWindowTitle("Info - " + FClickedName);
  dialog.setLibraryPath(QString::fromStdString(info.Path));
  // The file's own date: entries copied from the machine store carry none.
  const int32_t age = standardFileAge(info.Path);
  dialog.setFileDate(QString::fromStdString(dosDateTimeText(age != -1 ? age : info.Date)));
  dialog.setContextFile(QString::fromStdString(info.Context));
  const auto at = FIconMap.find(info.Key());
  if (at != FIconMap.end()) dialog.setWindowIcon(FImages.value(std::stoi(at->second)));
  if (FHooks.describe) dialog.setDescriber(FHooks.describe);
  try {
    if (FHooks.runDialog) FHooks.runDialog(dialog);
  } catch (const std::exception& e) {
    // A library that no longer loads: said, and the program goes on.
    if (FHooks.message) FHooks.message(QString::fromUtf8(e.what()));
  }
}

void TComponentPalette::editSequence() {
  TModelInfo info;
  FRegistry.getModelInfo(FClickedPalette.toStdString(), FClickedName.toStdString(), info);
  if (info.Name.empty()) return;
  // Runs inside withDescriber when that hook is set, otherwise directly.
  const auto edit = [&] { FRegistry.EditDefaultEventOrdering(info); };
  if (FHooks.withDescriber)
    FHooks.withDescriber(edit);
  else
    edit();
}

void TComponentPalette::changeIcon() {
  TModelInfo info;
  FRegistry.getModelInfo(FClickedPalette.toStdString(), FClickedName.toStdString(), info);
  if (info.Name.empty()) return;
  auto [file, index] = splitIconLocation(QString::fromStdString(info.IconLoc));
  // An entry with no icon location starts the dialog at the library's own icon file, first image.
  if (file.isEmpty()) {
    file = libraryIconFile(QString::fromStdString(info.Path));
    index = 0;
  }
  TformModIcon dialog(this);
  dialog.setIconPath(resolvedIconFile(file));
  dialog.setIconIndex(index);
  if (!FHooks.runDialog || !FHooks.runDialog(dialog)) return;
  // A negative index from the dialog is stored as 0.
  info.IconLoc = iconLocation(dialog.IconPath(), std::max(0, dialog.IconIndex())).toStdString();
  FRegistry.registerModel(info);
  rebuilt(true);
}

void TComponentPalette::showHelp() {
  TModelInfo info;
  FRegistry.getModelInfo(FClickedPalette.toStdString(), FClickedName.toStdString(), info);
  if (!info.Name.empty()) showModelHelp(QString::fromStdString(info.Path), 0, FHooks.message);
}

void TComponentPalette::removeLibrary() {
  TModelInfo info;
  FRegistry.getModelInfo(FClickedPalette.toStdString(), FClickedName.toStdString(), info);
  if (info.Name.empty()) return;
  // The class the library's components carry is the entry's name.
  if (FHooks.inUse && FHooks.inUse(info.Name)) {
    if (FHooks.message)
      FHooks.message("Cannot delete " + FClickedName + ". It is used in an open simulation!");
    return;
  }
  // Without an ask hook nothing is removed.
  if (!FHooks.ask || !FHooks.ask("Remove " + FClickedName + " from the model registry." + "\r" +
                                 "This will not delete files from your drive"))
    return;
  FRegistry.removeModel(info.Palette, info.Name);
  rebuilt(true);
}

// An empty palette stands for New Palette, and a dialog asks for the name; an empty name or the
// current palette changes nothing.
void TComponentPalette::moveTo(const QString& palette) {
  QString target = palette;
  if (target.isEmpty()) {
    TdlgPalette dialog(this);
    dialog.setWindowTitle("Move " + FClickedName + " to ...");
    if (!FHooks.runDialog || !FHooks.runDialog(dialog)) return;
    target = dialog.paletteName();
  }
  if (target.isEmpty() || target == FClickedPalette) return;
  FRegistry.moveModel(FClickedName.toStdString(), FClickedPalette.toStdString(),
                      target.toStdString());
  rebuilt(true);
}

// Positions passed to the registry count from 1: dropping the third button on the first moves
// entry 3 to 1. Buttons on different tabs are not moved.
bool TComponentPalette::moveButton(QToolButton* dragged, QToolButton* target) {
  if (!dragged || !target || dragged == target) return false;
  for (int i = 0; i < count(); ++i) {
    const QList<QToolButton*> list = buttons(i);
    const auto from = list.indexOf(dragged), to = list.indexOf(target);
    if (from < 0 || to < 0) continue;
    const std::string palette = tabText(i).remove('&').toStdString();
    FRegistry.moveModel(palette, static_cast<int32_t>(from + 1), static_cast<int32_t>(to + 1));
    // Selecting the tab first makes rebuilt return to it.
    setCurrentIndex(i);
    rebuilt(true);
    return true;
  }
  return false;
}

}  // namespace vdn
