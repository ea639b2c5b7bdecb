// The accounts model: price grids, line items priced by expressions, accounting periods, the
// discounted cash flow and the gross-margin report.
#include "components/cashbook/cashclass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Reads the whole file in binary mode, so the report comparisons check every byte, line endings
// included. A file that cannot be opened gives an empty string, which is why the golden-file test
// asserts the expected text is non-empty.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A 3-row, 1-column grid whose row r holds 100 + r.
TEST(PriceGrid, GetValuePicksTheFirstRowWhoseLimitIsAtLeastX) {
  // Only rows 0 and 1 get limits. A 3-row grid has two row limits, and the last row takes any x
  // above them. So {10, 20, 25} lands on row 2 and reads 102.
  struct Case {
    double lim0, lim1, x;
    int row;
  } const cases[] = {
      {10, 20, 15, 1}, {10, 20, 25, 2}, {10, 20, 10, 0}, {10, 20, -5, 0},
      {10, 20, 20, 1}, {20, 10, 15, 0},  // descending limits are not sorted: the first >= x wins
  };
  // Each case builds a fresh grid, so limits from one case never carry into the next.
  for (const Case& c : cases) {
    TPriceGrid g("g", 3, 1);
    g.setRowLimit(0, c.lim0);
    g.setRowLimit(1, c.lim1);
    for (int r = 0; r < 3; ++r) g.setGridValue(r, 0, 100 + r);
    EXPECT_EQ(g.getValue(c.x, 0), 100 + c.row) << c.lim0 << "," << c.lim1 << " x " << c.x;
  }
}

// A grid with n rows has n - 1 row limits, and likewise for columns. Setters outside those ranges
// change nothing, and getters outside them read 0.
TEST(PriceGrid, ColumnsAndOutOfRangeAccess) {
  TPriceGrid g("Wool", 2, 3);
  g.setRowLimit(0, 18);
  g.setColLimit(0, 1);
  g.setColLimit(1, 2);
  g.setColLimit(2, 99);     // beyond columns - 2: ignored
  g.setRowLimit(1, 99);     // beyond rows - 2: ignored
  g.setGridValue(2, 0, 7);  // no row 2
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) g.setGridValue(r, c, 10 * r + c);
  // Each of these reads 0, showing the ignored setters above stored nothing.
  EXPECT_EQ(g.fColLimit(2), 0);
  EXPECT_EQ(g.fRowLimit(1), 0);
  EXPECT_EQ(g.fGridValue(2, 0), 0);
  // Row: 17 <= 18 gives row 0. Column: 1.5 > 1 but <= 2 gives column 1. The value is 10 * 0 + 1 =
  // 1.
  EXPECT_EQ(g.getValue(17, 1.5), 1);
  // Row: 19 > 18 with only one row limit gives the last row, 1. Column: 5 > 2 gives the last
  // column, 2. The value is 10 * 1 + 2 = 12.
  EXPECT_EQ(g.getValue(19, 5), 12);
  // bMatches compares the whole name without regard to case, so the prefix "woo" does not match.
  EXPECT_TRUE(g.bMatches("wool"));
  EXPECT_TRUE(g.bMatches("WOOL"));
  EXPECT_FALSE(g.bMatches("woo"));
}

