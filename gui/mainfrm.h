// The Verdane program's main window: the MDI area holding the simulation, batch and results
// windows, the palette of installed component libraries, the menus and the tool bar, and the
// panel the repository window docks into.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <string>

class QAction;
class QMdiArea;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace vdn {

class TModelRegistry;
class TModelInfo;
class TNVSession;

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // The settings and the library registry are the program's; the window borrows them.
  // `arguments` are the command line's arguments after the program name.
  TMainForm(TNVSession& session, TModelRegistry& registry, const QStringList& arguments,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // Rebuilds the palette: one tab per palette of the registry, its libraries in registry order.
  void buildPalettes();
  void SetStatusText(const QString& text);
  // The file named on the command line ("" when none).
  const QString& openCommand() const { return FOpenCommand; }
  QTabWidget* palette() const { return FPalette; }
  QMdiArea* mdiArea() const { return FMdi; }
  // A menu command or tool button by its object name (e.g. "About1", "btnNew").
  QAction* command(const QString& name) const;
  // Where messages of commands not built yet, and errors, go (a message box unless replaced).
  using TMessage = std::function<void(const QString&)>;
  void setMessage(TMessage f) { FMessage = std::move(f); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  void addPaletteButton(const TModelInfo& model);
  void notAvailable(const QString& what);
  void newFile();
  void showOptions();
  void viewModels();

  TNVSession& FSession;
  TModelRegistry& FRegistry;
  QString FOpenCommand;
  QMdiArea* FMdi = nullptr;
  QTabWidget* FPalette = nullptr;
  QWidget* FReposPanel = nullptr;
  QSplitter* FSplitter = nullptr;
  QToolBar* FToolBar = nullptr;
  TMessage FMessage;
  bool FShown = false;
};

}  // namespace vdn
