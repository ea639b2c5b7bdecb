// Which installed library stands for a library a document names, and which files a document
// may make the program load.
#include "gui/cwsim.h"

#include "core/osinterface.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vdn {
namespace {

// Collects every message while alive. count() returns how many lines start with the given text,
// since rfind(start, 0) == 0 holds only for a prefix match.
struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
  int count(const std::string& start) const {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(start, 0) == 0;
    return n;
  }
};

// Writes a file that only has to exist; its content is not a library.
void touch(const std::string& path) { std::ofstream(path) << "not a library"; }

std::string component(const std::string& name, const std::string& cls, const std::string& exe,
                      const std::string& version) {
  return "<component name=\"" + name + "\" active=\"T\" class=\"" + cls + "\"><executable name=\"" +
         exe + "\" version=\"" + version +
         "\"/><initdata><![CDATA[<initsection/>]]></initdata></component>";
}

std::string module(const std::string& file, const std::string& version, const std::string& cls) {
  return "<module><file>" + file + "</file><version>" + version + "</version><class>" + cls +
         "</class><author/></module>";
}

// An empty modules string leaves out the binaries block entirely, not just its contents.
std::string document(const std::string& comps, const std::string& modules) {
  return "<cwsimulation name=\"r\">" + comps +
         (modules.empty() ? "" : "<binaries>" + modules + "</binaries>") + "</cwsimulation>";
}

// One entry of the installed-library list. Name holds the component class that the entry serves.
std::unique_ptr<TModelInfo> installed(const std::string& path, const std::string& cls,
                                      const std::string& version, const std::string& context = "") {
  auto m = std::make_unique<TModelInfo>();
  m->Path = path;
  m->Name = cls;
  m->Version = version;
  m->Context = context;
  return m;
}

// The two installed entries use the same class spelled in different case. Only the 1.2 entry has a
// context file.
class SimdocResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    libs = makePrivateTempSubfolder("libs");
    docDir = makePrivateTempSubfolder("doc");
    progDir = makePrivateTempSubfolder("prog");
    touch(libs + "grow12.so");
    touch(libs + "grow15.so");
    models.push_back(installed(libs + "grow12.so", "grow", "1.2", "/ctx/grow.xml"));
    models.push_back(installed(libs + "grow15.so", "Grow", "1.5"));
  }
  // The library each read component ended with (the one the document names for a component
  // kept without one); "-" for a component left out.
  std::string resolved(TCWSimulation& sim, const std::string& doc) {
    // substr drops the trailing separator, so the program folder is given without one.
    sim.setProgramDir(progDir.substr(0, progDir.size() - 1));
    sim.createSimulation(doc, &models, docDir);
    TDXLComponent* c = sim.getCompByName("c1");
    return c ? c->Executable() : std::string("-");
  }
  std::string libs, docDir, progDir;
  TModelList models;
};

// The reference version selects the installed library. An equal version takes that file. An older
// reference (1.3) takes the newer 1.5, with a notice. A newer reference (1.6) finds nothing, keeps
// the document's name and gives a "do not have" message. Only the part before the second "." is
// compared, so 1.2.9 counts as 1.2. Class matching ignores case.
TEST_F(SimdocResolve, VersionChoice) {
  struct Case {
    const char* refVersion;
    std::string expected;
    bool notice;
  } cases[] = {
      {"1.2", "grow12.so", false}, {"1.3", "grow15.so", true},    {"1.5", "grow15.so", false},
      {"1.6", "", false},          {"1.2.9", "grow12.so", false},  // only the part before the
                                                                   // second "."
  };
  for (const Case& c : cases) {
    MessageCatcher messages;
    TCWSimulation sim;
    const std::string got =
        resolved(sim, document(component("c1", "grow", "C:\\old\\grow.dll", "9"),
                               module("C:\\old\\grow.dll", c.refVersion, "grow")));
    // No installed version is new enough: the component stays, as the document names it.
    EXPECT_EQ(got, c.expected.empty() ? "C:\\old\\grow.dll" : libs + c.expected) << c.refVersion;
    ASSERT_NE(sim.getCompByName("c1"), nullptr);
    // In every case, including those that picked an installed file, missingLibrary reports the
    // document's own name for the library.
    EXPECT_EQ(sim.getCompByName("c1")->missingLibrary(), "C:\\old\\grow.dll") << c.refVersion;
    EXPECT_EQ(
        messages.count("You have a newer version (1.5 vs. 1.3) of the component \"grow15.so\""),
        c.notice ? 1 : 0)
        << c.refVersion;
    EXPECT_EQ(
        messages.count(
            "You do not have a version of this component (C:\\old\\grow.dll [grow]  ) that\r\n"),
        c.expected.empty() ? 1 : 0)
        << c.refVersion;
  }
}

