// The model tree's popup menu.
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

#include <QMenu>
#include <QTreeWidget>

namespace vdn {

// -- the popup menu -------------------------------------------------------------------------

void TSimForm::buildTreeMenu() {
  // Created only once, from treeMenu when FTreeMenu is null; parenting it to the form lets Qt
  // delete it with the window.
  FTreeMenu = new QMenu(this);
  FTreeMenu->setObjectName("TreeViewMnu");
  // An entry with a null caption becomes a separator; its name is what updateTreeMenu matches to
  // show, hide or enable the action.
  struct Item {
    const char* name;
    const char* caption;
    QKeySequence keys;
    std::function<void()> run;
  };
  // The table order is the menu order. Of the separators, updateTreeMenu toggles only N1, N3 and
  // N4, so N2 and N5 always stay visible.
  const Item items[] = {
      {"Collapsesubitems1", "Collapse sub items", QKeySequence(Qt::CTRL | Qt::Key_Left),
       [this] { expandChildren(FTree->currentItem(), false); }},
      {"Expandsubitems1", "Expand sub items", QKeySequence(Qt::CTRL | Qt::Key_Right),
       [this] { expandChildren(FTree->currentItem(), true); }},
      {"N1", nullptr, {}, nullptr},
      {"miInitialise", "In&itialise", QKeySequence(Qt::CTRL | Qt::Key_I),
       [this] { initialiseSelected(); }},
      {"miSequence", "Seque&nce", QKeySequence(Qt::CTRL | Qt::Key_N),
       [this] { sequenceSelected(); }},
      {"N2", nullptr, {}, nullptr},
      {"Viewtextoutput1", "View text output", {}, [this] { viewTextOutput(); }},
      {"ConvertdatabasetoHDF1", "Copy database to HDF...", {}, [this] { copyDatabaseToHDF(); }},
      {"Clearalloutputselections1",
       "Clear all output selections",
       {},
       [this] {
         // The qobject_cast gives null when there is no "outputTab" page or it is of another type,
         // and then the action does nothing.
         if (auto* outputs = qobject_cast<TSimOutputsPage*>(page("outputTab")))
           outputs->clearAllOutputSelections();
       }},
      {"N3", nullptr, {}, nullptr},
      {"Addfactor1", "Add Factor", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
       [this] {
         // The two Add Factor actions differ only in this flag, false here and true for the system
         // factor.
         if (auto* factors = qobject_cast<TSimFactorsPage*>(page("analysisTab")))
           factors->addFactor(selectedComponent(), false);
       }},
      {"Addsystemfactor1", "Add System Factor", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
       [this] {
         if (auto* factors = qobject_cast<TSimFactorsPage*>(page("analysisTab")))
           factors->addFactor(selectedComponent(), true);
       }},
      {"N4", nullptr, {}, nullptr},
      {"miCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { cutComponent(); }},
      {"miCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyComponent(); }},
      {"miPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { pasteComponent(); }},
      {"miDelete", "De&lete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
       [this] { deleteComponent(); }},
      {"miRename",
       "Rena&me",
       {},
       [this] {
         // Opens the in-place editor on column 0; with no current node nothing happens.
         if (QTreeWidgetItem* node = FTree->currentItem()) FTree->editItem(node, 0);
       }},
      {"N5", nullptr, {}, nullptr},
      {"Help2", "Help", {}, [this] { showSelectedHelp(); }},
  };
  for (const Item& item : items) {
    // Separators get object names too, so that updateTreeMenu can find N1, N3 and N4 by name.
    QAction* a = item.caption ? FTreeMenu->addAction(item.caption) : FTreeMenu->addSeparator();
    a->setObjectName(item.name);
    if (!item.caption) continue;
    // Only entries with keys are also added to the tree, with a WidgetShortcut context, so the
    // keys fire only while the tree has focus and, for example, Ctrl+C in an edit box is left
    // alone.
    if (!item.keys.isEmpty()) {
      a->setShortcut(item.keys);
      a->setShortcutContext(Qt::WidgetShortcut);
      FTree->addAction(a);
    }
    // Separators and entries without a run function have nothing connected.
    if (item.run) connect(a, &QAction::triggered, this, item.run);
  }
  // The shortcuts work only for what the menu would allow.
  connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { updateTreeMenu(); });
}

// Each call refreshes visibility and enablement from the current node and the clipboard, so the
// caller can pop up the returned menu at once.
QMenu* TSimForm::treeMenu() {
  if (!FTreeMenu) buildTreeMenu();
  updateTreeMenu();
  return FTreeMenu;
}

// Gathers facts about the current node and the clipboard and leaves every per-item decision to
// simPopupState.
TSimPopupState TSimForm::popupState() const {
  QTreeWidgetItem* node = FTree->currentItem();
  TSimPopupNode n;
  // With no current item the node counts as root, so an empty tree gets the root's menu.
  n.isRoot = !node || !node->parent();
  n.hasChildren = node && node->childCount() > 0;
  // A root, or a node whose itemComponent is null, leaves every component field at its default.
  if (TDXLComponent* comp = n.isRoot ? nullptr : itemComponent(node)) {
    n.compClass = comp->CompClass();
    n.hasProperties = comp->getPropertyCount() > 0;
    n.isSystem = comp->isSystem();
    n.isOutput = isOutputComponent(comp);
    n.isTextOutput = isTextOutputComponent(comp);
    const TCompProperty* outputs = comp->getInitByName("outputs");
    // Both a missing "outputs" init and one with no members count as empty.
    n.outputsEmpty = !outputs || outputs->memberCount() == 0;
  }
  TSimPopupClipboard clip;
  clip.hasComponent = CwClipboard().hasCwComp();
  // componentClassOf gives an empty class for empty or unparsable text, even when the clipboard
  // reports a component.
  if (clip.hasComponent) clip.compClass = componentClassOf(CwClipboard().AsCwText());
  return simPopupState(n, clip);
}

void TSimForm::updateTreeMenu() {
  // Can be reached through currentItemChanged, but it does nothing until the menu has been built.
  if (!FTreeMenu) return;
  // The outputs array as the Outputs page holds it.
  if (TDXLComponent* comp = selectedComponent(); comp && isOutputComponent(comp))
    for (TSimPage* p : FPages) p->storeToDocument();
  // Read only after the pages have stored into the document, so that facts such as outputsEmpty
  // reflect unsaved edits on the Outputs page.
  const TSimPopupState s = popupState();
  // These names must equal the object names set in buildTreeMenu; an action whose name matches no
  // entry keeps its previous state.
  const std::pair<const char*, const TSimPopupItem*> items[] = {
      {"Collapsesubitems1", &s.collapse},
      {"Expandsubitems1", &s.expand},
      {"miInitialise", &s.initialise},
      {"miSequence", &s.sequence},
      {"Viewtextoutput1", &s.viewText},
      {"ConvertdatabasetoHDF1", &s.copyToHDF},
      {"Clearalloutputselections1", &s.clearOutputs},
      {"Addfactor1", &s.addFactor},
      {"Addsystemfactor1", &s.addSystemFactor},
      {"miCut", &s.cut},
      {"miCopy", &s.copy},
      {"miPaste", &s.paste},
      {"miDelete", &s.del},
      {"miRename", &s.rename},
      {"Help2", &s.help},
  };
  for (QAction* a : FTreeMenu->actions()) {
    for (const auto& [name, item] : items)
      if (a->objectName() == name) {
        a->setVisible(item->visible);
        a->setEnabled(item->enabled);
      }
    // Separators are matched apart from the items, by their own flags.
    if (a->objectName() == "N1") a->setVisible(s.expandSeparator);
    if (a->objectName() == "N3") a->setVisible(s.outputSeparator);
    if (a->objectName() == "N4") a->setVisible(s.factorSeparator);
  }
}

}  // namespace vdn
