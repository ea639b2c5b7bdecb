// Reading and writing parameter trees as XML, on the small test set.
#include "farmsystem/params/woldprmread.h"

#include <gtest/gtest.h>

#include <sstream>

#include "farmsystem/params/tests/paramtestutil.h"
#include "farmsystem/params/tests/toyparams.h"
#include "core/os/registry/registry.h"

using namespace vdn;
using vdn::testing::slurp;
using vdn::testing::TRegistryScope;
using vdn::testing::TScratchDir;
using vdn::testing::TToySet;

namespace {

// VDN_TEST_DATA is a macro naming the directory of the XML fixtures read below.
const std::string DATA = VDN_TEST_DATA;

// With modify false the file replaces the tree; with modify true it is merged into it, as the
// tests below show.
void readTree(TToySet& t, const char* file, bool modify) {
  ParamXMLFactory().readFromFile(DATA + "/" + file, t, modify);
}

TEST(ParamXMLRead, ReplaceModeReadsNamesValuesAndInheritance) {
  TToySet t;
  readTree(t, "toy_tree.xml", false);
  EXPECT_EQ(t.sName(), "Root");
  EXPECT_EQ(t.sVersion(), "1.2");
  ASSERT_EQ(t.iTranslationCount(), 1);
  // The expected translation is compared as raw UTF-8 bytes.
  EXPECT_EQ(t.getTranslation(0).sText, "Ra\xC3\xADz");
  EXPECT_EQ(t.iLocaleCount(), 0);
  ASSERT_EQ(t.iChildCount(), 1);
  TParameterSet* group = t.getChild(0);
  ASSERT_EQ(group->iChildCount(), 2);
  TParameterSet* a = group->getChild(0);
  TParameterSet* b = group->getChild(1);
  // getLocaleText joins a set's locales with semicolons.
  EXPECT_EQ(group->getLocaleText(), "au;cn");
  EXPECT_EQ(a->getLocaleText(), "au");
  EXPECT_EQ(b->iLocaleCount(), 0);  // no attribute: no locales
  EXPECT_EQ(b->sName(), "Leaf B");
  // The leaf reports the root document's version 1.2.
  EXPECT_EQ(b->sVersion(), "1.2");

  // tag, then the value expected in root, group, leaf A, leaf B ("-" undefined)
  const struct {
    const char* tag;
    const char* values[4];
  } cases[] = {
      {"name", {"root text", "root text", "root text", "root text"}},
      {"count", {"3", "3", "3", "3"}},
      {"k-v-1", {"1.5", "1.5", "1.5", "1.5"}},
      {"k-v-2", {"2.5", "7.0", "7.0", "7.0"}},
      // given after the set elements, yet read before them: the children inherit it
      {"k-v-3", {"4.0", "4.0", "4.0", "4.0"}},
      {"k-i-1", {"-", "-", "-", "-"}},  // blank array items change nothing
      {"k-i-3", {"13.5", "13.5", "13.5", "13.5"}},
      {"k-i-4", {"-", "-", "-", "-"}},
      {"flag", {"-", "-", "true", "-"}},  // a blank text changes nothing
  };
  // The order of the sets matches the four value columns of each case.
  TParameterSet* sets[] = {&t, group, a, b};
  for (const auto& c : cases)
    for (int s = 0; s < 4; ++s) {
      // A "-" column expects the tag to be undefined in that set. Any other text must equal
      // sParam's output exactly, so 7.0 checks the formatting as well as the value.
      if (std::string(c.values[s]) == "-")
        EXPECT_FALSE(sets[s]->bIsDefined(c.tag)) << c.tag << " in " << sets[s]->sName();
      else
        EXPECT_EQ(sets[s]->sParam(c.tag), c.values[s]) << c.tag << " in " << sets[s]->sName();
    }
  // Each set read derives once after its values; the committed copy derives again.
  EXPECT_GE(static_cast<TToySet*>(b)->derived, 1);
}

TEST(ParamXMLRead, ReplaceModeDropsChildrenAndKeepsRootValuesNotGiven) {
  TToySet t;
  // The root value and the child exist before a replace-mode read of a document that mentions
  // neither.
  t.setParam("k-i-4", 8.0f);
  t.addChild()->setName("old");
  ParamXMLFactory().readFromXML("<p name='n'><set name='only'/></p>", t, false);
  // The old child is gone and only the document's set remains. The root still keeps k-i-4, and the
  // new child inherits its 8.
  ASSERT_EQ(t.iChildCount(), 1);
  EXPECT_EQ(t.getChild(0)->sName(), "only");
  EXPECT_FLOAT_EQ(t.fParam("k-i-4"), 8.0f);
  EXPECT_FLOAT_EQ(t.getChild(0)->fParam("k-i-4"), 8.0f);
  EXPECT_EQ(t.sVersion(), "");  // the document gives none
}

TEST(ParamXMLRead, MergeModeUpdatesMatchingSetsAndPushesValuesDown) {
  TToySet t;
  readTree(t, "toy_tree.xml", false);
  // The merge file is read over the tree that was read in replace mode just before.
  readTree(t, "toy_merge.xml", true);
  EXPECT_EQ(t.sVersion(), "1.3");
  ASSERT_EQ(t.iChildCount(), 1);
  TParameterSet* group = t.getChild(0);
  EXPECT_EQ(group->sName(), "group");   // matched ignoring case, renamed by the file
  EXPECT_EQ(group->iLocaleCount(), 0);  // the file gives no locales for it
  // The merge adds Leaf C to the existing group, so the group is expected to hold three leaves.
  ASSERT_EQ(group->iChildCount(), 3);
  TParameterSet* a = group->getChild(0);
  TParameterSet* b = group->getChild(1);
  TParameterSet* c = group->getChild(2);
  EXPECT_EQ(a->sName(), "LEAF A");
  EXPECT_EQ(b->sName(), "Leaf B");
  EXPECT_EQ(c->sName(), "Leaf C");
  EXPECT_EQ(b->getLocaleText(), "");

  const struct {
    const char* tag;
    const char* values[5];  // root, group, leaf A, leaf B, leaf C
  } cases[] = {
      {"count", {"5", "5", "5", "5", "5"}},            // pushed down from the root
      {"k-v-1", {"1.5", "9.0", "1.0", "9.0", "9.0"}},  // the leaf's own value wins
      {"k-v-2", {"2.5", "7.0", "7.0", "7.0", "7.0"}},  // kept from before
      {"flag", {"-", "-", "true", "-", "-"}},
  };
  // The columns follow this order: root, group, leaf A, leaf B, leaf C.
  TParameterSet* sets[] = {&t, group, a, b, c};
  for (const auto& cs : cases)
    for (int s = 0; s < 5; ++s) {
      if (std::string(cs.values[s]) == "-")
        EXPECT_FALSE(sets[s]->bIsDefined(cs.tag)) << cs.tag << " in " << sets[s]->sName();
      else
        EXPECT_EQ(sets[s]->sParam(cs.tag), cs.values[s]) << cs.tag << " in " << sets[s]->sName();
    }
}

TEST(ParamXMLRead, FailuresLeaveTheTreeAsItWas) {
  const struct {
    const char* xml;
    const char* message;  // the start of it
  } cases[] = {
      {"<parameters name='x'><par name='count'>1</par>", "Invalid parameter XML"},
      {"", "Invalid parameter XML"},
      {"<parameters name='x'><par name='k-q-'>1</par></parameters>",
       "Invalid tag when reading parameters: k-q-"},
      {"<parameters name='x'><par name='k-v'>1</par></parameters>",
       "Invalid tag when reading parameters: k-v"},
      {"<parameters name='x'><set name='s'><par name='nothing'>1</par></set></parameters>",
       "Invalid tag when reading parameters: nothing"},
      {"<parameters name='x'><par name='k-v-'>1,x</par></parameters>",
       "Error parsing parameter k-v-2 = x"},
  };
  // Each bad document is tried in both modes on a freshly read tree, and the written form must
  // match the snapshot each time, so a failure partway through commits nothing. The cases are an
  // unclosed element, an empty document, incomplete or unknown tags, and an unparsable array item
  // reported under its element tag k-v-2.
  for (const auto& c : cases) {
    TToySet t;
    readTree(t, "toy_tree.xml", false);
    // The serialised tree is the snapshot that the state after each failed read is compared
    // against.
    const std::string before = ParamXMLFactory().sParamXML(t);
    for (const bool modify : {false, true}) {
      try {
        ParamXMLFactory().readFromXML(c.xml, t, modify);
        ADD_FAILURE() << "no exception for " << c.xml;
      } catch (const TParamError& e) {
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the expected text.
        EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
      }
      EXPECT_EQ(ParamXMLFactory().sParamXML(t), before) << c.xml;
    }
  }
}

TEST(ParamXMLRead, NestingIsBounded) {
  // The lambda builds depth nested set elements under one root element.
  const auto nested = [](int depth) {
    std::string xml = "<parameters name='r'>";
    for (int i = 0; i < depth; ++i) xml += "<set name='s" + std::to_string(i) + "'>";
    for (int i = 0; i < depth; ++i) xml += "</set>";
    return xml + "</parameters>";
  };
  TToySet t;
  ParamXMLFactory().readFromXML(nested(100), t, false);
  // 100 nested sets plus the root make 101 nodes, so that depth is accepted.
  EXPECT_EQ(t.iNodeCount(), 101);
  TToySet u;
  try {
    ParamXMLFactory().readFromXML(nested(5000), u, false);
    ADD_FAILURE();
  } catch (const TParamError& e) {
    EXPECT_STREQ(e.what(), "Parameter sets nested too deeply");
  }
  // The read that goes too deep leaves u with only its root node.
  EXPECT_EQ(u.iNodeCount(), 1);
}

TEST(ParamXMLRead, FileFailuresNameTheFile) {
  TToySet t;
  readTree(t, "toy_tree.xml", false);
  const std::string before = ParamXMLFactory().sParamXML(t);
  const std::string bad = DATA + "/toy_badvalue.xml";
  try {
    ParamXMLFactory().readFromFile(bad, t, false);
    ADD_FAILURE();
  } catch (const TParamError& e) {
    // A file failure wraps the inner message: the prefix with the quoted path, a space and two
    // carriage returns, then the parse error for the flag value.
    EXPECT_EQ(std::string(e.what()), "Cannot load parameter data from \"" + bad +
                                         "\" \r\rError parsing parameter flag = maybe");
  }
  EXPECT_EQ(ParamXMLFactory().sParamXML(t), before);  // not "Changed", no "New child"

  const std::string missing = DATA + "/no_such_file.xml";
  try {
    // For a missing file only the prefix is fixed; the inner message is not checked.
    ParamXMLFactory().readFromFile(missing, t, false);
    ADD_FAILURE();
  } catch (const TParamError& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("Cannot load parameter data from \"" + missing + "\" \r\r", 0),
        0u);
  }
}

