/*
 * Holds the Simulation Results window's decisions as plain functions over two interfaces: the
 * available tree (TAvailableVariables) and the chosen list (TChosenEntries). chosenTickChanged is
 * the entry point for ticks. It keeps the chosen list holding each ticked whole once, either the
 * highest fully ticked variable or its ticked parts, using removeChosenEntries, hasChosenEntry and
 * explode. Entries are matched by database node and variable name, not by node. The remaining
 * functions turn typed field texts, stored window sizes and report settings into values and texts.
 */
#include "reports/chartdlgrules.h"

#include "core/xmlparser.h"
#include "reports/resultsbuild.h"
#include "reports/resultspanel.h"
#include "reports/resultstree.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <set>

namespace vdn {

// -- the chosen list -----------------------------------------------------------------------------

namespace {

bool isVariable(const TAvailableVariables& tree, TAvailNode n) {
  // A null node is no variable.
  return n && tree.variableName(n) != nullptr;
}

// Whether every child of p is ticked, alsoTicked counting as ticked.
bool allChildrenTicked(const TAvailableVariables& tree, TAvailNode p, TAvailNode alsoTicked) {
  // A parent with no children is not ticked as a whole. alsoTicked counts the child whose own tick
  // is set but whose parent's state has not yet been updated.
  const int count = p ? tree.childCount(p) : 0;
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) {
    const TAvailNode c = tree.childOf(p, i);
    if (c != alsoTicked && !tree.ticked(c)) return false;
  }
  return true;
}

// Chooses the ticked children of ancestor and of its descendants, all but node and those above
// it: a whole that was chosen falls apart into what is still ticked.
void explode(const TAvailableVariables& tree, TChosenEntries& chosen, TAvailNode ancestor,
             TAvailNode node) {
  // For example, take R chosen as a whole with children A and B, where B has B1 and B2, and B1 is
  // unticked. A is added if ticked; B lies above B1, so it is opened and B2 is added; B1 itself is
  // skipped.
  for (int i = 0; i < tree.childCount(ancestor); ++i) {
    const TAvailNode child = tree.childOf(ancestor, i);
    if (child == node) continue;
    if (isAncestorNode(tree, child, node))
      explode(tree, chosen, child, node);
    else if (tree.ticked(child))
      chosen.add(child);
  }
}

}  // namespace

bool isAncestorNode(const TAvailableVariables& tree, TAvailNode a, TAvailNode n) {
  // Starts at n's parent, so a node is never its own ancestor; a null n gives false.
  for (TAvailNode p = n ? tree.parentOf(n) : nullptr; p; p = tree.parentOf(p))
    if (p == a) return true;
  return false;
}

bool hasChosenEntry(const TAvailableVariables& tree, const TChosenEntries& chosen, TAvailNode n) {
  const std::string* name = n ? tree.variableName(n) : nullptr;
  if (!name) return false;
  const TAvailNode db = tree.databaseOf(n);
  // A match needs both the same database node and the same name; the node's identity plays no
  // part.
  for (int i = 0; i < chosen.count(); ++i)
    if (chosen.databaseOf(i) == db && chosen.variableName(i) == *name) return true;
  return false;
}

void removeChosenEntries(const TAvailableVariables& tree, TChosenEntries& chosen, TAvailNode n,
                         bool withDescendants) {
  if (!n) return;
  std::set<std::string> names;
  // Recurses through every child, variable or not, but collects only the names of variables.
  const std::function<void(TAvailNode)> collect = [&](TAvailNode at) {
    if (const std::string* name = tree.variableName(at)) names.insert(*name);
    if (withDescendants)
      for (int i = 0; i < tree.childCount(at); ++i) collect(tree.childOf(at, i));
  };
  collect(n);
  const TAvailNode db = tree.databaseOf(n);
  // Removes from the end so that the indices still to be visited stay valid; only entries of n's
  // database are removed.
  for (int i = chosen.count() - 1; i >= 0; --i)
    if (chosen.databaseOf(i) == db && names.count(chosen.variableName(i))) chosen.remove(i);
}

