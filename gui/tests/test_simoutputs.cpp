// The Outputs page of the simulation window: the rules it follows (database kind, the location
// boxes, editable cells, stored entries), the housekeeping of output components, and the page
// itself on a loaded document.
#include "gui/simoutputs.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/vtcontainer.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/nvsession.h"
#include "gui/simform.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAbstractProxyModel>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is written, flushed and closed by the end of this
// statement, before any later line opens it; binary mode writes the text byte for byte and
// replaces any existing file.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// -- rules ------------------------------------------------------------------------------------

TEST(OutputsRules, KindAndBoxesFollowTheExtension) {
  // Each case pairs a path and a typed host with the database kind and the location view expected
  // for them.
  struct Case {
    std::string path, host;
    const char* kind;
    TLocationView view;
  } cases[] = {
      {"C:\\data\\run.fdb", "", "Interbase", {true, "localhost"}},
      {"/data/RUN.FDB", "dbserver", "Interbase", {true, "dbserver"}},
      {"/data/run.fdb ", "  ", "Interbase", {true, "localhost"}},
      {"C:\\data\\run.mdb", "dbserver", "MS Access", {false, "dbserver"}},
      {"/data/run.db", "", "MS Access", {false, ""}},
      {"/data/fdb", "", "MS Access", {false, ""}},
      {"", "", "MS Access", {false, ""}},
  };
  // Both rules are checked on the same inputs. The cases show that only a final ".fdb" suffix, in
  // any letter case and even with trailing blanks, selects Interbase. A blank or all-space host
  // then shows as "localhost". For Access the host boxes are hidden but the typed host is still
  // carried in the view. "/data/fdb" has no dot, so it stays Access.
  for (const Case& c : cases) {
    EXPECT_EQ(dbKindForPath(c.path), c.kind) << c.path;
    EXPECT_EQ(locationView(c.path, c.host), c.view) << c.path;
  }
}

// Surrounding spaces are accepted, but anything other than a whole number gives -1. That includes
// a fraction, trailing letters, an empty box and a value too large for an int such as 99999999999.
// A typed "-1" therefore cannot be told apart from a rejected entry.
TEST(OutputsRules, DecimalPlacesAsTyped) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {{"2", 2},    {" 3 ", 3}, {"0", 0},   {"-1", -1},         {"two", -1},
               {"2.5", -1}, {"", -1},   {"4x", -1}, {"99999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(decPlacesFromText(c.text), c.expected) << c.text;
}

// Inputs are column, whether the row is a property, whether its value is scalar text, and whether
// it sits under a ticked node.
TEST(OutputsRules, EditableCells) {
  struct Case {
    int column;
    bool property, scalarText, underTicked, expected;
  } cases[] = {
      {0, true, false, false, false},  {1, true, false, false, true},
      {2, true, false, false, true},   {3, true, false, false, true},
      {1, false, false, false, false}, {2, false, false, false, false},
      {3, false, false, false, true},  {1, true, true, false, false},
      {2, true, true, false, false},   {3, true, true, false, true},
      {1, true, false, true, false},   {2, true, false, true, false},
      {3, true, false, true, true},    {4, true, false, false, false},
  };
  // By the table, column 0 and column 4 are never editable and column 3 is editable in every case
  // listed. Columns 1 and 2 are editable only for a property that is not scalar text and not under
  // a ticked node. The failure message prints the four inputs run together, e.g. "1100".
  for (const Case& c : cases)
    EXPECT_EQ(outputCellEditable(c.column, c.property, c.scalarText, c.underTicked), c.expected)
        << c.column << c.property << c.scalarText << c.underTicked;
}

// Entries are varname, alias, aggregation, decimal places. An empty varname drops the entry even
// when it has an alias ("lost"), an empty alias is filled with the varname, and the order of the
// kept entries is unchanged.
TEST(OutputsRules, StoredEntriesSkipUnnamedOnesAndFillTheAlias) {
  const std::vector<TOutputEntry> list = {{"clock.day", "", "none", 0},
                                          {"", "lost", "sum", 2},
                                          {"paddock.area", "area", "mean", 3},
                                          {"", "", "", 0}};
  const std::vector<TOutputEntry> expected = {{"clock.day", "clock.day", "none", 0},
                                              {"paddock.area", "area", "mean", 3}};
  EXPECT_EQ(storedOutputEntries(list), expected);
}

// -- documents --------------------------------------------------------------------------------

struct Quiet {
  // Every message text sent while the object lives, in arrival order.
  std::vector<std::string> lines;
  // The sink captures this, so a Quiet must stay where it was built for as long as the sink is
  // installed.
  Quiet() {
    setMessageSink([this](TMessageKind, const std::string& text) { lines.push_back(text); });
  }
  // Removing the sink keeps later messages from reaching the lambda of a destroyed object.
  ~Quiet() { setMessageSink(nullptr); }
};

// Builds an Output component whose interval is fixed at 2 months; later page tests rely on those
// two values. The arguments are pasted into the XML and the CDATA section without escaping, so
// they must not hold markup characters or "]]>". Outputs is the raw inner text of the array,
// normally a run of entry() results.
std::string outputComponent(const std::string& name, const std::string& db, const std::string& kind,
                            const std::string& host, const std::string& outputs) {
  return R"(
  <component name=")" +
         name + R"(" active="T" class="Output">
    <executable name="output.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="dbname" kind="string"><val>)" +
         db + R"(</val></init>
      <init name="kind" kind="string"><val>)" +
         kind + R"(</val></init>
      <init name="hostname" kind="string"><val>)" +
         host + R"(</val></init>
      <init name="username" kind="string"><val>SYSDBA</val></init>
      <init name="password" kind="string"><val>********</val></init>
      <init name="interval" kind="integer4"><val>2</val></init>
      <init name="intervalunit" kind="string"><val>month</val></init>
      <init name="outputs" array="T">)" +
         outputs + R"(</init>
    </initsection>]]></initdata>
  </component>)";
}

