/*
 * Runs a two-page Qt dialog that edits a TCashbookEditorValues record held in FValues.
 * editCashbookValues parses init text into a record and passes it to setValues, which fills the
 * header controls and rebuilds both trees. After OK, getValues collects the remaining edits, and
 * the record is written back as text. Line items are written into the record on every keystroke.
 * The open constant or grid is written back only by storeValueEntry, which runs on selection
 * change, add and getValues. Tree positions match vector indexes, and the FChanging flag stops
 * writes while controls are being loaded.
 */
#include "cashbook_dlg.h"

#include "components/cashbook/cashbook_edit.h"
#include "core/osinterface.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/helppages.h"
#include "core/widgets/nativeparent.h"
#include "core/widgets/numedit.h"
#include "framework/dxlexports.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vdn {

namespace {

// An address inside the editor library, for its folder.
const int moduleMarker = 0;

// Passes the byte count, so embedded NUL characters are kept rather than ending the text.
QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }
std::string s(const QString& t) { return t.toUtf8().toStdString(); }

// Only whether the variable exists matters here; editCashbookValues separately reads its first
// character to answer the dialog.
bool autoAnswering() { return std::getenv("VDN_EDITOR_AUTO_ACCEPT") != nullptr; }

// The returned widget has no parent until a layout places it on a page, and that page then owns
// it.
TDoubleEdit* numberEdit(int decimals, double lo, double hi) {
  auto* e = new TDoubleEdit;
  e->setDecPlaces(decimals);
  e->setMinValue(lo);
  e->setMaxValue(hi);
  e->setMaximumWidth(90);
  return e;
}

// With the test variable set, the text goes to stdout and is flushed at once, so no modal box can
// block a scripted run.
void showMessage(QWidget* parent, const QString& text) {
  if (autoAnswering()) {
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
  } else {
    QMessageBox::information(parent, "Cashbook", text);
  }
}

}  // namespace

// The editor library holds no export family; its editor lists describe the cashbook component.
std::string libraryDescription() { return cashbookDescription(); }

