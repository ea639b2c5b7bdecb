// The outputs database of kind "Interbase": a Firebird database in SQL dialect 1, either a file
// opened by the embedded engine or a database on a server (host ":" path). Queries run on a
// read-committed transaction, statements and value rows on a no-wait write transaction.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "cwdatamodule.h"

namespace vdn {

class TIBDataModule : public TcwDataModule {
 public:
  static constexpr int kPageSize = 4096;
  static constexpr int kDialect = 1;
  // What the one-argument constructor connects with.
  static constexpr const char* kDefaultHost = "localhost";
  static constexpr const char* kDefaultUser = "";
  static constexpr const char* kDefaultPassword = "";

  explicit TIBDataModule(std::string dbName);
  // Value rows are committed under the policy; every statement, failure and the close also
  // commit.
  TIBDataModule(std::string dbName, const DbConnectInfo& connect,
                CommitPolicy policy = CommitPolicy::fromEnvironment());
  TIBDataModule(std::string dbName, const DbConnectInfo& connect, int commitRows)
      : TIBDataModule(std::move(dbName), connect, CommitPolicy::everyRows(commitRows)) {}
  ~TIBDataModule() override;

  // An empty host and "localhost" in any case mean a file on this machine.
  static bool isLocalHost(const std::string& host);
  // The name given to the client: the database name, or host ":" name on a server.
  const std::string& connectionName() const { return FConnectName; }

  bool isRemote() const override { return !isLocalHost(FHostname); }
  bool databaseExists() const override;
  // Local: builds the new database beside the old one and renames it over it, so a failure
  // leaves the old file as it was; a file that is not an outputs database is refused.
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
  std::int64_t BoolValue(bool b) const override { return b ? 1 : 0; }
  bool Flush() override;
  bool Close() override;

 private:
  struct Impl;
  bool createDatabase(const std::string& name);
  bool checkTables();

  std::string FHostname;
  std::string FUser;
  std::string FPassword;
  std::string FConnectName;
  std::unique_ptr<Impl> d;
};

// Makes the kind "Interbase" known to makeDataModule. Linking this module does it too.
void registerInterbaseKind();

}  // namespace vdn
