/*
 * Keeps a report definition as typed values: a "sectionlist" array of section IDs sets the order
 * of every section, while the sections themselves are records in a display array or, for loop
 * sections, a control array, each found by its "id". Each record's parent_id links it into a tree
 * whose top-level sections have parent 0, and reordering rewrites IDs in the sectionlist slots
 * rather than moving records. Text keys in the tables below map to enum values by position. New
 * sections should come from addDisplaySection so that a list entry and a record are made together.
 * copyInit loads stored attributes and then upgrades data written by older versions.
 */
#include "farmsystem/greport.h"

#include "core/sdmlvalue.h"
#include "core/stdstrng.h"
#include "farmsystem/gdefread.h"
#include "farmsystem/sfo_type.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <unordered_set>

namespace vdn {

// The position of each key is the enum value that parseTransform returns, so the order must follow
// TTransform; the same holds for each key table below and its enum.
const std::array<std::string_view, TRANSFORM_COUNT> TransformKeys = {
    "simple", "ltaverage", "avover", "pctile", "datafor", "dataover", "pdf", "cdf", "stddev"};
const std::array<std::string_view, INTERVAL_COUNT> IntervalKeys = {"years", "months", "days",
                                                                   "hours", "mins",   "secs"};
const std::array<std::string_view, AGGREG_COUNT> AggregKeys = {"none", "sum",  "average", "countof",
                                                               "maxm", "minm", "stddev",  "median"};
const std::array<std::string_view, SERIES_STYLE_COUNT> SeriesStyleKeys = {
    "line", "fastline", "bar",    "horizbar", "area",  "point",
    "pie",  "arrow",    "bubble", "gantt",    "shape", "boxplot"};
// "farm_system" is last, so any section_kind text matching none of the other kinds parses as it.
const std::array<std::string_view, SECTION_TYPE_COUNT> SectionKindKeys = {
    "chart", "table", "summary_table", "data_text", "text", "loop", "farm_system"};

// The IDs are not in list order, so eventName and eventID scan the whole table from index 1, with
// entry 0 ("None") as the answer when nothing matches.
const std::array<TEvItem, REPORT_EVENT_COUNT> ReportEvents = {{
    {0, "None"},
    {1, "Start"},
    {2, "End"},
    {3, "Shearing"},
    {17, "Shear wethers"},
    {10, "Shearing young"},
    {4, "Mating"},
    {6, "Birth"},
    {5, "Weaning"},
    {9, "CFA main mob sale"},
    {18, "CFA wether sale"},
    {7, "Sale start"},
    {8, "Sale end"},
    {11, "Sale start yng female"},
    {12, "Sale end yng female"},
    {13, "Sale start yng male"},
    {14, "Sale end yng male"},
    {15, "Financial yr start"},
    {16, "Financial yr end"},
}};

namespace {

using gdef::member;
using gdef::textToInt;

// Line break used between the lines that description and asHTML build.
const char* const CRLF = "\r\n";

// Every key but the last is tried; anything else is the last value.
template <std::size_t N>
int parseKey(const std::array<std::string_view, N>& keys, std::string_view text) {
  // The last key is never compared. For IntervalKeys (six keys), i runs 0 to 4, so "Weeks", an
  // empty text and "secs" all give index 5.
  for (std::size_t i = 0; i + 1 < N; ++i) {
    if (sameTextIgnoringCase(keys[i], text)) return static_cast<int>(i);
  }
  return static_cast<int>(N - 1);
}

// An index outside the table gives an empty view rather than reading past the array.
template <std::size_t N>
std::string_view keyOf(const std::array<std::string_view, N>& keys, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? keys[static_cast<std::size_t>(i)]
                                                   : std::string_view();
}

// Indexes are 1-based, as in getMember. Returns nullptr for a missing or non-array value, and for
// an index of 0 or one past the last element.
TTypedValue* element(const TTypedValue* arr, int i) {
  if (!arr || !arr->isArray() || i < 1 || i > arr->memberCount()) return nullptr;
  return arr->getMember(i);
}

// Returns 0 for null or non-array values, so the `i <= count(arr)` loops in this file simply do
// nothing on them.
int count(const TTypedValue* arr) { return arr && arr->isArray() ? arr->memberCount() : 0; }

// A value emptied: zero numbers, false, empty texts and no array elements.
void clearValue(TTypedValue& v) {
  // Recurses so that a record's nested arrays lose their elements and its scalars are zeroed; base
  // types not listed in the switch keep their value.
  if (v.isArray()) {
    v.setElementCount(0);
  } else if (v.isRecord()) {
    for (int i = 1; i <= v.memberCount(); ++i) clearValue(*v.getMember(i));
  } else {
    switch (v.baseType()) {
      case btyBool:
        v.setValue(false);
        break;
      case btySingle:
      case btyDouble:
        v.setValue(0.0);
        break;
      case btyInt1:
      case btyInt2:
      case btyInt4:
      case btyInt8:
        v.setValue(std::int64_t{0});
        break;
      case btyChar:
      case btyWChar:
      case btyString:
      case btyWString:
        v.setValue(std::string_view());
        break;
      default:
        break;
    }
  }
}

// Grows an array by one element that starts empty (growing copies the first element).
TTypedValue* appendCleared(TTypedValue* arr) {
  // Returns the new last element, or nullptr when arr is not an array.
  if (!arr || !arr->isArray()) return nullptr;
  arr->setElementCount(arr->memberCount() + 1);
  TTypedValue* e = arr->getMember(arr->memberCount());
  clearValue(*e);
  return e;
}

// Shrinking keeps the first n elements; growing clears only the new ones. For example, going from
// 2 to 4 clears elements 3 and 4 and leaves 1 and 2 as they were. A negative n is ignored.
void resizeCleared(TTypedValue* arr, int n) {
  if (!arr || !arr->isArray() || n < 0) return;
  int before = arr->memberCount();
  arr->setElementCount(n);
  for (int i = before + 1; i <= n; ++i) clearValue(*arr->getMember(i));
}

// The comparison uses ==, so it is case-sensitive and exact.
bool listHolds(const TTypedValue* arr, std::string_view text) {
  for (int i = 1; i <= count(arr); ++i) {
    if (TSownfieldObject::getStrValue(arr->getMember(i)) == text) return true;
  }
  return false;
}

// Passes -1 as the fallback, so a record without an id matches no real section.
int sectionId(const TTypedValue* rec) {
  return static_cast<int>(TSownfieldObject::getIntValue(member(rec, "id"), -1));
}

// Returns the first record in array order whose id matches.
TTypedValue* findById(const TTypedValue* arr, int id) {
  for (int i = 1; i <= count(arr); ++i) {
    TTypedValue* rec = arr->getMember(i);
    if (sectionId(rec) == id) return rec;
  }
  return nullptr;
}

// Deletes only the first match. The 1/0 result lets delDisplaySection try the control array when
// the display array had no such section.
int deleteById(TTypedValue* arr, int id) {
  for (int i = 1; i <= count(arr); ++i) {
    if (sectionId(arr->getMember(i)) == id) {
      arr->deleteElement(i);
      return 1;
    }
  }
  return 0;
}

// Fields of one chart or table variable. reportDDML splices them in as the element type of
// "variables".
const std::string VARIABLE_DDML =
    "<field name=\"id\" kind=\"integer4\"/>"
    "<field name=\"name\" kind=\"string\"/>"
    "<field name=\"title\" kind=\"string\"/>"
    "<field name=\"descr\" kind=\"string\"/>"
    "<field name=\"select\" kind=\"boolean\"/>"
    "<field name=\"parent\" kind=\"integer2\"/>"
    "<field name=\"series_style\" kind=\"string\"/>"
    "<field name=\"colour\" kind=\"string\"/>"
    "<field name=\"aggreg\" kind=\"string\"/>"
    "<field name=\"units\" kind=\"string\"/>"
    "<field name=\"decpl\" kind=\"integer2\"/>"
    "<field name=\"expr\" kind=\"string\"/>"
    "<field name=\"expr_vars\" kind=\"string\" array=\"T\"/>"
    "<field name=\"subfield\" kind=\"integer2\"/>"
    "<field name=\"rightaxis\" kind=\"boolean\"/>";

// Both section element types share id, name, descr, title, parent_id, section_kind and
// valid_classes, so the shared accessors work whichever array holds a section; only display
// sections carry variables, percentiles, dates and events.
std::string reportDDML() {
  return std::string("<type name=\"report\">") + STANDARD_FIELDS_DDML +
         "<field name=\"filename\" kind=\"string\"/>"
         "<field name=\"title\" kind=\"string\"/>"
         "<field name=\"sectionlist\" kind=\"integer4\" array=\"T\"/>"
         "<field name=\"controlsections\" array=\"T\"><element>"
         "<field name=\"id\" kind=\"integer4\"/>"
         "<field name=\"name\" kind=\"string\"/>"
         "<field name=\"descr\" kind=\"string\"/>"
         "<field name=\"title\" kind=\"string\"/>"
         "<field name=\"parent_id\" kind=\"integer4\"/>"
         "<field name=\"section_kind\" kind=\"string\"/>"
         "<field name=\"columns\" kind=\"integer4\"/>"
         "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
         "</element></field>"
         "<field name=\"displaysections\" array=\"T\"><element>"
         "<field name=\"id\" kind=\"integer4\"/>"
         "<field name=\"name\" kind=\"string\"/>"
         "<field name=\"descr\" kind=\"string\"/>"
         "<field name=\"title\" kind=\"string\"/>"
         "<field name=\"parent_id\" kind=\"integer4\"/>"
         "<field name=\"section_kind\" kind=\"string\"/>"
         "<field name=\"prov_index\" kind=\"integer4\"/>"
         "<field name=\"prov_all\" kind=\"boolean\"/>"
         "<field name=\"date_time\" kind=\"boolean\"/>"
         "<field name=\"start\" kind=\"string\"/>"
         "<field name=\"finish\" kind=\"string\"/>"
         "<field name=\"transform\" kind=\"string\"/>"
         "<field name=\"interval\" kind=\"string\"/>"
         "<field name=\"interval_count\" kind=\"integer4\"/>"
         "<field name=\"text\" kind=\"string\"/>"
         "<field name=\"variables\" array=\"T\"><element>" +
         VARIABLE_DDML +
         "</element></field>"
         "<field name=\"date_format\" kind=\"string\"/>"
         "<field name=\"pctiles\" kind=\"double\" array=\"T\"/>"
         "<field name=\"show_grid\" kind=\"string\"/>"
         "<field name=\"start_date\" kind=\"integer4\"/>"
         "<field name=\"finish_date\" kind=\"integer4\"/>"
         "<field name=\"height\" kind=\"integer4\"/>"
         "<field name=\"width\" kind=\"integer4\"/>"
         "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
         "<field name=\"start_event\">"
         "<field name=\"event\" kind=\"integer4\"/><field name=\"offset\" "
         "kind=\"integer4\"/></field>"
         "<field name=\"finish_event\">"
         "<field name=\"event\" kind=\"integer4\"/><field name=\"offset\" "
         "kind=\"integer4\"/></field>"
         "<field name=\"match_scale\" kind=\"boolean\"/>"
         "<field name=\"summrow_usekey\" kind=\"boolean\"/>"
         "<field name=\"tabledata_bycolumn\" kind=\"boolean\"/>"
         "<field name=\"zero_yorigin\" kind=\"boolean\"/>"
         "<field name=\"agg_caption\" kind=\"boolean\"/>"
         "<field name=\"show_vgrid\" kind=\"boolean\"/>"
         "</element></field>"
         "</type>";
}

// Adds a Boolean member to a record of a stored value that lacks it (older files).
void addBoolMember(TTypedValue* rec, std::string_view name, bool value) {
  // Only records that lack the field are changed; a value already stored is kept.
  if (!rec || !rec->isRecord() || rec->hasField(name)) return;
  if (TTypedValue* m = rec->addScalar(name, btyBool)) m->setValue(value);
}

// A packed date is the day plus the month times 256, so 1 Jan is 257 and 31 Dec is 31 + 3072 =
// 3103; these are the defaults given to new chart and table sections.
constexpr TPackedDate PACKED_1_JAN = 1 + 1 * 256;
constexpr TPackedDate PACKED_31_DEC = 31 + 12 * 256;

}  // namespace

// Each parser maps text to its enum through parseKey, with case ignored and unmatched text giving
// the last value.
TTransform parseTransform(std::string_view text) {
  return static_cast<TTransform>(parseKey(TransformKeys, text));
}
TInterval parseInterval(std::string_view text) {
  return static_cast<TInterval>(parseKey(IntervalKeys, text));
}
TAggreg parseAggreg(std::string_view text) {
  return static_cast<TAggreg>(parseKey(AggregKeys, text));
}
TSeriesStyle parseSeriesStyle(std::string_view text) {
  return static_cast<TSeriesStyle>(parseKey(SeriesStyleKeys, text));
}
TSectionType parseSectionType(std::string_view text) {
  return static_cast<TSectionType>(parseKey(SectionKindKeys, text));
}

// The reverse mapping. An enum value outside its table gives an empty key.
std::string_view transformKey(TTransform t) { return keyOf(TransformKeys, static_cast<int>(t)); }
std::string_view intervalKey(TInterval i) { return keyOf(IntervalKeys, static_cast<int>(i)); }
std::string_view aggregKey(TAggreg a) { return keyOf(AggregKeys, static_cast<int>(a)); }
std::string_view seriesStyleKey(TSeriesStyle s) {
  return keyOf(SeriesStyleKeys, static_cast<int>(s));
}
std::string_view sectionKindKey(TSectionType s) {
  return keyOf(SectionKindKeys, static_cast<int>(s));
}

// ---------------------------------------------------------------------------------------------

TGReport::TGReport() {
  // The version set here, 0.27, is the highest one that copyInit's upgrade steps test for.
  FItemCode = 0;
  FVersion = 0.27;
  initAttributes(reportDDML());
  // A new report starts with no section records in either array.
  if (TTypedValue* d = displaySections()) d->setElementCount(0);
  if (TTypedValue* c = controlSections()) c->setElementCount(0);
  setFilename("output.html");
  setTitle("New Report");
}

// Counts sectionlist entries, which cover display and control sections alike.
int TGReport::SectionCount() const { return count(sectionList()); }

// n is a 1-based position in sectionlist. 0 is passed as the fallback for a missing entry.
int TGReport::getSectionID(int n) const {
  return static_cast<int>(getIntValue(element(sectionList(), n), 0));
}

// Returns sectionlist entries, not section records, whose section has the given parent, in
// sectionlist order. Writing an ID into one of them changes which section sits in that slot. Each
// call looks up every listed section's record.
std::vector<TTypedValue*> TGReport::childEntries(int parentID) const {
  std::vector<TTypedValue*> out;
  TTypedValue* list = sectionList();
  for (int i = 1; i <= count(list); ++i) {
    TTypedValue* entry = list->getMember(i);
    int id = static_cast<int>(getIntValue(entry, 0));
    if (getSectionParentID(id) == parentID) out.push_back(entry);
  }
  return out;
}

// n is the 1-based position among the siblings; anything out of range gives nullptr.
TTypedValue* TGReport::getChildSectionEntry(int parentID, int n) const {
  std::vector<TTypedValue*> entries = childEntries(parentID);
  if (n < 1 || n > static_cast<int>(entries.size())) return nullptr;
  return entries[static_cast<std::size_t>(n - 1)];
}

int TGReport::getChildSectionID(int parentID, int n) const {
  return static_cast<int>(getIntValue(getChildSectionEntry(parentID, n), 0));
}

// Overwrites the ID in that sibling slot without touching any section record. moveWithinParent
// reorders sections this way.
void TGReport::setChildSectionID(int parentID, int n, int newID) {
  setIntValue(getChildSectionEntry(parentID, n), newID);
}

// Finds the 1-based position of a section among its siblings, or 0. For example, if the children
// of 0 appear in the list as 4, 2, 7, then section 7 gives 3.
int TGReport::getItemSubIndex(int sectID) const {
  int parent = getSectionParentID(sectID);
  std::vector<TTypedValue*> entries = childEntries(parent);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (getIntValue(entries[i], 0) == sectID) return static_cast<int>(i) + 1;
  }
  return 0;
}

