/*
 * Shows two grids of path entries on tabs: the script's components, and extra local files when
 * there are any. init fills the grids and keeps entries whose show flag is false aside;
 * getPathList reads the rows back and appends those kept entries after them. Each flag cell keeps
 * its value as text in Qt::UserRole and shows it as a check mark. A click, or Space through the
 * event filter, toggles that value. Add and Remove act on the grid of the current tab, and
 * updateButtons keeps the row count label and the Remove button in step with that grid.
 */
#include "gui/widgets/pathdlg.h"

#include "core/widgets/helppages.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vdn {

namespace {

// Change, Copy and Submit hold flags; only cells in these columns react to clicks and Space.
bool isFlagColumn(int column) {
  return column == TfrmBatchPaths::colChange || column == TfrmBatchPaths::colCopy ||
         column == TfrmBatchPaths::colSubmit;
}

// Builds an empty grid with COLUMN_COUNT columns and applies the widths by index. The edit
// triggers matter only for cells that setTextCell marks editable, because flag cells never carry
// Qt::ItemIsEditable.
QTableWidget* makeGrid(const QStringList& headings, const QList<int>& widths) {
  auto* grid = new QTableWidget(0, TfrmBatchPaths::COLUMN_COUNT);
  grid->setHorizontalHeaderLabels(headings);
  grid->verticalHeader()->hide();
  grid->verticalHeader()->setDefaultSectionSize(18);
  grid->setShowGrid(true);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < widths.size(); ++c) grid->setColumnWidth(c, widths[c]);
  return grid;
}

// A flag reads true unless it is "0"; an empty cell reads false.
bool flagOf(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  const QString v = item ? item->data(Qt::UserRole).toString() : QString();
  return !v.isEmpty() && v != "0";
}

// The grid reads the UserRole text through flagOf and toggleFlag, and the check state only
// displays it. The cell cannot be edited, so the value changes only by replacing the item. True
// values arrive as "-1" from init and as "1" from a toggle, and both read as true.
void setFlagCell(QTableWidget* grid, int row, int column, const QString& value) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  item->setData(Qt::UserRole, value);
  item->setCheckState(value.isEmpty() || value == "0" ? Qt::Unchecked : Qt::Checked);
  grid->setItem(row, column, item);
}

// Replaces whatever item the cell held. editable decides whether a double click or a key press
// opens an editor.
void setTextCell(QTableWidget* grid, int row, int column, const QString& text, bool editable) {
  auto* item = new QTableWidgetItem(text);
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (editable) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  grid->setItem(row, column, item);
}

QString textOf(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text() : QString();
}

// Indexed by column. fillRow starts at colOriginal, so entry 0, for the number column, is never
// used.
const char* const kHints[] = {"",
                              "Original reference in the simulation",
                              "Change the path reference",
                              "Use this as the substitute path",
                              "Copy from the original directory into the Condor directory",
                              "Submit this in the Condor job"};

}  // namespace

TfrmBatchPaths::TfrmBatchPaths(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Simulation Component Paths");
  Label1 = new QLabel;
  lblInstruct = new QLabel;
  lblInstruct->setWordWrap(true);
  sgPaths = makeGrid({"", "Original path", "Change", "Substitute", "Copy", "Submit"},
                     {20, 300, 45, 150, 45, 45});
  sgExtraPaths =
      makeGrid({"", "Original", "Change", "File", "Copy", "Submit"}, {20, 300, 45, 300, 45, 45});
  PageControl1 = new QTabWidget;
  PageControl1->addTab(sgPaths, "Simulation components");
  PageControl1->setTabToolTip(0, "Components found in the simulation script");
  PageControl1->addTab(sgExtraPaths, "Additional local files");
  PageControl1->setTabToolTip(1, "Files found in the destination directory");

  btnAdd = new QPushButton("Add");
  btnAdd->setToolTip("Add a file");
  btnRemove = new QPushButton("Remove");
  btnRemove->setToolTip("Remove selected file");
  btnHelp = new QPushButton("Help");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->addButton(btnHelp, QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // FHelpContext holds the header's default until init chooses a value from copyFeature.
  connect(btnHelp, &QPushButton::clicked, this, [this] { showApplicationHelp(FHelpContext); });
  connect(btnAdd, &QPushButton::clicked, this, &TfrmBatchPaths::addRow);
  connect(btnRemove, &QPushButton::clicked, this, &TfrmBatchPaths::removeRow);
  // The count label and Remove button describe the grid on the current tab, so they are refreshed
  // whenever the tab changes.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { updateButtons(); });

  // Both grids get the same toggling. The filter lets Space toggle the current flag cell the way a
  // click does.
  for (QTableWidget* grid : {sgPaths, sgExtraPaths}) {
    grid->installEventFilter(this);
    connect(grid, &QTableWidget::cellClicked, this,
            [this, grid](int row, int column) { toggleFlag(grid, row, column); });
  }
  // Only on the component grid: double-clicking an original path copies it into the substitute
  // cell, which stays editable. An empty original leaves the substitute unchanged.
  connect(sgPaths, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column != colOriginal) return;
    const QString original = textOf(sgPaths, row, colOriginal);
    if (!original.isEmpty()) setTextCell(sgPaths, row, colSubstitute, original, true);
  });

  auto* top = new QHBoxLayout;
  top->addWidget(lblInstruct, 1);
  top->addWidget(Label1);
  auto* side = new QHBoxLayout;
  side->addWidget(btnAdd);
  side->addWidget(btnRemove);
  side->addStretch(1);
  side->addWidget(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(PageControl1, 1);
  layout->addLayout(side);
  resize(680, 360);
}

