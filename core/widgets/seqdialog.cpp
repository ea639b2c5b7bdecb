/*
 * Edits the include flag and the order value of each sequenced event in a model list, through two
 * tabbed trees that both read and write the same TModelEvent records. The Sequence tree
 * (TSeqOrderTree holding TSeqNode items) groups events by order value and passes each drag to
 * TSeqForm::canDropOn and dropOn. The Components tree (TSeqCompTree holding TSeqCompRow items)
 * reads and writes the records in data and setData, and only its Order cell opens an editor.
 * Switching tabs commits any open editor, then rebuilds the shown tree from the records.
 * editSequence must run before exec: it takes a copy of every include and order, and done() writes
 * that copy back on any result other than Accepted.
 */
#include "core/widgets/seqdialog.h"

#include <QApplication>
#include <QCollator>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "core/widgets/helppages.h"
#include "core/widgets/waitcursor.h"

namespace vdn {

namespace {

// Side in pixels of one icon. The Sequence tree's icons are two of these side by side with a
// 2-pixel gap when images are given, and one otherwise.
constexpr int kIconSize = 16;
// Maximum characters per hint line before hintText wraps.
constexpr int kHintWidth = 45;
constexpr int kOrderColumn = 1;
constexpr int kDefaultColumn = 2;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The clock and the sequencer run every step; their events are not the user's to order.
bool neverListed(const TModelInfo& rec) {
  // The name is lower-cased first, so "Sequencer" and "TIME SERVER" are skipped as well.
  const QString name = qs(rec.Name).toLower();
  return name == QLatin1String("sequencer") || name == QLatin1String("time server");
}

// Word-wraps a description at blanks for a hint; a word longer than a line keeps its own.
QString hintText(const std::string& descr) {
  // An empty description gives an empty hint, which the data() overrides turn into no tooltip at
  // all.
  if (descr.empty()) return {};
  QStringList lines;
  QString line;
  // SkipEmptyParts collapses runs of blanks. Tabs and newlines are not split on, so they stay
  // inside a word.
  for (const QString& word : qs(descr).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // A 40-character line followed by a 6-character word needs 40 + 1 + 6 = 47 > 45, so the line
    // is closed and the word starts a new one. A 60-character word meets an empty line and is
    // appended whole, never split.
    if (!line.isEmpty() && line.size() + 1 + word.size() > kHintWidth) {
      lines << line;
      line.clear();
    }
    if (!line.isEmpty()) line += QLatin1Char(' ');
    line += word;
  }
  if (!line.isEmpty()) lines << line;
  // As rich text, so a description holding markup is shown as it is written.
  return Qt::convertFromPlainText(lines.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal);
}

// Draws the check mark marking an included event once, on a transparent kIconSize square, with a
// 2.4-pixel pen that has round caps and joins.
QPixmap tickPixmap() {
  QPixmap pm(kIconSize, kIconSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor(0x2e, 0x8b, 0x2e), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  QPainterPath path;
  path.moveTo(3, 8.5);
  path.lineTo(6.5, 12);
  path.lineTo(13, 4);
  p.drawPath(path);
  return pm;
}

// A node of the "Sequence" tree; event nodes refer to their record.
class TSeqNode : public QTreeWidgetItem {
 public:
  // Differs from TSeqCompRow::kType, so eventOf can pick the right static_cast from type() alone.
  static constexpr int kType = QTreeWidgetItem::UserType + 1;
  TSeqNode(QTreeWidgetItem* parent, const QString& text, TModelEvent* ev)
      : QTreeWidgetItem(parent, QStringList{text}, kType), event(ev) {}
  // The tooltip is built from the record's current description on every request. Only column 0 of
  // a node with a record gets one; nodes without a record fall through to the stored data.
  QVariant data(int column, int role) const override {
    if (role == Qt::ToolTipRole && column == 0 && event) {
      QString hint = hintText(event->descr);
      return hint.isEmpty() ? QVariant() : QVariant(hint);
    }
    return QTreeWidgetItem::data(column, role);
  }
  // Points into the model list's record and is not owned. It is valid only while that list keeps
  // its events in place.
  TModelEvent* event;
};

// Edits only the "Order" cell of event rows.
class TOrderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Event rows carry ItemIsEditable, so returning nullptr here is what keeps the name and Default
  // cells from opening an editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != kOrderColumn) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }
};

}  // namespace

// A row of the "Components" tree: the root, a component or an event. Event rows show and
// edit their record directly, so the check box and the order are always the record's.
class TSeqCompRow : public QTreeWidgetItem {
 public:
  // One above TSeqNode::kType, so eventOf and defaultOrderOf can tell the two item classes apart.
  static constexpr int kType = QTreeWidgetItem::UserType + 2;
  // Used for the top-level "Sim" row. The second constructor hangs a row under a parent.
  TSeqCompRow(TSeqForm* form, TSeqForm::TRowKind k, const QString& text)
      : QTreeWidgetItem(QStringList{text}, kType), form_(form), kind(k) {}
  TSeqCompRow(TSeqForm* form, QTreeWidgetItem* parent, TSeqForm::TRowKind k, const QString& text)
      : QTreeWidgetItem(parent, QStringList{text}, kType), form_(form), kind(k) {}