TEST(ParamXMLRead, EightBitFilesAreWindowsText) {
  TToySet t;
  // The fixture is 8-bit text, and the name and translation are expected back as UTF-8.
  readTree(t, "toy_cp1252.xml", false);
  EXPECT_EQ(t.sName(),
            "Espa\xC3\xB1"
            "a");
  EXPECT_EQ(t.getTranslation(0).sText, "Merino peque\xC3\xB1o");
  std::istringstream utf8(
      "<p name=\"Espa\xC3\xB1"
      "a\"/>");
  // The same name, already in UTF-8, reads back to the same bytes.
  ParamXMLFactory().readFromStream(utf8, t, false);
  EXPECT_EQ(t.sName(),
            "Espa\xC3\xB1"
            "a");
}

TEST(ParamXMLRead, UnknownResourceRaises) {
  TToySet t;
  // A resource name with no data raises TParamError.
  EXPECT_THROW(ParamXMLFactory().readFromResource("NO_SUCH_PARAM", t, false), TParamError);
}

// The expected text shows the writer's rules. Special characters are escaped and lines end in
// CRLF. A lone array element is written as its own scalar tag. Translations and inherited locales
// appear again in each child, and a blank line comes before each set.
TEST(ParamXMLWrite, WritesOnlyDifferencesWithEscapes) {
  TToySet r;
  r.setEnglishName("R&D");
  r.setVersion("2");
  r.addTranslation("es", "Ra\xC3\xADz <1>");
  r.setParam("name", std::string("x<y"));
  r.setParam("count", 3);
  r.setParam("k-v-1", 1.0f);
  r.setParam("k-v-2", 2.0f);
  TParameterSet* c = r.addChild();
  c->setEnglishName("C--1");
  c->setLocaleText("au;cn");
  c->setParam("k-v-1", 1.0f);  // as the parent: not written
  c->setParam("k-v-2", 5.0f);
  c->setParam("k-v-3", 3.0f);  // the parent has none: written
  TParameterSet* g = c->addChild();
  g->setEnglishName("G");
  g->setParam("k-q-leaf-1", 0.5f);  // one element of an array: a scalar line
  TParameterSet* h = c->addChild();
  h->setEnglishName("H");
  h->setLocaleText("");

  // Each k-v- list has 25 items: at the root, 1.0 and 2.0 plus 23 commas; at C, a blank first item
  // (equal to the parent's 1.0), then 5.0, 3.0 and 22 commas.
  const std::string expected =
      "<parameters name=\"R&amp;D\" version=\"2\">\r\n"
      "  <translate lang=\"es\">Ra\xC3\xADz &lt;1&gt;</translate>\r\n"
      "  <par name=\"name\">x&lt;y</par>\r\n"
      "  <par name=\"count\">3</par>\r\n"
      "  <par name=\"k-v-\">1.0,2.0" +
      std::string(23, ',') +
      "</par>\r\n"
      "\r\n"
      "  <set name=\"C--1\" locales=\"au;cn\">\r\n"
      "    <translate lang=\"es\">Ra\xC3\xADz &lt;1&gt;</translate>\r\n"
      "    <par name=\"k-v-\">,5.0,3.0" +
      std::string(22, ',') +
      "</par>\r\n"
      "\r\n"
      "    <set name=\"G\" locales=\"au;cn\">\r\n"
      "      <translate lang=\"es\">Ra\xC3\xADz &lt;1&gt;</translate>\r\n"
      "      <par name=\"k-q-leaf-1\">0.5</par>\r\n"
      "    </set>\r\n"
      "\r\n"
      "    <set name=\"H\">\r\n"
      "      <translate lang=\"es\">Ra\xC3\xADz &lt;1&gt;</translate>\r\n"
      "    </set>\r\n"
      "  </set><!-- C- -1 -->\r\n"
      "</parameters>\r\n";
  // The closing tag of a set that has children carries the set's name in an XML comment. XML
  // comments may not contain two hyphens in a row, so C--1 is written as C- -1.
  EXPECT_EQ(ParamXMLFactory().sParamXML(r), expected);
}

