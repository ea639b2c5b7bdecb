// The report model: a plan's settings, its section tree, each section's record and its
// variables, as the report engine reads them. Farm-system report definitions hold plans; the
// designer edits them and the analysis of results reads them through TReportPlan.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/colours.h"
#include "core/stddate.h"
#include "farmsystem/defs.h"

namespace vdn {

enum class TSectionType : int {
  secChart = 0,
  secTable,
  secSummary,
  secDataText,
  secText,
  secLoop,
  secFarmSys
};
inline constexpr int SECTION_TYPE_COUNT = 7;

inline constexpr int MAX_SECTION_VALID_CLASSES = 8;

// One section.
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
  // The enterprise classes the section is shown for; unused entries are empty.
  std::array<std::string, MAX_SECTION_VALID_CLASSES> validClasses;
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

// One variable of a section. The report engine sets the provider fields and keeps the
// expression's evaluator beside it.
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

using TFieldColList = std::vector<TFieldCol>;

class TReportPlan {
 public:
  virtual ~TReportPlan() = default;
  virtual std::string Name() const = 0;
  virtual std::string Title() const = 0;
  // The HTML file the report writes.
  virtual std::string Filename() const = 0;
  virtual bool UseFrames() const = 0;
  // The n-th (1-based) section whose parent is parentID (0: top level); 0 when none.
  virtual int getChildSectionID(int parentID, int n) const = 0;
  // Fills the record's fields; false when there is no such section.
  virtual bool getReportSection(int id, TReportSection& section) const = 0;
  virtual TFieldColList getReportSectionVars(int id) const = 0;
  virtual bool getSectionMatchScale(int id) const = 0;
};

}  // namespace vdn
