#include "gui/simfactors.h"

#include "core/compdescr.h"
#include "core/widgets/tvcontainer.h"
#include "farmsystem/greport.h"
#include "gui/compeditor.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/factorvaluerules.h"
#include "gui/simfactorrules.h"
#include "gui/simplanrules.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <tuple>

namespace vdn {

namespace {

constexpr int kPlanRole = Qt::UserRole + 40;
constexpr int kOldTextRole = Qt::UserRole + 41;
constexpr int kHeaderRole = Qt::UserRole + 42;

QString qs(const std::string& s) { return QString::fromStdString(s); }

TVDComponent* itemValue(const QTreeWidgetItem* item) {
  return dynamic_cast<TVDComponent*>(itemComponent(item));
}

bool isPageOf(const QWidget* w, const char* name) { return w && w->objectName() == name; }

// The menu as it looks on the node, every command disabled.
TNodeMenuState lockedMenu(TNodeMenuState m) {
  m.del = m.clone = m.rename = m.init = m.sequence = m.addReport = m.showReport = false;
  return m;
}

}  // namespace

TVDComponent* itemFactorValue(const QTreeWidgetItem* item) {
  TVDComponent* v = itemValue(item);
  return v && !v->replaces.empty() ? v : nullptr;
}

TReportPlanText* itemPlan(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return reinterpret_cast<TReportPlanText*>(item->data(0, kPlanRole).value<quintptr>());
}

TSimFactorsPage::TSimFactorsPage(TCWSimulation& doc, QTreeWidget* modelTree, QComboBox* results,
                                 QWidget* parent)
    : TSimPage(parent), FDoc(doc), FModelTree(modelTree), FResults(results) {
  FMessage = [this](const QString& text) { QMessageBox::information(this, "Verdane", text); };
  FAsker = [this](const QString& text) {
    return QMessageBox::question(this, "Verdane", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  FBeep = [] { QApplication::beep(); };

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
  split->setSizes({200, 320});
  layout->addWidget(split);

  // The factor tree lives beside the window's pages once the page is in a window.
  FFactors = new QTreeWidget(this);
  FFactors->setObjectName("tvFactors");
  FFactors->setHeaderHidden(true);
  FFactors->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FFactors->hide();

  buildMenus();
  connect(FFactors, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            if (FEditing || now == before) return;
            leaveFactorValue();
            if (now) showFactorValue(now);
          });
  connect(FAnalysis, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            if (!FEditing) onAnalysisNode(now, before);
          });
  for (QTreeWidget* tree : {static_cast<QTreeWidget*>(FFactors), FAnalysis}) {
    connect(tree, &QTreeWidget::itemChanged, this,
            [this, tree](QTreeWidgetItem* item, int) { onItemEdited(tree, item); });
  }
  connect(FFactors, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item, int) { initialiseValue(item); });
  connect(FAnalysis, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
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
  // Plans are dragged within the analysis tree onto the root or another plan.
  FAnalysis->setDragEnabled(true);
  FAnalysis->setDragDropMode(QAbstractItemView::DragDrop);
  FAnalysis->setDefaultDropAction(Qt::CopyAction);
  if (FModelTree)
    connect(FModelTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem*) { onModelNode(now); });
  fillResultChoices();
}

TSimFactorsPage::~TSimFactorsPage() {
  // Placed in the window, the factor tree belongs to the window's splitter; it goes with us.
  if (FFactors && FFactors->parent() != this) delete FFactors.data();
}

void TSimFactorsPage::setPlanEditor(std::function<bool(TGReport&)> editor) {
  FPlanEditor = std::move(editor);
}

void TSimFactorsPage::setValueEditors(TSimPage* initEditor, TSimPage* scriptEditor) {
  // Owned by the page; placed in it when first used, so that they weigh nothing before.
  for (TSimPage* editor : {initEditor, scriptEditor}) {
    if (!editor) continue;
    editor->setParent(FRight);
    editor->hide();
  }
  FInitEditor = initEditor;
  FScriptEditor = scriptEditor;
}

