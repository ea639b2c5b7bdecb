// The component library proxy against real component libraries and hand-made ones.
#include "core/compparser.h"
#include "core/dotnet.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/dynlib.h"
#include "core/sdmlvalue.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <fstream>

namespace vdn {
namespace {

// Joins the build's simulation test-library folder with a library file name.
std::string simLib(const char* name) { return std::string(VDN_SIM_TEST_LIBS) + "/" + name; }

// Collects every (kind, text) message sent to the global sink, in order, while the catcher exists;
// all() joins the texts one per line for failure output.
struct MessageCatcher {
  std::vector<std::pair<TMessageKind, std::string>> lines;
  MessageCatcher() {
    setMessageSink(
        [this](TMessageKind k, const std::string& text) { lines.emplace_back(k, text); });
  }
  // Clears the sink so that messages sent after this point do not reach the lambda, which captures
  // this.
  ~MessageCatcher() { setMessageSink(nullptr); }
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l.second + "\n";
    return s;
  }
};

// The fixture library's own record of the calls made to it.
std::string takeCalls(const std::string& path) {
  DynLib lib(path);  // the same handle the proxy holds while it is loaded
  // NativeInitTextCallOrder reads this log once and discards it before the call it measures, then
  // expects only the new calls, so reading the log also empties it.
  return lib.function<const char* (*)()>("scriptlibCalls")();
}
// The number of descriptions the fixture library has built so far.
int descriptionsBuilt(const std::string& path) {
  DynLib lib(path);
  return lib.function<int (*)()>("scriptlibDescriptions")();
}

class Proxy : public ::testing::Test {
 protected:
  // Runs before each test so that proxies look for libraries in the build's bin folder.
  void SetUp() override { TDXLComponent::setLibraryFolder(VDN_BIN_DIR); }
  // Each test gets its own catcher, and most of them assert that no message arrived.
  MessageCatcher messages;
};

TEST_F(Proxy, TimeServerDescribesItself) {
  TDXLComponent clock(std::string(VDN_BIN_DIR) + "/Horolan.so", "");
  ASSERT_TRUE(messages.lines.empty()) << messages.all();
  EXPECT_TRUE(clock.isLoaded());
  EXPECT_EQ(clock.CompClass(), "Time Server");
  EXPECT_TRUE(clock.isActive());
  EXPECT_FALSE(clock.getComponentDescription().empty());
  ASSERT_NE(clock.getInitByName("start"), nullptr);
  EXPECT_NE(clock.getInitByName("timestep"), nullptr);
  EXPECT_EQ(clock.getInitByName("day"), nullptr);  // read-only, not an init value
  EXPECT_NE(clock.getPropertyByName("day"), nullptr);
  TCompEvent* update = clock.getEventByName("update_time");
  ASSERT_NE(update, nullptr);
  // The time server's update event is subscribed and carries no data.
  EXPECT_EQ(update->sKind, "subscribed");
  EXPECT_TRUE(update->isEmpty());
  // Freeing the library leaves the description in place but unloads the library.
  clock.FreeDllLibrary();
  EXPECT_FALSE(clock.isLoaded());
}

TEST_F(Proxy, FrameworkTestLibraryDescribesItself) {
  const std::string path = std::string(VDN_FRAMEWORK_TEST_LIBS) + "/testcomp.so";
  TDXLComponent comp(path, "");
  ASSERT_TRUE(messages.lines.empty()) << messages.all();
  EXPECT_NE(comp.getPropertyByName("rate"), nullptr);
  EXPECT_NE(comp.getDriverByName("rain"), nullptr);
  EXPECT_NE(comp.getEventByName("tick"), nullptr);
  // "ticks" is not an init value of this library, so the lookup gives nullptr.
  EXPECT_EQ(comp.getInitByName("ticks"), nullptr);
}

TEST_F(Proxy, RealLibrariesBuildTheirNativeInitText) {
  struct Case {
    std::string library;
    const char* initName;
    const char* value;
    const char* expected;
  } cases[] = {
      {std::string(VDN_BIN_DIR) + "/Horolan.so", "start", "2001/02/03", "<val>2001/02/03</val>"},
      {std::string(VDN_FRAMEWORK_TEST_LIBS) + "/testcomp.so", "site_name", "Wagga & Co",
       "<val>Wagga &amp; Co</val>"},
  };
  // Each library must export createInitScript. The native text starts with "<initsection>\r\n",
  // contains the init element with its value XML-escaped, and ends with "\r\n</initsection>\r\n",
  // whose 2 + 14 + 2 characters make the 18 taken by substr.
  for (const Case& c : cases) {
    // Every library of the system has the init-script exports; one without them is a fault.
    ASSERT_NE(DynLib(c.library).findSymbol("createInitScript"), nullptr)
        << c.library << " has no init-script exports";
    TDXLComponent comp(c.library, "");
    ASSERT_TRUE(messages.lines.empty()) << messages.all();
    comp.setName("x");
    comp.setInitByName(c.initName, std::string(c.value));
    const std::string text = comp.getNativeInitSection(0);
    EXPECT_EQ(text.rfind("<initsection>\r\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("<init name=\"") + c.initName + "\""), std::string::npos)
        << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 18), "\r\n</initsection>\r\n");
    // A second text of the same instance gives the same, the first script having been released.
    EXPECT_EQ(comp.getNativeInitSection(0), text);
  }
}

