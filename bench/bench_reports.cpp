// The results side against baselines measured in the same run:
// - reading 87,600 hourly rows of 50 variables into a numeric array, against a bare SQLite loop
//   over the same rows and blobs;
// - monthly aggregation of 100 years of daily rows of 20 columns, against one plain summing pass;
// - the HDF5 export of a database, against appending the same packed records with H5TB directly.
#include <benchmark/benchmark.h>
#include <hdf5.h>
#include <hdf5_hl.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/dxlcomp.h"
#include "outdbformat.h"
#include "benchclock.h"
#include "ratioreporter.h"
#include "reports/hdfbuilder.h"
#include "reports/provdb.h"

namespace {

using namespace vdn;

// 87,600 hourly rows, each holding 50 values.
constexpr int kHours = 87600;
constexpr int kVars = 50;

const std::string& scratch() { return vdn::bench::scratchDir(); }

void exec(sqlite3* db, const std::string& sql) {
  // Any failed statement aborts the program, so a broken fixture never yields a timing.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// An outputs database of rows rows of vars single values, one row per step (in days).
std::string makeDatabase(const char* name, int rows, int vars, double step) {
  const std::string path = scratch() + "/" + name;
  // Removes any earlier file so that the schema statements run against an empty database.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  for (auto sql : accessCreateStatements()) exec(db, std::string(sql));
  // All inserts go into one transaction.
  exec(db, "BEGIN");
  exec(db, "INSERT INTO Simulation (sim_name) VALUES ('bench')");
  exec(db, "INSERT INTO SimRun (run_id, run_descr, sim_name) VALUES (1, 'run', 'bench')");
  // Attribute v is named "var<v>", has parent -1 and type 5, and its id matches the index packed
  // into each value record.
  for (int v = 1; v <= vars; ++v)
    exec(db, "INSERT INTO Attribute (attr_id, attr_name, parent_id, attr_type) VALUES (" +
                 std::to_string(v) + ", 'var" + std::to_string(v) + "', -1, 5)");
  // The statement is prepared once and then bound, stepped and reset for every row.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO AttrValues (run_id, event_time, blob_val) VALUES (1, ?, ?)",
                     -1, &st, nullptr);
  ValueRecord rec;
  std::vector<unsigned char> blob;
  for (int r = 0; r < rows; ++r) {
    rec.reals.clear();
    for (int v = 1; v <= vars; ++v)
      rec.reals.push_back({static_cast<std::int16_t>(v), static_cast<float>(r % 97) * 0.25f + v});
    encodeValueRecord(rec, blob);
    // Each row's time is 36526.0 + r * step. A step of 1/24 gives hourly rows and a step of 1.0
    // gives daily rows.
    const std::string t = dateAsString(36526.0 + r * step);
    // SQLITE_TRANSIENT makes SQLite copy the text and blob, because both buffers are reused on the
    // next row.
    sqlite3_bind_text(st, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  exec(db, "COMMIT");
  sqlite3_close(db);
  return path;
}

const std::string& hourlyDb() {
  // Built on the first call only, and shared by both readers of the hourly data.
  static std::string p = makeDatabase("hourly.db", kHours, kVars, 1.0 / 24);
  return p;
}

// The baseline fetches every row's time text and blob and adds up their sizes, without decoding
// anything.
void BM_BareSqliteBlobLoop(benchmark::State& state) {
  const std::string& path = hourlyDb();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT event_time, blob_val FROM AttrValues WHERE run_id = ? ORDER BY "
                       "event_time",
                       -1, &st, nullptr);
    sqlite3_bind_int(st, 1, 1);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 0));
      const void* b = sqlite3_column_blob(st, 1);
      bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, 1));
      benchmark::DoNotOptimize(b);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_ReaderIntoNumbers(benchmark::State& state) {
  const std::string& path = hourlyDb();
  // Asks for the date column followed by variables 1 to 50.
  std::vector<int> indices = {DATE_FIELD_INDEX};
  for (int v = 1; v <= kVars; ++v) indices.push_back(v);
  for (auto _ : state) {
    TDBProvider r(path, "MS Access", "", "", "");
    const int n = r.readSource(r.DblData(), indices);
    if (n != kHours) state.SkipWithError("wrong row count");
    // Reads the last row of the last column, so that the filled array is used.
    benchmark::DoNotOptimize(r.DblData().asDouble(kVars, static_cast<std::size_t>(n - 1)));
  }
}

