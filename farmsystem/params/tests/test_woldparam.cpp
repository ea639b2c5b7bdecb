// The generic parameter set through a small descendant that keeps its values in maps.
#include "farmsystem/params/woldparam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "farmsystem/params/tests/toyparams.h"

using namespace vdn;
using vdn::testing::TToySet;

namespace {

TEST(ParameterDefinition, ConcentrationDefinitionExpandsToSixtyScalars) {
  // Inside a part, ";" separates alternatives and "a:b" is a range of indices. This gives k → conc
  // → 3 elements × 4 organs × 5 indices = 60 scalars, with the root counted among the four levels.
  // Full names of inner nodes end in "-".
  TParameterDefinition d(splitTag("k-conc-n;p;s-leaf;stem;root;seed-1:5"), btySingle, 0);
  EXPECT_EQ(d.sFullName(), "k-");
  EXPECT_EQ(d.iCount(), 1);
  EXPECT_EQ(d.iParamCount(), 60);
  EXPECT_EQ(d.iDimension(), 4);
  const TParameterDefinition* conc = d.item(0);
  EXPECT_EQ(conc->sFullName(), "k-conc-");
  ASSERT_EQ(conc->iCount(), 3);
  EXPECT_EQ(conc->item(0)->sFullName(), "k-conc-n-");
  EXPECT_EQ(conc->item(2)->sFullName(), "k-conc-s-");
  EXPECT_EQ(conc->item(1)->item(3)->sPartName(), "seed");

  // Depth first: the first and last scalars and one in between, worked by hand
  // (n, p, s) x (leaf, stem, root, seed) x (1..5): index 32 = p, root, 3rd.
  const struct {
    int idx;
    const char* tag;
  } cases[] = {{0, "k-conc-n-leaf-1"},  {4, "k-conc-n-leaf-5"},  {5, "k-conc-n-stem-1"},
               {27, "k-conc-p-stem-3"}, {32, "k-conc-p-root-3"}, {59, "k-conc-s-seed-5"}};
  for (const auto& c : cases) {
    ASSERT_NE(d.getParam(c.idx), nullptr) << c.idx;
    EXPECT_EQ(d.getParam(c.idx)->sFullName(), c.tag) << c.idx;
    EXPECT_TRUE(d.getParam(c.idx)->bIsScalar());
  }
  // An index outside 0..59, whether too high or negative, returns nullptr instead of raising.
  EXPECT_EQ(d.getParam(60), nullptr);
  EXPECT_TRUE(d.bParamDefined(splitTag("k-conc-p-root-3")));
  // Only a complete path down to a scalar counts, so a prefix or an unknown part returns false.
  EXPECT_FALSE(d.bParamDefined(splitTag("k-conc-p-root")));  // an inner node
  EXPECT_FALSE(d.bParamDefined(splitTag("k-conc-x-root-3")));
  EXPECT_EQ(d.getParam(-1), nullptr);
}

TEST(ParameterDefinition, RangeBelowItsStartLeavesAScalar) {
  // Because the range ends below its start, no index children are made and "x" stays a single
  // scalar.
  TParameterDefinition d(splitTag("k-x-5:3"), btySingle, 0);
  const TParameterDefinition* x = d.item(0);
  EXPECT_TRUE(x->bIsScalar());
  EXPECT_EQ(x->iParamCount(), 1);
  EXPECT_EQ(d.iParamCount(), 1);
}

TEST(ParameterDefinition, CopyKeepsTheDefinedFlags) {
  TParameterDefinition d(splitTag("k-a-1:3"), btySingle, 0);
  d.getParam(1)->setDefined(true);
  // The copy keeps the per-scalar defined flags. setDefined(copy) then copies the flags back from
  // a definition of the same shape.
  TParameterDefinition copy(d);
  EXPECT_FALSE(copy.getParam(0)->bValueDefined());
  EXPECT_TRUE(copy.getParam(1)->bValueDefined());
  d.getParam(1)->setDefined(false);
  EXPECT_TRUE(copy.getParam(1)->bValueDefined());  // a deep copy
  d.setDefined(copy);
  EXPECT_TRUE(d.getParam(1)->bValueDefined());
}

TEST(ParameterSet, TagsNameArraysElementsOrNothing) {
  TToySet s;
  const struct {
    const char* tag;
    const char* found;  // full name of the node, nullptr for none
  } cases[] = {
      {"k-v-", "k-v-"},
      {"k-v-3", "k-v-3"},
      {"K-V-25", "k-v-25"},
      {"k-v", nullptr},
      {"k-v-26", nullptr},
      {"k-v-0", nullptr},
      {"", nullptr},
      {"k-", "k-"},
      {"name", "name"},
      {"name-", nullptr},
      {"k-q-leaf-", "k-q-leaf-"},
      {"k-q-leaf-2", "k-q-leaf-2"},
      {"k-q-", "k-q-"},
  };
  for (const auto& c : cases) {
    const TParameterDefinition* d = s.getDefinition(std::string(c.tag));
    if (!c.found) {
      EXPECT_EQ(d, nullptr) << c.tag;
    } else {
      ASSERT_NE(d, nullptr) << c.tag;
      EXPECT_EQ(d->sFullName(), c.found) << c.tag;
    }
  }
  // Several definitions share the root word k; the first that holds the tag wins.
  EXPECT_EQ(s.getDefinition(splitTag("k"))->sFullName(), "k-");
  EXPECT_EQ(s.getDefinition(splitTag("k-q"))->sFullName(), "k-q-");
}

TEST(ParameterSet, IndexedAccessOutOfRangeRaises) {
  TToySet s;
  EXPECT_NO_THROW(s.getDefinition(0));
  // Indexed access raises TParamError when out of range, unlike getParam on a definition, which
  // returns nullptr.
  EXPECT_THROW(s.getDefinition(s.iDefinitionCount()), TParamError);
  EXPECT_THROW(s.getDefinition(-1), TParamError);
  EXPECT_THROW(s.getChild(0), TParamError);
  s.addChild();
  EXPECT_NO_THROW(s.getChild(0));
  EXPECT_THROW(s.getChild(1), TParamError);
}

TEST(ParameterSet, TypedValuesAndTheirMessages) {
  TToySet s;
  s.setParam("k-v-3", 2.5f);
  s.setParam("count", 7);
  s.setParam("flag", true);
  s.setParam("name", std::string("Phalaris"));
  EXPECT_FLOAT_EQ(s.fParam("k-v-3"), 2.5f);
  EXPECT_EQ(s.iParam("count"), 7);
  EXPECT_TRUE(s.bParam("flag"));
  EXPECT_EQ(s.sParam("name"), "Phalaris");
  // A value's text follows its declared type: "2.5" for the float, "7" for the int and "true" for
  // the bool.
  EXPECT_EQ(s.sParam("k-v-3"), "2.5");
  EXPECT_EQ(s.sParam("count"), "7");
  EXPECT_EQ(s.sParam("flag"), "true");

  const struct {
    const char* tag;
    const char* value;  // nullptr: read, not write
    const char* message;
  } errors[] = {
      {"k-v", nullptr, "Invalid parameter name k-v"},
      {"k-v-", nullptr, "Invalid parameter name k-v-"},
      {"k-v-4", nullptr, "Parameter value undefined: k-v-4"},
      {"nothing", "1", "Invalid parameter name nothing"},
      {"flag", "yes", "Error parsing parameter flag = yes"},
      {"flag", "", "Error parsing parameter flag = "},
      {"k-v-4", "1,5", "Error parsing parameter k-v-4 = 1,5"},
      {"k-v-4", "1.5x", "Error parsing parameter k-v-4 = 1.5x"},
      {"k-v-4", "1e99", "Error parsing parameter k-v-4 = 1e99"},
      {"count", "2.5", "Error parsing parameter count = 2.5"},
      {"count", "99999999999", "Error parsing parameter count = 99999999999"},
  };
  for (const auto& e : errors) {
    try {
      if (e.value)
        s.setParam(e.tag, std::string(e.value));
      else
        (void)s.fParam(e.tag);
      ADD_FAILURE() << "no exception for " << e.tag;
    } catch (const TParamError& ex) {
      EXPECT_EQ(std::string(ex.what()), e.message);
    }
  }
  // Undefining by an array node's name raises; only single values can be undefined.
  EXPECT_THROW(s.setUndefined("k-v-"), TParamError);
}

TEST(ParameterSet, TextValuesAreParsedByTheDeclaredType) {
  TToySet s;
  const struct {
    const char* tag;
    const char* text;
    const char* readBack;
  } cases[] = {
      {"flag", "TRUE", "true"}, {"flag", "False", "false"},     {"count", "-12", "-12"},
      {"count", "+3", "3"},     {"k-v-1", "6.0E-5", "0.00006"}, {"k-v-1", "0.85", "0.85"},
      {"k-v-1", "-2", "-2.0"},  {"k-v-1", ".5", "0.5"},         {"name", " spaced ", " spaced "},
  };
  for (const auto& c : cases) {
    s.setParam(c.tag, std::string(c.text));
    EXPECT_TRUE(s.bIsDefined(c.tag));
    EXPECT_EQ(s.sParam(c.tag), c.readBack) << c.tag << " = " << c.text;
  }
}

TEST(ParameterSet, DefinedFlagsOfArraysAndCompleteness) {
  TToySet s;
  EXPECT_FALSE(s.bIsDefined("k-q-"));
  for (int i = 1; i <= 3; ++i) s.setParam("k-q-leaf-" + std::to_string(i), 1.0f);
  // An array node is defined only while all its elements are. "k-q-" stays undefined because it
  // holds more than the leaf array, and an unknown tag returns false instead of raising.
  EXPECT_TRUE(s.bIsDefined("k-q-leaf-"));
  EXPECT_FALSE(s.bIsDefined("k-q-"));
  EXPECT_FALSE(s.bIsDefined("nothing"));
  s.setUndefined("k-q-leaf-2");
  EXPECT_FALSE(s.bIsDefined("k-q-leaf-"));
  EXPECT_THROW(s.fParam("k-q-leaf-2"), TParamError);
  EXPECT_FALSE(s.bIsComplete());
}

TEST(ParameterSet, ChildrenStartAsCopiesAndCopyNilUndefinesAll) {
  TToySet root;
  root.setName("root");
  root.setVersion("1.5");
  root.setLocaleText("au;cn");
  root.addTranslation("es", "raiz");
  root.setParam("k-v-2", 3.0f);
  root.setParam("name", std::string("text"));
  TParameterSet* child = root.addChild();
  // A new child starts with its parent's version, locales, translations and values. Values
  // undefined in the parent stay undefined in the child.
  EXPECT_EQ(child->Parent(), &root);
  EXPECT_EQ(child->sVersion(), "1.5");
  EXPECT_EQ(child->getLocaleText(), "au;cn");
  EXPECT_EQ(child->iTranslationCount(), 1);
  EXPECT_FLOAT_EQ(child->fParam("k-v-2"), 3.0f);
  EXPECT_EQ(child->sParam("name"), "text");
  EXPECT_FALSE(child->bIsDefined("k-v-1"));

  auto& toy = static_cast<TToySet&>(*child);
  const int derivedBefore = toy.derived;
  // Copying from nullptr with the flag set undefines every value. The toy's derived counter goes
  // up by one during the call.
  child->copyParams(nullptr, true);
  EXPECT_FALSE(child->bIsDefined("k-v-2"));
  EXPECT_FALSE(child->bIsDefined("name"));
  EXPECT_EQ(toy.derived, derivedBefore + 1);
}

TEST(ParameterSet, CopyAllMatchesTheChildren) {
  TToySet a, b;
  a.addChild()->setName("a1");
  a.addChild()->setName("a2");
  a.getChild(1)->addChild()->setName("a21");
  a.getChild(1)->getChild(0)->setParam("count", 4);
  for (int i = 0; i < 4; ++i) b.addChild();
  // b's four children are replaced by copies of a's two subtrees. Each copy's Parent points into
  // b's tree, not into a's.
  b.CopyAll(a);
  ASSERT_EQ(b.iChildCount(), 2);
  EXPECT_EQ(b.getChild(1)->sName(), "a2");
  ASSERT_EQ(b.getChild(1)->iChildCount(), 1);
  EXPECT_EQ(b.getChild(1)->getChild(0)->iParam("count"), 4);
  EXPECT_EQ(b.getChild(1)->getChild(0)->Parent(), b.getChild(1));
}

TEST(ParameterSet, Translations) {
  TToySet s;
  // Language codes are compared without regard to case. deleteTranslation with an index out of
  // range does nothing, while getTranslation raises.
  s.addTranslation("es", "Merino pequeño");  // no name yet: the first text becomes it
  EXPECT_EQ(s.sName(), "Merino pequeño");
  s.setName("Small Merino");
  s.addTranslation("ES", "Merino chico");  // same language: replaced, not added
  EXPECT_EQ(s.iTranslationCount(), 1);
  EXPECT_EQ(s.getTranslation(0).sText, "Merino chico");
  EXPECT_EQ(s.sName(), "Small Merino");
  s.addTranslation("EN", "Little Merino");
  EXPECT_EQ(s.sName(), "Little Merino");
  EXPECT_EQ(s.iTranslationCount(), 2);
  s.deleteTranslation(5);
  EXPECT_EQ(s.iTranslationCount(), 2);
  s.deleteTranslation(0);
  EXPECT_EQ(s.getTranslation(0).sLang, "EN");
  EXPECT_THROW(s.getTranslation(1), TParamError);
}

TEST(ParameterSet, LocalisedNamesFollowTheLanguage) {
  TToySet root;
  root.setEnglishName("Small Merino");
  root.addTranslation("es", "Merino pequeño");  // a set with translations and no locales
  TParameterSet* c = root.addChild();
  c->setEnglishName("Polwarth");
  // The child had to drop its copied translation here, so that it has none of its own.
  EXPECT_EQ(c->iTranslationCount(), 1);  // inherited from the parent
  c->deleteTranslation(0);
  const char* saved = std::getenv("LANG");
  const std::string keep = saved ? saved : "";
  ::setenv("LANG", "es_AR.UTF-8", 1);
  c->localiseNames();  // works on the whole tree
  EXPECT_EQ(root.sName(), "Merino pequeño");
  EXPECT_EQ(c->sName(), "Polwarth");
  ::setenv("LANG", "de_DE", 1);
  root.localiseNames();
  EXPECT_EQ(root.sName(), "Small Merino");
  if (saved)
    ::setenv("LANG", keep.c_str(), 1);
  else
    ::unsetenv("LANG");
}

TEST(ParameterSet, Locales) {
  TToySet s;
  // Items are split on ";" and trimmed, then joined again without blanks. bInLocale ignores case,
  // and an empty list matches only "#all#".
  s.setLocaleText("au; cn");
  ASSERT_EQ(s.iLocaleCount(), 2);
  EXPECT_EQ(s.getLocale(1), "cn");
  EXPECT_EQ(s.getLocaleText(), "au;cn");
  EXPECT_TRUE(s.bInLocale("AU"));
  EXPECT_FALSE(s.bInLocale("us"));
  s.setLocaleText(" au;;cn ");
  EXPECT_EQ(s.iLocaleCount(), 3);  // the empty item between two ";" counts
  EXPECT_EQ(s.getLocale(1), "");
  s.setLocaleText("");
  EXPECT_EQ(s.iLocaleCount(), 0);
  EXPECT_TRUE(s.bInLocale("#all#"));
  EXPECT_FALSE(s.bInLocale("au"));

  const struct {
    const char* locale;
    const char* list;
    bool in;
  } lists[] = {{"au", "au;cn", true},  {"a", "au;cn", false}, {"cn", " au;cn ", true},
               {"AU", "au;cn", false}, {"#all#", "", true},   {"us", "", false}};
  for (const auto& l : lists)
    EXPECT_EQ(bLocaleInList(l.locale, l.list), l.in) << l.locale << " in " << l.list;
}

TEST(ParameterSet, NodesLeavesAndLocales) {
  //  root
  //   ├ A [au]         leaf
  //   ├ G
  //   │  ├ B [cn]      leaf
  //   │  └ X
  //   │     └ A [cn]   leaf (a deeper set of the name of a direct child)
  //   └ H
  //      └ Deep [au;cn] leaf
  TToySet root;
  root.setName("root");
  const auto add = [](TParameterSet* p, const char* name, const char* loc) {
    TParameterSet* c = p->addChild();
    c->setName(name);
    c->setLocaleText(loc);
    return c;
  };
  TParameterSet* a = add(&root, "A", "au");
  TParameterSet* g = add(&root, "G", "");
  TParameterSet* b = add(g, "B", "cn");
  TParameterSet* x = add(g, "X", "");
  TParameterSet* ga = add(x, "A", "cn");
  TParameterSet* h = add(&root, "H", "");
  TParameterSet* deep = add(h, "Deep", "au;cn");

  // Nodes are counted with the root included and numbered depth first, each parent before its
  // children.
  EXPECT_EQ(root.iNodeCount(), 8);
  TParameterSet* order[] = {&root, a, g, b, x, ga, h, deep};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(root.getNode(i), order[i]) << i;
  EXPECT_EQ(root.getNode(8), nullptr);

  // Names are trimmed and compared without regard to case. A node checks itself, then its direct
  // children, then deeper nodes, so " a " finds the child A and not the A under X. getChild only
  // looks at direct children.
  EXPECT_EQ(root.getNode(" a "), a);  // the direct child wins over the deeper one
  EXPECT_EQ(g->getNode("a"), ga);
  EXPECT_EQ(root.getNode("deep"), deep);
  EXPECT_EQ(root.getNode("ROOT"), &root);
  EXPECT_EQ(root.getNode("none"), nullptr);
  EXPECT_EQ(root.getChild(" b"), nullptr);
  EXPECT_EQ(g->getChild(" b"), b);

  EXPECT_FALSE(root.bLeafNode());
  EXPECT_TRUE(root.bRootNode());
  EXPECT_TRUE(ga->bLeafNode());
  EXPECT_EQ(root.iLeafCount(false), 4);

  const struct {
    const char* locale;
    int count;
    std::vector<TParameterSet*> leaves;
  } cases[] = {{"au", 2, {a, deep}},
               {"cn", 3, {b, ga, deep}},
               {"us", 0, {}},
               {"#all#", 4, {a, b, ga, deep}}};
  for (const auto& c : cases) {
    // The current locale belongs to the whole tree, wherever it is set. Leaves are counted and
    // indexed depth first among those in that locale, and index count returns nullptr.
    deep->setCurrLocale(c.locale);  // set from anywhere, for the whole tree
    EXPECT_EQ(root.sCurrLocale(), c.locale);
    EXPECT_EQ(root.iLeafCount(true), c.count) << c.locale;
    for (std::size_t i = 0; i < c.leaves.size(); ++i)
      EXPECT_EQ(root.getLeaf(static_cast<int>(i), true), c.leaves[i]) << c.locale << " " << i;
    EXPECT_EQ(root.getLeaf(c.count, true), nullptr);
  }
  // Deleting G removes its whole subtree: G, B, X and the A under X, which leaves root, A, H and
  // Deep.
  root.deleteChild(1);
  EXPECT_EQ(root.iNodeCount(), 4);
  EXPECT_EQ(root.getChild(1), h);
}

TEST(FormatParamReal, SevenSignificantDigits) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, "0.0"},       {123.456f, "123.456"},     {0.001234f, "0.001234"},
      {2.5f, "2.5"},       {40.0f, "40.0"},           {1234567.0f, "1234567"},
      {0.1f, "0.1"},       {-0.75f, "-0.75"},         {1.0f, "1.0"},
      {2e-6f, "0.000002"}, {12345678.0f, "12345678"}, {0.85f, "0.85"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatParamReal(c.value), c.text) << c.value;
}

