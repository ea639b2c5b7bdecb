/*
 * Keeps an issue record (kind, valid classes, historical flag and a 1-based array of factor
 * records) and a borrowed list of the report objects held among its children. The list is added to
 * when a report is created, refilled from the children after a load or copy, and pruned of entries
 * that are no longer children each time it is read, so readers only see live children. copyInit
 * and afterLoad bring records from older file versions up to date as they load. asHTML and
 * description render the record and its factors as text.
 */
#include "farmsystem/gissue.h"

#include "core/sdmlvalue.h"
#include "core/stdstrng.h"
#include "farmsystem/gdefread.h"
#include "farmsystem/gfolder.h"
#include "farmsystem/greport.h"
#include "farmsystem/treepsr.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vdn {

namespace {

using gdef::member;
using gdef::textToInt;

const char* const CRLF = "\r\n";

// Clears a value in place while keeping its shape: arrays become empty, records are cleared member
// by member, strings become empty, booleans false, and every other scalar 0.
void clearScalars(TTypedValue& v) {
  if (v.isArray()) {
    v.setElementCount(0);
  } else if (v.isRecord()) {
    for (int i = 1; i <= v.memberCount(); ++i) clearScalars(*v.getMember(i));
  } else if (v.baseType() == btyString || v.baseType() == btyWString) {
    v.setValue(std::string_view());
  } else if (v.baseType() == btyBool) {
    v.setValue(false);
  } else {
    v.setValue(std::int64_t{0});
  }
}

// Builds the message both for creation failures and for children skipped during a load.
std::string createError(int code, const char* where) {
  return "Cannot create item: " + itemTypeName(itemTypeOfCode(code)) + " in " + where;
}

}  // namespace