TfrmBatchPaths::~TfrmBatchPaths() = default;

void TfrmBatchPaths::setInstructions(const QString& text) { lblInstruct->setText(text); }

// True flags are stored as trueText and false flags as "0". The number column is 1-based. Tooltips
// and widening apply only to the component grid, and the substitute column only grows: the text
// width plus 8 px replaces the current width when it is larger.
void TfrmBatchPaths::fillRow(QTableWidget* grid, int row, const TPathSubst& e,
                             const char* trueText) {
  const auto flag = [&](bool b) { return QString(b ? trueText : "0"); };
  setTextCell(grid, row, colNumber, QString::number(row + 1), false);
  setTextCell(grid, row, colOriginal, QString::fromStdString(e.original), false);
  setFlagCell(grid, row, colChange, flag(e.doSubstitute));
  setTextCell(grid, row, colSubstitute, QString::fromStdString(e.substitute), true);
  setFlagCell(grid, row, colCopy, flag(e.doCopy));
  setFlagCell(grid, row, colSubmit, flag(e.doSubmit));
  if (grid == sgPaths) {
    for (int c = colOriginal; c < COLUMN_COUNT; ++c) grid->item(row, c)->setToolTip(kHints[c]);
    const int wide = fontMetrics().horizontalAdvance(QString::fromStdString(e.substitute)) + 8;
    if (wide > grid->columnWidth(colSubstitute)) grid->setColumnWidth(colSubstitute, wide);
  }
}

// Rebuilds the component grid from scratch. FCountShown counts only the rows shown. On the extra
// grid, once it has rows, the original, change and copy columns are hidden, leaving the number,
// file and, when enabled, submit columns. Submit is hidden whenever either copyFeature or
// submitFeature is off.
void TfrmBatchPaths::init(const TPathList& paths, const TPathList* extra, bool copyFeature,
                          bool addFeature, bool submitFeature) {
  FHiddenList.clear();
  FCountShown = 0;
  sgPaths->setRowCount(0);
  for (const TPathSubst& e : paths) {
    if (!e.show) {
      FHiddenList.push_back(e);
      continue;
    }
    const int row = sgPaths->rowCount();
    sgPaths->insertRow(row);
    fillRow(sgPaths, row, e, "-1");
    ++FCountShown;
  }
  FHelpContext = copyFeature ? 12800 : 13056;
  for (QTableWidget* grid : {sgPaths, sgExtraPaths}) {
    grid->setColumnHidden(colCopy, !copyFeature);
    grid->setColumnHidden(colSubmit, !copyFeature || !submitFeature);
  }
  btnAdd->setVisible(addFeature);
  btnRemove->setVisible(addFeature);
  sgExtraPaths->setRowCount(0);
  const bool extraPage = extra && !extra->empty();
  if (extraPage) {
    for (const TPathSubst& e : *extra) {
      const int row = sgExtraPaths->rowCount();
      sgExtraPaths->insertRow(row);
      fillRow(sgExtraPaths, row, e, "-1");
    }
    for (int c : {colOriginal, colChange, colCopy}) sgExtraPaths->setColumnHidden(c, true);
  }
  // Without local files the component grid shows without tabs.
  PageControl1->setTabVisible(1, extraPage);
  PageControl1->tabBar()->setVisible(extraPage);
  PageControl1->setCurrentIndex(0);
  updateButtons();
}