// One output element for var with alias "a", no aggregation and one decimal place; the alias lets
// tests see whether a stored entry was rewritten.
std::string entry(const std::string& var) {
  return "<element><field name=\"varname\" kind=\"string\"><val>" + var +
         "</val></field><field name=\"alias\" kind=\"string\"><val>a</val></field>"
         "<field name=\"aggreg\" kind=\"string\"><val>none</val></field>"
         "<field name=\"decplaces\" kind=\"integer4\"><val>1</val></field></element>";
}

// Wraps the given components in a simulation named "farm". It holds a clock, a paddock and a
// pasture nested inside the paddock, so that component's dotted name is "paddock.pasture". The
// extra components follow the paddock and come before the empty scenarios.
std::string documentText(const std::string& components) {
  return R"(<?xml version="1.0"?>
<cwsimulation name="farm">
  <cwsversion>1.0</cwsversion>
  <component name="clock" active="T" class="time server">
    <executable name="Horolan.dll" version="1.1"/>
    <initdata><![CDATA[<initsection>
      <init name="start" kind="string"><val>2000/01/01</val></init>
      <init name="finish" kind="string"><val>2000/01/11</val></init>
      <init name="timestep" kind="integer4"><val>1</val></init>
      <init name="timeunit" kind="string"><val>day</val></init>
    </initsection>]]></initdata>
  </component>
  <component name="paddock" active="T" class="paddock">
    <executable name="paddock.dll" version="1.0"/>
    <component name="pasture" active="T" class="paddock">
      <executable name="paddock.dll" version="1.0"/>
    </component>
  </component>)" +
         components + R"(
  <scenarios></scenarios>
</cwsimulation>
)";
}

