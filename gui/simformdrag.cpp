// Dragging components into, out of and within the model tree.
#include "gui/simform.h"

#include "core/compparser.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/protbind.h"
#include "core/stdstrng.h"
#include "core/ucrc.h"
#include "core/widgets/tvcontainer.h"
#include "farmsystem/greport.h"
#include "gui/comptests.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/nvsession.h"
#include "gui/progressform.h"
#include "gui/reportdesign.h"
#include "gui/simfactors.h"
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/simoutputsrules.h"
#include "gui/simscript.h"
#include "gui/simtreeedits.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeWidget>

namespace vdn {

// -- the model tree -------------------------------------------------------------------------

namespace {

// A drag out of a model tree knows its window and component while it stays in this program.
class TSimCompMimeData : public QMimeData {
 public:
  // Holds raw pointers. The component may be deleted while the drag goes on, so dragInfo checks
  // that it still has a node before using it.
  TSimCompMimeData(const TSimForm* source, TDXLComponent* comp) : FSource(source), FComp(comp) {}
  const TSimForm* source() const { return FSource; }
  TDXLComponent* comp() const { return FComp; }

 private:
  const TSimForm* FSource;
  TDXLComponent* FComp;
};

}  // namespace

namespace {

// Starts a palette drag when the left button moves far enough on the button.
class TPaletteDragFilter : public QObject {
 public:
  // The filter is parented to the button, so it is deleted along with the button.
  TPaletteDragFilter(QObject* parent, std::string palette, std::string name)
      : QObject(parent), FPalette(std::move(palette)), FName(std::move(name)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QWidget*>(watched);
    if (!button) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      // The press position is remembered as the origin that the drag distance is measured from.
      FStart = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
      auto* move = static_cast<QMouseEvent*>(event);
      // A drag starts only while the left button is held and the move is at least
      // startDragDistance. With a distance of 10, a move from (10,10) to (13,12), a Manhattan
      // length of 5, starts nothing.
      if (!(move->buttons() & Qt::LeftButton) ||
          (move->position().toPoint() - FStart).manhattanLength() <
              QApplication::startDragDistance())
        return false;
      auto* drag = new QDrag(button);
      // release() hands the mime data over to the QDrag.
      drag->setMimeData(paletteDragData(FPalette, FName).release());
      drag->exec(Qt::CopyAction);
      // exec runs the whole drag before returning, and returning true keeps this move from
      // reaching the button.
      return true;
    }
    return false;
  }

 private:
  std::string FPalette, FName;
  QPoint FStart;
};

}  // namespace

void makePaletteDragSource(QWidget* button, const std::string& palette, const std::string& name) {
  // A null button is ignored.
  if (button) button->installEventFilter(new TPaletteDragFilter(button, palette, name));
}

TSimModelTree::TSimModelTree(TSimForm& form) : FForm(form) {}

QStringList TSimModelTree::mimeTypes() const {
  return {kMimeCwComp, kMimePaletteItem, kMimeCwReposFolder, kMimeCwReposReport};
}

Qt::DropActions TSimModelTree::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

QMimeData* TSimModelTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
  // Only the first of the selected items is dragged. A null result, from an empty list or a root
  // node, starts no drag.
  return items.isEmpty() ? nullptr : FForm.dragData(items.front());
}

bool TSimModelTree::dropMimeData(QTreeWidgetItem* parent, int, const QMimeData* data,
                                 Qt::DropAction) {
  // The row and the proposed action are ignored; dropOnNode alone decides what happens.
  return FForm.dropOnNode(data, parent);
}

void TSimModelTree::dragEnterEvent(QDragEnterEvent* event) {
  // Entry is accepted for any of the four formats. Whether a given node takes the drop is decided
  // per position in dragMoveEvent.
  for (const QString& f : mimeTypes())
    if (event->mimeData()->hasFormat(f)) {
      event->acceptProposedAction();
      return;
    }
  event->ignore();
}

void TSimModelTree::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (target && FForm.canDropOnNode(event->mimeData(), target)) {
    // Never a move: the source tree must not remove its rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TSimModelTree::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  event->setDropAction(Qt::CopyAction);
  // The drag state is reset and the drop indicator repainted before dropOnNode, which can rebuild
  // the whole tree.
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  if (target && FForm.dropOnNode(event->mimeData(), target))
    event->accept();
  else
    event->ignore();
}

void TSimModelTree::keyPressEvent(QKeyEvent* event) {
  // While a name is being edited, keys go straight to the editor. Otherwise the form sees them
  // first, and a true result consumes the key.
  if (state() != QAbstractItemView::EditingState && FForm.treeKey(event)) return;
  QTreeWidget::keyPressEvent(event);
}

TSimDropTarget TSimForm::dropTarget(QTreeWidgetItem* node) const {
  TSimDropTarget t;
  // The parentless root has no component. A null node gives a target with every field left at its
  // default.
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  t.isRoot = node && !node->parent();
  if (comp) {
    t.compClass = comp->CompClass();
    t.isSystem = comp->isSystem();
    t.isManager = isManagerComponent(comp);
  }
  return t;
}

