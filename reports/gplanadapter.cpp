/*
 * Turns the plan reader's stored records into the report side's section and variable structures.
 * Each field is copied one by one, and enumerations are cast from the stored integers without any
 * check. A section id that the reader does not find gives false and leaves the section as it was.
 */
#include "reports/gplanadapter.h"

namespace vdn {

bool TGReportPlan::getReportSection(int id, TReportSection& s) const {
  TGPlanSection g;
  if (!FReader.section(id, g)) return false;
  s.id = g.id;
  s.name = g.name;
  s.descr = g.descr;
  s.title = g.title;
  s.section_kind = static_cast<TSectionType>(g.kind);
  s.text = g.text;
  s.provIndex = g.provIndex;
  s.provAll = g.provAll;
  s.dateTimeSequence = g.dateTimeSequence;
  s.dateFormat = g.dateFormat;
  s.start = g.start;
  s.finish = g.finish;
  s.transform = static_cast<TTransform>(g.transform);
  s.interval = static_cast<TInterval>(g.interval);
  s.intervalCount = g.intervalCount;
  s.pctileArray = g.pctiles;
  s.gridLines = g.gridLines;
  s.gridVertLines = g.gridVertLines;
  s.matchScale = g.matchScale;
  s.height = g.height;
  s.width = g.width;
  s.columns = g.columns;
  // Clearing first drops anything the caller left in the field. The class list is joined with
  // commas and no blanks, so {"a","b"} gives "a,b" and an empty list gives an empty text.
  s.validClasses.clear();
  for (const std::string& c : g.validClasses) {
    if (!s.validClasses.empty()) s.validClasses += ",";
    s.validClasses += c;
  }
  s.startEvent = g.startEvent;
  s.startOffsetCode = g.startOffsetCode;
  s.finishEvent = g.finishEvent;
  s.finishOffsetCode = g.finishOffsetCode;
  s.summaryRowUseKey = g.summaryRowUseKey;
  s.tableDataByColumn = g.tableDataByColumn;
  s.zeroYOrigin = g.zeroYOrigin;
  s.rightAxis = g.rightAxis;
  s.aggCaption = g.aggCaption;
  return true;
}

std::vector<TFieldCol> TGReportPlan::getReportSectionVars(int id) const {
  std::vector<TFieldCol> out;
  // The loop takes each variable by non-const reference so its strings can be moved into the
  // output instead of copied.
  for (TGPlanVar& g : FReader.vars(id)) {
    TFieldCol v;
    v.fieldProvIdx = g.fieldProvIdx;
    v.fieldProvAll = g.fieldProvAll;
    v.fieldIndex = g.fieldIndex;
    v.subfieldIndex = g.subfieldIndex;
    v.fieldName = std::move(g.fieldName);
    v.fieldTitle = std::move(g.fieldTitle);
    v.fieldDescr = std::move(g.fieldDescr);
    v.fieldSelect = g.fieldSelect;
    v.decplaces = g.decplaces;
    v.units = std::move(g.units);
    v.groupID = g.groupID;
    v.aggreg = static_cast<TAggreg>(g.aggreg);
    v.seriesColour = g.seriesColour;
    v.seriesStyle = static_cast<TSeriesStyle>(g.seriesStyle);
    v.rightAxis = g.rightAxis;
    v.fieldExpr = std::move(g.fieldExpr);
    v.exprVars = std::move(g.exprVars);
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace vdn