void chosenTickChanged(const TAvailableVariables& tree, TChosenEntries& chosen, TAvailNode n) {
  if (!isVariable(tree, n)) return;
  if (tree.ticked(n)) {
    // Any entries for n or its parts are replaced by the entry added below.
    removeChosenEntries(tree, chosen, n, true);
    // A parent whose children are now all ticked is chosen as a whole.
    TAvailNode top = n;
    // Climbs while the parent is a checkable variable whose children are all ticked, counting top
    // as ticked. For example, with R holding A and B, A ticked, and B just ticked, top becomes R.
    for (TAvailNode p = tree.parentOf(top);
         p && tree.checkable(p) && isVariable(tree, p) && allChildrenTicked(tree, p, top);
         p = tree.parentOf(top))
      top = p;
    // Entries of the parts are removed before the whole is added.
    if (top != n) removeChosenEntries(tree, chosen, top, true);
    // The guard keeps the same variable from being added twice.
    if (!hasChosenEntry(tree, chosen, top)) chosen.add(top);
    return;
  }
  TAvailNode whole = nullptr;
  // Keeps overwriting whole while climbing, so the highest variable ancestor with an entry wins;
  // the climb stops at the first non-variable.
  for (TAvailNode a = tree.parentOf(n); isVariable(tree, a); a = tree.parentOf(a))
    if (hasChosenEntry(tree, chosen, a)) whole = a;
  if (whole) {
    removeChosenEntries(tree, chosen, whole, false);
    explode(tree, chosen, whole, n);
  } else {
    // With no whole above, only n's own entries and those below it go.
    removeChosenEntries(tree, chosen, n, true);
  }
}

bool wholeTick(const TAvailableVariables& tree, TAvailNode n) {
  if (!isVariable(tree, n) || !tree.ticked(n)) return false;
  const TAvailNode p = tree.parentOf(n);
  // A ticked variable under a ticked variable parent belongs to that parent's whole.
  return !(p && tree.ticked(p) && isVariable(tree, p));
}

std::vector<TAvailNode> chosenLeaves(const TAvailableVariables& tree, TAvailNode n) {
  std::vector<TAvailNode> out;
  const std::function<void(TAvailNode)> leaves = [&](TAvailNode at) {
    if (!isVariable(tree, at)) return;
    // Structured types contribute their members instead of themselves; children that are no
    // variables add nothing.
    if (!isStructuredType(tree.typeCode(at))) {
      out.push_back(at);
      return;
    }
    for (int i = 0; i < tree.childCount(at); ++i) leaves(tree.childOf(at, i));
  };
  leaves(n);
  return out;
}

bool chosenMoveAllowed(int from, int to, int count) {
  return from >= 0 && from < count && to >= 0 && to < count && from != to;
}

TColour chosenEntryColour(int count) {
  static constexpr TColour colours[] = {clRed,   clBlue, clGreen,  clFuchsia,
                                        clOlive, clAqua, clMaroon, clBlack};
  constexpr int n = static_cast<int>(std::size(colours));
  // Cycles through the eight colours, and the double modulo keeps negative counts in range. Count
  // 9 gives clBlue, and count -1 gives clBlack.
  return colours[((count % n) + n) % n];
}

std::string storedAggregText(const std::string& typed) {
  return typed.empty() ? kNoAggregText : typed;
}

// -- the summary panel --------------------------------------------------------------------------

