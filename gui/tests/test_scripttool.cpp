/*
 * Checks the script path tool in three stages. The first stage decides which bits of text count as
 * a file path. The second stage scans init text and whole scripts for such paths and gathers each
 * one once into a substitution list. The third stage rewrites a script from that list. The tests
 * follow the order the tool expects: findUniqueScriptPaths fills a TPathList, the caller sets each
 * entry's doSubstitute flag, and modifyScriptPaths then replaces the matching values. The shared
 * kScript sample holds repeated, differently cased and non-path values, so one document exercises
 * both gathering and replacement.
 */
#include "gui/scripttool.h"

#include "core/xmlparser.h"

#include <gtest/gtest.h>

namespace vdn {
namespace {

// A backslash, or a leading slash, "./", "../" or "~/", marks a path. A bare slash counts only in
// cases like "weather/farm.met". Dates, number ratios, "day/month", expressions with blanks, a
// bare file name and the empty string are all rejected.
TEST(ScriptTool, WhatCountsAsAPath) {
  const struct {
    const char* text;
    bool path;
  } cases[] = {
      {"C:\\data\\farm.met", true},
      {"farm\\x", true},
      {"/home/u/farm.met", true},
      {"./farm.met", true},
      {"../w/x", true},
      {"~/w", true},
      {"weather/farm.met", true},
      {"2000/01/01", false},
      {"1.5/2.5", false},
      {"farm.met", false},
      {"a = b / c.d", false},
      {"day/month", false},
      {"", false},
  };
  // The streamed text names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(TScriptTool::isPathText(c.text), c.path) << c.text;
}

// scanInitText returns values found between tags or inside single or double quotes. Surrounding
// blanks are trimmed, as with " C:\w\a.met ".
TEST(ScriptTool, InitTextScanFindsQuotedAndTaggedValues) {
  EXPECT_EQ(TScriptTool::scanInitText("<val> C:\\w\\a.met </val>"),
            std::vector<std::string>{"C:\\w\\a.met"});
  EXPECT_EQ(TScriptTool::scanInitText("<x file='D:\\b.txt'/>"),
            std::vector<std::string>{"D:\\b.txt"});
  // The second of two quoted paths one blank apart opens at the search start and is missed.
  EXPECT_EQ(TScriptTool::scanInitText("<x a=\"C:\\a\" \"C:\\b\"/>"),
            std::vector<std::string>{"C:\\a"});
  // A lone trailing backslash in ordinary words yields no value, and so does empty text.
  EXPECT_TRUE(TScriptTool::scanInitText("no paths here\\").empty());
  EXPECT_TRUE(TScriptTool::scanInitText("").empty());
}

// Components w and w2 name the same dll in different letter case, so it is gathered only once. The
// start date is a value but no path. The "copy" init holds one path in a file attribute and
// another in its value. The crop component adds a context file and a path in plain, non-CDATA init
// data. The note holds no path.
const char* kScript =
    "<simulation name=\"s\">"
    "<component name=\"w\"><executable name=\"C:\\Verdane\\weather.dll\" version=\"1\"/>"
    "<initdata><![CDATA[<initsection>"
    "<init name=\"filename\" kind=\"string\"><val>C:\\weather\\farm.met</val></init>"
    "<init name=\"start\" kind=\"string\"><val>2000/01/01</val></init>"
    "<init name=\"copy\" kind=\"string\" file=\"data/other.csv\"><val>weather/farm.met</val></init>"
    "</initsection>]]></initdata></component>"
    "<component name=\"w2\"><executable name=\"c:\\verdane\\WEATHER.DLL\" "
    "version=\"1\"/></component>"
    "<component name=\"out\"><executable name=\"output.dll\" version=\"1\"/></component>"
    "<component name=\"crop\"><executable name=\"ostra.dll\" version=\"1\"/>"
    "<contextfile>wheat.xml</contextfile>"
    "<initdata><cultivar>E:\\ostra\\hartog.par</cultivar></initdata></component>"
    "<note>plain words</note>"
    "</simulation>";

// The context file text arrives with its leading blanks and tab and trailing blanks trimmed. The
// blank inside "Program Files" is kept.
TEST(ScriptTool, ALongContextFileWithBlanksComesWhole) {
  // Longer than any string kept inside its own object, so the trimmed text is a copy.
  const std::string ctx = "C:\\Program Files\\Verdane\\Contexts\\Ostra\\wheat_cultivars.ctx";
  const std::string script = "<simulation><component name=\"crop\"><contextfile>  \t" + ctx +
                             "  </contextfile></component><note>" + std::string(200, 'x') +
                             "</note></simulation>";
  EXPECT_EQ(TScriptTool::scriptPaths(script), std::vector<std::string>{ctx});
}

// The list starts with OUTPUT.DLL, so output.dll in the script matches it regardless of case and
// is not added again.
TEST(ScriptTool, CollectsEachPathOnceInDocumentOrder) {
  TScriptTool tool;
  TPathList list;
  list.push_back({"OUTPUT.DLL", "kept", true, false, false, false});
  // The seven new entries are weather.dll, farm.met, other.csv, weather/farm.met, ostra.dll,
  // wheat.xml and hartog.par. The w2 dll repeats weather.dll, and the date is rejected, so neither
  // is added. The return value counts only what was added.
  EXPECT_EQ(tool.findUniqueScriptPaths(kScript, list), 7);  // output.dll is there already
  std::vector<std::string> originals;
  for (const auto& e : list) originals.push_back(e.original);
  // Within the "copy" init element, the file attribute's path comes before its element value.
  EXPECT_EQ(originals,
            (std::vector<std::string>{"OUTPUT.DLL", "C:\\Verdane\\weather.dll",
                                      "C:\\weather\\farm.met", "data/other.csv", "weather/farm.met",
                                      "ostra.dll", "wheat.xml", "E:\\ostra\\hartog.par"}));
  // A new entry's substitute is the file name part of its original, with the folders dropped.
  EXPECT_EQ(list[1].substitute, "weather.dll");
  EXPECT_EQ(list[4].substitute, "farm.met");
  // New entries are shown, but no action flag is set until the caller chooses one.
  EXPECT_TRUE(list[1].show);
  EXPECT_FALSE(list[1].doSubstitute || list[1].doCopy || list[1].doSubmit);
  EXPECT_EQ(list[0].substitute, "kept");  // an entry already there is left alone
  // Running the scan again over the same script adds nothing, because every path is already
  // listed.
  EXPECT_EQ(tool.findUniqueScriptPaths(kScript, list), 0);
  // Script text that cannot be parsed, here with unclosed elements, throws XMLError.
  EXPECT_THROW(tool.findUniqueScriptPaths("<simulation><component>", list), XMLError);
}

// Manager rules sit inside CDATA as free text. Quoted paths in them are found, but the unquoted
// date on the z line is not.
TEST(ScriptTool, ARuleLineHoldingAQuotedPathKeepsItsQuotesAfterChange) {
  const std::string script =
      "<simulation name=\"s\"><component name=\"manager\">"
      "<executable name=\"manager.dll\" version=\"1\"/>"
      "<initdata><![CDATA[<rules><rule name=\"init\">x = 'C:\\data\\file.txt'\n"
      "y = \"/srv/data/rain.csv\"\nz = 2000/01/01</rule></rules>]]></initdata>"
      "</component></simulation>";
  TScriptTool tool;
  TPathList list;
  // The three entries are manager.dll from the executable element, then the two quoted rule paths.
  EXPECT_EQ(tool.findUniqueScriptPaths(script, list), 3);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].original, "C:\\data\\file.txt");
  EXPECT_EQ(list[1].substitute, "file.txt");
  EXPECT_EQ(list[2].original, "/srv/data/rain.csv");
  EXPECT_EQ(list[2].substitute, "rain.csv");
  // Substitution is switched on for every entry except manager.dll, so the executable element must
  // come out unchanged.
  for (TPathSubst& e : list) e.doSubstitute = e.original != "manager.dll";
  const std::string out = tool.modifyScriptPaths(script, list);
  // Each replacement sits inside the quote characters the rule line already had.
  EXPECT_NE(out.find("x = 'file.txt'\ny = \"rain.csv\"\nz = 2000/01/01</rule>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("<executable name=\"manager.dll\""), std::string::npos);
}

