/*
 * Builds the fixture outputs database in memory and writes it out through either SQLite or the
 * Firebird client, with the same table layout both ways. standardDatabase fills a Database with
 * the simulation name, attribute descriptors and two runs of timed rows, each row carrying a value
 * record or raw bytes. writeSqlite and writeFirebird first create the tables from the shared
 * statement lists, then insert the Simulation row, one Attribute row per Attr, and for each run
 * its SimRun row followed by its AttrValues rows. Both writers turn day serials into calendar
 * times through the same split into whole days and seconds, and both take each row's bytes from
 * blobOf.
 */
#include "outdbfixture.h"

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace vdn::testdb {

namespace {

// Rounds the serial to the nearest second and splits it into whole days and seconds of the day.
// The days are moved onto the civil day count, taking the day passed to daysFromCivil as day 0.
// Example: t = 1.75 gives secs 151200, days 1 and rest 64800, so the day after day 0 at 18:00:00,
// written zero-padded as "YYYY-MM-DD hh:mm:ss".
std::string dateText(double t) {
  const long long secs = std::llround(t * 86400.0);
  long long days = secs / 86400, rest = secs % 86400;
  long long y;
  unsigned m, d;
  civilFromDays(days + daysFromCivil(1899, 12, 30), y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, rest / 3600,
                rest / 60 % 60, rest % 60);
  return buf;
}

// SQLITE_DONE and SQLITE_ROW are accepted because sqlite3_step returns them on success. Any other
// code throws, prefixed with `what`, which is the SQL text itself for prepared statements.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// A row's rawBlob, when set, is stored byte for byte and its record is ignored, so a damaged
// record reaches the database untouched. Otherwise the record is encoded into the writer's format.
std::vector<unsigned char> blobOf(const Row& r) {
  std::vector<unsigned char> out;
  if (r.rawBlob)
    out.assign(r.rawBlob->begin(), r.rawBlob->end());
  else
    encodeValueRecord(r.rec, out);
  return out;
}

// Same day and second split as dateText, but built into a Firebird timestamp instead of text.
FbTimestamp stamp(double t) {
  const long long secs = std::llround(t * 86400.0);
  long long days = secs / 86400, rest = secs % 86400;
  long long y;
  unsigned m, d;
  civilFromDays(days + daysFromCivil(1899, 12, 30), y, m, d);
  return FbTimestamp::fromCivil(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d),
                                static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60),
                                static_cast<int>(rest % 60));
}

}  // namespace

// The hour, minute and second default to zero in the header, so day(y, m, d) is midnight.
double day(int year, int month, int d, int h, int m, int s) {
  return encodeDateTime(year, month, d, h, m, s);
}

float rainOn(int d) { return static_cast<float>(d % 7) + 0.5f; }
int countOn(int d) { return d % 5; }
bool flagOn(int d) { return d % 3 == 0; }
std::string nameOn(int d) { return "day " + std::to_string(d); }

// A half-open range: every time from the first gap day up to, but not including, the day after the
// last one counts as a gap.
bool isGapDay(double t) { return t >= day(2002, 7, 1) && t < day(2002, 9, 1); }

