/*
 * Tests the library file format end to end: reading plain, gzip, zlib and raw-deflate files into
 * an object tree, which child codes each holder keeps, drops or refuses, node attribute parsing,
 * byte-exact saving under a fixed clock, text encodings, and error reporting for damaged,
 * oversized or too deeply nested input. Local zlib helpers build compressed inputs and unpack
 * saved files, and summary flattens a tree into one string so whole trees compare at once. A
 * global environment from toy_objects is installed before any test runs, and the LibrarySave
 * fixture pins the library clock for its tests. Error tests load into a prefilled library to show
 * that a failed read leaves the existing tree as it was.
 */
#include <gtest/gtest.h>

#include "farmsystem/gfolder.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/treepsr.h"
#include "toy_objects.h"

#include <zlib.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace vdn {
namespace {

using test::ScratchDir;
using test::ToyFarm;
using test::ToyPaddock;
using test::ToyPasture;
using test::ToyRule;

// Installed during static initialisation; the pointer exists only so the call runs. gtest takes
// ownership of the environment and sets it up before the first test.
[[maybe_unused]] ::testing::Environment* const toyEnv =
    ::testing::AddGlobalTestEnvironment(new test::ToyFactoryEnvironment);

const std::string DATA = VDN_TEST_DATA;

// istreambuf_iterator in binary mode keeps every byte, NULs and CRs included.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes unchanged; the file is flushed and closed when out leaves scope.
void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The bytes deflated by zlib in the given wrapping (31 gzip, 15 zlib, -15 raw).
std::string deflateBytes(const std::string& in, int windowBits) {
  z_stream zs{};
  // Compression level 6 and memory level 8; only the window bits vary, and they choose the
  // wrapper.
  deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  // A single deflate call with Z_FINISH needs all the output room up front. deflateBound plus
  // slack provides it, and total_out then trims the string.
  std::string out(deflateBound(&zs, static_cast<uLong>(in.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

std::string gunzip(const std::string& in) {
  z_stream zs{};
  // 31 is 15 window bits plus 16, which accepts only a gzip wrapper. One inflate call must finish,
  // so the buffer is twenty times the input plus 4096, enough for the small saved files here.
  inflateInit2(&zs, 31);
  std::string out(in.size() * 20 + 4096, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

// Codes and names of a tree, "*" after an Empty object: "8:lib[107:p*[7:a]]".
std::string summary(const TSownfieldObject& o) {
  // Children go in brackets separated by commas, recursively; a library holding one Empty paddock
  // folder reads "8:L[107:Pads*]".
  std::string s = std::to_string(o.ItemCode()) + ":" + o.Name() + (o.Empty ? "*" : "");
  if (o.childCount() > 0) {
    s += "[";
    for (int i = 0; i < o.childCount(); ++i) s += (i ? "," : "") + summary(*o.getChildComponent(i));
    s += "]";
  }
  return s;
}

// The tree expected from plain_library.sffl and from each compressed copy of it.
const char* const PLAIN_TREE =
    "8:Test library[108:Everything[7:North,107:Paddocks*[7:South & east]],105:Grasses,"
    "123:Rules[14:Replace*]]";

TEST(LibraryFile, PlainFixtureLoads) {
  TGLibrary lib;
  lib.loadFromFile(DATA + "/plain_library.sffl");
  EXPECT_EQ(summary(lib), PLAIN_TREE);
  EXPECT_EQ(lib.ID(), "{LIB}");
  EXPECT_EQ(lib.Descr(), "Hand-made & small");
  EXPECT_EQ(lib.ChangedTime(), 45245.5);

  TSownfieldObject* every = lib.getChildComponent(0);
  auto* north = dynamic_cast<ToyPaddock*>(every->getChildComponent(0));
  ASSERT_NE(north, nullptr);
  EXPECT_EQ(north->Parent(), every);
  EXPECT_EQ(north->ParsedVersion(), 0.27);            // written "0,27"
  EXPECT_EQ(north->field("area")->asDouble(), 12.5);  // written "12,5"
  EXPECT_EQ(north->field("count")->asInteger(), 3);
  // The date field is compared as the packed value that packDate produces.
  EXPECT_EQ(TSownfieldObject::getDateValue(north->field("sown")), packDate(5, 3, 0));
  EXPECT_TRUE(north->field("irrigated")->asBoolean());
  ASSERT_EQ(north->field("notes")->memberCount(), 2);
  // Array members are numbered from 1, so member 2 of 2 is the last; "R&D;" stays as literal text.
  EXPECT_EQ(north->field("notes")->getMember(2)->asString(), "R&D;");

  TSownfieldObject* paddocks = every->getChildComponent(1);
  EXPECT_EQ(paddocks->ParsedVersion(), 0.0);  // no ver
  EXPECT_TRUE(paddocks->isOlderVersion(0.001));
  TSownfieldObject* south = paddocks->getChildComponent(0);
  EXPECT_EQ(south->field("area")->asDouble(), 0.25);
  EXPECT_FALSE(south->Empty);  // no empty attribute

  TSownfieldObject* grasses = lib.getChildComponent(1);
  EXPECT_EQ(grasses->ItemType(), 5);
  EXPECT_TRUE(grasses->isFolder());
  auto* replace = dynamic_cast<ToyRule*>(lib.getChildComponent(2)->getChildComponent(0));
  ASSERT_NE(replace, nullptr);
  EXPECT_EQ(replace->EntClass(), entEwe);
  EXPECT_EQ(replace->ParsedVersion(), 0.01);
}

// Each wrapper of the same bytes must read as the same tree and values, so the reader tells the
// wrapper apart by the bytes, since every file has the same extension.
TEST(LibraryFile, SameTreeFromEachCompression) {
  const std::string plain = readBytes(DATA + "/plain_library.sffl");
  ScratchDir dir;
  struct Case {
    const char* name;
    int windowBits;
  };
  const Case cases[] = {{"gzip", 31}, {"zlib", 15}, {"raw", -15}};
  for (const auto& c : cases) {
    std::string path = dir.file(std::string(c.name) + ".sffl");
    writeBytes(path, deflateBytes(plain, c.windowBits));
    TGLibrary lib;
    lib.loadFromFile(path);
    EXPECT_EQ(summary(lib), PLAIN_TREE) << c.name;
    EXPECT_EQ(lib.getChildComponent(0)->getChildComponent(0)->field("area")->asDouble(), 12.5);
  }
  // Two gzip members make one file.
  std::string path = dir.file("two.sffl");
  // Splitting at half the bytes can fall inside a tag, so the output of both members must be
  // joined before parsing.
  std::size_t half = plain.size() / 2;
  writeBytes(path, deflateBytes(plain.substr(0, half), 31) + deflateBytes(plain.substr(half), 31));
  TGLibrary lib;
  lib.loadFromFile(path);
  EXPECT_EQ(summary(lib), PLAIN_TREE);
}

// A rule node inside a plain folder throws, yet the objects read before it stay in the tree,
// unlike the format errors tested below.
TEST(LibraryFile, RefusedCodeStopsTheLoadAndKeepsWhatWasRead) {
  TGLibrary lib;
  try {
    lib.loadFromFile(DATA + "/rule_node.sffl");
    FAIL() << "no error";
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Management rule in TGFolder.createNewObj()");
  }
  EXPECT_EQ(summary(lib), "8:[123:Rules[14:First]]");
}

// Codes -5 and 42 directly under the library throw, 42 under a paddock folder is dropped silently,
// and 26 under folder 108 throws with the folder's class named. Whether an unknown code is an
// error depends on the holder.
TEST(LibraryFile, CodesOutsideTheTable) {
  struct Case {
    std::string xml;
    const char* error;  // "" when the node is dropped
  };
  const Case cases[] = {
      {"<node type=\"8\"><node text=\"n\" type=\"-5\"/></node>",
       "Cannot create item: code -5 in createNewObj()"},
      {"<node type=\"8\"><node text=\"n\" type=\"42\"/></node>",
       "Cannot create item: code 42 in createNewObj()"},
      {"<node type=\"8\"><node type=\"107\"><node text=\"n\" type=\"42\"/></node></node>", ""},
      {"<node type=\"8\"><node type=\"108\"><node text=\"n\" type=\"26\"/></node></node>",
       "Cannot create item: Enterprise in TGFolder.createNewObj()"},
  };
  for (const auto& c : cases) {
    TGLibrary lib;
    // An empty error text selects the branch that expects the node to be dropped.
    if (*c.error) {
      try {
        lib.loadFromXML(c.xml);
        ADD_FAILURE() << c.xml;
      } catch (const FarmSystemError& e) {
        EXPECT_STREQ(e.what(), c.error);
      }
    } else {
      lib.loadFromXML(c.xml);
      EXPECT_EQ(summary(lib), "8:[107:]");
    }
  }
}

// For empty, "false", "F", an absent attribute or empty text give false, and any other text, "0"
// included, gives true. ver accepts a comma or a dot as the decimal mark, and empty or non-numeric
// text gives 0.
TEST(LibraryFile, NodeAttributes) {
  struct Case {
    const char* attrs;
    bool empty;
    double version;
  };
  const Case cases[] = {
      {"empty=\"false\"", false, 0.0},
      {"empty=\"F\"", false, 0.0},
      {"empty=\"False\" ver=\"0.27\"", false, 0.27},
      {"", false, 0.0},
      {"empty=\"\" ver=\"\"", false, 0.0},
      {"empty=\"True\" ver=\"3,21\"", true, 3.21},
      {"empty=\"yes\"", true, 0.0},
      {"empty=\"0\" ver=\"abc\"", true, 0.0},
  };
  for (const auto& c : cases) {
    // A fresh holder per case, so children from earlier cases cannot pile up.
    ToyFarm holder;
    holder.loadFromXML(std::string("<node text=\"f\" type=\"13\"><node text=\"p\" type=\"7\" ") +
                       c.attrs + "/></node>");
    ASSERT_EQ(holder.childCount(), 1) << c.attrs;
    EXPECT_EQ(holder.getChildComponent(0)->Empty, c.empty) << c.attrs;
    EXPECT_EQ(holder.getChildComponent(0)->ParsedVersion(), c.version) << c.attrs;
    EXPECT_EQ(holder.getChildComponent(0)->Name(), "p");
  }
}

TEST(LibraryFile, WhatEachHolderKeeps) {
  struct Case {
    std::string xml;
    const char* tree;
  };
  const Case cases[] = {
      // A folder of one kind under the library; the same node under a farm is dropped.
      {"<node type=\"8\"><node text=\"g\" type=\"105\"/></node>", "8:[105:g]"},
      {"<node type=\"13\"><node text=\"g\" type=\"105\"><node text=\"x\" type=\"7\"/></node>"
       "<node text=\"p\" type=\"7\"/></node>",
       "13:[7:p]"},
      // The library folder keeps a farm system and a paddock folder.
      {"<node type=\"8\"><node text=\"all\" type=\"108\"><node text=\"f\" type=\"13\"/>"
       "<node text=\"ps\" type=\"107\"/></node></node>",
       "8:[108:all[13:f,107:ps]]"},
      // A paddock folder drops a pasture with its subtree.
      {"<node type=\"8\"><node text=\"ps\" type=\"107\"><node text=\"x\" type=\"11\">"
       "<node text=\"y\" type=\"7\"/></node><node text=\"p\" type=\"7\"/></node></node>",
       "8:[107:ps[7:p]]"},
      // The rule folder keeps a rule and drops livestock (2) and a plain folder.
      {"<node type=\"8\"><node text=\"r\" type=\"123\"><node text=\"x\" type=\"2\"/>"
       "<node text=\"q\" type=\"14\"/><node text=\"f\" type=\"10\"/></node></node>",
       "8:[123:r[14:q]]"},
      // A name from the init wins over the text attribute.
      {"<node type=\"8\"><node text=\"t\" type=\"7\"><init name=\"name\" kind=\"string\">"
       "<val>from init</val></init></node></node>",
       "8:[7:from init]"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TSownfieldObject> root;
    // rfind at position 0 is a prefix test: roots starting with a code-13 node load into a
    // ToyFarm, and the rest load into a library.
    if (c.xml.rfind("<node type=\"13\"", 0) == 0) {
      root = std::make_unique<ToyFarm>();
    } else {
      root = std::make_unique<TGLibrary>();
    }
    root->loadFromXML(c.xml);
    EXPECT_EQ(summary(*root), c.tree) << c.xml;
  }
}

// The library saved by the tests below: a root and one Empty paddock folder with fixed IDs.
std::unique_ptr<TGLibrary> smallLibrary() {
  auto lib = std::make_unique<TGLibrary>();
  lib->setName("L");
  lib->setID("{ID}");
  TSownfieldObject* pads = lib->createChildObj(ikPaddock, true, "Pads", true);
  // Fixed IDs keep the saved bytes identical from run to run.
  pads->setID("{P}");
  return lib;
}

// Pins the library clock so saved change times and bytes repeat exactly. TearDown clears the clock
// with an empty function so later tests do not see the fixed time; ScratchDir gives each test its
// own folder.
class LibrarySave : public ::testing::Test {
 protected:
  // 15 Nov 2023 12:00 local time.
  void SetUp() override {
    setLibraryClock([] { return std::int64_t(1700049600); });
  }
  void TearDown() override { setLibraryClock({}); }
  ScratchDir dir;
};

TEST_F(LibrarySave, SavedLibraryBytes) {
  auto lib = smallLibrary();
  const std::string path = dir.file("farm.sffl");
  lib->saveToFile(path);
  // Saving a library stamps ChangedTime from the pinned clock, and the same value appears in its
  // changed init below.
  EXPECT_EQ(lib->ChangedTime(), 45245.5);
  const std::string bytes = readBytes(path);
  // The explicit length 20 keeps the embedded NUL bytes, including the one after the file name,
  // inside the string.
  const std::string header(
      "\x1f\x8b\x08\x08\xc0\xb2\x54\x65\x04\x00"
      "farm.sffl\0",
      20);
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // The saved text has an ISO-8859-1 declaration and CRLF line ends, with one init per line in the
  // order id, name, descr, changed. Only the root gets the save time; the child keeps 0.
  EXPECT_EQ(gunzip(bytes),
            "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"
            "<library type=\"library\">\r\n"
            "<node text=\"L\" type=\"8\" empty=\"False\" ver=\"0\">\r\n"
            "<init name=\"id\" kind=\"string\"><val>{ID}</val></init>\r\n"
            "<init name=\"name\" kind=\"string\"><val>L</val></init>\r\n"
            "<init name=\"descr\" kind=\"string\"><val></val></init>\r\n"
            "<init name=\"changed\" kind=\"double\"><val>45245.5</val></init>\r\n"
            "<node text=\"Pads\" type=\"107\" empty=\"True\" ver=\"0\">\r\n"
            "<init name=\"id\" kind=\"string\"><val>{P}</val></init>\r\n"
            "<init name=\"name\" kind=\"string\"><val>Pads</val></init>\r\n"
            "<init name=\"descr\" kind=\"string\"><val></val></init>\r\n"
            "<init name=\"changed\" kind=\"double\"><val>0</val></init>\r\n"
            "</node>\r\n"
            "</node>\r\n"
            "</library>\r\n");
  TGLibrary back;
  back.loadFromFile(path);
  EXPECT_EQ(summary(back), "8:L[107:Pads*]");
  EXPECT_EQ(back.descriptionBrief(), "Last saved: 15 Nov 2023 12:00");

  // Another root object: no object type, so the library tag has no attribute; no save time set.
  ToyPaddock pad;
  pad.setName("Solo");
  const std::string padPath = dir.file("solo.sffl");
  pad.saveToFile(padPath);
  // A non-library root is saved without a save time, so ChangedTime stays 0.0.
  EXPECT_EQ(pad.ChangedTime(), 0.0);
  const std::string padText = gunzip(readBytes(padPath));
  EXPECT_EQ(padText.rfind("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<library>\r\n"
                          "<node text=\"Solo\" type=\"7\" empty=\"False\" ver=\"0.27\">\r\n",
                          0),
            0u)
      << padText;
}

// Names read from the 8-bit fixture come back as UTF-8. On saving, the character outside the code
// page is written as a numeric reference, and the accented letter as its single 8-bit byte.
TEST_F(LibrarySave, CodePageNamesReadAndWrittenBack) {
  TGLibrary lib;
  lib.loadFromFile(DATA + "/euro_names.sffl");
  ASSERT_EQ(lib.childCount(), 1);
  EXPECT_EQ(lib.getChildComponent(0)->Name(), "\xE2\x82\xACuro caf\xC3\xA9");
  const std::string path = dir.file("euro.sffl");
  lib.saveToFile(path);
  const std::string text = gunzip(readBytes(path));
  EXPECT_NE(text.find("<node text=\"&#8364;uro caf\xE9\" type=\"107\""), std::string::npos) << text;

  // Outside the code page: a character reference, read back as the character.
  TGLibrary omega;
  omega.setName("\xCE\xA9 & <R&D;>");
  omega.saveToFile(path);
  const std::string saved = gunzip(readBytes(path));
  // Markup characters become entities and the character outside the code page becomes a numeric
  // reference. After reading back, the name matches the UTF-8 original exactly.
  EXPECT_NE(saved.find("text=\"&#937; &amp; &lt;R&amp;D;&gt;\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\xCE"), std::string::npos);  // no UTF-8 bytes in the file
  TGLibrary back;
  back.loadFromFile(path);
  EXPECT_EQ(back.Name(), "\xCE\xA9 & <R&D;>");
}

// Every case must give the same UTF-8 name: 8-bit text with or without a declaration, UTF-8, an
// 8-bit byte in a file declared UTF-8, a UTF-8 byte-order mark that outweighs an iso-8859-1
// declaration, and UTF-16LE with its mark.
TEST_F(LibrarySave, TextEncodingsOfPlainFiles) {
  const std::string decl8 = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>";
  const std::string declU = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string body8 =
      "<library><node type=\"8\"><node text=\"caf\xE9\" type=\"107\"/></node></library>";
  const std::string bodyU =
      "<library><node type=\"8\"><node text=\"caf\xC3\xA9\" type=\"107\"/></node></library>";
  // FF FE is the UTF-16LE byte-order mark.
  std::string utf16 = "\xFF\xFE";
  for (char ch : declU + bodyU) {
    // Only ASCII and the two bytes of the e acute occur: rebuild as UTF-16LE by hand.
    utf16 += ch;
    utf16 += '\0';
  }
  // Replace the UTF-8 pair C3 A9 (now "C3 00 A9 00") by the UTF-16 unit E9 00.
  std::size_t at = utf16.find(std::string("\xC3\0\xA9\0", 4));
  ASSERT_NE(at, std::string::npos);
  utf16.replace(at, 4, std::string("\xE9\0", 2));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"8-bit with declaration", decl8 + body8},
      {"8-bit folder file", body8},
      {"UTF-8 declared", declU + bodyU},
      {"UTF-8 declared but 8-bit", declU + body8},
      {"UTF-8 mark", "\xEF\xBB\xBF" + decl8 + bodyU},
      {"UTF-16 mark", utf16},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("enc.sffl");
    writeBytes(path, c.bytes);
    TGLibrary lib;
    lib.loadFromFile(path);
    ASSERT_EQ(lib.childCount(), 1) << c.what;
    EXPECT_EQ(lib.getChildComponent(0)->Name(), "caf\xC3\xA9") << c.what;
  }
}

// A tree of every kind of value, saved and read back.
TEST_F(LibrarySave, RoundTripKeepsTheTree) {
  TGLibrary lib;
  lib.setName("R&D; \"quoted\" 'single'");
  lib.setDescr("line one\r\nline two");
  TSownfieldObject* pads = lib.createChildObj(ikPaddock, true, "Pads <1>", false);
  auto* p = static_cast<ToyPaddock*>(pads->createChildObj(ikPaddock, false, "North", false));
  // The fields cover each value kind: a fraction, a negative 64-bit integer, a date, a boolean,
  // and a three-member array with member 2 unset and a UTF-8 string outside the code page.
  p->field("area")->setValue(0.1);
  p->field("count")->setValue(std::int64_t(-42));
  TSownfieldObject::setDateValue(p->field("sown"), packDate(30, 6, 0));
  p->field("irrigated")->setValue(true);
  p->field("notes")->setElementCount(3);
  p->field("notes")->getMember(1)->setValue(std::string_view("a<b"));
  p->field("notes")->getMember(3)->setValue(std::string_view("\xE2\x82\xAC 5"));
  p->createChildObj(ikPasture, false, "Rye", true);
  auto* farm = static_cast<ToyFarm*>(lib.createChildObj(ikFarmSystem, false, "Farm", false));
  farm->setEntClass(entEweWether);
  farm->createChildObj(ikReplacementRule, false, "Rule", false);

  const std::string path = dir.file("rt.sffl");
  lib.saveToFile(path);
  TGLibrary back;
  back.loadFromFile(path);
  EXPECT_EQ(summary(back), summary(lib));
  // Both vectors start with their root before getChildComponents appends the rest; the pairwise
  // comparison relies on both trees being listed in the same order.
  std::vector<TSownfieldObject*> mine{&lib}, theirs{&back};
  lib.getChildComponents(mine, true);
  back.getChildComponents(theirs, true);
  ASSERT_EQ(mine.size(), theirs.size());
  for (std::size_t i = 0; i < mine.size(); ++i) {
    EXPECT_TRUE(mine[i]->attributeRecord()->equals(theirs[i]->attributeRecord()))
        << mine[i]->Name();
    // The version written from Version() must come back as ParsedVersion.
    EXPECT_EQ(theirs[i]->ParsedVersion(), mine[i]->Version()) << mine[i]->Name();
    EXPECT_EQ(theirs[i]->Empty, mine[i]->Empty);
  }
  auto* p2 = static_cast<ToyPaddock*>(back.getChildComponent(0)->getChildComponent(0));
  EXPECT_EQ(p2->field("notes")->getMember(3)->asString(), "\xE2\x82\xAC 5");
  EXPECT_EQ(static_cast<ToyFarm*>(back.getChildComponent(1))->EntClass(), entEweWether);

  // The folder file form of the same subtree: no declaration, not compressed, and it reads back.
  TGFolder folder(108);
  lib.getChildComponent(0)->copyAllTo(*folder.createChildObj(ikPaddock, true, "", false), true);
  const std::string folderPath = dir.file("folder.sffl");
  folder.saveToFile(folderPath);
  // The first 16 bytes show no XML declaration and no compression header.
  EXPECT_EQ(readBytes(folderPath).substr(0, 16), "<library>\r\n<node");
  TGFolder readBack(108);
  readBack.loadFromFile(folderPath);
  EXPECT_EQ(summary(readBack), summary(folder));
  EXPECT_EQ(summary(*readBack.getChildComponent(0)), summary(*lib.getChildComponent(0)));
}

// Formatted output indents one space per level, puts each tag on its own CRLF line and has no
// final line end. asSDMLInit gives the inits unindented, and a default TGFolder loading the text
// takes code 111 from the root node.
TEST(ObjectXML, FormattedLayoutAndReadBack) {
  TGFolder f(111);
  f.setName("F");
  f.setID("{F}");
  auto* p = f.addChildObj(std::make_unique<ToyPasture>());
  p->setName("P");
  p->setID("{P}");
  const std::string xml = f.saveToXML(true);
  EXPECT_EQ(xml,
            "<node text=\"F\" type=\"111\" empty=\"False\" ver=\"0\">\r\n"
            " <init name=\"id\" kind=\"string\">\r\n  <val>{F}</val>\r\n </init>\r\n"
            " <init name=\"name\" kind=\"string\">\r\n  <val>F</val>\r\n </init>\r\n"
            " <init name=\"descr\" kind=\"string\">\r\n  <val></val>\r\n </init>\r\n"
            " <init name=\"changed\" kind=\"double\">\r\n  <val>0</val>\r\n </init>\r\n"
            " <node text=\"P\" type=\"11\" empty=\"False\" ver=\"3.21\">\r\n"
            "  <init name=\"id\" kind=\"string\">\r\n   <val>{P}</val>\r\n  </init>\r\n"
            "  <init name=\"name\" kind=\"string\">\r\n   <val>P</val>\r\n  </init>\r\n"
            "  <init name=\"descr\" kind=\"string\">\r\n   <val></val>\r\n  </init>\r\n"
            "  <init name=\"changed\" kind=\"double\">\r\n   <val>0</val>\r\n  </init>\r\n"
            " </node>\r\n"
            "</node>");
  EXPECT_EQ(f.asSDMLInit(-1, -1),
            "<init name=\"id\" kind=\"string\"><val>{F}</val></init>\r\n"
            "<init name=\"name\" kind=\"string\"><val>F</val></init>\r\n"
            "<init name=\"descr\" kind=\"string\"><val></val></init>\r\n"
            "<init name=\"changed\" kind=\"double\"><val>0</val></init>");
  TGFolder back;
  back.loadFromXML(xml);
  EXPECT_EQ(back.ItemCode(), 111);  // the root takes the written code
  EXPECT_EQ(summary(back), "111:F[11:P]");
  EXPECT_EQ(back.getChildComponent(0)->ID(), "{P}");
  EXPECT_EQ(back.getChildComponent(0)->ParsedVersion(), 3.21);
}

// loadFromXML reads its text as UTF-8 whatever the declaration says, including one naming
// iso-8859-1.
TEST(ObjectXML, InMemoryTextIsUtf8WhateverItsDeclaration) {
  for (const char* decl :
       {"", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"}) {
    TGLibrary lib;
    lib.loadFromXML(std::string(decl) +
                    "<node type=\"8\"><node text=\"caf\xC3\xA9\" type=\"107\"/></node>");
    ASSERT_EQ(lib.childCount(), 1) << decl;
    EXPECT_EQ(lib.getChildComponent(0)->Name(), "caf\xC3\xA9") << decl;
  }
}

// firstChildNode and nextSiblingNode step through node elements only, skipping <other/>, and
// return "" at the end. getLibItem returns a node's init markup, or "" for a node without one.
TEST(ObjectXML, TreeParserWalk) {
  TTreeParser parser(
      "<library><node text=\"a\" type=\"7\"><init name=\"name\" kind=\"string\"><val>A</val></init>"
      "</node><other/><node text=\"b\" type=\"7\"/></library>");
  EXPECT_EQ(parser.firstChildNode().substr(0, 16), "<node text=\"a\" t");
  EXPECT_EQ(parser.nextSiblingNode(), "<node text=\"b\" type=\"7\"/>");
  EXPECT_EQ(parser.nextSiblingNode(), "");
  XMLNode a = parser.rootNode().child("node");
  EXPECT_EQ(parser.getLibItem(a), "<init name=\"name\" kind=\"string\"><val>A</val></init>");
  EXPECT_EQ(parser.getLibItem(a.next_sibling("node")), "");
  TTreeParser empty("<library/>");
  EXPECT_EQ(empty.firstChildNode(), "");
}

// A library object holding one child, so that a failed read that touched it would show.
std::unique_ptr<TGLibrary> untouched() {
  auto lib = std::make_unique<TGLibrary>();
  lib->setName("untouched");
  lib->createChildObj(ikPaddock, true, "kept", false);
  return lib;
}

// Builds depth nested nodes inside a library element, the outermost with code 8 and the rest with
// 108; 200 levels is the deepest accepted.
std::string nested(int depth) {
  std::string s = "<?xml version=\"1.0\"?><library>";
  for (int i = 0; i < depth; ++i) s += i == 0 ? "<node type=\"8\">" : "<node type=\"108\">";
  for (int i = 0; i < depth; ++i) s += "</node>";
  return s + "</library>";
}

// Each bad input must throw LibraryFormatError whose message starts with the file path followed by
// the cause, and must leave the prefilled library exactly as it was.
TEST(LibraryFile, BadInputsGiveClearErrorsAndNoPartialTree) {
  const std::string plain = readBytes(DATA + "/plain_library.sffl");
  std::string random(4096, '\0');
  std::mt19937 gen(42);
  for (char& ch : random) ch = static_cast<char>(gen());
  random[0] = '\xFF';  // neither text, nor a gzip or zlib header, nor a valid deflate block
  std::string gz = deflateBytes(plain, 31);
  std::string badCrc = gz;
  // XOR with 0x55 changes a byte of the gzip trailer's CRC-32, so the data inflate fully but fail
  // the check.
  badCrc[badCrc.size() - 6] = static_cast<char>(badCrc[badCrc.size() - 6] ^ 0x55);
  std::string deepValue = "<init name=\"name\" kind=\"string\">";
  // 100 nested field elements inside one init pass the value depth limit of 64.
  for (int i = 0; i < 100; ++i) deepValue += "<field name=\"f\">";
  for (int i = 0; i < 100; ++i) deepValue += "</field>";
  deepValue += "</init>";
  const std::string decl = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n";

  struct Case {
    const char* what;
    std::string bytes;
    const char* cause;
  };
  const Case cases[] = {
      {"random bytes", random, ": not XML and not a compressed stream"},
      {"empty file", "", ": not XML and not a compressed stream"},
      {"one byte", "\x1f", ": not XML and not a compressed stream"},
      {"gzip header only", gz.substr(0, 10), ": compressed stream ends early"},
      {"zlib header, then nonsense", std::string("\x78\x9c\xff\xff\xff\xff", 6),
       ": damaged compressed stream"},
      {"truncated gzip", gz.substr(0, gz.size() / 2), ": compressed stream ends early"},
      {"damaged gzip", badCrc, ": damaged compressed stream (incorrect data check)"},
      {"malformed XML", decl + "<library>\r\n<node type=\"8\">\r\n</library>",
       ": malformed XML at line 4"},
      {"malformed XML, compressed", deflateBytes(decl + "<library><node type=\"8\"", 31),
       ": malformed XML at line 2"},
      {"no node", decl + "<library type=\"library\">\r\n</library>\r\n", ": no node element"},
      {"non-numeric type",
       decl + "<library><node type=\"8\"><node text=\"ok\" type=\"7\"/><node text=\"Bad\" "
              "type=\"abc\"/>"
              "</node></library>",
       ": invalid item code \"abc\" in node \"Bad\""},
      {"missing type", decl + "<library><node text=\"Top\"/></library>",
       ": invalid item code \"\" in node \"Top\""},
      {"code too big", decl + "<library><node text=\"Big\" type=\"99999999999\"/></library>",
       ": invalid item code \"99999999999\" in node \"Big\""},
      {"deep nesting", nested(10000), ": nodes nested deeper than 200"},
      {"one too deep", nested(201), ": nodes nested deeper than 200"},
      {"deep value", decl + "<library><node type=\"8\">" + deepValue + "</node></library>",
       ": values nested deeper than 64 in node \"\""},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.file("bad.sffl");
    writeBytes(path, c.bytes);
    // A fresh prefilled library per case, so one failure cannot hide another.
    auto lib = untouched();
    try {
      lib->loadFromFile(path);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const LibraryFormatError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(path + c.cause, 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_EQ(summary(*lib), "8:untouched[107:kept]") << c.what;
  }
  // At the limit, the tree loads.
  const std::string path = dir.file("deep.sffl");
  writeBytes(path, nested(200));
  TGLibrary lib;
  lib.loadFromFile(path);
  int depth = 1;
  for (const TSownfieldObject* o = &lib; o->childCount() > 0; o = o->getChildComponent(0)) ++depth;
  EXPECT_EQ(depth, 200);
}

// Lowers the size limit to 1 << 20 = 1048576 bytes and builds a text of over 2 MiB of spaces.
// Gzip, raw deflate and an uncompressed file each trip the limit with their own message. The limit
// is shared, so it is put back at the end.
TEST(LibraryFile, SizeLimit) {
  ScratchDir dir;
  const std::size_t saved = libraryReaderLimits().maxDecompressedBytes;
  libraryReaderLimits().maxDecompressedBytes = 1 << 20;
  const std::string filler =
      "<?xml version=\"1.0\"?><library>" + std::string(2 << 20, ' ') + "</library>";
  struct Case {
    const char* what;
    std::string bytes;
    const char* cause;
  };
  const Case cases[] = {
      {"bomb", deflateBytes(filler, 31), ": decompressed size exceeds 1048576 bytes"},
      {"raw bomb", deflateBytes(filler, -15), ": decompressed size exceeds 1048576 bytes"},
      {"big plain file", filler, ": file larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("big.sffl");
    writeBytes(path, c.bytes);
    auto lib = untouched();
    try {
      lib->loadFromFile(path);
      ADD_FAILURE() << c.what;
    } catch (const LibraryFormatError& e) {
      EXPECT_EQ(std::string(e.what()), path + c.cause) << c.what;
    }
    EXPECT_EQ(summary(*lib), "8:untouched[107:kept]");
  }
  libraryReaderLimits().maxDecompressedBytes = saved;
}

// Errors from loadFromXML start with "object XML" instead of a path, and a library element around
// the node is refused here.
TEST(LibraryFile, ObjectXmlErrors) {
  struct Case {
    std::string xml;
    const char* message;
  };
  const Case cases[] = {
      {"<library><node type=\"8\"/></library>", "object XML: no node element"},
      {"<node type=\"8\"", "object XML: malformed XML at line 1"},
      {"<node type=\"x8\" text=\"t\"/>", "object XML: invalid item code \"x8\" in node \"t\""},
  };
  for (const auto& c : cases) {
    auto lib = untouched();
    try {
      lib->loadFromXML(c.xml);
      ADD_FAILURE() << c.xml;
    } catch (const LibraryFormatError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
    EXPECT_EQ(summary(*lib), "8:untouched[107:kept]");
  }
}

// A missing file throws FarmSystemError whose message starts with the quoted path.
TEST(LibraryFile, MissingFile) {
  TGLibrary lib;
  try {
    lib.loadFromFile("/nonexistent/folder/x.sffl");
    FAIL();
  } catch (const FarmSystemError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"/nonexistent/folder/x.sffl\"", 0),
              0u);
  }
}

// A save onto a folder, or into a missing folder, throws. The folder's contents survive, and the
// scratch folder keeps its one entry, so no temporary file is left behind.
TEST_F(LibrarySave, FailedSaveLeavesTheOldFile) {
  auto lib = smallLibrary();
  // The target is a folder: the new file cannot replace it.
  const std::string target = dir.file("taken.sffl");
  std::filesystem::create_directory(target);
  writeBytes(target + "/inside", "old");
  EXPECT_THROW(lib->saveToFile(target), FarmSystemError);
  EXPECT_EQ(readBytes(target + "/inside"), "old");
  // No temporary file is left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
  EXPECT_THROW(lib->saveToFile(dir.file("no/such/folder.sffl")), FarmSystemError);

  // A save over an existing file replaces it whole and keeps its permissions.
  const std::string file = dir.file("lib.sffl");
  writeBytes(file, "previous content");
  ::chmod(file.c_str(), 0640);
  lib->saveToFile(file);
  TGLibrary back;
  back.loadFromFile(file);
  EXPECT_EQ(summary(back), "8:L[107:Pads*]");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A new file gets the usual permissions, not those of a private temporary file.
  const std::string fresh = dir.file("fresh.sffl");
  lib->saveToFile(fresh);
  // umask can only be read by setting it, so it is set to 0 and restored at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // A new file gets 0666 minus the umask; with a umask of 022 that is 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

}  // namespace
}  // namespace vdn
