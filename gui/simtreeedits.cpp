#include "gui/simtreeedits.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/simmodel.h"
#include "gui/simoutputsrules.h"

#include <algorithm>
#include <memory>

namespace vdn {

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
  doc.getChildComponents(comp ? comp->parent() : nullptr, siblings);
  const auto at = std::find(siblings.begin(), siblings.end(), comp);
  return at != siblings.end() && at + 1 != siblings.end() ? *(at + 1) : nullptr;
}

void moveComponentInto(TCWSimulation& doc, TDXLComponent* moved, TDXLComponent* target) {
  const std::string oldFQN = doc.getFQNofComp(moved);
  std::vector<TDXLComponent*> children;
  doc.getChildComponents(target, children);
  std::erase(children, moved);
  moved->setParent(target);
  doc.placeCompBefore(moved, children.empty() ? nullptr : children.front());
  moved->setName(uniqueSiblingName(childNamesOf(doc, target, moved), moved->Name()));
  const std::string newFQN = doc.getFQNofComp(moved);
  if (!sameTextIgnoringCase(oldFQN, newFQN)) {
    doc.updateFactorSubst(oldFQN, newFQN);
    doc.renameOutputReferences(oldFQN, newFQN);
  }
}

bool renameComponent(TCWSimulation& doc, TDXLComponent* comp, const std::string& name) {
  const std::string oldFQN = doc.getFQNofComp(comp);
  comp->setName(name);
  const std::string newFQN = doc.getFQNofComp(comp);
  doc.updateFactorSubst(oldFQN, newFQN);
  doc.renameOutputReferences(oldFQN, newFQN);
  TArrDXLComp all;
  doc.getAllComps(all);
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
  const int to = siblingMoveIndex(index, count, down);
  if (to == index) return false;
  // Down: before the sibling after the next one, or to the end.
  TDXLComponent* before =
      down ? (to + 1 < count ? siblings[static_cast<std::size_t>(to + 1)] : nullptr)
           : siblings[static_cast<std::size_t>(to)];
  return doc.placeCompBefore(comp, before);
}

namespace {

void placeNewOutput(TCWSimulation& doc, TDXLComponent* comp, const TNewOutputPlace& place) {
  if (!comp || !isOutputComponent(comp)) return;
  initOutputComponent(*comp, place.docFile, doc.Name(), place.workingFolder);
}

}  // namespace

TDXLComponent* addComponentText(TCWSimulation& doc, TModelRegistry& registry,
                                const std::string& text, TDXLComponent* parent,
                                const TNewOutputPlace& place) {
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
  if (!events || events->memberCount() == 0) {
    TDXLModelComponent view(*comp);
    registry.applyDefaultSequence(
        lookupModel(registry.getAllModels(), comp->Executable(), comp->ContextFile()), view);
  }
  if (sameTextIgnoringCase(comp->CompClass(), "output")) placeNewOutput(doc, comp, place);
  return comp;
}

TDXLComponent* addPaletteModel(TCWSimulation& doc, TModelRegistry& registry,
                               const std::string& palette, const std::string& name,
                               TDXLComponent* parent, const TNewOutputPlace& place) {
  const TModelInfo* info = nullptr;
  for (const auto& m : registry.getAllModels(palette, false))
    if (m->Name == name) info = m.get();
  TDXLComponent* comp = info ? doc.createComponent(info->Path, parent, info->Context, "") : nullptr;
  if (comp && comp->getComponentDescription().empty()) {
    doc.delComp(comp);
    comp = nullptr;
  }
  if (!comp) return nullptr;
  comp->setName(name);
  TDXLModelComponent view(*comp);
  registry.applyDefaultSequence(info, view);
  comp->setName(uniqueSiblingName(childNamesOf(doc, parent, comp), paletteNodeName(name)));
  placeNewOutput(doc, comp, place);
  return comp;
}

bool editComponentSequence(TModelRegistry& registry, TDXLComponent& comp) {
  TDXLModelComponent view(comp);
  return registry.EditEventOrdering(view, true);
}

bool sequenceComponent(TModelRegistry& registry, TDXLComponent& comp) {
  TCompProperty* events = comp.getInitByName("subscribed_events");
  if (events) comp.initSubscribedEvents(*events);
  const bool done = editComponentSequence(registry, comp);
  if (done && events) comp.rewriteSubEventInitArray(*events, false);
  return done;
}

namespace {

// A component's registry view whose parent is the view of the same list, so the dialog sees
// the tree.
class TListedComponent : public TDXLModelComponent {
 public:
  using TDXLModelComponent::TDXLModelComponent;
  const TModelComponent* getParent() const override { return FParentView; }
  const TModelComponent* FParentView = nullptr;
};

}  // namespace

bool editDocumentSequence(TModelRegistry& registry, const TCWSimulation& doc) {
  TArrDXLComp all;
  doc.getAllComps(all);
  std::vector<std::unique_ptr<TListedComponent>> views;
  std::vector<TModelComponent*> list;
  for (TDXLComponent* c : all) {
    views.push_back(std::make_unique<TListedComponent>(*c));
    list.push_back(views.back().get());
  }
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = 0; j < all.size(); ++j)
      if (all[i]->parent() == all[j]) views[i]->FParentView = views[j].get();
  return registry.EditEventOrdering(list);
}

bool sequenceDocument(TModelRegistry& registry, TCWSimulation& doc) {
  doc.initSubscribedEvents();
  if (!editDocumentSequence(registry, doc)) return false;
  TArrDXLComp all;
  doc.getAllComps(all);
  for (TDXLComponent* c : all)
    if (TCompProperty* events = c->getInitByName("subscribed_events"))
      c->rewriteSubEventInitArray(*events, false);
  return true;
}

}  // namespace vdn
