// The farm accounts of one cashbook component: income and expense line items priced by
// expressions, the constants and price grids those expressions may use, accounting periods,
// the cash at bank, the discounted cash flow and the tab-separated gross-margin report.
//
// Money is kept in doubles throughout: singles drop cents above about 100 000 and drift over
// long runs.
#pragma once

#include "core/stddate.h"
#include "rules/expression.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class CashbookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 2-D lookup table; the size is fixed at creation.
class TPriceGrid {
 public:
  TPriceGrid(std::string sGridName, int iNoRows, int iNoCols);

  const std::string& sName() const { return FName; }
  int iRowCount() const { return FRows; }
  int iColCount() const { return FCols; }

  // Limits 0 .. count - 2; values (row, column) from 0. Reads outside give 0, sets are ignored.
  double fRowLimit(int idx) const;
  void setRowLimit(int idx, double value);
  double fColLimit(int idx) const;
  void setColLimit(int idx, double value);
  double fGridValue(int row, int col) const;
  void setGridValue(int row, int col, double value);

  // The row is the first whose limit is >= x (else the last row); likewise the column. Limits
  // are taken as ascending without being checked.
  double getValue(double fRowX, double fColX) const;
  bool bMatches(std::string_view sMatchName) const;

 private:
  std::string FName;
  int FRows;
  int FCols;
  std::vector<double> FRowLimits;
  std::vector<double> FColLimits;
  std::vector<double> FValues;  // row by row
};

enum TLineItemType { liINCOME = 0, liEXPENSE = 1 };

class TCashBook;

class TLineItem {
 public:
  TLineItem(TCashBook* AParent, std::string sShortName);
  ~TLineItem();
  TLineItem(const TLineItem&) = delete;
  TLineItem& operator=(const TLineItem&) = delete;

  const std::string& sShortName() const { return FShortName; }
  const std::string& sLongName() const { return FLongName; }
  void setLongName(std::string s) { FLongName = std::move(s); }
  const std::string& sUnits() const { return FUnits; }
  void setUnits(std::string s) { FUnits = std::move(s); }

  int iParamCount() const { return static_cast<int>(FParamNames.size()); }
  std::string getParamName(int i) const;
  // Stores the lower-cased name at i (< count), appends it (i = count), ignores larger i; then
  // parses the price function again when one has been given.
  void setParamName(int i, std::string_view name);

  const std::string& sPriceFunction() const { return FPriceString; }
  // Parses the price function, rewriting each grid reference name[row, column] into a variable
  // "grid__N" looked up at every transaction. Raises the expression language's errors, prefixed
  // with the item's name.
  void SetsPriceFunction(const std::string& Value);
  bool bMatches(std::string_view sName) const;

  int iPeriodCount() const { return static_cast<int>(FQuantities.size()); }
  void setPeriodCount(int n);
  double fQuantity(int period) const;
  double fCashValue(int period) const;

  // Prices Quantity with the given parameters and books it in Period; Cash is what it came to
  // (0 for a period before the first).
  void Transact(int Period, const std::vector<double>& Params, double& Cash, double Quantity);

  // The grid references of the current price function, for inspection.
  struct TGridRef {
    TPriceGrid* referredGrid = nullptr;
    std::unique_ptr<TExpression> row;     // null: counts as 0
    std::unique_ptr<TExpression> column;  // null: counts as 0
    std::string sRefName;
    TTypedValue* variable = nullptr;
  };
  const std::vector<TGridRef>& gridRefs() const { return FGridRefs; }
  // The price function as parsed, grid references rewritten (lower case).
  std::string rewrittenPriceFunction() const {
    return FPriceFunc ? FPriceFunc->getText() : std::string();
  }

 private:
  void clearPriceFunction();

  std::string FShortName;
  std::string FLongName;
  std::string FUnits;
  std::vector<std::string> FParamNames;
  std::string FPriceString;
  bool FPriceGiven = false;
  TCashBook* FParent;
  // Declared before the expressions, which borrow the name space and its values.
  std::unique_ptr<TValueList> FPriceVars;
  std::unique_ptr<TNameSpace> FNameSpace;
  std::vector<TTypedValue*> FParamVars;
  std::vector<TGridRef> FGridRefs;
  std::unique_ptr<TExpression> FPriceFunc;
  std::vector<double> FQuantities;
  std::vector<double> FCashValues;
};

