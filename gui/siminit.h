// The Initialise page of the simulation window: the init tree that edits a component's init
// values in place (with the array menu that adds, deletes and resizes elements), or the raw init
// text of a component that describes no init values, and the component library's own editor.
#pragma once

#include "gui/simpage.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPlainTextEdit;
class QTreeView;

namespace vdn {

class TCWSimulation;
class TNVSession;
class TVTInitsContainer;
class TVTTreeModel;
class TInitTreeKeys;
struct TVTNode;

// The array menu's items for a focused node.
struct TArrayMenuItems {
  bool add = false, resize = false, del = false;
  bool any() const { return add || resize || del; }
  bool operator==(const TArrayMenuItems&) const = default;
};

// Captions and starting widths of the init tree's columns.
inline constexpr int kInitColumnCount = 8;

class TSimInitPage : public TSimPage {
  Q_OBJECT

 public:
  TSimInitPage(TCWSimulation& doc, TNVSession& session, QWidget* parent = nullptr);
  ~TSimInitPage() override;

  void showComponent(TDXLComponent* comp) override;
  void storeToDocument() override;

  // Both views emptied, then the component shown again (after the settings changed).
  void refreshInitView();
  // Shows or hides columns 2 and up as the per-user settings say, then resizes.
  void setInitColumnView();
  // Columns 0 and 1 share what is left of the tree's width.
  void resizeColumns();
  // The library's own editor for the shown component; true when it changed the init values
  // (the tree is then rebuilt).
  bool initialise();

  TArrayMenuItems arrayMenuItems(const TVTNode* node) const;
  // Sets the element counts from an answer such as "5,2", one part per nesting level; true
  // when anything changed. A part that is not a number keeps that level's count; more than
  // a million elements in all is refused.
  bool resizeArray(TVTNode* node, const QString& text);
  bool addArrayElement(TVTNode* node);
  bool deleteArrayElement(TVTNode* node);
  // Asks for the size ("Enter the array size") and resizes.
  bool askResizeArray(TVTNode* node);
  // The element counts of each nesting level of the array as "3,4".
  QString arrayDimensions(const TVTNode* node) const;
  // The mouse hint of a cell; empty when none.
  QString hintText(const TVTNode* node, int column) const;

  // Replaceable for tests: the input box (title, prompt, default; false when cancelled), the
  // Yes/No question, message boxes.
  void setInputBox(std::function<bool(const QString&, const QString&, QString&)> f) {
    FInput = std::move(f);
  }
  void setConfirm(std::function<bool(const QString&)> f);
  void setMessage(std::function<void(const QString&)> f) { FMessage = std::move(f); }

  TDXLComponent* shownComponent() const { return FComp; }
  bool showsInitTree() const { return FTreeShown; }
  bool showsInitText() const { return FMemoShown; }
  QTreeView* initTree() const { return FView; }
  TVTTreeModel& initModel() const { return *FModel; }
  TVTInitsContainer& initContainer() const { return *FInits; }
  QPlainTextEdit* initMemo() const { return FMemo; }
  // The node with this path of column-0 texts, e.g. {"sizes", "[2]"}; null when none.
  TVTNode* findNode(const std::vector<QString>& path) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildInitTree();
  void showInitText();
  void storeInitText();
  void showArrayMenu(const QPoint& at);
  void columnResized(int column, int oldSize, int newSize);
  std::vector<QString> pathOf(const TVTNode* node) const;
  void rebuildKeeping(const TVTNode* node);

  TCWSimulation& FDoc;
  TNVSession& FSession;
  std::unique_ptr<TVTTreeModel> FModel;
  std::unique_ptr<TVTInitsContainer> FInits;
  QTreeView* FView = nullptr;
  TInitTreeKeys* FKeys = nullptr;
  QPlainTextEdit* FMemo = nullptr;
  TDXLComponent* FComp = nullptr;
  TDXLComponent* FMemoComp = nullptr;
  bool FTreeShown = false;
  bool FMemoShown = false;
  bool FMemoDirty = false;
  bool FResizing = false;
  std::function<bool(const QString&, const QString&, QString&)> FInput;
  std::function<bool(const QString&)> FConfirm;
  std::function<void(const QString&)> FMessage;
};

}  // namespace vdn
