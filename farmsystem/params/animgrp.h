// The standard growth curve of a breed: weight at an age from the standard reference weight,
// the birth weight and the growth constants, and the weights that go with a body condition.
#pragma once

#include "farmsystem/params/animprm.h"

namespace vdn {

float stdGrowthWeight(int age, const TAnimalParamSet& params, float SRW, float birthWt);
// The curve to the reference weight of the sex (castrates and males scaled) from a single's
// birth weight.
float stdRefWeightAtAge(int age, ReproType repro, const TAnimalParamSet& params);
void conditionWeights(ReproType repro, int age, const TAnimalParamSet& params, float condition,
                      float& adjustedWt, float& weight);

}  // namespace vdn
