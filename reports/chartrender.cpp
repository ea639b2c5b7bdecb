/*
 * Keeps the process's single chart renderer behind a mutex. A shared_ptr is copied in on install
 * and out on lookup, so a caller's copy stays alive after the renderer is replaced. The file also
 * works out legend titles.
 */
#include "reports/chartrender.h"

#include <algorithm>
#include <mutex>
#include <string_view>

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

// Example: "Run 1: speed" and "Run 1: depth" share "Run 1: ". The scan back finds the final space
// as a separator, so the cut is 7 and the results are "speed" and "depth".
std::vector<std::string> distinguishingTitles(const std::vector<std::string>& titles) {
  if (titles.size() < 2) return titles;
  if (std::all_of(titles.begin(), titles.end(),
                  [&](const std::string& t) { return t == titles[0]; }))
    return titles;
  std::size_t common = titles[0].size();
  for (const std::string& t : titles) {
    std::size_t i = 0;
    while (i < common && i < t.size() && t[i] == titles[0][i]) ++i;
    common = i;
  }
  static constexpr std::string_view kSeparators = ":. /";
  std::size_t cut = 0;
  for (std::size_t i = common; i-- > 0;)
    if (kSeparators.find(titles[0][i]) != std::string_view::npos) {
      cut = i + 1;
      break;
    }
  if (cut == 0) return titles;
  std::vector<std::string> out;
  out.reserve(titles.size());
  for (const std::string& t : titles) {
    std::string rest = t.substr(cut);
    const auto first = rest.find_first_not_of(' ');
    // One title that is nothing but the shared start and spaces leaves every title as it was.
    if (first == std::string::npos) return titles;
    out.push_back(rest.substr(first));
  }
  return out;
}

void installChartRenderer(std::shared_ptr<TChartRenderer> renderer) {
  std::lock_guard<std::mutex> lock(rendererMutex());
  rendererSlot() = std::move(renderer);
}

std::shared_ptr<TChartRenderer> installedChartRenderer() {
  std::lock_guard<std::mutex> lock(rendererMutex());
  return rendererSlot();
}

}  // namespace vdn