constexpr int kDays = 36525;  // 100 years
constexpr int kCols = 20;

// Built once. Column 0 counts 1, 2, 3 and so on, and row 40 of column 2 holds (40 % 31) * 0.5 + 2
// = 6.5.
const TDoubleObject& century() {
  static TDoubleObject d = [] {
    TDoubleObject a;
    a.setLength(kCols + 1, kDays);
    for (int r = 0; r < kDays; ++r) {
      a.setValue(0, static_cast<std::size_t>(r), 1.0 + r);
      for (int c = 1; c <= kCols; ++c)
        a.setValue(static_cast<std::size_t>(c), static_cast<std::size_t>(r), (r % 31) * 0.5 + c);
    }
    return a;
  }();
  return d;
}

void BM_PlainSummingPass(benchmark::State& state) {
  const TDoubleObject& d = century();
  for (auto _ : state) {
    double total = 0;
    // Adds up every cell, the date column included.
    for (const auto& col : d.dataArray())
      for (double v : col) total += v;
    benchmark::DoNotOptimize(total);
  }
}

void BM_MonthlyAggregation(benchmark::State& state) {
  TFieldList fields;
  // Field 0 is the date, and every other field is summed with type code 5.
  fields.push_back(std::make_unique<TFieldDescr>());
  fields[0]->fieldIndex = DATE_FIELD_INDEX;
  for (int c = 1; c <= kCols; ++c) {
    auto f = std::make_unique<TFieldDescr>();
    f->fieldIndex = c;
    f->typeCode = 5;
    f->aggreg = TAggreg::sum;
    f->fieldHeadings = {"v"};
    fields.push_back(std::move(f));
  }
  TDataTransformer t;
  t.setDateTimeSet(true);
  // Aggregates over intervals of one month.
  t.initAggregation(TInterval::months, 1);
  for (auto _ : state) {
    // Each iteration gets a fresh copy of the table, and the copy's cost is kept out of the
    // timing.
    state.PauseTiming();
    TDoubleObject d = century();
    state.ResumeTiming();
    const int n = t.summarise(d, fields, 1.0, kDays);
    benchmark::DoNotOptimize(n);
  }
}

const std::string& exportDb() {
  // 3650 daily rows with the same 50 variables.
  static std::string p = makeDatabase("export.db", 3650, kVars, 1.0);
  return p;
}

// The records the export writes, packed once: Date text, then 50 doubles.
struct Packed {
  // n records of recordSize bytes each, laid end to end.
  std::vector<char> block;
  // offsets[i] is where field i starts inside a record, and sizes[i] is how many bytes it takes.
  std::vector<size_t> offsets, sizes;
  std::vector<std::string> names;
  // 64 + 50 * 8 = 464 bytes per record.
  size_t recordSize = 0;
};

