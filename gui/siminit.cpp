/*
 * Shows the selected component's init values in one of two views: an editable tree that the inits
 * container fills over a tree model, or the component's raw init text in a memo. showComponent
 * picks the view and stores pending memo text first. Memo text goes back to the component only
 * while the component that filled it is still shown and the text was edited, which FMemoComp and
 * FMemoDirty track. Array nodes get a context menu whose Add and Resize both pass through
 * resizeArray, which rebuilds the tree and then finds the focused node again by its path of names.
 * Dialogs go through replaceable function members, and FResizing stops the header's resize signal
 * from re-entering the width logic.
 */
#include "gui/siminit.h"

#include "gui/compeditor.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/initvalue.h"
#include "core/widgets/vtcontainer.h"
#include "core/widgets/vteditors.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simmodel.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace vdn {

namespace {

// Caption and starting pixel width of one tree column; the order of kColumns is the column index
// used for the model headers and for setColumnWidth.
struct TColumn {
  const char* caption;
  int width;
};
// Eight entries, matching kInitColumnCount; the last column has no caption and starts at 15
// pixels, the same floor columnResized keeps.
constexpr TColumn kColumns[kInitColumnCount] = {{"Variable", 204}, {"Value", 100},  {"Type", 60},
                                                {"Unit", 40},      {"default", 60}, {"min", 60},
                                                {"max", 60},       {"", 15}};

// Wrapped at blanks so that no line passes `width` characters unless a word does.
QString wrapped(const QString& text, int width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
    // A break happens only when the line already holds text, so a word longer than width gets a
    // line to itself and no empty line is made; "a bb ccc" at width 4 gives "a bb" and then "ccc".
    if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
      lines << line;
      line.clear();
    }
    line += (line.isEmpty() ? "" : " ") + word;
  }
  if (!line.isEmpty()) lines << line;
  return lines.join('\n');
}

// The array's first element at each nesting level (the template when it has none).
std::vector<TTypedValue*> arrayLevels(TTypedValue* array) {
  std::vector<TTypedValue*> levels;
  // Goes down through element 1, because members are 1-based here, or through the element template
  // of an empty array, and stops at the first value that is not an array; a null input gives no
  // levels, and a 3 by 4 array of scalars gives two levels.
  for (TTypedValue* v = array; v && v->isArray();
       v = v->memberCount() > 0 ? v->getMember(1) : v->elementTemplate())
    levels.push_back(v);
  return levels;
}

// Sets the element count at this depth to counts[depth], then recurses into every element, not
// only the first, so all rows of a nested array end up the same length; returns true when any
// count at any depth changed.
bool applyCounts(TTypedValue* value, const std::vector<int>& counts, std::size_t depth) {
  if (!value || !value->isArray() || depth >= counts.size()) return false;
  bool changed = false;
  if (value->memberCount() != counts[depth]) {
    value->setElementCount(counts[depth]);
    changed = true;
  }
  for (int i = 1; i <= value->memberCount(); ++i)
    changed = applyCounts(value->getMember(i), counts, depth + 1) || changed;
  return changed;
}

}  // namespace

