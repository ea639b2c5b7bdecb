#include "accessdb.h"

#include "core/osinterface.h"
#include "core/stdstrng.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace vdn {

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteDb = std::unique_ptr<sqlite3, DbCloser>;
using SqliteStmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

const char* const kInsertValues =
    "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)";

// Value rows go in this many to a statement (see rowsMayWait): the database's work for each
// statement (its cursor, the search for the last row ID, the statement's end) is then done once
// for all of them, about half of what a row costs it. A row waits only until its batch is full
// or until the transaction ends or another statement runs, which insert the rows waiting first.
constexpr int kBatchRows = kAccessRowsPerInsert;

std::string batchInsert() {
  std::string sql = kInsertValues;
  for (int i = 1; i < kBatchRows; ++i) sql += ", (?, ?, ?)";
  return sql;
}

std::string dbMessage(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Opens a connection or returns null with the reason in why.
SqliteDb openDb(const std::string& name, int flags, std::string& why) {
  sqlite3* raw = nullptr;
  // One thread uses each connection: SQLite's own mutex would only cost time.
  const int rc = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteDb db(raw);
  if (rc != SQLITE_OK) {
    why = dbMessage(raw);
    return nullptr;
  }
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

bool execPlain(sqlite3* db, const char* sql, std::string& why) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK) return true;
  why = err ? err : dbMessage(db);
  sqlite3_free(err);
  return false;
}

int bindParams(sqlite3_stmt* st, std::span<const DbParam> params) {
  if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(st)) return SQLITE_RANGE;
  int i = 0;
  for (const DbParam& p : params) {
    ++i;
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(p)) {
      rc = sqlite3_bind_null(st, i);
    } else if (const auto* n = std::get_if<std::int64_t>(&p)) {
      rc = sqlite3_bind_int64(st, i, *n);
    } else if (const auto* x = std::get_if<double>(&p)) {
      rc = sqlite3_bind_double(st, i, *x);
    } else if (const auto* s = std::get_if<std::string>(&p)) {
      rc = sqlite3_bind_text(st, i, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (const auto* dt = std::get_if<DbDate>(&p)) {
      const std::string text = dateAsString(dt->value);
      rc = sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The process's file-creation mask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t currentUmask() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    char* end = nullptr;
    const unsigned long m = std::strtoul(line.c_str() + 6, &end, 8);
    if (end != line.c_str() + 6) return static_cast<mode_t>(m & 0777);
  }
  return 022;
}

constexpr const char* kInUse = "in use by another program";

// Pages of a new database. A run appends its rows in order, and every page passes through the
// write-ahead log: written there as a frame header and a page, read back and written again when
// the log is folded in, each a call into the kernel. Larger pages make a quarter as many calls
// for the same rows; the file stays an ordinary database that any reader opens.
constexpr const char* kNewDatabasePages = "PRAGMA page_size = 16384";

// The writer's page cache. Rows are appended, so a transaction touches only the pages on the
// right edge of the tables; a larger cache only spreads the run over more fresh memory (the
// default 2 MB is filled and given back every run, at a page fault each 4 KB).
constexpr const char* kWriterCache = "PRAGMA cache_size = -512";

bool isBusy(sqlite3* db) {
  const int rc = sqlite3_errcode(db) & 0xff;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Takes the file's write lock at once and keeps it while the connection is open, so that no
// other program can write to the database, or replace it, while this one holds it.
bool lockExclusively(sqlite3* db, std::string& why, bool& inUse) {
  inUse = false;
  sqlite3_busy_timeout(db, 0);
  if (!execPlain(db, "PRAGMA locking_mode = EXCLUSIVE", why)) return false;
  if (execPlain(db, "BEGIN EXCLUSIVE", why) && execPlain(db, "COMMIT", why)) return true;
  if (isBusy(db)) {
    inUse = true;
    why = kInUse;
  }
  return false;
}

}  // namespace

const char* accessNewDatabasePages() { return kNewDatabasePages; }
const char* accessWriterCache() { return kWriterCache; }

OutputsFileState classifyOutputsFile(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0)
    return errno == ENOENT ? OutputsFileState::Missing : OutputsFileState::Other;
  if (!S_ISREG(st.st_mode)) return OutputsFileState::Other;
  char head[16] = {};
  {
    std::ifstream in(fileName, std::ios::binary);
    if (!in.read(head, sizeof head)) return OutputsFileState::Other;
  }
  if (std::memcmp(head, kSqliteHeader, sizeof head) != 0) return OutputsFileState::Other;
  std::string why;
  SqliteDb db = openDb(fileName, SQLITE_OPEN_READONLY, why);
  if (!db) return OutputsFileState::Other;
  sqlite3_stmt* raw = nullptr;
  const char* q =
      "SELECT count(DISTINCT lower(name)) FROM sqlite_master WHERE type = 'table' AND "
      "lower(name) IN ('simulation', 'simrun', 'attribute', 'attrvalues')";
  auto busy = [](int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; };
  const int prc = sqlite3_prepare_v2(db.get(), q, -1, &raw, nullptr);
  if (prc != SQLITE_OK) return busy(prc) ? OutputsFileState::InUse : OutputsFileState::Other;
  SqliteStmt stmt(raw);
  const int src = sqlite3_step(stmt.get());
  if (busy(src)) return OutputsFileState::InUse;
  if (src != SQLITE_ROW) return OutputsFileState::Other;
  return sqlite3_column_int(stmt.get(), 0) == 4 ? OutputsFileState::OutputsDatabase
                                                : OutputsFileState::Other;
}

