// Conversions, assignment rules and structure operations of typed values.
#include "core/ddmlvalue.h"
#include "core/typeval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

// The general paths behind the inline ones, for tests that both agree.
struct TypedValueAccess {
  // Calls the general conversion and lookup members that the inline paths of setValue, asInteger,
  // asSingle and getMember stand beside. The tests can then compare both routes on the same value.
  static void setInteger(TTypedValue& v, std::int64_t x) { v.setIntegerValue(x); }
  static void setReal(TTypedValue& v, double x) { v.setRealValue(x); }
  static std::int64_t integer(const TTypedValue& v) { return v.convertedInteger(); }
  static void setSingle(TTypedValue& v, float x) { v.setSingleValue(x); }
  static float single(const TTypedValue& v) { return v.convertedSingle(); }
  static TTypedValue* member(const TTypedValue& v, int index) { return v.otherMember(index); }
};

namespace {

// Builds a standalone scalar of the given base type. Its name defaults to "v", which appears
// inside some error messages checked below.
std::unique_ptr<TDDMLValue> scalar(TBaseType t, const char* name = "v") {
  return std::make_unique<TDDMLValue>(name, t);
}

// Builds a value from a DDML type text. Records, arrays and units in the tables below all come
// through here.
std::unique_ptr<TDDMLValue> fromXML(const std::string& xml) {
  return std::make_unique<TDDMLValue>(xml, "");
}

// Runs f and returns the message of any std::exception it throws, or an empty string when nothing
// is thrown. Errors and their absence can then be compared as plain strings.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// -- writers --------------------------------------------------------------------------------------

enum class In { I64, F32, F64, Bool, Char, Str, WChar, WStr };

// One row of the writer table: which setter to call with which argument, and either the text the
// target reads back as or the exact error.
struct SetCase {
  TBaseType target;
  In kind;
  double number;       // I64, F32, F64, Bool (non-zero true), Char and WChar (code)
  const char* text;    // Str, WStr (UTF-8)
  const char* expect;  // asString of the target afterwards (when no error)
  const char* error;   // exact message, or nullptr
};

// Converts UTF-8 to UTF-16 by writing it into a wide-string value and reading it back, so the
// library's own conversion is used.
std::u16string toU16(const std::string& s) {
  auto v = std::make_unique<TDDMLValue>("w", btyWString);
  v->setValue(std::string_view(s));
  return v->asUnicode();
}

// Picks the setValue overload by kind. Character codes are narrowed to char or char16_t, so a
// WChar row cannot express a code above 0xFFFF.
void applySetter(TTypedValue& v, const SetCase& c) {
  switch (c.kind) {
    case In::I64:
      v.setValue(static_cast<std::int64_t>(c.number));
      break;
    case In::F32:
      v.setValue(static_cast<float>(c.number));
      break;
    case In::F64:
      v.setValue(c.number);
      break;
    case In::Bool:
      v.setValue(c.number != 0);
      break;
    case In::Char:
      v.setValue(static_cast<char>(static_cast<int>(c.number)));
      break;
    case In::Str:
      v.setValue(std::string_view(c.text));
      break;
    case In::WChar:
      v.setValue(static_cast<char16_t>(c.number));
      break;
    case In::WStr:
      v.setValue(std::u16string_view(toU16(c.text)));
      break;
  }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Narrow integers keep the low bits: 300 into integer1 gives 300 - 256 = 44, and the text 70000
// into integer2 gives 70000 - 65536 = 4464. Reals round halves to even: 2.5 gives 2, 3.5 gives 4
// and -2.5 gives -2. Only "true" in any case makes a boolean true from text, so "yes" gives false.
// Strings written from reals take formatRealValue's form, so -2 becomes "-2.0".
const SetCase kSetCases[] = {
    // integers from text: blanks are 0, exponents and junk refused, 32-bit range, integer8 64-bit
    {btyInt4, In::Str, 0, "   ", "0", nullptr},
    {btyInt4, In::Str, 0, "", "0", nullptr},
    {btyInt4, In::Str, 0, " -17 ", "-17", nullptr},
    {btyInt4, In::Str, 0, "+5", "5", nullptr},
    {btyInt4, In::Str, 0, "+-5", nullptr, "Error converting string value \"+-5\""},
    {btyInt4, In::Str, 0, "1e3", nullptr, "Error converting string value \"1e3\""},
    {btyInt4, In::Str, 0, "12abc", nullptr, "Error converting string value \"12abc\""},
    {btyInt4, In::Str, 0, "1.5", nullptr, "Error converting string value \"1.5\""},
    {btyInt4, In::Str, 0, "3000000000", nullptr, "Error converting string value \"3000000000\""},
    {btyInt8, In::Str, 0, "9000000000", "9000000000", nullptr},
    {btyInt8, In::Str, 0, "-9223372036854775808", "-9223372036854775808", nullptr},
    {btyInt8, In::Str, 0, "9223372036854775808", nullptr,
     "Error converting string value \"9223372036854775808\""},
    {btyInt2, In::Str, 0, "70000", "4464", nullptr},
    {btyInt1, In::WStr, 0, "12", "12", nullptr},
    {btyInt4, In::WStr, 0, "x", nullptr, "Error converting string value \"x\""},
    // integers from numbers: low bits, halves to even, NaN and overflow refused
    {btyInt1, In::I64, 300, nullptr, "44", nullptr},
    {btyInt2, In::I64, -1, nullptr, "-1", nullptr},
    {btyInt4, In::F64, 2.5, nullptr, "2", nullptr},
    {btyInt4, In::F64, 3.5, nullptr, "4", nullptr},
    {btyInt4, In::F64, -2.5, nullptr, "-2", nullptr},
    {btyInt8, In::F32, 1.5, nullptr, "2", nullptr},
    {btyInt4, In::F64, kNaN, nullptr, nullptr,
     "Real value nan cannot be stored in integer \"v\" in setValue(Double)"},
    {btyInt8, In::F64, 1e300, nullptr, nullptr,
     "Real value 1e+300 cannot be stored in integer \"v\" in setValue(Double)"},
    {btyInt4, In::Bool, 1, nullptr, "1", nullptr},
    {btyInt4, In::Char, 'a', nullptr, nullptr, "Invalid type conversion in setValue(Char)"},
    {btyInt4, In::WChar, 'a', nullptr, nullptr, "Invalid type conversion in setValue(WideChar)"},
    // reals
    {btyDouble, In::Str, 0, "1.5", "1.5", nullptr},
    {btyDouble, In::Str, 0, " -2.5E2 ", "-250.0", nullptr},
    {btyDouble, In::Str, 0, "", "0.0", nullptr},
    {btyDouble, In::Str, 0, "1,5", nullptr, "Error converting string value \"1,5\""},
    {btyDouble, In::Str, 0, "abc", nullptr, "Error converting string value \"abc\""},
    {btyDouble, In::Str, 0, "0x10", nullptr, "Error converting string value \"0x10\""},
    {btyDouble, In::I64, 7, nullptr, "7.0", nullptr},
    {btyDouble, In::Bool, 1, nullptr, "1.0", nullptr},
    {btySingle, In::F64, 0.1, nullptr, "0.1", nullptr},
    {btyDouble, In::Char, 'a', nullptr, nullptr, "Invalid type conversion in setValue(Char)"},
    // Booleans
    {btyBool, In::Str, 0, "TRUE", "true", nullptr},
    {btyBool, In::Str, 0, "yes", "false", nullptr},
    {btyBool, In::F64, kNaN, nullptr, "false", nullptr},
    {btyBool, In::F64, -0.5, nullptr, "true", nullptr},
    {btyBool, In::I64, 0, nullptr, "false", nullptr},
    // characters
    {btyChar, In::Str, 0, "hello", "h", nullptr},
    {btyChar, In::Str, 0, "", "", nullptr},  // the character 0
    {btyChar, In::WChar, 0xE9, nullptr, "\xC3\xA9", nullptr},
    {btyChar, In::WChar, 0x20AC, nullptr, "\xC2\xAC", nullptr},
    {btyChar, In::I64, 65, nullptr, nullptr, "Invalid type conversion in setValue(Int64)"},
    {btyChar, In::F64, 1, nullptr, nullptr, "Invalid type conversion in setValue(Double)"},
    {btyChar, In::Bool, 1, nullptr, nullptr, "Invalid type conversion in setValue(Boolean)"},
    {btyWChar, In::Char, 'x', nullptr, "x", nullptr},
    {btyWChar, In::Str, 0, "\xE2\x82\xAC!", "\xE2\x82\xAC", nullptr},
    {btyWChar, In::F32, 1, nullptr, nullptr, "Invalid type conversion in setValue(Single)"},
    // texts
    {btyString, In::F64, 0.1, nullptr, "0.1", nullptr},
    {btyString, In::F64, 1e-7, nullptr, "1.00000000000000E-7", nullptr},
    {btyString, In::F64, -2, nullptr, "-2.0", nullptr},
    {btyString, In::F64, 0, nullptr, "0.0", nullptr},
    {btyString, In::I64, -5, nullptr, "-5", nullptr},
    {btyString, In::Bool, 1, nullptr, "true", nullptr},
    {btyString, In::Char, 'q', nullptr, "q", nullptr},
    {btyString, In::WChar, 0x263A, nullptr, "\xE2\x98\xBA", nullptr},
    {btyString, In::Str, 0, "a&b <c>", "a&b <c>", nullptr},
    {btyWString, In::Char, 'x', nullptr, "x", nullptr},
    {btyWString, In::WStr, 0, "h\xC3\xA9llo \xF0\x9F\x98\x80", "h\xC3\xA9llo \xF0\x9F\x98\x80",
     nullptr},
    {btyWString, In::F32, 2.5, nullptr, "2.5", nullptr},
    {btyWString, In::I64, 12, nullptr, "12", nullptr},
};

// Every row starts from a fresh scalar of the target type.
TEST(TypedValueConversion, WritersFollowTheConversionTable) {
  int row = 0;
  for (const SetCase& c : kSetCases) {
    ++row;
    auto v = scalar(c.target);
    std::string err = errorOf([&] { applySetter(*v, c); });
    // A refused write must leave the value equal to a fresh scalar, which is how "unchanged" is
    // checked.
    if (c.error) {
      EXPECT_EQ(err, c.error) << "row " << row;
      // A failed write leaves the value as it was.
      EXPECT_TRUE(v->equals(scalar(c.target).get())) << "row " << row;
    } else {
      ASSERT_EQ(err, "") << "row " << row;
      std::string expect = c.expect;
      // A char written from an empty text holds the character 0. asString returns that as a
      // one-byte string, which the table cannot spell in a C string.
      if (c.target == btyChar && expect.empty()) expect = std::string(1, '\0');
      EXPECT_EQ(v->asString(), expect) << "row " << row;
    }
  }
}

TEST(TypedValueConversion, WritersRefuseArraysAndRecords) {
  struct Case {
    std::function<void(TTypedValue&)> write;
    const char* what;
  };
  const Case cases[] = {
      {[](TTypedValue& v) { v.setValue(std::int64_t{1}); }, "Int64"},
      {[](TTypedValue& v) { v.setValue(1.0f); }, "Single"},
      {[](TTypedValue& v) { v.setValue(1.0); }, "Double"},
      {[](TTypedValue& v) { v.setValue(true); }, "Boolean"},
      {[](TTypedValue& v) { v.setValue('c'); }, "Char"},
      {[](TTypedValue& v) { v.setValue(std::string_view("s")); }, "String"},
      {[](TTypedValue& v) { v.setValue(u'c'); }, "Widechar"},
      {[](TTypedValue& v) { v.setValue(std::u16string_view(u"s")); }, "WideString"},
  };
  // Both shapes are built once and reused, since every write in the loop is refused before it
  // changes anything.
  auto record = fromXML("<type name=\"r\"><field name=\"a\" kind=\"double\"/></type>");
  auto array = std::make_unique<TDDMLValue>("a", btyDouble, 2);
  for (const Case& c : cases) {
    std::string expect =
        std::string("Attempt to write a scalar value to array or collection. setValue(") + c.what +
        ")";
    EXPECT_EQ(errorOf([&] { c.write(*record); }), expect);
    EXPECT_EQ(errorOf([&] { c.write(*array); }), expect);
  }
}

// -- readers --------------------------------------------------------------------------------------

enum class Out { Int, Single, Double, Bool, Char, WChar, Str, Unicode };

// Renders each reader's result as text so the table needs one expected column. Wide characters
// come out as their decimal code.
std::string readAs(const TTypedValue& v, Out r) {
  char buf[64];
  switch (r) {
    case Out::Int:
      return std::to_string(v.asInteger());
    case Out::Single:
      // to_chars with no format gives the shortest text that reads back exactly, so 9e9 appears as
      // "9e+09" and 0.25f as "0.25".
      return std::string(buf, std::to_chars(buf, buf + 64, v.asSingle()).ptr);
    case Out::Double:
      return std::string(buf, std::to_chars(buf, buf + 64, v.asDouble()).ptr);
    case Out::Bool:
      return v.asBoolean() ? "true" : "false";
    case Out::Char:
      return std::string(1, v.asChar());
    case Out::WChar:
      return std::to_string(static_cast<int>(v.asWideChar()));
    case Out::Str:
      return v.asString();
    // The UTF-16 result goes back to UTF-8 through another value so it can be compared with the
    // UTF-8 expectation.
    case Out::Unicode: {
      auto w = scalar(btyWString);
      w->setValue(std::u16string_view(v.asUnicode()));
      return w->asString();
    }
  }
  // Reached only for an Out value outside the enumerators.
  return "";
}

struct GetCase {
  TBaseType source;
  const char* init;  // written with setValue(text)
  Out reader;
  const char* expect;
  const char* error;
};

// Reading an integer rounds halves to even as writing does: -3.5 gives -4. A text holding
// 9000000000 reads intact as a 64-bit integer. Both NaN and -nan read as false, and any other
// nonzero real reads as true. Character kinds refuse numeric and boolean readers, and numbers
// refuse character readers.
const GetCase kGetCases[] = {
    {btyDouble, "2.5", Out::Int, "2", nullptr},
    {btyDouble, "-3.5", Out::Int, "-4", nullptr},
    {btyInt1, "-7", Out::Int, "-7", nullptr},
    {btyInt8, "9000000000", Out::Double, "9e+09", nullptr},
    {btyBool, "true", Out::Int, "1", nullptr},
    {btyBool, "true", Out::Double, "1", nullptr},
    {btyString, "12", Out::Int, "12", nullptr},
    {btyString, "9000000000", Out::Int, "9000000000", nullptr},
    {btyString, "x", Out::Int, nullptr, "Error converting string value \"x\""},
    {btyString, "1e3", Out::Int, nullptr, "Error converting string value \"1e3\""},
    {btyString, "1.5", Out::Double, "1.5", nullptr},
    {btyWString, "0.25", Out::Single, "0.25", nullptr},
    {btyString, "1.5kg", Out::Double, nullptr, "Error converting string value \"1.5kg\""},
    {btyString, "TRUE", Out::Bool, "true", nullptr},
    {btyString, "yes", Out::Bool, "false", nullptr},
    {btyInt4, "0", Out::Bool, "false", nullptr},
    {btyDouble, "0.5", Out::Bool, "true", nullptr},
    {btySingle, "nan", Out::Bool, "false", nullptr},
    {btyDouble, "-nan", Out::Bool, "false", nullptr},
    {btyString, "abc", Out::Char, "a", nullptr},
    {btyString, "abc", Out::WChar, "97", nullptr},
    {btyWString, "", Out::WChar, "0", nullptr},
    {btyChar, "z", Out::WChar, "122", nullptr},
    {btyChar, "z", Out::Str, "z", nullptr},
    {btyDouble, "123.456", Out::Str, "123.456", nullptr},
    {btySingle, "1.5", Out::Str, "1.5", nullptr},
    {btyBool, "true", Out::Str, "true", nullptr},
    {btyWString, "h\xC3\xA9", Out::Unicode, "h\xC3\xA9", nullptr},
    {btyChar, "a", Out::Int, nullptr, "Invalid type conversion"},
    {btyChar, "a", Out::Double, nullptr, "Invalid type conversion"},
    {btyWChar, "a", Out::Bool, nullptr, "Invalid type conversion"},
    {btyInt4, "1", Out::Char, nullptr, "Invalid type conversion"},
    {btyDouble, "1", Out::WChar, nullptr, "Invalid type conversion"},
};

TEST(TypedValueConversion, ReadersFollowTheConversionTable) {
  int row = 0;
  for (const GetCase& c : kGetCases) {
    ++row;
    auto v = scalar(c.source);
    v->setValue(std::string_view(c.init));
    std::string got;
    // got is only compared when no error is expected, since a throwing reader leaves it empty.
    std::string err = errorOf([&] { got = readAs(*v, c.reader); });
    if (c.error) {
      EXPECT_EQ(err, c.error) << "row " << row;
    } else {
      EXPECT_EQ(err, "") << "row " << row;
      EXPECT_EQ(got, c.expect) << "row " << row;
    }
  }
}

// Reading a scalar kind from a record or an array fails with a message naming the reader. The
// Single and Double readers share the wording "real value".
TEST(TypedValueConversion, ReadersRefuseArraysRecordsAndEmptyScalars) {
  struct Case {
    Out reader;
    const char* shapeError;
    const char* noDataError;
  };
  const Case cases[] = {
      {Out::Bool, "Attempt to read Boolean value from array or collection",
       "No value assigned to Boolean"},
      {Out::Char, "Attempt to read character value from array or collection",
       "No value assigned to Character"},
      {Out::Double, "Attempt to read real value from array or collection",
       "No value assigned to Real type"},
      {Out::Single, "Attempt to read real value from array or collection",
       "No value assigned to real type"},
      {Out::Int, "Attempt to read integer value from array or collection",
       "No value assigned to integer"},
      {Out::Str, "Attempt to read scalar value from array or collection",
       "No value assigned to string"},
      {Out::Unicode, "Attempt to read wide string value from array or collection",
       "No value assigned to wide string"},
      {Out::WChar, "Attempt to read wide character value from array or collection",
       "No value assigned to wide character"},
  };
  auto record = fromXML("<type name=\"rec\"><field name=\"a\" kind=\"double\"/></type>");
  // An array of one element is still an array, so scalar readers refuse it like the record.
  auto array = std::make_unique<TDDMLValue>("arr", btyInt4, 1);
  auto stringWithoutData = fromXML("<type kind=\"string\"/>");
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { readAs(*record, c.reader); }), c.shapeError);
    EXPECT_EQ(errorOf([&] { readAs(*array, c.reader); }), c.shapeError);
  }
  // A defined scalar converts to nothing.
  auto definedScalar = std::make_unique<TDDMLValue>("d", btyDefined);
  // The string reader has its own message; the others share "Invalid type conversion".
  EXPECT_EQ(errorOf([&] { definedScalar->asString(); }), "Invalid type conversion to string");
  EXPECT_EQ(errorOf([&] { definedScalar->asDouble(); }), "Invalid type conversion");
  (void)stringWithoutData;
}

