// The commands on a factor value of the factor or analysis tree (clone, delete, reset,
// initialise, sequence, move) and the renames of the trees' nodes.
#include "gui/simfactors.h"

#include "core/widgets/tvcontainer.h"
#include "gui/compeditor.h"
#include "gui/cwsim.h"
#include "gui/factorvaluerules.h"
#include "gui/simfactornodes.h"
#include "gui/simfactorrules.h"

#include <QSignalBlocker>

namespace vdn {

using namespace factornodes;

// Clones the node's factor value into the document and returns the copy, or nullptr when the node
// carries no value. cloneShown decides, from the tree that was clicked, whether the value's base
// is the component the factor tree shows (FBase) and FFactorShown, whether the factor tree gets
// the copy, is cleared first and selects it.
TVDComponent* TSimFactorsPage::cloneValue(QTreeWidgetItem* node) {
  TVDComponent* value = itemFactorValue(node);
  if (!value) return nullptr;
  leaveFactorValue();
  TDXLComponent* base = FDoc.getBaseComp(value);
  TVDComponent* copy = cloneValueIn(FDoc, *value);
  const TCloneShow show =
      cloneShown(node->treeWidget() == FAnalysis, base && base == FBase, FFactorShown);
  if (show.inFactorTree) {
    if (show.clearFactorTree) clearFactorTree();
    QTreeWidgetItem* n = addFactorItem(FFactors, nullptr, base, copy);
    if (show.selectInFactorTree) {
      selectFactorNode(n);
      showFactorValue(n);
    }
    showFactorTree(true);
  }
  // The copy gets a node in the analysis tree only when the component it replaces has a header
  // node there.
  if (QTreeWidgetItem* header = componentNode(value->replaces)) {
    QTreeWidgetItem* n = addFactorItem(FAnalysis, header, base, copy);
    if (show.selectInAnalysis) FAnalysis->setCurrentItem(n);
  }
  emit factorsChanged();
  emit modified();
  return copy;
}

void TSimFactorsPage::deleteValue(QTreeWidgetItem* node) {
  TVDComponent* value = itemFactorValue(node);
  if (!value) return;
  const bool fromAnalysis = node->treeWidget() == FAnalysis;
  TDXLComponent* base = FDoc.getBaseComp(value);
  // No page may keep showing what goes.
  if (shownValueGoes(FDoc, FShownValue, value)) {
    // The page is looked up before FShownValue is cleared, because editingPage finds it from that
    // value.
    TSimPage* page = editingPage(FShownValue);
    FShownValue = nullptr;
    if (page) page->showComponent(base);
    if (FShownEditor) FShownEditor->showComponent(nullptr);
    hideValueEditors();
  }
  // The nodes go before the document deletes the value, so no tree item is left pointing at it.
  removeValueNodes(value);
  FDoc.delFactorValue(value);
  // afterValueDeleted works from how many top-level items the factor tree still has, so it must
  // run after removeValueNodes.
  const TAfterDelete after =
      afterValueDeleted(FFactors->topLevelItemCount(), fromAnalysis, base && base == FBase);
  if (after == TAfterDelete::hideTree)
    showFactorTree(false);
  else if (after == TAfterDelete::refillTree)
    showComponentFactors(base);
  // Removing the node can move the analysis selection, so the now-current node is shown again.
  if (fromAnalysis && FAnalysis->currentItem()) onAnalysisNode(FAnalysis->currentItem(), nullptr);
  emit factorsChanged();
  emit modified();
}

// Overwrites the value with its base component's settings after asking. Nothing changes when the
// node has no value, the value has no base, or FAsker returns 0.
void TSimFactorsPage::resetValue(QTreeWidgetItem* node) {
  TVDComponent* value = itemFactorValue(node);
  TDXLComponent* base = value ? FDoc.getBaseComp(value) : nullptr;
  if (!base) return;
  if (!FAsker(qs(overwriteQuestion(value->Name())))) return;
  leaveFactorValue();
  overwriteValue(*value, *base);
  showFactorValue(node);
  emit modified();
}

// Opens the component's own library editor. Returns false, with the page left as it was, when the
// node has no component or the editor returns false; otherwise the node is shown again with the
// edited settings.
bool TSimFactorsPage::initialiseValue(QTreeWidgetItem* node) {
  TDXLComponent* comp = itemComponent(node);
  if (!comp) return false;
  leaveFactorValue();
  if (!openComponentEditor(*comp, &FDoc, this)) return false;
  showFactorValue(node);
  emit modified();
  return true;
}

// Works like initialiseValue but through FSequencer, and returns false while no sequencer is set.
bool TSimFactorsPage::sequenceValue(QTreeWidgetItem* node) {
  TDXLComponent* comp = itemComponent(node);
  if (!comp || !FSequencer) return false;
  leaveFactorValue();
  if (!FSequencer(*comp)) return false;
  showFactorValue(node);
  emit modified();
  return true;
}

// Moves a value only within the factor tree. moveTargetRow returns a negative row when there is no
// place to move to, for example up from row 0.
void TSimFactorsPage::moveValue(QTreeWidgetItem* node, bool up) {
  TVDComponent* value = itemFactorValue(node);
  if (!value || node->treeWidget() != FFactors) return;
  const int at = FFactors->indexOfTopLevelItem(node);
  const int to = moveTargetRow(at, FFactors->topLevelItemCount(), up);
  if (to < 0) return;
  // The document moves a value before a target above it and after a target below it.
  auto* target = itemFactorValue(FFactors->topLevelItem(to));
  if (!target || !FDoc.moveFactorComp(value, target)) return;
  {
    // Blocking signals keeps the take and the insert from reporting selection changes. The
    // expanded state is saved before the take and put back after the insert.
    QSignalBlocker block(FFactors);
    const bool expanded = node->isExpanded();
    FFactors->takeTopLevelItem(at);
    FFactors->insertTopLevelItem(to, node);
    node->setExpanded(expanded);
    FFactors->setCurrentItem(node);
  }
  if (QTreeWidgetItem* header = componentNode(value->replaces)) {
    QTreeWidgetItem* n = analysisNodeOf(value);
    const int i = header->indexOfChild(n);
    QSignalBlocker block(FAnalysis);
    header->takeChild(i);
    // The value's analysis node moves the same way among its header's children. movedChildIndex is
    // given the child count after takeChild, so that count is one less than before.
    header->insertChild(movedChildIndex(i, header->childCount(), up), n);
  }
  emit modified();
}

// -- renames ---------------------------------------------------------------------------------

void TSimFactorsPage::setNodeText(QTreeWidgetItem* node, const QString& text) {
  // FEditing is raised so that onItemEdited ignores the change that setText reports. Its earlier
  // value is restored afterwards, so a nested call cannot clear it. kOldTextRole keeps the
  // accepted text for refuse().
  const bool editing = FEditing;
  FEditing = true;
  node->setText(0, text);
  node->setData(0, kOldTextRole, text);
  FEditing = editing;
}

void TSimFactorsPage::refuse(QTreeWidgetItem* node) {
  FBeep();
  setNodeText(node, node->data(0, kOldTextRole).toString());
}

void TSimFactorsPage::onItemEdited(QTreeWidget*, QTreeWidgetItem* item) {
  // Only an edit by the user of an editable item whose text really changed goes on to a rename.
  if (FEditing || !(item->flags() & Qt::ItemIsEditable)) return;
  if (item->text(0) == item->data(0, kOldTextRole).toString()) return;
  renameNode(item, item->text(0));
}

bool TSimFactorsPage::renameNode(QTreeWidgetItem* node, const QString& text) {
  if (!node) return false;
  // Report-plan nodes are renamed as plans; every other node is treated as a factor value.
  if (TReportPlanText* plan = itemPlan(node)) return renamePlanNode(node, *plan, text);
  return renameValueNode(node, text);
}

bool TSimFactorsPage::renameValueNode(QTreeWidgetItem* node, const QString& text) {
  TVDComponent* value = itemFactorValue(node);
  if (!value || !renameValue(FDoc, *value, text.toStdString())) {
    refuse(node);
    return false;
  }
  setNodeText(node, text);
  // The value's node in the other tree takes the same name, so both trees agree.
  for (QTreeWidgetItem* other : {factorNodeOf(value), analysisNodeOf(value)})
    if (other && other != node) setNodeText(other, text);
  emit modified();
  return true;
}

}  // namespace vdn
