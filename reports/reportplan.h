// What the analysis reads of a report plan: its settings, the section tree, each section's
// record and its variables. The farm-system report plan provides these.
#pragma once

#include <string>
#include <vector>

#include "core/stddate.h"
#include "reports/defs.h"

namespace vdn {

enum class TSectionType {
  secChart,
  secTable,
  secSummary,
  secDataText,
  secText,
  secLoop,
  secFarmSys
};

struct TReportSection {
  int id = 0;
  std::string name;
  std::string descr;
  std::string title;
  TSectionType section_kind = TSectionType::secText;
  std::string text;
  int provIndex = 0;
  bool provAll = false;
  bool dateTimeSequence = true;
  std::string dateFormat;
  TPackedDate start = 0;  // a part may be 0
  TPackedDate finish = 0;
  TTransform transform = TTransform::simple;
  TInterval interval = TInterval::days;
  int intervalCount = 1;
  TPercentileArray pctileArray{};
  bool gridLines = false;
  bool gridVertLines = false;
  bool matchScale = false;
  int height = 0;
  int width = 0;
  int columns = 0;
  std::string validClasses;
  int startEvent = 0;
  int startOffsetCode = 0;
  int finishEvent = 0;
  int finishOffsetCode = 0;
  bool summaryRowUseKey = false;
  bool tableDataByColumn = false;
  bool zeroYOrigin = false;
  bool rightAxis = false;
  bool aggCaption = false;
};

struct TFieldCol {
  int fieldProvIdx = 0;
  bool fieldProvAll = false;
  int fieldIndex = 0;  // -2 for a calculated column
  int subfieldIndex = 0;
  std::string fieldName;
  std::string fieldTitle;
  std::string fieldDescr;
  bool fieldSelect = true;
  int decplaces = -1;
  std::string units;
  int groupID = 0;
  TAggreg aggreg = TAggreg::none;
  TColour seriesColour = kAutoColour;
  TSeriesStyle seriesStyle = TSeriesStyle::line;
  bool rightAxis = false;
  std::string fieldExpr;
  std::vector<std::string> exprVars;
};

class TReportPlan {
 public:
  virtual ~TReportPlan() = default;
  virtual std::string Name() const = 0;
  virtual std::string GetTitle() const = 0;
  // The HTML file the report writes.
  virtual std::string Filename() const = 0;
  virtual bool UseFrames() const = 0;
  // The n-th (1-based) section whose parent is parentID (0: top level); 0 when none.
  virtual int getChildSectionID(int parentID, int n) const = 0;
  virtual bool getReportSection(int id, TReportSection& section) const = 0;
  virtual std::vector<TFieldCol> getReportSectionVars(int id) const = 0;
  virtual bool getSectionMatchScale(int id) const = 0;
};

}  // namespace vdn