// The new ID is one more than the largest listed ID; for a list of 3, 5, 2 it is 6, and for an
// empty list it is 1. The entry is appended to sectionlist, so the new section becomes the last
// child of its parent. Loop sections go to the control array and all other kinds to the display
// array.
int TGReport::addDisplaySection(TSectionType sectionType, int parentID) {
  TTypedValue* list = sectionList();
  if (!list) return 0;
  int newID = 0;
  for (int i = 1; i <= count(list); ++i)
    newID = std::max<int>(newID, static_cast<int>(getIntValue(list->getMember(i), 0)));
  ++newID;
  resizeCleared(list, count(list) + 1);
  setIntValue(list->getMember(count(list)), newID);
  TTypedValue* rec =
      appendCleared(sectionType == TSectionType::secLoop ? controlSections() : displaySections());
  setIntValue(member(rec, "id"), newID);
  setStrValue(member(rec, "section_kind"), sectionKindKey(sectionType));
  setIntValue(member(rec, "parent_id"), parentID);
  // Only charts and tables get the default whole-year date range.
  if (sectionType == TSectionType::secChart || sectionType == TSectionType::secTable) {
    setIntValue(member(rec, "start_date"), PACKED_1_JAN);
    setIntValue(member(rec, "finish_date"), PACKED_31_DEC);
  }
  return newID;
}

