// The outputs database reader: the data provider over one run of an outputs database. It lists
// the runs and variables, expands a selection of variables into data columns and fills a column
// array with one row per output time, restricted to a time range. Blobs are decoded by the
// output component's own value-record decoder.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "outdbformat.h"
#include "reports/cwquery.h"
#include "reports/dataprovider.h"

namespace vdn {

struct TOutVarRec {
  std::string attrName;
  std::string attrAlias;
  int attrID = 0;
  int attrIndex = 0;
  int attrParent = 0;
  int decplaces = 0;
  std::string units;
  int typeCode = 0;
};

struct TRunRec {
  int run_id = 0;
  std::string run_descr;
  std::string sim_name;
  double start_date = 0;
  double end_date = 0;
};

// Fills one row of a column array from a value record, the reader's blob path: the Date
// columns take the output time, each selected attribute the text of its first entry (the
// missing value's text when it has none).
class TValueRecordRow {
 public:
  // indices: the field index of each column (-2 occupies none); isBoolean tells which
  // attributes are Booleans.
  TValueRecordRow(const std::vector<int>& indices, const std::function<bool(int)>& isBoolean);
  std::size_t columnCount() const { return FColumns; }
  bool needsRecord() const { return !targets.empty(); }
  // False for a damaged record: its cells are left missing and why says what is wrong.
  // Never reads past size bytes.
  bool fill(TArrayObject& data, std::size_t row, double when, const unsigned char* blob,
            std::size_t size, std::string& why);

 private:
  struct Target {
    std::size_t column;
    std::int16_t id;
    bool boolean;
  };
  std::vector<Target> targets;
  std::vector<std::size_t> dateColumns;
  std::vector<std::size_t> missingColumns;
  std::vector<int> firstTarget;
  std::vector<int> nextTarget;
  std::vector<const RealEntry*> realOf;
  std::vector<const StringEntry*> textOf;
  ValueRecord record;  // reused for every row
  std::size_t FColumns = 0;

  double numberOf(float value);
  static constexpr std::size_t kCacheSize = 4096;
  struct Cached {
    std::uint32_t bits = 0;
    double number = 0;
    bool valid = false;
  };
  std::vector<Cached> cache = std::vector<Cached>(kCacheSize);
};

// While one lives on a thread, the readers of one report (or one listing of databases) say
// once per database that it cannot be read, however many runs of it they read; a database
// found unreadable is not opened again. A scope that holds the in-use notice does not say that
// one and keeps the first database found in use, for its owner to report.
class TDatabaseNotices {
 public:
  explicit TDatabaseNotices(bool holdInUse = false);
  ~TDatabaseNotices();
  TDatabaseNotices(const TDatabaseNotices&) = delete;
  TDatabaseNotices& operator=(const TDatabaseNotices&) = delete;

  // The message of the first database found in use by a running simulation; "" for none.
  const std::string& inUseMessage() const { return FInUse; }

  // The innermost scope of this thread; null for none.
  static TDatabaseNotices* current();
  // Says (or, quiet, keeps) why a database cannot be read, once per database.
  void note(const std::string& db, const std::string& text, bool inUse);
  // Why the database was found unreadable in this scope; null when it was not.
  const std::pair<std::string, bool>* known(const std::string& db) const;

 private:
  bool FHoldInUse;
  std::map<std::string, std::pair<std::string, bool>> FSeen;
  std::string FInUse;
  TDatabaseNotices* FOuter;
};

class TDBProvider : public TDataProvider {
 public:
  TDBProvider(std::string dbName, std::string kind, std::string hostName, std::string user,
              std::string password);
  ~TDBProvider() override;

  // Frees the query; the next operation makes a new one.
  void CloseQuery();
  bool DBIsOk() const { return q != nullptr; }
  const std::string& Kind() const { return FKind; }
  const std::string& DBName() const { return FdbName; }

  int RunID() const { return FRunId; }
  void setRunID(int id) { FRunId = id; }
  const std::string& RunDescr() const { return FRunDescr; }

  std::string SimulationName();
  const std::vector<TRunRec>& getSimulationRuns();
  int getTotalFieldCount() override { return static_cast<int>(FColDescrArray.size()); }
  int getFieldIndex(const std::string& name) override;
  std::string getFieldName(int fieldIndex) override;
  const TOutVarRec* getField(int fieldIndex) const;
  std::vector<int> GetChildIds(int fieldIndex) const;
  std::vector<int> GetChildIds(const std::string& name);
  const std::vector<TOutVarRec>& attributes() const { return FColDescrArray; }

  void readRunInfo() override;
  int readSource(TArrayObject& data, TFieldList& fields) override;
  int readSource(TArrayObject& data, const std::vector<int>& fieldIndices) override;
  int expandFields(TFieldList& fields);

  // The text of one variable at one output time; false without a query or for index -1.
  bool GetStringValue(int fieldIndex, std::string& text, double when);
  // The statement that selects the run's rows and its parameters.
  std::string BuildSelectString(double start, double end, std::vector<TQueryParam>& params);

  // Rows whose blob was damaged in the last read (their cells are left missing).
  int damagedBlobs() const { return FDamagedBlobs; }

  // The database could not be read at all (it is not opened again); why, naming it.
  bool unreadable() const { return FUnreadable; }
  bool inUse() const { return FInUse; }
  const std::string& failure() const { return FFailure; }

 private:
  bool ensureQuery();
  // A statement of this reader; a failure of the database as a whole is said once.
  bool runQuery(std::string_view sql, std::span<const TQueryParam> params = {});
  void databaseFailed(const std::string& text, bool inUse);
  void readAttributes();
  int readRows(TArrayObject& data, const std::vector<int>& indices);
  void expandInto(const TFieldDescr& field, int index, TFieldList& out, int depth) const;

  std::unique_ptr<TcwQuery> q;
  std::set<int> FWarnedFields;
  bool FUnreadable = false;
  bool FInUse = false;
  std::string FFailure;
  std::string FdbName;
  std::string FUser;
  std::string FHostname;
  std::string FPassword;
  std::string FKind;
  int FRunId = 1;
  std::string FRunDescr;
  std::vector<TOutVarRec> FColDescrArray;
  std::vector<TRunRec> FRunDescList;
  int FDamagedBlobs = 0;
};

}  // namespace vdn
