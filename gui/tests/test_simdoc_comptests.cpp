// Recognising the standard components, tree nodes that hold them, and output databases.
#include "gui/comptests.h"

#include "core/dxlcomp.h"
#include "core/osinterface.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vdn {
namespace {

// While alive, the catcher sends every emitted message into lines. Its destructor clears the sink,
// so each catcher sees only the messages emitted during its own lifetime.
struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// Output is recognised from an output file stem or an "Output" class, but "outputs.dll" is not.
// Manager is recognised by class only when the component is not marked Ostra. Time server is
// recognised from horolan or the "Time Server" class.
TEST(SimdocCompTests, Recognisers) {
  struct Case {
    const char* exe;
    const char* cls;
    bool ostra;
    bool output, textout, manager, clock, sequencer;
  } cases[] = {
      {"C:\\libs\\my_output.dll", "Output", false, true, false, false, false, false},
      {"C:\\libs\\OUTPUT.DLL", "anything", false, true, false, false, false, false},
      {"/usr/lib/verdane/output.so", "", false, true, false, false, false, false},
      {"textout.dll", "", false, false, true, false, false, false},
      {"x.dll", "manager", false, false, false, true, false, false},
      {"x.dll", "manager", true, false, false, false, false, false},
      {"C:\\v\\Manager.DLL", "", true, false, false, false, false, false},
      {"horolan.so", "", false, false, false, false, true, false},
      {"x.dll", "Time Server", false, false, false, false, true, false},
      {"SEQUENCER.dll", "", false, false, false, false, false, true},
      {"outputs.dll", "outputs", false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TDXLComponent comp;
    comp.setExecutable(c.exe);
    comp.setCompClass(c.cls);
    comp.setIsOstra(c.ostra);
    EXPECT_EQ(isOutputComponent(&comp), c.output) << c.exe << " " << c.cls;
    EXPECT_EQ(isTextOutputComponent(&comp), c.textout) << c.exe;
    EXPECT_EQ(isManagerComponent(&comp), c.manager) << c.exe << " " << c.cls;
    EXPECT_EQ(isTimeServerComponent(&comp), c.clock) << c.exe;
    EXPECT_EQ(isSequencerComponent(&comp), c.sequencer) << c.exe;
  }
  // A null component is recognised as nothing.
  EXPECT_FALSE(isOutputComponent(nullptr));
  EXPECT_FALSE(isManagerComponent(nullptr));
  EXPECT_FALSE(componentInitFromContext(nullptr));
}

// Tree node data is a std::any holding a TDXLComponent pointer. The weather test here goes by the
// "Weather" class.
TEST(SimdocCompTests, Nodes) {
  TDXLComponent weather;
  weather.setCompClass("Weather");
  weather.setSystem(true);
  TDXLComponent* comp = &weather;
  EXPECT_TRUE(isComponentNode(std::any(comp)));
  EXPECT_EQ(nodeComponent(std::any(comp)), &weather);
  EXPECT_TRUE(isWeatherNode(std::any(comp)));
  EXPECT_TRUE(nodeIsSystem(std::any(comp)));
  EXPECT_FALSE(isOutputNode(std::any(comp)));
  // Data that is no component proxy, or none at all, is not a component node.
  for (const std::any& data : {std::any(), std::any(42), std::any(std::string("output")),
                               std::any(static_cast<TDXLComponent*>(nullptr))}) {
    EXPECT_FALSE(isComponentNode(data));
    EXPECT_EQ(nodeComponent(data), nullptr);
    EXPECT_FALSE(nodeIsSystem(data));
    EXPECT_FALSE(isManagerNode(data));
    EXPECT_FALSE(nodeInitFromContext(data));
  }
}

// The kind decides what must exist. "MS Access" and "interbase" need an existing file, and a
// folder fails. "paradox" needs a folder, and a file fails. Any other kind is rejected by name.
TEST(SimdocCompTests, OutputDatabaseExists) {
  const std::string dir = makePrivateTempSubfolder("outdb");
  std::ofstream(dir + "out.sqlite") << "x";
  struct Case {
    std::string name;
    const char* kind;
    bool result;
    std::string message;
  } cases[] = {
      {dir + "out.sqlite", "MS Access", true, ""},
      {dir + "out.sqlite", "interbase", true, ""},
      {dir + "missing.sqlite", "MS Access", false, "Output db " + dir + "missing.sqlite not found"},
      {dir, "MS Access", false, "Output db " + dir + " not found"},  // a folder is no database file
      {dir, "paradox", true, ""},
      {dir + "out.sqlite", "Paradox", false, "Output db " + dir + "out.sqlite not found"},
      {dir + "out.sqlite", "sql", false, "Invalid Output Database type: sql"},
  };
  // A fresh catcher for each case checks for exactly one message on failure and none on success.
  for (const Case& c : cases) {
    MessageCatcher messages;
    EXPECT_EQ(outputDBExists(c.name, c.kind), c.result) << c.name << " " << c.kind;
    if (c.result) {
      EXPECT_TRUE(messages.lines.empty());
    } else {
      ASSERT_EQ(messages.lines.size(), 1u);
      EXPECT_EQ(messages.lines[0], c.message);
    }
  }
  // A null component gives an empty database kind and name.
  EXPECT_EQ(outputDBKind(nullptr), "");
  EXPECT_EQ(outputDBName(nullptr), "");
}

}  // namespace
}  // namespace vdn