void TGReport::delDisplaySection(int sectID) {
  // The subtree is gathered first, each section once, so a file whose parent links form a
  // loop cannot make the deletion run forever.
  std::vector<int> order{sectID};
  std::unordered_set<int> seen{sectID};
  for (std::size_t k = 0; k < order.size(); ++k) {
    for (TTypedValue* e : childEntries(order[k])) {
      int child = static_cast<int>(getIntValue(e, 0));
      if (seen.insert(child).second) order.push_back(child);
    }
  }
  // Deletion runs in reverse gathering order, so descendants go before their ancestors. Each step
  // removes the list entry and the record from whichever array holds it.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    TTypedValue* list = sectionList();
    for (int i = 1; i <= count(list); ++i) {
      if (getIntValue(list->getMember(i), 0) == *it) {
        list->deleteElement(i);
        break;
      }
    }
    // The display array is tried first and the control array only when no display record was
    // deleted.
    if (!deleteById(displaySections(), *it)) deleteById(controlSections(), *it);
  }
}

// Shifts IDs between sibling slots: the slots between from and to each take their neighbour's ID,
// one step toward from, and sectID is written at to. For example, with siblings A, B, C, D, from 1
// and to 3, the result is B, C, A, D. The slot at from must hold sectID, or that section's ID is
// lost from the list. Positions out of range do nothing.
void TGReport::moveWithinParent(int sectID, int parentID, int from, int to) {
  if (to < 1) return;
  std::vector<TTypedValue*> entries = childEntries(parentID);
  const int n = static_cast<int>(entries.size());
  if (from < 1 || from > n || to > n) return;
  auto at = [&](int i) { return entries[static_cast<std::size_t>(i - 1)]; };
  if (to > from) {
    for (int i = from; i <= to - 1; ++i) setIntValue(at(i), getIntValue(at(i + 1), 0));
  } else {
    for (int i = from; i >= to + 1; --i) setIntValue(at(i), getIntValue(at(i - 1), 0));
  }
  setIntValue(at(to), sectID);
}

