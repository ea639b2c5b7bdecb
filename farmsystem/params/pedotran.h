// Water-holding properties of a soil layer from its texture and bulk density, with the
// saturated conductivity and evaporation coefficient of the nearest default texture class.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

// [1] clay, [2] silt, [3] sand, [4] a further sand fraction; element 0 unused.
using TParticleSizeDistn = std::array<float, 5>;

struct TDefaultTexData {
  std::string Name;
  TParticleSizeDistn PSD{};
  std::array<float, 3> BD{};         // [1] topsoil, [2] subsoil, g/cm3
  std::array<float, 3> Ksat_MMHr{};  // [1] topsoil, [2] subsoil, mm/h
  float Alpha = 0.0f;
};
using TDefaultTexDataArray = std::vector<TDefaultTexData>;

// The program's table of texture classes, filled from the configuration.
TDefaultTexDataArray& defaultTextures();

// The nearest class of defaultTextures() (ties keep the earlier); -1 for an empty table.
int nearestTexture(const TParticleSizeDistn& psd);

// Saturation, drained upper limit and 15-bar lower limit (volumetric), saturated conductivity
// (mm/day) and evaporation coefficient. Raises "no default soil textures configured" when the
// table is empty.
void pedotransfer(bool bTopLayer, const TParticleSizeDistn& psd, float& SAT, float BD, float& DUL,
                  float& LL15, float& KSat, float& Alpha);

}  // namespace vdn
