#include "farmsystem/params/pedotran.h"

#include <algorithm>
#include <cmath>

#include "core/stdmath.h"

namespace vdn {

TDefaultTexDataArray& defaultTextures() {
  static TDefaultTexDataArray table;
  return table;
}

int nearestTexture(const TParticleSizeDistn& psd) {
  float best = 999.9f;
  int result = -1;
  const TDefaultTexDataArray& table = defaultTextures();
  for (std::size_t i = 0; i < table.size(); ++i) {
    float d = 0.0f;
    for (std::size_t j = 1; j <= 4; ++j)
      d += (psd[j] - table[i].PSD[j]) * (psd[j] - table[i].PSD[j]);
    if (d < best) {
      best = d;
      result = static_cast<int>(i);
    }
  }
  return result;
}

void pedotransfer(bool bTopLayer, const TParticleSizeDistn& psd, float& SAT, float BD, float& DUL,
                  float& LL15, float& KSat, float& Alpha) {
  const int i = nearestTexture(psd);
  if (i < 0) throw std::runtime_error("no default soil textures configured");
  // The logarithm below needs some clay.
  const double C = std::max(psd[1], 1e-4f);
  const double S = psd[3] + psd[4];
  const double A = std::exp(2.512 - 7.15 * C - 4.88 * S * S - 42.85 * S * S * C);
  const double B = -3.14 - 22.2 * C * C - 34.84 * S * S * C;
  SAT = static_cast<float>(
      std::min(0.98 * (1.0 - BD / 2.65), 0.587 + 0.0554 * std::log(C) - 0.07251 * S));
  DUL = static_cast<float>(safePower(333.0 / A, 1.0 / B));
  LL15 = static_cast<float>(safePower(15000.0 / A, 1.0 / B));
  const TDefaultTexData& cls = defaultTextures()[static_cast<std::size_t>(i)];
  if (bTopLayer) {
    KSat = 24.0f * cls.Ksat_MMHr[1];
    Alpha = cls.Alpha;
  } else {
    KSat = 24.0f * cls.Ksat_MMHr[2];
    Alpha = 0.0f;
  }
}

}  // namespace vdn