// When the parent changes, the section already appears among the new parent's children at its own
// place in sectionlist, so oldPos is worked out again there before shifting. newIndex is returned
// even when moveWithinParent ignored it as out of range.
int TGReport::moveSection(int sectID, int parentID, int newIndex) {
  int oldParent = getSectionParentID(sectID);
  int oldPos = getItemSubIndex(sectID);
  if (newIndex == oldPos && parentID == oldParent) return newIndex;
  if (parentID != oldParent) {
    setSectionParentID(sectID, parentID);
    oldPos = getItemSubIndex(sectID);
  }
  moveWithinParent(sectID, parentID, oldPos, newIndex);
  return newIndex;
}

// A section of the same kind is created, its record is overwritten with the source's, and then
// parent_id is set again because the copy carries the source's parent. With beforeSectionID, the
// new section (last among its siblings) takes that sibling's position, and that sibling and the
// ones after it move back one place. Returns 0 when the source section does not exist.
int TGReport::insertReportSection(const TGReport& srcReport, int sectionID, int parentID,
                                  int beforeSectionID) {
  const TTypedValue* src = srcReport.getReportSection(sectionID);
  if (!src) return 0;
  int newID = addDisplaySection(srcReport.getSectionType(sectionID), parentID);
  setReportSection(newID, src);
  setSectionParentID(newID, parentID);
  if (beforeSectionID > 0) {
    moveWithinParent(newID, parentID, getItemSubIndex(newID), getItemSubIndex(beforeSectionID));
  }
  return newID;
}

