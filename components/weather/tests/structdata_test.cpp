/*
 * Tests the structured-data text parser and tree. Scalar arrays take their type from their first
 * value and reject later values that do not fit it, and each parse error names the element. A tree
 * built in code and written with Text reads back to the same text. Operations that belong to
 * another kind of node throw fixed messages, such as sizing a collection or reading a value from
 * one.
 */
#include <gtest/gtest.h>

#include "structdata.h"

namespace vdn {
namespace {

// Returns the message of any std::exception thrown by f, or an empty string when f returns
// normally, so each case compares a single string.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(StructDataTest, ValueTypesFromTheFirstValue) {
  struct Case {
    const char* text;
    const char* type;
    int count;
  } cases[] = {
      {"<a>1 2 3</a>", "integer", 3},
      {"<a>1.5 2</a>", "real", 2},
      {"<a> TRUE false </a>", "boolean", 2},
      {"<a>\"x y\" \"\"</a>", "text", 2},
      {"<a>-40000 7</a>", "integer", 2},
      {"<a></a>", "", 0},
      {"<a/>", "", 0},
  };
  for (const Case& c : cases) {
    TStructScalarArray a(c.text);
    EXPECT_EQ(a.Name(), "a");
    EXPECT_EQ(a.DataType(), c.type) << c.text;
    EXPECT_EQ(a.GetCount(), c.count) << c.text;
  }
  // -40000 lies beyond the 16-bit range, and it must come back whole.
  EXPECT_EQ(TStructScalarArray("<a>-40000 7</a>").getIntItem(1), -40000);
}

TEST(StructDataTest, ParseErrorsNameTheElement) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"<a>1 2.5</a>", "Error reading integer value for a"},
      {"<a>1.5 x</a>", "Error reading real value for a"},
      {"<a>true 1</a>", "Error reading boolean value for a"},
      {"<a>\"x\" y</a>", "String not properly delimited in a"},
      {"<a>\"x</a>", "String not properly delimited in a"},
      {"<a>hello</a>", "Data is not a scalar or scalar array"},
      {"<a>1</b>", "Pairing for <a> invalid"},
      {"no tag", "Invalid name"},
      {"<a", "Invalid name"},
  };
  // The first value sets the type, so a later value that does not fit is the one reported: "1 2.5"
  // fails as an integer.
  for (const Case& c : cases)
    EXPECT_EQ(errorOf([&] { TStructScalarArray a(c.text); }), c.message) << c.text;
  EXPECT_EQ(errorOf([] { TStructScalar s("<a>1 2</a>"); }), "Scalar value may have only one value");
  EXPECT_EQ(errorOf([] { TStructuredData d("<c><a>hello</a></c>"); }),
            "Failed to parse member of element c");
}

TEST(StructDataTest, CollectionsRoundTripThroughTheirText) {
  TStructuredData root;
  root.SetName("locality");
  root.AddScalar("name", std::string("Wagga \"North\""));
  root.AddScalar("flag", true);
  root.AddScalar("n", int32_t{-3});
  root.AddScalar("x", 149.1f);
  TStructuredData& arr = root.AddArray("location", daReal, 3);
  arr.setRealItem(1, -35.1f);
  // Items are numbered from 1. Item 2 is never set, so it is written as 0.0.
  arr.setRealItem(3, 212);
  TStructuredData& fills = root.AddCollection("fills");
  fills.AddCollection("empty");
  fills.AddCollection("rain").AddScalar("file", std::string("a.met"));

  const std::string text = root.Text();
  EXPECT_NE(text.find("<location>-35.1 0.0 212.0</location>"), std::string::npos) << text;
  // An empty collection is written in its short form on its own indented line, with CR LF line
  // ends.
  EXPECT_NE(text.find("\r\n    <empty/>\r\n"), std::string::npos) << text;

  // The quote inside the name makes the text unreadable; without it, everything comes back.
  root.memberNamed("NAME")->SetAsString("Wagga North");
  TStructuredData back(root.Text());
  std::string want = root.Text();
  // Reading turns the short form into an open and close pair, so the expected text is rewritten
  // before comparing.
  want.replace(want.find("<empty/>"), 8, "<empty></empty>");
  EXPECT_EQ(back.Text(), want);
  EXPECT_EQ(back.memberNamed("name")->GetAsString(), "Wagga North");
  EXPECT_TRUE(back.memberNamed("flag")->GetAsBool());
  EXPECT_EQ(back.memberNamed("n")->GetAsInt(), -3);
  EXPECT_FLOAT_EQ(back.memberNamed("x")->GetAsReal(), 149.1f);
  EXPECT_TRUE(back.memberNamed("location")->GetIsArray());
  // An empty collection reads back as an empty value array.
  TStructuredData* empty = back.memberNamed("fills")->memberNamed("empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->GetIsArray());
  EXPECT_EQ(empty->GetCount(), 0);
  // memberAt also counts from 1: the second member of fills is rain, whose first member is file.
  EXPECT_EQ(back.memberNamed("fills")->memberAt(2)->memberAt(1)->GetAsString(), "a.met");
  EXPECT_EQ(back.memberNamed("missing"), nullptr);
}

TEST(StructDataTest, OperationsBelongingToOtherKinds) {
  TStructuredData c("<c><a>1</a></c>");
  EXPECT_EQ(errorOf([&] { c.SetCount(2); }), "Cannot set the size of a collection");
  EXPECT_EQ(errorOf([&] { c.GetAsReal(); }), "Cannot access data value here");
  EXPECT_EQ(errorOf([&] { c.getIntItem(1); }), "Cannot access data value here");
  TStructScalarArray a("<a>1 2</a>");
  EXPECT_EQ(errorOf([&] { a.GetAsInt(); }), "Cannot access data value here");
  // Growing the array pads the new items with 0. Index 5, past the new count of 4, throws
  // EDataArray.
  a.SetCount(4);
  EXPECT_EQ(a.getIntItem(4), 0);
  EXPECT_THROW(a.getIntItem(5), EDataArray);
  TStructScalar s("<d>\"3 Feb 2001\"</d>");
  // A quoted text value in a date form can be read as a date.
  EXPECT_EQ(s.GetAsDate(), packDate(3, 2, 2001));
  s.SetAsDate(packDate(9, 12, 1999));
  EXPECT_EQ(s.GetAsDate(), packDate(9, 12, 1999));
  s.SetAsString("soon");
  EXPECT_EQ(errorOf([&] { s.GetAsDate(); }), "Value cannot be read as a date");
  EXPECT_EQ(errorOf([&] { s.SetCount(2); }), "Scalar value may have only one value");
}

TEST(StructDataTest, DeepNestingIsRefused) {
  std::string text;
  // Two hundred nested collections are refused with EStructuredData rather than parsed to that
  // depth.
  for (int i = 0; i < 200; ++i) text += "<c>";
  text += "<a>1</a>";
  for (int i = 0; i < 200; ++i) text += "</c>";
  EXPECT_THROW(TStructuredData d(text), EStructuredData);
}

}  // namespace
}  // namespace vdn
