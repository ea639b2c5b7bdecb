/*
 * Puts a farm system together from its child objects (property, management policy, costs, prices,
 * livestock) and derives whole-system information from them. Validation runs in a fixed order of
 * checks, each one running only while no earlier problem has been counted. computeCostFunctions
 * writes the area-weighted mean pasture cost and the supplement mixtures into the costs child, so
 * it has to run before those costs are read. The occupancy code combines the date information from
 * the policy with the buy and sale ages, using OccupancyClassIndex to place each age group in its
 * enterprise class.
 */
#include "farmsystem/gfarmsystem.h"

#include "core/stddate.h"
#include "core/stdstrng.h"
#include "farmsystem/gcost.h"
#include "farmsystem/gmaintfeed.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/gpasturemanage.h"
#include "farmsystem/gprices.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/gproperty.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gsupplement.h"
#include "farmsystem/gweather.h"
#include "farmsystem/params/animprm.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/woldpastprm.h"
#include "farmsystem/params/woldsupp.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <vector>

namespace vdn {

// Indexed by enterprise minus entWether, then by stock group (0 adults, 1 and 2 the young groups),
// then by age 0..3. Each value is the position of a class in the occupancy array, and -1 means no
// class. For example, a Ewe enterprise puts age 0 and age 1 of group 2 in classes 1 and 2.
const std::array<std::array<std::array<int, 4>, 4>, 6> OccupancyClassIndex = {{
    // Wether
    {{{-1, -1, -1, 0}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}},
    // Ewe
    {{{-1, -1, -1, 0}, {3, 4, -1, -1}, {1, 2, -1, -1}, {-1, -1, -1, -1}}},
    // Ewe & Wether
    {{{-1, -1, -1, 0}, {4, 5, -1, -1}, {2, 3, -1, -1}, {-1, -1, -1, 1}}},
    // Steer
    {{{0, 1, 2, 3}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}},
    // Beef Cow
    {{{-1, -1, -1, 0}, {4, 5, 6, -1}, {1, 2, 3, -1}, {-1, -1, -1, -1}}},
    // Lambs
    {{{0, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}}},
}};

namespace {

const char* const CRLF = "\r\n";
// A packed date is the day plus the month times 256, with the year left zero as in packDate(1, 7,
// 0); this one comes to 257, and LAST_OF_DECEMBER comes to 31 + 3072 = 3103.
constexpr TPackedDate FIRST_OF_JANUARY = 1 + 1 * 256;
constexpr TPackedDate LAST_OF_DECEMBER = 31 + 12 * 256;

// Produces one HTML table row, with a header cell and a data cell separated by carriage returns.
std::string row(const std::string& label, const std::string& value) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + value + "</td>\r</tr>";
}

// Looks only at direct children, in child order, and keeps those whose ItemType equals t exactly.
std::vector<const TSownfieldObject*> childrenOfType(const TSownfieldObject& owner, int t) {
  std::vector<const TSownfieldObject*> out;
  for (int i = 0; i < owner.childCount(); ++i)
    if (owner.getChildComponent(i)->ItemType() == t) out.push_back(owner.getChildComponent(i));
  return out;
}

template <class T>
const T* firstChild(const TSownfieldObject* owner, int t) {
  // A child of the right type but of another class yields nullptr, as does a null owner.
  return owner ? dynamic_cast<const T*>(owner->findFirstObjectOfType(t, false)) : nullptr;
}

// A zero date means no date and stays zero instead of being moved back one day.
TPackedDate previousDay(TPackedDate d) { return d == 0 ? 0 : shiftDate(d, -1, 0, 0); }

TSuppFedArray mixtureOf(const TGSupplement& supp) {
  TSuppFedArray mix;
  // Supplement ingredients are numbered from 1 up to Count().
  for (int i = 1; i <= supp.Count(); ++i) mix.push_back({supp.IngName(i), supp.IngAmount(i)});
  return mix;
}

}  // namespace