// Loops over every base type from btyInt1 to btyWString by enum value, so the range relies on the
// enum's order. Each new scalar has units "-". Texts start empty with a Count of 0 and report 4
// bytes. Characters start at code 0, and fixed-size kinds read as 0.0 and take fixedSizeOf bytes.
TEST(TypedValueConversion, NewScalarsHoldZero) {
  for (int t = btyInt1; t <= btyWString; ++t) {
    auto v = scalar(static_cast<TBaseType>(t));
    EXPECT_TRUE(v->isScalar());
    EXPECT_EQ(v->units(), "-");
    if (t == btyString || t == btyWString) {
      EXPECT_EQ(v->Count(), 0);
      EXPECT_EQ(v->asString(), "");
      EXPECT_EQ(v->sizeBytes(), 4u);
    } else if (t == btyChar || t == btyWChar) {
      EXPECT_EQ(v->asWideChar(), u'\0');
    } else {
      EXPECT_EQ(v->asDouble(), 0.0) << t;
      EXPECT_EQ(v->sizeBytes(), fixedSizeOf(static_cast<TBaseType>(t)));
    }
  }
  // Writing one character into a text kind gives it a Count of 1, whichever character width is
  // written.
  auto w = scalar(btyWString);
  w->setValue('x');
  EXPECT_EQ(w->Count(), 1);
  EXPECT_EQ(w->asWideChar(), u'x');
  auto s = scalar(btyString);
  s->setValue(u'y');
  EXPECT_EQ(s->Count(), 1);
}

