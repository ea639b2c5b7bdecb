// The weather component driven through weather.so's exports by a recording engine that answers
// its time requests; the example farm simulations run through prot.so and their outputs
// databases are checked against the weather files day by day.
#include "standins/engine/tests/enginetestutil.h"
#include "recorder.h"

#include "climorawriter.h"
#include "locality.h"
#include "localityset.h"
#include "outdbformat.h"
#include "weathercomp.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn::test {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Path of the built component library, which the fixture loads afresh for each test.
const std::string WEATHER_SO = std::string(VDN_BIN_DIR) + "/weather.so";
// Component ids used in the calls: ME is the weather instance, CLOCK is the provider named when
// answering the time request, and OTHER sends events, queries and sets.
enum : uint32_t { ENGINE = 1, ME = 5, CLOCK = 7, OTHER = 8 };
// Message kinds the recording engine sees. Tests filter engine.sent with ofKind on these numbers.
enum : int32_t {
  MSG_ERROR = 3,
  MSG_GET_VALUE = 10,
  MSG_PUBLISH = 18,
  MSG_REGISTER = 22,
  MSG_SET_REPLY = 24,
  MSG_VALUE = 25
};

// Type text sent back with the time-step reply. The put calls in SetUp build the value in the same
// field order: int32, int32, double for the start, then the same for the end.
const std::string TIMESTEP_DDML =
    "<type name=\"timestep\"><field name=\"startDay\" kind=\"integer4\" unit=\"d\" />"
    "<field name=\"startSec\" kind=\"integer4\" unit=\"s\" />"
    "<field name=\"startSecPart\" kind=\"double\" unit=\"s\" />"
    "<field name=\"endDay\" kind=\"integer4\" unit=\"d\" />"
    "<field name=\"endSec\" kind=\"integer4\" unit=\"s\" />"
    "<field name=\"endSecPart\" kind=\"double\" unit=\"s\" /></type>";

// Day number the component takes as 1 January 2000. Tests add the day offset to step through the
// file, and newmet carries the number back as its first field.
constexpr int32_t JAN1_2000 = 2451545;

// Appends v's bytes in host byte order. Messages here are built field after field with no padding
// between them.
template <class T>
void put(std::vector<uint8_t>& b, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  b.insert(b.end(), p, p + sizeof v);
}
// Reads a T at byte offset at. A value that would run past the end yields a zero-initialised T, so
// a short or empty reply fails the comparison instead of reading out of range.
template <class T>
T get(const std::vector<uint8_t>& b, size_t at) {
  T v{};
  if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
// String values are a 4-byte length followed by the characters. The length is skipped and the rest
// is taken whole; anything shorter than 4 bytes gives an empty string.
std::string text(const std::vector<uint8_t>& b) {
  return b.size() < 4 ? std::string()
                      : std::string(reinterpret_cast<const char*>(b.data()) + 4, b.size() - 4);
}

// Ten days of January 2000 with values that differ every day.
std::string writeClimora(const std::string& path) {
  // Every day differs. On day i (0 for 1 Jan), maxt is 25+i, mint is 10+0.5i and radn is 20+0.2i;
  // rain is 4+i on days 0, 3, 6 and 9 and 0 otherwise. So 4 Jan has maxt 28 and rain 7.
  TClimoraWriter w(path, "Test Farm", packDate(1, 1, 2000), packDate(10, 1, 2000), -35.5f, 149.0f,
                   600);
  for (int i = 0; i < 10; ++i) {
    w.setToday(packDate(1 + i, 1, 2000));
    w.setData(wdtMaxT, 25.0f + i);
    w.setData(wdtMinT, 10.0f + 0.5f * i);
    w.setData(wdtRain, i % 3 == 0 ? 4.0f + i : 0.0f);
    w.setData(wdtRadn, 20.0f + 0.2f * i);
  }
  w.close();
  return path;
}

// Builds one init element of the initsection, holding a single value of the given kind.
std::string init(const std::string& name, const std::string& kind, const std::string& val) {
  return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + val + "</val></init>";
}

class WeatherComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = std::make_unique<ComponentLibrary>(WEATHER_SO);
    // createInstance fills type, author and version and returns 1 on success.
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    engine.onSend = [this](const Msg& m) {
      if (m.kind != MSG_GET_VALUE || m.p1 != 1) return;
      std::vector<uint8_t> d;
      put<int32_t>(d, stepDay);
      put<int32_t>(d, 0);
      put<double>(d, 0);
      put<int32_t>(d, stepDay + 1);
      put<int32_t>(d, 0);
      put<double>(d, 0);
      const uint32_t driver = 1, provider = CLOCK, size = static_cast<uint32_t>(d.size());
      lib->onReturnValue(inst, &driver, &provider, TIMESTEP_DDML.c_str(), d.data(), &size);
      lib->onComplete(inst, &m.id);
    };
    // The folder name holds the process id and the test's name, which keeps parallel runs and
    // separate tests apart.
    tmp = fs::temp_directory_path() /
          ("vdnweather" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(tmp);
  }
  void TearDown() override {
    // inst can be null when a test deleted the instance and recreating it failed.
    if (inst) lib->deleteInstance(&inst);
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }

  // The init values are wrapped as CDATA inside a component element. onInitialise is called twice,
  // with 1 and then 2 as the stage argument; load errors are looked for after both calls.
  void initialise(const std::string& inits) {
    const std::string element =
        "<component name=\"met\" active=\"T\" class=\"Weather\"><executable name=\"weather.so\" "
        "version=\"1.3\"/>"
        "<initdata><![CDATA[<initsection>" +
        inits + "</initsection>]]></initdata></component>";
    lib->onInitialise(inst, ENGINE, ME, 11, 1, "met", element.c_str());
    lib->onInitialise(inst, ENGINE, ME, 12, 2, "met", element.c_str());
  }

  // Fires event 1, which is update_weather. stepDay must be set first, because the component's
  // time request in that handler is answered from it. Each call takes a fresh message id.
  void updateWeather(int32_t day) {
    stepDay = day;
    const uint32_t id = 1, msgID = nextMsg++, size = 0;
    lib->onEvent(inst, ENGINE, OTHER, &id, &msgID, 1, "<type/>", nullptr, &size);
  }

  // Clears the record, asks for property prop, and returns the bytes of the single value reply. No
  // reply, or more than one, gives an empty vector, which get then reads as 0.
  std::vector<uint8_t> query(uint32_t prop) {
    engine.sent.clear();
    lib->onQueryValue(inst, prop, OTHER, 900, OTHER);
    const auto r = engine.ofKind(MSG_VALUE);
    return r.size() == 1 ? r[0].value : std::vector<uint8_t>{};
  }
  double queryDouble(uint32_t prop) { return get<double>(query(prop), 0); }

  // A set counts as taken only with exactly one set reply whose p2 is 1.
  bool set(uint32_t prop, const std::string& ddml, const std::vector<uint8_t>& value) {
    engine.sent.clear();
    const uint32_t size = static_cast<uint32_t>(value.size());
    lib->onSetValue(inst, 777, OTHER, prop, ddml.c_str(), value.data(), &size);
    const auto r = engine.ofKind(MSG_SET_REPLY);
    return r.size() == 1 && r[0].p2 == 1;
  }

  // Set requests of the day's maxt (a double) and of the file name (a string): whether taken.
  bool setMaxt(double x) {
    std::vector<uint8_t> v;
    put<double>(v, x);
    return set(23, "<type kind=\"double\"/>", v);
  }
  bool setName(const std::string& name) {
    std::vector<uint8_t> v;
    // The string is laid out as an int32 length and then the characters, the form text() reads
    // back.
    put<int32_t>(v, static_cast<int32_t>(name.size()));
    v.insert(v.end(), name.begin(), name.end());
    return set(10, "<type kind=\"string\"/>", v);
  }

  // Returns the texts of the error messages whose p1 equals fatal; tests pass 1.
  std::vector<std::string> errors(int fatal) const {
    std::vector<std::string> r;
    for (const Msg& m : engine.ofKind(MSG_ERROR))
      if (m.p1 == fatal) r.push_back(m.t1);
    return r;
  }

  RecordingEngine engine;
  std::unique_ptr<ComponentLibrary> lib;
  void* inst = nullptr;
  char type[33] = {}, author[33] = {}, version[33] = {};
  int32_t stepDay = 0;
  // Event message ids start at 500, clear of the ids 11 and 12 used by initialise.
  uint32_t nextMsg = 500;
  fs::path tmp;
};

