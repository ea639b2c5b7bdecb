// Commands of the simulation and batch windows through the real main window: "View log file",
// "View text output", "Copy database to HDF..." on a run document (the HDF5 file read back
// with libhdf5 and compared with the database), File > Save and Save As on a batch window, and
// Options refreshing the init columns of an open simulation window.
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/tvcontainer.h"
#include "gui/batchwin.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/siminit.h"
#include "gui/startup.h"
#include "gui/voptdlg.h"

#include <gtest/gtest.h>
#include <hdf5.h>
#include <hdf5_hl.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vdn {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings come back unchanged; a file that cannot be
// opened yields an empty string rather than an error.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One call of the editor launcher, holding its three arguments in order: the editor program, the
// file to open and the folder to start in.
struct Launch {
  QString editor, file, folder;
};

// Main window on a fresh temporary folder, with messages, yes/no questions, save-name choices and
// editor launches captured in members instead of shown. The members depend on declaration order:
// dir is built first because registry and session take paths from it.
struct Fixture {
  // Paths are joined by plain concatenation here and in open(), so the code relies on this folder
  // name ending with a separator.
  std::string dir = makePrivateTempSubfolder("simcmds");
  TModelRegistry registry{kProductKey, nullptr, dir + "registry.xml"};
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList said;
  std::vector<Launch> launched;
  // Returned by the save chooser for every save question; an empty value is how a test cancels the
  // dialog.
  QString chosen;
  std::unique_ptr<TMainForm> window;

  Fixture() {
    // Core messages are dropped unless a test installs its own sink for a while.
    setMessageSink([](TMessageKind, const std::string&) {});
    // Component libraries load from the build output; the destructor resets this to "" so later
    // tests start without it.
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    session.setAddManager(false);
    session.setAddOutput(false);
    window = std::make_unique<TMainForm>(session, registry, QStringList{});
    window->setMessage([this](const QString& s) { said << s; });
    // Every question the main window asks is answered yes.
    window->setAsker([](const QString&) { return true; });
    window->setSaveChooser([this](const QString&, const QString&) { return chosen; });
    window->setEditorLauncher([this](const QString& e, const QString& f, const QString& d) {
      launched.push_back({e, f, d});
      return true;
    });
    window->show();
  }
  ~Fixture() {
    // Before the window goes, each child is set to delete on close and each simulation window gets
    // a fixed answer for its save question, so tearing down never waits on a dialog.
    for (QMdiSubWindow* w : window->mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
    window.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be removed is ignored in the
    // destructor.
    fs::remove_all(dir, ec);
  }
  // Writes the test document into the fixture folder under the given name and opens it; a null
  // result means Open failed, and the reason is then in said.
  TSimForm* open(const std::string& name) {
    std::string text = readText(std::string(VDN_TEST_DATA) + "/simrun_single.vds");
    // Every "@DIR@/" in the template becomes the fixture folder, so the outputs and logs the
    // document names land inside it.
    text = std::regex_replace(text, std::regex("@DIR@/"), dir);
    std::ofstream(dir + name, std::ios::binary) << text;
    return window->Open(QString::fromStdString(dir + name));
  }
  // Looks only at direct children of the first top-level item and returns the first whose column-0
  // text matches; with no tree root or no match it returns nullptr.
  QTreeWidgetItem* node(TSimForm& form, const QString& name) {
    QTreeWidgetItem* root = form.modelTree()->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
      if (root->child(i)->text(0) == name) return root->child(i);
    return nullptr;
  }
  // Finds an action by objectName among the tree menu's children; the result is null if no such
  // action exists.
  QAction* treeCommand(TSimForm& form, const char* name) {
    return form.treeMenu()->findChild<QAction*>(name);
  }
};

TEST(SimulationWindowCommands, ViewLogFileOpensTheRunsTraceFileInTheEditor) {
  Fixture fx;
  TSimForm* form = fx.open("run.vds");
  ASSERT_NE(form, nullptr) << fx.said.join("|").toStdString();
  QPushButton* view = form->viewTraceButton();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->text(), "View log file");

  // The button works while tracing is on. No editor set, or no trace file there: the one
  // message.
  EXPECT_FALSE(view->isEnabled());
  // Turning trace logging on is what enables the button.
  form->traceLogBox()->setChecked(true);
  ASSERT_TRUE(view->isEnabled());
  // First failure: no editor set, so the click only reports the message.
  fx.session.setTextEditor("");
  form->traceFileBox()->setText(QString::fromStdString(fx.dir + "run_trace.log"));
  view->click();
  // Second failure: the editor is set, but no run has written the trace file yet.
  fx.session.setTextEditor("/usr/bin/myeditor");
  view->click();
  EXPECT_EQ(fx.said, (QStringList{"Cannot open the trace file with a text editor",
                                  "Cannot open the trace file with a text editor"}));
  // Neither failed click reached the launcher.
  EXPECT_TRUE(fx.launched.empty());

