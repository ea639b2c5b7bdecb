// What the Simulation Results window decides without a window: which variables stand in the
// chosen list as a tick changes, which ticks are remembered, the percentile fields' values,
// the lists' texts and the fields' first values, the colours of new entries, the texts and
// styles of the sections a report is written with, and the calendar's range.
#pragma once

#include "core/colours.h"
#include "core/modelreg.h"
#include "core/stddate.h"
#include "farmsystem/defs.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdn {

// -- the chosen list -----------------------------------------------------------------------------

// A node of the available tree as the window knows it; the rules only compare it and hand it
// back. Null is no node.
using TAvailNode = const void*;

// The available tree as the entry rules read it.
class TAvailableVariables {
 public:
  virtual ~TAvailableVariables() = default;
  // Null above a top node.
  virtual TAvailNode parentOf(TAvailNode n) const = 0;
  virtual int childCount(TAvailNode n) const = 0;
  virtual TAvailNode childOf(TAvailNode n, int i) const = 0;
  // The stored variable's full name; null for a node that is no variable (a simulation, run,
  // database or component).
  virtual const std::string* variableName(TAvailNode n) const = 0;
  virtual int typeCode(TAvailNode n) const = 0;
  virtual bool checkable(TAvailNode n) const = 0;
  virtual bool ticked(TAvailNode n) const = 0;
  // The database node the node lists a variable of (null for none); entries match by it.
  virtual TAvailNode databaseOf(TAvailNode n) const = 0;
};

// The chosen list as the entry rules change it.
class TChosenEntries {
 public:
  virtual ~TChosenEntries() = default;
  virtual int count() const = 0;
  virtual TAvailNode databaseOf(int entry) const = 0;
  virtual const std::string& variableName(int entry) const = 0;
  virtual void remove(int entry) = 0;
  // Appends an entry for the variable of an available node (none when it lies in no database).
  virtual void add(TAvailNode n) = 0;
};

// Whether a is a strict ancestor of n.
bool isAncestorNode(const TAvailableVariables& tree, TAvailNode a, TAvailNode n);
// Whether the chosen list holds the node's variable.
bool hasChosenEntry(const TAvailableVariables& tree, const TChosenEntries& chosen, TAvailNode n);
// Removes the entries of the node's variable, and of every variable below it when asked.
void removeChosenEntries(const TAvailableVariables& tree, TChosenEntries& chosen, TAvailNode n,
                         bool withDescendants);
// A variable node's tick has changed (its own state set, its parents' and children's not yet):
// a tick chooses the variable, or its parent as a whole once all the parent's children are
// ticked, in place of the entries below; an untick removes the variable, and a parent chosen as
// a whole gives way to its ticked parts but the one unticked. Nodes that are no variable change
// nothing.
void chosenTickChanged(const TAvailableVariables& tree, TChosenEntries& chosen, TAvailNode n);
// A ticked variable that is not part of a ticked variable above it: what is remembered and
// chosen again.
bool wholeTick(const TAvailableVariables& tree, TAvailNode n);
// The variables a chosen node reports: itself, or the members of an array or record, all the
// way down. Nothing for a node that is no variable.
std::vector<TAvailNode> chosenLeaves(const TAvailableVariables& tree, TAvailNode n);
// Moving an entry from row `from` to row `to` of `count`: both in the list and apart.
bool chosenMoveAllowed(int from, int to, int count);
// The colour a new entry starts with, the count being the entries before it: eight in turn.
TColour chosenEntryColour(int count);
// The aggregation text an entry starts with, and the one an empty cell stands for.
inline constexpr const char* kNoAggregText = "None";
std::string storedAggregText(const std::string& typed);

// -- the summary panel --------------------------------------------------------------------------

inline constexpr int kPercentileFields = 5;
inline constexpr double kPercentileTop = 100;
inline constexpr int kPercentileDecimals = 2;
// A percentile field's value as a fraction: a number in C notation with blanks around it,
// above 0 and at most 100 (a percentage), divided by 100. Anything else, an empty field
// among it, is 0: no percentile.
double percentileFraction(std::string_view typed);
// The fields in order; fields past the array's five are not read.
TPercentileArray percentileFractions(const std::vector<std::string>& typed);

