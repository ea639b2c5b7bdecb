/*
 * Tests how TOstraContext turns a context file into component text for a given library path.
 * contextFor points a context at a file in the test data folder, seeds the output with "stale" so
 * that an untouched output shows up as a mismatch, and calls getContextFromFile. It can use a
 * caller's context so that InitNames can be checked afterwards. A .CTX file is returned unchanged,
 * while an XML model description is matched against the library path and turned into a component
 * element. Every failure raises ContextFileError with the file's path in its message.
 */
#include "core/ostracontext.h"

#include "core/compparser.h"
#include "core/xmlparser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vdn {
namespace {

std::string fixturePath(const std::string& name) {
  return std::string(VDN_TEST_DATA) + "/descr/" + name;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string contextFor(const std::string& file, const std::string& dllPath,
                       TOstraContext* keep = nullptr) {
  TOstraContext local;
  // A caller-supplied context outlives the call, so its state can be inspected afterwards.
  TOstraContext& ctx = keep ? *keep : local;
  ctx.setContextFile(fixturePath(file));
  std::string text = "stale";
  ctx.getContextFromFile(text, dllPath);
  return text;
}

TEST(OstraContext, ExpandsLibraryNames) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Backslashes and forward slashes both end a folder part, as does the colon after a drive
  // letter. In the fourth case the mixed-case %DllExt% is expected to be replaced as well.
  const Case cases[] = {
      {"", ""},
      {"%ostra%/lib/wheat.%dllext%", "wheat.dll"},
      {"%OSTRA%\\lib\\wheat.%DLLEXT%", "wheat.%DLLEXT%"},  // the placeholder must be lower case
      {"%ostra%lib/w.%dllext%.%DllExt%", "w.dll.dll"},
      {"C:wheat.dll", "wheat.dll"},
      {"/opt/ostra/lib/Wheat.so", "Wheat.so"},
      {"plain.dll", "plain.dll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expandDllName(c.in), c.out) << c.in;
  }
}

TEST(OstraContext, CtxFileIsReturnedByteForByte) {
  TOstraContext ctx;
  EXPECT_EQ(contextFor("plant.CTX", "/any/plant.so", &ctx), readFile(fixturePath("plant.CTX")));
  // A .CTX file yields no init names.
  EXPECT_TRUE(ctx.InitNames().empty());
}

TEST(OstraContext, BuildsTheComponentFromTheModelDescription) {
  TXMLParser models(readFile(fixturePath("ostra_models.xml")));
  ASSERT_TRUE(models.parseOK());
  XMLNode wheatModel = models.rootNode().find_child_by_attribute("Model", "name", "Wheat");
  XMLNode barleyModel = models.rootNode().find_child_by_attribute("Model", "name", "barley");
  XMLNode oatsModel = models.rootNode().find_child_by_attribute("Model", "name", "oats");
  ASSERT_FALSE(wheatModel.empty());

  struct Case {
    std::string dllPath;
    std::string name;
    std::string cls;
    std::string initText;
    std::vector<std::string> initNames;
  };
  // The first two cases use a POSIX path and a Windows path to the same library name and expect
  // the same text, with each path kept verbatim in the executable attribute. Entities such as
  // &amp; stay escaped in the attribute values.
  const Case cases[] = {
      {"/opt/ostra/wheat.so",
       "hartog",
       "Plant",
       TXMLParser::InnerXML(wheatModel),
       {"sow", "harvest"}},
      {"C:\\x\\wheat.dll", "hartog", "Plant", TXMLParser::InnerXML(wheatModel), {"sow", "harvest"}},
      {"/opt/ostra/Barley.so", "spring barley", "Cereal", TXMLParser::InnerXML(barleyModel), {}},
      {"oats.so", "oats &amp; rye", "Oats &amp; Co", TXMLParser::InnerXML(oatsModel), {"sow"}},
      // A model name that no Model carries: no init text and no name.
      {"/x/rye.so", "", "Rye", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dllPath);
    TOstraContext ctx;
    std::string text = contextFor("ostra_models.xml", c.dllPath, &ctx);
    // The expected layout has a CRLF after the initdata opening tag, then the model's inner XML,
    // then one empty element per init name indented four spaces, each ending in CRLF.
    std::string expected = "<component name=\"" + c.name + "\" executable=\"" + c.dllPath +
                           "\" class=\"" + c.cls + "\">  <initdata>\r\n" + c.initText;
    for (const std::string& n : c.initNames) {
      expected += "    <" + n + "></" + n + ">\r\n";
    }
    expected += "  </initdata></component>";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(ctx.InitNames(), c.initNames);

    // The built text is a component element with native init data.
    TCompParser comp(text, "context");
    EXPECT_EQ(comp.CompClass(), TXMLParser::getAttrValue(comp.rootNode(), "class"));
    EXPECT_TRUE(comp.IsOstra());
    EXPECT_EQ(TXMLParser::getAttrValue(comp.rootNode(), "executable"), c.dllPath);
  }
}

TEST(OstraContext, ModelInitValuesReachTheComponentElement) {
  std::string text = contextFor("ostra_models.xml", "/opt/ostra/wheat.so");
  TCompParser comp(text);
  EXPECT_EQ(comp.InstanceName(), "hartog");
  // Init nodes are numbered from 1. The single init value comes from the Wheat model.
  ASSERT_EQ(comp.initCount(), 1);
  EXPECT_EQ(TXMLParser::getAttrValue(comp.initNode(1), "name"), "density");
}

TEST(OstraContext, FailuresNameTheFile) {
  struct Case {
    std::string file;
    std::string dllPath;
    std::string message;  // expected in the error
  };
  // An empty file name points at the descr folder itself and is reported as not a regular file.
  const Case cases[] = {
      {"missing.xml", "/x/wheat.so", "Cannot open context file \"" + fixturePath("missing.xml")},
      {"", "/x/wheat.so", "Cannot open context file \"" + fixturePath("") + "\": not a regular"},
      {"broken_model.xml", "/x/x.so",
       "Invalid context file \"" + fixturePath("broken_model.xml") + "\": XML parse error"},
      {"no_metadata.xml", "/x/a.so", "describes no component for library \"/x/a.so\""},
      {"ostra_models.xml", "/x/maize.so", "describes no component for library \"/x/maize.so\""},
      // File names compare exactly.
      {"ostra_models.xml", "/x/Wheat.so", "describes no component"},
      {"ostra_models.xml", "/x/barley.so", "describes no component"},
      {"no_dll_entry.xml", "/x/x.so", "refers to [dll] but its MetaData lists no dll"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.dllPath);
    try {
      contextFor(c.file, c.dllPath);
      ADD_FAILURE() << "no error raised";
    } catch (const ContextFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // Every message must also contain the full path of the context file.
      EXPECT_NE(std::string(e.what()).find(fixturePath(c.file)), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace vdn
