// Writes days into a Climora weather file, one day at a time.
#pragma once

#include <array>
#include <string>

#include "climora.h"
#include "weatherhandler.h"

namespace vdn {

// Every file the writer touches carries this maker code.
inline constexpr const char* ClimoraWriterCode = "610468";

class TClimoraWriter {
 public:
  // Creates a new file over FirstDay..LastDay.
  TClimoraWriter(const std::string& sCWFName, const std::string& sLocName, TPackedDate FirstDay,
                 TPackedDate LastDay, float fLatitude, float fLongitude, float fElevation);
  // Opens an existing file for writing.
  explicit TClimoraWriter(const std::string& sCWFName);
  // Writes back and summarises; errors are lost here, so call close() to see them.
  ~TClimoraWriter();
  TClimoraWriter(const TClimoraWriter&) = delete;
  TClimoraWriter& operator=(const TClimoraWriter&) = delete;

  void setToday(TPackedDate Dt);
  void setData(TWeatherData Elem, float fValue, bool bIgnoreOffsets = false);
  void setMissing(TWeatherData Elem, bool bIgnoreOffsets = false);
  bool extend(TPackedDate dtNewFirst, TPackedDate dtNewLast);
  // Writes the buffered days back, summarises the file and closes it.
  void close();

  TPackedDate FirstDay() const { return FLocality.FMetRecord.FirstDay; }
  TPackedDate LastDay() const { return FLocality.FMetRecord.LastDay; }

 private:
  void flush();
  TMetRecord* record(TWeatherData Elem, bool bIgnoreOffsets);

  MetLocality FLocality;
  TPackedDate FBuffStart = 0;
  TPackedDate FBuffEnd = 0;
  std::array<TMetRecord, 2> FBuffer{};
};

}  // namespace vdn