TEST_F(Proxy, ManyProxiesOfOneLibraryLoadItOnce) {
  const std::string path = simLib("scriptlib.so");
  DynLib keep(path);  // holds the library's counters across the proxies
  // The description count is read before the proxies are made. After three proxies of one library
  // only one more has been built: b shares a's description without loading the library itself, and
  // c records a as its parent.
  const int before = descriptionsBuilt(path);
  TDXLSimulation sim;
  TDXLComponent* a = sim.createComponent(path, nullptr, "", "");
  TDXLComponent* b = sim.createComponent(path, nullptr, "", "");
  TDXLComponent* c = sim.createComponent(path, a, "", "");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(descriptionsBuilt(path), before + 1);
  EXPECT_TRUE(a->isLoaded());
  EXPECT_FALSE(b->isLoaded());
  EXPECT_EQ(b->getPropertyCount(), a->getPropertyCount());
  EXPECT_EQ(c->parent(), a);
  EXPECT_EQ(b->CompClass(), "scripted");
  EXPECT_TRUE(messages.lines.empty()) << messages.all();
}

TEST_F(Proxy, NativeInitTextCallOrder) {
  const std::string path = simLib("scriptlib.so");
  TDXLComponent comp(path, "");
  ASSERT_TRUE(messages.lines.empty()) << messages.all();
  // Discards the calls made while describing the component, so the log holds only the calls made
  // for the native text.
  takeCalls(path);
  comp.setName("crop");
  comp.setInitByName("rate", std::string("7.5"));
  const std::string text = comp.getNativeInitSection(0);
  // The init script is created, each init value is passed (rate, site, subscribed_events), its
  // length is asked before its text, and the script is deleted last.
  EXPECT_EQ(takeCalls(path),
            "create script*;value rate;value site;value subscribed_events;length;text;delete;");
  // This library's native text is not an init section: it starts with "native:rate=" and a type
  // text, prints the value with six decimals and ends with CRLF.
  EXPECT_EQ(text.rfind("native:rate=<type name=\"rate\"", 0), 0u) << text;
  EXPECT_NE(text.find("kind=\"double\" unit=\"kg/ha\""), std::string::npos) << text;
  EXPECT_NE(text.find("(7.500000)"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // No context parser was given, so the values do not come from a context.
  EXPECT_FALSE(comp.initFromContext());

  // The native text is what the engine's document carries.
  const std::string sdml = comp.writeToSDML("", -1, 0, true, true);
  // The engine document carries the native text inside a CDATA initdata element.
  EXPECT_NE(sdml.find("<initdata><![CDATA[native:rate="), std::string::npos) << sdml;
  // Without the native format the init section is built from the init values.
  const std::string plain = comp.getInitSection(-1, false, false);
  EXPECT_EQ(
      plain.rfind(
          "<initsection><init name=\"rate\" kind=\"double\" unit=\"kg/ha\"><val>7.5</val></init>",
          0),
      0u)
      << plain;
  EXPECT_EQ(plain.find("subscribed_events"), std::string::npos);
}

TEST_F(Proxy, DescriptionFailuresCarryTheSystemsTexts) {
  struct Case {
    std::string library;
    std::string expected;
  } cases[] = {
      {simLib("nodescr.so"),
       "Unable to link to function getDescriptionLength() in DLL " + simLib("nodescr.so")},
      {simLib("badlen.so"),
       "Invalid text length -5 from getDescriptionLength() in DLL " + simLib("badlen.so")},
      {simLib("missing.so"), "Unable to load DLL " + simLib("missing.so")},
  };
  for (const Case& c : cases) {
    // Each failing library must give exactly one message with the system's text, and it leaves the
    // proxy without properties or a description.
    messages.lines.clear();
    TDXLComponent comp(c.library, "");
    ASSERT_EQ(messages.lines.size(), 1u) << c.library;
    EXPECT_EQ(messages.lines[0].second, c.expected);
    EXPECT_EQ(comp.getPropertyCount(), 0);
    EXPECT_TRUE(comp.getComponentDescription().empty());
  }
  TDXLComponent freed(nullptr, "");
  // Asked directly, describing a library without the description exports throws DXLCompError
  // instead of sending a message, and the proxy stays unloaded.
  EXPECT_THROW(freed.getComponentDescription(simLib("nodescr.so")), DXLCompError);
  EXPECT_FALSE(freed.isLoaded());
}

TEST_F(Proxy, MissingContextFileStopsTheDescription) {
  const std::string ctx = std::string(VDN_TEST_DATA) + "/sim/absent.xml";
  // The second argument is a context file. Because that path does not exist, describing any
  // library throws with the path in the message.
  TDXLComponent comp(nullptr, ctx);
  EXPECT_TRUE(comp.usesXMLContextFile());
  try {
    comp.getComponentDescription(simLib("scriptlib.so"));
    FAIL() << "no error";
  } catch (const DXLCompError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to find context file: " + ctx);
  }
}

// A proxy described by the fixture library, with a name.
std::unique_ptr<TDXLComponent> scripted() {
  // Builds a proxy described by the fixture library and named "crop", as the warning texts below
  // expect.
  auto comp = std::make_unique<TDXLComponent>(simLib("scriptlib.so"), "");
  comp->setName("crop");
  return comp;
}

TEST_F(Proxy, InitElementsAreApplied) {
  auto comp = scripted();
  // Sets rate, subscribes tick with include true and order 4, lists sow as published and gives the
  // rain driver three connections.
  comp->initFromInitSection(
      "<initsection>"
      "<init name=\"rate\" kind=\"double\"><val>3.25</val></init>"
      "<init name=\"subscribed_events\" array=\"T\"><element><field name=\"name\" "
      "kind=\"string\"><val>TICK</val></field>"
      "<field name=\"include\" kind=\"boolean\"><val>true</val></field><field name=\"order\" "
      "kind=\"integer4\"><val>4</val>"
      "</field></element></init>"
      "<init name=\"published_events\" array=\"T\"><element><field name=\"name\" "
      "kind=\"string\"><val>sow</val></field>"
      "</element></init>"
      "<init name=\"driver_connections\" array=\"T\"><element><field name=\"name\" "
      "kind=\"string\"><val>rain</val></field>"
      "<field name=\"connects\" kind=\"string\" "
      "array=\"T\"><val>a</val><val>b</val><val>c</val></field></element></init>"
      "</initsection>");
  EXPECT_DOUBLE_EQ(comp->getInitByName("rate")->asDouble(), 3.25);
  TCompEvent* tick = comp->getEventByName("tick");
  EXPECT_EQ(tick->sKind, "subscribed");
  EXPECT_TRUE(tick->bIncSequence);
  // The element's order field becomes the event's order, and include true sets bIncSequence.
  EXPECT_EQ(tick->order, 4u);
  // The published_events list still marks sow as published, even though that init also produces
  // the first warning.
  EXPECT_EQ(comp->getEventByName("sow")->sKind, "published");
  // Three connections for a driver that takes two are cut to two.
  EXPECT_EQ(comp->getDriverByName("rain")->iConnCount, 2);
  // published_events and driver_connections are not properties of this component.
  ASSERT_EQ(messages.lines.size(), 2u) << messages.all();
  EXPECT_EQ(messages.lines[0].second,
            "The property \"published_events\" found in xml description could not be initialised "
            "because it has "
            "not been defined for the component crop");

  // The subscribed events are written back from the events.
  const std::string section = comp->getInitSection(-1, false, true);
  EXPECT_NE(section.find(
                "<val>tick</val></field><field name=\"include\" kind=\"boolean\"><val>true</val>"),
            std::string::npos)
      << section;
  // "sow" is published now and leaves the subscribed events.
  EXPECT_EQ(section.find("<val>sow</val>"), std::string::npos);
}

TEST_F(Proxy, AFailedAssignmentWarns) {
  auto comp = scripted();
  comp->initFromInitSection(
      "<initsection><init name=\"rate\" kind=\"double\" "
      "array=\"T\"><val>1</val></init></initsection>");
  // Giving rate as an array fails the assignment with a single Warning, which names the component
  // upper-cased as "CROP".
  ASSERT_EQ(messages.lines.size(), 1u);
  EXPECT_EQ(messages.lines[0].first, TMessageKind::Warning);
  EXPECT_EQ(messages.lines[0].second,
            "The property \"rate\" in the CROP component can not be assigned correctly from the "
            "simulation file.");
}

TEST_F(Proxy, SequencedEventsOfAContextInitialisedElement) {
  auto comp = scripted();
  // The parser's sequenced_events: tick's include "true" sets the flag and order 5, while sow's
  // "True" leaves its flag unset.
  TCompParser parser(
      "<component name=\"crop\" active=\"T\" class=\"scripted\"><executable name=\"scriptlib.dll\" "
      "version=\"2\"/>"
      "<initdata><native/></initdata>"
      "<init name=\"sequenced_events\" array=\"T\">"
      "<element><field name=\"name\"><val>tick</val></field><field "
      "name=\"order\"><val>5</val></field>"
      "<field name=\"include\"><val>true</val></field></element>"
      "<element><field name=\"name\"><val>sow</val></field><field "
      "name=\"order\"><val>6</val></field>"
      "<field name=\"include\"><val>True</val></field></element></init></component>");
  comp->initComponent(&parser);
  EXPECT_TRUE(comp->initFromContext());
  // The init text kept is the initdata element taken from the parser.
  EXPECT_EQ(comp->InitText(), "<initdata><native/></initdata>");
  EXPECT_TRUE(comp->getEventByName("tick")->bIncSequence);
  EXPECT_EQ(comp->getEventByName("tick")->order, 5u);
  EXPECT_FALSE(comp->getEventByName("sow")->bIncSequence);
}

TEST_F(Proxy, InitDataEditorThroughTheLibrary) {
  const std::string path = simLib("scriptlib.so");
  auto comp = scripted();
  DynLib lib(path);
  auto setChanges = lib.function<void (*)(int)>("scriptlibSetEditChanges");
  auto input = lib.function<const char* (*)()>("scriptlibEditorInput");

  // The fixture's editor reports no change, so Initialise returns false and rate keeps its
  // described value 2.5. The editor is handed an init section without subscribed_events.
  setChanges(0);
  EXPECT_FALSE(comp->Initialise(nullptr));
  EXPECT_DOUBLE_EQ(comp->getInitByName("rate")->asDouble(), 2.5);
  const std::string section = input();
  EXPECT_EQ(section.rfind("<initsection><init name=\"rate\"", 0), 0u) << section;
  EXPECT_EQ(section.find("subscribed_events"), std::string::npos);

  setChanges(1);
  // With changes on, the editor's section is applied: Initialise returns true and rate becomes 42.
  EXPECT_TRUE(comp->Initialise(nullptr));
  EXPECT_DOUBLE_EQ(comp->getInitByName("rate")->asDouble(), 42);
  EXPECT_TRUE(messages.lines.empty()) << messages.all();

  // The time server has no editor.
  TDXLComponent clock(std::string(VDN_BIN_DIR) + "/Horolan.so", "");
  EXPECT_FALSE(clock.Initialise(nullptr));
  ASSERT_EQ(messages.lines.size(), 1u);
  // The time server lacks the editor export, so one message names editComponentSDML.
  EXPECT_NE(messages.lines[0].second.find("editComponentSDML"), std::string::npos);
}

TEST_F(Proxy, LookupsByIndexAndName) {
  auto comp = scripted();
  // Indices start at 1, and both 0 and any index past the end give nullptr. yield is a property
  // but not an init value, so it is skipped in the init numbering.
  EXPECT_EQ(comp->getInit(1)->name(), "rate");
  EXPECT_EQ(comp->getInit(2)->name(), "site");
  EXPECT_EQ(comp->getInit(3)->name(), "subscribed_events");  // "yield" is skipped
  EXPECT_EQ(comp->getInit(4), nullptr);
  EXPECT_EQ(comp->getInit(0), nullptr);
  EXPECT_EQ(comp->getProperty(3)->name(), "yield");
  EXPECT_EQ(comp->getInitByName("yield"), nullptr);
  // Name lookup is case-sensitive.
  EXPECT_EQ(comp->getInitByName("Rate"), nullptr);
  EXPECT_EQ(comp->getInitStringByName("site"), "north");
  // Missing names read as "" and 0, and setting an absent init does not throw.
  EXPECT_EQ(comp->getInitStringByName("absent"), "");
  EXPECT_EQ(comp->getInitIntByName("absent"), 0);
  comp->setInitByName("absent", 3);
  EXPECT_EQ(comp->getEvent(3)->name(), "harvested");
  EXPECT_EQ(comp->getDriver(1)->name(), "rain");
  EXPECT_EQ(comp->getDriver(2), nullptr);
}

TEST_F(Proxy, CopyKeepsParentAndLeavesTheLibrary) {
  auto blue = scripted();
  blue->setInitByName("rate", std::string("9"));
  blue->setIconLoc("icon.png::1");
  TDXLComponent parent;
  TDXLComponent copy(&parent, "");
  // copyFrom takes the name, icon, events and the key, and copies the init values into separate
  // objects. It keeps the copy's own parent and leaves the copy unloaded.
  copy.copyFrom(*blue);
  EXPECT_EQ(copy.parent(), &parent);
  EXPECT_EQ(copy.Name(), "crop");
  EXPECT_EQ(copy.IconLoc(), "icon.png::1");
  EXPECT_DOUBLE_EQ(copy.getInitByName("rate")->asDouble(), 9);
  EXPECT_NE(copy.getInitByName("rate"), blue->getInitByName("rate"));
  EXPECT_EQ(copy.getEventCount(), blue->getEventCount());
  EXPECT_FALSE(copy.isLoaded());
  EXPECT_EQ(copy.Key(), blue->Key());
}

TEST_F(Proxy, KeyAndRegistryView) {
  TDXLComponent comp(nullptr, "/Ctx/Wheat.XML");
  comp.setExecutable("/Lib/Wheat.so");
  // The key joins the executable and context paths, both lower-cased, with ':'.
  EXPECT_EQ(comp.Key(), "/lib/wheat.so:/ctx/wheat.xml");
  EXPECT_TRUE(comp.usesXMLContextFile());

  TDXLDescriber describer;
  // The describer gives a model whose events are numbered from 1. On a library without the
  // description exports it throws rather than sending a message.
  auto model = describer.describe(simLib("scriptlib.so"), "");
  EXPECT_EQ(model->CompClass(), "scripted");
  ASSERT_EQ(model->eventCount(), 3);
  EXPECT_EQ(model->getEvent(1).name, "tick");
  model->setEventSequencing(1, true, 3);
  EXPECT_TRUE(model->getEvent(1).bIncSequence);
  EXPECT_THROW(describer.describe(simLib("nodescr.so"), ""), DXLCompError);
}

TEST(ProxyMessages, ConsoleLinesAreOneLine) {
  // Each CRLF run becomes one space. The first "\r\n\r\n" becomes a single space, as does the
  // later "\r\n".
  EXPECT_EQ(messageLine("Failed to add.\r\n\r\nFile doesn't exist:\r\n/x"),
            "Failed to add. File doesn't exist: /x");
  testing::internal::CaptureStdout();
  // No sink is set in this test, so showMessage prints the one-line form to stdout with a newline.
  showMessage("a\r\nb");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a b\n");
}

// A PE image with or without a CLR header and with a number of exported functions.
std::string writePE(const std::string& name, bool clr, std::uint32_t exportedFunctions) {
  // Builds a 0x400-byte PE image. e_lfanew at 0x3c points to the "PE" signature at 0x40, the file
  // header's section count sits at 0x46, and the optional header starts at 0x58 with the PE32
  // magic 0x10b.
  std::vector<unsigned char> img(0x400, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&img[at], &v, 4); };
  auto put16 = [&](std::size_t at, std::uint16_t v) { std::memcpy(&img[at], &v, 2); };
  img[0] = 'M';
  img[1] = 'Z';
  put32(0x3c, 0x40);
  std::memcpy(&img[0x40], "PE\0\0", 4);
  put16(0x46, 1);     // one section
  put16(0x54, 0xE0);  // optional header size
  std::size_t opt = 0x58;
  put16(opt, 0x10b);
  // NumberOfRvaAndSizes is 16. The directory table starts at opt + 96 with 8 bytes per entry:
  // entry 0 is the export table and entry 14 the CLR runtime header.
  put32(opt + 92, 16);  // data directories
  std::size_t dirs = opt + 96;
  put32(dirs, 0x1000);  // export table
  put32(dirs + 4, 40);
  if (clr) {
    put32(dirs + 14 * 8, 0x1100);
    put32(dirs + 14 * 8 + 4, 72);
  }
  // The section header follows the optional header at 0x58 + 0xE0. It maps RVA 0x1000 to file
  // offset 0x200, so the export directory's NumberOfFunctions field lies at 0x200 + 20.
  std::size_t sect = opt + 0xE0;
  put32(sect + 8, 0x1000);
  put32(sect + 12, 0x1000);
  put32(sect + 16, 0x200);
  put32(sect + 20, 0x200);
  put32(0x200 + 20, exportedFunctions);
  std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<char*>(img.data()), static_cast<std::streamsize>(img.size()));
  return path;
}