// Members are built in declaration order. The message sink is installed first, the temp folder is
// made next, and the old XDG_CONFIG_HOME is read before the constructor body changes it. dir ends
// with a separator, since paths are formed as dir + name.
struct DocFixture {
  Quiet quiet;
  std::string dir = makePrivateTempSubfolder("outputs");
  std::string oldXdg = TOSInterface::getEnvVariable("XDG_CONFIG_HOME");
  TCWSimulation doc;
  DocFixture() {
    ::setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    doc.setProgramDir(VDN_BIN_DIR);
  }
  ~DocFixture() {
    TDXLComponent::setLibraryFolder("");
    setProgramDatabasePassword("");
    // A variable that was set but empty is indistinguishable here from one that was unset, so it
    // ends up unset.
    if (oldXdg.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  }
  // ASSERT_TRUE inside this void helper only returns from load; the calling test keeps running, so
  // callers check results themselves (e.g. with ASSERT_TRUE on getCompByName).
  void load(const std::string& components) {
    TModelList none;
    ASSERT_TRUE(doc.createSimulation(documentTextFromBytes(documentText(components)), &none, dir));
  }
};

// An SQLite file with the tables of an outputs database.
void makeOutputsDatabase(const std::string& path, bool allTables = true) {
  // Creates or opens an SQLite file; the table names are what matter to the deletion rule, not
  // their columns.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql =
      "CREATE TABLE Simulation (sim_id INTEGER); CREATE TABLE SimRun (run_id INTEGER);"
      "CREATE TABLE Attribute (attr_id INTEGER);";
  // Leaving out AttrValues gives a file with only three of the four tables.
  if (allTables) sql += "CREATE TABLE AttrValues (run_id INTEGER);";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// All four entries name existing components, so the first prune removes nothing and returns 0.
// Deleting paddock.pasture leaves two entries without a component; prune returns that count, 2.
// The survivors keep their order.
TEST(OutputsHousekeeping, PruneRemovesEntriesOfADeletedComponent) {
  DocFixture f;
  f.load(outputComponent("out", f.dir + "a.mdb", "MS Access", "",
                         entry("paddock.pasture.green") + entry("clock.day") +
                             entry("paddock.pasture.dead") + entry("paddock.area")));
  ASSERT_EQ(readOutputList(*f.doc.getCompByName("out")).size(), 4u);
  EXPECT_EQ(pruneOutputs(f.doc), 0);
  TDXLComponent* pasture = f.doc.getCompByName("paddock.pasture");
  ASSERT_TRUE(pasture);
  ASSERT_TRUE(f.doc.delComp(pasture));
  EXPECT_EQ(pruneOutputs(f.doc), 2);
  std::vector<std::string> left;
  for (const TOutputEntry& e : readOutputList(*f.doc.getCompByName("out")))
    left.push_back(e.varname);
  EXPECT_EQ(left, (std::vector<std::string>{"clock.day", "paddock.area"}));
}

// With no document file, the database goes into the working folder as component name plus ".mdb"
// ("work/outputs.mdb"), cwsnam is empty, title takes the simulation name and the output list is
// emptied. Once a document path is given, the database moves to the document's folder and cwsnam
// records the document path.
TEST(OutputsHousekeeping, ANewComponentGetsADatabaseBesideTheDocument) {
  DocFixture f;
  f.load(outputComponent("outputs", "x.mdb", "MS Access", "", entry("clock.day")));
  TDXLComponent* out = f.doc.getCompByName("outputs");
  ASSERT_TRUE(out);
  initOutputComponent(*out, "", "farm", f.dir + "work");
  EXPECT_EQ(out->getInitStringByName("dbname"), f.dir + "work/outputs.mdb");
  EXPECT_EQ(out->getInitStringByName("cwsnam"), "");
  EXPECT_EQ(out->getInitStringByName("title"), "farm");
  EXPECT_TRUE(readOutputList(*out).empty());
  initOutputComponent(*out, f.dir + "saved/farm.vds", "farm", f.dir + "work");
  EXPECT_EQ(out->getInitStringByName("dbname"), f.dir + "saved/outputs.mdb");
  EXPECT_EQ(out->getInitStringByName("cwsnam"), f.dir + "saved/farm.vds");
}

// The predicate stands in for the file system, so each case fixes which names count as taken.
TEST(OutputsHousekeeping, ANewOutputsDatabaseIsNoOtherSimulations) {
  struct Case {
    const char* what;
    std::string docFile;
    std::string component;
    std::vector<std::string> taken;
    std::string expected;
  } cases[] = {
      {"a new document", "", "output", {}, "/w/output.mdb"},
      {"a new document beside another's",
       "",
       "output",
       {"/w/output.mdb", "/w/output1.mdb"},
       "/w/output2.mdb"},
      {"a saved document", "/d/farm.vds", "output", {}, "/d/farm.mdb"},
      {"its second output", "/d/farm.vds", "monthly", {"/d/farm.mdb"}, "/d/farm_monthly.mdb"},
      {"and a file of that name",
       "/d/farm.vds",
       "monthly",
       {"/d/farm.mdb", "/d/farm_monthly.mdb"},
       "/d/farm_monthly1.mdb"},
      {"a name with dots", "/d/farm.v2.vds", "output", {}, "/d/farm.v2.mdb"},
  };
  // A new document uses the working folder and the component name, counting up (output1, output2)
  // past taken names. A saved document uses its own stem with only the last extension replaced
  // ("farm.v2" keeps its dot). If that is taken, "_component" is added, then a number, e.g.
  // farm_monthly1.mdb.
  for (const Case& c : cases) {
    const auto taken = [&](const std::string& path) {
      return std::find(c.taken.begin(), c.taken.end(), path) != c.taken.end();
    };
    EXPECT_EQ(defaultOutputDatabase(c.docFile, c.component, "/w", taken), c.expected) << c.what;
  }
}

// Writing replaces the two loaded entries. The nameless entry is dropped, an empty alias becomes
// the varname, and -1 decimal places are stored as given.
TEST(OutputsHousekeeping, WriteOutputListStoresOnlyNamedEntries) {
  DocFixture f;
  f.load(outputComponent("out", "x.mdb", "MS Access", "", entry("clock.day") + entry("clock.x")));
  TDXLComponent* out = f.doc.getCompByName("out");
  ASSERT_TRUE(writeOutputList(*out, {{"clock.year", "", "sum", 2},
                                     {"", "gap", "none", 0},
                                     {"paddock.area", "area", "mean", -1}}));
  const std::vector<TOutputEntry> expected = {{"clock.year", "clock.year", "sum", 2},
                                              {"paddock.area", "area", "mean", -1}};
  EXPECT_EQ(readOutputList(*out), expected);
  // The init section written out has exactly the two elements.
  const std::string init = out->getInitSection(0, false, false);
  int elements = 0;
  // Counts occurrences by restarting each search one character past the last hit.
  for (std::size_t at = init.find("<element"); at != std::string::npos;
       at = init.find("<element", at + 1))
    ++elements;
  EXPECT_EQ(elements, 2) << init;
  // The stored order follows the list order.
  EXPECT_LT(init.find("clock.year"), init.find("paddock.area"));
  // The dropped entry's alias must not appear anywhere in the written section.
  EXPECT_EQ(init.find("gap"), std::string::npos);
}

// Six components cover the cases. A is a complete local SQLite file. B is a text file and C has
// the Interbase kind with a host, although its file is complete. D lacks a table, E's folder does
// not exist and G's path is the folder itself.
TEST(OutputsHousekeeping, OnlyLocalOutputsDatabasesAreDeleted) {
  DocFixture f;
  makeOutputsDatabase(f.dir + "results.mdb");
  makeOutputsDatabase(f.dir + "remote.mdb");
  makeOutputsDatabase(f.dir + "three.mdb", false);
  writeFile(f.dir + "notes.mdb", "my notes, not a database\n");
  f.load(outputComponent("a", f.dir + "results.mdb", "MS Access", "", "") +
         outputComponent("b", f.dir + "notes.mdb", "MS Access", "", "") +
         outputComponent("c", f.dir + "remote.mdb", "Interbase", "dbserver", "") +
         outputComponent("d", f.dir + "three.mdb", "MS Access", "", "") +
         outputComponent("e", f.dir + "nowhere/x.mdb", "MS Access", "", "") +
         outputComponent("g", f.dir, "MS Access", "", ""));
  // Only A qualifies, so the count is 1 and every other file and the folder survive.
  EXPECT_EQ(deleteOutputDatabases(f.doc), 1);
  EXPECT_FALSE(fs::exists(f.dir + "results.mdb"));
  EXPECT_TRUE(fs::exists(f.dir + "notes.mdb"));
  EXPECT_TRUE(fs::exists(f.dir + "remote.mdb"));
  EXPECT_TRUE(fs::exists(f.dir + "three.mdb"));
  EXPECT_TRUE(fs::is_directory(f.dir));
}

// -- the page ---------------------------------------------------------------------------------

struct PageFixture : DocFixture {
  // Ini name plus a working folder inside the temp folder.
  TNVSession session{"verdane.ini", dir + "work"};
  // Read through the page's callback on each call, so a test may change it after the page is
  // built.
  QString docFile;
  // Declared last, so it is destroyed first, while the session, docFile and document it refers to
  // still exist.
  std::unique_ptr<TSimOutputsPage> page;
  void make() {
    // The callback captures this; the page must not outlive the fixture.
    page = std::make_unique<TSimOutputsPage>(doc, session, [this] { return docFile; });
    page->resize(700, 500);
    page->show();
  }
  // Matches the node's own short name ("area"), not its dotted path, and returns the first match
  // in forEach order or nullptr.
  TVTNode* nodeNamed(const std::string& name) {
    TVTNode* found = nullptr;
    page->outputsModel().forEach([&](TVTNode* n) {
      if (!found && n->rec.varName == name) found = n;
    });
    return found;
  }
};

TEST(OutputsPage, ShowsTheComponentAndStoresOnlyWhatWasEdited) {
  PageFixture f;
  f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", entry("paddock.area")));
  f.make();
  TDXLComponent* out = f.doc.getCompByName("out");
  // Snapshot to prove that showing and storing without edits rewrites nothing.
  const std::string before = f.doc.simulationToXML(true);
  f.page->showComponent(out);
  EXPECT_EQ(f.page->pathBox()->text().toStdString(), f.dir + "first.mdb");
  EXPECT_EQ(f.page->intervalBox()->value(), 2);
  EXPECT_EQ(f.page->intervalUnitBox()->currentText(), "month");
  // The component is MS Access, so the host box is hidden.
  EXPECT_FALSE(f.page->hostBox()->isVisibleTo(f.page.get()));
  TVTNode* area = f.nodeNamed("area");
  ASSERT_TRUE(area);
  // Ticked because "paddock.area" is in the loaded output list.
  EXPECT_EQ(area->checkState, Qt::Checked);
  // Looking is not editing: the document stays as it was.
  f.page->storeToDocument();
  EXPECT_EQ(f.doc.simulationToXML(true), before);
  EXPECT_FALSE(f.page->pendingEdits());

  // A word in "Dec. places" stores -1.
  TVTTreeModel& model = f.page->outputsModel();
  // Column 2 is "Dec. places". Free text is accepted by setData and converted as decPlacesFromText
  // does, giving -1.
  ASSERT_TRUE(model.setData(model.indexOf(area, 2), "two", Qt::EditRole));
  EXPECT_TRUE(f.page->pendingEdits());
  f.page->storeToDocument();
  const auto entries = readOutputList(*out);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].varname, "paddock.area");
  EXPECT_EQ(entries[0].decplaces, -1);
}

