// Pasture species: the coefficients of the pasture growth model as a parameter set, the
// program's tree of species and the name equivalences that map other species names to it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "farmsystem/params/woldparam.h"

namespace vdn {

enum TReproTrigger { trigLongDayLength, trigDegDay, trigShortDayLength };

// Plant parts and nutrients as the tags name them.
enum : int { ptLeaf = 1, ptStem = 2, ptRoot = 3, ptSeed = 4 };
enum : int { nutrN = 1, nutrP = 2, nutrS = 3 };

// Upper limits of the twelve digestibility classes and the lower limit of the last:
// DigClassLimits[q] to DigClassLimits[q + 1] is class q (1..12).
extern const std::array<float, 14> DigClassLimits;

class TPastureParamSet : public TParameterSet {
 public:
  // Arrays are indexed as the tags number them; element 0 is unused.
  template <std::size_t N>
  using Reals = std::array<float, N + 1>;
  using PartPair = std::array<float, 3>;                       // [leaf, stem]
  using ClassRates = std::array<std::array<Reals<12>, 3>, 3>;  // [1..2][leaf, stem][1..12]

  TPastureParamSet();
  explicit TPastureParamSet(TPastureParamSet* aParent);

  std::unique_ptr<TParameterSet> makeChild() override;
  std::unique_ptr<TParameterSet> makeRoot() const override;
  void deriveParams() override;

  TPastureParamSet* getParamSet(int idx);
  // By name (tree search), then through the equivalences of this set.
  TPastureParamSet* Match(const std::string& sMatchName);
  // Raises "Species "<known>" is not available" when the known name matches nothing.
  void makeNameEquivalent(const std::string& sUnknownName, const std::string& sKnownName);
  void removeNameEquivalent(const std::string& sUnknownName);

  std::vector<std::string> FEquivFrom;
  std::vector<std::string> FEquivTo;
  std::string sEditor;
  std::string sEditDate;
  int iWaterUptakeVersion = 1;
  bool bAnnual = false;
  bool bHasSeeds = false;
  bool bVernReqd = false;
  bool bLongDay = false;
  bool bShortDay = false;
  TReproTrigger ReproTrigger = trigDegDay;
  bool bSummerDormant = false;
  bool bWinterDormant = false;
  bool bHasSetback = false;
  Reals<25> DevelopK{};
  Reals<10> LightK{};
  Reals<6> WaterUseK{};
  Reals<6> RadnUseK{};
  Reals<2> TranspEffK{};
  Reals<2> LowT_K{};
  Reals<1> WaterK{};
  Reals<2> WaterLogK{};
  Reals<1> MeristemK{};
  Reals<4> TranslocK{};
  Reals<4> RespireK{};
  Reals<5> AllocK{};
  Reals<1> MorphK{};
  Reals<10> RootK{};
  Reals<9> DeathK{};
  Reals<4> RootLossK{};
  std::array<PartPair, 5> FallK{};
  std::array<PartPair, 5> BreakdownK{};
  std::array<PartPair, 7> MatureK{};
  Reals<8> DecayK{};
  Reals<4> SeedK{};
  std::array<float, 2> SeedDeathK{};  // [soft, hard]
  Reals<8> GermnK{};
  Reals<1> SeedlK{};
  std::array<std::array<Reals<4>, 4>, 5> NutrConcK{};  // [1..4][N, P, S][leaf .. seed]
  Reals<5> NFixK{};
  std::array<float, 4> NutrEffK{};  // [no3, nh4, pox, so4]
  Reals<3> NutrRelocateK{};
  std::array<Reals<4>, 4> NutrCO2K{};  // [N, P, S][leaf .. seed]
  Reals<6> AshAlkK{};
  bool bGrass = false;
  bool bLegume = false;
  bool bisC4 = false;
  Reals<12> Protein{};
  Reals<12> DgProtein{};
  std::array<unsigned char, 2> Seed_Class{};  // [unripe, ripe]
  std::array<float, 2> Seed_Dig{};
  float Seed_Prot = 0.0f;
  float HeightRatio = 0.0f;
  float SelectFactor = 0.0f;
  ClassRates BaseDeathRates{};
  ClassRates DMDRates{};
  ClassRates NewTissuePropns{};

 protected:
  void defineEntries() override;
  float getRealParam(const TStringArray& tags) const override;
  int getIntParam(const TStringArray& tags) const override;
  bool getBoolParam(const TStringArray& tags) const override;
  std::string getTextParam(const TStringArray& tags) const override;
  void setRealParam(const TStringArray& tags, float value) override;
  void setIntParam(const TStringArray& tags, int value) override;
  void setBoolParam(const TStringArray& tags, bool value) override;
  void setTextParam(const TStringArray& tags, const std::string& value) override;

 private:
  // The fields a real tag names: one, or two for the rows that hold leaf and stem alike.
  std::array<float*, 2> realSlots(const TStringArray& tags);
  bool* boolSlot(const TStringArray& tags);
  TPastureParamSet* matchDepth(const std::string& sMatchName, int depth);
  bool defined(int mark) const;

  // The scalars deriveParams asks about, found once.
  std::array<const TParameterDefinition*, 11> FMarks{};
};

// The program's tree of species, read from the embedded default and its override on first use.
TPastureParamSet& globalPastureParams();

}  // namespace vdn