TEST(DotNet, AssembliesAreRecognisedAndRefused) {
  struct Case {
    bool clr;
    std::uint32_t exports;
    bool assembly;
  } cases[] = {{true, 0, true}, {true, 3, false}, {false, 0, false}};
  for (const Case& c : cases) {
    std::string path = writePE("pe_case.dll", c.clr, c.exports);
    EXPECT_EQ(isDotNetAssembly(path), c.assembly) << c.clr << " " << c.exports;
    ::unlink(path.c_str());
  }
  EXPECT_FALSE(isDotNetAssembly(simLib("scriptlib.so")));
  EXPECT_FALSE(isDotNetAssembly(simLib("absent.dll")));
  // The runtime calls return false. createDotNetObject throws DotNetError instead when its last
  // argument is true.
  EXPECT_FALSE(startDotNetRuntime());
  EXPECT_FALSE(createDotNetObject("a.dll", "A.B", "d", false));
  EXPECT_THROW(createDotNetObject("a.dll", "A.B", "d", true), DotNetError);
  EXPECT_FALSE(unloadDotNetDomain("not cached"));

  // A .NET component library gives no handle and says why.
  std::string assembly = writePE("netcomp.dll", true, 0);
  MessageCatcher messages;
  // A library recognised as an assembly is not loaded, and the proxy reports dotNetUnavailableText
  // for it.
  TDXLComponent comp(assembly, "");
  ASSERT_FALSE(messages.lines.empty());
  EXPECT_EQ(messages.lines[0].second,
            dotNetUnavailableText("the .NET component library " + assembly));
  EXPECT_FALSE(comp.isLoaded());
  ::unlink(assembly.c_str());
}

}  // namespace
}  // namespace vdn
