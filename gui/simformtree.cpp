// The model tree: showing, selecting and editing its components.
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
#include "gui/simscriptrules.h"
#include "gui/simtreeedits.h"

#include <QBrush>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiArea>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTreeWidgetItemIterator>

namespace vdn {

namespace {

// Shown by both add paths whenever the document gives back no component for the text or palette
// entry.
constexpr const char* kNotInstalled =
    "Could not add this component because the component is not installed!";
// Shown only when renameComponent reports true for a component rename; a rename of the simulation
// itself never shows it.
constexpr const char* kRenamedWarning =
    "You have changed this component name.\r\n\r\nIf you have any references to this component "
    "in your \r\nManager script(s) you will need to change them.";

}  // namespace

// -- the tree and the tabs -------------------------------------------------------------------

void TSimForm::rebuildTree() {
  {
    // FTreeQuiet holds true only while the tree is refilled and made editable, and goes back to
    // its old value at the closing brace, before the icons, marks and selection below run.
    const QScopedValueRollback<bool> quiet(FTreeQuiet, true);
    TTVCompCont filler(*FTree);
    filler.setErrorBox([this](const QString& text) { FMessage(text); });
    filler.buildTreeView(*FDoc, TModelImageMap{}, 0);
    // Every item, the simulation root included, is made editable so that F2 in treeKey and
    // in-place renaming through renameNode can open an editor on it.
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
      (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
  }
  // Icons go on before the missing-library marks, so a component with a missing library ends up
  // with the warning icon rather than its model icon.
  applyModelIcons();
  markMissingComponents();
  FTree->expandAll();
  // An empty tree leaves nothing selected, and the right-hand pages keep whatever they showed
  // before.
  if (FTree->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = FTree->topLevelItem(0);
    FTree->setCurrentItem(first);
    showNode(first);
  }
}

void TSimForm::selectNode(QTreeWidgetItem* node) {
  FTree->setCurrentItem(node);
  showNode(node);
}

// A top-level item is the simulation itself and maps to a null component; every child item maps to
// its component.
void TSimForm::showNode(QTreeWidgetItem* node) {
  if (!node) return;
  TDXLComponent* comp = node->parent() ? itemComponent(node) : nullptr;
  // The node being left keeps its edits, also when its page is hidden now.
  for (TSimPage* p : FPages) p->storeToDocument();
  // The kind of node decides which of the four tabs are visible; hidden pages have already stored
  // their edits in the loop above.
  const TSimTabs tabs = tabsForNode(simNodeKind(comp));
  setTab("initialiseTab", tabs.initialise);
  setTab("outputTab", tabs.outputs);
  setTab("analysisTab", tabs.analysis);
  setTab("managerTab", tabs.manager);
  // The init text is filled only for a real component while its initialise tab is visible.
  if (tabs.initialise && comp && FInitText)
    FInitText->setPlainText(QString::fromStdString(comp->getInitSection(0, false, false)));
  // FShownComp is set before the pages are told, so a page that reads it during showComponent sees
  // the new component.
  FShownComp = comp;
  // Only the visible pages load the component; hidden pages keep their old one until they are
  // shown again.
  for (TSimPage* p : FPages)
    if (FRight->isTabVisible(FRight->indexOf(p))) p->showComponent(comp);
  FRight->setCurrentWidget(page(frontTabFor(tabs)));
}

bool TSimForm::isModelSelected() const {
  QTreeWidgetItem* item = FTree->currentItem();
  return item && item->parent() && itemComponent(item);
}

bool TSimForm::isSimulationSelected() const {
  QTreeWidgetItem* item = FTree->currentItem();
  return item && !item->parent();
}

bool TSimForm::isManagerScriptshowing() const {
  return FRight->currentWidget() == page("managerTab");
}

TDXLComponent* TSimForm::selectedComponent() const {
  QTreeWidgetItem* item = FTree->currentItem();
  return item && item->parent() ? itemComponent(item) : nullptr;
}

// A null component maps to the simulation root, so selectComponent(nullptr) after deleting a
// top-level component selects the simulation. Otherwise the search is linear over every item, and
// the result is null when the component has no item.
QTreeWidgetItem* TSimForm::nodeOfComponent(const TDXLComponent* comp) const {
  if (!comp) return FTree->topLevelItemCount() > 0 ? FTree->topLevelItem(0) : nullptr;
  for (QTreeWidgetItemIterator it(FTree); *it; ++it)
    if ((*it)->parent() && itemComponent(*it) == comp) return *it;
  return nullptr;
}

void TSimForm::selectComponent(const TDXLComponent* comp) {
  if (QTreeWidgetItem* node = nodeOfComponent(comp)) {
    selectNode(node);
    FTree->setFocus();
  }
}

// Pages store their edits first so the text includes unsaved changes. Subscribed events are
// initialised before the component is written out. Copy passes indent 1 and cut passes -1.
std::string TSimForm::componentText(TDXLComponent* comp, int indent) {
  for (TSimPage* p : FPages) p->storeToDocument();
  FDoc->initSubscribedEvents();
  return FDoc->componentToSDML(comp, indent, false, true);
}

std::vector<std::string> TSimForm::childNames(const TDXLComponent* parent,
                                              const TDXLComponent* except) const {
  return childNamesOf(*FDoc, parent, except);
}

std::vector<std::string> TSimForm::siblingNames(QTreeWidgetItem* parent,
                                                const TDXLComponent* except) const {
  // A null parent item or the root stands for the top level, so the names are those of top-level
  // components.
  return childNames(parent && parent->parent() ? itemComponent(parent) : nullptr, except);
}

void TSimForm::initOutput(TDXLComponent* comp) {
  if (!comp || !isOutputComponent(comp)) return;
  placeNewOutput(*FDoc, comp, outputPlace());
  rememberDefaultDatabase(comp);
}

// The taken test copies the list of other open simulation windows when it is built. A path counts
// as taken when a file already exists there or when any output component in those other documents
// has a dbname equal to the path.
TNewOutputPlace TSimForm::outputPlace() const {
  TNewOutputPlace place{FSaveFile.toStdString(), FSession.WorkingPath(), {}};
  std::vector<const TCWSimulation*> others;
  if (QMdiArea* area = mdiArea())
    for (QMdiSubWindow* sub : area->subWindowList())
      if (auto* form = qobject_cast<TSimForm*>(sub); form && form != this)
        others.push_back(form->FDoc.get());
  place.taken = [others](const std::string& path) {
    if (QFileInfo::exists(QString::fromStdString(path))) return true;
    for (const TCWSimulation* doc : others) {
      TArrDXLComp all;
      doc->getAllComps(all);
      for (const TDXLComponent* c : all)
        if (isOutputComponent(c) && c->getInitByName("dbname") &&
            c->getInitStringByName("dbname") == path)
          return true;
    }
    return false;
  };
  return place;
}

// Each component keeps one entry: an earlier record is replaced, and the dbname stored is the one
// it has now.
void TSimForm::rememberDefaultDatabase(const TDXLComponent* comp) {
  if (!comp || !isOutputComponent(comp) || !comp->getInitByName("dbname")) return;
  std::erase_if(FDefaultDatabases, [comp](const auto& d) { return d.first == comp; });
  FDefaultDatabases.emplace_back(comp, comp->getInitStringByName("dbname"));
}

// Runs only when the save file differs from the name last used for defaults. Each remembered
// output whose dbname is unchanged since it was given gets a fresh default built from the new
// document name, and that new value becomes the given one for the next rename.
void TSimForm::followDocumentName() {
  if (FSaveFile == FDefaultsFile) return;
  FDefaultsFile = FSaveFile;
  TArrDXLComp all;
  FDoc->getAllComps(all);
  const TNewOutputPlace place = outputPlace();
  for (auto& [comp, given] : FDefaultDatabases) {
    // The stored pointer is only compared against the document's live components and is never
    // dereferenced, so a deleted component is simply skipped.
    TDXLComponent* c = nullptr;
    for (TDXLComponent* a : all)
      if (a == comp) c = a;
    // Only a database still as it was given; one the user chose stays.
    if (!c || !c->getInitByName("dbname") || c->getInitStringByName("dbname") != given) continue;
    // The component's own current name is left out of this check, so it never blocks itself. Other
    // outputs here and in other windows still do.
    const auto taken = [&](const std::string& path) {
      for (const TDXLComponent* o : all)
        if (o != c && isOutputComponent(o) && o->getInitByName("dbname") &&
            o->getInitStringByName("dbname") == path)
          return true;
      return place.taken(path);
    };
    given = defaultOutputDatabase(place.docFile, c->Name(), place.workingFolder, taken);
    c->setInitByName("dbname", given);
  }
  // Entries whose component is no longer in the document are dropped after the loop.
  std::erase_if(FDefaultDatabases, [&all](const auto& d) {
    return std::find(all.begin(), all.end(), d.first) == all.end();
  });
}

void TSimForm::markMissingComponents() {
  for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
    const TDXLComponent* comp = (*it)->parent() ? itemComponent(*it) : nullptr;
    if (!comp || comp->missingLibrary().empty()) continue;
    (*it)->setForeground(0, QBrush(Qt::red));
    (*it)->setIcon(0, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    (*it)->setToolTip(0, QString::fromStdString(missingLibraryNote(*comp)));
  }
}

// The component keeps its name; its init values come from the text.
void TSimForm::overwriteComponent(TDXLComponent* comp, const std::string& text) {
  // initComponent may take a name from the text, so the old name is put back afterwards.
  const std::string name = comp->Name();
  comp->initComponent(text);
  comp->setName(name);
  if (QTreeWidgetItem* node = nodeOfComponent(comp)) showNode(node);
}

// A null or root node adds the component at the top level.
QTreeWidgetItem* TSimForm::addComponentFromSDML(const std::string& text, QTreeWidgetItem* node) {
  TDXLComponent* parent = node && node->parent() ? itemComponent(node) : nullptr;
  TDXLComponent* comp = addComponentText(*FDoc, FRegistry, text, parent, outputPlace());
  if (!comp) {
    FMessage(kNotInstalled);
    return nullptr;
  }
  rememberDefaultDatabase(comp);
  setWindowModified(true);
  rebuildTree();
  selectComponent(comp);
  // When parent is null this expands the simulation root.
  if (QTreeWidgetItem* at = nodeOfComponent(parent)) at->setExpanded(true);
  // The tree was rebuilt, so the new component's item is looked up again rather than kept from
  // before.
  return nodeOfComponent(comp);
}

QTreeWidgetItem* TSimForm::addPaletteComponent(QTreeWidgetItem* target, const std::string& palette,
                                               const std::string& name) {
  TDXLComponent* parent = target && target->parent() ? itemComponent(target) : nullptr;
  TDXLComponent* comp = addPaletteModel(*FDoc, FRegistry, palette, name, parent, outputPlace());
  if (!comp) {
    FMessage(kNotInstalled);
    return nullptr;
  }
  // Only palette additions start a manager log; this uses the session's logging setting and
  // working path.
  startManagerLog(*comp, FSession.ManagerLogging(), FSession.WorkingPath());
  rememberDefaultDatabase(comp);
  setWindowModified(true);
  rebuildTree();
  selectComponent(comp);
  return nodeOfComponent(comp);
}

void TSimForm::copyComponent() {
  TDXLComponent* comp = selectedComponent();
  if (!comp) return;
  CwClipboard().setAsCwText(componentText(comp, 1));
}

void TSimForm::cutComponent() {
  TDXLComponent* comp = selectedComponent();
  if (!comp) return;
  // The text is taken before deletion, and the parent is captured before delComp so it can be
  // selected afterwards.
  CwClipboard().setAsCwText(componentText(comp, -1));
  TDXLComponent* parent = comp->parent();
  if (!FDoc->delComp(comp)) {
    FMessage("Error deleting " + QString::fromStdString(comp->Name()));
    return;
  }
  pruneOutputs(*FDoc);
  setWindowModified(true);
  rebuildTree();
  selectComponent(parent);
  if (QTreeWidgetItem* node = FTree->currentItem()) node->setExpanded(true);
}

// If the clipboard class differs from the selected component's class, or the root is selected, the
// text is added as a child only under the root or a system component. If the class matches, the
// user confirms and then either replaces the whole component at its old place, or keeps it and
// overwrites only its init values.
bool TSimForm::pasteComponent() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node || !CwClipboard().hasCwComp()) return false;
  const std::string text = CwClipboard().AsCwText();
  const std::string cls = componentClassOf(text);
  TDXLComponent* comp = node->parent() ? itemComponent(node) : nullptr;
  if (!comp || !sameTextIgnoringCase(comp->CompClass(), cls)) {
    if (comp && !comp->isSystem()) return false;
    return addComponentFromSDML(text, node) != nullptr;
  }
  if (!FConfirm("Do you want to overwrite " + node->text(0) + "?")) return false;
  const std::string name = comp->Name();
  if (FConfirm("Do you want to overwrite the complete system for this component?")) {
    TDXLComponent* parent = comp->parent();
    // The next sibling is captured before deletion so the replacement can go back to the same
    // position.
    TDXLComponent* next = nextSibling(*FDoc, comp);
    FDoc->delComp(comp);
    pruneOutputs(*FDoc);
    // The tree is rebuilt before looking up the parent item, because the old items still refer to
    // the deleted component.
    rebuildTree();
    QTreeWidgetItem* added = addComponentFromSDML(text, nodeOfComponent(parent));
    TDXLComponent* fresh = added ? itemComponent(added) : nullptr;
    if (!fresh) return false;
    // Sibling names exclude the fresh component, so it gets the old name back unless another
    // sibling already uses it.
    fresh->setName(uniqueSiblingName(childNames(parent, fresh), name));
    if (next) FDoc->placeCompBefore(fresh, next);
    rebuildTree();
    selectComponent(fresh);
  } else {
    overwriteComponent(comp, text);
  }
  // The clipboard is cleared only after an overwrite; a paste that adds a new child returns
  // earlier and keeps the clipboard.
  CwClipboard().clear();
  setWindowModified(true);
  return true;
}