TGFarmSystem::TGFarmSystem() {
  FItemCode = ikFarmSystem;
  FVersion = 0.01;
  initAttributes(std::string("<type name=\"farm system\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"class\" kind=\"string\"/>"
                 "<field name=\"start\" kind=\"integer4\"/>"
                 "<field name=\"finish\" kind=\"integer4\"/>"
                 "<field name=\"results\" kind=\"string\"/>"
                 "<field name=\"tested\" kind=\"boolean\"/>"
                 "<field name=\"test_report_id\" kind=\"string\"/>"
                 "<field name=\"finyear_start\" kind=\"integer4\"/>"
                 "<field name=\"finyear_finish\" kind=\"integer4\"/>"
                 "</type>");
  SetEntClassStr(enterpriseToText(entUngrazed));
}

TPackedDate TGFarmSystem::FinancialYearStart() const {
  const auto d = static_cast<TPackedDate>(getIntValue(field("finyear_start")));
  // A stored zero means unset, so the financial year falls back to 1 July in a yearless packed
  // date; FinancialYearEnd falls back to 30 June in the same way.
  return d == 0 ? packDate(1, 7, 0) : d;
}

TPackedDate TGFarmSystem::FinancialYearEnd() const {
  const auto d = static_cast<TPackedDate>(getIntValue(field("finyear_finish")));
  return d == 0 ? packDate(30, 6, 0) : d;
}

void TGFarmSystem::init(TEnterprise entClassType) {
  setEntClass(entClassType);
  setName("New " + GetEntClassStr() + " Farm System");
  setTested(false);
  setStart(packDate(1, 1, 1990));
  const TPackedDate today = dateTimeToPacked(localClockToDateTime(libraryClockNow()));
  // The default test period ends on 31 December of the year before the current year as read from
  // the library clock.
  setFinish(packDate(31, 12, packedYear(today) - 1));
}

// -- containment --------------------------------------------------------------------------------

bool TGFarmSystem::canContain(int t) const {
  return t == 1 || t == 2 || t == 4 || t == 9 || t == 21;
}

TypeSet TGFarmSystem::shouldContain() const {
  TypeSet s;
  s.set(ikManagementPolicy).set(ikCosts).set(ikProperty).set(ikPrices);
  if (IsGrazed()) s.set(ikLivestock);
  return s;
}

std::unique_ptr<TSownfieldObject> TGFarmSystem::createNewObj(int iItemCode) {
  switch (iItemCode) {
    case ikManagementPolicy:
      return std::make_unique<TGManage>();
    case ikLivestock:
      return std::make_unique<TGStock>();
    case ikCosts:
      return std::make_unique<TGCost>();
    case ikProperty:
      return std::make_unique<TGProperty>();
    case ikPrices:
      return std::make_unique<TGPrices>();
    default:
      throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                            " in TGFarmSystem.createNewObj()");
  }
}

int TGFarmSystem::checkStructure(bool doFix, std::string& sMessage) {
  // The structure is repaired only for files that isOlderVersion(0.01) reports as older.
  if (isOlderVersion(0.01)) {
    const TEnterprise e = EntClass();
    if (e == entUngrazed && !findFirstObjectOfType(ikPrices, false)) {
      // The prices go in at the index of the last costs child, or at childCount() - 1 when there
      // is none; std::max clamps that to 0 for a farm system with no children.
      int at = childCount() - 1;
      for (int i = 0; i < childCount(); ++i)
        if (getChildComponent(i)->ItemType() == ikCosts) at = i;
      if (TSownfieldObject* prices =
              createChildObj(ikPrices, false, itemTypeName(ikPrices), false, std::max(at, 0))) {
        try {
          prices->setToDefault();
        } catch (const std::exception&) {
          // A check never raises; the new prices keep their constructor's values.
        }
      }
    } else if (e == entHayCut) {
      // A hay-cut farm system from these files becomes ungrazed throughout its whole tree.
      assignEntClassToTree(entUngrazed, false);
    }
  }
  return TGObjectClass::checkStructure(doFix, sMessage);
}

// -- rules and paddocks -------------------------------------------------------------------------

