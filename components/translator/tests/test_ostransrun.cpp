// The translator in whole runs through the engine, with fake Ostra modules as its children:
// which child is which, what it registers for each, the variable map, the translated events,
// and the nitrogen, water and organic matter that reach the children day by day.
#include "components/translator/tests/ostranstestdoc.h"
#include "core/osinterface.h"
#include "core/componentabi.h"
#include "core/dynlib.h"
#include "standins/engine/tests/enginetestutil.h"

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

// Holds the outcome of one engine run: the status, the errors log, the trace log when asked for,
// and one map per output day from alias to value.
struct RunResult {
  // Stays -1 until run stores the engine's status.
  int status = -1;
  std::string errors, trace;
  std::vector<std::map<std::string, float>> days;
};

// Runs the document in a fresh temporary directory. The "@DB@" placeholder becomes that
// directory's out.db. Errors are always logged, while a trace is written only when trace is true;
// otherwise an empty path is passed.
RunResult run(const std::string& sdml, bool trace = false) {
  TempDir tmp;
  Prot prot;
  RunResult r;
  const std::string doc = std::regex_replace(sdml, std::regex("@DB@"), tmp.file("out.db"));
  r.status = prot.run(doc, tmp.file("errors.log"), trace ? tmp.file("trace.log") : "", true).status;
  r.errors = readFile(tmp.file("errors.log"));
  if (trace) r.trace = readFile(tmp.file("trace.log"));
  // The days are read even after a failed run. A run that stops early can leave none, which
  // VariableMapFailuresNameTheSource allows for.
  r.days = readDays(tmp.file("out.db"));
  return r;
}

// The registrations of one component in a full-message trace: "kind regID name".
std::vector<std::string> registrations(const std::string& trace, const std::string& who) {
  std::vector<std::string> out;
  // Captures the registration kind, the quoted name and p2, the registration ID; p1 is ignored.
  // Each match is reordered as "kind regID name", so a trace line for canopy with kind 2 and p2=57
  // yields "2 57 canopy".
  const std::regex reg("register from " + who +
                       " kind ([0-9]+) \"([^\"]*)\" p1=[0-9]+ p2=([0-9]+) ");
  for (const auto& line : enginetest::lines(trace)) {
    std::smatch m;
    if (std::regex_search(line, m, reg))
      out.push_back(m[1].str() + " " + m[3].str() + " " + m[2].str());
  }
  return out;
}

// Compares whole entries, so "1 34 t.plant.x" does not count as a match for "1 34 t.plant.x.y".
bool registered(const RunResult& r, const std::string& who, const std::string& entry) {
  const auto regs = registrations(r.trace, who);
  return std::find(regs.begin(), regs.end(), entry) != regs.end();
}

// Each case runs a one-day traced simulation around a translator named "t". The case's children's
// variables appear under the "t." prefix, as in t.plant.stage.
TEST(OstransRun, ChildrenRecognisedInBothGenerations) {
  struct Case {
    const char* what;
    std::string children;
    std::vector<std::string> expected;  // "kind regID name" registered by the translator
    // Lists entries that must not be registered, such as phase for a generation 5 plant, or the
    // generation 5 names for a generation 7 plant.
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
    // Labels any failure with the case it came from.
    SCOPED_TRACE(c.what);
    const std::string body =
        translator("t",
                   scalar("plant_type", "string", "clover") + "<init name=\"psd\">" +
                       field("sand", "double", "0.5") + field("clay", "double", "0.2") + "</init>",
                   c.children);
    // Runs a single day with no sequenced events and no outputs; only the registrations in the
    // trace are checked.
    const RunResult r = run(simulation("2000/01/01", {}, body, {}), true);
    EXPECT_EQ(r.status, PROT_FINISHED) << r.errors;
    EXPECT_EQ(r.errors, "");
    for (const auto& e : c.expected) EXPECT_TRUE(registered(r, "t", e)) << e;
    for (const auto& e : c.absent) EXPECT_FALSE(registered(r, "t", e)) << e;
  }
}

