// The init-script exports of a real component library, called the way the design program's
// component proxy calls them.
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vdn::test {
namespace {

// The component library under test is loaded from the test library folder set at build time
// through VDN_FRAMEWORK_TEST_LIBS.
const std::string LIB_PATH = std::string(VDN_FRAMEWORK_TEST_LIBS) + "/testcomp.so";

// The expected rendering of the three values set in the proxy sequence: the "&" in the string is
// escaped as &amp;, each array element gets its own val line, and units sit on the init element.
const char* const GOLDEN =
    "<initsection>\r\n"
    "  <init name=\"rate\" kind=\"double\" unit=\"kg/ha\">\r\n    <val>7.5</val>\r\n  </init>\r\n"
    "  <init name=\"site_name\" kind=\"string\">\r\n    <val>North &amp; South</val>\r\n  "
    "</init>\r\n"
    "  <init name=\"history\" kind=\"integer4\" array=\"T\" unit=\"mm\">\r\n    <val>1</val>\r\n"
    "    <val>-2</val>\r\n  </init>\r\n"
    "</initsection>";

// Holds pointers to the library's C exports, each looked up by name once at construction; the
// tests call through them as the proxy does.
struct ScriptExports {
  explicit ScriptExports(const ComponentLibrary& lib) {
    bind(lib, create, "createInitScript");
    bind(lib, remove, "deleteInitScript");
    bind(lib, length, "initScriptLength");
    bind(lib, textFrom, "textFromInitScript");
    bind(lib, textTo, "textToInitScript");
    bind(lib, valueFrom, "valueFromInitScript");
    bind(lib, valueTo, "valueToInitScript");
  }
  template <class Fn>
  static void bind(const ComponentLibrary& lib, Fn& fn, const char* name) {
    // The symbol is cast to the pointer's own type; a null result means the export is absent, and
    // construction throws, so no test calls through a null pointer.
    fn = reinterpret_cast<Fn>(lib.symbol(name));
    if (!fn) throw std::runtime_error(std::string("missing export ") + name);
  }
  // Follows the proxy's two-step protocol: the length into an int32 that starts at -1, so an
  // untouched value fails the check, then a buffer of n + 1 bytes filled with 0x7f, where NUL at
  // index n shows that the export wrote the terminator.
  std::string text(const char* script) const {
    int32_t n = -1;
    length(script, &n);
    EXPECT_GE(n, 0);
    std::vector<char> buf(static_cast<size_t>(n) + 1, '\x7f');
    textFrom(script, buf.data());
    EXPECT_EQ(buf[static_cast<size_t>(n)], '\0');
    return std::string(buf.data(), static_cast<size_t>(n));
  }

  void (*create)(const char*) = nullptr;
  void (*remove)(const char*) = nullptr;
  // Lengths go out through int32 pointers, and valueTo takes no size, so the library measures each
  // block from its ddml type alone.
  void (*length)(const char*, int32_t*) = nullptr;
  void (*textFrom)(const char*, char*) = nullptr;
  void (*textTo)(const char*, const char*) = nullptr;
  void (*valueFrom)(const char*, const char*, const char**, const void**) = nullptr;
  void (*valueTo)(const char*, const char*, const char*, const void*) = nullptr;
};

// Packs int32 words in host order, then raw tail bytes: block({13}, "North & South") is a string
// block, and block({2, 1, -2}) is an integer4 array with count 2 holding 1 and -2.
std::vector<uint8_t> block(const std::vector<int32_t>& words, const std::string& tail = {}) {
  std::vector<uint8_t> b(words.size() * 4);
  std::memcpy(b.data(), words.data(), b.size());
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

TEST(ScriptExports, ProxySequenceGivesTheInitSection) {
  ComponentLibrary lib(LIB_PATH);
  ScriptExports x(lib);
  const char* script = "scripttest.comp04:12:00";
  x.create(script);
  double rate = 7.5;
  x.valueTo(script, "rate", "<type kind=\"double\" unit=\"kg/ha\"/>", &rate);
  const std::string site = "North & South";
  const auto siteBlock = block({static_cast<int32_t>(site.size())}, site);
  x.valueTo(script, "site_name", "<type kind=\"string\"/>", siteBlock.data());
  const auto history = block({2, 1, -2});
  x.valueTo(script, "history", "<type kind=\"integer4\" array=\"T\" unit=\"mm\"/>", history.data());
  EXPECT_EQ(x.text(script), GOLDEN);
  x.remove(script);
  int32_t n = -1;
  x.length(script, &n);
  // After removal the deleted name reports length 0.
  EXPECT_EQ(n, 0);
}

TEST(ScriptExports, TextToScriptAndValueFromScriptRoundTrip) {
  ComponentLibrary lib(LIB_PATH);
  ScriptExports x(lib);
  x.create("a");
  // Loading GOLDEN and rendering it again gives GOLDEN back, so the golden text is unchanged by a
  // parse and render.
  x.textTo("a", GOLDEN);
  EXPECT_EQ(x.text("a"), GOLDEN);
  const char* ddml = nullptr;
  const void* data = nullptr;
  // The uppercase name still finds "history", and its first 12 bytes equal the array block the
  // value was built from.
  x.valueFrom("a", "HISTORY", &ddml, &data);
  ASSERT_NE(ddml, nullptr);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::memcmp(data, block({2, 1, -2}).data(), 12), 0);
  // The value read back goes in again under another script and renders the same element.
  x.create("b");
  // The ddml and data pointers from valueFrom go straight back in, so the library accepts its own
  // type string and measures the block without a size.
  x.valueTo("b", "history", ddml, data);
  EXPECT_NE(x.text("b").find("<val>-2</val>"), std::string::npos);
  x.valueFrom("a", "missing", &ddml, &data);
  // For a name that isn't held, data comes back as null.
  EXPECT_EQ(data, nullptr);
  x.remove("a");
  x.remove("b");
}

TEST(ScriptExports, WithoutAManagerNothingHappens) {
  ComponentLibrary lib(LIB_PATH);
  ScriptExports x(lib);
  x.create("only");
  x.remove("only");  // the last script: the manager goes
  double d = 1;
  x.valueTo("only", "rate", "<type kind=\"double\"/>", &d);
  const char* ddml = "untouched";
  const void* data = &d;
  x.valueFrom("only", "rate", &ddml, &data);
  EXPECT_STREQ(ddml, "untouched");
  EXPECT_EQ(data, &d);
  // With no manager the set is dropped, valueFrom leaves both out-arguments as given, and the
  // length is 0, so the text is empty.
  EXPECT_EQ(x.text("only"), "");
  // Null arguments are survived.
  x.create(nullptr);
  x.valueTo(nullptr, nullptr, nullptr, nullptr);
  x.textTo("x", nullptr);
  x.length("x", nullptr);
  x.textFrom("x", nullptr);
  x.remove(nullptr);
  x.remove("x");
}

TEST(ScriptExports, AValueThatDoesNotDecodeLeavesTheScript) {
  ComponentLibrary lib(LIB_PATH);
  ScriptExports x(lib);
  x.create("s");
  double d = 3;
  x.valueTo("s", "rate", "<type kind=\"double\"/>", &d);
  const std::string before = x.text("s");
  const auto negative = block({-5});
  // A negative string length, a type that does not parse, and null data are each dropped without
  // throwing across the C boundary, and the rendered text stays as it was.
  x.valueTo("s", "rate", "<type kind=\"string\"/>", negative.data());
  x.valueTo("s", "rate", "<type kind=", &d);
  x.valueTo("s", "rate", "<type kind=\"double\"/>", nullptr);
  EXPECT_EQ(x.text("s"), before);
  x.remove("s");
}

}  // namespace
}  // namespace vdn::test
