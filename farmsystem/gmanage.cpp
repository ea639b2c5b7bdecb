/*
 * Builds and checks a management policy's rule children and reduces them to a single record of
 * dates. shouldContain chooses the rule kinds wanted from the policy's classes, whether it is
 * grazed, and how many paddocks the parent farm system has. checkStructure first upgrades pre-0.02
 * policies by adding or removing a hay-cutting rule, then hands over to the base check. asHTML
 * lists the rules in a fixed order. GetDateInfo fills a TDateInfo from the rules and substitutes
 * temporary default rules where the class needs one that is absent.
 */
#include "farmsystem/gmanage.h"

#include "core/stddate.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/ggrazing.h"
#include "farmsystem/ghaycut.h"
#include "farmsystem/gmaintfeed.h"
#include "farmsystem/gpasturemanage.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gshearing.h"
#include "farmsystem/gstockrate.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";
// The start given to periods whose rule is absent.
constexpr TPackedDate FIRST_OF_JANUARY = 1 + 1 * 256;

std::string row(const std::string& label, const std::string& value) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + value + "</td>\r</tr>";
}

// A row spanning both columns, for rules that render a whole table of their own.
std::string fullRow(const std::string& html) {
  return "<tr>\r<td colspan=\"2\">" + html + "</td>\r</tr>";
}

// Looks at direct children only and casts to the expected rule class; nullptr if absent or of
// another class.
template <class T>
const T* directChild(const TSownfieldObject& owner, int itemType) {
  return dynamic_cast<const T*>(owner.findFirstObjectOfType(itemType, false));
}

// nullptr unless a parent exists and reports the farm-system item type.
const TGFarmSystem* farmSystemParent(const TSownfieldObject& obj) {
  TSownfieldObject* p = obj.Parent();
  return p && p->ItemType() == ikFarmSystem ? dynamic_cast<const TGFarmSystem*>(p) : nullptr;
}

}  // namespace

TGManage::TGManage() {
  FItemCode = ikManagementPolicy;
  // 0.02 is the version below which checkStructure runs upgradeHayCutting on stored policies.
  FVersion = 0.02;
  initAttributes(std::string("<type name=\"management policy\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"class\" kind=\"string\"/></type>");
}

// In ItemTypeNames numbering, 14 to 20 are the replacement, reproduction, maintenance feeding,
// grazing, stocking rate, production feeding and hay cutting rules; 27 is shearing and 29 is
// pasture.
bool TGManage::canContain(int t) const { return (t >= 14 && t <= 20) || t == 27 || t == 29; }

// An empty policy asks for nothing.
TypeSet TGManage::shouldContain() const {
  TypeSet s;
  if (Empty) return s;
  const bool grazed = IsGrazed();
  // Hay cutting, plus grazing when grazed, is wanted only when a parent farm system has more than
  // one paddock.
  if (const TGFarmSystem* farm = farmSystemParent(*this); farm && farm->paddockCount() > 1) {
    s.set(ikHayCuttingRule);
    if (grazed) s.set(ikGrazingRule);
  }
  if (grazed) {
    // Replacement, maintenance feeding, stocking rate, production feeding and pasture rules.
    for (int t : {14, 16, 18, 19, 29}) s.set(static_cast<std::size_t>(t));
    if (IsSheep()) s.set(ikShearingRule);
    if (IsFemale()) s.set(ikReproductionRule);
  } else {
    // An ungrazed policy wants only hay cutting and pasture rules.
    s.set(ikHayCuttingRule).set(ikPastureRule);
  }
  return s;
}

// Nine rule kinds can be made. Any other code, folder codes included, throws.
std::unique_ptr<TSownfieldObject> TGManage::createNewObj(int iItemCode) {
  switch (iItemCode) {
    case ikReplacementRule:
      return std::make_unique<TGReplacement>();
    case ikReproductionRule:
      return std::make_unique<TGReproduction>();
    case ikMaintFeedingRule:
      return std::make_unique<TGMaintFeeding>();
    case ikGrazingRule:
      return std::make_unique<TGGrazing>();
    case ikStockingRateRule:
      return std::make_unique<TGStockRate>();
    case ikProdFeedingRule:
      return std::make_unique<TGProdFeed>();
    case ikHayCuttingRule:
      return std::make_unique<TGHayCutting>();
    case ikShearingRule:
      return std::make_unique<TGShearing>();
    case ikPastureRule:
      return std::make_unique<TGPastureManage>();
    default:
      throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                            " in createNewItem()");
  }
}