TEST_F(WeatherComponent, IdentityAndRegistrations) {
  EXPECT_STREQ(type, "Weather");
  EXPECT_STREQ(author, "Halvo Tarvell");
  EXPECT_STREQ(version, "1.3");
  initialise(init("source", "string", "cwf") +
             init("filename", "string", writeClimora((tmp / "a.met").string())));
  std::map<int, std::string> props, events;
  std::string driver;
  for (const Msg& m : engine.ofKind(MSG_REGISTER)) {
    // Registration kind 1 is the driver; the expected result is "time 1".
    if (m.p1 == 1) driver = m.t1 + " " + std::to_string(m.p2);
    // Kinds 2 to 4 with ids from 9 up are properties; the suffix after the slash records the kind.
    if (m.p1 >= 2 && m.p1 <= 4 && m.p2 >= 9) props[m.p2] = m.t1 + "/" + std::to_string(m.p1);
    // Events are keyed p2*10 + p1. So 16 is update_weather, event 1 of kind 6, and 25 is newmet,
    // event 2 of kind 5, the id the publishing tests check.
    if ((m.p1 == 5 || m.p1 == 6) && m.p2 >= 1) events[m.p2 * 10 + m.p1] = m.t1;
  }
  EXPECT_EQ(driver, "time 1");
  // 2 read only, 4 read and write.
  const std::map<int, std::string> expected = {
      {9, "source/2"},       {10, "filename/4"},  {11, "locality/4"},  {12, "weather_db/2"},
      {13, "weatherpath/2"}, {14, "elevation/2"}, {15, "wind/4"},      {16, "co2_coeffs/4"},
      {18, "amp_temp/2"},    {19, "ave_temp/2"},  {20, "daylength/2"}, {21, "latitude/2"},
      {22, "longitude/2"},   {23, "maxt/4"},      {24, "mint/4"},      {25, "eo/2"},
      {26, "precip/2"},      {27, "radn/4"},      {28, "rain/4"},      {29, "snow/4"},
      {30, "weather/2"},     {31, "rain_time/2"}, {32, "rain_durn/2"}, {33, "eo_time/2"},
      {34, "eo_durn/2"},     {35, "vpd/2"},       {36, "co2_ppm/4"},   {37, "tav/2"},
      {38, "amp/2"}};
  EXPECT_EQ(props, expected);
  EXPECT_EQ(events, (std::map<int, std::string>{{16, "update_weather"}, {25, "newmet"}}));
  EXPECT_TRUE(errors(1).empty());
}

