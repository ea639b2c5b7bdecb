// The repository pane of the main window: one tree holding the read-only standard repository
// shipped with the program and the user's custom repository, and a page area that previews or
// edits the selected item. Items are made, renamed, deleted, copied, pasted and dragged between
// the two repositories, and dragged in from simulation windows.
//
// The rules of the pop-up menu, the pages and drops, what the commands do to the items and the
// two repositories' files are plain code without a window (reposrules.h, reposedits.h,
// reposfiles.h); the tree's model routes its drops to the window, so drops are driven through
// canDropMimeData/dropMimeData without a drag.
#pragma once

#include "gui/cwclip.h"
#include "gui/reposedits.h"
#include "gui/reposfiles.h"
#include "gui/reposrules.h"

#include <QIcon>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTextBrowser;
class QTreeView;

namespace vdn {

class TCompItem;
class TCWSimulation;
class TDXLComponent;
class TGReport;
class TNVSession;
class TReposItem;
class TSynManager;
class TVTTreeModel;
class TVTInitsContainer;

// The drag data of a simulation component or of a report plan (kMimeSFObject).
std::unique_ptr<QMimeData> simulationComponentDragData(TCWSimulation& simulation,
                                                       TDXLComponent* component);
std::unique_ptr<QMimeData> reportPlanDragData(const TGReport& plan);

// The text of a multi-line editor as its lines (reposEditorLines).
std::vector<std::string> editorLines(const QString& text);
// The tree's picture of an image index (kReposImg...).
QIcon reposImageIcon(int index);

class TVRepository;

// The tree's model: nodes carry their item; drops go to the window.
class TReposTreeModel : public QStandardItemModel {
  Q_OBJECT
 public:
  explicit TReposTreeModel(TVRepository& window);

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;

 private:
  TVRepository& FWindow;
};

class TVRepository : public QWidget {
  Q_OBJECT

 public:
  // Questions: the text and the buttons offered; the answer.
  using TQuestion =
      std::function<QMessageBox::StandardButton(const QString& text, QMessageBox::StandardButtons)>;
  using TMessage = std::function<void(const QString& text)>;
  // The Open dialog: the folder it starts in; the chosen file, "" when cancelled.
  using TFileChooser = std::function<QString(const QString& startFolder)>;
  // The folder chooser of an outputs database's "dbname": "" when cancelled.
  using TFolderChooser = std::function<QString(const QString& current)>;

  // The settings are the program's; the window borrows them.
  explicit TVRepository(TNVSession& session, QWidget* parent = nullptr);
  ~TVRepository() override;

  // Opens both repositories and builds the tree; the standard root ends selected.
  void OpenRepository();
  // The icon of a component node's library (its executable); the window's own when unset or
  // null.
  void setComponentIcon(std::function<QIcon(const std::string&)> f) {
    FComponentIcon = std::move(f);
  }
  // Commits pending edits and offers to save each changed repository; false when the user
  // cancels (the program then stays open).
  bool queryClose();

  // The node's item; nullptr for no node and for the two roots.
  TReposItem* GetReposItem(const QModelIndex& node) const;
  // Puts the selected item on the clipboard.
  void CopyItemToClipboard();

  // -- commands on the selected node (the pop-up menu's) ------------------------------------
  void openFile();
  void save();
  void cut();
  void copy() { CopyItemToClipboard(); }
  void paste();
  void pasteAsScript();
  void rename();
  // With `ask` the question "Delete <caption> ?" comes first.
  void deleteSelected(bool ask = true);
  void newFolder();
  void newCodeFragment();
  // Applies the pop-up rules to the menu's commands, as showing the menu does.
  TReposPopupState updatePopup();

  // -- drops (through the tree's model) -------------------------------------------------------
  bool canDrop(const QMimeData* data, const QModelIndex& target) const;
  bool drop(const QMimeData* data, const QModelIndex& target);
  QMimeData* dragData(const QModelIndex& node);

  // -- the parts, for the main window and tests -------------------------------------------------
  TCWRepository& stdRepository() const { return FFiles->repository(false); }
  TCWRepository& custRepository() const { return FFiles->repository(true); }
  bool stdIsWriteable() const { return FFiles->stdIsWriteable(); }
  // The CRC-32 of each repository's one-line XML at its last load or save.
  std::uint32_t stdRepHash() const { return FFiles->hash(false); }
  std::uint32_t custRepHash() const { return FFiles->hash(true); }
  QTreeView* tree() const { return FTree; }
  TReposTreeModel* model() const { return FModel.get(); }
  QModelIndex stdRoot() const;
  QModelIndex custRoot() const;
  // The node of an item; invalid when it has none.
  QModelIndex nodeOf(const TReposItem* item) const;
  QModelIndex selectedNode() const;
  void selectNode(const QModelIndex& node);
  TReposNodeInfo nodeInfo(const QModelIndex& node) const;
  int nodeImage(const QModelIndex& node) const;