  // For an event row, the check state, the Order and Default text, and the tooltips are read from
  // the record each time rather than stored in the item. Changes made by the other page or by
  // applyDefaults therefore show as soon as the view repaints.
  QVariant data(int column, int role) const override {
    if (kind != TSeqForm::rkEvent || !event) return QTreeWidgetItem::data(column, role);
    switch (role) {
      case Qt::CheckStateRole:
        // Only column 0 answers the check role. The empty value for other columns keeps check
        // boxes out of them.
        if (column == 0) return event->include ? Qt::Checked : Qt::Unchecked;
        return {};
      case Qt::DisplayRole:
      case Qt::EditRole:
        // Returned as a string so the delegate opens a line edit rather than a spin box, and any
        // text, even a non-number, reaches setData to be checked there.
        if (column == kOrderColumn) return QString::number(event->order);
        if (column == kDefaultColumn)
          return defOrder >= 0 ? QVariant(QString::number(defOrder)) : QVariant();
        // The name column's display text comes from the item's stored data via the base call
        // below.
        break;
      case Qt::ToolTipRole:
        if (column == 0 || column == kOrderColumn) {
          QString hint = hintText(event->descr);
          return hint.isEmpty() ? QVariant() : QVariant(hint);
        }
        return {};
      default:
        break;
    }
    return QTreeWidgetItem::data(column, role);
  }

  // On an event row, the check box writes include and an Order edit writes order straight into the
  // record; the item's own data is left unchanged for both. Order text is trimmed and parsed as an
  // int, so " 12 " gives 12, while "1.5" or "" goes to refuseOrder and the record keeps its old
  // order.
  void setData(int column, int role, const QVariant& value) override {
    if (kind == TSeqForm::rkEvent && event) {
      if (column == 0 && role == Qt::CheckStateRole) {
        event->include = value.toInt() == Qt::Checked;
        // The item's stored data did not change, so the view must be told to repaint the row.
        emitDataChanged();
        return;
      }
      if (column == kOrderColumn && role == Qt::EditRole) {
        bool ok = false;
        const QString text = value.toString();
        const int order = text.trimmed().toInt(&ok);
        if (!ok) {
          form_->refuseOrder(text);
          return;
        }
        event->order = order;
        emitDataChanged();
        return;
      }
    }
    // Root and component rows, and any other column or role, keep their data in the item as usual.
    QTreeWidgetItem::setData(column, role, value);
  }

  // emitDataChanged is protected, so this lets TSeqForm::applyDefaults repaint a row after
  // changing its record.
  void changed() { emitDataChanged(); }

