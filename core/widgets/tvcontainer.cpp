/*
 * Fills a QTreeWidget with the component tree of a simulation, one item per component below an
 * item for the simulation itself. buildTreeView clears the widget, adds that top item and hands
 * off to addChildModelsToTree. That method asks the simulation for a component's children and
 * calls addModelToTree for each one, which adds the item, lets the virtual addComponentItems add
 * the component's own rows, and then recurses. The variables subclass adds typed-value rows, the
 * events subclass adds event rows and re-sorts them after the build, and the factors subclass gets
 * children from its FChildFactors callback instead. Each item keeps its component pointer and
 * image index in two user data roles.
 */
#include "core/widgets/tvcontainer.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/typeval.h"
#include "core/widgets/typeicons.h"
#include "core/widgets/vtcontainer.h"

#include <QMessageBox>
#include <QTreeWidget>

#include <algorithm>

namespace vdn {

namespace {

// Item data role that holds the component pointer, stored as a quintptr; the item does not own the
// component.
constexpr int kComponentRole = Qt::UserRole + 1;
// Item data role that holds the image index; itemImage reads it back, so the icon is not the only
// record of the item's kind.
constexpr int kImageRole = Qt::UserRole + 2;

// Returns 0 both for a key that is missing from iconList and for a value that is not an integer,
// so such components get icon 0 plus the offset.
int iconNumber(const TModelImageMap& iconList, const std::string& key) {
  auto it = iconList.find(key);
  if (it == iconList.end()) return 0;
  bool ok = false;
  int n = QString::fromStdString(it->second).toInt(&ok);
  return ok ? n : 0;
}

bool isClockOrSequencer(const TDXLComponent* c) {
  return isTimeServerComp(c) || isSequencerComp(c);
}

bool isEventItem(const QTreeWidgetItem* item) {
  int image = itemImage(item);
  return image == tiEVENT || image == tiSEQEVENT;
}

// Events first; plain events before sequenced ones; by name within a kind. Anything else keeps
// its place after them.
bool eventBefore(const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
  bool ea = isEventItem(a), eb = isEventItem(b);
  // An event sorts before anything that is not an event.
  if (ea != eb) return ea;
  // Two non-events compare equal, so std::stable_sort keeps their order as built.
  if (!ea) return false;
  int ia = itemImage(a), ib = itemImage(b);
  if (ia != ib) return ia == tiEVENT;
  return a->text(0).toStdString() < b->text(0).toStdString();
}

void sortBelow(QTreeWidgetItem* item) {
  // The children are taken out, sorted and put back, then each child's subtree is sorted the same
  // way, so the whole tree ends up ordered.
  QList<QTreeWidgetItem*> kids = item->takeChildren();
  std::stable_sort(kids.begin(), kids.end(), eventBefore);
  item->addChildren(kids);
  for (QTreeWidgetItem* k : kids) sortBelow(k);
}

}  // namespace

TDXLComponent* itemComponent(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  // A null item, or an item that never got a component (the simulation item, value rows, event
  // rows), gives null because the stored value is then 0.
  return reinterpret_cast<TDXLComponent*>(item->data(0, kComponentRole).value<quintptr>());
}

int itemImage(const QTreeWidgetItem* item) {
  if (!item) return -1;
  QVariant v = item->data(0, kImageRole);
  // Returns -1 for a null item or an item whose image was never set.
  return v.isValid() ? v.toInt() : -1;
}

TTVCompCont::TTVCompCont(QTreeWidget& tree) : FTree(tree) {}
TTVCompCont::~TTVCompCont() = default;

void TTVCompCont::setImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
  // An index outside the list set by setImages gives an empty icon, but the index is still stored.
  item->setIcon(0, image >= 0 && image < FImages.size() ? FImages[image] : QIcon());
}

QTreeWidgetItem* TTVCompCont::addItem(QTreeWidgetItem* parent, const QString& text, int image) {
  // A null parent makes the item top-level in the widget.
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&FTree);
  item->setText(0, text);
  setImage(item, image);
  return item;
}

