// The repository pane's tree: its model, the nodes of both repositories and what the rules
// know of a node.
#include "gui/reposwin.h"

#include "gui/cwrepos.h"
#include "gui/repositem.h"

#include <QSplitter>
#include <QTreeView>

namespace vdn {

namespace {

// kItemRole holds a node's TReposItem pointer as an integer, and kImageRole holds its image index.
// Roots have no kItemRole data.
constexpr int kItemRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

QString q(const std::string& s) { return QString::fromStdString(s); }

QVariant itemData(const TReposItem* item) {
  // The pointer is stored by value so that nodeOf can find a node with an exact match on this
  // role.
  return QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(item));
}

}  // namespace

// -- the tree's model -------------------------------------------------------------------------

TReposTreeModel::TReposTreeModel(TVRepository& window) : FWindow(window) {}

QStringList TReposTreeModel::mimeTypes() const {
  return {kMimeCwComp, kMimeCwReposFolder, kMimeCwReposReport,
          kMimeCwCode, kMimeSFObject,      kMimeReposDrag};
}

QMimeData* TReposTreeModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first dragged index counts, and the window builds its data.
  return indexes.isEmpty() ? nullptr : FWindow.dragData(indexes.first());
}

bool TReposTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                      const QModelIndex& parent) const {
  // The drop action, row and column are ignored. Only the target node decides.
  return FWindow.canDrop(data, parent);
}

bool TReposTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                   const QModelIndex& parent) {
  return FWindow.drop(data, parent);
}

// Drops may be copies or moves, while drags are only offered as copies.
Qt::DropActions TReposTreeModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

// The window moves items itself; the view never removes a dragged row.
Qt::DropActions TReposTreeModel::supportedDragActions() const { return Qt::CopyAction; }

// -- the tree ---------------------------------------------------------------------------------

void TVRepository::buildTree(QSplitter* splitter) {
  FTree = new QTreeView(splitter);
  FTree->setObjectName(QStringLiteral("tvRepos"));
  FTree->setModel(FModel.get());
  FTree->setHeaderHidden(true);
  FTree->setToolTip(QStringLiteral("Right Click to add items"));
  // Captions are edited only through the platform's edit key, never by clicking.
  FTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setDragEnabled(true);
  FTree->setAcceptDrops(true);
  FTree->setDropIndicatorShown(true);
  // Overwrite mode makes a drop land on a node rather than between rows, so `parent` in the
  // model's drop calls is the target node.
  FTree->setDragDropOverwriteMode(true);
  FTree->setDragDropMode(QAbstractItemView::DragDrop);
  FTree->setDefaultDropAction(Qt::CopyAction);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter lets eventFilter see the tree's keys before any shortcut does.
  FTree->installEventFilter(this);

  connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            // Edits on the page of the node being left are committed before the new node's page is
            // shown.
            commitEdits();
            showSelected(current);
          });
  connect(FTree, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    if (reposKindOfItem(GetReposItem(i)) == TReposNodeKind::Folder)
      setFolderImage(i, kReposImgOpenFolder);
  });
  connect(FTree, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
    if (reposKindOfItem(GetReposItem(i)) == TReposNodeKind::Folder) {
      // Collapsing a folder also makes the folder the current node.
      selectNode(i);
      setFolderImage(i, kReposImgClosedFolder);
    }
  });
  connect(FModel.get(), &QStandardItemModel::itemChanged, this,
          [this](QStandardItem* n) { itemRenamed(n); });
}

void TVRepository::setFolderImage(const QModelIndex& node, int image) {
  FFilling = true;
  FModel->setData(node, image, kImageRole);
  FModel->setData(node, reposImageIcon(image), Qt::DecorationRole);
  FFilling = false;
}

// -- nodes ------------------------------------------------------------------------------------

QStandardItem* TVRepository::addRoot(const QString& caption, Root which) {
  // A root can take drops but cannot be dragged or edited.
  auto node = std::make_unique<QStandardItem>(reposImageIcon(kReposImgRoot), caption);
  node->setData(kReposImgRoot, kImageRole);
  node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
  QStandardItem* made = node.get();
  // The standard root is always the first.
  const int row = which == Root::Std ? 0 : FModel->rowCount();
  FModel->insertRow(row, node.release());
  if (which == Root::Std)
    FStdNode = made;
  else
    FCustNode = made;
  return made;
}

QStandardItem* TVRepository::addItemNode(QStandardItem* parent, TReposItem* item) {
  // The image index is stored both on the item and on the node. A component whose executable
  // yields a non-null icon from FComponentIcon shows that icon instead.
  const int image = reposImageOfItem(item);
  item->setImageIndex(image);
  QIcon icon = reposImageIcon(image);
  if (auto* comp = dynamic_cast<TCompItem*>(item); comp && FComponentIcon)
    if (const QIcon own = FComponentIcon(comp->Executable()); !own.isNull()) icon = own;
  auto node = std::make_unique<QStandardItem>(icon, q(item->Name()));
  node->setData(itemData(item), kItemRole);
  node->setData(image, kImageRole);
  Qt::ItemFlags flags =
      Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  QStandardItem* made = node.get();
  parent->appendRow(node.release());
  // Editability is decided only after the row is appended, because nodeInfo needs a model index to
  // find the node's root.
  if (nodeInfo(made->index()).editable()) flags |= Qt::ItemIsEditable;
  FFilling = true;
  made->setFlags(flags);
  FFilling = false;
  return made;
}

