// The analysis tree and the report plans: building the tree, adding, cloning, deleting,
// renaming and editing plans, their preview, and the result box that lists them.
#include "gui/simfactors.h"

#include "core/widgets/tvcontainer.h"
#include "farmsystem/greport.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/factorvaluerules.h"
#include "gui/simfactornodes.h"
#include "gui/simfactorrules.h"
#include "gui/simplanrules.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QTextBrowser>

#include <memory>

namespace vdn {

using namespace factornodes;

void TSimFactorsPage::buildAnalysisTree() {
  // The shown value is kept only while the factor tree is shown, and is cleared otherwise.
  FShownValue = FShownValue && FFactorShown ? FShownValue : nullptr;
  {
    // Signals are blocked so that clearing and refilling does not fire selection handlers for
    // half-built nodes.
    QSignalBlocker block(FAnalysis);
    FAnalysis->clear();
    auto* root = new QTreeWidgetItem(FAnalysis);
    root->setText(0, "Analysis");
    // Plans are added first, then one header per value group with that group's values beneath it.
    for (int i = 0; i < FDoc.reportCount(); ++i) addPlanNode(FDoc.getReport(i));
    for (const TValueGroup& group : valueGroups(FDoc)) {
      QTreeWidgetItem* header = addHeaderNode(root, group.fqn);
      for (TVDComponent* v : group.values) addFactorItem(FAnalysis, header, group.base, v);
      header->setExpanded(true);
    }
    root->setExpanded(true);
  }
  // The selection is set after the blocker ends, so the change is announced.
  FAnalysis->setCurrentItem(FAnalysis->topLevelItem(0));
}

QTreeWidgetItem* TSimFactorsPage::addPlanNode(TReportPlanText* plan) {
  QTreeWidgetItem* root = FAnalysis->topLevelItem(0);
  if (!root || !plan) return nullptr;
  // Records which root children are plans, so the new node goes after the last plan and before the
  // headers. For example, children plan, plan, header give index 2.
  std::vector<bool> isPlan;
  for (int i = 0; i < root->childCount(); ++i) isPlan.push_back(itemPlan(root->child(i)));
  QSignalBlocker block(FAnalysis);
  auto* node = new QTreeWidgetItem;
  node->setText(0, qs(plan->Name));
  node->setData(0, kOldTextRole, node->text(0));
  // The plan pointer is stored as an integer in kPlanRole, and kOldTextRole keeps the text the
  // node starts with.
  node->setData(0, kPlanRole, QVariant::fromValue(reinterpret_cast<quintptr>(plan)));
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  root->insertChild(planNodeInsertIndex(isPlan), node);
  return node;
}

TReportPlanText* TSimFactorsPage::addPlan() {
  // The tree is built first: built after, it would hold the new plan already and the plan would
  // get a second node.
  if (FAnalysis->topLevelItemCount() == 0) buildAnalysisTree();
  TReportPlanText* plan = addNewPlan(FDoc);
  showNewPlan(plan);
  return plan;
}

void TSimFactorsPage::showNewPlan(TReportPlanText* plan) {
  QTreeWidgetItem* node = addPlanNode(plan);
  if (FResults) {
    QSignalBlocker block(FResults);
    // The result box gets the name without emitting its change signals.
    FResults->addItem(qs(plan->Name));
  }
  if (node) FAnalysis->setCurrentItem(node);
  emit modified();
}

TReportPlanText* TSimFactorsPage::clonePlan(QTreeWidgetItem* node) {
  TReportPlanText* src = itemPlan(node);
  if (!src) return nullptr;
  TReportPlanText* plan = clonePlanIn(FDoc, *src);
  showNewPlan(plan);
  return plan;
}

void TSimFactorsPage::deletePlan(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan) return;
  if (FResults) {
    // A plan chosen in the result box hands the choice to index 0 before its entry is removed.
    const TResultEntry e = resultEntry(resultItems(), FResults->currentIndex(), plan->Name);
    if (e.own) {
      if (e.chosen) FResults->setCurrentIndex(0);
      FResults->removeItem(e.at);
    }
  }
  {
    QSignalBlocker block(FAnalysis);
    // The node is removed under a blocker and before the plan is deleted. The current item is then
    // passed to onAnalysisNode by hand, because the blocked tree announced nothing.
    delete node;
  }
  FDoc.delReport(plan);
  if (QTreeWidgetItem* now = FAnalysis->currentItem()) onAnalysisNode(now, nullptr);
  emit modified();
}