// The worked example: a constant rate and a 3 x 4 grid wool.
class Pricing : public ::testing::Test {
 protected:
  // The reset day is 1 January, and today is set to 1 January 2000. That day is a reset date, so
  // the book is in period 0 and Transact at period 0 books at once.
  void SetUp() override {
    book.setResetDOY(packDate(1, 1, 0));
    book.addConstant("rate", 2.0);
    TPriceGrid* wool = book.addGrid("wool", 3, 4);
    wool->setRowLimit(0, 18);
    wool->setRowLimit(1, 21);
    for (int c = 0; c < 3; ++c) wool->setColLimit(c, 2.0 * (c + 1));  // 2, 4, 6
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        wool->setGridValue(r, c, 10 * (r + 1) + c);  // 10..13, 20..23, 30..33
    book.setToday(packDate(1, 1, 2000));
  }
  // Every item is named "wool", the same as the grid, so error texts read "line item wool".
  // Parameter names are set before the price function, so parsing sees them.
  TLineItem* item(const std::string& price, std::vector<std::string> params) {
    TLineItem* it = book.addLineItem("wool", liINCOME);
    for (std::size_t i = 0; i < params.size(); ++i)
      it->setParamName(static_cast<int>(i), params[i]);
    it->SetsPriceFunction(price);
    return it;
  }
  // Books quantity 1 in period 0, so the cash returned equals the unit price.
  double unitPrice(TLineItem* it, const std::vector<double>& params) {
    double cash = 0;
    it->Transact(0, params, cash, 1.0);
    return cash;
  }
  TCashBook book;
};

TEST_F(Pricing, GridReferenceBecomesAVariableWithRowAndColumnExpressions) {
  TLineItem* it = item("wool[micron, yield] * rate", {"micron", "yield"});
  ASSERT_EQ(it->gridRefs().size(), 1u);
  const auto& ref = it->gridRefs()[0];
  // Each grid reference is replaced by a generated variable, grid__ plus its index. The rewritten
  // text must no longer contain the grid name.
  EXPECT_EQ(ref.sRefName, "grid__0");
  EXPECT_EQ(ref.referredGrid, book.getGrid("wool"));
  ASSERT_TRUE(ref.row && ref.column);
  EXPECT_EQ(ref.row->reference(), "micron");
  EXPECT_EQ(ref.column->reference(), "yield");
  EXPECT_THAT(it->rewrittenPriceFunction(), HasSubstr("grid__0"));
  EXPECT_THAT(it->rewrittenPriceFunction(), ::testing::Not(HasSubstr("wool")));
  // micron 19.5 -> row 1 (18 < 19.5 <= 21); yield 3 -> column 1 (2 < 3 <= 4): 21, times rate 2.
  EXPECT_DOUBLE_EQ(unitPrice(it, {19.5, 3}), 42.0);
  // micron 25 -> last row; yield 1 -> column 0.
  EXPECT_DOUBLE_EQ(unitPrice(it, {25, 1}), 60.0);
}

// The parameters are micron 25 and yield 5. In the first case, wool[micron, yield] gives row 2 and
// column 2 (4 < 5 <= 6), so 32. wool[yield, micron] gives row 0 (5 <= 18) and column 3 (25 > 6),
// so 13.
TEST_F(Pricing, GridReferencesAreFoundByWholeNameInAnyCase) {
  // finewool has no limits set, so every lookup falls into its last row and column. Only cell (1,
  // 1) holds a value.
  book.addGrid("finewool", 2, 2)->setGridValue(1, 1, 500);
  struct Case {
    const char* price;
    std::vector<std::string> grids;  // the grid of each reference, in order
    double expected;                 // micron 25, yield 5
  } const cases[] = {
      {"wool[micron, yield] + wool[yield, micron]", {"wool", "wool"}, 32 + 13},
      {"Wool[micron, yield]", {"wool"}, 32},
      {"WOOL[micron,yield]*2", {"wool"}, 64},
      {"finewool[micron, yield]",
       {"finewool"},
       500},  // finewool's limits are 0: last row and column
      {"finewool[micron, yield] + wool[micron, yield]", {"wool", "finewool"}, 532},
  };
  // In the last case the test expects wool as grid__0, even though finewool comes first in the
  // text.
  for (const Case& c : cases) {
    TLineItem* it = item(c.price, {"micron", "yield"});
    ASSERT_EQ(it->gridRefs().size(), c.grids.size()) << c.price;
    for (std::size_t i = 0; i < c.grids.size(); ++i) {
      EXPECT_EQ(it->gridRefs()[i].sRefName, "grid__" + std::to_string(i)) << c.price;
      EXPECT_EQ(it->gridRefs()[i].referredGrid->sName(), c.grids[i]) << c.price;
    }
    EXPECT_DOUBLE_EQ(unitPrice(it, {25, 5}), c.expected) << c.price;
  }
}