// Two children of the same family make the run fatal, even when their generations differ (plant5
// beside plant7). The message names the family.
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
    // Passes empty translator inits; the duplicate alone must stop the run.
    const RunResult r = run(simulation("2000/01/01", {}, translator("t", "", c.children), {}));
    EXPECT_EQ(r.status, PROT_FATAL);
    EXPECT_THAT(r.errors, HasSubstr(c.message));
  }
}

// Feeds events on two days. On 2000/01/01 it sends an add_excreta with 100 of faeces organic
// matter carrying 10 N, inorganic faeces N 4, and urine urea 20 over area 0.1. On 2000/01/02 it
// sends a fertilize of no3 5, nh4 3 and urea 0.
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

// Generation 5 children get the incorporations variant-encoded as "incorp_fom", generation 7
// ones as the plain "incorpfom" record.
std::string nitrogenDocument(int generation = 5) {
  // Maps met.radn onto trans.mapped_radn as a double in MJ/m^2, so every day should read the met
  // value of 20.
  const std::string map =
      "<init name=\"variable_map\" array=\"T\">" +
      mapEntry("mapped_radn", "<type kind=\"double\" unit=\"MJ/m^2\"/>", "met.radn") + "</init>";
  // Names the children tarnel5/quelvin5 or tarnel7/quelvin7.
  const std::string gen = std::to_string(generation);
  const std::string body = translator("trans", map,
                                      ostra("tarnel", "tarnel" + gen, tarnelInits()) +
                                          ostra("quelvin", "quelvin" + gen)) +
                           excretaFeed();
  // Requests the fake quelvin's sum_, sets_ and got_ counters. The incorporation counter's name
  // differs by generation, but the alias stays "incorps" so both generations share one check.
  const std::vector<Output> outs = {
      {"trans.quelvin.sum_dlt_urea", "urea"},
      {"trans.quelvin.sets_dlt_urea", "ureasets"},
      {"trans.quelvin.sum_dlt_no3", "no3"},
      {"trans.quelvin.sum_dlt_nh4", "nh4"},
      {"trans.quelvin.sum_fom_wt", "fom"},
      {generation == 7 ? "trans.quelvin.got_incorpfom" : "trans.quelvin.got_incorp_fom", "incorps"},
      {"trans.mapped_radn", "radn"}};
  // Runs four days to 2000/01/04, with the feed's events each day before the translator translates
  // the uptakes.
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
    // kept is the fraction of the surface faeces broken down after d+1 days, 1 - (1 - b)^(d+1). b
    // is about 0.0344, so day 1 keeps about 0.0344 and day 2 about 0.0676.
    const double kept = 1.0 - std::pow(1.0 - b, static_cast<double>(d + 1));
    EXPECT_NEAR(day.at("urea"), 15.0, 1e-4);     // 20 kg/ha less 25% volatilised, once
    EXPECT_NEAR(day.at("ureasets"), 1.0, 1e-6);  // the fertiliser's urea of 0 is not sent
    // The fertiliser arrives on day 2 (d = 1), so no3 is 5 from then on and 0 on day 1.
    EXPECT_NEAR(day.at("no3"), d >= 1 ? 5.0 : 0.0, 1e-4);
    // The ammonium combines 2.8 x kept from the broken-down faeces with the fertiliser's 3 from
    // day 2 on. On day 1 this is about 2.8 x 0.0344 = 0.096.
    EXPECT_NEAR(day.at("nh4"), 2.8 * kept + (d >= 1 ? 3.0 : 0.0), 1e-4);
    // 70 is 70% of the 100 kg/ha of faeces weight, the part kept on the surface.
    EXPECT_NEAR(day.at("fom"), 70.0 * kept, 1e-3);
    // one incorporation a day, in the child's own generation
    EXPECT_NEAR(day.at("incorps"), static_cast<double>(d + 1), 1e-6);
    EXPECT_NEAR(day.at("radn"), 20.0, 1e-5);
  }
}

