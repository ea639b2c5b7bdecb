/*
 * Tests the weather editor dialog both directly and through the loaded weather library, checking
 * what it reads from and writes back as init-section text. Each fixture test works in a fresh
 * temporary folder holding files with mixed-case names, so file-existence checks run against
 * case-sensitive paths. Dialog tests load text, change sources, files and CO2 entries, then parse
 * acceptedText with readWeatherValues. Library tests set VDN_EDITOR_AUTO_ACCEPT so the edit call
 * returns without a modal loop. main forces an offscreen platform when none is set.
 */
#include "weathereditor.h"

#include "weathercomp.h"

#include "core/widgets/numedit.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vdn::TWeatherEditDlg;
using vdn::TWeatherEditorValues;

namespace {

// The standard concentration: the array stays empty (the component then assumes 350).
const char* const kEmptyCO2 = "<init name=\"co2_coeffs\" kind=\"double\" array=\"T\"></init>";

std::string initText(const std::string& inits) {
  return "<initsection>" + inits + "</initsection>";
}

// Values are inserted as given, with no escaping, so they must not contain markup characters.
std::string strInit(const std::string& name, const std::string& value) {
  return "<init name=\"" + name + "\" kind=\"string\"><val>" + value + "</val></init>";
}

// A scratch folder with mixed-case file names, so a lower-cased path would miss them.
class WeatherEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/weditXXXXXX";
    // mkdtemp replaces the Xs in tmpl itself, so dir is read from the buffer after the call.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    metFile = touch("Farm.MET");
    siloFile = touch("Site_SILO.TXT");
    locFile = touch("Home.LOC");
    dbFile = touch("Weather.GDB");
    fs::create_directory(dir / "Archive");
    fs::create_directory(dir / "AuxData");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string touch(const std::string& name) {
    // Each file gets a single line so that it exists on disk.
    std::ofstream(dir / name) << "x\n";
    return (dir / name).string();
  }
  fs::path dir;
  std::string metFile, siloFile, locFile, dbFile;
};

TEST_F(WeatherEditorTest, ChangingSourceAndFileIsWrittenOnOK) {
  TWeatherEditDlg dlg;
  dlg.load(initText(strInit("source", "cwf") + strInit("filename", metFile)));
  // The "cwf" source loads as index 2.
  EXPECT_EQ(dlg.sourceIndex(), 2);
  EXPECT_EQ(dlg.fileNameEdit()->text().toStdString(), metFile);
  EXPECT_TRUE(dlg.okButton()->isEnabled());

  // Index 3 is the source that is written back as "silo".
  dlg.setSourceIndex(3);
  dlg.fileNameEdit()->setText(QString::fromStdString(siloFile));
  EXPECT_TRUE(dlg.okButton()->isEnabled());
  const std::string text = dlg.acceptedText();
  const TWeatherEditorValues v = vdn::readWeatherValues(text);
  EXPECT_EQ(v.sLocKind, "silo");
  EXPECT_EQ(v.FileName, siloFile);                             // letter case kept
  EXPECT_NE(text.find(kEmptyCO2), std::string::npos) << text;  // the standard 350 is not written
}

TEST_F(WeatherEditorTest, MissingFileDisablesOK) {
  TWeatherEditDlg dlg;
  // The fixture made Farm.MET; the lower-case name does not exist on a case-sensitive file system,
  // so OK stays disabled.
  dlg.load(initText(strInit("source", "cwf") + strInit("filename", (dir / "farm.met").string())));
  EXPECT_FALSE(dlg.okButton()->isEnabled());
}

TEST_F(WeatherEditorTest, LocalityFileIsWrittenWithEmptySourceAndNoLocality) {
  TWeatherEditDlg dlg;
  dlg.load(initText(strInit("source", "locality_file") + strInit("filename", locFile) +
                    strInit("locality", "Somewhere") + strInit("weather_db", dbFile)));
  // locality_file is index 1. On accept, its source and locality are written empty while the file
  // and database are kept.
  EXPECT_EQ(dlg.sourceIndex(), 1);
  EXPECT_TRUE(dlg.okButton()->isEnabled());
  const TWeatherEditorValues v = vdn::readWeatherValues(dlg.acceptedText());
  EXPECT_EQ(v.sLocKind, "");
  EXPECT_EQ(v.LocName, "");
  EXPECT_EQ(v.FileName, locFile);
  EXPECT_EQ(v.WeatherDB, dbFile);
}