// Brings the hay-cutting rule in line with shouldContain. It adds one when the farm system has
// several paddocks or the policy is ungrazed, and otherwise removes one from a grazed policy.
void TGManage::upgradeHayCutting() {
  const TGFarmSystem* farm = farmSystemParent(*this);
  TSownfieldObject* hay = findFirstObjectOfType(ikHayCuttingRule, false);
  if (farm && (farm->paddockCount() > 1 || !IsGrazed())) {
    if (hay) return;
    // The insertion point is the index of the last pasture rule, so the new rule goes in front of
    // it. Without a pasture rule it goes in front of the last child, or at 0 with no children. For
    // example, [A, pasture, B, C] gives 1, and [A, B] also gives 1.
    int at = childCount() - 1;
    for (int i = 0; i < childCount(); ++i)
      if (getChildComponent(i)->ItemType() == ikPastureRule) at = i;
    TSownfieldObject* made = createChildObj(ikHayCuttingRule, false, itemTypeName(ikHayCuttingRule),
                                            false, std::max(at, 0));
    // Whatever the defaults hold, the added rule ends with trigger "none" and start and finish
    // days 0.
    if (auto* rule = dynamic_cast<TGHayCutting*>(made)) {
      // A check never raises: without the configuration's defaults the rule keeps its
      // constructor's values, which the trigger "none" leaves unused anyway.
      try {
        rule->setToDefault();
      } catch (const std::exception&) {
      }
      rule->setTrigger("none");
      rule->setStartDay(0);
      rule->setFinishDay(0);
    }
  } else if (IsGrazed() && hay) {
    // Also reached when there is no farm-system parent and the policy is grazed.
    deleteChild(hay);
  }
}

int TGManage::checkStructure(bool doFix, std::string& sMessage) {
  // The upgrade runs before the base check, so that check sees the added or removed hay rule. A
  // policy without a parent is not upgraded.
  if (Parent() && isOlderVersion(0.02)) upgradeHayCutting();
  return TGObjectClass::checkStructure(doFix, sMessage);
}

std::string TGManage::description() const {
  if (Empty) return {};
  std::string s = "Management: " + Name() + CRLF + "Class: " + GetEntClassStr();
  // A one-character description is left out, as in the other descriptions.
  if (Descr().size() > 1) s += std::string(CRLF) + "Description: " + Descr();
  return s;
}

// Renders the rules in a fixed order whatever their order among the children: stocking rate,
// shearing, replacement, reproduction, hay cutting, maintenance feeding, each production feeding
// rule, pasture, grazing. Lines are joined with CRLF, and the last has no line end.
std::string TGManage::asHTML(bool bRecurse, EnterpriseSet entType) const {
  const std::string typeName = itemTypeName(ItemType());
  if (Empty) return "<b>" + typeName + "</b> not initialised.";
  std::vector<std::string> lines;
  lines.push_back("<table class=\"" + typeName + "\">");
  std::string caption = "<caption><b>" + htmlEscape(typeName);
  if (!Name().empty() && Name() != typeName) caption += ": " + htmlEscape(Name());
  lines.push_back(caption + "</b></caption>");
  lines.push_back("<tbody>");
  if (Descr().size() > 1) lines.push_back(row("Description", htmlEscape(Descr())));
  if (bRecurse) {
    // Takes only the first direct child of each type, and only if it is a multi-class object.
    auto multi = [&](int t) {
      return dynamic_cast<const TGMultiClass*>(findFirstObjectOfType(t, false));
    };
    if (const TGMultiClass* r = multi(18))
      lines.push_back(row("Stocking rate", r->asHTML(true, entType)));
    if (const TGMultiClass* r = multi(27))
      lines.push_back(row("Shearing date", r->asHTML(true, entType)));
    if (const TGMultiClass* r = multi(14))
      lines.push_back(row("Replacement rule", r->asHTML(true, entType)));
    if (const TGMultiClass* r = multi(15)) lines.push_back(fullRow(r->asHTML(true, entType)));
    if (const TSownfieldObject* r = findFirstObjectOfType(ikHayCuttingRule, false))
      lines.push_back(fullRow(r->asHTML(true)));
    if (const TGMultiClass* r = multi(16)) lines.push_back(fullRow(r->asHTML(true, entType)));
    // Every production feeding rule gets a row, in child order.
    for (const auto& c : FCompList) {
      if (c->ItemType() != ikProdFeedingRule) continue;
      if (const auto* r = dynamic_cast<const TGMultiClass*>(c.get()))
        lines.push_back(fullRow(r->asHTML(true, entType)));
    }
    if (const TSownfieldObject* r = findFirstObjectOfType(ikPastureRule, false))
      lines.push_back(fullRow(r->asHTML(true)));
    if (const TGMultiClass* r = multi(17)) {
      // The grazing rule shows its rotations with the property's paddocks.
      if (auto* farm = const_cast<TGFarmSystem*>(farmSystemParent(*this)))
        farm->initGrazingWithPaddocks();
      lines.push_back(fullRow(r->asHTML(true, entType)));
    }
  }
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  std::string s;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) s += CRLF;
    s += lines[i];
  }
  return s;
}

