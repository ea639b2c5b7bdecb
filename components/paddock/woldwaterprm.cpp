/*
 * Holds a layered soil's water parameters and moves them between three forms: the in-memory
 * record, a typed value that is written as XML text, and a byte stream that carries either a
 * headed binary layout or a length-prefixed UTF-16 XML text. Each reader fills a copy, runs derive
 * through deriveParams to check the inputs and rebuild every derived array, and only then assigns
 * the copy to *this, so a throw leaves the object unchanged. Layer 0 is the surface, and layers
 * 1..LastLayer hold the soil. Adjacent layers with identical properties form a horizon, and the
 * value form stores each horizon's properties once.
 */
#include "components/paddock/woldwaterprm.h"

#include "core/ddmlvalue.h"
#include "core/sdmlvalue.h"
#include "core/typeval.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

namespace vdn {

namespace {

constexpr std::string_view HEADER = "WOLDMERE Water Params v1.0";
// One length byte followed by the 26 characters of HEADER.
constexpr std::size_t HEADER_BYTES = 27;
// Used as the default in setDoubleMember, so a field is still written unless its value lies within
// 1e-8 of -999.9.
constexpr double UNSET = -999.9;

std::string num(int i) { return std::to_string(i); }

// Binary arrays always carry at least 16 entries, 0..15, whatever the layer count: lastLayer 4
// gives 16 entries and lastLayer 20 gives 21.
int entryCount(int lastLayer) { return std::max(lastLayer, 15) + 1; }

bool isFiniteValue(double v) { return std::isfinite(v); }

// The double that a Single's shortest text stands for, so that 1.325f is written as 1.325.
double shortDouble(float f) {
  // Infinities and NaN are widened directly and are not passed through text.
  if (!std::isfinite(f)) return f;
  return std::strtod(formatGeneralReal(f).c_str(), nullptr);  // strtod: subnormals are no error
}

void checkLayerCount(int n) {
  if (n < 0 || n > MAX_SOIL_LAYERS)
    throw SoilError("Soil layer count must lie in 0..50: " + num(n));
}

// Sets the snow and interception constants, fills whichever of thickness, depth, bulk density or
// saturation is missing, checks every layer and computes the derived arrays, throwing SoilError at
// the first layer that fails.
void derive(TSoilWaterParams& p) {
  checkLayerCount(p.LastLayer);
  const int n = p.LastLayer;
  p.SnowMeltRate = 4.57f;
  p.SnowMeltBase = 0;
  p.InterceptCapacity = 0.55f;
  p.BulkDensity[0] = p.ConcFactor[0] = p.SoilM_SAT[0] = p.SoilM_DUL[0] = p.SoilM_WP[0] =
      p.Layer_MM[0] = 0;
  p.Bottom_MM[0] = 0;  // the surface: a stored non-zero entry would shift every depth

  // Layer 1 alone decides which of the two is the input: thicknesses 100 and 200 give bottoms 100
  // and 300, and bottoms 100 and 300 give thicknesses back as their differences.
  if (p.Layer_MM[1] != 0)
    for (int i = 1; i <= n; ++i) p.Bottom_MM[i] = p.Bottom_MM[i - 1] + p.Layer_MM[i];
  else
    for (int i = 1; i <= n; ++i) p.Layer_MM[i] = p.Bottom_MM[i] - p.Bottom_MM[i - 1];

  // A zero in layer 1 marks the missing quantity; when both bulk density and saturation are
  // non-zero, neither is changed.
  if (p.BulkDensity[1] == 0) {
    for (int i = 1; i <= n; ++i) p.BulkDensity[i] = bulkDensityFromSat(p.SW_SAT[i]);
  } else if (p.SW_SAT[1] == 0) {
    for (int i = 1; i <= n; ++i) {
      p.SW_SAT[i] = satFromBulkDensity(p.BulkDensity[i]);
      // A saturation that does not exceed DUL is replaced by the midpoint of porosity and DUL, so
      // the SAT > DUL check below can still pass.
      if (!(p.SW_SAT[i] > p.SW_DUL[i])) p.SW_SAT[i] = (p.fPorosity(i) + p.SW_DUL[i]) / 2.0f;
    }
  }
  if (p.Albedo == 0) p.Albedo = 0.17f;

  // The checks run after the fill-ins, so derived values are checked too, and the negated
  // comparisons also reject NaN.
  for (int i = 1; i <= n; ++i) {
    if (!(p.Layer_MM[i] > 0) || !isFiniteValue(p.Layer_MM[i]) || !isFiniteValue(p.Bottom_MM[i]))
      throw SoilError("Layer thickness must be positive in layer " + num(i));
    if (!(p.BulkDensity[i] > 0) || !isFiniteValue(p.BulkDensity[i]))
      throw SoilError("Bulk density must be positive in layer " + num(i));
    if (!(p.SW_SAT[i] > p.SW_DUL[i] && p.SW_DUL[i] > p.SW_WP[i] && p.SW_WP[i] >= 0) ||
        !isFiniteValue(p.SW_SAT[i]))
      throw SoilError("Water limits must satisfy SAT > DUL > WP >= 0 in layer " + num(i));
  }

  for (int i = 1; i <= n; ++i) {
    // For example, 100 mm at 1.25 Mg/m^3 gives 100 / 125 = 0.8.
    p.ConcFactor[i] = 100.0f / (p.Layer_MM[i] * p.BulkDensity[i]);
    p.SoilM_SAT[i] = p.Layer_MM[i] * p.SW_SAT[i];
    p.SoilM_DUL[i] = p.Layer_MM[i] * p.SW_DUL[i];
    p.SoilM_WP[i] = p.Layer_MM[i] * p.SW_WP[i];
  }

  // Picks the first layer whose bottom reaches the default depth, within 0.0001, and never goes
  // past layer n: a depth of 150 with bottoms 100 and 300 gives layer 2.
  const int d = p.fDefaultSoilEDepth();
  p.LastSoilELayer = 1;
  while (p.LastSoilELayer < n && d - 0.0001 > p.Bottom_MM[p.LastSoilELayer]) ++p.LastSoilELayer;

  double sum = 0;
  for (int i = 1; i <= n; ++i) {
    // Before normalising, each weight is 0.01 raised to the layer's share of the total depth, so
    // the deepest layer gets 0.01; the next loop scales the weights to sum to 1.
    p.RetainWeight[i] = static_cast<float>(std::pow(0.01, double(p.Bottom_MM[i]) / p.Bottom_MM[n]));
    sum += p.RetainWeight[i];
  }
  for (int i = 1; i <= n; ++i) p.RetainWeight[i] = static_cast<float>(p.RetainWeight[i] / sum);

  // Zero for EvapAlpha <= 3; an alpha of 3.5 gives 9 * 0.5^0.42, about 6.73.
  p.EvapU = static_cast<float>(9.0 * std::pow(std::max(0.0, double(p.EvapAlpha) - 3.0), 0.42));
  if (!isFiniteValue(p.EvapU)) throw SoilError("Soil evaporation parameters are not finite");

  for (int i = 1; i <= n; ++i) {
    // SAT > DUL makes the log ratio negative, so Beta is positive: a DUL/SAT ratio of 0.5 gives
    // -6.119 / -0.693, about 8.83.
    p.Beta[i] =
        static_cast<float>(std::log(0.0022) / std::log(double(p.SoilM_DUL[i]) / p.SoilM_SAT[i]));
    if (!isFiniteValue(p.ConcFactor[i]) || !isFiniteValue(p.SoilM_SAT[i]) ||
        !isFiniteValue(p.RetainWeight[i]) || !isFiniteValue(p.Beta[i]))
      throw SoilError("Derived soil water parameters are not finite in layer " + num(i));
  }
}

// ---- binary stream ------------------------------------------------------------------------

class ByteWriter {
 public:
  // Writes low byte first whatever the host byte order, matching ByteReader.
  explicit ByteWriter(std::ostream& s) : out(s) {}
  void u8(std::uint8_t b) { out.put(static_cast<char>(b)); }
  void u16(std::uint16_t v) {
    u8(static_cast<std::uint8_t>(v & 0xFF));
    u8(static_cast<std::uint8_t>(v >> 8));
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  // Stores the float's IEEE bit pattern as a little-endian u32.
  void single(float f) { u32(std::bit_cast<std::uint32_t>(f)); }
  // Writes entries 0..m-1, so the surface entry 0 is written as well.
  void array(const SoilArray& a, int m) {
    for (int i = 0; i < m; ++i) single(a[i]);
  }

 private:
  std::ostream& out;
};

// Reads first from the bytes already taken (the header candidate), then from the stream.
class ByteReader {
 public:
  // pos marks how many bytes of `taken` have already been consumed; the rest of them are served
  // before any byte is read from the stream.
  ByteReader(std::istream& s, std::vector<std::uint8_t> taken, std::size_t from)
      : in(s), prefix(std::move(taken)), pos(from) {}
  // Throws SoilError at end of stream, so a truncated record never yields a partial value.
  std::uint8_t u8() {
    if (pos < prefix.size()) return prefix[pos++];
    const int c = in.get();
    if (c == std::char_traits<char>::eof())
      throw SoilError("Soil water parameter stream is too short");
    return static_cast<std::uint8_t>(c);
  }
  std::uint16_t u16() {
    // The low byte goes into its own variable first, which fixes the reading order of the two
    // bytes.
    const std::uint16_t lo = u8();
    return static_cast<std::uint16_t>(lo | (u8() << 8));
  }
  std::uint32_t u32() {
    const std::uint32_t lo = u16();
    return lo | (std::uint32_t(u16()) << 16);
  }
  float single() { return std::bit_cast<float>(u32()); }
  void skip(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) u8();
  }
  // Clears the array and then fills entries 0..m-1.
  void array(SoilArray& a, int m) {
    a.clear();
    for (int i = 0; i < m; ++i) a[i] = single();
  }

