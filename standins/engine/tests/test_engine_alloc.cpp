// Steps of a long run allocate nothing: the engine reuses its message records, value buffers and
// delivery lists. Counted by interposing malloc for the whole process while a component that
// allocates nothing itself is stepped for a while.
#include "standins/engine/tests/enginetestutil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#ifndef __SANITIZE_THREAD__

extern "C" void* __libc_malloc(std::size_t);
namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace
extern "C" void* malloc(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}

namespace vdn::enginetest {
namespace {

TEST(EngineAllocation, SteppingDoesNotAllocatePerMessage) {
  TempDir dir;
  Prot prot;
  auto count = prot.lib.function<TProtMessageCountFn>("_protMessageCount");
  const std::string sdml = simulationDocument(rawComponent("a", "", "sub 1 engine_step\nquiet 1"));
  const intptr_t h = prot.create();
  prot.trace(h, "", false, false, false, false, false, 0, 0);
  prot.log(h, "", false);
  counting = true;
  prot.beginRun(h, sdml.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  prot.endRun(h);
  double d = 0;
  while (prot.getToday(h, &d) == PROT_RUNNING)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  counting = false;
  const uint64_t messages = count(h);
  prot.destroy(h);
  // Reading the document and setting up take some hundreds; the steps take none.
  EXPECT_GT(messages, 10000u);
  EXPECT_LT(allocations.load(), 2000) << messages << " messages";
  EXPECT_GT(allocations.load(), 0);  // the count does see the set-up
}

}  // namespace
}  // namespace vdn::enginetest

#endif
