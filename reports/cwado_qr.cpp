/*
 * Runs SQL against an SQLite outputs file through one connection, opened on the first statement
 * and kept in Impl until a failure of the file as a whole drops it. RunSQL and ExecSQL both go
 * through run, which closes the previous result, prepares and binds the statement and steps it to
 * the end. Only RunSQL copies each row into the base class's result, between beginResult and
 * endResult. Failures are thrown inside run as SqlFailure carrying SQLite's primary code. Codes
 * that concern the whole file go to failDatabase; all other failures go to fail.
 */
#include "reports/cwado_qr.h"

#include <sqlite3.h>

#include <stdexcept>

namespace vdn {

namespace {

// These deleters let unique_ptr close the connection and finalize the statement on every way out
// of run, thrown failures included.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

struct SqlFailure : std::runtime_error {
  explicit SqlFailure(const std::string& what, int rc = SQLITE_ERROR)
      : std::runtime_error(what), code(rc & 0xff) {}
  int code;
};

// Waits this long for the writer's lock before a statement fails. The outputs writer holds its
// lock for the whole run, so waiting longer only keeps the window from answering.
constexpr int kBusyTimeoutMs = 250;

// Busy or locked means another connection holds the file's lock, which is reported as the database
// being in use.
bool isBusyCode(int rc) { return rc == SQLITE_BUSY || rc == SQLITE_LOCKED; }
// Failures of the file as a whole, not of one statement.
bool isDatabaseCode(int rc) {
  return isBusyCode(rc) || rc == SQLITE_CANTOPEN || rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ||
         rc == SQLITE_IOERR || rc == SQLITE_PERM || rc == SQLITE_AUTH;
}

}  // namespace

// The connection is null until the first statement and again after a failure of the file as a
// whole.
struct TcwADOQuery::Impl {
  std::unique_ptr<sqlite3, DbCloser> db;
};

TcwADOQuery::TcwADOQuery(std::string dbName)
    : TcwQuery(std::move(dbName)), d(std::make_unique<Impl>()) {
  initQuery();
}

TcwADOQuery::TcwADOQuery(std::string dbName, std::string hostName, std::string user,
                         std::string password, TAccessMode mode)
    : TcwQuery(std::move(dbName), std::move(hostName), std::move(user), std::move(password), mode),
      d(std::make_unique<Impl>()) {
  initQuery();
}

TcwADOQuery::~TcwADOQuery() = default;

// The connection is made on the first statement, so a missing database fails there.
void TcwADOQuery::initQuery() {}

bool TcwADOQuery::run(std::string_view sql, std::span<const TQueryParam> params, bool rows) {
  // Any earlier error and result are cleared first, so a failing statement leaves nothing from the
  // previous one.
  clearError();
  CloseQuery();
  try {
    if (!d->db) {
      // Read mode opens the file read-only; every other mode opens it read-write. Neither passes
      // SQLITE_OPEN_CREATE, so a missing file fails here.
      const int flags =
          FAccessMode == TAccessMode::amRead ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
      sqlite3* raw = nullptr;
      const int rc = sqlite3_open_v2(FDBName.c_str(), &raw, flags, nullptr);
      // The handle is owned before rc is checked because SQLite can hand back a handle even when
      // opening fails, and that handle must still be closed.
      std::unique_ptr<sqlite3, DbCloser> db(raw);
      if (rc != SQLITE_OK)
        throw SqlFailure(raw ? sqlite3_errmsg(raw) : "out of memory", raw ? rc : SQLITE_NOMEM);
      sqlite3_busy_timeout(raw, kBusyTimeoutMs);
      if (FAccessMode == TAccessMode::amExclusive)
        sqlite3_exec(raw, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
      // The connection is stored only after opening succeeded, so a failed open leaves d->db null
      // and the next statement tries again.
      d->db = std::move(db);
    }
    sqlite3* db = d->db.get();
    sqlite3_stmt* raw = nullptr;
    // Only the first statement in sql is compiled; any text after it is ignored.
    if (const int rc =
            sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
        rc != SQLITE_OK)
      throw SqlFailure(sqlite3_errmsg(db), rc);
    std::unique_ptr<sqlite3_stmt, StmtFinalizer> st(raw);
    // Text that holds only whitespace or comments prepares with SQLITE_OK but gives a null
    // statement.
    if (!raw) throw SqlFailure("empty statement");
    // Counts must match exactly: "WHERE a = ? AND b = ?" with one value fails before anything
    // runs.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(raw))
      throw SqlFailure("the statement takes " + std::to_string(sqlite3_bind_parameter_count(raw)) +
                       " values, not " + std::to_string(params.size()));
    int i = 0;
    for (const TQueryParam& p : params) {
      // SQLite numbers its parameters from 1, so i is raised before each bind.
      ++i;
      int rc = SQLITE_OK;
      if (const auto* n = std::get_if<std::int64_t>(&p)) {
        rc = sqlite3_bind_int64(raw, i, *n);
      } else if (const auto* t = std::get_if<TQueryDateTime>(&p)) {
        // The writer stores and compares dates in this text form.
        const std::string text = queryDateText(t->value);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since text is destroyed at the end of this
        // branch.
        rc =
            sqlite3_bind_text(raw, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      } else if (const auto* s = std::get_if<std::string>(&p)) {
        rc = sqlite3_bind_text(raw, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      }
      // A bind failure carries no code, so it counts as a statement error and keeps the
      // connection.
      if (rc != SQLITE_OK) throw SqlFailure(sqlite3_errmsg(db));
    }
    const int nCols = sqlite3_column_count(raw);
    std::vector<std::string> names;
    for (int c = 0; c < nCols; ++c) {
      const char* n = sqlite3_column_name(raw, c);
      names.emplace_back(n ? n : "");
    }
    Result* res = rows ? &beginResult(names) : nullptr;
    for (;;) {
      const int rc = sqlite3_step(raw);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) throw SqlFailure(sqlite3_errmsg(db), rc);
      // ExecSQL still steps to SQLITE_DONE so that the statement takes full effect; its rows are
      // simply dropped.
      if (!res) continue;
      std::vector<Cell>& row = res->rows.emplace_back(static_cast<std::size_t>(nCols));
      for (int c = 0; c < nCols; ++c) {
        Cell& cell = row[static_cast<std::size_t>(c)];
        switch (sqlite3_column_type(raw, c)) {
          case SQLITE_INTEGER:
            cell.kind = Cell::Integer;
            cell.i = sqlite3_column_int64(raw, c);
            break;
          case SQLITE_FLOAT:
            cell.kind = Cell::Real;
            cell.d = sqlite3_column_double(raw, c);
            break;
          case SQLITE_NULL:
            cell.kind = Cell::Null;
            break;
          // Text and blob values are both kept as raw bytes of kind Text; a zero-length value
          // leaves the text empty.
          default: {
            cell.kind = Cell::Text;
            const void* b = sqlite3_column_blob(raw, c);
            const int n = sqlite3_column_bytes(raw, c);
            if (b && n > 0)
              cell.text.assign(static_cast<const char*>(b), static_cast<std::size_t>(n));
            break;
          }
        }
      }
    }
    // endResult puts the cursor on the first row.
    if (res) endResult();
    return true;
  } catch (const SqlFailure& e) {
    if (isDatabaseCode(e.code)) {
      // The connection is no good to anyone now; the next statement opens the file again.
      d->db.reset();
      // Only busy or locked is flagged as in use; every other file failure carries SQLite's
      // message.
      const bool busy = isBusyCode(e.code);
      failDatabase(
          busy ? "The outputs database \"" + FDBName + "\" is in use by a running simulation"
               : "Cannot read the outputs database \"" + FDBName + "\": " + e.what(),
          sql, busy);
      return false;
    }
    const std::string msg = e.what();
    // For a query the message box shows the SQL, a carriage return, then the message; for a
    // statement it shows the message alone.
    fail(msg, sql, rows ? std::string(sql) + "\r" + msg : msg);
    return false;
  } catch (const std::exception& e) {
    const std::string msg = e.what();
    fail(msg, sql, rows ? std::string(sql) + "\r" + msg : msg);
    return false;
  }
}

bool TcwADOQuery::RunSQL(std::string_view sql, std::span<const TQueryParam> params) {
  return run(sql, params, true);
}

bool TcwADOQuery::ExecSQL(std::string_view sql, std::span<const TQueryParam> params) {
  return run(sql, params, false);
}

}  // namespace vdn
