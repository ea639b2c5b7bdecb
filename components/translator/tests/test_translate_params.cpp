// The forage parameter set: tag mapping, stage counts and reading a file of sets.
#include "components/translator/translate_params.h"
#include "components/translator/translate_plant.h"

#include <gtest/gtest.h>

#include <string>

namespace vdn {
namespace {

// Directory holding forage.xml and forage_broken.xml, taken from the VDN_TEST_DATA macro.
const std::string kData = VDN_TEST_DATA;

// After the hyphen split, the first tag is the parameter name and must match exactly, while the
// other words match in any case; an unknown name, word or combination reads as 0.
TEST(ForageParams, WordsIgnoreCaseButTheNameDoesNot) {
  TMarloForageParams p;
  p.setParam("dmd_max-green-leaf", 0.8f);
  p.setParam("cp2n-pod", 6.25f);
  struct Case {
    TStringArray tags;
    float expected;
  } cases[] = {
      {{"dmd_max", "green", "leaf"}, 0.8f},
      {{"dmd_max", "Green", "Leaf"}, 0.8f},
      {{"dmd_max", "GREEN", "LEAF"}, 0.8f},
      {{"Dmd_max", "green", "leaf"}, 0},
      {{"dmd_max", "green", "pod"}, 0},  // no pod digestibility range
      {{"dmd_max", "live", "leaf"}, 0},
      {{"cp2n", "Pod"}, 6.25f},
      {{"cp2n", "root"}, 0},
  };
  // Pod has no dmd_max slot, so it reads 0, like the wrong-case name and the word "live".
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(p.getRealParam(c.tags), c.expected) << c.tags[0] << "-" << c.tags[1];

  // Writing through an unknown word touches nothing.
  p.setRealParam({"dmd_max", "live", "leaf"}, 9);
  // Neither write above lands: "live" is not a pool word, and "DMD_MAX" fails the exact name
  // match; so every cell except green leaf stays 0 across all 3 pools and 6 parts.
  p.setRealParam({"DMD_MAX", "green", "leaf"}, 9);
  EXPECT_FLOAT_EQ(p.values().fMaxDMD[1][PART_LEAF], 0.8f);
  for (int pool = 1; pool <= 3; ++pool)
    for (int part = 1; part <= 6; ++part)
      if (pool != 1 || part != PART_LEAF) {
        EXPECT_EQ(p.values().fMaxDMD[pool][part], 0.0f) << pool << part;
      }
  // Pool words map green to 1 and dead to 3, in any case.
  p.setRealParam({"dmd_min", "Dead", "Stem"}, 0.3f);
  EXPECT_FLOAT_EQ(p.values().fMinDMD[3][PART_STEM], 0.3f);
}

// stages-N sets the count to the highest N written so far: stages-3 gives a count of 3 while
// points 1 and 2 stay 0, and a later stages-2 does not lower it.
TEST(ForageParams, StageCountsAndTables) {
  TMarloForageParams p;
  p.setParam("stages-3", 2.5f);
  EXPECT_EQ(p.values().iStageCount, 3);
  EXPECT_EQ(p.values().fStagePoints[1], 0.0f);
  EXPECT_EQ(p.values().fStagePoints[2], 0.0f);
  p.setParam("stages-2", 1.0f);
  EXPECT_EQ(p.values().iStageCount, 3);
  p.setParam("defol-upper-2", 0.7f);
  EXPECT_FLOAT_EQ(p.fParam("defol-upper-2"), 0.7f);
  EXPECT_EQ(p.values().iDefolStageCount, 0);  // only stage points count
  // Only defol-stages-N entries raise the defoliation stage count.
  p.setParam("defol-stages-4", 5.0f);
  EXPECT_EQ(p.values().iDefolStageCount, 4);
  p.setParam("defol_power", 2.0f);
  EXPECT_FLOAT_EQ(p.fParam("defol_power"), 2.0f);
  p.setParam("seed_class-unripe", 3);
  EXPECT_EQ(p.iParam("seed_class-unripe"), 3);
  // A seed class that was never set reads 0.
  EXPECT_EQ(p.getIntParam({"seed_class", "Ripe"}), 0);
  EXPECT_EQ(p.getIntParam({"seed_class", "Unripe"}), 3);
  // The word "sen" selects pool 2, and the number selects a point of the 10-point stage table.
  p.setParam("dmd-sen-stem-10", 0.55f);
  EXPECT_FLOAT_EQ(p.values().fStageDMD[2][PART_STEM][10], 0.55f);
  // Point 11 lies past the table: reading it gives 0, and writing it throws TParamError.
  EXPECT_EQ(p.getRealParam({"dmd", "sen", "stem", "11"}), 0.0f);
  EXPECT_THROW(p.setParam("stages-11", 1.0f), TParamError);
}

// Values come from the group whose name matches the plant kind in any case; entries missing from
// that group are taken from the file's root.
TEST(ForageParams, ReadingTheFileForAPlantKind) {
  TPlantTranslator t;
  t.sPlantKind = "Wheat";
  t.readForageParams(kData + "/forage.xml");
  const TForageValues& v = t.params().values();
  EXPECT_FLOAT_EQ(v.fMaxDMD[1][PART_LEAF], 0.8f);  // from the group, name in mixed case
  EXPECT_FLOAT_EQ(v.fMinDMD[1][PART_LEAF], 0.4f);
  EXPECT_EQ(v.iStageCount, 3);
  EXPECT_FLOAT_EQ(v.fStagePoints[3], 2.5f);
  EXPECT_FLOAT_EQ(v.fDefolStageUpper[2], 0.7f);
  EXPECT_EQ(v.iSeedClass[2], 2);
  EXPECT_FLOAT_EQ(v.fDefolPower, 2.0f);  // from the root
  EXPECT_FLOAT_EQ(v.fSelectFactor, 0.5f);
  EXPECT_EQ(v.sEditor, "J. Smith");
  EXPECT_FALSE(v.bLegume);

  TPlantTranslator c;
  c.sPlantKind = "clover";
  c.readForageParams(kData + "/forage.xml");
  EXPECT_TRUE(c.params().values().bLegume);

  // An empty name keeps the empty set.
  TPlantTranslator e;
  // An empty file name reads nothing and raises no error.
  e.readForageParams("");
  EXPECT_EQ(e.params().values().iStageCount, 0);

  // A broken file and a missing file give the same message; an unknown plant kind gives a message
  // naming the kind and the file.
  struct Bad {
    std::string file, kind, message;
  } bad[] = {
      {kData + "/forage_broken.xml", "wheat",
       "OSTRANS: Error reading forage parameter file (name=" + kData + "/forage_broken.xml)"},
      {kData + "/no_such_file.xml", "wheat",
       "OSTRANS: Error reading forage parameter file (name=" + kData + "/no_such_file.xml)"},
      {kData + "/forage.xml", "barley",
       "OSTRANS: Plant kind barley not found in forage parameter file " + kData + "/forage.xml"},
  };
  for (const auto& b : bad) {
    TPlantTranslator p;
    p.sPlantKind = b.kind;
    try {
      p.readForageParams(b.file);
      ADD_FAILURE() << b.file;
    } catch (const TranslatorError& err) {
      EXPECT_EQ(err.what(), b.message);
    }
  }
}

}  // namespace
}  // namespace vdn
