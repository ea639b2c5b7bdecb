// The paddock component in whole runs through the engine, with fake pastures, soils, weather
// and management: what it asks for and when, what it shares, and what it passes on.
#include "components/paddock/tests/paddocktestdoc.h"
#include "core/osinterface.h"
#include "standins/engine/tests/enginetestutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vdn::paddocktest {
namespace {

using enginetest::Prot;
using enginetest::readFile;
using enginetest::TempDir;
using ::testing::HasSubstr;

// Two 100 mm layers, matching the soil that soilInits supplies.
const std::vector<std::string> THICK = {"100", "100"};

// Established plants over seedlings, both at half cover; the seedlings want no water.
std::string standardPasture() {
  // The established plants stand 0.6 m tall with a demand of 2, and the seedlings 0.2 m with a
  // demand of 0. The zero water parameters select model 1 with no threshold.
  return pastureInits({{"green", "0.6", "0.5", "0.5", "2", {"5", "5"}, {"1", "1"}},
                       {"seedling", "0.2", "0.5", "0.5", "0", {"5", "5"}, {"1", "1"}}},
                      THICK) +
         array("water_params", "double", {"0", "0"});
}

// The 2.5 ha area and 8.3 degree slope are read back unchanged in the daily outputs.
PaddockSpec standardPaddock(SoilForm soil = SoilForm::records, const std::string& allocator = "1") {
  PaddockSpec p;
  p.paddockInits = scalar("allocator", "integer4", allocator) +
                   scalar("area", "double", "2.5", "ha") + scalar("slope", "double", "8.3", "deg");
  p.pastureInits = standardPasture();
  p.soilInits = soilInits(soil);
  return p;
}

// Each output is paired with the column name that readDays uses as the key of its daily maps.
const std::vector<Output> SHARE_OUTPUTS = {
    {"paddock.cover_green", "green"},
    {"paddock.cover_tot", "total"},
    {"paddock.height", "height"},
    {"paddock.pasture.light_absorbed", "absorbed"},
    {"paddock.pasture.light_intensity", "intensity"},
    {"paddock.pasture.water_taken", "taken"},
    {"paddock.pasture.soil_share", "share"},
    {"paddock.area", "area"},
    {"paddock.slope", "slope"},
};

// The status stays -1 unless a run sets it. Each entry of days holds one output row.
struct RunResult {
  int status = -1;
  std::string errors, trace;
  std::vector<std::map<std::string, float>> days;
};

// @DB@ becomes a path in a fresh temporary folder, so every run writes its own database. An empty
// trace path asks for no trace.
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

// The driver IDs the paddock asked values for, day by day (the clock's tick separates days).
std::vector<std::vector<int>> requestsByDay(const std::string& trace,
                                            const std::string& paddock = "paddock") {
  std::vector<std::vector<int>> days;
  // Captures the driver ID given as p1 in each getValue request made to the named paddock.
  const std::regex get("getValue from " + paddock + " .*p1=([0-9]+) ");
  std::string lastDate;
  for (const auto& line : enginetest::lines(trace)) {
    // A trace line starts with its date, and a new group begins whenever that date changes.
    const std::string date = line.substr(0, line.find(' '));
    if (date != lastDate) {
      days.emplace_back();
      lastDate = date;
    }
    std::smatch m;
    if (std::regex_search(line, m, get)) days.back().push_back(std::stoi(m[1]));
  }
  // Groups without any request are dropped, so only the days the paddock asked on remain.
  std::erase_if(days, [](const auto& d) { return d.empty(); });
  return days;
}

// The hand-worked shares of the standard paddock with radiation 20 MJ/m^2 over 10 h: the
// established plants take 0.5 of the light at mean intensity 0.5/ln 2, the seedlings 0.25 of it
// at 0.25/ln 2; model 1 without threshold gives the green plants their demand of 2 spread by
// root length, and their roots hold all the soil since the seedlings, with no demand, are
// never passed to the model.
void expectStandardShares(const std::map<std::string, float>& d) {
  // The covers combine as 1 - 0.5 x 0.5 = 0.75. The height is (0.6 x 0.5 + 0.2 x 0.5) / 1.0 m =
  // 400 mm. The absorbed light is 10 + 5 MJ, from 0.5 and 0.25 of 20.
  EXPECT_NEAR(d.at("green"), 0.75f, 1e-5);
  EXPECT_NEAR(d.at("total"), 0.75f, 1e-5);
  EXPECT_NEAR(d.at("height"), 400.0f, 1e-3);
  EXPECT_NEAR(d.at("absorbed"), 15.0f, 1e-4);
  EXPECT_NEAR(d.at("intensity"), 400.7486f, 1e-3);
  EXPECT_NEAR(d.at("taken"), 2.0f, 1e-5);
  EXPECT_NEAR(d.at("share"), 1.0f, 1e-5);
}

TEST(PaddockRun, SharesLightAndWaterEveryDay) {
  const RunResult r = run(document({standardPaddock()}, SHARE_OUTPUTS, "@DB@"));
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 3u);
  for (const auto& d : r.days) {
    expectStandardShares(d);
    EXPECT_NEAR(d.at("area"), 2.5f, 1e-6);
    EXPECT_NEAR(d.at("slope"), 8.3f, 1e-5);
  }
}

