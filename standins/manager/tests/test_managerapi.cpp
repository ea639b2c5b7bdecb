// The two calls the program imports from manager.so, reached the way the program reaches them:
// dlopen and dlsym on the built library.
#include "standins/manager/managerapi.h"

#include "core/ddmlvalue.h"
#include "core/sdmlvalue.h"
#include "core/stddate.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace vdn {
namespace {

// The fixture loads the built library once for the whole suite and keeps the two looked-up
// function pointers in static members shared by every test. If the load or either lookup fails,
// SetUp stops each test before it can call through a null pointer.
class ManagerApi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves every symbol at load time, so an unresolved reference in the library fails
    // here with dlerror's text rather than later at the first call. RTLD_LOCAL keeps the library's
    // symbols out of the global namespace.
    handle = ::dlopen((std::string(VDN_BIN_DIR) + "/manager.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    // An ASSERT in the static SetUpTestSuite returns only from that function. The pointers then
    // stay null, and SetUp's checks fail each test with a clear message.
    ASSERT_NE(handle, nullptr) << ::dlerror();
    validate = reinterpret_cast<TValidateRulesFn>(::dlsym(handle, "validateRules"));
    properties = reinterpret_cast<TGetGlobalManagerPropertiesFn>(
        ::dlsym(handle, "getGlobalManagerProperties"));
  }
  // Setting handle back to null after closing means a repeated run of the suite starts from the
  // same state that the static initialisers give.
  static void TearDownTestSuite() {
    if (handle) ::dlclose(handle);
    handle = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(validate, nullptr);
    ASSERT_NE(properties, nullptr);
  }

  static void* handle;
  static TValidateRulesFn validate;
  static TGetGlobalManagerPropertiesFn properties;
};

void* ManagerApi::handle = nullptr;
TValidateRulesFn ManagerApi::validate = nullptr;
TGetGlobalManagerPropertiesFn ManagerApi::properties = nullptr;

// The two start dates sit on either side of 15 June 2000, so one refuses the "ON 15/6/2000" case
// and the other accepts it.
const TPackedDate JUL1_2000 = packDate(1, 7, 2000);
const TPackedDate JUN1_2000 = packDate(1, 6, 2000);
// Every buffer is filled with GUARD first, so any byte that a call writes past the size it was
// given shows up as a changed byte.
const char GUARD = '#';

TEST_F(ManagerApi, ValidateReportsTheParsersMessageWithItsLine) {
  struct Case {
    const char* script;
    TPackedDate start;
    bool valid;
    const char* message;
  };
  const Case cases[] = {
      {"DEFINE INTEGER n\nON START n = n + 1", JUL1_2000, true, ""},
      {"", JUL1_2000, true, ""},
      // The start date decides whether an ON date is allowed.
      {"ON 15/6/2000 sow", JUL1_2000, false,
       "Error at line 1: date given after ON must be on or after the start date"},
      {"ON 15/6/2000 sow", JUN1_2000, true, ""},
      {"! a comment\nDEFINE INTEGER n\n\nFROM 1/11 sow", JUL1_2000, false,
       "Error at line 4: FROM d-m must have TO as well"},
      {"DEFINE INTEGER n\nDEFINE REAL n", JUL1_2000, false,
       "Error at line 2: N is already defined"},
      {"ON START sow\n}", JUL1_2000, false, "Error at line 2: unexpected \"}\""},
      {"DEFINE INTEGER n", 0, false, "Error: invalid start date (0)"},
      {"DEFINE INTEGER n", packDate(31, 2, 2001), false, "Error: invalid start date (131138079)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // 251 bytes are allocated but only 250 are passed as the size. This leaves buf[250] as a
    // sentinel that must keep GUARD.
    std::vector<char> buf(251, GUARD);
    EXPECT_EQ(validate(c.script, c.start, buf.data(), 250), c.valid);
    EXPECT_STREQ(buf.data(), c.message);
    EXPECT_EQ(buf[250], GUARD);
  }
}

TEST_F(ManagerApi, ShortBuffersGetACutMessageAndNothingBeyondTheirSize) {
  // The full message of this script, worked out from the declaration rules.
  const char* script = "DEFINE INTEGER a, b\xC3\xA9";
  // The message quotes the unrecognised rest of the declaration, which puts the two-byte character
  // near the end of the message.
  const std::string full = "Error at line 1: DEFINE: \", b\xC3\xA9\" not recognised";
  std::vector<char> big(251, GUARD);
  ASSERT_FALSE(validate(script, JUL1_2000, big.data(), 250));
  ASSERT_EQ(std::string(big.data()), full);
  // accent is the byte offset of the character's first byte. The sizes in the cases below are set
  // around it to test whether the character, plus the terminating zero, fits.
  const std::size_t accent = full.find("\xC3\xA9");

  struct Case {
    int size;
    std::string expected;
  };
  // A size counts the terminating zero. Size 10 leaves nine bytes, "Error at ". Size 1 leaves only
  // the zero. With accent+1 the text before the character just fits. With accent+3 both of the
  // character's bytes fit along with the zero.
  const Case cases[] = {
      {10, "Error at "},
      {1, ""},
      {static_cast<int>(accent) + 1, full.substr(0, accent)},
      // One byte short of the whole two-byte character: it is left out, not cut in half.
      {static_cast<int>(accent) + 2, full.substr(0, accent)},
      {static_cast<int>(accent) + 3, full.substr(0, accent + 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // Eight guard bytes past the given size catch any write beyond it.
    std::vector<char> buf(static_cast<std::size_t>(c.size) + 8, GUARD);
    EXPECT_FALSE(validate(script, JUL1_2000, buf.data(), c.size));
    EXPECT_EQ(std::string(buf.data()), c.expected);
    for (std::size_t i = static_cast<std::size_t>(c.size); i < buf.size(); ++i)
      EXPECT_EQ(buf[i], GUARD) << i;
  }
}

// A null script, a null buffer, a zero size or a negative size each make validate return false,
// and none of them writes a byte.
TEST_F(ManagerApi, NullArgumentsAreRefusedWithoutWriting) {
  std::vector<char> buf(20, GUARD);
  EXPECT_FALSE(validate(nullptr, JUL1_2000, buf.data(), 20));
  EXPECT_FALSE(validate("sow", JUL1_2000, nullptr, 20));
  EXPECT_FALSE(validate("sow", JUL1_2000, buf.data(), 0));
  EXPECT_FALSE(validate("sow", JUL1_2000, buf.data(), -5));
  for (char c : buf) EXPECT_EQ(c, GUARD);

  char type[201];
  uint8_t data[64];
  // size starts at 12345 so that any write to it during a refused call shows up.
  uint32_t size = 12345;
  EXPECT_FALSE(properties(nullptr, JUL1_2000, type, 201, data, sizeof data, &size));
  EXPECT_FALSE(properties("DEFINE n", JUL1_2000, nullptr, 201, data, sizeof data, &size));
  EXPECT_FALSE(properties("DEFINE n", JUL1_2000, type, 201, data, sizeof data, nullptr));
  // Null data with a nonzero capacity is refused. This differs from null data with capacity 0,
  // which the next test uses to learn the size needed.
  EXPECT_FALSE(properties("DEFINE n", JUL1_2000, type, 201, nullptr, 10, &size));
  EXPECT_EQ(size, 12345u);
}

// One element of the properties array, read back.
struct Global {
  // name, kind and value come from parsing the element's initxml text; writeable comes from the
  // element's own field.
  std::string name;
  std::string kind;
  std::string value;
  bool writeable;
};

// Parses the returned bytes using the returned type text, and checks that setData consumed exactly
// size bytes. It then reads each element (members counted from 1) by turning its initxml field
// into an SDML init section.
std::vector<Global> readBack(const char* typeText, const uint8_t* data, uint32_t size) {
  TDDMLValue list(typeText, "");
  EXPECT_EQ(list.setData(data, size), size);
  std::vector<Global> out;
  EXPECT_TRUE(list.isArray());
  for (int i = 1; i <= list.Count(); ++i) {
    const TTypedValue* e = list.getMember(i);
    const TSDMLValue init(e->getFieldByName("initxml")->asString(), "");
    out.push_back({init.name(), std::string(init.typeName()), init.asString(),
                   e->getFieldByName("writeable")->asBoolean()});
  }
  return out;
}

TEST_F(ManagerApi, GlobalPropertiesReadBackIntoTypedRecords) {
  // Four globals are declared over two lines, the first line holding two separated by ';'. One is
  // plain, two are VOLATILE and one is CONST.
  const char* script =
      "DEFINE INTEGER n = 3; VOLATILE REAL w = 1.5\n"
      "DEFINE CONST STRING s = 'Wheat'\n"
      "DEFINE VOLATILE BOOLEAN ok\n"
      "ON START n = n + 1";
  char type[201];
  std::memset(type, GUARD, sizeof type);
  uint32_t size = 0;
  // Capacity 0: the size needed is learnt, nothing is written to the data.
  EXPECT_FALSE(properties(script, JUL1_2000, type, 201, nullptr, 0, &size));
  ASSERT_GT(size, 0u);
  EXPECT_STREQ(type, VDN_MANAGER_PROPERTIES_TYPE);
  EXPECT_LT(std::strlen(type), 200u);

  // Eight extra 0xEE bytes past the needed size detect any write beyond it.
  std::vector<uint8_t> data(size + 8, 0xEE);
  // One byte short: refused, and the buffer is untouched.
  EXPECT_FALSE(properties(script, JUL1_2000, type, 201, data.data(), size - 1, &size));
  for (uint8_t b : data) EXPECT_EQ(b, 0xEE);

  ASSERT_TRUE(properties(script, JUL1_2000, type, 201, data.data(), size, &size));
  for (std::size_t i = size; i < data.size(); ++i) EXPECT_EQ(data[i], 0xEE);
  // Only the VOLATILE globals are writeable. INTEGER appears as integer4 and REAL as double. The
  // order follows the script. A BOOLEAN with no initial value reads as false.
  const std::vector<Global> expected = {
      {"n", "integer4", "3", false},
      {"w", "double", "1.5", true},
      {"s", "string", "Wheat", false},
      {"ok", "boolean", "false", true},
  };
  const std::vector<Global> got = readBack(type, data.data(), size);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].kind, expected[i].kind);
    EXPECT_EQ(got[i].value, expected[i].value);
    EXPECT_EQ(got[i].writeable, expected[i].writeable);
  }
  // The first element's text in full, as an init section holds it.
  TDDMLValue list(type, "");
  list.setData(data.data(), size);
  EXPECT_EQ(list.getMember(1)->getFieldByName("initxml")->asString(),
            "<init name=\"n\" kind=\"integer4\"><val>3</val></init>");
}

// The check holds a script to VDN_RULES_MAX_TEXT_BYTES as a run does: a declaration's initial
// text past the bound is refused before any run, and the properties list none of its globals.
TEST_F(ManagerApi, TheChecksReadTheTextBoundFromTheSettings) {
  // atBound quotes 32 bytes and pastBound 33. Setting the bound to 32 or 31 places each one on a
  // chosen side of it.
  const std::string atBound = "DEFINE TEXT t = '" + std::string(32, 'q') + "'";
  const std::string pastBound = "DEFINE TEXT t = '" + std::string(33, 'q') + "'";
  struct Case {
    const char* setting;  // nullptr: unset
    std::string script;
    bool valid;
    const char* message;
  } const cases[] = {
      {nullptr, pastBound, true, ""},
      {"32", atBound, true, ""},
      {"32", pastBound, false,
       "Error at line 1: text too long in the initial value of T (more than 32 bytes)"},
      {"31", atBound, false,
       "Error at line 1: text too long in the initial value of T (more than 31 bytes)"},
      // A setting that is no whole positive number leaves the default.
      {"32 bytes", pastBound, true, ""},
      {"0", pastBound, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "unset") + ": " + c.script);
    // The variable is set or cleared before each case. settingLimits reads it on every call, so
    // the change takes effect without reloading the library.
    if (c.setting)
      ::setenv("VDN_RULES_MAX_TEXT_BYTES", c.setting, 1);
    else
      ::unsetenv("VDN_RULES_MAX_TEXT_BYTES");
    std::vector<char> buf(251, GUARD);
    // validate and properties apply the same bound. A script refused by one gives false from the
    // other, and its array has no elements.
    EXPECT_EQ(validate(c.script.c_str(), JUL1_2000, buf.data(), 250), c.valid);
    EXPECT_STREQ(buf.data(), c.message);
    char type[201] = {};
    std::vector<uint8_t> data(4096);
    uint32_t size = 0;
    EXPECT_EQ(properties(c.script.c_str(), JUL1_2000, type, 201, data.data(),
                         static_cast<uint32_t>(data.size()), &size),
              c.valid);
    // A valid script yields exactly its one global, t. A refused script yields none.
    EXPECT_EQ(readBack(type, data.data(), size).size(), c.valid ? 1u : 0u);
  }
  ::unsetenv("VDN_RULES_MAX_TEXT_BYTES");
}