TEST(FormatParamReal, TinyValuesAreScientificAndReadBack) {
  TToySet s;
  // Values too small for plain decimal are written with "E" and read back as exactly the same
  // float.
  for (const float v : {1e-7f, -3.25e-9f, 6.0e-30f}) {
    const std::string text = formatParamReal(v);
    EXPECT_NE(text.find('E'), std::string::npos) << text;
    s.setParam("k-v-1", text);
    EXPECT_EQ(s.fParam("k-v-1"), v) << text;
  }
}

TEST(ParamLanguage, ReadsTheLanguageOfLang) {
  const char* saved = std::getenv("LANG");
  const std::string keep = saved ? saved : "";
  const char* savedAll = std::getenv("LC_ALL");
  const char* savedMsg = std::getenv("LC_MESSAGES");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  const struct {
    const char* lang;
    const char* language;
  } cases[] = {{"es_AR.UTF-8", "es"}, {"fr", "fr"},      {"de_DE@euro", "de"}, {"C", "en"},
               {"POSIX", "en"},       {"C.UTF-8", "en"}, {"zh.GB18030", "zh"}, {"", "en"},
               {"x", "en"},           {"123", "en"},     {"EN_us", "en"}};
  for (const auto& c : cases) {
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(paramLanguage(), c.language) << c.lang;
  }
  if (saved)
    ::setenv("LANG", keep.c_str(), 1);
  else
    ::unsetenv("LANG");
  if (savedAll) ::setenv("LC_ALL", savedAll, 1);
  if (savedMsg) ::setenv("LC_MESSAGES", savedMsg, 1);
}

TEST(SplitTag, PartsAndIndices) {
  // Parts are lowercased, and empty parts between two separators are kept. iTagPart parses the
  // part at the given position as an integer and raises TParamError when it is not one.
  EXPECT_EQ(splitTag("K-V-12"), (TStringArray{"k", "v", "12"}));
  EXPECT_EQ(splitTag(""), TStringArray{});
  EXPECT_EQ(splitTag("a--b"), (TStringArray{"a", "", "b"}));
  EXPECT_EQ(splitTag("a;b", ';'), (TStringArray{"a", "b"}));
  EXPECT_EQ(iTagPart(splitTag("k-v-12"), 2), 12);
  EXPECT_THROW(iTagPart(splitTag("k-v-x"), 2), TParamError);
}

}  // namespace