// The fixed form keeps six significant digits for ordinary magnitudes: 12345.67 gives 12345.7 and
// 123456.7 gives 123457. Whole numbers up to 15 digits stay whole. Very small or large values
// switch to an exponent form with 14 decimals. The general form is the shortest text that reads
// back exactly, so 0.1 + 0.2 keeps all its digits there.
TEST(TypedValueConversion, RealTexts) {
  struct Case {
    double x;
    const char* fixed;    // formatRealValue
    const char* general;  // formatGeneralReal
  };
  const Case cases[] = {
      {0, "0.0", "0"},
      {1.5, "1.5", "1.5"},
      {2, "2.0", "2"},
      {-2, "-2.0", "-2"},
      {123.456, "123.456", "123.456"},
      {12345.67, "12345.7", "12345.67"},
      {123456.7, "123457", "123456.7"},
      {0.001234567, "0.00123457", "0.001234567"},
      {0.1, "0.1", "0.1"},
      {1e-7, "1.00000000000000E-7", "1E-7"},
      {1.5e-7, "1.50000000000000E-7", "1.5E-7"},
      {0.00001, "0.00001", "0.00001"},
      {123456789012345.0, "123456789012345", "123456789012345"},
      {1.5e20, "1.50000000000000E+20", "1.5E20"},
      {0.1 + 0.2, "0.3", "0.30000000000000004"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatRealValue(c.x), c.fixed) << c.x;
    EXPECT_EQ(formatGeneralReal(c.x), c.general) << c.x;
    // The general text reads back to the same double.
    auto v = scalar(btyDouble);
    // Writing the general text back must restore the identical double. That would fail for 0.1 +
    // 0.2 with the six-digit fixed form.
    v->setValue(std::string_view(formatGeneralReal(c.x)));
    EXPECT_EQ(v->asDouble(), c.x);
  }
  // A float argument gives "0.1", not the longer expansion of the same value held as a double. So
  // a float is written at its own precision.
  EXPECT_EQ(formatGeneralReal(0.1f), "0.1");
}