// A grid of one row takes its single expression as a column, and a grid of one column takes it as
// a row. A 1 x 1 grid needs neither, and "flat[]" is accepted too.
TEST_F(Pricing, GridsOfOneRowOrColumnTakeOneExpression) {
  TPriceGrid* row = book.addGrid("byweight", 1, 3);  // columns only
  row->setColLimit(0, 20);
  row->setColLimit(1, 30);
  for (int c = 0; c < 3; ++c) row->setGridValue(0, c, 50 + 20 * c);
  TPriceGrid* col = book.addGrid("byage", 3, 1);  // rows only
  col->setRowLimit(0, 1);
  col->setRowLimit(1, 2);
  for (int r = 0; r < 3; ++r) col->setGridValue(r, 0, 5 + r);
  book.addGrid("flat", 1, 1)->setGridValue(0, 0, 7.5);
  struct Case {
    const char* price;
    bool hasRow, hasColumn;
    double x, expected;
  } const cases[] = {
      {"byweight[x]", false, true, 25, 70}, {"byweight[x]", false, true, 31, 90},
      {"byage[x]", true, false, 1.5, 6},    {"byage[x]", true, false, 0, 5},
      {"flat[x]", false, false, 99, 7.5},   {"flat[]", false, false, 0, 7.5},
  };
  // byweight: 25 is above 20 and at most 30, so column 1 gives 70. 31 is above 30, so column 2
  // gives 90. byage: 1.5 gives row 1, value 6. 0 gives row 0, value 5.
  for (const Case& c : cases) {
    TLineItem* it = item(c.price, {"x"});
    ASSERT_EQ(it->gridRefs().size(), 1u) << c.price;
    EXPECT_EQ(it->gridRefs()[0].row != nullptr, c.hasRow) << c.price;
    EXPECT_EQ(it->gridRefs()[0].column != nullptr, c.hasColumn) << c.price;
    EXPECT_DOUBLE_EQ(unitPrice(it, {c.x}), c.expected) << c.price << " x " << c.x;
  }
}

TEST_F(Pricing, LongColumnExpressionIsNotCut) {
  // A column expression of 300 characters: yield + 0 + 0 ... ; cut at 255 it would not parse.
  std::string column = "yield";
  while (column.size() < 300) column += " + 0";
  // The expected 21 is the same cell as micron 19.5 and yield 3 in the first grid test. This shows
  // the padded expression still evaluates to yield.
  TLineItem* it = item("wool[micron, " + column + "]", {"micron", "yield"});
  EXPECT_DOUBLE_EQ(unitPrice(it, {19.5, 3}), 21.0);
}

// Names are stored in lower case. Setting index 5 is ignored because only indexes up to the
// current count are accepted. The count is 2 after names 0 and 1.
TEST_F(Pricing, TransactParameterRules) {
  TLineItem* it = book.addLineItem("lambs", liINCOME);
  it->setParamName(0, "A");
  it->setParamName(5, "ignored");  // beyond the count + 1
  it->setParamName(1, "b");
  EXPECT_EQ(it->iParamCount(), 2);
  EXPECT_EQ(it->getParamName(0), "a");
  it->SetsPriceFunction("a * 10 + b");
  struct Step {
    std::vector<double> params;
    double unit;
  } const steps[] = {
      {{1, 2, 3}, 12},  // the third is beyond the names: ignored
      {{5}, 52},        // b keeps 2
      {{}, 52},
      {{0, 0}, 0},
  };
  // cash starts at -1 on each step to show Transact overwrites it rather than adding to it. Each
  // step books quantity 2.
  double total = 0;
  for (const Step& s : steps) {
    double cash = -1;
    it->Transact(0, s.params, cash, 2.0);
    EXPECT_DOUBLE_EQ(cash, 2 * s.unit);
    total += cash;
  }
  // The four steps accumulate into period 0. The quantity is 4 steps times 2, giving 8.
  EXPECT_DOUBLE_EQ(it->fCashValue(0), total);
  EXPECT_DOUBLE_EQ(it->fQuantity(0), 8.0);
  // Renaming a parameter parses the price function again over the new name.
  it->setParamName(1, "c");
  // The error surfaces at Transact: the price function still names b, which is no longer a
  // parameter.
  EXPECT_THROW(
      {
        double cash = 0;
        it->Transact(0, {1, 1}, cash, 1);
      },
      CashbookError);
}