// FInits is built over *FModel, which works because FModel is declared before FInits and so is
// constructed first.
TSimInitPage::TSimInitPage(TCWSimulation& doc, TNVSession& session, QWidget* parent)
    : TSimPage(parent),
      FDoc(doc),
      FSession(session),
      FModel(std::make_unique<TVTTreeModel>()),
      FInits(std::make_unique<TVTInitsContainer>(*FModel)) {
  FModel->setContainer(FInits.get());
  QStringList headers;
  for (const TColumn& c : kColumns) headers << c.caption;
  FModel->setColumns(headers);
  // The default input box writes the dialog's result into text even when the user cancels; callers
  // use the text only when true comes back.
  FInput = [this](const QString& title, const QString& prompt, QString& text) {
    bool ok = false;
    text = QInputDialog::getText(this, title, prompt, QLineEdit::Normal, text, &ok);
    return ok;
  };
  FMessage = [this](const QString& text) { QMessageBox::warning(this, "Verdane", text); };
  // The container gets a lambda that reads FConfirm at call time, so a later setConfirm, for
  // example from tests, also reaches the container.
  setConfirm([this](const QString& q) {
    return QMessageBox::question(this, "Verdane", q, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  });
  // Container errors go through FMessage at call time, so a replacement installed with setMessage
  // takes effect here too.
  FInits->setErrorSink([this](const QString& text) { FMessage(text); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FView = new QTreeView;
  FView->setObjectName("vtInitTree");
  FView->setModel(FModel.get());
  FView->setItemDelegate(new TInitCellEditDelegate(*FModel, *FView));
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed);
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tooltip events on the viewport are caught by eventFilter, which shows hintText instead.
  FView->viewport()->installEventFilter(this);
  // The last section is not stretched, so resizeColumns and columnResized alone decide how the
  // spare width is used.
  FView->header()->setStretchLastSection(false);
  for (int i = 0; i < kInitColumnCount; ++i) FView->setColumnWidth(i, kColumns[i].width);
  FKeys = new TInitTreeKeys(*FView, *FModel, *FInits);
  connect(FView, &QTreeView::customContextMenuRequested, this,
          [this](const QPoint& at) { showArrayMenu(at); });
  connect(FModel.get(), &TVTTreeModel::expansionRequested, FView,
          [this](const QModelIndex& i, bool e) { FView->setExpanded(i, e); });
  // Any cell edit that changes model data marks the page modified.
  connect(FModel.get(), &QAbstractItemModel::dataChanged, this, [this] { emit modified(); });
  connect(
      FView->header(), &QHeaderView::sectionResized, this,
      [this](int column, int oldSize, int newSize) { columnResized(column, oldSize, newSize); });
  layout->addWidget(FView);

  FMemo = new QPlainTextEdit;
  FMemo->setObjectName("memoInit");
  // Every text change marks the memo dirty, but modified is emitted only while the memo view is
  // showing a loaded component; showInitText blocks this signal while it loads text.
  connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
    FMemoDirty = true;
    if (FMemoShown && FMemoComp) emit modified();
  });
  layout->addWidget(FMemo);
  FView->hide();
  FMemo->hide();
  // Both views stay hidden until showComponent picks one; the column settings are applied now.
  setInitColumnView();
}

TSimInitPage::~TSimInitPage() = default;

void TSimInitPage::setConfirm(std::function<bool(const QString&)> f) {
  FConfirm = std::move(f);
  FInits->setConfirm([this](const QString& q) { return FConfirm(q); });
}

void TSimInitPage::showComponent(TDXLComponent* comp) {
  // Showing the same component again does not store the memo text first.
  if (comp != FComp) storeInitText();
  FComp = comp;
  // The raw text view is used when the component has no properties or takes its init from context;
  // with a null component both views are hidden and the model is cleared.
  const bool raw = comp && (comp->getPropertyCount() == 0 || componentInitFromContext(comp));
  FTreeShown = comp && !raw;
  FMemoShown = raw;
  FView->setVisible(FTreeShown);
  FMemo->setVisible(FMemoShown);
  if (FTreeShown)
    buildInitTree();
  else
    FModel->clear();
  if (FMemoShown) showInitText();
}

void TSimInitPage::storeToDocument() { storeInitText(); }

void TSimInitPage::refreshInitView() {
  // FMemoComp is cleared before showComponent runs, so the storeInitText call inside it returns at
  // once and the memo is reloaded from the component, not stored.
  FModel->clear();
  {
    const QSignalBlocker block(FMemo);
    FMemo->clear();
  }
  FMemoComp = nullptr;
  TDXLComponent* comp = FComp;
  // FComp is set to null so that showComponent sees a different component and rebuilds whichever
  // view applies.
  FComp = nullptr;
  showComponent(comp);
}

void TSimInitPage::buildInitTree() {
  // Visibility comes from the session settings each time, so a rebuild picks up changed settings.
  TInitVisibility vis;
  vis.subscribedEvents = FSession.getShowSubEventInits();
  vis.publishedEvents = FSession.getShowPubEventInits();
  vis.drivingVariables = FSession.getShowDrivingInits();
  FInits->setVisibility(vis);
  FInits->buildInitTree(FComp);
  FView->expandAll();
}

void TSimInitPage::showInitText() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    // The load is done with signals blocked, so loading text does not mark the memo dirty or emit
    // modified.
    const QSignalBlocker block(FMemo);
    FMemo->setPlainText(QString::fromStdString(FComp ? FComp->InitText() : std::string()));
  }
  FMemoDirty = false;
  // Records which component's text the memo now holds; storeInitText writes only to this one.
  FMemoComp = FComp;
  QApplication::restoreOverrideCursor();
}

void TSimInitPage::storeInitText() {
  TDXLComponent* comp = FMemoComp;
  // Text is written only when the memo is shown, belongs to the current component and was edited
  // since it was loaded.
  if (!comp || !FMemoShown || comp != FComp || !FMemoDirty) return;
  // Checks the raw-text condition again at store time, so text is never written to a component
  // that now has properties and no context init.
  if (!componentInitFromContext(comp) && comp->getPropertyCount() > 0) return;
  comp->setInitText(FMemo->toPlainText().toStdString());
  FMemoDirty = false;
}

