// The query over an outputs database of kind "Interbase": a Firebird database in SQL dialect 1,
// a file opened by the embedded engine, or host ":" path on a server. Queries run on a
// read-committed no-wait transaction, statements on a no-wait write transaction.
#pragma once

#include "reports/cwquery.h"

namespace vdn {

class TcwIBQuery : public TcwQuery {
 public:
  static constexpr int kDialect = 1;

  TcwIBQuery(std::string dbName, std::string hostName, std::string user, std::string password);
  TcwIBQuery(std::string dbName, std::string hostName, std::string user, std::string password,
             TAccessMode mode);
  // Rolls back the read transaction, commits the write transaction and disconnects.
  ~TcwIBQuery() override;

  // An empty host and "localhost" in any case mean a file on this machine.
  static bool isLocalHost(const std::string& host);
  // host ":" database on a server, the database alone otherwise.
  static std::string connectionName(const std::string& host, const std::string& dbName);

  bool RunSQL(std::string_view sql, std::span<const TQueryParam> params = {}) override;
  bool ExecSQL(std::string_view sql, std::span<const TQueryParam> params = {}) override;
  int RecordCount() const override;

 private:
  struct Impl;
  void initQuery();
  void connect();
  std::unique_ptr<Impl> d;
};

}  // namespace vdn