// Removes records whose id is not in sectionlist and returns how many went. Walking each array
// from the end keeps a deletion from skipping the next element. List entries without a record are
// left alone.
int TGReport::cleanup() {
  std::unordered_set<int> listed;
  TTypedValue* list = sectionList();
  for (int i = 1; i <= count(list); ++i)
    listed.insert(static_cast<int>(getIntValue(list->getMember(i), 0)));
  int deleted = 0;
  for (TTypedValue* arr : {displaySections(), controlSections()}) {
    for (int i = count(arr); i >= 1; --i) {
      if (!listed.count(sectionId(arr->getMember(i)))) {
        arr->deleteElement(i);
        ++deleted;
      }
    }
  }
  return deleted;
}

// The display array is searched before the control array.
TTypedValue* TGReport::getReportSection(int sectID) const {
  if (TTypedValue* rec = findById(displaySections(), sectID)) return rec;
  return findById(controlSections(), sectID);
}

void TGReport::setReportSection(int sectID, const TTypedValue* section) {
  TTypedValue* rec = getReportSection(sectID);
  // Does nothing for an unknown section, a null source, or a section assigned to itself.
  if (!rec || !section || rec == section) return;
  // Assigned on a copy first, so a record of another shape leaves the section as it was.
  TDDMLValue trial(*rec);
  trial.setValue(section);
  rec->setValue(trial);
  // The copied record carries the source's id, so the section's own ID is put back.
  if (sectionId(rec) != sectID) setIntValue(member(rec, "id"), sectID);
}

// Fills s from the stored record, using 0, false or empty text for fields the record lacks.
bool TGReport::getReportSection(int sectID, TReportSection& s) const {
  const TTypedValue* rec = getReportSection(sectID);
  if (!rec) return false;
  auto str = [&](const char* f) { return getStrValue(member(rec, f)); };
  auto num = [&](const char* f) { return static_cast<int>(getIntValue(member(rec, f), 0)); };
  auto flag = [&](const char* f) { return getBoolValue(member(rec, f), false); };
  s.id = num("id");
  s.name = str("name");
  s.descr = str("descr");
  s.title = str("title");
  s.text = str("text");
  s.provIndex = num("prov_index");
  s.provAll = flag("prov_all");
  s.start = num("start_date");
  s.finish = num("finish_date");
  s.dateTimeSequence = flag("date_time");
  s.dateFormat = str("date_format");
  s.height = num("height");
  s.width = num("width");
  s.columns = num("columns");
  s.section_kind = parseSectionType(str("section_kind"));
  s.transform = parseTransform(str("transform"));
  s.interval = parseInterval(str("interval"));
  s.intervalCount = num("interval_count");
  const TTypedValue* pct = member(rec, "pctiles");
  // Copies at most as many percentiles as pctileArray holds; extra stored values are ignored, and
  // slots past the stored count keep their previous contents.
  for (int i = 1; i <= count(pct) && i <= static_cast<int>(s.pctileArray.size()); ++i)
    s.pctileArray[static_cast<std::size_t>(i - 1)] = getRealValue(pct->getMember(i));
  s.gridLines = flag("show_grid");
  s.gridVertLines = flag("show_vgrid");
  s.matchScale = flag("match_scale");
  s.summaryRowUseKey = flag("summrow_usekey");
  s.tableDataByColumn = flag("tabledata_bycolumn");
  s.zeroYOrigin = flag("zero_yorigin");
  s.aggCaption = flag("agg_caption");
  const TTypedValue* classes = member(rec, "valid_classes");
  std::size_t next = 0;
  // Only class names matching an entry of EnterpriseNames, ignoring case, are kept. They are
  // packed to the front of validClasses with their stored spelling.
  for (int i = 1; i <= count(classes) && next < s.validClasses.size(); ++i) {
    std::string text = getStrValue(classes->getMember(i));
    for (const char* ent : EnterpriseNames) {
      if (sameTextIgnoringCase(text, ent)) {
        s.validClasses[next++] = text;
        break;
      }
    }
  }
  // Loop sections have no event fields, so s keeps whatever event values it already held.
  if (s.section_kind != TSectionType::secLoop) {
    const TTypedValue* st = member(rec, "start_event");
    const TTypedValue* fi = member(rec, "finish_event");
    s.startEvent = static_cast<int>(getIntValue(member(st, "event"), 0));
    s.startOffsetCode = static_cast<int>(getIntValue(member(st, "offset"), 0));
    s.finishEvent = static_cast<int>(getIntValue(member(fi, "event"), 0));
    s.finishOffsetCode = static_cast<int>(getIntValue(member(fi, "offset"), 0));
  }
  return true;
}

