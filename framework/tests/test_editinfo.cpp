// A component's init values held by name for its editor, read from and written back to init XML.
#include "framework/cwinstance.h"
#include "framework/dxlexports.h"
#include "framework/editutil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each addProperty argument list is read by the tests: "days", whose seventh argument is true, is
// the one array, and "output_only", whose fifth argument is false, is the one property the editor
// info leaves out. setDoubleLimits gives "rate" its default of 2.5.
class TEditedComponent : public vdn::TCropwellInstance {
 public:
  TEditedComponent() : TCropwellInstance(nullptr, "EditedComponent", "1.0", "Halvo") {
    addProperty("rate", 9, true, false, true, "kg/ha", false, "double", "", "");
    setDoubleLimits(9, 2.5, 0, 10);
    addProperty("days", 10, false, false, true, "", true, "integer4", "", "");
    addProperty("site", 11, false, false, true, "", false, "string", "", "");
    addProperty("output_only", 12, true, false, false, "", false, "double", "", "");
  }
};

}  // namespace

// The tests below expect an editor info built from empty text to hold the properties of the
// instance made here.
std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void*) {
  return std::make_unique<TEditedComponent>();
}

namespace vdn {
namespace {

// While every value is at its default, the written XML is only an empty initsection.
TEST(EditorInfo, OwnDescriptionGivesTheInitValuesAtTheirDefaults) {
  TEditorInfo info("");
  EXPECT_TRUE(info.hasValue("rate"));
  EXPECT_TRUE(info.hasValue("days"));
  EXPECT_FALSE(info.hasValue("output_only"));
  EXPECT_FALSE(info.hasValue("Rate"));  // names compare exactly
  EXPECT_DOUBLE_EQ(info.readDouble("rate"), 2.5);
  EXPECT_TRUE(info.bIsDefault("rate"));
  EXPECT_EQ(info.sXMLText(false, -1), "<initsection/>");
}

// Array elements count from 1. Writing element 3 of an empty array grows it to length 3. Reading
// any element of an unknown name gives 0 and does not throw.
TEST(EditorInfo, ArraysReadAndWriteByElement) {
  TEditorInfo info("");
  EXPECT_EQ(info.readLength("days"), 0);
  info.writeElement("days", 3, 7);
  EXPECT_EQ(info.readLength("days"), 3);
  int v = -1;
  info.readElement("days", 3, v);
  EXPECT_EQ(v, 7);
  info.readElement("absent", 1, v);
  EXPECT_EQ(v, 0);
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"index 0", [&] { info.readElement("days", 0, v); },
       "Attempt to read out of range of array value days"},
      {"past the end", [&] { info.readElement("days", 4, v); },
       "Attempt to read out of range of array value days"},
      {"scalar read", [&] { info.readLength("rate"); },
       "Attempt to read array from non-array value rate"},
      {"scalar write", [&] { info.writeElement("rate", 1, 1.0); },
       "Attempt to write array to non-array value rate"},
      {"write index 0", [&] { info.writeElement("days", 0, 1); },
       "Attempt to write out of range of array value days"},
      {"length of scalar", [&] { info.setArrayLength("site", 2); },
       "Attempt to set array length for non-array value site"},
  };
  // Each case must throw EditorInfoError with exactly its message; a call that returns is counted
  // as a failure.
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what;
    } catch (const EditorInfoError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  // setArrayLength here cuts the array from 3 to 1, and writeEmptyArray takes it back to 0.
  info.setArrayLength("days", 1);
  EXPECT_EQ(info.readLength("days"), 1);
  info.writeEmptyArray("days", btyInt4);
  EXPECT_EQ(info.readLength("days"), 0);
}

// An init the component does not declare, such as "extra", is kept and written back, with its
// entity decoded on reading. "days", still at its default, is not written at all.
TEST(EditorInfo, XmlRoundTripKeepsChangedAndUnknownValues) {
  TEditorInfo info("");
  info.setXML(
      "<initsection><init name=\"rate\" kind=\"double\"><val>4</val></init>"
      "<init name=\"extra\" kind=\"string\"><val>a &amp; b</val></init></initsection>");
  EXPECT_DOUBLE_EQ(info.readDouble("rate"), 4);
  EXPECT_EQ(info.readString("extra"), "a & b");
  EXPECT_FALSE(info.bIsDefault("rate"));
  const std::string text = info.sXMLText(false, -1);
  EXPECT_EQ(text.find("name=\"days\""), std::string::npos);
  EXPECT_LT(text.find("name=\"rate\""), text.find("name=\"extra\""));
  TEditorInfo again("");
  again.setXML(text);
  // Parsing the written text again must give the same text for the same arguments.
  EXPECT_EQ(again.sXMLText(true, 2), info.sXMLText(true, 2));
  // Reset brings "rate" back from 4 to its default of 2.5.
  info.Reset();
  EXPECT_DOUBLE_EQ(info.readDouble("rate"), 2.5);
}

}  // namespace
}  // namespace vdn
