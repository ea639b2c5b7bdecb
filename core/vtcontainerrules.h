// What the value trees (init values, output variables) decide without a window: which
// components are the standard ones, the texts of an init value's cells and the check of a typed
// entry, array element names, the outputs list's entries, the cells of an outputs tree and the
// tick state of a node whose children are ticked.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// A name below its parent in an output variable's full name: "parent:name" below a record,
// "parent" + name below an array (the name is "[n]"), "parent.name" below anything else.
enum class TParentKind { record, array, other };
std::string childFullName(const std::string& parent, TParentKind kind, const std::string& name);

// The element of an outputs list whose "varname" is `name` (ignoring case when asked): its
// position 1..n, 0 for none.
int outputEntryIndex(const TTypedValue* outputs, const std::string& name, bool ignoreCase);
// A field's text of an element of an outputs list; empty when it has none.
std::string outputEntryField(const TTypedValue* entry, const char* field);

// A variable's cell in an outputs tree (1 aggregation, 2 decimal places, 3 alias) once ticked.
struct TOutputCell {
  std::string aggreg, alias;
  int decPlaces = -1;
  bool parentTicked = false;  // its parent value is ticked as a whole
  bool scalarText = false;
  bool belowComponent = false;  // it lies directly under a component
};
std::string outputCellText(const TOutputCell& cell, int column);
// "Dec. places" as typed: a whole number, blanks around it allowed.
std::optional<int> decPlacesEntry(std::string_view text);
// The places a newly ticked variable gets: 2 for a real number, -1 (none) for anything else.
int defaultDecPlaces(const TTypedValue* first);
// Properties never offered as outputs.
bool isHiddenOutputProperty(const std::string& name);

// The tick of a node from its `count` children, `ticked` of them ticked and `touched` not
// unticked.
enum class TTick { unticked, partly, ticked };
TTick parentTick(int count, int ticked, int touched);

}  // namespace vdn
