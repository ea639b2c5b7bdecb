// One supplement and rations of them: mixing, default estimates, the text form, translations,
// rescaling, bounds and the binary stream forms (hand-made byte fixtures of the old forms).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "farmsystem/params/woldsupp.h"
#include "supptestutil.h"

namespace vdn {
namespace {

class Supplement : public ::testing::Test {
 protected:
  // suppScratch runs before every test in this fixture.
  void SetUp() override { testing::suppScratch(); }
};

// Names are cleared and every attribute is zeroed by index before the five given fields are set,
// so results depend only on the arguments.
TSupplement make(bool rough, float dm, float dmd, float cp = 0.1f, float dg = 0.7f) {
  TSupplement s;
  s.clearNames();
  s.bRoughage = rough;
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a) s.setSuppAttr(a, 0.0f);
  s.DM_Propn = dm;
  s.DM_Digestibility = dmd;
  s.CrudeProt = cp;
  s.DgProt = dg;
  return s;
}

TEST_F(Supplement, MixWeighsByDryMatterAndProtein) {
  TSupplement a = make(true, 0.9f, 0.8f, 0.2f, 0.8f);
  TSupplement b = make(false, 0.3f, 0.4f, 0.1f, 0.5f);
  a.sName = "A";
  TSupplement m;
  m.sName = "kept";
  // With proportion 0.5, the dry matter is 0.5 * 0.9 = 0.45 from A and 0.15 from B, 0.6 in total.
  // The protein weight uses dry matter times crude protein: 0.45 * 0.2 = 0.09 against 0.15 * 0.1 =
  // 0.015.
  m.Mix(a, b, 0.5f);
  EXPECT_NEAR(m.DM_Propn, 0.6, 1e-6);
  // dry-matter weight 0.45 / 0.6 = 0.75 towards A
  EXPECT_NEAR(m.DM_Digestibility, 0.75 * 0.8 + 0.25 * 0.4, 1e-6);
  // protein weight 0.09 / (0.09 + 0.015)
  const double v = 0.09 / 0.105;
  EXPECT_NEAR(m.DgProt, v * 0.8 + (1 - v) * 0.5, 1e-6);
  EXPECT_TRUE(m.bRoughage);  // taken from the first at exactly one half
  // Mix leaves the name of the result as it was.
  EXPECT_EQ(m.sName, "kept");

  // The result may be the second supplement itself.
  b.Mix(a, b, 0.5f);
  EXPECT_NEAR(b.DM_Propn, 0.6, 1e-6);
  // When the result is b itself, the digestibility is still 0.75 * 0.8 + 0.25 * 0.4 = 0.7, so b's
  // own values were used before being overwritten.
  EXPECT_NEAR(b.DM_Digestibility, 0.7, 1e-6);
  TSupplement c = make(true, 0.9f, 0.8f);
  TSupplement d = make(false, 0.3f, 0.4f);
  c.Mix(c, d, 0.4f);
  // At a proportion of 0.4 the first supplement is under half, and roughage follows d.
  EXPECT_FALSE(c.bRoughage);
}

TEST_F(Supplement, MixManySkipsEntriesWithoutAmount) {
  TSupplement x = make(true, 0.1f, 0.1f), y = make(false, 0.9f, 0.8f), z = make(false, 0.3f, 0.4f);
  TSupplement m;
  // x has no amount and is skipped. y and z weigh equally, so dry matter is (0.9 + 0.3) / 2 = 0.6,
  // and digestibility weights y by 1.8 / 2.4 = 0.75.
  m.MixMany({&x, &y, &z}, {0.0f, 2.0f, 2.0f});
  EXPECT_NEAR(m.DM_Propn, 0.6, 1e-6);
  EXPECT_NEAR(m.DM_Digestibility, 0.25 * 0.4 + 0.75 * 0.8, 1e-6);
  // One supplement given with two amounts is rejected with invalid_argument.
  EXPECT_THROW(m.MixMany({&x}, {1.0f, 2.0f}), std::invalid_argument);
}

TEST_F(Supplement, DefaultEstimates) {
  TSupplement r = make(true, 0.9f, 0.6f, 0.1f, 0.6f);
  r.ME_2_DM = 20.0f;
  // For a roughage the DMD estimate is (ME + 1.707) / 17.2, capped at 0.9999. An ME of 20 gives
  // about 1.26, so the cap applies.
  EXPECT_FLOAT_EQ(r.DefaultDMD(), 0.9999f);
  r.ME_2_DM = 8.617f;
  EXPECT_NEAR(r.DefaultDMD(), (8.617 + 1.707) / 17.2, 1e-6);
  // The roughage energy estimate inverts that line: 17.2 * 0.6 - 1.707 = 8.613.
  EXPECT_NEAR(r.DefaultME2DM(), 17.2 * 0.6 - 1.707, 1e-5);
  EXPECT_NEAR(r.DefaultADIP_2_CP(), 0.4 * 0.19, 1e-6);
  // For a roughage, phosphorus rises with DMD and sulphur with crude protein, each with its own
  // fixed offset.
  EXPECT_NEAR(r.DefaultPhosphorus(), 0.0062 * 0.6 - 0.0016, 1e-7);
  EXPECT_NEAR(r.DefaultSulphur(), 0.0095 * 0.1 + 0.0011, 1e-7);

  TSupplement c = make(false, 0.9f, 0.8f, 0.2f, 0.8f);
  c.EtherExtract = 0.05f;
  // Concentrates use their own lines, with ether extract adding to energy: 13.3 * 0.8 + 1.3 + 23.4
  // * 0.05 = 13.11.
  EXPECT_NEAR(c.DefaultME2DM(), 13.3 * 0.8 + 1.3 + 23.4 * 0.05, 1e-5);
  EXPECT_NEAR(c.DefaultADIP_2_CP(), 0.03, 1e-7);  // 0.87 - 1.09 * 0.8 is below the floor
  EXPECT_NEAR(c.DefaultPhosphorus(), 0.051 * 0.8 * 0.2, 1e-7);
  EXPECT_NEAR(c.DefaultSulphur(), 0.0126 * 0.2, 1e-7);
  c.ME_2_DM = 1.0f;
  // An energy as low as 1 is expected to give a DMD estimate of exactly 0.
  EXPECT_FLOAT_EQ(c.DefaultDMD(), 0.0f);
  c.DM_Digestibility = 0.0f;
  c.EtherExtract = -1.0f;
  // 13.3 * 0 + 1.3 + 23.4 * -1 = -22.1, yet the energy estimate is expected as 0, not a negative
  // value.
  EXPECT_FLOAT_EQ(c.DefaultME2DM(), 0.0f);

  r.DM_Digestibility = 0.2f;
  try {
    // 0.0062 * 0.2 - 0.0016 = -0.00036, which the message shows rounded to -0.0004.
    r.DefaultPhosphorus();
    FAIL() << "no post-condition failure";
  } catch (const TSupplementError& e) {
    EXPECT_STREQ(e.what(),
                 "Post condition failed in TSupplement.DefaultPhosphorus: Result=-0.0004");
  }
  r.CrudeProt = 200.0f;
  // Crude protein of 200 gives 0.0095 * 200 + 0.0011 = 1.9011, which is above 1, so the sulphur
  // estimate fails as well.
  EXPECT_THROW(r.DefaultSulphur(), TSupplementError);
}

TEST_F(Supplement, AttributesByIndexAndSameness) {
  TSupplement s = make(false, 0.9f, 0.8f);
  s.sName = "Named";
  for (int a = 0; a < SUPP_ATTRIBUTE_COUNT; ++a)
    s.setSuppAttr(a, 0.01f * static_cast<float>(a + 1));
  EXPECT_FLOAT_EQ(s.DM_Propn, 0.01f);
  EXPECT_FLOAT_EQ(s.ME_2_DM, 0.03f);
  EXPECT_FLOAT_EQ(s.MaxPassage, 0.11f);
  s.setSuppAttr(11, 5.0f);
  s.setSuppAttr(-1, 5.0f);
  // The indexes 11 and -1 are ignored on set and read back as 0.
  EXPECT_FLOAT_EQ(s.SuppAttr(11), 0.0f);
  TSupplement t(&s);
  // The pointer constructor copies s, so the two compare as the same until a name or attribute
  // differs.
  EXPECT_TRUE(t.isSameAs(s));
  t.addTranslation("es", "otro");
  EXPECT_TRUE(t.isSameAs(s));  // translations are not compared
  t.sName = "x";
  EXPECT_FALSE(t.isSameAs(s));
  t.sName = s.sName;
  t.Sulphur += 0.001f;
  EXPECT_FALSE(t.isSameAs(s));
}

TEST_F(Supplement, Translations) {
  TSupplement s;
  s.clearNames();
  // With an empty name, the added translation also becomes the name.
  s.addTranslation("es", "Cebada paja");
  EXPECT_EQ(s.sName, "Cebada paja");  // an empty name takes any translation
  s.sName = "Barley straw";
  // Language codes match regardless of case, so ES replaces the es entry instead of adding a
  // second one.
  s.addTranslation("ES", "Paja de cebada");
  ASSERT_EQ(s.Translations().size(), 1u);
  EXPECT_EQ(s.Translations()[0].sText, "Paja de cebada");
  s.addTranslation("En", "Straw of barley");
  // An English translation replaces sName as well.
  EXPECT_EQ(s.sName, "Straw of barley");
  {
    testing::LangScope lang("es_ES.UTF-8");
    // LangScope switches the language for this block, and localName picks the translation for that
    // language.
    EXPECT_EQ(s.localName(), "Paja de cebada");
    TSupplement n;
    n.clearNames();
    n.sName = "<new supplement>";
    n.setLocalName("Avena");
    // A name of <new supplement> is replaced by the first local name; the second call updates only
    // the translation.
    EXPECT_EQ(n.sName, "Avena");
    n.setLocalName("Avena entera");
    EXPECT_EQ(n.sName, "Avena");
    EXPECT_EQ(n.localName(), "Avena entera");
  }
  {
    testing::LangScope lang("fr_FR");
    // With no translation for the current language, localName falls back to sName.
    EXPECT_EQ(s.localName(), "Straw of barley");  // no French name
  }
  {
    testing::LangScope lang("C");
    s.setLocalName("Barley");
    // Under the C locale, setLocalName writes sName directly.
    EXPECT_EQ(s.sName, "Barley");
    EXPECT_EQ(s.localName(), "Barley");
  }
}

TEST_F(Supplement, TextForm) {
  // Not a library name: the first word names it and the assignments are read.
  auto s = TSupplement::CreateText("  MyFeed DM_PC 85 % CP 12 % DMD 70 %\r\n");
  EXPECT_EQ(s->sName, "MYFEED");
  EXPECT_NEAR(s->DM_Propn, 0.85, 1e-6);
  EXPECT_NEAR(s->CrudeProt, 0.12, 1e-6);
  EXPECT_NEAR(s->DM_Digestibility, 0.70, 1e-6);
  // A new supplement copies the first library row (a roughage), so M/D follows the roughage rule.
  ASSERT_TRUE(s->bRoughage);
  // With DMD 0.7 the roughage rule gives 17.2 * 0.7 - 1.707 = 10.333.
  EXPECT_NEAR(s->ME_2_DM, 17.2 * 0.7 - 1.707, 1e-5);

  auto e = TSupplement::CreateText("feed dg 60 % me2dm 11 mj");
  EXPECT_NEAR(e->DgProt, 0.6, 1e-6);
  EXPECT_NEAR(e->ME_2_DM, 11.0, 1e-6);
  // Given an energy of 11 and no DMD, the DMD is derived as (11 + 1.707) / 17.2 = 0.7388.
  EXPECT_NEAR(e->DM_Digestibility, (11 + 1.707) / 17.2, 1e-6);

  // A broken assignment stops the reading; what came before it stays.
  auto b = TSupplement::CreateText("feed CP 10 % DM_PC x % DMD 50 %");
  EXPECT_NEAR(b->CrudeProt, 0.10, 1e-6);
  const TSupplementLibrary& lib = globalSupplementLibrary();
  // DM_PC x fails, so DMD 50 % is never read and the DMD stays at the library's first row.
  EXPECT_FLOAT_EQ(b->DM_Digestibility, lib.Suppt(0).DM_Digestibility);

  // A library name: the longest matching name wins and its values are taken.
  auto w = TSupplement::CreateText("oats, whole (bought in)");
  // Matching ignores case and trailing text, and the library's spelling becomes the name.
  EXPECT_EQ(w->sName, "Oats, whole");
  EXPECT_FALSE(w->bRoughage);
  EXPECT_NEAR(w->ME_2_DM, 12.4, 1e-5);
  EXPECT_NEAR(w->MaxPassage, 0.08, 1e-6);

  TSupplement n;
  n.sName = "Barley, whole and more";
  n.DefaultFromName();
  // DefaultFromName trims the name to the library entry it starts with and takes that entry's
  // values.
  EXPECT_EQ(n.sName, "Barley, whole");
  EXPECT_NEAR(n.DM_Digestibility, 0.9, 1e-6);
  n.sName = "Nothing known CP 10 %";
  const float cp = n.CrudeProt;
  n.DefaultFromName();
  // When no library entry matches, DefaultFromName changes neither the name nor the crude protein,
  // even though the name holds an assignment.
  EXPECT_EQ(n.sName, "Nothing known CP 10 %");
  EXPECT_FLOAT_EQ(n.CrudeProt, cp);
}

// ---- rations ----

TSupplementRation& fill(TSupplementRation& r,
                        std::initializer_list<std::pair<TSupplement, float>> items) {
  // Each item is copied through the pointer constructor and added with its amount and a cost of 0.
  for (const auto& [s, a] : items) r.Add(std::make_unique<TSupplement>(&s), a, 0.0f);
  return r;
}

TEST_F(Supplement, RescaleRation) {
  struct Case {
    const char* what;
    TSuppAttribute attr;
    float v1, v2, a1, a2, target, want1, want2;
  };
  // Raising moves each value by the same share of its gap to 1: moving a mean of 0.6 to 0.8 closes
  // half of the 0.4 gap, giving 0.75 and 0.85. Energy scales in proportion, 8 and 12 by 12 / 10 =
  // 1.2. With no amounts each value takes the target, and means of 1 or 0 do not move.
  const Case cases[] = {
      {"raised towards 1", spaDMD, 0.6f, 0.6f, 1, 1, 0.7f, 0.7f, 0.7f},
      {"scaled down", spaDMD, 0.6f, 0.6f, 1, 1, 0.5f, 0.5f, 0.5f},
      {"unequal values raised", spaDMD, 0.5f, 0.7f, 1, 1, 0.8f, 0.5f + 0.5f * 0.2f / 0.4f,
       0.7f + 0.3f * 0.2f / 0.4f},
      {"energy scales proportionally", spaMEDM, 8.0f, 12.0f, 1, 1, 12.0f, 9.6f, 14.4f},
      {"no amounts: the target", spaDMD, 0.5f, 0.7f, 0, 0, 0.65f, 0.65f, 0.65f},
      {"mean of 1 stays", spaDMD, 1.0f, 1.0f, 1, 1, 1.0f, 1.0f, 1.0f},
      {"mean of 0 stays", spaMEDM, 0.0f, 0.0f, 1, 1, 5.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    TSupplementRation r;
    TSupplement s1 = make(false, 0.9f, 0.5f), s2 = make(false, 0.9f, 0.5f);
    s1.setSuppAttr(c.attr, c.v1);
    s2.setSuppAttr(c.attr, c.v2);
    fill(r, {{s1, c.a1}, {s2, c.a2}});
    TSupplement target = make(false, 0.0f, 0.0f);
    target.setSuppAttr(c.attr, c.target);
    r.RescaleRation(target, {c.attr});
    EXPECT_NEAR(r.Suppt(0).SuppAttr(c.attr), c.want1, 1e-5) << c.what;
    EXPECT_NEAR(r.Suppt(1).SuppAttr(c.attr), c.want2, 1e-5) << c.what;
    // Only the named attribute may change.
    EXPECT_FLOAT_EQ(r.Suppt(0).DM_Propn, 0.9f) << c.what << ": other attributes unchanged";
  }
  TSupplementRation one;
  fill(one, {{make(false, 0.9f, 0.3f), 1.0f}});
  one.RescaleRation(make(false, 0.5f, 0.8f), {spaDMD});
  // A single supplement takes the target exactly, while its other attributes stay.
  EXPECT_FLOAT_EQ(one.Suppt(0).DM_Digestibility, 0.8f);
  EXPECT_FLOAT_EQ(one.Suppt(0).DM_Propn, 0.9f);
  TSupplementRation none;
  none.RescaleRation(make(false, 0.5f, 0.8f), {spaDMD});
  // An empty ration stays empty.
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(Supplement, RationAmountsCostsAndBounds) {
  TSupplementRation r;
  fill(r, {{make(false, 0.9f, 0.8f), 1.0f}, {make(true, 0.3f, 0.4f), 3.0f}});
  r.setSuppCost(0, 100.0f);
  r.setSuppCost(1, 200.0f);
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 4.0f);
  EXPECT_FLOAT_EQ(r.SuppPropn(1), 0.75f);
  // The average cost is weighted by amount: (100 * 1 + 200 * 3) / 4 = 175.
  EXPECT_FLOAT_EQ(r.AverageCost(), 175.0f);
  r.setTotalAmount(8.0f);
  // setTotalAmount keeps the proportions, so 1:3 of 8 gives 2 and 6.
  EXPECT_FLOAT_EQ(r.SuppAmount(0), 2.0f);
  EXPECT_FLOAT_EQ(r.SuppAmount(1), 6.0f);
  r.setSuppAmount(0, 0.0f);
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 6.0f);
  EXPECT_FLOAT_EQ(r.SuppPropn(0), 0.0f);

  TSupplement ave;
  r.AverageSuppt(ave);
  // Only the second supplement still has an amount, so the average takes its DM_Propn of 0.3.
  EXPECT_FLOAT_EQ(ave.DM_Propn, 0.3f);

  for (int bad : {-1, 2, 100}) {
    EXPECT_THROW(r.Suppt(bad), std::out_of_range) << bad;
    EXPECT_THROW(r.SuppAmount(bad), std::out_of_range) << bad;
    EXPECT_THROW(r.setSuppCost(bad, 1.0f), std::out_of_range) << bad;
    EXPECT_THROW(r.Delete(bad), std::out_of_range) << bad;
  }
  // With two items, position 3 is rejected by Insert and, below, by setSuppt.
  EXPECT_THROW(r.Insert(3, std::make_unique<TSupplement>()), std::out_of_range);
  EXPECT_THROW(r.setSuppt(3, make(false, 1, 1)), std::out_of_range);

  TSupplement extra = make(true, 0.5f, 0.5f);
  extra.sName = "extra";
  r.setSuppt(2, extra);  // at Count: appended
  ASSERT_EQ(r.Count(), 3);
  EXPECT_EQ(r.Suppt(2).sName, "extra");
  EXPECT_FLOAT_EQ(r.SuppAmount(2), 0.0f);
  // Inserting a copy with amount 2 brings the total to 8; deleting it returns the total to 6.
  r.Insert(0, std::make_unique<TSupplement>(&extra), 2.0f, 0.0f);
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 8.0f);
  r.Delete(0);
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 6.0f);

  TSupplementRation copy;
  copy.RationChoice = rcOnlyStored;
  r.RationChoice = rcIncStored;
  // Assign copies the items and the choice. From an empty source the items are cleared but the
  // choice is kept.
  copy.Assign(r);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.RationChoice, rcIncStored);
  EXPECT_FLOAT_EQ(copy.fTotalAmount(), 6.0f);
  TSupplementRation empty;
  copy.Assign(empty);
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.RationChoice, rcIncStored);  // an empty source keeps the choice
  r.Clear();
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 0.0f);
  // After Clear the total is 0, and setTotalAmount then reports the 5 asked for.
  r.setTotalAmount(5.0f);
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 5.0f);
}

