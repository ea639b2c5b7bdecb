#include "core/vtcontainerrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/initvalue.h"
#include "core/stdstrng.h"
#include "core/typeval.h"
#include "core/typevalimpl.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vdn {

namespace {

bool isIntegerType(TBaseType t) { return t >= btyInt1 && t <= btyInt8; }
bool isRealType(TBaseType t) { return t == btySingle || t == btyDouble; }
bool isTextType(TBaseType t) { return t == btyString || t == btyWString; }

// A whole number, blanks around it and a "+" before it allowed.
std::optional<int> wholeNumber(std::string_view text) {
  const std::string t = blanksTrimmed(std::string(text));
  std::string_view s = t;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  int d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return d;
}

bool isStandard(const TDXLComponent* comp, const char* stem, const char* className) {
  if (!comp) return false;
  return libraryStem(comp->Executable()) == asciiLowerCase(stem) ||
         sameTextIgnoringCase(comp->CompClass(), className);
}

TTypedValue* fieldOf(const TTypedValue* rec, const char* name) {
  if (!rec || !rec->isRecord()) return nullptr;
  return rec->getFieldByName(name);
}

}  // namespace

std::string libraryStem(std::string_view executable) {
  std::string name(executable);
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name = asciiLowerCase(name);
  for (const char* ext : {".dll", ".so"}) {
    std::string_view e(ext);
    if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
      name.resize(name.size() - e.size());
      break;
    }
  }
  return name;
}

bool isOutputComp(const TDXLComponent* comp) { return isStandard(comp, "output", "output"); }
bool isTimeServerComp(const TDXLComponent* comp) {
  return isStandard(comp, "Horolan", "time server");
}
bool isSequencerComp(const TDXLComponent* comp) {
  return isStandard(comp, "sequencer", "sequencer");
}
bool isManagerComp(const TDXLComponent* comp) {
  return comp && !comp->IsOstra() && isStandard(comp, "manager", "manager");
}

std::string valueText(const TTypedValue* v) {
  if (!v) return {};
  try {
    return v->isScalar() ? v->asStr() : v->asText();
  } catch (const std::exception&) {
    return {};
  }
}

bool isOpenBound(const TTypedValue& bound, bool lower) {
  TBaseType t = bound.baseType();
  try {
    if (isIntegerType(t)) {
      long long v = bound.asInteger();
      long long preset = 0;
      switch (t) {
        case btyInt1:
          preset = 127;
          break;
        case btyInt2:
          preset = 32767;
          break;
        case btyInt4:
          preset = 2147483646LL;
          break;
        default:
          preset = 9223372036854775806LL;
          break;
      }
      if (lower) return v == INT_OPEN_MIN || v == -preset;
      return v == INT_OPEN_MAX || v == preset;
    }
    if (isRealType(t)) {
      double v = bound.asDouble();
      double preset = t == btySingle ? static_cast<double>(static_cast<float>(9.9e37)) : 9.9e307;
      if (lower) return v == REAL_OPEN_MIN || v == -preset;
      return v == REAL_OPEN_MAX || v == preset;
    }
  } catch (const std::exception&) {
  }
  return false;
}

bool containsNoCase(std::string_view text, std::string_view part) {
  return asciiLowerCase(text).find(asciiLowerCase(part)) != std::string::npos;
}

bool initPropertyVisible(const std::string& name, const TInitVisibility& visibility) {
  if (name == "subscribed_events") return visibility.subscribedEvents;
  if (name == "published_events") return visibility.publishedEvents;
  if (name == "driver_connections") return visibility.drivingVariables;
  return true;
}

std::string initCellText(const TTypedValue& v, int column) {
  if (column == 0) return v.name();
  if (column == 2) {
    if (v.isArray()) return "array";
    if (v.isRecord()) return "record";
    return std::string(v.typeName());
  }
  if (!v.isScalar()) return {};
  auto* init = dynamic_cast<const TInitValue*>(&v);
  switch (column) {
    case 1: {
      std::string t = valueText(&v);
      return t.empty() ? "<none>" : t;
    }
    case 3:
      return v.units();
    case 4:
      return init ? valueText(init->getDefault()) : std::string();
    case 5:
      if (!init || !init->getMin() || isOpenBound(*init->getMin(), true)) return {};
      return valueText(init->getMin());
    case 6:
      if (!init || !init->getMax() || isOpenBound(*init->getMax(), false)) return {};
      return valueText(init->getMax());
    default:
      return {};
  }
}

std::string initEntryText(const std::string& typed) {
  return blanksTrimmed(typed == "<none>" ? std::string() : typed);
}

