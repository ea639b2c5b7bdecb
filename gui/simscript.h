// The Manager Script page of the simulation window: the management component's rule script in
// a highlighted editor with a line-number gutter, its logging switches and "Test parsing", the
// construct popup, find and replace and printing; and, on the window's left, the Variables and
// Events trees whose names are inserted by double-click or by dragging them into the script.
//
// The script is checked by the management library (manager.so in the program folder), looked
// up at each check: the program runs without it, and then the user is only warned.
#pragma once

#include "core/modelreg.h"
#include "core/stddate.h"
#include "gui/scriptedit.h"
#include "gui/scriptfind.h"
#include "gui/scriptprint.h"
#include "gui/simpage.h"
#include "gui/simscriptrules.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TNVSession;
class TSynManager;
class TTVCompCont;

// qualifiedNodeName of a tree node.
QString qualifiedNodeName(const QTreeWidgetItem* leaf);

// -- the page -------------------------------------------------------------------------------------

class TSimScriptPage : public TSimPage {
  Q_OBJECT

 public:
  TSimScriptPage(TCWSimulation& doc, TNVSession& session, QWidget* parent = nullptr);
  ~TSimScriptPage() override;

  void showComponent(TDXLComponent* comp) override;
  void storeToDocument() override;
  bool canLeavePage() override;

  // Fills the window's Variables and Events pages and watches its left tabs: a script that does
  // not validate keeps the user on the page they are on.
  void attachLeftPages(QTabWidget* left, QWidget* variablesPage, QWidget* eventsPage);
  // The document's file name, for the printout's title and the log file's folder.
  void setDocumentFile(std::function<QString()> f) { FDocFile = std::move(f); }
  // The window's start date, which the script is checked against (the document's start unless
  // set).
  void setStartDate(std::function<QDate()> f) { FStart = std::move(f); }

  void loadScript(TDXLComponent* comp);
  void storeScript(TDXLComponent* comp);

  using TCheck = TScriptCheck;
  // Asks the management library; the message of an invalid script, or why there is no library.
  TCheck validateScript(QString& message);
  QString GetManagerScript() const;
  void SetManagerTabCaption(bool changed);

  void refreshVariablesTree();
  void refreshEventsTree();
  // The program's component images and icon map (not owned), shown after the type icons.
  void setModelIcons(const QList<QIcon>* images, const TModelImageMap* map) {
    FModelImages = images;
    FModelIconMap = map;
  }
  // What the selected node of one of the two trees inserts ("" when nothing).
  QString GetTreeItem(QTreeWidget* tree) const;
  // A drop from `source` at the caret: a placeholder around the caret is replaced.
  void managerEditDragDrop(QObject* source);
  // Text dropped or inserted at the caret, in place of a placeholder around it.
  void insertAtCaret(const QString& text);
  void btnParseMgrClick();
  void cbxLogManagerClick();
  void insertConstruct(const QString& keyword);
  void Help1Click();
  // The popup as it would show at the caret (for the window's menu and for tests).
  QMenu* popupMenu();
  void preparePopup();

  using TFindOptions = TScriptFindOptions;
  // One search (and replacement) from the caret; false, with a beep and "<text> not found",
  // when nothing matched. Replace all counts the replacements in `count`.
  bool findAndReplace(const TFindOptions& options, int* count = nullptr);
  void Find1Click();
  void Findagain1Click();
  void Replace1Click();

  // The print dialog (default: QPrintDialog) and the printout.
  void printManagerScript();
  int printScript(QPrinter& printer, bool selectionOnly);

  // Replaceable for tests: message boxes (kind: "error", "warning", "info"), the beep, the
  // print dialog, the construct dialog (script, keyword, start date -> the composed block).
  using TBox = std::function<void(const QString& kind, const QString& text)>;
  void setMessageBox(TBox box) { FBox = std::move(box); }
  void setBeep(std::function<void()> beep) { FBeep = std::move(beep); }
  void setPrintDialog(std::function<bool(QPrinter&, bool& selectionOnly)> dlg) {
    FPrintDialog = std::move(dlg);
  }
  using TConstructDialog =
      std::function<QString(const QStringList& script, const QString& keyword, TPackedDate start)>;
  void setConstructDialog(TConstructDialog dlg) { FConstruct = std::move(dlg); }

  TScriptEdit* managerEdit() const { return FEdit; }
  TSynManager* highlighter() const { return FHL; }
  QCheckBox* cbxLogSetEvents() const { return FLogSet; }
  QCheckBox* cbxLogManager() const { return FLogManager; }
  QLineEdit* edManagerLog() const { return FLogBox; }
  QPushButton* btnParseMgr() const { return FParse; }
  QTreeWidget* tvVariables() const { return FVars; }
  QTreeWidget* tvEvents() const { return FEvents; }
  QRadioButton* writeableButton() const { return FWriteable; }
  QRadioButton* publishedButton() const { return FPublished; }
  TDXLComponent* component() const { return FComp; }

 private:
  QWidget* buildLogPanel();
  void connectEditor();
  void buildPopup();
  void setDefaultDialogs();
  bool runPrintDialog(QPrinter& printer, bool& selectionOnly);
  bool componentInDocument(const TDXLComponent* comp) const;
  // Stores the script when the component is still one of the document's.
  void storeIfInDocument();
  TPackedDate startDate() const;
  void box(const QString& kind, const QString& text);
  void showNotice(const TScriptNotice& notice);
  void leftTabChanged(int index);
  void treeKey(QTreeWidget* tree, QKeyEvent* event);
  // Fills a tree through its container with the icons, then gives its nodes their hints.
  void fillTree(TTVCompCont& cont, QTreeWidget* tree, bool events);
  void setTreeHints(QTreeWidget* tree, bool events);
  QTreeWidget* buildTree(QWidget* page, const char* name, QRadioButton*& first,
                         QRadioButton*& second, const char* firstText, const char* secondText);
  bool eventFilter(QObject* watched, QEvent* event) override;

  TCWSimulation& FDoc;
  TNVSession& FSession;
  TDXLComponent* FComp = nullptr;
  TScriptEdit* FEdit = nullptr;
  TSynManager* FHL = nullptr;
  QCheckBox* FLogSet = nullptr;
  QCheckBox* FLogManager = nullptr;
  QLineEdit* FLogBox = nullptr;
  QPushButton* FParse = nullptr;
  QMenu* FPopup = nullptr;
  QAction* FHelpFor = nullptr;
  QAction* FHelpSep = nullptr;
  std::vector<QAction*> FConstructs;
  QAction *FCut = nullptr, *FCopy = nullptr, *FPaste = nullptr;

  QTabWidget* FLeft = nullptr;
  int FLeftIndex = 0;
  QWidget* FVarsPage = nullptr;
  QWidget* FEventsPage = nullptr;
  QTreeWidget* FVars = nullptr;
  QTreeWidget* FEvents = nullptr;
  const QList<QIcon>* FModelImages = nullptr;
  const TModelImageMap* FModelIconMap = nullptr;
  QRadioButton *FReadable = nullptr, *FWriteable = nullptr;
  QRadioButton *FSubscribed = nullptr, *FPublished = nullptr;

  TScriptTopLines ScriptTopLines;
  bool FLoading = false;
  bool FWarnedNoLibrary = false;
  TFindOptions FLastFind;
  std::function<QString()> FDocFile;
  std::function<QDate()> FStart;
  TBox FBox;
  std::function<void()> FBeep;
  std::function<bool(QPrinter&, bool&)> FPrintDialog;
  TConstructDialog FConstruct;
};

}  // namespace vdn
