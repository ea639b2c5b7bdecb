/*
 * Keeps a report section's settings: field descriptors, some evaluating an expression over a value
 * list and name space they own, and header groups that point at their parent groups by id. Group
 * depths give the number of header rows, and expandHeaderGroups sizes each group's colspan from
 * the deepest row up, so parents add finished child spans.
 */
#include "reports/providerinfo.h"

#include <algorithm>

#include "rules/expression.h"

namespace vdn {

namespace {

// A group chain that loops back on itself would recurse for ever; no plan has one deeper.
constexpr int kMaxGroupDepth = 64;

}  // namespace

TFieldDescr::TFieldDescr() = default;

// Copies the plain members, then rebuilds the expression objects instead of sharing them: the new
// value list starts every variable at "0.0" whatever the blueprint held, and the expression is
// reparsed over the copy's own name space, which is null when the blueprint had none.
TFieldDescr::TFieldDescr(const TFieldDescr& b)
    : fieldIndex(b.fieldIndex),
      subfieldIndex(b.subfieldIndex),
      fieldName(b.fieldName),
      fieldTitle(b.fieldTitle),
      fieldDescr(b.fieldDescr),
      fieldSelect(b.fieldSelect),
      decplaces(b.decplaces),
      units(b.units),
      typeCode(b.typeCode),
      groupID(b.groupID),
      fieldHeadings(b.fieldHeadings),
      prefix(b.prefix),
      suffix(b.suffix),
      aggreg(b.aggreg),
      seriesColour(b.seriesColour),
      subfieldColour(b.subfieldColour),
      seriesStyle(b.seriesStyle),
      firstOnTop(b.firstOnTop),
      rightAxis(b.rightAxis),
      fieldExpr(b.fieldExpr),
      exprVars(b.exprVars) {
  if (b.exprNameSpace) {
    FNameSpaceVars = b.FNameSpaceVars;
    exprValues = std::make_unique<TValueList>();
    for (const std::string& v : FNameSpaceVars) exprValues->Add(v, "0.0");
    exprNameSpace = std::make_unique<TNameSpace>();
    exprNameSpace->Push(exprValues.get());
  }
  if (b.exprEvaluator)
    exprEvaluator = std::make_unique<TExpression>(fieldExpr, exprNameSpace.get());
}

// Releases the evaluator before the name space it was built over, and the name space before the
// value list pushed onto it.
TFieldDescr::~TFieldDescr() {
  exprEvaluator.reset();
  exprNameSpace.reset();
  exprValues.reset();
}

// Calling it again replaces the previous value list, name space and evaluator; the indirect flag
// that getVariables sets is not kept.
void TFieldDescr::prepareExpression(const std::vector<std::string>& variableNames) {
  FNameSpaceVars = variableNames;
  exprValues = std::make_unique<TValueList>();
  for (const std::string& v : variableNames) exprValues->Add(v, "0.0");
  exprNameSpace = std::make_unique<TNameSpace>();
  exprNameSpace->Push(exprValues.get());
  exprEvaluator = std::make_unique<TExpression>(fieldExpr, exprNameSpace.get());
  exprVars.clear();
  bool indirect = false;
  exprEvaluator->getVariables(exprVars, indirect);
}

// The field starts with one heading, its title; the returned pointer stays valid while the field
// is in fieldList, since the list holds unique pointers.
TFieldDescr* TProviderSettings::addField(int fieldIndex, const std::string& fieldName,
                                         const std::string& fieldTitle,
                                         const std::string& fieldDescr, bool fieldSelect,
                                         int groupID, TAggreg aggreg, int subfieldIndex) {
  auto f = std::make_unique<TFieldDescr>();
  f->fieldIndex = fieldIndex;
  f->fieldName = fieldName;
  f->fieldTitle = fieldTitle;
  f->fieldDescr = fieldDescr;
  f->fieldSelect = fieldSelect;
  f->groupID = groupID;
  f->aggreg = aggreg;
  f->subfieldIndex = subfieldIndex;
  f->fieldHeadings = {fieldTitle};
  fieldList.push_back(std::move(f));
  return fieldList.back().get();
}

TFieldDescr* TProviderSettings::addField(int fieldIndex, const std::string& fieldExpr,
                                         const std::vector<std::string>& variableNames,
                                         const std::string& fieldName,
                                         const std::string& fieldTitle,
                                         const std::string& fieldDescr, bool fieldSelect,
                                         int groupID, TAggreg aggreg, int subfieldIndex) {
  auto f = std::make_unique<TFieldDescr>();
  f->fieldIndex = fieldIndex;
  f->fieldName = fieldName;
  f->fieldTitle = fieldTitle;
  f->fieldDescr = fieldDescr;
  f->fieldSelect = fieldSelect;
  f->groupID = groupID;
  f->aggreg = aggreg;
  f->subfieldIndex = subfieldIndex;
  f->fieldHeadings = {fieldTitle};
  f->fieldExpr = fieldExpr;
  f->prepareExpression(variableNames);  // a text that does not parse fails here
  // If parsing throws, the new field is destroyed and the list is unchanged.
  fieldList.push_back(std::move(f));
  return fieldList.back().get();
}

TFieldDescr* TProviderSettings::getField(int n) const {
  if (n < 1 || n > fieldCount()) return nullptr;
  return fieldList[static_cast<std::size_t>(n - 1)].get();
}

// The first field with that index, by a linear search.
TFieldDescr* TProviderSettings::getFieldByID(int id) const {
  for (const auto& f : fieldList)
    if (f->fieldIndex == id) return f.get();
  return nullptr;
}

void TProviderSettings::addGroupHeading(int id, const std::string& heading, int parentID) {
  auto g = std::make_unique<THeaderGroup>();
  g->id = id;
  g->heading = heading;
  // The colspan is 1 until expandHeaderGroups sets it.
  g->colspan = 1;
  g->groupID = parentID;
  groupHeadingList.push_back(std::move(g));
}

THeaderGroup* TProviderSettings::getGroupByID(int id) const {
  for (const auto& g : groupHeadingList)
    if (g->id == id) return g.get();
  return nullptr;
}

void TProviderSettings::setGroupFieldCol(int n, int parentID) {
  if (TFieldDescr* f = getField(n)) f->groupID = parentID;
}

// Counts the ancestors above the group: group 3 with parent 2, whose parent 1 has parent 0, gives
// 2. A parent id no group has counts as one more level, so group 5 with parent 9 and no group 9
// gives 1; an unknown id gives 0, and a loop stops at 64.
int TProviderSettings::getGroupDepth(int id) const {
  int depth = 0;
  const THeaderGroup* g = getGroupByID(id);
  while (g && g->groupID != 0 && depth < kMaxGroupDepth) {
    const THeaderGroup* parent = getGroupByID(g->groupID);
    if (!parent) break;
    ++depth;
    g = parent;
  }
  // A group whose parent no group has counts as having a parent of depth 0.
  if (g && g->groupID != 0 && !getGroupByID(g->groupID) && depth < kMaxGroupDepth) ++depth;
  return depth;
}

// An ungrouped or absent field is at depth 0, one in a top-level group at 1.
int TProviderSettings::getFieldDepth(int n) const {
  const TFieldDescr* f = getField(n);
  if (!f || f->groupID == 0) return 0;
  return getGroupDepth(f->groupID) + 1;
}

// One row per group level plus the fields' own row; an empty list still gives 1.
int TProviderSettings::getHeaderRowCount() const {
  int best = 0;
  for (int n = 1; n <= fieldCount(); ++n) best = std::max(best, getFieldDepth(n));
  return best + 1;
}

void TProviderSettings::expandHeaderGroups() {
  // From the bottom row up, so a child's colspan is final before its parent adds it. A group spans
  // its fields' headings plus its child groups' colspans: two one-heading fields and a child
  // spanning 3 give 5. A group with no members gets 0, and one deeper than any field's group is
  // never visited and keeps its colspan.
  for (int row = getHeaderRowCount(); row >= 1; --row) {
    for (const auto& g : groupHeadingList) {
      if (getGroupDepth(g->id) + 1 != row) continue;
      int span = 0;
      for (const auto& f : fieldList)
        if (f->groupID == g->id) span += static_cast<int>(f->fieldHeadings.size());
      for (const auto& child : groupHeadingList)
        if (child->groupID == g->id && child.get() != g.get()) span += child->colspan;
      g->colspan = span;
    }
  }
}

void TProviderSettings::setPercentiles(const TPercentileArray& p) {
  // Copies slot by slot; any value not above 0 is stored as -1.
  for (std::size_t i = 0; i < p.size(); ++i) FPercentileArray[i] = p[i] > 0 ? p[i] : -1;
}

}  // namespace vdn
