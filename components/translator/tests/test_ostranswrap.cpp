// The translator component in process: its init values and the properties built from them.
#include "components/translator/ostranswrap.h"

#include "core/ddmlvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

using T = TTranslatorInstance;

// Builds an empty value shaped by the DDML type text registered for property id, so a test can
// fill it the way the component receives it at init; the id must be registered, because the result
// of getPropertyInfo is used without a check.
std::unique_ptr<TDDMLValue> initValue(T& t, int id) {
  return std::make_unique<TDDMLValue>(t.getPropertyInfo(id)->szDDML, "");
}

// Sizes the array to xs and copies the values in order; members are 1-based, so xs[0] lands in
// member 1, and an empty xs leaves zero members.
void setArray(TTypedValue& v, const std::vector<double>& xs) {
  v.setElementCount(static_cast<int>(xs.size()));
  for (std::size_t i = 0; i < xs.size(); ++i) v.getMember(static_cast<int>(i) + 1)->setValue(xs[i]);
}

TEST(TranslatorInstance, TypeAndFixedRegistrations) {
  T t(nullptr);
  EXPECT_EQ(t.modelType(), "Translator");
  EXPECT_EQ(t.version(), "1.2");
  EXPECT_EQ(t.author(), "Halvo Tarvell");
  EXPECT_TRUE(t.isSystem());
  EXPECT_EQ(t.lastEventID(), 15);
  // Driver ids from D_DLAYER to D_SW form one contiguous range, and each of them must be
  // registered; streaming d names the id that failed.
  for (int d = T::D_DLAYER; d <= T::D_SW; ++d) ASSERT_NE(t.getDriverInfo(d), nullptr) << d;
  EXPECT_EQ(t.getDriverInfo(T::D_DLAYER)->name(), "dlayer");
  EXPECT_EQ(t.getDriverInfo(T::D_SW)->name(), "sw");
  EXPECT_EQ(t.getEventInfo(T::E_GETSOURCE)->name(), "on_getsource");
  EXPECT_EQ(t.getEventInfo(T::E_PLANT_UPTAKES)->name(), "do_plant_uptakes");
  EXPECT_EQ(t.getEventInfo(T::E_TRANSLATE_UPTAKES)->name(), "translate_uptakes");
  // No property is registered under id 44; the refusal test below also passes it to initProperty.
  EXPECT_EQ(t.getPropertyInfo(44), nullptr);
  EXPECT_EQ(t.getPropertyInfo(T::P_PSD)->name(), "psd");
}

// Sand is given for 3 layers and clay for 5; the layer count follows the longer list, and the
// shorter list repeats its last value downward.
TEST(TranslatorInstance, ParticleSizesFillEveryLayer) {
  T t(nullptr);
  auto psd = initValue(t, T::P_PSD);
  setArray(*psd->getFieldByName("sand"), {0.5, 0.4, 0.3});
  setArray(*psd->getFieldByName("clay"), {0.1, 0.2, 0.2, 0.3, 0.35});
  t.initProperty(T::P_PSD, *psd);
  // max(3, 5) = 5 layers.
  EXPECT_EQ(t.layerCount(), 5);
  const float sand[] = {0.5f, 0.4f, 0.3f, 0.3f, 0.3f};
  const float clay[] = {0.1f, 0.2f, 0.2f, 0.3f, 0.35f};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FLOAT_EQ(t.sandPropn()[i], sand[i - 1]) << i;
    EXPECT_FLOAT_EQ(t.clayPropn()[i], clay[i - 1]) << i;
    // Silt is the remainder, e.g. layer 4 is 1 − 0.3 − 0.3 = 0.4; the check allows a tolerance
    // because the subtraction is done in float.
    EXPECT_NEAR(t.siltPropn()[i], 1.0f - sand[i - 1] - clay[i - 1], 1e-6) << i;
  }
  // the last given values go down to layer 50
  EXPECT_FLOAT_EQ(t.sandPropn()[50], 0.3f);
  EXPECT_FLOAT_EQ(t.clayPropn()[50], 0.35f);
  // 1 − 0.3 − 0.35 = 0.35.
  EXPECT_NEAR(t.siltPropn()[50], 0.35f, 1e-6);

  // 51 values are more than the 50 layers the arrays hold; the throw must name the count, and the
  // earlier 5-layer init must survive it.
  auto deep = initValue(t, T::P_PSD);
  setArray(*deep->getFieldByName("sand"), std::vector<double>(51, 0.2));
  try {
    t.initProperty(T::P_PSD, *deep);
    FAIL() << "51 layers taken";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("psd has 51 layers"), std::string::npos) << e.what();
  }
  EXPECT_EQ(t.layerCount(), 5);
}