TEST_F(WeatherComponent, NewmetEachDayCarriesTheDaysValues) {
  // Through a wrapper that cannot give a publication up, one by which newmet always has a
  // subscriber, and ones by which nobody hears it on some days: a subscriber arriving on the
  // fourth day, one leaving after the third, one there on alternate days. A day nobody hears is
  // given up with nothing made or sent; every day somebody does carries that day's values.
  struct Case {
    const char* what;
    bool givesUp;
    bool (*heard)(int day);
  } cases[] = {
      {"no way to give up", false, [](int) { return true; }},
      {"always heard", true, [](int) { return true; }},
      {"subscriber from the fourth day", true, [](int i) { return i >= 3; }},
      {"subscriber gone after the third day", true, [](int i) { return i < 3; }},
      {"alternate days", true, [](int i) { return i % 2 == 1; }},
  };
  const std::string file = writeClimora((tmp / "a.met").string());
  auto expected = TWeatherLocality::CreateCWF(file);
  for (const auto& c : cases) {
    if (inst) lib->deleteInstance(&inst);
    engine.sent.clear();
    engine.givenUp.clear();
    engine.unheardEvents.clear();
    engine.giveUpUnheard(c.givesUp);
    // Every case starts from a fresh instance, so one case's subscribers cannot carry into the
    // next.
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    initialise(init("source", "string", "cwf") + init("filename", "string", file));
    ASSERT_TRUE(errors(1).empty()) << errors(1).front();
    for (int i = 0; i < 10; ++i) {
      engine.sent.clear();
      engine.givenUp.clear();
      // assign(count, value) leaves one entry, event 2, on days nobody hears newmet, and none on
      // days someone does.
      engine.unheardEvents.assign(c.heard(i) ? 0 : 1, 2);
      updateWeather(JAN1_2000 + i);
      ASSERT_TRUE(errors(1).empty()) << errors(1).front();
      // Each update makes exactly one time request.
      ASSERT_EQ(engine.ofKind(MSG_GET_VALUE).size(), 1u);
      const auto pub = engine.ofKind(MSG_PUBLISH);
      // The properties answer for the day either way.
      EXPECT_DOUBLE_EQ(queryDouble(23), 25.0 + i) << c.what << " " << i;
      if (!c.heard(i)) {
        EXPECT_TRUE(pub.empty()) << c.what << " " << i;
        ASSERT_EQ(engine.givenUp.size(), 1u) << c.what << " " << i;
        EXPECT_EQ(engine.givenUp[0].first, 2);
        EXPECT_TRUE(engine.givenUp[0].second.empty());  // not the time step: no clock
        continue;
      }
      EXPECT_TRUE(engine.givenUp.empty()) << c.what << " " << i;
      ASSERT_EQ(pub.size(), 1u) << c.what << " " << i;
      EXPECT_EQ(pub[0].p1, 2);
      const auto& v = pub[0].value;
      // 28 bytes: the day as a double (8 bytes), then five floats at 8, 12, 16, 20 and 24 holding
      // radn, maxt, mint, rain and vapour pressure times 10.
      ASSERT_EQ(v.size(), 28u);
      // The locality read straight from the file gives the expected values; computeVP is called so
      // getWeather(wdtVP) has a value to compare.
      expected->setToday(1 + i, 1, 2000);
      expected->computeVP();
      EXPECT_EQ(get<double>(v, 0), JAN1_2000 + i);
      EXPECT_FLOAT_EQ(get<float>(v, 8), expected->getWeather(wdtRadn));
      EXPECT_FLOAT_EQ(get<float>(v, 12), 25.0f + i);
      EXPECT_FLOAT_EQ(get<float>(v, 16), expected->getWeather(wdtMinT));
      EXPECT_FLOAT_EQ(get<float>(v, 20), expected->getWeather(wdtRain));
      EXPECT_FLOAT_EQ(get<float>(v, 24), 10.0f * expected->getWeather(wdtVP));
      // Byte for byte the value of the day's fields.
      std::vector<uint8_t> want;
      put(want, static_cast<double>(JAN1_2000 + i));
      for (TWeatherData e : {wdtRadn, wdtMaxT, wdtMinT, wdtRain})
        put(want, expected->getWeather(e));
      put(want, expected->getWeather(wdtVP) * 10.0f);
      EXPECT_EQ(v, want) << c.what << " " << i;
    }
  }
  engine.giveUpUnheard(false);
}