  // The dialog that receives order text which is not an integer.
  TSeqForm* form_;
  TSeqForm::TRowKind kind;
  // Default order found in the default list for this event, or -1 when there is none.
  int defOrder = -1;
  // The component record, set on component and event rows. It stays null on the root.
  TModelInfo* info = nullptr;
  // Set only on event rows. It is null on the root and on component rows, which makes them act as
  // plain items.
  TModelEvent* event = nullptr;
};

// ---- trees ---------------------------------------------------------------------------------

TSeqOrderTree::TSeqOrderTree(TSeqForm* form, QWidget* parent) : QTreeWidget(parent), form_(form) {
  // Only internal moves are allowed and no cell is editable. Order changes come solely from drops.
  setHeaderHidden(true);
  setColumnCount(1);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
}

// Drags that start in another widget or application are refused.
bool TSeqOrderTree::acceptsDrag(const QDropEvent* event) const {
  // Only our own event nodes: the dragged node is this tree's selected one.
  return event->source() == this;
}

// The view drags its selection; with single selection that is one node.
QTreeWidgetItem* TSeqOrderTree::draggedItem() const {
  // With single selection this is the one selected node. It falls back to the current item when
  // nothing is selected.
  const QList<QTreeWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? currentItem() : selected.front();
}

void TSeqOrderTree::dragEnterEvent(QDragEnterEvent* event) {
  // The base call runs first so the view enters its drag state, then the decision here overrides
  // its accept.
  QTreeWidget::dragEnterEvent(event);
  if (acceptsDrag(event))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TSeqOrderTree::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidget::dragMoveEvent(event);  // scrolling near the edges
  // Drop positions are in viewport coordinates, which is what itemAt expects.
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  // The form decides. A refused target shows the no-drop cursor while hovering.
  if (acceptsDrag(event) && form_->canDropOn(draggedItem(), target)) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TSeqOrderTree::dropEvent(QDropEvent* event) {
  // The base dropEvent is never called, so the auto-scroll and drag state it would clear are reset
  // here.
  stopAutoScroll();
  setState(NoState);
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  QTreeWidgetItem* dragged = draggedItem();
  if (!acceptsDrag(event) || !form_->canDropOn(dragged, target)) {
    event->ignore();
    return;
  }
  // Moves the node into the target group and gives the record that group's order.
  form_->dropOn(dragged, target);
  // The node is already where it belongs; a move action would make the view delete it.
  event->setDropAction(Qt::CopyAction);
  event->accept();
  // Repaints so the drop indicator left by the drag disappears.
  viewport()->update();
}

TSeqCompTree::TSeqCompTree(QWidget* parent) : QTreeWidget(parent) {
  // Columns are the event name, Order (kOrderColumn) and Default (kDefaultColumn).
  setColumnCount(3);
  setHeaderLabels(
      {QStringLiteral("Component Events"), QStringLiteral("Order"), QStringLiteral("Default")});
  // The delegate refuses editors for every cell except Order.
  setItemDelegate(new TOrderDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
  setAllColumnsShowFocus(true);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(kOrderColumn, QHeaderView::Interactive);
  header()->setSectionResizeMode(kDefaultColumn, QHeaderView::Interactive);
  header()->resizeSection(kOrderColumn, 60);
  header()->resizeSection(kDefaultColumn, 60);
  // A click on an event's order starts editing it.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
    // Rows without a record (the root and component rows) ignore the click.
    if (column == kOrderColumn && TSeqForm::eventOf(item)) editItem(item, kOrderColumn);
  });
}

// Other triggers on a non-Order cell go to the base, where the delegate then refuses the editor.
bool TSeqCompTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // F2 edits the order wherever the focus is on the row.
  if (trigger == EditKeyPressed && index.isValid() && index.column() != kOrderColumn &&
      TSeqForm::eventOf(itemFromIndex(index))) {
    const QModelIndex order = index.siblingAtColumn(kOrderColumn);
    // The current index is moved first. commitOpenEditor finds the editor through
    // indexWidget(currentIndex()) and would otherwise miss it.
    setCurrentIndex(order);
    return QTreeWidget::edit(order, trigger, event);
  }
  return QTreeWidget::edit(index, trigger, event);
}