TEST_F(SimdocResolve, NoBinariesBlockKeepsTheExecutable) {
  MessageCatcher messages;
  TCWSimulation sim;
  // With no binaries block, no resolution happens and the executable stays as the document names
  // it.
  EXPECT_EQ(resolved(sim, document(component("c1", "grow", "C:\\old\\grow.dll", "1"), "")),
            "C:\\old\\grow.dll");
}

TEST_F(SimdocResolve, WithoutTheInstalledListTheReadFails) {
  TCWSimulation sim;
  try {
    // A read with resolution requested but no installed list throws TCWSimError, naming the
    // library it could not place.
    sim.createSimulation(
        document(component("c1", "grow", "grow.dll", "1"), module("grow.dll", "1", "grow")), true);
    ADD_FAILURE() << "read without the installed libraries";
  } catch (const TCWSimError& e) {
    EXPECT_STREQ(e.what(), "File error! Cannot determine an alternate name for grow.dll");
  }
}

TEST_F(SimdocResolve, NoticeOnlyOncePerLibraryAndOnlyWhenWanted) {
  // Two components use the same library, yet the newer-version notice is given once, and not at
  // all when warnings are turned off. Both components are read in either case.
  for (bool warn : {true, false}) {
    MessageCatcher messages;
    TCWSimulation sim;
    sim.setWarnDLLUpdates(warn);
    sim.setProgramDir(progDir.substr(0, progDir.size() - 1));
    sim.createSimulation(
        document(component("c1", "grow", "g.dll", "1") + component("c2", "grow", "g.dll", "1"),
                 module("g.dll", "1.3", "grow")),
        &models, docDir);
    EXPECT_EQ(sim.compCount(), 2);
    EXPECT_EQ(messages.count("You have a newer version"), warn ? 1 : 0);
  }
}

TEST_F(SimdocResolve, FilesBesideTheDocumentOnlyWhenDeclared) {
  touch(docDir + "mine.so");
  touch(docDir + "other.so");
  MessageCatcher messages;
  TCWSimulation sim;
  // "mine" is declared in the binaries block; "other" is not, so it is not loaded from there.
  sim.setProgramDir(progDir.substr(0, progDir.size() - 1));
  // c1's declared library is found beside the document under the local file name, mine.so. c3
  // names a file in the document folder outright, yet, being undeclared, it is still not taken.
  sim.createSimulation(document(component("c1", "mine", "C:\\x\\mine.dll", "1") +
                                    component("c2", "other", "C:\\x\\other.dll", "1") +
                                    component("c3", "other", docDir + "other.so", "1"),
                                module("C:\\x\\mine.dll", "1", "mine")),
                       &models, docDir);
  TDXLComponent* c1 = sim.getCompByName("c1");
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->Executable(), docDir + "mine.so");
  // The others are kept as the document names them, and nothing of them is loaded.
  for (const auto& [name, exe] :
       {std::pair{"c2", std::string("C:\\x\\other.dll")}, std::pair{"c3", docDir + "other.so"}}) {
    TDXLComponent* c = sim.getCompByName(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->missingLibrary(), exe) << name;
    EXPECT_EQ(c->Executable(), exe) << name;
    EXPECT_FALSE(c->isLoaded()) << name;
    // No description is read for a component whose library was not taken.
    EXPECT_TRUE(c->getComponentDescription().empty()) << name;
  }
  EXPECT_EQ(messages.count("You do not have a version of this component (C:\\x\\other.dll"), 1);
  EXPECT_EQ(messages.count("You do not have a version of this component (" + docDir + "other.so"),
            1);
}

// extra.so is not declared in the binaries block and does not match the module's class, but it
// lies in the folder of an installed entry, so it is taken as named.
TEST_F(SimdocResolve, UndeclaredLibraryInARegisteredFolderIsTaken) {
  touch(libs + "extra.so");
  MessageCatcher messages;
  TCWSimulation sim;
  EXPECT_EQ(resolved(sim, document(component("c1", "extra", libs + "extra.so", "1"),
                                   module("g.dll", "1", "grow"))),
            libs + "extra.so");
}

// No installed entry serves this class, so the library comes from the program folder under the
// local file name. The module's class differs from the component's class only in case.
TEST_F(SimdocResolve, StandardLibrariesComeFromTheProgramFolder) {
  touch(progDir + "manager.so");
  MessageCatcher messages;
  TCWSimulation sim;
  EXPECT_EQ(resolved(sim, document(component("c1", "manager", "C:\\v\\manager.dll", "5"),
                                   module("C:\\v\\manager.dll", "5", "Manager"))),
            progDir + "manager.so");
}

