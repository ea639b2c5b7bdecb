// The outputs database of kind "MS Access": an SQLite file holding the four tables and the same
// value records. Writes are batched in transactions under a commit policy, and value rows go in
// several to a statement; the file is held exclusively while open, in WAL mode so that a crash
// keeps every commit, and goes back to a single file (rollback journal) when closed.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cwdatamodule.h"

namespace vdn {

enum class OutputsFileState { Missing, OutputsDatabase, Other, InUse };
// Whether a file is missing, an SQLite outputs database (the header and the four tables), an
// SQLite database that another connection holds locked (InUse), or anything else. Only reads
// the file.
OutputsFileState classifyOutputsFile(const std::string& fileName);

// Value rows go in this many to one INSERT statement.
inline constexpr int kAccessRowsPerInsert = 50;

// The statements that give a new outputs database its page size and the writer's connection
// its page cache.
const char* accessNewDatabasePages();
const char* accessWriterCache();

class TADODataModule : public TcwDataModule {
 public:
  // A commit also follows every failure and the close.
  explicit TADODataModule(std::string dbName,
                          CommitPolicy policy = CommitPolicy::fromEnvironment());
  TADODataModule(std::string dbName, int commitRows)
      : TADODataModule(std::move(dbName), CommitPolicy::everyRows(commitRows)) {}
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
  bool takesValueBlocks() const override { return true; }
  bool AddValueBlock(int runId, const TValueBlockSource& row, double eventTime) override;
  std::int64_t BoolValue(bool b) const override { return b ? -1 : 0; }
  bool Flush() override;
  bool Close() override;

 private:
  struct Impl;
  // Both kinds of row: fill(block) writes the row's data block. The usual row is taken here,
  // any other by addRowAnew.
  template <class Fill>
  bool addRow(int runId, double eventTime, const Fill& fill);
  template <class Fill>
  [[gnu::noinline]] bool addRowAnew(int runId, double eventTime, const Fill& fill);
  // After the usual row: the batch is full, or the rows are due for a commit.
  [[gnu::noinline]] bool rowsDue(int runId, bool full);

  std::unique_ptr<Impl> d;
};

}  // namespace vdn