// commitData pushes the editor text through TSeqCompRow::setData, which may call refuseOrder. The
// editor is then closed either way.
void TSeqCompTree::commitOpenEditor() {
  // Does nothing unless an editor is open.
  if (state() != EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// ---- the dialog ----------------------------------------------------------------------------

TSeqForm::TSeqForm(QWidget* parent) : QDialog(parent), message_(showEditMessage) {
  setWindowTitle(QStringLiteral("Event sequencing"));

  pages_ = new QTabWidget(this);

  auto* seqPage = new QWidget(pages_);
  auto* seqLabel = new QLabel(QStringLiteral("To change the default order of these events, just "
                                             "drag them into a different part of the tree"),
                              seqPage);
  seqLabel->setWordWrap(true);
  tvByOrder_ = new TSeqOrderTree(this, seqPage);
  auto* seqLayout = new QVBoxLayout(seqPage);
  seqLayout->addWidget(seqLabel);
  seqLayout->addWidget(tvByOrder_, 1);
  // Created once and owned by the tree. Rebuilds replace only its children. It has no drag or drop
  // flags, so it can be neither moved nor dropped on.
  seqRoot_ = new QTreeWidgetItem(QStringList{QStringLiteral("Sim")});
  seqRoot_->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  tvByOrder_->addTopLevelItem(seqRoot_);

  auto* compPage = new QWidget(pages_);
  auto* compLabel = new QLabel(
      QStringLiteral(
          "You can edit the order values by changing the numbers in the \"Order\" column. "
          "To Include any of these events in the simulation, check the box next to the event "
          "name."),
      compPage);
  compLabel->setWordWrap(true);
  tvByComp_ = new TSeqCompTree(compPage);
  auto* compLayout = new QVBoxLayout(compPage);
  compLayout->addWidget(compLabel);
  compLayout->addWidget(tvByComp_, 1);

  pages_->addTab(seqPage, QStringLiteral("Sequence"));
  pages_->addTab(compPage, QStringLiteral("Components"));

  buttons_ = new QDialogButtonBox(this);
  okButton_ = buttons_->addButton(QDialogButtonBox::Ok);
  okButton_->setText(QStringLiteral("OK"));
  okButton_->setDefault(true);
  cancelButton_ = buttons_->addButton(QDialogButtonBox::Cancel);
  cancelButton_->setText(QStringLiteral("Cancel"));
  // Hidden until the Components page is shown with a default list.
  applyButton_ =
      buttons_->addButton(QStringLiteral("Apply default orderings"), QDialogButtonBox::ResetRole);
  helpButton_ = buttons_->addButton(QDialogButtonBox::Help);
  helpButton_->setText(QStringLiteral("Help"));
  connect(buttons_, &QDialogButtonBox::accepted, this, &TSeqForm::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &TSeqForm::reject);
  connect(buttons_, &QDialogButtonBox::helpRequested, this,
          [] { showApplicationHelp(kHelpContext); });
  connect(applyButton_, &QPushButton::clicked, this, &TSeqForm::applyDefaults);
  applyButton_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttons_);

  // Connected after the tabs are added, so adding them does not run pageChanged.
  connect(pages_, &QTabWidget::currentChanged, this, &TSeqForm::pageChanged);
  resize(480, 460);
}

void TSeqForm::editSequence(const QString& title, TModelList& modelList,
                            const TModelImageMap* modPaths, const QList<QIcon>* images,
                            const TModelList* modelDefList) {
  applyButton_->hide();
  defList_ = modelDefList;
  // The Default column is shown only when a default list was passed.
  tvByComp_->setColumnHidden(kDefaultColumn, defList_ == nullptr);

  // An empty image list counts as none, so icons are a single tick wide.
  images_ = images && !images->isEmpty() ? images : nullptr;
  const int iconWidth = images_ ? 2 * kIconSize + 2 : kIconSize;
  // The Sequence tree's icon width must match the pixmaps eventIcon draws.
  tvByOrder_->setIconSize(QSize(iconWidth, kIconSize));
  tvByComp_->setIconSize(QSize(kIconSize, kIconSize));

  initList_ = &modelList;
  compNames_ = modPaths;
  saved_.clear();
  // Walks the records and events in the same order that done() uses to write the copy back.
  for (const auto& rec : modelList)
    for (const TModelEvent& ev : rec->eventList) saved_.emplace_back(ev.include, ev.order);

  {
    // Blocking the signal keeps pageChanged from running for this switch; the tree is built once
    // just below.
    const QSignalBlocker block(pages_);
    pages_->setCurrentIndex(pgSequence);
  }
  buildSequenceTree();
  setWindowTitle(title);
}

// The component key is looked up in the image map, and its string value is parsed as an index into
// images. A missing key or a value that is not a number gives index 0. An index outside the list
// gives a null icon, for example the value "3" with two images.
QIcon TSeqForm::imageFor(const std::string& key) const {
  if (!images_) return {};
  int index = 0;
  if (compNames_) {
    auto it = compNames_->find(key);
    if (it != compNames_->end()) index = qs(it->second).toInt();
  }
  return index >= 0 && index < images_->size() ? images_->at(index) : QIcon();
}

// The tick for an included event, then the component's icon.
QIcon TSeqForm::eventIcon(bool included, const QIcon& image) const {
  // Drawn on first use and then reused for every icon.
  static const QPixmap tick = tickPixmap();
  const int width = images_ ? 2 * kIconSize + 2 : kIconSize;
  QPixmap pm(width, kIconSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  if (included) p.drawPixmap(0, 0, tick);
  // The component's image goes right of the tick slot, after the 2-pixel gap, so the tick slot
  // stays empty for excluded events.
  if (images_ && !image.isNull()) image.paint(&p, QRect(kIconSize + 2, 0, kIconSize, kIconSize));
  // The painter is ended before the pixmap is turned into an icon, so all drawing is finished.
  p.end();
  return QIcon(pm);
}

// Rebuilds the order groups from the records. A group exists for each distinct order text and is
// created the first time an event with that order is met. Each node is labelled with its
// component's dotted path and the event name, and carries a tick when included.
void TSeqForm::buildSequenceTree() {
  // Updates are off during the rebuild to avoid a repaint for every inserted node.
  tvByOrder_->setUpdatesEnabled(false);
  // The old groups and nodes are deleted. Their pointers into the records are not kept.
  qDeleteAll(seqRoot_->takeChildren());
  seqRoot_->setIcon(0, compNames_ && images_ ? eventIcon(false, imageFor("system")) : QIcon());
  if (initList_) {
    for (const auto& rec : *initList_) {
      if (neverListed(*rec)) continue;
      QString prefix;
      // Walks up the parents, prepending each one. A record "Pump" under "Plant" gives
      // "Plant.Pump.", and its event "Start" is shown as "Plant.Pump.Start".
      for (const TModelInfo* a = rec->parent; a; a = a->parent)
        prefix.prepend(qs(a->Name) + QLatin1Char('.'));
      prefix += qs(rec->Name) + QLatin1Char('.');
      const QIcon image = imageFor(rec->Key());
      for (TModelEvent& ev : rec->eventList) {
        const QString groupText = QString::number(ev.order);
        QTreeWidgetItem* group = nullptr;
        // Groups are matched by their text, which is the order value in decimal.
        for (int i = 0; i < seqRoot_->childCount() && !group; ++i)
          if (seqRoot_->child(i)->text(0) == groupText) group = seqRoot_->child(i);
        if (!group) {
          group = new QTreeWidgetItem(seqRoot_, QStringList{groupText});
          // Groups accept drops but cannot be dragged. Event nodes below are the reverse.
          group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
        }
        auto* node = new TSeqNode(group, prefix + qs(ev.name), &ev);
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        node->setIcon(0, eventIcon(ev.include, image));
      }
    }
  }

  // Groups by their number, events within a group by name.
  QList<QTreeWidgetItem*> groups = seqRoot_->takeChildren();
  // Groups are compared numerically, so "9" comes before "10", which plain text order would
  // reverse.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                     return a->text(0).toLongLong() < b->text(0).toLongLong();
                   });
  // Events in a group are sorted case-insensitively by their full dotted label.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (QTreeWidgetItem* group : groups) {
    QList<QTreeWidgetItem*> events = group->takeChildren();
    std::stable_sort(events.begin(), events.end(),
                     [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                       return collator.compare(a->text(0), b->text(0)) < 0;
                     });
    group->addChildren(events);
  }
  seqRoot_->addChildren(groups);
  seqRoot_->setExpanded(true);
  for (QTreeWidgetItem* group : groups) group->setExpanded(true);

  tvByOrder_->setUpdatesEnabled(true);
  tvByOrder_->scrollToTop();
}

