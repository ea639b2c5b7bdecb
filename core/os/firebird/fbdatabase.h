// A small layer over the Firebird client (the ISC C API): attachments, transactions, prepared
// statements with bound parameters, rows and blobs. A bare database path is opened by the
// embedded engine in this process; "host:path" or "host/port:path" goes to a server.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

// A failure of the client or the server. The message is the server's text (every line of the
// status vector), after a short context; it never holds a password.
class FbError : public std::runtime_error {
 public:
  FbError(const std::string& message, std::vector<long> codes, int sqlCode)
      : std::runtime_error(message), codes_(std::move(codes)), sqlCode_(sqlCode) {}
  // The first error code of the status vector (isc_... numbers), 0 when none.
  long gdsCode() const { return codes_.empty() ? 0 : codes_.front(); }
  // Every error code of the status vector, in order.
  const std::vector<long>& codes() const { return codes_; }
  int sqlCode() const { return sqlCode_; }
  // True when the connection to the server broke (network error, server gone).
  bool connectionLost() const;
  // True when the file exists but is not a Firebird database.
  bool notADatabase() const;
  // True when another engine (another program, or a server) has the database file open.
  bool inUseElsewhere() const;

 private:
  std::vector<long> codes_;
  int sqlCode_;
};

// The client library is loaded when a database is first used; a library that cannot be had
// makes that use fail with an FbError naming it. What loading the client's entry points from
// the first of `names` that loads gave: empty when they all loaded.
std::string fbClientLoadError(std::initializer_list<const char*> names);

struct FbConnectParams {
  std::string database;  // a path, or "host:path" / "host/port:path"
  std::string user;      // empty: the client's default (ISC_USER, or the process's user)
  std::string password;
  std::string charset;  // connection character set (lc_ctype); empty leaves it unset
};

// A date and time as Firebird stores it: days since 17 November 1858 and 1/10000 seconds.
struct FbTimestamp {
  std::int32_t date = 0;
  std::uint32_t time = 0;
  bool operator==(const FbTimestamp&) const = default;

  static FbTimestamp fromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0, int tenThousandths = 0);
  void toCivil(int& year, int& month, int& day, int& hour, int& minute, int& second,
               int& tenThousandths) const;
};

class FbTransaction;
class FbStatement;

class FbAttachment {
 public:
  // Attaches to an existing database. Raises FbError.
  static std::unique_ptr<FbAttachment> attach(const FbConnectParams& params, int dialect = 3);
  // Creates a database; dialect is both the database's and the statements' dialect, pageSize
  // 0 keeps the engine's default. Raises FbError (also when the file already exists).
  static std::unique_ptr<FbAttachment> create(const FbConnectParams& params, int dialect = 3,
                                              int pageSize = 0);
  // Detaches; errors are swallowed here (call detach() to see them).
  ~FbAttachment();
  FbAttachment(const FbAttachment&) = delete;
  FbAttachment& operator=(const FbAttachment&) = delete;

  void detach();
  bool attached() const { return handle_ != 0; }
  const std::string& database() const { return database_; }
  // The dialect used to prepare statements.
  int dialect() const { return dialect_; }
  // What the database says of itself.
  int pageSize();
  int databaseDialect();

  // One statement without parameters or results in its own transaction (DDL and the like).
  void executeImmediate(std::string_view sql, FbTransaction& tr);

  // The raw client handle, for the other classes of this layer.
  std::uint32_t* handle() { return &handle_; }

 private:
  FbAttachment(std::string database, int dialect)
      : database_(std::move(database)), dialect_(dialect) {}
  int infoItem(unsigned char item);

  std::uint32_t handle_ = 0;
  std::string database_;
  int dialect_;
};

struct FbTransactionOptions {
  enum class Isolation { Concurrency, ReadCommitted, Consistency };
  Isolation isolation = Isolation::Concurrency;
  bool readOnly = false;
  bool wait = true;
  bool recordVersion = true;  // read committed: see the last committed version

  static FbTransactionOptions writeNoWait();
  static FbTransactionOptions readCommittedNoWait();
};

class FbTransaction {
 public:
  explicit FbTransaction(FbAttachment& db, FbTransactionOptions options = {});
  // Rolls back when still active; errors are swallowed.
  ~FbTransaction();
  FbTransaction(const FbTransaction&) = delete;
  FbTransaction& operator=(const FbTransaction&) = delete;

  void start();
  void commit();
  void rollback();
  // Commits and keeps the transaction's context (its cursors and handle stay usable).
  void commitRetaining();
  bool active() const { return handle_ != 0; }
  FbAttachment& attachment() { return db_; }
  std::uint32_t* handle() { return &handle_; }

 private:
  FbAttachment& db_;
  FbTransactionOptions options_;
  std::uint32_t handle_ = 0;
};

// A prepared statement. Parameters are "?" markers, numbered from 0. It must not outlive its
// attachment; the transaction is the one given at each execute.
class FbStatement {
 public:
  FbStatement(FbAttachment& db, FbTransaction& tr, std::string_view sql);
  ~FbStatement();
  FbStatement(const FbStatement&) = delete;
  FbStatement& operator=(const FbStatement&) = delete;

  int paramCount() const;
  void setNull(int i);
  void setInt(int i, std::int64_t v);
  void setDouble(int i, double v);
  void setString(int i, std::string_view v);
  void setTimestamp(int i, FbTimestamp v);
  // The bytes become a new blob in the transaction of the next execute.
  void setBlob(int i, std::span<const unsigned char> bytes);
  void clearParams();

  // Runs the statement in its transaction (a query opens its cursor). Raises FbError.
  void execute();
  void execute(FbTransaction& tr);
  // The next row of a query; false at the end.
  bool fetch();
  // Closes an open cursor (a no-op when none is open).
  void closeCursor();
  bool isQuery() const;
  // Rows changed by the last insert, update or delete.
  std::int64_t affectedRows();

  int columnCount() const;
  // The column's alias as the server reports it (upper case unless quoted).
  std::string columnName(int i) const;
  // Compared case-insensitively; -1 when there is no such column.
  int columnIndex(std::string_view name) const;
  bool isNull(int i) const;
  // Numbers and texts are converted; a NULL reads as 0 or "".
  std::int64_t getInt(int i) const;
  double getDouble(int i) const;
  std::string getString(int i) const;
  FbTimestamp getTimestamp(int i) const;
  std::vector<unsigned char> getBlob(int i);

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace vdn
