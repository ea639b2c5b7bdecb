/*
 * Runs SQL against a Firebird outputs database through an attachment and two transactions, all
 * made by connect on the first statement and ended only by the destructor. RunSQL reads on the
 * read-committed transaction and fetches every row into the base class's result, storing every
 * value that is not NULL as text. ExecSQL runs on the write transaction and commits it retaining
 * after each statement. Only a failure to connect inside RunSQL goes to failDatabase, flagged as
 * in use when the engine's message speaks of a lock; every other failure goes to fail.
 */
#include "reports/cwib_qr.h"

#include <strings.h>

#include <cctype>
#include <cmath>

#include "fbdatabase.h"
#include "outdbformat.h"

namespace vdn {

namespace {

FbTimestamp toTimestamp(double dateTime) {
  if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
    throw std::runtime_error("Invalid date-time value");
  const long long ms = std::llround(dateTime * 86400000.0);
  long long days = ms / 86400000LL;
  long long msOfDay = ms % 86400000LL;
  if (msOfDay < 0) {
    msOfDay += 86400000LL;
    --days;
  }
  long long y;
  unsigned m, dd;
  civilFromDays(days + daysFromCivil(1899, 12, 30), y, m, dd);
  const long long secs = msOfDay / 1000;
  return FbTimestamp::fromCivil(static_cast<int>(y), static_cast<int>(m), static_cast<int>(dd),
                                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60),
                                static_cast<int>(secs % 60), static_cast<int>(msOfDay % 1000) * 10);
}

// Parameters are numbered from 0 here. A count mismatch throws, and RunSQL or ExecSQL turn that
// into fail.
void bind(FbStatement& st, std::span<const TQueryParam> params) {
  if (static_cast<int>(params.size()) != st.paramCount())
    throw std::runtime_error("the statement takes " + std::to_string(st.paramCount()) +
                             " values, not " + std::to_string(params.size()));
  int i = 0;
  for (const TQueryParam& p : params) {
    if (const auto* n = std::get_if<std::int64_t>(&p))
      st.setInt(i, *n);
    else if (const auto* t = std::get_if<TQueryDateTime>(&p))
      st.setTimestamp(i, toTimestamp(t->value));
    else if (const auto* s = std::get_if<std::string>(&p))
      st.setString(i, *s);
    ++i;
  }
}

// A server's or the embedded engine's words for a database another program holds.
bool soundsLocked(const std::string& text) {
  // The text is lower-cased so that "Lock", "LOCK" and "lock" all match.
  std::string t;
  for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t.find("lock") != std::string::npos || t.find("in use") != std::string::npos;
}

}  // namespace

struct TcwIBQuery::Impl {
  // Built in this order, so destroyed statement first and the attachment last.
  std::unique_ptr<FbAttachment> db;
  // readTr serves RunSQL and writeTr serves ExecSQL.
  std::unique_ptr<FbTransaction> readTr;
  std::unique_ptr<FbTransaction> writeTr;
};

TcwIBQuery::TcwIBQuery(std::string dbName, std::string hostName, std::string user,
                       std::string password)
    : TcwQuery(std::move(dbName), std::move(hostName), std::move(user), std::move(password)),
      d(std::make_unique<Impl>()) {
  initQuery();
}

TcwIBQuery::TcwIBQuery(std::string dbName, std::string hostName, std::string user,
                       std::string password, TAccessMode mode)
    : TcwQuery(std::move(dbName), std::move(hostName), std::move(user), std::move(password), mode),
      d(std::make_unique<Impl>()) {
  initQuery();
}

TcwIBQuery::~TcwIBQuery() {
  // Both transactions belong to the attachment, so they are ended and released before it is
  // detached. Errors are swallowed so the destructor never throws.
  try {
    if (d->readTr && d->readTr->active()) d->readTr->rollback();
    if (d->writeTr && d->writeTr->active()) d->writeTr->commit();
  } catch (const std::exception&) {
  }
  d->writeTr.reset();
  d->readTr.reset();
  if (d->db) {
    try {
      d->db->detach();
    } catch (const std::exception&) {
    }
  }
}