TEST(OutputsPage, FirebirdPathShowsTheServerBoxesAndKeepsThePasswordOut) {
  PageFixture f;
  // Cleared so the password box falls back to the session's default password.
  setProgramDatabasePassword("");
  f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", entry("clock.day")));
  f.session.setDefaultDBPassword("settings-pw");
  f.make();
  TDXLComponent* out = f.doc.getCompByName("out");
  f.page->showComponent(out);
  EXPECT_EQ(f.page->passwordBox()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(f.page->passwordBox()->text(), "settings-pw");

  // Typing an .fdb path shows all six host, user and password widgets at once and fills the empty
  // host with "localhost", as locationView does.
  f.page->pathBox()->setText("C:\\data\\run.fdb");
  for (QWidget* w : std::initializer_list<QWidget*>{f.page->hostBox(), f.page->userBox(),
                                                    f.page->passwordBox(), f.page->hostLabel(),
                                                    f.page->userLabel(), f.page->passwordLabel()})
    EXPECT_TRUE(w->isVisibleTo(f.page.get())) << w->objectName().toStdString();
  EXPECT_EQ(f.page->hostBox()->text(), "localhost");
  f.page->pathBox()->setText(QString::fromStdString(f.dir + "run.fdb"));
  f.page->passwordBox()->setText("typed-pw");
  // The document keeps only kPasswordMask; the typed password goes to the per-user credential
  // store keyed by host and path.
  f.page->storeToDocument();
  EXPECT_EQ(out->getInitStringByName("kind"), "Interbase");
  EXPECT_EQ(out->getInitStringByName("hostname"), "localhost");
  EXPECT_EQ(out->getInitStringByName("password"), kPasswordMask);
  // value_or("?") turns a missing entry into a visible mismatch rather than an exception.
  EXPECT_EQ(TCredentialStore::forUser().find("localhost", f.dir + "run.fdb").value_or("?"),
            "typed-pw");
  EXPECT_EQ(f.doc.simulationToXML(true).find("typed-pw"), std::string::npos);

  // Shown again, the box has the stored password.
  f.page->showComponent(nullptr);
  f.page->showComponent(out);
  EXPECT_EQ(f.page->passwordBox()->text(), "typed-pw");

  // Back to an Access file: the boxes hide and no host is stored.
  f.page->pathBox()->setText(QString::fromStdString(f.dir + "run.mdb"));
  EXPECT_FALSE(f.page->hostBox()->isVisibleTo(f.page.get()));
  EXPECT_FALSE(f.page->passwordBox()->isVisibleTo(f.page.get()));
  f.page->storeToDocument();
  EXPECT_EQ(out->getInitStringByName("kind"), "MS Access");
  EXPECT_EQ(out->getInitStringByName("hostname"), "");
}

// The clear button is enabled only while the find box has text.
TEST(OutputsPage, SearchAndClear) {
  PageFixture f;
  f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", ""));
  f.make();
  f.page->showComponent(f.doc.getCompByName("out"));
  EXPECT_FALSE(f.page->clearButton()->isEnabled());
  // Setting the text filters the tree at once, without a separate search step.
  f.page->findBox()->setText("slope");
  EXPECT_TRUE(f.page->clearButton()->isEnabled());
  TVTNode* slope = f.nodeNamed("slope");
  ASSERT_TRUE(slope);
  EXPECT_TRUE(slope->visible);
  // The match shows in the tree: every branch above it is expanded.
  auto* proxy = qobject_cast<QAbstractProxyModel*>(f.page->outputsTree()->model());
  ASSERT_TRUE(proxy);
  // Walks from the match's parent up to, but not including, the root. Each source index is mapped
  // through the proxy, because the view shows the proxy model.
  for (TVTNode* up = slope->parent; up && up != f.page->outputsModel().root(); up = up->parent)
    EXPECT_TRUE(f.page->outputsTree()->isExpanded(
        proxy->mapFromSource(f.page->outputsModel().indexOf(up))))
        << up->rec.varName;
  TVTNode* other = nullptr;
  // The first leaf value whose name lacks "slope"; the filter must have hidden it.
  f.page->outputsModel().forEach([&](TVTNode* n) {
    if (!other && f.page->outputsModel().container()->isTypedValue(n) &&
        n->rec.varName.find("slope") == std::string::npos && n->childCount() == 0)
      other = n;
  });
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->visible);
  // Clicking empties the box, disables the button and makes hidden nodes visible again.
  f.page->clearButton()->click();
  EXPECT_TRUE(f.page->findBox()->text().isEmpty());
  EXPECT_FALSE(f.page->clearButton()->isEnabled());
  EXPECT_TRUE(other->visible);
}

