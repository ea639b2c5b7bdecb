/*
 * Models a paddock soil as typed attribute arrays: per-layer depths and horizon links, per-horizon
 * parameter records, and per-layer initial water. Private helpers count, resize and index these
 * arrays with 1-based bounds checks, and the inline accessors in the class sit on top of them.
 * setToDefault builds two layers, each with its own horizon, from configuration and a default
 * texture table, deriving hydraulic values by pedotransfer. description and asHTML always show
 * horizons 1 and 2 as topsoil and subsoil.
 */
#include "farmsystem/gsoil.h"

#include "core/textformat.h"
#include "farmsystem/params/pedotran.h"
#include "farmsystem/params/sfbconfig.h"

namespace vdn {

namespace {

// Layers holds cumulative depths, horizons maps each layer to a horizon index, and params holds
// one record per horizon.
const char* const SOIL_DDML =
    "<field name=\"northcote_id\" kind=\"string\"/>"
    "<field name=\"layers\" kind=\"double\" array=\"T\" unit=\"mm\"/>"
    "<field name=\"horizons\" kind=\"integer4\" array=\"T\"/>"
    "<field name=\"params\" array=\"T\"><element>"
    "<field name=\"bd\" kind=\"double\" unit=\"Mg/m^3\"/>"
    "<field name=\"sat\" kind=\"double\" unit=\"mm/mm\"/>"
    "<field name=\"dul\" kind=\"double\" unit=\"mm/mm\"/>"
    "<field name=\"ll15\" kind=\"double\" unit=\"mm/mm\"/>"
    "<field name=\"shc\" kind=\"double\" unit=\"mm/day\"/>"
    "<field name=\"clay\" kind=\"double\" unit=\"g/g\"/>"
    "<field name=\"sand\" kind=\"double\" unit=\"g/g\"/>"
    "</element></field>"
    "<field name=\"evap_alpha\" kind=\"double\" unit=\"mm/d^0.5\"/>"
    "<field name=\"soil_albedo\" kind=\"double\"/>"
    "<field name=\"sw\" kind=\"double\" array=\"T\" unit=\"mm/mm\"/>"
    "<field name=\"snow_pack\" kind=\"double\" unit=\"mm\"/>"
    "<field name=\"cn_bare\" kind=\"double\"/>";

// Two values three spaces apart, for the topsoil and subsoil columns.
std::string pair(const char* spec, double a, double b) {
  return formatReal(spec, a) + "   " + formatReal(spec, b);
}

std::string row2(const std::string& label, const std::string& a, const std::string& b) {
  return "<tr><th class=\"row\" style=\"text-align: left;\">" + label +
         "</th><td style=\"text-align: center;\">" + a + "</td><td style=\"text-align: center;\">" +
         b + "</td></tr>\r\n";
}

// Value cell spans span columns, so a single value lines up with a two-column table.
std::string row1(const std::string& label, const std::string& value, int span) {
  return "<tr><th class=\"row\">" + label + "</th><td colspan=\"" + std::to_string(span) + "\">" +
         value + "</td></tr>\r\n";
}

}  // namespace

TGSoil::TGSoil() {
  FItemCode = ikSoil;
  FVersion = 0.13;
  initAttributes(std::string("<type name=\"soil\">") + STANDARD_FIELDS_DDML + SOIL_DDML +
                 "</type>");
}

// Gives 0 when the field is missing or not an array.
int TGSoil::count(std::string_view name) const {
  const TTypedValue* v = field(name);
  return v && v->isArray() ? v->memberCount() : 0;
}

// A negative count, a missing field or a field that is not an array leaves the field unchanged.
void TGSoil::resize(std::string_view name, int n) {
  TTypedValue* v = field(name);
  if (v && v->isArray() && n >= 0) v->setElementCount(n);
}

// 1-based; gives nullptr outside 1..count, and the accessors pass that on unchecked.
TTypedValue* TGSoil::element(std::string_view name, int i) const {
  const TTypedValue* v = field(name);
  if (!v || !v->isArray() || i < 1 || i > v->memberCount()) return nullptr;
  return v->getMember(i);
}

TTypedValue* TGSoil::getHorizonParam(int h, std::string_view name) const {
  TTypedValue* p = getHorizonParams(h);
  return p && p->isRecord() ? p->getFieldByName(name) : nullptr;
}

void TGSoil::setToDefault() {
  // The arrays must be sized first, because the setters below ignore indices outside the current
  // counts.
  setLayerCount(2);
  setHorizonCount(2);
  setParamCount(2);
  setSWCount(2);
  setLayerHorizon(1, 1);
  setLayerHorizon(2, 2);
  TDefaultTexDataArray& textures = defaultTextures();
  // The texture table is filled before the configured indices are checked against it.
  loadDefaultTextures(textures);
  for (int i = 1; i <= 2; ++i) {
    // Topsoil reads attributes 1210 to 1213 and subsoil 1220 to 1223: depth, bulk density, texture
    // index and initial water.
    const int k = 1200 + 10 * i;
    setLayerDepth(i, iConfigAttr(0, k));
    setHorizonBD(i, fConfigAttr(0, k + 1));
    const int t = iConfigAttr(0, k + 2);
    // A texture index outside the loaded table throws TConfigError instead of reading past it.
    if (t < 0 || t >= static_cast<int>(textures.size())) {
      throw TConfigError("Soil texture " + std::to_string(t) + " of attribute " +
                         std::to_string(k + 2) + " is not in the default texture table");
    }
    const TDefaultTexData& tex = textures[static_cast<std::size_t>(t)];
    float sat = 0, dul = 0, ll15 = 0, ksat = 0, alpha = 0;
    // Bulk density goes in, and the water limits, conductivity and evaporation alpha come out; the
    // first argument is true only for the topsoil.
    pedotransfer(i == 1, tex.PSD, sat, static_cast<float>(horizonBD(i)), dul, ll15, ksat, alpha);
    setHorizonDUL(i, dul);
    setHorizonLL15(i, ll15);
    setHorizonSHC(i, ksat);
    setHorizonClay(i, tex.PSD[1]);
    setHorizonSand(i, tex.PSD[3]);
    // Only the topsoil alpha sets soil evaporation.
    if (i == 1) setSoilEvaporation(alpha);
    float sw = fConfigAttr(0, k + 3);
    // A configured initial water of 0 starts the horizon at its wilting point, LL15.
    setInitialSW(i, sw == 0.0f ? horizonLL15(i) : sw);
  }
  setSoilAlbedo(fConfigAttr(0, 1214));
}

bool TGSoil::copyInit(std::string_view initName, const TTypedValue& source) {
  // For data older than 0.13, loading layers first resets every field to defaults, so fields that
  // the old data lacks hold default values.
  if (isOlderVersion(0.13) && initName == "layers") setToDefault();
  return TSownfieldObject::copyInit(initName, source);
}

std::string TGSoil::description() const {
  std::string s = "Soil: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n\r\n           Topsoil   Subsoil";
  s += "\r\nDepth:      " + formatReal("5.0f", layerDepth(1)) + "  " +
       formatReal("5.0f", layerDepth(2)) + "   mm";
  s += "\r\nW at FC:     " + pair("4.2f", horizonDUL(1), horizonDUL(2)) + "   mm^3/mm^3";
  s += "\r\nW at WP:     " + pair("4.2f", horizonLL15(1), horizonLL15(2)) + "   mm^3/mm^3";
  s += "\r\n     BD:      " + pair("4.2f", horizonBD(1), horizonBD(2)) + "   Mg/m^3";
  // SHC is stored per day and shown per hour: 48 mm/day shows as 2.00 mm/hr.
  s += "\r\n    SHC:    " + pair("4.2f", horizonSHC(1) / 24.0, horizonSHC(2) / 24.0) + "   mm/hr";
  s += "\r\n     WC:      " + pair("4.2f", initialSW(1), initialSW(2)) + "   mm^3/mm^3";
  s += "\r\nEvap :     " + formatReal("4.2f", SoilEvaporation()) + "   mm/d^0.5";
  s += "\r\nSoil albedo:  " + formatReal("4.2f", SoilAlbedo());
  // A curve number of 0 or less means the default is used.
  s += "\r\nSCS CN:  " +
       (CNBareSoil() > 0 ? formatReal("4.2f", CNBareSoil()) : std::string("Using default"));
  return s;
}

std::string TGSoil::asHTML(bool /*bRecurse*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = htmlTableStart("soil", ItemType(), Name());
  if (!Descr().empty()) s += row1("Description", htmlEscape(Descr()), 2);
  // The parameter rows appear only when layers exist, and they always read horizons 1 and 2.
  if (LayerCount() > 0) {
    s += row1("Soil albedo", formatReal("4.2f", SoilAlbedo()), 2);
    s += row1("Soil evaporation", formatReal("4.1f", SoilEvaporation()) + " mm/d<sup>\u00bd</sup>",
              2);
    s +=
        row1("SCS runoff curve no.",
             CNBareSoil() > 0 ? formatReal("4.2f", CNBareSoil()) : std::string("Using default"), 2);
    // Blank spacer row across all three columns.
    s += "<tr><td colspan=\"3\">&nbsp</td></tr>\r\n";
    s += "<tr><th class=\"row\" style=\"text-align: left;\">&nbsp;</th>"
         "<th class=\"col\" style=\"text-align: center;\">Topsoil</th>"
         "<th class=\"col\" style=\"text-align: center;\">Subsoil</th></tr>\r\n";
    s += row2("Cumulative depth (mm)", formatReal("5.0f", layerDepth(1)),
              formatReal("5.0f", layerDepth(2)));
    s += row2("Field capacity (m<sup>3</sup>/m<sup>3</sup>)", formatReal("3.2f", horizonDUL(1)),
              formatReal("3.2f", horizonDUL(2)));
    s += row2("Wilting point (m<sup>3</sup>/m<sup>3</sup>)", formatReal("3.2f", horizonLL15(1)),
              formatReal("3.2f", horizonLL15(2)));
    s += row2("Bulk density (Mg/m<sup>3</sup>)", formatReal("4.2f", horizonBD(1)),
              formatReal("4.2f", horizonBD(2)));
    s += row2("Saturated conductivity (mm/hr)", formatReal("5.2f", horizonSHC(1) / 24.0),
              formatReal("5.2f", horizonSHC(2) / 24.0));
    s += row2("Initial water (m<sup>3</sup>/m<sup>3</sup>)", formatReal("3.2f", initialSW(1)),
              formatReal("3.2f", initialSW(2)));
  }
  return s + "</tbody>\r\n</table>\r\n";
}

}  // namespace vdn
