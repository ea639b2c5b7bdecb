// Hand-made Climora files for the locality tests.
#pragma once

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "climorawriter.h"
#include "core/stdmath.h"
#include "weatherhandler.h"

namespace vdn::testutil {

// Makes a unique directory under /tmp, with mkdtemp filling in the X's of the writable template.
// The destructor removes the directory with everything in it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/wlocXXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp");
    path = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
  std::filesystem::path path;
};

// value(dayIndex, element) gives the day's value, BLANK_VALUE for a missing one.
using DayValues = std::function<float(int, TWeatherData)>;

// Writes one day at a time from first through last inclusive, because the loop checks for last
// only after writing it. Each of the eight elements takes value(dayIndex, element), and
// BLANK_VALUE is written as missing.
inline void writeCWF(const std::string& path, const std::string& name, TPackedDate first,
                     TPackedDate last, const DayValues& value, float lat = -35.0f,
                     float lon = 147.0f, float elev = 200.0f) {
  const TWeatherData elements[] = {wdtMaxT, wdtMinT, wdtRain, wdtRadn,
                                   wdtWind, wdtEpan, wdtRelH, wdtSunH};
  TClimoraWriter w(path, name, first, last, lat, lon, elev);
  int i = 0;
  for (TPackedDate d = first;; stepDay(d), ++i) {
    w.setToday(d);
    for (TWeatherData e : elements) {
      const float v = value(i, e);
      if (v == BLANK_VALUE)
        w.setMissing(e, true);
      else
        w.setData(e, v, true);
    }
    if (d == last) break;
  }
  w.close();
}

}  // namespace vdn::testutil