// Ticking a component's box stores what ticking each of its variables would: the same
// aggregation, decimal places and alias, variable by variable.
TEST(OutputsPage, AComponentsTickStoresWhatTickingEachVariableStores) {
  // Each run builds its own fixture, so the two stored lists come from separate, untouched
  // documents.
  const auto stored = [](bool whole) {
    PageFixture f;
    f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", ""));
    f.make();
    TDXLComponent* out = f.doc.getCompByName("out");
    f.page->showComponent(out);
    TVTTreeModel& model = f.page->outputsModel();
    TVTNode* paddock = nullptr;
    // The root's first child holds the top-level components; paddock is picked from among them.
    for (auto& c : model.root()->child(0)->children)
      if (c->rec.varName == "paddock") paddock = c.get();
    EXPECT_TRUE(paddock);
    // ASSERT cannot be used in a lambda that returns a value, so a missing paddock is reported by
    // EXPECT and an empty list is returned.
    if (!paddock) return std::vector<TOutputEntry>{};
    const auto tick = [&](TVTNode* n) {
      EXPECT_TRUE(
          model.setData(model.indexOf(n), static_cast<int>(Qt::Checked), Qt::CheckStateRole))
          << n->rec.varName;
    };
    // One by one: each variable of the component and of the component below it.
    const std::function<void(TVTNode*)> tickVariables = [&](TVTNode* n) {
      // Value nodes are ticked; any other node is a component (the pasture) and is descended into.
      // tickVariables is a std::function so the lambda can call itself.
      for (auto& c : n->children)
        if (model.container()->isTypedValue(c.get()))
          tick(c.get());
        else
          tickVariables(c.get());
    };
    if (whole)
      tick(paddock);
    else
      tickVariables(paddock);
    f.page->storeToDocument();
    return readOutputList(*out);
  };
  // Both lists must match entry for entry, including order.
  const std::vector<TOutputEntry> byComponent = stored(true), oneByOne = stored(false);
  ASSERT_FALSE(oneByOne.empty());
  EXPECT_EQ(byComponent, oneByOne);
  for (const TOutputEntry& e : byComponent) {
    // Defaults for a newly ticked variable: no aggregation and the varname as alias. Area is a
    // real number and gets 2 decimal places.
    EXPECT_EQ(e.aggreg, "none") << e.varname;
    EXPECT_EQ(e.alias, e.varname);
  }
  const auto area = std::find_if(byComponent.begin(), byComponent.end(),
                                 [](const TOutputEntry& e) { return e.varname == "paddock.area"; });
  ASSERT_NE(area, byComponent.end());
  EXPECT_EQ(area->decplaces, 2) << "a real number";
}

