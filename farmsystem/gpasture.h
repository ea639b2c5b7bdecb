// The starting state of a sown pasture: a fixed legume proportion and plant populations, each
// with its species, phenology, herbage cohorts by digestibility class, roots and seed pools.
#pragma once

#include "farmsystem/gobject.h"

#include <array>
#include <string>
#include <string_view>

namespace vdn {

class TGPasture : public TSownfieldObject {
 public:
  TGPasture();

  bool bLegumeFixed() const { return getBoolValue(field("legume_fixed")); }
  void setLegumeFixed(bool b) { setBoolValue(field("legume_fixed"), b); }
  double dLegumePropn() const { return getRealValue(field("legume_propn")); }
  void setLegumePropn(double v) { setRealValue(field("legume_propn"), v); }
  int iPopnCount() const;
  // Elements added at the end are shaped as new populations.
  void setPopnCount(int n);

  TTypedValue* getPopn(int iPopn) const;
  TTypedValue* getPopnField(int iPopn, std::string_view name) const;
  std::string popnSpecies(int iPopn) const { return getStrValue(getPopnField(iPopn, "species")); }
  double popnMaxRootDepth(int iPopn) const {
    return getRealValue(getPopnField(iPopn, "max_rtdep"));
  }
  void setPopnMaxRootDepth(int iPopn, double v);
  double popnPhenology(int iPopn) const { return getRealValue(getPopnField(iPopn, "phenology")); }
  double popnFlowerTime(int iPopn) const {
    return getRealValue(getPopnField(iPopn, "flower_time"));
  }
  double popnGermIndex(int iPopn) const { return getRealValue(getPopnField(iPopn, "germ_index")); }
  double popnSeedDormTime(int iPopn) const {
    return getRealValue(getPopnField(iPopn, "seed_dorm_time"));
  }
  double popnExtinctCoeff(int iPopn, int i) const;
  // Pool 1 live, 2 standing dead, 3 litter; nullptr when the cohort is missing.
  TTypedValue* getHerbage(int iPopn, int pool) const;
  // Raise "Error reading value of pasture shoot mass" / "... seed mass" on any failure.
  double herbageMass(int iPopn, int part, int pool, int dmdClass) const;
  double rootMass(int iPopn) const;
  double seedMass(int iPopn, int hardness, int ripeness) const;
  // Pools 1..3 herbage, 4 seed; 0 for another pool.
  double poolMass(int iPopn, int pool) const;
  bool deletePopn(int iPopn);

  std::string description() const override;
  std::string descriptionBrief() const override;
  std::string asHTML(bool bRecurse) const override;
  bool edit() override { return false; }
  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  void setToDefault() override;

 protected:
  std::string GetObjectType() const override { return "pasture"; }

 private:
  TTypedValue* swards() const { return field("populations"); }
  static void initPopn(TTypedValue& popn);
  void convertFrom301(TTypedValue& popn, const TTypedValue& old);
  void convertFrom29(TTypedValue& popn, const TTypedValue& old);
  bool hasSeeds(int iPopn) const;
};

// Reshapes a [part][status][class] array of 5 digestibility classes into 12: class k becomes
// classes 2k-1 and 2k with half its mass each, 11 and 12 are 0. Other class counts only take 12
// elements.
void splitDMDClasses(TTypedValue& topsDM);

}  // namespace vdn
