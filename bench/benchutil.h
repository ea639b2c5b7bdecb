// Baselines and run drivers shared by the benchmarks of the outputs writers and whole runs.
#pragma once

#include "benchclock.h"
#include "core/dynlib.h"
#include "outdbformat.h"
#include "core/protabi.h"

#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace vdn::bench {

inline double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The date text of a row as a bare program writes it (through the standard calendar and
// snprintf), so that the floor does not move with the project's own formatting.
inline std::string bareDateText(double dateTime) {
  using namespace std::chrono;
  const long long ms = std::llround(dateTime * 86400000.0);
  long long dayNo = ms / 86400000, msOfDay = ms % 86400000;
  if (msOfDay < 0) {
    msOfDay += 86400000;
    --dayNo;
  }
  const year_month_day ymd{sys_days{year{1899} / December / 30} + days{dayNo}};
  const long long secs = msOfDay / 1000;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), secs / 3600,
                secs / 60 % 60, secs % 60);
  return buf;
}

// What a bare SQLite program does for the same output: a new outputs database, then `rows`
// value records of `columns` reals inserted in one transaction. value(row, column) gives each.
// `settings`: statements run first (none: SQLite's defaults).
template <class ValueFn>
void bareOutputsInsert(const std::string& path, int rows, int columns, double firstDate,
                       ValueFn value, std::initializer_list<const char*> settings = {}) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (const char* s : settings) sqlite3_exec(db, s, nullptr, nullptr, nullptr);
  for (std::string_view s : accessCreateStatements())
    sqlite3_exec(db, std::string(s).c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (?, ?, ?)",
                     -1, &st, nullptr);
  ValueRecord rec;
  rec.reals.resize(static_cast<size_t>(columns));
  std::vector<unsigned char> blob;
  for (int r = 0; r < rows; ++r) {
    for (int v = 0; v < columns; ++v)
      rec.reals[static_cast<size_t>(v)] = {static_cast<std::int16_t>(v + 1),
                                           static_cast<float>(value(r, v))};
    encodeValueRecord(rec, blob);
    const std::string when = bareDateText(firstDate + r);
    // The same rows as the project writes: the first and last dates are checked.
    if ((r == 0 || r == rows - 1) && when != dateAsString(firstDate + r)) std::abort();
    sqlite3_bind_int(st, 1, 1);
    sqlite3_bind_text(st, 2, when.data(), static_cast<int>(when.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 3, blob.data(), static_cast<int>(blob.size()), SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// One run of an SDML text through prot.so's entry points, as the engine binding drives it but
// with a tight poll; the CPU seconds the process used for it, or -1 when it did not finish.
inline double runThroughEngine(const std::string& sdml, const std::string& errorLog) {
  DynLib prot(std::string(VDN_BIN_DIR) + "/prot.so");
  auto create = prot.function<TProtCreateProcessFn>("_protCreateProcess");
  auto log = prot.function<TProtLogConfigFn>("_protLogConfig");
  auto beginRun = prot.function<TProtBeginRunFn>("_protBeginRun");
  auto getToday = prot.function<TProtGetTodayFn>("_protGetToday");
  auto destroy = prot.function<TProtDestroyFn>("_protDestroy");
  const double t0 = cpuNow();
  const intptr_t h = create();
  log(h, errorLog.c_str(), true);
  beginRun(h, sdml.c_str());
  int status = PROT_RUNNING;
  double today = 0;
  while ((status = getToday(h, &today)) == PROT_RUNNING)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  destroy(h);
  const double secs = cpuSince(t0);
  return status == PROT_FINISHED ? secs : -1;
}

}  // namespace vdn::bench
