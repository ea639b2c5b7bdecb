// A chart section of many line series written with the installed renderer, as the Simulation
// Results window writes "all series on one chart" of two runs: its chart file and picture.
#pragma once

#include <string>
#include <vector>

#include "fakeprovider.h"
#include "reports/datachart.h"

namespace vdn::testutil {

inline const char* const kManySeriesVariables[] = {
    "weather.rain", "weather.maxt", "weather.mint", "weather.radn", "weather.evap",
    "weather.vp",   "weather.wind", "weather.rh",   "weather.sunh", "weather.soilt"};

// `count` series (runs of ten variables each) on a 450 x 200 chart; the chart file's path.
inline std::string writeManySeriesChart(const std::string& folder, const std::string& name,
                                        int count) {
  std::vector<std::vector<std::string>> cols(static_cast<std::size_t>(count) + 1);
  for (int r = 0; r < 12; ++r) {
    cols[0].push_back(std::to_string(36526 + 31 * r));
    for (int s = 1; s <= count; ++s)
      cols[static_cast<std::size_t>(s)].push_back(std::to_string((r * 7 + s * 13) % 40));
  }
  ArrayProvider p(std::move(cols));
  TDataChart chart;
  chart.ChartPath = folder;
  chart.ChartName = name;
  chart.ChartWidth = 450;
  chart.ChartHeight = 200;
  chart.ChartTitleVisible = false;
  TProviderSettings* s = chart.addProvider(1);
  s->dataProvider = &p;
  s->dateTimeSequence = true;
  chart.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", true, 0, TSeriesStyle::line,
                       TAggreg::none, 0);
  for (int i = 0; i < count; ++i) {
    const std::string title = "Run " + std::to_string(i / 10 + 1) + ": " +
                              kManySeriesVariables[i % 10] + " (mean)";
    chart.addChartColumn(1, i + 1, title, title, "", true, 0, TSeriesStyle::line, TAggreg::none,
                         0);
  }
  if (chart.getHTML().empty()) return {};
  return chart.ChartFile();
}

}  // namespace vdn::testutil