TdlgCashbook::TdlgCashbook(QWidget* parent)
    : QDialog(parent), FValues(std::make_unique<TCashbookEditorValues>()) {
  setWindowTitle("Initialise Cashbook");
  auto* top = new QVBoxLayout(this);
  tabs = new QTabWidget;
  auto* itemsPage = new QWidget;
  auto* valuesPage = new QWidget;
  buildItemsPage(itemsPage);
  buildValuesPage(valuesPage);
  tabs->addTab(itemsPage, "Income && Expenditure");
  tabs->addTab(valuesPage, "Constants && Grids");
  top->addWidget(tabs);

  auto* buttons = new QDialogButtonBox;
  buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  QPushButton* help = buttons->addButton("&Help", QDialogButtonBox::HelpRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A HelpRole button does not close the dialog, so help can be shown while editing goes on.
  connect(help, &QPushButton::clicked, this, [this] { showHelp(); });
  top->addWidget(buttons);

  // Loads the default record so that both trees, groups and FEntry start consistent;
  // editCashbookValues then calls setValues again with the parsed record.
  setValues(*FValues);
  // The dialog resizes itself to fit whenever the line item, constant or grid groups are shown or
  // hidden.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

TdlgCashbook::~TdlgCashbook() = default;

// Matches the exact text, mnemonic included (e.g. "&Help"), and returns the first match or
// nullptr. The button captions on the two pages all differ, so each one can be found.
QPushButton* TdlgCashbook::button(const QString& text) const {
  for (QPushButton* b : findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void TdlgCashbook::buildItemsPage(QWidget* page) {
  auto* row = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  treeItems = new QTreeWidget;
  treeItems->setHeaderHidden(true);
  treeItems->setMinimumWidth(180);
  // These two roots are permanent; every reload and delete removes only their children, whose
  // positions index IncomeItems and ExpenseItems.
  incomeNode = new QTreeWidgetItem(treeItems, QStringList("Income"));
  expenseNode = new QTreeWidgetItem(treeItems, QStringList("Expenses"));
  left->addWidget(treeItems);
  auto* addIncome = new QPushButton("Add Income Item");
  auto* addExpense = new QPushButton("Add Expense Item");
  auto* del = new QPushButton("Delete Item");
  auto* delAll = new QPushButton("Delete All Items");
  for (QPushButton* b : {addIncome, addExpense, del, delAll}) left->addWidget(b);
  row->addLayout(left);

  auto* right = new QVBoxLayout;
  auto* basics = new QGroupBox("Basic settings");
  auto* form = new QFormLayout(basics);
  edtCurrency = new QLineEdit;
  edtCurrency->setMaximumWidth(90);
  form->addRow("Currency", edtCurrency);
  edtResetDOY = new TDateEdit;
  edtResetDOY->setDateType(dtDM);
  edtResetDOY->setMin("1 Jan");
  edtResetDOY->setMax("31 Dec");
  edtResetDOY->setMaximumWidth(90);
  form->addRow("Start of accounting year", edtResetDOY);
  edtPeriod = new TIntEdit;
  edtPeriod->setMax(9999);
  edtPeriod->setMin(1);
  edtPeriod->setMaximumWidth(60);
  auto* periodRow = new QHBoxLayout;
  periodRow->addWidget(edtPeriod);
  periodRow->addWidget(new QLabel("months"));
  periodRow->addStretch();
  form->addRow("Accounting period", periodRow);
  // An overdraft is a real opening balance: the lower bound mirrors the upper one.
  edtInitCash = numberEdit(2, -100000000, 100000000);
  edtInitCash->setMaximumWidth(120);
  form->addRow("Initial balance", edtInitCash);
  // The stored range is a fraction from 0 to 1; the scale of 100 and the "% p.a." label present it
  // as a percentage.
  edtDiscount = numberEdit(2, 0, 1);
  edtDiscount->setScale(100);
  edtDiscount->setMaxLength(6);
  edtDiscount->setMaximumWidth(60);
  auto* discountRow = new QHBoxLayout;
  discountRow->addWidget(edtDiscount);
  discountRow->addWidget(new QLabel("% p.a."));
  discountRow->addStretch();
  form->addRow("Discount rate", discountRow);
  right->addWidget(basics);

  grpLineItem = new QGroupBox("Line Item");
  auto* itemForm = new QFormLayout(grpLineItem);
  edtShortName = new QLineEdit;
  edtLongName = new QLineEdit;
  edtUnits = new QLineEdit;
  edtPrice = new QLineEdit;
  edtPrice->setMinimumWidth(260);
  itemForm->addRow("Short name", edtShortName);
  itemForm->addRow("Full name", edtLongName);
  itemForm->addRow("Units", edtUnits);
  auto* params = new QHBoxLayout;
  for (auto& e : edtParams) {
    e = new QLineEdit;
    e->setMaximumWidth(70);
    params->addWidget(e);
  }
  itemForm->addRow("Parameters", params);
  itemForm->addRow("Price function", edtPrice);
  right->addWidget(grpLineItem);
  right->addStretch();
  row->addLayout(right);

  // The current item may be null or one of the roots; itemSelected sorts these cases out.
  connect(treeItems, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { itemSelected(current); });
  // Each keystroke rewrites the whole selected line item; storeLineItem ignores these signals
  // while showLineItem holds FChanging.
  for (QLineEdit* e : {edtShortName, edtLongName, edtUnits, edtPrice})
    connect(e, &QLineEdit::textChanged, this, [this] { storeLineItem(); });
  for (QLineEdit* e : edtParams)
    connect(e, &QLineEdit::textChanged, this, [this] { storeLineItem(); });
  connect(addIncome, &QPushButton::clicked, this, [this] { addIncomeItem(); });
  connect(addExpense, &QPushButton::clicked, this, [this] { addExpenseItem(); });
  connect(del, &QPushButton::clicked, this, [this] { deleteItem(); });
  connect(delAll, &QPushButton::clicked, this, [this] { deleteAllItems(); });
}

void TdlgCashbook::buildValuesPage(QWidget* page) {
  auto* row = new QHBoxLayout(page);
  auto* left = new QVBoxLayout;
  treeValues = new QTreeWidget;
  treeValues->setHeaderHidden(true);
  // The list is flat: constants first, then grids, and its top-level index is FEntry.
  treeValues->setRootIsDecorated(false);
  treeValues->setMinimumWidth(160);
  left->addWidget(treeValues);
  auto* addConst = new QPushButton("Add Constant");
  auto* addGrid = new QPushButton("Add Price Grid");
  auto* del = new QPushButton("Delete");
  auto* delAll = new QPushButton("Delete All");
  for (QPushButton* b : {addConst, addGrid, del, delAll}) left->addWidget(b);
  row->addLayout(left);

  auto* right = new QVBoxLayout;
  grpConstant = new QGroupBox("Constant");
  auto* cform = new QFormLayout(grpConstant);
  edtConstName = new QLineEdit;
  edtConstValue = numberEdit(4, -9999999, 9999999);
  cform->addRow("Name", edtConstName);
  cform->addRow("Value", edtConstValue);
  right->addWidget(grpConstant);

  grpGrid = new QGroupBox("Price grid");
  auto* gv = new QVBoxLayout(grpGrid);
  auto* nameRow = new QHBoxLayout;
  edtGridName = new QLineEdit;
  nameRow->addWidget(new QLabel("Grid name"));
  nameRow->addWidget(edtGridName);
  udCols = new QSpinBox;
  // A grid has at least 2 columns and 1 row; showGrid clamps record sizes to these same bounds.
  udCols->setRange(2, MAX_GRID_COLS);
  lblCols = new QLabel;
  udRows = new QSpinBox;
  udRows->setRange(1, MAX_GRID_ROWS);
  lblRows = new QLabel;
  nameRow->addSpacing(12);
  nameRow->addWidget(lblCols);
  nameRow->addWidget(udCols);
  nameRow->addWidget(lblRows);
  nameRow->addWidget(udRows);
  nameRow->addStretch();
  gv->addLayout(nameRow);
  auto* cells = new QGridLayout;
  cells->setHorizontalSpacing(4);
  // Each limit stands by the row or column it closes: values up to it fall there.
  cells->addWidget(new QLabel("Limits"), 0, 0);
  // Column limits along the top between the value columns, row limits down the side.
  for (int c = 0; c < MAX_GRID_COLS - 1; ++c) {
    // One limit fewer than there are columns: with 8 columns, 7 column limits.
    edtColLimits[static_cast<std::size_t>(c)] = numberEdit(2, -9999999, 9999999);
    edtColLimits[static_cast<std::size_t>(c)]->setMaximumWidth(70);
    cells->addWidget(edtColLimits[static_cast<std::size_t>(c)], 0, c + 1);
  }
  for (int r = 0; r < MAX_GRID_ROWS - 1; ++r) {
    edtRowLimits[static_cast<std::size_t>(r)] = numberEdit(2, -9999999, 9999999);
    edtRowLimits[static_cast<std::size_t>(r)]->setMaximumWidth(70);
    cells->addWidget(edtRowLimits[static_cast<std::size_t>(r)], r + 1, 0);
  }
  for (int r = 0; r < MAX_GRID_ROWS; ++r)
    for (int c = 0; c < MAX_GRID_COLS; ++c) {
      auto* e = numberEdit(2, -9999999, 9999999);
      e->setMaximumWidth(70);
      // Row-major, the same formula as gridValueEdit: row 2, column 3 is index 2*8+3 = 19.
      edtValues[static_cast<std::size_t>(r * MAX_GRID_COLS + c)] = e;
      // The offset of one leaves row 0 for the column limits and column 0 for the row limits.
      cells->addWidget(e, r + 1, c + 1);
    }
  gv->addLayout(cells);
  right->addWidget(grpGrid);
  right->addStretch();
  row->addLayout(right);
  // Neither group shows until valueSelected picks an entry.
  grpConstant->hide();
  grpGrid->hide();

  connect(treeValues, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            valueSelected(current, previous);
          });
  // textEdited fires only on user typing, so setText in showConstant and showGrid does not rename
  // the node; the record takes the name only when the entry is stored.
  connect(edtConstName, &QLineEdit::textEdited, this, [this](const QString& t) { nameEdited(t); });
  connect(edtGridName, &QLineEdit::textEdited, this, [this](const QString& t) { nameEdited(t); });
  // The FChanging check stops a loop when setGridSize or showGrid set the spinners themselves.
  for (QSpinBox* ud : {udRows, udCols})
    connect(ud, &QSpinBox::valueChanged, this, [this] {
      if (!FChanging) setGridSize(udRows->value(), udCols->value());
    });
  connect(addConst, &QPushButton::clicked, this, [this] { addConstant(); });
  connect(addGrid, &QPushButton::clicked, this, [this] { addPriceGrid(); });
  connect(del, &QPushButton::clicked, this, [this] { deleteValue(); });
  connect(delAll, &QPushButton::clicked, this, [this] { deleteAllValues(); });
}

// ---------------------------------------------------------------------------------------------
// The record in and out

void TdlgCashbook::setValues(const TCashbookEditorValues& values) {
  *FValues = values;
  FChanging = true;
  edtCurrency->setText(q(values.sCurrency));
  // Only day and month are kept, which matches the day-month type set on this edit.
  edtResetDOY->setCurrDate(packDate(values.iResetDay, values.iResetMonth, 0));
  edtPeriod->setValue(values.iPeriodMonths);
  edtInitCash->setValue(values.fInitBalance);
  edtDiscount->setValue(values.fDiscountRate);
  FChanging = false;

  // Cleared first so that no store during the reload writes into the old index.
  FItemIndex = -1;
  {
    // With signals blocked, removing children and clearing the selection cannot call itemSelected
    // on nodes being deleted.
    const QSignalBlocker block(treeItems);
    qDeleteAll(incomeNode->takeChildren());
    qDeleteAll(expenseNode->takeChildren());
    for (const auto& it : values.IncomeItems)
      new QTreeWidgetItem(incomeNode, QStringList(q(it.sName)));
    for (const auto& it : values.ExpenseItems)
      new QTreeWidgetItem(expenseNode, QStringList(q(it.sName)));
    treeItems->expandAll();
    treeItems->setCurrentItem(nullptr);
  }
  // Outside the block, this selection fires itemSelected and shows the first item. With no items
  // at all, the direct call hides the group.
  if (incomeNode->childCount() > 0)
    treeItems->setCurrentItem(incomeNode->child(0));
  else if (expenseNode->childCount() > 0)
    treeItems->setCurrentItem(expenseNode->child(0));
  else
    itemSelected(nullptr);

  // Reset before the rebuild, so valueSelected below stores nothing from the previous record's
  // controls.
  FEntry = -1;
  rebuildValueTree();
  // Blocked so that valueSelected runs once, explicitly, below.
  if (treeValues->topLevelItemCount() > 0) {
    const QSignalBlocker block(treeValues);
    treeValues->setCurrentItem(treeValues->topLevelItem(0));
  }
  // With an empty tree, the current item is null and both groups are hidden.
  valueSelected(treeValues->currentItem(), nullptr);
  tabs->setCurrentIndex(0);
}

// Line items are already in the record. This pulls the header fields and the open constant or grid
// into FValues and returns a copy of it.
TCashbookEditorValues TdlgCashbook::getValues() {
  TCashbookEditorValues& v = *FValues;
  v.sCurrency = s(edtCurrency->text());
  QString why;
  edtResetDOY->IsValid(why);
  v.iResetDay = edtResetDOY->Day();
  v.iResetMonth = edtResetDOY->Month();
  v.iPeriodMonths = edtPeriod->Value();
  v.fInitBalance = edtInitCash->Value();
  v.fDiscountRate = edtDiscount->Value();
  // The open constant or grid reaches the record only here or when the selection changes.
  storeValueEntry(FEntry);
  return v;
}

// ---------------------------------------------------------------------------------------------
// Line items

void TdlgCashbook::itemSelected(QTreeWidgetItem* node) {
  // A null node or a root (whose parent is null) is not a line item, so the group is hidden and
  // nothing is being edited.
  QTreeWidgetItem* parent = node ? node->parent() : nullptr;
  if (parent != incomeNode && parent != expenseNode) {
    FItemIndex = -1;
    grpLineItem->hide();
    return;
  }
  FItemIncome = parent == incomeNode;
  // The child position equals the vector index, because addItem, deleteItem and setValues keep the
  // two aligned.
  FItemIndex = parent->indexOfChild(node);
  showLineItem();
}

void TdlgCashbook::showLineItem() {
  const auto& list = FItemIncome ? FValues->IncomeItems : FValues->ExpenseItems;
  // An index outside the list leaves the group as it was.
  if (FItemIndex < 0 || FItemIndex >= static_cast<int>(list.size())) return;
  const TLineItemValues& item = list[static_cast<std::size_t>(FItemIndex)];
  FChanging = true;
  edtShortName->setText(q(item.sName));
  edtLongName->setText(q(item.sLongName));
  edtUnits->setText(q(item.sUnits));
  for (int i = 0; i < PARAM_EDITS; ++i)
    edtParams[static_cast<std::size_t>(i)]->setText(
        i < static_cast<int>(item.sParams.size()) ? q(item.sParams[static_cast<std::size_t>(i)])
                                                  : QString());
  edtPrice->setText(q(item.sPriceFunc));
  // Parameters beyond the four edits are held here: with six, the edits show the first four, and
  // storeLineItem appends the last two back after them.
  FExtraParams.clear();
  for (std::size_t i = PARAM_EDITS; i < item.sParams.size(); ++i)
    FExtraParams.push_back(item.sParams[i]);
  FChanging = false;
  grpLineItem->show();
}

void TdlgCashbook::storeLineItem() {
  // Skips writes while showLineItem is loading, and skips them when no item is selected.
  if (FChanging || FItemIndex < 0) return;
  auto& list = FItemIncome ? FValues->IncomeItems : FValues->ExpenseItems;
  if (FItemIndex >= static_cast<int>(list.size())) return;
  TLineItemValues& item = list[static_cast<std::size_t>(FItemIndex)];
  item.sName = s(edtShortName->text());
  item.sLongName = s(edtLongName->text());
  item.sUnits = s(edtUnits->text());
  item.sParams.clear();
  // Empty edits are left out, so later ones move up: "a", "", "c" is stored as "a", "c", and the
  // next load shows "c" in the second edit.
  for (QLineEdit* e : edtParams)
    if (!e->text().isEmpty()) item.sParams.push_back(s(e->text()));
  item.sParams.insert(item.sParams.end(), FExtraParams.begin(), FExtraParams.end());
  item.sPriceFunc = s(edtPrice->text());
  // The tree text follows the short name as it is typed.
  if (QTreeWidgetItem* root = FItemIncome ? incomeNode : expenseNode)
    if (QTreeWidgetItem* node = root->child(FItemIndex)) node->setText(0, q(item.sName));
}

void TdlgCashbook::addItem(bool income) {
  auto& list = income ? FValues->IncomeItems : FValues->ExpenseItems;
  // Each list is capped at MAX_ENTRIES items in the dialog.
  if (static_cast<int>(list.size()) >= MAX_ENTRIES) return;
  TLineItemValues item;
  // The name is built from the list size: with two income items, the new one is "income3".
  item.sName = (income ? "income" : "expense") + std::to_string(list.size() + 1);
  item.sPriceFunc = "1.0";
  list.push_back(item);
  auto* node = new QTreeWidgetItem(income ? incomeNode : expenseNode, QStringList(q(item.sName)));
  (income ? incomeNode : expenseNode)->setExpanded(true);
  // Selecting the node fires itemSelected, which loads the new item into the edits.
  treeItems->setCurrentItem(node);
}

void TdlgCashbook::addIncomeItem() { addItem(true); }
void TdlgCashbook::addExpenseItem() { addItem(false); }

void TdlgCashbook::deleteItem() {
  QTreeWidgetItem* node = treeItems->currentItem();
  QTreeWidgetItem* root = node ? node->parent() : nullptr;
  // Nothing happens when no item is selected or a root is selected.
  if (root != incomeNode && root != expenseNode) return;
  const bool income = root == incomeNode;
  auto& list = income ? FValues->IncomeItems : FValues->ExpenseItems;
  const int idx = root->indexOfChild(node);
  if (idx < 0 || idx >= static_cast<int>(list.size())) return;
  list.erase(list.begin() + idx);
  // Cleared before removal, so no store can write into the index the later items shift down into.
  FItemIndex = -1;
  {
    // Blocked so that removing the node cannot select a neighbour while the old index is still in
    // use.
    const QSignalBlocker block(treeItems);
    delete root->takeChild(idx);
    treeItems->setCurrentItem(nullptr);
  }
  // Selects the item that moved into the freed slot. Deleting the second of three selects the
  // former third; deleting the last one hides the group.
  if (idx < root->childCount())
    treeItems->setCurrentItem(root->child(idx));
  else
    itemSelected(nullptr);
}

void TdlgCashbook::deleteAllItems() {
  FValues->IncomeItems.clear();
  FValues->ExpenseItems.clear();
  FItemIndex = -1;
  {
    const QSignalBlocker block(treeItems);
    qDeleteAll(incomeNode->takeChildren());
    qDeleteAll(expenseNode->takeChildren());
    treeItems->setCurrentItem(nullptr);
  }
  itemSelected(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Constants and grids

void TdlgCashbook::rebuildValueTree() {
  // Blocked so that clearing cannot fire valueSelected, which would store controls into an entry
  // that no longer matches. The order, constants then grids, defines FEntry.
  const QSignalBlocker block(treeValues);
  treeValues->clear();
  const QIcon constIcon = style()->standardIcon(QStyle::SP_FileIcon);
  const QIcon gridIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  for (const auto& c : FValues->Constants)
    (new QTreeWidgetItem(treeValues, QStringList(q(c.sName))))->setIcon(0, constIcon);
  for (const auto& g : FValues->Grids)
    (new QTreeWidgetItem(treeValues, QStringList(q(g.sName))))->setIcon(0, gridIcon);
}

// The top-level index is the entry number, and a null node gives -1.
int TdlgCashbook::entryOf(QTreeWidgetItem* node) const {
  return node ? treeValues->indexOfTopLevelItem(node) : -1;
}

void TdlgCashbook::valueSelected(QTreeWidgetItem* current, QTreeWidgetItem*) {
  // FEntry still names the entry being left, so its controls are saved before the switch; the
  // previous node argument is not used.
  storeValueEntry(FEntry);
  FEntry = entryOf(current);
  const int nConst = static_cast<int>(FValues->Constants.size());
  // With 2 constants and 1 grid, entry 1 shows the constant group and entry 2 shows grid 0. Entry
  // -1 hides both groups.
  grpConstant->setVisible(FEntry >= 0 && FEntry < nConst);
  grpGrid->setVisible(FEntry >= nConst);
  if (FEntry < 0) return;
  if (FEntry < nConst)
    showConstant(FEntry);
  else
    showGrid(FEntry - nConst);
}

void TdlgCashbook::storeValueEntry(int entry) {
  const int nConst = static_cast<int>(FValues->Constants.size());
  // Grid indexes are checked against the grid count, and a negative entry stores nothing.
  if (entry < 0) return;
  if (entry < nConst) {
    TConstantValues& c = FValues->Constants[static_cast<std::size_t>(entry)];
    c.sName = s(edtConstName->text());
    c.fValue = edtConstValue->Value();
  } else if (entry - nConst < static_cast<int>(FValues->Grids.size())) {
    storeGrid(entry - nConst);
  }
}

void TdlgCashbook::showConstant(int idx) {
  const TConstantValues& c = FValues->Constants[static_cast<std::size_t>(idx)];
  FChanging = true;
  edtConstName->setText(q(c.sName));
  edtConstValue->setValue(c.fValue);
  FChanging = false;
}

void TdlgCashbook::showGrid(int idx) {
  const TPriceGridValues& g = FValues->Grids[static_cast<std::size_t>(idx)];
  // Record sizes are clamped to what the dialog can show: 9 columns appear as 8, and 1 column as
  // 2. FShownRows and FShownCols let storeGrid tell whether the user resized the grid.
  const int rows = std::clamp(g.iNoRows(), 1, MAX_GRID_ROWS);
  const int cols = std::clamp(g.iNoCols(), 2, MAX_GRID_COLS);
  FShownRows = rows;
  FShownCols = cols;
  // Keeps the spinner lambda from calling setGridSize again while it runs below.
  FChanging = true;
  edtGridName->setText(q(g.sName));
  setGridSize(rows, cols);
  // Indexes past the end read as 0.
  auto at = [](const std::vector<double>& v, int i) {
    return i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
  };
  for (int r = 0; r < MAX_GRID_ROWS - 1; ++r)
    edtRowLimits[static_cast<std::size_t>(r)]->setValue(r < rows - 1 ? at(g.fRowLimits, r) : 0.0);
  for (int c = 0; c < MAX_GRID_COLS - 1; ++c)
    edtColLimits[static_cast<std::size_t>(c)]->setValue(c < cols - 1 ? at(g.fColLimits, c) : 0.0);
  for (int r = 0; r < MAX_GRID_ROWS; ++r)
    for (int c = 0; c < MAX_GRID_COLS; ++c) {
      // The rows shown can exceed the record's rows when 0 is clamped up to 1; this check keeps
      // fGridValues from being read past its last row.
      const bool shown = r < rows && c < cols && r < g.iNoRows();
      gridValueEdit(r, c)->setValue(shown ? at(g.fGridValues[static_cast<std::size_t>(r)], c)
                                          : 0.0);
    }
  FChanging = false;
}

void TdlgCashbook::setGridSize(int rows, int cols) {
  // The caller's flag is restored, so showGrid stays guarded while spinner-driven calls run
  // unguarded.
  const bool was = FChanging;
  FChanging = true;
  udRows->setValue(rows);
  udCols->setValue(cols);
  FChanging = was;
  lblCols->setText(QString::number(cols) + " columns x");
  lblRows->setText(QString::number(rows) + " rows");
  // There is one limit fewer than rows: 3 rows show 2 row limits.
  for (int r = 0; r < MAX_GRID_ROWS - 1; ++r)
    edtRowLimits[static_cast<std::size_t>(r)]->setVisible(r < rows - 1);
  for (int c = 0; c < MAX_GRID_COLS - 1; ++c)
    edtColLimits[static_cast<std::size_t>(c)]->setVisible(c < cols - 1);
  for (int r = 0; r < MAX_GRID_ROWS; ++r)
    for (int c = 0; c < MAX_GRID_COLS; ++c) gridValueEdit(r, c)->setVisible(r < rows && c < cols);
}

void TdlgCashbook::storeGrid(int idx) {
  TPriceGridValues& g = FValues->Grids[static_cast<std::size_t>(idx)];
  const int rows = udRows->value();
  const int cols = udCols->value();
  // The value follows the text as it is typed; an untouched edit keeps its exact number.
  auto number = [](TDoubleEdit* e) { return e->Value(); };
  g.sName = s(edtGridName->text());
  // If the spinners still match the size shown, the record is updated in place. Otherwise it is
  // rebuilt at the spinner size.
  const bool sizeKept =
      rows == FShownRows && cols == FShownCols && g.iNoRows() > 0 && g.iNoCols() > 0;
  if (sizeKept) {
    // The parts the dialog cannot show stay as they were; a grid keeps its own size.
    const int r0 = std::min(rows, g.iNoRows());
    // For example, a record with 10 columns shown as 8 gets only its first 8 columns overwritten;
    // columns 9 and 10 are kept.
    for (int r = 0; r < r0; ++r) {
      auto& row = g.fGridValues[static_cast<std::size_t>(r)];
      for (int c = 0; c < std::min(cols, static_cast<int>(row.size())); ++c)
        row[static_cast<std::size_t>(c)] = number(gridValueEdit(r, c));
    }
    for (int r = 0;
         r < std::min(rows, g.iNoRows()) - 1 && r < static_cast<int>(g.fRowLimits.size()); ++r)
      g.fRowLimits[static_cast<std::size_t>(r)] = number(edtRowLimits[static_cast<std::size_t>(r)]);
    for (int c = 0;
         c < std::min(cols, g.iNoCols()) - 1 && c < static_cast<int>(g.fColLimits.size()); ++c)
      g.fColLimits[static_cast<std::size_t>(c)] = number(edtColLimits[static_cast<std::size_t>(c)]);
    return;
  }
  // After a resize, the grid is rebuilt entirely from the visible edits at the new size.
  g.fRowLimits.clear();
  g.fColLimits.clear();
  g.fGridValues.assign(static_cast<std::size_t>(rows),
                       std::vector<double>(static_cast<std::size_t>(cols), 0.0));
  for (int r = 0; r < rows - 1; ++r)
    g.fRowLimits.push_back(number(edtRowLimits[static_cast<std::size_t>(r)]));
  for (int c = 0; c < cols - 1; ++c)
    g.fColLimits.push_back(number(edtColLimits[static_cast<std::size_t>(c)]));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      g.fGridValues[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
          number(gridValueEdit(r, c));
  // The stored size now matches the spinners, so the next store takes the in-place path.
  FShownRows = rows;
  FShownCols = cols;
}

void TdlgCashbook::nameEdited(const QString& text) {
  // Only the tree text changes; the record takes the name when storeValueEntry runs.
  if (QTreeWidgetItem* node = treeValues->currentItem()) node->setText(0, text);
}

// Returns the lowest free number, checked without regard to case against the tree texts: with
// "const1" and "Const2" present, it gives "const3". The tree already reflects names as typed.
QString TdlgCashbook::newValueName(const QString& stem) const {
  for (int n = 1;; ++n) {
    const QString name = stem + QString::number(n);
    bool used = false;
    for (int i = 0; i < treeValues->topLevelItemCount() && !used; ++i)
      used = treeValues->topLevelItem(i)->text(0).toLower() == name.toLower();
    if (!used) return name;
  }
}

void TdlgCashbook::addConstant() {
  if (static_cast<int>(FValues->Constants.size()) >= MAX_ENTRIES) return;
  // The open entry is saved before FEntry is cleared, so the valueSelected call below stores
  // nothing.
  storeValueEntry(FEntry);
  FEntry = -1;
  const QString name = newValueName("const");
  FValues->Constants.push_back({s(name), 0.0});
  rebuildValueTree();
  const QSignalBlocker block(treeValues);
  // Constants come before grids, so the new constant sits at Constants.size()-1 even when grids
  // follow it.
  treeValues->setCurrentItem(
      treeValues->topLevelItem(static_cast<int>(FValues->Constants.size()) - 1));
  valueSelected(treeValues->currentItem(), nullptr);
}

void TdlgCashbook::addPriceGrid() {
  if (static_cast<int>(FValues->Grids.size()) >= MAX_ENTRIES) return;
  storeValueEntry(FEntry);
  FEntry = -1;
  TPriceGridValues g;
  g.sName = s(newValueName("grid"));
  // A new grid is 1 row by 2 columns: one column limit, no row limits, two zero values.
  g.fColLimits = {0.0};
  g.fGridValues = {{0.0, 0.0}};
  FValues->Grids.push_back(g);
  rebuildValueTree();
  const QSignalBlocker block(treeValues);
  // Grids come last, so the new grid is the last top-level item.
  treeValues->setCurrentItem(treeValues->topLevelItem(treeValues->topLevelItemCount() - 1));
  valueSelected(treeValues->currentItem(), nullptr);
}

void TdlgCashbook::deleteValue() {
  const int entry = entryOf(treeValues->currentItem());
  if (entry < 0) return;
  const int nConst = static_cast<int>(FValues->Constants.size());
  if (entry < nConst)
    FValues->Constants.erase(FValues->Constants.begin() + entry);
  else
    FValues->Grids.erase(FValues->Grids.begin() + (entry - nConst));
  // The deleted entry is not stored, and clearing FEntry keeps valueSelected from writing into the
  // entry that has shifted into its place.
  FEntry = -1;
  rebuildValueTree();
  const QSignalBlocker block(treeValues);
  const int count = treeValues->topLevelItemCount();
  // Selects the entry before the deleted one, or the new first entry when entry 0 was deleted.
  treeValues->setCurrentItem(count == 0 ? nullptr
                                        : treeValues->topLevelItem(entry > 0 ? entry - 1 : 0));
  valueSelected(treeValues->currentItem(), nullptr);
}

void TdlgCashbook::deleteAllValues() {
  FValues->Constants.clear();
  FValues->Grids.clear();
  FEntry = -1;
  rebuildValueTree();
  // A null selection hides both groups.
  valueSelected(nullptr, nullptr);
}

void TdlgCashbook::message(const QString& text) { showMessage(this, text); }

void TdlgCashbook::showHelp() {
  // The address of moduleMarker locates the folder of the library that holds this code; the help
  // file is expected beside it.
  const QString helpFile = q(TOSInterface::getAppDir(&moduleMarker)) + "/cashbook.chm";
  const QString page = helpPagePath(helpFile, 0);
  // A missing page is reported in a message instead of being opened.
  if (!QFileInfo(page).isFile()) {
    message("Cannot find " + page);
    return;
  }
  showHelpTopic(helpFile, 0);
}

bool editCashbookValues(std::string& text, void* nativeParent) {
  TCashbookEditorValues values;
  try {
    // A parse error is shown and false is returned, leaving text unchanged.
    readCashbookInitData(text, values);
  } catch (const std::exception& e) {
    showMessage(nullptr, q(e.what()));
    return false;
  }
  TdlgCashbook dlg;
  TNativeParent parent(dlg, nativeParent);
  dlg.setValues(values);
  // For tests: "1" accepts and "0" cancels at once, without a modal loop.
  const char* autoAnswer = std::getenv("VDN_EDITOR_AUTO_ACCEPT");
  bool accepted;
  // Any other value runs the modal loop, while showMessage still prints instead of showing boxes.
  if (autoAnswer && (*autoAnswer == '0' || *autoAnswer == '1'))
    accepted = *autoAnswer == '1';
  else
    accepted = dlg.exec() == QDialog::Accepted;
  if (!accepted) return false;
  // Text is replaced only on acceptance, with the record that getValues has just completed.
  text = writeCashbookInitData(dlg.getValues());
  return true;
}

}  // namespace vdn