// A parent of -1 marks a top-level attribute. The record kSoil holds kLayers (index 1) and kDepth
// (index 2), and the array kLayers holds its elements layer1 and layer2 at indexes 1 and 2.
Database standardDatabase(float trueValue) {
  Database db;
  db.simName = "Fixture sim";
  db.attrs = {
      {kRain, "rain", -1, -1, 5, 1, "mm"},
      {kCount, "count", -1, -1, 3, 0, "-"},
      {kFlag, "flag", -1, -1, 8, 0, "-"},
      {kName, "name", -1, -1, 10, 0, "-"},
      {kBig, "big", -1, -1, 4, 0, "-"},
      {kSoil, "soil", -1, -1, 999, 0, "-"},
      {kLayers, "layers", kSoil, 1, 99, 0, "-"},
      {kLayer1, "layer1", kLayers, 1, 5, 2, "mm"},
      {kLayer2, "layer2", kLayers, 2, 5, 2, "mm"},
      {kDepth, "depth", kSoil, 2, 6, 3, "m"},
  };
  Run r1{1, "Base run", day(2000, 11, 1), day(2005, 3, 31), {}};
  const double first = day(2000, 11, 1);
  // Steps one whole day at a time, end day included. Gap days are skipped, so run 1's rows have
  // one missing stretch.
  for (double t = first; t <= day(2005, 3, 31); t += 1) {
    if (isGapDay(t)) continue;
    // d is the day number since the run's first day, the argument that rainOn, countOn, flagOn and
    // nameOn expect.
    const int d = static_cast<int>(std::lround(t - first));
    Row row{t, {}, std::nullopt};
    // On this one row the rain and name entries are left out, so readers meet a record with
    // missing values.
    const bool holey = t == day(2000, 12, 1);
    if (!holey) row.rec.reals.push_back({kRain, rainOn(d)});
    row.rec.reals.push_back({kCount, static_cast<float>(countOn(d))});
    // A true flag is stored as the caller's trueValue, so the same fixture serves both Boolean
    // encodings.
    row.rec.reals.push_back({kFlag, flagOn(d) ? trueValue : 0.0f});
    // 5.0e9 is above the 32-bit signed range (about 2.147e9), which checks that the 8-byte integer
    // attribute keeps a large value.
    row.rec.reals.push_back({kBig, 5.0e9f});
    row.rec.reals.push_back({kLayer1, 1.25f});
    row.rec.reals.push_back({kLayer2, 2.5f});
    row.rec.reals.push_back({kDepth, 0.75f});
    if (!holey) row.rec.strings.push_back({kName, nameOn(d)});
    // On this day the raw bytes replace the whole encoded record, because blobOf ignores rec once
    // rawBlob is set.
    if (t == day(2001, 1, 15)) {
      // A count of 1000 numeric entries in a record of a few bytes.
      row.rawBlob = std::string("\xE8\x03\x00\x00\x01\x00", 6);
    }
    r1.rows.push_back(std::move(row));
  }
  // Run 2 carries only rain and name and has no count entries. The readers' tests expect "n/a" for
  // its count.
  Run r2{2, "Run/two", day(2001, 1, 1), day(2001, 1, 10), {}};
  for (int i = 1; i <= 10; ++i) {
    Row row{day(2001, 1, i), {}, std::nullopt};
    row.rec.reals.push_back({kRain, 100.0f + static_cast<float>(i)});
    row.rec.strings.push_back({kName, "second " + std::to_string(i)});
    r2.rows.push_back(std::move(row));
  }
  db.runs = {std::move(r1), std::move(r2)};
  return db;
}