  QStackedWidget* pages() const { return FPages; }
  // "PropertiesTab", "notesTab", "managerTab", "reportTab" or "reposTab".
  QString currentPage() const;
  QTreeView* initTree() const { return FInitTree; }
  TVTTreeModel* initModel() const { return FInitModel.get(); }
  QPlainTextEdit* initMemo() const { return FMemoInit; }
  QPlainTextEdit* notesMemo() const { return FMemoNotes; }
  QPlainTextEdit* scriptEditor() const { return FScriptEditor; }
  QTextBrowser* reportView() const { return FReportView; }
  QMenu* treePopupMenu() const { return FTreePopup; }
  QMenu* scriptPopupMenu() const { return FScriptPopup; }
  // A command by its object name ("miOpenfile", "miSave", "miCut", "miCopy", "miPaste",
  // "miPasteAsScript", "Rename1", "miDelete", "miNewFolder", "NewCodefragment1", "Cut1",
  // "Copy1", "Paste1").
  QAction* command(const QString& name) const;
  // Sets the script editor pop-up's commands as showing it does.
  void updateScriptPopup();

  // Writes pending edits of the shown item into it.
  void commitEdits();
  // Edits an init value the way a double click in the init tree does (the outputs database's
  // folder through the folder chooser); true when a value changed.
  bool editInitValue(const QModelIndex& initIndex);

  void setQuestion(TQuestion f) { FQuestion = std::move(f); }
  void setMessage(TMessage f) { FMessage = std::move(f); }
  void setFileChooser(TFileChooser f) { FFileChooser = std::move(f); }
  void setFolderChooser(TFolderChooser f) { FFolderChooser = std::move(f); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Root { None, Std, Cust };
  std::function<QIcon(const std::string&)> FComponentIcon;

  static bool isCustom(Root which) { return which == Root::Cust; }
  void buildTree(QSplitter* splitter);
  void buildPages(QSplitter* splitter);
  QWidget* addPage(const char* name, bool keepMargins = false);
  void buildPropertiesPage();
  void buildScriptPage();
  void buildMenus();
  void setFolderImage(const QModelIndex& node, int image);
  QStandardItem* addRoot(const QString& caption, Root which);
  QStandardItem* addItemNode(QStandardItem* parent, TReposItem* item);
  void fillNode(QStandardItem* node, TCWRepository& repository, TReposItem* item);
  void loadInto(Root which, const std::string& path);
  Root rootOf(const QModelIndex& node) const;
  TCWRepository* repositoryOf(const QModelIndex& node) const;
  QStandardItem* nodeItem(const QModelIndex& node) const;
  bool locked(const QModelIndex& node) const;
  bool saveRoot(Root which);
  // Asks to save a changed repository: false when the user cancels.
  bool askToSave(Root which);
  void showSelected(const QModelIndex& node);
  void showComponentInits(TCompItem& comp);
  void clearPages();
  void forgetShown(const TReposItem* item);
  // A new empty folder or code fragment below the selected node.
  void newItem(bool code);
  TReposItem* insertUnder(const QModelIndex& node, const std::string& text,
                          const std::string& kind);
  QModelIndex addNodeFor(const QModelIndex& parentNode, TReposItem* item);
  bool removeItem(const QModelIndex& node);
  void itemRenamed(QStandardItem* node);
  TReposClipboardKinds clipboardKinds() const;
  TReposDragInfo dragInfo(const QMimeData* data, const QModelIndex& target) const;
  void showMessage(const QString& text);
  QMessageBox::StandardButton ask(const QString& text, QMessageBox::StandardButtons buttons);

  TNVSession& FSession;
  std::unique_ptr<TReposFiles> FFiles;

  std::unique_ptr<TReposTreeModel> FModel;
  QStandardItem* FStdNode = nullptr;
  QStandardItem* FCustNode = nullptr;
  QTreeView* FTree = nullptr;
  QStackedWidget* FPages = nullptr;
  QWidget* FPropertiesTab = nullptr;
  QWidget* FNotesTab = nullptr;
  QWidget* FManagerTab = nullptr;
  QWidget* FReportTab = nullptr;
  QWidget* FReposTab = nullptr;
  QTreeView* FInitTree = nullptr;
  std::unique_ptr<TVTTreeModel> FInitModel;
  std::unique_ptr<TVTInitsContainer> FInitContainer;
  QPlainTextEdit* FMemoInit = nullptr;
  QPlainTextEdit* FMemoNotes = nullptr;
  QPlainTextEdit* FScriptEditor = nullptr;
  TSynManager* FHighlighter = nullptr;
  QTextBrowser* FReportView = nullptr;
  QLabel* FReposPicture = nullptr;
  QMenu* FTreePopup = nullptr;
  QMenu* FScriptPopup = nullptr;
  QAction* FPopupSeparator = nullptr;
  std::vector<QAction*> FCommands;

  // The item the pages show, and the one whose native init text the init memo holds.
  TReposItem* FShownItem = nullptr;
  TReposItem* FMemoInitItem = nullptr;
  bool FFilling = false;

  TQuestion FQuestion;
  TMessage FMessage;
  TFileChooser FFileChooser;
  TFolderChooser FFolderChooser;
};

}  // namespace vdn
