/*
 * Copies a farm-system report definition into plain records. The scalar getters pass straight
 * through, `section` copies one library section record field by field into a TGPlanSection, and
 * `vars` turns each of a section's field columns into a TGPlanVar. Enumerations are stored as
 * their ordinal numbers through static_cast, so the results side can map them back without seeing
 * the library's types.
 */
#include "reports/gplanreader.h"

#include "farmsystem/greport.h"

namespace vdn {

std::string TGReportReader::name() const { return FReport.Name(); }
std::string TGReportReader::title() const { return FReport.Title(); }
std::string TGReportReader::filename() const { return FReport.Filename(); }
bool TGReportReader::useFrames() const { return FReport.UseFrames(); }

int TGReportReader::childSectionID(int parentID, int n) const {
  return FReport.getChildSectionID(parentID, n);
}

bool TGReportReader::matchScale(int id) const { return FReport.getSectionMatchScale(id); }

// Gives false and leaves out untouched when the library finds no section with this id; out is
// written only after a successful read.
bool TGReportReader::section(int id, TGPlanSection& out) const {
  TReportSection s;
  if (!FReport.getReportSection(id, s)) return false;
  out.id = s.id;
  out.name = s.name;
  out.descr = s.descr;
  out.title = s.title;
  out.kind = static_cast<int>(s.section_kind);
  out.text = s.text;
  out.provIndex = s.provIndex;
  out.provAll = s.provAll;
  out.dateTimeSequence = s.dateTimeSequence;
  out.dateFormat = s.dateFormat;
  out.start = s.start;
  out.finish = s.finish;
  out.transform = static_cast<int>(s.transform);
  out.interval = static_cast<int>(s.interval);
  out.intervalCount = s.intervalCount;
  out.pctiles = s.pctileArray;
  out.gridLines = s.gridLines;
  out.gridVertLines = s.gridVertLines;
  out.matchScale = s.matchScale;
  out.height = s.height;
  out.width = s.width;
  out.columns = s.columns;
  // Cleared first so a reused record keeps no earlier classes; empty class names are dropped, so
  // ["a", "", "b"] becomes ["a", "b"].
  out.validClasses.clear();
  for (const std::string& c : s.validClasses)
    if (!c.empty()) out.validClasses.push_back(c);
  out.startEvent = s.startEvent;
  out.startOffsetCode = s.startOffsetCode;
  out.finishEvent = s.finishEvent;
  out.finishOffsetCode = s.finishOffsetCode;
  out.summaryRowUseKey = s.summaryRowUseKey;
  out.tableDataByColumn = s.tableDataByColumn;
  out.zeroYOrigin = s.zeroYOrigin;
  out.rightAxis = s.rightAxis;
  out.aggCaption = s.aggCaption;
  return true;
}

// One record per field column, in the order the library lists them; an id with no columns gives an
// empty vector.
std::vector<TGPlanVar> TGReportReader::vars(int id) const {
  std::vector<TGPlanVar> out;
  for (const auto& c : FReport.getReportSectionVars(id)) {
    TGPlanVar v;
    v.fieldProvIdx = c->fieldProvIdx;
    v.fieldProvAll = c->fieldProvAll;
    v.fieldIndex = c->fieldIndex;
    v.subfieldIndex = c->subfieldIndex;
    v.fieldName = c->fieldName;
    v.fieldTitle = c->fieldTitle;
    v.fieldDescr = c->fieldDescr;
    v.fieldSelect = c->fieldSelect;
    v.decplaces = c->decplaces;
    v.units = c->units;
    v.groupID = c->groupID;
    v.aggreg = static_cast<int>(c->aggreg);
    v.seriesColour = c->seriesColour;
    v.seriesStyle = static_cast<int>(c->seriesStyle);
    v.rightAxis = c->rightAxis;
    v.fieldExpr = c->fieldExpr;
    v.exprVars = c->exprVars;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace vdn
