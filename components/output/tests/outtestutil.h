// Helpers of the outputs-database tests: temporary folders and plain SQLite reads.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "outdbformat.h"

namespace vdn::testutil {

// Creates a unique directory under the system temp path on construction and deletes it, with
// everything in it, on destruction. The error_code overload keeps the destructor from throwing
// when removal fails.
class TempDir {
 public:
  TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable buffer that ends in
    // exactly those six characters; t.data() on a non-const string gives that buffer.
    std::string t = (std::filesystem::temp_directory_path() / "outdb-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Only joins the name onto the directory path; no file is created.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Binary mode returns the bytes exactly as stored, with no newline translation.
inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream truncates the file, and it is flushed and closed at the end of the
// statement.
inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// These deleters let Db and Stmt release their handles on every exit path, including the
// exceptions thrown below.
struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Creates the file if it is absent. SQLite can hand back a handle even when the open fails, so
// that handle is closed before the throw.
inline Db openPlain(const std::string& name) {
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(raw);
    throw std::runtime_error("cannot open " + name);
  }
  return Db(raw);
}

// The message from SQLite is copied and then freed before the throw; "?" stands in when no message
// is given.
inline void exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string m = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error(m + " in " + sql);
  }
}

// Every row of a query, each column as text ("NULL" for a null).
inline std::vector<std::vector<std::string>> rows(const std::string& file, const std::string& sql) {
  // Each call opens its own connection. Stmt is declared after Db, so the statement is finalized
  // before the connection closes.
  Db db = openPlain(file);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db.get())) + " in " + sql);
  Stmt st(raw);
  std::vector<std::vector<std::string>> out;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    std::vector<std::string> r;
    for (int i = 0; i < sqlite3_column_count(st.get()); ++i) {
      // Every column is read through its text form, so numbers come back as SQLite prints them;
      // for example, a REAL 1.5 reads as "1.5".
      const unsigned char* t = sqlite3_column_text(st.get(), i);
      r.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    out.push_back(r);
  }
  return out;
}

using NamedValue = std::variant<float, std::string>;
// The defaulted == compares the time and the whole multimap, including the order of equal keys, so
// tests can compare complete records with EXPECT_EQ.
struct NamedRecord {
  std::string time;
  // By attr_alias; entries of one attribute stay in the order of the record.
  std::multimap<std::string, NamedValue> values;
  bool operator==(const NamedRecord&) const = default;
};

// gtest finds this through argument-dependent lookup and uses it to print records on failure, in
// the form {time, rain=3.5, crop="wheat"}.
inline void PrintTo(const NamedRecord& r, std::ostream* os) {
  *os << "{" << r.time;
  for (const auto& [k, v] : r.values) {
    *os << ", " << k << "=";
    if (const float* f = std::get_if<float>(&v))
      *os << *f;
    else
      *os << '"' << std::get<std::string>(v) << '"';
  }
  *os << "}";
}

// The records of one run, their entries named through the Attribute table.
inline std::vector<NamedRecord> readRun(const std::string& file, int runId) {
  // Maps attribute ids to aliases first, through a separate connection. names.at throws
  // std::out_of_range if a value refers to an id that is not in the table.
  std::map<int, std::string> names;
  for (const auto& r : rows(file, "SELECT attr_id, attr_alias FROM Attribute"))
    names[std::stoi(r[0])] = r[1];
  Db db = openPlain(file);
  sqlite3_stmt* raw = nullptr;
  // ORDER BY rowid returns the records in the order they were inserted.
  sqlite3_prepare_v2(db.get(),
                     "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? ORDER BY rowid",
                     -1, &raw, nullptr);
  Stmt st(raw);
  sqlite3_bind_int(st.get(), 1, runId);
  std::vector<NamedRecord> out;
  while (sqlite3_step(st.get()) == SQLITE_ROW) {
    NamedRecord rec;
    rec.time = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(st.get(), 1));
    const ValueRecord v =
        decodeValueRecord(blob, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), 1)));
    // A multimap keeps equal keys in insertion order, so under one alias the reals come before the
    // strings.
    for (const RealEntry& e : v.reals) rec.values.emplace(names.at(e.id), e.value);
    for (const StringEntry& e : v.strings) rec.values.emplace(names.at(e.id), e.value);
    out.push_back(rec);
  }
  return out;
}

}  // namespace vdn::testutil
