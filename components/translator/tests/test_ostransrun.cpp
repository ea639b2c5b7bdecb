// The translator in whole runs through the engine, with fake Ostra modules as its children:
// which child is which, what it registers for each, the variable map, the translated events,
// and the nitrogen, water and organic matter that reach the children day by day.
#include "components/translator/tests/ostranstestdoc.h"
#include "core/componentabi.h"
#include "core/dynlib.h"
#include "platform/engine/tests/enginetestutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vdn::ostranstest {
namespace {

using enginetest::Prot;
using enginetest::readFile;
using enginetest::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;

struct RunResult {
  int status = -1;
  std::string errors, trace;
  std::vector<std::map<std::string, float>> days;
};

RunResult run(const std::string& sdml, bool trace = false) {
  TempDir tmp;
  Prot prot;
  RunResult r;
  const std::string doc = std::regex_replace(sdml, std::regex("@DB@"), tmp.file("out.db"));
  r.status = prot.run(doc, tmp.file("errors.log"), trace ? tmp.file("trace.log") : "", true).status;
  r.errors = readFile(tmp.file("errors.log"));
  if (trace) r.trace = readFile(tmp.file("trace.log"));
  r.days = readDays(tmp.file("out.db"));
  return r;
}

// The registrations of one component in a full-message trace: "kind regID name".
std::vector<std::string> registrations(const std::string& trace, const std::string& who) {
  std::vector<std::string> out;
  const std::regex reg("register from " + who +
                       " kind ([0-9]+) \"([^\"]*)\" p1=[0-9]+ p2=([0-9]+) ");
  for (const auto& line : enginetest::lines(trace)) {
    std::smatch m;
    if (std::regex_search(line, m, reg))
      out.push_back(m[1].str() + " " + m[3].str() + " " + m[2].str());
  }
  return out;
}

bool registered(const RunResult& r, const std::string& who, const std::string& entry) {
  const auto regs = registrations(r.trace, who);
  return std::find(regs.begin(), regs.end(), entry) != regs.end();
}

TEST(OstransRun, ChildrenRecognisedInBothGenerations) {
  struct Case {
    const char* what;
    std::string children;
    std::vector<std::string> expected;  // "kind regID name" registered by the translator
    std::vector<std::string> absent;
  } const cases[] = {
      {"generation 5 plant",
       ostra("plant", "plant5", plantInits()),
       {"1 34 t.plant.dm_green_leaf", "1 63 t.plant.n_dead_oil", "1 38 t.plant.dm_green_oil",
        "1 39 t.plant.dm_senesced_leaf", "1 33 t.plant.dlt_stage", "2 57 canopy",
        "2 58 fr_intc_radn_plant", "2 52 uptake_water_clover", "9 66 t.plant.stage",
        "6 16 t.plant.crop_chopped", "5 17 crop_chopped", "6 13 harvest", "5 14 t.plant.harvest",
        "5 15 t.plant.end_crop"},
       {"9 66 t.plant.phase"}},
      {"generation 7 plant with a read-only stage",
       ostra("plant", "plant7", plantInits()),
       {"1 34 t.plant.leafgreenwt", "1 49 t.plant.leafgreenn", "1 39 t.plant.leafsenescingwt",
        "1 33 t.plant.deltastage", "9 66 t.plant.phase", "6 16 harvest", "5 17 harvest",
        "6 13 proxy_harvest"},
       {"1 34 t.plant.dm_green_leaf", "5 14 t.plant.harvest"}},
      {"soil water and soil nitrogen, generation 5",
       ostra("tarnel", "tarnel5", tarnelInits()) + ostra("quelvin", "quelvin5"),
       {"1 14 water_uptake", "2 48 clay", "2 49 silt", "2 50 sand", "9 62 t.tarnel.dlt_sw_dep",
        "1 15 nh4_uptake", "1 16 no3_uptake", "9 63 t.quelvin.dlt_nh4", "9 64 t.quelvin.dlt_no3",
        "9 65 t.quelvin.dlt_urea", "6 6 add_fom", "6 7 fertilize", "6 9 add_excreta",
        "5 8 t.quelvin.incorp_fom",
        // the pairs in the order the children announced them
        "6 16 t.tarnel.new_profile", "5 17 new_profile", "6 18 incorp_fom", "5 19 incorp_fom"},
       {}},
      {"soil water and soil nitrogen, generation 7",
       ostra("tarnel", "tarnel7", tarnelInits()) + ostra("quelvin", "quelvin7"),
       {"1 14 water_uptake", "9 62 t.tarnel.dlt_sw_dep", "9 65 t.quelvin.dlt_urea",
        "5 8 t.quelvin.incorpfom"},
       // plain records: no pairs
       {"6 16 t.tarnel.new_profile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body =
        translator("t",
                   scalar("plant_type", "string", "clover") + "<init name=\"psd\">" +
                       field("sand", "double", "0.5") + field("clay", "double", "0.2") + "</init>",
                   c.children);
    const RunResult r = run(simulation("2000/01/01", {}, body, {}), true);
    EXPECT_EQ(r.status, PROT_FINISHED) << r.errors;
    EXPECT_EQ(r.errors, "");
    for (const auto& e : c.expected) EXPECT_TRUE(registered(r, "t", e)) << e;
    for (const auto& e : c.absent) EXPECT_FALSE(registered(r, "t", e)) << e;
  }
}

TEST(OstransRun, OnlyOneModuleOfEachKind) {
  struct Case {
    std::string children;
    const char* message;
  } const cases[] = {
      {ostra("p1", "plant5", plantInits()) + ostra("p2", "plant5", plantInits()),
       "Only one PLANT module can be handled"},
      {ostra("p1", "plant5", plantInits()) + ostra("p2", "plant7", plantInits()),
       "Only one PLANT module can be handled"},
      {ostra("s1", "tarnel5", tarnelInits()) + ostra("s2", "tarnel5", tarnelInits()),
       "Only one TARNEL module can be handled"},
      {ostra("n1", "quelvin5") + ostra("n2", "quelvin5"), "Only one QUELVIN module can be handled"},
      {ostra("n1", "quelvin7") + ostra("n2", "quelvin7"), "Only one QUELVIN module can be handled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult r = run(simulation("2000/01/01", {}, translator("t", "", c.children), {}));
    EXPECT_EQ(r.status, PROT_FATAL);
    EXPECT_THAT(r.errors, HasSubstr(c.message));
  }
}

std::string excretaFeed() {
  const std::string excreta =
      "<field name=\"faeces_om\">" + field("weight", "double", "100") + field("n", "double", "10") +
      field("p", "double", "2") + field("s", "double", "1") + field("ash_alk", "double", "5") +
      "</field>" + "<field name=\"faeces_inorg\">" + field("n", "double", "4") +
      field("p", "double", "1") + field("s", "double", "0.5") + "</field>" +
      "<field name=\"urine\">" + field("volume", "double", "1") + field("urea", "double", "20") +
      field("pox", "double", "2") + field("so4", "double", "1") + field("ash_alk", "double", "3") +
      "</field>" + field("urine_area", "double", "0.1");
  const std::string fert = field("no3_n", "single", "5") + field("nh4_n", "single", "3") +
                           field("urea_n", "single", "0");
  return component("component", "feed", "EventFeed", fakeLib("eventfeed"),
                   eventEntry("e1", "2000/01/01", "add_excreta", excreta) +
                       eventEntry("e2", "2000/01/02", "fertilize", fert));
}

std::string nitrogenDocument() {
  const std::string map =
      "<init name=\"variable_map\" array=\"T\">" +
      mapEntry("mapped_radn", "<type kind=\"double\" unit=\"MJ/m^2\"/>", "met.radn") + "</init>";
  const std::string body =
      translator("trans", map,
                 ostra("tarnel", "tarnel5", tarnelInits()) + ostra("quelvin", "quelvin5")) +
      excretaFeed();
  const std::vector<Output> outs = {
      {"trans.quelvin.sum_dlt_urea", "urea"}, {"trans.quelvin.sets_dlt_urea", "ureasets"},
      {"trans.quelvin.sum_dlt_no3", "no3"},   {"trans.quelvin.sum_dlt_nh4", "nh4"},
      {"trans.quelvin.sum_fom_wt", "fom"},    {"trans.quelvin.got_incorp_fom", "incorps"},
      {"trans.mapped_radn", "radn"}};
  return simulation("2000/01/04", {"feed.feed", "trans.translate_uptakes"}, body, outs);
}

void expectNitrogenDays(const std::vector<std::map<std::string, float>>& days) {
  ASSERT_EQ(days.size(), 4u);
  // The top layer is at its drained upper limit: relative water 1, so a day breaks down
  // b = 1 - exp(-0.035) of the faeces kept on the surface (70% of them with the default loss).
  const double b = 1.0 - std::exp(-0.035);
  for (std::size_t d = 0; d < 4; ++d) {
    SCOPED_TRACE("day " + std::to_string(d + 1));
    const auto& day = days[d];
    const double kept = 1.0 - std::pow(1.0 - b, static_cast<double>(d + 1));
    EXPECT_NEAR(day.at("urea"), 15.0, 1e-4);     // 20 kg/ha less 25% volatilised, once
    EXPECT_NEAR(day.at("ureasets"), 1.0, 1e-6);  // the fertiliser's urea of 0 is not sent
    EXPECT_NEAR(day.at("no3"), d >= 1 ? 5.0 : 0.0, 1e-4);
    EXPECT_NEAR(day.at("nh4"), 2.8 * kept + (d >= 1 ? 3.0 : 0.0), 1e-4);
    EXPECT_NEAR(day.at("fom"), 70.0 * kept, 1e-3);
    // the generation-5 incorporation event and nothing else
    EXPECT_NEAR(day.at("incorps"), static_cast<double>(d + 1), 1e-6);
    EXPECT_NEAR(day.at("radn"), 20.0, 1e-5);
  }
}

TEST(OstransRun, NitrogenAndFaecesReachTheSoilNitrogenModuleDayByDay) {
  const RunResult r = run(nitrogenDocument());
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  expectNitrogenDays(r.days);
}

TEST(OstransRun, TheSameDaysThroughTheConsoleRunner) {
  TempDir tmp;
  const std::string doc = tmp.file("ostransn.sdml");
  std::ofstream(doc, std::ios::binary)
      << std::regex_replace(nitrogenDocument(), std::regex("@DB@"), tmp.file("n.db"));
  const std::string bin = VDN_BIN_DIR;
  const std::string cmd = "cd '" + tmp.path + "' && VDN_RUN_LOG_DIR='" + tmp.path + "' '" + bin +
                          "/vdncmd32' '" + doc + "' > '" + tmp.file("stdout.txt") + "' 2>&1";
  const int st = std::system(cmd.c_str());
  const std::string errors = bin + "/ostransn.sdml_errors.log";
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << readFile(tmp.file("stdout.txt")) << readFile(errors);
  EXPECT_EQ(readFile(errors), "");
  std::error_code ec;
  for (const char* tail : {"_errors.log", "_trace.log", ".log"})
    std::filesystem::remove(bin + "/ostransn.sdml" + tail, ec);
  expectNitrogenDays(readDays(tmp.file("n.db")));
}

TEST(OstransRun, VariableMapFailuresNameTheSource) {
  struct Case {
    const char* what;
    std::string entry;
    std::string extra;
    std::string message;
  } const cases[] = {
      {"ambiguous", mapEntry("m", "<type kind=\"double\"/>", "radn"),
       component("component", "met2", "FakeProps", fakeLib("fakeprops"),
                 scalar("radn", "double", "1")),
       "Translator: Variable \"radn\" is ambiguous in this simulation"},
      {"not found", mapEntry("m", "<type kind=\"double\"/>", "met.nothing"), "",
       "Translator: source not found for m"},
      {"incompatible",
       mapEntry("m", "<type><field name=\"a\" kind=\"double\"/></type>", "met.radn"), "",
       "Translator: Type of source value met.radn is incompatible with mapped variable m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body =
        translator("trans", "<init name=\"variable_map\" array=\"T\">" + c.entry + "</init>",
                   ostra("quelvin", "quelvin5")) +
        c.extra;
    const RunResult r = run(simulation("2000/01/02", {}, body, {{"trans.m", "m"}}));
    EXPECT_EQ(r.status, PROT_FATAL);
    EXPECT_THAT(r.errors, HasSubstr(c.message));
    EXPECT_THAT(r.errors, Not(HasSubstr("Invalid attempt to generate internal event")));
    EXPECT_TRUE(r.days.empty() || !r.days.front().count("m"));
  }
}

TEST(OstransRun, EncodedEventsBecomePlainAndBack) {
  // The soil-water child's encoded new_profile comes out plain, with the depths it carries; a
  // residue component beside the translator gets the plant's chopped residue.
  const std::string body = translator("trans", scalar("plant_type", "string", "clover"),
                                      ostra("plant", "plant5", plantInits()) +
                                          ostra("tarnel", "tarnel5", tarnelInits())) +
                           ostra("residue", "residue") +
                           component("component", "feed", "EventFeed", fakeLib("eventfeed"),
                                     eventEntry("h", "2000/01/02", "trans.harvest",
                                                field("cut_height", "double", "600", "mm")));
  const std::vector<Output> outs = {{"residue.sum_residue_weight", "residue"},
                                    {"residue.got_add_residue", "residues"},
                                    {"trans.plant.got_harvest", "harvests"},
                                    {"trans.plant.got_end_crop", "ends"}};
  const RunResult r =
      run(simulation("2000/01/03", {"trans.tarnel.announce", "feed.feed"}, body, outs), true);
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 3u);
  EXPECT_NEAR(r.days[0].at("residues"), 0.0, 1e-6);
  // Half of 100 leaf and 50 stem go to residue; a cut above the plant leaves it all standing,
  // one entry per part of the green pool, the only pool holding dry matter.
  for (std::size_t d = 1; d < 3; ++d) {
    EXPECT_NEAR(r.days[d].at("residue"), 75.0, 1e-3);
    EXPECT_NEAR(r.days[d].at("residues"), 2.0, 1e-6);
    EXPECT_NEAR(r.days[d].at("harvests"), 1.0, 1e-6);
    EXPECT_NEAR(r.days[d].at("ends"), 1.0, 1e-6);
  }
  // The residue event comes after the two pairs.
  EXPECT_TRUE(registered(r, "trans", "5 20 residue.add_residue"));
  // The plain new_profile (the second pair, after the plant's crop_chopped) is published each
  // day the child announces it.
  std::size_t published = 0;
  for (const auto& line : enginetest::lines(r.trace))
    if (line.find("publishEvent from trans ") != std::string::npos &&
        line.find("p1=19 ") != std::string::npos &&
        line.find("text1=\"<type name=\"new_profile\"><field name=\"dlayer\"") != std::string::npos)
      ++published;
  EXPECT_EQ(published, 3u);
}

TEST(OstransRun, AMonthInAPaddock) {
  const std::vector<Output> outs = {{"paddock.cover_green", "green"},
                                    {"paddock.cover_tot", "total"},
                                    {"paddock.height", "height"},
                                    {"paddock.trans.fr_intc_radn_plant", "light"},
                                    {"paddock.trans.tarnel.sum_dlt_sw_dep", "water"},
                                    {"paddock.trans.tarnel.sets_dlt_sw_dep", "watersets"},
                                    {"paddock.trans.quelvin.sets_dlt_nh4", "nh4sets"}};
  const RunResult r = run(paddockDocument(true, "2000/01/30", outs));
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 30u);
  for (std::size_t d = 0; d < r.days.size(); ++d) {
    SCOPED_TRACE("day " + std::to_string(d + 1));
    const auto& day = r.days[d];
    // The translator's canopy: one population of 300 mm at half cover, taking half the light.
    EXPECT_NEAR(day.at("green"), 0.5, 1e-5);
    EXPECT_NEAR(day.at("total"), 0.5, 1e-5);
    EXPECT_NEAR(day.at("height"), 300.0, 1e-3);
    EXPECT_NEAR(day.at("light"), 0.5, 1e-5);
    // Its demand of 2 mm is met each day (each layer can supply (0.3 - 0.1) x 100 x 0.1 = 2 mm),
    // and the soil-water module is told once a day, not once for each of the two events.
    EXPECT_NEAR(day.at("water"), -2.0 * static_cast<double>(d + 1), 1e-3);
    EXPECT_NEAR(day.at("watersets"), static_cast<double>(d + 1), 1e-6);
    EXPECT_NEAR(day.at("nh4sets"), 0.0, 1e-6);  // no faeces, no uptake by others
  }
}

TEST(OstransLibrary, IdentityAndAnEditorThatCannotBeOpened) {
  DynLib lib(std::string(VDN_BIN_DIR) + "/ostrans.so");
  using CreateFn = uint8_t (*)(void*, void**, char*, char*, char*);
  using DeleteFn = void (*)(void**);
  void* inst = nullptr;
  char type[33] = {}, author[33] = {}, version[33] = {};
  ASSERT_EQ(lib.function<CreateFn>("_createInstance")(nullptr, &inst, type, author, version), 1);
  EXPECT_STREQ(type, "Translator");
  EXPECT_STREQ(version, "1.2");
  EXPECT_STREQ(author, "Halvo Tarvell");
  lib.function<DeleteFn>("_deleteInstance")(&inst);
  // No editor library goes with it: opening the editor fails and says why.
  int32_t length = -7;
  EXPECT_EQ(lib.function<VdnEditComponentSDML*>("editComponentSDML")("<initsection/>", nullptr,
                                                                     &length, nullptr),
            0);
  EXPECT_EQ(length, -7);
  char message[512] = {};
  lib.function<VdnGetEditorError*>("getEditorError")(message, sizeof message);
  EXPECT_NE(std::string(message), "");
}

}  // namespace
}  // namespace vdn::ostranstest
