// The Simulation Results window's available tree over an outputs database of 2 000 attributes
// (40 components of 50 variables), built again in one window, against reading the same
// Attribute table with bare SQLite.
#include <QApplication>
#include <QObject>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/ratioreporter.h"
#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/comptests.h"
#include "outdbfixture.h"
#include "reports/widgets/dlgchart.h"

namespace {

// 40 components of 50 variables, 2000 attributes in all.
constexpr int kComponents = 40;
constexpr int kPerComponent = 50;

std::string databasePath() {
  // The database is written once per process and its path is kept for every later call.
  static const std::string path = [] {
    vdn::testdb::Database db;
    db.simName = "Bench";
    int id = 0;
    for (int c = 0; c < kComponents; ++c)
      for (int v = 0; v < kPerComponent; ++v) {
        ++id;
        // Attribute ids run from 1 upward, component by component. Component 3, variable 7 gets id
        // 3 * 50 + 7 + 1 = 158 and the name "farm.comp3.var7", with unit "kg".
        db.attrs.push_back(
            {id, "farm.comp" + std::to_string(c) + ".var" + std::to_string(v), -1, id, 5, 2, "kg"});
      }
    // A single run spanning two days; the tree depends on the attributes, not on the rows.
    vdn::testdb::Run run{1, "run", vdn::testdb::day(2000, 1, 1), vdn::testdb::day(2000, 1, 2), {}};
    db.runs.push_back(std::move(run));
    const std::string file = vdn::makePrivateTempSubfolder("resultstree") + "bench.mdb";
    vdn::testdb::writeSqlite(db, file);
    return file;
  }();
  return path;
}

// Builds a readable property from its XML text, with the given type element placed inside it.
std::unique_ptr<vdn::TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<vdn::TCompProperty>(
      "<property name=\"" + name + "\" access=\"read\" init=\"T\">" + type + "</property>");
}

// Supplies exactly one simulation, whose single output component names the benchmark database as
// its dbname.
class OneSimulation : public vdn::TResultSources {
 public:
  OneSimulation() {
    doc.setName("Bench");
    auto c = std::make_unique<vdn::TDXLComponent>();
    c->setName("outputs");
    c->setExecutable("output.so");
    c->setCompClass("output");
    // The outputs property is an array of records that each hold a varname string; the constructor
    // gives it one element.
    c->addProperty(prop("outputs",
                        "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
                        "</element></type>"));
    for (const char* n : {"dbname", "kind"}) c->addProperty(prop(n, "<type kind=\"string\"/>"));
    // dbname and kind must both be set for the dialog to find and open the database.
    c->getPropertyByName("dbname")->setValue(databasePath());
    c->getPropertyByName("kind")->setValue(std::string("MS Access"));
    c->getPropertyByName("outputs")->setElementCount(1);
    doc.addComp(std::move(c));
  }
  // Hands the one simulation to the caller, pointing at this object's window and document, and
  // reports a count of 1.
  int visitSimulations(const std::function<void(const vdn::TResultSimulation&)>& add) override {
    vdn::TResultSimulation s;
    s.window = &window;
    s.document = &doc;
    add(s);
    return 1;
  }
  bool outputDBExists(const std::string& dbName, const std::string& kind) override {
    return vdn::outputDBExists(dbName, kind);
  }
  QObject window;
  vdn::TDXLSimulation doc;
};

void BM_AvailableTree(benchmark::State& state) {
  OneSimulation sources;
  // The dialog is built once. Each iteration rebuilds its tree in the same window.
  vdn::TDlgChart dlg(sources, nullptr);
  for (auto _ : state) {
    // With one simulation, BuildOutputList is expected to return 1.
    const int n = dlg.BuildOutputList();
    int vars = 0;
    // Counts the nodes that carry a check type. A complete tree has one for each attribute, 2000
    // in all.
    dlg.availableTree().forEach([&](vdn::TVTNode* node) {
      if (node->checkType != vdn::TCheckType::None) ++vars;
    });
    // Either shortfall marks the run as failed instead of timing a partial tree.
    if (n != 1 || vars != kComponents * kPerComponent) state.SkipWithError("tree incomplete");
    benchmark::DoNotOptimize(vars);
  }
}

void BM_BareSqliteAttributes(benchmark::State& state) {
  const std::string file = databasePath();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      state.SkipWithError("cannot open");
      break;
    }
    sqlite3_stmt* st = nullptr;
    // Selects the same columns of every attribute, ordered by id.
    sqlite3_prepare_v2(db,
                       "SELECT attr_id, attr_name, attr_alias, parent_id, attr_index, decplaces, "
                       "attr_type, units FROM Attribute ORDER BY attr_id",
                       -1, &st, nullptr);
    std::size_t bytes = 0;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* name = sqlite3_column_text(st, 1);
      // A NULL name counts as zero bytes.
      bytes += name ? std::string(reinterpret_cast<const char*>(name)).size() : 0;
      ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Fewer than 2000 rows marks the baseline as failed.
    if (rows != kComponents * kPerComponent) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK(BM_AvailableTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteAttributes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Uses the offscreen platform unless one is already set, so the benchmark needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication is created before the benchmarks build any dialog.
  QApplication app(argc, argv);
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  vdn::bench::printRatio(reporter, "BM_AvailableTree", "BM_BareSqliteAttributes");
  return 0;
}
