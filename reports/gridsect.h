// A grid section: other sections laid out in the cells of an HTML table, after which the charts
// that came from one report-plan section (the same ID) get common axis scales.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/repcomp.h"

namespace vdn {

// A placement; the section belongs to the report engine, not to the grid.
struct TChildSection {
  TReportComponent* sectionPtr = nullptr;
  int row = 0;
  int col = 0;  // both 1-based
};

// The common scale of the charts sharing one section ID.
struct TSectionRange {
  int id = 0;
  double maxm = 0, minm = 0;  // left axis
  double maxx = 0, minx = 0;  // bottom axis
  double maxr = 0, minr = 0;  // right axis
};

class TGridSection : public TReportComponent, public TAnalysisGridSection {
 public:
  std::string getHTML() override;

  // Placed when 1 <= row <= Rows and 1 <= col <= Columns; otherwise nothing (the section stays
  // a top-level section). Row or column 0 is refused as well.
  void addChild(TReportComponent* section, int row, int col);
  // The first cell without a placement, by rows; cell (1, 1) when every cell holds one.
  void addChild(TReportComponent* section);
  void addChild(TAnalysisSection* section, int row, int col) override;

  void setColumns(int n) override { Columns = n; }
  void setRows(int n) override { Rows = n; }

  const std::vector<std::unique_ptr<TChildSection>>& Children() const { return FChildList; }

  int Rows = 1;
  int Columns = 1;
  int CellPadding = 2;
  int CellSpacing = 2;
  int CellBorder = 1;
  int TableWidthPC = 100;

 private:
  void matchChartScales();

  std::vector<std::unique_ptr<TChildSection>> FChildList;
};

}  // namespace vdn
