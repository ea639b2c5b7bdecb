// The "Initialise Cashbook" dialog: basic settings and line items on one page, constants and
// price grids on the other. It edits a working copy of the init values record; the caller
// reads it back after OK.
#pragma once

#include <QDialog>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vdn {

struct TCashbookEditorValues;
class TDateEdit;
class TDoubleEdit;
class TIntEdit;

class TdlgCashbook : public QDialog {
  Q_OBJECT
 public:
  // Bounds of the dialog, not of the component.
  static constexpr int MAX_ENTRIES = 100;
  static constexpr int PARAM_EDITS = 4;
  static constexpr int MAX_GRID_ROWS = 6;
  static constexpr int MAX_GRID_COLS = 8;

  explicit TdlgCashbook(QWidget* parent = nullptr);
  ~TdlgCashbook() override;

  void setValues(const TCashbookEditorValues& values);
  TCashbookEditorValues getValues();

  // The controls, for tests and the screenshot tool.
  QTabWidget* pages() const { return tabs; }
  QTreeWidget* itemTree() const { return treeItems; }
  QTreeWidget* valueTree() const { return treeValues; }
  QTreeWidgetItem* incomeRoot() const { return incomeNode; }
  QTreeWidgetItem* expenseRoot() const { return expenseNode; }
  QGroupBox* lineItemGroup() const { return grpLineItem; }
  QLineEdit* shortNameEdit() const { return edtShortName; }
  QLineEdit* longNameEdit() const { return edtLongName; }
  QLineEdit* unitsEdit() const { return edtUnits; }
  QLineEdit* paramEdit(int i) const { return edtParams[static_cast<std::size_t>(i)]; }
  QLineEdit* priceEdit() const { return edtPrice; }
  QLineEdit* currencyEdit() const { return edtCurrency; }
  TDateEdit* resetEdit() const { return edtResetDOY; }
  TIntEdit* periodEdit() const { return edtPeriod; }
  TDoubleEdit* initCashEdit() const { return edtInitCash; }
  TDoubleEdit* discountEdit() const { return edtDiscount; }
  QGroupBox* constantGroup() const { return grpConstant; }
  QGroupBox* gridGroup() const { return grpGrid; }
  QLineEdit* constNameEdit() const { return edtConstName; }
  TDoubleEdit* constValueEdit() const { return edtConstValue; }
  QLineEdit* gridNameEdit() const { return edtGridName; }
  QSpinBox* rowsUpDown() const { return udRows; }
  QSpinBox* colsUpDown() const { return udCols; }
  QLabel* rowsLabel() const { return lblRows; }
  QLabel* colsLabel() const { return lblCols; }
  TDoubleEdit* rowLimitEdit(int i) const { return edtRowLimits[static_cast<std::size_t>(i)]; }
  TDoubleEdit* colLimitEdit(int i) const { return edtColLimits[static_cast<std::size_t>(i)]; }
  TDoubleEdit* gridValueEdit(int r, int c) const {
    return edtValues[static_cast<std::size_t>(r * MAX_GRID_COLS + c)];
  }
  QPushButton* button(const QString& text) const;

  void addIncomeItem();
  void addExpenseItem();
  void deleteItem();
  void deleteAllItems();
  void addConstant();
  void addPriceGrid();
  void deleteValue();
  void deleteAllValues();
  void showHelp();

 private:
  void buildItemsPage(QWidget* page);
  void buildValuesPage(QWidget* page);
  void itemSelected(QTreeWidgetItem* node);
  void showLineItem();
  void storeLineItem();
  void addItem(bool income);
  void rebuildValueTree();
  void valueSelected(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void storeValueEntry(int entry);
  void showConstant(int idx);
  void showGrid(int idx);
  void storeGrid(int idx);
  void setGridSize(int rows, int cols);
  void nameEdited(const QString& text);
  int entryOf(QTreeWidgetItem* node) const;
  QString newValueName(const QString& stem) const;
  void message(const QString& text);

  std::unique_ptr<TCashbookEditorValues> FValues;
  bool FChanging = false;
  // The item being edited: income or expense and its place.
  bool FItemIncome = true;
  int FItemIndex = -1;
  std::vector<std::string> FExtraParams;  // beyond the four edits, kept
  int FEntry = -1;                        // constants first, then grids
  int FShownRows = 0, FShownCols = 0;     // the grid's size when shown

  QTabWidget* tabs = nullptr;
  QTreeWidget* treeItems = nullptr;
  QTreeWidgetItem* incomeNode = nullptr;
  QTreeWidgetItem* expenseNode = nullptr;
  QLineEdit* edtCurrency = nullptr;
  TDateEdit* edtResetDOY = nullptr;
  TIntEdit* edtPeriod = nullptr;
  TDoubleEdit* edtInitCash = nullptr;
  TDoubleEdit* edtDiscount = nullptr;
  QGroupBox* grpLineItem = nullptr;
  QLineEdit* edtShortName = nullptr;
  QLineEdit* edtLongName = nullptr;
  QLineEdit* edtUnits = nullptr;
  std::array<QLineEdit*, PARAM_EDITS> edtParams{};
  QLineEdit* edtPrice = nullptr;

  QTreeWidget* treeValues = nullptr;
  QGroupBox* grpConstant = nullptr;
  QLineEdit* edtConstName = nullptr;
  TDoubleEdit* edtConstValue = nullptr;
  QGroupBox* grpGrid = nullptr;
  QLineEdit* edtGridName = nullptr;
  QSpinBox* udRows = nullptr;
  QSpinBox* udCols = nullptr;
  QLabel* lblRows = nullptr;
  QLabel* lblCols = nullptr;
  std::array<TDoubleEdit*, MAX_GRID_ROWS - 1> edtRowLimits{};
  std::array<TDoubleEdit*, MAX_GRID_COLS - 1> edtColLimits{};
  std::array<TDoubleEdit*, MAX_GRID_ROWS * MAX_GRID_COLS> edtValues{};
};

// Init XML in, the dialog, init XML out: true with the edited text when the user accepts.
// Malformed text gives its parse message and no dialog. nativeParent is the caller's window
// (a native window id, 0 for none), which the dialog is made modal to.
bool editCashbookValues(std::string& text, void* nativeParent);

}  // namespace vdn