// Each list holds the driver IDs the paddock requested on one day, in order, so any change in what
// it asks for or when fails here. The plain-array soil adds 22 to 25 on the first day and uses 26
// in place of 18 later. Model 3 adds 27 and 28. Without a canopy, the light requests 14, 15 and 13
// are gone from later days.
TEST(PaddockRun, RequestOrderAndTheSoilPaths) {
  struct Case {
    const char* what;
    SoilForm soil;
    const char* allocator;
    bool canopy;
    std::vector<int> firstDay;  // init_step, allocate_light, allocate_water
    std::vector<int> laterDay;
  } const cases[] = {
      {"profile records",
       SoilForm::records,
       "1",
       true,
       {9, 10, 11, 12, 18, 13, 21, 14, 15, 13, 18, 19, 20},
       {14, 15, 13, 18, 19, 20}},
      {"plain arrays",
       SoilForm::arrays,
       "1",
       true,
       {9, 10, 11, 12, 18, 13, 21, 22, 23, 24, 25, 14, 15, 13, 26, 19, 20},
       {14, 15, 13, 26, 19, 20}},
      {"model 3 asks for kl and ll",
       SoilForm::arrays,
       "3",
       true,
       {9, 10, 11, 12, 18, 13, 21, 22, 23, 24, 25, 14, 15, 13, 26, 19, 27, 28, 20},
       {14, 15, 13, 26, 19, 27, 28, 20}},
      // Model 2 needs the conductivity profile: without it water sharing stays off.
      {"model 2 without shc_layer",
       SoilForm::arrays,
       "2",
       true,
       {9, 10, 11, 12, 18, 13, 21, 22, 23, 24, 25, 14, 15, 13},
       {14, 15, 13}},
      {"model 2 with shc_layer",
       SoilForm::recordsWithShc,
       "2",
       true,
       {9, 10, 11, 12, 18, 13, 21, 14, 15, 13, 18, 19, 20},
       {14, 15, 13, 18, 19, 20}},
      {"no canopy leaves light off",
       SoilForm::records,
       "1",
       false,
       {9, 10, 11, 12, 18, 13, 21, 18, 19, 20},
       {18, 19, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaddockSpec p = standardPaddock(c.soil, c.allocator);
    if (!c.canopy) p.withPasture = false;
    // Model 3 reads kl and ll from the pasture, so these are added only in that case.
    if (std::string(c.allocator) == "3")
      p.pastureInits +=
          array("kl", "single", {"0.1", "0.1"}, "/d") + array("ll", "single", {"0.1"}, "mm/mm");
    const RunResult r = run(document({p}, {{"paddock.cover_green", "green"}}, "@DB@"), true);
    ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
    const auto days = requestsByDay(r.trace);
    // The trace is cut to its first 4000 characters in the failure message.
    ASSERT_EQ(days.size(), 3u) << r.trace.substr(0, 4000);
    EXPECT_EQ(days[0], c.firstDay);
    EXPECT_EQ(days[1], c.laterDay);
    EXPECT_EQ(days[2], c.laterDay);
  }
}

// Either form of soil profile must give the same hand-worked shares on the last day.
TEST(PaddockRun, SoilGivenAsPlainArraysSharesTheSameWater) {
  for (SoilForm soil : {SoilForm::arrays, SoilForm::records}) {
    const RunResult r = run(document({standardPaddock(soil)}, SHARE_OUTPUTS, "@DB@"));
    ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
    ASSERT_EQ(r.days.size(), 3u);
    expectStandardShares(r.days[2]);
  }
}

// The cultivation on the first day is counted on days one and two, and its 150 mm depth persists
// until the 80 mm one on the third. The burn has an empty date and is counted every day: 1, 2, 3.
// No conserve event is sent, so its count stays 0.
TEST(PaddockRun, ManagementEventsReachSubscribingChildrenOnly) {
  const std::string feed =
      eventEntry("e1", "2000/01/01", "paddock.cultivate",
                 field("depth", "double", "150") + field("propn_incorp", "double", "0.5") +
                     field("propn_mixed", "double", "0.2")) +
      eventEntry("e2", "2000/01/03", "paddock.cultivate",
                 field("depth", "double", "80") + field("propn_incorp", "double", "0.5") +
                     field("propn_mixed", "double", "0.2")) +
      eventEntry("e3", "", "paddock.burn",
                 field("kill_plants", "double", "0.1") + field("kill_seed", "double", "0.2") +
                     field("propn_unburnt", "double", "0.3"));
  const RunResult r = run(document({standardPaddock()},
                                   {{"paddock.pasture.cultivate_count", "cultivate"},
                                    {"paddock.pasture.burn_count", "burn"},
                                    {"paddock.pasture.conserve_count", "conserve"},
                                    {"paddock.pasture.cultivate_depth", "depth"}},
                                   "@DB@", feed));
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_EQ(r.days.size(), 3u);
  // The first arrival of each event is passed on too, with its parameters.
  const float cultivate[] = {1, 1, 2}, burn[] = {1, 2, 3}, depth[] = {150, 150, 80};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.days[i].at("cultivate"), cultivate[i]) << i;
    EXPECT_EQ(r.days[i].at("burn"), burn[i]) << i;
    EXPECT_EQ(r.days[i].at("conserve"), 0.0f) << i;
    EXPECT_EQ(r.days[i].at("depth"), depth[i]) << i;
  }
}