// Each row becomes an entry with show set to true. Cells emptied by removeRow read as empty text
// and false flags.
void TfrmBatchPaths::readRows(const QTableWidget* grid, TPathList& list) const {
  for (int row = 0; row < grid->rowCount(); ++row) {
    TPathSubst e;
    e.original = textOf(grid, row, colOriginal).toStdString();
    e.substitute = textOf(grid, row, colSubstitute).toStdString();
    e.doSubstitute = flagOf(grid, row, colChange);
    e.doCopy = flagOf(grid, row, colCopy);
    e.doSubmit = flagOf(grid, row, colSubmit);
    e.show = true;
    list.push_back(std::move(e));
  }
}

// The local-files rows are read only when their first row has an original path. A first row added
// with Add, or cleared by removeRow, therefore drops that whole page. Hidden entries come last,
// unchanged.
void TfrmBatchPaths::getPathList(TPathList& list) const {
  list.clear();
  readRows(sgPaths, list);
  if (sgExtraPaths->rowCount() > 0 && !textOf(sgExtraPaths, 0, colOriginal).isEmpty())
    readRows(sgExtraPaths, list);
  list.insert(list.end(), FHiddenList.begin(), FHiddenList.end());
}

// Any value other than "0" becomes "0". A missing item, as left by removeRow, also becomes "0", so
// its first click keeps it unchecked and the second click sets "1".
void TfrmBatchPaths::toggleFlag(QTableWidget* grid, int row, int column) {
  if (!isFlagColumn(column) || row < 0 || row >= grid->rowCount()) return;
  const QTableWidgetItem* item = grid->item(row, column);
  const QString v = item ? item->data(Qt::UserRole).toString() : QString();
  setFlagCell(grid, row, column, v == "0" ? "1" : "0");
}

// Tab 1 is the local-files page; any other index means the component grid.
QTableWidget* TfrmBatchPaths::activeGrid() const {
  return PageControl1->currentIndex() == 1 ? sgExtraPaths : sgPaths;
}

// A new row has no original path, Change and Copy off and Submit on. The current cell moves to its
// substitute so the user can type the path straight away.
void TfrmBatchPaths::addRow() {
  QTableWidget* grid = activeGrid();
  const int row = grid->rowCount();
  grid->insertRow(row);
  setTextCell(grid, row, colNumber, QString::number(row + 1), false);
  setTextCell(grid, row, colOriginal, QString(), false);
  setFlagCell(grid, row, colChange, "0");
  setTextCell(grid, row, colSubstitute, QString(), true);
  setFlagCell(grid, row, colCopy, "0");
  setFlagCell(grid, row, colSubmit, "1");
  grid->scrollToItem(grid->item(row, colSubstitute));
  grid->setCurrentCell(row, colSubstitute);
  updateButtons();
}

// Rows after the removed one are renumbered. With several rows and no current row, nothing is
// removed. With a single row, every cell but the number is cleared. The Remove button is disabled
// at one row, so that branch runs only when removeRow is called directly.
void TfrmBatchPaths::removeRow() {
  QTableWidget* grid = activeGrid();
  const int row = grid->currentRow();
  if (grid->rowCount() > 1 && row >= 0) {
    grid->removeRow(row);
    for (int r = row; r < grid->rowCount(); ++r)
      setTextCell(grid, r, colNumber, QString::number(r + 1), false);
  } else if (grid->rowCount() == 1) {
    // One empty data row stays.
    for (int c = colOriginal; c < COLUMN_COUNT; ++c) grid->setItem(0, c, nullptr);
  }
  updateButtons();
}

QString TfrmBatchPaths::countText() const { return Label1->text(); }

// The count includes a cleared row, because removeRow never removes the last one.
void TfrmBatchPaths::updateButtons() {
  QTableWidget* grid = activeGrid();
  btnRemove->setEnabled(grid->rowCount() > 1);
  Label1->setText(QString::number(grid->rowCount()) + " paths");
}

// Space on a flag cell is consumed after toggling, so it does not reach the grid. Every other key
// and event goes on to the base filter.
bool TfrmBatchPaths::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
    auto* grid = qobject_cast<QTableWidget*>(watched);
    if (grid && isFlagColumn(grid->currentColumn())) {
      toggleFlag(grid, grid->currentRow(), grid->currentColumn());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace vdn
