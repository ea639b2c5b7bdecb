// The soil of a paddock as a topsoil and a subsoil horizon: layer depths, hydraulic and texture
// parameters, initial water, evaporation, albedo and the bare-soil curve number.
#pragma once

#include "farmsystem/gobject.h"

#include <string>
#include <string_view>

namespace vdn {

// Every accessor maps to a named field or array element in the typed attribute record; indices are
// 1-based, and out-of-range reads and writes go through the nullptr that the helpers return.
class TGSoil : public TSownfieldObject {
 public:
  TGSoil();

  // Array lengths; each is 0 when the field is missing or not an array.
  int LayerCount() const { return count("layers"); }
  void setLayerCount(int n) { resize("layers", n); }
  int HorizonCount() const { return count("horizons"); }
  void setHorizonCount(int n) { resize("horizons", n); }
  int ParamCount() const { return count("params"); }
  void setParamCount(int n) { resize("params", n); }
  int SWCount() const { return count("sw"); }
  void setSWCount(int n) { resize("sw", n); }
  std::string NorthCoteId() const { return getStrValue(field("northcote_id")); }
  void setNorthCoteId(std::string_view s) { setStrValue(field("northcote_id"), s); }
  double SoilAlbedo() const { return getRealValue(field("soil_albedo")); }
  void setSoilAlbedo(double v) { setRealValue(field("soil_albedo"), v); }
  double SoilEvaporation() const { return getRealValue(field("evap_alpha")); }
  void setSoilEvaporation(double v) { setRealValue(field("evap_alpha"), v); }
  double CNBareSoil() const { return getRealValue(field("cn_bare")); }
  void setCNBareSoil(double v) { setRealValue(field("cn_bare"), v); }

  // Layer i's cumulative depth element, or nullptr outside the layer count.
  TTypedValue* getLayer(int i) const { return element("layers", i); }
  double layerDepth(int i) const { return getRealValue(getLayer(i)); }
  void setLayerDepth(int i, double v) { setRealValue(getLayer(i), v); }
  // Element i holds the horizon number that layer i uses, an index into params.
  TTypedValue* getLayerHorizon(int i) const { return element("horizons", i); }
  void setLayerHorizon(int i, int h) { setIntValue(getLayerHorizon(i), h); }
  // Parameter record of horizon h, or nullptr when h is outside the params count.
  TTypedValue* getHorizonParams(int h) const { return element("params", h); }
  // Named member of horizon h's record, or nullptr when the record is missing or not a record.
  TTypedValue* getHorizonParam(int h, std::string_view name) const;
  // Bulk density in Mg/m^3; setToDefault feeds it to pedotransfer, so it must be set before the
  // derived values.
  double horizonBD(int h) const { return getRealValue(getHorizonParam(h, "bd")); }
  void setHorizonBD(int h, double v) { setRealValue(getHorizonParam(h, "bd"), v); }
  double horizonDUL(int h) const { return getRealValue(getHorizonParam(h, "dul")); }
  void setHorizonDUL(int h, double v) { setRealValue(getHorizonParam(h, "dul"), v); }
  double horizonLL15(int h) const { return getRealValue(getHorizonParam(h, "ll15")); }
  void setHorizonLL15(int h, double v) { setRealValue(getHorizonParam(h, "ll15"), v); }
  // Saturated conductivity in mm per day; description and asHTML divide by 24 for mm per hour.
  double horizonSHC(int h) const { return getRealValue(getHorizonParam(h, "shc")); }
  void setHorizonSHC(int h, double v) { setRealValue(getHorizonParam(h, "shc"), v); }
  double horizonClay(int h) const { return getRealValue(getHorizonParam(h, "clay")); }
  void setHorizonClay(int h, double v) { setRealValue(getHorizonParam(h, "clay"), v); }
  double horizonSand(int h) const { return getRealValue(getHorizonParam(h, "sand")); }
  void setHorizonSand(int h, double v) { setRealValue(getHorizonParam(h, "sand"), v); }
  // Initial water per element of sw; setToDefault indexes it with the horizon number, which equals
  // the layer number there.
  double initialSW(int i) const { return getRealValue(element("sw", i)); }
  void setInitialSW(int i, double v) { setRealValue(element("sw", i), v); }

  std::string description() const override;
  std::string asHTML(bool bRecurse) const override;
  // Always returns false and edits nothing.
  bool edit() override { return false; }
  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  void setToDefault() override;

 protected:
  std::string GetObjectType() const override { return "soil"; }

 private:
  // Bounds-checked helpers shared by all the array accessors above.
  int count(std::string_view name) const;
  void resize(std::string_view name, int n);
  TTypedValue* element(std::string_view name, int i) const;
};

}  // namespace vdn
