// The outputs database reader: the data provider over one run of an outputs database. It lists
// the runs and variables, expands a selection of variables into data columns and fills a column
// array with one row per output time, restricted to a time range. Blobs are decoded by the
// output component's own value-record decoder.
#pragma once

#include <functional>
#include <memory>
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

 private:
  bool ensureQuery();
  void readAttributes();
  int readRows(TArrayObject& data, const std::vector<int>& indices);
  void expandInto(const TFieldDescr& field, int index, TFieldList& out, int depth) const;

  std::unique_ptr<TcwQuery> q;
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