TEST(ParamXMLWrite, RoundTripKeepsTheTree) {
  TToySet t;
  readTree(t, "toy_tree.xml", false);
  readTree(t, "toy_merge.xml", true);
  t.getChild(0)->getChild(2)->setParam("k-i-2", 1.2345678e-3f);
  t.getChild(0)->getChild(2)->setParam("name", std::string("a \"quoted\" & <odd> name"));
  t.getChild(0)->setEnglishName("group & co");
  // The tree combines both fixtures with a tiny real, a name holding quotes, an ampersand and
  // angle brackets, and a group name with an ampersand, so writing must escape and format each
  // without loss.
  const std::string xml = ParamXMLFactory().sParamXML(t);
  TToySet back;
  ParamXMLFactory().readFromXML(xml, back, false);
  // Writing the reread tree must give the same text, and every node must then match field by
  // field.
  EXPECT_EQ(ParamXMLFactory().sParamXML(back), xml);
  ASSERT_EQ(back.iNodeCount(), t.iNodeCount());
  for (int n = 0; n < t.iNodeCount(); ++n) {
    TParameterSet* x = t.getNode(n);
    TParameterSet* y = back.getNode(n);
    EXPECT_EQ(x->sEnglishName(), y->sEnglishName());
    // The root's locales are not compared; only the children's are.
    if (n > 0) {
      EXPECT_EQ(x->getLocaleText(), y->getLocaleText());
    }
    EXPECT_EQ(x->iTranslationCount(), y->iTranslationCount());
    for (int p = 0; p < x->iParamCount(); ++p) {
      const std::string& tag = x->getParam(p)->sFullName();
      ASSERT_EQ(x->bIsDefined(tag), y->bIsDefined(tag)) << tag << " in " << x->sName();
      if (x->bIsDefined(tag)) {
        EXPECT_EQ(x->sParam(tag), y->sParam(tag)) << tag;
      }
    }
  }
  // The small real must come back within 1e-9, so the written form keeps enough digits.
  EXPECT_NEAR(back.getChild(0)->getChild(2)->fParam("k-i-2"), 1.2345678e-3f, 1e-9f);
}

