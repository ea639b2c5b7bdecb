// The simulation window: one simulation document in an MDI child window, its component tree,
// the tabs shown for the selected node, the start and finish dates, the run panel and the
// Logging and Errors tabs. Runs go through TSimRunner on a 200 ms timer.
#pragma once

#include "core/modelreg.h"
#include "gui/simformrules.h"
#include "gui/simmodel.h"
#include "gui/simpage.h"
#include "gui/simrun.h"
#include "gui/simtreeedits.h"

#include <QIcon>
#include <QList>
#include <QMdiSubWindow>
#include <QString>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QTimer;

namespace vdn {

class TProgressForm;

class TCWSimulation;
class TDXLComponent;
class TModelRegistry;
class TNVSession;
class TSimForm;
class TSimInitPage;

// Makes a palette button a drag source of its registry entry (palette caption and hint).
void makePaletteDragSource(QWidget* button, const std::string& palette, const std::string& name);

// The model tree: drags carry the component's element text, drops go to the window's rules
// (canDropOnNode/dropOnNode), so tests drive them without a drag; keys go to the window.
class TSimModelTree : public QTreeWidget {
 public:
  explicit TSimModelTree(TSimForm& form);
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;

 protected:
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
  bool dropMimeData(QTreeWidgetItem* parent, int index, const QMimeData* data,
                    Qt::DropAction action) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TSimForm& FForm;
};

class TSimForm : public QMdiSubWindow, private TSimRunView {
  Q_OBJECT

 public:
  TSimForm(TModelRegistry& registry, TNVSession& session, QWidget* parent = nullptr);
  ~TSimForm() override;

  // A new document: the time server and sequencer, plus management and output components as
  // the settings say.
  void addDefaultModels();
  // False (with the message shown) when the file is not a document or does not read; the
  // window then keeps no file name and an empty document.
  bool LoadSim(const QString& fileName);
  // A document text, or a bare SDML script (notes and logging left as they are), read as the
  // file `fileName`, which the window then carries.
  bool LoadXML(const std::string& text, const QString& fileName);
  bool LoadSDML(const std::string& text, const QString& fileName);
  // An imported document: copied in with its dates, and left modified until it is saved.
  void LoadFromSimulation(const TCWSimulation& newSim);
  TProgressForm* progressWindow();
  // 1 saved, 2 cancelled (or not written).
  int SaveXML();
  bool SaveAs();
  // The SDML text of the document written to `file` (the window keeps its own file name).
  bool exportSDML(const QString& file, QString* error = nullptr);
  // A document read from an SDML file written back to it, as a save of a document file is.
  bool SaveSDML(QString* error = nullptr);

  static bool isXMLFile(const QString& fileName);
  // The first sName + n + "." + sExt (n = 1, 2, ...) that does not exist.
  static QString GetNextFilename(const QString& sName, const QString& sExt);

  // The program's exit asks every window before it closes any: askClose() puts the save
  // question (QMessageBox::Yes/No/Cancel; No when unchanged, Cancel while running), then,
  // once every window answered, settleClose() saves on Yes (false when that was cancelled)
  // and lets the window close without asking again.
  int askClose();
  bool settleClose(int answer);
  void cancelClose() { FCloseSettled = false; }
  QString SaveFileName() const { return FSaveFile; }
  void setSaveFileName(const QString& name);
  // Changed since it was last loaded or saved: what runs, the notes, or the report plans and
  // the result chosen to open.
  bool SimModified();
  // The window's title without the modified mark's placeholder.
  QString caption() const;
  bool SimRunning() const { return FRunner->running() || FRunner->activeRun(); }
  bool runMatchesSim();
  std::uint32_t simulationHash();
  TCWSimulation& simulation() { return *FDoc; }
  TSimRunner& runner() { return *FRunner; }

  void startRun(bool analysis);
  void stopRun();
  bool prepareForRun();
  bool isModelSelected() const;
  bool isSimulationSelected() const;
  bool isManagerScriptshowing() const;
  // Rebuilds the model tree from the document and selects its first node.
  void rebuildTree();
  void selectNode(QTreeWidgetItem* node);

