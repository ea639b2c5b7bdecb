/*
 * Defines a prices item as a typed-value schema with two parts: hay prices (DMD and CP limits, a
 * price grid and monthly scale factors), and an array of stock price records indexed by animal
 * kind 1..9. Each stock record holds a sale basis, a price level, weight and fat-score limits, a
 * weight-by-fat-score price grid, wool sales and monthly scale factors. Accessors reach nested
 * members through item and sub, which yield null for any missing level or out-of-range index.
 * copyInit upgrades data stored by older versions. The text and HTML renderers choose which animal
 * kinds to show from the enterprise classes the item is valid for.
 */
#include "farmsystem/gprices.h"

#include "core/sdmlvalue.h"
#include "core/textformat.h"
#include "farmsystem/gobjectclass.h"

#include <cctype>

namespace vdn {

// Index 0 is empty so that animal kinds 1..9 index the array directly; kinds 1 and 5 both read
// "steers".
const std::array<const char*, 10> StockPriceNames = {"",        "steers",      "lambs", "cows",
                                                     "heifers", "steers",      "ewes",  "ewe lambs",
                                                     "wethers", "wether lambs"};
// Compared with saleBasis(k): index 2 (per head) gets a one-price layout, while 0 (dressed) and 1
// (live weight) get the weight-based layouts.
const std::array<const char*, 3> SaleBasisNames = {"Dressed weight", "Live weight", "Per head"};
const std::array<const char*, 5> PriceLevelNames = {"One Price", "2 Weights", "3 Weights",
                                                    "Fat Score", "Full Grid"};

namespace {

// Kinds 2, 6, 7, 8 and 9 are the lamb, ewe and wether entries of StockPriceNames; for these the
// renderers add fleece rows and call the hide a skin.
bool isSheepKind(int k) { return k == 2 || k == 6 || k == 7 || k == 8 || k == 9; }

std::string kindName(int k) {
  return k >= 1 && k <= 9 ? StockPriceNames[static_cast<std::size_t>(k)] : "";
}

// "Steer", "Ewe lamb": the first letter upper-cased and one trailing "s" dropped.
std::string rowLabel(int k) {
  std::string s = kindName(k);
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  if (!s.empty() && s.back() == 's') s.pop_back();
  return s;
}

// The label spans two columns because the first column is taken by the section header's rowspan
// cell, which gives four columns in all.
std::string valueRow(const std::string& label, const std::string& value, const std::string& units) {
  return "<tr>\r<td colspan=\"2\">" + label + "</td>\r<td class=\"value\">" + value +
         "</td>\r<td class=\"units\">" + units + "</td>\r</tr>";
}

// The rowspan counts the header row itself plus every row after it in the section. woolSection's
// n+3 is one example: n price rows plus two percentage rows plus the header, and the total also
// comes to n+3 when n is 0 or 1.
std::string header(int rowspan, const std::string& text) {
  return "<tr><th class=\"row\" rowspan=\"" + std::to_string(rowspan) + "\">" + text + "</th></tr>";
}

std::string money(double v) { return "$" + formatReal("0.2f", v); }

}  // namespace

TGPrices::TGPrices() {
  FItemCode = ikPrices;
  FVersion = 0.12;
  initAttributes(
      std::string("<type name=\"returns\">") + STANDARD_FIELDS_DDML +
      "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
      "<field name=\"hay_prices\">"
      "<field name=\"dmd_limits\" kind=\"double\" array=\"T\" unit=\"%\"/>"
      "<field name=\"cp_limits\" kind=\"double\" array=\"T\" unit=\"%\"/>"
      "<field name=\"prices\" array=\"T\"><element kind=\"double\" array=\"T\" unit=\"$\"/></field>"
      "<field name=\"price_scale\" kind=\"double\" array=\"T\"/>"
      "</field>"
      "<field name=\"stock\" array=\"T\"><element>"
      "<field name=\"animal\" kind=\"string\"/>"
      "<field name=\"sale_basis\" kind=\"string\"/>"
      "<field name=\"price_level\" kind=\"string\"/>"
      "<field name=\"carcase_yield\" kind=\"double\" unit=\"$\"/>"
      "<field name=\"skin_price\" kind=\"double\" unit=\"$/head\"/>"
      "<field name=\"greasy_price\" kind=\"double\" unit=\"$/kg\"/>"
      "<field name=\"weight_limits\" kind=\"double\" array=\"T\" unit=\"kg\"/>"
      "<field name=\"fs_limits\" kind=\"double\" array=\"T\"/>"
      "<field name=\"prices\" array=\"T\"><element kind=\"double\" array=\"T\" "
      "unit=\"$/kg\"/></field>"
      "<field name=\"wool_sales\">"
      "<field name=\"micron\" kind=\"double\" array=\"T\"/>"
      "<field name=\"prices\" kind=\"double\" array=\"T\" unit=\"$/kg\"/>"
      "<field name=\"clip_to_fleece\" kind=\"double\"/>"
      "<field name=\"deductions\" kind=\"double\"/>"
      "</field>"
      "<field name=\"price_scale\" kind=\"double\" array=\"T\"/>"
      "</element></field>"
      "</type>");
  // A new item starts with a single valid class, the ungrazed enterprise's text.
  SetValidClasses(1);
  setValidClassStr(1, enterpriseToText(entUngrazed));
}

// Null for a null or non-array value or for an index outside 1..count, so nested calls such as
// item(item(x, w), f) stay null if either level is missing.
TTypedValue* TGPrices::item(TTypedValue* array, int i) {
  if (!array || !array->isArray() || i < 1 || i > array->memberCount()) return nullptr;
  return array->getMember(i);
}

TTypedValue* TGPrices::sub(TTypedValue* record, const char* name) {
  return record && record->isRecord() ? record->getFieldByName(name) : nullptr;
}

// Reads the price at weight row iWeight and fat-score column iFatScore of the kind's grid;
// single-price layouts read (1, 1).
double TGPrices::salePrice(int iAnimal, int iWeight, int iFatScore) const {
  return getRealValue(item(item(stockField(iAnimal, "prices"), iWeight), iFatScore));
}

// Sizes the grid as idx DMD entries, each holding n CP prices; setHayPricesDim(3, 2) gives a 3 × 2
// grid.
void TGPrices::setHayPricesDim(int idx, int n) {
  setHayPricesCount(idx);
  for (int d = 1; d <= idx; ++d) setHayPriceColCount(d, n);
}

// Two missing wool records count as equal; exactly one missing counts as unequal.
bool TGPrices::equalWool(int a, int b) const {
  const TTypedValue* wa = woolSales(a);
  const TTypedValue* wb = woolSales(b);
  if (!wa || !wb) return wa == wb;
  return wa->equals(wb);
}

// Kept as declared: no caller compares the price grids.
bool TGPrices::equalPrices(int, int) const { return true; }

// The default hay grid is a single zero price at (1, 1), which description and haySection show as
// one flat hay price.
void TGPrices::setToDefault() {
  TGMultiClass::setToDefault();
  setHayPricesCount(1);
  setHayPriceColCount(1, 1);
  setHayPrice(1, 1, 0.0);
}

bool TGPrices::copyInit(std::string_view initName, const TTypedValue& source) {
  const TTypedValue* stored = &source;
  std::unique_ptr<TSDMLValue> upgraded;
  // Libraries before 0.11 had no list for the wether lambs: they get a copy of the ewe lambs'
  // (only when the seventh element is there to copy).
  if (isOlderVersion(0.11) && initName == "stock" && source.isArray() &&
      source.memberCount() >= 7) {
    // The caller's source is left unchanged; the upgraded copy only lives until this call returns,
    // after the base copyInit has read it.
    upgraded = std::make_unique<TSDMLValue>(source);
    upgraded->newMember(*source.getMember(7));
    stored = upgraded.get();
  }
  const bool ok = TGMultiClass::copyInit(initName, *stored);
  // Runs after the base copy, so hay prices stored before 0.12 with no price columns end up with
  // the same 1 × 1 zero grid as setToDefault.
  if (isOlderVersion(0.12) && initName == "hay_prices" && HayPricesCount() <= 1 &&
      hayPriceColCount(1) == 0) {
    setHayPricesCount(1);
    setHayPriceColCount(1, 1);
    setHayPrice(1, 1, 0.0);
  }
  return ok;
}

// When the parent is an object class whose enterprise is not among the valid classes, returns 1
// with a message and skips the base checks. Any other parent goes straight to base validation.
int TGPrices::testValidity(std::string& sMessage, bool bRecurse) {
  if (const auto* bound = dynamic_cast<const TGObjectClass*>(Parent());
      bound && !validForClass(bound->EntClass())) {
    sMessage = "This prices object does not support " + enterpriseToText(bound->EntClass());
    return 1;
  }
  return TGMultiClass::testValidity(sMessage, bRecurse);
}

// ---- plain text ----

std::string TGPrices::woolText(int k) const {
  std::string s = "\r\nWool prices for " + kindName(k);
  const int n = woolPriceCount(k);
  // More than one price lists each against its micron; exactly one is shown as a flat fleece
  // price; with none, only the two percentages follow. Prices are stored per kg and shown ×100 in
  // c/kg.
  if (n > 1) {
    for (int i = 1; i <= n; ++i)
      s += "\r\nMicrons: " + formatGeneral(woolMicron(k, i)) +
           " Price: " + formatReal(".0f", woolPrice(k, i) * 100.0) + " c/kg";
  } else if (n == 1) {
    s += "\r\nFleece Price: " + formatReal(".0f", woolPrice(k, 1) * 100.0) + " c/kg";
  }
  s += "\r\nAv. Fleece Price: " + formatReal("0.1f", clipToFleece(k) * 100.0) + "%";
  s += "\r\nWool Commission: " + formatReal("0.1f", woolDeductions(k) * 100.0) + "%";
  return s;
}

// Per-head sales show the price at (1, 1), plus the greasy price for sheep. Dressed or live weight
// sales show either one base price or the weight-by-fat-score grid, and dressing % and skin price
// are added only for dressed weight. Any other basis string adds just the heading.
std::string TGPrices::saleText(int k) const {
  std::string s = "\r\nSale prices for " + kindName(k);
  const std::string basis = saleBasis(k);
  if (basis == SaleBasisNames[2]) {
    s += "\r\nPrice: " + money(salePrice(k, 1, 1)) + " /head";
    if (isSheepKind(k)) s += "\r\nUnshorn fleece: " + money(greasyPrice(k)) + " /kg greasy";
  } else if (basis == SaleBasisNames[0] || basis == SaleBasisNames[1]) {
    const std::string level = priceLevel(k);
    if (level == PriceLevelNames[0]) {
      s += "\r\nBase Price: " + formatReal("0.1f", salePrice(k, 1, 1) * 100.0) + " c/kg";
    } else {
      const int n = weightLimitCount(k);
      // Every row before the last reads "<limit" and the last reads ">limit"; limits 20 and 30
      // give "<20.0 kg" and ">30.0 kg". Rows past the limit count get no label.
      const auto label = [&](int p) {
        return p >= 1 && p <= n
                   ? (p < n ? "<" : ">") + formatReal("0.1f", weightLimit(k, p)) + " kg"
                   : std::string();
      };
      // Fat-score column numbers are taken from row 1's column count.
      if (level == PriceLevelNames[3] || level == PriceLevelNames[4]) {
        s += "\r\n    FS:";
        for (int f = 1; f <= priceColCount(k, 1); ++f) s += " " + formatInteger("3d", f);
      }
      for (int w = 1; w <= priceRowCount(k); ++w) {
        s += "\r\n" + label(w);
        for (int f = 1; f <= priceColCount(k, w); ++f)
          s += " " + formatReal("3.0f", salePrice(k, w, f) * 100.0);
        s += std::string(" c/kg") + (basis == SaleBasisNames[0] ? " DWt" : " LWt");
      }
    }
    if (basis == SaleBasisNames[0]) {
      s += "\r\nDressed: " + formatReal("0.1f", carcaseYield(k) * 100.0) + "%";
      s += "\r\nSkin Price: " + money(skinPrice(k));
    }
  }
  return s;
}

std::string TGPrices::description() const {
  std::string s = "Prices: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  if (validForClass(entWether) || validForClass(entEweWether)) s += "\r\n" + woolText(8);
  if (validForClass(entEwe)) s += "\r\n" + woolText(6);
  if (validForClass(entLamb)) s += "\r\n" + woolText(2);
  // Each valid enterprise appends the sale text of its kinds in the order listed.
  const struct {
    TEnterprise e;
    std::initializer_list<int> kinds;
  } sales[] = {{entWether, {8}}, {entEwe, {6, 7, 9}},     {entEweWether, {6, 8, 7, 9}},
               {entSteer, {1}},  {entBeefCow, {3, 5, 4}}, {entLamb, {2}}};
  for (const auto& sc : sales)
    if (validForClass(sc.e))
      for (int k : sc.kinds) s += "\r\n" + saleText(k);
  // Hay is described only when the grid is 1 × 1.
  if (HayPricesCount() == 1 && hayPriceColCount(1) == 1)
    s += "\r\nHay price: " + money(hayPrice(1, 1)) + " /tonne";
  return s;
}

std::string TGPrices::descriptionByEnt(TEnterprise e) const {
  std::string s = "Prices: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  // Picks the enterprise's main kind; any enterprise not listed falls back to kind 8.
  const int main = (e == entEwe || e == entEweWether) ? 6
                   : e == entSteer                    ? 1
                   : e == entBeefCow                  ? 3
                   : e == entLamb                     ? 2
                                                      : 8;
  if (e == entWether || e == entEwe || e == entEweWether || e == entLamb)
    s += "\r\n" + woolText(main);
  // Ungrazed and hay-cut enterprises have no stock sales. Each saleText starts with its own line
  // break, so the chained calls below need no separator.
  if (e != entUngrazed && e != entHayCut) {
    s += "\r\n" + saleText(main);
    if (e == entEweWether) s += saleText(8);
    if (main == 6) s += saleText(7) + saleText(9);
    if (main == 3) s += saleText(5) + saleText(4);
  }
  return s;
}

// ---- HTML ----

void TGPrices::woolSection(std::vector<std::string>& lines, int k) const {
  const int n = woolPriceCount(k);
  // n+3 holds for every n: n price rows (one when n is 1, none when 0) plus two percentage rows
  // plus the header.
  lines.push_back(header(n + 3, "Wool prices for " + kindName(k)));
  if (n > 1) {
    for (int i = 1; i <= n; ++i)
      lines.push_back(valueRow(formatGeneral(woolMicron(k, i)) + " micron ",
                               formatReal(".0f", woolPrice(k, i) * 100.0), "c/kg"));
  } else if (n == 1) {
    lines.push_back(valueRow("Fleece price", formatReal(".0f", woolPrice(k, 1) * 100.0), "c/kg"));
  }
  lines.push_back(valueRow("Av. Fleece Price", formatReal("0.1f", clipToFleece(k) * 100.0), "%"));
  lines.push_back(valueRow("Wool commission", formatReal("0.1f", woolDeductions(k) * 100.0), "%"));
}

// Builds the body rows first so the header's rowspan can be set from the count r before they are
// appended.
void TGPrices::saleSection(std::vector<std::string>& lines, int k) const {
  const std::string L = rowLabel(k);
  const std::string basis = saleBasis(k);
  const auto cents = [](double v) { return formatReal("0.1f", v * 100.0); };
  if (basis == SaleBasisNames[0] || basis == SaleBasisNames[1]) {
    std::vector<std::string> rows;
    int r = 0;
    const std::string level = priceLevel(k);
    const int n = weightLimitCount(k);
    const auto label = [&](int p) {
      return std::string(p < n ? "&lt" : "&gt") + " " + formatReal("0.1f", weightLimit(k, p)) +
             " kg";
    };
    if (level == PriceLevelNames[0]) {
      rows.push_back(valueRow("Base price", cents(salePrice(k, 1, 1)), "c/kg"));
      r = 1;
    } else if (level == PriceLevelNames[1] || level == PriceLevelNames[2]) {
      for (int p = 1; p <= n; ++p)
        rows.push_back(valueRow(label(p), cents(salePrice(k, p, 1)), "c/kg"));
      r = n;
    } else if (level == PriceLevelNames[3]) {
      const int m = fatScoreLimitCount(k);
      for (int f = 1; f <= m; ++f)
        rows.push_back(valueRow("FS = " + std::to_string(f), cents(salePrice(k, 1, f)), "c/kg"));
      r = m;
    } else if (level == PriceLevelNames[4]) {
      for (int w = 1; w <= priceRowCount(k); ++w) {
        const int m = priceColCount(k, w);
        // In the full grid, each weight band's label cell spans its m fat-score rows; later rows
        // of the band start with a bare "<tr>".
        std::string line = "<tr><td rowspan=\"" + std::to_string(m) + "\">" + label(w) + "</td>";
        for (int f = 1; f <= m; ++f) {
          if (f > 1) line = "<tr>";
          line += "<td>FS = " + std::to_string(f) + "</td><td class=\"value\">" +
                  cents(salePrice(k, w, f)) + "</td><td class=\"units\">c/kg</td></tr>";
          rows.push_back(line);
          ++r;
        }
        // A band with no columns still emits its label row, keeping r equal to the rows emitted.
        if (m == 0) {
          rows.push_back(line + "</tr>");
          ++r;
        }
      }
    }
    // Live weight needs r+1 (header plus rows); dressed weight needs r+3 for the extra dressing
    // and skin rows. Three dressed weight bands give 6.
    lines.push_back(header(basis == SaleBasisNames[1] ? r + 1 : r + 3, L + " sales"));
    lines.insert(lines.end(), rows.begin(), rows.end());
    if (basis == SaleBasisNames[0]) {
      lines.push_back(
          valueRow("Dressing percentage", formatReal("0.1f", carcaseYield(k) * 100.0), "%"));
      lines.push_back(
          valueRow(isSheepKind(k) ? "Skin price" : "Hide value", money(skinPrice(k)), "/head"));
    }
  } else if (basis == SaleBasisNames[2]) {
    lines.push_back(header(isSheepKind(k) ? 3 : 2, L + " sales"));
    lines.push_back(valueRow("Sale price", money(salePrice(k, 1, 1)), "/head"));
    if (isSheepKind(k)) lines.push_back(valueRow("Unshorn fleece", money(greasyPrice(k)), "/head"));
  }
  // Scaling is shown only when some month factor differs from 1.0. Months 1..12 use their
  // abbreviation and any later index shows as a number.
  const int months = priceScaleCount(k);
  bool scaled = false;
  for (int i = 1; i <= months; ++i) scaled = scaled || priceScale(k, i) != 1.0;
  if (scaled) {
    lines.push_back(header(months + 2, L + " price scaling"));
    lines.push_back("<tr><td>Month</td><td>Scale</td></tr>");
    for (int i = 1; i <= months; ++i) {
      const std::string month =
          i <= 12 ? std::string(MonthAbbrevNames[static_cast<std::size_t>(i)]) : std::to_string(i);
      lines.push_back("<tr><td>" + month + "</td><td>" + formatGeneral(priceScale(k, i)) +
                      "</td></tr>");
    }
  }
}

void TGPrices::haySection(std::vector<std::string>& lines) const {
  lines.push_back(header(2, "Hay sales"));
  if (HayPricesCount() == 1 && hayPriceColCount(1) == 1) {
    lines.push_back(valueRow("Price", money(hayPrice(1, 1)), "/tonne"));
    return;
  }
  // A grid is nested inside one row that spans the three body columns.
  lines.push_back("<tr><td colspan=\"3\"><table class=\"prices\">");
  lines.push_back("<tbody>");
  std::string head = "<tr><td colspan=\"2\" style=\"text-align: right;\">DMD</td>";
  // Columns are DMD bands: ">" marks the column whose index equals the DMD limit count, and "<"
  // marks every other column.
  for (int d = 1; d <= HayPricesCount(); ++d)
    head += std::string("<td>") + (d == HayDMDLimitCount() ? "&gt" : "&lt") + " " +
            formatGeneral(hayDMDLimit(d) * 100.0) + "%</td>";
  lines.push_back(head + "<td></td></tr>");
  const int cp = HayCPLimitCount();
  // Rows are CP bands, counted from the first DMD entry's column count. Rows beyond the CP limits
  // get a blank two-cell label, and the "CP" cell spans the first cp rows.
  for (int c = 1; c <= hayPriceColCount(1); ++c) {
    std::string line = "<tr>";
    if (c > cp) {
      line += "<td colspan=\"2\"></td>";
    } else {
      if (c == 1) line += "<td rowspan=\"" + std::to_string(cp) + "\">CP</td>";
      line += std::string("<td>") + (c == cp ? "&gt" : "&lt") + " " +
              formatGeneral(hayCPLimit(c) * 100.0) + "%</td>";
    }
    for (int d = 1; d <= HayPricesCount(); ++d)
      line += "<td>" + formatGeneral(hayPrice(d, c)) + "</td>";
    lines.push_back(line + "<td>$/tonne</td></tr>");
  }
  lines.push_back("</tbody>");
  lines.push_back("</table></td></tr>");
}

std::string TGPrices::asHTML(bool /*bRecurse*/, EnterpriseSet entType) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  const std::string typeName = itemTypeName(ItemType());
  std::vector<std::string> lines;
  lines.push_back("<table class=\"prices\">");
  std::string caption = "<caption><b>" + typeName;
  // The name is added to the caption only when it is set and differs from the type name.
  if (!Name().empty() && Name() != typeName) caption += ": " + htmlEscape(Name());
  lines.push_back(caption + "</b></caption>");
  lines.push_back("<tbody>");
  if (Descr().size() > 1)
    lines.push_back("<tr>\r<th class=\"row\">Description</th>\r<td colspan=\"4\">" +
                    htmlEscape(Descr()) + "</td>\r</tr>");
  // An enterprise is rendered only if it is both requested in entType and valid for this item.
  const auto wanted = [&](TEnterprise e) { return entType.contains(e) && validForClass(e); };
  if (wanted(entWether) || wanted(entEweWether)) woolSection(lines, 8);
  if (wanted(entEwe) || wanted(entEweWether)) woolSection(lines, 6);
  if (wanted(entLamb)) woolSection(lines, 2);
  if (wanted(entWether) || wanted(entEweWether)) saleSection(lines, 8);
  if (wanted(entEwe) || wanted(entEweWether))
    for (int k : {6, 7, 9}) saleSection(lines, k);
  if (wanted(entSteer)) saleSection(lines, 1);
  if (wanted(entBeefCow))
    for (int k : {3, 5, 4}) saleSection(lines, k);
  if (wanted(entLamb)) saleSection(lines, 2);
  haySection(lines);
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  std::string s;
  // Joins lines with CR LF, with no line break after the last one.
  for (std::size_t k = 0; k < lines.size(); ++k) s += (k ? "\r\n" : "") + lines[k];
  return s;
}

}  // namespace vdn