struct TADODataModule::Impl {
  Impl(const std::string& dbName, CommitPolicy policy) : name(dbName), counter(policy) {}
  const std::string& name;
  CommitCounter counter;
  SqliteDb db;
  std::unordered_map<std::string, SqliteStmt> stmts;
  sqlite3_stmt* query = nullptr;  // the statement of the current query row
  bool queryHasRow = false;
  ValueRecord record;  // reused for every row
  TDateTexts dates;
  // The value rows not yet inserted, in their order; each slot's text and block are rewritten
  // in place for the row it holds next.
  struct Row {
    std::int64_t runId = 0;
    char when[kDateTextSize] = {};
    int whenSize = 0;
    std::vector<unsigned char> blob;
  };
  std::array<Row, kBatchRows> rows;
  int waiting = 0;
  sqlite3_stmt* insertValues = nullptr;  // one row; owned by stmts
  sqlite3_stmt* insertBatch = nullptr;   // kBatchRows rows; owned by stmts
  // What an insert's parameters are bound to. Bindings stay through a reset, and a slot's text
  // and block keep their places: a row binds again only what differs from the one before.
  struct Bound {
    bool valid = false;
    std::int64_t runId = 0;
    const void* when = nullptr;
    int whenSize = 0;
    const void* blob = nullptr;
    int blobSize = 0;
  } bound;
  std::array<Bound, kBatchRows> batchBound;