  // -- the model tree ------------------------------------------------------------------------
  TDXLComponent* selectedComponent() const;
  QTreeWidgetItem* nodeOfComponent(const TDXLComponent* comp) const;
  // What a drop of `data` on `target` would do; the drop itself (false when refused).
  bool canDropOnNode(const QMimeData* data, QTreeWidgetItem* target) const;
  bool dropOnNode(const QMimeData* data, QTreeWidgetItem* target);
  // The drag data of a node: the component's element text (nullptr for the root).
  QMimeData* dragData(QTreeWidgetItem* node);
  // Adds a component from its element text below `node`; nullptr (with the message) when it
  // cannot be built, the document then unchanged.
  QTreeWidgetItem* addComponentFromSDML(const std::string& text, QTreeWidgetItem* node);
  // Adds the palette's registry entry `name` below `target`.
  QTreeWidgetItem* addPaletteComponent(QTreeWidgetItem* target, const std::string& palette,
                                       const std::string& name);
  void copyComponent();
  void cutComponent();
  bool pasteComponent();
  // Asks, then deletes the selected component; false when nothing was deleted.
  bool deleteComponent();
  // The edited text of a node; refused (beep, old text back) when empty or, for a component,
  // a sibling's name.
  bool renameNode(QTreeWidgetItem* node, const QString& text);
  // Ctrl+Up / Ctrl+Down: the node moves among its siblings.
  bool moveNode(QTreeWidgetItem* node, bool down);
  void expandChildren(QTreeWidgetItem* node, bool expand);
  // The tree's popup menu brought up to date for the selected node.
  QMenu* treeMenu();
  TSimPopupState popupState() const;
  void updateTreeMenu();
  // The event-ordering dialogs over all components or for one; true when accepted. A
  // component's dialog starts from its "subscribed_events", which take the accepted order.
  bool sequenceSimulation();
  bool sequenceComponent(TDXLComponent* comp);
  // "Sequence" on the selected node: the "subscribed_events" values are rewritten from the
  // accepted order.
  bool sequenceSelected();
  // Double-click and "Initialise": the library's own editor.
  bool initialiseSelected();
  TSimInitPage* initPage() const { return FInitPage; }
  bool treeKey(QKeyEvent* event);

  // Replaceable for tests: message boxes, the save question (QMessageBox::Yes/No/Cancel),
  // the save dialog (returns the chosen file or ""), what a finished run list opens.
  void setMessage(std::function<void(const QString&)> f) { FMessage = std::move(f); }
  void setAsker(std::function<int(const QString&)> f) { FAsker = std::move(f); }
  // Yes/No questions of the model tree (true: Yes).
  void setConfirm(std::function<bool(const QString&)> f) { FConfirm = std::move(f); }
  void setBeep(std::function<void()> f) { FBeep = std::move(f); }
  void setSaveChooser(std::function<QString(const QString& title, const QString& proposal)> f) {
    FChooser = std::move(f);
  }
  void setResultOpener(std::function<void(const QString&)> f) { FOpener = std::move(f); }
  // Tells the main window to enable or disable its results button.
  void setResultsButton(std::function<void(bool)> f) { FResultsButton = std::move(f); }
  void setCapture(TCapturedOutput* capture) { FRunner->setCapture(capture); }
  // Starts the text editor on a file (editor, file, working folder); false when it did not.
  using TEditorLauncher =
      std::function<bool(const QString& editor, const QString& file, const QString& folder)>;
  void setEditorLauncher(TEditorLauncher f) { FEditorLauncher = std::move(f); }
  // The save dialog of "Copy database to HDF..." (title, proposal -> file, "" when cancelled).
  void setHDFChooser(std::function<QString(const QString&, const QString&)> f) {
    FHDFChooser = std::move(f);
  }
  // Where TLH5.so is; the program's folder unless set.
  void setHDFLibraryFolder(const QString& folder) { FHDFLibraryFolder = folder; }
  // The main window's help of a library (its path).
  void setModelHelp(std::function<void(const QString&)> f) { FModelHelp = std::move(f); }

  // "View log file": the trace file in the user's text editor.
  bool viewTraceFile();
  // "View text output": the selected text-output component's file in the text editor.
  bool viewTextOutput();
  // "Copy database to HDF...": the selected output component's database into an HDF5 file.
  bool copyDatabaseToHDF();
  // The tree's Help: the selected component's library help.
  void showSelectedHelp();
  QPushButton* viewTraceButton() const { return FViewTrace; }

