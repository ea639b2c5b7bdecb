/*
 * Carries out edits of a simulation document's component tree: reparenting, renaming, reordering
 * siblings, adding components from element text or a palette, and sequencing events. Moves and
 * renames read the component's full name before and after the change and hand both to the document
 * so that factor substitutions and output references follow. Both add paths discard a component
 * that came back without a description, then give it a unique name among its siblings, apply
 * default sequencing and place an output's database. placeNewEvents shifts a new component's
 * sequenced events off orders other components hold, and sameOrderEvents reports orders still
 * shared between components.
 */
#include "gui/simtreeedits.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/simmodel.h"
#include "gui/simoutputsrules.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>

namespace vdn {

// Names come in the document's child order. Passing the component itself as except keeps its own
// current name from counting as a clash when a unique name is picked for it.
std::vector<std::string> childNamesOf(const TCWSimulation& doc, const TDXLComponent* parent,
                                      const TDXLComponent* except) {
  std::vector<TDXLComponent*> children;
  doc.getChildComponents(parent, children);
  std::vector<std::string> names;
  for (const TDXLComponent* c : children)
    if (c != except) names.push_back(c->Name());
  return names;
}

TDXLComponent* nextSibling(const TCWSimulation& doc, TDXLComponent* comp) {
  std::vector<TDXLComponent*> siblings;
  // A null comp looks among the top-level components, and null is not in that list, so the result
  // is then null.
  doc.getChildComponents(comp ? comp->parent() : nullptr, siblings);
  const auto at = std::find(siblings.begin(), siblings.end(), comp);
  // Null both for the last sibling and for a comp that is not found among them.
  return at != siblings.end() && at + 1 != siblings.end() ? *(at + 1) : nullptr;
}

void moveComponentInto(TCWSimulation& doc, TDXLComponent* moved, TDXLComponent* target) {
  // The full name is read before setParent, since afterwards it would already give the new path.
  const std::string oldFQN = doc.getFQNofComp(moved);
  std::vector<TDXLComponent*> children;
  doc.getChildComponents(target, children);
  // moved is taken out so that, when it is already a child of target, it is not placed before
  // itself; with no other children, null is passed as the anchor.
  std::erase(children, moved);
  moved->setParent(target);
  doc.placeCompBefore(moved, children.empty() ? nullptr : children.front());
  // The name is made unique only after the parent changed, against target's other children.
  moved->setName(uniqueSiblingName(childNamesOf(doc, target, moved), moved->Name()));
  const std::string newFQN = doc.getFQNofComp(moved);
  // The updates are skipped when the full name is unchanged, or when only its letter case differs.
  if (!sameTextIgnoringCase(oldFQN, newFQN)) {
    doc.updateFactorSubst(oldFQN, newFQN);
    doc.renameOutputReferences(oldFQN, newFQN);
  }
}

bool renameComponent(TCWSimulation& doc, TDXLComponent* comp, const std::string& name) {
  const std::string oldFQN = doc.getFQNofComp(comp);
  comp->setName(name);
  const std::string newFQN = doc.getFQNofComp(comp);
  // Unlike a move, the references are updated even when the full name did not change.
  doc.updateFactorSubst(oldFQN, newFQN);
  doc.renameOutputReferences(oldFQN, newFQN);
  TArrDXLComp all;
  doc.getAllComps(all);
  // True at the first management component that has any rules, whether or not they mention this
  // component.
  for (TDXLComponent* m : all) {
    std::vector<std::string> rules;
    if (isManagerComponent(m) && !doc.getRules(m, rules).empty()) return true;
  }
  return false;
}

bool moveAmongSiblings(TCWSimulation& doc, TDXLComponent* comp, bool down) {
  std::vector<TDXLComponent*> siblings;
  doc.getChildComponents(comp->parent(), siblings);
  const int index =
      static_cast<int>(std::find(siblings.begin(), siblings.end(), comp) - siblings.begin());
  const int count = static_cast<int>(siblings.size());
  // Example: with siblings A, B, C, D, moving B down where siblingMoveIndex gives 2 anchors before
  // D, so B lands between C and D; moving C up where it gives 1 anchors before B.
  const int to = siblingMoveIndex(index, count, down);
  if (to == index) return false;
  // Down: before the sibling after the next one, or to the end.
  TDXLComponent* before =
      down ? (to + 1 < count ? siblings[static_cast<std::size_t>(to + 1)] : nullptr)
           : siblings[static_cast<std::size_t>(to)];
  // The result is placeCompBefore's own success.
  return doc.placeCompBefore(comp, before);
}

void placeNewOutput(TCWSimulation& doc, TDXLComponent* comp, const TNewOutputPlace& place) {
  if (!comp || !isOutputComponent(comp)) return;
  initOutputComponent(*comp, place.docFile, doc.Name(), place.workingFolder);
  // A component with no properties after initialisation gets no database name.
  if (comp->getPropertyCount() == 0) return;
  // Not the database of another output of this document, nor of one the caller knows.
  const auto taken = [&](const std::string& path) {
    TArrDXLComp all;
    doc.getAllComps(all);
    for (const TDXLComponent* c : all)
      if (c != comp && isOutputComponent(c) && c->getInitByName("dbname") &&
          c->getInitStringByName("dbname") == path)
        return true;
    // Without a callback, a path used by no other output of this document counts as free.
    return place.taken ? place.taken(path) : false;
  };
  comp->setInitByName(
      "dbname", defaultOutputDatabase(place.docFile, comp->Name(), place.workingFolder, taken));
}

namespace {

// The sequenced events (subscribed, without data) of a component, included in the sequence.
std::vector<TCompEvent*> sequencedEvents(const TDXLComponent& comp) {
  std::vector<TCompEvent*> out;
  // Event indices run from 1 through getEventCount inclusive.
  for (int i = 1; i <= comp.getEventCount(); ++i) {
    TCompEvent* ev = comp.getEvent(i);
    // Null entries are skipped; only events included in the sequence, of kind "subscribed" and
    // without data, count.
    if (ev && ev->bIncSequence && ev->sKind == "subscribed" && ev->isEmpty()) out.push_back(ev);
  }
  return out;
}

}  // namespace

TDXLComponent* addComponentText(TCWSimulation& doc, TModelRegistry& registry,
                                const std::string& text, TDXLComponent* parent,
                                const TNewOutputPlace& place) {
  // The count before creation lets a failure delete everything appended since, including pieces a
  // partial build left.
  const int before = doc.compCount();
  TDXLComponent* comp = nullptr;
  try {
    comp = doc.createComponent(text, parent, &registry.getAllModels());
  } catch (const std::exception&) {
    comp = nullptr;
  }
  // A library that is not there builds a proxy without a description: not installed.
  if (comp && comp->getComponentDescription().empty()) {
    doc.delComp(comp);
    comp = nullptr;
  }
  if (!comp) {
    // Nothing of a half-built component stays.
    while (doc.compCount() > before) doc.delComp(doc.getComp(doc.compCount() - 1));
    return nullptr;
  }
  comp->setName(uniqueSiblingName(childNamesOf(doc, parent, comp), comp->Name()));
  // A text that carries no sequencing of its own (a repository item, a hand-made element)
  // takes the defaults, as a palette drop does.
  const TCompProperty* events = comp->getInitByName("subscribed_events");
  // Defaults apply when there is no "subscribed_events" init or it has no members.
  if (!events || events->memberCount() == 0) {
    TDXLModelComponent view(*comp);
    registry.applyDefaultSequence(
        lookupModel(registry.getAllModels(), comp->Executable(), comp->ContextFile()), view);
    placeNewEvents(doc, *comp);
  }
  // The class test ignores case; placeNewOutput also checks isOutputComponent itself.
  if (sameTextIgnoringCase(comp->CompClass(), "output")) placeNewOutput(doc, comp, place);
  return comp;
}

TDXLComponent* addPaletteModel(TCWSimulation& doc, TModelRegistry& registry,
                               const std::string& palette, const std::string& name,
                               TDXLComponent* parent, const TNewOutputPlace& place) {
  const TModelInfo* info = nullptr;
  // When several models of the palette share the name, the last one found is used.
  for (const auto& m : registry.getAllModels(palette, false))
    if (m->Name == name) info = m.get();
  TDXLComponent* comp = info ? doc.createComponent(info->Path, parent, info->Context, "") : nullptr;
  if (comp && comp->getComponentDescription().empty()) {
    doc.delComp(comp);
    comp = nullptr;
  }
  if (!comp) return nullptr;
  // The model's name is set before the default sequence is applied, and only then replaced by a
  // unique sibling name built from paletteNodeName(name).
  comp->setName(name);
  TDXLModelComponent view(*comp);
  registry.applyDefaultSequence(info, view);
  comp->setName(uniqueSiblingName(childNamesOf(doc, parent, comp), paletteNodeName(name)));
  placeNewEvents(doc, *comp);
  placeNewOutput(doc, comp, place);
  return comp;
}

void placeNewEvents(TCWSimulation& doc, TDXLComponent& comp) {
  std::vector<TCompEvent*> own = sequencedEvents(comp);
  if (own.empty()) return;
  // Sorting stably keeps equal orders in event-index order for the upward walk below.
  std::stable_sort(own.begin(), own.end(),
                   [](const TCompEvent* a, const TCompEvent* b) { return a->order < b->order; });
  const bool producer = !isOutputComponent(&comp);
  TArrDXLComp all;
  doc.getAllComps(all);
  // A producer's events avoid the orders of the other producers (the outputs make room above
  // it); an output's avoid every other order.
  std::vector<std::uint32_t> taken;
  std::vector<TCompEvent*> outputEvents;
  for (TDXLComponent* c : all) {
    // The component itself and inactive components are left out.
    if (c == &comp || !c->isActive()) continue;
    const bool output = isOutputComponent(c);
    for (TCompEvent* ev : sequencedEvents(*c)) {
      if (output) outputEvents.push_back(ev);
      // A producer avoids only other producers' orders, since the outputs are shifted above it
      // afterwards; an output avoids every other active component's orders.
      if (!producer || !output) taken.push_back(ev->order);
    }
  }
  // Each event in an order of its own, above the one before it.
  std::uint32_t floor = 0;
  for (TCompEvent* ev : own) {
    std::uint32_t order = std::max(ev->order, floor);
    while (order < UINT32_MAX && std::find(taken.begin(), taken.end(), order) != taken.end())
      ++order;
    ev->order = order;
    // At UINT32_MAX the floor stays there instead of wrapping to zero.
    floor = order < UINT32_MAX ? order + 1 : order;
  }
  if (!producer || outputEvents.empty()) return;
  std::uint32_t lowestOutput = UINT32_MAX;
  for (const TCompEvent* ev : outputEvents) lowestOutput = std::min(lowestOutput, ev->order);
  const std::uint32_t highestOwn = own.back()->order;
  // The outputs move only when this producer's highest order reaches the lowest output order.
  if (highestOwn < lowestOutput) return;
  // The outputs move up together, keeping their order among themselves.
  const std::uint32_t shift = highestOwn - lowestOutput + 1;
  for (TCompEvent* ev : outputEvents)
    ev->order = ev->order > UINT32_MAX - shift ? UINT32_MAX : ev->order + shift;
}

std::vector<std::string> sameOrderEvents(const TCWSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  // std::map keeps the orders ascending, so the lines come out sorted by order; within one order,
  // events keep document order.
  std::map<std::uint32_t, std::vector<std::pair<const TDXLComponent*, std::string>>> byOrder;
  for (const TDXLComponent* c : all) {
    // Inactive and sequencer components are not checked.
    if (!c->isActive() || sameTextIgnoringCase(c->CompClass(), "sequencer")) continue;
    for (const TCompEvent* ev : sequencedEvents(*c))
      byOrder[ev->order].emplace_back(c, doc.getFQNofComp(c) + "." + ev->name());
  }
  std::vector<std::string> out;
  for (const auto& [order, events] : byOrder) {
    bool twoComponents = false;
    // An order shared only by events of one component is not reported.
    for (const auto& e : events) twoComponents = twoComponents || e.first != events.front().first;
    if (!twoComponents) continue;
    std::string line = std::to_string(order) + ":";
    // Example: order 2 with out1.update_outputs and weather.update_weather gives "2:
    // out1.update_outputs, weather.update_weather".
    for (std::size_t i = 0; i < events.size(); ++i) line += (i ? ", " : " ") + events[i].second;
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> sameOrderEventsText(const std::vector<std::string>& groups) {
  std::vector<std::string> lines;
  // No heading is produced for an empty list.
  if (groups.empty()) return lines;
  lines.push_back(
      "These events of the event sequence share an order, so which of them comes "
      "first in a step is not defined:");
  for (const std::string& g : groups) lines.push_back("  order " + g);
  lines.push_back("Use Simulation > Sequence to give each its own order.");
  return lines;
}

bool editComponentSequence(TModelRegistry& registry, TDXLComponent& comp) {
  TDXLModelComponent view(comp);
  return registry.EditEventOrdering(view, true);
}

bool sequenceComponent(TModelRegistry& registry, TDXLComponent& comp) {
  TCompProperty* events = comp.getInitByName("subscribed_events");
  // Without a "subscribed_events" init the dialog still runs, but nothing is read in or written
  // back.
  if (events) comp.initSubscribedEvents(*events);
  const bool done = editComponentSequence(registry, comp);
  // Written back only when the dialog was accepted.
  if (done && events) comp.rewriteSubEventInitArray(*events, false);
  return done;
}

namespace {

// A component's registry view whose parent is the view of the same list, so the dialog sees
// the tree.
class TListedComponent : public TDXLModelComponent {
 public:
  using TDXLModelComponent::TDXLModelComponent;
  // Null for a top-level component or one whose parent is not in the list.
  const TModelComponent* getParent() const override { return FParentView; }
  // Set after construction by editDocumentSequence; it points at another view owned by the same
  // vector.
  const TModelComponent* FParentView = nullptr;
};

}  // namespace

bool editDocumentSequence(TModelRegistry& registry, const TCWSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  // views owns the wrappers for the dialog's duration; list holds the same objects in the same
  // order as raw pointers.
  std::vector<std::unique_ptr<TListedComponent>> views;
  std::vector<TModelComponent*> list;
  for (TDXLComponent* c : all) {
    views.push_back(std::make_unique<TListedComponent>(*c));
    list.push_back(views.back().get());
  }
  // Each view gets the view of its component's parent, found by comparing against every component.
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = 0; j < all.size(); ++j)
      if (all[i]->parent() == all[j]) views[i]->FParentView = views[j].get();
  return registry.EditEventOrdering(list);
}

bool sequenceDocument(TModelRegistry& registry, TCWSimulation& doc) {
  // The document's subscribed events are brought up to date before the dialog reads them.
  doc.initSubscribedEvents();
  // Nothing is written back when the dialog is cancelled.
  if (!editDocumentSequence(registry, doc)) return false;
  TArrDXLComp all;
  doc.getAllComps(all);
  for (TDXLComponent* c : all)
    if (TCompProperty* events = c->getInitByName("subscribed_events"))
      c->rewriteSubEventInitArray(*events, false);
  return true;
}

}  // namespace vdn
