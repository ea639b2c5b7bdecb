// The editor exports: the editor library beside the component library is loaded on demand, its
// text comes back by length then text, and a missing editor library is named in the error.
#include "recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn::test {
namespace {

const std::string LIBS = VDN_FRAMEWORK_TEST_LIBS;

struct EditorExports {
  explicit EditorExports(const ComponentLibrary& lib) {
    edit = reinterpret_cast<decltype(edit)>(lib.symbol("editComponentSDML"));
    edited = reinterpret_cast<decltype(edited)>(lib.symbol("getEditedSDML"));
    error = reinterpret_cast<decltype(error)>(lib.symbol("getEditorError"));
    if (!edit || !edited || !error) throw std::runtime_error("missing editor export");
  }
  std::string errorText() const {
    char buf[512];
    error(buf, sizeof buf);
    return buf;
  }
  int32_t (*edit)(const char*, void*, int32_t*, void*) = nullptr;
  void (*edited)(char*) = nullptr;
  void (*error)(char*, int32_t) = nullptr;
};

TEST(EditorExports, EditorLibraryEditsAndTheTextComesBack) {
  ComponentLibrary lib(LIBS + "/syscomp.so");
  EditorExports x(lib);
  int window = 0;
  int32_t length = -1;
  ASSERT_EQ(x.edit("<initsection></initsection>", &window, &length, nullptr), 1) << x.errorText();
  const std::string expected =
      "<initsection><init name=\"edited\" kind=\"string\"><val>parent</val></init></initsection>";
  ASSERT_EQ(length, static_cast<int32_t>(expected.size()));
  std::vector<char> buf(static_cast<size_t>(length) + 2, 'x');
  x.edited(buf.data());
  EXPECT_EQ(std::string(buf.data()), expected);
  EXPECT_EQ(buf[static_cast<size_t>(length) + 1], 'x');
  EXPECT_EQ(x.errorText(), "");

  // A refused dialog: no change, and the text stays the one handed over.
  length = -1;
  EXPECT_EQ(x.edit("<initsection>cancel</initsection>", nullptr, &length, &window), 0);
  EXPECT_EQ(length, static_cast<int32_t>(std::string("<initsection>cancel</initsection>").size()));
}

// Without its editor library a component has no editing dialog: the program's "Not available".
TEST(EditorExports, MissingEditorLibraryMeansNoEditingDialog) {
  ComponentLibrary lib(LIBS + "/noeditor.so");
  EditorExports x(lib);
  int32_t length = 77;
  EXPECT_EQ(x.edit("<initsection></initsection>", nullptr, &length, nullptr), 0);
  EXPECT_EQ(length, 77);
  EXPECT_NE(x.errorText().find("No editing dialog is available for this component."),
            std::string::npos)
      << x.errorText();
  // Nothing was reported, so nothing but the NUL is written.
  char buf[4] = {'x', 'x', 'x', 'x'};
  x.edited(buf);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');
  char small[8];
  x.error(small, sizeof small);
  EXPECT_EQ(std::string(small).size(), 7u);
}

}  // namespace
}  // namespace vdn::test