  sqlite3_stmt* prepare(std::string_view sql, std::string& why) {
    std::string key(sql);
    auto it = stmts.find(key);
    if (it != stmts.end()) {
      sqlite3_reset(it->second.get());
      sqlite3_clear_bindings(it->second.get());
      if (it->second.get() == insertValues) bound = {};
      if (it->second.get() == insertBatch) batchBound = {};
      return it->second.get();
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), key.c_str(), static_cast<int>(key.size()), &raw, nullptr) !=
        SQLITE_OK) {
      why = dbMessage(db.get());
      sqlite3_finalize(raw);
      return nullptr;
    }
    return stmts.emplace(std::move(key), SqliteStmt(raw)).first->second.get();
  }

  // A failure of the file itself (full disk, I/O error) names the database; a refused
  // statement speaks for itself.
  std::string described(std::string why) const {
    switch (db ? sqlite3_errcode(db.get()) & 0xff : SQLITE_OK) {
      case SQLITE_FULL:
      case SQLITE_IOERR:
      case SQLITE_CANTOPEN:
      case SQLITE_READONLY:
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        return name + ": " + why;
      default:
        return why;
    }
  }

  bool inTransaction() const { return db && !sqlite3_get_autocommit(db.get()); }

  bool begin(std::string& why) { return inTransaction() || execPlain(db.get(), "BEGIN", why); }

  // Binds the parameters from `first` on to the row, as far as they differ from what is bound.
  static bool bindRow(sqlite3_stmt* st, int first, const Row& row, Bound& b) {
    const void* const blob = row.blob.data();
    const int blobLen = static_cast<int>(row.blob.size());
    // A slot's row of a run, of as many values as before: all bound already.
    if (b.valid && b.blob == blob && b.blobSize == blobLen && b.when == row.when &&
        b.whenSize == row.whenSize && b.runId == row.runId) [[likely]]
      return true;
    if ((!(b.valid && b.runId == row.runId) &&
         sqlite3_bind_int64(st, first, row.runId) != SQLITE_OK) ||
        (!(b.valid && b.when == row.when && b.whenSize == row.whenSize) &&
         sqlite3_bind_text(st, first + 1, row.when, row.whenSize, SQLITE_STATIC) != SQLITE_OK) ||
        (!(b.valid && b.blob == blob && b.blobSize == blobLen) &&
         sqlite3_bind_blob(st, first + 2, blob, blobLen, SQLITE_STATIC) != SQLITE_OK)) {
      b.valid = false;
      return false;
    }
    b = {true, row.runId, row.when, row.whenSize, blob, blobLen};
    return true;
  }

  bool insertRow(const Row& row, std::string& why) {
    sqlite3_stmt* st = insertValues;
    // The text and the blob outlive the step, so SQLite need not copy them.
    const bool ok = bindRow(st, 1, row, bound) && sqlite3_step(st) == SQLITE_DONE;
    if (!ok) why = dbMessage(db.get());
    sqlite3_reset(st);
    return ok;
  }

  // Inserts the rows waiting. A failure keeps the rows before the failing one, as inserting
  // them one at a time does, and drops the others.
  bool insertWaiting(std::string& why) {
    const int n = waiting;
    waiting = 0;
    int done = 0;
    if (n == kBatchRows) {
      if (!insertBatch) insertBatch = prepare(batchInsert(), why);
      if (sqlite3_stmt* st = insertBatch) {
        bool ok = true;
        for (int i = 0; ok && i < n; ++i)
          ok = bindRow(st, 3 * i + 1, rows[static_cast<std::size_t>(i)],
                       batchBound[static_cast<std::size_t>(i)]);
        ok = ok && sqlite3_step(st) == SQLITE_DONE;
        if (!ok) why = dbMessage(db.get());
        sqlite3_reset(st);
        if (ok) done = n;
      }
      // A batch refused as a whole is tried row by row, to keep those before the failing
      // one; not when the failure has ended the transaction, which holds the rows before it.
      if (done == 0 && !inTransaction()) return false;
    }
    for (int i = done; i < n; ++i)
      if (!insertRow(rows[static_cast<std::size_t>(i)], why)) return false;
    return true;
  }

  bool commit(std::string& why) {
    if (waiting > 0 && !insertWaiting(why)) return false;
    counter.committed();
    if (!inTransaction()) return true;
    if (query) sqlite3_reset(query);
    return execPlain(db.get(), "COMMIT", why);
  }

  // A value row refers to its run in SimRun. Once the rows of a run have been committed, the
  // connection checks that reference once, for the run the rows belong to, instead of for every
  // row: the database is held exclusively, and every statement that writes anything else turns
  // the check back on first. Foreign keys can only be switched between transactions, so the
  // check goes off right after a commit the rows make anyway.
  int keysCheckedRun = 0;
  bool keysOff = false;

  bool keysBackOn(std::string& why) {
    if (!keysOff) return true;
    if (!commit(why)) return false;
    keysOff = false;
    return execPlain(db.get(), "PRAGMA foreign_keys = ON", why);
  }

  // Rows of a run wait for their batch only when the run is in SimRun and the database has no
  // trigger: then only the file itself (a full disk) can refuse a row, which is reported when
  // its batch goes in, keeping the same rows as a row at a time would. Found once for a run;
  // every statement that may write looks again.
  bool waitKnown = false;
  int waitRun = 0;
  bool waitAllowed = false;

  bool rowsMayWait(int runId) {
    if (waitKnown && waitRun == runId) [[likely]]
      return waitAllowed;
    waitKnown = true;
    waitRun = runId;
    waitAllowed = false;
    std::string why;
    sqlite3_stmt* st = prepare("SELECT 1 FROM SimRun WHERE run_id = ?", why);
    if (!st || sqlite3_bind_int64(st, 1, runId) != SQLITE_OK) return false;
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW) return false;
    sqlite3_stmt* triggers = prepare("SELECT 1 FROM sqlite_master WHERE type = 'trigger'", why);
    waitAllowed = triggers && sqlite3_step(triggers) == SQLITE_DONE;
    if (triggers) sqlite3_reset(triggers);
    return waitAllowed;
  }

  // After a commit of the rows of run runId: their reference is checked here, and while it
  // holds no more for each row. Anything amiss leaves the check of each row on.
  void keysOffForRun(int runId) {
    if (keysOff || inTransaction()) return;
    std::string why;
    sqlite3_stmt* st = prepare("SELECT 1 FROM SimRun WHERE run_id = ?", why);
    if (!st || sqlite3_bind_int64(st, 1, runId) != SQLITE_OK) return;
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_ROW || !execPlain(db.get(), "PRAGMA foreign_keys = OFF", why)) return;
    keysOff = true;
    keysCheckedRun = runId;
  }

  int column(std::string_view field) const {
    const int n = sqlite3_column_count(query);
    for (int i = 0; i < n; ++i) {
      const char* name = sqlite3_column_name(query, i);
      if (name && field.size() == std::strlen(name) &&
          strncasecmp(name, field.data(), field.size()) == 0)
        return i;
    }
    throw OutDbError("Field '" + std::string(field) + "' not found");
  }
};

