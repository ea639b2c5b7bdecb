// Phenology codes: stage and progress.
#include "farmsystem/params/woldpastpopn.h"

#include <gtest/gtest.h>

using namespace vdn;

namespace {

// Each case pairs a code with the stage and progress expected back, and the tolerance allowed on
// progress. The codes -0.1, 7.5 and 1e9 all expect stage 4 with progress 0, and so does 4.3.
TEST(StageCodes, Decode) {
  const struct {
    float code;
    int stage;
    float progress;
    float tolerance;
  } cases[] = {
      {2.5f, 2, 5000.0f, 0.01f},  {0.25f, 0, 0.25f, 1e-6f}, {3.12f, 3, 120.0f, 0.01f},
      {4.3f, 4, 0.0f, 0.0f},      {7.0f, 6, 1.0f, 0.0f},    {6.999f, 6, 0.999f, 1e-4f},
      {7.5f, 4, 0.0f, 0.0f},      {-0.1f, 4, 0.0f, 0.0f},   {1.0f, 1, 0.0f, 0.0f},
      {5.25f, 5, 2500.0f, 0.01f}, {0.0f, 0, 0.0f, 0.0f},    {1.0e9f, 4, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    // Both outputs start at values that no case expects, so a decode that skipped writing either
    // one fails the checks.
    unsigned char stage = 99;
    float progress = -1;
    decodeStageCode(c.code, stage, progress);
    EXPECT_EQ(stage, c.stage) << c.code;
    EXPECT_NEAR(progress, c.progress, c.tolerance) << c.code;
  }
}

TEST(StageCodes, Names) {
  EXPECT_EQ(PastureStageNames[3], "S. Dormant");
  EXPECT_EQ(PastureStageNames[6], "W. Dormant");
  EXPECT_EQ(PastureCohortNames[5], "litter2");
  EXPECT_EQ(NutrientConcNames[1], "p_conc");
}

}  // namespace
