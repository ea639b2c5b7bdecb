/*
 * Stores the outputs database in Firebird and registers it as the "Interbase" kind. OpenDatabase
 * attaches, checks for the four tables, and starts two transactions: a write transaction and a
 * read-committed read transaction. ExecSQL and AddAttributeValue run cached statements in the
 * write transaction and commit retaining, ExecSQL after each statement and AddAttributeValue when
 * the commit policy says so. RunSQL runs a query in the read transaction, and the field readers
 * read its first row until CloseQuery. CreateTables builds a new database in a temporary folder
 * and renames it over the old file. Close commits, then detaches.
 */
#include "ibdb.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "fbdatabase.h"

namespace vdn {

namespace {

namespace fs = std::filesystem;

// Prepared on the first value row and kept in Impl::insertValues for every later row.
const char* const kInsertValues =
    "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)";

// checkTables expects a count of exactly 4. The names are upper-case, as Firebird stores unquoted
// identifiers, and are trimmed because the stored names are padded.
const char* const kCountTables =
    "SELECT count(*) FROM rdb$relations WHERE COALESCE(rdb$system_flag, 0) = 0 AND "
    "trim(rdb$relation_name) IN ('SIMULATION', 'SIMRUN', 'ATTRIBUTE', 'ATTRVALUES')";

constexpr double kMsPerDay = 86400000.0;
constexpr std::int32_t kMjdOfDateZero = 15018;  // 30 December 1899

// A date-time value (days since 30 December 1899) as Firebird's date and time of day.
FbTimestamp toTimestamp(double dateTime) {
  // The ±3e6-day bound keeps llround in range and the day number within int32.
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
    throw OutDbError("Invalid date-time value");
  // Example: 1.5 gives ms 129600000, days 1, msOfDay 43200000, so date 15019 and time 432000000.
  // For -0.25, ms is -21600000; division truncates to day 0, so msOfDay is raised to 64800000 and
  // the day drops to -1, giving date 15017.
  const long long ms = std::llround(dateTime * kMsPerDay);
  long long days = ms / 86400000LL;
  long long msOfDay = ms % 86400000LL;
  if (msOfDay < 0) {
    msOfDay += 86400000LL;
    --days;
  }
  FbTimestamp t;
  t.date = static_cast<std::int32_t>(days + kMjdOfDateZero);
  // The time of day counts tenths of a millisecond, hence the factor of 10.
  t.time = static_cast<std::uint32_t>(msOfDay * 10);
  return t;
}

void bind(FbStatement& st, std::span<const DbParam> params) {
  // A count mismatch throws before anything is bound. Parameters go in by zero-based position, and
  // each variant alternative has its own setter.
  if (static_cast<int>(params.size()) != st.paramCount())
    throw OutDbError("The statement takes " + std::to_string(st.paramCount()) + " values, not " +
                     std::to_string(params.size()));
  int i = 0;
  for (const DbParam& p : params) {
    if (std::holds_alternative<std::monostate>(p))
      st.setNull(i);
    else if (const auto* n = std::get_if<std::int64_t>(&p))
      st.setInt(i, *n);
    else if (const auto* x = std::get_if<double>(&p))
      st.setDouble(i, *x);
    else if (const auto* s = std::get_if<std::string>(&p))
      st.setString(i, *s);
    else if (const auto* dt = std::get_if<DbDate>(&p))
      st.setTimestamp(i, toTimestamp(dt->value));
    ++i;
  }
}

// Example: "out/a.fdb" gives "out", "/a.fdb" gives "/", and "a.fdb" gives ".".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes a folder made for a new database, whatever is left in it.
struct FolderGuard {
  std::string path;
  ~FolderGuard() {
    // An empty path leaves everything in place.
    if (path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Built during static initialisation, so makeDataModule finds "interbase" without any call from
// elsewhere.
struct Registrar {
  Registrar() { registerInterbaseKind(); }
};
const Registrar registrar;

}  // namespace

struct TIBDataModule::Impl {
  explicit Impl(CommitPolicy policy) : counter(policy) {}
  CommitCounter counter;
  // Declared in the order they are built; destroyed statements first, the attachment last.
  std::unique_ptr<FbAttachment> db;
  std::unique_ptr<FbTransaction> readTr;
  std::unique_ptr<FbTransaction> writeTr;
  // Statements are cached by SQL text, one map for each transaction they were prepared in.
  std::unordered_map<std::string, std::unique_ptr<FbStatement>> readStmts;
  std::unordered_map<std::string, std::unique_ptr<FbStatement>> writeStmts;
  // Points into readStmts; it is null when no query is open.
  FbStatement* query = nullptr;
  bool queryHasRow = false;
  FbStatement* insertValues = nullptr;  // owned by writeStmts
  std::vector<unsigned char> blob;
  ValueRecord record;  // reused for every row

  FbStatement& statement(std::unordered_map<std::string, std::unique_ptr<FbStatement>>& cache,
                         FbTransaction& tr, std::string_view sql) {
    // A cached statement is reused only after its cursor is closed and its parameters are cleared,
    // so no earlier row or value can leak into the new run.
    std::string key(sql);
    auto it = cache.find(key);
    if (it != cache.end()) {
      it->second->closeCursor();
      it->second->clearParams();
      return *it->second;
    }
    auto st = std::make_unique<FbStatement>(*db, tr, key);
    return *cache.emplace(std::move(key), std::move(st)).first->second;
  }

  void reset() {
    // Pointers into the caches are dropped first, then statements, then transactions, then the
    // attachment. Each must go before what it was built on.
    query = nullptr;
    queryHasRow = false;
    insertValues = nullptr;
    counter.committed();
    readStmts.clear();
    writeStmts.clear();
    writeTr.reset();
    readTr.reset();
    db.reset();
  }

  // Makes the value rows written so far durable; a failure is ignored here (the caller has
  // already failed and reports its own message).
  void keepWhatWasWritten() {
    counter.committed();
    try {
      // commitRetaining keeps the transaction open for the writes that follow.
      if (writeTr && writeTr->active()) writeTr->commitRetaining();
    } catch (const FbError&) {
    }
  }
};

TIBDataModule::TIBDataModule(std::string dbName)
    : TIBDataModule(std::move(dbName),
                    DbConnectInfo{kDefaultHost, kDefaultUser, kDefaultPassword}) {}

TIBDataModule::TIBDataModule(std::string dbName, const DbConnectInfo& connect, CommitPolicy policy)
    : TcwDataModule(std::move(dbName)),
      FHostname(connect.hostname),
      FUser(connect.user),
      FPassword(connect.password),
      d(std::make_unique<Impl>(policy)) {
  // A remote database is reached as "host:path"; an empty host or localhost uses the path alone.
  FConnectName = isLocalHost(FHostname) ? FDBName : FHostname + ":" + FDBName;
}

TIBDataModule::~TIBDataModule() { Close(); }

bool TIBDataModule::isLocalHost(const std::string& host) {
  return host.empty() || sameTextIgnoringCase(host, "localhost");
}

bool TIBDataModule::databaseExists() const { return !isRemote() && pathEntryExists(FDBName); }

bool TIBDataModule::checkTables() {
  // A private transaction, ended when this scope closes, so the check leaves no state behind.
  FbTransaction tr(*d->db, FbTransactionOptions::readCommittedNoWait());
  FbStatement q(*d->db, tr, kCountTables);
  q.execute();
  return q.fetch() && q.getInt(0) == 4;
}

bool TIBDataModule::OpenDatabase() {
  // Every operation calls this first, so an open module returns at once.
  if (d->db) return true;
  try {
    FbConnectParams p;
    p.database = FConnectName;
    p.user = FUser;
    p.password = FPassword;
    d->db = FbAttachment::attach(p, kDialect);
    // The attachment is dropped, so the module is still closed when it refuses the file.
    if (!checkTables()) {
      d->reset();
      setNotOutputsDatabase();
      setError("not an outputs database");
      return false;
    }
    d->writeTr = std::make_unique<FbTransaction>(*d->db, FbTransactionOptions::writeNoWait());
    d->readTr =
        std::make_unique<FbTransaction>(*d->db, FbTransactionOptions::readCommittedNoWait());
    d->writeTr->start();
    d->readTr->start();
    return true;
  } catch (const FbError& e) {
    d->reset();
    // The flags let a caller tell a foreign file or a locked database from other failures.
    if (e.notADatabase()) setNotOutputsDatabase();
    if (e.inUseElsewhere()) setInUse();
    setError(e.what());
    return false;
  } catch (const std::exception& e) {
    d->reset();
    setError(e.what());
    return false;
  }
}

// Creates the database with its four tables at name and leaves it closed.
bool TIBDataModule::createDatabase(const std::string& name) {
  try {
    FbConnectParams p;
    p.database = name;
    p.user = FUser;
    p.password = FPassword;
    // The attachment is detached after the single commit, leaving the new file closed.
    auto db = FbAttachment::create(p, kDialect, kPageSize);
    {
      FbTransaction tr(*db, FbTransactionOptions::writeNoWait());
      for (std::string_view stmt : interbaseCreateStatements()) db->executeImmediate(stmt, tr);
      tr.commit();
    }
    db->detach();
    return true;
  } catch (const std::exception& e) {
    setError(e.what());
    return false;
  }
}

bool TIBDataModule::CreateTables() {
  // The old database must be released before it can be renamed over.
  Close();
  if (isRemote()) {
    // Nothing can be tested or removed on another host; the server creates it.
    return createDatabase(FConnectName) && OpenDatabase();
  }
  struct stat old;
  // lstat does not follow a link, so any entry at the name, even a dangling link, counts as
  // replacing.
  const bool replacing = ::lstat(FDBName.c_str(), &old) == 0;
  if (replacing) {
    // Only an outputs database is replaced, and only while this module holds it: the open
    // fails when another program has it, and keeps it from opening it until it is replaced.
    if (!OpenDatabase()) return false;
    if (::access(FDBName.c_str(), W_OK) != 0) {
      setError(std::string("cannot replace the file: ") + std::strerror(errno));
      Close();
      return false;
    }
  }
  // The temporary folder is created beside the target so that rename stays on one filesystem and
  // replaces the file in one step.
  std::string tmpl = folderOf(FDBName) + "/.outdb-XXXXXX";
  if (!::mkdtemp(tmpl.data())) {
    setError("cannot create a file in " + folderOf(FDBName) + ": " + std::strerror(errno));
    Close();
    return false;
  }
  FolderGuard guard{tmpl};
  const std::string fresh = tmpl + "/new.fdb";
  if (!createDatabase(fresh)) {
    Close();
    return false;
  }
  // The new file takes the permission bits of the regular file it replaces.
  if (replacing && S_ISREG(old.st_mode)) ::chmod(fresh.c_str(), old.st_mode & 07777);
  // After a successful rename the folder is empty of the database, and the guard removes only what
  // remains.
  if (::rename(fresh.c_str(), FDBName.c_str()) != 0) {
    setError("cannot replace the file: " + std::string(std::strerror(errno)));
    Close();
    return false;
  }
  // The rename unlinked the old file; this detaches from it before opening the new one.
  Close();  // the old database, now without a name
  return OpenDatabase();
}

bool TIBDataModule::RunSQL(std::string_view sql, std::span<const DbParam> params) {
  CloseQuery();
  if (!OpenDatabase()) return false;
  try {
    if (!d->readTr->active()) d->readTr->start();
    FbStatement& st = d->statement(d->readStmts, *d->readTr, sql);
    bind(st, params);
    st.execute(*d->readTr);
    // Only the first row is fetched; queryHasRow says whether there was one.
    d->queryHasRow = st.fetch();
    d->query = &st;
    return true;
  } catch (const std::exception& e) {
    CloseQuery();
    setError(e.what());
    return false;
  }
}

void TIBDataModule::CloseQuery() {
  if (d->query) d->query->closeCursor();
  d->query = nullptr;
  d->queryHasRow = false;
}

namespace {

int fieldIndex(const FbStatement& q, std::string_view field) {
  const int i = q.columnIndex(field);
  // An unknown field throws even when the query returned no row.
  if (i < 0) throw OutDbError("Field '" + std::string(field) + "' not found");
  return i;
}

}  // namespace

std::string TIBDataModule::QueryFieldByNameAsString(std::string_view field) {
  // Without a query the result is empty before any field lookup, so no error is raised.
  if (!d->query) return {};
  const int i = fieldIndex(*d->query, field);
  return d->queryHasRow ? d->query->getString(i) : std::string();
}

std::int64_t TIBDataModule::QueryFieldByNameAsInteger(std::string_view field) {
  if (!d->query) return 0;
  const int i = fieldIndex(*d->query, field);
  return d->queryHasRow ? d->query->getInt(i) : 0;
}

double TIBDataModule::QueryFieldByNameAsFloat(std::string_view field) {
  if (!d->query) return 0;
  const int i = fieldIndex(*d->query, field);
  return d->queryHasRow ? d->query->getDouble(i) : 0;
}

bool TIBDataModule::ExecSQL(std::string_view sql, std::span<const DbParam> params) {
  CloseQuery();
  if (!OpenDatabase()) return false;
  try {
    if (!d->writeTr->active()) d->writeTr->start();
    FbStatement& st = d->statement(d->writeStmts, *d->writeTr, sql);
    bind(st, params);
    st.execute(*d->writeTr);
    // Each statement is made durable at once, and the row counter restarts.
    d->writeTr->commitRetaining();
    d->counter.committed();
    return true;
  } catch (const std::exception& e) {
    setError(e.what());
    // The rows written before the failure are still committed.
    d->keepWhatWasWritten();
    return false;
  }
}

bool TIBDataModule::AddAttributeValue(const std::vector<int>& attrIds, int runId,
                                      OutputColumns& columns, double eventTime) {
  try {
    // A Boolean aggregate that is true is stored as 1 in this dialect.
    takeValueRecord(attrIds, columns, 1.0f, d->record);
    if (!d->db) {
      setError("database not open");
      return false;
    }
    encodeValueRecord(d->record, d->blob);
    if (!d->writeTr->active()) d->writeTr->start();
    if (!d->insertValues)
      d->insertValues = &d->statement(d->writeStmts, *d->writeTr, kInsertValues);
    FbStatement& st = *d->insertValues;
    st.setInt(0, runId);
    st.setTimestamp(1, toTimestamp(eventTime));
    st.setBlob(2, d->blob);
    st.execute(*d->writeTr);
    // Example: with rows 1000, the thousandth row commits, unless the oldest uncommitted row
    // reached the age limit first.
    if (d->counter.rowWritten()) {
      d->writeTr->commitRetaining();
      d->counter.committed();
    }
    return true;
  } catch (const std::exception& e) {
    setError(e.what());
    d->keepWhatWasWritten();
    return false;
  }
}

bool TIBDataModule::Flush() {
  // Returns true when closed or with no open write transaction, as there is nothing to commit.
  if (!d->db || !d->writeTr || !d->writeTr->active()) return true;
  try {
    d->writeTr->commitRetaining();
    d->counter.committed();
    return true;
  } catch (const std::exception& e) {
    setError(e.what());
    return false;
  }
}

bool TIBDataModule::Close() {
  if (!d->db) return true;
  CloseQuery();
  d->readStmts.clear();
  d->writeStmts.clear();
  d->insertValues = nullptr;
  bool ok = true;
  try {
    // A plain commit ends the write transaction, unlike the retaining commits used elsewhere.
    if (d->writeTr) d->writeTr->commit();
  } catch (const std::exception& e) {
    setError(e.what());
    ok = false;
  }
  // What was written is committed or lost by now; the rest only releases the connection.
  try {
    // Failures while releasing are ignored; the result reflects only the commit.
    if (d->readTr) d->readTr->rollback();
    d->writeTr.reset();
    d->readTr.reset();
    d->db->detach();
  } catch (const std::exception&) {
  }
  d->reset();
  return ok;
}

void registerInterbaseKind() {
  // The factory passes the caller's connection details, and the commit policy keeps its default.
  registerDataModuleKind("Interbase", [](const std::string& dbName, const DbConnectInfo& c) {
    return std::make_unique<TIBDataModule>(dbName, c);
  });
}

}  // namespace vdn