void TSimFactorsPage::hideValueEditors() {
  if (FShownEditor) {
    FShownEditor->storeToDocument();
    FShownEditor->showComponent(nullptr);
    FShownEditor->hide();
  }
  FShownEditor = nullptr;
  FValueView->hide();
}

void TSimFactorsPage::setReportShower(
    std::function<void(TGReport&, TDXLComponent* outputComp)> shower) {
  FReportShower = std::move(shower);
}

void TSimFactorsPage::buildMenus() {
  const auto make = [](QTreeWidget* tree, QMenu*& menu, TActions& a) {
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
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
  };
  make(FFactors, FFactorMenu, FFactorActs);
  make(FAnalysis, FAnalysisMenu, FAnalysisActs);
  FAnalysisMenu->addSeparator();
  FAnalysisActs.addReport = FAnalysisMenu->addAction("Add report");
  FAnalysisActs.showReport = FAnalysisMenu->addAction("Show report");

  connect(FFactorMenu, &QMenu::aboutToShow, this, [this] { updateFactorMenu(); });
  connect(FAnalysisMenu, &QMenu::aboutToShow, this, [this] { updateAnalysisMenu(); });
  connect(FFactors, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QTreeWidgetItem* item = FFactors->itemAt(at)) FFactors->setCurrentItem(item);
    FFactorMenu->popup(FFactors->viewport()->mapToGlobal(at));
  });
  connect(FAnalysis, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QTreeWidgetItem* item = FAnalysis->itemAt(at)) FAnalysis->setCurrentItem(item);
    FAnalysisMenu->popup(FAnalysis->viewport()->mapToGlobal(at));
  });

  const auto current = [](QTreeWidget* tree) { return tree->currentItem(); };
  const auto wire = [this, current](QTreeWidget* tree, TActions& a) {
    connect(a.init, &QAction::triggered, this, [this, tree, current] {
      QTreeWidgetItem* item = current(tree);
      if (itemPlan(item))
        editPlan(item);
      else
        initialiseValue(item);
    });
    connect(a.sequence, &QAction::triggered, this,
            [this, tree, current] { sequenceValue(current(tree)); });
    connect(a.reset, &QAction::triggered, this,
            [this, tree, current] { resetValue(current(tree)); });
    connect(a.clone, &QAction::triggered, this, [this, tree, current] {
      QTreeWidgetItem* item = current(tree);
      if (itemPlan(item))
        clonePlan(item);
      else
        cloneValue(item);
    });
    connect(a.del, &QAction::triggered, this, [this, tree, current] {
      QTreeWidgetItem* item = current(tree);
      if (itemPlan(item))
        deletePlan(item);
      else
        deleteValue(item);
    });
    connect(a.rename, &QAction::triggered, this, [tree, current] {
      if (QTreeWidgetItem* item = current(tree); item && (item->flags() & Qt::ItemIsEditable))
        tree->editItem(item);
    });
  };
  wire(FFactors, FFactorActs);
  wire(FAnalysis, FAnalysisActs);
  connect(FAnalysisActs.addReport, &QAction::triggered, this, [this] { addPlan(); });
  connect(FAnalysisActs.showReport, &QAction::triggered, this,
          [this] { showReport(FAnalysis->currentItem()); });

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
  updateFactorMenu();
  updateAnalysisMenu();
}

void TSimFactorsPage::changeEvent(QEvent* event) {
  TSimPage::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  // Placed in the window, the factor tree is no child of ours.
  if (FFactors && FFactors->parent() != this) FFactors->setEnabled(isEnabled());
  updateFactorMenu();
  updateAnalysisMenu();
}

void TSimFactorsPage::updateFactorMenu() {
  QTreeWidgetItem* item = FFactors->currentItem();
  TNodeMenuState m = factorMenuState(itemFactorValue(item) != nullptr,
                                     itemComponent(item) != nullptr, bool(FSequencer));
  if (!isEnabled()) m = lockedMenu(m);
  FFactorActs.reset->setEnabled(isEnabled());
  FFactorActs.rename->setEnabled(isEnabled());
  FFactorActs.del->setEnabled(m.del);
  FFactorActs.clone->setEnabled(m.clone);
  FFactorActs.reset->setVisible(m.resetShown);
  FFactorActs.rename->setVisible(m.renameShown);
  FFactorActs.init->setEnabled(m.init);
  FFactorActs.sequence->setEnabled(m.sequence);
}