bool TcwIBQuery::isLocalHost(const std::string& host) {
  return host.empty() || strcasecmp(host.c_str(), "localhost") == 0;
}

std::string TcwIBQuery::connectionName(const std::string& host, const std::string& dbName) {
  return isLocalHost(host) ? dbName : host + ":" + dbName;
}

// Nothing connects before the first statement.
void TcwIBQuery::initQuery() {}

void TcwIBQuery::connect() {
  // d->db is set last, so if attaching or making a transaction throws, it stays null and the next
  // statement tries to connect again.
  if (d->db) return;
  FbConnectParams p;
  p.database = connectionName(FHostname, FDBName);
  p.user = FUser;
  p.password = FPassword;
  auto db = FbAttachment::attach(p, kDialect);
  // The transactions are made here but started on demand, whenever RunSQL or ExecSQL finds them
  // inactive.
  d->readTr = std::make_unique<FbTransaction>(*db, FbTransactionOptions::readCommittedNoWait());
  d->writeTr = std::make_unique<FbTransaction>(*db, FbTransactionOptions::writeNoWait());
  d->db = std::move(db);
}

bool TcwIBQuery::RunSQL(std::string_view sql, std::span<const TQueryParam> params) {
  clearError();
  CloseQuery();
  try {
    // Only connection failures take the database path; errors in the statement itself reach the
    // outer catch.
    try {
      connect();
    } catch (const std::exception& e) {
      const bool locked = soundsLocked(e.what());
      failDatabase(
          locked ? "The outputs database \"" + FDBName + "\" is in use by a running simulation"
                 : "Cannot read the outputs database \"" + FDBName + "\": " + e.what(),
          sql, locked);
      return false;
    }
    // The read transaction stays open from one query to the next and is started only when it is
    // not active.
    if (!d->readTr->active()) d->readTr->start();
    FbStatement st(*d->db, *d->readTr, sql);
    bind(st, params);
    st.execute();
    const int nCols = st.columnCount();
    std::vector<std::string> names;
    for (int c = 0; c < nCols; ++c) names.push_back(st.columnName(c));
    Result& res = beginResult(names);
    while (st.fetch()) {
      std::vector<Cell>& row = res.rows.emplace_back(static_cast<std::size_t>(nCols));
      for (int c = 0; c < nCols; ++c) {
        Cell& cell = row[static_cast<std::size_t>(c)];
        // A NULL leaves the cell as constructed. Any other value is stored as text whatever its
        // SQL type, and the base class's readers parse it back.
        if (st.isNull(c)) continue;
        cell.kind = Cell::Text;
        cell.text = st.getString(c);
      }
    }
    st.closeCursor();
    endResult();
    return true;
  } catch (const std::exception& e) {
    // Unlike the SQLite query, the message box shows only the message, without the SQL.
    fail(e.what(), sql, e.what());
    return false;
  }
}

bool TcwIBQuery::ExecSQL(std::string_view sql, std::span<const TQueryParam> params) {
  clearError();
  CloseQuery();
  try {
    // A failure to connect here is reported through fail like a statement error, not through
    // failDatabase.
    connect();
    if (!d->writeTr->active()) d->writeTr->start();
    FbStatement st(*d->db, *d->writeTr, sql);
    bind(st, params);
    st.execute();
    // Committing with retaining makes each change visible at once and keeps the write transaction
    // open for the next statement; the destructor commits the last one.
    if (d->writeTr->active()) d->writeTr->commitRetaining();
    return true;
  } catch (const std::exception& e) {
    fail(e.what(), sql, e.what());
    return false;
  }
}

// Every row is fetched by RunSQL, so the count is the full one and the cursor stays put.
int TcwIBQuery::RecordCount() const { return TcwQuery::RecordCount(); }

}  // namespace vdn
