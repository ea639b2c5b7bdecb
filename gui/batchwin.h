// The batch window: a list of simulation documents with their folders and status words, the
// buttons and tool bar that check, open and run them, a gauge and a status label. A child of
// the main window's MDI area; the batch set itself (file, check, runs) is TBatchSet.
#pragma once

#include "gui/batchset.h"

#include <QMdiSubWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMdiArea;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace vdn {

class TModelRegistry;
class TNVSession;

class TBatchForm : public QMdiSubWindow, private TBatchHost {
  Q_OBJECT

 public:
  // The main window's simulation windows, as far as the batch uses them.
  struct TSimWindows {
    std::function<void(const QString& path)> open;
    std::function<bool(const QString& path)> isModified;
    std::function<void(const QString& path)> save;
  };
  // What a file dialog returns; empty after Cancel.
  enum class TFileDialog { AddSimulations, OpenBatch, SaveBatch, SaveClone };
  using TFileChooser = std::function<QStringList(TFileDialog kind, const QString& startFile)>;
  // A question: the buttons are Yes/No, or Yes/No/Cancel.
  using TAsker = std::function<TBatchHost::TAnswer(const QString& text, bool withCancel)>;
  using TInformer = std::function<void(const QString& caption, const QString& text)>;

  // session may be null (10 runs kept in memory); the registry is opened here when null.
  explicit TBatchForm(QWidget* parent = nullptr, TNVSession* session = nullptr);
  ~TBatchForm() override;

  TBatchSet& batch() { return *FBatch; }
  // The results dialog's view of the members.
  int SimCount() const { return FBatch->SimCount(); }
  QString SimFileName(int index) const;

  // Loads a list; on a read error the "Error" box, and the list holds what was read.
  void LoadFileList(const QString& fileName);
  // Saves to the name (Save As when empty); false on an error (shown) or Cancel.
  bool SaveFileList(const QString& fileName);
  bool SaveAs();

  void setSimWindows(TSimWindows windows) { FWindows = std::move(windows); }
  void setFileChooser(TFileChooser chooser) { FChooser = std::move(chooser); }
  void setAsker(TAsker asker) { FAsker = std::move(asker); }
  void setInformer(TInformer informer) { FInformer = std::move(informer); }
  // The installed libraries documents are read with (borrowed).
  void setModelList(const TModelList* models);

  // -- the controls, for the main window and tests -------------------------------------------
  QTreeWidget* list() const { return lvFiles; }
  QLabel* statusLabel() const { return lblStatus; }
  QProgressBar* gauge() const { return Gauge1; }
  QCheckBox* logBox() const { return cbLog; }
  QTimer* timer() const { return runTimer; }
  QPushButton* button(const QString& objectName) const;
  QAction* toolAction(const QString& objectName) const;
  // Shows the entries, statuses, label and gauge as the batch set holds them.
  void refresh();
  // The close question alone (the program's exit asks before it closes anything): false while
  // the batch runs or when cancelled; true lets the window close without asking again.
  bool queryClose();
  void cancelClose() { FCloseSettled = false; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // TBatchHost
  TAnswer ask(const std::string& text, bool withCancel) override;
  void inform(const std::string& caption, const std::string& text) override;
  void processEvents() override;
  bool simulationModified(const std::string& path) override;
  void saveSimulation(const std::string& path) override;
  void openSimulation(const std::string& path) override;
  void statusChanged() override;
  void entriesChanged() override;

  QStringList chooseFiles(TFileDialog kind, const QString& startFile);
  void syncSelection();
  void selectionChanged();
  void enableControls(bool enable);
  void updateCaption();
  void addFiles();
  void cloneSelected();
  void moveSelected(int delta);
  void loadOther();
  void onTimer();
  bool saveQuestion(const QString& text);

  std::unique_ptr<TBatchSet> FBatch;
  bool FCloseSettled = false;
  TNVSession* FSession;
  std::unique_ptr<TModelRegistry> FModelRegistry;
  TSimWindows FWindows;
  TFileChooser FChooser;
  TAsker FAsker;
  TInformer FInformer;
  bool FFilling = false;
  bool FModelsSet = false;

  QTreeWidget* lvFiles;
  QPushButton *btnAdd, *btnClone, *btnOpen, *btnOpenAll, *btnRun, *btnRunAll, *btnDelete, *btnCheck,
      *btnCheckAll, *btnClose;
  QToolButton *sbMoveUp, *sbMoveDown;
  QAction *tbLoad, *tbSave, *tbGo, *tbSkip, *tbStop;
  QProgressBar* Gauge1;
  QLabel* lblStatus;
  QCheckBox* cbLog;
  QTimer* runTimer;
  QWidget* FButtonPanel;
};

// Opens a batch window in the area for the list file (empty: a new list) and shows it.
TBatchForm* openBatchWindow(QMdiArea* area, const QString& file /* empty = new list */,
                            TNVSession* session = nullptr);

}  // namespace vdn