void TSimFactorsPage::updateAnalysisMenu() {
  QTreeWidgetItem* item = FAnalysis->currentItem();
  TVDComponent* value = itemFactorValue(item);
  const TAnalysisNode node{item && !item->parent(), itemPlan(item) != nullptr,
                           itemComponent(item) != nullptr, value != nullptr,
                           value && FDoc.getBaseComp(value)};
  TNodeMenuState m =
      analysisMenuState(node, bool(FPlanEditor), bool(FSequencer), bool(FReportShower));
  if (!isEnabled()) m = lockedMenu(m);
  FAnalysisActs.reset->setEnabled(isEnabled());
  FAnalysisActs.del->setEnabled(m.del);
  FAnalysisActs.clone->setEnabled(m.clone);
  FAnalysisActs.rename->setEnabled(m.rename);
  FAnalysisActs.init->setEnabled(m.init);
  FAnalysisActs.sequence->setEnabled(m.sequence);
  FAnalysisActs.reset->setVisible(m.resetShown);
  FAnalysisActs.showReport->setEnabled(m.showReport);
  FAnalysisActs.addReport->setEnabled(m.addReport);
}

// -- where the factor tree stands -------------------------------------------------------------

QTabWidget* TSimFactorsPage::windowTabs() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
  return nullptr;
}

TSimPage* TSimFactorsPage::editingPage(const TDXLComponent* value) const {
  QTabWidget* tabs = windowTabs();
  if (!tabs || !value) return nullptr;
  const char* name =
      valueEditorFor(*value) == TValueEditor::script ? "managerTab" : "initialiseTab";
  for (int i = 0; i < tabs->count(); ++i)
    if (isPageOf(tabs->widget(i), name)) return qobject_cast<TSimPage*>(tabs->widget(i));
  return nullptr;
}

void TSimFactorsPage::placeFactorTree() {
  if (FPlaced) return;
  QTabWidget* tabs = windowTabs();
  auto* split = tabs ? qobject_cast<QSplitter*>(tabs->parentWidget()) : nullptr;
  if (!split) return;
  FPlaced = true;
  split->insertWidget(split->indexOf(tabs), FFactors);
  split->setCollapsible(split->indexOf(FFactors), true);
  connect(tabs, &QTabWidget::currentChanged, this, [this] { updateFactorTreeVisibility(); });
  connect(split, &QSplitter::splitterMoved, this, [this] {
    if (FFactors->isVisible() && FFactors->width() > 0) FFactorTreeWidth = FFactors->width();
  });
}

void TSimFactorsPage::updateFactorTreeVisibility() {
  if (!FPlaced) return;
  QTabWidget* tabs = windowTabs();
  QWidget* current = tabs ? tabs->currentWidget() : nullptr;
  const bool show =
      FFactorShown && (isPageOf(current, "initialiseTab") || isPageOf(current, "managerTab"));
  if (show == FFactors->isVisible()) return;
  FFactors->setVisible(show);
  if (auto* split = qobject_cast<QSplitter*>(FFactors->parentWidget()); split && show) {
    QList<int> sizes = split->sizes();
    const int at = split->indexOf(FFactors), next = at + 1;
    if (next < sizes.size()) {
      std::tie(sizes[at], sizes[next]) = factorTreeSizes(sizes[at], sizes[next], FFactorTreeWidth);
      split->setSizes(sizes);
    }
  }
}

void TSimFactorsPage::showFactorTree(bool show) {
  FFactorShown = show;
  if (show) placeFactorTree();
  updateFactorTreeVisibility();
}

// -- the factor tree -------------------------------------------------------------------------