// Depth-first and recursive. A null `item` means the repository's top-level items.
void TVRepository::fillNode(QStandardItem* node, TCWRepository& repository, TReposItem* item) {
  std::vector<TReposItem*> children;
  repository.getChildItems(item, children);
  for (TReposItem* child : children) fillNode(addItemNode(node, child), repository, child);
}

// Adds a node for `item` under `parentNode` together with all of the item's children. Returns an
// invalid index when the parent is not in either root or `item` is null.
QModelIndex TVRepository::addNodeFor(const QModelIndex& parentNode, TReposItem* item) {
  QStandardItem* parent = nodeItem(parentNode.siblingAtColumn(0));
  TCWRepository* repository = repositoryOf(parentNode);
  if (!parent || !item || !repository) return {};
  QStandardItem* made = addItemNode(parent, item);
  fillNode(made, *repository, item);
  return made->index();
}

bool TVRepository::removeItem(const QModelIndex& node) {
  TReposItem* item = GetReposItem(node);
  TCWRepository* repository = repositoryOf(node);
  if (!item || !repository) return false;
  // The item is forgotten by the pages before the repository deletes it. When delItem fails, the
  // node stays in the tree and false is returned.
  forgetShown(item);
  if (!repository->delItem(item)) return false;
  const QPersistentModelIndex gone(node.siblingAtColumn(0));
  FModel->removeRow(gone.row(), gone.parent());
  return true;
}

void TVRepository::itemRenamed(QStandardItem* node) {
  if (FFilling || !node) return;
  // Roots carry no item, so renaming a root changes nothing in the repositories.
  if (TReposItem* item = GetReposItem(node->index()))
    reposRenameItem(*item, node->text().toStdString());
}

QStandardItem* TVRepository::nodeItem(const QModelIndex& node) const {
  return node.isValid() ? FModel->itemFromIndex(node) : nullptr;
}

QModelIndex TVRepository::stdRoot() const { return FStdNode ? FStdNode->index() : QModelIndex(); }
QModelIndex TVRepository::custRoot() const {
  return FCustNode ? FCustNode->index() : QModelIndex();
}

TReposItem* TVRepository::GetReposItem(const QModelIndex& node) const {
  // Indices of another model, and roots, give nullptr. A root has no kItemRole data, so the value
  // read is 0.
  if (!node.isValid() || node.model() != FModel.get()) return nullptr;
  const QModelIndex first = node.siblingAtColumn(0);
  return reinterpret_cast<TReposItem*>(first.data(kItemRole).value<quintptr>());
}

QModelIndex TVRepository::nodeOf(const TReposItem* item) const {
  if (!item) return {};
  // Searches every row and level from the first top-level row, stopping at the first node that
  // holds this pointer.
  const QModelIndexList found = FModel->match(FModel->index(0, 0), kItemRole, itemData(item), 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? QModelIndex() : found.first();
}

QModelIndex TVRepository::selectedNode() const { return FTree->currentIndex(); }

void TVRepository::selectNode(const QModelIndex& node) {
  FTree->setCurrentIndex(node);
  if (node.isValid()) FTree->scrollTo(node);
}

int TVRepository::nodeImage(const QModelIndex& node) const {
  // Returns -1 for an invalid index.
  return node.isValid() ? node.data(kImageRole).toInt() : -1;
}

TVRepository::Root TVRepository::rootOf(const QModelIndex& node) const {
  if (!node.isValid()) return Root::None;
  QModelIndex top = node.siblingAtColumn(0);
  while (top.parent().isValid()) top = top.parent();
  if (FStdNode && top == FStdNode->index()) return Root::Std;
  if (FCustNode && top == FCustNode->index()) return Root::Cust;
  return Root::None;
}

TCWRepository* TVRepository::repositoryOf(const QModelIndex& node) const {
  const Root root = rootOf(node);
  return root == Root::None ? nullptr : &FFiles->repository(isCustom(root));
}

bool TVRepository::locked(const QModelIndex& node) const {
  return !nodeInfo(node).writableRepository;
}

TReposNodeInfo TVRepository::nodeInfo(const QModelIndex& node) const {
  const Root root = rootOf(node);
  // Nodes outside both roots get a default-built info. Children are counted on column 0, where the
  // nodes hang.
  if (root == Root::None) return {};
  return reposNodeInfo(isCustom(root), FFiles->mayWrite(isCustom(root)), GetReposItem(node),
                       FModel->hasChildren(node.siblingAtColumn(0)));
}

}  // namespace vdn
