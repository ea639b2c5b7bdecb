// Small file and database readers the simulation-window, batch and document tests share.
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vdn::guitest {

// The whole file as bytes; "" when it cannot be read.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// SimRun rows of an SQLite outputs database: run id and description, in id order.
inline std::vector<std::pair<int, std::string>> simRuns(const std::string& db) {
  std::vector<std::pair<int, std::string>> rows;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(h);
    return rows;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT run_id, run_descr FROM SimRun ORDER BY run_id", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 1);
      rows.emplace_back(sqlite3_column_int(st, 0), t ? reinterpret_cast<const char*>(t) : "");
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return rows;
}

}  // namespace vdn::guitest