TEST_F(WeatherComponent, PropertiesAnswerForTheDay) {
  const std::string file = writeClimora((tmp / "a.met").string());
  initialise(init("source", "string", "cwf") + init("filename", "string", file));
  updateWeather(JAN1_2000 + 3);
  const double dl = queryDouble(20);
  EXPECT_GT(dl, 10.0);
  // eo_durn (34) is the day length times 60, and rain_durn below is a whole day, 1440 minutes.
  EXPECT_DOUBLE_EQ(queryDouble(34), dl * 60.0);
  EXPECT_EQ(text(query(31)), "00:00");
  EXPECT_DOUBLE_EQ(queryDouble(32), 1440.0);
  // eo_time is a text hh:mm between 03:00 and 07:59.
  EXPECT_THAT(text(query(33)), ::testing::MatchesRegex("0[3-7]:[0-5][0-9]"));
  // The location comes back within 0.02 of the -35.5 and 149.0 writeClimora stored.
  EXPECT_NEAR(queryDouble(21), -35.5, 0.02);
  EXPECT_NEAR(queryDouble(22), 149.0, 0.02);
  // precip (26) is rain (28) plus snow (29).
  EXPECT_DOUBLE_EQ(queryDouble(26), queryDouble(28) + queryDouble(29));
  // Offset 3 is a rain day: 4 + 3 = 7 mm.
  EXPECT_NEAR(queryDouble(28), 7.0, 0.05);  // day 4 is a rain day
  EXPECT_NEAR(queryDouble(36), 350.0, 1e-3);
  const auto co2 = query(16);
  // 12 bytes: an int32 count of 1 followed by one double.
  ASSERT_EQ(co2.size(), 12u);  // the default: one element, 350
  EXPECT_EQ(get<int32_t>(co2, 0), 1);
  EXPECT_DOUBLE_EQ(get<double>(co2, 4), 350.0);
  const auto rec = query(30);
  // The weather record is 56 bytes: seven doubles, with maxt first (28 on 4 Jan) and vpd at byte
  // 40.
  ASSERT_EQ(rec.size(), 56u);
  EXPECT_DOUBLE_EQ(get<double>(rec, 0), 28.0);
  EXPECT_DOUBLE_EQ(get<double>(rec, 40), queryDouble(35));
  // Long-run temperatures over the ten days, all in January: no amplitude to July.
  EXPECT_NEAR(queryDouble(19), queryDouble(37), 1e-9);
  EXPECT_GT(queryDouble(18), 10.0);
  // Reading them leaves the simulation on its day.
  EXPECT_DOUBLE_EQ(queryDouble(23), 28.0);
  EXPECT_EQ(text(query(10)), file);
  // weatherpath is the file's folder with a trailing slash.
  EXPECT_EQ(text(query(13)), tmp.string() + "/");
  EXPECT_TRUE(errors(1).empty());
}

TEST_F(WeatherComponent, TheDaysElementsAnswerEveryReadOfEachDayAsTheFileHoldsThem) {
  initialise(init("source", "string", "cwf") +
             init("filename", "string", writeClimora((tmp / "a.met").string())));
  struct Case {
    uint32_t prop;
    const char* name;
    double (*value)(int day);  // as writeClimora wrote the day, 0 to 8
  } const cases[] = {
      {23, "maxt", [](int i) { return 25.0 + i; }},
      {24, "mint", [](int i) { return 10.0 + 0.5 * i; }},
      {27, "radn", [](int i) { return 20.0 + 0.2 * i; }},
      {28, "rain", [](int i) { return i % 3 == 0 ? 4.0 + i : 0.0; }},
  };
  // The last day has no day after it to keep the rain of its morning.
  for (int i = 0; i < 9; ++i) {
    // Each day is stepped to in turn, and every element is read twice on it.
    updateWeather(JAN1_2000 + i);
    // A second reader of the day gets the same value as the first.
    for (int reader = 0; reader < 2; ++reader)
      for (const Case& c : cases) {
        const auto v = query(c.prop);
        ASSERT_EQ(v.size(), sizeof(double)) << c.name << " day " << i;
        EXPECT_NEAR(get<double>(v, 0), c.value(i), 0.051) << c.name << " day " << i;
      }
  }
  // A value set for the day is the one read after it, then the file's again on the next day.
  ASSERT_TRUE(setMaxt(40.5));
  EXPECT_DOUBLE_EQ(queryDouble(23), 40.5);
  updateWeather(JAN1_2000 + 8);
  EXPECT_NEAR(queryDouble(23), 33.0, 0.051);
  EXPECT_TRUE(errors(1).empty());
}

TEST_F(WeatherComponent, TheDaysElementsGivenBackAreTheDaysAfterEveryChange) {
  // A value given back may be held in place from an earlier read: after each change it is the
  // day's value as the file (or a set request) holds it, and the reply a query sends.
  const std::string file = writeClimora((tmp / "a.met").string());
  initialise(init("source", "string", "cwf") + init("filename", "string", file));
  struct Case {
    const char* what;
    std::function<void()> change;
    int day;      // as writeClimora wrote it, 0 to 8
    double maxt;  // 0: the file's for the day
  } const cases[] = {
      {"first day", [&] { updateWeather(JAN1_2000); }, 0, 0},
      {"read again", [] {}, 0, 0},
      {"next day", [&] { updateWeather(JAN1_2000 + 1); }, 1, 0},
      {"maxt set", [&] { ASSERT_TRUE(setMaxt(40.5)); }, 1, 40.5},
      {"file opened again", [&] { ASSERT_TRUE(setName(file)); }, 1, 0},
      {"maxt set again", [&] { ASSERT_TRUE(setMaxt(40.5)); }, 1, 40.5},
      {"day after the set", [&] { updateWeather(JAN1_2000 + 2); }, 2, 0},
      {"step of the same day", [&] { updateWeather(JAN1_2000 + 2); }, 2, 0},
      {"a day further on", [&] { updateWeather(JAN1_2000 + 5); }, 5, 0},
  };
  const struct {
    uint32_t prop;
    double (*value)(int day);
  } elements[] = {
      {23, [](int i) { return 25.0 + i; }},
      {24, [](int i) { return 10.0 + 0.5 * i; }},
      {27, [](int i) { return 20.0 + 0.2 * i; }},
      {28, [](int i) { return i % 3 == 0 ? 4.0 + i : 0.0; }},
  };
  for (const Case& c : cases) {
    // Each change builds on the state left by the cases before it; the order of the table matters.
    c.change();
    for (const auto& e : elements) {
      const char* type = nullptr;
      const void* data = nullptr;
      uint32_t size = 0;
      engine.sent.clear();
      // onQueryValueBlock answers in place: it returns 2 with type, data and size pointing at the
      // reply, and sends no message.
      ASSERT_EQ(lib->onQueryValueBlock(inst, e.prop, OTHER, 900, OTHER, &type, &data, &size), 2)
          << c.what << " " << e.prop;
      EXPECT_TRUE(engine.sent.empty()) << c.what << " " << e.prop;
      ASSERT_EQ(size, sizeof(double)) << c.what << " " << e.prop;
      const auto* bytes = static_cast<const uint8_t*>(data);
      const std::vector<uint8_t> given(bytes, bytes + size);
      // Only maxt is overridden by a set; the other elements keep the file's value for the day.
      const double expected = e.prop == 23 && c.maxt != 0 ? c.maxt : e.value(c.day);
      EXPECT_NEAR(get<double>(given, 0), expected, 0.051) << c.what << " " << e.prop;
      // The bytes given back must equal what an ordinary query sends, and the type text must match
      // that reply's.
      EXPECT_EQ(query(e.prop), given) << c.what << " " << e.prop;
      ASSERT_EQ(engine.ofKind(MSG_VALUE).size(), 1u) << c.what << " " << e.prop;
      EXPECT_STREQ(type, engine.ofKind(MSG_VALUE)[0].t1.c_str()) << c.what << " " << e.prop;
    }
  }
  // Held or not, a call missing a place for its answer is given nothing and changes nothing.
  const char* type = nullptr;
  const void* data = nullptr;
  uint32_t size = 0;
  engine.sent.clear();
  // Each of these calls lacks one out-pointer and must return 0 without filling the other two.
  EXPECT_EQ(lib->onQueryValueBlock(inst, 23, OTHER, 900, OTHER, &type, &data, nullptr), 0);
  EXPECT_EQ(lib->onQueryValueBlock(inst, 23, OTHER, 900, OTHER, &type, nullptr, &size), 0);
  EXPECT_EQ(lib->onQueryValueBlock(inst, 23, OTHER, 900, OTHER, nullptr, &data, &size), 0);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(engine.sent.empty());
  EXPECT_TRUE(errors(1).empty());
}

