// A component that owns a soil layer profile and moves per-layer values between the layers of
// other components and its own.
#pragma once

#include "components/soil/woldtype.h"
#include "framework/cwinstance.h"

#include <string>

namespace vdn {

class TTypedValue;

class TCropwellSoilInstance : public TCropwellInstance {
 public:
  using TCropwellInstance::TCropwellInstance;

  int layerCount() const { return FNoLayers; }
  const LayerArray& layerProfile() const { return FLayerProfile; }
  int inputLayerCount() const { return FNoInputLayers; }
  const LayerArray& inputProfile() const { return FInputProfile; }
  const LayerArray& inputValues() const { return FLayerValues; }

  // Readers refuse a value of more than 50 layers (SoilError naming the value) and leave the
  // instance and their targets unchanged on refusal.
  void setLayerCount(int count);
  void setLayerProfile(const TTypedValue& value);
  void setInputProfile(const TTypedValue& value);
  static void readLayerArray(const TTypedValue& value, LayerArray& layers);
  static void readSoilArray(const TTypedValue& value, SoilArray& soil);
  void writeLayerArray(const LayerArray& layers, TTypedValue& value) const;
  // Field 1 of each record (or the first array) is the thickness, field `field` the value.
  void writeLayerProfile(const LayerArray& layers, TTypedValue& value, int field,
                         bool arrayOfRecords) const;
  void mapToLayers(const LayerArray& values, bool averaging, LayerArray& result) const;
  void readInputProfile(const TTypedValue& value, LayerArray& result, int field,
                        bool arrayOfRecords);
  void readInputProfileToSoil(const TTypedValue& value, SoilArray& soil, int field,
                              bool arrayOfRecords);
  // Refuses (SoilError naming the value, the part of it and its sender) a value from another
  // component that holds a number that is not finite: it would reach every share and output.
  void checkFinite(const TTypedValue& value, uint32_t provider);

 protected:
  int FNoLayers = 0;
  LayerArray FLayerProfile;
  int FNoInputLayers = 0;
  LayerArray FInputProfile;
  LayerArray FLayerValues;
  SoilArray FSoilValues;
  SoilArray FSoilDepths;
  LayerArray FLayer2Soil;
};

}  // namespace vdn
