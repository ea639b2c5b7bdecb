/*
 * Implements the output trees' rules: building a member's full name from its parents, finding and
 * reading an entry of the output component's "outputs" list, what the aggregation, decimal-places
 * and alias cells show, and which rows are taken whole once their children are ticked. Entries are
 * records matched by their "varname" field. recordedOutput finds the list through outputsList and
 * then the entry through outputEntryIndex. A TOutputChoice starts from newOutputChoice or
 * recordedOutputChoice and changes through editOutputChoice.
 */
#include "core/vtoutputrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/stdstrng.h"
#include "core/typeval.h"
#include "core/typevalimpl.h"

#include <charconv>

namespace vdn {

namespace {

TTypedValue* fieldOf(const TTypedValue* rec, const char* name) {
  if (!rec || !rec->isRecord()) return nullptr;
  return rec->getFieldByName(name);
}

// A whole number, blanks around it and a "+" before it allowed.
std::optional<int> wholeNumber(std::string_view text) {
  const std::string t = blanksTrimmed(std::string(text));
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // A lone "+" and "++5" are refused. Negative numbers such as "-3" are accepted.
  if (s.empty() || s.front() == '+') return std::nullopt;
  int d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

}  // namespace

// Record members join with ":", array members are appended directly and any other member joins
// with ".". For example, "a" and "x" give "a:x" under a record, while "a" and "[2]" give "a[2]"
// under an array.
std::string childFullName(const std::string& parent, TParentKind kind, const std::string& name) {
  switch (kind) {
    case TParentKind::record:
      return parent + ":" + name;
    case TParentKind::array:
      return parent + name;
    case TParentKind::other:
      break;
  }
  return parent + "." + name;
}

// The result is a 1-based position where the first match wins. It is 0 when outputs is null, a
// scalar, or holds no entry with that varname.
int outputEntryIndex(const TTypedValue* outputs, const std::string& name, bool ignoreCase) {
  if (!outputs || outputs->isScalar()) return 0;
  const std::string key = ignoreCase ? asciiLowerCase(name) : name;
  for (int i = 1; i <= outputs->memberCount(); ++i) {
    const std::string v = valueText(fieldOf(outputs->getMember(i), "varname"));
    if ((ignoreCase ? asciiLowerCase(v) : v) == key) return i;
  }
  return 0;
}

std::string outputEntryField(const TTypedValue* entry, const char* field) {
  return valueText(fieldOf(entry, field));
}

std::string outputCellText(const TOutputCell& c, int column) {
  switch (column) {
    case 1:
      // The aggregation is blank under a ticked parent or for scalar text, unless the row sits
      // directly below a component.
      if (!c.belowComponent && (c.parentTicked || c.scalarText)) return {};
      return c.aggreg;
    case 2:
      // A decPlaces of -1 shows blank.
      if (c.parentTicked || c.scalarText || c.decPlaces == -1) return {};
      return std::to_string(c.decPlaces);
    case 3:
      if (c.parentTicked) return {};
      return c.alias;
    default:
      return {};
  }
}

std::optional<int> decPlacesEntry(std::string_view text) { return wholeNumber(text); }

// Real values default to 2 places, and any other type or a null value to -1.
int defaultDecPlaces(const TTypedValue* first) {
  return first && typevalimpl::isReal(first->baseType()) ? 2 : -1;
}

bool isHiddenOutputProperty(const std::string& n) {
  return n == "published_events" || n == "subscribed_events" || n == "driver_connections";
}

// All children ticked gives ticked, even when count and ticked are both 0. With count 3, ticked 1
// and touched 1 the result is partly.
TTick parentTick(int count, int ticked, int touched) {
  if (ticked == count) return TTick::ticked;
  return touched > 0 ? TTick::partly : TTick::unticked;
}

// Text that is not a whole number gives 0.
int registeredIconNumber(std::string_view registered) {
  return wholeNumber(registered).value_or(0);
}

bool listedInOutputTree(const TDXLComponent* comp) {
  // The clock's day, month and year are recorded like any other variable.
  return comp && !isSequencerComp(comp) && !isOutputComp(comp);
}

bool offeredAsOutput(const TCompProperty& p) {
  return p.bRead && !isHiddenOutputProperty(p.name());
}

TTypedValue* outputsList(const TDXLComponent& outputComp) {
  // An init named "outputs" is preferred over a property of that name.
  TTypedValue* outputs = outputComp.getInitByName("outputs");
  return outputs ? outputs : outputComp.getPropertyByName("outputs");
}

TTypedValue* recordedOutput(const TDXLComponent* outputComp, const std::string& name) {
  if (!outputComp) return nullptr;
  TTypedValue* outputs = outputsList(*outputComp);
  const int at = outputEntryIndex(outputs, name, true);
  return at > 0 ? outputs->getMember(at) : nullptr;
}

TOutputChoice newOutputChoice(const TTypedValue& v, const std::string& fullName) {
  // Decimal places default from v itself when it is a scalar, otherwise from getMember(0) of an
  // array or getMember(1) of a record. The aggregation starts as "none" and the alias as the full
  // name.
  const TTypedValue* first = v.isScalar() ? &v : (v.isArray() ? v.getMember(0) : v.getMember(1));
  return {"none", fullName, defaultDecPlaces(first)};
}

TOutputChoice recordedOutputChoice(const TTypedValue& entry, int decPlaces) {
  TOutputChoice c{outputEntryField(&entry, "aggreg"), outputEntryField(&entry, "alias"), decPlaces};
  // A decplaces field that reads as an integer overrides the given decPlaces. A failing read keeps
  // the given value.
  if (TTypedValue* dp = fieldOf(&entry, "decplaces")) {
    try {
      c.decPlaces = static_cast<int>(dp->asInteger());
    } catch (const std::exception&) {
    }
  }
  return c;
}

bool editOutputChoice(TOutputChoice& c, int column, const std::string& text) {
  // Only column 2 can refuse, when the text is not a whole number. Any column other than 1 and 2
  // sets the alias.
  switch (column) {
    case 1:
      c.aggreg = text;
      return true;
    case 2: {
      const std::optional<int> d = decPlacesEntry(text);
      if (!d) return false;
      c.decPlaces = *d;
      return true;
    }
    default:
      c.alias = text;
      return true;
  }
}

bool outputChoiceColumn(int column) { return column >= 1 && column <= 3; }

bool isScalarText(const TTypedValue& v) {
  return v.isScalar() && typevalimpl::isText(v.baseType());
}

TParentKind valueParentKind(const TTypedValue& v) {
  return v.isRecord() ? TParentKind::record : v.isArray() ? TParentKind::array : TParentKind::other;
}

TParentKind storedParentKind(int typeCode) {
  return typeCode == 99    ? TParentKind::array
         : typeCode == 999 ? TParentKind::record
                           : TParentKind::other;
}

// The first step is the direct parent, and steps without a kind are skipped. Name "x" with steps
// {"r", record} and {"c", other} gives "c.r:x".
std::string fullNameBelow(std::string name, const std::vector<TNameStep>& ancestors) {
  for (const TNameStep& a : ancestors)
    if (a.kind) name = childFullName(a.name, *a.kind, name);
  return name;
}

bool endsOutputName(const TDXLComponent& comp, const TDXLComponent* owner) {
  return &comp == owner || isOutputComp(&comp);
}

TChosenRow chosenValueRow(const TTypedValue& v, int children, int tickedChildren, bool simpleIcon) {
  TChosenRow r;
  // A container is whole only when it has members and every one of its children is ticked.
  r.whole = v.isScalar() || ((v.isArray() || v.isRecord()) && v.memberCount() > 0 && children > 0 &&
                             tickedChildren == children);
  // An empty array, or a row with a simple icon, is taken even though it is not whole.
  r.taken = r.whole || (v.isArray() && v.memberCount() == 0) || simpleIcon;
  return r;
}

TChosenRow chosenStoredRow(int typeCode, int children, int tickedChildren, bool simpleIcon) {
  TChosenRow r;
  r.whole = storedParentKind(typeCode) != TParentKind::other && children > 0 &&
            tickedChildren == children;
  r.taken = r.whole || simpleIcon;
  return r;
}

const std::vector<std::string>& outputTreeAggregations() {
  // These are six aggregation names; the chosen-list names below add "Std Dev." and "Median".
  static const std::vector<std::string> names{"None",    "Sum",     "Average",
                                              "Maximum", "Minimum", "Count"};
  return names;
}

const std::vector<std::string>& chosenListAggregations() {
  static const std::vector<std::string> names{"None",    "Sum",      "Average", "Maximum",
                                              "Minimum", "Std Dev.", "Median",  "Count"};
  return names;
}

}  // namespace vdn