  // After a traced run, the run's log opens in the editor from its folder.
  form->resultsBox()->setCurrentText("Nothing");
  // The run is asynchronous; the loop below polls every 20 ms for at most 3000 rounds (60 s) while
  // the run timer is active.
  form->startRun(false);
  for (int i = 0; i < 3000 && form->runTimer()->isActive(); ++i) QTest::qWait(20);
  // Still active after the wait means the run never ended, and the rest of the test would be
  // meaningless.
  ASSERT_FALSE(form->runTimer()->isActive());
  const QString trace = form->traceFileBox()->text();
  ASSERT_TRUE(QFileInfo(trace).isFile()) << trace.toStdString();
  // Cleared so that, if the launch fails, the assertion below prints only this click's message.
  fx.said.clear();
  view->click();
  ASSERT_EQ(fx.launched.size(), 1u) << fx.said.join("|").toStdString();
  EXPECT_EQ(fx.launched[0].editor, "/usr/bin/myeditor");
  EXPECT_EQ(fx.launched[0].file, trace);
  // The editor starts in the folder that holds the trace file.
  EXPECT_EQ(fx.launched[0].folder, QFileInfo(trace).absolutePath());
}

TEST(SimulationWindowCommands, ViewTextOutputNamesAFileThatIsNotThere) {
  Fixture fx;
  TSimForm* form = fx.open("run.vds");
  ASSERT_NE(form, nullptr);
  fx.session.setTextEditor("/usr/bin/myeditor");
  // A component whose "filename" names no file that is there: the message names it.
  QTreeWidgetItem* out1 = fx.node(*form, "out1");
  ASSERT_NE(out1, nullptr);
  form->selectNode(out1);
  TDXLComponent* comp = form->selectedComponent();
  ASSERT_NE(comp, nullptr);
  // Returns false and reports the failure through the window's message callback.
  EXPECT_FALSE(form->viewTextOutput());
  // value(0) gives an empty string instead of failing when nothing was said.
  EXPECT_EQ(fx.said.value(0), "Cannot open the file ");
  fx.said.clear();
  // With out1 selected, the tree menu offers the HDF copy.
  EXPECT_TRUE(fx.treeCommand(*form, "ConvertdatabasetoHDF1")->isVisible());
  // The tree's Help: the library's help pages, here not shipped.
  fx.treeCommand(*form, "Help2")->trigger();
  EXPECT_EQ(fx.said, QStringList{"Help file cannot be found!"});
}

// One run as the database holds it: attribute names in attr_id order and the number of value rows.
struct DbTable {
  std::vector<std::string> names;
  long long rows = 0;
};