TEST_F(WeatherComponent, AHeldAnswerStandsOnlyWhileAQueryWouldStillGiveIt) {
  // The day's elements' held answers (onQueryHeldStanding) stand while the instance's count keeps
  // the value they came with: from day to day (the new day's bytes in the same block), not past
  // a set request or the file opened again. One that stands is what a query gives now, its bytes
  // the day's value. `stands`: the answers taken after the case before still stand after this
  // case's change (-1: none taken yet).
  ASSERT_NE(lib->onQueryHeldStanding, nullptr);
  const std::string file = writeClimora((tmp / "a.met").string());
  initialise(init("source", "string", "cwf") + init("filename", "string", file));
  struct Case {
    const char* what;
    std::function<void()> change;
    int stands;
  } const cases[] = {
      {"first day", [&] { updateWeather(JAN1_2000); }, -1},
      {"asked again", [] {}, 1},
      {"next day", [&] { updateWeather(JAN1_2000 + 1); }, 1},
      {"maxt set", [&] { ASSERT_TRUE(setMaxt(40.5)); }, 0},
      {"asked again after the set", [] {}, 1},
      {"file opened again", [&] { ASSERT_TRUE(setName(file)); }, 0},
      {"day after", [&] { updateWeather(JAN1_2000 + 2); }, 1},
      {"a day further on", [&] { updateWeather(JAN1_2000 + 5); }, 1},
  };
  const uint32_t elements[] = {23, 24, 27, 28};
  // Held answers from the previous case, by property, checked for whether they still stand after
  // this case's change.
  std::map<uint32_t, VdnHeldReply> kept;
  for (const Case& c : cases) {
    c.change();
    for (const uint32_t prop : elements) {
      const std::string what = std::string(c.what) + " " + std::to_string(prop);
      engine.sent.clear();
      if (auto it = kept.find(prop); it != kept.end()) {
        const VdnHeldReply& k = it->second;
        ASSERT_NE(k.heldChanges, nullptr) << what;
        // A kept answer stands while the counter it points to still holds the value recorded with
        // it. Per the table, a new day leaves the counter alone, while a set or reopening the file
        // moves it.
        const bool stands = *k.heldChanges == k.heldChangesAt;
        // A stands of -1 skips this check, as for the first case, when nothing has been kept yet.
        if (c.stands >= 0) {
          EXPECT_EQ(stands, c.stands == 1) << what;
        }
        if (stands) {
          const VdnHeldReply* now = lib->onQueryHeldStanding(inst, prop);
          ASSERT_NE(now, nullptr) << what;
          EXPECT_EQ(now->szDDML, k.szDDML) << what;
          // A standing answer keeps the same buffer address, so the new day's bytes must have been
          // written into the same block.
          EXPECT_EQ(now->valPtr, k.valPtr) << what;
          EXPECT_EQ(now->valSize, k.valSize) << what;
          EXPECT_EQ(now->asRegistered, k.asRegistered) << what;
          EXPECT_EQ(now->heldChangesAt, k.heldChangesAt) << what;
          const auto* bytes = static_cast<const uint8_t*>(k.valPtr);
          // What a standing answer points at must be exactly what a query sends now.
          EXPECT_EQ(query(prop), std::vector<uint8_t>(bytes, bytes + k.valSize)) << what;
        }
      }
      // Read once, it is held; its answer is kept for the next case.
      const char* type = nullptr;
      const void* data = nullptr;
      uint32_t size = 0;
      ASSERT_EQ(lib->onQueryValueBlock(inst, prop, OTHER, 900, OTHER, &type, &data, &size), 2)
          << what;
      const VdnHeldReply* held = lib->onQueryHeldStanding(inst, prop);
      ASSERT_NE(held, nullptr) << what;
      EXPECT_EQ(held->valPtr, data) << what;
      EXPECT_EQ(held->valSize, size) << what;
      EXPECT_EQ(held->szDDML, type) << what;
      // Two calls must point at the same counter, so a copied reply keeps watching it.
      EXPECT_EQ(held->heldChanges, lib->onQueryHeldStanding(inst, prop)->heldChanges) << what;
      kept[prop] = *held;
    }
  }
  EXPECT_TRUE(errors(1).empty());
}

