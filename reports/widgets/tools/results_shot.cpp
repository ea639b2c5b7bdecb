// Saves pictures of the Simulation Results window over a small hand-made outputs database,
// three variables chosen, and of the table it writes, as results.png and results_table.png
// in the folder given on the command line.
#include "reports/widgets/dlgchart.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/comptests.h"
#include "outdbfixture.h"
#include "reports/widgets/browser.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace vdn;

namespace {

// Builds a read-only property from its XML declaration; the type text is placed between the
// property tags as it is given.
std::unique_ptr<TCompProperty> prop(const std::string& name, const std::string& type) {
  return std::make_unique<TCompProperty>("<property name=\"" + name +
                                         "\" access=\"read\" init=\"T\">" + type + "</property>");
}

// A result source with exactly one simulation: a document named "Farm" holding one output
// component whose dbname is the database file written in main.
class Sources : public TResultSources {
 public:
  explicit Sources(const std::string& file) {
    doc.setName("Farm");
    auto c = std::make_unique<TDXLComponent>();
    c->setName("outputs");
    c->setExecutable("output.so");
    c->setCompClass("output");
    // "outputs" is an array of records with a string varname field; one element is made for it
    // further down.
    c->addProperty(prop("outputs",
                        "<type array=\"T\"><element><field name=\"varname\" kind=\"string\"/>"
                        "</element></type>"));
    for (const char* n : {"dbname", "kind", "title"})
      c->addProperty(prop(n, "<type kind=\"string\"/>"));
    c->getPropertyByName("dbname")->setValue(file);
    c->getPropertyByName("kind")->setValue(std::string("MS Access"));
    c->getPropertyByName("title")->setValue(std::string("Farm outputs"));
    c->getPropertyByName("outputs")->setElementCount(1);
    doc.addComp(std::move(c));
  }
  // Hands the single simulation to the callback and reports a count of 1. Its window and document
  // point at this object's members, so they are valid only while this Sources object lives.
  int visitSimulations(const std::function<void(const TResultSimulation&)>& add) override {
    TResultSimulation s;
    s.window = &window;
    s.document = &doc;
    add(s);
    return 1;
  }
  bool outputDBExists(const std::string& dbName, const std::string& kind) override {
    return vdn::outputDBExists(dbName, kind);
  }
  QObject window;
  TDXLSimulation doc;
};

// Searches only the node's direct children, by variable name, and returns nullptr when none
// matches.
TVTNode* child(TVTNode* n, const std::string& name) {
  for (auto& c : n->children)
    if (c->rec.varName == name) return c.get();
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Pictures go to the folder named by the first argument, or else to the current directory.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

  testdb::Database db;
  db.simName = "Farm";
  // Ids 1 to 5 here are the ids that the row values below refer to.
  db.attrs = {{1, "paddock.rain", -1, 1, 5, 1, "mm"},
              {2, "paddock.pasture", -1, 2, 99, 0, "-"},
              {3, "paddock.pasture[1]", 2, 1, 5, 0, "kg/ha"},
              {4, "paddock.pasture[2]", 2, 2, 5, 0, "kg/ha"},
              {5, "clock.day", -1, 3, 3, 0, "-"}};
  testdb::Run run{1, "Base run", testdb::day(1995, 1, 1), testdb::day(1995, 1, 20), {}};
  // Twenty daily rows. At d = 5, for example, rain is (5 % 4) * 2.5 = 2.5, pasture element 1 is
  // 1500 + 100 = 1600, element 2 is 925, and the day counter is 6.
  for (int d = 0; d < 20; ++d) {
    testdb::Row row{testdb::day(1995, 1, 1 + d), {}, std::nullopt};
    row.rec.reals = {{1, static_cast<float>(d % 4) * 2.5f},
                     {3, 1500.0f + 20.0f * static_cast<float>(d)},
                     {4, 900.0f + 5.0f * static_cast<float>(d)},
                     {5, static_cast<float>(d + 1)}};
    run.rows.push_back(std::move(row));
  }
  db.runs.push_back(std::move(run));
  // This file name is the dbname the Sources component receives.
  const std::string file = makePrivateTempSubfolder("results-shot") + "farm.mdb";
  testdb::writeSqlite(db, file);

  Sources sources(file);
  QMdiArea area;
  area.resize(900, 640);
  // addSubWindow wraps dlg in a sub-window that owns it, so main never deletes it.
  auto* dlg = new TDlgChart(sources, nullptr);
  area.addSubWindow(dlg);
  // The available tree must be built before the lookups below walk Farm, outputs, paddock.
  dlg->BuildOutputList();
  TVTNode* paddock = child(child(child(dlg->availableTree().root(), "Farm"), "outputs"), "paddock");
  dlg->tickAvailable(child(paddock, "rain"), true);
  dlg->tickAvailable(child(paddock, "pasture"), true);
  area.show();
  dlg->show();
  dlg->resize(640, 420);
  dlg->ExpandTree();
  // Waits for the area to appear, then another 150 ms so layout and painting settle before
  // grabbing; a failure to show is only reported.
  if (!QTest::qWaitForWindowExposed(&area)) std::fprintf(stderr, "results_shot: not shown\n");
  QTest::qWait(150);
  int failed = 0;
  // Renders a widget into a PNG in the output folder and counts each save that fails.
  const auto save = [&](QWidget* w, const char* name) {
    const QString path = QDir(out).filePath(QString::fromLatin1(name));
    if (!w->grab().save(path)) {
      std::fprintf(stderr, "results_shot: cannot save %s\n", qPrintable(path));
      ++failed;
    }
  };
  save(dlg, "results.png");
  // BitBtnTableClick returns the browser it opens, or null; with no browser the table picture
  // counts as a failure.
  if (TfrmBrowser* b = dlg->BitBtnTableClick()) {
    b->resize(700, 480);
    QTest::qWait(150);
    save(b, "results_table.png");
    b->close();
  } else {
    std::fprintf(stderr, "results_shot: no table\n");
    ++failed;
  }
  // The exit code is 0 only when both pictures were saved.
  return failed == 0 ? 0 : 1;
}