QTreeWidgetItem* TSimFactorsPage::addFactorItem(QTreeWidget* tree, QTreeWidgetItem* parent,
                                                TDXLComponent* base, TVDComponent* value) {
  TTVCompFactorsCont cont(*tree);
  cont.setChildFactors([this](TDXLComponent* p) {
    std::vector<TVDComponent*> children;
    FDoc.getChildFactors(p, children);
    return std::vector<TDXLComponent*>(children.begin(), children.end());
  });
  QSignalBlocker block(tree);
  QTreeWidgetItem* node = cont.addFactorNode(FDoc, base, TModelImageMap{}, parent, value);
  if (!node) return nullptr;
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  node->setData(0, kOldTextRole, node->text(0));
  return node;
}

void TSimFactorsPage::onModelNode(QTreeWidgetItem* node) {
  leaveFactorValue();
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  if (comp && FDoc.getFactorValueCount(comp) > 0) {
    showComponentFactors(comp);
    return;
  }
  FBase = comp;
  FShownValue = nullptr;
  {
    QSignalBlocker block(FFactors);
    FFactors->clear();
  }
  showFactorTree(false);
}

void TSimFactorsPage::showComponentFactors(TDXLComponent* comp) {
  leaveFactorValue();
  FBase = comp;
  FShownValue = nullptr;
  {
    QSignalBlocker block(FFactors);
    FFactors->clear();
  }
  std::vector<TVDComponent*> values;
  FDoc.getFactorList(comp, values);
  for (TVDComponent* v : values) addFactorItem(FFactors, nullptr, comp, v);
  if (QTreeWidgetItem* first = FFactors->topLevelItem(0)) {
    {
      QSignalBlocker block(FFactors);
      FFactors->setCurrentItem(first);
    }
    showFactorValue(first);
  }
  showFactorTree(FFactors->topLevelItemCount() > 0);
}

void TSimFactorsPage::showFactorValue(QTreeWidgetItem* node) {
  TDXLComponent* comp = itemComponent(node);
  if (!comp) return;
  FShownValue = comp;
  if (node->treeWidget() == FAnalysis) {
    FBrowser->hide();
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
    FValueView->setPlainText(qs(comp->getInitSection(0, false, false)));
    FValueView->show();
    return;
  }
  if (TSimPage* page = editingPage(comp)) page->showComponent(comp);
}

bool TSimFactorsPage::isDocumentValue(const TDXLComponent* comp) const {
  return vdn::isDocumentValue(FDoc, comp);
}

void TSimFactorsPage::leaveFactorValue() {
  // A document read anew has taken its old values with it.
  if (FShownValue && !isDocumentValue(FShownValue)) {
    FShownValue = nullptr;
    if (FShownEditor) FShownEditor->showComponent(nullptr);
  }
  if (!FShownValue) return;
  if (FShownEditor) {
    FShownEditor->storeToDocument();
    return;
  }
  if (TSimPage* page = editingPage(FShownValue)) page->storeToDocument();
}

void TSimFactorsPage::storeToDocument() { leaveFactorValue(); }

TVDComponent* TSimFactorsPage::addFactor(TDXLComponent* base, bool systemFactor) {
  if (!base) return nullptr;
  leaveFactorValue();
  if (FBase != base || !FFactorShown) {
    std::vector<TVDComponent*> existing;
    FDoc.getFactorList(base, existing);
    FBase = base;
    QSignalBlocker block(FFactors);
    FFactors->clear();
    if (FFactorShown)
      for (TVDComponent* v : existing) addFactorItem(FFactors, nullptr, base, v);
  }
  std::vector<TVDComponent*> values;
  FDoc.getFactorList(base, values);
  std::vector<std::string> taken;
  for (TVDComponent* v : values) taken.push_back(v->Name());
  TVDComponent* value = FDoc.addFactorValue(base, FDoc.getFQNofComp(base), nullptr, systemFactor);
  value->setName(newFactorValueName(base->Name(), FFactors->topLevelItemCount(), taken));
  QTreeWidgetItem* node = addFactorItem(FFactors, nullptr, base, value);
  {
    QSignalBlocker block(FFactors);
    FFactors->setCurrentItem(node);
  }
  if (FAnalysis->topLevelItemCount() > 0) {
    QTreeWidgetItem* header = componentNode(FDoc.getFQNofComp(base));
    if (!header) {
      QSignalBlocker block(FAnalysis);
      header = new QTreeWidgetItem(FAnalysis->topLevelItem(0));
      header->setText(0, qs(FDoc.getFQNofComp(base)));
      header->setData(0, kHeaderRole, header->text(0));
    }
    addFactorItem(FAnalysis, header, base, value);
    header->setExpanded(true);
  }
  if (TSimPage* page = editingPage(value))
    if (QTabWidget* tabs = windowTabs()) tabs->setCurrentWidget(page);
  showFactorValue(node);
  showFactorTree(true);
  emit factorsChanged();
  emit modified();
  return value;
}

