// Variant-encoded records: which types are encoded, the plain record they stand for, and the
// conversion of values both ways.
#include "components/translator/translate_variant.h"

#include "components/translator/translate_values.h"
#include "core/ddmlvalue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

// Builds the five fields of one variant group under prefix p: _name, _numbytes, _code, _isarray
// and _value. value supplies the rest of the value field's tag, including its closing "/>", so a
// case can give the value another kind, an array flag or a unit.
std::string group(const std::string& p, const std::string& value = " kind=\"single\"/>") {
  return "<field name=\"" + p + "_name\" kind=\"string\"/><field name=\"" + p +
         "_numbytes\" kind=\"integer4\"/><field name=\"" + p +
         "_code\" kind=\"integer4\"/><field name=\"" + p +
         "_isarray\" kind=\"boolean\"/><field name=\"" + p + "_value\"" + value;
}

// The cases expect a record to count as encoded only when it is made of whole groups of five whose
// names share one non-empty prefix and carry the five suffixes in order. Records that are empty,
// scalar, of four fields, with a sixth field lacking _name, with suffixes spread over two
// prefixes, or with an empty prefix are all refused.
TEST(TranslateVariant, Detection) {
  struct Case {
    const char* what;
    std::string type;
    bool encoded;
  } const cases[] = {
      {"one group", "<type>" + group("param1") + "</type>", true},
      {"two groups", "<type>" + group("a") + group("b", " kind=\"string\"/>") + "</type>", true},
      {"empty record", "<type/>", false},
      {"scalar", "<type kind=\"single\"/>", false},
      {"four fields",
       "<type><field name=\"a_name\" kind=\"string\"/><field name=\"a_numbytes\" "
       "kind=\"integer4\"/>"
       "<field name=\"a_code\" kind=\"integer4\"/><field name=\"a_isarray\" "
       "kind=\"boolean\"/></type>",
       false},
      // ten fields, the sixth not ending in _name
      {"sixth field lacks _name",
       "<type>" + group("a") +
           "<field name=\"b_nam\" kind=\"string\"/><field name=\"b_numbytes\" kind=\"integer4\"/>"
           "<field name=\"b_code\" kind=\"integer4\"/><field name=\"b_isarray\" kind=\"boolean\"/>"
           "<field name=\"b_value\" kind=\"single\"/></type>",
       false},
      {"suffix of another prefix",
       "<type><field name=\"a_name\" kind=\"string\"/><field name=\"b_numbytes\" "
       "kind=\"integer4\"/>"
       "<field name=\"a_code\" kind=\"integer4\"/><field name=\"a_isarray\" kind=\"boolean\"/>"
       "<field name=\"a_value\" kind=\"single\"/></type>",
       false},
      {"bare _name", "<type>" + group("") + "</type>", false},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's description, because the loop body is the same for every
    // row.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isVariantEncoded(c.type), c.encoded);
  }
  // Text that is not a type at all must give false rather than throw.
  EXPECT_FALSE(isVariantEncoded("<type"));  // not a type text at all
}

