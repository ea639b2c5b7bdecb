// Which installed library stands for a library a document names, and which files a document
// may make the program load.
#include "gui/cwsim.h"

#include "core/osinterface.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vdn {
namespace {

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

std::string document(const std::string& comps, const std::string& modules) {
  return "<cwsimulation name=\"r\">" + comps +
         (modules.empty() ? "" : "<binaries>" + modules + "</binaries>") + "</cwsimulation>";
}

std::unique_ptr<TModelInfo> installed(const std::string& path, const std::string& cls,
                                      const std::string& version, const std::string& context = "") {
  auto m = std::make_unique<TModelInfo>();
  m->Path = path;
  m->Name = cls;
  m->Version = version;
  m->Context = context;
  return m;
}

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
  // The library each read component ended with; "-" for a component left out.
  std::string resolved(TCWSimulation& sim, const std::string& doc) {
    sim.setProgramDir(progDir.substr(0, progDir.size() - 1));
    sim.createSimulation(doc, &models, docDir);
    TDXLComponent* c = sim.getCompByName("c1");
    return c ? c->Executable() : std::string("-");
  }
  std::string libs, docDir, progDir;
  TModelList models;
};

TEST_F(SimdocResolve, VersionChoice) {
  struct Case {
    const char* refVersion;
    std::string expected;
    bool notice;
  } cases[] = {
      {"1.2", "grow12.so", false}, {"1.3", "grow15.so", true},    {"1.5", "grow15.so", false},
      {"1.6", "-", false},         {"1.2.9", "grow12.so", false},  // only the part before the
                                                                   // second "."
  };
  for (const Case& c : cases) {
    MessageCatcher messages;
    TCWSimulation sim;
    const std::string got =
        resolved(sim, document(component("c1", "grow", "C:\\old\\grow.dll", "9"),
                               module("C:\\old\\grow.dll", c.refVersion, "grow")));
    EXPECT_EQ(got, c.expected == "-" ? "-" : libs + c.expected) << c.refVersion;
    EXPECT_EQ(
        messages.count("You have a newer version (1.5 vs. 1.3) of the component \"grow15.so\""),
        c.notice ? 1 : 0)
        << c.refVersion;
    EXPECT_EQ(
        messages.count(
            "You do not have a version of this component (C:\\old\\grow.dll [grow]  ) that\r\n"),
        c.expected == "-" ? 1 : 0)
        << c.refVersion;
  }
}

TEST_F(SimdocResolve, NoBinariesBlockKeepsTheExecutable) {
  MessageCatcher messages;
  TCWSimulation sim;
  EXPECT_EQ(resolved(sim, document(component("c1", "grow", "C:\\old\\grow.dll", "1"), "")),
            "C:\\old\\grow.dll");
}

TEST_F(SimdocResolve, WithoutTheInstalledListTheReadFails) {
  TCWSimulation sim;
  try {
    sim.createSimulation(
        document(component("c1", "grow", "grow.dll", "1"), module("grow.dll", "1", "grow")), true);
    ADD_FAILURE() << "read without the installed libraries";
  } catch (const TCWSimError& e) {
    EXPECT_STREQ(e.what(), "File error! Cannot determine an alternate name for grow.dll");
  }
}

TEST_F(SimdocResolve, NoticeOnlyOncePerLibraryAndOnlyWhenWanted) {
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
  sim.createSimulation(document(component("c1", "mine", "C:\\x\\mine.dll", "1") +
                                    component("c2", "other", "C:\\x\\other.dll", "1") +
                                    component("c3", "other", docDir + "other.so", "1"),
                                module("C:\\x\\mine.dll", "1", "mine")),
                       &models, docDir);
  TDXLComponent* c1 = sim.getCompByName("c1");
  ASSERT_NE(c1, nullptr);
  EXPECT_EQ(c1->Executable(), docDir + "mine.so");
  EXPECT_EQ(sim.getCompByName("c2"), nullptr);
  EXPECT_EQ(sim.getCompByName("c3"), nullptr);
  EXPECT_EQ(messages.count("You do not have a version of this component (C:\\x\\other.dll"), 1);
  EXPECT_EQ(messages.count("You do not have a version of this component (" + docDir + "other.so"),
            1);
}

TEST_F(SimdocResolve, UndeclaredLibraryInARegisteredFolderIsTaken) {
  touch(libs + "extra.so");
  MessageCatcher messages;
  TCWSimulation sim;
  EXPECT_EQ(resolved(sim, document(component("c1", "extra", libs + "extra.so", "1"),
                                   module("g.dll", "1", "grow"))),
            libs + "extra.so");
}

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

}  // namespace
}  // namespace vdn
