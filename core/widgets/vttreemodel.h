// The tree the value containers fill, on Qt's model/view.
//
// Every node carries one TOutputVar record naming the node, giving its icon and pointing at the
// object the node stands for (never owned). The model asks the container that fills it for
// the text of each cell, which cells can be edited and what a click on a check box does; a
// QTreeView shows it, and TVTFilterProxy hides the nodes the filter hides.
#pragma once

#include <QAbstractItemModel>
#include <QColor>
#include <QIcon>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vdn {

class TDXLComponent;
class TTypedValue;
class TDBOutInfo;
class TOutVar;
class TVTContainer;
struct TVTNode;

// What a node stands for; a simulation or batch window is any QObject.
using TNodeData =
    std::variant<std::monostate, TDXLComponent*, TTypedValue*, QObject*, TDBOutInfo*, TOutVar*>;

struct TOutputVar {
  std::string ownerName;
  std::string varName;
  std::string alias;
  std::string aggreg;
  int decPlaces = 0;
  std::string units;
  int typeCode = 0;
  QColor colour = QColor(Qt::black);
  int ImageIndex = 0;
  int uniqueCode = 0;
  TVTNode* pOwnerDbNode = nullptr;
  TDXLComponent* pOwnerDbObject = nullptr;
  TNodeData pData;
};

enum class TCheckType { None, CheckBox, TriState };

struct TVTNode {
  TOutputVar rec;
  TVTNode* parent = nullptr;
  std::vector<std::unique_ptr<TVTNode>> children;
  TCheckType checkType = TCheckType::None;
  Qt::CheckState checkState = Qt::Unchecked;
  bool expanded = false;
  bool visible = true;
  bool hasChildrenFlag = false;
  bool initialised = false;

  int row() const;
  int childCount() const { return static_cast<int>(children.size()); }
  TVTNode* child(int i) const { return children[static_cast<std::size_t>(i)].get(); }
};

// The tree: nodes, columns and the image list (type icons first). Texts, edits and checks go
// to the container that fills it.
class TVTTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit TVTTreeModel(QObject* parent = nullptr);
  ~TVTTreeModel() override;

  void setContainer(TVTContainer* container) { FContainer = container; }
  TVTContainer* container() const { return FContainer; }
  void setColumns(const QStringList& headers);
  // Type icons are loaded on creation; component icons follow from index 8.
  QList<QIcon>& imageList() { return FImages; }

  TVTNode* root() const { return FRoot.get(); }
  // parent null: top level.
  TVTNode* addNode(TVTNode* parent, const std::string& name, int iconIndex);
  void deleteNode(TVTNode* node);
  void clear();
  TVTNode* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(const TVTNode* node, int column = 0) const;
  // Repaints the node's row (and, with children, its sub-tree).
  void repaint(TVTNode* node, bool withChildren = false);
  void setExpanded(TVTNode* node, bool expanded);
  // The filter proxies follow these.
  void notifyVisibility();
  // Nodes in tree order (depth first, parents before children).
  void forEach(const std::function<void(TVTNode*)>& fn) const;
  // The node that follows (or precedes) node in tree order among the visible, expanded rows.
  TVTNode* nextVisible(TVTNode* node) const;
  TVTNode* previousVisible(TVTNode* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 signals:
  void expansionRequested(const QModelIndex& index, bool expanded);
  void visibilityChanged();

 private:
  std::unique_ptr<TVTNode> FRoot;
  QStringList FHeaders;
  QList<QIcon> FImages;
  TVTContainer* FContainer = nullptr;
};

// Shows only the nodes whose visible flag is set (ancestors of a visible node are visible too).
class TVTFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit TVTFilterProxy(TVTTreeModel* source, QObject* parent = nullptr);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

}  // namespace vdn