// The cases expect the following. A known event, matched in any case, renames param<g> only when
// it sits at group position g, so irrigated gives sender and sender_id. A declared type name wins
// over the event name. Unknown events and other prefixes keep the prefix as the field name.
TEST(TranslateVariant, DecodedTypeNamesFieldsFromTheKnownVariants) {
  struct Case {
    const char* what;
    std::string type;
    const char* event;
    std::string name;
    std::vector<std::string> fields;
  } const cases[] = {
      {"irrigated's param1 is sender",
       "<type>" + group("param1") + "</type>",
       "irrigated",
       "irrigated",
       {"sender"}},
      {"known name in any case",
       "<type>" + group("param1") + group("param2") + "</type>",
       "IRRIGATED",
       "IRRIGATED",
       {"sender", "sender_id"}},
      {"a declared name is kept",
       "<type name=\"watering\">" + group("param1") + "</type>",
       "irrigated",
       "watering",
       {"sender"}},
      {"unknown events keep param",
       "<type>" + group("param1") + "</type>",
       "sprinkled",
       "sprinkled",
       {"param1"}},
      {"only param<g> in its place",
       "<type>" + group("param2") + group("param1") + "</type>",
       "irrigated",
       "irrigated",
       {"param2", "param1"}},
      {"other prefixes kept",
       "<type>" + group("dlayer") + "</type>",
       "new_profile",
       "new_profile",
       {"dlayer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDDMLValue decoded(decodedVariantType(c.type, c.event), "");
    EXPECT_EQ(decoded.name(), c.name);
    ASSERT_EQ(decoded.memberCount(), static_cast<int>(c.fields.size()));
    // Members are 1-based while the expected vector is 0-based, hence i - 1.
    for (int i = 1; i <= decoded.memberCount(); ++i) {
      EXPECT_EQ(decoded.getMember(i)->name(), c.fields[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(decoded.getMember(i)->baseType(), btySingle);
    }
  }
  // A type that is not variant-encoded decodes to an empty string.
  EXPECT_EQ(decodedVariantType("<type kind=\"single\"/>", "irrigated"), "");
}

// Each decoded field takes its kind, array flag and unit from the group's _value field. For
// crop_chopped, param1 becomes crop_type and param3 becomes dlt_crop_dm.
TEST(TranslateVariant, DecodedFieldsKeepTheValueTypes) {
  const std::string type = "<type name=\"crop_chopped\">" + group("param1", " kind=\"string\"/>") +
                           group("param2", " kind=\"string\" array=\"T\"/>") +
                           group("param3", " kind=\"single\" array=\"T\" unit=\"kg/ha\"/>") +
                           "</type>";
  TDDMLValue decoded(decodedVariantType(type, "crop_chopped"), "");
  ASSERT_EQ(decoded.memberCount(), 3);
  EXPECT_EQ(decoded.getMember(1)->name(), "crop_type");
  EXPECT_EQ(decoded.getMember(1)->baseType(), btyString);
  EXPECT_TRUE(decoded.getMember(2)->isArray());
  EXPECT_EQ(decoded.getMember(3)->name(), "dlt_crop_dm");
  EXPECT_EQ(decoded.getMember(3)->units(), "kg/ha");
}

TEST(TranslateVariant, EncodingAPlainRecordAndItsValues) {
  TDDMLValue plain(ddml::incorpFom5, "");
  TDDMLValue encoded(encodedVariantType(plain), "");
  ASSERT_TRUE(isVariantEncoded(encoded));
  // The four plain fields give four groups of five, and dlt_fom_wt is the second field, so its
  // group fills members 6 to 10.
  ASSERT_EQ(encoded.memberCount(), 20);
  EXPECT_EQ(encoded.getMember(1)->name(), "dlt_fom_type_name");
  EXPECT_EQ(encoded.getMember(7)->name(), "dlt_fom_wt_numbytes");
  EXPECT_EQ(encoded.getMember(8)->name(), "dlt_fom_wt_code");
  EXPECT_EQ(encoded.getMember(9)->name(), "dlt_fom_wt_isarray");
  EXPECT_EQ(encoded.getMember(10)->name(), "dlt_fom_wt_value");

  plain.getFieldByName("dlt_fom_type")->setValue("faeces");
  TTypedValue& wt = *plain.getFieldByName("dlt_fom_wt");
  wt.setElementCount(2);
  wt.getMember(1)->setValue(3.5f);
  wt.getMember(2)->setValue(1.5f);
  // In generation 5 each _name holds the plain field's name. Each _numbytes is the value's byte
  // size plus 5: 4 + 6 + 5 = 15 for the string "faeces", 4 + 8 + 5 = 17 for two singles, and 4 + 5
  // = 9 for the scalar.
  plainToVariant(plain, encoded, 5);
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_type_name")->asString(), "dlt_fom_type");
  // a string's block: 4-byte length and "faeces"; an array's: 4-byte count and two singles
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_type_numbytes")->asInteger(), 4 + 6 + 5);
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_wt_numbytes")->asInteger(), 4 + 8 + 5);
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_n_numbytes")->asInteger(), 4 + 5);
  // The code follows the base kind (8 for string, 4 for single) and ignores whether the value is
  // an array, which _isarray records on its own.
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_type_code")->asInteger(), 8);
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_wt_code")->asInteger(), 4);
  EXPECT_FALSE(encoded.getFieldByName("dlt_fom_type_isarray")->asBoolean());
  EXPECT_TRUE(encoded.getFieldByName("dlt_fom_wt_isarray")->asBoolean());
  EXPECT_EQ(encoded.getFieldByName("dlt_fom_wt_value")->memberCount(), 2);
  EXPECT_FLOAT_EQ(encoded.getFieldByName("dlt_fom_wt_value")->getMember(2)->asSingle(), 1.5f);

  // and back
  TDDMLValue again(ddml::incorpFom5, "");
  // Converting back restores the string and both array elements into a fresh plain record of the
  // same shape.
  variantToPlain(encoded, again);
  EXPECT_EQ(again.getFieldByName("dlt_fom_type")->asString(), "faeces");
  ASSERT_EQ(again.getFieldByName("dlt_fom_wt")->memberCount(), 2);
  EXPECT_FLOAT_EQ(again.getFieldByName("dlt_fom_wt")->getMember(1)->asSingle(), 3.5f);
}

// Codes expected by kind: 2 for every integer size, 4 for single and double, 8 for string and
// wstring, and 1 for boolean and char. The record case below also expects 1.
TEST(TranslateVariant, CodesByKind) {
  struct Case {
    const char* kind;
    int code;
  } const cases[] = {{"integer1", 2}, {"integer2", 2}, {"integer4", 2}, {"integer8", 2},
                     {"single", 4},   {"double", 4},   {"string", 8},   {"wstring", 8},
                     {"boolean", 1},  {"char", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TDDMLValue v(std::string("<type kind=\"") + c.kind + "\"/>", "");
    EXPECT_EQ(variantCode(v), c.code);
  }
  TDDMLValue record("<type><field name=\"a\" kind=\"double\"/></type>", "");
  EXPECT_EQ(variantCode(record), 1);
}

TEST(TranslateVariant, Generation7NamesOfKnownEvents) {
  // A known event's param<i> takes its plain name; an empty array goes without a name.
  TDDMLValue plain(
      "<type name=\"irrigated\"><field name=\"param1\" kind=\"string\"/>"
      "<field name=\"param2\" kind=\"integer4\"/><field name=\"amount\" kind=\"single\" "
      "array=\"T\"/></type>",
      "");
  // The encoded type is derived from a plain record named irrigated, so the known-event names
  // apply.
  TDDMLValue encoded(encodedVariantType(plain), "");
  // Generation 7 writes param1 as sender and param2 as sender_id. The empty amount array gets an
  // empty name, and its size covers only its 4-byte count plus 5.
  plainToVariant(plain, encoded, 7);
  EXPECT_EQ(encoded.getMember(1)->asString(), "sender");
  EXPECT_EQ(encoded.getMember(6)->asString(), "sender_id");
  EXPECT_EQ(encoded.getMember(11)->asString(), "");
  EXPECT_EQ(encoded.getMember(12)->asInteger(), 4 + 5);  // an empty array: its count only
  // Encoding again in generation 5 into the same record overwrites the names with the plain field
  // names.
  plainToVariant(plain, encoded, 5);
  EXPECT_EQ(encoded.getMember(1)->asString(), "param1");
  EXPECT_EQ(encoded.getMember(11)->asString(), "amount");
}

// A fertilize record and a single-group encoded record differ in shape, and both directions must
// throw TranslatorError.
TEST(TranslateVariant, MismatchedShapesAreRefused) {
  TDDMLValue plain(ddml::fertilize, "");
  TDDMLValue tooSmall("<type>" + group("a") + "</type>", "");
  EXPECT_THROW(plainToVariant(plain, tooSmall, 5), TranslatorError);
  EXPECT_THROW(variantToPlain(tooSmall, plain), TranslatorError);
}

}  // namespace
}  // namespace vdn
