/*
 * Keeps the livestock definition of an enterprise: breed, reference weights, fleece traits, death
 * rates, and optional grids of initial values indexed by sex and age. The use_defaults flag
 * controls the grids: setting it empties them, and clearing it sizes them from InitGridShape for
 * the enterprise class, with fleece grids only for sheep. setToDefault fills breed values from
 * configuration, falling back to breed parameters, and then switches to the defaults. description
 * and asHTML render these values; asHTML also looks up the farm system's replacement rule to
 * decide which sire breed to show.
 */
#include "farmsystem/gstock.h"

#include "core/textformat.h"
#include "farmsystem/params/animprm.h"
#include "farmsystem/params/sfbconfig.h"

#include <vector>

namespace vdn {

// Rows and columns of the initial-value grids for each enterprise index; rows are sexes and
// columns are age classes, and {0, 0} gives no grid.
const std::array<TGridShape, ENTERPRISE_COUNT> InitGridShape = {
    {{0, 0}, {1, 1}, {2, 4}, {2, 4}, {1, 6}, {2, 5}, {2, 3}, {0, 0}}};

namespace {

const char* const STOCK_DDML =
    "<field name=\"class\" kind=\"string\"/>"
    "<field name=\"breed\" kind=\"string\"/>"
    "<field name=\"srw\" kind=\"double\" unit=\"kg\"/>"
    "<field name=\"male_breed\" kind=\"string\"/>"
    "<field name=\"male_srw\" kind=\"double\" unit=\"kg\"/>"
    "<field name=\"ref_fleece_wt\" kind=\"double\" unit=\"kg\"/>"
    "<field name=\"max_fibre_diam\" kind=\"double\" unit=\"um\"/>"
    "<field name=\"fleece_yield\" kind=\"double\"/>"
    "<field name=\"death_rate\" kind=\"double\" unit=\"/y\"/>"
    "<field name=\"wnr_death_rate\" kind=\"double\" unit=\"/y\"/>"
    "<field name=\"use_defaults\" kind=\"boolean\"/>"
    "<field name=\"live_wt\" array=\"T\"><element kind=\"double\" array=\"T\" unit=\"kg\"/></field>"
    "<field name=\"fleece_wt\" array=\"T\"><element kind=\"double\" array=\"T\" "
    "unit=\"kg\"/></field>"
    "<field name=\"micron\" array=\"T\"><element kind=\"double\" array=\"T\" unit=\"um\"/></field>";

// A value row: label, value and units cells, elements apart by a lone CR.
std::string valueRow(const std::string& label, const std::string& value, const std::string& units) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td class=\"value\">" + value +
         "</td>\r<td class=\"units\">" + units + "</td>\r</tr>\r\n";
}

// Unset grid cells hold -1, so displays show them as 0.
double atLeast0(double v) { return v < 0 ? 0.0 : v; }

std::string cell(const std::string& text) {
  return "<td style=\"text-align: center;\">" + text + "</td>";
}

// A table column: its header and the sex row and age column it reads.
struct Column {
  const char* name;
  int sex, age;
};

}  // namespace

// Keeps existing values; new cells whose row and column both lie beyond the old size get -1, the
// unset marker. Growing from 0 by 0 to 2 by 4 sets all eight cells.
void resizeGrid(TTypedValue* value, int rows, int columns) {
  if (!value) return;
  const int oldRows = value->memberCount();
  // The old width is taken from row 1, on the assumption that every row has the same width.
  const int oldColumns = oldRows > 0 ? value->getMember(1)->memberCount() : 0;
  value->setElementCount(rows);
  for (int r = 1; r <= rows; ++r) value->getMember(r)->setElementCount(columns);
  for (int r = oldRows + 1; r <= rows; ++r)
    for (int c = oldColumns + 1; c <= columns; ++c)
      value->getMember(r)->getMember(c)->setValue(-1.0);
}

TGStock::TGStock() {
  FItemCode = ikLivestock;
  initAttributes(std::string("<type name=\"stock\">") + STANDARD_FIELDS_DDML + STOCK_DDML +
                 "</type>");
  // Starting with defaults also leaves every grid empty.
  setUseDefaultStock(true);
}

void TGStock::setUseDefaultStock(bool b) {
  setBoolValue(field("use_defaults"), b);
  // The grids are resized at once, so switching defaults off gives fresh cells of -1, and
  // switching them on discards every stored value.
  sizeInitArrays();
}

