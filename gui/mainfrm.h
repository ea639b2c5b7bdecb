// The Verdane program's main window: the MDI area holding the simulation, batch and results
// windows, the palette of installed component libraries, the menus and the tool bar, and the
// panel the repository window docks into.
#pragma once

#include "core/modelreg.h"
#include "gui/scripttool.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QDialog;
class QMdiArea;
class QPrinter;
class QPrintPreviewDialog;
class QSplitter;
class QTabWidget;
class QToolButton;
class QToolBar;

namespace vdn {

class TCapturedOutput;
class TComponentPalette;
class TModelDescriber;
class TModelRegistry;
class TModelInfo;
class TNVSession;
class TSequenceEditor;
class TSimForm;
class TVRepository;
class TfrmBrowser;
class TSessionBrowserSettings;
class TResultSources;
class TResultsSettings;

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
  QTabWidget* palette() const;
  TComponentPalette* componentPalette() const { return FPalette; }
  // After the palette changed, every simulation window updates its component icons.
  void refreshModelIcons(bool refreshIndexes);
  QMdiArea* mdiArea() const { return FMdi; }
  // A menu command or tool button by its object name (e.g. "About1", "btnNew").
  QAction* command(const QString& name) const;
  // Where messages of commands not built yet, and errors, go (a message box unless replaced).
  using TMessage = std::function<void(const QString&)>;
  void setMessage(TMessage f) { FMessage = std::move(f); }
  // The open and save dialogs (title, proposal or folder → chosen file, "" when cancelled).
  using TChooser = std::function<QString(const QString& title, const QString& start)>;
  void setOpenChooser(TChooser f) {
    FOpenChooser = [f = std::move(f)](const QString& title, const QString& start, const QString&) {
      return f(title, start);
    };
  }
  // The open dialog with the file types it offers (title, folder, filter -> chosen file).
  using TFilteredChooser =
      std::function<QString(const QString& title, const QString& start, const QString& filter)>;
  void setFilteredOpenChooser(TFilteredChooser f) { FOpenChooser = std::move(f); }
  void setSaveChooser(TChooser f) { FSaveChooser = std::move(f); }
  // The file dialog of File > Import.
  void setImportChooser(TChooser f) { FImportChooser = std::move(f); }
  // The program's captured standard output, handed to every simulation window.
  void setCapture(TCapturedOutput* capture) { FCapture = capture; }
  // Questions answered Yes (true) or No.
  using TAsker = std::function<bool(const QString&)>;
  void setAsker(TAsker f) { FAsker = std::move(f); }
  // The folder dialog (title, start folder -> chosen folder, "" when cancelled).
  void setFolderChooser(TChooser f) { FFolderChooser = std::move(f); }
  // Runs a dialog the window has filled (paths, SDML text, install model); true for OK.
  using TDialogRunner = std::function<bool(QDialog&)>;
  void setDialogRunner(TDialogRunner f) { FDialogRunner = std::move(f); }
  // Starts the text editor on a file (editor, file, working folder); false when it did not.
  using TEditorLauncher =
      std::function<bool(const QString& editor, const QString& file, const QString& folder)>;
  void setEditorLauncher(TEditorLauncher f) { FEditorLauncher = std::move(f); }
  // Loads and describes a library being installed; not owned (the engine's loader unless set).
  void setDescriber(TModelDescriber* describer) { FDescriber = describer; }
  // The palette's questions at start-up (a library missing, a library changed); message
  // boxes unless set.
  using TModelQuestionHook = std::function<TModelAnswer(const std::string&, TModelQuestion)>;
  void setModelAsker(TModelQuestionHook f) { FModelAsker = std::move(f); }
  // Start-up: every palette library's file is checked; a missing one is uninstalled and a
  // changed one described again when the user says so, and the palette shows the result.
  void checkPaletteLibraries();
  // Tools > Default sequence: every installed library's events, those of entries that record
  // none read from the library.
  void editDefaultSequence();
  // The print and print-preview dialogs of the report browsers (tests answer them).
  void setPrintDialog(std::function<bool(QPrinter&)> f) { FPrintDialog = std::move(f); }
  void setPreviewDialog(std::function<void(QPrintPreviewDialog&)> f) {
    FPreviewDialog = std::move(f);
  }

