// The report plans a simulation document keeps, without a window: a plan's text read as a
// report object and written back, the "outputs" list of an output component as plan outputs,
// the result box's entry of a renamed plan, and the messages of recording the plans' variables.
#pragma once

#include "gui/simfactorrules.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TDXLComponent;
class TGReport;
struct TReportPlanText;

// The plan as an object; an unreadable text gives an empty plan of the plan's name (readable
// then false). A text without a name takes the plan's.
std::unique_ptr<TGReport> planObject(const TReportPlanText& plan, bool* readable = nullptr);
// The object's text and name into the plan.
void storePlan(TReportPlanText& plan, const TGReport& report);

// The component's "outputs" (an init, else a property) as plan outputs; empty when it has none
// or it is a scalar. A decplaces that is no number counts as 0.
std::vector<TPlanOutput> readPlanOutputs(const TDXLComponent& comp);
// Rewrites "outputs" from the list; false when the component has no "outputs" array.
bool writePlanOutputs(TDXLComponent& comp, const std::vector<TPlanOutput>& list);

// A plan's entry in the result box: where the box finds its name (-1 for nowhere), whether the
// entry is the plan's own (the box's entries 0 and 1 are never renamed or removed) and whether
// it is the chosen one.
struct TResultEntry {
  int at = -1;
  bool own = false;
  bool chosen = false;
  bool operator==(const TResultEntry&) const = default;
};
TResultEntry resultEntry(const std::vector<std::string>& items, int current,
                         const std::string& planName);

// What recording the plans' variables in the output component's outputs says: `added` new
// ones, or -1 when the component has no outputs list.
std::string planOutputsMessage(int added, const std::string& componentName);

}  // namespace vdn