// Builds one column per stored variable, in stored order. An empty colour gives black. A colour
// text that tryStringToColour cannot read throws a FarmSystemError naming the variable and the
// section.
TFieldColList TGReport::getReportSectionVars(int sectID) const {
  const TTypedValue* rec = getReportSection(sectID);
  const TTypedValue* vars = member(rec, "variables");
  TFieldColList cols;
  for (int i = 1; i <= count(vars); ++i) {
    const TTypedValue* v = vars->getMember(i);
    TFieldCol& col = cols.emplace_back();
    auto str = [&](const char* f) { return getStrValue(member(v, f)); };
    auto num = [&](const char* f) { return static_cast<int>(getIntValue(member(v, f), 0)); };
    col.fieldIndex = num("id");
    col.subfieldIndex = num("subfield");
    col.fieldName = str("name");
    col.fieldTitle = str("title");
    col.fieldDescr = str("descr");
    col.fieldSelect = getBoolValue(member(v, "select"), false);
    col.decplaces = num("decpl");
    col.groupID = num("parent");
    col.units = str("units");
    col.rightAxis = getBoolValue(member(v, "rightaxis"), false);
    col.seriesStyle = vdn::parseSeriesStyle(str("series_style"));
    col.aggreg = parseAggreg(str("aggreg"));
    std::string colour = str("colour");
    col.seriesColour = clBlack;
    if (!colour.empty()) {
      std::optional<TColour> c = tryStringToColour(colour);
      if (!c) {
        throw FarmSystemError("Invalid colour \"" + colour + "\" of variable " + std::to_string(i) +
                              " (\"" + col.fieldName + "\") in report section " +
                              std::to_string(sectID) + " (\"" + getSectionName(sectID) + "\")");
      }
      col.seriesColour = *c;
    }
    col.fieldExpr = str("expr");
    const TTypedValue* ev = member(v, "expr_vars");
    for (int k = 1; k <= count(ev); ++k) col.exprVars.push_back(getStrValue(ev->getMember(k)));
  }
  return cols;
}

// Replaces the destination's whole variable list with a copy of the source's; nothing is done if
// either list is missing or both are the same value.
void TGReport::copyReportSectionVars(int srcId, int destId) {
  const TTypedValue* src = member(getReportSection(srcId), "variables");
  TTypedValue* dst = member(getReportSection(destId), "variables");
  if (!src || !dst || src == dst) return;
  TDDMLValue copy(*src);
  dst->setValue(copy);
}

// Text matching no kind gives the last kind, "farm_system".
TSectionType TGReport::getSectionType(int sectID) const {
  return parseSectionType(getSectionStr(sectID, "section_kind"));
}

// Unknown IDs give the name of entry 0, "None".
std::string TGReport::eventName(int evId) {
  for (int i = 1; i < REPORT_EVENT_COUNT; ++i) {
    if (ReportEvents[static_cast<std::size_t>(i)].id == evId)
      return std::string(ReportEvents[static_cast<std::size_t>(i)].eventName);
  }
  return std::string(ReportEvents[0].eventName);
}

