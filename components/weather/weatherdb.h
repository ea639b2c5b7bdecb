// The read engine of a weather database (Firebird): localities, the dates each element is
// available over, and a range of daily data or a summary as a weather series.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/passwords.h"
#include "metdata.h"
#include "xarray.h"

namespace vdn {

class FbAttachment;
class FbTransaction;
class FbStatement;

class EMWIBError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EMWIBFailedExtract : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The login of weather databases: a setting of the weather library. Unless set, it is the
// environment variables' (each read when a database is opened), else these defaults. The
// password never appears in a message or a log.
inline constexpr const char* DefaultWeatherDBUser = "SYSDBA";
// The database password setting's default (core/passwords.h); the variable below, when set,
// replaces it for weather databases alone.
inline constexpr const char* DefaultWeatherDBPassword = kBuiltInDbPassword;
inline constexpr const char* WeatherDBUserVariable = "VDN_WEATHER_DB_USER";
inline constexpr const char* WeatherDBPasswordVariable = "VDN_WEATHER_DB_PASSWORD";
struct TWeatherDBLogin {
  std::string user = DefaultWeatherDBUser;
  std::string password = DefaultWeatherDBPassword;
};
TWeatherDBLogin weatherDBLogin();
void setWeatherDBLogin(const TWeatherDBLogin& login);
// Back to the environment variables and the defaults.
void resetWeatherDBLogin();

class TMWIB {
 public:
  TMWIB();
  virtual ~TMWIB();
  TMWIB(const TMWIB&) = delete;
  TMWIB& operator=(const TMWIB&) = delete;

  bool Active() const { return FActive; }
  void SetActive(bool b);
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& s);
  const std::string& DatasetName() const { return FDatasetName; }
  virtual void SetDatasetName(const std::string& s);

  std::unique_ptr<TMetData> DailyDataQuery(int32_t locID, int32_t elID, TPackedDate startDate,
                                           TPackedDate finishDate);
  std::unique_ptr<TXArray> DailyRawDataQuery(int32_t locID, int32_t elID, TPackedDate startDate,
                                             TPackedDate finishDate);
  std::unique_ptr<TMetData> SummaryDataQuery(int32_t locID, int32_t elID, TPackedDate startDate,
                                             TPackedDate finishDate,
                                             std::unique_ptr<TLongArray>& validCounts);

  bool GetLocalityIds(int32_t first, int32_t last, std::vector<int32_t>& values, bool withDataOnly);
  bool GetLocalityInfo(int32_t locId, std::string& name, double& lat, double& lon, double& elev);
  bool GetLocalityInfo(int32_t locId, std::string& name, double& lat, double& lon, double& elev,
                       int32_t& source);
  bool GetAvailablePeriod(int32_t locId, int32_t elId, TPackedDate& startDate,
                          TPackedDate& endDate);
  bool GetAvailabilityInfo(int32_t locId, const std::vector<int16_t>& elements,
                           std::vector<int32_t>& availableIds, TPackedDate& startDate,
                           TPackedDate& endDate);
  bool HasLocId(int32_t locId, bool useCache);
  static bool GetDatasetNames(const std::string& aDatabaseName, std::vector<std::string>& datasets);

 protected:
  virtual void OpenDatabase();
  virtual void CloseDatabase();

 private:
  struct Compression {
    int16_t element, daily, summary, method;
    float scale;
  };
  void ensureReady();
  std::string table(char letter) const;
  const Compression* compression(int32_t elID);
  int readYear(int32_t locID, int32_t elID, int year, TXArray& dest, int32_t offset);
  void fillDaily(int32_t locID, int32_t elID, TPackedDate startDate, TPackedDate finishDate,
                 TXArray& dest);

  std::unique_ptr<FbAttachment> FDatabase;
  std::unique_ptr<FbTransaction> FTransaction;
  std::unique_ptr<FbStatement> FDailyDataSelectSQL, FSummaryDataSelectSQL, FAvailDataSelectSQL;
  bool FActive = false;
  std::string FDatabaseName;
  std::string FDatasetName = "BOMDB";
  bool FOpenForWrite = false;
  bool FCompressionRead = false;
  std::vector<Compression> FCompressionTable;
  std::vector<int32_t> locIds;
};

// A Firebird database file: its first bytes, or its extension when it cannot be read.
bool isWeatherDatabase(const std::string& fileName);

}  // namespace vdn
