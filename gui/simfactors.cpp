// The Analysis page's widgets, the factor tree and the factor value shown. The menus, the
// commands on values, the plans, where the factor tree stands and the drops have units of their
// own (simfactormenus, simfactorvalues, simfactorplans, simfactorplace, simfactordrops).
#include "gui/simfactors.h"

#include "core/widgets/tvcontainer.h"
#include "gui/cwsim.h"
#include "gui/factorvaluerules.h"
#include "gui/simfactornodes.h"
#include "gui/simfactorrules.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace vdn {

using namespace factornodes;

// Only a TVDComponent with a non-empty `replaces` counts as a factor value; a plain component
// inside a value, a plan node or a header node gives nullptr.
TVDComponent* itemFactorValue(const QTreeWidgetItem* item) {
  auto* v = dynamic_cast<TVDComponent*>(itemComponent(item));
  return v && !v->replaces.empty() ? v : nullptr;
}

// The plan pointer is stored as a quintptr under kPlanRole. A node without that role yields 0 and
// so nullptr.
TReportPlanText* itemPlan(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return reinterpret_cast<TReportPlanText*>(item->data(0, kPlanRole).value<quintptr>());
}

// Each default (information box, Yes/No question, beep) can be replaced through its setter. The
// widgets are built before the menus and the connections, which use both trees. The result box is
// filled last.
TSimFactorsPage::TSimFactorsPage(TCWSimulation& doc, QTreeWidget* modelTree, QComboBox* results,
                                 QWidget* parent)
    : TSimPage(parent), FDoc(doc), FModelTree(modelTree), FResults(results) {
  FMessage = [this](const QString& text) { QMessageBox::information(this, "Verdane", text); };
  FAsker = [this](const QString& text) {
    return QMessageBox::question(this, "Verdane", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  FBeep = [] { QApplication::beep(); };
  buildWidgets();
  buildMenus();
  connectTrees();
  fillResultChoices();
}

// The right side holds the report browser and the read-only value text, both hidden until a node
// picks one. Value editors join this layout later, on first use. The factor tree starts as a
// hidden child of the page.
void TSimFactorsPage::buildWidgets() {
  auto* layout = new QHBoxLayout(this);
  auto* split = new QSplitter;
  FAnalysis = new QTreeWidget;
  FAnalysis->setObjectName("tvAnalysis");
  FAnalysis->setHeaderHidden(true);
  FAnalysis->setEditTriggers(QAbstractItemView::EditKeyPressed);
  split->addWidget(FAnalysis);
  auto* right = new QWidget;
  FRight = right;
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  FBrowser = new QTextBrowser;
  FBrowser->setObjectName("wbReport");
  FValueView = new QPlainTextEdit;
  FValueView->setObjectName("memoFactorInit");
  FValueView->setReadOnly(true);
  rightLayout->addWidget(FBrowser);
  rightLayout->addWidget(FValueView);
  FBrowser->hide();
  FValueView->hide();
  split->addWidget(right);
  // Starting widths: 200 for the analysis tree, 320 for the right side.
  split->setSizes({200, 320});
  layout->addWidget(split);

  // The factor tree lives beside the window's pages once the page is in a window.
  FFactors = new QTreeWidget(this);
  FFactors->setObjectName("tvFactors");
  FFactors->setHeaderHidden(true);
  FFactors->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FFactors->hide();
}

void TSimFactorsPage::connectTrees() {
  connect(FFactors, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            // While FEditing is set, moves of the current node are ignored. Reselecting the same
            // node stores nothing.
            if (FEditing || now == before) return;
            // The value left behind is stored before the next one is shown, so its edits reach the
            // document first.
            leaveFactorValue();
            if (now) showFactorValue(now);
          });
  connect(FAnalysis, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            if (!FEditing) onAnalysisNode(now, before);
          });
  // The cast gives the braced list one element type, since FFactors is a QPointer and FAnalysis a
  // plain pointer.
  for (QTreeWidget* tree : {static_cast<QTreeWidget*>(FFactors), FAnalysis}) {
    connect(tree, &QTreeWidget::itemChanged, this,
            [this, tree](QTreeWidgetItem* item, int) { onItemEdited(tree, item); });
  }
  connect(FFactors, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { initialiseValue(item); });
  connect(FAnalysis, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    // A plan is checked first: a plan node opens the plan editor, and any other node holding a
    // component is initialised.
    if (itemPlan(item))
      editPlan(item);
    else if (itemComponent(item))
      initialiseValue(item);
  });
  for (QTreeWidget* tree : {static_cast<QTreeWidget*>(FFactors), FAnalysis}) {
    tree->setAcceptDrops(true);
    // Drags (the repository's too) reach the viewport, where they are judged.
    tree->viewport()->setAcceptDrops(true);
    tree->viewport()->installEventFilter(this);
  }
  // Kept as QPointers so the destructor can remove the filter only from viewports still alive.
  FFactorsViewport = FFactors->viewport();
  FAnalysisViewport = FAnalysis->viewport();
  // Plans are dragged within the analysis tree onto the root or another plan.
  FAnalysis->setDragEnabled(true);
  FAnalysis->setDragDropMode(QAbstractItemView::DragDrop);
  FAnalysis->setDefaultDropAction(Qt::CopyAction);
  // The model tree is optional; without it the factor tree follows only addFactor and
  // showComponentFactors.
  if (FModelTree)
    connect(FModelTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem*) { onModelNode(now); });
}

