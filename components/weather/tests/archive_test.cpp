// Station files taken from a hand-made weather archive (zip files built here with libzip and the
// library's default archive password), on their own and through a locality set of the component.
#include "archive.h"

#include "climora.h"
#include "climorawriter.h"
#include "localityset.h"
#include "recorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeStation(const fs::path& path) {
  TClimoraWriter w(path.string(), "Station " + path.stem().string(), packDate(1, 1, 2000),
                   packDate(5, 1, 2000), -30, 150, 100);
  for (int i = 0; i < 5; ++i) {
    w.setToday(packDate(1 + i, 1, 2000));
    w.setData(wdtMaxT, 30.0f + i);
    w.setData(wdtMinT, 15.0f);
    w.setData(wdtRain, 1.0f * i);
    w.setData(wdtRadn, 25.0f);
  }
  w.close();
}

// An archive of the named members, each encrypted with the password.
void writeArchive(const fs::path& archive, const std::map<std::string, std::string>& members,
                  const std::string& password = DefaultArchivePassword) {
  int err = 0;
  zip_t* z = zip_open(archive.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& [name, bytes] : members) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    const zip_int64_t idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
    ASSERT_GE(idx, 0);
    ASSERT_EQ(zip_file_set_encryption(z, static_cast<zip_uint64_t>(idx), ZIP_EM_TRAD_PKWARE,
                                      password.c_str()),
              0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

class WeatherArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() /
           ("vdnarchive" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "src");
    fs::create_directories(root / "arc");
    for (const char* id : {"012345", "012399", "013001"}) {
      writeStation(root / "src" / (std::string(id) + ".met"));
      station[id] = readAll(root / "src" / (std::string(id) + ".met"));
    }
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::map<std::string, std::string> station;
};

TEST_F(WeatherArchive, NamesBecomeSixCharacterStationsExtractedOnceAndStamped) {
  writeArchive(root / "arc" / "M012.EXE",
               {{"012345.MET", station["012345"]}, {"012399.MET", station["012399"]}});
  TMetExtract x;
  x.setArchiveDirectory((root / "arc").string());
  x.setExtractDirectory((root / "out" / "deeper").string());
  x.Stations() = {"12345.met", "012345", "12345", "1234567"};
  EXPECT_TRUE(x.Extract(true));
  EXPECT_EQ(x.Stations(), (std::vector<std::string>{"012345"}));
  const fs::path got = root / "out" / "deeper" / "012345.MET";
  ASSERT_TRUE(fs::exists(got));
  EXPECT_FALSE(fs::exists(root / "out" / "deeper" / "012399.MET"));  // only what was asked for
  MetLocality met;
  ASSERT_TRUE(met.Init(got.string(), false));
  std::string code = met.FMetRecord.BurId.substr(0, 8);
  EXPECT_EQ(met.FMetRecord.MakerCode.substr(0, code.size()), code);
  EXPECT_NE(met.FMetRecord.MakerCode, ClimoraWriterCode);
  met.Done(false);
}

TEST_F(WeatherArchive, MissingArchiveOrMemberMakesTheResultFalseKeepingWhatWasExtracted) {
  writeArchive(root / "arc" / "M012.EXE", {{"012345.MET", station["012345"]}});
  struct Case {
    std::vector<std::string> stations;
    bool result;
    std::vector<std::string> present;
  } const cases[] = {
      {{"012345", "013001"}, false, {"012345.MET"}},  // no M013.EXE
      {{"012345", "012399"}, false, {"012345.MET"}},  // M012.EXE lacks 012399
      {{"012345"}, true, {"012345.MET"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "out");
    TMetExtract x;
    x.setArchiveDirectory((root / "arc").string());
    x.setExtractDirectory((root / "out").string());
    x.Stations() = c.stations;
    EXPECT_EQ(x.Extract(false), c.result) << c.stations.back();
    std::vector<std::string> present;
    for (const auto& e : fs::directory_iterator(root / "out"))
      present.push_back(e.path().filename().string());
    EXPECT_EQ(present, c.present) << c.stations.back();
  }
}

TEST_F(WeatherArchive, TheArchiveIsFoundInAnyLetterCase) {
  for (const char* name : {"m012.exe", "M012.exe", "m012.EXE"}) {
    fs::remove_all(root / "arc");
    fs::remove_all(root / "out");
    fs::create_directories(root / "arc");
    writeArchive(root / "arc" / name, {{"012345.MET", station["012345"]}});
    TMetExtract x;
    x.setArchiveDirectory((root / "arc").string());
    x.setExtractDirectory((root / "out").string());
    x.Stations() = {"012345"};
    EXPECT_TRUE(x.Extract(false)) << name;
    EXPECT_TRUE(fs::exists(root / "out" / "012345.MET")) << name;
  }
}

TEST_F(WeatherArchive, UnusableMemberIsDeleted) {
  writeArchive(root / "arc" / "M012.EXE", {{"012345.MET", "not a weather file"}});
  TMetExtract x;
  x.setArchiveDirectory((root / "arc").string());
  x.setExtractDirectory((root / "out").string());
  x.Stations() = {"012345"};
  EXPECT_FALSE(x.Extract(true));
  EXPECT_FALSE(fs::exists(root / "out" / "012345.MET"));
}

TEST_F(WeatherArchive, WrongPasswordIsAnErrorThatDoesNotShowIt) {
  writeArchive(root / "arc" / "M012.EXE", {{"012345.MET", station["012345"]}}, "other#pw");
  TMetExtract x;
  x.setArchiveDirectory((root / "arc").string());
  x.setExtractDirectory((root / "out").string());
  x.Stations() = {"012345"};
  try {
    x.Extract(false);
    FAIL() << "no error";
  } catch (const EZipError& e) {
    EXPECT_THAT(e.what(), HasSubstr("M012.EXE"));
    EXPECT_THAT(e.what(), ::testing::Not(HasSubstr(DefaultArchivePassword)));
    // Why, and where the password comes from.
    EXPECT_THAT(e.what(), HasSubstr("the member 012345.MET"));
    EXPECT_THAT(e.what(), HasSubstr("password given"));
    EXPECT_THAT(e.what(), HasSubstr(ArchivePasswordVariable));
  }
  EXPECT_FALSE(fs::exists(root / "out" / "012345.MET"));
}

TEST_F(WeatherArchive, PasswordIsASettingWithTheDefault) {
  EXPECT_EQ(archivePassword(), DefaultArchivePassword);
  writeArchive(root / "arc" / "M012.EXE", {{"012345.MET", station["012345"]}}, "other#pw");
  setArchivePassword("other#pw");
  TMetExtract x;
  setArchivePassword(DefaultArchivePassword);
  x.setArchiveDirectory((root / "arc").string());
  x.setExtractDirectory((root / "out").string());
  x.Stations() = {"012345"};
  EXPECT_TRUE(x.Extract(false));
  EXPECT_EQ(readAll(root / "out" / "012345.MET"), station["012345"]);
}

TEST_F(WeatherArchive, BadSettingsAreRefusedWithTheirMessages) {
  TMetExtract x;
  try {
    x.setUserCode("123456789");
    FAIL();
  } catch (const EUserCodeError& e) {
    EXPECT_STREQ(e.what(), "User code MUST be no more than 8 characters long.");
  }
  x.setUserCode("12345678");
  EXPECT_EQ(x.UserCode(), "12345678");
  const std::string missing = (root / "nowhere").string();
  try {
    x.setArchiveDirectory(missing);
    FAIL();
  } catch (const EDirectoryError& e) {
    EXPECT_EQ(std::string(e.what()), "Archive directory ( " + missing + " ) does not exist.");
  }
  x.setArchiveDirectory((root / "arc").string());
  EXPECT_EQ(x.ArchiveDirectory(), (root / "arc").string() + "/");
}

// ---- through the component: a locality of a set whose station file is in the archive ----------

class LocalitySetFromArchive : public WeatherArchive {
 protected:
  void makeSet() {
    auto loc = TWeatherLocality::CreateCWF((root / "src" / "012345.met").string());
    locName = loc->sName();
    TLocalitySet set((root / "farm.set").string(), 30);
    set.addLocality(*loc, "farm", 1, "");
  }
  // The component's fatal errors, and whether it published newmet for 3 January 2000.
  std::pair<std::vector<std::string>, bool> run(const std::string& weatherDb) {
    test::RecordingEngine engine;
    test::ComponentLibrary lib(std::string(VDN_BIN_DIR) + "/weather.so");
    void* inst = nullptr;
    char t[33], a[33], v[33];
    EXPECT_EQ(lib.createInstance(engine.wrapperID(), &inst, t, a, v), 1);
    engine.onSend = [&](const test::Msg& m) {
      if (m.kind != 10) return;
      std::vector<uint8_t> d(32, 0);
      const int32_t day = 2451547, next = day + 1;
      std::memcpy(d.data(), &day, 4);
      std::memcpy(d.data() + 16, &next, 4);
      const uint32_t driver = 1, provider = 7, size = 32;
      lib.onReturnValue(
          inst, &driver, &provider,
          "<type name=\"timestep\"><field name=\"startDay\" kind=\"integer4\"/><field "
          "name=\"startSec\" "
          "kind=\"integer4\"/><field name=\"startSecPart\" kind=\"double\"/><field name=\"endDay\" "
          "kind=\"integer4\"/><field name=\"endSec\" kind=\"integer4\"/><field name=\"endSecPart\" "
          "kind=\"double\"/></type>",
          d.data(), &size);
      lib.onComplete(inst, &m.id);
    };
    auto init = [](const std::string& n, const std::string& val) {
      return "<init name=\"" + n + "\" kind=\"string\"><val>" + val + "</val></init>";
    };
    const std::string element =
        "<component name=\"met\" active=\"T\" class=\"Weather\"><initdata><![CDATA[<initsection>" +
        init("source", "locality_set") + init("filename", (root / "farm.set").string()) +
        init("locality", locName) + init("weather_db", weatherDb) +
        init("weatherpath", (root / "met").string()) + "</initsection>]]></initdata></component>";
    lib.onInitialise(inst, 1, 5, 11, 1, "met", element.c_str());
    lib.onInitialise(inst, 1, 5, 12, 2, "met", element.c_str());
    const uint32_t id = 1, msgID = 600, size = 0;
    lib.onEvent(inst, 1, 8, &id, &msgID, 1, "<type/>", nullptr, &size);
    std::vector<std::string> fatal;
    for (const auto& m : engine.ofKind(3))
      if (m.p1 == 1) fatal.push_back(m.t1);
    const bool published = !engine.ofKind(18).empty();
    lib.deleteInstance(&inst);
    return {fatal, published};
  }
  std::string locName;
};

TEST_F(LocalitySetFromArchive, RequiredStationFileIsExtractedIntoTheWeatherFolder) {
  makeSet();
  fs::create_directories(root / "met");
  writeArchive(root / "arc" / "M012.EXE", {{"012345.MET", station["012345"]}});
  const auto [fatal, published] = run((root / "arc").string());
  for (const auto& f : fatal) ADD_FAILURE() << ::testing::PrintToString(f);
  EXPECT_TRUE(published);
  bool found = false;
  for (const auto& e : fs::directory_iterator(root / "met"))
    if (e.path().stem() == "012345") found = true;
  EXPECT_TRUE(found);
}

TEST_F(LocalitySetFromArchive, StationMissingFromTheArchiveIsReported) {
  makeSet();
  fs::create_directories(root / "met");
  writeArchive(root / "arc" / "M012.EXE", {{"012399.MET", station["012399"]}});
  const auto [fatal, published] = run((root / "arc").string());
  ASSERT_EQ(fatal.size(), 1u) << ::testing::PrintToString(fatal);
  EXPECT_THAT(
      fatal[0],
      HasSubstr("TLocalityModel.BeginRun() : Could not find required weather file(s): \r\n"));
  EXPECT_THAT(fatal[0], HasSubstr("012345"));
  EXPECT_FALSE(published);

  const auto noArchive = run((root / "nowhere").string());
  ASSERT_EQ(noArchive.first.size(), 1u);
  EXPECT_THAT(noArchive.first[0], HasSubstr("Verdane cannot find the path to the weather archive " +
                                            (root / "nowhere").string()));
}

}  // namespace
}  // namespace vdn