TSownfieldObject* TGFarmSystem::findManagementRule(int ruleType) const {
  const TSownfieldObject* policy = findFirstObjectOfType(ikManagementPolicy, false);
  return policy ? policy->findFirstObjectOfType(ruleType, false) : nullptr;
}

int TGFarmSystem::initGrazingWithPaddocks() {
  auto* rule = dynamic_cast<TGGrazing*>(findManagementRule(17));
  const TSownfieldObject* prop = property();
  return rule && prop ? rule->InitWithPaddocks(*prop) : 0;
}

int TGFarmSystem::initPastureRuleWithPaddocks() {
  auto* rule = dynamic_cast<TGPastureManage*>(findManagementRule(29));
  const TSownfieldObject* prop = property();
  return rule && prop ? rule->InitWithPaddocks(*prop) : 0;
}

int TGFarmSystem::paddockCount() const {
  const auto* prop = dynamic_cast<const TGProperty*>(property());
  return prop ? prop->paddockCount() : 0;
}

// -- validation ---------------------------------------------------------------------------------

int TGFarmSystem::testValidity(std::string& sMessage, bool bRecurse) {
  try {
    // Any exception raised while checking becomes the message, and the count reported is 1.
    return checkValidity(sMessage, bRecurse);
  } catch (const std::exception& e) {
    sMessage = e.what();
    return 1;
  }
}

int TGFarmSystem::checkValidity(std::string& sMessage, bool bRecurse) {
  sMessage.clear();
  int count = 0;
  // Unconfigured descendants stop validation at once, before any other check runs.
  if (anyDescendantEmpty()) {
    sMessage = "Some items in this Farm System have not been configured.";
    return 1;
  }
  const TSownfieldObject* prop = property();
  if (prop) {
    if (auto* weather = const_cast<TGWeather*>(firstChild<TGWeather>(prop, 6))) {
      // Only the paths are brought up to date here; what the weather object says is its own
      // check's business.
      try {
        std::string ignored;
        weather->updateToValidPaths(sDefaultLocalitySet(), sDefaultWeatherDir(),
                                    sCustomWeatherDir(), ignored);
      } catch (const std::exception&) {
      }
    }
    for (const TSownfieldObject* paddock : childrenOfType(*prop, ikPaddock)) {
      const auto* soil = firstChild<TGSoil>(paddock, 12);
      if (!soil) continue;
      // The depth of soil layer 2 of each paddock's first soil is compared with each population's
      // maximum rooting depth; paddocks without a soil are skipped.
      const double depth = soil->layerDepth(2);
      for (const TSownfieldObject* p : childrenOfType(*paddock, ikPasture)) {
        const auto* pasture = dynamic_cast<const TGPasture*>(p);
        if (!pasture) continue;
        for (int i = 1; i <= pasture->iPopnCount(); ++i) {
          if (depth >= pasture->popnMaxRootDepth(i)) continue;
          ++count;
          // Every rooting-depth problem is counted and added to the message, with a blank line
          // between messages.
          if (!sMessage.empty()) sMessage += "\r\r";
          sMessage += "The rooting depth of pasture species \"" + pasture->popnSpecies(i) +
                      "\"\rexceeds the soil depth in paddock \"" + paddock->Name() + "\".";
        }
      }
    }
  }

  // The grazing paddock check runs only when no rooting problem was found; each missing paddock
  // adds to the count, but the message is simply overwritten.
  if (count == 0 && IsGrazed() && prop) {
    if (const auto* grazing = dynamic_cast<const TGGrazing*>(findManagementRule(17))) {
      std::vector<std::string> ids;
      for (const TSownfieldObject* paddock : childrenOfType(*prop, ikPaddock))
        ids.push_back(paddock->ID());
      for (int a = 1; a <= grazing->AnimalTypeCount(); ++a) {
        for (int b = 1; b <= grazing->ageClassCount(a); ++b) {
          // The phase count is a number in the file; only the phases stored are looked at.
          const TTypedValue* phases = grazing->GetRotationField(a, b, "phase");
          const int n = std::min(grazing->phaseCount(a, b), phases ? phases->memberCount() : 0);
          for (int p = 1; p <= n; ++p) {
            for (int s = 1; s <= grazing->stageCount(a, b, p); ++s) {
              const std::string id = grazing->stagePaddockID(a, b, p, s);
              const bool found = std::any_of(ids.begin(), ids.end(), [&](const std::string& x) {
                // Paddock IDs are compared without regard to case.
                return sameTextIgnoringCase(x, id);
              });
              if (found) continue;
              ++count;
              sMessage = "Not all the paddocks used by the grazing object are actually present.";
            }
          }
        }
      }
    }
  }

  const TSownfieldObject* policy = findFirstObjectOfType(ikManagementPolicy, false);
  // Supplement costs are checked only when everything before has passed.
  if (count == 0 && policy) {
    if (const auto* costs = firstChild<TGCost>(this, 4)) {
      auto checkSupplement = [&](const TSownfieldObject* rule, const std::string& what) {
        const auto* supp = firstChild<TGSupplement>(rule, 22);
        if (!supp) return;
        for (int i = 1; i <= supp->Count(); ++i) {
          // Prices are looked up only in supplement history entry 1; a name absent there gives
          // MISSING_VALUE and counts as a problem.
          if (costs->suppCostByName(1, supp->IngName(i)) != MISSING_VALUE) continue;
          ++count;
          sMessage = "The cost of " + what + " supplement (" + supp->IngName(i) +
                     ") cannot be determined.";
        }
      };
      if (const TSownfieldObject* maint = policy->findFirstObjectOfType(ikMaintFeedingRule, false))
        checkSupplement(maint, "the maintenance feeding");
      for (const TSownfieldObject* r : childrenOfType(*policy, ikProdFeedingRule)) {
        const auto* rule = dynamic_cast<const TGProdFeed*>(r);
        // A fixed-kind production rule with a zero or negative amount feeds nothing, so its
        // supplement is not checked.
        if (rule && (rule->Kind() != pfFixed || rule->AmountOrWeight() > 0))
          checkSupplement(rule, "a production feeding");
      }
    }
  }

  // The checks of the base class run only when every check in this class has passed.
  if (count == 0) count = TGObjectClass::testValidity(sMessage, bRecurse);
  return count;
}