 private:
  std::istream& in;
  std::vector<std::uint8_t> prefix;
  std::size_t pos;
};

// Throws unless exactly n bytes were read.
std::vector<std::uint8_t> takeBytes(std::istream& s, std::size_t n) {
  std::vector<std::uint8_t> b(n);
  s.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
  if (static_cast<std::size_t>(s.gcount()) != n)
    throw SoilError("Soil water parameter stream is too short");
  return b;
}

// A stream's text of `chars` UTF-16 units, read in pieces so that a damaged count cannot claim
// more memory than the stream holds.
std::u16string takeUTF16(std::istream& s, std::uint32_t chars) {
  const std::size_t want = std::size_t(chars) * 2;
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t PIECE = 65536;
  // Each read is at most 64 KiB, so 100000 characters (200000 bytes) are read as 65536, 65536,
  // 65536 and 3392 bytes, and a short stream throws before memory grows further.
  while (bytes.size() < want) {
    const std::size_t n = std::min(PIECE, want - bytes.size());
    const std::size_t at = bytes.size();
    bytes.resize(at + n);
    s.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(n));
    if (static_cast<std::size_t>(s.gcount()) != n)
      throw SoilError("Soil water parameter stream holds fewer characters than its count of " +
                      std::to_string(chars));
  }
  std::u16string text(chars, u'\0');
  for (std::size_t i = 0; i < chars; ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

// Element type of the "params" array: one record per horizon, whose field names are the ones
// readFromValue looks up.
std::string paramsDDML() {
  return "<type array=\"T\"><element>"
         "<field name=\"bd\" kind=\"double\" unit=\"Mg/m^3\"/>"
         "<field name=\"sat\" kind=\"double\" unit=\"mm/mm\"/>"
         "<field name=\"dul\" kind=\"double\" unit=\"mm/mm\"/>"
         "<field name=\"ll15\" kind=\"double\" unit=\"mm/mm\"/>"
         "<field name=\"shc\" kind=\"double\" unit=\"mm/d\"/>"
         "<field name=\"clay\" kind=\"double\" unit=\"g/g\"/>"
         "<field name=\"sand\" kind=\"double\" unit=\"g/g\"/>"
         "</element></type>";
}

}  // namespace

// For example, BD 1.325 gives 0.93 * 0.5 = 0.465.
float satFromBulkDensity(float BD) { return static_cast<float>((1.0 - BD / 2.65) * 0.93); }

float bulkDensityFromSat(float SAT) {
  // The inverse of satFromBulkDensity with a floor of 0.8: SAT 0.465 gives 1.325, and SAT 0.93
  // gives 0, which is raised to 0.8.
  return static_cast<float>(std::max(0.8, (1.0 - SAT / 0.93) * 2.65));
}

// Copies only the input fields into a fresh record and derives the rest; LastSoilELayer is then
// taken back from src, because deriving recomputes it.
TSoilWaterParams TSoilWaterParams::derivedFrom(const TSoilWaterParams& src) {
  TSoilWaterParams p;
  p.LastLayer = src.LastLayer;
  p.Layer_MM = src.Layer_MM;
  p.BulkDensity = src.BulkDensity;
  p.SW_SAT = src.SW_SAT;
  p.SW_DUL = src.SW_DUL;
  p.SW_WP = src.SW_WP;
  p.SatCond = src.SatCond;
  p.PSD = src.PSD;
  p.EvapAlpha = src.EvapAlpha;
  p.Albedo = src.Albedo;
  p.CN_BareSoil = src.CN_BareSoil;
  p.deriveParams();
  p.LastSoilELayer = src.LastSoilELayer;
  return p;
}

void TSoilWaterParams::deriveParams() {
  // Works on a copy so that a throw in derive leaves *this untouched.
  TSoilWaterParams p = *this;
  derive(p);
  *this = p;
}

float TSoilWaterParams::fPorosity(int iLayer) const {
  return static_cast<float>(1.0 - BulkDensity[iLayer] / 2.65);
}

float TSoilWaterParams::fAirDry(int iLayer) const {
  // For example, WP 0.1 gives min(0.1, 0.0224) = 0.0224.
  return std::min(SW_WP[iLayer], static_cast<float>(0.184 * SW_WP[iLayer] + 0.004));
}

float TSoilWaterParams::fCampbellParam(int iLayer) const {
  // Outside layers 1..LastLayer the result is 0.
  if (iLayer < 1 || iLayer > LastLayer) return 0;
  return static_cast<float>(std::log(150.0) / std::log(double(SW_DUL[iLayer]) / SW_WP[iLayer]));
}

// Walks down the layers until 30 mm of DUL-minus-WP water is reached; a layer that holds none
// counts fully. With 100 mm holding 20 mm and then 200 mm holding 40 mm, D = 100 + 0.25 * 200 =
// 150.
int TSoilWaterParams::fDefaultSoilEDepth() const {
  double A = 0, D = 0;
  for (int i = 1; i <= LastLayer; ++i) {
    const double a = double(SoilM_DUL[i]) - SoilM_WP[i];
    const double f = a <= 0 ? 1.0 : std::clamp((30.0 - A) / a, 0.0, 1.0);
    A += a;
    D += f * Layer_MM[i];
  }
  // Rounds up to a multiple of 10 mm and caps at 300: 150 stays 150, while 151 becomes 160.
  return std::min(300, 10 * static_cast<int>(std::trunc(D / 10.0 + 0.99999)));
}

float TSoilWaterParams::fDefaultAlpha() const {
  const double x = SatCond[1] / 320.0;
  double v;
  // The three pieces meet at their boundaries: both sides give 3.0 at x = exp(-3.75) and 4.5 at x
  // = 1, which is a SatCond of 320.
  if (x < std::exp(-3.75))
    v = 3.0;
  else if (x < 1)
    v = 0.4 * std::log(x) + 4.5;
  else
    v = 1.2 * std::pow(x, -4.0) + 3.3;
  return static_cast<float>(std::round(10.0 * v) / 10.0);
}

bool TSoilWaterParams::bLayersDiffer(int a, int b) const {
  // Exact comparisons of six fields, so any difference at all starts a new horizon.
  return BulkDensity[a] != BulkDensity[b] || SW_SAT[a] != SW_SAT[b] || SW_DUL[a] != SW_DUL[b] ||
         SW_WP[a] != SW_WP[b] || SatCond[a] != SatCond[b] || PSD[a] != PSD[b];
}

// The horizon number is 1 plus the count of changes up to iLayer: properties A, A, B, B, A give
// horizons 1, 1, 2, 2, 3, so a property set that returns later counts as a new horizon.
int TSoilWaterParams::iHorizon(int iLayer) const {
  int h = 1;
  for (int j = 2; j <= iLayer && j <= MAX_SOIL_LAYERS; ++j)
    if (bLayersDiffer(j, j - 1)) ++h;
  return h;
}

int TSoilWaterParams::iHorizonCount() const { return LastLayer < 2 ? 1 : iHorizon(LastLayer); }

// Returns the first layer of the horizon; a number past the last horizon gives LastLayer.
int TSoilWaterParams::iHorizonLayer(int iHorizonNo) const {
  int layer = 1, h = 1;
  while (h < iHorizonNo && layer < LastLayer) {
    ++layer;
    if (bLayersDiffer(layer, layer - 1)) ++h;
  }
  return layer;
}

void TSoilWaterParams::PedoTransfer(TPTMethod aMethod, int iSTR) {
  TSoilWaterParams p = *this;
  checkLayerCount(p.LastLayer);
  for (int i = 1; i <= p.LastLayer; ++i) {
    // C is PSD entry 0 and S is the sum of entries 2 and 3, the pair that writeToValue stores as
    // "clay" and "sand".
    const double C = p.PSD[i][0];
    const double S = double(p.PSD[i][2]) + p.PSD[i][3];
    // Checked because both methods take log(C).
    if (!(C > 0)) throw SoilError("Clay fraction must be positive in layer " + num(i));
    const double por = p.fPorosity(i);
    double sat, dul, wp;
    // The default method scales porosity by texture and iSTR and gets DUL and WP at 100 and 15000;
    // the other method solves psi = A * theta^B for theta at 333 and 15000 and ignores iSTR.
    if (aMethod == TPTMethod::ptfDefault) {
      sat = por * (0.775 + 0.245 * C + 0.034 * iSTR);
      const double B = -0.042 + 0.054 * std::log(C);
      const double A = -0.31 - 3.45 * B + 0.34 * C + 0.05 * iSTR;
      dul = sat * std::exp(A + B * std::log(100.0));
      wp = sat * std::exp(A + B * std::log(15000.0));
    } else {
      const double A = std::exp(2.512 - 7.15 * C - 4.88 * S * S - 42.85 * S * S * C);
      const double B = -3.14 - 22.2 * C * C - 34.84 * S * S * C;
      sat = std::min(0.98 * por, 0.587 + 0.0554 * std::log(C) - 0.07251 * S);
      dul = std::pow(333.0 / A, 1.0 / B);
      wp = std::pow(15000.0 / A, 1.0 / B);
    }
    p.SW_SAT[i] = static_cast<float>(sat);
    p.SW_DUL[i] = static_cast<float>(dul);
    p.SW_WP[i] = static_cast<float>(wp);
  }
  // Changes reach *this only after the new limits pass derive's checks.
  p.deriveParams();
  *this = p;
}

// ---- value form ---------------------------------------------------------------------------

TTypedValue* findOrAddMember(TTypedValue& value, std::string_view name, std::string_view DDML) {
  // An existing field is reused; otherwise a member is built from the DDML under that name and
  // then looked up again.
  if (TTypedValue* m = value.getFieldByName(name)) return m;
  TDDMLValue blueprint(DDML, "");
  blueprint.setName(name);
  value.newMember(blueprint);
  return value.getFieldByName(name);
}

double getDoubleMember(const TTypedValue& value, std::string_view name, double dDefault) {
  // A non-record or a missing field gives the default.
  if (!value.isRecord()) return dDefault;
  const TTypedValue* m = value.getFieldByName(name);
  return m ? m->asDouble() : dDefault;
}

void setDoubleMember(TTypedValue& value, std::string_view name, std::string_view units,
                     double dDefault, double v) {
  TTypedValue* m = value.getFieldByName(name);
  // An existing field is always overwritten, but a missing one is added only when the value
  // differs from the default: an albedo of 0.17 creates no "soil_albedo" field.
  if (!m && std::fabs(v - dDefault) > 1e-8)
    m = findOrAddMember(value, name, makeDDMLType("double", false, units));
  if (!m) return;
  m->setUnits(units);
  m->setValue(v);
}

void TSoilWaterParams::readFromValue(const TTypedValue& aValue) {
  if (!aValue.isRecord()) throw SoilError("Soil water value " + aValue.name() + " is not a record");
  // Parts absent from aValue keep the values currently in *this.
  TSoilWaterParams p = *this;
  if (const TTypedValue* layers = aValue.getFieldByName("layers")) {
    const int n = layers->isArray() ? layers->Count() : -1;
    if (n < 0 || n > MAX_SOIL_LAYERS)
      throw SoilError("\"layers\" of the soil water value must be an array of at most 50 layers");
    p.LastLayer = n;
    p.Layer_MM.clear();
    for (int i = 1; i <= n; ++i) p.Layer_MM[i] = layers->getMember(i)->asSingle();
  }
  if (const TTypedValue* params = aValue.getFieldByName("params")) {
    const TTypedValue* horizons = aValue.getFieldByName("horizons");
    // Without "horizons", layer i uses params element min(i, np): five layers and two elements map
    // to 1, 2, 2, 2, 2; with "horizons", each entry is capped at np in the same way.
    const int np = params->isArray() ? params->Count() : 0;
    if (np < 1 && p.LastLayer > 0)
      throw SoilError("\"params\" of the soil water value has no elements");
    if (horizons && (!horizons->isArray() || horizons->Count() != p.LastLayer))
      throw SoilError("\"horizons\" of the soil water value has " +
                      num(horizons->isArray() ? horizons->Count() : 0) + " entries for " +
                      num(p.LastLayer) + " layers");
    p.PSD.clear();
    for (int i = 1; i <= p.LastLayer; ++i) {
      int k = std::min(i, np);
      if (horizons) {
        const std::int64_t h = horizons->getMember(i)->asInteger();
        if (h < 1) throw SoilError("\"horizons\" entry below 1 in layer " + num(i));
        k = static_cast<int>(std::min<std::int64_t>(h, np));
      }
      const TTypedValue& rec = *params->getMember(k);
      // The defaults chain from one another: bd 1.5 gives sat about 0.404, then dul 0.43 * sat and
      // ll15 0.22 * sat.
      p.BulkDensity[i] = static_cast<float>(getDoubleMember(rec, "bd", 1.5));
      p.SW_SAT[i] =
          static_cast<float>(getDoubleMember(rec, "sat", satFromBulkDensity(p.BulkDensity[i])));
      p.SW_DUL[i] = static_cast<float>(getDoubleMember(rec, "dul", 0.43 * p.SW_SAT[i]));
      p.SW_WP[i] = static_cast<float>(getDoubleMember(rec, "ll15", 0.22 * p.SW_SAT[i]));
      p.SatCond[i] = static_cast<float>(getDoubleMember(rec, "shc", 500));
      const float clay = static_cast<float>(getDoubleMember(rec, "clay", 0.2));
      const float sand = static_cast<float>(getDoubleMember(rec, "sand", 0.7));
      // Silt is the remainder; writeToValue writes entries 2 + 3 as sand, so the values go back
      // and forth unchanged.
      p.PSD[i] = {clay, 1.0f - clay - sand, sand, 0.0f};
    }
  }
  p.EvapAlpha = static_cast<float>(getDoubleMember(aValue, "evap_alpha", 3.5));
  p.Albedo = static_cast<float>(getDoubleMember(aValue, "soil_albedo", 0.17));
  // Set to -1 on every read from a value.
  p.CN_BareSoil = -1;
  p.deriveParams();
  *this = p;
}

// Writes thicknesses, a layer-to-horizon map, and one params record per horizon holding its first
// layer's values; members already in aValue are reused and other fields are left as they are.
void TSoilWaterParams::writeToValue(TTypedValue& aValue) const {
  TTypedValue* layers =
      findOrAddMember(aValue, "layers", "<type kind=\"double\" unit=\"mm\" array=\"T\"/>");
  layers->setElementCount(LastLayer);
  for (int i = 1; i <= LastLayer; ++i) layers->getMember(i)->setValue(shortDouble(Layer_MM[i]));
  TTypedValue* horizons =
      findOrAddMember(aValue, "horizons", "<type kind=\"integer4\" array=\"T\"/>");
  horizons->setElementCount(LastLayer);
  for (int i = 1; i <= LastLayer; ++i) horizons->getMember(i)->setValue(iHorizon(i));
  TTypedValue* params = findOrAddMember(aValue, "params", paramsDDML());
  const int nh = iHorizonCount();
  params->setElementCount(nh);
  for (int h = 1; h <= nh; ++h) {
    const int l = iHorizonLayer(h);
    TTypedValue& e = *params->getMember(h);
    // With UNSET as the default, these fields are created unless a value is exactly -999.9.
    setDoubleMember(e, "bd", "Mg/m^3", UNSET, shortDouble(BulkDensity[l]));
    setDoubleMember(e, "sat", "mm/mm", UNSET, shortDouble(SW_SAT[l]));
    setDoubleMember(e, "dul", "mm/mm", UNSET, shortDouble(SW_DUL[l]));
    setDoubleMember(e, "ll15", "mm/mm", UNSET, shortDouble(SW_WP[l]));
    setDoubleMember(e, "shc", "mm/d", UNSET, shortDouble(SatCond[l]));
    setDoubleMember(e, "clay", "g/g", UNSET, shortDouble(PSD[l][0]));
    setDoubleMember(e, "sand", "g/g", UNSET, shortDouble(PSD[l][2] + PSD[l][3]));
  }
  setDoubleMember(aValue, "evap_alpha", "mm/d^0.5", UNSET, shortDouble(EvapAlpha));
  setDoubleMember(aValue, "soil_albedo", "-", 0.17, shortDouble(Albedo));
}

std::string TSoilWaterParams::writeToXML() const {
  TSDMLValue v;
  writeToValue(v);
  return v.getText(-1, 0);
}

void TSoilWaterParams::readFromXML(std::string_view xml) {
  {
    // The value reader takes a text that is not well formed as an empty value.
    const TXMLParser check(xml);
    // Parse errors are checked first so that malformed text throws SoilError instead of reading as
    // empty.
    if (!check.parseOK()) throw SoilError("Soil water parameters: " + check.parseError());
  }
  std::unique_ptr<TSDMLValue> v;
  try {
    v = std::make_unique<TSDMLValue>(xml, "");
  } catch (const std::exception& e) {
    throw SoilError(std::string("Soil water parameters: ") + e.what());
  }
  // TypedValueError is rewrapped as SoilError; a SoilError thrown by readFromValue passes through
  // unchanged.
  try {
    readFromValue(*v);
  } catch (const TypedValueError& e) {
    throw SoilError(std::string("Soil water parameters: ") + e.what());
  }
}

// ---- stream form --------------------------------------------------------------------------

void TSoilWaterParams::writeToStream(std::ostream& stream, bool bUseXML) const {
  ByteWriter w(stream);
  // XML form: a u32 count of UTF-16 units, then each unit written low byte first.
  if (bUseXML) {
    TSDMLValue text("", btyWString);
    text.setValue(writeToXML());
    const std::u16string u = text.asUnicode();
    w.u32(static_cast<std::uint32_t>(u.size()));
    for (char16_t c : u) w.u16(static_cast<std::uint16_t>(c));
    return;
  }
  // Binary form: the length byte, the header text, two zero bytes, the u16 counts, then m floats
  // for each array, with a zero u32 before RetainWeight and one after SW_WP.
  const int m = entryCount(LastLayer);
  w.u8(static_cast<std::uint8_t>(HEADER.size()));
  for (char c : HEADER) w.u8(static_cast<std::uint8_t>(c));
  w.u16(0);
  // Both counts are narrowed to 16 bits.
  w.u16(static_cast<std::uint16_t>(LastSoilELayer));
  w.u16(static_cast<std::uint16_t>(LastLayer));
  w.array(Bottom_MM, m);
  w.array(SW_SAT, m);
  w.array(SW_DUL, m);
  w.array(SW_WP, m);
  w.u32(0);
  w.single(EvapAlpha);
  w.array(SatCond, m);
  w.single(Albedo);
  w.single(SnowMeltRate);
  w.single(SnowMeltBase);
  w.array(Layer_MM, m);
  w.array(BulkDensity, m);
  w.array(ConcFactor, m);
  w.array(SoilM_SAT, m);
  w.array(SoilM_DUL, m);
  w.array(SoilM_WP, m);
  w.u32(0);
  w.array(RetainWeight, m);
  w.single(EvapU);
  w.array(Beta, m);
}

void TSoilWaterParams::readBinary(std::istream& stream) {
  // Reads the 27 header bytes up front; if they are not the header, they are replayed through
  // ByteReader as the start of a headerless record.
  std::vector<std::uint8_t> first = takeBytes(stream, HEADER_BYTES);
  const bool hasHeader = first[0] == static_cast<std::uint8_t>(HEADER.size()) &&
                         std::memcmp(first.data() + 1, HEADER.data(), HEADER.size()) == 0;
  TSoilWaterParams p = *this;
  int lastLayer = 0;
  std::unique_ptr<ByteReader> r;
  if (hasHeader) {
    r = std::make_unique<ByteReader>(stream, std::move(first), HEADER_BYTES);
    r->skip(2);
    p.LastSoilELayer = static_cast<std::int16_t>(r->u16());
    // Read as signed, so a count above 32767 turns negative and fails checkLayerCount.
    lastLayer = static_cast<std::int16_t>(r->u16());
  } else {
    r = std::make_unique<ByteReader>(stream, std::move(first), 1);
    // A headerless record starts with a single-byte layer count and has no field for
    // LastSoilELayer.
    lastLayer = r->u8();
  }
  checkLayerCount(lastLayer);
  p.LastLayer = lastLayer;
  const int m = entryCount(lastLayer);
  r->array(p.Bottom_MM, m);
  r->array(p.SW_SAT, m);
  r->array(p.SW_DUL, m);
  r->array(p.SW_WP, m);
  r->skip(4);
  p.EvapAlpha = r->single();
  r->array(p.SatCond, m);
  p.Albedo = r->single();
  p.SnowMeltRate = r->single();
  p.SnowMeltBase = r->single();
  r->array(p.Layer_MM, m);
  r->array(p.BulkDensity, m);
  // Skips the six derived arrays (ConcFactor, the three SoilM arrays, RetainWeight and Beta) plus
  // the zero u32 and EvapU, because deriveParams recomputes them all.
  r->skip(6 * std::size_t(m) * 4 + 8);
  // The binary form carries no particle sizes.
  p.PSD.clear();
  p.deriveParams();
  *this = p;
}

void TSoilWaterParams::readFromStream(std::istream& stream, bool bUseXML) {
  if (!bUseXML) {
    readBinary(stream);
    return;
  }
  const std::vector<std::uint8_t> count = takeBytes(stream, 4);
  const std::uint32_t n =
      count[0] | (count[1] << 8) | (count[2] << 16) | (std::uint32_t(count[3]) << 24);
  const std::u16string u = takeUTF16(stream, n);
  TSDMLValue text("", btyWString);
  text.setValue(std::u16string_view(u));
  // The UTF-16 text goes through a wide-string value to get the narrow text that readFromXML
  // parses.
  readFromXML(text.asString());
}

}  // namespace vdn
