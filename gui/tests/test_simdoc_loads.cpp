// Building an analysis loads no component library per treatment: every dlopen of the process
// is counted while six treatments are turned into runs.
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"

#include "core/osinterface.h"
#include "guitestutil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using vdn::guitest::readFile;

std::atomic<int> gOpens{0};

}  // namespace

// Counts, then hands over to the loader. Loads here go by absolute path, so the caller's own
// search path does not matter.
extern "C" void* dlopen(const char* file, int mode) {
  using Fn = void* (*)(const char*, int);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "dlopen"));
  ++gOpens;
  return real(file, mode);
}

namespace vdn {
namespace {

TEST(SimdocLoads, NoLibraryIsLoadedPerTreatment) {
  setMessageSink([](TMessageKind, const std::string&) {});
  TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
  const std::string dir = makePrivateTempSubfolder("loads");
  const std::string text = std::regex_replace(
      documentTextFromBytes(readFile(std::string(VDN_SIMDOC_DATA) + "/simdoc_factorial.vds")),
      std::regex("@DIR@/"), dir);
  for (int live : {10, 5}) {
    TCWSimulation doc;
    doc.setProgramDir(VDN_BIN_DIR);
    TModelList none;
    ASSERT_TRUE(doc.createSimulation(text, &none, dir));
    const int before = gOpens.load();
    doc.buildAnalysis(live);
    ASSERT_EQ(doc.ProcessList().count(), 6);
    // At most one load per component of the working copy, whatever the number of treatments.
    EXPECT_LE(gOpens.load() - before, doc.compCount()) << "sims_in_memory " << live;
    EXPECT_GT(gOpens.load(), 0);  // the counter does see the loads
  }
  TDXLComponent::setLibraryFolder("");
  setMessageSink(nullptr);
}

}  // namespace
}  // namespace vdn
