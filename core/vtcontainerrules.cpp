/*
 * Implements the window-free rules of the value trees: recognizing the standard components by
 * library stem or class name, turning values and bounds into cell text, checking and storing typed
 * entries, and renumbering array elements. Cell texts come from valueText, which swallows
 * exceptions so that an unset value shows as empty. initCellText builds on valueText and on
 * isOpenBound for the min and max columns. storeInitEntry runs initEntryText, then initTextError,
 * and only when that finds nothing writes the value as UTF-16 through setValue, returning any
 * raised error's text as the message.
 */
#include "core/vtcontainerrules.h"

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

// This relies on btyInt1 through btyInt8 being contiguous in TBaseType.
bool isIntegerType(TBaseType t) { return t >= btyInt1 && t <= btyInt8; }
bool isRealType(TBaseType t) { return t == btySingle || t == btyDouble; }

// A null component is never standard. Otherwise either the library stem matching the lower-cased
// stem or the class matching regardless of case is enough.
bool isStandard(const TDXLComponent* comp, const char* stem, const char* className) {
  if (!comp) return false;
  return libraryStem(comp->Executable()) == asciiLowerCase(stem) ||
         sameTextIgnoringCase(comp->CompClass(), className);
}

}  // namespace

// "C:\lib\Output.DLL" gives "output". At most one extension is stripped, and only when something
// precedes it, so ".so" alone stays ".so".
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
  // A component for which IsOstra holds is never taken as the manager.
  return comp && !comp->IsOstra() && isStandard(comp, "manager", "manager");
}

// Scalars use asStr, which goes through UTF-16, and containers use asText. Any exception yields an
// empty text.
std::string valueText(const TTypedValue* v) {
  if (!v) return {};
  try {
    return v->isScalar() ? v->asStr() : v->asText();
  } catch (const std::exception&) {
    return {};
  }
}

// The presets are the type maximum for Int1 and Int2 but one below it for Int4 and Int8. Lower
// bounds match their negatives. The Single preset is 9.9e37 rounded to float and widened, so it
// compares equal to a stored float. Any read error gives false.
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

// An empty part is found in any text.
bool containsNoCase(std::string_view text, std::string_view part) {
  return asciiLowerCase(text).find(asciiLowerCase(part)) != std::string::npos;
}

bool filterKeeps(std::string_view name, std::string_view filter) {
  return filter.empty() || containsNoCase(name, filter);
}

bool initPropertyVisible(const std::string& name, const TInitVisibility& visibility) {
  if (name == "subscribed_events") return visibility.subscribedEvents;
  if (name == "published_events") return visibility.publishedEvents;
  if (name == "driver_connections") return visibility.drivingVariables;
  // Any other property name is always shown.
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
  // Default, min and max exist only on a TInitValue, so for other values those columns are blank.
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
  // Only scalar numbers are checked. Blank text passes, and setValue then stores 0 for it.
  if (!value.isScalar() || !(isIntegerType(t) || isRealType(t))) return {};
  std::string s = blanksTrimmed(text);
  if (s.empty()) return {};
  double x = 0;
  bool ok = false;
  if (isIntegerType(t)) {
    long long v = 0;
    // The whole trimmed text must be consumed, so "12x" fails. from_chars also refuses a leading
    // "+".
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    ok = ec == std::errc() && end == s.data() + s.size();
    x = static_cast<double>(v);
  } else {
    try {
      std::size_t used = 0;
      // stod accepts forms such as "1e3" but rejects non-finite results, so "inf" is refused.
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
  // The range is checked only when both bounds exist, and the comparison is in double.
  if (!init || !init->getMin() || !init->getMax()) return {};
  double lo = init->getMin()->asDouble();
  double hi = init->getMax()->asDouble();
  if (x < lo || x > hi)
    return "The value " + s + " of " + value.name() + " is outside its range " +
           valueText(init->getMin()) + " to " + valueText(init->getMax());
  return {};
}

// With count 5, "x[3]" gives 3, and so does "x[3" since the closing bracket is optional. "x[0]",
// "x[6]" and "x[3]y" give 0.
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

// A "]" must follow the "[". Anything after the bracket is dropped, so "x[3].a" with 2 gives
// "x[2]".
std::optional<std::string> renumberedElement(std::string_view name, int number) {
  std::size_t b = name.find('[');
  if (b == std::string_view::npos || name.find(']', b) == std::string_view::npos)
    return std::nullopt;
  return std::string(name.substr(0, b)) + "[" + std::to_string(number) + "]";
}

std::string deleteElementQuestion(const std::string& name) { return "Delete " + name + " ?"; }

std::string memberNodeName(const std::string& name, bool inArray, int index) {
  return inArray ? name + "[" + std::to_string(index) + "]" : name;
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
    // Numbers count only the names that carry an element number, so ["a", "x[1]", "x[3]"] gives
    // {1, 1, "x[1]"} and {2, 2, "x[2]"}.
    const int number = static_cast<int>(r.size()) + 1;
    if (auto renamed = renumberedElement(names[i], number)) r.push_back({i, number, *renamed});
  }
  return r;
}

std::string copiedRowText(int depth, std::vector<std::string> cells) {
  while (!cells.empty() && cells.back().empty()) cells.pop_back();
  // A negative depth counts as zero. Depth 2 with cells {"a", "1", "", ""} gives two tabs, then
  // "a", a tab and "1".
  std::string line(static_cast<std::size_t>(std::max(depth, 0)), '\t');
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) line += '\t';
    line += cells[i];
  }
  return line;
}

}  // namespace vdn