TSimFactorsPage::~TSimFactorsPage() {
  // Nothing of the trees reaches this page once it goes.
  for (QWidget* viewport : {FFactorsViewport.data(), FAnalysisViewport.data()})
    if (viewport) viewport->removeEventFilter(this);
  // Placed in the window, the factor tree belongs to the window's splitter; it goes with us.
  if (FFactors && FFactors->parent() != this) delete FFactors.data();
}

void TSimFactorsPage::setPlanEditor(std::function<bool(TGReport&)> editor) {
  FPlanEditor = std::move(editor);
}

void TSimFactorsPage::setReportShower(
    std::function<void(TGReport&, TDXLComponent* outputComp)> shower) {
  FReportShower = std::move(shower);
}

void TSimFactorsPage::setValueEditors(TSimPage* initEditor, TSimPage* scriptEditor) {
  // Owned by the page; placed in it when first used, so that they weigh nothing before.
  for (TSimPage* editor : {initEditor, scriptEditor}) {
    if (!editor) continue;
    // Parented to the right side but kept out of its layout; showValueInAnalysis adds each one on
    // first use.
    editor->setParent(FRight);
    editor->hide();
  }
  FInitEditor = initEditor;
  FScriptEditor = scriptEditor;
}

// The shown editor stores its edits before its component is taken away; in the other order they
// would be lost. The read-only text is hidden in either case.
void TSimFactorsPage::hideValueEditors() {
  if (FShownEditor) {
    FShownEditor->storeToDocument();
    FShownEditor->showComponent(nullptr);
    FShownEditor->hide();
  }
  FShownEditor = nullptr;
  FValueView->hide();
}

// Only a null component rebuilds the analysis tree; any other component is ignored here.
void TSimFactorsPage::showComponent(TDXLComponent* comp) {
  if (!comp) buildAnalysisTree();
}

void TSimFactorsPage::storeToDocument() { leaveFactorValue(); }

// -- the factor tree -------------------------------------------------------------------------

QTreeWidgetItem* TSimFactorsPage::addFactorItem(QTreeWidget* tree, QTreeWidgetItem* parent,
                                                TDXLComponent* base, TVDComponent* value) {
  // A container over the given tree is made for each call. Child factors come from the document
  // and are widened to TDXLComponent* for it.
  TTVCompFactorsCont cont(*tree);
  cont.setChildFactors([this](TDXLComponent* p) {
    std::vector<TVDComponent*> children;
    FDoc.getChildFactors(p, children);
    return std::vector<TDXLComponent*>(children.begin(), children.end());
  });
  // Blocking the tree keeps itemChanged, and with it onItemEdited, from firing for the node's
  // creation and its flag and data changes.
  QSignalBlocker block(tree);
  QTreeWidgetItem* node = cont.addFactorNode(FDoc, base, TModelImageMap{}, parent, value);
  if (!node) return nullptr;
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  // The text the node was added with is kept under kOldTextRole as its starting old name.
  node->setData(0, kOldTextRole, node->text(0));
  return node;
}

