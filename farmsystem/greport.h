// The report definition: a library object holding an HTML report as a tree of sections. Display
// sections (charts, tables, summaries, texts, farm-system sections) carry their data selection
// and their variables; loop sections repeat their children. The tree lives in the attribute
// record: "sectionlist" orders every section ID, and each section names its parent by ID.
#pragma once

#include "core/colours.h"
#include "farmsystem/defs.h"
#include "farmsystem/gobject.h"
#include "farmsystem/reportplan.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

// The keys report definitions store, indexed by the enumerated value.
extern const std::array<std::string_view, TRANSFORM_COUNT> TransformKeys;
extern const std::array<std::string_view, INTERVAL_COUNT> IntervalKeys;
extern const std::array<std::string_view, AGGREG_COUNT> AggregKeys;
extern const std::array<std::string_view, SERIES_STYLE_COUNT> SeriesStyleKeys;
extern const std::array<std::string_view, SECTION_TYPE_COUNT> SectionKindKeys;

// A stored key read back, ignoring letter case; any text that is not one of the keys before
// the last gives the last value.
TTransform parseTransform(std::string_view text);
TInterval parseInterval(std::string_view text);
TAggreg parseAggreg(std::string_view text);
TSeriesStyle parseSeriesStyle(std::string_view text);
TSectionType parseSectionType(std::string_view text);

std::string_view transformKey(TTransform t);
std::string_view intervalKey(TInterval i);
std::string_view aggregKey(TAggreg a);
std::string_view seriesStyleKey(TSeriesStyle s);
std::string_view sectionKindKey(TSectionType s);

// The period events a reporting period starts or ends at; entry 0 is "None".
struct TEvItem {
  std::int32_t id;
  std::string_view eventName;
};
inline constexpr int REPORT_EVENT_COUNT = 19;
extern const std::array<TEvItem, REPORT_EVENT_COUNT> ReportEvents;

// A definition is the plan its report is written from.
class TGReport : public TSownfieldObject, public TReportPlan {
 public:
  TGReport();

  std::string Name() const override { return TSownfieldObject::Name(); }
  bool UseFrames() const override { return FUseFrames; }
  void setUseFrames(bool b) { FUseFrames = b; }
  std::string Filename() const override { return getStrValue(field("filename")); }
  void setFilename(std::string_view s) { setStrValue(field("filename"), s); }
  std::string Title() const override { return getStrValue(field("title")); }
  void setTitle(std::string_view s) { setStrValue(field("title"), s); }
  int SectionCount() const;

  // -- the section tree (IDs; parent 0 is the top level; positions 1-based) -------------------
  int getSectionID(int n) const;
  int getChildSectionID(int parentID, int n) const override;
  TTypedValue* getChildSectionEntry(int parentID, int n) const;
  void setChildSectionID(int parentID, int n, int newID);
  int getItemSubIndex(int sectID) const;
  int addDisplaySection(TSectionType sectionType, int parentID);
  // The section and all its descendants.
  void delDisplaySection(int sectID);
  int moveSection(int sectID, int parentID, int newIndex);
  // A copy of a section of another report (without its children) under parentID, before
  // beforeSectionID when that is above 0; the new ID, or 0 when the source has no such section.
  int insertReportSection(const TGReport& srcReport, int sectionID, int parentID,
                          int beforeSectionID);
  // Deletes section records whose ID is not in the section list; how many.
  int cleanup();

  // The record of a section: display sections first, then loop sections; nullptr when none.
  TTypedValue* getReportSection(int sectID) const;
  // Copies a record over the section, which keeps its ID; nothing when there is no such section.
  void setReportSection(int sectID, const TTypedValue* section);
  // Fills the fields of `section` from the record; false when there is no such section. The
  // record is not cleared first, and at most 8 valid classes and 5 percentiles are taken.
  bool getReportSection(int sectID, TReportSection& section) const override;
  // The section's variables. Raises FarmSystemError naming the section and the variable for a
  // colour text that cannot be read.
  TFieldColList getReportSectionVars(int sectID) const override;
  void copyReportSectionVars(int srcId, int destId);
  TSectionType getSectionType(int sectID) const;

  static std::string eventName(int evId);
  static int eventID(std::string_view evName);