TEST_F(Supplement, IndexOfNamesAndTranslations) {
  TSupplementRation r;
  TSupplement a = make(true, 0.9f, 0.4f), b = make(false, 0.9f, 0.8f);
  a.sName = "Barley straw";
  a.addTranslation("es", "Cebada paja");
  b.sName = "Oats";
  b.addTranslation("es", "Avena");
  fill(r, {{a, 1}, {b, 1}});
  // IndexOf trims and ignores case, and it checks translations only when the second argument is
  // true.
  EXPECT_EQ(r.IndexOf("  oats "), 1);
  EXPECT_EQ(r.IndexOf("Avena"), -1);
  EXPECT_EQ(r.IndexOf("avena", true), 1);
  EXPECT_EQ(r.IndexOf("nothing", true), -1);
  testing::LangScope lang("es");
  // IndexOfLocalName matches against the current language's name, ignoring case, and not against
  // the English name.
  EXPECT_EQ(r.IndexOfLocalName("CEBADA PAJA"), 0);
  EXPECT_EQ(r.IndexOfLocalName("Oats"), -1);
}

// ---- streams ----

// Little-endian byte fixtures written field by field.
struct Bytes {
  // The fixture bytes accumulate here and are read back through an istringstream.
  std::string b;
  Bytes& byte(int v) {
    b.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& text(const std::string& s) {
    b += s;
    return *this;
  }
  Bytes& zeros(std::size_t n) {
    b.append(n, '\0');
    return *this;
  }
  // The float's bit pattern is written low byte first, in the same order as u32.
  Bytes& single(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int k = 0; k < 4; ++k) byte(static_cast<int>((u >> (8 * k)) & 0xFF));
    return *this;
  }
  Bytes& u32(std::uint32_t u) {
    for (int k = 0; k < 4; ++k) byte(static_cast<int>((u >> (8 * k)) & 0xFF));
    return *this;
  }
};

