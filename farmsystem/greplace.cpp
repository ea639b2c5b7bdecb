/*
 * Implements the replacement rule, which says when stock of one enterprise class are sold and how
 * they are replaced. Group 1 lives in the rule's own attribute record and each further group in an
 * element of the replaceable array with the same fields, and groupRecord, groupField and
 * stockField resolve a group number to that storage. testValidity checks each purchasing group's
 * sale ages and its purchase weight against a range derived from breed parameters through
 * getMinMaxAnimParams and ValidWeightRange. setToDefault fills groups from configuration
 * attributes, and copyInit and afterLoad adapt values from older files.
 */
#include "farmsystem/greplace.h"

#include "core/textformat.h"
#include "farmsystem/gstock.h"
#include "farmsystem/params/animgrp.h"
#include "farmsystem/params/sfbconfig.h"

#include <cfenv>
#include <cmath>

namespace vdn {

namespace {

// Shared by the top-level record and every element of replaceable, so group 1 and later groups
// have the same field names and groupField works for any group.
const char* const GROUP_FIELDS =
    "<field name=\"sell_first_day\" kind=\"string\"/>"
    "<field name=\"sell_first_years\" kind=\"integer4\" unit=\"y\"/>"
    "<field name=\"sell_last_day\" kind=\"string\"/>"
    "<field name=\"sell_last_years\" kind=\"integer4\" unit=\"y\"/>"
    "<field name=\"sell_weight\" kind=\"double\"/>"
    "<field name=\"replace_day\" kind=\"string\"/>"
    "<field name=\"replace_stock\" kind=\"defined\">"
    "<field name=\"purchase\" kind=\"boolean\"/>"
    "<field name=\"sex\" kind=\"string\"/>"
    "<field name=\"age\" kind=\"integer4\" unit=\"days\"/>"
    "<field name=\"weight\" kind=\"double\" unit=\"kg\"/>"
    "<field name=\"condition\" kind=\"double\"/>"
    "<field name=\"mated\" kind=\"boolean\"/>"
    "</field>"
    "<field name=\"weight_gain\" kind=\"double\"/>"
    "<field name=\"gain_days\" kind=\"integer4\"/>";

std::string row(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + text + "</td>\r</tr>\r\n";
}

std::string heading(const std::string& text) {
  return "<tr>\r<th class=\"row\" colspan=\"2\">" + text + "</th>\r</tr>\r\n";
}

}  // namespace

// Converts months to days at 30.5 days each, rounding halves to even under the forced nearest mode
// and then restoring the caller's mode: 3 months give 91.5 and so 92 days, 1 month gives 30.5 and
// so 30, 6 months give exactly 183.
int TGReplacement::purchaseAgeDays(int months) {
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const int days = static_cast<int>(std::nearbyint(months * 30.5));
  std::fesetround(saved);
  return days;
}

// Emptying replaceable makes a new rule hold a single group, the attribute record itself.
TGReplacement::TGReplacement() {
  FItemCode = ikReplacementRule;
  FVersion = 3.21;
  initAttributes(
      std::string("<type name=\"replacement rule\">") + STANDARD_FIELDS_DDML +
      "<field name=\"class\" kind=\"string\"/>" + GROUP_FIELDS +
      "<field name=\"replaceable\" kind=\"defined\" array=\"T\"><element kind=\"defined\">" +
      GROUP_FIELDS + "</element></field></type>");
  if (TTypedValue* r = field("replaceable")) r->setElementCount(0);
}

// Group 1 always exists, so a missing or empty array gives 1.
int TGReplacement::iReplaceGroups() const {
  const TTypedValue* r = field("replaceable");
  return 1 + (r ? r->memberCount() : 0);
}

// A count of 0 or less is ignored; 1 empties the array since group 1 lives outside it.
void TGReplacement::setReplaceGroups(int n) {
  if (n <= 0) return;
  if (TTypedValue* r = field("replaceable")) r->setElementCount(n - 1);
}

// Group 1 cannot be deleted; group g is element g - 1 of the array.
bool TGReplacement::deleteReplaceGroup(int iReplaceNo) {
  if (iReplaceNo < 2 || iReplaceNo > iReplaceGroups()) return false;
  field("replaceable")->deleteElement(iReplaceNo - 1);
  return true;
}

// Group 1 is the attribute record; any other number outside 2..iReplaceGroups gives nullptr, which
// groupField and stockField pass on.
TTypedValue* TGReplacement::groupRecord(int iGroup) const {
  if (iGroup == 1) return attributeRecord();
  const TTypedValue* r = field("replaceable");
  if (!r || iGroup < 2 || iGroup > 1 + r->memberCount()) return nullptr;
  return r->getMember(iGroup - 1);
}

TTypedValue* TGReplacement::groupField(int iGroup, std::string_view name) const {
  TTypedValue* rec = groupRecord(iGroup);
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

TTypedValue* TGReplacement::stockField(int iGroup, std::string_view name) const {
  TTypedValue* rec = groupField(iGroup, "replace_stock");
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

// Compares case-insensitively with entries 4 and 3 of the sheep or cattle sex names, the entries
// setToDefault uses for steers; any other text gives ReproType::Empty. Characters go through
// unsigned char because std::tolower takes only unsigned char values or EOF.
ReproType TGReplacement::ReplaceSex2ReproType(const std::string& sSexType) const {
  const int kind = IsCattle() ? 1 : 0;
  auto same = [&](int column) {
    std::string a = sSexType, b = stockSexName(kind, column);
    for (auto* s : {&a, &b})
      for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a == b;
  };
  if (same(4)) return Castrated;
  if (same(3)) return Male;
  return ReproType::Empty;
}

// Looks for livestock under the grandparent farm system; when found, owned holds one parameter set
// for that breed, both pointers refer to it and the result is true. For lambs the reference weight
// is the mean of the male's and the flock's SRW, e.g. 60 and 50 give 55, and the name shows the
// cross when the breeds differ. Otherwise the pointers go to the global breeds of this species
// with the largest and smallest SRW, the first winning ties, owned stays empty and the result is
// false; with no matching breed both stay nullptr.
bool TGReplacement::getMinMaxAnimParams(const TAnimalParamSet*& minParams,
                                        const TAnimalParamSet*& maxParams,
                                        std::unique_ptr<TAnimalParamSet>& owned) const {
  minParams = maxParams = nullptr;
  owned.reset();
  const TGStock* stock = nullptr;
  const TSownfieldObject* farm = Parent() ? Parent()->Parent() : nullptr;
  if (farm && farm->ItemCode() == ikFarmSystem)
    stock = dynamic_cast<const TGStock*>(farm->findFirstObjectOfType(ikLivestock, true));
  if (stock) {
    owned = std::make_unique<TAnimalParamSet>(stock->Breed());
    if (EntClass() == entLamb) {
      owned->setBreedSRW(static_cast<float>((stock->MaleSRW() + stock->SRW()) * 0.5));
      if (stock->Breed() != stock->MaleBreed())
        owned->setName(stock->Breed() + " x " + stock->MaleBreed());
    } else {
      owned->setBreedSRW(static_cast<float>(stock->SRW()));
    }
    minParams = maxParams = owned.get();
    return true;
  }
  TAnimalParamSet& global = globalAnimalParams();
  const AnimalType kind = IsSheep() ? Sheep : Cattle;
  float maxSRW = 0.0f, minSRW = 5000.0f;
  for (int i = 0; i < global.iBreedCount(kind); ++i) {
    const TAnimalParamSet* b = global.Match(global.sBreedName(kind, i));
    if (!b) continue;
    if (b->BreedSRW() > maxSRW) {
      maxSRW = b->BreedSRW();
      maxParams = b;
    }
    if (b->BreedSRW() < minSRW) {
      minSRW = b->BreedSRW();
      minParams = b;
    }
  }
  return false;
}

// The low end is the adjusted weight of the smallest breed at a slightly lower condition, the high
// end the unadjusted weight of the largest breed at a slightly higher one. The reproductive type
// comes from group 1's sex text. Mated stock get 15% more at the top, and sheep a further 3 kg per
// year of age capped at 3 kg, about 1.5 kg at 182 days.
void TGReplacement::ValidWeightRange(int iAgeDays, double fCondScore, bool bMated,
                                     const TAnimalParamSet& minParams,
                                     const TAnimalParamSet& maxParams, double& LowWt,
                                     double& HighWt) const {
  const ReproType repro = ReplaceSex2ReproType(replaceSex(1));
  float adjusted = 0.0f, weight = 0.0f;
  conditionWeights(repro, iAgeDays, minParams, static_cast<float>(fCondScore) - 0.0375f, adjusted,
                   weight);
  float low = adjusted;
  conditionWeights(repro, iAgeDays, maxParams, static_cast<float>(fCondScore) + 0.037425f, adjusted,
                   weight);
  float high = weight;
  if (bMated) high *= 1.15f;
  if (IsSheep()) high += iAgeDays < 365 ? static_cast<float>(3 * iAgeDays) / 365.0f : 3.0f;
  LowWt = low;
  HighWt = high;
}

// Only purchasing groups are checked. A is the purchase age in days; D and F are the ages at first
// and last sale, pushed on in 366-day steps until each reaches the group's sale years: with A 183,
// a 100-day gap to the first sale and 1 sale year, D goes from 283 to 649.
int TGReplacement::testValidity(std::string& sMessage, bool bRecurse) {
  sMessage.clear();
  int result = 0;
  for (int i = 1; i <= iReplaceGroups(); ++i) {
    if (!purchase(i)) continue;
    const int A = purchaseAgeDays(replaceAge(i));
    int D = dateDiff(replaceDay(i), sellFirstDay(i)) + A;
    while (sellFirstYears(i) * 366 > D) D += 366;
    int F = dateDiff(replaceDay(i), sellLastDay(i)) + A;
    while (sellLastYears(i) * 366 > F) F += 366;
    // Only the first failing date check sets a code of 10 times the group plus 1 to 3; the weight
    // check below can still overwrite it, and a later group's finding replaces an earlier one.
    if (A > 0 && D <= A) {
      sMessage = "Animals must be older when sold than when purchased";
      result = 10 * i + 1;
    } else if (F < D) {
      sMessage = "Date of last sale cannot be before date of first sale";
      result = 10 * i + 2;
    } else if (F != D && !(sellWeight(i) > 0)) {
      sMessage = "Target sale weight not given";
      result = 10 * i + 3;
    }
    const TAnimalParamSet *minP = nullptr, *maxP = nullptr;
    std::unique_ptr<TAnimalParamSet> owned;
    // An exception from getMinMaxAnimParams becomes this group's finding and its weight check is
    // skipped.
    try {
      getMinMaxAnimParams(minP, maxP, owned);
    } catch (const std::exception& e) {
      // A livestock breed the parameters do not know is this check's finding.
      sMessage = e.what();
      result = 10 * i + 4;
      continue;
    }
    // Without breed parameters no weight range can be derived, so the group passes this check.
    if (!minP || !maxP) continue;
    double low = 0, high = 0;
    ValidWeightRange(A, replaceCondition(i), replaceMated(i), *minP, *maxP, low, high);
    if (replaceWeight(i) < low || replaceWeight(i) > high) {
      sMessage =
          "Purchase live weight is outside the valid range for the given age, sex, and "
          "condition.\r\n" +
          formatReal("2.1f", low) + " kg - " + formatReal("2.1f", high) + " kg";
      result = 10 * i + 4;
    }
  }
  // The inherited check runs only when every group passed.
  if (result != 0) return result;
  return TGObjectClass::testValidity(sMessage, bRecurse);
}

// Resets to one group and fills it from the enterprise class's configuration attributes; a class
// not listed returns right after that reset. Cast-for-age classes sell on a single day and year
// with no sale weight and the gain trigger off, and ewe-wether rules add a second group with the
// same sale date.
void TGReplacement::setToDefault() {
  const TEnterprise e = EntClass();
  setReplaceGroups(1);
  switch (e) {
    case entWether:
    case entEwe:
    case entEweWether:
    case entBeefCow: {
      const TPackedDate day = iConfigAttrDate(e, 1400);
      const int years = iConfigAttr(e, 1401);
      setSellFirstDay(1, day);
      setSellFirstYears(1, years);
      setSellLastDay(1, day);
      setSellLastYears(1, years);
      setSellWeight(1, 0);
      setWeightGain(1, -999);
      if (e == entEweWether) {
        setReplaceGroups(2);
        setSellFirstDay(2, day);
        setSellFirstYears(2, years);
        setSellLastDay(2, day);
        setSellLastYears(2, years);
        setSellWeight(2, 0);
        setWeightGain(2, -999);
      }
      break;
    }
    case entSteer:
      setSellFirstDay(1, iConfigAttrDate(e, 1400));
      setSellFirstYears(1, iConfigAttr(e, 1401));
      setSellLastDay(1, iConfigAttrDate(e, 1403));
      setSellLastYears(1, iConfigAttr(e, 1404));
      setSellWeight(1, fConfigAttr(e, 1402));
      setWeightGain(1, fConfigAttr(e, 1414));
      setGainDays(1, iConfigAttr(e, 1415));
      break;
    case entLamb:
      setWeightGain(1, fConfigAttr(e, 1414));
      setGainDays(1, iConfigAttr(e, 1415));
      setSellWeight(1, fConfigAttr(e, 1402));
      setSellLastDay(1, iConfigAttrDate(e, 1403));
      setSellLastYears(1, iConfigAttr(e, 1404));
      setSellFirstDay(1, sellLastDay(1));
      // A lamb rule selling by weight gets -1 first-sale years; otherwise first and last sale fall
      // on the same day and year.
      setSellFirstYears(1, sellWeight(1) > 0 ? -1 : sellLastYears(1));
      break;
    default:
      return;
  }
  // Ewes, ewe-wether flocks and cows buy replacements only when the config flag is off; other
  // classes always buy unmated stock.
  if (e == entEwe || e == entEweWether || e == entBeefCow) {
    setPurchase(1, !bConfigAttr(e, 1405));
    setReplaceMated(1, bConfigAttr(e, 1406));
  } else {
    setPurchase(1, true);
    setReplaceMated(1, false);
  }
  setReplaceDay(1, iConfigAttrDate(e, 1407));
  setReplaceAge(1, iConfigAttr(e, 1408));
  setReplaceWeight(1, fConfigAttr(e, 1409));
  setReplaceCondition(1, fConfigAttr(e, 1410));
  switch (e) {
    case entWether:
      setReplaceSex(1, "Wethers");
      break;
    case entEwe:
    case entEweWether:
      setReplaceSex(1, "Ewes");
      break;
    case entSteer:
      // Cattle sex entry 4 or 3 maps back to Castrated or Male through ReplaceSex2ReproType.
      setReplaceSex(1, stockSexName(1, bConfigAttr(e, 1412) ? 4 : 3));
      break;
    case entBeefCow:
      setReplaceSex(1, "Cows");
      break;
    default: {
      // Other classes pick a sheep sex entry from two config flags, 1 + 2m + c giving 1 to 4; both
      // flags set gives 4.
      const int m = bConfigAttr(e, 1411) ? 1 : 0, c = bConfigAttr(e, 1412) ? 1 : 0;
      setReplaceSex(1, stockSexName(0, 1 + 2 * m + c));
      break;
    }
  }
}

// Old names are mapped only when the base class did not take the field and the file predates
// version 3.0; cull_day and cull_age each set both ends of the sale window, cull_weight is kept
// only for steers and lambs, and cond_score goes to group 1's condition.
bool TGReplacement::copyInit(std::string_view initName, const TTypedValue& source) {
  const bool ok = TGObjectClass::copyInit(initName, source);
  if (ok || !isOlderVersion(3.0)) return ok;
  if (initName == "cull_day") {
    const std::string text = source.asStr();
    setStrValue(field("sell_first_day"), text);
    setStrValue(field("sell_last_day"), text);
    return true;
  }
  if (initName == "cull_age") {
    const std::string text = source.asStr();
    setStrValue(field("sell_first_years"), text);
    setStrValue(field("sell_last_years"), text);
    return true;
  }
  if (initName == "cull_weight") {
    if (EntClass() != entSteer && EntClass() != entLamb) return false;
    setRealValue(field("sell_weight"), source.asDouble());
    return true;
  }
  if (initName == "cond_score") {
    setReplaceCondition(1, source.asDouble());
    return true;
  }
  return false;
}

// Files older than 3.21 get every group's gain trigger switched off with -999, the value asHTML
// reads as no trigger, and a 14-day gain period.
void TGReplacement::afterLoad() {
  TGObjectClass::afterLoad();
  if (!isOlderVersion(3.21)) return;
  for (int g = 1; g <= iReplaceGroups(); ++g) {
    setWeightGain(g, -999);
    setGainDays(g, 14);
  }
}

// Describes group 1 only; a nonzero sale weight means selling by weight.
std::string TGReplacement::description() const {
  if (Empty) return {};
  std::string s = "Replacement: " + Name() + "\r\nStock Class: " + GetEntClassStr();
  if (!Descr().empty()) s += "\r\nDescription: " + Descr();
  s += "\r\n\r\nReplacement Day: " + dateToText(replaceDay(1));
  s += purchase(1) ? "\r\nPurchase replacements." : "\r\nSelf Replacing.";
  if (sellWeight(1) != 0)
    s += "\r\nSell by weight at " + formatReal("0.1f", sellWeight(1)) + "kg";
  else
    s += "\r\nSell by date on " + dateToText(sellFirstDay(1));
  return s;
}

std::string TGReplacement::asHTML(bool bRecurse, EnterpriseSet /*entType*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  const TEnterprise e = EntClass();
  std::string s = "<table class=\"replacement\">\r\n";
  // The caption is left out when nested in a parent's table, and a name equal to the default title
  // is not repeated.
  if (!bRecurse) {
    s += "<caption><b>Replacement rule";
    if (!Name().empty() && Name() != "Replacement rule") s += ": " + htmlEscape(Name());
    s += "</b></caption>\r\n";
  }
  s += "<tbody>\r\n";
  if (!Descr().empty()) s += row("Description", htmlEscape(Descr()));
  // withMated adds the mated status and the purchase date; steer and lamb groups leave the date
  // out because their heading shows it.
  auto purchaseText = [&](int g, bool withMated) {
    return "Purchase " + std::string(withMated && replaceMated(g) ? "mated " : "") +
           htmlEscape(replaceSex(g)) +
           (withMated ? " on " + dateToText(replaceDay(g)) : std::string()) + " at age " +
           std::to_string(replaceAge(g)) + " months" + ", live weight " +
           formatReal("4.0f", replaceWeight(g)) + " kg" + " and C.S. " +
           formatReal("3.1f", Cond2CS(replaceCondition(g)));
  };
  if (e == entWether || e == entEwe || e == entEweWether || e == entBeefCow) {
    s += row("Purchase", purchase(1) ? purchaseText(1, true)
                                     : "Self-replacing each " + dateToText(replaceDay(1)));
    const int first = sellFirstYears(1), last = sellLastYears(1);
    // Equal first and last years show as a one-year span, e.g. 5 and 5 give 5 to 6 years.
    std::string cast = "Sell stock aged " + std::to_string(first) + " to " +
                       std::to_string(first == last ? first + 1 : last) + " years ";
    if (sellLastDay(1) == sellFirstDay(1))
      cast += " on " + dateToText(sellFirstDay(1));
    else
      cast += " from " + dateToText(sellFirstDay(1)) + " to " + dateToText(sellLastDay(1));
    s += row("Cast for age", cast);
    if (e == entEweWether) {
      // The wether group always shows a one-year span starting at its first sale years, on its
      // first sale day.
      s += row("Cast for age wethers", "Sell wethers aged " + std::to_string(sellFirstYears(2)) +
                                           " to " + std::to_string(sellFirstYears(2) + 1) +
                                           " years " + " on " + dateToText(sellFirstDay(2)));
    }
  } else if (e == entSteer || e == entLamb) {
    // Each group gets a sale row, and purchasing groups also a heading and purchase row;
    // enterprise classes in neither branch get only the description.
    for (int g = 1; g <= iReplaceGroups(); ++g) {
      if (purchase(g)) {
        s += heading(std::to_string(g) + ": Buy on " + dateToText(replaceDay(g)));
        s += row("Purchase", purchaseText(g, false));
      }
      std::string sale;
      if (sellWeight(g) > 0) {
        sale = "Sell " + std::to_string(sellFirstYears(g)) +
               " year old animals as they reach a weight of " + formatGeneral(sellWeight(g)) +
               " kg after " + dateToText(sellFirstDay(g));
        // -999 marks the weight-gain trigger as off.
        if (weightGain(g) > -999)
          sale += " or if their weight gain falls below " + formatGeneral(weightGain(g)) +
                  "kg/d over " + std::to_string(gainDays(g)) + " days";
        sale += ". Sell any remaining " + std::to_string(sellLastYears(g)) +
                " year old animals on " + dateToText(sellLastDay(g));
      } else {
        sale = "Sell " + std::to_string(sellFirstYears(g)) + " year old animals on " +
               dateToText(sellFirstDay(g));
      }
      s += row(e == entLamb ? "Sell lambs" : "Sell steers", sale);
    }
  }
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