TEST(OutputsPage, ClearAllSelectionsEmptiesTheOutputs) {
  PageFixture f;
  f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", entry("paddock.area")));
  f.make();
  TDXLComponent* out = f.doc.getCompByName("out");
  f.page->showComponent(out);
  ASSERT_EQ(f.nodeNamed("area")->checkState, Qt::Checked);
  // Clearing writes the empty list straight away, with no storeToDocument call, and unticks the
  // tree.
  f.page->clearAllOutputSelections();
  EXPECT_TRUE(readOutputList(*out).empty());
  EXPECT_EQ(f.nodeNamed("area")->checkState, Qt::Unchecked);
}

TEST(OutputsPage, BrowseProposesTheKindOfTheCurrentPath) {
  PageFixture f;
  f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", ""));
  f.make();
  f.page->showComponent(f.doc.getCompByName("out"));
  QString start, filter, chosenFilter, answer;
  // Replaces the file dialog. It gets the start folder, the filter list and the preselected
  // filter; an empty answer means cancelled. The lambda captures by reference, so answer is set
  // before each click.
  f.page->setPathChooser([&](const QString& s, const QString& fl, const QString& c) {
    start = s;
    filter = fl;
    chosenFilter = c;
    return answer;
  });
  struct Case {
    std::string path;
    QString answer, expectedStart, expectedFilter, expectedPath;
  } cases[] = {
      // A folder that exists is where the dialog starts; no suffix gets the path's kind.
      {f.dir + "missing.fdb", QString::fromStdString(f.dir + "picked"),
       QString::fromStdString(f.dir.substr(0, f.dir.size() - 1)), "Firebird database (*.fdb)",
       QString::fromStdString(f.dir + "picked.fdb")},
      {f.dir + "nowhere/run.mdb", QString::fromStdString(f.dir + "b.mdb"),
       QString::fromStdString(f.session.WorkingPath()), "MS Access Files (*.mdb)",
       QString::fromStdString(f.dir + "b.mdb")},
      // Cancelled: the path stays.
      {f.dir + "keep.mdb", "", QString::fromStdString(f.dir.substr(0, f.dir.size() - 1)),
       "MS Access Files (*.mdb)", QString::fromStdString(f.dir + "keep.mdb")},
  };
  // The start is the path's folder without the trailing separator when it exists, and the
  // session's working path otherwise. The preselected filter follows the current suffix, and an
  // answer without a suffix gets the current kind's (picked → picked.fdb).
  for (const Case& c : cases) {
    f.page->pathBox()->setText(QString::fromStdString(c.path));
    answer = c.answer;
    f.page->browseButton()->click();
    EXPECT_EQ(start, c.expectedStart) << c.path;
    EXPECT_EQ(filter, "MS Access Files (*.mdb);;Firebird database (*.fdb)");
    EXPECT_EQ(chosenFilter, c.expectedFilter) << c.path;
    EXPECT_EQ(f.page->pathBox()->text(), c.expectedPath) << c.path;
  }
}