void TGFarmSystem::computeCostFunctions() {
  auto* costs = const_cast<TGCost*>(firstChild<TGCost>(this, 4));
  if (!costs) return;
  double total = 0.0, area = 0.0;
  if (const TSownfieldObject* prop = property()) {
    for (const TSownfieldObject* p : childrenOfType(*prop, ikPaddock)) {
      const auto* paddock = dynamic_cast<const TGPaddock*>(p);
      if (!paddock) continue;
      // The mean pasture cost is weighted by paddock area: paddocks of 10 ha costing 50 and 30 ha
      // costing 30 give (500 + 900) / 40 = 35. When the total area is zero, the mean is 0.
      total += costs->PastureCostFunc(paddock->Fertility()) * paddock->Area();
      area += paddock->Area();
    }
  }
  costs->setMeanPastureCost(area > 0 ? total / area : 0.0);
  const TSownfieldObject* policy = findFirstObjectOfType(ikManagementPolicy, false);
  if (!policy) return;
  if (const TSownfieldObject* maint = policy->findFirstObjectOfType(ikMaintFeedingRule, false))
    if (const auto* supp = firstChild<TGSupplement>(maint, 22))
      costs->addSuppMixUsed(1, mixtureOf(*supp));
  // Strategy 1 is the maintenance mixture, and production rules take 2, 3 and so on in child
  // order.
  int strategy = 2;
  for (const TSownfieldObject* rule : childrenOfType(*policy, ikProdFeedingRule)) {
    if (const auto* supp = firstChild<TGSupplement>(rule, 22))
      costs->addSuppMixUsed(strategy, mixtureOf(*supp));
    // The strategy number advances even for a rule without a supplement, so each rule's number
    // follows its position among the production rules.
    ++strategy;
  }
}