bool TSimInitPage::initialise() {
  if (!FComp) return false;
  // Pending memo text is stored first so the editor starts from the current text.
  storeInitText();
  if (!openComponentEditor(*FComp, &FDoc, this)) return false;
  // The view is refreshed only when the document reports no factor values for the component;
  // modified is emitted either way after the editor returns true.
  if (FDoc.getFactorValueCount(FComp) == 0) refreshInitView();
  emit modified();
  return true;
}

// -- columns --------------------------------------------------------------------------------

void TSimInitPage::setInitColumnView() {
  // Columns 0 and 1 are always visible; columns 2 to 7 follow the per-user setting.
  for (int i = kInitColumnCount - 1; i >= 2; --i)
    FView->setColumnHidden(i, !FSession.getShowInitColumn(i));
  resizeColumns();
}

void TSimInitPage::resizeColumns() {
  // FResizing stays true until return, so the sectionResized signals raised by setColumnWidth are
  // ignored by columnResized.
  const QScopedValueRollback<bool> guard(FResizing, true);
  int total = 0;
  for (int i = 0; i < kInitColumnCount; ++i)
    if (!FView->isColumnHidden(i)) total += FView->columnWidth(i);
  // Half of the spare width, after a 5-pixel margin, goes to each of the first two columns. With a
  // 700-pixel viewport and visible widths of 204, 100, 60, 40 and 15 (419 in all), grow is (700 -
  // 419 - 5) / 2 = 138, so column 0 becomes 342 and column 1 becomes 238. Columns are never shrunk
  // here.
  const int grow = (FView->viewport()->width() - total - 5) / 2;
  if (grow <= 0) return;
  FView->setColumnWidth(0, FView->columnWidth(0) + grow);
  FView->setColumnWidth(1, FView->columnWidth(1) + grow);
}

void TSimInitPage::columnResized(int column, int, int) {
  // Only a user resize of columns 1 to 6 is handled. The next visible column takes up whatever is
  // left, and is never narrower than 15. If column 1 grows by 50 while the columns already filled
  // the viewport, room is -50 and the next visible column loses 50.
  if (FResizing || column <= 0 || column >= kInitColumnCount - 1) return;
  int next = column + 1;
  while (next < kInitColumnCount && FView->isColumnHidden(next)) ++next;
  if (next >= kInitColumnCount) return;
  const QScopedValueRollback<bool> guard(FResizing, true);
  int total = 0;
  for (int i = 0; i < kInitColumnCount; ++i)
    if (!FView->isColumnHidden(i)) total += FView->columnWidth(i);
  const int room = FView->viewport()->width() - total - 5;
  FView->setColumnWidth(next, std::max(15, FView->columnWidth(next) + room));
}

void TSimInitPage::resizeEvent(QResizeEvent* event) {
  // The base class handles the event first; the columns are then spread over the new viewport
  // width.
  TSimPage::resizeEvent(event);
  resizeColumns();
}

// -- hints ----------------------------------------------------------------------------------

QString TSimInitPage::hintText(const TVTNode* node, int column) const {
  // Only columns 0 and 1 have hints. A TCompProperty is checked first and gives its short
  // description for column 0 and its full description for column 1; a TInitValue gives a hint for
  // column 0 only.
  if (!node || column > 1) return {};
  TTypedValue* value = FInits->ToTypedValue(node);
  if (const auto* prop = dynamic_cast<const TCompProperty*>(value)) {
    const std::string& text = column == 0 ? prop->sDescr : prop->sFullDescr;
    return wrapped(QString::fromStdString(text), 45);
  }
  if (const auto* init = dynamic_cast<const TInitValue*>(value); init && column == 0)
    return wrapped(QString::fromStdString(init->getDescr()), 45);
  return {};
}

bool TSimInitPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FView->viewport() && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex at = FView->indexAt(help->pos());
    const QString hint = hintText(FModel->nodeOf(at), at.column());
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), hint, FView);
    // The event is consumed even when there is no hint, so any tooltip already showing is hidden
    // and the model's own tooltip is never used.
    return true;
  }
  return TSimPage::eventFilter(watched, event);
}

// -- the array menu -------------------------------------------------------------------------

TArrayMenuItems TSimInitPage::arrayMenuItems(const TVTNode* node) const {
  TArrayMenuItems items;
  if (!node) return items;
  // A node inside the subscribed_events branch, at any depth, gets no array items.
  const auto isSubEvents = [](const TVTNode* n) {
    for (; n; n = n->parent)
      if (n->rec.varName == "subscribed_events") return true;
    return false;
  };
  if (isSubEvents(node)) return items;
  const bool array = FInits->isArray(node);
  // The root check keeps the invisible root from counting as an array, so top-level nodes get no
  // Delete.
  const bool inArray =
      node->parent && node->parent != FModel->root() && FInits->isArray(node->parent);
  items.add = array;
  items.resize = array;
  items.del = inArray;
  return items;
}