TADODataModule::TADODataModule(std::string dbName, CommitPolicy policy)
    : TcwDataModule(std::move(dbName)), d(std::make_unique<Impl>(FDBName, policy)) {}

TADODataModule::~TADODataModule() { Close(); }

bool TADODataModule::databaseExists() const { return pathEntryExists(FDBName); }

namespace {
// Why a database name cannot be used at all (a name too long for the system, a path through
// a file); "" when the name can be tried.
std::string unusableName(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) == 0 || errno == ENOENT) return "";
  return std::strerror(errno);
}
}  // namespace

bool TADODataModule::CreateTables() {
  std::string why;
  Close();  // our own lock would hide what the file is
  if (const std::string bad = unusableName(FDBName); !bad.empty()) {
    setError(bad);
    return false;
  }
  struct stat old;
  const bool replacing = ::stat(FDBName.c_str(), &old) == 0;
  // The old database stays locked by us until the new one has replaced it: a program still
  // writing to it keeps it, and nothing of it is lost.
  SqliteDb held;
  switch (classifyOutputsFile(FDBName)) {
    case OutputsFileState::Other:
      setNotOutputsDatabase();
      setError("not an outputs database");
      return false;
    case OutputsFileState::InUse:
      setInUse();
      setError(kInUse);
      return false;
    case OutputsFileState::OutputsDatabase: {
      if (::access(FDBName.c_str(), W_OK) != 0) {
        setError(std::string("cannot replace the file: ") + std::strerror(errno));
        return false;
      }
      bool inUse = false;
      held = openDb(FDBName, SQLITE_OPEN_READWRITE, why);
      if (!held || !lockExclusively(held.get(), why, inUse)) {
        if (inUse) setInUse();
        setError(why);
        return false;
      }
      break;
    }
    case OutputsFileState::Missing:
      break;
  }
  // The new database is built beside the old one and then renamed over it, so a failure on
  // the way leaves the old database as it was.
  std::string tmpl = FDBName + ".XXXXXX";
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    setError(std::string("cannot create a file in ") + folderOf(FDBName) + ": " +
             std::strerror(errno));
    return false;
  }
  // The database keeps the mode of the one it replaces, or gets that of a new file.
  ::fchmod(fd, replacing ? (old.st_mode & 07777) : (0666 & ~currentUmask()));
  ::close(fd);
  const std::string tmp = tmpl;
  bool ok = false;
  {
    SqliteDb db = openDb(tmp, SQLITE_OPEN_READWRITE, why);
    ok = db && execPlain(db.get(), kNewDatabasePages, why) && execPlain(db.get(), "BEGIN", why);
    for (std::string_view stmt : accessCreateStatements()) {
      if (!ok) break;
      ok = execPlain(db.get(), std::string(stmt).c_str(), why);
    }
    ok = ok && execPlain(db.get(), "COMMIT", why);
    if (db && sqlite3_close(db.release()) != SQLITE_OK && ok) {
      ok = false;
      why = "cannot close the new database";
    }
  }
  if (ok) {
    // A journal left by a crash of the old database must not be applied to the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) ::unlink((FDBName + suffix).c_str());
    if (::rename(tmp.c_str(), FDBName.c_str()) != 0) {
      why = std::strerror(errno);
      ok = false;
    }
  }
  held.reset();
  if (!ok) {
    ::unlink(tmp.c_str());
    ::unlink((tmp + "-journal").c_str());
    setError(why);
    return false;
  }
  return OpenDatabase();
}