QTreeWidgetItem* TSimFactorsPage::componentNode(const std::string& fqn) const {
  QTreeWidgetItem* root = FAnalysis->topLevelItem(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->data(0, kHeaderRole).toString() == qs(fqn)) return root->child(i);
  return nullptr;
}

QTreeWidgetItem* TSimFactorsPage::analysisNodeOf(const TVDComponent* value) const {
  QTreeWidgetItem* header = componentNode(value->replaces);
  if (!header) return nullptr;
  for (int i = 0; i < header->childCount(); ++i)
    if (itemComponent(header->child(i)) == value) return header->child(i);
  return nullptr;
}

QTreeWidgetItem* TSimFactorsPage::factorNodeOf(const TVDComponent* value) const {
  for (int i = 0; i < FFactors->topLevelItemCount(); ++i)
    if (itemComponent(FFactors->topLevelItem(i)) == value) return FFactors->topLevelItem(i);
  return nullptr;
}

TVDComponent* TSimFactorsPage::cloneValue(QTreeWidgetItem* node) {
  TVDComponent* value = itemFactorValue(node);
  if (!value) return nullptr;
  leaveFactorValue();
  TDXLComponent* base = FDoc.getBaseComp(value);
  const std::vector<std::string> taken = valueNames(FDoc, value->replaces, false);
  TVDComponent* copy = FDoc.cloneFactorValue(value, value->replaces, nullptr, true);
  copy->setName(uniqueName("Copy of " + value->Name(), taken));
  const bool fromAnalysis = node->treeWidget() == FAnalysis;
  if (!fromAnalysis || (base && base == FBase)) {
    if (!FFactorShown) {
      QSignalBlocker block(FFactors);
      FFactors->clear();
    }
    QTreeWidgetItem* n = addFactorItem(FFactors, nullptr, base, copy);
    if (!fromAnalysis) {
      QSignalBlocker block(FFactors);
      FFactors->setCurrentItem(n);
      showFactorValue(n);
    }
    showFactorTree(true);
  }
  if (QTreeWidgetItem* header = componentNode(value->replaces)) {
    QTreeWidgetItem* n = addFactorItem(FAnalysis, header, base, copy);
    if (fromAnalysis) FAnalysis->setCurrentItem(n);
  }
  emit factorsChanged();
  emit modified();
  return copy;
}

void TSimFactorsPage::removeValueNodes(TVDComponent* value) {
  QSignalBlocker blockF(FFactors);
  QSignalBlocker blockA(FAnalysis);
  delete factorNodeOf(value);
  if (QTreeWidgetItem* header = componentNode(value->replaces)) {
    delete analysisNodeOf(value);
    if (header->childCount() == 0) delete header;
  }
}

