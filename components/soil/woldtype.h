// Plain types shared by the paddock and translator libraries: soil layer arrays, the dry matter
// and nutrient pool, the herbage summary given to stock, and the mapping of per-layer values
// from one layer profile onto another.
#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace vdn {

inline constexpr int MAX_SOIL_LAYERS = 50;

// Failures of the soil layer routines and of the soil models built on them; the message is the
// system's text and names the value or layer at fault.
class SoilError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A fixed array indexed First..Last. LayerArray (layers 1..50) and SoilArray (surface 0 and
// layers 1..50) are distinct types, so that passing one where the other is meant does not
// compile; an index outside the range raises std::out_of_range.
template <class T, int First, int Last>
class BoundedArray {
 public:
  static constexpr int first = First;
  static constexpr int last = Last;
  static constexpr int size = Last - First + 1;

  T& operator[](int i) { return v[slot(i)]; }
  const T& operator[](int i) const { return v[slot(i)]; }
  void clear() { v.fill(T{}); }
  bool operator==(const BoundedArray&) const = default;
  T* data() { return v.data(); }
  const T* data() const { return v.data(); }

 private:
  static std::size_t slot(int i) {
    if (i < First || i > Last)
      throw std::out_of_range("Layer index " + std::to_string(i) + " out of range");
    return static_cast<std::size_t>(i - First);
  }
  std::array<T, size> v{};
};

using LayerArray = BoundedArray<float, 1, MAX_SOIL_LAYERS>;
using SoilArray = BoundedArray<float, 0, MAX_SOIL_LAYERS>;

enum class TPlantNutrient { pnNO3, pnNH4, pnPOx, pnSO4 };

// Dry matter and nutrients, kg/ha unless stated otherwise. Nu: nitrogen, phosphorus, sulphur.
struct DM_Pool {
  float DM = 0;
  std::array<float, 3> Nu{};
  float AshAlk = 0;
  bool operator==(const DM_Pool&) const = default;
};

void ZeroDMPool(DM_Pool& pool);
void AddDMPool(const DM_Pool& source, DM_Pool& target);
DM_Pool MultDMPool(const DM_Pool& pool, float factor);

// Digestibility classes 1 to 6.
inline constexpr int DIGESTIBILITY_CLASSES = 6;
// The class digestibility of class 1..6 (0.8 down to 0.3); std::out_of_range otherwise.
float classDigestibility(int digClass);

struct THerbageElement {
  float dryMatter = 0;
  float digestibility = 0;
  float crudeProtein = 0;
  float protDegradability = 0;
  float phosphorus = 0;
  float sulphur = 0;
  float heightRatio = 0;
  float ashAlkalinity = 0;
};

struct THerbageSummary {
  std::array<THerbageElement, DIGESTIBILITY_CLASSES> herbage{};  // classes 1..6 at 0..5
  float greenDM = 0;
  float deadDM = 0;
  float legume = 0;                        // 0 or 1
  std::array<THerbageElement, 2> seeds{};  // unripe, ripe
  std::array<unsigned char, 2> seedClasses{};
  float selectionFactor = 0;
};

// 0 at or below b, 1 at or above a, linear between (for a >= b); for a < b, 1 minus the ramp
// with a and b swapped.
float RampValue(float x, float a, float b);

// The three ways of moving per-layer values from a source profile (thicknesses and count) onto
// a target profile. Counts must lie in 0..50 and thicknesses be positive; otherwise SoilError
// naming the profile and layer. Target entries beyond the target count are 0.
//   Averaged: a thickness-weighted mean, for values that are averages over depth.
//   AtBottom: the value of the source layer that holds the bottom of each target layer.
//   Summed: amounts split by depth overlap, so that the total is kept where the profiles
//   overlap (water and nitrogen amounts per layer).
void mapLayersAveraged(const LayerArray& srcThick, int srcCount, const LayerArray& srcValues,
                       const LayerArray& tgtThick, int tgtCount, LayerArray& tgtValues);
void mapLayersAtBottom(const LayerArray& srcThick, int srcCount, const LayerArray& srcValues,
                       const LayerArray& tgtThick, int tgtCount, LayerArray& tgtValues);
void mapLayersSummed(const LayerArray& srcThick, int srcCount, const LayerArray& srcValues,
                     const LayerArray& tgtThick, int tgtCount, LayerArray& tgtValues);

}  // namespace vdn
