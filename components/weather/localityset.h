// Files of weather localities: one record per locality keyed by its name, holding a summary
// and the whole locality in its byte form. Several set files may be open at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "locality.h"
#include "recordfile.h"

namespace vdn {

struct TLocalityInfo {
  std::string sFullName, sShortName, sCreator;
  TPackedDate dtCreated = 0;
  float fLatitude = 0, fLongitude = 0, fElevation = 0;
  std::string sState;
  TPackedDate dtStart = 0, dtEnd = 0;
};

class TLocalityItem : public TPersist {
 public:
  TLocalityItem() = default;
  ~TLocalityItem() override;
  // Fills the record from the locality and appends it to the record file.
  void Create(TOODB& dbRef, TWeatherLocality& locality, const std::string& shortName,
              const std::string& state, int iFileVersion);
  using TPersist::Create;
  void readLocality(TWeatherLocality& Locality);
  void readInfo(TLocalityInfo& Info) const;
  std::string name() const;

 protected:
  void createMembers() override;
  void declareMembers() override;

 private:
  uint8_t sLocalityName[256]{};
  uint8_t sShortName[256]{};
  uint8_t sCreator[51]{};
  uint8_t dtCreated[4]{};
  uint8_t fLatitude[4]{}, fLongitude[4]{}, fElevation[4]{};
  uint8_t sState[51]{};
  uint8_t dtStart[4]{}, dtEnd[4]{};
  TMemStream WeatherStream;
  bool FKeepStream = false;
};

// The state or region of a station number (the first six characters of a base file name).
std::string stateOfStation(const std::string& sBaseFile);

class ELocalitySet : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TLocalitySet {
 public:
  TLocalitySet(const std::string& sLocSetFile, int iVersionNo);
  ~TLocalitySet();

  int addCustomFile(const std::string& sLocSetFile, int iVersionNo);
  void closeSetFile(int setIndex);
  int locSetCount() const { return static_cast<int>(FSetList.size()); }
  int Count(int setIndex) const;
  TOODB* OODatabase(int setIndex) const;
  std::string weatherDatabase(int setIndex) const;
  std::string weatherPath(int setIndex) const;
  void setWeatherDatabase(const std::string& dbName, int setIndex);
  void setWeatherPath(const std::string& path, int setIndex);
  const std::vector<std::string>& names(int setIndex) const;

  int getLocality(const std::string& sLocName, std::unique_ptr<TWeatherLocality>& locality,
                  int setIndex);
  int getLocality(int Idx, std::unique_ptr<TWeatherLocality>& locality, int setIndex);
  int getLocality(int absIdx, std::unique_ptr<TWeatherLocality>& locality);
  int getLocInfo(const std::string& sLocName, TLocalityInfo& info, int setIndex);
  int getLocInfo(int Idx, TLocalityInfo& info, int setIndex);
  int getLocInfo(int absIdx, TLocalityInfo& info);

  void addLocality(TWeatherLocality& TheLoc, const std::string& sShortName, int setIndex,
                   std::string sState);
  void deleteLocality(const std::string& sLocName, int setIndex);
  TPackedDate extendLocality(const std::string& sLocName, int setIndex, bool bCheckStart,
                             bool bExtendBaseCWF);
  std::string setFileName(int i) const;

 private:
  struct TLocalitySetInst {
    int FFileVersion = 0;
    std::string FFileName, FWeatherDatabase, FWeatherPath;
    std::vector<std::string> FLocList;
    std::unique_ptr<TOODB> FDataBase;
  };
  TLocalitySetInst* inst(int setIndex) const;
  // The set holding the key, reading its record; 0 when none does.
  int findRecord(const std::string& sLocName, TLocalityItem& item, int setIndex);
  bool positionToName(int& setIndex, int Idx, std::string& name) const;

  std::vector<std::unique_ptr<TLocalitySetInst>> FSetList;
};

}  // namespace vdn