TEST_F(Supplement, CurrentStreamFormRoundTrips) {
  TSupplementRation r;
  TSupplement a = make(true, 0.85f, 0.6f, 0.1f, 0.7f);
  // The name holds one two-byte UTF-8 character, which the stream stores as a single byte.
  a.sName = "Ma\xC3\xADz";  // one CP1252 byte in the stream
  a.ME_2_DM = 9.0f;
  a.AshAlkalinity = 0.3f;
  a.MaxPassage = 0.08f;
  TSupplement b = make(false, 0.9f, 0.8f);
  b.sName = std::string(300, 'n');
  fill(r, {{a, 1.5f}, {b, 2.5f}});
  r.setSuppCost(1, 320.0f);
  std::stringstream ss;
  r.WriteToStream(ss);
  const std::string bytes = ss.str();
  // Byte 4, after the first four bytes, is the first name's length: 4, not the 5 bytes of its
  // UTF-8 form.
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 4u);  // name length in CP1252 bytes
  EXPECT_EQ(bytes.substr(5, 4), "Ma\xEDz");

  TSupplementRation back;
  // The written form is read back as version 6.
  back.ReadFromStream(ss, 6);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_TRUE(back.Suppt(0).isSameAs(a));
  // The 300-character name comes back cut to 255 characters, the most a length byte can hold.
  EXPECT_EQ(back.Suppt(1).sName, std::string(255, 'n'));
  EXPECT_FLOAT_EQ(back.SuppAmount(1), 2.5f);
  EXPECT_FLOAT_EQ(back.SuppCost(1), 320.0f);
  EXPECT_FLOAT_EQ(back.fTotalAmount(), 4.0f);
}

