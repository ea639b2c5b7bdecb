// Factor values, the treatments built from them and the runs each treatment becomes.
#include "gui/cwsim.h"

#include "core/osinterface.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vdn {
namespace {

// Tests create one of these as "quiet" to keep simulation messages out of the test output.
struct MessageCatcher {
  std::vector<std::string> lines;
  MessageCatcher() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  ~MessageCatcher() { setMessageSink(nullptr); }
};

// Builds a component whose executable and class are derived from its name, with an empty init
// section. The simulation takes ownership. The returned raw pointer stays usable while the
// simulation lives.
TDXLComponent* addPlain(TCWSimulation& sim, const std::string& name,
                        TDXLComponent* parent = nullptr) {
  auto c = std::make_unique<TDXLComponent>(parent, "");
  c->setName(name);
  c->setExecutable("/nowhere/" + name + ".so");
  c->setCompClass(name + "class");
  c->setInitText("<initdata><![CDATA[<initsection/>]]></initdata>");
  TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

// Adds a top-level factor value for base, with base's fully qualified name as its replaces text.
// No parent value is given, and the false argument means no copies of base's children are made.
TVDComponent* addValue(TCWSimulation& sim, TDXLComponent* base, const std::string& name) {
  TVDComponent* v = sim.addFactorValue(base, sim.getFQNofComp(base), nullptr, false);
  v->setName(name);
  return v;
}

// Joins a run's factor value names with "-" up to the first empty name. For example, "f0v1",
// "f1v2", "" gives "f0v1-f1v2".
std::vector<std::string> runNames(TCWSimulation& sim) {
  std::vector<std::string> out;
  for (int i = 0; i < sim.ProcessList().count(); ++i) {
    TProcessInst* p = sim.ProcessList().getProc(i);
    std::string n;
    for (const std::string& s : p->FactorValueNames) {
      if (s.empty()) break;
      n += (n.empty() ? "" : "-") + s;
    }
    out.push_back(n);
  }
  return out;
}

// Treatments are every combination of one value per factor, with the last factor changing fastest.
// For example, 2 and 3 values give six runs, from f0v0-f1v0 up to f0v1-f1v2. With 10 as the live
// limit, each run keeps an in-memory simulation and writes no script file.
TEST(SimdocFactors, TreatmentOrderAndRunIds) {
  MessageCatcher quiet;
  struct Case {
    std::vector<int> values;  // value count per factor
    std::vector<std::string> expected;
  } cases[] = {
      {{3}, {"f0v0", "f0v1", "f0v2"}},
      {{2, 3}, {"f0v0-f1v0", "f0v0-f1v1", "f0v0-f1v2", "f0v1-f1v0", "f0v1-f1v1", "f0v1-f1v2"}},
      {{1, 2, 1}, {"f0v0-f1v0-f2v0", "f0v0-f1v1-f2v0"}},
  };
  for (const Case& c : cases) {
    TCWSimulation sim;
    sim.setName("doc");
    for (std::size_t f = 0; f < c.values.size(); ++f) {
      TDXLComponent* base = addPlain(sim, "comp" + std::to_string(f));
      for (int v = 0; v < c.values[f]; ++v)
        addValue(sim, base, "f" + std::to_string(f) + "v" + std::to_string(v));
    }
    EXPECT_EQ(sim.getFactorCount(), static_cast<int>(c.values.size()));
    EXPECT_EQ(sim.CountTreatments(), static_cast<long long>(c.expected.size()));
    int progressSeen = -1;
    bool wentDown = false;
    // The hook runs during building. It records whether the creation progress ever decreased.
    sim.setPendingEventsHook([&] {
      if (sim.CreationProgress() < progressSeen) wentDown = true;
      progressSeen = sim.CreationProgress();
    });
    sim.buildAnalysis(10);
    EXPECT_EQ(runNames(sim), c.expected);
    for (int i = 0; i < sim.ProcessList().count(); ++i) {
      TProcessInst* p = sim.ProcessList().getProc(i);
      // Run ids count from 1 in treatment order, and every new run starts with status -1.
      EXPECT_EQ(p->Runid, i + 1);
      EXPECT_EQ(p->Status, -1);
      ASSERT_TRUE(p->Simulation);
      EXPECT_TRUE(p->ScriptFilename.empty());
    }
    EXPECT_FALSE(wentDown);
    EXPECT_EQ(sim.CreationProgress(), 100);
  }
}

// Factors are ordered by a depth-first walk of the component tree, not by insertion order. a1's
// values therefore come before b's.
TEST(SimdocFactors, FactorOrderIsDepthFirstOverTheTree) {
  MessageCatcher quiet;
  TCWSimulation sim;
  TDXLComponent* a = addPlain(sim, "a");
  TDXLComponent* b = addPlain(sim, "b");
  TDXLComponent* a1 = addPlain(sim, "a1", a);  // listed after b, but a's subtree comes first
  addValue(sim, b, "b1");
  addValue(sim, a1, "x1");
  addValue(sim, a1, "x2");
  sim.buildAnalysis(10);
  EXPECT_EQ(runNames(sim), (std::vector<std::string>{"x1-b1", "x2-b1"}));
}

// In each run, component "a" takes its version from that run's value, while the base component in
// the document keeps its own empty version.
TEST(SimdocFactors, EachTreatmentRunsItsOwnValues) {
  MessageCatcher quiet;
  TCWSimulation sim;
  TDXLComponent* a = addPlain(sim, "a");
  TVDComponent* v1 = addValue(sim, a, "first");
  v1->setVersion("1");
  TVDComponent* v2 = addValue(sim, a, "second");
  v2->setVersion("2");
  sim.buildAnalysis(10);
  ASSERT_EQ(sim.ProcessList().count(), 2);
  // The applied value keeps the base component's name and takes the rest from the value.
  for (int i = 0; i < 2; ++i) {
    TDXLComponent* c = sim.ProcessList().getProc(i)->Simulation->getCompByName("a");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Version(), std::to_string(i + 1));
  }
  // The document itself is untouched.
  EXPECT_EQ(a->Version(), "");
}

// Value "crop" holds a child value "wheat" based on grass, which was the second component added.
// Value "plain" has no child values.
TEST(SimdocFactors, AValueWithoutChildrenRunsTheBaseChildren) {
  MessageCatcher quiet;
  TCWSimulation sim;
  TDXLComponent* pad = addPlain(sim, "paddock");
  addPlain(sim, "grass", pad);
  TVDComponent* crop = addValue(sim, pad, "crop");
  // An empty replaces text and a parent value make this a child value of crop.
  sim.addFactorValue(sim.getComp(1), "", crop, false)->setName("wheat");
  addValue(sim, pad, "plain");
  sim.buildAnalysis(10);
  ASSERT_EQ(sim.ProcessList().count(), 2);
  auto children = [&](int run) {
    TDXLSimulation& s = *sim.ProcessList().getProc(run)->Simulation;
    std::vector<TDXLComponent*> list;
    s.getChildComponents(s.getCompByName("paddock"), list);
    std::vector<std::string> names;
    for (TDXLComponent* c : list) names.push_back(c->Name());
    return names;
  };
  // The run for crop holds wheat under the paddock instead of grass. The run for plain keeps the
  // base child grass.
  EXPECT_EQ(children(0), (std::vector<std::string>{"wheat"}));
  EXPECT_EQ(children(1), (std::vector<std::string>{"grass"}));
}

// A child value adds no factor and counts for neither its own base component nor the factor count.
// It does count in the overall value total.
TEST(SimdocFactors, OnlyTopLevelValuesMakeAFactor) {
  TCWSimulation sim;
  TDXLComponent* a = addPlain(sim, "a");
  TDXLComponent* b = addPlain(sim, "b");
  TVDComponent* v = addValue(sim, a, "va");
  sim.addFactorValue(b, "b", v, false);  // a child value, even with a replaces text
  EXPECT_EQ(sim.getFactorCount(), 1);
  EXPECT_EQ(sim.getFactorValueCount(b), 0);
  EXPECT_EQ(sim.getFactorValueCount(), 2);
}

// A value is tied to its base component by replaces text. After a rename, the base cannot be found
// until updateFactorSubst rewrites "a" to "renamed".
TEST(SimdocFactors, RenamingKeepsValuesOnlyWithTheSubstitution) {
  TCWSimulation sim;
  TDXLComponent* a = addPlain(sim, "a");
  TVDComponent* v = addValue(sim, a, "va");
  a->setName("renamed");
  EXPECT_EQ(sim.getBaseComp(v), nullptr);
  EXPECT_FALSE(sim.hasMultiDimensions());
  sim.updateFactorSubst("a", "renamed");
  EXPECT_EQ(sim.getBaseComp(v), a);
  EXPECT_EQ(sim.getFactorCount(), 1);
}

// Passing true copies kid and grandkid as child values, giving four values in all: keep, v and the
// two copies. Deleting v removes those copies with it.
TEST(SimdocFactors, DeletingAValueDeletesItsChildren) {
  TCWSimulation sim;
  TDXLComponent* a = addPlain(sim, "a");
  TDXLComponent* child = addPlain(sim, "kid", a);
  addPlain(sim, "grandkid", child);
  TVDComponent* keep = addValue(sim, a, "keep");
  TVDComponent* v = sim.addFactorValue(a, "a", nullptr, true);  // with copies of kid and grandkid
  EXPECT_EQ(sim.getFactorValueCount(), 4);
  sim.delFactorValue(v);
  EXPECT_EQ(sim.getFactorValueCount(), 1);
  EXPECT_EQ(sim.getFactorValue(0), keep);
  // The clone carries the given replaces text. Moving it onto keep puts it first, and moving a
  // value onto itself is refused.
  TVDComponent* c = sim.cloneFactorValue(keep, "a", nullptr, true);
  EXPECT_EQ(c->replaces, "a");
  EXPECT_TRUE(sim.moveFactorComp(c, keep));
  EXPECT_EQ(sim.getFactorValue(0), c);
  EXPECT_FALSE(sim.moveFactorComp(c, c));
}

// With no factor value the analysis throws, adds no run, and still leaves progress at 100.
TEST(SimdocFactors, RefusedAnalysesAddNoRun) {
  MessageCatcher quiet;
  TCWSimulation none;
  addPlain(none, "a");
  EXPECT_THROW(none.buildAnalysis(10), TCWSimError);
  EXPECT_EQ(none.ProcessList().count(), 0);
  EXPECT_EQ(none.CreationProgress(), 100);

  TCWSimulation many;
  // Each of the 21 components gets one value, making 21 factors. The refusal names that count, and
  // no run is added.
  for (int f = 0; f < 21; ++f) addValue(many, addPlain(many, "c" + std::to_string(f)), "v");
  try {
    many.buildAnalysis(10);
    ADD_FAILURE() << "21 factors built";
  } catch (const TCWSimError& e) {
    EXPECT_NE(std::string(e.what()).find("21 factors"), std::string::npos) << e.what();
  }
  EXPECT_EQ(many.ProcessList().count(), 0);
}

// Six treatments exceed the live limit of 5, so each run is written to a script file and holds no
// live simulation.
TEST(SimdocRuns, ScriptFilesWhenTreatmentsExceedTheLiveLimit) {
  MessageCatcher quiet;
  TCWSimulation sim;
  sim.setName("doc");
  TDXLComponent* a = addPlain(sim, "a");
  TDXLComponent* b = addPlain(sim, "b");
  addValue(sim, a, "a1");
  addValue(sim, a, "a2");
  for (const char* n : {"b1", "b2", "b3"}) addValue(sim, b, n);
  sim.buildAnalysis(5);
  ASSERT_EQ(sim.ProcessList().count(), 6);
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    TProcessInst* p = sim.ProcessList().getProc(i);
    EXPECT_FALSE(p->Simulation);
    ASSERT_FALSE(p->ScriptFilename.empty());
    // Script files go under the private temp folder with owner-only read and write permission.
    // Script() reads the text back from the file.
    EXPECT_EQ(p->ScriptFilename.rfind(privateTempFolder(), 0), 0u) << p->ScriptFilename;
    struct stat st {};
    ASSERT_EQ(::stat(p->ScriptFilename.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(p->Script().find("<simulation name=\"doc\">"), std::string::npos);
    files.push_back(p->ScriptFilename);
  }
  // The file name joins the file forms of the run's value names with "__" and adds ".sdml". For
  // example, a1 and b1 give "a1__b1.sdml".
  EXPECT_EQ(std::filesystem::path(files[0]).filename(), "a1__b1.sdml");
  // Deleting the temp files removes every run's script.
  sim.ProcessList().deleteTempFiles();
  for (const std::string& f : files) EXPECT_FALSE(TOSInterface::fileExists(f)) << f;
}

// A leading dot, and each character that is not an ASCII letter, digit or inner dot, becomes one
// underscore. A two-byte é also becomes a single underscore. The form is capped at 100 characters.
TEST(SimdocRuns, FileFormsAndTakenNames) {
  struct Case {
    const char* descr;
    const char* form;
  } cases[] = {
      {"High N, site A?", "High_N__site_A_"},
      {"../x", "_._x"},
      {"a\\b/c", "a_b_c"},
      {".hidden", "_hidden"},
      {"\u00e9t\u00e9", "_t_"},
  };
  for (const Case& c : cases) EXPECT_EQ(TCWSimulation::runFileForm(c.descr), c.form) << c.descr;
  EXPECT_EQ(TCWSimulation::runFileForm(std::string(300, 'x')).size(), 100u);

  MessageCatcher quiet;
  TCWSimulation sim;
  addPlain(sim, "a");
  const std::string folder = makePrivateTempSubfolder("runs");
  sim.setRunScriptFolder(folder);
  TNameArray names;
  names[0] = "High N";
  names[1] = "site A?";
  // Names "High N" and "site A?" become "High_N__site_A_". A second run with the same names keeps
  // that stem but gets a different file name, and the first file stays.
  TProcessInst* first = sim.addSimToProcessList(sim, 1, names, -1);
  EXPECT_EQ(first->ScriptFilename, folder + "High_N__site_A_.sdml");
  TProcessInst* second = sim.addSimToProcessList(sim, 1, names, -1);
  const std::string name = std::filesystem::path(second->ScriptFilename).filename();
  EXPECT_EQ(name.rfind("High_N__site_A_", 0), 0u);
  EXPECT_NE(name, "High_N__site_A_.sdml");
  EXPECT_EQ(second->Runid, 2);
  EXPECT_TRUE(TOSInterface::fileExists(first->ScriptFilename));
}

// Failing to write into a missing folder throws. The two runs already added, and their files, are
// left in place.
TEST(SimdocRuns, AScriptThatCannotBeWrittenKeepsTheEarlierRuns) {
  MessageCatcher quiet;
  TCWSimulation sim;
  addPlain(sim, "a");
  const std::string folder = makePrivateTempSubfolder("runs");
  sim.setRunScriptFolder(folder);
  TNameArray names;
  names[0] = "one";
  sim.addSimToProcessList(sim, 0, names, -1);
  names[0] = "two";
  sim.addSimToProcessList(sim, 0, names, -1);
  sim.setRunScriptFolder(folder + "gone/");
  names[0] = "three";
  EXPECT_THROW(sim.addSimToProcessList(sim, 0, names, -1), std::runtime_error);
  ASSERT_EQ(sim.ProcessList().count(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(TOSInterface::fileExists(sim.ProcessList().getProc(i)->ScriptFilename));
}

// Within the live limit of 10, the run holds a simulation with the document's one component. Names
// after the first stay empty.
TEST(SimdocRuns, SingleRunDescription) {
  MessageCatcher quiet;
  TCWSimulation sim;
  sim.setName("Trial");
  addPlain(sim, "a");
  TNameArray names;
  names[0] = "Trial";
  TProcessInst* run = sim.addSimToProcessList(sim, 1, names, 10);
  EXPECT_EQ(run->FactorValueNames[0], "Trial");
  EXPECT_EQ(run->FactorValueNames[1], "");
  ASSERT_TRUE(run->Simulation);
  EXPECT_EQ(run->Simulation->compCount(), 1);
}

// Only the part up to the second dot is read as a decimal, so "1.4.5" gives 1.4 and "2.10" gives
// 2.1. Text that does not start with a number, or uses a comma, gives 0.
TEST(SimdocVersions, NumbersAsTheyCompare) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1.4.5", 1.4}, {"2.10", 2.10}, {"2.9", 2.9}, {"3", 3.0},
               {"", 0.0},      {"beta", 0.0},  {"1,5", 0.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(TCWSimulation::versionNumber(c.text), c.value) << c.text;
  // The decimal reading ranks "2.9" above "2.10".
  EXPECT_GT(TCWSimulation::versionNumber("2.9"), TCWSimulation::versionNumber("2.10"));
}

// A new report plan is named "Report". Deleting a plan that is not in the list changes nothing,
// and out-of-range indexes give nullptr.
TEST(SimdocDocument, ReportsNotesRulesAndStats) {
  TCWSimulation sim;
  sim.setName("S");
  TReportPlanText* r = sim.addReport();
  EXPECT_EQ(r->Name, "Report");
  TReportPlanText other;
  sim.delReport(&other);
  EXPECT_EQ(sim.reportCount(), 1);
  EXPECT_EQ(sim.getReport(-1), nullptr);
  EXPECT_EQ(sim.getReport(1), nullptr);
  EXPECT_EQ(sim.getReport(0), r);
  sim.delReport(r);
  EXPECT_EQ(sim.reportCount(), 0);

  // Notes split into lines on both CRLF and LF.
  sim.setNotes("one\r\ntwo\nthree");
  EXPECT_EQ(sim.getNotes(), (std::vector<std::string>{"one", "two", "three"}));

  TDXLComponent* pad = addPlain(sim, "p1");
  pad->setCompClass("Paddock");
  addPlain(sim, "m", pad)->setCompClass("manager");
  pad->setSystem(true);
  addValue(sim, pad, "v1");
  addValue(sim, pad, "v2");
  std::vector<std::string> stats;
  // The paddock is counted by its "Paddock" class, the manager by its "manager" class, and systems
  // by the system flag. The two values on one paddock make one factor with two treatments.
  sim.getSimulationStats(stats, "/x/s.vds");
  const std::vector<std::string> expected{"Simulation details for: S",
                                          "Simulation file: /x/s.vds",
                                          "",
                                          "  Components: 2",
                                          "  Paddocks: 1",
                                          "  Managers: 1",
                                          "  Systems : 1",
                                          "  Error file path: ",
                                          "  Trace file path: ",
                                          "",
                                          "Analysis",
                                          "  Factors   : 1",
                                          "  Treatments: 2",
                                          ""};
  EXPECT_EQ(stats, expected);
  std::vector<TDXLComponent*> all;
  // A null parent gathers every component, nested ones included.
  EXPECT_EQ(sim.getAllChildComponents(nullptr, all).size(), 2u);
}

// copyFrom takes the name, components, factor values, notes and settings, but no report plans.
// Clear empties the components and values but keeps the default report.
TEST(SimdocDocument, CopyTakesTheDocumentParts) {
  TCWSimulation sim;
  sim.setName("S");
  TDXLComponent* a = addPlain(sim, "a");
  addValue(sim, a, "v1");
  sim.setNotes("n");
  sim.setDefaultReport("Nothing");
  sim.setWarnDLLUpdates(false);
  sim.setLastSaved(123.5);
  sim.addReport();
  TCWSimulation copy;
  copy.copyFrom(sim);
  EXPECT_EQ(copy.Name(), "S");
  EXPECT_EQ(copy.compCount(), 1);
  EXPECT_EQ(copy.getFactorValueCount(), 1);
  EXPECT_EQ(copy.getNotes(), sim.getNotes());
  EXPECT_EQ(copy.DefaultReport(), "Nothing");
  EXPECT_FALSE(copy.WarnDLLUpdates());
  EXPECT_EQ(copy.LastSaved(), 123.5);
  EXPECT_EQ(copy.reportCount(), 0);  // plans are not copied
  copy.Clear();
  EXPECT_EQ(copy.compCount(), 0);
  EXPECT_EQ(copy.getFactorValueCount(), 0);
  EXPECT_EQ(copy.DefaultReport(), "Nothing");
}

}  // namespace
}  // namespace vdn
