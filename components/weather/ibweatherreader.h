// Daily weather of one locality of a weather database.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "metdata.h"
#include "weatherreader.h"

namespace vdn {

class TMWIB;

class TIBWeatherReader : public TWeatherReader {
 public:
  // Opens its own engine on the database.
  TIBWeatherReader(const std::string& sWeatherDB, const std::string& sLocation);
  // Shares an engine (not owned).
  TIBWeatherReader(TMWIB& MWIB, const std::string& sLocation);
  ~TIBWeatherReader() override;

  TPackedDate FirstDay() override;
  TPackedDate LastDay() override;
  using TWeatherReader::FirstDay;
  using TWeatherReader::LastDay;
  bool getData(TPackedDate Dt, TWeatherData Elem, float& fValue,
               bool bIgnoreOffsets = false) override;
  int32_t LocId() const { return FLocId; }

 protected:
  void openSource() override;
  void closeSource() override;
  void readLocation() override;
  void findElementRanges() override;

 private:
  void activate();
  void findRange();
  // The stored value of one database element, true when present.
  bool stored(TPackedDate Dt, int32_t elId, float& v);

  std::unique_ptr<TMWIB> FOwnedMWIB;
  TMWIB* FMWIB = nullptr;
  std::string FDataBaseName;
  int32_t FLocId = 0;
  TPackedDate FStartDay = 0, FEndDay = 0;
  bool FRangeDone = false;
  std::map<std::pair<int, int32_t>, std::unique_ptr<TMetData>> FDataCache;
  bool recursive = false;
};

}  // namespace vdn
