// Translation of what this system's components do to soil nitrogen into the changes and
// incorporation events that an Ostra soil-nitrogen module understands: plant uptake, fertiliser,
// organic matter and excreta (faeces kept in a surface pool that breaks down day by day).
#pragma once

#include <array>
#include <memory>

#include "components/soil/woldtype.h"
#include "components/translator/translate_values.h"
#include "core/ddmlvalue.h"

namespace vdn {

class TSoilNTranslator {
 public:
  // What one day's faecal breakdown produces; either may be null.
  struct TBreakdown {
    std::unique_ptr<TDDMLValue> incorporation;
    std::unique_ptr<TDDMLValue> ammonium;
  };

  TSoilNTranslator();

  // The negative change per layer of the child's layers (thicknesses and count) for an uptake
  // profile (array of {"thickness", "amount"}); a profile with other layers is mapped onto
  // them keeping the amounts.
  std::unique_ptr<TDDMLValue> translateUptakes(const TTypedValue& profile, const LayerArray& layers,
                                               int layerCount) const;
  // The largest number of inputs any layer of an "add_fom" value holds.
  static int iIncorpCount(const TTypedValue& addFom);
  // The incorporation of input `input` (from 1) of an "add_fom" value, as the record of
  // interface generation 5 or 7.
  static std::unique_ptr<TDDMLValue> translateOMInput(const TTypedValue& addFom, int input);
  static std::unique_ptr<TDDMLValue> translateOMInput7(const TTypedValue& addFom, int input);
  // Adds the faeces to the surface pools and returns the urea change (always one layer).
  std::unique_ptr<TDDMLValue> AddExcreta(const TTypedValue& excreta);
  // One day's breakdown of the surface faeces at relative surface water w (0 to 1).
  TBreakdown FaecalBreakdown(float w);
  TBreakdown FaecalBreakdown7(float w);
  // A one-layer change holding the amount, or null when the amount is not above 0.
  static std::unique_ptr<TDDMLValue> doFertilize(float amount);

  // Replaces the first min(count, 3) excreta parameters.
  void setExcreteParams(const float* values, int count);

  const DM_Pool& faecesOrg() const { return FaecesOrg; }
  const DM_Pool& faecesInorg() const { return FaecesInorg; }

  int iSoilID = -1;
  // 1 proportion of excreta lost to camps, 2 proportion of urine volatilised as ammonia,
  // 3 incorporation rate of surface faeces (/d). Index 0 unused.
  std::array<float, 4> ExcreteK{0.0f, 0.30f, 0.25f, 0.035f};

 private:
  // Takes the day's share of the pools out; the breakdown dry matter and nitrogen come back.
  DM_Pool takeOrganic(float b);
  DM_Pool FaecesOrg;
  DM_Pool FaecesInorg;
};

}  // namespace vdn
