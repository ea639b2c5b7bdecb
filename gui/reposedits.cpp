/*
 * Implements the repository pane's edit helpers as free functions over a repository and its items.
 * It builds clipboard text, chooses a paste format, inserts element texts as items, and reads what
 * simulation windows drop. Each parser exception is turned into false or an empty result, and most
 * failures also leave a message in `error`. A failed insert deletes the items it had already
 * added.
 */
#include "gui/reposedits.h"

#include "core/compparser.h"
#include "farmsystem/greport.h"
#include "gui/cwclip.h"
#include "gui/cwrepos.h"
#include "gui/cwsim.h"
#include "gui/repositem.h"

#include <exception>
#include <vector>

namespace vdn {

TReposClipText reposItemClipText(const TCWRepository& repository, const TReposItem& item) {
  TReposClipText clip;
  clip.text = repository.itemToSDML(&item, -1);
  clip.format = reposMimeOfType(item.ItemType());
  // Only reports are kept off plain text.
  clip.plainText = item.ItemType() != "report";
  return clip;
}

TReposPasteFormat reposPasteFormat(const TReposClipboardKinds& clip) {
  // The checks run in priority order, so a clipboard holding both a component and a folder pastes
  // the component; with none of the four kinds present, both fields stay null.
  if (clip.component) return {kMimeCwComp, "component"};
  if (clip.folder) return {kMimeCwReposFolder, "folder"};
  if (clip.report) return {kMimeCwReposReport, "report"};
  if (clip.code) return {kMimeCwCode, "code"};
  return {};
}

TReposItem* reposInsertItem(TCWRepository& repository, const std::string& text,
                            const std::string& itemType, TReposItem* parent,
                            std::string& error) {
  error.clear();
  if (text.empty()) return nullptr;
  // A component can only be inserted under a parent.
  if (itemType == "component" && !parent) return nullptr;
  // New items are those appended at index `before` or later, e.g. 10 items before and 3 added
  // before a throw means indices 10 to 12 are checked.
  const std::size_t before = repository.getAllItems().size();
  try {
    return repository.createItem(text, itemType, parent);
  } catch (const std::exception& e) {
    // The items are collected first and deleted afterwards, so the deletions cannot shift the list
    // while it is being scanned; only items whose parent is `parent` are deleted.
    std::vector<TReposItem*> made;
    const auto& all = repository.getAllItems();
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i]->getParent() == parent) made.push_back(all[i].get());
    for (TReposItem* m : made) repository.delItem(m);
    error = "Cannot insert the " + itemType + ": " + e.what();
    return nullptr;
  }
}

std::string simulationComponentText(TCWSimulation& simulation, TDXLComponent* component) {
  if (!component) return {};
  // The subscribed events are brought up to date before the component is written out.
  simulation.initSubscribedEvents();
  return simulation.componentToSDML(component, -1, false, true);
}

bool reposDroppedComponentClass(const std::string& text, std::string& compClass) {
  try {
    // The text is parsed without a parent only to read its class; any exception means it is no
    // component.
    TCompItem comp(text, nullptr);
    compClass = comp.CompClass();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool reposIsReportPlan(const std::string& planXML) {
  try {
    TGReport plan;
    // A trial load, and any exception means the text is not a plan.
    plan.loadFromXML(planXML);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string reposDroppedReportText(const std::string& planXML, std::string& error) {
  error.clear();
  try {
    TGReport plan;
    plan.loadFromXML(planXML);
    // The plan is saved again and wrapped under its own name.
    return reposReportText(plan.Name(), plan.saveToXML(false));
  } catch (const std::exception& e) {
    error = std::string("Cannot insert the report: ") + e.what();
    return {};
  }
}

bool reposTakeDroppedValues(TCompItem& comp, const std::string& text, std::string& error) {
  error.clear();
  try {
    TCompParser parsed(text, "component");
    // Only the init section is read into the existing item, so the item stays where it is in the
    // tree.
    comp.initFromInitSection(parsed);
    return true;
  } catch (const std::exception& e) {
    error = std::string("Cannot take the values of the component: ") + e.what();
    return false;
  }
}

TReposNodeKind reposDraggedItemKind(const std::string& itemType, bool holdsItsFormat) {
  return holdsItsFormat ? reposKindOfType(itemType) : TReposNodeKind::None;
}

bool reposDropOverwrites(const TCompItem* target, const std::string& compClass) {
  // A null target (no component) never overwrites.
  return target && target->CompClass() == compClass;
}

bool reposDropRemovesOriginal(bool inserted, bool sameTree, bool sourceWritable) {
  return inserted && sameTree && sourceWritable;
}

}  // namespace vdn