void TGStock::sizeInitArrays() {
  if (UseDefaultStock()) {
    for (const char* g : {"live_wt", "fleece_wt", "micron"}) resizeGrid(field(g), 0, 0);
    return;
  }
  // Shape comes from the enterprise class, so EntClass must be set before defaults are switched
  // off.
  const TGridShape shape = InitGridShape[static_cast<std::size_t>(EntClass())];
  resizeGrid(field("live_wt"), shape.rows, shape.columns);
  const bool sheep = IsSheep();
  for (const char* g : {"fleece_wt", "micron"})
    resizeGrid(field(g), sheep ? shape.rows : 0, sheep ? shape.columns : 0);
}

double TGStock::initValue(std::string_view fieldName, int iSex, int iAge) const {
  // Lambs have one sex row, so sex 2 reads and writes row 1.
  if (EntClass() == entLamb && iSex == 2) iSex = 1;
  const TTypedValue* grid = field(fieldName);
  // A missing grid or out-of-range sex or age gives -1, the same as an unset cell.
  if (!grid || iSex < 1 || iSex > grid->memberCount()) return -1.0;
  const TTypedValue* row = grid->getMember(iSex);
  if (iAge < 1 || iAge > row->memberCount()) return -1.0;
  return getRealValue(row->getMember(iAge), -1.0);
}

void TGStock::setInitValue(std::string_view fieldName, int iSex, int iAge, double v) {
  if (EntClass() == entLamb && iSex == 2) iSex = 1;
  TTypedValue* grid = field(fieldName);
  if (!grid || iSex < 1 || iSex > grid->memberCount()) return;
  TTypedValue* row = grid->getMember(iSex);
  if (iAge < 1 || iAge > row->memberCount()) return;
  setRealValue(row->getMember(iAge), v);
}

bool TGStock::bIsInFarmSystem() const { return Parent() && Parent()->ItemCode() == ikFarmSystem; }

void TGStock::setToDefault() {
  const TEnterprise e = EntClass();
  if (e >= entWether && e <= entLamb) {
    // An EnterpriseAnimal entry of 1 means cattle; every other value is treated as sheep.
    const AnimalType kind = EnterpriseAnimal[static_cast<std::size_t>(e)] == 1 ? Cattle : Sheep;
    TAnimalParamSet& global = globalAnimalParams();
    // A configured breed number with no breed leaves the breed empty and its values 0.
    auto match = [&](const std::string& name) {
      // An empty breed name never reaches Match, so no breed gives no parameters and every
      // fallback below becomes 0.
      return name.empty() ? nullptr : global.Match(name);
    };
    setBreed(global.sBreedName(kind, iConfigAttr(e, 200)));
    const TAnimalParamSet* params = match(Breed());
    float v = fConfigAttr(e, 201);
    // A positive configured value wins; otherwise the breed's own parameter is used.
    setSRW(v > 0 ? v : (params ? params->BreedSRW() : 0.0f));
    if (kind == Sheep) {
      v = fConfigAttr(e, 202);
      setRefFleeceWt(v > 0 ? v : (params ? params->PotentialGFW() : 0.0f));
      v = fConfigAttr(e, 203);
      setMaxFibreDia(v > 0 ? v : (params ? params->MaxMicrons() : 0.0f));
      v = fConfigAttr(e, 204);
      setFleeceYield(v > 0 ? v : (params ? params->FleeceYield() : 0.0f));
    }
    // Breeding enterprises and lambs take a separate sire breed and weight from attributes 205 and
    // 206; the others use their own breed.
    if (EnterpriseConceptions[static_cast<std::size_t>(e)] > 0 || e == entLamb) {
      setMaleBreed(global.sBreedName(kind, iConfigAttr(e, 205)));
      setMaleSRW(fConfigAttr(e, 206));
    } else {
      setMaleBreed(Breed());
      setMaleSRW(0.0);
    }
    // A zero sire weight falls back to the sire breed's reference weight.
    if (MaleSRW() == 0.0) {
      const TAnimalParamSet* sire = match(MaleBreed());
      setMaleSRW(sire ? sire->BreedSRW() : 0.0f);
    }
    setAdultDeathRate(fConfigAttr(e, 207));
    // Weaner death rate starts equal to the adult rate.
    setWeanerDeathRate(AdultDeathRate());
  }
  // Always ends on default initial values, which empties the grids.
  setUseDefaultStock(true);
}

