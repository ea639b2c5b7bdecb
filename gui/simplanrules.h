// The report plans a simulation document keeps, without a window: a plan's text read as a
// report object and written back, plans added, cloned, overwritten and renamed, the "outputs"
// list of an output component as plan outputs and the plans' variables recorded in it, the
// result box's entry of a renamed plan, and the messages of recording the plans' variables.
#pragma once

#include "gui/simfactorrules.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TDXLSimulation;
class TGReport;
struct TReportPlanText;

// The plan as an object; an unreadable text gives an empty plan of the plan's name (readable
// then false). A text without a name takes the plan's.
std::unique_ptr<TGReport> planObject(const TReportPlanText& plan, bool* readable = nullptr);
// The object's text and name into the plan.
void storePlan(TReportPlanText& plan, const TGReport& report);

// The names of the document's plans, in order.
std::vector<std::string> docPlanNames(const TCWSimulation& doc);
// A new empty plan, named apart from the others and written out at once so that saving the
// document keeps it.
TReportPlanText* addNewPlan(TCWSimulation& doc);
// A new plan holding a copy of `source`, named `candidate` made unique among the other plans.
TReportPlanText* addPlanCopy(TCWSimulation& doc, const TGReport& source,
                             const std::string& candidate);
// A new plan cloned from `plan`: "Copy of " + its name, made unique.
TReportPlanText* clonePlanIn(TCWSimulation& doc, const TReportPlanText& plan);
// The plan takes a copy of `source` and its name unless another plan has that name already
// (then the name made unique).
void overwritePlan(TCWSimulation& doc, TReportPlanText& plan, const TGReport& source);
// The plan's name becomes `name`; an unreadable plan text is kept as it is.
void renamePlan(TReportPlanText& plan, const std::string& name);
// The edited object back into the plan; a name the plan may not take falls back to the old.
void storeEditedPlan(const TCWSimulation& doc, TReportPlanText& plan, TGReport& report);

// The component's "outputs" (an init, else a property) as plan outputs; empty when it has none
// or it is a scalar. A decplaces that is no number counts as 0.
std::vector<TPlanOutput> readPlanOutputs(const TDXLComponent& comp);
// Rewrites "outputs" from the list; false when the component has no "outputs" array.
bool writePlanOutputs(TDXLComponent& comp, const std::vector<TPlanOutput>& list);
// The document's first output component, or nullptr.
TDXLComponent* firstDocumentOutput(const TDXLSimulation& doc);
// Adds the variables of every readable plan of the document that `out`'s outputs lack; what
// is to be said about it (planOutputsMessage).
std::string recordPlanOutputs(const TCWSimulation& doc, TDXLComponent& out);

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
