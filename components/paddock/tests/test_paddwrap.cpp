// The paddock component in process: its description, and the data blocks of its share
// properties laid out field by field.
#include "components/paddock/paddwrap.h"

#include "core/ddmlvalue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vdn {
namespace {

using ::testing::HasSubstr;
using P = TPaddockInstance;

// Reads a T at a byte offset with memcpy, which also works at unaligned offsets. An offset past
// the end yields a zero-initialised T rather than a read beyond the buffer.
template <class T>
T at(const std::vector<uint8_t>& b, std::size_t off) {
  T v{};
  if (off + sizeof v <= b.size()) std::memcpy(&v, b.data() + off, sizeof v);
  return v;
}

// A driver's value built from its own type.
std::unique_ptr<TDDMLValue> driverValue(P& p, int id) {
  return std::make_unique<TDDMLValue>(p.getDriverInfo(id)->szDDML, "");
}

// Members are numbered from 1, and the element count is set before any member is filled.
void setArray(TTypedValue& v, std::initializer_list<float> xs) {
  v.setElementCount(static_cast<int>(xs.size()));
  int i = 1;
  for (float x : xs) v.getMember(i++)->setValue(x);
}

// Two-layer soil given as plain arrays: 100 mm layers, SAT 0.45, DUL 0.3, LL15 0.1, and water at
// DUL. The sender is 4 throughout.
void giveSoil(P& p) {
  struct Layers {
    int id;
    float a, b;
  } const soil[] = {{P::D_DLAYER, 100, 100},
                    {P::D_SAT, 0.45f, 0.45f},
                    {P::D_DUL, 0.3f, 0.3f},
                    {P::D_LL15, 0.1f, 0.1f},
                    {P::D_SW, 0.3f, 0.3f}};
  for (const Layers& s : soil) {
    const int id = s.id;
    auto v = driverValue(p, id);
    setArray(*v, {s.a, s.b});
    p.assignDriver(id, 4, *v);
  }
}

// Sends one canopy element whose total cover equals its green cover. A layer count above 1
// provokes the simple-canopy refusal.
void giveCanopy(P& p, uint32_t plant, const char* name, float height, float green, int layers = 1) {
  auto v = driverValue(p, P::D_CANOPY);
  v->setElementCount(1);
  TTypedValue& e = *v->getMember(1);
  e.getFieldByName("name")->setValue(name);
  TTypedValue& l = *e.getFieldByName("layer");
  l.setElementCount(layers);
  for (int i = 1; i <= layers; ++i) {
    l.getMember(i)->getFieldByName("thickness")->setValue(height);
    l.getMember(i)->getFieldByName("cover_green")->setValue(green);
    l.getMember(i)->getFieldByName("cover_total")->setValue(green);
  }
  p.assignDriver(P::D_CANOPY, plant, *v);
}

void giveScalar(P& p, int id, double x) {
  auto v = driverValue(p, id);
  v->setValue(x);
  p.assignDriver(id, 2, *v);
}

// readProperty fills the property's data block, and its raw bytes are returned for field-by-field
// checks.
std::vector<uint8_t> read(P& p, int id) {
  TPropertyInfo& info = *p.getPropertyInfo(id);
  p.readProperty(id, 0, info);
  return info.getData();
}

TEST(PaddockComponent, DescriptionCarriesTheTablesAndLimits) {
  P p(nullptr);
  EXPECT_TRUE(p.isSystem());
  EXPECT_EQ(p.modelType(), "Paddock");
  EXPECT_EQ(p.version(), "1.3");
  EXPECT_EQ(p.author(), "Halvo Tarvell");
  const std::string d = p.description();
  for (const char* name : {"sat_layer",
                           "dul_layer",
                           "ll15_layer",
                           "shc_layer",
                           "canopy",
                           "radn",
                           "daylength",
                           "sw_layer",
                           "eo",
                           "water_info",
                           "water_params",
                           "kl",
                           "ll",
                           "dlayer",
                           "sat",
                           "dul",
                           "ll15",
                           "\"sw\"",
                           "allocator",
                           "area",
                           "slope",
                           "light_profile",
                           "soil_fract",
                           "water_uptake",
                           "cover_green",
                           "cover_tot",
                           "height",
                           "init_step",
                           "allocate_light",
                           "allocate_water",
                           "on_mass_change",
                           "cultivate",
                           "conserve",
                           "burn"})
    EXPECT_THAT(d, HasSubstr(name));
  // The area's maximum is not checked.
  struct Limit {
    int id;
    double def, lo, hi;
    bool hasMax;
  } const limits[] = {{P::P_ALLOCATOR, 1, 1, 3, true},
                      {P::P_AREA, 1, 0.0001, 0, false},
                      {P::P_SLOPE, 0, 0, 45, true}};
  for (const Limit& l : limits) {
    TPropertyInfo& info = *p.getPropertyInfo(l.id);
    EXPECT_NEAR(info.getDefault()->asDouble(), l.def, 1e-12) << l.id;
    EXPECT_NEAR(info.getMin()->asDouble(), l.lo, 1e-12) << l.id;
    if (l.hasMax) {
      EXPECT_NEAR(info.getMax()->asDouble(), l.hi, 1e-12) << l.id;
    }
  }
}

// One seedling at half green cover. The block is a count, the population's ID and its elements,
// each string a length and its bytes, then three floats per layer and finally the transmission: 4
// + 4 + 4 + 12 + 4 + 12 + 4 = 44 bytes.
TEST(PaddockComponent, LightProfileBlock) {
  P p(nullptr);
  giveCanopy(p, 7, "seedling", 0.25f, 0.5f);
  p.processEventState(P::E_INIT_STEP, 4, 0, nullptr);
  ASSERT_TRUE(p.lightPresent());
  giveScalar(p, P::D_RADN, 20);
  giveScalar(p, P::D_DAYLENGTH, 10);
  p.processEventState(P::E_ALLOCATE_LIGHT, 2, 0, nullptr);
  const auto b = read(p, P::P_LIGHT_PROFILE);
  // interception: count 1; population 7; element count 1; name "seedling"; layer count 1;
  // thickness, amount, intensity; then transmission.
  ASSERT_EQ(b.size(), 4u + 4 + 4 + (4 + 8) + 4 + 12 + 4);
  EXPECT_EQ(at<int32_t>(b, 0), 1);
  EXPECT_EQ(at<int32_t>(b, 4), 7);
  EXPECT_EQ(at<int32_t>(b, 8), 1);
  EXPECT_EQ(at<int32_t>(b, 12), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 16, 8), "seedling");
  EXPECT_EQ(at<int32_t>(b, 24), 1);
  EXPECT_EQ(at<float>(b, 28), 0.25f);
  EXPECT_NEAR(at<float>(b, 32), 10.0f, 1e-5);      // half of 20 MJ
  EXPECT_NEAR(at<float>(b, 36), 400.7486f, 1e-3);  // 20e6 x 0.5 / ln 2 / 36000 s
  EXPECT_NEAR(at<float>(b, 40), 10.0f, 1e-5);      // the half that passes, in MJ/m^2
  // The height in mm.
  EXPECT_NEAR(at<double>(read(p, P::P_HEIGHT), 0), 250.0, 1e-4);
}

