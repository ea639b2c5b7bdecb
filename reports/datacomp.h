// A data section: a report section whose content comes from data providers. Each provider
// setting names a provider by number, the columns (fields) to read from it and how the
// provider transforms and aggregates the series; expression columns are evaluated per row.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/arraycontainer.h"
#include "reports/dataprovider.h"
#include "reports/providerinfo.h"
#include "reports/repcomp.h"

namespace vdn {

// "none", "sum", "av.", "count", "max", "min", "stddev", "median".
std::string_view aggregLabel(TAggreg a);

class TDataComponent : public TReportComponent, public virtual TAnalysisDataSection {
 public:
  // A new setting: no provider, simple transform, daily rows.
  TProviderSettings* addProvider(int providerID) override;
  // 1-based; null out of range.
  TProviderSettings* getProvider(int index) const;
  TProviderSettings* getProviderByID(int providerID) const;
  void setProvider(int providerID, TDataProvider* dataProvider);
  int providerCount() const { return static_cast<int>(providerList.size()); }

  // Null when the section has no setting with that number.
  TFieldDescr* addColumn(int providerID, int colIDCode, const std::string& colName,
                         const std::string& colTitle, const std::string& colDescr, bool select,
                         int parent, TAggreg aggreg, int subfield) override;
  TFieldDescr* addExpressionColumn(int providerID, const std::string& expr,
                                   const std::vector<std::string>& variables,
                                   const std::string& colName, const std::string& colTitle,
                                   const std::string& colDescr, bool select, int parent,
                                   TAggreg aggreg) override;

  // Selected, and a data column (index 0 or more) or an expression.
  static bool showField(const TProviderSettings& setting, const TFieldDescr& field);
  // Sub-columns of the non-expression fields before the field.
  static std::size_t dataColumnOffset(const TProviderSettings& setting, const TFieldDescr& field);

  std::string getHTML() override { return {}; }

  void setShowAggregForColumn(bool v) override { ShowAggregForColumn = v; }
  void setDateFormat(const std::string& f) override { DateFormat = f; }

  // The shared pieces of the data sections.
  void prepareProvider(TProviderSettings& setting) const;
  // prepareProvider, then the setting's fields into the provider's text columns; the rows.
  int readProvider(TProviderSettings& setting) const;
  std::string fieldValueText(const TProviderSettings& setting, TFieldDescr& field, std::size_t row,
                             const TArrayObject& data) const;
  double fieldValue(const TProviderSettings& setting, TFieldDescr& field, std::size_t row,
                    const TArrayObject& data) const;
  bool canEvaluateField(const TProviderSettings& setting, const TFieldDescr& field) const;
  std::string columnHeading(const std::string& text, TAggreg aggreg, bool small) const;
  // DateFormat, plus " hh:mm" with ShowHours.
  std::string effectiveDateFormat() const;

  std::vector<std::unique_ptr<TProviderSettings>> providerList;
  std::string DateFormat;
  bool ShowHours = false;
  bool ShowAggregForColumn = true;

 protected:
  // Tables: units in a row of their own; templates: units after each value.
  bool FShowUnits = false;

 private:
  bool bindVariables(const TProviderSettings& setting, TFieldDescr& field, std::size_t row,
                     const TArrayObject& data) const;
  // Evaluates; false on any error of binding or evaluation.
  bool evaluate(const TProviderSettings& setting, TFieldDescr& field, std::size_t row,
                const TArrayObject& data) const;
};

}  // namespace vdn