void TSimFactorsPage::deleteValue(QTreeWidgetItem* node) {
  TVDComponent* value = itemFactorValue(node);
  if (!value) return;
  const bool fromAnalysis = node->treeWidget() == FAnalysis;
  TDXLComponent* base = FDoc.getBaseComp(value);
  // No page may keep showing what goes.
  if (FShownValue && isDocumentValue(FShownValue)) {
    if (liesInside(FShownValue, value)) {
      TSimPage* page = editingPage(FShownValue);
      FShownValue = nullptr;
      if (page) page->showComponent(base);
      if (FShownEditor) FShownEditor->showComponent(nullptr);
      hideValueEditors();
    }
  }
  removeValueNodes(value);
  FDoc.delFactorValue(value);
  if (FFactors->topLevelItemCount() == 0) {
    showFactorTree(false);
  } else if (!fromAnalysis && base && base == FBase) {
    showComponentFactors(base);
  }
  if (fromAnalysis && FAnalysis->currentItem()) onAnalysisNode(FAnalysis->currentItem(), nullptr);
  emit factorsChanged();
  emit modified();
}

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

bool TSimFactorsPage::initialiseValue(QTreeWidgetItem* node) {
  TDXLComponent* comp = itemComponent(node);
  if (!comp) return false;
  leaveFactorValue();
  if (!openComponentEditor(*comp, &FDoc, this)) return false;
  showFactorValue(node);
  emit modified();
  return true;
}

bool TSimFactorsPage::sequenceValue(QTreeWidgetItem* node) {
  TDXLComponent* comp = itemComponent(node);
  if (!comp || !FSequencer) return false;
  leaveFactorValue();
  if (!FSequencer(*comp)) return false;
  showFactorValue(node);
  emit modified();
  return true;
}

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
    header->insertChild(std::clamp(up ? i - 1 : i + 1, 0, header->childCount()), n);
  }
  emit modified();
}

// -- renames ---------------------------------------------------------------------------------

void TSimFactorsPage::setNodeText(QTreeWidgetItem* node, const QString& text) {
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

std::vector<std::string> TSimFactorsPage::planNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < FDoc.reportCount(); ++i) names.push_back(FDoc.getReport(i)->Name);
  return names;
}

void TSimFactorsPage::onItemEdited(QTreeWidget*, QTreeWidgetItem* item) {
  if (FEditing || !(item->flags() & Qt::ItemIsEditable)) return;
  if (item->text(0) == item->data(0, kOldTextRole).toString()) return;
  renameNode(item, item->text(0));
}

bool TSimFactorsPage::renameNode(QTreeWidgetItem* node, const QString& text) {
  if (!node) return false;
  const std::string name = text.toStdString();
  if (TReportPlanText* plan = itemPlan(node)) {
    const std::string old = plan->Name;
    if (!planRenameAccepted(name, old, planNames())) {
      refuse(node);
      return false;
    }
    bool readable = true;
    std::unique_ptr<TGReport> report = planObject(*plan, &readable);
    if (readable) {
      report->setName(name);
      storePlan(*plan, *report);
    } else {
      plan->Name = name;  // an unreadable plan text is kept as it is
    }
    setNodeText(node, text);
    if (FResults) {
      const TResultEntry e = resultEntry(resultItems(), FResults->currentIndex(), old);
      if (e.own) FResults->setItemText(e.at, text);
      if (e.chosen) {
        FResults->setCurrentIndex(e.at);
        FDoc.setDefaultReport(name);
      }
    }
    if (FBrowser->isVisible() || FAnalysis->currentItem() == node) showReportPreview(node);
    emit modified();
    return true;
  }
  TVDComponent* value = itemFactorValue(node);
  if (!value) {
    refuse(node);
    return false;
  }
  if (!renameAccepted(name, value->Name(), valueNames(FDoc, value->replaces, true))) {
    refuse(node);
    return false;
  }
  value->setName(name);
  setNodeText(node, text);
  for (QTreeWidgetItem* other : {factorNodeOf(value), analysisNodeOf(value)})
    if (other && other != node) setNodeText(other, text);
  emit modified();
  return true;
}

// -- the analysis tree and the plans ---------------------------------------------------------

void TSimFactorsPage::showComponent(TDXLComponent* comp) {
  if (!comp) buildAnalysisTree();
}

