// The main window's palette of installed component libraries: one tab per palette of the
// registry with one button per library, the image list and icon map every window shares, the
// pop-up menu (Install model, View models, and on a library Info, Sequence, Change icon, Help,
// Remove, "Move to") and reordering by dragging a button onto another of its palette.
#pragma once

#include "core/modelreg.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QTabWidget>

#include <functional>
#include <string>

class QDialog;
class QMenu;
class QToolBar;
class QToolButton;

namespace vdn {

// The icon of a location as the registry keeps it ("file::index", or "" for the library's
// own), else a null icon.
QIcon iconAtLocation(const QString& location, const QString& libraryPath);

// A library's help: "Help file cannot be found!" (through `warn`) when its pages are missing.
bool showModelHelp(const QString& modelPath, int contextID,
                   const std::function<void(const QString&)>& warn);

class TComponentPalette : public QTabWidget {
  Q_OBJECT

 public:
  // What the pop-up's commands need of the program.
  struct THooks {
    std::function<void(const QString&)> message;
    std::function<bool(const QString&)> ask;  // Yes (true) or No
    std::function<bool(QDialog&)> runDialog;  // true for OK
    // Whether an open simulation holds a component of the class.
    std::function<bool(const std::string& compClass)> inUse;
    // After the palette changed: the windows showing its icons refresh them.
    std::function<void(bool refreshIndexes)> changed;
    // Describes a library for Info (path, context); the library's own description unless set.
    std::function<std::string(const std::string&, const std::string&)> describe;
    // The main window's Install Model (on the palette shown) and View Models.
    std::function<void()> installModel;
    std::function<void()> viewModels;
    // Runs a registry command that may read libraries' descriptions (Sequence).
    std::function<void(const std::function<void()>&)> withDescriber;
  };

  explicit TComponentPalette(TModelRegistry& registry, QWidget* parent = nullptr);

  void setHooks(THooks hooks) { FHooks = std::move(hooks); }

  // Rebuilds every tab from the registry, in its order.
  void buildPalettes();
  // Adds a library's icon to the image list and the icon map; the new image index.
  int AddIcon(const std::string& modelPath, const std::string& modelContext,
              const std::string& modelName, const std::string& iconLoc);

  // The icon of a component's library that the map does not hold yet: the registered entry
  // of that library file when there is one, else as AddIcon finds it.
  int addComponentIcon(const std::string& modelPath, const std::string& modelContext,
                       const std::string& modelName);

  // The image list and the icon map (library key -> image index, "system" -> 0).
  const QList<QIcon>& images() const { return FImages; }
  const TModelImageMap& iconMap() const { return FIconMap; }

  // The buttons of a tab in order, and a button by its library name on the current tab.
  QList<QToolButton*> buttons(int tab) const;
  QToolButton* button(const QString& name) const;
  // The registry entry of a button: its tab's caption and its hint.
  TModelInfo* GetModelInfo(QToolButton* button);

  // The library pop-up for a button, its entries brought up to date (tests trigger them);
  // without a button (a click beside the buttons) only the palette's own commands work.
  QMenu* libraryMenu(QToolButton* button);
  QMenu* moveMenu() const { return FMoveMenu; }
  // The pop-up's commands on the button the menu was opened for.
  void showInfo();
  void editSequence();
  void changeIcon();
  void showHelp();
  void removeLibrary();
  void moveTo(const QString& palette);  // "" asks for a new palette's name
  // A button dropped on another of its palette: the library takes the target's place.
  bool moveButton(QToolButton* dragged, QToolButton* target);

 private:
  void addPaletteButton(const TModelInfo& model);
  void buildMoveMenu();
  void rebuilt(bool refreshIndexes);
  QToolBar* barOf(const QString& caption, bool create);

  TModelRegistry& FRegistry;
  THooks FHooks;
  QList<QIcon> FImages;
  TModelImageMap FIconMap;
  QMenu* FMenu = nullptr;
  QMenu* FMoveMenu = nullptr;
  QString FClickedPalette, FClickedName;
};

}  // namespace vdn