TEST_F(WeatherEditorTest, DatabaseExtensionDecidesTheAuxPathRowAndOK) {
  TWeatherEditDlg dlg;
  dlg.load(initText(strInit("source", "locality_file") + strInit("filename", locFile)));
  dlg.weatherDBEdit()->setText(QString::fromStdString(dbFile));
  // A database file hides the auxiliary path row; a folder shows it.
  EXPECT_FALSE(dlg.auxPathRow()->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.okButton()->isEnabled());
  dlg.weatherDBEdit()->setText(QString::fromStdString((dir / "Archive").string()));
  EXPECT_TRUE(dlg.auxPathRow()->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.okButton()->isEnabled());  // a folder needs an existing auxiliary path too
  dlg.auxPathEdit()->setText(QString::fromStdString((dir / "AuxData").string()));
  EXPECT_TRUE(dlg.okButton()->isEnabled());
}

TEST_F(WeatherEditorTest, SwitchingSourceAndBackRestoresTheFileName) {
  TWeatherEditDlg dlg;
  // locality_set is index 0. This file name need not exist, because only the remembered text is
  // compared.
  dlg.load(initText(strInit("source", "locality_set") + strInit("filename", "/x/Sets.SET")));
  EXPECT_EQ(dlg.sourceIndex(), 0);
  dlg.setSourceIndex(3);
  EXPECT_EQ(dlg.fileNameEdit()->text().toStdString(), "");
  dlg.fileNameEdit()->setText(QString::fromStdString(siloFile));
  // Each source keeps its own file name: going back to index 0 restores the set file, and index 3
  // restores the SILO file typed earlier.
  dlg.setSourceIndex(0);
  EXPECT_EQ(dlg.fileNameEdit()->text().toStdString(), "/x/Sets.SET");
  dlg.setSourceIndex(3);
  EXPECT_EQ(dlg.fileNameEdit()->text().toStdString(), siloFile);
}

TEST(WeatherEditorCO2, ConstantAndVariableConcentrations) {
  struct Case {
    std::vector<double> stored;
    int choice;
    std::vector<float> written;  // empty: no co2_coeffs written
  };
  // 350 alone is the standard constant, choice 0, and writes an empty array. Another single value
  // is choice 1. Several values are choice 2, and the sixth coefficient comes back as 0.
  const Case cases[] = {
      {{350}, 0, {}},
      {{360}, 1, {360}},
      {{340, 1.5, 0.02, 0, 0, 7}, 2, {340, 1.5f, 0.02f}},  // coefficient 5 is dropped
  };
  for (const Case& c : cases) {
    std::string arr = "<init name=\"co2_coeffs\" kind=\"double\" array=\"T\">";
    for (double d : c.stored) arr += "<val>" + std::to_string(d) + "</val>";
    arr += "</init>";
    TWeatherEditDlg dlg;
    dlg.load(initText(strInit("source", "cwf") + arr));
    EXPECT_EQ(dlg.co2Choice(), c.choice);
    const std::string text = dlg.acceptedText();
    const TWeatherEditorValues v = vdn::readWeatherValues(text);
    if (c.written.empty()) {
      EXPECT_NE(text.find(kEmptyCO2), std::string::npos) << text;
      EXPECT_EQ(v.fCO2Coeffs[0], 350.0f);
    } else {
      for (std::size_t i = 0; i < c.written.size(); ++i)
        EXPECT_NEAR(v.fCO2Coeffs[i], c.written[i], 1e-4) << text;
    }
    // Index 5 is zero in every case, including the one that stored 7 there.
    EXPECT_EQ(v.fCO2Coeffs[5], 0.0f);
  }
}

TEST(WeatherEditorCO2, CoefficientEditsShowScaledValues) {
  TWeatherEditDlg dlg;
  dlg.load(
      initText("<init name=\"co2_coeffs\" kind=\"double\" array=\"T\"><val>350</val><val>1.5</val>"
               "<val>0.02</val></init>"));
  // The edits hold the coefficients and show them times their scale.
  EXPECT_NEAR(dlg.coeffEdit(1)->Value(), 1.5, 1e-6);
  // Coefficient 1 is shown at scale 1 and coefficient 2 at scale 100, both with three decimals.
  EXPECT_EQ(dlg.coeffEdit(1)->text(), "1.500");
  EXPECT_NEAR(dlg.coeffEdit(2)->Value(), 0.02, 1e-7);
  EXPECT_EQ(dlg.coeffEdit(2)->text(), "2.000");
  // What is typed is the scaled number.
  dlg.coeffEdit(2)->setText("3");
  // Typing 3 into coefficient 2 stores 3 / 100 = 0.03.
  EXPECT_NEAR(vdn::readWeatherValues(dlg.acceptedText()).fCO2Coeffs[2], 0.03, 1e-6);
}

