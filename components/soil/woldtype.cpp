/*
 * Holds the dry matter pool arithmetic, the digestibility table, the ramp and the three layer
 * mappings. Each mapping checks both profiles, builds its result in a fresh zeroed array and
 * assigns it at the end, so a refusal leaves the target as it was and target layers past the count
 * read 0. The averaged and summed mappings copy the leading layers the profiles share and walk the
 * rest by depth with walkOverlaps; the at-bottom mapping matches source bottoms against target
 * bottoms from the top.
 */
#include "components/soil/woldtype.h"

#include <algorithm>
#include <cmath>

namespace vdn {

void ZeroDMPool(DM_Pool& pool) { pool = DM_Pool{}; }

void AddDMPool(const DM_Pool& source, DM_Pool& target) {
  target.DM += source.DM;
  for (std::size_t n = 0; n < target.Nu.size(); ++n) target.Nu[n] += source.Nu[n];
  target.AshAlk += source.AshAlk;
}

DM_Pool MultDMPool(const DM_Pool& pool, float factor) {
  DM_Pool r = pool;
  r.DM *= factor;
  for (float& n : r.Nu) n *= factor;
  r.AshAlk *= factor;
  return r;
}

float classDigestibility(int digClass) {
  static constexpr std::array<float, DIGESTIBILITY_CLASSES> table = {0.8f, 0.7f, 0.6f,
                                                                     0.5f, 0.4f, 0.3f};
  if (digClass < 1 || digClass > DIGESTIBILITY_CLASSES)
    throw std::out_of_range("Digestibility class " + std::to_string(digClass) + " out of range");
  return table[static_cast<std::size_t>(digClass - 1)];
}

float RampValue(float x, float a, float b) {
  // With a < b the swapped call has a > b, so the recursion runs once; when a equals b every x
  // meets one of the next two tests, so the division never sees zero.
  if (a < b) return 1.0f - RampValue(x, b, a);
  if (x <= b) return 0.0f;
  if (x >= a) return 1.0f;
  return (x - b) / (a - b);
}

namespace {

// Tolerances, in the thickness units, for calling two thicknesses or two depths the same.
constexpr double SAME_THICKNESS = 0.00002;
constexpr double SAME_DEPTH = 0.00001;

void checkProfile(const LayerArray& thick, int count, const char* which) {
  if (count < 0 || count > MAX_SOIL_LAYERS)
    throw SoilError(std::string("Layer count of the ") + which +
                    " profile must lie in 0..50: " + std::to_string(count));
  for (int i = 1; i <= count; ++i)
    if (!(thick[i] > 0.0f) || !std::isfinite(thick[i]))
      throw SoilError(std::string("Layer thickness must be positive in layer ") +
                      std::to_string(i) + " of the " + which + " profile");
}

// Number of leading layers that the two profiles share (thicknesses within the tolerance).
int commonLayers(const LayerArray& srcThick, int srcCount, const LayerArray& tgtThick,
                 int tgtCount) {
  int n = 0;
  while (n < srcCount && n < tgtCount &&
         std::fabs(double(srcThick[n + 1]) - tgtThick[n + 1]) < SAME_THICKNESS)
    ++n;
  return n;
}

// Walks source and target layers below layer `from` together, calling
// visit(source layer, target layer, overlap) for every pair that overlaps in depth.
template <class Visit>
void walkOverlaps(const LayerArray& srcThick, int srcCount, const LayerArray& tgtThick,
                  int tgtCount, int from, Visit visit) {
  int j = from, k = from;
  // Depths restart at 0 at layer `from`, which works because the shared layers above end at the
  // same depth, within tolerance, in both profiles.
  double srcTop = 0, tgtTop = 0;
  while (j <= srcCount && k <= tgtCount) {
    const double srcBot = srcTop + srcThick[j];
    const double tgtBot = tgtTop + tgtThick[k];
    const double overlap = std::min(srcBot, tgtBot) - std::max(srcTop, tgtTop);
    if (overlap > 0) visit(j, k, overlap);
    // Bottoms within SAME_DEPTH advance both layers together instead of visiting a further pair
    // whose overlap is only the tiny gap, e.g. a source bottom of 1.999995 against a target bottom
    // of 2.
    if (std::fabs(srcBot - tgtBot) < SAME_DEPTH) {
      srcTop = srcBot;
      tgtTop = tgtBot;
      ++j;
      ++k;
    } else if (srcBot < tgtBot) {
      srcTop = srcBot;
      ++j;
    } else {
      tgtTop = tgtBot;
      ++k;
    }
  }
}

}  // namespace

void mapLayersAveraged(const LayerArray& srcThick, int srcCount, const LayerArray& srcValues,
                       const LayerArray& tgtThick, int tgtCount, LayerArray& tgtValues) {
  checkProfile(srcThick, srcCount, "source");
  checkProfile(tgtThick, tgtCount, "target");
  LayerArray out;
  const int n = commonLayers(srcThick, srcCount, tgtThick, tgtCount);
  for (int i = 1; i <= n; ++i) out[i] = srcValues[i];
  if (n < tgtCount) {
    std::array<double, MAX_SOIL_LAYERS + 1> sum{};
    walkOverlaps(srcThick, srcCount, tgtThick, tgtCount, n + 1, [&](int j, int k, double overlap) {
      sum[static_cast<std::size_t>(k)] += overlap * srcValues[j];
    });
    // Dividing by the whole target thickness dilutes a target layer that reaches below the source:
    // 50 mm at 0.4 in a 200 mm layer gives 0.1.
    for (int k = n + 1; k <= tgtCount; ++k)
      out[k] = static_cast<float>(sum[static_cast<std::size_t>(k)] / tgtThick[k]);
  }
  tgtValues = out;
}

void mapLayersAtBottom(const LayerArray& srcThick, int srcCount, const LayerArray& srcValues,
                       const LayerArray& tgtThick, int tgtCount, LayerArray& tgtValues) {
  checkProfile(srcThick, srcCount, "source");
  checkProfile(tgtThick, tgtCount, "target");
  LayerArray out;
  int j = 1;
  double srcBot = srcCount >= 1 ? double(srcThick[1]) : 0.0;
  double tgtBot = 0;
  for (int k = 1; k <= tgtCount; ++k) {
    tgtBot += tgtThick[k];
    // Moves to the first source layer whose bottom reaches the target bottom less SAME_DEPTH;
    // source bottoms 100 and 200 against a target bottom of 200 stop at layer 2.
    while (j <= srcCount && srcBot < tgtBot - SAME_DEPTH) {
      ++j;
      if (j <= srcCount) srcBot += srcThick[j];
    }
    // Source bottoms only grow, so once the source runs out every deeper target layer stays 0 too.
    if (j > srcCount) break;  // below the end of the source: stays 0
    out[k] = srcValues[j];
  }
  tgtValues = out;
}

void mapLayersSummed(const LayerArray& srcThick, int srcCount, const LayerArray& srcValues,
                     const LayerArray& tgtThick, int tgtCount, LayerArray& tgtValues) {
  checkProfile(srcThick, srcCount, "source");
  checkProfile(tgtThick, tgtCount, "target");
  LayerArray out;
  const int n = commonLayers(srcThick, srcCount, tgtThick, tgtCount);
  for (int i = 1; i <= n; ++i) out[i] = srcValues[i];
  std::array<double, MAX_SOIL_LAYERS + 1> sum{};
  walkOverlaps(srcThick, srcCount, tgtThick, tgtCount, n + 1, [&](int j, int k, double overlap) {
    // Each overlap takes its share, overlap/thickness, of the source amount: 50 mm of a 200 mm
    // layer holding 20 gives 5.
    sum[static_cast<std::size_t>(k)] += overlap / srcThick[j] * srcValues[j];
  });
  for (int k = n + 1; k <= tgtCount; ++k)
    out[k] = static_cast<float>(sum[static_cast<std::size_t>(k)]);
  tgtValues = out;
}

}  // namespace vdn
