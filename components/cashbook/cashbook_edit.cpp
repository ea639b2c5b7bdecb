/*
 * Converts a cashbook's init XML into the shared value record and back, and checks a record before
 * the accounts are built from it. Reading starts from the record's defaults, collects the names of
 * the init elements the text holds, and reads only those scalars through a TEditorInfo built from
 * the component's own description; the four arrays are read whenever the info yields them, and
 * their unnamed entries are then removed. Writing fills a fresh TEditorInfo from every field of
 * the record and returns its text. checkCashbookValues throws on the first value out of range.
 */
#include "components/cashbook/cashbook_edit.h"

#include "components/cashbook/cashbook_wrap.h"
#include "core/stddate.h"
#include "core/xmlparser.h"
#include "framework/editutil.h"

#include <algorithm>
#include <cmath>

namespace vdn {

namespace {

// Used on all four arrays after reading, so an entry without a short name never reaches the
// record.
template <class T>
void dropUnnamed(std::vector<T>& list) {
  std::erase_if(list, [](const T& e) { return e.sName.empty(); });
}

// Names of the init values the text gives; the others keep the record's defaults.
std::vector<std::string> givenNames(const std::string& sXML) {
  std::vector<std::string> names;
  // A parse failure raises through requireParsed; names are collected in document order and a
  // repeated name simply appears twice.
  TXMLParser parser(sXML);
  parser.requireParsed("Invalid init section");
  for (XMLNode n = parser.firstElementChild(parser.rootNode(), "init"); n;
       n = parser.nextElementSibling(n, "init"))
    names.push_back(TXMLParser::getAttrValue(n, "name"));
  return names;
}

}  // namespace

// Restores the struct's member defaults: "$", 1 January, 12 months, zero balance and rate, empty
// arrays.
void initCashbookEditorValues(TCashbookEditorValues& values) { values = TCashbookEditorValues{}; }

const std::string& cashbookDescription() {
  // The lambda runs once, on the first call, because a function-local static is initialised only
  // once even when calls race; every later call returns the same string.
  static const std::string descr = [] {
    TCashbookInstance inst(nullptr);
    return inst.description();
  }();
  return descr;
}

void readCashbookInitData(const std::string& sXML, TCashbookEditorValues& values) {
  // Resetting first means a scalar missing from the text takes the default instead of whatever the
  // caller's record held before.
  initCashbookEditorValues(values);
  const std::vector<std::string> given = givenNames(sXML);
  const auto has = [&](const char* name) {
    return std::find(given.begin(), given.end(), name) != given.end();
  };
  TEditorInfo info(cashbookDescription());
  info.setXML(sXML);
  if (has("currency")) info.readValue("currency", values.sCurrency);
  if (has("reset_day")) info.readValue("reset_day", values.iResetDay);
  if (has("reset_month")) info.readValue("reset_month", values.iResetMonth);
  if (has("report_period")) info.readValue("report_period", values.iPeriodMonths);
  if (has("init_cash")) info.readValue("init_cash", values.fInitBalance);
  if (has("discount")) info.readValue("discount", values.fDiscountRate);
  // Each from-value helper clears its vector before filling it, so these arrays are replaced,
  // never appended to.
  if (const TTypedValue* v = info.readValue("income")) itemsFromValue(*v, values.IncomeItems);
  if (const TTypedValue* v = info.readValue("expenses")) itemsFromValue(*v, values.ExpenseItems);
  if (const TTypedValue* v = info.readValue("constants")) constantsFromValue(*v, values.Constants);
  if (const TTypedValue* v = info.readValue("grids")) gridsFromValue(*v, values.Grids);
  dropUnnamed(values.IncomeItems);
  dropUnnamed(values.ExpenseItems);
  dropUnnamed(values.Constants);
  dropUnnamed(values.Grids);
}

std::string writeCashbookInitData(const TCashbookEditorValues& values) {
  // The description supplies each value's type, so the typed writeValue overloads and the in-place
  // array writes below fill a complete init section.
  TEditorInfo info(cashbookDescription());
  info.writeValue("currency", std::string_view(values.sCurrency));
  info.writeValue("reset_day", values.iResetDay);
  info.writeValue("reset_month", values.iResetMonth);
  info.writeValue("report_period", values.iPeriodMonths);
  info.writeValue("init_cash", values.fInitBalance);
  info.writeValue("discount", values.fDiscountRate);
  // readValue hands back the value held inside info, so the helpers write the arrays in place
  // before the text is produced.
  if (TTypedValue* v = info.readValue("income")) itemsToValue(values.IncomeItems, *v);
  if (TTypedValue* v = info.readValue("expenses")) itemsToValue(values.ExpenseItems, *v);
  if (TTypedValue* v = info.readValue("constants")) constantsToValue(values.Constants, *v);
  if (TTypedValue* v = info.readValue("grids")) gridsToValue(values.Grids, *v);
  return info.sXMLText(true, -1);
}

void checkCashbookValues(const TCashbookEditorValues& v) {
  // Only builds the error; each check below throws it, so the first failing test wins and the
  // others are not reached.
  const auto fail = [](const std::string& what) { return CashbookError("Cashbook: " + what); };
  // The declared range: a longer period would carry its start past any calendar.
  if (v.iPeriodMonths < 1 || v.iPeriodMonths > 9999)
    throw fail("report_period must lie in 1..9999 months, not " +
               std::to_string(v.iPeriodMonths));
  // The message names the non-finite kind: NaN gives "nan", a positive infinity "inf", a negative
  // one "-inf".
  if (!std::isfinite(v.fInitBalance))
    throw fail("init_cash must be a finite amount, not " +
               std::string(std::isnan(v.fInitBalance) ? "nan"
                           : v.fInitBalance > 0     ? "inf"
                                                    : "-inf"));
  // The constant's own name goes into the message so the bad entry can be found.
  for (const TConstantValues& c : v.Constants)
    if (!std::isfinite(c.fValue)) throw fail("constant " + c.sName + " must be a finite number");
  // The month is tested before the day because the day's bound, daysInMonth, is looked up for this
  // month; with month 2 the bound is 28.
  if (v.iResetMonth < 1 || v.iResetMonth > 12)
    throw fail("reset_month must lie in 1..12, not " + std::to_string(v.iResetMonth));
  // A common year: a reset date of 29 February would not come every year.
  if (v.iResetDay < 1 || v.iResetDay > daysInMonth(v.iResetMonth, 2001))
    throw fail("reset_day " + std::to_string(v.iResetDay) + " is not a day of month " +
               std::to_string(v.iResetMonth));
  // iNoCols is the length of the first row, so the row check starts at the second row and reports
  // rows one-based: index 2 with 3 values against 4 reads "row 3 has 3 values where the first row
  // has 4".
  for (const TPriceGridValues& g : v.Grids) {
    const std::string grid = "grid " + g.sName;
    if (g.iNoRows() == 0) throw fail(grid + " has no rows");
    if (g.iNoCols() == 0) throw fail(grid + " has no columns");
    for (int r = 1; r < g.iNoRows(); ++r)
      if (static_cast<int>(g.fGridValues[static_cast<std::size_t>(r)].size()) != g.iNoCols())
        throw fail(grid + ": row " + std::to_string(r + 1) + " has " +
                   std::to_string(g.fGridValues[static_cast<std::size_t>(r)].size()) +
                   " values where the first row has " + std::to_string(g.iNoCols()));
    // N rows need N-1 limits between them, e.g. 3 rows need 2 row_limits; more limits than that
    // pass this check, fewer are refused.
    if (static_cast<int>(g.fRowLimits.size()) < g.iNoRows() - 1)
      throw fail(grid + " has " + std::to_string(g.fRowLimits.size()) + " row_limits for " +
                 std::to_string(g.iNoRows()) + " rows; it needs " +
                 std::to_string(g.iNoRows() - 1));
    if (static_cast<int>(g.fColLimits.size()) < g.iNoCols() - 1)
      throw fail(grid + " has " + std::to_string(g.fColLimits.size()) + " col_limits for " +
                 std::to_string(g.iNoCols()) + " columns; it needs " +
                 std::to_string(g.iNoCols() - 1));
  }
}

}  // namespace vdn