// -- dates and occupancy ------------------------------------------------------------------------

void TGFarmSystem::GetDateInfo(TDateInfo& dateInfo) const {
  // Resets all the date information, so anything the policy does not supply stays at its default;
  // the financial-year dates are always written last.
  dateInfo = TDateInfo{};
  if (const auto* policy =
          dynamic_cast<const TGManage*>(findFirstObjectOfType(ikManagementPolicy, true)))
    policy->GetDateInfo(dateInfo);
  dateInfo.dtFinancialYrStart = FinancialYearStart();
  dateInfo.dtFinancialYrEnd = FinancialYearEnd();
}

void TGFarmSystem::GetBuySellAges(TBuySellAges& buyAges) const {
  buyAges = TBuySellAges{};
  const auto* policy = firstChild<TGManage>(this, 1);
  if (!policy) return;
  const TGReplacement* replace = nullptr;
  const TGReproduction* repro = nullptr;
  // For hay-cut systems the rules are not looked up, so the defaults of fresh rule objects are
  // used instead.
  if (EntClass() != entHayCut) {
    replace = firstChild<TGReplacement>(policy, 14);
    repro = firstChild<TGReproduction>(policy, 15);
  }
  if (!IsSheep() && !IsCattle()) return;
  std::unique_ptr<TGReplacement> tempReplace;
  if (!replace) {
    // A temporary rule given the policy's enterprise class supplies that class's default ages when
    // the policy has no replacement rule.
    tempReplace = std::make_unique<TGReplacement>();
    tempReplace->setEntClass(policy->EntClass());
    replace = tempReplace.get();
  }
  buyAges.ageBuy = replace->replaceAge(1);
  for (std::size_t r = 0; r < 3; ++r)
    buyAges.yrSale[r] = {replace->sellFirstYears(1), replace->sellLastYears(1)};
  buyAges.yrSale[3].first = replace->sellFirstYears(2);
  std::unique_ptr<TGReproduction> tempRepro;
  if (!repro) {
    tempRepro = std::make_unique<TGReproduction>();
    tempRepro->setEntClass(policy->EntClass());
    repro = tempRepro.get();
  }
  // A rule with one young-stock sale reads zeros for the second.
  buyAges.yrSale[1] = {repro->saleFirstYears(1), repro->saleLastYears(1)};
  buyAges.yrSale[2] = {repro->saleFirstYears(2), repro->saleLastYears(2)};
}

void TGFarmSystem::GetOccupancyInfo(TClassInfoArray& info) const {
  TDateInfo dates;
  GetOccupancyInfo(info, dates);
}

