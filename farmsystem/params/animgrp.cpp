/*
 * Evaluates a breed's growth curve: weight approaches the reference weight exponentially from
 * birth weight, with the rate divided by the reference weight raised to GrowthC[2]. It also gives
 * the weight for a body condition and the matching adjusted weight.
 */
#include "farmsystem/params/animgrp.h"

#include <cmath>

#include "core/stdmath.h"

namespace vdn {

float stdGrowthWeight(int age, const TAnimalParamSet& params, float SRW, float birthWt) {
  const double scale = safePower(SRW, params.GrowthC[2]);
  // A breed without a reference weight has no curve to grow along.
  if (scale <= 0.0) return SRW;
  return SRW - (SRW - birthWt) * static_cast<float>(std::exp(-params.GrowthC[1] * age / scale));
}

float stdRefWeightAtAge(int age, ReproType repro, const TAnimalParamSet& params) {
  return stdGrowthWeight(age, params, params.fSexStdRefWt(repro), params.StdBirthWt(1));
}

void conditionWeights(ReproType repro, int age, const TAnimalParamSet& params, float condition,
                      float& adjustedWt, float& weight) {
  // Below condition 1 the adjusted weight is rescaled by GrowthC[3]; at condition 1 that formula
  // gives the weight itself, so the two branches meet there.
  weight = condition * stdRefWeightAtAge(age, repro, params);
  if (condition >= 1.0f)
    adjustedWt = weight;
  else
    adjustedWt = weight * params.GrowthC[3] / (1.0f - condition * (1.0f - params.GrowthC[3]));
}

}  // namespace vdn
