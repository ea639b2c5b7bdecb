/*
 * Implements the cash book's parts: bounds-checked price grids, line items whose price expressions
 * are parsed into each item's own value list, and the book that owns items, constants and grids,
 * tracks accounting periods, books transactions and produces the discounted cash flow and the
 * tab-separated report. Constants and grids must be added before an item's price function is set,
 * because SetsPriceFunction copies the constants' values and scans for the grids present at that
 * moment. setToday must reach the start day before TCashBook::Transact books anything. The
 * report's first line is built so that bIsReportFirstLine accepts it.
 */
#include "components/cashbook/cashclass.h"

#include "core/folderfile.h"
#include "core/stdstrng.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";

// The '.' counts as part of a name, so "x.g[" is not taken as a reference to grid "g".
bool isIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// The first place from `from` where `name` followed by "[" stands as a whole identifier,
// letter case ignored; npos when none.
std::size_t findGridReference(const std::string& text, const std::string& name, std::size_t from) {
  if (name.empty()) return std::string::npos;
  // The bound keeps the '[' index inside the text: for text "g[1]" and name "g", only at = 0 is
  // tried and text[1] is the '['.
  for (std::size_t at = from; at + name.size() < text.size(); ++at) {
    if (text[at + name.size()] != '[') continue;
    // A name preceded by an identifier character is the tail of a longer name, e.g. "bigg[" when
    // looking for "g".
    if (at > 0 && isIdentChar(text[at - 1])) continue;
    if (sameTextIgnoringCase(std::string_view(text).substr(at, name.size()), name)) return at;
  }
  return std::string::npos;
}

