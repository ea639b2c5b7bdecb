// The database module: hides one database technology from the producer and the reporter.
// Statements are fixed texts with "?" placeholders; every value goes in as a bound parameter.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "outdbformat.h"
#include "outvalues.h"

namespace vdn {

// A date-time parameter (days since 30 December 1899); each dialect stores it its own way.
struct DbDate {
  double value = 0;
};
using DbParam = std::variant<std::monostate, std::int64_t, double, std::string, DbDate>;

// How to reach a database on a server. The password is never written to a message or trace.
struct DbConnectInfo {
  std::string hostname;
  std::string user;
  std::string password;
};

struct AttributeRow {
  int attrId = 0;
  int parentId = -1;
  int index = -1;
  int attrType = 0;
  int decPlaces = 0;
  std::string name;
  std::string alias;
  std::string aggreg;
  std::string units;
};

using OutputColumns = std::vector<std::unique_ptr<TOutputScalar>>;

// Writes the data block of one value row (AttrValues.blob_val) into a module's buffer: a row
// whose block its writer makes without columns.
class TValueBlockSource {
 public:
  virtual void writeBlock(std::vector<unsigned char>& block) const = 0;

 protected:
  ~TValueBlockSource() = default;
};

// When written value rows are committed: after `rows` rows or once the oldest uncommitted row is
// `seconds` old, whichever comes first, so a failure loses at most that much of a run.
struct CommitPolicy {
  static constexpr int kDefaultRows = 1000;
  static constexpr double kDefaultSeconds = 1.0;
  int rows = kDefaultRows;
  double seconds = kDefaultSeconds;
  // The defaults, replaced by VDN_OUTPUT_COMMIT_ROWS and VDN_OUTPUT_COMMIT_SECONDS where they
  // hold a positive number; the environment is read once per process.
  static CommitPolicy fromEnvironment();
  // A commit after every `rows` rows, however long they take.
  static CommitPolicy everyRows(int rows) { return {rows, 1e9}; }
};

// Counts the rows of the open transaction against a commit policy.
class CommitCounter {
 public:
  explicit CommitCounter(CommitPolicy policy);
  // One more row written; true when the policy says to commit now. Inline: every row of a run
  // comes through here.
  bool rowWritten() {
    const Clock::time_point now = Clock::now();
    if (FPending++ == 0) FOldest = now;
    return FPending >= FRows || now - FOldest >= FMaxAge;
  }
  // The transaction was committed (or ended otherwise).
  void committed() { FPending = 0; }

 private:
  // Ages of a second or so: the kernel's coarse clock (a few milliseconds) serves and is read
  // from memory, where the fine one reads a counter, at about a seventh of the cost a row.
  struct Clock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<Clock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept {
      timespec ts{};
      ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
      return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
    }
  };
  int FRows;
  Clock::duration FMaxAge;
  int FPending = 0;
  Clock::time_point FOldest;
};

class TcwDataModule {
 public:
  explicit TcwDataModule(std::string dbName);
  virtual ~TcwDataModule();
  TcwDataModule(const TcwDataModule&) = delete;
  TcwDataModule& operator=(const TcwDataModule&) = delete;

  const std::string& dbName() const { return FDBName; }

  // False for a file on this machine; true for a database reached on a server.
  virtual bool isRemote() const { return false; }
  // Whether the database exists where the name points (a local file test).
  virtual bool databaseExists() const = 0;

  // A new database with the four tables. The existing database is replaced only when it is
  // recognisably an outputs database; otherwise the result is False and notOutputsDatabase().
  virtual bool CreateTables() = 0;
  virtual bool OpenDatabase() = 0;
  // Removes the rows of one run (SimRun, AttrValues); other runs and the attributes stay.
  virtual bool ClearRunID(int runId);

  // A query; its first row is then read by the field readers until CloseQuery.
  virtual bool RunSQL(std::string_view sql, std::span<const DbParam> params) = 0;
  // A statement without results.
  virtual bool ExecSQL(std::string_view sql, std::span<const DbParam> params) = 0;

  // The readers of the current query row; "" or 0 when there is no row or the field is NULL.
  // A field the query does not have raises OutDbError.
  virtual std::string QueryFieldByNameAsString(std::string_view field) = 0;
  virtual std::int64_t QueryFieldByNameAsInteger(std::string_view field) = 0;
  virtual double QueryFieldByNameAsFloat(std::string_view field) = 0;
  virtual void CloseQuery() = 0;

  virtual bool AddAttribute(const AttributeRow& row);
  // One AttrValues row from the columns (column k pairs with attrIds[k]); every column is
  // cleared afterwards.
  virtual bool AddAttributeValue(const std::vector<int>& attrIds, int runId, OutputColumns& columns,
                                 double eventTime) = 0;
  // Whether AddValueBlock stores rows; a module that does not takes every row by
  // AddAttributeValue.
  virtual bool takesValueBlocks() const { return false; }
  // One AttrValues row of the block the source writes, as AddAttributeValue would store the
  // columns whose block that is.
  virtual bool AddValueBlock(int runId, const TValueBlockSource& row, double eventTime);

  // The stored form of a Boolean in Simulation.tactical and in value records.
  virtual std::int64_t BoolValue(bool b) const = 0;

  // Makes what has been written durable (a commit); False when that failed.
  virtual bool Flush() { return true; }
  // Flushes and closes; False when the last writes could not be made durable.
  virtual bool Close() { return Flush(); }

  // The database's message of the last failure ("" when none).
  const std::string& lastError() const { return FLastError; }
  // Set when an existing file was refused because it is not an outputs database.
  bool notOutputsDatabase() const { return FNotOutputsDb; }
  // Set when the database was refused because another program holds it.
  bool inUse() const { return FInUse; }

 protected:
  void setError(std::string message) { FLastError = std::move(message); }
  void setNotOutputsDatabase() { FNotOutputsDb = true; }
  void setInUse() { FInUse = true; }
  // Steps shared by the dialects: the value record of the columns that hold a value, with
  // booleanTrue for a Boolean column whose aggregate is true; then every column is cleared.
  void takeValueRecord(const std::vector<int>& attrIds, OutputColumns& columns, float booleanTrue,
                       ValueRecord& rec);
  // takeValueRecord and encodeValueRecord of its record in one pass: the numeric entries go
  // straight into the block, text entries through rec. The same block, the same errors.
  void takeValueBlock(const std::vector<int>& attrIds, OutputColumns& columns, float booleanTrue,
                      ValueRecord& rec, std::vector<unsigned char>& block);

  std::string FDBName;

 private:
  std::string FLastError;
  bool FNotOutputsDb = false;
  bool FInUse = false;
};

// Building a module of a database kind. "MS Access" (SQLite here) is built in; further kinds
// (the Interbase module) register a factory under their lower-cased kind name.
using DataModuleFactory = std::function<std::unique_ptr<TcwDataModule>(
    const std::string& dbName, const DbConnectInfo& connect)>;
void registerDataModuleKind(std::string_view kind, DataModuleFactory factory);
// Raises OutDbError("Unknown output database kind: " + kind) for a kind nobody registered.
std::unique_ptr<TcwDataModule> makeDataModule(std::string_view kind, const std::string& dbName,
                                              const DbConnectInfo& connect);

}  // namespace vdn
