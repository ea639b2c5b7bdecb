/*
 * Keeps an object's single enterprise class in its "class" field and serves it as the sole entry
 * of the multi-class list. A class change can be pushed down the tree: each class-bound descendant
 * is reassigned in turn, and each multi-class child gets addClass. New class-bound children take
 * the parent's class.
 */
#include "farmsystem/gobjectclass.h"

namespace vdn {

TGObjectClass::TGObjectClass() = default;

std::string TGObjectClass::GetEntClassStr() const { return getStrValue(field("class")); }

void TGObjectClass::SetEntClassStr(std::string_view text) { setStrValue(field("class"), text); }

std::string TGObjectClass::getValidClassStr(int /*index*/) const { return GetEntClassStr(); }

void TGObjectClass::setValidClassStr(int /*index*/, std::string_view text) { SetEntClassStr(text); }

bool TGObjectClass::SetValidClasses(int /*n*/) { return false; }

void TGObjectClass::assignEntClass(TEnterprise entType, bool resetDefaults) {
  // Read before writing, so defaults reset only when the class really changes and the caller asks
  // for it.
  TEnterprise before = EntClass();
  SetEntClassStr(enterpriseToText(entType));
  if (entType != before && resetDefaults) setToDefault();
}

void TGObjectClass::assignEntClassToTree(TEnterprise entType, bool resetDefaults) {
  assignEntClass(entType, resetDefaults);
  for (int i = 0; i < childCount(); ++i) {
    TSownfieldObject* child = getChildComponent(i);
    if (auto* bound = dynamic_cast<TGObjectClass*>(child)) {
      bound->assignEntClassToTree(entType, resetDefaults);
    }
    // A class-bound child is itself a TGMultiClass, so it also gets addClass once its subtree is
    // reassigned.
    if (auto* multi = dynamic_cast<TGMultiClass*>(child)) multi->addClass(entType);
  }
}

bool TGObjectClass::IsGrazed() const {
  TEnterprise e = EntClass();
  return e >= entWether && e <= entLamb;
}

TSownfieldObject* TGObjectClass::createChildObj(int iItemType, bool aFolder, std::string_view name,
                                                bool createEmpty) {
  TSownfieldObject* made = TSownfieldObject::createChildObj(iItemType, aFolder, name, createEmpty);
  // A null result passes through unchanged; setEntClass resets the child's defaults when its class
  // differs from this object's.
  if (auto* bound = dynamic_cast<TGObjectClass*>(made)) bound->setEntClass(EntClass());
  return made;
}

}  // namespace vdn