void TSimFactorsPage::clearFactorTree() {
  QSignalBlocker block(FFactors);
  FFactors->clear();
}

void TSimFactorsPage::selectFactorNode(QTreeWidgetItem* node) {
  QSignalBlocker block(FFactors);
  FFactors->setCurrentItem(node);
}

void TSimFactorsPage::onModelNode(QTreeWidgetItem* node) {
  leaveFactorValue();
  // A top-level model-tree node (no parent) counts as no component.
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  if (comp && FDoc.getFactorValueCount(comp) > 0) {
    showComponentFactors(comp);
    return;
  }
  // A component without values is still remembered as the base, so a later addFactor on it sees
  // the same base.
  FBase = comp;
  FShownValue = nullptr;
  clearFactorTree();
  showFactorTree(false);
}

// The first value is selected and shown. The tree shows only when the component has at least one
// value.
void TSimFactorsPage::showComponentFactors(TDXLComponent* comp) {
  leaveFactorValue();
  FBase = comp;
  FShownValue = nullptr;
  clearFactorTree();
  std::vector<TVDComponent*> values;
  FDoc.getFactorList(comp, values);
  for (TVDComponent* v : values) addFactorItem(FFactors, nullptr, comp, v);
  if (QTreeWidgetItem* first = FFactors->topLevelItem(0)) {
    // The selection is made with signals blocked, so the value has to be shown explicitly on the
    // next line.
    selectFactorNode(first);
    showFactorValue(first);
  }
  showFactorTree(FFactors->topLevelItemCount() > 0);
}

void TSimFactorsPage::showFactorValue(QTreeWidgetItem* node) {
  TDXLComponent* comp = itemComponent(node);
  if (!comp) return;
  FShownValue = comp;
  // A node of the analysis tree is shown on this page's right side; a factor-tree node goes to its
  // editing page.
  if (node->treeWidget() == FAnalysis) {
    showValueInAnalysis(comp);
    return;
  }
  if (TSimPage* page = editingPage(comp)) page->showComponent(comp);
}

void TSimFactorsPage::showValueInAnalysis(TDXLComponent* comp) {
  FBrowser->hide();
  // A value needing the script editor gets FScriptEditor and every other value FInitEditor. When
  // the chosen one is unset, the read-only text is used, even if the other editor is set.
  TSimPage* editor = valueEditorFor(*comp) == TValueEditor::script ? FScriptEditor : FInitEditor;
  if (editor) {
    // The value is edited here as on its own page: init values, or the script.
    if (FShownEditor && FShownEditor != editor) hideValueEditors();
    FValueView->hide();
    FShownEditor = editor;
    if (FRight->layout()->indexOf(editor) < 0) FRight->layout()->addWidget(editor);
    editor->showComponent(comp);
    editor->show();
    return;
  }
  // Fallback: the value's init section as plain read-only text.
  FValueView->setPlainText(qs(comp->getInitSection(0, false, false)));
  FValueView->show();
}

void TSimFactorsPage::leaveFactorValue() {
  // A document read anew has taken its old values with it.
  if (FShownValue && !isDocumentValue(FDoc, FShownValue)) {
    FShownValue = nullptr;
    if (FShownEditor) FShownEditor->showComponent(nullptr);
  }
  if (!FShownValue) return;
  // A value shown on this page is stored through its editor alone; otherwise its editing page
  // stores it.
  if (FShownEditor) {
    FShownEditor->storeToDocument();
    return;
  }
  if (TSimPage* page = editingPage(FShownValue)) page->storeToDocument();
}