void TSimFactorsPage::buildAnalysisTree() {
  FShownValue = FShownValue && FFactorShown ? FShownValue : nullptr;
  {
    QSignalBlocker block(FAnalysis);
    FAnalysis->clear();
    auto* root = new QTreeWidgetItem(FAnalysis);
    root->setText(0, "Analysis");
    for (int i = 0; i < FDoc.reportCount(); ++i) addPlanNode(FDoc.getReport(i));
    for (int i = 0; i < FDoc.compCount(); ++i) {
      TDXLComponent* comp = FDoc.getComp(i);
      if (!comp || FDoc.getFactorValueCount(comp) == 0) continue;
      auto* header = new QTreeWidgetItem(root);
      header->setText(0, qs(FDoc.getFQNofComp(comp)));
      header->setData(0, kHeaderRole, header->text(0));
      std::vector<TVDComponent*> values;
      FDoc.getFactorList(comp, values);
      for (TVDComponent* v : values) addFactorItem(FAnalysis, header, comp, v);
      header->setExpanded(true);
    }
    root->setExpanded(true);
  }
  FAnalysis->setCurrentItem(FAnalysis->topLevelItem(0));
}

QTreeWidgetItem* TSimFactorsPage::addPlanNode(TReportPlanText* plan) {
  QTreeWidgetItem* root = FAnalysis->topLevelItem(0);
  if (!root || !plan) return nullptr;
  std::vector<bool> isPlan;
  for (int i = 0; i < root->childCount(); ++i) isPlan.push_back(itemPlan(root->child(i)));
  QSignalBlocker block(FAnalysis);
  auto* node = new QTreeWidgetItem;
  node->setText(0, qs(plan->Name));
  node->setData(0, kOldTextRole, node->text(0));
  node->setData(0, kPlanRole, QVariant::fromValue(reinterpret_cast<quintptr>(plan)));
  node->setFlags(node->flags() | Qt::ItemIsEditable);
  root->insertChild(planNodeInsertIndex(isPlan), node);
  return node;
}

TReportPlanText* TSimFactorsPage::addPlan() {
  const std::vector<std::string> taken = planNames();
  TReportPlanText* plan = FDoc.addReport();
  TGReport report;
  report.setName(uniqueName(plan->Name, taken));
  // A new plan is written out at once so that saving the document keeps it.
  storePlan(*plan, report);
  if (FAnalysis->topLevelItemCount() == 0) buildAnalysisTree();
  showNewPlan(plan);
  return plan;
}

void TSimFactorsPage::showNewPlan(TReportPlanText* plan) {
  QTreeWidgetItem* node = addPlanNode(plan);
  if (FResults) {
    QSignalBlocker block(FResults);
    FResults->addItem(qs(plan->Name));
  }
  if (node) FAnalysis->setCurrentItem(node);
  emit modified();
}

TReportPlanText* TSimFactorsPage::clonePlan(QTreeWidgetItem* node) {
  TReportPlanText* src = itemPlan(node);
  if (!src) return nullptr;
  const std::vector<std::string> taken = planNames();
  std::unique_ptr<TGReport> report = planObject(*src);
  TReportPlanText* plan = FDoc.addReport();
  report->setName(uniqueName("Copy of " + src->Name, taken));
  storePlan(*plan, *report);
  showNewPlan(plan);
  return plan;
}

void TSimFactorsPage::deletePlan(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan) return;
  if (FResults) {
    const TResultEntry e = resultEntry(resultItems(), FResults->currentIndex(), plan->Name);
    if (e.own) {
      if (e.chosen) FResults->setCurrentIndex(0);
      FResults->removeItem(e.at);
    }
  }
  {
    QSignalBlocker block(FAnalysis);
    delete node;
  }
  FDoc.delReport(plan);
  if (QTreeWidgetItem* now = FAnalysis->currentItem()) onAnalysisNode(now, nullptr);
  emit modified();
}