TGIssue::TGIssue() {
  FItemCode = ikIssue;
  FVersion = 0.03;
  initAttributes(std::string("<type name=\"issue\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"kind\" kind=\"string\"/>"
                 "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
                 "<field name=\"historical\" kind=\"boolean\"/>"
                 "<field name=\"factors\" array=\"T\"><element>"
                 "<field name=\"name\" kind=\"string\"/>"
                 "<field name=\"descr\" kind=\"string\"/>"
                 "<field name=\"iter\" kind=\"integer4\"/>"
                 "<field name=\"type\" kind=\"string\"/>"
                 "<field name=\"max_iter\" kind=\"integer4\"/>"
                 "</element></field>"
                 "</type>");
}

// The children are deleted first; the list then holds only dangling borrowed pointers and is
// emptied without freeing them.
TGIssue::~TGIssue() {
  deleteChildren();
  FReportList.clear();
}

// Keeps each entry that is still a child, once, in its first position: a list [A, B, A, X], where
// X has been removed, becomes [A, B].
void TGIssue::pruneReportList() const {
  std::vector<const TSownfieldObject*> kept;
  for (const TSownfieldObject* r : FReportList) {
    if (indexOfChild(r) >= 0 && std::find(kept.begin(), kept.end(), r) == kept.end())
      kept.push_back(r);
  }
  FReportList.swap(kept);
}

int TGIssue::ReportCount() const {
  pruneReportList();
  return static_cast<int>(FReportList.size());
}

// The index is 1-based after pruning; the const entry is mapped back to the child slot so a
// modifiable object is returned.
TGReport* TGIssue::report(int idx) const {
  pruneReportList();
  if (idx < 1 || idx > static_cast<int>(FReportList.size())) return nullptr;
  // Entries are children of this issue, so the object may be handed out for change.
  return dynamic_cast<TGReport*>(
      getChildComponent(indexOfChild(FReportList[static_cast<std::size_t>(idx - 1)])));
}

// Removes only the list entry; the report stays among the children, so a later rebuildReportList
// brings it back.
void TGIssue::delReport(int idx) {
  pruneReportList();
  if (idx < 1 || idx > static_cast<int>(FReportList.size())) return;
  FReportList.erase(FReportList.begin() + (idx - 1));
}

// Keeps only children whose item code is the report code, in child order.
void TGIssue::rebuildReportList() {
  FReportList.clear();
  for (int i = 0; i < childCount(); ++i) {
    const TSownfieldObject* c = getChildComponent(i);
    if (c->ItemCode() == ikReport) FReportList.push_back(c);
  }
}

int TGIssue::factorCount() const {
  const TTypedValue* f = field("factors");
  return f && f->isArray() ? f->memberCount() : 0;
}

// Members of the typed array are 1-based; a missing field, a non-array field or an index out of
// range gives nullptr, which the factor readers pass to member.
TTypedValue* TGIssue::factor(int idx) const {
  const TTypedValue* f = field("factors");
  if (!f || !f->isArray() || idx < 1 || idx > f->memberCount()) return nullptr;
  return f->getMember(idx);
}

std::string TGIssue::factorName(int idx) const { return getStrValue(member(factor(idx), "name")); }
std::string TGIssue::factorDescr(int idx) const {
  return getStrValue(member(factor(idx), "descr"));
}

// The type is stored as text and parsed; a missing factor or field, or text that is not an
// integer, gives -1.
int TGIssue::factorType(int idx) const {
  const TTypedValue* t = member(factor(idx), "type");
  int v = -1;
  if (!t || !textToInt(getStrValue(t), v)) return -1;
  return v;
}

int TGIssue::factorIter(int idx) const {
  return static_cast<int>(getIntValue(member(factor(idx), "iter"), 0));
}
int TGIssue::factorMaxIter(int idx) const {
  return static_cast<int>(getIntValue(member(factor(idx), "max_iter"), 0));
}

// Returns 0 when there is no factors array; otherwise the new factor is the last one and its index
// equals the new count.
int TGIssue::addFactor() {
  TTypedValue* f = field("factors");
  if (!f || !f->isArray()) return 0;
  f->setElementCount(f->memberCount() + 1);
  // Growing copies the first factor; a new factor starts empty.
  clearScalars(*f->getMember(f->memberCount()));
  return f->memberCount();
}

bool TGIssue::deleteFactor(int idx) {
  TTypedValue* f = field("factors");
  if (!f || !f->isArray() || idx < 1 || idx > f->memberCount()) return false;
  f->deleteElement(idx);
  return true;
}

void TGIssue::setToDefault() {
  TGMultiClass::setToDefault();
  setHistorical(true);
}

// For files older than version 0.01, each factor record without max_iter gets one with value 0.
// The change is made on a copy, since the source is const; the copy lives in upgraded until the
// base copyInit below has read it.
bool TGIssue::copyInit(std::string_view initName, const TTypedValue& source) {
  const TTypedValue* stored = &source;
  std::unique_ptr<TSDMLValue> upgraded;
  if (isOlderVersion(0.01) && sameTextIgnoringCase(initName, "factors") && source.isArray()) {
    upgraded = std::make_unique<TSDMLValue>(source);
    const TSDMLValue maxIter("<field name=\"max_iter\" kind=\"integer4\"><val>0</val></field>", "");
    for (int i = 1; i <= upgraded->memberCount(); ++i) {
      TTypedValue* e = upgraded->getMember(i);
      if (e->isRecord() && !e->hasField("max_iter")) e->newMember(maxIter);
    }
    stored = upgraded.get();
  }
  // Files older than 0.02 are marked historical when the kind field is loaded.
  if (isOlderVersion(0.02) && sameTextIgnoringCase(initName, "kind")) setHistorical(true);
  return TGMultiClass::copyInit(initName, *stored);
}

void TGIssue::afterLoad() {
  TGMultiClass::afterLoad();
  // Files older than 0.03 that are valid for the ewe class also become valid for the ewe-wether
  // class.
  if (isOlderVersion(0.03) && validForClass(entEwe)) addClass(entEweWether);
}

// After the base copy, both this issue's and the destination's report lists are rebuilt from their
// own children, so neither holds pointers into the other tree.
void TGIssue::copyAllTo(TSownfieldObject& dest, bool copyID) const {
  TGMultiClass::copyAllTo(dest, copyID);
  const_cast<TGIssue*>(this)->rebuildReportList();
  if (auto* issue = dynamic_cast<TGIssue*>(&dest)) issue->rebuildReportList();
}

// Admits the item types listed, by number.
bool TGIssue::canContain(int t) const {
  return t == 0 || t == 1 || t == 2 || t == 4 || t == 6 || t == 7 || t == 9 ||
         (t >= 11 && t <= 21) || t == 27 || t == 29;
}

std::unique_ptr<TSownfieldObject> TGIssue::createNewObj(int iItemCode) {
  if (iItemCode >= 100) return std::make_unique<TGFolder>(iItemCode);
  if (iItemCode == ikReport) {
    auto r = std::make_unique<TGReport>();
    // The new report is listed before ownership passes to the caller, which is expected to add it
    // as a child; until then pruneReportList would drop it.
    FReportList.push_back(r.get());
    return r;
  }
  throw FarmSystemError(createError(iItemCode, "TGIssue.createNewObj()"));
}

TSownfieldObject* TGIssue::loadChildFromDOC(TTreeParser& parser, XMLNode node,
                                            TSownfieldObject* parent) {
  const int code = readItemCode(node);
  // A child with a code from 1 to 99 whose type the issue admits is skipped with a load warning,
  // because createNewObj makes only folders and reports and would raise for it.
  if (code > 0 && code < 100 && canContain(itemTypeOfCode(code))) {
    reportLoadWarning(objectPath() + "/" + node.attribute("text").value(),
                      createError(code, "TGIssue.createNewObj()") + "; the object was skipped");
    return nullptr;
  }
  TSownfieldObject* child = TGMultiClass::loadChildFromDOC(parser, node, parent);
  // Rebuilt after each loaded child so the list follows the children as they stand.
  rebuildReportList();
  return child;
}

// The description, then one indented line per factor, as "Factor 2: name - descr".
std::string TGIssue::description() const {
  std::string s = Descr();
  for (int n = 1; n <= factorCount(); ++n) {
    s += std::string(CRLF) + "     Factor " + std::to_string(n) + ": " + factorName(n) + " - " +
         factorDescr(n);
  }
  return s;
}

std::string TGIssue::asHTML(bool /*bRecurse*/, EnterpriseSet /*entType*/) const {
  const std::string typeName = itemTypeName(ikIssue);
  if (Empty) return "<b>" + typeName + "</b> not initialised.";
  // label writes a heading cell with a value over two columns; cells writes a plain two-cell row.
  auto label = [](const std::string& l, const std::string& v) {
    return "<tr>\r<th class=\"row\">" + l + "</th>\r<td colspan=\"2\">" + v + "</td>\r</tr>";
  };
  auto cells = [](const std::string& l, const std::string& v) {
    return "<tr><td>" + l + "</td><td>" + v + "</td></tr>";
  };
  std::vector<std::string> lines{"<table>"};
  std::string caption = "<caption><b>" + typeName;
  if (!Name().empty() && Name() != typeName) caption += ": " + htmlEscape(Name());
  lines.push_back(caption + "</b></caption>");
  lines.push_back("<tbody>");
  if (!Descr().empty()) lines.push_back(label("Description", htmlEscape(Descr())));
  lines.push_back(label("Analysis type", Historical() ? "Historical" : "Tactical"));
  std::string classes;
  for (int i = 1; i <= GetValidClasses(); ++i) {
    if (i > 1) classes += "<br />";
    classes += htmlEscape(getValidClassStr(i));
  }
  lines.push_back(label("Applicable enterprises", classes));
  // Factors with an unreadable type (-1) are left out. The heading's rowspan of 5 covers itself
  // and the four rows that follow.
  for (int i = 1; i <= factorCount(); ++i) {
    if (factorType(i) < 0) continue;
    lines.push_back("<tr><th class=\"row\" rowspan=\"5\">Factor " + std::to_string(i) + ": " +
                    htmlEscape(factorName(i)) + "</th></tr>");
    lines.push_back(cells("Description", htmlEscape(factorDescr(i))));
    lines.push_back(cells("Type", htmlEscape(itemTypeName(factorType(i)))));
    lines.push_back(cells("Default no. of values", std::to_string(factorIter(i))));
    lines.push_back(cells("Max no. of values", std::to_string(factorMaxIter(i))));
  }
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  std::string s;
  // Each collected line, the last included, ends with CR LF.
  for (const std::string& l : lines) s += l + CRLF;
  return s;
}

}  // namespace vdn