void TGFarmSystem::GetOccupancyInfo(TClassInfoArray& infoArray, TDateInfo& d) const {
  GetDateInfo(d);
  infoArray.clear();
  const TEnterprise ent = EntClass();
  // Only enterprises from entWether to entLamb have occupancy classes; for any other, the array is
  // left empty.
  if (ent < entWether || ent > entLamb) return;
  TClassInfo blank;
  blank.iSameAs = -1;  // follows no other class
  infoArray.assign(static_cast<std::size_t>(EnterpriseClassCount[static_cast<std::size_t>(ent)]),
                   blank);
  TBuySellAges ages;
  GetBuySellAges(ages);
  const auto& index = OccupancyClassIndex[static_cast<std::size_t>(ent - entWether)];
  // Turns the -1 entries of OccupancyClassIndex, and any position beyond the class count, into
  // nullptr, so those classes are skipped.
  auto slot = [&](int c) -> TClassInfo* {
    return c >= 0 && c < static_cast<int>(infoArray.size())
               ? &infoArray[static_cast<std::size_t>(c)]
               : nullptr;
  };
  auto wholeYear = [&](int c) {
    if (TClassInfo* k = slot(c)) {
      // Whole-year classes span 1 January to 31 December in yearless packed dates and count as
      // sold within the year.
      k->RangeStart[0] = FIRST_OF_JANUARY;
      k->RangeEnd[0] = LAST_OF_DECEMBER;
      k->bSoldInYear = true;
    }
  };

  switch (ent) {
    case entWether:
      wholeYear(0);
      break;
    case entSteer:
      for (int i = 1; i <= 4; ++i) {
        TClassInfo* k = slot(index[0][static_cast<std::size_t>(i - 1)]);
        if (!k) continue;
        const int age = i - 1;
        // The class the steers are bought into starts on the replacement day; younger classes
        // are never on the farm, older ones count from the notional birth date.
        if (12 * age <= ages.ageBuy && ages.ageBuy < 12 * (age + 1))
          k->RangeStart[0] = d.dtReplacement[0];
        else if (ages.ageBuy >= 12 * (age + 1))
          k->RangeStart[0] = 0;
        else
          k->RangeStart[0] = d.dtBirth[0];
        // With a buy age of 18 months and a last sale age of 2, age 0 gets start 0, age 1 starts
        // on the replacement day, age 2 is sold by the sale end date, age 1 ends the day before
        // the birth date, and age 3 has its start cleared to 0.
        const int lastSale = ages.yrSale[0].last;
        if (age == lastSale) {
          k->bSoldInYear = true;
          k->RangeEnd[0] = d.dtSale[0][0].endDate;
        } else if (age < lastSale) {
          k->bSoldInYear = false;
          k->RangeEnd[0] = previousDay(d.dtBirth[0]);
        } else {
          k->RangeStart[0] = 0;
        }
      }
      break;
    case entLamb:
      if (TClassInfo* k = slot(index[0][0])) {
        for (std::size_t p = 0; p < 6; ++p) {
          // Lambs have six date periods, each running from its replacement date to the end of the
          // matching group-1 sale.
          k->RangeStart[p] = d.dtReplacement[p];
          k->RangeEnd[p] = d.dtSale[1][p].endDate;
        }
        k->bSoldInYear = true;
      }
      break;
    case entEwe:
    case entEweWether:
    case entBeefCow:
      // Class 0 in the index holds the adults, who are present all year.
      wholeYear(0);
      for (int g = 1; g <= 2; ++g) {
        const TYearRange sale = ages.yrSale[static_cast<std::size_t>(g)];
        const TPackedDate birth = d.dtBirth[static_cast<std::size_t>(g)];
        for (int i = 1; i <= 4; ++i) {
          TClassInfo* k = slot(index[static_cast<std::size_t>(g)][static_cast<std::size_t>(i - 1)]);
          if (!k) continue;
          const int age = i - 1;
          // Age 0 of a young group arrives at weaning, and ages up to the group's last sale age
          // start from that group's birth date.
          if (i == 1)
            k->RangeStart[0] = d.dtWeaning;
          else if (sale.last >= age)
            k->RangeStart[0] = birth;
          else if (i == 2 && g == 2)
            k->RangeStart[0] =
                daysUntil(d.dtBirth[2], d.dtReplacement[0]) < daysUntil(d.dtBirth[2], d.dtWeaning)
                    ? d.dtBirth[2]
                    : 0;
          else
            k->RangeStart[0] = 0;
          if (age == sale.last) {
            k->bSoldInYear = true;
            k->RangeEnd[0] = d.dtSale[static_cast<std::size_t>(g)][0].endDate;
          } else {
            k->bSoldInYear = false;
            // Classes kept past the year end the day before the next birth, when they move up an
            // age.
            k->RangeEnd[0] = previousDay(birth);
          }
        }
      }
      // In the ewe and wether enterprise, class 1 holds the wethers, who are also present all
      // year.
      if (ent == entEweWether) wholeYear(1);
      break;
    default:
      break;
  }
}

