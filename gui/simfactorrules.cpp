/*
 * Rules behind the Analysis page's widgets, kept free of widget code: how names are made unique
 * and renames judged, where a plan node goes, what the result box offers, which output variables
 * report plans need, the preview page, the state of each menu command, and how the factor tree is
 * placed and refilled. Each function takes plain values and returns plain values. The page reads
 * those values from its trees and document, calls the rule, and applies what comes back. Name
 * clashes are judged ignoring letter case.
 */
#include "gui/simfactorrules.h"

#include "core/stdstrng.h"
#include "farmsystem/greport.h"

#include <algorithm>

namespace vdn {

namespace {

bool hasName(const std::vector<TPlanOutput>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(),
                     [&](const TPlanOutput& o) { return sameTextIgnoringCase(o.varname, name); });
}

bool isTaken(const std::string& name, const std::vector<std::string>& taken) {
  return std::any_of(taken.begin(), taken.end(),
                     [&](const std::string& t) { return sameTextIgnoringCase(t, name); });
}

}  // namespace

// Numbering starts just past the count of top-level values and climbs until a name is free. For
// example, base Crop, count 2, and Crop_3 taken give Crop_4.
std::string newFactorValueName(const std::string& baseName, int topLevelCount,
                               const std::vector<std::string>& taken) {
  for (int n = topLevelCount + 1;; ++n) {
    std::string name = baseName + "_" + std::to_string(n);
    if (!isTaken(name, taken)) return name;
  }
}

// The candidate is kept when free, and numbering otherwise starts at 2. For example, A taken and
// A_2 free give A_2.
std::string uniqueName(const std::string& candidate, const std::vector<std::string>& taken) {
  if (!isTaken(candidate, taken)) return candidate;
  for (int n = 2;; ++n) {
    std::string name = candidate + "_" + std::to_string(n);
    if (!isTaken(name, taken)) return name;
  }
}

std::string copyOfName(const std::string& name, const std::vector<std::string>& taken) {
  return uniqueName("Copy of " + name, taken);
}

// Names that are blank after trimming are refused. An unchanged name is accepted. Only the first
// sibling exactly equal to the old name is skipped as the item itself, so a second sibling with
// that name still clashes. For example, renaming Wheat to WHEAT among Wheat and Barley is
// accepted.
bool renameAccepted(const std::string& newName, const std::string& oldName,
                    const std::vector<std::string>& siblings) {
  if (blanksTrimmed(newName).empty()) return false;
  if (newName == oldName) return true;
  // The item being renamed may differ from its old name only in letter case.
  bool selfSkipped = false;
  for (const std::string& s : siblings) {
    if (!selfSkipped && s == oldName) {
      selfSkipped = true;
      continue;
    }
    if (sameTextIgnoringCase(s, newName)) return false;
  }
  return true;
}

bool planRenameAccepted(const std::string& newName, const std::string& oldName,
                        const std::vector<std::string>& planNames) {
  // These two names are the fixed first entries of the result box.
  if (sameTextIgnoringCase(newName, "Nothing") ||
      sameTextIgnoringCase(newName, "Simulation results"))
    return false;
  return renameAccepted(newName, oldName, planNames);
}

std::string acceptedPlanName(const std::string& newName, const std::string& oldName,
                             const std::vector<std::string>& planNames) {
  return planRenameAccepted(newName, oldName, planNames) ? newName : oldName;
}

// Returns one past the last plan, or 0 when no child is a plan. For example, true, true, false
// gives 2.
int planNodeInsertIndex(const std::vector<bool>& childIsPlan) {
  for (int i = static_cast<int>(childIsPlan.size()) - 1; i >= 0; --i)
    if (childIsPlan[static_cast<std::size_t>(i)]) return i + 1;
  return 0;
}

TResultChoices resultChoices(const std::vector<std::string>& planNames,
                             const std::string& defaultReport) {
  TResultChoices c;
  c.items = {"Nothing", "Simulation results"};
  c.items.insert(c.items.end(), planNames.begin(), planNames.end());
  // An empty default selects Nothing. The default is matched exactly, and when it is not found the
  // selection keeps its initial value.
  const std::string chosen = defaultReport.empty() ? "Nothing" : defaultReport;
  const auto it = std::find(c.items.begin(), c.items.end(), chosen);
  if (it != c.items.end()) c.selected = static_cast<int>(it - c.items.begin());
  return c;
}

