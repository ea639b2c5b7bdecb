// The forage parameter set: how stock see the herbage of an Ostra crop (digestibility ranges
// and their course over the phenological stages, seeds, nutrient ratios by plant part, and the
// defoliation horizons by stage).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "farmsystem/params/woldparam.h"

namespace vdn {

// Pools 1..3 (green, senesced, dead) and parts 1..6 (root, leaf, stem, pod, meal, oil).
inline constexpr int FORAGE_POOLS = 3;
inline constexpr int FORAGE_PARTS = 6;
inline constexpr int PART_ROOT = 1, PART_LEAF = 2, PART_STEM = 3, PART_POD = 4, PART_MEAL = 5,
                     PART_OIL = 6;
inline constexpr int MAX_STAGE_POINTS = 10;

// The stored values. Arrays are indexed by the 1-based numbers above (slot 0 unused); only the
// pools and parts a parameter names are ever written.
struct TForageValues {
  template <class T, int N>
  using Arr = std::array<T, N + 1>;
  using PoolPart = Arr<Arr<float, FORAGE_PARTS>, FORAGE_POOLS>;

  std::string sEditor;
  std::string sEditDate;
  bool bLegume = false;
  float fSelectFactor = 0;
  PoolPart fMaxDMD{};
  PoolPart fMinDMD{};
  int iStageCount = 0;
  Arr<float, MAX_STAGE_POINTS> fStagePoints{};
  Arr<Arr<Arr<float, MAX_STAGE_POINTS>, FORAGE_PARTS>, FORAGE_POOLS> fStageDMD{};
  float fSeedRipeStage = 0;
  Arr<float, FORAGE_PARTS> fSeedDMD{};
  Arr<int, 2> iSeedClass{};  // 1 unripe, 2 ripe
  Arr<float, FORAGE_PARTS> fCP2N{}, fP2N{}, fS2N{}, fAshAlk{};
  int iDefolStageCount = 0;
  Arr<float, MAX_STAGE_POINTS> fDefolStagePoints{}, fDefolStageLower{}, fDefolStageUpper{};
  float fDefolPower = 0;
};

class TMarloForageParams : public TParameterSet {
 public:
  // An empty root.
  TMarloForageParams();
  // A set under aParent (may be null) holding srcSet's values (none when srcSet is null).
  TMarloForageParams(TParameterSet* aParent, const TParameterSet* srcSet);

  std::unique_ptr<TParameterSet> makeChild() override;
  std::unique_ptr<TParameterSet> makeRoot() const override;

  const TForageValues& values() const { return FValues; }

  // The tag mapping, public so that callers holding split tags can use it directly. Pool,
  // part, ripeness and "defol" words are matched without regard to case, the parameter name
  // (tag 1) exactly. A tag that names no field reads as 0 (false, "") and is not written.
  float getRealParam(const TStringArray& tags) const override;
  int getIntParam(const TStringArray& tags) const override;
  bool getBoolParam(const TStringArray& tags) const override;
  std::string getTextParam(const TStringArray& tags) const override;
  void setRealParam(const TStringArray& tags, float value) override;
  void setIntParam(const TStringArray& tags, int value) override;
  void setBoolParam(const TStringArray& tags, bool value) override;
  void setTextParam(const TStringArray& tags, const std::string& value) override;

 protected:
  void defineEntries() override;

 private:
  // The field a real or integer tag names; nullptr when none.
  const float* realField(const TStringArray& tags) const;
  TForageValues FValues;
};

}  // namespace vdn
