// The shapes of the values the translator exchanges with its Ostra children and with this
// system's paddock, stock and residue components, and small readers of such values.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "components/soil/woldtype.h"
#include "core/ddmlvalue.h"

namespace vdn {

// Failures of the translators; the message is the system's text, or names the value and field
// at fault for input of the wrong shape.
class TranslatorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Type texts. Values the translators hand out are built from these, so that the component can
// register its properties and events with exactly the same types.
namespace ddml {
// Handed out.
extern const char* const canopy;             // "canopy"
extern const char* const waterInfo;          // "water_info"
extern const char* const plant2stock;        // "plant2stock"
extern const char* const removeCropBiomass;  // record {"dm": ...} of "remove_crop_biomass"
extern const char* const addResidue;         // "add_residue"
extern const char* const incorpFom5;         // incorporation, interface generation 5 (decoded)
extern const char* const incorpFom7;         // incorporation, interface generation 7
extern const char* const layerChange;        // single array "kg/ha"
// Received.
extern const char* const lightProfile;   // "light_profile"
extern const char* const waterUptake;    // "water_uptake"
extern const char* const soilFract;      // "soil_fract"
extern const char* const uptakeProfile;  // "nh4_uptake", "no3_uptake"
extern const char* const addFom;         // "add_fom"
extern const char* const addExcreta;     // "add_excreta"
extern const char* const fertilize;      // "fertilize"
extern const char* const removeHerbage;  // "remove_herbage"
extern const char* const cropChopped;    // decoded "crop_chopped"
}  // namespace ddml

std::unique_ptr<TDDMLValue> makeValue(const char* typeText);

// The named field of a record; TranslatorError naming the value and field when the value is
// not a record or has no such field.
const TTypedValue& requireField(const TTypedValue& record, std::string_view name);
TTypedValue& requireField(TTypedValue& record, std::string_view name);
// Element i (from 1) of an array; TranslatorError when the value is not an array or is shorter.
const TTypedValue& requireElement(const TTypedValue& array, int i);
// Element count of an array field; TranslatorError when the field is missing or not an array.
int arrayCount(const TTypedValue& record, std::string_view name);

// A one-layer change holding the amount.
std::unique_ptr<TDDMLValue> oneLayerChange(float amount);

// The per-layer field `valueField` of a profile given as an array of records with a
// "thickness" field, read into thicknesses and values; returns the layer count. More than 50
// layers raise TranslatorError.
int readLayerRecords(const TTypedValue& layers, std::string_view valueField, LayerArray& thick,
                     LayerArray& values);

}  // namespace vdn