// A negative period books nothing and leaves the period list empty. Period 3 grows it to four
// periods and books 2.5 * 4 = 10 there. Reads of unbooked or out-of-range periods return 0.
TEST_F(Pricing, PeriodsGrowAsBookedAndBeforeTheFirstNothingIsBooked) {
  TLineItem* it = item("2.5", {});
  double cash = -1;
  it->Transact(-1, {}, cash, 4);
  EXPECT_EQ(cash, 0);
  EXPECT_EQ(it->iPeriodCount(), 0);
  it->Transact(3, {}, cash, 4);
  EXPECT_EQ(cash, 10);
  EXPECT_EQ(it->iPeriodCount(), 4);
  EXPECT_EQ(it->fCashValue(3), 10);
  EXPECT_EQ(it->fCashValue(1), 0);
  EXPECT_EQ(it->fCashValue(7), 0);
  EXPECT_EQ(it->fQuantity(-1), 0);
}

// Syntax errors and an empty function throw from SetsPriceFunction, naming the item. An unknown
// variable name throws only when Transact evaluates it.
TEST_F(Pricing, BadPriceFunctionsNameTheItem) {
  for (const char* price : {"2 +* 3", ""}) {
    try {
      item(price, {});
      ADD_FAILURE() << price;
    } catch (const CashbookError& e) {
      EXPECT_THAT(e.what(), HasSubstr("line item wool")) << price;
    }
  }
  TLineItem* it = item("unknown_name * 2", {});
  double cash = 0;
  EXPECT_THROW(it->Transact(0, {}, cash, 1), CashbookError);
}

// Inputs to one run of setToday: the reset day and month, the period length in months, and the
// dates fed in turn.
struct TodayCase {
  int resetDay, resetMonth, months;
  std::vector<TPackedDate> days;  // fed in order
  TPackedDate start;              // start of period 0 after the first day
  int period;                     // after the last day
};

// Before any reset date is reached, the start is the next reset on or after the first day, and the
// period is -1. For example, 15 Aug 2005 moves the start to 1 Jul 2006. From 1 Jul 2005, a jump to
// 2 Jul 2009 is four whole years, so period 4. With 3-month periods, 1 Oct 2000 is period 3 and 30
// Sep is still period 2.
TEST(CashBookPeriods, SetTodayStartsOnTheFirstResetDateOnOrAfterTheFirstDay) {
  const TodayCase cases[] = {
      {1, 7, 12, {packDate(15, 3, 2005)}, packDate(1, 7, 2005), -1},
      {1, 7, 12, {packDate(15, 3, 2005), packDate(30, 6, 2005)}, packDate(1, 7, 2005), -1},
      {1, 7, 12, {packDate(15, 3, 2005), packDate(1, 7, 2005)}, packDate(1, 7, 2005), 0},
      {1, 7, 12, {packDate(15, 8, 2005)}, packDate(1, 7, 2006), -1},
      {1, 7, 12, {packDate(1, 7, 2005)}, packDate(1, 7, 2005), 0},
      {1,
       7,
       12,
       {packDate(15, 3, 2005), packDate(1, 7, 2005), packDate(30, 6, 2006)},
       packDate(1, 7, 2005),
       0},
      {1,
       7,
       12,
       {packDate(15, 3, 2005), packDate(1, 7, 2005), packDate(1, 7, 2006)},
       packDate(1, 7, 2005),
       1},
      // A jump of several periods at once.
      {1, 7, 12, {packDate(1, 7, 2005), packDate(2, 7, 2009)}, packDate(1, 7, 2005), 4},
      {1, 1, 3, {packDate(1, 1, 2000), packDate(1, 10, 2000)}, packDate(1, 1, 2000), 3},
      {1, 1, 3, {packDate(1, 1, 2000), packDate(30, 9, 2000)}, packDate(1, 1, 2000), 2},
  };
  // A new book per case, since setToday keeps the start it found on the first day.
  for (const TodayCase& c : cases) {
    TCashBook book;
    book.setResetDOY(packDate(c.resetDay, c.resetMonth, 0));
    book.setMonthInterval(c.months);
    for (TPackedDate d : c.days) book.setToday(d);
    EXPECT_EQ(book.startDay(), c.start)
        << dateToText(c.days.front()) << " .. " << dateToText(c.days.back());
    EXPECT_EQ(book.currentPeriod(), c.period)
        << dateToText(c.days.front()) << " .. " << dateToText(c.days.back());
  }
}