TEST_F(ManagerApi, AFailingScriptGivesAnEmptyArray) {
  struct Case {
    const char* script;
    TPackedDate start;
  };
  const Case cases[] = {{"DEFINE INTEGER n\nFROM 1/11 sow", JUL1_2000}, {"DEFINE INTEGER n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    char type[201] = {};
    uint8_t data[16];
    std::memset(data, 0xEE, sizeof data);
    uint32_t size = 0;
    // A parse failure or an invalid start date still fills the type text and writes an array with
    // no elements.
    EXPECT_FALSE(properties(c.script, c.start, type, 201, data, sizeof data, &size));
    EXPECT_STREQ(type, VDN_MANAGER_PROPERTIES_TYPE);
    ASSERT_EQ(size, 4u);  // the element count alone
    EXPECT_TRUE(readBack(type, data, size).empty());
    // data[4] keeping 0xEE shows that nothing was written past the four bytes.
    EXPECT_EQ(data[4], 0xEE);
  }
}

TEST_F(ManagerApi, ATypeBufferTooSmallIsLeftAlone) {
  char type[50];
  std::memset(type, GUARD, sizeof type);
  uint8_t data[64];
  uint32_t size = 777;
  // A 50-byte type buffer is refused outright: no partial type text is written, and size keeps its
  // earlier value.
  EXPECT_FALSE(properties("DEFINE n", JUL1_2000, type, sizeof type, data, sizeof data, &size));
  for (char c : type) EXPECT_EQ(c, GUARD);
  EXPECT_EQ(size, 777u);
}

}  // namespace
}  // namespace vdn
