/*
 * Turns a document's stored report plans (XML text plus a name) into report objects and back, and
 * adds, clones, overwrites, renames and re-stores plans while keeping their names apart.
 * `planObject` and `storePlan` are the two conversion points; every other plan operation loads
 * through the first and writes through the second. Each new plan goes through `addNamedPlan`,
 * which collects the existing names before it appends the new record. The second half reads and
 * writes the record array "outputs" of an output component as `TPlanOutput` values, merges the
 * variables of the readable plans into it and words the result.
 */
#include "gui/simplanrules.h"

#include "core/dxlcomp.h"
#include "farmsystem/greport.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"

#include <algorithm>

namespace vdn {

// Parses the plan's XML into a fresh report. If parsing throws, the partly loaded object is
// swapped for a new empty one, so no half-read state is returned.
std::unique_ptr<TGReport> planObject(const TReportPlanText& plan, bool* readable) {
  auto report = std::make_unique<TGReport>();
  bool ok = true;
  if (!plan.XML.empty()) {
    try {
      report->loadFromXML(plan.XML);
    } catch (const std::exception&) {
      report = std::make_unique<TGReport>();
      ok = false;
    }
  }
  // Name fallback: an empty text, a failed parse or a parsed report without a name takes the
  // record's name. For example, empty XML with Name "Plan 2" gives an empty report named "Plan 2",
  // and `readable` stays true.
  if (plan.XML.empty() || !ok || report->Name().empty()) report->setName(plan.Name);
  if (readable) *readable = ok;
  return report;
}

void storePlan(TReportPlanText& plan, const TGReport& report) {
  plan.XML = report.saveToXML(false);
  plan.Name = report.Name();
}

std::vector<std::string> docPlanNames(const TCWSimulation& doc) {
  std::vector<std::string> names;
  for (int i = 0; i < doc.reportCount(); ++i) names.push_back(doc.getReport(i)->Name);
  return names;
}

namespace {

// A new plan holding `report` under `candidate` made unique among the plans there were.
TReportPlanText* addNamedPlan(TCWSimulation& doc, TGReport& report, const std::string& candidate) {
  // The names are collected before `addReport`, so the new record's own default name is not among
  // the names the candidate has to avoid.
  const std::vector<std::string> taken = docPlanNames(doc);
  TReportPlanText* plan = doc.addReport();
  report.setName(uniqueName(candidate, taken));
  storePlan(*plan, report);
  return plan;
}

}  // namespace

TReportPlanText* addNewPlan(TCWSimulation& doc) {
  TGReport report;
  // The default name of a fresh record serves as the candidate, and `uniqueName` then makes it
  // distinct.
  return addNamedPlan(doc, report, TReportPlanText{}.Name);
}

TReportPlanText* addPlanCopy(TCWSimulation& doc, const TGReport& source,
                             const std::string& candidate) {
  TGReport copy;
  // The report is copied because `addNamedPlan` renames its argument, and `source` must stay
  // unchanged.
  copy.copyFrom(source);
  return addNamedPlan(doc, copy, candidate);
}

TReportPlanText* clonePlanIn(TCWSimulation& doc, const TReportPlanText& plan) {
  // No `readable` flag is asked for: an unreadable text clones as an empty report named after the
  // plan.
  std::unique_ptr<TGReport> report = planObject(plan);
  return addNamedPlan(doc, *report, "Copy of " + plan.Name);
}

void overwritePlan(TCWSimulation& doc, TReportPlanText& plan, const TGReport& source) {
  std::vector<std::string> others = docPlanNames(doc);
  // The plan's own name is removed from the list (every equal entry, as `std::erase` does), so
  // keeping its current name is not treated as a clash.
  std::erase(others, plan.Name);
  TGReport copy;
  copy.copyFrom(source);
  copy.setName(uniqueName(source.Name(), others));
  storePlan(plan, copy);
}

void renamePlan(TReportPlanText& plan, const std::string& name) {
  bool readable = true;
  std::unique_ptr<TGReport> report = planObject(plan, &readable);
  // For an unreadable text only the name changes. Storing the empty fallback report would replace
  // the XML with an empty plan.
  if (!readable) {
    plan.Name = name;
    return;
  }
  report->setName(name);
  storePlan(plan, *report);
}

void storeEditedPlan(const TCWSimulation& doc, TReportPlanText& plan, TGReport& report) {
  // The list passed here still holds the plan's current name, and `acceptedPlanName` decides
  // between the edited name and the old one.
  report.setName(acceptedPlanName(report.Name(), plan.Name, docPlanNames(doc)));
  storePlan(plan, report);
}

namespace {

TTypedValue* outputsOf(const TDXLComponent& comp) {
  // The init is tried first and the property second. A scalar is refused because both readers walk
  // it by member.
  TTypedValue* outputs = comp.getInitByName("outputs");
  if (!outputs) outputs = comp.getPropertyByName("outputs");
  return outputs && !outputs->isScalar() ? outputs : nullptr;
}

}  // namespace

std::vector<TPlanOutput> readPlanOutputs(const TDXLComponent& comp) {
  std::vector<TPlanOutput> out;
  TTypedValue* outputs = outputsOf(comp);
  if (!outputs) return out;
  // A missing record or field reads as an empty string.
  const auto text = [](const TTypedValue* rec, const char* field) {
    const TTypedValue* f = rec ? rec->getFieldByName(field) : nullptr;
    return f ? f->asString() : std::string();
  };
  // Members are numbered from 1.
  for (int i = 1; i <= outputs->memberCount(); ++i) {
    const TTypedValue* rec = outputs->getMember(i);
    TPlanOutput o{text(rec, "varname"), text(rec, "alias"), text(rec, "aggreg")};
    // `decplaces` keeps its default when the field is absent or `asInteger` throws.
    if (const TTypedValue* d = rec ? rec->getFieldByName("decplaces") : nullptr) {
      try {
        o.decplaces = static_cast<int>(d->asInteger());
      } catch (const std::exception&) {
      }
    }
    out.push_back(std::move(o));
  }
  return out;
}

bool writePlanOutputs(TDXLComponent& comp, const std::vector<TPlanOutput>& list) {
  TTypedValue* outputs = outputsOf(comp);
  if (!outputs) return false;
  // The array is sized to the list before it is filled. A member that cannot be fetched is
  // skipped, and a field the record lacks is left alone.
  outputs->setElementCount(static_cast<int>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    TTypedValue* rec = outputs->getMember(static_cast<int>(i) + 1);
    if (!rec) continue;
    const auto set = [rec](const char* field, const std::string& value) {
      if (TTypedValue* f = rec->getFieldByName(field)) f->setValue(value);
    };
    set("varname", list[i].varname);
    set("alias", list[i].alias);
    set("aggreg", list[i].aggreg);
    if (TTypedValue* f = rec->getFieldByName("decplaces"))
      f->setValue(static_cast<std::int64_t>(list[i].decplaces));
  }
  return true;
}

TDXLComponent* firstDocumentOutput(const TDXLSimulation& doc) {
  // Returns the first component in document order that passes `isOutputComponent`.
  for (int i = 0; i < doc.compCount(); ++i)
    if (TDXLComponent* c = doc.getComp(i); c && isOutputComponent(c)) return c;
  return nullptr;
}

std::string recordPlanOutputs(const TCWSimulation& doc, TDXLComponent& out) {
  std::vector<std::unique_ptr<TGReport>> owned;
  std::vector<TGReport*> plans;
  // `owned` keeps every parsed report alive until the function returns. Only readable ones reach
  // `reportOutputVars`, so an unreadable plan adds nothing.
  for (int i = 0; i < doc.reportCount(); ++i) {
    bool readable = true;
    owned.push_back(planObject(*doc.getReport(i), &readable));
    if (readable) plans.push_back(owned.back().get());
  }
  const std::vector<TPlanOutput> existing = readPlanOutputs(out);
  const std::vector<TPlanOutput> vars = reportOutputVars(plans);
  int added = missingOutputCount(existing, vars);
  // The component is written only when something is missing. A failed write becomes -1, which
  // `planOutputsMessage` turns into the "no outputs list" text.
  if (added > 0 && !writePlanOutputs(out, mergeOutputVars(existing, vars))) added = -1;
  return planOutputsMessage(added, out.Name());
}

TResultEntry resultEntry(const std::vector<std::string>& items, int current,
                         const std::string& planName) {
  const auto it = std::find(items.begin(), items.end(), planName);
  // `at` is the index of the first match, or -1 when there is none. For example, items
  // {"A","B","Plan"}, current 2 and planName "Plan" give {2, true, true}; "B" gives {1, false,
  // false}.
  const int at = it == items.end() ? -1 : static_cast<int>(it - items.begin());
  return {at, at >= 2, at >= 0 && at == current};
}

std::string planOutputsMessage(int added, const std::string& componentName) {
  if (added < 0)
    return componentName +
           " has no outputs list; the variables of the report plans are not recorded.";
  if (added == 0)
    return "The outputs of " + componentName +
           " already record every variable of the report plans.";
  // For example, 1 gives "1 variable of the report plans added…" and 3 gives "3 variables…".
  return std::to_string(added) + (added == 1 ? " variable" : " variables") +
         " of the report plans added to the outputs of " + componentName + ".";
}

}  // namespace vdn