// clear() deletes every row along with its record pointers. The rows are then rebuilt from the
// records.
void TSeqForm::buildComponentTree() {
  tvByComp_->clear();
  auto* root = new TSeqCompRow(this, rkRoot, QStringLiteral("Sim"));
  root->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  tvByComp_->addTopLevelItem(root);
  root->setIcon(0, imageFor("system"));
  if (initList_ && !initList_->empty()) {
    // A single component is shown even when it has a parent.
    const TModelInfo* start = initList_->size() < 2 ? initList_->front()->parent : nullptr;
    addComponentRows(root, start);
  }
  root->setExpanded(true);
  applyButton_->setVisible(defList_ != nullptr);
}

// Depth first, each component is added with its event rows and then its own children, found by
// scanning the whole list for records whose parent is rec.
void TSeqForm::addComponentRows(QTreeWidgetItem* row, const TModelInfo* parent) {
  for (const auto& recPtr : *initList_) {
    TModelInfo* rec = recPtr.get();
    if (rec->parent != parent || neverListed(*rec)) continue;
    // The matching record in the default list, found by path and context. It is null when there is
    // no default list.
    const TModelInfo* def = defList_ ? lookupModel(*defList_, rec->Path, rec->Context) : nullptr;
    auto* comp = new TSeqCompRow(this, row, rkComponent, qs(rec->Name));
    comp->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    comp->info = rec;
    comp->setIcon(0, imageFor(rec->Key()));
    row->setExpanded(true);
    for (std::size_t k = 0; k < rec->eventList.size(); ++k) {
      TModelEvent& ev = rec->eventList[k];
      auto* evRow = new TSeqCompRow(this, comp, rkEvent, qs(ev.name));
      evRow->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                      Qt::ItemIsEditable);
      evRow->info = rec;
      evRow->event = &ev;
      // A default is taken only from the event at the same index with the same name, compared
      // case-insensitively. With events [Tick, Report] and defaults [Tick, Log], Tick gets its
      // default and Report keeps -1.
      if (def && k < def->eventList.size() &&
          qs(def->eventList[k].name).compare(qs(ev.name), Qt::CaseInsensitive) == 0)
        evRow->defOrder = def->eventList[k].order;
    }
    // Its events are what the page is for, so they are shown from the start.
    comp->setExpanded(true);
    addComponentRows(comp, rec);
  }
}