std::vector<TPlanOutput> reportOutputVars(const std::vector<TGReport*>& plans) {
  std::vector<TPlanOutput> out;
  for (TGReport* plan : plans) {
    if (!plan) continue;
    // Sections are numbered from 1 until getSectionID returns 0. Loop sections are skipped.
    for (int n = 1;; ++n) {
      const int id = plan->getSectionID(n);
      if (id == 0) break;
      if (plan->getSectionType(id) == TSectionType::secLoop) continue;
      for (const auto& col : plan->getReportSectionVars(id)) {
        // Columns with field index -2 or no field name are skipped, as are names already collected
        // from any plan, ignoring case. Each new one gets "none" with the column's title and
        // decimal places.
        if (col.fieldIndex == -2 || col.fieldName.empty() || hasName(out, col.fieldName))
          continue;
        out.push_back({col.fieldName, col.fieldTitle, "none", col.decplaces});
      }
    }
  }
  return out;
}

std::vector<TPlanOutput> mergeOutputVars(const std::vector<TPlanOutput>& existing,
                                         const std::vector<TPlanOutput>& planVars) {
  // Existing outputs keep their order, and new names are appended.
  std::vector<TPlanOutput> out = existing;
  for (const TPlanOutput& v : planVars)
    if (!hasName(out, v.varname)) out.push_back(v);
  return out;
}

int missingOutputCount(const std::vector<TPlanOutput>& existing,
                       const std::vector<TPlanOutput>& planVars) {
  // For example, 3 existing outputs merging to 5 gives 2.
  return static_cast<int>(mergeOutputVars(existing, planVars).size() - existing.size());
}

// Wraps the report's HTML in a fixed page with a stylesheet and a pale background.
std::string reportPreviewPage(const std::string& descriptionHTML) {
  const char* CRLF = "\r\n";
  std::string s;
  s += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" "
       "\"http://www.w3.org/TR/html4/strict.dtd\">";
  s += CRLF;
  s += "<html>";
  s += CRLF;
  s += "<head>";
  s += CRLF;
  s += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">";
  s += CRLF;
  s += "<title>Sownfield Component Description</title>";
  s += CRLF;
  s += "<style type=\"text/css\">";
  s += CRLF;
  s += "body { color: black; font-family: Arial, Helvetica, sans-serif; font-size: 8pt; "
       "margin: 0; line-height: 1.0 }";
  s += CRLF;
  s += "h2 { font-size: 120%; color: #009900; margin-top: 1em; margin-bottom: 0.5em }";
  s += CRLF;
  s += "table { width: 100%; border-collapse: collapse; border: silver }";
  s += CRLF;
  s += "caption { padding-bottom: 0.2em }";
  s += CRLF;
  s += "td { border: 1px solid }";
  s += CRLF;
  s += "td.value { text-align: right; border-right: none }";
  s += CRLF;
  s += "td.units { text-align: left; border-left: none }";
  s += CRLF;
  s += "th { border: none }";
  s += CRLF;
  s += "th.col { vertical-align: top }";
  s += CRLF;
  s += "th.row { text-align: left; border: 1px solid }";
  s += CRLF;
  s += "table sup { vertical-align: super; line-height: 1.5 }";
  s += CRLF;
  s += "</style>";
  s += CRLF;
  s += "</head>";
  s += CRLF;
  s += "<body lang=\"EN-AU\" style=\"background-color: #FFFFE1\">";
  s += CRLF;
  s += descriptionHTML;
  s += "\r</body>";
  s += "\r</html>";
  return s;
}

// A component that is not a top value may be initialised, and sequenced only when a sequencer
// exists. It cannot be deleted or cloned, and Reset and Rename stay hidden for it.
TNodeMenuState factorMenuState(bool topValue, bool component, bool sequencer) {
  TNodeMenuState m;
  m.del = m.clone = m.resetShown = m.renameShown = topValue;
  m.rename = m.reset = true;
  m.init = component || topValue;
  m.sequence = (component || topValue) && sequencer;
  return m;
}

