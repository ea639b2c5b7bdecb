#include "cwdatamodule.h"

#include <time.h>

#include "core/osinterface.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "accessdb.h"

namespace vdn {

namespace {

struct KindRegistry {
  std::mutex lock;
  std::map<std::string, DataModuleFactory> factories;
};

KindRegistry& registry() {
  static KindRegistry r;
  return r;
}

[[noreturn]] void idOutOfRange(int id) {
  throw OutDbError("Attribute ID out of range: " + std::to_string(id));
}

inline std::int16_t checkedId(int id) {
  if (id < kMinDbId || id > kMaxDbId) [[unlikely]]
    idOutOfRange(id);
  return static_cast<std::int16_t>(id);
}

// A positive number from the environment, or 0 when the variable is unset or holds none.
double positiveSetting(const char* name) {
  const std::string text = TOSInterface::getEnvVariable(name);
  if (text.empty()) return 0;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v) || v <= 0) return 0;
  return v;
}

CommitPolicy policyOfEnvironment() {
  CommitPolicy p;
  if (const double rows = positiveSetting("VDN_OUTPUT_COMMIT_ROWS"); rows >= 1)
    p.rows = rows >= 2e9 ? 2000000000 : static_cast<int>(rows);
  if (const double seconds = positiveSetting("VDN_OUTPUT_COMMIT_SECONDS"); seconds > 0)
    p.seconds = std::fmin(seconds, 1e9);
  return p;
}

}  // namespace

CommitPolicy CommitPolicy::fromEnvironment() {
  static const CommitPolicy p = policyOfEnvironment();
  return p;
}

CommitCounter::CommitCounter(CommitPolicy policy)
    : FRows(policy.rows > 0 ? policy.rows : 1),
      FMaxAge(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(policy.seconds > 0 ? policy.seconds : 0))) {}

TcwDataModule::TcwDataModule(std::string dbName) : FDBName(std::move(dbName)) {}

TcwDataModule::~TcwDataModule() = default;

bool TcwDataModule::ClearRunID(int runId) {
  // Values first: they refer to the run.
  const DbParam p[] = {std::int64_t{runId}};
  return ExecSQL("DELETE FROM AttrValues WHERE run_id = ?", p) &&
         ExecSQL("DELETE FROM SimRun WHERE run_id = ?", p);
}

