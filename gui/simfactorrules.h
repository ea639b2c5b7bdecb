// What the factor tree and the Analysis page of the simulation window decide without a window:
// names of new factor values, which renames are taken, where a new report-plan node goes, the
// result choices, the variables report plans need recorded and the report preview page.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vdn {

class TGReport;

// A new factor value of `baseName` while the factor tree holds `topLevelCount` values: the
// base name + "_" + (count + 1), the number raised past any name already taken.
std::string newFactorValueName(const std::string& baseName, int topLevelCount,
                               const std::vector<std::string>& taken);
// `candidate`, or candidate + "_2", "_3", ... when another item has it (ignoring case).
std::string uniqueName(const std::string& candidate, const std::vector<std::string>& taken);
// The name of a clone: "Copy of " + name, made unique among `taken`.
std::string copyOfName(const std::string& name, const std::vector<std::string>& taken);

// A rename is taken unless the new name is empty (blanks only) or another item among
// `siblings` already has it (ignoring case); `oldName` itself may be kept.
bool renameAccepted(const std::string& newName, const std::string& oldName,
                    const std::vector<std::string>& siblings);
// The same for a report plan, whose name is also an entry of the result box: the box's own
// "Nothing" and "Simulation results" are taken too.
bool planRenameAccepted(const std::string& newName, const std::string& oldName,
                        const std::vector<std::string>& planNames);
// The name a plan keeps after its editor gave it `newName`: that one when taken, else the old.
std::string acceptedPlanName(const std::string& newName, const std::string& oldName,
                             const std::vector<std::string>& planNames);

// Where a new report-plan node goes among the root's children, which are plan nodes or not:
// right after the last plan node, or first when there is none.
int planNodeInsertIndex(const std::vector<bool>& childIsPlan);

// The result box: its items and the one selected (-1 for none).
struct TResultChoices {
  std::vector<std::string> items;
  int selected = -1;
  bool operator==(const TResultChoices&) const = default;
};
TResultChoices resultChoices(const std::vector<std::string>& planNames,
                             const std::string& defaultReport);

// One "outputs" entry of an output component.
struct TPlanOutput {
  std::string varname, alias, aggreg;
  int decplaces = 0;
  bool operator==(const TPlanOutput&) const = default;
};
// The variables of every section of the plans that is not a loop section, in order, each
// once; expression columns (field index -2) are left out. Alias: the variable's title.
std::vector<TPlanOutput> reportOutputVars(const std::vector<TGReport*>& plans);
// `existing` with every plan variable it lacks (by name, ignoring case) appended; existing
// entries keep their aliases, aggregations and places.
std::vector<TPlanOutput> mergeOutputVars(const std::vector<TPlanOutput>& existing,
                                         const std::vector<TPlanOutput>& planVars);
// How many of `planVars` are not in `existing` yet.
int missingOutputCount(const std::vector<TPlanOutput>& existing,
                       const std::vector<TPlanOutput>& planVars);

// The preview page of a report plan around its description (HTML).
std::string reportPreviewPage(const std::string& descriptionHTML);

// The commands of a tree node's menu: enabled (and, for reset and rename, shown).
struct TNodeMenuState {
  bool del = false, clone = false, rename = false, init = false, sequence = false, reset = false;
  bool resetShown = false, renameShown = false;
  bool addReport = false, showReport = false;
  bool operator==(const TNodeMenuState&) const = default;
};
// The factor tree's menu on a node: a top-level value (`topValue`), a component inside one
// (`component` only), or nothing; `sequencer` whether components can be sequenced.
TNodeMenuState factorMenuState(bool topValue, bool component, bool sequencer);
// The analysis tree's menu: `root` the Analysis node, `plan` a report plan, `component` a
// value or a component inside one, `topValue` a value, `hasBase` whether the value's base
// component is in the document; `planEditor` and `reportShower` whether they are set.
struct TAnalysisNode {
  bool root = false, plan = false, component = false, topValue = false, hasBase = false;
};
TNodeMenuState analysisMenuState(const TAnalysisNode& node, bool planEditor, bool sequencer,
                                 bool reportShower);
// The menu as it stands while the page is `enabled` or not: disabled, every command is off
// though what shows stays.
TNodeMenuState menuStateWhen(TNodeMenuState m, bool enabled);

// The row a factor value moves to among `count` rows (Ctrl+Up, Ctrl+Down); -1 at either end.
int moveTargetRow(int row, int count, bool up);
// Where the value's node goes among the `count` other values of its analysis-tree header once
// taken out of `index`.
int movedChildIndex(int index, int count, bool up);

// Where a cloned value shows: in the factor tree when cloned there or when the tree shows the
// value's base component (cleared first while hidden), and selected in the tree it was cloned in.
struct TCloneShow {
  bool inFactorTree = false, clearFactorTree = false;
  bool selectInFactorTree = false, selectInAnalysis = false;
  bool operator==(const TCloneShow&) const = default;
};
TCloneShow cloneShown(bool fromAnalysis, bool sameBase, bool factorTreeShown);

// The factor tree after a value went: hidden once empty, filled anew when the value was deleted
// in it from the shown base component, else as it is.
enum class TAfterDelete { keepTree, hideTree, refillTree };
TAfterDelete afterValueDeleted(int remaining, bool fromAnalysis, bool sameBase);

// Before a value is added: the factor tree is cleared unless it shows the same base component,
// and filled with the base's values again when it was shown.
struct TFactorTreeReset {
  bool clear = false, refill = false;
  bool operator==(const TFactorTreeReset&) const = default;
};
TFactorTreeReset factorTreeReset(bool sameBase, bool factorTreeShown);

// The factor tree stands beside the window's pages while it is shown and the current page is
// the Initialise or the Manager Script page (named by object name).
bool factorTreeBeside(bool factorTreeShown, const std::string& currentPage);

// What the right side of the Analysis page shows for a node: a factor value, a plan's preview,
// or nothing.
enum class TAnalysisShow { nothing, value, plan };
TAnalysisShow analysisShow(bool component, bool plan);

// The sizes of the factor tree and the pages beside it when the tree shows again at `width`:
// the two share what they had together, the tree first.
std::pair<int, int> factorTreeSizes(int treeSize, int nextSize, int width);

// The messages of editing a plan.
std::string noOutputComponentMessage();
std::string unreadablePlanMessage(const std::string& planName);
// Why a plan cannot be edited (the first of: no output component, an unreadable text), or
// empty when it can.
std::string planEditRefusal(bool hasOutputComponent, bool readable, const std::string& planName);

}  // namespace vdn