void TSimInitPage::showArrayMenu(const QPoint& at) {
  // The menu acts on the current node, not on the row under the click; the click position only
  // places the menu.
  TVTNode* node = FModel->nodeOf(FView->currentIndex());
  const TArrayMenuItems items = arrayMenuItems(node);
  if (!items.any()) return;
  QMenu menu(this);
  menu.setObjectName("mnuArrayPopup");
  if (items.add) menu.addAction("Add", this, [this, node] { addArrayElement(node); });
  if (items.del) menu.addAction("Delete", this, [this, node] { deleteArrayElement(node); });
  if (items.resize) menu.addAction("Resize...", this, [this, node] { askResizeArray(node); });
  menu.exec(FView->viewport()->mapToGlobal(at));
}

QString TSimInitPage::arrayDimensions(const TVTNode* node) const {
  QStringList parts;
  for (TTypedValue* level : arrayLevels(FInits->ToTypedValue(node)))
    parts << QString::number(level->memberCount());
  return parts.join(',');
}

bool TSimInitPage::resizeArray(TVTNode* node, const QString& text) {
  TTypedValue* array = node ? FInits->ToTypedValue(node) : nullptr;
  if (!array || !array->isArray()) return false;
  // Collects the count of each level; for example, a 3 by 4 array gives {3, 4}.
  const std::vector<TTypedValue*> levels = arrayLevels(array);
  std::vector<int> current, counts;
  for (TTypedValue* level : levels) current.push_back(level->memberCount());
  // arrayResizeCounts fails only when the limit is passed, which is why the message names that
  // limit. For example, "5,x" on {3,4} gives {5,4}.
  if (!arrayResizeCounts(text.toStdString(), current, counts)) {
    FMessage("An array can hold at most " + QString::number(kMaxArrayElements) + " elements.");
    return false;
  }
  // When no count changed, nothing is rebuilt and false is returned.
  if (!applyCounts(array, counts, 0)) return false;
  rebuildKeeping(node);
  emit modified();
  return true;
}

bool TSimInitPage::addArrayElement(TVTNode* node) {
  TTypedValue* array = node ? FInits->ToTypedValue(node) : nullptr;
  if (!array || !array->isArray()) return false;
  // Only the outer count is given, so inner levels keep their counts, and applyCounts sizes the
  // new element the same way: a 3 by 4 array with "4" becomes 4 by 4.
  return resizeArray(node, QString::number(array->memberCount() + 1));
}

bool TSimInitPage::deleteArrayElement(TVTNode* node) {
  if (!node || !FInits->deleteArrayItem(node)) return false;
  emit modified();
  return true;
}

bool TSimInitPage::askResizeArray(TVTNode* node) {
  TTypedValue* array = node ? FInits->ToTypedValue(node) : nullptr;
  if (!array || !array->isArray()) return false;
  // The input box starts with the current dimensions, such as "3,4".
  QString text = arrayDimensions(node);
  const QString prompt =
      arrayLevels(array).size() > 1 ? "Separate dimensions by commas- 2,3,5" : "Element count";
  if (!FInput("Enter the array size", prompt, text)) return false;
  return resizeArray(node, text);
}

std::vector<QString> TSimInitPage::pathOf(const TVTNode* node) const {
  std::vector<QString> path;
  // Names run from the top-level node down; the root itself is not included.
  for (; node && node != FModel->root(); node = node->parent)
    path.insert(path.begin(), QString::fromStdString(node->rec.varName));
  return path;
}

TVTNode* TSimInitPage::findNode(const std::vector<QString>& path) const {
  TVTNode* at = FModel->root();
  for (const QString& name : path) {
    TVTNode* next = nullptr;
    for (const auto& child : at->children)
      if (QString::fromStdString(child->rec.varName) == name) next = child.get();
    if (!next) return nullptr;
    at = next;
  }
  // An empty path gives null, not the root.
  return at == FModel->root() ? nullptr : at;
}

// The tree is built again from the values; the node keeps the focus.
void TSimInitPage::rebuildKeeping(const TVTNode* node) {
  // The path is taken before rebuilding and used afterwards to find the node again, so the focus
  // does not rely on the old node pointer.
  const std::vector<QString> path = pathOf(node);
  buildInitTree();
  if (TVTNode* again = findNode(path)) FView->setCurrentIndex(FModel->indexOf(again));
}

}  // namespace vdn