namespace {

// A number typed in a field: blanks around it and a leading "+" allowed, nothing else.
template <class T>
std::optional<T> typedNumber(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  // Only one '+' is dropped; from_chars then rejects any other sign or a doubled one.
  if (text.front() == '+') text.remove_prefix(1);
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole trimmed text must be read, so "5 %" or "5x" gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

double percentileFraction(std::string_view typed) {
  const std::optional<double> number = typedNumber<double>(typed);
  if (!number) return 0;
  const double v = *number;
  // The fields hold percentages; the transform takes fractions.
  return v > 0 && v <= kPercentileTop ? v / 100 : 0;
}

TPercentileArray percentileFractions(const std::vector<std::string>& typed) {
  TPercentileArray pc{};
  // Missing trailing fields stay 0; extra fields are ignored.
  for (std::size_t i = 0; i < pc.size() && i < typed.size(); ++i)
    pc[i] = percentileFraction(typed[i]);
  return pc;
}

std::vector<std::string> summaryListTexts() {
  return {"Simple",
          "Long term average",
          "Average over years",
          "Percentiles",
          "Data for period",
          "Data over period",
          "P.D.F. for period",
          "C.D.F. for period",
          ""};
}

std::vector<std::string> intervalListTexts() { return {"Days", "Months", "Years"}; }

std::vector<std::string> styleListTexts() { return {"Line", "Bar", "Point", "Area"}; }

const TResultsFieldDefaults& resultsFieldDefaults() {
  static const TResultsFieldDefaults defaults;
  return defaults;
}

bool summaryChangeTaken(int transform, TTransform current, bool fromUser) {
  // Indices outside the transforms up to TTransform::sd are refused.
  if (transform < 0 || transform > static_cast<int>(TTransform::sd)) return false;
  // Re-choosing the current transform by the user is ignored; a change made by code is always
  // taken.
  return !(fromUser && static_cast<TTransform>(transform) == current);
}

TPackedDate dayAndMonth(TPackedDate d) { return packDate(packedDay(d), packedMonth(d), 0); }

bool outputRangeRead(TPackedDate outputStart, TPackedDate outputEnd) {
  return !(outputStart == noOutputStart() && outputEnd == noOutputEnd());
}

std::pair<TPackedDate, TPackedDate> calendarRange(TPackedDate outputStart, TPackedDate outputEnd,
                                                  int fromYear, int toYear) {
  if (outputRangeRead(outputStart, outputEnd)) return {outputStart, outputEnd};
  return {packDate(1, 1, fromYear), packDate(31, 12, toYear)};
}

// -- the window ---------------------------------------------------------------------------------

std::optional<std::pair<int, int>> restoredWindowSize(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // For example, a stored 400×500 gives 580×500. A non-positive value in either dimension means
  // the size was never stored.
  return std::make_pair(std::max(width, kResultsMinWidth), std::max(height, kResultsMinHeight));
}

std::optional<std::pair<int, int>> restoredSplit(int treeWidth, int windowWidth) {
  if (treeWidth <= 0) return std::nullopt;
  // The chosen panel keeps at least 100. For example, a tree width of 700 in a 750 window gives
  // (700, 100).
  return std::make_pair(treeWidth, std::max(100, windowWidth - treeWidth));
}

bool oneChartOffered(int simulations, int mostDatabases) {
  return simulations > 1 || mostDatabases > 1;
}

std::optional<int> paletteIcon(const TModelImageMap& names, const std::string& key) {
  auto it = names.find(key);
  if (it == names.end()) return std::nullopt;
  // The map's text must be a whole number; negative numbers give none too.
  const std::optional<int> i = typedNumber<int>(it->second);
  if (!i || *i < 0) return std::nullopt;
  return i;
}

// -- the report ---------------------------------------------------------------------------------

std::string resultsFormattedTitle() {
  return std::string("<h3 style=\"text-align: right;\">") + kResultsReportTitle + "</h3>";
}

std::string resultsChartTitle(int providerID) { return "Chart " + std::to_string(providerID); }

TDatabaseSectionTexts databaseSectionTexts(const std::string& title, const std::string& compName,
                                           const std::string& runDescr) {
  // An empty title falls back to the component's name.
  const std::string& name = title.empty() ? compName : title;
  TDatabaseSectionTexts t;
  t.name = htmlEscape(name);
  t.heading = runDescr.empty() ? t.name : resultsHeading(name, runDescr);
  t.chartDescr = "Chart for " + t.name;
  // Unlike name and chartDescr, the prefix uses the unescaped name. For example, an untitled
  // "Farm" with run "Run 2" gives "Farm Run 2:".
  t.seriesPrefix = name + (runDescr.empty() ? "" : " " + runDescr) + ":";
  return t;
}

bool distributionTransform(TTransform t) { return t == TTransform::pdf || t == TTransform::cdf; }

TSeriesStyle dateSeriesStyle(TTransform t) {
  return distributionTransform(t) ? TSeriesStyle::bar : TSeriesStyle::line;
}

TSeriesStyle variableSeriesStyle(TTransform t, std::string_view styleText) {
  if (t == TTransform::datafor || t == TTransform::dataover) return TSeriesStyle::bar;
  return styleFromResultsText(styleText);
}

TReportInterval reportInterval(TTransform t, std::string_view unitText, int count) {
  // Yearly transforms ignore both the unit text and the count.
  if (yearlyTransform(t)) return {TInterval::years, 1};
  return {intervalFromResultsText(unitText), count};
}

}  // namespace vdn
