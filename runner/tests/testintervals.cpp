// Part of every test program: a vdncmd32 that a test starts polls its run every few
// milliseconds instead of once a second, and looks for the batch's end as often, so the
// end-to-end tests do not wait on whole seconds. A value already in the environment stays.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kFastRunner = [] {
  ::setenv("VDN_RUNNER_POLL_MS", "5", 0);
  ::setenv("VDN_RUNNER_END_WAIT_MS", "5", 0);
  return true;
}();

}  // namespace