// Replacement matches whole values only, ignores letter case, and tries longer originals first.
TEST(ScriptTool, ReplacesWholeValuesIgnoringCaseLongestFirst) {
  TScriptTool tool;
  TPathList list = {
      {"C:\\weather", "w", true, false, false, true},
      {"c:\\verdane\\weather.dll", "weather.dll", true, false, false, true},
      {"C:\\WEATHER\\farm.met", "farm.met", true, false, false, true},
      {"E:\\ostra\\hartog.par", "never", false, false, false, true},
  };
  const std::string out = tool.modifyScriptPaths(kScript, list);
  // Both spellings of the Verdane dll path, one per component, are replaced.
  EXPECT_EQ(out.find("C:\\Verdane"), std::string::npos);
  EXPECT_EQ(out.find("c:\\verdane"), std::string::npos);
  EXPECT_NE(out.find("<executable name=\"weather.dll\""), std::string::npos);
  EXPECT_NE(out.find("<val>farm.met</val>"), std::string::npos);
  // "C:\weather" is no whole value anywhere, so the longer paths it begins are untouched by it.
  EXPECT_EQ(out.find(">w\\"), std::string::npos);
  EXPECT_NE(out.find("E:\\ostra\\hartog.par"), std::string::npos);

  // A substitute that is another entry's original stays as it was given.
  TPathList chain = {{"C:\\a.met", "C:\\b.met", true, false, false, true},
                     {"C:\\b.met", "C:\\c.met", true, false, false, true}};
  // The whole script is rewritten in a single pass. C:\A.MET becomes C:\b.met and is not carried
  // on to C:\c.met. The blanks around the value are kept.
  EXPECT_EQ(tool.modifyScriptPaths("<x><val> C:\\A.MET </val><y f='C:\\b.met'/></x>", chain),
            "<x><val> C:\\b.met </val><y f='C:\\c.met'/></x>");
  // A value with a quotation mark inside is still one value.
  TPathList quoted = {{"D:\\O'Brien\\farm.met", "farm.met", true, false, false, true}};
  EXPECT_EQ(tool.modifyScriptPaths("<v>D:\\o'brien\\farm.met</v>", quoted), "<v>farm.met</v>");

  // The script escapes the ampersand as &amp;, yet it still matches an original written with a
  // plain &.
  TPathList amp = {{"C:\\R&D\\a.met", "a.met", true, false, false, true}};
  EXPECT_EQ(tool.modifyScriptPaths("<x><val>C:\\R&amp;D\\a.met</val></x>", amp),
            "<x><val>a.met</val></x>");
}

}  // namespace
}  // namespace vdn
