/*
 * Lays child sections out in the cells of an HTML table, then gives the charts that share a
 * section ID common axis scales. Placements are kept in FChildList as (section, row, col) records.
 * getHTML walks the grid row by row, emits each child placed in each cell, and gathers their
 * warnings and written files. It then calls matchChartScales, which reloads each chart from its
 * file, sets its axes to the shared range and saves it again.
 */
#include "reports/gridsect.h"

#include <algorithm>
#include <cmath>

#include "reports/datachart.h"

namespace vdn {

namespace {

// Starting bounds: each range starts with max -kBig and min kBig, so the first real value replaces
// both, and a side no chart touched keeps its max below its min.
constexpr double kBig = 1.7E308;

}  // namespace

void TGridSection::addChild(TReportComponent* section, int row, int col) {
  // Row or column 0 would be a placement no cell shows: the child would vanish from the report.
  if (!section || row < 1 || col < 1 || row > Rows || col > Columns) return;
  // The child learns its parent only once the placement is accepted; a refused child keeps
  // whatever parent it had.
  section->ParentSection = this;
  auto c = std::make_unique<TChildSection>();
  c->sectionPtr = section;
  c->row = row;
  c->col = col;
  FChildList.push_back(std::move(c));
}

void TGridSection::addChild(TReportComponent* section) {
  // Cells are searched row by row, left to right: in a 2 by 2 grid holding (1,1) and (1,2), the
  // next child goes to (2,1). A full grid stacks it in (1,1).
  for (int r = 1; r <= Rows; ++r)
    for (int c = 1; c <= Columns; ++c) {
      const bool taken = std::any_of(FChildList.begin(), FChildList.end(),
                                     [&](const auto& p) { return p->row == r && p->col == c; });
      if (!taken) {
        addChild(section, r, c);
        return;
      }
    }
  addChild(section, 1, 1);
}

void TGridSection::addChild(TAnalysisSection* section, int row, int col) {
  addChild(dynamic_cast<TReportComponent*>(section), row, col);
}

std::string TGridSection::getHTML() {
  // Both lists are rebuilt on each call, so they hold only what this drawing's children and charts
  // report.
  Warnings.clear();
  WrittenFiles.clear();
  std::string html = "<table style=\"text-align: left; width: " + std::to_string(TableWidthPC) +
                     "%;\" border=\"" + std::to_string(CellBorder) + "\" cellpadding=\"" +
                     std::to_string(CellPadding) + "\" cellspacing=\"" +
                     std::to_string(CellSpacing) + "\"> " + CRLF + "<tbody>" + CRLF;
  for (int r = 1; r <= Rows; ++r) {
    html += std::string("<tr>") + CRLF;
    for (int c = 1; c <= Columns; ++c) {
      html += std::string("<td>") + CRLF;
      bool any = false;
      for (const auto& p : FChildList) {
        if (p->row != r || p->col != c) continue;
        any = true;
        TReportComponent& child = *p->sectionPtr;
        html += child.getHTML() + "<br>" + CRLF;
        Warnings.insert(Warnings.end(), child.Warnings.begin(), child.Warnings.end());
        WrittenFiles.insert(WrittenFiles.end(), child.WrittenFiles.begin(),
                            child.WrittenFiles.end());
      }
      if (!any) html += std::string("<br>") + CRLF;
      html += std::string("</td>") + CRLF;
    }
    html += std::string("</tr>") + CRLF;
  }
  html += std::string("</tbody></table>") + CRLF;
  // Scales are matched after every child has produced its HTML, on charts reloaded from their
  // files, so the returned HTML text is not changed by it.
  matchChartScales();
  return html;
}

void TGridSection::matchChartScales() {
  std::vector<TDataChart*> charts;
  // Charts with an ID of 0 or below take no part, and a chart placed in two cells is counted once.
  for (const auto& p : FChildList)
    if (auto* chart = dynamic_cast<TDataChart*>(p->sectionPtr))
      if (chart->ID > 0 && std::find(charts.begin(), charts.end(), chart) == charts.end())
        charts.push_back(chart);

  std::vector<TSectionRange> ranges;
  for (TDataChart* chart : charts) {
    if (std::any_of(ranges.begin(), ranges.end(),
                    [&](const TSectionRange& r) { return r.id == chart->ID; }))
      continue;
    TSectionRange range{chart->ID, -kBig, kBig, -kBig, kBig, -kBig, kBig};
    // Example: two charts with ID 3 and left extents 2..10 and 5..30 give the shared left range
    // minm 2, maxm 30.
    for (TDataChart* other : charts) {
      if (other->ID != chart->ID) continue;
      // A chart that drew nothing recorded nothing: it has no say in the common scale.
      if (!isMissingValue(other->LeftAxisDataMax)) {
        range.maxm = std::max(range.maxm, other->LeftAxisDataMax);
        range.minm = std::min(range.minm, other->LeftAxisDataMin);
      }
      if (!isMissingValue(other->RightAxisDataMax)) {
        range.maxr = std::max(range.maxr, other->RightAxisDataMax);
        range.minr = std::min(range.minr, other->RightAxisDataMin);
      }
      if (!isMissingValue(other->BottomAxisDataMax())) {
        range.maxx = std::max(range.maxx, other->BottomAxisDataMax());
        range.minx = std::min(range.minx, other->BottomAxisDataMin());
      }
    }
    ranges.push_back(range);
  }

  for (const TSectionRange& range : ranges) {
    const std::string leftFormat = rangeValueFormat(range.maxm, range.minm, "###");
    const std::string rightFormat = rangeValueFormat(range.maxr, range.minr, "###");
    for (TDataChart* chart : charts) {
      if (chart->ID != range.id) continue;
      std::optional<TChartModel> model = chart->reloadFromFile();
      if (!model) continue;
      // The bottom axis is fixed only for a range of positive width, so untouched or equal bounds
      // leave it automatic; the y axes also accept max equal to min.
      if (range.maxx > range.minx) {
        model->bottomAxis.automatic = false;
        model->bottomAxis.maximum = range.maxx;
        model->bottomAxis.minimum = range.minx;
      }
      if (range.maxm >= range.minm) {
        TDataChart::adjustYAxis(*model, TAxisSide::left, range.maxm, range.minm);
        if (model->leftAxis.title != "Probability") model->leftAxis.valueFormat = leftFormat;
      }
      if (range.maxr >= range.minr) {
        TDataChart::adjustYAxis(*model, TAxisSide::right, range.maxr, range.minr);
        // A probability axis keeps its own format on either side.
        if (model->rightAxis.title != "Probability") model->rightAxis.valueFormat = rightFormat;
      }
      chart->saveChart(*model);
      Warnings.insert(Warnings.end(), chart->Warnings.begin(), chart->Warnings.end());
    }
  }
}

}  // namespace vdn