TEST(ParamXMLDefaults, RegistryOverrideReplacesOrMerges) {
  // TRegistryScope supplies the store and scratch directory used by these registry writes.
  TRegistryScope scope;
  const TScratchDir& dir = scope.dir();
  const std::string file = DATA + "/toy_merge.xml";
  const struct {
    bool setModify;
    bool integerModify;
    int modify;
    int groupChildren;  // after reading toy_tree then the override
  } cases[] = {{false, true, 0, 2}, {true, true, 1, 3}, {true, true, 0, 2}};
  for (const auto& c : cases) {
    {
      TRegistry reg(scope.store());
      // The key is deleted first so that each case starts with only the values written below.
      reg.deleteKey("\\Software\\Halvo\\Common\\Parameters");
      ASSERT_TRUE(reg.openKey("\\Software\\Halvo\\Common\\Parameters", true));
      // The locale is written in upper case and expected back as cn.
      reg.writeString("locale", "CN");
      ASSERT_TRUE(reg.openKey("TOY_PARAM", true));
      reg.writeString("filename", file);
      if (c.setModify) reg.writeInteger("modify", c.modify);
    }
    TToySet t;
    readTree(t, "toy_tree.xml", false);
    ParamXMLFactory().readDefaults("TOY_PARAM", t);  // no such resource: only the override
    // FileSource records the path of the override file.
    EXPECT_EQ(t.FileSource(), file);
    EXPECT_EQ(t.getChild(0)->sCurrLocale(), "cn");
    if (c.groupChildren == 3) {
      ASSERT_EQ(t.getChild(0)->iChildCount(), 3);
      EXPECT_EQ(t.getChild(0)->getChild(1)->sParam("k-v-2"), "7.0");
    } else {
      // replaced: the file's own tree below the root, the root's other values kept
      ASSERT_EQ(t.getChild(0)->iChildCount(), 2);
      // In replace mode the group holds the merge file's own leaves, with Leaf C second. Its k-v-2
      // of 2.5 comes from the root values kept from toy_tree.
      EXPECT_EQ(t.getChild(0)->getChild(1)->sName(), "Leaf C");
      EXPECT_EQ(t.getChild(0)->getChild(1)->sParam("k-v-2"), "2.5");
    }
  }

  // A bad override raises after the rest was read; a modify value of another type is the
  // registry's message.
  TToySet t;
  {
    TRegistry reg(scope.store());
    ASSERT_TRUE(reg.openKey("\\Software\\Halvo\\Common\\Parameters\\TOY_PARAM", true));
    // The override file's count holds text, so reading it fails.
    reg.writeString("filename",
                    dir.write("bad.xml", "<parameters><par name='count'>x</par></parameters>"));
    reg.writeInteger("modify", 0);
  }
  EXPECT_THROW(ParamXMLFactory().readDefaults("TOY_PARAM", t), TParamError);
  {
    TRegistry reg(scope.store());
    ASSERT_TRUE(reg.openKey("\\Software\\Halvo\\Common\\Parameters\\TOY_PARAM", true));
    reg.writeString("filename", file);
    // Here modify is written as a string instead of an integer, and the registry raises its own
    // error type.
    reg.writeString("modify", "1");
  }
  EXPECT_THROW(ParamXMLFactory().readDefaults("TOY_PARAM", t), TRegistryError);

  // No key at all: the default locale.
  {
    TRegistry reg(scope.store());
    // With the key gone there is no override and no locale setting.
    reg.deleteKey("\\Software\\Halvo\\Common\\Parameters");
  }
  TToySet plain;
  plain.setName("kept");
  // An embedded tree that does not fit this class is skipped, never a failure.
  EXPECT_NO_THROW(ParamXMLFactory().readDefaults("PASTURE_PARAM_GLB", plain));
  // The name is unchanged, so nothing from the skipped tree was applied.
  EXPECT_EQ(plain.sName(), "kept");
  ParamXMLFactory().readDefaults("TOY_PARAM", plain);
  EXPECT_EQ(plain.FileSource(), "");
  // Without a locale key, both the set and defaultParamLocale give au.
  EXPECT_EQ(plain.sCurrLocale(), "au");
  EXPECT_EQ(defaultParamLocale(), "au");
}

}  // namespace