class TCashBook {
 public:
  TCashBook();
  ~TCashBook();
  TCashBook(const TCashBook&) = delete;
  TCashBook& operator=(const TCashBook&) = delete;

  const std::string& sCurrency() const { return FCurrency; }
  void setCurrency(std::string s) { FCurrency = std::move(s); }
  TPackedDate ResetDOY() const { return FResetDOY; }
  void setResetDOY(TPackedDate d) { FResetDOY = d; }
  int iMonthInterval() const { return FMonthIntvl; }
  void setMonthInterval(int months) { FMonthIntvl = months; }
  double fDiscountRate() const { return FDiscount; }
  void setDiscountRate(double d) { FDiscount = d; }
  double fInitialBalance() const { return FInitBalance; }
  // Also sets the cash to the value and restarts the accounts.
  void setInitialBalance(double value);
  double fCashAtBank() const { return FCash; }
  double fDiscCashFlow() const;

  TLineItem* addLineItem(const std::string& sShortName, TLineItemType EarnOrSpend);
  int iLineItemCount(TLineItemType EarnOrSpend) const;
  TLineItem* getLineItem(TLineItemType EarnOrSpend, int Idx) const;
  TLineItem* getLineItem(TLineItemType EarnOrSpend, std::string_view sShortName) const;

  void addConstant(const std::string& sName, double fValue);
  int iConstantCount() const { return FConstants.Count(); }
  TTypedValue* getConstant(int Idx) const { return FConstants.Items(Idx); }
  TTypedValue* getConstant(std::string_view sConstName) const {
    return FConstants.byName(sConstName);
  }

  TPriceGrid* addGrid(const std::string& sGridName, int iNoRows, int iNoCols);
  int iGridCount() const { return static_cast<int>(FGrids.size()); }
  TPriceGrid* getGrid(int Idx) const;
  TPriceGrid* getGrid(std::string_view sGridName) const;

  // Moves the accounts to the day. They start on the first reset date on or after the first
  // day seen; period k starts k periods after that date.
  void setToday(TPackedDate Dt);
  TPackedDate today() const { return FToday; }
  TPackedDate startDay() const { return FStartDay; }
  int currentPeriod() const { return FCurrPeriod; }
  // Start of period k (k from 0); 0 before the accounts have started.
  TPackedDate periodStart(int k) const;

  // Raises CashbookError "Cashbook: line item <name> not recognised" for an unknown item while
  // the accounts run; before the first period nothing is booked.
  void Transact(TLineItemType EarnOrSpend, const std::string& sShortName,
                const std::vector<double>& Params, double Quantity);

  // The gross-margin report: UTF-8, TAB-separated, CR LF line ends, "." decimals.
  std::string reportText() const;
  // Writes reportText to a temporary file beside sFileName and renames it over sFileName, so a
  // failed write leaves the old report. Raises CashbookError naming the file.
  void writeReport(const std::string& sFileName) const;
  // Whether a file's first line is the first line of a report ("Period", a TAB, then a TAB and
  // "MM/YY" for each period): only such a file may a later report replace.
  static bool bIsReportFirstLine(const std::string& line);

 private:
  std::string FCurrency = "$";
  TPackedDate FResetDOY;
  int FMonthIntvl = 12;
  double FDiscount = 0;
  double FInitBalance = 0;
  std::vector<std::unique_ptr<TLineItem>> FLineItems[2];
  TValueList FConstants;
  std::vector<std::unique_ptr<TPriceGrid>> FGrids;
  TPackedDate FToday = 0;
  double FCash = 0;
  TPackedDate FStartDay = 0;
  int FCurrPeriod = -1;
  TPackedDate FNextStart = 0;
};

// Fixed notation with the given decimals, rounded half away from zero on the shortest decimal
// form of x; "." always, never an exponent, no "-" on a value that rounds to 0.
std::string formatFixed(double x, int decimals);
// Decimals for an item's quantities, from the largest absolute quantity.
int quantityDecimals(double largestAbs);

}  // namespace vdn
