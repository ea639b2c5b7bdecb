// The outputs database of kind "MS Access": an SQLite file holding the four tables and the same
// value records. Writes are batched in transactions; the file is held exclusively while open.
#pragma once

#include <memory>
#include <string>

#include "cwdatamodule.h"

namespace vdn {

enum class OutputsFileState { Missing, OutputsDatabase, Other, InUse };
// Whether a file is missing, an SQLite outputs database (the header and the four tables), an
// SQLite database that another connection holds locked (InUse), or anything else. Only reads
// the file.
OutputsFileState classifyOutputsFile(const std::string& fileName);

class TADODataModule : public TcwDataModule {
 public:
  // Value rows written per transaction; a commit also follows every failure and the close.
  static constexpr int kDefaultCommitRows = 5000;

  explicit TADODataModule(std::string dbName, int commitRows = kDefaultCommitRows);
  ~TADODataModule() override;

  bool databaseExists() const override;
  bool CreateTables() override;
  bool OpenDatabase() override;
  bool RunSQL(std::string_view sql, std::span<const DbParam> params) override;
  bool ExecSQL(std::string_view sql, std::span<const DbParam> params) override;
  std::string QueryFieldByNameAsString(std::string_view field) override;
  std::int64_t QueryFieldByNameAsInteger(std::string_view field) override;
  double QueryFieldByNameAsFloat(std::string_view field) override;
  void CloseQuery() override;
  bool AddAttributeValue(const std::vector<int>& attrIds, int runId, OutputColumns& columns,
                         double eventTime) override;
  std::int64_t BoolValue(bool b) const override { return b ? -1 : 0; }
  bool Flush() override;
  bool Close() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vdn