  // -- section fields ---------------------------------------------------------------------------
  std::string getSectionStr(int sectID, std::string_view fieldName) const;
  bool getSectionBool(int sectID, std::string_view fieldName, bool def) const;
  void setSectionStr(int sectID, std::string_view fieldName, std::string_view value);
  void setSectionBool(int sectID, std::string_view fieldName, bool value);
  void setSectionInt(int sectID, std::string_view fieldName, int value);

  std::string getSectionName(int sectID) const { return getSectionStr(sectID, "name"); }
  void setSectionName(int sectID, std::string_view s) { setSectionStr(sectID, "name", s); }
  std::string getSectionTitle(int sectID) const { return getSectionStr(sectID, "title"); }
  void setSectionTitle(int sectID, std::string_view s) { setSectionStr(sectID, "title", s); }
  void setSectionDescr(int sectID, std::string_view s) { setSectionStr(sectID, "descr", s); }
  void setSectionText(int sectID, std::string_view s) { setSectionStr(sectID, "text", s); }
  // -1 when the section is missing or the field is not a number.
  int getSectionParentID(int sectID) const;
  void setSectionParentID(int sectID, int parentID) {
    setSectionInt(sectID, "parent_id", parentID);
  }
  bool getSectionProvAll(int sectID) const { return getSectionBool(sectID, "prov_all", true); }
  void setSectionProvAll(int sectID, bool b) { setSectionBool(sectID, "prov_all", b); }
  bool getSectionDateTime(int sectID) const { return getSectionBool(sectID, "date_time", true); }
  void setSectionDateTime(int sectID, bool b) { setSectionBool(sectID, "date_time", b); }
  void setSectionStartDate(int sectID, int packedDate) {
    setSectionInt(sectID, "start_date", packedDate);
  }
  void setSectionFinishDate(int sectID, int packedDate) {
    setSectionInt(sectID, "finish_date", packedDate);
  }
  void setSectionDateFormat(int sectID, std::string_view s) {
    setSectionStr(sectID, "date_format", s);
  }
  void setSectionTransform(int sectID, TTransform t) {
    setSectionStr(sectID, "transform", transformKey(t));
  }
  TInterval getSectionInterval(int sectID) const {
    return parseInterval(getSectionStr(sectID, "interval"));
  }
  void setSectionInterval(int sectID, TInterval i) {
    setSectionStr(sectID, "interval", intervalKey(i));
  }
  void setSectionIntervalCount(int sectID, int n) { setSectionInt(sectID, "interval_count", n); }
  void setSectionSummRowUseKey(int sectID, bool b) { setSectionBool(sectID, "summrow_usekey", b); }
  bool getSectionShowGrid(int sectID) const { return getSectionBool(sectID, "show_grid", false); }
  void setSectionShowGrid(int sectID, bool b) { setSectionBool(sectID, "show_grid", b); }
  void setSectionShowVGrid(int sectID, bool b) { setSectionBool(sectID, "show_vgrid", b); }
  bool getSectionMatchScale(int sectID) const override {
    return getSectionBool(sectID, "match_scale", false);
  }
  void setSectionMatchScale(int sectID, bool b) { setSectionBool(sectID, "match_scale", b); }
  void setSectionColumns(int sectID, int n) { setSectionInt(sectID, "columns", n); }
  void setSectionHeight(int sectID, int n) { setSectionInt(sectID, "height", n); }
  void setSectionWidth(int sectID, int n) { setSectionInt(sectID, "width", n); }
  void setSectionTableDataByColumn(int sectID, bool b) {
    setSectionBool(sectID, "tabledata_bycolumn", b);
  }
  void setSectionZeroYOrigin(int sectID, bool b) { setSectionBool(sectID, "zero_yorigin", b); }
  void setSectionAggCaption(int sectID, bool b) { setSectionBool(sectID, "agg_caption", b); }
  void setSectionEventMember(int sectID, std::string_view eventField, std::string_view member,
                             int value);
  void setSectionStartEvent(int sectID, int ev) {
    setSectionEventMember(sectID, "start_event", "event", ev);
  }
  void setSectionStartOffset(int sectID, int code) {
    setSectionEventMember(sectID, "start_event", "offset", code);
  }
  void setSectionFinishEvent(int sectID, int ev) {
    setSectionEventMember(sectID, "finish_event", "event", ev);
  }
  void setSectionFinishOffset(int sectID, int code) {
    setSectionEventMember(sectID, "finish_event", "offset", code);
  }

