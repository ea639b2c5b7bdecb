// The "Initialise Cashbook" dialog, offscreen, and the whole path through cashbook.so's editor
// exports.
#include "cashbook_dlg.h"

#include "components/cashbook/cashbook_edit.h"
#include "core/widgets/dateedit.h"
#include "core/widgets/numedit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

using ::testing::HasSubstr;

// Reads the fixture whole and in binary, so line endings stay as stored. A missing file is not
// reported: the copy from a stream that never opened leaves the string empty.
std::string fixture() {
  std::ifstream in(std::string(VDN_CASHBOOK_DATA) + "/cashbook_init.xml", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses the fixture with readCashbookInitData, so each dialog test starts from the values the
// reader produces rather than from hand-built ones.
TCashbookEditorValues fixtureValues() {
  TCashbookEditorValues v;
  readCashbookInitData(fixture(), v);
  return v;
}

// Returns the texts of a node's direct children in display order. The tests use it on the income
// and expense roots, whose children are the line items.
std::vector<std::string> children(QTreeWidgetItem* root) {
  std::vector<std::string> out;
  for (int i = 0; i < root->childCount(); ++i) out.push_back(root->child(i)->text(0).toStdString());
  return out;
}

// Constants and grids sit at the top level of the value tree with no group nodes above them, so
// this list is the tree's whole order.
std::vector<std::string> valueNodes(QTreeWidget* tree) {
  std::vector<std::string> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    out.push_back(tree->topLevelItem(i)->text(0).toStdString());
  return out;
}

// Shown on its own page, whichever page is in front.
bool shown(const TdlgCashbook& dlg, QWidget* w) {
  // Walks up from the widget until it reaches one that is itself a tab page. isVisibleTo then asks
  // whether the widget would be visible if that page were shown, so the answer does not depend on
  // which tab is in front. A widget on no page gives false.
  QWidget* page = w;
  while (page && dlg.pages()->indexOf(page) < 0) page = page->parentWidget();
  return page && w->isVisibleTo(page);
}

// Returns an empty string when nothing is selected, so a test can compare the selection with
// EXPECT_EQ without a null check.
std::string current(QTreeWidget* tree) {
  return tree->currentItem() ? tree->currentItem()->text(0).toStdString() : "";
}

TEST(CashbookDialog, ShowsTheFixture) {
  TdlgCashbook dlg;
  dlg.setValues(fixtureValues());
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Initialise Cashbook");
  EXPECT_EQ(dlg.pages()->currentIndex(), 0);
  // In a Qt label a single ampersand marks a mnemonic, so a literal one is written doubled.
  EXPECT_EQ(dlg.pages()->tabText(0).toStdString(), "Income && Expenditure");
  EXPECT_EQ(dlg.currencyEdit()->text().toStdString(), "A$");
  EXPECT_EQ(dlg.resetEdit()->Day(), 1);
  EXPECT_EQ(dlg.resetEdit()->Month(), 7);
  EXPECT_EQ(dlg.periodEdit()->Value(), 6);
  // The fixture stores the rate as 0.07; the edit shows it multiplied by 100 with two decimals.
  EXPECT_EQ(dlg.discountEdit()->text().toStdString(), "7.00");  // shown as a percentage
  EXPECT_EQ(children(dlg.incomeRoot()), (std::vector<std::string>{"wool", "lambs"}));
  EXPECT_EQ(children(dlg.expenseRoot()), (std::vector<std::string>{"shearing"}));
  // The first income item is selected and shown.
  EXPECT_EQ(current(dlg.itemTree()), "wool");
  // The line item group is on the first page, which is in front, and an item is current.
  EXPECT_TRUE(shown(dlg, dlg.lineItemGroup()));
  EXPECT_EQ(dlg.priceEdit()->text().toStdString(), "wool[micron, yield] * rate");
  // paramEdit is zero-based. Index 1 holds wool's second parameter, and index 2 is empty because
  // wool has only two parameters.
  EXPECT_EQ(dlg.paramEdit(1)->text().toStdString(), "yield");
  EXPECT_EQ(dlg.paramEdit(2)->text().toStdString(), "");
  // Constants, then grids; the first is selected.
  EXPECT_EQ(valueNodes(dlg.valueTree()),
            (std::vector<std::string>{"rate", "levy", "wool", "lambgrid"}));
  EXPECT_EQ(current(dlg.valueTree()), "rate");
  // "rate" is a constant, so the constant group is visible and the grid group is hidden, even
  // though their page is behind.
  EXPECT_TRUE(shown(dlg, dlg.constantGroup()));
  EXPECT_FALSE(shown(dlg, dlg.gridGroup()));
}

// Loading, visiting every node and reading back must change nothing.
TEST(CashbookDialog, TheFixtureRoundTrips) {
  const TCashbookEditorValues in = fixtureValues();
  TdlgCashbook dlg;
  dlg.setValues(in);
  // Visit every node, so each entry is shown and stored again.
  for (QTreeWidgetItem* root : {dlg.incomeRoot(), dlg.expenseRoot()})
    for (int i = 0; i < root->childCount(); ++i) dlg.itemTree()->setCurrentItem(root->child(i));
  // Leaving each node stores what its fields show, so a field that is shown but not stored
  // correctly would surface here.
  for (int i = 0; i < dlg.valueTree()->topLevelItemCount(); ++i)
    dlg.valueTree()->setCurrentItem(dlg.valueTree()->topLevelItem(i));
  // Both sides go through writeCashbookInitData, so any field the dialog drops or alters shows up
  // as a difference in text.
  EXPECT_EQ(writeCashbookInitData(dlg.getValues()), writeCashbookInitData(in));
}

// Each edit reaches the values as it is typed, without first leaving the node.
TEST(CashbookDialog, EditsAreStoredAsTheyAreMade) {
  TdlgCashbook dlg;
  dlg.setValues(fixtureValues());
  // Renaming the short name also renames the selected tree node, as checked below.
  dlg.shortNameEdit()->setText("fleece");
  dlg.paramEdit(0)->setText("a");
  // The middle parameter is cleared, and the stored list closes the gap: {"a", "", "c"} is kept as
  // {"a", "c"}.
  dlg.paramEdit(1)->setText("");
  dlg.paramEdit(2)->setText("c");
  EXPECT_EQ(current(dlg.itemTree()), "fleece");
  dlg.currencyEdit()->setText("NZ$");
  // Only the day and the month of this date are kept, as iResetDay and iResetMonth.
  dlg.resetEdit()->setCurrDate(packDate(15, 3, 0));
  dlg.periodEdit()->setValue(3);
  // The rate is typed as a percentage, so "12.5" is stored as 0.125.
  dlg.discountEdit()->setText("12.5");
  dlg.initCashEdit()->setText("-2500.75");
  // A grid: select it, change a value and the name.
  dlg.valueTree()->setCurrentItem(dlg.valueTree()->topLevelItem(2));
  EXPECT_TRUE(shown(dlg, dlg.gridGroup()));
  // wool has 3 rows of 2 values; the labels count value cells, not limits.
  EXPECT_EQ(dlg.rowsLabel()->text().toStdString(), "3 rows");
  EXPECT_EQ(dlg.colsLabel()->text().toStdString(), "2 columns x");
  // gridValueEdit takes a zero-based row and column, so (2, 1) is the last cell of the 3 x 2 grid.
  dlg.gridValueEdit(2, 1)->setText("40.5");
  dlg.gridNameEdit()->setText("fibre");
  // setText does not emit textEdited, which Qt sends only for user edits. Emitting it by hand
  // drives the handler that renames the tree node.
  emit dlg.gridNameEdit()->textEdited("fibre");
  EXPECT_EQ(dlg.valueTree()->topLevelItem(2)->text(0).toStdString(), "fibre");
  const TCashbookEditorValues v = dlg.getValues();
  EXPECT_EQ(v.IncomeItems[0].sName, "fleece");
  EXPECT_EQ(v.IncomeItems[0].sParams, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(v.sCurrency, "NZ$");
  EXPECT_EQ(v.iResetDay, 15);
  EXPECT_EQ(v.iResetMonth, 3);
  EXPECT_EQ(v.iPeriodMonths, 3);
  EXPECT_DOUBLE_EQ(v.fDiscountRate, 0.125);
  EXPECT_DOUBLE_EQ(v.fInitBalance, -2500.75);
  EXPECT_EQ(v.Grids[0].sName, "fibre");
  EXPECT_DOUBLE_EQ(v.Grids[0].fGridValues[2][1], 40.5);
  // The untouched first cell keeps its fixture value.
  EXPECT_DOUBLE_EQ(v.Grids[0].fGridValues[0][0], 10);
}

// The cases show the rules for a new name. Names are checked in both lists and without regard to
// case: a grid called CONST2 pushes the new constant to const3. The smallest unused number wins,
// so Grid1 and grid3 give grid2.
TEST(CashbookDialog, NewNamesTakeTheSmallestFreeNumber) {
  // Each case gives the existing constants and grids, then the names the two add calls must
  // produce.
  struct Case {
    std::vector<std::string> constants, grids;
    std::string constant, grid;
  } const cases[] = {
      {{}, {}, "const1", "grid1"},
      {{"const1"}, {"grid1"}, "const2", "grid2"},
      {{"const1"}, {"CONST2"}, "const3", "grid1"},
      {{"const2"}, {"Grid1", "grid3"}, "const1", "grid2"},
  };
  for (const Case& c : cases) {
    TCashbookEditorValues v;
    for (const auto& n : c.constants) v.Constants.push_back({n, 1.0});
    // The aggregate is a name, no row limits, one column limit and a single row {1, 2}. That is a
    // valid 1 x 2 grid.
    for (const auto& n : c.grids) v.Grids.push_back({n, {}, {0}, {{1, 2}}});
    TdlgCashbook dlg;
    dlg.setValues(v);
    // The new constant becomes the current node, and its name is shown in the edit at once.
    dlg.addConstant();
    EXPECT_EQ(current(dlg.valueTree()), c.constant);
    EXPECT_EQ(dlg.constNameEdit()->text().toStdString(), c.constant);
    // A constant added just before does not block a grid number, because the prefixes differ.
    dlg.addPriceGrid();
    EXPECT_EQ(current(dlg.valueTree()), c.grid);
    const TCashbookEditorValues out = dlg.getValues();
    EXPECT_EQ(out.Constants.back().sName, c.constant);
    // A new constant starts at 0, and a new grid has 1 row of 2 values.
    EXPECT_EQ(out.Constants.back().fValue, 0.0);
    EXPECT_EQ(out.Grids.back().sName, c.grid);
    EXPECT_EQ(out.Grids.back().iNoRows(), 1);
    EXPECT_EQ(out.Grids.back().iNoCols(), 2);
  }
}

// Each add button refuses to go past 100 entries in its own list.
TEST(CashbookDialog, AddButtonsStopAtOneHundred) {
  TdlgCashbook dlg;
  dlg.setValues(TCashbookEditorValues{});
  // The loop clicks 101 times, so the last click of each button is the one refused.
  for (int i = 0; i < 101; ++i) {
    dlg.button("Add Income Item")->click();
    dlg.button("Add Constant")->click();
  }
  EXPECT_EQ(dlg.incomeRoot()->childCount(), 100);
  // The refused click leaves the hundredth item current, and a new item's price function is "1.0".
  EXPECT_EQ(current(dlg.itemTree()), "income100");
  EXPECT_EQ(dlg.priceEdit()->text().toStdString(), "1.0");
  const TCashbookEditorValues v = dlg.getValues();
  EXPECT_EQ(v.IncomeItems.size(), 100u);
  EXPECT_EQ(v.Constants.size(), 100u);
  EXPECT_EQ(v.Constants.back().sName, "const100");
  // Expense items have their own limit, which the 100 income items do not use up.
  dlg.button("Add Expense Item")->click();
  EXPECT_EQ(current(dlg.itemTree()), "expense1");
  // The component itself takes more than the dialog adds.
  TCashbookEditorValues big = v;
  // Twenty items beyond the dialog's limit, given through setValues, are all shown and all
  // returned.
  for (int i = 0; i < 20; ++i)
    big.IncomeItems.push_back({"extra" + std::to_string(i), "", "", {}, "1"});
  dlg.setValues(big);
  EXPECT_EQ(dlg.incomeRoot()->childCount(), 120);
  EXPECT_EQ(dlg.getValues().IncomeItems.size(), 120u);
}

TEST(CashbookDialog, DeleteSelectsTheRightNode) {
  TCashbookEditorValues v;
  // The fields are, in order, short name, long name, units, parameters and price function.
  for (const char* n : {"a", "b", "c"}) v.IncomeItems.push_back({n, "", "", {}, "1"});
  v.ExpenseItems.push_back({"x", "", "", {}, "1"});
  v.Constants = {{"k1", 1}, {"k2", 2}};
  v.Grids.push_back({"g1", {}, {0}, {{1, 2}}});
  TdlgCashbook dlg;
  dlg.setValues(v);
  // The middle item, "b", is selected and then deleted.
  dlg.itemTree()->setCurrentItem(dlg.incomeRoot()->child(1));
  dlg.deleteItem();
  EXPECT_EQ(children(dlg.incomeRoot()), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(current(dlg.itemTree()), "c");  // the item now at the same place
  EXPECT_EQ(dlg.shortNameEdit()->text().toStdString(), "c");
  dlg.deleteItem();
  EXPECT_EQ(dlg.itemTree()->currentItem(), nullptr);  // none left at that place
  // With no item current, the line item group is hidden.
  EXPECT_FALSE(shown(dlg, dlg.lineItemGroup()));
  EXPECT_EQ(dlg.getValues().IncomeItems.size(), 1u);

  // Top-level item 1 is the second constant, k2.
  dlg.valueTree()->setCurrentItem(dlg.valueTree()->topLevelItem(1));
  dlg.deleteValue();
  EXPECT_EQ(valueNodes(dlg.valueTree()), (std::vector<std::string>{"k1", "g1"}));
  EXPECT_EQ(current(dlg.valueTree()), "k1");  // the node before
  EXPECT_EQ(dlg.constNameEdit()->text().toStdString(), "k1");
  dlg.deleteValue();
  EXPECT_EQ(current(dlg.valueTree()), "g1");  // the first node
  EXPECT_TRUE(shown(dlg, dlg.gridGroup()));
  const TCashbookEditorValues out = dlg.getValues();
  EXPECT_TRUE(out.Constants.empty());
  ASSERT_EQ(out.Grids.size(), 1u);
  EXPECT_EQ(out.Grids[0].sName, "g1");

  // Both delete-all calls together empty every list.
  dlg.deleteAllItems();
  dlg.deleteAllValues();
  const TCashbookEditorValues none = dlg.getValues();
  EXPECT_TRUE(none.IncomeItems.empty() && none.ExpenseItems.empty() && none.Constants.empty() &&
              none.Grids.empty());
}

// The line item has six parameters, and the grid is larger than the part the dialog shows.
// Everything outside the edited cells must come back unchanged.
TEST(CashbookDialog, KeptParametersAndALargeGridSurviveOK) {
  TCashbookEditorValues v;
  v.IncomeItems.push_back({"wool", "", "kg", {"p1", "p2", "p3", "p4", "p5", "p6"}, "p1 * p6"});
  TPriceGridValues big;
  big.sName = "big";
  // The grid has 9 row limits for 10 rows and 11 column limits for 12 columns. Limits are one
  // fewer than rows or columns, as checkCashbookValues requires.
  for (int r = 0; r < 9; ++r) big.fRowLimits.push_back(r);
  for (int c = 0; c < 11; ++c) big.fColLimits.push_back(c * 10);
  for (int r = 0; r < 10; ++r) {
    big.fGridValues.emplace_back();
    for (int c = 0; c < 12; ++c) big.fGridValues.back().push_back(100 * r + c);
  }
  v.Grids.push_back(big);
  v.Grids.push_back({"small", {}, {0}, {{1, 2}}});
  TdlgCashbook dlg;
  dlg.setValues(v);
  // paramEdit(3) shows the fourth parameter, so at least four edits are shown.
  EXPECT_EQ(dlg.paramEdit(3)->text().toStdString(), "p4");
  dlg.priceEdit()->setText("p1 * p6 * 2");
  dlg.paramEdit(0)->setText("q1");
  // The grid shows 6 rows of 8 columns.
  EXPECT_EQ(current(dlg.valueTree()), "big");
  EXPECT_EQ(dlg.rowsLabel()->text().toStdString(), "6 rows");
  EXPECT_EQ(dlg.colsLabel()->text().toStdString(), "8 columns x");
  EXPECT_TRUE(shown(dlg, dlg.rowLimitEdit(4)));
  EXPECT_TRUE(shown(dlg, dlg.gridValueEdit(5, 7)));
  // Each value is 100 * row + column, so cell (5, 7) holds 507.
  EXPECT_EQ(dlg.gridValueEdit(5, 7)->Value(), 507);
  dlg.gridValueEdit(5, 7)->setText("-1");
  dlg.valueTree()->setCurrentItem(dlg.valueTree()->topLevelItem(1));  // stores the grid
  TCashbookEditorValues out = dlg.getValues();
  EXPECT_EQ(out.IncomeItems[0].sParams,
            (std::vector<std::string>{"q1", "p2", "p3", "p4", "p5", "p6"}));
  EXPECT_EQ(out.IncomeItems[0].sPriceFunc, "p1 * p6 * 2");
  // The grid is stored at its full 10 x 12 size. Cells outside the view keep their values, for
  // example [9][11] stays 911.
  ASSERT_EQ(out.Grids[0].iNoRows(), 10);
  ASSERT_EQ(out.Grids[0].iNoCols(), 12);
  EXPECT_EQ(out.Grids[0].fGridValues[5][7], -1);
  EXPECT_EQ(out.Grids[0].fGridValues[9][11], 911);
  EXPECT_EQ(out.Grids[0].fColLimits.size(), 11u);
  EXPECT_EQ(out.Grids[0].fColLimits[10], 100);

  // Changing the grid's size stores it at the size shown.
  dlg.valueTree()->setCurrentItem(dlg.valueTree()->topLevelItem(0));
  // Cutting the view to 2 rows stores the grid at the 2 x 8 size shown. The row limits drop to 1
  // and the column limits to 7, and values outside the view are dropped.
  dlg.rowsUpDown()->setValue(2);
  EXPECT_EQ(dlg.rowsLabel()->text().toStdString(), "2 rows");
  EXPECT_FALSE(shown(dlg, dlg.gridValueEdit(2, 0)));
  EXPECT_FALSE(shown(dlg, dlg.rowLimitEdit(1)));
  out = dlg.getValues();
  ASSERT_EQ(out.Grids[0].iNoRows(), 2);
  ASSERT_EQ(out.Grids[0].iNoCols(), 8);
  EXPECT_EQ(out.Grids[0].fRowLimits, (std::vector<double>{0}));
  EXPECT_EQ(out.Grids[0].fColLimits.size(), 7u);
  EXPECT_EQ(out.Grids[0].fGridValues[1][7], 107);
}

// While VDN_EDITOR_AUTO_ACCEPT is set, the test reads the message about the missing help file from
// captured standard output. The message must name the path where the file was looked for.
TEST(CashbookDialog, MissingHelpSaysWhere) {
  ::setenv("VDN_EDITOR_AUTO_ACCEPT", "1", 1);
  TdlgCashbook dlg;
  ::testing::internal::CaptureStdout();
  dlg.button("&Help")->click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("VDN_EDITOR_AUTO_ACCEPT");
  EXPECT_THAT(out, HasSubstr("Cannot find "));
  EXPECT_THAT(out, HasSubstr("/help/cashbook.html"));
}

// The whole path: cashbook.so's editor exports load cashbook_editor.so beside it.
class CashbookLibraryEdit : public ::testing::Test {
 protected:
  // Loads cashbook.so from the build folder and looks up its two editor exports. RTLD_NOW makes
  // unresolved symbols fail here, and a failed ASSERT in SetUp stops the test.
  void SetUp() override {
    lib = dlopen(VDN_BIN_DIR "/cashbook.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    edit = reinterpret_cast<EditFn>(dlsym(lib, "editComponentSDML"));
    get = reinterpret_cast<GetFn>(dlsym(lib, "getEditedSDML"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(get, nullptr);
  }
  // Every test sets VDN_EDITOR_AUTO_ACCEPT, and this clears it afterwards.
  void TearDown() override { ::unsetenv("VDN_EDITOR_AUTO_ACCEPT"); }
  // get copies the edited text into a buffer the caller provides. One byte more than the length
  // reported by the last edit call is allotted for a terminating NUL, and the string is then
  // trimmed to that length.
  std::string edited(int32_t length) {
    std::string out(static_cast<std::size_t>(length) + 1, '\0');
    get(out.data());
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  using EditFn = int32_t (*)(const char*, void*, int32_t*, void*);
  using GetFn = void (*)(char*);
  void* lib = nullptr;  // kept loaded: Qt does not take being unloaded
  EditFn edit = nullptr;
  GetFn get = nullptr;
};

TEST_F(CashbookLibraryEdit, AcceptedTextHoldsTheValues) {
  ::setenv("VDN_EDITOR_AUTO_ACCEPT", "1", 1);
  const std::string in = fixture();
  int32_t length = -1;
  // The call takes the text, a null pointer, the length out-parameter and another null pointer. It
  // returns 1 when the dialog is accepted.
  ASSERT_EQ(edit(in.c_str(), nullptr, &length, nullptr), 1);
  ASSERT_GT(length, 0);
  TCashbookEditorValues back;
  readCashbookInitData(edited(length), back);
  // Comparing the written forms checks the accepted text value by value rather than byte by byte.
  EXPECT_EQ(writeCashbookInitData(back), writeCashbookInitData(fixtureValues()));
}

// Each case is a cancelled fixture or accepted text the reader cannot parse. Both must return 0,
// report the input's own length and hand the input back unchanged. Only the unparsable text prints
// a message.
TEST_F(CashbookLibraryEdit, CancelAndMalformedTextLeaveTheTextAlone) {
  struct Case {
    const char* answer;
    std::string text;
    bool message;
  } const cases[] = {
      {"0", fixture(), false},
      {"1", "<initsection><init name=\"currency\" kind=\"string\"><val>$</val>", true},
  };
  for (const Case& c : cases) {
    ::setenv("VDN_EDITOR_AUTO_ACCEPT", c.answer, 1);
    int32_t length = -1;
    ::testing::internal::CaptureStdout();
    const int32_t r = edit(c.text.c_str(), nullptr, &length, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(r, 0);
    // This is an ASSERT because edited() sizes its buffer from this length.
    ASSERT_EQ(length, static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(edited(length), c.text);
    if (c.message) {
      EXPECT_THAT(out, HasSubstr("Invalid init section"));
    }
  }
}

}  // namespace
}  // namespace vdn

int main(int argc, char** argv) {
  // Test discovery runs this program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before any test builds a widget, so it is made first and lives
  // through every test.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
