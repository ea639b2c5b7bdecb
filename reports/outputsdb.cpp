/*
 * Tells outputs databases from other files and reads run lists and row counts from SQLite ones. An
 * SQLite file is recognised by classifyOutputsFile, and a Firebird one by its header plus all four
 * outputs tables. The SQLite readers open the file read-only through TReadOnlyDb and close it when
 * they return.
 */
#include "reports/outputsdb.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>

#include "accessdb.h"
#include "fbdatabase.h"
#include "weatherdb.h"

namespace vdn {

namespace {

bool firebirdHasOutputsTables(const std::string& path) {
  try {
    FbConnectParams p;
    p.database = path;
    auto db = FbAttachment::attach(p, 1);
    FbTransaction tr(*db, FbTransactionOptions::readCommittedNoWait());
    FbStatement q(*db, tr,
                  "SELECT count(*) FROM rdb$relations WHERE COALESCE(rdb$system_flag, 0) = 0 "
                  "AND trim(rdb$relation_name) IN ('SIMULATION', 'SIMRUN', 'ATTRIBUTE', "
                  "'ATTRVALUES')");
    q.execute();
    // True only when all four exist as user tables; any failure to attach or query is caught below
    // and gives false.
    const bool ok = q.fetch() && q.getInt(0) == 4;
    q.closeCursor();
    tr.commit();
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool isRemoteHost(const std::string& host) {
  return !host.empty() && strcasecmp(host.c_str(), "localhost") != 0;
}

bool isOutputsDatabase(const std::string& path) {
  struct stat st;
  // Directories and missing paths are refused before any database code opens them.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (classifyOutputsFile(path) == OutputsFileState::OutputsDatabase) return true;
  return isWeatherDatabase(path) && firebirdHasOutputsTables(path);
}

namespace {

// A read-only connection to an SQLite outputs database; null for any other file.
struct TReadOnlyDb {
  sqlite3* db = nullptr;
  explicit TReadOnlyDb(const std::string& path) {
    if (classifyOutputsFile(path) != OutputsFileState::OutputsDatabase) return;
    // SQLite can hand back a handle even when opening fails, so it is closed before being cleared;
    // closing a null handle does nothing, which the destructor relies on.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~TReadOnlyDb() { sqlite3_close(db); }
  TReadOnlyDb(const TReadOnlyDb&) = delete;
  TReadOnlyDb& operator=(const TReadOnlyDb&) = delete;
};

std::string columnText(sqlite3_stmt* st, int column) {
  const unsigned char* t = sqlite3_column_text(st, column);
  return t ? reinterpret_cast<const char*>(t) : std::string();
}

}  // namespace

std::vector<TStoredRun> storedRuns(const std::string& path) {
  std::vector<TStoredRun> runs;
  TReadOnlyDb h(path);
  if (!h.db) return runs;
  sqlite3_stmt* st = nullptr;
  // The left join keeps runs that have no Simulation row; their simFile is empty.
  if (sqlite3_prepare_v2(h.db,
                         "SELECT r.run_id, r.run_descr, r.sim_name, s.sim_file FROM SimRun r "
                         "LEFT JOIN Simulation s ON s.sim_name = r.sim_name ORDER BY r.run_id",
                         -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW)
      runs.push_back(
          {sqlite3_column_int(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3)});
  }
  // Finalising a null statement, left by a failed prepare, does nothing.
  sqlite3_finalize(st);
  return runs;
}

long long storedRowCount(const std::string& path, int runId) {
  TReadOnlyDb h(path);
  // Also -1 when the count query cannot be prepared or returns no row.
  if (!h.db) return -1;
  long long n = -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h.db, "SELECT count(*) FROM AttrValues WHERE run_id = ?", -1, &st,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, runId);
    if (sqlite3_step(st) == SQLITE_ROW) n = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return n;
}

std::string outputsDatabaseKind(const std::string& path, const std::string& host) {
  if (isRemoteHost(host)) return kKindInterbase;
  return isWeatherDatabase(path) ? kKindInterbase : kKindAccess;
}

}  // namespace vdn
