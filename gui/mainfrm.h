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

class TCapturedOutput;
class TModelRegistry;
class TModelInfo;
class TNVSession;
class TSimForm;
class TVRepository;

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
  // The open and save dialogs (title, proposal or folder → chosen file, "" when cancelled).
  using TChooser = std::function<QString(const QString& title, const QString& start)>;
  void setOpenChooser(TChooser f) { FOpenChooser = std::move(f); }
  void setSaveChooser(TChooser f) { FSaveChooser = std::move(f); }
  // The file dialog of File > Import.
  void setImportChooser(TChooser f) { FImportChooser = std::move(f); }
  // The program's captured standard output, handed to every simulation window.
  void setCapture(TCapturedOutput* capture) { FCapture = capture; }

  // -- simulation windows ---------------------------------------------------------------------
  // A new document with its default components, titled "Untitled-" + the child count.
  TSimForm* CreateNewSim();
  // Brings an open window of the file to the front, else opens it (nullptr when refused).
  TSimForm* Open(const QString& fileName);
  // The first simulation window holding that file (same absolute path, ignoring case).
  TSimForm* GetSimForm(const QString& fileName) const;
  // By extension: documents and batch lists open, farm-system libraries are imported; other
  // imports say they are not available yet.
  void openFile(const QString& fileName);
  // Imports a farm system of a library file into a new simulation window (null when cancelled
  // or refused; the reason is shown).
  TSimForm* importFarmSystemFile(const QString& file);

  TSimForm* activeSimForm() const;
  // The Reopen submenu from the history.
  void UpdateMenuHistory();
  // Enabling and captions of the commands for the active child window.
  void updateMenus();
  void saveActive();
  void saveActiveAs();
  void runActive();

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
  // Made when the panel first opens: reading the repositories waits until they are wanted.
  TVRepository* FRepository = nullptr;
  void showRepository(bool open);
  void prepareCondor();
  void importDialog();
  QSplitter* FSplitter = nullptr;
  QToolBar* FToolBar = nullptr;
  TSimForm* newSimForm();
  void openDialog();

  TMessage FMessage;
  TChooser FOpenChooser;
  TChooser FSaveChooser;
  TChooser FImportChooser;
  TCapturedOutput* FCapture = nullptr;
  bool FShown = false;
};

}  // namespace vdn
