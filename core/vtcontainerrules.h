// What the value trees decide without a window: which components are the standard ones, the
// text of a value and its open bounds, node names of members; for the init-value tree which
// values it shows, the texts of their cells, what a typed entry does to the value, array
// element names after a deletion and the text of copied rows. The output trees' rules are in
// core/vtoutputrules.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TDXLComponent;
class TTypedValue;

// The file name of a library without its ".dll" or ".so", lower-cased: documents name
// libraries the Windows way, the disk holds ".so".
std::string libraryStem(std::string_view executable);
// The standard components, known by their library or their class.
bool isOutputComp(const TDXLComponent* comp);
bool isTimeServerComp(const TDXLComponent* comp);
bool isSequencerComp(const TDXLComponent* comp);
bool isManagerComp(const TDXLComponent* comp);

// Open bounds: a minimum or maximum at these shows blank.
inline constexpr long long INT_OPEN_MIN = -2147483646LL;
inline constexpr long long INT_OPEN_MAX = 2147483646LL;
inline constexpr double REAL_OPEN_MIN = -9.9E307;
inline constexpr double REAL_OPEN_MAX = 9.9E307;

// Text of a value, empty when it has none (an unset string raises in the value model).
std::string valueText(const TTypedValue* v);
// A bound at the open end of its type shows blank: the system's open values and the limits
// the value model presets for each numeric type.
bool isOpenBound(const TTypedValue& bound, bool lower);
// Whether `text` holds `part`, ignoring case.
bool containsNoCase(std::string_view text, std::string_view part);
// What a tree's filter keeps: every name when the filter is empty, else the names holding it
// (ignoring case).
bool filterKeeps(std::string_view name, std::string_view filter);

// The init properties a tree shows: the event and driver lists only when asked for.
struct TInitVisibility {
  bool subscribedEvents = false;
  bool publishedEvents = false;
  bool drivingVariables = false;
};
bool initPropertyVisible(const std::string& name, const TInitVisibility& visibility);

// The init tree's cell of a value: 0 name, 1 value ("<none>" when empty), 2 type ("array",
// "record" or the type's name), 3 unit, 4 default, 5 min and 6 max (blank at an open end).
// Columns past the type are blank for a value that is not a scalar.
std::string initCellText(const TTypedValue& value, int column);
// What a typed value entry stores: blanks trimmed, "<none>" as nothing.
std::string initEntryText(const std::string& typed);
// Why `text` cannot be stored in the value (not a number of its type, outside its range);
// empty when it can.
std::string initTextError(const TTypedValue& value, const std::string& text);

// The element number of an array element's node name ("x[3]" is 3); 0 when the name is no
// element 1..count.
int arrayElementNumber(std::string_view name, int count);
// The name with its element number replaced ("x[3]" with 2 is "x[2]"); none when it has none.
std::optional<std::string> renumberedElement(std::string_view name, int number);
std::string deleteElementQuestion(const std::string& name);

// The node name of member `index` of a value: an array's members are numbered ("[index]"
// after their own name), a record's fields keep their names.
std::string memberNodeName(const std::string& name, bool inArray, int index);
// Only the value cell of a scalar can be edited.
bool initCellEditable(const TTypedValue* value, int column);
// Stores a typed entry (initEntryText) in a scalar value once initTextError lets it; the error
// to show when it cannot be stored, none when it was.
std::optional<std::string> storeInitEntry(TTypedValue& value, const std::string& typed);
// The element rows left after one was deleted, given their names in order: each row whose name
// has an element number takes the next number. Its position, its number and its new name.
struct TElementRename {
  std::size_t position = 0;
  int number = 0;
  std::string name;
  bool operator==(const TElementRename&) const = default;
};
std::vector<TElementRename> renumberedElements(const std::vector<std::string>& names);

// One row of an init tree copied as text: its cells joined by tabs without the empty ones at
// its end, indented by a tab per level below the top.
std::string copiedRowText(int depth, std::vector<std::string> cells);

}  // namespace vdn