// -- assignment rules -----------------------------------------------------------------------------

struct AssignCase {
  const char* dst;
  const char* src;
  // The value canAssignFrom is expected to return: 0, 1 or 2.
  int expect;
};

// Equivalent unit spellings (Mg/m^3 and g/cc, mg/kg and ppm, - and 0-1) give 0, as do a
// blank-padded unit and a missing one. Parentheses around a unit do not stop a match. Widening or
// narrowing between numeric kinds gives 1; kg against g, text into number or char, and boolean
// into double give 2. For records, field names match case-free and are paired by name, not
// position. The destination may have fields the source lacks (1), but not the reverse (2).
const AssignCase kAssignCases[] = {
    {"<type kind=\"double\" unit=\"(kg)\"/>", "<type kind=\"integer4\" unit=\"kg\"/>", 1},
    {"<type kind=\"double\" unit=\"g\"/>", "<type kind=\"integer4\" unit=\"kg\"/>", 2},
    {"<type kind=\"double\" unit=\"Mg/m^3\"/>", "<type kind=\"double\" unit=\"g/cc\"/>", 0},
    {"<type kind=\"double\" unit=\"mg/kg\"/>", "<type kind=\"double\" unit=\"ppm\"/>", 0},
    {"<type kind=\"double\" unit=\"-\"/>", "<type kind=\"double\" unit=\"0-1\"/>", 0},
    {"<type kind=\"double\" unit=\" kg \"/>", "<type kind=\"double\"/>", 0},
    {"<type kind=\"double\" unit=\"kg\"/>", "<type kind=\"double\" unit=\"g\"/>", 2},
    {"<type kind=\"integer1\"/>", "<type kind=\"integer8\"/>", 1},
    {"<type kind=\"integer4\"/>", "<type kind=\"double\"/>", 2},
    {"<type kind=\"single\"/>", "<type kind=\"integer2\"/>", 1},
    {"<type kind=\"string\"/>", "<type kind=\"char\"/>", 1},
    {"<type kind=\"wchar\"/>", "<type kind=\"char\"/>", 1},
    {"<type kind=\"char\"/>", "<type kind=\"string\"/>", 2},
    {"<type kind=\"wstring\"/>", "<type kind=\"string\"/>", 1},
    {"<type kind=\"wstring\"/>", "<type kind=\"wchar\"/>", 1},
    {"<type kind=\"string\"/>", "<type kind=\"wstring\"/>", 2},
    {"<type kind=\"double\"/>", "<type kind=\"string\"/>", 2},
    {"<type kind=\"boolean\"/>", "<type kind=\"boolean\"/>", 0},
    {"<type kind=\"double\"/>", "<type kind=\"boolean\"/>", 2},
    // shapes
    {"<type kind=\"double\" array=\"T\"/>", "<type kind=\"double\"/>", 2},
    {"<type kind=\"double\"/>", "<type kind=\"double\" array=\"T\"/>", 2},
    {"<type kind=\"double\" array=\"T\"/>",
     "<type kind=\"integer4\" array=\"T\"><element kind=\"integer4\"/></type>", 1},
    {"<type kind=\"double\" array=\"T\" unit=\"kg\"/>",
     "<type kind=\"double\" array=\"T\" unit=\"g\"/>", 2},
    {"<type kind=\"double\" array=\"T\"/>", "<type kind=\"double\" array=\"T\"/>", 0},
    {"<type><field name=\"a\" kind=\"double\"/></type>", "<type kind=\"double\"/>", 2},
    // records
    {"<type><field name=\"a\" kind=\"double\"/><field name=\"b\" kind=\"integer4\"/></type>",
     "<type><field name=\"A\" kind=\"double\"/><field name=\"b\" kind=\"integer4\"/></type>", 0},
    {"<type><field name=\"b\" kind=\"double\"/><field name=\"a\" kind=\"double\"/><field "
     "name=\"c\" kind=\"double\"/></type>",
     "<type><field name=\"a\" kind=\"double\"/><field name=\"b\" kind=\"double\"/></type>", 1},
    {"<type><field name=\"a\" kind=\"double\"/></type>",
     "<type><field name=\"a\" kind=\"double\"/><field name=\"b\" kind=\"double\"/></type>", 2},
    {"<type><field name=\"a\" kind=\"double\"/><field name=\"b\" kind=\"double\"/></type>",
     "<type><field name=\"b\" kind=\"double\"/><field name=\"a\" kind=\"integer4\"/></type>", 1},
    {"<type><field name=\"a\" kind=\"char\"/></type>",
     "<type><field name=\"a\" kind=\"double\"/></type>", 2},
    {"<type><field name=\"a\" kind=\"double\"/></type>",
     "<type><field name=\"a\" kind=\"double\"/></type>", 0},
};

// Both values are rebuilt for every row, so no row sees the effect of another.
TEST(TypedValueAssignment, CanAssignFromTable) {
  int row = 0;
  for (const AssignCase& c : kAssignCases) {
    ++row;
    auto dst = fromXML(c.dst);
    auto src = fromXML(c.src);
    int dstCount = dst->memberCount(), srcCount = src->memberCount();
    EXPECT_EQ(dst->canAssignFrom(src.get()), c.expect) << "row " << row;
    // Asking never changes either value (an empty array stays empty).
    EXPECT_EQ(dst->memberCount(), dstCount) << "row " << row;
    EXPECT_EQ(src->memberCount(), srcCount) << "row " << row;
  }
  // A null source always gives 2.
  auto d = scalar(btyDouble);
  EXPECT_EQ(d->canAssignFrom(nullptr), 2);
}