// The tooltip of a variable's first column is its description with a line break inserted.
TEST(OutputsPage, TheHintIsTheDescriptionWrapped) {
  PageFixture f;
  f.load(outputComponent("out", f.dir + "first.mdb", "MS Access", "", ""));
  f.make();
  f.page->showComponent(f.doc.getCompByName("out"));
  TVTNode* area = f.nodeNamed("area");
  ASSERT_TRUE(area);
  auto* proxy = qobject_cast<QAbstractProxyModel*>(f.page->outputsTree()->model());
  ASSERT_TRUE(proxy);
  const QModelIndex at = proxy->mapFromSource(f.page->outputsModel().indexOf(area));
  const QString hint = proxy->data(at, Qt::ToolTipRole).toString();
  EXPECT_EQ(hint, "Area of the piece of land represented by the\ncomponent instance");
  // Index queried at column 1 with at as parent; no tooltip is expected there.
  EXPECT_TRUE(proxy->data(proxy->index(0, 1, at), Qt::ToolTipRole).isNull());
}

TEST(OutputsPage, TheWindowHasThePageAndLeavesTheDocumentUnchangedWhenViewed) {
  DocFixture f;
  writeFile(f.dir + "farm.vds", documentText(outputComponent("out", f.dir + "first.mdb",
                                                             "MS Access", "", entry("clock.day"))));
  // Registry key, no parent and a registry file inside the temp folder.
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, f.dir + "registry.xml"};
  TNVSession session{"verdane.ini", f.dir + "work"};
  TSimForm form(registry, session);
  // The form lives on the stack, so Qt must not delete it when it closes.
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  // Discards status messages.
  form.setMessage([](const QString&) {});
  auto* page = qobject_cast<TSimOutputsPage*>(form.page("outputTab"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(form.LoadSim(QString::fromStdString(f.dir + "farm.vds")));
  const auto found = form.modelTree()->findItems("out", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_FALSE(found.isEmpty());
  // Selecting the output component in the model tree shows the outputs tab and hands the component
  // to the page.
  form.selectNode(found.front());
  EXPECT_TRUE(form.tabShown("outputTab"));
  EXPECT_EQ(page->shownComponent(), form.simulation().getCompByName("out"));
  EXPECT_FALSE(form.SimModified());
  // An edit on the page is a change of the document.
  page->intervalBox()->setValue(5);
  EXPECT_TRUE(form.SimModified());
  EXPECT_EQ(form.simulation().getCompByName("out")->getInitIntByName("interval"), 5);
}

// The clock's variables are listed under it like any component's, and a recorded "clock.day"
// comes back ticked; unticking it takes it out of the outputs.
TEST(OutputsPage, TheClocksDayIsListedAndTickedAsRecorded) {
  DocFixture f;
  writeFile(f.dir + "farm.vds",
            documentText(outputComponent("out", f.dir + "first.mdb", "MS Access", "",
                                         entry("clock.day") + entry("paddock.area"))));
  TModelRegistry registry{"SOFTWARE\\Halvo\\Verdane\\", nullptr, f.dir + "registry.xml"};
  TNVSession session{"verdane.ini", f.dir + "work"};
  TSimForm form(registry, session);
  form.setAttribute(Qt::WA_DeleteOnClose, false);
  form.setMessage([](const QString&) {});
  auto* page = qobject_cast<TSimOutputsPage*>(form.page("outputTab"));
  ASSERT_TRUE(page);
  ASSERT_TRUE(form.LoadSim(QString::fromStdString(f.dir + "farm.vds")));
  const auto found = form.modelTree()->findItems("out", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_FALSE(found.isEmpty());
  form.selectNode(found.front());
  TVTNode* clock = nullptr;
  // The clock is a top-level component like paddock, so it is found under the root's first child.
  for (auto& c : page->outputsModel().root()->child(0)->children)
    if (c->rec.varName == "clock") clock = c.get();
  ASSERT_TRUE(clock);
  std::vector<std::string> names;
  TVTNode* day = nullptr;
  for (auto& c : clock->children) {
    names.push_back(c->rec.varName);
    if (c->rec.varName == "day") day = c.get();
  }
  // These four must be among the clock's variables; other names may appear too.
  for (const char* wanted : {"day", "day_no", "month", "year"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
  ASSERT_TRUE(day);
  EXPECT_EQ(day->checkState, Qt::Checked);
  // Ticking the recorded day while loading is not a change.
  EXPECT_FALSE(form.SimModified());

  TVTTreeModel& model = page->outputsModel();
  // Unticking and storing removes clock.day and leaves paddock.area alone.
  ASSERT_TRUE(
      model.setData(model.indexOf(day), static_cast<int>(Qt::Unchecked), Qt::CheckStateRole));
  page->storeToDocument();
  std::vector<std::string> stored;
  for (const TOutputEntry& e : readOutputList(*form.simulation().getCompByName("out")))
    stored.push_back(e.varname);
  EXPECT_EQ(stored, std::vector<std::string>{"paddock.area"});
}

}  // namespace
}  // namespace vdn