bool TTVCompCont::buildTreeView(const TDXLSimulation& simulation, const TModelImageMap& iconList,
                                int iconOffset) {
  // Stored so that addModelToTree, which does not receive the offset, can add it to every
  // component icon.
  FCompIconOffset = iconOffset;
  FTree.clear();
  QTreeWidgetItem* top = addItem(nullptr, QString::fromStdString(simulation.Name()),
                                 iconNumber(iconList, "system") + iconOffset);
  bool ok = true;
  // Updates are turned off while the items are added; they are turned back on after the catch, so
  // this also happens when a std::exception ends the build.
  FTree.setUpdatesEnabled(false);
  try {
    addChildModelsToTree(simulation, top, iconList, nullptr);
  } catch (const std::exception& e) {
    // The items added before the failure stay in the widget, so the caller gets false and a
    // partial tree.
    ok = false;
    if (FErrorBox)
      FErrorBox(QString::fromStdString(e.what()));
    else
      QMessageBox::critical(&FTree, QStringLiteral("Error"), QString::fromStdString(e.what()));
  }
  FTree.setUpdatesEnabled(true);
  top->setExpanded(true);
  return ok;
}

void TTVCompCont::addChildModelsToTree(const TDXLSimulation& simulation,
                                       QTreeWidgetItem* parentNode, const TModelImageMap& iconList,
                                       TDXLComponent* parentComponent) {
  std::vector<TDXLComponent*> children;
  simulation.getChildComponents(parentComponent, children);
  // Clocks and sequencers are left out only when they have properties; those without properties
  // are still shown.
  for (TDXLComponent* c : children)
    if (!(isClockOrSequencer(c) && c->getPropertyCount() > 0))
      addModelToTree(simulation, c, iconList, parentNode);
}

QTreeWidgetItem* TTVCompCont::addModelToTree(const TDXLSimulation& simulation,
                                             TDXLComponent* component,
                                             const TModelImageMap& iconList,
                                             QTreeWidgetItem* parentNode) {
  // addModelToTree repeats the clock and sequencer check, so a direct call follows the same rule
  // as the loop in addChildModelsToTree.
  if (!component || (isClockOrSequencer(component) && component->getPropertyCount() > 0))
    return nullptr;
  QTreeWidgetItem* node = addItem(parentNode, QString::fromStdString(component->Name()),
                                  iconNumber(iconList, component->Key()) + FCompIconOffset);
  node->setData(0, kComponentRole, QVariant::fromValue(reinterpret_cast<quintptr>(component)));
  // The child components come in any case, also when the component's own items fail.
  try {
    addComponentItems(simulation, component, node);
  } catch (...) {
    // After the children are added, the exception still ends the build. Because the ancestors' own
    // child loops are outside their try, any components after this one at each level above are not
    // added.
    addChildModelsToTree(simulation, node, iconList, component);
    throw;
  }
  addChildModelsToTree(simulation, node, iconList, component);
  return node;
}

// The base tree shows components only; subclasses override this to add rows under each component
// item.
void TTVCompCont::addComponentItems(const TDXLSimulation&, TDXLComponent*, QTreeWidgetItem*) {}

// -- variables ------------------------------------------------------------------------------------

void TTVCompVarsCont::addValueNode(QTreeWidgetItem* parent, const TTypedValue* value,
                                   const QString& name) {
  QTreeWidgetItem* item = addItem(parent, name, itemImage(parent));
  // The type icon replaces the parent's image that the item got from addItem.
  setImage(item, typeIconIndex(*value));
  if (value->isScalar()) return;
  // An empty array still gets one "[]" child: the element template's own tree if there is one,
  // otherwise a plain item.
  if (value->isArray() && value->memberCount() == 0) {
    if (const TTypedValue* tmpl = value->elementTemplate())
      addValueNode(item, tmpl, QStringLiteral("[]"));
    else
      addItem(item, QStringLiteral("[]"), itemImage(item));
    return;
  }
  // Members are numbered from 1. Array members are named by position, e.g. "[3]" for the third,
  // and record members by their own names.
  for (int i = 1; i <= value->memberCount(); ++i) {
    const TTypedValue* m = value->getMember(i);
    if (!m) continue;
    addValueNode(
        item, m,
        value->isArray() ? QStringLiteral("[%1]").arg(i) : QString::fromStdString(m->name()));
  }
}

