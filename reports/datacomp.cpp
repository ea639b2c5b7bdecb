/*
 * Implements the shared part of the data sections: a list of owned provider settings, found by
 * 1-based position or by provider number, with columns added to a setting by that number.
 * readProvider first pushes the setting's aggregation, transform, date flag and time range into
 * its provider, then reads the rows into the provider's text array. Expression columns are then
 * evaluated row by row. Each variable is bound to the cell of the same-named field, at that
 * field's offset among the data columns, and the result is formatted as a number or as escaped
 * text. readProvider must run before fieldValue or fieldValueText for a row to hold current data.
 */
#include "reports/datacomp.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/stdstrng.h"
#include "core/textformat.h"
#include "core/typeval.h"
#include "reports/pagefile.h"
#include "rules/expression.h"

namespace vdn {

namespace {

// The match ignores case and the first matching field wins; null when no field has that name.
const TFieldDescr* fieldByName(const TProviderSettings& setting, const std::string& name) {
  for (const auto& f : setting.fieldList)
    if (sameTextIgnoringCase(f->fieldName, name)) return f.get();
  return nullptr;
}

// "0.00e-" style: mantissa with p decimals, the exponent without "+" or leading zeros.
std::string scientific(double v, int p) {
  // The formatted text is split at 'e', and the sign and leading zeros of the exponent are
  // stripped. For example, text such as "1.23e-04" becomes "1.23e-4", and "5.00e+00" becomes
  // "5.00e0".
  std::string s = formatReal("." + std::to_string(p) + "e", v);
  const std::size_t e = s.find('e');
  // Text without an 'e' is returned as it came.
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  bool neg = false;
  if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
    neg = ex[0] == '-';
    ex.erase(0, 1);
  }
  while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
  return mant + "e" + (neg ? "-" : "") + ex;
}

}  // namespace

// The label is picked by the enum's numeric value, so the array order must follow TAggreg's order.
// Any value outside 0..7 yields "none".
std::string_view aggregLabel(TAggreg a) {
  static constexpr std::string_view labels[] = {"none", "sum", "av.",    "count",
                                                "max",  "min", "stddev", "median"};
  const int i = static_cast<int>(a);
  return (i >= 0 && i < 8) ? labels[i] : std::string_view("none");
}

// Provider numbers are not checked for duplicates; getProviderByID returns the first setting with
// a given number. The returned pointer stays valid when the vector grows, because each setting
// lives in its own unique_ptr.
TProviderSettings* TDataComponent::addProvider(int providerID) {
  auto s = std::make_unique<TProviderSettings>();
  s->providerID = providerID;
  providerList.push_back(std::move(s));
  return providerList.back().get();
}

// Position 1 maps to element 0, and 0 or a negative position gives null.
TProviderSettings* TDataComponent::getProvider(int index) const {
  if (index < 1 || index > providerCount()) return nullptr;
  return providerList[static_cast<std::size_t>(index - 1)].get();
}

TProviderSettings* TDataComponent::getProviderByID(int providerID) const {
  for (const auto& s : providerList)
    if (s->providerID == providerID) return s.get();
  return nullptr;
}

void TDataComponent::setProvider(int providerID, TDataProvider* dataProvider) {
  // An unknown provider number is silently ignored.
  if (TProviderSettings* s = getProviderByID(providerID)) s->dataProvider = dataProvider;
}

TFieldDescr* TDataComponent::addColumn(int providerID, int colIDCode, const std::string& colName,
                                       const std::string& colTitle, const std::string& colDescr,
                                       bool select, int parent, TAggreg aggreg, int subfield) {
  TProviderSettings* s = getProviderByID(providerID);
  if (!s) return nullptr;
  return s->addField(colIDCode, colName, colTitle, colDescr, select, parent, aggreg, subfield);
}

TFieldDescr* TDataComponent::addExpressionColumn(int providerID, const std::string& expr,
                                                 const std::vector<std::string>& variables,
                                                 const std::string& colName,
                                                 const std::string& colTitle,
                                                 const std::string& colDescr, bool select,
                                                 int parent, TAggreg aggreg) {
  TProviderSettings* s = getProviderByID(providerID);
  if (!s) return nullptr;
  // Expression columns are marked with EXPRESSION_FIELD_INDEX and subfield 0; the expression text
  // goes where a data column would have its index.
  return s->addField(EXPRESSION_FIELD_INDEX, expr, variables, colName, colTitle, colDescr, select,
                     parent, aggreg, 0);
}

bool TDataComponent::showField(const TProviderSettings&, const TFieldDescr& field) {
  // Any negative index other than EXPRESSION_FIELD_INDEX hides the field, even when it is
  // selected.
  return field.fieldSelect && (field.fieldIndex >= 0 || field.fieldIndex == EXPRESSION_FIELD_INDEX);
}

// Only non-expression fields own columns in the data array, so expression fields add nothing. For
// example, with fields A (1 heading), E (expression), B (3 headings) and C, C's offset is 1 + 3 =
// 4. A field not in the list gets the total of all columns.
std::size_t TDataComponent::dataColumnOffset(const TProviderSettings& setting,
                                             const TFieldDescr& field) {
  std::size_t c = 0;
  for (const auto& f : setting.fieldList) {
    if (f.get() == &field) break;
    if (f->fieldIndex != EXPRESSION_FIELD_INDEX) c += f->fieldHeadings.size();
  }
  return c;
}

