/*
 * Keeps the runs of a batch. A `TProcessInst` holds one run's script, either in memory (`FScript`)
 * or in a temp file after `useTempScriptFile`. It may also hold a simulation, built from that file
 * by `beginProcessing` when none was given. Start and finish times pass between the run and its
 * simulation, so they survive `freeSim`. `TProcessList` owns the runs and finds them by id, newest
 * first, or by index.
 */
#include "core/proclist.h"

#include "core/dxlsim.h"
#include "core/osinterface.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vdn {

namespace {

void removeFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());  // a failure is of no consequence here
}

// The text's lines, each ended by CR LF.
std::string asCRLFLines(const std::string& text) {
  // CR, LF or CR LF each count as one break. A last line without one gets one: "a\nb" gives
  // "a\r\nb\r\n", and "" gives "".
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      out.append(text, i, std::string::npos);
      out += "\r\n";
      break;
    }
    out.append(text, i, e - i);
    out += "\r\n";
    i = (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? e + 2 : e + 1;
  }
  return out;
}

void writeWhole(const std::string& path, const std::string& data) {
  // Mode 0600 and truncation; the write loop below handles partial writes.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    throw std::runtime_error("Unable to write the run script " + path + ": " +
                             std::strerror(errno));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved because close may change it.
      int err = errno;
      ::close(fd);
      throw std::runtime_error("Unable to write the run script " + path + ": " +
                               std::strerror(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    throw std::runtime_error("Unable to write the run script " + path + ": " +
                             std::strerror(errno));
}

}  // namespace

TProcessInst::TProcessInst() = default;

TProcessInst::~TProcessInst() {
  if (!ScriptFilename.empty() && TOSInterface::fileExists(ScriptFilename))
    removeFile(ScriptFilename);
  Simulation.reset();
}

std::string TProcessInst::Script() {
  // A script file takes precedence over the text in memory.
  if (!ScriptFilename.empty() && TOSInterface::fileExists(ScriptFilename)) {
    std::ifstream in(ScriptFilename, std::ios::binary);
    if (!in) throw std::runtime_error("Unable to read the run script " + ScriptFilename);
    std::ostringstream ss;
    ss << in.rdbuf();
    return asCRLFLines(ss.str());
  }
  // Generated from the simulation once and cached; later changes to the simulation do not show
  // here.
  if (FScript.empty() && Simulation) FScript = Simulation->writeToSDML(false, true, true);
  return FScript;
}

void TProcessInst::setScript(const std::string& text) {
  // Empty text never goes to the file; it replaces the in-memory text instead.
  if (!ScriptFilename.empty() && !text.empty()) {
    writeWhole(ScriptFilename, asCRLFLines(text));
  } else {
    FScript = text;
  }
}

const std::string& TProcessInst::useTempScriptFile() {
  ScriptFilename = TOSInterface::getTempFile();
  return ScriptFilename;
}

double TProcessInst::Start() const {
  // A simulation start of 0 counts as unset, so the stored time is used.
  if (Simulation && Simulation->Start() != 0) return Simulation->Start();
  return FStart;
}

double TProcessInst::Finish() const {
  if (Simulation && Simulation->Finish() != 0) return Simulation->Finish();
  return FFinish;
}

std::intptr_t TProcessInst::beginProcessing(bool useDotNet) {
  // Times go whichever way is set, so run and simulation agree.
  if (!ScriptFilename.empty() && !Simulation) {
    auto sim = std::make_unique<TDXLSimulation>();
    sim->createSimulation(Script(), false);
    Simulation = std::move(sim);
    if (Simulation->Start() != 0) {
      FStart = Simulation->Start();
      FFinish = Simulation->Finish();
    } else if (Start() != 0) {
      Simulation->setStart(FStart);
      Simulation->setFinish(FFinish);
    }
  }
  if (!Simulation) throw std::runtime_error("The run has neither a simulation nor a script file");
  Simulation->setUseDotNet(useDotNet);
  if (!RunDocument.empty()) Simulation->setRunDocument(RunDocument);
  Id = Simulation->beginProcessing();
  return Id;
}

void TProcessInst::freeSim() {
  if (!Simulation) return;
  // Times are saved before the simulation is dropped so `Start`/`Finish` still answer.
  if (Simulation->Start() != 0) {
    FStart = Simulation->Start();
    FFinish = Simulation->Finish();
  }
  Simulation.reset();
}

void TProcessInst::CopyFromSimulation(const TDXLSimulation& bluePrint) {
  if (!Simulation) throw std::logic_error("The run holds no simulation to copy into");
  Simulation->copyFrom(bluePrint);
}

TProcessList::TProcessList() = default;
TProcessList::~TProcessList() { clear(); }

TProcessInst* TProcessList::addProc(std::intptr_t id) {
  auto p = std::make_unique<TProcessInst>();
  p->Id = id;
  TProcessInst* raw = p.get();
  FProcList.push_back(std::move(p));
  return raw;
}

TProcessInst* TProcessList::findProc(std::intptr_t id) const {
  // Searched from the end, so with a repeated id the newest run is found; `procStatus` gives -1
  // when none has it.
  for (auto it = FProcList.rbegin(); it != FProcList.rend(); ++it) {
    if ((*it)->Id == id) return it->get();
  }
  return nullptr;
}

int TProcessList::procStatus(std::intptr_t id) const {
  TProcessInst* p = findProc(id);
  return p ? p->Status : -1;
}

void TProcessList::clear() {
  while (!FProcList.empty()) FProcList.pop_back();
}

void TProcessList::deleteTempFiles() {
  for (const auto& p : FProcList) {
    if (!p->ScriptFilename.empty() && TOSInterface::fileExists(p->ScriptFilename))
      removeFile(p->ScriptFilename);
  }
}

void TProcessList::freeSim(int index) {
  if (TProcessInst* p = getProc(index)) p->freeSim();
}

// Indexes out of range are ignored, here and in `getProc`.
void TProcessList::removeProc(int index) {
  if (index < 0 || index >= count()) return;
  FProcList.erase(FProcList.begin() + index);
}

TProcessInst* TProcessList::getProc(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return FProcList[static_cast<std::size_t>(index)].get();
}

}  // namespace vdn
