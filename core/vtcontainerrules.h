// What the value trees (init values, output variables) decide without a window: which
// components are the standard ones, what a tree lists, the texts of an init value's cells and
// what a typed entry does to the value, array element names, the outputs list's entries, the
// cells of an outputs tree and what an edit or a tick keeps, full names, which ticked rows are
// collected and the tick state of a node whose children are ticked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCompProperty;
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

// The node name of member `index` of a value: an array's members are numbered ("[index]"
// after their own name), a record's fields keep their names.
std::string memberNodeName(const std::string& name, bool inArray, int index);
// A component's icon number as the model registry gives it: a whole number, blanks around it
// allowed; 0 when it is none.
int registeredIconNumber(std::string_view registered);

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

// What an outputs tree lists: every component but the sequencer and the output components,
// and the readable properties but the hidden ones.
bool listedInOutputTree(const TDXLComponent* comp);
bool offeredAsOutput(const TCompProperty& property);
// The "outputs" list of an output component: its init value, else its property.
TTypedValue* outputsList(const TDXLComponent& outputComp);
// The element of the component's outputs list recording `name` (ignoring case); null for none.
TTypedValue* recordedOutput(const TDXLComponent* outputComp, const std::string& name);

// What an outputs tree keeps for a ticked variable.
struct TOutputChoice {
  std::string aggreg, alias;
  int decPlaces = 0;
  bool operator==(const TOutputChoice&) const = default;
};
// A variable newly ticked: the places its first member takes (defaultDecPlaces), its full
// name as alias, aggregation "none".
TOutputChoice newOutputChoice(const TTypedValue& value, const std::string& fullName);
// A variable the output component records in `entry`: its alias and aggregation, and its
// decimal places when the entry holds a number (else `decPlaces`).
TOutputChoice recordedOutputChoice(const TTypedValue& entry, int decPlaces);
// An edit of column 1 (aggregation), 2 (places, refused unless decPlacesEntry reads it) or
// 3 (alias); false when refused, the choice then unchanged.
bool editOutputChoice(TOutputChoice& choice, int column, const std::string& text);
// A string or wide string scalar: it is recorded as it is, without aggregation or places.
bool isScalarText(const TTypedValue& value);

// How a child's name joins the name of a value, and of a stored variable by its type code
// (99 an array, 999 a record).
TParentKind valueParentKind(const TTypedValue& value);
TParentKind storedParentKind(int typeCode);
// One ancestor of a node, nearest first: its name and how a child's name joins it; one
// without a kind (neither a value nor a component) adds nothing.
struct TNameStep {
  std::string name;
  std::optional<TParentKind> kind;
};
std::string fullNameBelow(std::string name, const std::vector<TNameStep>& ancestors);
// An output variable's name ends below the component that records it and below any output
// component.
bool endsOutputName(const TDXLComponent& comp, const TDXLComponent* owner);

// A ticked row when the chosen variables are collected: `whole` when it stands for all below
// it (the rows below are then not visited), `taken` when it is named in the list.
struct TChosenRow {
  bool whole = false;
  bool taken = false;
  bool operator==(const TChosenRow&) const = default;
};
// A value's row: whole when a scalar, or an array or record with members whose `children`
// rows are all ticked; taken when whole, an empty array, or shown with a `simpleIcon`
// (logical, real, string or array).
TChosenRow chosenValueRow(const TTypedValue& value, int children, int tickedChildren,
                          bool simpleIcon);
// A stored variable's row: whole when an array or record whose rows are all ticked.
TChosenRow chosenStoredRow(int typeCode, int children, int tickedChildren, bool simpleIcon);

// The aggregations offered for a variable of an outputs tree and of the chosen-variables list.
const std::vector<std::string>& outputTreeAggregations();
const std::vector<std::string>& chosenListAggregations();
// One row of an init tree copied as text: its cells joined by tabs without the empty ones at
// its end, indented by a tab per level below the top.
std::string copiedRowText(int depth, std::vector<std::string> cells);

}  // namespace vdn
