// Water-holding properties from texture, and the nearest default texture class.
#include "farmsystem/params/pedotran.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vdn;

namespace {

TDefaultTexData texture(const char* name, float clay, float sand, float ksatTop, float ksatSub,
                        float alpha) {
  TDefaultTexData t;
  t.Name = name;
  t.PSD = {0, clay, 1 - clay - sand, sand, 0};
  t.BD = {0, 1.4f, 1.5f};
  t.Ksat_MMHr = {0, ksatTop, ksatSub};
  t.Alpha = alpha;
  return t;
}

class Pedotransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    defaultTextures() = {
        texture("Sand", 0.05f, 0.9f, 50, 25, 4.0f), texture("Loam", 0.2f, 0.4f, 10, 5, 3.3f),
        texture("Loam again", 0.2f, 0.4f, 99, 99, 9.9f), texture("Clay", 0.55f, 0.15f, 2, 1, 2.7f)};
  }
  void TearDown() override { defaultTextures().clear(); }
};

// Clay 0.2, sand 0.4, bulk density 1.4: A = exp(-1.07), B = -5.14288,
// SAT = min(0.98 * 0.47170, 0.587 - 0.08916 - 0.029004), DUL = 970.8^(1/B), LL15 = 43731^(1/B).
TEST_F(Pedotransfer, WorkedExample) {
  const TParticleSizeDistn psd = {0, 0.2f, 0.4f, 0.4f, 0};
  float sat = 0, dul = 0, ll15 = 0, ksat = 0, alpha = 0;
  pedotransfer(true, psd, sat, 1.4f, dul, ll15, ksat, alpha);
  EXPECT_NEAR(sat, 0.46226f, 1e-3f);
  EXPECT_NEAR(dul, 0.2625f, 1e-3f);
  EXPECT_NEAR(ll15, 0.1252f, 1e-3f);
  EXPECT_FLOAT_EQ(ksat, 240.0f);  // 24 * 10 mm/h of "Loam", the first of two equal classes
  EXPECT_FLOAT_EQ(alpha, 3.3f);
  pedotransfer(false, psd, sat, 1.4f, dul, ll15, ksat, alpha);
  EXPECT_FLOAT_EQ(ksat, 120.0f);
  EXPECT_FLOAT_EQ(alpha, 0.0f);  // a subsoil never evaporates
  // A dense soil is limited by its bulk density: 0.98 * (1 - 1.9 / 2.65)
  pedotransfer(true, psd, sat, 1.9f, dul, ll15, ksat, alpha);
  EXPECT_NEAR(sat, 0.98f * (1 - 1.9f / 2.65f), 1e-5f);
}

TEST_F(Pedotransfer, NearestTexture) {
  const struct {
    TParticleSizeDistn psd;
    int index;
  } cases[] = {
      {{0, 0.05f, 0.05f, 0.9f, 0}, 0},
      {{0, 0.2f, 0.4f, 0.4f, 0}, 1},  // exact, and ties keep the first
      {{0, 0.5f, 0.3f, 0.2f, 0}, 3},
      {{0, 0.1f, 0.1f, 0.7f, 0.1f}, 0},
      {{0, 0.3f, 0.4f, 0.3f, 0}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(nearestTexture(c.psd), c.index);
  defaultTextures().clear();
  EXPECT_EQ(nearestTexture(cases[0].psd), -1);
}

TEST_F(Pedotransfer, EmptyTableAndNoClay) {
  float sat = 0, dul = 0, ll15 = 0, ksat = 0, alpha = 0;
  const TParticleSizeDistn noClay = {0, 0.0f, 0.1f, 0.9f, 0};
  pedotransfer(true, noClay, sat, 1.5f, dul, ll15, ksat, alpha);
  EXPECT_TRUE(std::isfinite(sat) && std::isfinite(dul) && std::isfinite(ll15));
  EXPECT_FLOAT_EQ(ksat, 24.0f * 50);
  defaultTextures().clear();
  try {
    pedotransfer(true, noClay, sat, 1.5f, dul, ll15, ksat, alpha);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no default soil textures configured");
  }
}

}  // namespace
