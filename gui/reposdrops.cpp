// The repository pane's drags and drops: the drag data of an item, and what a drop of a
// simulation's component or report plan or of another repository item does.
#include "gui/reposwin.h"

#include "core/compparser.h"
#include "farmsystem/greport.h"
#include "gui/cwrepos.h"
#include "gui/repositem.h"

#include <QMimeData>
#include <QTreeView>

#include <memory>

namespace vdn {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A repository drag knows its window and item while it stays in this program.
class TReposMimeData : public QMimeData {
 public:
  TReposMimeData(const TVRepository* source, TReposItem* item) : FSource(source), FItem(item) {}
  const TVRepository* source() const { return FSource; }
  TReposItem* item() const { return FItem; }

 private:
  const TVRepository* FSource;
  TReposItem* FItem;
};

}  // namespace

// -- drags and drops --------------------------------------------------------------------------

QMimeData* TVRepository::dragData(const QModelIndex& node) {
  TReposItem* item = GetReposItem(node);
  TCWRepository* repository = repositoryOf(node);
  if (!item || !repository) return nullptr;
  // The dragged text holds what the pages show.
  commitEdits();
  const std::string text = repository->itemToSDML(item, -1);
  auto data = std::make_unique<TReposMimeData>(this, item);
  if (item->ItemType() != "report") data->setText(q(text));
  data->setData(reposMimeOfType(item->ItemType()), QByteArray::fromStdString(text));
  data->setData(kMimeReposDrag, QByteArray::fromStdString(item->ItemType()));
  return data.release();
}

TReposDragInfo TVRepository::dragInfo(const QMimeData* data, const QModelIndex& target) const {
  TReposDragInfo drag;
  if (!data) return drag;
  if (data->hasFormat(kMimeReposDrag)) {
    drag.kind = TReposDragKind::ReposItem;
    drag.itemKind = reposKindOfType(data->data(kMimeReposDrag).toStdString());
    if (!data->hasFormat(reposMimeOfType(data->data(kMimeReposDrag).toStdString())))
      drag.itemKind = TReposNodeKind::None;
    const auto* own = dynamic_cast<const TReposMimeData*>(data);
    if (own && own->source() == this) {
      const QModelIndex dragged = nodeOf(own->item());
      // An item gone since the drag started is not ours any more: it is copied.
      drag.sameTree = dragged.isValid();
      for (QModelIndex i = target.siblingAtColumn(0); drag.sameTree && i.isValid(); i = i.parent())
        if (i == dragged) drag.targetInDragged = true;
    }
    return drag;
  }
  if (data->hasFormat(kMimeCwComp)) {
    try {
      TCompItem comp(data->data(kMimeCwComp).toStdString(), nullptr);
      drag.kind = TReposDragKind::SimComponent;
      drag.compClass = comp.CompClass();
    } catch (const std::exception&) {
      drag.kind = TReposDragKind::None;
    }
    return drag;
  }
  if (data->hasFormat(kMimeSFObject)) {
    try {
      TGReport plan;
      plan.loadFromXML(data->data(kMimeSFObject).toStdString());
      drag.kind = TReposDragKind::SimReport;
    } catch (const std::exception&) {
      drag.kind = TReposDragKind::None;
    }
  }
  return drag;
}

bool TVRepository::canDrop(const QMimeData* data, const QModelIndex& target) const {
  return reposAcceptsDrop(nodeInfo(target), dragInfo(data, target));
}

bool TVRepository::drop(const QMimeData* data, const QModelIndex& targetIndex) {
  const TReposDragInfo drag = dragInfo(data, targetIndex);
  const TReposNodeInfo target = nodeInfo(targetIndex);
  if (!reposAcceptsDrop(target, drag)) return false;
  // Kept across the changes below, which may move rows.
  const QPersistentModelIndex at(targetIndex.siblingAtColumn(0));
  selectNode(at);
  bool done = false;
  switch (drag.kind) {
    case TReposDragKind::SimReport: {
      std::string text;
      try {
        TGReport plan;
        plan.loadFromXML(data->data(kMimeSFObject).toStdString());
        text = reposReportText(plan.Name(), plan.saveToXML(false));
      } catch (const std::exception& e) {
        showMessage(QStringLiteral("Cannot insert the report: ") + QString::fromUtf8(e.what()));
      }
      done = insertUnder(at, text, "report") != nullptr;
      break;
    }
    case TReposDragKind::SimComponent: {
      const std::string text = data->data(kMimeCwComp).toStdString();
      auto* comp = dynamic_cast<TCompItem*>(GetReposItem(at));
      if (comp && comp->CompClass() == drag.compClass) {
        const QString question =
            q(reposOverwriteQuestion(at.data(Qt::DisplayRole).toString().toStdString()));
        if (ask(question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
          commitEdits();
          try {
            TCompParser parsed(text, "component");
            comp->initFromInitSection(parsed);
            done = true;
          } catch (const std::exception& e) {
            showMessage(QStringLiteral("Cannot take the values of the component: ") +
                        QString::fromUtf8(e.what()));
          }
          selectNode(at);
          showSelected(at);
        }
      } else {
        done = insertUnder(at, text, "component") != nullptr;
      }
      break;
    }
    case TReposDragKind::ReposItem: {
      const std::string kind = data->data(kMimeReposDrag).toStdString();
      const std::string text = data->data(reposMimeOfType(kind)).toStdString();
      done = insertUnder(at, text, kind) != nullptr;
      const auto* own = dynamic_cast<const TReposMimeData*>(data);
      if (done && drag.sameTree && own) {
        // Out of a read-only standard repository a drag copies; anything else moves.
        const QModelIndex dragged = nodeOf(own->item());
        if (nodeInfo(dragged).writableRepository) removeItem(dragged);
      }
      break;
    }
    case TReposDragKind::None:
      break;
  }
  if (at.isValid()) FTree->expand(at);
  return done;
}

}  // namespace vdn