  double getSectionPctile(int sectID, int n) const;
  void setSectionPctile(int sectID, int n, double value);
  void setSectionPctileCount(int sectID, int count);

  int getSectionValidClassCount(int sectID) const;
  void setSectionValidClassCount(int sectID, int count);
  std::string getSectionValidClass(int sectID, int n) const;
  void setSectionValidClass(int sectID, int n, std::string_view text);

  // -- variables (none for loop sections) ------------------------------------------------------
  int getSectionVarCount(int sectID) const;
  // New variables start empty.
  void setSectionVarCount(int sectID, int count);
  TTypedValue* getSectionVar(int sectID, int index) const;
  void setSectionVarName(int sectID, int index, std::string_view s) {
    setVarField(sectID, index, "name", s);
  }
  void setSectionVarTitle(int sectID, int index, std::string_view s) {
    setVarField(sectID, index, "title", s);
  }
  void setSectionVarDescr(int sectID, int index, std::string_view s) {
    setVarField(sectID, index, "descr", s);
  }
  void setSectionVarUnits(int sectID, int index, std::string_view s) {
    setVarField(sectID, index, "units", s);
  }
  void setSectionVarID(int sectID, int index, int n) { setVarInt(sectID, index, "id", n); }
  void setSectionVarSubfield(int sectID, int index, int n) {
    setVarInt(sectID, index, "subfield", n);
  }
  void setSectionVarDecPl(int sectID, int index, int n) { setVarInt(sectID, index, "decpl", n); }
  void setSectionVarSelect(int sectID, int index, bool b) {
    setVarBool(sectID, index, "select", b);
  }
  void setSectionVarRightAxis(int sectID, int index, bool b) {
    setVarBool(sectID, index, "rightaxis", b);
  }
  void setSectionVarAggreg(int sectID, int index, TAggreg a) {
    setVarField(sectID, index, "aggreg", aggregKey(a));
  }
  void setSectionVarSeriesStyle(int sectID, int index, TSeriesStyle s) {
    setVarField(sectID, index, "series_style", seriesStyleKey(s));
  }
  void setSectionVarColour(int sectID, int index, TColour c) {
    setVarField(sectID, index, "colour", colourToString(c));
  }
  // -1 when the variable is missing or the field is not a number.
  int getSectionVarID(int sectID, int index) const { return varInt(sectID, index, "id"); }
  int getSectionVarSubfield(int sectID, int index) const {
    return varInt(sectID, index, "subfield");
  }
  std::string getSectionVarStr(int sectID, int index, std::string_view fieldName) const;
  static TSeriesStyle parseSeriesStyle(std::string_view text) {
    return vdn::parseSeriesStyle(text);
  }

  // -- object ------------------------------------------------------------------------------------
  bool edit() override { return false; }
  std::string description() const override;
  std::string asHTML(bool bRecurse) const override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;

 protected:
  std::string GetObjectType() const override { return "report"; }

 private:
  TTypedValue* sectionList() const { return field("sectionlist"); }
  TTypedValue* displaySections() const { return field("displaysections"); }
  TTypedValue* controlSections() const { return field("controlsections"); }
  // The section-list entries of the children of parentID, in order.
  std::vector<TTypedValue*> childEntries(int parentID) const;
  void moveWithinParent(int sectID, int parentID, int from, int to);
  void setVarField(int sectID, int index, std::string_view f, std::string_view s);
  void setVarInt(int sectID, int index, std::string_view f, int n);
  void setVarBool(int sectID, int index, std::string_view f, bool b);
  int varInt(int sectID, int index, std::string_view f) const;
  void splitVariable(int sectID, int j, std::string_view oldTitle, std::string_view newTitle,
                     int newSubfield, TColour colour);
  void addMissingClass(std::string_view present, std::string_view added);
  void outline(std::string& out, int parentID, const std::string& prefix,
               std::vector<int>& path) const;

  bool FUseFrames = true;
};

}  // namespace vdn