// Each period start is clamped to the month's length, but is taken from the reset day again each
// month. So March returns to the 31st rather than staying at 29.
TEST(CashBookPeriods, MonthlyPeriodsFromThe31stDoNotDrift) {
  TCashBook book;
  book.setResetDOY(packDate(31, 1, 0));
  book.setMonthInterval(1);
  // Period starts: 31 Jan, 29 Feb (2000 is leap), 31 Mar, 30 Apr, 31 May.
  const struct {
    TPackedDate day;
    int period;
  } steps[] = {{packDate(31, 1, 2000), 0}, {packDate(28, 2, 2000), 0}, {packDate(29, 2, 2000), 1},
               {packDate(30, 3, 2000), 1}, {packDate(31, 3, 2000), 2}, {packDate(30, 4, 2000), 3},
               {packDate(30, 5, 2000), 3}, {packDate(31, 5, 2000), 4}};
  for (const auto& s : steps) {
    book.setToday(s.day);
    EXPECT_EQ(book.currentPeriod(), s.period) << dateToText(s.day);
  }
  EXPECT_EQ(book.periodStart(4), packDate(31, 5, 2000));
}

// Bookings before the start are dropped without looking up the item, so an unknown name raises
// nothing there. Later, names match in any case, but only among items of the given kind.
TEST(CashBook, TransactFindsItemsIgnoringCaseAndIgnoresBookingsBeforeTheStart) {
  TCashBook book;
  book.setResetDOY(packDate(1, 7, 0));
  book.setInitialBalance(100);
  book.addLineItem("wool", liINCOME)->SetsPriceFunction("3");
  book.addLineItem("feed", liEXPENSE)->SetsPriceFunction("0.5");
  book.setToday(packDate(15, 3, 2005));
  book.Transact(liINCOME, "wool", {}, 10);
  book.Transact(liINCOME, "nothing", {}, 10);  // not even looked up before the start
  EXPECT_EQ(book.fCashAtBank(), 100);
  EXPECT_EQ(book.fDiscCashFlow(), 100);
  book.setToday(packDate(1, 7, 2005));
  book.Transact(liINCOME, "WOOL", {}, 10);
  book.Transact(liEXPENSE, "Feed", {}, 7);
  // The wool income is 10 * 3 = 30, and the feed expense is 7 * 0.5 = 3.5, on top of the opening
  // 100.
  EXPECT_DOUBLE_EQ(book.fCashAtBank(), 100 + 30 - 3.5);
  try {
    book.Transact(liEXPENSE, "wool", {}, 1);  // an income item is no expense
    ADD_FAILURE();
  } catch (const CashbookError& e) {
    EXPECT_STREQ(e.what(), "Cashbook: line item wool not recognised");
  }
}

