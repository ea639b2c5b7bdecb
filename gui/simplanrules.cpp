#include "gui/simplanrules.h"

#include "core/dxlcomp.h"
#include "farmsystem/greport.h"
#include "gui/cwsim.h"

#include <algorithm>

namespace vdn {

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
  if (plan.XML.empty() || !ok || report->Name().empty()) report->setName(plan.Name);
  if (readable) *readable = ok;
  return report;
}

void storePlan(TReportPlanText& plan, const TGReport& report) {
  plan.XML = report.saveToXML(false);
  plan.Name = report.Name();
}

namespace {

TTypedValue* outputsOf(const TDXLComponent& comp) {
  TTypedValue* outputs = comp.getInitByName("outputs");
  if (!outputs) outputs = comp.getPropertyByName("outputs");
  return outputs && !outputs->isScalar() ? outputs : nullptr;
}

}  // namespace

std::vector<TPlanOutput> readPlanOutputs(const TDXLComponent& comp) {
  std::vector<TPlanOutput> out;
  TTypedValue* outputs = outputsOf(comp);
  if (!outputs) return out;
  const auto text = [](const TTypedValue* rec, const char* field) {
    const TTypedValue* f = rec ? rec->getFieldByName(field) : nullptr;
    return f ? f->asString() : std::string();
  };
  for (int i = 1; i <= outputs->memberCount(); ++i) {
    const TTypedValue* rec = outputs->getMember(i);
    TPlanOutput o{text(rec, "varname"), text(rec, "alias"), text(rec, "aggreg")};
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

TResultEntry resultEntry(const std::vector<std::string>& items, int current,
                         const std::string& planName) {
  const auto it = std::find(items.begin(), items.end(), planName);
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
  return std::to_string(added) + (added == 1 ? " variable" : " variables") +
         " of the report plans added to the outputs of " + componentName + ".";
}

}  // namespace vdn
