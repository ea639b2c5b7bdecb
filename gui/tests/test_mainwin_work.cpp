// The program keeps the modeller's work: dates as the document has them, components added in
// the window take part in the event sequence, a New document's output has its database, the
// exit question's Cancel keeps everything, the batch and the window write a document's outputs
// to one place, notes and runs do not count as result-changing edits, and a saved document
// names its libraries as it did. Each through the real main window, on a user registry that
// the start-up housekeeping filled from the machine store beside the programs.
#include "gui/mainfrm.h"

#include "core/dxlcomp.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/widgets/seqdialog.h"
#include "components/output/outdbformat.h"
#include "gui/batchwin.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/simoutputsrules.h"
#include "gui/startup.h"
#include "guitestutil.h"
#include "core/os/registry/registry.h"
#include "reports/widgets/browser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace vdn {
namespace {

namespace fs = std::filesystem;
using guitest::readFile;
using guitest::simRuns;
using guitest::writeFile;

// Root folder of the example documents and their weather files.
const std::string kExamples = VDN_EXAMPLES_DIR;

// The program as a first start leaves it: the user's store copied from the machine store, the
// sequencing dialog wired by the main window.
struct Program {
  std::string dir = makePrivateTempSubfolder("work");
  // Held by pointer because it may only be built after the housekeeping in the constructor has
  // filled the user registry file.
  std::unique_ptr<TModelRegistry> registry;
  TNVSession session{"verdane.ini", dir + "work"};
  QStringList said;
  int answer = QMessageBox::No;  // the simulation windows' save question
  // The text of each question the simulation windows put, in order.
  QStringList asked;
  std::unique_ptr<TMainForm> window;