// One population, 9, with a demand of 2 over two layers of equal root length, takes 1 from each
// layer and holds all of each layer's soil. The 3-byte name leaves the later fields at odd
// offsets, which is why at copies bytes instead of casting.
TEST(PaddockComponent, SoilShareBlocks) {
  P p(nullptr);
  giveSoil(p);
  auto params = driverValue(p, P::D_WATER_PARAMS);
  setArray(*params, {0, 0});
  p.assignDriver(P::D_WATER_PARAMS, 9, *params);
  p.processEventState(P::E_INIT_STEP, 4, 0, nullptr);
  ASSERT_TRUE(p.waterPresent());
  giveScalar(p, P::D_EO, 5);
  auto w = driverValue(p, P::D_WATER_INFO);
  w->setElementCount(1);
  TTypedValue& e = *w->getMember(1);
  e.getFieldByName("name")->setValue("rye");
  e.getFieldByName("demand")->setValue(2.0);
  TTypedValue& l = *e.getFieldByName("layer");
  l.setElementCount(2);
  for (int i = 1; i <= 2; ++i) {
    l.getMember(i)->getFieldByName("thickness")->setValue(100.0);
    l.getMember(i)->getFieldByName("rld")->setValue(1.0);
  }
  p.assignDriver(P::D_WATER_INFO, 9, *w);
  p.processEventState(P::E_ALLOCATE_WATER, 2, 0, nullptr);
  struct Case {
    int id;
    float value;  // per layer
  } const cases[] = {{P::P_WATER_UPTAKE, 1.0f}, {P::P_SOIL_FRACT, 1.0f}};
  for (const Case& c : cases) {
    const auto b = read(p, c.id);
    // count 1; population 9; element count 1; "rye"; layer count 2; (thickness, value) x 2
    ASSERT_EQ(b.size(), 4u + 4 + 4 + (4 + 3) + 4 + 16) << c.id;
    EXPECT_EQ(at<int32_t>(b, 0), 1);
    EXPECT_EQ(at<int32_t>(b, 4), 9);
    EXPECT_EQ(at<int32_t>(b, 8), 1);
    EXPECT_EQ(at<int32_t>(b, 12), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()) + 16, 3), "rye");
    EXPECT_EQ(at<int32_t>(b, 19), 2);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(at<float>(b, 23 + 8 * static_cast<std::size_t>(k)), 100.0f);
      EXPECT_NEAR(at<float>(b, 27 + 8 * static_cast<std::size_t>(k)), c.value, 1e-6);
    }
  }
}

TEST(PaddockComponent, FailuresKeepTheirMessages) {
  P p(nullptr);
  try {
    // The refusal comes from assignDriver inside giveCanopy, while the two-layer canopy is
    // unpacked.
    giveCanopy(p, 3, "green", 0.3f, 0.5f, 2);
    ADD_FAILURE() << "two layers taken";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "PADDOCK can only handle simple canopies");
  }
  TPropertyInfo& info = *p.getPropertyInfo(P::P_HEIGHT);
  try {
    p.readProperty(99, 0, info);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid ID code in readProperty");
  }
  // Water sharing off: allocate_water does nothing, and reading the shares gives empty lists.
  p.processEventState(P::E_INIT_STEP, 4, 0, nullptr);
  EXPECT_FALSE(p.waterPresent());
  // The block's first field is the population count, 0 here.
  EXPECT_EQ(at<int32_t>(read(p, P::P_WATER_UPTAKE), 0), 0);
}

}  // namespace
}  // namespace vdn
