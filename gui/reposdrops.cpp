// The repository pane's drags and drops: the drag data of an item and of a simulation's
// component or report plan, and what a drop of one of them or of another repository item does.
#include "gui/reposwin.h"

#include "farmsystem/greport.h"
#include "gui/cwrepos.h"
#include "gui/repositem.h"

#include <QMimeData>
#include <QTreeView>

#include <memory>

namespace vdn {

namespace {

// Shorthand for QString::fromStdString, which reads the bytes as UTF-8.
QString q(const std::string& s) { return QString::fromStdString(s); }

// A repository drag knows its window and item while it stays in this program.
class TReposMimeData : public QMimeData {
 public:
  // Both pointers are stored without ownership.
  TReposMimeData(const TVRepository* source, TReposItem* item) : FSource(source), FItem(item) {}
  const TVRepository* source() const { return FSource; }
  TReposItem* item() const { return FItem; }

 private:
  const TVRepository* FSource;
  TReposItem* FItem;
};

}  // namespace

// -- drag data of simulation windows ----------------------------------------------------------

std::unique_ptr<QMimeData> simulationComponentDragData(TCWSimulation& simulation,
                                                       TDXLComponent* component) {
  auto data = std::make_unique<QMimeData>();
  const std::string text = simulationComponentText(simulation, component);
  data->setText(q(text));
  // The same component text goes out as plain text for other programs and under kMimeCwComp for
  // the repository's drop checks.
  data->setData(kMimeCwComp, QByteArray::fromStdString(text));
  return data;
}

std::unique_ptr<QMimeData> reportPlanDragData(const TGReport& plan) {
  auto data = std::make_unique<QMimeData>();
  // A report plan travels only as its XML under kMimeSFObject, with no plain-text copy.
  data->setData(kMimeSFObject, QByteArray::fromStdString(plan.saveToXML(false)));
  return data;
}

// -- drags and drops --------------------------------------------------------------------------

QMimeData* TVRepository::dragData(const QModelIndex& node) {
  TReposItem* item = GetReposItem(node);
  TCWRepository* repository = repositoryOf(node);
  // A node with no item or outside any repository starts no drag.
  if (!item || !repository) return nullptr;
  // The dragged text holds what the pages show.
  commitEdits();
  const TReposClipText clip = reposItemClipText(*repository, *item);
  auto data = std::make_unique<TReposMimeData>(this, item);
  if (clip.plainText) data->setText(q(clip.text));
  data->setData(clip.format, QByteArray::fromStdString(clip.text));
  // The item type goes in its own format, so dragInfo and drop can find the format that holds the
  // text.
  data->setData(kMimeReposDrag, QByteArray::fromStdString(item->ItemType()));
  // Ownership passes to the caller.
  return data.release();
}

TReposDragInfo TVRepository::dragInfo(const QMimeData* data, const QModelIndex& target) const {
  TReposDragInfo drag;
  if (!data) return drag;
  if (data->hasFormat(kMimeReposDrag)) {
    const std::string type = data->data(kMimeReposDrag).toStdString();
    drag.kind = TReposDragKind::ReposItem;
    // The kind is None when the drag lacks the format named by its type.
    drag.itemKind = reposDraggedItemKind(type, data->hasFormat(reposMimeOfType(type)));
    const auto* own = dynamic_cast<const TReposMimeData*>(data);
    // Only a drag started in this same pane can count as a move within the tree; drags from other
    // panes are copies.
    if (own && own->source() == this) {
      const QModelIndex dragged = nodeOf(own->item());
      // An item gone since the drag started is not ours any more: it is copied.
      drag.sameTree = dragged.isValid();
      // Walks from the target up through its parents; meeting the dragged node means the drop
      // would put an item into itself or into its own subtree.
      for (QModelIndex i = target.siblingAtColumn(0); drag.sameTree && i.isValid(); i = i.parent())
        if (i == dragged) drag.targetInDragged = true;
    }
    return drag;
  }
  // Checked only after the repository format, so a drag carrying both is taken as a repository
  // item.
  if (data->hasFormat(kMimeCwComp)) {
    if (reposDroppedComponentClass(data->data(kMimeCwComp).toStdString(), drag.compClass))
      drag.kind = TReposDragKind::SimComponent;
    return drag;
  }
  // A report needs XML that really loads as a plan, not just the format.
  if (data->hasFormat(kMimeSFObject) &&
      reposIsReportPlan(data->data(kMimeSFObject).toStdString()))
    drag.kind = TReposDragKind::SimReport;
  return drag;
}

bool TVRepository::canDrop(const QMimeData* data, const QModelIndex& target) const {
  // Uses the same rule as drop, so the cursor's feedback matches what drop will accept.
  return reposAcceptsDrop(nodeInfo(target), dragInfo(data, target));
}

bool TVRepository::drop(const QMimeData* data, const QModelIndex& targetIndex) {
  const TReposDragInfo drag = dragInfo(data, targetIndex);
  const TReposNodeInfo target = nodeInfo(targetIndex);
  // Checked again because drop can be reached without a prior canDrop.
  if (!reposAcceptsDrop(target, drag)) return false;
  // Kept across the changes below, which may move rows.
  const QPersistentModelIndex at(targetIndex.siblingAtColumn(0));
  selectNode(at);
  bool done = false;
  std::string error;
  switch (drag.kind) {
    case TReposDragKind::SimReport: {
      const std::string text =
          reposDroppedReportText(data->data(kMimeSFObject).toStdString(), error);
      // The error is shown, but insertUnder still receives the text, which is empty in that case.
      if (!error.empty()) showMessage(q(error));
      done = insertUnder(at, text, "report") != nullptr;
      break;
    }
    case TReposDragKind::SimComponent: {
      const std::string text = data->data(kMimeCwComp).toStdString();
      auto* comp = dynamic_cast<TCompItem*>(GetReposItem(at));
      // Anything other than a component of the same class gets the dropped component as a new
      // child.
      if (!reposDropOverwrites(comp, drag.compClass)) {
        done = insertUnder(at, text, "component") != nullptr;
        break;
      }
      const QString question =
          q(reposOverwriteQuestion(at.data(Qt::DisplayRole).toString().toStdString()));
      // Answering No leaves done false and changes nothing.
      if (ask(question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) break;
      // Open edits on the pages are committed before the values are replaced.
      commitEdits();
      done = reposTakeDroppedValues(*comp, text, error);
      if (!done) showMessage(q(error));
      // Reselecting and showing the node lets the pages display the new values.
      selectNode(at);
      showSelected(at);
      break;
    }
    case TReposDragKind::ReposItem: {
      const std::string kind = data->data(kMimeReposDrag).toStdString();
      // The item's text is read from the format belonging to its own kind.
      const std::string text = data->data(reposMimeOfType(kind)).toStdString();
      done = insertUnder(at, text, kind) != nullptr;
      const auto* own = dynamic_cast<const TReposMimeData*>(data);
      // The original is removed only when all three conditions hold, which turns a copy into a
      // move.
      if (own && reposDropRemovesOriginal(done, drag.sameTree,
                                          nodeInfo(nodeOf(own->item())).writableRepository))
        removeItem(nodeOf(own->item()));
      break;
    }
    case TReposDragKind::None:
      break;
  }
  // Expanding the target shows any newly inserted child.
  if (at.isValid()) FTree->expand(at);
  return done;
}

}  // namespace vdn
