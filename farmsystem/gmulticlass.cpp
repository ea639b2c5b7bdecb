/*
 * Keeps the enterprise classes an object is valid for in its 1-based "valid_classes" string array
 * and answers class questions from it. Each test turns the enterprise into its text and compares
 * ignoring case, so adding, removing and testing all share validForClass's matching. Objects whose
 * record has no such array report zero classes and refuse every change.
 */
#include "farmsystem/gmulticlass.h"

#include "core/stdstrng.h"

#include <cctype>

namespace vdn {

namespace {}  // namespace

TGMultiClass::TGMultiClass() = default;

int TGMultiClass::GetValidClasses() const {
  const TTypedValue* list = field("valid_classes");
  return list && list->isArray() ? list->memberCount() : 0;
}

bool TGMultiClass::SetValidClasses(int n) {
  TTypedValue* list = field("valid_classes");
  if (!list || !list->isArray() || n < 0) return false;
  list->setElementCount(n);
  return true;
}

std::string TGMultiClass::getValidClassStr(int index) const {
  const TTypedValue* list = field("valid_classes");
  if (!list || !list->isArray() || index < 1 || index > list->memberCount()) return {};
  return getStrValue(list->getMember(index));
}

void TGMultiClass::setValidClassStr(int index, std::string_view text) {
  TTypedValue* list = field("valid_classes");
  if (!list || !list->isArray() || index < 1 || index > list->memberCount()) return;
  setStrValue(list->getMember(index), text);
}

std::string TGMultiClass::GetEntClassStr() const {
  std::string s;
  for (int i = 1; i <= GetValidClasses(); ++i) {
    if (i > 1) s += ", ";
    s += getValidClassStr(i);
  }
  return s;
}

void TGMultiClass::SetEntClassStr(std::string_view text) {
  // The text is converted to an enterprise only to test for duplicates; the text itself is stored
  // as given.
  if (validForClass(enterpriseFromText(text))) return;
  int n = GetValidClasses();
  if (SetValidClasses(n + 1)) setValidClassStr(n + 1, text);
}

bool TGMultiClass::validForClass(TEnterprise entType) const {
  const std::string wanted = enterpriseToText(entType);
  for (int i = 1; i <= GetValidClasses(); ++i) {
    if (sameTextIgnoringCase(getValidClassStr(i), wanted)) return true;
  }
  return false;
}

// false when the class is already listed or the list cannot grow; otherwise the class is appended
// at the end.
bool TGMultiClass::addClass(TEnterprise entType) {
  if (validForClass(entType)) return false;
  int n = GetValidClasses();
  if (!SetValidClasses(n + 1)) return false;
  setValidClassStr(n + 1, enterpriseToText(entType));
  return true;
}

bool TGMultiClass::removeClass(TEnterprise entType) {
  TTypedValue* list = field("valid_classes");
  if (!list || !list->isArray()) return false;
  const std::string wanted = enterpriseToText(entType);
  // Searches from the end, so only the last matching entry is removed.
  for (int i = list->memberCount(); i >= 1; --i) {
    if (sameTextIgnoringCase(getStrValue(list->getMember(i)), wanted)) {
      list->deleteElement(i);
      return true;
    }
  }
  return false;
}

// One cattle class is enough to count as cattle, and a mixed list can be sheep and cattle at once.
bool TGMultiClass::IsCattle() const { return validForClass(entSteer) || validForClass(entBeefCow); }

bool TGMultiClass::IsFemale() const {
  return validForClass(entEwe) || validForClass(entEweWether) || validForClass(entBeefCow);
}

bool TGMultiClass::IsSheep() const {
  return validForClass(entEwe) || validForClass(entWether) || validForClass(entEweWether) ||
         validForClass(entLamb);
}

std::string TGMultiClass::descriptionBrief() const {
  // The class texts follow " - for ", separated by ", "; with no classes the text ends in " - for
  // ".
  std::string s = TSownfieldObject::descriptionBrief() + " - for ";
  for (int i = 1; i <= GetValidClasses(); ++i) {
    if (i > 1) s += ", ";
    s += getValidClassStr(i);
  }
  return s;
}

std::string TGMultiClass::descriptionByEnt(TEnterprise /*entType*/) const {
  return descriptionBrief();
}

// The one-argument form includes every enterprise.
std::string TGMultiClass::asHTML(bool bRecurse) const {
  return asHTML(bRecurse, EnterpriseSet::all());
}

}  // namespace vdn