  // The program's image list and icon map (not owned; they outlive the window) and how a
  // library missing from the map gets its icon (path, context, name -> image index).
  using TIconAdder = std::function<int(const std::string&, const std::string&, const std::string&)>;
  void setModelIcons(const QList<QIcon>* images, const TModelImageMap* map, TIconAdder adder);
  // The trees take the images again; with refreshIndexes every node's icon is looked up anew.
  void updateModelIcons(bool refreshIndexes);

  // The controls, by their names.
  QTabWidget* leftTabs() const { return FLeft; }
  QTabWidget* rightTabs() const { return FRight; }
  QTreeWidget* modelTree() const { return FTree; }
  QPushButton* runButton() const { return FRunBtn; }
  QPushButton* analysisButton() const { return FAnalysisBtn; }
  QPushButton* stopButton() const { return FStopBtn; }
  QProgressBar* gauge() const { return FGauge; }
  QProgressBar* analysisBar() const { return FAnalysisBar; }
  QLabel* dateLabel() const { return FDateLbl; }
  QDateEdit* startDateBox() const { return FStartBox; }
  QDateEdit* endDateBox() const { return FEndBox; }
  QTextEdit* notesMemo() const { return FNotes; }
  QPlainTextEdit* errorMemo() const { return FErrors; }
  QCheckBox* errorLogBox() const { return FErrorLog; }
  QLineEdit* errorFileBox() const { return FLogFile; }
  QCheckBox* traceLogBox() const { return FTraceLog; }
  QLineEdit* traceFileBox() const { return FTraceFile; }
  QComboBox* resultsBox() const { return FShowResults; }
  QTimer* runTimer() const { return FTimer; }
  // Tab indices of the right-hand pages.
  QWidget* page(const QString& objectName) const;
  bool tabShown(const QString& objectName) const;
  // Puts `page` in place of the right-hand page named `objectName` ("initialiseTab",
  // "outputTab", "analysisTab", "managerTab"); the window owns it from then on.
  void installPage(const QString& objectName, TSimPage* page);
  // The installed pages, each told of the selected node and asked for its edits.
  const std::vector<TSimPage*>& pages() const { return FPages; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Every title the window is given carries the placeholder of its modified mark.
  bool event(QEvent* event) override;

 private:
  // TSimRunView
  void setRunMode(bool running) override;
  void setTimer(bool on) override;
  void showGauge(int percent) override;
  void showDate(const std::string& text) override;
  void showOverall(int percent, bool visible) override;
  void errorBox(const std::string& text) override;
  void beep() override;
  void listDone(bool fatal, bool aborted) override;
  void buildingAnalysis(bool begin) override;
  bool askReplace(const std::string& question) override;

  void buildControls();
  bool loadText(const std::string& bytes, const QString& fileName, bool sdml);
  QWidget* buildLoggingPage();
  void showNode(QTreeWidgetItem* node);
  void showRunButtons(bool running);
  void showErrors();
  void showResult();
  void loggingFromDocument();
  void loggingToSettings();
  void loggingEnables();
  void syncDocument();
  void setTab(const QString& objectName, bool shown);
  void fillResultChoices();
  void datesChanged();
  void dateChanged(bool start);
  void buildTreeMenu();
  TSimDropTarget dropTarget(QTreeWidgetItem* node) const;
  TSimDragInfo dragInfo(const QMimeData* data, QTreeWidgetItem* target) const;
  std::vector<std::string> siblingNames(QTreeWidgetItem* parent, const TDXLComponent* except) const;
  std::vector<std::string> childNames(const TDXLComponent* parent,
                                      const TDXLComponent* except) const;
  void overwriteComponent(TDXLComponent* comp, const std::string& text);
  void selectComponent(const TDXLComponent* comp);
  std::string componentText(TDXLComponent* comp, int indent);
  void initOutput(TDXLComponent* comp);
  // Where a new output's database goes, clear of every open document's databases.
  TNewOutputPlace outputPlace() const;
  // An output's database given by default follows the document's file name when that changes.
  void rememberDefaultDatabase(const TDXLComponent* comp);
  void followDocumentName();
  std::vector<std::pair<const TDXLComponent*, std::string>> FDefaultDatabases;
  QString FDefaultsFile;  // the file name the default databases were given for
  // Components kept without their library are shown as such.
  void markMissingComponents();

  TModelRegistry& FRegistry;
  TNVSession& FSession;
  std::unique_ptr<TCWSimulation> FDoc;
  TRunLogging FLogging;
  std::unique_ptr<TSimRunner> FRunner;
  QString FSaveFile;
  std::uint32_t FSimSavedHash = 0;
  QString FSavedNotes;  // the notes as last loaded or saved
  // The report plans and the result chosen to open, which the hash leaves out (they change
  // no result), as last loaded or saved.
  std::string plansState() const;
  std::string FSavedPlans;
  // plansWritten false: the file written holds no plans (an SDML script), so plans changed
  // since the last load are still unsaved.
  void markSaved(bool plansWritten = true);
  // The title's mark of unsaved changes, after a change the user made.
  void markChanged();
  std::uint32_t FSimAtRunHash = 0;
  bool FLoading = false;
  // Shown while a document is read or an analysis is built.
  TProgressForm* FProgress = nullptr;
  void showProgress(const QString& message);
  void hideProgress();
  bool FCloseSettled = false;

  QTabWidget* FLeft = nullptr;
  QTabWidget* FRight = nullptr;
  TSimModelTree* FTree = nullptr;
  QMenu* FTreeMenu = nullptr;
  TSimInitPage* FInitPage = nullptr;
  bool FTreeQuiet = false;
  QPushButton* FRunBtn = nullptr;
  QPushButton* FAnalysisBtn = nullptr;
  QPushButton* FStopBtn = nullptr;
  QProgressBar* FGauge = nullptr;
  QProgressBar* FAnalysisBar = nullptr;
  QLabel* FDateLbl = nullptr;
  QDateEdit* FStartBox = nullptr;
  QDateEdit* FEndBox = nullptr;
  QComboBox* FSimType = nullptr;
  QComboBox* FShowResults = nullptr;
  QTextEdit* FNotes = nullptr;
  QPlainTextEdit* FErrors = nullptr;
  QPlainTextEdit* FInitText = nullptr;
  QCheckBox* FErrorLog = nullptr;
  QLineEdit* FLogFile = nullptr;
  QCheckBox* FTraceLog = nullptr;
  QLineEdit* FTraceFile = nullptr;
  QCheckBox* FTraceComp = nullptr;
  QCheckBox* FTraceMsg = nullptr;
  QCheckBox* FTraceConnect = nullptr;
  QCheckBox* FTraceTimes = nullptr;
  QCheckBox* FTraceStart = nullptr;
  QCheckBox* FTraceEnd = nullptr;
  QDateEdit* FTraceStartDate = nullptr;
  QDateEdit* FTraceEndDate = nullptr;
  QPushButton* FViewTrace = nullptr;
  QTimer* FTimer = nullptr;
  std::vector<std::pair<QWidget*, QString>> FRightPages;
  std::vector<TSimPage*> FPages;
  TDXLComponent* FShownComp = nullptr;
  // What the last run's start said of its event sequence, shown first in the Errors tab.
  QStringList FSequenceNotes;
  QWidget* FLastPage = nullptr;

  std::function<void(const QString&)> FMessage;
  std::function<int(const QString&)> FAsker;
  std::function<bool(const QString&)> FConfirm;
  std::function<void()> FBeep;
  std::function<QString(const QString&, const QString&)> FChooser;
  std::function<void(const QString&)> FOpener;
  std::function<void(bool)> FResultsButton;
  bool launchEditor(const QString& file);
  TEditorLauncher FEditorLauncher;
  std::function<QString(const QString&, const QString&)> FHDFChooser;
  QString FHDFLibraryFolder;
  std::function<void(const QString&)> FModelHelp;
  const QList<QIcon>* FImages = nullptr;
  const TModelImageMap* FIconMap = nullptr;
  TIconAdder FIconAdder;
  void applyModelIcons();
};

}  // namespace vdn