TEST_F(SimdocResolve, ContextFiles) {
  TCWSimulation sim;
  // No installed list: none.
  EXPECT_EQ(sim.getContextFile("grow", ""), "");
  MessageCatcher messages;
  sim.setProgramDir(progDir.substr(0, progDir.size() - 1));
  sim.createSimulation(
      document(component("c1", "grow", "g.dll", "1"), module("g.dll", "1.5", "grow")), &models,
      docDir);
  TDXLComponent* c = sim.getCompByName("c1");
  ASSERT_NE(c, nullptr);
  // The reference has no context file, so the first installed entry of that class gives it.
  EXPECT_EQ(c->ContextFile(), "/ctx/grow.xml");
}

// -- with the real libraries ---------------------------------------------------------------------

const std::string kBin = std::string(VDN_BIN_DIR) + "/";

// Wraps init elements in an initsection inside CDATA, the form the components' init text takes in
// these documents.
std::string initData(const std::string& inits) {
  return "<initdata><![CDATA[<initsection>" + inits + "</initsection>]]></initdata>";
}

std::string stringInit(const std::string& name, const std::string& value) {
  return "<init name=\"" + name + "\" kind=\"string\"><val>" + value + "</val></init>";
}

// One element of an array init, holding an event name and its order.
std::string sequenceEntry(const std::string& event, int order) {
  return "<element><field name=\"event\" kind=\"string\"><val>" + event +
         "</val></field><field name=\"order\" kind=\"integer4\"><val>" + std::to_string(order) +
         "</val></field></element>";
}

// A clock, a sequencer, a component of a library this machine does not have, and an output.
std::string keptDocument() {
  // The grower library is not installed, so its rate value, its place in the sequence and its
  // binaries entry must all survive saving unchanged.
  return "<cwsimulation name=\"k\">"
         "<component name=\"clock\" active=\"T\" class=\"time server\">"
         "<executable name=\"Horolan.dll\" version=\"1.1\"/>" +
         initData(stringInit("start", "2000/01/01") + stringInit("finish", "2000/01/05")) +
         "</component>"
         "<component name=\"sequencer\" active=\"T\" class=\"sequencer\">"
         "<executable name=\"sequencer.dll\" version=\"1\"/>" +
         initData("<init name=\"sequence\" array=\"T\">" + sequenceEntry("clock.update_time", 1) +
                  sequenceEntry("grower.do_growth", 2) + sequenceEntry("out.update_outputs", 3) +
                  "</init>") +
         "</component>"
         "<component name=\"grower\" active=\"T\" class=\"Grower\">"
         "<executable name=\"C:\\x\\grower.dll\" version=\"2.0\"/>" +
         initData("<init name=\"rate\" kind=\"double\"><val>4.5</val></init>") +
         "</component>"
         "<component name=\"out\" active=\"T\" class=\"Output\">"
         "<executable name=\"output.dll\" version=\"1.1\"/>" +
         initData(stringInit("dbname", "k.db")) +
         "</component>"
         "<binaries>"
         "<module><file>Horolan.dll</file><version>1.1</version><class>time server</class>"
         "<author>A</author></module>"
         "<module><file>sequencer.dll</file><version>1</version><class>sequencer</class>"
         "<author>A</author></module>"
         "<module><file>C:\\x\\grower.dll</file><version>2.0</version><class>Grower</class>"
         "<author>Someone Else</author></module>"
         "<module><file>output.dll</file><version>1.1</version><class>Output</class>"
         "<author>A</author></module>"
         "</binaries></cwsimulation>";
}

// Cuts from the opening tag up to, but not including, the closing tag, so "</lastsaved>" remains.
// If either tag is missing, the text is returned unchanged.
std::string withoutSaveTime(std::string text) {
  const auto from = text.find("<lastsaved>");
  const auto to = text.find("</lastsaved>");
  if (from != std::string::npos && to != std::string::npos) text.erase(from, to - from);
  return text;
}