bool TADODataModule::OpenDatabase() {
  if (d->db) return true;
  std::string why;
  if (const std::string bad = unusableName(FDBName); !bad.empty()) {
    setError(bad);
    return false;
  }
  switch (classifyOutputsFile(FDBName)) {
    case OutputsFileState::Missing:
      setError("file not found");
      return false;
    case OutputsFileState::Other:
      setNotOutputsDatabase();
      setError("not an outputs database");
      return false;
    case OutputsFileState::InUse:
      setInUse();
      setError(kInUse);
      return false;
    case OutputsFileState::OutputsDatabase:
      break;
  }
  // SQLite would open a read-only file for reading and fail only at the first write.
  if (::access(FDBName.c_str(), W_OK) != 0) {
    setError(std::string("cannot write to the file: ") + std::strerror(errno));
    return false;
  }
  SqliteDb db = openDb(FDBName, SQLITE_OPEN_READWRITE, why);
  // Held exclusively, as the Access connection was; foreign keys are enforced as Jet did.
  bool inUse = false;
  if (!db || !lockExclusively(db.get(), why, inUse) ||
      !execPlain(db.get(), "PRAGMA foreign_keys = ON", why)) {
    if (inUse) setInUse();
    setError(why);
    return false;
  }
  // Each commit is appended to the write-ahead log, so a crash or a full disk keeps every
  // committed row; the lock above means no shared-memory index is needed. A commit in the log
  // survives the program at once, so syncing waits for the checkpoints. Where the log cannot be
  // had the rollback journal stays, as safe and only slower.
  std::string ignored;
  if (execPlain(db.get(), "PRAGMA journal_mode = WAL", ignored))
    execPlain(db.get(), "PRAGMA synchronous = NORMAL", ignored);
  execPlain(db.get(), kWriterCache, ignored);
  d->db = std::move(db);
  return true;
}

bool TADODataModule::RunSQL(std::string_view sql, std::span<const DbParam> params) {
  CloseQuery();
  std::string why;
  if (!d->db) {
    setError("database not open");
    return false;
  }
  // Every other statement sees the value rows written before it.
  if (d->waiting > 0 && !d->insertWaiting(why)) {
    setError(d->described(why));
    return false;
  }
  sqlite3_stmt* st = d->prepare(sql, why);
  if (!st) {
    setError(why);
    return false;
  }
  // A query that only reads leaves the value rows' transaction open; one that writes is
  // checked by the database itself.
  if (!sqlite3_stmt_readonly(st)) {
    d->waitKnown = false;
    if (!d->keysBackOn(why)) {
      setError(d->described(why));
      return false;
    }
  }
  if (bindParams(st, params) != SQLITE_OK) {
    setError(dbMessage(d->db.get()));
    return false;
  }
  const int rc = sqlite3_step(st);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    setError(dbMessage(d->db.get()));
    sqlite3_reset(st);
    return false;
  }
  d->query = st;
  d->queryHasRow = rc == SQLITE_ROW;
  return true;
}

