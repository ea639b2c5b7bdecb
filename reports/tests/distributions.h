// A distribution ("P.D.F. for period") chart section of several variables of different
// ranges and units, each in twenty classes of its own, written with the installed renderer.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fakeprovider.h"
#include "reports/datachart.h"

namespace vdn::testutil {

struct TDistribution {
  const char* name;
  const char* units;
  double from, width;  // the first class's lower bound, each class's width
};

inline const TDistribution kDistributions[] = {{"weather.rain", "mm", 0, 2},
                                               {"weather.maxt", "oC", 10, 1},
                                               {"weather.radn", "MJ/m2", 5, 1.5},
                                               {"weather.evap", "mm", 0, 0.5}};

// The classes' probabilities of variable v: a bell over its twenty classes.
inline double distributionProbability(int v, int k) {
  const double centre = 6.0 + 3 * v;
  return std::exp(-(k - centre) * (k - centre) / 18.0) / 7.5;
}

// A chart of the first `count` distributions, 450 x 200; the chart file's path.
inline std::string writeDistributionChart(const std::string& folder, const std::string& name,
                                          int count) {
  constexpr int kClasses = 20;
  std::vector<std::vector<std::string>> cols(static_cast<std::size_t>(2 * count) + 1);
  for (int b = 0; b <= kClasses; ++b) {
    cols[0].push_back("0");
    for (int v = 0; v < count; ++v) {
      const TDistribution& d = kDistributions[v];
      cols[static_cast<std::size_t>(2 * v + 1)].push_back(std::to_string(d.from + b * d.width));
      cols[static_cast<std::size_t>(2 * v + 2)].push_back(
          b < kClasses ? std::to_string(distributionProbability(v, b)) : "0");
    }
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
  s->transform = TTransform::pdf;
  chart.addChartColumn(1, DATE_FIELD_INDEX, "Date", "", "", false, 0, TSeriesStyle::bar,
                       TAggreg::none, 0);
  for (int v = 0; v < count; ++v) {
    TFieldDescr* f = chart.addChartColumn(1, v + 1, kDistributions[v].name,
                                          kDistributions[v].name, "", true, 0, TSeriesStyle::bar,
                                          TAggreg::none, 0);
    f->fieldHeadings = {kDistributions[v].name, "Prob."};
    f->units = kDistributions[v].units;
    f->decplaces = 1;
  }
  if (chart.getHTML().empty()) return {};
  return chart.ChartFile();
}

}  // namespace vdn::testutil
