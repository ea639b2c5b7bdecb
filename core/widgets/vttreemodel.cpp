/*
 * Holds the tree of TVTNode rows behind a Qt item model and passes cell text, edits and check
 * clicks to the container set on it. Each node owns its children, a model index carries the raw
 * node pointer, and the invisible root stands for the invalid index. Structural changes go through
 * addNode, deleteNode, clear and setColumns, which tell the views before and after. repaint and
 * setExpanded only emit signals. TVTFilterProxy hides rows whose visible flag is off and filters
 * again when notifyVisibility is called.
 */
#include "core/widgets/vttreemodel.h"

#include "core/widgets/typeicons.h"
#include "core/widgets/vtcontainerbase.h"

#include <algorithm>

namespace vdn {

// Finds the position by scanning the parent's children; a parentless node and a node not found
// among them both give 0.
int TVTNode::row() const {
  if (!parent) return 0;
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i) == this) return i;
  return 0;
}

TVTTreeModel::TVTTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FRoot(std::make_unique<TVTNode>()) {
  loadTypeIcons(FImages);
}

TVTTreeModel::~TVTTreeModel() = default;

void TVTTreeModel::setColumns(const QStringList& headers) {
  beginResetModel();
  FHeaders = headers;
  endResetModel();
}

// A null parent means the top level. The new row always goes last. The begin/end pair brackets the
// push so attached views see the insertion, with the root given to them as the invalid index.
TVTNode* TVTTreeModel::addNode(TVTNode* parent, const std::string& name, int iconIndex) {
  if (!parent) parent = FRoot.get();
  int row = parent->childCount();
  beginInsertRows(parent == FRoot.get() ? QModelIndex() : indexOf(parent), row, row);
  auto node = std::make_unique<TVTNode>();
  node->parent = parent;
  node->rec.varName = name;
  node->rec.ImageIndex = iconIndex;
  node->initialised = true;
  TVTNode* raw = node.get();
  parent->children.push_back(std::move(node));
  endInsertRows();
  return raw;
}

// The root and parentless nodes are ignored. Erasing the owning pointer destroys the node and its
// whole sub-tree, so pointers into it must not be used afterwards.
void TVTTreeModel::deleteNode(TVTNode* node) {
  if (!node || node == FRoot.get() || !node->parent) return;
  TVTNode* parent = node->parent;
  int row = node->row();
  beginRemoveRows(parent == FRoot.get() ? QModelIndex() : indexOf(parent), row, row);
  parent->children.erase(parent->children.begin() + row);
  endRemoveRows();
}

void TVTTreeModel::clear() {
  beginResetModel();
  FRoot->children.clear();
  endResetModel();
}

// The internal pointer is the node itself, as index, parent and indexOf set it.
TVTNode* TVTTreeModel::nodeOf(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  return static_cast<TVTNode*>(index.internalPointer());
}

QModelIndex TVTTreeModel::indexOf(const TVTNode* node, int column) const {
  if (!node || node == FRoot.get()) return {};
  return createIndex(node->row(), column, const_cast<TVTNode*>(node));
}

// Covers every column from 0 to the last header; with no headers, only column 0.
void TVTTreeModel::repaint(TVTNode* node, bool withChildren) {
  if (!node || node == FRoot.get()) return;
  int last = std::max(0, static_cast<int>(FHeaders.size()) - 1);
  emit dataChanged(indexOf(node, 0), indexOf(node, last));
  if (withChildren)
    for (auto& c : node->children) repaint(c.get(), true);
}

// The node keeps the flag, which nextVisible reads; the view does the expanding through
// expansionRequested.
void TVTTreeModel::setExpanded(TVTNode* node, bool expanded) {
  if (!node || node == FRoot.get()) return;
  node->expanded = expanded;
  emit expansionRequested(indexOf(node), expanded);
}

void TVTTreeModel::notifyVisibility() { emit visibilityChanged(); }

// Uses an explicit stack. Children are pushed in reverse so the first child is popped first, which
// gives depth-first order with each parent before its children. The root itself is never passed to
// fn.
void TVTTreeModel::forEach(const std::function<void(TVTNode*)>& fn) const {
  std::vector<TVTNode*> stack;
  for (auto it = FRoot->children.rbegin(); it != FRoot->children.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    TVTNode* n = stack.back();
    stack.pop_back();
    fn(n);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
  }
}

namespace {
// A node is shown when it is visible and every ancestor below the root is both expanded and
// visible; the loop stops before the root because the root has no parent.
bool shown(const TVTNode* n) {
  for (const TVTNode* p = n->parent; p && p->parent; p = p->parent)
    if (!p->expanded || !p->visible) return false;
  return n->visible;
}
}  // namespace