TSimDragInfo TSimForm::dragInfo(const QMimeData* data, QTreeWidgetItem* target) const {
  TSimDragInfo d;
  if (!data) return d;
  std::string palette, name;
  // The checks run in order: this program's own drag object, then a repository drag, then a
  // palette item, then bare component text. A drag from another window's tree counts as
  // OtherWindow.
  if (const auto* own = dynamic_cast<const TSimCompMimeData*>(data)) {
    d.source = own->source() == this ? TSimDragSource::ThisTree : TSimDragSource::OtherWindow;
    d.draggedIsRoot = own->comp() == nullptr;
    d.compClass = componentClassOf(mimeText(data, kMimeCwComp));
    // A component deleted since the drag started is not ours any more: it is copied.
    if (d.source == TSimDragSource::ThisTree && own->comp() && !nodeOfComponent(own->comp()))
      d.source = TSimDragSource::OtherWindow;
    if (d.source == TSimDragSource::ThisTree && own->comp()) {
      d.compClass = own->comp()->CompClass();
      TDXLComponent* at = target && target->parent() ? itemComponent(target) : nullptr;
      d.targetIsDragged = at == own->comp();
      // Walks up from the target's parent. When the dragged component is A and the target is
      // A/B/C, the walk meets B and then A, so the drop would land inside what is dragged.
      for (TDXLComponent* c = at ? at->parent() : nullptr; c; c = c->parent())
        if (c == own->comp()) d.targetInDragged = true;
    }
  } else if (data->hasFormat(kMimeReposDrag)) {
    d.source = TSimDragSource::Repository;
    d.reposKind = mimeText(data, kMimeReposDrag);
    d.compClass = componentClassOf(mimeText(data, kMimeCwComp));
  } else if (paletteDragItem(data, palette, name)) {
    d.source = TSimDragSource::Palette;
  } else if (data->hasFormat(kMimeCwComp)) {
    d.source = TSimDragSource::OtherWindow;
    d.compClass = componentClassOf(mimeText(data, kMimeCwComp));
    // Component text with no class it can name gives no usable source, so the drop is refused.
    if (d.compClass.empty()) d.source = TSimDragSource::None;
  }
  return d;
}

bool TSimForm::canDropOnNode(const QMimeData* data, QTreeWidgetItem* target) const {
  // No drop is taken while a run is going.
  if (!target || SimRunning()) return false;
  return simAcceptsDrop(dropTarget(target), dragInfo(data, target));
}

QMimeData* TSimForm::dragData(QTreeWidgetItem* node) {
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  if (!comp) return nullptr;
  auto data = std::make_unique<TSimCompMimeData>(this, comp);
  // The same component text is set both as plain text and under kMimeCwComp.
  const std::string text = componentText(comp, -1);
  data->setText(QString::fromStdString(text));
  data->setData(kMimeCwComp, QByteArray::fromStdString(text));
  return data.release();
}

bool TSimForm::dropOnNode(const QMimeData* data, QTreeWidgetItem* target) {
  // The drop is checked again, because the document may have changed since the drag last moved.
  if (!canDropOnNode(data, target)) return false;
  const TSimDragInfo drag = dragInfo(data, target);
  const TSimDropTarget where = dropTarget(target);
  TDXLComponent* targetComp = target->parent() ? itemComponent(target) : nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool done = false;
  switch (drag.source) {
    case TSimDragSource::ThisTree: {
      moveComponentInto(*FDoc, static_cast<const TSimCompMimeData*>(data)->comp(), targetComp);
      rebuildTree();
      done = true;
      break;
    }
    case TSimDragSource::Repository:
    case TSimDragSource::OtherWindow: {
      const std::string text = mimeText(data, kMimeCwComp);
      if (simDropAction(where, drag.compClass) == TSimDropAction::Overwrite) {
        // The wait cursor is lifted while the overwrite question is open and set again afterwards,
        // so the restore at the end stays balanced.
        QApplication::restoreOverrideCursor();
        if (FConfirm("Do you want to overwrite " + target->text(0) + "?")) {
          overwriteComponent(targetComp, text);
          done = true;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
      } else {
        done = addComponentFromSDML(text, target) != nullptr;
      }
      break;
    }
    case TSimDragSource::Palette: {
      std::string palette, name;
      paletteDragItem(data, palette, name);
      // The clock and the sequencer have no node in the tree: count what the document holds.
      TArrDXLComp before, after;
      FDoc->getAllComps(before);
      addPaletteComponent(target, palette, name);
      FDoc->getAllComps(after);
      done = after.size() > before.size();
      break;
    }
    case TSimDragSource::None:
      break;
  }
  QApplication::restoreOverrideCursor();
  if (done) setWindowModified(true);
  // The drop target is then selected and its node expanded, whether or not anything was added.
  selectComponent(targetComp);
  if (QTreeWidgetItem* node = FTree->currentItem()) node->setExpanded(true);
  return done;
}

}  // namespace vdn