bool TSimFactorsPage::renamePlanNode(QTreeWidgetItem* node, TReportPlanText& plan,
                                     const QString& text) {
  const std::string name = text.toStdString();
  const std::string old = plan.Name;
  // Blank names, the two reserved result box names, and names clashing with another plan ignoring
  // case are refused, and refuse handles the node.
  if (!planRenameAccepted(name, old, docPlanNames(FDoc))) {
    refuse(node);
    return false;
  }
  renamePlan(plan, name);
  setNodeText(node, text);
  if (FResults) {
    const TResultEntry e = resultEntry(resultItems(), FResults->currentIndex(), old);
    if (e.own) FResults->setItemText(e.at, text);
    // When the renamed plan is the chosen result, the document's default report follows the new
    // name.
    if (e.chosen) {
      FResults->setCurrentIndex(e.at);
      FDoc.setDefaultReport(name);
    }
  }
  if (FBrowser->isVisible() || FAnalysis->currentItem() == node) showReportPreview(node);
  emit modified();
  return true;
}

TDXLComponent* TSimFactorsPage::firstOutputComponent() const {
  // Without a model tree the document is asked. Otherwise the first output component in the tree's
  // item order is returned, or null.
  if (!FModelTree) return firstDocumentOutput(FDoc);
  for (QTreeWidgetItemIterator it(FModelTree); *it; ++it)
    if (TDXLComponent* c = itemComponent(*it); c && isOutputComponent(c)) return c;
  return nullptr;
}

bool TSimFactorsPage::editPlan(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan || !FPlanEditor) return false;
  bool readable = true;
  std::unique_ptr<TGReport> report = planObject(*plan, &readable);
  // An empty refusal means editing may go on. planObject clears readable when the plan text cannot
  // be read.
  const std::string refusal =
      planEditRefusal(firstOutputComponent() != nullptr, readable, plan->Name);
  if (!refusal.empty()) {
    FMessage(qs(refusal));
    return false;
  }
  const std::string old = plan->Name;
  // A false result from the editor leaves the plan untouched.
  if (!FPlanEditor(*report)) return false;
  storeEditedPlan(FDoc, *plan, *report);
  setNodeText(node, qs(plan->Name));
  // The result box is renamed only when editing changed the name.
  if (FResults && plan->Name != old) renameResultEntry(old, plan->Name);
  // After storing, the output variables the plan needs are recorded on the first output component,
  // and the resulting message is shown.
  mergePlanOutputs();
  showReportPreview(node);
  emit modified();
  return true;
}

void TSimFactorsPage::mergePlanOutputs() {
  if (TDXLComponent* out = firstOutputComponent()) FMessage(qs(recordPlanOutputs(FDoc, *out)));
}

void TSimFactorsPage::showReport(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan || !FReportShower) return;
  std::unique_ptr<TGReport> report = planObject(*plan);
  FReportShower(*report, firstOutputComponent());
}

void TSimFactorsPage::onAnalysisNode(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
  // Edits are stored only when the node left is the analysis node whose value is shown.
  if (previous && itemComponent(previous) && itemComponent(previous) == FShownValue &&
      previous->treeWidget() == FAnalysis) {
    // The edits of the value left go into the document first.
    leaveFactorValue();
    FShownValue = nullptr;
  }
  // A node holding a component shows the value editors even if it also holds a plan.
  switch (analysisShow(itemComponent(node) != nullptr, itemPlan(node) != nullptr)) {
    case TAnalysisShow::value:
      showFactorValue(node);
      return;
    case TAnalysisShow::plan:
      hideValueEditors();
      FBrowser->show();
      showReportPreview(node);
      return;
    case TAnalysisShow::nothing:
      hideValueEditors();
      FBrowser->hide();
      return;
  }
}

void TSimFactorsPage::showReportPreview(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan) return;
  std::unique_ptr<TGReport> report = planObject(*plan);
  // The report's HTML is wrapped in the preview page before display.
  FBrowser->setHtml(qs(reportPreviewPage(report->asHTML(false))));
}

// -- the result box ----------------------------------------------------------------------------

std::vector<std::string> TSimFactorsPage::resultItems() const {
  std::vector<std::string> items;
  for (int i = 0; i < FResults->count(); ++i) items.push_back(FResults->itemText(i).toStdString());
  return items;
}

void TSimFactorsPage::renameResultEntry(const std::string& oldName, const std::string& newName) {
  // The chosen flag moves the document's default report to the new name, even when the entry
  // itself was not found.
  const TResultEntry e = resultEntry(resultItems(), FResults->currentIndex(), oldName);
  if (e.own) FResults->setItemText(e.at, qs(newName));
  if (e.chosen) FDoc.setDefaultReport(newName);
}

void TSimFactorsPage::fillResultChoices() {
  if (!FResults) return;
  // The box is rebuilt with its signals blocked, and the selection comes from resultChoices.
  const TResultChoices c = resultChoices(docPlanNames(FDoc), FDoc.DefaultReport());
  QSignalBlocker block(FResults);
  FResults->clear();
  for (const std::string& item : c.items) FResults->addItem(qs(item));
  FResults->setCurrentIndex(c.selected);
}

}  // namespace vdn