std::string initTextError(const TTypedValue& value, const std::string& text) {
  TBaseType t = value.baseType();
  if (!value.isScalar() || !(isIntegerType(t) || isRealType(t))) return {};
  std::string s = blanksTrimmed(text);
  if (s.empty()) return {};
  double x = 0;
  bool ok = false;
  if (isIntegerType(t)) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    ok = ec == std::errc() && end == s.data() + s.size();
    x = static_cast<double>(v);
  } else {
    try {
      std::size_t used = 0;
      x = std::stod(s, &used);
      ok = used == s.size() && std::isfinite(x);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  if (!ok)
    return "'" + s + "' is not a valid " + (isIntegerType(t) ? "integer" : "floating point") +
           " value";
  auto* init = dynamic_cast<const TInitValue*>(&value);
  if (!init || !init->getMin() || !init->getMax()) return {};
  double lo = init->getMin()->asDouble();
  double hi = init->getMax()->asDouble();
  if (x < lo || x > hi)
    return "The value " + s + " of " + value.name() + " is outside its range " +
           valueText(init->getMin()) + " to " + valueText(init->getMax());
  return {};
}

int arrayElementNumber(std::string_view text, int count) {
  std::size_t open = text.find('[');
  if (open == std::string_view::npos) return 0;
  std::string_view digits = text.substr(open + 1);
  if (!digits.empty() && digits.back() == ']') digits.remove_suffix(1);
  int number = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (ec != std::errc() || end != digits.data() + digits.size() || number < 1 || number > count)
    return 0;
  return number;
}

std::optional<std::string> renumberedElement(std::string_view name, int number) {
  std::size_t b = name.find('[');
  if (b == std::string_view::npos || name.find(']', b) == std::string_view::npos)
    return std::nullopt;
  return std::string(name.substr(0, b)) + "[" + std::to_string(number) + "]";
}

std::string deleteElementQuestion(const std::string& name) { return "Delete " + name + " ?"; }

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
      if (!c.belowComponent && (c.parentTicked || c.scalarText)) return {};
      return c.aggreg;
    case 2:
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

int defaultDecPlaces(const TTypedValue* first) {
  return first && isRealType(first->baseType()) ? 2 : -1;
}

bool isHiddenOutputProperty(const std::string& n) {
  return n == "published_events" || n == "subscribed_events" || n == "driver_connections";
}

TTick parentTick(int count, int ticked, int touched) {
  if (ticked == count) return TTick::ticked;
  return touched > 0 ? TTick::partly : TTick::unticked;
}

std::string memberNodeName(const std::string& name, bool inArray, int index) {
  return inArray ? name + "[" + std::to_string(index) + "]" : name;
}

int registeredIconNumber(std::string_view registered) {
  return wholeNumber(registered).value_or(0);
}

bool initCellEditable(const TTypedValue* value, int column) {
  return column == 1 && value && value->isScalar();
}

std::optional<std::string> storeInitEntry(TTypedValue& value, const std::string& typed) {
  const std::string s = initEntryText(typed);
  std::string error = initTextError(value, s);
  if (!error.empty()) return error;
  try {
    value.setValue(std::u16string_view(typevalimpl::utf8To16(s)));
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

std::vector<TElementRename> renumberedElements(const std::vector<std::string>& names) {
  std::vector<TElementRename> r;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int number = static_cast<int>(r.size()) + 1;
    if (auto renamed = renumberedElement(names[i], number)) r.push_back({i, number, *renamed});
  }
  return r;
}

bool listedInOutputTree(const TDXLComponent* comp) {
  // The clock's day, month and year are recorded like any other variable.
  return comp && !isSequencerComp(comp) && !isOutputComp(comp);
}

bool offeredAsOutput(const TCompProperty& p) { return p.bRead && !isHiddenOutputProperty(p.name()); }

TTypedValue* outputsList(const TDXLComponent& outputComp) {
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
  const TTypedValue* first =
      v.isScalar() ? &v : (v.isArray() ? v.getMember(0) : v.getMember(1));
  return {"none", fullName, defaultDecPlaces(first)};
}

TOutputChoice recordedOutputChoice(const TTypedValue& entry, int decPlaces) {
  TOutputChoice c{outputEntryField(&entry, "aggreg"), outputEntryField(&entry, "alias"),
                  decPlaces};
  if (TTypedValue* dp = fieldOf(&entry, "decplaces")) {
    try {
      c.decPlaces = static_cast<int>(dp->asInteger());
    } catch (const std::exception&) {
    }
  }
  return c;
}

bool editOutputChoice(TOutputChoice& c, int column, const std::string& text) {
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

bool isScalarText(const TTypedValue& v) { return v.isScalar() && isTextType(v.baseType()); }

TParentKind valueParentKind(const TTypedValue& v) {
  return v.isRecord() ? TParentKind::record : v.isArray() ? TParentKind::array : TParentKind::other;
}

TParentKind storedParentKind(int typeCode) {
  return typeCode == 99 ? TParentKind::array : typeCode == 999 ? TParentKind::record
                                                                : TParentKind::other;
}

std::string fullNameBelow(std::string name, const std::vector<TNameStep>& ancestors) {
  for (const TNameStep& a : ancestors)
    if (a.kind) name = childFullName(a.name, *a.kind, name);
  return name;
}

bool endsOutputName(const TDXLComponent& comp, const TDXLComponent* owner) {
  return &comp == owner || isOutputComp(&comp);
}

TChosenRow chosenValueRow(const TTypedValue& v, int children, int tickedChildren,
                          bool simpleIcon) {
  TChosenRow r;
  r.whole = v.isScalar() || ((v.isArray() || v.isRecord()) && v.memberCount() > 0 &&
                             children > 0 && tickedChildren == children);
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
  static const std::vector<std::string> names{"None",    "Sum",     "Average",
                                              "Maximum", "Minimum", "Count"};
  return names;
}

const std::vector<std::string>& chosenListAggregations() {
  static const std::vector<std::string> names{"None",    "Sum",      "Average", "Maximum",
                                              "Minimum", "Std Dev.", "Median",  "Count"};
  return names;
}

std::string copiedRowText(int depth, std::vector<std::string> cells) {
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  std::string line(static_cast<std::size_t>(std::max(depth, 0)), '\t');
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  return line;
}

}  // namespace vdn
