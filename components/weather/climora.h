// Climora weather files (".met"): a 90-byte header, five summary regions and the daily
// records of one station, all fixed-size little-endian records at computed offsets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stddate.h"

namespace vdn {

enum MetDataType : uint8_t {
  metMaxT,
  metMinT,
  metRain,
  metEvapn,
  metRadn,
  metWind,
  metGrassT,
  metRH,
  metSun
};
inline constexpr int MetColumnCount = 9;

// Bit k set = column k present.
using MetDataSet = uint16_t;
inline constexpr MetDataSet metColumn(MetDataType t) { return static_cast<MetDataSet>(1u << t); }
inline constexpr MetDataSet MetAllColumns = 0x1FF;

// A daily value or a summary mean/total that is not there.
inline constexpr int16_t MetFileMissing = 29999;

// Bit 1 of the events word: the day's precipitation was snow.
inline constexpr uint16_t MetSnowEvent = 2;

inline constexpr int MetHeaderSize = 90;

class EClimoraError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TMetRecord {
  std::array<int16_t, MetColumnCount> Data;
  uint16_t Events = 0;
  TMetRecord() { Data.fill(MetFileMissing); }
  bool operator==(const TMetRecord&) const = default;
};

// One summary. Value holds the mean of each column, except the totals of metRain and
// metEvapn; a value whose count is 0 is MetFileMissing.
struct TMetSummaryRecord {
  std::array<int32_t, MetColumnCount> Value;
  std::array<uint16_t, MetColumnCount> Count{};
  uint16_t RainDays = 0;
  std::array<uint16_t, 9> EventCount{};
  uint16_t Days = 0;
  TMetSummaryRecord() { Value.fill(MetFileMissing); }
  bool operator==(const TMetSummaryRecord&) const = default;
};

struct TMetLocalityRecord {
  std::string FileID;
  std::string BurId;
  std::string MakerCode;
  std::string Name;
  TPackedDate FirstDay = 0;
  TPackedDate LastDay = 0;
  int16_t LocLat = 0;
  int16_t LocLong = 0;
  int16_t LocElevn = 0;
  bool DailyDataInFile = false;
  std::array<uint8_t, 9> DataCodes{};
  MetDataSet Columns = 0;
  bool EventColumn = false;
};

// Sizes of a daily and a summary record with these columns.
int32_t metDailySize(MetDataSet columns, bool eventColumn);
int32_t metSummarySize(MetDataSet columns, bool eventColumn);

class MetLocality {
 public:
  MetLocality();
  virtual ~MetLocality();
  MetLocality(const MetLocality&) = delete;
  MetLocality& operator=(const MetLocality&) = delete;

  // Opens an existing file; false when it is not a Climora file or its layout does not fit
  // its size. Throws when the file cannot be opened.
  virtual bool Init(const std::string& FName, bool bAllowWrite);
  virtual bool Done(bool EraseFile);
  virtual int32_t _GetSummaries(TPackedDate StartPeriod, TPackedDate EndPeriod,
                                std::span<TMetSummaryRecord> Data);
  virtual int32_t _GetDaily(TPackedDate StartDate, TPackedDate EndDate, std::span<TMetRecord> Data);

  bool IsOpen() const { return FDataFile >= 0; }
  int64_t FileSize() const;
  float Latitude() const { return static_cast<float>(FMetRecord.LocLat) / 60.0f; }
  float Longitude() const { return static_cast<float>(FMetRecord.LocLong) / 60.0f; }

  bool PutHeader();
  bool InitEmpty(const std::string& FName, const std::string& Locality, const std::string& UserCode,
                 TPackedDate StartD, TPackedDate EndD, float Lat, float Long, float Elevn,
                 bool IncludeDaily);
  bool _PutDaily(const std::string& MakerCode, TPackedDate StartDate, TPackedDate EndDate,
                 std::span<const TMetRecord> Data);
  bool _PutSummaries(const std::string& MakerCode, TPackedDate StartPeriod, TPackedDate EndPeriod,
                     std::span<const TMetSummaryRecord> Data);
  bool Summarise();
  bool Expand(TPackedDate NewEndD);
  bool Reshape(MetDataSet NewColumns, bool NewEvent);
  // Rewrites the file over FirstDay..LastDay (either may move outward): new days are missing,
  // new summaries fresh. The file is replaced only once the new one is complete.
  bool Rebuild(MetDataSet NewColumns, bool NewEvent, TPackedDate NewFirst, TPackedDate NewLast,
               const std::string& NewMakerCode, bool KeepDataCodes);

  std::array<int32_t, 6> Offsets{};
  std::string FileName;
  TMetLocalityRecord FMetRecord;

 private:
  friend bool StampStationCode(MetLocality& Locality);
  bool StampMakerCode(const std::string& Code);
  void computeOffsets();
  int32_t dailySize() const { return metDailySize(FMetRecord.Columns, FMetRecord.EventColumn); }
  int32_t summarySize() const { return metSummarySize(FMetRecord.Columns, FMetRecord.EventColumn); }
  int64_t expectedSize() const;
  // Index and count of the summary records of a period range; false when it names none.
  bool locateSummaries(TPackedDate P, TPackedDate Q, int& region, int32_t& index,
                       int32_t& count) const;
  bool putSummariesRaw(int region, int32_t index, std::span<const TMetSummaryRecord> Data);
  bool putDailyRaw(TPackedDate StartDate, std::span<const TMetRecord> Data);
  int32_t regionRecords(int region) const;
  bool readAt(int64_t offset, size_t bytes);
  bool writeAt(int64_t offset);
  void closeFile();

  bool FOpenForWrite = false;
  int FDataFile = -1;
  std::vector<uint8_t> FMemStream;
};

// Marks a station file taken from the weather archive with its station code.
bool StampStationCode(MetLocality& Locality);

}  // namespace vdn