bool TSimForm::deleteComponent() {
  // The item is taken before deletion so its text can still be shown if delComp fails.
  QTreeWidgetItem* node = FTree->currentItem();
  TDXLComponent* comp = selectedComponent();
  if (!comp) return false;
  if (!FConfirm("Are you sure you want to delete " + QString::fromStdString(comp->Name()) + " ?"))
    return false;
  TDXLComponent* parent = comp->parent();
  if (!FDoc->delComp(comp)) {
    FMessage("Error deleting " + node->text(0));
    return false;
  }
  pruneOutputs(*FDoc);
  // The manager tab is hidden once no component of class manager is left.
  if (!FDoc->getFirstCompByClassName("manager")) setTab("managerTab", false);
  setWindowModified(true);
  // FShownComp pointed at the deleted component, so it is cleared before the rebuild shows a node.
  FShownComp = nullptr;
  rebuildTree();
  selectComponent(parent);
  return true;
}

bool TSimForm::renameNode(QTreeWidgetItem* node, const QString& text) {
  if (!node) return false;
  TDXLComponent* comp = node->parent() ? itemComponent(node) : nullptr;
  const QString oldText = QString::fromStdString(comp ? comp->Name() : FDoc->Name());
  // The flag stays true for the rest of the call, covering the setText calls below.
  const QScopedValueRollback<bool> quiet(FTreeQuiet, true);
  if (text == oldText) return false;
  // Renaming the root checks no sibling names; a component is checked against its siblings,
  // excluding itself.
  const TSimRename r =
      simRename(!comp, text.toStdString(),
                comp ? childNames(comp->parent(), comp) : std::vector<std::string>{});
  if (!r.accepted) {
    FBeep();
    // A rejected name puts the old text back into the edited item.
    node->setText(0, oldText);
    return false;
  }
  if (!comp) {
    FDoc->setName(r.name);
  } else if (renameComponent(*FDoc, comp, r.name)) {
    FBeep();
    FMessage(kRenamedWarning);
  }
  node->setText(0, QString::fromStdString(r.name));
  setWindowModified(true);
  return true;
}

