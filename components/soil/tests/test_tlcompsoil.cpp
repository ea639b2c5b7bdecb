// The soil-profile component base: reading and writing layer arrays and profile values, and
// mapping an input profile onto the component's own layers.
#include "components/soil/tlcompsoil.h"

#include "core/ddmlvalue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vdn {
namespace {

// Gives the soil base a type the tests can construct, passing fixed arguments through to the
// inherited TCropwellInstance constructor.
class Soil : public TCropwellSoilInstance {
 public:
  Soil() : TCropwellSoilInstance(nullptr, "soil", "1.0", "me") {}
};

// Type description of a plain array of doubles; array() builds values of it for the flat readers
// and writers, and refusal messages name them dlayer.
const char* const kArray = "<type name=\"dlayer\" kind=\"double\" unit=\"mm\" array=\"T\"/>";
// An array of records with thickness in field 1, no3 in field 2 and sw in field 3; the tests pass
// 3 as the value field for this shape.
const char* const kRecords =
    "<type name=\"sw_layers\" array=\"T\"><element><field name=\"thickness\" kind=\"double\" "
    "unit=\"mm\"/>"
    "<field name=\"no3\" kind=\"double\"/><field name=\"sw\" kind=\"double\"/></element></type>";
// One record holding a thickness array as field 1 and an sw array as field 2, the other profile
// shape.
const char* const kArrays =
    "<type name=\"sw_profile\"><field name=\"thickness\" kind=\"double\" unit=\"mm\" array=\"T\"/>"
    "<field name=\"sw\" kind=\"double\" array=\"T\"/></type>";

std::unique_ptr<TDDMLValue> array(const std::vector<double>& v) {
  auto a = std::make_unique<TDDMLValue>(kArray, "");
  a->setElementCount(static_cast<int>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a->getMember(static_cast<int>(i) + 1)->setValue(v[i]);
  return a;
}

// A profile in either shape: thickness and value (field 3 of the records, field 2 of the arrays).
std::unique_ptr<TDDMLValue> profile(bool records, const std::vector<double>& thick,
                                    const std::vector<double>& vals) {
  auto p = std::make_unique<TDDMLValue>(records ? kRecords : kArrays, "");
  if (records) {
    // Records shape: one record per thickness, so vals needs at least as many entries; field 2
    // (no3) is never set.
    p->setElementCount(static_cast<int>(thick.size()));
    for (std::size_t i = 0; i < thick.size(); ++i) {
      p->getMember(static_cast<int>(i) + 1)->getMember(1)->setValue(thick[i]);
      p->getMember(static_cast<int>(i) + 1)->getMember(3)->setValue(vals[i]);
    }
  } else {
    TTypedValue* t = p->getMember(1);
    TTypedValue* v = p->getMember(2);
    // Arrays shape: each array is sized from its own vector, so vectors of different sizes give a
    // profile whose arrays disagree, as the refusal test needs.
    t->setElementCount(static_cast<int>(thick.size()));
    v->setElementCount(static_cast<int>(vals.size()));
    for (std::size_t i = 0; i < thick.size(); ++i)
      t->getMember(static_cast<int>(i) + 1)->setValue(thick[i]);
    for (std::size_t i = 0; i < vals.size(); ++i)
      v->getMember(static_cast<int>(i) + 1)->setValue(vals[i]);
  }
  return p;
}

TEST(SoilInstance, ReadLayerAndSoilArraysZeroTheRest) {
  LayerArray l;
  // Every layer starts at 9, so the test can see the reader replace the whole array and not only
  // the first three entries.
  for (int i = 1; i <= 50; ++i) l[i] = 9;
  TCropwellSoilInstance::readLayerArray(*array({1.5, 2.5, 3.5}), l);
  EXPECT_FLOAT_EQ(l[1], 1.5f);
  EXPECT_FLOAT_EQ(l[3], 3.5f);
  // Entries past the value's count come back 0 because the reader fills a fresh array and assigns
  // it whole.
  for (int i = 4; i <= 50; ++i) EXPECT_EQ(l[i], 0.0f) << i;
  SoilArray s;
  for (int i = 0; i <= 50; ++i) s[i] = 9;
  TCropwellSoilInstance::readSoilArray(*array({4, 5}), s);
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_FLOAT_EQ(s[1], 4.0f);
  EXPECT_FLOAT_EQ(s[2], 5.0f);
  EXPECT_EQ(s[3], 0.0f);
}

TEST(SoilInstance, ProfilesAndTheirRefusals) {
  Soil c;
  c.setLayerProfile(*array({100, 200}));
  EXPECT_EQ(c.layerCount(), 2);
  EXPECT_FLOAT_EQ(c.layerProfile()[2], 200.0f);
  c.setInputProfile(*array({300}));
  EXPECT_EQ(c.inputLayerCount(), 1);

  const std::vector<double> fifty(50, 10.0), fiftyOne(51, 10.0);
  EXPECT_NO_THROW(c.setLayerProfile(*array(fifty)));
  EXPECT_EQ(c.layerCount(), 50);
  // Back to two layers, so a refused 51-layer profile can be told from an accepted one by the
  // count.
  c.setLayerProfile(*array({100, 200}));
  try {
    c.setLayerProfile(*array(fiftyOne));
    ADD_FAILURE();
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "Profile value dlayer has 51 layers; at most 50 are allowed");
  }
  EXPECT_EQ(c.layerCount(), 2);
  EXPECT_THROW(c.setInputProfile(*array(fiftyOne)), SoilError);
  EXPECT_EQ(c.inputLayerCount(), 1);
  LayerArray l;
  l[1] = 7;
  // The static reader also refuses before touching its target, so l[1] keeps 7.
  EXPECT_THROW(TCropwellSoilInstance::readLayerArray(*array(fiftyOne), l), SoilError);
  EXPECT_EQ(l[1], 7.0f);
  // 51 fails the same 0..50 range that the profile readers enforce.
  EXPECT_THROW(c.setLayerCount(51), SoilError);
  c.setLayerCount(1);
  EXPECT_EQ(c.layerCount(), 1);
  EXPECT_FLOAT_EQ(c.layerProfile()[2], 200.0f);  // only the count changes
}

// One mapping case: own is the component's layer thicknesses, thick and vals the input profile,
// expected the own-layer values after averaging.
struct InputCase {
  const char* what;
  bool records;
  std::vector<double> own, thick, vals;
  std::vector<float> expected;
};

TEST(SoilInstance, ReadInputProfileBothShapes) {
  // Coarser case traced: no leading layer matches (100 against 200), so own layer 1 gets (100×0.2
  // + 100×0.3)/200 = 0.25 and own layer 2 gets 100×0.4/100 = 0.4.
  const InputCase cases[] = {
      {"identical, records", true, {100, 200}, {100, 200}, {0.3, 0.25}, {0.3f, 0.25f}},
      {"identical, arrays", false, {100, 200}, {100, 200}, {0.3, 0.25}, {0.3f, 0.25f}},
      {"coarser own layers, records",
       true,
       {200, 100},
       {100, 100, 100},
       {0.2, 0.3, 0.4},
       {0.25f, 0.4f}},
      {"coarser own layers, arrays",
       false,
       {200, 100},
       {100, 100, 100},
       {0.2, 0.3, 0.4},
       {0.25f, 0.4f}},
  };
  for (const auto& c : cases) {
    Soil s;
    s.setLayerProfile(*array(c.own));
    LayerArray result;
    // Field 3 (sw) is the value in the records shape, field 2 in the arrays shape; the call also
    // stores the input profile in the instance.
    s.readInputProfile(*profile(c.records, c.thick, c.vals), result, c.records ? 3 : 2, c.records);
    // The instance keeps the input's own thicknesses and unmapped values, checked next, while
    // result holds them mapped onto the own layers.
    EXPECT_EQ(s.inputLayerCount(), static_cast<int>(c.thick.size())) << c.what;
    for (std::size_t i = 0; i < c.thick.size(); ++i) {
      EXPECT_FLOAT_EQ(s.inputProfile()[static_cast<int>(i) + 1], static_cast<float>(c.thick[i]))
          << c.what;
      EXPECT_FLOAT_EQ(s.inputValues()[static_cast<int>(i) + 1], static_cast<float>(c.vals[i]))
          << c.what;
    }
    for (std::size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_NEAR(result[static_cast<int>(k) + 1], c.expected[k], 1e-6)
          << c.what << " layer " << k + 1;
    SoilArray soil;
    soil[0] = 5;
    s.readInputProfileToSoil(*profile(c.records, c.thick, c.vals), soil, c.records ? 3 : 2,
                             c.records);
    EXPECT_EQ(soil[0], 0.0f) << c.what;
    for (std::size_t k = 0; k < c.expected.size(); ++k)
      EXPECT_NEAR(soil[static_cast<int>(k) + 1], c.expected[k], 1e-6) << c.what;
    // The entry just past the component's own layer count is 0 in the SoilArray copy.
    EXPECT_EQ(soil[static_cast<int>(c.expected.size()) + 1], 0.0f) << c.what;
  }
}

TEST(SoilInstance, MapToLayersBothWays) {
  Soil s;
  s.setLayerProfile(*array({200, 100}));
  // The input profile is set directly, so mapToLayers maps onto the own layers without reading any
  // value.
  s.setInputProfile(*array({100, 100, 100}));
  LayerArray v, out;
  v[1] = 0.2f;
  v[2] = 0.3f;
  v[3] = 0.4f;
  s.mapToLayers(v, true, out);
  EXPECT_NEAR(out[1], 0.25, 1e-6);
  EXPECT_NEAR(out[2], 0.4, 1e-6);
  // At-bottom mapping: own layer 1 ends at 200, the bottom of input layer 2, so it takes 0.3; own
  // layer 2 ends at 300 in input layer 3 and takes 0.4.
  s.mapToLayers(v, false, out);
  EXPECT_NEAR(out[1], 0.3, 1e-6);
  EXPECT_NEAR(out[2], 0.4, 1e-6);
}

TEST(SoilInstance, BadInputProfilesChangeNothing) {
  Soil s;
  s.setLayerProfile(*array({100, 200}));
  LayerArray result;
  // A good read comes first, so each refusal can be checked against this stored input: two layers,
  // value 2 in layer 2.
  s.readInputProfile(*profile(true, {100, 200}, {1, 2}), result, 3, true);
  auto unequal = profile(false, {100, 200}, {1});
  struct Case {
    const char* what;
    const TTypedValue* value;
    int field;
    bool records;
    const char* message;
  };
  const std::vector<double> many(51, 10.0);
  auto tooMany = profile(true, many, many);
  auto zeroLayer = profile(true, {100, 0}, {1, 2});
  // The zero-thickness case passes every shape check and is refused only by the mapping, which
  // still runs before any member is assigned.
  const Case cases[] = {
      {"arrays of unequal length", unequal.get(), 2, false,
       "Arrays of profile value sw_profile differ in length"},
      {"51 records", tooMany.get(), 3, true,
       "Profile value sw_layers has 51 layers; at most 50 are allowed"},
      {"missing field", unequal.get(), 5, false, "Profile value sw_profile has no field 5"},
      {"zero thickness", zeroLayer.get(), 3, true,
       "Layer thickness must be positive in layer 2 of the source profile"},
  };
  for (const auto& c : cases) {
    LayerArray r;
    r[1] = 42;
    try {
      s.readInputProfile(*c.value, r, c.field, c.records);
      ADD_FAILURE() << c.what;
    } catch (const SoilError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(r[1], 42.0f) << c.what;
    EXPECT_EQ(s.inputLayerCount(), 2) << c.what;
    EXPECT_FLOAT_EQ(s.inputValues()[2], 2.0f) << c.what;
  }
}

TEST(SoilInstance, WriteLayerArrayAndProfiles) {
  Soil s;
  s.setLayerProfile(*array({100, 200, 300}));
  LayerArray v;
  v[1] = 1;
  v[2] = 2;
  v[3] = 3;
  v[4] = 4;  // beyond the own layers: not written
  auto a = array({9, 9, 9, 9, 9});
  s.writeLayerArray(v, *a);
  // The value's element count is set to the own layer count, 3, dropping the two extra elements.
  ASSERT_EQ(a->Count(), 3);
  EXPECT_DOUBLE_EQ(a->getMember(3)->asDouble(), 3.0);

  for (bool records : {true, false}) {
    auto p = profile(records, {}, {});
    s.writeLayerProfile(v, *p, records ? 3 : 2, records);
    if (records) {
      ASSERT_EQ(p->Count(), 3);
      EXPECT_DOUBLE_EQ(p->getMember(2)->getMember(1)->asDouble(), 200.0);
      EXPECT_DOUBLE_EQ(p->getMember(2)->getMember(3)->asDouble(), 2.0);
      EXPECT_DOUBLE_EQ(p->getMember(2)->getMember(2)->asDouble(), 0.0);
    } else {
      ASSERT_EQ(p->getMember(1)->Count(), 3);
      ASSERT_EQ(p->getMember(2)->Count(), 3);
      EXPECT_DOUBLE_EQ(p->getMember(1)->getMember(3)->asDouble(), 300.0);
      EXPECT_DOUBLE_EQ(p->getMember(2)->getMember(3)->asDouble(), 3.0);
    }
    // Read back through the same shape: identical profiles give the values unchanged.
    LayerArray back;
    // The written thicknesses equal the own profile, so all three layers count as shared and are
    // copied without averaging.
    s.readInputProfile(*p, back, records ? 3 : 2, records);
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(back[i], v[i]) << records << " " << i;
    // Layer 4 lies past the three layers read back, so it is 0 although v[4] is 4.
    EXPECT_EQ(back[4], 0.0f);
  }
}

}  // namespace
}  // namespace vdn