TDXLComponent* TSimFactorsPage::firstOutputComponent() const {
  if (FModelTree) {
    for (QTreeWidgetItemIterator it(FModelTree); *it; ++it)
      if (TDXLComponent* c = itemComponent(*it); c && isOutputComponent(c)) return c;
    return nullptr;
  }
  for (int i = 0; i < FDoc.compCount(); ++i)
    if (TDXLComponent* c = FDoc.getComp(i); c && isOutputComponent(c)) return c;
  return nullptr;
}

bool TSimFactorsPage::editPlan(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan || !FPlanEditor) return false;
  if (!firstOutputComponent()) {
    FMessage(qs(noOutputComponentMessage()));
    return false;
  }
  bool readable = true;
  std::unique_ptr<TGReport> report = planObject(*plan, &readable);
  if (!readable) {
    FMessage(qs(unreadablePlanMessage(plan->Name)));
    return false;
  }
  const std::string old = plan->Name;
  if (!FPlanEditor(*report)) return false;
  if (!planRenameAccepted(report->Name(), old, planNames())) report->setName(old);
  storePlan(*plan, *report);
  setNodeText(node, qs(plan->Name));
  if (FResults && plan->Name != old) renameResultEntry(old, plan->Name);
  mergePlanOutputs();
  showReportPreview(node);
  emit modified();
  return true;
}

void TSimFactorsPage::mergePlanOutputs() {
  TDXLComponent* out = firstOutputComponent();
  if (!out) return;
  std::vector<std::unique_ptr<TGReport>> owned;
  std::vector<TGReport*> plans;
  for (int i = 0; i < FDoc.reportCount(); ++i) {
    bool readable = true;
    owned.push_back(planObject(*FDoc.getReport(i), &readable));
    if (readable) plans.push_back(owned.back().get());
  }
  const std::vector<TPlanOutput> existing = readPlanOutputs(*out);
  const std::vector<TPlanOutput> vars = reportOutputVars(plans);
  int added = missingOutputCount(existing, vars);
  if (added > 0 && !writePlanOutputs(*out, mergeOutputVars(existing, vars))) added = -1;
  FMessage(qs(planOutputsMessage(added, out->Name())));
}

void TSimFactorsPage::showReport(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan || !FReportShower) return;
  std::unique_ptr<TGReport> report = planObject(*plan);
  FReportShower(*report, firstOutputComponent());
}

void TSimFactorsPage::onAnalysisNode(QTreeWidgetItem* node, QTreeWidgetItem* previous) {
  if (previous && itemComponent(previous) && itemComponent(previous) == FShownValue &&
      previous->treeWidget() == FAnalysis) {
    // The edits of the value left go into the document first.
    leaveFactorValue();
    FShownValue = nullptr;
  }
  if (itemComponent(node)) {
    showFactorValue(node);
    return;
  }
  hideValueEditors();
  if (itemPlan(node)) {
    FBrowser->show();
    showReportPreview(node);
  } else {
    FBrowser->hide();
  }
}

void TSimFactorsPage::showReportPreview(QTreeWidgetItem* node) {
  TReportPlanText* plan = itemPlan(node);
  if (!plan) return;
  std::unique_ptr<TGReport> report = planObject(*plan);
  FBrowser->setHtml(qs(reportPreviewPage(report->asHTML(false))));
}

std::vector<std::string> TSimFactorsPage::resultItems() const {
  std::vector<std::string> items;
  for (int i = 0; i < FResults->count(); ++i) items.push_back(FResults->itemText(i).toStdString());
  return items;
}

void TSimFactorsPage::renameResultEntry(const std::string& oldName, const std::string& newName) {
  const TResultEntry e = resultEntry(resultItems(), FResults->currentIndex(), oldName);
  if (e.own) FResults->setItemText(e.at, qs(newName));
  if (e.chosen) FDoc.setDefaultReport(newName);
}

void TSimFactorsPage::fillResultChoices() {
  if (!FResults) return;
  const TResultChoices c = resultChoices(planNames(), FDoc.DefaultReport());
  QSignalBlocker block(FResults);
  FResults->clear();
  for (const std::string& item : c.items) FResults->addItem(qs(item));
  FResults->setCurrentIndex(c.selected);
}

}  // namespace vdn