// Assigning one value to another converts between kinds as the writers do: a text "42" fills an
// integer, and a double fills a string. Kinds that cannot convert throw with both names. A text
// that does not parse throws the text-conversion error.
TEST(TypedValueAssignment, WholeValueAssignment) {
  auto i = scalar(btyInt4, "i");
  auto s = scalar(btyString, "s");
  s->setValue("42");
  EXPECT_TRUE(i->setValue(s.get()));
  EXPECT_EQ(i->asInteger(), 42);
  auto d = scalar(btyDouble, "d");
  d->setValue(2.5);
  EXPECT_TRUE(s->setValue(d.get()));
  EXPECT_EQ(s->asString(), "2.5");
  auto c = scalar(btyChar, "c");
  EXPECT_EQ(errorOf([&] { c->setValue(i.get()); }), "Incompatible assignment from i to c");
  // The cast selects the overload taking a value; a null value returns false rather than throwing.
  EXPECT_FALSE(c->setValue(static_cast<const TTypedValue*>(nullptr)));
  s->setValue("abc");
  EXPECT_EQ(errorOf([&] { d->setValue(s.get()); }), "Error converting string value \"abc\"");

  // Arrays take the source's count; records assign by position.
  auto src = std::make_unique<TDDMLValue>("src", btyInt4, 3);
  // An array destination takes the source's element count, here growing from 1 to 3, and converts
  // each element to its own kind.
  for (int k = 1; k <= 3; ++k) src->getMember(k)->setValue(k * 10);
  auto dst = std::make_unique<TDDMLValue>("dst", btyDouble, 1);
  EXPECT_TRUE(dst->setValue(src.get()));
  ASSERT_EQ(dst->memberCount(), 3);
  EXPECT_EQ(dst->getMember(3)->asDouble(), 30.0);
  auto scalarSrc = scalar(btyDouble, "x");
  EXPECT_EQ(errorOf([&] { dst->setValue(scalarSrc.get()); }),
            "Incompatible assignment from x to dst");

  // Records assign member by member in order, whatever the names, so x and y fill a and b.
  auto r1 = fromXML(
      "<type name=\"r1\"><field name=\"a\" kind=\"double\"/><field name=\"b\" "
      "kind=\"string\"/></type>");
  auto r2 = fromXML(
      "<type name=\"r2\"><field name=\"x\" kind=\"integer4\"/><field name=\"y\" "
      "kind=\"integer4\"/></type>");
  r2->getMember(1)->setValue(7);
  r2->getMember(2)->setValue(8);
  EXPECT_TRUE(r1->setValue(r2.get()));
  EXPECT_EQ(r1->getMember(1)->asDouble(), 7.0);
  EXPECT_EQ(r1->getMember(2)->asString(), "8");
  auto r3 = fromXML("<type name=\"r3\"><field name=\"x\" kind=\"integer4\"/></type>");
  EXPECT_FALSE(r1->setValue(r3.get()));  // the last member had no source
  // The first member was still overwritten by r3's unset x before the missing second source was
  // found, so the record assignment is not all-or-nothing.
  EXPECT_EQ(r1->getMember(1)->asDouble(), 0.0);
}

// A text assigned as a value goes into an integer as the same text written there does: parsed
// in 32 bits for up to 4 bytes (and then cut to the width), in 64 for 8 bytes, and refused with
// the same message past that, from either kind of text.
TEST(TypedValueAssignment, TextIntoIntegersTakesTheTargetsWidth) {
  // Texts wrap into integer1 and integer2 after 32-bit parsing (128 becomes -128, 32768 becomes
  // -32768). Beyond the 32-bit range they are refused for integer4, and beyond 64 bits for
  // integer8.
  struct Case {
    TBaseType target;
    const char* text;
    const char* expect;  // nullptr: refused
  } const cases[] = {
      {btyInt1, "127", "127"},
      {btyInt1, "-128", "-128"},
      {btyInt1, "128", "-128"},
      {btyInt2, "32767", "32767"},
      {btyInt2, "-32768", "-32768"},
      {btyInt2, "32768", "-32768"},
      {btyInt4, "2147483647", "2147483647"},
      {btyInt4, "-2147483648", "-2147483648"},
      {btyInt4, "2147483648", nullptr},
      {btyInt4, "-2147483649", nullptr},
      {btyInt4, "3000000000", nullptr},
      {btyInt8, "9223372036854775807", "9223372036854775807"},
      {btyInt8, "-9223372036854775808", "-9223372036854775808"},
      {btyInt8, "9223372036854775808", nullptr},
      {btyInt8, "-9223372036854775809", nullptr},
  };
  for (const Case& c : cases) {
    for (TBaseType source : {btyString, btyWString}) {
      SCOPED_TRACE(std::string(c.text) + (source == btyString ? " as string" : " as wstring"));
      auto direct = scalar(c.target, "direct");
      const std::string directError = errorOf([&] { direct->setValue(std::string_view(c.text)); });
      auto text = scalar(source, "t");
      text->setValue(std::string_view(c.text));
      auto assigned = scalar(c.target, "assigned");
      // Starting at 5 makes a refused assignment visible as the old value remaining.
      assigned->setValue(std::int64_t{5});
      const std::string error = errorOf([&] { assigned->setValue(text.get()); });
      if (c.expect) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(assigned->asString(), c.expect);
        EXPECT_EQ(direct->asString(), c.expect);
      } else {
        EXPECT_EQ(error, std::string("Error converting string value \"") + c.text + "\"");
        EXPECT_EQ(assigned->asString(), "5");  // the old value stays
      }
      // Writing the text directly and assigning it from a text value must fail, or succeed, with
      // the same message.
      EXPECT_EQ(error, directError);
    }
  }
}

// -- structure ------------------------------------------------------------------------------------

// The usual writes and reads (a 4-byte integer or a double holding data) are inline; the
// conversions they stand beside must give the same bytes, readings and errors, on scalars and on
// the elements of a packed array alike.
TEST(TypedValueConversion, InlineIntegerAndDoubleAccessAgreeWithTheConversions) {
  // The integers straddle each width: the 32-bit limits and one past them, a value above 2^32, and
  // the 64-bit extremes.
  const std::int64_t integers[] = {0,
                                   1,
                                   -1,
                                   std::numeric_limits<std::int32_t>::max(),
                                   std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1,
                                   std::int64_t{std::numeric_limits<std::int32_t>::min()} - 1,
                                   (std::int64_t{1} << 40) + 7,
                                   std::numeric_limits<std::int64_t>::min(),
                                   std::numeric_limits<std::int64_t>::max()};
  // The reals include signed zero, the smallest subnormal, infinity and NaN, where the two paths
  // could most easily differ in bytes.
  const double reals[] = {0.0, -0.0, 1.5, -2.25, 1e300, 5e-324,
                          std::numeric_limits<double>::infinity(), std::nan("")};
  // Text and character kinds refuse numbers, so their rows compare errors rather than data.
  const TBaseType kinds[] = {btyInt1, btyInt2, btyInt4, btyInt8, btySingle, btyDouble, btyBool,
                             btyString, btyChar};
  // A fresh value of the kind: a scalar, or the second element of a packed array.
  auto fresh = [](TBaseType t, bool element, std::unique_ptr<TDDMLValue>& holder) {
    // holder owns the whole value, and the returned pointer points into it, so holder must outlive
    // that pointer. The middle element of three tests addressing inside packed data.
    holder = element ? std::make_unique<TDDMLValue>("a", t, 3) : scalar(t);
    return element ? holder->getMember(2) : holder.get();
  };
  for (const TBaseType t : kinds)
    for (const bool element : {false, true}) {
      for (const std::int64_t x : integers) {
        // Two separate holders keep the two paths from sharing storage.
        std::unique_ptr<TDDMLValue> a, b;
        TTypedValue* inlined = fresh(t, element, a);
        TTypedValue* general = fresh(t, element, b);
        const std::string e1 = errorOf([&] { inlined->setValue(x); });
        const std::string e2 = errorOf([&] { TypedValueAccess::setInteger(*general, x); });
        EXPECT_EQ(e1, e2) << t << " " << x;
        // Comparing the whole holders' data, not just the element, also catches a write that
        // strays outside the element.
        EXPECT_EQ(a->getData(), b->getData()) << t << " " << x << " element " << element;
        std::int64_t r1 = 0, r2 = 0;
        EXPECT_EQ(errorOf([&] { r1 = inlined->asInteger(); }),
                  errorOf([&] { r2 = TypedValueAccess::integer(*general); }))
            << t << " " << x;
        EXPECT_EQ(r1, r2) << t << " " << x;
      }
      // Only writes are compared for reals; the integer readers above already cover reads on the
      // same kinds.
      for (const double x : reals) {
        std::unique_ptr<TDDMLValue> a, b;
        TTypedValue* inlined = fresh(t, element, a);
        TTypedValue* general = fresh(t, element, b);
        const std::string e1 = errorOf([&] { inlined->setValue(x); });
        const std::string e2 = errorOf([&] { TypedValueAccess::setReal(*general, x); });
        EXPECT_EQ(e1, e2) << t << " " << x;
        EXPECT_EQ(a->getData(), b->getData()) << t << " " << x << " element " << element;
      }
    }
}