bool TSimForm::moveNode(QTreeWidgetItem* node, bool down) {
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  if (!comp || !moveAmongSiblings(*FDoc, comp, down)) return false;
  setWindowModified(true);
  rebuildTree();
  selectComponent(comp);
  return true;
}

void TSimForm::expandChildren(QTreeWidgetItem* node, bool expand) {
  if (!node) return;
  // The node itself is always expanded, and only its direct children follow the flag. For example,
  // Ctrl+Left collapses the children but leaves the node open.
  node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i) node->child(i)->setExpanded(expand);
}

bool TSimForm::initialiseSelected() {
  TDXLComponent* comp = selectedComponent();
  if (!comp || !FInitPage) return false;
  // The page is switched to the selected component first, so initialise acts on what is selected.
  if (FInitPage->shownComponent() != comp) FInitPage->showComponent(comp);
  return FInitPage->initialise();
}

bool TSimForm::sequenceComponent(TDXLComponent* comp) {
  return comp && ::vdn::sequenceComponent(FRegistry, *comp);
}

bool TSimForm::sequenceSimulation() { return editDocumentSequence(FRegistry, *FDoc); }

bool TSimForm::sequenceSelected() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node) return false;
  TDXLComponent* comp = selectedComponent();
  const bool done =
      comp ? ::vdn::sequenceComponent(FRegistry, *comp) : sequenceDocument(FRegistry, *FDoc);
  if (done) setWindowModified(true);
  // The init view is refreshed even when sequencing did nothing.
  if (FSession.getShowSubEventInits() && FInitPage) FInitPage->refreshInitView();
  return done;
}

// Returns true when the key is consumed. Ctrl+Up/Down and Delete report true even if the move
// fails or the delete is cancelled.
bool TSimForm::treeKey(QKeyEvent* event) {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node) return false;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_F2:
      FTree->editItem(node, 0);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Left:
      if (!ctrl) return false;
      expandChildren(node, event->key() == Qt::Key_Right);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (!ctrl) return false;
      moveNode(node, event->key() == Qt::Key_Down);
      return true;
    case Qt::Key_Delete:
      deleteComponent();
      return true;
    default:
      return false;
  }
}

}  // namespace vdn