TVDComponent* TSimFactorsPage::addFactor(TDXLComponent* base, bool systemFactor) {
  if (!base) return nullptr;
  leaveFactorValue();
  // As factorTreeReset rules: for a different base with the tree shown, the tree is cleared and
  // refilled with that base's existing values. The new value is then appended after them. For the
  // same base, the tree is kept as it is.
  if (const TFactorTreeReset reset = factorTreeReset(FBase == base, FFactorShown); reset.clear) {
    std::vector<TVDComponent*> existing;
    FDoc.getFactorList(base, existing);
    FBase = base;
    clearFactorTree();
    if (reset.refill)
      for (TVDComponent* v : existing) addFactorItem(FFactors, nullptr, base, v);
  }
  // The top-level count is passed after any refill, so it counts the base's values now in the
  // tree.
  TVDComponent* value = addValueIn(FDoc, *base, systemFactor, FFactors->topLevelItemCount());
  QTreeWidgetItem* node = addFactorItem(FFactors, nullptr, base, value);
  selectFactorNode(node);
  // The analysis tree is updated only once built (it has a root). A header for the base's name is
  // created under the root when missing.
  if (FAnalysis->topLevelItemCount() > 0) {
    const std::string fqn = FDoc.getFQNofComp(base);
    QTreeWidgetItem* header = componentNode(fqn);
    if (!header) {
      QSignalBlocker block(FAnalysis);
      header = addHeaderNode(FAnalysis->topLevelItem(0), fqn);
    }
    addFactorItem(FAnalysis, header, base, value);
    header->setExpanded(true);
  }
  // When the value has an editing page and the window has tabs, that page is brought to the front.
  if (TSimPage* page = editingPage(value))
    if (QTabWidget* tabs = windowTabs()) tabs->setCurrentWidget(page);
  showFactorValue(node);
  showFactorTree(true);
  emit factorsChanged();
  emit modified();
  return value;
}

// -- finding the nodes of a value -------------------------------------------------------------

QTreeWidgetItem* TSimFactorsPage::addHeaderNode(QTreeWidgetItem* root, const std::string& fqn) {
  // The full name is also stored under kHeaderRole, so componentNode finds headers by that role
  // rather than by their shown text.
  auto* header = new QTreeWidgetItem(root);
  header->setText(0, qs(fqn));
  header->setData(0, kHeaderRole, header->text(0));
  return header;
}

// Only the root's direct children are searched; with no root there is nothing to find.
QTreeWidgetItem* TSimFactorsPage::componentNode(const std::string& fqn) const {
  QTreeWidgetItem* root = FAnalysis->topLevelItem(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data(0, kHeaderRole).toString() == qs(fqn)) return root->child(i);
  return nullptr;
}

QTreeWidgetItem* TSimFactorsPage::analysisNodeOf(const TVDComponent* value) const {
  // A value's header is the one named by its `replaces`.
  QTreeWidgetItem* header = componentNode(value->replaces);
  if (!header) return nullptr;
  for (int i = 0; i < header->childCount(); ++i)
    if (itemComponent(header->child(i)) == value) return header->child(i);
  return nullptr;
}

QTreeWidgetItem* TSimFactorsPage::factorNodeOf(const TVDComponent* value) const {
  // Only top-level factor-tree nodes are compared.
  for (int i = 0; i < FFactors->topLevelItemCount(); ++i)
    if (itemComponent(FFactors->topLevelItem(i)) == value) return FFactors->topLevelItem(i);
  return nullptr;
}

void TSimFactorsPage::removeValueNodes(TVDComponent* value) {
  // Signals are blocked so that deleting the current node fires no selection handler during
  // removal.
  QSignalBlocker blockF(FFactors);
  QSignalBlocker blockA(FAnalysis);
  // Deleting nullptr does nothing, so a value missing from either tree is passed over.
  delete factorNodeOf(value);
  if (QTreeWidgetItem* header = componentNode(value->replaces)) {
    delete analysisNodeOf(value);
    // A header left without values goes with its last value.
    if (header->childCount() == 0) delete header;
  }
}

}  // namespace vdn