// Only the first three values count; extra values are ignored, and missing ones keep the defaults
// 0.30, 0.25 and 0.035 shown by the empty case.
TEST(TranslatorInstance, ExcretaParametersUseAtMostThree) {
  struct Case {
    std::vector<double> given;
    float k1, k2, k3;
  } const cases[] = {
      {{0.1, 0.2, 0.05, 9, 9}, 0.1f, 0.2f, 0.05f},
      {{0.1, 0.2}, 0.1f, 0.2f, 0.035f},
      {{}, 0.30f, 0.25f, 0.035f},
  };
  for (const Case& c : cases) {
    // A fresh instance per case, so a value left from an earlier case cannot pass for a default.
    T t(nullptr);
    auto v = initValue(t, T::P_EXCRETE_PARAMS);
    setArray(*v, c.given);
    t.initProperty(T::P_EXCRETE_PARAMS, *v);
    EXPECT_FLOAT_EQ(t.soilN().ExcreteK[1], c.k1);
    EXPECT_FLOAT_EQ(t.soilN().ExcreteK[2], c.k2);
    EXPECT_FLOAT_EQ(t.soilN().ExcreteK[3], c.k3);
  }
}

// A negative rate is stored as zero, and any other value is stored as given.
TEST(TranslatorInstance, RateParametersAreNeverNegative) {
  struct Case {
    int id;
    double given;
    float stored;
  } const cases[] = {{T::P_KNO3, -1, 0},          {T::P_KNO3, 0.5, 0.5f},
                     {T::P_KNH4, -0.2, 0},        {T::P_KNH4, 2, 2},
                     {T::P_START_NSTRESS, -3, 0}, {T::P_START_NSTRESS, 5.5, 5.5f}};
  for (const Case& c : cases) {
    T t(nullptr);
    auto v = initValue(t, c.id);
    v->setValue(c.given);
    t.initProperty(c.id, *v);
    // P_KNO3 is stored in fNutrientK[0], P_KNH4 in fNutrientK[1] and P_START_NSTRESS in
    // FNStressEnd.
    const float stored = c.id == T::P_KNO3   ? t.plant().fNutrientK[0]
                         : c.id == T::P_KNH4 ? t.plant().fNutrientK[1]
                                             : t.plant().FNStressEnd;
    EXPECT_FLOAT_EQ(stored, c.stored) << c.id << " " << c.given;
  }
}

// Each map entry registers a new readable property and a driver with the same id, numbered from 68
// in entry order.
TEST(TranslatorInstance, VariableMapEntriesBecomeProperties) {
  T t(nullptr);
  auto v = initValue(t, T::P_VARIABLE_MAP);
  v->setElementCount(2);
  const char* names[] = {"rain_today", "soil_temp"};
  // The unit and the array flag in these type texts are read back below from the new properties.
  const char* types[] = {"<type kind=\"double\" unit=\"mm\"/>",
                         "<type kind=\"single\" array=\"T\"/>"};
  for (int i = 1; i <= 2; ++i) {
    TTypedValue& e = *v->getMember(i);
    e.getFieldByName("name")->setValue(names[i - 1]);
    e.getFieldByName("type_ddml")->setValue(types[i - 1]);
    e.getFieldByName("source")->setValue(std::string("met.") + names[i - 1]);
  }
  t.initProperty(T::P_VARIABLE_MAP, *v);
  ASSERT_EQ(t.variableMap().size(), 2u);
  for (int i = 1; i <= 2; ++i) {
    const TVariableMapEntry& e = t.variableMap()[static_cast<std::size_t>(i - 1)];
    EXPECT_EQ(e.iPropertyID, 67 + i);
    EXPECT_EQ(e.iDriverID, 67 + i);
    // Right after init no source has been connected, so the entry starts unresolved.
    EXPECT_FALSE(e.bResolved);
    EXPECT_EQ(e.sSource, std::string("met.") + names[i - 1]);
    const TPropertyInfo* p = t.getPropertyInfo(67 + i);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name(), names[i - 1]);
    EXPECT_TRUE(p->bRead);
  }
  EXPECT_EQ(t.getPropertyInfo(68)->units(), "mm");
  EXPECT_TRUE(t.getPropertyInfo(69)->isArray());
}

TEST(TranslatorInstance, UnknownInitValuesAreRefused) {
  T t(nullptr);
  TDDMLValue v("<type kind=\"double\"/>", "");
  // Every id gets the same value, so each refusal depends on the id alone, and all of them give
  // one fixed message.
  for (int id : {-1, 44, 48, 9}) {
    try {
      t.initProperty(id, v);
      FAIL() << id;
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Invalid ID code in initProperty");
    }
  }
}

}  // namespace
}  // namespace vdn
