// The floor of the benchmarks that write outputs databases: what a plain SQLite program does to
// write the same rows, and no more. A new database with the four tables, the run's Simulation,
// SimRun and Attribute rows, then one AttrValues row a day: its date written digit by digit, its
// value record built in place, both bound without a copy, committed every 1000 rows as the
// writer commits them. With the writer's settings it opens and sets up its database as the
// outputs writer does; with SQLite's defaults it changes nothing.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "accessdb.h"
#include "outdbformat.h"

namespace vdn::bench {

enum class FloorSettings { Defaults, Writer };

// Rows a transaction holds, as the outputs writer commits them.
inline constexpr int kFloorCommitRows = 1000;

inline bool isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
inline int daysInMonth(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : d[m - 1];
}

// A calendar day moved on one day at a time.
struct PlainDay {
  int year = 2000, month = 1, day = 1;
  void next() {
    if (++day > daysInMonth(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  bool operator==(const PlainDay&) const = default;
};

// One column of the floor's Attribute table.
struct PlainColumn {
  std::string name;
  std::string units;
};

class PlainOutputs {
 public:
  // rowsPerInsert > 1: value rows go in that many to one statement, as the outputs writer puts
  // them; rows left over at the end go one by one.
  PlainOutputs(const std::string& path, const std::vector<PlainColumn>& columns,
               FloorSettings settings, int rowsPerInsert = 1)
      : FWriter(settings == FloorSettings::Writer),
        FColumns(static_cast<int>(columns.size())),
        FBatch(std::max(1, rowsPerInsert)),
        FBlob(8 + 6 * columns.size()),
        FWhens(static_cast<std::size_t>(FBatch) * 20),
        FBlobs(static_cast<std::size_t>(FBatch) * FBlob.size()) {
    std::filesystem::remove(path);
    const int rc =
        FWriter ? sqlite3_open_v2(path.c_str(), &FDb,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                  nullptr)
                : sqlite3_open(path.c_str(), &FDb);
    if (rc != SQLITE_OK) {
      fail("open");
      return;
    }
    if (FWriter) {
      exec(accessNewDatabasePages());
      exec("PRAGMA locking_mode = EXCLUSIVE");
      exec("PRAGMA journal_mode = WAL");
      exec("PRAGMA synchronous = NORMAL");
      exec(accessWriterCache());
    }
    exec("BEGIN");
    for (std::string_view s : accessCreateStatements()) exec(std::string(s).c_str());
    exec(
        "INSERT INTO Simulation (sim_name, sim_file, appl_exe_name, execute_date, tactical) "
        "VALUES ('bench', '', 'bench', '2000-01-01 00:00:00', 0)");
    exec("INSERT INTO SimRun (run_id, run_descr, sim_name) VALUES (1, '', 'bench')");
    sqlite3_stmt* st = prepare(
        "INSERT INTO Attribute (attr_id, attr_name, parent_id, attr_index, attr_type, "
        "attr_alias, attr_aggreg, decplaces, units) VALUES (?, ?, -1, -1, 6, ?, 'none', 1, ?)");
    for (int c = 0; st && c < FColumns; ++c) {
      const PlainColumn& col = columns[static_cast<size_t>(c)];
      sqlite3_bind_int(st, 1, c + 1);
      sqlite3_bind_text(st, 2, col.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 3, col.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(st, 4, col.units.c_str(), -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) fail("insert into Attribute");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
    FInsert = prepare("INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)");
    if (FBatch > 1) {
      std::string sql = "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)";
      for (int i = 1; i < FBatch; ++i) sql += ", (?, ?, ?)";
      FInsertBatch = prepare(sql.c_str());
    }
    const std::int32_t count = FColumns;
    std::memcpy(FBlob.data(), &count, 4);
    for (int c = 0; c < FColumns; ++c) {
      const auto id = static_cast<std::int16_t>(c + 1);
      std::memcpy(FBlob.data() + 4 + 6 * c, &id, 2);
    }
    std::memcpy(FWhen + 10, " 00:00:00", 10);
    exec("BEGIN");
  }
  ~PlainOutputs() {
    sqlite3_finalize(FInsertBatch);
    sqlite3_finalize(FInsert);
    sqlite3_close(FDb);
  }
  PlainOutputs(const PlainOutputs&) = delete;
  PlainOutputs& operator=(const PlainOutputs&) = delete;

  // The row of day d, with one value a column.
  void row(const PlainDay& d, const float* values) {
    for (int c = 0; c < FColumns; ++c) std::memcpy(FBlob.data() + 6 + 6 * c, &values[c], 4);
    FWhen[0] = static_cast<char>('0' + d.year / 1000);
    FWhen[1] = static_cast<char>('0' + d.year / 100 % 10);
    FWhen[2] = static_cast<char>('0' + d.year / 10 % 10);
    FWhen[3] = static_cast<char>('0' + d.year % 10);
    FWhen[4] = '-';
    FWhen[5] = static_cast<char>('0' + d.month / 10);
    FWhen[6] = static_cast<char>('0' + d.month % 10);
    FWhen[7] = '-';
    FWhen[8] = static_cast<char>('0' + d.day / 10);
    FWhen[9] = static_cast<char>('0' + d.day % 10);
    if (FBatch > 1) {
      std::memcpy(FWhens.data() + 20 * FWaiting, FWhen, 20);
      std::memcpy(FBlobs.data() + FBlob.size() * FWaiting, FBlob.data(), FBlob.size());
      if (++FWaiting == FBatch) insertWaiting(FInsertBatch, FBatch);
    } else {
      insertOne(FWhen, FBlob.data());
    }
    if (++FPending == kFloorCommitRows) {
      insertWaitingOneByOne();
      exec("COMMIT");
      exec("BEGIN");
      FPending = 0;
    }
  }

  // Commits the last rows, dates the run and closes the database; false if anything failed.
  bool close(const PlainDay& first, const PlainDay& last) {
    insertWaitingOneByOne();
    exec("COMMIT");
    sqlite3_finalize(FInsertBatch);
    FInsertBatch = nullptr;
    sqlite3_finalize(FInsert);
    FInsert = nullptr;
    char sql[160];
    std::snprintf(sql, sizeof sql,
                  "UPDATE SimRun SET start_date = '%04d-%02d-%02d 00:00:00', "
                  "end_date = '%04d-%02d-%02d 00:00:00' WHERE run_id = 1",
                  first.year, first.month, first.day, last.year, last.month, last.day);
    exec(sql);
    if (FWriter) exec("PRAGMA journal_mode = DELETE");
    if (sqlite3_close(FDb) != SQLITE_OK) fail("close");
    FDb = nullptr;
    return FOk;
  }

 private:
  void insertOne(const char* when, const unsigned char* blob) {
    sqlite3_bind_int(FInsert, 1, 1);
    sqlite3_bind_text(FInsert, 2, when, 19, SQLITE_STATIC);
    sqlite3_bind_blob(FInsert, 3, blob, static_cast<int>(FBlob.size()), SQLITE_STATIC);
    if (sqlite3_step(FInsert) != SQLITE_DONE) fail("insert into AttrValues");
    sqlite3_reset(FInsert);
  }
  void insertWaiting(sqlite3_stmt* st, int rows) {
    for (int r = 0; r < rows; ++r) {
      sqlite3_bind_int(st, 3 * r + 1, 1);
      sqlite3_bind_text(st, 3 * r + 2, FWhens.data() + 20 * r, 19, SQLITE_STATIC);
      sqlite3_bind_blob(st, 3 * r + 3, FBlobs.data() + FBlob.size() * r,
                        static_cast<int>(FBlob.size()), SQLITE_STATIC);
    }
    if (sqlite3_step(st) != SQLITE_DONE) fail("insert into AttrValues");
    sqlite3_reset(st);
    FWaiting = 0;
  }
  void insertWaitingOneByOne() {
    for (int r = 0; r < FWaiting; ++r)
      insertOne(FWhens.data() + 20 * r, FBlobs.data() + FBlob.size() * r);
    FWaiting = 0;
  }
  void fail(const char* what) {
    if (FOk) std::fprintf(stderr, "plain floor: %s: %s\n", what, FDb ? sqlite3_errmsg(FDb) : "");
    FOk = false;
  }
  void exec(const char* sql) {
    if (FDb && sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (FDb && sqlite3_prepare_v2(FDb, sql, -1, &st, nullptr) != SQLITE_OK) fail(sql);
    return st;
  }

  bool FWriter;
  int FColumns;
  int FBatch;
  std::vector<unsigned char> FBlob;
  std::vector<char> FWhens;            // the dates of the rows waiting for their statement
  std::vector<unsigned char> FBlobs;   // and their value records
  int FWaiting = 0;
  sqlite3* FDb = nullptr;
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FInsertBatch = nullptr;
  char FWhen[20] = {};
  int FPending = 0;
  bool FOk = true;
};

// Empty when the value rows of `subject` (an outputs database written by the project) are those
// of `floor`, row by row, date and value record; otherwise what differs. A floor that writes
// other rows does other work.
inline std::string differingRows(const std::string& subject, const std::string& floor) {
  sqlite3* db = nullptr;
  std::string why;
  auto one = [&](const char* sql) -> long long {
    sqlite3_stmt* st = nullptr;
    long long v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  };
  const std::string uri = "file:" + subject + "?mode=ro";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
      SQLITE_OK) {
    why = "cannot open " + subject;
  } else {
    sqlite3_stmt* st = nullptr;
    const std::string floorUri = "file:" + floor + "?mode=ro";
    if (sqlite3_prepare_v2(db, "ATTACH ? AS f", -1, &st, nullptr) == SQLITE_OK)
      sqlite3_bind_text(st, 1, floorUri.c_str(), -1, SQLITE_TRANSIENT);
    const bool attached = st && sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    if (!attached) {
      why = "cannot open " + floor;
    } else {
      const long long rows = one("SELECT count(*) FROM main.AttrValues");
      const long long floorRows = one("SELECT count(*) FROM f.AttrValues");
      const long long same = one(
          "SELECT count(*) FROM main.AttrValues a JOIN f.AttrValues b ON a.rowid = b.rowid "
          "AND a.run_id IS b.run_id AND a.event_time IS b.event_time AND a.blob_val IS b.blob_val");
      const long long cols = one("SELECT count(*) FROM main.Attribute");
      const long long floorCols = one("SELECT count(*) FROM f.Attribute");
      if (rows <= 0 || rows != floorRows || same != rows || cols != floorCols)
        why = std::to_string(same) + " of " + std::to_string(rows) + " value rows alike (" +
              std::to_string(floorRows) + " in the floor), " + std::to_string(cols) + " columns (" +
              std::to_string(floorCols) + " in the floor)";
    }
  }
  sqlite3_close(db);
  return why;
}

}  // namespace vdn::bench
