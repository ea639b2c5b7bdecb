#include "farmsystem/params/woldpastpopn.h"

#include <cmath>

namespace vdn {

void decodeStageCode(float code, unsigned char& stage, float& progress) {
  // How the fraction of each stage is scaled into its progress.
  static constexpr float scale[7] = {1.0f, 10000.0f, 10000.0f, 1000.0f, 0.0f, 10000.0f, 1.0f};
  if (code >= 0.0f && code < 7.0f) {
    const float whole = std::trunc(code);
    stage = static_cast<unsigned char>(whole);
    progress = (code - whole) * scale[stage];
  } else if (code == 7.0f) {
    stage = 6;
    progress = 1.0f;
  } else {
    stage = 4;
    progress = 0.0f;
  }
}

}  // namespace vdn