TEST_F(WeatherComponent, SetRequestsReplaceTheDaysValueAndPublishAgain) {
  initialise(init("source", "string", "cwf") +
             init("filename", "string", writeClimora((tmp / "a.met").string())));
  updateWeather(JAN1_2000);
  std::vector<uint8_t> v;
  put<double>(v, 40.5);
  // Setting maxt publishes newmet again at once, with 40.5 as the float at byte 12.
  ASSERT_TRUE(set(23, "<type kind=\"double\"/>", v));
  const auto pub = engine.ofKind(MSG_PUBLISH);
  ASSERT_EQ(pub.size(), 1u);
  EXPECT_FLOAT_EQ(get<float>(pub[0].value, 12), 40.5f);
  EXPECT_DOUBLE_EQ(queryDouble(23), 40.5);

  std::vector<uint8_t> ppm;
  put<double>(ppm, 420.0);
  // Setting co2_ppm (36) replaces the single coefficient of co2_coeffs with 420.
  ASSERT_TRUE(set(36, "<type kind=\"double\"/>", ppm));
  const auto co2 = query(16);
  ASSERT_EQ(get<int32_t>(co2, 0), 1);
  EXPECT_DOUBLE_EQ(get<double>(co2, 4), 420.0);
  // The day's values of a read-only property are not taken.
  EXPECT_FALSE(set(20, "<type kind=\"double\"/>", v));
}

TEST_F(WeatherComponent, RewritingFilenameReopensTheSource) {
  const std::string a = writeClimora((tmp / "a.met").string());
  const std::string b = writeClimora((tmp / "b.met").string());
  initialise(init("source", "string", "cwf") + init("filename", "string", a));
  updateWeather(JAN1_2000 + 1);
  // Opened again on the current day and published once.
  EXPECT_TRUE(setName(b));
  const auto pub = engine.ofKind(MSG_PUBLISH);
  ASSERT_EQ(pub.size(), 1u);
  // Reopened on offset 1, file b gives maxt 25 + 1 = 26.
  EXPECT_FLOAT_EQ(get<float>(pub[0].value, 12), 26.0f);
  EXPECT_EQ(text(query(10)), b);

  const std::string missing = (tmp / "gone.met").string();
  // A name with no file behind it gives one error and no publication.
  setName(missing);
  const auto e = errors(1);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_THAT(e[0], HasSubstr("Climora file: " + missing + " does not exist!"));
  EXPECT_TRUE(engine.ofKind(MSG_PUBLISH).empty());
}

TEST_F(WeatherComponent, ErrorsForMissingFilesAndDaysOutsideTheData) {
  struct Case {
    std::string inits, message;
  } const cases[] = {
      {init("source", "string", "silo") + init("filename", "string", (tmp / "none.txt").string()),
       "SILO file: " + (tmp / "none.txt").string() + " does not exist!"},
      {init("source", "string", "cwf") + init("filename", "string", (tmp / "none.met").string()),
       "Climora file: " + (tmp / "none.met").string() + " does not exist!"},
      {init("source", "string", "locality_set") +
           init("filename", "string", (tmp / "none.set").string()) +
           init("locality", "string", "Here"),
       "Could not find locality set file \"" + (tmp / "none.set").string() + "\""},
      {init("filename", "string", (tmp / "none.loc").string()), "Cannot open locality file"},
      // No source but a locality name: a locality set.
      {init("filename", "string", (tmp / "none.set").string()) + init("locality", "string", "Here"),
       "Could not find locality set file \"" + (tmp / "none.set").string() + "\""},
      {init("source", "string", "cwf") +
           init("filename", "string", writeClimora((tmp / "b.met").string())) +
           init("weatherpath", "string", "x"),
       ""},
  };
  for (const Case& c : cases) {
    engine.sent.clear();
    // Each case starts from a new instance, so errors and state from an earlier case cannot carry
    // over.
    lib->deleteInstance(&inst);
    ASSERT_EQ(lib->createInstance(engine.wrapperID(), &inst, type, author, version), 1);
    initialise(c.inits);
    const auto e = errors(1);
    if (c.message.empty()) {
      EXPECT_TRUE(e.empty());
      // Offset 40 is 10 Feb, beyond the ten January days, so the update reports an error instead
      // of publishing.
      updateWeather(JAN1_2000 + 40);
      ASSERT_EQ(errors(1).size(), 1u);
      EXPECT_THAT(errors(1)[0],
                  HasSubstr("10 Feb 2000 is out of bounds for weather locality file"));
      EXPECT_TRUE(engine.ofKind(MSG_PUBLISH).empty());
      continue;
    }
    ASSERT_EQ(e.size(), 1u) << c.message;
    EXPECT_THAT(e[0], HasSubstr(c.message));
  }
}

TEST_F(WeatherComponent, BareFileNamesAreTakenFromTheCurrentFolder) {
  writeClimora((tmp / "a.met").string());
  const fs::path cwd = fs::current_path();
  // The bare name is resolved against the working folder during initialise. The folder is restored
  // right after, so later reads rely on the resolved absolute path.
  fs::current_path(tmp);
  initialise(init("source", "string", "cwf") + init("filename", "string", "a.met"));
  fs::current_path(cwd);
  EXPECT_TRUE(errors(1).empty());
  EXPECT_EQ(text(query(10)), (tmp / "a.met").string());
  updateWeather(JAN1_2000 + 2);
  // Offset 2 gives 25 + 2 = 27.
  EXPECT_DOUBLE_EQ(queryDouble(23), 27.0);
}