const Packed& packed() {
  static Packed p = [] {
    Packed k;
    k.names.push_back("Date");
    k.sizes.push_back(64);
    for (int v = 1; v <= kVars; ++v) {
      k.names.push_back("var" + std::to_string(v));
      k.sizes.push_back(8);
    }
    // Offsets accumulate the sizes: Date sits at 0, var1 at 64, var2 at 72, and so on.
    for (size_t s : k.sizes) {
      k.offsets.push_back(k.recordSize);
      k.recordSize += s;
    }
    // The values are read back through the same provider the export uses, so both writers store
    // the same numbers.
    TDBProvider r(exportDb(), "MS Access", "", "", "");
    std::vector<int> idx = {DATE_FIELD_INDEX};
    for (int v = 1; v <= kVars; ++v) idx.push_back(v);
    const int n = r.readSource(r.DblData(), idx);
    // The block is zero-filled, so date text shorter than 64 bytes ends in nulls, matching the
    // null-padded string type below.
    k.block.assign(static_cast<size_t>(n) * k.recordSize, 0);
    for (size_t row = 0; row < static_cast<size_t>(n); ++row) {
      char* rec = k.block.data() + row * k.recordSize;
      const std::string t = hdfDateText(r.DblData().asDouble(0, row));
      std::memcpy(rec, t.data(), t.size());
      for (int v = 1; v <= kVars; ++v) {
        const double x = r.DblData().asDouble(static_cast<size_t>(v), row);
        std::memcpy(rec + k.offsets[static_cast<size_t>(v)], &x, 8);
      }
    }
    return k;
  }();
  return p;
}

void BM_H5TBDirectAppend(benchmark::State& state) {
  const Packed& p = packed();
  const std::string file = scratch() + "/direct.h5";
  const hsize_t rows = p.block.size() / p.recordSize;
  // A 64-byte null-padded string type for Date, then one little-endian double for each variable.
  std::vector<hid_t> types = {H5Tcopy(H5T_C_S1)};
  H5Tset_size(types[0], 64);
  H5Tset_strpad(types[0], H5T_STR_NULLPAD);
  for (int v = 1; v <= kVars; ++v) types.push_back(H5T_IEEE_F64LE);
  std::vector<const char*> names;
  for (const auto& n : p.names) names.push_back(n.c_str());
  for (auto _ : state) {
    // H5F_ACC_TRUNC recreates the file on every iteration.
    const hid_t f = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t g = H5Gcreate2(f, "bench", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // Chunk size 1024, with no fill data and no compression.
    H5TBmake_table("run", g, "run", names.size(), 0, p.recordSize, names.data(), p.offsets.data(),
                   types.data(), 1024, nullptr, 0, nullptr);
    // All rows are appended in a single call.
    H5TBappend_records(g, "run", rows, p.recordSize, p.offsets.data(), p.sizes.data(),
                       p.block.data());
    H5Gclose(g);
    H5Fclose(f);
  }
  // Only the copied string type is closed; the predefined double type is left alone.
  H5Tclose(types[0]);
}

void BM_HdfExport(benchmark::State& state) {
  const std::string file = scratch() + "/export.h5";
  // Calling packed() here builds the export database before timing begins.
  packed();
  // If the HDF library cannot be loaded, the benchmark is skipped with the reason given.
  THDFBuilder b(VDN_BIN_DIR, nullptr);
  std::string why;
  if (!b.libraryLoaded(why)) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    // Each iteration converts the whole database into the same output file.
    if (!b.convertDB({exportDb(), "MS Access", "", "", ""}, file)) state.SkipWithError("failed");
  }
}

BENCHMARK(BM_BareSqliteBlobLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReaderIntoNumbers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSummingPass)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MonthlyAggregation)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_H5TBDirectAppend)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HdfExport)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  // Discards library messages so they do not mix with the benchmark output.
  vdn::setMessageSink([](vdn::TMessageKind, const std::string&) {});
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter rep;
  vdn::bench::runInterleaved(rep);
  vdn::bench::printRatio(rep, "BM_ReaderIntoNumbers/iterations:3",
                         "BM_BareSqliteBlobLoop/iterations:3");
  vdn::bench::printRatio(rep, "BM_MonthlyAggregation/iterations:20",
                         "BM_PlainSummingPass/iterations:20");
  vdn::bench::printRatio(rep, "BM_HdfExport/iterations:5", "BM_H5TBDirectAppend/iterations:5");
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(scratch(), ec);
  return 0;
}