TEST(OstransRun, NitrogenAndFaecesReachTheSoilNitrogenModuleDayByDay) {
  // Both generations must give the same daily values; only the incorporation's encoding differs.
  for (int generation : {5, 7}) {
    SCOPED_TRACE("generation " + std::to_string(generation));
    const RunResult r = run(nitrogenDocument(generation));
    ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
    EXPECT_EQ(r.errors, "");
    expectNitrogenDays(r.days);
  }
}

// Writes the nitrogen document to disk and runs it through the vdncmd32 console binary under a
// shell. It expects exit status 0, an empty errors log in the user results folder, and the same
// four days.
TEST(OstransRun, TheSameDaysThroughTheConsoleRunner) {
  TempDir tmp;
  const std::string doc = tmp.file("ostransn.sdml");
  std::ofstream(doc, std::ios::binary)
      << std::regex_replace(nitrogenDocument(), std::regex("@DB@"), tmp.file("n.db"));
  const std::string bin = VDN_BIN_DIR;
  // Quotes the paths for the shell, runs from the temporary directory with VDN_RUN_LOG_DIR
  // pointing there, and sends stdout and stderr into stdout.txt so a failure can print them.
  const std::string cmd = "cd '" + tmp.path + "' && VDN_RUN_LOG_DIR='" + tmp.path + "' '" + bin +
                          "/vdncmd32' '" + doc + "' > '" + tmp.file("stdout.txt") + "' 2>&1";
  const int st = std::system(cmd.c_str());
  const std::string logs = vdn::userResultsFolder();
  const std::string errors = logs + "ostransn.sdml_errors.log";
  // Only a normal exit has a meaningful WEXITSTATUS; a process killed by a signal fails here
  // first.
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0) << readFile(tmp.file("stdout.txt")) << readFile(errors);
  EXPECT_EQ(readFile(errors), "");
  std::error_code ec;
  // Removes the three logs named after the document so a later run starts without them. The
  // error_code overload means a missing file does not throw.
  for (const char* tail : {"_errors.log", "_trace.log", ".log"})
    std::filesystem::remove(logs + "ostransn.sdml" + tail, ec);
  expectNitrogenDays(readDays(tmp.file("n.db")));
}