bool TGStock::copyInit(std::string_view initName, const TTypedValue& source) {
  // Before 3.1 the weaner death rate was the adult one.
  if (isOlderVersion(3.1) && source.name() == "death_rate") setWeanerDeathRate(source.asSingle());
  return TGObjectClass::copyInit(initName, source);
}

std::string TGStock::description() const {
  const TEnterprise e = EntClass();
  std::string s = "Stock: " + Name() + "\r\nClass: " + GetEntClassStr();
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n\r\n" + Breed();
  s += "\r\nMature Animal in Av Cond.: " + formatGeneral(SRW()) + "kg";
  if (e == entWether || e == entEwe || e == entEweWether || e == entLamb) {
    s += "\r\nGreasy fleece wt: " + formatReal("3.2f", RefFleeceWt()) + "kg";
    s += "\r\nFibre dia: " + formatReal("2.1f", MaxFibreDia()) + " microns";
    s += "\r\nFleece yield: " + formatReal("3.0f", FleeceYield() * 100.0) + "%";
  }
  if (UseDefaultStock()) {
    s += "\r\n\r\nUsing default initial weights for the breed.";
  } else if (e == entWether || e == entEwe || e == entEweWether || e == entBeefCow) {
    // Wethers read sex row 1 and other classes row 2; age column 1 holds the adults.
    const int sex = e == entWether ? 1 : 2;
    s += "\r\n\r\nAdult initial weights:";
    s += "\r\nWeight   : " + formatReal("3.1f", atLeast0(initLiveWt(sex, 1))) + " kg";
    if (IsSheep()) {
      s += "\r\nFleece wt: " + formatReal("3.2f", atLeast0(initFleeceWt(sex, 1))) + " kg";
      s += "\r\nFibre dia: " + formatReal("3.1f", atLeast0(initFibreDiam(sex, 1))) + " microns";
    }
  }
  return s;
}

// Stock rams come from the flock itself only when the farm system's replacement rule does not
// purchase replacements; otherwise the separate sire breed is shown.
std::string TGStock::sireText() const {
  bool ownRams = false;
  if (bIsInFarmSystem()) {
    if (const TSownfieldObject* policy =
            Parent()->findFirstObjectOfType(ikManagementPolicy, false)) {
      if (const TSownfieldObject* rule = policy->findFirstObjectOfType(ikReplacementRule, false)) {
        const TTypedValue* stock = rule->field("replace_stock");
        const TTypedValue* purchase =
            stock && stock->isRecord() ? stock->getFieldByName("purchase") : nullptr;
        ownRams = !getBoolValue(purchase);
      }
    }
  }
  if (ownRams)
    return htmlEscape(Breed()) + " (Mature ram: " + formatReal("3.1f", SRW() * 1.4) + " kg)";
  return htmlEscape(MaleBreed()) + " (Mature ram: " + formatReal("3.1f", MaleSRW() * 1.4) + " kg)";
}