TEST(SimdocKeptComponents, AreSavedAsTheDocumentWroteThem) {
  MessageCatcher messages;
  TModelList models;
  // The list holds only the output library; clock and sequencer are looked for in the program
  // folder set below.
  models.push_back(installed(kBin + "output.so", "Output", "1.1"));
  TCWSimulation sim;
  sim.setProgramDir(std::string(VDN_BIN_DIR));
  sim.createSimulation(keptDocument(), &models, makePrivateTempSubfolder("kept"));
  // On failure, the number of messages caught is shown.
  ASSERT_EQ(sim.compCount(), 4) << messages.lines.size();
  TDXLComponent* grower = sim.getCompByName("grower");
  ASSERT_NE(grower, nullptr);
  EXPECT_EQ(grower->missingLibrary(), "C:\\x\\grower.dll");
  EXPECT_EQ(messages.count("You do not have a version of this component (C:\\x\\grower.dll"), 1);
  // The one component without a library is the grower.
  ASSERT_EQ(sim.missingComponents().size(), 1u);
  for (const char* described : {"clock", "sequencer", "out"}) {
    ASSERT_NE(sim.getCompByName(described), nullptr) << described;
    EXPECT_TRUE(sim.getCompByName(described)->missingLibrary().empty()) << described;
    // A property count above zero shows the real library was loaded and described.
    EXPECT_GT(sim.getCompByName(described)->getPropertyCount(), 0) << described;
  }

  const std::string saved = sim.simulationToXML(true);
  // The grower's executable line, its init value, its binaries entry with author and version, and
  // the sequencer's entries naming it must all appear as the document wrote them.
  for (const std::string& held :
       {std::string("<executable name=\"C:\\x\\grower.dll\" version=\"2.0\"/>"),
        std::string("<val>4.5</val>"), std::string("<val>grower.do_growth</val>"),
        std::string("<file>C:\\x\\grower.dll</file>"), std::string("<version>2.0</version>"),
        std::string("<class>Grower</class>"), std::string("<author>Someone Else</author>"),
        std::string("<val>out.update_outputs</val>")})
    EXPECT_NE(saved.find(held), std::string::npos) << held << "\n" << saved;

  // Read again and saved again: the same file.
  TCWSimulation again;
  again.setProgramDir(std::string(VDN_BIN_DIR));
  again.createSimulation(saved, &models, makePrivateTempSubfolder("kept"));
  EXPECT_EQ(again.compCount(), 4);
  // A second read and save of the saved text gives the same file, apart from the save time.
  EXPECT_EQ(withoutSaveTime(again.simulationToXML(true)), withoutSaveTime(saved));
}

// An installed entry with no version, or with the document's 1.1, is taken. An entry of 1.0, older
// than the document's 1.1, is not, so "out" keeps "output.dll" and reads no properties.
TEST(SimdocKeptComponents, AnInstalledLibraryWithoutAVersionGivesItsOwn) {
  struct Case {
    const char* registered;  // the registry entry's version
    bool found;
  } cases[] = {{"", true}, {"1.1", true}, {"1.0", false}};
  for (const Case& c : cases) {
    MessageCatcher messages;
    TModelList models;
    models.push_back(installed(kBin + "output.so", "Output", c.registered));
    TCWSimulation sim;
    sim.setProgramDir(std::string(VDN_BIN_DIR));
    sim.createSimulation(keptDocument(), &models, makePrivateTempSubfolder("kept"));
    TDXLComponent* out = sim.getCompByName("out");
    ASSERT_NE(out, nullptr) << c.registered;
    EXPECT_EQ(out->missingLibrary().empty(), c.found) << c.registered;
    EXPECT_EQ(out->Executable(), c.found ? kBin + "output.so" : "output.dll") << c.registered;
    EXPECT_EQ(out->getPropertyCount() > 0, c.found) << c.registered;
  }
}

// A document without a libraries block that names libraries in a folder this machine has
// not: the installed library of the same file name stands for each.
TEST(SimdocKeptComponents, LibrariesOfAnotherProgramFolderAreTheInstalledOnes) {
  MessageCatcher messages;
  TModelList models;
  models.push_back(installed(kBin + "output.so", "Output", "1.1"));
  TCWSimulation sim;
  sim.setProgramDir(std::string(VDN_BIN_DIR));
  // The document has no binaries block. "out" names output.so in a folder not on this machine, so
  // the installed library of the same file name is used. "odd" has no installed match.
  sim.createSimulation(document(component("out", "Output", "/opt/elsewhere/bin/output.so", "1.1") +
                                    component("odd", "Odd", "/opt/elsewhere/bin/odd.so", "1"),
                                ""),
                       &models, makePrivateTempSubfolder("kept"));
  TDXLComponent* out = sim.getCompByName("out");
  ASSERT_NE(out, nullptr);
  // The installed library is used for the run, and its properties are read.
  EXPECT_EQ(out->Executable(), kBin + "output.so");
  EXPECT_GT(out->getPropertyCount(), 0);
  // Saved under the name the document gave it.
  EXPECT_NE(sim.simulationToXML(true).find("name=\"/opt/elsewhere/bin/output.so\""),
            std::string::npos);
  // One no library stands for is kept, and cannot run.
  TDXLComponent* odd = sim.getCompByName("odd");
  ASSERT_NE(odd, nullptr);
  // No library stands for "odd", so it keeps the document's path as its missing library.
  EXPECT_EQ(odd->missingLibrary(), "/opt/elsewhere/bin/odd.so");
}

}  // namespace
}  // namespace vdn
