// Runs of a document through the engine: a refused run, and a two-factor analysis run end to
// end through prot.so, in memory and from script files.
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"

#include "core/compdescr.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "guitestutil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace vdn {
namespace {

using guitest::readFile;
using guitest::simRuns;

struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

const char* const SCRIPT =
    "<simulation name=\"r\"><sdmlversion>1.0</sdmlversion>"
    "<component name=\"c\" active=\"T\" class=\"x\"><executable name=\"/nowhere/x.so\" "
    "version=\"1\"/>"
    "<initdata><![CDATA[<initsection/>]]></initdata></component></simulation>";

// A refused start leaves nothing behind: the engine is not loaded, there is no process handle, the
// engine reports no live processes and lastError carries its reason word for word.
TEST(SimdocEngine, ARefusedRunEndsWithTheEnginesReason) {
  MessageCatcher messages;
  const std::string engineDir = std::string(VDN_SIMDOC_TEST_LIBS) + "/refuse";
  // Held open here so that the engine's count of live processes can be read afterwards.
  DynLib engine(engineDir + "/prot.so");
  auto live = engine.function<int32_t (*)()>("simdocRefuseLiveProcesses");
  const std::string log = makePrivateTempSubfolder("refuse") + "errors.log";

  TDXLSimulation sim;
  sim.setProgramDir(engineDir);
  sim.createSimulation(SCRIPT, false);
  sim.configLog(log, true);
  // beginProcessing reports a refused start by returning 0.
  EXPECT_EQ(sim.beginProcessing(), 0);
  EXPECT_FALSE(sim.Running());
  EXPECT_FALSE(sim.engineLoaded());
  EXPECT_EQ(sim.processHandle(), 0);
  EXPECT_EQ(live(), 0);
  EXPECT_EQ(sim.lastError(),
            "The engine " + engineDir +
                "/prot.so refused to start the run: No licence for this engine on this machine");
  double date = 0;
  // 255 is distinct from the two polling results used in the end-to-end test, 0 for still running
  // and 1 for finished.
  EXPECT_EQ(sim.getProcessingTime(date), 255);  // nothing left to poll

  // Through the run list as well.
  TProcessList runs;
  // The run list owns each run's simulation through a unique_ptr, and a refusal there also makes
  // beginProcessing return 0.
  TProcessInst* run = runs.addProc();
  run->Simulation = std::make_unique<TDXLSimulation>();
  run->Simulation->setProgramDir(engineDir);
  run->Simulation->createSimulation(SCRIPT, false);
  EXPECT_EQ(run->beginProcessing(false), 0);
  EXPECT_FALSE(run->Simulation->Running());
}

TEST(SimdocEngine, ARefusedRunFailsTheConsoleScript) {
  // vdncmd32 beside the refusing engine: the script fails, with the reason in the run log.
  const std::string dir = makePrivateTempSubfolder("cmd");
  const std::string engineDir = std::string(VDN_SIMDOC_TEST_LIBS) + "/refuse";
  std::filesystem::copy_file(std::string(VDN_BIN_DIR) + "/vdncmd32", dir + "vdncmd32");
  std::filesystem::copy_file(engineDir + "/prot.so", dir + "prot.so");
  // Gives the copied binary owner read, write and execute, so that ./vdncmd32 can be started from
  // the folder.
  std::filesystem::permissions(dir + "vdncmd32", std::filesystem::perms::owner_all);
  std::ofstream(dir + "run.sdml") << SCRIPT << std::string(200, ' ');
  // timeout makes the shell exit with 124 if vdncmd32 is still running after 60 seconds, which the
  // next checks tell apart from the failure status 1.
  const std::string cmd = "cd '" + dir + "' && timeout 60 ./vdncmd32 run.sdml > out.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  // WEXITSTATUS is only meaningful once WIFEXITED shows that the shell ended normally.
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_NE(WEXITSTATUS(rc), 124) << "vdncmd32 polled a refused run";
  EXPECT_EQ(WEXITSTATUS(rc), 1);
  std::string logs = readFile(dir + "out.txt");
  // The reason may be written to out.txt or to any .log file in the folder, so all of them are
  // joined before the search.
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".log") logs += readFile(e.path());
  }
  EXPECT_NE(logs.find("No licence for this engine on this machine"), std::string::npos) << logs;
}