TEST_F(WeatherComponent, WeatherFilesInAnotherLetterCaseAreReadWhereTheyAre) {
  // The set names the file in capitals; the user's folder holds it in small letters.
  const fs::path folder = tmp / "weather";
  fs::create_directories(folder);
  const std::string setFile = (tmp / "farms.set").string();
  {
    auto loc = TWeatherLocality::CreateCWF(writeClimora((folder / "FARM.MET").string()));
    TLocalitySet set(setFile, LocalitySetVersion);
    set.addLocality(*loc, "Farm", 1, "");
  }
  // After the rename, the name the set holds in capitals matches the file only if letter case is
  // ignored.
  fs::rename(folder / "FARM.MET", folder / "farm.met");
  // The write time, together with the folder listing below, shows the file was read where it is:
  // not renamed, copied or rewritten.
  const auto before = fs::last_write_time(folder / "farm.met");
  initialise(init("source", "string", "locality_set") + init("filename", "string", setFile) +
             init("locality", "string", "Test Farm") +
             init("weatherpath", "string", folder.string()));
  ASSERT_TRUE(errors(1).empty()) << errors(1).front();
  updateWeather(JAN1_2000 + 3);
  ASSERT_TRUE(errors(1).empty()) << errors(1).front();
  EXPECT_DOUBLE_EQ(queryDouble(23), 28.0);  // 4 January: 25 + 3
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"farm.met"});  // not renamed, nothing added
  EXPECT_EQ(fs::last_write_time(folder / "farm.met"), before);
}

TEST_F(WeatherComponent, SingleLocalityFileInItsTextForm) {
  const std::string met = writeClimora((tmp / "a.met").string());
  {
    auto loc = TWeatherLocality::CreateCWF(met);
    // The locality's text form is written as a single locality file for the locality_file source.
    std::ofstream((tmp / "farm.loc").string(), std::ios::binary) << loc->StoreToText();
  }
  initialise(init("source", "string", "locality_file") +
             init("filename", "string", (tmp / "farm.loc").string()));
  ASSERT_TRUE(errors(1).empty()) << errors(1).front();
  updateWeather(JAN1_2000 + 5);
  ASSERT_TRUE(errors(1).empty()) << errors(1).front();
  ASSERT_EQ(engine.ofKind(MSG_PUBLISH).size(), 1u);
  // Offset 5 gives 25 + 5 = 30.
  EXPECT_DOUBLE_EQ(queryDouble(23), 30.0);
}

TEST_F(WeatherComponent, CO2CoefficientsBeyondSixAreIgnored) {
  std::string coeffs = "<init name=\"co2_coeffs\" kind=\"double\" array=\"T\">";
  // Eight coefficients are offered, values 1 to 8.
  for (int i = 1; i <= 8; ++i) coeffs += "<val>" + std::to_string(i) + "</val>";
  coeffs += "</init>";
  initialise(init("source", "string", "cwf") +
             init("filename", "string", writeClimora((tmp / "a.met").string())) + coeffs);
  const auto co2 = query(16);
  // Only six are kept: the reply is a count of 6 followed by the doubles 1 to 6, each at byte 4 +
  // 8i.
  ASSERT_EQ(get<int32_t>(co2, 0), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(get<double>(co2, 4 + 8 * static_cast<size_t>(i)), i + 1.0);
}

TEST_F(WeatherComponent, DescriptionAndEditorExportsAreThere) {
  int32_t n = 0;
  // The length is asked for first; the buffer gets one extra byte for the terminating zero.
  lib->getDescriptionLength(nullptr, &n);
  ASSERT_GT(n, 0);
  std::string d(static_cast<size_t>(n) + 1, '\0');
  lib->getDescription(nullptr, d.data());
  EXPECT_THAT(d, HasSubstr("co2_coeffs"));
  EXPECT_THAT(d, HasSubstr("update_weather"));
  EXPECT_NE(lib->symbol("editComponentSDML"), nullptr);
  EXPECT_NE(lib->symbol("getEditedSDML"), nullptr);
}

// ---- the examples through the engine --------------------------------------------------------

std::vector<std::pair<std::string, std::vector<float>>> readRows(const std::string& db) {
  std::vector<std::pair<std::string, std::vector<float>>> out;
  sqlite3* c = nullptr;
  // A database that cannot be opened gives no rows, which the row-count assertions then report.
  if (sqlite3_open_v2(db.c_str(), &c, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(c);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  // Rows of run 1 in insertion order. Each blob decodes to a value record, whose real values
  // become the row's floats.
  sqlite3_prepare_v2(c,
                     "SELECT event_time, blob_val FROM AttrValues WHERE run_id = 1 ORDER BY rowid",
                     -1, &st, nullptr);
  // st stays null if preparing fails, and the loop is then skipped.
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    const std::string t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st, 1));
    const ValueRecord v =
        decodeValueRecord(blob, static_cast<std::size_t>(sqlite3_column_bytes(st, 1)));
    out.push_back({t, {}});
    for (const auto& e : v.reals) out.back().second.push_back(e.value);
  }
  sqlite3_finalize(st);
  sqlite3_close(c);
  return out;
}

// The output databases hold one decimal place: 12.44 becomes 12.4.
float round1(float x) { return std::round(x * 10.0f) / 10.0f; }

