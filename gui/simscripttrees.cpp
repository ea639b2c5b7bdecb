// The Variables and Events pages on the simulation window's left, for the Manager Script page:
// their trees, hints and the names they insert, and the check when the user leaves for them.
#include "gui/simscript.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/widgets/tvcontainer.h"
#include "core/widgets/typeicons.h"
#include "gui/cwsim.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vdn {

// Walks from the leaf up through its parents, inserting each at the front so path[0] is the top
// node. A node counts as a record when its image is tiRECORD.
QString qualifiedNodeName(const QTreeWidgetItem* leaf) {
  std::vector<TScriptTreeNode> path;
  for (const QTreeWidgetItem* a = leaf; a; a = a->parent())
    path.insert(path.begin(), {a->text(0).toStdString(), itemImage(a) == tiRECORD});
  return QString::fromStdString(qualifiedNodeName(path));
}

// -- the left pages ----------------------------------------------------------------------------

QTreeWidget* TSimScriptPage::buildTree(QWidget* page, const char* name, QRadioButton*& first,
                                       QRadioButton*& second, const char* firstText,
                                       const char* secondText) {
  // Adds to the page's existing layout when it has one, and creates a vertical layout otherwise.
  auto* layout = page->layout() ? static_cast<QVBoxLayout*>(page->layout()) : new QVBoxLayout(page);
  auto* group = new QGroupBox;
  // Only the name "tvVariables" gets the variables group name; any other name gets the events one.
  group->setObjectName(QString(name) == "tvVariables" ? "radgrpVariables" : "radgrpEvents");
  auto* gl = new QHBoxLayout(group);
  first = new QRadioButton(firstText);
  second = new QRadioButton(secondText);
  // The first option starts checked, so the trees first show readable variables and subscribed
  // events.
  first->setChecked(true);
  gl->addWidget(first);
  gl->addWidget(second);
  layout->addWidget(group);
  auto* tree = new QTreeWidget;
  tree->setObjectName(name);
  tree->setHeaderHidden(true);
  tree->setDragEnabled(true);
  tree->setDragDropMode(QAbstractItemView::DragOnly);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Drag only, no drops or editing. The filter routes Ctrl+Right and Ctrl+Left presses to treeKey.
  tree->installEventFilter(this);
  layout->addWidget(tree, 1);
  connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] {
    const QString text = GetTreeItem(tree);
    // Top nodes and nodes with children give empty text, so double-clicking them inserts nothing.
    if (text.isEmpty()) return;
    FEdit->textCursor().insertText(text);
    FEdit->updateGutterWidth();
  });
  return tree;
}

void TSimScriptPage::attachLeftPages(QTabWidget* left, QWidget* variablesPage,
                                     QWidget* eventsPage) {
  FLeft = left;
  FVarsPage = variablesPage;
  FEventsPage = eventsPage;
  FVars = buildTree(variablesPage, "tvVariables", FReadable, FWriteable, "readable", "writeable");
  FEvents = buildTree(eventsPage, "tvEvents", FSubscribed, FPublished, "subscribed", "published");
  // Only the second button is connected. Exclusive buttons toggle it whichever one is picked, so
  // each change rebuilds once.
  connect(FWriteable, &QRadioButton::toggled, this, [this] { refreshVariablesTree(); });
  connect(FPublished, &QRadioButton::toggled, this, [this] { refreshEventsTree(); });
  // Holds the tab being left, since currentChanged gives only the new index.
  FLeftIndex = left->currentIndex();
  connect(left, &QTabWidget::currentChanged, this, [this](int index) { leftTabChanged(index); });
}

void TSimScriptPage::leftTabChanged(int index) {
  if (index == FLeftIndex) return;
  // FLeftIndex is -1 when no tab was current, which counts as not shown.
  const bool wasShown = FLeftIndex >= 0 && FLeft->isTabVisible(FLeftIndex);
  const bool scriptPages = FLeft->isTabVisible(FLeft->indexOf(FVarsPage));
  if (checksOnLeftTabSwitch(wasShown, scriptPages, FComp != nullptr)) {
    QString message;
    const TCheck check = validateScript(message);
    const auto notice = leaveNotice(check, message.toStdString(), FWarnedNoLibrary);
    // On an invalid script the old tab is restored with signals blocked, so this handler does not
    // run again. FLeftIndex stays unchanged and the notice is shown.
    if (!mayLeave(check)) {
      {
        QSignalBlocker block(FLeft);
        FLeft->setCurrentIndex(FLeftIndex);
      }
      if (notice) showNotice(*notice);
      return;
    }
    // The flag is set after the notice was built, so the missing-library warning appears only on
    // the first switch.
    if (check == TCheck::NoLibrary) FWarnedNoLibrary = true;
    if (notice) showNotice(*notice);
  }
  FLeftIndex = index;
  QWidget* now = FLeft->widget(index);
  // The script is stored before the tree is rebuilt from FDoc.
  if (now == FVarsPage || now == FEventsPage) storeIfInDocument();
  if (now == FVarsPage) refreshVariablesTree();
  if (now == FEventsPage) refreshEventsTree();
}