// Opens the database read-only and runs two queries: attribute names ordered by attr_id, then the
// count of AttrValues rows for runID. Only the open is checked; the other calls are not.
DbTable databaseRun(const std::string& db, int runID) {
  DbTable t;
  sqlite3* h = nullptr;
  EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(h, "SELECT attr_name FROM Attribute ORDER BY attr_id", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    t.names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_prepare_v2(h, "SELECT count(*) FROM AttrValues WHERE run_id = ?", -1, &st, nullptr);
  // SQLite parameters are numbered from 1.
  sqlite3_bind_int(st, 1, runID);
  if (sqlite3_step(st) == SQLITE_ROW) t.rows = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(h);
  return t;
}

TEST(SimulationWindowCommands, CopyDatabaseToHdfWritesTheRunsTable) {
  Fixture fx;
  TSimForm* form = fx.open("run.vds");
  ASSERT_NE(form, nullptr);
  // The copy loads its HDF library from this folder; the last case below points it elsewhere.
  form->setHDFLibraryFolder(VDN_BIN_DIR);
  form->resultsBox()->setCurrentText("Nothing");
  form->startRun(false);
  for (int i = 0; i < 3000 && form->runTimer()->isActive(); ++i) QTest::qWait(20);
  ASSERT_FALSE(form->runTimer()->isActive());
  // first.db is the database that the template document's out1 writes.
  const std::string db = fx.dir + "first.db";
  ASSERT_TRUE(fs::exists(db));

  // The copy acts on the database of the selected output component.
  form->selectNode(fx.node(*form, "out1"));
  QAction* copy = fx.treeCommand(*form, "ConvertdatabasetoHDF1");
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->isVisible());
  EXPECT_EQ(copy->text(), "Copy database to HDF...");
  // Cancelled: nothing written.
  fx.chosen.clear();
  copy->trigger();
  // A cancelled save name writes nothing and reports nothing.
  EXPECT_TRUE(fx.said.isEmpty()) << fx.said.join("|").toStdString();
  // A name without extension gets ".h5".
  fx.chosen = QString::fromStdString(fx.dir + "copy");
  copy->trigger();
  EXPECT_TRUE(fx.said.isEmpty()) << fx.said.join("|").toStdString();
  const std::string h5 = fx.dir + "copy.h5";
  ASSERT_TRUE(fs::exists(h5));

  // A database made by a single run holds it as run 1.
  const DbTable expected = databaseRun(db, 1);
  ASSERT_GT(expected.rows, 0);
  const hid_t file = H5Fopen(h5.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  // The HDF file has one group, named after the simulation.
  const std::string group = form->simulation().Name();
  const hid_t g = H5Gopen2(file, group.c_str(), H5P_DEFAULT);
  ASSERT_GE(g, 0) << group;
  H5G_info_t info{};
  H5Gget_info(g, &info);
  ASSERT_EQ(info.nlinks, 1u) << "one table for the one run";
  char table[256] = {};
  // Name of the first link in name order, which is the only one; the 256-byte buffer caps the name
  // length.
  H5Lget_name_by_idx(g, ".", H5_INDEX_NAME, H5_ITER_INC, 0, table, sizeof table, H5P_DEFAULT);
  hsize_t fields = 0, records = 0;
  // Reads the field count and record count of the table; a negative return means it is not a
  // readable table.
  ASSERT_GE(H5TBget_table_info(g, table, &fields, &records), 0);
  EXPECT_EQ(static_cast<long long>(records), expected.rows);
  // A 256-byte buffer for each field name, which H5TBget_field_info fills through the pointers in
  // names.
  std::vector<std::vector<char>> buf(fields, std::vector<char>(256));
  std::vector<char*> names;
  for (auto& b : buf) names.push_back(b.data());
  std::vector<size_t> sizes(fields), offsets(fields);
  size_t recordSize = 0;
  H5TBget_field_info(g, table, names.data(), sizes.data(), offsets.data(), &recordSize);
  std::vector<std::string> got;
  for (char* n : names) got.emplace_back(n);
  // Expected columns: "Date" first, then each database attribute in attr_id order.
  std::vector<std::string> want{"Date"};
  for (const std::string& n : expected.names) want.push_back(n);
  EXPECT_EQ(got, want);
  // records times recordSize bytes, enough to read the whole table in one call.
  std::vector<char> rows(records * recordSize);
  H5TBread_table(g, table, recordSize, offsets.data(), sizes.data(), rows.data());
  // Reads the first record's first field as a C string, so this relies on Date being at offset 0
  // and NUL-terminated; the last record starts at (records - 1) * recordSize.
  EXPECT_EQ(std::string(rows.data()), "2000-01-01");
  EXPECT_EQ(std::string(rows.data() + (records - 1) * recordSize), "2000-01-10");
  H5Gclose(g);
  H5Fclose(file);

  // The second output's database gone: its own message, and no "Could not perform copy!".
  fs::remove(fx.dir + "second.db");
  form->selectNode(fx.node(*form, "out2"));
  fx.chosen = QString::fromStdString(fx.dir + "second.h5");
  std::vector<std::string> messages;
  // The not-found report goes through the core message sink, not the window's callback, so it is
  // captured here for this one call.
  setMessageSink([&](TMessageKind, const std::string& m) { messages.push_back(m); });
  fx.treeCommand(*form, "ConvertdatabasetoHDF1")->trigger();
  // Put back to the silent sink so that later core messages are not added to the local vector.
  setMessageSink([](TMessageKind, const std::string&) {});
  EXPECT_EQ(messages, std::vector<std::string>{"Output db " + fx.dir + "second.db not found"});
  EXPECT_TRUE(fx.said.isEmpty()) << fx.said.join("|").toStdString();
  // No HDF file is created when the source database is missing.
  EXPECT_FALSE(fs::exists(fx.dir + "second.h5"));

  // Without the library: its reason, and nothing else.
  form->setHDFLibraryFolder(QString::fromStdString(fx.dir + "nolib"));
  fx.treeCommand(*form, "ConvertdatabasetoHDF1")->trigger();
  // The message shows the full path it tried: the folder, a separator, then TLH5.so.
  EXPECT_EQ(fx.said, QStringList{"Cannot find the library " + QString::fromStdString(fx.dir) +
                                 "nolib/TLH5.so"});
}

TEST(MainWindowBatch, SaveAndSaveAsActOnTheActiveBatchWindow) {
  Fixture fx;
  TSimForm* form = fx.open("run.vds");
  ASSERT_NE(form, nullptr);
  // Snapshot of the simulation document, used at the end to prove that Save did not rewrite it.
  const std::string document = readText(fx.dir + "run.vds");
  // An empty batch window in the main window's MDI area, sharing the fixture's session.
  TBatchForm* batch = openBatchWindow(fx.window->mdiArea(), QString(), &fx.session);
  ASSERT_NE(batch, nullptr);
  QStringList offered;
  QString answer = QString::fromStdString(fx.dir + "list.vdl");
  // Records each dialog kind it is asked for as a number; an empty answer makes it return no
  // files.
  batch->setFileChooser([&](TBatchForm::TFileDialog kind, const QString&) {
    offered << QString::number(static_cast<int>(kind));
    return answer.isEmpty() ? QStringList{} : QStringList{answer};
  });
  batch->batch().InsertFileName(fx.dir + "run.vds");
  // Save and Save As act on the active child, so the batch window is made active and the menu
  // state recomputed.
  fx.window->mdiArea()->setActiveSubWindow(batch);
  fx.window->updateMenus();
  EXPECT_TRUE(fx.window->command("Save1")->isEnabled());
  EXPECT_TRUE(fx.window->command("SaveAs1")->isEnabled());

  // A list never saved asks for its name on Save.
  fx.window->command("Save1")->trigger();
  ASSERT_TRUE(fs::exists(fx.dir + "list.vdl"));
  EXPECT_NE(readText(fx.dir + "list.vdl").find("run.vds"), std::string::npos);
  // The first Save of an unnamed list needed exactly one file dialog.
  EXPECT_EQ(offered.size(), 1);
  // Save again writes the same file without a question.
  batch->batch().InsertFileName(fx.dir + "other.vds");
  fx.window->command("Save1")->trigger();
  // Still one dialog: the list now has a name, so Save reuses it.
  EXPECT_EQ(offered.size(), 1);
  EXPECT_NE(readText(fx.dir + "list.vdl").find("other.vds"), std::string::npos);
  // Save As writes the new name and puts it in the history.
  answer = QString::fromStdString(fx.dir + "copy.vdl");
  fx.window->command("SaveAs1")->trigger();
  EXPECT_EQ(offered.size(), 2);
  EXPECT_TRUE(fs::exists(fx.dir + "copy.vdl"));
  const auto history = fx.session.GetHistoryList();
  // GetHistoryList is searched for the exact full path just written.
  EXPECT_NE(std::find(history.begin(), history.end(), fx.dir + "copy.vdl"), history.end());
  // The simulation window was not saved instead.
  EXPECT_EQ(readText(fx.dir + "run.vds"), document);
}

TEST(MainWindowOptions, OkRefreshesTheInitColumnsOfOpenWindows) {
  Fixture fx;
  TSimForm* form = fx.open("run.vds");
  ASSERT_NE(form, nullptr);
  // Selecting the clock component fills the init page used below.
  form->selectNode(fx.node(*form, "clock"));
  TSimInitPage* page = form->initPage();
  ASSERT_NE(page, nullptr);
  // Column 2 shown in the session, and the page re-reads it, so the test starts from a visible
  // column.
  fx.session.setShowInitColumn(2, true);
  page->setInitColumnView();
  ASSERT_FALSE(page->initTree()->isColumnHidden(2));
  // Cancel changes nothing; OK with the column switched off hides it at once.
  fx.window->setDialogRunner([&](QDialog& d) {
    if (!qobject_cast<TOptionDlg*>(&d)) return false;
    fx.session.setShowInitColumn(2, false);
    return false;
  });
  fx.window->command("ToolButton7")->trigger();
  // The column stays visible even though the session now says hidden, so a cancelled dialog leaves
  // the open page alone.
  EXPECT_FALSE(page->initTree()->isColumnHidden(2));
  fx.window->setDialogRunner([&](QDialog& d) {
    if (!qobject_cast<TOptionDlg*>(&d)) return false;
    fx.session.setShowInitColumn(2, false);
    return true;
  });
  // This time the runner reports true for the same change, and the page updates without being
  // reopened.
  fx.window->command("Options1")->trigger();
  EXPECT_TRUE(page->initTree()->isColumnHidden(2));
}

}  // namespace
}  // namespace vdn