// days is the expected number of daily rows: 366 for the leap year 2000, or 91 for January to
// March 2000 (31 + 29 + 31).
struct ExampleCase {
  const char* sdml;
  const char* name;
  const char* weatherFile;
  bool silo;
  int days;
};

class WeatherExample : public ::testing::TestWithParam<ExampleCase> {};

TEST_P(WeatherExample, DailyAndMonthlyOutputsMatchTheWeatherFile) {
  const ExampleCase& c = GetParam();
  enginetest::TempDir tmp;
  // TMPDIR points at the test's temporary folder while prot runs, because the example's databases
  // land under it. Afterwards it is restored, or unset if it was not set before.
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  const fs::path cwd = fs::current_path();
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  // The example names its weather file relative to its own folder.
  fs::current_path(VDN_EXAMPLES);
  enginetest::Prot prot;
  const std::string errorLog = tmp.file("errors.log");
  const auto r = prot.run(enginetest::readFile(std::string(VDN_EXAMPLES) + "/" + c.sdml), errorLog);
  fs::current_path(cwd);
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // The run must finish and leave the error log empty.
  EXPECT_EQ(r.status, PROT_FINISHED);
  EXPECT_EQ(enginetest::readFile(errorLog), "");

  const std::string file = std::string(VDN_EXAMPLES) + "/" + c.weatherFile;
  // The reference locality is opened the way each example's weather file needs.
  auto loc =
      c.silo ? TWeatherLocality::CreateSILO(file, 430, 2.5f) : TWeatherLocality::CreateCWF(file);
  // The example names its databases without a folder: the user's results folder takes them.
  const std::string results = "verdane-results-" + std::to_string(::getuid()) + "/";
  const auto days = readRows(tmp.file(results + c.name + "_daily.db"));
  ASSERT_EQ(static_cast<int>(days.size()), c.days);
  std::map<int, std::pair<float, float>> months;  // rain total, highest maxt
  TPackedDate d = packDate(1, 1, 2000);
  // d starts at 1 Jan 2000 and stepDay moves it on one day per pass, so row i is compared with day
  // i of the file.
  for (int i = 0; i < c.days; ++i, stepDay(d)) {
    loc->setToday(packedDay(d), packedMonth(d), packedYear(d));
    const float rain = loc->getWeather(wdtRain), maxt = loc->getWeather(wdtMaxT);
    ASSERT_EQ(days[static_cast<size_t>(i)].second.size(), 2u);
    EXPECT_NEAR(days[static_cast<size_t>(i)].second[0], round1(rain), 1e-4)
        << days[static_cast<size_t>(i)].first;
    EXPECT_NEAR(days[static_cast<size_t>(i)].second[1], round1(maxt), 1e-4)
        << days[static_cast<size_t>(i)].first;
    // Each month's highest maxt starts at -1e9, below any real value. The map is keyed by month
    // number, so it keeps months in calendar order, matching the monthly rows.
    auto& m = months.try_emplace(packedMonth(d), 0.0f, -1e9f).first->second;
    m.first += rain;
    m.second = std::max(m.second, maxt);
  }
  const auto monthly = readRows(tmp.file(results + c.name + "_monthly.db"));
  // There must be one monthly row for every month the days covered.
  ASSERT_EQ(monthly.size(), months.size());
  if (c.silo) {
    // Read off the file by hand, so that a fault of the reader cannot hide behind itself. Rain
    // is measured the next morning: a day's rain is on the following day's line.
    const struct {
      int index;  // 0 for 1 January
      float rain, maxt;
    } hand[] = {
        {0, 0.0f, 30.0f}, {2, 3.3f, 31.9f}, {3, 0.0f, 32.9f}, {5, 6.6f, 34.8f}, {30, 0.0f, 28.5f}};
    for (const auto& h : hand) {
      const auto& day = days[static_cast<size_t>(h.index)].second;
      EXPECT_NEAR(day[0], h.rain, 1e-4) << "day " << h.index;
      EXPECT_NEAR(day[1], h.maxt, 1e-4) << "day " << h.index;
    }
    // January: the lines of 2 January to 1 February, rain on ten of them (3.3 + 6.6 + 0.9 +
    // 4.2 + 7.5 + 1.8 + 5.1 + 8.4 + 2.7 + 6.0 mm); the highest maximum on the 6th.
    EXPECT_NEAR(monthly[0].second[0], 46.5f, 0.051);
    EXPECT_NEAR(monthly[0].second[1], 34.8f, 1e-4);
    EXPECT_EQ(monthly[0].first.substr(0, 7), "2000-01");
  }
  size_t i = 0;
  for (const auto& [month, m] : months) {
    ASSERT_EQ(monthly[i].second.size(), 2u);
    // Monthly rain is compared after rounding the total of the unrounded daily values, which
    // allows 0.051 of difference.
    EXPECT_NEAR(monthly[i].second[0], round1(m.first), 0.051) << "month " << month;
    EXPECT_NEAR(monthly[i].second[1], round1(m.second), 1e-4) << "month " << month;
    ++i;
  }
}

// The two instances are named Climora and Silo, after the kind of weather file each example reads.
INSTANTIATE_TEST_SUITE_P(
    Farm, WeatherExample,
    ::testing::Values(ExampleCase{"farm.sdml", "farm", "weather/farm.met", false, 366},
                      ExampleCase{"farm_silo.sdml", "farm_silo", "weather/farm_silo.txt", true,
                                  91}),
    [](const auto& info) { return std::string(info.param.silo ? "Silo" : "Climora"); });

}  // namespace
}  // namespace vdn::test
