/*
 * Implements the cashbook component: it converts property values to and from the shared init
 * record and drives a TCashBook from simulation events. The constructor registers the init and
 * output properties and the four events with their states. initProperty stores each init value
 * into FInitInfo, and only Initialise stage 2 validates that record and builds a new book from it.
 * Afterwards do_cashbook moves the book's date, earn and spend post transactions, and report
 * writes the book's text to a run output file. readProperty answers init properties from FInitInfo
 * and the two cash outputs from the live book.
 */
#include "components/cashbook/cashbook_wrap.h"

#include "core/runfiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vdn {

namespace {

// Gives an empty string when rec is not a record or has no such field, so a partial element still
// yields an entry.
std::string fieldText(const TTypedValue& rec, const char* name) {
  const TTypedValue* f = rec.isRecord() ? rec.getFieldByName(name) : nullptr;
  return f ? f->asString() : std::string();
}

// Gives 0.0 in the same missing cases as fieldText.
double fieldDouble(const TTypedValue& rec, const char* name) {
  const TTypedValue* f = rec.isRecord() ? rec.getFieldByName(name) : nullptr;
  return f ? f->asDouble() : 0.0;
}

// Members are indexed from 1 to memberCount; a missing array gives an empty vector.
std::vector<double> doubles(const TTypedValue* arr) {
  std::vector<double> out;
  if (!arr) return out;
  for (int i = 1; i <= arr->memberCount(); ++i) out.push_back(arr->getMember(i)->asDouble());
  return out;
}

// Sizes the array to exactly count, padding with 0.0 when values is shorter and ignoring the rest
// when longer: values {5, 7, 9} with count 2 writes {5, 7}, values {5} with count 2 writes {5, 0}.
void putDoubles(TTypedValue* arr, const std::vector<double>& values, std::size_t count) {
  if (!arr) return;
  arr->setElementCount(static_cast<int>(count));
  for (std::size_t i = 0; i < count; ++i)
    arr->getMember(static_cast<int>(i) + 1)->setValue(i < values.size() ? values[i] : 0.0);
}

// A field the record lacks is skipped without error.
void putText(TTypedValue& rec, const char* name, const std::string& text) {
  if (TTypedValue* f = rec.getFieldByName(name)) f->setValue(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Record <-> property values

void itemsFromValue(const TTypedValue& value, std::vector<TLineItemValues>& items) {
  // Cleared first so that a second read replaces the list instead of appending to it.
  items.clear();
  for (int i = 1; i <= value.memberCount(); ++i) {
    const TTypedValue& e = *value.getMember(i);
    TLineItemValues item;
    item.sName = fieldText(e, "name");
    item.sLongName = fieldText(e, "full_name");
    item.sUnits = fieldText(e, "units");
    item.sPriceFunc = fieldText(e, "price");
    // Params are read only from a record element that has the field; otherwise the item keeps an
    // empty list.
    if (const TTypedValue* p = e.isRecord() ? e.getFieldByName("params") : nullptr)
      for (int k = 1; k <= p->memberCount(); ++k)
        item.sParams.push_back(p->getMember(k)->asString());
    items.push_back(std::move(item));
  }
}

void itemsToValue(const std::vector<TLineItemValues>& items, TTypedValue& value) {
  // The destination is resized to the item count first, so member indices 1..size exist before
  // they are filled.
  value.setElementCount(static_cast<int>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    TTypedValue& e = *value.getMember(static_cast<int>(i) + 1);
    putText(e, "name", items[i].sName);
    putText(e, "full_name", items[i].sLongName);
    putText(e, "units", items[i].sUnits);
    putText(e, "price", items[i].sPriceFunc);
    // The params list is resized to this item's count, so a shorter list overwrites a longer one
    // completely.
    if (TTypedValue* p = e.getFieldByName("params")) {
      p->setElementCount(static_cast<int>(items[i].sParams.size()));
      for (std::size_t k = 0; k < items[i].sParams.size(); ++k)
        p->getMember(static_cast<int>(k) + 1)->setValue(items[i].sParams[k]);
    }
  }
}

void constantsFromValue(const TTypedValue& value, std::vector<TConstantValues>& constants) {
  constants.clear();
  for (int i = 1; i <= value.memberCount(); ++i) {
    const TTypedValue& e = *value.getMember(i);
    // A missing field yields "" or 0, so an element with no name comes through with an empty name.
    constants.push_back({fieldText(e, "name"), fieldDouble(e, "value")});
  }
}

void constantsToValue(const std::vector<TConstantValues>& constants, TTypedValue& value) {
  value.setElementCount(static_cast<int>(constants.size()));
  for (std::size_t i = 0; i < constants.size(); ++i) {
    TTypedValue& e = *value.getMember(static_cast<int>(i) + 1);
    putText(e, "name", constants[i].sName);
    if (TTypedValue* f = e.getFieldByName("value")) f->setValue(constants[i].fValue);
  }
}

void gridsFromValue(const TTypedValue& value, std::vector<TPriceGridValues>& grids) {
  grids.clear();
  for (int i = 1; i <= value.memberCount(); ++i) {
    const TTypedValue& e = *value.getMember(i);
    TPriceGridValues g;
    g.sName = fieldText(e, "name");
    // A non-record element gives a grid with an empty name and no rows or limits.
    if (e.isRecord()) {
      g.fRowLimits = doubles(e.getFieldByName("row_limits"));
      g.fColLimits = doubles(e.getFieldByName("col_limits"));
      if (const TTypedValue* rows = e.getFieldByName("values"))
        for (int r = 1; r <= rows->memberCount(); ++r)
          g.fGridValues.push_back(doubles(rows->getMember(r)));
    }
    grids.push_back(std::move(g));
  }
}

void gridsToValue(const std::vector<TPriceGridValues>& grids, TTypedValue& value) {
  value.setElementCount(static_cast<int>(grids.size()));
  for (std::size_t i = 0; i < grids.size(); ++i) {
    const TPriceGridValues& g = grids[i];
    TTypedValue& e = *value.getMember(static_cast<int>(i) + 1);
    putText(e, "name", g.sName);
    // Limits are written as one fewer than the rows or columns and each row as exactly cols
    // values: a 3 x 4 grid writes 2 row limits, 3 column limits and 3 rows of 4, a short row
    // padded with zeros and a long one cut.
    const std::size_t rows = static_cast<std::size_t>(g.iNoRows());
    const std::size_t cols = static_cast<std::size_t>(g.iNoCols());
    putDoubles(e.getFieldByName("row_limits"), g.fRowLimits, rows > 0 ? rows - 1 : 0);
    putDoubles(e.getFieldByName("col_limits"), g.fColLimits, cols > 0 ? cols - 1 : 0);
    if (TTypedValue* v = e.getFieldByName("values")) {
      v->setElementCount(static_cast<int>(rows));
      // r stays below fGridValues.size(), since rows was taken from it.
      for (std::size_t r = 0; r < rows; ++r)
        putDoubles(v->getMember(static_cast<int>(r) + 1), g.fGridValues[r], cols);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Report path

std::string cashbookReportPath(const std::string& sFileName) {
  // runOutputPath signals refusal with an empty path and puts its reason in why, which the error
  // passes on.
  std::string why;
  std::string path = runOutputPath(sFileName, why);
  if (path.empty())
    throw CashbookError("Cashbook: cannot write the report to " + sFileName + ": " + why);
  return path;
}

// ---------------------------------------------------------------------------------------------
// TCashbookInstance

TCashbookInstance::TCashbookInstance(void* pWrap)
    : TClockedInstance(pWrap, "Cashbook", "1.0", "Halvo Tarvell", D_TIME, "Current time step"),
      FCashbook(std::make_unique<TCashBook>()),
      FTransactParams(4, 0.0) {
  // The record starts at its defaults, so any init property that is never given keeps them.
  initCashbookEditorValues(FInitInfo);

  // One row per property; only the init flag separates the ten init values from the two cash
  // outputs, which are read but never initialised.
  struct Prop {
    const char* name;
    int id;
    bool init;
    const char* type;
    const char* descr;
    const char* note;
  };
  const Prop props[] = {
      {"currency", P_CURRENCY, true, "string",
       "Currency in which the prices and costs are calculated", " Default is '$'"},
      {"reset_day", P_RESET_DAY, true, "integer4", "Day of the start of the accounting year",
       "Default is 1"},
      {"reset_month", P_RESET_MONTH, true, "integer4", "Month of the start of the accounting year",
       "Default is 1"},
      {"report_period", P_REPORT_PERIOD, true, "integer4", "Number of months per time interval",
       "Default is 12 (1 year)"},
      {"init_cash", P_INIT_CASH, true, "double", "Initial cash balance", "Default is 0.0"},
      {"discount", P_DISCOUNT, true, "double", "Discount rate", "Default is 0.0"},
      {"income", P_INCOME, true, CASHBOOK_ITEMS_TYPE, "Definitions of income line items", ""},
      {"expenses", P_EXPENSES, true, CASHBOOK_ITEMS_TYPE, "Definitions of expense line items", ""},
      {"constants", P_CONSTANTS, true, CASHBOOK_CONSTANTS_TYPE,
       "List of numeric constants that may be used in price functions", ""},
      {"grids", P_GRIDS, true, CASHBOOK_GRIDS_TYPE,
       "List of price grids that may be used in price functions", ""},
      {"cash", P_CASH, false, "double", "The current value of the net cash surplus", ""},
      {"discount_cash", P_DISCOUNT_CASH, false, "double",
       "Discounted cash flow from the start of the simulation to the current date", ""},
  };
  // Every row is registered with the same fixed flags; only name, id, init flag, type and texts
  // differ.
  for (const Prop& p : props)
    addProperty(p.name, p.id, true, false, p.init, "-", false, p.type, p.descr, p.note);
  // The ranges match those that initProperty and checkCashbookValues enforce, and the first number
  // in each call equals the record's default.
  setIntegerLimits(P_RESET_DAY, 1, 1, 31);
  setIntegerLimits(P_RESET_MONTH, 1, 1, 12);
  setIntegerLimits(P_REPORT_PERIOD, 12, 1, 9999);
  setDoubleLimits(P_DISCOUNT, 0, 0, 0.99);

  addEvent("do_cashbook", E_DO_CASHBOOK, ekSubscribedEvent, "<type/>",
           "Sets the current reporting period", "", 0);
  addEvent("earn", E_EARN, ekSubscribedEvent, CASHBOOK_TRANSACT_TYPE,
           "Conducts an earning transaction",
           "Conducts a transaction in which the value corresponding to a quantity amount is "
           "accumulated in the line "
           "item denoted by name",
           0);
  addEvent("spend", E_SPEND, ekSubscribedEvent, CASHBOOK_TRANSACT_TYPE,
           "Conducts a spending transaction",
           "Conducts a transaction in which the value corresponding to a quantity amount is spent "
           "in the line item "
           "denoted by name",
           0);
  addEvent("report", E_REPORT, ekSubscribedEvent, CASHBOOK_REPORT_TYPE,
           "Writes the gross margin output to a text file", "", 0);
  // processEventState handles state 1 of do_cashbook by requesting the time driver and state 2 by
  // setting the book's date from the current time step.
  defineEventState(E_DO_CASHBOOK, 1, 0);
  defineEventState(E_DO_CASHBOOK, 2, 1);
  defineEventTransition(E_DO_CASHBOOK, 1, 0, 2);
  defineEventTransition(E_DO_CASHBOOK, 1, -1, -1);
  defineEventTransition(E_DO_CASHBOOK, 2, 0, -1);
  defineEventTransition(E_DO_CASHBOOK, 2, -1, -1);
  // Earn, spend and report use a single state, 1, and are handled directly when it is reached.
  for (int e : {E_EARN, E_SPEND, E_REPORT}) {
    defineEventState(e, 1, 1);
    defineEventTransition(e, 1, 0, -1);
    defineEventTransition(e, 1, -1, -1);
  }
}

TCashbookInstance::~TCashbookInstance() = default;

// Values only land in FInitInfo; nothing reaches the book until Initialise stage 2.
void TCashbookInstance::initProperty(int propertyID, TTypedValue& value) {
  TCashbookEditorValues& v = FInitInfo;
  switch (propertyID) {
    case P_RESET_DAY:
      v.iResetDay = static_cast<int>(value.asInteger());
      break;
    case P_RESET_MONTH:
      v.iResetMonth = static_cast<int>(value.asInteger());
      break;
    case P_REPORT_PERIOD:
      v.iPeriodMonths = static_cast<int>(value.asInteger());
      break;
    case P_INIT_CASH:
      v.fInitBalance = value.asDouble();
      break;
    case P_DISCOUNT: {
      // A rate per year as a fraction: -5 or 7 (meant as 7 %) would weigh every period wrongly.
      const double rate = value.asDouble();
      // Written as a negated range test so a NaN, for which both comparisons are false, is refused
      // too; a rate of 7 gives "discount 7 is not a discount rate".
      if (!(rate >= 0 && rate <= 0.99)) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", rate);
        throw std::runtime_error(std::string("Cashbook: discount ") + text +
                                 " is not a discount rate (a fraction of 0 to 0.99 a year; "
                                 "0.07 is 7 %)");
      }
      v.fDiscountRate = rate;
      break;
    }
    case P_CURRENCY:
      v.sCurrency = value.asString();
      break;
    case P_INCOME:
      itemsFromValue(value, v.IncomeItems);
      break;
    case P_EXPENSES:
      itemsFromValue(value, v.ExpenseItems);
      break;
    case P_CONSTANTS:
      constantsFromValue(value, v.Constants);
      break;
    case P_GRIDS:
      gridsFromValue(value, v.Grids);
      break;
    default:
      // P_CASH and P_DISCOUNT_CASH are outputs, so they also land here.
      throw CashbookError("Invalid ID code in initProperty");
  }
}

void TCashbookInstance::Initialise(int iStage) {
  // Every other stage leaves the book untouched.
  if (iStage == 2) buildCashBook();
}

void TCashbookInstance::buildCashBook() {
  // Validation first guarantees that the limit and row indexing below stays in range.
  checkCashbookValues(FInitInfo);
  // The new book is built aside and swapped in only at the end, so a throw on the way leaves the
  // previous book in place.
  auto book = std::make_unique<TCashBook>();
  const TCashbookEditorValues& v = FInitInfo;
  book->setCurrency(v.sCurrency);
  book->setResetDOY(packDate(v.iResetDay, v.iResetMonth, 0));
  book->setMonthInterval(v.iPeriodMonths);
  book->setDiscountRate(v.fDiscountRate);
  book->setInitialBalance(v.fInitBalance);
  for (const TConstantValues& c : v.Constants) book->addConstant(c.sName, c.fValue);
  for (const TPriceGridValues& g : v.Grids) {
    TPriceGrid* grid = book->addGrid(g.sName, g.iNoRows(), g.iNoCols());
    // r + 1 < rows sets the N-1 limits between N rows; checkCashbookValues ensured there are at
    // least that many.
    for (int r = 0; r + 1 < g.iNoRows(); ++r)
      grid->setRowLimit(r, g.fRowLimits[static_cast<std::size_t>(r)]);
    for (int c = 0; c + 1 < g.iNoCols(); ++c)
      grid->setColLimit(c, g.fColLimits[static_cast<std::size_t>(c)]);
    for (int r = 0; r < g.iNoRows(); ++r)
      for (int c = 0; c < g.iNoCols(); ++c)
        grid->setGridValue(r, c,
                           g.fGridValues[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
  }
  // Shared by income and expenses; only the kind passed in differs.
  const auto addItems = [&](const std::vector<TLineItemValues>& items, TLineItemType kind) {
    for (const TLineItemValues& iv : items) {
      TLineItem* item = book->addLineItem(iv.sName, kind);
      // An empty long name is not passed on, leaving the book's own value.
      if (!iv.sLongName.empty()) item->setLongName(iv.sLongName);
      item->setUnits(iv.sUnits);
      // Parameter names are set from index 0 in list order.
      for (std::size_t k = 0; k < iv.sParams.size(); ++k)
        item->setParamName(static_cast<int>(k), iv.sParams[k]);
      item->SetsPriceFunction(iv.sPriceFunc);
    }
  };
  addItems(v.IncomeItems, liINCOME);
  addItems(v.ExpenseItems, liEXPENSE);
  FCashbook = std::move(book);
}

// The ten init properties read back from FInitInfo, so they show the values given, not what the
// book later did with them.
void TCashbookInstance::readProperty(int propertyID, uint32_t, TPropertyInfo& info) {
  const TCashbookEditorValues& v = FInitInfo;
  switch (propertyID) {
    case P_RESET_DAY:
      info.setValue(static_cast<std::int64_t>(v.iResetDay));
      break;
    case P_RESET_MONTH:
      info.setValue(static_cast<std::int64_t>(v.iResetMonth));
      break;
    case P_REPORT_PERIOD:
      info.setValue(static_cast<std::int64_t>(v.iPeriodMonths));
      break;
    case P_INIT_CASH:
      info.setValue(v.fInitBalance);
      break;
    case P_DISCOUNT:
      info.setValue(v.fDiscountRate);
      break;
    case P_CURRENCY:
      info.setValue(v.sCurrency);
      break;
    case P_INCOME:
      itemsToValue(v.IncomeItems, info);
      break;
    case P_EXPENSES:
      itemsToValue(v.ExpenseItems, info);
      break;
    case P_CONSTANTS:
      constantsToValue(v.Constants, info);
      break;
    case P_GRIDS:
      gridsToValue(v.Grids, info);
      break;
    case P_CASH:
      // FCashbook is never null: the constructor creates an empty book and buildCashBook only
      // replaces it.
      info.setValue(FCashbook->fCashAtBank());
      break;
    case P_DISCOUNT_CASH:
      info.setValue(FCashbook->fDiscCashFlow());
      break;
    default:
      throw CashbookError("Invalid ID code in readProperty");
  }
}

int TCashbookInstance::processEventState(int eventID, int state, uint32_t publisher,
                                         TTypedValue* params) {
  switch (eventID) {
    case E_DO_CASHBOOK:
      if (state == 1)
        sendDriverRequest(D_TIME, E_DO_CASHBOOK);
      else if (state == 2)
        FCashbook->setToday(timeStep().Start().asStdDate());
      return 0;
    case E_EARN:
    case E_SPEND: {
      // A transaction event without parameters posts nothing.
      if (!params) return 0;
      static const char* const names[4] = {"param1", "param2", "param3", "param4"};
      // A param field absent from the event keeps the value left by an earlier transaction, since
      // FTransactParams persists between events.
      for (int i = 0; i < 4; ++i)
        if (const TTypedValue* f = params->getFieldByName(names[i]))
          FTransactParams[static_cast<std::size_t>(i)] = f->asDouble();
      const TTypedValue* name = params->getFieldByName("name");
      const TTypedValue* amount = params->getFieldByName("amount");
      // A missing name is passed as an empty string and a missing amount as 0.
      FCashbook->Transact(eventID == E_EARN ? liINCOME : liEXPENSE,
                          name ? name->asString() : std::string(), FTransactParams,
                          amount ? amount->asDouble() : 0.0);
      return 0;
    }
    case E_REPORT: {
      // A report event without a file name is ignored rather than refused.
      const TTypedValue* f = params ? params->getFieldByName("filename") : nullptr;
      const std::string file = f ? f->asString() : std::string();
      if (!file.empty()) {
        try {
          writeRunOutput(file, FCashbook->reportText(), "cash-book report",
                         &TCashBook::bIsReportFirstLine);
        } catch (const std::runtime_error& e) {
          throw CashbookError("Cashbook: cannot write the report to " + file + ": " + e.what());
        }
      }
      return 0;
    }
    default:
      // Events other than these four go to the TCropwellInstance handler.
      return TCropwellInstance::processEventState(eventID, state, publisher, params);
  }
}

}  // namespace vdn
