// The init values record: reading and writing its init XML, and the checks made before the
// accounts are built.
#include "components/cashbook/cashbook_edit.h"
#include "components/cashbook/cashclass.h"
#include "framework/dxlexports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

// The editor lists of this test describe the cashbook component.
std::string vdn::libraryDescription() { return vdn::cashbookDescription(); }

namespace vdn {
namespace {

using ::testing::HasSubstr;

// Reads the shared fixture from the test data folder; a missing file gives an empty string.
std::string fixture() {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/cashbook_init.xml", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Besides the parsed values, the fixture must pass checkCashbookValues.
TEST(CashbookInitData, ReadsTheFixture) {
  TCashbookEditorValues v;
  readCashbookInitData(fixture(), v);
  EXPECT_EQ(v.sCurrency, "A$");
  EXPECT_EQ(v.iResetDay, 1);
  EXPECT_EQ(v.iResetMonth, 7);
  EXPECT_EQ(v.iPeriodMonths, 6);
  EXPECT_DOUBLE_EQ(v.fInitBalance, 123456.78);
  EXPECT_DOUBLE_EQ(v.fDiscountRate, 0.07);
  // The element with an empty name is dropped and the next moves up.
  ASSERT_EQ(v.IncomeItems.size(), 2u);
  EXPECT_EQ(v.IncomeItems[0].sName, "wool");
  EXPECT_EQ(v.IncomeItems[0].sLongName, "Wool sales");
  EXPECT_EQ(v.IncomeItems[0].sUnits, "kg");
  EXPECT_EQ(v.IncomeItems[0].sPriceFunc, "wool[micron, yield] * rate");
  EXPECT_EQ(v.IncomeItems[0].sParams, (std::vector<std::string>{"micron", "yield"}));
  EXPECT_EQ(v.IncomeItems[1].sName, "lambs");
  // lambs keeps all six of its parameters.
  EXPECT_EQ(v.IncomeItems[1].sParams.size(), 6u);
  ASSERT_EQ(v.ExpenseItems.size(), 1u);
  EXPECT_EQ(v.ExpenseItems[0].sLongName, "Shearing & crutching");
  EXPECT_TRUE(v.ExpenseItems[0].sParams.empty());
  ASSERT_EQ(v.Constants.size(), 2u);
  EXPECT_EQ(v.Constants[1].sName, "levy");
  // A negative constant is read as it is.
  EXPECT_DOUBLE_EQ(v.Constants[1].fValue, -0.0025);
  ASSERT_EQ(v.Grids.size(), 2u);
  const TPriceGridValues& wool = v.Grids[0];
  // 3 rows of 2 values come with 2 row limits and 1 column limit, one fewer in each direction.
  EXPECT_EQ(wool.iNoRows(), 3);
  EXPECT_EQ(wool.iNoCols(), 2);
  EXPECT_EQ(wool.fRowLimits, (std::vector<double>{18, 21}));
  EXPECT_EQ(wool.fColLimits, (std::vector<double>{2}));
  EXPECT_DOUBLE_EQ(wool.fGridValues[2][1], 31.25);
  EXPECT_EQ(v.Grids[1].iNoRows(), 2);
  EXPECT_EQ(v.Grids[1].iNoCols(), 1);
  EXPECT_NO_THROW(checkCashbookValues(v));
}

// Compares every field of the record member by member, line items and grids in order. The doubles
// are compared exactly, because the round trip must keep them bit for bit.
bool sameValues(const TCashbookEditorValues& a, const TCashbookEditorValues& b) {
  auto items = [](const std::vector<TLineItemValues>& x, const std::vector<TLineItemValues>& y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i].sName != y[i].sName || x[i].sLongName != y[i].sLongName ||
          x[i].sUnits != y[i].sUnits || x[i].sParams != y[i].sParams ||
          x[i].sPriceFunc != y[i].sPriceFunc)
        return false;
    return true;
  };
  if (a.sCurrency != b.sCurrency || a.iResetDay != b.iResetDay || a.iResetMonth != b.iResetMonth ||
      a.iPeriodMonths != b.iPeriodMonths || a.fInitBalance != b.fInitBalance ||
      a.fDiscountRate != b.fDiscountRate)
    return false;
  if (!items(a.IncomeItems, b.IncomeItems) || !items(a.ExpenseItems, b.ExpenseItems)) return false;
  if (a.Constants.size() != b.Constants.size() || a.Grids.size() != b.Grids.size()) return false;
  for (std::size_t i = 0; i < a.Constants.size(); ++i)
    if (a.Constants[i].sName != b.Constants[i].sName ||
        a.Constants[i].fValue != b.Constants[i].fValue)
      return false;
  for (std::size_t i = 0; i < a.Grids.size(); ++i)
    if (a.Grids[i].sName != b.Grids[i].sName || a.Grids[i].fRowLimits != b.Grids[i].fRowLimits ||
        a.Grids[i].fColLimits != b.Grids[i].fColLimits ||
        a.Grids[i].fGridValues != b.Grids[i].fGridValues)
      return false;
  return true;
}

TEST(CashbookInitData, WritingAndReadingBackKeepsEveryValue) {
  TCashbookEditorValues v;
  readCashbookInitData(fixture(), v);
  const std::string text = writeCashbookInitData(v);
  // The writer produces a single line, with no newlines.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  TCashbookEditorValues back;
  readCashbookInitData(text, back);
  EXPECT_TRUE(sameValues(v, back)) << text;
  // After one round trip, writing again gives the same text.
  EXPECT_EQ(writeCashbookInitData(back), text);
  // Money keeps its cents beyond a single's precision.
  v.fInitBalance = 98765432.11;
  readCashbookInitData(writeCashbookInitData(v), back);
  EXPECT_DOUBLE_EQ(back.fInitBalance, 98765432.11);
}

// An empty section gives the defaults: currency "$", reset on 1 January and a 12-month period.
TEST(CashbookInitData, DefaultsAndMalformedText) {
  TCashbookEditorValues v;
  readCashbookInitData("<initsection/>", v);
  EXPECT_EQ(v.sCurrency, "$");
  EXPECT_EQ(v.iResetDay, 1);
  EXPECT_EQ(v.iResetMonth, 1);
  EXPECT_EQ(v.iPeriodMonths, 12);
  EXPECT_TRUE(v.IncomeItems.empty() && v.Grids.empty());
  // Text cut off inside a tag throws instead of being read in part.
  EXPECT_ANY_THROW(readCashbookInitData("<initsection><init name=\"currency\"", v));
}

// Each case spoils one value of the good fixture and expects a CashbookError whose message names
// that value. The reset day is checked against its month: 31 is refused in June and 29 in
// February.
TEST(CashbookInitData, ChecksNameTheBadValue) {
  struct Case {
    std::function<void(TCashbookEditorValues&)> spoil;
    const char* message;
  } const cases[] = {
      {[](auto& v) { v.iPeriodMonths = 0; }, "report_period"},
      {[](auto& v) { v.iPeriodMonths = -3; }, "report_period"},
      {[](auto& v) { v.iResetMonth = 13; }, "reset_month"},
      {[](auto& v) { v.iResetMonth = 0; }, "reset_month"},
      {[](auto& v) { v.iResetDay = 0; }, "reset_day 0"},
      {[](auto& v) { v.iResetDay = 32; }, "reset_day 32"},
      {[](auto& v) { v.iResetDay = 31, v.iResetMonth = 6; }, "reset_day 31"},
      {[](auto& v) { v.iResetDay = 29, v.iResetMonth = 2; }, "reset_day 29"},
      {[](auto& v) { v.Grids[0].fGridValues.clear(); }, "grid wool has no rows"},
      {[](auto& v) { v.Grids[0].fGridValues.assign(3, {}); }, "grid wool has no columns"},
      {[](auto& v) { v.Grids[0].fGridValues[1].push_back(9); }, "grid wool: row 2 has 3 values"},
      {[](auto& v) { v.Grids[0].fRowLimits.pop_back(); }, "grid wool has 1 row_limits"},
      {[](auto& v) { v.Grids[0].fColLimits.clear(); }, "grid wool has 0 col_limits"},
  };
  TCashbookEditorValues good;
  readCashbookInitData(fixture(), good);
  for (const Case& c : cases) {
    TCashbookEditorValues v = good;
    c.spoil(v);
    try {
      checkCashbookValues(v);
      // Reached only when no error was thrown; the case's message identifies it.
      ADD_FAILURE() << c.message;
    } catch (const CashbookError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
  // Extra limits are ignored; 28 February and 31 December are fine.
  TCashbookEditorValues v = good;
  // Row limits beyond rows minus one are ignored rather than refused.
  v.Grids[0].fRowLimits.push_back(99);
  v.iResetDay = 28, v.iResetMonth = 2;
  EXPECT_NO_THROW(checkCashbookValues(v));
  v.iResetDay = 31, v.iResetMonth = 12;
  EXPECT_NO_THROW(checkCashbookValues(v));
}

}  // namespace
}  // namespace vdn