// Over two days, each poke writes -3 to the area and 3 to the allocator. Both area writes are
// reported as accepted, and the first day's area output reads 0. Both allocator writes are
// refused, so the allocator stays 1.
TEST(PaddockRun, RunTimeWritesOfAreaAndAllocator) {
  // A raw component sets area to -3 and tries the allocator on every day's poke.
  const std::string raw =
      "<component name=\"poker\" active=\"T\" class=\"raw\"><executable name=\"" VDN_RAWCOMP
      "\" version=\"1\"/><initdata><![CDATA[\nlog @DB@.notes\nsetter 1 paddock.area\n"
      "setter 2 paddock.allocator\nsub 1 poke\nat event1 set 1 -3\nat event1 set 2 3\n]]>"
      "</initdata></component>";
  TempDir tmp;
  const std::string db = tmp.file("out.db");
  std::string doc =
      document({standardPaddock()}, {{"paddock.area", "area"}, {"paddock.allocator", "alloc"}}, db,
               "", "2000/01/02", std::regex_replace(raw, std::regex("@DB@"), db), {"poker.poke"});
  Prot prot;
  const int status = prot.run(doc, tmp.file("errors.log")).status;
  ASSERT_EQ(status, PROT_FINISHED) << readFile(tmp.file("errors.log"));
  const auto days = readDays(db);
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].at("area"), 0.0f);
  EXPECT_EQ(days[0].at("alloc"), 1.0f);
  const auto notes = enginetest::notesOf(db + ".notes", "poker");
  const auto accepted = enginetest::matching(notes, "setsuccess r=1");
  ASSERT_EQ(accepted.size(), 2u) << readFile(db + ".notes");
  for (const auto& n : accepted) EXPECT_THAT(n, HasSubstr("ok=1"));
  const auto refused = enginetest::matching(notes, "setsuccess r=2");
  ASSERT_EQ(refused.size(), 2u);
  for (const auto& n : refused) EXPECT_THAT(n, HasSubstr("ok=0"));
}

