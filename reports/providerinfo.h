// Per-section settings of a data provider: the field list (one field per column, possibly an
// expression over other columns), the table header groups, the time range and the
// aggregation and transform the section asks for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/defs.h"

namespace vdn {

class TDataProvider;
class TExpression;
class TNameSpace;
class TValueList;

class TFieldDescr {
 public:
  TFieldDescr();
  // A deep copy: its own texts, headings, colours and variable list; a new name space and a
  // new expression over its own text when the blueprint has them.
  TFieldDescr(const TFieldDescr& blueprint);
  TFieldDescr& operator=(const TFieldDescr&) = delete;
  ~TFieldDescr();

  void setHeadingsCount(std::size_t n) { fieldHeadings.resize(n); }
  // Builds the name space (each variable with the value 0.0) and parses fieldExpr over it;
  // exprVars becomes the variables the expression uses. Raises the expression language's
  // error for a text that does not parse.
  void prepareExpression(const std::vector<std::string>& variableNames);
  // The variables the name space was built with.
  const std::vector<std::string>& nameSpaceVars() const { return FNameSpaceVars; }

  int fieldIndex = 0;
  int subfieldIndex = 0;
  std::string fieldName;
  std::string fieldTitle;
  std::string fieldDescr;
  bool fieldSelect = false;
  int decplaces = -1;
  std::string units;
  int typeCode = 0;
  int groupID = 0;
  std::vector<std::string> fieldHeadings;
  std::string prefix;
  std::string suffix;
  TAggreg aggreg = TAggreg::none;
  TColour seriesColour = kAutoColour;
  std::vector<TColour> subfieldColour;
  TSeriesStyle seriesStyle = TSeriesStyle::line;
  bool firstOnTop = false;
  bool rightAxis = false;
  std::string fieldExpr;
  std::vector<std::string> exprVars;
  // Owned; null for a field without an expression. The evaluator reads the name space's
  // value list, which holds one value per variable.
  std::unique_ptr<TValueList> exprValues;
  std::unique_ptr<TNameSpace> exprNameSpace;
  std::unique_ptr<TExpression> exprEvaluator;

 private:
  std::vector<std::string> FNameSpaceVars;
};

struct THeaderGroup {
  int id = 0;
  std::string heading;
  int colspan = 1;
  int groupID = 0;
};

class TProviderSettings {
 public:
  TProviderSettings() = default;
  TProviderSettings(const TProviderSettings&) = delete;
  TProviderSettings& operator=(const TProviderSettings&) = delete;

  TFieldDescr* addField(int fieldIndex, const std::string& fieldName, const std::string& fieldTitle,
                        const std::string& fieldDescr, bool fieldSelect, int groupID,
                        TAggreg aggreg, int subfieldIndex);
  // An expression field; callers pass -2 as the index.
  TFieldDescr* addField(int fieldIndex, const std::string& fieldExpr,
                        const std::vector<std::string>& variableNames, const std::string& fieldName,
                        const std::string& fieldTitle, const std::string& fieldDescr,
                        bool fieldSelect, int groupID, TAggreg aggreg, int subfieldIndex);
  // 1-based; null outside 1..count.
  TFieldDescr* getField(int n) const;
  TFieldDescr* getFieldByID(int id) const;
  int fieldCount() const { return static_cast<int>(fieldList.size()); }

  void addGroupHeading(int id, const std::string& heading, int parentID);
  THeaderGroup* getGroupByID(int id) const;
  // n must be a valid 1-based position.
  void setGroupFieldCol(int n, int parentID);
  int getGroupDepth(int id) const;
  int getFieldDepth(int n) const;
  int getHeaderRowCount() const;
  void expandHeaderGroups();
  // Each slot takes the value when it is above 0, else -1.
  void setPercentiles(const TPercentileArray& p);
  const TPercentileArray& PercentileArray() const { return FPercentileArray; }

  int providerID = 0;
  std::string providerName;
  TDataProvider* dataProvider = nullptr;  // not owned
  bool dateTimeSequence = false;
  double startTime = 0;
  double endTime = 0;
  std::vector<std::unique_ptr<TFieldDescr>> fieldList;
  std::vector<std::unique_ptr<THeaderGroup>> groupHeadingList;
  TTransform transform = TTransform::simple;
  TInterval transformInterval = TInterval::years;
  int transformIntervalCount = 0;
  TInterval interval = TInterval::days;
  int intervalCount = 1;

 private:
  TPercentileArray FPercentileArray{};
};

}  // namespace vdn
