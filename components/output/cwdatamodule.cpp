#include "cwdatamodule.h"

#include "core/stdstrng.h"

#include <cctype>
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

std::int16_t checkedId(int id) {
  if (id < kMinDbId || id > kMaxDbId)
    throw OutDbError("Attribute ID out of range: " + std::to_string(id));
  return static_cast<std::int16_t>(id);
}

}  // namespace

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

void TcwDataModule::takeValueRecord(const std::vector<int>& attrIds, OutputColumns& columns,
                                    float booleanTrue, ValueRecord& rec) {
  rec.reals.clear();
  rec.strings.clear();
  try {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const TOutputScalar& col = *columns[i];
      if (col.AggregCount <= 0) continue;
      if (i >= attrIds.size()) throw OutDbError("Output column without attribute: " + col.Name);
      const std::int16_t id = checkedId(attrIds[i]);
      if (col.isText())
        rec.strings.push_back({id, col.sVal()});
      else if (col.baseType == btyBool)
        rec.reals.push_back({id, col.dVal() != 0 ? booleanTrue : 0.0f});
      else
        rec.reals.push_back({id, static_cast<float>(col.dVal())});
    }
  } catch (...) {
    for (auto& c : columns) c->Clear();
    throw;
  }
  for (auto& c : columns) c->Clear();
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