double numberOf(TExpression& e) {
  e.Evaluate();
  const TTypedValue* v = e.Value();
  // Thrown as ExpressionError so that TLineItem::Transact rewraps it with the item's name.
  if (!v) throw ExpressionError("Expression \"" + e.getText() + "\" has no value");
  return v->asDouble();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Number texts

std::string formatFixed(double x, int decimals) {
  if (!std::isfinite(x)) return std::isnan(x) ? "nan" : (x > 0 ? "inf" : "-inf");
  // Clamping keeps `all` within its size: at most one spare place, 309 integer digits of a double
  // and 30 decimals.
  decimals = std::clamp(decimals, 0, 30);
  // The shortest text that reads back as x, in fixed notation: what the number means.
  char buf[400];
  // The sign is dropped here and put back at the end, so rounding works on magnitudes only.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
  const char* dot = std::find(buf, res.ptr, '.');
  const char* frac = dot == res.ptr ? res.ptr : dot + 1;
  const int fracLen = static_cast<int>(res.ptr - frac);
  // Digits without the point, cut or padded to the decimals, one spare place in front.
  char all[440];
  all[0] = '0';
  int n = 1;
  for (const char* c = buf; c != dot; ++c) all[n++] = *c;
  for (int i = 0; i < decimals; ++i) all[n++] = i < fracLen ? frac[i] : '0';
  // Rounds on the first dropped digit of the shortest text, not on the binary value: 2.675 with 2
  // decimals gives "0267", dropped '5', so "2.68". A carry runs through nines into the spare
  // place: 9.995 gives "0999" then "1000", printed "10.00".
  if (fracLen > decimals && frac[decimals] >= '5') {
    int i = n - 1;
    while (all[i] == '9') all[i--] = '0';
    ++all[i];
  }
  const int intEnd = n - decimals;
  // The spare leading '0' is dropped unless it is the only integer digit: 0.5 with 2 decimals
  // gives "0050" and prints "0.50".
  int first = all[0] == '0' && intEnd > 1 ? 1 : 0;
  bool zero = true;
  // A value that rounds to zero gets no sign, so -0.001 with 2 decimals prints "0.00".
  for (int i = 0; i < n && zero; ++i) zero = all[i] == '0';
  std::string out;
  out.reserve(static_cast<std::size_t>(n + 2));
  if (x < 0 && !zero) out += '-';
  out.append(all + first, all + intEnd);
  if (decimals > 0) {
    out += '.';
    out.append(all + intEnd, all + n);
  }
  return out;
}

// Fewer decimals for larger quantities: a largest quantity of 123.4 gives 2, so it prints as
// "123.40"; 0 gives none.
int quantityDecimals(double q) {
  if (q >= 10000 || q == 0) return 0;
  if (q >= 1000) return 1;
  if (q >= 100) return 2;
  if (q >= 10) return 3;
  if (q >= 1) return 4;
  return 5;
}

// ---------------------------------------------------------------------------------------------
// TPriceGrid

TPriceGrid::TPriceGrid(std::string sGridName, int iNoRows, int iNoCols)
    : FName(std::move(sGridName)),
      FRows(std::max(iNoRows, 0)),
      FCols(std::max(iNoCols, 0)),
      FRowLimits(static_cast<std::size_t>(std::max(FRows - 1, 0)), 0.0),
      FColLimits(static_cast<std::size_t>(std::max(FCols - 1, 0)), 0.0),
      FValues(static_cast<std::size_t>(FRows) * static_cast<std::size_t>(FCols), 0.0) {}

double TPriceGrid::fRowLimit(int idx) const {
  return idx >= 0 && idx < FRows - 1 ? FRowLimits[static_cast<std::size_t>(idx)] : 0.0;
}
void TPriceGrid::setRowLimit(int idx, double value) {
  if (idx >= 0 && idx < FRows - 1) FRowLimits[static_cast<std::size_t>(idx)] = value;
}
double TPriceGrid::fColLimit(int idx) const {
  return idx >= 0 && idx < FCols - 1 ? FColLimits[static_cast<std::size_t>(idx)] : 0.0;
}
void TPriceGrid::setColLimit(int idx, double value) {
  if (idx >= 0 && idx < FCols - 1) FColLimits[static_cast<std::size_t>(idx)] = value;
}
// Row-major: in a grid of 3 columns, (1, 2) is value 5.
double TPriceGrid::fGridValue(int row, int col) const {
  if (row < 0 || row >= FRows || col < 0 || col >= FCols) return 0.0;
  return FValues[static_cast<std::size_t>(row) * static_cast<std::size_t>(FCols) +
                 static_cast<std::size_t>(col)];
}
void TPriceGrid::setGridValue(int row, int col, double value) {
  if (row < 0 || row >= FRows || col < 0 || col >= FCols) return;
  FValues[static_cast<std::size_t>(row) * static_cast<std::size_t>(FCols) +
          static_cast<std::size_t>(col)] = value;
}

// With row limits [10, 20] (3 rows), x = 10 gives row 0, x = 15 row 1, and x = 25 the last row. A
// grid with no rows or columns reads 0.
double TPriceGrid::getValue(double fRowX, double fColX) const {
  int r = 0;
  while (r < FRows - 1 && FRowLimits[static_cast<std::size_t>(r)] < fRowX) ++r;
  int c = 0;
  while (c < FCols - 1 && FColLimits[static_cast<std::size_t>(c)] < fColX) ++c;
  return fGridValue(r, c);
}

bool TPriceGrid::bMatches(std::string_view sMatchName) const {
  return sameTextIgnoringCase(FName, sMatchName);
}

// ---------------------------------------------------------------------------------------------
// TLineItem

TLineItem::TLineItem(TCashBook* AParent, std::string sShortName)
    : FShortName(std::move(sShortName)),
      FLongName(FShortName),
      FParent(AParent),
      FPriceVars(std::make_unique<TValueList>()),
      FNameSpace(std::make_unique<TNameSpace>()) {
  // The expressions built on FNameSpace resolve constants, parameters and grid__N names through
  // FPriceVars.
  FNameSpace->Push(FPriceVars.get());
}

// Releases the expressions and grid references before the values they use are deleted.
TLineItem::~TLineItem() { clearPriceFunction(); }

std::string TLineItem::getParamName(int i) const {
  return i >= 0 && i < iParamCount() ? FParamNames[static_cast<std::size_t>(i)] : std::string();
}

// Names are lower-cased, so "Weight" is stored as "weight". An index beyond the count changes
// nothing and causes no parse.
void TLineItem::setParamName(int i, std::string_view name) {
  const std::string lower = asciiLowerCase(name);
  if (i >= 0 && i < iParamCount())
    FParamNames[static_cast<std::size_t>(i)] = lower;
  else if (i == iParamCount())
    FParamNames.push_back(lower);
  else
    return;
  // Parsing again rebuilds FParamVars to match the new names; a parse failure is raised from here
  // as CashbookError.
  if (FPriceGiven) SetsPriceFunction(FPriceString);
}

bool TLineItem::bMatches(std::string_view sName) const {
  return sameTextIgnoringCase(FShortName, sName);
}

// Expressions and grid references hold pointers into FPriceVars, so they go first; the values are
// then deleted from the back.
void TLineItem::clearPriceFunction() {
  FPriceFunc.reset();
  FGridRefs.clear();
  FParamVars.clear();
  while (FPriceVars->Count() > 0) FPriceVars->Delete(FPriceVars->Count() - 1);
}

void TLineItem::SetsPriceFunction(const std::string& Value) {
  clearPriceFunction();
  FPriceString = Value;
  FPriceGiven = true;
  try {
    if (FParent) {
      // Constants are copied by value, so a constant changed in the book reaches this item only
      // when its price function is parsed again.
      for (int i = 0; i < FParent->iConstantCount(); ++i) {
        const TTypedValue* c = FParent->getConstant(i);
        auto copy = std::make_unique<TExpressionValue>(c->name(), btyDouble);
        copy->setValue(c->asDouble());
        FPriceVars->Add(std::move(copy));
      }
    }
    // FParamVars follows FParamNames order, so Transact's Params[i] sets parameter i.
    for (const std::string& p : FParamNames)
      FParamVars.push_back(FPriceVars->Add(std::make_unique<TExpressionValue>(p, btyDouble)));

    std::string text = Value;
    if (FParent) {
      for (int g = 0; g < FParent->iGridCount(); ++g) {
        TPriceGrid* grid = FParent->getGrid(g);
        std::size_t at = 0;
        // Each match is replaced by a unique "grid__N" (N counts across all grids) and the search
        // resumes after it. For example, "price[size, 2] * 1.1" with a 3 x 4 grid "price" becomes
        // "grid__0 * 1.1", with row "size" and column "2".
        while ((at = findGridReference(text, grid->sName(), at)) != std::string::npos) {
          TGridRef ref;
          ref.referredGrid = grid;
          ref.sRefName = "grid__" + std::to_string(FGridRefs.size());
          const std::size_t open = at + grid->sName().size();
          // With no closing ']', the rest of the text is taken as the index and is replaced as
          // well.
          const std::size_t close = text.find(']', open);
          const std::string inside = text.substr(
              open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
          text.replace(at, close == std::string::npos ? std::string::npos : close + 1 - at,
                       ref.sRefName);
          at += ref.sRefName.size();

          std::string rowText, colText;
          // A one-row grid takes its single index as the column and a one-column grid as the row;
          // a 1 x 1 grid has neither, so it always reads value (0, 0).
          if (grid->iRowCount() >= 2 && grid->iColCount() >= 2) {
            const auto comma = inside.find(',');
            rowText = blanksTrimmed(inside.substr(0, comma));
            if (comma != std::string::npos) colText = blanksTrimmed(inside.substr(comma + 1));
          } else if (grid->iRowCount() == 1 && grid->iColCount() >= 2) {
            colText = blanksTrimmed(inside);
          } else if (grid->iColCount() == 1 && grid->iRowCount() >= 2) {
            rowText = blanksTrimmed(inside);
          }
          if (!rowText.empty()) ref.row = std::make_unique<TExpression>(rowText, FNameSpace.get());
          if (!colText.empty())
            ref.column = std::make_unique<TExpression>(colText, FNameSpace.get());
          // A value already named grid__N, such as a constant, is reused as this reference's
          // variable.
          ref.variable = FPriceVars->byName(ref.sRefName);
          if (!ref.variable)
            ref.variable =
                FPriceVars->Add(std::make_unique<TExpressionValue>(ref.sRefName, btyDouble));
          FGridRefs.push_back(std::move(ref));
        }
      }
    }
    // The rewritten text is parsed last, after every name it uses exists in FPriceVars.
    FPriceFunc = std::make_unique<TExpression>(text, FNameSpace.get());
  } catch (const ExpressionError& e) {
    // After a failure the item has no price function, so Transact raises "has no price function".
    // FPriceString and FPriceGiven are kept, so a later setParamName tries again.
    clearPriceFunction();
    throw CashbookError("Cashbook: price function of line item " + FShortName + ": " + e.what());
  }
}

// Negative counts become 0; existing periods keep their values and new ones start at 0.
void TLineItem::setPeriodCount(int n) {
  n = std::max(n, 0);
  FQuantities.resize(static_cast<std::size_t>(n), 0.0);
  FCashValues.resize(static_cast<std::size_t>(n), 0.0);
}

double TLineItem::fQuantity(int period) const {
  return period >= 0 && period < iPeriodCount() ? FQuantities[static_cast<std::size_t>(period)]
                                                : 0.0;
}

double TLineItem::fCashValue(int period) const {
  return period >= 0 && period < iPeriodCount() ? FCashValues[static_cast<std::size_t>(period)]
                                                : 0.0;
}

void TLineItem::Transact(int Period, const std::vector<double>& Params, double& Cash,
                         double Quantity) {
  if (Period < 0) {
    Cash = 0;
    return;
  }
  if (!FPriceFunc)
    throw CashbookError("Cashbook: line item " + FShortName + " has no price function");
  // Extra parameters are ignored; missing ones keep whatever value they last held.
  const std::size_t n = std::min(FParamVars.size(), Params.size());
  for (std::size_t i = 0; i < n; ++i) FParamVars[i]->setValue(Params[i]);
  try {
    // Grid values are looked up first, so the grid__N variables are current when the price is
    // evaluated.
    for (TGridRef& ref : FGridRefs) {
      const double r = ref.row ? numberOf(*ref.row) : 0.0;
      const double c = ref.column ? numberOf(*ref.column) : 0.0;
      ref.variable->setValue(ref.referredGrid->getValue(r, c));
    }
    // E.g. a price of 2.5 for Quantity 40 gives Cash 100.
    Cash = numberOf(*FPriceFunc) * Quantity;
  } catch (const ExpressionError& e) {
    throw CashbookError("Cashbook: price function of line item " + FShortName + ": " + e.what());
  }
  // The period lists grow only after pricing succeeds, so a failed price books nothing.
  if (Period >= iPeriodCount()) setPeriodCount(Period + 1);
  FQuantities[static_cast<std::size_t>(Period)] += Quantity;
  FCashValues[static_cast<std::size_t>(Period)] += Cash;
}

// ---------------------------------------------------------------------------------------------
// TCashBook

TCashBook::TCashBook() : FResetDOY(packDate(1, 1, 0)) {}

TCashBook::~TCashBook() = default;

// The start day is kept, so the next setToday on or after it re-enters period 0 and counts forward
// from there.
void TCashBook::setInitialBalance(double value) {
  FInitBalance = value;
  FCash = value;
  FCurrPeriod = -1;
}

TLineItem* TCashBook::addLineItem(const std::string& sShortName, TLineItemType EarnOrSpend) {
  // FLineItems is indexed by the enum value (0 income, 1 expense). Duplicate names are allowed;
  // lookup by name returns the first.
  auto& list = FLineItems[EarnOrSpend];
  list.push_back(std::make_unique<TLineItem>(this, sShortName));
  return list.back().get();
}

int TCashBook::iLineItemCount(TLineItemType EarnOrSpend) const {
  return static_cast<int>(FLineItems[EarnOrSpend].size());
}

TLineItem* TCashBook::getLineItem(TLineItemType EarnOrSpend, int Idx) const {
  const auto& list = FLineItems[EarnOrSpend];
  return Idx >= 0 && Idx < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(Idx)].get()
                                                         : nullptr;
}

TLineItem* TCashBook::getLineItem(TLineItemType EarnOrSpend, std::string_view sShortName) const {
  for (const auto& item : FLineItems[EarnOrSpend])
    if (item->bMatches(sShortName)) return item.get();
  return nullptr;
}

void TCashBook::addConstant(const std::string& sName, double fValue) {
  auto v = std::make_unique<TExpressionValue>(sName, btyDouble);
  v->setValue(fValue);
  FConstants.Add(std::move(v));
}

TPriceGrid* TCashBook::addGrid(const std::string& sGridName, int iNoRows, int iNoCols) {
  FGrids.push_back(std::make_unique<TPriceGrid>(sGridName, iNoRows, iNoCols));
  return FGrids.back().get();
}

TPriceGrid* TCashBook::getGrid(int Idx) const {
  return Idx >= 0 && Idx < iGridCount() ? FGrids[static_cast<std::size_t>(Idx)].get() : nullptr;
}

TPriceGrid* TCashBook::getGrid(std::string_view sGridName) const {
  for (const auto& g : FGrids)
    if (g->bMatches(sGridName)) return g.get();
  return nullptr;
}

TPackedDate TCashBook::periodStart(int k) const {
  if (FStartDay == 0) return 0;
  // E.g. with a start of 1 Jul 2020 and a 12-month interval, period 2 starts on 1 Jul 2022.
  return shiftDate(FStartDay, 0, FMonthIntvl * k, 0);
}

void TCashBook::setToday(TPackedDate Dt) {
  FToday = Dt;
  // The start is chosen once, from the first day seen. With reset day 1 Jul and first day 15 Sep
  // 2020, 1 Jul 2020 is earlier, so the start becomes 1 Jul 2021; a first day of 1 Jul itself
  // keeps that year.
  if (FCurrPeriod == -1 && FStartDay == 0) {
    FStartDay = packDate(packedDay(FResetDOY), packedMonth(FResetDOY), packedYear(Dt));
    if (FStartDay < Dt) FStartDay = shiftDate(FStartDay, 0, 0, 1);
  }
  // Days before the start leave the period at -1, so transactions are not booked.
  if (FCurrPeriod == -1 && FToday >= FStartDay) {
    FCurrPeriod = 0;
    FNextStart = periodStart(1);
  }
  // An interval below one month never advances past period 0, which also keeps the loop from
  // running without end.
  if (FCurrPeriod >= 0 && FMonthIntvl >= 1) {
    // Each start is counted from the first, so a day clipped in a short month comes back.
    while (FToday >= FNextStart) {
      ++FCurrPeriod;
      FNextStart = periodStart(FCurrPeriod + 1);
    }
  }
}

void TCashBook::Transact(TLineItemType EarnOrSpend, const std::string& sShortName,
                         const std::vector<double>& Params, double Quantity) {
  // Before the accounts start, even an unknown item name is ignored silently.
  if (FCurrPeriod < 0) return;
  TLineItem* item = getLineItem(EarnOrSpend, sShortName);
  if (!item) throw CashbookError("Cashbook: line item " + sShortName + " not recognised");
  double cash = 0;
  item->Transact(FCurrPeriod, Params, cash, Quantity);
  if (EarnOrSpend == liINCOME)
    FCash += cash;
  else
    FCash -= cash;
}

double TCashBook::fDiscCashFlow() const {
  double f;
  // Per-period factor (1 - rate)^(months/12): a rate of 0.1 with 6-month periods gives 0.9^0.5 ≈
  // 0.9487. Period i is weighted factor^i, so period 0 is undiscounted; a rate of 1 or more counts
  // only period 0.
  if (FDiscount <= 0)
    f = 1;
  else if (FDiscount >= 1)
    f = 0;
  else
    f = std::pow(1.0 - FDiscount, static_cast<double>(FMonthIntvl) / 12.0);
  double result = FInitBalance;
  double weight = 1;
  for (int i = 0; i <= FCurrPeriod; ++i) {
    double net = 0;
    for (const auto& item : FLineItems[liINCOME]) net += item->fCashValue(i);
    for (const auto& item : FLineItems[liEXPENSE]) net -= item->fCashValue(i);
    result += net * weight;
    weight *= f;
  }
  return result;
}

std::string TCashBook::reportText() const {
  // P covers periods 0 to the current one; before the start it is 0 and only headings, names and
  // totals are written.
  const int P = FCurrPeriod + 1;
  std::string dates;
  for (int k = 0; k < P; ++k) dates += "\t" + formatPackedDate(periodStart(k), "MM/YY");

  std::string out;
  out.reserve(static_cast<std::size_t>(64 + 16 * P) *
              static_cast<std::size_t>(8 + 2 * (FLineItems[0].size() + FLineItems[1].size())));
  // Filled by cashLines and read by the gross-margin line, so both cashLines calls must run first.
  std::vector<double> totals[2];
  auto cashLines = [&](TLineItemType t, const char* totalName) {
    totals[t].assign(static_cast<std::size_t>(P), 0.0);
    for (const auto& item : FLineItems[t]) {
      out += item->sLongName() + "\t" + FCurrency;
      for (int k = 0; k < P; ++k) {
        const double c = item->fCashValue(k);
        totals[t][static_cast<std::size_t>(k)] += c;
        out += '\t';
        out += formatFixed(c, 2);
      }
      out += CRLF;
    }
    out += std::string(totalName) + "\t" + FCurrency;
    for (int k = 0; k < P; ++k)
      out += "\t" + formatFixed(totals[t][static_cast<std::size_t>(k)], 2);
    out += CRLF;
    out += CRLF;
  };
  auto quantityLines = [&](TLineItemType t) {
    for (const auto& item : FLineItems[t]) {
      double q = 0;
      // One decimal count per item, from its largest absolute quantity across all periods.
      for (int k = 0; k < P; ++k) q = std::max(q, std::fabs(item->fQuantity(k)));
      const int d = quantityDecimals(q);
      out += item->sLongName() + "\t" + item->sUnits();
      for (int k = 0; k < P; ++k) {
        out += '\t';
        out += formatFixed(item->fQuantity(k), d);
      }
      out += CRLF;
    }
    out += CRLF;
  };

  // dates starts with a TAB, so the heading reads "Period", TAB, TAB, then dates, leaving the
  // currency column empty under the first TAB.
  out += "Period\t" + dates + CRLF;
  cashLines(liINCOME, "INCOME");
  cashLines(liEXPENSE, "EXPENSE");
  out += "GROSS MARGIN\t" + FCurrency;
  for (int k = 0; k < P; ++k)
    out += "\t" + formatFixed(totals[liINCOME][static_cast<std::size_t>(k)] -
                                  totals[liEXPENSE][static_cast<std::size_t>(k)],
                              2);
  out += CRLF;
  out += CRLF;
  out += "Item\tUnits" + dates + CRLF;
  quantityLines(liINCOME);
  quantityLines(liEXPENSE);
  return out;
}

void TCashBook::writeReport(const std::string& sFileName) const {
  namespace fs = std::filesystem;
  const fs::path target(sFileName);
  // A bare file name is written in the current folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  try {
    std::string why;
    const TFileDescriptor dir = openFolder(folder.string(), why);
    if (!dir) throw std::runtime_error(why);
    // Errors from opening the folder or replacing the file are raised again as CashbookError
    // naming the file.
    replaceFileAt(dir.get(), target.filename().string(), reportText(), {});
  } catch (const std::runtime_error& e) {
    throw CashbookError("Cashbook: cannot write the report " + sFileName + ": " + e.what());
  }
}

bool TCashBook::bIsReportFirstLine(const std::string& line) {
  static const std::string head = "Period\t";
  if (line.compare(0, head.size(), head) != 0) return false;
  // Each period: TAB, two digits, "/", two digits.
  const std::size_t rest = line.size() - head.size();
  // Each period takes exactly 6 characters: "Period\t\t07/21\t07/22" leaves 12, which is two
  // periods. A heading with no periods leaves 0 and is accepted.
  if (rest % 6 != 0) return false;
  for (std::size_t at = head.size(); at < line.size(); at += 6) {
    const char* c = line.data() + at;
    const auto digit = [](char d) { return d >= '0' && d <= '9'; };
    if (c[0] != '\t' || !digit(c[1]) || !digit(c[2]) || c[3] != '/' || !digit(c[4]) ||
        !digit(c[5]))
      return false;
  }
  return true;
}

}  // namespace vdn