bool TcwDataModule::AddAttribute(const AttributeRow& row) {
  const DbParam p[] = {std::int64_t{row.attrId},
                       row.name,
                       std::int64_t{row.parentId},
                       std::int64_t{row.index},
                       std::int64_t{row.attrType},
                       row.alias,
                       row.aggreg,
                       std::int64_t{row.decPlaces},
                       row.units};
  return ExecSQL(
      "INSERT INTO Attribute (attr_id, attr_name, parent_id, attr_index, attr_type, attr_alias, "
      "attr_aggreg, decplaces, units) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      p);
}

bool TcwDataModule::AddValueBlock(int, const TValueBlockSource&, double) {
  setError("value blocks are not stored by this kind of database");
  return false;
}

void TcwDataModule::takeValueRecord(const std::vector<int>& attrIds, OutputColumns& columns,
                                    float booleanTrue, ValueRecord& rec) {
  rec.reals.clear();
  rec.strings.clear();
  try {
    // Each column is cleared once taken; one that holds nothing is as a clear leaves it.
    for (std::size_t i = 0; i < columns.size(); ++i) {
      TOutputScalar& col = *columns[i];
      if (col.AggregCount <= 0) continue;
      if (i >= attrIds.size()) throw OutDbError("Output column without attribute: " + col.Name);
      const std::int16_t id = checkedId(attrIds[i]);
      if (col.isText())
        rec.strings.push_back({id, col.sVal()});
      else if (col.baseType == btyBool)
        rec.reals.push_back({id, col.dVal() != 0 ? booleanTrue : 0.0f});
      else
        rec.reals.push_back({id, static_cast<float>(col.dVal())});
      col.Clear();
    }
  } catch (...) {
    for (auto& c : columns) c->Clear();
    throw;
  }
}

namespace {

// The loop of takeValueBlock from column i on, for every kind of column, with its errors: when
// a column is refused, every column is cleared.
[[gnu::noinline]] unsigned char* takeColumnsFrom(std::size_t i, const std::vector<int>& attrIds,
                                                 OutputColumns& columns, float booleanTrue,
                                                 ValueRecord& rec, unsigned char* p) {
  const std::size_t n = columns.size();
  try {
    // The columns past the attributes hold nothing, or the first that holds a value is refused
    // once those before it are taken.
    const std::size_t paired = std::min(n, attrIds.size());
    for (; i < paired; ++i) {
      TOutputScalar& col = *columns[i];
      if (col.AggregCount <= 0) continue;
      const std::int16_t id = checkedId(attrIds[i]);
      float v;
      if (double d; col.plainAggregate(d)) {
        v = static_cast<float>(d);
      } else if (col.isText()) {
        rec.strings.push_back({id, col.sVal()});
        col.Clear();
        continue;
      } else {
        const double d = col.dVal();
        v = col.baseType == btyBool ? (d != 0 ? booleanTrue : 0.0f) : static_cast<float>(d);
      }
      std::memcpy(p, &id, sizeof id);  // the data block is little-endian, as is the host
      std::memcpy(p + 2, &v, sizeof v);
      p += 6;
      col.Clear();
    }
    for (; i < n; ++i)
      if (const TOutputScalar& col = *columns[i]; col.AggregCount > 0)
        throw OutDbError("Output column without attribute: " + col.Name);
  } catch (...) {
    for (auto& c : columns) c->Clear();
    throw;
  }
  return p;
}

// The text entries of rec after the numeric ones, which end at `at`.
[[gnu::noinline]] void appendTextEntries(const ValueRecord& rec, std::vector<unsigned char>& block,
                                         std::size_t at) {
  std::size_t size = at + 4;
  for (const StringEntry& e : rec.strings) size += 6 + e.value.size();
  block.resize(size);
  unsigned char* q = block.data() + at;
  const auto nStr = static_cast<std::int32_t>(rec.strings.size());
  std::memcpy(q, &nStr, sizeof nStr);
  q += 4;
  for (const StringEntry& e : rec.strings) {
    const auto len = static_cast<std::int32_t>(e.value.size());
    std::memcpy(q, &e.id, sizeof e.id);
    std::memcpy(q + 2, &len, sizeof len);
    std::memcpy(q + 6, e.value.data(), e.value.size());
    q += 6 + e.value.size();
  }
}

}  // namespace

void TcwDataModule::takeValueBlock(const std::vector<int>& attrIds, OutputColumns& columns,
                                   float booleanTrue, ValueRecord& rec,
                                   std::vector<unsigned char>& block) {
  rec.reals.clear();
  rec.strings.clear();
  const std::size_t n = columns.size();
  // Room for every column as a numeric entry; cut to what was written afterwards.
  block.resize(8 + n * 6);
  unsigned char* const start = block.data();
  unsigned char* p = start + 4;
  // Held apart from the vectors: the block's bytes are written between the reads.
  const std::unique_ptr<TOutputScalar>* const cols = columns.data();
  const int* const idOf = attrIds.data();
  const std::size_t paired = std::min(n, attrIds.size());
  // The usual columns of a run, numbers of every aggregation, up to the first text, Boolean or
  // ID out of range; the general loop takes over from there.
  std::size_t i = 0;
  for (; i < paired; ++i) {
    TOutputScalar& col = *cols[i];
    if (col.AggregCount <= 0) continue;
    const int id = idOf[i];
    if (id < kMinDbId || id > kMaxDbId) [[unlikely]]
      break;
    float v;
    if (col.realPlain()) [[likely]] {
      // A real that is no average: every column of most runs.
      v = static_cast<float>(col.realAggregate());
      col.clearPlain();
    } else if (double d; col.realAverage(d)) {
      v = static_cast<float>(d);
      col.Clear();
    } else if (col.intPlain() && col.intAggregate(d)) {
      v = static_cast<float>(d);
      col.clearPlain();
    } else if (col.plainAggregate(d)) {
      v = static_cast<float>(d);
      col.Clear();
    } else {
      break;
    }
    const auto id16 = static_cast<std::int16_t>(id);
    std::memcpy(p, &id16, sizeof id16);  // the data block is little-endian, as is the host
    std::memcpy(p + 2, &v, sizeof v);
    p += 6;
  }
  if (i < n) [[unlikely]]
    p = takeColumnsFrom(i, attrIds, columns, booleanTrue, rec, p);
  const auto nReal = static_cast<std::int32_t>((p - (start + 4)) / 6);
  std::memcpy(start, &nReal, sizeof nReal);
  const std::size_t at = static_cast<std::size_t>(p - start);
  if (!rec.strings.empty()) [[unlikely]] {
    appendTextEntries(rec, block, at);
    return;
  }
  const std::int32_t none = 0;
  std::memcpy(p, &none, sizeof none);
  block.resize(at + 4);
}

void registerDataModuleKind(std::string_view kind, DataModuleFactory factory) {
  KindRegistry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.factories[asciiLowerCase(kind)] = std::move(factory);
}

std::unique_ptr<TcwDataModule> makeDataModule(std::string_view kind, const std::string& dbName,
                                              const DbConnectInfo& connect) {
  const std::string k = asciiLowerCase(kind);
  // An empty kind is the setting's default.
  if (k.empty() || k == "ms access") return std::make_unique<TADODataModule>(dbName);
  DataModuleFactory f;
  {
    KindRegistry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.factories.find(k);
    if (it != r.factories.end()) f = it->second;
  }
  if (!f) throw OutDbError("Unknown output database kind: " + std::string(kind));
  return f(dbName, connect);
}

}  // namespace vdn