// The lists' texts in order: the transforms (and an empty last row), the interval units and the
// chart styles.
std::vector<std::string> summaryListTexts();
std::vector<std::string> intervalListTexts();
std::vector<std::string> styleListTexts();

// What the fields hold when the window opens.
struct TResultsFieldDefaults {
  TPackedDate fromDMY = packDate(1, 1, 1995);
  TPackedDate toDMY = packDate(31, 12, 1995);
  TPackedDate fromDM = packDate(1, 1, 0);
  TPackedDate toDM = packDate(31, 12, 0);
  int fromYear = 1980;
  int toYear = 1999;
  int yearMin = 1, yearMax = 9999;
  int intervalCount = 1;
  int intervalMin = 1, intervalMax = 9999;
  std::string interval = "Days";
  std::string style = "Line";
  // Any date of the data: the calendar limits the choice, not the field.
  TPackedDate earliest = packDate(1, 1, 1000);
  TPackedDate latest = packDate(31, 12, 9999);
};
const TResultsFieldDefaults& resultsFieldDefaults();

// Whether a change of the transform list is taken: a transform of the list, and (when the user
// chose it) another than the current one.
bool summaryChangeTaken(int transform, TTransform current, bool fromUser);
// The day and month of a date, year 0, as the day-month fields hold them.
TPackedDate dayAndMonth(TPackedDate d);
// Whether a database has been read: the range is not the one that means none.
bool outputRangeRead(TPackedDate outputStart, TPackedDate outputEnd);
// The calendar's range: the data read so far, else 1 January of the first year to 31 December
// of the last.
std::pair<TPackedDate, TPackedDate> calendarRange(TPackedDate outputStart, TPackedDate outputEnd,
                                                  int fromYear, int toYear);

// -- the window ---------------------------------------------------------------------------------

inline constexpr const char* kResultsWindowTitle = "Simulation Results";
inline constexpr int kResultsMinWidth = 580;
inline constexpr int kResultsMinHeight = 303;
// The stored size, no smaller than the window's least; none when never stored.
std::optional<std::pair<int, int>> restoredWindowSize(int width, int height);
// The tree panel's and the chosen panel's widths for a stored tree width; none when never
// stored.
std::optional<std::pair<int, int>> restoredSplit(int treeWidth, int windowWidth);
// "All series on one chart" is offered for more than one simulation or more than one database
// in one.
bool oneChartOffered(int simulations, int mostDatabases);
// A component's palette icon from the main window's map (key to icon number); none when the
// component has no number there.
std::optional<int> paletteIcon(const TModelImageMap& names, const std::string& key);

// -- the report ---------------------------------------------------------------------------------

inline constexpr const char* kResultsReportTitle = "Verdane Report";
inline constexpr const char* kResultsStyleSheet = "voVO.css";
inline constexpr int kResultsChartHeight = 200;
inline constexpr int kResultsChartWidth = 450;
std::string resultsFormattedTitle();
// "Chart " and the provider's number: the title of a chart when the transform gives none.
std::string resultsChartTitle(int providerID);

// The texts of a database's section.
struct TDatabaseSectionTexts {
  std::string name;          // the title (the component's name when untitled), escaped
  std::string heading;       // the name, with the run's description when it has one
  std::string chartDescr;    // "Chart for " and the name
  std::string seriesPrefix;  // before the series of one chart for all: title, run, ":"
};
TDatabaseSectionTexts databaseSectionTexts(const std::string& title, const std::string& compName,
                                           const std::string& runDescr);

// The P.D.F. and C.D.F. report over values, not dates: the date column is hidden and charted as
// bars.
bool distributionTransform(TTransform t);
TSeriesStyle dateSeriesStyle(TTransform t);
// The style of a variable's series: bars for the data for and over a period, else the style
// list's choice.
TSeriesStyle variableSeriesStyle(TTransform t, std::string_view styleText);
// A column of a variable without an attribute id is left out.
inline bool reportedColumn(int attributeID) { return attributeID > 0; }

// The interval a provider reports at: one year for the yearly transforms, else the interval
// fields.
struct TReportInterval {
  TInterval interval = TInterval::days;
  int count = 1;
  bool operator==(const TReportInterval&) const = default;
};
TReportInterval reportInterval(TTransform t, std::string_view unitText, int count);

}  // namespace vdn