// Opening 1000; net 300 in each of periods 0 to 2 (income 400, expense 100).
double dcfOf(double discount, int months) {
  // Builds a book with the given discount rate and period length. It books income 400 and expense
  // 100, each priced at 1, in periods 0 to 2, and returns the discounted cash flow.
  TCashBook book;
  book.setResetDOY(packDate(1, 1, 0));
  book.setMonthInterval(months);
  book.setDiscountRate(discount);
  book.setInitialBalance(1000);
  book.addLineItem("sales", liINCOME)->SetsPriceFunction("1");
  book.addLineItem("costs", liEXPENSE)->SetsPriceFunction("1");
  for (int k = 0; k < 3; ++k) {
    // Shifting 1 Jan 2000 by k * months lands exactly on the start of period k.
    book.setToday(shiftDate(packDate(1, 1, 2000), 0, k * months, 0));
    EXPECT_EQ(book.currentPeriod(), k);
    book.Transact(liINCOME, "sales", {}, 400);
    book.Transact(liEXPENSE, "costs", {}, 100);
  }
  EXPECT_DOUBLE_EQ(book.fCashAtBank(), 1900);
  return book.fDiscCashFlow();
}

// The rate is annual. With 12-month periods, period k is weighted 0.9^k, so the flows are 300, 270
// and 243. With 6-month periods, each step weighs 0.9^(1/2). A rate of zero or below discounts
// nothing. A rate of 1 or more leaves only period 0's 300 on top of the opening 1000.
TEST(CashBook, DiscountedCashFlow) {
  const double f6 = 0.9486833;  // 0.9 ^ (6 / 12)
  struct Case {
    double discount;
    int months;
    double expected, tolerance;
  } const cases[] = {
      {0.1, 12, 1000 + 300 + 270 + 243, 1e-9},
      {0.1, 6, 1000 + 300 * (1 + f6 + f6 * f6), 1e-4},
      {0.0, 12, 1900, 1e-9},
      {-0.5, 12, 1900, 1e-9},
      {1.0, 12, 1300, 1e-9},  // only period 0 counts
      {1.5, 12, 1300, 1e-9},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(dcfOf(c.discount, c.months), c.expected, c.tolerance) << c.discount;
}

// The cases expect halves rounded away from zero, including 2.675 to "2.68". A negative value that
// rounds to zero is shown without a minus sign, and even 1e21 is written in full digits.
TEST(Numbers, FixedTextRoundsHalfAwayFromZeroWithoutAnExponent) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  } const cases[] = {
      {123456.78, 2, "123456.78"},
      {0.125, 2, "0.13"},
      {-0.125, 2, "-0.13"},
      {2.675, 2, "2.68"},
      {-0.001, 2, "0.00"},
      {9.995, 2, "10.00"},
      {0.1 + 0.2, 2, "0.30"},
      {1234567890.5, 0, "1234567891"},
      {12345678.9, 1, "12345678.9"},
      {1e-7, 5, "0.00000"},
      {0, 0, "0"},
      {2500, 1, "2500.0"},
      {99999999.995, 2, "100000000.00"},
      {1e21, 0, "1000000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFixed(c.x, c.decimals), c.text) << c.x;
}

// The cases show the bands: 10000 and up gives 0 decimals; 1000 and up gives 1; 100 gives 2; 10
// gives 3; 1 gives 4; anything smaller but non-zero gives 5; 0 gives 0.
TEST(Numbers, QuantityDecimalsFollowTheLargestQuantity) {
  struct Case {
    double q;
    int d;
  } const cases[] = {{0, 0},  {10000, 0}, {2500, 1}, {1000, 1}, {999.99, 2}, {100, 2},
                     {10, 3}, {9.5, 4},   {1, 4},    {0.5, 5},  {1e-9, 5}};
  for (const Case& c : cases) EXPECT_EQ(quantityDecimals(c.q), c.d) << c.q;
}

// Two years from 1 July 2005; see tests/data for the hand-written report.
void fillBook(TCashBook& book, bool start) {
  // When start is false, today stays 20 Jun 2005, before the 1 July reset, so no period has begun
  // and nothing is booked.
  book.setResetDOY(packDate(1, 7, 0));
  book.addConstant("price_kg", 8.5);
  TPriceGrid* g = book.addGrid("lambprice", 3, 1);
  g->setRowLimit(0, 20);
  g->setRowLimit(1, 30);
  g->setGridValue(0, 0, 50);
  g->setGridValue(1, 0, 70);
  g->setGridValue(2, 0, 90);
  TLineItem* wool = book.addLineItem("wool", liINCOME);
  wool->setLongName("Wool sales");
  wool->setUnits("kg");
  wool->SetsPriceFunction("price_kg");
  TLineItem* lambs = book.addLineItem("lambs", liINCOME);
  lambs->setUnits("hd");
  lambs->setParamName(0, "weight");
  lambs->SetsPriceFunction("lambprice[weight]");
  TLineItem* shearing = book.addLineItem("shearing", liEXPENSE);
  shearing->setLongName("Shearing \xe2\x80\x93 contract");
  shearing->setUnits("hd");
  shearing->SetsPriceFunction("4.25");
  book.setToday(packDate(20, 6, 2005));
  if (!start) return;
  book.setToday(packDate(1, 7, 2005));
  // Period 0: wool 2500 * 8.5 = 21250. Lambs are 10 at weight 25 (row 1, 70 each) and 5 at weight
  // 35 (row 2, 90 each), so 700 + 450. Shearing is 300 * 4.25 = 1275.
  book.Transact(liINCOME, "wool", {}, 2500);
  book.Transact(liINCOME, "lambs", {25}, 10);
  book.Transact(liINCOME, "lambs", {35}, 5);
  book.Transact(liEXPENSE, "shearing", {}, 300);
  book.setToday(packDate(1, 7, 2006));
  // Period 1: wool 1234.5 * 8.5 = 10493.25, and shearing 0.5 * 4.25 = 2.125. Both exercise
  // fractional quantities in the report.
  book.Transact(liINCOME, "wool", {}, 1234.5);
  book.Transact(liEXPENSE, "shearing", {}, 0.5);
}

class Report : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing X characters in the buffer in place, so t holds the created
    // folder's name afterwards.
    std::string t = (fs::temp_directory_path() / "vdncashXXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir = t;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(Report, MatchesTheHandWrittenFiles) {
  struct Case {
    bool started;
    const char* golden;
  } const cases[] = {{true, "report_two_periods.txt"}, {false, "report_not_started.txt"}};
  for (const Case& c : cases) {
    TCashBook book;
    fillBook(book, c.started);
    // VDN_TEST_DATA is a path supplied by the build. The report must equal the hand-written file
    // both as returned text and as written to disk.
    const std::string expected = slurp(fs::path(VDN_TEST_DATA) / c.golden);
    ASSERT_FALSE(expected.empty()) << c.golden;
    EXPECT_EQ(book.reportText(), expected) << c.golden;
    // Both cases write to the same path, so the second write replaces the first. The folder
    // therefore holds exactly one entry at the end.
    const fs::path out = dir / "gm.txt";
    book.writeReport(out.string());
    EXPECT_EQ(slurp(out), expected) << c.golden;
  }
  // Nothing but the report is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(Report, ReplacesAnOldFileAndFailsNamingTheFile) {
  TCashBook book;
  fillBook(book, true);
  const fs::path out = dir / "gm.txt";
  // The temporary stream is destroyed at the end of this statement, so the old text is on disk
  // before writeReport runs. Being longer than the report, it shows the file is replaced entirely
  // rather than overwritten in part.
  std::ofstream(out) << "an old and much longer report that must go away entirely .......";
  book.writeReport(out.string());
  EXPECT_EQ(slurp(out), book.reportText());
  // The parent folder "none" does not exist, so the write must fail, and the error text must
  // include the full path.
  const std::string missing = (dir / "none" / "gm.txt").string();
  try {
    book.writeReport(missing);
    ADD_FAILURE();
  } catch (const CashbookError& e) {
    EXPECT_THAT(e.what(), HasSubstr(missing));
  }
}

}  // namespace
}  // namespace vdn
