/*
 * Keeps a supplement ration as a record whose "supp" array holds one record per ingredient,
 * addressed from 1, plus a ration choice. Every per-ingredient accessor goes through ingField and
 * Ingredient, which bound the index. copyTo and copyFrom move the name, roughage flag and
 * nutritive values between an ingredient and a TSupplement. overallMix folds the ingredients into
 * one amount-weighted TSupplement, which asHTML shows as an extra column next to the ingredients.
 */
#include "farmsystem/gsupplement.h"

#include "core/textformat.h"

#include <stdexcept>

namespace vdn {

namespace {

// The cells arrive already wrapped in th or td tags; only the label header is added here.
std::string cellRow(const std::string& label, const std::string& cells) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r" + cells + "</tr>";
}

std::string td(const std::string& text) {
  return "<td style=\"text-align: center;\">" + text + "</td>\r";
}

}  // namespace

TGSupplement::TGSupplement() {
  FItemCode = ikSupplement;
  initAttributes(std::string("<type name=\"supplement_ration\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"supp\" array=\"T\"><element>"
                 "<field name=\"name\" kind=\"string\"/>"
                 "<field name=\"cost\" kind=\"double\"/>"
                 "<field name=\"amount\" kind=\"double\"/>"
                 "<field name=\"roughage\" kind=\"boolean\"/>"
                 "<field name=\"dm_content\" kind=\"double\"/>"
                 "<field name=\"dmd\" kind=\"double\"/>"
                 "<field name=\"me_content\" kind=\"double\"/>"
                 "<field name=\"cp_conc\" kind=\"double\"/>"
                 "<field name=\"prot_dg\" kind=\"double\"/>"
                 "<field name=\"p_conc\" kind=\"double\"/>"
                 "<field name=\"s_conc\" kind=\"double\"/>"
                 "<field name=\"ee_conc\" kind=\"double\"/>"
                 "<field name=\"adip2cp\" kind=\"double\"/>"
                 "<field name=\"ash_alk\" kind=\"double\"/>"
                 "<field name=\"max_passage\" kind=\"double\"/>"
                 "</element></field>"
                 "<field name=\"ration_choice\" kind=\"integer4\"/>"
                 "</type>");
  // A new ration starts with no ingredients rather than whatever element count the declaration
  // gives the array.
  if (TTypedValue* s = field("supp")) s->setElementCount(0);
}

int TGSupplement::Count() const {
  const TTypedValue* s = field("supp");
  return s ? s->memberCount() : 0;
}

void TGSupplement::setCount(int n) {
  TTypedValue* s = field("supp");
  // The old count is read before resizing so that only the added ingredients are set up.
  const int old = Count();
  if (!s || n < 0 || n == old) return;
  s->setElementCount(n);
  // E.g. going from 2 to 4 ingredients sets the amounts of ingredients 3 and 4 to 0; shrinking
  // runs no loop.
  for (int i = old + 1; i <= n; ++i) setIngAmount(i, 0.0);
}

TRationChoice TGSupplement::RationChoice() const {
  const auto v = getIntValue(field("ration_choice"));
  // A stored integer outside the enum's range reads as rcStandard.
  return v >= rcStandard && v <= rcIncStored ? static_cast<TRationChoice>(v) : rcStandard;
}

void TGSupplement::setRationChoice(TRationChoice c) { setIntValue(field("ration_choice"), c); }

TTypedValue* TGSupplement::Ingredient(int i) const {
  const TTypedValue* s = field("supp");
  if (i <= 0 || !s) return nullptr;
  // Indices from 1 to Count() are valid; anything above throws, so callers loop from 1 to Count()
  // inclusive.
  if (i > Count()) throw std::out_of_range("ingredient " + std::to_string(i) + " out of range");
  return s->getMember(i);
}

TTypedValue* TGSupplement::ingField(int i, const char* name) const {
  TTypedValue* e = Ingredient(i);
  // An element that is not a record yields nullptr instead of a field.
  return e && e->isRecord() ? e->getFieldByName(name) : nullptr;
}

// Values are narrowed from double to float; cost and amount are not copied.
TSupplement* TGSupplement::copyTo(TSupplement* g, int idx) const {
  if (!g) return nullptr;
  g->sName = IngName(idx);
  g->bRoughage = IngRoughage(idx);
  g->DM_Propn = static_cast<float>(IngDMContent(idx));
  g->DM_Digestibility = static_cast<float>(IngDMD(idx));
  g->ME_2_DM = static_cast<float>(IngMEContent(idx));
  g->EtherExtract = static_cast<float>(IngEEConc(idx));
  g->CrudeProt = static_cast<float>(IngCPConc(idx));
  g->DgProt = static_cast<float>(IngProtDg(idx));
  g->ADIP_2_CP = static_cast<float>(IngADIP2CP(idx));
  g->Phosphorus = static_cast<float>(IngPConc(idx));
  g->Sulphur = static_cast<float>(IngSConc(idx));
  g->AshAlkalinity = static_cast<float>(IngAshAlk(idx));
  g->MaxPassage = static_cast<float>(IngMaxPassage(idx));
  return g;
}

// The ingredient must already exist: these setters resize nothing, and an index past Count()
// throws from Ingredient.
void TGSupplement::copyFrom(const TSupplement* g, int idx) {
  if (!g) return;
  setIngName(idx, g->sName);
  setIngRoughage(idx, g->bRoughage);
  setIngDMContent(idx, g->DM_Propn);
  setIngDMD(idx, g->DM_Digestibility);
  setIngMEContent(idx, g->ME_2_DM);
  setIngEEConc(idx, g->EtherExtract);
  setIngCPConc(idx, g->CrudeProt);
  setIngProtDg(idx, g->DgProt);
  setIngADIP2CP(idx, g->ADIP_2_CP);
  setIngPConc(idx, g->Phosphorus);
  setIngSConc(idx, g->Sulphur);
  setIngAshAlk(idx, g->AshAlkalinity);
  setIngMaxPassage(idx, g->MaxPassage);
}

// With no ingredients the mix is left untouched. Ingredient 1 is copied whatever its amount, and S
// counts only positive amounts.
void TGSupplement::overallMix(TSupplement& mix) const {
  if (Count() < 1) return;
  copyTo(&mix, 1);
  double S = IngAmount(1) > 0 ? IngAmount(1) : 0.0;
  TSupplement ing;
  for (int r = 2; r <= Count(); ++r) {
    const double a = IngAmount(r);
    // Zero, negative and NaN amounts are skipped and add nothing to S.
    if (!(a > 0)) continue;
    copyTo(&ing, r);
    // S/(S+a) is the running total over the new total, e.g. amounts 0.5, 0.3 and 0.2 give 0.5/0.8
    // = 0.625 for the second ingredient and 0.8/1.0 = 0.8 for the third.
    mix.Mix(mix, ing, static_cast<float>(S / (S + a)));
    S += a;
  }
}

std::string TGSupplement::description() const {
  std::string s = "Supplement: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription:" + Descr();
  s += "\r\n";
  for (int i = 1; i <= Count(); ++i)
    s += "\r\n" + IngName(i) + ": " + formatReal("3.0f", IngAmount(i) * 100.0) + "%";
  return s;
}

std::string TGSupplement::asHTML(bool /*bRecurse*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  const int n = Count();
  // There is one label column, one column per ingredient and an overall-mix column from two
  // ingredients on; e.g. 3 ingredients give 5 columns, while 0 or 1 give 2.
  const int cols = n < 2 ? 2 : n + 2;
  std::string s = htmlTableStart("supplement", ItemType(), Name());
  if (!Descr().empty()) {
    s += "<tr>\r<th class=\"row\">Description</th>\r<td colspan=\"" + std::to_string(cols - 1) +
         "\">" + htmlEscape(Descr()) + "</td>\r</tr>\r\n";
    // The blank spacer row spans the full width of the table.
    s += "<tr>\r<td colspan=\"" + std::to_string(cols) + "\">&nbsp;</td>\r</tr>\r\n";
  }
  if (n > 0) {
    TSupplement mix;
    overallMix(mix);
    // With a single ingredient the mix would equal it, so no mix column is shown.
    const bool withMix = n >= 2;
    const auto head = [](const std::string& t) {
      return "<th class=\"col\" style=\"border-width: 1px;\">" + t + "</th>\r";
    };
    std::string cells;
    for (int i = 1; i <= n; ++i) cells += head(htmlEscape(IngName(i)));
    if (withMix) cells += head("Overall mix");
    s += cellRow("Ingredient", cells) + "\r\n";
    // Each row pairs a getter for the ingredients with a float member of TSupplement for the mix
    // column; a null member shows "100" there, since the proportions of the whole mix sum to it by
    // definition.
    struct Line {
      const char* label;
      double (TGSupplement::*value)(int) const;
      float TSupplement::*mixValue;
      double scale;
      const char* spec;
    };
    const Line lines[] = {
        {"Proportion of mix (%)", &TGSupplement::IngAmount, nullptr, 100.0, "3.0f"},
        {"Dry matter content (%)", &TGSupplement::IngDMContent, &TSupplement::DM_Propn, 100.0,
         "3.0f"},
        {"Dry matter digestibility (%)", &TGSupplement::IngDMD, &TSupplement::DM_Digestibility,
         100.0, "3.0f"},
        {"ME:DM (MJ/kg)", &TGSupplement::IngMEContent, &TSupplement::ME_2_DM, 1.0, "4.1f"},
        {"Crude protein (%)", &TGSupplement::IngCPConc, &TSupplement::CrudeProt, 100.0, "3.0f"},
        {"Rumen-degradable protein (%)", &TGSupplement::IngProtDg, &TSupplement::DgProt, 100.0,
         "3.0f"},
    };
    for (const Line& l : lines) {
      cells.clear();
      // Scale 100 turns fractions into percentages, e.g. a dry matter content of 0.86 prints as
      // 86.
      for (int i = 1; i <= n; ++i) cells += td(formatReal(l.spec, (this->*l.value)(i)*l.scale));
      if (withMix)
        cells += td(l.mixValue ? formatReal(l.spec, static_cast<double>(mix.*l.mixValue) * l.scale)
                               : "100");
      s += cellRow(l.label, cells) + "\r\n";
    }
  }
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