void TADODataModule::CloseQuery() {
  if (d->query) sqlite3_reset(d->query);
  d->query = nullptr;
  d->queryHasRow = false;
}

std::string TADODataModule::QueryFieldByNameAsString(std::string_view field) {
  if (!d->query) return {};
  const int i = d->column(field);
  if (!d->queryHasRow) return {};
  const unsigned char* t = sqlite3_column_text(d->query, i);
  return t ? std::string(reinterpret_cast<const char*>(t),
                         static_cast<std::size_t>(sqlite3_column_bytes(d->query, i)))
           : std::string();
}

std::int64_t TADODataModule::QueryFieldByNameAsInteger(std::string_view field) {
  if (!d->query) return 0;
  const int i = d->column(field);
  return d->queryHasRow ? sqlite3_column_int64(d->query, i) : 0;
}

double TADODataModule::QueryFieldByNameAsFloat(std::string_view field) {
  if (!d->query) return 0;
  const int i = d->column(field);
  return d->queryHasRow ? sqlite3_column_double(d->query, i) : 0;
}

bool TADODataModule::ExecSQL(std::string_view sql, std::span<const DbParam> params) {
  CloseQuery();
  std::string why;
  if (!d->db) {
    setError("database not open");
    return false;
  }
  if (d->waiting > 0 && !d->insertWaiting(why)) {
    setError(d->described(why));
    std::string ignored;
    d->commit(ignored);
    return false;
  }
  d->waitKnown = false;
  sqlite3_stmt* st = d->keysBackOn(why) ? d->prepare(sql, why) : nullptr;
  bool ok = st && d->begin(why);
  if (ok && bindParams(st, params) != SQLITE_OK) {
    why = dbMessage(d->db.get());
    ok = false;
  }
  if (ok) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      why = dbMessage(d->db.get());
      ok = false;
    }
    sqlite3_reset(st);
  }
  if (!ok) {
    setError(d->described(why));
    // What was written before the failure is kept.
    std::string ignored;
    d->commit(ignored);
  }
  return ok;
}

template <class Fill>
bool TADODataModule::addRow(int runId, double eventTime, const Fill& fill) {
  Impl& m = *d;
  // The usual row of a run: the run's rows wait for their batch in the open transaction, with
  // no query open and nothing to prepare or to check first, as the steps below would find.
  if (m.insertValues && !m.query && m.waitKnown && m.waitRun == runId && m.waitAllowed &&
      (!m.keysOff || m.keysCheckedRun == runId) && m.inTransaction()) [[likely]] {
    Impl::Row& slot = m.rows[static_cast<std::size_t>(m.waiting)];
    try {
      fill(slot.blob);
      slot.runId = runId;
      slot.whenSize = static_cast<int>(m.dates.write(eventTime, slot.when));
    } catch (const std::exception& e) {
      setError(e.what());
      return false;
    }
    // As below: a full batch goes in, then the row counts towards the commit.
    const bool full = ++m.waiting == kBatchRows;
    if (!full && !m.counter.rowWritten()) [[likely]]
      return true;
    return rowsDue(runId, full);
  }
  return addRowAnew(runId, eventTime, fill);
}

bool TADODataModule::rowsDue(int runId, bool full) {
  Impl& m = *d;
  std::string why;
  bool ok = !full || m.insertWaiting(why);
  if (ok && (!full || m.counter.rowWritten())) {
    ok = m.commit(why);
    if (ok) m.keysOffForRun(runId);
  }
  if (!ok) {
    setError(m.described(why));
    std::string ignored;
    m.commit(ignored);
  }
  return ok;
}

