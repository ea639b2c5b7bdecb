// What draws a chart: an abstract renderer that turns a chart model into picture bytes, and the
// one renderer the process has installed (the program installs the toolkit's at start-up; tests
// install a recording one). Without a renderer, sections still write their chart files and say
// that the picture is missing.
#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "reports/chartmodel.h"

namespace vdn {

inline constexpr int kNoLegendEntry = std::numeric_limits<int>::min();

class TChartRenderer {
 public:
  virtual ~TChartRenderer() = default;
  // The chart drawn at its width and height, as PNG or as JPEG of the quality given (0 to 100).
  // Raise std::exception with a message saying why when it cannot be drawn.
  virtual std::string renderPNG(const TChartModel& chart) = 0;
  virtual std::string renderJPEG(const TChartModel& chart, int quality) = 0;
  // The chart drawn once off screen: the top of the first legend entry, in pixels from the
  // top of the chart (above it, below 0, when the legend is taller than the chart);
  // kNoLegendEntry when the legend shows no entry.
  virtual int firstLegendItemTop(const TChartModel& chart) = 0;
};

// The legend's text for each of `titles`: what follows the beginning they all share, cut after
// a separator (":", ".", " ", "/") so no name is split; the titles themselves when there are
// fewer than two, they are all the same, nothing is shared, or an entry would be left empty.
std::vector<std::string> distinguishingTitles(const std::vector<std::string>& titles);

// Replaces the installed renderer (null removes it). Not for use while a report is written.
void installChartRenderer(std::shared_ptr<TChartRenderer> renderer);
std::shared_ptr<TChartRenderer> installedChartRenderer();

// Installs a renderer for the life of a scope, then puts the one before back.
class TScopedChartRenderer {
 public:
  explicit TScopedChartRenderer(std::shared_ptr<TChartRenderer> renderer)
      : previous_(installedChartRenderer()) {
    installChartRenderer(std::move(renderer));
  }
  ~TScopedChartRenderer() { installChartRenderer(previous_); }
  TScopedChartRenderer(const TScopedChartRenderer&) = delete;
  TScopedChartRenderer& operator=(const TScopedChartRenderer&) = delete;

 private:
  std::shared_ptr<TChartRenderer> previous_;
};

}  // namespace vdn