TNodeMenuState analysisMenuState(const TAnalysisNode& node, bool planEditor, bool sequencer,
                                 bool reportShower) {
  TNodeMenuState m;
  const bool valueOrPlan = node.topValue || node.plan;
  m.del = m.clone = m.rename = valueOrPlan;
  m.renameShown = m.reset = true;
  m.init = node.component || (node.plan && planEditor);
  m.sequence = node.component && sequencer;
  // Reset shows only for a top value that has a base component.
  m.resetShown = node.topValue && node.hasBase;
  m.showReport = node.plan && reportShower;
  m.addReport = node.root;
  return m;
}

// Visibility flags are kept while the page is disabled, so the menu's layout stays the same and
// only its commands grey out.
TNodeMenuState menuStateWhen(TNodeMenuState m, bool enabled) {
  if (!enabled)
    m.del = m.clone = m.rename = m.init = m.sequence = m.reset = m.addReport = m.showReport = false;
  return m;
}

// Returns -1 at either end. For example, row 0 moving up gives -1, and row 2 of 3 moving down
// gives -1.
int moveTargetRow(int row, int count, bool up) {
  if (up ? row <= 0 : row >= count - 1) return -1;
  return up ? row - 1 : row + 1;
}

int movedChildIndex(int index, int count, bool up) {
  // The result is kept within 0 to count, both ends included. For example, index 3 of count 3
  // moving down gives 3.
  return std::clamp(up ? index - 1 : index + 1, 0, count);
}

TCloneShow cloneShown(bool fromAnalysis, bool sameBase, bool factorTreeShown) {
  TCloneShow s;
  // A clone lands in the factor tree when made there, or when made from the analysis tree with the
  // same base. It clears the factor tree first when that tree is hidden.
  s.inFactorTree = !fromAnalysis || sameBase;
  s.clearFactorTree = s.inFactorTree && !factorTreeShown;
  s.selectInFactorTree = !fromAnalysis;
  s.selectInAnalysis = fromAnalysis;
  return s;
}

TAfterDelete afterValueDeleted(int remaining, bool fromAnalysis, bool sameBase) {
  if (remaining == 0) return TAfterDelete::hideTree;
  // With 0 left the tree is hidden. A delete in the factor tree with the same base refills it, and
  // every other case keeps it.
  return !fromAnalysis && sameBase ? TAfterDelete::refillTree : TAfterDelete::keepTree;
}

TFactorTreeReset factorTreeReset(bool sameBase, bool factorTreeShown) {
  TFactorTreeReset r;
  // The tree is cleared for another base or when it is hidden, and refilled only when cleared
  // while shown.
  r.clear = !sameBase || !factorTreeShown;
  r.refill = r.clear && factorTreeShown;
  return r;
}

bool factorTreeBeside(bool factorTreeShown, const std::string& currentPage) {
  // The tree stands beside only the pages whose object names are initialiseTab and managerTab.
  return factorTreeShown && (currentPage == "initialiseTab" || currentPage == "managerTab");
}

TAnalysisShow analysisShow(bool component, bool plan) {
  if (component) return TAnalysisShow::value;
  return plan ? TAnalysisShow::plan : TAnalysisShow::nothing;
}

std::pair<int, int> factorTreeSizes(int treeSize, int nextSize, int width) {
  // The tree takes the remembered width and the next widget takes what is left, never below 0. For
  // example, sizes 100 and 500 with width 200 give 200 and 400. A width of 700 gives 700 and 0.
  const int total = treeSize + nextSize;
  return {width, std::max(0, total - width)};
}

std::string noOutputComponentMessage() {
  return "A report plan is edited against the outputs of an output component; the simulation "
         "has none.";
}

std::string unreadablePlanMessage(const std::string& planName) {
  return "The report plan " + planName + " cannot be read.";
}

std::string planEditRefusal(bool hasOutputComponent, bool readable, const std::string& planName) {
  // A missing output component is reported before an unreadable plan.
  if (!hasOutputComponent) return noOutputComponentMessage();
  return readable ? std::string() : unreadablePlanMessage(planName);
}

}  // namespace vdn
