// Resolving the paths of an imported script, the Ostra script names, and the files an export
// copies, over fake registries and hand-made folders.
#include "gui/simimport.h"

#include "core/osinterface.h"
#include "core/xmlparser.h"
#include "guitestutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

using guitest::readFile;

namespace fs = std::filesystem;

// The folder is removed with an error_code, so a failed cleanup does not throw from the
// destructor. file() appends the name straight onto path, so path must already end in a separator.
// It creates any missing parent folders, writes text in binary mode and returns the full path.
struct TempFolder {
  std::string path = makePrivateTempSubfolder("import");
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string file(const std::string& name, const std::string& text = "x") const {
    const std::string p = path + name;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

// The list owns each TModelInfo through a unique_ptr. An empty context means the library has none.
void addLibrary(TModelList& list, const std::string& path, const std::string& context = "") {
  auto m = std::make_unique<TModelInfo>();
  m->Path = path;
  m->Context = context;
  list.push_back(std::move(m));
}

// The substitute starts as the part after the last slash or backslash: "C:\\old\\paddock.dll"
// gives "paddock.dll". Every other field keeps its default.
TPathSubst entry(const std::string& original) {
  TPathSubst e;
  e.original = original;
  const auto at = original.find_last_of("\\/");
  e.substitute = at == std::string::npos ? original : original.substr(at + 1);
  return e;
}

// findInstalledFile walks the libraries in order and returns the first file whose name matches
// ignoring case, with ".dll" matching ".so". A match equal to the original, again ignoring case,
// is passed over unless no other offer exists. Context paths are searched too, and no match gives
// an empty string.
TEST(FindInstalledFile, WalksTheLibrariesUntilAnOfferDiffersFromTheOriginal) {
  TModelList libs;
  addLibrary(libs, "/opt/a/paddock.so", "/opt/a/paddock.ctx");
  addLibrary(libs, "/opt/b/paddock.so");
  addLibrary(libs, "/opt/c/only.so");
  const struct {
    const char* original;
    const char* name;
    const char* found;
  } cases[] = {
      {"", "paddock.so", "/opt/a/paddock.so"},
      {"C:\\old\\paddock.dll", "paddock.dll", "/opt/a/paddock.so"},  // ".dll" finds ".so"
      {"/opt/a/paddock.so", "paddock.so", "/opt/b/paddock.so"},      // the original is passed
      {"/OPT/A/PADDOCK.SO", "PADDOCK.SO", "/opt/b/paddock.so"},      // ignoring case
      {"/opt/c/only.so", "only.so", "/opt/c/only.so"},  // the only offer, even the original
      {"", "paddock.ctx", "/opt/a/paddock.ctx"},
      {"", "none.dll", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findInstalledFile(libs, c.original, c.name), c.found) << c.original << " " << c.name;
}

// The time server and sequencer are redirected into the program folder whatever their case. A
// manager is kept if its original exists, else taken from an installed library. Other files go to
// an installed library, then to a file beside the import, then are kept if they exist where they
// are. When nothing is substituted, the substitute stays the bare name set by entry.
TEST(ResolveScriptPaths, FirstRuleThatApplies) {
  TempFolder t;
  const std::string program = t.path + "program";
  t.file("program/Horolan.so");
  t.file("program/sequencer.so");
  const std::string importDir = t.path + "import";
  const std::string local = t.file("import/local.dat");
  const std::string oldManager = t.file("old/manager.so");
  const std::string here = t.file("data/here.met");
  const std::string installedManager = t.file("inst/manager.so");
  TModelList withManager, withoutManager;
  addLibrary(withManager, installedManager);
  addLibrary(withManager, "/inst/paddock.so");
  addLibrary(withoutManager, "/inst/paddock.so");

  const struct {
    const char* what;
    bool managerInstalled;
    std::string original;
    std::string substitute;
    bool doSubstitute;
    bool show;
  } cases[] = {
      {"time server", false, "C:\\x\\Horolan.dll", program + "/Horolan.so", true, false},
      {"sequencer in capitals", false, "C:\\x\\SEQUENCER.DLL", program + "/sequencer.so", true,
       false},
      {"manager that exists", true, oldManager, "manager.so", false, false},
      {"manager installed", true, "C:\\gone\\manager.dll", installedManager, true, false},
      {"manager nowhere", false, "C:\\gone\\manager.dll", "manager.dll", false, true},
      {"installed elsewhere", false, "C:\\old\\paddock.dll", "/inst/paddock.so", true, true},
      {"installed there already", false, "/inst/paddock.so", "/inst/paddock.so", true, false},
      {"beside the import", false, "D:\\data\\local.dat", local, true, false},
      {"nowhere", false, "D:\\data\\missing.dat", "missing.dat", false, true},
      {"good here as it stands", false, here, "here.met", false, false},
  };
  // libraries is a callback that returns a reference, so the chosen list must outlive
  // resolveScriptPaths. The original text is never changed, and only substitute, doSubstitute and
  // show are rewritten.
  for (const auto& c : cases) {
    TResolveEnv env;
    env.programFolder = program;
    env.importFolder = importDir;
    const TModelList& libs = c.managerInstalled ? withManager : withoutManager;
    env.libraries = [&libs]() -> const TModelList& { return libs; };
    TPathList paths{entry(c.original)};
    resolveScriptPaths(paths, env);
    EXPECT_EQ(paths[0].original, c.original) << c.what;
    EXPECT_EQ(paths[0].substitute, c.substitute) << c.what;
    EXPECT_EQ(paths[0].doSubstitute, c.doSubstitute) << c.what;
    EXPECT_EQ(paths[0].show, c.show) << c.what;
  }
}

// Both answers of the install callback are tried. Either way the library beside the import is
// offered once, together with the context file, and the entry points at that context file.
TEST(ResolveScriptPaths, AContextFileBesideTheImportInstallsItsLibrary) {
  for (const bool accept : {true, false}) {
    TempFolder t;
    const std::string ctx =
        t.file("import/weather.ctx", "<component executable=\"C:\\lib\\wlib.dll\"/>");
    const std::string lib = t.file("import/wlib.so");
    TModelList libs;
    std::vector<std::pair<std::string, std::string>> offered;
    TResolveEnv env;
    env.importFolder = t.path + "import";
    env.libraries = [&libs]() -> const TModelList& { return libs; };
    // Accepting adds the library to libs, so later lookups through env.libraries find it.
    env.installModel = [&](const std::string& l, const std::string& c) {
      offered.emplace_back(l, c);
      if (accept) addLibrary(libs, l, c);
      return accept;
    };
    TPathList paths{entry("C:\\model\\weather.ctx")};
    resolveScriptPaths(paths, env);
    // Offered by its full path, whatever the answer.
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].first, lib);
    EXPECT_EQ(offered[0].second, ctx);
    EXPECT_EQ(paths[0].substitute, ctx) << accept;
    EXPECT_TRUE(paths[0].doSubstitute);
    EXPECT_FALSE(paths[0].show);
    TXMLParser doc(readFile(ctx));
    ASSERT_TRUE(doc.parseOK());
    // Only an installed library is written into the context file.
    EXPECT_EQ(TXMLParser::getAttrValue(doc.rootNode(), "executable"),
              accept ? lib : std::string("C:\\lib\\wlib.dll"));
  }
}

// The placeholder and the separator after it become the folder plus a backslash, whatever the
// placeholder's case. A TRELLINODE.DLL executable name becomes paddock.dll. An empty folder leaves
// the text untouched.
TEST(OstraScript, PlaceholderFolderAndLibraryNames) {
  const struct {
    const char* text;
    const char* folder;
    const char* expected;
  } cases[] = {
      {"<e>%ostra%/plant/wheat.xml</e>", "/opt/ostra", "<e>/opt/ostra\\plant/wheat.xml</e>"},
      {"<e>%OSTRA%\\soil.dll</e>", "/opt/ostra", "<e>/opt/ostra\\soil.dll</e>"},
      {"<executable name=\"TRELLINODE.DLL\"/>", "/o", "<executable name=\"paddock.dll\"/>"},
      {"<e>%ostra%/x</e>", "", "<e>%ostra%/x</e>"},
  };
  for (const auto& c : cases) EXPECT_EQ(ostraScriptText(c.text, c.folder), c.expected) << c.text;
  // Every match is replaced and the inserted text is not searched again, so "aAa" gives six b's.
  // An empty pattern returns the text unchanged.
  EXPECT_EQ(replaceIgnoringCase("aAa", "a", "bb"), "bbbbbb");
  EXPECT_EQ(replaceIgnoringCase("abc", "", "x"), "abc");
}

// Executables, context files and data files are collected in document order. Context files found
// through the callback are appended at the end only for libraries whose context is not already
// named. The answer "/z/STOCK.CTX" shares its file name with "/y/stock.ctx", ignoring case, so
// nothing is added for stock.so.
TEST(ExportEntries, LibrariesBringTheirContextFiles) {
  const std::string doc =
      "<simulation><component><executable name=\"/x/lib/paddock.so\"/></component>"
      "<component><executable name=\"/x/lib/stock.so\"/><contextfile>/y/stock.ctx</contextfile>"
      "</component><component><weather>/d/farm.met</weather></component>"
      "</simulation>";
  const TPathList list = exportEntries(doc, [](const std::string& library) -> std::string {
    if (library == "/x/lib/paddock.so") return "/x/lib/paddock.ctx";
    if (library == "/x/lib/stock.so") return "/z/STOCK.CTX";  // its file name is there
    return "";
  });
  std::vector<std::string> originals;
  for (const TPathSubst& e : list) originals.push_back(e.original);
  const std::vector<std::string> expected = {"/x/lib/paddock.so", "/x/lib/stock.so", "/y/stock.ctx",
                                             "/d/farm.met", "/x/lib/paddock.ctx"};
  EXPECT_EQ(originals, expected);
  // The bound i + 1 < size leaves out the appended context entry. That entry is copied and
  // substituted by its bare file name rather than submitted as it stands.
  for (std::size_t i = 0; i + 1 < list.size(); ++i) {
    EXPECT_TRUE(list[i].doCopy && list[i].doSubmit && !list[i].doSubstitute) << list[i].original;
  }
  EXPECT_TRUE(list.back().doCopy && list.back().doSubstitute);
  EXPECT_EQ(list.back().substitute, "paddock.ctx");
}

// planExportCopies decides everything before copyExportFiles writes anything. Entries without
// doCopy are skipped, a source already in the target and a missing source give no copy, and a
// target file that exists is listed in existing so replaceQuestion can name it.
TEST(ExportPlan, ClashesAndReplacedFilesAreFoundBeforeAnythingIsCopied) {
  TempFolder t;
  const std::string a1 = t.file("one/a.dat", "first");
  const std::string a2 = t.file("two/a.dat", "second");
  const std::string c = t.file("one/c.dat", "new c");
  const std::string target = t.path + "target";
  t.file("target/c.dat", "old c");
  const std::string inPlace = t.file("target/d.dat", "d");
  TPathList entries;
  for (const std::string& p : {a1, c, inPlace, t.path + "gone/e.dat"}) {
    TPathSubst e = entry(p);
    e.doCopy = true;
    entries.push_back(e);
  }
  TPathSubst notCopied = entry(a2);
  entries.push_back(notCopied);

  TExportPlan plan = planExportCopies(entries, target, target + "/doc.vds");
  EXPECT_TRUE(plan.clashes.empty());
  ASSERT_EQ(plan.copies.size(), 2u);  // a.dat and c.dat; d.dat is in place, e.dat is gone
  EXPECT_EQ(plan.existing, std::vector<std::string>{target + "/c.dat"});
  EXPECT_NE(replaceQuestion(plan).find(target + "/c.dat"), std::string::npos);
  std::string error;
  ASSERT_TRUE(copyExportFiles(plan, &error)) << error;
  EXPECT_EQ(readFile(target + "/a.dat"), "first");
  EXPECT_EQ(readFile(target + "/c.dat"), "new c");

  // Two sources with one name, and a file named like the document, are refused by name.
  entries.back().doCopy = true;
  TPathSubst doc = entry(t.file("one/doc.vds", "other"));
  doc.doCopy = true;
  entries.push_back(doc);
  plan = planExportCopies(entries, target, target + "/doc.vds");
  ASSERT_EQ(plan.clashes.size(), 2u);
  // The exported document's own file is not one of its copies.
  EXPECT_EQ(planExportCopies(entries, target, target + "/doc.vds", doc.original).clashes.size(),
            1u);
  // The message names both sources of a clash and the document path they collide with.
  const std::string message = clashMessage(plan);
  for (const std::string& named : {a1, a2, doc.original, target + "/doc.vds"})
    EXPECT_NE(message.find(named), std::string::npos) << named;
}

}  // namespace
}  // namespace vdn