// Names are compared ignoring case. Unknown names give 0, the ID of "None".
int TGReport::eventID(std::string_view evName) {
  for (int i = 1; i < REPORT_EVENT_COUNT; ++i) {
    if (sameTextIgnoringCase(ReportEvents[static_cast<std::size_t>(i)].eventName, evName))
      return ReportEvents[static_cast<std::size_t>(i)].id;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Section fields

std::string TGReport::getSectionStr(int sectID, std::string_view fieldName) const {
  // Each of these accessors looks up the section record again by ID on every call.
  return getStrValue(member(getReportSection(sectID), fieldName));
}

bool TGReport::getSectionBool(int sectID, std::string_view fieldName, bool def) const {
  return getBoolValue(member(getReportSection(sectID), fieldName), def);
}

void TGReport::setSectionStr(int sectID, std::string_view fieldName, std::string_view value) {
  setStrValue(member(getReportSection(sectID), fieldName), value);
}

void TGReport::setSectionBool(int sectID, std::string_view fieldName, bool value) {
  setBoolValue(member(getReportSection(sectID), fieldName), value);
}

void TGReport::setSectionInt(int sectID, std::string_view fieldName, int value) {
  setIntValue(member(getReportSection(sectID), fieldName), value);
}

// The value is read as text and converted with textToInt. A missing field, or text that is not an
// integer, gives -1; top-level sections hold 0.
int TGReport::getSectionParentID(int sectID) const {
  const TTypedValue* f = member(getReportSection(sectID), "parent_id");
  int v = -1;
  if (!f || !textToInt(getStrValue(f), v)) return -1;
  return v;
}

// eventField is a sub-record such as "start_event", and memberName is one of its members ("event"
// or "offset").
void TGReport::setSectionEventMember(int sectID, std::string_view eventField,
                                     std::string_view memberName, int value) {
  setIntValue(member(member(getReportSection(sectID), eventField), memberName), value);
}

// n is 1-based; 0.0 is passed as the fallback.
double TGReport::getSectionPctile(int sectID, int n) const {
  return getRealValue(element(member(getReportSection(sectID), "pctiles"), n), 0.0);
}

void TGReport::setSectionPctile(int sectID, int n, double value) {
  setRealValue(element(member(getReportSection(sectID), "pctiles"), n), value);
}

// Resizing clears only the percentiles added past the old count.
void TGReport::setSectionPctileCount(int sectID, int n) {
  resizeCleared(member(getReportSection(sectID), "pctiles"), n);
}

int TGReport::getSectionValidClassCount(int sectID) const {
  return count(member(getReportSection(sectID), "valid_classes"));
}

void TGReport::setSectionValidClassCount(int sectID, int n) {
  resizeCleared(member(getReportSection(sectID), "valid_classes"), n);
}

std::string TGReport::getSectionValidClass(int sectID, int n) const {
  return getStrValue(element(member(getReportSection(sectID), "valid_classes"), n));
}

void TGReport::setSectionValidClass(int sectID, int n, std::string_view text) {
  setStrValue(element(member(getReportSection(sectID), "valid_classes"), n), text);
}

// ---------------------------------------------------------------------------------------------
// Variables

int TGReport::getSectionVarCount(int sectID) const {
  // Loop sections report no variables, and their variable count cannot be set.
  const TTypedValue* rec = getReportSection(sectID);
  if (!rec || getSectionType(sectID) == TSectionType::secLoop) return 0;
  return count(member(rec, "variables"));
}

void TGReport::setSectionVarCount(int sectID, int n) {
  TTypedValue* rec = getReportSection(sectID);
  if (!rec || n < 0 || getSectionType(sectID) == TSectionType::secLoop) return;
  resizeCleared(member(rec, "variables"), n);
}

// index is 1-based, as in element.
TTypedValue* TGReport::getSectionVar(int sectID, int index) const {
  TTypedValue* rec = getReportSection(sectID);
  if (!rec || getSectionType(sectID) == TSectionType::secLoop) return nullptr;
  return element(member(rec, "variables"), index);
}

void TGReport::setVarField(int sectID, int index, std::string_view f, std::string_view s) {
  setStrValue(member(getSectionVar(sectID, index), f), s);
}

void TGReport::setVarInt(int sectID, int index, std::string_view f, int n) {
  setIntValue(member(getSectionVar(sectID, index), f), n);
}

void TGReport::setVarBool(int sectID, int index, std::string_view f, bool b) {
  setBoolValue(member(getSectionVar(sectID, index), f), b);
}

// Returns -1 when the field is missing or its text is not an integer.
int TGReport::varInt(int sectID, int index, std::string_view f) const {
  const TTypedValue* v = member(getSectionVar(sectID, index), f);
  int n = -1;
  if (!v || !textToInt(getStrValue(v), n)) return -1;
  return n;
}

std::string TGReport::getSectionVarStr(int sectID, int index, std::string_view fieldName) const {
  return getStrValue(member(getSectionVar(sectID, index), fieldName));
}

// ---------------------------------------------------------------------------------------------
// Texts

void TGReport::outline(std::string& out, int parentID, const std::string& prefix,
                       std::vector<int>& path) const {
  for (TTypedValue* e : childEntries(parentID)) {
    int id = static_cast<int>(getIntValue(e, 0));
    // A section that is its own ancestor (a damaged file) is listed once, not followed.
    bool loop = std::find(path.begin(), path.end(), id) != path.end();
    out += prefix + getSectionName(id) + CRLF;
    if (loop) continue;
    path.push_back(id);
    outline(out, id, "  " + prefix, path);
    path.pop_back();
  }
}

// The description appears only when it has at least 2 characters. Putting 0 in path first means a
// section with ID 0 listed under the root is named but not expanded.
std::string TGReport::description() const {
  std::string s = "Report: " + Name();
  if (Descr().size() >= 2) s += std::string(CRLF) + "Description: " + Descr();
  s += std::string(CRLF) + CRLF + "Title : " + Title();
  s += std::string(CRLF) + "Report Sections: " + std::to_string(SectionCount()) + CRLF;
  std::vector<int> path{0};
  outline(s, 0, "+", path);
  return s;
}

// Lists only two levels: top-level sections and their direct children. Deeper sections are counted
// in the table but not listed. Names and titles are HTML-escaped.
std::string TGReport::asHTML(bool /*bRecurse*/) const {
  const std::string typeName = itemTypeName(0);
  if (Empty) return "<b>" + typeName + "</b> not initialised.";
  auto row = [](const std::string& heading, const std::string& value) {
    return "<tr>\r<th class=\"row\">" + heading + "</th>\r<td>" + value + "</td>\r</tr>";
  };
  std::vector<std::string> lines;
  lines.push_back("<table>");
  std::string caption = "<caption><b>" + typeName;
  if (!Name().empty() && Name() != typeName) caption += ": " + htmlEscape(Name());
  lines.push_back(caption + "</b></caption>");
  lines.push_back("<tbody>");
  if (!Descr().empty()) lines.push_back(row("Description", htmlEscape(Descr())));
  lines.push_back(row("Title", htmlEscape(Title())));
  lines.push_back(row("No. report elements", std::to_string(SectionCount())));
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  lines.push_back("<ul>");
  for (TTypedValue* e : childEntries(0)) {
    int id = static_cast<int>(getIntValue(e, 0));
    lines.push_back("<li>" + htmlEscape(getSectionTitle(id)) + "</li>");
    // A top-level entry with ID 0 would list the top level again, so its children are skipped.
    std::vector<TTypedValue*> kids = id == 0 ? std::vector<TTypedValue*>() : childEntries(id);
    if (kids.empty()) continue;
    lines.push_back("<ul>");
    for (TTypedValue* k : kids)
      lines.push_back("<li>" + htmlEscape(getSectionTitle(static_cast<int>(getIntValue(k, 0)))) +
                      "</li>");
    lines.push_back("</ul>");
  }
  lines.push_back("</ul>");
  std::string s;
  for (const std::string& l : lines) s += l + CRLF;
  return s;
}

// ---------------------------------------------------------------------------------------------
// Upgrades of definitions stored by older versions

void TGReport::splitVariable(int sectID, int j, std::string_view oldTitle,
                             std::string_view newTitle, int newSubfield, TColour colour) {
  TTypedValue* vars = member(getReportSection(sectID), "variables");
  TTypedValue* src = element(vars, j);
  if (!src) return;
  TDDMLValue copy(*src);
  vars->setElementCount(vars->memberCount() + 1);
  TTypedValue* added = vars->getMember(vars->memberCount());
  added->setValue(copy);
  setIntValue(member(added, "subfield"), newSubfield);
  setStrValue(member(added, "title"), newTitle);
  setStrValue(member(added, "colour"), colourToString(colour));
  setStrValue(member(element(vars, j), "title"), oldTitle);
}

// For every listed section whose valid_classes holds present but not added, added is appended. The
// check makes a repeat call harmless, and both names are matched exactly.
void TGReport::addMissingClass(std::string_view present, std::string_view added) {
  TTypedValue* list = sectionList();
  for (int i = 1; i <= count(list); ++i) {
    TTypedValue* classes = member(
        getReportSection(static_cast<int>(getIntValue(list->getMember(i), 0))), "valid_classes");
    if (!classes || !classes->isArray()) continue;
    if (listHolds(classes, present) && !listHolds(classes, added)) {
      resizeCleared(classes, classes->memberCount() + 1);
      setStrValue(classes->getMember(classes->memberCount()), added);
    }
  }
}

// For displaysections stored before 0.24, a copy is patched before loading. Before 0.23, each
// variable gets rightaxis = false; each section gets agg_caption = true. The later steps change
// the loaded report in place and walk sectionlist, so they reach only sections already listed when
// this attribute loads.
bool TGReport::copyInit(std::string_view initName, const TTypedValue& source) {
  const bool displays = sameTextIgnoringCase(initName, "displaysections");
  const bool controls = sameTextIgnoringCase(initName, "controlsections");
  const TTypedValue* stored = &source;
  std::unique_ptr<TSDMLValue> upgraded;
  if (displays && (isOlderVersion(0.23) || isOlderVersion(0.24)) && source.isArray()) {
    upgraded = std::make_unique<TSDMLValue>(source);
    for (int i = 1; i <= upgraded->memberCount(); ++i) {
      TTypedValue* sect = upgraded->getMember(i);
      if (isOlderVersion(0.23)) {
        TTypedValue* vars = member(sect, "variables");
        for (int k = 1; k <= count(vars); ++k)
          addBoolMember(vars->getMember(k), "rightaxis", false);
      }
      if (isOlderVersion(0.24)) addBoolMember(sect, "agg_caption", true);
    }
    stored = upgraded.get();
  }
  const bool result = TSownfieldObject::copyInit(initName, *stored);

  // Before 0.25, variables matched by (id, subfield) are split into a female and a male series,
  // with the male one drawn in navy under the new subfield.
  if (isOlderVersion(0.25)) {
    if (displays) {
      struct Split {
        int id, subfield;
        const char* oldTitle;
        const char* newTitle;
        int newSubfield;
      };
      static const Split SPLITS[] = {
          {208, 3, "Female mature", "Male mature", 6},
          {230, 3, "Female mature", "Male mature", 6},
          {246, 3, "Fleece fibre diam (Mature female)", "Fleece fibre diam (Mature male)", 6},
          {246, 2, "Fleece fibre diam (1-2 y.o. female)", "Fleece fibre diam (1-2 y.o. male)", 5},
          {248, 3, "Day's fibre diam (Mature female)", "Day's fibre diam (Mature male)", 6},
      };
      TTypedValue* list = sectionList();
      for (int i = 1; i <= count(list); ++i) {
        int id = static_cast<int>(getIntValue(list->getMember(i), 0));
        const TTypedValue* vars = member(getReportSection(id), "variables");
        // The count is fixed before the loop, so variables appended by splitVariable are not
        // scanned in the same pass.
        const int before = count(vars);
        for (int j = 1; j <= before; ++j) {
          const TTypedValue* v = element(member(getReportSection(id), "variables"), j);
          const std::int64_t varId = getIntValue(member(v, "id"), -1);
          const std::int64_t sub = getIntValue(member(v, "subfield"), -1);
          for (const Split& sp : SPLITS) {
            if (sp.id == varId && sp.subfield == sub) {
              splitVariable(id, j, sp.oldTitle, sp.newTitle, sp.newSubfield, clNavy);
              break;
            }
          }
        }
      }
    }
    // This runs for both section arrays; the duplicate check in addMissingClass keeps the second
    // run from adding the class again.
    if (displays || controls) addMissingClass("Ewe", "Ewe & Wether");
  }
  // Before 0.26, each section's vertical grid setting is copied from its horizontal one.
  if (displays && isOlderVersion(0.26)) {
    TTypedValue* list = sectionList();
    for (int i = 1; i <= count(list); ++i) {
      int id = static_cast<int>(getIntValue(list->getMember(i), 0));
      setSectionShowVGrid(id, getSectionShowGrid(id));
    }
  }
  // Before 0.27, sections valid for "Hay Cutting" also become valid for "Ungrazed".
  if ((displays || controls) && isOlderVersion(0.27)) addMissingClass("Hay Cutting", "Ungrazed");
  return result;
}

}  // namespace vdn