// The first case gives a canopy with more than one layer. The second renames the radiation driver
// so that it has no provider. Both must stop the run with an error tagged with the paddock's name.
TEST(PaddockRun, FailuresNameThePaddock) {
  struct Case {
    const char* what;
    bool multiLayer;
    bool withRadn;
    const char* message;
  } const cases[] = {
      {"layered canopy", true, true, "PADDOCK can only handle simple canopies"},
      {"no radiation", false, false, "radn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PaddockSpec p = standardPaddock();
    p.pastureInits = pastureInits({{"green", "0.6", "0.5", "0.5", "2", {"5", "5"}, {"1", "1"}}},
                                  THICK, c.multiLayer);
    std::string doc = document({p}, {{"paddock.cover_green", "green"}}, "@DB@");
    if (!c.withRadn)
      doc = std::regex_replace(doc, std::regex("name=\"radn\""), "name=\"radiation\"");
    const RunResult r = run(doc);
    EXPECT_NE(r.status, PROT_FINISHED);
    EXPECT_THAT(r.errors, HasSubstr("[paddock]"));
    EXPECT_THAT(r.errors, HasSubstr(c.message));
  }
}

// Each paddock shares among its own children: the unqualified drivers of a paddock and of its
// pasture resolve in the smallest subtree that has a provider.
std::string twoPaddocks() {
  // The east paddock is the standard one. The west has a single green subpopulation: 0.3 m tall,
  // green cover 0.2, total 0.4, demand 1.
  PaddockSpec a = standardPaddock();
  a.name = "east";
  PaddockSpec b = standardPaddock();
  b.name = "west";
  b.pastureInits =
      pastureInits({{"green", "0.3", "0.2", "0.4", "1", {"5", "5"}, {"1", "1"}}}, THICK) +
      array("water_params", "double", {"0", "0"});
  return document({a, b},
                  {{"east.cover_green", "east_green"},
                   {"east.height", "east_height"},
                   {"west.cover_green", "west_green"},
                   {"west.cover_tot", "west_total"},
                   {"west.height", "west_height"},
                   {"west.pasture.light_absorbed", "west_absorbed"},
                   {"east.pasture.light_absorbed", "east_absorbed"}},
                  "@DB@");
}

// West's height is its single subpopulation's 0.3 m, in mm. East's values match the standard
// paddock, so neither paddock saw the other's pasture.
void expectTwoPaddocks(const RunResult& r) {
  ASSERT_EQ(r.days.size(), 3u);
  for (const auto& d : r.days) {
    EXPECT_NEAR(d.at("east_green"), 0.75f, 1e-5);
    EXPECT_NEAR(d.at("east_height"), 400.0f, 1e-3);
    EXPECT_NEAR(d.at("east_absorbed"), 15.0f, 1e-4);
    EXPECT_NEAR(d.at("west_green"), 0.2f, 1e-5);
    EXPECT_NEAR(d.at("west_total"), 0.4f, 1e-5);
    EXPECT_NEAR(d.at("west_height"), 300.0f, 1e-3);
    // One horizon at green 0.2: 0.2 of 20 MJ.
    EXPECT_NEAR(d.at("west_absorbed"), 4.0f, 1e-4);
  }
}

TEST(PaddockRun, TwoPaddocksEachShareAmongTheirOwnChildren) {
  const RunResult r = run(twoPaddocks());
  ASSERT_EQ(r.status, PROT_FINISHED) << r.errors;
  expectTwoPaddocks(r);
}

// The same documents as a modeller runs them: vdncmd32 on a file, under a time limit.
RunResult runVdncmd(const std::string& sdml, const std::string& name) {
  TempDir tmp;
  RunResult r;
  const std::string doc = std::regex_replace(sdml, std::regex("@DB@"), tmp.file("out.db"));
  const std::string file = tmp.file(name);
  std::ofstream(file, std::ios::binary) << doc;
  const std::string cmd = "cd '" + tmp.file("") + "' && VDN_RUN_LOG_DIR='" + tmp.file("") +
                          "' timeout 120 '" + VDN_BIN_DIR + "/vdncmd32' '" + file + "' > '" +
                          tmp.file("stdout.txt") + "' 2>&1";
  const int st = std::system(cmd.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.errors = readFile(tmp.file("stdout.txt"));
  r.days = readDays(tmp.file("out.db"));
  // vdncmd32 keeps its run and error logs in the user's results folder.
  for (const char* suffix : {".log", "_errors.log"})
    std::remove((userResultsFolder() + name + suffix).c_str());
  return r;
}

TEST(PaddockRun, ThroughTheConsoleRunner) {
  const RunResult one =
      runVdncmd(document({standardPaddock()}, SHARE_OUTPUTS, "@DB@"), "one_paddock.sdml");
  ASSERT_EQ(one.status, 0) << one.errors;
  ASSERT_EQ(one.days.size(), 3u);
  for (const auto& d : one.days) expectStandardShares(d);
  const RunResult two = runVdncmd(twoPaddocks(), "two_paddocks.sdml");
  ASSERT_EQ(two.status, 0) << two.errors;
  expectTwoPaddocks(two);
}

// The simulation path never loads a window toolkit: only paddock_editor.so links Qt.
TEST(PaddockRun, LibraryLinksNoWindowToolkit) {
  // The check for libc confirms that the ldd listing is real before its lack of Qt is taken to
  // mean anything.
  TempDir tmp;
  const std::string cmd =
      "ldd '" + std::string(VDN_BIN_DIR) + "/paddock.so' > '" + tmp.file("ldd.txt") + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string ldd = readFile(tmp.file("ldd.txt"));
  EXPECT_THAT(ldd, ::testing::Not(HasSubstr("Qt")));
  EXPECT_THAT(ldd, HasSubstr("libc.so"));
}

}  // namespace
}  // namespace vdn::paddocktest
