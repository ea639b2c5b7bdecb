#include "reports/chartrender.h"

#include <mutex>

namespace vdn {

namespace {

std::mutex& rendererMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<TChartRenderer>& rendererSlot() {
  static std::shared_ptr<TChartRenderer> r;
  return r;
}

}  // namespace

void installChartRenderer(std::shared_ptr<TChartRenderer> renderer) {
  std::lock_guard<std::mutex> lock(rendererMutex());
  rendererSlot() = std::move(renderer);
}

std::shared_ptr<TChartRenderer> installedChartRenderer() {
  std::lock_guard<std::mutex> lock(rendererMutex());
  return rendererSlot();
}

}  // namespace vdn
