// Ruminant breeds: the coefficients of the animal model as a parameter set, the program's tree
// of breeds, breed objects copied from it by name or blended from several breeds with shares,
// and the values derived from them (reference weights, fleece, milk, conception rates).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "farmsystem/params/woldparam.h"

namespace vdn {

enum AnimalType { Sheep, Cattle };
enum ReproType { Castrated, Male, Empty, EarlyPreg, LatePreg };

struct SigConsts {
  float centre = 0.0f;
  float slope = 0.0f;
};

using TConceptionArray = std::array<float, 4>;  // [1..3]: conceiving 1, 2 or 3 young

class TAnimalParamSet;

struct TAnimalParamBlendItem {
  const TAnimalParamSet* Breed = nullptr;
  float fPropn = 0.0f;
};
using TAnimalParamBlend = std::vector<TAnimalParamBlendItem>;

struct TParentage {
  std::string sBaseBreed;
  float fPropn = 0.0f;
};

// The values of a breed; a copy of a breed copies all of them. Arrays are indexed as the tags
// number them, element 0 unused unless said otherwise.
struct TAnimalParamFields {
  template <std::size_t N>
  using Reals = std::array<float, N + 1>;

  float FBreedSRW = 0.0f;
  float FPotFleeceWt = 0.0f;
  float FDairyIntakePeak = 0.0f;
  float FDairyIntakeTime = 0.0f;
  float FDairyIntakeShape = 0.0f;
  bool FUseDairyCurve = false;
  std::vector<TParentage> FParentage;
  std::string sEditor;
  std::string sEditDate;
  AnimalType Animal = Sheep;
  int MaxYoung = 1;
  std::array<float, 2> SRWScalars{};  // [Castrated, Male]
  float FleeceRatio = 0.0f;
  float MaxFleeceDiam = 0.0f;
  bool bDairyBreed = false;
  float PeakMilk = 0.0f;
  Reals<2> MortRate{};
  Reals<2> MortAge{};
  float MortIntensity = 0.0f;
  float MortCondConst = 0.0f;
  float MortWtDiff = 0.0f;
  Reals<4> GrowthC{};
  Reals<20> IntakeC{};
  std::array<float, 4> IntakeLactC{};  // [0] derived dairy intake peak
  Reals<20> GrazeC{};
  Reals<16> EfficC{};
  Reals<17> MaintC{};
  Reals<8> DgProtC{};
  Reals<9> ProtC{};
  Reals<13> PregC{};
  Reals<3> PregScale{};
  Reals<3> BirthWtScale{};
  Reals<3> PeakLactC{};
  Reals<25> LactC{};
  Reals<14> WoolC{};
  Reals<16> ChillC{};
  Reals<18> GainC{};
  Reals<15> PhosC{};
  Reals<4> SulfC{};
  Reals<7> MethC{};
  Reals<3> AshAlkC{};
  std::int16_t OvulationPeriod = 0;
  std::array<std::int16_t, 2> Puberty{};  // [female, male]
  Reals<3> DayLengthConst{};
  std::array<SigConsts, 4> ConceiveSigs{};
  float FertWtDiff = 0.0f;
  SigConsts ToxaemiaSigs;
  SigConsts DystokiaSigs;
  Reals<4> ExposureConsts{};
  float SelfWeanPropn = 0.0f;
};

class TAnimalParamSet : public TParameterSet, public TAnimalParamFields {
 public:
  // An empty root.
  TAnimalParamSet();
  // A breed object: a copy of srcSet that keeps srcSet's parentage, or srcSet itself as its
  // one pure breed.
  TAnimalParamSet(TAnimalParamSet* aParent, const TAnimalParamSet& srcSet);
  // A copy of the breed of that name in the global tree; raises "Breed name "<name>" not
  // recognised" when there is none.
  explicit TAnimalParamSet(const std::string& sBreedName);
  // A crossbred of the breeds in Blend; an empty Blend looks the name up as above.
  TAnimalParamSet(const std::string& sBreedName, const TAnimalParamBlend& Blend);
  // Generation g of dam x sire: the dam's share is 0.5^g.
  TAnimalParamSet(const std::string& sBreedName, const TAnimalParamSet& damBreed,
                  const TAnimalParamSet& sireBreed, int iGeneration);

  void copyParams(const TParameterSet* srcSet, bool bCopyData) override;
  std::unique_ptr<TParameterSet> makeChild() override;
  std::unique_ptr<TParameterSet> makeRoot() const override;
  void deriveParams() override;

  bool bFunctionallySame(const TAnimalParamSet& otherSet) const;
  TAnimalParamSet* Match(const std::string& sBreedName);
  int iBreedCount(AnimalType aAnimal);
  std::string sBreedName(AnimalType aAnimal, int iBreed);
  // Breeds with identical parameters share one entry "A, B, C".
  void getBreedGroups(AnimalType aAnimal, std::vector<std::string>& aList);

  int iParentageCount() const;
  std::string sParentageBreed(int idx) const;
  float fParentagePropn(int idx) const;

  float fSexStdRefWt(ReproType repro) const;
  float fSRWToPFW(float fSRW) const { return FleeceRatio * fSRW; }
  float StdBirthWt(int iNoYoung) const;

  float BreedSRW() const { return FBreedSRW; }
  void setBreedSRW(float w);
  float PotentialGFW() const { return FPotFleeceWt; }
  void setPotentialGFW(float g);
  float MaxMicrons() const { return MaxFleeceDiam; }
  float FleeceYield() const { return WoolC[3]; }
  float PotMilkYield() const { return PeakMilk; }
  void setPotMilkYield(float m);
  TConceptionArray Conceptions() const;
  void setConceptions(const TConceptionArray& v);
  int Gestation() const;
  bool bUseDairyCurve() const { return FUseDairyCurve; }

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
  struct ChildTag {};
  TAnimalParamSet(TAnimalParamSet* aParent, ChildTag);
  void copyBreed(const TAnimalParamSet& srcSet);
  void blend(const std::string& sBreedName, const TAnimalParamBlend& Blend);
  float* realSlot(const TStringArray& tags);
  std::int16_t* intSlot(const TStringArray& tags);
};

// The rate of conception of at least N young for a logistic pair at condition 1; N = 1 also
// stores it in fCR1, which the later litter sizes are scaled by.
float computeConception(const SigConsts& sig, int N, float& fCR1);

// The program's tree of breeds, read from the embedded default and its override on first use.
TAnimalParamSet& globalAnimalParams();

}  // namespace vdn