// The open editor is committed first, so typed order text reaches the record before either tree is
// rebuilt. Clearing the Components tree would otherwise drop it.
void TSeqForm::pageChanged(int index) {
  tvByComp_->commitOpenEditor();
  if (index == pgComponents) {
    buildComponentTree();
  } else {
    // The defaults are applied to the components page's rows, so the button lives there.
    applyButton_->hide();
    buildSequenceTree();
  }
}

// The target must be an order group (a child of seqRoot_), and the dragged item must be an event
// node of the Sequence tree.
bool TSeqForm::canDropOn(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const {
  return dragged && target && dragged != target && dragged->treeWidget() == tvByOrder_ &&
         eventOf(dragged) && target->parent() == seqRoot_;
}

// The check is repeated because dropOn is public.
void TSeqForm::dropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
  if (!canDropOn(dragged, target)) return;
  TWaitCursor busy(Qt::BusyCursor);
  QTreeWidgetItem* from = dragged->parent();
  // The node is taken from its old group before it is inserted, since an item can have only one
  // parent. An emptied group stays until the next rebuild.
  from->takeChild(from->indexOfChild(dragged));
  // Placed first in the group. The next rebuild sorts it by name.
  target->insertChild(0, dragged);
  target->setExpanded(true);
  // The group's text is the order. Dropping on group "20" sets order to 20.
  eventOf(dragged)->order = target->text(0).toInt();
  tvByOrder_->setCurrentItem(dragged);
}