// Builds the whole shown order on every call, so each call is a full walk. Gives null when node is
// not shown or is the last shown row.
TVTNode* TVTTreeModel::nextVisible(TVTNode* node) const {
  std::vector<TVTNode*> order;
  forEach([&](TVTNode* n) {
    if (shown(n)) order.push_back(n);
  });
  auto it = std::find(order.begin(), order.end(), node);
  if (it == order.end() || ++it == order.end()) return nullptr;
  return *it;
}

// Gives null when node is not shown or is the first shown row.
TVTNode* TVTTreeModel::previousVisible(TVTNode* node) const {
  std::vector<TVTNode*> order;
  forEach([&](TVTNode* n) {
    if (shown(n)) order.push_back(n);
  });
  auto it = std::find(order.begin(), order.end(), node);
  if (it == order.end() || it == order.begin()) return nullptr;
  return *(it - 1);
}

// Rows and columns out of range give an invalid index; an invalid parent means the root.
QModelIndex TVTTreeModel::index(int row, int column, const QModelIndex& parent) const {
  TVTNode* p = parent.isValid() ? nodeOf(parent) : FRoot.get();
  if (!p || row < 0 || row >= p->childCount() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column, p->child(row));
}

// Parents are indexed at column 0; a top-level node's parent is the invalid index.
QModelIndex TVTTreeModel::parent(const QModelIndex& child) const {
  TVTNode* n = nodeOf(child);
  if (!n || !n->parent || n->parent == FRoot.get()) return {};
  return createIndex(n->parent->row(), 0, n->parent);
}

// Only column 0 has children, so views never expand the other cells.
int TVTTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return 0;
  TVTNode* p = parent.isValid() ? nodeOf(parent) : FRoot.get();
  return p ? p->childCount() : 0;
}

int TVTTreeModel::columnCount(const QModelIndex&) const {
  return std::max<int>(1, static_cast<int>(FHeaders.size()));
}

bool TVTTreeModel::hasChildren(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return false;
  TVTNode* p = parent.isValid() ? nodeOf(parent) : FRoot.get();
  // hasChildrenFlag lets a node report children before any are added, so the view draws an
  // expander for it.
  return p && (p->childCount() > 0 || p->hasChildrenFlag);
}

QVariant TVTTreeModel::data(const QModelIndex& index, int role) const {
  TVTNode* n = nodeOf(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Without a container, the display text falls back to the node's name.
      return FContainer ? FContainer->getText(n, index.column())
                        : QString::fromStdString(n->rec.varName);
    case Qt::DecorationRole: {
      int i = FContainer ? FContainer->getImageIndex(n, index.column()) : -1;
      // An icon index outside the image list shows no icon.
      if (i >= 0 && i < FImages.size()) return FImages[i];
      return {};
    }
    case Qt::CheckStateRole:
      // Check boxes appear only in column 0 and only on nodes that have a check type.
      if (index.column() == 0 && n->checkType != TCheckType::None)
        return static_cast<int>(n->checkState);
      return {};
    default:
      return {};
  }
}

bool TVTTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TVTNode* n = nodeOf(index);
  if (!n || !FContainer) return false;
  // A check click goes to the container's userCheck and is always reported as handled.
  if (role == Qt::CheckStateRole && index.column() == 0 && n->checkType != TCheckType::None) {
    FContainer->userCheck(n, static_cast<Qt::CheckState>(value.toInt()));
    return true;
  }
  if (role == Qt::EditRole) {
    bool changed = FContainer->newText(n, index.column(), value.toString());
    // A changed text repaints the node together with its whole sub-tree.
    if (changed) repaint(n, true);
    return changed;
  }
  return false;
}

Qt::ItemFlags TVTTreeModel::flags(const QModelIndex& index) const {
  TVTNode* n = nodeOf(index);
  if (!n) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0 && n->checkType != TCheckType::None) f |= Qt::ItemIsUserCheckable;
  if (FContainer && FContainer->canEdit(n, index.column())) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TVTTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < FHeaders.size())
    return FHeaders[section];
  return {};
}

TVTFilterProxy::TVTFilterProxy(TVTTreeModel* source, QObject* parent)
    : QSortFilterProxyModel(parent) {
  // Recursive filtering keeps the ancestors of a row that passes, so a visible node deep in the
  // tree stays reachable.
  setRecursiveFilteringEnabled(true);
  setSourceModel(source);
  // The filter reads node flags, and the source model does not signal when they change;
  // notifyVisibility's signal makes the proxy run the filter again.
  connect(source, &TVTTreeModel::visibilityChanged, this, [this] { invalidateFilter(); });
}

// Decides from the visible flag of the row's node in column 0.
bool TVTFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  auto* m = static_cast<TVTTreeModel*>(sourceModel());
  TVTNode* n = m->nodeOf(m->index(sourceRow, 0, sourceParent));
  return n && n->visible;
}

}  // namespace vdn