bool TGFarmSystem::GetYoungCastrated() const {
  const auto* policy = firstChild<TGManage>(this, 1);
  // With no policy, or no rule to decide, young stock count as castrated.
  if (!policy) return true;
  if (IsFemale()) {
    const auto* repro = firstChild<TGReproduction>(policy, 15);
    return repro ? repro->Castrate() : true;
  }
  const TEnterprise e = EntClass();
  if (e != entHayCut) {
    const auto* replace = firstChild<TGReplacement>(policy, 14);
    if (replace && replace->EntClass() != entWether) {
      // The replacement sex text is compared without regard to case; other replacement sexes mean
      // the young are not castrated.
      if (e == entSteer) return sameTextIgnoringCase(replace->replaceSex(1), "Steers");
      if (e == entLamb) return sameTextIgnoringCase(replace->replaceSex(1), "Wethers");
    }
  }
  return true;
}

double TGFarmSystem::dateInYear2000(TPackedDate d) {
  // Moves the day and month into 2000, a leap year, so 29 February still converts.
  return packedToDateTime(packDate(packedDay(d), packedMonth(d), 2000));
}

// -- descriptions -------------------------------------------------------------------------------

std::string TGFarmSystem::description() const {
  std::string s = "Farm System: " + Name() + CRLF + "Class: " + GetEntClassStr();
  // A description of a single character is left out.
  if (Descr().size() > 1) s += std::string(CRLF) + "Description: " + Descr();
  s += std::string(CRLF) + CRLF + "Tested: " + dateToText(Start()) + " to " + dateToText(Finish());
  if (const TSownfieldObject* prop = property()) {
    s += std::string(CRLF) + "Property: " + prop->Name();
    if (const TSownfieldObject* w = prop->findFirstObjectOfType(ikWeather, false))
      s += std::string(CRLF) + "Location: " + w->Name();
  }
  return s;
}

std::string TGFarmSystem::descriptionBrief() const {
  std::string s = GetEntClassStr();
  if (const TSownfieldObject* prop = property())
    if (const TSownfieldObject* w = prop->findFirstObjectOfType(ikWeather, false))
      s += ", " + w->Name();
  return s;
}

std::string TGFarmSystem::asHTML(bool bRecurse, EnterpriseSet entType) const {
  std::vector<std::string> lines{"<table class=\"farmsystem\">",
                                 "<caption><b>Farm System</b></caption>", "<tbody>"};
  lines.push_back(row("Name", htmlEscape(Name())));
  if (!Descr().empty()) lines.push_back(row("Description", htmlEscape(Descr())));
  lines.push_back(row("Enterprise type", htmlEscape(GetEntClassStr())));
  lines.push_back(row("Tested", "Over " + dateToText(Start()) + " to " + dateToText(Finish())));
  lines.push_back(row("Passed", Tested() ? "Yes" : "No"));
  // The global sets are made on first use; one that cannot be read has no row.
  try {
    const TPastureParamSet& p = globalPastureParams();
    lines.push_back(row("Pasture parameters", "<em>" + htmlEscape(p.FileSource()) + " " +
                                                  htmlEscape(p.sName()) + "</em>, last edited " +
                                                  htmlEscape(p.sEditDate) + " by " +
                                                  htmlEscape(p.sEditor)));
  } catch (const std::exception&) {
  }
  try {
    const TAnimalParamSet& a = globalAnimalParams();
    lines.push_back(row("Animal parameters", "<em>" + htmlEscape(a.FileSource()) + " " +
                                                 htmlEscape(a.sName()) + "</em>, last edited " +
                                                 htmlEscape(a.sEditDate) + " by " +
                                                 htmlEscape(a.sEditor)));
  } catch (const std::exception&) {
  }
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  if (bRecurse) {
    // Child sections follow in this fixed order of type codes; multi-class children other than
    // type 9 are rendered for the given enterprise set.
    for (int t : {9, 2, 1, 4, 21}) {
      const TSownfieldObject* c = findFirstObjectOfType(t, false);
      if (!c) continue;
      lines.push_back("<p/>");
      if (const auto* multi = dynamic_cast<const TGMultiClass*>(c); multi && t != 9)
        lines.push_back(multi->asHTML(true, entType));
      else
        lines.push_back(c->asHTML(true));
    }
  }
  std::string s;
  // Lines are joined with CRLF, and the result does not end with one.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) s += CRLF;
    s += lines[i];
  }
  return s;
}

}  // namespace vdn