TEST_F(Supplement, OldStreamForms) {
  // Version 0: 16-byte name field, kind 1 (roughage), six values; the rest is estimated.
  Bytes v0;
  // A length byte, then 3 + 13 = 16 name bytes, then the kind byte.
  v0.byte(3).text("Hay").zeros(13).byte(1);
  // These are the six stored values. DMD and DM_Propn are checked as the first two, and ME as the
  // fifth.
  for (float f : {0.6f, 0.85f, 0.1f, 0.7f, 9.0f, 0.02f}) v0.single(f);
  std::istringstream s0(v0.b);
  TSupplement h;
  h.ReadFromStream(s0, 0);
  EXPECT_EQ(h.sName, "Hay");
  EXPECT_TRUE(h.bRoughage);
  EXPECT_FLOAT_EQ(h.DM_Digestibility, 0.6f);
  EXPECT_FLOAT_EQ(h.DM_Propn, 0.85f);
  EXPECT_FLOAT_EQ(h.ME_2_DM, 9.0f);
  // Fields that version 0 lacks are estimated from the values read, for example phosphorus as
  // 0.0062 * 0.6 - 0.0016.
  EXPECT_NEAR(h.ADIP_2_CP, 0.3 * 0.19, 1e-6);
  EXPECT_NEAR(h.Phosphorus, 0.0062 * 0.6 - 0.0016, 1e-7);
  EXPECT_NEAR(h.Sulphur, 0.0095 * 0.1 + 0.0011, 1e-7);
  // After a version 0 read, ash alkalinity comes out as 0.2 and MaxPassage as 0.
  EXPECT_FLOAT_EQ(h.AshAlkalinity, 0.2f);
  EXPECT_FLOAT_EQ(h.MaxPassage, 0.0f);

  // Version 5 inside a ration: ADIP, P and S stored; kind 2 gives MaxP 0.2, kind 3 0.08; a
  // length byte past the field is cut to it.
  Bytes v5;
  // The ration starts with its item count, then each item's fields, followed by its amount and
  // cost.
  v5.u32(2);
  v5.byte(6).text("Barley").zeros(10).byte(2);
  for (float f : {0.9f, 0.89f, 0.12f, 0.85f, 13.7f, 0.02f, 0.05f, 0.004f, 0.0015f}) v5.single(f);
  // The amount 3 and cost 250 follow the supplement's nine values.
  v5.single(3.0f).single(250.0f);
  // The length byte says 40 but the field holds 16 bytes, so the name is cut to those 16.
  v5.byte(40).text("Oats whole 16 ch").byte(3);
  for (float f : {0.73f, 0.9f, 0.1f, 0.8f, 12.4f, 0.06f, 0.05f, 0.0033f, 0.0019f}) v5.single(f);
  v5.single(1.0f).single(200.0f);
  std::istringstream s5(v5.b);
  TSupplementRation r;
  r.ReadFromStream(s5, 5);
  ASSERT_EQ(r.Count(), 2);
  EXPECT_EQ(r.Suppt(0).sName, "Barley");
  EXPECT_FALSE(r.Suppt(0).bRoughage);
  EXPECT_FLOAT_EQ(r.Suppt(0).ADIP_2_CP, 0.05f);
  EXPECT_FLOAT_EQ(r.Suppt(0).Sulphur, 0.0015f);
  EXPECT_FLOAT_EQ(r.Suppt(0).MaxPassage, 0.2f);
  EXPECT_FLOAT_EQ(r.SuppAmount(0), 3.0f);
  EXPECT_FLOAT_EQ(r.SuppCost(0), 250.0f);
  EXPECT_EQ(r.Suppt(1).sName, "Oats whole 16 ch");
  EXPECT_FLOAT_EQ(r.Suppt(1).MaxPassage, 0.08f);
  // The two amounts, 3 + 1, give a total of 4.
  EXPECT_FLOAT_EQ(r.fTotalAmount(), 4.0f);

  // Version 0 estimates out of 0..1 raise the post-condition failure.
  Bytes bad;
  // A DMD of 0.2 gives the phosphorus estimate of -0.00036 worked above, which is outside 0..1.
  bad.byte(1).text("x").zeros(15).byte(1);
  for (float f : {0.2f, 0.85f, 0.1f, 0.7f, 9.0f, 0.02f}) bad.single(f);
  std::istringstream sb(bad.b);
  TSupplement t;
  EXPECT_THROW(t.ReadFromStream(sb, 0), TSupplementError);
}

TEST_F(Supplement, TruncatedStreamsFail) {
  TSupplementRation r;
  fill(r, {{make(true, 0.85f, 0.6f), 1.0f}});
  std::stringstream ss;
  r.WriteToStream(ss);
  const std::string whole = ss.str();
  TSupplementRation keep;
  fill(keep, {{make(false, 0.5f, 0.5f), 7.0f}});
  // Every prefix shorter than the whole stream, the empty one included, must fail with the
  // truncation message.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    std::istringstream in(whole.substr(0, n));
    try {
      keep.ReadFromStream(in, 6);
      FAIL() << "read " << n << " bytes";
    } catch (const TSupplementError& e) {
      EXPECT_STREQ(e.what(), "supplement stream truncated") << n;
    }
    ASSERT_EQ(keep.Count(), 1) << "a failed read leaves the ration as it was";
    EXPECT_FLOAT_EQ(keep.SuppAmount(0), 7.0f);
  }
  // An item count of 0xFFFFFFFF with no items following is also rejected.
  std::istringstream neg(Bytes().u32(0xFFFFFFFFu).b);
  EXPECT_THROW(keep.ReadFromStream(neg, 6), TSupplementError);
}

}  // namespace
}  // namespace vdn
