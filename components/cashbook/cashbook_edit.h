// The init values of a cashbook component as one record, shared by the component and its
// init-data editor, and their init XML (read and written through TEditorInfo). No window code.
#pragma once

#include <string>
#include <vector>

namespace vdn {

struct TLineItemValues {
  std::string sName;  // short name
  std::string sLongName;
  std::string sUnits;
  std::vector<std::string> sParams;
  std::string sPriceFunc;
};

struct TConstantValues {
  std::string sName;
  double fValue = 0;
};

// Rows are kept as given (a row of another length than the first is refused when the
// component starts); the column count is that of the first row.
struct TPriceGridValues {
  std::string sName;
  std::vector<double> fRowLimits;
  std::vector<double> fColLimits;
  std::vector<std::vector<double>> fGridValues;
  int iNoRows() const { return static_cast<int>(fGridValues.size()); }
  int iNoCols() const {
    return fGridValues.empty() ? 0 : static_cast<int>(fGridValues.front().size());
  }
};

// Any number of items, constants and grids; only the dialog bounds what its buttons add.
struct TCashbookEditorValues {
  std::string sCurrency = "$";
  int iResetDay = 1;
  int iResetMonth = 1;
  int iPeriodMonths = 12;
  double fInitBalance = 0;
  double fDiscountRate = 0;
  std::vector<TLineItemValues> IncomeItems;
  std::vector<TLineItemValues> ExpenseItems;
  std::vector<TConstantValues> Constants;
  std::vector<TPriceGridValues> Grids;
};

void initCashbookEditorValues(TCashbookEditorValues& values);

// The cashbook component's own description, for the init values' types and defaults.
const std::string& cashbookDescription();

// Init XML -> record. Elements of the four arrays with an empty name are dropped. Raises the
// XML layer's error for malformed text.
void readCashbookInitData(const std::string& sXML, TCashbookEditorValues& values);
// Record -> one-line init section holding every value, defaults included.
std::string writeCashbookInitData(const TCashbookEditorValues& values);

// Raises CashbookError naming the first value that the accounts cannot run with.
void checkCashbookValues(const TCashbookEditorValues& values);

}  // namespace vdn