// A default of 0 means the event is excluded: default 0 gives include false and order 0, while
// default 5 gives include true and order 5. Rows with no default (-1) are left alone.
void TSeqForm::applyDefaults() {
  for (QTreeWidgetItemIterator it(tvByComp_); *it; ++it) {
    // Items of other classes do not exist in this tree, but the cast skips them anyway.
    auto* row = dynamic_cast<TSeqCompRow*>(*it);
    if (!row || row->kind != rkEvent || !row->event || row->defOrder < 0) continue;
    row->event->include = row->defOrder != 0;
    row->event->order = row->defOrder;
    row->changed();
  }
}

// The type tag chooses the cast. Groups, roots and plain items give nullptr.
TModelEvent* TSeqForm::eventOf(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  if (item->type() == TSeqNode::kType) return static_cast<const TSeqNode*>(item)->event;
  if (item->type() == TSeqCompRow::kType) return static_cast<const TSeqCompRow*>(item)->event;
  return nullptr;
}

int TSeqForm::defaultOrderOf(const QTreeWidgetItem* item) {
  if (item && item->type() == TSeqCompRow::kType)
    return static_cast<const TSeqCompRow*>(item)->defOrder;
  return -1;
}

void TSeqForm::refuseOrder(const QString& text) {
  // Set so accept can see that the commit failed.
  refused_ = true;
  // If the hook is empty, the refusal is silent and only refused_ records it.
  if (message_)
    message_(tvByComp_, QGuiApplication::applicationDisplayName(),
             QStringLiteral("'%1' is not a valid integer value").arg(text));
}

void TSeqForm::accept() {
  // Cleared first so an earlier refusal does not block this OK.
  refused_ = false;
  tvByComp_->commitOpenEditor();
  if (refused_) return;  // the user sees why and can correct the order
  QDialog::accept();
}

void TSeqForm::done(int result) {
  // Cancel, Escape and closing the window all arrive here with a result other than Accepted, and
  // the copy from editSequence is written back in the same traversal order. The i bound stops at
  // the copy's end if the list gained events.
  if (result != QDialog::Accepted && initList_) {
    std::size_t i = 0;
    for (const auto& rec : *initList_)
      for (TModelEvent& ev : rec->eventList)
        if (i < saved_.size()) std::tie(ev.include, ev.order) = saved_[i++];
  }
  QDialog::done(result);
}

// A new dialog is made for each call and deletes itself once closed, so the pointer is not used
// after exec returns. The result is true only when OK closed it. images_ is lent to the dialog and
// outlives it, because exec blocks until it closes.
bool TQtSequenceEditor::editSequence(const std::string& title, TModelList& models,
                                     const TModelImageMap* modPaths, const TModelList* defaults) {
  auto* form = new TSeqForm(parent_);
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->editSequence(QString::fromStdString(title), models, modPaths, &images_, defaults);
  return form->exec() == QDialog::Accepted;
}

}  // namespace vdn
