// The run list: runs found by id, scripts in files or memory, and treatments run in turn.
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/proclist.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace vdn {
namespace {

// The file is read in binary mode so CRLF line ends reach the comparisons unchanged.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// If stat fails, st stays zeroed and the mode reads as 0.
unsigned fileMode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

bool libraryMapped(const std::string& fileName) {
  // The leading slash keeps a longer file name that merely ends in fileName from matching.
  return readFile("/proc/self/maps").find("/" + fileName) != std::string::npos;
}

TEST(ProcessList, RunsByIdAndIndex) {
  TProcessList list;
  TProcessInst* first = list.addProc(7);
  TProcessInst* second = list.addProc(7);
  TProcessInst* plain = list.addProc();
  first->Status = 1;
  second->Status = 3;
  EXPECT_EQ(list.count(), 3);
  // With two runs sharing id 7, findProc returns the one added later. An unknown id gives status
  // -1.
  EXPECT_EQ(list.findProc(7), second);
  EXPECT_EQ(list.procStatus(7), 3);
  EXPECT_EQ(list.procStatus(99), -1);
  // A run added without an id is found by id 0, and its status starts at -1.
  EXPECT_EQ(list.findProc(0), plain);
  EXPECT_EQ(plain->Status, -1);
  // An index past the end or a negative index gives nullptr rather than an error.
  EXPECT_EQ(list.getProc(3), nullptr);
  EXPECT_EQ(list.getProc(-1), nullptr);
  for (const std::string& n : plain->FactorValueNames) EXPECT_TRUE(n.empty());
  list.clear();
  EXPECT_EQ(list.count(), 0);
}

TEST(ProcessList, ScriptInFileOrMemory) {
  TProcessInst run;
  run.ScriptFilename = TOSInterface::getTempFile();
  run.setScript("<simulation>\n<x/>\r\n</simulation>");
  // setScript turns each bare newline into CRLF, adds a final CRLF, and writes the file readable
  // and writable by the owner only.
  EXPECT_EQ(readFile(run.ScriptFilename), "<simulation>\r\n<x/>\r\n</simulation>\r\n");
  EXPECT_EQ(fileMode(run.ScriptFilename), 0600u);
  EXPECT_EQ(run.Script(), "<simulation>\r\n<x/>\r\n</simulation>\r\n");

  // An empty text goes to memory and leaves the file alone.
  run.setScript("");
  EXPECT_EQ(readFile(run.ScriptFilename), "<simulation>\r\n<x/>\r\n</simulation>\r\n");

  // Without the file the in-memory text, or the simulation's, is the script.
  std::remove(run.ScriptFilename.c_str());
  // With the file gone, the empty in-memory text set above is the script. Once a simulation is
  // attached, its own text is used instead.
  EXPECT_EQ(run.Script(), "");
  run.Simulation = std::make_unique<TDXLSimulation>();
  run.Simulation->setName("held");
  EXPECT_EQ(run.Script().rfind("<simulation name=\"held\">", 0), 0u);
}

TEST(ProcessList, DatesSurviveFreeSim) {
  TProcessInst run;
  run.Simulation = std::make_unique<TDXLSimulation>();
  run.Simulation->setStart(36526);
  run.Simulation->setFinish(36530);
  EXPECT_EQ(run.Start(), 36526);
  run.freeSim();
  EXPECT_EQ(run.Simulation, nullptr);
  // Start and Finish keep their values after freeSim drops the simulation.
  EXPECT_EQ(run.Start(), 36526);
  EXPECT_EQ(run.Finish(), 36530);
}

TEST(ProcessList, TempFilesGoWithTheList) {
  std::string kept;
  {
    TProcessList list;
    TProcessInst* a = list.addProc(1);
    TProcessInst* b = list.addProc(2);
    a->ScriptFilename = TOSInterface::getTempFile();
    b->ScriptFilename = TOSInterface::getTempFile();
    // deleteTempFiles removes every run's script file. The file added later is removed when the
    // list is destroyed.
    list.deleteTempFiles();
    EXPECT_FALSE(TOSInterface::fileExists(a->ScriptFilename));
    EXPECT_FALSE(TOSInterface::fileExists(b->ScriptFilename));
    kept = TOSInterface::getTempFile();
    list.addProc(3)->ScriptFilename = kept;
  }
  EXPECT_FALSE(TOSInterface::fileExists(kept));
}

TEST(ProcessList, ThreeTreatmentsRunInTurnFromTempFiles) {
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  std::vector<std::string> lines;
  // Every message is collected. The run is expected to report none.
  setMessageSink([&](TMessageKind, const std::string& t) { lines.push_back(t); });
  const std::string example = readFile(std::string(VDN_EXAMPLES) + "/clock.sdml");
  const char* finishes[] = {"2000/01/02", "2000/01/04", "2000/01/06"};
  std::vector<std::string> files;
  {
    TProcessList list;
    for (int i = 0; i < 3; ++i) {
      TProcessInst* run = list.addProc();
      run->Runid = i + 1;
      files.push_back(run->useTempScriptFile());
      EXPECT_EQ(fileMode(run->ScriptFilename), 0600u);
      std::string doc = example;
      // Each run gets a different finish date, so each treatment's result can be told apart.
      doc.replace(doc.find("2000/01/03"), 10, finishes[i]);
      run->setScript(doc);
    }
    for (int i = 0; i < 3; ++i) {
      TProcessInst* run = list.getProc(i);
      std::intptr_t id = run->beginProcessing(false);
      ASSERT_NE(id, 0) << run->Simulation->lastError();
      EXPECT_EQ(list.findProc(id), run);
      EXPECT_EQ(sdmlDateText(run->Start()), "2000/01/01");
      EXPECT_EQ(sdmlDateText(run->Finish()), finishes[i]);
      // Built from the file without descriptions: the proxies hold no library.
      for (int c = 0; c < run->Simulation->compCount(); ++c)
        EXPECT_FALSE(run->Simulation->getComp(c)->isLoaded());
      double date = 0;
      auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      // The loop polls every 5 ms, with a 60-second limit, until the status leaves 0. A status of
      // 1 means the run finished.
      do {
        run->Status = run->Simulation->getProcessingTime(date);
        if (run->Status == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      } while (run->Status == 0 && std::chrono::steady_clock::now() < giveUp);
      EXPECT_EQ(run->Status, 1);
      EXPECT_EQ(sdmlDateText(date), finishes[i]);
      run->isComplete = true;
      // Freeing the simulation must unload its libraries but keep the finish date.
      list.freeSim(i);
      EXPECT_EQ(sdmlDateText(run->Finish()), finishes[i]);
      EXPECT_FALSE(libraryMapped("Horolan.so"));
      EXPECT_FALSE(libraryMapped("sequencer.so"));
    }
    EXPECT_EQ(list.procStatus(list.getProc(2)->Id), 1);
    list.deleteTempFiles();
  }
  for (const std::string& f : files) EXPECT_FALSE(TOSInterface::fileExists(f)) << f;
  // The sink is cleared before the captured vector goes out of scope.
  setMessageSink(nullptr);
  EXPECT_TRUE(lines.empty()) << lines.front();
}

}  // namespace
}  // namespace vdn
