// The layered soil on which the paddock shares water: thicknesses, bulk density, water limits,
// conductivity, particle sizes, evaporation parameters and the values derived from them, with
// its typed-value, XML and binary stream forms and two pedotransfer methods.
#pragma once

#include "components/soil/woldtype.h"

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vdn {

class TTypedValue;

// Particle-size fractions of layers 1..50: clay, silt, sand and a fourth fraction that counts
// with sand wherever sand is used.
using PSDArray = BoundedArray<std::array<float, 4>, 1, MAX_SOIL_LAYERS>;

enum class TPTMethod { ptfDefault, ptfSaxton };

float satFromBulkDensity(float BD);
float bulkDensityFromSat(float SAT);

class TSoilWaterParams {
 public:
  TSoilWaterParams() = default;
  // The primary values of src (layers, bulk density, water limits, conductivity, particle
  // sizes, evaporation alpha, albedo, curve number), derived again; LastSoilELayer from src.
  static TSoilWaterParams derivedFrom(const TSoilWaterParams& src);
  bool operator==(const TSoilWaterParams&) const = default;

  // Refuses (SoilError naming the layer, object unchanged) a layer count outside 0..50, a layer
  // without positive thickness or bulk density, water limits not in the order
  // SAT > DUL > WP >= 0, and results that are not finite.
  void deriveParams();

  float fPorosity(int iLayer) const;
  float fAirDry(int iLayer) const;
  float fCampbellParam(int iLayer) const;
  int fDefaultSoilEDepth() const;
  float fDefaultAlpha() const;

  int iHorizonCount() const;
  int iHorizon(int iLayer) const;
  int iHorizonLayer(int iHorizonNo) const;

  // Clay must be positive in every layer ("Clay fraction must be positive in layer " + i).
  void PedoTransfer(TPTMethod aMethod, int iSTR);

  // The value form: a record with "layers", "horizons", "params" (and "evap_alpha",
  // "soil_albedo"). Bad values are refused with the object unchanged.
  void readFromValue(const TTypedValue& aValue);
  void writeToValue(TTypedValue& aValue) const;
  // The XML text of the value form: the SDML "init" element.
  std::string writeToXML() const;
  void readFromXML(std::string_view xml);

  // Binary (header, counts and Single arrays) or XML (UTF-16 text with a character count).
  // A short or malformed stream is refused with SoilError and the object unchanged.
  void readFromStream(std::istream& stream, bool bUseXML);
  void writeToStream(std::ostream& stream, bool bUseXML) const;

  int LastLayer = 0;
  SoilArray Layer_MM;
  SoilArray Bottom_MM;
  SoilArray BulkDensity;
  SoilArray SW_SAT;
  SoilArray SW_DUL;
  SoilArray SW_WP;
  SoilArray SatCond;
  PSDArray PSD;
  float EvapAlpha = 0;
  int LastSoilELayer = 0;
  float Albedo = 0;
  double CN_BareSoil = 0;
  float InterceptCapacity = 0;
  float SnowMeltRate = 0;
  float SnowMeltBase = 0;
  SoilArray ConcFactor;
  SoilArray SoilM_SAT;
  SoilArray SoilM_DUL;
  SoilArray SoilM_WP;
  SoilArray RetainWeight;
  float EvapU = 0;
  SoilArray Beta;

 private:
  bool bLayersDiffer(int a, int b) const;
  void readBinary(std::istream& stream);
};

// Members of a record value: the member of that name, added from the DDML type text when
// absent; a member as a double, or the default when absent; a double member set (added when
// absent and |v - default| > 1e-8) with its units.
TTypedValue* findOrAddMember(TTypedValue& value, std::string_view name, std::string_view DDML);
double getDoubleMember(const TTypedValue& value, std::string_view name, double dDefault);
void setDoubleMember(TTypedValue& value, std::string_view name, std::string_view units,
                     double dDefault, double v);

}  // namespace vdn