// This must run before the provider's read, which uses the start and end times and the transformer
// set up here.
void TDataComponent::prepareProvider(TProviderSettings& setting) const {
  TDataProvider* p = setting.dataProvider;
  if (!p) return;
  p->initAggregation(setting.interval, setting.intervalCount);
  p->initTransform(setting.transform, setting.transformInterval, setting.transformIntervalCount,
                   setting.PercentileArray());
  p->setDateTimeSet(setting.dateTimeSequence);
  p->setStartTime(setting.startTime);
  p->setEndTime(setting.endTime);
}

int TDataComponent::readProvider(TProviderSettings& setting) const {
  if (!setting.dataProvider) return 0;
  prepareProvider(setting);
  // The fields are read into the provider's text array, and the returned row count comes from the
  // transformer's summary. A TransformError from read passes through to the caller.
  return setting.dataProvider->read(setting.dataProvider->StrData(), setting.fieldList);
}

// The kind of value is chosen from the array's dynamic type: a TDoubleObject binds doubles and any
// other array binds strings. A variable with no value slot, or one that names an expression field,
// falls outside the array, or hits a missing cell, makes the result false. Binding still goes on
// for the remaining variables. A variable with no same-named field is skipped and keeps its
// earlier value.
bool TDataComponent::bindVariables(const TProviderSettings& setting, TFieldDescr& field,
                                   std::size_t row, const TArrayObject& data) const {
  if (!field.exprValues || !field.exprEvaluator) return false;
  const bool numbers = dynamic_cast<const TDoubleObject*>(&data) != nullptr;
  bool ok = true;
  for (const std::string& name : field.exprVars) {
    TTypedValue* value = field.exprValues->byName(name);
    if (!value) {
      ok = false;
      continue;
    }
    const TFieldDescr* source = fieldByName(setting, name);
    if (!source) continue;
    const std::size_t col = dataColumnOffset(setting, *source);
    if (source->fieldIndex == EXPRESSION_FIELD_INDEX || col >= data.x() || row >= data.y() ||
        data.isMissing(col, row)) {
      ok = false;
      continue;
    }
    try {
      if (numbers)
        value->setValue(data.asDouble(col, row));
      else
        value->setValue(data.asString(col, row));
    } catch (const std::exception&) {
      ok = false;
    }
  }
  return ok;
}

// This check does not depend on a row. Unlike bindVariables, it fails when a variable has no
// same-named field or names an unused field.
bool TDataComponent::canEvaluateField(const TProviderSettings& setting,
                                      const TFieldDescr& field) const {
  if (!field.exprValues) return false;
  for (const std::string& name : field.exprVars) {
    if (!field.exprValues->byName(name)) return false;
    const TFieldDescr* source = fieldByName(setting, name);
    if (!source || source->fieldIndex == UNUSED_FIELD_INDEX) return false;
  }
  return true;
}

bool TDataComponent::evaluate(const TProviderSettings& setting, TFieldDescr& field, std::size_t row,
                              const TArrayObject& data) const {
  if (!bindVariables(setting, field, row, data)) return false;
  try {
    field.exprEvaluator->Evaluate();
  } catch (const std::exception&) {
    return false;
  }
  // A null result value also counts as a failure.
  return field.exprEvaluator->Value() != nullptr;
}

double TDataComponent::fieldValue(const TProviderSettings& setting, TFieldDescr& field,
                                  std::size_t row, const TArrayObject& data) const {
  // Any failure of binding, evaluation or conversion yields MISSING_VALUE.
  if (!evaluate(setting, field, row, data)) return MISSING_VALUE;
  try {
    return field.exprEvaluator->Value()->asDouble();
  } catch (const std::exception&) {
    return MISSING_VALUE;
  }
}

std::string TDataComponent::fieldValueText(const TProviderSettings& setting, TFieldDescr& field,
                                           std::size_t row, const TArrayObject& data) const {
  if (!evaluate(setting, field, row, data)) return MISSING_TEXT;
  const TTypedValue* v = field.exprEvaluator->Value();
  try {
    // Only single and double results get number formatting; every other type is HTML-escaped text.
    if (v->baseType() == btySingle || v->baseType() == btyDouble) {
      const double d = v->asDouble();
      if (isMissingValue(d)) return MISSING_TEXT;
      const int p = field.decplaces;
      // Decimal places not set: the general number format.
      if (p < 0) return formatGeneral(d);
      // Numbers too small to show at p places switch to scientific form. For example, d = 0.0004
      // with p = 2 gives 0.01 > 0.0004, so the result is "4.00e-4". Zero stays fixed as "0.00".
      if (d != 0 && std::pow(10.0, -p) > std::fabs(d)) return scientific(d, p);
      return formatReal("." + std::to_string(p) + "f", d);
    }
    return htmlEscape(v->asString());
  } catch (const std::exception&) {
    return MISSING_TEXT;
  }
}

// For example, "Rain" with sum gives "Rain (sum)", or the label in a smaller font when small is
// set. Empty text with no label becomes "&nbsp;" so that the cell still renders.
std::string TDataComponent::columnHeading(const std::string& text, TAggreg aggreg,
                                          bool small) const {
  std::string s = text;
  if (ShowAggregForColumn && aggreg != TAggreg::none) {
    const std::string label(aggregLabel(aggreg));
    if (small)
      s += "  <font size=\"-3\">(" + label + ")</font>";
    else
      s += " (" + label + ")";
  }
  return s.empty() ? "&nbsp;" : s;
}

std::string TDataComponent::effectiveDateFormat() const {
  return ShowHours ? DateFormat + " hh:mm" : DateFormat;
}

}  // namespace vdn