void TTVCompVarsCont::addComponentItems(const TDXLSimulation&, TDXLComponent* component,
                                        QTreeWidgetItem* node) {
  // Only one flag counts: the write flag when writeable properties are shown, otherwise the read
  // flag.
  auto wanted = [this](bool read, bool write) { return FShowWriteableProp ? write : read; };
  // Properties are numbered from 1, and the loop stops at the first null.
  for (int i = 1; TCompProperty* p = component->getProperty(i); ++i)
    if (wanted(p->bRead, p->bWrite)) addValueNode(node, p, QString::fromStdString(p->name()));
  if (isManagerComp(component) && FManagerReader) {
    TValueList globals = FManagerReader(*component);
    for (const auto& v : globals) {
      auto* p = dynamic_cast<const TCompProperty*>(v.get());
      // A manager value that is not a TCompProperty counts as both readable and writeable, so it
      // is shown in either mode.
      bool read = p ? p->bRead : true, write = p ? p->bWrite : true;
      if (wanted(read, write)) addValueNode(node, v.get(), QString::fromStdString(v->name()));
    }
  }
}

// -- events ---------------------------------------------------------------------------------------

void TTVCompEventCont::addComponentItems(const TDXLSimulation&, TDXLComponent* component,
                                         QTreeWidgetItem* node) {
  const char* kind = FShowPubEvents ? "published" : "subscribed";
  for (int i = 1; TCompEvent* e = component->getEvent(i); ++i) {
    // Only events whose kind matches the chosen text are shown; the rest of the component's events
    // are skipped.
    if (e->sKind != kind) continue;
    // The icon marks whether the event carries a sequence, and eventBefore sorts on that icon.
    addItem(node, QString::fromStdString(e->name()), e->bIncSequence ? tiSEQEVENT : tiEVENT);
  }
}

bool TTVCompEventCont::buildTreeView(const TDXLSimulation& simulation,
                                     const TModelImageMap& iconList, int iconOffset) {
  bool ok = TTVCompCont::buildTreeView(simulation, iconList, iconOffset);
  // Top-level item 0 is the simulation item that the base build created; sorting starts below it.
  if (QTreeWidgetItem* top = FTree.topLevelItem(0)) sortBelow(top);
  if (QTreeWidgetItem* top = FTree.topLevelItem(0)) top->setExpanded(true);
  return ok;
}

// -- factors --------------------------------------------------------------------------------------

QTreeWidgetItem* TTVCompFactorsCont::addFactorNode(const TDXLSimulation& simulation,
                                                   TDXLComponent* baseComponent,
                                                   const TModelImageMap& iconList,
                                                   QTreeWidgetItem* parentNode,
                                                   TDXLComponent* factorValue) {
  if (!factorValue) return nullptr;
  // Without a base component the image is 0. No icon offset is added here, unlike in
  // addModelToTree.
  int image = baseComponent ? iconNumber(iconList, baseComponent->Key()) : 0;
  QTreeWidgetItem* node = addItem(parentNode, QString::fromStdString(factorValue->Name()), image);
  node->setData(0, kComponentRole, QVariant::fromValue(reinterpret_cast<quintptr>(factorValue)));
  // This virtual call reaches the override below, so the children come from FChildFactors.
  addChildModelsToTree(simulation, node, iconList, factorValue);
  return node;
}

void TTVCompFactorsCont::addChildModelsToTree(const TDXLSimulation& simulation,
                                              QTreeWidgetItem* parentNode,
                                              const TModelImageMap& iconList,
                                              TDXLComponent* parentComponent) {
  // Without a FChildFactors callback nothing is added below any node.
  if (!FChildFactors) return;
  // Here every clock and sequencer is skipped, with or without properties. Each remaining value
  // goes through the base addModelToTree, which calls this override again for its own children.
  for (TDXLComponent* c : FChildFactors(parentComponent))
    if (!isClockOrSequencer(c)) addModelToTree(simulation, c, iconList, parentNode);
}

}  // namespace vdn