std::string TGStock::initValueRows() const {
  const TEnterprise e = EntClass();
  auto header = [](const std::vector<Column>& cols) {
    std::string h = "<tr><th></th>";
    for (const Column& c : cols) h += std::string("<th class=\"col\">") + c.name + "</th>";
    return h + "<th></th></tr>\r\n";
  };
  // One row reading grid at each column's sex and age, with unset cells shown as 0.
  auto values = [&](const std::string& label, const std::vector<Column>& cols,
                    std::string_view grid, const char* fmt, const char* units) {
    std::string r = "<tr><th class=\"row\">" + label + "</th>";
    for (const Column& c : cols)
      r += cell(formatReal(fmt, atLeast0(initValue(grid, c.sex, c.age))));
    return r + "<td>" + units + "</td></tr>\r\n";
  };
  auto woolTable = [&](const std::vector<Column>& cols, const std::string& weightLabel) {
    return header(cols) + values(weightLabel, cols, "live_wt", "3.1f", "kg") +
           values("Greasy fleece weight", cols, "fleece_wt", "3.2f", "kg") +
           values("Fibre diameter", cols, "micron", "3.1f", "microns");
  };
  // Sheep age columns: 1 adult, 2 lamb, 3 weaner, 4 yearling.
  const std::vector<Column> eweCols = {
      {"Ewes", 2, 1},        {"Wether Lambs", 1, 2},     {"Wether Weaners", 1, 3},
      {"Ewe Weaners", 2, 3}, {"Wether Yearlings", 1, 4}, {"Ewe Yearlings", 2, 4}};
  switch (e) {
    case entWether:
      return woolTable({{"Wethers", 1, 1}}, "Live weight including fleece");
    case entEwe:
      return woolTable(eweCols, "Live weight including fleece and conceptus");
    case entEweWether: {
      // Ewe-wether flocks show the adult wethers second, followed by the remaining ewe columns.
      std::vector<Column> cols = {eweCols[0], {"Wethers", 1, 1}};
      cols.insert(cols.end(), eweCols.begin() + 1, eweCols.end());
      return woolTable(cols, "Live weight including fleece and conceptus");
    }
    case entBeefCow: {
      std::string s = "<tr><th class=\"row\">Cows (including conceptus)</th>" +
                      cell(formatReal("3.1f", initLiveWt(2, 1)) + " kg") + "<td></td></tr>\r\n";
      s += header({{"Steer/Bull", 1, 0}, {"Heifer", 2, 0}});
      // Calves show only the steer/bull value at age column 2, leaving the heifer cell blank.
      s += "<tr><th class=\"row\">Calves</th>" +
           cell(formatReal("3.1f", atLeast0(initLiveWt(1, 2)))) +
           "<td>&nbsp;</td><td>kg</td></tr>\r\n";
      const struct {
        const char* label;
        int age;
      } rows[] = {{"Weaners", 3}, {"Yearlings", 4}, {"2-3 year olds", 5}};
      // Each age row reads both sexes at the same age column.
      for (const auto& r : rows)
        s += values(r.label, {{"", 1, r.age}, {"", 2, r.age}}, "live_wt", "3.1f", "kg");
      return s;
    }
    case entSteer: {
      std::string s;
      const struct {
        const char* label;
        int age;
      } rows[] = {
          {"Weaners", 3}, {"Yearlings", 4}, {"2 to 3 year olds", 5}, {"3 to 4 year olds", 6}};
      for (const auto& r : rows)
        s += std::string("<tr><th class=\"row\">") + r.label + "</th>" +
             cell(formatReal("3.1f", atLeast0(initLiveWt(1, r.age))) + " kg") + "</tr>\r\n";
      return s;
    }
    case entLamb: {
      const std::vector<Column> cols = {{"Lambs", 1, 3}};
      return woolTable(cols, "Live weight including fleece");
    }
    // Classes without a layout give no rows.
    default:
      return {};
  }
}

std::string TGStock::asHTML(bool /*bRecurse*/, EnterpriseSet /*entType*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  const TEnterprise e = EntClass();
  const bool sheep = IsSheep();
  std::string s = htmlTableStart("stock", ItemType(), Name());
  if (!Descr().empty())
    s += "<tr>\r<th class=\"row\">Description</th>\r<td colspan=\"2\">" + htmlEscape(Descr()) +
         "</td>\r</tr>\r\n";
  s += valueRow("Breed", htmlEscape(Breed()), "");
  if (IsCattle()) s += valueRow("Standard reference weight", formatReal("3.0f", SRW()), "kg");
  if (sheep) {
    s += valueRow("Standard reference weight", formatReal("3.1f", SRW()), "kg");
    s += valueRow("Greasy fleece weight", formatReal("3.2f", RefFleeceWt()), "kg");
    s += valueRow("Fibre diameter", formatReal("2.1f", MaxFibreDia()), "microns");
    s += valueRow("Fleece yield", formatReal("3.0f", FleeceYield() * 100.0), "%");
  }
  if (e == entEwe || e == entEweWether || e == entLamb) s += valueRow("Ram breed", sireText(), "");
  if (e == entBeefCow)
    s += valueRow(
        "Bull breed",
        htmlEscape(MaleBreed()) + " (Mature bull: " + formatReal("3.1f", MaleSRW() * 1.4) + " kg)",
        "");
  s += valueRow("Death rate: adults", formatReal("3.1f", AdultDeathRate() * 100.0), "%/year");
  s += valueRow("Death rate: weaners", formatReal("3.1f", WeanerDeathRate() * 100.0), "%/year");
  // With defaults there is no grid to show, so only a note is written.
  if (UseDefaultStock()) {
    s += std::string("<tr>\r<td colspan=\"3\">Using default values for initial animal") +
         (sheep ? " and fleece" : "") + " weights</td>\r</tr>\r\n";
  } else {
    s +=
        "<tr><td colspan=\"3\"><table>\r\n<caption><b>Initial values</b></caption>\r\n<tbody>\r\n" +
        initValueRows() + "</tbody>\r\n</table></td></tr>\r\n";
  }
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