// Each case has one bad map entry. The run must be fatal with a message naming the source, must
// not reach the internal-event error, and must not output the mapped variable m.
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
    // Requests trans.m as an output so the test can confirm that no value for it was written.
    const RunResult r = run(simulation("2000/01/02", {}, body, {{"trans.m", "m"}}));
    EXPECT_EQ(r.status, PROT_FATAL);
    EXPECT_THAT(r.errors, HasSubstr(c.message));
    EXPECT_THAT(r.errors, Not(HasSubstr("Invalid attempt to generate internal event")));
    // The run may stop before any day is written; if a day was written, it must lack m.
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
  // Each day tarnel announces new_profile. The feed sends the harvest to trans on day 2 of the
  // three.
  const RunResult r =
      run(simulation("2000/01/03", {"trans.tarnel.announce", "feed.feed"}, body, outs), true);
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 3u);
  // No residue exists before the day-2 harvest.
  EXPECT_NEAR(r.days[0].at("residues"), 0.0, 1e-6);
  // Half of 100 leaf and 50 stem go to residue; a cut above the plant leaves it all standing,
  // one entry per part of the green pool, the only pool holding dry matter.
  for (std::size_t d = 1; d < 3; ++d) {
    // 75 = 0.5 x (100 leaf + 50 stem).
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

// Stock grazing a crop through the forage parameters of tests/data/forage_grazing.xml: green
// leaf of 200 kg/ha spread over classes 1-5 (range 0.8-0.4, 0.6 now: 1/16, 4/16, 6/16, 4/16,
// 1/16) and green stem of 100 kg/ha in class 4 at 0.52; nothing senesced or dead; stage 3.6,
// no seed. The stock reads "plant2stock" and then removes what its init values say.
std::string grazingDocument(const std::string& kind, const std::vector<std::string>& removed,
                            const std::vector<Output>& outs) {
  // Generation 7 names the pools leafgreenwt, stemgreenwt, leafgreenn and stemgreenn; generation 5
  // uses dm_green_leaf and the like. The values 20 and 10 g/m^2 are the 200 and 100 kg/ha of the
  // overview, and N of 1 and 0.5 is 10 and 5 kg/ha.
  const bool gen7 = kind == "plant7";
  const std::string leaf = gen7 ? "leafgreenwt" : "dm_green_leaf";
  const std::string stem = gen7 ? "stemgreenwt" : "dm_green_stem";
  const std::string leafN = gen7 ? "leafgreenn" : "n_green_leaf";
  const std::string stemN = gen7 ? "stemgreenn" : "n_green_stem";
  const std::string plant = scalar("height", "single", "300") + scalar("stage", "single", "3.6") +
                            scalar(leaf, "single", "20") + scalar(stem, "single", "10") +
                            scalar(leafN, "single", "1") + scalar(stemN, "single", "0.5");
  // Points forage_params at the grazing data file under VDN_TEST_DATA. The stock's herbage_removed
  // holds one amount per class from class 1; seed_removed holds a single 0.
  const std::string body =
      translator(
          "trans",
          scalar("plant_type", "string", "clover") +
              scalar("forage_params", "string", std::string(VDN_TEST_DATA) + "/forage_grazing.xml"),
          ostra("plant", kind, plant)) +
      ostra("stock", "stock",
            array("herbage_removed", "double", removed) + array("seed_removed", "double", {"0"}));
  // Runs two days, with the translator's uptakes before the stock grazes each day.
  return simulation("2000/01/02", {"trans.translate_uptakes", "stock.graze"}, body, outs);
}

TEST(OstransRun, StockGrazeAForageCrop) {
  // offered is 300 = 200 leaf + 100 stem.
  std::vector<Output> outs = {{"stock.offered_dm", "offered"},
                              {"trans.plant.got_remove_crop_biomass", "removals"},
                              {"trans.plant.sum_removed_green", "green"}};
  // A removal of 80 kg/ha from class 3 takes 8 g/m^2 of green leaf, the only herbage in that
  // class: r = 8 / 30 of the green dry matter. With horizons 0.8 and 0.2, q = r / (1 - r) = 4/11
  // lifts them to 1 and 3/11; the ramp from 0 to 8/11 gives 11/30, so stage 3.6 becomes
  // 3 + 0.6 x 19/30 = 3.38. A second day starts from the lifted horizons: lower 45/121, ramp
  // 484/1140, so the fractional part f becomes f x 656/1140.
  const double ramp2 = 1.0 - 484.0 / 1140.0;
  struct Case {
    const char* what;
    std::string kind;
    std::vector<std::string> removed;
    // Names the plant variable that receives the reset stage; its sum_ and sets_ counters are read
    // back.
    std::string stageSetter;
    // Lists the pools other than green whose removed totals must stay 0.
    std::vector<std::string> otherPools;
    double removals, green;  // per day
    // Gives the stage written on each day. Generation 5, day 2: 3 + 0.38 x 0.5754, about 3.219.
    // Generation 7 starts again from 0.6: 3 + 0.6 x 0.5754, about 3.345.
    std::vector<double> stages;
  } const cases[] = {
      {"generation 5: the stage is set through stage",
       "plant5",
       {"0", "0", "80"},
       "stage",
       {"senesced", "dead"},
       1,
       8,
       {3.38, 3.0 + 0.38 * ramp2}},
      // The read-only stage stays 3.6; the reset goes to "phase".
      {"generation 7: the stage is set through phase",
       "plant7",
       {"0", "0", "80", "0"},
       "phase",
       {"senescing", "senesced"},
       1,
       8,
       {3.38, 3.0 + 0.6 * ramp2}},
      {"a removal of nothing publishes nothing",
       "plant5",
       {"0", "0", "0"},
       "stage",
       {"senesced", "dead"},
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Output> o = outs;
    o.push_back({"trans.plant.sum_" + c.stageSetter, "stagesum"});
    o.push_back({"trans.plant.sets_" + c.stageSetter, "stagesets"});
    for (const auto& pool : c.otherPools) o.push_back({"trans.plant.sum_removed_" + pool, pool});
    const RunResult r = run(grazingDocument(c.kind, c.removed, o));
    ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
    EXPECT_EQ(r.errors, "");
    ASSERT_EQ(r.days.size(), 2u);
    // sum_ totals every value written so far, so the expectation accumulates. Generation 5 gives
    // 3.38 on day 1 and 3.38 + 3.219 = 6.599 on day 2.
    double stageSum = 0;
    for (std::size_t d = 0; d < 2; ++d) {
      SCOPED_TRACE("day " + std::to_string(d + 1));
      const auto& day = r.days[d];
      const double days = static_cast<double>(d + 1);
      EXPECT_NEAR(day.at("offered"), 300.0, 1e-3);
      // The counters are cumulative, so day d+1 expects d+1 removals of 8 green each when one
      // removal happens a day.
      EXPECT_NEAR(day.at("removals"), c.removals * days, 1e-6);
      EXPECT_NEAR(day.at("green"), c.green * days, 1e-4);
      for (const auto& pool : c.otherPools) EXPECT_NEAR(day.at(pool), 0.0, 1e-9) << pool;
      if (!c.stages.empty()) stageSum += c.stages[d];
      // The stage is reset once a day when something is removed, and never when nothing is
      // removed.
      EXPECT_NEAR(day.at("stagesets"), c.stages.empty() ? 0.0 : days, 1e-6);
      EXPECT_NEAR(day.at("stagesum"), stageSum, 1e-4);
    }
  }
}

TEST(OstransRun, HerbageOfferedToStock) {
  // The classes of the grazing document, as any reader of "plant2stock" sees them.
  const std::vector<std::string> none = {"0"};
  std::vector<Output> outs;
  // Reads the dry matter of classes 1 to 6 and the quality fields of classes 3 and 4, the classes
  // holding most herbage.
  for (int k = 1; k <= 6; ++k)
    outs.push_back(
        {"trans.plant2stock:herbage[" + std::to_string(k) + "]:dm", "dm" + std::to_string(k)});
  for (const char* f : {"dmd", "cp_conc", "prot_dg", "height_ratio"}) {
    outs.push_back({"trans.plant2stock:herbage[3]:" + std::string(f), std::string(f) + "3"});
    outs.push_back({"trans.plant2stock:herbage[4]:" + std::string(f), std::string(f) + "4"});
  }
  outs.push_back({"trans.plant2stock:herbage[1]:prot_dg", "prot_dg1"});
  outs.push_back({"trans.plant2stock:propn_green", "green"});
  outs.push_back({"trans.plant2stock:legume", "legume"});
  outs.push_back({"trans.plant2stock:select_factor", "select"});
  outs.push_back({"trans.plant2stock:seed[1]:dm", "seed1"});
  outs.push_back({"trans.plant2stock:seed_class[1]", "seedclass1"});
  outs.push_back({"trans.plant2stock:seed_class[2]", "seedclass2"});
  const RunResult r = run(grazingDocument("plant5", none, outs));
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 2u);
  // Nitrogen 10 and 5 kg/ha at 6.25 protein per nitrogen: 0.3125 in every class. The height
  // ratio is 0.1 x 300 / (0.003 x 300).
  const std::map<std::string, double> expected = {{"dm1", 12.5},
                                                  {"dm2", 50},
                                                  {"dm3", 75},
                                                  {"dm4", 150},
                                                  {"dm5", 12.5},
                                                  {"dm6", 0},
                                                  {"dmd3", 0.6},
                                                  {"dmd4", 77.0 / 150.0},
                                                  {"cp_conc3", 0.3125},
                                                  {"cp_conc4", 0.3125},
                                                  {"prot_dg3", 0.7},
                                                  {"prot_dg4", 77.0 / 150.0 + 0.1},
                                                  {"prot_dg1", 0.9},
                                                  {"height_ratio3", 100.0 / 3.0},
                                                  {"height_ratio4", 100.0 / 3.0},
                                                  {"green", 1},
                                                  {"legume", 1},
                                                  {"select", 0.5},
                                                  {"seed1", 0},
                                                  {"seedclass1", 1},
                                                  {"seedclass2", 0}};
  // Every expected alias must exist on each of the two days before its value is compared.
  for (const auto& day : r.days)
    for (const auto& [alias, value] : expected) {
      ASSERT_TRUE(day.count(alias)) << alias;
      EXPECT_NEAR(day.at(alias), value, 1e-4) << alias;
    }
}

TEST(OstransRun, AGenerationSevenHarvestGoesToThePlantEncoded) {
  // The translator's "proxy_harvest" becomes the pair's own "harvest" (event 17), directed to
  // the plant with acknowledgement; nothing fills its encoded fields, so all are zero.
  const std::string body = translator("trans", scalar("plant_type", "string", "clover"),
                                      ostra("plant", "plant7", plantInits())) +
                           component("component", "feed", "EventFeed", fakeLib("eventfeed"),
                                     eventEntry("h", "2000/01/02", "trans.proxy_harvest",
                                                field("cut_height", "double", "600", "mm")));
  const std::vector<Output> outs = {{"trans.plant.got_harvest", "harvests"},
                                    {"trans.plant.sum_harvest", "fields"},
                                    {"trans.plant.got_end_crop", "ends"}};
  // Feeds proxy_harvest on day 2 of three, traced, so the connections and deliveries can be
  // inspected.
  const RunResult r = run(simulation("2000/01/03", {"feed.feed"}, body, outs), true);
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 3u);
  // The counters are cumulative: nothing on day 1, one harvest and one end_crop from day 2.
  const double harvests[] = {0, 1, 1};
  for (std::size_t d = 0; d < 3; ++d) {
    EXPECT_NEAR(r.days[d].at("harvests"), harvests[d], 1e-6) << d;
    EXPECT_NEAR(r.days[d].at("ends"), harvests[d], 1e-6) << d;
    EXPECT_NEAR(r.days[d].at("fields"), 0.0, 1e-9) << d;
  }
  // Registered directed to the plant, published once with acknowledgement, delivered to the
  // plant alone.
  std::size_t published = 0;
  std::vector<std::string> connected, delivered;
  // Captures the targets connected to trans's registration 17, and every delivery of an event
  // named harvest. Each list must hold only the plant.
  const std::regex connect("connect trans\\.harvest \\[17\\] -> (\\S+) ");
  const std::regex delivery("  event #[0-9]+ harvest -> (\\S+) ");
  for (const auto& line : enginetest::lines(r.trace)) {
    std::smatch m;
    // Counts only publications of ID 17 from trans that request acknowledgement.
    if (line.find("publishEvent from trans p1=17 ") != std::string::npos &&
        line.find(" ack=1") != std::string::npos)
      ++published;
    if (std::regex_search(line, m, connect)) connected.push_back(m[1].str());
    if (std::regex_search(line, m, delivery)) delivered.push_back(m[1].str());
  }
  EXPECT_EQ(published, 1u);
  EXPECT_EQ(connected, std::vector<std::string>{"trans.plant.harvest"});
  EXPECT_EQ(delivered, std::vector<std::string>{"trans.plant"});
}