  // -- simulation windows ---------------------------------------------------------------------
  // A new document with its default components, titled "Untitled-" + the child count.
  TSimForm* CreateNewSim();
  // Brings an open window of the file to the front, else opens it (nullptr when refused).
  TSimForm* Open(const QString& fileName);
  // The first simulation window holding that file (same absolute path, ignoring case).
  TSimForm* GetSimForm(const QString& fileName) const;
  // By extension: documents and batch lists open, scripts and farm-system libraries are
  // imported.
  void openFile(const QString& fileName);
  // Imports a farm system of a library file into a new simulation window (null when cancelled
  // or refused; the reason is shown).
  TSimForm* importFarmSystemFile(const QString& file);

  // Imports a document, SDML script, Ostra script or farm-system file from another machine.
  void importFile(const QString& fileName);
  // Finds the paths the text names, resolves them, lets the user mend the rest and rewrites
  // the text; false when the paths dialog was cancelled or the text is no XML.
  bool checkScriptPaths(std::string& text, const QString& importFolder);
  void resolveScriptPaths(TPathList& paths, const QString& importFolder);
  // The install dialog on the given library and context file (empty to choose), then the
  // registration; true when the library was installed.
  bool installModel(const QString& tabName, const QString& modelPath, const QString& contextPath);
  // Export..., View SDML and Statistics of the active simulation window.
  void exportActive();
  void viewSDML();
  void showStatistics();
  // What a finished run list of `form` opens: "Simulation results" or a report plan's name.
  void openResult(TSimForm* form, const QString& what);
  // A report in a browser child window; the browser deletes the report's files on closing.
  TfrmBrowser* openReportBrowser(const std::string& file, const std::vector<std::string>& manifest,
                                 const std::string& reportType, const QString& title);
  TfrmBrowser* activeBrowser() const;
  void printActive();
  // Tools > Upgrade simulation: the Ostra components of a saved file to other installed builds.
  void upgradeSimulation();
  void printPreviewActive();

  TSimForm* activeSimForm() const;
  // The Reopen submenu from the history.
  void UpdateMenuHistory();
  // Enabling and captions of the commands for the active child window.
  void updateMenus();
  void saveActive();
  void saveActiveAs();
  void runActive();
  // A termination request: runs are stopped (their written rows kept), nothing is asked,
  // every open box is left and the program ends.
  void endOnSignal();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildMenus();
  bool libraryInUse(const std::string& compClass) const;
  // Runs a registry command with the libraries' describer set.
  void withLibraryDescriber(const std::function<void()>& command);
  void restorePlacement();
  // The palette tab, the repository panel's height and the window's place, for the next start.
  void saveLayout();
  // The Window menu's list of child windows, and Tile inside the MDI area.
  void updateWindowMenu();
  void tileChildren();
  void newFile();
  void showOptions();
  void viewModels();

  TNVSession& FSession;
  TModelRegistry& FRegistry;
  // The event-ordering dialog of the registry's sequencing commands, over this window.
  std::unique_ptr<TSequenceEditor> FSequenceEditor;
  QString FOpenCommand;
  QMdiArea* FMdi = nullptr;
  TComponentPalette* FPalette = nullptr;
  QWidget* FReposPanel = nullptr;
  // Made when the panel first opens: reading the repositories waits until they are wanted.
  TVRepository* FRepository = nullptr;
  // panelHeight 0: a quarter of the window.
  void showRepository(bool open, int panelHeight = 0);
  void prepareCondor();
  void importDialog();
  QSplitter* FSplitter = nullptr;
  QToolBar* FToolBar = nullptr;
  TSimForm* newSimForm();
  void openDialog();

  TMessage FMessage;
  TFilteredChooser FOpenChooser;
  TChooser FSaveChooser;
  TChooser FImportChooser;
  TCapturedOutput* FCapture = nullptr;
  bool FShown = false;
  bool FEnding = false;
  TAsker FAsker;
  TChooser FFolderChooser;
  TDialogRunner FDialogRunner;
  TEditorLauncher FEditorLauncher;
  TModelDescriber* FDescriber = nullptr;
  TModelQuestionHook FModelAsker;
  std::function<bool(QPrinter&)> FPrintDialog;
  std::function<void(QPrintPreviewDialog&)> FPreviewDialog;
  std::unique_ptr<TSessionBrowserSettings> FBrowserSettings;
  // The Simulation Results window's view of the open windows and of the settings.
  std::unique_ptr<TResultSources> FResultSources;
  std::unique_ptr<TResultsSettings> FResultsSettings;
  void showResults();
  QString FModelSearchFolder;
  QString askSaveFile(const QString& title, const QString& start, const QString& filter,
                      const QString& defaultExt);
};

}  // namespace vdn