  Program() {
    setMessageSink([](TMessageKind, const std::string&) {});
    TDXLComponent::setLibraryFolder(VDN_BIN_DIR);
    {
      // The block ends both TRegistry objects before TModelRegistry opens the same user file.
      TRegistry user(dir + "registry.xml");
      TRegistry machine(std::string(VDN_BIN_DIR) + "/machine-registry.xml");
      // Housekeeping messages are ignored.
      registryHousekeeping(user, &machine, [](const std::string&) {});
    }
    registry = std::make_unique<TModelRegistry>(kProductKey, nullptr, dir + "registry.xml");
    registry->setProgramDir(VDN_BIN_DIR);
    session.setAddManager(false);
    // With this on, a New document has the "output" component that the tests below look up.
    session.setAddOutput(true);
    window = std::make_unique<TMainForm>(session, *registry, QStringList{});
    window->setMessage([this](const QString& s) { said << s; });
    // A fixed size, which the Tile check later compares against.
    window->resize(900, 640);
    window->show();
  }
  ~Program() {
    for (QMdiSubWindow* w : window->mdiArea()->subWindowList()) {
      w->setAttribute(Qt::WA_DeleteOnClose, true);
      // As in the other fixture: each child is set to delete on close, and each simulation window
      // gets a fixed answer so teardown never blocks on a question.
      if (auto* f = qobject_cast<TSimForm*>(w)) f->setAsker([](const QString&) { return 0x10000; });
    }
    window.reset();
    TDXLComponent::setLibraryFolder("");
    setMessageSink(nullptr);
  }
  // Message boxes and questions of a simulation window go to the fixture.
  TSimForm* quiet(TSimForm* form) {
    // A failed Open or New stays null, so callers can assert on it.
    if (!form) return nullptr;
    form->setMessage([this](const QString& s) { said << s; });
    form->setAsker([this](const QString& s) {
      asked << s;
      return answer;
    });
    // Runs open no result viewer.
    form->setResultOpener([](const QString&) {});
    // Any save that asks for a name is cancelled unless the test sets its own chooser.
    form->setSaveChooser([](const QString&, const QString&) { return QString(); });
    return form;
  }
  TSimForm* open(const std::string& file) {
    return quiet(window->Open(QString::fromStdString(file)));
  }
  TSimForm* newSim() { return quiet(window->CreateNewSim()); }
};

// A copy of an example document in the fixture's folder, with text replaced.
std::string example(const Program& p, const char* name, const std::string& as,
                    const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  // Each edit replaces only the first occurrence of its text; a missing text fails the test, but
  // the file is still written with the remaining edits.
  std::string text = readFile(kExamples + "/" + name);
  for (const auto& [from, to] : edits) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  writeFile(p.dir + as, text);
  return p.dir + as;
}

// Polls every 20 ms while the run timer or the simulation is still running, up to ms (120 s by
// default); true only if the timer has stopped.
bool waitForEnd(TSimForm& form, int ms = 120000) {
  QElapsedTimer t;
  t.start();
  while ((form.runTimer()->isActive() || form.SimRunning()) && t.elapsed() < ms) QTest::qWait(20);
  return !form.runTimer()->isActive();
}

// The values of one output variable of an outputs database, row by row.
std::vector<double> numbersOf(const std::string& db, const std::string& alias) {
  std::vector<double> out;
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed sqlite3_open_v2 can still hand back a handle, which must be closed.
    sqlite3_close(h);
    return out;
  }
  int id = -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(h, "SELECT attr_id FROM Attribute WHERE attr_alias = ?", -1, &st,
                         nullptr) == SQLITE_OK) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string's lifetime does not matter.
    sqlite3_bind_text(st, 1, alias.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(h, "SELECT blob_val FROM AttrValues ORDER BY event_time", -1, &st,
                         nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
      const ValueRecord rec =
          decodeValueRecord(bytes, static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
      for (const RealEntry& e : rec.reals)
        if (e.id == id) out.push_back(e.value);
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(h);
  return out;
}

// -- 1: dates ------------------------------------------------------------------------------

TEST(ModellersWork, DatesAreTheDocumentsOwn) {
  struct Case {
    const char* what;
    QDate endTyped;  // invalid: the user leaves the box alone
    const char* saved;
  } cases[] = {
      {"saved unchanged", QDate(), "<val>2099/12/31</val>"},
      {"an end typed far ahead", QDate(2150, 6, 30), "<val>2150/06/30</val>"},
  };
  // A fresh Program for each case, so saves and settings cannot carry over between cases.
  for (const Case& c : cases) {
    Program p;
    const std::string file =
        example(p, "Example.vds", "far.vds", {{"<val>2000/12/31</val>", "<val>2099/12/31</val>"}});
    TSimForm* form = p.open(file);
    ASSERT_NE(form, nullptr) << p.said.join("|").toStdString();
    EXPECT_EQ(form->endDateBox()->date(), QDate(2099, 12, 31)) << c.what;
    // Loading the document, dates included, does not count as a change.
    EXPECT_FALSE(form->SimModified()) << c.what;
    if (c.endTyped.isValid()) {
      form->endDateBox()->setDate(c.endTyped);
      EXPECT_EQ(form->endDateBox()->date(), c.endTyped) << c.what;
    }
    p.window->command("Save1")->trigger();
    const std::string saved = readFile(file);
    EXPECT_NE(saved.find(c.saved), std::string::npos) << c.what;
    // The start date, untouched in both cases, is saved as the document had it.
    EXPECT_NE(saved.find("<val>2000/01/01</val>"), std::string::npos) << c.what;
  }
}

// -- 2: sequencing -------------------------------------------------------------------------

// Runs `answer` on the sequencing dialog once it is shown, and records its title.
struct DialogAnswer {
  // The dialog's title and the column-0 text of every item in every tree it holds, children
  // included.
  QString title;
  QStringList events;
  explicit DialogAnswer(bool accept, std::function<void(QDialog&)> also = {}) {
    // Queued with zero delay, so the first poll runs once the event loop spins inside the dialog's
    // modal exec. The object must live until then, because the lambdas capture this.
    QTimer::singleShot(0, [this, accept, also] { poll(accept, also, 0); });
  }
  void poll(bool accept, std::function<void(QDialog&)> also, int tries) {
    auto* form = qobject_cast<TSeqForm*>(QApplication::activeModalWidget());
    if (!form) {
      // Retries every 10 ms, up to 500 times (about 5 s); after that it gives up, and title stays
      // empty.
      if (tries < 500) QTimer::singleShot(10, [=, this] { poll(accept, also, tries + 1); });
      return;
    }
    title = form->windowTitle();
    for (QTreeWidget* tree : form->findChildren<QTreeWidget*>()) {
      QTreeWidgetItemIterator it(tree);
      for (; *it; ++it) events << (*it)->text(0);
    }
    // The extra action runs before the dialog is closed, so it can change the dialog's contents
    // first.
    if (also) also(*form);
    if (accept)
      form->accept();
    else
      form->reject();
  }
};

TEST(ModellersWork, AWeatherDroppedOnANewDocumentIsSequencedAndRuns) {
  Program p;
  TSimForm* form = p.newSim();
  ASSERT_NE(form, nullptr);
  QTreeWidgetItem* root = form->modelTree()->topLevelItem(0);
  const auto drag = paletteDragData("Standard", "Weather");
  // A Weather item from the Standard palette may be dropped on the document's root node.
  ASSERT_TRUE(form->canDropOnNode(drag.get(), root));
  ASSERT_TRUE(form->dropOnNode(drag.get(), root)) << p.said.join("|").toStdString();
  TCWSimulation& doc = form->simulation();
  TDXLComponent* weather = doc.getCompByName("Weather");
  ASSERT_NE(weather, nullptr);
  TCompEvent* update = weather->getEventByName("update_weather");
  ASSERT_NE(update, nullptr);
  // A component dropped into the window has its event in the sequence straight away.
  EXPECT_TRUE(update->bIncSequence);
  weather->setInitByName("source", std::string("cwf"));
  weather->setInitByName("filename", kExamples + "/weather/farm.met");
  form->startDateBox()->setDate(QDate(2000, 1, 1));
  form->endDateBox()->setDate(QDate(2000, 1, 20));
  TDXLComponent* out = doc.getCompByName("output");
  ASSERT_NE(out, nullptr);
  const std::string db = p.dir + "weather.mdb";
  out->setInitByName("dbname", db);
  // The output records Weather.maxt under the alias "maxt", which numbersOf reads back.
  writeOutputList(*out, {{"Weather.maxt", "maxt", "", 1}});

  // Simulation > Sequence shows the dialog over the document; Cancel changes nothing.
  p.window->activateWindow();
  {
    DialogAnswer cancel(false, [](QDialog& d) {
      for (QTreeWidget* t : d.findChildren<QTreeWidget*>()) t->clear();
    });
    // The trigger blocks while the dialog is modal; the DialogAnswer queued above closes it.
    p.window->command("Sequence3")->trigger();
    EXPECT_EQ(cancel.title, "Configure the simulation events");
    EXPECT_TRUE(cancel.events.join("|").contains("update_weather"))
        << cancel.events.join("|").toStdString();
  }
  // Cancel discarded the cleared trees, so the event is still sequenced.
  EXPECT_TRUE(update->bIncSequence);

  const std::string file = p.dir + "dropped.vds";
  form->setSaveChooser([&](const QString&, const QString&) { return QString::fromStdString(file); });
  // SaveXML returns 1 when the file is written.
  ASSERT_EQ(form->SaveXML(), 1);
  // The sequence is saved as component name, a dot, then the event name.
  EXPECT_NE(readFile(file).find("<val>Weather.update_weather</val>"), std::string::npos);

  form->startRun(false);
  ASSERT_TRUE(waitForEnd(*form));
  EXPECT_TRUE(p.said.isEmpty()) << p.said.join("|").toStdString();
  // No sequence complaint for this run.
  EXPECT_FALSE(form->errorMemo()->toPlainText().contains("leaves out"));
  const std::vector<double> maxt = numbersOf(db, "maxt");
  // 1 to 20 January inclusive gives 20 days, so one maxt value per day.
  ASSERT_EQ(maxt.size(), 20u) << form->errorMemo()->toPlainText().toStdString();
  // At least one value that is not zero shows the weather file was actually read.
  EXPECT_TRUE(std::any_of(maxt.begin(), maxt.end(), [](double v) { return v != 0; }));
}

TEST(ModellersWork, ARunSaysWhichComponentsTheSequenceLeavesOut) {
  Program p;
  TSimForm* form = p.newSim();
  ASSERT_NE(form, nullptr);
  QTreeWidgetItem* root = form->modelTree()->topLevelItem(0);
  const auto drag = paletteDragData("Standard", "Weather");
  ASSERT_TRUE(form->dropOnNode(drag.get(), root));
  TDXLComponent* weather = form->simulation().getCompByName("Weather");
  ASSERT_NE(weather, nullptr);
  weather->setInitByName("source", std::string("cwf"));
  weather->setInitByName("filename", kExamples + "/weather/farm.met");
  // The event is taken out of the sequence by hand.
  weather->getEventByName("update_weather")->bIncSequence = false;
  form->startDateBox()->setDate(QDate(2000, 1, 1));
  form->endDateBox()->setDate(QDate(2000, 1, 3));
  form->simulation().getCompByName("output")->setInitByName("dbname", p.dir + "left.mdb");
  form->startRun(false);
  // Said before the run gets going, and still there when it is over.
  EXPECT_TRUE(form->tabShown("errorTab"));
  EXPECT_TRUE(form->errorMemo()->toPlainText().contains("Weather.update_weather"))
      << form->errorMemo()->toPlainText().toStdString();
  ASSERT_TRUE(waitForEnd(*form));
  EXPECT_TRUE(form->errorMemo()->toPlainText().contains("Weather.update_weather"));
}

// -- 4: the default output of File > New ------------------------------------------------------

TEST(ModellersWork, TheDefaultOutputOfNewHasItsDatabaseInTheWorkingFolder) {
  Program p;
  TSimForm* form = p.newSim();
  ASSERT_NE(form, nullptr);
  TDXLComponent* out = form->simulation().getCompByName("output");
  ASSERT_NE(out, nullptr);
  // The default database path is the session's working path followed by output.mdb.
  EXPECT_EQ(out->getInitStringByName("dbname"), p.session.WorkingPath() + "output.mdb");
  EXPECT_TRUE(out->getEventByName("update_outputs")->bIncSequence);
  // The New document is ready to run without any message.
  EXPECT_TRUE(form->prepareForRun()) << p.said.join("|").toStdString();
  EXPECT_TRUE(p.said.isEmpty()) << p.said.join("|").toStdString();
}

// -- 5: Cancel at the exit question -------------------------------------------------------------

TEST(ModellersWork, CancelAtExitLeavesEveryWindowAndReport) {
  Program p;
  const std::string report = p.dir + "report/report.html";
  fs::create_directories(p.dir + "report");
  writeFile(report, "<html><body>kept</body></html>");
  p.window->openReportBrowser(report, {report}, "Results", "A report");
  TSimForm* unchanged = p.open(example(p, "Example.vds", "a.vds"));
  TSimForm* changed = p.open(example(p, "Example.vds", "b.vds"));
  ASSERT_TRUE(unchanged && changed);
  changed->notesMemo()->setPlainText("not saved yet");
  const auto before = p.window->mdiArea()->subWindowList().size();
  // Three children: the report browser and the two documents.
  ASSERT_EQ(before, 3);
  p.answer = QMessageBox::Cancel;
  EXPECT_FALSE(p.window->close());
  // Posted deferred deletions are flushed, so any window wrongly scheduled for deletion would be
  // gone before the count.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.window->mdiArea()->subWindowList().size(), before);
  EXPECT_TRUE(fs::exists(report));
  // The close was abandoned after exactly one question.
  EXPECT_EQ(p.asked.size(), 1);
  EXPECT_EQ(changed->notesMemo()->toPlainText(), "not saved yet");
  // Asked again, No lets everything close.
  p.answer = QMessageBox::No;
  EXPECT_TRUE(p.window->close());
  // The second close puts one more question, and this time it closes everything.
  EXPECT_EQ(p.asked.size(), 2);
}

// -- 6: the batch window writes where the window's Run writes --------------------------------

TEST(ModellersWork, TheBatchAndTheWindowWriteTheSameDatabase) {
  Program p;
  const std::string file = example(p, "Example.vds", "Example.vds");
  // Example.db is the database the example document names, in the document's own folder.
  const std::string db = p.dir + "Example.db";
  {
    TSimForm* form = p.open(file);
    ASSERT_NE(form, nullptr);
    form->startRun(false);
    ASSERT_TRUE(waitForEnd(*form));
    ASSERT_EQ(simRuns(db).size(), 1u) << form->errorMemo()->toPlainText().toStdString();
    form->close();
  }
  // Removed so that the run counted below comes only from the batch.
  fs::remove(db);
  TBatchForm* batch = openBatchWindow(p.window->mdiArea(), QString(), &p.session);
  batch->setModelList(&p.registry->getAllModels());
  // Every batch question is answered No, and informational messages go to said.
  batch->setAsker([](const QString&, bool) { return TBatchHost::TAnswer::No; });
  batch->setInformer([&](const QString&, const QString& text) { p.said << text; });
  batch->batch().InsertFileName(file, -1);
  batch->batch().runAll();
  // Polls every 20 ms, at most 6000 times (120 s), until the batch is idle.
  for (int n = 0; n < 6000 && batch->batch().status() != TBatchStatus::batchIdle; ++n)
    QTest::qWait(20);
  ASSERT_EQ(batch->batch().status(), TBatchStatus::batchIdle);
  EXPECT_EQ(batch->batch().entry(0).status, "Completed");
  EXPECT_EQ(simRuns(db).size(), 1u) << p.said.join("|").toStdString();
  // The batch resolves the document's database name against the document's folder, not the private
  // temp folder.
  EXPECT_FALSE(fs::exists(privateTempFolder() + "Example.db"));
}

// -- 8, 9, 10: what counts as a change, and what a save writes --------------------------------

TEST(ModellersWork, NotesRunsAndSavesKeepTheDocumentAsItWas) {
  Program p;
  const std::string file = example(p, "Example.vds", "Example.vds");
  const std::string db = p.dir + "Example.db";
  TSimForm* form = p.open(file);
  ASSERT_NE(form, nullptr);
  // 9: a document only run is not changed; closing it asks nothing.
  form->startRun(false);
  ASSERT_TRUE(waitForEnd(*form));
  ASSERT_TRUE(fs::exists(db));
  // A run alone leaves the document unmodified.
  EXPECT_FALSE(form->SimModified());
  EXPECT_TRUE(form->runMatchesSim());
  // 8: a notes edit is a change to save, and the results stay.
  form->notesMemo()->setPlainText("Only the notes changed");
  EXPECT_TRUE(form->SimModified());
  // A notes edit marks the document modified but still counts as matching the last run, so the
  // results are kept.
  EXPECT_TRUE(form->runMatchesSim());
  ASSERT_EQ(form->SaveXML(), 1);
  EXPECT_TRUE(fs::exists(db));
  EXPECT_FALSE(form->SimModified());
  // 10: the libraries and the database as the document named them; the logs the document
  // named none for get bare names, which runs put beside the document.
  const std::string saved = readFile(file);
  EXPECT_NE(saved.find("<executable name=\"output.dll\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<executable name=\"Horolan.dll\""), std::string::npos);
  // No absolute build-folder path is written into the document.
  EXPECT_EQ(saved.find(VDN_BIN_DIR), std::string::npos);
  for (const char* log : {"<file>Example_error.log</file>", "<file>Example_trace.log</file>"})
    EXPECT_NE(saved.find(log), std::string::npos) << log;
  EXPECT_NE(saved.find("<val>Example.db</val>"), std::string::npos);
  EXPECT_TRUE(form->close());
  // An unmodified document closes without a question.
  EXPECT_TRUE(p.asked.isEmpty()) << p.asked.join("|").toStdString();
  EXPECT_TRUE(fs::exists(db));
}

// -- 7: the Window menu ---------------------------------------------------------------------

TEST(ModellersWork, TheWindowMenuListsTheChildWindowsAndTileStaysInside) {
  Program p;
  TSimForm* first = p.newSim();
  TSimForm* second = p.newSim();
  ASSERT_TRUE(first && second);
  auto* menu = p.window->menuBar()->findChild<QMenu*>("mnuWindow");
  ASSERT_NE(menu, nullptr);
  // Emits aboutToShow so the menu rebuilds its window entries, then lists the miChildWindow
  // actions with '&' removed and "*" before the checked one.
  const auto listed = [&] {
    QMetaObject::invokeMethod(menu, "aboutToShow");
    QStringList out;
    for (QAction* a : menu->actions())
      if (a->objectName() == "miChildWindow")
        out << (a->isChecked() ? "*" : "") + QString(a->text()).remove('&');
    return out;
  };
  // Numbered in creation order, with the most recently created window active.
  EXPECT_EQ(listed(), (QStringList{"1 " + first->caption(), "*2 " + second->caption()}));
  // Choosing the first makes it the active window.
  for (QAction* a : menu->actions())
    if (a->objectName() == "miChildWindow" && a->text().contains(first->caption()))
      a->trigger();
  EXPECT_EQ(p.window->mdiArea()->currentSubWindow(), first);
  EXPECT_EQ(listed(), (QStringList{"*1 " + first->caption(), "2 " + second->caption()}));

  const QSize before = p.window->size();
  // processEvents lets the tiling take effect before the geometry is measured.
  p.window->command("Tile1")->trigger();
  QCoreApplication::processEvents();
  // Tiling arranges the children without resizing the main window.
  EXPECT_EQ(p.window->size(), before);
  const QRect area = p.window->mdiArea()->viewport()->rect();
  for (TSimForm* f : {first, second}) EXPECT_TRUE(area.intersects(f->geometry()));
  // The two children sit in different places rather than stacked.
  EXPECT_NE(first->geometry().topLeft(), second->geometry().topLeft());
}

// -- 11: long batch lists ---------------------------------------------------------------------

TEST(ModellersWork, BatchListsLoadAllTheirLinesAndRefuseWhatIsNoPath) {
  Program p;
  const std::string fifo = p.dir + "pipe.vds";
  // A named pipe with mode 0600: a path that exists but is not a regular file.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string doc = example(p, "Example.vds", "doc.vds");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> statuses;
    bool refused;
  } cases[] = {
      {"a document, a pipe and a missing file", doc + "\r\n" + fifo + "\r\n" + p.dir + "gone.vds\r\n",
       {"Present", "Not a regular file", "Missing"}, false},
      {"a line longer than a path", doc + "\r\n" + std::string(kMaxListPath + 1, 'x') + "\r\n",
       {"Present"}, true},
  };
  // Each case writes the same list path again and loads it into a new batch window.
  for (const Case& c : cases) {
    const std::string list = p.dir + "list.vdl";
    writeFile(list, c.text);
    TBatchForm* batch = openBatchWindow(p.window->mdiArea(), QString(), &p.session);
    QStringList boxes;
    batch->setInformer([&](const QString&, const QString& text) { boxes << text; });
    batch->LoadFileList(QString::fromStdString(list));
    std::vector<std::string> statuses;
    for (int i = 0; i < batch->SimCount(); ++i) statuses.push_back(batch->batch().entry(i).status);
    EXPECT_EQ(statuses, c.statuses) << c.what;
    // The tree shows exactly the loaded entries, so the refused line does not appear.
    EXPECT_EQ(batch->list()->topLevelItemCount(), static_cast<int>(c.statuses.size())) << c.what;
    if (c.refused) {
      ASSERT_EQ(boxes.size(), 1) << c.what;
      EXPECT_TRUE(boxes[0].startsWith("Line 2 of " + QString::fromStdString(list))) << c.what;
    } else {
      EXPECT_TRUE(boxes.isEmpty()) << c.what;
    }
    batch->close();
  }
}

}  // namespace
}  // namespace vdn
