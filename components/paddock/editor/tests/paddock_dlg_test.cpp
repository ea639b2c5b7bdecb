/*
 * Tests the paddock dialog both directly and through the loaded paddock.so library. initText and
 * dbl build init text in the form the parser reads. Dialogs are loaded with setValues and read
 * back with Values. VDN_EDITOR_AUTO_ACCEPT answers for the user, so messages land on stdout and no
 * dialog blocks. main selects Qt's offscreen platform unless one is already set, and creates the
 * single QApplication that all tests share.
 */
#include "paddock_dlg.h"

#include "core/widgets/numedit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <dlfcn.h>

#include <cstdlib>
#include <string>

namespace {

using ::testing::HasSubstr;
using vdn::TPaddockDlg;
using vdn::TPaddockEditorValues;

std::string initText(const std::string& inits) {
  return "<initsection>" + inits + "</initsection>";
}
std::string dbl(const char* name, const char* v) {
  return std::string("<init name=\"") + name + "\" kind=\"double\"><val>" + v + "</val></init>";
}

// 8.3 lies within the class tolerance of "Undulating", while 8.0 and 30 match no class and show as
// angles. The dialog is never shown, so visibility is checked relative to it with isVisibleTo.
TEST(PaddockDialog, SlopeOpensOnItsClassOrAsAnAngle) {
  struct Case {
    const char* slope;
    const char* shown;
    bool angleVisible;
  } const cases[] = {
      {"0", "Level", false},     {"4.2", "Gently sloping", false},    {"8.3", "Undulating", false},
      {"8.0", "Angle of", true}, {"12.3", "Moderately steep", false}, {"16.3", "Steep", false},
      {"30", "Angle of", true},
  };
  for (const Case& c : cases) {
    TPaddockDlg dlg;
    dlg.setValues(vdn::readPaddockInitData(initText(dbl("slope", c.slope))));
    EXPECT_EQ(dlg.slopeList()->currentText().toStdString(), c.shown) << c.slope;
    EXPECT_EQ(dlg.slopeEdit()->isVisibleTo(&dlg), c.angleVisible) << c.slope;
    EXPECT_EQ(dlg.slopeUnit()->isVisibleTo(&dlg), c.angleVisible) << c.slope;
    if (c.angleVisible) {
      EXPECT_NEAR(dlg.slopeEdit()->Value(), std::stof(c.slope), 1e-5);
    }
  }
}

// Setting the index fires currentIndexChanged, and Values must return each class's angle rounded
// to one decimal.
TEST(PaddockDialog, ClassesStoreTheirRoundedAngle) {
  const double angles[] = {0.0, 4.2, 8.3, 12.3, 16.3};
  for (int i = 0; i < 5; ++i) {
    TPaddockDlg dlg;
    dlg.slopeList()->setCurrentIndex(i);
    EXPECT_NEAR(dlg.Values().Slope, angles[i], 1e-9) << i;
  }
  TPaddockDlg dlg;
  dlg.slopeList()->setCurrentIndex(TPaddockDlg::ANGLE_OF);
  dlg.slopeEdit()->setValue(7.5f);
  EXPECT_NEAR(dlg.Values().Slope, 7.5, 1e-6);
}

// The text has no area, so the dialog keeps its default of 1.0, while the allocator value of 3
// must come back unchanged.
TEST(PaddockDialog, DefaultsAndTheAllocatorPassThrough) {
  TPaddockDlg dlg;
  dlg.setValues(vdn::readPaddockInitData(initText(
      "<init name=\"allocator\" kind=\"integer4\"><val>3</val></init>" + dbl("slope", "8.3"))));
  const TPaddockEditorValues v = dlg.Values();
  EXPECT_EQ(v.iAllocator, 3);
  EXPECT_NEAR(v.Area, 1.0, 1e-9);
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Initialise Paddock");
  EXPECT_EQ(dlg.slopeUnit()->text().toStdString(), "\u00BA");
}

// Auto mode makes the missing-help message go to stdout instead of a message box, and the path
// printed must end in /help/paddock.html.
TEST(PaddockDialog, MissingHelpSaysWhere) {
  ::setenv("VDN_EDITOR_AUTO_ACCEPT", "1", 1);
  TPaddockDlg dlg;
  ::testing::internal::CaptureStdout();
  dlg.helpButton()->click();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("VDN_EDITOR_AUTO_ACCEPT");
  EXPECT_THAT(out, HasSubstr("Cannot find "));
  EXPECT_THAT(out, HasSubstr("/help/paddock.html"));
}

// The whole path: paddock.so's editor exports load paddock_editor.so beside it.
class PaddockLibraryEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load time, so an unresolved symbol fails here rather than
    // mid-test.
    lib = dlopen(VDN_BIN_DIR "/paddock.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    edit = reinterpret_cast<EditFn>(dlsym(lib, "editComponentSDML"));
    get = reinterpret_cast<GetFn>(dlsym(lib, "getEditedSDML"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(get, nullptr);
  }
  void TearDown() override { ::unsetenv("VDN_EDITOR_AUTO_ACCEPT"); }
  // Runs the editor; the text that comes back, and whether it was accepted.
  std::pair<int, std::string> run(const std::string& in, const char* answer) {
    ::setenv("VDN_EDITOR_AUTO_ACCEPT", answer, 1);
    int32_t length = -1;
    // edit reports the length of the resulting text through length, and get copies it into a
    // buffer one byte longer for the terminator, which is then trimmed. On cancel the library
    // still reports the original text, as the cancel test expects.
    const int r = edit(in.c_str(), nullptr, &length, nullptr);
    std::string out(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    if (length >= 0) get(out.data());
    out.resize(static_cast<std::size_t>(std::max(length, 0)));
    return {r, out};
  }
  using EditFn = int32_t (*)(const char*, void*, int32_t*, void*);
  using GetFn = void (*)(char*);
  void* lib = nullptr;  // kept loaded: Qt does not take being unloaded
  EditFn edit = nullptr;
  GetFn get = nullptr;
};

// "1" accepts, and every value must survive the round trip; "0" cancels and must return 0 with the
// input text unchanged.
TEST_F(PaddockLibraryEdit, AcceptWritesAllValuesAndCancelLeavesTheText) {
  const std::string in = initText("<init name=\"allocator\" kind=\"integer4\"><val>2</val></init>" +
                                  dbl("area", "12.5") + dbl("slope", "16.3"));
  const auto [ok, out] = run(in, "1");
  ASSERT_EQ(ok, 1);
  const TPaddockEditorValues v = vdn::readPaddockInitData(out);
  EXPECT_EQ(v.iAllocator, 2);
  EXPECT_NEAR(v.Area, 12.5, 1e-6);
  EXPECT_NEAR(v.Slope, 16.3, 1e-6);
  EXPECT_THAT(out, HasSubstr("\"allocator\""));

  const auto [cancelled, same] = run(in, "0");
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(same, in);
}

TEST_F(PaddockLibraryEdit, MalformedTextGivesItsMessageAndStaysUntouched) {
  // The section is never closed, so parsing fails. The message must reach stdout, and the call
  // must return 0 with the text untouched.
  const std::string in = "<initsection><init name=\"area\" kind=\"double\"><val>3</val></init>";
  ::testing::internal::CaptureStdout();
  const auto [ok, out] = run(in, "1");
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(out, in);
  EXPECT_FALSE(said.empty());
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the widgets run with no display attached.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