void TGManage::GetDateInfo(TDateInfo& info) const {
  // Every field starts at zero, so anything no rule supplies stays 0.
  info = TDateInfo{};
  // The pasture and hay searches reach descendants, while the livestock rules below are looked up
  // among direct children only.
  if (const auto* pasture =
          dynamic_cast<const TGPastureManage*>(findFirstObjectOfType(ikPastureRule, true))) {
    if (pasture->ReSowCount() > 0) info.dtReSow = pasture->reSowDate(1);
    // Irrigation dates are taken only when the rule has irrigated paddocks; otherwise the start is
    // 0.
    if (pasture->Irrig_Paddocks() > 0)
      info.dtIrrig = {pasture->Irrig_StartDOY(), pasture->Irrig_EndDOY()};
    else
      info.dtIrrig.startDate = 0;
  }
  if (const auto* hay =
          dynamic_cast<const TGHayCutting*>(findFirstObjectOfType(ikHayCuttingRule, true)))
    info.dtHayCutting = {hay->StartDay(), hay->FinishDay()};

  const TGReplacement* replace = nullptr;
  const TGReproduction* repro = nullptr;
  const TGShearing* shearing = nullptr;
  const TGMaintFeeding* maint = nullptr;
  const TGGrazing* grazing = nullptr;
  std::vector<const TGProdFeed*> prodFeeds;
  if (IsGrazed()) {
    replace = directChild<TGReplacement>(*this, 14);
    repro = directChild<TGReproduction>(*this, 15);
    shearing = directChild<TGShearing>(*this, 27);
    maint = directChild<TGMaintFeeding>(*this, 16);
    grazing = directChild<TGGrazing>(*this, 17);
    for (const auto& c : FCompList)
      if (c->ItemType() == ikProdFeedingRule)
        if (const auto* p = dynamic_cast<const TGProdFeed*>(c.get())) prodFeeds.push_back(p);
  }
  const TEnterprise ent = EntClass();
  // Classes that are neither sheep nor cattle keep only the pasture and hay dates.
  if (!IsSheep() && !IsCattle()) return;

  // Missing rules stand in with the defaults of the policy's class.
  std::unique_ptr<TGReplacement> tempReplace;
  if (!replace) {
    tempReplace = std::make_unique<TGReplacement>();
    tempReplace->setEntClass(ent);
    replace = tempReplace.get();
  }
  // At most six groups fit the record, and each group's sale range is copied into rows 0 to 2.
  const int groups = std::min(replace->iReplaceGroups(), 6);
  for (int i = 1; i <= groups; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    info.dtReplacement[k] = replace->replaceDay(i);
    for (std::size_t r = 0; r < 3; ++r)
      info.dtSale[r][k] = {replace->sellFirstDay(i), replace->sellLastDay(i)};
  }
  if (ent == entEweWether) {
    const int first = replace->sellFirstDay(2), last = replace->sellLastDay(2);
    // The wether range comes from group 2. A sale-first day X with a sale-last day of 0 gives the
    // range X to X.
    info.dtSale[3][0] = {first, last == 0 ? first : last};
  }
  std::unique_ptr<TGReproduction> tempRepro;
  if (!repro && (ent == entEwe || ent == entEweWether || ent == entBeefCow)) {
    tempRepro = std::make_unique<TGReproduction>();
    tempRepro->setEntClass(ent);
    repro = tempRepro.get();
  }
  if (repro) {
    info.dtMating = repro->MateDay();
    info.dtWeaning = repro->WeanDay();
    // These overwrite column 0 of rows 1 and 2, which were first set from replacement group 1
    // above.
    info.dtSale[1][0] = {repro->saleFirstDay(1), repro->saleLastDay(1)};
    info.dtSale[2][0] = {repro->saleFirstDay(2), repro->saleLastDay(2)};
  }

  if (IsSheep()) {
    // Births are mating plus 149 days for sheep and plus 284 days for cattle.
    info.dtBirth[1] = shiftDate(info.dtMating, 149, 0, 0);
    std::unique_ptr<TGShearing> tempShearing;
    if (!shearing) {
      tempShearing = std::make_unique<TGShearing>();
      tempShearing->setEntClass(ent);
      shearing = tempShearing.get();
    }
    // Lambs use the weaner shearing date for the main flock.
    info.dtShearing[0] = ent == entLamb ? shearing->WeanerShearing() : shearing->ShearingDate();
    info.dtShearing[1] = shearing->WeanerShearing();
    info.dtShearing[2] = shearing->WeanerShearing();
    info.dtShearing[3] = shearing->WetherShearing();
  } else {
    info.dtBirth[1] = shiftDate(info.dtMating, 284, 0, 0);
  }

  info.dtBirth[2] = info.dtBirth[1];
  // A purchased first group is dated from its replacement day, moved back by replaceAge(1) % 12
  // months; for example, age 18 moves it back 6. A group that is not purchased takes the young's
  // birth date.
  if (replace->purchase(1))
    info.dtBirth[0] = shiftDate(info.dtReplacement[0], 0, -(replace->replaceAge(1) % 12), 0);
  else
    info.dtBirth[0] = info.dtBirth[2];

  if (maint) {
    // Holds at most five groups of six periods; extra rules or seasons are dropped.
    const int rules = std::min(maint->RuleCount(), 5);
    for (int g = 1; g <= rules; ++g) {
      const int seasons = std::min(maint->ScheduleCount(g), 6);
      for (int j = 1; j <= seasons; ++j)
        info.dtMaintFeed[static_cast<std::size_t>(g - 1)][static_cast<std::size_t>(j - 1)] =
            maint->ScheduleStart(g, j);
    }
  } else {
    for (auto& group : info.dtMaintFeed) group[0] = FIRST_OF_JANUARY;
  }

  // Up to three rules are read, each kept at its position. A fixed rule with zero amount leaves
  // its slot at 0 instead of moving the next rule up.
  for (std::size_t p = 0; p < prodFeeds.size() && p < info.dtProdFeed.size(); ++p) {
    const TGProdFeed* rule = prodFeeds[p];
    if (rule->Kind() == pfFixed && rule->AmountOrWeight() == 0) continue;
    info.dtProdFeed[p] = {rule->StartDate(), rule->FinishDate()};
  }

  for (int a = 1; a <= 4; ++a) {
    for (int b = 1; b <= 4; ++b) {
      auto& phases =
          info.dtRotation[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)];
      // Each animal type and age class starts with phase 0 on 1 Jan. Up to ten phase starts from
      // the grazing rule then overwrite it.
      phases[0] = FIRST_OF_JANUARY;
      if (!grazing) continue;
      const int n = std::min(grazing->phaseCount(a, b), 10);
      for (int k = 1; k <= n; ++k)
        phases[static_cast<std::size_t>(k - 1)] = grazing->phaseStartDay(a, b, k);
    }
  }
}

}  // namespace vdn