template <class Fill>
bool TADODataModule::addRowAnew(int runId, double eventTime, const Fill& fill) {
  std::string why;
  try {
    Impl::Row& row = d->rows[static_cast<std::size_t>(d->waiting)];
    fill(row.blob);
    if (!d->db) {
      setError("database not open");
      return false;
    }
    CloseQuery();
    if (!d->insertValues) {
      d->bound = {};
      d->insertValues = d->prepare(kInsertValues, why);
    }
    // Rows of another run than the one checked are checked each again.
    bool ok = d->insertValues &&
              (!d->keysOff || d->keysCheckedRun == runId || d->keysBackOn(why)) && d->begin(why);
    if (ok) {
      // A commit on the way has inserted the rows waiting: the row takes the first free slot.
      Impl::Row& slot = d->rows[static_cast<std::size_t>(d->waiting)];
      if (&slot != &row) std::swap(slot.blob, row.blob);
      slot.runId = runId;
      slot.whenSize = static_cast<int>(d->dates.write(eventTime, slot.when));
      if (!d->rowsMayWait(runId))
        ok = d->insertRow(slot, why);
      else if (++d->waiting == kBatchRows)
        ok = d->insertWaiting(why);
    }
    if (ok && d->counter.rowWritten()) {
      ok = d->commit(why);
      if (ok) d->keysOffForRun(runId);
    }
    if (!ok) {
      setError(d->described(why));
      std::string ignored;
      d->commit(ignored);
    }
    return ok;
  } catch (const std::exception& e) {
    setError(e.what());
    return false;
  }
}

bool TADODataModule::AddAttributeValue(const std::vector<int>& attrIds, int runId,
                                       OutputColumns& columns, double eventTime) {
  return addRow(runId, eventTime, [&](std::vector<unsigned char>& block) {
    takeValueBlock(attrIds, columns, -1.0f, d->record, block);
  });
}

bool TADODataModule::AddValueBlock(int runId, const TValueBlockSource& row, double eventTime) {
  return addRow(runId, eventTime,
                [&row](std::vector<unsigned char>& block) { row.writeBlock(block); });
}

bool TADODataModule::Flush() {
  if (!d->db) return true;
  std::string why;
  if (d->commit(why)) return true;
  setError(d->described(why));
  return false;
}

bool TADODataModule::Close() {
  if (!d->db) return true;
  CloseQuery();
  const bool ok = Flush();
  d->insertValues = nullptr;
  d->insertBatch = nullptr;
  d->bound = {};
  d->batchBound = {};
  d->keysOff = false;
  d->waitKnown = false;
  d->waiting = 0;
  d->stmts.clear();
  // Back to a single file for the readers. When the log cannot be folded in (a full disk) it
  // stays beside the database, which the next opening reads: the run must say so, as the rows
  // are lost to whoever takes the database without it.
  std::string why;
  bool single = true;
  if (ok) {
    sqlite3_stmt* st = nullptr;
    single = false;
    if (sqlite3_prepare_v2(d->db.get(), "PRAGMA journal_mode = DELETE", -1, &st, nullptr) ==
        SQLITE_OK) {
      const int rc = sqlite3_step(st);
      const unsigned char* mode = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
      single = mode && sameTextIgnoringCase(reinterpret_cast<const char*>(mode), "delete");
      if (!single) why = dbMessage(d->db.get());
    } else {
      why = dbMessage(d->db.get());
    }
    sqlite3_finalize(st);
  }
  if (sqlite3_close(d->db.get()) == SQLITE_OK)
    (void)d->db.release();
  else
    d->db.reset();  // close_v2 finishes it once nothing is pending
  const std::string wal = FDBName + "-wal";
  struct stat walStat {};
  if (::lstat(wal.c_str(), &walStat) == 0 && walStat.st_size > 0) single = false;
  if (ok && !single) {
    setError("the database " + FDBName + " could not be returned to a single file" +
             (why.empty() || why == "not an error" ? std::string() : " (" + why + ")") +
             "; its last rows are in the file " + wal + " beside it, which must be kept with it");
    return false;
  }
  return ok;
}

}  // namespace vdn