TEST(OstransRun, OnlyTheNearestResidueComponentsGetTheResidue) {
  // The plant's chopped residue is 75 kg/ha in two entries (see EncodedEventsBecomePlainAndBack);
  // the residue events follow the plant's one pair (16, 17).
  const std::string trans = translator("trans", scalar("plant_type", "string", "clover"),
                                       ostra("plant", "plant5", plantInits()));
  // Uses the same paddock inits as paddockDocument.
  const std::string paddockInits = scalar("allocator", "integer4", "1") +
                                   scalar("area", "double", "1", "ha") +
                                   scalar("slope", "double", "0", "deg");
  struct Case {
    const char* what;
    std::string body, harvest;
    std::vector<std::string> residues;  // components that get the residue
    std::vector<std::string> without;
    std::vector<std::string> events;  // "kind regID name" registered by the translator
    // Gives the translator's full name as it appears in the trace, used to pick its registrations.
    std::string translatorName;
  } const cases[] = {
      {"one in the translator's paddock, one outside it",
       component("system", "paddock", "Paddock", "paddock.dll", paddockInits,
                 trans + ostra("res1", "residue")) +
           ostra("res2", "residue"),
       "paddock.trans.harvest",
       {"paddock.res1"},
       {"res2"},
       {"5 18 paddock.res1.add_residue"},
       "paddock.trans"},
      {"two beside the translator",
       trans + ostra("res1", "residue") + ostra("res2", "residue"),
       "trans.harvest",
       {"res1", "res2"},
       {},
       {"5 18 res1.add_residue", "5 19 res2.add_residue"},
       "trans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Output> outs;
    // Outputs are requested for components that must stay empty too, so their zeros can be
    // checked.
    for (const auto& names : {c.residues, c.without})
      for (const auto& name : names) {
        outs.push_back({name + ".sum_residue_weight", name + " weight"});
        outs.push_back({name + ".got_add_residue", name + " entries"});
      }
    const std::string body =
        c.body + component("component", "feed", "EventFeed", fakeLib("eventfeed"),
                           eventEntry("h", "2000/01/02", c.harvest,
                                      field("cut_height", "double", "600", "mm")));
    // Runs two days with the harvest on day 2, which is why only days[1] is checked.
    const RunResult r = run(simulation("2000/01/02", {"feed.feed"}, body, outs), true);
    ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
    EXPECT_EQ(r.errors, "");
    ASSERT_EQ(r.days.size(), 2u);
    for (const auto& name : c.residues) {
      EXPECT_NEAR(r.days[1].at(name + " weight"), 75.0, 1e-3) << name;
      EXPECT_NEAR(r.days[1].at(name + " entries"), 2.0, 1e-6) << name;
    }
    for (const auto& name : c.without) {
      EXPECT_NEAR(r.days[1].at(name + " weight"), 0.0, 1e-9) << name;
      EXPECT_NEAR(r.days[1].at(name + " entries"), 0.0, 1e-9) << name;
    }
    for (const auto& e : c.events) EXPECT_TRUE(registered(r, c.translatorName, e)) << e;
    // The leading space makes the search match only the exact name. For example,
    // "paddock.res1.add_residue" never matches " res1.add_residue" and cannot be mistaken for
    // res2.
    for (const auto& reg : registrations(r.trace, c.translatorName))
      for (const auto& name : c.without)
        EXPECT_EQ(reg.find(" " + name + ".add_residue"), std::string::npos) << reg;
  }
}

TEST(OstransRun, AMonthInAPaddock) {
  const std::vector<Output> outs = {{"paddock.cover_green", "green"},
                                    {"paddock.cover_tot", "total"},
                                    {"paddock.height", "height"},
                                    {"paddock.trans.fr_intc_radn_plant", "light"},
                                    {"paddock.trans.tarnel.sum_dlt_sw_dep", "water"},
                                    {"paddock.trans.tarnel.sets_dlt_sw_dep", "watersets"},
                                    {"paddock.trans.quelvin.sets_dlt_nh4", "nh4sets"}};
  // Runs 30 days from 2000/01/01 to 2000/01/30 with the translator and its three children in the
  // paddock.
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
  // Loads the built library directly, outside the engine.
  DynLib lib(std::string(VDN_BIN_DIR) + "/ostrans.so");
  using CreateFn = uint8_t (*)(void*, void**, char*, char*, char*);
  using DeleteFn = void (*)(void**);
  void* inst = nullptr;
  // Each identity buffer holds up to 32 characters plus the terminator; the create call returns 1
  // on success.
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
  // The error text is written into the 512-byte buffer and must be non-empty.
  lib.function<VdnGetEditorError*>("getEditorError")(message, sizeof message);
  EXPECT_NE(std::string(message), "");
}

}  // namespace
}  // namespace vdn::ostranstest
