// The menus of the factor and analysis trees and their shortcuts; what each command offers
// comes from the rules (factorMenuState, analysisMenuState).
#include "gui/simfactors.h"

#include "core/widgets/tvcontainer.h"
#include "gui/cwsim.h"
#include "gui/simfactorrules.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

namespace vdn {

// Six commands are added to a menu owned by the tree. Only Initialise and Sequence are also added
// to the tree with a widget shortcut context. That makes their keys fire while the tree has focus
// and the menu is closed. The ampersand in "Rena&me" makes m the mnemonic.
void TSimFactorsPage::makeMenu(QTreeWidget* tree, QMenu*& menu, TActions& a) {
  menu = new QMenu(tree);
  a.init = menu->addAction("Initialise");
  a.init->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  a.sequence = menu->addAction("Sequence");
  a.sequence->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
  a.reset = menu->addAction("Reset");
  a.clone = menu->addAction("Clone");
  a.del = menu->addAction("Delete");
  a.rename = menu->addAction("Rena&me");
  for (QAction* act : {a.init, a.sequence}) {
    act->setShortcutContext(Qt::WidgetShortcut);
    tree->addAction(act);
  }
  // A custom policy makes the tree emit customContextMenuRequested, which buildMenus connects to
  // the popup.
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
}

// Both trees get the same six commands, and only the analysis menu adds Add report and Show
// report. applyMenuState skips those two when they are null.
void TSimFactorsPage::buildMenus() {
  makeMenu(FFactors, FFactorMenu, FFactorActs);
  makeMenu(FAnalysis, FAnalysisMenu, FAnalysisActs);
  FAnalysisMenu->addSeparator();
  FAnalysisActs.addReport = FAnalysisMenu->addAction("Add report");
  FAnalysisActs.showReport = FAnalysisMenu->addAction("Show report");

  // Command states are recomputed just before each menu opens, from the current item at that
  // moment.
  connect(FFactorMenu, &QMenu::aboutToShow, this, [this] { updateFactorMenu(); });
  connect(FAnalysisMenu, &QMenu::aboutToShow, this, [this] { updateAnalysisMenu(); });
  for (auto [tree, menu] : {std::pair{static_cast<QTreeWidget*>(FFactors), FFactorMenu},
                            std::pair{FAnalysis, FAnalysisMenu}}) {
    // The item under the pointer is made current first, because every command acts on the tree's
    // current item. Over empty space the current item is left as it was. The point arrives in
    // viewport coordinates, so it is mapped from the viewport.
    connect(tree, &QWidget::customContextMenuRequested, this, [tree, menu](const QPoint& at) {
      if (QTreeWidgetItem* item = tree->itemAt(at)) tree->setCurrentItem(item);
      menu->popup(tree->viewport()->mapToGlobal(at));
    });
  }
  wireMenu(FFactors, FFactorActs);
  wireMenu(FAnalysis, FAnalysisActs);
  connect(FAnalysisActs.addReport, &QAction::triggered, this, [this] { addPlan(); });
  connect(FAnalysisActs.showReport, &QAction::triggered, this,
          [this] { showReport(FAnalysis->currentItem()); });
  addTreeShortcuts();
  // The states are also set now, so the shortcuts are enabled correctly before either menu has
  // ever been shown.
  updateFactorMenu();
  updateAnalysisMenu();
}

// Initialise, Clone and Delete dispatch through member pointers: a node with a plan gets the plan
// handler, and every other node goes to the value handler, a null current item included. Sequence
// and Reset always go to the value handlers.
void TSimFactorsPage::wireMenu(QTreeWidget* tree, TActions& a) {
  // Initialise, Clone and Delete act on a plan or on a factor value, whichever the node holds.
  const auto planOrValue = [this, tree](auto onPlan, auto onValue) {
    return [this, tree, onPlan, onValue] {
      QTreeWidgetItem* item = tree->currentItem();
      if (itemPlan(item))
        (this->*onPlan)(item);
      else
        (this->*onValue)(item);
    };
  };
  connect(a.init, &QAction::triggered, this,
          planOrValue(&TSimFactorsPage::editPlan, &TSimFactorsPage::initialiseValue));
  connect(a.clone, &QAction::triggered, this,
          planOrValue(&TSimFactorsPage::clonePlan, &TSimFactorsPage::cloneValue));
  connect(a.del, &QAction::triggered, this,
          planOrValue(&TSimFactorsPage::deletePlan, &TSimFactorsPage::deleteValue));
  connect(a.sequence, &QAction::triggered, this,
          [this, tree] { sequenceValue(tree->currentItem()); });
  connect(a.reset, &QAction::triggered, this, [this, tree] { resetValue(tree->currentItem()); });
  connect(a.rename, &QAction::triggered, this, [tree] {
    // Rename starts in-place editing only when the current item is editable, as plan nodes are
    // made to be.
    if (QTreeWidgetItem* item = tree->currentItem(); item && (item->flags() & Qt::ItemIsEditable))
      tree->editItem(item);
  });
}

// The four actions are owned by the factor tree and use a widget shortcut context, so they fire
// only while that tree has focus.
void TSimFactorsPage::addTreeShortcuts() {
  // Ctrl+Up and Ctrl+Down move a value among its siblings.
  for (const bool up : {true, false}) {
    auto* move = new QAction(FFactors);
    move->setShortcut(QKeySequence(Qt::CTRL | (up ? Qt::Key_Up : Qt::Key_Down)));
    move->setShortcutContext(Qt::WidgetShortcut);
    FFactors->addAction(move);
    connect(move, &QAction::triggered, this,
            [this, up] { moveValue(FFactors->currentItem(), up); });
  }
  // Ctrl+Right and Ctrl+Left expand and collapse a value's children.
  for (const bool expand : {true, false}) {
    auto* fold = new QAction(FFactors);
    fold->setShortcut(QKeySequence(Qt::CTRL | (expand ? Qt::Key_Right : Qt::Key_Left)));
    fold->setShortcutContext(Qt::WidgetShortcut);
    FFactors->addAction(fold);
    connect(fold, &QAction::triggered, this, [this, expand] {
      if (QTreeWidgetItem* item = FFactors->currentItem()) item->setExpanded(expand);
    });
  }
}

// The base handler runs first. The remaining steps matter only when the enabled state changes.
void TSimFactorsPage::changeEvent(QEvent* event) {
  TSimPage::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  // Placed in the window, the factor tree is no child of ours.
  if (FFactors && FFactors->parent() != this) FFactors->setEnabled(isEnabled());
  // menuStateWhen blanks the commands of a disabled page, so both menus are recomputed.
  updateFactorMenu();
  updateAnalysisMenu();
}

// Reset and Rename can be hidden as well as disabled. The other commands are only ever disabled.
void TSimFactorsPage::applyMenuState(TActions& a, const TNodeMenuState& m) {
  a.reset->setEnabled(m.reset);
  a.rename->setEnabled(m.rename);
  a.del->setEnabled(m.del);
  a.clone->setEnabled(m.clone);
  a.init->setEnabled(m.init);
  a.sequence->setEnabled(m.sequence);
  a.reset->setVisible(m.resetShown);
  a.rename->setVisible(m.renameShown);
  if (a.showReport) a.showReport->setEnabled(m.showReport);
  if (a.addReport) a.addReport->setEnabled(m.addReport);
}

void TSimFactorsPage::updateFactorMenu() {
  QTreeWidgetItem* item = FFactors->currentItem();
  // For the factor tree, a node with a factor value counts as a top value, and any node with a
  // component counts as a component.
  applyMenuState(FFactorActs,
                 menuStateWhen(factorMenuState(itemFactorValue(item) != nullptr,
                                               itemComponent(item) != nullptr, bool(FSequencer)),
                               isEnabled()));
}

void TSimFactorsPage::updateAnalysisMenu() {
  QTreeWidgetItem* item = FAnalysis->currentItem();
  TVDComponent* value = itemFactorValue(item);
  // A node with no parent is the root. hasBase is true only for a value that the document gives a
  // base component.
  const TAnalysisNode node{item && !item->parent(), itemPlan(item) != nullptr,
                           itemComponent(item) != nullptr, value != nullptr,
                           value && FDoc.getBaseComp(value)};
  applyMenuState(FAnalysisActs,
                 menuStateWhen(analysisMenuState(node, bool(FPlanEditor), bool(FSequencer),
                                                 bool(FReportShower)),
                               isEnabled()));
}

}  // namespace vdn