TEST(WeatherEditorCO2, OkDoesNotRoundTheCoefficientsAgain) {
  TWeatherEditDlg dlg;
  dlg.load(initText(
      "<init name=\"co2_coeffs\" kind=\"double\" array=\"T\"><val>350</val><val>1.23456</val>"
      "<val>0.0123456</val></init>"));
  // The shown text is rounded to three decimals: 0.0123456 × 100 gives 1.235.
  EXPECT_EQ(dlg.coeffEdit(2)->text(), "1.235");
  // Three accept-and-reload rounds must keep the full values, which shows that the stored value,
  // not the rounded text, is what gets written.
  for (int pass = 0; pass < 3; ++pass) {
    const TWeatherEditorValues v = vdn::readWeatherValues(dlg.acceptedText());
    EXPECT_NEAR(v.fCO2Coeffs[1], 1.23456, 1e-6) << pass;
    EXPECT_NEAR(v.fCO2Coeffs[2], 0.0123456, 1e-8) << pass;
    dlg.load(dlg.acceptedText());
  }
}

TEST(WeatherEditorCO2, OutOfRangeAndBlankEntriesAreRefusedWithTheirMessage) {
  TWeatherEditDlg dlg;
  dlg.load(initText("<init name=\"co2_coeffs\" kind=\"double\" array=\"T\"><val>360</val></init>"));
  // The entries run in order on shared edits: the constant accepts 400 but not 2500 or a blank,
  // and coefficient 1 accepts -98.5 but not 120.
  const struct {
    vdn::TRealEdit* edit;
    const char* typed;
    bool valid;
  } cases[] = {{dlg.constCO2Edit(), "2500", false}, {dlg.constCO2Edit(), "", false},
               {dlg.constCO2Edit(), "400", true},   {dlg.coeffEdit(1), "120", false},
               {dlg.coeffEdit(1), "-98.5", true}};
  for (const auto& c : cases) {
    c.edit->setText(c.typed);
    EXPECT_EQ(c.edit->IsValid(), c.valid) << c.typed;
  }
  // Each edit's last typed entry was valid, so Value gives that number.
  EXPECT_NEAR(dlg.constCO2Edit()->Value(), 400.0, 1e-4);
  EXPECT_NEAR(dlg.coeffEdit(1)->Value(), -98.5, 1e-4);
}

// The whole path: weather.so's editor exports load weather_editor.so beside it.
class WeatherLibraryEdit : public WeatherEditorTest {
 protected:
  void SetUp() override {
    WeatherEditorTest::SetUp();
    // RTLD_LOCAL keeps the library's symbols out of the global table, so editComponentSDML and
    // getEditedSDML are looked up through dlsym on this handle.
    lib = dlopen(VDN_BIN_DIR "/weather.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    edit = reinterpret_cast<EditFn>(dlsym(lib, "editComponentSDML"));
    get = reinterpret_cast<GetFn>(dlsym(lib, "getEditedSDML"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(get, nullptr);
  }
  void TearDown() override {
    // The variable is cleared so the answer does not carry over into later tests.
    unsetenv("VDN_EDITOR_AUTO_ACCEPT");
    WeatherEditorTest::TearDown();
  }
  using EditFn = int32_t (*)(const char*, void*, int32_t*, void*);
  using GetFn = void (*)(char*);
  void* lib = nullptr;  // kept loaded: Qt does not take being unloaded
  EditFn edit = nullptr;
  GetFn get = nullptr;
};

TEST_F(WeatherLibraryEdit, AcceptedEditComesBackThroughTheLibrary) {
  setenv("VDN_EDITOR_AUTO_ACCEPT", "1", 1);
  const std::string in =
      initText(strInit("source", "silo") + strInit("filename", siloFile) +
               "<init name=\"elevation\" kind=\"double\"><val>123.5</val></init>");
  // length starts at -1 so that a call which leaves it unset fails the check below.
  int32_t length = -1;
  ASSERT_EQ(edit(in.c_str(), nullptr, &length, nullptr), 1);
  ASSERT_GT(length, 0);
  // The buffer gets one byte beyond length before get fills it, and is trimmed back to length
  // afterwards.
  std::string out(static_cast<std::size_t>(length) + 1, '\0');
  get(out.data());
  out.resize(static_cast<std::size_t>(length));
  const TWeatherEditorValues v = vdn::readWeatherValues(out);
  EXPECT_EQ(v.sLocKind, "silo");
  EXPECT_EQ(v.FileName, siloFile);
  // Elevation, a value outside the file settings, survives the round trip.
  EXPECT_NEAR(v.fElevn, 123.5, 1e-4);
}

TEST_F(WeatherLibraryEdit, CancelChangesNothing) {
  setenv("VDN_EDITOR_AUTO_ACCEPT", "0", 1);
  const std::string in = initText(strInit("source", "cwf") + strInit("filename", metFile));
  int32_t length = -1;
  // Cancel returns 0, and the text handed back is the input unchanged, byte for byte.
  EXPECT_EQ(edit(in.c_str(), nullptr, &length, nullptr), 0);
  ASSERT_EQ(length, static_cast<int32_t>(in.size()));
  std::string out(in.size() + 1, '\0');
  get(out.data());
  out.resize(in.size());
  EXPECT_EQ(out, in);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs this program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication is created before any test runs, so the dialogs made in tests find it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