// Opens the file, creating it when absent, and throws if it cannot be opened.
void writeSqlite(const Database& db, const std::string& path) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error("cannot create " + path);
  // From here on the connection is closed on every exit, including when a check throws.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> h(raw, &sqlite3_close);
  // The tables are created before BEGIN. All inserts then share one transaction that is committed
  // only at the end, so a throw leaves nothing committed.
  for (auto sql : accessCreateStatements())
    check(sqlite3_exec(raw, std::string(sql).c_str(), nullptr, nullptr, nullptr), raw, "create");
  check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw, "begin");
  // Prepares, binds and steps once. The unique_ptr finalizes the statement even when bind or step
  // throws.
  auto run = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    sqlite3_stmt* st = nullptr;
    check(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), raw, sql);
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> s(st, &sqlite3_finalize);
    bind(st);
    check(sqlite3_step(st), raw, sql);
  };
  // A fixed execute date, so the stored Simulation row is the same on every run.
  const std::string now = dateText(day(2006, 1, 2, 3, 4, 5));
  run("INSERT INTO Simulation (sim_name, sim_file, execute_date) VALUES (?, ?, ?)",
      [&](sqlite3_stmt* st) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the bound buffers only need to live
        // through the call.
        sqlite3_bind_text(st, 1, db.simName.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "fixture.vds", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, now.c_str(), -1, SQLITE_TRANSIENT);
      });
  // The attribute's name also goes into attr_alias, and every attribute is given the aggregation
  // 'none'.
  for (const Attr& a : db.attrs)
    run("INSERT INTO Attribute (attr_id, attr_name, parent_id, attr_index, attr_type, "
        "attr_alias, attr_aggreg, decplaces, units) VALUES (?, ?, ?, ?, ?, ?, 'none', ?, ?)",
        [&](sqlite3_stmt* st) {
          sqlite3_bind_int(st, 1, a.id);
          sqlite3_bind_text(st, 2, a.name.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int(st, 3, a.parent);
          sqlite3_bind_int(st, 4, a.index);
          sqlite3_bind_int(st, 5, a.type);
          sqlite3_bind_text(st, 6, a.name.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int(st, 7, a.decplaces);
          sqlite3_bind_text(st, 8, a.units.c_str(), -1, SQLITE_TRANSIENT);
        });
  for (const Run& r : db.runs) {
    // The date texts are kept outside the lambda so the pointers bound inside it stay valid while
    // the statement runs.
    const std::string s = dateText(r.start), e = dateText(r.end);
    run("INSERT INTO SimRun (run_id, run_descr, sim_name, start_date, end_date) VALUES (?, ?, "
        "?, ?, ?)",
        [&](sqlite3_stmt* st) {
          sqlite3_bind_int(st, 1, r.id);
          sqlite3_bind_text(st, 2, r.descr.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 3, db.simName.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 4, s.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(st, 5, e.c_str(), -1, SQLITE_TRANSIENT);
        });
    for (const Row& row : r.rows) {
      const std::string t = dateText(row.time);
      // The blob is built before the insert and bound with its exact size, so zero bytes inside it
      // are kept.
      const std::vector<unsigned char> blob = blobOf(row);
      run("INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)",
          [&](sqlite3_stmt* st) {
            sqlite3_bind_int(st, 1, r.id);
            sqlite3_bind_text(st, 2, t.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(st, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
          });
    }
  }
  // Without this COMMIT, closing the connection would roll back every insert above.
  check(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), raw, "commit");
}

// Writes the same tables and rows as writeSqlite, through the Firebird client.
void writeFirebird(const Database& db, const FbConnectParams& params) {
  auto att = FbAttachment::create(params, 1);
  {
    // The tables are created in their own transaction and committed before the data transaction
    // starts, so the inserts that follow find them.
    FbTransaction ddl(*att);
    ddl.start();
    for (auto sql : interbaseCreateStatements()) att->executeImmediate(sql, ddl);
    ddl.commit();
  }
  // A no-wait write transaction fails at once on a lock conflict instead of waiting for it.
  FbTransaction tr(*att, FbTransactionOptions::writeNoWait());
  tr.start();
  {
    // Each statement lives in its own block, so it is released before the next one is prepared.
    FbStatement st(*att, tr,
                   "INSERT INTO Simulation (sim_name, sim_file, execute_date) VALUES (?, ?, ?)");
    st.setString(0, db.simName);
    st.setString(1, "fixture.vds");
    st.setTimestamp(2, stamp(day(2006, 1, 2, 3, 4, 5)));
    st.execute();
  }
  {
    FbStatement st(*att, tr,
                   "INSERT INTO Attribute (attr_id, attr_name, parent_id, attr_index, "
                   "attr_type, attr_alias, attr_aggreg, decplaces, units) VALUES (?, ?, ?, ?, "
                   "?, ?, 'none', ?, ?)");
    // The statement is prepared once and run again for each attribute with its parameters rebound.
    // Parameter indexes are 0-based here, unlike SQLite's 1-based ones.
    for (const Attr& a : db.attrs) {
      st.setInt(0, a.id);
      st.setString(1, a.name);
      st.setInt(2, a.parent);
      st.setInt(3, a.index);
      st.setInt(4, a.type);
      st.setString(5, a.name);
      st.setInt(6, a.decplaces);
      st.setString(7, a.units);
      st.execute();
    }
  }
  // Both statements are prepared once and reused for every run and every row.
  FbStatement runSt(*att, tr,
                    "INSERT INTO SimRun (run_id, run_descr, sim_name, start_date, end_date) "
                    "VALUES (?, ?, ?, ?, ?)");
  FbStatement valSt(*att, tr,
                    "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)");
  for (const Run& r : db.runs) {
    runSt.setInt(0, r.id);
    runSt.setString(1, r.descr);
    runSt.setString(2, db.simName);
    runSt.setTimestamp(3, stamp(r.start));
    runSt.setTimestamp(4, stamp(r.end));
    runSt.execute();
    for (const Row& row : r.rows) {
      const std::vector<unsigned char> blob = blobOf(row);
      valSt.setInt(0, r.id);
      valSt.setTimestamp(1, stamp(row.time));
      valSt.setBlob(2, blob);
      valSt.execute();
    }
  }
  // Everything is committed in a single step before detaching, so a throw earlier commits nothing.
  tr.commit();
  att->detach();
}

}  // namespace vdn::testdb