// The parameter is passed to buildAnalysis: 10 keeps every run's script in memory with no script
// file, and 5 writes each script to a file.
class SimdocEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(SimdocEndToEnd, SixTreatmentsRunThroughTheEngine) {
  MessageCatcher messages;
  const int live = GetParam();
  // Reset to an empty folder at the end of the test.
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string dir = makePrivateTempSubfolder("e2e");
  // Every "@DIR@/" in the stored document becomes the private folder, so the log and the databases
  // first.db and second.db are written there.
  const std::string text = std::regex_replace(
      documentTextFromBytes(readFile(std::string(VDN_SIMDOC_DATA) + "/simdoc_factorial.vds")),
      std::regex("@DIR@/"), dir);
  TCWSimulation doc;
  doc.setProgramDir(VDN_BIN_DIR);
  TModelList installedLibs;
  ASSERT_TRUE(doc.createSimulation(text, &installedLibs, dir));
  ASSERT_EQ(doc.compCount(), 4);
  ASSERT_EQ(doc.getFactorCount(), 2);
  doc.configLog(dir + "errors.log", true);
  // Two factors expand to six runs, for two levels of a times three levels of b, as the expected
  // rows below show.
  doc.buildAnalysis(live);
  TProcessList& runs = doc.ProcessList();
  ASSERT_EQ(runs.count(), 6);
  std::vector<std::string> scripts;
  for (int i = 0; i < runs.count(); ++i) {
    TProcessInst* run = runs.getProc(i);
    EXPECT_EQ(run->Runid, i + 1);
    // With 10 no run has a script file, and otherwise each run's file must exist and be readable
    // and writable by the owner only.
    EXPECT_EQ(run->ScriptFilename.empty(), live == 10);
    if (!run->ScriptFilename.empty()) {
      struct stat st {};
      ASSERT_EQ(::stat(run->ScriptFilename.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      scripts.push_back(run->ScriptFilename);
    }
    // A nonzero result means the run started, and on failure the message shows the simulation's
    // lastError.
    ASSERT_NE(run->beginProcessing(false), 0)
        << (run->Simulation ? run->Simulation->lastError() : "");
    double date = 0;
    int status = 0;
    // Polls at most 600 times, 50 ms apart, or about 30 seconds, while the status stays 0, and the
    // run must then end with 1.
    for (int n = 0; n < 600 && (status = run->Simulation->getProcessingTime(date)) == 0; ++n)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(status, 1) << "run " << run->Runid << ": " << readFile(dir + "errors.log");
    run->Status = status;
  }
  // Every script file collected above must be gone after deleteTempFiles.
  runs.deleteTempFiles();
  for (const std::string& s : scripts) EXPECT_FALSE(TOSInterface::fileExists(s)) << s;
  // The run ids follow the factor order, with a as the outer level and b as the inner one.
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "name:a1, b1"}, {2, "name:a1, b2"}, {3, "name:a1, b3"},
      {4, "name:a2, b1"}, {5, "name:a2, b2"}, {6, "name:a2, b3"}};
  EXPECT_EQ(simRuns(dir + "first.db"), expected);
  EXPECT_EQ(simRuns(dir + "second.db"), expected);
  TDXLComponent::setLibraryFolder("");
}

INSTANTIATE_TEST_SUITE_P(InMemoryAndOnDisk, SimdocEndToEnd, ::testing::Values(10, 5));

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

TEST(SimdocManager, GlobalPropertiesFromTheManagementLibrary) {
  TCWSimulation sim;
  sim.setProgramDir(VDN_BIN_DIR);
  sim.setStart(36526);  // 1 January 2000
  auto comp = std::make_unique<TDXLComponent>(nullptr, "");
  comp->setName("Manager");
  comp->setCompClass("manager");
  comp->setExecutable("manager.dll");
  auto rules = std::make_unique<TCompProperty>(
      std::string("<property name=\"rules\" access=\"both\" init=\"T\"><type kind=\"string\" "
                  "array=\"T\"/></property>"));
  rules->bInit = true;
  comp->addProperty(std::move(rules));
  TDXLComponent* manager = comp.get();
  sim.addComp(std::move(comp));
  // The trailing spaces of the second rule are not kept, as getRules shows.
  sim.setRules(manager, {"DEFINE INTEGER Stage", "DEFINE CONST INTEGER step = 2   "});
  std::vector<std::string> back;
  EXPECT_EQ(sim.getRules(manager, back),
            (std::vector<std::string>{"DEFINE INTEGER Stage", "DEFINE CONST INTEGER step = 2"}));
  std::vector<std::unique_ptr<TCompProperty>> props;
  // Each DEFINE rule gives one property with its name in lower case. The plain INTEGER Stage is
  // readable but not an init property, and the CONST step is not writable.
  sim.getManagerProperties(manager, props);
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0]->name(), "stage");
  EXPECT_TRUE(props[0]->bRead);
  EXPECT_FALSE(props[0]->bInit);
  EXPECT_EQ(props[1]->name(), "step");
  EXPECT_FALSE(props[1]->bWrite);
  // Another component gets nothing.
  TDXLComponent other;
  other.setCompClass("crop");
  std::vector<std::unique_ptr<TCompProperty>> none;
  // getManagerProperties returns the vector it filled, and for a component of another class that
  // vector stays empty.
  EXPECT_TRUE(sim.getManagerProperties(&other, none).empty());
}

}  // namespace
}  // namespace vdn