// A single is written and read inline when the value is a single holding data; the bytes,
// the readings and the errors must be those of the conversions, for every kind of value.
TEST(TypedValueConversion, InlineSingleAccessAgreesWithTheConversion) {
  // The values include the largest and smallest magnitudes a float holds, infinity and NaN.
  const float singles[] = {0.0f,
                           -0.0f,
                           1.5f,
                           -2.25f,
                           3.4e38f,
                           1e-45f,
                           16777217.0f,
                           std::numeric_limits<float>::infinity(),
                           std::nanf("")};
  const TBaseType kinds[] = {btyInt1, btyInt2,  btyInt4,   btyInt8, btySingle,
                             btyDouble, btyBool, btyString, btyChar};
  // Floats are compared by bit pattern, so NaN matches NaN and -0.0 differs from 0.0, which ==
  // would not do.
  const auto bits = [](float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  auto fresh = [](TBaseType t, int shape, std::unique_ptr<TDDMLValue>& holder) -> TTypedValue* {
    switch (shape) {
      case 0:  // a scalar
        holder = scalar(t);
        return holder.get();
      case 1:  // the second element of a packed array
        holder = std::make_unique<TDDMLValue>("a", t, 3);
        return holder->getMember(2);
      // Both paths must refuse the same way here, giving equal error messages and leaving the data
      // alike.
      default:  // an array itself: neither reads nor writes a single
        holder = std::make_unique<TDDMLValue>("a", t, 2);
        return holder.get();
    }
  };
  for (const TBaseType t : kinds)
    for (int shape = 0; shape < 3; ++shape)
      for (const float x : singles) {
        std::unique_ptr<TDDMLValue> a, b;
        TTypedValue* inlined = fresh(t, shape, a);
        TTypedValue* general = fresh(t, shape, b);
        const std::string e1 = errorOf([&] { inlined->setValue(x); });
        const std::string e2 = errorOf([&] { TypedValueAccess::setSingle(*general, x); });
        EXPECT_EQ(e1, e2) << t << " " << x << " shape " << shape;
        EXPECT_EQ(a->getData(), b->getData()) << t << " " << x << " shape " << shape;
        float r1 = 0, r2 = 0;
        EXPECT_EQ(errorOf([&] { r1 = inlined->asSingle(); }),
                  errorOf([&] { r2 = TypedValueAccess::single(*general); }))
            << t << " " << x << " shape " << shape;
        EXPECT_EQ(bits(r1), bits(r2)) << t << " " << x << " shape " << shape;
      }
  // A single read before anything was written, and after a single was written.
  auto s = scalar(btySingle);
  // A fresh single reads 0.0f, and a written single reads back through both the single and the
  // double reader.
  EXPECT_EQ(s->asSingle(), 0.0f);
  s->setValue(-7.5f);
  EXPECT_EQ(s->asSingle(), -7.5f);
  EXPECT_EQ(s->asDouble(), -7.5);
}

// Members are found inline for a record's or an array's indexes in range; every other index
// (a scalar's own 1, an array's template 0, out of range) goes the general way. Both agree.
TEST(TypedValueStructure, InlineMemberLookUpAgreesWithTheGeneralOne) {
  // Growing to 2 and emptying again leaves a template at index 0, unlike an array that was never
  // filled.
  auto emptied = fromXML("<type kind=\"double\" array=\"T\"/>");
  emptied->setElementCount(2);
  emptied->setElementCount(0);
  // Covers a scalar, a record, a packed array, an array of records, an emptied array with a
  // template and a type with nothing in it.
  const std::unique_ptr<TDDMLValue> values[] = {
      scalar(btyDouble),
      fromXML("<type name=\"r\"><field name=\"a\" kind=\"integer4\"/><field name=\"b\" "
              "kind=\"string\"/></type>"),
      std::make_unique<TDDMLValue>("a", btyInt4, 3),
      fromXML("<type array=\"T\"><element><field name=\"d\" kind=\"integer4\"/></element>"
              "</type>"),
      std::move(emptied),
      fromXML("<type/>"),
  };
  // Indexes run from -2 to two past the count, covering negatives, the template slot 0, every
  // member and beyond.
  for (const auto& v : values)
    for (int i = -2; i <= v->memberCount() + 2; ++i)
      EXPECT_EQ(v->getMember(i), TypedValueAccess::member(*v, i)) << v->getText() << " " << i;
}

TEST(TypedValueStructure, ElementCountAndTemplate) {
  auto a = std::make_unique<TDDMLValue>("a", btyDouble, 3);
  for (int k = 1; k <= 3; ++k) a->getMember(k)->setValue(k + 0.5);
  // Shrinking works from the end; the last one removed (element 1) is kept as template.
  TTypedValue* first = a->getMember(1);
  // Emptying keeps the removed first element as template, reachable as member 0.
  a->setElementCount(0);
  EXPECT_EQ(a->memberCount(), 0);
  EXPECT_EQ(a->elementTemplate(), first);
  EXPECT_EQ(a->getMember(0), first);
  // Growing back puts the template in as member 1 with its data. New elements copy it, so member 2
  // reads 1.5, and afterwards no template remains.
  a->setElementCount(2);
  ASSERT_EQ(a->memberCount(), 2);
  EXPECT_EQ(a->getMember(1), first);
  EXPECT_EQ(a->getMember(2)->asDouble(), 1.5);
  EXPECT_EQ(a->elementTemplate(), nullptr);
  EXPECT_EQ(a->getMember(3), nullptr);
  EXPECT_EQ(a->getMember(-1), nullptr);

  // An array never filled has no template, yet growing still creates elements of its base type.
  auto empty = fromXML("<type kind=\"double\" array=\"T\"/>");
  EXPECT_EQ(empty->getMember(0), nullptr);
  empty->setElementCount(2);
  EXPECT_EQ(empty->memberCount(), 2);
  EXPECT_EQ(empty->getMember(2)->baseType(), btyDouble);

  // A scalar is its own member 1, has no member 0 and cannot be grown.
  auto s = scalar(btyDouble);
  EXPECT_EQ(s->getMember(1), s.get());
  EXPECT_EQ(s->getMember(0), nullptr);
  EXPECT_EQ(errorOf([&] { s->setElementCount(2); }),
            "Cannot add an array member to a non-array type.");
}

// Indexes are 1-based. An index above the count is ignored, while 0 throws with the 0-based index
// -1 in its message.
TEST(TypedValueStructure, DeleteElement) {
  auto a = std::make_unique<TDDMLValue>("a", btyInt4, 4);
  for (int k = 1; k <= 4; ++k) a->getMember(k)->setValue(k);
  a->deleteElement(2);
  ASSERT_EQ(a->memberCount(), 3);
  EXPECT_EQ(a->asText(), "[1, 3, 4]");
  a->deleteElement(9);  // above the count: nothing
  EXPECT_EQ(a->memberCount(), 3);
  EXPECT_EQ(errorOf([&] { a->deleteElement(0); }), "List index out of bounds (-1)");
  a->deleteElement(1);
  a->deleteElement(1);
  TTypedValue* only = a->getMember(1);
  // Deleting the last element keeps it as the template, and the emptied array's data is the four
  // bytes checked.
  a->deleteElement(1);
  EXPECT_EQ(a->memberCount(), 0);
  EXPECT_EQ(a->elementTemplate(), only);
  EXPECT_EQ(a->getData(), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

// A value whose kind, shape and whole form can be changed in place, as descendants do.
struct Reshapable : TDDMLValue {
  using TDDMLValue::TDDMLValue;
  using TTypedValue::initFromValue;
  using TTypedValue::setBaseType;
  using TTypedValue::setShape;
};

// A record holding a nested record, an integer array, a boolean and a double, so changes can be
// made at several depths.
const char* const kHerdType =
    "<type name=\"herd\" kind=\"defined\"><field name=\"pen\" kind=\"defined\"><field "
    "name=\"name\" kind=\"string\"/></field><field name=\"cows\" kind=\"integer4\" "
    "array=\"T\"/><field name=\"fed\" kind=\"boolean\"/><field name=\"mass\" "
    "kind=\"double\"/></type>";

// shapeCount moves on any change of name, element count, members, kind or shape, even deep inside
// the value, and even when rebuilding from an identical copy. Writing data leaves it, as does
// setting an equal count, assigning or reading an equal number of elements, or setting the same
// kind or shape. In those cases the array's own count is unchanged too.
TEST(TypedValueStructure, ShapeCountMovesWithEveryChangeOfShapeButNotWithData) {
  struct Case {
    const char* what;
    std::function<void(Reshapable&)> change;
    bool moves;
  };
  // Looks up the array field anew each time, because changes of shape may replace it.
  const auto cows = [](TTypedValue& h) { return h.getFieldByName("cows"); };
  const Case cases[] = {
      {"a field renamed", [](Reshapable& h) { h.getFieldByName("fed")->setName("hungry"); },
       true},
      {"a field of a field renamed",
       [](Reshapable& h) { h.getFieldByName("pen")->getFieldByName("name")->setName("title"); },
       true},
      {"the value renamed", [](Reshapable& h) { h.setName("flock"); }, true},
      {"an array grown", [&](Reshapable& h) { cows(h)->setElementCount(3); }, true},
      {"an array shrunk", [&](Reshapable& h) { cows(h)->setElementCount(1); }, true},
      {"an array emptied", [&](Reshapable& h) { cows(h)->setElementCount(0); }, true},
      {"an element deleted", [&](Reshapable& h) { cows(h)->deleteElement(1); }, true},
      {"the last element deleted",
       [&](Reshapable& h) {
         cows(h)->deleteElement(2);
         cows(h)->deleteElement(1);
       },
       true},
      {"an element added", [&](Reshapable& h) { cows(h)->addScalar("", btyInt4); }, true},
      {"a field added", [](Reshapable& h) { h.addScalar("calves", btyInt4); }, true},
      {"a member added",
       [](Reshapable& h) { h.addMember(std::make_unique<TDDMLValue>("age", btyDouble)); },
       true},
      {"an array assigned from a longer one",
       [&](Reshapable& h) {
         TDDMLValue longer("cows", btyInt4, 3);
         cows(h)->setValue(longer);
       },
       true},
      {"an array read from a block of more elements",
       [&](Reshapable& h) {
         TDDMLValue longer("cows", btyInt4, 3);
         cows(h)->setData(longer.getData());
       },
       true},
      {"the kind changed", [](Reshapable& h) { h.setBaseType(btyInt4); }, true},
      {"the shape changed", [](Reshapable& h) { h.setShape(false, true, false); }, true},
      {"rebuilt from another type text",
       [](Reshapable& h) {
         TDDMLValue other(
             "<type name=\"herd\" kind=\"defined\"><field name=\"fed\" kind=\"boolean\"/>"
             "<field name=\"mass\" kind=\"double\"/></type>",
             "");
         h.initFromValue(other);
       },
       true},
      {"rebuilt from a copy of itself",
       [](Reshapable& h) {
         TDDMLValue same(static_cast<const TTypedValue&>(h));
         h.initFromValue(same);
       },
       true},
      {"data written",
       [&](Reshapable& h) {
         h.getFieldByName("pen")->getFieldByName("name")->setValue("north fold");
         cows(h)->getMember(1)->setValue(7);
         h.getFieldByName("fed")->setValue(true);
         h.getFieldByName("mass")->setValue(412.5);
       },
       false},
      {"the same element count set", [&](Reshapable& h) { cows(h)->setElementCount(2); },
       false},
      {"an array assigned from one as long",
       [&](Reshapable& h) {
         TDDMLValue same("cows", btyInt4, 2);
         same.getMember(2)->setValue(9);
         cows(h)->setValue(same);
       },
       false},
      {"a block of as many elements read",
       [&](Reshapable& h) {
         TDDMLValue same("cows", btyInt4, 2);
         same.getMember(1)->setValue(5);
         cows(h)->setData(same.getData());
       },
       false},
      {"the same kind set", [](Reshapable& h) { h.setBaseType(btyDefined); }, false},
      {"the same shape set", [](Reshapable& h) { h.setShape(false, false, true); }, false},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh herd with two cows, so changes never accumulate between
    // cases.
    Reshapable herd(kHerdType, "");
    cows(herd)->setElementCount(2);
    const std::uint64_t before = herd.shapeCount();
    const std::uint64_t cowsBefore = cows(herd) ? cows(herd)->shapeCount() : 0;
    c.change(herd);
    EXPECT_EQ(herd.shapeCount() != before, c.moves) << c.what;
    if (!c.moves) {
      EXPECT_EQ(cows(herd)->shapeCount(), cowsBefore) << c.what;
      EXPECT_EQ(cows(herd)->memberCount(), 2) << c.what;
    }
  }
}

TEST(TypedValueStructure, NewValuesNeverRepeatAShapeCount) {
  std::vector<std::uint64_t> seen;
  auto original = fromXML(kHerdType);
  seen.push_back(original->shapeCount());
  for (int i = 0; i < 20; ++i) {
    // Each new value, also one built where an earlier one lay, has a count of its own.
    auto copy = std::make_unique<TDDMLValue>(static_cast<const TTypedValue&>(*original));
    auto scalarValue = scalar(btyDouble);
    seen.push_back(copy->shapeCount());
    seen.push_back(scalarValue->shapeCount());
    seen.push_back(copy->getMember(1)->shapeCount());
  }
  // Sorting and then searching for equal neighbours finds any duplicate among the original's count
  // and the counts of 20 copies, 20 scalars and 20 members.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  // A member taken off and left as an array's template no longer moves the array's count.
  auto a = std::make_unique<TDDMLValue>("a", btyDouble, 1);
  // Emptying the array moves its count; the expectations below are measured after that.
  a->setElementCount(0);
  const std::uint64_t emptied = a->shapeCount();
  ASSERT_NE(a->elementTemplate(), nullptr);
  // Data written into the template does not move the array's count, since the template is no
  // longer a member.
  a->elementTemplate()->setValue(2.5);
  EXPECT_EQ(a->shapeCount(), emptied);
  // Once the template rejoins as member 1, changes to it count for the array again.
  a->setElementCount(1);
  EXPECT_NE(a->shapeCount(), emptied);
  const std::uint64_t refilled = a->shapeCount();
  a->getMember(1)->setName("first");
  EXPECT_NE(a->shapeCount(), refilled);
}

TEST(TypedValueStructure, FieldsUnitsAndText) {
  auto r = fromXML(
      "<type name=\"r\"><field name=\"Alpha\" kind=\"double\" unit=\"kg\"/>"
      "<field name=\"list\" kind=\"integer4\" array=\"T\"><element kind=\"integer4\"/></field>"
      "<field name=\"s\" kind=\"string\"/></type>");
  // Field names are found case-free, and a missing one gives null rather than an error.
  EXPECT_EQ(r->getFieldByName("alpha"), r->getMember(1));
  EXPECT_TRUE(r->hasField("ALPHA"));
  EXPECT_FALSE(r->hasField("beta"));
  EXPECT_EQ(r->getFieldByName("beta"), nullptr);
  // Asking a scalar for a field throws, while hasField on it just answers false.
  EXPECT_EQ(errorOf([&] { r->getMember(1)->getFieldByName("x"); }),
            "Cannot access members for scalar or array");
  EXPECT_FALSE(r->getMember(1)->hasField("x"));

  TTypedValue* s = r->getFieldByName("s");
  s->setUnits("kg");
  EXPECT_EQ(s->units(), "");  // built from XML without a unit; a text takes none
  TTypedValue* list = r->getFieldByName("list");
  // Units set on an array reach its existing elements and elements added later.
  list->setUnits("d");
  EXPECT_EQ(list->getMember(1)->units(), "d");
  list->setElementCount(3);
  EXPECT_EQ(list->getMember(3)->units(), "d");
  r->setUnits("kg");
  EXPECT_EQ(r->units(), "");  // a record keeps its units

  // A text scalar built directly keeps "-" when given units, whereas the one built from XML keeps
  // "".
  auto str = scalar(btyString);
  str->setUnits("kg");
  EXPECT_EQ(str->units(), "-");

  r->getMember(1)->setValue(1.5);
  s->setValue("x");
  list->getMember(2)->setValue(5);
  // asText writes records as "name: value" pairs and arrays as a bracketed list, nested as deep as
  // the value goes.
  EXPECT_EQ(r->asText(), "[Alpha: 1.5, list: [0, 5, 0], s: x]");
  EXPECT_EQ(r->Count(), 3);
  EXPECT_EQ(r->typeName(), "defined");
}

// Values named "a" and "b" compare equal, so names are not part of equality, but base type and
// data are.
TEST(TypedValueStructure, EqualsComparesTypeShapeAndData) {
  auto a = std::make_unique<TDDMLValue>("a", btyDouble, 2);
  auto b = std::make_unique<TDDMLValue>("b", btyDouble, 2);
  EXPECT_TRUE(a->equals(b.get()));
  b->getMember(2)->setValue(1.0);
  EXPECT_FALSE(a->equals(b.get()));
  auto c = std::make_unique<TDDMLValue>("c", btySingle, 2);
  EXPECT_FALSE(a->equals(c.get()));
  EXPECT_FALSE(a->equals(nullptr));
  auto s1 = scalar(btyString), s2 = scalar(btyString);
  s1->setValue("ab");
  s2->setValue("ac");
  EXPECT_FALSE(s1->equals(s2.get()));
  s2->setValue("ab");
  EXPECT_TRUE(s1->equals(s2.get()));
}

TEST(TypedValueStructure, CopyKeepsValuesAndTemplate) {
  auto a = std::make_unique<TDDMLValue>("a", btyInt2, 2);
  a->getMember(1)->setValue(-3);
  a->setUnits("m");
  TDDMLValue copy(*a);
  EXPECT_TRUE(copy.equals(a.get()));
  EXPECT_EQ(copy.units(), "m");
  // A copy of an emptied array brings its template along, with the template's data intact.
  a->setElementCount(0);
  TDDMLValue emptyCopy(*a);
  EXPECT_EQ(emptyCopy.memberCount(), 0);
  ASSERT_NE(emptyCopy.elementTemplate(), nullptr);
  EXPECT_EQ(emptyCopy.elementTemplate()->asInteger(), -3);
}

// Element content keeps quotes, tab and LF; an attribute writes them all as references. Neither
// can hold the character 0.
TEST(EscapeXMLValue, ContentAndAttribute) {
  struct Case {
    std::string in;
    std::string content, attribute;
  };
  // CR is referenced in both forms, while tab and LF only in attributes. The character 0 is
  // dropped, and other control characters such as 0x1F become numeric references.
  const Case cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
      {"say \"it's\"", "say \"it's\"", "say &quot;it's&quot;"},
      {"a\tb\nc\rd", "a\tb\nc&#13;d", "a&#9;b&#10;c&#13;d"},
      {std::string("a\0b\x1F", 4), "ab&#31;", "ab&#31;"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeXMLValue(c.in, false), c.content) << c.in;
    EXPECT_EQ(escapeXMLValue(c.in, true), c.attribute) << c.in;
  }
}

// Every integer kind gives 2, both real kinds 4, both text kinds 8, and boolean, char, defined and
// null give 1.
TEST(VariantTypeCode, EachBaseType) {
  struct Case {
    TBaseType type;
    int code;
  } const cases[] = {{btyInt1, 2},   {btyInt2, 2},    {btyInt4, 2},    {btyInt8, 2},
                     {btySingle, 4}, {btyDouble, 4},  {btyString, 8},  {btyWString, 8},
                     {btyBool, 1},   {btyChar, 1},    {btyDefined, 1}, {btyNull, 1}};
  for (const Case& c : cases) EXPECT_EQ(variantTypeCode(c.type), c.code) << typeNameOf(c.type);
}

}  // namespace
}  // namespace vdn
