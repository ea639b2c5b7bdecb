// One outputs database during one run: opens, creates or clears it, writes the Simulation and
// SimRun rows, hands out attribute IDs and records the run's dates at the end.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "core/passwords.h"
#include "cwdatamodule.h"

namespace vdn {

// The built-in database password (the setting's default, core/passwords.h).
inline constexpr const char* kDefaultDbPassword = kBuiltInDbPassword;

struct ProducerRun {
  std::string simName;      // Simulation.sim_name (init value title)
  std::string simFileName;  // Simulation.sim_file (init value cwsnam)
  int runId = 1;
  std::string runDescr;
  bool tactical = false;
};

class TDBProducer {
 public:
  // Builds the module of the database kind and opens the database. Raises OutDbError:
  // "not an outputs database" for an existing file of another kind, "in use by another program"
  // for a file another program holds, "db doesn't exist: " + name (with the database's reason)
  // when it can be neither opened nor created, "db cannot be used: " + name (with the reason)
  // for a file that is there but cannot be written, and for a kind or a run ID that cannot be
  // used.
  TDBProducer(std::string_view kind, const std::string& dbName, const ProducerRun& run,
              const DbConnectInfo& connect);
  // The same over a module made by the caller.
  TDBProducer(std::unique_ptr<TcwDataModule> module, const ProducerRun& run,
              const DbConnectInfo& connect = {});
  ~TDBProducer();
  TDBProducer(const TDBProducer&) = delete;
  TDBProducer& operator=(const TDBProducer&) = delete;

  // The attribute ID of a name: the existing row's ID, or a new row. Raises OutDbError when a
  // new ID would not fit the 16-bit IDs of the value record.
  int setAttributeInfo(const std::string& alias, const std::string& name, const std::string& aggreg,
                       int parentID, int index, int attrType, int decPlaces,
                       const std::string& units);
  void SaveSimRunDates(double startDate, double endDate);
  // Writes one AttrValues row from the columns (then cleared); a failure makes it not ready.
  // Inline: the reporter writes every row through here.
  void writeValues(const std::vector<int>& attrIds, OutputColumns& columns, double eventTime) {
    // After a failed write nothing more goes in: the rows lost to it would leave a gap, and a
    // later row would pass for the end of what was kept.
    if (!dbReady) [[unlikely]] {
      for (auto& c : columns) c->Clear();
      return;
    }
    bool ok = false;
    try {
      ok = dm->AddAttributeValue(attrIds, FSimRunID, columns, eventTime);
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) [[unlikely]]
      fail();
  }
  // Whether writeBlock can take rows: the module stores value blocks.
  bool takesValueBlocks() const { return dm->takesValueBlocks(); }
  // writeValues of a row whose data block the source writes, for a module that takes value
  // blocks.
  void writeBlock(const TValueBlockSource& row, double eventTime) {
    if (!dbReady) [[unlikely]]
      return;
    bool ok = false;
    try {
      ok = dm->AddValueBlock(FSimRunID, row, eventTime);
    } catch (const std::exception&) {
      ok = false;
    }
    if (!ok) [[unlikely]]
      fail();
  }
  // Makes everything durable and closes the database; returns ready().
  bool close();

  bool ready() const { return dbReady; }
  // The database's message of the first failure, without any password in it.
  const std::string& lastError() const { return FError; }
  int runId() const { return FSimRunID; }
  TcwDataModule& module() { return *dm; }

 private:
  void open();
  void writeSimulationRows();
  int lastAttributeID();
  bool safeRunSQL(std::string_view sql, std::span<const DbParam> params);
  bool safeExecSQL(std::string_view sql, std::span<const DbParam> params);
  void fail();

  std::string FDBName;
  std::string FSimName;
  bool FSimTactical = false;
  int FSimRunID = 1;
  std::string FSimRunDescr;
  std::string FCwsNam;
  int FNextAttrID = 1;
  bool dbReady = false;
  std::string FError;
  std::string FPassword;  // only to keep it out of messages
  std::unique_ptr<TcwDataModule> dm;
};

}  // namespace vdn