void TSimScriptPage::fillTree(TTVCompCont& cont, QTreeWidget* tree, bool events) {
  QList<QIcon> icons;
  // Type icons come first, then any model images. Component icons start at COMPONENT_ICON_OFFSET,
  // and build errors appear in an error box.
  loadTypeIcons(icons);
  if (FModelImages) icons.append(*FModelImages);
  cont.setImages(icons);
  cont.setErrorBox([this](const QString& m) { box("error", m); });
  cont.buildTreeView(FDoc, FModelIconMap ? *FModelIconMap : TModelImageMap{},
                     COMPONENT_ICON_OFFSET);
  setTreeHints(tree, events);
}

void TSimScriptPage::refreshVariablesTree() {
  if (!FVars) return;
  // A wait cursor covers the rebuild. Manager properties that throw leave that manager without its
  // script's variables.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TTVCompVarsCont cont(*FVars);
  cont.setShowWriteableProp(FWriteable->isChecked());
  cont.setManagerProperties([this](TDXLComponent& manager) {
    TTVCompVarsCont::TValueList values;
    try {
      std::vector<std::unique_ptr<TCompProperty>> props;
      FDoc.getManagerProperties(&manager, props);
      for (auto& p : props) values.push_back(std::move(p));
    } catch (const std::exception&) {
      // Without the library the script's own variables are not listed.
    }
    return values;
  });
  fillTree(cont, FVars, false);
  QApplication::restoreOverrideCursor();
}

void TSimScriptPage::refreshEventsTree() {
  if (!FEvents) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TTVCompEventCont cont(*FEvents);
  cont.setShowPublishedEvents(FPublished->isChecked());
  fillTree(cont, FEvents, true);
  QApplication::restoreOverrideCursor();
}

void TSimScriptPage::setTreeHints(QTreeWidget* tree, bool events) {
  std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
    const int image = itemImage(item);
    // Top nodes have no parent, so they get no owner and no hint. A node without a hint keeps any
    // tooltip it had.
    TDXLComponent* owner = item->parent() ? itemComponent(item->parent()) : nullptr;
    const std::string name = item->text(0).toStdString();
    std::optional<std::string> hint;
    if (owner && !events && image >= tiINT && image <= tiRECORD) hint = propertyHint(*owner, name);
    if (owner && events && (image == tiEVENT || image == tiSEQEVENT))
      hint = eventNodeHint(*owner, name);
    if (hint) item->setToolTip(0, QString::fromStdString(*hint));
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i));
}

QString TSimScriptPage::GetTreeItem(QTreeWidget* tree) const {
  QTreeWidgetItem* leaf = tree ? tree->currentItem() : nullptr;
  // Only leaves below the top insert anything. An event leaf in the Events tree inserts its event
  // text; any other leaf, or an event its owner lacks, inserts the qualified name.
  if (!leaf || !leaf->parent() || leaf->childCount() > 0) return {};
  const QString name = qualifiedNodeName(leaf);
  const int image = itemImage(leaf);
  if (tree == FEvents && (image == tiEVENT || image == tiSEQEVENT)) {
    const bool published = FPublished && FPublished->isChecked();
    if (const auto text = eventNodeText(itemComponent(leaf->parent()), leaf->text(0).toStdString(),
                                        name.toStdString(), published))
      return QString::fromStdString(*text);
  }
  return name;
}

void TSimScriptPage::managerEditDragDrop(QObject* source) {
  // A source that is not a tree casts to null, and GetTreeItem then gives empty text.
  insertAtCaret(GetTreeItem(qobject_cast<QTreeWidget*>(source)));
}

void TSimScriptPage::treeKey(QTreeWidget* tree, QKeyEvent* event) {
  // As the model tree does: the node stays open, its children open or close.
  QTreeWidgetItem* item = tree->currentItem();
  if (!item) return;
  // The current node is always expanded. Ctrl+Right expands its children and Ctrl+Left collapses
  // them.
  item->setExpanded(true);
  for (int i = 0; i < item->childCount(); ++i)
    item->child(i)->setExpanded(event->key() == Qt::Key_Right);
}

bool TSimScriptPage::eventFilter(QObject* watched, QEvent* event) {
  // Consumes only Ctrl+Right and Ctrl+Left in the two trees; every other event goes to the base
  // filter.
  if (event->type() == QEvent::KeyPress && (watched == FVars || watched == FEvents)) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->modifiers() & Qt::ControlModifier) &&
        (key->key() == Qt::Key_Right || key->key() == Qt::Key_Left)) {
      treeKey(static_cast<QTreeWidget*>(watched), key);
      return true;
    }
  }
  return TSimPage::eventFilter(watched, event);
}

}  // namespace vdn
