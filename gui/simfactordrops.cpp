// The drops onto the factor and analysis trees: report plans and components, from the
// window's own trees and from the repository's.
#include "gui/factordroprules.h"
#include "gui/factorvaluerules.h"
#include "gui/simfactornodes.h"
#include "gui/simfactors.h"
#include "gui/simplanrules.h"

#include "core/widgets/tvcontainer.h"
#include "farmsystem/greport.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"

#include <QDropEvent>
#include <QMimeData>

#include <memory>
#include <optional>

namespace vdn {

using namespace factornodes;

namespace {

// Returns an empty drag when there is no data or no repository payload. Otherwise it passes the
// payload to reposDragOf, with the report text and the component text each given as nullopt when
// its format is absent.
TReposDrag reposDrop(const QMimeData* data) {
  if (!data || !data->hasFormat(kMimeReposDrag)) return {};
  const auto text = [data](const char* format) -> std::optional<std::string> {
    if (!data->hasFormat(format)) return std::nullopt;
    return data->data(format).toStdString();
  };
  return reposDragOf(data->data(kMimeReposDrag).toStdString(), text(kMimeCwReposReport),
                     text(kMimeCwComp));
}

}  // namespace

// A null target refuses at once. The target is described by four facts: whether it is on the
// analysis tree, whether it is the top-level node, whether it holds a plan, and whether it holds a
// factor value. The drag is reduced to a plan, a component or nothing, and dropTaken decides from
// these. A component also needs the target's value to take its class.
bool TSimFactorsPage::dropAccepted(QObject* source, const QMimeData* data, QTreeWidget* onto,
                                   QTreeWidgetItem* target) const {
  if (!target) return false;
  TVDComponent* value = itemFactorValue(target);
  const TFactorDropTarget at{onto == FAnalysis, !target->parent(), itemPlan(target) != nullptr,
                             value != nullptr};
  // A source that is not a tree widget, including a null source, is treated as the repository.
  auto* from = qobject_cast<QTreeWidget*>(source);
  if (!from) {
    // The repository's tree: a report or a component's text.
    const TReposDrag d = reposDrop(data);
    if (d.report) return dropTaken(TFactorDragKind::plan, at, false);
    // An empty component text means the repository drag carries nothing droppable.
    return dropTaken(d.compText.empty() ? TFactorDragKind::nothing : TFactorDragKind::component, at,
                     value && valueTakesClass(*value, d.compClass));
  }
  QTreeWidgetItem* dragged = from->currentItem();
  // The dragged item is the source tree's current item, so dropping an item onto itself is
  // refused.
  if (!dragged || dragged == target) return false;
  // Plans move within the analysis tree; components come from the model tree.
  if (from == FAnalysis && itemPlan(dragged)) return dropTaken(TFactorDragKind::plan, at, false);
  TDXLComponent* comp = itemComponent(dragged);
  // Only a tree whose object name is "tvModel" supplies components. A component dragged from any
  // other tree counts as nothing.
  const bool fromModel = from->objectName() == "tvModel" && comp;
  return dropTaken(fromModel ? TFactorDragKind::component : TFactorDragKind::nothing, at,
                   value && comp && valueTakesClass(*value, comp->CompClass()));
}

bool TSimFactorsPage::eventFilter(QObject* watched, QEvent* event) {
  // Only drags are judged here. The trees are not touched for any other event: their viewports
  // are watched while the trees themselves are being destroyed too.
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return TSimPage::eventFilter(watched, event);
  // Only the two watched viewports map to a tree. Any other watched object goes to the base filter
  // untouched.
  QTreeWidget* onto = watched == FFactorsViewport    ? FFactors.data()
                      : watched == FAnalysisViewport ? FAnalysis
                                                     : nullptr;
  if (!onto) return TSimPage::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  // The target is null over empty space, and dropAccepted then refuses.
  QTreeWidgetItem* target = onto->itemAt(drop->position().toPoint());
  if (type == QEvent::DragEnter) {
    // The target is judged as the drag moves.
    drop->acceptProposedAction();
    return true;
  }
  if (!dropAccepted(drop->source(), drop->mimeData(), onto, target)) {
    drop->ignore();
    // Returning true after ignoring keeps the tree's own drag handling from acting on the event.
    return true;
  }
  // A copy action leaves the dragged item in its source tree.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  // DragMove only sets acceptance; the change is made on Drop alone. A dragged item that holds a
  // plan goes to dropPlan before any component check.
  if (type == QEvent::Drop) {
    if (auto* from = qobject_cast<QTreeWidget*>(drop->source())) {
      QTreeWidgetItem* dragged = from->currentItem();
      if (TReportPlanText* plan = itemPlan(dragged))
        dropPlan(*planObject(*plan), target);
      else if (TDXLComponent* comp = itemComponent(dragged))
        dropComponent(*comp, target);
    } else {
      const TReposDrag d = reposDrop(drop->mimeData());
      // A repository report takes precedence over component text.
      if (d.report)
        dropPlan(*d.report->getReport(), target);
      else if (!d.compText.empty())
        dropComponentText(d.compText, target);
    }
  }
  return true;
}

// Only nodes of the analysis tree take a plan. Dropping on the top-level node adds a copy under
// the source's name. Dropping on a plan node overwrites that plan, but only after the user agrees.
bool TSimFactorsPage::dropPlan(const TGReport& source, QTreeWidgetItem* target) {
  if (!target || target->treeWidget() != FAnalysis) return false;
  if (!target->parent()) {
    showNewPlan(addPlanCopy(FDoc, source, source.Name()));
    return true;
  }
  TReportPlanText* plan = itemPlan(target);
  if (!plan) return false;
  if (!FAsker(qs(overwriteWithQuestion(target->text(0).toStdString(), source.Name()))))
    return false;
  // The name is read again after overwritePlan, so the node text and the result box follow
  // whatever name the plan ends with.
  const std::string old = plan->Name;
  overwritePlan(FDoc, *plan, source);
  setNodeText(target, qs(plan->Name));
  if (FResults) renameResultEntry(old, plan->Name);
  FAnalysis->setCurrentItem(target);
  showReportPreview(target);
  emit modified();
  return true;
}

// The class is checked again because dropAccepted judged the drag, not this call.
bool TSimFactorsPage::dropComponent(const TDXLComponent& source, QTreeWidgetItem* target) {
  TVDComponent* value = itemFactorValue(target);
  if (!value || !valueTakesClass(*value, source.CompClass())) return false;
  if (!FAsker(qs(overwriteQuestion(value->Name())))) return false;
  // Pending edits of the shown value go into the document before the value is overwritten.
  // showFactorValue then reloads the editors from the new contents.
  leaveFactorValue();
  overwriteValue(*value, source);
  target->treeWidget()->setCurrentItem(target);
  showFactorValue(target);
  emit modified();
  return true;
}

bool TSimFactorsPage::dropComponentText(const std::string& text, QTreeWidgetItem* target) {
  TVDComponent* value = itemFactorValue(target);
  if (!value) return false;
  // Text whose class cannot be read gives nullopt and refuses the drop.
  const std::optional<std::string> compClass = componentTextClass(text);
  if (!compClass || !valueTakesClass(*value, *compClass)) return false;
  if (!FAsker(qs(overwriteQuestion(value->Name())))) return false;
  leaveFactorValue();
  overwriteValueFromText(*value, text);
  target->treeWidget()->setCurrentItem(target);
  showFactorValue(target);
  emit modified();
  return true;
}

}  // namespace vdn
