// What the output trees decide without a window: what they list, the outputs list of an output
// component, the cells of a ticked variable and what an edit or a tick keeps, full names, the
// tick of a parent, which ticked rows are collected and the aggregations offered.
#pragma once

#include "core/vtcontainerrules.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCompProperty;
class TDXLComponent;
class TTypedValue;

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

// A component's icon number as the model registry gives it: a whole number, blanks around it
// allowed; 0 when it is none.
int registeredIconNumber(std::string_view registered);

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
// The columns of a ticked variable that can be edited: 1 to 3.
bool outputChoiceColumn(int column);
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
}  // namespace vdn
