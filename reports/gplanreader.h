// What a farm-system report definition holds, in plain numbers and texts. The farm-system
// library and the results side each name their own report enumerations and section records,
// so no source can see both; this reader is the one place that sees the library's, and the
// plan adapter builds the results side's records from what it gives.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace vdn {

class TGReport;

// A section record; enumerations as their ordinal numbers.
struct TGPlanSection {
  int id = 0;
  std::string name;
  std::string descr;
  std::string title;
  int kind = 0;
  std::string text;
  int provIndex = 0;
  bool provAll = false;
  bool dateTimeSequence = false;
  std::string dateFormat;
  int start = 0;  // packed dates
  int finish = 0;
  int transform = 0;
  int interval = 0;
  int intervalCount = 0;
  std::array<double, 5> pctiles{};
  bool gridLines = false;
  bool gridVertLines = false;
  bool matchScale = false;
  int height = 0;
  int width = 0;
  int columns = 0;
  std::vector<std::string> validClasses;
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

struct TGPlanVar {
  int fieldProvIdx = 0;
  bool fieldProvAll = false;
  int fieldIndex = 0;
  int subfieldIndex = 0;
  std::string fieldName;
  std::string fieldTitle;
  std::string fieldDescr;
  bool fieldSelect = false;
  int decplaces = 0;
  std::string units;
  int groupID = 0;
  int aggreg = 0;
  unsigned seriesColour = 0;  // 0x00BBGGRR
  int seriesStyle = 0;
  bool rightAxis = false;
  std::string fieldExpr;
  std::vector<std::string> exprVars;
};

// Reads one definition; the definition is not owned and must outlive the reader.
class TGReportReader {
 public:
  explicit TGReportReader(TGReport& report) : FReport(report) {}

  std::string name() const;
  std::string title() const;
  std::string filename() const;
  bool useFrames() const;
  int childSectionID(int parentID, int n) const;
  bool section(int id, TGPlanSection& out) const;
  // Raises the library's error for a colour that cannot be read.
  std::vector<TGPlanVar> vars(int id) const;
  bool matchScale(int id) const;

 private:
  TGReport& FReport;
};

}  // namespace vdn
